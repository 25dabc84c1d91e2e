// What a send would change in the unit: the differences between two port
// configurations or two inclusion lists, one line per rate, switch, priority
// order or channel ("NMEA Port 2: 4800 → 38400 bit/s", "Duplicate deletion:
// on → off", "Channel 3: +DBT +MWV −VTG"). Pure: no panel, no unit.
#pragma once

struct PortConfigData;
struct InclusionListData;

enum {
    DIFF_MAX_LINES = 16,   // 9 rates, the priority order, 3 switches; or 5 channels
    DIFF_LINE_SIZE = 800,  // a channel that gains or loses all 103 names, with minus signs
};

// Pop-ups take the arrow and minus sign; the connection log keeps to
// plain ASCII ("->", "-").
enum DiffStyle { DIFF_UNICODE = 0, DIFF_ASCII = 1 };

struct SettingsDiff {
    int count;
    char line[DIFF_MAX_LINES][DIFF_LINE_SIZE];
};

// Rates of the nine channels, the priority order and the three switches,
// in that order. The rings' item indexes are not compared: they only say
// where a rate is shown.
void DiffPortConfig(const PortConfigData *from, const PortConfigData *to, DiffStyle style, SettingsDiff *out);
// Channels 0..4 (the ones the unit stores): each sentence and the
// proprietary sentences; the editing groups 0..15 are not compared.
void DiffInclusionList(const InclusionListData *from, const InclusionListData *to, DiffStyle style, SettingsDiff *out);
// The lines joined by line feeds into text (size bytes), each after indent.
void JoinDiffLines(const SettingsDiff *diff, const char *indent, char *text, int size);
