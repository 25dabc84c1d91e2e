/*
 * Tells when a sentence on an NMEA input falls silent, when several inputs supply the same
 * quantity, and when two inputs carry the same stream. Link events drive it: channel sentences go
 * into the repeat counts, a byte-count event runs one watching pass, and emptied buffers reset the
 * state. A pass checks silences first, because the duplicate test leaves out supplies marked
 * silent, then duplicates and loops, and fades the counts last. Changes go to the connection log
 * once, while the query functions report the present state.
 */
#include "hardware/InputSupplies.h"

#include <cstdio>
#include <cstring>

#include "hardware/ConnectionLog.h"
#include "link/LinkEvents.h"
#include "link/SentenceStats.h"
#include "link/Timers.h"

namespace {

// Which quantity each sentence carries; RMC carries three.
const struct {
    const char *formatter;
    unsigned quantities;
} kCarries[] = {
    {"GGA", 1u << QUANTITY_POSITION},
    {"GLL", 1u << QUANTITY_POSITION},
    {"RMC", 1u << QUANTITY_POSITION | 1u << QUANTITY_SPEED_COURSE | 1u << QUANTITY_TIME},
    {"HDG", 1u << QUANTITY_HEADING},
    {"HDT", 1u << QUANTITY_HEADING},
    {"HDM", 1u << QUANTITY_HEADING},
    {"VTG", 1u << QUANTITY_SPEED_COURSE},
    {"VHW", 1u << QUANTITY_SPEED_COURSE},
    {"DBT", 1u << QUANTITY_DEPTH},
    {"DPT", 1u << QUANTITY_DEPTH},
    {"DBS", 1u << QUANTITY_DEPTH},
    {"MWV", 1u << QUANTITY_WIND},
    {"MWD", 1u << QUANTITY_WIND},
    {"VWR", 1u << QUANTITY_WIND},
    {"ZDA", 1u << QUANTITY_TIME},
    {"VDM", 1u << QUANTITY_AIS},
    {"VDO", 1u << QUANTITY_AIS},
};

// Indexed by quantity number, so the order must follow the QUANTITY_ constants.
const char *const kQuantityName[NO_QUANTITIES] = {"Position", "Heading", "Speed and course", "Depth", "Wind", "Time",
                                                  "AIS",      "Other"};

constexpr int kChannels = STATS_CHANNELS;
constexpr int kRecent = 16;               // sentence hashes kept per input
constexpr uint32_t kSameWithinMs = 2000;  // a repeat arrives this soon after
constexpr int kLoopSentences = 5;         // a loop is told once both carry this many

// What the last pass knew of one statistics row: its count and last arrival when the count last
// grew, and the smoothed time between sentences. An interval of 0 means none has been measured
// yet.
struct Watch {
    char tag[STATS_TAG_LEN + 1];
    uint32_t count;
    uint32_t lastMs;
    uint32_t intervalMs;
    int silent;
};
Watch watch[kChannels][STATS_ROWS];

// A slot with ms 0 is empty.
struct Recent {
    uint32_t hash;
    uint32_t ms;
};
Recent recent[kChannels][kRecent];
int recentNext[kChannels];
// Sentences of inputs a and b that the other had just carried, and all of a's.
double repeats[kChannels][kChannels];
// Fades by the same factor as repeats, so the share that Loop compares is not shifted by fading.
double arrivals[kChannels];

// What was told, so that each change is told once.
unsigned toldDuplicates;  // bit per quantity
// Only pairs with a < b are used. With more than 6 channels the highest bit would no longer fit a
// 32-bit unsigned.
unsigned toldLoops;       // bit per pair (a * 4 + b)
char alarm[SUPPLY_TEXT_SIZE];

void Formatter(const char *tag, char *out) {
    char talker[STATS_TAG_LEN + 1];
    SplitSentenceTag(tag, talker, out);
}

// The silent mark is the one left by the last WatchSilences pass.
bool Active(const SentenceStatRow &row, const Watch &w, uint32_t nowMs) {
    return row.count != 0 && nowMs - row.lastMs <= STATS_STALE_MS && !w.silent;
}

void Log(const char *text) { AddToConnStatusBox(text); }

void OnChannelSentence(int channel, int hash, const char *header) {
    NoteInputSentence(channel, header, static_cast<uint32_t>(hash), GetSessionMilliseconds());
}

void OnByteCounts(int, int, const char *) { WatchInputSupplies(GetSessionMilliseconds()); }

void OnBuffersEmptied(int, int, const char *) { ResetInputSupplies(); }

void WatchSilences(uint32_t nowMs) {
    uint32_t longest = 0;
    // The alarm is built anew in each pass, so it disappears once no supply is silent.
    alarm[0] = 0;
    for (int ch = 1; ch <= kChannels; ++ch) {
        const ChannelStats *stats = GetChannelStats(ch);
        for (int r = 0; stats != nullptr && r < stats->rows; ++r) {
            const SentenceStatRow &row = stats->row[r];
            Watch &w = watch[ch - 1][r];
            // The row now holds another tag than at the last pass, so the old count and interval
            // must not be carried over to it.
            if (std::strcmp(w.tag, row.tag) != 0) {
                std::memset(&w, 0, sizeof w);
                std::snprintf(w.tag, sizeof w.tag, "%s", row.tag);
            }
            if (std::strcmp(row.tag, STATS_OTHER_TAG) == 0) continue;
            char formatter[STATS_TAG_LEN + 1], line[SUPPLY_TEXT_SIZE];
            Formatter(row.tag, formatter);
            if (row.count > w.count) {
                if (w.count != 0) {
                    // The average over all sentences since the last growth: count 5 to 10 and time
                    // 4000 to 9000 give 1000 ms. A later gap of 2000 then moves the interval to
                    // (3000 + 2000) / 4 = 1250.
                    uint32_t gap = (row.lastMs - w.lastMs) / (row.count - w.count);
                    w.intervalMs = w.intervalMs == 0 ? gap : (w.intervalMs * 3 + gap) / 4;
                }
                // Must come before w.lastMs is renewed: the old value is the last arrival before
                // the silence.
                if (w.silent) {
                    std::snprintf(line, sizeof line, " NMEA Port %d: %s back after %u s", ch, formatter,
                                  static_cast<unsigned>((row.lastMs - w.lastMs) / 1000));
                    Log(line);
                    w.silent = 0;
                }
                w.count = row.count;
                w.lastMs = row.lastMs;
                continue;
            }
            if (w.count < SUPPLY_REGULAR_COUNT || w.intervalMs == 0) continue;
            uint32_t quiet = nowMs - row.lastMs;
            // A last arrival later than nowMs wraps the unsigned difference to a huge value (5000
            // - 5010 gives 4294967286), which is not a silence.
            if (quiet > 0x7FFFFFFFu || quiet <= SilentAfterMs(w.intervalMs)) continue;
            if (!w.silent) {
                w.silent = 1;
                std::snprintf(line, sizeof line, " NMEA Port %d: %s silent for %u s", ch, formatter,
                              static_cast<unsigned>(quiet / 1000));
                Log(line);
            }
            // The log gets one line per silence, but the alarm names the longest one with its
            // seconds renewed in each pass.
            if (quiet > longest) {
                longest = quiet;
                std::snprintf(alarm, sizeof alarm, "NMEA Port %d: %s silent for %u s", ch, formatter,
                              static_cast<unsigned>(quiet / 1000));
            }
        }
    }
}

// The inputs that supply a quantity now, with their sentences: "Heading
// from NMEA Port 1 (HDG) and NMEA Port 3 (HDT)". The count of inputs.
int DuplicateText(int q, uint32_t nowMs, char *text, size_t size) {
    int inputs = 0;
    std::snprintf(text, size, "%s from", kQuantityName[q]);
    for (int ch = 1; ch <= kChannels; ++ch) {
        const ChannelStats *stats = GetChannelStats(ch);
        char names[80] = "";
        for (int r = 0; stats != nullptr && r < stats->rows; ++r) {
            const SentenceStatRow &row = stats->row[r];
            char formatter[STATS_TAG_LEN + 1];
            Formatter(row.tag, formatter);
            if (!Active(row, watch[ch - 1][r], nowMs) || !(FormatterQuantities(formatter) & (1u << q))) continue;
            size_t n = std::strlen(names);
            if (std::strstr(names, formatter) == nullptr)
                std::snprintf(names + n, sizeof names - n, "%s%s", n ? ", " : "", formatter);
        }
        if (names[0] == 0) continue;
        size_t used = std::strlen(text);
        std::snprintf(text + used, size - used, "%s NMEA Port %d (%s)", inputs == 0 ? "" : " and", ch, names);
        ++inputs;
    }
    return inputs;
}

// Inputs a and b (a < b) carry the same sentences, whichever comes first.
bool Loop(int a, int b) {
    double fewer = arrivals[a] < arrivals[b] ? arrivals[a] : arrivals[b];
    return fewer >= kLoopSentences && repeats[a][b] >= 0.8 * fewer;
}

}  // namespace

