// Replays of recorded sessions: each spool file in tests/replay is played
// through the receive ring and the dispatch at the pace of a playback (96
// bytes per 25 ms), and what the program concludes — the connection log,
// the decoded hardware information, the status figures, the newest
// sentences of each input channel and what it sent back — is compared with
// the golden file beside it. Each spool has a side file (.txt) saying what
// it holds.
//
// QD_REWRITE_GOLDEN=1 rewrites the golden files instead of comparing; say
// why in the commit that carries a rewrite.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "app/panels/PanelHandles.h"
#include "hardware/UIRHardware.h"
#include "hardware/UnitIdentity.h"
#include "link/BufferDispatch.h"
#include "link/Comms.h"
#include "settings/UIRPortConfig.h"
#include "support/HardwareFixture.h"
#include "support/MemorySerial.h"

namespace {

const std::string replayDir = std::string(QD_SOURCE_DIR) + "/tests/replay/";

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Printable(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '\r') c = '\n';  // the view ends each sentence with its CR
        out += (c == '\n' || (c >= 32 && c < 127)) ? c : '?';
    }
    return out;
}

class ReplayTest : public HardwareFixture, public ::testing::WithParamInterface<const char *> {
  protected:
    void SetUp() override {
        HardwareFixture::SetUp();
        // A port open at 38400 bit/s, as during a playback; nothing is read
        // from it.
        UseMemorySerial();
        MemorySerialAddPort(1);
        ASSERT_EQ(OpenCommPort(0, 1, 5, OPEN_QUIET), 0);
        // The configuration the recordings were made with: port 0 at
        // 38400 bit/s, the NMEA inputs at 4800.
        PortConfigData *config = GetConfigureTempData();
        saved = *config;
        const int codes[9] = {5, 2, 2, 2, 2, 2, 2, 2, 2};
        for (int i = 0; i < 9; ++i) config->baudCode[i] = codes[i];
        InitHardwareController();
        // Each replay starts with no status history, whatever ran before it.
        FreshStatusHistory();
        ResetConnectionStatusCallback(_KMXConnex, KMXCONNEX_CLEAR_BUTTON, EVENT_COMMIT, nullptr, 0, 0);
    }
    void TearDown() override {
        *GetConfigureTempData() = saved;
        CloseComms();
        UsePosixSerial();
        HardwareFixture::TearDown();
    }

    void Play(const std::string &bytes) {
        for (size_t i = 0; i < bytes.size(); i += 96) {
            for (size_t j = i; j < i + 96 && j < bytes.size(); ++j) PutRxByte(static_cast<unsigned char>(bytes[j]));
            ToolkitAdvanceClock(25);
            SeperateNMEAChannels();
            for (int b = GetTxByte(); b >= 0; b = GetTxByte()) sent += static_cast<char>(b);
        }
    }

    std::string Conclusions(void) {
        std::ostringstream out;
        out << "[connection log, newest first]\n";
        for (int i = 0; i < LogLines(); ++i) out << "|" << LogLine(i) << "\n";
        const HardwareInfo *hw = GetHardwareInfo();
        out << "[hardware information]\n"
            << "detected: " << GetHardwareDetection() << "\n"
            << "product: " << hw->productId << " |" << hw->productName << "|\n"
            << "serial: |" << hw->serialNumber << "|\n"
            << "hardware version: |" << hw->hardwareVersion << "|\n"
            << "firmware: |" << hw->firmwareVersion << "| " << hw->firmwareVersionNumber << "\n"
            << "firmware date: |" << hw->firmwareDate << "|\n"
            << "second version: |" << hw->secondaryVersion << "|\n"
            << "second date: |" << hw->secondaryDate << "|\n"
            << "auxiliary version: |" << hw->auxiliaryVersion << "|\n"
            << "running time: |" << hw->upTime << "|\n"
            << "counters: |" << hw->counterList << "|\n";
        out << "[system status, %]\n";
        auto row = [&](const char *name, int first, int count) {
            out << name << ":";
            for (int i = 0; i < count; ++i) out << " " << CtrlInt(_KMXStatus, first + i);
            out << "\n";
        };
        row("input load", KMXSTATUS_INPUT_LOAD_0, 5);
        row("input buffer", KMXSTATUS_INPUT_BUFFER_0, 5);
        row("rate set A", KMXSTATUS_RATE_A_0, 5);
        row("rate set B", KMXSTATUS_RATE_B_0, 5);
        row("total load", KMXSTATUS_TOTAL_LOAD, 1);
        row("buffer level", KMXSTATUS_BUFFER_LEVEL, 1);
        row("output load", KMXSTATUS_OUTPUT_LOAD_0, 2);
        row("output buffer", KMXSTATUS_OUTPUT_BUFFER_0, 2);
        for (int ring = 1; ring <= NO_NMEA_CHANNELS; ++ring) {
            out << "[channel " << ring << ", newest 4]\n";
            const char *text = GetRxNmeaBoxAsString(ring, 4, 1);
            out << Printable(text ? text : "");
        }
        out << "[sent]\n" << Printable(sent);
        return out.str();
    }

    std::string sent;
    PortConfigData saved;
};

TEST_P(ReplayTest, MatchesGolden) {
    const std::string name = GetParam();
    std::string spool = ReadFile(replayDir + name + ".rso");
    ASSERT_FALSE(spool.empty()) << name;
    ASSERT_FALSE(ReadFile(replayDir + name + ".txt").empty()) << "each spool says what it holds";
    Play(spool);
    std::string actual = Conclusions();
    const std::string goldenPath = replayDir + name + ".golden";
    const char *rewrite = std::getenv("QD_REWRITE_GOLDEN");
    if (rewrite && std::string(rewrite) == "1") {
        std::ofstream(goldenPath, std::ios::binary) << actual;
        GTEST_SKIP() << "rewrote " << goldenPath;
    }
    EXPECT_EQ(actual, ReadFile(goldenPath));
}

INSTANTIATE_TEST_SUITE_P(Sessions, ReplayTest, ::testing::Values("kmxd_session", "kmxb_session"));

}  // namespace
