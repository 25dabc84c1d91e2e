// Per-sentence statistics of the input channels: the counting module on its
// own (times passed in, as the fake clock gives them), the checksum reading
// of the channel split, and the two together through a dispatch pass.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "link/BufferDispatch.h"
#include "link/BufferHandler.h"
#include "link/SentenceStats.h"
#include "link/Timers.h"
#include "support/FreshState.h"
#include "support/Sentences.h"
#include "support/TestNames.h"

namespace {

// A start well away from 0 and off the second, as a real clock reads.
constexpr uint32_t kStart = 86400123;

// Finds a kind by comparing its tag with each filled row in turn. It gives null both for a channel
// number outside the table and for a tag that was not counted, so the tests check for null before
// they read a field that could be missing.
const SentenceStatRow *Row(int channel, const char *tag) {
    const ChannelStats *ch = GetChannelStats(channel);
    if (ch == nullptr) return nullptr;
    for (int i = 0; i < ch->rows; ++i)
        if (std::strcmp(ch->row[i].tag, tag) == 0) return &ch->row[i];
    return nullptr;
}

// The time is passed in, so the age and rate cells depend on the row and on now alone and can be
// compared as exact text.
std::string Cell(const SentenceStatRow &row, int column, uint32_t now) {
    char text[32];
    FormatStatsCell(row, column, now, text, sizeof text);
    return text;
}

class SentenceStatsTest : public ::testing::Test {
  protected:
    // The counts belong to the module, not to this object. Without the reset, one test would find
    // the rows of the test before it.
    void SetUp() override { ResetSentenceStats(kStart); }
};

TEST_F(SentenceStatsTest, CountsEachKindOnItsOwnChannel) {
    // The sentence counts in both cases, good or bad. The error is an extra mark on the same row,
    // which gives a count of 2 with 1 error for GPGGA.
    CountSentence(2, "GPGGA,1234", SENTENCE_CHECK_GOOD, kStart + 10);
    CountSentence(2, "GPGGA,1234", SENTENCE_CHECK_BAD, kStart + 20);
    // The tag ends at the star as it does at a comma. The verdict comes from the argument and not
    // from the text: the line carries *12 and is still entered as having no checksum.
    CountSentence(2, "GPRMC*12\r\n", SENTENCE_CHECK_NONE, kStart + 30);
    CountSentence(3, "GPGGA,1234", SENTENCE_CHECK_BAD, kStart + 40);
    CountSentence(0, "GPGGA,1234", SENTENCE_CHECK_GOOD, kStart + 40);  // no channel: not counted
    CountSentence(5, "GPGGA,1234", SENTENCE_CHECK_GOOD, kStart + 40);

    ASSERT_EQ(GetChannelStats(2)->rows, 2);
    const SentenceStatRow *gga = Row(2, "GPGGA");
    ASSERT_NE(gga, nullptr);
    EXPECT_EQ(gga->count, 2u);
    EXPECT_EQ(gga->checksumErrors, 1u);
    EXPECT_EQ(gga->noChecksum, 0u);
    const SentenceStatRow *rmc = Row(2, "GPRMC");
    ASSERT_NE(rmc, nullptr);
    EXPECT_EQ(rmc->noChecksum, 1u);
    ASSERT_EQ(GetChannelStats(3)->rows, 1);
    EXPECT_EQ(Row(3, "GPGGA")->checksumErrors, 1u);
    // A channel that has received nothing still has a table, with 0 rows. Null is kept for numbers
    // outside 1 to 4, so callers must tell the two apart.
    EXPECT_EQ(GetChannelStats(1)->rows, 0);
    EXPECT_EQ(GetChannelStats(4)->rows, 0);
    EXPECT_EQ(GetChannelStats(0), nullptr);
    EXPECT_EQ(GetChannelStats(5), nullptr);
}

TEST_F(SentenceStatsTest, TagsDifferingOnlyInTheirLastCharactersAreApart) {
    // The two tags share their first nine characters and differ in the tenth. A tag cut to nine or
    // fewer would put all three sentences in one row.
    CountSentence(1, "PABCDEFGHI,1", SENTENCE_CHECK_GOOD, kStart);
    CountSentence(1, "PABCDEFGHJ,1", SENTENCE_CHECK_GOOD, kStart);
    CountSentence(1, "PABCDEFGHJ*00", SENTENCE_CHECK_GOOD, kStart);
    ASSERT_EQ(GetChannelStats(1)->rows, 2);
    EXPECT_EQ(Row(1, "PABCDEFGHJ")->count, 2u);
}

TEST_F(SentenceStatsTest, AFullTableGathersTheRestInOneRow) {
    // The first STATS_ROWS - 1 kinds get a row each. The last row takes every kind after that, i
    // from STATS_ROWS - 1 to STATS_ROWS + 9, which is 11 sentences.
    for (int i = 0; i < STATS_ROWS + 10; ++i) {
        char header[16];
        std::snprintf(header, sizeof header, "XX%03d,", i);
        CountSentence(1, header, SENTENCE_CHECK_GOOD, kStart + static_cast<uint32_t>(i));
    }
    // A kind that already has its own row goes on counting there when the table is full, so XX000
    // reaches 2 and the shared row stays at 11.
    CountSentence(1, "XX000,", SENTENCE_CHECK_GOOD, kStart + 100);
    const ChannelStats *ch = GetChannelStats(1);
    ASSERT_EQ(ch->rows, STATS_ROWS);
    EXPECT_STREQ(ch->row[STATS_ROWS - 1].tag, STATS_OTHER_TAG);
    EXPECT_EQ(ch->row[STATS_ROWS - 1].count, 11u);
    EXPECT_EQ(Row(1, "XX000")->count, 2u);
}

// Rates over the last ten whole seconds, on a clock moved by hand.
struct RateCase {
    const char *legend;
    uint32_t periodMs;  // one sentence every periodMs from the start
    uint32_t untilMs;   // ... until this long after the start
    uint32_t atMs;      // the rate read this long after the start
    double expected;    // sentences per second
};

// GoogleTest prints a parameter through this function. Without it the struct would be dumped as
// raw bytes, including a pointer that can change from run to run.
void PrintTo(const RateCase &c, std::ostream *os) { *os << c.legend; }

class RateTest : public ::testing::TestWithParam<RateCase> {};

TEST_P(RateTest, OverTheLastTenSeconds) {
    const RateCase &c = GetParam();
    ResetSentenceStats(kStart);
    // The first sentence comes one period after the start, and the one at untilMs is included. A
    // period of 100 up to 3000 gives 30 sentences.
    for (uint32_t t = c.periodMs; t <= c.untilMs; t += c.periodMs)
        CountSentence(1, "IIMWV,", SENTENCE_CHECK_GOOD, kStart + t);
    const SentenceStatRow *row = Row(1, "IIMWV");
    ASSERT_NE(row, nullptr);
    // The tolerance is 5 % of the expected rate. Where 0.0 is expected only 1e-9 is left, so a
    // single old sentence still in the window fails the case.
    EXPECT_NEAR(SentenceRate(*row, kStart + c.atMs), c.expected, c.expected * 0.05 + 1e-9);
}

// The window ends at the last full clock second, which explains 5.2. At 65000 ms the clock reads
// 86465123, so the window runs from 86455000 to 86465000, or 54877 to 64877 ms after the start.
// Sentences at 54900 to 60000 fall inside: 52 in ten seconds. Within the first second there is no
// full second yet, and the time since the start is used: 4 sentences in 800 ms give 5.0.
INSTANTIATE_TEST_SUITE_P(Rates, RateTest,
                         ::testing::Values(RateCase{"TenPerSecondAfterAMinute", 100, 60000, 60000, 10.0},
                                           RateCase{"OnePerSecondAfterAMinute", 1000, 60000, 60050, 1.0},
                                           RateCase{"TenPerSecondAfterThreeSeconds", 100, 3000, 3100, 10.0},
                                           RateCase{"FivePerSecondWithinTheFirstSecond", 200, 800, 800, 5.0},
                                           RateCase{"StoppedFiveSecondsAgo", 100, 60000, 65000, 5.2},
                                           RateCase{"StoppedElevenSecondsAgo", 100, 60000, 71000, 0.0},
                                           RateCase{"StoppedAnHourAgo", 100, 60000, 3660000, 0.0},
                                           RateCase{"SevenPerSecondAfterTenMinutes", 143, 600000, 600000, 7.0}),
                         LegendName());

TEST_F(SentenceStatsTest, LongestGapAndAgeAndCells) {
    // The gaps are 1000, 3500 and 500 ms. The longest ends at the sentence with the bad checksum,
    // so such sentences count as heard; leaving it out would give 4000.
    CountSentence(4, "SDDBT,", SENTENCE_CHECK_GOOD, kStart + 1000);
    CountSentence(4, "SDDBT,", SENTENCE_CHECK_GOOD, kStart + 2000);
    CountSentence(4, "SDDBT,", SENTENCE_CHECK_BAD, kStart + 5500);
    CountSentence(4, "SDDBT,", SENTENCE_CHECK_NONE, kStart + 6000);
    const SentenceStatRow *row = Row(4, "SDDBT");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->longestGapMs, 3500u);
    // The last sentence came at 6000, so at 8000 it is 2.0 s old.
    uint32_t now = kStart + 8000;
    EXPECT_EQ(Cell(*row, STATS_COL_TALKER, now), "SD");
    EXPECT_EQ(Cell(*row, STATS_COL_FORMATTER, now), "DBT");
    EXPECT_EQ(Cell(*row, STATS_COL_COUNT, now), "4");
    EXPECT_EQ(Cell(*row, STATS_COL_LAST_SEEN, now), "2.0");
    EXPECT_EQ(Cell(*row, STATS_COL_LONGEST_GAP, now), "3.5");
    EXPECT_EQ(Cell(*row, STATS_COL_CHECKSUM_ERRORS, now), "1");
    EXPECT_EQ(Cell(*row, STATS_COL_NO_CHECKSUM, now), "1");
}

