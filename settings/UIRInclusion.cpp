#include "settings/UIRInclusion.h"

#include <cstdio>
#include <cstring>

#include "app/panels/PanelHandles.h"
#include "app/panels/Panels.h"
#include "app/toolkit/CallbackRegistry.h"
#include "app/toolkit/Toolkit.h"
#include "hardware/ConnectionLog.h"
#include "hardware/ProductTable.h"
#include "hardware/UIRHardware.h"
#include "hardware/UnitIdentity.h"
#include "link/BufferDispatch.h"
#include "link/BufferHandler.h"
#include "link/LinkEvents.h"
#include "link/Timers.h"
#include "transfer/FlashFileHandler.h"
#include "transfer/UIRFlash.h"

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

enum {
    DIR_FIRST_SENTENCE = 0,
    DIR_LAST_SENTENCE = 18,
    DIR_FIRST_GROUP = 36,
    DIR_LAST_GROUP = 54,
    DIR_ANY_PASSED = 72,
    POINTER_TABLE = 90,
    NO_ENTRY_FIRST = 0xFEFE,
    NO_ENTRY_LAST = 0xFDFD,
    MAX_LINE_PAIRS = 70,
    SEEN_PROPRIETARY = NO_NMEA_SENTENCES,
};

InclusionListData edited[NO_INCL_CHANNELS];     // what the page edits
InclusionListData confirmed[NO_INCL_CHANNELS];  // what the unit last reported or accepted
int selectedChannel;
int modified;
char selectorLabel[40];     // the page selector's own label, without the unsent mark
char proprietaryLabel[40];  // the proprietary box's own label, without the seen mark

InclusionListImage image;
DownloadLine downloadLines[MAX_INCL_DOWNLOAD_LINES];
ChannelNameList nameLists[NO_IMAGE_CHANNELS];

// Read-back state, kept between replies.
InclusionListImage received;
int receivePosition;
int expectedLine;
int lineErrorReported;
// A read-back cut short by a send: its later lines are not the unit's list
// any more and are let go until the next request.
int readBackAbandoned;

// Sentences seen per input channel, index NO_NMEA_SENTENCES = proprietary.
uint32_t seenCount[NO_NMEA_CHANNELS + 1][NO_NMEA_SENTENCES + 1];
// The seen state each box shows, so a redraw only touches boxes that change.
int shownSeen[NO_NMEA_SENTENCES + 1];
int shownSeenChannel = -1;

int SentenceBox(int k) { return MAIN_SENTENCE_BOX + k; }
int GroupBox(int g) { return MAIN_GROUP_BOX + g; }

int BoxValue(int control) {
    int v = 0;
    GetCtrlVal(_Main, control, &v);
    return v != 0 ? 1 : 0;
}

int ValidChannel(int channel) { return channel >= 0 && channel < NO_INCL_CHANNELS; }

void FillRecord(InclusionListData *record, uint8_t flag) {
    std::memset(record->sentence, flag, sizeof record->sentence);
    std::memset(record->group, flag, sizeof record->group);
    record->sentenceCount = flag ? NO_NMEA_SENTENCES : 0;
    record->groupCount = flag ? NO_NMEA_GROUPS : 0;
}

// ---- Unsent-edits mark on the page selector ----

bool EditsDiffer(void) {
    for (int c = 0; c < NO_INCL_CHANNELS; ++c) {
        if (std::memcmp(edited[c].sentence, confirmed[c].sentence, NO_NMEA_SENTENCES) != 0) return true;
        if (edited[c].group[PROPRIETARY_GROUP] != confirmed[c].group[PROPRIETARY_GROUP]) return true;
    }
    // Ticks not yet scanned count as edits of the shown channel.
    const InclusionListData &shown = confirmed[selectedChannel];
    for (int k = 0; k < NO_NMEA_SENTENCES; ++k)
        if (BoxValue(SentenceBox(k)) != shown.sentence[k]) return true;
    return BoxValue(GroupBox(PROPRIETARY_GROUP)) != shown.group[PROPRIETARY_GROUP];
}

void UpdateSelectorMark(void) {
    if (selectorLabel[0] == 0) return;
    char label[sizeof selectorLabel + 4];
    std::snprintf(label, sizeof label, EditsDiffer() ? "%s *" : "%s", selectorLabel);
    SetCtrlAttribute(_Main, MAIN_INCL_TAB, ATTR_LABEL_TEXT, label);
}

// ---- Seen marks next to the sentence boxes ----

