// End to end with the real program: started on a settings file it opens the
// port the file names at the file's rate, and ended with SIGTERM it writes a
// file that the next run reads back and writes again unchanged.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace {

const std::string simExe = std::string(QD_BINARY_DIR) + "/kmx-sim";
const std::string programExe = std::string(QD_BINARY_DIR) + "/quaydesk";

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string &path, const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Runs the program on a folder for a while, then ends it with SIGTERM.
int RunProgram(const std::string &dir, const std::vector<std::string> &extra, double seconds) {
    std::vector<std::string> args = {"--config-dir", dir};
    args.insert(args.end(), extra.begin(), extra.end());
    ChildProcess program;
    program.AskReadyLine(true);
    if (!program.Start(programExe, args) || !program.WaitReady(20000)) return -1;
    usleep(static_cast<useconds_t>(seconds * 1e6));
    program.Signal(SIGTERM);
    return program.WaitOrKill(20000);
}

std::string LineOf(const std::string &file, const std::string &prefix) {
    size_t at = file.find(prefix);
    if (at == std::string::npos) return "";
    return file.substr(at, file.find("\r\n", at) - at);
}

class SettingsEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(access(simExe.c_str(), X_OK), 0) << "kmx-sim not built: " << simExe;
        ASSERT_EQ(access(programExe.c_str(), X_OK), 0) << "quaydesk not built: " << programExe;
        char dir[] = "/tmp/quaydesk-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
    }
    void TearDown() override {
        if (sim_.Running()) {
            sim_.Send("quit");
            sim_.WaitOrKill(2000);
        }
        if (!dir_.empty()) (void)std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    // kmx-sim at a rate, logging to a file; returns its pseudo-terminal.
    std::string StartSim(int rate) {
        if (!sim_.Start(simExe, {"--pty", "--pcode", "--baud", std::to_string(rate), "--log", dir_ + "/sim.log"}, true))
            return "";
        return sim_.ReadLine(10000);
    }
    std::string dir_;
    ChildProcess sim_;
};

// Over a pseudo-terminal no framing errors drive the rate search, so only
// a port opened at the file's rate ever matches the unit's.
TEST_F(SettingsEndToEnd, StartsOnThePortAndRateOfItsFile) {
    std::string pty = StartSim(19200);
    ASSERT_FALSE(pty.empty());
    const std::string file = dir_ + "/Quaydesk.ini";
    const std::string settings =
        "_Version = 2.140\r\n_BaudCode Channel, 0 = 4, 2\r\n_RS232CloneEnabled = 1\r\n"
        "_PriorityList Lvl, 0 = 3\r\n_PriorityList Lvl, 2 = 1\r\n_PortNumber = 9\r\n"
        "_Window,  7 = 1,  124,   40,  101,   37,  404,  400,  3, 24\r\n";
    // The file's port configuration was never sent: it stays an edit,
    // whatever the unit holds.
    WriteFile(file, settings + "_UnsentEdits = 1, 0\r\n");
    ASSERT_EQ(RunProgram(dir_, {"--serial-device", "9=" + pty}, 2.5), 0);
    std::string log = ReadFile(dir_ + "/sim.log");
    EXPECT_NE(log.find("tool's rate matches the unit's 19200"), std::string::npos) << log;
    EXPECT_NE(log.find("PQVRRPC"), std::string::npos) << "the unit's settings are read";
    // What it held at exit is what the file gave it, still unsent.
    std::string written = ReadFile(file);
    EXPECT_EQ(LineOf(written, "_UnsentEdits"), "_UnsentEdits = 1, 0");
    ASSERT_EQ(written.size(), 16384u);
    EXPECT_EQ(LineOf(written, "_PortNumber"), "_PortNumber = 9");
    EXPECT_EQ(LineOf(written, "_BaudCode Channel, 0"), "_BaudCode Channel, 0    = 4, 2");
    EXPECT_EQ(LineOf(written, "_RS232CloneEnabled"), "_RS232CloneEnabled      = 1");
    EXPECT_EQ(LineOf(written, "_PriorityList Lvl, 0"), "_PriorityList Lvl, 0    = 3");
    EXPECT_EQ(LineOf(written, "_PriorityList Lvl, 2"), "_PriorityList Lvl, 2    = 1");
    EXPECT_EQ(LineOf(written, "_Window,  7").substr(0, 13), "_Window,  7 =");
    EXPECT_EQ(LineOf(written, "_Window,  7").substr(14, 1), "1") << "the panel stays shown";

    // Without the mark the file holds what the unit last confirmed: the
    // unit's own settings take its place once they are read.
    WriteFile(file, settings);
    ASSERT_EQ(RunProgram(dir_, {"--serial-device", "9=" + pty}, 2.5), 0);
    written = ReadFile(file);
    EXPECT_EQ(LineOf(written, "_UnsentEdits"), "");
    EXPECT_EQ(LineOf(written, "_BaudCode Channel, 0"), "_BaudCode Channel, 0    = 4, 2");
    EXPECT_EQ(LineOf(written, "_RS232CloneEnabled"), "_RS232CloneEnabled      = 0");
    EXPECT_EQ(LineOf(written, "_PriorityList Lvl, 0"), "_PriorityList Lvl, 0    = 1");
}

