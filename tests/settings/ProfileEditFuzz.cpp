// Fuzzes setting COM_NO in the bytes of a settings file.  The first byte
// picks the value, the rest is the file.  Besides the sanitizers' findings:
// the result differs from the file in one place only, where the value (or a
// line or section holding it) went in; a reader written apart from the
// edit finds the new value, and so does the program's own reader of UTF
// files; setting the same value again changes nothing; and only a UTF-16
// file with a stray byte is refused.  The reader, on the file as given,
// agrees with the reader written apart; UTF-8 decoding and encoding give
// any bytes back exactly; a file's encoding is told as UTF-8 when it is
// UTF-8 throughout, and only when it goes beyond ASCII; a walk over any
// UTF-16 units by character never splits a pair; a keyword list built from
// any value keeps to its limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "settings/ProfileEdit.h"
#include "settings/TextEncoding.h"
#include "settings/WordList.h"

static void Check(bool bOk) {
    if (!bOk)
        abort();
}

// The reader's view, written apart from the edit: the text of the first
// [COM] section's first COM_NO line after its '=', trimmed; "\n" when the
// reader finds no such key (or the line has no '=').  The file is taken as
// bytes, or for UTF-16 as its units with anything beyond ASCII made 0x80.
static std::string ReaderSees(const std::string& file) {
    std::string text;
    size_t at = 0;
    bool bLittle = file.size() >= 2 && file[0] == '\xFF' && file[1] == '\xFE';
    bool bBig = file.size() >= 2 && file[0] == '\xFE' && file[1] == '\xFF';
    if (bLittle || bBig) {
        for (size_t i = 2; i + 1 < file.size(); i += 2) {
            unsigned u = bLittle ? static_cast<unsigned char>(file[i]) |
                                       static_cast<unsigned char>(file[i + 1]) << 8
                                 : static_cast<unsigned char>(file[i]) << 8 |
                                       static_cast<unsigned char>(file[i + 1]);
            text += u < 0x80 ? static_cast<char>(u) : '\x80';
        }
    } else {
        at = file.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
        text = file.substr(at);
    }
    // Lines, at CR LF, LF or CR.
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                i++;
            lines.emplace_back();
        } else {
            lines.back() += text[i];
        }
    }
    auto trim = [](std::string s) {
        const char* kBlanks = " \t\v\f\x1A";
        size_t b = s.find_first_not_of(kBlanks);
        if (b == std::string::npos)
            return std::string();
        return s.substr(b, s.find_last_not_of(kBlanks) - b + 1);
    };
    auto upper = [](std::string s) {
        for (char& c : s)
            c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        return s;
    };
    bool bIn = false;
    for (const std::string& raw : lines) {
        std::string line = trim(raw);
        if (!line.empty() && line[0] == '[' && line.rfind(']') != std::string::npos &&
            line.rfind(']') > 0) {
            if (bIn)
                break;
            bIn = upper(trim(line.substr(1, line.rfind(']') - 1))) == "COM";
            continue;
        }
        size_t eq = line.find('=');
        if (bIn && upper(trim(line.substr(0, eq))) == "COM_NO")
            return eq == std::string::npos ? "\n" : trim(line.substr(eq + 1));
    }
    return "\n";
}

// The value as it appears in the file: bytes, or 16-bit units of UTF-16.
static std::string Encoded(const std::string& text, const std::string& file) {
    bool bLittle = file.size() >= 2 && file[0] == '\xFF' && file[1] == '\xFE';
    bool bBig = file.size() >= 2 && file[0] == '\xFE' && file[1] == '\xFF';
    if (!bLittle && !bBig)
        return text;
    std::string out;
    for (char c : text) {
        out += bLittle ? std::string{c, '\0'} : std::string{'\0', c};
    }
    return out;
}

// The program's reader against the one written apart, on the file as
// given: the same key found (or none), the same value but for the quotes
// the program's reader takes off.  The value compared as bytes, or for
// UTF-16 in ReaderSees's form.
static void CheckReader(const std::string& file) {
    std::string apart = ReaderSees(file);
    std::u16string value;
    bool bFound = ReadProfileValue(file.data(), file.size(), "COM", "COM_NO", &value);
    Check(bFound == (apart != "\n"));
    if (!bFound)
        return;
    if (apart.size() >= 2 && (apart[0] == '"' || apart[0] == '\'') && apart.back() == apart[0])
        apart = apart.substr(1, apart.size() - 2);
    std::string ours;
    bool bUtf16 = file.size() >= 2 && ((file[0] == '\xFF' && file[1] == '\xFE') ||
                                       (file[0] == '\xFE' && file[1] == '\xFF'));
    if (bUtf16) {
        for (char16_t u : value)
            ours += u < 0x80 ? static_cast<char>(u) : '\x80';
    } else {
        Utf16ToUtf8(value.data(), value.size(), &ours);
    }
    Check(ours == apart);

    // Whatever the value, the integer and the keyword list come out whole.
    ParseProfileInt(value, 1);
    char** ppWords = BuildConvertedWordList(
        value,
        [](const char16_t* p, size_t c, std::string* pOut, void*) {
            // A code page of one byte per character below U+0100.
            if (c != 1 || p[0] >= 0x100)
                return false;
            *pOut += static_cast<char>(p[0]);
            return true;
        },
        nullptr);
    size_t cb = 0;
    for (char** pp = ppWords; *pp; pp++) {
        Check(std::string(*pp).find(',') == std::string::npos);
        cb += strlen(*pp) + 1;
    }
    Check(cb == 0 || cb - 1 <= kMaxWordValueBytes);
    FreeWordList(ppWords);
}

