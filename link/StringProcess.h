// Upper-case hexadecimal text to bytes and back, as the unit's sentences
// carry most values. Text-to-number reads exactly two characters; anything
// but '0'-'9' and 'A'-'F' counts as 0, and so does a terminator and what
// would follow it. The number-to-text result is a static buffer, valid until
// the next call.
#pragma once

#include <cstdint>

char HexNibbleToASCII(uint8_t n);
uint8_t ASCIIToHexNibble(char c);
uint8_t ASCIItoUBYTE(const char *text);
const char *UBYTEtoASCII(uint8_t b);
