// Fuzzes setting COM_NO in the bytes of a settings file.  The first byte
// picks the value, the rest is the file.  Besides the sanitizers' findings:
// the result differs from the file in one place only, where the value (or a
// line or section holding it) went in; a reader written apart from the
// edit finds the new value; setting the same value again changes nothing;
// and only a UTF-16 file with a stray byte is refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "settings/ProfileEdit.h"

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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size) {
    if (size == 0)
        return 0;
    static const char* const kValues[] = {"4", "12", "0", "65535", "-1", "2147483647"};
    const std::string value = kValues[pData[0] % 6];
    const std::string file(reinterpret_cast<const char*>(pData + 1), size - 1);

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
    std::string again;
    Check(EditProfileValue(out.data(), out.size(), "COM", "COM_NO", value.c_str(), &again) ==
          PROFILE_EDIT_UNCHANGED);
    Check(again == out);
    return 0;
}