// The bytes taken as any UTF-16 units at all: a walk by character lengths
// covers every unit once, steps two units only over a surrogate pair, and
// finds a lone surrogate exactly when the units are not well-formed.
static void CheckUtf16Walk(const std::string& file) {
    std::u16string units;
    for (size_t i = 0; i + 1 < file.size(); i += 2)
        units += static_cast<char16_t>(static_cast<unsigned char>(file[i]) |
                                       static_cast<unsigned char>(file[i + 1]) << 8);
    bool bLone = false;
    size_t at = 0;
    while (at < units.size()) {
        const size_t n = Utf16CharLength(units.data() + at, units.size() - at);
        Check(n == 1 || n == 2);
        if (n == 2)
            Check(IsHighSurrogate(units[at]) && IsLowSurrogate(units[at + 1]));
        else
            bLone = bLone || IsSurrogate(units[at]);
        at += n;
    }
    Check(at == units.size());
    Check(IsWellFormedUtf16(units.data(), units.size()) == !bLone);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size) {
    if (size == 0)
        return 0;
    static const char* const kValues[] = {"4", "12", "0", "65535", "-1", "2147483647"};
    const std::string value = kValues[pData[0] % 6];
    const std::string file(reinterpret_cast<const char*>(pData + 1), size - 1);

    // Bytes through UTF-16 and back are the same bytes, well-formed or not,
    // and the encoding told agrees with the validation.
    std::u16string utf16;
    bool bValid = Utf8ToUtf16(file.data(), file.size(), &utf16);
    Check(bValid == IsValidUtf8(file.data(), file.size()));
    std::string back;
    Check(Utf16ToUtf8(utf16.data(), utf16.size(), &back) == bValid);
    Check(back == file);
    // A file without a mark that is UTF-8 throughout and goes beyond ASCII
    // is read as UTF-8; one read as UTF-8 goes beyond ASCII (plain ASCII
    // stays with the platform's reader), stray bytes perhaps among them.
    if (DetectTextMark(file.data(), file.size()) == TEXT_MARK_NONE) {
        bool bBeyondAscii = false;
        for (char c : file)
            bBeyondAscii = bBeyondAscii || static_cast<unsigned char>(c) >= 0x80;
        const SettingsEncoding encoding = DetectSettingsEncoding(file.data(), file.size());
        if (bValid && bBeyondAscii)
            Check(encoding == SETTINGS_UTF8);
        if (encoding == SETTINGS_UTF8)
            Check(bBeyondAscii);
    }
    CheckUtf16Walk(file);
    CheckReader(file);

    std::string out;
    ProfileEditResult result =
        EditProfileValue(file.data(), file.size(), "COM", "COM_NO", value.c_str(), &out);
    bool bUtf16 = file.size() >= 2 && ((file[0] == '\xFF' && file[1] == '\xFE') ||
                                       (file[0] == '\xFE' && file[1] == '\xFF'));
    if (result == PROFILE_EDIT_UNSUPPORTED) {
        Check(bUtf16 && file.size() % 2 == 1 && out.empty());
        return 0;
    }
    if (result == PROFILE_EDIT_UNCHANGED) {
        Check(out == file);
        return 0;
    }

    // One region changed: a common head, a common tail, and between them
    // what went in, which holds the value.
    size_t head = 0;
    while (head < file.size() && head < out.size() && file[head] == out[head])
        head++;
    size_t tail = 0;
    while (tail < file.size() - head && tail < out.size() - head &&
           file[file.size() - 1 - tail] == out[out.size() - 1 - tail])
        tail++;
    Check(head + tail <= file.size() && head + tail <= out.size());
    std::string removed = file.substr(head, file.size() - head - tail);
    std::string added = out.substr(head, out.size() - head - tail);
    const std::string encoded = Encoded(value, file);
    if (result == PROFILE_EDIT_REPLACED) {
        // The change stays inside the key's line: no line end goes or comes
        // (in UTF-16 such bytes may be halves of other characters).
        Check(bUtf16 || removed.find_first_of("\r\n") == std::string::npos);
        Check(bUtf16 || added.find_first_of("\r\n") == std::string::npos);
    } else {
        // Lines and sections are only ever added, never anything removed.
        Check(removed.empty() && !added.empty());
    }
    // The value is in the file now, where the reader looks for it.
    Check(ReaderSees(out) == value);
    Check(out.find(encoded) != std::string::npos);
    std::u16string read;
    Check(ReadProfileValue(out.data(), out.size(), "COM", "COM_NO", &read));
    Check(read == std::u16string(value.begin(), value.end()));
    std::string again;
    Check(EditProfileValue(out.data(), out.size(), "COM", "COM_NO", value.c_str(), &again) ==
          PROFILE_EDIT_UNCHANGED);
    Check(again == out);
    return 0;
}
