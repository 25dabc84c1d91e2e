// The port configuration between the program and the unit: the reply
// decoder, the bytes of the set, session and mode sentences on the wire, the
// send's firmware checks, Get, the session request of the idle tick, the
// unsent-edit marks, and the operating-mode button.
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/panels/PanelHandles.h"
#include "hardware/UIRHardware.h"
#include "hardware/UnitIdentity.h"
#include "link/BufferDispatch.h"
#include "link/BufferHandler.h"
#include "settings/MakerInfo.h"
#include "settings/TransferJobs.h"
#include "settings/UIRModeIDConfig.h"
#include "settings/UIRPortConfig.h"
#include "settings/UnitRead.h"
#include "support/ScriptedUnit.h"
#include "support/TestNames.h"
#include "support/UiFixture.h"
#include "transfer/UIRFlash.h"

namespace {

// The serial port number shared by the opened port, the scripted unit and the injected replies.
// The three must agree, or a send would never reach the unit that the tests inspect.
const int kPort = 3;

// Each test starts with the serial port open at baud code 5 and a scripted unit listening on the
// same port. A test drives the page through clicks or callbacks, moves a job on with Tick, and
// then reads what reached the unit, the log, the pop-ups and the two configuration copies. The
// edited copy comes from GetConfigureTempData, and the confirmed one, which stands for what the
// unit holds, from GetConfirmedConfigData.
class ConfigTransferTest : public UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        // The click flips the automatic baud mode, so it is made only when the mode is on.
        // TearDown makes the opposite test and flips it back, which leaves the setting on for
        // whichever test runs next.
        if (GetAutoBaudMode() == 1) SelectAutoBaudMode(0, 0, EVENT_LEFT_CLICK, nullptr, 0, 0);
        // A failed open ends SetUp here with unit still null. The test body is then skipped, but
        // TearDown still runs, and resetting an empty pointer does no harm.
        ASSERT_EQ(OpenCommPort(0, kPort, 5, OPEN_AS_USER), 0);
        unit = std::make_unique<ScriptedUnit>(kPort);
        unit->acknowledge = true;
        // The unit acknowledges and answers nothing else: these are
        // the sends themselves. The read-back after them is tested end to
        // end against kmx-sim (e2e_transfer_test, e2e_transfer_faults_test).
        SetVerifySends(0);
    }
    // Undoes SetUp before the base fixture is torn down: verification goes back on, the scripted
    // unit is released and the automatic baud mode returns.
    void TearDown() override {
        SetVerifySends(1);
        unit.reset();
        if (GetAutoBaudMode() == 0) SelectAutoBaudMode(0, 0, EVENT_LEFT_CLICK, nullptr, 0, 0);
        UiFixture::TearDown();
    }
    // Steps the running transfer job by hand, by calling its timer callback directly. A test thus
    // decides exactly when the job sends or gives up, without running the clock.
    static void Tick() {
        ConnectIntervalTimerCallback(_Flash, FLASH_CONNECT_INTERVAL_TIMER, EVENT_TIMER_TICK, nullptr, 0, 0);
    }
    // Flattens a configuration to 26 numbers so that one comparison covers it: 9 priorities, 9
    // baud codes, 5 ring indexes, then the P-code, duplicate-delete and clone switches. The
    // expected lists in the reply cases follow this order, so a change here must be made there
    // too.
    static std::vector<int> Values(const PortConfigData &c) {
        std::vector<int> v(c.priority, c.priority + 9);
        v.insert(v.end(), c.baudCode, c.baudCode + 9);
        v.insert(v.end(), c.baudIndex, c.baudIndex + 5);
        v.push_back(c.pcodeEnable);
        v.push_back(c.duplicateDelete);
        v.push_back(c.cloneMode);
        return v;
    }
    static std::string TabLabel() {
        char text[64] = "";
        GetCtrlAttribute(_Main, MAIN_PORTCFG_TAB, ATTR_LABEL_TEXT, text, sizeof text);
        return text;
    }
    std::unique_ptr<ScriptedUnit> unit;
};

// ---- The configuration reply ----

struct ReplyCase {
    const char *legend;
    // The sentence without its leading $ and checksum. After the type (1 in 1,15) come two-digit
    // hex pairs: 9 priorities, 9 baud codes and, when present, 3 switches, so a full reply has 21
    // pairs.
    const char *body;
    // What the decoder returns. In these cases -3 is a bad priority list, -4 a bad baud code, and
    // -5 a wrong length, a non-hex digit or a switch above 1. Types 2 to 4 give -10 minus the
    // type, so type 3 gives -13, while the unknown type 9 gives 0 and still changes nothing.
    int result;
    bool changes;               // the confirmed copy (and the page) take the reply
    // The ring indexes are derived from the codes, not sent: code 2 is index 0, code 3 index 1,
    // code 6 index 4 and code 7 index 5. Code 0 is not in the ring, so in that case channel 0
    // keeps its default index 3.
    std::vector<int> expected;  // when it changes: priority, codes, indexes 0..4, switches
};

// The case by its legend: test names stay the same from build to build.
void PrintTo(const ReplyCase &c, std::ostream *os) { *os << c.legend; }

class ConfigReply : public ConfigTransferTest, public ::testing::WithParamInterface<ReplyCase> {};

// Checks that a reply is taken whole or not at all. The case with good priorities and a baud code
// of 8 is the telling one: the priorities must not be stored before the codes have been checked.
TEST_P(ConfigReply, TakesOnlyAWholeReplyInRange) {
    const ReplyCase &c = GetParam();
    // The unit's earlier configuration with an unsent edit on top.
    AttachUnit(10, 1085);
    // Makes the edited copy differ from the confirmed one. Without this edit the test could not
    // tell a reply that replaced the edits from one that left them alone.
    ASSERT_EQ(UserClick(_Main, MAIN_PCODE_SWITCH), 0);
    std::vector<int> confirmedBefore = Values(*GetConfirmedConfigData());
    std::vector<int> editedBefore = Values(*GetConfigureTempData());
    // Asked for as the Get button asks: the answer replaces the edits.
    RequestUnitPortConfig(1);
    SentenceFields f = Fields(c.body);
    EXPECT_EQ(ConvertHardConfigToDisplay(&f), c.result);
    EXPECT_EQ(LogLine(0), " Port Config Received");
    if (c.changes) {
        EXPECT_EQ(Values(*GetConfirmedConfigData()), c.expected);
        EXPECT_EQ(Values(*GetConfigureTempData()), c.expected);
        // A good reply that was asked for this way also clears the modified flag, since both
        // copies now hold the same values. After a refused reply the flag stays at 1, because the
        // edit is still unsent.
        EXPECT_EQ(GetPortConfigModified(), 0);
    } else {
        EXPECT_EQ(Values(*GetConfirmedConfigData()), confirmedBefore);
        EXPECT_EQ(Values(*GetConfigureTempData()), editedBefore);
        EXPECT_EQ(GetPortConfigModified(), 1);
    }
}

