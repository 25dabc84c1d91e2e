// Port numbers and devices: command-line entries, built-in ports, adapters
// numbered on first sight and remembered from run to run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "app/toolkit/Toolkit.h"
#include "link/PortMap.h"

namespace {

// Runs the port map against a throwaway directory that serves as both the project directory and
// the device directory. Each test creates device files and by-id links there, lets a refresh or a
// lookup find them, and checks which path each number gives. What has to outlast a restart goes
// through serial-ports.txt in that directory. SetUp redirects both directories before it resets
// the map, so the first lookup cannot read the real ones.
class PortMapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array.
        char tmpl[] = "/tmp/qdportmapXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        dev_ = root_ + "/dev";
        mkdir(dev_.c_str(), 0755);
        mkdir((dev_ + "/serial").c_str(), 0755);
        mkdir((dev_ + "/serial/by-id").c_str(), 0755);
        GetProjectDir(savedDir_);
        SetProjectDir(root_.c_str());
        SetSerialDeviceDirectory(dev_.c_str());
        ResetSerialPortMap();
    }
    void TearDown() override {
        SetSerialDeviceDirectory(nullptr);
        SetProjectDir(savedDir_);
        ResetSerialPortMap();
        std::string cmd = "rm -rf " + root_;
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    void Device(const std::string &name) { std::ofstream(dev_ + "/" + name).put('x'); }
    // The link is relative to by-id, so two steps up lead back to dev_: ../../ttyUSB0 resolves to
    // dev_/ttyUSB0.
    void ById(const std::string &name, const std::string &target) {
        ASSERT_EQ(symlink(("../../" + target).c_str(), (dev_ + "/serial/by-id/" + name).c_str()), 0);
    }
    void Unplug(const std::string &name, const std::string &byId) {
        unlink((dev_ + "/" + name).c_str());
        if (!byId.empty()) unlink((dev_ + "/serial/by-id/" + byId).c_str());
    }
    // A new run: the map is read again from the file.
    static void Restart(void) { ResetSerialPortMap(); }
    // Returning std::string makes EXPECT_EQ compare text; two char pointers would be compared by
    // address.
    std::string Path(int n) { return GetSerialDevicePath(n); }
    std::string Dev(const std::string &name) { return dev_ + "/" + name; }
    std::string Id(const std::string &name) { return dev_ + "/serial/by-id/" + name; }

    std::string root_, dev_;
    char savedDir_[MAX_PATHNAME_LEN];
};

TEST_F(PortMapTest, AdaptersKeepTheirNumbersFromRunToRun) {
    Device("ttyUSB0");
    ById("usb-FTDI_FT232R_A1-if00-port0", "ttyUSB0");
    Device("ttyACM0");  // no by-id name: known by its own
    RefreshSerialPortMap();
    // Adapters are numbered from 5, as 1 to 4 belong to the built-in ports.
    EXPECT_EQ(Path(5), Id("usb-FTDI_FT232R_A1-if00-port0"));
    EXPECT_EQ(Path(6), Dev("ttyACM0"));
    EXPECT_EQ(Path(7), "");

    // Next run: a second FTDI adapter whose name sorts first, on ttyUSB0;
    // the first one now sits on ttyUSB1.
    Restart();
    Unplug("ttyUSB0", "usb-FTDI_FT232R_A1-if00-port0");
    Device("ttyUSB0");
    Device("ttyUSB1");
    ById("usb-FTDI_FT232R_A0-if00-port0", "ttyUSB0");
    ById("usb-FTDI_FT232R_A1-if00-port0", "ttyUSB1");
    RefreshSerialPortMap();
    EXPECT_EQ(Path(5), Id("usb-FTDI_FT232R_A1-if00-port0"));
    EXPECT_EQ(Path(6), Dev("ttyACM0"));
    // Numbering afresh in name order would give A0 the 5; it gets 7, because 5 and 6 are already
    // taken in the file.
    EXPECT_EQ(Path(7), Id("usb-FTDI_FT232R_A0-if00-port0"));

    // Unplugged, the number stays reserved for the adapter.
    Restart();
    Unplug("ttyUSB1", "usb-FTDI_FT232R_A1-if00-port0");
    Device("ttyUSB2");
    RefreshSerialPortMap();
    EXPECT_EQ(Path(5), Id("usb-FTDI_FT232R_A1-if00-port0"));
    EXPECT_EQ(Path(8), Dev("ttyUSB2"));
    EXPECT_EQ(FindSerialPortNumber(Id("usb-FTDI_FT232R_A0-if00-port0").c_str()), 7);
}

