/*
 * Thin 16- and 32-bit wrappers around one hex reader and one hex writer, whose text results share
 * a single buffer.
 */
#include "support/HexWords.h"

#include "link/StringProcess.h"

namespace {

char text[12];

uint32_t ReadHex(const char *s, int digits) {
    uint32_t v = 0;
    bool ended = false;
    for (int i = 0; i < digits; ++i) {
        // After the terminator s is not read again, but shifting goes on: "1A" read as 4 digits
        // gives 0x1A00.
        if (!ended && s[i] == 0) ended = true;
        v = (v << 4) | (ended ? 0u : ASCIIToHexNibble(s[i]));
    }
    return v;
}

const char *WriteHex(uint32_t v) {
    char *p = &text[sizeof text - 1];
    *p = 0;
    do {
        *--p = HexNibbleToASCII(static_cast<uint8_t>(v & 0xF));
        v >>= 4;
    } while (v != 0);
    return p;
}

}  // namespace

uint16_t ASCIItoUWORD(const char *s) { return static_cast<uint16_t>(ReadHex(s, 4)); }
uint32_t ASCIItoUDWORD(const char *s) { return ReadHex(s, 8); }
const char *UWORDtoASCII(uint16_t w) { return WriteHex(w); }
const char *UDWORDtoASCII(uint32_t d) { return WriteHex(d); }
