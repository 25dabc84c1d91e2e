#include "ui/UIRSentenceStats.h"

#include <cstdio>

#include "app/panels/PanelHandles.h"
#include "app/panels/Panels.h"
#include "app/toolkit/CallbackRegistry.h"
#include "app/toolkit/Toolkit.h"
#include "link/SentenceStats.h"
#include "link/Timers.h"

namespace {

int shown;
int channel = 1;
// Told when the panel is shown or hidden (the Window menu's mark).
void (*shownChanged)(void);

// What the table shows, kept here between redraws: no allocation.
constexpr int kCells = STATS_ROWS * static_cast<int>(STATS_COLUMNS);
TableCell cells[kCells];
char cellText[kCells][24];
int rowDimmed[STATS_ROWS];
char csv[STATS_ROWS * 160 + 256];

void ShowSummary(const ChannelStats &ch, uint32_t now) {
    uint32_t open = (now - GetSentenceStatsStart()) / 1000;
    char text[200];
    std::snprintf(text, sizeof text,
                  "%d kind%s of sentence since the port opened %u min %02u s ago. Grey: none for more than %d s.",
                  ch.rows, ch.rows == 1 ? "" : "s", open / 60, open % 60, STATS_STALE_MS / 1000);
    SetCtrlVal(_SentStats, SENTSTATS_SUMMARY, text);
}

}  // namespace

void RegisterUIRSentenceStats(void) {
    REGISTER_MENU_CALLBACK(MenuWindowSentenceStats);
    REGISTER_CONTROL_CALLBACK(SentenceStatsChannelCallback);
    REGISTER_CONTROL_CALLBACK(SentenceStatsCopyCallback);
    REGISTER_CONTROL_CALLBACK(SentenceStatsCloseCallback);
    REGISTER_CONTROL_CALLBACK(SentenceStatsTimerCallback);
    REGISTER_PANEL_CALLBACK(SentenceStatsPanelCallback);
}

void ToggleSentenceStats(void) { ShowSentenceStats(!shown); }

void ShowSentenceStats(int on) {
    shown = on ? 1 : 0;
    if (_SentStats > 0) {
        if (shown) {
            RefreshSentenceStats();
            DisplayPanel(_SentStats);
        } else {
            HidePanel(_SentStats);
        }
    }
    if (shownChanged != nullptr) shownChanged();
}

void SetSentenceStatsShownHandler(void (*handler)(void)) { shownChanged = handler; }

int SentenceStatsShown(void) { return shown; }

int SentenceStatsChannel(void) { return channel; }

void RefreshSentenceStats(void) {
    // The selector is the truth (a panel loaded again starts at channel 1).
    int value = channel;
    if (_SentStats > 0 && GetCtrlVal(_SentStats, SENTSTATS_CHANNEL, &value) == 0 && value >= 1 &&
        value <= STATS_CHANNELS)
        channel = value;
    const ChannelStats *ch = GetChannelStats(channel);
    if (_SentStats <= 0 || ch == nullptr) return;
    uint32_t now = GetSessionMilliseconds();
    for (int r = 0; r < ch->rows; ++r) {
        const SentenceStatRow &row = ch->row[r];
        for (int c = 0; c < STATS_COLUMNS; ++c) {
            int k = r * STATS_COLUMNS + c;
            cells[k].value = FormatStatsCell(row, c, now, cellText[k], sizeof cellText[k]);
            cells[k].text = cellText[k];
            cells[k].numeric = c != STATS_COL_TALKER && c != STATS_COL_FORMATTER;
        }
        rowDimmed[r] = now - row.lastMs > STATS_STALE_MS;
    }
    SetTableCells(_SentStats, SENTSTATS_TABLE, ch->rows, STATS_COLUMNS, cells, rowDimmed);
    ShowSummary(*ch, now);
}

void MenuWindowSentenceStats(int, int, void *, int) { ToggleSentenceStats(); }

int SentenceStatsChannelCallback(int, int, int event, void *, int, int) {
    if (event == EVENT_COMMIT) RefreshSentenceStats();
    return 0;
}

// The rows in the order shown, the user's sort included.
int SentenceStatsCopyCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    int order[STATS_ROWS];
    int n = GetTableRowOrder(_SentStats, SENTSTATS_TABLE, order, STATS_ROWS);
    FormatStatsCsv(channel, order, n < 0 ? 0 : n, GetSessionMilliseconds(), csv, sizeof csv);
    CopyTextToClipboard(csv);
    return 0;
}

int SentenceStatsCloseCallback(int, int, int event, void *, int, int) {
    if (event == EVENT_COMMIT) ShowSentenceStats(0);
    return 0;
}

int SentenceStatsTimerCallback(int, int, int event, void *, int, int) {
    if (event == EVENT_TIMER_TICK && shown) RefreshSentenceStats();
    return 0;
}

int SentenceStatsPanelCallback(int, int event, void *, int, int) {
    if (event == EVENT_CLOSE) ShowSentenceStats(0);
    return 0;
}
