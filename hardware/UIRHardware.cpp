#include "hardware/UIRHardware.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/panels/PanelHandles.h"
#include "app/panels/Panels.h"
#include "app/panels/WindowTable.h"
#include "app/toolkit/CallbackRegistry.h"
#include "app/toolkit/Toolkit.h"
#include "hardware/ConnectionLog.h"
#include "hardware/ExcelTime.h"
#include "hardware/ProductTable.h"
#include "hardware/UnitIdentity.h"
#include "hardware/UnitStatus.h"
#include "link/BufferDispatch.h"
#include "link/Comms.h"
#include "link/Timers.h"

int _SystemStatusLoopTime;

namespace {

// ------------------------------------------------ connection status panel ----

uint32_t infoLedOnTime;
uint32_t linkLedOnTime;
// When each request button was last dimmed by its request.
uint32_t requestTime[2];
// What the panels show of the modules above.
const int32_t *(*channelBaudCodes)(void);
int (*linkReady)(void);

// ------------------------------------------------- hardware information ----

// The record being decoded: the identified unit's, copied in and stored back
// at every exit of the decoder.
HardwareInfo decoding;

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
    InfoLayout layout;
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
// has sent each of its sub-types. Fields 1..3 (serial number, sub-type,
// product) are read before the table. Worked examples:
//
//   KMX-B, sub-type 1:  $PQVRIHS,1F4,1,0,64,Mar 05 2008,12:00:00.5,70,3E7,Jan 02 2008,08:30:00*hh
//     hardware 1.00; firmware date "Mar 05 2008   12:00:00" (time cut to 8);
//     firmware 1.12 (0x70 = 112); second version 0.999 (999 and up in
//     thousandths); second date "Jan 02 2008   08:30:00"
//   KMX-B, sub-type 2:  $PQVRIHS,1F4,2,0,0,64,1,2,3,4,5,6,7,15F90*hh
//     auxiliary 1.00; counters "1 - 2 - 3 - 4 - 5 - 6 - 7" (the second is
//     the inclusion-list programming count); running time 90000 s
//   KMX-C, sub-type 6:  $PQVRIHS,1F4,6,3,64,d1,t1,136,d2,t2,438,FFFF*hh
//     hardware 1.00; firmware 3.10; second date "d2   t2"; second version
//     1.080; auxiliary 0.00 (0xFFFF counts as 0)
//   KMX-C, sub-type 7:  $PQVRIHS,1F4,7,3,1,2,3,4,5,6,7,15F90*hh
//   KMX-D, sub-type 1:  $PQVRIHS,335A9,1,A,78,9A58,8000,43D,9A59,4000,FFFF,15F90*hh
//     hardware 1.20; firmware date "05/03/2008   12:00:00" (spreadsheet day
//     0x9A58, time 0x8000 = half a day); firmware 1.085; auxiliary 0.00;
//     running time " 1 Day, 01:00:00"
const LayoutRow layoutTable[] = {
    {INFO_KMXB, 1, 4, FMT_HUNDREDTHS, TEXT_OF(hardwareVersion)},
    {INFO_KMXB, 1, 5, FMT_TEXT_PAIR_8, TEXT_OF(firmwareDate)},
    {INFO_KMXB, 1, 7, FMT_FW_HUNDREDTHS, TEXT_OF(firmwareVersion)},
    {INFO_KMXB, 1, 8, FMT_KMXB_VERSION, TEXT_OF(secondaryVersion)},
    {INFO_KMXB, 1, 9, FMT_TEXT_PAIR_8, TEXT_OF(secondaryDate)},
    {INFO_KMXB, 2, 5, FMT_KMXB_VERSION, TEXT_OF(auxiliaryVersion)},
    {INFO_KMXB, 2, 6, FMT_COUNTERS, TEXT_OF(counterList)},
    {INFO_KMXB, 2, 13, FMT_UPTIME, TEXT_OF(upTime)},

    {INFO_KMXC, 6, 4, FMT_HUNDREDTHS, TEXT_OF(hardwareVersion)},
    {INFO_KMXC, 6, 5, FMT_TEXT_PAIR, TEXT_OF(firmwareDate)},
    {INFO_KMXC, 6, 7, FMT_FW_HUNDREDTHS, TEXT_OF(firmwareVersion)},
    {INFO_KMXC, 6, 8, FMT_TEXT_PAIR, TEXT_OF(secondaryDate)},
    {INFO_KMXC, 6, 10, FMT_THOUSANDTHS, TEXT_OF(secondaryVersion)},
    {INFO_KMXC, 6, 11, FMT_AUX_HUNDREDTHS, TEXT_OF(auxiliaryVersion)},
    {INFO_KMXC, 7, 4, FMT_COUNTERS, TEXT_OF(counterList)},
    {INFO_KMXC, 7, 11, FMT_UPTIME, TEXT_OF(upTime)},

    {INFO_KMXD, 1, 4, FMT_HUNDREDTHS, TEXT_OF(hardwareVersion)},
    {INFO_KMXD, 1, 5, FMT_EXCEL_PAIR, TEXT_OF(firmwareDate)},
    {INFO_KMXD, 1, 7, FMT_FW_THOUSANDTHS, TEXT_OF(firmwareVersion)},
    {INFO_KMXD, 1, 8, FMT_EXCEL_PAIR, TEXT_OF(secondaryDate)},
    {INFO_KMXD, 1, 0, FMT_EMPTY_TEXT, TEXT_OF(secondaryVersion)},
    {INFO_KMXD, 1, 10, FMT_AUX_HUNDREDTHS, TEXT_OF(auxiliaryVersion)},
    {INFO_KMXD, 1, 0, FMT_EMPTY_COUNTERS, TEXT_OF(counterList)},
    {INFO_KMXD, 1, 11, FMT_UPTIME, TEXT_OF(upTime)},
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
char *TextAt(size_t offset) { return reinterpret_cast<char *>(&decoding) + offset; }

void FormatHundredths(char *dst, size_t size, uint32_t v) { std::snprintf(dst, size, "%.2f", v / 100.0); }
void FormatThousandths(char *dst, size_t size, uint32_t v) { std::snprintf(dst, size, "%.3f", v / 1000.0); }

void FormatUpTime(uint32_t v) {
    decoding.upTimeSeconds = v;
    unsigned days = v / 86400;
    std::snprintf(decoding.upTime, sizeof decoding.upTime, "%2d %s, %02d:%02d:%02d", static_cast<int>(days),
                  days == 1 ? "Day" : "Days", static_cast<int>((v / 3600) % 24), static_cast<int>((v / 60) % 60),
                  static_cast<int>(v % 60));
}

void FormatCounters(const SentenceFields *fields, int first) {
    size_t used = 0;
    decoding.counterList[0] = 0;
    for (int i = 0; i < 7; ++i) {
        int32_t v = static_cast<int32_t>(FieldHex(fields, first + i));
        if (i == 1) decoding.incListProgCount = v;
        if (used < sizeof decoding.counterList) {
            int n = std::snprintf(decoding.counterList + used, sizeof decoding.counterList - used,
                                  i < 6 ? "%d - " : "%d", static_cast<int>(v));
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
            decoding.firmwareVersionNumber = static_cast<int32_t>(v);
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
            decoding.counterList[0] = 0;
            decoding.incListProgCount = 0;
            break;
    }
}

bool LayoutHasSubType(InfoLayout layout, int subType) {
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
// The unit's figures are any 32-bit value it sends: the share is taken in
// 64 bits and clamped, so that a wild figure shows as a wild share, not as
// an overflow.
int Percent(int64_t value, int divisor) {
    if (divisor <= 0) return 0;
    int64_t share = value * 100 / divisor;
    if (share > INT32_MAX) return INT32_MAX;
    if (share < INT32_MIN) return INT32_MIN;
    return static_cast<int>(share);
}

}  // namespace

// ============================================================ detection ====

void InitHardwareController(void) {
    _SystemStatusLoopTime = 0;
    ResetConnectionLog();
    ResetHardwareDetection();
    errorPopupTime = 0;
    ClearAllHardwareInfo();
    SetBytePerSecs();
    SetBufferLengths();
}

namespace {

// The unit identified: its panel shows it, and a new product brings its
// buffer lengths.
void ShowIdentifiedUnit(int productChanged) {
    SetHardwareLED(HARDWARE_INFO_LED, 1);
    HardwareInfoUpdate();
    if (productChanged) SetBufferLengths();
}

// Split sentences of the hardware-information family live here rather
// than on the stack.
SentenceFields decodedInfo;

void DecodeHardwareStatus(const SentenceFields *fields) { ConvertHardInfoStatusToDisplay(fields); }
void DecodeLists(const SentenceFields *fields) { ConvertHardPGNListsToDisplay(fields); }

}  // namespace

void RegisterUIRHardware(void) {
    REGISTER_CONTROL_CALLBACK(HardwareUpdateTimerCallback);
    REGISTER_CONTROL_CALLBACK(ResetConnectionStatusCallback);
    REGISTER_CONTROL_CALLBACK(HardwareConnexCloseCallback);
    REGISTER_CONTROL_CALLBACK(ResetHardwareInfoCallback);
    REGISTER_CONTROL_CALLBACK(HardwareInfoCloseCallback);
    REGISTER_CONTROL_CALLBACK(ErrorStatusOKCallback);
    REGISTER_CONTROL_CALLBACK(HardwareStatusCloseCallback);
    AddUnitIdentifiedHandler(ShowIdentifiedUnit);
    AddUnitForgottenHandler(HardwareInfoUpdate);
    SetStatusShownHandler(HardwareStatusUpdate);
    SetErrorReportHandler(DisplayErrorStatusPopup);
    RegisterDispatchRow({"PQVRIHS", ExtractHardwareInfo, DecodeHardwareStatus});
    RegisterDispatchRow({"PQVRIHL", ExtractHardwareInfo, DecodeLists});
    RegisterDispatchRow({"PQVRIH", ExtractHardwareInfo, nullptr});
}

void SetChannelBaudCodes(const int32_t *(*baudCodes)(void)) { channelBaudCodes = baudCodes; }

void SetLinkReadyQuery(int (*query)(void)) { linkReady = query; }

void StampHardwareRequest(int request) {
    if (request == REQUEST_INCLUSION_LIST || request == REQUEST_PORT_CONFIG) requestTime[request] = GetMilliseconds();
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
    ClearIdleConnStatusBox();
    SetHardwareLED(HARDWARE_LINK_LED, linkReady && linkReady() ? 1 : 0);
}

int HardwareUpdateTimerCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_TIMER_TICK) return 0;
    if (GetWindowVisible(WINDOW_KMXCONNEX)) HardwareConnectUpdate();
    SetHardwareLED(HARDWARE_INFO_LED, 0);
    if (CompareTimes(&requestTime[REQUEST_INCLUSION_LIST], 1000))
        SetCtrlAttribute(_Main, MAIN_INCL_GET_BUTTON, ATTR_DIMMED, 0);
    if (CompareTimes(&requestTime[REQUEST_PORT_CONFIG], 1000))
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
    decoding = *GetHardwareInfo();
    std::snprintf(decoding.serialNumber, sizeof decoding.serialNumber, "%d", static_cast<int32_t>(FieldHex(fields, 1)));
    int subType = 0;
    if (std::sscanf(FieldText(fields, 2), "%d", &subType) != 1) subType = -1;
    // An unreadable product ID is no product: the sentence is refused.
    unsigned int rawProduct = 0;
    int productId = std::sscanf(FieldText(fields, 3), "%X", &rawProduct) == 1 ? static_cast<int32_t>(rawProduct) : -1;

    bool productChanged = productId != decoding.productId;
    decoding.productId = productId;
    const ProductRow &product = ProductRules(productId);
    if (product.name) std::snprintf(decoding.productName, sizeof decoding.productName, "%s", product.name);

    if (product.infoLayout == INFO_REFUSED) {
        SetHardwareInfo(decoding);
        AddToConnStatusBox(" Hardware Information - unrecognised QVR Product ID");
        return -5;
    }
    // Every sub-type of a KMX-B is accepted; those without rows show nothing.
    if (product.infoLayout != INFO_KMXB && !LayoutHasSubType(product.infoLayout, subType)) {
        SetHardwareInfo(decoding);
        AddToConnStatusBox(" Hardware Information - unrecognised sentence type");
        return -4;
    }
    for (const LayoutRow &row : layoutTable)
        if (row.layout == product.infoLayout && row.subType == subType) ApplyRow(row, fields);
    SetHardwareInfo(decoding);
    ReportUnitIdentified(productChanged ? 1 : 0);
    return 0;
}

void ExtractHardwareInfo(const DispatchRow &row, const char *) {
    int r = TakeDispatchedSentence(&decodedInfo);
    if (r != 0) {
        AddToConnStatusBox(r == -2 ? " Hardware Information corrupted - checksum error"
                                   : " Hardware Information corrupted - incomplete sentence");
        return;
    }
    if (row.decode) row.decode(&decodedInfo);
}

int ConvertHardPGNListsToDisplay(const SentenceFields *) { return 1; }

void HardwareInfoUpdate(void) {
    const HardwareInfo &info = *GetHardwareInfo();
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

void HardwareModeIDUpdate(const char *modeText) { SetCtrlVal(_KMXInfo, KMXINFO_MODE, modeText); }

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
    if (!ProductRules(GetHardwareInfo()->productId).hasByteRates) return;
    if (!channelBaudCodes) return;
    const int32_t *baudCode = channelBaudCodes();
    totalByteRate = 0;
    for (int ch = 0; ch < 5; ++ch) {
        int code = baudCode[ch];
        // An unknown rate of the PC port counts as 480 bit/s: 48 bytes/s.
        int rate = code == -1 ? 480 : (code >= 0 && code < 21 ? _BaudRateValue[code] : 0);
        channelByteRate[ch] = rate / 10;
        totalByteRate += channelByteRate[ch];
    }
    outputByteRate[0] = channelByteRate[0];
    outputByteRate[1] = channelByteRate[1];
}

void SetBufferLengths(void) {
    const ProductRow &product = ProductRules(GetHardwareInfo()->productId);
    if (!product.hasBufferLengths) return;
    for (int &len : inputBufferLength) len = product.inputBufferLength;
    outputBufferLength[0] = product.outputBufferLength[0];
    outputBufferLength[1] = static_cast<uint32_t>(GetHardwareInfo()->firmwareVersionNumber) < product.bufferFirmware
                                ? product.outputBuffer1Before
                                : product.outputBufferLength[1];
}

namespace {

const int statusInputLoad[5] = {KMXSTATUS_INPUT_LOAD_0, KMXSTATUS_INPUT_LOAD_1, KMXSTATUS_INPUT_LOAD_2,
                                KMXSTATUS_INPUT_LOAD_3, KMXSTATUS_INPUT_LOAD_4};
const int statusInputBuffer[5] = {KMXSTATUS_INPUT_BUFFER_0, KMXSTATUS_INPUT_BUFFER_1, KMXSTATUS_INPUT_BUFFER_2,
                                  KMXSTATUS_INPUT_BUFFER_3, KMXSTATUS_INPUT_BUFFER_4};
const int statusOutputLoad[2] = {KMXSTATUS_OUTPUT_LOAD_0, KMXSTATUS_OUTPUT_LOAD_1};
const int statusOutputBuffer[2] = {KMXSTATUS_OUTPUT_BUFFER_0, KMXSTATUS_OUTPUT_BUFFER_1};
// Where the unit reports its free output space as it is, the caption says
// so: 100 % free must not read as a full buffer.
const char *const outputBufferUsedCaption[2] = {"RS-232 output buffer used:", "NMEA combined output buffer used:"};
const char *const outputBufferFreeCaption[2] = {"RS-232 output buffer free:", "NMEA combined output buffer free:"};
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

