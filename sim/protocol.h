// Wire-level helpers of the KMX unit: sentence framing, hex fields, the
// overlay line coding, CRC-16/XMODEM, baud codes and spreadsheet-style
// build dates. Everything here is pure and has no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kmxsim {

// Baud code <-> bit rate, the 21-entry table of the unit's configuration.
// Returns -1 for a code without a rate (or out of range).
int baudRateForCode(int code);
// Returns the code of a bit rate, or -1 when no code has that rate.
int baudCodeForRate(int rate);

// XOR of every byte of the body.
uint8_t nmeaChecksum(std::string_view body);

// "$" + body + "*" + two upper-case hex digits + CR LF. With corrupt set, the
// checksum digits are deliberately wrong.
std::string frameSentence(std::string_view body, bool corrupt = false);

enum class FrameCheck { Good, Missing, Bad };

struct ParsedLine {
    std::string body;  // between the start character and '*' (or the end)
    FrameCheck check = FrameCheck::Missing;
};

// Parses a received line without its line end: "$body*HH" or "$body".
ParsedLine parseLine(std::string_view line);

// Splits a body at its commas; field 0 is the tag.
std::vector<std::string_view> splitFields(std::string_view body);

// Two hex digits per byte; false on an odd length or a non-hex character.
bool parseHexBytes(std::string_view hex, std::vector<uint8_t> &out);
// Whole field as one hex number; false when empty or not hex.
bool parseHexNumber(std::string_view text, uint32_t &value);
// Upper-case hex, two digits per byte.
std::string hexBytes(const uint8_t *data, size_t n);

// CRC-16/XMODEM: polynomial 0x1021, initial value given, MSB first.
uint16_t crc16Xmodem(const uint8_t *data, size_t n, uint16_t crc = 0);

// Overlay line coding: every byte becomes two characters, high half first,
// each half plus 0x30 ('0'..'?').
std::string encodeNibbles(const uint8_t *data, size_t n);
bool decodeNibbles(std::string_view coded, std::vector<uint8_t> &out);
// Check value of an overlay line: sum of the coded characters modulo 256.
uint8_t codedCheck(std::string_view coded);

// 1900-system day number (1 = 1 January 1900, 1900 counted as a leap year),
// kept to 16 bits, and the time of day in 1/65536 day.
uint16_t excelDateU16(int year, int month, int day);
uint16_t excelTimeU16(int hour, int minute, int second);

// The bytes as the simulator's log shows them: CR and LF as "\r" and
// "\n", other control and non-ASCII bytes as "\xHH".
std::string printable(std::string_view bytes);

// Formats with printf-style arguments into a std::string.
std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kmxsim
