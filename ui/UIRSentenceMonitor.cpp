/*
 * Shows the logged NMEA sentences in a filtered list, with the fields of the selected one decoded
 * beside it. The log feeds a SentenceView, which holds the filter and pause state, and the panel's
 * row view fetches its cells from that through ViewCell. A timer tick, a pause or a clear goes
 * through RefreshSentenceMonitor, which passes the same row changes to both; a new filter rebuilds
 * both from scratch. Opening and closing by menu, button or close box all go through
 * ShowSentenceMonitor, so the window table, the menu tick and the log's open flag stay in step.
 */
#include "ui/UIRSentenceMonitor.h"

#include <cstdio>
#include <cstring>

#include "app/panels/PanelHandles.h"
#include "app/panels/Panels.h"
#include "app/panels/WindowTable.h"
#include "app/toolkit/CallbackRegistry.h"
#include "app/toolkit/Toolkit.h"
#include "link/NmeaDecode.h"
#include "link/SentenceLog.h"
#include "ui/UIRMenu.h"
#include "ui/WindowLibrary.h"

namespace {

// The state asked for, 0 or 1. It is set even while the panel does not exist, so it does not prove
// that there is anything on screen.
int shown;
SentenceView view;
SentenceFilter filter;
// The shown lines, each with its LF, for the clipboard.
char copyText[SENTENCE_LOG_ROWS * (SENTENCE_LOG_TEXT + 1) + 1];

// Titles and widths are matched by position and must keep the order of the MONITOR_COL_ values
// that ViewCell switches on.
const char *const kTitles[MONITOR_COLUMNS] = {"Time", "Ch", "Talker", "Sentence", "Checksum", "Raw text"};
const int kWidths[MONITOR_COLUMNS] = {12, 2, 5, 7, 7, 0};

// Called by the row view for one cell: writes its text and returns its colour, or -1 for no
// special colour. A row the view cannot supply gives an empty cell.
int ViewCell(int row, int column, char *text, int size) {
    const SentenceLogRow *r = GetSentenceViewRow(&view, row);
    if (r == nullptr) {
        text[0] = 0;
        return -1;
    }
    char talker[11], sentence[11];
    switch (column) {
        case MONITOR_COL_TIME: FormatSentenceLogTime(*r, text, static_cast<size_t>(size)); break;
        case MONITOR_COL_CHANNEL:
            if (r->channel == 0)
                std::snprintf(text, static_cast<size_t>(size), "-");
            else
                std::snprintf(text, static_cast<size_t>(size), "%d", r->channel);
            break;
        case MONITOR_COL_TALKER:
        case MONITOR_COL_SENTENCE:
            SplitLogTag(*r, talker, sentence);
            std::snprintf(text, static_cast<size_t>(size), "%s", column == MONITOR_COL_TALKER ? talker : sentence);
            break;
        case MONITOR_COL_CHECK: {
            static const char *const names[] = {"good", "none", "BAD", "too long"};
            // The mask keeps the index within the four names, whose order has to match the
            // LOG_CHECK_ values.
            std::snprintf(text, static_cast<size_t>(size), "%s", names[r->check & 3]);
            break;
        }
        default: std::snprintf(text, static_cast<size_t>(size), "%s", r->text); break;
    }
    // The colour depends on the row's checksum state alone, so all cells of a row agree.
    if (r->check == LOG_CHECK_BAD || r->check == LOG_CHECK_TOO_LONG) return VAL_RED;
    if (r->check == LOG_CHECK_NONE) return VAL_BLUE;
    return -1;
}

void ReadFilter(void) {
    int v = 0;
    GetCtrlVal(_Monitor, MONITOR_CHANNEL, &v);
    // Anything but channels 1 to 4 becomes 0, so no other value reaches the filter.
    filter.channel = v >= 1 && v <= 4 ? v : 0;
    GetCtrlVal(_Monitor, MONITOR_TALKER, filter.talker, sizeof filter.talker);
    GetCtrlVal(_Monitor, MONITOR_SENTENCE, filter.sentence, sizeof filter.sentence);
    GetCtrlVal(_Monitor, MONITOR_TEXT, filter.text, sizeof filter.text);
    v = 0;
    GetCtrlVal(_Monitor, MONITOR_OWN, &v);
    filter.showOwn = v != 0;
}

void ShowSummary(void) {
    char text[200];
    // Both ends count: oldest 101 and newest 600 make 500 kept. Unsigned arithmetic keeps the
    // difference right even when the sequence numbers wrap.
    uint32_t kept = SentenceLogNewest() + 1 - SentenceLogOldest();
    int n = std::snprintf(text, sizeof text, "%d shown of %u kept", view.count, kept);
    if (view.paused && n > 0)
        std::snprintf(text + n, sizeof text - static_cast<size_t>(n), ". Paused: %u arrived since",
                      SentencesSincePause(&view));
    SetCtrlVal(_Monitor, MONITOR_SUMMARY, text);
}

// The view's model is set once the panel is built (and again should it be
// built anew).
void ConnectView(void) {
    if (_Monitor <= 0) return;
    // A negative count means the row view has no source yet. Once connected, the block is skipped,
    // so hiding and showing the monitor keeps its filter and rows.
    if (GetRowViewRowCount(_Monitor, MONITOR_VIEW) < 0) {
        SetRowViewSource(_Monitor, MONITOR_VIEW, MONITOR_COLUMNS, kTitles, kWidths, ViewCell);
        ReadFilter();
        ResetSentenceView(&view, filter);
        ResetRowView(_Monitor, MONITOR_VIEW, view.count);
    }
}

void Refilter(void) {
    ReadFilter();
    ResetSentenceView(&view, filter);
    ResetRowView(_Monitor, MONITOR_VIEW, view.count);
    ShowSummary();
}

// An AIS message's other parts: the nearest rows of the same channel that
// carry the same message's parts, before the selected one for the parts
// before it and after it for those after.
int GatherParts(const SentenceLogRow &row, const char **lines) {
    int parts, part, id;
    lines[0] = row.text;
    // A sentence that is no AIS fragment, or a message in one part, is decoded alone. So is one
    // claiming more than MAX_AIS_PARTS, which would overrun the caller's array.
    if (ReadAisFragment(row.text, &parts, &part, &id) != 0 || parts == 1 || parts > MAX_AIS_PARTS) return 1;
    const int kReach = 30;  // rows looked at on either side
    for (int k = 1; k <= parts; ++k) {
        lines[k - 1] = nullptr;
        if (k == part) {
            lines[k - 1] = row.text;
            continue;
        }
        // With part 2 of 3 selected at sequence number 500, part 1 is sought from 499 down to 470
        // and part 3 from 501 up to 530.
        int step = k < part ? -1 : 1;
        for (int d = 1; d <= kReach; ++d) {
            // A negative offset becomes a large unsigned number, and the addition wraps round to
            // the earlier row.
            const SentenceLogRow *o = GetSentenceLogRow(row.seq + static_cast<uint32_t>(step * d));
            if (o == nullptr) break;
            int p2, n2, id2;
            if (o->channel != row.channel || ReadAisFragment(o->text, &p2, &n2, &id2) != 0) continue;
            // Part count, part number and message id must all match, so that parts of another
            // message on the same channel are not mixed in.
            if (p2 == parts && n2 == k && id2 == id) {
                lines[k - 1] = o->text;
                break;
            }
        }
    }
    // The parts in order up to the first one missing.
    int n = 0;
    while (n < parts && lines[n] != nullptr) ++n;
    return n == 0 ? 1 : n;
}

void ShowDecoded(int row) {
    const SentenceLogRow *r = GetSentenceViewRow(&view, row);
    // The cells point to text held in d, so both are static to keep that text valid after the
    // return; the next call overwrites it.
    static DecodedSentence d;
    static TableCell cells[MAX_DECODED_FIELDS * 3];
    if (r == nullptr) {
        SetCtrlVal(_Monitor, MONITOR_DECODED_TITLE, "Select a sentence to read its fields.");
        SetTableCells(_Monitor, MONITOR_DECODED, 0, 3, cells, nullptr);
        return;
    }
    const char *lines[MAX_AIS_PARTS];
    int n = GatherParts(*r, lines);
    DecodeResult result = DecodeSentence(lines, n, &d);
    char title[160];
    if (result == DECODE_NOT_SENTENCE)
        std::snprintf(title, sizeof title, "Not a sentence: no fields to read.");
    else if (result == DECODE_INCOMPLETE)
        std::snprintf(title, sizeof title, "%s (parts missing)", d.title);
    else
        std::snprintf(title, sizeof title, "%s", d.title);
    SetCtrlVal(_Monitor, MONITOR_DECODED_TITLE, title);
    // Runs whatever the result was. As d still holds the last sentence, DecodeSentence must set
    // fieldCount on failure too, or old fields would show under the new title.
    for (int i = 0; i < d.fieldCount; ++i) {
        // Cells lie row by row, three to a field: field 2 fills cells 6 to 8.
        cells[3 * i] = {d.field[i].name, 0.0, 0};
        cells[3 * i + 1] = {d.field[i].value[0] ? d.field[i].value : "(empty)", 0.0, 0};
        cells[3 * i + 2] = {d.field[i].unit, 0.0, 0};
    }
    SetTableCells(_Monitor, MONITOR_DECODED, d.fieldCount, 3, cells, nullptr);
}

void SetPauseLabel(void) {
    SetCtrlAttribute(_Monitor, MONITOR_PAUSE_BUTTON, ATTR_LABEL_TEXT, view.paused ? "Res&ume" : "P&ause");
}

}  // namespace

