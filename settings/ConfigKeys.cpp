#include "settings/ConfigKeys.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/panels/WindowTable.h"
#include "app/toolkit/Toolkit.h"
#include "link/BufferHandler.h"
#include "link/Comms.h"
#include "link/NmeaTcpServer.h"
#include "link/NmeaUdpFeed.h"
#include "link/SentenceLog.h"
#include "settings/InclusionImage.h"
#include "settings/ReportDetails.h"
#include "settings/SettingsCheck.h"
#include "settings/TransferJobs.h"
#include "settings/UIRInclusion.h"
#include "settings/UIRPortConfig.h"

namespace {

// The "_Version" line holds the version of the program that wrote the file;
// files of programs older than this one are of another format.
const double OLDEST_FILE_FORMAT_VERSION = 2.0;

// Why the last line was refused.
char refusal[200];

int Refuse(const char *format, ...) __attribute__((format(printf, 1, 2)));
int Refuse(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(refusal, sizeof refusal, format, args);
    va_end(args);
    return CONFIG_KEY_REFUSED;
}

// The port the file is to name.
int portToWrite;

// ---- Inclusion-list lines -------------------------------------------------
//
// The lines of the nine inclusion-list slots are read into and written from
// the inclusion list's edited records (flags and counts, 8 bits each). A
// file without them gets every channel passing everything. The functions
// below are all that touches them.

enum { FILE_INCL_SLOTS = NO_INCL_CHANNELS, FILE_INCL_SENTENCES = NO_NMEA_SENTENCES, FILE_INCL_GROUPS = NO_NMEA_GROUPS };

// The file's lines are the edited copy's records, byte for byte.
using FileInclusionRecord = InclusionListData;

FileInclusionRecord *InclusionRecords(void) { return GetIncListTempData(); }

}  // namespace

void ResetFileInclusionLists(void) {
    FileInclusionRecord *records = InclusionRecords();
    for (int c = 0; c < FILE_INCL_SLOTS; ++c) {
        FileInclusionRecord &r = records[c];
        std::memset(r.sentence, 1, sizeof r.sentence);
        std::memset(r.group, 1, sizeof r.group);
        r.sentenceCount = FILE_INCL_SENTENCES;
        r.groupCount = FILE_INCL_GROUPS;
    }
}

