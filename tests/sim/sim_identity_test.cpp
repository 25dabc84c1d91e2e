// Identity and status: the hardware-information answer of every product and
// the status cycle that the P-code session switches on.
#include <gtest/gtest.h>

#include <ostream>

#include "tests/sim/sim_support.h"

using namespace simtest;

namespace {

// Checks what a unit says about itself: its hardware information on request, and the status lines
// it sends unasked while P-code output is on. This session request has the P-code switch at 01 and
// opens that output for the status tests; a stored switch does the same without a session. The
// parameterized tests run one body per product, because products differ in sub-types, field counts
// and number base. The last tests add simulated traffic and compare the reported rates with what
// each baud rate can carry.
const char *kSession = "PQVRRCQ,010203040005060708050202020202020202010100";

struct HardwareCase {
    int product;
    std::vector<std::string> reply;  // framed lines, without CR LF
};

// GoogleTest finds this by argument lookup in the type's own namespace and prints the product
// number instead of the raw bytes of the struct.
void PrintTo(const HardwareCase &c, std::ostream *os) { *os << "product " << c.product; }

class SimHardwareInfo : public ::testing::TestWithParam<HardwareCase> {};

}  // namespace

TEST_P(SimHardwareInfo, AnswersWithTheSubTypesOfItsLayout) {
    const HardwareCase &c = GetParam();
    Bench b(quiet(c.product));
    EXPECT_EQ(lines(b.send("PQVRRHI")), c.reply);
}

// Product 0 answers with sub-types 1 and 2, products 3, 4 and 6 with 6 and 7, and product 10 with
// sub-type 1 followed by the mode line. The lambda's results must be unique and alphanumeric, as
// they become part of the test names.
INSTANTIATE_TEST_SUITE_P(
    Products, SimHardwareInfo,
    ::testing::Values(HardwareCase{0,
                                   {"$PQVRIHS,9FA7,1,0,6E,Jun 23 2009,14:02:51,73,3EA,Oct 01 2007,09:00:12*11",
                                    "$PQVRIHS,9FA7,2,0,0,69,29,3,7,0,2,76,5,43ED0*40"}},
                      HardwareCase{3,
                                   {"$PQVRIHS,1D6ED,6,3,C8,Feb 11 2014,11:45:03,138,Aug 30 2012,17:20:00,3FC,64*58",
                                    "$PQVRIHS,1D6ED,7,3,29,3,7,0,2,76,5,43ED0*32"}},
                      HardwareCase{4,
                                   {"$PQVRIHS,1D6EE,6,4,C8,Feb 11 2014,11:45:03,138,Aug 30 2012,17:20:00,3FC,64*5E",
                                    "$PQVRIHS,1D6EE,7,4,29,3,7,0,2,76,5,43ED0*34"}},
                      HardwareCase{6,
                                   {"$PQVRIHS,1D6F0,6,6,C8,Feb 11 2014,11:45:03,138,Aug 30 2012,17:20:00,3FC,64*2A",
                                    "$PQVRIHS,1D6F0,7,6,29,3,7,0,2,76,5,43ED0*40"}},
                      HardwareCase{
                          10, {"$PQVRIHS,335A9,1,A,78,B0BC,7061,43D,ACE1,ABAC,65,43ED0*3B", "$PQVRIHN,2A17,1,00*22"}}),
    [](const auto &info) { return "Product" + std::to_string(info.param.product); });

TEST(SimHardwareInfo, KmxDFamilyReportsModeOnlyFromFirmware1080) {
    // Firmware 1080 is the first here with the mode line; 1079 sends one line only, and so does
    // 1070 although its mode is 1. Mode 2 is set through the options, not by command.
    struct Case {
        int product;
        uint32_t firmware;
        int mode;
        const char *modeLine;  // "" when none is expected
    } cases[] = {
        {10, 1085, 0, "PQVRIHN,2A17,1,00"}, {10, 1080, 1, "PQVRIHN,2A17,1,01"}, {10, 1079, 0, ""},
        {13, 1085, 0, "PQVRIHN,2A17,1,00"}, {11, 1085, 2, "PQVRIHN,2A17,1,02"}, {10, 1070, 1, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.product * 10000 + c.firmware);
        UnitOptions o = quiet(c.product);
        o.identity.firmware = c.firmware;
        o.mode = c.mode;
        Bench b(o);
        std::vector<std::string> got = lines(b.send("PQVRRHI"));
        ASSERT_FALSE(got.empty());
        // splitFields returns views, so the string must be kept in body for as long as f is used;
        // views into a temporary would dangle.
        std::string body = checkedBody(got[0]);
        std::vector<std::string_view> f = splitFields(body);
        ASSERT_EQ(f.size(), 12u);
        EXPECT_EQ(f[0], "PQVRIHS");
        EXPECT_EQ(f[2], "1");
        EXPECT_EQ(f[3], format("%X", c.product));
        EXPECT_EQ(f[7], format("%X", c.firmware));
        if (*c.modeLine) {
            ASSERT_EQ(got.size(), 2u);
            EXPECT_EQ(checkedBody(got[1]), c.modeLine);
        } else {
            EXPECT_EQ(got.size(), 1u);
        }
    }
}

