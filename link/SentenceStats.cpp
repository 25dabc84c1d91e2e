/*
 * Tallies received sentences in one fixed table per input channel, keyed by a packed address
 * field, and turns the rows into rates, cell texts and CSV. CountSentence finds or makes the row,
 * moves its ring of per-second counts on to the current second and then updates the totals; rates
 * and texts are worked out from the row only when asked for. The tables and the start time are
 * shared statics, and ResetSentenceStats sets both together, so it belongs before the first count.
 * Times are compared as unsigned differences.
 */
#include "link/SentenceStats.h"

#include <cstdio>
#include <cstring>

const char STATS_OTHER_TAG[] = "(other)";

namespace {

ChannelStats channels[STATS_CHANNELS];
uint32_t startMs;

// One slot more than the window, because the second in progress needs its own beside the ten whole
// ones that the rate reads: at second 30 the slots hold seconds 20 to 30.
constexpr int kBuckets = STATS_WINDOW_S + 1;

bool ValidChannel(int channel) { return channel >= 1 && channel <= STATS_CHANNELS; }

// The address field: up to the first ',', '*' or end of line, at most
// STATS_TAG_LEN characters, packed into two words for the search.
int ReadTag(const char *header, char *tag, uint64_t *key0, uint16_t *key1) {
    int n = 0;
    uint64_t k0 = 0;
    uint16_t k1 = 0;
    for (; n < STATS_TAG_LEN; ++n) {
        char c = header[n];
        if (c == ',' || c == '*' || c == '\r' || c == '\n' || c == 0) break;
        tag[n] = c;
        // The first character goes into the lowest byte, so "GP" packs to 0x5047. Unused bytes
        // stay 0, which keeps "GP" and "GPGGA" apart.
        if (n < 8)
            k0 |= static_cast<uint64_t>(static_cast<uint8_t>(c)) << (8 * n);
        else
            k1 = static_cast<uint16_t>(k1 | static_cast<uint16_t>(static_cast<uint8_t>(c) << (8 * (n - 8))));
    }
    tag[n] = 0;
    *key0 = k0;
    *key1 = k1;
    return n;
}

SentenceStatRow *FindRow(ChannelStats &ch, const char *header) {
    char tag[STATS_TAG_LEN + 1];
    uint64_t k0;
    uint16_t k1;
    ReadTag(header, tag, &k0, &k1);
    for (int i = 0; i < ch.rows; ++i)
        if (ch.row[i].key0 == k0 && ch.row[i].key1 == k1) return &ch.row[i];
    SentenceStatRow *row;
    // The last row is held back: 47 kinds get a row of their own, and a 48th goes to the shared
    // one.
    if (ch.rows < STATS_ROWS - 1) {
        row = &ch.row[ch.rows++];
        std::memcpy(row->tag, tag, sizeof tag);
        row->key0 = k0;
        row->key1 = k1;
    } else {
        // No room: the last row takes every kind that has none. Its key
        // (all ones) is one no tag of printable characters packs into.
        row = &ch.row[STATS_ROWS - 1];
        if (ch.rows < STATS_ROWS) {
            // The shared row is named and keyed once, on first use. Counting it in rows makes it
            // show up wherever the table is read up to rows.
            ch.rows = STATS_ROWS;
            std::snprintf(row->tag, sizeof row->tag, "%s", STATS_OTHER_TAG);
            row->key0 = ~uint64_t{0};
            row->key1 = 0xFFFF;
        }
    }
    return row;
}

// Moves the row's counts by second on to second s, clearing the seconds
// passed over.
void AdvanceTo(SentenceStatRow &row, uint32_t s) {
    // After more than 10 s every slot is out of the window. A clock that went backward gives a
    // huge unsigned difference and empties the ring too.
    if (row.count == 0 || s - row.newestSecond > STATS_WINDOW_S) {
        std::memset(row.perSecond, 0, sizeof row.perSecond);
    } else {
        // Going from second 20 to 23 clears slots 10, 0 and 1 and leaves second 20's count in slot
        // 9. Without this the slots would add to counts from eleven seconds earlier.
        for (uint32_t x = row.newestSecond + 1; x != s + 1; ++x) row.perSecond[x % kBuckets] = 0;
    }
    row.newestSecond = s;
}

void Put(char *out, size_t size, const char *fmt, double v) { std::snprintf(out, size, fmt, v); }

}  // namespace

