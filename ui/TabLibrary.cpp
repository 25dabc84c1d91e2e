#include "ui/TabLibrary.h"

void InitDisplayTabs(void) {}
void DisplayActiveTab(int) {}
