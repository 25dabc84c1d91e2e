// The port manager over the in-memory serial backend and the fake clock:
// open, change and fallback rules, port loss, reads, and the rate search.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "app/toolkit/Toolkit.h"
#include "app/toolkit/ToolkitTest.h"
#include "link/BufferDispatch.h"
#include "link/BufferHandler.h"
#include "link/Comms.h"
#include "link/RS232.h"
#include "support/MemorySerial.h"
#include "support/TestNames.h"

namespace {

// Compared as a whole, with the port number in it, so the loss tests have to use port 3.
const char *kLossText =
    "Comms Port 3 lost: waiting for it to come back.\n"
    "If you have not unplugged a USB device - please check the USB cable for problems.";

// Gives each test a fake clock, recorded pop-ups, an in-memory serial backend, empty buffers and
// the rate search switched on. The parameterised suites below derive from it and share this setup.
// Ports do not exist until a test adds them with MemorySerialAddPort.
class CommsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ToolkitUseFakeClock(1000.0);
        ToolkitScriptPopups(true);
        ToolkitClearPopups();
        UseMemorySerial();
        InitialiseComms();
        InitialiseBuffers();
        // A left click flips the mode, so it is sent only when the search is off; clicking
        // regardless would turn it off for every second test. The mode outlives a test, which is
        // why it is checked here.
        if (GetAutoBaudMode() != 1) SelectAutoBaudMode(0, 0, EVENT_LEFT_CLICK, nullptr, 0, 0);
    }
    // The ports are closed while the in-memory backend is still in place, since that is where they
    // were opened; only then do the real backend and clock return.
    void TearDown() override {
        CloseComms();
        UsePosixSerial();
        ToolkitUseRealClock();
    }
    // A held sentence in ring 0 tells whether the buffers were reset.
    static void MarkBuffers(void) {
        // The sentence has to carry a right checksum to be held: the exclusive-or of the
        // characters in "GPZDA,1" is hex 55.
        for (char c : std::string("$GPZDA,1*55\r\n")) PutRxByte(c);
    }
    // The head counts from the empty ring made in SetUp, so it is 1 only when a single MarkBuffers
    // call has been made and no reset came after it.
    static bool BuffersKept(void) { return GetSentenceRing(0)->head == 1; }
};

// ---------------------------------------------------------------- Open, change, fallback

struct OpenStep {
    // A port of -1 stands for the current port and a code of -1 for no particular rate. Among the
    // steps done first, -1 for both means a close instead of an open.
    int port;
    int code;
};

struct OpenCase {
    const char *legend;
    std::vector<int> present;      // ports the system has
    std::vector<OpenStep> before;  // opens done first (flags 3)
    int removeBeforeCall;          // a port that vanishes (for opens) before the call, 0 none
    OpenStep call;
    // With 3 a failure shows a pop-up and tries the previous port; with 0 it does neither.
    int flags;
    int result;  // 0, or 1 for "any failure"
    // The entry expected after the call. An offline port reads as number 0, rate 0 and code -1.
    int port, rate, code;
    // The setting saved for a fallback, or 0, 0 and -1 when no earlier setting was saved.
    int previousPort, previousRate, previousCode;
    std::vector<std::string> popupTexts;
    bool buffersKept;
};

// No case adds port 9, so an open of it fails in each case that asks for it.
const char *kUnable9 = "Unable to open serial port number 9\nPlease try another port number.";
const char *kUnable3 = "Unable to open serial port number 3\nPlease try another port number.";