TEST(SimHardwareInfo, RunningTimeAdvancesAndCanBeSet) {
    Bench b;
    b.unit.setUpTime(86400);
    b.advance(5000);
    std::string body = checkedBody(lines(b.send("PQVRRHI"))[0]);
    // 86400 s plus 5000 ms make 86405, which the field shows as 15185.
    EXPECT_EQ(splitFields(body)[11], format("%X", 86405));
    // The counter comes least significant byte first: 74565 s (0x12345) is
    // the field 45230100, 256 s is 10000, 3600 s is 100E0000, 1 s is 1000000.
    const std::pair<const char *, const char *> cases[] = {
        {"45230100", "12345"}, {"10000", "100"}, {"100E0000", "E10"}, {"1000000", "1"}, {"2000000", "2"}};
    // Leading zeros may be missing from the field: 10000 is read as 00010000, bytes 00 01 00 00,
    // which is 0x100 with the lowest byte first. The clock is not advanced between command and
    // query, so the seconds must match exactly.
    for (const auto &[field, seconds] : cases) {
        SCOPED_TRACE(field);
        EXPECT_EQ(b.send(std::string("PQVRRCT,") + field), "");  // no answer awaited
        body = checkedBody(lines(b.send("PQVRRHI"))[0]);
        EXPECT_EQ(splitFields(body)[11], seconds);
    }
}

namespace {

struct StatusCase {
    int product;
    std::vector<std::pair<std::string, size_t>> types;  // status type and field count
    bool decimal;
};

void PrintTo(const StatusCase &c, std::ostream *os) { *os << "product " << c.product; }

class SimStatus : public ::testing::TestWithParam<StatusCase> {};

}  // namespace

TEST_P(SimStatus, CyclesTheTypesOfTheProduct) {
    const StatusCase &c = GetParam();
    Bench b(quiet(c.product));
    EXPECT_EQ(b.advance(2500), "") << "no P-code output before the session request";
    EXPECT_EQ(b.send(kSession), "$PQVRACQ*56\r\n");
    // 1000 ms cover one interval, in which each type of the product must come once and in the
    // listed order.
    std::vector<std::string> got = lines(b.advance(1000));
    ASSERT_EQ(got.size(), c.types.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(got[i]);
        std::string body = checkedBody(got[i]);
        auto f = splitFields(body);
        EXPECT_EQ(f[0], "PQVRISS");
        EXPECT_EQ(f[1], "2A17");
        EXPECT_EQ(f[2], c.types[i].first);
        EXPECT_EQ(f[3], format("%X", c.product));
        EXPECT_EQ(f.size(), c.types[i].second);
        // The first four fields are the header checked above; the values start at index 4, and
        // none may be empty.
        for (size_t k = 4; k < f.size(); ++k) {
            ASSERT_FALSE(f[k].empty());
            for (char ch : f[k])
                EXPECT_TRUE(c.decimal ? (ch >= '0' && ch <= '9') : std::isxdigit(ch) && !std::islower(ch));
        }
    }
    // A cycle per interval.
    EXPECT_EQ(lines(b.advance(3000)).size(), 3 * c.types.size());
    // End of session: status stops.
    EXPECT_EQ(b.send("PQVRRRM"), "");
    EXPECT_EQ(b.advance(3000), "");
}

INSTANTIATE_TEST_SUITE_P(Products, SimStatus,
                         ::testing::Values(StatusCase{0, {{"1", 15}, {"2", 15}}, true},
                                           StatusCase{3, {{"3", 17}, {"4", 20}, {"5", 22}}, false},
                                           StatusCase{4, {{"3", 17}, {"4", 20}, {"5", 22}}, false},
                                           StatusCase{6, {{"3", 17}, {"4", 20}, {"5", 22}}, false},
                                           StatusCase{10, {{"3", 17}, {"4", 20}, {"5", 22}}, false},
                                           StatusCase{13, {{"3", 17}, {"4", 20}, {"5", 22}}, false}),
                         [](const auto &info) { return "Product" + std::to_string(info.param.product); });

TEST(SimStatus, StoredPcodeEnableSendsStatusWithoutASession) {
    UnitOptions o = quiet();
    o.config.pcodeEnable = 1;
    Bench b(o);
    // This product sends three status types per interval, so three lines make one full cycle.
    EXPECT_EQ(lines(b.advance(1000)).size(), 3u);
    EXPECT_EQ(b.send("PQVRRRM"), "");
    EXPECT_EQ(lines(b.advance(1000)).size(), 3u) << "the stored switch outlives the session";
}

