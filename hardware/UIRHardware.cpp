#include "hardware/UIRHardware.h"

#include <algorithm>
#include <cmath>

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
#include "hardware/LoadHistory.h"
#include "hardware/ProductTable.h"
#include "hardware/UnitIdentity.h"
#include "hardware/UnitStatus.h"
#include "link/Comms.h"
#include "link/LinkEvents.h"
#include "link/PortMap.h"
#include "link/Timers.h"

int _SystemStatusLoopTime;

namespace {

// ------------------------------------------------ connection status panel ----

uint32_t infoLedOnTime;
// Time the lamp was last lit; SetHardwareLED measures its 500 ms from here.
uint32_t linkLedOnTime;
// When each request button was last dimmed by its request.
uint32_t requestTime[2];
// What the panels show of the modules above.
const int32_t *(*channelBaudCodes)(void);
// Null until set at start-up, like channelBaudCodes, so the users test for null first.
int (*linkReady)(void);

// --------------------------------------------------------- system status ----

int channelByteRate[5];
int totalByteRate;
int outputByteRate[2];
int inputBufferLength[5];
int outputBufferLength[2];
// One row per averaged figure: channels 0 to 4, the input total, then the two outputs. The columns
// form a ring written at historyPosition.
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
    // Rates and lengths start at 0, so a zero divisor is a normal state and gives 0. A value of 30
    // against 48 gives 3000 / 48 = 62, the fraction being dropped.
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
    // The record is cleared before the rates and lengths are worked out, because both look up the
    // product in it. Clearing also runs the forgotten handlers; once HardwareInfoUpdate is one of
    // them, the information panel must already be loaded here.
    ClearAllHardwareInfo();
    SetBytePerSecs();
    SetBufferLengths();
    // Both lamps start dark; what they show from now on is what was set
    // here and after.
    SetCtrlVal(_KMXConnex, KMXCONNEX_LINK_LED, 0);
    SetCtrlVal(_KMXInfo, KMXINFO_LED, 0);
}

namespace {

// The unit identified: its panel shows it, and a new product brings its
// buffer lengths.
void ShowIdentifiedUnit(int productChanged) {
    // The calls below read the record through GetHardwareInfo, so the new record must be stored
    // before the identification is reported. The lamp lit here is put out by a later timer tick.
    SetHardwareLED(HARDWARE_INFO_LED, 1);
    HardwareInfoUpdate();
    if (productChanged) SetBufferLengths();
}

// A lost port's adapter back, or another in its place.
void LogPortReturned(int port, int, const char *device) {
    char line[400];
    // A null name prints as empty brackets, since %s must not be given a null pointer.
    std::snprintf(line, sizeof line, " Comms Port %d reopened: its adapter is back (%s)", port, device ? device : "");
    AddToConnStatusBox(line);
}

// The port opened: logged when it is another port, when it was closed a
// while, or when it opens at a new rate for the unit it has (after a send),
// not for every rate the search tries on it.
int loggedPort;
int loggedRate;
uint32_t closedTime;
int closedSinceLog;
enum { REOPEN_MS = 200 };

void LogPortOpened(int, int, const char *) {
    int port = GetPortNumber(0);
    int rate = GetPortBaudRate(0);
    if (port == 0) return;
    bool same = port == loggedPort;
    bool quick = GetMilliseconds() - closedTime < REOPEN_MS;  // closed and opened in one go
    if (same && rate == loggedRate && (!closedSinceLog || quick)) return;
    if (same && quick && GetHardwareDetection() == 0) return;  // the search trying its rates
    closedSinceLog = 0;
    loggedPort = port;
    loggedRate = rate;
    char line[400];
    const char *device = GetSerialDevicePath(port);
    std::snprintf(line, sizeof line, " Comms Port %d opened: %s at %d bit/s", port, device && *device ? device : "-",
                  rate);
    AddToConnStatusBox(line);
}

void NotePortClosed(int, int, const char *) {
    closedTime = GetMilliseconds();
    closedSinceLog = 1;
}

void LogPortLost(int, int, const char *) {
    const char *device = nullptr;
    int port = GetPortAwaited(&device);
    if (port == 0) port = loggedPort;
    char line[400];
    std::snprintf(line, sizeof line, " Comms Port %d lost: its device went away (%s)", port,
                  device && *device ? device : "-");
    AddToConnStatusBox(line);
}

void LogPortRefused(int port, int, const char *who) {
    char line[400];
    std::snprintf(line, sizeof line, " Comms Port %d not reopened: another adapter is in its place (%s)", port,
                  who ? who : "");
    AddToConnStatusBox(line);
}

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
    AddLinkHandler(LINK_PORT_OPENED, LogPortOpened);
    AddLinkHandler(LINK_PORT_CLOSED, NotePortClosed);
    AddLinkHandler(LINK_PORT_LOST, LogPortLost);
    AddLinkHandler(LINK_PORT_RETURNED, LogPortReturned);
    AddLinkHandler(LINK_PORT_REFUSED, LogPortRefused);
}

