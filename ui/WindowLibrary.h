// Panel placement: the window table with each panel's position and visible flag.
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
    WINDOW_SIMULATE = 9,
    NO_WINDOWS = 10,
};

void InitWindowLibrary(int useDefaults);
void CloseWindowLibrary(void);
void DisplayActiveWindows(void);
int GetWindowVisible(int index);
void SetWindowVisible(int index, int visible);