void ShowSeenMarks(void) {
    int ch = selectedChannel >= 1 && selectedChannel <= NO_NMEA_CHANNELS ? selectedChannel : 0;
    for (int k = 0; k <= NO_NMEA_SENTENCES; ++k) {
        int seen = seenCount[ch][k] != 0 ? 1 : 0;
        if (shownSeenChannel >= 0 && shownSeen[k] == seen) continue;
        shownSeen[k] = seen;
        char label[48];
        if (k == SEEN_PROPRIETARY) {
            std::snprintf(label, sizeof label, seen ? "%s \xB7" : "%s", proprietaryLabel);
            SetCtrlAttribute(_Main, GroupBox(PROPRIETARY_GROUP), ATTR_LABEL_TEXT, label);
            continue;
        }
        // A seen sentence carries a bullet after its name.
        std::snprintf(label, sizeof label, seen ? "%s \xB7" : "%s", SentenceNameTable[k]);
        SetCtrlAttribute(_Main, SentenceBox(k), ATTR_LABEL_TEXT, label);
    }
    shownSeenChannel = ch;
}

// ---- Image ----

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

// ---- Read-back ----

void LogTransfer(const char *what) {
    char text[96];
    std::snprintf(text, sizeof text, " Inclusion List transfer - %s", what);
    AddToConnStatusBox(text);
}

int HexValue(const char *text, unsigned int *value) {
    if (text[0] == 0) return 0;
    unsigned int v = 0;
    for (const char *c = text; *c; ++c) {
        int d;
        if (*c >= '0' && *c <= '9')
            d = *c - '0';
        else if (*c >= 'A' && *c <= 'F')
            d = *c - 'A' + 10;
        else if (*c >= 'a' && *c <= 'f')
            d = *c - 'a' + 10;
        else
            return 0;
        if (v > 0x0FFFFFFF) return 0;
        v = v * 16 + static_cast<unsigned int>(d);
    }
    *value = v;
    return 1;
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
    int entry = POINTER_TABLE + 2 * x;
    if (entry + 1 >= INCL_IMAGE_SIZE) return -1;
    int ptr = Get16(img, entry);
    return ptr < INCL_IMAGE_SIZE ? ptr : -1;
}

int CompareName(const char *tableName, const char *name) { return std::strcmp(tableName, name); }

void SetSentence(InclusionListData *record, int k) {
    record->sentence[k] = 1;
    for (int i = 0; i < 2; ++i)
        if (SentenceGroupTable[k][i] >= 0) record->group[SentenceGroupTable[k][i]] = 1;
}

// Walks the names of one channel against the ascending table; 0, or -1 on a
// pointer outside the image.
int DecodeSentenceNames(const InclusionListImage *img, int first, int last, InclusionListData *record) {
    int count = 0;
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

int TakeDataLine(const SentenceFields *fields) {
    StampHardwareRequest(REQUEST_INCLUSION_LIST);
    unsigned int line = 0;
    if (!HexValue(fields->field[1], &line) || line != static_cast<unsigned int>(expectedLine)) {
        if (!lineErrorReported) {
            LogTransfer("Missing line or corruption");
            lineErrorReported = 1;
        }
        return -1;
    }
    uint8_t check = 0;
    for (const char *c = fields->field[0]; *c; ++c) check ^= static_cast<uint8_t>(*c);
    check ^= ',';
    for (const char *c = fields->field[1]; *c; ++c) check ^= static_cast<uint8_t>(*c);
    check ^= ',';
    // The line is checked whole before any of it reaches the received image,
    // so a refused line leaves the image and its position as they were.
    uint8_t bytes[MAX_LINE_PAIRS];
    int n = 0, ff = 0;
    const char *data = fields->field[2];
    size_t length = std::strlen(data);
    for (size_t i = 0; i < length; i += 2) {
        if (i >= 2 * MAX_LINE_PAIRS || i + 1 >= length) {
            LogTransfer("Missing/corrupted character");
            return -2;
        }
        char pair[3] = {data[i], data[i + 1], 0};
        unsigned int v = 0;
        HexValue(pair, &v);
        bytes[n++] = static_cast<uint8_t>(v);
        if (v == 0xFF) ++ff;
        check ^= static_cast<uint8_t>(data[i]);
        check ^= static_cast<uint8_t>(data[i + 1]);
    }
    if (ff >= 16) {
        LogTransfer("Hardware not programmed with Inclusion List");
        return -3;
    }
    unsigned int given = 0;
    if (!HexValue(fields->field[3], &given) || given != check) {
        LogTransfer("Checksum error");
        return -4;
    }
    if (receivePosition + n > INCL_IMAGE_SIZE) {
        LogTransfer("Missing/corrupted character");
        return -2;
    }
    // A transfer starts on a blank image, so nothing of a longer earlier
    // one is decoded with it.
    if (expectedLine == 0) std::memset(received.bytes, 0xFF, sizeof received.bytes);
    std::memcpy(&received.bytes[receivePosition], bytes, static_cast<size_t>(n));
    receivePosition += n;
    expectedLine += 1;
    return 0;
}

int TakeSummaryLine(const SentenceFields *fields) {
    lineErrorReported = 0;
    SetCtrlAttribute(_Main, MAIN_INCL_GET_BUTTON, ATTR_DIMMED, 0);
    unsigned int lines = 0;
    int complete = HexValue(fields->field[3], &lines) && lines == static_cast<unsigned int>(expectedLine);
    // The transfer is over either way; the next one starts from line 0.
    int taken = receivePosition;
    expectedLine = 0;
    receivePosition = 0;
    if (!complete || taken == 0) {
        LogTransfer("Line count error");
        return -5;
    }
    if (DecodeInclusionListImage(&received, confirmed) != 0) {
        LogTransfer("Corrupted list directory");
        return -6;
    }
    CopyDisplayData(1);
    return 0;
}

void DecodeInclusionLine(const SentenceFields *fields) { ConvertHardIncListToDisplay(fields); }

void OnChannelSentence(int channel, int, const char *header) { CountReceivedSentence(channel, header); }

// The counts are of what arrived since the port was opened.
void OnBuffersEmptied(int, int, const char *) { ResetReceivedSentenceCounts(); }

}  // namespace

