#include "link/Comms.h"

#include <cstdio>
#include <cstring>

#include "app/toolkit/CallbackRegistry.h"
#include "app/toolkit/Toolkit.h"
#include "link/BufferDispatch.h"
#include "link/BufferHandler.h"
#include "link/LinkCapture.h"
#include "link/LinkEvents.h"
#include "link/PortMap.h"
#include "link/RS232.h"
#include "link/Timers.h"

const int32_t _BaudRateValue[NO_BAUD_CODES] = {1200,   2400,   4800,   9600,   19200,   38400, 57600,
                                               115200, 230400, 460800, 921600, -1,      -1,    31250,
                                               62500,  125000, 250000, 500000, 1000000, -1,    -1};

namespace {

CommPortEntry ports[NO_COMM_PORTS];

int autoBaudEnabled = 1;
const int autoBaudSequence[AUTO_BAUD_STEPS] = {5, 2, 6, 3, 4, 7};  // 38400 4800 57600 9600 19200 115200
int autoBaudAttempt;
uint32_t lastAutoBaudStepTime;
uint32_t autoBaudCycleEndTime;

int32_t lastOpenStatus = -1;

// When the last byte came, for the state shown to the user; none yet since
// the last open while rxSinceOpen is 0.
uint32_t lastRxTime;
double lastRxSeconds;  // the same on the toolkit's clock, to the microsecond
int rxSinceOpen;

const double kAutoBaudQuietSeconds = 15.0;

const char kPortLostTitle[] = "Comms Port Error";

// Factor on the rate search's own waits (the quiet time after an open, the
// 3 s between steps, the 5 s before a new cycle). Only tests change it, to
// walk the whole search in seconds; the program always runs at 1.
double rateSearchTimeScale = 1.0;

uint32_t ScaledMs(uint32_t ms) { return static_cast<uint32_t>(ms * rateSearchTimeScale); }

bool ValidIndex(int index) { return index >= 0 && index < NO_COMM_PORTS; }

// The open port's device and who it is, taken when it opened; kept when it
// is lost, for the wait for its return.
struct PortDevice {
    int port;
    int baudCode;
    char path[MAX_SERIAL_PATH];
    char byId[MAX_SERIAL_PATH];  // "" when the device has no by-id name
};
PortDevice openDevice;
PortDevice awaited;  // port 0: nothing awaited
uint32_t lastReturnLook;
char refusedById[MAX_SERIAL_PATH];  // the other adapter last refused, reported once
bool reopening;                     // the wait's own open does not end the wait

void RememberOpenDevice(int port, int baudCode) {
    openDevice.port = port;
    openDevice.baudCode = baudCode;
    std::snprintf(openDevice.path, sizeof openDevice.path, "%s", GetSerialDevicePath(port));
    GetSerialDeviceIdentity(openDevice.path, openDevice.byId, sizeof openDevice.byId);
}

void ShowAutoBaudMode(void) { ReportLinkEvent(LINK_RATE_SEARCH, autoBaudEnabled); }

// The port has gone (adapter pulled out): offline without closing through
// the library, which has nothing left to close.
void PortLost(CommPortEntry &e) {
    if (openDevice.port == e.portNumber && openDevice.path[0]) {
        awaited = openDevice;
        awaited.baudCode = e.baudCode;
        refusedById[0] = 0;
        lastReturnLook = GetMilliseconds();
    }
    int port = e.portNumber;
    e.portNumber = 0;
    ReportLinkEvent(LINK_PORT_LOST);
    // Posted, never waited for: the wait for the adapter and everything
    // else on the link go on while it is up, and it goes when the port is
    // back. A program that is quitting shows none.
    const char *device = openDevice.port == port ? openDevice.path : GetSerialDevicePath(port);
    char named[MAX_SERIAL_PATH + 4] = "";
    if (device && device[0]) std::snprintf(named, sizeof named, " (%s)", device);
    char text[MAX_SERIAL_PATH + 200];
    std::snprintf(text, sizeof text,
                  "Comms Port %d%s lost: waiting for it to come back.\n"
                  "If you have not unplugged a USB device - please check the USB cable for problems.",
                  port, named);
    PostMessagePopup(kPortLostTitle, text);
}

}  // namespace

void RegisterComms(void) { REGISTER_CONTROL_CALLBACK(SelectAutoBaudMode); }

