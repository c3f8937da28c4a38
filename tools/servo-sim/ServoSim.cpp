// ngauge-servo-sim: stands in for the RS30x servo when none is attached.
//
//   ngauge-servo-sim [--json] --pty LINK     make a pty, LINK -> its slave,
//                                            read until SIGINT or SIGTERM
//   ngauge-servo-sim [--json] --device PATH  read an existing tty
//   ngauge-servo-sim [--json] --decode       read standard input to its end
//
// One line per packet (or run of junk) on standard output, flushed at once
// because scripts and tests read it live; the servo's final state last.
// Exit code 0, 1 when the input cannot be set up, 2 for a bad command line.
#include "tools/servo-sim/ServoDecoder.h"
#include "tools/servo-sim/ServoReport.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

enum InputMode { INPUT_NONE, INPUT_PTY, INPUT_DEVICE, INPUT_DECODE };

struct Options {
    InputMode nMode = INPUT_NONE;
    const char* pszPath = nullptr; // LINK or PATH
    bool bJson = false;
};

volatile sig_atomic_t g_nStopSignal = 0;

void OnStopSignal(int nSignal) {
    g_nStopSignal = nSignal;
}

void Usage(FILE* f) {
    std::fputs("usage: ngauge-servo-sim [--json] (--pty LINK | --device PATH | --decode)\n"
               "  --pty LINK     create a pseudo-terminal, LINK a symbolic link to its\n"
               "                 slave side; read until SIGINT or SIGTERM, then remove LINK\n"
               "  --device PATH  read an existing tty (set to raw, 115200 bit/s)\n"
               "  --decode       read standard input to its end\n"
               "  --json         one JSON object per line instead of text\n",
               f);
}

// 0 on success, 2 (after a message) for a bad command line, -1 for --help.
int ParseOptions(int argc, char** argv, Options* pOpts) {
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        InputMode nMode = INPUT_NONE;
        if (arg == "--json") {
            pOpts->bJson = true;
            continue;
        }
        if (arg == "--help" || arg == "-h")
            return -1;
        if (arg == "--pty")
            nMode = INPUT_PTY;
        else if (arg == "--device")
            nMode = INPUT_DEVICE;
        else if (arg == "--decode")
            nMode = INPUT_DECODE;
        else {
            std::fprintf(stderr, "ngauge-servo-sim: unknown option %s\n", argv[i]);
            return 2;
        }
        if (pOpts->nMode != INPUT_NONE) {
            std::fprintf(stderr, "ngauge-servo-sim: give one of --pty, --device, --decode\n");
            return 2;
        }
        pOpts->nMode = nMode;
        if (nMode != INPUT_DECODE) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                std::fprintf(stderr, "ngauge-servo-sim: %s needs a path\n", argv[i]);
                return 2;
            }
            pOpts->pszPath = argv[++i];
        }
    }
    if (pOpts->nMode == INPUT_NONE) {
        std::fprintf(stderr, "ngauge-servo-sim: give one of --pty, --device, --decode\n");
        return 2;
    }
    return 0;
}

// The line carries binary packets: no echo, no line editing, no CR/LF
// translation, no XON/XOFF.  Speed matters only for a real serial port.
bool MakeRaw(int fd, struct termios* pSaved) {
    struct termios t;
    if (tcgetattr(fd, &t) != 0)
        return false;
    if (pSaved)
        *pSaved = t;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&t, B115200);
    cfsetospeed(&t, B115200);
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

// The pty for --pty.  The slave is held open for the program's whole life:
// a master whose slave has no open descriptor reads EIO, and the program
// under test closes and reopens its port whenever it switches ports.
struct PtyLink {
    int nMaster = -1;
    int nSlave = -1;
    std::string slavePath;
    std::string linkPath;
    bool bLinked = false;
};

bool OpenPtyLink(const char* pszLink, PtyLink* pPty) {
    pPty->linkPath = pszLink;
    pPty->nMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pPty->nMaster < 0 || grantpt(pPty->nMaster) != 0 || unlockpt(pPty->nMaster) != 0) {
        std::perror("ngauge-servo-sim: pseudo-terminal");
        return false;
    }
    const char* pszSlave = ptsname(pPty->nMaster);
    if (!pszSlave) {
        std::perror("ngauge-servo-sim: ptsname");
        return false;
    }
    pPty->slavePath = pszSlave;
    pPty->nSlave = open(pszSlave, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pPty->nSlave < 0 || !MakeRaw(pPty->nSlave, nullptr)) {
        std::perror("ngauge-servo-sim: pty slave");
        return false;
    }

    // A link left behind by an earlier run is replaced; anything that is not
    // a symbolic link is someone else's file and stays.
    if (symlink(pszSlave, pszLink) != 0) {
        struct stat st;
        if (errno != EEXIST || lstat(pszLink, &st) != 0 || !S_ISLNK(st.st_mode)) {
            std::fprintf(stderr, "ngauge-servo-sim: cannot make %s: %s\n", pszLink,
                         std::strerror(errno == EEXIST ? EEXIST : errno));
            return false;
        }
        if (unlink(pszLink) != 0 || symlink(pszSlave, pszLink) != 0) {
            std::fprintf(stderr, "ngauge-servo-sim: cannot make %s: %s\n", pszLink,
                         std::strerror(errno));
            return false;
        }
    }
    pPty->bLinked = true;
    return true;
}

