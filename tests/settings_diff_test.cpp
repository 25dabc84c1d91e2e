// The differences "Send to hardware" shows before it sends: a table of edits
// of the unit's confirmed copy and the lines they give.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "settings/InclusionImage.h"
#include "settings/SettingsDiff.h"
#include "settings/UIRPortConfig.h"

namespace {

// Checks the text lines that describe how an edited copy of the settings differs from what the
// unit holds. Each table row edits a copy, DiffPortConfig or DiffInclusionList fills a
// SettingsDiff from the pair, and Lines turns the result into strings to compare with the expected
// ones. The unit's side is the first argument and the edited side the second; swapping them would
// reverse the arrows and signs. JoinDiffLines, tested last, makes one indented text of the lines.
const PortConfigData kUnit = {
    {1, 2, 3, 4, 0, 5, 6, 7, 8}, {5, 2, 2, 2, 2, 2, 2, 2, 2}, {3, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 1, 0};

// Takes just the first count entries, so comparing the vectors checks the number of lines, their
// order and their text at once.
std::vector<std::string> Lines(const SettingsDiff &d) { return std::vector<std::string>(d.line, d.line + d.count); }

struct ConfigCase {
    const char *legend;
    std::function<void(PortConfigData &)> edit;
    std::vector<std::string> lines;
};

TEST(SettingsDiff, PortConfigEditsGiveOneLineEach) {
    // The expected lines show codes as rates: 2 is 4800, 3 is 9600, 5 is 38400, 6 is 57600 and 7
    // is 115200, with -1 shown as "no rate".
    const ConfigCase cases[] = {
        {"nothing edited", [](PortConfigData &) {}, {}},
        {"a rate", [](PortConfigData &c) { c.baudCode[2] = 5; }, {"NMEA Port 2: 4800 \u2192 38400 bit/s"}},
        {"port 0's rate", [](PortConfigData &c) { c.baudCode[0] = 6; }, {"Port 0/RS232/USB: 38400 \u2192 57600 bit/s"}},
        {"port 0 without a rate",
         [](PortConfigData &c) { c.baudCode[0] = -1; },
         {"Port 0/RS232/USB: 38400 \u2192 no rate bit/s"}},
        {"only the ring item moved", [](PortConfigData &c) { c.baudIndex[1] = 4; }, {}},
        {"duplicate deletion off",
         [](PortConfigData &c) { c.duplicateDelete = 0; },
         {"Duplicate deletion: on \u2192 off"}},
        {"P-code and clone mode on",
         [](PortConfigData &c) {
             c.pcodeEnable = 1;
             c.cloneMode = 1;
         },
         {"P-code output: off \u2192 on", "Clone mode: off \u2192 on"}},
        {"two channels swapped in the priority list",
         [](PortConfigData &c) {
             // Positions 5 to 8 are untouched here, so the line lists just the first five on both
             // sides of the arrow.
             c.priority[0] = 2;
             c.priority[1] = 1;
         },
         {"Priority order: NMEA 1, NMEA 2, NMEA 3, NMEA 4, Port 0 \u2192 NMEA 2, NMEA 1, NMEA 3, NMEA 4, Port 0"}},
        {"a hidden channel's priority shows all nine",
         [](PortConfigData &c) {
             // A change behind the fifth position would be invisible in the short form, so both
             // sides are written out in full.
             c.priority[7] = 8;
             c.priority[8] = 7;
         },
         {"Priority order: NMEA 1, NMEA 2, NMEA 3, NMEA 4, Port 0, NMEA 5, NMEA 6, NMEA 7, NMEA 8 \u2192 NMEA 1, NMEA "
          "2, "
          "NMEA 3, NMEA 4, Port 0, NMEA 5, NMEA 6, NMEA 8, NMEA 7"}},
        {"rates first, in channel order, then the priority, then the switches",
         [](PortConfigData &c) {
             // The edits are made in roughly the reverse of the expected order, which shows that
             // the order of the lines comes from the comparison and not from the edits.
             c.cloneMode = 1;
             c.priority[3] = 0;
             c.priority[4] = 4;
             c.baudCode[4] = 3;
             c.baudCode[1] = 7;
         },
         {"NMEA Port 1: 4800 \u2192 115200 bit/s", "NMEA Port 4: 4800 \u2192 9600 bit/s",
          "Priority order: NMEA 1, NMEA 2, NMEA 3, NMEA 4, Port 0 \u2192 NMEA 1, NMEA 2, NMEA 3, Port 0, NMEA 4",
          "Clone mode: off \u2192 on"}},
    };
    for (const ConfigCase &c : cases) {
        SCOPED_TRACE(c.legend);
        PortConfigData edited = kUnit;
        c.edit(edited);
        // Not initialized, so the comparison has to set the count itself, also when nothing
        // differs.
        SettingsDiff d;
        DiffPortConfig(&kUnit, &edited, DIFF_UNICODE, &d);
        EXPECT_EQ(Lines(d), c.lines);
    }
}

TEST(SettingsDiff, AsciiStyleForTheLog) {
    PortConfigData edited = kUnit;
    edited.baudCode[2] = 5;
    SettingsDiff d;
    DiffPortConfig(&kUnit, &edited, DIFF_ASCII, &d);
    EXPECT_EQ(Lines(d), std::vector<std::string>{"NMEA Port 2: 4800 -> 38400 bit/s"});
}

// Looks up a sentence's index by name, so the tests do not depend on its place in the table. An
// unknown name marks the test as failed but still returns 0, a valid index, because callers use
// the result directly as a subscript.
int Sentence(const char *name) {
    for (int k = 0; k < NO_NMEA_SENTENCES; ++k)
        if (std::strcmp(SentenceNameTable[k], name) == 0) return k;
    ADD_FAILURE() << name << " is not in the table";
    return 0;
}

struct InclusionCase {
    const char *legend;
    std::function<void(InclusionListData *)> edit;
    DiffStyle style;
    std::vector<std::string> lines;
};

TEST(SettingsDiff, InclusionEditsGiveOneLinePerChannel) {
    const InclusionCase cases[] = {
        {"nothing edited", [](InclusionListData *) {}, DIFF_UNICODE, {}},
        {"channel 3 gains two and loses one, in table order",
         [](InclusionListData *r) {
             // MWV is set before DBT, yet DBT is expected first on the line.
             r[3].sentence[Sentence("MWV")] = 1;
             r[3].sentence[Sentence("DBT")] = 1;
             r[3].sentence[Sentence("VTG")] = 0;
         },
         DIFF_UNICODE,
         {"NMEA Port 3: +DBT +MWV \u2212VTG"}},
        {"the proprietary sentences and a second channel",
         [](InclusionListData *r) {
             r[0].group[PROPRIETARY_GROUP] = 1;
             r[4].sentence[Sentence("GGA")] = 0;
         },
         DIFF_ASCII,
         {"Port 0/RS232/USB: +proprietary", "NMEA Port 4: -GGA"}},
        {"editing groups and the counts are not what the unit stores",
         [](InclusionListData *r) {
             // Neither a group other than PROPRIETARY_GROUP nor a changed count may give a line.
             r[1].group[4] = 1;
             r[1].sentenceCount = 9;
         },
         DIFF_UNICODE,
         {}},
        {"slots 5..8 are not sent", [](InclusionListData *r) { r[6].sentence[0] = 1; }, DIFF_UNICODE, {}},
    };
    for (const InclusionCase &c : cases) {
        SCOPED_TRACE(c.legend);
        InclusionListData unit[NO_INCL_CHANNELS] = {};
        // Each slot starts with VTG and GGA set, so that the cases have flags to take away as well
        // as to add.
        for (InclusionListData &r : unit) r.sentence[Sentence("VTG")] = r.sentence[Sentence("GGA")] = 1;
        InclusionListData edited[NO_INCL_CHANNELS];
        std::memcpy(edited, unit, sizeof unit);
        c.edit(edited);
        SettingsDiff d;
        DiffInclusionList(unit, edited, c.style, &d);
        EXPECT_EQ(Lines(d), c.lines);
    }
}

TEST(SettingsDiff, AChannelThatGainsEverythingFitsItsLine) {
    // The unit's slot 2 gets every sentence and the proprietary group while the edited side stays
    // empty, so each entry on the line carries a minus sign. In UTF-8 that sign takes three bytes
    // against one for a plus, which makes this the longer form.
    InclusionListData unit[NO_INCL_CHANNELS] = {}, edited[NO_INCL_CHANNELS] = {};
    for (int k = 0; k < NO_NMEA_SENTENCES; ++k) unit[2].sentence[k] = 1;
    unit[2].group[PROPRIETARY_GROUP] = 1;
    SettingsDiff d;
    DiffInclusionList(unit, edited, DIFF_UNICODE, &d);
    ASSERT_EQ(d.count, 1);
    std::string line = d.line[0];
    // Checking the start and the end together shows that the line was not cut short; searching
    // with rfind from position 0 matches a prefix only.
    EXPECT_EQ(line.rfind("NMEA Port 2: \u2212AAM \u2212ABK", 0), 0u) << line;
    EXPECT_TRUE(line.ends_with(" \u2212ZTG \u2212proprietary")) << line;
}

TEST(SettingsDiff, JoinedLinesAreIndented) {
    SettingsDiff d{};
    d.count = 2;
    std::strcpy(d.line[0], "a");
    std::strcpy(d.line[1], "b");
    char text[32];
    JoinDiffLines(&d, "  ", text, sizeof text);
    EXPECT_STREQ(text, "  a\n  b");
    // Four bytes hold the indent, "a" and the terminator exactly, so the second line is dropped
    // and the text still ends properly.
    char small[4];
    JoinDiffLines(&d, "  ", small, sizeof small);
    EXPECT_STREQ(small, "  a");
}

}  // namespace
