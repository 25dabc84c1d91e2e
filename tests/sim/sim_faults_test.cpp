// Faults on command and the control channel's words.
#include <gtest/gtest.h>

#include "sim/control.h"
#include "tests/sim/sim_support.h"

using namespace simtest;

namespace {

// Drives the unit through its control channel, where text commands order faults or change
// settings, and watches the effect on the serial side. A Control works on the unit inside the
// Bench, so a fault ordered with execute shows in the next replies to send or raw. The faults that
// count down, such as dropped acknowledgements, touch only what the unit sends: the command behind
// a missing reply is still carried out. Later tests cover the channel's own parsing and its hooks.
struct Exchange {
    const char *name;
    std::string sent;  // raw bytes
    std::string ack;
};

// The first four commands carry a checksum, the start command does not. The port config row
// repeats code 05 for port 0, so accepting it does not change the rate.
std::vector<Exchange> exchanges() {
    return {
        {"session", frameSentence("PQVRRCQ,010203040005060708050202020202020202010100"), "$PQVRACQ*56\r\n"},
        {"port config", frameSentence("PQVRRCP,010203040005060708050202020202020202000100"), "$PQVRACP*57\r\n"},
        {"mode", frameSentence("PQVRRCN,01"), "$PQVRACN*49\r\n"},
        {"inclusion erase", frameSentence("PQVRRCI,01"), "$PQVRACI*4E\r\n"},
        {"bootloader", "$PQVRRCO,KnockTwice\r\n", "$PQVRACO*48\r\n"},
    };
}

}  // namespace

TEST(SimFaults, DropsTheNextNAcknowledgements) {
    for (const auto &e : exchanges()) {
        for (int n : {0, 1, 2}) {
            SCOPED_TRACE(std::string(e.name) + " n=" + std::to_string(n));
            Bench b;
            Control control(b.unit, {});
            EXPECT_EQ(control.execute("drop-acks " + std::to_string(n)), "ok");
            for (int i = 0; i < n; ++i) {
                // A dropped acknowledgement does not undo the command, so the bootloader row would
                // otherwise leave the unit outside the firmware for the next attempt. The count of
                // drops outlives the restart.
                b.unit.restartFirmware();
                EXPECT_EQ(b.raw(e.sent), "") << "attempt " << i;
            }
            b.unit.restartFirmware();
            EXPECT_EQ(b.raw(e.sent), e.ack);
        }
    }
}

TEST(SimFaults, DropsAfterLettingSomeThrough) {
    Bench b;
    Control control(b.unit, {});
    EXPECT_EQ(control.execute("drop-acks-after 2 1"), "ok");
    EXPECT_EQ(b.send("PQVRRCN,01"), "$PQVRACN*49\r\n");
    EXPECT_EQ(b.send("PQVRRCN,00"), "$PQVRACN*49\r\n");
    EXPECT_EQ(b.send("PQVRRCN,01"), "");
    EXPECT_EQ(b.send("PQVRRCN,00"), "$PQVRACN*49\r\n");
    EXPECT_EQ(control.execute("drop-acks-after 1"), "error: unknown command or bad argument: drop-acks-after 1");
}

TEST(SimFaults, DroppedAcknowledgementStillTakesEffect) {
    Bench b;
    b.unit.dropAcks(1);
    EXPECT_EQ(b.send("PQVRRCN,01"), "");
    EXPECT_EQ(b.unit.mode(), 1);
}

TEST(SimFaults, AnswersStatusBForTheNextNLines) {
    struct Case {
        int n;
    } cases[] = {{0}, {1}, {3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.n);
        Bench b;
        Control control(b.unit, {});
        ASSERT_EQ(b.raw("$PQVRRCO,KnockTwice\r\n"), "$PQVRACO*48\r\n");
        EXPECT_EQ(control.execute("status-b " + std::to_string(c.n)), "ok");
        std::string line = overlayLines(kMemoryTestOverlayBytes)[0];
        // The same line is sent again each time, as a sender would after a refusal, and is taken
        // once the count is used up.
        for (int i = 0; i < c.n; ++i) EXPECT_EQ(b.raw(line), kAckBad);
        EXPECT_EQ(b.raw(line), kAckOk);
    }
}

