// A pulled adapter coming back: the port waits with its number, rate and
// device, looks for the device once a second, and opens it again when the
// same adapter is back, never another one in its place. On the in-memory
// serial backend and the fake clock; the device files are files of a test
// directory standing for /dev.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/UIRMain.h"
#include "link/Comms.h"
#include "link/PortMap.h"
#include "support/UiFixture.h"
#include "ui/LinkState.h"

namespace {

class PortReturnTest : public UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        ASSERT_EQ(mkdir((dir_ + "/serial").c_str(), 0700), 0);
        ASSERT_EQ(mkdir(ById().c_str(), 0700), 0);
        ResetConnectionStatusCallback(_KMXConnex, KMXCONNEX_CLEAR_BUTTON, EVENT_COMMIT, nullptr, 0, 0);
        // No unit answers the session request: its wait's time passes as
        // the wait polls the line.
        MemorySerialSetPollHook([] { ToolkitAdvanceClock(1.0); });
    }
    void TearDown() override {
        MemorySerialSetPollHook(nullptr);
        UiFixture::TearDown();
    }
    std::string ById(void) const { return dir_ + "/serial/by-id"; }
    std::string Tty(void) const { return dir_ + "/ttyUSB0"; }
    // The kernel's name for the adapter, and its by-id name leading there.
    void Plug(const std::string &idName) {
        std::FILE *f = std::fopen(Tty().c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
        ASSERT_EQ(symlink(Tty().c_str(), (ById() + "/" + idName).c_str()), 0);
        MemorySerialAddPort(9);
    }
    void Pull(const std::string &idName) {
        MemorySerialLosePort(9);
        unlink((ById() + "/" + idName).c_str());
        unlink(Tty().c_str());
        // The next read finds the device gone.
        ToolkitRunFor(100, 15);
    }
    static int PortErrorPopups(void) {
        int n = 0;
        for (const PopupRecord &p : ToolkitPopups()) n += p.title == "Comms Port Error";
        return n;
    }
    static bool LogHas(const std::string &start) {
        for (int i = 0; i < LogLines(); ++i)
            if (LogLine(i).rfind(start, 0) == 0) return true;
        return false;
    }
};

// The number names the by-id link itself: the same name back is the same
// adapter, whichever kernel name it has now.
TEST_F(PortReturnTest, SameByIdNameIsReopenedAtTheRateInUse) {
    Plug("usb-KMX_Adapter_A1-if00-port0");
    ASSERT_EQ(SetSerialDevicePath(9, (ById() + "/usb-KMX_Adapter_A1-if00-port0").c_str()), 0);
    ASSERT_EQ(OpenCommPort(0, 9, 2, OPEN_AS_USER), 0);  // 4800
    Pull("usb-KMX_Adapter_A1-if00-port0");
    ASSERT_EQ(GetPortNumber(0), 0);
    EXPECT_EQ(PortErrorPopups(), 1);
    EXPECT_EQ(GetPortAwaited(nullptr), 9);
    EXPECT_NE(std::string(GetStatusLineText()).find("waiting for adapter"), std::string::npos) << GetStatusLineText();

    // Away for a while: nothing is opened, and no pop-up follows the first.
    ToolkitRunFor(5000, 45);
    EXPECT_EQ(GetPortNumber(0), 0);
    EXPECT_EQ(MemorySerialOpenCount(9), 1);

    Plug("usb-KMX_Adapter_A1-if00-port0");
    ToolkitRunFor(1100, 45);
    EXPECT_EQ(GetPortNumber(0), 9);
    EXPECT_EQ(GetPortBaudRate(0), 4800);
    EXPECT_EQ(MemorySerialBaudRate(9), 4800);
    EXPECT_EQ(GetPortAwaited(nullptr), 0);
    EXPECT_TRUE(LogHas(" Comms Port 9 reopened: its adapter is back")) << LogLine(0);
    EXPECT_EQ(PortErrorPopups(), 1);
    EXPECT_EQ(std::string(GetStatusLineText()).find("waiting"), std::string::npos) << GetStatusLineText();
}

