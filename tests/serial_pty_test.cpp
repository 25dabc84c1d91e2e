// The POSIX serial backend over a real pseudo-terminal: the test holds the
// far (master) side, the program opens the slave through a port number.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <ostream>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/UIRMain.h"
#include "app/toolkit/Toolkit.h"
#include "app/toolkit/ToolkitTest.h"
#include "link/BufferHandler.h"
#include "link/Comms.h"
#include "link/PortMap.h"
#include "link/RS232.h"
#include "support/ChildProcess.h"
#include "support/MemorySerial.h"

// The kernel's termios with free bit rates, to ask whether the system has
// it (<asm/termbits.h> cannot be included beside <termios.h>).
struct termios2 {
    tcflag_t c_iflag, c_oflag, c_cflag, c_lflag;
    cc_t c_line;
    cc_t c_cc[19];
    speed_t c_ispeed, c_ospeed;
};

namespace {

constexpr int kPort = 42;

// Why the system these tests run on cannot carry a rate on a terminal, or
// nullptr when it can. Asked of the system itself, through the C library
// and the kernel, not through the code under test: an emulator (qemu-user
// 7.2) has no termios2 (free rates) and drops the classic codes above
// B460800. The tests pass such a rate over and say so.
const char *WhyTheSystemCannotCarry(int fd, long rate) {
    static const struct {
        long rate;
        speed_t code;
    } classic[] = {{1200, B1200},     {2400, B2400},     {4800, B4800},      {9600, B9600},     {19200, B19200},
                   {38400, B38400},   {57600, B57600},   {115200, B115200},  {230400, B230400}, {460800, B460800},
                   {500000, B500000}, {921600, B921600}, {1000000, B1000000}};
    for (const auto &c : classic) {
        if (c.rate != rate) continue;
        termios saved{}, t{}, back{};
        if (tcgetattr(fd, &saved) != 0) return "the terminal's settings cannot be read";
        t = saved;
        cfsetospeed(&t, c.code);
        cfsetispeed(&t, c.code);
        bool carried = tcsetattr(fd, TCSANOW, &t) == 0 && tcgetattr(fd, &back) == 0 && cfgetospeed(&back) == c.code;
        tcsetattr(fd, TCSANOW, &saved);
        return carried ? nullptr : "the system drops this rate's classic code (an emulator's termios)";
    }
    termios2 t2{};
    return ioctl(fd, TCGETS2, &t2) == 0 ? nullptr : "the system has no termios2 for free rates (an emulator)";
}

void SayPassedOver(long rate, const char *why) { std::printf("[ PASSED OVER ] %ld bit/s: %s\n", rate, why); }

class PtyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ToolkitUseRealClock();
        ToolkitScriptPopups(true);
        ToolkitClearPopups();
        UsePosixSerial();
        master_ = OpenPseudoTerminal(&slave_, true);
        ASSERT_GE(master_, 0);
        ResetSerialPortMap();
        ASSERT_EQ(SetSerialDevicePath(kPort, slave_.c_str()), 0);
        InitialiseComms();
        SelectAutoBaudMode(0, 0, EVENT_LEFT_CLICK, nullptr, 0, 0);  // the test is not about the search
    }
    void TearDown() override {
        CloseComms();
        if (master_ >= 0) close(master_);
        ResetSerialPortMap();
    }

    static void Tick(void) { IdleTimerCallback(0, 0, EVENT_TIMER_TICK, nullptr, 0, 0); }

    // Everything the program has written so far, read from the far side.
    std::string ReadFarSide(const std::string &until) {
        std::string got;
        for (int i = 0; i < 400 && got.find(until) == std::string::npos; ++i) {
            Tick();
            char buf[512];
            ssize_t n = read(master_, buf, sizeof buf);
            if (n > 0) got.append(buf, static_cast<size_t>(n));
            usleep(5000);
        }
        return got;
    }

    int master_ = -1;
    std::string slave_;
};

std::string RingBytes(void) {
    const SentenceRing *r = GetSentenceRing(0);
    return std::string(r->bytes, static_cast<size_t>(r->writeIndex));
}

