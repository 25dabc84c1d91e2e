// The sentence statistics panel: for the chosen input channel, a table of
// every kind of sentence it delivered since the port was opened
// (link/SentenceStats), sortable by column, copyable as CSV, the kinds that
// stopped arriving greyed. Shown and hidden from the Window menu; redrawn
// once a second, and only while shown.
#pragma once

// Registers the panel's callbacks (start-up).
void RegisterUIRSentenceStats(void);
// Shows the panel when hidden and hides it when shown.
void ToggleSentenceStats(void);
void ShowSentenceStats(int shown);
int SentenceStatsShown(void);
// Told each time the panel is shown or hidden (the menu registers its marks
// at start-up).
void SetSentenceStatsShownHandler(void (*handler)(void));
// Redraws the table now (the timer does it once a second while shown).
void RefreshSentenceStats(void);
// The chosen channel, 1..4.
int SentenceStatsChannel(void);

void MenuWindowSentenceStats(int menuBar, int menuItem, void *callbackData, int panel);
int SentenceStatsChannelCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int SentenceStatsCopyCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int SentenceStatsCloseCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int SentenceStatsTimerCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int SentenceStatsPanelCallback(int panel, int event, void *callbackData, int eventData1, int eventData2);
