// The sentence monitor panel: every sentence received, one row each, newest
// at the bottom, with the time it came, its input channel, talker,
// sentence, checksum and raw text (link/SentenceLog). Filters by channel,
// talker, sentence and text combine; Pause holds the view while the record
// goes on capturing, and Resume shows what came meanwhile; Copy puts the
// shown lines, as received, on the clipboard. The selected row's fields are
// shown by name (link/NmeaDecode), decoded when it is selected and at no
// other time. Shown and hidden from the Window menu; the view takes new
// rows twice a second, and only while shown.
#pragma once

// Registers the panel's callbacks and the record's capture (start-up).
void RegisterUIRSentenceMonitor(void);
void ToggleSentenceMonitor(void);
void ShowSentenceMonitor(int shown);
int SentenceMonitorShown(void);
// Brings the view up to the record now (the timer does it while shown).
void RefreshSentenceMonitor(void);
// The columns of the view.
enum MonitorColumn {
    MONITOR_COL_TIME,
    MONITOR_COL_CHANNEL,
    MONITOR_COL_TALKER,
    MONITOR_COL_SENTENCE,
    MONITOR_COL_CHECK,
    MONITOR_COL_TEXT,
    MONITOR_COLUMNS
};

void MenuWindowSentenceMonitor(int menuBar, int menuItem, void *callbackData, int panel);
int MonitorFilterCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int MonitorViewCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int MonitorPauseCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int MonitorCopyCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int MonitorClearCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int MonitorCloseCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int MonitorTimerCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int MonitorPanelCallback(int panel, int event, void *callbackData, int eventData1, int eventData2);
