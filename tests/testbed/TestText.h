// Text as the tests write it: the default keywords, repeated text, and
// keyword lists (settings/WordList.h) as vectors that compare and print.
// Header only and free of the platform; LoadWords alone is Windows-side
// and needs the settings module (settings/Settings.cpp) linked in.
#pragma once

#include <string>
#include <vector>

#include "settings/WordList.h"
#ifdef _WIN32
#include "tests/testbed/SettingsReads.h"
#endif

// The default keywords of STOP, FORWARD and BACKWARD, 止, 前 and 後, in
// Shift_JIS (code page 932, the test bed's ANSI code page), written out
// here rather than taken from the program, so that a wrong default shows.
constexpr const char kStopWord[] = "\x8E\x7E";
constexpr const char kForwardWord[] = "\x91\x4F";
constexpr const char kBackwardWord[] = "\x8C\xE3";

// `text` `n` times over; narrow and wide alike.
template <class Text> Text RepeatText(const Text& text, int n) {
    Text out;
    for (int i = 0; i < n; i++)
        out += text;
    return out;
}

inline std::string Repeat(const std::string& text, int n) {
    return RepeatText(text, n);
}

inline std::wstring Repeat(const std::wstring& text, int n) {
    return RepeatText(text, n);
}

using Words = std::vector<std::string>;

// The words of a list up to its null pointer; none for a null list.
inline Words WordsOf(char** ppWords) {
    Words words;
    for (char** pp = ppWords; pp && *pp; pp++)
        words.push_back(*pp);
    return words;
}

// The same, and the list freed.
inline Words TakeWords(char** ppWords) {
    Words words = WordsOf(ppWords);
    FreeWordList(ppWords);
    return words;
}

#ifdef _WIN32
// The keyword list of `pszKey` as start-up loads it from dired.ini.
inline Words LoadWords(const char* pszKey, const char* pszDefault) {
    char** ppWords = nullptr;
    LoadWordList(&ppWords, pszKey, pszDefault);
    return TakeWords(ppWords);
}
#endif