void RegisterUIRInclusion(void) {
    REGISTER_CONTROL_CALLBACK(IncListChannelSelectCallback);
    REGISTER_CONTROL_CALLBACK(AllIndividualBoxCallback);
    REGISTER_CONTROL_CALLBACK(AllGroupBoxCallback);
    REGISTER_CONTROL_CALLBACK(InclListSetAllDataCallback);
    REGISTER_CONTROL_CALLBACK(InclListClearAllDataCallback);
    REGISTER_CONTROL_CALLBACK(IncListResetCallback);
    REGISTER_CONTROL_CALLBACK(IncListLearnTrafficCallback);
    REGISTER_CONTROL_CALLBACK(IncListSendHardwareCallback);
    REGISTER_CONTROL_CALLBACK(IncListGetHardwareCallback);
    RegisterDispatchRow({"PQVRIHI", ExtractHardwareInfo, DecodeInclusionLine});
    AddLinkHandler(LINK_CHANNEL_SENTENCE, OnChannelSentence);
    AddLinkHandler(LINK_BUFFERS_EMPTIED, OnBuffersEmptied);
}

// ------------------------------------------------------------------ Model

void InitInclusionController(int useDefaults) {
    GetCtrlVal(_Main, MAIN_INCL_CHANNEL_RING, &selectedChannel);
    if (!ValidChannel(selectedChannel)) selectedChannel = 0;
    if (selectorLabel[0] == 0)
        GetCtrlAttribute(_Main, MAIN_INCL_TAB, ATTR_LABEL_TEXT, selectorLabel, sizeof selectorLabel);
    if (proprietaryLabel[0] == 0)
        GetCtrlAttribute(_Main, GroupBox(PROPRIETARY_GROUP), ATTR_LABEL_TEXT, proprietaryLabel,
                         sizeof proprietaryLabel);
    if (useDefaults != 0)
        for (InclusionListData &r : edited) FillRecord(&r, 1);
    shownSeenChannel = -1;
    receivePosition = 0;
    expectedLine = 0;
    lineErrorReported = 0;
    readBackAbandoned = 0;
    CopyDisplayData(0);
}

void CloseInclusionController(void) {}

int GetInclusionModified(void) { return modified; }

void SetInclusionModified(int flag) {
    modified = flag;
    UpdateSelectorMark();
}

InclusionListData *GetIncListTempData(void) { return edited; }

const InclusionListData *GetIncListConfirmedData(void) { return confirmed; }

int GetIncListSelectedChannel(void) { return selectedChannel; }