// Defaults: priority 1 2 3 4 0 5 6 7 8, codes 5 2 2 2 2 2 2 2 2, ring
// indexes 3 0 0 0 0, switches 0 1 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigReply,
    ::testing::Values(
        ReplyCase{"full_reply",
                  "PQVRIHP,2A17,1,15,000102030405060708060303030302020202010001",
                  0,
                  true,
                  {0, 1, 2, 3, 4, 5, 6, 7, 8, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 1, 1, 1, 1, 1, 0, 1}},
        ReplyCase{"only_18_pairs_keep_the_switches",
                  "PQVRIHP,2A17,1,15,000102030405060708070202020202020202",
                  0,
                  true,
                  {0, 1, 2, 3, 4, 5, 6, 7, 8, 7, 2, 2, 2, 2, 2, 2, 2, 2, 5, 0, 0, 0, 0, 0, 1, 0}},
        ReplyCase{"a_rate_not_in_the_ring_keeps_its_index",
                  "PQVRIHP,2A17,1,15,010203040005060708000202020202020202000100",
                  0,
                  true,
                  {1, 2, 3, 4, 0, 5, 6, 7, 8, 0, 2, 2, 2, 2, 2, 2, 2, 2, 3, 0, 0, 0, 0, 0, 1, 0}},
        ReplyCase{"priority_9", "PQVRIHP,2A17,1,15,010203040905060708050202020202020202000100", -3, false, {}},
        ReplyCase{"a_channel_twice_in_the_list",
                  "PQVRIHP,2A17,1,15,010203040105060708050202020202020202000100",
                  -3,
                  false,
                  {}},
        ReplyCase{
            "a_fixed_position_moved", "PQVRIHP,2A17,1,15,010203040006050708050202020202020202000100", -3, false, {}},
        ReplyCase{"baud_code_8_after_good_priorities",
                  "PQVRIHP,2A17,1,15,000102030405060708080202020202020202000100",
                  -4,
                  false,
                  {}},
        ReplyCase{"17_pairs", "PQVRIHP,2A17,1,15,0102030400050607080502020202020202", -5, false, {}},
        ReplyCase{"not_hex", "PQVRIHP,2A17,1,15,0102030400050607080502020202020202G2000100", -5, false, {}},
        ReplyCase{"switch_of_2", "PQVRIHP,2A17,1,15,010203040005060708050202020202020202020100", -5, false, {}},
        ReplyCase{"type_2", "PQVRIHP,2A17,2,15,", -12, false, {}},
        ReplyCase{"type_3", "PQVRIHP,2A17,3,15,", -13, false, {}},
        ReplyCase{"type_4", "PQVRIHP,2A17,4,15,", -14, false, {}},
        ReplyCase{"unknown_type", "PQVRIHP,2A17,9,15,", 0, false, {}}),
    LegendName());

TEST_F(ConfigTransferTest, AReplyArrivingDuringASendDoesNotReplaceTheDataSent) {
    AttachUnit(10, 1085);
    // The user asked for the unit's configuration and sent an edit before
    // the answer came.
    unit->onLine = [](const std::string &line) {
        // The scripted unit injects its old configuration as soon as it sees the set sentence, so
        // the reply lands in the middle of the job. Its last switch pair is 00, so a clone mode of
        // 1 survives only if the reply is kept out of both copies.
        if (line.rfind("$PQVRRCP", 0) == 0)
            MemorySerialInject(kPort, Framed("PQVRIHP,2A17,1,15,010203040005060708050202020202020202000100"));
    };
    UserClick(_Main, MAIN_CLONE_MODE_SWITCH);
    // The answer has to be queued before the click, because the question is raised and answered
    // inside the click itself.
    ToolkitQueuePopupAnswer({1, ""});  // Send
    UserClick(_Main, MAIN_PORTCFG_SEND_BUTTON);
    // Several ticks give the job time to send, to meet the injected reply and to finish. The
    // assertion after them makes sure that the values are read once the job is over.
    Tick();
    Tick();
    Tick();
    ASSERT_EQ(FlashControllerActive(), 0);
    EXPECT_EQ(GetConfirmedConfigData()->cloneMode, 1);
    EXPECT_EQ(GetConfigureTempData()->cloneMode, 1);
    EXPECT_EQ(GetPortConfigModified(), 0);
}

TEST_F(ConfigTransferTest, ReplyOfType5ReopensAtTheConfirmedRate) {
    PortConfigData *edited = GetConfigureTempData();
    edited->baudCode[0] = 6;
    // Copies the edited configuration over the confirmed one, so code 6 becomes the confirmed rate
    // while the port is still open at code 5 from SetUp.
    CopyConfigData(0);
    int opens = MemorySerialOpenCount(kPort);
    SentenceFields f = Fields("PQVRIHP,2A17,5,15,");
    EXPECT_EQ(ConvertHardConfigToDisplay(&f), -15);
    EXPECT_EQ(MemorySerialOpenCount(kPort), opens + 1);
    // Code 6 is 57600 bit/s. The port was opened with code 5, so this rate can only come from the
    // confirmed copy, and the open count shows that the port was reopened exactly once.
    EXPECT_EQ(MemorySerialBaudRate(kPort), 57600);
}

TEST_F(ConfigTransferTest, ABadReplyThroughTheDispatchGetsThePopup) {
    InitialiseBuffers();
    // The reply has 17 pairs, one short of the 18 that the decoder needs. It enters as received
    // bytes and goes through the sentence dispatch, because the pop-up belongs to that path and
    // not to a direct call of the decoder.
    FeedBytes(Framed("PQVRIHP,2A17,1,15,0102030400050607080502020202020202"));
    SeperateNMEAChannels();
    ASSERT_EQ(ToolkitPopups().size(), 1u);
    EXPECT_EQ(ToolkitPopups()[0].title, "Hardware Information data transfer");
    EXPECT_EQ(ToolkitPopups()[0].text, "Data sentence read, but EEPROM data corrupted\nPlease retry");
}