// Codes 5, 6 and 7 stand for 38400, 57600 and 115200. In "fallback keeps the previous code", port
// 3 is open with code 6 and port 9 is asked for with code 7. Port 9 fails, so port 3 comes back at
// 57600 with code 6, not 7. A refused code, 11, leaves the open port, its saved setting and the
// buffers untouched.
std::vector<OpenCase> OpenCases(void) {
    return {
        {"fresh open takes code 5", {3}, {}, 0, {3, -1}, 3, 0, 3, 38400, 5, 0, 0, -1, {}, false},
        {"code 0 counts as code 5 and changes nothing",
         {3},
         {{3, 5}},
         0,
         {-1, 0},
         3,
         0,
         3,
         38400,
         5,
         0,
         0,
         -1,
         {},
         true},
        {"same port and code changes nothing", {3}, {{3, 7}}, 0, {3, 7}, 3, 0, 3, 115200, 7, 0, 0, -1, {}, true},
        {"code 1 is opened as 38400", {3}, {}, 0, {3, 1}, 3, 0, 3, 38400, 5, 0, 0, -1, {}, false},
        {"rate change keeps the port", {3}, {{3, 5}}, 0, {-1, 7}, 3, 0, 3, 115200, 7, 3, 38400, 5, {}, false},
        {"port change", {3, 4}, {{3, 5}}, 0, {4, -1}, 3, 0, 4, 38400, 5, 3, 38400, 5, {}, false},
        {"failing port falls back to the previous one",
         {3},
         {{3, 5}},
         0,
         {9, -1},
         3,
         0,
         3,
         38400,
         5,
         3,
         38400,
         5,
         {kUnable9},
         false},
        {"fallback keeps the previous code",
         {3},
         {{3, 6}},
         0,
         {9, 7},
         3,
         0,
         3,
         57600,
         6,
         3,
         57600,
         6,
         {kUnable9},
         false},
        {"failing fallback leaves the port offline",
         {3},
         {{3, 5}},
         3,
         {9, -1},
         3,
         1,
         0,
         0,
         -1,
         3,
         38400,
         5,
         {kUnable9, kUnable3},
         false},
        {"failing first open has nothing to fall back to",
         {},
         {},
         0,
         {9, -1},
         3,
         1,
         0,
         0,
         -1,
         0,
         0,
         -1,
         {kUnable9},
         false},
        {"flags 0: no pop-up and no fallback", {3}, {{3, 5}}, 0, {9, -1}, 0, 1, 0, 0, -1, 3, 38400, 5, {}, false},
        {"code -1 after a close takes the previous rate",
         {3},
         {{3, 7}, {-1, -1}},
         0,
         {3, -1},
         3,
         0,
         3,
         115200,
         7,
         3,
         115200,
         7,
         {},
         false},
        {"code without a rate is refused", {3}, {{3, 5}}, 0, {3, 11}, 3, 1, 3, 38400, 5, 0, 0, -1, {}, true},
    };
}

// GoogleTest finds this overload by the argument's type and prints the legend in place of the raw
// bytes of the struct.
void PrintTo(const OpenCase &c, std::ostream *os) { *os << c.legend; }

class OpenRules : public CommsTest, public ::testing::WithParamInterface<OpenCase> {};

// Runs the earlier opens, then makes the one call under test and checks everything it may change:
// the result, the port entry, the device's rate, the pop-ups and the buffers.
TEST_P(OpenRules, ResultEntryPopupsAndBuffers) {
    const OpenCase &c = GetParam();
    for (int p : c.present) MemorySerialAddPort(p);
    for (const OpenStep &s : c.before) {
        if (s.port == -1 && s.code == -1)
            CloseCommPort(0);
        else
            ASSERT_EQ(OpenCommPort(0, s.port, s.code, OPEN_AS_USER), 0);
    }
    // Removed only after the earlier opens have succeeded, so the port is saved as the previous
    // one and yet cannot be opened again as a fallback.
    if (c.removeBeforeCall) MemorySerialRemovePort(c.removeBeforeCall);
    // Clearing and marking come after the earlier opens, because an open that takes effect resets
    // the buffers. What is seen below then belongs to the call under test alone.
    ToolkitClearPopups();
    MarkBuffers();
    int result = OpenCommPort(0, c.call.port, c.call.code, c.flags);
    if (c.result == 0)
        EXPECT_EQ(result, 0);
    else
        EXPECT_NE(result, 0);
    EXPECT_EQ(GetPortNumber(0), c.port);
    EXPECT_EQ(GetPortBaudRate(0), c.rate);
    EXPECT_EQ(GetPortBaudCode(0), c.code);
    // The entry could claim a rate the device was never given, so the backend is asked too, but
    // only when a port should be open.
    if (c.port != 0) {
        EXPECT_EQ(MemorySerialBaudRate(c.port), c.rate);
    }
    const CommPortEntry *e = GetCommPortEntry(0);
    EXPECT_EQ(e->previousPortNumber, c.previousPort);
    EXPECT_EQ(e->previousBaudRate, c.previousRate);
    EXPECT_EQ(e->previousBaudCode, c.previousCode);
    const std::vector<PopupRecord> &popups = ToolkitPopups();
    // Stops the test on a wrong count, as the loop indexes both lists.
    ASSERT_EQ(popups.size(), c.popupTexts.size());
    for (size_t i = 0; i < popups.size(); ++i) {
        // The fixed text, then the reason, which is also the title.
        EXPECT_EQ(popups[i].text, c.popupTexts[i] + std::string("\n\n") + popups[i].title);
        EXPECT_NE(popups[i].title.find("mem"), std::string::npos) << "title names the device: " << popups[i].title;
    }
    EXPECT_EQ(BuffersKept(), c.buffersKept);
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenRules, ::testing::ValuesIn(OpenCases()), LegendName());

