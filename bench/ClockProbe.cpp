// Which Linux clock Wine's performance counter follows: for every line read
// from stdin, one line "QPC FREQUENCY" on stdout, taken as the line
// arrives.  scripts/bench reads a clock of its own just before it writes
// each line and just after the answer comes back; the clock the counter
// follows is the one whose readings bracket it every time.
#include <windows.h>

#include <cstdio>

int main() {
    LARGE_INTEGER freq, now;
    QueryPerformanceFrequency(&freq);
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        QueryPerformanceCounter(&now);
        std::printf("%lld %lld\n", static_cast<long long>(now.QuadPart),
                    static_cast<long long>(freq.QuadPart));
        std::fflush(stdout);
    }
    return 0;
}
