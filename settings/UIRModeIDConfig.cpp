/*
 * Keeps the unit's operating mode, shows it on the main panel beside a button that switches it,
 * and carries out the switch as a transfer job. Mode replies reach the shared mode through the
 * dispatch row or through the read-back after a send. A press of the button asks the user and
 * starts the job, whose row then has TransmitModeIDChange send the sentence and VerifyModeSend
 * compare the unit's report with it. RegisterUIRModeIDConfig must run first, as it connects the
 * button, the replies and the job.
 */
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
#include "settings/SendVerify.h"
#include "settings/SettingsDiff.h"
#include "settings/TransferJobs.h"

namespace {
// Both the mode shown and the base from which the next change is worked out. Between an
// acknowledgement and the read-back it holds the mode sent, not one the unit has reported.
int modeId = MODE_INVALID;
// The main panel's page shown, as the page module tells it (start-up).
int (*activePage)(void);

void RegisterModeJob(void);

// The mode is invalidated before the redraw, so the redraw blanks the text and hides the button.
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
    RegisterModeJob();
}

// Until a query is set the button stays hidden, because ShowModeIDButton takes a null query as
// another page being shown.
void SetActivePageQuery(int (*query)(void)) { activePage = query; }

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
    int shown = (modeId == MODE_COMBINER || modeId == MODE_AUTOSWITCH) && activePage != nullptr && activePage() == 2;
    SetCtrlAttribute(_Main, MAIN_MODE_BUTTON, ATTR_VISIBLE, shown);
}

void ShowModeIDVisuals(void) {
    ShowModeIDButton();
    HardwareModeIDUpdate(GetModeIDText());
}

// Takes any value: one that matches no MODE_ constant shows a blank text and hides the button.
void SetModeIDFromUnit(int mode) {
    modeId = mode;
    ShowModeIDVisuals();
}

// A reply counts only with sequence 1 in field 2; the mode is then read as hex from field 3. With
// another sequence the mode stays and only the log tells of it, but the display is redrawn either
// way.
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
    // The target mode is not handed to the job: TransmitModeIDChange works it out again from
    // modeId, so its rule and the one in the question above must stay the same.
    if (AskToSendChanges(title, "operating mode", &diff) == 1) StartTransferJob(TRANSFER_MODE_ID);
    return 0;
}

int TransmitModeIDChange(void) {
    // From autoswitch, OEM or an unknown mode the change is always to combiner.
    int newMode = modeId == MODE_COMBINER ? MODE_AUTOSWITCH : MODE_COMBINER;
    char body[32];
    // The mode goes out as two hex digits, so a mode of 1 ends the sentence with "01".
    std::snprintf(body, sizeof body, "PQVRRCN,%02X", newMode);
    int r = SendAndAwaitAck({body, "PQVRACN", 2000, 50, " New operating mode transferred to KMX successfully",
                             " Aborted operating mode transfer, no Rx acknowledge", nullptr});
    // The mode moves only on the acknowledgement, and VerifyModeSend relies on that to know what
    // was sent. After a failure the old mode stands, so a retry aims at the same target.
    if (r == 1) {
        modeId = newMode;
        ShowModeIDVisuals();
    }
    return r;
}

namespace {

const char *ModeName(int mode) {
    switch (mode) {
        case MODE_COMBINER: return "Combiner";
        case MODE_AUTOSWITCH: return "Autoswitch";
        case MODE_OEM: return "OEM";
        default: return "unknown";
    }
}

// The operating mode read back from the hardware information and compared
// with the mode sent; the mode shown becomes the one the unit reports.
int VerifyModeSend(const HardwareInfo *) {
    const char *what = "Operating mode";
    enum { MODE_REPLY_MS = 2000 };  // the identity comes first, then the mode
    // Saved first, because SetModeIDFromUnit below overwrites modeId and the comparison would then
    // always agree.
    const int sentMode = modeId;
    static SentenceFields fields;
    uint32_t held = 0;
    int read = 0;
    for (int i = 0; i < READ_BACK_TRIES && !read; ++i) {
        int sequence = 0;
        // A try succeeds only when a reply came, its sequence is 1 and its mode field is hex;
        // otherwise the next try asks again.
        read = AskUnit("PQVRRHI", "PQVRIHN", MODE_REPLY_MS, &fields) &&
               std::sscanf(fields.field[2], "%d", &sequence) == 1 && sequence == 1 &&
               ReadHexField(fields.field[3], &held);
    }
    if (!read) return ReadBackNoReply(what);
    SetModeIDFromUnit(static_cast<int>(held));
    if (static_cast<int>(held) == sentMode) return ReadBackAgrees(what);
    static SettingsDiff diff;
    diff.count = 1;
    // The line runs from the mode sent to the one held: Autoswitch sent but Combiner reported
    // gives "Autoswitch -> Combiner".
    std::snprintf(diff.line[0], sizeof diff.line[0], "%s -> %s", ModeName(sentMode), ModeName(static_cast<int>(held)));
    char failure[80];
    std::snprintf(failure, sizeof failure, "Not verified: the unit holds %s mode", ModeName(static_cast<int>(held)));
    SetVerifyFailure(failure);
    return ReadBackDiffers(what, &diff, "the mode shown is the one the unit holds");
}

int SendMode(const HardwareInfo *) { return TransmitModeIDChange(); }

void RegisterModeJob(void) {
    // No commit is needed, since TransmitModeIDChange has already stored the new mode.
    RegisterTransferJob({TRANSFER_MODE_ID, "operating mode", " New operating mode download.", "EEPROM Hardware Control",
                         0, nullptr, nullptr, SendMode, nullptr, nullptr, VerifyModeSend, nullptr, nullptr});
}

}  // namespace
