// One program per settings file.
//
// Two copies of the program on one dired.ini would each drive the servo
// the file names and each overwrite the other's saves; the second one's
// exit would switch off the first one's servo.  So the first copy to start
// on a file owns it for its whole run, and a later copy on the same file
// (the same full path, through links, whatever its case) shows the owner
// and ends before it opens anything.  Copies on files in different
// folders, driving different servos, run side by side.
//
// The claim is a named file mapping of the session (Local\), named after
// a hash of the file's resolved path and holding the owner's process ID.
// The system removes it when the owner ends, however it ends.
#pragma once

#include <windows.h>

#include <string>

class CSettingsOwner {
  public:
    CSettingsOwner() = default;
    ~CSettingsOwner();
    CSettingsOwner(const CSettingsOwner&) = delete;
    CSettingsOwner& operator=(const CSettingsOwner&) = delete;

    // Claims the file `pszFile` names for this process, once.  FALSE when
    // another copy owns it.  A claim that cannot be made at all (the
    // folder gone, the system out of handles) lets the program run: it is
    // the second copy that must step back, never the only one.
    BOOL Claim(const char* pszFile);

    // The file's full path as Claim resolved it, for the rest of start-up
    // to use rather than look it up again; nullptr when it could not be
    // resolved (or before Claim).
    const std::wstring* ResolvedPath() const { return m_bResolved ? &m_path : nullptr; }

    // The owner's process (after a FALSE Claim; 0 while it has not yet
    // written its ID, or when unknown).
    DWORD OwnerProcessId() const;

    // Brings the owner's window to the front, waiting up to `dwWaitMs` for
    // it to appear (it may still be starting).  FALSE when none came.
    BOOL ShowOwner(DWORD dwWaitMs) const;

    // The name of the claim for the file at full path `path`.
    static std::wstring ClaimName(const std::wstring& path);

  private:
    std::wstring m_path;
    bool m_bResolved = false;
    HANDLE m_hClaim = nullptr;
    volatile DWORD* m_pdwOwnerPid = nullptr;
};