    for (int ch = 0; ch < 5; ++ch) {
        SetCtrlVal(_KMXStatus, statusInputLoad[ch], Percent(average[ch], channelByteRate[ch]));
        SetCtrlVal(_KMXStatus, statusInputBuffer[ch], Percent(status->bufferLevel[ch], inputBufferLength[ch]));
    }
    SetCtrlVal(_KMXStatus, KMXSTATUS_TOTAL_LOAD, Percent(average[5], totalByteRate));
    SetCtrlVal(_KMXStatus, KMXSTATUS_BUFFER_LEVEL, status->bufferLevel[9]);
    const ProductRow &product = ProductRules(GetHardwareInfo()->productId);
    for (int j = 0; j < 2; ++j) {
        if (product.hasByteRates)
            SetCtrlVal(_KMXStatus, statusOutputLoad[j], Percent(average[6 + j], outputByteRate[j]));
        SetCtrlAttribute(_KMXStatus, statusOutputBuffer[j], ATTR_LABEL_TEXT,
                         product.outputBufferShown == OUTPUT_BUFFER_FREE_RAW ? outputBufferFreeCaption[j]
                                                                             : outputBufferUsedCaption[j]);
        switch (product.outputBufferShown) {
            case OUTPUT_BUFFER_USED_PERCENT:
                SetCtrlVal(
                    _KMXStatus, statusOutputBuffer[j],
                    Percent(int64_t{outputBufferLength[j]} - status->outputBufferFree[j], outputBufferLength[j]));
                break;
            case OUTPUT_BUFFER_FREE_RAW:
                SetCtrlVal(_KMXStatus, statusOutputBuffer[j], status->outputBufferFree[j]);
                break;
            case OUTPUT_BUFFER_LEVEL_PERCENT:
                SetCtrlVal(_KMXStatus, statusOutputBuffer[j],
                           Percent(status->outputBufferLevel[j], outputBufferLength[j]));
                break;
            case OUTPUT_BUFFER_NOT_WRITTEN: break;
        }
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