TEST_F(CommsTest, FallbackWaitsHalfASecond) {
    MemorySerialAddPort(3);
    ASSERT_EQ(OpenCommPort(0, 3, 5, OPEN_AS_USER), 0);
    // The fake clock shows the wait as a jump in Timer, so the test itself does not sleep. The
    // bound is a little under 0.5 to leave room for rounding.
    double before = Timer();
    OpenCommPort(0, 9, -1, OPEN_AS_USER);
    EXPECT_GE(Timer() - before, 0.4999);
}

TEST_F(CommsTest, CloseSavesThePreviousSetting) {
    MemorySerialAddPort(3);
    EXPECT_EQ(CloseCommPort(0), -1);  // nothing open
    ASSERT_EQ(OpenCommPort(0, 3, 6, OPEN_AS_USER), 0);
    EXPECT_EQ(CloseCommPort(0), 0);
    EXPECT_EQ(GetPortNumber(0), 0);
    EXPECT_EQ(GetPortBaudRate(0), 0);
    EXPECT_EQ(GetPortBaudCode(0), -1);
    EXPECT_FALSE(MemorySerialIsOpen(3));
    // Code -1 takes the rate saved by the close, 57600, and not the 38400 a first open would get.
    EXPECT_EQ(OpenCommPort(0, 3, -1, OPEN_AS_USER), 0);
    EXPECT_EQ(GetPortBaudRate(0), 57600);
}

// ---------------------------------------------------------------- Port loss

struct LossCase {
    const char *legend;
    // Tells which call meets the loss first, a write or a read.
    bool onWrite;
};

// The case by its legend: test names stay the same from build to build.
void PrintTo(const LossCase &c, std::ostream *os) { *os << c.legend; }

class PortLoss : public CommsTest, public ::testing::WithParamInterface<LossCase> {};

TEST_P(PortLoss, OfflineWithOnePopup) {
    MemorySerialAddPort(3);
    ASSERT_EQ(OpenCommPort(0, 3, 5, OPEN_AS_USER), 0);
    // Two bytes arrive and one is read before the loss, so a byte is still waiting when the port
    // goes away.
    MemorySerialInject(3, "ab");
    ASSERT_EQ(ReadCommsData(0), 'a');
    MemorySerialLosePort(3);
    int r;
    if (GetParam().onWrite) {
        r = WriteCommsData(0, 'x');
    } else {
        EXPECT_EQ(ReadCommsData(0), 'b');  // already received before the loss
        // The waiting byte has been handed out, so this is the read that finds the port gone.
        r = ReadCommsData(0);
    }
    EXPECT_LT(r, 0);
    EXPECT_EQ(GetPortNumber(0), 0);
    EXPECT_EQ(GetPortBaudRate(0), 38400);  // only the number is cleared
    EXPECT_EQ(GetPortBaudCode(0), 5);
    // Later calls find the port offline and return -1 without another pop-up, as the count below
    // shows.
    EXPECT_EQ(ReadCommsData(0), -1);
    EXPECT_EQ(WriteCommsData(0, 'y'), -1);
    ASSERT_EQ(ToolkitPopups().size(), 1u);
    EXPECT_EQ(ToolkitPopups()[0].title, "Comms Port Error");
    EXPECT_EQ(ToolkitPopups()[0].text, kLossText);
}

