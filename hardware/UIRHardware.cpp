#include "hardware/UIRHardware.h"

// No detection yet: no unit is ever detected.
int GetHardwareDetection(void) { return 0; }
void InitHardwareController(void) {}