TEST_F(PortMapTest, UnknownNumberLooksForNewAdapters) {
    EXPECT_EQ(Path(5), "");
    Device("ttyUSB3");
    // No refresh is called here: the lookup of an unassigned number has to scan the directory
    // itself.
    EXPECT_EQ(Path(5), Dev("ttyUSB3"));  // plugged in after start
}

TEST_F(PortMapTest, NumbersSortByValue) {
    // Compared as text, ttyUSB10 would come before ttyUSB2, since '1' sorts before '2'.
    Device("ttyUSB10");
    Device("ttyUSB2");
    RefreshSerialPortMap();
    EXPECT_EQ(Path(5), Dev("ttyUSB2"));
    EXPECT_EQ(Path(6), Dev("ttyUSB10"));
}

TEST_F(PortMapTest, BuiltInPortsAreOneToFour) {
    Device("ttyS0");
    Device("ttyS3");
    // Number n stands for ttyS(n-1), so ttyS3 is 4; number 2 is empty because ttyS1 does not
    // exist.
    EXPECT_EQ(Path(1), Dev("ttyS0"));
    EXPECT_EQ(Path(2), "");
    EXPECT_EQ(Path(4), Dev("ttyS3"));
    EXPECT_EQ(FindSerialPortNumber(Dev("ttyS3").c_str()), 4);
}

TEST_F(PortMapTest, CommandLineEntriesWinForThisRunOnly) {
    Device("ttyUSB0");
    Device("ttyS0");
    ASSERT_EQ(SetSerialDevicePath(1, "/dev/pts/7"), 0);
    ASSERT_EQ(SetSerialDevicePath(5, "/dev/pts/8"), 0);
    RefreshSerialPortMap();
    EXPECT_EQ(Path(1), "/dev/pts/7");
    EXPECT_EQ(Path(5), "/dev/pts/8");
    EXPECT_EQ(Path(6), Dev("ttyUSB0"));  // 5 is taken this run
    Restart();
    EXPECT_EQ(Path(1), Dev("ttyS0"));
    // The adapter keeps the 6 it was given while 5 was taken, and 5 stays empty although it is
    // free again.
    EXPECT_EQ(Path(6), Dev("ttyUSB0"));
    EXPECT_EQ(Path(5), "");
}

TEST_F(PortMapTest, BadEntriesAreRefused) {
    // 0 and 256 lie just outside the accepted range; the third entry fails on its length, not its
    // number.
    EXPECT_EQ(SetSerialDevicePath(0, "/dev/x"), -1);
    EXPECT_EQ(SetSerialDevicePath(256, "/dev/x"), -1);
    EXPECT_EQ(SetSerialDevicePath(3, std::string(400, 'a').c_str()), -1);
    EXPECT_EQ(Path(0), "");
    EXPECT_EQ(Path(300), "");
}

TEST_F(PortMapTest, TheFileIsReadAsWritten) {
    {
        // The inner block closes the stream, so the text is on disk before the first lookup reads
        // it.
        std::ofstream f(root_ + "/serial-ports.txt");
        f << "# comment\n9 /dev/serial/by-id/usb-X\nnonsense\n300 /dev/ttyUSB9\n12 \n";
    }
    EXPECT_EQ(Path(9), "/dev/serial/by-id/usb-X");
    EXPECT_EQ(Path(12), "");
    Device("ttyUSB0");
    RefreshSerialPortMap();
    std::ifstream in(root_ + "/serial-ports.txt");
    std::stringstream text;
    text << in.rdbuf();
    // The refresh rewrites the file: entry 9 must survive although no such device is present, next
    // to the newly numbered adapter.
    EXPECT_NE(text.str().find("9 /dev/serial/by-id/usb-X\n"), std::string::npos);
    EXPECT_NE(text.str().find("5 " + Dev("ttyUSB0") + "\n"), std::string::npos);
}

}  // namespace