void InitialiseComms(void) {
    for (CommPortEntry &e : ports) {
        e.portNumber = 0;
        e.baudRate = 0;
        e.baudCode = -1;
        e.previousPortNumber = 0;
        e.previousBaudRate = 0;
        e.previousBaudCode = -1;
        e.lastChangeTime = 0.0;
    }
    // The search state starts afresh with the table (start-up, tests).
    autoBaudEnabled = 1;
    autoBaudAttempt = 0;
    lastAutoBaudStepTime = 0;
    autoBaudCycleEndTime = 0;
    ShowAutoBaudMode();
}

void CloseComms(void) {
    for (int i = 0; i < NO_COMM_PORTS; ++i) CloseCommPort(i);
}

int _OpenCommPort(int index, int portNumber, int baudRate, int flags) {
    if (!ValidIndex(index)) return -1;
    if (portNumber == 0) return lastOpenStatus;
    DisableBreakOnLibraryErrors();
    int opened = OpenComConfig(portNumber, "", baudRate, 0, 8, 1, 40000, 40000);
    int status = opened;
    status |= SetXMode(portNumber, 0);
    status |= SetCTSMode(portNumber, 0);
    // A device that opened but refused a setting is not left open unowned.
    if (status != 0 && opened == 0) CloseCom(portNumber);
    EnableBreakOnLibraryErrors();
    lastOpenStatus = status;
    if (status == 0) {
        ports[index].portNumber = portNumber;
        ports[index].baudRate = baudRate;
    } else if (flags & OPEN_TELL_FAILURE) {
        // The reason goes into the text as well: a title is easily missed
        // and cut short by the window system. Its further lines (who holds a
        // busy port) go only into the text.
        const char *reason = GetRS232ErrorString(ReturnRS232Err());
        char text[800], title[512];
        std::snprintf(text, sizeof text, "Unable to open serial port number %d\nPlease try another port number.\n\n%s",
                      portNumber, reason);
        std::snprintf(title, sizeof title, "%.*s", static_cast<int>(std::strcspn(reason, "\n")), reason);
        MessagePopup(title, text);
    }
    return status;
}

int OpenCommPort(int index, int portNumber, int baudCode, int flags) {
    if (!ValidIndex(index)) return -1;
    // The user's choice of a port ends any wait for a lost one.
    if (!reopening) awaited.port = 0;
    CommPortEntry &e = ports[index];
    if (portNumber == -1) portNumber = e.portNumber;
    int32_t rate;
    if (baudCode == -1) {
        if (e.baudRate != 0) {
            rate = e.baudRate;
            baudCode = e.baudCode;
        } else if (e.previousBaudRate != 0) {
            rate = e.previousBaudRate;
            baudCode = e.previousBaudCode;
        }
        if (baudCode == -1) baudCode = DEFAULT_BAUD_CODE;
    }
    // 1200 and 2400 are never opened; codes without a rate are refused
    // rather than read past the table or opened at -1 bit/s.
    if (baudCode < 2) baudCode = DEFAULT_BAUD_CODE;
    if (baudCode >= NO_BAUD_CODES || _BaudRateValue[baudCode] < 0) return -1;
    rate = _BaudRateValue[baudCode];

    if (portNumber == e.portNumber && baudCode == e.baudCode) {
        ReportLinkEvent(LINK_PORT_OPENED);
        return 0;
    }
    int oldPort = e.portNumber;
    int32_t oldRate = e.baudRate;
    if (oldPort != 0) CloseCommPort(index);

    int result;
    int openedCode = baudCode;
    bool taken = false;
    for (int i = 0; i < NO_COMM_PORTS; ++i)
        if (i != index && portNumber != 0 && ports[i].portNumber == portNumber) taken = true;
    if (taken) {
        result = -1;
    } else {
        result = _OpenCommPort(index, portNumber, rate, flags);
        if (result != 0 && oldPort > 0 && (flags & OPEN_FALL_BACK)) {
            Delay(0.5);
            result = _OpenCommPort(index, oldPort, oldRate, flags);
            openedCode = e.previousBaudCode;
        }
    }
    if (result == 0 && e.portNumber != 0) {
        e.baudCode = openedCode;
        DisableBreakOnLibraryErrors();
        FlushInQ(e.portNumber);
        EnableBreakOnLibraryErrors();
        e.lastChangeTime = Timer();
        rxSinceOpen = 0;
        RememberOpenDevice(e.portNumber, e.baudCode);
        ReportLinkEvent(LINK_PORT_OPENED);
    }
    InitialiseBuffers();
    return result;
}