// ---- Bytes on the wire ----

std::string WithChecksum(const std::string &body) { return Framed(body).substr(0, Framed(body).size() - 2); }

// A unit is attached in these, so that the idle tick sends no session
// request of its own meanwhile.
TEST_F(ConfigTransferTest, SetSentenceCarriesTheEditedCopy) {
    AttachUnit(10, 1085);
    EXPECT_EQ(TransmitPortConfigData(), 1);
    ASSERT_EQ(unit->CountLines("$PQVRRCP"), 1);
    // The defaults as 21 pairs: priorities 01 02 03 04 00 05 06 07 08, codes 05 and eight times
    // 02, switches 00 01 00. The expected text has its two line-end characters cut off, because
    // the scripted unit keeps lines without them.
    EXPECT_EQ(unit->Sent()[0], WithChecksum("PQVRRCP,010203040005060708050202020202020202000100"));
}

TEST_F(ConfigTransferTest, SessionRequestAlwaysCarriesPcode01) {
    AttachUnit(10, 1085);
    PortConfigData *edited = GetConfigureTempData();
    edited->pcodeEnable = 0;
    edited->cloneMode = 1;
    // Two positions change together, so the list still names each channel once: 1 2 3 4 0 becomes
    // 0 2 3 4 1. A change to one alone would leave a duplicate.
    edited->priority[0] = 0;
    edited->priority[4] = 1;
    CopyConfigData(0);
    // An unsent edit does not go into the session request.
    edited->baudCode[1] = 7;
    EXPECT_EQ(TransmitSessionPortConfigData(), 1);
    ASSERT_EQ(unit->CountLines("$PQVRRCQ"), 1);
    // The P-code pair is 01 although the confirmed copy holds 0, and the clone pair is 01 from the
    // confirmed copy. The second baud pair is still 02, which shows that the later edit to 7
    // stayed out.
    EXPECT_EQ(unit->Sent()[0], WithChecksum("PQVRRCQ,000203040105060708050202020202020202010101"));
    EXPECT_EQ(LogLine(0), " P-Code's successfully enabled");
}

TEST_F(ConfigTransferTest, NoRateOnPortZeroSendsNothing) {
    AttachUnit(10, 1085);
    // Only the edited copy gets the -1, yet both sends refuse with -10. The session request
    // therefore checks port zero's rate in the edited copy, even though the values it sends come
    // from the confirmed one. The log line tells which of the two sends refused.
    GetConfigureTempData()->baudCode[0] = -1;
    EXPECT_EQ(TransmitPortConfigData(), -10);
    EXPECT_EQ(LogLine(0), " Port: Invalid/Closed Baud code for RS232 port");
    EXPECT_EQ(TransmitSessionPortConfigData(), -10);
    EXPECT_EQ(LogLine(0), " Session: Invalid/Closed Baud code for RS232 port");
    EXPECT_TRUE(unit->Sent().empty());
}

// A configuration that breaks a rule reaches neither the job nor the wire.
TEST_F(ConfigTransferTest, AnOutOfRangeConfigurationIsNotSent) {
    AttachUnit(10, 1085);
    // A copy by value, since the pointer leads to the live data that each row spoils. Restoring it
    // before the next row leaves one broken rule at a time, so the reason shown can only be that
    // row's own.
    const PortConfigData good = *GetConfigureTempData();
    const struct {
        const char *legend;
        // A lambda without captures converts to this plain function pointer, so each row can carry
        // its own way of breaking the configuration.
        void (*spoil)(PortConfigData *);
        const char *why;
    } rows[] = {
        {"baud code 99", [](PortConfigData *c) { c->baudCode[2] = 99; }, "baud code 99 of channel 2 is not 0..7"},
        {"priority 42", [](PortConfigData *c) { c->priority[1] = 42; },
         "priority position 1 holds 42, not a channel 0..4"},
        {"P-code 7", [](PortConfigData *c) { c->pcodeEnable = 7; }, "P-code switch 7 is not 0 or 1"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.legend);
        *GetConfigureTempData() = good;
        row.spoil(GetConfigureTempData());
        ToolkitClearPopups();
        // The first of two gates: the send button's callback refuses with a pop-up and starts no
        // job. The second is TransmitPortConfigData, called directly further down, which must
        // refuse by itself for callers that do not come through the button.
        PortConfigSendHardwareCallback(_Main, MAIN_PORTCFG_SEND_BUTTON, EVENT_COMMIT, nullptr, 0, 0);
        ASSERT_EQ(ToolkitPopups().size(), 1u);
        EXPECT_EQ(ToolkitPopups()[0].title, "Port Configuration not sent");
        EXPECT_EQ(ToolkitPopups()[0].text, std::string("The Port Configuration is not sent: ") + row.why + ".");
        EXPECT_EQ(FlashControllerActive(), 0);
        // The last gate before the wire says the same.
        EXPECT_EQ(TransmitPortConfigData(), CONFIG_NOT_VALID);
        EXPECT_EQ(LogLine(0), std::string(" Port Config not sent: ") + row.why);
        EXPECT_EQ(unit->CountLines("$PQVRRCP"), 0);
    }
}

// The sentence asks for the mode to change to, not the present one. Combiner asks for 01, and the
// other three modes ask for 00, so a unit in the OEM or an invalid mode is sent to combiner.
TEST_F(ConfigTransferTest, ModeChangeSentencesByMode) {
    AttachUnit(10, 1085);
    const struct {
        int from;
        const char *sent;
    } rows[] = {{MODE_COMBINER, "PQVRRCN,01"},
                {MODE_AUTOSWITCH, "PQVRRCN,00"},
                {MODE_OEM, "PQVRRCN,00"},
                {MODE_INVALID, "PQVRRCN,00"}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.from);
        char body[40];
        std::snprintf(body, sizeof body, "PQVRIHN,2A17,1,%02X", row.from);
        SentenceFields f = Fields(body);
        // The mode is set through the unit's own reply, as in use. The assertion after it makes
        // sure the reply was taken, or the sentence checked below would belong to the row before.
        ConvertModeIDToDisplay(&f);
        ASSERT_EQ(GetModeID(), row.from);
        EXPECT_EQ(TransmitModeIDChange(), 1);
        // The lines pile up over the rows, so the last one is the one this row sent.
        EXPECT_EQ(unit->Sent().back(), WithChecksum(row.sent));
    }
}

