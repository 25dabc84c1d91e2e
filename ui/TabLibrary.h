// Main panel pages: inclusion list (1), port configuration (2) and hardware
// test (3) share one place; one is shown at a time. The selectors and the
// port-configuration controls follow the attached product.
#pragma once

enum { SELECTOR_SHOWN = 0, SELECTOR_NOT_SHOWN = 200 };  // the selectors' mark (attribute 610)

// Registers the module's handler with the unit's identity (start-up): a
// newly identified product shows its port-configuration page; the mode
// button asks which page is shown.
void RegisterTabLibrary(void);
void InitDisplayTabs(void);
void DisplayActiveTab(int page);
int GetActiveTab(void);  // 0 before the first page is shown
