/*
 * Works out how live the link to the unit is and turns that into the main panel's status line and
 * the no-data marks on three status panels. ShowUnitLinkState drives the display: it fetches the
 * line from GetStatusLineText, then chooses a no-data text per panel and hands it to MarkPanel.
 * The line is built in one shared buffer, first the port and unit part, then the optional parts
 * that the Append functions add at its end. Liveness comes from the ages of the last status and of
 * the last received bytes, both measured against STALE_STATUS_MS.
 */
#include "ui/LinkState.h"

#include <cstdio>
#include <cstring>

#include "app/panels/PanelHandles.h"
#include "app/panels/Panels.h"
#include "app/toolkit/Toolkit.h"
#include "hardware/InputSupplies.h"
#include "hardware/UnitIdentity.h"
#include "hardware/UnitStatus.h"
#include "link/BufferHandler.h"
#include "link/CapturePlayer.h"
#include "link/Comms.h"
#include "link/NmeaTcpServer.h"
#include "link/NmeaUdpFeed.h"
#include "link/PortMap.h"
#include "transfer/UIRFlash.h"

namespace {

// Each Append function finds its place with strlen, so the buffer must already hold a terminated
// base text when one runs. Parts appended later are the first to be cut when the line grows long.
char lineText[400];
// Indexed by MarkPanel's slot: 0 for linkFigures, 1 for unitFigures, 2 for infoFigures. An empty
// entry means the panel shows no mark.
char noDataText[3][160];  // last shown on the port status, unit status and unit information panels

// The model without its product number: "KMX-D (10)" reads "KMX-D".
void ModelName(const HardwareInfo &info, char *out, size_t size) {
    // The name is copied first, so the cut at the bracket changes only the caller's buffer. A name
    // that is empty, or that starts with the bracket, falls back to the product number.
    std::snprintf(out, size, "%s", info.productName);
    char *bracket = std::strstr(out, " (");
    if (bracket) *bracket = 0;
    if (out[0] == 0) std::snprintf(out, size, "product %d", static_cast<int>(info.productId));
}

// A panel's no-data mark: shown with its text, the figures dimmed; or gone.
template <size_t N>
void MarkPanel(int slot, int panel, int label, const int (&figures)[N], const char *text) {
    // An unchanged text returns early, which spares the panel a rewrite on every call. A missing
    // panel returns before the text is remembered, so the mark is still applied by the first call
    // that finds the panel.
    if (panel <= 0 || std::strcmp(noDataText[slot], text) == 0) return;
    std::snprintf(noDataText[slot], sizeof noDataText[slot], "%s", text);
    bool stale = text[0] != 0;
    SetCtrlVal(panel, label, text);
    SetCtrlAttribute(panel, label, ATTR_VISIBLE, stale ? 1 : 0);
    for (int c : figures) SetCtrlAttribute(panel, c, ATTR_DIMMED, stale ? 1 : 0);
}

const int linkFigures[] = {QDSTATUS_BAUD, QDSTATUS_RX_ACTIVITY, QDSTATUS_TX_ACTIVITY, QDSTATUS_RX_BUFFER,
                           QDSTATUS_TX_BUFFER};
const int unitFigures[] = {
    KMXSTATUS_INPUT_LOAD_0,    KMXSTATUS_INPUT_LOAD_1,   KMXSTATUS_INPUT_LOAD_2,   KMXSTATUS_INPUT_LOAD_3,
    KMXSTATUS_INPUT_LOAD_4,    KMXSTATUS_INPUT_BUFFER_0, KMXSTATUS_INPUT_BUFFER_1, KMXSTATUS_INPUT_BUFFER_2,
    KMXSTATUS_INPUT_BUFFER_3,  KMXSTATUS_INPUT_BUFFER_4, KMXSTATUS_RATE_A_0,       KMXSTATUS_RATE_A_1,
    KMXSTATUS_RATE_A_2,        KMXSTATUS_RATE_A_3,       KMXSTATUS_RATE_A_4,       KMXSTATUS_RATE_B_0,
    KMXSTATUS_RATE_B_1,        KMXSTATUS_RATE_B_2,       KMXSTATUS_RATE_B_3,       KMXSTATUS_RATE_B_4,
    KMXSTATUS_TOTAL_LOAD,      KMXSTATUS_BUFFER_LEVEL,   KMXSTATUS_OUTPUT_LOAD_0,  KMXSTATUS_OUTPUT_LOAD_1,
    KMXSTATUS_OUTPUT_BUFFER_0, KMXSTATUS_OUTPUT_BUFFER_1};
const int infoFigures[] = {KMXINFO_PRODUCT,
                           KMXINFO_MODE,
                           KMXINFO_SERIAL,
                           KMXINFO_HARDWARE_VERSION,
                           KMXINFO_FIRMWARE_VERSION,
                           KMXINFO_FIRMWARE_DATE,
                           KMXINFO_SECONDARY_VERSION,
                           KMXINFO_SECONDARY_DATE,
                           KMXINFO_AUXILIARY_VERSION,
                           KMXINFO_UPTIME,
                           KMXINFO_COUNTERS};

}  // namespace