TEST(SimStatus, SessionWithPcodeOffDoesNotStartStatus) {
    Bench b;
    // The same request as kSession except for the P-code switch, 00 instead of 01: it is
    // acknowledged, yet no status follows.
    EXPECT_EQ(b.send("PQVRRCQ,010203040005060708050202020202020202000100"), "$PQVRACQ*56\r\n");
    EXPECT_EQ(b.advance(2000), "");
}

TEST(SimStatus, RatesFollowTheTrafficOfEachChannel) {
    UnitOptions o = quiet();
    o.traffic = true;
    o.config.baudCode = {5, 2, 3, 4, 5, 2, 2, 2, 2};  // inputs at 4800, 9600, 19200, 38400
    Bench b(o);
    b.send(kSession);
    std::string out = b.advance(3000);
    std::vector<std::string> status;
    for (const auto &l : lines(out))
        if (l.rfind("$PQVRISS,2A17,3,", 0) == 0) status.push_back(checkedBody(l));
    ASSERT_GE(status.size(), 3u);
    // Takes the latest report, when the traffic has been running longest.
    auto f = splitFields(status.back());
    const int rates[] = {4800, 9600, 19200, 38400};
    uint32_t total = 0;
    for (int ch = 1; ch <= 4; ++ch) {
        SCOPED_TRACE(ch);
        uint32_t r = 0;
        ASSERT_TRUE(parseHexNumber(f[4 + static_cast<size_t>(ch)], r));
        total += r;
        // A byte takes ten bits on the line, so 4800 baud carries 480 bytes/s, and the rate
        // reported for channel 1 must lie between 120 and 288.
        double capacity = rates[ch - 1] / 10.0;
        EXPECT_GT(r, capacity * 0.25);
        EXPECT_LT(r, capacity * 0.6);
    }
    uint32_t reported = 0;
    ASSERT_TRUE(parseHexNumber(f[13], reported));
    uint32_t port = 0;
    ASSERT_TRUE(parseHexNumber(f[4], port));
    // Field 13 is the sum of the four inputs and port 0 in field 4. The match can be exact because
    // all the numbers come from the same line.
    EXPECT_EQ(reported, total + port);
}

// Output 0 is port 0 (the link to the tool), output 1 the combined output,
// which runs at input channel 1's rate: with more passing than that rate
// carries, it carries its capacity, its buffer fills and the rest is dropped.
TEST(SimStatus, OutputRatesInOrderAndCombinedOutputCapped) {
    UnitOptions o = quiet();
    o.traffic = true;
    o.config.baudCode = {5, 2, 3, 4, 5, 2, 2, 2, 2};  // combined output (channel 1) at 4800: 480 bytes/s
    Bench b(o);
    b.send(kSession);
    // Inputs 1 to 4 can carry 480 + 960 + 1920 + 3840 = 7200 bytes/s. Even a quarter of that,
    // 1800, is far above the 480 of the combined output, so its buffer has to fill during these
    // 4000 ms.
    std::string out = b.advance(4000);
    std::vector<std::string> rates, levels;
    for (const auto &l : lines(out)) {
        if (l.rfind("$PQVRISS,2A17,3,", 0) == 0) rates.push_back(checkedBody(l));
        if (l.rfind("$PQVRISS,2A17,4,", 0) == 0) levels.push_back(checkedBody(l));
    }
    ASSERT_GE(rates.size(), 3u);
    ASSERT_GE(levels.size(), 3u);
    auto f = splitFields(rates.back());
    uint32_t port = 0, combined = 0;
    ASSERT_TRUE(parseHexNumber(f[14], port));
    ASSERT_TRUE(parseHexNumber(f[15], combined));
    // At most the capacity, yet above 400, which shows an output held back by its rate and not one
    // that is idle.
    EXPECT_LE(combined, 480u);
    EXPECT_GT(combined, 400u);
    EXPECT_GT(port, combined);  // port 0 carries what the inputs pass, and the status
    EXPECT_GT(port, 1000u);
    // The KMX-D reports free space in percent: the combined output's is gone.
    auto g = splitFields(levels.back());
    uint32_t free1 = 100;
    ASSERT_TRUE(parseHexNumber(g[18], free1));
    EXPECT_LT(free1, 20u);
    std::string state = b.unit.describe();
    size_t at = state.find("combined-dropped=");
    ASSERT_NE(at, std::string::npos);
    // The key is 17 characters long, so substr starts at its value; the check for npos must come
    // first, or the offset would wrap.
    EXPECT_NE(state.substr(at + 17), "0");
}