const char *QuantityName(int quantity) {
    return quantity >= 0 && quantity < NO_QUANTITIES ? kQuantityName[quantity] : "";
}

unsigned FormatterQuantities(const char *formatter) {
    for (const auto &row : kCarries)
        if (std::strcmp(row.formatter, formatter) == 0) return row.quantities;
    // An unlisted formatter falls here, and the duplicate checks stop short of this quantity.
    return 1u << QUANTITY_OTHER;
}

uint32_t SilentAfterMs(uint32_t intervalMs) {
    const uint32_t intervals = SUPPLY_SILENT_INTERVALS, least = SUPPLY_SILENT_MIN_MS;
    // Capped so that the product cannot overflow. At the cap no silence is ever told, since
    // WatchSilences skips differences above the same limit.
    uint32_t after = intervalMs > 0x7FFFFFFFu / intervals ? 0x7FFFFFFFu : intervalMs * intervals;
    return after < least ? least : after;
}

void NoteInputSentence(int channel, const char *, uint32_t hash, uint32_t nowMs) {
    if (channel < 1 || channel > kChannels) return;
    const int a = channel - 1;
    arrivals[a] += 1.0;
    for (int b = 0; b < kChannels; ++b) {
        if (b == a) continue;
        for (const Recent &r : recent[b])
            if (r.hash == hash && r.ms != 0 && nowMs - r.ms <= kSameWithinMs) {
                // Only the later of two equal sentences finds a match, so both directions are
                // counted here and the table stays symmetric.
                repeats[a][b] += 1.0;
                repeats[b][a] += 1.0;
                // One arrival counts at most one repeat per other input, even if the hash is
                // stored there several times.
                break;
            }
    }
    // Time 0 is stored as 1, because 0 marks an empty slot.
    recent[a][recentNext[a]] = Recent{hash, nowMs == 0 ? 1u : nowMs};
    recentNext[a] = (recentNext[a] + 1) % kRecent;
}