// The order of the tests matters: each return relies on what the earlier ones ruled out. A status
// aged exactly 5000 ms still counts as live, one of 5001 ms does not.
int GetUnitLinkState(void) {
    if (GetPortNumber(0) == 0) return UNIT_OFFLINE;
    uint32_t statusAge = 0, rxAge = 0;
    bool status = GetLastStatusAge(&statusAge) && statusAge <= STALE_STATUS_MS;
    bool bytes = GetLastRxAge(0, &rxAge) && rxAge <= STALE_STATUS_MS;
    // Identification alone is not enough. A detected unit whose status has gone stale drops to
    // searching or silent, depending on the bytes and the auto-baud mode.
    if (GetHardwareDetection() && status) return UNIT_CONNECTED;
    if (!bytes) return UNIT_SILENT;
    if (status) return UNIT_IDENTIFYING;
    // Bytes arrive here but no fresh status does. With the rate search off nothing will change the
    // rate, so this too counts as silent.
    return GetAutoBaudMode() ? UNIT_SEARCHING : UNIT_SILENT;
}

namespace {

// While sentences are served over TCP: where, to how many clients, and the
// sentences slow clients missed.
void AppendNmeaTcpState(void) {
    if (!NmeaTcpListening()) return;
    size_t used = std::strlen(lineText);
    int clients = GetNmeaTcpClientCount();
    int n = std::snprintf(lineText + used, sizeof lineText - used, "  |  NMEA TCP :%d, %d client%s",
                          GetNmeaTcpListeningPort(), clients, clients == 1 ? "" : "s");
    // snprintf returns the length it wanted, not what it wrote. With 10 bytes left and 30 wanted
    // it returns 30; adding that to used would point past the buffer and make the next size wrap
    // around, so a cut part ends the appending.
    if (n < 0 || static_cast<size_t>(n) >= sizeof lineText - used) return;
    used += static_cast<size_t>(n);
    uint32_t dropped = GetNmeaTcpDroppedTotal();
    if (dropped > 0) {
        n = std::snprintf(lineText + used, sizeof lineText - used, ", %u sentences dropped",
                          static_cast<unsigned>(dropped));
        if (n < 0 || static_cast<size_t>(n) >= sizeof lineText - used) return;
        used += static_cast<size_t>(n);
    }
    // Lines not served because they were malformed (none while all are served).
    uint32_t refused = GetNmeaTcpRefusedTotal();
    // Last part of this function, so its length needs no check: snprintf cuts it to fit and
    // terminates it.
    if (refused > 0)
        std::snprintf(lineText + used, sizeof lineText - used, ", %u malformed not served",
                      static_cast<unsigned>(refused));
}

// While sentences go out over UDP: where, how many, and datagrams refused.
void AppendNmeaUdpState(void) {
    if (!NmeaUdpSending()) return;
    size_t used = std::strlen(lineText);
    int n = std::snprintf(lineText + used, sizeof lineText - used, "  |  NMEA UDP %s:%d, %u sent", GetNmeaUdpAddress(),
                          GetNmeaUdpPort(), static_cast<unsigned>(GetNmeaUdpSentenceCount()));
    if (n < 0 || static_cast<size_t>(n) >= sizeof lineText - used) return;
    used += static_cast<size_t>(n);
    uint32_t dropped = GetNmeaUdpDroppedCount();
    if (dropped > 0)
        std::snprintf(lineText + used, sizeof lineText - used, ", %u datagrams refused: %s",
                      static_cast<unsigned>(dropped), GetNmeaUdpError());
}

// A sentence that stopped coming, while it is silent.
void AppendSupplyAlarm(void) {
    const char *alarm = GetSupplyAlarm();
    if (!alarm) return;
    size_t used = std::strlen(lineText);
    std::snprintf(lineText + used, sizeof lineText - used, "  |  %s", alarm);
}

// The last send's outcome, for a minute after it ended.
void AppendLastJobOutcome(void) {
    uint32_t age = 0;
    const char *outcome = GetLastJobOutcome(&age);
    // The null test comes first because the age means something only once a job has ended.
    if (!outcome || age > 60000) return;
    size_t used = std::strlen(lineText);
    std::snprintf(lineText + used, sizeof lineText - used, "  |  %s", outcome);
}

}  // namespace