namespace {

// ---- Text building ---------------------------------------------------------

struct TextBuilder {
    char *buffer;
    int length;
};

void Append(TextBuilder *t, const char *format, ...) __attribute__((format(printf, 2, 3)));
void Append(TextBuilder *t, const char *format, ...) {
    int room = CONFIG_FILE_SIZE - 1 - t->length;
    if (room <= 0) return;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(t->buffer + t->length, static_cast<size_t>(room) + 1, format, args);
    va_end(args);
    if (n > 0) t->length += n < room ? n : room;
}

// Each flag as "%d", no separator; single digits without the formatter.
void AppendFlags(TextBuilder *t, const uint8_t *flags, int count) {
    for (int i = 0; i < count; ++i) {
        if (flags[i] <= 9 && t->length < CONFIG_FILE_SIZE - 1)
            t->buffer[t->length++] = static_cast<char>('0' + flags[i]);
        else if (flags[i] > 9)
            Append(t, "%d", flags[i]);
    }
}

void WriteInclusionListLines(TextBuilder *t) {
    const FileInclusionRecord *records = InclusionRecords();
    for (int c = 0; c < FILE_INCL_SLOTS; ++c) {
        const FileInclusionRecord &r = records[c];
        Append(t, "_InclusionList Channel S,%d = ", c);
        AppendFlags(t, r.sentence, FILE_INCL_SENTENCES);
        Append(t, ", %d\r\n", r.sentenceCount);
        Append(t, "_InclusionList Channel G,%d = ", c);
        AppendFlags(t, r.group, FILE_INCL_GROUPS);
        Append(t, ", %d\r\n", r.groupCount);
    }
}

// Where the file set each value a send takes from it: the line, 0 where it
// set none; and how many flags of each inclusion slot it set.
int portFieldLine[CHECK_FIELDS];
int sentencesSet[FILE_INCL_SLOTS];
int groupsSet[FILE_INCL_SLOTS];
int inclusionLines;

// A value field as a whole decimal number; false (and the refusal in
// *result) when it is not one.
bool WholeField(const ConfigLineTokens &t, int i, int *value, int *result) {
    if (ReadWholeNumber(t.field[i], INT_MIN + 1, INT_MAX, value) == 0) return true;
    if (t.field[i][0] == 0)
        *result = Refuse("%s: value missing", t.field[0]);
    else
        *result = Refuse("%s: \"%.40s\" is not a whole decimal number", t.field[0], t.field[i]);
    return false;
}

// Truncated toward zero; values no int can hold give INT_MIN, which every
// range test refuses.
int ToInt(double v) {
    if (!(v > static_cast<double>(INT_MIN) - 1.0 && v < static_cast<double>(INT_MAX) + 1.0)) return INT_MIN;
    return static_cast<int>(v);
}

bool InRange(int v, int low, int high) { return v >= low && v <= high; }

// 0, or the refusal. Flags are 0 or 1; a sentence count is the number of
// the slot's sentence flags set once the line applies.
int ApplyInclusionListLine(const ConfigLineTokens &t, bool groups) {
    int c = 0, result = 0;
    if (!WholeField(t, 1, &c, &result)) return result;
    if (!InRange(c, 0, FILE_INCL_SLOTS - 1)) return 0;
    FileInclusionRecord &r = InclusionRecords()[c];
    uint8_t *flags = groups ? r.group : r.sentence;
    int count = groups ? FILE_INCL_GROUPS : FILE_INCL_SENTENCES;
    const char *digits = t.field[2];
    char why[CHECK_WHY_SIZE];
    if (CheckInclusionFlagText(digits, why, sizeof why) != 0) return Refuse("%s", why);
    int n = 0;
    if (!WholeField(t, 3, &n, &result)) return result;
    if (!InRange(n, 0, count)) return Refuse("count %d is not 0..%d", n, count);
    // A shorter digit field leaves the remaining flags as they were.
    int given = 0;
    for (; given < count && digits[given] != 0; ++given) flags[given] = static_cast<uint8_t>(digits[given] - '0');
    (groups ? r.groupCount : r.sentenceCount) = static_cast<uint8_t>(n);
    // A list read back from the unit counts only the groups it names (the
    // proprietary one), so a group count need not match its flags.
    if (CheckInclusionFlags(flags, count, groups ? -1 : n, groups ? "group" : "sentence", why, sizeof why) != 0)
        return Refuse("%s", why);
    int &set = (groups ? groupsSet : sentencesSet)[c];
    if (given > set) set = given;
    ++inclusionLines;
    return 0;
}

void ShowOldFileMessage(void) {
    MessagePopup("Old configuration file not compatible",
                 "Due to the added support for the Universal AIS encapsulated messages,\nall configuration files older "
                 "than version 2.00 are not compatible with this\nmajor redesigned version of KMX Quaydesk.\n\nThe "
                 "default factory configuration settings will be used.\n\nQuenstra apologises for any inconvenience "
                 "this may cause.\n\nAll future configuration changes will be remembered as normal.");
}

// NMEA over TCP as the file names it. It belongs to this computer, not to a
// settings set: only the start-up's read hands it on.
struct FileNmeaTcp {
    int serve;  // -1: the file has no such line
    int source;
    int port;
    char address[NMEA_TCP_ADDRESS_LEN];
    int maxLength;  // 0: no such line
    int serveAll;   // -1: no such line
};
FileNmeaTcp fileNmeaTcp;
// NMEA over UDP likewise, and whether the sentence monitor was open.
struct FileNmeaUdp {
    int send;  // -1: the file has no such line
    int source;
    int port;
    char address[NMEA_TCP_ADDRESS_LEN];
    int broadcast;  // -1: no such line
    int monitor;    // -1: no such line
};
FileNmeaUdp fileNmeaUdp;

int refusedWindowLines;  // of the last text applied

// ---- The keys -----------------------------------------------------------------
//
// One row per key: the heading written before its lines, the key, how a line
// of it is read and how its lines are written, and the range of its first
// value (the slot, channel, position or entry a line names, or the value of
// a key without one). A line whose first value lies outside the range is
// ignored; where the first value must be a whole number, a line with
// another is refused. The values of a port configuration are judged as a
// whole by CheckPortConfig (settings/SettingsCheck) once the file is read;
// checkField is the field a line sets, so that a refusal names its line.
// The reader and the writer both work from this table, in its order.

struct KeyRead {
    const ConfigLineTokens &t;
    int first;  // field 1 as a whole number, truncated
    PortConfigData *config;
    ConfigFilePort *pending;
};

struct ConfigKeyRow {
    const char *heading;  // written before the key's lines; nullptr: none
    const char *key;
    bool whole;      // the first value is a whole decimal number, or the file is refused
    int low, high;   // the range of the first value
    int checkField;  // CHECK_FIELD_ of the port configuration the line sets (+ its first value); -1: none
    int lines;       // lines written (_UnsentEdits: while there are any)
    // 0, or the refusal (-10: a file older than the oldest format).
    int (*read)(KeyRead &r, int *result);
    // Appends every line of the key; nullptr: written with the row before it.
    void (*write)(TextBuilder *t);
};

int ReadVersion(KeyRead &r, int *) {
    if (r.t.value[1] >= OLDEST_FILE_FORMAT_VERSION) return 0;
    ShowOldFileMessage();
    return -10;
}
void WriteVersion(TextBuilder *t) { Append(t, "_Version = %s\r\n", QD_VERSION); }

int ReadSentenceFlags(KeyRead &r, int *) { return ApplyInclusionListLine(r.t, false); }
int ReadGroupFlags(KeyRead &r, int *) { return ApplyInclusionListLine(r.t, true); }

// 0 when the line applies; the refusal, or 1 when it is ignored.
int ReadBaudCode(KeyRead &r, int *result) {
    int code = 0, index = 0;
    if (!WholeField(r.t, 2, &code, result)) return 1;
    // A line without the ring's index leaves it: the page finds it.
    const bool hasIndex = r.t.field[3][0] != 0;
    if (hasIndex && !WholeField(r.t, 3, &index, result)) return 1;
    if (hasIndex && !InRange(index, -1, NO_BAUD_CODES - 1))
        return Refuse("ring index %d is not -1..%d", index, NO_BAUD_CODES - 1);
    r.config->baudCode[r.first] = code;
    if (hasIndex) r.config->baudIndex[r.first] = index;
    return 0;
}
void WriteBaudCodes(TextBuilder *t) {
    const PortConfigData *config = GetConfigureTempData();
    for (int c = 0; c < NO_CONFIG_CHANNELS; ++c)
        Append(t, "_BaudCode Channel, %d    = %d, %d\r\n", c, config->baudCode[c], config->baudIndex[c]);
}

int ReadPcode(KeyRead &r, int *) { return r.config->pcodeEnable = r.first, 0; }
int ReadDuplicate(KeyRead &r, int *) { return r.config->duplicateDelete = r.first, 0; }
int ReadClone(KeyRead &r, int *) { return r.config->cloneMode = r.first, 0; }
void WritePcode(TextBuilder *t) { Append(t, "_RS232PcodeEnabled      = %d\r\n", GetConfigureTempData()->pcodeEnable); }
void WriteDuplicate(TextBuilder *t) {
    Append(t, "_DuplicateDeleteEnabled = %d\r\n", GetConfigureTempData()->duplicateDelete);
}
void WriteClone(TextBuilder *t) { Append(t, "_RS232CloneEnabled      = %d\r\n", GetConfigureTempData()->cloneMode); }

int ReadPriority(KeyRead &r, int *result) {
    int channel = 0;
    if (!WholeField(r.t, 2, &channel, result)) return 1;
    r.config->priority[r.first] = channel;
    return 0;
}
void WritePriorities(TextBuilder *t) {
    const PortConfigData *config = GetConfigureTempData();
    for (int p = 0; p < NO_CONFIG_CHANNELS; ++p) Append(t, "_PriorityList Lvl, %d    = %d\r\n", p, config->priority[p]);
}

int ReadPortNumber(KeyRead &r, int *) {
    r.pending->port = r.first;
    r.pending->baudCode = r.config->baudCode[0];
    return 0;
}
void WritePortNumber(TextBuilder *t) { Append(t, "_PortNumber = %d\r\n", portToWrite); }

int ReadVerifySends(KeyRead &r, int *) {
    SetVerifySends(r.first != 0);
    return 0;
}
void WriteVerifySends(TextBuilder *t) { Append(t, "_VerifySends = %d\r\n", GetVerifySends()); }

// Read before any window is shown: none comes up in other colours first.
int ReadColourScheme(KeyRead &r, int *) {
    SetColourScheme(r.first);
    return 0;
}
void WriteColourScheme(TextBuilder *t) { Append(t, "_ColourScheme = %d\r\n", GetColourScheme()); }

int ReadUnsentEdits(KeyRead &r, int *) {
    if (r.first == 1) MarkPortConfigUnsentAtStart();
    if (ToInt(r.t.value[2]) == 1) MarkInclusionUnsentAtStart();
    return 0;
}
void WriteUnsentEdits(TextBuilder *t) {
    // Settings not yet sent to the unit say so, so that the next start keeps
    // them as edits rather than taking the unit's in their place. A file
    // without the line holds none.
    if (GetPortConfigModified() || GetInclusionModified())
        Append(t, "_UnsentEdits = %d, %d\r\n", GetPortConfigModified() ? 1 : 0, GetInclusionModified() ? 1 : 0);
}

int ReadNmeaTcpServe(KeyRead &r, int *) { return fileNmeaTcp.serve = r.first, 0; }
int ReadNmeaTcpSource(KeyRead &r, int *) { return fileNmeaTcp.source = r.first, 0; }
int ReadNmeaTcpMaxLength(KeyRead &r, int *) { return fileNmeaTcp.maxLength = r.first, 0; }
int ReadNmeaTcpServeAll(KeyRead &r, int *) { return fileNmeaTcp.serveAll = r.first, 0; }
int ReadNmeaTcpEndpoint(KeyRead &r, int *) {
    int port = 0;
    char address[NMEA_TCP_ADDRESS_LEN];
    if (ParseNmeaTcpEndpoint(r.t.field[1], address, sizeof address, &port) == 0) {
        fileNmeaTcp.port = port;
        std::memcpy(fileNmeaTcp.address, address, sizeof address);
    }
    return 0;
}
// The vessel and the installer, for the commissioning report: texts.
int ReadVesselName(KeyRead &r, int *) {
    SetVesselName(r.t.field[1]);
    return 0;
}
int ReadInstaller(KeyRead &r, int *) {
    SetInstallerName(r.t.field[1]);
    return 0;
}
void WriteVesselName(TextBuilder *t) { Append(t, "_VesselName = %s\r\n", GetVesselName()); }
void WriteInstaller(TextBuilder *t) { Append(t, "_Installer  = %s\r\n", GetInstallerName()); }
void WriteNmeaTcpServe(TextBuilder *t) { Append(t, "_NmeaTcpServe    = %d\r\n", GetNmeaTcpEnabled()); }
void WriteNmeaTcpEndpoint(TextBuilder *t) {
    const char *address = GetNmeaTcpAddress();
    bool v6 = std::strchr(address, ':') != nullptr;
    Append(t, "_NmeaTcpEndpoint = %s%s%s:%d\r\n", v6 ? "[" : "", address, v6 ? "]" : "", GetNmeaTcpPort());
}
void WriteNmeaTcpSource(TextBuilder *t) { Append(t, "_NmeaTcpSource   = %d\r\n", GetNmeaTcpSource()); }
void WriteNmeaTcpMaxLength(TextBuilder *t) { Append(t, "_NmeaTcpMaxLength = %d\r\n", GetNmeaTcpMaxLength()); }
void WriteNmeaTcpServeAll(TextBuilder *t) { Append(t, "_NmeaTcpServeAll = %d\r\n", GetNmeaTcpServeAll()); }

int ReadNmeaUdpSend(KeyRead &r, int *) { return fileNmeaUdp.send = r.first, 0; }
int ReadNmeaUdpSource(KeyRead &r, int *) { return fileNmeaUdp.source = r.first, 0; }
int ReadNmeaUdpBroadcast(KeyRead &r, int *) { return fileNmeaUdp.broadcast = r.first, 0; }
int ReadNmeaUdpEndpoint(KeyRead &r, int *) {
    int port = 0;
    char address[NMEA_TCP_ADDRESS_LEN];
    if (ParseNmeaTcpEndpoint(r.t.field[1], address, sizeof address, &port) == 0) {
        fileNmeaUdp.port = port;
        std::memcpy(fileNmeaUdp.address, address, sizeof address);
    }
    return 0;
}
void WriteNmeaUdpSend(TextBuilder *t) { Append(t, "_NmeaUdpSend      = %d\r\n", GetNmeaUdpEnabled()); }
void WriteNmeaUdpEndpoint(TextBuilder *t) {
    const char *address = GetNmeaUdpAddress();
    bool v6 = std::strchr(address, ':') != nullptr;
    Append(t, "_NmeaUdpEndpoint  = %s%s%s:%d\r\n", v6 ? "[" : "", address, v6 ? "]" : "", GetNmeaUdpPort());
}
void WriteNmeaUdpSource(TextBuilder *t) { Append(t, "_NmeaUdpSource    = %d\r\n", GetNmeaUdpSource()); }
void WriteNmeaUdpBroadcast(TextBuilder *t) { Append(t, "_NmeaUdpBroadcast = %d\r\n", GetNmeaUdpBroadcast()); }

int ReadSentenceMonitor(KeyRead &r, int *) { return fileNmeaUdp.monitor = r.first, 0; }
void WriteSentenceMonitor(TextBuilder *t) { Append(t, "_SentenceMonitor = %d\r\n", GetSentenceMonitorOpen()); }

int ReadWindow(KeyRead &r, int *) {
    int v[9];
    for (int i = 0; i < 9; ++i) v[i] = ToInt(r.t.value[2 + i]);
    WindowEntry e{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]};
    // Values no screen has would overflow the placing's sums.
    if (!WindowEntryInRange(e)) {
        ++refusedWindowLines;
        return 0;
    }
    SetWindowEntry(r.first, e);
    return 0;
}
void WriteWindows(TextBuilder *t) {
    for (int n = 0; n < NO_WINDOWS; ++n) {
        const WindowEntry &w = *GetWindowEntry(n);
        Append(t, "_Window, %2d = %d, %4d, %4d, %4d, %4d, %4d, %4d, %2d, %2d\r\n", n, w.visible, w.top, w.left,
               w.outerTop, w.outerLeft, w.outerBottom, w.outerRight, w.frameWidth, w.captionHeight);
    }
}