// Removes the link only if it still points at our slave: another run may
// have taken the name over meanwhile.
void ClosePtyLink(PtyLink* pPty) {
    if (pPty->bLinked) {
        char target[4096];
        ssize_t n = readlink(pPty->linkPath.c_str(), target, sizeof target - 1);
        if (n >= 0) {
            target[n] = '\0';
            if (pPty->slavePath == target)
                unlink(pPty->linkPath.c_str());
        }
    }
    if (pPty->nSlave >= 0)
        close(pPty->nSlave);
    if (pPty->nMaster >= 0)
        close(pPty->nMaster);
}

void PrintLine(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void Drain(CServoDecoder& decoder, bool bJson) {
    ServoEvent event;
    while (decoder.Next(&event))
        PrintLine(bJson ? FormatEventJson(event) : FormatEventText(event));
}

// Reads fd until its end, a read error or a stop signal.  The signals stay
// blocked except inside ppoll, so one that arrives between two reads is
// not lost while the next read waits.
void ReadUntilStopped(int fd, CServoDecoder& decoder, bool bJson, const sigset_t& waitMask) {
    unsigned char buf[4096];
    while (!g_nStopSignal) {
        struct pollfd pfd = {fd, POLLIN, 0};
        int rc = ppoll(&pfd, 1, nullptr, &waitMask);
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            std::perror("ngauge-servo-sim: poll");
            return;
        }
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) {
            // A tty whose other side went away reads EIO; a file or pipe, 0.
            if (n < 0 && errno != EIO)
                std::perror("ngauge-servo-sim: read");
            return;
        }
        decoder.Feed(buf, static_cast<size_t>(n));
        Drain(decoder, bJson);
    }
}

// The stop signals are blocked from here on and taken only while waiting
// for input: *pWaitMask is the mask to wait with.
void TakeStopSignals(sigset_t* pWaitMask) {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigprocmask(SIG_BLOCK, &stopSignals, pWaitMask);
    sigdelset(pWaitMask, SIGINT);
    sigdelset(pWaitMask, SIGTERM);
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A reader of our output that goes away must not kill us silently
    // before the link is removed.
    signal(SIGPIPE, SIG_IGN);
}

// Where the bytes come from, and what to undo once they stop.
struct Input {
    int fd = STDIN_FILENO;
    PtyLink pty;        // --pty
    int nDeviceFd = -1; // --device
    struct termios savedTermios;
    bool bRestoreTermios = false;
};

// --device: an existing tty, set raw until CloseInput puts it back.
bool OpenDevice(const char* pszPath, Input* pIn) {
    pIn->nDeviceFd = open(pszPath, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (pIn->nDeviceFd < 0) {
        std::fprintf(stderr, "ngauge-servo-sim: %s: %s\n", pszPath, std::strerror(errno));
        return false;
    }
    if (!isatty(pIn->nDeviceFd)) {
        std::fprintf(stderr, "ngauge-servo-sim: %s is not a tty\n", pszPath);
        close(pIn->nDeviceFd);
        pIn->nDeviceFd = -1;
        return false;
    }
    pIn->bRestoreTermios = MakeRaw(pIn->nDeviceFd, &pIn->savedTermios);
    pIn->fd = pIn->nDeviceFd;
    // Scripts wait for this line before they write.
    std::fprintf(stderr, "ngauge-servo-sim: reading %s\n", pszPath);
    return true;
}

// False (after a message, with nothing left open) when the input cannot be
// set up.  --decode reads standard input as it is.
bool OpenInput(const Options& opts, Input* pIn) {
    if (opts.nMode == INPUT_PTY) {
        if (!OpenPtyLink(opts.pszPath, &pIn->pty)) {
            ClosePtyLink(&pIn->pty);
            return false;
        }
        pIn->fd = pIn->pty.nMaster;
        std::fprintf(stderr, "ngauge-servo-sim: %s -> %s\n", opts.pszPath,
                     pIn->pty.slavePath.c_str());
        return true;
    }
    if (opts.nMode == INPUT_DEVICE)
        return OpenDevice(opts.pszPath, pIn);
    return true;
}

void CloseInput(Input* pIn) {
    // Does nothing unless --pty made the link.
    ClosePtyLink(&pIn->pty);
    if (pIn->nDeviceFd >= 0) {
        if (pIn->bRestoreTermios)
            tcsetattr(pIn->nDeviceFd, TCSANOW, &pIn->savedTermios);
        close(pIn->nDeviceFd);
    }
}

} // namespace

int main(int argc, char** argv) {
    Options opts;
    int rc = ParseOptions(argc, argv, &opts);
    if (rc != 0) {
        Usage(rc < 0 ? stdout : stderr);
        return rc < 0 ? 0 : rc;
    }

    sigset_t waitMask;
    TakeStopSignals(&waitMask);

    Input in;
    if (!OpenInput(opts, &in))
        return 1;

    CServoDecoder decoder;
    ReadUntilStopped(in.fd, decoder, opts.bJson, waitMask);
    decoder.Finish();
    Drain(decoder, opts.bJson);
    PrintLine(opts.bJson ? FormatFinalJson(decoder.State()) : FormatFinalText(decoder.State()));

    CloseInput(&in);
    return 0;
}
