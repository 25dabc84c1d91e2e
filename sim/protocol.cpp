/*
 * Holds the coding helpers for the simulator's sentences and downloads: baud codes, checksum
 * framing, hex and nibble text, a CRC, date and time numbers and printf-style strings. The
 * functions keep no state between calls, and the parsers report bad input through their result. A
 * body that parseLine has checked can be cut up by splitFields, whose views point into the
 * caller's text, so that text must outlive them.
 */
#include "sim/protocol.h"

#include <array>
#include <cstdarg>
#include <cstdio>

namespace kmxsim {

namespace {

// The index is the code, so code 4 is 19200 and code 13 is 31250. An entry of -1 marks a code
// without a rate; moving entries would change the codes.
constexpr std::array<int, 21> kBaudRates = {1200,   2400,   4800,   9600,   19200,   38400, 57600,
                                            115200, 230400, 460800, 921600, -1,      -1,    31250,
                                            62500,  125000, 250000, 500000, 1000000, -1,    -1};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

constexpr char kHex[] = "0123456789ABCDEF";

}  // namespace

int baudRateForCode(int code) {
    if (code < 0 || code >= static_cast<int>(kBaudRates.size())) return -1;
    return kBaudRates[static_cast<size_t>(code)];
}

int baudCodeForRate(int rate) {
    // Without this test a rate of -1 would match the first unused entry and return 11.
    if (rate <= 0) return -1;
    for (size_t i = 0; i < kBaudRates.size(); ++i)
        if (kBaudRates[i] == rate) return static_cast<int>(i);
    return -1;
}

uint8_t nmeaChecksum(std::string_view body) {
    uint8_t sum = 0;
    for (char c : body) sum ^= static_cast<uint8_t>(c);
    return sum;
}

std::string frameSentence(std::string_view body, bool corrupt) {
    uint8_t sum = nmeaChecksum(body);
    // Flipping fixed bits gives a sum that differs from the right one in every case, yet is still
    // written as two valid digits.
    if (corrupt) sum ^= 0x5A;
    std::string out;
    out.reserve(body.size() + 6);
    out += '$';
    out += body;
    out += '*';
    out += kHex[sum >> 4];
    out += kHex[sum & 0x0F];
    out += "\r\n";
    return out;
}

ParsedLine parseLine(std::string_view line) {
    ParsedLine result;
    if (!line.empty() && (line.front() == '$' || line.front() == '!')) line.remove_prefix(1);
    // The last star counts, so an earlier one stays part of the body. "$AB*03" is Good, as 0x41 ^
    // 0x42 is 0x03; "$AB*3" is Bad and "$AB" is Missing. The line end must be gone already, since
    // it would count as extra digits.
    size_t star = line.rfind('*');
    if (star == std::string_view::npos) {
        result.body = std::string(line);
        result.check = FrameCheck::Missing;
        return result;
    }
    result.body = std::string(line.substr(0, star));
    std::string_view digits = line.substr(star + 1);
    // The unit takes only upper-case checksum digits, as the tool sends them.
    if (digits.size() != 2 || hexDigit(digits[0]) < 0 || hexDigit(digits[1]) < 0 ||
        (digits[0] >= 'a' && digits[0] <= 'f') || (digits[1] >= 'a' && digits[1] <= 'f')) {
        result.check = FrameCheck::Bad;
        return result;
    }
    uint8_t given = static_cast<uint8_t>(hexDigit(digits[0]) * 16 + hexDigit(digits[1]));
    result.check = given == nmeaChecksum(result.body) ? FrameCheck::Good : FrameCheck::Bad;
    return result;
}

std::vector<std::string_view> splitFields(std::string_view body) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        size_t comma = body.find(',', start);
        if (comma == std::string_view::npos) {
            // The rest after the last comma is a field too, even when empty: "A,,B" gives three
            // fields and an empty body gives one.
            fields.push_back(body.substr(start));
            break;
        }
        fields.push_back(body.substr(start, comma - start));
        start = comma + 1;
    }
    return fields;
}

bool parseHexBytes(std::string_view hex, std::vector<uint8_t> &out) {
    // On failure out no longer has its old content and may hold the bytes decoded before the bad
    // digit.
    out.clear();
    if (hex.size() % 2 != 0) return false;
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = hexDigit(hex[i]);
        int lo = hexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return true;
}

