// The KMX-D inclusion-list transfer against a scripted unit on the in-memory
// serial line: the exact sentences, the acknowledgement waits, the failure
// budget shared by all lines, and the log lines of each outcome.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/panels/PanelHandles.h"
#include "app/toolkit/Toolkit.h"
#include "app/toolkit/ToolkitTest.h"
#include "hardware/UIRHardware.h"
#include "link/BufferHandler.h"
#include "link/Comms.h"
#include "settings/FlashDownloadKMXD.h"
#include "settings/InclusionImage.h"
#include "support/MemorySerial.h"
#include "support/UiFixture.h"

namespace {

// A unit that answers each "PQVRRCI" sentence it reads with "PQVRACI"
// unless the script says to stay silent for that sentence (counted from 0).
class ScriptedUnit {
  public:
    // The index counts sentences received, so a resent line gets a new one. A script keyed on the
    // index silences one sending; a script keyed on the text silences each resend as well.
    std::function<bool(int index, const std::string &sentence)> acknowledge = [](int, const std::string &) {
        return true;
    };
    std::vector<std::string> received;

    // Installed as the serial line's poll hook. Moving the clock at each poll lets a wait for a
    // withheld acknowledgement run out without real time passing.
    void Poll() {
        ToolkitAdvanceClock(1.0);
        pending += MemorySerialTakeWritten(3);
        size_t end;
        // A read may end in the middle of a sentence; the rest stays in pending until its line end
        // arrives.
        while ((end = pending.find("\r\n")) != std::string::npos) {
            std::string sentence = pending.substr(0, end + 2);
            pending.erase(0, end + 2);
            int index = static_cast<int>(received.size());
            received.push_back(sentence);
            if (acknowledge(index, sentence)) MemorySerialInject(3, Framed("PQVRACI"));
        }
    }

  private:
    std::string pending;
};

// Index 0 is the newest log line, so counting down gives the text oldest first. Lines holding a
// single space are left out.
std::string LogText(void) {
    std::string text;
    for (int i = LogLines() - 1; i >= 0; --i)
        if (LogLine(i) != " ") text += LogLine(i) + "\n";
    return text;
}

class KmxdTransferTest : public UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        ASSERT_EQ(OpenCommPort(0, 3, 5, OPEN_AS_USER), 0);
        // A transfer job keeps the idle tick off the port, so that only its
        // waits read the acknowledgements.
        SetCtrlAttribute(_Main, MAIN_IDLE_TIMER, ATTR_ENABLED, 0);
        MemorySerialSetPollHook([this] { unit.Poll(); });
        // What opening the port wrote is thrown away; otherwise it could count as received and
        // index 0 would no longer be the erase.
        MemorySerialTakeWritten(3);
        ResetConnectionStatusCallback(0, 0, EVENT_COMMIT, nullptr, 0, 0);
        InclusionListData none[NO_INCL_CHANNELS];
        std::memset(none, 0, sizeof none);
        // A list that passes nothing makes six data lines, the L=6 of the expected log texts.
        // Tests that need another list rebuild the image themselves.
        BuildInclusionListImage(none, &image);
    }
    void TearDown() override {
        // The hook captures this fixture, so it goes before the port and the unit do.
        MemorySerialSetPollHook(nullptr);
        UiFixture::TearDown();
    }
    ScriptedUnit unit;
    InclusionListImage image;
};

// One erase (01), six lines (02) and one CRC (03) make the eight sentences. The erase takes index
// 0, so line n is found at received[n + 1].
TEST_F(KmxdTransferTest, SendsEraseLinesAndCrcAsSentences) {
    EXPECT_EQ(TransferHandlerKMXD(&image), 1);
    // Nothing passed: lines 0..5, then the CRC 0x0033.
    ASSERT_EQ(unit.received.size(), 8u);
    EXPECT_EQ(unit.received[0], Framed("PQVRRCI,01"));
    EXPECT_EQ(unit.received[1], Framed("PQVRRCI,020000FEFEFEFEFEFEFEFEFEFEFFFFFFFFFFFF"));
    EXPECT_EQ(unit.received[5], Framed("PQVRRCI,020400FFFFFFFFFFFFFFFF0000000000000000"));
    EXPECT_EQ(unit.received[6], Framed("PQVRRCI,0205000000FFFFFFFFFFFFFFFFFFFFFFFFFFFF"));
    EXPECT_EQ(unit.received[7], Framed("PQVRRCI,030033"));
    EXPECT_EQ(LogText(),
              " Erased KMX's Inclusion List successfully\n"
              " Sending KMX's Inclusion list data...\n"
              " KMX's Inclusion list sent successfully [L=6][E=0]\n"
              " Sending KMX's Inclusion list validatation...\n"
              " KMX's Inclusion list validated successfully\n");
}