// ---- The send's firmware checks ----

struct FirmwareCase {
    const char *legend;
    int product;
    // Compared as text, character by character. "1.2" passes a minimum of "1.12" because 2 is
    // above 1 at the third character, and "1.1" fails because it is only the beginning of "1.12".
    // Splitting at the dot and comparing 2 with 12 would wrongly refuse the first.
    const char *version;  // as the unit reports it
    const char *refusal;  // pop-up title, or null when the job starts
};

// The case by its legend: test names stay the same from build to build.
void PrintTo(const FirmwareCase &c, std::ostream *os) { *os << c.legend; }

class SendFirmware : public ConfigTransferTest, public ::testing::WithParamInterface<FirmwareCase> {};

TEST_P(SendFirmware, ComparesTheVersionAsText) {
    const FirmwareCase &c = GetParam();
    // Firmware numbers here are hundredths: 0x73 is 115, or 1.15, and 312 is 3.12. They only get
    // the unit attached, since the version text is overwritten next and that order matters.
    // Product 10 counts in thousandths elsewhere, where 1085 is 1.085.
    if (c.product != NO_PRODUCT) AttachUnit(c.product, c.product == 0 ? 0x73 : 312);
    // The text as the unit may report it ("1.2" cannot come from a number).
    std::snprintf(const_cast<HardwareInfo *>(GetHardwareInfo())->firmwareVersion, 13, "%s", c.version);
    // An edit (the page's switches are dimmed without a unit).
    GetConfigureTempPtr()->duplicateDelete = !GetConfigureTempPtr()->duplicateDelete;
    // The edit above was written straight into the data, past the control's callback, so the
    // modified flag has to be set by hand.
    SetPortConfigModified(1);
    // Queued for the refused cases too. If a refusal were missing, the send would go ahead and the
    // job check would show it.
    ToolkitQueuePopupAnswer({1, ""});  // Send
    UserClick(_Main, MAIN_PORTCFG_SEND_BUTTON);
    // The refusal comes before any list of changes; else the one question.
    ASSERT_EQ(ToolkitPopups().size(), 1u);
    if (c.refusal) {
        EXPECT_EQ(ToolkitPopups()[0].title, c.refusal);
        EXPECT_EQ(FlashControllerActive(), 0);
        // A refused send leaves the edit marked as unsent, so the user can send it again after
        // updating the firmware.
        EXPECT_EQ(GetPortConfigModified(), 1);
    } else {
        EXPECT_EQ(ToolkitPopups()[0].kind, POPUP_SEND);
        EXPECT_EQ(ToolkitPopups()[0].title, "Port Configuration transfer to hardware");
        EXPECT_EQ(FlashControllerActive(), 1);
    }
}

// The cases sit on both sides of each limit: 1.11 and 1.12 for product 0, 3.09 and 3.10 for
// product 3. Product 4 shares the limit and the title of product 3. Product 10 has no minimum for
// this send, so even 0.001 starts a job, and so does having no unit at all.
INSTANTIATE_TEST_SUITE_P(
    Versions, SendFirmware,
    ::testing::Values(FirmwareCase{"KMX_B_1_11", 0, "1.11", "KMX-B: Port Configuration transfer to hardware"},
                      FirmwareCase{"KMX_B_1_12", 0, "1.12", nullptr}, FirmwareCase{"KMX_B_1_2", 0, "1.2", nullptr},
                      FirmwareCase{"KMX_B_1_1", 0, "1.1", "KMX-B: Port Configuration transfer to hardware"},
                      FirmwareCase{"KMX_C_3_09", 3, "3.09", "KMX-C/PVX-A: Port Configuration transfer to hardware"},
                      FirmwareCase{"KMX_C_3_10", 3, "3.10", nullptr},
                      FirmwareCase{"PVX_A_3_09", 4, "3.09", "KMX-C/PVX-A: Port Configuration transfer to hardware"},
                      FirmwareCase{"KMX_D_any", 10, "0.001", nullptr},
                      FirmwareCase{"no_unit", NO_PRODUCT, "", nullptr}),
    LegendName());

TEST_F(ConfigTransferTest, RefusalTextsEndWithTheMakersAddress) {
    // 0x6F is 111, one hundredth below the required 1.12. The second unit's 309 is likewise one
    // below 3.10.
    AttachUnit(0, 0x6F);  // 1.11
    SetPortConfigModified(1);
    UserClick(_Main, MAIN_PORTCFG_SEND_BUTTON);
    AttachUnit(3, 309);
    UserClick(_Main, MAIN_PORTCFG_SEND_BUTTON);
    // Each send is refused before anything else is asked.
    ASSERT_EQ(ToolkitPopups().size(), 2u);
    EXPECT_EQ(ToolkitPopups()[0].text,
              "KMX-B's Port Configuration is not compatible.\n\nPlease update KMX-B's firmware to version 1.12 (or "
              "above)\nusing the KMX-B Flashwright available from the Quenstra\nwebsite (www.quenstra.example).");
    EXPECT_EQ(ToolkitPopups()[1].text,
              "KMX-C/PVX-A Port Configuration is not compatible.\n\nPlease update units firmware to version 3.10 (or "
              "above)\nusing the KMX-C or PVX-A Quenpatch available from the Quenstra\nwebsite "
              "(www.quenstra.example).");
    // Ties the literal address in the two texts above to the function that supplies it, so a
    // change of address shows up here as well.
    EXPECT_STREQ(GetMakerWebAddress(), "www.quenstra.example");
}

