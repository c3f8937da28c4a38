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
// running is writing at that very moment.
#pragma once

#include <windows.h>

#include <string>

// The largest settings file that is read whole or edited: real ones are a
// few kilobytes.  A larger one is treated as unreadable and never rewritten.
constexpr DWORD kMaxSettingsFileSize = 8u << 20;

// The whole file in `pBytes`; FALSE when it is missing, cannot be read, or
// is too large to be a settings file (kMaxSettingsFileSize).
BOOL ReadProfileFile(const char* pszFile, std::string* pBytes);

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

// The full path of the file `pszFile` names, through any symbolic link.
// For a name with no file behind it yet, the path its file will have: the
// folder resolved, the name appended.  FALSE, with the system's reason in
// GetLastError, when not even the folder can be found.
BOOL ResolveSettingsPath(const char* pszFile, std::wstring* pPath);

// The same path folded for comparing: two names of one file give the same
// key whatever their case, as the file system compares them.
std::wstring SettingsPathKey(const std::wstring& path);

// The name of a session-wide object (Local\) of kind `pszKind` for the
// file at full path `path`: the same for every name of one file.
std::wstring SettingsObjectName(const wchar_t* pszKind, const std::wstring& path);

// Creates a new, empty temporary file beside `target` (a full path) and
// opens it for writing, never opening a name that exists (and so never
// following a link planted under such a name): a name taken is skipped for
// the next one.  The path in `pTemp`; INVALID_HANDLE_VALUE with the
// system's reason when none could be made.
HANDLE CreateTempBeside(const std::wstring& target, std::wstring* pTemp);

// Whether `name` (a bare file name) is one of CreateTempBeside's for the
// file named `fileName`; if so, the process that made it in `*pdwPid`.
bool IsTempNameOf(const std::wstring& name, const std::wstring& fileName, DWORD* pdwPid);

// Removes the temporary files of `pszFile` whose process no longer runs:
// what a run of this program left when it crashed or lost its power during
// a save.  A running copy's files, anything under another name, folders
// and whatever is behind a link (only the link itself goes) are left, and
// so is everything in the Windows folder (settings/SettingsFolder.h).
// Returns how many were removed.
int RemoveStaleTempFiles(const char* pszFile);
