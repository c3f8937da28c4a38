// dired.ini through the platform's private-profile functions, or for a UTF
// file through the program's own parser.
#include "settings/Settings.h"

#include <windows.h>

#include <cassert>
#include <cstring>
#include <string>

#include "settings/AnsiText.h"
#include "settings/ProfileEdit.h"
#include "settings/SettingsFile.h"
#include "settings/TextEncoding.h"

// Relative on purpose: the file of the current directory, not the one
// beside the executable.
const char kSettingsFile[] = ".\\dired.ini";

const char kDefaultStopWord[] = "\x8E\x7E";
const char kDefaultForwardWord[] = "\x91\x4F";
const char kDefaultBackwardWord[] = "\x8C\xE3";

// Between BeginSettingsRead and EndSettingsRead: the program's own handle
// on the file, or the word that the file stayed held and every read gives
// its default.
static HANDLE g_hStartupHold = INVALID_HANDLE_VALUE;
static BOOL g_bStartupDefaults = FALSE;

static const DWORD kHeldPollMs = 50;

// Every read gives its default: start-up found the file held, or the file
// lies in the Windows folder (settings/SettingsFolder.h), which is looked
// at anew each time, as the file itself is.
static bool ReadsGiveDefaults() {
    return g_bStartupDefaults || IsInWindowsFolder(kSettingsFile, nullptr);
}

SettingsAvailability BeginSettingsRead() {
    assert(g_hStartupHold == INVALID_HANDLE_VALUE && !g_bStartupDefaults);
    // Not even opened there: a file in the Windows folder is nobody's.
    if (IsInWindowsFolder(kSettingsFile, nullptr))
        return SETTINGS_FILE_IN_WINDOWS_FOLDER;
    const std::wstring name = AnsiToWide(kSettingsFile);
    const DWORD dwStart = GetTickCount();
    for (;;) {
        // Read access and every sharing: the profile functions, editors
        // and the program's own writer go on as ever, but nobody can open
        // the file for himself alone while the handle is open.
        HANDLE hFile = g_settingsFileCalls.pCreateFileW(
            name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, 0, nullptr);
        if (hFile != INVALID_HANDLE_VALUE) {
            g_hStartupHold = hFile;
            return SETTINGS_FILE_READY;
        }
        const DWORD dwError = GetLastError();
        if (dwError != ERROR_SHARING_VIOLATION && dwError != ERROR_LOCK_VIOLATION)
            return SETTINGS_FILE_MISSING;
        if (GetTickCount() - dwStart >= kSettingsHeldWaitMs) {
            g_bStartupDefaults = TRUE;
            return SETTINGS_FILE_HELD;
        }
        Sleep(kHeldPollMs);
    }
}

void EndSettingsRead() {
    if (g_hStartupHold != INVALID_HANDLE_VALUE)
        g_settingsFileCalls.pCloseHandle(g_hStartupHold);
    g_hStartupHold = INVALID_HANDLE_VALUE;
    g_bStartupDefaults = FALSE;
}

// The file's bytes when it is one the program reads itself (UTF-8 or
// UTF-16); FALSE for a file in the ANSI code page, and when there is no
// file or it cannot be read: the platform's functions take those, and give
// the defaults where they must.  Read anew at every call, as the
// platform's functions do, so that an edit of BAUD_RATE counts at the next
// opening of a port.
static BOOL ReadUnicodeSettings(std::string* pBytes) {
    return ReadProfileFile(kSettingsFile, pBytes) &&
           DetectSettingsEncoding(pBytes->data(), pBytes->size()) != SETTINGS_ANSI;
}

// The separators of keywords as the ANSI code page spells them, asked of
// the platform once: 、 and ， are 81 41 and 81 43 in Shift_JIS, other
// bytes in another code page, and absent from a code page without them.
static const WordSyntax* AnsiWordSyntax() {
    static std::string s_separators[2];
    static WordSyntax s_syntax = {IsAnsiLeadByte, {nullptr, nullptr}};
    static bool s_bMade = false;
    if (!s_bMade) {
        static const char16_t kWide[2] = {u'\u3001', u'\uFF0C'};
        for (int i = 0; i < 2; i++) {
            if (TextToAnsi(&kWide[i], 1, &s_separators[i]))
                s_syntax.apszWideSeparators[i] = s_separators[i].c_str();
        }
        s_bMade = true;
    }
    return &s_syntax;
}