// The legends serve directly as test names, so they may hold only letters, digits and underscores
// and must differ from one another.
INSTANTIATE_TEST_SUITE_P(Cases, PortLoss, ::testing::Values(LossCase{"read", false}, LossCase{"write", true}),
                         [](const ::testing::TestParamInfo<LossCase> &info) { return info.param.legend; });

TEST_F(CommsTest, ReopenAfterLossWorks) {
    MemorySerialAddPort(3);
    ASSERT_EQ(OpenCommPort(0, 3, 5, OPEN_AS_USER), 0);
    MemorySerialLosePort(3);
    // The loss is noticed by this write, which takes the port offline; the byte is not kept for
    // later, so only "z" is found at the end.
    EXPECT_LT(WriteCommsData(0, 'x'), 0);
    MemorySerialAddPort(3);  // plugged in again
    // No rate is named, as when the port is simply picked again.
    EXPECT_EQ(OpenCommPort(0, 3, -1, OPEN_AS_USER), 0);
    EXPECT_EQ(WriteCommsData(0, 'z'), 1);
    EXPECT_EQ(MemorySerialTakeWritten(3), "z");
}

// ---------------------------------------------------------------- Reads and writes

TEST_F(CommsTest, ReadRules) {
    EXPECT_EQ(ReadCommsData(0), -1);  // offline
    EXPECT_EQ(GetRxPortStatus(0), -1);
    MemorySerialAddPort(3);
    ASSERT_EQ(OpenCommPort(0, 3, 5, OPEN_AS_USER), 0);
    EXPECT_EQ(ReadCommsData(0), -1);  // empty queue
    EXPECT_EQ(GetPortNumber(0), 3);
    // The length is given because the first byte is zero, which would otherwise end the string at
    // once.
    std::string bytes("\x00\xFFz", 3);
    MemorySerialInject(3, bytes);
    EXPECT_EQ(GetRxPortActivity(0), 1);
    EXPECT_EQ(ReadCommsData(0), 0x00);
    // Bytes come back as 0 to 255, so 0xFF is 255 and cannot be taken for the -1 that means no
    // data.
    EXPECT_EQ(ReadCommsData(0), 0xFF);
    // A line error delays the read by one call and is not reported further.
    MemorySerialInjectLineErrors(3, COMSTAT_PARITY);
    EXPECT_EQ(ReadCommsData(0), -1);
    EXPECT_EQ(ReadCommsData(0), 'z');
    EXPECT_EQ(GetRxPortActivity(0), 0);
    EXPECT_TRUE(ToolkitPopups().empty());
}

TEST_F(CommsTest, DirectFramingWritesTheWholeSentence) {
    MemorySerialAddPort(3);
    ASSERT_EQ(OpenCommPort(0, 3, 5, OPEN_AS_USER), 0);
    // The buffer has room for the framing, which is written into it: the body grows from 10 to 15
    // characters. The dollar sign goes out on the line but is not put into the buffer. The
    // checksum 7C is the exclusive-or of the characters in "PQVRRCE,01".
    char body[32] = "PQVRRCE,01";
    PutFullTxStringDirect(body);
    EXPECT_STREQ(body, "PQVRRCE,01*7C\r\n");
    EXPECT_EQ(MemorySerialTakeWritten(3), "$PQVRRCE,01*7C\r\n");
    EXPECT_EQ(GetTxNum(), 0);       // not through the ring
    // Ten characters and the closing zero fill this array exactly, so it must come back unchanged
    // while the line still carries the complete sentence.
    char tight[11] = "PQVRRCE,01";  // no room for the framing: sent whole anyway
    PutFullTxStringDirect(tight);
    EXPECT_STREQ(tight, "PQVRRCE,01");
    EXPECT_EQ(MemorySerialTakeWritten(3), "$PQVRRCE,01*7C\r\n");
}

