// The settings file as a file: its bytes read whole, where it really is,
// and the temporary files the writer makes beside it.
//
// The name a caller gives (".\dired.ini") may be a symbolic link; what is
// read, replaced and owned is the file at its end.  A replacement is made
// under a fresh name in that file's folder, so that it takes the file's
// place in one rename on one volume.  The names say whose they are:
//
//   <file name>.<process id>-<counter>.ngauge-tmp
//
// so that a later run can tell what a crashed run of this program left
// behind from anything else in the folder, and from what a copy still
// running is writing at that very moment.  A file that is to take the
// settings file's place carries a seal in its name as well:
//
//   <file name>.<process id>-<counter>-<size>-<hash>.ngauge-tmp
//
// the size in bytes and the FNV-1a hash (8 hex digits) of the content it
// is made for, both known before the file is created.  A sealed file
// whose content has that size and hash is whole: it was written to the
// end (a run cut short, a disk that lost its cache, leave a shorter or
// different file), so that when the settings file has gone it can take
// its place.  An unsealed name is a scratch copy that is never put in
// place (and the names of earlier versions), never whole.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// The largest settings file that is edited: real ones are a few kilobytes.
// A larger one is never rewritten.
constexpr DWORD kMaxSettingsFileSize = 8u << 20;

// The largest that is read.  A file too large to be rewritten is still
// read, as the platform's profile reader reads one of any size; only one
// far past anything a settings file could be is taken for no file at all,
// rather than held whole in memory.
constexpr DWORD kMaxReadSettingsFileSize = 64u << 20;
static_assert(kMaxReadSettingsFileSize >= kMaxSettingsFileSize,
              "every file the writer edits can be read");

// The whole file in `pBytes`; FALSE when it is missing, cannot be read, or
// is too large to be read (kMaxReadSettingsFileSize).  Opened through
// g_settingsFileCalls, so that a test's double counts the opening.
BOOL ReadProfileFile(const char* pszFile, std::string* pBytes);

// The same for a file open for reading (from its start, whatever was read
// of it before); the handle stays open.
BOOL ReadOpenProfileFile(HANDLE hFile, std::string* pBytes);