TEST(SentenceTag, TalkerAndFormatter) {
    // A tag is cut after two characters, or after four when it starts with P, as proprietary tags
    // do. A tag too short to cut goes whole to the talker and leaves the formatter empty, and so
    // does the tag of the shared row, which must not be cut like a real one.
    const struct {
        const char *tag, *talker, *formatter;
    } cases[] = {{"GPGGA", "GP", "GGA"},
                 {"AIVDM", "AI", "VDM"},
                 {"PGRME", "PGRM", "E"},
                 {"PQVRXYZ", "PQVR", "XYZ"},
                 {"G", "G", ""},
                 {"", "", ""},
                 {STATS_OTHER_TAG, STATS_OTHER_TAG, ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag);
        // Each buffer has room for a full tag, because the talker can be the whole of it.
        char talker[STATS_TAG_LEN + 1], formatter[STATS_TAG_LEN + 1];
        SplitSentenceTag(c.tag, talker, formatter);
        EXPECT_STREQ(talker, c.talker);
        EXPECT_STREQ(formatter, c.formatter);
    }
}

TEST_F(SentenceStatsTest, CsvInTheOrderShownAndCutShortSafely) {
    CountSentence(1, "GPGGA,", SENTENCE_CHECK_GOOD, kStart + 100);
    CountSentence(1, "HCHDG,", SENTENCE_CHECK_BAD, kStart + 200);
    // Holds row numbers in the order to be printed. HCHDG was counted second and is row 1, so it
    // comes first.
    const int order[] = {1, 0};
    char csv[1024];
    size_t n = FormatStatsCsv(1, order, 2, kStart + 1200, csv, sizeof csv);
    EXPECT_EQ(n, std::strlen(csv));
    // The rate is one sentence over the 877 ms from the start at 86400123 to the full second
    // 86401000: 1 / 0.877 = 1.14. The ages are 1200 - 200 and 1200 - 100 ms. One sentence makes no
    // gap, so that cell holds a dash and not 0.
    EXPECT_EQ(std::string(csv),
              "Channel,Talker,Formatter,Count,Rate /s,Last seen s ago,Longest gap s,Checksum errors,No checksum\n"
              "1,HC,HDG,1,1.14,1.0,-,1,0\n"
              "1,GP,GGA,1,1.14,1.1,-,0,0\n");
    // The title line alone is longer than 39 characters, so it is cut even with no rows. The
    // result is the length really written, without the closing zero, and not the length the full
    // text would need. With 0 rows the order may be null.
    char small[40];
    n = FormatStatsCsv(1, nullptr, 0, kStart + 1200, small, sizeof small);
    EXPECT_EQ(n, sizeof small - 1);
    EXPECT_EQ(std::strlen(small), sizeof small - 1);
    // An unknown channel gives length 0, without even the titles.
    EXPECT_EQ(FormatStatsCsv(9, nullptr, 0, kStart, csv, sizeof csv), 0u);
}

