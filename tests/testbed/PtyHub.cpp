#include "tests/testbed/PtyHub.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Winsock stays up for the whole test process.
struct WinsockInit {
    WinsockInit() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
};

} // namespace

CPtyHub::CPtyHub() : m_socket(~0u) {
    static WinsockInit winsock;
    const char* port = std::getenv("NGAUGE_PTY_HUB");
    if (!port) {
        ADD_FAILURE() << "NGAUGE_PTY_HUB is not set: run this test through scripts/wine-run";
        return;
    }
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<u_short>(std::atoi(port)));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ADD_FAILURE() << "cannot reach the pty hub on port " << port;
        closesocket(s);
        return;
    }
    m_socket = static_cast<unsigned>(s);
}

CPtyHub::~CPtyHub() {
    if (!IsConnected())
        return;
    // Unmap our ports before going, and wait until that is done: the next
    // test must not find them (the hub only notices a closed connection
    // some time later).
    Command("reset");
    closesocket(static_cast<SOCKET>(m_socket));
}

std::string CPtyHub::Command(const std::string& line) {
    if (!IsConnected())
        return "err not connected";
    std::string out = line + "\n";
    if (send(static_cast<SOCKET>(m_socket), out.data(), static_cast<int>(out.size()), 0) < 0)
        return "err send";
    for (;;) {
        size_t eol = m_pending.find('\n');
        if (eol != std::string::npos) {
            std::string answer = m_pending.substr(0, eol);
            m_pending.erase(0, eol + 1);
            if (answer.rfind("ok", 0) != 0)
                ADD_FAILURE() << "pty hub: '" << line << "' -> " << answer;
            return answer;
        }
        char buf[4096];
        int n = recv(static_cast<SOCKET>(m_socket), buf, sizeof buf, 0);
        if (n <= 0)
            return "err connection closed";
        m_pending.append(buf, n);
    }
}

static std::string Payload(const std::string& answer) {
    return answer.size() > 3 ? answer.substr(3) : std::string();
}

bool CPtyHub::Map(int n) {
    return Command("map " + std::to_string(n)).rfind("ok", 0) == 0;
}
bool CPtyHub::Unmap(int n) {
    return Command("unmap " + std::to_string(n)).rfind("ok", 0) == 0;
}
bool CPtyHub::Hangup(int n) {
    return Command("hangup " + std::to_string(n)).rfind("ok", 0) == 0;
}

Bytes CPtyHub::Read(int n) {
    return FromHex(Payload(Command("read " + std::to_string(n))));
}

Bytes CPtyHub::Wait(int n, size_t count, int ms) {
    return FromHex(Payload(Command("wait " + std::to_string(n) + " " + std::to_string(count) + " " +
                                   std::to_string(ms))));
}

Bytes CPtyHub::Settle(int n, int ms) {
    return FromHex(Payload(Command("settle " + std::to_string(n) + " " + std::to_string(ms))));
}

std::string CPtyHub::LineSettings(int n) {
    return Payload(Command("termios " + std::to_string(n)));
}

int CPtyHub::Openers(int n) {
    std::string answer = Command("openers " + std::to_string(n));
    return answer.rfind("ok ", 0) == 0 ? std::atoi(answer.c_str() + 3) : -1;
}