TEST(SimFaults, SendsWrongChecksumsOnCommand) {
    // The count is text because it is pasted into the command. With -1 the fault does not run out:
    // all four replies are bad.
    struct Case {
        const char *count;
        int badReplies;  // of the next four
    } cases[] = {{"0", 0}, {"1", 1}, {"3", 3}, {"-1", 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        Bench b;
        Control control(b.unit, {});
        EXPECT_EQ(control.execute(std::string("bad-checksums ") + c.count), "ok");
        int bad = 0;
        for (int i = 0; i < 4; ++i) {
            std::string reply = b.send("PQVRRPC");
            ASSERT_EQ(lines(reply).size(), 1u);
            ParsedLine p = parseLine(lines(reply)[0]);
            EXPECT_EQ(p.body, "PQVRIHP,2A17,1,15,010203040005060708050202020202020202000100");
            if (p.check == FrameCheck::Bad) ++bad;
        }
        EXPECT_EQ(bad, c.badReplies);
    }
}

TEST(SimFaults, GoesSilentUntilToldOrForAWhile) {
    UnitOptions o = quiet();
    // With stored P-code output the unit would send status unasked, which gives the silent 5000 ms
    // below their meaning.
    o.config.pcodeEnable = 1;
    Bench b(o);
    Control control(b.unit, {});
    EXPECT_EQ(control.execute("silent on"), "ok");
    EXPECT_EQ(b.send("PQVRRPC"), "");
    EXPECT_EQ(b.advance(5000), "") << "no status either";
    EXPECT_EQ(control.execute("silent off"), "ok");
    EXPECT_NE(b.send("PQVRRPC"), "");

    // A time in ms needs no "silent off": after 1900 the unit is still quiet, after 2100 it
    // answers.
    EXPECT_EQ(control.execute("silent 2000"), "ok");
    EXPECT_EQ(b.send("PQVRRPC"), "");
    b.advance(1900);
    EXPECT_EQ(b.send("PQVRRPC"), "");
    b.advance(200);
    EXPECT_NE(b.send("PQVRRPC"), "");
}

TEST(SimFaults, ReportsHardwareFaultsInTheLayoutOfTheProduct) {
    // The flags follow the product digit, which is in hex. Product 0 has three, for EEPROM, RAM
    // and UART in that order; the others have two, for EEPROM and watchdog. So "eeprom,uart" on
    // product 0 gives 01,00,01.
    struct Case {
        int product;
        const char *faults;
        const char *line;  // "" = no error report
    } cases[] = {
        {0, "eeprom,uart", "PQVRIES,2A17,0,01,00,01"},
        {0, "ram", "PQVRIES,2A17,0,00,01,00"},
        {10, "watchdog", "PQVRIES,2A17,A,00,01"},
        {10, "eeprom,watchdog", "PQVRIES,2A17,A,01,01"},
        {3, "eeprom", "PQVRIES,2A17,3,01,00"},
        {13, "eeprom", "PQVRIES,2A17,D,01,00"},
        {10, "none", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.product) + " " + c.faults);
        UnitOptions o = quiet(c.product);
        o.config.pcodeEnable = 1;
        Bench b(o);
        Control control(b.unit, {});
        ASSERT_EQ(control.execute(std::string("faults ") + c.faults), "ok");
        std::vector<std::string> reports;
        for (const auto &l : lines(b.advance(1000)))
            if (l.rfind("$PQVRIES", 0) == 0) reports.push_back(checkedBody(l));
        if (*c.line) {
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0], c.line);
        } else {
            EXPECT_TRUE(reports.empty());
        }
    }
}

TEST(SimControl, ParsesCommandsAndRefusesNonsense) {
    Bench b;
    int unplugged = 0, quits = 0;
    // The hooks are quit, unplug and two left null. The quit hook returns nothing, so "ok bye" is
    // the channel's own reply, while the string from the unplug hook is passed on as it is.
    Control control(b.unit, {[&] { ++quits; },
                             [&] {
                                 ++unplugged;
                                 return std::string("ok unplugged");
                             },
                             nullptr, nullptr});
    // "baud" takes a rate or a code, so both 4800 and 2 are accepted, but 14400 is refused. An
    // empty line counts as ok.
    struct Case {
        const char *line;
        bool ok;
    } cases[] = {
        {"product 0", true},
        {"product 7", false},
        {"firmware 1085", true},
        {"firmware x", false},
        {"baud 4800", true},
        {"baud 2", true},
        {"baud 14400", false},
        {"channel-baud 2 9600", true},
        {"channel-baud 9 9600", false},
        {"pcode on", true},
        {"pcode maybe", false},
        {"mode 1", true},
        {"mode 3", false},
        {"faults eeprom,ram", true},
        {"faults fire", false},
        {"memtest-errors 5 6", true},
        {"memtest-errors -1", false},
        {"inclusion blank", true},
        {"inclusion some", false},
        {"unit-id 1F2E", true},
        {"silent x", false},
        {"status-interval 500", true},
        {"frobnicate", false},
        {"", true},
    };
    // One unit runs through the rows in order, so their changes add up; each row is judged only by
    // whether the reply starts with "ok".
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(control.execute(c.line).rfind("ok", 0) == 0, c.ok);
    }
    EXPECT_EQ(control.execute("unplug"), "ok unplugged");
    EXPECT_EQ(unplugged, 1);
    EXPECT_EQ(control.execute("quit"), "ok bye");
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(control.execute("replug").rfind("error", 0), 0u) << "no hook, no replug";
}

TEST(SimControl, ChangesIdentityAndRatesAtRunTime) {
    Bench b;
    Control control(b.unit, {});
    // Changing the product also brings that product's own firmware number, here 115, without a
    // firmware command.
    control.execute("product 0");
    control.execute("unit-id 1F2E");
    EXPECT_EQ(b.unit.identity().product, 0);
    EXPECT_EQ(b.unit.identity().firmware, 115u);
    EXPECT_EQ(b.unit.identity().unitId, 0x1F2Eu);
    control.execute("baud 9600");
    EXPECT_EQ(b.unit.outputBaudRate(), 9600);
    EXPECT_EQ(b.unit.config().baudCode[0], 3);
    control.execute("channel-baud 2 38400");
    EXPECT_EQ(b.unit.config().baudCode[2], 5);
}
