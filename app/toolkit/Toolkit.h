// Toolkit layer: panels, controls, menus, pop-ups, timers and the event loop,
// with the operation names and behaviour the rest of the program relies on,
// implemented over Qt 6 Widgets. Everything runs on one thread.
//
// Panels are created by resource number from the panel designs (Qt Designer
// .ui files compiled in); controls are addressed by (panel handle, control id)
// where the ids are the constants of Panels.h. Callbacks are bound by name
// through the callback registry when a panel is loaded.
//
// Timer controls tick from the layer's own clock (Timer()), which tests may
// replace; due ticks run from the event loop, from ProcessSystemEvents() and
// from Delay(), so ticks can nest inside a long operation.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Event codes handed to callbacks ----
enum {
    EVENT_COMMIT = 1,
    EVENT_VAL_CHANGED = 2,
    EVENT_LEFT_CLICK = 3,
    EVENT_CLOSE = 12,  // the window's close box (panel callbacks)
    EVENT_PANEL_MOVE = 13,
    EVENT_PANEL_SIZE = 14,  // a window that scrolls its design was sized (panel callbacks)
    EVENT_TIMER_TICK = 15,
};
// eventData1 of EVENT_PANEL_MOVE: the window system placed the panel as it
// was shown (its frame, a place of its choosing); 0: the user moved it.
enum { PANEL_MOVE_PLACED = 1 };

// ---- Attributes ----
enum {
    ATTR_DIMMED = 1,
    ATTR_VISIBLE = 2,
    ATTR_LABEL_TEXT = 3,
    ATTR_TEXT_COLOR = 4,
    ATTR_TEXT_BGCOLOR = 5,
    ATTR_TOP = 6,
    ATTR_LEFT = 7,
    ATTR_WIDTH = 8,
    ATTR_HEIGHT = 9,
    ATTR_TITLE = 10,
    ATTR_ON_COLOR = 11,   // LED colour when lit; a gauge's fill
    ATTR_OFF_COLOR = 12,  // LED colour when dark
    ATTR_CHECKED = 13,    // menu items
    ATTR_ITEM_NAME = 14,  // menu items
    ATTR_INTERVAL = 15,   // timer controls, in seconds (double) or ms via ATTR_INTERVAL_MS
    ATTR_INTERVAL_MS = 16,
    ATTR_ENABLED = 17,    // timer controls
    ATTR_MAX_VALUE = 18,  // numeric and gauge controls
    ATTR_FRAME_COLOR = 19,
    ATTR_MIN_WIDTH = 20,       // panels, read only: the narrowest ATTR_WIDTH that keeps the layout whole
    ATTR_SELECTOR_MARK = 610,  // page selectors: 0 = the shown page, other values = not shown
    ATTR_RING_STYLE = 620,     // stored display attribute of a ring (kept for the page rules)
};

// ---- Colours (0xRRGGBB) ----
enum : int {
    VAL_BLACK = 0x000000,
    VAL_WHITE = 0xFFFFFF,
    VAL_RED = 0xD32F2F,
    VAL_GREEN = 0x2E9D3A,
    VAL_DK_GREEN = 0x1B5E20,
    VAL_YELLOW = 0xF2C200,
    VAL_BLUE = 0x1565C0,
    VAL_GRAY = 0x9E9E9E,
    VAL_LT_GRAY = 0xD6D6D6,
    VAL_DK_GRAY = 0x505050,
    VAL_TRANSPARENT = -1,
};

// ---- Pop-up results and file dialog modes ----
enum {
    VAL_NO_FILE_SELECTED = 0,
    VAL_EXISTING_FILE_SELECTED = 1,
    VAL_NEW_FILE_SELECTED = 2,
    VAL_SAVE_BUTTON = 0,
    VAL_LOAD_BUTTON = 1,
    VAL_OK_BUTTON = 1,
    VAL_CANCEL_BUTTON = 2,
    VAL_THIRD_BUTTON = 3,
};

enum { MAX_PATHNAME_LEN = 512 };

