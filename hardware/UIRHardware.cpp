#include "hardware/UIRHardware.h"

namespace {
HardwareInfo info = {"", "", "", "", 0, "", "", "", "", "", "", 0, 0, NO_PRODUCT};
}

// No decoding yet: no unit is ever identified or detected.
const HardwareInfo *GetHardwareInfo(void) { return &info; }
int GetHardwareDetection(void) { return 0; }
void ResetHardwareDetection(void) {}
void InitHardwareController(void) {}
