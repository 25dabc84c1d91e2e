// Port configuration, session request and operating mode at the byte level.
#include <gtest/gtest.h>

#include "tests/sim/sim_support.h"

using namespace simtest;

// Sends configuration, session and mode commands as sentences and checks the exact reply, then
// often reads the state back through another command or the unit's accessors. A stored
// configuration changes port 0's rate only after its acknowledgement has left, whereas a session
// leaves both the stored values and the rate alone. Refused commands get no answer, so silence
// alone is not enough and several tests look at the state as well.
TEST(SimPortConfig, AnswersTheRequestFromItsStoredConfiguration) {
    Bench b;
    EXPECT_EQ(b.send("PQVRRPC"), "$PQVRIHP,2A17,1,15,010203040005060708050202020202020202000100*18\r\n");
}

TEST(SimPortConfig, StoresAndAcknowledgesAValidConfiguration) {
    // The digits are nine priorities, nine baud codes and three switches, two digits each. The
    // priorities are a permutation of 0 to 8, and the first baud code is port 0's.
    struct Case {
        const char *values;  // the 42 hex digits
    } cases[] = {
        {"010203040005060708050202020202020202000100"},
        {"000102030405060708060303040502020202010001"},
        {"040302010005060708070707070702020202010101"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.values);
        Bench b;
        EXPECT_EQ(b.send(std::string("PQVRRCP,") + c.values), "$PQVRACP*57\r\n");
        std::string reply = checkedBody(lines(b.send("PQVRRPC"))[0]);
        EXPECT_EQ(reply, std::string("PQVRIHP,2A17,1,15,") + c.values);
    }
}

TEST(SimPortConfig, RefusesMalformedConfigurationsSilently) {
    struct Case {
        const char *line;  // as sent, framed by the test when it has no '*'
        const char *why;
    } cases[] = {
        {"PQVRRCP,01020304000506070805020202020202020200010", "41 digits"},
        {"PQVRRCP,0102030400050607080502020202020202020001000", "43 digits"},
        {"PQVRRCP,090203040005060708050202020202020202000100", "priority 9"},
        {"PQVRRCP,010103040005060708050202020202020202000100", "priority twice"},
        {"PQVRRCP,010203040005060708080202020202020202000100", "baud code 8"},
        {"PQVRRCP,010203040005060708050202020202020202020100", "switch 2"},
        {"PQVRRCP,0102030400050607080502020202020202020001G0", "not hex"},
        {"PQVRRCP", "no fields"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        Bench b;
        EXPECT_EQ(b.send(c.line), "");
        // The reply is still that of a new unit, so the bad value was not stored.
        EXPECT_EQ(b.send("PQVRRPC"), "$PQVRIHP,2A17,1,15,010203040005060708050202020202020202000100*18\r\n");
    }
}

TEST(SimPortConfig, IgnoresCommandsWithoutAGoodChecksum) {
    struct Case {
        const char *bytes;
    } cases[] = {
        {"$PQVRRPC*45\r\n"},  // wrong
        {"$PQVRRPC\r\n"},     // missing
        {"$PQVRRPC*44"},      // no line end yet
        {"PQVRRPC*44\r\n"},   // no start character
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        Bench b;
        EXPECT_EQ(b.raw(c.bytes), "");
    }
    Bench b;
    EXPECT_NE(b.raw("$PQVRRPC*44\n"), "") << "LF alone ends a sentence";
    // The same unit takes both lines; this one also ends in CR alone.
    EXPECT_NE(b.raw("garbage$PQVRRPC*44\r"), "") << "a '$' starts a new sentence";
}

TEST(SimPortConfig, Port0ChangesRateBehindItsAcknowledgement) {
    struct Case {
        const char *code;
        int rate;
    } cases[] = {{"02", 4800}, {"03", 9600}, {"04", 19200}, {"06", 57600}, {"07", 115200}, {"05", 38400}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rate);
        Bench b;
        // Feeding without taking the output keeps the acknowledgement queued, so the old rate can
        // be checked before takeOutput lets it leave.
        b.unit.feed(frameSentence(std::string("PQVRRCP,010203040005060708") + c.code + "0202020202020202000100"));
        EXPECT_EQ(b.unit.outputBaudRate(), 38400) << "the acknowledgement leaves at the old rate";
        EXPECT_EQ(b.unit.takeOutput(100), "$PQVRACP*57\r\n");
        EXPECT_EQ(b.unit.outputBaudRate(), c.rate);
        EXPECT_EQ(b.unit.inputBaudRate(), c.rate);
        EXPECT_EQ(b.unit.config().baudCode[0], std::stoi(c.code));
    }
}

