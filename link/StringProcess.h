// Upper-case hexadecimal text to numbers and back, as the unit's sentences
// carry most values. Text-to-number reads exactly its fixed count of
// characters; anything but '0'-'9' and 'A'-'F' counts as 0. Number-to-text
// results share one static buffer, valid until the next such call.
#pragma once

#include <cstdint>

char HexNibbleToASCII(uint8_t n);
uint8_t ASCIIToHexNibble(char c);
uint8_t ASCIItoUBYTE(const char *text);
uint16_t ASCIItoUWORD(const char *text);
uint32_t ASCIItoUDWORD(const char *text);
const char *UBYTEtoASCII(uint8_t b);
const char *UWORDtoASCII(uint16_t w);
const char *UDWORDtoASCII(uint32_t d);
