/*
 * Runs a COM port through a CommPortApi table, so the port logic makes no system call itself; on
 * Windows the Sys functions fill that table. ComBackend opens a path, sets the rate, clears old
 * input and hands the handle to a new ComDevice, which closes it when destroyed. Reads, writes and
 * waits then go through the device. Line errors met along the way gather in one set of pending
 * bits until LineErrors takes them. The first read or write failure that counts as final is
 * recorded and kept, and later calls do not touch the port again except to close it.
 */
#include "link/Win32Serial.h"

#include <cstdio>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// ClearCommError is a driver call; a reader asks for the line status before
// every byte, so the driver is asked at most this often for the error bits.
constexpr uint64_t kStatusPollMs = 10;
// A write that the driver cannot take within this time takes what it took:
// the caller waits and offers the rest again.
constexpr int kWriteTimeoutMs = 50;
// A driver that runs the line more than 3 % away from the rate asked for
// cannot talk to the unit.
constexpr long kRateTolerancePercent = 3;

// The text is appended directly after the system's own error text, hence the leading space and the
// empty default.
const char *Hint(uint32_t err) {
    switch (err) {
        case COMM_ERROR_FILE_NOT_FOUND:
        case COMM_ERROR_PATH_NOT_FOUND: return " (is the adapter plugged in?)";
        case COMM_ERROR_ACCESS_DENIED:
        case COMM_ERROR_SHARING_VIOLATION: return " (is another program using it?)";
        default: return "";
    }
}

// The errors that mean the device itself has gone (a USB adapter pulled
// out while open).
bool IsLoss(uint32_t err) {
    // Access denied counts as a loss here because the port was already open; at open time the same
    // code gets the hint about another program.
    return err == COMM_ERROR_DEVICE_REMOVED || err == COMM_ERROR_BAD_COMMAND || err == COMM_ERROR_GEN_FAILURE ||
           err == COMM_ERROR_ACCESS_DENIED || err == COMM_ERROR_INVALID_HANDLE;
}

class ComDevice : public SerialDevice {
  public:
    // Takes over the handle. The table is kept by pointer only, so it must outlive the device.
    ComDevice(const CommPortApi *api, void *handle, const char *path) : api_(api), handle_(handle), path_(path) {}
    ~ComDevice() override { api_->close(handle_); }

    int Read(uint8_t *buffer, int size) override {
        if (lost_) return lost_;
        int n = 0;
        uint32_t err = api_->read(handle_, buffer, size, &n);
        if (err == 0) return n;
        // With fAbortOnError set by a driver, a line error stops reads until
        // ClearCommError is called: that call keeps the error for the status.
        // A driver that aborts the reads of a pulled adapter fails the
        // status call too.
        if (err == COMM_ERROR_OPERATION_ABORTED) {
            // Forced past the poll interval, because reads stay blocked until the status call has
            // been made. If that call reports no loss, the read counts as 0 bytes and can be tried
            // again.
            uint32_t statusError = Poll(true);
            return IsLoss(statusError) ? Lost(statusError) : 0;
        }
        return Lost(err);
    }

    // Asks the status at least once, even for zero or negative ms, then every millisecond. A
    // failing status call ends the wait without marking the device lost; only Read and Write do
    // that.
    void WaitReadable(int ms) override {
        uint64_t end = api_->nowMs() + static_cast<uint64_t>(ms > 0 ? ms : 0);
        for (;;) {
            int in = 0, out = 0;
            uint32_t errors = 0;
            if (lost_ || api_->status(handle_, &errors, &in, &out) != 0) return;
            // The status call clears the driver's error bits, so they must be merged here or
            // LineErrors would never see them.
            pending_ |= CommErrorsToComStat(errors);
            if (in > 0 || api_->nowMs() >= end) return;
            api_->sleep(1);
        }
    }

    int Write(const uint8_t *buffer, int size) override {
        if (lost_) return lost_;
        int n = 0;
        uint32_t err = api_->write(handle_, buffer, size, &n);
        if (err == 0 || err == COMM_ERROR_OPERATION_ABORTED) {
            // Clears the error that aborted the write; the bytes taken before it are still
            // reported.
            if (err) Poll(true);
            return n;
        }
        return Lost(err);
    }

    // Waits for the queue to empty, not merely for some room. A failing status call reads as an
    // empty queue and ends the wait.
    void WaitWritable(int ms) override {
        uint64_t end = api_->nowMs() + static_cast<uint64_t>(ms > 0 ? ms : 0);
        while (!lost_ && OutputQueueLength() > 0 && api_->nowMs() < end) api_->sleep(1);
    }

