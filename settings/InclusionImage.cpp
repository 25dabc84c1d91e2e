/*
 * Turns inclusion records into the 8192-byte image the unit stores, and such an image back into
 * records. Building takes two passes: the names of each channel are gathered into nameLists, then
 * laid out as directory, pointers and texts, with the CRC put on last. Decoding goes from
 * directory entry to pointer to name to table position. SaveInclusionListStructFiles cuts a
 * finished image into downloadLines and has to run before the lines from GetInclusionListPtr are
 * used. Both arrays are shared by successive calls.
 */
#include "settings/InclusionImage.h"

#include <cstring>

#include "hardware/DownloadLine.h"

// clang-format off
const char SentenceNameTable[NO_NMEA_SENTENCES][4] = {
    "AAM", "ABK", "ABM", "ACA", "ACK", "ACS", "AIR", "ALM", "ALR", "APB",
    "BBM", "BEC", "BOD", "BWC", "BWR", "BWW", "CUR", "DBK", "DBS", "DBT",
    "DCN", "DPT", "DSC", "DSE", "DSI", "DSR", "DTM", "FSI", "GBS", "GGA",
    "GLC", "GLL", "GMP", "GNS", "GRS", "GSA", "GST", "GSV", "HDG", "HDM",
    "HDT", "HMR", "HMS", "HPR", "HSC", "HTC", "HTD", "LCD", "LR1", "LR2",
    "LR3", "LRF", "LRI", "MDA", "MHU", "MLA", "MMB", "MSK", "MSS", "MTA",
    "MTW", "MWD", "MWV", "OLN", "OSD", "RMA", "RMB", "RMC", "ROT", "RPM",
    "RSA", "RSD", "RTE", "SFI", "SSD", "STN", "TLB", "TLL", "TTM", "TUT",
    "TXT", "VBW", "VDM", "VDO", "VDR", "VHW", "VLW", "VPW", "VSD", "VTG",
    "VWR", "VWT", "WCV", "WNC", "WPL", "XDR", "XTE", "XTR", "ZDA", "ZDL",
    "ZFO", "ZTG",
};

// Groups: 0 position fix, 1 position basics, 2 autopilot, 3 heading, 4 depth,
// 5 speed and log, 6 wind, 7 time, 8 Loran-C, 9 waypoints and routes, 10 AIS
// control, 11 AIS messages, 12 GNSS detail, 13 radar targets, 14 DSC,
// 15 weather. A sentence in two groups lists the lower one first.
const int32_t SentenceGroupTable[NO_NMEA_SENTENCES][2] = {
    {9, -1},  {10, -1}, {11, -1}, {10, -1}, {-1, -1}, {10, -1}, {10, -1}, {0, -1},  {-1, -1}, {2, -1},   // AAM..APB
    {11, -1}, {9, -1},  {9, -1},  {9, -1},  {9, -1},  {9, -1},  {5, -1},  {4, -1},  {4, -1},  {4, -1},   // BBM..DBT
    {-1, -1}, {4, -1},  {14, -1}, {14, -1}, {14, -1}, {14, -1}, {0, -1},  {-1, -1}, {12, -1}, {0, -1},   // DCN..GGA
    {8, -1},  {0, 1},   {12, -1}, {12, -1}, {12, -1}, {0, 12},  {12, -1}, {0, 12},  {3, -1},  {3, -1},   // GLC..HDM
    {3, -1},  {2, 3},   {2, 3},   {3, -1},  {2, 3},   {2, 3},   {2, 3},   {8, -1},  {10, -1}, {10, -1},  // HDT..LR2
    {10, -1}, {10, -1}, {10, -1}, {15, -1}, {15, -1}, {0, -1},  {6, 15},  {-1, -1}, {-1, -1}, {15, -1},  // LR3..MTA
    {15, -1}, {6, -1},  {6, -1},  {-1, -1}, {5, -1},  {5, 8},   {1, 9},   {0, 12},  {-1, -1}, {-1, -1},  // MTW..RPM
    {-1, -1}, {13, -1}, {9, -1},  {-1, -1}, {10, -1}, {-1, -1}, {13, -1}, {13, -1}, {13, -1}, {-1, -1},  // RSA..TUT
    {-1, -1}, {5, -1},  {11, -1}, {11, -1}, {5, -1},  {3, 5},   {5, -1},  {5, -1},  {10, -1}, {3, 5},    // TXT..VTG
    {6, -1},  {6, -1},  {9, -1},  {9, -1},  {9, -1},  {-1, -1}, {0, 3},   {0, 3},   {7, -1},  {7, 9},    // VWR..ZDL
    {7, 9},   {7, 9},                                                                                     // ZFO, ZTG
};
// clang-format on

