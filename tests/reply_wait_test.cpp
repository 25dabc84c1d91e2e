// Reply waiting over the in-memory serial backend: matching anywhere in the
// stream, forwarding of '$' lines to ring 0, overflow and time-outs.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/toolkit/Toolkit.h"
#include "app/toolkit/ToolkitTest.h"
#include "link/BufferDispatch.h"
#include "link/BufferHandler.h"
#include "link/Comms.h"
#include "link/ReplyWait.h"
#include "support/MemorySerial.h"
#include "support/TestNames.h"

namespace {

// Reads from index 0 up to the write index, which is the full content only while writing began at
// index 0 and has not wrapped. SetUp resets the buffers before each test, and no case here
// forwards more than 144 bytes.
std::string RingBytes(void) {
    const SentenceRing *r = GetSentenceRing(0);
    return std::string(r->bytes, static_cast<size_t>(r->writeIndex));
}

class WaitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ToolkitUseFakeClock(1000.0);
        ToolkitScriptPopups(true);
        ToolkitClearPopups();
        UseMemorySerial();
        // Time passes on the line while a wait polls it.
        MemorySerialSetPollHook([] { ToolkitAdvanceClock(1.0); });
        InitialiseComms();
        SelectAutoBaudMode(0, 0, EVENT_LEFT_CLICK, nullptr, 0, 0);  // no rate search here
        MemorySerialAddPort(3);
        ASSERT_EQ(OpenCommPort(0, 3, 5, OPEN_AS_USER), 0);
        // Empties the reply line a previous test may have left.
        MemorySerialInject(3, "\n");
        WaitForText("\x7F", 5);
        InitialiseBuffers();
    }
    void TearDown() override {
        CloseComms();
        UsePosixSerial();
        ToolkitUseRealClock();
    }
};

struct WaitCase {
    const char *legend;
    std::vector<std::string> streams;  // one wait per stream, all for the same text
    std::string text;
    uint32_t timeoutMs;
    // One entry per stream: 1 for a match, -2 for a time-out, -3 for an overflow.
    std::vector<int> results;
    std::string ring;  // what ring 0 holds afterwards
};

// GoogleTest finds this through the argument's namespace, so it must stay beside WaitCase; without
// it a failing case is printed as raw bytes.
void PrintTo(const WaitCase &c, std::ostream *os) { *os << c.legend; }

std::vector<WaitCase> WaitCases(void) {
    const std::string rmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n";
    const std::string line143 = "$" + std::string(141, 'A') + "\n";  // with its LF: 143 bytes
    const std::string line144 = "$" + std::string(142, 'A') + "\n";  // 144 bytes
    return {
        {"match in the middle of a line", {"xxPQVRACO,1*48\r\n"}, "PQVRACO", 100, {1}, ""},
        {"the matched sentence's rest is dropped at its line feed",
         {"$PQVRACO,1*48\r\n", "$GPZDA,1*55\r\n"},
         "PQVRACO",
         100,
         {1, -2},
         "$GPZDA,1*55\r\n"},
        {"a '$' line during the wait goes to ring 0 byte for byte", {rmc + "PQVRACO"}, "PQVRACO", 100, {1}, rmc},
        {"a '!' line goes to ring 0 as well, other lines are dropped",
         {"!AIVDM,1*00\r\nnoise\r\nPQVRACO"},
         "PQVRACO",
         100,
         {1},
         "!AIVDM,1*00\r\n"},
        {"a broken partial match is not restarted", {"PQVRPQVRAOL\r\n"}, "PQVRAOL", 100, {-2}, ""},
        {"bytes of value 0 are ignored", {std::string("PQV\0RACO", 8)}, "PQVRACO", 100, {1}, ""},
        {"high reply codes match", {"\x10\xDB"}, "\xDB", 100, {1}, ""},
        {"time-out 0 reads nothing", {"PQVRACO"}, "PQVRACO", 0, {-2}, ""},
        {"a line cut by a time-out is finished by the next wait",
         {"$GPZ", "DA,1*55\r\n"},
         "PQVRACO",
         50,
         {-2, -2},
         "$GPZDA,1*55\r\n"},
        {"a line of 144 bytes fits", {line144}, "PQVRACO", 200, {-2}, line144},
        {"the 145th byte overflows",
         {std::string(145, 'A'), "$GPZDA,1*55\r\n"},
         "PQVRACO",
         300,
         {-3, -2},
         "$GPZDA,1*55\r\n"},
        {"overflow only after 144 stored bytes",
         {line143 + "$" + std::string(144, 'B')},
         "PQVRACO",
         400,
         {-3},
         line143},
    };
}

