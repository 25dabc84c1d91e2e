#include "transfer/FlashFileHandler.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/toolkit/Toolkit.h"
#include "hardware/ConnectionLog.h"
#include "link/StringProcess.h"

int _ProgramOverlayDataValid;
int _MemTestOverlayDataValid;

namespace {

OverlayImage images[2];
char overlayDir[MAX_PATHNAME_LEN];
// Folders looked in, in order, when no overlay folder is named (an installed
// program); empty: <program dir>/overlays.
std::vector<std::string> searchFolders;
char filePath[MAX_PATHNAME_LEN + 64];
// The file's text, one image at a time; a zero byte ends it.
char text[OVERLAY_TEXT_SIZE];
// What the start-up read of each file gave.
int readResult[2] = {HEX_FILE_MISSING, HEX_FILE_MISSING};

// Parser state between lines, and between the two images: the restart flag
// clears the other three before the next line, so an image that failed
// leaves nothing behind for the next one.
int restart;
int headerOpen;
int s8Seen;
int s9Seen;

const char *const fileNames[2] = {"programming-overlay.s19", "memory-test-overlay.s19"};
const char *const imageNames[2] = {"Programming Overlay", "Memory Test Overlay"};

// `digits` hex digits at p into *value; false when one is not a hex digit
// (a terminator included, so the read never runs past the line). S-record
// files may be written in either case.
bool ReadHex(const char *p, int digits, uint32_t *value) { return ReadHexDigits(p, digits, value, HEX_ANY_CASE) != 0; }

// The folder the two files are looked for in; with a search list, the first
// one (where the user's own files go).
void OverlayFolder(char *folder, size_t size) {
    if (overlayDir[0] != 0) {
        std::snprintf(folder, size, "%s", overlayDir);
    } else if (!searchFolders.empty()) {
        std::snprintf(folder, size, "%s", searchFolders[0].c_str());
    } else {
        char dir[MAX_PATHNAME_LEN] = "";
        GetProjectDir(dir);
        std::snprintf(folder, size, "%s/overlays", dir);
    }
}

// Loads the file of image `which` into `text`: 0, or a HEX_ file error.
int LoadText(int which) {
    text[0] = 0;
    long size = 0;
    const char *path = GetOverlayFilePath(which);
    if (GetFileInfo(path, &size) != 1) return HEX_FILE_MISSING;
    if (size > OVERLAY_TEXT_SIZE - 1) return HEX_FILE_TOO_LARGE;
    int n = FileToArray(path, text, OVERLAY_TEXT_SIZE - 1);
    if (n < 0) return HEX_FILE_MISSING;
    text[n] = 0;
    return 0;
}

void LogReadFailure(int which, int result) {
    char line[MAX_PATHNAME_LEN + 160];
    std::snprintf(line, sizeof line, " %s not loaded from %s: %s", imageNames[which], GetOverlayFilePath(which),
                  HexFileErrorText(result));
    AddToConnStatusBox(line);
}

// Parses the text loaded for image `which` into its image.
int ParseHexText(int which) {
    OverlayImage &image = images[which];
    image.line[0].count = 0;
    // Each image is read on its own: one that ended without its end record
    // leaves no open header behind for the next.
    restart = 1;
    char line[HEX_LINE_BUFFER];
    int used = 0;
    int current = 0;
    for (const char *p = text; *p != 0; ++p) {
        if (*p != '\n') {
            if (used == HEX_LINE_BUFFER - 1) {
                restart = 1;
                image.line[0].count = 0;
                return HEX_LINE_TOO_LONG;
            }
            line[used++] = *p;
            continue;
        }
        if (used == 0) break;
        line[used] = 0;
        used = 0;
        DownloadLine &record = image.line[current];
        int r = ParseLineBuffer(line, &record);
        if (r < 0) {
            restart = 1;
            image.line[0].count = 0;
            return r;
        }
        if (r == 1) continue;
        // Both ends of the record: a record that starts inside the allowed
        // area but runs past it would overwrite the unit's own memory.
        int32_t last = record.address + record.count - 4 - 1;
        if (CheckAddress(record.address, which) < 0 || CheckAddress(last, which) < 0) {
            record.count = 0;
            restart = 1;
            image.line[0].count = 0;
            return HEX_ADDRESS_REFUSED;
        }
        if (current == OVERLAY_IMAGE_LINES - 1) {
            // The last record is the end mark's place.
            restart = 1;
            image.line[0].count = 0;
            return HEX_TOO_MANY_LINES;
        }
        ++current;
    }
    if (current == 0) {
        restart = 1;
        return HEX_NO_DATA;
    }
    image.line[current].count = 0;
    return 0;
}

}  // namespace

