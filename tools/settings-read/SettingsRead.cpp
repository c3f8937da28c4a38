// ngauge-settings-read: what NGauge.exe reads from a dired.ini, as JSON on
// standard output, for the scripts and the Python test bed, so that they
// never spell the file's rules or the program's defaults themselves.
//
//   ngauge-settings-read FILE     the file as the program reads it
//   ngauge-settings-read --table  the keys, their defaults and the keyword
//                                 sets, without reading any file
//
// It reads with the program's own platform-free code: the encoding from
// settings/TextEncoding, each value from settings/ProfileEdit's reader,
// the keyword lists from settings/WordList, MATCH from control/VoiceRules,
// the keys and their defaults from settings/SettingKeys.
// The ANSI code page is taken to be 932 (Shift_JIS), the code page of the
// Japanese systems the program is made for and of the Wine bed; iconv
// stands in for the platform's conversions.  A file in the ANSI code page
// is read here by the same parser as a UTF one: the platform's reader
// follows the same rules (the table of cases in tests/settings/ shows where
// they agree).
//
// The output for a file (every text UTF-8; a byte no text can hold is
// U+FFFD):
//   {"file": true|false,             false: no such file, the defaults
//    "encoding": "ansi"|"utf-8"|"utf-8-mark"|"utf-16le"|"utf-16be"|null,
//    "keys": [{"section", "key", "kind", "default", "found", "value"}, ...],
//            each key of the table; "value" is the default when not found,
//            "number" (signed 32 bits) follows for an integer key
//    "com_port": N,                  the port the program opens (low 16 bits)
//    "keywords": {"STOP": {"words": [...], "shortened": bool,
//                          "empty_matches": bool}, ...},
//    "match": "ANY"|"WHOLE", "call": "...", "call_usable": bool}
// A call word with no form in the code page can never be said: the program
// then lets no moving phrase act ("call_usable": false).
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "control/TrainCommand.h"
#include "control/VoiceRules.h"
#include "control/WordMatch.h"
#include "settings/ProfileEdit.h"
#include "settings/SettingKeys.h"
#include "settings/TextEncoding.h"
#include "settings/WordList.h"

namespace {

// --- code page 932 through iconv -------------------------------------------------

// Converts `in` between `from` and `to`; false at the first byte that has
// no form in `to` (or does not decode), with `*pOut` holding what came
// before it and `*pcbDone` the bytes of `in` taken.
bool Convert(const char* to, const char* from, const std::string& in, std::string* pOut,
             size_t* pcbDone = nullptr) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        perror("iconv_open");
        exit(2);
    }
    char* pIn = const_cast<char*>(in.data());
    size_t cbIn = in.size();
    bool bOk = true;
    pOut->clear();
    while (cbIn > 0) {
        char buffer[256];
        char* pBuf = buffer;
        size_t cbBuf = sizeof buffer;
        size_t r = iconv(cd, &pIn, &cbIn, &pBuf, &cbBuf);
        pOut->append(buffer, static_cast<size_t>(pBuf - buffer));
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            bOk = false;
            break;
        }
    }
    if (pcbDone)
        *pcbDone = in.size() - cbIn;
    iconv_close(cd);
    return bOk;
}

// Code page 932 bytes as UTF-8, a byte that does not decode as U+FFFD.
std::string Cp932ToUtf8(const std::string& bytes) {
    std::string out, part;
    std::string rest = bytes;
    for (;;) {
        size_t cbDone = 0;
        bool bOk = Convert("UTF-8", "CP932", rest, &part, &cbDone);
        out += part;
        if (bOk)
            return out;
        out += "\xEF\xBF\xBD";
        rest.erase(0, cbDone + 1);
    }
}

// UTF-8 as code page 932; false when a character has no form there.
bool Utf8ToCp932(const std::string& text, std::string* pOut) {
    return Convert("CP932", "UTF-8", text, pOut);
}

std::string Utf16ToUtf8Text(const std::u16string& units) {
    std::string out;
    Utf16ToUtf8(units.data(), units.size(), &out);
    return out;
}

std::u16string Utf8ToUtf16Text(const std::string& text) {
    std::u16string out;
    Utf8ToUtf16(text.data(), text.size(), &out);
    return out;
}

// The AnsiCharConverter of a UTF file's keywords: one character to 932.
bool CharToCp932(const char16_t* pUnits, size_t cUnits, std::string* pOut, void*) {
    std::string utf8, ansi;
    if (!Utf16ToUtf8(pUnits, cUnits, &utf8) || !Utf8ToCp932(utf8, &ansi))
        return false;
    *pOut += ansi;
    return true;
}