    int OutputQueueLength(void) override {
        int in = 0, out = 0;
        uint32_t errors = 0;
        if (lost_ || api_->status(handle_, &errors, &in, &out) != 0) return 0;
        pending_ |= CommErrorsToComStat(errors);
        return out;
    }

    // Each error bit is handed out once. When the poll is skipped as too recent, bits gathered by
    // the other calls are still returned.
    int LineErrors(void) override {
        Poll(false);
        int bits = pending_;
        pending_ = 0;
        return bits;
    }

    void DiscardInput(void) override {
        if (!lost_) api_->purgeInput(handle_);
    }

  private:
    // 0, or the status call's error.
    uint32_t Poll(bool now) {
        if (lost_) return 0;
        uint64_t t = api_->nowMs();
        // After a poll at 1000 ms, calls up to 1009 are skipped and the one at 1010 asks again. A
        // lastPoll_ of 0 means no poll yet, so the first call is not held back.
        if (!now && t - lastPoll_ < kStatusPollMs && lastPoll_ != 0) return 0;
        lastPoll_ = t;
        int in = 0, out = 0;
        uint32_t errors = 0;
        uint32_t err = api_->status(handle_, &errors, &in, &out);
        if (err == 0) pending_ |= CommErrorsToComStat(errors);
        return err;
    }

    // Any error passed here ends the use of the device; IsLoss only selects the wording. The value
    // kept in lost_ is what Read and Write return from then on.
    int Lost(uint32_t err) {
        char reason[256];
        api_->errorText(err, reason, sizeof reason);
        char text[512];
        if (IsLoss(err))
            std::snprintf(text, sizeof text, "Serial device %s has gone: %s", path_.c_str(), reason);
        else
            std::snprintf(text, sizeof text, "Serial device %s failed: %s", path_.c_str(), reason);
        lost_ = RecordRS232Error(RS232_PORT_LOST, text);
        return lost_;
    }

    const CommPortApi *api_;
    void *handle_;
    std::string path_;
    int pending_ = 0;  // COMSTAT bits not yet handed out
    uint64_t lastPoll_ = 0;
    int lost_ = 0;
};

class ComBackend : public SerialBackend {
  public:
    const CommPortApi *api = nullptr;

    SerialDevice *Open(int port, const char *path, long baudRate) override {
        char text[600], reason[256];
        if (*path == 0) {
            std::snprintf(text, sizeof text, "Serial port %d has no device (COM%d is not present)", port, port);
            RecordRS232Error(RS232_NO_DEVICE, text);
            return nullptr;
        }
        void *handle = nullptr;
        uint32_t err = api->open(path, &handle);
        if (err != 0) {
            api->errorText(err, reason, sizeof reason);
            std::snprintf(text, sizeof text, "Cannot open %s: %s%s", path, reason, Hint(err));
            RecordRS232Error(RS232_SYSTEM_ERROR, text);
            return nullptr;
        }
        // Preset to the requested rate, so the difference is 0 if configure fails before setting
        // it.
        long actual = baudRate;
        err = api->configure(handle, baudRate, kWriteTimeoutMs, &actual);
        long off = actual > baudRate ? actual - baudRate : baudRate - actual;
        // Compared in integers: at 38400 the limit is 1152, so a driver running at 39552 passes
        // and one at 39553 is refused.
        if (err != 0 || off * 100 > baudRate * kRateTolerancePercent) {
            int code = RS232_BAD_SETTING;
            // A rate the driver took but missed and one it rejected as an invalid parameter give
            // the same message and code; other failures keep the system's text.
            if (err == 0 || err == COMM_ERROR_INVALID_PARAMETER) {
                std::snprintf(text, sizeof text, "%s cannot run at %ld bit/s", path, baudRate);
            } else {
                api->errorText(err, reason, sizeof reason);
                std::snprintf(text, sizeof text, "Cannot set up %s: %s", path, reason);
                code = RS232_SYSTEM_ERROR;
            }
            // No ComDevice owns the handle yet, so it must be closed here.
            api->close(handle);
            RecordRS232Error(code, text);
            return nullptr;
        }
        api->purgeInput(handle);
        // What the line showed before the port was ours is not this run's.
        uint32_t errors = 0;
        int in = 0, out = 0;
        api->status(handle, &errors, &in, &out);
        return new ComDevice(api, handle, path);
    }
};

#ifdef _WIN32

uint32_t SysOpen(const char *path, void **handle) {
    // Share mode 0 makes the port exclusive. Without the overlapped flag, the calls on this handle
    // are synchronous.
    HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError();
    *handle = h;
    return 0;
}

void SysClose(void *handle) { CloseHandle(handle); }

