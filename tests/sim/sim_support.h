// Helpers shared by the simulator tests: a unit driven by a fake clock and
// the tool's side of the exchanges, built by hand from the wire format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/protocol.h"
#include "sim/unit.h"

namespace simtest {

using namespace kmxsim;

// Options of a unit without traffic.
inline UnitOptions quiet(int product = kProductKmxD) {
    UnitOptions o;
    o.identity = defaultIdentity(product);
    o.traffic = false;
    return o;
}

// A unit whose clock the test moves.
struct Bench {
    explicit Bench(UnitOptions options = quiet()) : unit(options) { unit.tick(0); }

    // Sends a framed sentence and returns what the unit answered at once.
    std::string send(const std::string &body) { return raw(frameSentence(body)); }
    std::string raw(const std::string &bytes) {
        unit.feed(bytes);
        return unit.takeOutput();
    }
    // Moves the clock forward and returns the output produced meanwhile.
    std::string advance(uint64_t ms, uint64_t step = 10) {
        std::string out;
        for (uint64_t t = 0; t < ms; t += step) {
            now += step;
            unit.tick(now);
            out += unit.takeOutput();
        }
        return out;
    }

    Unit unit;
    uint64_t now = 0;
};

// Splits output into its CR LF terminated lines (without the line ends).
inline std::vector<std::string> lines(const std::string &out) {
    std::vector<std::string> result;
    size_t start = 0;
    for (;;) {
        size_t end = out.find("\r\n", start);
        if (end == std::string::npos) break;
        result.push_back(out.substr(start, end - start));
        start = end + 2;
    }
    return result;
}

// The body of a framed line whose checksum is right, "" otherwise.
inline std::string checkedBody(const std::string &line) {
    ParsedLine p = parseLine(line);
    return p.check == FrameCheck::Good ? p.body : std::string();
}

inline std::string withChecksum(const std::string &body) {
    std::string f = frameSentence(body);
    return f.substr(0, f.size() - 2);
}

// One overlay line as the tool sends it: "$" prefix, coded message, "*",
// coded check, LF.
inline std::string codedLine(const std::string &prefix, const std::vector<uint8_t> &message) {
    std::string coded = encodeNibbles(message.data(), message.size());
    uint8_t check = codedCheck(coded);
    return "$" + prefix + coded + "*" + encodeNibbles(&check, 1) + "\n";
}

// The message of a download line: count, three address bytes, data.
inline std::vector<uint8_t> lineMessage(uint32_t address, const std::vector<uint8_t> &data) {
    std::vector<uint8_t> m;
    m.reserve(data.size() + 4);
    m.push_back(static_cast<uint8_t>(data.size() + 4));
    m.push_back(static_cast<uint8_t>(address >> 16));
    m.push_back(static_cast<uint8_t>(address >> 8));
    m.push_back(static_cast<uint8_t>(address));
    for (uint8_t b : data) m.push_back(b);
    return m;
}

// The lines of an overlay loading `bytes` bytes from 0x0280 plus its
// four-byte entry vector at 0xFFFFDC.
inline std::vector<std::string> overlayLines(uint32_t bytes) {
    std::vector<std::string> out;
    for (uint32_t a = 0x0280; a < 0x0280 + bytes; a += 16) {
        uint32_t n = std::min<uint32_t>(16, 0x0280 + bytes - a);
        std::vector<uint8_t> data(n);
        for (uint32_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>((a + i) * 7);
        out.push_back(codedLine("PQVRIOL,", lineMessage(a, data)));
    }
    out.push_back(codedLine("PQVRIOL,", lineMessage(0xFFFFDC, {0x02, 0x80, 0x00, 0x00})));
    return out;
}

constexpr uint32_t kProgrammingOverlayBytes = 1584;  // 0x0280..0x08B1
constexpr uint32_t kMemoryTestOverlayBytes = 1175;   // 0x0280..0x0717

inline const char *kAckOk = "$PQVRAOLG\r\n";
inline const char *kAckBad = "$PQVRAOLB\r\n";

}  // namespace simtest
