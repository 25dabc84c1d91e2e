// The sentence monitor's record of what the link received: every sentence
// the dispatch takes, with the time it came, the input channel it came on
// and how its checksum looked, the newest SENTENCE_LOG_ROWS of them kept in
// fixed memory. Capturing copies the line and nothing else; a sentence's
// fields are read only when someone asks for them (link/NmeaDecode).
//
// A view is what the monitor shows of the record: the rows that pass its
// filters, oldest first, brought up to date a batch at a time. A paused view
// stops taking new rows while the record goes on capturing; resumed, it
// takes every row that came meanwhile and is still kept.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
    SENTENCE_LOG_ROWS = 10000,
    SENTENCE_LOG_TEXT = 140,  // characters of a line kept (MAX_NMEA_LENGTH); a longer one is cut and marked
    SENTENCE_FILTER_LEN = 64,
};

// How a line's checksum looked; a line cut to SENTENCE_LOG_TEXT is too long.
enum SentenceLogCheck { LOG_CHECK_GOOD = 0, LOG_CHECK_NONE = 1, LOG_CHECK_BAD = 2, LOG_CHECK_TOO_LONG = 3 };

struct SentenceLogRow {
    uint32_t seq;                      // 1, 2, ...: the sentence's number since the record began
    uint32_t ms;                       // the millisecond clock (link/Timers) when it was taken
    uint8_t channel;                   // the input channel 1..4; 0 before any channel indicator
    uint8_t check;                     // SentenceLogCheck
    uint8_t own;                       // 1: one of the unit's own "PQVR" sentences
    uint8_t length;                    // characters of text
    char text[SENTENCE_LOG_TEXT + 1];  // start character first, line end left out
};

// Whether the monitor is open, as the configuration file keeps it: the
// monitor's panel sets it, the file reads and writes it, the start-up opens
// the panel when the file says so.
void SetSentenceMonitorOpen(int open);
int GetSentenceMonitorOpen(void);

// Registers the capture with the link (start-up).
void RegisterSentenceLog(void);
// Forgets every row; numbering goes on.
void ClearSentenceLog(void);
// One received line (start character first, no line end) of a channel.
void LogSentence(int channel, const char *text, int length, uint32_t ms);
uint32_t SentenceLogNewest(void);                       // the newest row's seq, 0 when none ever came
uint32_t SentenceLogOldest(void);                       // the oldest kept row's seq, newest + 1 when none is kept
const SentenceLogRow *GetSentenceLogRow(uint32_t seq);  // null when not kept
// The time of day a row came, "hh:mm:ss.mmm" (local time).
void FormatSentenceLogTime(const SentenceLogRow &row, char *out, size_t size);
// The tag's talker and sentence: "GP" and "GGA"; "AI" and "VDM"; a
// proprietary "P" tag's maker ("PGRM") and the rest ("E"). Each out holds 11.
void SplitLogTag(const SentenceLogRow &row, char *talker, char *sentence);

// The monitor's filters; an empty text takes everything. Talker and
// sentence are lists ("GGA,RMC"), compared whole without regard to case;
// the sentence list also takes whole tags ("PGRME"). The free text is found
// anywhere in the line, without regard to case.
struct SentenceFilter {
    int channel;  // 0: every channel; 1..4
    char talker[SENTENCE_FILTER_LEN];
    char sentence[SENTENCE_FILTER_LEN];
    char text[SENTENCE_FILTER_LEN];
    int showOwn;  // 1: the unit's own "PQVR" sentences too
};
int SentenceMatches(const SentenceLogRow &row, const SentenceFilter &filter);

struct SentenceView {
    uint32_t seq[SENTENCE_LOG_ROWS];  // the rows shown, oldest first, from start (a ring)
    int start;
    int count;
    uint32_t scanned;  // the newest seq looked at
    int paused;
    uint32_t pausedAt;  // the newest seq when paused
    SentenceFilter filter;
};

// Looks at every kept row afresh under the filter (up to the pause, when
// paused).
void ResetSentenceView(SentenceView *view, const SentenceFilter &filter);
// Brings the view up to the record: *dropped rows left its top (the record
// no longer keeps them), *added came at its bottom.
void UpdateSentenceView(SentenceView *view, int *dropped, int *added);
void PauseSentenceView(SentenceView *view, int paused);
// Sentences the record took since the view was paused (0 when running).
uint32_t SentencesSincePause(const SentenceView *view);
// The view's row (0 = oldest shown), null when out of range or no longer kept.
const SentenceLogRow *GetSentenceViewRow(const SentenceView *view, int row);
// The view's lines as received, one a line, LF ended: the length written,
// without the terminator; out is always terminated.
size_t FormatSentenceViewText(const SentenceView *view, char *out, size_t size);
