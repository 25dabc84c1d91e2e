// Test support of the toolkit layer: a replaceable clock, scripted answers
// for pop-ups, and user actions on controls, menus and panels that raise the
// same events a person at the keyboard or mouse would.
#pragma once

#include <functional>
#include <string>
#include <vector>

enum PopupKind { POPUP_MESSAGE, POPUP_CONFIRM, POPUP_GENERIC, POPUP_FILE_SELECT, POPUP_SEND };

struct PopupRecord {
    PopupKind kind;
    std::string title;
    std::string text;
};

struct PopupAnswer {
    // ConfirmPopup: 1 yes / 0 no; SendChangesPopup: 1 send / 0 cancel;
    // Generic: button; FileSelect: 0 or positive.
    int result = 1;
    std::string reply;  // Generic: the typed reply; FileSelect: the path
};

// Clock. A fake clock starts at the given seconds and moves only when told.
void ToolkitUseFakeClock(double startSeconds);
void ToolkitAdvanceClock(double milliseconds);  // moves the fake clock; runs nothing
void ToolkitUseRealClock(void);

// Moves the fake clock in steps of stepMs up to totalMs, running events and
// due timer ticks after each step.
void ToolkitRunFor(double totalMs, double stepMs = 1.0);

// Pop-ups. While scripted, no dialog is shown: each pop-up is recorded and
// answered with the next prepared answer (or with a default: message OK,
// confirm 0 = no, send 0 = cancel, generic Cancel, file cancelled).
void ToolkitScriptPopups(bool scripted);
void ToolkitQueuePopupAnswer(const PopupAnswer &answer);
const std::vector<PopupRecord> &ToolkitPopups(void);
void ToolkitClearPopups(void);

// User actions (as a person would do them; events go to the callbacks).
int UserSetCtrlVal(int panel, int control, int value);  // changes, then commits
int UserSetCtrlVal(int panel, int control, double value);
int UserSetCtrlVal(int panel, int control, const char *text);
int UserSetCtrlIndex(int panel, int control, int index);  // rings and lists
int UserCheckListItem(int panel, int control, int index, int checked);
int UserClickListItem(int panel, int control, int index);  // a click on an entry's name, not its check box
int UserClick(int panel, int control);                     // left click and commit
int UserCommit(int panel, int control);
int UserSelectMenuItem(int menuBar, int item);
int UserOpenMenu(int menuBar, int menu);          // what the menu is told before it opens; it stays closed
int UserMovePanel(int panel, int top, int left);  // raises the panel-move event
int UserCloseBox(int panel);                      // the window's close box, as the window system asks
int UserSortTable(int panel, int control, int column, int ascending);  // a click on a column's title
int UserSelectPage(int panel, int control, int index);                 // a click on a tab of a tab widget
int UserKeyCopy(int panel, int control);  // Ctrl+C with the control focused, as the keyboard sends it

// Introspection.
// The panel as drawn, into a PNG file (for pictures of what a test set up).
int ToolkitSavePanelImage(int panel, const char *path);
bool ToolkitPanelVisible(int panel);
// Whether a menu item is drawn as one choice of several (a round mark).
bool ToolkitMenuItemIsChoice(int menuBar, int item);
int ToolkitTimerCount(void);
int ToolkitModalDepth(void);
// The height of a panel's own design area (its client area without a menu bar).
int ToolkitContentHeight(int panel);
// Whether a panel's deferred page (1..) has been built; page 0: the panel's
// own design (a panel loaded with LoadPanelWhenUsed).
bool ToolkitPageBuilt(int panel, int page);
// Sets the caption height that GetScreenMetric(SCREEN_CAPTION_HEIGHT) reports (-1: ask the system).
void ToolkitSetCaptionHeight(int pixels);
// Drops every panel and timer (between tests).
void ToolkitResetAll(void);
