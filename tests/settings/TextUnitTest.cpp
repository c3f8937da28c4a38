// The text unit's pieces that every module walks text with: byte-order
// marks, the surrogate ranges, character lengths in UTF-16, and each UTF-8
// sequence with the code point it carries, at the edges of every range.
#include "settings/TextEncoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(TextMark, EachMarkAndWhatIsNotOne) {
    const struct {
        std::string bytes;
        TextMark mark;
        size_t cbMark;
    } kCases[] = {
        {"", TEXT_MARK_NONE, 0},
        {"[COM]", TEXT_MARK_NONE, 0},
        {"\xEF\xBB\xBF", TEXT_MARK_UTF8, 3},
        {"\xEF\xBB\xBF[COM]", TEXT_MARK_UTF8, 3},
        {"\xEF\xBB", TEXT_MARK_NONE, 0},     // cut
        {"\xEF\xBB\xBE", TEXT_MARK_NONE, 0}, // one bit off
        {"\xFF\xFE", TEXT_MARK_UTF16LE, 2},
        {"\xFF\xFE[\0"s, TEXT_MARK_UTF16LE, 2},
        {"\xFE\xFF", TEXT_MARK_UTF16BE, 2},
        {"\xFE\xFF\0["s, TEXT_MARK_UTF16BE, 2},
        {"\xFF", TEXT_MARK_NONE, 0},
        {"\xFE", TEXT_MARK_NONE, 0},
        {"\xFF\xFF", TEXT_MARK_NONE, 0},
        {"\xFE\xFE", TEXT_MARK_NONE, 0},
        {"x\xEF\xBB\xBF", TEXT_MARK_NONE, 0}, // only at the start
        {"[\0C\0"s, TEXT_MARK_NONE, 0},       // UTF-16 without a mark
    };
    for (const auto& c : kCases) {
        const TextMark mark = DetectTextMark(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(mark, c.mark) << testing::PrintToString(c.bytes);
        EXPECT_EQ(TextMarkBytes(mark), c.cbMark) << testing::PrintToString(c.bytes);
    }
}

TEST(Surrogates, TheEdgesOfEachRange) {
    const struct {
        char16_t u;
        bool bHigh, bLow;
    } kCases[] = {
        {0xD7FF, false, false}, {0xD800, true, false},  {0xDBFF, true, false},
        {0xDC00, false, true},  {0xDFFF, false, true},  {0xE000, false, false},
        {0x0000, false, false}, {0xFFFF, false, false},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(IsHighSurrogate(c.u), c.bHigh) << std::hex << unsigned(c.u);
        EXPECT_EQ(IsLowSurrogate(c.u), c.bLow) << std::hex << unsigned(c.u);
        EXPECT_EQ(IsSurrogate(c.u), c.bHigh || c.bLow) << std::hex << unsigned(c.u);
    }
}

TEST(Utf16CharLength, PairsAreOneCharacterAndNothingElseIs) {
    const struct {
        const char* name;
        std::u16string units; // the character starts at the first unit
        size_t cLeft;         // units the caller says are left
        size_t cChar;
    } kCases[] = {
        {"Ascii", u"ab", 2, 1},
        {"Kanji", u"\u6B62", 1, 1},
        {"Pair", u"\xD83D\xDE82", 2, 2},
        {"PairEdges", u"\xD800\xDC00", 2, 2},
        {"PairLastEdges", u"\xDBFF\xDFFF", 2, 2},
        // The low half lies past what the caller said is left.
        {"PairCutByTheEnd", u"\xD83D\xDE82", 1, 1},
        {"HighThenAscii", u"\xD83Dx", 2, 1},
        {"HighThenHigh", u"\xD83D\xD83D", 2, 1},
        {"LowAlone", u"\xDE82", 1, 1},
        {"LowThenHigh", u"\xDE82\xD83D", 2, 1},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(Utf16CharLength(c.units.data(), c.cLeft), c.cChar) << c.name;
}

TEST(Utf16CharLength, AWalkByItNeverSplitsAPair) {
    // Lone halves at both ends and in the middle, a pair between them.
    const std::u16string text = u"\xDC00"
                                u"a\xD83D\xDE82\xD800"
                                u"b\xD83D";
    std::u16string rebuilt;
    size_t cSteps = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t n = Utf16CharLength(text.data() + i, text.size() - i);
        ASSERT_LE(i + n, text.size());
        if (n == 2) {
            EXPECT_TRUE(IsHighSurrogate(text[i]) && IsLowSurrogate(text[i + 1]));
        }
        rebuilt += text.substr(i, n);
        i += n;
        cSteps++;
    }
    EXPECT_EQ(rebuilt, text);
    EXPECT_EQ(cSteps, 6u); // DC00, a, the pair, D800, b, D83D
}

