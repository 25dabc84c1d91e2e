// The "Port Config" page as a user works it: the baud-rate rules of each
// product, the priority swap, the switches, Reset, and channel 0 following
// the program's own port.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/panels/PanelHandles.h"
#include "hardware/UnitIdentity.h"
#include "settings/UIRPortConfig.h"
#include "support/UiFixture.h"

namespace {

const char *kChannel2AtMaximum = "NMEA channel 2 at maximum Baud issue";
// The tests compare popup texts character for character, so the line breaks and the double space
// before "other" are part of the expected wording. This notice only refuses the change. It asks
// nothing, so its cases queue no answer.
const char *kChannel2AtMaximumText =
    "When NMEA channel 2 is set to maximum 57600 Baud, all  other\ninputs must be limited to 4800 Baud. In "
    "addition, data from NMEA\ninput 2 will only be transferred to the RS232 output and not\nto the NMEA Combined "
    "output (due to this output's limited\nbandwidth restrictions).\n\nNMEA channel 2's Baud rate must first be "
    "reduced before this\nchannels Baud can be changed.";
// One title serves both products. Only the text differs, so a case for channel 1 must pair this
// title with the text that belongs to its product.
const char *kChannel1Shared = "NMEA channel 1 and NMEA Combined channel issue";
const char *kChannel1SharedKmxb =
    "NMEA channel 1 and NMEA combined output share this port baud rate.\nTherefore this change will affect the baud "
    "rate of combined output data.\n\nIs this change acceptable?";
const char *kChannel1SharedKmxd =
    "NMEA input channel 1 and NMEA combined output channel 1 share this port baud rate.\nTherefore this change will "
    "affect the baud rate of combined output data.\n\nIs this change acceptable?";
// This is the question asked when channel 2 is about to go to 57600. The similar notice above
// appears when channel 2 is already there and another input is changed.
const char *kSetMaximum = "NMEA channel 2 set to maximum Baud issue";
const char *kSetMaximumText =
    "When setting NMEA channel 2 to 57600 Baud, all other inputs\nmust be limited to 4800 Baud. In addition, data "
    "from NMEA\ninput 2 will only be transferred to the RS232 output and not\nto the NMEA Combined output (due to "
    "this output's limited\nbandwidth restrictions).\n\nIs this limitation acceptable?";

// Fixture for the whole page. The static helpers read the same settings from two sides, the edited
// copy in memory and the controls on screen, so a test can tell whether the two agree.
class PortConfigTest : public UiFixture {
  protected:
    // A failed ASSERT here keeps the test body from running, so no test starts with the port
    // closed. The third argument of OpenCommPort is a rate code, not a rate: 5 stands for 38400.
    void SetUp() override {
        UiFixture::SetUp();
        // The program's port runs at 38400, the rate channel 0 shows.
        ASSERT_EQ(OpenCommPort(0, 3, 5, OPEN_AS_USER), 0);
    }
    // The unit's configuration, as a reply from it leaves it: edited and
    // confirmed alike, nothing modified.
    static void UnitHolds(const int (&codes)[5]) {
        // The codes go straight into the edited copy and not through the rings, so no baud rule
        // applies and no question is asked. That lets a case start from any combination, even 1200
        // or 2400, which the rings do not list.
        PortConfigData *c = GetConfigureTempData();
        for (int ch = 0; ch < 5; ++ch) c->baudCode[ch] = codes[ch];
        // Argument 0 makes the edited copy the confirmed one and clears the modified mark.
        // Argument 1 goes the other way and throws the edits away.
        CopyConfigData(0);
    }
    // Rate codes of channels 0 to 4 in the edited copy. The array is longer than that, so tests
    // that care about later entries read them directly.
    static std::vector<int> Codes(void) {
        const PortConfigData *c = GetConfigureTempData();
        return std::vector<int>(c->baudCode, c->baudCode + 5);
    }
    // Positions in each channel's ring, not rate codes. By default channel 0 has code 5 at
    // position 3, while channels 1 to 4 have code 2 at position 0.
    static std::vector<int> Indexes(void) {
        const PortConfigData *c = GetConfigureTempData();
        return std::vector<int>(c->baudIndex, c->baudIndex + 5);
    }
    // The codes the rings display, read from the controls. This relies on the five ring ids being
    // consecutive from MAIN_BAUD_RING_0.
    static std::vector<int> Shown(void) {
        std::vector<int> shown;
        for (int ch = 0; ch < 5; ++ch) shown.push_back(CtrlInt(_Main, MAIN_BAUD_RING_0 + ch));
        return shown;
    }
    // All nine stored entries, although the list on the page shows only the first five.
    static std::vector<int> Priority(void) {
        const PortConfigData *c = GetConfigureTempData();
        return std::vector<int>(c->priority, c->priority + 9);
    }
    // Channel numbers in the order the list shows them. The start value -1 is no channel, so an
    // entry left unset shows up as a mismatch and does not pass for channel 0.
    static std::vector<int> ListValues(void) {
        std::vector<int> values;
        for (int i = 0; i < 5; ++i) {
            int v = -1;
            GetValueFromIndex(_Main, MAIN_PRIORITY_LIST, i, &v);
            values.push_back(v);
        }
        return values;
    }
    // Adds up the 0 or 1 flags of the five entries. A tick that remains marks a pick still waiting
    // for its partner.
    static int CheckedItems(void) {
        int n = 0;
        for (int i = 0; i < 5; ++i) {
            int checked = 0;
            IsListItemChecked(_Main, MAIN_PRIORITY_LIST, i, &checked);
            n += checked;
        }
        return n;
    }
    // The user picks a rate on a channel's ring.
    static void PickRate(int channel, int code) {
        // A code sits at different positions in different rings, so it is looked up for each
        // channel. The ASSERTs below leave only this helper, and the calling test goes on after a
        // failure.
        int index = RingIndexOf(_Main, MAIN_BAUD_RING_0 + channel, code);
        ASSERT_GE(index, 0) << "ring " << channel << " lists no code " << code;
        ASSERT_EQ(UserSetCtrlIndex(_Main, MAIN_BAUD_RING_0 + channel, index), 0);
    }
};

// Runs without a unit, so these are the values the page has before any reply arrives.
TEST_F(PortConfigTest, StartsFromThePageDefaults) {
    EXPECT_EQ(Codes(), (std::vector<int>{5, 2, 2, 2, 2}));
    EXPECT_EQ(Indexes(), (std::vector<int>{3, 0, 0, 0, 0}));
    EXPECT_EQ(Priority(), (std::vector<int>{1, 2, 3, 4, 0, 5, 6, 7, 8}));
    const PortConfigData *c = GetConfigureTempData();
    // An entry beyond the five channels, which Codes() does not cover.
    EXPECT_EQ(c->baudCode[8], 2);
    EXPECT_EQ(c->pcodeEnable, 0);
    EXPECT_EQ(c->duplicateDelete, 1);
    EXPECT_EQ(c->cloneMode, 0);
    EXPECT_EQ(GetPortConfigModified(), 0);
}

TEST_F(PortConfigTest, RingsOfferTheFixedRates) {
    EXPECT_EQ(RingIndexOf(_Main, MAIN_BAUD_RING_0, 5), 3);
    for (int ch = 1; ch <= 4; ++ch) EXPECT_EQ(RingIndexOf(_Main, MAIN_BAUD_RING_0 + ch, 2), 0) << ch;
    // Only the presence of 57600 matters here, not its position.
    EXPECT_GE(RingIndexOf(_Main, MAIN_BAUD_RING_2, 6), 0);
    // Item labels are the decimal rates of their codes.
    for (int ch = 0; ch <= 4; ++ch) {
        int n = 0;
        GetNumListItems(_Main, MAIN_BAUD_RING_0 + ch, &n);
        for (int i = 0; i < n; ++i) {
            int code = -1;
            GetValueFromIndex(_Main, MAIN_BAUD_RING_0 + ch, i, &code);
            EXPECT_EQ(ListLabel(_Main, MAIN_BAUD_RING_0 + ch, i), std::to_string(_BaudRateValue[code]));
        }
    }
}

// ---------------------------------------------------------------- baud rules

struct BaudCase {
    const char *legend;
    // In the cases below product 0 is the KMX-B, 10 the KMX-D and 13 the KMX-DF.
    int product, firmware;
    int unit[5];  // the unit's configuration before the change (codes 0 and 1: 1200, 2400)
    // The ring the user changes and the rate code picked on it.
    int channel, code;
    int answer;  // reply to a question, -1 when none is expected
    // Expected popups in the order they appear. An empty list means that the change must raise
    // none.
    std::vector<std::string> titles;
    std::vector<std::string> texts;
    std::vector<int> codes;  // the edited copy afterwards
    // Stays 0 when the change is refused or declined, because the edited copy then still equals
    // the confirmed one.
    int modified;
};

TEST_F(PortConfigTest, BaudRulesByProduct) {
    // With channel 2 at 57600, a change of channel 1 on a KMX-B gets the refusal alone, without
    // the shared-port question. Accepting 57600 turns {5, 0, 2, 1, 3} into {5, 2, 6, 2, 2}:
    // channels 1, 3 and 4 go to 4800 whether they were slower or faster, and channel 0 keeps its
    // rate. The KMX-D takes 57600 without a question.
    const BaudCase cases[] = {
        {"KMX-B ch2 at 57600: ch1 refused",
         0,
         0x73,
         {5, 2, 6, 2, 2},
         1,
         3,
         -1,
         {kChannel2AtMaximum},
         {kChannel2AtMaximumText},
         {5, 2, 6, 2, 2},
         0},
        {"KMX-B ch2 at 57600: ch3 refused",
         0,
         0x73,
         {5, 2, 6, 2, 2},
         3,
         4,
         -1,
         {kChannel2AtMaximum},
         {kChannel2AtMaximumText},
         {5, 2, 6, 2, 2},
         0},
        {"KMX-B ch2 at 57600: ch4 refused",
         0,
         0x73,
         {5, 2, 6, 2, 2},
         4,
         5,
         -1,
         {kChannel2AtMaximum},
         {kChannel2AtMaximumText},
         {5, 2, 6, 2, 2},
         0},
        {"KMX-B ch2 at 57600: ch0 passes", 0, 0x73, {5, 2, 6, 2, 2}, 0, 7, -1, {}, {}, {7, 2, 6, 2, 2}, 1},
        {"KMX-B ch2 at 57600: ch2 passes", 0, 0x73, {5, 2, 6, 2, 2}, 2, 3, -1, {}, {}, {5, 2, 3, 2, 2}, 1},
        {"KMX-B ch1 accepted",
         0,
         0x73,
         {5, 2, 2, 2, 2},
         1,
         4,
         1,
         {kChannel1Shared},
         {kChannel1SharedKmxb},
         {5, 4, 2, 2, 2},
         1},
        {"KMX-B ch1 declined",
         0,
         0x73,
         {5, 2, 2, 2, 2},
         1,
         4,
         0,
         {kChannel1Shared},
         {kChannel1SharedKmxb},
         {5, 2, 2, 2, 2},
         0},
        {"KMX-B 57600 accepted",
         0,
         0x73,
         {5, 0, 2, 1, 3},
         2,
         6,
         1,
         {kSetMaximum},
         {kSetMaximumText},
         {5, 2, 6, 2, 2},
         1},
        {"KMX-B 57600 declined",
         0,
         0x73,
         {5, 0, 2, 1, 3},
         2,
         6,
         0,
         {kSetMaximum},
         {kSetMaximumText},
         {5, 0, 2, 1, 3},
         0},
        {"KMX-B ch2 below maximum", 0, 0x73, {5, 2, 2, 2, 2}, 2, 5, -1, {}, {}, {5, 2, 5, 2, 2}, 1},
        {"KMX-B ch3", 0, 0x73, {5, 2, 2, 2, 2}, 3, 3, -1, {}, {}, {5, 2, 2, 3, 2}, 1},
        {"KMX-D ch1 accepted",
         10,
         1080,
         {5, 2, 2, 2, 2},
         1,
         5,
         1,
         {kChannel1Shared},
         {kChannel1SharedKmxd},
         {5, 5, 2, 2, 2},
         1},
        {"KMX-D ch1 declined",
         10,
         1080,
         {5, 2, 2, 2, 2},
         1,
         5,
         0,
         {kChannel1Shared},
         {kChannel1SharedKmxd},
         {5, 2, 2, 2, 2},
         0},
        {"KMX-D ch0", 10, 1080, {5, 2, 2, 2, 2}, 0, 3, -1, {}, {}, {3, 2, 2, 2, 2}, 1},
        {"KMX-D ch2 to 57600", 10, 1080, {5, 2, 2, 2, 2}, 2, 6, -1, {}, {}, {5, 2, 6, 2, 2}, 1},
        {"KMX-D ch4", 10, 1080, {5, 2, 2, 2, 2}, 4, 4, -1, {}, {}, {5, 2, 2, 2, 4}, 1},
        {"KMX-DF ch1",
         13,
         1080,
         {5, 2, 2, 2, 2},
         1,
         3,
         1,
         {kChannel1Shared},
         {kChannel1SharedKmxd},
         {5, 3, 2, 2, 2},
         1},
    };
    for (const BaudCase &c : cases) {
        SCOPED_TRACE(c.legend);
        // Forgets the previous row's unit, so that each row is judged by its own product alone.
        ClearAllHardwareInfo();
        AttachUnit(c.product, c.firmware);
        // Comes after the unit is attached, because attaching can itself bring the port's rate
        // into channel 0.
        UnitHolds(c.unit);
        ToolkitClearPopups();
        // The answer must be waiting before the pick, since the question comes up while the pick
        // is handled. 1 accepts and 0 declines.
        if (c.answer >= 0) ToolkitQueuePopupAnswer({c.answer, ""});
        PickRate(c.channel, c.code);

        std::vector<std::string> titles, texts;
        for (const PopupRecord &p : ToolkitPopups()) {
            titles.push_back(p.title);
            texts.push_back(p.text);
        }
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(Codes(), c.codes);
        EXPECT_EQ(GetPortConfigModified(), c.modified);
        // The rings show the edited copy, refused or not; a rate a ring
        // does not list (1200, 2400) leaves it where it was.
        std::vector<int> shown = Shown();
        for (int ch = 0; ch < 5; ++ch)
            if (c.codes[ch] >= 2) {
                // In the first row the pick moved ring 1 to code 3, and the refusal must have put
                // it back to 2.
                EXPECT_EQ(shown[ch], c.codes[ch]) << "ring " << ch;
            }
        // Channels set to 4800 by the 57600 rule take the ring's first item.
        if (c.codes[2] == 6 && c.unit[2] != 6 && c.modified) {
            // Two rows get here, the accepted 57600 on the KMX-B and the one on the KMX-D. Rows
            // where the unit already held 57600 are left out.
            EXPECT_EQ(Indexes(), (std::vector<int>{3, 0, RingIndexOf(_Main, MAIN_BAUD_RING_2, 6), 0, 0}));
        }
    }
}

TEST_F(PortConfigTest, WithoutAUnitNothingIsStored) {
    // The rings stay usable until the page is redrawn: a KMX-B that goes
    // silent, or a unit whose product has no rules.
    const struct {
        const char *legend;
        // The KMX-B always comes first, so the page holds a unit's configuration before that unit
        // is forgotten or replaced.
        int product;  // after a KMX-B; NO_PRODUCT: the unit forgotten
    } cases[] = {{"no unit", NO_PRODUCT}, {"KMX-CT", 6}, {"product 11", 11}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.legend);
        ClearAllHardwareInfo();
        AttachUnit(0, 0x73);
        UnitHolds({5, 2, 2, 2, 2});
        if (c.product == NO_PRODUCT)
            ClearAllHardwareInfo();
        else
            AttachUnit(c.product, c.product == 6 ? 0x73 : 1080);
        ToolkitClearPopups();
        // With a KMX-B and channel 2 below 57600, a change on channel 3 is stored without a
        // question. That it is not stored here is therefore due to the unit.
        PickRate(3, 4);
        EXPECT_TRUE(ToolkitPopups().empty());
        EXPECT_EQ(Codes(), (std::vector<int>{5, 2, 2, 2, 2}));
        EXPECT_EQ(GetPortConfigModified(), 0);
        // The ring shows the pick until the page is next redrawn.
        EXPECT_EQ(CtrlInt(_Main, MAIN_BAUD_RING_3), 4);
    }
}

