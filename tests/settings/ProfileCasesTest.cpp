// The program's own reader of dired.ini (ReadProfileValue) on the table of
// cases in profile-cases.txt: sections, keys, blanks, case, duplicates,
// quotes and empty values, in every encoding a case names.  The settings
// reader tool is held to the same table (tests/tools/test_settings_read.py),
// so that the two can never read a file differently unnoticed.
#include "settings/ProfileEdit.h"
#include "settings/TextEncoding.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct ProfileCase {
    std::string what;
    std::vector<std::string> encodings;
    std::string file; // bytes, in the 8-bit form (932 or UTF-8)
    std::string section;
    std::string key;
    bool bFound;
    std::string value; // in the file's 8-bit form
};

std::vector<std::string> Split(const std::string& line, char sep) {
    std::vector<std::string> out(1);
    for (char c : line) {
        if (c == sep)
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    ADD_FAILURE() << "not a hex digit: " << c;
    return 0;
}

// The bytes an escaped field spells: \n \r \t \\ and \xHH.
std::string Unescape(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); i++) {
        if (field[i] != '\\' || i + 1 == field.size()) {
            out += field[i];
            continue;
        }
        char c = field[++i];
        if (c == 'n')
            out += '\n';
        else if (c == 'r')
            out += '\r';
        else if (c == 't')
            out += '\t';
        else if (c == '\\')
            out += '\\';
        else if (c == 'x' && i + 2 < field.size()) {
            out += static_cast<char>(HexDigit(field[i + 1]) * 16 + HexDigit(field[i + 2]));
            i += 2;
        } else
            ADD_FAILURE() << "unknown escape \\" << c << " in " << field;
    }
    return out;
}

std::vector<ProfileCase> LoadCases() {
    std::ifstream in(NGAUGE_PROFILE_CASES);
    EXPECT_TRUE(in) << NGAUGE_PROFILE_CASES;
    std::vector<ProfileCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> f = Split(line, '\t');
        EXPECT_EQ(f.size(), 6u) << line;
        if (f.size() != 6)
            continue;
        ProfileCase c;
        c.what = f[0];
        c.encodings = f[1] == "all" ? std::vector<std::string>{"ansi", "utf-8", "utf-8-mark",
                                                               "utf-16le", "utf-16be"}
                                    : Split(f[1], ',');
        c.file = Unescape(f[2]);
        c.section = f[3];
        c.key = f[4];
        c.bFound = f[5] != "-";
        c.value = c.bFound ? Unescape(f[5]) : "";
        cases.push_back(c);
    }
    return cases;
}

// The file of `bytes` saved in `encoding`.
std::string Saved(const std::string& bytes, const std::string& encoding) {
    if (encoding == "ansi" || encoding == "utf-8")
        return bytes;
    if (encoding == "utf-8-mark")
        return "\xEF\xBB\xBF" + bytes;
    const bool bLittle = encoding == "utf-16le";
    EXPECT_TRUE(bLittle || encoding == "utf-16be") << encoding;
    std::u16string units;
    EXPECT_TRUE(Utf8ToUtf16(bytes.data(), bytes.size(), &units)) << "not UTF-8: " << bytes;
    std::string out = bLittle ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t u : units) {
        char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        out += bLittle ? std::string{lo, hi} : std::string{hi, lo};
    }
    return out;
}

TEST(ProfileCases, TheTableHasCases) {
    // A table that failed to load would pass every case below.
    EXPECT_GE(LoadCases().size(), 20u);
}

TEST(ProfileCases, TheProgramsReaderReadsEachCaseAsTheTableSays) {
    for (const ProfileCase& c : LoadCases()) {
        for (const std::string& encoding : c.encodings) {
            SCOPED_TRACE(c.what + " (" + encoding + ")");
            const std::string file = Saved(c.file, encoding);
            std::u16string value;
            const bool bFound = ReadProfileValue(file.data(), file.size(), c.section.c_str(),
                                                 c.key.c_str(), &value);
            EXPECT_EQ(bFound, c.bFound);
            if (!bFound || !c.bFound)
                continue;
            // The 8-bit form again: bytes that are not UTF-8 come back as
            // they were (Utf8ToUtf16's lone surrogates).
            std::string bytes;
            Utf16ToUtf8(value.data(), value.size(), &bytes);
            EXPECT_EQ(bytes, c.value);
        }
    }
}

} // namespace
