// Panel placement: where the panels go at start-up (on a screen of any
// size), edge snapping of moved panels and the pop-ups centred on the main
// panel. The window table itself, with the visible flags, is
// app/panels/WindowTable.
#pragma once

#include "app/panels/WindowTable.h"

enum {
    WINDOW_FRAME_WIDTH = 3,
    SNAP_DISTANCE = 12,  // edges closer than this line up
};

// Registers the snapping of moved panels with the toolkit (start-up).
void RegisterWindowLibrary(void);
void InitWindowLibrary(int useDefaults);
// Works out the places still to be worked out (building the panels they
// need): at exit, before the settings file is written.
void CompleteWindowPlaces(void);
// 1 when the window's entry lies on the screen and clear of the main
// panel: where a panel may come up unasked without hiding the controls.
int WindowFitsBesideMain(int index);
void CloseWindowLibrary(void);
void CentreToMainWindow(int index);
int PanelMoveSnapCallback(int panel, int event, void *callbackData, int eventData1, int eventData2);