namespace {

// The directory blocks lie 18 bytes apart; the five stored channels fill 10 bytes of each and the
// rest stays 0xFF. Channel 2, for example, has its first sentence index at offset 4 and its last
// at 22. Indexes count names over the whole image, and name x has its pointer at 90 + 2x.
enum {
    DIR_FIRST_SENTENCE = 0,
    DIR_LAST_SENTENCE = 18,
    DIR_FIRST_GROUP = 36,
    DIR_LAST_GROUP = 54,
    DIR_ANY_PASSED = 72,
    POINTER_TABLE = 90,
    // Marks for an empty run. The builder's real indexes stay below 515, so neither can be
    // mistaken for one.
    NO_ENTRY_FIRST = 0xFEFE,
    NO_ENTRY_LAST = 0xFDFD,
};

DownloadLine downloadLines[MAX_INCL_DOWNLOAD_LINES];
ChannelNameList nameLists[NO_IMAGE_CHANNELS];

// Low byte first, as in the directory and the pointers; the CRC alone is stored high byte first.
void Put16(InclusionListImage *img, int offset, int value) {
    img->bytes[offset] = static_cast<uint8_t>(value & 0xFF);
    img->bytes[offset + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

int Get16(const InclusionListImage *img, int offset) { return img->bytes[offset] | (img->bytes[offset + 1] << 8); }

// Writes one run of names with its pointers; fills the first and last entries.
void PutNames(InclusionListImage *img, const char *names, int stride, int count, int firstEntry, int lastEntry, int *p,
              int *t, int *x) {
    if (count == 0) {
        Put16(img, firstEntry, NO_ENTRY_FIRST);
        Put16(img, lastEntry, NO_ENTRY_LAST);
        return;
    }
    // p, t and x run on through the channels and both kinds of name. If only channel 0 passes
    // names, GGA and RMC, p starts at 90 and t at 94: the pointers become 94 and 98, the first
    // index 0 and the last 1.
    Put16(img, firstEntry, *x);
    for (int i = 0; i < count; ++i) {
        const char *name = names + i * stride;
        size_t len = std::strlen(name) + 1;
        Put16(img, *p, *t);
        *p += 2;
        *x += 1;
        std::memcpy(&img->bytes[*t], name, len);
        *t += static_cast<int>(len);
    }
    Put16(img, lastEntry, *x - 1);
}

// The name at image offset ptr, at most size - 1 characters.
void ReadName(const InclusionListImage *img, int ptr, char *name, int size) {
    int n = 0;
    while (n < size - 1 && ptr + n < INCL_IMAGE_SIZE && img->bytes[ptr + n] != 0) {
        name[n] = static_cast<char>(img->bytes[ptr + n]);
        ++n;
    }
    name[n] = 0;
}

// Image offset of name index x, or -1 when the pointer or its table entry
// lies outside the image.
int NamePointer(const InclusionListImage *img, int x) {
    // x comes from the image and can be as high as 65535. Index 4050 is the last accepted: its
    // entry fills offsets 8190 and 8191.
    int entry = POINTER_TABLE + 2 * x;
    if (entry + 1 >= INCL_IMAGE_SIZE) return -1;
    int ptr = Get16(img, entry);
    return ptr < INCL_IMAGE_SIZE ? ptr : -1;
}

int CompareName(const char *tableName, const char *name) { return std::strcmp(tableName, name); }

// The image does not store groups 0..15, so decoding sets them again from the sentences: RMC,
// entry 67, switches on groups 0 and 12. A group set here means that at least one of its sentences
// passes.
void SetSentence(InclusionListData *record, int k) {
    record->sentence[k] = 1;
    for (int i = 0; i < 2; ++i)
        if (SentenceGroupTable[k][i] >= 0) record->group[SentenceGroupTable[k][i]] = 1;
}

// Walks the names of one channel against the ascending table; 0, or -1 on a
// pointer outside the image.
int DecodeSentenceNames(const InclusionListImage *img, int first, int last, InclusionListData *record) {
    int count = 0;
    // pos is kept from name to name, so ascending names need one forward walk over the table. An
    // unknown name is skipped and not counted: GGB makes the walk climb to GLC and stop there, and
    // the next name is compared from GLC on.
    int pos = 0;
    for (int x = first; x <= last; ++x) {
        int ptr = NamePointer(img, x);
        if (ptr < 0) return -1;
        char name[16];
        ReadName(img, ptr, name, sizeof name);
        int direction = 0;
        for (;;) {
            int cmp = CompareName(SentenceNameTable[pos], name);
            if (cmp == 0) {
                SetSentence(record, pos);
                ++count;
                break;
            }
            // A name between two neighbouring entries would turn the walk
            // back onto the entry it just left: it is not in the table.
            if (cmp > 0) {
                if (pos == 0 || direction > 0) break;
                direction = -1;
                --pos;
            } else {
                if (pos == NO_NMEA_SENTENCES - 1 || direction < 0) break;
                direction = 1;
                ++pos;
            }
        }
    }
    record->sentenceCount = static_cast<uint8_t>(count);
    // With all 102 sentences found the proprietary group is set too, whether or not the image
    // lists "P"; groupCount counts only listed names.
    if (count == NO_NMEA_SENTENCES) record->group[PROPRIETARY_GROUP] = 1;
    return 0;
}

int DecodeGroupNames(const InclusionListImage *img, int first, int last, InclusionListData *record) {
    int count = 0;
    for (int x = first; x <= last; ++x) {
        int ptr = NamePointer(img, x);
        if (ptr < 0) return -1;
        char name[16];
        ReadName(img, ptr, name, sizeof name);
        if (std::strcmp(name, "P") == 0) {
            record->group[PROPRIETARY_GROUP] = 1;
            ++count;
        }
    }
    record->groupCount = static_cast<uint8_t>(count);
    return 0;
}

}  // namespace

// Feeds one byte, highest bit first, into a 16-bit CRC with polynomial 0x1021, applied whenever
// the incoming bit differs from the bit shifted out. Data 1 on a crc of 0 gives 0x1021, data 2
// gives 0x2042.
uint16_t GetCRCpolydiv(int data, uint16_t crc) {
    uint32_t c = crc;
    for (int bit = 7; bit >= 0; --bit) {
        uint32_t in = (static_cast<uint32_t>(data) >> bit) & 1;
        uint32_t top = (c >> 15) & 1;
        c = (c << 1) & 0xFFFF;
        if (in != top) c ^= 0x1021;
    }
    return static_cast<uint16_t>(c);
}

uint16_t CalcInclusionCRC(const uint8_t *bytes, int length) {
    // A byte at a time from a table of the one-byte step: the image is
    // rebuilt for every send and every job, 8190 bytes each time.
    static uint16_t table[256];
    static bool built = false;
    if (!built) {
        for (int i = 0; i < 256; ++i) table[i] = GetCRCpolydiv(i, 0);
        built = true;
    }
    uint16_t crc = 0;
    // The CRC's high byte and the next data byte form the table index while the low byte moves up,
    // which gives the same result as GetCRCpolydiv called for each byte in turn.
    for (int i = 0; i < length; ++i) crc = static_cast<uint16_t>((crc << 8) ^ table[((crc >> 8) ^ bytes[i]) & 0xFF]);
    return crc;
}

// The flags decide here, not the record's counters. Going through the table in order makes the
// names ascend, which keeps the decoder's walk short.
void BuildChannelNameList(const InclusionListData *record, ChannelNameList *list) {
    std::memset(list, 0, sizeof *list);
    for (int k = 0; k < NO_NMEA_SENTENCES; ++k)
        if (record->sentence[k]) std::memcpy(list->sentenceNames[list->sentenceNameCount++], SentenceNameTable[k], 4);
    if (record->group[PROPRIETARY_GROUP]) {
        list->groupNames[0][0] = 'P';
        list->groupNameCount = 1;
    }
    list->anyPassed = list->sentenceNameCount != 0 || list->groupNameCount != 0 ? 1 : 0;
}

void BuildInclusionListImage(const InclusionListData *records, InclusionListImage *img) {
    // Unused bytes must be 0xFF, since the senders take 16 such bytes in one line as the end of
    // the list.
    std::memset(img->bytes, 0xFF, sizeof img->bytes);
    // Counted before anything is laid out, because the texts begin right behind the pointer table,
    // whose length is twice this count.
    int names = 0;
    for (int c = 0; c < NO_IMAGE_CHANNELS; ++c) {
        BuildChannelNameList(&records[c], &nameLists[c]);
        names += nameLists[c].sentenceNameCount + nameLists[c].groupNameCount;
    }
    // At most 515 names of at most 4 bytes: the texts end by offset 3170.
    int p = POINTER_TABLE, t = POINTER_TABLE + 2 * names, x = 0;
    for (int c = 0; c < NO_IMAGE_CHANNELS; ++c) {
        const ChannelNameList &l = nameLists[c];
        PutNames(img, l.sentenceNames[0], sizeof l.sentenceNames[0], l.sentenceNameCount, DIR_FIRST_SENTENCE + 2 * c,
                 DIR_LAST_SENTENCE + 2 * c, &p, &t, &x);
        PutNames(img, l.groupNames[0], sizeof l.groupNames[0], l.groupNameCount, DIR_FIRST_GROUP + 2 * c,
                 DIR_LAST_GROUP + 2 * c, &p, &t, &x);
        Put16(img, DIR_ANY_PASSED + 2 * c, l.anyPassed);
    }
    // Comes last, since it covers every byte before it, the 0xFF filling included.
    uint16_t crc = CalcInclusionCRC(img->bytes, INCL_CRC_OFFSET);
    img->bytes[INCL_CRC_OFFSET] = static_cast<uint8_t>(crc >> 8);
    img->bytes[INCL_CRC_OFFSET + 1] = static_cast<uint8_t>(crc & 0xFF);
}

// records must have room for at least five entries. A wholly blank image is refused: its
// any-passed word is 0xFFFF, not 0, and the index 0xFFFF leads outside the image.
int DecodeInclusionListImage(const InclusionListImage *img, InclusionListData *records) {
    // Decoded aside, so an unusable image leaves the records untouched.
    static InclusionListData decoded[NO_IMAGE_CHANNELS];
    std::memcpy(decoded, records, sizeof decoded);
    for (int c = 0; c < NO_IMAGE_CHANNELS; ++c) {
        InclusionListData &r = decoded[c];
        std::memset(r.sentence, 0, sizeof r.sentence);
        std::memset(r.group, 0, sizeof r.group);
        r.sentenceCount = 0;
        r.groupCount = 0;
        if (Get16(img, DIR_ANY_PASSED + 2 * c) == 0) continue;
        int first = Get16(img, DIR_FIRST_SENTENCE + 2 * c), last = Get16(img, DIR_LAST_SENTENCE + 2 * c);
        if (first != NO_ENTRY_FIRST && last != NO_ENTRY_LAST && DecodeSentenceNames(img, first, last, &r) != 0)
            return -1;
        first = Get16(img, DIR_FIRST_GROUP + 2 * c);
        last = Get16(img, DIR_LAST_GROUP + 2 * c);
        if (first != NO_ENTRY_FIRST && last != NO_ENTRY_LAST && DecodeGroupNames(img, first, last, &r) != 0) return -1;
    }
    std::memcpy(records, decoded, sizeof decoded);
    return 0;
}

void SaveInclusionListStructFiles(const InclusionListImage *img) {
    for (int i = 0; i < MAX_INCL_DOWNLOAD_LINES; ++i) {
        DownloadLine &l = downloadLines[i];
        const uint8_t *bytes = &img->bytes[16 * i];
        int allFF = 1;
        for (int b = 0; b < 16; ++b) allFF = allFF && bytes[b] == 0xFF;
        if (allFF) {
            // Count 0 ends the lines; entries behind it can still hold those of an earlier, longer
            // image.
            l.count = 0;
            return;
        }
        // 20 is 3 address bytes, 16 data bytes and the checksum itself, as in an S2 record. The
        // checksum is the ones' complement of the sum's low byte: at 0xFF8010 with 16 zero bytes
        // the sum is 419, its low byte 163 and the checksum 92.
        l.count = 20;
        l.address = INCL_DOWNLOAD_BASE + 16 * i;
        std::memcpy(l.data, bytes, 16);
        unsigned sum = 20 + ((l.address >> 16) & 0xFF) + ((l.address >> 8) & 0xFF) + (l.address & 0xFF);
        for (int b = 0; b < 16; ++b) sum += bytes[b];
        l.checksum = static_cast<uint8_t>(0xFF - (sum & 0xFF));
    }
}

DownloadLine *GetInclusionListPtr(void) { return downloadLines; }