TEST_F(CommsTest, DirectSendingIsOneWriteASentence) {
    struct Case {
        const char *legend;
        // A bytesPerWrite of 0 sets no limit. Stalls is the number of write calls that take
        // nothing before the device accepts data again.
        int bytesPerWrite, stalls;
        // The framed sentence is 16 bytes long. At 5 bytes a write it goes out as 5, 5, 5 and 1,
        // which makes 4 calls; a single stall adds one call to the usual one.
        int writes;  // write calls for the sentence
    } cases[] = {
        {"the device takes it all", 0, 0, 1},
        {"the device takes 5 bytes a write", 5, 0, 4},
        {"the device's queue is full once", 0, 1, 2},
    };
    MemorySerialAddPort(3);
    ASSERT_EQ(OpenCommPort(0, 3, 5, OPEN_AS_USER), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.legend);
        MemorySerialLimitWrites(3, c.bytesPerWrite, c.stalls);
        // The backend's count runs on over the cases, so only the difference belongs to this
        // sentence.
        int before = MemorySerialWriteCalls(3);
        char body[32] = "PQVRRCE,01";
        PutFullTxStringDirect(body);
        EXPECT_EQ(MemorySerialTakeWritten(3), "$PQVRRCE,01*7C\r\n");
        EXPECT_EQ(MemorySerialWriteCalls(3) - before, c.writes);
        PutTxStringDirect("PQVRRCO,KnockTwice\r\n");  // unframed, as to the bootloader
        EXPECT_EQ(MemorySerialTakeWritten(3), "$PQVRRCO,KnockTwice\r\n");
        EXPECT_EQ(GetPortNumber(0), 3);
        EXPECT_TRUE(ToolkitPopups().empty());
    }
    // A queue that never drains: the port is given up, once, as a lost one.
    MemorySerialLimitWrites(3, 0, 1000);
    char body[32] = "PQVRRCE,01";
    PutFullTxStringDirect(body);
    // The port is already offline here; this send must neither write nor show a second pop-up.
    PutTxStringDirect("PQVRRCO,KnockTwice\r\n");
    EXPECT_EQ(GetPortNumber(0), 0);
    ASSERT_EQ(ToolkitPopups().size(), 1u);
    EXPECT_EQ(ToolkitPopups()[0].title, "Comms Port Error");
}

TEST_F(CommsTest, DirectSendingToALostPortReportsTheLossOnce) {
    MemorySerialAddPort(3);
    ASSERT_EQ(OpenCommPort(0, 3, 5, OPEN_AS_USER), 0);
    MemorySerialLosePort(3);
    char body[32] = "PQVRRCE,01";
    PutFullTxStringDirect(body);
    // The first send has reported the loss and cleared the port number, so this one has to stay
    // silent.
    PutTxStringDirect("PQVRRCO,KnockTwice\r\n");
    EXPECT_EQ(GetPortNumber(0), 0);
    ASSERT_EQ(ToolkitPopups().size(), 1u);
    EXPECT_EQ(ToolkitPopups()[0].title, "Comms Port Error");
    EXPECT_EQ(MemorySerialTakeWritten(3), "");
}

// ---------------------------------------------------------------- Rate search

// Reads every 125 ms, offset by 62.5 ms from the open, so that no read falls
// on a limit of the rules; the times are exact in binary.
struct SearchStep {
    double atSeconds;  // after the open
    int rate;          // the rate open from then on
};

struct SearchCase {
    const char *legend;
    bool errorsAfterCycle;  // framing errors go on after the 115200 step
    std::vector<SearchStep> changes;
    // Counted by the backend, so a reopen at an unchanged rate would show up here although the
    // list of changes would miss it.
    int openCount;  // opens in the whole run, the first one included
};