void RegisterUIRSentenceMonitor(void) {
    RegisterSentenceLog();
    REGISTER_MENU_CALLBACK(MenuWindowSentenceMonitor);
    REGISTER_CONTROL_CALLBACK(MonitorFilterCallback);
    REGISTER_CONTROL_CALLBACK(MonitorViewCallback);
    REGISTER_CONTROL_CALLBACK(MonitorPauseCallback);
    REGISTER_CONTROL_CALLBACK(MonitorCopyCallback);
    REGISTER_CONTROL_CALLBACK(MonitorClearCallback);
    REGISTER_CONTROL_CALLBACK(MonitorCloseCallback);
    REGISTER_CONTROL_CALLBACK(MonitorTimerCallback);
    REGISTER_PANEL_CALLBACK(MonitorPanelCallback);
}

void ToggleSentenceMonitor(void) { ShowSentenceMonitor(!shown); }

// The state is set before anything else because SetWindowMenuTicks reads it back through
// SentenceMonitorShown. ConnectView comes before the refresh, which needs a row view that has its
// source.
void ShowSentenceMonitor(int on) {
    shown = on ? 1 : 0;
    SetSentenceMonitorOpen(shown);
    // A shown monitor is a snap target, as the other floating panels are.
    SetWindowVisible(WINDOW_MONITOR, shown);
    if (_Monitor > 0) {
        if (shown) {
            ConnectView();
            RefreshSentenceMonitor();
            DisplayPanel(_Monitor);
        } else {
            HidePanel(_Monitor);
        }
    }
    SetWindowMenuTicks();
}

