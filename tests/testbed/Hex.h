// Bytes and the hex text the tests compare them as: "FA AF 01" for
// {0xFA, 0xAF, 0x01}, the way the pty hub hands back what reached the line
// and the way a packet is written down by hand.  Header only and free of
// the platform, so that the native tests use it too.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

inline Bytes ToBytes(const unsigned char* p, size_t n) {
    return Bytes(p, p + n);
}

// Upper-case pairs, one space between them, none at either end.
inline std::string HexBytes(const Bytes& bytes) {
    std::string s;
    char buf[4];
    for (unsigned char b : bytes) {
        std::snprintf(buf, sizeof buf, "%s%02X", s.empty() ? "" : " ", b);
        s += buf;
    }
    return s;
}

inline std::string HexOf(const unsigned char* p, size_t n) {
    return HexBytes(ToBytes(p, n));
}

// The bytes of a string (a result box's ANSI text, say) as hex.
inline std::string HexOf(const std::string& text) {
    return HexOf(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// The bytes of hex text, pairs with or without spaces between them; a
// lone last digit is ignored.
inline Bytes FromHex(const std::string& hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ') {
            i++;
            continue;
        }
        out.push_back(static_cast<unsigned char>(std::strtoul(hex.substr(i, 2).c_str(), 0, 16)));
        i += 2;
    }
    return out;
}

// Pieces of hex text one after the other, as one stream shows them.
inline std::string JoinHex(std::initializer_list<std::string> parts) {
    std::string s;
    for (const std::string& part : parts)
        s += (s.empty() || part.empty() ? "" : " ") + part;
    return s;
}

// The same piece `n` times over.
inline std::string RepeatHex(const std::string& hex, int n) {
    std::string s;
    for (int i = 0; i < n; i++)
        s += (s.empty() ? "" : " ") + hex;
    return s;
}
