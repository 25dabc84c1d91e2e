// Receive dispatch, the status and error decoders, the hardware-information
// requests, the channel store and the received-data view.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "app/panels/PanelHandles.h"
#include "app/panels/WindowTable.h"
#include "hardware/UIRHardware.h"
#include "hardware/UnitIdentity.h"
#include "hardware/UnitStatus.h"
#include "link/BufferDispatch.h"
#include "link/Timers.h"
#include "support/HardwareFixture.h"
#include "transfer/UIRFlash.h"

namespace {

// Receive runs the dispatch after each sentence. Tests that need several sentences waiting at
// once, or a wrong checksum, call FeedBytes themselves and then SeperateNMEAChannels once.
class DispatchTest : public HardwareFixture {
  protected:
    void Receive(const std::string &body, char start = '$') {
        FeedBytes(Framed(body, start));
        SeperateNMEAChannels();
    }
    // Every sentence queued for sending, framed.
    std::string Sent(void) {
        // Reading takes the bytes out of the transmit queue, so each call returns only what was
        // queued since the one before. Tests rely on this when they expect an empty string after
        // an earlier Sent().
        std::string out;
        for (int b = GetTxByte(); b >= 0; b = GetTxByte()) out += static_cast<char>(b);
        return out;
    }
    std::string View(int ring, int maxLines = 60) {
        // The last argument, 1, asks for the text even when nothing new has arrived. An empty ring
        // still gives a null pointer, which has to be replaced because a std::string cannot be
        // built from null.
        const char *text = GetRxNmeaBoxAsString(ring, maxLines, 1);
        return text ? text : "<null>";
    }
};

// ------------------------------------------------------------ tables

TEST(DispatchTables, PrefixesAreUniqueAndNoneHidesALaterOne) {
    int n = 0;
    const DispatchRow *rows = GetDispatchTable(&n);
    ASSERT_GT(n, 0);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(rows[i].tag);
        EXPECT_LE(std::strlen(rows[i].tag), static_cast<size_t>(NMEA_HEADER_LEN));
        EXPECT_NE(rows[i].take, nullptr);
        // Compares over the length of the earlier tag only, so "PQVRIH" ahead of "PQVRIHS" fails,
        // while the opposite order passes because the seventh character differs from the
        // terminator. Two equal tags fail as well.
        for (int j = i + 1; j < n; ++j)
            EXPECT_NE(std::strncmp(rows[i].tag, rows[j].tag, std::strlen(rows[i].tag)), 0) << "hides " << rows[j].tag;
    }
}

// Full tags are seven characters; the six-character rows stand for a
// family's letters without a row of their own and decode nothing, so
// every letter the unit sends with meaning needs a full-tag row above.
TEST(DispatchTables, FullTagsCarryTheDecodersFamiliesComeAfterTheirTags) {
    int n = 0;
    const DispatchRow *rows = GetDispatchTable(&n);
    std::set<std::string> tags;
    for (int i = 0; i < n; ++i) {
        std::string tag = rows[i].tag;
        SCOPED_TRACE(tag);
        EXPECT_TRUE(tags.insert(tag).second);
        EXPECT_EQ(tag.compare(0, 4, "PQVR"), 0);
        EXPECT_TRUE(tag.size() == 7 || tag.size() == 6);
        if (tag.size() == 6) {
            EXPECT_EQ(rows[i].decode, nullptr);
            // A full tag found after its six-letter family row would never be reached, since the
            // family row matches the same sentence first.
            for (int j = i + 1; j < n; ++j) EXPECT_NE(std::string(rows[j].tag).compare(0, 6, tag), 0);
        }
    }
    for (const char *tag : {"PQVRIHS", "PQVRIHL", "PQVRIHP", "PQVRIHI", "PQVRIHN", "PQVRMTB", "PQVRMTD", "PQVRMTI"}) {
        SCOPED_TRACE(tag);
        // This has to be checked apart from the loop below, which passes without testing anything
        // when the tag is not in the table.
        EXPECT_TRUE(tags.count(tag));
        for (int i = 0; i < n; ++i) {
            if (std::string(rows[i].tag) == tag) {
                EXPECT_NE(rows[i].decode, nullptr);
            }
        }
    }
}

