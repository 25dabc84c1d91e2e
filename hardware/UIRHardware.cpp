#include "hardware/UIRHardware.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "app/Panels.h"
#include "app/Toolkit.h"
#include "app/UIRMain.h"
#include "hardware/ExcelTime.h"
#include "link/BufferHandler.h"
#include "link/Comms.h"
#include "link/Timers.h"
#include "settings/UIRModeIDConfig.h"
#include "settings/UIRPortConfig.h"
#include "transfer/UIRFlash.h"
#include "ui/TabLibrary.h"
#include "ui/UIRMenu.h"
#include "ui/WindowLibrary.h"

uint32_t _LastGetHardwareCallbackRequestTime;
uint32_t _LastPortConfigCallbackRequestTime;
int _SystemStatusLoopTime;

namespace {

// ------------------------------------------------------------ detection ----

int detected;
int detectionActive;
int logLineCount;
uint32_t lastLogSeconds;
uint32_t infoLedOnTime;
uint32_t linkLedOnTime;

void ClearConnStatusBox(void) {
    // The blank line stays below the messages inserted afterwards.
    ResetTextBox(_KMXConnex, KMXCONNEX_LOG, " ");
    logLineCount = 0;
}

// ------------------------------------------------- hardware information ----

HardwareInfo info = {"", "", "", "", 0, "", "", "", "", "", "", 0, 0, NO_PRODUCT};

enum Layout { LAYOUT_KMXB, LAYOUT_KMXC, LAYOUT_KMXD };

struct ProductRow {
    int productId;
    const char *name;  // nullptr: productName keeps its previous text
    Layout layout;
};

const ProductRow productTable[] = {
    {0, "KMX-B (0)", LAYOUT_KMXB},    {3, "KMX-C (3)", LAYOUT_KMXC},   {4, "PVX-A (4)", LAYOUT_KMXC},
    {6, "KMX-CT (6)", LAYOUT_KMXC},   {10, "KMX-D (10)", LAYOUT_KMXD}, {11, nullptr, LAYOUT_KMXD},
    {13, "KMX-DF (13)", LAYOUT_KMXD},
};

// How a field (or pair of fields) of a type "S" sentence is stored.
enum Format {
    FMT_HUNDREDTHS,      // "%.2f" of value / 100
    FMT_THOUSANDTHS,     // "%.3f" of value / 1000
    FMT_KMXB_VERSION,    // hundredths below 999, thousandths from 999 on
    FMT_AUX_HUNDREDTHS,  // hundredths, 0xFFFF counting as 0
    FMT_FW_HUNDREDTHS,   // firmwareVersionNumber and its text in hundredths
    FMT_FW_THOUSANDTHS,  // firmwareVersionNumber and its text in thousandths
    FMT_TEXT_PAIR,       // field, three blanks, next field
    FMT_TEXT_PAIR_8,     // as FMT_TEXT_PAIR, the second field cut to 8 characters
    FMT_EXCEL_PAIR,      // 16-bit spreadsheet date and time, three blanks between
    FMT_COUNTERS,        // seven counters from this field on
    FMT_UPTIME,          // running time in seconds
    FMT_EMPTY_TEXT,      // no field: the text is emptied
    FMT_EMPTY_COUNTERS,  // no field: counter list emptied, incListProgCount 0
};

struct LayoutRow {
    Layout layout;
    int subType;
    int field;  // first field read; 0 for the rows that read none
    Format format;
    size_t offset;  // text in HardwareInfo (unused by the counter and running-time rows)
    size_t size;
};

#define TEXT_OF(member) offsetof(HardwareInfo, member), sizeof(HardwareInfo::member)
#define NO_TEXT 0, 0

// One row per stored value, in field order within each sub-type. A sub-type
// changes only the values it carries; the panel is complete once the unit
// has sent each of its sub-types.
const LayoutRow layoutTable[] = {
    {LAYOUT_KMXB, 1, 4, FMT_HUNDREDTHS, TEXT_OF(hardwareVersion)},
    {LAYOUT_KMXB, 1, 5, FMT_TEXT_PAIR_8, TEXT_OF(firmwareDate)},
    {LAYOUT_KMXB, 1, 7, FMT_FW_HUNDREDTHS, TEXT_OF(firmwareVersion)},
    {LAYOUT_KMXB, 1, 8, FMT_KMXB_VERSION, TEXT_OF(secondaryVersion)},
    {LAYOUT_KMXB, 1, 9, FMT_TEXT_PAIR_8, TEXT_OF(secondaryDate)},
    {LAYOUT_KMXB, 2, 5, FMT_KMXB_VERSION, TEXT_OF(auxiliaryVersion)},
    {LAYOUT_KMXB, 2, 6, FMT_COUNTERS, TEXT_OF(counterList)},
    {LAYOUT_KMXB, 2, 13, FMT_UPTIME, TEXT_OF(upTime)},

    {LAYOUT_KMXC, 6, 4, FMT_HUNDREDTHS, TEXT_OF(hardwareVersion)},
    {LAYOUT_KMXC, 6, 5, FMT_TEXT_PAIR, TEXT_OF(firmwareDate)},
    {LAYOUT_KMXC, 6, 7, FMT_FW_HUNDREDTHS, TEXT_OF(firmwareVersion)},
    {LAYOUT_KMXC, 6, 8, FMT_TEXT_PAIR, TEXT_OF(secondaryDate)},
    {LAYOUT_KMXC, 6, 10, FMT_THOUSANDTHS, TEXT_OF(secondaryVersion)},
    {LAYOUT_KMXC, 6, 11, FMT_AUX_HUNDREDTHS, TEXT_OF(auxiliaryVersion)},
    {LAYOUT_KMXC, 7, 4, FMT_COUNTERS, TEXT_OF(counterList)},
    {LAYOUT_KMXC, 7, 11, FMT_UPTIME, TEXT_OF(upTime)},

    {LAYOUT_KMXD, 1, 4, FMT_HUNDREDTHS, TEXT_OF(hardwareVersion)},
    {LAYOUT_KMXD, 1, 5, FMT_EXCEL_PAIR, TEXT_OF(firmwareDate)},
    {LAYOUT_KMXD, 1, 7, FMT_FW_THOUSANDTHS, TEXT_OF(firmwareVersion)},
    {LAYOUT_KMXD, 1, 8, FMT_EXCEL_PAIR, TEXT_OF(secondaryDate)},
    {LAYOUT_KMXD, 1, 0, FMT_EMPTY_TEXT, TEXT_OF(secondaryVersion)},
    {LAYOUT_KMXD, 1, 10, FMT_AUX_HUNDREDTHS, TEXT_OF(auxiliaryVersion)},
    {LAYOUT_KMXD, 1, 0, FMT_EMPTY_COUNTERS, TEXT_OF(counterList)},
    {LAYOUT_KMXD, 1, 11, FMT_UPTIME, TEXT_OF(upTime)},
};

#undef TEXT_OF
#undef NO_TEXT

const char *FieldText(const SentenceFields *fields, int index) {
    return index >= 0 && index < NO_SENTENCE_FIELDS ? fields->field[index] : "";
}

uint32_t FieldHex(const SentenceFields *fields, int index) {
    unsigned int v = 0;
    if (std::sscanf(FieldText(fields, index), "%X", &v) != 1) v = 0;
    return v;
}

// Every text is written with snprintf into its own field: the unit's fields
// can hold up to 89 characters, more than most of the record's texts, and
// the excess is cut off.
char *TextAt(size_t offset) { return reinterpret_cast<char *>(&info) + offset; }

void FormatHundredths(char *dst, size_t size, uint32_t v) { std::snprintf(dst, size, "%.2f", v / 100.0); }
void FormatThousandths(char *dst, size_t size, uint32_t v) { std::snprintf(dst, size, "%.3f", v / 1000.0); }

void FormatUpTime(uint32_t v) {
    info.upTimeSeconds = v;
    unsigned days = v / 86400;
    std::snprintf(info.upTime, sizeof info.upTime, "%2d %s, %02d:%02d:%02d", static_cast<int>(days),
                  days == 1 ? "Day" : "Days", static_cast<int>((v / 3600) % 24), static_cast<int>((v / 60) % 60),
                  static_cast<int>(v % 60));
}

void FormatCounters(const SentenceFields *fields, int first) {
    size_t used = 0;
    info.counterList[0] = 0;
    for (int i = 0; i < 7; ++i) {
        int32_t v = static_cast<int32_t>(FieldHex(fields, first + i));
        if (i == 1) info.incListProgCount = v;
        if (used < sizeof info.counterList) {
            int n = std::snprintf(info.counterList + used, sizeof info.counterList - used, i < 6 ? "%d - " : "%d",
                                  static_cast<int>(v));
            if (n > 0) used += static_cast<size_t>(n);
        }
    }
}

void ApplyRow(const LayoutRow &row, const SentenceFields *fields) {
    char *dst = TextAt(row.offset);
    switch (row.format) {
        case FMT_HUNDREDTHS: FormatHundredths(dst, row.size, FieldHex(fields, row.field)); break;
        case FMT_THOUSANDTHS: FormatThousandths(dst, row.size, FieldHex(fields, row.field)); break;
        case FMT_KMXB_VERSION: {
            uint32_t v = FieldHex(fields, row.field);
            if (v < 999)
                FormatHundredths(dst, row.size, v);
            else
                FormatThousandths(dst, row.size, v);
            break;
        }
        case FMT_AUX_HUNDREDTHS: {
            uint32_t v = FieldHex(fields, row.field);
            FormatHundredths(dst, row.size, v == 0xFFFF ? 0 : v);
            break;
        }
        case FMT_FW_HUNDREDTHS:
        case FMT_FW_THOUSANDTHS: {
            uint32_t v = FieldHex(fields, row.field);
            info.firmwareVersionNumber = static_cast<int32_t>(v);
            if (row.format == FMT_FW_HUNDREDTHS)
                FormatHundredths(dst, row.size, v);
            else
                FormatThousandths(dst, row.size, v);
            break;
        }
        case FMT_TEXT_PAIR:
            std::snprintf(dst, row.size, "%s   %s", FieldText(fields, row.field), FieldText(fields, row.field + 1));
            break;
        case FMT_TEXT_PAIR_8:
            std::snprintf(dst, row.size, "%s   %.8s", FieldText(fields, row.field), FieldText(fields, row.field + 1));
            break;
        case FMT_EXCEL_PAIR: {
            char date[16];
            std::snprintf(date, sizeof date, "%s",
                          ExtractStringFromExcelDateU16(static_cast<uint16_t>(FieldHex(fields, row.field))));
            std::snprintf(dst, row.size, "%s   %s", date,
                          ExtractStringFromExcelTimeU16(static_cast<uint16_t>(FieldHex(fields, row.field + 1))));
            break;
        }
        case FMT_COUNTERS: FormatCounters(fields, row.field); break;
        case FMT_UPTIME: FormatUpTime(FieldHex(fields, row.field)); break;
        case FMT_EMPTY_TEXT: dst[0] = 0; break;
        case FMT_EMPTY_COUNTERS:
            info.counterList[0] = 0;
            info.incListProgCount = 0;
            break;
    }
}

const ProductRow *FindProduct(int productId) {
    for (const ProductRow &p : productTable)
        if (p.productId == productId) return &p;
    return nullptr;
}

bool LayoutHasSubType(Layout layout, int subType) {
    for (const LayoutRow &row : layoutTable)
        if (row.layout == layout && row.subType == subType) return true;
    return false;
}

// --------------------------------------------------------- system status ----

int channelByteRate[5];
int totalByteRate;
int outputByteRate[2];
int inputBufferLength[5];
int outputBufferLength[2];
int rateHistory[8][4];
int historyPosition;
uint32_t lastDisplayTime;
uint32_t errorPopupTime;

// The configuration never gives a channel without a rate; should one appear,
// its figures read 0 rather than stopping the program.
int Percent(int value, int divisor) { return divisor > 0 ? static_cast<int>(int64_t{value} * 100 / divisor) : 0; }

bool ProductIn(int productId, std::initializer_list<int> ids) {
    for (int id : ids)
        if (id == productId) return true;
    return false;
}

}  // namespace

