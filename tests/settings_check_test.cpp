// The one check of port configurations and inclusion lists: whole decimal
// numbers, every field of a configuration out of range one at a time (as
// the unit's reply, a file and a send see it), and inclusion flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "settings/InclusionImage.h"
#include "settings/SettingsCheck.h"
#include "settings/UIRPortConfig.h"

namespace {

// Pins the verdicts of three kinds of check: text to number, a port configuration, and inclusion
// flags with their counts. A result of 0 means accepted, and many cases also compare the exact
// wording of the reason. The configuration tests copy the constant kDefaults, edit the copy and
// pass it to CheckPortConfig under one of three sources, because the same value can be accepted
// from a file and refused for a send. The tests share no state that changes, so their order does
// not matter.
TEST(WholeNumber, OnlyDecimalDigitsInRange) {
    struct Row {
        const char *text;
        int result;
        int value;
    } rows[] = {
        {"0", 0, 0},
        {"7", 0, 7},
        {"-1", 0, -1},
        {"007", 0, 7},
        {"2147483647", 0, 2147483647},
        {"0x4", -1, 0},
        {"4294967298", -1, 0},
        {"1e300", -1, 0},
        {"3.7", -1, 0},
        {"", -1, 0},
        {"-", -1, 0},
        {"+1", -1, 0},
        {" 1", -1, 0},
        {"1 x", -1, 0},
        {"2147483648", -1, 0},
        {"99999999999", -1, 0},
        {"nan", -1, 0},
        {"inf", -1, 0},
        {"00000000000000001", 0, 1},
    };
    // Some rows sit just past a limit: 2147483648 is one above the upper bound, and 4294967298 is
    // 2 to the power 32 plus 2, which a 32-bit wrap would turn into a plausible 2. The row of
    // seventeen digits shows that the value decides, not the length of the text.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        // No row expects 12345, so a call that reports success without storing a number fails the
        // comparison below.
        int v = 12345;
        EXPECT_EQ(ReadWholeNumber(row.text, -2147483647, 2147483647, &v), row.result);
        if (row.result == 0) {
            EXPECT_EQ(v, row.value);
        }
    }
    int v = 0;
    // The table accepts "-1" under its wider range, so the refusal here comes from the bounds the
    // caller passes.
    EXPECT_EQ(ReadWholeNumber("8", 0, 7, &v), -1);
    EXPECT_EQ(ReadWholeNumber("-1", 0, 7, &v), -1);
}

