// Unit identification: the hardware-information sentence by product and
// sub-type, detection and the hardware-information panel.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/panels/PanelHandles.h"
#include "app/panels/Panels.h"
#include "app/toolkit/Toolkit.h"
#include "app/toolkit/ToolkitTest.h"
#include "hardware/UIRHardware.h"
#include "hardware/UnitIdentity.h"
#include "hardware/UnitInfoDecoder.h"
#include "link/BufferHandler.h"
#include "support/HardwareFixture.h"

namespace {

// Feeds hardware-information sentences straight to the converter and compares its return code with
// what the program then holds and shows. Fields() turns sentence text into SentenceFields, and
// ConvertHardInfoStatusToDisplay picks a layout by product and sub-type and fills the one
// HardwareInfo record, which the tests read back through GetHardwareInfo(). The same call drives
// the detection flag, the log and the information panel, so these are checked alongside the
// record. That state outlives a sentence: loops over unrelated cases clear it first, while other
// tests send several sentences in a row precisely to see what carries over.
class HardwareInfoTest : public HardwareFixture {};

// One sentence and the record it must produce. Body numbers are hexadecimal, the expected texts
// decimal; a version has two or three decimals depending on the product and field, so 73 (115)
// reads "1.15" on a KMX-B while 43D (1085) reads "1.085" on a KMX-D.
struct DecodeCase {
    const char *legend;
    const char *body;  // fields after "PQVRIHS,"
    int result;
    // Expected texts; nullptr: not checked.
    const char *serial, *hardware, *firmwareDate, *firmware, *secondaryDate, *secondaryVersion, *upTime, *auxiliary,
        *product, *counters;
    // Zero means not checked, so a row that expects no firmware number passes whatever the record
    // holds there.
    int32_t firmwareNumber;
};

// The first row traced: 335A9 is serial 210345, A is product 10, 78 is 120 and so version 1.20.
// 9A58 is day 39512, shown day first as 05/03/2008, and 8000 is half of 10000 hex, hence 12:00:00.
// 15F90 is 90000 seconds, one day and one hour. An auxiliary field of FFFF reads "0.00". KMX-B and
// KMX-C send dates and times as text instead, and the KMX-B time is cut after eight characters,
// dropping ".78" or "XYZ".
const DecodeCase decodeCases[] = {
    {"KMX-D build stamps as spreadsheet serials", "335A9,1,A,78,9A58,8000,43D,9A59,4000,FFFF,15F90", 0, "210345",
     "1.20", "05/03/2008   12:00:00", "1.085", "06/03/2008   06:00:00", "", " 1 Day, 01:00:00", "0.00", "KMX-D (10)",
     "", 1085},
    {"KMX-DF", "1,1,D,64,1,0,3E8,1,0,70,0", 0, "1", "1.00", "01/01/1900   00:00:00", "1.000", nullptr, nullptr,
     " 0 Days, 00:00:00", "1.12", "KMX-DF (13)", nullptr, 1000},
    {"KMX-B identity", "FFFFFFFF,1,0,70,05/03/08,12:34:56.78,73,3E7,06/03/08,01:02:03XYZ", 0, "-1", "1.12",
     "05/03/08   12:34:56", "1.15", "06/03/08   01:02:03", "0.999", nullptr, nullptr, "KMX-B (0)", nullptr, 115},
    {"KMX-B counters and running time", "7,2,0,0,3E6,1,2,3,4,5,6,7,15180", 0, "7", nullptr, nullptr, nullptr, nullptr,
     nullptr, " 1 Day, 00:00:00", "9.98", "KMX-B (0)", "1 - 2 - 3 - 4 - 5 - 6 - 7", 0},
    {"KMX-B sub-type without fields", "7,4,0,1,2,3,4,5", 0, "7", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, "KMX-B (0)", nullptr, 0},
    {"KMX-C identity", "10,6,3,136,01-02-2009,10:11:12,136,02-02-2009,11:12:13,438,FFFF", 0, "16", "3.10",
     "01-02-2009   10:11:12", "3.10", "02-02-2009   11:12:13", "1.080", nullptr, "0.00", "KMX-C (3)", nullptr, 310},
    {"PVX-A counters", "10,7,4,A,14,1E,28,32,3C,46,2A30D", 0, "16", nullptr, nullptr, nullptr, nullptr, nullptr,
     " 2 Days, 00:00:13", nullptr, "PVX-A (4)", "10 - 20 - 30 - 40 - 50 - 60 - 70", 0},
    {"KMX-CT auxiliary version", "10,6,6,1,a,b,2,c,d,3E8,7D", 0, nullptr, nullptr, "a   b", "0.02", "c   d", "1.000",
     nullptr, "1.25", "KMX-CT (6)", nullptr, 2},
};

TEST_F(HardwareInfoTest, DecodesEveryLayout) {
    for (const DecodeCase &c : decodeCases) {
        SCOPED_TRACE(c.legend);
        // A sentence leaves alone the fields its layout lacks, so without this clear a text from
        // the previous row could satisfy or break the next one.
        ClearAllHardwareInfo();
        SentenceFields f = Fields(std::string("PQVRIHS,") + c.body);
        EXPECT_EQ(ConvertHardInfoStatusToDisplay(&f), c.result);
        const HardwareInfo *hw = GetHardwareInfo();
        // A null expectation skips the field, whereas "" demands an empty text, as for the first
        // row's second version.
        auto check = [](const char *expected, const char *actual, const char *what) {
            if (expected) {
                EXPECT_STREQ(actual, expected) << what;
            }
        };
        check(c.serial, hw->serialNumber, "serial");
        check(c.hardware, hw->hardwareVersion, "hardware version");
        check(c.firmwareDate, hw->firmwareDate, "firmware date");
        check(c.firmware, hw->firmwareVersion, "firmware version");
        check(c.secondaryDate, hw->secondaryDate, "second date");
        check(c.secondaryVersion, hw->secondaryVersion, "second version");
        check(c.upTime, hw->upTime, "running time");
        check(c.auxiliary, hw->auxiliaryVersion, "auxiliary version");
        check(c.product, hw->productName, "product name");
        check(c.counters, hw->counterList, "counters");
        if (c.firmwareNumber) {
            EXPECT_EQ(hw->firmwareVersionNumber, c.firmwareNumber);
        }
        EXPECT_EQ(GetHardwareDetection(), 1);
        // What the user reads on the panel is the record.
        EXPECT_EQ(PanelText(_KMXInfo, KMXINFO_PRODUCT), std::string(hw->productName));
        EXPECT_EQ(PanelText(_KMXInfo, KMXINFO_FIRMWARE_DATE), std::string(hw->firmwareDate));
    }
}

struct UpTimeCase {
    uint32_t seconds;
    const char *text;
};

// Days are padded to two places and only a count of one drops the plural. The last case is the
// largest 32-bit value: 4294967295 seconds are 49710 days with 23295 left over, 06:28:15, so the
// count has to be treated as unsigned.
TEST_F(HardwareInfoTest, RunningTimeTexts) {
    const UpTimeCase cases[] = {{7, " 0 Days, 00:00:07"},
                                {86400, " 1 Day, 00:00:00"},
                                {86407, " 1 Day, 00:00:07"},
                                {90061, " 1 Day, 01:01:01"},
                                {172800, " 2 Days, 00:00:00"},
                                {12 * 86400 + 3 * 3600 + 4 * 60 + 5, "12 Days, 03:04:05"},
                                {0xFFFFFFFFu, "49710 Days, 06:28:15"}};
    for (const UpTimeCase &c : cases) {
        SCOPED_TRACE(c.text);
        char body[96];
        // The running time is the eleventh value of a KMX-D sub-type 1 sentence; the ones before
        // it are filler that merely has to decode.
        std::snprintf(body, sizeof body, "PQVRIHS,1,1,A,1,1,1,1,1,1,1,%X", c.seconds);
        SentenceFields f = Fields(body);
        ASSERT_EQ(ConvertHardInfoStatusToDisplay(&f), 0);
        EXPECT_STREQ(GetHardwareInfo()->upTime, c.text);
        EXPECT_EQ(GetHardwareInfo()->upTimeSeconds, c.seconds);
    }
}

struct RejectCase {
    const char *legend;
    const char *body;
    int result;
    const char *logLine;
};

// An unlisted product gives -5, a listed product with a sub-type it does not have gives -4. The
// product must match as text: lower-case a and 0x0A are refused although both would read as 10,
// and an empty field is not taken for product 0, the KMX-B. A refused sentence leaves the cleared
// record and panel empty.
TEST_F(HardwareInfoTest, RejectsUnknownProductsAndSubTypes) {
    const RejectCase cases[] = {
        {"product 5", "PQVRIHS,1,1,5,1,2,3,4,5,6,7,8", -5, " Hardware Information - unrecognised QVR Product ID"},
        {"empty product", "PQVRIHS,1,1,,1,2,3,4,5,6,7,8", -5, " Hardware Information - unrecognised QVR Product ID"},
        {"product a (lower case)", "PQVRIHS,1,1,a,1,2,3,4,5,6,7,8", -5,
         " Hardware Information - unrecognised QVR Product ID"},
        {"product 0x0A", "PQVRIHS,1,1,0x0A,1,2,3,4,5,6,7,8", -5, " Hardware Information - unrecognised QVR Product ID"},
        {"KMX-D sub-type 2", "PQVRIHS,1,2,A,1,2,3,4,5,6,7,8", -4, " Hardware Information - unrecognised sentence type"},
        {"KMX-C sub-type 1", "PQVRIHS,1,1,3,1,2,3,4,5,6,7,8", -4, " Hardware Information - unrecognised sentence type"},
        {"KMX-DF sub-type 6", "PQVRIHS,1,6,D,1,2,3,4,5,6,7,8", -4,
         " Hardware Information - unrecognised sentence type"},
    };
    for (const RejectCase &c : cases) {
        SCOPED_TRACE(c.legend);
        ClearAllHardwareInfo();
        SentenceFields f = Fields(c.body);
        EXPECT_EQ(ConvertHardInfoStatusToDisplay(&f), c.result);
        EXPECT_EQ(LogLine(0), c.logLine);
        EXPECT_EQ(GetHardwareDetection(), 0);
        EXPECT_STREQ(GetHardwareInfo()->hardwareVersion, "");
        EXPECT_EQ(PanelText(_KMXInfo, KMXINFO_SERIAL), "");
    }
}

// The "no unit" value is the program's own: a product field that reads as
// it is refused like any unlisted product, and an identified unit stays
// identified with a product.
TEST_F(HardwareInfoTest, AProductFieldOfFFFFIsNoSentinel) {
    SentenceFields f = Fields("PQVRIHS,335A9,1,A,78,9A58,8000,43D,9A59,4000,FFFF,15F90");
    ASSERT_EQ(ConvertHardInfoStatusToDisplay(&f), 0);
    ASSERT_EQ(GetHardwareDetection(), 1);
    // Leading zeros do not change the value, so each spelling must be refused alike.
    for (const char *product : {"FFFF", "0FFFF", "0000FFFF"}) {
        SCOPED_TRACE(product);
        SentenceFields g = Fields(std::string("PQVRIHS,335A9,1,") + product + ",78,9A58,8000,43D,9A59,4000,FFFF,15F90");
        EXPECT_EQ(ConvertHardInfoStatusToDisplay(&g), -5);
        EXPECT_NE(GetHardwareInfo()->productId, NO_PRODUCT);
    }
}

// Product B (11) is accepted but sets no name: the text stays empty on a fresh record and keeps
// "KMX-D (10)" after a KMX-D. The product number does change, so name and number can disagree;
// code that needs the product should use the number.
TEST_F(HardwareInfoTest, ProductElevenKeepsThePreviousName) {
    SentenceFields f = Fields("PQVRIHS,1,1,B,1,1,1,1,1,1,1,1");
    ASSERT_EQ(ConvertHardInfoStatusToDisplay(&f), 0);
    EXPECT_STREQ(GetHardwareInfo()->productName, "");
    SentenceFields d = Fields("PQVRIHS,1,1,A,1,1,1,1,1,1,1,1");
    ASSERT_EQ(ConvertHardInfoStatusToDisplay(&d), 0);
    ASSERT_EQ(ConvertHardInfoStatusToDisplay(&f), 0);
    EXPECT_STREQ(GetHardwareInfo()->productName, "KMX-D (10)");
    EXPECT_EQ(GetHardwareInfo()->productId, 11);
}

// Two KMX-B sentences build up one record: sub-type 1 brings versions and dates, sub-type 2 the
// auxiliary version, counters and running time. The second counter, 9 here, is also what
// GetIncListProgCount() returns.
TEST_F(HardwareInfoTest, SubTypesFillTheirOwnFieldsOnly) {
    SentenceFields a = Fields("PQVRIHS,1,1,0,70,d,t,73,64,d2,t2");
    SentenceFields b = Fields("PQVRIHS,1,2,0,0,64,1,9,3,4,5,6,7,3C");
    ASSERT_EQ(ConvertHardInfoStatusToDisplay(&a), 0);
    ASSERT_EQ(ConvertHardInfoStatusToDisplay(&b), 0);
    const HardwareInfo *hw = GetHardwareInfo();
    EXPECT_STREQ(hw->hardwareVersion, "1.12");
    EXPECT_STREQ(hw->firmwareVersion, "1.15");
    EXPECT_STREQ(hw->auxiliaryVersion, "1.00");
    EXPECT_STREQ(hw->counterList, "1 - 9 - 3 - 4 - 5 - 6 - 7");
    EXPECT_EQ(GetIncListProgCount(), 9);
    EXPECT_STREQ(hw->upTime, " 0 Days, 00:01:00");
}

// The unit's fields can hold 89 characters; the record's texts are shorter.
TEST_F(HardwareInfoTest, LongFieldsAreCutAtTheirCapacity) {
    std::string long89(89, 'X');
    std::string body =
        "PQVRIHS,1,6,3,FFFFFFFF," + long89 + "," + long89 + ",FFFFFFFF," + long89 + "," + long89 + ",FFFFFFFF,FFFFFFFE";
    SentenceFields f = Fields(body);
    ASSERT_EQ(ConvertHardInfoStatusToDisplay(&f), 0);
    const HardwareInfo *hw = GetHardwareInfo();
    EXPECT_EQ(std::strlen(hw->hardwareVersion), sizeof hw->hardwareVersion - 1);
    EXPECT_EQ(std::strlen(hw->firmwareDate), sizeof hw->firmwareDate - 1);
    EXPECT_EQ(std::strlen(hw->secondaryDate), sizeof hw->secondaryDate - 1);
    EXPECT_EQ(std::string(hw->firmwareDate, 3), "XXX");
    EXPECT_EQ(hw->firmwareVersionNumber, -1);
    EXPECT_EQ(hw->productId, 3);  // the field after the texts is intact

    // 80000000 is the lowest signed 32-bit value, eleven characters in decimal. Seven of them with
    // six " - " separators need 77 + 18 = 95 characters, more than the list can hold.
    SentenceFields counters = Fields("PQVRIHS,1,7,3,80000000,80000000,80000000,80000000,80000000,80000000,80000000,0");
    ASSERT_EQ(ConvertHardInfoStatusToDisplay(&counters), 0);
    // The pointer was taken before this second sentence, so the check also relies on
    // GetHardwareInfo() handing out the live record.
    EXPECT_EQ(std::strlen(hw->counterList), sizeof hw->counterList - 1);
    EXPECT_EQ(GetIncListProgCount(), INT32_MIN);
    EXPECT_EQ(hw->upTimeSeconds, 0u);
}

// The lists sentence is answered with 1 rather than 0 and must not count as an identification.
TEST_F(HardwareInfoTest, ListsSentenceChangesNothing) {
    SentenceFields f = Fields("PQVRIHL,1,2,3");
    EXPECT_EQ(ConvertHardPGNListsToDisplay(&f), 1);
    EXPECT_EQ(GetHardwareInfo()->productId, NO_PRODUCT);
    EXPECT_EQ(GetHardwareDetection(), 0);
}

TEST_F(HardwareInfoTest, ClearForgetsTheUnit) {
    SentenceFields f = Fields("PQVRIHS,335A9,1,A,78,9A58,8000,43D,9A59,4000,FFFF,15F90");
    ASSERT_EQ(ConvertHardInfoStatusToDisplay(&f), 0);
    // Set by hand so that the clear has an active detection to end.
    SetHardwareDetectionActive(1);
    ClearAllHardwareInfo();
    const HardwareInfo *hw = GetHardwareInfo();
    EXPECT_EQ(hw->productId, NO_PRODUCT);
    EXPECT_EQ(hw->firmwareVersionNumber, 0);
    EXPECT_EQ(hw->upTimeSeconds, 0u);
    EXPECT_STREQ(hw->serialNumber, "");
    EXPECT_STREQ(hw->upTime, "");
    EXPECT_EQ(GetHardwareDetection(), 0);
    EXPECT_EQ(GetHardwareDetectionActive(), 0);
    EXPECT_EQ(PanelText(_KMXInfo, KMXINFO_SERIAL), "");
    // The cleared mode text is a single space, unlike the serial, which becomes empty.
    EXPECT_EQ(PanelText(_KMXInfo, KMXINFO_MODE), " ");
}

// Decoding lights the LED, and a request to turn it off is ignored until more than 500 clock units
// have passed: at 500 it stays lit, at 501 it goes out. The request has to be repeated, since the
// early one is not remembered here.
TEST_F(HardwareInfoTest, InformationLedFlashes) {
    SentenceFields f = Fields("PQVRIHS,1,1,A,1,1,1,1,1,1,1,1");
    ASSERT_EQ(ConvertHardInfoStatusToDisplay(&f), 0);
    EXPECT_EQ(CtrlInt(_KMXInfo, KMXINFO_LED), 1);
    ToolkitAdvanceClock(500);
    SetHardwareLED(HARDWARE_INFO_LED, 0);
    EXPECT_EQ(CtrlInt(_KMXInfo, KMXINFO_LED), 1);
    ToolkitAdvanceClock(1);
    SetHardwareLED(HARDWARE_INFO_LED, 0);
    EXPECT_EQ(CtrlInt(_KMXInfo, KMXINFO_LED), 0);
}

TEST_F(HardwareInfoTest, ResetButtonForgetsTheUnit) {
    SentenceFields f = Fields("PQVRIHS,1,1,A,1,1,1,1,1,1,1,1");
    ASSERT_EQ(ConvertHardInfoStatusToDisplay(&f), 0);
    UserClick(_KMXInfo, KMXINFO_RESET_BUTTON);
    EXPECT_EQ(GetHardwareDetection(), 0);
    EXPECT_EQ(GetHardwareInfo()->productId, NO_PRODUCT);
}

}  // namespace
