// The settings file read whole, its real path, and the writer's
// temporary files.
#include "settings/SettingsFile.h"

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>

#include "settings/AnsiText.h"
#include "settings/SettingsFolder.h"

SettingsFileCalls g_settingsFileCalls = {
    CreateFileW, WriteFile,   FlushFileBuffers, CloseHandle,
    MoveFileExW, DeleteFileW, ReplaceFileW,     GetFinalPathNameByHandleW};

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

static const wchar_t kTempSuffix[] = L".ngauge-tmp";

// Names taken one after another before giving up: each try is a fresh
// name, so only a folder filled on purpose runs out.
static const int kTempNameTries = 100;

BOOL GetFinalPath(HANDLE hFile, std::wstring* pPath) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD c = g_settingsFileCalls.pGetFinalPathNameByHandleW(
            hFile, &path[0], static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
        if (c == 0)
            return FALSE;
        if (c < path.size()) {
            path.resize(c);
            break;
        }
        path.resize(c + 1); // too small: c is the size it needs
    }
    // \\?\C:\x and \\?\UNC\server\x are C:\x and \\server\x; the plain forms
    // are what the profile functions and the user's messages expect.
    if (path.size() < MAX_PATH - 12) {
        if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0)
            path = L"\\" + path.substr(7);
        else if (path.compare(0, 4, L"\\\\?\\") == 0 && path.size() >= 6 && path[5] == L':')
            path = path.substr(4);
    }
    *pPath = path;
    return TRUE;
}

// Opened only to ask where it is: no data access, so that another program's
// hold on the file does not stand in the way; a folder too.
static HANDLE OpenForPath(const std::wstring& path) {
    return g_settingsFileCalls.pCreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

BOOL ResolveSettingsPath(const char* pszFile, std::wstring* pPath) {
    const std::wstring name = AnsiToWide(pszFile);
    HANDLE hFile = OpenForPath(name);
    if (hFile != INVALID_HANDLE_VALUE) {
        BOOL bOk = GetFinalPath(hFile, pPath);
        DWORD dwError = GetLastError();
        g_settingsFileCalls.pCloseHandle(hFile);
        SetLastError(dwError);
        return bOk;
    }
    if (GetLastError() != ERROR_FILE_NOT_FOUND)
        return FALSE;

    // Not there yet: its folder, resolved, and the name in it.
    std::wstring full(MAX_PATH, L'\0');
    WCHAR* pszName = nullptr;
    DWORD c = GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), &full[0], &pszName);
    if (c >= full.size()) {
        full.resize(c);
        c = GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), &full[0], &pszName);
    }
    if (c == 0 || c >= full.size() || !pszName)
        return FALSE;
    const std::wstring leaf = pszName;
    full.resize(static_cast<size_t>(pszName - full.data()));
    HANDLE hDir = OpenForPath(full);
    if (hDir == INVALID_HANDLE_VALUE)
        return FALSE;
    std::wstring dir;
    BOOL bOk = GetFinalPath(hDir, &dir);
    DWORD dwError = GetLastError();
    g_settingsFileCalls.pCloseHandle(hDir);
    if (!bOk) {
        SetLastError(dwError);
        return FALSE;
    }
    if (dir.empty() || dir.back() != L'\\')
        dir += L'\\';
    *pPath = dir + leaf;
    return TRUE;
}

std::wstring SettingsPathKey(const std::wstring& path) {
    // The file systems fold case with their own table; the system's upper
    // case of each unit is what NTFS's table holds for the ordinary letters.
    std::wstring key = path;
    if (!key.empty())
        CharUpperBuffW(&key[0], static_cast<DWORD>(key.size()));
    return key;
}

std::wstring SettingsObjectName(const wchar_t* pszKind, const std::wstring& path) {
    // FNV-1a over the folded path's UTF-16 units: a name of fixed length
    // whatever the path (object names take no backslash past the prefix).
    const std::wstring key = SettingsPathKey(path);
    uint64_t hash = 14695981039346656037ull;
    for (wchar_t unit : key) {
        hash ^= static_cast<uint16_t>(unit);
        hash *= 1099511628211ull;
    }
    wchar_t szHash[24];
    swprintf(szHash, sizeof szHash / sizeof szHash[0], L"%016llx",
             static_cast<unsigned long long>(hash));
    return std::wstring(L"Local\\NGauge.") + pszKind + L"." + szHash;
}

// The counter of this process's temporary names.  Two threads saving at
// once (the tests do) each take a number of their own.
static LONG volatile g_nTempCounter = 0;