// The changes are 15.125 seconds apart, that is 121 reads of 125 ms. With errors throughout, the
// search goes round again and takes 4800 at 108.9375. On the quiet line it still returns to 38400
// at 93.8125 and then stays there. Each change is one open, and the first open is added: 7 changes
// make 8 opens, and 6 make 7.
std::vector<SearchCase> SearchCases(void) {
    const std::vector<SearchStep> cycle = {{18.1875, 4800},  {33.3125, 57600},  {48.4375, 9600},
                                           {63.5625, 19200}, {78.6875, 115200}, {93.8125, 38400}};
    SearchCase withErrors{"errors throughout", true, cycle, 0};
    withErrors.changes.push_back({108.9375, 4800});
    withErrors.openCount = static_cast<int>(withErrors.changes.size()) + 1;
    SearchCase quiet{"line quiet after the cycle", false, cycle, 0};
    quiet.openCount = static_cast<int>(quiet.changes.size()) + 1;
    return {withErrors, quiet};
}

void PrintTo(const SearchCase &c, std::ostream *os) { *os << c.legend; }

class RateSearch : public CommsTest, public ::testing::WithParamInterface<SearchCase> {};

// Polls the port as the program would, feeding framing errors before the reads, and notes the time
// of each change of rate.
TEST_P(RateSearch, StepsThroughTheSequenceAndRestarts) {
    const SearchCase &c = GetParam();
    MemorySerialAddPort(3);
    ASSERT_EQ(OpenCommPort(0, 3, 5, OPEN_AS_USER), 0);
    double opened = Timer();
    std::vector<SearchStep> seen;
    int rate = GetPortBaudRate(0);
    // Half a period, so that the reads fall at 0.0625, 0.1875 and so on after the open.
    ToolkitAdvanceClock(62.5);
    bool cycleDone = false;
    // Long enough for the step at 108.9375 and too short for another one 15.125 seconds later.
    while (Timer() - opened < 115.0) {
        // Set on the first pass after the 115200 step has been recorded; from then on the quiet
        // case injects no more errors.
        if (!seen.empty() && seen.back().rate == 115200) cycleDone = true;
        if (c.errorsAfterCycle || !cycleDone) MemorySerialInjectLineErrors(3, COMSTAT_FRAMING);
        ReadCommsData(0);
        // Only a different rate is recorded, so a step that selects the current rate again leaves
        // no entry.
        if (GetPortBaudRate(0) != rate) {
            rate = GetPortBaudRate(0);
            seen.push_back({Timer() - opened, rate});
        }
        ToolkitAdvanceClock(125.0);
    }
    ASSERT_EQ(seen.size(), c.changes.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].rate, c.changes[i].rate);
        EXPECT_DOUBLE_EQ(seen[i].atSeconds, c.changes[i].atSeconds);
    }
    // The first step selects 38400 again: nothing is reopened for it.
    EXPECT_EQ(MemorySerialOpenCount(3), c.openCount);
    EXPECT_EQ(GetPortNumber(0), 3);
    EXPECT_TRUE(ToolkitPopups().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, RateSearch, ::testing::ValuesIn(SearchCases()), LegendName());

// Most drivers count no framing errors: the serial layer then tells a line
// read at the wrong rate by its bytes. The search must step on its usual
// schedule on such a line, and stay on a line that carries good sentences.
struct LineCase {
    const char *legend;
    std::string every125ms;  // what arrives between two reads
    // Left empty when the search must stay at 38400.
    std::vector<int> rates;  // the rates the search opens in the first 52 s
};

// Frames a body with its checksum, the exclusive-or of its characters as two hex digits.
// "GPGGA,1,2" gives 55, so the result is "$GPGGA,1,2*55" and a line end. A body of up to 89
// characters fits; a longer one would be cut short.
std::string Sentence(const char *body) {
    unsigned sum = 0;
    // The cast keeps a character with the top bit set from being sign-extended, which would print
    // more than two digits.
    for (const char *c = body; *c; ++c) sum ^= static_cast<unsigned char>(*c);
    char text[96];
    std::snprintf(text, sizeof text, "$%s*%02X\r\n", body, sum);
    return text;
}

