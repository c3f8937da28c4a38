// The one text of a failed store in dired.ini.
#include "control/StoreFailure.h"

#include "framework/MessageBox.h"
#include "framework/WinApp.h"
#include "res/resource.h"
#include "settings/SettingsFolder.h"

std::wstring StoreFailureText(DWORD dwError) {
    switch (dwError) {
    case ERROR_SUCCESS:
        return std::wstring();
    case ERROR_FILE_READ_ONLY:
        return AfxLoadString(IDS_STORE_READ_ONLY);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return AfxLoadString(IDS_STORE_HELD);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return AfxLoadString(IDS_STORE_DISK_FULL);
    case kErrorSettingsInWindowsFolder: {
        std::wstring folder;
        SettingsFileInWindowsFolder(&folder);
        return AfxFormatString2(IDS_WINDOWS_FOLDER_NOT_SAVED, folder.c_str(), nullptr);
    }
    default:
        break;
    }
    // The number is given either way: it is what a helper on the phone or
    // a search can go by, whatever language the system speaks.
    const std::wstring number = std::to_wstring(dwError);
    const std::wstring reason = AfxSystemErrorText(dwError);
    if (reason.empty())
        return AfxFormatString2(IDS_STORE_FAILED_NO_REASON, number.c_str(), nullptr);
    return AfxFormatString2(IDS_STORE_FAILED, reason.c_str(), number.c_str());
}

std::wstring StoreFailureMessage(UINT nIDWhat, DWORD dwError) {
    std::wstring text = AfxLoadString(nIDWhat);
    const std::wstring reason = StoreFailureText(dwError);
    if (!reason.empty())
        text += L"\n\n" + reason;
    return text;
}
