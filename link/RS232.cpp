#include "link/RS232.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "link/PortMap.h"
#ifdef _WIN32
#include "link/Win32Serial.h"
#else
#include "link/PosixSerial.h"
#endif
#include "link/StringProcess.h"
#include "link/Timers.h"

namespace {

// Reads are taken from the device in chunks, so a byte-by-byte reader costs
// one system call per chunk, not per byte.
constexpr int kChunk = 4096;
constexpr int kReadWaitMs = 20;
constexpr int kWriteWaitMs = 2000;

// Many drivers (pseudo-terminals, most USB adapters) count no framing
// errors, yet a line read at the wrong rate is plain to see in its bytes:
// NMEA is 7-bit text in checksummed lines. This watch over the bytes handed
// out reports such a line as a framing error, as a UART would, while
//  - a byte with the top bit set arrives and no good sentence has ended for
//    kQuietGoodMs (or since the open), or
//  - at least kGarbageBytes bytes have arrived since the last good sentence
//    (or the open) and that was more than kGarbageMs ago.
// A good sentence: '$' or '!', then text with a checksum that passes the
// sentence checksum rule (link/StringProcess), then CR or LF. Like the driver's counters, the watch reports
// at most once per kReportMs.
constexpr uint32_t kQuietGoodMs = 1000;
constexpr uint32_t kGarbageMs = 2000;
constexpr int kGarbageBytes = 32;
constexpr uint32_t kReportMs = 100;

class LineWatch {
  public:
    void Start(void) {
        *this = LineWatch{};
        lastGood_ = GetMilliseconds();
        lastReport_ = lastGood_ - kReportMs;
    }
    void See(uint8_t c) {
        uint32_t now = GetMilliseconds();
        if (Frame(c)) {
            haveGood_ = true;
            lastGood_ = now;
            bytesSinceGood_ = 0;
            return;
        }
        if (bytesSinceGood_ < kGarbageBytes) ++bytesSinceGood_;
        bool wrongRate = ((c & 0x80) != 0 && (!haveGood_ || now - lastGood_ > kQuietGoodMs)) ||
                         (bytesSinceGood_ >= kGarbageBytes && now - lastGood_ > kGarbageMs);
        if (wrongRate && now - lastReport_ >= kReportMs) {
            framing_ = true;
            lastReport_ = now;
        }
    }
    // COMSTAT bits seen since the last call.
    int Report(void) {
        int bits = framing_ ? COMSTAT_FRAMING : 0;
        framing_ = false;
        return bits;
    }

  private:
    // True when c ends a good sentence.
    bool Frame(uint8_t c) {
        if (c == '$' || c == '!') {
            inSentence_ = true;
            StartChecksum(&check_);
            return false;
        }
        if (!inSentence_) return false;
        if (c >= 0x80) {
            inSentence_ = false;
            return false;
        }
        if (c == '\r' || c == '\n') {
            inSentence_ = false;
            return ChecksumResult(&check_) == CHECKSUM_GOOD;
        }
        FeedChecksum(&check_, c);
        return false;
    }

    bool inSentence_ = false;
    ChecksumReader check_{};
    bool haveGood_ = false;
    uint32_t lastGood_ = 0;  // or the open, before the first
    uint32_t lastReport_ = 0;
    int bytesSinceGood_ = 0;
    bool framing_ = false;
};

struct Port {
    std::unique_ptr<SerialDevice> device;
    LineWatch watch;
    uint8_t rx[kChunk];
    int rxPos = 0;
    int rxLen = 0;
    int status = 0;  // COMSTAT bits not yet handed out
    int lost = 0;    // the error that ended the device, 0 while it works
};

std::unique_ptr<Port> ports[RS232_MAX_PORT + 1];
SerialBackend *backend;

int lastError;
char lastErrorText[512];

SerialBackend *Backend(void) {
    if (backend) return backend;
#ifdef _WIN32
    return Win32SerialBackend();
#else
    return PosixSerialBackend();
#endif
}

int Fail(int code, const char *fmt, int port) {
    char text[128];
    std::snprintf(text, sizeof text, fmt, port);
    return RecordRS232Error(code, text);
}

// The open port, or null with *error set. A call on a port that is not open
// does not replace the recorded failure: it must not hide why an open failed.
Port *OpenPort(int port, int *error) {
    if (port < 1 || port > RS232_MAX_PORT) {
        *error = Fail(RS232_BAD_PORT_NUMBER, "Serial port number %d is outside 1..255", port);
        return nullptr;
    }
    if (!ports[port]) {
        *error = RS232_PORT_NOT_OPEN;
        return nullptr;
    }
    return ports[port].get();
}

void Refill(Port *p) {
    if (p->rxPos < p->rxLen || p->lost) return;
    p->rxPos = 0;
    p->rxLen = 0;
    int n = p->device->Read(p->rx, kChunk);
    if (n < 0)
        p->lost = n;
    else
        p->rxLen = n;
}

}  // namespace

int RecordRS232Error(int code, const char *text) {
    lastError = code;
    std::snprintf(lastErrorText, sizeof lastErrorText, "%s", text ? text : "");
    return code;
}

void SetSerialBackend(SerialBackend *b) {
    for (int port = 1; port <= RS232_MAX_PORT; ++port) ports[port].reset();
    backend = b;
}

