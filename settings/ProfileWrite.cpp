// One settings value written in place and replaced in one step, checked
// with the reader the program uses for that file.
#include "settings/ProfileWrite.h"

#include <cassert>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "settings/AnsiText.h"
#include "settings/ProfileEdit.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsFolder.h"
#include "settings/TextEncoding.h"

// A save that finds the file held by another program (an editor saving it,
// a virus scanner, a sync tool, a second save of ours) tries again for this
// long before it gives up; the holds these take last milliseconds.
static const DWORD kHeldRetryMs = 1000;
static const DWORD kHeldRetryStepMs = 20;

// The file the writer found, read before anything is written.
struct SettingsTarget {
    std::wstring path; // at the end of any link: what is replaced
    bool bExists = false;
    DWORD dwAttributes = 0;
    std::string bytes; // its content; empty when it is not there yet
};

// FALSE, with `dwError` as the caller's reason, after the clean-up calls
// that come before it (which may set errors of their own).
static BOOL Fail(DWORD dwError) {
    SetLastError(dwError);
    return FALSE;
}

// Reads the file `pszFile` names, through a link to its target.  FALSE,
// with the reason, for a file held by another program, a read-only file
// (which is never written), a folder under its name, one too large.
static BOOL OpenTarget(const char* pszFile, SettingsTarget* pTarget) {
    const SettingsFileCalls& calls = g_settingsFileCalls;
    HANDLE hFile =
        calls.pCreateFileW(AnsiToWide(pszFile).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        if (GetLastError() != ERROR_FILE_NOT_FOUND)
            return FALSE;
        pTarget->bExists = false;
        pTarget->bytes.clear();
        return ResolveSettingsPath(pszFile, &pTarget->path);
    }
    pTarget->bExists = true;
    BY_HANDLE_FILE_INFORMATION info = {};
    DWORD dwError = NO_ERROR;
    if (!GetFileInformationByHandle(hFile, &info))
        dwError = GetLastError();
    else if ((pTarget->dwAttributes = info.dwFileAttributes) & FILE_ATTRIBUTE_READONLY)
        // Asked here, not left to the replacement: Wine's rename replaces a
        // read-only file, and the user who set the attribute meant it.
        dwError = ERROR_FILE_READ_ONLY;
    else if (info.nFileSizeHigh != 0 || info.nFileSizeLow > kMaxSettingsFileSize)
        dwError = ERROR_FILE_TOO_LARGE;
    else if (!GetFinalPath(hFile, &pTarget->path))
        dwError = GetLastError();
    if (dwError == NO_ERROR) {
        const DWORD dwSize = info.nFileSizeLow;
        pTarget->bytes.assign(dwSize, '\0');
        DWORD dwDone = 0;
        while (dwError == NO_ERROR && dwDone < dwSize) {
            DWORD dwRead = 0;
            if (!ReadFile(hFile, &pTarget->bytes[dwDone], dwSize - dwDone, &dwRead, nullptr))
                dwError = GetLastError();
            else if (dwRead == 0)
                dwError = ERROR_HANDLE_EOF; // shorter than it said: being written
            dwDone += dwRead;
        }
    }
    calls.pCloseHandle(hFile);
    return dwError == NO_ERROR ? TRUE : Fail(dwError);
}

// Writes `bytes` as the whole of a new temporary file beside `target`, down
// to the disk; its path in `pTemp`.  On FALSE nothing is left there.
static BOOL WriteNewTemp(const std::wstring& target, const std::string& bytes,
                         std::wstring* pTemp) {
    const SettingsFileCalls& calls = g_settingsFileCalls;
    HANDLE hFile = CreateTempBeside(target, pTemp);
    if (hFile == INVALID_HANDLE_VALUE)
        return FALSE;
    DWORD dwError = NO_ERROR;
    DWORD dwDone = 0;
    const DWORD dwSize = static_cast<DWORD>(bytes.size());
    while (dwError == NO_ERROR && dwDone < dwSize) {
        DWORD dwWritten = 0;
        if (!calls.pWriteFile(hFile, bytes.data() + dwDone, dwSize - dwDone, &dwWritten, nullptr))
            dwError = GetLastError();
        else if (dwWritten == 0)
            dwError = ERROR_WRITE_FAULT;
        dwDone += dwWritten;
    }
    // Flushed before the rename, so that a crash right after it cannot
    // leave the file's name on data that never reached the disk.
    if (dwError == NO_ERROR && !calls.pFlushFileBuffers(hFile))
        dwError = GetLastError();
    if (!calls.pCloseHandle(hFile) && dwError == NO_ERROR)
        dwError = GetLastError();
    if (dwError == NO_ERROR)
        return TRUE;
    calls.pDeleteFileW(pTemp->c_str());
    return Fail(dwError);
}