int CloseCommPort(int index) {
    if (!ValidIndex(index)) return -1;
    if (!reopening) awaited.port = 0;
    CommPortEntry &e = ports[index];
    int result = -1;
    if (e.portNumber != 0) {
        DisableBreakOnLibraryErrors();
        result = CloseCom(e.portNumber);
        EnableBreakOnLibraryErrors();
        e.previousPortNumber = e.portNumber;
        e.previousBaudRate = e.baudRate;
        e.previousBaudCode = e.baudCode;
        e.portNumber = 0;
        e.baudRate = 0;
        e.baudCode = -1;
        e.lastChangeTime = Timer();
    }
    ReportLinkEvent(LINK_PORT_CLOSED);
    return result;
}

const CommPortEntry *GetCommPortEntry(int index) { return ValidIndex(index) ? &ports[index] : nullptr; }
int GetPortNumber(int index) { return ValidIndex(index) ? ports[index].portNumber : 0; }
int GetPortBaudRate(int index) { return ValidIndex(index) ? ports[index].baudRate : 0; }
int GetPortBaudCode(int index) { return ValidIndex(index) ? ports[index].baudCode : -1; }

int GetRxPortActivity(int index) {
    int port = GetPortNumber(index);
    return port != 0 && GetInQLen(port) != 0 ? 1 : 0;
}

int GetTxPortActivity(int index) {
    int port = GetPortNumber(index);
    return port != 0 && GetOutQLen(port) != 0 ? 1 : 0;
}

int GetRxPortStatus(int index) {
    int port = GetPortNumber(index);
    if (port == 0) return -1;
    DisableBreakOnLibraryErrors();
    int status = GetComStat(port);
    EnableBreakOnLibraryErrors();
    return status;
}

void FlushPortInputQueue(int index) {
    int port = GetPortNumber(index);
    if (port != 0) FlushInQ(port);
}

int ReadCommsData(int index) {
    if (!ValidIndex(index) || ports[index].portNumber == 0) return -1;
    CommPortEntry &e = ports[index];
    if (autoBaudEnabled && IsUnitIdentified() == 0 &&
        Timer() - e.lastChangeTime > kAutoBaudQuietSeconds * rateSearchTimeScale) {
        AutoBaudRateControl(index);
        if (e.portNumber == 0) return -1;  // the search's reopen failed
    }
    if (GetInQLen(e.portNumber) == 0) return -1;
    DisableBreakOnLibraryErrors();
    int status = GetComStat(e.portNumber);
    EnableBreakOnLibraryErrors();
    if (status != 0) return -1;
    int c = ComRdByte(e.portNumber);
    if (c < 0) {
        PortLost(e);
        return c;
    }
    const uint8_t got = static_cast<uint8_t>(c);
    CaptureLinkBytes(CAPTURE_RX, &got, 1);
    ReportLinkEvent(LINK_BYTE_RECEIVED, c);
    lastRxSeconds = Timer();
    lastRxTime = GetMilliseconds();
    rxSinceOpen = 1;
    return c;
}

int WriteCommsData(int index, int byte) {
    if (!ValidIndex(index) || ports[index].portNumber == 0) return -1;
    CommPortEntry &e = ports[index];
    DisableBreakOnLibraryErrors();
    int r = ComWrtByte(e.portNumber, byte);
    EnableBreakOnLibraryErrors();
    if (r != 1) {
        PortLost(e);
        // A failure must read as negative: callers stop at a negative result.
        return r < 0 ? r : -1;
    }
    const uint8_t sent = static_cast<uint8_t>(byte);
    CaptureLinkBytes(CAPTURE_TX, &sent, 1);
    ReportLinkEvent(LINK_BYTE_SENT, byte);
    return r;
}