TEST(Utf8SequenceAt, LengthAndCodePointAtTheEdges) {
    const struct {
        std::string bytes;
        size_t len; // 0: not a well-formed sequence
        char32_t cp;
    } kCases[] = {
        {"\x00"s, 1, 0x00},
        {"\x7F", 1, 0x7F},
        {"\xC2\x80", 2, 0x80},
        {"\xDF\xBF", 2, 0x7FF},
        {"\xE0\xA0\x80", 3, 0x800},
        {"\xED\x9F\xBF", 3, 0xD7FF},
        {"\xEE\x80\x80", 3, 0xE000},
        {"\xEF\xBF\xBF", 3, 0xFFFF},
        {"\xF0\x90\x80\x80", 4, 0x10000},
        {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
        // Only the first sequence counts.
        {"\xE6\xAD\xA2z", 3, 0x6B62},
        // Overlong forms of '/' and of U+07FF, U+FFFF.
        {"\xC0\xAF", 0, 0},
        {"\xC1\xBF", 0, 0},
        {"\xE0\x80\xAF", 0, 0},
        {"\xE0\x9F\xBF", 0, 0},
        {"\xF0\x8F\xBF\xBF", 0, 0},
        // Surrogates written as UTF-8.
        {"\xED\xA0\x80", 0, 0},
        {"\xED\xBF\xBF", 0, 0},
        // Past U+10FFFF.
        {"\xF4\x90\x80\x80", 0, 0},
        {"\xF5\x80\x80\x80", 0, 0},
        {"\xFF", 0, 0},
        // A stray continuation byte, a cut sequence, a bad continuation.
        {"\x80", 0, 0},
        {"\xBF", 0, 0},
        {"\xE6\xAD", 0, 0},
        {"\xF0\x9F\x9A", 0, 0},
        {"\xE6\x41\xA2", 0, 0},
        {"\xF0\x9F\x9A\x41", 0, 0},
    };
    for (const auto& c : kCases) {
        char32_t cp = 0xFFFFFFFF;
        const auto* p = reinterpret_cast<const unsigned char*>(c.bytes.data());
        EXPECT_EQ(Utf8SequenceAt(p, c.bytes.size(), &cp), c.len) << testing::PrintToString(c.bytes);
        if (c.len > 0) {
            EXPECT_EQ(cp, c.cp) << testing::PrintToString(c.bytes);
        }
    }
}

TEST(Utf8ToUtf16, EachLengthAndBackAtTheEdges) {
    const struct {
        std::string utf8;
        std::u16string utf16;
    } kCases[] = {
        {"\x7F", u"\x7F"},
        {"\xC2\x80", u"\x80"},
        {"\xDF\xBF", u"\x7FF"},
        {"\xE0\xA0\x80", u"\x800"},
        {"\xEF\xBF\xBF", u"\xFFFF"},
        {"\xF0\x90\x80\x80", u"\xD800\xDC00"},
        {"\xF0\x9F\x9A\x82", u"\xD83D\xDE82"},
        {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
    };
    for (const auto& c : kCases) {
        std::u16string utf16;
        EXPECT_TRUE(Utf8ToUtf16(c.utf8.data(), c.utf8.size(), &utf16));
        EXPECT_EQ(utf16, c.utf16) << testing::PrintToString(c.utf8);
        EXPECT_TRUE(IsWellFormedUtf16(utf16.data(), utf16.size()));
        std::string utf8;
        EXPECT_TRUE(Utf16ToUtf8(utf16.data(), utf16.size(), &utf8));
        EXPECT_EQ(utf8, c.utf8);
    }
}

TEST(Utf16ToUtf8, LoneSurrogatesWhereverTheyStand) {
    // What comes out: a byte Utf8ToUtf16 made into DC80..DCFF comes back as
    // that byte; any other lone surrogate is EF BF BD.
    const struct {
        const char* name;
        std::u16string utf16;
        std::string utf8;
    } kCases[] = {
        {"HighAtTheEnd", u"a\xD83D", "a\xEF\xBF\xBD"},
        {"HighBeforeAscii", u"\xD83Dx", "\xEF\xBF\xBDx"},
        {"LowAtTheStart", u"\xDE82x", "\xEF\xBF\xBDx"},
        {"Reversed", u"\xDE82\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"TwoHighsThenLow", u"\xD83D\xD83D\xDE82", "\xEF\xBF\xBD\xF0\x9F\x9A\x82"},
        {"ByteBelowTheRange", u"\xDC7F", "\xEF\xBF\xBD"},
        {"ByteLowest", u"\xDC80", "\x80"},
        {"ByteHighest", u"\xDCFF", "\xFF"},
        {"AboveTheByteRange", u"\xDD00", "\xEF\xBF\xBD"},
    };
    for (const auto& c : kCases) {
        EXPECT_FALSE(IsWellFormedUtf16(c.utf16.data(), c.utf16.size())) << c.name;
        std::string utf8;
        EXPECT_FALSE(Utf16ToUtf8(c.utf16.data(), c.utf16.size(), &utf8)) << c.name;
        EXPECT_EQ(utf8, c.utf8) << c.name;
    }
}

} // namespace
