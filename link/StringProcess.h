// Upper-case hexadecimal text to bytes and back, as the unit's sentences
// carry most values, and the checksum rule of every received sentence.
//
// The unit writes its numbers and every sentence's checksum in upper-case
// hex; a lower-case letter is not a hex digit in a sentence. Every reader of
// hex in the program goes through HexDigitValue, so a field or a checksum
// that one place refuses no other place takes.
//
// ASCIItoUBYTE reads exactly two characters; anything but '0'-'9' and
// 'A'-'F' counts as 0, and so does a terminator and what would follow it.
// The number-to-text result is a static buffer, valid until the next call.
#pragma once

#include <cstdint>

char HexNibbleToASCII(uint8_t n);
uint8_t ASCIIToHexNibble(char c);
uint8_t ASCIItoUBYTE(const char *text);
const char *UBYTEtoASCII(uint8_t b);

// The one hex reader. A digit: '0'-'9' and 'A'-'F' give 0..15; with
// HEX_ANY_CASE also 'a'-'f' (the S-record files, whose format allows it);
// anything else -1.
enum HexCase { HEX_UPPER_CASE, HEX_ANY_CASE };
int HexDigitValue(char c, HexCase letters = HEX_UPPER_CASE);
// Exactly `digits` (1..8) hex digits at text into *value: 1, or 0 when one of
// them is not a digit (a terminator included, so nothing past it is read).
int ReadHexDigits(const char *text, int digits, uint32_t *value, HexCase letters = HEX_UPPER_CASE);
// A whole field of 1..8 upper-case hex digits and nothing else: 1, or 0 for
// an empty field, a sign, a blank, a "0x", a ninth digit or any other
// character.
int ReadHexField(const char *text, uint32_t *value);

// The checksum rule, for the split into fields, the channel copy, the line
// watch of the serial layer and the TCP feed alike: the characters between
// the start character and '*' are XORed, and '*' is followed by exactly two
// upper-case hex digits of that XOR and then the line end. A line without
// '*' carries no checksum; '*' with no digits, one digit, three digits, a
// lower-case or a non-hex digit is a bad checksum.
enum ChecksumVerdict { CHECKSUM_GOOD = 0, CHECKSUM_NONE = 1, CHECKSUM_BAD = 2 };
// Fed one character at a time, for readers that see a sentence byte by byte.
struct ChecksumReader {
    uint8_t sum;
    uint8_t given;
    int8_t state;  // 0 text, 1 and 2 the digits, 3 past them, 4 spoilt
};
void StartChecksum(ChecksumReader *reader);
// A character after the start character and before the line end.
void FeedChecksum(ChecksumReader *reader, uint8_t c);
ChecksumVerdict ChecksumResult(const ChecksumReader *reader);
// The verdict on a sentence held as text, its start character first and its
// line end (if any) left out: length characters of text.
ChecksumVerdict CheckSentenceText(const char *text, int length);
