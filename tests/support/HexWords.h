// Word forms of the hexadecimal converters of link/StringProcess: 16- and
// 32-bit values to and from upper-case hexadecimal text, by the same rules
// (a fixed count of characters read, anything but '0'-'9' and 'A'-'F' and
// whatever follows a terminator counting as 0; the text result shortest,
// in a static buffer valid until the next call). The program needs only
// the byte forms; these stay for the tests of the conversion rules.
#pragma once

#include <cstdint>

uint16_t ASCIItoUWORD(const char *text);
uint32_t ASCIItoUDWORD(const char *text);
const char *UWORDtoASCII(uint16_t w);
const char *UDWORDtoASCII(uint32_t d);