TEST(SimPortConfig, OutputNeverCrossesARateChangeInOneChunk) {
    Bench b;
    b.unit.feed(frameSentence("PQVRRCP,010203040005060708020202020202020202000100") + frameSentence("PQVRRPC"));
    // Both commands have been fed, but takeOutput stops after the acknowledgement, because the
    // answer to PQVRRPC has to leave at 4800. The second call gets it.
    std::string first = b.unit.takeOutput();
    EXPECT_EQ(first, "$PQVRACP*57\r\n");
    EXPECT_EQ(b.unit.outputBaudRate(), 4800);
    EXPECT_EQ(lines(b.unit.takeOutput()).size(), 1u);
}

TEST(SimSession, SwitchesPcodeOutputForTheSessionOnly) {
    struct Case {
        const char *pcode;
        bool on;
    } cases[] = {{"01", true}, {"00", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pcode);
        Bench b;
        // Port 0's code is 03 here, 9600, and not the stored 05, so the unchanged rate below shows
        // that the session did not apply it.
        EXPECT_EQ(b.send(std::string("PQVRRCQ,010203040005060708030202020202020202") + c.pcode + "0100"),
                  "$PQVRACQ*56\r\n");
        EXPECT_EQ(b.unit.pcodeOutput(), c.on);
        // The stored configuration (and port 0's rate) stays as it was.
        EXPECT_EQ(b.unit.config().baudCode[0], 5);
        EXPECT_EQ(b.unit.config().pcodeEnable, 0);
        EXPECT_EQ(b.unit.outputBaudRate(), 38400);
        // Ends the session, after which the stored switch counts again, and that is off.
        b.send("PQVRRRM");
        EXPECT_FALSE(b.unit.pcodeOutput());
    }
}

TEST(SimMode, AcknowledgesAndAppliesOnKmxDFrom1080) {
    // The field must be exactly two digits, 00 or 01. Firmware 1080 is the limit: it acknowledges,
    // 1079 does not. Products 0 and 3 stay silent and keep mode 0.
    struct Case {
        int product;
        uint32_t firmware;
        const char *field;
        bool acknowledged;
        int modeAfter;
    } cases[] = {
        {10, 1085, "01", true, 1},  {10, 1080, "00", true, 0}, {10, 1079, "01", false, 0},
        {13, 1085, "01", true, 1},  {0, 115, "01", false, 0},  {3, 312, "01", false, 0},
        {10, 1085, "02", false, 0}, {10, 1085, "1", false, 0}, {10, 1085, "0001", false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(format("product %d firmware %u field %s", c.product, c.firmware, c.field));
        UnitOptions o = quiet(c.product);
        o.identity.firmware = c.firmware;
        Bench b(o);
        EXPECT_EQ(b.send(std::string("PQVRRCN,") + c.field), c.acknowledged ? "$PQVRACN*49\r\n" : "");
        EXPECT_EQ(b.unit.mode(), c.modeAfter);
    }
}

TEST(SimMode, ReportsTheNewModeInTheHardwareInformation) {
    Bench b;
    b.send("PQVRRCN,01");
    // The mode line is the second one of the answer. '0' and '1' differ in the lowest bit only, so
    // the XOR checksum moves between 22 and 23.
    EXPECT_EQ(lines(b.send("PQVRRHI"))[1], "$PQVRIHN,2A17,1,01*23");
    b.send("PQVRRCN,00");
    EXPECT_EQ(lines(b.send("PQVRRHI"))[1], "$PQVRIHN,2A17,1,00*22");
}

TEST(SimEeprom, ResetRestoresFactorySettingsButKeepsPort0) {
    Bench b;
    // Moves port 0 to code 06 and changes priorities, other rates and switches too, so that after
    // the reset only the 06 may remain.
    b.send("PQVRRCP,000102030405060708060303040502020202010001");
    b.unit.takeOutput();
    b.send("PQVRRCN,01");
    EXPECT_EQ(b.send("PQVRRCE,01"), "");
    EXPECT_EQ(b.send("PQVRRPC"), frameSentence("PQVRIHP,2A17,1,15,010203040005060708060202020202020202000100"));
    EXPECT_EQ(b.unit.mode(), 0);
}
