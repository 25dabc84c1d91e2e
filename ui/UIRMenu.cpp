#include "ui/UIRMenu.h"

#include "app/UIRMain.h"

void InitMainMenu(void) {}

void MenuFileExit(int, int, void *, int) { ControlExitUserInterface(); }
