#include "ui/UIRMenu.h"

#include "app/UIRMain.h"

void InitMainMenu(void) {}

// The Comms menu's port and rate marks arrive with the full menu.
void SetCommsMenuTicks(void) {}

// The Options menu's product rules arrive with the full menu.
void SetOptionMenuSelections(void) {}

void MenuFileExit(int, int, void *, int) { ControlExitUserInterface(); }
