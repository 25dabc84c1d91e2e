// The one serial port through which the program talks to the unit: open and
// close by number and baud code with fallback to the previous port, byte
// reads and writes, loss detection, and the search for the unit's rate.
#pragma once

#include <cstdint>

enum {
    NO_COMM_PORTS = 1,
    NO_BAUD_CODES = 21,
    DEFAULT_BAUD_CODE = 5,  // 38400
    AUTO_BAUD_STEPS = 6,
};

struct CommPortEntry {
    int32_t portNumber;  // 0 = offline
    int32_t baudRate;    // 0 when offline
    int32_t baudCode;    // -1 when offline
    int32_t previousPortNumber;
    int32_t previousBaudRate;
    int32_t previousBaudCode;
    double lastChangeTime;  // Timer() at the last successful open or close
};

// Baud code -> bit rate; -1 for the codes without a rate.
extern const int32_t _BaudRateValue[NO_BAUD_CODES];

// Registers the rate search's switch with the toolkit (start-up).
void RegisterComms(void);
void InitialiseComms(void);
void CloseComms(void);
// How an open goes about a failure; the flags combine.
enum {
    OPEN_QUIET = 0,                                     // the caller reports a failure, if at all
    OPEN_TELL_FAILURE = 1,                              // a pop-up names the port and the system's reason
    OPEN_FALL_BACK = 2,                                 // a failed open returns to the previous port
    OPEN_AS_USER = OPEN_TELL_FAILURE | OPEN_FALL_BACK,  // what a user's choice of port or rate does
};
// portNumber -1 / baudCode -1 keep the current one; flags: OPEN_ values.
// 0 when open.
int OpenCommPort(int index, int portNumber, int baudCode, int flags);
int _OpenCommPort(int index, int portNumber, int baudRate, int flags);
int CloseCommPort(int index);
const CommPortEntry *GetCommPortEntry(int index);  // for reading; null for a bad index
int GetPortNumber(int index);
int GetPortBaudRate(int index);
int GetPortBaudCode(int index);
int GetRxPortActivity(int index);
int GetTxPortActivity(int index);
int GetRxPortStatus(int index);
void FlushPortInputQueue(int index);
int ReadCommsData(int index);             // 0..255, or negative
int WriteCommsData(int index, int byte);  // 1 when written
// The count bytes in one write to the port, with the failure handling of
// WriteCommsData; count when written, negative when not (or offline).
int WriteCommsBlock(int index, const uint8_t *bytes, int count);
// Returns when a byte is there to read (at once if one is) or ms
// milliseconds have passed; the process sleeps meanwhile.
void WaitCommsData(int index, int ms);
void AutoBaudRateControl(int index);
int GetAutoBaudMode(void);  // 1 while the rate search is enabled
// For tests only: the rate search's waits times `scale` (1, the program's
// own schedule, unless a test sets another).
void SetRateSearchTimeScale(double scale);
// 1 and the milliseconds since the last byte read when the open port has
// delivered one since it was opened; else 0.
int GetLastRxAge(int index, uint32_t *ageMs);
// Seconds since that byte, to the clock's precision; -1 when there is none.
double SecondsSinceLastRx(int index);
// A lost port (its adapter pulled out) keeps its number, rate and device:
// while the program waits for the adapter, the device is looked for once a
// second, and when the same adapter is back (the same /dev/serial/by-id
// name, or the same path where the device has none) the port is opened
// again at the rate in use and LINK_PORT_RETURNED reported. A different
// adapter in its place is not opened (LINK_PORT_REFUSED, once per
// appearance). Choosing a port, or Offline, ends the wait.
// Called often (the display tick); looks at most once a second.
void WatchForReturningPort(void);
// The port waited for, 0 when none; its device into path (when not null).
int GetPortAwaited(const char **path);
int SelectAutoBaudMode(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