// The temporary file takes the file's place in one step.  ReplaceFileW
// keeps what the file is (its attributes, owner and permissions; the
// hidden attribute; where the permissions cannot be carried over, the
// save still goes through, with the folder's), and since `target` is the end of any link, a link
// stays a link.  Where there was no file, the temporary one is renamed,
// never over a file made meanwhile.  On FALSE the file is untouched and
// the temporary file gone.
static BOOL PutInPlace(const std::wstring& temp, const SettingsTarget& target) {
    const SettingsFileCalls& calls = g_settingsFileCalls;
    DWORD dwError = NO_ERROR;
    if (!target.bExists) {
        if (calls.pMoveFileExW(temp.c_str(), target.path.c_str(), MOVEFILE_WRITE_THROUGH))
            return TRUE;
        dwError = GetLastError();
    } else {
        // Given to the new file beforehand as well: Wine's ReplaceFileW
        // drops them, Windows' keeps them either way.
        const DWORD dwKept =
            target.dwAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                   FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        if (dwKept)
            SetFileAttributesW(temp.c_str(), dwKept);
        if (calls.pReplaceFileW(target.path.c_str(), temp.c_str(), nullptr,
                                REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
                                nullptr, nullptr))
            return TRUE;
        dwError = GetLastError();
        if (dwError == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
            // The old file has gone and the new one is still under its
            // temporary name: the settings are in that file alone, which
            // must take the name, and must not be removed.
            if (calls.pMoveFileExW(temp.c_str(), target.path.c_str(), MOVEFILE_WRITE_THROUGH))
                return TRUE;
            return Fail(GetLastError());
        }
        // The file could not be moved aside: someone has it open without
        // letting others delete it, which is a hold like any other.
        if (dwError == ERROR_UNABLE_TO_REMOVE_REPLACED)
            dwError = ERROR_SHARING_VIOLATION;
    }
    calls.pDeleteFileW(temp.c_str());
    return Fail(dwError);
}

// Whether the file's bytes are UTF-8 or UTF-16, which the program reads
// and checks itself, rather than the ANSI code page.
static bool IsUtfFile(const std::string& bytes) {
    return DetectSettingsEncoding(bytes.data(), bytes.size()) != SETTINGS_ANSI;
}

// Whether the program, reading the file at `path` holding `bytes`, finds
// exactly `pszValue` for the key: through the platform's reader for a file
// in the ANSI code page, through its own parser for a UTF file.
static BOOL ProgramSees(const std::string& bytes, const char* pszSection, const char* pszKey,
                        const char* pszValue, const std::wstring& path) {
    if (IsUtfFile(bytes)) {
        std::u16string value;
        if (!ReadProfileValue(bytes.data(), bytes.size(), pszSection, pszKey, &value))
            return FALSE;
        std::string utf8;
        Utf16ToUtf8(value.data(), value.size(), &utf8);
        return utf8 == pszValue;
    }
    // The wide reader is the narrow one's own (the narrow one converts
    // around it), and takes a path of any characters.
    const std::wstring expected = AnsiToWide(pszValue);
    // Room for one unit more than the value, so that a longer value read
    // back is told apart from a cut one.
    std::wstring buffer(expected.size() + 2, L'\0');
    // A default the caller's value cannot be: it holds a line end.
    GetPrivateProfileStringW(AnsiToWide(pszSection).c_str(), AnsiToWide(pszKey).c_str(), L"\n",
                             &buffer[0], static_cast<DWORD>(buffer.size()), path.c_str());
    return wcscmp(buffer.c_str(), expected.c_str()) == 0;
}

// One value in the form the edit takes for the file: ANSI bytes or UTF-8.
struct EncodedValue {
    const char* pszSection;
    const char* pszKey;
    std::string value;
};

static BOOL AllSeen(const std::string& bytes, const std::vector<EncodedValue>& values,
                    const std::wstring& path) {
    for (const EncodedValue& v : values) {
        if (!ProgramSees(bytes, v.pszSection, v.pszKey, v.value.c_str(), path))
            return FALSE;
    }
    return TRUE;
}

