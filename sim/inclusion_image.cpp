/*
 * Converts between a per-channel selection of sentence names and the fixed-size binary image that
 * stores it. The image starts with directory tables indexed by channel, followed by a table of
 * pointers, the zero-terminated names they point to, 0xFF filler and a CRC in the last two bytes.
 * buildImage writes this layout and readImage walks it back from directory to pointer to name.
 * Both rely on the same offsets and marker values, so a layout change must be made in both.
 */
#include "sim/inclusion_image.h"

#include <cstring>
#include <string>

#include "sim/protocol.h"

namespace kmxsim {

namespace {

// A name's position here is also its index in a channel's sentence flags, and buildImage stores
// names in this order. Reordering the list changes both the meaning of the flags and the image
// bytes.
constexpr std::array<const char *, kSentenceNames> kNames = {
    "AAM", "ABK", "ABM", "ACA", "ACK", "ACS", "AIR", "ALM", "ALR", "APB", "BBM", "BEC", "BOD", "BWC", "BWR",
    "BWW", "CUR", "DBK", "DBS", "DBT", "DCN", "DPT", "DSC", "DSE", "DSI", "DSR", "DTM", "FSI", "GBS", "GGA",
    "GLC", "GLL", "GMP", "GNS", "GRS", "GSA", "GST", "GSV", "HDG", "HDM", "HDT", "HMR", "HMS", "HPR", "HSC",
    "HTC", "HTD", "LCD", "LR1", "LR2", "LR3", "LRF", "LRI", "MDA", "MHU", "MLA", "MMB", "MSK", "MSS", "MTA",
    "MTW", "MWD", "MWV", "OLN", "OSD", "RMA", "RMB", "RMC", "ROT", "RPM", "RSA", "RSD", "RTE", "SFI", "SSD",
    "STN", "TLB", "TLL", "TTM", "TUT", "TXT", "VBW", "VDM", "VDO", "VDR", "VHW", "VLW", "VPW", "VSD", "VTG",
    "VWR", "VWT", "WCV", "WNC", "WPL", "XDR", "XTE", "XTR", "ZDA", "ZDL", "ZFO", "ZTG"};

// Each directory table holds one 16-bit word per channel and spans 18 bytes, room for nine
// channels. Channel 2's last sentence index, for example, lies at 18 + 2 * 2 = 22.
constexpr size_t kDirFirstSentence = 0;
constexpr size_t kDirLastSentence = 18;
constexpr size_t kDirFirstGroup = 36;
constexpr size_t kDirLastGroup = 54;
constexpr size_t kDirAnyPassed = 72;
constexpr size_t kPointerTable = 90;
constexpr size_t kCrcOffset = kImageSize - 2;

// Words are stored low byte first; the CRC is the exception and is therefore written separately.
void put16(ImageBytes &image, size_t offset, uint16_t value) {
    image[offset] = static_cast<uint8_t>(value & 0xFF);
    image[offset + 1] = static_cast<uint8_t>(value >> 8);
}

uint16_t get16(const ImageBytes &image, size_t offset) {
    return static_cast<uint16_t>(image[offset] | (image[offset + 1] << 8));
}

}  // namespace

const std::array<const char *, kSentenceNames> &sentenceNames() { return kNames; }

int sentenceIndex(std::string_view formatter) {
    for (int i = 0; i < kSentenceNames; ++i)
        if (formatter == kNames[static_cast<size_t>(i)]) return i;
    return -1;
}

Selection selectAll() {
    Selection s;
    for (auto &ch : s) {
        ch.sentence.fill(true);
        ch.proprietary = true;
    }
    return s;
}

Selection selectNone() { return Selection{}; }

// Names are counted first because the text starts right behind the pointer table. If channel 0
// alone passes AAM, GGA and "P", there are 3 names: pointers at 90, 92 and 94 hold 96, 100 and
// 104, the sentence range is 0..1 and the group range 2..2. Returning false leaves a partial image
// without a CRC.
bool buildImage(const Selection &selection, ImageBytes &image) {
    image.fill(0xFF);
    size_t names = 0;
    for (const auto &ch : selection) {
        for (bool f : ch.sentence) names += f ? 1 : 0;
        names += ch.proprietary ? 1 : 0;
    }
    size_t p = kPointerTable;
    size_t t = kPointerTable + 2 * names;
    uint16_t x = 0;
    for (size_t c = 0; c < selection.size(); ++c) {
        const auto &ch = selection[c];
        bool anySentence = false;
        for (bool f : ch.sentence) anySentence = anySentence || f;
        // Sentence names, then the group names (only "P" exists).
        for (int pass = 0; pass < 2; ++pass) {
            size_t firstOff = pass == 0 ? kDirFirstSentence : kDirFirstGroup;
            size_t lastOff = pass == 0 ? kDirLastSentence : kDirLastGroup;
            bool any = pass == 0 ? anySentence : ch.proprietary;
            // An empty range gets marker values instead of indexes, since 0 would be a real
            // pointer index.
            if (!any) {
                put16(image, firstOff + 2 * c, 0xFEFE);
                put16(image, lastOff + 2 * c, 0xFDFD);
                continue;
            }
            put16(image, firstOff + 2 * c, x);
            auto store = [&](const char *name) {
                size_t len = std::strlen(name) + 1;
                // Names must end before the CRC. As the text lies behind the pointers, this check
                // also keeps the pointer table within bounds.
                if (t + len > kCrcOffset) return false;
                put16(image, p, static_cast<uint16_t>(t));
                p += 2;
                ++x;
                std::memcpy(&image[t], name, len);
                t += len;
                return true;
            };
            if (pass == 0) {
                for (size_t i = 0; i < kNames.size(); ++i)
                    if (ch.sentence[i] && !store(kNames[i])) return false;
            } else if (!store("P")) {
                return false;
            }
            // x already points past the last stored name. At least one was stored to get here, so
            // the subtraction cannot wrap.
            put16(image, lastOff + 2 * c, static_cast<uint16_t>(x - 1));
        }
        put16(image, kDirAnyPassed + 2 * c, (anySentence || ch.proprietary) ? 1 : 0);
    }
    // The CRC comes last because it covers everything written above.
    uint16_t crc = imageCrc(image);
    image[kCrcOffset] = static_cast<uint8_t>(crc >> 8);
    image[kCrcOffset + 1] = static_cast<uint8_t>(crc & 0xFF);
    return true;
}

uint16_t imageCrc(const ImageBytes &image) { return crc16Xmodem(image.data(), kCrcOffset); }

uint16_t storedImageCrc(const ImageBytes &image) {
    return static_cast<uint16_t>((image[kCrcOffset] << 8) | image[kCrcOffset + 1]);
}

// A false result can leave selection partly filled. The stored CRC is not consulted here;
// storedImageCrc and imageCrc serve that comparison.
bool readImage(const ImageBytes &image, Selection &selection) {
    selection = selectNone();
    for (size_t c = 0; c < selection.size(); ++c) {
        uint16_t any = get16(image, kDirAnyPassed + 2 * c);
        if (any == 0) continue;
        if (any != 1) return false;
        for (int pass = 0; pass < 2; ++pass) {
            uint16_t first = get16(image, (pass == 0 ? kDirFirstSentence : kDirFirstGroup) + 2 * c);
            uint16_t last = get16(image, (pass == 0 ? kDirLastSentence : kDirLastGroup) + 2 * c);
            if (first == 0xFEFE || last == 0xFDFD) continue;
            if (last < first) return false;
            // The counter is wider than the 16-bit limit, so a last index of 0xFFFF cannot make it
            // wrap and loop forever.
            for (uint32_t x = first; x <= last; ++x) {
                size_t entry = kPointerTable + 2 * x;
                if (entry + 1 >= kImageSize) return false;
                uint16_t ptr = get16(image, entry);
                if (ptr >= kCrcOffset) return false;
                std::string name;
                // Reading stops at a zero byte, at the CRC or after 16 characters, so an
                // unterminated name stays within bounds.
                for (size_t i = ptr; i < kCrcOffset && image[i] != 0 && name.size() < 16; ++i)
                    name += static_cast<char>(image[i]);
                if (pass == 1) {
                    if (name == "P") selection[c].proprietary = true;
                } else {
                    int idx = sentenceIndex(name);
                    // Unknown names are skipped without failing the read.
                    if (idx >= 0) selection[c].sentence[static_cast<size_t>(idx)] = true;
                }
            }
        }
    }
    return true;
}

int usedImageLines(const ImageBytes &image) {
    for (int line = 0; line < 511; ++line) {
        bool allFF = true;
        for (size_t i = 0; i < 16; ++i) allFF = allFF && image[static_cast<size_t>(line) * 16 + i] == 0xFF;
        if (allFF) return line;
    }
    return 511;
}

}  // namespace kmxsim