// With no serial port open a send says so, once, and sends nothing: no
// list of changes, no question, no job.
TEST_F(ConfigTransferTest, WithoutAPortTheSendSaysSoOnceAndSendsNothing) {
    AttachUnit(10, 1085);
    // Gives the unit a known mode, and the click below makes an edit. Both sends then have
    // something to send, so the closed port is the only reason left for sending nothing.
    SentenceFields combiner = Fields("PQVRIHN,2A17,1,00");
    ConvertModeIDToDisplay(&combiner);
    UserClick(_Main, MAIN_DUPLICATE_DELETE_SWITCH);
    ASSERT_EQ(CloseCommPort(0), 0);
    // Port number 0 means that no port is open. Without this check the test could pass or fail for
    // another reason.
    ASSERT_EQ(GetPortNumber(0), 0);
    const struct {
        int button;
        const char *title;
    } sends[] = {{MAIN_PORTCFG_SEND_BUTTON, "Port Configuration transfer to hardware"},
                 {MAIN_MODE_BUTTON, "KMX-D: Change To/From Autoswitch"}};
    for (const auto &send : sends) {
        SCOPED_TRACE(send.title);
        ToolkitClearPopups();
        ToolkitQueuePopupAnswer({1, ""});  // would send, were it asked
        ToolkitQueuePopupAnswer({1, ""});
        if (send.button == MAIN_MODE_BUTTON)
            PortConfigSendModeIDCallback(_Main, send.button, EVENT_COMMIT, nullptr, 0, 0);
        else
            UserClick(_Main, send.button);
        ASSERT_EQ(ToolkitPopups().size(), 1u);
        EXPECT_EQ(ToolkitPopups()[0].kind, POPUP_MESSAGE);
        EXPECT_EQ(ToolkitPopups()[0].title, send.title);
        // Searching backwards from position 0 can match only at the start of the text, so this is
        // a "starts with" test. The rest of the message is left free to change.
        EXPECT_EQ(ToolkitPopups()[0].text.rfind("No serial port open: nothing was sent.", 0), 0u);
        EXPECT_EQ(FlashControllerActive(), 0);
        // Lets pending events run before the next send, so anything the first one had put off
        // would show up while the test is still watching.
        ProcessSystemEvents();
    }
    EXPECT_TRUE(unit->Sent().empty());
    // The edit is still marked as unsent: a send that could not happen must not look like one that
    // did.
    EXPECT_EQ(GetPortConfigModified(), 1);
}

TEST_F(ConfigTransferTest, UnchangedSendDeclinedSendsNothingButClearsTheMarks) {
    AttachUnit(10, 1085);
    UnitReportsConfirmedSettings();
    // The first half of a swap. Picking one priority position only checks it, and picking a second
    // exchanges the two. The declined send must also drop this half-made choice.
    UserCheckListItem(_Main, MAIN_PRIORITY_LIST, 2, 1);
    // The answer 0 declines the question, where the sends elsewhere queue 1.
    ToolkitQueuePopupAnswer({0, ""});
    UserClick(_Main, MAIN_PORTCFG_SEND_BUTTON);
    // Nothing changes: the one question is whether to send anyway.
    ASSERT_EQ(ToolkitPopups().size(), 1u);
    EXPECT_EQ(ToolkitPopups()[0].kind, POPUP_CONFIRM);
    EXPECT_EQ(ToolkitPopups()[0].title, "Port Configuration transfer to hardware");
    EXPECT_EQ(ToolkitPopups()[0].text.rfind("No change to the Port Configuration settings has been detected.", 0), 0u);
    EXPECT_EQ(FlashControllerActive(), 0);
    for (int i = 0; i < 5; ++i) {
        // Starts at 1 so that a call which failed to fill it in would count as a checked item and
        // fail the test.
        int checked = 1;
        IsListItemChecked(_Main, MAIN_PRIORITY_LIST, i, &checked);
        EXPECT_EQ(checked, 0) << i;
    }
    // The next pick starts a new swap instead of finishing the old one.
    std::vector<int> before(GetConfigureTempData()->priority, GetConfigureTempData()->priority + 5);
    // If the pick of position 2 were still pending, this pick of position 4 would complete the
    // swap and change the list. An unchanged list shows that the pick began a new one.
    UserCheckListItem(_Main, MAIN_PRIORITY_LIST, 4, 1);
    EXPECT_EQ(std::vector<int>(GetConfigureTempData()->priority, GetConfigureTempData()->priority + 5), before);
}

// ---- Get ----

TEST_F(ConfigTransferTest, GetWithoutAUnitIsRefused) {
    UserClick(_Main, MAIN_PORTCFG_GET_BUTTON);
    ASSERT_EQ(ToolkitPopups().size(), 1u);
    EXPECT_EQ(ToolkitPopups()[0].title, "Configuration Data retrieval request");
    EXPECT_EQ(ToolkitPopups()[0].text,
              "No hardware currently detected as attached to\nthe RS-232 comms port. Therefore, unable to "
              "\nretrieve any Configuration data.");
    // The transmit queue is empty, so the refusal came before any request was put together.
    EXPECT_EQ(GetTxNum(), 0);
}

// With no reply, the button comes back one second after the click, not at
// whatever moment an old stamp says.
TEST_F(ConfigTransferTest, GetButtonComesBackASecondAfterTheClick) {
    AttachUnit(10, 1085);
    ToolkitAdvanceClock(5000);  // long after any earlier request
    auto hardwareTick = [] {
        HardwareUpdateTimerCallback(_Main, 0, EVENT_TIMER_TICK, nullptr, 0, 0);
        return CtrlAttr(_Main, MAIN_PORTCFG_GET_BUTTON, ATTR_DIMMED);
    };
    hardwareTick();  // the timer's own last renewal
    // Puts the click 600 ms after the timer's own last renewal. A count from that renewal would
    // stand at 1600 ms when the click is only 1000 ms old, and the button would come back too
    // early.
    ToolkitAdvanceClock(600);
    ASSERT_EQ(UserClick(_Main, MAIN_PORTCFG_GET_BUTTON), 0);
    EXPECT_EQ(hardwareTick(), 1);
    ToolkitAdvanceClock(1000);
    // The limit is exclusive: at exactly 1000 ms after the click the button is still dimmed, and
    // one millisecond later it is back.
    EXPECT_EQ(hardwareTick(), 1);
    ToolkitAdvanceClock(1);
    EXPECT_EQ(hardwareTick(), 0);
}