void InitFlashFileHandler(void) {
    restart = 1;
    images[0].line[0].count = 0;
    images[1].line[0].count = 0;
    readResult[PROGRAM_OVERLAY] = ReadHexFileData(PROGRAM_OVERLAY);
    _ProgramOverlayDataValid = readResult[PROGRAM_OVERLAY] == 0 ? 1 : 0;
    readResult[MEMTEST_OVERLAY] = ReadHexFileData(MEMTEST_OVERLAY);
    _MemTestOverlayDataValid = readResult[MEMTEST_OVERLAY] == 0 ? 1 : 0;
    // The overlays are the unit maker's files and come with the product, not
    // with this program: without them everything but the two jobs that need
    // them works, so start-up only notes it. The jobs say so when asked for.
    if (readResult[PROGRAM_OVERLAY] == HEX_FILE_MISSING && readResult[MEMTEST_OVERLAY] == HEX_FILE_MISSING) {
        char line[6 * MAX_PATHNAME_LEN + 200];
        char folder[MAX_PATHNAME_LEN];
        OverlayFolder(folder, sizeof folder);
        std::string folders = folder;
        if (overlayDir[0] == 0)
            for (size_t i = 1; i < searchFolders.size(); ++i)
                folders += (i + 1 == searchFolders.size() ? " or " : ", ") + searchFolders[i];
        std::snprintf(line, sizeof line,
                      " Overlay files %s and %s not found in %s (needed only for a KMX-B Inclusion List and the "
                      "Memory Test)",
                      fileNames[0], fileNames[1], folders.c_str());
        AddToConnStatusBox(line);
        return;
    }
    for (int which : {PROGRAM_OVERLAY, MEMTEST_OVERLAY})
        if (readResult[which] != 0) LogReadFailure(which, readResult[which]);
}

int RefuseWithoutOverlay(int which) {
    if (which != PROGRAM_OVERLAY && which != MEMTEST_OVERLAY) return 1;
    if ((which == PROGRAM_OVERLAY ? _ProgramOverlayDataValid : _MemTestOverlayDataValid) == 1) return 0;
    const char *job = which == PROGRAM_OVERLAY ? "Sending an Inclusion List to a KMX-B" : "The Memory Test";
    char folder[MAX_PATHNAME_LEN];
    OverlayFolder(folder, sizeof folder);
    char message[3 * MAX_PATHNAME_LEN + 400];
    if (readResult[which] == HEX_FILE_MISSING)
        std::snprintf(message, sizeof message,
                      "%s needs the unit maker's %s file, which is not installed.\n\nPut the maker's file %s into "
                      "the folder\n%s\nand start Quaydesk again.\n\nNothing was sent to the unit.",
                      job, imageNames[which], fileNames[which], folder);
    else
        std::snprintf(message, sizeof message,
                      "Error reading input hex file data.\n\n%s needs the unit maker's %s file, and\n%s\ncannot "
                      "be used: %s.\n\nReplace it with the maker's file and start Quaydesk again.\n\nNothing was "
                      "sent to the unit.",
                      job, imageNames[which], GetOverlayFilePath(which), HexFileErrorText(readResult[which]));
    MessagePopup("Hex File Data", message);
    return 1;
}

void CloseFlashFileHandler(void) {}

void SetOverlayDirectory(const char *directory) {
    std::snprintf(overlayDir, sizeof overlayDir, "%s", directory ? directory : "");
}

void SetOverlaySearchFolders(const std::vector<std::string> &folders) { searchFolders = folders; }

const char *GetOverlayFilePath(int which) {
    const char *name = fileNames[which == MEMTEST_OVERLAY ? 1 : 0];
    // Each file on its own: the first folder that holds it wins, as on a PATH.
    if (overlayDir[0] == 0) {
        for (const std::string &f : searchFolders) {
            std::snprintf(filePath, sizeof filePath, "%s/%s", f.c_str(), name);
            if (GetFileInfo(filePath, nullptr) == 1) return filePath;
        }
    }
    char folder[MAX_PATHNAME_LEN];
    OverlayFolder(folder, sizeof folder);
    std::snprintf(filePath, sizeof filePath, "%s/%s", folder, name);
    return filePath;
}

DownloadLine *GetProgramOverlayPtr(void) { return &images[PROGRAM_OVERLAY].line[0]; }
DownloadLine *GetMemoryTestOverlayPtr(void) { return &images[MEMTEST_OVERLAY].line[0]; }

