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

}  // namespace

int ConfigureSerialLine(int fd, long baudRate) {
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0) return errno;
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
    // An input speed field of 0 means "as the output".
    t.c_cflag |= CS8 | CREAD | CLOCAL | ClassicCode(baudRate);
    t.c_ispeed = static_cast<speed_t>(baudRate);
    t.c_ospeed = static_cast<speed_t>(baudRate);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (ioctl(fd, TCSETS2, &t) != 0) return errno;
    // A driver that cannot make the rate picks the nearest one it can and
    // says so on read-back.
    struct termios2 back {};
    if (ioctl(fd, TCGETS2, &back) != 0) return errno;
    long got = static_cast<long>(back.c_ospeed);
    if (got != 0 && std::labs(got - baudRate) * 100 > baudRate * 3) return EDOM;
    return 0;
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
