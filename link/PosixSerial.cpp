/*
 * Opens serial devices by path and wraps each descriptor in an object that reads and writes
 * without blocking. Opening goes in a fixed order: open, make exclusive, configure, discard old
 * input; a failure on the way records an RS232 error and yields null. On an open device, 0 from
 * Read or Write means nothing could be done now, while a lost line goes through one helper that
 * records the error and returns its result. For a busy port, a walk through /proc adds to the
 * message which programs hold it.
 */
#include "link/PosixSerial.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "link/SerialLine.h"

namespace {

// The error counters cost a system call; a reader asks for the line status
// before every byte, so the driver is asked at most this often.
constexpr int64_t kCountPollNs = 10 * 1000 * 1000;

// Each hint brings its own leading space and an unknown error gives "", so callers append the
// result without testing it.
const char *Hint(int err) {
    switch (err) {
        case EACCES:
        case EPERM: return " (add your user to the 'dialout' group, then log in again)";
        case ENOENT:
        case ENODEV:
        case ENXIO: return " (is the adapter plugged in?)";
        case EBUSY: return " (is another program using it?)";
        default: return "";
    }
}

// Picks the process directories out of /proc and the descriptors out of a process's fd directory;
// names such as "self", "." and ".." fail the digit test.
bool IsNumber(const char *name) {
    if (*name == 0) return false;
    for (const char *p = name; *p; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

// The name a process goes by (/proc/PID/comm), "" when it cannot be read.
void ProcessName(const char *pid, char *name, size_t size) {
    name[0] = 0;
    char path[300];
    std::snprintf(path, sizeof path, "/proc/%s/comm", pid);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    // One byte is held back for the terminator. The kernel ends the name with a newline, which is
    // cut off below.
    ssize_t n = read(fd, name, size - 1);
    close(fd);
    if (n <= 0) return;
    name[n] = 0;
    name[std::strcspn(name, "\n")] = 0;
}

// Appends to text (size bytes, kept terminated), cutting what does not fit.
void Append(char *text, size_t size, const char *more) {
    size_t used = std::strlen(text), n = std::strlen(more);
    if (used + 1 >= size) return;
    // Cuts to what fits before the terminator: with size 10, 7 used and 5 more to add, n becomes
    // 2, giving 9 characters and the zero.
    if (used + n >= size) n = size - used - 1;
    std::memcpy(text + used, more, n);
    text[used + n] = 0;
}

// 64 bits wide on every build: a 32-bit long holds only 2.1 s of nanoseconds.
int64_t NowNs(void) {
    // The monotonic clock does not jump when the system time is set, so the polling interval stays
    // true.
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

class PosixDevice : public SerialDevice {
  public:
    // Takes over the descriptor, which the destructor closes. The counts read here are the
    // baseline, so errors from before the opening are not reported; if the read fails, LineErrors
    // returns 0 for the life of the object.
    PosixDevice(int fd, const char *path) : fd_(fd), path_(path) {
        countsWork_ = ReadSerialErrorCounts(fd_, &counts_) == 0;
    }
    ~PosixDevice() override { CloseSerialDevice(fd_); }

    int Read(uint8_t *buffer, int size) override {
        ssize_t n = read(fd_, buffer, static_cast<size_t>(size));
        if (n > 0) return static_cast<int>(n);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
        // An adapter pulled out or the far side of a pseudo-terminal closing
        // hangs the line up, which reads as end of file (the reads wait for
        // one byte, so an empty line is EAGAIN); some drivers give EIO or
        // ENXIO instead.
        return Lost(n == 0 ? 0 : errno);
    }

    void WaitReadable(int ms) override { Wait(POLLIN, ms); }

    // May take only part of the buffer; the count returned tells the caller where to go on.
    int Write(const uint8_t *buffer, int size) override {
        ssize_t n = write(fd_, buffer, static_cast<size_t>(size));
        if (n >= 0) return static_cast<int>(n);
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
        return Lost(errno);
    }

    void WaitWritable(int ms) override { Wait(POLLOUT, ms); }

    int OutputQueueLength(void) override { return SerialOutputQueueLength(fd_); }

    // Turns the driver's running counters into flags by comparing them with the last reading.
    // Errors that arrive between polls are not lost, since counts_ stays as it was until the next
    // real reading. A framing count going from 4 to 6 sets the framing bit once; how many errors
    // there were is not passed on.
    int LineErrors(void) override {
        if (!countsWork_) return 0;
        int64_t now = NowNs();
        if (now - lastPoll_ < kCountPollNs) return 0;
        // Stored before the driver is asked, so a failing call is held to the same interval as a
        // good one.
        lastPoll_ = now;
        SerialErrorCounts c{};
        if (ReadSerialErrorCounts(fd_, &c) != 0) return 0;
        int bits = 0;
        if (c.frame != counts_.frame) bits |= COMSTAT_FRAMING;
        if (c.parity != counts_.parity) bits |= COMSTAT_PARITY;
        if (c.overrun != counts_.overrun) bits |= COMSTAT_OVERRUN;
        if (c.bufOverrun != counts_.bufOverrun) bits |= COMSTAT_INPUT_LOST;
        if (c.brk != counts_.brk) bits |= COMSTAT_BREAK;
        counts_ = c;
        return bits;
    }

    void DiscardInput(void) override { DiscardSerialInput(fd_); }

  private:
    int Lost(int err) {
        char text[400];
        if (err == 0)
            std::snprintf(text, sizeof text, "Serial device %s has gone (hang-up)", path_.c_str());
        else
            std::snprintf(text, sizeof text, "Serial device %s has gone: %s", path_.c_str(), std::strerror(err));
        return RecordRS232Error(RS232_PORT_LOST, text);
    }

    void Wait(short events, int ms) {
        pollfd p{fd_, events, 0};
        // The result is not needed: after a timeout, a signal or a hang-up, the read or write that
        // follows finds out the state itself. A negative ms would wait without limit.
        poll(&p, 1, ms);
    }

    int fd_;
    std::string path_;
    bool countsWork_ = false;
    SerialErrorCounts counts_{};
    int64_t lastPoll_ = 0;
};

class PosixBackend : public SerialBackend {
  public:
    SerialDevice *Open(int port, const char *path, long baudRate) override {
        char text[512];
        if (*path == 0) {
            std::snprintf(text, sizeof text, "Serial port %d has no device (map one with --serial-device %d=PATH)",
                          port, port);
            RecordRS232Error(RS232_NO_DEVICE, text);
            return nullptr;
        }
        // O_NOCTTY keeps the port from becoming the program's controlling terminal, and O_NONBLOCK
        // also keeps open itself from waiting for a carrier.
        int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            // Copied at once, because the calls below may change errno before the hint is chosen.
            int err = errno;
            std::snprintf(text, sizeof text, "Cannot open %s: %s", path, std::strerror(err));
            // A busy port (another program has it for itself): who has it.
            char holders[300] = "";
            // A result of 0 still leaves a usable text, so only -1, when the holders could not be
            // looked for, falls back to the hint.
            if (err == EBUSY && DescribeSerialPortHolders(path, holders, sizeof holders) >= 0)
                Append(text, sizeof text, holders);
            else
                Append(text, sizeof text, Hint(err));
            RecordRS232Error(RS232_SYSTEM_ERROR, text);
            return nullptr;
        }
        MakeSerialExclusive(fd);
        int err = ConfigureSerialLine(fd, baudRate);
        if (err != 0) {
            int code = RS232_SYSTEM_ERROR;
            if (err == ENOTTY || err == EINVAL) {
                std::snprintf(text, sizeof text, "%s is not a serial device, or cannot run at %ld bit/s", path,
                              baudRate);
                code = RS232_BAD_SETTING;
            } else if (err == EDOM) {
                std::snprintf(text, sizeof text, "%s cannot run at %ld bit/s", path, baudRate);
                code = RS232_BAD_SETTING;
            } else {
                std::snprintf(text, sizeof text, "Cannot set up %s: %s%s", path, std::strerror(err), Hint(err));
            }
            CloseSerialDevice(fd);
            RecordRS232Error(code, text);
            return nullptr;
        }
        // Drops whatever was queued before the line had its speed, so the first read starts with
        // bytes received at the new settings.
        DiscardSerialInput(fd);
        return new PosixDevice(fd, path);
    }
};

}  // namespace

SerialBackend *PosixSerialBackend(void) {
    static PosixBackend backend;
    return &backend;
}

// Returns the number of holders found, or -1 with an empty text when the path is not a character
// device or /proc cannot be listed. With 0 the text is still filled, on the premise that the
// caller already knows the port is busy.
int DescribeSerialPortHolders(const char *path, char *text, int size) {
    if (size <= 0) return -1;
    text[0] = 0;
    struct stat device {};
    if (path == nullptr || stat(path, &device) != 0 || !S_ISCHR(device.st_mode)) return -1;
    DIR *proc = opendir("/proc");
    if (proc == nullptr) return -1;
    char own[24];
    std::snprintf(own, sizeof own, "%d", static_cast<int>(getpid()));
    char named[256] = "";
    int holders = 0, unseen = 0;
    bool modemManager = false;
    while (dirent *e = readdir(proc)) {
        if (!IsNumber(e->d_name) || std::strcmp(e->d_name, own) == 0) continue;
        char name[64];
        ProcessName(e->d_name, name, sizeof name);
        // Noted by name before the descriptors are tried, so it is found even when its fd
        // directory is closed to this user.
        if (std::strcmp(name, "ModemManager") == 0) modemManager = true;
        char fdDir[300];
        std::snprintf(fdDir, sizeof fdDir, "/proc/%s/fd", e->d_name);
        DIR *fds = opendir(fdDir);
        if (fds == nullptr) {
            // Another user's process: its descriptors are not ours to see.
            if (errno == EACCES || errno == EPERM) ++unseen;
            continue;
        }
        bool holds = false;
        while (dirent *f = readdir(fds)) {
            if (!IsNumber(f->d_name)) continue;
            char link[600];
            std::snprintf(link, sizeof link, "%s/%s", fdDir, f->d_name);
            struct stat st {};
            // stat follows the link to the open file, and comparing device numbers finds the
            // holder whatever name it opened, be it /dev/ttyUSB0 or a by-id link.
            if (stat(link, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device.st_rdev) {
                holds = true;
                break;
            }
        }
        closedir(fds);
        if (!holds) continue;
        char one[400];
        // holders has not been raised yet, so the first entry gets no comma: "a (pid 12), b (pid
        // 34)".
        std::snprintf(one, sizeof one, "%s%s (pid %s)", holders ? ", " : "", name[0] ? name : "?", e->d_name);
        Append(named, sizeof named, one);
        ++holders;
    }
    closedir(proc);
    // A holder actually found outranks the unseen processes, which only show that the search was
    // incomplete.
    if (holders > 0) {
        std::snprintf(text, static_cast<size_t>(size), "\nIt is held by %s.", named);
    } else if (unseen > 0) {
        std::snprintf(text, static_cast<size_t>(size),
                      "\nAnother program holds it; which one cannot be seen without more rights (try: sudo fuser "
                      "-v %s).",
                      path);
    } else {
        std::snprintf(text, static_cast<size_t>(size), "\nAnother program holds it.");
    }
    if (modemManager)
        Append(text, static_cast<size_t>(size),
               "\nModemManager is running and may probe the port: stop it, or tell it to leave the adapter alone "
               "(udev ID_MM_DEVICE_IGNORE=1).");
    return holders;
}