// ============================================================ detection ====

void InitHardwareController(void) {
    _SystemStatusLoopTime = 0;
    lastLogSeconds = 0;
    logLineCount = 0;
    detected = 0;
    detectionActive = 0;
    errorPopupTime = 0;
    ClearAllHardwareInfo();
    SetBytePerSecs();
    SetBufferLengths();
}

int GetHardwareDetection(void) { return detected; }
int GetHardwareDetectionActive(void) { return detectionActive; }
void SetHardwareDetectionActive(int value) { detectionActive = value; }

void ResetHardwareDetection(void) {
    detected = 0;
    detectionActive = 0;
}

void AddToConnStatusBox(const char *text) {
    int previous = logLineCount;
    logLineCount = previous + 1;
    if (previous > 21) DeleteTextBoxLine(_KMXConnex, KMXCONNEX_LOG, 21);
    InsertTextBoxLine(_KMXConnex, KMXCONNEX_LOG, 0, text);
    lastLogSeconds = GetSeconds();
}

void SetHardwareLED(uint8_t led, uint8_t on) {
    int panel, control;
    uint32_t *stamp;
    if (led == HARDWARE_LINK_LED) {
        panel = _KMXConnex;
        control = KMXCONNEX_LINK_LED;
        stamp = &linkLedOnTime;
    } else if (led == HARDWARE_INFO_LED) {
        panel = _KMXInfo;
        control = KMXINFO_LED;
        stamp = &infoLedOnTime;
    } else {
        return;
    }
    int lit = 0;
    GetCtrlVal(panel, control, &lit);
    if (on == 1 && !lit) {
        SetCtrlVal(panel, control, 1);
        *stamp = GetMilliseconds();
    } else if (CalcTimeDifference(*stamp) > 500) {
        SetCtrlVal(panel, control, 0);
    }
}

