// Main menu.
#pragma once

void InitMainMenu(void);
void SetCommsMenuTicks(void);
void SetOptionMenuSelections(void);
void MenuFileExit(int menuBar, int menuItem, void *callbackData, int panel);
