// One line of a download to the unit's bootloader: an overlay record, or 16
// bytes of the inclusion list image. The overlay images and the inclusion
// list image are both laid out in these lines.
#pragma once

#include <cstdint>

enum { DOWNLOAD_DATA_BYTES = 16 };  // data bytes a line record holds

// A count of 0 ends a line array.
struct DownloadLine {
    int32_t count;    // data bytes + 4 (the count byte and three address bytes)
    int32_t address;  // load address, 24 bits used
    uint8_t data[DOWNLOAD_DATA_BYTES];
    uint8_t checksum;  // as read; kept, not sent
};
