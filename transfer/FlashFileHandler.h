// Overlay images: the two programs the unit's bootloader loads (the
// Programming Overlay and the Memory Test Overlay), read at start-up from
// Motorola S-record files in the overlay folder and checked record by record.
//
// The program carries no overlay of its own: the images are the unit maker's
// code for the unit's processor. They are read from
//   <overlay folder>/programming-overlay.s19
//   <overlay folder>/memory-test-overlay.s19
// where the overlay folder is the one SetOverlayDirectory names; else, on an
// installed program, the first folder of SetOverlaySearchFolders' list that
// holds the file; else <program directory>/overlays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hardware/DownloadLine.h"

enum {
    OVERLAY_IMAGE_LINES = 128,  // 127 data lines and the end mark
    HEX_LINE_BUFFER = 64,       // 63 characters and the terminator
    OVERLAY_TEXT_SIZE = 16384,  // largest overlay file read, terminator included
};

enum { PROGRAM_OVERLAY = 0, MEMTEST_OVERLAY = 1 };

struct OverlayImage {
    DownloadLine line[OVERLAY_IMAGE_LINES];
};

// 1 when the image was read without error (only then may it be sent).
extern int _ProgramOverlayDataValid;
extern int _MemTestOverlayDataValid;

// ReadHexFileData results beyond the record errors of ParseLineBuffer.
enum {
    HEX_ADDRESS_REFUSED = -4,    // a record's first or last byte outside the allowed addresses
    HEX_NO_DATA = -5,            // no data record in the image
    HEX_FILE_MISSING = -6,       // the file cannot be opened or read
    HEX_FILE_TOO_LARGE = -7,     // longer than OVERLAY_TEXT_SIZE - 1 bytes
    HEX_LINE_TOO_LONG = -19,     // a line of more than 63 characters
    HEX_TOO_MANY_DATA = -20,     // a record of more than 16 data bytes, or fewer than none
    HEX_TOO_MANY_LINES = -21,    // more than 127 data records
    HEX_RECORD_TOO_SHORT = -22,  // fewer hex pairs than the record's count byte says
};

// Reads both images from their files. Missing or faulty files are noted in
// the connection log; nothing waits on the user.
void InitFlashFileHandler(void);
// 0 when image `which` is valid. Otherwise tells the user, in a pop-up,
// that the job needs the maker's file, where it goes or what is wrong with
// it, and returns 1: the caller then sends nothing.
int RefuseWithoutOverlay(int which);
void CloseFlashFileHandler(void);

// The folder the two files are read from; null or empty: <program dir>/overlays.
// Takes effect at the next InitFlashFileHandler or ReadHexFileData.
void SetOverlayDirectory(const char *directory);
// Without an overlay folder, each file is looked for in these folders in
// order; where none holds it, the first one is named as its place. Empty (the
// default): <program dir>/overlays. Takes effect like SetOverlayDirectory.
void SetOverlaySearchFolders(const std::vector<std::string> &folders);
// The full path of image `which`'s file (static buffer, valid until the next call).
const char *GetOverlayFilePath(int which);

DownloadLine *GetProgramOverlayPtr(void);
DownloadLine *GetMemoryTestOverlayPtr(void);

// Reads image `which` (0 Programming Overlay, 1 Memory Test Overlay) from its
// file into its image: 0, or a negative result (ParseLineBuffer's or the
// HEX_ codes above).
int ReadHexFileData(int which);
// The same from text in memory (length bytes; a zero byte ends it sooner).
int ReadHexTextData(int which, const char *data, size_t length);
// Parses one S-record line (terminated) into one line record: 0 data record
// stored, 1 record without data (S0, S8, S9), negative on error.
int ParseLineBuffer(const char *line, DownloadLine *lineRecord);
// 0 when the address may be loaded for image `which`, -3 when not.
int CheckAddress(int32_t address, int which);
// A short text for a ReadHexFileData result.
const char *HexFileErrorText(int result);
