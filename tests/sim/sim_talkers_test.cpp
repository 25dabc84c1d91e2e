// Talkers: scripted sentences at set rates in place of a channel's ordinary
// traffic, in bursts or silenced, and the combined output that carries
// them at NMEA port 1's rate with a bounded buffer.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "sim/control.h"
#include "tests/sim/sim_support.h"

using namespace simtest;

namespace {

// The unit runs with its ordinary traffic on, which the talkers replace or a test turns off by
// command. control is built from bench.unit, so bench has to stay declared before it.
struct TalkerBench {
    TalkerBench() : bench(options()), control(bench.unit, {}) {}
    static UnitOptions options() {
        UnitOptions o = quiet();
        o.traffic = true;
        o.config.pcodeEnable = 1;
        return o;
    }
    void ok(const std::string &line) { ASSERT_EQ(control.execute(line).substr(0, 2), "ok") << line; }
    // Address fields per channel of what port 0 carried.
    std::map<std::string, int> count(const std::string &out, int wanted) {
        std::map<std::string, int> n;
        // The channel carries over from line to line: a $PQVRICI sentence sets it from the digit
        // at index 9, just after the comma, and the sentences up to the next one belong to it. It
        // starts at 0 in every call, so lines ahead of the first $PQVRICI count for no channel
        // from 1 up.
        int channel = 0;
        for (const auto &l : lines(out)) {
            if (l.rfind("$PQVRICI,", 0) == 0) channel = l[9] - '0';
            if (l.rfind("$PQVR", 0) == 0 || channel != wanted || l.size() < 6) continue;
            ++n[l.substr(1, 5)];
        }
        return n;
    }
    // The combined output's rate in the last type-3 status sentence.
    static long combinedRate(const std::string &out) {
        long rate = -1;
        for (const auto &l : lines(out)) {
            if (l.rfind("$PQVRISS,", 0) != 0) continue;
            const std::string body = l.substr(1, l.find('*') - 1);
            auto f = splitFields(body);
            // Field 0 is the tag, and field 15 is read as hexadecimal: 1E0 gives 480. Later
            // sentences overwrite earlier ones, and -1 is left when none fits.
            if (f.size() > 15 && f[2] == "3") rate = std::stol(std::string(f[15]), nullptr, 16);
        }
        return rate;
    }
    Bench bench;
    Control control;
};

TEST(SimTalkers, ReplaceAChannelsTrafficAtTheirRates) {
    TalkerBench t;
    t.ok("talker 2 WIMWV 10");
    t.ok("talker 2 HEHDT 2");
    std::string out = t.bench.advance(5000);
    std::map<std::string, int> two = t.count(out, 2);
    EXPECT_NEAR(two["WIMWV"], 50, 1);
    EXPECT_NEAR(two["HEHDT"], 10, 1);
    // The two reads with [] could only have added these two names, so a size of 2 rules out any
    // other address on the channel.
    EXPECT_EQ(two.size(), 2u) << "the ordinary wind traffic is gone";
    EXPECT_FALSE(t.count(out, 1).empty()) << "other channels keep theirs";
    t.ok("talker 2 clear");
    EXPECT_EQ(t.count(t.bench.advance(3000), 2).count("HEHDT"), 0u);
}

TEST(SimTalkers, ASilentTalkerStopsAndComesBack) {
    TalkerBench t;
    t.ok("talker 3 HCHDG 2");
    t.ok("talker 3 SDDBT 1");
    t.ok("talker-silent 3 HCHDG on");
    std::map<std::string, int> quiet = t.count(t.bench.advance(4000), 3);
    EXPECT_EQ(quiet.count("HCHDG"), 0u);
    EXPECT_NEAR(quiet["SDDBT"], 4, 1);
    t.ok("talker-silent 3 HCHDG off");
    EXPECT_NEAR(t.count(t.bench.advance(4000), 3)["HCHDG"], 8, 1);
    EXPECT_EQ(t.control.execute("talker-silent 3 HEHDT on").substr(0, 5), "error");
}

TEST(SimTalkers, ABurstComesAllAtOnce) {
    TalkerBench t;
    t.ok("talker 4 AIVDM 10 burst 1000");
    int bursts = 0, inBurst = 0, largest = 0;
    for (int step = 0; step < 300; ++step) {
        // Three seconds go by in 10 ms slices, one count each. A burst spread over several slices
        // would raise bursts above 3 and leave largest under 10. count knows no channel at first,
        // so a slice's $PQVRICI has to come with its sentences.
        int n = t.count(t.bench.advance(10), 4)["AIVDM"];
        if (n > 0) ++bursts;
        inBurst = n > 0 ? n : inBurst;
        largest = std::max(largest, inBurst);
    }
    EXPECT_EQ(bursts, 3);
    EXPECT_EQ(largest, 10);
}

// At 4800 bit/s the combined output carries 480 bytes a second: two AIS
// sentences a second fit, twenty do not, and the unit drops whole ones.
TEST(SimTalkers, TheCombinedOutputCarriesAtMostItsRate) {
    for (int perSecond : {2, 20}) {
        SCOPED_TRACE(perSecond);
        TalkerBench t;
        t.ok("traffic off");
        t.ok("talker 4 AIVDM " + std::to_string(perSecond));
        t.bench.advance(3000);
        std::string out = t.bench.advance(2000);
        long rate = t.combinedRate(out);
        std::string state = t.bench.unit.describe();
        size_t at = state.find("combined-dropped=");
        ASSERT_NE(at, std::string::npos);
        // 17 is the length of combined-dropped=, and stol stops at the first character that is not
        // a digit.
        long dropped = std::stol(state.substr(at + 17));
        if (perSecond == 2) {
            // Two sentences of about 47 bytes make 94 a second; 82 to 106 pass.
            EXPECT_NEAR(rate, 2 * 47, 12);
            EXPECT_EQ(dropped, 0);
        } else {
            EXPECT_NEAR(rate, 480, 10);
            EXPECT_GT(dropped, 0);
        }
    }
}

TEST(SimTalkers, AMirroredInputRepeatsAnother) {
    TalkerBench t;
    t.ok("traffic off");
    t.ok("talker 1 HCHDG 5");
    t.ok("mirror 3 1");
    std::string out = t.bench.advance(2000);
    std::vector<std::string> one, three;
    int channel = 0;
    for (const auto &l : lines(out)) {
        if (l.rfind("$PQVRICI,", 0) == 0) channel = l[9] - '0';
        // Any heading not on channel 1 lands in three, so one on a further channel would break the
        // equality below too.
        if (l.rfind("$HCHDG", 0) != 0) continue;
        (channel == 1 ? one : three).push_back(l);
    }
    EXPECT_NEAR(static_cast<double>(one.size()), 10, 1);
    EXPECT_EQ(one, three) << "sentence for sentence";
    t.ok("mirror 3 off");
    EXPECT_TRUE(t.count(t.bench.advance(2000), 3).count("HCHDG") == 0);
    EXPECT_EQ(t.control.execute("mirror 3 3").substr(0, 5), "error");
}

TEST(SimTalkers, RefusesWhatItCannotDo) {
    TalkerBench t;
    // Each line is wrong in one place: the channel, a three-letter address, a rate of 0, a rate
    // that is no number, a burst of 0, an unknown word.
    for (const char *line : {"talker 5 GPGGA 1", "talker 1 GGA 1", "talker 1 GPGGA 0", "talker 1 GPGGA x",
                             "talker 1 GPGGA 1 burst 0", "talker 1 GPGGA 1 every 10"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(t.control.execute(line).substr(0, 5), "error");
    }
}

}  // namespace
