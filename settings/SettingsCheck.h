// The one check of a port configuration and of an inclusion list, whichever
// way it comes: the unit's reply, a settings file, or the page before a
// send. What fails here never reaches the unit.
#pragma once

#include <cstdint>

struct PortConfigData;
struct InclusionListData;

enum {
    CHECK_WHY_SIZE = 120,
    // Results; the first three are the configuration reply's own.
    CHECK_BAD_PRIORITY = -3,  // a priority outside its range, or one channel twice
    CHECK_BAD_BAUD = -4,      // a baud code outside 0..7
    CHECK_BAD_SWITCH = -5,    // a switch other than 0 or 1
    CHECK_BAD_FLAG = -6,      // an inclusion flag other than 0 or 1
    CHECK_BAD_COUNT = -7,     // an inclusion count that is not the number of flags set
    // Which field of a port configuration failed (for the line that set it).
    CHECK_FIELD_PRIORITY = 0,  // + position
    CHECK_FIELD_BAUD = 9,      // + channel
    CHECK_FIELD_PCODE = 18,
    CHECK_FIELD_DUPLICATE = 19,
    CHECK_FIELD_CLONE = 20,
    CHECK_FIELDS = 21,
};

// Where a port configuration comes from. A stored one (a settings file) may
// say that the program's own port had no rate (channel 0 at -1); the unit's
// reply and a send may not.
enum ConfigCheckSource { CHECK_FROM_UNIT, CHECK_FROM_FILE, CHECK_FOR_SEND };

// A whole decimal number from low to high: an optional minus sign and
// digits, nothing else ("0x4", "1e300", "3.7" and "4294967298" are not).
// 0 with *value, or -1.
int ReadWholeNumber(const char *text, int low, int high, int *value);

// 0 when the configuration is whole and in range: codes 0..7, positions
// 0..4 of the priority list holding channels 0..4 once each and positions
// 5..8 their own numbers, switches 0 or 1. Else a CHECK_ result, with what
// is wrong in why (may be null) and the failing CHECK_FIELD_ in *field.
int CheckPortConfig(const PortConfigData *config, ConfigCheckSource source, char *why, int whySize, int *field);

// n flags, each 0 or 1, and with count 0 or more as many of them set
// ("sentence" or "group" names them in why). 0, or CHECK_BAD_FLAG /
// CHECK_BAD_COUNT.
int CheckInclusionFlags(const uint8_t *flags, int n, int count, const char *what, char *why, int whySize);
// One slot's flags (0 or 1 each) and, with counts nonzero, its two counts.
// 0, or CHECK_BAD_FLAG / CHECK_BAD_COUNT with what is wrong in why.
int CheckInclusionRecord(const InclusionListData *record, int counts, char *why, int whySize);
// The characters of a settings file's flag field: only '0' and '1'.
// 0, or CHECK_BAD_FLAG with the first other character in why.
int CheckInclusionFlagText(const char *digits, char *why, int whySize);