TEST(DispatchTables, StatusLayoutStaysInsideFieldsAndArrays) {
    int n = 0;
    const StatusLayoutRow *rows = GetStatusLayoutTable(&n);
    std::set<std::pair<size_t, int>> seen;
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        // Counting the tag as field 0, the unit, the status type and the product fill fields 1 to
        // 3, so the first value can be no earlier than field 4.
        EXPECT_GE(rows[i].firstField, 4);
        // The checksum takes the field after the last value.
        EXPECT_LE(rows[i].firstField + rows[i].count, NO_SENTENCE_FIELDS - 1);
        EXPECT_LE(rows[i].count, rows[i].capacity);
        // The offset is in bytes from the start of SystemStatusInfo and each entry takes four
        // bytes. The whole capacity has to fit in the record, not just the count in use.
        EXPECT_LE(rows[i].offset + 4u * static_cast<size_t>(rows[i].capacity), sizeof(SystemStatusInfo));
        // The insert fails if one layout and type fill the same array twice. Layout and type are
        // packed into one number, so layout 1 with type 3 gives 13; this stays unique as long as
        // types are below 10.
        EXPECT_TRUE(seen.insert({rows[i].offset, rows[i].layout * 10 + rows[i].statusType}).second);
    }
}

// ------------------------------------------------------------ routing

struct RouteCase {
    const char *legend;
    std::vector<std::string> bodies;
    // The ring whose view is compared, which need not be the last one selected: the first case
    // ends on channel 3 but looks at ring 2.
    int channel;
    std::string expectedView;  // channel ring's view, newest first
};

TEST_F(DispatchTest, ChannelIndicatorRoutesData) {
    const std::string rmc = Framed("GPRMC,1"), gga = Framed("GPGGA,2"), mwv = Framed("WIMWV,3");
    // The rings keep a sentence through its CR, while Framed also adds the LF, so the last
    // character is dropped before comparing.
    auto line = [](const std::string &s) { return s.substr(0, s.size() - 1); };  // up to the CR
    const RouteCase cases[] = {
        {"channel 2 then 3", {"PQVRICI,2", "GPRMC,1", "PQVRICI,3", "GPGGA,2"}, 2, line(rmc)},
        {"channel 3 holds the second", {"PQVRICI,2", "GPRMC,1", "PQVRICI,3", "GPGGA,2"}, 3, line(gga)},
        {"7 keeps the channel", {"PQVRICI,1", "PQVRICI,7", "WIMWV,3"}, 1, line(mwv)},
        {"0 keeps the channel", {"PQVRICI,4", "PQVRICI,0", "WIMWV,3"}, 4, line(mwv)},
        {"no indicator: no channel", {"WIMWV,3"}, 1, "<null>"},
        {"only one digit is read", {"PQVRICI,12", "WIMWV,3"}, 1, line(mwv)},
    };
    for (const RouteCase &c : cases) {
        SCOPED_TRACE(c.legend);
        // Several cases store the same sentence in ring 1, and lines left from an earlier case
        // would show up in the later view.
        FreshBuffers();
        for (const std::string &b : c.bodies) FeedBytes(Framed(b));
        // One call takes all the queued sentences, so a channel change must already apply to the
        // next sentence within the same call: GPRMC goes to ring 2 and GPGGA, two sentences later,
        // to ring 3.
        SeperateNMEAChannels();
        EXPECT_EQ(View(c.channel), c.expectedView);
    }
}