bool parseHexNumber(std::string_view text, uint32_t &value) {
    // Eight digits fill 32 bits, so the sum below cannot overflow. The caller's value is left
    // alone on failure.
    if (text.empty() || text.size() > 8) return false;
    uint32_t v = 0;
    for (char c : text) {
        int d = hexDigit(c);
        if (d < 0) return false;
        v = v * 16 + static_cast<uint32_t>(d);
    }
    value = v;
    return true;
}

std::string hexBytes(const uint8_t *data, size_t n) {
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        out += kHex[data[i] >> 4];
        out += kHex[data[i] & 0x0F];
    }
    return out;
}

// Works from the top bit down with polynomial 0x1021. The crc argument is the starting value, so
// data in pieces can be checked by passing one result on to the next call.
uint16_t crc16Xmodem(const uint8_t *data, size_t n, uint16_t crc) {
    for (size_t i = 0; i < n; ++i) {
        crc ^= static_cast<uint16_t>(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
    }
    return crc;
}

std::string encodeNibbles(const uint8_t *data, size_t n) {
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        // Each half byte becomes a character from 0x30 to 0x3F: 0xA7 is sent as 0x3A 0x37, and
        // codedCheck over these two gives 0x71.
        out += static_cast<char>(0x30 + (data[i] >> 4));
        out += static_cast<char>(0x30 + (data[i] & 0x0F));
    }
    return out;
}

bool decodeNibbles(std::string_view coded, std::vector<uint8_t> &out) {
    out.clear();
    if (coded.size() % 2 != 0) return false;
    for (size_t i = 0; i < coded.size(); i += 2) {
        auto hi = static_cast<uint8_t>(coded[i]);
        auto lo = static_cast<uint8_t>(coded[i + 1]);
        if (hi < 0x30 || hi > 0x3F || lo < 0x30 || lo > 0x3F) return false;
        out.push_back(static_cast<uint8_t>(((hi - 0x30) << 4) | (lo - 0x30)));
    }
    return true;
}

uint8_t codedCheck(std::string_view coded) {
    unsigned sum = 0;
    for (char c : coded) sum += static_cast<uint8_t>(c);
    return static_cast<uint8_t>(sum & 0xFF);
}

uint16_t excelDateU16(int year, int month, int day) {
    int y = year - 1900;
    int q = y / 4;
    int r = y - 4 * q;
    // Four years have 1461 days, and the leap day falls in the first year of each group, hence the
    // extra 1 when r is not 0. For 1 March 2024, q is 31 and r is 0: 45291 + 1, plus 31 and 29 for
    // the months, gives 45352. Year 1900 counts as a leap year, as in Excel.
    long days = 1461L * q + 365L * r + 1 + (r != 0 ? 1 : 0);
    static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30};
    if (month >= 1 && month <= 12) {
        for (int m = 1; m < month; ++m) days += (m == 2) ? (r == 0 ? 29 : 28) : kMonthDays[m - 1];
    }
    days += day - 1;
    return static_cast<uint16_t>(days & 0xFFFF);
}

uint16_t excelTimeU16(int hour, int minute, int second) {
    double t = hour * 3600.0 + minute * 60.0 + second;
    // The time is a fraction of a day in 65536 steps of about 1.3 s, rounded down; 12:00:00 gives
    // 32768.
    auto v = static_cast<long>(65536.0 * (t / 86400.0));
    return static_cast<uint16_t>(v & 0xFFFF);
}

std::string printable(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        auto b = static_cast<uint8_t>(c);
        if (b == '\r')
            out += "\\r";
        else if (b == '\n')
            out += "\\n";
        else if (b < 0x20 || b >= 0x7F)
            out += format("\\x%02X", b);
        else
            out += c;
    }
    return out;
}

std::string format(const char *fmt, ...) {
    char buffer[512];
    va_list args;
    va_start(args, fmt);
    int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    if (n < 0) return {};
    if (static_cast<size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<size_t>(n));
    // The text did not fit, so it is formatted again at the length just learned. The first pass
    // used up args, hence the new va_start; the extra byte takes the terminating zero and is cut
    // off afterwards.
    std::string big(static_cast<size_t>(n) + 1, '\0');
    va_start(args, fmt);
    std::vsnprintf(big.data(), big.size(), fmt, args);
    va_end(args);
    big.resize(static_cast<size_t>(n));
    return big;
}

}  // namespace kmxsim