TEST_F(PtyTest, BytesBothWaysAndLossOfTheFarSide) {
    ASSERT_EQ(OpenCommPort(0, kPort, 7, OPEN_AS_USER), 0) << (ToolkitPopups().empty() ? "" : ToolkitPopups()[0].title);
    EXPECT_STREQ(GetSerialDevicePath(kPort), slave_.c_str());

    // Far side to ring 0, through the idle tick.
    std::string stream;
    for (int i = 0; i < 40; ++i)
        stream += "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n$PQVRICI,2*41\r\n";
    ASSERT_EQ(write(master_, stream.data(), stream.size()), static_cast<ssize_t>(stream.size()));
    for (int i = 0; i < 400 && GetSentenceRing(0)->writeIndex < static_cast<int>(stream.size()); ++i) {
        Tick();
        usleep(2000);
    }
    EXPECT_EQ(RingBytes(), stream);

    // A framed sentence to the far side, byte for byte. The idle tick may
    // send its session request first, so read until this sentence is whole.
    char body[16] = "PQVRRPC";
    PutFullTxString(body);
    std::string got = ReadFarSide("$PQVRRPC*44\r\n");
    EXPECT_NE(got.find("$PQVRRPC*44\r\n"), std::string::npos) << got;

    // The far side goes away: offline, one pop-up however many ticks follow.
    close(master_);
    master_ = -1;
    for (int i = 0; i < 200 && GetPortNumber(0) != 0; ++i) {
        Tick();
        usleep(2000);
    }
    EXPECT_EQ(GetPortNumber(0), 0);
    for (int i = 0; i < 5; ++i) Tick();
    ASSERT_EQ(ToolkitPopups().size(), 1u);
    EXPECT_EQ(ToolkitPopups()[0].title, "Comms Port Error");
}

// The far side (like the unit simulator) reads the classic speed field.
TEST_F(PtyTest, ClassicRatesShowInTheClassicSpeedField) {
    const struct {
        long rate;
        speed_t code;
    } rows[] = {{4800, B4800}, {38400, B38400}, {115200, B115200}, {921600, B921600}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.rate);
        if (const char *why = WhyTheSystemCannotCarry(master_, row.rate)) {
            SayPassedOver(row.rate, why);
            continue;
        }
        ASSERT_EQ(OpenComConfig(kPort, "", row.rate, 0, 8, 1, 40000, 40000), 0);
        termios t{};
        ASSERT_EQ(tcgetattr(master_, &t), 0);
        EXPECT_EQ(cfgetospeed(&t), row.code);
        CloseCom(kPort);
    }
}

TEST_F(PtyTest, EveryRateOfTheTableOpens) {
    for (int code = 0; code < NO_BAUD_CODES; ++code) {
        if (_BaudRateValue[code] < 0) continue;
        SCOPED_TRACE(_BaudRateValue[code]);
        if (const char *why = WhyTheSystemCannotCarry(master_, _BaudRateValue[code])) {
            SayPassedOver(_BaudRateValue[code], why);
            continue;
        }
        EXPECT_EQ(OpenComConfig(kPort, "", _BaudRateValue[code], 0, 8, 1, 40000, 40000), 0)
            << GetRS232ErrorString(ReturnRS232Err());
        EXPECT_EQ(CloseCom(kPort), 0);
    }
}