TEST_F(ConfigTransferTest, GetQueuesTheRequestAndDimsTheButtonUntilTheReply) {
    AttachUnit(10, 1085);
    // Empties the transmit queue, so the bytes read below belong to this click alone.
    ResetTxPointers();
    UserClick(_Main, MAIN_PORTCFG_GET_BUTTON);
    EXPECT_EQ(LogLine(0), " Getting Port Config");
    EXPECT_EQ(CtrlAttr(_Main, MAIN_PORTCFG_GET_BUTTON, ATTR_DIMMED), 1);
    std::string queued;
    // Takes the request out of the queue byte by byte until a negative value says it is empty. No
    // timer runs in this test, so the request is still waiting there.
    for (int b; (b = GetTxByte()) >= 0;) queued += static_cast<char>(b);
    EXPECT_EQ(queued, Framed("PQVRRPC"));
    SentenceFields f = Fields("PQVRIHP,2A17,1,15,010203040005060708050202020202020202000100");
    ConvertHardConfigToDisplay(&f);
    EXPECT_EQ(CtrlAttr(_Main, MAIN_PORTCFG_GET_BUTTON, ATTR_DIMMED), 0);
}

// ---- The read when the unit is identified ----

bool Logged(const std::string &line) {
    for (int i = 0; i < LogLines(); ++i)
        if (LogLine(i) == line) return true;
    return false;
}

// A status sentence: the unit is alive (and this is its identifier).
void StatusArrives() {
    // Goes through the received bytes and the dispatch, as a real status sentence does, so that
    // whatever the link keeps about a live unit is brought up to date.
    FeedBytes(Framed("PQVRISS,2A17,9,3"));
    SeperateNMEAChannels();
}

// A KMX-C 3.12, which has no operating mode to ask for, sending status.
void KmxCIdentified() {
    StatusArrives();
    // 0x138 is 312, that is firmware 3.12.
    AttachUnit(3, 0x138);
}

// Differs from the defaults only in the baud codes of channels 2 and 3, which are 5 and 3 instead
// of 2. The tests below can therefore name exactly which controls should be marked.
const char kUnitConfig[] = "PQVRIHP,2A17,1,15,010203040005060708050205030202020202000100";  // Port 2 38400, 3 9600

TEST_F(ConfigTransferTest, IdentifiedUnitIsAskedPacedAndGivenUpOn) {
    KmxCIdentified();
    EXPECT_TRUE(Logged(" Unit identified: KMX-C, firmware 3.12, serial number 1"));
    // The first request goes out between 200 and 400 ms after identification. The repeat follows
    // two seconds later, at 2200 to 2400 ms, which the run to 2700 ms covers. The last run to 4700
    // ms leaves room for a third request, which must not come.
    ToolkitRunFor(200, 1.0);
    EXPECT_EQ(unit->CountLines("$PQVRRPC"), 0) << "the unit's information comes first";
    ToolkitRunFor(200, 1.0);
    EXPECT_EQ(unit->CountLines("$PQVRRPC"), 1);
    EXPECT_EQ(UnitReadPending(), 1);
    // No answer: asked once more two seconds later, then given up.
    ToolkitRunFor(2300, 1.0);
    EXPECT_EQ(unit->CountLines("$PQVRRPC"), 2);
    // A fresh status sentence shows that the unit is still there, so the read ends because its
    // requests went unanswered and not because the unit was lost.
    StatusArrives();
    ToolkitRunFor(2000, 1.0);
    EXPECT_EQ(unit->CountLines("$PQVRRPC"), 2);
    EXPECT_EQ(UnitReadPending(), 0);
    EXPECT_EQ(PortConfigReadFromUnit(), 0);
    EXPECT_TRUE(Logged(" Unit's settings not read (no answer): Port Config"));
    EXPECT_EQ(unit->CountLines("$PQVRRCP"), 0) << "nothing but requests";
}

TEST_F(ConfigTransferTest, TheUnitsAnswerKeepsUnsentEditsAndMarksWhereTheyDiffer) {
    KmxCIdentified();
    UserClick(_Main, MAIN_DUPLICATE_DELETE_SWITCH);  // an edit: off
    // Set before the clock runs, so the unit answers the first request. That is why one request is
    // enough here.
    unit->onLine = [](const std::string &line) {
        if (line.rfind("$PQVRRPC", 0) == 0) MemorySerialInject(kPort, Framed(kUnitConfig));
    };
    ToolkitRunFor(600, 1.0);
    ASSERT_EQ(PortConfigReadFromUnit(), 1);
    EXPECT_EQ(UnitReadPending(), 0);
    EXPECT_EQ(unit->CountLines("$PQVRRPC"), 1);
    // The answer goes into the confirmed copy only: channel 2 holds 5 there and stays at 2 in the
    // edited copy. That difference, and not the user's action, is what marks ring 2.
    EXPECT_EQ(GetConfirmedConfigData()->baudCode[2], 5);
    EXPECT_EQ(GetConfigureTempData()->baudCode[2], 2);
    EXPECT_EQ(GetConfigureTempData()->duplicateDelete, 0);
    EXPECT_EQ(GetPortConfigModified(), 1);
    // Marked are the two rings where the unit differs and the switch the user turned off. The
    // controls in the second loop hold the same value in both copies and stay unmarked.
    for (int control : {MAIN_BAUD_RING_2, MAIN_BAUD_RING_3, MAIN_DUPLICATE_DELETE_SWITCH})
        EXPECT_EQ(CtrlAttr(_Main, control, 630), 1) << control;
    for (int control : {MAIN_BAUD_RING_1, MAIN_BAUD_RING_4, MAIN_PCODE_SWITCH, MAIN_PRIORITY_LIST})
        EXPECT_EQ(CtrlAttr(_Main, control, 630), 0) << control;
    EXPECT_TRUE(Logged(" Unit's settings read: Port Config"));

    // Without edits the page takes the unit's settings whole.
    CopyConfigData(0);
    MarkPortConfigUnread();
    SetPortConfigModified(0);
    RequestUnitPortConfig(0);
    SentenceFields f = Fields(kUnitConfig);
    ASSERT_EQ(ConvertHardConfigToDisplay(&f), 0);
    EXPECT_EQ(GetConfigureTempData()->baudCode[3], 3);
    // The ring's value is the baud code, 3, and not its position in the ring, which would be 1.
    EXPECT_EQ(CtrlInt(_Main, MAIN_BAUD_RING_3), 3);
    EXPECT_EQ(PortConfigDiffersFromUnit(), 0);
}

