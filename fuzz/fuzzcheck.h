#pragma once
// What the reply targets share besides their input: the check that ends a run saying what broke,
// and the CRC of their references (bit by bit, apart from the program's).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The step of the input a target is judging (a request of a sequence), named when a check breaks;
// -1: none.
inline int g_fuzzStep = -1;

inline void Check(bool ok, const char* what)
{
    if (ok)
        return;
    if (g_fuzzStep >= 0)
        std::fprintf(stderr, "broken (step %d): %s\n", g_fuzzStep, what);
    else
        std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

// CRC-16/MODBUS bit by bit.
inline uint16_t RefCrc(const uint8_t* p, size_t n)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

// True when the covered bytes from p on are followed by their CRC, low byte first, within s[0..n).
inline bool RefCrcFollows(const uint8_t* s, size_t n, size_t p, size_t covered)
{
    if (p + covered + 2 > n)
        return false;
    const uint16_t crc = RefCrc(s + p, covered);
    return s[p + covered] == (crc & 0xFF) && s[p + covered + 1] == (crc >> 8);
}