// The device is closed and opened again at every rate of the table, classic
// and free, as a user who is not root too: the exclusive flag set at the
// open must be gone from the device after the close, or the kernel refuses
// the next open with "Device or resource busy" (root it lets through).
TEST_F(PtyTest, ReopensAtEveryRateAsAnyUser) {
    std::vector<long> rates;
    for (int code = 0; code < NO_BAUD_CODES; ++code) {
        if (_BaudRateValue[code] < 0) continue;
        if (const char *why = WhyTheSystemCannotCarry(master_, _BaudRateValue[code]))
            SayPassedOver(_BaudRateValue[code], why);
        else
            rates.push_back(_BaudRateValue[code]);
    }
    auto reopenAll = [&rates](std::string *failed) {
        for (long rate : rates) {
            if (OpenComConfig(kPort, "", rate, 0, 8, 1, 40000, 40000) != 0 || CloseCom(kPort) != 0) {
                *failed = std::to_string(rate) + ": " + GetRS232ErrorString(ReturnRS232Err());
                return false;
            }
        }
        return true;
    };
    std::string failed;
    EXPECT_TRUE(reopenAll(&failed)) << failed;
    if (geteuid() != 0) return;  // this user is the ordinary one
    chmod(slave_.c_str(), 0666);
    int result[2];
    ASSERT_EQ(pipe(result), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(result[0]);
        const uid_t nobody = 65534;
        if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(2);
        std::string why;
        bool ok = reopenAll(&why);
        _exit(write(result[1], why.data(), why.size()) == static_cast<ssize_t>(why.size()) && ok ? 0 : 1);
    }
    close(result[1]);
    char buffer[512];
    ssize_t n = read(result[0], buffer, sizeof buffer);
    close(result[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "as nobody: " << std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0)
                                      << " (2: could not give up root)";
}

struct OpenErrorCase {
    const char *legend;
    const char *path;
    const char *textPart;
};

// The case by its legend: test names stay the same from build to build.
void PrintTo(const OpenErrorCase &c, std::ostream *os) { *os << c.legend; }

class OpenErrors : public PtyTest, public ::testing::WithParamInterface<OpenErrorCase> {};

TEST_P(OpenErrors, TitleSaysWhatTheSystemReported) {
    ASSERT_EQ(SetSerialDevicePath(kPort + 1, GetParam().path), 0);
    EXPECT_NE(OpenCommPort(0, kPort + 1, 5, OPEN_TELL_FAILURE), 0);
    ASSERT_EQ(ToolkitPopups().size(), 1u);
    EXPECT_NE(ToolkitPopups()[0].title.find(GetParam().textPart), std::string::npos) << ToolkitPopups()[0].title;
    // The reason is in the text too, below the fixed words.
    EXPECT_EQ(ToolkitPopups()[0].text,
              "Unable to open serial port number 43\nPlease try another port number.\n\n" + ToolkitPopups()[0].title);
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenErrors,
                         ::testing::Values(OpenErrorCase{"missing", "/dev/quaydesk-no-such-device",
                                                         "No such file or directory"},
                                           OpenErrorCase{"missing_hint", "/dev/quaydesk-no-such-device", "plugged in"},
                                           OpenErrorCase{"not_a_tty", "/dev/null", "is not a serial device"},
                                           OpenErrorCase{"unmapped", "", "has no device"}),
                         [](const ::testing::TestParamInfo<OpenErrorCase> &info) { return info.param.legend; });

// Root opens anything, and CI runs as root: there the open is tried in a
// child process that has given its privileges up first.
TEST_F(PtyTest, PermissionDeniedNamesTheDialoutGroup) {
    char dir[] = "/tmp/qdpermXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    chmod(dir, 0755);
    std::string path = std::string(dir) + "/ttyLocked";
    int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0);
    ASSERT_GE(fd, 0);
    close(fd);
    SetSerialDevicePath(kPort + 1, path.c_str());
    auto tryOpen = [] {
        bool failed = OpenCommPort(0, kPort + 1, 5, OPEN_TELL_FAILURE) != 0;
        return failed && ToolkitPopups().size() == 1u &&
               ToolkitPopups()[0].title.find("dialout") != std::string::npos &&
               ToolkitPopups()[0].text.find("dialout") != std::string::npos;
    };
    if (geteuid() != 0) {
        EXPECT_TRUE(tryOpen()) << (ToolkitPopups().empty() ? "" : ToolkitPopups()[0].title);
    } else {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const uid_t nobody = 65534;
            if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(2);
            _exit(tryOpen() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no dialout hint; 2: could not give up root";
    }
    unlink(path.c_str());
    rmdir(dir);
}

// A child that holds the pseudo-terminal's slave for itself (TIOCEXCL) under
// the name given, as an ordinary user when this runs as root (whose opens
// the exclusion does not stop); another child, of the same user, named
// ModemManager when asked. Both end with the fixture.
class BusyPortTest : public PtyTest {
  protected:
    void TearDown() override {
        for (pid_t &p : children_) {
            kill(p, SIGKILL);
            waitpid(p, nullptr, 0);
        }
        PtyTest::TearDown();
    }
    static void BecomeOrdinaryUser(void) {
        const uid_t nobody = 65534;
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(2);
        // A process that changed its user cannot be looked into, even by
        // that user, until it says so.
        prctl(PR_SET_DUMPABLE, 1);
    }
    pid_t Start(const char *name, bool hold) {
        int ready[2];
        if (pipe(ready) != 0) return -1;
        pid_t child = fork();
        if (child == 0) {
            close(ready[0]);
            BecomeOrdinaryUser();
            prctl(PR_SET_NAME, name);
            if (hold) {
                int fd = open(slave_.c_str(), O_RDWR | O_NOCTTY);
                if (fd < 0 || ioctl(fd, TIOCEXCL) != 0) _exit(3);
            }
            if (write(ready[1], "r", 1) != 1) _exit(4);
            for (;;) pause();
        }
        close(ready[1]);
        char c = 0;
        bool started = child > 0 && read(ready[0], &c, 1) == 1;
        close(ready[0]);
        if (child > 0) children_.push_back(child);
        return started ? child : -1;
    }
    std::vector<pid_t> children_;
};

TEST_F(BusyPortTest, ABusyPortNamesItsHolder) {
    // clang-format off
    const struct {
        const char *holder;
        bool modemManagerRuns;
    } cases[] = {
        {"qd-chartplot", false},
        {"qd-gpsd",      true},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.holder);
        chmod(slave_.c_str(), 0666);  // the ordinary user's children open it
        pid_t holder = Start(c.holder, true);
        ASSERT_GT(holder, 0);
        if (c.modemManagerRuns) {
            ASSERT_GT(Start("ModemManager", false), 0);
        }
        const std::string named = std::string(c.holder) + " (pid " + std::to_string(holder) + ")";
        // The open is tried as the same ordinary user, who may read the
        // holder's descriptors in /proc; the pop-up's title and text go back
        // through a pipe.
        int result[2];
        ASSERT_EQ(pipe(result), 0);
        pid_t opener = fork();
        ASSERT_GE(opener, 0);
        if (opener == 0) {
            close(result[0]);
            BecomeOrdinaryUser();
            ToolkitClearPopups();
            bool failed = OpenCommPort(0, kPort, 5, OPEN_TELL_FAILURE) != 0;
            std::string said = failed && ToolkitPopups().size() == 1u
                                   ? ToolkitPopups()[0].title + "\n--\n" + ToolkitPopups()[0].text
                                   : std::string("opened");
            _exit(write(result[1], said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 0 : 1);
        }
        close(result[1]);
        std::string said;
        char buffer[512];
        for (ssize_t n; (n = read(result[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<size_t>(n));
        close(result[0]);
        int status = 0;
        ASSERT_EQ(waitpid(opener, &status, 0), opener);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "could not give up root";
        std::string title = said.substr(0, said.find("\n--\n"));
        EXPECT_NE(title.find("Device or resource busy"), std::string::npos) << said;
        EXPECT_EQ(title.find('\n'), std::string::npos) << "the title is one line";
        EXPECT_NE(said.find("It is held by " + named), std::string::npos) << said;
        EXPECT_EQ(said.find("ModemManager is running") != std::string::npos, c.modemManagerRuns) << said;
        for (pid_t &p : children_) {
            kill(p, SIGKILL);
            waitpid(p, nullptr, 0);
        }
        children_.clear();
        // The exclusion stays with the terminal: the next row takes a new one.
        close(master_);
        master_ = OpenPseudoTerminal(&slave_, true);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(SetSerialDevicePath(kPort, slave_.c_str()), 0);
    }
}

}  // namespace
