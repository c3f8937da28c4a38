// The settings file read whole, its real path, and the writer's
// temporary files.
#include "settings/SettingsFile.h"

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <initializer_list>
#include <string>
#include <vector>

#include "settings/AnsiText.h"

SettingsFileCalls g_settingsFileCalls = {
    CreateFileW, WriteFile,   FlushFileBuffers, CloseHandle,
    MoveFileExW, DeleteFileW, ReplaceFileW,     GetFinalPathNameByHandleW};

BOOL ReadOpenProfileFile(HANDLE hFile, std::string* pBytes) {
    pBytes->clear();
    if (SetFilePointer(hFile, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
        GetLastError() != NO_ERROR)
        return FALSE;
    DWORD dwHigh = 0;
    DWORD dwSize = GetFileSize(hFile, &dwHigh);
    BOOL bOk = !(dwSize == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) && dwHigh == 0 &&
               dwSize <= kMaxReadSettingsFileSize;
    if (bOk)
        pBytes->resize(dwSize);
    DWORD dwDone = 0;
    while (bOk && dwDone < dwSize) {
        DWORD dwRead = 0;
        bOk = ReadFile(hFile, &(*pBytes)[dwDone], dwSize - dwDone, &dwRead, nullptr) && dwRead > 0;
        dwDone += dwRead;
    }
    if (!bOk)
        pBytes->clear();
    return bOk;
}

BOOL ReadProfileFile(const char* pszFile, std::string* pBytes) {
    pBytes->clear();
    HANDLE hFile = g_settingsFileCalls.pCreateFileW(AnsiToWide(pszFile).c_str(), GENERIC_READ,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return FALSE;
    BOOL bOk = ReadOpenProfileFile(hFile, pBytes);
    g_settingsFileCalls.pCloseHandle(hFile);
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

BOOL SplitFullPath(const std::wstring& name, std::wstring* pFolder, std::wstring* pLeaf) {
    std::wstring full(MAX_PATH, L'\0');
    WCHAR* pszLeaf = nullptr;
    DWORD c = GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), &full[0], &pszLeaf);
    if (c >= full.size()) {
        full.resize(c);
        c = GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), &full[0], &pszLeaf);
    }
    if (c == 0 || c >= full.size() || !pszLeaf)
        return FALSE;
    *pLeaf = pszLeaf;
    full.resize(static_cast<size_t>(pszLeaf - full.data()));
    *pFolder = full;
    return TRUE;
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
    std::wstring full, leaf;
    if (!SplitFullPath(name, &full, &leaf))
        return FALSE;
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

bool IsPathInFolder(const std::wstring& path, const std::wstring& folder) {
    std::wstring p = SettingsPathKey(path);
    std::wstring f = SettingsPathKey(folder);
    while (!p.empty() && p.back() == L'\\')
        p.pop_back();
    while (!f.empty() && f.back() == L'\\')
        f.pop_back();
    if (f.empty())
        return false;
    return p.compare(0, f.size(), f) == 0 && (p.size() == f.size() || p[f.size()] == L'\\');
}