// The values go by position: the priority list and the baud codes come first, the three switches
// last, with duplicate deletion alone at 1. Reordering the members of PortConfigData would
// silently give these numbers another meaning.
const PortConfigData kDefaults = {
    {1, 2, 3, 4, 0, 5, 6, 7, 8}, {5, 2, 2, 2, 2, 2, 2, 2, 2}, {3, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 1, 0};

TEST(PortConfigCheck, TheDefaultsAndEveryOrderOfTheListPass) {
    PortConfigData c = kDefaults;
    for (ConfigCheckSource source : {CHECK_FROM_UNIT, CHECK_FROM_FILE, CHECK_FOR_SEND})
        EXPECT_EQ(CheckPortConfig(&c, source, nullptr, 0, nullptr), 0);
    // std::next_permutation ends after the descending order, so the list must start ascending for
    // the loop to reach all 120 orders.
    int order[5] = {0, 1, 2, 3, 4};
    do {
        // This overwrites the first five positions only; positions 5 to 8 must keep channels 5 to
        // 8 or the check refuses the list.
        std::memcpy(c.priority, order, sizeof order);
        ASSERT_EQ(CheckPortConfig(&c, CHECK_FOR_SEND, nullptr, 0, nullptr), 0);
    } while (std::next_permutation(order, order + 5));
    // The list still holds the last order tried, 4 3 2 1 0. It is valid, so the rates alone decide
    // here.
    for (int code = 0; code <= 7; ++code) {
        for (int ch = 0; ch < NO_CONFIG_CHANNELS; ++ch) c.baudCode[ch] = code;
        EXPECT_EQ(CheckPortConfig(&c, CHECK_FROM_UNIT, nullptr, 0, nullptr), 0) << code;
    }
}

// One field of the defaults changed; what each source makes of it.
struct FieldCase {
    const char *legend;
    int field;  // CHECK_FIELD_ ...
    int value;
    int fromUnit, fromFile, forSend;
    const char *why;  // as a file's refusal says it
};

// Field numbers run in blocks: priority positions, baud codes, then the switches. A baud field is
// turned into a channel by subtracting the start of its block, while a priority field is used as
// the index directly, which relies on that block starting at 0. Any number not matched before the
// end lands in cloneMode.
void Set(PortConfigData *c, int field, int value) {
    if (field < CHECK_FIELD_BAUD)
        c->priority[field] = value;
    else if (field < CHECK_FIELD_PCODE)
        c->baudCode[field - CHECK_FIELD_BAUD] = value;
    else if (field == CHECK_FIELD_PCODE)
        c->pcodeEnable = value;
    else if (field == CHECK_FIELD_DUPLICATE)
        c->duplicateDelete = value;
    else
        c->cloneMode = value;
}

TEST(PortConfigCheck, EveryFieldOutOfRangeOneAtATime) {
    // The first two rows differ only in the channel: a rate of -1 on channel 0 is accepted from a
    // file, while on channel 1 it is refused from all three sources.
    std::vector<FieldCase> cases = {
        {"channel 0 without a rate", CHECK_FIELD_BAUD, -1, CHECK_BAD_BAUD, 0, CHECK_BAD_BAUD,
         "baud code -1 of channel 0 is not 0..7"},
        {"channel 1 at -1", CHECK_FIELD_BAUD + 1, -1, CHECK_BAD_BAUD, CHECK_BAD_BAUD, CHECK_BAD_BAUD,
         "baud code -1 of channel 1 is not 0..7"},
        {"position 0 twice", CHECK_FIELD_PRIORITY, 2, CHECK_BAD_PRIORITY, CHECK_BAD_PRIORITY, CHECK_BAD_PRIORITY,
         "priority position 1 holds channel 2 a second time"},
        {"list holds a fixed channel", CHECK_FIELD_PRIORITY + 4, 5, CHECK_BAD_PRIORITY, CHECK_BAD_PRIORITY,
         CHECK_BAD_PRIORITY, "priority position 4 holds 5, not a channel 0..4"},
        {"priority 42", CHECK_FIELD_PRIORITY + 2, 42, CHECK_BAD_PRIORITY, CHECK_BAD_PRIORITY, CHECK_BAD_PRIORITY,
         "priority position 2 holds 42, not a channel 0..4"},
        {"pcode 7", CHECK_FIELD_PCODE, 7, CHECK_BAD_SWITCH, CHECK_BAD_SWITCH, CHECK_BAD_SWITCH,
         "P-code switch 7 is not 0 or 1"},
        {"duplicate -1", CHECK_FIELD_DUPLICATE, -1, CHECK_BAD_SWITCH, CHECK_BAD_SWITCH, CHECK_BAD_SWITCH,
         "Duplicate deletion switch -1 is not 0 or 1"},
        {"clone 2", CHECK_FIELD_CLONE, 2, CHECK_BAD_SWITCH, CHECK_BAD_SWITCH, CHECK_BAD_SWITCH,
         "Clone mode switch 2 is not 0 or 1"},
    };
    // 8 is the first code past the range 0..7, and 2147483647 is the largest 32-bit int. These
    // rows give no reason text, so just the result and the field are compared.
    for (int ch = 0; ch < NO_CONFIG_CHANNELS; ++ch)
        for (int code : {8, 99, 2147483647})
            cases.push_back(
                {"baud code", CHECK_FIELD_BAUD + ch, code, CHECK_BAD_BAUD, CHECK_BAD_BAUD, CHECK_BAD_BAUD, nullptr});
    // Position p normally holds channel p. Each case puts another fixed channel there, 6 at
    // position 5 and so on, with position 8 going back to 5, so the value is a real channel in the
    // wrong place.
    for (int p = 5; p < NO_CONFIG_CHANNELS; ++p)
        cases.push_back({"a fixed position moved", CHECK_FIELD_PRIORITY + p, p == 8 ? 5 : p + 1, CHECK_BAD_PRIORITY,
                         CHECK_BAD_PRIORITY, CHECK_BAD_PRIORITY, nullptr});
    for (int p = 0; p < 5; ++p)
        for (int v : {-1, 9, 63})
            cases.push_back({"a priority out of range", CHECK_FIELD_PRIORITY + p, v, CHECK_BAD_PRIORITY,
                             CHECK_BAD_PRIORITY, CHECK_BAD_PRIORITY, nullptr});
    for (const FieldCase &f : cases) {
        SCOPED_TRACE(std::string(f.legend) + " field " + std::to_string(f.field) + " = " + std::to_string(f.value));
        // A fresh copy for each case keeps an earlier bad value from causing the refusal.
        PortConfigData c = kDefaults;
        Set(&c, f.field, f.value);
        char why[CHECK_WHY_SIZE] = "";
        int field = -1;
        EXPECT_EQ(CheckPortConfig(&c, CHECK_FROM_UNIT, nullptr, 0, nullptr), f.fromUnit);
        EXPECT_EQ(CheckPortConfig(&c, CHECK_FOR_SEND, nullptr, 0, nullptr), f.forSend);
        EXPECT_EQ(CheckPortConfig(&c, CHECK_FROM_FILE, why, sizeof why, &field), f.fromFile);
        if (f.fromFile != 0) {
            // A duplicate is found at the second place that holds it.
            if (std::strstr(why, "a second time") == nullptr) {
                // With position 0 set to 2 the list starts 2, 2, so the check reports position 1,
                // which was never edited; that is why such cases skip this comparison.
                EXPECT_EQ(field, f.field);
            }
            if (f.why) {
                EXPECT_STREQ(why, f.why);
            }
        }
    }
}

TEST(InclusionCheck, FlagsAreZeroOrOneAndCountsMatch) {
    // Left unset on purpose of the first row: an accepted text must make the check write an empty
    // reason itself.
    char why[CHECK_WHY_SIZE];
    struct Row {
        const char *digits;
        int result;
        const char *why;
    } rows[] = {
        {"0110", 0, ""},
        {"", 0, ""},
        {"01Z", CHECK_BAD_FLAG, "flag 3 is \"Z\", not 0 or 1"},
        {"x", CHECK_BAD_FLAG, "flag 1 is \"x\", not 0 or 1"},
        {"1/", CHECK_BAD_FLAG, "flag 2 is \"/\", not 0 or 1"},
        {"12", CHECK_BAD_FLAG, "flag 2 is \"2\", not 0 or 1"},
        {"1\x7F", CHECK_BAD_FLAG, "flag 2 is byte 0x7F, not 0 or 1"},
        {"1 0", CHECK_BAD_FLAG, "flag 2 is byte 0x20, not 0 or 1"},
    };
    // The reasons count flags from 1, so "01Z" fails at flag 3. A visible character is quoted,
    // while a space or 0x7F is shown as a hex byte.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.digits);
        EXPECT_EQ(CheckInclusionFlagText(row.digits, why, sizeof why), row.result);
        EXPECT_STREQ(why, row.why);
    }

    // Setting every flag makes the right counts 102 and 17, the figures the reasons below quote.
    InclusionListData r{};
    std::memset(r.sentence, 1, sizeof r.sentence);
    std::memset(r.group, 1, sizeof r.group);
    r.sentenceCount = NO_NMEA_SENTENCES;
    r.groupCount = NO_NMEA_GROUPS;
    EXPECT_EQ(CheckInclusionRecord(&r, 1, why, sizeof why), 0);
    // 300 does not fit the count: it would be 44.
    r.sentenceCount = static_cast<uint8_t>(300);
    EXPECT_EQ(CheckInclusionRecord(&r, 1, why, sizeof why), CHECK_BAD_COUNT);
    EXPECT_STREQ(why, "sentence count 44, but 102 flags are set");
    EXPECT_EQ(CheckInclusionRecord(&r, 0, why, sizeof why), 0) << "counts not asked for";
    // The sentence count is put right again so that the group count is the one reported.
    r.sentenceCount = NO_NMEA_SENTENCES;
    r.groupCount = 3;
    EXPECT_EQ(CheckInclusionRecord(&r, 1, why, sizeof why), CHECK_BAD_COUNT);
    EXPECT_STREQ(why, "group count 3, but 17 flags are set");
    // The group count is still 3, but a second argument of 0 leaves counts out, so the flag is
    // what fails. Records number flags from 0, which makes 101 the last of 102.
    r.sentence[101] = 2;
    EXPECT_EQ(CheckInclusionRecord(&r, 0, why, sizeof why), CHECK_BAD_FLAG);
    EXPECT_STREQ(why, "sentence flag 101 is 2, not 0 or 1");
    r.sentence[101] = 1;
    r.group[16] = 'Z';
    EXPECT_EQ(CheckInclusionRecord(&r, 0, why, sizeof why), CHECK_BAD_FLAG);
    EXPECT_STREQ(why, "group flag 16 is 90, not 0 or 1");
}

}  // namespace