uint32_t SysConfigure(void *handle, long rate, int writeTimeoutMs, long *actualRate) {
    if (!SetupComm(handle, 4096, 4096)) return GetLastError();
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // Starts from the driver's current settings, so the fields not assigned below keep their
    // values.
    if (!GetCommState(handle, &dcb)) return GetLastError();
    dcb.BaudRate = static_cast<DWORD>(rate);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(handle, &dcb)) return GetLastError();
    // Read back because the driver may settle on another rate, which Open then judges. If that
    // fails, the requested rate is reported.
    DCB set{};
    set.DCBlength = sizeof set;
    *actualRate = GetCommState(handle, &set) ? static_cast<long>(set.BaudRate) : rate;
    // A read returns at once with what has come, none waiting for more.
    COMMTIMEOUTS t{};
    // MAXDWORD together with two zero read totals is the combination Windows takes as no waiting;
    // changing one of the three can make reads block.
    t.ReadIntervalTimeout = MAXDWORD;
    t.ReadTotalTimeoutMultiplier = 0;
    t.ReadTotalTimeoutConstant = 0;
    // With no time per byte, the write limit is the same for every size.
    t.WriteTotalTimeoutMultiplier = 0;
    t.WriteTotalTimeoutConstant = static_cast<DWORD>(writeTimeoutMs);
    if (!SetCommTimeouts(handle, &t)) return GetLastError();
    return 0;
}

uint32_t SysRead(void *handle, uint8_t *buffer, int size, int *count) {
    DWORD n = 0;
    if (!ReadFile(handle, buffer, static_cast<DWORD>(size), &n, nullptr)) return GetLastError();
    *count = static_cast<int>(n);
    return 0;
}

uint32_t SysWrite(void *handle, const uint8_t *buffer, int size, int *count) {
    DWORD n = 0;
    BOOL ok = WriteFile(handle, buffer, static_cast<DWORD>(size), &n, nullptr);
    *count = static_cast<int>(n);
    if (ok) return 0;
    DWORD err = GetLastError();
    // A write that timed out took what it could.
    return err == ERROR_SEM_TIMEOUT ? 0 : err;
}

uint32_t SysStatus(void *handle, uint32_t *errors, int *inQueue, int *outQueue) {
    DWORD e = 0;
    COMSTAT st{};
    if (!ClearCommError(handle, &e, &st)) return GetLastError();
    *errors = e;
    *inQueue = static_cast<int>(st.cbInQue);
    *outQueue = static_cast<int>(st.cbOutQue);
    return 0;
}

void SysPurgeInput(void *handle) { PurgeComm(handle, PURGE_RXCLEAR | PURGE_RXABORT); }

void SysSleep(int ms) { Sleep(static_cast<DWORD>(ms)); }

uint64_t SysNowMs(void) { return GetTickCount64(); }

void SysErrorText(uint32_t error, char *text, int size) {
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                             static_cast<DWORD>(size), nullptr);
    // The system's text ends in ".\r\n".
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.')) text[--n] = 0;
    // Reached when the system has no text for the code, or when trimming left nothing.
    if (n == 0) std::snprintf(text, static_cast<size_t>(size), "system error %lu", static_cast<unsigned long>(error));
}

// Entries are matched by position, so they must keep the field order of CommPortApi.
const CommPortApi systemApi = {SysOpen,   SysClose,      SysConfigure, SysRead,  SysWrite,
                               SysStatus, SysPurgeInput, SysSleep,     SysNowMs, SysErrorText};

#endif

}  // namespace

// Bits without a counterpart are dropped. For example, 0x000A is frame (8) plus overrun (2) and
// gives COMSTAT_FRAMING | COMSTAT_OVERRUN.
int CommErrorsToComStat(uint32_t errors) {
    int bits = 0;
    if (errors & COMM_CE_FRAME) bits |= COMSTAT_FRAMING;
    if (errors & COMM_CE_RXPARITY) bits |= COMSTAT_PARITY;
    if (errors & COMM_CE_OVERRUN) bits |= COMSTAT_OVERRUN;
    if (errors & COMM_CE_RXOVER) bits |= COMSTAT_INPUT_LOST;
    if (errors & COMM_CE_BREAK) bits |= COMSTAT_BREAK;
    return bits;
}

// There is one backend for the whole program, so each call replaces the table used by later opens.
// Devices already open keep the table they were made with.
SerialBackend *Win32SerialBackend(const CommPortApi *api) {
    static ComBackend backend;
#ifdef _WIN32
    if (api == nullptr) api = &systemApi;
#endif
    backend.api = api;
    return &backend;
}

#ifdef _WIN32
const CommPortApi *SystemCommPortApi(void) { return &systemApi; }
#endif
