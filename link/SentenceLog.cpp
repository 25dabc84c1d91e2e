/*
 * Keeps the last SENTENCE_LOG_ROWS sentences in a ring and shows filtered windows onto it. Once
 * the handlers are registered, each sentence taken by the dispatch is copied out of receive ring
 * 0, stamped with a time and channel, and stored under a running number. A view holds only such
 * numbers, not text: an update scans the numbers logged since its last scan, adds those that pass
 * its filter and drops those no longer held. Rows are then looked up again by number, so a view
 * must be updated to follow the log.
 */
#include "link/SentenceLog.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "link/BufferDispatch.h"
#include "link/BufferHandler.h"
#include "link/LinkEvents.h"
#include "link/StringProcess.h"
#include "link/Timers.h"

namespace {

SentenceLogRow rows[SENTENCE_LOG_ROWS];
uint32_t newest;
// The log is empty when oldest is newest + 1, as here at the start. The first sentence gets number
// 1, so 0 names no row.
uint32_t oldest = 1;

// The time of day is the wall clock's at the first capture, carried on by
// the millisecond clock: one reading of the wall clock, not one a sentence.
bool haveTimeBase;
int64_t wallBaseMs;  // milliseconds since local midnight
uint32_t clockBaseMs;

void TakeTimeBase(uint32_t ms) {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    int64_t msPart = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    // At 01:02:03.250 this gives (62 * 60 + 3) * 1000 + 250 = 3723250.
    wallBaseMs = ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000LL + msPart;
    clockBaseMs = ms;
    haveTimeBase = true;
}

// One reading of the clock serves every sentence of a dispatch pass: they
// all arrived within one tick.
bool passTimed;
uint32_t passMs;

// Ends the shared reading, so the next pass's first sentence reads the clock again.
void OnDispatchDone(int, int, const char *) { passTimed = false; }

// Every sentence the dispatch takes, before its row or the channel store
// sees it, on the channel its last indicator set.
void OnSentenceTaken(int, int, const char *) {
    const SentenceRing &r0 = *GetSentenceRing(0);
    int32_t pos = r0.sentenceStart[GetDispatchSlot()];
    if (pos < 0) return;
    char text[SENTENCE_LOG_TEXT + 2];
    int length = 0;
    // One character past what is kept tells a line that was cut.
    while (length < SENTENCE_LOG_TEXT + 1) {
        char ch = r0.bytes[pos];
        if (ch == '\r' || ch == '\n') break;
        text[length++] = ch;
        // A sentence may run over the end of the ring and go on at its start.
        pos = pos + 1 == RX_RING_SIZE ? 0 : pos + 1;
    }
    if (!passTimed) passMs = GetMilliseconds();
    passTimed = true;
    int channel = GetCurrentChannel();
    LogSentence(channel >= 1 && channel <= NO_NMEA_CHANNELS ? channel : 0, text, length, passMs);
}

bool Lower(char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

// word is one of the list's comma-separated items (blanks around them left out).
bool InList(const char *list, const char *word) {
    // Case is ignored: "GP , gn" holds "GN". An item has at least one character, so an empty word
    // is never found.
    const char *p = list;
    for (;;) {
        while (*p == ' ' || *p == ',') ++p;
        if (*p == 0) return false;
        const char *end = p;
        while (*end && *end != ',') ++end;
        const char *last = end;
        while (last > p && last[-1] == ' ') --last;
        size_t n = static_cast<size_t>(last - p);
        if (n == std::strlen(word)) {
            size_t i = 0;
            while (i < n && Lower(p[i], word[i])) ++i;
            if (i == n) return true;
        }
        p = end;
    }
}

// A list of nothing but blanks and commas counts as no filter at all.
bool HasItems(const char *list) {
    for (const char *p = list; *p; ++p)
        if (*p != ' ' && *p != ',') return true;
    return false;
}

bool ContainsText(const SentenceLogRow &row, const char *needle) {
    size_t n = std::strlen(needle);
    if (n == 0) return true;
    if (n > row.length) return false;
    for (size_t at = 0; at + n <= row.length; ++at) {
        size_t i = 0;
        while (i < n && Lower(row.text[at + i], needle[i])) ++i;
        if (i == n) return true;
    }
    return false;
}

int Ring(int i) { return i % SENTENCE_LOG_ROWS; }

void Append(SentenceView *v, uint32_t seq) {
    if (v->count == SENTENCE_LOG_ROWS) {
        v->start = Ring(v->start + 1);
        --v->count;
    }
    v->seq[Ring(v->start + v->count)] = seq;
    ++v->count;
}

// Only remembered for callers; sentences are logged whatever its value.
int monitorOpen;

}  // namespace

void SetSentenceMonitorOpen(int open) { monitorOpen = open ? 1 : 0; }
int GetSentenceMonitorOpen(void) { return monitorOpen; }

void RegisterSentenceLog(void) {
    AddLinkHandler(LINK_SENTENCE_TAKEN, OnSentenceTaken);
    AddLinkHandler(LINK_DISPATCH_DONE, OnDispatchDone);
}

// The rows stay in memory but fall below oldest, so lookups refuse them. Numbering goes on, which
// lets views notice at their next update that their rows are gone.
void ClearSentenceLog(void) { oldest = newest + 1; }

void LogSentence(int channel, const char *text, int length, uint32_t ms) {
    if (length <= 0) return;
    if (!haveTimeBase) TakeTimeBase(ms);
    ++newest;
    // The new row takes the slot of the one SENTENCE_LOG_ROWS numbers before it, so that number
    // must stop being valid here.
    if (newest - oldest >= SENTENCE_LOG_ROWS) oldest = newest - SENTENCE_LOG_ROWS + 1;
    SentenceLogRow &row = rows[newest % SENTENCE_LOG_ROWS];
    int kept = length > SENTENCE_LOG_TEXT ? SENTENCE_LOG_TEXT : length;
    row.seq = newest;
    row.ms = ms;
    row.channel = static_cast<uint8_t>(channel >= 1 && channel <= 4 ? channel : 0);
    row.length = static_cast<uint8_t>(kept);
    std::memcpy(row.text, text, static_cast<size_t>(kept));
    row.text[kept] = 0;
    // The text may come without a terminator; the length test keeps the comparison within it.
    row.own = kept >= 5 && std::strncmp(text + 1, "PQVR", 4) == 0;
    // A cut line has lost its end, so it is marked as too long instead of being checked.
    if (length > SENTENCE_LOG_TEXT)
        row.check = LOG_CHECK_TOO_LONG;
    else
        row.check = static_cast<uint8_t>(CheckSentenceText(text, length));
}

uint32_t SentenceLogNewest(void) { return newest; }

uint32_t SentenceLogOldest(void) { return oldest; }

// The pointer is into the ring: its contents change once SENTENCE_LOG_ROWS more sentences have
// been logged.
const SentenceLogRow *GetSentenceLogRow(uint32_t seq) {
    if (seq < oldest || seq > newest || seq == 0) return nullptr;
    return &rows[seq % SENTENCE_LOG_ROWS];
}

void FormatSentenceLogTime(const SentenceLogRow &row, char *out, size_t size) {
    const int64_t day = 86400000LL;
    // The signed difference survives a wrap of the millisecond clock and allows a row older than
    // the base. Past midnight the time starts over: 86399900 + 250 leaves 150, shown as
    // 00:00:00.150.
    int64_t t = (wallBaseMs + static_cast<int32_t>(row.ms - clockBaseMs)) % day;
    if (t < 0) t += day;
    std::snprintf(out, size, "%02d:%02d:%02d.%03d", static_cast<int>(t / 3600000), static_cast<int>(t / 60000 % 60),
                  static_cast<int>(t / 1000 % 60), static_cast<int>(t % 1000));
}

void SplitLogTag(const SentenceLogRow &row, char *talker, char *sentence) {
    char tag[11];
    int n = 0;
    for (int i = 1; i < row.length && n < 10; ++i) {
        char c = row.text[i];
        if (c == ',' || c == '*') break;
        tag[n++] = c;
    }
    tag[n] = 0;
    // "$GPGGA,..." splits into "GP" and "GGA"; a tag starting with P gives four characters to the
    // talker, so "$PABCD" becomes "PABC" and "D". With at most 10 tag characters, talker needs 5
    // bytes and sentence 9.
    int cut = tag[0] == 'P' ? (n < 4 ? n : 4) : (n < 2 ? n : 2);
    std::memcpy(talker, tag, static_cast<size_t>(cut));
    talker[cut] = 0;
    std::memcpy(sentence, tag + cut, static_cast<size_t>(n - cut));
    sentence[n - cut] = 0;
}

int SentenceMatches(const SentenceLogRow &row, const SentenceFilter &f) {
    if (row.own && !f.showOwn) return 0;
    // A filter channel outside 1..4 lets every channel through.
    if (f.channel >= 1 && f.channel <= 4 && row.channel != f.channel) return 0;
    if (HasItems(f.talker) || HasItems(f.sentence)) {
        char talker[11], sentence[11], tag[22];
        SplitLogTag(row, talker, sentence);
        if (HasItems(f.talker) && !InList(f.talker, talker)) return 0;
        std::snprintf(tag, sizeof tag, "%s%s", talker, sentence);
        // The sentence list may name the short form or the whole tag: "GGA" or "GPGGA".
        if (HasItems(f.sentence) && !InList(f.sentence, sentence) && !InList(f.sentence, tag)) return 0;
    }
    return ContainsText(row, f.text) ? 1 : 0;
}

// Rescans the whole log under the new filter. The pause state is kept, so it must be set before
// the first call; a paused view is refilled only up to pausedAt.
void ResetSentenceView(SentenceView *v, const SentenceFilter &filter) {
    v->filter = filter;
    v->start = 0;
    v->count = 0;
    v->scanned = oldest - 1;
    int dropped, added;
    UpdateSentenceView(v, &dropped, &added);
}

void UpdateSentenceView(SentenceView *v, int *dropped, int *added) {
    *dropped = 0;
    *added = 0;
    // The numbers in a view ascend, so the first one still held ends the search. Paused views lose
    // old rows too.
    while (v->count > 0 && v->seq[v->start] < oldest) {
        v->start = Ring(v->start + 1);
        --v->count;
        ++*dropped;
    }
    uint32_t last = v->paused ? v->pausedAt : newest;
    // Numbers overwritten or cleared before they were scanned are skipped: with scanned 100 and
    // oldest 150, the scan starts at 150.
    uint32_t from = v->scanned + 1 < oldest ? oldest : v->scanned + 1;
    // If last is the largest 32-bit number, s <= last cannot fail; the test for 0 ends the loop
    // when s wraps.
    for (uint32_t s = from; s <= last && s != 0; ++s) {
        const SentenceLogRow &row = rows[s % SENTENCE_LOG_ROWS];
        if (!SentenceMatches(row, v->filter)) continue;
        Append(v, s);
        ++*added;
    }
    // Never moves back: a view reset while paused may already stand past pausedAt.
    if (last > v->scanned) v->scanned = last;
}

void PauseSentenceView(SentenceView *v, int paused) {
    // Pausing again keeps the first stopping point. After a resume, the next update catches up
    // with what the log still holds.
    if (paused && !v->paused) v->pausedAt = newest;
    v->paused = paused ? 1 : 0;
}

// Counts every sentence logged, including those the filter would refuse.
uint32_t SentencesSincePause(const SentenceView *v) { return v->paused ? newest - v->pausedAt : 0; }

const SentenceLogRow *GetSentenceViewRow(const SentenceView *v, int row) {
    if (row < 0 || row >= v->count) return nullptr;
    // Null as well when the row has left the log since the view's last update.
    return GetSentenceLogRow(v->seq[Ring(v->start + row)]);
}

size_t FormatSentenceViewText(const SentenceView *v, char *out, size_t size) {
    if (size == 0) return 0;
    size_t len = 0;
    for (int i = 0; i < v->count; ++i) {
        const SentenceLogRow *r = GetSentenceViewRow(v, i);
        if (r == nullptr) continue;
        // Room for the line feed and the final 0: an 8-character row just fits a size of 10. Only
        // whole rows are written, and the first that does not fit ends the text.
        if (len + r->length + 2 > size) break;
        std::memcpy(out + len, r->text, r->length);
        len += r->length;
        out[len++] = '\n';
    }
    out[len] = 0;
    return len;
}
