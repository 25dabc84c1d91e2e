// End to end: a USB adapter pulled out and put back. A symlink stands for
// its /dev/serial/by-id name and is moved from the simulator's first
// pseudo-terminal to its next; the program, which waits for the adapter
// with the port's number and rate, opens it again. Another adapter given
// the same kernel name is not opened.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "app/panels/PanelHandles.h"
#include "app/panels/Panels.h"
#include "app/toolkit/Toolkit.h"
#include "app/toolkit/ToolkitTest.h"
#include "link/Comms.h"
#include "link/PortMap.h"
#include "support/EndToEnd.h"

namespace {

// The fixture points the program's device directory at a scratch tree under configDir, so a test
// plugs and unplugs adapters by making and removing symlinks there.
class ReconnectTest : public e2e::ProgramTest {
  protected:
    void SetUp() override {
        e2e::ProgramTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it is checked here
        // before configDir is used.
        if (HasFatalFailure()) return;
        dev = configDir + "/dev";
        ASSERT_EQ(mkdir(dev.c_str(), 0700), 0);
        ASSERT_EQ(mkdir((dev + "/serial").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((dev + "/serial/by-id").c_str(), 0700), 0);
        SetSerialDeviceDirectory(dev.c_str());
    }
    // The program is torn down while the scratch directory is still set. The directory and port
    // map outlive the fixture object, so both are reset for the next test.
    void TearDown() override {
        e2e::ProgramTest::TearDown();
        SetSerialDeviceDirectory(nullptr);
        ResetSerialPortMap();
    }
    std::string ById(const std::string &name) const { return dev + "/serial/by-id/" + name; }
    static void Link(const std::string &target, const std::string &name) {
        // symlink() fails if the name exists, so an old link goes first; a missing one is no error
        // here.
        unlink(name.c_str());
        ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0) << name;
    }
    static std::string StatusLine(void) { return PanelText(_Main, MAIN_STATUS_LINE); }
    static int PortErrorPopups(void) {
        int n = 0;
        for (const PopupRecord &p : ToolkitPopups()) n += p.title == "Comms Port Error";
        return n;
    }
    static bool LogStartsWith(const std::string &start) {
        for (int i = 0; i < LogLines(); ++i)
            if (LogLine(i).rfind(start, 0) == 0) return true;
        return false;
    }
    std::string dev;
};

TEST_F(ReconnectTest, TheSameAdapterIsOpenedAgainWithinTwoSeconds) {
    Simulator sim({"--pty", "--pcode", "--seed", "31", "--serial", "210345"});
    ASSERT_FALSE(sim.path.empty());
    const std::string link = ById("usb-KMX_Adapter_A1-if00-port0");
    Link(sim.path, link);
    // Port 9 is mapped to the link, not to the pseudo-terminal behind it, so moving the link
    // changes what the port opens.
    ASSERT_EQ(SetSerialDevicePath(9, link.c_str()), 0);
    ASSERT_EQ(OpenCommPort(0, 9, 5, 3), 0);
    ASSERT_TRUE(Identified("KMX-D (10)"));

    ASSERT_EQ(sim.Ask("unplug"), "ok unplugged");
    unlink(link.c_str());
    ASSERT_TRUE(RunUntil([] { return GetPortNumber(0) == 0; }, 5));
    EXPECT_TRUE(RunUntil([] { return StatusLine().find("waiting for adapter") != std::string::npos; }, 1))
        << StatusLine();
    EXPECT_NE(StatusLine().find("Port 9 " + link), std::string::npos) << StatusLine();
    // Longer than the two seconds a reopening may take, so one without an adapter would show up
    // here.
    RunFor(2.5);
    EXPECT_EQ(GetPortNumber(0), 0);

    std::string reply = sim.Ask("replug");
    ASSERT_EQ(reply.rfind("ok /", 0), 0u) << reply;
    // Drops the three characters of "ok ": a reply of "ok /dev/pts/7" leaves "/dev/pts/7".
    std::string moved = reply.substr(3);
    ASSERT_NE(moved, sim.path);
    Link(moved, link);
    // Timed from when the link is back in place, not from the replug.
    double back = Timer();
    ASSERT_TRUE(RunUntil([] { return GetPortNumber(0) == 9; }, 2.0));
    EXPECT_LE(Timer() - back, 2.0);
    EXPECT_EQ(GetPortBaudRate(0), 38400);
    EXPECT_TRUE(LogStartsWith(" Comms Port 9 reopened: its adapter is back"));
    EXPECT_TRUE(Identified("KMX-D (10)"));
    // The one pop-up covers the whole outage; neither the wait nor the reopening may add another.
    EXPECT_EQ(PortErrorPopups(), 1);
    EXPECT_EQ(StatusLine().find("waiting"), std::string::npos) << StatusLine();
}

TEST_F(ReconnectTest, AnotherAdapterUnderTheSameNameIsNotOpened) {
    Simulator sim({"--pty", "--pcode", "--seed", "32"});
    ASSERT_FALSE(sim.path.empty());
    const std::string tty = dev + "/ttyUSB0";
    Link(sim.path, tty);
    // The names form a chain, by-id to ttyUSB0 to pseudo-terminal. Port 9 uses the kernel name, so
    // only the by-id entry tells which adapter is behind it.
    Link(tty, ById("usb-KMX_Adapter_A1-if00-port0"));
    ASSERT_EQ(SetSerialDevicePath(9, tty.c_str()), 0);
    ASSERT_EQ(OpenCommPort(0, 9, 5, 3), 0);
    ASSERT_TRUE(Identified("KMX-D (10)"));

    ASSERT_EQ(sim.Ask("unplug"), "ok unplugged");
    unlink(ById("usb-KMX_Adapter_A1-if00-port0").c_str());
    unlink(tty.c_str());
    ASSERT_TRUE(RunUntil([] { return GetPortNumber(0) == 0; }, 5));

    // Another adapter is plugged in and the kernel gives it the same name.
    Simulator other({"--pty", "--pcode", "--seed", "33"});
    ASSERT_FALSE(other.path.empty());
    Link(other.path, tty);
    Link(tty, ById("usb-Other_Maker_B7-if00-port0"));
    EXPECT_TRUE(RunUntil([] { return LogStartsWith(" Comms Port 9 not reopened: another adapter"); }, 2.0));
    // The refusal has to last: the port stays closed and the status line goes on waiting after the
    // log line.
    RunFor(2.5);
    EXPECT_EQ(GetPortNumber(0), 0);
    EXPECT_NE(StatusLine().find("waiting for adapter"), std::string::npos) << StatusLine();
    EXPECT_EQ(PortErrorPopups(), 1);
}

}  // namespace
