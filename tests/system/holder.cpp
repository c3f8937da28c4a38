// ngauge-holder.exe FILE: holds FILE open for itself alone, as an editor
// saving it, a virus scanner or a sync tool does for a moment, until a
// line (or the end) comes on its standard input.  Says "held" once it
// holds the file and "released" once it has let go; "failed <error>" if
// it could not open it.
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ngauge-holder FILE\n");
        return 2;
    }
    // No sharing at all: every other open of the file fails, the profile
    // functions' own included.
    HANDLE hFile = CreateFileW(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        std::printf("failed %lu\n", GetLastError());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    char line[16];
    std::fgets(line, sizeof line, stdin);
    CloseHandle(hFile);
    std::printf("released\n");
    std::fflush(stdout);
    return 0;
}
