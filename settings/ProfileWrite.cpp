// One settings value written in place, checked with the platform's reader.
#include "settings/ProfileWrite.h"

#include <cstring>
#include <string>

#include "settings/ProfileEdit.h"

// Whether the file is larger than kMaxSettingsFileSize (or its size cannot
// be had).
static BOOL IsTooLarge(HANDLE hFile) {
    DWORD dwHigh = 0;
    DWORD dwSize = GetFileSize(hFile, &dwHigh);
    return (dwSize == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) || dwHigh != 0 ||
           dwSize > kMaxSettingsFileSize;
}

// The whole file; FALSE when it cannot be read (or is too large).
static BOOL ReadWholeFile(HANDLE hFile, std::string* pBytes) {
    if (IsTooLarge(hFile))
        return FALSE;
    DWORD dwSize = GetFileSize(hFile, nullptr);
    pBytes->resize(dwSize);
    DWORD dwDone = 0;
    while (dwDone < dwSize) {
        DWORD dwRead = 0;
        if (!ReadFile(hFile, &(*pBytes)[dwDone], dwSize - dwDone, &dwRead, nullptr) || dwRead == 0)
            return FALSE;
        dwDone += dwRead;
    }
    return TRUE;
}

// Replaces the file's whole content with `bytes`.
static BOOL RewriteFile(HANDLE hFile, const std::string& bytes) {
    if (SetFilePointer(hFile, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return FALSE;
    DWORD dwDone = 0;
    const DWORD dwSize = static_cast<DWORD>(bytes.size());
    while (dwDone < dwSize) {
        DWORD dwWritten = 0;
        if (!WriteFile(hFile, bytes.data() + dwDone, dwSize - dwDone, &dwWritten, nullptr) ||
            dwWritten == 0)
            return FALSE;
        dwDone += dwWritten;
    }
    return SetEndOfFile(hFile);
}

// Whether the platform's reader gives exactly `pszValue` for the key.
static BOOL ReaderSees(const char* pszSection, const char* pszKey, const char* pszValue,
                       const char* pszFile) {
    // Room for one byte more than the value, so that a longer value read
    // back is told apart from a cut one.
    std::string buffer(strlen(pszValue) + 2, '\0');
    // A default the caller's value cannot be: it holds a line end.
    GetPrivateProfileStringA(pszSection, pszKey, "\n", &buffer[0],
                             static_cast<DWORD>(buffer.size()), pszFile);
    return strcmp(buffer.c_str(), pszValue) == 0;
}

BOOL WriteProfileValueInPlace(const char* pszSection, const char* pszKey, const char* pszValue,
                              const char* pszFile) {
    HANDLE hFile =
        CreateFileA(pszFile, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        // No file yet (or none we may write): the platform makes it, with
        // nothing of the user's to lose.
        return WritePrivateProfileStringA(pszSection, pszKey, pszValue, pszFile);
    }

    // The edit holds the file two or three times over, which a 32-bit
    // process cannot do for any size.  A file past the cap is nobody's
    // settings file: it is left exactly as it is, not even to the
    // platform's writer, which would parse and write it all anew.
    if (IsTooLarge(hFile)) {
        CloseHandle(hFile);
        return FALSE;
    }

    std::string original, edited;
    BOOL bEdited = ReadWholeFile(hFile, &original) &&
                   EditProfileValue(original.data(), original.size(), pszSection, pszKey, pszValue,
                                    &edited) != PROFILE_EDIT_UNSUPPORTED;
    if (bEdited && edited != original && !RewriteFile(hFile, edited)) {
        // Half-written: put back what was there, as far as we can.
        RewriteFile(hFile, original);
        bEdited = FALSE;
    }
    CloseHandle(hFile);

    if (bEdited && ReaderSees(pszSection, pszKey, pszValue, pszFile))
        return TRUE;

    // The reader looks elsewhere than the edit did: undo it and let the
    // platform's writer put the value where its reader will find it.
    if (bEdited && edited != original) {
        hFile =
            CreateFileA(pszFile, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (hFile != INVALID_HANDLE_VALUE) {
            RewriteFile(hFile, original);
            CloseHandle(hFile);
        }
    }
    return WritePrivateProfileStringA(pszSection, pszKey, pszValue, pszFile);
}