class ReplyWait : public WaitTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(ReplyWait, ResultsAndForwarding) {
    const WaitCase &c = GetParam();
    // The waits share one port with no reset between them, so bytes left unread and half-collected
    // lines carry over to the next stream.
    for (size_t i = 0; i < c.streams.size(); ++i) {
        SCOPED_TRACE(i);
        MemorySerialInject(3, c.streams[i]);
        EXPECT_EQ(WaitForText(c.text.c_str(), c.timeoutMs), c.results[i]);
    }
    EXPECT_EQ(RingBytes(), c.ring);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplyWait, ::testing::ValuesIn(WaitCases()), LegendName());

// A line is finished where it began: the port handler's in ring 0 by the
// wait that reads its rest, a wait's in ring 0 when the port handler reads
// next. Either way the sentence arrives whole, once.
TEST_F(WaitTest, ALineCrossingFromOneReaderToTheOtherArrivesWhole) {
    const std::string ais = "!AIVDM,1,1,,A,13u?etPv2;0n:dDPwUM1U1Cb069D,0*7A\r\n";
    struct Case {
        const char *legend;
        bool handlerFirst;  // the port handler read the line's start, else a wait did
    } cases[] = {{"begun by the port handler, ended in a wait", true},
                 {"begun in a wait, ended by the port handler", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.legend);
        InitialiseBuffers();
        const std::string head = ais.substr(0, 20), tail = ais.substr(20);
        if (c.handlerFirst) {
            for (char b : head) PutRxByte(static_cast<uint8_t>(b));
            MemorySerialInject(3, tail + "$PQVRACO,1*48\r\n");
            EXPECT_EQ(WaitForText("PQVRACO", 100), 1);
        } else {
            MemorySerialInject(3, head);
            EXPECT_EQ(WaitForText("PQVRACO", 20), -2);
            HandOverReplyLine();
            for (char b : tail) PutRxByte(static_cast<uint8_t>(b));
        }
        // The line ends at its CR; its LF ends nothing.
        EXPECT_EQ(RingBytes().substr(0, ais.size() - 1), ais.substr(0, ais.size() - 1));
    }
}

// Waiting for a whole sentence (the read-back after a send): the sentence
// is handed over without its line end, other '$' lines go on to ring 0.
struct SentenceCase {
    const char *legend;
    std::vector<std::string> streams;  // one wait per stream
    std::string tag;
    std::vector<int> results;
    std::string line;  // what the last wait handed over
    std::string ring;
};

void PrintTo(const SentenceCase &c, std::ostream *os) { *os << c.legend; }

std::vector<SentenceCase> SentenceCases(void) {
    const std::string zda = "$GPZDA,1*55\r\n";
    const std::string ihp = "$PQVRIHP,2A,1,15,010203040005060708050202020202020202000100*7E";
    return {
        {"the sentence whole, after another", {zda + ihp + "\r\n"}, "PQVRIHP", {1}, ihp, zda},
        {"a tag's beginning is enough", {"$PQVRIHN,2A,1,01*3A\r\n"}, "PQVRIH", {1}, "$PQVRIHN,2A,1,01*3A", ""},
        {"the tag inside another line does not count", {"xx$PQVRIHP,1*00\r\n"}, "PQVRIHP", {-2}, "", ""},
        {"another tag goes on to ring 0", {"$PQVRISS,1*00\r\n"}, "PQVRIHP", {-2}, "", "$PQVRISS,1*00\r\n"},
        {"an AIS line goes on to ring 0, the tag is still found",
         {"!AIVDM,1*00\r\n$PQVRIHP,1*00\r\n"},
         "PQVRIHP",
         {1},
         "$PQVRIHP,1*00",
         "!AIVDM,1*00\r\n"},
        {"a line cut by a time-out is finished by the next wait",
         {"$PQVRIHP,1", "5*00\r\n"},
         "PQVRIHP",
         {-2, 1},
         "$PQVRIHP,15*00",
         ""},
        {"an overlong line is dropped, the next taken",
         {"$PQVRIHP," + std::string(300, 'A') + "\r\n$PQVRIHP,1*00\r\n"},
         "PQVRIHP",
         {1},
         "$PQVRIHP,1*00",
         ""},
        {"the matched text's rest from an earlier wait is dropped",
         {"*48\r\n$PQVRIHI,00,FF*11\n"},
         "PQVRIHI",
         {1},
         "$PQVRIHI,00,FF*11",
         ""},
    };
}