void ResetSentenceStats(uint32_t nowMs) {
    std::memset(channels, 0, sizeof channels);
    startMs = nowMs;
}

void CountSentence(int channel, const char *header, int check, uint32_t nowMs, int length) {
    if (!ValidChannel(channel) || header == nullptr) return;
    SentenceStatRow &row = *FindRow(channels[channel - 1], header);
    uint32_t s = nowMs / 1000u;
    // Has to come before count goes up, since a count of 0 is how AdvanceTo knows a fresh row.
    if (row.count == 0 || s != row.newestSecond) AdvanceTo(row, s);
    // Holds at 65535 instead of wrapping to 0.
    if (row.perSecond[s % kBuckets] != UINT16_MAX) ++row.perSecond[s % kBuckets];
    // lastMs is still the previous sentence's time here, so this must stay ahead of its update; a
    // first sentence has no gap.
    if (row.count != 0 && nowMs - row.lastMs > row.longestGapMs) row.longestGapMs = nowMs - row.lastMs;
    ++row.count;
    if (length > 0) row.bytes += static_cast<uint32_t>(length);
    row.lastMs = nowMs;
    if (check == SENTENCE_CHECK_BAD)
        ++row.checksumErrors;
    else if (check == SENTENCE_CHECK_NONE)
        ++row.noChecksum;
}

const ChannelStats *GetChannelStats(int channel) { return ValidChannel(channel) ? &channels[channel - 1] : nullptr; }

uint32_t GetSentenceStatsStart(void) { return startMs; }

double SentenceRate(const SentenceStatRow &row, uint32_t nowMs) {
    if (row.count == 0) return 0.0;
    uint32_t now = nowMs / 1000u;
    uint32_t first = startMs / 1000u;
    uint32_t whole = now - first;  // seconds begun since the start, before the current one
    // No whole second has passed yet, so the total is divided by the time since the start: 2
    // sentences in 400 ms give 5.0. A nowMs just before the start wraps to a huge difference and
    // gives 0.
    if (whole == 0 || whole > 0x7FFFFFFFu) {
        uint32_t ms = nowMs - startMs;
        return ms == 0 || ms > 0x7FFFFFFFu ? 0.0 : row.count * 1000.0 / ms;
    }
    const uint32_t window = STATS_WINDOW_S;
    // Started at 1500 ms and asked at 3200 ms, whole is 2: seconds 2 and 1 are summed and divided
    // by 1.5 s.
    uint32_t n = whole < window ? whole : window;
    // While the port has been open for less than the window, the first
    // second is counted for the part of it that it was open.
    double span = whole <= window ? (now * 1000.0 - startMs) / 1000.0 : static_cast<double>(window);
    uint32_t sum = 0;
    for (uint32_t k = 1; k <= n; ++k) {
        uint32_t x = now - k;
        // For a second after the newest count this wraps to a huge age, and the slot is skipped
        // because it still holds an older second. With the newest count at 20 and now at 25,
        // second 24 falls on slot 2, which belongs to second 13.
        uint32_t age = row.newestSecond - x;  // seconds from x to the newest count
        if (age <= window) sum += row.perSecond[x % kBuckets];
    }
    return span > 0.0 ? sum / span : 0.0;
}

double MeanSentenceLength(const SentenceStatRow &row) {
    return row.count == 0 ? 0.0 : static_cast<double>(row.bytes) / row.count;
}