int SentenceMonitorShown(void) { return shown; }

void RefreshSentenceMonitor(void) {
    if (_Monitor <= 0 || !IsPanelBuilt(_Monitor)) return;
    int dropped, added;
    // The rows dropped and added must reach the row view each time, or its row numbers would no
    // longer match those ViewCell looks up.
    UpdateSentenceView(&view, &dropped, &added);
    UpdateRowView(_Monitor, MONITOR_VIEW, dropped, added);
    ShowSummary();
}

void MenuWindowSentenceMonitor(int, int, void *, int) { ToggleSentenceMonitor(); }

int MonitorFilterCallback(int, int control, int event, void *, int, int) {
    // A typed filter applies as it is typed; the channel and the switch when chosen.
    bool typed = control == MONITOR_TALKER || control == MONITOR_SENTENCE || control == MONITOR_TEXT;
    if ((typed && event == EVENT_VAL_CHANGED) || (!typed && event == EVENT_COMMIT)) Refilter();
    return 0;
}

int MonitorViewCallback(int, int, int event, void *, int eventData1, int) {
    // The event data carries the selected row. A commit in the list copies all the shown lines,
    // exactly as the Copy button does.
    if (event == EVENT_VAL_CHANGED) ShowDecoded(eventData1);
    if (event == EVENT_COMMIT) MonitorCopyCallback(_Monitor, MONITOR_COPY_BUTTON, EVENT_COMMIT, nullptr, 0, 0);
    return 0;
}

int MonitorPauseCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    int on = 0;
    GetCtrlVal(_Monitor, MONITOR_PAUSE_BUTTON, &on);
    // The view has to change first: the label is taken from view.paused, and the refresh then
    // brings the rows and summary up to date.
    PauseSentenceView(&view, on);
    SetPauseLabel();
    RefreshSentenceMonitor();
    return 0;
}

int MonitorCopyCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    FormatSentenceViewText(&view, copyText, sizeof copyText);
    CopyTextToClipboard(copyText);
    return 0;
}

int MonitorClearCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    // The log is emptied before the refresh so that the list follows it. Row -1 matches no
    // sentence, which puts the prompt back in place of the decoded fields.
    ClearSentenceLog();
    RefreshSentenceMonitor();
    ShowDecoded(-1);
    return 0;
}

int MonitorCloseCallback(int, int, int event, void *, int, int) {
    if (event == EVENT_COMMIT) ShowSentenceMonitor(0);
    return 0;
}

int MonitorTimerCallback(int, int, int event, void *, int, int) {
    // Ticks while the monitor is hidden do nothing; ShowSentenceMonitor catches up when it is
    // shown again.
    if (event == EVENT_TIMER_TICK && shown) RefreshSentenceMonitor();
    return 0;
}

int MonitorPanelCallback(int panel, int event, void *callbackData, int eventData1, int eventData2) {
    if (event == EVENT_CLOSE) ShowSentenceMonitor(0);
    // It keeps its place in the window table and snaps like the others.
    if (event == EVENT_PANEL_MOVE) PanelMoveSnapCallback(panel, event, callbackData, eventData1, eventData2);
    return 0;
}