const int ANY_LOW = INT_MIN, ANY_HIGH = INT_MAX, NO_FIELD = -1;
const int LAST_CHANNEL = NO_CONFIG_CHANNELS - 1;

const ConfigKeyRow configKeys[] = {
    {nullptr, "_Version", false, ANY_LOW, ANY_HIGH, NO_FIELD, 1, ReadVersion, WriteVersion},
    {"\r\nInclusion List Parameters:\r\n", "_InclusionList Channel S", true, 0, FILE_INCL_SLOTS - 1, NO_FIELD,
     FILE_INCL_SLOTS, ReadSentenceFlags, WriteInclusionListLines},
    // The format interleaves the two lines of each slot.
    {nullptr, "_InclusionList Channel G", true, 0, FILE_INCL_SLOTS - 1, NO_FIELD, FILE_INCL_SLOTS, ReadGroupFlags,
     nullptr},
    {"\r\nPort Configuration Parameters:\r\n", "_BaudCode Channel", true, 0, LAST_CHANNEL, CHECK_FIELD_BAUD,
     NO_CONFIG_CHANNELS, ReadBaudCode, WriteBaudCodes},
    {nullptr, "_RS232PcodeEnabled", true, ANY_LOW, ANY_HIGH, CHECK_FIELD_PCODE, 1, ReadPcode, WritePcode},
    {nullptr, "_DuplicateDeleteEnabled", true, ANY_LOW, ANY_HIGH, CHECK_FIELD_DUPLICATE, 1, ReadDuplicate,
     WriteDuplicate},
    {nullptr, "_RS232CloneEnabled", true, ANY_LOW, ANY_HIGH, CHECK_FIELD_CLONE, 1, ReadClone, WriteClone},
    {nullptr, "_PriorityList Lvl", true, 0, LAST_CHANNEL, CHECK_FIELD_PRIORITY, NO_CONFIG_CHANNELS, ReadPriority,
     WritePriorities},
    {"\r\nCommunication Port Parameters:\r\n", "_PortNumber", false, 0, 255, NO_FIELD, 1, ReadPortNumber,
     WritePortNumber},
    {"\r\nTransfer Parameters:\r\n", "_VerifySends", false, ANY_LOW, ANY_HIGH, NO_FIELD, 1, ReadVerifySends,
     WriteVerifySends},
    {nullptr, "_UnsentEdits", false, ANY_LOW, ANY_HIGH, NO_FIELD, 1, ReadUnsentEdits, WriteUnsentEdits},
    {"\r\nDisplay Parameters:\r\n", "_ColourScheme", false, 0, SCHEME_COUNT - 1, NO_FIELD, 1, ReadColourScheme,
     WriteColourScheme},
    {"\r\nCommissioning Report Parameters:\r\n", "_VesselName", false, ANY_LOW, ANY_HIGH, NO_FIELD, 1, ReadVesselName,
     WriteVesselName},
    {nullptr, "_Installer", false, ANY_LOW, ANY_HIGH, NO_FIELD, 1, ReadInstaller, WriteInstaller},
    {"\r\nNMEA over TCP Parameters:\r\n", "_NmeaTcpServe", false, 0, 1, NO_FIELD, 1, ReadNmeaTcpServe,
     WriteNmeaTcpServe},
    {nullptr, "_NmeaTcpEndpoint", false, ANY_LOW, ANY_HIGH, NO_FIELD, 1, ReadNmeaTcpEndpoint, WriteNmeaTcpEndpoint},
    {nullptr, "_NmeaTcpSource", false, NMEA_TCP_ALL, NO_NMEA_CHANNELS, NO_FIELD, 1, ReadNmeaTcpSource,
     WriteNmeaTcpSource},
    {nullptr, "_NmeaTcpMaxLength", false, NMEA_TCP_NMEA_LENGTH, NMEA_TCP_MAX_SENTENCE, NO_FIELD, 1,
     ReadNmeaTcpMaxLength, WriteNmeaTcpMaxLength},
    {nullptr, "_NmeaTcpServeAll", false, 0, 1, NO_FIELD, 1, ReadNmeaTcpServeAll, WriteNmeaTcpServeAll},
    {"\r\nNMEA over UDP Parameters:\r\n", "_NmeaUdpSend", false, 0, 1, NO_FIELD, 1, ReadNmeaUdpSend, WriteNmeaUdpSend},
    {nullptr, "_NmeaUdpEndpoint", false, ANY_LOW, ANY_HIGH, NO_FIELD, 1, ReadNmeaUdpEndpoint, WriteNmeaUdpEndpoint},
    {nullptr, "_NmeaUdpSource", false, NMEA_TCP_ALL, NO_NMEA_CHANNELS, NO_FIELD, 1, ReadNmeaUdpSource,
     WriteNmeaUdpSource},
    {nullptr, "_NmeaUdpBroadcast", false, 0, 1, NO_FIELD, 1, ReadNmeaUdpBroadcast, WriteNmeaUdpBroadcast},
    {"\r\nWindow Co-ordinate Parameters:\r\n", "_Window", false, 0, NO_WINDOWS - 1, NO_FIELD, NO_WINDOWS, ReadWindow,
     WriteWindows},
    {nullptr, "_SentenceMonitor", false, 0, 1, NO_FIELD, 1, ReadSentenceMonitor, WriteSentenceMonitor},
};

