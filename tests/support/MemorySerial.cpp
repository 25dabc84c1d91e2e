/*
 * Simulates serial ports through one map from port number to Line, which the devices given to the
 * program and the tests' control functions both work on. A device holds just its port number and
 * looks its Line up on each call, so a test can inject bytes, faults or write limits while the
 * device is open. Injected bytes come out through Read, and written bytes gather until a test
 * takes them. UseMemorySerial has to come before the ports are added, because it empties the map.
 */
#include "support/MemorySerial.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "link/RS232.h"

namespace {

// Indexing the map creates a missing entry from these defaults, so a port not yet added counts as
// absent, closed and empty.
struct Line {
    bool present = false;
    bool open = false;
    bool lost = false;
    long baudRate = 0;
    int openCount = 0;
    int errors = 0;
    std::string input;  // injected, not yet read
    size_t inputPos = 0;
    std::string written;
    int writeCalls = 0;
    int writeLimit = 0;  // bytes a write takes at most; 0 = all
    int stalls = 0;      // writes still to take nothing (a full queue)
};

// Never destroyed: an open device may outlive this file's statics at exit.
std::map<int, Line> &lines = *new std::map<int, Line>;
std::function<void()> pollHook;

int LostError(int port) {
    char text[64];
    std::snprintf(text, sizeof text, "Serial device mem%d has gone", port);
    return RecordRS232Error(RS232_PORT_LOST, text);
}

class MemoryDevice : public SerialDevice {
  public:
    explicit MemoryDevice(int port) : port_(port) {}
    ~MemoryDevice() override { lines[port_].open = false; }

    int Read(uint8_t *buffer, int size) override {
        // The hook runs before the input is measured, so bytes it injects can be returned by this
        // same Read.
        if (pollHook) pollHook();
        Line &l = lines[port_];
        if (l.lost) return LostError(port_);
        size_t n = l.input.size() - l.inputPos;
        if (n > static_cast<size_t>(size)) n = static_cast<size_t>(size);
        std::memcpy(buffer, l.input.data() + l.inputPos, n);
        l.inputPos += n;
        // Dropping the text once it is used up keeps read bytes from piling up; until then
        // inputPos marks the next unread byte.
        if (l.inputPos == l.input.size()) {
            l.input.clear();
            l.inputPos = 0;
        }
        return static_cast<int>(n);
    }
    void WaitReadable(int) override {}
    int Write(const uint8_t *buffer, int size) override {
        Line &l = lines[port_];
        if (l.lost) return LostError(port_);
        ++l.writeCalls;
        // A stalled write still counts as a call. With 2 stalls and a limit of 3, sending 8 bytes
        // takes five calls: 0, 0, 3, 3, 2.
        if (l.stalls > 0) {
            --l.stalls;
            return 0;
        }
        if (l.writeLimit > 0 && size > l.writeLimit) size = l.writeLimit;
        l.written.append(reinterpret_cast<const char *>(buffer), static_cast<size_t>(size));
        return size;
    }
    void WaitWritable(int) override {}
    int OutputQueueLength(void) override { return 0; }
    int LineErrors(void) override {
        Line &l = lines[port_];
        int bits = l.errors;
        // Reading clears the bits, so an injected error is reported once.
        l.errors = 0;
        return bits;
    }
    void DiscardInput(void) override {
        Line &l = lines[port_];
        l.input.clear();
        l.inputPos = 0;
    }

  private:
    int port_;
};

class MemoryBackend : public SerialBackend {
  public:
    SerialDevice *Open(int port, const char *, long baudRate) override {
        Line &l = lines[port];
        if (!l.present) {
            char text[80];
            std::snprintf(text, sizeof text, "Cannot open mem%d: No such device", port);
            RecordRS232Error(RS232_SYSTEM_ERROR, text);
            return nullptr;
        }
        l.open = true;
        // Opening clears an earlier loss and old line errors, but unread input and write limits
        // carry over.
        l.lost = false;
        l.baudRate = baudRate;
        l.openCount++;
        l.errors = 0;
        return new MemoryDevice(port);
    }
};

MemoryBackend memoryBackend;

}  // namespace

void UseMemorySerial(void) {
    SetSerialBackend(&memoryBackend);
    lines.clear();
    pollHook = nullptr;
}

void UsePosixSerial(void) {
    SetSerialBackend(nullptr);
    lines.clear();
    pollHook = nullptr;
}

void MemorySerialAddPort(int port) { lines[port].present = true; }
void MemorySerialRemovePort(int port) { lines[port].present = false; }
void MemorySerialInject(int port, const std::string &bytes) { lines[port].input += bytes; }
void MemorySerialInjectLineErrors(int port, int bits) { lines[port].errors |= bits; }

void MemorySerialLosePort(int port) {
    // The first flag fails Read and Write on the open device, the second fails Open until the port
    // is added again.
    lines[port].lost = true;
    lines[port].present = false;
}

std::string MemorySerialTakeWritten(int port) {
    std::string out;
    // The swap leaves the store empty, so each byte is handed over once.
    out.swap(lines[port].written);
    return out;
}

int MemorySerialPending(int port) {
    const Line &l = lines[port];
    return static_cast<int>(l.input.size() - l.inputPos);
}

int MemorySerialWriteCalls(int port) { return lines[port].writeCalls; }
void MemorySerialLimitWrites(int port, int bytesPerWrite, int stalls) {
    lines[port].writeLimit = bytesPerWrite;
    lines[port].stalls = stalls;
}

bool MemorySerialIsOpen(int port) { return lines[port].open; }
long MemorySerialBaudRate(int port) { return lines[port].baudRate; }
int MemorySerialOpenCount(int port) { return lines[port].openCount; }
void MemorySerialSetPollHook(std::function<void()> hook) { pollHook = std::move(hook); }