void SetChannelBaudCodes(const int32_t *(*baudCodes)(void)) { channelBaudCodes = baudCodes; }

void SetLinkReadyQuery(int (*query)(void)) { linkReady = query; }

// The test is also the bounds check for requestTime, which the request constants index; another
// value is ignored.
void StampHardwareRequest(int request) {
    if (request == REQUEST_INCLUSION_LIST || request == REQUEST_PORT_CONFIG) requestTime[request] = GetMilliseconds();
}

// Lights a dark lamp at once and stamps the time; any other call can only put the lamp out, once
// more than 500 ms have passed since the stamp. Repeated calls with on = 1 therefore make it
// blink: lit at 0 ms, still lit at 400, dark at the first call after 500, lit again by the next. A
// value of on other than 1 counts as off.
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
    // Without a registered query the link counts as not ready.
    SetHardwareLED(HARDWARE_LINK_LED, linkReady && linkReady() ? 1 : 0);
}

int HardwareUpdateTimerCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_TIMER_TICK) return 0;
    // The link lamp and the idle check of the log are served only while their panel shows. The
    // information lamp gets its call with 0 on each tick, which is what puts it out after an
    // identification.
    if (GetWindowVisible(WINDOW_KMXCONNEX)) HardwareConnectUpdate();
    SetHardwareLED(HARDWARE_INFO_LED, 0);
    // The button comes back on time alone; whether the unit answered plays no part here.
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

// The mode text comes from the caller, and HardwareInfoUpdate does not write this field, so it
// stays through a repaint of the record.
void HardwareModeIDUpdate(const char *modeText) { SetCtrlVal(_KMXInfo, KMXINFO_MODE, modeText); }

int ResetHardwareInfoCallback(int, int, int event, void *, int, int) {
    // No repaint is needed here: clearing the record runs the forgotten handlers, and the one
    // registered above blanks the panel.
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
    // Works out the bytes per second that count as full load. After an early return the earlier
    // rates stand; at start-up these are 0, for which Percent gives 0.
    if (!ProductRules(GetHardwareInfo()->productId).hasByteRates) return;
    if (!channelBaudCodes) return;
    const int32_t *baudCode = channelBaudCodes();
    totalByteRate = 0;
    for (int ch = 0; ch < 5; ++ch) {
        int code = baudCode[ch];
        // An unknown rate of the PC port counts as 480 bit/s: 48 bytes/s.
        int rate = code == -1 ? 480 : (code >= 0 && code < 21 ? _BaudRateValue[code] : 0);
        // A byte takes ten bits on the line with its start and stop bits, so 4800 bit/s gives 480
        // bytes per second.
        channelByteRate[ch] = rate / 10;
        totalByteRate += channelByteRate[ch];
    }
    // Each output is measured against the rate of the channel with the same number.
    outputByteRate[0] = channelByteRate[0];
    outputByteRate[1] = channelByteRate[1];
}

void SetBufferLengths(void) {
    const ProductRow &product = ProductRules(GetHardwareInfo()->productId);
    if (!product.hasBufferLengths) return;
    for (int &len : inputBufferLength) len = product.inputBufferLength;
    outputBufferLength[0] = product.outputBufferLength[0];
    // The cast keeps the comparison unsigned: a negative version number would count as very large
    // and take the newer length.
    outputBufferLength[1] = static_cast<uint32_t>(GetHardwareInfo()->firmwareVersionNumber) < product.bufferFirmware
                                ? product.outputBuffer1Before
                                : product.outputBufferLength[1];
}

namespace {

// Control IDs in channel or output order, so that the loops of HardwareStatusUpdate index controls
// and figures with the same number.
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

// The plots of the last ten minutes: one line per channel (0 the PC port)
// and per output, a point per status display, x in seconds before now.
const int channelColor[LOAD_HISTORY_INPUTS] = {0x505050, 0x1565C0, 0xD32F2F, 0x2E9D3A, 0xE08A00};
const char *const channelLabel[LOAD_HISTORY_INPUTS] = {"Port 0", "1", "2", "3", "4"};
const int outputColor[LOAD_HISTORY_OUTPUTS] = {0x505050, 0x7B1FA2};
const char *const outputLabel[LOAD_HISTORY_OUTPUTS] = {"RS-232", "Combined"};
float plotX[LOAD_HISTORY_POINTS];
float plotY[LOAD_HISTORY_INPUTS][LOAD_HISTORY_POINTS];

enum PlotFigure { PLOT_INPUT_LOAD, PLOT_INPUT_BUFFER, PLOT_OUTPUT_LOAD };

void DrawLoadPlot(int control, const char *title, PlotFigure figure, int first, int points) {
    int lines = figure == PLOT_OUTPUT_LOAD ? LOAD_HISTORY_OUTPUTS : LOAD_HISTORY_INPUTS;
    PlotLine line[LOAD_HISTORY_INPUTS];
    double yMax = 100.0;
    for (int k = 0; k < lines; ++k) {
        for (int i = 0; i < points; ++i) {
            const LoadPoint &p = *GetLoadPoint(first + i);
            int v = figure == PLOT_INPUT_LOAD     ? p.inputLoad[k]
                    : figure == PLOT_INPUT_BUFFER ? p.inputBuffer[k]
                                                  : p.outputLoad[k];
            plotY[k][i] = static_cast<float>(v);
            if (v > yMax) yMax = v;
        }
        line[k] = {plotX, plotY[k], points, figure == PLOT_OUTPUT_LOAD ? outputColor[k] : channelColor[k],
                   figure == PLOT_OUTPUT_LOAD ? outputLabel[k] : channelLabel[k]};
    }
    // A load above 100 % (a window a little longer than a second) lifts
    // the scale to the next 50 rather than being cut off.
    yMax = 50.0 * static_cast<int>((yMax + 49.0) / 50.0);
    // The time axis grows with the history, a minute at a time, until it
    // holds the whole ten minutes: the first minutes fill the plot rather
    // than a sliver at its right edge.
    double span = static_cast<double>(LOAD_HISTORY_MS) / 1000.0;
    if (points > 0) span = std::min(span, 60.0 * std::ceil(std::max(1.0, -static_cast<double>(plotX[0])) / 60.0));
    SetPlotLines(_KMXStatus, control, title, -span, 0.0, yMax, line, lines);
}

}  // namespace