TEST_F(DispatchTest, EverySentenceStaysInTheWholeView) {
    Receive("GPRMC,1");
    Receive("PQVRICI,2");
    Receive("PQVRISS,2A17,3,A,1,2,3,4,5,6,7,8,9,A,B,C,D");
    Receive("GPGGA,2");
    // Ring 0 holds what came in whatever its channel or tag: GPRMC arrived before any channel was
    // chosen, and the status sentence went to a decoder instead of a channel ring.
    std::string all = View(0);
    EXPECT_EQ(all.substr(0, 8), "$GPGGA,2");
    EXPECT_NE(all.find("$PQVRISS"), std::string::npos);
    EXPECT_NE(all.find("$GPRMC,1"), std::string::npos);
    EXPECT_EQ(View(2).substr(0, 8), "$GPGGA,2");
}

TEST_F(DispatchTest, EchoedBootloaderRequestIsDiscarded) {
    Receive("PQVRICI,1");
    Receive("PQVRRCO,secret");
    EXPECT_EQ(View(1), "<null>");
    const SentenceRing *r = GetSentenceRing(0);
    // The channel indicator took slot 0 and the echo slot 1. A start of -1 marks a slot whose
    // sentence is finished, so its text can no longer be reached through it.
    EXPECT_EQ(r->sentenceStart[1], -1);
    EXPECT_EQ(r->tail, 0);  // finished without moving the tail
}

// A family sentence with a letter no row names is read and finished like
// its family; it is not data of the current channel.
TEST_F(DispatchTest, UnknownFamilyLettersAreFinishedNotStored) {
    Receive("PQVRICI,1");
    Receive("PQVRIHX,1,1,A,1");
    Receive("PQVRMTX,1,1");
    Receive("PQVRIX,1");
    // Each Receive fills the next slot, beginning with the indicator in slot 0. Slots 1 and 2 hold
    // the family sentences and are released; "PQVRIX" matches neither family, so slot 3 keeps its
    // start and the sentence goes to channel 1 as data.
    const SentenceRing *r = GetSentenceRing(0);
    EXPECT_EQ(r->sentenceStart[1], -1);
    EXPECT_EQ(r->sentenceStart[2], -1);
    EXPECT_NE(r->sentenceStart[3], -1);
    auto line = [](const std::string &s) { return s.substr(0, s.size() - 1); };  // up to the CR
    EXPECT_EQ(View(1), line(Framed("PQVRIX,1")));
    // The family row still checks the checksum, although it has no decoder: a wrong one is logged
    // under the family's own message.
    FeedBytes("$PQVRMTQ,1*00\r\n");
    SeperateNMEAChannels();
    EXPECT_EQ(LogLine(0), " Memory Test Result corrupted - checksum error");
}

// With nothing new in the ring no sentence is taken, but the checks that
// do not wait for one still run: the second's byte counts are handed over
// and start again from 0, and a unit silent for over 5 s is forgotten.
TEST_F(DispatchTest, EmptyRingRunsOnlyThePeriodicChecks) {
    // The status has to come before the identity, because the first status from a unit clears the
    // hardware information and would wipe an identity received earlier.
    Receive("PQVRISS,2A17,3,A,0,0,0,0,0,0,0,0,0,0,0,0,0");
    Receive("PQVRIHS,335A9,1,A,78,9A58,8000,43D,9A59,4000,FFFF,15F90");
    ASSERT_EQ(GetHardwareDetection(), 1);
    int slot = GetDispatchSlot();
    ASSERT_GT(GetSentenceRing(0)->byteCount, 0);
    // 5001 ms is past both limits, the one second for the byte counts and the five seconds of
    // silence, so a single call has to act on both.
    ToolkitAdvanceClock(5001);
    SeperateNMEAChannels();
    EXPECT_EQ(GetDispatchSlot(), slot);
    EXPECT_EQ(GetSentenceRing(0)->byteCount, 0);
    EXPECT_EQ(GetHardwareDetection(), 0);
    EXPECT_EQ(GetHardwareInfo()->productId, NO_PRODUCT);
}

