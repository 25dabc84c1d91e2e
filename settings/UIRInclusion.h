// Inclusion list: for each input channel, which NMEA sentence types the unit
// passes on. Held as an edited and a confirmed copy and shown one channel at
// a time on the main panel's "Inclusion List" page; built into the image the
// unit stores (directory, name pointers, names, CRC) and read back from it.
#pragma once

#include <cstdint>

#include "transfer/FlashFileHandler.h"

struct SentenceFields;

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

// Registers the module's callbacks, handlers and list reply ("PQVRIHI") with
// the modules below (start-up): the sentences seen on the inputs are counted.
void RegisterUIRInclusion(void);

// ---- Model and page ----
void InitInclusionController(int useDefaults);
void CloseInclusionController(void);
int GetInclusionModified(void);
void SetInclusionModified(int flag);
InclusionListData *GetIncListTempData(void);  // record 0 of the edited copy; records follow
const InclusionListData *GetIncListConfirmedData(void);
int GetIncListSelectedChannel(void);
void ScanInclusionListBoxes(int channel);
void UpdateInclusionListDisplay(void);
void CountSetSentenceTotal(int channel);
// 0: edited -> confirmed; anything else: confirmed -> edited (cancels edits).
void CopyDisplayData(int toDisplay);

int IncListChannelSelectCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int AllIndividualBoxCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int AllGroupBoxCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int InclListSetAllDataCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int InclListClearAllDataCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int IncListResetCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);

// ---- Sentences seen per input channel since the port was opened ----
// Called for every data sentence stored in an input channel's ring, with the
// ten header characters after the start character.
void CountReceivedSentence(int channel, const char *header);
void ResetReceivedSentenceCounts(void);
// Times sentence k (0..101) or, for k = NO_NMEA_SENTENCES, a proprietary
// sentence arrived on the channel (1..4); 0 for other channels.
uint32_t GetReceivedSentenceCount(int channel, int k);
// Ticks exactly what the shown channel has received; an edit like any other.
int IncListLearnTrafficCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);

// ---- Image and download lines ----
uint16_t GetCRCpolydiv(int data, uint16_t crc);
uint16_t CalcInclusionCRC(const uint8_t *bytes, int length);
void BuildChannelNameList(const InclusionListData *record, ChannelNameList *list);
// Built from the given records (channels 0..4) into a caller's image.
void BuildInclusionListImage(const InclusionListData *records, InclusionListImage *image);
// Built from the edited copy into the module's image.
InclusionListImage *GenerateInclusionListStruct(void);
void SaveInclusionListStructFiles(const InclusionListImage *image);
DownloadLine *GetInclusionListPtr(void);
// 1: the attached unit stores a list (its product has an inclusion route
// and its firmware reaches the product table's threshold).
int InclusionListCompatible(void);
int IncListSendHardwareCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);

// ---- Read-back ----
int IncListGetHardwareCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
// Every "PQVRIHI" sentence: 0 line taken or list decoded; -1 unexpected line
// number; -2 too many characters; -3 unit not programmed; -4 check byte
// wrong; -5 line count wrong; -6 image directory or pointers unusable.
int ConvertHardIncListToDisplay(const SentenceFields *fields);
// Decodes an image into records 0..4 (5..8 untouched); 0, or -1 when a name
// pointer lies outside the image (records then unchanged).
int DecodeInclusionListImage(const InclusionListImage *image, InclusionListData *records);
// The read-back's position, for its tests.
int GetIncListExpectedLine(void);
int GetIncListReceivePosition(void);