void HardwareConnectUpdate(void) {
    // The stamp is not renewed by the clear, so an idle log is cleared at
    // every tick; that changes nothing on screen.
    if (GetSeconds() - lastLogSeconds > 90) ClearConnStatusBox();
    SetHardwareLED(HARDWARE_LINK_LED, GetLinkMode() >= LINK_READY ? 1 : 0);
}

int HardwareUpdateTimerCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_TIMER_TICK) return 0;
    if (GetWindowVisible(WINDOW_KMXCONNEX)) HardwareConnectUpdate();
    SetHardwareLED(HARDWARE_INFO_LED, 0);
    if (CompareTimes(&_LastGetHardwareCallbackRequestTime, 1000))
        SetCtrlAttribute(_Main, MAIN_INCL_GET_BUTTON, ATTR_DIMMED, 0);
    if (CompareTimes(&_LastPortConfigCallbackRequestTime, 1000))
        SetCtrlAttribute(_Main, MAIN_PORTCFG_GET_BUTTON, ATTR_DIMMED, 0);
    return 0;
}

int ResetConnectionStatusCallback(int, int, int event, void *, int, int) {
    if (event == EVENT_COMMIT) ClearConnStatusBox();
    return 0;
}

int HardwareConnexCloseCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    SetWindowVisible(WINDOW_KMXCONNEX, 0);
    DisplayActiveWindows();
    return 0;
}