// The second line is plain text whose checksum is wrong: "GPGGA,1" gives 4B, not 00. The last one
// ends in a byte with the top bit set, yet its good sentences must outweigh that and hold the
// rate.
std::vector<LineCase> LineCases(void) {
    return {
        {"bytes with the top bit set", std::string("\x8A\xF1\x3C\xC7\x99\x05"), {4800, 57600, 9600}},
        {"7-bit text without a good sentence", "$GPGGA,1*00\r\n", {4800, 57600, 9600}},
        {"good sentences", Sentence("GPGGA,1,2"), {}},
        {"good sentences with a noise byte", Sentence("GPGGA,1,2") + "\xE5", {}},
    };
}

void PrintTo(const LineCase &c, std::ostream *os) { *os << c.legend; }

class WrongRateLine : public CommsTest, public ::testing::WithParamInterface<LineCase> {};

// Injects bytes only, never a line error, so a change of rate can come only from what the bytes
// look like.
TEST_P(WrongRateLine, FeedsTheSearchWithoutDriverErrors) {
    const LineCase &c = GetParam();
    MemorySerialAddPort(3);
    ASSERT_EQ(OpenCommPort(0, 3, 5, OPEN_AS_USER), 0);
    double opened = Timer();
    std::vector<int> rates;
    std::vector<double> times;
    ToolkitAdvanceClock(62.5);
    while (Timer() - opened < 52.0) {
        MemorySerialInject(3, c.every125ms);
        // The reading is all in the loop condition: it drains the line until a call returns no
        // data. The longest text here is 16 bytes, so the limit of 64 only guards against an
        // endless loop.
        for (int i = 0; i < 64 && ReadCommsData(0) >= 0; ++i) {
        }
        // Before the first change the comparison is with 38400, the rate of the open above.
        if (GetPortBaudRate(0) != (rates.empty() ? 38400 : rates.back())) {
            rates.push_back(GetPortBaudRate(0));
            times.push_back(Timer() - opened);
        }
        ToolkitAdvanceClock(125.0);
    }
    EXPECT_EQ(rates, c.rates);
    // The schedule of the search itself: 38400 kept at the first step after
    // 15 s, 4800 more than 3 s later, then one step per 15 s.
    const double due[] = {18.0, 33.0, 48.0};
    // The comparison of rates above does not stop the test, so the index is also held within the
    // three due times. For good sentences the list should be empty and nothing is checked here.
    for (size_t i = 0; i < times.size() && i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(times[i], due[i]);
        // The window is wider than the exact times of RateSearch, and its end for the third step,
        // 50.5 seconds, still lies within the 52-second run.
        EXPECT_LT(times[i], due[i] + 2.5);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WrongRateLine, ::testing::ValuesIn(LineCases()), LegendName());

TEST_F(CommsTest, SearchOffWhenDisabled) {
    SelectAutoBaudMode(0, 0, EVENT_COMMIT, nullptr, 0, 0);  // not its event
    EXPECT_EQ(GetAutoBaudMode(), 1);
    SelectAutoBaudMode(0, 0, EVENT_LEFT_CLICK, nullptr, 0, 0);
    EXPECT_EQ(GetAutoBaudMode(), 0);
    MemorySerialAddPort(3);
    ASSERT_EQ(OpenCommPort(0, 3, 5, OPEN_AS_USER), 0);
    // 400 reads, 250 ms apart, cover 100 seconds of errors, in which an active search would have
    // changed the rate several times.
    for (int i = 0; i < 400; ++i) {
        MemorySerialInjectLineErrors(3, COMSTAT_FRAMING);
        ReadCommsData(0);
        ToolkitAdvanceClock(250.0);
    }
    EXPECT_EQ(GetPortBaudRate(0), 38400);
    // One open in all shows that the port was not even reopened at the same rate.
    EXPECT_EQ(MemorySerialOpenCount(3), 1);
    SelectAutoBaudMode(0, 0, EVENT_LEFT_CLICK, nullptr, 0, 0);
    EXPECT_EQ(GetAutoBaudMode(), 1);
}

}  // namespace