// --- JSON ----------------------------------------------------------------------------

// A JSON string of UTF-8 text; bytes that are not UTF-8 become U+FFFD.
std::string Json(const std::string& text) {
    std::string out = "\"";
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t cb = text.size();
    for (size_t i = 0; i < cb;) {
        char32_t cp;
        size_t n = Utf8SequenceAt(p + i, cb - i, &cp);
        if (n == 0) {
            out += "\\ufffd";
            i++;
            continue;
        }
        if (cp == '"' || cp == '\\') {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp < 0x20) {
            char esc[8];
            snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned>(cp));
            out += esc;
        } else {
            out.append(text, i, n);
        }
        i += n;
    }
    return out + "\"";
}

const char* JsonBool(bool b) {
    return b ? "true" : "false";
}

// --- reading ---------------------------------------------------------------------------

const char* EncodingName(SettingsEncoding encoding) {
    switch (encoding) {
    case SETTINGS_ANSI:
        return "ansi";
    case SETTINGS_UTF8:
        return "utf-8";
    case SETTINGS_UTF8_MARK:
        return "utf-8-mark";
    case SETTINGS_UTF16LE:
        return "utf-16le";
    case SETTINGS_UTF16BE:
        return "utf-16be";
    }
    return "?";
}

// One key's value as the program reads it.
struct Value {
    bool bFound = false;
    std::u16string text; // its characters
    std::string ansi;    // its bytes in the ANSI code page (when bAnsi)
    bool bAnsi = true;   // whether the code page holds all of it
};

// The settings file, or none.
struct Settings {
    bool bFile = false;
    std::string bytes;
    SettingsEncoding encoding = SETTINGS_ANSI;

    Value Read(const char* pszSection, const char* pszKey) const {
        Value v;
        std::u16string read;
        if (!bFile || !ReadProfileValue(bytes.data(), bytes.size(), pszSection, pszKey, &read))
            return v;
        v.bFound = true;
        if (encoding == SETTINGS_ANSI) {
            // The reader hands the bytes back as UTF-16, a byte that is
            // not UTF-8 as a lone surrogate; Utf16ToUtf8 gives them back
            // exactly, and the code page gives their characters.
            v.ansi = Utf16ToUtf8Text(read);
            v.text = Utf8ToUtf16Text(Cp932ToUtf8(v.ansi));
        } else {
            v.text = read;
            v.bAnsi = TextToCp932(read, &v.ansi);
        }
        return v;
    }

    static bool TextToCp932(const std::u16string& text, std::string* pOut) {
        std::string utf8;
        return Utf16ToUtf8(text.data(), text.size(), &utf8) && Utf8ToCp932(utf8, pOut);
    }
};

// A key's default as UTF-8 text: its digits for an integer.
std::string DefaultText(const SettingKey& key) {
    if (key.kind == SETTING_INT || key.kind == SETTING_ANGLE)
        return std::to_string(key.nDefault);
    return Utf16ToUtf8Text(key.pszDefault);
}

// The integer of `key` as the program takes it, wrapped to 32 bits.
unsigned ReadInt(const Settings& s, const SettingKey& key) {
    const Value v = s.Read(key.pszSection, key.pszKey);
    return v.bFound ? ParseProfileInt(v.text, key.nDefault) : static_cast<unsigned>(key.nDefault);
}

// The keyword list of `key` as the program builds it: an ANSI value split
// as bytes of 932, a UTF one converted keyword by keyword; the default, an
// ANSI text, when the key is missing.
char** BuildWordList(const Settings& s, const SettingKey& key, bool* pbShortened) {
    const Value v = s.Read(key.pszSection, key.pszKey);
    if (v.bFound && s.encoding != SETTINGS_ANSI)
        return BuildConvertedWordList(v.text, CharToCp932, nullptr, pbShortened);
    std::string ansi = v.ansi;
    if (!v.bFound && !Settings::TextToCp932(key.pszDefault, &ansi)) {
        fprintf(stderr, "the default of %s has no form in code page 932\n", key.pszKey);
        exit(2);
    }
    return SplitWordList(ansi.c_str(), &kShiftJisWordSyntax, pbShortened);
}

const char* KindName(SettingKind kind) {
    switch (kind) {
    case SETTING_INT:
        return "int";
    case SETTING_ANGLE:
        return "angle";
    case SETTING_KEYWORDS:
        return "keywords";
    case SETTING_MATCH:
        return "match";
    case SETTING_TEXT:
        return "text";
    }
    return "?";
}