// ------------------------------------------------------------ silence

const char *kmxdIdentity = "PQVRIHS,335A9,1,A,78,9A58,8000,43D,9A59,4000,FFFF,15F90";

TEST_F(DispatchTest, SilentUnitIsForgottenAfterFiveSeconds) {
    Receive("PQVRISS,2A17,3,A,0,0,0,0,0,0,0,0,0,0,0,0,0");
    Receive(kmxdIdentity);
    ASSERT_EQ(GetHardwareDetection(), 1);
    // Exactly 5000 ms of silence is still tolerated; the unit is forgotten only once the limit is
    // exceeded, one millisecond later.
    ToolkitAdvanceClock(5000);
    SeperateNMEAChannels();
    EXPECT_EQ(GetHardwareDetection(), 1);
    ToolkitAdvanceClock(1);
    SeperateNMEAChannels();
    EXPECT_EQ(GetHardwareDetection(), 0);
    EXPECT_EQ(GetHardwareInfo()->productId, NO_PRODUCT);
}

TEST_F(DispatchTest, CorruptStatusStillCountsAsALiveUnit) {
    Receive("PQVRISS,2A17,3,A,0,0,0,0,0,0,0,0,0,0,0,0,0");
    Receive(kmxdIdentity);
    ToolkitAdvanceClock(4000);
    FeedBytes("$PQVRISS,2A17,3,A,0,0,0,0,0,0,0,0,0,0,0,0,0*00\r\n");
    SeperateNMEAChannels();
    // 8000 ms have now passed since the last good status but only 4000 since the corrupt one. The
    // unit would be forgotten here if a sentence with a bad checksum did not restart the silence
    // timer.
    ToolkitAdvanceClock(4000);
    SeperateNMEAChannels();
    EXPECT_EQ(GetHardwareDetection(), 1);
}

// ------------------------------------------------------------ status decoding

TEST_F(DispatchTest, FirstStatusClearsOnceAndAnotherUnitClearsAgain) {
    Receive("PQVRISS,1,3,A,0,0,0,0,0,0,0,0,0,0,0,0,0");
    Receive(kmxdIdentity);
    Receive("PQVRISS,1,3,A,0,0,0,0,0,0,0,0,0,0,0,0,0");
    EXPECT_EQ(GetHardwareDetection(), 1);
    // The field after the tag identifies the unit. The repeated 1 above left the identity alone,
    // while a 2 means another unit, whose identity has to be learned afresh.
    Receive("PQVRISS,2,3,A,0,0,0,0,0,0,0,0,0,0,0,0,0");
    EXPECT_EQ(GetHardwareDetection(), 0);
}