// ---- Callback types ----
typedef int (*CtrlCallbackPtr)(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
typedef int (*PanelCallbackPtr)(int panel, int event, void *callbackData, int eventData1, int eventData2);
typedef void (*MenuCallbackPtr)(int menuBar, int menuItem, void *callbackData, int panel);
typedef void (*DeferredCallbackPtr)(void *callbackData);

// ---- Run time and event loop ----
int InitCVIRTE(int argc, char **argv);  // 0 on failure (as the run time reports), 1 on success
void CloseCVIRTE(void);
int RunUserInterface(void);  // returns the code given to QuitUserInterface
int QuitUserInterface(int code);
// The same, when nobody asked for it at the screen (a signal): from then on
// a message pop-up is written to standard error instead of waiting for an OK.
int QuitUserInterfaceUnattended(int code);
int ProcessSystemEvents(void);  // pending events, then every timer tick that is due
int ProcessDrawEvents(void);
// Calls the function once, with the next pass of events; 0, or negative
// without a run time.
int PostDeferredCall(DeferredCallbackPtr function, void *callbackData);

// ---- Panels ----
int LoadPanel(int parent, const char *file, int resource);  // handle > 0, negative on failure
// A panel whose widgets are built when it is first used: shown, read, or
// given anything the layer cannot keep for it. Until then values and
// attributes set on its controls and its position are kept, it reads as
// hidden, and hiding it does nothing. Costs nothing at start-up for a panel
// that may never be shown.
int LoadPanelWhenUsed(int parent, const char *file, int resource);
// Called after a panel loaded with LoadPanelWhenUsed has been built, before
// the use that built it goes on (nullptr: none).
void SetPanelBuiltHandler(void (*handler)(int panel));
int IsPanelBuilt(int panel);  // 1 when its widgets exist
int DisplayPanel(int panel);
int HidePanel(int panel);  // also removes the panel from the pop-ups when it is one
int DiscardPanel(int panel);
int InstallPopup(int panel);  // shows the panel modally (returns at once; events keep running)
int RemovePopup(int all);     // closes the top modal panel (all != 0: every one)
int ModalWindowUp(void);      // 1 while a modal panel or a pop-up is up
int SetPanelPos(int panel, int top, int left);
// The whole client area of a panel that scrolls its design (the main
// panel): no larger than the screen allows, no smaller than a strip of it.
// Other panels keep their design's size.
int SetPanelSize(int panel, int height, int width);
// Panel top, left, width and height are those of the client area (below the
// title bar, menu bar included). Setting the height or width sets the
// design's own area; a menu bar comes on top of it. A panel that scrolls
// shows as much of it as the screen allows.
int GetPanelAttribute(int panel, int attribute, int *value);
int GetPanelAttribute(int panel, int attribute, char *text, int size);
int SetPanelAttribute(int panel, int attribute, int value);
int SetPanelAttribute(int panel, int attribute, const char *text);

// Binds (or replaces) a callback at run time.
int InstallCtrlCallback(int panel, int control, CtrlCallbackPtr callback, void *callbackData);
int InstallPanelCallback(int panel, PanelCallbackPtr callback, void *callbackData);

// ---- Controls ----
int SetCtrlVal(int panel, int control, int value);
int SetCtrlVal(int panel, int control, unsigned int value);
int SetCtrlVal(int panel, int control, long value);
int SetCtrlVal(int panel, int control, unsigned long value);
int SetCtrlVal(int panel, int control, double value);
int SetCtrlVal(int panel, int control, const char *text);
int GetCtrlVal(int panel, int control, int *value);
int GetCtrlVal(int panel, int control, unsigned int *value);
int GetCtrlVal(int panel, int control, double *value);
int GetCtrlVal(int panel, int control, char *text, int size);  // always terminated
int SetCtrlAttribute(int panel, int control, int attribute, int value);
int SetCtrlAttribute(int panel, int control, int attribute, double value);
int SetCtrlAttribute(int panel, int control, int attribute, const char *text);
int GetCtrlAttribute(int panel, int control, int attribute, int *value);
int GetCtrlAttribute(int panel, int control, int attribute, char *text, int size);

// List boxes and rings. Each item has a label and an integer value.
int GetCtrlIndex(int panel, int control, int *index);  // -1 when empty
int SetCtrlIndex(int panel, int control, int index);
int GetNumListItems(int panel, int control, int *count);
int GetLabelFromIndex(int panel, int control, int index, char *label, int size);
int GetValueFromIndex(int panel, int control, int index, int *value);
int InsertListItem(int panel, int control, int index, const char *label, int value);  // index -1 appends
int ReplaceListItem(int panel, int control, int index, const char *label, int value);
int DeleteListItem(int panel, int control, int index, int count);  // count -1: to the end
int ClearListCtrl(int panel, int control);
int CheckListItem(int panel, int control, int index, int checked);
int IsListItemChecked(int panel, int control, int index, int *checked);

// Text boxes.
int ResetTextBox(int panel, int control, const char *text);
int InsertTextBoxLine(int panel, int control, int line, const char *text);  // line -1 appends
int DeleteTextBoxLine(int panel, int control, int line);
int GetNumTextBoxLines(int panel, int control, int *count);
int GetTextBoxLine(int panel, int control, int line, char *text, int size);

// Tables (a table widget of the design, its columns named there). Cells are
// given row by row, columns of a row one after another; a numeric cell sorts
// by its value, a text cell by its text. A table whose design allows sorting
// keeps the order the user chose by clicking a column's title.
struct TableCell {
    const char *text;
    double value;
    int numeric;
};
// rowDimmed: one flag per row (null: none dimmed); a dimmed row is greyed,
// a row flagged TABLE_ROW_ALARM is red.
enum { TABLE_ROW_ALARM = 2 };
int SetTableCells(int panel, int control, int rows, int columns, const TableCell *cells, const int *rowDimmed);
// The rows as shown, top to bottom, each as its index in the last
// SetTableCells: the count written (at most max).
int GetTableRowOrder(int panel, int control, int *order, int max);
// A cell's text and whether its row is greyed, by the row as shown.
int GetTableCellText(int panel, int control, int row, int column, char *text, int size);
int GetTableRowDimmed(int panel, int control, int row, int *dimmed);

// Row views: a table view of the design over rows the program keeps
// itself. The view asks for the cells of the rows it draws and of no
// others, so a view of ten thousand rows costs what its visible rows cost.
// The source writes a cell's text (size bytes with the terminator) and
// gives its colour (0xRRGGBB), or -1 for the normal one. The control's
// callback hears EVENT_VAL_CHANGED with the current row (-1: none) when
// it changes, and EVENT_COMMIT for the copy key. widths: each column's
// width in digits (0: the last takes the rest); null: the design's.
typedef int (*RowViewCellPtr)(int row, int column, char *text, int size);
int SetRowViewSource(int panel, int control, int columns, const char *const *titles, const int *widths,
                     RowViewCellPtr cell);
// The rows changed: dropped rows left the top and added ones came at the
// bottom. A view scrolled to its bottom stays there.
int UpdateRowView(int panel, int control, int dropped, int added);
int ResetRowView(int panel, int control, int rows);  // every row may have changed
int GetRowViewRowCount(int panel, int control);
int GetRowViewCurrentRow(int panel, int control);  // -1: none
// Makes the row current (and selected) as a click on it would, scrolled into view.
int SetRowViewCurrentRow(int panel, int control, int row);
// A cell as the view shows it, and its colour (-1: the normal one).
int GetRowViewCell(int panel, int control, int row, int column, char *text, int size);

// Plots: lines of (x, y) points over fixed ranges, drawn on a widget of the
// design. Each call replaces what the plot shows; labels go into a legend.
struct PlotLine {
    const float *x;
    const float *y;
    int points;
    int color;  // 0xRRGGBB
    const char *label;
};
int SetPlotLines(int panel, int control, const char *title, double xMin, double xMax, double yMax,
                 const PlotLine *lines, int lineCount);
// What a plot shows: its number of lines, and one line's points (the count
// written, at most max) and label.
int GetPlotLineCount(int panel, int control);
int GetPlotRange(int panel, int control, double *xMin, double *xMax);  // the x range shown
int GetPlotLinePoints(int panel, int control, int line, float *x, float *y, int max, char *label, int labelSize);

// The clipboard's text.
int CopyTextToClipboard(const char *text);
int GetClipboardText(char *text, int size);

// ---- Menus ----
int GetPanelMenuBar(int panel);  // menu bar handle, 0 when the panel has none
int SetMenuBarAttribute(int menuBar, int item, int attribute, int value);
int SetMenuBarAttribute(int menuBar, int item, int attribute, const char *text);
int GetMenuBarAttribute(int menuBar, int item, int attribute, int *value);
int GetMenuBarAttribute(int menuBar, int item, int attribute, char *text, int size);
// Called each time the menu (an item of the bar itself) is about to open:
// for items that are costly to keep current while nobody looks at them.
int SetMenuOpenCallback(int menuBar, int menu, void (*callback)(void));

// ---- Pop-ups (all modal) ----
// A run without a window answers its pop-ups itself: while an answerer is
// set, every pop-up goes to it instead of the screen. It returns what the
// user's answer would be (ConfirmPopup 1 yes / 0 no, SendChangesPopup 1
// send / 0 cancel, GenericMessagePopup the button, FileSelectPopup
// VAL_NEW_FILE_SELECTED or
// VAL_EXISTING_FILE_SELECTED with the path in reply, or 0), and writes a
// typed reply or a path into reply (replySize bytes). nullptr: shown again.
enum PopupAskKind { POPUP_ASK_MESSAGE, POPUP_ASK_CONFIRM, POPUP_ASK_GENERIC, POPUP_ASK_FILE, POPUP_ASK_SEND };
typedef int (*PopupAnswerer)(PopupAskKind kind, const char *title, const char *text, char *reply, int replySize);
void SetPopupAnswerer(PopupAnswerer answerer);

// Inside a timer tick (the port's handler, the dispatch, a transfer job's
// step) a message is posted as PostMessagePopup does: the tick goes on.
int MessagePopup(const char *title, const char *message);
// The message is shown from the event loop, not here: the caller goes on at
// once, and the link keeps running while it is up. Once the program quits
// nothing more is shown. ClosePostedMessages takes down those with the
// title that are still up or not yet shown.
int PostMessagePopup(const char *title, const char *message);
void ClosePostedMessages(const char *title);
int ConfirmPopup(const char *title, const char *message);  // 1 = yes
// Before a send: the message (what the send changes, and the question) with
// Send and Cancel; 1 = Send. Cancel is the default, and Escape and the
// window's close box answer Cancel (an answerer: 1 sends).
int SendChangesPopup(const char *title, const char *message);
// Buttons: 1 (OK), 2 (Cancel), 3 (third; null or empty for none). The typed
// reply is written to reply (at most replyLength characters plus terminator).
int GenericMessagePopup(const char *title, const char *message, const char *button1, const char *button2,
                        const char *button3, char *reply, int replyLength);
// Returns VAL_NO_FILE_SELECTED (cancelled) or a positive value with the
// chosen path in path (MAX_PATHNAME_LEN bytes).
int FileSelectPopup(const char *defaultDirectory, const char *defaultFileSpec, const char *fileTypeList,
                    const char *title, int buttonLabel, char *path);

// ---- Colour schemes ----
// Desktop follows the desktop's own palette; Day, Dusk and Night are the
// program's (Night: dim red on black). Applied to every window at once,
// and to every one made later, before it is shown.
enum { SCHEME_DESKTOP = 0, SCHEME_DAY = 1, SCHEME_DUSK = 2, SCHEME_NIGHT = 3, SCHEME_COUNT = 4 };
int SetColourScheme(int scheme);  // -1 for an unknown scheme
int GetColourScheme(void);
const char *ColourSchemeName(int scheme);  // "Desktop", "Day", "Dusk", "Night"; "" for an unknown one

// ---- Help ----
// The user's manual in a help window (Help > Help, F1); Escape closes it.
int ShowManual(void);
int ManualShown(void);  // 1 while the help window is shown

// ---- Utilities ----
int Delay(double seconds);                             // waits while events and due timer ticks run
double Timer(void);                                    // seconds from the layer's clock
int GetProjectDir(char *directory);                    // MAX_PATHNAME_LEN bytes: the program directory
int GetDrive(int *currentDrive, int *numberOfDrives);  // no drive letters here: -1
int GetFileInfo(const char *path, long *size);         // 1 = exists, 0 = not
// Raw bytes only: reads up to count bytes (returns bytes read, negative on
// failure) or writes count bytes replacing the file (0 or negative).
int FileToArray(const char *path, void *array, int count);
int ArrayToFile(const char *path, const void *array, int count);
int DisableBreakOnLibraryErrors(void);
int EnableBreakOnLibraryErrors(void);
// Named apart from Windows' GetSystemMetrics, which <windows.h> declares.
enum { SCREEN_AREA_WIDTH = 16, SCREEN_AREA_HEIGHT = 17, SCREEN_CAPTION_HEIGHT = 30 };
int GetScreenMetric(int index);  // SCREEN_*: the screen area windows may take, a window title bar's height

// ---- Program directory (set by start-up before anything uses it) ----
void SetProjectDir(const char *directory);