const char *GetStatusLineText(void) {
    // During playback the returned pointer is the player's own text, and lineText is left as it
    // was.
    if (GetCapturePlaybackStatus()) return CapturePlaybackStatusText();
    int port = GetPortNumber(0);
    const char *awaitedPath = nullptr;
    int awaited = GetPortAwaited(&awaitedPath);
    // Must come before the plain offline case, which also has port 0 and would hide the wait for
    // the adapter.
    if (port == 0 && awaited != 0) {
        // The adapter was pulled out: the port comes back by itself.
        std::snprintf(lineText, sizeof lineText, "Port %d %s  |  waiting for adapter...", awaited, awaitedPath);
        return lineText;
    }
    if (port == 0) {
        std::snprintf(lineText, sizeof lineText, "Offline  |  no serial port open (Comms menu)");
        AppendNmeaTcpState();
        AppendNmeaUdpState();
        AppendLastJobOutcome();
        return lineText;
    }
    const char *device = GetSerialDevicePath(port);
    int rate = GetPortBaudRate(0);
    char unit[120];
    switch (GetUnitLinkState()) {
        case UNIT_CONNECTED: {
            const HardwareInfo *info = GetHardwareInfo();
            char model[20];
            ModelName(*info, model, sizeof model);
            const char *oldSerial = nullptr;
            // When the unit was exchanged for another, the line names both serial numbers.
            if (GetReplacedUnit(&oldSerial, nullptr))
                std::snprintf(unit, sizeof unit, "%s %s #%s (different unit, was #%s)", model, info->firmwareVersion,
                              info->serialNumber, oldSerial);
            else
                std::snprintf(unit, sizeof unit, "%s %s #%s", model, info->firmwareVersion, info->serialNumber);
            break;
        }
        case UNIT_SEARCHING: std::snprintf(unit, sizeof unit, "searching %d...", rate); break;
        case UNIT_IDENTIFYING: std::snprintf(unit, sizeof unit, "unit answering, identifying..."); break;
        // Covers UNIT_SILENT, and UNIT_OFFLINE should the port close after its number was read
        // above.
        default: std::snprintf(unit, sizeof unit, "no unit answering"); break;
    }
    char age[48];
    uint32_t statusAge = 0;
    // Whole seconds, rounded down: 4999 ms reads as 4 s.
    if (GetLastStatusAge(&statusAge))
        std::snprintf(age, sizeof age, "last status %u s ago", static_cast<unsigned>(statusAge / 1000));
    else
        std::snprintf(age, sizeof age, "no status yet");
    // Rewrites the buffer from its start, so it has to run before the Append calls. A null device
    // path prints as nothing.
    std::snprintf(lineText, sizeof lineText, "Port %d %s  |  %d 8N1  |  %s  |  %s", port, device ? device : "", rate,
                  unit, age);
    AppendSupplyAlarm();
    AppendNmeaTcpState();
    AppendNmeaUdpState();
    AppendLastJobOutcome();
    return lineText;
}

void ShowUnitLinkState(void) {
    if (_Main > 0) SetCtrlVal(_Main, MAIN_STATUS_LINE, GetStatusLineText());

    // A capture played shows its session as it was live.
    bool offline = GetPortNumber(0) == 0 && GetCapturePlaybackStatus() == 0;
    uint32_t statusAge = 0;
    bool haveStatus = GetLastStatusAge(&statusAge) != 0;
    // Stays empty while status is fresh, which makes MarkPanel hide the label and undim the
    // figures.
    char unitText[160] = "";
    if (offline)
        std::snprintf(unitText, sizeof unitText,
                      "No data: the serial port is offline. The figures are the last ones received.");
    else if (!haveStatus)
        std::snprintf(unitText, sizeof unitText, "No data: no status from a unit yet.");
    else if (statusAge > STALE_STATUS_MS)
        std::snprintf(unitText, sizeof unitText,
                      "No data: no status from the unit for %u s. The figures are the last ones received.",
                      static_cast<unsigned>(statusAge / 1000));
    // The age in the text changes once a second, and so does the panel: 7300 and 7900 ms both give
    // "7 s" and the second call is skipped, while 8000 ms redraws.
    MarkPanel(1, _KMXStatus, KMXSTATUS_NO_DATA, unitFigures, unitText);
    MarkPanel(0, _QDStatus, QDSTATUS_NO_DATA, linkFigures,
              offline ? "No data: the serial port is offline. The figures are the last ones measured." : "");
    // Unlike the unit status panel, this one and the port panel are marked only when offline; a
    // silent unit leaves their figures undimmed.
    MarkPanel(2, _KMXInfo, KMXINFO_NO_DATA, infoFigures,
              offline ? "No data: the serial port is offline. This is the unit last identified." : "");
}

void PlaceStatusLine(int contentBottom) {
    // The status line sits in the window's status bar, below the pages.
    if (_Main > 0) SetPanelAttribute(_Main, ATTR_HEIGHT, contentBottom);
}
