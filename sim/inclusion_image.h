// The unit's stored inclusion list: an 8192-byte image of sentence names per
// channel with a directory, a name pointer table and a CRC in its last two
// bytes. The unit builds its factory image with this code, answers the
// read-back request from it and filters its channels' sentences through it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kmxsim {

constexpr size_t kImageSize = 8192;
constexpr int kSentenceNames = 102;
constexpr int kImageChannels = 5;  // channel 0 (the PC port) and NMEA inputs 1..4

using ImageBytes = std::array<uint8_t, kImageSize>;

// The 102 three-letter formatters the unit knows, in ascending order.
const std::array<const char *, kSentenceNames> &sentenceNames();
// Index of a formatter in that table, or -1.
int sentenceIndex(std::string_view formatter);

// What one channel passes: a flag per table sentence and the proprietary flag.
struct ChannelSelection {
    std::array<bool, kSentenceNames> sentence{};
    bool proprietary = false;
    bool operator==(const ChannelSelection &) const = default;
};

using Selection = std::array<ChannelSelection, kImageChannels>;

Selection selectAll();
Selection selectNone();

// Builds the image: directory, pointers, names, CRC over 0..8189 stored high
// byte first at 8190. Returns false only if the names would not fit.
bool buildImage(const Selection &selection, ImageBytes &image);

uint16_t imageCrc(const ImageBytes &image);        // computed over bytes 0..8189
uint16_t storedImageCrc(const ImageBytes &image);  // bytes 8190 (high), 8191 (low)

// Reads an image back into a selection (names not in the table are ignored).
// False when the image is not programmed or its directory is inconsistent.
bool readImage(const ImageBytes &image, Selection &selection);

// Number of 16-byte lines before the first line whose bytes are all 0xFF
// (at most 511; line 511 holds the CRC).
int usedImageLines(const ImageBytes &image);

}  // namespace kmxsim