void RegisterInputSupplies(void) {
    AddLinkHandler(LINK_CHANNEL_SENTENCE, OnChannelSentence);
    AddLinkHandler(LINK_BYTE_COUNTS, OnByteCounts);
    AddLinkHandler(LINK_BUFFERS_EMPTIED, OnBuffersEmptied);
}

void ResetInputSupplies(void) {
    std::memset(watch, 0, sizeof watch);
    std::memset(recent, 0, sizeof recent);
    std::memset(recentNext, 0, sizeof recentNext);
    std::memset(repeats, 0, sizeof repeats);
    std::memset(arrivals, 0, sizeof arrivals);
    // A duplicate or loop that persists after the reset is therefore logged again.
    toldDuplicates = toldLoops = 0;
    alarm[0] = 0;
}

void WatchInputSupplies(uint32_t nowMs) {
    WatchSilences(nowMs);
    char line[SUPPLY_TEXT_SIZE + 2];
    for (int q = 0; q < QUANTITY_OTHER; ++q) {
        char text[SUPPLY_TEXT_SIZE];
        bool duplicate = DuplicateText(q, nowMs, text, sizeof text) >= 2;
        if (duplicate && !(toldDuplicates & (1u << q))) {
            std::snprintf(line, sizeof line, " %s", text);
            Log(line);
        }
        // Clearing the bit when the duplicate ends lets its return be logged anew.
        toldDuplicates = duplicate ? toldDuplicates | (1u << q) : toldDuplicates & ~(1u << q);
    }
    for (int a = 0; a < kChannels; ++a)
        for (int b = a + 1; b < kChannels; ++b) {
            unsigned bit = 1u << (a * kChannels + b);
            bool loop = Loop(a, b);
            if (loop && !(toldLoops & bit)) {
                std::snprintf(line, sizeof line,
                              " NMEA Port %d repeats NMEA Port %d sentence for sentence: a loop, or one talker wired "
                              "to two inputs",
                              b + 1, a + 1);
                Log(line);
            }
            toldLoops = loop ? toldLoops | bit : toldLoops & ~bit;
        }
    // The counts are of the last ten seconds or so: older ones fade.
    for (int a = 0; a < kChannels; ++a) {
        // The fade is per call, not per elapsed time: ten calls leave about 35 percent of a count.
        arrivals[a] *= 0.9;
        for (int b = 0; b < kChannels; ++b) repeats[a][b] *= 0.9;
    }
}

const char *GetSupplyAlarm(void) { return alarm[0] ? alarm : nullptr; }

int GetSupplyWarnings(char lines[][SUPPLY_TEXT_SIZE], int max) {
    int n = 0;
    const uint32_t now = GetSessionMilliseconds();
    // The text is written straight into the next free line; with fewer than two inputs n stays and
    // the line is reused. Duplicates are judged at the present time, loops by the last pass.
    for (int q = 0; q < QUANTITY_OTHER && n < max; ++q)
        if (DuplicateText(q, now, lines[n], SUPPLY_TEXT_SIZE) >= 2) ++n;
    for (int a = 0; a < kChannels; ++a)
        for (int b = a + 1; b < kChannels && n < max; ++b)
            if (toldLoops & (1u << (a * kChannels + b)))
                std::snprintf(lines[n++], SUPPLY_TEXT_SIZE, "NMEA Port %d repeats NMEA Port %d sentence for sentence",
                              b + 1, a + 1);
    return n;
}

// Takes the whole tag, not just the formatter, and answers as of the last pass; an unknown tag or
// channel counts as not silent.
int IsSupplySilent(int channel, const char *tag) {
    if (channel < 1 || channel > kChannels) return 0;
    for (const Watch &w : watch[channel - 1])
        if (std::strcmp(w.tag, tag) == 0) return w.silent;
    return 0;
}
