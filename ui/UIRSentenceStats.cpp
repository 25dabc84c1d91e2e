/*
 * Fills the statistics panel from the per-channel sentence counts, in one of two views picked by
 * the channel selector: one channel's table of sentence kinds, or, at selector value 0, a table of
 * which input supplies which quantity. A timer tick, a change of selector and showing the panel
 * all lead to RefreshSentenceStats, which reads the selector, switches the controls over and fills
 * the table from static buffers. The shown flag gates the timer, and every show or hide goes
 * through ShowSentenceStats so that the flag, the panel and the registered handler stay in step.
 */
#include "ui/UIRSentenceStats.h"

#include <cstdio>

#include "app/panels/PanelHandles.h"
#include "app/panels/Panels.h"
#include "app/toolkit/CallbackRegistry.h"
#include "app/toolkit/Toolkit.h"
#include "hardware/InputSupplies.h"
#include "link/SentenceStats.h"
#include "link/Timers.h"

namespace {

int shown;
// Holds the last real channel chosen, from 1 up; selector value 0 (the supplies view) leaves it
// unchanged.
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
    // Unsigned subtraction stays right when the millisecond counter wraps past its 32 bits. With
    // 125000 ms elapsed, open is 125 and the text reads 2 min 05 s.
    uint32_t open = (now - GetSentenceStatsStart()) / 1000;
    char text[200];
    std::snprintf(text, sizeof text,
                  "%d kind%s of sentence since the port opened %u min %02u s ago. Grey: none for more than %d s.",
                  ch.rows, ch.rows == 1 ? "" : "s", open / 60, open % 60, STATS_STALE_MS / 1000);
    SetCtrlVal(_SentStats, SENTSTATS_SUMMARY, text);
}

// "Who supplies what": one row per quantity, input and sentence (a
// sentence that carries several quantities is under each), the silent
// ones red; the warnings below.
constexpr int kSupplyColumns = 6;
constexpr int kSupplyRows = 160;
TableCell supplyCells[kSupplyRows * kSupplyColumns];
char supplyText[kSupplyRows * kSupplyColumns][24];
int supplyMarks[kSupplyRows];
char warnings[8][SUPPLY_TEXT_SIZE];
char warningText[8 * (SUPPLY_TEXT_SIZE + 1) + 40];