// ---------------------------------------------------------------- priority

struct SwapCase {
    const char *legend;
    // Positions refer to the list as it stands at each pick. For {0, 4, 1, 2} the list goes from 1
    // 2 3 4 0 to 0 2 3 4 1, and then to 0 3 2 4 1.
    std::vector<int> picks;  // list positions ticked one after another
    std::vector<int> order;  // channel numbers in list order afterwards
    // Holds for picks by tick. Picks by name leave no check mark in any case.
    int checked;             // check marks left
    int modified;
};

TEST_F(PortConfigTest, PriorityEntriesSwapInPairs) {
    const SwapCase cases[] = {
        {"one pick waits", {2}, {1, 2, 3, 4, 0}, 1, 0},
        {"two entries swap", {1, 4}, {1, 0, 3, 4, 2}, 0, 1},
        {"the same entry twice keeps it pending", {3, 3}, {1, 2, 3, 4, 0}, 1, 0},
        {"then a different one swaps", {3, 3, 0}, {4, 2, 3, 1, 0}, 0, 1},
        {"two swaps", {0, 4, 1, 2}, {0, 3, 2, 4, 1}, 0, 1},
    };
    AttachUnit(0, 0x73);  // the list is usable with a KMX-B
    // Each pick by ticking the entry, or by selecting its name as the hint
    // under the list says (a selected entry waits without a tick).
    for (bool byName : {false, true})
        for (const SwapCase &c : cases) {
            SCOPED_TRACE(std::string(c.legend) + (byName ? ", by name" : ", by tick"));
            // Reset restores the default order and drops a pick the previous case left waiting,
            // which would otherwise pair with this case's first pick.
            ASSERT_EQ(UserClick(_Main, MAIN_PORTCFG_RESET_BUTTON), 0);
            // Reset itself marks the page as modified. Confirming its result clears the mark, so
            // the check below sees only what the picks did.
            CopyConfigData(0);
            for (int pick : c.picks)
                ASSERT_EQ(byName ? UserClickListItem(_Main, MAIN_PRIORITY_LIST, pick)
                                 : UserCheckListItem(_Main, MAIN_PRIORITY_LIST, pick, 1),
                          0);
            EXPECT_EQ(ListValues(), c.order);
            std::vector<int> priority = c.order;
            // Entries 5 to 8 are not in the list, so a swap must leave them in place at the end.
            for (int p : {5, 6, 7, 8}) priority.push_back(p);
            if (c.modified) {
                EXPECT_EQ(Priority(), priority);
            }
            EXPECT_EQ(CheckedItems(), byName ? 0 : c.checked);
            EXPECT_EQ(GetPortConfigModified(), c.modified);
            for (int i = 0; i < 5; ++i) {
                int ch = c.order[i];
                // The label has to move along with its value. Both kinds are padded with blanks,
                // which are compared too.
                EXPECT_EQ(ListLabel(_Main, MAIN_PRIORITY_LIST, i),
                          ch == 0 ? "       Port 0/RS232/USB  " : "       NMEA Port " + std::to_string(ch) + "       ");
            }
        }
}

