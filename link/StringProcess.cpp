/*
 * Converts between bytes and hexadecimal text and judges sentence checksums. All hex reading here
 * ends in HexDigitValue, and the callers differ only in whether a bad digit counts as 0 or refuses
 * the whole text. The checksum is a small state machine: start it, feed it the characters one by
 * one, then ask for the result, as CheckSentenceText does for a line held in memory.
 */
#include "link/StringProcess.h"

namespace {
char text[3];

// The order matters: FeedChecksum steps from the first digit to the second and on to done by
// adding 1.
enum { CK_TEXT = 0, CK_DIGIT1 = 1, CK_DIGIT2 = 2, CK_DONE = 3, CK_SPOILT = 4 };
}  // namespace

char HexNibbleToASCII(uint8_t n) {
    n &= 0x0F;
    return static_cast<char>(n < 10 ? '0' + n : 'A' + n - 10);
}

uint8_t ASCIIToHexNibble(char c) {
    int d = HexDigitValue(c);
    return static_cast<uint8_t>(d < 0 ? 0 : d);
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

int HexDigitValue(char c, HexCase letters) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (letters == HEX_ANY_CASE && c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Eight digits are the most that fit 32 bits. On failure *value is left untouched.
int ReadHexDigits(const char *s, int digits, uint32_t *value, HexCase letters) {
    if (s == nullptr || digits < 1 || digits > 8) return 0;
    uint32_t v = 0;
    for (int i = 0; i < digits; ++i) {
        int d = HexDigitValue(s[i], letters);
        if (d < 0) return 0;
        v = v << 4 | static_cast<uint32_t>(d);
    }
    *value = v;
    return 1;
}

int ReadHexField(const char *s, uint32_t *value) {
    if (s == nullptr) return 0;
    // Counting goes to nine at most, enough to tell that a field is too long without running
    // through the rest of it.
    int digits = 0;
    while (digits <= 8 && s[digits] != 0) ++digits;
    if (digits == 0 || digits > 8) return 0;
    return ReadHexDigits(s, digits, value);
}

void StartChecksum(ChecksumReader *r) {
    r->sum = 0;
    r->given = 0;
    r->state = CK_TEXT;
}

void FeedChecksum(ChecksumReader *r, uint8_t c) {
    switch (r->state) {
        case CK_TEXT:
            if (c == '*')
                r->state = CK_DIGIT1;
            else
                r->sum ^= c;
            return;
        case CK_DIGIT1:
        case CK_DIGIT2: {
            int d = HexDigitValue(static_cast<char>(c));
            if (d < 0) {
                r->state = CK_SPOILT;
                return;
            }
            // For "$A*41" the sum is 0x41; the digits make given 0x04 and then 0x41, and the
            // verdict is good.
            r->given = static_cast<uint8_t>(r->given << 4 | d);
            ++r->state;
            return;
        }
        default:
            // Anything after the two digits, before the line end.
            r->state = CK_SPOILT;
            return;
    }
}

ChecksumVerdict ChecksumResult(const ChecksumReader *r) {
    if (r->state == CK_TEXT) return CHECKSUM_NONE;
    // A line that ends before its second digit is still in a digit state and so counts as bad.
    return r->state == CK_DONE && r->given == r->sum ? CHECKSUM_GOOD : CHECKSUM_BAD;
}

ChecksumVerdict CheckSentenceText(const char *s, int length) {
    ChecksumReader r;
    StartChecksum(&r);
    // Starts at 1 because the start character is not part of the sum; a length of 0 or 1 feeds
    // nothing and gives CHECKSUM_NONE.
    for (int i = 1; i < length; ++i) FeedChecksum(&r, static_cast<uint8_t>(s[i]));
    return ChecksumResult(&r);
}