// Walks quantities first, then channels, then each channel's rows, so the table comes out grouped
// by quantity. A channel without statistics is skipped, and once kSupplyRows rows are filled the
// rest are left out.
void ShowSupplies(uint32_t now) {
    int rows = 0;
    for (int q = 0; q < NO_QUANTITIES; ++q)
        for (int c = 1; c <= STATS_CHANNELS; ++c) {
            const ChannelStats *ch = GetChannelStats(c);
            for (int r = 0; ch != nullptr && r < ch->rows && rows < kSupplyRows; ++r) {
                const SentenceStatRow &row = ch->row[r];
                char talker[STATS_TAG_LEN + 1], formatter[STATS_TAG_LEN + 1];
                SplitSentenceTag(row.tag, talker, formatter);
                // One bit per quantity: a formatter whose mask is 5 (bits 0 and 2) gets a row in
                // the pass for quantity 0 and another in the pass for quantity 2.
                if (!(FormatterQuantities(formatter) & (1u << q))) continue;
                const int silent = IsSupplySilent(c, row.tag);
                // Both arrays are flat, six cells to a row, so row 2 starts at index 12. The cells
                // point into supplyText, which therefore has to outlive this call.
                TableCell *cell = &supplyCells[rows * kSupplyColumns];
                char(*text)[24] = &supplyText[rows * kSupplyColumns];
                std::snprintf(text[0], sizeof text[0], "%s", QuantityName(q));
                std::snprintf(text[1], sizeof text[1], "NMEA Port %d", c);
                std::snprintf(text[2], sizeof text[2], "%s", row.tag);
                double rate = FormatStatsCell(row, STATS_COL_RATE, now, text[3], sizeof text[3]);
                double seen = FormatStatsCell(row, STATS_COL_LAST_SEEN, now, text[4], sizeof text[4]);
                std::snprintf(text[5], sizeof text[5], "%s", silent ? "silent" : "");
                const double values[kSupplyColumns] = {
                    static_cast<double>(q), static_cast<double>(c), 0, rate, seen, static_cast<double>(silent)};
                for (int k = 0; k < kSupplyColumns; ++k) {
                    cell[k].text = text[k];
                    cell[k].value = values[k];
                    cell[k].numeric = k == 3 || k == 4;
                }
                // Silence outranks age: a silent supply gets the alarm mark even when it is also
                // stale, and mark 1 is left for rows that are merely old.
                supplyMarks[rows] = silent ? TABLE_ROW_ALARM : (now - row.lastMs > STATS_STALE_MS ? 1 : 0);
                ++rows;
            }
        }
    SetTableCells(_SentStats, SENTSTATS_SUPPLIES_TABLE, rows, kSupplyColumns, supplyCells, supplyMarks);
    int n = GetSupplyWarnings(warnings, 8);
    warningText[0] = 0;
    const char *alarm = GetSupplyAlarm();
    size_t used = 0;
    if (alarm) used += std::snprintf(warningText, sizeof warningText, "%s\n", alarm);
    // snprintf returns the length it wanted to write, so used can pass the buffer's size once a
    // line is cut. Testing it first keeps the remaining size from wrapping to a huge number.
    for (int i = 0; i < n && used < sizeof warningText; ++i)
        used += std::snprintf(warningText + used, sizeof warningText - used, "%s\n", warnings[i]);
    if (used == 0) std::snprintf(warningText, sizeof warningText, "No input supplies what another does.");
    SetCtrlVal(_SentStats, SENTSTATS_SUPPLIES_WARNINGS, warningText);
    SetCtrlVal(_SentStats, SENTSTATS_SUMMARY, "What each input supplies, by quantity. Red: a sentence that stopped.");
}

// Copy is dimmed in the supplies view because its callback exports the channel table, which is
// hidden then.
void ShowView(bool supplies) {
    SetCtrlAttribute(_SentStats, SENTSTATS_TABLE, ATTR_VISIBLE, supplies ? 0 : 1);
    SetCtrlAttribute(_SentStats, SENTSTATS_COPY_BUTTON, ATTR_DIMMED, supplies ? 1 : 0);
    SetCtrlAttribute(_SentStats, SENTSTATS_SUPPLIES_TABLE, ATTR_VISIBLE, supplies ? 1 : 0);
    SetCtrlAttribute(_SentStats, SENTSTATS_SUPPLIES_WARNINGS, ATTR_VISIBLE, supplies ? 1 : 0);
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

// The flag is set even when no panel is loaded, and the handler runs last, so it reads the new
// state from SentenceStatsShown. The handler is also called when the state did not change.
void ShowSentenceStats(int on) {
    shown = on ? 1 : 0;
    if (_SentStats > 0) {
        if (shown) {
            // The timer leaves a hidden panel alone, so its contents are old; they are redrawn
            // before it appears.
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
    // The handle is tested before the control is read. A failed read or a value outside the
    // channels keeps the previous channel.
    if (_SentStats > 0 && GetCtrlVal(_SentStats, SENTSTATS_CHANNEL, &value) == 0 && value >= 1 &&
        value <= STATS_CHANNELS)
        channel = value;
    const ChannelStats *ch = GetChannelStats(channel);
    if (_SentStats <= 0 || ch == nullptr) return;
    uint32_t now = GetSessionMilliseconds();
    // Tests value, not channel: channel never becomes 0, so only the selector's own value tells
    // the supplies view.
    ShowView(value == 0);
    if (value == 0) {
        ShowSupplies(now);
        return;
    }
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
    // A negative count, as on failure, is passed on below as no rows.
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
