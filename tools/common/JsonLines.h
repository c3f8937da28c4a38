// JSON lines on standard output, for the small Windows programs that report
// windows to a script on the Linux side (tools/box-watch, and the system
// tests' probe): UTF-8 text, JSON strings, window handles as plain numbers,
// and whole lines written and flushed at once.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

inline std::string Utf8(const std::wstring& text) {
    if (text.empty())
        return std::string();
    int cb = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                 nullptr, nullptr);
    std::string out(cb, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], cb,
                        nullptr, nullptr);
    return out;
}

// `text` as a JSON string, quotes included.
inline std::string Quote(const std::wstring& text) {
    std::string s = "\"";
    for (unsigned char c : Utf8(text)) {
        if (c == '"' || c == '\\') {
            s += '\\';
            s += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            s += buf;
        } else {
            s += static_cast<char>(c);
        }
    }
    return s + "\"";
}

inline std::string Handle(HWND hWnd) {
    return std::to_string(static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(hWnd)));
}

// One line, its newline added, all of it written before this returns, so
// that the reader on the other side of the pipe sees it at once.  Callers
// on several threads hold their own lock around it.
inline void WriteLine(const std::string& line) {
    std::string out = line + "\n";
    HANDLE hOut = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD cbDone = 0;
    const char* p = out.data();
    size_t cbLeft = out.size();
    while (cbLeft > 0 && WriteFile(hOut, p, static_cast<DWORD>(cbLeft), &cbDone, nullptr) &&
           cbDone > 0) {
        p += cbDone;
        cbLeft -= cbDone;
    }
    FlushFileBuffers(hOut);
}
