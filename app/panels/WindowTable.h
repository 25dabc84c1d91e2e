// The window table: for each panel its place, outer edges and visible flag,
// kept while the program runs and saved with the configuration file. The
// panels are shown and hidden from it (DisplayActiveWindows); where they go
// and how they snap is the window library's (ui/WindowLibrary).
#pragma once

enum {
    WINDOW_ABOUT = 1,
    WINDOW_QDSTATUS = 2,
    WINDOW_ERROR = 3,
    WINDOW_FLASH = 4,
    WINDOW_MAIN = 5,
    WINDOW_KMXCONNEX = 6,
    WINDOW_KMXINFO = 7,
    WINDOW_KMXSTATUS = 8,
    WINDOW_SIMULATE = 9,  // only its visible flag is kept
    // Floating, opened from the Window menu; its shown flag is the sentence
    // monitor's own (UIRSentenceMonitor), mirrored here so that it snaps.
    WINDOW_MONITOR = 10,
    NO_WINDOWS = 11,
};

// One panel, in screen pixels. top and left are the panel's client area;
// the outer edges take in the title bar and frame. Saved with the
// configuration file in this field order.
struct WindowEntry {
    int visible;
    int top;
    int left;
    int outerTop;     // top - captionHeight - frameWidth
    int outerLeft;    // left - frameWidth
    int outerBottom;  // top + height + frameWidth + 1
    int outerRight;   // left + width + frameWidth
    int frameWidth;
    int captionHeight;  // the title bar height when the entry was made
};

// The bound of every value of a window entry read from a file: far beyond
// any screen, yet small enough that no sum of the placing and snapping
// (ui/WindowLibrary) overflows.
enum { WINDOW_VALUE_LIMIT = 100000 };
// True when every value of an entry lies within +-WINDOW_VALUE_LIMIT. An
// entry read from a file that is not is refused.
bool WindowEntryInRange(const WindowEntry &entry);

// Entries are indexed by the WINDOW_ numbers; entry 0 is not used but kept
// (and saved) like the others.
const WindowEntry *GetWindowEntry(int index);  // for reading; null for a bad index
// Entries (bit N: entry N) whose places are worked out only when one of
// them is first read, by complete: reading one runs it once, for the
// entries still pending, so an entry read is always whole. An entry set
// (SetWindowEntry, SetWindowPlace) is whole and drops out. A zero mask or a
// null function clears it.
void SetWindowEntriesPending(unsigned entries, void (*complete)(unsigned entries));
int WindowEntriesPending(void);
void SetWindowEntry(int index, const WindowEntry &entry);
int GetWindowVisible(int index);
void SetWindowVisible(int index, int visible);
// An entry's place: the client area at top/left and the outer edges of a
// panel of that height and width, with the entry's frame and title bar.
void PlaceWindowEntry(WindowEntry *entry, int top, int left, int height, int width);
void SetWindowPlace(int index, int top, int left, int height, int width);

// The panel handle behind a window number (0 when none), and back.
int GetWindowPanel(int index);
int GetWindowIndex(int panel);  // 0 when the panel has no entry

// Shows the panels whose flags are set and hides the others; a panel the
// window system had to bring onto the screen has its entry follow. Then
// tells the handler set below (the Window menu's marks).
void DisplayActiveWindows(void);
void SetWindowsShownHandler(void (*handler)(void));
