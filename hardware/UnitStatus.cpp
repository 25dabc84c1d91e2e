#include "hardware/UnitStatus.h"

#include <cstdio>
#include <cstring>

#include "app/panels/WindowTable.h"
#include "hardware/ConnectionLog.h"
#include "hardware/ProductTable.h"
#include "hardware/UnitIdentity.h"
#include "link/BufferDispatch.h"
#include "link/LinkEvents.h"
#include "link/StringProcess.h"
#include "link/Timers.h"

namespace {

SystemStatusInfo systemStatus;
int32_t lastUnitId = -1;  // the first status sentence always counts as a new unit
uint32_t lastStatusReportTime;
uint32_t lastStatusTime;
int statusSinceReset;  // a status sentence has come since the buffers were last emptied

void (*statusShown)(void);
void (*errorReported)(const char *faults);

// Split sentences live here rather than on the stack of each decoder.
SentenceFields decoded;

// ------------------------------------------------------------ status layout

#define STATUS_ARRAY(member) offsetof(SystemStatusInfo, member), static_cast<int>(sizeof(SystemStatusInfo::member) / 4)

// Fields 4 onward of "PQVRISS" by the product's status layout and the
// status type (field 2), in field order. Fields 1 and 3 are the unit
// identifier and the product, in hex. Worked examples:
//
//   KMX-B, type 1:  $PQVRISS,2A17,1,0,480,0,0,0,0,0,0,0,0,480,0*hh
//     inputRate[0] = 480 (decimal), inputRate[1..8] = 0, outputRate[0] =
//     480, outputRate[1] = 0; then the hardware-information request rule A
//   KMX-B, type 2:  fields 4-12 bufferLevel[0..8], 13-14 outputBufferLevel[0..1], decimal
//   later, type 3:  $PQVRISS,2A17,3,A,1E0,0,0,0,0,0,0,0,0,5,1E0,0,0*hh
//     inputRate[0] = 480 (hex 1E0), inputRate[9] = 5, outputRate[0] = 480;
//     then rule B
//   later, type 4:  fields 4-13 bufferLevel[0..9], 14-16 outputBufferLevel[0..2],
//     17-19 outputBufferFree[0..2], hex
//   later, type 5:  $PQVRISS,2A17,5,A,1,2,3,4,5,6,7,8,9,A,B,C,D,E,F,10,11,12*hh
//     rateSetA[0..8] = 1..9, rateSetB[0..8] = 10..18
// clang-format off
const StatusLayoutRow statusLayout[] = {
    {STATUS_KMXB,  1,  4,  9, STATUS_ARRAY(inputRate),         0},
    {STATUS_KMXB,  1, 13,  2, STATUS_ARRAY(outputRate),        0},
    {STATUS_KMXB,  2,  4,  9, STATUS_ARRAY(bufferLevel),       0},
    {STATUS_KMXB,  2, 13,  2, STATUS_ARRAY(outputBufferLevel), 0},
    {STATUS_LATER, 3,  4, 10, STATUS_ARRAY(inputRate),         1},
    {STATUS_LATER, 3, 14,  3, STATUS_ARRAY(outputRate),        1},
    {STATUS_LATER, 4,  4, 10, STATUS_ARRAY(bufferLevel),       1},
    {STATUS_LATER, 4, 14,  3, STATUS_ARRAY(outputBufferLevel), 1},
    {STATUS_LATER, 4, 17,  3, STATUS_ARRAY(outputBufferFree),  1},
    {STATUS_LATER, 5,  4,  9, STATUS_ARRAY(rateSetA),          1},
    {STATUS_LATER, 5, 13,  9, STATUS_ARRAY(rateSetB),          1},
};
// clang-format on

#undef STATUS_ARRAY

// Per status layout: the type whose sentences ask an undetected unit for
// its hardware information, whether it is asked only once until it answers
// (the pending flag), and the type after which the display is refreshed.
struct StatusCycle {
    StatusLayout layout;
    int requestType;
    int askOnce;
    int displayType;
};
const StatusCycle statusCycles[] = {{STATUS_KMXB, 1, 1, 2}, {STATUS_LATER, 3, 0, 5}};

// ------------------------------------------------------------ error layout

// Fault flags of "PQVRIES" (field 2 the product), two hex digits each, non-zero
// meaning a fault; the names join in row order. Worked examples:
//
//   KMX-B:  $PQVRIES,2A17,0,01,00,01*hh   "EEPROM and UART"
//   later:  $PQVRIES,2A17,A,01,01*hh      "EEPROM and WATCHDOG"
struct ErrorFlagRow {
    ErrorLayout layout;
    int field;
    const char *name;
};
// clang-format off
const ErrorFlagRow errorFlags[] = {
    {ERRORS_EEPROM_RAM_UART, 3, "EEPROM"},
    {ERRORS_EEPROM_RAM_UART, 4, "RAM"},
    {ERRORS_EEPROM_RAM_UART, 5, "UART"},
    {ERRORS_EEPROM_WATCHDOG, 3, "EEPROM"},
    {ERRORS_EEPROM_WATCHDOG, 4, "WATCHDOG"},
};
// clang-format on

bool ParseHex(const char *text, int32_t *value) {
    uint32_t v;
    if (!ReadHexField(text, &v)) return false;
    *value = static_cast<int32_t>(v);
    return true;
}

bool ParseDecimal(const char *text, int32_t *value) {
    int v;
    if (std::sscanf(text, "%d", &v) != 1) return false;
    *value = v;
    return true;
}

// Asked with every status cycle at most once: status sentences read in one
// pass (held back by a busy line, many cycles at once) ask once, not each.
const uint32_t kInfoRequestSpacingMs = 500;
uint32_t lastInfoRequestTime;
int infoRequested;

bool InfoRequestDue(void) {
    if (infoRequested && CalcTimeDifference(lastInfoRequestTime) <= kInfoRequestSpacingMs) return false;
    infoRequested = 1;
    lastInfoRequestTime = GetMilliseconds();
    return true;
}

void SendHardwareInfoRequest(void) {
    char body[16] = "PQVRRHI";
    PutFullTxString(body);
}

void TakeSystemStatus(const DispatchRow &, const char *) {
    ExtractSystemStatusValues();
    // Renewed even when the decoder refused the sentence: a unit that still
    // talks is not gone, however garbled its status.
    lastStatusTime = GetMilliseconds();
    statusSinceReset = 1;
}

void TakeErrorStatus(const DispatchRow &, const char *) { ExtractErrorStatusValues(); }

void OnBuffersEmptied(int, int, const char *) {
    ResetSystemStatusInfo();
    statusSinceReset = 0;
    infoRequested = 0;  // a port opened afresh asks at once
}

}  // namespace

