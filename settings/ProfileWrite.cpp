// One settings value written in place and replaced in one step, checked
// with the reader the program uses for that file.
#include "settings/ProfileWrite.h"

#include <cstring>
#include <string>
#include <vector>

#include "settings/ProfileEdit.h"
#include "settings/Settings.h"
#include "settings/TextEncoding.h"

SettingsFileCalls g_settingsFileCalls = {CreateFileW, WriteFile,   FlushFileBuffers,
                                         CloseHandle, MoveFileExW, DeleteFileW};

BOOL ReadProfileFile(const char* pszFile, std::string* pBytes) {
    pBytes->clear();
    HANDLE hFile = CreateFileA(pszFile, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return FALSE;
    DWORD dwHigh = 0;
    DWORD dwSize = GetFileSize(hFile, &dwHigh);
    BOOL bOk = !(dwSize == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) && dwHigh == 0 &&
               dwSize <= kMaxSettingsFileSize;
    if (bOk)
        pBytes->resize(dwSize);
    DWORD dwDone = 0;
    while (bOk && dwDone < dwSize) {
        DWORD dwRead = 0;
        bOk = ReadFile(hFile, &(*pBytes)[dwDone], dwSize - dwDone, &dwRead, nullptr) && dwRead > 0;
        dwDone += dwRead;
    }
    CloseHandle(hFile);
    if (!bOk)
        pBytes->clear();
    return bOk;
}

// The temporary file beside the settings file: in the same folder, so that
// replacing the original is a rename within one volume.  The process ID
// keeps two running copies of the program apart.
static std::string TempPathFor(const char* pszFile) {
    return std::string(pszFile) + "." + std::to_string(GetCurrentProcessId()) + ".tmp";
}

// Writes `bytes` as the whole of a new file at `path`, down to the disk.
// On FALSE nothing is left there.
static BOOL WriteNewFile(const std::wstring& path, const std::string& bytes) {
    const SettingsFileCalls& calls = g_settingsFileCalls;
    HANDLE hFile = calls.pCreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return FALSE;
    BOOL bOk = TRUE;
    DWORD dwDone = 0;
    const DWORD dwSize = static_cast<DWORD>(bytes.size());
    while (bOk && dwDone < dwSize) {
        DWORD dwWritten = 0;
        bOk =
            calls.pWriteFile(hFile, bytes.data() + dwDone, dwSize - dwDone, &dwWritten, nullptr) &&
            dwWritten > 0;
        dwDone += dwWritten;
    }
    // Flushed before the rename, so that a crash right after it cannot
    // leave the new name on data that never reached the disk.
    bOk = bOk && calls.pFlushFileBuffers(hFile);
    bOk = calls.pCloseHandle(hFile) && bOk;
    if (!bOk)
        calls.pDeleteFileW(path.c_str());
    return bOk;
}

// The temporary file takes the original's place in one step; on FALSE the
// original is untouched and the temporary file gone.
static BOOL ReplaceWith(const std::wstring& temp, const char* pszFile) {
    const SettingsFileCalls& calls = g_settingsFileCalls;
    if (calls.pMoveFileExW(temp.c_str(), AnsiToWide(pszFile).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return TRUE;
    calls.pDeleteFileW(temp.c_str());
    return FALSE;
}

// Whether the program, reading the file `pszFile` holding `bytes`, finds
// exactly `pszValue` for the key: through the platform's reader for a file
// in the ANSI code page, through its own parser for a UTF file.
static BOOL ProgramSees(const std::string& bytes, const char* pszSection, const char* pszKey,
                        const char* pszValue, const char* pszFile) {
    if (DetectSettingsEncoding(bytes.data(), bytes.size()) != SETTINGS_ANSI) {
        std::u16string value;
        if (!ReadProfileValue(bytes.data(), bytes.size(), pszSection, pszKey, &value))
            return FALSE;
        std::string utf8;
        Utf16ToUtf8(value.data(), value.size(), &utf8);
        return utf8 == pszValue;
    }
    // Room for one byte more than the value, so that a longer value read
    // back is told apart from a cut one.
    std::string buffer(strlen(pszValue) + 2, '\0');
    // A default the caller's value cannot be: it holds a line end.
    GetPrivateProfileStringA(pszSection, pszKey, "\n", &buffer[0],
                             static_cast<DWORD>(buffer.size()), pszFile);
    return strcmp(buffer.c_str(), pszValue) == 0;
}

// One value in the form the edit takes for the file: ANSI bytes or UTF-8.
struct EncodedValue {
    const char* pszSection;
    const char* pszKey;
    std::string value;
};

static BOOL AllSeen(const std::string& bytes, const std::vector<EncodedValue>& values,
                    const char* pszFile) {
    for (const EncodedValue& v : values) {
        if (!ProgramSees(bytes, v.pszSection, v.pszKey, v.value.c_str(), pszFile))
            return FALSE;
    }
    return TRUE;
}

// The values set in `original` (the file's bytes, empty for a file not
// there yet) and the result put in place of `pszFile` in one step.
static BOOL StoreValues(const std::string& original, const std::vector<EncodedValue>& values,
                        const char* pszFile) {
    const bool bUnicode = DetectSettingsEncoding(original.data(), original.size()) != SETTINGS_ANSI;
    const std::string tempA = TempPathFor(pszFile);
    const std::wstring temp = AnsiToWide(tempA);

    std::string edited = original;
    bool bChanged = false;
    bool bSupported = true;
    for (const EncodedValue& v : values) {
        std::string out;
        ProfileEditResult result = EditProfileValue(edited.data(), edited.size(), v.pszSection,
                                                    v.pszKey, v.value.c_str(), &out);
        if (result == PROFILE_EDIT_UNSUPPORTED) {
            bSupported = false;
            break;
        }
        bChanged = bChanged || result != PROFILE_EDIT_UNCHANGED;
        edited.swap(out);
    }
    if (bSupported && !bChanged && AllSeen(original, values, pszFile))
        return TRUE;
    if (bSupported && bChanged) {
        // A UTF file is checked in memory; an ANSI one only the platform's
        // reader can check, on the temporary file before it replaces the
        // original.
        if (bUnicode && !AllSeen(edited, values, pszFile))
            return FALSE;
        if (!WriteNewFile(temp, edited))
            return FALSE;
        if (AllSeen(edited, values, tempA.c_str()))
            return ReplaceWith(temp, pszFile);
        g_settingsFileCalls.pDeleteFileW(temp.c_str());
    }

    // The reader looks elsewhere than the edit did.  The platform's writer
    // puts the values where its reader will find them, on a copy; never on
    // a UTF file, whose text it would not keep.
    if (bUnicode)
        return FALSE;
    if (!WriteNewFile(temp, original))
        return FALSE;
    for (const EncodedValue& v : values) {
        if (!WritePrivateProfileStringA(v.pszSection, v.pszKey, v.value.c_str(), tempA.c_str())) {
            g_settingsFileCalls.pDeleteFileW(temp.c_str());
            return FALSE;
        }
    }
    return ReplaceWith(temp, pszFile);
}

BOOL WriteProfileValueInPlace(const char* pszSection, const char* pszKey, const char* pszValue,
                              const char* pszFile) {
    std::string original;
    if (!ReadProfileFile(pszFile, &original)) {
        // No file yet: the platform makes it, with nothing of the user's to
        // lose.  A file that is there but cannot be read, or is past the
        // size cap, is left exactly as it is, not even to the platform's
        // writer, which would parse and write it all anew: the edit holds
        // the file two or three times over, which a 32-bit process cannot
        // do for any size, and a file that large is nobody's settings file.
        if (GetFileAttributesA(pszFile) != INVALID_FILE_ATTRIBUTES)
            return FALSE;
        return WritePrivateProfileStringA(pszSection, pszKey, pszValue, pszFile);
    }
    return StoreValues(original, {{pszSection, pszKey, pszValue}}, pszFile);
}

BOOL WriteProfileValuesInPlace(const ProfileSetting* pSettings, size_t cSettings,
                               const char* pszFile) {
    std::string original;
    if (!ReadProfileFile(pszFile, &original) &&
        GetFileAttributesA(pszFile) != INVALID_FILE_ATTRIBUTES)
        return FALSE; // there, but not to be read: left as it is
    const bool bUnicode = DetectSettingsEncoding(original.data(), original.size()) != SETTINGS_ANSI;

    std::vector<EncodedValue> values;
    for (size_t i = 0; i < cSettings; i++) {
        const ProfileSetting& setting = pSettings[i];
        EncodedValue v = {setting.pszSection, setting.pszKey, std::string()};
        if (bUnicode) {
            // UTF-16 text holds no lone surrogate once it came this far;
            // the edit turns the UTF-8 into the file's own units.
            if (!Utf16ToUtf8(reinterpret_cast<const char16_t*>(setting.value.data()),
                             setting.value.size(), &v.value))
                return FALSE;
        } else if (!TextToAnsi(reinterpret_cast<const char16_t*>(setting.value.data()),
                               setting.value.size(), &v.value)) {
            return FALSE;
        }
        values.push_back(v);
    }
    return StoreValues(original, values, pszFile);
}