class SentenceWait : public WaitTest, public ::testing::WithParamInterface<SentenceCase> {};

TEST_P(SentenceWait, HandsOverTheWholeSentence) {
    const SentenceCase &c = GetParam();
    char line[256] = "";
    for (size_t i = 0; i < c.streams.size(); ++i) {
        SCOPED_TRACE(i);
        MemorySerialInject(3, c.streams[i]);
        EXPECT_EQ(WaitForSentence(c.tag.c_str(), 200, line, sizeof line), c.results[i]);
    }
    // The buffer is compared only after a success; a case ending in -2 makes no claim about its
    // content.
    if (c.results.back() == 1) {
        EXPECT_EQ(std::string(line), c.line);
    }
    EXPECT_EQ(RingBytes(), c.ring);
}

INSTANTIATE_TEST_SUITE_P(Cases, SentenceWait, ::testing::ValuesIn(SentenceCases()), LegendName());

TEST_F(WaitTest, SentenceWaitWithoutAPortIsMinusOne) {
    char line[64];
    CloseCommPort(0);
    EXPECT_EQ(WaitForSentence("PQVRIHP", 100, line, sizeof line), -1);
}

// With a time-out of 0 neither wait takes a byte from the line, so all 7 letters are still pending
// after both calls.
TEST_F(WaitTest, TimeOutZeroLeavesTheBytesWaiting) {
    MemorySerialInject(3, "PQVRACO");
    EXPECT_EQ(WaitForText("PQVRACO", 0), -2);
    EXPECT_EQ(MemorySerialPending(3), 7);
    EXPECT_EQ(WaitForRxByte(0), -2);
    EXPECT_EQ(MemorySerialPending(3), 7);
}

TEST_F(WaitTest, MatchReturnsAtTheLastLetterOfTheText) {
    MemorySerialInject(3, "PQVRACO,1*48\r\n");
    EXPECT_EQ(WaitForText("PQVRACO", 100), 1);
    // The rest of the sentence is still on its way to the program.
    EXPECT_EQ(WaitForRxByte(100), ',');
}

TEST_F(WaitTest, NoPortMeansMinusOne) {
    CloseCommPort(0);
    EXPECT_EQ(WaitForText("PQVRACO", 100), -1);
    EXPECT_EQ(WaitForRxByte(100), -1);
}

struct ByteCase {
    const char *legend;
    std::string stream;
    uint32_t timeoutMs;
    // Either the byte as an unsigned value or a negative code, so 0xD0 has to come back as 208 and
    // not as a negative char.
    int result;
};

void PrintTo(const ByteCase &c, std::ostream *os) { *os << c.legend; }

class RxByteWait : public WaitTest, public ::testing::WithParamInterface<ByteCase> {};

TEST_P(RxByteWait, NextByte) {
    MemorySerialInject(3, GetParam().stream);
    EXPECT_EQ(WaitForRxByte(GetParam().timeoutMs), GetParam().result);
    EXPECT_EQ(RingBytes(), "");  // the byte goes nowhere else
}

INSTANTIATE_TEST_SUITE_P(Cases, RxByteWait,
                         ::testing::Values(ByteCase{"first byte", "G\xD0", 100, 'G'},
                                           ByteCase{"high byte", "\xD0", 100, 0xD0},
                                           ByteCase{"zero bytes skipped", std::string("\0\0G", 3), 100, 'G'},
                                           ByteCase{"only zero bytes time out", std::string("\0\0", 2), 100, -2},
                                           ByteCase{"nothing times out", "", 100, -2}),
                         LegendName());

TEST_F(WaitTest, PortLostDuringAWaitTimesOutWithOnePopup) {
    // Once the port is offline nothing polls the line, so only a real clock
    // moves on.
    ToolkitUseRealClock();
    MemorySerialInject(3, "PQ");
    MemorySerialLosePort(3);
    // A port lost during the wait gives -2, unlike the -1 for a port closed beforehand. The wait
    // lasts its 100 ms of real time, and the loss is reported once, not at each turn.
    EXPECT_EQ(WaitForText("PQVRACO", 100), -2);
    EXPECT_EQ(GetPortNumber(0), 0);
    EXPECT_EQ(ToolkitPopups().size(), 1u);
}

}  // namespace