// Written after the keys for the reader of the file; reading ignores it.
const char *const CONSTANTS_TEXT =
    "\r\n*********************** CONSTANTS USED ***********************\r\n"
    "NO_COMM_PORTS     = 1\r\n"
    "NO_NMEA_CHANNELS  = 4\r\n"
    "NO_NMEA_POINTERS  = 512\r\n"
    "MAX_NMEA_LENGTH   = 140\r\n"
    "NMEA_HEADER_LEN   = 10\r\n"
    "MAX_DOWNLOAD_BUF  = 32\r\n"
    "\r\n"
    "NO_NMEA_SENTENCES = 102\r\n"
    "NO_NMEA_GROUPS    = 17\r\n";

const ConfigKeyRow *FindConfigKey(const char *key) {
    for (const ConfigKeyRow &row : configKeys)
        if (std::strcmp(key, row.key) == 0) return &row;
    return nullptr;
}

}  // namespace

void BeginConfigKeysRead(void) {
    std::memset(portFieldLine, 0, sizeof portFieldLine);
    std::memset(sentencesSet, 0, sizeof sentencesSet);
    std::memset(groupsSet, 0, sizeof groupsSet);
    inclusionLines = 0;
    refusedWindowLines = 0;
    fileNmeaTcp = FileNmeaTcp{-1, -1, 0, "", 0, -1};
    fileNmeaUdp = FileNmeaUdp{-1, -1, 0, "", -1, -1};
    refusal[0] = 0;
}

