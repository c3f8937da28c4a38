// ngauge-indexer.exe FOLDER HOLD_MS: a stand-in for a virus scanner or a
// search indexer.  Every new file of the folder whose name ends in
// .ngauge-tmp (the settings writer's fresh files) is opened for itself
// alone, as soon as it can be opened, and held for HOLD_MS milliseconds:
// meanwhile every other open of it fails, the system's replacement of the
// settings file with it included.  Says "ready" once it watches, then
// "held NAME" for each file it held, and ends when its standard input
// ends or a line comes there.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <set>
#include <string>

static volatile LONG g_bStop = 0;

static DWORD WINAPI WaitForInput(LPVOID) {
    char line[16];
    std::fgets(line, sizeof line, stdin);
    InterlockedExchange(&g_bStop, 1);
    return 0;
}

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ngauge-indexer FOLDER HOLD_MS\n");
        return 2;
    }
    const std::wstring dir = std::wstring(argv[1]) + L"\\";
    const DWORD dwHoldMs = static_cast<DWORD>(_wtoi(argv[2]));
    HANDLE hThread = CreateThread(nullptr, 0, WaitForInput, nullptr, 0, nullptr);
    std::printf("ready\n");
    std::fflush(stdout);
    // Names met already: each file is held once, as an indexer looks at a
    // new file once.
    std::set<std::wstring> seen;
    while (!g_bStop) {
        WIN32_FIND_DATAW fd;
        HANDLE hFind = FindFirstFileW((dir + L"*.ngauge-tmp").c_str(), &fd);
        if (hFind != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = fd.cFileName;
                if (seen.count(name))
                    continue;
                // No sharing at all.  While its writer still has it open
                // the open fails; the next scan tries again.
                HANDLE hFile = CreateFileW((dir + name).c_str(), GENERIC_READ, 0, nullptr,
                                           OPEN_EXISTING, 0, nullptr);
                if (hFile == INVALID_HANDLE_VALUE)
                    continue;
                seen.insert(name);
                Sleep(dwHoldMs);
                CloseHandle(hFile);
                std::printf("held %ls\n", name.c_str());
                std::fflush(stdout);
            } while (FindNextFileW(hFind, &fd));
            FindClose(hFind);
        }
        Sleep(1);
    }
    WaitForSingleObject(hThread, INFINITE);
    CloseHandle(hThread);
    return 0;
}