// The folder `dir` names, as the system resolves it: links followed, short
// names long, the case of the names on disk.  Opened directly rather than
// through the writer's file calls, so that a test's double of those sees
// only the writer's own.  The full path as given where it cannot be
// opened: it is then compared as written.
static std::wstring ResolvedFolder(const std::wstring& dir) {
    HANDLE hDir = CreateFileW(dir.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (hDir == INVALID_HANDLE_VALUE)
        return dir;
    std::wstring resolved;
    BOOL bOk = GetFinalPath(hDir, &resolved);
    CloseHandle(hDir);
    return bOk ? resolved : dir;
}

// A folder the system names through `pfn` (GetWindowsDirectoryW or
// GetSystemWindowsDirectoryW); empty when it gives none.
static std::wstring SystemFolder(UINT(WINAPI* pfn)(LPWSTR, UINT)) {
    WCHAR szDir[MAX_PATH + 1] = {};
    UINT c = pfn(szDir, MAX_PATH + 1);
    if (c == 0 || c > MAX_PATH)
        return std::wstring();
    return ResolvedFolder(szDir);
}

BOOL IsInWindowsFolder(const char* pszFile, std::wstring* pFolder) {
    // The file's folder, in full: what the name means from the current
    // folder, the file itself need not exist.
    std::wstring folder, leaf;
    if (!SplitFullPath(AnsiToWide(pszFile), &folder, &leaf))
        return FALSE;
    if (folder.size() > 3 && folder.back() == L'\\')
        folder.pop_back(); // C:\windows\, but C:\ stays
    const std::wstring resolved = ResolvedFolder(folder);
    for (auto pfn : {GetWindowsDirectoryW, GetSystemWindowsDirectoryW}) {
        const std::wstring windows = SystemFolder(pfn);
        if (!windows.empty() &&
            (IsPathInFolder(resolved, windows) || IsPathInFolder(folder, windows))) {
            if (pFolder)
                *pFolder = folder;
            return TRUE;
        }
    }
    return FALSE;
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

uint32_t SealHash(const char* p, size_t cb) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < cb; i++) {
        hash ^= static_cast<unsigned char>(p[i]);
        hash *= 16777619u;
    }
    return hash;
}

// "-<size>-<hash>" for `bytes`.
static std::wstring Seal(const std::string& bytes) {
    wchar_t szHash[16];
    swprintf(szHash, sizeof szHash / sizeof szHash[0], L"%08x",
             static_cast<unsigned>(SealHash(bytes.data(), bytes.size())));
    return L"-" + std::to_wstring(bytes.size()) + L"-" + szHash;
}

