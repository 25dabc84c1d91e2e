#include "link/StringProcess.h"

namespace {
char text[12];

uint32_t ReadHex(const char *s, int digits) {
    // The terminator counts as a 0 digit like any other non-hex character;
    // reading stops there so that a short text is never read past its end.
    uint32_t v = 0;
    bool ended = false;
    for (int i = 0; i < digits; ++i) {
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

char HexNibbleToASCII(uint8_t n) {
    n &= 0x0F;
    return static_cast<char>(n < 10 ? '0' + n : 'A' + n - 10);
}

uint8_t ASCIIToHexNibble(char c) {
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
    return 0;
}

uint8_t ASCIItoUBYTE(const char *s) { return static_cast<uint8_t>(ReadHex(s, 2)); }
uint16_t ASCIItoUWORD(const char *s) { return static_cast<uint16_t>(ReadHex(s, 4)); }
uint32_t ASCIItoUDWORD(const char *s) { return ReadHex(s, 8); }

const char *UBYTEtoASCII(uint8_t b) {
    text[0] = HexNibbleToASCII(static_cast<uint8_t>(b >> 4));
    text[1] = HexNibbleToASCII(b);
    text[2] = 0;
    return text;
}

const char *UWORDtoASCII(uint16_t w) { return WriteHex(w); }
const char *UDWORDtoASCII(uint32_t d) { return WriteHex(d); }
