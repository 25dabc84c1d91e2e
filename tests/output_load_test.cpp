// The predicted load of the unit's two outputs: a table of sentence mixes,
// inclusion lists and rates, each expectation worked out by hand from the
// wire arithmetic (an output carries its bit rate / 10 bytes a second).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "link/SentenceStats.h"
#include "settings/InclusionImage.h"
#include "settings/OutputLoad.h"
#include "settings/UIRPortConfig.h"

namespace {

// One measured sentence kind: the rate at which a tag arrives on an input. The tag holds talker
// and formatter together, such as GPGGA, while the lists in Pass name the formatter alone, so a
// row pairs GPGGA with GGA.
struct Kind {
    int channel;
    const char *tag;
    double bytesPerSec;
};

// What one input lets through. SetLists uses channel directly as the index into the lists, so
// input 3 fills lists[3], and an input with no Pass entry passes nothing.
struct Pass {
    int channel;
    const char *names;  // formatters joined by '+', "P" for the proprietary sentences
};

// One row of the table. Percentages are bytes per second over the output's capacity, rounded to a
// whole number: 150 of 480 is 31.25 %, entered as 31, and 470 of 480 is 97.9 %, entered as 98.
struct LoadCase {
    const char *legend;
    int code0, code1;  // baud codes of port 0 and NMEA port 1 (2 = 4800, 3 = 9600, 5 = 38400)
    std::vector<Kind> kinds;
    std::vector<Pass> edited;
    double own;                         // the unit's own sentences on port 0
    // The lists in force while the kinds were measured. A sentence that edited passes and these do
    // not has no measured rate, which is what opens a range. Since empty stands for the edited
    // lists, a row cannot use it to mean that nothing was passed during the measurement.
    std::vector<Pass> measuredUnder;    // empty: the same lists as edited
    // Indexed from 0 while channels count from 1: in {0, 0, 400, 0} the 400 bytes/s belong to
    // input 3.
    std::vector<double> unitInputRate;  // empty: the unit has not reported
    // Low counts the measured sentences the edit passes; high adds what a newly passed sentence
    // could bring, at most the rest of the unit's reported input. With 100 measured and 400
    // reported, port 1 at 480 bytes/s gets 21 and 83. Without newly passed sentences both are
    // equal.
    int low0, high0, low1, high1;       // percentages
    // Null skips the check, for rows whose shares tie and so have no single largest cause, such as
    // two kinds at 48 bytes/s each.
    const char *topCause1;              // largest share of the combined output ("" for the unmeasured)
    // 0 in the rows where the combined output fits. For 2000 bytes/s it is 38400, because 9600
    // carries 960 and even 19200 would carry only 1920.
    int fitRate1;                       // above 100 %: the slowest rate that carries it
    // The kinds to drop so that the rest fits, in the order advised. Empty when nothing overflows,
    // and also when no short list is enough: of four kinds at 500 bytes/s, dropping three still
    // leaves 500 against a capacity of 480.
    std::vector<std::string> drops1;
};

// Looks a formatter up by exact name and returns its index, which is also its position in an
// inclusion list's sentence array.
int SentenceNumber(const std::string &name) {
    for (int k = 0; k < NO_NMEA_SENTENCES; ++k)
        if (name == SentenceNameTable[k]) return k;
    // ADD_FAILURE marks the test failed without leaving it, so a misspelt name in a row still
    // needs a valid index to go on with; 0 serves as that.
    ADD_FAILURE() << "no sentence " << name;
    return 0;
}

// Builds the inclusion lists from the short notation of the rows. The caller must pass an array of
// NO_CONFIG_CHANNELS elements, as all of it is cleared first; whatever no Pass names therefore
// stays filtered out.
void SetLists(const std::vector<Pass> &passes, InclusionListData *lists) {
    std::memset(lists, 0, sizeof(InclusionListData) * NO_CONFIG_CHANNELS);
    for (const Pass &p : passes) {
        std::string names = p.names;
        // Cuts names at each '+'. "GLL+P" gives GLL from position 0, then P from position 4, where
        // no further '+' is found and the loop breaks. An empty piece, from an empty string or a
        // trailing '+', reaches SentenceNumber and fails the test.
        for (size_t at = 0; at <= names.size();) {
            size_t plus = names.find('+', at);
            std::string name = names.substr(at, plus == std::string::npos ? std::string::npos : plus - at);
            // P is tested before the name lookup because it sets a group flag rather than the
            // entry of a single sentence.
            if (name == "P")
                lists[p.channel].group[16] = 1;
            else
                lists[p.channel].sentence[SentenceNumber(name)] = 1;
            if (plus == std::string::npos) break;
            at = plus + 1;
        }
    }
}

class OutputLoadTable : public ::testing::TestWithParam<LoadCase> {};

// Turns a row into the three inputs of the prediction, which are the figures, the port
// configuration and the edited lists, and compares both outputs. p[0] is port 0 and p[1] the
// combined output on NMEA port 1; causes, fitting rate and drops are checked for p[1] only.
TEST_P(OutputLoadTable, PredictsWhatEachOutputCarries) {
    const LoadCase &c = GetParam();
    // Static storage is shared by all rows, so the figures must be cleared on each run; otherwise
    // the kinds of the previous row would still be counted.
    static LoadFigures f;
    std::memset(&f, 0, sizeof f);
    for (const Kind &k : c.kinds) {
        // f.kinds is both the next free slot and the final count, so it has to start from the zero
        // set by memset.
        MeasuredKind &m = f.kind[f.kinds++];
        m.channel = k.channel;
        std::snprintf(m.tag, sizeof m.tag, "%s", k.tag);
        m.bytesPerSec = k.bytesPerSec;
    }
    f.ownBytesPerSec = c.own;
    // The figures keep only a pointer to under, so that array must stay alive until
    // PredictOutputLoad has returned.
    InclusionListData edited[NO_CONFIG_CHANNELS], under[NO_CONFIG_CHANNELS];
    SetLists(c.edited, edited);
    // With no separate lists given, the edited ones are used for both, so no sentence counts as
    // newly passed and the row expects no range.
    SetLists(c.measuredUnder.empty() ? c.edited : c.measuredUnder, under);
    f.measuredUnder = under;
    // Tells a unit that has not reported from one that reported zero; the rates left at 0 by
    // memset could not show the difference.
    f.haveUnitRates = c.unitInputRate.empty() ? 0 : 1;
    for (size_t i = 0; i < c.unitInputRate.size(); ++i) f.unitInputRate[i] = c.unitInputRate[i];
    // The second list holds the baud codes by port: the row sets ports 0 and 1, and the others
    // stay at code 2, 4800 bit/s.
    PortConfigData config = {{1, 2, 3, 4, 0, 5, 6, 7, 8}, {c.code0, c.code1, 2, 2, 2, 2, 2, 2, 2}, {}, 0, 1, 0};

    OutputPrediction p[LOAD_OUTPUTS];
    PredictOutputLoad(&f, &config, edited, p);
    EXPECT_EQ(p[0].lowPct, c.low0);
    EXPECT_EQ(p[0].highPct, c.high0);
    EXPECT_EQ(p[1].lowPct, c.low1);
    EXPECT_EQ(p[1].highPct, c.high1);
    if (c.topCause1 != nullptr) {
        // A fatal check, so that cause[0] is not read when the prediction names no cause at all.
        ASSERT_GE(p[1].causes, 1);
        EXPECT_STREQ(p[1].cause[0].tag, c.topCause1);
    }
    EXPECT_EQ(p[1].fitRate, c.fitRate1);
    // Copied into strings so that one comparison covers the number of drops, their tags and their
    // order.
    std::vector<std::string> drops;
    for (int i = 0; i < p[1].drops; ++i) drops.push_back(p[1].drop[i].tag);
    EXPECT_EQ(drops, c.drops1);
}

// At 4800 bit/s an output carries 480 bytes a second; at 9600, 960; at
// 38400, 3840.
INSTANTIATE_TEST_SUITE_P(Mixes, OutputLoadTable,
                         ::testing::Values(
                             // 80 + 70 + 320 = 470 bytes/s: 470 / 480 = 97.9 %, 470 / 3840 = 12.2 %.
                             LoadCase{"gps and a 10 Hz wind sensor fit",
                                      5,
                                      2,
                                      {{1, "GPGGA", 80}, {1, "GPRMC", 70}, {2, "WIMWV", 320}},
                                      {{1, "GGA+RMC"}, {2, "MWV"}},
                                      0,
                                      {},
                                      {},
                                      12,
                                      12,
                                      98,
                                      98,
                                      "WIMWV",
                                      0,
                                      {}},
                             // The edited list drops the wind: 150 / 480 = 31.25 %.
                             LoadCase{"a sentence the edit drops",
                                      5,
                                      2,
                                      {{1, "GPGGA", 80}, {1, "GPRMC", 70}, {2, "WIMWV", 320}},
                                      {{1, "GGA+RMC"}},
                                      0,
                                      {{1, "GGA+RMC"}, {2, "MWV"}},
                                      {},
                                      4,
                                      4,
                                      31,
                                      31,
                                      "GPGGA",
                                      0,
                                      {}},
                             // 12 AIS sentences of 50 bytes a second and a GGA: 640 / 480 = 133 %; 9600
                             // carries it, and dropping AIVDM alone brings it under.
                             LoadCase{"one AIS receiver overflows 4800 bit/s",
                                      5,
                                      2,
                                      {{4, "AIVDM", 600}, {1, "GPGGA", 40}},
                                      {{1, "GGA"}, {4, "VDM"}},
                                      0,
                                      {},
                                      {},
                                      17,
                                      17,
                                      133,
                                      133,
                                      "AIVDM",
                                      9600,
                                      {"AIVDM"}},
                             // 300 + 200 + 80 = 580 (121 %): AIVDM goes first and is enough.
                             LoadCase{"the largest sentences are dropped first",
                                      5,
                                      2,
                                      {{1, "GPGGA", 80}, {2, "WIMWV", 200}, {4, "AIVDM", 300}},
                                      {{1, "GGA"}, {2, "MWV"}, {4, "VDM"}},
                                      0,
                                      {},
                                      {},
                                      15,
                                      15,
                                      121,
                                      121,
                                      "AIVDM",
                                      9600,
                                      {"AIVDM"}},
                             // Input 3 passes only HDG today (100 bytes/s measured) while the
                             // unit reports 400 bytes/s in: passing DBT too adds up to 300, so
                             // 100..400 of 480 = 21..83 %.
                             LoadCase{"sentences filtered out today give a range",
                                      5,
                                      2,
                                      {{3, "HCHDG", 100}},
                                      {{3, "HDG+DBT"}},
                                      0,
                                      {{3, "HDG"}},
                                      {0, 0, 400, 0},
                                      3,
                                      10,
                                      21,
                                      83,
                                      "",
                                      0,
                                      {}},
                             // The same unit report, but the edit passes nothing new: no range.
                             LoadCase{"no range without a newly passed sentence",
                                      5,
                                      2,
                                      {{3, "HCHDG", 100}},
                                      {{3, "HDG"}},
                                      0,
                                      {},
                                      {0, 0, 400, 0},
                                      3,
                                      3,
                                      21,
                                      21,
                                      "HCHDG",
                                      0,
                                      {}},
                             // Port 0 at 4800 also carries the unit's own 120 bytes/s: (200 +
                             // 120) / 480 = 66.7 %; the combined output at 9600: 200 / 960.
                             LoadCase{"the unit's own sentences go to port 0 only",
                                      2,
                                      3,
                                      {{1, "GPRMC", 200}},
                                      {{1, "RMC"}},
                                      120,
                                      {},
                                      {},
                                      67,
                                      67,
                                      21,
                                      21,
                                      "GPRMC",
                                      0,
                                      {}},
                             // A proprietary sentence passes with the proprietary flag only.
                             LoadCase{"proprietary sentences",
                                      5,
                                      2,
                                      {{1, "PGRME", 48}, {1, "GPGLL", 48}},
                                      {{1, "GLL+P"}},
                                      0,
                                      {},
                                      {},
                                      3,
                                      3,
                                      20,
                                      20,
                                      nullptr,
                                      0,
                                      {}},
                             LoadCase{"proprietary sentences dropped",
                                      5,
                                      2,
                                      {{1, "PGRME", 48}, {1, "GPGLL", 48}},
                                      {{1, "GLL"}},
                                      0,
                                      {},
                                      {},
                                      1,
                                      1,
                                      10,
                                      10,
                                      "GPGLL",
                                      0,
                                      {}},
                             // 2000 bytes/s over 4800: no dropping of fewer than four kinds
                             // does it, and the slowest rate that carries it is 38400.
                             LoadCase{"only a faster rate helps",
                                      5,
                                      2,
                                      {{1, "GPGSV", 500}, {2, "WIMWV", 500}, {3, "HCHDG", 500}, {4, "AIVDM", 500}},
                                      {{1, "GSV"}, {2, "MWV"}, {3, "HDG"}, {4, "VDM"}},
                                      0,
                                      {},
                                      {},
                                      52,
                                      52,
                                      417,
                                      417,
                                      nullptr,
                                      38400,
                                      {}}),
                         [](const ::testing::TestParamInfo<LoadCase> &info) {
                             // GoogleTest takes only letters, digits and underscores in the name
                             // of a parameterised test, and the names must be unique in the suite.
                             // "4800 bit/s" becomes "4800_bit_s", so two legends may not differ in
                             // punctuation alone.
                             std::string name = info.param.legend;
                             for (char &ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// A KMX-B with NMEA input 2 at 57600 bit/s passes input 2 to port 0 only:
// 300 + 100 bytes/s on port 0 (400 / 3840 = 10 %), 100 on the combined
// output (100 / 480 = 21 %); with input 2 at 4800, both carry 400 (83 %).
TEST(OutputLoadRules, KmxbInput2AtFullRateSkipsTheCombinedOutput) {
    // Cleared as a whole, which also leaves haveUnitRates at 0: the prediction rests on the
    // measured kinds alone.
    static LoadFigures f;
    std::memset(&f, 0, sizeof f);
    f.kinds = 2;
    f.kind[0] = MeasuredKind{2, "WIMWV", 300};
    f.kind[1] = MeasuredKind{1, "GPRMC", 100};
    // The flag alone does not take input 2 off the combined output. It stays set for both baud
    // codes below, and only code 6 has that effect.
    f.input2AtFullRateToPort0Only = 1;
    InclusionListData lists[NO_CONFIG_CHANNELS];
    SetLists({{1, "RMC"}, {2, "MWV"}}, lists);
    // The same lists serve as measured and as edited, so only the routing of input 2 differs
    // between the two passes.
    f.measuredUnder = lists;
    // Code 6 is 57600 bit/s and code 2 is 4800. The measured rates do not change with the code, so
    // port 0 stays at 10 % and only the combined output moves.
    for (int code2 : {6, 2}) {
        SCOPED_TRACE(code2);
        PortConfigData config = {{1, 2, 3, 4, 0, 5, 6, 7, 8}, {5, 2, code2, 2, 2, 2, 2, 2, 2}, {}, 0, 1, 0};
        OutputPrediction p[LOAD_OUTPUTS];
        PredictOutputLoad(&f, &config, lists, p);
        EXPECT_EQ(p[0].lowPct, 10);
        EXPECT_EQ(p[1].lowPct, code2 == 6 ? 21 : 83);
    }
}

// Fills a prediction by hand, so the wording is tested apart from the arithmetic. The later steps
// each change one field of the same prediction, so their order matters.
TEST(OutputLoadText, NamesTheCauseAndTheWayOut) {
    OutputPrediction p = {};
    p.bitRate = 4800;
    p.capacity = 480;
    // Kept in step with the percentages: 600 of 480 bytes/s is 125 %.
    p.low = p.high = 600;
    p.lowPct = p.highPct = 125;
    p.causes = 1;
    p.cause[0] = LoadCause{4, "AIVDM", 600};
    p.fitRate = 9600;
    p.drops = 1;
    p.drop[0] = p.cause[0];
    char text[LOAD_TEXT_SIZE], percent[40];
    // Output 1 is worded in two ways in the expected text: as the combined output where the load
    // is told, and as NMEA Port 1 where a rate is to be set.
    FormatOutputAdvice(1, &p, text, sizeof text);
    EXPECT_STREQ(text,
                 "It will overflow: sentences will be lost. AIVDM from NMEA Port 4: 125 % of the combined output at "
                 "4800 bit/s. To fit: drop AIVDM (Port 4), or set NMEA Port 1 to 9600 bit/s.");
    FormatLoadPercent(&p, percent, sizeof percent);
    EXPECT_STREQ(percent, "125 %");
    // The low end now fits and the high end does not, so the percentage becomes a range and "will
    // overflow" becomes "may overflow".
    p.lowPct = 90;
    FormatLoadPercent(&p, percent, sizeof percent);
    EXPECT_STREQ(percent, "90-125 %");
    FormatOutputAdvice(1, &p, text, sizeof text);
    // rfind with position 0 can match only at the very start, so this tests how the text begins
    // and leaves the rest open.
    EXPECT_EQ(std::string(text).rfind("It may overflow: sentences will be lost. ", 0), 0u) << text;
    // A cause named in words begins its sentence too.
    p.cause[0] = LoadCause{4, "", 600};
    // An empty tag stands for the sentences that are filtered out today and so have no measured
    // kind. The text describes them in words and says "up to", as their rate is only a bound.
    FormatOutputAdvice(1, &p, text, sizeof text);
    EXPECT_NE(std::string(text).find("lost. Sentences NMEA Port 4 does not pass today: up to 125 %"), std::string::npos)
        << text;
    // The percentages still hold 90 and 125 here, so the missing bit rate must take precedence
    // over them.
    p.bitRate = 0;
    FormatLoadPercent(&p, percent, sizeof percent);
    EXPECT_STREQ(percent, "no rate");
}

// Rows sit on both sides of each threshold: 80 still has the first colour, 81 to 100 the second,
// and 101 the third. Only highPct is set, so the colour must follow the upper end of a range.
TEST(OutputLoadText, ColourFollowsTheThresholds) {
    const struct {
        int highPct;
        int color;
    } rows[] = {{80, 0x9CD3A0}, {81, 0xFFC766}, {100, 0xFFC766}, {101, 0xEF8A80}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.highPct);
        OutputPrediction p = {};
        p.highPct = r.highPct;
        EXPECT_EQ(OutputLoadColor(&p), r.color);
    }
}

// The lengths the statistics keep give the bytes a kind takes.
TEST(OutputLoadFigures, MeanLengthOfWhatArrived) {
    // The statistics outlive a single test, so they are reset first; rows left by earlier counting
    // would upset the check for exactly one row.
    ResetSentenceStats(0);
    CountSentence(2, "WIMWV,", SENTENCE_CHECK_GOOD, 100, 30);
    // Same channel and tag as the call before, so both are counted in one row. The last argument
    // is the length: (30 + 50) / 2 gives the mean of 40.
    CountSentence(2, "WIMWV,", SENTENCE_CHECK_GOOD, 200, 50);
    const ChannelStats *stats = GetChannelStats(2);
    ASSERT_EQ(stats->rows, 1);
    EXPECT_DOUBLE_EQ(MeanSentenceLength(stats->row[0]), 40.0);
}

}  // namespace