// In the test before last the first request was out within 400 ms, so silence for a full second
// here shows that the job holds it back. It is put off and not dropped: once the job ends, one
// request follows within 600 ms.
TEST_F(ConfigTransferTest, NoRequestWhileAJobHasTheLink) {
    EnableFlashController(TRANSFER_MODE_ID);
    SetCtrlAttribute(_Flash, FLASH_CONNECT_INTERVAL_TIMER, ATTR_ENABLED, 0);  // the job never steps
    KmxCIdentified();
    ToolkitRunFor(1000, 1.0);
    EXPECT_EQ(unit->CountLines("$PQVRRPC"), 0);
    DisableFlashController();
    ToolkitRunFor(600, 1.0);
    EXPECT_EQ(unit->CountLines("$PQVRRPC"), 1);
}

// Counts log lines that begin with the prefix. The opened lines go on with details that vary, such
// as the rate, so an exact match would miss them.
int LoggedStarting(const std::string &prefix) {
    int n = 0;
    for (int i = 0; i < LogLines(); ++i) n += LogLine(i).rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

// The port opened once, not for every rate the search tries; reopened at a
// new rate for the unit identified on it; pulled out.
TEST_F(ConfigTransferTest, TheLogTellsThePortsStory) {
    // This first line comes from the open in SetUp. The three opens below, at codes 2, 5 and 5,
    // add none because no unit has been identified yet.
    EXPECT_EQ(LoggedStarting(" Comms Port 3 opened: "), 1);
    ASSERT_EQ(OpenCommPort(0, kPort, 2, OPEN_AS_USER), 0);
    ASSERT_EQ(OpenCommPort(0, kPort, 5, OPEN_AS_USER), 0);
    ASSERT_EQ(OpenCommPort(0, kPort, 5, OPEN_AS_USER), 0);
    EXPECT_EQ(LoggedStarting(" Comms Port 3 opened: "), 1);
    KmxCIdentified();
    ASSERT_EQ(OpenCommPort(0, kPort, 6, OPEN_AS_USER), 0);
    EXPECT_EQ(LoggedStarting(" Comms Port 3 opened: "), 2);
    // The open at code 6 comes after a unit was identified, so it earns a second line, with its
    // rate.
    EXPECT_NE(LogLine(0).find("at 57600 bit/s"), std::string::npos) << LogLine(0);
    MemorySerialLosePort(kPort);
    // The loss is noticed when a write fails, so the test has to write a byte before it can look
    // for the log line.
    EXPECT_LT(WriteCommsData(0, 'x'), 0);
    EXPECT_EQ(LoggedStarting(" Comms Port 3 lost: its device went away"), 1);
}

// ---- The session request from the idle tick ----

TEST_F(ConfigTransferTest, SessionRequestEvery3000msWhileNoUnitAndNeverDuringAJob) {
    // Keeps the scripted unit silent, so the program goes on searching.
    unit->acknowledge = false;
    ToolkitRunFor(6500, 1.0);
    int whileSearching = unit->CountLines("$PQVRRCQ");
    // At one request per 3000 ms, 6500 ms hold two, at 3000 and 6000, or three if the first goes
    // out at once. The range allows for either start.
    EXPECT_GE(whileSearching, 2);
    EXPECT_LE(whileSearching, 3);
    // A job holds the port: no session request while its panel is up.
    EnableFlashController(TRANSFER_MODE_ID);
    SetCtrlAttribute(_Flash, FLASH_CONNECT_INTERVAL_TIMER, ATTR_ENABLED, 0);  // the job never steps
    ToolkitRunFor(6500, 1.0);
    EXPECT_EQ(unit->CountLines("$PQVRRCQ"), whileSearching);
    DisableFlashController();
}

// ---- Unsent edits are marked ----

TEST_F(ConfigTransferTest, UnsentEditsAreMarkedUntilTheUnitAcceptsThem) {
    AttachUnit(10, 1085);
    EXPECT_EQ(TabLabel(), "&Port Config");
    UserClick(_Main, MAIN_DUPLICATE_DELETE_SWITCH);
    // The index is looked up from baud code 3, so the test does not depend on how the ring is
    // ordered.
    ASSERT_EQ(UserSetCtrlIndex(_Main, MAIN_BAUD_RING_2, RingIndexOf(_Main, MAIN_BAUD_RING_2, 3)), 0);
    EXPECT_EQ(TabLabel(), "&Port Config *");
    EXPECT_EQ(CtrlAttr(_Main, MAIN_DUPLICATE_DELETE_SWITCH, 630), 1);
    EXPECT_EQ(CtrlAttr(_Main, MAIN_BAUD_RING_2, 630), 1);
    EXPECT_EQ(CtrlAttr(_Main, MAIN_BAUD_RING_1, 630), 0);
    EXPECT_EQ(CtrlAttr(_Main, MAIN_PCODE_SWITCH, 630), 0);

    // Not acknowledged: the marks stay.
    unit->acknowledge = false;
    ToolkitQueuePopupAnswer({1, ""});  // Send
    UserClick(_Main, MAIN_PORTCFG_SEND_BUTTON);
    // One tick is enough: the job sends, gets no acknowledgement and fails. Its panel stays open
    // with the reason, so it has to be closed before the next send.
    Tick();
    EXPECT_EQ(TabLabel(), "&Port Config *");
    EXPECT_EQ(CtrlAttr(_Main, MAIN_BAUD_RING_2, 630), 1);

    // Acknowledged: gone.
    unit->acknowledge = true;
    UserClick(_Flash, FLASH_CLOSE_BUTTON);  // the failed job's reason
    ToolkitQueuePopupAnswer({1, ""});       // Send
    UserClick(_Main, MAIN_PORTCFG_SEND_BUTTON);
    Tick();
    EXPECT_EQ(TabLabel(), "&Port Config");
    EXPECT_EQ(CtrlAttr(_Main, MAIN_BAUD_RING_2, 630), 0);
    EXPECT_EQ(CtrlAttr(_Main, MAIN_DUPLICATE_DELETE_SWITCH, 630), 0);

    // A swap back and forth leaves nothing to send.
    UserCheckListItem(_Main, MAIN_PRIORITY_LIST, 0, 1);
    UserCheckListItem(_Main, MAIN_PRIORITY_LIST, 1, 1);
    EXPECT_EQ(CtrlAttr(_Main, MAIN_PRIORITY_LIST, 630), 1);
    UserCheckListItem(_Main, MAIN_PRIORITY_LIST, 0, 1);
    UserCheckListItem(_Main, MAIN_PRIORITY_LIST, 1, 1);
    EXPECT_EQ(TabLabel(), "&Port Config");
}

// ---- Operating mode ----

struct ModeButtonCase {
    const char *legend;
    // Product 10 gives its firmware in thousandths, so 1080 is 1.080, the first version whose mode
    // can be changed. The case with 1079 is the one just below it.
    int product, firmware, mode;
    int visible;
    // The label is left unchecked where the product or firmware rules out the button, since
    // nothing need have written it.
    const char *label;  // null: whatever it was
    const char *text;   // information panel
};

// The case by its legend: test names stay the same from build to build.
void PrintTo(const ModeButtonCase &c, std::ostream *os) { *os << c.legend; }

class ModeButton : public ConfigTransferTest, public ::testing::WithParamInterface<ModeButtonCase> {};

// The button shows only for product 10 with firmware 1080 or above and mode 0 or 1. The
// information panel goes by the mode alone, so the cases with products 0 and 13 show the same
// combiner text without a button.
TEST_P(ModeButton, FollowsProductFirmwareAndMode) {
    const ModeButtonCase &c = GetParam();
    AttachUnit(c.product, c.firmware);
    char body[40];
    std::snprintf(body, sizeof body, "PQVRIHN,2A17,1,%02X", c.mode);
    SentenceFields f = Fields(body);
    // A mode the program does not know, such as 7, is still an accepted reply: the result is 0,
    // the panel text goes blank and the button hides.
    EXPECT_EQ(ConvertModeIDToDisplay(&f), 0);
    EXPECT_EQ(LogLine(0), " Mode ID Data Received");
    EXPECT_EQ(CtrlAttr(_Main, MAIN_MODE_BUTTON, ATTR_VISIBLE), c.visible);
    if (c.label) {
        char label[40] = "";
        GetCtrlAttribute(_Main, MAIN_MODE_BUTTON, ATTR_LABEL_TEXT, label, sizeof label);
        EXPECT_STREQ(label, c.label);
    }
    EXPECT_EQ(PanelText(_KMXInfo, KMXINFO_MODE), c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, ModeButton,
                         ::testing::Values(ModeButtonCase{"KMX_D_1080_combiner", 10, 1080, 0, 1,
                                                          "Change To \nAutoswitch", "Combiner (KMX-D)"},
                                           ModeButtonCase{"KMX_D_1085_autoswitch", 10, 1085, 1, 1,
                                                          "Change To \nCombiner", "Autoswitch (KMX-D-AX)"},
                                           ModeButtonCase{"KMX_D_OEM", 10, 1085, 2, 0, " ", "Zelmor (KMX-D-OE)"},
                                           ModeButtonCase{"KMX_D_invalid_mode", 10, 1085, 7, 0, " ", " "},
                                           ModeButtonCase{"KMX_D_1079", 10, 1079, 0, 0, nullptr, "Combiner (KMX-D)"},
                                           ModeButtonCase{"KMX_DF", 13, 1085, 0, 0, nullptr, "Combiner (KMX-D)"},
                                           ModeButtonCase{"KMX_B", 0, 0x73, 0, 0, nullptr, "Combiner (KMX-D)"}),
                         LegendName());

TEST_F(ConfigTransferTest, ModeReplyWithAnotherSequenceKeepsTheMode) {
    AttachUnit(10, 1085);
    SentenceFields one = Fields("PQVRIHN,2A17,1,01");
    ConvertModeIDToDisplay(&one);
    // The field after the unit's identifier is the sequence, 2 here instead of 1. The mode in this
    // reply is 00, so taking it by mistake would show as combiner.
    SentenceFields two = Fields("PQVRIHN,2A17,2,00");
    ConvertModeIDToDisplay(&two);
    EXPECT_EQ(GetModeID(), MODE_AUTOSWITCH);
    EXPECT_EQ(LogLine(0), " Mode ID Invalid Sequence ID");
    EXPECT_EQ(LogLine(1), " Mode ID Data Received");
}

TEST_F(ConfigTransferTest, ModeButtonOnOldFirmwareIsRefusedAndConfirmedOtherwise) {
    AttachUnit(10, 1079);
    // Calls the callback directly, because the button is hidden at firmware 1079 and the refusal
    // must hold without relying on that.
    PortConfigSendModeIDCallback(_Main, MAIN_MODE_BUTTON, EVENT_COMMIT, nullptr, 0, 0);
    AttachUnit(10, 1085);
    // No answer was queued, and the question then counts as cancelled. The two pop-ups are kept in
    // order, the refusal first and the question second.
    PortConfigSendModeIDCallback(_Main, MAIN_MODE_BUTTON, EVENT_COMMIT, nullptr, 0, 0);  // cancelled
    ASSERT_EQ(ToolkitPopups().size(), 2u);
    EXPECT_EQ(ToolkitPopups()[0].title, "KMX-D: Change To/From Autoswitch");
    EXPECT_EQ(ToolkitPopups()[0].text,
              "KMX-D's Operating Mode Configuration is not compatible.\n\nPlease update KMX-D's firmware to version "
              "1.080 (or above)\nusing the KMX-D Flashwright available from the Quenstra\nwebsite "
              "(www.quenstra.example).");
    EXPECT_EQ(ToolkitPopups()[1].kind, POPUP_SEND);
    EXPECT_EQ(
        ToolkitPopups()[1].text,
        "The send changes the unit's operating mode:\n\n  Operating mode: not known \u2192 Combiner\n\nSend to the "
        "unit?");
    EXPECT_EQ(FlashControllerActive(), 0);
}

TEST_F(ConfigTransferTest, UnacknowledgedModeChangeKeepsTheMode) {
    AttachUnit(10, 1085);
    SentenceFields f = Fields("PQVRIHN,2A17,1,00");
    ConvertModeIDToDisplay(&f);
    unit->acknowledge = false;
    // Starts the mode job directly, without the button and its question, so the test covers only
    // what the job does when no acknowledgement comes.
    EnableFlashController(TRANSFER_MODE_ID);
    Tick();
    EXPECT_EQ(unit->CountLines("$PQVRRCN"), 1);
    EXPECT_EQ(LogLine(0), " Aborted operating mode transfer, no Rx acknowledge");
    // The sentence did go out, but the program keeps combiner, because only an acknowledged change
    // may alter the mode it shows.
    EXPECT_EQ(GetModeID(), MODE_COMBINER);
}

}  // namespace