// ------------------------------------------------ the split into channels

struct CheckCase {
    const char *legend;
    std::string line;         // as it arrives, end of line included
    int expected;             // SentenceCheck
    bool splitAgrees = true;  // GetRxSentence gives the same verdict
};

void PrintTo(const CheckCase &c, std::ostream *os) { *os << c.legend; }

class ChannelCheckTest : public ::testing::TestWithParam<CheckCase> {
  protected:
    // Each case needs empty tables and rings: the test expects exactly one row on channel 2 and
    // reads its ring from the tail.
    void SetUp() override {
        FreshFakeClock();
        FreshBuffers();
    }
};

// The tag and comma add 6 characters to n. With n = MAX_NMEA_LENGTH - 11 the body has
// MAX_NMEA_LENGTH - 5, and the start character, the star and two digits bring it to
// MAX_NMEA_LENGTH - 1.
std::string Long(size_t n) { return "GPXXX," + std::string(n, 'A'); }

TEST_P(ChannelCheckTest, ReadWhileCopied) {
    const CheckCase &c = GetParam();
    // The announcement goes first, since it decides which channel the line after it is counted on.
    for (unsigned char b : Framed("PQVRICI,2") + c.line) PutRxByte(b);
    SeperateNMEAChannels();
    const ChannelStats *ch = GetChannelStats(2);
    // Exactly one row shows that the announcement itself is not counted.
    ASSERT_EQ(ch->rows, 1);
    const SentenceStatRow &row = ch->row[0];
    EXPECT_EQ(row.count, 1u);
    EXPECT_EQ(row.checksumErrors, c.expected == SENTENCE_CHECK_BAD ? 1u : 0u);
    EXPECT_EQ(row.noChecksum, c.expected == SENTENCE_CHECK_NONE ? 1u : 0u);
    // The same verdict as the decoders' split, where the line fits it.
    if (c.splitAgrees) {
        // GetRxSentence gives 0 for a good checksum only. It does not tell a wrong one from a
        // missing one, so the comparison is just good or not good.
        SentenceFields fields;
        int r = GetRxSentence(2, GetSentenceRing(2)->tail, &fields);
        EXPECT_EQ(r == 0, c.expected == SENTENCE_CHECK_GOOD);
    }
}

