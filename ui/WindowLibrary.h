// Panel placement: the window table with each panel's position, outer edges
// and visible flag; edge snapping of moved panels; the pop-ups centred on
// the main panel.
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
    NO_WINDOWS = 10,
};

enum {
    WINDOW_FRAME_WIDTH = 3,
    SNAP_DISTANCE = 12,  // edges closer than this line up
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

// Indexed by the WINDOW_ numbers; entry 0 is not used.
extern WindowEntry _Window[NO_WINDOWS];

void InitWindowLibrary(int useDefaults);
void CloseWindowLibrary(void);
void DisplayActiveWindows(void);
void CentreToMainWindow(int index);
int GetWindowVisible(int index);
void SetWindowVisible(int index, int visible);
int GetWindowIndex(int panel);  // the WINDOW_ number of a panel handle, 0 when none
int PanelMoveSnapCallback(int panel, int event, void *callbackData, int eventData1, int eventData2);