void ScanInclusionListBoxes(int channel) {
    if (!ValidChannel(channel)) return;
    InclusionListData &r = edited[channel];
    int count = 0;
    for (int k = 0; k < NO_NMEA_SENTENCES; ++k) {
        r.sentence[k] = static_cast<uint8_t>(BoxValue(SentenceBox(k)));
        count += r.sentence[k];
    }
    r.sentenceCount = static_cast<uint8_t>(count);
    count = 0;
    for (int g = 0; g < NO_NMEA_GROUPS; ++g) {
        r.group[g] = static_cast<uint8_t>(BoxValue(GroupBox(g)));
        count += r.group[g];
    }
    r.groupCount = static_cast<uint8_t>(count);
}

void UpdateInclusionListDisplay(void) {
    const InclusionListData &r = edited[selectedChannel];
    for (int k = 0; k < NO_NMEA_SENTENCES; ++k) SetCtrlVal(_Main, SentenceBox(k), static_cast<int>(r.sentence[k]));
    for (int g = 0; g < NO_NMEA_GROUPS; ++g) SetCtrlVal(_Main, GroupBox(g), static_cast<int>(r.group[g]));
    ShowSeenMarks();
    CountSetSentenceTotal(selectedChannel);
}

void CountSetSentenceTotal(int channel) {
    if (!ValidChannel(channel)) return;
    const InclusionListData &r = edited[channel];
    int count = 0;
    for (int k = 0; k < NO_NMEA_SENTENCES; ++k) {
        int v = BoxValue(SentenceBox(k));
        if (v != r.sentence[k]) modified = 1;
        count += v;
    }
    int v = BoxValue(GroupBox(PROPRIETARY_GROUP));
    if (v != r.group[PROPRIETARY_GROUP]) modified = 1;
    count += v;
    SetCtrlVal(_Main, MAIN_INCL_ACTIVE_LED, count != 0 ? 1 : 0);
    SetCtrlVal(_Main, MAIN_INCL_COUNT_DISPLAY, count);
    UpdateSelectorMark();
}

void CopyDisplayData(int toDisplay) {
    if (toDisplay == 0)
        std::memcpy(confirmed, edited, sizeof confirmed);
    else
        std::memcpy(edited, confirmed, sizeof edited);
    UpdateInclusionListDisplay();
    modified = 0;
    UpdateSelectorMark();
}

int IncListChannelSelectCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    ScanInclusionListBoxes(selectedChannel);
    int channel = 0;
    GetCtrlVal(_Main, MAIN_INCL_CHANNEL_RING, &channel);
    if (ValidChannel(channel)) selectedChannel = channel;
    UpdateInclusionListDisplay();
    return 0;
}

int AllIndividualBoxCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    CountSetSentenceTotal(selectedChannel);
    // Every tick reaches the record at once: a save, a group change or a
    // send never works from an older copy.
    ScanInclusionListBoxes(selectedChannel);
    UpdateSelectorMark();
    return 0;
}

int AllGroupBoxCallback(int, int control, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    int g = control - MAIN_GROUP_BOX;
    if (g < 0 || g >= NO_NMEA_GROUPS) return 0;
    uint8_t v = static_cast<uint8_t>(BoxValue(control));
    InclusionListData &r = edited[selectedChannel];
    // Single ticks made before the group box are taken first, so the group
    // changes only its own sentences.
    uint8_t before = r.group[g];
    ScanInclusionListBoxes(selectedChannel);
    r.group[g] = before;
    // The proprietary box is the one group the unit stores; its box and
    // record agree once set, so the change is marked here.
    if (g == PROPRIETARY_GROUP && r.group[g] != v) modified = 1;
    r.group[g] = v;
    for (int k = 0; k < NO_NMEA_SENTENCES; ++k)
        if (SentenceGroupTable[k][0] == g || SentenceGroupTable[k][1] == g) r.sentence[k] = v;
    // Speed and log also carries RMC, whose table entry names position fix
    // and GNSS detail.
    if (g == 5) r.sentence[RMC_SENTENCE] = v;
    CountSetSentenceTotal(selectedChannel);
    UpdateInclusionListDisplay();
    return 0;
}

namespace {
void SetShownChannel(uint8_t flag) {
    InclusionListData &r = edited[selectedChannel];
    std::memset(r.sentence, flag, sizeof r.sentence);
    std::memset(r.group, flag, sizeof r.group);
    CountSetSentenceTotal(selectedChannel);
    UpdateInclusionListDisplay();
}
}  // namespace

int InclListSetAllDataCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    SetShownChannel(1);
    return 0;
}

int InclListClearAllDataCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    SetShownChannel(0);
    return 0;
}

int IncListResetCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    for (InclusionListData &r : edited) FillRecord(&r, 0);
    UpdateInclusionListDisplay();
    modified = 1;
    UpdateSelectorMark();
    return 0;
}

// ------------------------------------------------------- Seen on the inputs

void CountReceivedSentence(int channel, const char *header) {
    if (channel < 1 || channel > NO_NMEA_CHANNELS || header == nullptr) return;
    // "ttFFF,": a two-letter talker and the formatter; "P...": proprietary.
    // The unit's own sentences are not traffic of its inputs.
    if (header[0] == 'P') {
        if (std::strncmp(header, "PQVR", 4) != 0 && seenCount[channel][SEEN_PROPRIETARY]++ == 0 &&
            channel == shownSeenChannel)
            ShowSeenMarks();
        return;
    }
    if (header[0] == 0 || header[1] == 0) return;
    char formatter[4] = {header[2], header[2] ? header[3] : '\0', header[2] && header[3] ? header[4] : '\0', 0};
    int lo = 0, hi = NO_NMEA_SENTENCES - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int cmp = std::strcmp(SentenceNameTable[mid], formatter);
        if (cmp == 0) {
            if (seenCount[channel][mid]++ == 0 && channel == shownSeenChannel) ShowSeenMarks();
            return;
        }
        if (cmp < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
}

void ResetReceivedSentenceCounts(void) { std::memset(seenCount, 0, sizeof seenCount); }

uint32_t GetReceivedSentenceCount(int channel, int k) {
    if (channel < 1 || channel > NO_NMEA_CHANNELS || k < 0 || k > NO_NMEA_SENTENCES) return 0;
    return seenCount[channel][k];
}

int IncListLearnTrafficCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    int ch = selectedChannel;
    // Only the input channels carry the instruments' traffic.
    if (ch < 1 || ch > NO_NMEA_CHANNELS) return 0;
    InclusionListData &r = edited[ch];
    for (int k = 0; k < NO_NMEA_SENTENCES; ++k) r.sentence[k] = seenCount[ch][k] != 0 ? 1 : 0;
    // A group box stands for its sentences only when all of them are ticked.
    for (int g = 0; g < PROPRIETARY_GROUP; ++g) {
        int all = 1, any = 0;
        for (int k = 0; k < NO_NMEA_SENTENCES; ++k)
            if (SentenceGroupTable[k][0] == g || SentenceGroupTable[k][1] == g) {
                any = 1;
                all = all && r.sentence[k];
            }
        r.group[g] = static_cast<uint8_t>(any && all);
    }
    r.group[PROPRIETARY_GROUP] = seenCount[ch][SEEN_PROPRIETARY] != 0 ? 1 : 0;
    CountSetSentenceTotal(ch);
    UpdateInclusionListDisplay();
    return 0;
}

// ------------------------------------------------------------------ Image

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
    for (int i = 0; i < length; ++i) crc = static_cast<uint16_t>((crc << 8) ^ table[((crc >> 8) ^ bytes[i]) & 0xFF]);
    return crc;
}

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
    std::memset(img->bytes, 0xFF, sizeof img->bytes);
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
    uint16_t crc = CalcInclusionCRC(img->bytes, INCL_CRC_OFFSET);
    img->bytes[INCL_CRC_OFFSET] = static_cast<uint8_t>(crc >> 8);
    img->bytes[INCL_CRC_OFFSET + 1] = static_cast<uint8_t>(crc & 0xFF);
}

InclusionListImage *GenerateInclusionListStruct(void) {
    BuildInclusionListImage(edited, &image);
    return &image;
}

void SaveInclusionListStructFiles(const InclusionListImage *img) {
    for (int i = 0; i < MAX_INCL_DOWNLOAD_LINES; ++i) {
        DownloadLine &l = downloadLines[i];
        const uint8_t *bytes = &img->bytes[16 * i];
        int allFF = 1;
        for (int b = 0; b < 16; ++b) allFF = allFF && bytes[b] == 0xFF;
        if (allFF) {
            l.count = 0;
            return;
        }
        l.count = 20;
        l.address = INCL_DOWNLOAD_BASE + 16 * i;
        std::memcpy(l.data, bytes, 16);
        unsigned sum = 20 + ((l.address >> 16) & 0xFF) + ((l.address >> 8) & 0xFF) + (l.address & 0xFF);
        for (int b = 0; b < 16; ++b) sum += bytes[b];
        l.checksum = static_cast<uint8_t>(0xFF - (sum & 0xFF));
    }
}

