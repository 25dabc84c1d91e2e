// The "Inclusion List" page as a user works it: the sentence and group
// tables, single boxes, group boxes, set all, clear all, reset, channel
// changes, the modified flag and count, the unsent mark, learning from the
// traffic of an input, and the send and request buttons' refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/panels/PanelHandles.h"
#include "link/BufferDispatch.h"
#include "link/Comms.h"
#include "settings/FileHandler.h"
#include "settings/InclusionImage.h"
#include "settings/UIRInclusion.h"
#include "support/InclusionTestData.h"
#include "support/UiFixture.h"
#include "transfer/FlashFileHandler.h"
#include "transfer/UIRFlash.h"

namespace {

// The sentences a group box sets, as the page states them (group 5 with RMC).
const std::vector<std::vector<const char *>> kGroups = {
    {"ALM", "DTM", "GGA", "GLL", "GSA", "GSV", "MLA", "RMC", "XTE", "XTR"},
    {"GLL", "RMB"},
    {"APB", "HMR", "HMS", "HSC", "HTC", "HTD"},
    {"HDG", "HDM", "HDT", "HMR", "HMS", "HPR", "HSC", "HTC", "HTD", "VHW", "VTG", "XTE", "XTR"},
    {"DBK", "DBS", "DBT", "DPT"},
    {"CUR", "OSD", "RMA", "VBW", "VDR", "VHW", "VLW", "VPW", "VTG", "RMC"},
    {"MMB", "MWD", "MWV", "VWR", "VWT"},
    {"ZDA", "ZDL", "ZFO", "ZTG"},
    {"GLC", "LCD", "RMA"},
    {"AAM", "BEC", "BOD", "BWC", "BWR", "BWW", "RMB", "RTE", "WCV", "WNC", "WPL", "ZDL", "ZFO", "ZTG"},
    {"ABK", "ACA", "ACS", "AIR", "LR1", "LR2", "LR3", "LRF", "LRI", "SSD", "VSD"},
    {"ABM", "BBM", "VDM", "VDO"},
    {"GBS", "GMP", "GNS", "GRS", "GSA", "GST", "GSV", "RMC"},
    {"RSD", "TLB", "TLL", "TTM"},
    {"DSC", "DSE", "DSI", "DSR"},
    {"MDA", "MHU", "MMB", "MTA", "MTW"},
};

// Sentence boxes have consecutive control ids in the order of SentenceNameTable, so k also indexes
// the record's flags.
int Box(int k) { return CtrlInt(_Main, MAIN_SENTENCE_BOX + k); }
// Group boxes are consecutive too; 0 to 15 are the sentence groups and 16 is the proprietary box.
int GroupBoxValue(int g) { return CtrlInt(_Main, MAIN_GROUP_BOX + g); }

// What the screen shows, in the same order as Flags(), so that a test can hold both against one
// expected vector.
std::vector<int> Boxes(void) {
    std::vector<int> v;
    for (int k = 0; k < NO_NMEA_SENTENCES; ++k) v.push_back(Box(k));
    return v;
}

// Reads the edited record and not the boxes, which tells whether a tick has reached the data.
std::vector<int> Flags(int channel) {
    const InclusionListData &r = GetIncListTempData()[channel];
    return std::vector<int>(r.sentence, r.sentence + NO_NMEA_SENTENCES);
}

// Tests look here for the '*' on the page's tab, which marks an unsent list, and for the dot on
// sentences seen in traffic.
std::string Label(int control) {
    char text[64] = "";
    GetCtrlAttribute(_Main, control, ATTR_LABEL_TEXT, text, sizeof text);
    return text;
}

class InclusionPageTest : public UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        UserClick(_Main, MAIN_INCL_TAB);
    }
    // The unit's list, as a reply from it leaves it: nothing modified.
    static void UnitHolds(int channel, std::initializer_list<const char *> names, int proprietary) {
        InclusionListData &r = GetIncListTempData()[channel];
        // Clears the counts and the group flags as well, so sentenceCount stays 0 until something
        // counts again, even when names are given.
        std::memset(&r, 0, sizeof r);
        for (const char *n : names) r.sentence[SentenceIndex(n)] = 1;
        r.group[PROPRIETARY_GROUP] = static_cast<uint8_t>(proprietary);
        // Direction 0 takes the edited lists as the confirmed ones; direction 1 copies the other
        // way. Callers then use ShowChannel to bring the list into the boxes.
        CopyDisplayData(0);
    }
    // Goes through the user's path so that the page reacts to the change. A failed ASSERT here
    // leaves only this helper, and the test itself runs on.
    static void ShowChannel(int channel) { ASSERT_EQ(UserSetCtrlIndex(_Main, MAIN_INCL_CHANNEL_RING, channel), 0); }
};