void RegisterUnitStatus(void) {
    RegisterDispatchRow({"PQVRISS", TakeSystemStatus, nullptr});
    RegisterDispatchRow({"PQVRIES", TakeErrorStatus, nullptr});
    AddLinkHandler(LINK_BUFFERS_EMPTIED, OnBuffersEmptied);
}

void SetStatusShownHandler(void (*handler)(void)) { statusShown = handler; }

void SetErrorReportHandler(void (*handler)(const char *faults)) { errorReported = handler; }

namespace {
// The faults of the session's last error report, for the commissioning report.
char lastFaults[64];
uint32_t faultReports;
}  // namespace

const char *GetReportedFaults(uint32_t *reports) {
    if (reports) *reports = faultReports;
    return lastFaults;
}

void GetKMXSystemStatus(SystemStatusInfo **pointer) { *pointer = &systemStatus; }

// The entries a product does not report every cycle (the upper input and
// buffer entries, the upper rate-set entries) keep their last values.
void ResetSystemStatusInfo(void) {
    for (int i = 0; i < 6; ++i) {
        systemStatus.inputRate[i] = 0;
        systemStatus.bufferLevel[i] = 0;
    }
    for (int i = 0; i < 5; ++i) {
        systemStatus.rateSetA[i] = 0;
        systemStatus.rateSetB[i] = 0;
    }
    for (int i = 0; i < 3; ++i) {
        systemStatus.outputRate[i] = 0;
        systemStatus.outputBufferLevel[i] = 0;
        systemStatus.outputBufferFree[i] = 0;
    }
}