// ================================================= hardware information ====

int ConvertHardInfoStatusToDisplay(const SentenceFields *fields) {
    std::snprintf(info.serialNumber, sizeof info.serialNumber, "%d", static_cast<int32_t>(FieldHex(fields, 1)));
    int subType = 0;
    if (std::sscanf(FieldText(fields, 2), "%d", &subType) != 1) subType = -1;
    // An unreadable product ID is no product: the sentence is refused.
    unsigned int rawProduct = 0;
    int productId = std::sscanf(FieldText(fields, 3), "%X", &rawProduct) == 1 ? static_cast<int32_t>(rawProduct) : -1;

    bool productChanged = productId != info.productId;
    info.productId = productId;
    const ProductRow *product = FindProduct(productId);
    if (product && product->name) std::snprintf(info.productName, sizeof info.productName, "%s", product->name);

    if (!product) {
        AddToConnStatusBox(" Hardware Information - unrecognised QVR Product ID");
        return -5;
    }
    // Every sub-type of a KMX-B is accepted; those without rows show nothing.
    if (product->layout != LAYOUT_KMXB && !LayoutHasSubType(product->layout, subType)) {
        AddToConnStatusBox(" Hardware Information - unrecognised sentence type");
        return -4;
    }
    for (const LayoutRow &row : layoutTable)
        if (row.layout == product->layout && row.subType == subType) ApplyRow(row, fields);

    SetHardwareLED(HARDWARE_INFO_LED, 1);
    HardwareInfoUpdate();
    detected = 1;
    detectionActive = 0;
    if (productChanged) {
        DisplayActiveTab(2);
        SetOptionMenuSelections();
        SetBufferLengths();
    }
    SyncDisplayToBaudRate();
    return 0;
}

int ConvertHardPGNListsToDisplay(const SentenceFields *) { return 1; }

const HardwareInfo *GetHardwareInfo(void) { return &info; }

int GetIncListProgCount(void) { return info.incListProgCount; }

