// Reading values of a UTF-8 or UTF-16 settings file with the program's own
// parser: the same lookup in every encoding, integers as the platform's
// reader makes them, and keyword lists converted to the code page.
#include "settings/ProfileEdit.h"
#include "settings/TextEncoding.h"
#include "settings/WordList.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/testbed/TestText.h"

namespace {

using namespace std::string_literals;

// --- lookup, in each of the encodings the parser reads --------------------------

enum Form { UTF8, UTF8_MARK, UTF16LE, UTF16BE };
const Form kForms[] = {UTF8, UTF8_MARK, UTF16LE, UTF16BE};
const char* const kFormNames[] = {"Utf8", "Utf8Mark", "Utf16Le", "Utf16Be"};

// The file of UTF-8 text `text` saved in `form`.
std::string Saved(const std::string& text, Form form) {
    if (form == UTF8)
        return text;
    if (form == UTF8_MARK)
        return "\xEF\xBB\xBF" + text;
    std::u16string units;
    Utf8ToUtf16(text.data(), text.size(), &units);
    std::string out = form == UTF16LE ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t u : units) {
        char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        out += form == UTF16LE ? std::string{lo, hi} : std::string{hi, lo};
    }
    return out;
}

struct ReadCase {
    const char* name;
    std::string text; // UTF-8
    const char* section;
    const char* key;
    bool bFound;
    std::u16string value;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

const ReadCase kReadCases[] = {
    {"Plain", "[WORD]\r\nSTOP=止,とまれ\r\nFORWARD=前\r\n", "WORD", "STOP", true, u"止,とまれ"},
    {"SecondKey", "[WORD]\r\nSTOP=止\r\nFORWARD=前,すすめ\r\n", "WORD", "FORWARD", true,
     u"前,すすめ"},
    {"NamesIgnoreAsciiCase", "[word]\nStop=止\n", "WORD", "STOP", true, u"止"},
    {"Blanks", "  [ WORD ]  \n \t STOP \t=  止, とまれ \t\n", "WORD", "STOP", true, u"止, とまれ"},
    {"EqualsInValue", "[WORD]\nSTOP=a=b\n", "WORD", "STOP", true, u"a=b"},
    {"DoubleQuotes", "[WORD]\nSTOP=\"止 \"\n", "WORD", "STOP", true, u"止 "},
    {"SingleQuotes", "[CONTROL]\nSTOP='15'\n", "CONTROL", "STOP", true, u"15"},
    {"UnmatchedQuotes", "[WORD]\nSTOP=\"止'\n", "WORD", "STOP", true, u"\"止'"},
    {"LoneQuote", "[WORD]\nSTOP=\"\n", "WORD", "STOP", true, u"\""},
    {"EmptyValue", "[WORD]\nSTOP=\nFORWARD=前\n", "WORD", "STOP", true, u""},
    {"LfLineEnds", "[COM]\nCOM_NO=5\n[WORD]\nSTOP=止\n", "WORD", "STOP", true, u"止"},
    {"CrLineEnds", "[COM]\rCOM_NO=5\r[WORD]\rSTOP=止\r", "COM", "COM_NO", true, u"5"},
    {"NoFinalLineEnd", "[COM]\r\nCOM_NO=5", "COM", "COM_NO", true, u"5"},
    {"FirstOfDuplicateKeys", "[WORD]\nSTOP=止\nSTOP=後\n", "WORD", "STOP", true, u"止"},
    {"FirstOfDuplicateSections", "[WORD]\nSTOP=止\n[WORD]\nSTOP=後\n", "WORD", "STOP", true, u"止"},
    {"HeaderWithTextAfter", "[WORD] ; 言葉\nSTOP=止\n", "WORD", "STOP", true, u"止"},
    // The default applies.
    {"KeyOnlyInSecondSection", "[WORD]\nFORWARD=前\n[WORD]\nSTOP=止\n", "WORD", "STOP", false, u""},
    {"KeyInOtherSection", "[CONTROL]\nSTOP=15\n", "WORD", "STOP", false, u""},
    {"KeyBeforeAnySection", "STOP=止\n[WORD]\n", "WORD", "STOP", false, u""},
    {"KeyWithoutEquals", "[WORD]\nSTOP\nSTOP=止\n", "WORD", "STOP", false, u""},
    {"CommentedKey", "[WORD]\n;STOP=止\n", "WORD", "STOP", false, u""},
    {"HeaderWithoutBracket", "[WORD\nSTOP=止\n", "WORD", "STOP", false, u""},
    {"NamePrefix", "[WORDS]\nSTOPS=止\n", "WORD", "STOP", false, u""},
    {"Empty", "", "WORD", "STOP", false, u""},
};

class ProfileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ProfileRead, SameValueInEveryEncoding) {
    const ReadCase& c = GetParam();
    for (Form form : kForms) {
        SCOPED_TRACE(kFormNames[form]);
        std::string file = Saved(c.text, form);
        std::u16string value = u"stale";
        EXPECT_EQ(ReadProfileValue(file.data(), file.size(), c.section, c.key, &value), c.bFound);
        EXPECT_EQ(value, c.value);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ProfileRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProfileReadBytes, UndecodableBytesComeAsLoneSurrogates) {
    // Shift_JIS 止 (8E 7E) in a file that says it is UTF-8.
    const std::string file = "\xEF\xBB\xBF[WORD]\r\nSTOP=\x8E\x7E,止\r\n";
    std::u16string value;
    ASSERT_TRUE(ReadProfileValue(file.data(), file.size(), "WORD", "STOP", &value));
    EXPECT_EQ(value, u"\xDC8E~,止");
}

TEST(ProfileReadBytes, Utf16UnitsAreNotBytes) {
    // U+3D5B holds the bytes of '=' and '[', U+0A0D those of CR and LF.
    const std::string file = "\xFF\xFE[\0W\0]\0\n\0S\0T\0O\0P\0=\0\x5B\x3D\x0D\x0A\n\0"s;
    std::u16string value;
    ASSERT_TRUE(ReadProfileValue(file.data(), file.size(), "W", "STOP", &value));
    EXPECT_EQ(value, u"\u3D5B\u0A0D");
}

TEST(ProfileReadBytes, StrayLastByteOfUtf16IsIgnored) {
    const std::string file = "\xFF\xFE[\0C\0]\0\n\0K\0=\0\x35\0\n"s;
    std::u16string value;
    ASSERT_TRUE(ReadProfileValue(file.data(), file.size(), "C", "K", &value));
    EXPECT_EQ(value, u"5");
}

TEST(ProfileReadBytes, WhatTheEditWritesTheReaderFinds) {
    // The edit and the reader share one parse: in every encoding, a value
    // set (replaced, inserted, appended) is read back.
    const std::string kTexts[] = {"[COM]\nCOM_NO=1\n", "[COM]\nBAUD_RATE=9600\n\n[WORD]\nSTOP=止\n",
                                  "[WORD]\nSTOP=止", "[COM]\nCOM_NO\n"};
    for (const std::string& text : kTexts) {
        for (Form form : kForms) {
            SCOPED_TRACE(kFormNames[form] + (": " + text));
            std::string file = Saved(text, form), out;
            ASSERT_NE(EditProfileValue(file.data(), file.size(), "COM", "COM_NO", "12", &out),
                      PROFILE_EDIT_UNSUPPORTED);
            std::u16string value;
            EXPECT_TRUE(ReadProfileValue(out.data(), out.size(), "COM", "COM_NO", &value));
            EXPECT_EQ(value, u"12");
            EXPECT_EQ(DetectSettingsEncoding(out.data(), out.size()),
                      DetectSettingsEncoding(file.data(), file.size()));
        }
    }
}

// --- integers -----------------------------------------------------------------------

TEST(ParseProfileInt, AsThePlatformsReader) {
    const struct {
        std::u16string value;
        unsigned int expected;
    } kCases[] = {
        {u"", 77}, // empty: the default
        {u"5", 5},
        {u"\t 5", 5}, // control characters and blanks skipped
        {u"+5", 5},
        {u"-1", 0xFFFFFFFFu},
        {u"-90", static_cast<unsigned int>(-90)},
        {u"12abc", 12},
        {u"abc", 0},
        {u"-", 0},
        {u"0x1F", 31},
        {u"0X1F", 0}, // upper-case prefix: decimal 0, then 'X'
        {u"0o17", 15},
        {u"0b101", 5},
        {u"0x", 0},
        {u"-0x10", 0xFFFFFFF0u},
        {u"007", 7},
        {u"99999999999", 1215752191u}, // modulo 2^32
        {u"-99999999999", 0u - 1215752191u},
        {u"4294967296", 0},
        {u"2147483648", 0x80000000u},
        {u"\uFF15", 0}, // a full-width digit is no digit
        {u"5 6", 5},
    };
    for (const auto& c : kCases) {
        std::string utf8;
        Utf16ToUtf8(c.value.data(), c.value.size(), &utf8);
        EXPECT_EQ(ParseProfileInt(c.value, 77), c.expected) << utf8;
    }
}

// --- keyword lists --------------------------------------------------------------------

// A stand-in code page: a character becomes its UTF-8 bytes, so that
// characters are one to four bytes long; it has no form of é or ☃, and
// turns the single low quotation mark into a comma byte.
bool StandInCodePage(const char16_t* p, size_t c, std::string* pOut, void* pContext) {
    (*static_cast<int*>(pContext))++;
    if (c == 1 && (p[0] == u'\u00E9' || p[0] == u'\u2603'))
        return false;
    if (c == 1 && p[0] == u'\u201A') {
        *pOut += ',';
        return true;
    }
    std::string utf8;
    if (!Utf16ToUtf8(p, c, &utf8))
        return false;
    *pOut += utf8;
    return true;
}

Words Built(const std::u16string& value, bool* pbShortened = nullptr) {
    int calls = 0;
    return TakeWords(BuildConvertedWordList(value, StandInCodePage, &calls, pbShortened));
}

TEST(ConvertedWordList, KeywordsWithoutAFormAreDropped) {
    const struct {
        const char* name;
        std::u16string value;
        Words words;
    } kCases[] = {
        {"Plain", u"止,とまれ", {"止", "とまれ"}},
        {"EmptyValue", u"", {""}},
        {"EmptyWordsKept", u",止,,", {"", "止", "", ""}},
        {"NoForm", u"☃,止", {"止"}},
        {"BestFitOnly", u"止,café,前", {"止", "前"}},
        {"OnlyWordDropped", u"☃", {}},
        {"AllDropped", u"☃,café", {}},
        {"EmptyKeptBesideDropped", u",☃", {""}},
        {"Undecodable", u"\xDC8E~,止", {"止"}},
        {"LoneHighSurrogate", u"前\xD800,後", {"後"}},
        {"PairKept", u"\U0001F682,後", {"\xF0\x9F\x9A\x82", "後"}},
        {"CommaByte", u"a\u201Ab,c", {"c"}},
        // 、 and ， separate keywords as ',' does.
        {"WideSeparators", u"止、前，後,、", {"止", "前", "後", "", ""}},
        {"EndsAtNul", u"止\0,前"s, {"止"}},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(Built(c.value), c.words) << c.name;
    }
}

TEST(ConvertedWordList, CutAt511BytesKeepsWholeKeywords) {
    std::string a170;
    for (int i = 0; i < 170; i++)
        a170 += "あ";
    const struct {
        const char* name;
        std::u16string value;
        Words words;
        bool bShortened;
    } kCases[] = {
        // 170 of あ are 510 bytes and fit; a 171st would pass 511: the
        // keyword goes whole, leaving none.
        {"Fits", std::u16string(170, u'あ'), {a170}, false},
        {"OneKeywordPastTheCut", std::u16string(171, u'あ'), {}, true},
        {"PartialKeywordDropped", u"止," + std::u16string(171, u'あ'), {"止"}, true},
        // The cut right after a comma leaves no empty last word.
        {"CutAfterComma", std::u16string(510, u'a') + u",b", {std::string(510, 'a')}, true},
        {"CutAfterDoubledComma", std::u16string(509, u'a') + u",,b", {std::string(509, 'a')}, true},
        // A separator takes as many bytes as it does in the code page:
        // 、 is three here, so 508 + 3 end at 511 and "b" is past it.
        {"WideSeparatorBytes", std::u16string(508, u'a') + u"、b", {std::string(508, 'a')}, true},
        {"WideSeparatorFits",
         std::u16string(507, u'a') + u"、b",
         {std::string(507, 'a'), "b"},
         false},
        // A dropped keyword takes no room: the cut counts what is kept.
        {"DroppedTakesNoRoom",
         u"☃☃☃☃," + std::u16string(511, u'x') + u",y",
         {std::string(511, 'x')},
         true},
    };
    for (const auto& c : kCases) {
        bool bShortened = !c.bShortened;
        EXPECT_EQ(Built(c.value, &bShortened), c.words) << c.name;
        EXPECT_EQ(bShortened, c.bShortened) << c.name;
    }

    // A 1 MB value of short keywords gives those within 511 bytes: 128 of
    // 前 (3 bytes) and the commas between them.
    std::u16string many;
    for (int i = 0; i < (1 << 18); i++)
        many += u"前,";
    EXPECT_EQ(Built(many), Words(128, "前"));
    EXPECT_TRUE(Built(std::u16string(1 << 20, u'前')).empty());
}

} // namespace