int GetLastStatusAge(uint32_t *ageMs) {
    if (!statusSinceReset) return 0;
    if (ageMs) *ageMs = CalcTimeDifference(lastStatusTime);
    return 1;
}

void ForgetSilentUnit(void) {
    if (GetHardwareDetection() == 1 && GetMilliseconds() - lastStatusTime > 5000) ClearAllHardwareInfo();
}

// ---------------------------------------------------------------- decoders

void ExtractSystemStatusValues(void) {
    int r = TakeDispatchedSentence(&decoded);
    if (r != 0) {
        // A unit at the wrong rate or on a noisy line garbles every status
        // sentence: say so at most every 5 s.
        if (CompareTimes(&lastStatusReportTime, 5000))
            AddToConnStatusBox(r == -2 ? " System Status information corrupted - checksum error"
                                       : " System Status information corrupted - incomplete sentence");
        return;
    }
    // An unreadable identifier does not count as another unit.
    int32_t unitId = lastUnitId;
    int32_t type = -1;
    int32_t productId = -1;
    ParseHex(decoded.field[1], &unitId);
    ParseDecimal(decoded.field[2], &type);
    ParseHex(decoded.field[3], &productId);
    if (unitId != lastUnitId) {
        ClearAllHardwareInfo();
        lastUnitId = unitId;
    }
    StatusLayout layout = ProductRules(productId).statusLayout;
    if (layout == STATUS_REFUSED) {
        AddToConnStatusBox(" System Status information - QVR Product ID not recognised");
        return;
    }
    for (const StatusLayoutRow &row : statusLayout) {
        if (row.layout != layout || row.statusType != type) continue;
        int32_t *array = reinterpret_cast<int32_t *>(reinterpret_cast<char *>(&systemStatus) + row.offset);
        for (int i = 0; i < row.count; ++i) {
            const char *text = decoded.field[row.firstField + i];
            if (row.hex)
                ParseHex(text, &array[i]);
            else
                ParseDecimal(text, &array[i]);
        }
    }
    for (const StatusCycle &cycle : statusCycles) {
        if (cycle.layout != layout) continue;
        if (type == cycle.requestType && GetHardwareDetection() == 0 &&
            !(cycle.askOnce && GetHardwareDetectionActive() == 1) && (cycle.askOnce || InfoRequestDue())) {
            SendHardwareInfoRequest();
            if (cycle.askOnce) SetHardwareDetectionActive(1);
        }
        if (type == cycle.displayType && statusShown) statusShown();
    }
}

void ExtractErrorStatusValues(void) {
    // While the pop-up is up the report is left unread: no second pop-up.
    if (GetWindowVisible(WINDOW_ERROR)) return;
    int r = TakeDispatchedSentence(&decoded);
    if (r != 0) {
        AddToConnStatusBox(r == -2 ? " Error Status information corrupted - checksum error"
                                   : " Error Status information corrupted - incomplete sentence");
        return;
    }
    int32_t productId = -1;
    ParseHex(decoded.field[2], &productId);
    ErrorLayout layout = ProductRules(productId).errorLayout;
    if (layout == ERRORS_REFUSED) {
        AddToConnStatusBox(" Error Status information - QVR Product ID not recognised");
        return;
    }
    const char *names[4];
    int n = 0;
    for (const ErrorFlagRow &flag : errorFlags)
        if (flag.layout == layout && ASCIItoUBYTE(decoded.field[flag.field]) != 0) names[n++] = flag.name;
    char text[64] = "";
    if (n == 1)
        std::snprintf(text, sizeof text, "%s", names[0]);
    else if (n == 2)
        std::snprintf(text, sizeof text, "%s and %s", names[0], names[1]);
    else if (n == 3)
        std::snprintf(text, sizeof text, "%s, %s and %s", names[0], names[1], names[2]);
    if (text[0] != 0) {
        std::snprintf(lastFaults, sizeof lastFaults, "%s", text);
        ++faultReports;
    }
    if (errorReported) errorReported(text);
}

const StatusLayoutRow *GetStatusLayoutTable(int *count) {
    *count = static_cast<int>(sizeof statusLayout / sizeof statusLayout[0]);
    return statusLayout;
}