int ApplyConfigKeyLine(const ConfigLineTokens &t, int line, ConfigFilePort *port) {
    const ConfigKeyRow *row = FindConfigKey(t.field[0]);
    if (!row) return 0;
    KeyRead r{t, ToInt(t.value[1]), GetConfigureTempData(), port};
    int result = 0;
    if (row->whole && !WholeField(t, 1, &r.first, &result)) return result;
    if (!InRange(r.first, row->low, row->high)) return 0;
    int read = row->read(r, &result);
    if (read == 1) return result;  // not applied: refused in result, or ignored
    if (read != 0) return read;
    if (row->checkField != NO_FIELD) portFieldLine[row->checkField + (row->lines > 1 ? r.first : 0)] = line;
    return 0;
}

const char *ConfigKeyRefusal(void) { return refusal; }

int ConfigKeyFieldLine(int field) { return field >= 0 && field < CHECK_FIELDS ? portFieldLine[field] : 0; }

int RefusedWindowLines(void) { return refusedWindowLines; }

void HandOnFileNmeaTcp(void) {
    if (fileNmeaTcp.port > 0) SetNmeaTcpEndpoint(fileNmeaTcp.address, fileNmeaTcp.port);
    if (fileNmeaTcp.source >= 0) SetNmeaTcpSource(fileNmeaTcp.source);
    if (fileNmeaTcp.serve >= 0) SetNmeaTcpEnabled(fileNmeaTcp.serve);
    if (fileNmeaTcp.maxLength > 0) SetNmeaTcpMaxLength(fileNmeaTcp.maxLength);
    if (fileNmeaTcp.serveAll >= 0) SetNmeaTcpServeAll(fileNmeaTcp.serveAll);
    if (fileNmeaUdp.port > 0) SetNmeaUdpEndpoint(fileNmeaUdp.address, fileNmeaUdp.port);
    if (fileNmeaUdp.source >= 0) SetNmeaUdpSource(fileNmeaUdp.source);
    if (fileNmeaUdp.send >= 0) SetNmeaUdpEnabled(fileNmeaUdp.send);
    if (fileNmeaUdp.broadcast >= 0) SetNmeaUdpBroadcast(fileNmeaUdp.broadcast);
    if (fileNmeaUdp.monitor >= 0) SetSentenceMonitorOpen(fileNmeaUdp.monitor);
}

