// Arbitrary overlay image text through the S-record reader (the text of an
// overlay file, read from memory here for speed); and the same bytes, cut into a line, through the line
// parser into a line record of its own allocation, so that any write past
// the record is caught. An accepted image must end with its end mark and
// hold only records of 4..20 bytes at allowed addresses.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "transfer/FlashFileHandler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    int which = size > 0 && (data[0] & 1) ? MEMTEST_OVERLAY : PROGRAM_OVERLAY;
    int result = ReadHexTextData(which, reinterpret_cast<const char *>(data), size);
    const DownloadLine *image = which == PROGRAM_OVERLAY ? GetProgramOverlayPtr() : GetMemoryTestOverlayPtr();
    if (result == 0) {
        int n = 0;
        while (n < OVERLAY_IMAGE_LINES && image[n].count != 0) {
            const DownloadLine &l = image[n];
            if (l.count < 4 || l.count > 4 + DOWNLOAD_DATA_BYTES) __builtin_trap();
            if (CheckAddress(l.address, which) != 0 || CheckAddress(l.address + l.count - 5, which) != 0)
                __builtin_trap();
            ++n;
        }
        if (n == 0 || n == OVERLAY_IMAGE_LINES) __builtin_trap();
    } else if (image[0].count != 0) {
        __builtin_trap();  // a refused image must hold nothing to send
    }

    // One line of at most 63 characters, terminated, in a buffer of its own.
    size_t len = size < HEX_LINE_BUFFER - 1 ? size : HEX_LINE_BUFFER - 1;
    std::unique_ptr<char[]> line(new char[len + 1]);
    std::memcpy(line.get(), data, len);
    line[len] = 0;
    std::unique_ptr<DownloadLine> record(new DownloadLine{});
    int r = ParseLineBuffer(line.get(), record.get());
    if (r == 0 && (record->count < 4 || record->count > 4 + DOWNLOAD_DATA_BYTES)) __builtin_trap();
    return 0;
}