void SplitSentenceTag(const char *tag, char *talker, char *formatter) {
    size_t len = std::strlen(tag);
    if (len > STATS_TAG_LEN) len = STATS_TAG_LEN;
    // A proprietary sentence: "P" and the three-letter maker code.
    size_t cut = tag[0] == 'P' ? (len < 4 ? len : 4) : (len < 2 ? len : 2);
    // Keeps the shared row's tag whole; the two-character cut would make it "(o" and "ther)".
    if (std::strcmp(tag, STATS_OTHER_TAG) == 0) cut = len;
    std::memcpy(talker, tag, cut);
    talker[cut] = 0;
    std::memcpy(formatter, tag + cut, len - cut);
    formatter[len - cut] = 0;
}

const char *StatsColumnTitle(int column) {
    static const char *const titles[STATS_COLUMNS] = {"Talker",          "Formatter",       "Count",
                                                      "Rate /s",         "Last seen s ago", "Longest gap s",
                                                      "Checksum errors", "No checksum"};
    return column >= 0 && column < STATS_COLUMNS ? titles[column] : "";
}

double FormatStatsCell(const SentenceStatRow &row, int column, uint32_t nowMs, char *out, size_t size) {
    char talker[STATS_TAG_LEN + 1], formatter[STATS_TAG_LEN + 1];
    switch (column) {
        case STATS_COL_TALKER:
        case STATS_COL_FORMATTER:
            SplitSentenceTag(row.tag, talker, formatter);
            std::snprintf(out, size, "%s", column == STATS_COL_TALKER ? talker : formatter);
            return 0.0;
        case STATS_COL_COUNT: std::snprintf(out, size, "%u", row.count); return row.count;
        case STATS_COL_RATE: {
            double rate = SentenceRate(row, nowMs);
            Put(out, size, "%.2f", rate);
            return rate;
        }
        case STATS_COL_LAST_SEEN: {
            double age = (nowMs - row.lastMs) / 1000.0;
            Put(out, size, "%.1f", age);
            return age;
        }
        case STATS_COL_LONGEST_GAP: {
            double gap = row.longestGapMs / 1000.0;
            // A gap needs two sentences, so a single one shows a dash while its sorting value
            // stays 0.
            if (row.count < 2)
                std::snprintf(out, size, "-");
            else
                Put(out, size, "%.1f", gap);
            return gap;
        }
        case STATS_COL_CHECKSUM_ERRORS: std::snprintf(out, size, "%u", row.checksumErrors); return row.checksumErrors;
        case STATS_COL_NO_CHECKSUM: std::snprintf(out, size, "%u", row.noChecksum); return row.noChecksum;
        default:
            if (size > 0) out[0] = 0;
            return 0.0;
    }
}

size_t FormatStatsCsv(int channel, const int *rowOrder, int rowCount, uint32_t nowMs, char *out, size_t size) {
    if (size == 0) return 0;
    out[0] = 0;
    const ChannelStats *ch = GetChannelStats(channel);
    if (ch == nullptr) return 0;
    size_t len = 0;
    auto add = [&](const char *text) {
        int n = std::snprintf(out + len, size - len, "%s", text);
        if (n < 0) return;
        // snprintf returns the length it wanted, not what it wrote. With 4 bytes left, an
        // 8-character text advances len by 3, so len stays below size and later calls just rewrite
        // the terminator.
        len += static_cast<size_t>(n) < size - len ? static_cast<size_t>(n) : size - len - 1;
    };
    add("Channel");
    for (int c = 0; c < STATS_COLUMNS; ++c) {
        add(",");
        add(StatsColumnTitle(c));
    }
    add("\n");
    int rows = rowOrder ? rowCount : ch->rows;
    for (int i = 0; i < rows; ++i) {
        int r = rowOrder ? rowOrder[i] : i;
        // Entries of rowOrder that name no stored row are left out of the text.
        if (r < 0 || r >= ch->rows) continue;
        char cell[32];
        std::snprintf(cell, sizeof cell, "%d", channel);
        add(cell);
        for (int c = 0; c < STATS_COLUMNS; ++c) {
            FormatStatsCell(ch->row[r], c, nowMs, cell, sizeof cell);
            add(",");
            add(cell);
        }
        add("\n");
    }
    return len;
}
