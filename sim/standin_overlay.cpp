#include "sim/standin_overlay.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace kmxsim {

const char kStandinHeader[] = "STAND-IN NOT UNIT CODE";

namespace {

// One S-record: type, address of addressBytes bytes, data; CR LF.
std::string record(char type, uint32_t address, int addressBytes, const std::vector<uint8_t> &data) {
    std::vector<uint8_t> bytes;
    // The length byte counts what follows it: address, data and checksum. The S8 record, with 3
    // address bytes and no data, has 4.
    bytes.push_back(static_cast<uint8_t>(addressBytes + data.size() + 1));
    for (int i = addressBytes - 1; i >= 0; --i) bytes.push_back(static_cast<uint8_t>(address >> (8 * i)));
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (uint8_t b : bytes) sum += b;
    // Low byte of the ones' complement of the sum, length byte included: 04 00 00 00 gives FB.
    bytes.push_back(static_cast<uint8_t>(~sum));
    std::string line = std::string("S") + type;
    char hex[3];
    for (uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, "%02X", b);
        line += hex;
    }
    return line + "\r\n";
}

}  // namespace

std::string standinOverlayText(OverlayRole role) {
    // Repeated as the data of the S2 record below; change both together.
    const uint32_t first = 0x0280;
    const uint32_t last = role == OverlayRole::Programming ? 0x08B1 : 0x0717;
    const int records = role == OverlayRole::Programming ? 104 : 79;
    std::string text =
        record('0', 0, 2, std::vector<uint8_t>(kStandinHeader, kStandinHeader + std::strlen(kStandinHeader)));
    // The block split as evenly as the record count allows (at most 16 bytes
    // each); the bytes themselves spell the stand-in's name over and over.
    static const char kFill[] = "QUAYDESK STAND-IN OVERLAY, NOT FOR A REAL UNIT. ";
    uint32_t total = last - first + 1;
    uint32_t address = first;
    size_t fill = 0;
    for (int r = 0; r < records; ++r) {
        // The first total % records records carry one byte more, so the lengths add up exactly:
        // 1586 bytes over 104 records make 26 of 16 and 78 of 15.
        uint32_t n = total / records + (static_cast<uint32_t>(r) < total % records ? 1 : 0);
        std::vector<uint8_t> data;
        for (uint32_t i = 0; i < n; ++i) data.push_back(static_cast<uint8_t>(kFill[fill++ % (sizeof kFill - 1)]));
        text += record('1', address, 2, data);
        address += n;
    }
    // The entry vector: where the block starts.
    text += record('2', 0xFFFFDC, 3, {0x00, 0x00, 0x02, 0x80});
    text += record('8', 0, 3, {});
    return text;
}

// Creates one directory level at most. A failure on the second file leaves the first in place.
bool writeStandinOverlays(const std::string &dir, std::string *error) {
    std::error_code made;
    std::filesystem::create_directory(dir, made);
    if (made) {
        *error = dir + ": " + made.message();
        return false;
    }
    const struct {
        OverlayRole role;
        const char *name;
    } files[] = {{OverlayRole::Programming, "programming-overlay.s19"},
                 {OverlayRole::MemoryTest, "memory-test-overlay.s19"}};
    for (const auto &f : files) {
        std::string path = dir + "/" + f.name;
        FILE *out = std::fopen(path.c_str(), "wb");
        if (!out) {
            *error = path + ": " + std::strerror(errno);
            return false;
        }
        std::string text = standinOverlayText(f.role);
        bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
        // Buffered bytes may be written only at fclose, so its failure counts as a write failure.
        if (std::fclose(out) != 0) ok = false;
        if (!ok) {
            *error = path + ": write failed";
            return false;
        }
    }
    return true;
}

}  // namespace kmxsim