void WriteConfigKeys(char *buffer, int portNumber) {
    std::memset(buffer, 0, CONFIG_FILE_SIZE);
    portToWrite = portNumber;
    TextBuilder t{buffer, 0};
    for (const ConfigKeyRow &row : configKeys) {
        if (row.heading) Append(&t, "%s", row.heading);
        if (row.write) row.write(&t);
    }
    Append(&t, "%s", CONSTANTS_TEXT);
}

int ConfigFileKeyCount(void) { return static_cast<int>(sizeof configKeys / sizeof configKeys[0]); }

const char *ConfigFileKey(int i, int *lines) {
    if (i < 0 || i >= ConfigFileKeyCount()) return nullptr;
    if (lines) *lines = configKeys[i].lines;
    return configKeys[i].key;
}

int CheckConfigKeysSet(const char *path, int needs, char *error, int errorSize) {
    if (needs & SETTINGS_NEED_ANY) {
        bool any = inclusionLines != 0;
        for (int line : portFieldLine) any = any || line != 0;
        if (!any) {
            std::snprintf(error, static_cast<size_t>(errorSize), "%s holds no port configuration or inclusion list",
                          path);
            return SETTINGS_FILE_INCOMPLETE;
        }
    }
    if (needs & SETTINGS_NEED_PORT_CONFIG) {
        for (int f = 0; f < CHECK_FIELDS; ++f) {
            if (portFieldLine[f] != 0) continue;
            for (const ConfigKeyRow &row : configKeys) {
                const int first = row.checkField, count = row.lines > 1 ? row.lines : 1;
                if (first == NO_FIELD || f < first || f >= first + count) continue;
                if (row.lines > 1)
                    std::snprintf(error, static_cast<size_t>(errorSize), "%s has no line %s, %d", path, row.key,
                                  f - first);
                else
                    std::snprintf(error, static_cast<size_t>(errorSize), "%s has no line %s", path, row.key);
            }
            return SETTINGS_FILE_INCOMPLETE;
        }
    }
    if (needs & SETTINGS_NEED_INCLUSION) {
        for (int c = 0; c < NO_IMAGE_CHANNELS; ++c) {
            const int set[2] = {sentencesSet[c], groupsSet[c]};
            const int count[2] = {FILE_INCL_SENTENCES, FILE_INCL_GROUPS};
            for (int k = 0; k < 2; ++k) {
                if (set[k] == count[k]) continue;
                std::snprintf(error, static_cast<size_t>(errorSize),
                              "%s sets %d of the %d flags of _InclusionList Channel %c,%d", path, set[k], count[k],
                              k == 0 ? 'S' : 'G', c);
                return SETTINGS_FILE_INCOMPLETE;
            }
        }
    }
    return 0;
}