DownloadLine *GetInclusionListPtr(void) { return downloadLines; }

namespace {
int UnitTakesInclusionList(const HardwareInfo *info) {
    const ProductRow &product = ProductRules(info->productId);
    return product.inclusionRoute != INCLUSION_NONE && info->firmwareVersionNumber >= product.inclusionFirmware;
}
}  // namespace

int InclusionListCompatible(void) { return UnitTakesInclusionList(GetHardwareInfo()); }

namespace {
void NotCompatiblePopup(void) { MessagePopup(InclusionRefusal().title, InclusionRefusal().text); }
}  // namespace

int IncListSendHardwareCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    ScanInclusionListBoxes(selectedChannel);
    if (modified == 0) {
        if (ConfirmPopup("Inclusion List transfer to hardware",
                         "No change to the Inclusion List settings has been detected.\nDownloading these settings may "
                         "not change the operation of\nthe attached hardware.\n\nWould you still like to send these "
                         "Inclusion List settings?"))
            SetInclusionModified(1);
        if (modified == 0) return 0;
    }
    const HardwareInfo *unit = GetHardwareInfo();
    // A KMX-B that an aborted job left in its bootloader sends no status and
    // is forgotten; a job starts in that bootloader, so a retry goes to it.
    const HardwareInfo *last = GetLastIdentifiedHardwareInfo();
    if (unit->productId == NO_PRODUCT && ProductRules(last->productId).inclusionRoute == INCLUSION_BOOTLOADER)
        unit = last;
    if (!UnitTakesInclusionList(unit)) {
        NotCompatiblePopup();
        return 0;
    }
    const InclusionRoute route = ProductRules(unit->productId).inclusionRoute;
    if (route == INCLUSION_BOOTLOADER) {
        if (_ProgramOverlayDataValid != 1) AddToConnStatusBox(" Programming Overlay program not valid.");
        if (RefuseWithoutOverlay(PROGRAM_OVERLAY)) return 0;
    }
    if (route == INCLUSION_SENTENCES) SaveInclusionListStructFiles(GenerateInclusionListStruct());
    EnableFlashController(TRANSFER_INCLUSION_LIST);
    return 0;
}

// --------------------------------------------------------------- Read-back

int IncListGetHardwareCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    if (GetHardwareDetection() != 1) {
        MessagePopup("Inclusion List retrieval request",
                     "No hardware currently detected as attached to\nthe RS-232 comms port. Therefore, unable to "
                     "\nretrieve any Inclusion List data.");
        return 0;
    }
    if (!InclusionListCompatible()) {
        NotCompatiblePopup();
        return 0;
    }
    // A transfer cut off earlier would otherwise leave its line count behind
    // and refuse every line of this one.
    expectedLine = 0;
    receivePosition = 0;
    lineErrorReported = 0;
    readBackAbandoned = 0;
    char body[16] = "PQVRRIL";
    PutFullTxString(body);
    SetCtrlAttribute(_Main, MAIN_INCL_GET_BUTTON, ATTR_DIMMED, 1);
    StampHardwareRequest(REQUEST_INCLUSION_LIST);
    return 0;
}

int ConvertHardIncListToDisplay(const SentenceFields *fields) {
    bool summary = std::strlen(fields->field[2]) < 13;
    // While a job sends, the list on its way is the one that counts: a
    // read-back asked for before would be taken for the unit's list and then
    // copied as confirmed. It is let go whole, as a configuration reply is.
    if (FlashControllerActive() == 1 && readBackAbandoned == 0) {
        readBackAbandoned = 1;
        expectedLine = 0;
        receivePosition = 0;
        lineErrorReported = 0;
        AddToConnStatusBox(" Inclusion List read-back ignored: a transfer to the unit is under way");
    }
    if (readBackAbandoned) {
        if (summary && FlashControllerActive() == 0) readBackAbandoned = 0;
        if (summary) SetCtrlAttribute(_Main, MAIN_INCL_GET_BUTTON, ATTR_DIMMED, 0);
        return 0;
    }
    if (!summary) return TakeDataLine(fields);
    return TakeSummaryLine(fields);
}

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

int GetIncListExpectedLine(void) { return expectedLine; }

int GetIncListReceivePosition(void) { return receivePosition; }