void ClearAllHardwareInfo(void) {
    char *texts[] = {info.serialNumber,  info.hardwareVersion,  info.firmwareDate, info.firmwareVersion,
                     info.secondaryDate, info.secondaryVersion, info.upTime,       info.auxiliaryVersion,
                     info.productName,   info.counterList};
    for (char *t : texts) t[0] = 0;
    info.firmwareVersionNumber = 0;
    info.upTimeSeconds = 0;
    info.incListProgCount = 0;
    info.productId = NO_PRODUCT;
    ResetHardwareDetection();
    HardwareInfoUpdate();
    InvalidateModeID();
    ShowModeIDVisuals();
}

void HardwareInfoUpdate(void) {
    SetCtrlVal(_KMXInfo, KMXINFO_SERIAL, info.serialNumber);
    SetCtrlVal(_KMXInfo, KMXINFO_HARDWARE_VERSION, info.hardwareVersion);
    SetCtrlVal(_KMXInfo, KMXINFO_FIRMWARE_DATE, info.firmwareDate);
    SetCtrlVal(_KMXInfo, KMXINFO_FIRMWARE_VERSION, info.firmwareVersion);
    SetCtrlVal(_KMXInfo, KMXINFO_SECONDARY_DATE, info.secondaryDate);
    SetCtrlVal(_KMXInfo, KMXINFO_SECONDARY_VERSION, info.secondaryVersion);
    SetCtrlVal(_KMXInfo, KMXINFO_UPTIME, info.upTime);
    SetCtrlVal(_KMXInfo, KMXINFO_AUXILIARY_VERSION, info.auxiliaryVersion);
    SetCtrlVal(_KMXInfo, KMXINFO_PRODUCT, info.productName);
    SetCtrlVal(_KMXInfo, KMXINFO_COUNTERS, info.counterList);
}

void HardwareModeIDUpdate(void) { SetCtrlVal(_KMXInfo, KMXINFO_MODE, GetModeIDText()); }

int ResetHardwareInfoCallback(int, int, int event, void *, int, int) {
    if (event == EVENT_COMMIT) ClearAllHardwareInfo();
    return 0;
}

int HardwareInfoCloseCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    SetWindowVisible(WINDOW_KMXINFO, 0);
    DisplayActiveWindows();
    return 0;
}

// ======================================================== system status ====

void SetBytePerSecs(void) {
    if (!ProductIn(info.productId, {NO_PRODUCT, 0, 3, 4, 10, 13})) return;
    const PortConfigData *config = GetConfigureTempData();
    totalByteRate = 0;
    for (int ch = 0; ch < 5; ++ch) {
        int code = config->baudCode[ch];
        // An unknown rate of the PC port counts as 480 bit/s: 48 bytes/s.
        int rate = code == -1 ? 480 : (code >= 0 && code < 21 ? _BaudRateValue[code] : 0);
        channelByteRate[ch] = rate / 10;
        totalByteRate += channelByteRate[ch];
    }
    outputByteRate[0] = channelByteRate[0];
    outputByteRate[1] = channelByteRate[1];
}

void SetBufferLengths(void) {
    int id = info.productId;
    if (ProductIn(id, {NO_PRODUCT, 3, 4})) {
        for (int &len : inputBufferLength) len = 90;
        outputBufferLength[0] = 31;
        outputBufferLength[1] = static_cast<uint32_t>(info.firmwareVersionNumber) < 310u ? 7 : 4;
    } else if (id == 0) {
        for (int &len : inputBufferLength) len = 2880;
        outputBufferLength[0] = 2048;
        outputBufferLength[1] = 2048;
    } else if (ProductIn(id, {10, 13})) {
        for (int &len : inputBufferLength) len = 120;
        outputBufferLength[0] = 1;
        outputBufferLength[1] = 1;
    }
}

namespace {

const int statusInputLoad[5] = {KMXSTATUS_INPUT_LOAD_0, KMXSTATUS_INPUT_LOAD_1, KMXSTATUS_INPUT_LOAD_2,
                                KMXSTATUS_INPUT_LOAD_3, KMXSTATUS_INPUT_LOAD_4};
const int statusInputBuffer[5] = {KMXSTATUS_INPUT_BUFFER_0, KMXSTATUS_INPUT_BUFFER_1, KMXSTATUS_INPUT_BUFFER_2,
                                  KMXSTATUS_INPUT_BUFFER_3, KMXSTATUS_INPUT_BUFFER_4};
const int statusOutputLoad[2] = {KMXSTATUS_OUTPUT_LOAD_0, KMXSTATUS_OUTPUT_LOAD_1};
const int statusOutputBuffer[2] = {KMXSTATUS_OUTPUT_BUFFER_0, KMXSTATUS_OUTPUT_BUFFER_1};
const int statusRateSetA[5] = {KMXSTATUS_RATE_A_0, KMXSTATUS_RATE_A_1, KMXSTATUS_RATE_A_2, KMXSTATUS_RATE_A_3,
                               KMXSTATUS_RATE_A_4};
const int statusRateSetB[5] = {KMXSTATUS_RATE_B_0, KMXSTATUS_RATE_B_1, KMXSTATUS_RATE_B_2, KMXSTATUS_RATE_B_3,
                               KMXSTATUS_RATE_B_4};

}  // namespace

