#include "settings/UIRModeIDConfig.h"

#include "hardware/UIRHardware.h"

namespace {
int modeId = MODE_INVALID;
}

int GetModeID(void) { return modeId; }

void InvalidateModeID(void) { modeId = MODE_INVALID; }

const char *GetModeIDText(void) {
    switch (modeId) {
        case MODE_COMBINER: return "Combiner (KMX-D)";
        case MODE_AUTOSWITCH: return "Autoswitch (KMX-D-AX)";
        case MODE_OEM: return "Zelmor (KMX-D-OE)";
        default: return " ";
    }
}

// The mode button of the port-configuration page does not exist yet, so
// only the hardware-information panel shows the mode.
void ShowModeIDVisuals(void) { HardwareModeIDUpdate(); }

// The mode reply is not decoded yet: the mode stays as it is.
int ConvertModeIDToDisplay(const SentenceFields *) { return 0; }
