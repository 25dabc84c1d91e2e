#include "link/SerialLine.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <linux/serial.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdlib>

int ConfigureSerialLine(int fd, long baudRate) {
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0) return errno;
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= CS8 | CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT);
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