void HardwareStatusUpdate(void) {
    SystemStatusInfo *status = nullptr;
    GetKMXSystemStatus(&status);

    const int samples[8] = {status->inputRate[0], status->inputRate[1], status->inputRate[2],  status->inputRate[3],
                            status->inputRate[4], status->inputRate[9], status->outputRate[0], status->outputRate[1]};
    int average[8];
    for (int s = 0; s < 8; ++s) {
        rateHistory[s][historyPosition] = samples[s];
        // The history starts at zero, so the first three displays show a
        // quarter, a half and three quarters of a steady load.
        int64_t sum = int64_t{rateHistory[s][0]} + rateHistory[s][1] + rateHistory[s][2] + rateHistory[s][3];
        average[s] = static_cast<int>(sum / 4);
    }
    historyPosition = (historyPosition + 1) % 4;

    int id = info.productId;
    for (int ch = 0; ch < 5; ++ch) {
        SetCtrlVal(_KMXStatus, statusInputLoad[ch], Percent(average[ch], channelByteRate[ch]));
        SetCtrlVal(_KMXStatus, statusInputBuffer[ch], Percent(status->bufferLevel[ch], inputBufferLength[ch]));
    }
    SetCtrlVal(_KMXStatus, KMXSTATUS_TOTAL_LOAD, Percent(average[5], totalByteRate));
    SetCtrlVal(_KMXStatus, KMXSTATUS_BUFFER_LEVEL, status->bufferLevel[9]);
    bool known = ProductIn(id, {NO_PRODUCT, 0, 3, 4, 10, 13});
    for (int j = 0; j < 2; ++j) {
        if (known) SetCtrlVal(_KMXStatus, statusOutputLoad[j], Percent(average[6 + j], outputByteRate[j]));
        if (ProductIn(id, {3, 4}))
            SetCtrlVal(_KMXStatus, statusOutputBuffer[j],
                       Percent(outputBufferLength[j] - status->outputBufferFree[j], outputBufferLength[j]));
        else if (ProductIn(id, {10, 13}))
            SetCtrlVal(_KMXStatus, statusOutputBuffer[j], status->outputBufferFree[j]);
        else if (ProductIn(id, {NO_PRODUCT, 0}))
            SetCtrlVal(_KMXStatus, statusOutputBuffer[j], Percent(status->outputBufferLevel[j], outputBufferLength[j]));
    }
    for (int ch = 0; ch < 5; ++ch) {
        SetCtrlVal(_KMXStatus, statusRateSetA[ch], Percent(status->rateSetA[ch], channelByteRate[ch]));
        SetCtrlVal(_KMXStatus, statusRateSetB[ch], Percent(status->rateSetB[ch], channelByteRate[ch]));
    }

    uint32_t now = GetMilliseconds();
    _SystemStatusLoopTime = static_cast<int>(now - lastDisplayTime);
    lastDisplayTime = now;
}

void DisplayErrorStatusPopup(const char *text) {
    // At most one pop-up per 10 s: reports in between are dropped.
    if (!CompareTimes(&errorPopupTime, 10000)) return;
    SetCtrlVal(_Error, ERROR_MESSAGE, text);
    InstallPopup(_Error);
    SetWindowVisible(WINDOW_ERROR, 1);
}

int ErrorStatusOKCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    if (GetWindowVisible(WINDOW_ERROR) == 1) {
        SetWindowVisible(WINDOW_ERROR, 0);
        RemovePopup(0);
        errorPopupTime = GetMilliseconds();
    }
    return 0;
}

int HardwareStatusCloseCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    SetWindowVisible(WINDOW_KMXSTATUS, 0);
    DisplayActiveWindows();
    return 0;
}
