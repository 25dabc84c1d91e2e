/*
 * Carries the unit's bytes over a pseudo-terminal or a serial device. Both transports open their
 * descriptors non-blocking and share makeRaw, which switches off the terminal's line handling so
 * that bytes pass unchanged. The pseudo-terminal only reports the rate its peer has set, while the
 * device is switched to the unit's own rate.
 */
#include "sim/transport.h"

#include <asm/ioctls.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "sim/link.h"

#ifndef BOTHER
#define BOTHER 0010000
#endif

// The kernel's termios with free bit rates (asm/termbits.h cannot be
// included beside termios.h).
struct termios2 {
    // Field order and sizes must match the kernel's struct, because the TCGETS2 ioctl fills it in
    // directly.
    tcflag_t c_iflag, c_oflag, c_cflag, c_lflag;
    cc_t c_line;
    cc_t c_cc[19];
    speed_t c_ispeed, c_ospeed;
};

#ifndef BOTHER
#define BOTHER 0x00001000  // speed code for a free bit rate
#endif

namespace kmxsim {

namespace {

bool makeRaw(int fd, int rate) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return false;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    auto speed = static_cast<speed_t>(speedOfRate(rate));
    if (speed != 0) {
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
    }
    // A rate without a speed constant still gets raw mode but keeps the old speed, and the result
    // is false. A rate of 0 or less asks for raw mode only.
    return tcsetattr(fd, TCSANOW, &t) == 0 && (speed != 0 || rate <= 0);
}

}  // namespace

bool PtyTransport::open(std::string &error) {
    close();
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        // The message is built before close(), which could change errno.
        error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        close();
        return false;
    }
    const char *name = ptsname(master_);
    if (!name) {
        error = "ptsname failed";
        close();
        return false;
    }
    path_ = name;
    // With no slave open, Linux fails reads on the master with EIO, as it would each time the tool
    // closed its side.
    slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slave_ < 0 || !makeRaw(slave_, 38400)) {
        error = "cannot set up " + path_ + ": " + std::strerror(errno);
        close();
        return false;
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    return true;
}

void PtyTransport::close() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    // The value -1 marks both as closed, so close() can be repeated; open() and the destructor
    // rely on that.
    slave_ = master_ = -1;
}

int PtyTransport::peerRate() const {
    if (master_ < 0) return -1;
    termios t{};
    // On a pseudo-terminal the master reports the settings made on the slave.
    if (tcgetattr(master_, &t) != 0) return -1;
    // A tool that sets its rate as a number (BOTHER) shows no B-constant.
    if (cfgetospeed(&t) == BOTHER) {
        struct termios2 t2 {};
        if (ioctl(master_, TCGETS2, &t2) != 0) return -1;
        return static_cast<int>(t2.c_ospeed);
    }
    return rateOfSpeed(cfgetospeed(&t));
}

ssize_t PtyTransport::read(char *buffer, size_t size) { return ::read(master_, buffer, size); }

ssize_t PtyTransport::write(const char *buffer, size_t size) { return ::write(master_, buffer, size); }

void PtyTransport::overrun() {
    // Nobody is reading the tool's side: what a UART would lose is dropped.
    if (slave_ >= 0) tcflush(slave_, TCIFLUSH);
}

bool DeviceTransport::open(std::string &error) {
    close();
    fd_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) {
        error = "cannot open " + path_ + ": " + std::strerror(errno);
        return false;
    }
    if (!makeRaw(fd_, rate_)) {
        error = "cannot configure " + path_ + " for " + std::to_string(rate_) + " bit/s";
        close();
        return false;
    }
    return true;
}

void DeviceTransport::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void DeviceTransport::setUnitRate(int rate) {
    if (rate == rate_) return;
    // While the port is closed the rate is only remembered, and the next open() applies it.
    rate_ = rate;
    if (fd_ >= 0) {
        // Bytes already written must leave at the old rate, and makeRaw changes it at once. This
        // call blocks until they are out.
        tcdrain(fd_);
        makeRaw(fd_, rate_);
    }
}

ssize_t DeviceTransport::read(char *buffer, size_t size) { return ::read(fd_, buffer, size); }

ssize_t DeviceTransport::write(const char *buffer, size_t size) { return ::write(fd_, buffer, size); }

}  // namespace kmxsim
