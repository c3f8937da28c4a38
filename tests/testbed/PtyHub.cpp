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

// Where Windows' serial drivers list the ports present, as
// "\\Device\\<driver's name>" = "COMn".  Wine's mount manager fills it
// only with the machine's own serial devices, which the bed blocks, and
// knows nothing of the links the hub makes: so the ports the hub maps are
// listed here by this client, as a driver would list an adapter that is
// plugged in, and taken out again when they go.
const wchar_t kSerialComm[] = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";

std::wstring DriverName(int n) {
    return L"\\Device\\NGaugePty" + std::to_wstring(n);
}

void ListPort(int n) {
    HKEY hKey;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSerialComm, 0, nullptr, REG_OPTION_VOLATILE,
                        KEY_SET_VALUE, nullptr, &hKey, nullptr) != ERROR_SUCCESS) {
        ADD_FAILURE() << "cannot list COM" << n << " among the serial ports";
        return;
    }
    std::wstring name = L"COM" + std::to_wstring(n);
    RegSetValueExW(hKey, DriverName(n).c_str(), 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(name.c_str()),
                   static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(hKey);
}

void UnlistPort(int n) {
    HKEY hKey;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSerialComm, 0, KEY_SET_VALUE, &hKey) != ERROR_SUCCESS)
        return;
    RegDeleteValueW(hKey, DriverName(n).c_str());
    RegCloseKey(hKey);
}

// No port listed at all: each test starts from a PC without COM ports, as
// the bed's blocked links make it.
void UnlistAllPorts() {
    HKEY hKey;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSerialComm, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &hKey) !=
        ERROR_SUCCESS)
        return;
    for (;;) {
        wchar_t szName[256];
        DWORD cchName = 256;
        if (RegEnumValueW(hKey, 0, szName, &cchName, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS ||
            RegDeleteValueW(hKey, szName) != ERROR_SUCCESS)
            break;
    }
    RegCloseKey(hKey);
}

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
    UnlistAllPorts();
}

CPtyHub::~CPtyHub() {
    if (!IsConnected())
        return;
    // Unmap our ports before going, and wait until that is done: the next
    // test must not find them (the hub only notices a closed connection
    // some time later).
    Command("reset");
    UnlistAllPorts();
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
    bool bMapped = Command("map " + std::to_string(n)).rfind("ok", 0) == 0;
    if (bMapped)
        ListPort(n);
    return bMapped;
}
// A device that goes, pulled or hung up, leaves the list at once, whoever
// still holds it open.
bool CPtyHub::Unmap(int n) {
    UnlistPort(n);
    return Command("unmap " + std::to_string(n)).rfind("ok", 0) == 0;
}
bool CPtyHub::Hangup(int n) {
    UnlistPort(n);
    return Command("hangup " + std::to_string(n)).rfind("ok", 0) == 0;
}

bool CPtyHub::Stall(int n) {
    return Command("stall " + std::to_string(n)).rfind("ok", 0) == 0;
}

bool CPtyHub::Hold(int n) {
    return Command("hold " + std::to_string(n)).rfind("ok", 0) == 0;
}

bool CPtyHub::Drain(int n) {
    return Command("drain " + std::to_string(n)).rfind("ok", 0) == 0;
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