TEST(InclusionTables, NamesAscendAndGroupsAreThoseOfThePage) {
    // Strictly ascending also rules out duplicate names. The group check below leans on this
    // order.
    for (int k = 1; k < NO_NMEA_SENTENCES; ++k)
        EXPECT_LT(std::strcmp(SentenceNameTable[k - 1], SentenceNameTable[k]), 0) << k;
    for (int k = 0; k < NO_NMEA_SENTENCES; ++k) EXPECT_EQ(std::strlen(SentenceNameTable[k]), 3u) << k;
    EXPECT_STREQ(SentenceNameTable[RMC_SENTENCE], "RMC");
    // Each group's members from the table are exactly the page's list
    // (group 5 without RMC, which its box adds by rule).
    for (int g = 0; g < 16; ++g) {
        SCOPED_TRACE(g);
        std::vector<std::string> fromTable, expected;
        // A sentence belongs to a group through either of its two entries.
        for (int k = 0; k < NO_NMEA_SENTENCES; ++k)
            if (SentenceGroupTable[k][0] == g || SentenceGroupTable[k][1] == g)
                fromTable.push_back(SentenceNameTable[k]);
        // RMC already has groups 0 and 12 in its two entries, so its membership of group 5 cannot
        // be read from them.
        for (const char *n : kGroups[static_cast<size_t>(g)])
            if (!(g == 5 && std::strcmp(n, "RMC") == 0)) expected.push_back(n);
        // fromTable was gathered in table order and is ascending already, so only the page's list
        // needs sorting.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(fromTable, expected);
    }
    for (int k = 0; k < NO_NMEA_SENTENCES; ++k) {
        SCOPED_TRACE(SentenceNameTable[k]);
        // -1 stands for no group. The first entry is filled before the second, and the lower group
        // comes first, so a sentence cannot name the same group twice.
        if (SentenceGroupTable[k][0] < 0) {
            EXPECT_EQ(SentenceGroupTable[k][1], -1);
        }
        if (SentenceGroupTable[k][1] >= 0) {
            EXPECT_LT(SentenceGroupTable[k][0], SentenceGroupTable[k][1]);
        }
    }
    // The pairs the page names, in their order.
    const struct {
        const char *name;
        int first, second;
    } pairs[] = {{"GLL", 0, 1}, {"GSA", 0, 12}, {"GSV", 0, 12}, {"HMR", 2, 3}, {"HTD", 2, 3}, {"MMB", 6, 15},
                 {"RMA", 5, 8}, {"RMB", 1, 9},  {"RMC", 0, 12}, {"VHW", 3, 5}, {"VTG", 3, 5}, {"XTE", 0, 3},
                 {"XTR", 0, 3}, {"ZDL", 7, 9},  {"ZFO", 7, 9},  {"ZTG", 7, 9}};
    for (const auto &p : pairs) {
        EXPECT_EQ(SentenceGroupTable[SentenceIndex(p.name)][0], p.first) << p.name;
        EXPECT_EQ(SentenceGroupTable[SentenceIndex(p.name)][1], p.second) << p.name;
    }
    int none = 0;
    for (int k = 0; k < NO_NMEA_SENTENCES; ++k) none += SentenceGroupTable[k][0] < 0;
    // The lists above hold 107 entries, 106 without RMC in group 5. 19 sentences appear twice,
    // which leaves 87 grouped sentences out of 102, and 15 with no group.
    EXPECT_EQ(none, 15);
}

TEST_F(InclusionPageTest, StartsWithEveryChannelPassingEverything) {
    for (int c = 0; c < NO_INCL_CHANNELS; ++c) {
        const InclusionListData &r = GetIncListTempData()[c];
        EXPECT_EQ(r.sentenceCount, 102);
        // The 16 sentence groups and the proprietary one.
        EXPECT_EQ(r.groupCount, 17);
        EXPECT_EQ(std::memcmp(&r, &GetIncListConfirmedData()[c], sizeof r), 0);
    }
    // The page counts 102 sentences plus one for the proprietary box.
    EXPECT_EQ(CtrlInt(_Main, MAIN_INCL_COUNT_DISPLAY), 103);
    EXPECT_EQ(CtrlInt(_Main, MAIN_INCL_ACTIVE_LED), 1);
    EXPECT_EQ(GetInclusionModified(), 0);
    EXPECT_EQ(Label(MAIN_INCL_TAB).find('*'), std::string::npos);
}

