#include "settings/UIRModeIDConfig.h"

#include "app/Panels.h"
#include "app/Toolkit.h"
#include "app/UIRMain.h"
#include "hardware/ProductTable.h"
#include "hardware/UIRHardware.h"
#include "ui/TabLibrary.h"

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

void ShowModeIDButton(void) {
    const HardwareInfo *info = GetHardwareInfo();
    if (!FirmwareReaches(info->firmwareVersionNumber, ProductRules(info->productId).modeFirmware)) {
        SetCtrlAttribute(_Main, MAIN_MODE_BUTTON, ATTR_VISIBLE, 0);
        return;
    }
    const char *label = modeId == MODE_COMBINER     ? "Change To \nAutoswitch"
                        : modeId == MODE_AUTOSWITCH ? "Change To \nCombiner"
                                                    : " ";
    SetCtrlAttribute(_Main, MAIN_MODE_BUTTON, ATTR_LABEL_TEXT, label);
    // The button belongs to the port-configuration page: a mode reply that
    // arrives while another page is shown must not put it on that page.
    int shown = (modeId == MODE_COMBINER || modeId == MODE_AUTOSWITCH) && GetActiveTab() == 2;
    SetCtrlAttribute(_Main, MAIN_MODE_BUTTON, ATTR_VISIBLE, shown);
}

void ShowModeIDVisuals(void) {
    ShowModeIDButton();
    HardwareModeIDUpdate();
}

// The mode reply is not decoded yet: the mode stays as it is.
int ConvertModeIDToDisplay(const SentenceFields *) { return 0; }