HANDLE CreateTempBeside(const std::wstring& target, const std::string* pSealFor,
                        std::wstring* pTemp) {
    const std::wstring stem = target + L"." + std::to_wstring(GetCurrentProcessId()) + L"-";
    const std::wstring seal = pSealFor ? Seal(*pSealFor) : std::wstring();
    DWORD dwError = ERROR_FILE_EXISTS;
    for (int i = 0; i < kTempNameTries; i++) {
        const std::wstring temp =
            stem + std::to_wstring(InterlockedIncrement(&g_nTempCounter)) + seal + kTempSuffix;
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

// Eight hex digits, either case.
static bool ParseHash(const std::wstring& text, uint32_t* pValue) {
    if (text.size() != 8)
        return false;
    uint32_t value = 0;
    for (wchar_t c : text) {
        unsigned digit;
        if (c >= L'0' && c <= L'9')
            digit = static_cast<unsigned>(c - L'0');
        else if (c >= L'a' && c <= L'f')
            digit = static_cast<unsigned>(c - L'a' + 10);
        else if (c >= L'A' && c <= L'F')
            digit = static_cast<unsigned>(c - L'A' + 10);
        else
            return false;
        value = value << 4 | digit;
    }
    *pValue = value;
    return true;
}

bool ParseTempName(const std::wstring& name, const std::wstring& fileName, TempName* pName) {
    const size_t cSuffix = wcslen(kTempSuffix);
    const std::wstring upperName = SettingsPathKey(name);
    const std::wstring upperFile = SettingsPathKey(fileName);
    if (upperName.size() < upperFile.size() + 1 + cSuffix ||
        upperName.compare(0, upperFile.size(), upperFile) != 0 ||
        upperName[upperFile.size()] != L'.' ||
        upperName.compare(upperName.size() - cSuffix, cSuffix, SettingsPathKey(kTempSuffix)) != 0)
        return false;
    // pid-counter, or pid-counter-size-hash.
    std::wstring middle =
        name.substr(upperFile.size() + 1, name.size() - upperFile.size() - 1 - cSuffix);
    std::vector<std::wstring> parts;
    for (size_t dash; (dash = middle.find(L'-')) != std::wstring::npos;) {
        parts.push_back(middle.substr(0, dash));
        middle.erase(0, dash + 1);
    }
    parts.push_back(middle);
    TempName parsed;
    if ((parts.size() != 2 && parts.size() != 4) || !ParseDecimal(parts[0], &parsed.dwPid) ||
        !ParseDecimal(parts[1], &parsed.dwCounter))
        return false;
    if (parts.size() == 4) {
        if (!ParseDecimal(parts[2], &parsed.cbSize) || !ParseHash(parts[3], &parsed.nHash))
            return false;
        parsed.bSealed = true;
    }
    *pName = parsed;
    return true;
}

bool IsTempNameOf(const std::wstring& name, const std::wstring& fileName, DWORD* pdwPid) {
    TempName parsed;
    if (!ParseTempName(name, fileName, &parsed))
        return false;
    *pdwPid = parsed.dwPid;
    return true;
}

bool IsWholeTemp(const std::wstring& path, const TempName& name) {
    if (!name.bSealed || name.cbSize > kMaxSettingsFileSize)
        return false;
    // Through the file calls a test may make fail, with every sharing: a
    // copy that is being looked at by a scanner is still whole.
    HANDLE hFile = g_settingsFileCalls.pCreateFileW(
        path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return false;
    // One byte more than the seal says, to see a longer file.
    std::string bytes(static_cast<size_t>(name.cbSize) + 1, '\0');
    DWORD dwDone = 0;
    bool bOk = true;
    while (bOk && dwDone < bytes.size()) {
        DWORD dwRead = 0;
        bOk = ReadFile(hFile, &bytes[dwDone], static_cast<DWORD>(bytes.size()) - dwDone, &dwRead,
                       nullptr) != FALSE;
        if (dwRead == 0)
            break;
        dwDone += dwRead;
    }
    g_settingsFileCalls.pCloseHandle(hFile);
    return bOk && dwDone == name.cbSize && SealHash(bytes.data(), dwDone) == name.nHash;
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

// The folder of `target` (a full path) with its backslash, and the bare
// name.
static void SplitPath(const std::wstring& target, std::wstring* pDir, std::wstring* pName) {
    const size_t slash = target.find_last_of(L'\\');
    assert(slash != std::wstring::npos);
    *pDir = target.substr(0, slash + 1);
    *pName = target.substr(slash + 1);
}

// Whether nothing is under the name `path`: not a file, not a link, not a
// folder.  Anything else (a file one may not look at) counts as there.
static bool IsMissing(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES &&
           (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND);
}

// One temporary file of the settings file, found in its folder.
struct FoundTemp {
    std::wstring name;
    TempName parsed;
    FILETIME ftWritten;
};

// The temporary files of `fileName` in `dir`, folders left out.
static std::vector<FoundTemp> FindTemps(const std::wstring& dir, const std::wstring& fileName) {
    std::vector<FoundTemp> found;
    WIN32_FIND_DATAW fd;
    HANDLE hFind = FindFirstFileW((dir + fileName + L".*" + kTempSuffix).c_str(), &fd);
    if (hFind == INVALID_HANDLE_VALUE)
        return found;
    do {
        FoundTemp temp;
        // A folder is nobody's temporary file.
        if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
            !ParseTempName(fd.cFileName, fileName, &temp.parsed))
            continue;
        temp.name = fd.cFileName;
        temp.ftWritten = fd.ftLastWriteTime;
        found.push_back(temp);
    } while (FindNextFileW(hFind, &fd));
    FindClose(hFind);
    return found;
}

// Whether `a` was written after `b`; between two of one moment, the later
// name of one process.
static bool IsNewer(const FoundTemp& a, const FoundTemp& b) {
    const LONG order = CompareFileTime(&a.ftWritten, &b.ftWritten);
    if (order != 0)
        return order > 0;
    return a.parsed.dwPid == b.parsed.dwPid && a.parsed.dwCounter > b.parsed.dwCounter;
}

// How long a rename of a leftover waits out another program's hold on it.
static const DWORD kRestoreRetryMs = 2000;

SettingsRecovery RestoreFromLeftover(const char* pszFile, const std::wstring& target,
                                     std::wstring* pLeftover) {
    assert(!target.empty());
    pLeftover->clear();
    // Nothing of ours is ever written in the Windows folder, nor put there.
    if (IsInWindowsFolder(pszFile, nullptr) || !IsMissing(target))
        return RECOVERY_NONE;
    std::wstring dir, fileName;
    SplitPath(target, &dir, &fileName);
    const std::vector<FoundTemp> temps = FindTemps(dir, fileName);
    const FoundTemp* pNewest = nullptr;
    for (const FoundTemp& temp : temps) {
        if (IsWholeTemp(dir + temp.name, temp.parsed) && (!pNewest || IsNewer(temp, *pNewest)))
            pNewest = &temp;
    }
    if (!pNewest) {
        if (temps.empty())
            return RECOVERY_NONE;
        *pLeftover = temps.front().name;
        return RECOVERY_ONLY_BROKEN;
    }
    *pLeftover = pNewest->name;
    // Never over a file: one made meanwhile is the user's.
    const std::wstring from = dir + pNewest->name;
    const DWORD dwStart = GetTickCount();
    for (;;) {
        if (g_settingsFileCalls.pMoveFileExW(from.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
            return RECOVERY_RESTORED;
        const DWORD dwError = GetLastError();
        if (!IsTransientHold(dwError) || GetTickCount() - dwStart >= kRestoreRetryMs) {
            SetLastError(dwError);
            return RECOVERY_MOVE_FAILED;
        }
        Sleep(kHoldRetryStepMs);
    }
}

int RemoveStaleTempFiles(const char* pszFile, const std::wstring& target) {
    assert(!target.empty());
    // Nothing of ours is ever written in the Windows folder, and nothing
    // there is touched.
    if (IsInWindowsFolder(pszFile, nullptr))
        return 0;
    std::wstring dir, fileName;
    SplitPath(target, &dir, &fileName);
    const bool bFileMissing = IsMissing(target);

    int cRemoved = 0;
    for (const FoundTemp& temp : FindTemps(dir, fileName)) {
        if (!ProcessIsGone(temp.parsed.dwPid))
            continue;
        const std::wstring path = dir + temp.name;
        if (bFileMissing && IsWholeTemp(path, temp.parsed))
            continue;
        // A link is removed as the link it is: DeleteFileW never follows
        // one.
        if (g_settingsFileCalls.pDeleteFileW(path.c_str()))
            cRemoved++;
    }
    return cRemoved;
}

std::vector<std::wstring> ListFolder(const std::wstring& dir, const wchar_t* pattern) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW fd;
    HANDLE hFind = FindFirstFileW((dir + pattern).c_str(), &fd);
    if (hFind == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(fd.cFileName);
    } while (FindNextFileW(hFind, &fd));
    FindClose(hFind);
    return names;
}

bool IsTransientHold(DWORD dwError) {
    return dwError == ERROR_SHARING_VIOLATION || dwError == ERROR_LOCK_VIOLATION ||
           dwError == ERROR_ACCESS_DENIED;
}

CSharedHold::CSharedHold(const std::wstring& path, DWORD dwWaitMs) {
    const DWORD dwStart = GetTickCount();
    for (;;) {
        m_hFile = g_settingsFileCalls.pCreateFileW(
            path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_hFile != INVALID_HANDLE_VALUE)
            return;
        const DWORD dwError = GetLastError();
        if (!IsTransientHold(dwError) || GetTickCount() - dwStart >= dwWaitMs) {
            SetLastError(dwError);
            return;
        }
        Sleep(kHoldRetryStepMs);
    }
}

CSharedHold::~CSharedHold() {
    if (m_hFile != INVALID_HANDLE_VALUE)
        g_settingsFileCalls.pCloseHandle(m_hFile);
}