TEST_F(KmxdTransferTest, LineNumbersGoLowByteFirst) {
    InclusionListData all[NO_INCL_CHANNELS];
    std::memset(all, 1, sizeof all);
    BuildInclusionListImage(all, &image);
    // Called directly, the data step sends neither erase nor CRC, so here received[n] is line n.
    EXPECT_EQ(DataTransferHandlerKMXD(&image), 0);
    EXPECT_EQ(GetKMXDLinesToSend(), 199);
    ASSERT_EQ(unit.received.size(), 199u);
    EXPECT_EQ(unit.received[0].substr(0, 15), "$PQVRRCI,020000");
    EXPECT_EQ(unit.received[198].substr(0, 15), "$PQVRRCI,02C600");
}

struct FaultCase {
    const char *legend;
    std::function<bool(int, const std::string &)> acknowledge;
    // 1 is success; -11, -21 and -31 mean that the erase, a line or the CRC went unacknowledged.
    int result;
    int sent;  // sentences the unit received
    std::string lastLog;
};

void PrintTo(const FaultCase &c, std::ostream *os) { *os << c.legend; }

class KmxdFaultTest : public KmxdTransferTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(KmxdFaultTest, ReportsWhatTheUnitAcknowledged) {
    const FaultCase &c = GetParam();
    unit.acknowledge = c.acknowledge;
    EXPECT_EQ(TransferHandlerKMXD(&image), c.result);
    EXPECT_EQ(static_cast<int>(unit.received.size()), c.sent);
    EXPECT_EQ(LogLine(0), c.lastLog);
}

// The number is the start of the line number in hex, low byte first; an empty one matches any data
// line.
bool IsLine(const std::string &s, const char *number) {
    std::string prefix = std::string("$PQVRRCI,02") + number;
    return s.compare(0, prefix.size(), prefix) == 0;
}

INSTANTIATE_TEST_SUITE_P(
    Inclusion, KmxdFaultTest,
    ::testing::Values(FaultCase{"erase not acknowledged", [](int i, const std::string &) { return i != 0; }, -11, 1,
                                " Error during Erase of KMX's Inclusion List, no Rx acknowledge"},
                      FaultCase{"one line's acknowledgement dropped", [](int i, const std::string &) { return i != 3; },
                                1, 9, " KMX's Inclusion list validated successfully"},
                      FaultCase{"every line dropped once",
                                [](int, const std::string &s) {
                                    // A resend repeats the text just before it, so the second
                                    // sending is acknowledged. Neighbouring lines differ at least
                                    // in their line number and are not mistaken for resends.
                                    static std::string last;
                                    bool again = s == last;
                                    last = s;
                                    return !IsLine(s, "") || again;
                                },
                                1, 14, " KMX's Inclusion list validated successfully"},
                      FaultCase{"line acknowledgements dropped always",
                                [](int, const std::string &s) { return s.compare(0, 11, "$PQVRRCI,02") != 0; }, -21,
                                101, " Error during send of Inclusion List [L=6][E=100]"},
                      FaultCase{
                          "the budget is shared by all lines",
                          // Line 0 fails 99 times, line 1 once: the transfer stops there.
                          [](int i, const std::string &s) { return !(IsLine(s, "00") && i <= 99) && !IsLine(s, "01"); },
                          -21, 102, " Error during send of Inclusion List [L=6][E=100]"},
                      FaultCase{"CRC not acknowledged",
                                [](int, const std::string &s) { return s.compare(0, 11, "$PQVRRCI,03") != 0; }, -31, 8,
                                " Error during CRC send of KMX's Inclusion List, no Rx acknowledge"}),
    [](const ::testing::TestParamInfo<FaultCase> &info) {
        // GoogleTest accepts only letters, digits and underscores in these names, and they must
        // differ from one another.
        std::string name;
        for (const char *p = info.param.legend; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST_F(KmxdTransferTest, APulledPortFailsTheTransfer) {
    // Once the port is gone nothing polls the line, so the wait that finds
    // the loss runs out on the real clock; the later ones end at once.
    ToolkitUseRealClock();
    unit.acknowledge = [](int i, const std::string &) {
        if (i == 2) MemorySerialLosePort(3);
        return i < 2;
    };
    EXPECT_EQ(TransferHandlerKMXD(&image), -21);
    EXPECT_EQ(LogLine(0), " Error during send of Inclusion List [L=6][E=100]");
    // One pop-up tells of the lost port.
    EXPECT_EQ(ToolkitPopups().size(), 1u);
    // The other tests time their waits by Poll moving the fake clock.
    ToolkitUseFakeClock(1000.0);
}

}  // namespace