// The whole value of `pszKey` in section WORD of a file in the ANSI code
// page, or `pszDefault`, however long: the buffer grows until the value
// fits, since the cut to whole keywords needs to see past the first 511
// bytes.  Each buffer is cleared first: when the platform's cut falls
// inside a double-byte character, Wine stores one character less but puts
// the terminator at the very end, leaving a byte it never wrote in the
// middle; such a read is never the one used.
static std::string ReadAnsiValue(const char* pszSection, const char* pszKey,
                                 const char* pszDefault) {
    std::string buffer;
    for (DWORD cb = 1024;; cb *= 2) {
        buffer.assign(cb, '\0');
        DWORD n =
            GetPrivateProfileStringA(pszSection, pszKey, pszDefault, &buffer[0], cb, kSettingsFile);
        if (n + 2 < cb || cb >= kMaxSettingsFileSize)
            break;
    }
    buffer.resize(strlen(buffer.c_str()));
    return buffer;
}

char** ReadWordSetting(const char* pszKey, const char* pszDefault, WordSetting* pSetting) {
    std::string file;
    std::u16string value;
    bool bShortened = false;
    char** ppWords;
    const bool bDefaults = ReadsGiveDefaults();
    const BOOL bUnicode = !bDefaults && ReadUnicodeSettings(&file);
    if (bUnicode && ReadProfileValue(file.data(), file.size(), "WORD", pszKey, &value)) {
        ppWords = BuildConvertedWordList(value, CharToAnsi, nullptr, &bShortened);
        if (pSetting)
            pSetting->text.assign(value.begin(), value.end());
    } else {
        // An ANSI file, or a key missing from a UTF one: the default is
        // ANSI text, as for any file.  So is a file start-up found held,
        // or one in the Windows folder.
        std::string ansi = bUnicode || bDefaults ? std::string(pszDefault)
                                                 : ReadAnsiValue("WORD", pszKey, pszDefault);
        ppWords = SplitWordList(ansi.c_str(), AnsiWordSyntax(), &bShortened);
        if (pSetting)
            pSetting->text = AnsiToWide(ansi);
    }
    if (pSetting)
        pSetting->bShortened = bShortened;
    return ppWords;
}

void LoadWordList(char*** pppWords, const char* pszKey, const char* pszDefault) {
    *pppWords = ReadWordSetting(pszKey, pszDefault, nullptr);
}

bool ReadSettingsText(const char* pszSection, const char* pszKey, const char* pszDefault,
                      std::string* pOut) {
    pOut->clear();
    if (ReadsGiveDefaults()) {
        *pOut = pszDefault;
        return true;
    }
    std::string file;
    std::u16string value;
    if (!ReadUnicodeSettings(&file)) {
        *pOut = ReadAnsiValue(pszSection, pszKey, pszDefault);
        return true;
    }
    if (!ReadProfileValue(file.data(), file.size(), pszSection, pszKey, &value)) {
        *pOut = pszDefault;
        return true;
    }
    if (!TextToAnsi(value.data(), value.size(), pOut)) {
        pOut->clear();
        return false;
    }
    return true;
}

static std::u16string AnsiToUtf16(const std::string& text) {
    const std::wstring wide = AnsiToWide(text);
    return std::u16string(wide.begin(), wide.end());
}

std::u16string ReadSettingsUnicodeText(const char* pszSection, const char* pszKey,
                                       const char* pszDefault) {
    if (g_bStartupDefaults)
        return AnsiToUtf16(pszDefault);
    std::string file;
    std::u16string value;
    if (!ReadUnicodeSettings(&file))
        return AnsiToUtf16(ReadAnsiValue(pszSection, pszKey, pszDefault));
    if (!ReadProfileValue(file.data(), file.size(), pszSection, pszKey, &value))
        return AnsiToUtf16(pszDefault);
    return value;
}

unsigned int ReadSettingsInt(const char* pszSection, const char* pszKey, int nDefault) {
    if (ReadsGiveDefaults())
        return static_cast<unsigned int>(nDefault);
    std::string file;
    std::u16string value;
    if (ReadUnicodeSettings(&file)) {
        if (!ReadProfileValue(file.data(), file.size(), pszSection, pszKey, &value))
            return static_cast<unsigned int>(nDefault);
        return ParseProfileInt(value, nDefault);
    }
    return GetPrivateProfileIntA(pszSection, pszKey, nDefault, kSettingsFile);
}

int ReadControlAngle(const char* pszKey) {
    // Taken as signed: angles below zero turn the servo the other way.
    return static_cast<int>(ReadSettingsInt("CONTROL", pszKey, 0));
}