TEST_F(DispatchTest, KmxBIsAskedOnceKmxDWithEveryRateSentence) {
    const std::string request = Framed("PQVRRHI");
    Receive("PQVRISS,7,1,0,1,2,3,4,5,6,7,8,9,10,11");
    EXPECT_EQ(Sent(), request);
    EXPECT_EQ(GetHardwareDetectionActive(), 1);
    Receive("PQVRISS,7,1,0,1,2,3,4,5,6,7,8,9,10,11");
    // Neither a repeated rate sentence nor the next type asks again while the first request is
    // outstanding; ResetHardwareDetection is what lets this product be asked once more.
    Receive("PQVRISS,7,2,0,1,2,3,4,5,6,7,8,9,10,11");
    EXPECT_EQ(Sent(), "");
    ResetHardwareDetection();
    Receive("PQVRISS,7,1,0,1,2,3,4,5,6,7,8,9,10,11");
    EXPECT_EQ(Sent(), request);

    // One status cycle after the other.
    Receive("PQVRISS,8,3,A,0,0,0,0,0,0,0,0,0,0,0,0,0");
    ToolkitAdvanceClock(1000);
    Receive("PQVRISS,8,3,A,0,0,0,0,0,0,0,0,0,0,0,0,0");
    Receive("PQVRISS,8,4,A,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
    // Three sentences but two requests: the two of type 3 each ask, being a second apart, and the
    // one of type 4 does not. Unlike the request to product 0 above, these leave the active flag
    // at 0.
    EXPECT_EQ(Sent(), request + request);
    EXPECT_EQ(GetHardwareDetectionActive(), 0);
    // Cycles held back and read at once (a busy line): asked once, and
    // again a cycle later.
    ToolkitAdvanceClock(1000);
    FeedBytes(Framed("PQVRISS,8,3,A,0,0,0,0,0,0,0,0,0,0,0,0,0") + Framed("PQVRISS,8,3,A,0,0,0,0,0,0,0,0,0,0,0,0,0") +
              Framed("PQVRISS,8,3,A,0,0,0,0,0,0,0,0,0,0,0,0,0"));
    SeperateNMEAChannels();
    // The three sentences are handled at the same clock time, so the second and third fall too
    // close to the first request to send another.
    EXPECT_EQ(Sent(), request);
    ToolkitAdvanceClock(1000);
    Receive("PQVRISS,8,3,A,0,0,0,0,0,0,0,0,0,0,0,0,0");
    EXPECT_EQ(Sent(), request);
    Receive(kmxdIdentity);
    Receive("PQVRISS,8,3,A,0,0,0,0,0,0,0,0,0,0,0,0,0");
    EXPECT_EQ(Sent(), "");
}

TEST_F(DispatchTest, StatusFieldsLandInTheRecord) {
    SystemStatusInfo *s = nullptr;
    // The pointer is fetched once, before any sentence, and read after each one, so the decoder
    // has to write into this same record and not replace it.
    GetKMXSystemStatus(&s);
    // Product 0 sends its values in decimal. The eleven values fill nine input rates and then two
    // output rates, so the last one, 20, lands in outputRate[1].
    Receive("PQVRISS,1,1,0,10,11,12,13,14,15,16,17,18,19,20");
    EXPECT_EQ(s->inputRate[0], 10);
    EXPECT_EQ(s->inputRate[8], 18);
    EXPECT_EQ(s->outputRate[1], 20);
    // Products A and 6 send hexadecimal, so 1F becomes 31. The sixteen values split into ten
    // buffer levels, three output levels (B, C, D) and three free counts (E, F, 1F).
    Receive("PQVRISS,1,4,A,1,2,3,4,5,6,7,8,9,A,B,C,D,E,F,1F");
    EXPECT_EQ(s->bufferLevel[9], 10);
    EXPECT_EQ(s->outputBufferLevel[2], 13);
    EXPECT_EQ(s->outputBufferFree[0], 14);
    EXPECT_EQ(s->outputBufferFree[2], 31);
    Receive("PQVRISS,1,5,6,1,2,3,4,5,6,7,8,9,A,B,C,D,E,F,10,11,12");
    EXPECT_EQ(s->rateSetA[8], 9);
    EXPECT_EQ(s->rateSetB[0], 10);
    EXPECT_EQ(s->rateSetB[8], 18);
    // An unlisted type changes nothing; a value that does not parse keeps its entry.
    Receive("PQVRISS,1,3,0,99,99,99,99,99,99,99,99,99,99,99");
    EXPECT_EQ(s->inputRate[0], 10);
    // The empty first value and the unreadable second one still take up their places, so the 3
    // goes to entry 2 and is not shifted to entry 0.
    Receive("PQVRISS,1,3,A,,x,3");
    EXPECT_EQ(s->inputRate[0], 10);
    EXPECT_EQ(s->inputRate[2], 3);
}

struct StatusLogCase {
    const char *legend;
    // Given as raw bytes and not as a body to frame, so that a case can carry a wrong checksum or
    // none at all.
    std::string bytes;
    const char *logLine;
};

TEST_F(DispatchTest, RejectedStatusAndErrorSentencesAreLogged) {
    const StatusLogCase cases[] = {
        {"status, product 5", Framed("PQVRISS,1,3,5,0"), " System Status information - QVR Product ID not recognised"},
        {"status, checksum", "$PQVRISS,1,3,A,0*00\r\n", " System Status information corrupted - checksum error"},
        {"error, product 6", Framed("PQVRIES,1,6,01,01"), " Error Status information - QVR Product ID not recognised"},
        {"error, lower-case checksum", "$PQVRIES,1,A,01,00*5c\r\n",
         " Error Status information corrupted - checksum error"},
        {"hardware, checksum", "$PQVRIHS,1,1,A*00\r\n", " Hardware Information corrupted - checksum error"},
        {"memory test, no checksum", "$PQVRMTB,1,2,0000\r\n", " Memory Test Result corrupted - checksum error"},
    };
    for (const StatusLogCase &c : cases) {
        SCOPED_TRACE(c.legend);
        ToolkitAdvanceClock(6000);  // past the status report limit
        FeedBytes(c.bytes);
        SeperateNMEAChannels();
        EXPECT_EQ(LogLine(0), c.logLine);
    }
}

TEST_F(DispatchTest, CorruptStatusIsLoggedAtMostEveryFiveSeconds) {
    ToolkitAdvanceClock(6000);
    const std::string bad = "$PQVRISS,1,3,A,0*00\r\n";
    FeedBytes(bad);
    SeperateNMEAChannels();
    ToolkitAdvanceClock(3000);
    FeedBytes(bad);
    SeperateNMEAChannels();
    EXPECT_EQ(LogLines(), 2);  // one message above the blank line
    // The second corrupt sentence, 3000 ms after the logged one, adds nothing. This one comes 6000
    // ms after it, past the limit, and is logged again.
    ToolkitAdvanceClock(3000);
    FeedBytes(bad);
    SeperateNMEAChannels();
    EXPECT_EQ(LogLines(), 3);
}

// ------------------------------------------------------------ error status

struct FaultCase {
    const char *flags;  // fields after the product
    const char *product;
    const char *text;
};

TEST_F(DispatchTest, FaultTexts) {
    // Product 0 reports three flags: EEPROM, RAM and UART. The others here report two, EEPROM and
    // WATCHDOG, so the second flag changes meaning with the product. Any non-zero value counts as
    // a fault, as FF shows, and a report with no fault still opens the window with an empty text.
    const FaultCase cases[] = {
        {"01,00,00", "0", "EEPROM"},
        {"00,01,00", "0", "RAM"},
        {"00,00,01", "0", "UART"},
        {"01,01,00", "0", "EEPROM and RAM"},
        {"01,00,01", "0", "EEPROM and UART"},
        {"00,01,01", "0", "RAM and UART"},
        {"01,01,01", "0", "EEPROM, RAM and UART"},
        {"01,00", "A", "EEPROM"},
        {"00,01", "D", "WATCHDOG"},
        {"01,01", "3", "EEPROM and WATCHDOG"},
        {"FF,01", "4", "EEPROM and WATCHDOG"},
        {"00,00", "A", ""},
    };
    for (const FaultCase &c : cases) {
        SCOPED_TRACE(std::string(c.product) + "," + c.flags);
        // A window left open by the previous case would keep this case's report unread in the
        // ring, so it is closed first, and the clock then moves past the ten-second limit between
        // pop-ups.
        if (GetWindowVisible(WINDOW_ERROR)) ErrorStatusOKCallback(_Error, ERROR_OK_BUTTON, EVENT_COMMIT, nullptr, 0, 0);
        ToolkitAdvanceClock(10001);
        Receive(std::string("PQVRIES,1,") + c.product + "," + c.flags);
        EXPECT_EQ(GetWindowVisible(WINDOW_ERROR), 1);
        EXPECT_EQ(PanelText(_Error, ERROR_MESSAGE), c.text);
    }
}

TEST_F(DispatchTest, ErrorPopupAtMostEveryTenSeconds) {
    ToolkitAdvanceClock(10001);
    Receive("PQVRIES,1,A,01,00");
    ASSERT_EQ(GetWindowVisible(WINDOW_ERROR), 1);
    // While it is up, further reports are left unread in the ring.
    Receive("PQVRIES,1,A,00,01");
    EXPECT_EQ(PanelText(_Error, ERROR_MESSAGE), "EEPROM");
    // Slot 0 held the report being shown. Slot 1 still has its start, which shows that the second
    // report is waiting and has not been dropped.
    EXPECT_NE(GetSentenceRing(0)->sentenceStart[1], -1);
    UserClick(_Error, ERROR_OK_BUTTON);
    EXPECT_EQ(GetWindowVisible(WINDOW_ERROR), 0);
    // No clock time passed while the window was up, so this is exactly 10000 ms after it opened.
    // That is still within the limit, and the pop-up returns only at 10001.
    ToolkitAdvanceClock(10000);
    Receive("PQVRIES,1,A,00,01");
    EXPECT_EQ(GetWindowVisible(WINDOW_ERROR), 0);
    ToolkitAdvanceClock(1);
    Receive("PQVRIES,1,A,00,01");
    EXPECT_EQ(GetWindowVisible(WINDOW_ERROR), 1);
    EXPECT_EQ(PanelText(_Error, ERROR_MESSAGE), "WATCHDOG");
}

// On the real clock, stamps that start at 0 lie in the past from the start:
// the first fault the unit reports after start is shown.
TEST_F(DispatchTest, FirstFaultAfterStartOnTheRealClockIsShown) {
    ToolkitUseRealClock();
    InitHardwareController();  // the pop-up stamp back to 0, as at start
    // Makes sure the real clock is already far from 0. If it were within ten seconds of the stamp,
    // the pop-up would be held back.
    EXPECT_GT(CalcTimeDifference(0), 60000u);
    Receive("PQVRIES,1,A,01,00");
    EXPECT_EQ(GetWindowVisible(WINDOW_ERROR), 1);
}

TEST_F(DispatchTest, TwoReportsFiveSecondsApartOpenOnePopup) {
    ToolkitAdvanceClock(10001);
    // Calls the display function directly, without a sentence, so the limit has to be kept there
    // and not only in the decoder. The modal depth shows whether a window was really opened.
    DisplayErrorStatusPopup("EEPROM");
    ASSERT_EQ(ToolkitModalDepth(), 1);
    ErrorStatusOKCallback(_Error, ERROR_OK_BUTTON, EVENT_COMMIT, nullptr, 0, 0);
    ToolkitAdvanceClock(5000);
    DisplayErrorStatusPopup("RAM");
    EXPECT_EQ(ToolkitModalDepth(), 0);
}

// ------------------------------------------------------------ hardware information

TEST_F(DispatchTest, IdentityDecodedThroughTheDispatch) {
    Receive("PQVRISS,2A17,3,A,0,0,0,0,0,0,0,0,0,0,0,0,0");
    Receive(kmxdIdentity);
    EXPECT_EQ(GetHardwareDetection(), 1);
    EXPECT_STREQ(GetHardwareInfo()->productName, "KMX-D (10)");
    // A sentence that does not decode never marks the unit detected.
    ClearAllHardwareInfo();
    Receive("PQVRIHS,335A9,2,A,1,2,3");
    Receive("PQVRIHX,1,1,A,1");
    Receive("PQVRIHL,1,1,A,1");
    EXPECT_EQ(GetHardwareDetection(), 0);
}

// ------------------------------------------------------------ view

TEST_F(DispatchTest, ViewIsNewestFirstAndRebuiltOnlyWhenAsked) {
    Receive("PQVRICI,2");
    Receive("GPAAA,1");
    Receive("GPBBB,2");
    Receive("GPCCC,3");
    const char *first = GetRxNmeaBoxAsString(2, 60, 0);
    ASSERT_NE(first, nullptr);
    std::string text = first;
    auto line = [](const std::string &s) { return s.substr(0, s.size() - 1); };  // up to the CR
    EXPECT_EQ(text, line(Framed("GPCCC,3")) + line(Framed("GPBBB,2")) + line(Framed("GPAAA,1")));
    // With 0 as the last argument, null means nothing has changed since the last call, so a caller
    // can leave its display as it is. Null also stands for an empty ring, and there even a forced
    // call returns it.
    EXPECT_EQ(GetRxNmeaBoxAsString(2, 60, 0), nullptr);
    const char *forced = GetRxNmeaBoxAsString(2, 60, 1);
    ASSERT_NE(forced, nullptr);
    EXPECT_EQ(std::string(forced), text);
    EXPECT_EQ(GetRxNmeaBoxAsString(3, 60, 0), nullptr);  // empty ring
    EXPECT_EQ(GetRxNmeaBoxAsString(3, 60, 1), nullptr);
}

TEST_F(DispatchTest, FullChannelRingKeepsTheNewest511) {
    Receive("PQVRICI,1");
    for (int i = 0; i < 600; ++i) {
        char body[32];
        std::snprintf(body, sizeof body, "GPXDR,%03d", i);
        Receive(body);
    }
    const SentenceRing *r = GetSentenceRing(1);
    // The indexes wrap around, so head can be smaller than viewTail; adding the ring size before
    // the remainder keeps the difference from going negative.
    EXPECT_EQ((r->head - r->viewTail + NO_NMEA_POINTERS) % NO_NMEA_POINTERS, 511);
    std::string text = View(1, 60);
    int lines = 0;
    // Each stored line ends in one CR, so counting them counts lines. Sixty lines, newest first,
    // run from 599 down to 540, and 539 must be missing.
    for (char c : text) lines += c == '\r';
    EXPECT_EQ(lines, 60);
    EXPECT_EQ(text.substr(0, 10), "$GPXDR,599");
    EXPECT_NE(text.find("$GPXDR,540"), std::string::npos);
    EXPECT_EQ(text.find("$GPXDR,539"), std::string::npos);
}

TEST_F(DispatchTest, ViewStopsAt5999Characters) {
    Receive("PQVRICI,1");
    std::string body = "GPTXT," + std::string(120, 'A');
    for (int i = 0; i < 60; ++i) Receive(body);
    std::string text = View(1, 60);
    EXPECT_EQ(text.size(), static_cast<size_t>(RX_VIEW_TEXT_LEN));
}

TEST_F(DispatchTest, StoreCopiesAtMost141Bytes) {
    Receive("PQVRICI,1");
    // Framed, this sentence is 212 bytes long. It is the first one stored in ring 1, so the write
    // index equals the number of bytes copied.
    Receive("GPTXT," + std::string(200, 'B'));
    const SentenceRing *r = GetSentenceRing(1);
    EXPECT_EQ(r->writeIndex, MAX_NMEA_LENGTH + 1);
}

TEST_F(DispatchTest, ByteCountsHandedOverOnceASecond) {
    ToolkitAdvanceClock(1001);
    SeperateNMEAChannels();  // arms the one-second window
    Receive("GPAAA,1");
    // The $, seven body characters, the * with two checksum digits, CR and LF make 13. Receive
    // runs the dispatch itself, so the count survives only because the one-second window has just
    // begun.
    EXPECT_EQ(GetSentenceRing(0)->byteCount, 13);
    ToolkitAdvanceClock(1001);
    SeperateNMEAChannels();
    EXPECT_EQ(GetSentenceRing(0)->byteCount, 0);
}

}  // namespace