// One editing operation from a known list on the shown channel 1.
struct EditCase {
    const char *legend;
    // Runs with channel 1 shown and holding GGA, HDT and VTG, the proprietary flag clear.
    std::function<void()> act;
    std::vector<const char *> passed;  // sentences of channel 1 afterwards (edited record)
    bool everything;                   // or all of them
    int proprietary;
    // Stays 1 once something was edited, even if the edit is undone; mark compares the lists and
    // goes back to 0.
    int modified;
    // Ticked sentences, plus one when the proprietary box is ticked. Other group boxes add nothing
    // themselves.
    int count;  // the page's count
    int mark;   // the selector's unsent mark: the list differs from the unit's
};

void PrintTo(const EditCase &c, std::ostream *os) { *os << c.legend; }

class EditTest : public InclusionPageTest, public ::testing::WithParamInterface<EditCase> {};

int Click(int control) { return UserClick(_Main, control); }
// Acts as the user would, so the box's reaction runs too; a plain SetCtrlVal only changes the box.
int Tick(int control, int v) { return UserSetCtrlVal(_Main, control, v); }

TEST_P(EditTest, ChangesTheListAsTheUserExpects) {
    const EditCase &c = GetParam();
    UnitHolds(1, {"GGA", "HDT", "VTG"}, 0);
    ShowChannel(1);
    c.act();
    // Some edits, such as set all, leave the record's counts as they were until a scan, so one is
    // made before anything is compared.
    ScanInclusionListBoxes(1);
    std::vector<int> expected(NO_NMEA_SENTENCES, c.everything ? 1 : 0);
    for (const char *n : c.passed) expected[static_cast<size_t>(SentenceIndex(n))] = 1;
    EXPECT_EQ(Flags(1), expected);
    // Record and screen must agree, not just one of them with the expectation.
    EXPECT_EQ(Boxes(), expected);
    EXPECT_EQ(GetIncListTempData()[1].group[PROPRIETARY_GROUP], c.proprietary);
    EXPECT_EQ(GetInclusionModified(), c.modified);
    EXPECT_EQ(CtrlInt(_Main, MAIN_INCL_COUNT_DISPLAY), c.count);
    EXPECT_EQ(CtrlInt(_Main, MAIN_INCL_ACTIVE_LED), c.count != 0);
    EXPECT_EQ(Label(MAIN_INCL_TAB).find('*') != std::string::npos, c.mark == 1);
    // Each box whose tick differs from what the unit holds is marked, as on
    // the Port Config page.
    std::vector<int> held(NO_NMEA_SENTENCES, 0);
    // Must name the same sentences as the UnitHolds call above, or the marks are judged against
    // the wrong list.
    for (const char *n : {"GGA", "HDT", "VTG"}) held[static_cast<size_t>(SentenceIndex(n))] = 1;
    for (int k = 0; k < NO_NMEA_SENTENCES; ++k) {
        int unsent = 0;
        GetCtrlAttribute(_Main, MAIN_SENTENCE_BOX + k, 630, &unsent);
        // A difference counts in both directions: set all marks each box but GGA, HDT and VTG,
        // while clear all marks just those three.
        EXPECT_EQ(unsent, expected[static_cast<size_t>(k)] != held[static_cast<size_t>(k)] ? 1 : 0)
            << SentenceNameTable[k];
    }
    int proprietaryUnsent = 0;
    GetCtrlAttribute(_Main, MAIN_GROUP_BOX + static_cast<int>(PROPRIETARY_GROUP), 630, &proprietaryUnsent);
    // The unit holds 0 for the proprietary flag, so a ticked box is by itself an unsent one.
    EXPECT_EQ(proprietaryUnsent, c.proprietary);
}

// First ids of the two runs of boxes, so that G + 5 is the box of group 5.
const int G = MAIN_GROUP_BOX;
const int S = MAIN_SENTENCE_BOX;

