// Serial layer: the RS-232 library calls the port manager is written
// against, over one device interface with exchangeable backends: the
// program's is POSIX termios (link/PosixSerial), or on Windows the COM port API
// (link/Win32Serial); the tests and fuzz targets
// also have an in-memory one (tests/support/MemorySerial).
//
// Ports are numbered 1..255; link/PortMap says which device each number is.
// Every call returns a negative RS232_* code on failure. The last failure is
// kept with the system's own text for it (ReturnRS232Err,
// GetRS232ErrorString); the caller decides whether to show it.
#pragma once

#include <cstdint>

enum {
    RS232_MAX_PORT = 255,
};

// Error codes.
enum {
    RS232_NO_ERROR = 0,
    RS232_SYSTEM_ERROR = -1,     // the system refused; the text says why
    RS232_BAD_PORT_NUMBER = -2,  // outside 1..255
    RS232_PORT_NOT_OPEN = -3,
    RS232_NO_DEVICE = -4,    // no device known for the number
    RS232_BAD_SETTING = -5,  // a rate, framing or handshake the device cannot do
    RS232_PORT_LOST = -6,    // the device went away while open
    RS232_TIMEOUT = -99,
};

// GetComStat bits: line conditions seen since the last GetComStat. Besides
// what the driver counts, COMSTAT_FRAMING also reports a line whose bytes
// plainly come at another rate (top bit set, or no good sentence for a
// while; rule in RS232.cpp), as many drivers count no framing errors.
enum {
    COMSTAT_INPUT_LOST = 0x0001,  // the driver's input buffer overflowed
    COMSTAT_PARITY = 0x0010,
    COMSTAT_OVERRUN = 0x0020,  // the UART's receive register was overrun
    COMSTAT_FRAMING = 0x0040,
    COMSTAT_BREAK = 0x0080,
};

// parity 0 = none; dataBits 8; stopBits 1 (the only framing the unit uses).
// deviceName "" = the device the port map gives for the number. Opening an
// open port closes it first.
int OpenComConfig(int port, const char *deviceName, long baudRate, int parity, int dataBits, int stopBits,
                  int inputQueueSize, int outputQueueSize);
int SetXMode(int port, int mode);    // 0 = no XON/XOFF (the only mode offered)
int SetCTSMode(int port, int mode);  // 0 = no RTS/CTS (the only mode offered)
int CloseCom(int port);
int ComRdByte(int port);             // 0..255, or negative
int ComWrtByte(int port, int byte);  // 1 when written, or negative
int GetInQLen(int port);             // bytes waiting (nonzero when some are), negative on failure
int GetOutQLen(int port);            // bytes not yet sent
int GetComStat(int port);            // COMSTAT_* bits, cleared by the call
int FlushInQ(int port);
int ReturnRS232Err(void);                   // code of the last failure
const char *GetRS232ErrorString(int code);  // text of the last failure when code is its code
// The count bytes in one go; count when all were written, or negative.
int ComWrt(int port, const uint8_t *buffer, int count);
// Returns when a byte is waiting (at once if one is), the port has gone or
// ms milliseconds have passed; 0, or negative for a port not open.
int WaitComInput(int port, int ms);

// ---- Backend interface ----

// One open device. Nothing here waits unless told to.
class SerialDevice {
  public:
    virtual ~SerialDevice() = default;
    // Up to size bytes that have arrived: the count, 0 when none, negative
    // (RS232_PORT_LOST) when the device has gone.
    virtual int Read(uint8_t *buffer, int size) = 0;
    virtual void WaitReadable(int milliseconds) = 0;
    // Up to size bytes: the count taken, 0 when the device's queue is full,
    // negative when the device has gone.
    virtual int Write(const uint8_t *buffer, int size) = 0;
    virtual void WaitWritable(int milliseconds) = 0;
    virtual int OutputQueueLength(void) = 0;
    virtual int LineErrors(void) = 0;  // COMSTAT_* bits that appeared since the last call
    virtual void DiscardInput(void) = 0;
};

class SerialBackend {
  public:
    virtual ~SerialBackend() = default;
    // Opens a device at the rate (8N1, no handshake): the device, or null
    // with the failure recorded through RecordRS232Error. path is the port
    // map's device for the number, "" when it has none.
    virtual SerialDevice *Open(int port, const char *path, long baudRate) = 0;
};

// null: back to the system's backend. Closes every open port first.
void SetSerialBackend(SerialBackend *backend);
// For backends: records a failure and its text; returns code.
int RecordRS232Error(int code, const char *text);
