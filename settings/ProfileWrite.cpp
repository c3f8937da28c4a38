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
#include "settings/Settings.h"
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

// The path of the file a save is of, resolved once for the save's lock and
// its reading (settings/SettingsFile.h, ResolveSettingsPath).
struct SavePath {
    BOOL bResolved = FALSE;
    std::wstring path;
    DWORD dwError = NO_ERROR; // why it could not be resolved
};

static SavePath ResolveSavePath(const char* pszFile) {
    SavePath resolved;
    resolved.bResolved = ResolveSettingsPath(pszFile, &resolved.path);
    if (!resolved.bResolved)
        resolved.dwError = GetLastError();
    return resolved;
}

// Reads the file `pszFile` names, at `resolved`, through a link to its
// target.  FALSE, with the reason, for a file held by another program, a
// read-only file (which is never written), a folder under its name, one
// too large, and for a missing one whose path could not be resolved.
static BOOL OpenTarget(const char* pszFile, const SavePath& resolved, SettingsTarget* pTarget) {
    const SettingsFileCalls& calls = g_settingsFileCalls;
    HANDLE hFile =
        calls.pCreateFileW(AnsiToWide(pszFile).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        if (GetLastError() != ERROR_FILE_NOT_FOUND)
            return FALSE;
        // Gone, and perhaps only because a save of ours was cut short
        // between the old file going and the new one taking its name: that
        // whole new file is the user's settings, not a blank file.
        if (!resolved.bResolved)
            return Fail(resolved.dwError);
        std::wstring leftover;
        if (RestoreFromLeftover(pszFile, resolved.path, &leftover) == RECOVERY_RESTORED)
            return OpenTarget(pszFile, resolved, pTarget);
        pTarget->bExists = false;
        pTarget->bytes.clear();
        pTarget->path = resolved.path;
        return TRUE;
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
// to the disk; its path in `pTemp`.  `bSealed` for a file that is to take
// the target's place: its name then says what whole means
// (settings/SettingsFile.h), so that it can stand in for the settings
// file should that go.  On FALSE nothing is left there.
static BOOL WriteNewTemp(const std::wstring& target, const std::string& bytes, bool bSealed,
                         std::wstring* pTemp) {
    const SettingsFileCalls& calls = g_settingsFileCalls;
    HANDLE hFile = CreateTempBeside(target, bSealed ? &bytes : nullptr, pTemp);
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

// A virus scanner or an indexer opens a fresh file for itself alone for a
// moment, and ReplaceFileW opens the replacement with no sharing: it
// then fails with a sharing violation (access denied on Windows), and the
// files are as they were.  That is tried again for this long.
static const DWORD kReplaceRetryMs = 2000;

// The system's replacement may leave files of its own beside the file
// (Wine's moves the old file aside under a name of GetTempFileNameW's,
// rf<hex>.tmp, and leaves it, empty or not, when a step after fails):
// those that appeared during the call are removed, nothing else.  Saves
// are one at a time (CSaveLock), so nothing else of ours made them.
class CReplaceLeftovers {
  public:
    explicit CReplaceLeftovers(const std::wstring& target)
        : m_dir(target.substr(0, target.find_last_of(L'\\') + 1)),
          m_before(ListFolder(m_dir, kPattern)) {}
    void RemoveNew() const {
        for (const std::wstring& name : ListFolder(m_dir, kPattern)) {
            bool bOld = false;
            for (const std::wstring& old : m_before)
                bOld = bOld || old == name;
            if (!bOld)
                g_settingsFileCalls.pDeleteFileW((m_dir + name).c_str());
        }
    }

  private:
    static constexpr const wchar_t* kPattern = L"rf*.tmp";
    std::wstring m_dir;
    std::vector<std::wstring> m_before;
};

// The temporary file takes the name `target` while the old file under it
// has gone: tried again while someone holds the temporary file, up to
// `dwStart` + kReplaceRetryMs.  On FALSE the temporary file stays, whole:
// it is all there is of the settings, and the next save or start puts it
// in place (RestoreFromLeftover).
static BOOL MoveIntoPlace(const std::wstring& temp, const std::wstring& target, DWORD dwStart) {
    for (;;) {
        if (g_settingsFileCalls.pMoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
            return TRUE;
        const DWORD dwError = GetLastError();
        if (!IsTransientHold(dwError) || GetTickCount() - dwStart >= kReplaceRetryMs)
            return Fail(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
        Sleep(kHoldRetryStepMs);
    }
}

// The temporary file takes the file's place in one step.  ReplaceFileW
// keeps what the file is (its attributes, owner and permissions; the
// hidden attribute; where the permissions cannot be carried over, the
// save still goes through, with the folder's), and since `target` is the
// end of any link, a link stays a link.  Where there was no file, the
// temporary one is renamed, never over a file made meanwhile.
//
// At every moment a whole copy of the settings has a name the next start
// knows: the old file under its own, or the new one under the file's or
// under its sealed temporary name.  ReplaceFileW without a backup name
// fails in three ways that matter here, each leaving the files as
// Microsoft documents:
//   ERROR_UNABLE_TO_MOVE_REPLACEMENT (1176): the old file is gone, the
//     new one still under its temporary name;
//   ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 (1177): the same, the old file
//     under another name of the system's;
//   any other error: both as they were.
// After the first two the temporary file is the only copy: it is moved
// into place, and never removed.  On FALSE otherwise the file is
// untouched and the temporary file gone.
static BOOL PutInPlace(const std::wstring& temp, const SettingsTarget& target) {
    const SettingsFileCalls& calls = g_settingsFileCalls;
    const DWORD dwStart = GetTickCount();
    if (!target.bExists) {
        if (calls.pMoveFileExW(temp.c_str(), target.path.c_str(), MOVEFILE_WRITE_THROUGH))
            return TRUE;
        const DWORD dwError = GetLastError();
        calls.pDeleteFileW(temp.c_str());
        return Fail(dwError);
    }
    // Given to the new file beforehand as well: Wine's ReplaceFileW drops
    // them, Windows' keeps them either way.
    const DWORD dwKept =
        target.dwAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                               FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    const CReplaceLeftovers leftovers(target.path);
    for (;;) {
        if (dwKept)
            SetFileAttributesW(temp.c_str(), dwKept);
        const BOOL bReplaced = calls.pReplaceFileW(
            target.path.c_str(), temp.c_str(), nullptr,
            REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr);
        DWORD dwError = bReplaced ? NO_ERROR : GetLastError();
        leftovers.RemoveNew();
        if (bReplaced)
            return TRUE;
        if (dwError == ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
            dwError == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)
            return MoveIntoPlace(temp, target.path, dwStart);
        if (IsTransientHold(dwError) && GetTickCount() - dwStart < kReplaceRetryMs) {
            Sleep(kHoldRetryStepMs);
            continue;
        }
        // The file could not be moved aside: someone has it open without
        // letting others delete it, which is a hold of the file like any
        // other (the whole save is tried again, the file read anew).
        if (dwError == ERROR_UNABLE_TO_REMOVE_REPLACED)
            dwError = ERROR_SHARING_VIOLATION;
        calls.pDeleteFileW(temp.c_str());
        return Fail(dwError);
    }
}

// Whether the file's bytes are UTF-8 or UTF-16, which the program reads
// and checks itself, rather than the ANSI code page.
static bool IsUtfFile(const std::string& bytes) {
    return DetectSettingsEncoding(bytes.data(), bytes.size()) != SETTINGS_ANSI;
}

// Whether the program, reading a file that holds `bytes`, finds exactly
// the text `expected` for the key: read as the program reads that file, by
// its own reader (settings/SettingsSnapshot.h), in whichever encoding it
// will take these very bytes for.  So a value written in one encoding into
// a file that reads as another (ANSI bytes that happen to form UTF-8, say)
// is not seen.  The bytes checked are the bytes that go to the disk: the
// same bytes give the same answer.
static BOOL ProgramSees(const CSettingsSnapshot& snapshot, const char* pszSection,
                        const char* pszKey, const std::u16string& expected) {
    std::u16string value;
    return snapshot.FindValue(pszSection, pszKey, &value) && value == expected;
}

// One value in the form the edit takes for the file (ANSI bytes or
// UTF-8), and the text it stands for.
struct EncodedValue {
    const char* pszSection;
    const char* pszKey;
    std::string value;
    std::u16string text;
};

// Whether every value reads back from `bytes`; the snapshot of them, which
// the program then uses, in `*pSeen`.
static BOOL AllSeen(const std::string& bytes, const std::vector<EncodedValue>& values,
                    CSettingsSnapshot* pSeen) {
    pSeen->TakeFile(bytes.data(), bytes.size());
    for (const EncodedValue& v : values) {
        if (!ProgramSees(*pSeen, v.pszSection, v.pszKey, v.text))
            return FALSE;
    }
    return TRUE;
}

// Whether `edited`, the new content of a file that held `original`, is read
// in the same encoding: the values went in in the old file's encoding, and
// every other line of the file was written in it.  A file that would now
// be taken for another would mix the two: ANSI bytes that read as UTF-8
// (half-width katakana in a file of ASCII can), or a UTF-8 file with a
// stray byte whose multi-byte characters, once the edit took some away,
// no longer outnumber it (settings/TextEncoding.h).  The second is kept
// UTF-8 by a byte-order mark put before it, which says so for good; the
// first is refused.
static bool KeepsItsEncoding(const std::string& original, std::string* pEdited) {
    if (DetectSettingsEncoding(original.data(), original.size()) == SETTINGS_UTF8 &&
        !IsUtfFile(*pEdited))
        pEdited->insert(0, "\xEF\xBB\xBF");
    return IsUtfFile(original) == IsUtfFile(*pEdited);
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
    EDIT_STORE_MIXED,    // the new bytes would be read in another encoding
};

// The values set in the target's bytes and the result put in its place in
// one step, every value read back first, in memory, as the program will
// read it; `*pSeen` is what it read.
static EditStore StoreByEdit(const SettingsTarget& target, const std::vector<EncodedValue>& values,
                             CSettingsSnapshot* pSeen) {
    std::string edited;
    const EditOutcome outcome = EditAll(target.bytes, values, &edited);
    if (outcome == EDIT_UNSUPPORTED)
        return EDIT_STORE_NOT_SEEN;
    if (outcome == EDIT_UNCHANGED && target.bExists && AllSeen(target.bytes, values, pSeen))
        return EDIT_STORE_DONE;
    if (!KeepsItsEncoding(target.bytes, &edited))
        return EDIT_STORE_MIXED;
    if (!AllSeen(edited, values, pSeen))
        return EDIT_STORE_NOT_SEEN;
    std::wstring temp;
    if (!WriteNewTemp(target.path, edited, true, &temp))
        return EDIT_STORE_FAILED;
    return PutInPlace(temp, target) ? EDIT_STORE_DONE : EDIT_STORE_FAILED;
}

// The whole content of the file at `path`.
static BOOL ReadWhole(const std::wstring& path, std::string* pBytes) {
    const SettingsFileCalls& calls = g_settingsFileCalls;
    HANDLE hFile =
        calls.pCreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return FALSE;
    pBytes->clear();
    DWORD dwError = NO_ERROR;
    char buffer[4096];
    for (;;) {
        DWORD dwRead = 0;
        if (!ReadFile(hFile, buffer, sizeof buffer, &dwRead, nullptr)) {
            dwError = GetLastError();
            break;
        }
        if (dwRead == 0)
            break;
        pBytes->append(buffer, dwRead);
        if (pBytes->size() > kMaxSettingsFileSize) {
            dwError = ERROR_FILE_TOO_LARGE;
            break;
        }
    }
    calls.pCloseHandle(hFile);
    return dwError == NO_ERROR ? TRUE : Fail(dwError);
}

// How long the platform's writer waits out another program's hold on its
// scratch copy.
static const DWORD kCheckHoldWaitMs = 2000;

// The platform's writer puts the values where its reader will find them,
// on a scratch copy of the file; the result is checked as any new content
// is and goes in place through a sealed temporary file of its own.  For
// an ANSI file only: the writer would not keep a UTF file's text.
static BOOL StoreByPlatformWriter(const SettingsTarget& target,
                                  const std::vector<EncodedValue>& values,
                                  CSettingsSnapshot* pSeen) {
    assert(!IsUtfFile(target.bytes));
    std::wstring scratch;
    if (!WriteNewTemp(target.path, target.bytes, false, &scratch))
        return FALSE;
    std::string written;
    BOOL bOk = TRUE;
    {
        // A scanner's hold on the scratch copy would make the writer fail.
        CSharedHold hold(scratch, kCheckHoldWaitMs);
        bOk = hold.Opened();
        for (size_t i = 0; bOk && i < values.size(); i++) {
            const EncodedValue& v = values[i];
            bOk = WritePrivateProfileStringW(AnsiToWide(v.pszSection).c_str(),
                                             AnsiToWide(v.pszKey).c_str(),
                                             AnsiToWide(v.value).c_str(), scratch.c_str());
        }
        bOk = bOk && ReadWhole(scratch, &written);
    }
    const DWORD dwError = bOk ? NO_ERROR : GetLastError();
    g_settingsFileCalls.pDeleteFileW(scratch.c_str());
    if (!bOk)
        return Fail(dwError);
    if (!KeepsItsEncoding(target.bytes, &written))
        return Fail(ERROR_INVALID_DATA);
    if (!AllSeen(written, values, pSeen))
        return Fail(ERROR_INVALID_DATA);
    std::wstring temp;
    if (!WriteNewTemp(target.path, written, true, &temp))
        return FALSE;
    return PutInPlace(temp, target);
}

// The program's own edit when its reader agrees with it; where the reader
// looks elsewhere than the edit did (it parses some odd file otherwise),
// the platform's writer for an ANSI file, and a refusal for a UTF one.
// Never a file whose new bytes would read in another encoding than the
// values were written in.
static BOOL StoreValues(const SettingsTarget& target, const std::vector<EncodedValue>& values,
                        CSettingsSnapshot* pSeen) {
    switch (StoreByEdit(target, values, pSeen)) {
    case EDIT_STORE_DONE:
        return TRUE;
    case EDIT_STORE_FAILED:
        return FALSE;
    case EDIT_STORE_MIXED:
        return Fail(ERROR_INVALID_DATA);
    case EDIT_STORE_NOT_SEEN:
        break;
    }
    if (IsUtfFile(target.bytes))
        return Fail(ERROR_INVALID_DATA);
    return StoreByPlatformWriter(target, values, pSeen);
}

// Saves of this program to one file, in any of its processes and threads,
// one at a time: each reads the file, and replaces it, with no other save
// in between.  So no save undoes another it did not see, and none finds
// the file missing for the moment Wine's ReplaceFileW (which moves the old
// file aside, then the new one in) leaves no file under the name.
static const DWORD kSaveLockWaitMs = 5000;

std::wstring SaveLockName(const std::wstring& path) {
    return SettingsObjectName(L"save", path);
}

class CSaveLock {
  public:
    explicit CSaveLock(const SavePath& resolved) {
        if (!resolved.bResolved)
            return; // the open that follows fails and tells why
        m_hMutex = CreateMutexW(nullptr, FALSE, SaveLockName(resolved.path).c_str());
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
            // One look at the path for the lock and the reading both.
            const SavePath resolved = ResolveSavePath(pszFile);
            CSaveLock lock(resolved);
            SettingsTarget target;
            bOk = lock.Acquired() ? OpenTarget(pszFile, resolved, &target) && store(target)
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
                              const char* pszFile, CSettingsSnapshot* pVerified) {
    if (RefusedInWindowsFolder(pszFile))
        return FALSE;
    // As text, so that it goes into a UTF file as UTF-8 or UTF-16, never
    // as the ANSI bytes it came in.
    const ProfileSetting setting = {pszSection, pszKey, AnsiToWide(pszValue)};
    return WriteProfileValuesInPlace(&setting, 1, pszFile, pVerified);
}

BOOL WriteProfileValuesInPlace(const ProfileSetting* pSettings, size_t cSettings,
                               const char* pszFile, CSettingsSnapshot* pVerified) {
    if (RefusedInWindowsFolder(pszFile))
        return FALSE;
    CSettingsSnapshot seen(AnsiSettingsCode());
    const BOOL bStored = SaveWithRetries(pszFile, [&](const SettingsTarget& target) -> BOOL {
        const bool bUnicode = IsUtfFile(target.bytes);
        std::vector<EncodedValue> values;
        for (size_t i = 0; i < cSettings; i++) {
            const ProfileSetting& setting = pSettings[i];
            EncodedValue v = {setting.pszSection, setting.pszKey, std::string(),
                              std::u16string(setting.value.begin(), setting.value.end())};
            const char16_t* pUnits = v.text.data();
            // UTF-16 text holds no lone surrogate once it came this far;
            // the edit turns the UTF-8 into the file's own units.  An ANSI
            // file takes only what the code page has a form of.
            if (bUnicode ? !Utf16ToUtf8(pUnits, v.text.size(), &v.value)
                         : !TextToAnsi(pUnits, v.text.size(), &v.value))
                return Fail(ERROR_NO_UNICODE_TRANSLATION);
            values.push_back(v);
        }
        return StoreValues(target, values, &seen);
    });
    if (bStored && pVerified)
        *pVerified = seen;
    return bStored;
}

SettingsRecovery RecoverSettingsFile(const char* pszFile, const std::wstring& target,
                                     std::wstring* pLeftover) {
    assert(!target.empty());
    // No save of any copy is half-way while the lock is held: every whole
    // temporary file there is one that a save left.
    SettingsRecovery recovery = RECOVERY_NONE;
    DWORD dwError = NO_ERROR;
    pLeftover->clear();
    {
        const SavePath resolved = {TRUE, target, NO_ERROR};
        CSaveLock lock(resolved);
        if (lock.Acquired()) {
            recovery = RestoreFromLeftover(pszFile, target, pLeftover);
            dwError = GetLastError();
        }
    }
    // The reason of a failed rename, past the lock's own calls.
    SetLastError(dwError);
    return recovery;
}
