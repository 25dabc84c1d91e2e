// End to end: a USB adapter pulled out and put back. A symlink stands for
// its /dev/serial/by-id name and is moved from the simulator's first
// pseudo-terminal to its next; the program, which waits for the adapter
// with the port's number and rate, opens it again. Another adapter given
// the same kernel name is not opened. With nobody at the screen the lost
// port's message is shown and never answered, and the link is served all
// the same.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/panels/PanelHandles.h"
#include "app/panels/Panels.h"
#include "app/toolkit/Toolkit.h"
#include "app/toolkit/ToolkitTest.h"
#include "link/Comms.h"
#include "link/NmeaTcpServer.h"
#include "link/PortMap.h"
#include "support/EndToEnd.h"
#include "support/TcpClient.h"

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

// The messages up on the screen with the title, and the text of the last.
int MessagesUp(const char *title, std::string *text = nullptr) {
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box || !box->isVisible() || box->windowTitle() != title) continue;
        ++n;
        if (text) *text = box->text().toStdString();
    }
    return n;
}

int identifications;
void CountIdentification(int) { ++identifications; }

// When the simulator received each line that begins with the start, in
// seconds of its own clock, from its log.
std::vector<double> Received(const std::string &log, const std::string &start) {
    std::vector<double> at;
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        size_t arrow = line.find("] <- ");
        double t = 0;
        if (arrow != std::string::npos && line.compare(arrow + 5, start.size(), start) == 0 &&
            std::sscanf(line.c_str(), "[%lf]", &t) == 1)
            at.push_back(t);
    }
    return at;
}

// Adapters pulled and put back with nobody at the screen: each time the
// port is served again within 2 s of the adapter's return (bytes read, the
// TCP feed flowing, the unit identified afresh through the usual handlers,
// at the rate in use), the one message of each loss says it waits for the
// port and goes when it is back, and no request goes out in a burst.
TEST_F(ReconnectTest, AnAdapterPutBackIsServedWithTheMessageUnanswered) {
    const std::string log = configDir + "/sim.log";
    Simulator sim({"--pty", "--pcode", "--seed", "34", "--serial", "210345", "--log", log});
    ASSERT_FALSE(sim.path.empty());
    const std::string link = ById("usb-KMX_Adapter_A1-if00-port0");
    Link(sim.path, link);
    SetNmeaTcpEndpoint("127.0.0.1", 0);
    ASSERT_EQ(StartNmeaTcpServer(), 0) << GetNmeaTcpError();
    TcpTestClient feed;
    ASSERT_TRUE(feed.Connect(GetNmeaTcpListeningPort(), true));
    ASSERT_EQ(AddUnitIdentifiedHandler(CountIdentification), 0);
    ASSERT_EQ(SetSerialDevicePath(9, link.c_str()), 0);
    ASSERT_EQ(OpenCommPort(0, 9, 5, OPEN_AS_USER), 0);
    ASSERT_TRUE(Identified("KMX-D (10)"));
    ToolkitScriptPopups(false);  // shown, and never answered

    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(sim.Ask("unplug"), "ok unplugged");
        unlink(link.c_str());
        ASSERT_TRUE(RunUntil([] { return GetPortNumber(0) == 0; }, 5));
        std::string text;
        EXPECT_TRUE(RunUntil([] { return MessagesUp("Comms Port Error") > 0; }, 1));
        EXPECT_EQ(MessagesUp("Comms Port Error", &text), 1);
        EXPECT_NE(text.find("Comms Port 9 (" + link + ") lost: waiting for it to come back"), std::string::npos)
            << text;
        EXPECT_NE(text.find("USB cable"), std::string::npos) << text;
        RunFor(2.5);

        std::string reply = sim.Ask("replug");
        ASSERT_EQ(reply.rfind("ok /", 0), 0u) << reply;
        const int identifiedBefore = identifications;
        Link(reply.substr(3), link);
        feed.Read();
        const size_t fedBefore = feed.received.size();
        double back = Timer();
        bool served = RunUntil(
            [&] {
                feed.Read();
                return GetPortNumber(0) == 9 && GetHardwareDetection() == 1 && identifications > identifiedBefore &&
                       feed.received.size() > fedBefore + 200;
            },
            2.0);
        EXPECT_TRUE(served) << "port " << GetPortNumber(0) << ", identified " << identifications - identifiedBefore
                            << " times, " << feed.received.size() - fedBefore << " bytes fed";
        EXPECT_LE(Timer() - back, 2.0);
        EXPECT_EQ(GetPortBaudRate(0), 38400);
        EXPECT_EQ(MessagesUp("Comms Port Error"), 0) << "the message outlived the port's return";
        EXPECT_EQ(StatusLine().find("waiting"), std::string::npos) << StatusLine();
    }
    RunFor(1.0);
    for (const char *request : {"$PQVRRHI", "$PQVRRCQ"}) {
        SCOPED_TRACE(request);
        const std::vector<double> at = Received(log, request);
        EXPECT_GE(at.size(), 3u) << "asked afresh after each return";
        // The hardware information is asked once per status cycle, the
        // session every 3 s while no unit is identified.
        const double period = std::string(request) == "$PQVRRHI" ? 0.45 : 2.9;
        for (size_t i = 1; i < at.size(); ++i) EXPECT_GE(at[i] - at[i - 1], period) << "at " << at[i] << " s";
    }
    StopNmeaTcpServer();
    SetNmeaTcpEndpoint("127.0.0.1", NMEA_TCP_DEFAULT_PORT);
}

