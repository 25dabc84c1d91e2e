#include "settings/UIRModeIDConfig.h"

#include <cstdio>

#include "app/panels/PanelHandles.h"
#include "app/panels/Panels.h"
#include "app/toolkit/CallbackRegistry.h"
#include "app/toolkit/Toolkit.h"
#include "hardware/ConnectionLog.h"
#include "hardware/ProductTable.h"
#include "hardware/UIRHardware.h"
#include "hardware/UnitIdentity.h"
#include "hardware/UnitInfoDecoder.h"
#include "link/BufferDispatch.h"
#include "link/BufferHandler.h"
#include "link/ReplyWait.h"
#include "link/StringProcess.h"
#include "settings/MakerInfo.h"
#include "settings/SettingsDiff.h"
#include "transfer/UIRFlash.h"
#include "ui/TabLibrary.h"

namespace {
int modeId = MODE_INVALID;

void ForgetModeID(void) {
    InvalidateModeID();
    ShowModeIDVisuals();
}

void DecodeMode(const SentenceFields *fields) { ConvertModeIDToDisplay(fields); }

}  // namespace

void RegisterUIRModeIDConfig(void) {
    REGISTER_CONTROL_CALLBACK(PortConfigSendModeIDCallback);
    RegisterDispatchRow({"PQVRIHN", ExtractHardwareInfo, DecodeMode});
    AddUnitForgottenHandler(ForgetModeID);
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
    HardwareModeIDUpdate(GetModeIDText());
}

void SetModeIDFromUnit(int mode) {
    modeId = mode;
    ShowModeIDVisuals();
}

int ConvertModeIDToDisplay(const SentenceFields *fields) {
    AddToConnStatusBox(" Mode ID Data Received");
    int sequence = 0;
    uint32_t mode = 0;
    if (std::sscanf(fields->field[2], "%d", &sequence) == 1 && sequence == 1) {
        // Taken as it comes: values above 2 show as invalid. A field that is
        // not a number leaves the mode as it was.
        if (ReadHexField(fields->field[3], &mode)) modeId = static_cast<int>(mode);
    } else {
        AddToConnStatusBox(" Mode ID Invalid Sequence ID");
    }
    ShowModeIDVisuals();
    return 0;
}

int PortConfigSendModeIDCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    const HardwareInfo *info = GetHardwareInfo();
    const ProductRow &product = ProductRules(info->productId);
    if (FirmwareBelow(info->firmwareVersionNumber, product.modeFirmware)) {
        char message[400];
        std::snprintf(message, sizeof message, "%s (%s).", product.modeRefusal.text, GetMakerWebAddress());
        MessagePopup(product.modeRefusal.title, message);
        return 0;
    }
    const char *title = "KMX-D: Change To/From Autoswitch";
    if (RefuseSendWithoutPort(title)) return 0;
    // From autoswitch, OEM or an unknown mode the change is to combiner.
    static SettingsDiff diff;
    diff.count = 1;
    std::snprintf(diff.line[0], sizeof diff.line[0], "Operating mode: %s \u2192 %s",
                  modeId == MODE_COMBINER     ? "Combiner"
                  : modeId == MODE_AUTOSWITCH ? "Autoswitch"
                  : modeId == MODE_OEM        ? "OEM"
                                              : "not known",
                  modeId == MODE_COMBINER ? "Autoswitch" : "Combiner");
    if (AskToSendChanges(title, "operating mode", &diff) == 1) EnableFlashController(TRANSFER_MODE_ID);
    return 0;
}

int TransmitModeIDChange(void) {
    // From autoswitch, OEM or an unknown mode the change is always to combiner.
    int newMode = modeId == MODE_COMBINER ? MODE_AUTOSWITCH : MODE_COMBINER;
    char body[32];
    std::snprintf(body, sizeof body, "PQVRRCN,%02X", newMode);
    PutFullTxStringDirect(body);
    SetFlashProgressBar(50, 100);
    ProcessSystemEvents();
    int r = WaitForText("PQVRACN", 2000);
    // The outcome is logged before the bar is drawn, which can take a while.
    AddToConnStatusBox(r == 1 ? " New operating mode transferred to KMX successfully"
                              : " Aborted operating mode transfer, no Rx acknowledge");
    SetFlashProgressBar(100, 100);
    ProcessDrawEvents();
    if (r == 1) {
        modeId = newMode;
        ShowModeIDVisuals();
    }
    return r;
}
