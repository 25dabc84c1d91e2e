/*
 * Turns two sets of settings into readable lines, from the old value to the new. DiffPortConfig
 * and DiffInclusionList start by emptying the table, then take a line from NewLine for each
 * difference and fill it through Append. Equal settings therefore leave a count of 0, which
 * callers can test for "no change". JoinDiffLines makes one text of the finished table.
 */
#include "settings/SettingsDiff.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "link/Comms.h"
#include "settings/InclusionImage.h"
#include "settings/UIRPortConfig.h"

namespace {

// TellHeldSettings searches for the ASCII form, blanks included, so the two must match.
const char *Arrow(DiffStyle style) { return style == DIFF_ASCII ? " -> " : " \u2192 "; }
const char *Minus(DiffStyle style) { return style == DIFF_ASCII ? "-" : "\u2212"; }

// Appends to the diff's next line; a full table drops what does not fit.
char *NewLine(SettingsDiff *out) {
    // With the table full the caller gets null and must skip its text.
    if (out->count >= DIFF_MAX_LINES) return nullptr;
    char *line = out->line[out->count++];
    // Append finds the end of the text with strlen, so a reused line has to start empty.
    line[0] = 0;
    return line;
}

// Appends whole or not at all: a line is never cut inside a name or a
// multi-byte sign.
void Append(char *line, const char *format, ...) {
    size_t used = std::strlen(line);
    char piece[DIFF_LINE_SIZE];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(piece, sizeof piece, format, args);
    va_end(args);
    // vsnprintf returns the length the whole piece needs, so a piece cut by its own buffer is
    // dropped here too. With 790 characters used, a piece of 9 still fits and one of 10 does not.
    if (n < 0 || used + static_cast<size_t>(n) >= DIFF_LINE_SIZE) return;
    std::memcpy(line + used, piece, static_cast<size_t>(n) + 1);
}

void ChannelName(int channel, char *name, size_t size) {
    if (channel == 0)
        std::snprintf(name, size, "Port 0/RS232/USB");
    else
        std::snprintf(name, size, "NMEA Port %d", channel);
}

// A code outside the rate table is shown as its number and never used as an index.
void RateText(int32_t code, char *text, size_t size) {
    if (code == -1)
        std::snprintf(text, size, "no rate");
    else if (code >= 0 && code < NO_BAUD_CODES)
        std::snprintf(text, size, "%d", static_cast<int>(_BaudRateValue[code]));
    else
        std::snprintf(text, size, "code %d", static_cast<int>(code));
}

// Adds to the line already begun: priorities 0, 2, 1 give "Port 0, NMEA 2, NMEA 1".
void PriorityText(const PortConfigData *c, int positions, char *line) {
    for (int i = 0; i < positions; ++i) {
        int ch = c->priority[i];
        if (ch == 0)
            Append(line, "%sPort 0", i ? ", " : "");
        else
            Append(line, "%sNMEA %d", i ? ", " : "", ch);
    }
}

const char *OnOff(int32_t v) { return v ? "on" : "off"; }

}  // namespace

void DiffPortConfig(const PortConfigData *from, const PortConfigData *to, DiffStyle style, SettingsDiff *out) {
    out->count = 0;
    for (int c = 0; c < NO_CONFIG_CHANNELS; ++c) {
        if (from->baudCode[c] == to->baudCode[c]) continue;
        char name[24], a[24], b[24];
        ChannelName(c, name, sizeof name);
        RateText(from->baudCode[c], a, sizeof a);
        RateText(to->baudCode[c], b, sizeof b);
        if (char *line = NewLine(out)) Append(line, "%s: %s%s%s bit/s", name, a, Arrow(style), b);
    }
    bool shownDiffers = false, hiddenDiffers = false;
    // The conditional picks which of the two flags is set, by whether the position is among the
    // shown ones.
    for (int i = 0; i < NO_CONFIG_CHANNELS; ++i)
        if (from->priority[i] != to->priority[i]) (i < NO_SHOWN_CHANNELS ? shownDiffers : hiddenDiffers) = true;
    if (shownDiffers || hiddenDiffers) {
        // The page orders five channels; the other four only show when they
        // are the ones that differ.
        int positions = hiddenDiffers ? NO_CONFIG_CHANNELS : NO_SHOWN_CHANNELS;
        if (char *line = NewLine(out)) {
            Append(line, "Priority order: ");
            PriorityText(from, positions, line);
            Append(line, "%s", Arrow(style));
            PriorityText(to, positions, line);
        }
    }
    // Pairs each label with a pointer to its member, so one loop compares all the switches.
    const struct {
        const char *name;
        int32_t PortConfigData::*field;
    } switches[] = {
        {"P-code output", &PortConfigData::pcodeEnable},
        {"Duplicate deletion", &PortConfigData::duplicateDelete},
        {"Clone mode", &PortConfigData::cloneMode},
    };
    for (const auto &s : switches) {
        if (from->*s.field == to->*s.field) continue;
        if (char *line = NewLine(out))
            Append(line, "%s: %s%s%s", s.name, OnOff(from->*s.field), Arrow(style), OnOff(to->*s.field));
    }
}

void DiffInclusionList(const InclusionListData *from, const InclusionListData *to, DiffStyle style, SettingsDiff *out) {
    out->count = 0;
    for (int c = 0; c < NO_IMAGE_CHANNELS; ++c) {
        const InclusionListData &a = from[c], &b = to[c];
        // Stays null until the first difference, so a channel without changes takes no line. The
        // lambda holds it by reference, and later marks go on the same line.
        char *line = nullptr;
        auto mark = [&](const char *sign, const char *name) {
            if (!line) {
                line = NewLine(out);
                if (!line) return;
                // The ports as the pages name them.
                if (c == 0)
                    Append(line, "Port 0/RS232/USB:");
                else
                    Append(line, "NMEA Port %d:", c);
            }
            Append(line, " %s%s", sign, name);
        };
        for (int k = 0; k < NO_NMEA_SENTENCES; ++k)
            if (a.sentence[k] != b.sentence[k]) mark(b.sentence[k] ? "+" : Minus(style), SentenceNameTable[k]);
        // Of the groups only this one is compared.
        if (a.group[PROPRIETARY_GROUP] != b.group[PROPRIETARY_GROUP])
            mark(b.group[PROPRIETARY_GROUP] ? "+" : Minus(style), "proprietary");
    }
}

void JoinDiffLines(const SettingsDiff *diff, const char *indent, char *text, int size) {
    if (size <= 0) return;
    text[0] = 0;
    size_t used = 0;
    for (int i = 0; i < diff->count && used + 1 < static_cast<size_t>(size); ++i) {
        // The line feed goes before every line but the first, so the text does not end in one.
        int n = std::snprintf(text + used, static_cast<size_t>(size) - used, "%s%s%s", i ? "\n" : "", indent,
                              diff->line[i]);
        if (n < 0) break;
        used += static_cast<size_t>(n);
        // snprintf returns the full length even when it cut the text. With size 10 and a first
        // line of 20 characters, used goes from 20 back to 9, the place of the closing zero, and
        // the loop ends.
        if (used >= static_cast<size_t>(size)) used = static_cast<size_t>(size) - 1;
    }
}