// The number names the kernel's name: another adapter given that name is
// not opened; the first one back under it is.
TEST_F(PortReturnTest, AnotherAdapterUnderTheSamePathIsNotOpened) {
    Plug("usb-KMX_Adapter_A1-if00-port0");
    ASSERT_EQ(SetSerialDevicePath(9, Tty().c_str()), 0);
    ASSERT_EQ(OpenCommPort(0, 9, 5, OPEN_AS_USER), 0);
    Pull("usb-KMX_Adapter_A1-if00-port0");
    ASSERT_EQ(GetPortAwaited(nullptr), 9);

    Plug("usb-Other_Maker_B7-if00-port0");
    ToolkitRunFor(3000, 45);
    EXPECT_EQ(GetPortNumber(0), 0);
    EXPECT_EQ(MemorySerialOpenCount(9), 1);
    EXPECT_TRUE(LogHas(" Comms Port 9 not reopened: another adapter is in its place")) << LogLine(0);
    EXPECT_NE(LogLine(0).find("usb-Other_Maker_B7"), std::string::npos) << LogLine(0);
    int lines = LogLines();
    ToolkitRunFor(3000, 45);
    EXPECT_EQ(LogLines(), lines);  // said once while it stays
    EXPECT_NE(std::string(GetStatusLineText()).find("waiting for adapter"), std::string::npos);

    // The first adapter back under the kernel's name.
    unlink((ById() + "/usb-Other_Maker_B7-if00-port0").c_str());
    ASSERT_EQ(symlink(Tty().c_str(), (ById() + "/usb-KMX_Adapter_A1-if00-port0").c_str()), 0);
    ToolkitRunFor(1100, 45);
    EXPECT_EQ(GetPortNumber(0), 9);
}

// The kernel's node is back a moment before its by-id link: nothing is
// said or opened until the link shows who it is.
TEST_F(PortReturnTest, KernelNameBackBeforeItsByIdName) {
    Plug("usb-KMX_Adapter_A1-if00-port0");
    ASSERT_EQ(SetSerialDevicePath(9, Tty().c_str()), 0);
    ASSERT_EQ(OpenCommPort(0, 9, 5, OPEN_AS_USER), 0);
    Pull("usb-KMX_Adapter_A1-if00-port0");
    std::FILE *f = std::fopen(Tty().c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    MemorySerialAddPort(9);
    int lines = LogLines();
    ToolkitRunFor(2500, 45);
    EXPECT_EQ(GetPortNumber(0), 0);
    EXPECT_EQ(LogLines(), lines);
    ASSERT_EQ(symlink(Tty().c_str(), (ById() + "/usb-KMX_Adapter_A1-if00-port0").c_str()), 0);
    ToolkitRunFor(1100, 45);
    EXPECT_EQ(GetPortNumber(0), 9);
}

// Choosing a port, or Offline, ends the wait.
TEST_F(PortReturnTest, TheUsersChoiceEndsTheWait) {
    Plug("usb-KMX_Adapter_A1-if00-port0");
    ASSERT_EQ(SetSerialDevicePath(9, Tty().c_str()), 0);
    ASSERT_EQ(OpenCommPort(0, 9, 5, OPEN_AS_USER), 0);
    Pull("usb-KMX_Adapter_A1-if00-port0");
    ASSERT_EQ(GetPortAwaited(nullptr), 9);
    UserSelectMenuItem(_Menu, MENUBAR_COMMS_OFFLINE);
    EXPECT_EQ(GetPortAwaited(nullptr), 0);
    Plug("usb-KMX_Adapter_A1-if00-port0");
    ToolkitRunFor(2000, 45);
    EXPECT_EQ(GetPortNumber(0), 0);
    EXPECT_EQ(std::string(GetStatusLineText()).rfind("Offline", 0), 0u);
}

}  // namespace