int WriteCommsBlock(int index, const uint8_t *bytes, int count) {
    if (!ValidIndex(index) || ports[index].portNumber == 0) return -1;
    CommPortEntry &e = ports[index];
    DisableBreakOnLibraryErrors();
    int r = ComWrt(e.portNumber, bytes, count);
    EnableBreakOnLibraryErrors();
    if (r != count) {
        PortLost(e);
        return r < 0 ? r : -1;
    }
    CaptureLinkBytes(CAPTURE_TX, bytes, static_cast<size_t>(count));
    if (count > 0) ReportLinkEvent(LINK_BYTE_SENT, bytes[count - 1]);
    return r;
}

void WaitCommsData(int index, int ms) {
    if (!ValidIndex(index) || ports[index].portNumber == 0) return;
    WaitComInput(ports[index].portNumber, ms);
}

void AutoBaudRateControl(int index) {
    if (!ValidIndex(index)) return;
    int status = GetRxPortStatus(index);
    int port = ports[index].portNumber;
    if (autoBaudAttempt >= AUTO_BAUD_STEPS && CalcTimeDifference(autoBaudCycleEndTime) > ScaledMs(5000)) {
        autoBaudAttempt = 1;
        OpenCommPort(index, port, autoBaudSequence[0], OPEN_AS_USER);
        FlushPortInputQueue(index);
    } else if (status > 0 && (status & COMSTAT_FRAMING) && autoBaudAttempt < AUTO_BAUD_STEPS &&
               CalcTimeDifference(lastAutoBaudStepTime) > ScaledMs(3000)) {
        lastAutoBaudStepTime = GetMilliseconds();
        OpenCommPort(index, port, autoBaudSequence[autoBaudAttempt], OPEN_AS_USER);
        autoBaudAttempt++;
        if (autoBaudAttempt == AUTO_BAUD_STEPS) autoBaudCycleEndTime = GetMilliseconds();
        FlushPortInputQueue(index);
    }
}

int GetAutoBaudMode(void) { return autoBaudEnabled; }

void SetRateSearchTimeScale(double scale) { rateSearchTimeScale = scale > 0.0 ? scale : 1.0; }

int GetLastRxAge(int index, uint32_t *ageMs) {
    if (!ValidIndex(index) || ports[index].portNumber == 0 || !rxSinceOpen) return 0;
    if (ageMs) *ageMs = CalcTimeDifference(lastRxTime);
    return 1;
}

double SecondsSinceLastRx(int index) {
    if (!ValidIndex(index) || ports[index].portNumber == 0 || !rxSinceOpen) return -1.0;
    double age = Timer() - lastRxSeconds;
    return age > 0.0 ? age : 0.0;
}

void WatchForReturningPort(void) {
    if (awaited.port == 0 || GetPortNumber(0) != 0) return;
    if (!CompareTimes(&lastReturnLook, 1000)) return;
    // One look a second while the device is away; who it is only once it
    // is there.
    if (!SerialDevicePresent(awaited.path)) {
        refusedById[0] = 0;
        return;
    }
    char byId[MAX_SERIAL_PATH];
    GetSerialDeviceIdentity(awaited.path, byId, sizeof byId);
    // The kernel's node comes a moment before udev makes its by-id link:
    // without one yet the device is not known, and is looked at again.
    if (byId[0] == 0 && awaited.byId[0] != 0) return;
    if (std::strcmp(byId, awaited.byId) != 0) {
        // Another adapter has the path (a kernel name handed on, a link
        // moved): never opened under this number.
        if (std::strcmp(byId, refusedById) != 0) {
            std::snprintf(refusedById, sizeof refusedById, "%s", byId);
            ReportLinkEvent(LINK_PORT_REFUSED, awaited.port, 0, refusedById);
        }
        return;
    }
    PortDevice back = awaited;
    reopening = true;
    int r = OpenCommPort(0, back.port, back.baudCode, OPEN_QUIET);
    reopening = false;
    if (r == 0 && GetPortNumber(0) == back.port) {
        awaited.port = 0;
        // What the lost port's message said is over.
        ClosePostedMessages(kPortLostTitle);
        ReportLinkEvent(LINK_PORT_RETURNED, back.port, 0, back.path);
    }
}

int GetPortAwaited(const char **path) {
    if (path) *path = awaited.path;
    return awaited.port;
}

int SelectAutoBaudMode(int, int, int event, void *, int, int) {
    if (event == EVENT_LEFT_CLICK) {
        autoBaudEnabled = autoBaudEnabled == 1 ? 0 : 1;
        ShowAutoBaudMode();
    }
    return 0;
}