int OpenComConfig(int port, const char *deviceName, long baudRate, int parity, int dataBits, int stopBits,
                  int inputQueueSize, int outputQueueSize) {
    (void)inputQueueSize;  // the device's own queues are used
    (void)outputQueueSize;
    if (port < 1 || port > RS232_MAX_PORT)
        return Fail(RS232_BAD_PORT_NUMBER, "Serial port number %d is outside 1..255", port);
    ports[port].reset();
    if (parity != 0 || dataBits != 8 || stopBits != 1 || baudRate <= 0)
        return Fail(RS232_BAD_SETTING, "Serial port %d: only 8 data bits, no parity, 1 stop bit are offered", port);
    const char *path = deviceName && *deviceName ? deviceName : GetSerialDevicePath(port);
    if (path == nullptr) path = "";
    SerialDevice *device = Backend()->Open(port, path, baudRate);
    if (device == nullptr) return lastError != 0 ? lastError : RS232_SYSTEM_ERROR;
    ports[port] = std::make_unique<Port>();
    ports[port]->device.reset(device);
    ports[port]->watch.Start();
    return 0;
}

int SetXMode(int port, int mode) {
    int error;
    if (!OpenPort(port, &error)) return error;
    return mode == 0 ? 0 : Fail(RS232_BAD_SETTING, "Serial port %d: XON/XOFF is not offered", port);
}

int SetCTSMode(int port, int mode) {
    int error;
    if (!OpenPort(port, &error)) return error;
    return mode == 0 ? 0 : Fail(RS232_BAD_SETTING, "Serial port %d: RTS/CTS handshake is not offered", port);
}

int CloseCom(int port) {
    int error;
    if (!OpenPort(port, &error)) return error;
    ports[port].reset();
    return 0;
}

int GetInQLen(int port) {
    int error;
    Port *p = OpenPort(port, &error);
    if (!p) return error;
    Refill(p);
    if (p->rxPos < p->rxLen) return p->rxLen - p->rxPos;
    // A lost device counts as waiting input, so the reader goes on to
    // ComRdByte and learns of the loss there.
    return p->lost;
}

int WaitComInput(int port, int ms) {
    int error;
    Port *p = OpenPort(port, &error);
    if (!p) return error;
    Refill(p);
    if (p->rxPos == p->rxLen && !p->lost) p->device->WaitReadable(ms);
    return 0;
}

int ComRdByte(int port) {
    int error;
    Port *p = OpenPort(port, &error);
    if (!p) return error;
    Refill(p);
    if (p->rxPos == p->rxLen && !p->lost) {
        p->device->WaitReadable(kReadWaitMs);
        Refill(p);
    }
    if (p->rxPos < p->rxLen) {
        uint8_t c = p->rx[p->rxPos++];
        p->watch.See(c);
        return c;
    }
    if (p->lost) return p->lost;
    return Fail(RS232_TIMEOUT, "Serial port %d: no byte arrived in time", port);
}

int ComWrtByte(int port, int byte) {
    int error;
    Port *p = OpenPort(port, &error);
    if (!p) return error;
    if (p->lost) return p->lost;
    uint8_t b = static_cast<uint8_t>(byte);
    for (int attempt = 0; attempt < 2; ++attempt) {
        int n = p->device->Write(&b, 1);
        if (n == 1) return 1;
        if (n < 0) {
            p->lost = n;
            return n;
        }
        // The device's queue is full: give it time to drain, once.
        p->device->WaitWritable(kWriteWaitMs);
    }
    return Fail(RS232_TIMEOUT, "Serial port %d: the output did not drain in time", port);
}

int ComWrt(int port, const uint8_t *buffer, int count) {
    int error;
    Port *p = OpenPort(port, &error);
    if (!p) return error;
    if (p->lost) return p->lost;
    int sent = 0;
    bool stalled = false;
    while (sent < count) {
        int n = p->device->Write(buffer + sent, count - sent);
        if (n < 0) {
            p->lost = n;
            return n;
        }
        if (n > 0) {
            sent += n;
            stalled = false;
            continue;
        }
        // The device's queue is full: give it time to drain, once a stall.
        if (stalled) return Fail(RS232_TIMEOUT, "Serial port %d: the output did not drain in time", port);
        stalled = true;
        p->device->WaitWritable(kWriteWaitMs);
    }
    return sent;
}

int GetOutQLen(int port) {
    int error;
    Port *p = OpenPort(port, &error);
    if (!p) return error;
    return p->lost ? p->lost : p->device->OutputQueueLength();
}

int GetComStat(int port) {
    int error;
    Port *p = OpenPort(port, &error);
    if (!p) return error;
    if (!p->lost) p->status |= p->device->LineErrors();
    p->status |= p->watch.Report();
    int status = p->status;
    p->status = 0;
    return status;
}

int FlushInQ(int port) {
    int error;
    Port *p = OpenPort(port, &error);
    if (!p) return error;
    p->rxPos = p->rxLen = 0;
    if (!p->lost) p->device->DiscardInput();
    return 0;
}

int ReturnRS232Err(void) { return lastError; }

const char *GetRS232ErrorString(int code) {
    if (code == lastError && lastErrorText[0]) return lastErrorText;
    switch (code) {
        case RS232_NO_ERROR: return "No error";
        case RS232_SYSTEM_ERROR: return "The system refused the serial port operation";
        case RS232_BAD_PORT_NUMBER: return "Invalid serial port number";
        case RS232_PORT_NOT_OPEN: return "Serial port not open";
        case RS232_NO_DEVICE: return "No device for this serial port number";
        case RS232_BAD_SETTING: return "Serial port setting not supported";
        case RS232_PORT_LOST: return "Serial device has gone";
        case RS232_TIMEOUT: return "Serial port timed out";
        default: return "Serial port error";
    }
}