// The adapter comes back with another unit behind it: the log and the
// status bar say so, and it is taken as a new unit.
TEST_F(ReconnectTest, AnotherUnitOnTheReturnedPortIsReported) {
    Simulator sim({"--pty", "--pcode", "--seed", "36", "--serial", "210345"});
    ASSERT_FALSE(sim.path.empty());
    const std::string link = ById("usb-KMX_Adapter_A1-if00-port0");
    Link(sim.path, link);
    ASSERT_EQ(AddUnitIdentifiedHandler(CountIdentification), 0);
    ASSERT_EQ(SetSerialDevicePath(9, link.c_str()), 0);
    ASSERT_EQ(OpenCommPort(0, 9, 5, OPEN_AS_USER), 0);
    ASSERT_TRUE(Identified("KMX-D (10)"));
    ToolkitScriptPopups(false);

    ASSERT_EQ(sim.Ask("unplug"), "ok unplugged");
    unlink(link.c_str());
    ASSERT_TRUE(RunUntil([] { return GetPortNumber(0) == 0; }, 5));
    Simulator other({"--pty", "--pcode", "--seed", "37", "--serial", "210399"});
    ASSERT_FALSE(other.path.empty());
    Link(other.path, link);
    const int identifiedBefore = identifications;
    ASSERT_TRUE(RunUntil([] { return GetPortNumber(0) == 9; }, 2.0));
    EXPECT_TRUE(RunUntil([] { return std::string(GetHardwareInfo()->serialNumber) == "210399"; }, 3.0));
    EXPECT_TRUE(
        LogStartsWith(" Different unit on Comms Port 9: KMX-D (10) serial 210399, was KMX-D (10) serial 210345"));
    EXPECT_GT(identifications, identifiedBefore);
    RunFor(0.3);
    EXPECT_NE(StatusLine().find("#210399 (different unit, was #210345)"), std::string::npos) << StatusLine();
}

TEST_F(ReconnectTest, TheSameAdapterIsOpenedAgainWithinTwoSeconds) {
    Simulator sim({"--pty", "--pcode", "--seed", "31", "--serial", "210345"});
    ASSERT_FALSE(sim.path.empty());
    const std::string link = ById("usb-KMX_Adapter_A1-if00-port0");
    Link(sim.path, link);
    ASSERT_EQ(SetSerialDevicePath(9, link.c_str()), 0);
    ASSERT_EQ(OpenCommPort(0, 9, 5, OPEN_AS_USER), 0);
    ASSERT_TRUE(Identified("KMX-D (10)"));

    ASSERT_EQ(sim.Ask("unplug"), "ok unplugged");
    unlink(link.c_str());
    ASSERT_TRUE(RunUntil([] { return GetPortNumber(0) == 0; }, 5));
    EXPECT_TRUE(RunUntil([] { return StatusLine().find("waiting for adapter") != std::string::npos; }, 1))
        << StatusLine();
    EXPECT_NE(StatusLine().find("Port 9 " + link), std::string::npos) << StatusLine();
    RunFor(2.5);
    EXPECT_EQ(GetPortNumber(0), 0);

    std::string reply = sim.Ask("replug");
    ASSERT_EQ(reply.rfind("ok /", 0), 0u) << reply;
    std::string moved = reply.substr(3);
    ASSERT_NE(moved, sim.path);
    Link(moved, link);
    double back = Timer();
    ASSERT_TRUE(RunUntil([] { return GetPortNumber(0) == 9; }, 2.0));
    EXPECT_LE(Timer() - back, 2.0);
    EXPECT_EQ(GetPortBaudRate(0), 38400);
    EXPECT_TRUE(LogStartsWith(" Comms Port 9 reopened: its adapter is back"));
    EXPECT_TRUE(Identified("KMX-D (10)"));
    EXPECT_EQ(PortErrorPopups(), 1);
    EXPECT_EQ(StatusLine().find("waiting"), std::string::npos) << StatusLine();
}

TEST_F(ReconnectTest, AnotherAdapterUnderTheSameNameIsNotOpened) {
    Simulator sim({"--pty", "--pcode", "--seed", "32"});
    ASSERT_FALSE(sim.path.empty());
    const std::string tty = dev + "/ttyUSB0";
    Link(sim.path, tty);
    Link(tty, ById("usb-KMX_Adapter_A1-if00-port0"));
    ASSERT_EQ(SetSerialDevicePath(9, tty.c_str()), 0);
    ASSERT_EQ(OpenCommPort(0, 9, 5, OPEN_AS_USER), 0);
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
    RunFor(2.5);
    EXPECT_EQ(GetPortNumber(0), 0);
    EXPECT_NE(StatusLine().find("waiting for adapter"), std::string::npos) << StatusLine();
    EXPECT_EQ(PortErrorPopups(), 1);
}

}  // namespace
