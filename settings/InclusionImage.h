// The inclusion list's records and tables, and the image the unit stores
// them in: for each of the five stored channel slots a directory entry, a
// pointer table and the names passed, then a CRC. The image is built from
// records for a send and decoded into records from a read-back; as download
// lines it goes to a KMX-B's bootloader.
#pragma once

#include <cstdint>

struct DownloadLine;

enum {
    NO_NMEA_SENTENCES = 102,
    NO_NMEA_GROUPS = 17,
    NO_INCL_CHANNELS = 9,   // slot 0 = the port this program talks through, 1..4 = NMEA inputs, 5..8 inert
    NO_IMAGE_CHANNELS = 5,  // the slots the unit stores
    PROPRIETARY_GROUP = 16,
    RMC_SENTENCE = 67,
    INCL_IMAGE_SIZE = 8192,
    INCL_IMAGE_LINES = INCL_IMAGE_SIZE / 16,
    INCL_CRC_OFFSET = INCL_IMAGE_SIZE - 2,
    MAX_INCL_DOWNLOAD_LINES = 512,
    INCL_DOWNLOAD_BASE = 0xFF8000,
};

// One channel slot's list. The counts are refreshed by scans, start-up,
// Reset and a reply from the unit; set all, clear all and group boxes leave
// them alone.
struct InclusionListData {
    uint8_t sentence[NO_NMEA_SENTENCES];  // per SentenceNameTable entry: 1 pass, 0 drop
    uint8_t sentenceCount;
    uint8_t group[NO_NMEA_GROUPS];  // 0..15 editing aids, 16 = proprietary sentences
    uint8_t groupCount;
};
static_assert(sizeof(InclusionListData) == 121, "the configuration file and the image rely on 121-byte records");

// Three letters and a terminator, ascending; the position is the sentence
// number used by flags, boxes and the configuration file.
extern const char SentenceNameTable[NO_NMEA_SENTENCES][4];
// Per sentence its first and second group, -1 for none.
extern const int32_t SentenceGroupTable[NO_NMEA_SENTENCES][2];

// The names one channel passes, gathered before the image is laid out.
struct ChannelNameList {
    uint8_t sentenceNameCount;
    uint8_t groupNameCount;
    uint8_t anyPassed;
    char sentenceNames[NO_NMEA_SENTENCES][8];
    char groupNames[153][16];
};

struct InclusionListImage {
    uint8_t bytes[INCL_IMAGE_SIZE];
};

uint16_t GetCRCpolydiv(int data, uint16_t crc);
uint16_t CalcInclusionCRC(const uint8_t *bytes, int length);
void BuildChannelNameList(const InclusionListData *record, ChannelNameList *list);
// Built from the given records (channels 0..4) into a caller's image.
void BuildInclusionListImage(const InclusionListData *records, InclusionListImage *image);
// Decodes an image into records 0..4 (5..8 untouched); 0, or -1 when a name
// pointer lies outside the image (records then unchanged).
int DecodeInclusionListImage(const InclusionListImage *image, InclusionListData *records);
// The image as download lines, up to its first blank line.
void SaveInclusionListStructFiles(const InclusionListImage *image);
DownloadLine *GetInclusionListPtr(void);