// ---------------------------------------------------------------- switches, Reset

TEST_F(PortConfigTest, SwitchesSetTheirFields) {
    const struct {
        int control;
        // A pointer to member lets one loop check each switch against its own field.
        int PortConfigData::*field;
    } switches[] = {{MAIN_PCODE_SWITCH, &PortConfigData::pcodeEnable},
                    {MAIN_DUPLICATE_DELETE_SWITCH, &PortConfigData::duplicateDelete},
                    {MAIN_CLONE_MODE_SWITCH, &PortConfigData::cloneMode}};
    AttachUnit(0, 0x73);
    for (const auto &s : switches) {
        SCOPED_TRACE(s.control);
        // Clears the mark left by the previous switch, so that the 1 below comes from this one.
        CopyConfigData(0);
        // The defaults differ, with duplicate deletion on and the other two off, so each switch is
        // flipped from its present value and not set to a fixed one.
        int before = GetConfigureTempData()->*s.field;
        ASSERT_EQ(UserSetCtrlVal(_Main, s.control, !before), 0);
        EXPECT_EQ(GetConfigureTempData()->*s.field, !before);
        EXPECT_EQ(GetPortConfigModified(), 1);
    }
}

TEST_F(PortConfigTest, ResetLoadsTheDefaults) {
    AttachUnit(0, 0x73);
    // Channels 0 to 2, the switches and the priority order are all moved off their defaults, so a
    // value that Reset skips will show.
    UnitHolds({7, 5, 6, 2, 2});
    PortConfigData *c = GetConfigureTempData();
    c->pcodeEnable = 1;
    c->duplicateDelete = 0;
    c->cloneMode = 1;
    const int32_t unitOrder[9] = {0, 4, 3, 2, 1, 5, 6, 7, 8};
    for (int i = 0; i < 9; ++i) c->priority[i] = unitOrder[i];
    // Confirms the unit's values, so that the modified mark seen after Reset comes from Reset.
    CopyConfigData(0);
    ASSERT_EQ(UserCheckListItem(_Main, MAIN_PRIORITY_LIST, 2, 1), 0);  // a pick left pending

    ASSERT_EQ(UserClick(_Main, MAIN_PORTCFG_RESET_BUTTON), 0);
    EXPECT_EQ(Codes(), (std::vector<int>{5, 2, 2, 2, 2}));
    EXPECT_EQ(Indexes(), (std::vector<int>{3, 0, 0, 0, 0}));
    EXPECT_EQ(Shown(), (std::vector<int>{5, 2, 2, 2, 2}));
    EXPECT_EQ(Priority(), (std::vector<int>{1, 2, 3, 4, 0, 5, 6, 7, 8}));
    EXPECT_EQ(ListLabel(_Main, MAIN_PRIORITY_LIST, 0), "       NMEA Port 1       ");
    EXPECT_EQ(ListLabel(_Main, MAIN_PRIORITY_LIST, 3), "       NMEA Port 4       ");
    EXPECT_EQ(ListLabel(_Main, MAIN_PRIORITY_LIST, 4), "       Port 0/RS232/USB  ");
    EXPECT_EQ(CtrlInt(_Main, MAIN_PCODE_SWITCH), 0);
    EXPECT_EQ(CtrlInt(_Main, MAIN_DUPLICATE_DELETE_SWITCH), 1);
    EXPECT_EQ(CtrlInt(_Main, MAIN_CLONE_MODE_SWITCH), 0);
    EXPECT_EQ(c->baudCode[7], 2);
    EXPECT_EQ(CheckedItems(), 0);
    // The defaults are an edit like any other: they differ from what the unit holds and still have
    // to be sent.
    EXPECT_EQ(GetPortConfigModified(), 1);
    // Reset dropped the pending pick: one pick now waits, it does not swap.
    ASSERT_EQ(UserCheckListItem(_Main, MAIN_PRIORITY_LIST, 0, 1), 0);
    // Had the pick at position 2 survived, this one at position 0 would have swapped the two and
    // given 3 2 1 4 0.
    EXPECT_EQ(ListValues(), (std::vector<int>{1, 2, 3, 4, 0}));
}