void DrawLoadHistory(void) {
    if (_KMXStatus <= 0) return;
    uint32_t now = GetSessionMilliseconds();
    int first = FirstRecentLoadPoint(now);
    int points = GetLoadPointCount() - first;
    for (int i = 0; i < points; ++i) plotX[i] = -static_cast<float>(now - GetLoadPoint(first + i)->ms) / 1000.0f;
    DrawLoadPlot(KMXSTATUS_LOAD_PLOT, "Input load %", PLOT_INPUT_LOAD, first, points);
    DrawLoadPlot(KMXSTATUS_BUFFER_PLOT, "Input buffer use %", PLOT_INPUT_BUFFER, first, points);
    DrawLoadPlot(KMXSTATUS_OUTPUT_PLOT, "Output load %", PLOT_OUTPUT_LOAD, first, points);
}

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

    LoadPoint point{};
    point.ms = GetSessionMilliseconds();
    for (int ch = 0; ch < 5; ++ch) {
        int load = Percent(average[ch], channelByteRate[ch]);
        int buffer = Percent(status->bufferLevel[ch], inputBufferLength[ch]);
        SetCtrlVal(_KMXStatus, statusInputLoad[ch], load);
        SetCtrlVal(_KMXStatus, statusInputBuffer[ch], buffer);
        point.inputLoad[ch] = LoadPercent(load);
        point.inputBuffer[ch] = LoadPercent(buffer);
    }
    SetCtrlVal(_KMXStatus, KMXSTATUS_TOTAL_LOAD, Percent(average[5], totalByteRate));
    SetCtrlVal(_KMXStatus, KMXSTATUS_BUFFER_LEVEL, status->bufferLevel[9]);
    const ProductRow &product = ProductRules(GetHardwareInfo()->productId);
    for (int j = 0; j < 2; ++j) {
        if (product.hasByteRates) {
            int load = Percent(average[6 + j], outputByteRate[j]);
            SetCtrlVal(_KMXStatus, statusOutputLoad[j], load);
            point.outputLoad[j] = LoadPercent(load);
        }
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

    AddLoadPoint(point);
    // Drawn only while the panel is shown; it is drawn afresh when shown.
    if (GetWindowVisible(WINDOW_KMXSTATUS)) DrawLoadHistory();

    uint32_t now = GetMilliseconds();
    _SystemStatusLoopTime = static_cast<int>(now - lastDisplayTime);
    lastDisplayTime = now;
}

void DisplayErrorStatusPopup(const char *text) {
    // At most one pop-up per 10 s: reports in between are dropped.
    if (!CompareTimes(&errorPopupTime, 10000)) return;
    SetCtrlVal(_Error, ERROR_MESSAGE, text);
    InstallPopup(_Error);
    // Marks the pop-up as shown; ErrorStatusOKCallback removes a pop-up only while this mark is
    // set.
    SetWindowVisible(WINDOW_ERROR, 1);
}

int ErrorStatusOKCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    if (GetWindowVisible(WINDOW_ERROR) == 1) {
        SetWindowVisible(WINDOW_ERROR, 0);
        RemovePopup(0);
        // The ten seconds start again at the dismissal, so a pop-up left open for long is not
        // followed at once by another.
        errorPopupTime = GetMilliseconds();
    }
    return 0;
}

int HardwareStatusCloseCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    // Hiding the panel stops only the drawing of the plots: status displays go on adding points,
    // so the history has no gap when it is shown again.
    SetWindowVisible(WINDOW_KMXSTATUS, 0);
    DisplayActiveWindows();
    return 0;
}