// The file calls of the writer, so that a test can make one of them fail
// part-way (a full disk, a pulled stick, a replacement refused) and see the
// original survive.  Defaults to the platform's own functions.
struct SettingsFileCalls {
    HANDLE(WINAPI* pCreateFileW)
    (LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
    BOOL(WINAPI* pWriteFile)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
    BOOL(WINAPI* pFlushFileBuffers)(HANDLE);
    BOOL(WINAPI* pCloseHandle)(HANDLE);
    BOOL(WINAPI* pMoveFileExW)(LPCWSTR, LPCWSTR, DWORD);
    BOOL(WINAPI* pDeleteFileW)(LPCWSTR);
    BOOL(WINAPI* pReplaceFileW)(LPCWSTR, LPCWSTR, LPCWSTR, DWORD, LPVOID, LPVOID);
    DWORD(WINAPI* pGetFinalPathNameByHandleW)(HANDLE, LPWSTR, DWORD, DWORD);
};
extern SettingsFileCalls g_settingsFileCalls;

// The full path of the file open as `hFile`, links followed, as a plain
// drive or UNC path where that is what it is (the \\?\ form only where a
// path needs it).  FALSE, with the system's reason, when it cannot be had.
BOOL GetFinalPath(HANDLE hFile, std::wstring* pPath);

// What `name` means from the current folder, in full, split into its
// folder (ending in a backslash) and the last name in it; the file need
// not exist.  FALSE when the system cannot make it out.
BOOL SplitFullPath(const std::wstring& name, std::wstring* pFolder, std::wstring* pLeaf);

// The full path of the file `pszFile` names, through any symbolic link.
// For a name with no file behind it yet, the path its file will have: the
// folder resolved, the name appended.  FALSE, with the system's reason in
// GetLastError, when not even the folder can be found.
BOOL ResolveSettingsPath(const char* pszFile, std::wstring* pPath);

// The same path folded for comparing: two names of one file give the same
// key whatever their case, as the file system compares them.
std::wstring SettingsPathKey(const std::wstring& path);

// Whether the full path `path` is the folder `folder` or lies inside it, as
// the file system compares names: whatever their case, and only at a
// boundary between names (C:\windows2 is not inside C:\windows).  Both are
// full paths in the same form; a trailing backslash on either is allowed.
bool IsPathInFolder(const std::wstring& path, const std::wstring& folder);

// Whether the file `pszFile` names (relative names from the current
// folder) lies in the Windows folder (GetWindowsDirectoryW, and the
// system's own one, GetSystemWindowsDirectoryW) or in a folder of either,
// each compared as the system resolves it (links followed, short names
// made long).  If so, the folder the file is in, as the user would type it,
// in `*pFolder`.
BOOL IsInWindowsFolder(const char* pszFile, std::wstring* pFolder);

// The name of a session-wide object (Local\) of kind `pszKind` for the
// file at full path `path`: the same for every name of one file.
std::wstring SettingsObjectName(const wchar_t* pszKind, const std::wstring& path);

// Creates a new, empty temporary file beside `target` (a full path) and
// opens it for writing, never opening a name that exists (and so never
// following a link planted under such a name): a name taken is skipped for
// the next one.  With `pSealFor`, the name carries the seal of those bytes,
// which the caller then writes whole; without, it is a scratch name.  The
// path in `pTemp`; INVALID_HANDLE_VALUE with the system's reason when none
// could be made.
HANDLE CreateTempBeside(const std::wstring& target, const std::string* pSealFor,
                        std::wstring* pTemp);

// What a temporary file's name says.
struct TempName {
    DWORD dwPid = 0;      // the process that made it
    DWORD dwCounter = 0;  // that process's count of names
    bool bSealed = false; // a size and hash follow
    DWORD cbSize = 0;
    uint32_t nHash = 0;
};

// The FNV-1a hash of the seal.
uint32_t SealHash(const char* p, size_t cb);

// Whether `name` (a bare file name) is one of CreateTempBeside's for the
// file named `fileName`; if so, what its name says in `*pName`.
bool ParseTempName(const std::wstring& name, const std::wstring& fileName, TempName* pName);
// The same, the process that made it in `*pdwPid`.
bool IsTempNameOf(const std::wstring& name, const std::wstring& fileName, DWORD* pdwPid);

// Whether the file at `path`, named as `name` says, is sealed and whole:
// its content has the size and hash of its seal.  A file that cannot be
// read now (held, gone) is not.
bool IsWholeTemp(const std::wstring& path, const TempName& name);

// What became of a settings file that was missing.
enum SettingsRecovery {
    RECOVERY_NONE,        // the file is there, or nothing of it is left
    RECOVERY_RESTORED,    // a whole temporary file took its name
    RECOVERY_ONLY_BROKEN, // only temporary files that are not whole: unused
    RECOVERY_MOVE_FAILED, // a whole one is there but could not take the name
};

// Where the file `pszFile` names is missing and a whole temporary file of
// it is there (a save that was cut short between the old file going and
// the new one taking its name), the newest of them (by the time it was
// last written) takes the file's name; no file is ever replaced.  `target`
// is the file's path as ResolveSettingsPath gave it for `pszFile`, which
// itself is asked only whether it lies in the Windows folder: the caller
// resolves the name once for all of its calls, and the file is not opened
// again here.  The temporary file's bare name in `pLeftover` for RESTORED,
// MOVE_FAILED (then the system's reason in GetLastError) and ONLY_BROKEN.
// For the caller that knows no save of this file is under way
// (ProfileWrite.h's RecoverSettingsFile makes sure).
SettingsRecovery RestoreFromLeftover(const char* pszFile, const std::wstring& target,
                                     std::wstring* pLeftover);

// Removes the temporary files of `pszFile`, at resolved path `target` (as
// for RestoreFromLeftover), whose process no longer runs:
// what a run of this program left when it crashed or lost its power during
// a save.  A running copy's files, anything under another name, folders
// and whatever is behind a link (only the link itself goes) are left; so
// is a whole one while the file itself is missing, since it may be the
// only copy of the settings, and so is everything in the Windows folder
// (settings/SettingsFolder.h).  Returns how many were removed.
int RemoveStaleTempFiles(const char* pszFile, const std::wstring& target);

// The names of the files in folder `dir` (a full path ending in a
// backslash) that match `pattern`: what a replacement may leave there of
// its own (the platform's ReplaceFileW, under Wine, moves the old file
// aside as rf<hex>.tmp), listed before and after, so that only what the
// call made is removed.
std::vector<std::wstring> ListFolder(const std::wstring& dir, const wchar_t* pattern);

// Waits up to `dwWaitMs` for a moment when nobody holds the file at `path`
// for himself alone, and then keeps it open for reading with every sharing
// until the object goes: while it is open, another program (a virus
// scanner, an indexer) can no longer open the file without sharing, and
// the platform's profile functions can read and write it.  Opened() tells
// whether that moment came.
class CSharedHold {
  public:
    CSharedHold(const std::wstring& path, DWORD dwWaitMs);
    ~CSharedHold();
    CSharedHold(const CSharedHold&) = delete;
    CSharedHold& operator=(const CSharedHold&) = delete;
    bool Opened() const { return m_hFile != INVALID_HANDLE_VALUE; }

  private:
    HANDLE m_hFile = INVALID_HANDLE_VALUE;
};

// Whether `dwError` is what another program's brief hold on a file gives:
// a sharing or lock violation, or (from a replacement on Windows) access
// denied.  Those are tried again, for a bounded time.
bool IsTransientHold(DWORD dwError);

// A short pause between two tries of a call that a hold made fail.
constexpr DWORD kHoldRetryStepMs = 20;
