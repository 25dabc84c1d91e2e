#include "link/SerialLine.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

// Rates with a classic code are set by that code, so that drivers and
// programs that read the classic speed field (cfgetospeed) see it; only the
// others go through BOTHER.
unsigned ClassicCode(long rate) {
    static const struct {
        long rate;
        unsigned code;
    } codes[] = {{1200, B1200},     {2400, B2400},     {4800, B4800},      {9600, B9600},     {19200, B19200},
                 {38400, B38400},   {57600, B57600},   {115200, B115200},  {230400, B230400}, {460800, B460800},
                 {500000, B500000}, {921600, B921600}, {1000000, B1000000}};
    for (const auto &c : codes)
        if (c.rate == rate) return c.code;
    return BOTHER;
}

// Raw 8N1, no flow control, reads that wait for one byte; the rate bits
// cleared (the input speed field left 0: "as the output").
template <typename Termios>
void MakeRaw(Termios *t) {
    t->c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
    t->c_oflag &= ~OPOST;
    t->c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t->c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
    t->c_cflag |= CS8 | CREAD | CLOCAL;
    t->c_cc[VMIN] = 1;
    t->c_cc[VTIME] = 0;
}

// 0 when the rate the driver reports is within 3 % of the one asked for.
int CheckRate(long got, long baudRate) {
    if (got != 0 && std::labs(got - baudRate) * 100 > baudRate * 3) return EDOM;
    return 0;
}

// A rate without a classic code, through termios2.
int ConfigureFreeRate(int fd, long baudRate) {
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0) return errno;
    MakeRaw(&t);
    t.c_cflag |= BOTHER;
    t.c_ispeed = static_cast<speed_t>(baudRate);
    t.c_ospeed = static_cast<speed_t>(baudRate);
    if (ioctl(fd, TCSETS2, &t) != 0) return errno;
    // A driver that cannot make the rate picks the nearest one it can and
    // says so on read-back.
    struct termios2 back {};
    if (ioctl(fd, TCGETS2, &back) != 0) return errno;
    return CheckRate(static_cast<long>(back.c_ospeed), baudRate);
}

}  // namespace

// Classic rates go through the classic requests (TCGETS/TCSETS, as
// tcsetattr does), which every emulator and compatibility layer knows;
// termios2 only for the rates that need it.
int ConfigureSerialLine(int fd, long baudRate) {
    unsigned code = ClassicCode(baudRate);
    if (code == BOTHER) return ConfigureFreeRate(fd, baudRate);
    struct termios t {};
    if (ioctl(fd, TCGETS, &t) != 0) return errno;
    MakeRaw(&t);
    t.c_cflag |= code;
    if (ioctl(fd, TCSETS, &t) != 0) return errno;
    struct termios back {};
    if (ioctl(fd, TCGETS, &back) != 0) return errno;
    if ((back.c_cflag & CBAUD) == code) return 0;
    // The driver settled on another rate: how far off it is, where termios2
    // can tell.
    struct termios2 exact {};
    if ((back.c_cflag & CBAUD) == BOTHER && ioctl(fd, TCGETS2, &exact) == 0)
        return CheckRate(static_cast<long>(exact.c_ospeed), baudRate);
    return EDOM;
}

int ReadSerialErrorCounts(int fd, SerialErrorCounts *counts) {
    struct serial_icounter_struct ic {};
    if (ioctl(fd, TIOCGICOUNT, &ic) != 0) return -1;
    counts->frame = ic.frame;
    counts->parity = ic.parity;
    counts->overrun = ic.overrun;
    counts->bufOverrun = ic.buf_overrun;
    counts->brk = ic.brk;
    return 0;
}

void DiscardSerialInput(int fd) { ioctl(fd, TCFLSH, TCIFLUSH); }

int SerialOutputQueueLength(int fd) {
    int n = 0;
    if (ioctl(fd, TIOCOUTQ, &n) != 0) return 0;
    return n;
}

void MakeSerialExclusive(int fd) { ioctl(fd, TIOCEXCL); }

// The kernel keeps the exclusive flag on the device, not the descriptor: a
// pseudo-terminal whose far side stays open, or a driver that keeps its
// state, would refuse every later open by a user who is not root.
void CloseSerialDevice(int fd) {
    ioctl(fd, TIOCNXCL);
    close(fd);
}
