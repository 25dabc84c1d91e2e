// End to end: the program monitors kmx-sim sending on its four inputs and
// serves what it receives over TCP. Clients that read get exactly the chosen
// source's sentences, whole and in order, as the program's own rings hold
// them; a client that never reads is held to its cap and its losses counted.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "link/BufferHandler.h"
#include "link/NmeaTcpServer.h"
#include "link/SentenceStats.h"
#include "support/EndToEnd.h"
#include "support/InclusionTestData.h"
#include "support/TcpClient.h"
#include "transfer/UIRFlash.h"
#include "ui/LinkState.h"

namespace {

// The stream cut into its lines (without CR LF); a line not ended by CR LF
// is reported.
std::vector<std::string> Lines(const std::string &stream) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < stream.size()) {
        size_t end = stream.find("\r\n", at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "a line without CR LF at the end of the stream: " << stream.substr(at);
            break;
        }
        lines.push_back(stream.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

bool WholeSentence(const std::string &s) {
    if (s.size() < 9 || (s[0] != '$' && s[0] != '!') || s[s.size() - 3] != '*') return false;
    unsigned sum = 0;
    for (size_t i = 1; i + 3 < s.size(); ++i) sum ^= static_cast<unsigned char>(s[i]);
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", sum);
    return s.compare(s.size() - 2, 2, hex) == 0;
}

// The ring's sentences as the received-sentences view lists them, oldest
// first; the unit's own sentences left out.
std::vector<std::string> RingSentences(int ring) {
    const char *text = GetRxNmeaBoxAsString(ring, MAX_VIEW_LINES, 1);
    std::vector<std::string> newestFirst;
    std::string line;
    for (const char *p = text ? text : ""; *p; ++p) {
        if (*p == '\r' || *p == '\n') {
            if (line.compare(0, 5, "$PQVR") != 0) newestFirst.push_back(line);
            line.clear();
        } else {
            line += *p;
        }
    }
    return std::vector<std::string>(newestFirst.rbegin(), newestFirst.rend());
}

// Lets the program run, reading, until the readers have had nothing new
// for a second (at most a minute).
void ReadUntilQuiet(const std::function<void()> &read, const std::function<size_t()> &bytes) {
    size_t seen = bytes();
    double quietSince = Timer();
    RunUntil(
        [&] {
            read();
            if (bytes() != seen) {
                seen = bytes();
                quietSince = Timer();
            }
            return Timer() - quietSince >= 1.0;
        },
        60);
    read();
}

struct Row {
    const char *legend;
    int source;
    const char *rates[4];  // of the unit's inputs: the source's input is busy
    bool stuckCapped;      // the source is busy enough to fill the stuck reader's queue soon
    size_t bytesRead;      // what the readers take before the checks
};

class NmeaTcpEndToEnd : public e2e::ProgramTest, public ::testing::WithParamInterface<Row> {
  protected:
    void TearDown() override {
        StopNmeaTcpServer();
        SetNmeaTcpEndpoint("127.0.0.1", NMEA_TCP_DEFAULT_PORT);
        SetNmeaTcpSource(NMEA_TCP_ALL);
        e2e::ProgramTest::TearDown();
    }
};

TEST_P(NmeaTcpEndToEnd, ReadersGetTheSourceWholeAndInOrderAndAStuckReaderIsCapped) {
    const Row &row = GetParam();
    // Four inputs that fill a 115200 bit/s link, so that the stuck reader's
    // queue fills within seconds.
    Simulator sim({"--pty", "--pcode", "--seed", "5", "--baud", "115200", "--channel-baud", "1:38400", "--channel-baud",
                   "2:38400", "--channel-baud", "3:38400", "--channel-baud", "4:38400"});
    ASSERT_FALSE(sim.path.empty());
    SetNmeaTcpEndpoint("127.0.0.1", 0);
    SetNmeaTcpSource(row.source);
    ASSERT_EQ(StartNmeaTcpServer(), 0) << GetNmeaTcpError();
    const int port = GetNmeaTcpListeningPort();
    TcpTestClient first, second, stuck;
    ASSERT_TRUE(first.Connect(port, true));
    ASSERT_TRUE(second.Connect(port, true));
    ASSERT_TRUE(stuck.Connect(port, false));
    ASSERT_TRUE(RunUntil([] { return GetNmeaTcpClientCount() == 3; }, 5));
    ASSERT_EQ(SetSerialDevicePath(9, sim.path.c_str()), 0);
    ASSERT_EQ(OpenCommPort(0, 9, 7, OPEN_AS_USER), 0);  // 115200 bit/s
    ASSERT_TRUE(Identified("KMX-D (10)"));
    EXPECT_NE(std::string(GetStatusLineText()).find("3 clients"), std::string::npos) << GetStatusLineText();

    // Until the others have plenty and, where the source is busy enough,
    // the stuck reader has lost sentences.
    auto readBoth = [&] {
        first.Read();
        second.Read();
    };
    EXPECT_TRUE(RunUntil(
        [&] {
            readBoth();
            return (!row.stuckCapped || GetNmeaTcpDroppedTotal() > 0) && first.received.size() > row.bytesRead;
        },
        60))
        << GetNmeaTcpDroppedTotal() << " dropped, " << first.received.size() << " bytes read";
    if (row.stuckCapped) {
        EXPECT_NE(std::string(GetStatusLineText()).find("sentences dropped"), std::string::npos) << GetStatusLineText();
    }
    // The program's own figures go on as without the readers.
    EXPECT_GT(CtrlInt(_QDStatus, QDSTATUS_RX_ACTIVITY), 50);

    // The unit stops sending; what the program received has all been served.
    // Its idle tick reads at most 251 bytes, so where its ticks come late
    // (a busy machine, an emulated run) it falls behind a full line and is
    // still taking in what the unit sent (up to the pseudo-terminal's 20 KB)
    // well after the unit has sent it all: the port is read until quiet.
    ASSERT_EQ(sim.Ask("traffic off"), "ok");
    ASSERT_EQ(sim.Ask("status-interval 0"), "ok");
    EXPECT_TRUE(RunUntil([&] { return e2e::StateValue(sim.Ask("state"), "pending") == "0"; }, 60));
    EXPECT_TRUE(RunUntil(
        [&] {
            readBoth();
            return SecondsSinceLastRx(0) >= 1.0;
        },
        60));
    ReadUntilQuiet(readBoth, [&] { return first.received.size() + second.received.size(); });
    EXPECT_EQ(first.received, second.received);
    const std::vector<std::string> served = Lines(first.received);
    ASSERT_GT(served.size(), 150u);
    for (const std::string &s : served) {
        ASSERT_TRUE(WholeSentence(s)) << s;
        ASSERT_NE(s.compare(0, 5, "$PQVR"), 0) << s;
    }
    // The newest sentences the program holds for the source are the last
    // ones served, in the same order.
    std::vector<std::string> held = RingSentences(row.source);
    ASSERT_GT(held.size(), 100u);
    held.erase(held.begin(), held.end() - 100);
    std::vector<std::string> tail(served.end() - 100, served.end());
    EXPECT_EQ(tail, held);

    // The stuck reader, once it reads, gets whole sentences in order: those
    // served to the others, less the ones it lost.
    ReadUntilQuiet([&] { stuck.Read(); }, [&] { return stuck.received.size(); });
    const std::vector<std::string> got = Lines(stuck.received);
    if (row.stuckCapped) {
        EXPECT_LT(got.size(), served.size());
    }
    size_t at = 0;
    for (const std::string &s : got) {
        while (at < served.size() && served[at] != s) ++at;
        ASSERT_LT(at, served.size()) << "not served to the others in this order: " << s;
        ++at;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, NmeaTcpEndToEnd,
    ::testing::Values(Row{"all received data", NMEA_TCP_ALL, {"1:38400", "2:38400", "3:38400", "4:38400"}, true, 30000},
                      Row{"input 2", 2, {"1:4800", "2:38400", "3:4800", "4:4800"}, false, 15000}),
    [](const ::testing::TestParamInfo<Row> &info) {
        return info.param.source == NMEA_TCP_ALL ? std::string("AllReceivedData")
                                                 : "Input" + std::to_string(info.param.source);
    });

// AIS keeps arriving while the program sends a KMX-D its inclusion list and
// waits for each acknowledgement itself: every AIS sentence the unit sent,
// before, during and after the send, reaches the TCP feed and the
// statistics.
class AisDuringASend : public e2e::ProgramTest {
  protected:
    void TearDown() override {
        StopNmeaTcpServer();
        SetNmeaTcpEndpoint("127.0.0.1", NMEA_TCP_DEFAULT_PORT);
        e2e::ProgramTest::TearDown();
    }
    static uint32_t AisCounted(void) {
        const ChannelStats *ch = GetChannelStats(4);
        for (int i = 0; i < ch->rows; ++i)
            if (std::string(ch->row[i].tag) == "AIVDM") return ch->row[i].count;
        return 0;
    }
};

TEST_F(AisDuringASend, EveryAisSentenceReachesTheFeed) {
    Simulator sim({"--pty", "--pcode", "--seed", "11"});
    ASSERT_FALSE(sim.path.empty());
    ASSERT_EQ(sim.Ask("traffic off"), "ok");
    SetNmeaTcpEndpoint("127.0.0.1", 0);
    ASSERT_EQ(StartNmeaTcpServer(), 0) << GetNmeaTcpError();
    TcpTestClient plotter;
    ASSERT_TRUE(plotter.Connect(GetNmeaTcpListeningPort(), true));
    ASSERT_TRUE(RunUntil([] { return GetNmeaTcpClientCount() == 1; }, 5));
    Open(sim);
    ASSERT_TRUE(Identified("KMX-D (10)"));

    const std::string ais = "!AIVDM,1,1,,A,13u?etPv2;0n:dDPwUM1U1Cb069D,0*";
    ASSERT_EQ(sim.Ask("inject 4 20 " + ais.substr(0, ais.size() - 1)), "ok");
    RunFor(0.5);
    EditListOnThePage();
    const long before = std::atol(e2e::StateValue(sim.Ask("state"), "injected").c_str());
    ToolkitClearPopups();
    ToolkitQueuePopupAnswer({1, ""});  // Send
    UserClick(_Main, MAIN_INCL_SEND_BUTTON);
    ASSERT_EQ(FlashControllerActive(), 1);
    ASSERT_TRUE(RunUntil([] { return FlashControllerActive() == 0; }, 30));
    EXPECT_TRUE(LogHas(" KMX's Inclusion list validated successfully"));
    const long after = std::atol(e2e::StateValue(sim.Ask("state"), "injected").c_str());
    RunFor(0.5);
    ASSERT_EQ(sim.Ask("inject clear"), "ok");
    const long sent = std::atol(e2e::StateValue(sim.Ask("state"), "injected").c_str());
    EXPECT_GT(after - before, 4) << "AIS sentences sent during the send";

    RunUntil(
        [&] {
            plotter.Read();
            return false;
        },
        1.5);
    long served = 0;
    for (const std::string &line : Lines(plotter.received)) {
        EXPECT_EQ(line.compare(0, ais.size(), ais), 0) << line;
        EXPECT_TRUE(WholeSentence(line)) << line;
        ++served;
    }
    EXPECT_EQ(served, sent);
    EXPECT_EQ(static_cast<long>(AisCounted()), sent);
    EXPECT_EQ(GetNmeaTcpRefusedTotal(), 0u);
}

}  // namespace
