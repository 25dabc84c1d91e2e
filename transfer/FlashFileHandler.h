// Overlay images.
#pragma once

#include <cstdint>

// One line of a download through the unit's bootloader: an overlay record or
// sixteen bytes of the inclusion-list image. A count of 0 ends a line array.
struct DownloadLine {
    int32_t count;  // data bytes + 4 (the count byte and three address bytes)
    int32_t address;
    uint8_t data[16];
    uint8_t checksum;
};

void InitFlashFileHandler(void);
void CloseFlashFileHandler(void);

// 1 when the embedded Programming Overlay image parsed into valid lines.
extern int _ProgramOverlayDataValid;