// What the edit makes of the file's bytes with every value set.
enum EditOutcome {
    EDIT_UNCHANGED, // every value is there already, as the edit reads it
    EDIT_CHANGED,   // `*pEdited` holds them all
    EDIT_UNSUPPORTED,
};

static EditOutcome EditAll(const std::string& original, const std::vector<EncodedValue>& values,
                           std::string* pEdited) {
    *pEdited = original;
    EditOutcome outcome = EDIT_UNCHANGED;
    for (const EncodedValue& v : values) {
        std::string out;
        ProfileEditResult result = EditProfileValue(pEdited->data(), pEdited->size(), v.pszSection,
                                                    v.pszKey, v.value.c_str(), &out);
        if (result == PROFILE_EDIT_UNSUPPORTED)
            return EDIT_UNSUPPORTED;
        if (result != PROFILE_EDIT_UNCHANGED)
            outcome = EDIT_CHANGED;
        pEdited->swap(out);
    }
    return outcome;
}

// What became of the values when the program's own edit of the bytes was
// tried.
enum EditStore {
    EDIT_STORE_DONE,     // in place (or there already, as the program reads them)
    EDIT_STORE_FAILED,   // a file call failed; GetLastError() tells why
    EDIT_STORE_NOT_SEEN, // the edit is no use: the program's reader would not
                         // find the values where it put them, or it could not
                         // edit the file at all
};

// The values set in the target's bytes and the result put in its place in
// one step, every value read back first as the program will read it: a
// UTF file in memory, an ANSI one (which only the platform's reader can
// check) on the temporary file before it replaces the original.
static EditStore StoreByEdit(const SettingsTarget& target,
                             const std::vector<EncodedValue>& values) {
    std::string edited;
    const EditOutcome outcome = EditAll(target.bytes, values, &edited);
    if (outcome == EDIT_UNSUPPORTED)
        return EDIT_STORE_NOT_SEEN;
    if (outcome == EDIT_UNCHANGED && target.bExists && AllSeen(target.bytes, values, target.path))
        return EDIT_STORE_DONE;
    if (IsUtfFile(target.bytes) && !AllSeen(edited, values, target.path))
        return EDIT_STORE_NOT_SEEN;
    std::wstring temp;
    if (!WriteNewTemp(target.path, edited, &temp))
        return EDIT_STORE_FAILED;
    // A UTF file was checked in memory above: its reader is the program's
    // own, the same bytes give the same answer.  An ANSI file only the
    // platform's reader can check, on the file itself.
    if (!IsUtfFile(target.bytes) && !AllSeen(edited, values, temp)) {
        g_settingsFileCalls.pDeleteFileW(temp.c_str());
        return EDIT_STORE_NOT_SEEN;
    }
    return PutInPlace(temp, target) ? EDIT_STORE_DONE : EDIT_STORE_FAILED;
}

// The platform's writer puts the values where its reader will find them,
// on a copy of the file that then takes the file's place.  For an ANSI
// file only: the writer would not keep a UTF file's text.
static BOOL StoreByPlatformWriter(const SettingsTarget& target,
                                  const std::vector<EncodedValue>& values) {
    assert(!IsUtfFile(target.bytes));
    std::wstring temp;
    if (!WriteNewTemp(target.path, target.bytes, &temp))
        return FALSE;
    for (const EncodedValue& v : values) {
        if (!WritePrivateProfileStringW(AnsiToWide(v.pszSection).c_str(),
                                        AnsiToWide(v.pszKey).c_str(), AnsiToWide(v.value).c_str(),
                                        temp.c_str())) {
            DWORD dwError = GetLastError();
            g_settingsFileCalls.pDeleteFileW(temp.c_str());
            return Fail(dwError);
        }
    }
    return PutInPlace(temp, target);
}

// The program's own edit when its reader agrees with it; where the reader
// looks elsewhere than the edit did (it parses some odd file otherwise),
// the platform's writer for an ANSI file, and a refusal for a UTF one.
static BOOL StoreValues(const SettingsTarget& target, const std::vector<EncodedValue>& values) {
    switch (StoreByEdit(target, values)) {
    case EDIT_STORE_DONE:
        return TRUE;
    case EDIT_STORE_FAILED:
        return FALSE;
    case EDIT_STORE_NOT_SEEN:
        break;
    }
    if (IsUtfFile(target.bytes))
        return Fail(ERROR_INVALID_DATA);
    return StoreByPlatformWriter(target, values);
}