// Counts start from the three sentences held: RMC makes 4, the proprietary box also makes 4, and
// set all gives 102 + 1 = 103. Clear all and reset look alike here because only channel 1 is
// checked; a later test tells them apart.
INSTANTIATE_TEST_SUITE_P(
    Inclusion, EditTest,
    ::testing::Values(
        EditCase{
            "a single box", [] { Tick(S + SentenceIndex("RMC"), 1); }, {"GGA", "HDT", "RMC", "VTG"}, false, 0, 1, 4, 1},
        EditCase{"a single box ticked and unticked again",
                 [] {
                     // The list ends equal to the unit's, so the mark goes out, but the page still
                     // counts as modified.
                     Tick(S + SentenceIndex("RMC"), 1);
                     Tick(S + SentenceIndex("RMC"), 0);
                 },
                 {"GGA", "HDT", "VTG"},
                 false,
                 0,
                 1,
                 3,
                 0},
        EditCase{"group 5 also sets RMC",
                 [] { Tick(G + 5, 1); },
                 {"CUR", "GGA", "HDT", "OSD", "RMA", "RMC", "VBW", "VDR", "VHW", "VLW", "VPW", "VTG"},
                 false,
                 0,
                 1,
                 12,
                 1},
        EditCase{"unticking heading clears what group 5 shares with it",
                 [] {
                     // Group 5 brings the list to 12 sentences, RMC included. Unticking group 3
                     // then clears its members whoever set them: HDT and VTG from the unit and VHW
                     // from group 5, which leaves 9. RMC is not in group 3 and stays.
                     Tick(G + 5, 1);
                     Tick(G + 3, 1);
                     Tick(G + 3, 0);
                 },
                 {"CUR", "GGA", "OSD", "RMA", "RMC", "VBW", "VDR", "VLW", "VPW"},
                 false,
                 0,
                 1,
                 9,
                 1},
        EditCase{"unticking a group whose sentences are clear changes nothing marked",
                 [] { Tick(G + 14, 0); },
                 {"GGA", "HDT", "VTG"},
                 false,
                 0,
                 0,
                 3,
                 0},
        EditCase{
            "the proprietary box counts as one", [] { Tick(G + 16, 1); }, {"GGA", "HDT", "VTG"}, false, 1, 1, 4, 1},
        EditCase{"a single box, then a group, keeps the single box",
                 [] {
                     // MWV is in group 6, so ticking group 4 leaves it alone: 3 held, 1 single and
                     // 4 from the group make 8.
                     Tick(S + SentenceIndex("MWV"), 1);
                     Tick(G + 4, 1);
                 },
                 {"DBK", "DBS", "DBT", "DPT", "GGA", "HDT", "MWV", "VTG"},
                 false,
                 0,
                 1,
                 8,
                 1},
        EditCase{"set all", [] { Click(MAIN_INCL_SET_ALL_BUTTON); }, {}, true, 1, 1, 103, 1},
        EditCase{"clear all", [] { Click(MAIN_INCL_CLEAR_ALL_BUTTON); }, {}, false, 0, 1, 0, 1},
        EditCase{"reset", [] { Click(MAIN_INCL_RESET_BUTTON); }, {}, false, 0, 1, 0, 1}),
    [](const ::testing::TestParamInfo<EditCase> &info) {
        std::string name;
        for (const char *p = info.param.legend; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// A tick on the shown channel reaches the record at once: a save made
// straight after it (by hand, or at exit) holds it.
TEST_F(InclusionPageTest, TicksOnTheShownChannelReachTheSavedFile) {
    UnitHolds(1, {"GGA"}, 0);
    ShowChannel(1);
    Tick(S + SentenceIndex("MWV"), 1);
    // No scan or channel change comes before this check; the tick alone has to update the record.
    EXPECT_EQ(Flags(1)[static_cast<size_t>(SentenceIndex("MWV"))], 1);
    // Static keeps the buffer for the whole config text off the stack.
    static char text[CONFIG_FILE_SIZE];
    CreateConfigString(text);
    // Wipes MWV from the record again, so that finding it at the end proves it came from the saved
    // text.
    UnitHolds(1, {"GGA"}, 0);
    int port = 0;
    ASSERT_EQ(ReadConfigFromArray(text, CONFIG_FILE_SIZE, &port), 0);
    EXPECT_EQ(Flags(1)[static_cast<size_t>(SentenceIndex("MWV"))], 1);
    EXPECT_EQ(Flags(1)[static_cast<size_t>(SentenceIndex("GGA"))], 1);
}

TEST_F(InclusionPageTest, SetAllPassesEverySentence) {
    // Starts from an empty list with zero counts; otherwise the ticks and the untouched count
    // below would prove nothing.
    UnitHolds(1, {}, 0);
    ShowChannel(1);
    Click(MAIN_INCL_SET_ALL_BUTTON);
    EXPECT_EQ(Boxes(), std::vector<int>(NO_NMEA_SENTENCES, 1));
    for (int g = 0; g < NO_NMEA_GROUPS; ++g) EXPECT_EQ(GroupBoxValue(g), 1);
    // Set all leaves the counts to the next scan.
    EXPECT_EQ(GetIncListTempData()[1].sentenceCount, 0);
}

TEST_F(InclusionPageTest, ResetClearsEverySlotClearAllOnlyTheShownOne) {
    ShowChannel(2);
    Click(MAIN_INCL_CLEAR_ALL_BUTTON);
    EXPECT_EQ(Flags(2), std::vector<int>(NO_NMEA_SENTENCES, 0));
    // Channel 3 still passes everything, as at the start, so the button touched only the channel
    // shown.
    EXPECT_EQ(Flags(3), std::vector<int>(NO_NMEA_SENTENCES, 1));
    Click(MAIN_INCL_RESET_BUTTON);
    for (int c = 0; c < NO_INCL_CHANNELS; ++c) {
        const InclusionListData &r = GetIncListTempData()[c];
        EXPECT_EQ(Flags(c), std::vector<int>(NO_NMEA_SENTENCES, 0)) << c;
        // Reset zeroes the counts at once, where set all leaves them for a scan.
        EXPECT_EQ(r.sentenceCount + r.groupCount + r.group[PROPRIETARY_GROUP], 0) << c;
    }
}

TEST_F(InclusionPageTest, ChannelChangeKeepsTheTicksOfTheChannelLeft) {
    UnitHolds(1, {"GGA"}, 0);
    UnitHolds(2, {"DPT"}, 1);
    ShowChannel(1);
    Tick(S + SentenceIndex("ZDA"), 1);
    // No scan is called here: leaving channel 1 has to store its ticks before the boxes take
    // channel 2's list.
    ShowChannel(2);
    EXPECT_EQ(Box(SentenceIndex("DPT")), 1);
    EXPECT_EQ(Box(SentenceIndex("ZDA")), 0);
    // The proprietary box follows the channel as the sentence boxes do.
    EXPECT_EQ(GroupBoxValue(PROPRIETARY_GROUP), 1);
    ShowChannel(1);
    EXPECT_EQ(Box(SentenceIndex("GGA")), 1);
    EXPECT_EQ(Box(SentenceIndex("ZDA")), 1);
    // GGA and ZDA. UnitHolds left this count at 0, so the change of channel has recounted it.
    EXPECT_EQ(GetIncListTempData()[1].sentenceCount, 2);
    EXPECT_EQ(GetInclusionModified(), 1);
}

TEST_F(InclusionPageTest, OnlyGroupBoxesTickedCountsNothing) {
    UnitHolds(1, {}, 0);
    ShowChannel(1);
    // Set without the user's path, so the group box is ticked while its sentences stay clear.
    SetCtrlVal(_Main, MAIN_GROUP_BOX + 4, 1);
    // The total goes by the sentences and not by the group box, hence a count of 0 and a dark LED.
    CountSetSentenceTotal(1);
    EXPECT_EQ(CtrlInt(_Main, MAIN_INCL_COUNT_DISPLAY), 0);
    EXPECT_EQ(CtrlInt(_Main, MAIN_INCL_ACTIVE_LED), 0);
    EXPECT_EQ(GetInclusionModified(), 0);
}

TEST_F(InclusionPageTest, CopyBackCancelsEditsAndTheUnsentMark) {
    UnitHolds(1, {"GGA"}, 0);
    ShowChannel(1);
    Click(MAIN_INCL_SET_ALL_BUTTON);
    EXPECT_NE(Label(MAIN_INCL_TAB).find('*'), std::string::npos);
    // Direction 1 puts the confirmed lists back over the edited ones, and the boxes and the count
    // follow.
    CopyDisplayData(1);
    EXPECT_EQ(GetInclusionModified(), 0);
    EXPECT_EQ(Label(MAIN_INCL_TAB).find('*'), std::string::npos);
    EXPECT_EQ(Box(SentenceIndex("GGA")), 1);
    EXPECT_EQ(CtrlInt(_Main, MAIN_INCL_COUNT_DISPLAY), 1);
}

// Traffic of input channel ch as the unit announces it.
void Traffic(int ch, std::initializer_list<const char *> bodies) {
    // This sentence names the input; the ones after it are credited to that channel.
    FeedBytes(Framed("PQVRICI," + std::to_string(ch)));
    // AIS sentences such as AIVDM start with '!' in NMEA 0183, the others with '$'.
    for (const char *b : bodies) FeedBytes(Framed(b, b[0] == 'A' && b[1] == 'I' ? '!' : '$'));
    // Sorts the bytes fed above into their channels; the received counts are read after this.
    SeperateNMEAChannels();
}

TEST_F(InclusionPageTest, LearnFromTrafficTicksWhatTheInputSent) {
    InitialiseBuffers();
    // GGA comes twice and must count 2. The first two letters name the talker and do not matter.
    // PGRME is proprietary, and XXZZZ has no box, so learning must pass over it.
    Traffic(2, {"GPGGA,1", "GPRMC,2", "GPGGA,3", "AIVDM,4", "PGRME,5", "XXZZZ,6"});
    Traffic(3, {"SDDPT,1"});
    Traffic(2, {"PQVRXYZ,1"});  // the unit's own sentence is not the input's
    EXPECT_EQ(GetReceivedSentenceCount(2, SentenceIndex("GGA")), 2u);
    // The slot after the last sentence counts proprietary ones: PGRME is the 1, and PQVRXYZ has
    // not been added.
    EXPECT_EQ(GetReceivedSentenceCount(2, NO_NMEA_SENTENCES), 1u);
    EXPECT_EQ(GetReceivedSentenceCount(3, SentenceIndex("DPT")), 1u);

    ShowChannel(2);
    // \xB7 is the middle dot in the Windows code page; it marks a sentence this input has sent.
    EXPECT_EQ(Label(MAIN_SENTENCE_BOX + SentenceIndex("GGA")), "GGA \xB7");
    EXPECT_EQ(Label(MAIN_SENTENCE_BOX + SentenceIndex("DPT")), "DPT");
    Click(MAIN_INCL_LEARN_BUTTON);
    // Learning replaces the list and does not add to it: channel 2 passed everything before, and
    // only the seen sentences stay ticked.
    std::vector<int> expected(NO_NMEA_SENTENCES, 0);
    for (const char *n : {"GGA", "RMC", "VDM"}) expected[static_cast<size_t>(SentenceIndex(n))] = 1;
    EXPECT_EQ(Boxes(), expected);
    EXPECT_EQ(GroupBoxValue(PROPRIETARY_GROUP), 1);
    // Three sentences and the proprietary box.
    EXPECT_EQ(CtrlInt(_Main, MAIN_INCL_COUNT_DISPLAY), 4);
    EXPECT_EQ(GetInclusionModified(), 1);
    EXPECT_NE(Label(MAIN_INCL_TAB).find('*'), std::string::npos);
    EXPECT_EQ(Flags(3), std::vector<int>(NO_NMEA_SENTENCES, 1));  // other channels untouched

    // A sentence first seen while its channel is shown is marked at once.
    Traffic(2, {"IIDPT,1"});
    EXPECT_EQ(Label(MAIN_SENTENCE_BOX + SentenceIndex("DPT")), "DPT \xB7");
    // Opening the port again starts counting afresh.
    InitialiseBuffers();
    EXPECT_EQ(GetReceivedSentenceCount(2, SentenceIndex("GGA")), 0u);
}

TEST_F(InclusionPageTest, LearnOnThePcPortChangesNothing) {
    ShowChannel(0);
    // Ring index 0 is the PC port. Had learning run there with nothing received, it would have
    // emptied the list.
    Click(MAIN_INCL_LEARN_BUTTON);
    EXPECT_EQ(Flags(0), std::vector<int>(NO_NMEA_SENTENCES, 1));
    EXPECT_EQ(GetInclusionModified(), 0);
}

const char *kSendTitle = "Inclusion List transfer to hardware";
// The request test compares the whole text, the send cases only its first 20 characters.
const char *kNotCompatible =
    "Hardware's Inclusion List is not compatible.\n\nPlease update hardware to version 1.12 (or above) using\nthe "
    "Flashwright available from the Quenstra website.";

struct SendCase {
    const char *legend;
    // The lowest firmware accepted depends on the product, so the cases come in pairs on either
    // side of the limit.
    int product, firmware;  // -1: no unit
    bool edit;
    int answer;  // to the one question: Send (1) or Cancel; yes or no when unchanged
    std::vector<std::string> popups;
    // Stays 1 when the send is refused or cancelled, so the edit is still pending. Confirming the
    // send of an unchanged list also leaves it at 1.
    int modified;
    bool starts;       // the job starts
    // Comes last with a default, so only the case without a port has to state it.
    bool port = true;  // the serial port is open
};

void PrintTo(const SendCase &c, std::ostream *os) { *os << c.legend; }

class SendTest : public InclusionPageTest, public ::testing::WithParamInterface<SendCase> {};

TEST_P(SendTest, ChecksBeforeStartingTheJob) {
    const SendCase &c = GetParam();
    if (c.port) {
        ASSERT_EQ(OpenCommPort(0, 3, 5, OPEN_AS_USER), 0);
    }
    if (c.product >= 0) {
        AttachUnit(c.product, c.firmware);
        UnitReportsConfirmedSettings();
    }
    ShowChannel(1);
    // The list passes everything at this point, so unticking box 3 makes exactly one difference.
    if (c.edit) Tick(MAIN_SENTENCE_BOX + 3, 0);
    // Drops pop-ups raised while the port and unit were set up, so that the list below holds only
    // those of the send.
    ToolkitClearPopups();
    // Queued before the click, because the question is asked and answered inside it.
    ToolkitQueuePopupAnswer({c.answer, ""});
    Click(MAIN_INCL_SEND_BUTTON);
    std::vector<std::string> titles;
    // Title and the first 20 characters identify a pop-up without tying the test to its full
    // wording.
    for (const PopupRecord &p : ToolkitPopups()) titles.push_back(p.title + "|" + p.text.substr(0, 20));
    EXPECT_EQ(titles, c.popups);
    EXPECT_EQ(GetInclusionModified(), c.modified);
    EXPECT_EQ(FlashControllerActive(), c.starts ? 1 : 0);
    // The ticks of the shown channel reached the edited record.
    EXPECT_EQ(GetIncListTempData()[1].sentence[3], c.edit ? 0 : 1);
    // Stops a job that did start, so that it does not run on past the test.
    DisableFlashController();
}

// The part after the bar must be exactly 20 characters, the length the test cuts each text to; a
// longer or shorter one cannot match.
const std::string kAsk = std::string(kSendTitle) + "|No change to the Inc";
// What the send would change (channel 1 dropping ACA), with Send and Cancel.
const std::string kChanges = std::string(kSendTitle) + "|The send changes the";
const std::string kRefuse = std::string(kSendTitle) + "|" + std::string(kNotCompatible).substr(0, 20);
const std::string kNoPort = std::string(kSendTitle) + "|No serial port open:";

// Product 10 is accepted from firmware 1070 and refused at 1069; product 0 is accepted from 112
// and refused at 111. Product 3 is refused even at 2000. Without a port, a unit that would be
// accepted gets the port message and no question.
INSTANTIATE_TEST_SUITE_P(Inclusion, SendTest,
                         ::testing::Values(SendCase{"unchanged declined", 10, 1085, false, 0, {kAsk}, 0, false},
                                           SendCase{"unchanged confirmed", 10, 1085, false, 1, {kAsk}, 1, true},
                                           SendCase{"KMX-D current", 10, 1070, true, 1, {kChanges}, 1, true},
                                           SendCase{"KMX-D cancelled", 10, 1070, true, 0, {kChanges}, 1, false},
                                           SendCase{"KMX-D too old", 10, 1069, true, 1, {kRefuse}, 1, false},
                                           SendCase{"KMX-B current", 0, 112, true, 1, {kChanges}, 1, true},
                                           SendCase{"KMX-B too old", 0, 111, true, 1, {kRefuse}, 1, false},
                                           SendCase{"KMX-C", 3, 2000, true, 1, {kRefuse}, 1, false},
                                           SendCase{"no unit", -1, 0, true, 1, {kRefuse}, 1, false},
                                           SendCase{"no port", 10, 1085, true, 1, {kNoPort}, 1, false, false}),
                         [](const ::testing::TestParamInfo<SendCase> &info) {
                             std::string name;
                             for (const char *p = info.param.legend; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST_F(InclusionPageTest, SendOnAKmxDBuildsTheImageAndItsLines) {
    AttachUnit(10, 1085);
    UnitHolds(0, {"GGA"}, 0);
    // Leaves GGA on channel 0 as the only sentence passed in the whole list.
    for (int c = 1; c < NO_INCL_CHANNELS; ++c) std::memset(&GetIncListTempData()[c], 0, sizeof(InclusionListData));
    // Makes edited and confirmed lists equal, so the click asks whether to send an unchanged list,
    // and the queued 1 says yes.
    CopyDisplayData(0);
    ShowChannel(0);
    ASSERT_EQ(OpenCommPort(0, 3, 5, OPEN_AS_USER), 0);
    ToolkitQueuePopupAnswer({1, ""});  // yes, send the unchanged list
    Click(MAIN_INCL_SEND_BUTTON);
    const DownloadLine *lines = GetInclusionListPtr();
    EXPECT_EQ(lines[0].count, 20);
    EXPECT_EQ(lines[0].address, 0xFF8000);
    EXPECT_EQ(lines[6].count, 0);
}

// Three clicks in turn: no unit, a unit whose firmware is too old, and one that is accepted.
// Pop-ups are cleared between them so that each click is judged alone.
TEST_F(InclusionPageTest, RequestNeedsADetectedCompatibleUnit) {
    Click(MAIN_INCL_GET_BUTTON);
    ASSERT_EQ(ToolkitPopups().size(), 1u);
    EXPECT_EQ(ToolkitPopups()[0].title, "Inclusion List retrieval request");
    EXPECT_EQ(ToolkitPopups()[0].text,
              "No hardware currently detected as attached to\nthe RS-232 comms port. Therefore, unable to "
              "\nretrieve any Inclusion List data.");
    AttachUnit(10, 1000);
    ToolkitClearPopups();
    Click(MAIN_INCL_GET_BUTTON);
    ASSERT_EQ(ToolkitPopups().size(), 1u);
    EXPECT_EQ(ToolkitPopups()[0].text, kNotCompatible);
    // A refused request must leave nothing in the transmit queue.
    EXPECT_EQ(GetTxNum(), 0);

    AttachUnit(10, 1085);
    ToolkitClearPopups();
    Click(MAIN_INCL_GET_BUTTON);
    EXPECT_TRUE(ToolkitPopups().empty());
    // The button is dimmed once a request is queued.
    EXPECT_EQ(CtrlAttr(_Main, MAIN_INCL_GET_BUTTON, ATTR_DIMMED), 1);
    std::string queued;
    // A negative value means that the queue is empty, so this collects what the click queued, and
    // the comparison below allows exactly one sentence.
    for (int b; (b = GetTxByte()) >= 0;) queued += static_cast<char>(b);
    EXPECT_EQ(queued, Framed("PQVRRIL"));
}

}  // namespace

namespace {

// A list whose flags are not 0 or 1 (set by no page, only by a file the
// reader would now refuse) reaches neither the job nor the wire.
TEST_F(InclusionPageTest, AFlagOtherThanZeroOrOneIsNotSent) {
    // Channel 1 is shown while the bad flag goes into channel 3, so the check has to cover more
    // than the channel on screen.
    UserSetCtrlIndex(_Main, MAIN_INCL_CHANNEL_RING, 1);
    // 'Z' is 90 and '0' is 48, which gives the 42 named in the message.
    GetIncListTempData()[3].sentence[7] = 'Z' - '0';
    ToolkitClearPopups();
    // Calls the button's callback directly with a commit event.
    IncListSendHardwareCallback(_Main, MAIN_INCL_SEND_BUTTON, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_EQ(ToolkitPopups().size(), 1u);
    EXPECT_EQ(ToolkitPopups()[0].title, "Inclusion List not sent");
    EXPECT_EQ(ToolkitPopups()[0].text, "The Inclusion List is not sent: channel 3: sentence flag 7 is 42, not 0 or 1.");
    // The refusal comes before the job is started.
    EXPECT_EQ(FlashControllerActive(), 0);
}

}  // namespace