HANDLE CreateTempBeside(const std::wstring& target, std::wstring* pTemp) {
    const std::wstring stem = target + L"." + std::to_wstring(GetCurrentProcessId()) + L"-";
    DWORD dwError = ERROR_FILE_EXISTS;
    for (int i = 0; i < kTempNameTries; i++) {
        const std::wstring temp =
            stem + std::to_wstring(InterlockedIncrement(&g_nTempCounter)) + kTempSuffix;
        // CREATE_NEW fails on any name that exists, a link included, and so
        // never opens, truncates or writes through what someone put there.
        HANDLE hFile = g_settingsFileCalls.pCreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr,
                                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (hFile != INVALID_HANDLE_VALUE) {
            *pTemp = temp;
            return hFile;
        }
        dwError = GetLastError();
        // A folder under the name says "access denied" rather than "exists".
        if (dwError != ERROR_FILE_EXISTS && dwError != ERROR_ALREADY_EXISTS &&
            !(dwError == ERROR_ACCESS_DENIED &&
              GetFileAttributesW(temp.c_str()) != INVALID_FILE_ATTRIBUTES))
            break;
    }
    SetLastError(dwError);
    return INVALID_HANDLE_VALUE;
}

// Digits only, at least one, as a number that fits a DWORD.
static bool ParseDecimal(const std::wstring& text, DWORD* pValue) {
    if (text.empty() || text.size() > 10)
        return false;
    unsigned long long value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - L'0');
    }
    if (value > 0xFFFFFFFFull)
        return false;
    *pValue = static_cast<DWORD>(value);
    return true;
}

bool IsTempNameOf(const std::wstring& name, const std::wstring& fileName, DWORD* pdwPid) {
    const size_t cSuffix = wcslen(kTempSuffix);
    const std::wstring upperName = SettingsPathKey(name);
    const std::wstring upperFile = SettingsPathKey(fileName);
    if (upperName.size() < upperFile.size() + 1 + cSuffix ||
        upperName.compare(0, upperFile.size(), upperFile) != 0 ||
        upperName[upperFile.size()] != L'.' ||
        upperName.compare(upperName.size() - cSuffix, cSuffix, SettingsPathKey(kTempSuffix)) != 0)
        return false;
    const std::wstring middle =
        name.substr(upperFile.size() + 1, name.size() - upperFile.size() - 1 - cSuffix);
    const size_t dash = middle.find(L'-');
    DWORD dwCounter = 0;
    return dash != std::wstring::npos && ParseDecimal(middle.substr(0, dash), pdwPid) &&
           ParseDecimal(middle.substr(dash + 1), &dwCounter);
}

// Whether process `dwPid` is gone.  One that cannot be asked (another
// user's, say) counts as running; so does a number the system has given to
// another process since: its files wait for a later start.
static bool ProcessIsGone(DWORD dwPid) {
    if (dwPid == GetCurrentProcessId())
        return false;
    HANDLE hProcess = OpenProcess(SYNCHRONIZE, FALSE, dwPid);
    if (!hProcess)
        return GetLastError() == ERROR_INVALID_PARAMETER;
    bool bGone = WaitForSingleObject(hProcess, 0) == WAIT_OBJECT_0;
    CloseHandle(hProcess);
    return bGone;
}

int RemoveStaleTempFiles(const char* pszFile) {
    // Nothing of ours is ever written in the Windows folder, and nothing
    // there is touched.
    if (IsInWindowsFolder(pszFile, nullptr))
        return 0;
    std::wstring target;
    if (!ResolveSettingsPath(pszFile, &target))
        return 0;
    const size_t slash = target.find_last_of(L'\\');
    assert(slash != std::wstring::npos);
    const std::wstring dir = target.substr(0, slash + 1);
    const std::wstring fileName = target.substr(slash + 1);

    int cRemoved = 0;
    WIN32_FIND_DATAW fd;
    HANDLE hFind = FindFirstFileW((target + L".*" + kTempSuffix).c_str(), &fd);
    if (hFind == INVALID_HANDLE_VALUE)
        return 0;
    do {
        DWORD dwPid = 0;
        // A folder is nobody's temporary file.  A link is removed as the
        // link it is: DeleteFileW never follows one.
        if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
            !IsTempNameOf(fd.cFileName, fileName, &dwPid) || !ProcessIsGone(dwPid))
            continue;
        if (g_settingsFileCalls.pDeleteFileW((dir + fd.cFileName).c_str()))
            cRemoved++;
    } while (FindNextFileW(hFind, &fd));
    FindClose(hFind);
    return cRemoved;
}
