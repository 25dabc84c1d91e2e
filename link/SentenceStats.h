// Per-sentence statistics of the unit's input channels: for every kind of
// sentence (its address field, "GPGGA") that a channel delivered since the
// port was opened, how many came, how fast over the last 10 s, when the last
// one came, the longest gap between two, and how many had a wrong checksum
// or none. Counted where the dispatch splits the received data into the
// channels, so it has to cost next to nothing: fixed tables, no allocation,
// a short search by a packed key. Times are the millisecond clock's
// (link/Timers), passed in by the caller.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
    STATS_CHANNELS = 4,     // the NMEA input channels 1..4
    STATS_ROWS = 48,        // kinds of sentence per channel; the last row takes whatever finds no room
    STATS_TAG_LEN = 10,     // an address field is read up to this many characters
    STATS_WINDOW_S = 10,    // the rate is taken over this many whole seconds
    STATS_STALE_MS = 5000,  // a kind not seen for longer has stopped arriving
};

// How a data sentence's checksum looked (CopyRxSentence's result).
enum SentenceCheck {
    SENTENCE_CHECK_GOOD = 0,
    SENTENCE_CHECK_NONE = 1,  // no '*': the sentence carries no checksum
    SENTENCE_CHECK_BAD = -2,  // wrong, malformed, or the line too long to read it
};

struct SentenceStatRow {
    uint64_t key0;  // the tag's first eight characters, packed
    uint16_t key1;  // and its ninth and tenth
    char tag[STATS_TAG_LEN + 1];
    uint32_t count;
    uint64_t bytes;  // of every sentence counted, with its CR LF
    uint32_t checksumErrors;
    uint32_t noChecksum;
    uint32_t lastMs;
    uint32_t longestGapMs;
    uint32_t newestSecond;                   // the second (ms / 1000) of the newest count below
    uint16_t perSecond[STATS_WINDOW_S + 1];  // counts by second, at second % (STATS_WINDOW_S + 1)
};

struct ChannelStats {
    int rows;
    SentenceStatRow row[STATS_ROWS];
};

// The tag of the row that takes the kinds for which the table has no room.
extern const char STATS_OTHER_TAG[];

// Empties every channel's table; the rates count from nowMs.
void ResetSentenceStats(uint32_t nowMs);
// One data sentence on a channel (1..4): header is the text after the start
// character (at least its address field and the character after it), check
// a SentenceCheck, length the bytes the sentence took on the link (0 when
// not known). Other channels are ignored.
void CountSentence(int channel, const char *header, int check, uint32_t nowMs, int length = 0);
// A channel's table, in the order the kinds first came; null for a bad channel.
const ChannelStats *GetChannelStats(int channel);
uint32_t GetSentenceStatsStart(void);

// Sentences per second over the last STATS_WINDOW_S whole seconds before the
// current one (fewer while the port has been open for less than that; before
// the first whole second, over the time since it opened).
double SentenceRate(const SentenceStatRow &row, uint32_t nowMs);
// The mean length in bytes of the row's sentences as they came (0 for none).
double MeanSentenceLength(const SentenceStatRow &row);
// Talker and formatter of a tag: "GP" and "GGA"; a proprietary sentence's
// "P" and maker ("PGRM") and the rest ("E"). Each out holds STATS_TAG_LEN + 1.
void SplitSentenceTag(const char *tag, char *talker, char *formatter);

// The columns of the statistics table, and one row's cell as text.
enum StatsColumn {
    STATS_COL_TALKER,
    STATS_COL_FORMATTER,
    STATS_COL_COUNT,
    STATS_COL_RATE,
    STATS_COL_LAST_SEEN,
    STATS_COL_LONGEST_GAP,
    STATS_COL_CHECKSUM_ERRORS,
    STATS_COL_NO_CHECKSUM,
    STATS_COLUMNS
};
const char *StatsColumnTitle(int column);
// The cell's text into out; its value for sorting is the result.
double FormatStatsCell(const SentenceStatRow &row, int column, uint32_t nowMs, char *out, size_t size);
// A channel's table as CSV text (a title line, then one line per kind, in
// the order given by rowOrder, or as stored when rowOrder is null): the
// length written, without the terminator; out is always terminated.
size_t FormatStatsCsv(int channel, const int *rowOrder, int rowCount, uint32_t nowMs, char *out, size_t size);