TEST_F(SettingsEndToEnd, SigtermWritesAFileTheNextRunReadsBackIdentically) {
    std::string pty = StartSim(38400);
    ASSERT_FALSE(pty.empty());
    const std::string file = dir_ + "/Quaydesk.ini";
    // A first run with no file, on the unit's port, with two panels shown.
    WriteFile(file,
              "_Version = 2.140\r\n_PortNumber = 9\r\n_RS232PcodeEnabled = 1\r\n"
              "_Window,  6 = 1,  300,  500,  277,  497,  600,  900,  3, 24\r\n"
              "_Window,  9 = 1,    0,    0,    0,    0,    0,    0,  0,  0\r\n");
    ASSERT_EQ(RunProgram(dir_, {"--serial-device", "9=" + pty}, 1.5), 0);
    const std::string first = ReadFile(file);
    ASSERT_EQ(first.size(), 16384u);
    ASSERT_EQ(LineOf(first, "_PortNumber"), "_PortNumber = 9");
    ASSERT_EQ(LineOf(first, "_Window,  6").substr(14, 1), "1");
    ASSERT_EQ(LineOf(first, "_Window,  9").substr(14, 1), "1");
    ASSERT_EQ(RunProgram(dir_, {"--serial-device", "9=" + pty}, 1.5), 0);
    EXPECT_EQ(ReadFile(file), first);
}

// A send killed between the unit's acknowledgement and the read-back: the
// settings file still holds the old configuration, the unit the new one.
// The next start shows the unit's.
TEST_F(SettingsEndToEnd, AfterAKilledSendTheNextStartShowsTheUnitsSettings) {
    std::string pty = StartSim(38400);
    ASSERT_FALSE(pty.empty());
    const std::string file = dir_ + "/Quaydesk.ini";
    WriteFile(file, "_Version = 2.140\r\n_PortNumber = 9\r\n");
    WriteFile(dir_ + "/boat.ini", "_Version = 2.140\r\n_BaudCode Channel, 2 = 3, 1\r\n");
    ChildProcess batch;
    ASSERT_TRUE(batch.Start("/bin/sh",
                            {"-c", "exec '" + programExe + "' --config-dir '" + dir_ + "' --serial-device '9=" + pty +
                                       "' --port 9 --batch send-config '" + dir_ + "/boat.ini' --partial 2>&1"},
                            true));
    bool acknowledged = false;
    for (int i = 0; i < 200 && !acknowledged; ++i) {
        std::string line = batch.ReadLine(15000);
        if (line.empty()) break;
        acknowledged = line.find("Port Config transferred to KMX successfully") != std::string::npos;
    }
    batch.Signal(SIGKILL);
    batch.Wait(5000);
    ASSERT_TRUE(acknowledged);
    ASSERT_EQ(ReadFile(file).find("_BaudCode"), std::string::npos) << "the file holds the old settings";
    // The killed program could not clear its exclusive flag, and on a
    // pseudo-terminal whose far side stays open the kernel keeps it (a real
    // adapter's last close clears it): only a process with CAP_SYS_ADMIN
    // over the whole system opens it again, not a normal user nor root of a
    // user namespace (the emulated runs). So the next start is on the
    // simulator's port put back, as a user re-plugs the adapter after a
    // crash; the unit keeps what it was sent.
    sim_.Send("unplug");
    ASSERT_EQ(sim_.ReadLine(5000), "ok unplugged");
    sim_.Send("replug");
    std::string replugged = sim_.ReadLine(5000);
    ASSERT_EQ(replugged.rfind("ok /", 0), 0u) << replugged;
    pty = replugged.substr(3);
    ASSERT_EQ(RunProgram(dir_, {"--serial-device", "9=" + pty}, 2.5), 0);
    std::string written = ReadFile(file);
    EXPECT_EQ(LineOf(written, "_BaudCode Channel, 2"), "_BaudCode Channel, 2    = 3, 1");
    EXPECT_EQ(LineOf(written, "_UnsentEdits"), "");
}

}  // namespace