// Saves of this program to one file, in any of its processes and threads,
// one at a time: each reads the file, and replaces it, with no other save
// in between.  So no save undoes another it did not see, and none finds
// the file missing for the moment Wine's ReplaceFileW (which moves the old
// file aside, then the new one in) leaves no file under the name.
static const DWORD kSaveLockWaitMs = 5000;

class CSaveLock {
  public:
    explicit CSaveLock(const char* pszFile) {
        std::wstring path;
        if (!ResolveSettingsPath(pszFile, &path))
            return; // the open that follows fails and tells why
        m_hMutex = CreateMutexW(nullptr, FALSE, SettingsObjectName(L"save", path).c_str());
        if (!m_hMutex)
            return;
        DWORD dwWait = WaitForSingleObject(m_hMutex, kSaveLockWaitMs);
        // An owner that ended in the middle left nothing half-done: its
        // file is the old one or the new one, its temporary file a
        // leftover for the next start.
        m_bLocked = dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED;
    }
    ~CSaveLock() {
        if (m_bLocked)
            ReleaseMutex(m_hMutex);
        if (m_hMutex)
            CloseHandle(m_hMutex);
    }
    CSaveLock(const CSaveLock&) = delete;
    CSaveLock& operator=(const CSaveLock&) = delete;
    // FALSE only when another save held the lock the whole wait.
    BOOL Acquired() const { return m_bLocked || !m_hMutex; }

  private:
    HANDLE m_hMutex = nullptr;
    bool m_bLocked = false;
};

static bool IsHeld(DWORD dwError) {
    return dwError == ERROR_SHARING_VIOLATION || dwError == ERROR_LOCK_VIOLATION;
}

// A save: under the lock, the file read and handed to `store`, which puts
// the new content in place; made again while the file is held, for a
// while.
template <typename Store> static BOOL SaveWithRetries(const char* pszFile, Store store) {
    const DWORD dwStart = GetTickCount();
    for (;;) {
        BOOL bOk;
        {
            CSaveLock lock(pszFile);
            SettingsTarget target;
            bOk = lock.Acquired() ? OpenTarget(pszFile, &target) && store(target)
                                  : Fail(ERROR_SHARING_VIOLATION);
        }
        if (bOk)
            return TRUE;
        const DWORD dwError = GetLastError();
        if (!IsHeld(dwError) || GetTickCount() - dwStart >= kHeldRetryMs)
            return Fail(dwError);
        Sleep(kHeldRetryStepMs);
    }
}

// Nothing is ever stored in the Windows folder (settings/SettingsFolder.h):
// TRUE, with the reason set, for a file there.
static BOOL RefusedInWindowsFolder(const char* pszFile) {
    if (!IsInWindowsFolder(pszFile, nullptr))
        return FALSE;
    SetLastError(kErrorSettingsInWindowsFolder);
    return TRUE;
}

BOOL WriteProfileValueInPlace(const char* pszSection, const char* pszKey, const char* pszValue,
                              const char* pszFile) {
    if (RefusedInWindowsFolder(pszFile))
        return FALSE;
    return SaveWithRetries(pszFile, [&](const SettingsTarget& target) -> BOOL {
        return StoreValues(target, {{pszSection, pszKey, pszValue}});
    });
}

BOOL WriteProfileValuesInPlace(const ProfileSetting* pSettings, size_t cSettings,
                               const char* pszFile) {
    if (RefusedInWindowsFolder(pszFile))
        return FALSE;
    return SaveWithRetries(pszFile, [&](const SettingsTarget& target) -> BOOL {
        const bool bUnicode = IsUtfFile(target.bytes);
        std::vector<EncodedValue> values;
        for (size_t i = 0; i < cSettings; i++) {
            const ProfileSetting& setting = pSettings[i];
            EncodedValue v = {setting.pszSection, setting.pszKey, std::string()};
            const char16_t* pUnits = reinterpret_cast<const char16_t*>(setting.value.data());
            // UTF-16 text holds no lone surrogate once it came this far;
            // the edit turns the UTF-8 into the file's own units.  An ANSI
            // file takes only what the code page has a form of.
            if (bUnicode ? !Utf16ToUtf8(pUnits, setting.value.size(), &v.value)
                         : !TextToAnsi(pUnits, setting.value.size(), &v.value))
                return Fail(ERROR_NO_UNICODE_TRANSLATION);
            values.push_back(v);
        }
        return StoreValues(target, values);
    });
}
