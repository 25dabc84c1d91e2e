#include "link/StringProcess.h"

namespace {
char text[3];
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

uint8_t ASCIItoUBYTE(const char *s) {
    // The terminator counts as a 0 digit like any other non-hex character;
    // reading stops there so that a short text is never read past its end.
    uint8_t high = ASCIIToHexNibble(s[0]);
    uint8_t low = s[0] != 0 ? ASCIIToHexNibble(s[1]) : 0;
    return static_cast<uint8_t>((high << 4) | low);
}

const char *UBYTEtoASCII(uint8_t b) {
    text[0] = HexNibbleToASCII(static_cast<uint8_t>(b >> 4));
    text[1] = HexNibbleToASCII(b);
    text[2] = 0;
    return text;
}