// A star promises a checksum: with anything but two right digits after it the line is bad, and
// only a line without a star has none. CR or LF alone ends a line. TooLongToRead carries a
// matching checksum and is still bad, because of its length.
INSTANTIATE_TEST_SUITE_P(
    Checks, ChannelCheckTest,
    ::testing::Values(CheckCase{"Good", Framed("GPGGA,1,2,3"), SENTENCE_CHECK_GOOD},
                      CheckCase{"GoodAis", Framed("AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0", '!'),
                                SENTENCE_CHECK_GOOD},
                      CheckCase{"GoodEndedByLfOnly", Checksummed("GPGGA,1") + "\n", SENTENCE_CHECK_GOOD},
                      CheckCase{"GoodEndedByCrOnly", Checksummed("GPGGA,1") + "\r", SENTENCE_CHECK_GOOD},
                      CheckCase{"WrongDigits", "$GPGGA,1,2,3*00\r\n", SENTENCE_CHECK_BAD},
                      CheckCase{"LowerCaseDigits", "$GPGGA,1*5c\r\n", SENTENCE_CHECK_BAD},
                      CheckCase{"OneDigit", "$GPGGA,1*5\r\n", SENTENCE_CHECK_BAD},
                      CheckCase{"ThreeDigits", Checksummed("GPGGA,1") + "0\r\n", SENTENCE_CHECK_BAD, false},
                      CheckCase{"StarOnly", "$GPGGA,1*\r\n", SENTENCE_CHECK_BAD},
                      CheckCase{"NoChecksum", "$GPGGA,1,2,3\r\n", SENTENCE_CHECK_NONE},
                      CheckCase{"NoChecksumNoFields", "$GPGGA\r\n", SENTENCE_CHECK_NONE},
                      CheckCase{"LongestThatFits", Framed(Long(MAX_NMEA_LENGTH - 11)), SENTENCE_CHECK_GOOD, false},
                      CheckCase{"TooLongToRead", Framed(Long(MAX_NMEA_LENGTH)), SENTENCE_CHECK_BAD}),
    LegendName());

TEST(ChannelStatsDispatch, CountedOnTheAnnouncedChannelFromTheOpen) {
    FreshFakeClock();
    FreshBuffers();
    // The first GPGGA comes before any announcement and must not reach channel 1, whose count
    // would otherwise be 3.
    std::string stream = Framed("GPGGA,before") + Framed("PQVRICI,1") + Framed("GPGGA,1") + "$GPGGA,1*00\r\n" +
                         Framed("PQVRICI,3") + Framed("WIMWV,1") + Framed("PQVRICI,7") + Framed("WIMWV,2");
    for (unsigned char b : stream) PutRxByte(b);
    SeperateNMEAChannels();
    ASSERT_NE(Row(1, "GPGGA"), nullptr);
    EXPECT_EQ(Row(1, "GPGGA")->count, 2u);
    EXPECT_EQ(Row(1, "GPGGA")->checksumErrors, 1u);
    ASSERT_NE(Row(3, "WIMWV"), nullptr);
    EXPECT_EQ(Row(3, "WIMWV")->count, 2u);  // channel 7 is no channel: the sentence stays on 3
    EXPECT_EQ(Row(3, "PQVRICI"), nullptr);
    // The fake clock does not move during the test, so the times can be compared for equality.
    EXPECT_EQ(Row(1, "GPGGA")->lastMs, GetMilliseconds());
    // A port opened again starts the statistics afresh.
    InitialiseBuffers();
    // Counts and start time are renewed together. Rates soon after an open are divided by the time
    // since that start, so an old start would make them too low.
    EXPECT_EQ(GetChannelStats(1)->rows, 0);
    EXPECT_EQ(GetSentenceStatsStart(), GetMilliseconds());
}

}  // namespace