// ------------------------------------------------------- channel 0 follows the port

TEST_F(PortConfigTest, ChannelZeroFollowsThePortAndPendingEditsStayUnsent) {
    AttachUnit(0, 0x73);
    PickRate(3, 3);  // a pending edit on another channel
    ASSERT_EQ(GetPortConfigModified(), 1);

    // Same rate: nothing happens.
    SyncDisplayToBaudRate();
    // A sync that confirmed the whole edited copy would have cleared this mark and lost track of
    // the edit on channel 3.
    EXPECT_EQ(GetPortConfigModified(), 1);

    // The port now runs at 9600; the unit's next information brings it in.
    ASSERT_EQ(OpenCommPort(0, -1, 3, OPEN_AS_USER), 0);
    AttachUnit(0, 0x73);
    EXPECT_EQ(CtrlInt(_Main, MAIN_BAUD_RING_0), 3);
    // Channel 0 takes the port's code 3, and the edit on channel 3 is kept beside it.
    EXPECT_EQ(Codes(), (std::vector<int>{3, 2, 2, 3, 2}));
    EXPECT_EQ(Indexes()[0], 1);
    // The pending edit is not the unit's: it stays unsent, and only channel
    // 0, heard at the port's rate, is confirmed.
    EXPECT_EQ(GetPortConfigModified(), 1);
    EXPECT_EQ(GetConfirmedConfigData()->baudCode[0], 3);
    // The confirmed copy still has the old rate for channel 3, which is how the edit remains
    // recognisable as unsent.
    EXPECT_EQ(GetConfirmedConfigData()->baudCode[3], 2);
    CopyConfigData(1);
    // Discarding the edits returns channel 3 to 2. Channel 0 stays at 3, because that rate was
    // confirmed.
    EXPECT_EQ(Codes(), (std::vector<int>{3, 2, 2, 2, 2}));

    // Without an edit the whole edited copy becomes the confirmed one, as
    // before: nothing is left marked.
    ASSERT_EQ(OpenCommPort(0, -1, 5, OPEN_AS_USER), 0);
    // The edit is gone by now, so this second change of the port's rate takes the path without
    // pending edits.
    AttachUnit(0, 0x73);
    EXPECT_EQ(Codes(), (std::vector<int>{5, 2, 2, 2, 2}));
    EXPECT_EQ(GetPortConfigModified(), 0);
    EXPECT_EQ(PortConfigDiffersFromUnit(), 0);
}

// Changes a ring, a switch and the list, then checks that both the data and the controls return to
// the confirmed state.
TEST_F(PortConfigTest, CancellingRestoresTheConfirmedCopy) {
    AttachUnit(0, 0x73);
    PickRate(0, 7);
    ASSERT_EQ(UserSetCtrlVal(_Main, MAIN_CLONE_MODE_SWITCH, 1), 0);
    ASSERT_EQ(UserCheckListItem(_Main, MAIN_PRIORITY_LIST, 0, 1), 0);
    // The second tick completes a swap to 2 1 3 4 0, so the list really has something to undo.
    ASSERT_EQ(UserCheckListItem(_Main, MAIN_PRIORITY_LIST, 1, 1), 0);
    CopyConfigData(1);
    EXPECT_EQ(Codes(), (std::vector<int>{5, 2, 2, 2, 2}));
    EXPECT_EQ(Shown(), (std::vector<int>{5, 2, 2, 2, 2}));
    EXPECT_EQ(CtrlInt(_Main, MAIN_CLONE_MODE_SWITCH), 0);
    EXPECT_EQ(ListValues(), (std::vector<int>{1, 2, 3, 4, 0}));
    EXPECT_EQ(GetPortConfigModified(), 0);
}

}  // namespace
