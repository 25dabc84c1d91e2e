// Main panel pages.
#pragma once

void InitDisplayTabs(void);
void DisplayActiveTab(int page);