void PrintKey(const SettingKey& key) {
    printf("{\"section\": %s, \"key\": %s, \"kind\": %s, \"default\": %s",
           Json(key.pszSection).c_str(), Json(key.pszKey).c_str(), Json(KindName(key.kind)).c_str(),
           Json(DefaultText(key)).c_str());
}

// {"STOP": text, "FORWARD": text, "BACKWARD": text}
void PrintKeywordSet(const char16_t* const apszValues[3]) {
    printf("{");
    for (int n = 0; n < 3; n++)
        printf("%s%s: %s", n ? ", " : "", Json(KeywordSettingOf(n).pszKey).c_str(),
               Json(Utf16ToUtf8Text(apszValues[n])).c_str());
    printf("}");
}

void PrintTable() {
    printf("{\"keys\": [");
    for (const SettingKey& key : kSettingKeys) {
        printf("%s", &key == kSettingKeys ? "" : ", ");
        PrintKey(key);
        printf("}");
    }
    const char16_t* const apszDefaults[3] = {KeywordSettingOf(0).pszDefault,
                                             KeywordSettingOf(1).pszDefault,
                                             KeywordSettingOf(2).pszDefault};
    printf("], \"default_keywords\": ");
    PrintKeywordSet(apszDefaults);
    printf(", \"recommended_keywords\": ");
    PrintKeywordSet(kRecommendedKeywords);
    printf("}\n");
}

void PrintFile(const Settings& s) {
    printf("{\"file\": %s, \"encoding\": %s, \"keys\": [", JsonBool(s.bFile),
           s.bFile ? Json(EncodingName(s.encoding)).c_str() : "null");
    for (const SettingKey& key : kSettingKeys) {
        const Value v = s.Read(key.pszSection, key.pszKey);
        printf("%s", &key == kSettingKeys ? "" : ", ");
        PrintKey(key);
        printf(", \"found\": %s, \"value\": %s", JsonBool(v.bFound),
               Json(v.bFound ? Utf16ToUtf8Text(v.text) : DefaultText(key)).c_str());
        // Signed, as the program takes an angle: below zero turns the
        // servo the other way.
        if (key.kind == SETTING_INT || key.kind == SETTING_ANGLE)
            printf(", \"number\": %d", static_cast<int>(ReadInt(s, key)));
        printf("}");
    }
    printf("]");

    // The program keeps the low 16 bits of the number: COMn is named by
    // them alone.
    printf(", \"com_port\": %u", ReadInt(s, SettingKeyOf(SETTING_COM_NO)) & 0xFFFF);

    printf(", \"keywords\": {");
    for (int n = 0; n < 3; n++) {
        const SettingKey& key = KeywordSettingOf(n);
        bool bShortened = false;
        char** ppWords = BuildWordList(s, key, &bShortened);
        printf("%s%s: {\"words\": [", n ? ", " : "", Json(key.pszKey).c_str());
        for (char** pp = ppWords; *pp; pp++)
            printf("%s%s", pp == ppWords ? "" : ", ", Json(Cp932ToUtf8(*pp)).c_str());
        printf("], \"shortened\": %s, \"empty_matches\": %s}", JsonBool(bShortened),
               JsonBool(EmptyWordMatches(static_cast<TrainCommand>(n))));
        FreeWordList(ppWords);
    }
    printf("}");

    // MATCH is read as text of its own, so that a value the code page
    // cannot hold still reads as the stricter rule.
    const SettingKey& match = SettingKeyOf(SETTING_VOICE_MATCH);
    const Value matchValue = s.Read(match.pszSection, match.pszKey);
    const std::u16string matchText = matchValue.bFound ? matchValue.text : match.pszDefault;
    printf(", \"match\": %s",
           ParseVoiceMatch(matchText.c_str()) == VOICE_MATCH_WHOLE ? "\"WHOLE\"" : "\"ANY\"");

    const SettingKey& call = SettingKeyOf(SETTING_VOICE_CALL);
    const Value callValue = s.Read(call.pszSection, call.pszKey);
    printf(", \"call\": %s, \"call_usable\": %s}\n",
           Json(callValue.bFound ? Utf16ToUtf8Text(callValue.text) : DefaultText(call)).c_str(),
           JsonBool(!callValue.bFound || callValue.bAnsi));
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "--table") == 0) {
        PrintTable();
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-') {
        fprintf(stderr, "usage: ngauge-settings-read FILE | --table\n");
        return 2;
    }
    Settings s;
    std::ifstream in(argv[1], std::ios::binary);
    if (in) {
        s.bFile = true;
        s.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        s.encoding = DetectSettingsEncoding(s.bytes.data(), s.bytes.size());
    }
    PrintFile(s);
    return 0;
}
