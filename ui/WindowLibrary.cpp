#include "ui/WindowLibrary.h"

#include "app/Toolkit.h"
#include "app/UIRMain.h"

namespace {
int visibleFlag[NO_WINDOWS];
}

int GetWindowVisible(int index) { return index >= 0 && index < NO_WINDOWS ? visibleFlag[index] : 0; }

void SetWindowVisible(int index, int visible) {
    if (index >= 0 && index < NO_WINDOWS) visibleFlag[index] = visible ? 1 : 0;
}

void InitWindowLibrary(int) {
    visibleFlag[WINDOW_MAIN] = 1;
    DisplayPanel(_Main);
    DisplayActiveWindows();
}

void DisplayActiveWindows(void) {
    const struct {
        int index;
        int *panel;
    } floating[] = {{WINDOW_QDSTATUS, &_QDStatus},
                    {WINDOW_KMXCONNEX, &_KMXConnex},
                    {WINDOW_KMXINFO, &_KMXInfo},
                    {WINDOW_KMXSTATUS, &_KMXStatus}};
    for (const auto &f : floating) {
        if (*f.panel <= 0) continue;
        if (visibleFlag[f.index])
            DisplayPanel(*f.panel);
        else
            HidePanel(*f.panel);
    }
}

void CloseWindowLibrary(void) {
    int *panels[] = {&_Main, &_QDStatus, &_KMXConnex, &_KMXInfo, &_KMXStatus, &_Flash, &_Error, &_About};
    for (int *p : panels)
        if (*p > 0) {
            DiscardPanel(*p);
            *p = 0;
        }
}
