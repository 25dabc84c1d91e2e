// Sentences as the unit frames them, with the checksum computed here rather
// than by the module under test, so that a framing fault cannot hide by
// agreeing with itself.
#pragma once

#include <cstdio>
#include <string>

// start + body + "*" + two upper-case hex digits of the XOR of the body.
inline std::string Checksummed(const std::string &body, char start = '$') {
    unsigned sum = 0;
    for (unsigned char c : body) sum ^= c;
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", sum & 0xFFu);
    return std::string(1, start) + body + "*" + hex;
}

// A whole line on the wire: the checksummed sentence and CR LF.
inline std::string Framed(const std::string &body, char start = '$') { return Checksummed(body, start) + "\r\n"; }