int ReadHexFileData(int which) {
    if (which != PROGRAM_OVERLAY && which != MEMTEST_OVERLAY) return HEX_FILE_MISSING;
    images[which].line[0].count = 0;
    int loaded = LoadText(which);
    if (loaded != 0) {
        restart = 1;
        return loaded;
    }
    return ParseHexText(which);
}

int ReadHexTextData(int which, const char *data, size_t length) {
    if (which != PROGRAM_OVERLAY && which != MEMTEST_OVERLAY) return HEX_FILE_MISSING;
    images[which].line[0].count = 0;
    if (length > OVERLAY_TEXT_SIZE - 1) {
        restart = 1;
        return HEX_FILE_TOO_LARGE;
    }
    std::memcpy(text, data, length);
    text[length] = 0;
    return ParseHexText(which);
}

int ParseLineBuffer(const char *line, DownloadLine *lineRecord) {
    if (restart) {
        restart = 0;
        headerOpen = 0;
        s8Seen = 0;
        s9Seen = 0;
    }
    if (line[0] == 0) return -17;
    int addressLength;
    switch (line[1]) {
        case '0':
            if (headerOpen) return -10;
            headerOpen = 1;
            s8Seen = 0;
            s9Seen = 0;
            return 1;
        case '1':
            if (!headerOpen || s9Seen) return -11;
            addressLength = 2;
            break;
        case '2':
            if (!headerOpen || s8Seen) return -13;
            addressLength = 3;
            break;
        case '8':
            if (s8Seen) return -15;
            s8Seen = 1;
            headerOpen = 0;
            return 1;
        case '9':
            if (s9Seen) return -16;
            s9Seen = 1;
            headerOpen = 0;
            return 1;
        default: return -17;
    }
    uint32_t countByte = 0, address = 0;
    if (line[0] != 'S' || !ReadHex(line + 2, 2, &countByte) || !ReadHex(line + 4, 2 * addressLength, &address))
        return addressLength == 2 ? -12 : -14;
    // Pairs: the count byte, the address, the data, the checksum.
    int dataBytes = static_cast<int>(countByte) - addressLength - 1;
    if (dataBytes < 0 || dataBytes > DOWNLOAD_DATA_BYTES) return HEX_TOO_MANY_DATA;
    uint8_t pairs[1 + 3 + DOWNLOAD_DATA_BYTES + 1];
    int pairCount = static_cast<int>(countByte) + 1;
    unsigned sum = 0;
    for (int i = 0; i < pairCount; ++i) {
        uint32_t v;
        if (!ReadHex(line + 2 + 2 * i, 2, &v)) return HEX_RECORD_TOO_SHORT;
        pairs[i] = static_cast<uint8_t>(v);
        sum += v;
    }
    if (((sum + 1) & 0xFF) != 0) return -18;
    lineRecord->count = dataBytes + 4;
    lineRecord->address = static_cast<int32_t>(address);
    std::memcpy(lineRecord->data, pairs + 1 + addressLength, static_cast<size_t>(dataBytes));
    lineRecord->checksum = pairs[pairCount - 1];
    return 0;
}

int CheckAddress(int32_t address, int which) {
    // Nothing lies above 24 bits; a record running past the top is refused.
    if (address < 0 || address > 0xFFFFFF) return -3;
    if (address >= 0xFFFF54) return 0;
    if ((which == PROGRAM_OVERLAY || which == MEMTEST_OVERLAY) && (address < 0x0100 || address > 0x08FF)) return -3;
    return 0;
}

const char *HexFileErrorText(int result) {
    switch (result) {
        case 0: return "no error";
        case -4: return "a record lies outside the addresses 0x0100-0x08FF and 0xFFFF54-0xFFFFFF";
        case -5: return "no data record";
        case -6: return "file missing or unreadable";
        case -7: return "file too large";
        case -10: return "S0 record while a header is open";
        case -11: return "S1 record before the S0 header or after an S9";
        case -12: return "S1 record whose count or address cannot be read";
        case -13: return "S2 record before the S0 header or after an S8";
        case -14: return "S2 record whose count or address cannot be read";
        case -15: return "second S8 record";
        case -16: return "second S9 record";
        case -17: return "unknown record type";
        case -18: return "record checksum wrong";
        case -19: return "line longer than 63 characters";
        case -20: return "record with more than 16 data bytes";
        case -21: return "more than 127 data records";
        case -22: return "record shorter than its count byte";
        default: return "unknown error";
    }
}
