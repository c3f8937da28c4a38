// The program's one text unit: UTF-8 and UTF-16 decoded and encoded,
// surrogates and character boundaries, well-formedness, byte-order marks,
// and telling how a settings file is encoded.  Every other file that looks
// at units or bytes of text asks here rather than testing ranges itself.
// Nothing here depends on the platform; the ANSI code page, which only the
// platform knows, is settings/AnsiText.h.
//
// dired.ini is edited by hand, and today's editors save UTF-8 (Notepad
// since Windows 10 1903 writes it without a byte-order mark) as readily as
// the ANSI code page the file was first written in.  The file says which
// it is: a byte-order mark; else a file is UTF-8 when it holds at least
// one well-formed multi-byte UTF-8 sequence and those sequences outnumber
// the bytes that are not UTF-8 at least kUtf8Majority to one; else it is
// in the ANSI code page, as it always was.
//
// Why a majority and not "valid throughout": a UTF-8 file with one stray
// byte (a 0xFF pasted into a comment, a character cut by an editor) is
// still a UTF-8 file, and read as Shift_JIS every keyword in it would be
// garbage.  Text in a double-byte code page such as Shift_JIS goes the
// other way: nearly every character of it makes a byte that is not UTF-8,
// and its bytes form a well-formed sequence only now and then (in
// Japanese prose, about one for every four bad bytes; in runs of
// half-width katakana, at worst about six to one).  Plain ASCII is the
// same text either way and stays with the platform's reader.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Well-formed multi-byte sequences per byte that is not UTF-8 that a file
// without a mark needs to be taken as UTF-8.
constexpr size_t kUtf8Majority = 8;

enum SettingsEncoding {
    SETTINGS_ANSI,      // the ANSI code page (or plain ASCII)
    SETTINGS_UTF8,      // UTF-8 without a mark
    SETTINGS_UTF8_MARK, // UTF-8 after EF BB BF
    SETTINGS_UTF16LE,   // UTF-16 little-endian after FF FE
    SETTINGS_UTF16BE    // UTF-16 big-endian after FE FF
};

// The byte-order mark a text starts with, if any.  The three are told
// apart by their first byte, so no mark is a prefix of another.
enum TextMark {
    TEXT_MARK_NONE,
    TEXT_MARK_UTF8,    // EF BB BF
    TEXT_MARK_UTF16LE, // FF FE
    TEXT_MARK_UTF16BE  // FE FF
};

// The mark at the start of the `cb` bytes at `p`.
TextMark DetectTextMark(const char* p, size_t cb);

// How many bytes `mark` takes: 3, 2, 2, or 0 for none.
size_t TextMarkBytes(TextMark mark);

// The encoding of the `cbFile` bytes at `pFile`, by the rule above.
SettingsEncoding DetectSettingsEncoding(const char* pFile, size_t cbFile);

// What the rule above weighs: in the `cb` bytes at `p`, the well-formed
// UTF-8 sequences longer than one byte, and the bytes that are part of no
// well-formed sequence (each counted once, as Utf8ToUtf16 replaces them).
struct Utf8Census {
    size_t cMultiByte = 0;
    size_t cBadBytes = 0;
};
Utf8Census CountUtf8(const char* p, size_t cb);

// The lines (1 for the first) of the UTF-8 file at `pFile` that hold bytes
// that are not UTF-8, in order, each once; lines end at LF, CR LF or a lone
// CR, as the reader takes them, and a UTF-8 mark is not part of the first
// line.  Empty for a file without such bytes.
std::vector<size_t> NonUtf8Lines(const char* pFile, size_t cbFile);

// The length of the well-formed UTF-8 sequence at `p` (`cb` bytes left),
// storing its code point in `*pCodePoint`; 0 when the bytes there are not
// one (a stray continuation byte, an overlong form, a surrogate, a code
// point past U+10FFFF, a cut sequence).
size_t Utf8SequenceAt(const unsigned char* p, size_t cb, char32_t* pCodePoint);

// Whether all `cb` bytes are well-formed UTF-8; `pbMultiByte`, when given,
// tells whether any sequence was longer than one byte.
bool IsValidUtf8(const char* p, size_t cb, bool* pbMultiByte = nullptr);

// UTF-8 to UTF-16.  Each byte that is not part of a well-formed sequence
// becomes the lone surrogate U+DC00 + byte, which no well-formed UTF-16
// holds, so that what could not be decoded stays recognisable (see
// IsWellFormedUtf16).  Returns true when every byte was well-formed.
bool Utf8ToUtf16(const char* p, size_t cb, std::u16string* pOut);

// UTF-16 to UTF-8.  A lone surrogate U+DC80..U+DCFF gives back the byte
// Utf8ToUtf16 made it from; any other lone surrogate becomes EF BF BD.
// Returns true when the units were well-formed UTF-16.
bool Utf16ToUtf8(const char16_t* p, size_t c, std::string* pOut);

// The surrogate ranges of UTF-16: a high one (D800..DBFF) followed by a
// low one (DC00..DFFF) is one character past U+FFFF; either alone is no
// character at all.
inline bool IsHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
inline bool IsLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}
inline bool IsSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDFFF;
}

// The units of the character that starts at `p` (`c` > 0 units left): 2
// for a surrogate pair, else 1.  A lone surrogate is a unit of its own, for
// the caller to refuse (IsSurrogate), so that a walk by these steps never
// splits a pair and never runs past the end.
size_t Utf16CharLength(const char16_t* p, size_t c);

// Whether the `c` units hold no lone surrogate.
bool IsWellFormedUtf16(const char16_t* p, size_t c);
