// The one checksum rule, applied by every reader of a received sentence:
// the split into fields, the channel copy, the serial layer's watch for a
// line at the wrong rate, and the TCP feed. One table of sentences, one
// verdict each; every reader must agree with it, so no line is taken in one
// place and refused in another.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/toolkit/Toolkit.h"
#include "app/toolkit/ToolkitTest.h"
#include "link/BufferDispatch.h"
#include "link/BufferHandler.h"
#include "link/NmeaTcpServer.h"
#include "link/RS232.h"
#include "link/SentenceStats.h"
#include "link/StringProcess.h"
#include "support/FreshState.h"
#include "support/MemorySerial.h"
#include "support/SimProcess.h"
#include "support/TcpClient.h"
#include "support/TestNames.h"

namespace {

std::string Checksummed(const std::string &body, char start = '$') {
    unsigned sum = 0;
    for (unsigned char c : body) sum ^= c;
    char digits[4];
    std::snprintf(digits, sizeof digits, "*%02X", sum);
    return start + body + digits;
}

struct RuleCase {
    const char *legend;
    std::string line;  // without its line end
    ChecksumVerdict verdict;
};

void PrintTo(const RuleCase &c, std::ostream *os) { *os << c.legend; }

// A body whose XOR is 0 (every character twice): "*" with no digits, or
// with digits a lax reader takes as 0, passes a check that compares only
// numbers.
std::string ZeroXorBody(void) { return "GPGGA,GPGGA,"; }

std::vector<RuleCase> RuleCases(void) {
    const std::string good = Checksummed("GPGGA,1,2,3");
    const std::string ais = Checksummed("AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0", '!');
    const std::string zero = ZeroXorBody();
    return {
        {"valid", good, CHECKSUM_GOOD},
        {"valid AIS", ais, CHECKSUM_GOOD},
        {"none", "$GPGGA,1,2,3", CHECKSUM_NONE},
        {"no digits", "$" + zero + "*", CHECKSUM_BAD},
        {"one digit", "$" + zero + "*0", CHECKSUM_BAD},
        {"three digits", "$" + zero + "*000", CHECKSUM_BAD},
        {"lower case", "$GPXTE,A,A,0.67,L,N*6f", CHECKSUM_BAD},
        {"upper case of the same", "$GPXTE,A,A,0.67,L,N*6F", CHECKSUM_GOOD},
        {"non-hex digits", "$" + zero + "*G0", CHECKSUM_BAD},
        {"a blank for a digit", "$" + zero + "* 0", CHECKSUM_BAD},
        {"wrong digits", "$GPGGA,1,2,3*00", CHECKSUM_BAD},
        {"a second star", "$" + zero + "**00", CHECKSUM_BAD},
    };
}

class ChecksumRule : public FreshStateTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(ChecksumRule, EveryReaderAgrees) {
    const RuleCase &c = GetParam();
    ASSERT_EQ(CheckSentenceText(c.line.data(), static_cast<int>(c.line.size())), c.verdict);

    // The split the decoders use, from text and from the ring: only a good
    // checksum is taken.
    SentenceFields fields;
    EXPECT_EQ(SplitSentenceText(c.line.c_str(), &fields), c.verdict == CHECKSUM_GOOD ? 0 : -2) << "split of text";
    for (unsigned char b : c.line + "\r\n") PutRxByte(b);
    EXPECT_EQ(GetRxSentence(0, 0, &fields), c.verdict == CHECKSUM_GOOD ? 0 : -2) << "split of the ring";

    // The channel copy, whose verdict the statistics count.
    const int expectedCopy = c.verdict == CHECKSUM_GOOD   ? SENTENCE_CHECK_GOOD
                             : c.verdict == CHECKSUM_NONE ? SENTENCE_CHECK_NONE
                                                          : SENTENCE_CHECK_BAD;
    EXPECT_EQ(CopyRxSentence(0, 1), expectedCopy) << "channel copy";

    // The TCP feed serves a good checksum or none.
    EXPECT_EQ(JudgeNmeaTcpLine(c.line.data(), static_cast<int>(c.line.size()), NMEA_TCP_NMEA_LENGTH),
              c.verdict == CHECKSUM_BAD ? NMEA_TCP_BAD_CHECKSUM : NMEA_TCP_SERVED)
        << "TCP feed";
}

// The serial layer's watch: a line of good sentences is a line at the right
// rate; one that carries only sentences the rule refuses, or none with a
// checksum, is reported as a framing error once it has gone on for 2 s.
TEST_P(ChecksumRule, TheLineWatchAgrees) {
    const RuleCase &c = GetParam();
    UseMemorySerial();
    MemorySerialAddPort(7);
    ASSERT_EQ(OpenComConfig(7, "", 38400, 0, 8, 1, 512, 512), 0);
    bool framing = false;
    for (int i = 0; i < 32; ++i) {
        MemorySerialInject(7, c.line + "\r\n");
        while (ComRdByte(7) >= 0) framing = framing || (GetComStat(7) & COMSTAT_FRAMING) != 0;
        ToolkitAdvanceClock(125.0);
    }
    CloseCom(7);
    UsePosixSerial();
    EXPECT_EQ(framing, c.verdict != CHECKSUM_GOOD);
}

INSTANTIATE_TEST_SUITE_P(Sentences, ChecksumRule, ::testing::ValuesIn(RuleCases()), LegendName());

// What the program frames itself passes the rule it reads by, whatever the
// checksum's digits (a leading zero, letters).
TEST_F(FreshStateTest, FramedSentencesPassTheRule) {
    for (const char *body : {"PQVRRHI", "PQVRRPC", "PQVRRCE,01", "A", "PQVRRCT,1F4"}) {
        SCOPED_TRACE(body);
        ResetTxPointers();
        char text[64];
        std::snprintf(text, sizeof text, "%s", body);
        PutFullTxString(text);
        std::string wire;
        for (int b = GetTxByte(); b >= 0; b = GetTxByte()) wire += static_cast<char>(b);
        ASSERT_EQ(wire.substr(wire.size() - 2), "\r\n");
        EXPECT_EQ(CheckSentenceText(wire.data(), static_cast<int>(wire.size()) - 2), CHECKSUM_GOOD) << wire;
    }
}

// The hex reader behind every field: whole fields of upper-case digits only.
TEST(HexReader, FieldsAreUpperCaseDigitsAndNothingElse) {
    struct Row {
        const char *text;
        int ok;
        uint32_t value;
    } rows[] = {
        {"0", 1, 0},         {"FFFF", 1, 0xFFFF}, {"1F4", 1, 0x1F4}, {"FFFFFFFF", 1, 0xFFFFFFFF},
        {"", 0, 0},          {"ffff", 0, 0},      {"1f4", 0, 0},     {" 1", 0, 0},
        {"+1", 0, 0},        {"-1", 0, 0},        {"0x10", 0, 0},    {"1 ", 0, 0},
        {"100000000", 0, 0}, {"12G", 0, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        uint32_t v = 12345;
        EXPECT_EQ(ReadHexField(r.text, &v), r.ok);
        EXPECT_EQ(v, r.ok ? r.value : 12345u);
    }
    uint32_t v = 0;
    EXPECT_EQ(ReadHexDigits("a5", 2, &v), 0);
    EXPECT_EQ(ReadHexDigits("a5", 2, &v, HEX_ANY_CASE), 1);
    EXPECT_EQ(v, 0xA5u);
    EXPECT_EQ(ReadHexDigits("A", 2, &v), 0);  // the terminator is no digit
}

}  // namespace
