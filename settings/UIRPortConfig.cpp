#include "settings/UIRPortConfig.h"

#include <cstdio>
#include <initializer_list>

#include "app/Panels.h"
#include "app/Toolkit.h"
#include "app/UIRMain.h"
#include "hardware/ProductTable.h"
#include "hardware/UIRHardware.h"
#include "link/Comms.h"

namespace {

enum {
    CODE_4800 = 2,
    CODE_57600 = 6,
    RINGN_INDEX_4800 = 0,  // channels 1..4 list 4800 first
    NO_SWAP = -1,
    PRIORITY_LABEL_LENGTH = 25,
};

// Both copies hold the defaults until start-up reads the page.
const PortConfigData defaults = {
    {1, 2, 3, 4, 0, 5, 6, 7, 8}, {5, 2, 2, 2, 2, 2, 2, 2, 2}, {3, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 1, 0};
PortConfigData edited = defaults;     // what the page shows and edits
PortConfigData confirmed = defaults;  // what the unit last reported or accepted
int modified;
int pendingSwap = NO_SWAP;

int Ring(int channel) { return MAIN_BAUD_RING_0 + channel; }

// The list label of a channel: fixed width, the channel name in the middle.
void PriorityLabel(int channel, char (&label)[PRIORITY_LABEL_LENGTH + 1]) {
    if (channel == 0) {
        std::snprintf(label, sizeof label, "%s", "       Port 0/RS232/USB  ");
        return;
    }
    std::snprintf(label, sizeof label, "%s", "       NMEA Port ?       ");
    if (channel >= 1 && channel <= 9) label[17] = static_cast<char>('0' + channel);
}

void UncheckPriorityList(void) {
    for (int i = 0; i < NO_SHOWN_CHANNELS; ++i) CheckListItem(_Main, MAIN_PRIORITY_LIST, i, 0);
}

void ReadPriorityList(void) {
    for (int i = 0; i < NO_SHOWN_CHANNELS; ++i) GetValueFromIndex(_Main, MAIN_PRIORITY_LIST, i, &edited.priority[i]);
}

// The channels the page does not show keep fixed values.
void SetHiddenChannels(PortConfigData *config) {
    for (int c = NO_SHOWN_CHANNELS; c < NO_CONFIG_CHANNELS; ++c) {
        config->priority[c] = c;
        config->baudCode[c] = CODE_4800;
        config->baudIndex[c] = 0;
    }
}

int AskSharedChannel1(const char *text) { return ConfirmPopup("NMEA channel 1 and NMEA Combined channel issue", text); }

// The product's rules for a new rate v on channel c: 1 to store it, 0 when
// refused or declined, -1 when the product takes no rates from this page.
int BaudRuleAllows(int productId, int c, int v) {
    switch (ProductRules(productId).baudRules) {
        case BAUD_KMXB:
            if (edited.baudCode[2] == CODE_57600 && (c == 1 || c == 3 || c == 4)) {
                MessagePopup("NMEA channel 2 at maximum Baud issue",
                             "When NMEA channel 2 is set to maximum 57600 Baud, all  other\ninputs must be limited to "
                             "4800 Baud. In addition, data from NMEA\ninput 2 will only be transferred to the RS232 "
                             "output and not\nto the NMEA Combined output (due to this output's limited\nbandwidth "
                             "restrictions).\n\nNMEA channel 2's Baud rate must first be reduced before this\nchannels "
                             "Baud can be changed.");
                return 0;
            }
            if (c == 1)
                return AskSharedChannel1(
                    "NMEA channel 1 and NMEA combined output share this port baud rate.\nTherefore this change will "
                    "affect the baud rate of combined output data.\n\nIs this change acceptable?");
            if (c == 2 && v == CODE_57600) {
                if (!ConfirmPopup("NMEA channel 2 set to maximum Baud issue",
                                  "When setting NMEA channel 2 to 57600 Baud, all other inputs\nmust be limited to "
                                  "4800 Baud. In addition, data from NMEA\ninput 2 will only be transferred to the "
                                  "RS232 output and not\nto the NMEA Combined output (due to this output's "
                                  "limited\nbandwidth restrictions).\n\nIs this limitation acceptable?"))
                    return 0;
                for (int other : {1, 3, 4}) {
                    edited.baudCode[other] = CODE_4800;
                    edited.baudIndex[other] = RINGN_INDEX_4800;
                }
            }
            return 1;
        case BAUD_SHARED_CHANNEL_1:
            if (c == 1)
                return AskSharedChannel1(
                    "NMEA input channel 1 and NMEA combined output channel 1 share this port baud rate.\nTherefore "
                    "this change will affect the baud rate of combined output data.\n\nIs this change acceptable?");
            return 1;
        case BAUD_NOT_TAKEN: return -1;
    }
    return -1;
}

}  // namespace

void InitConfigController(int useDefaults) {
    pendingSwap = NO_SWAP;
    if (useDefaults != 0) {
        // The page's initial settings are the defaults.
        for (int c = 0; c < NO_SHOWN_CHANNELS; ++c) {
            GetCtrlVal(_Main, Ring(c), &edited.baudCode[c]);
            GetCtrlIndex(_Main, Ring(c), &edited.baudIndex[c]);
        }
        SetHiddenChannels(&edited);
        GetCtrlVal(_Main, MAIN_PCODE_SWITCH, &edited.pcodeEnable);
        GetCtrlVal(_Main, MAIN_DUPLICATE_DELETE_SWITCH, &edited.duplicateDelete);
        GetCtrlVal(_Main, MAIN_CLONE_MODE_SWITCH, &edited.cloneMode);
        ReadPriorityList();
    }
    CopyConfigData(0);
    UpdateConfigurationDisplay();
    modified = 0;
}

void CloseConfigController(void) {}

int GetPortConfigModified(void) { return modified; }

void SetPortConfigModified(int flag) { modified = flag; }

PortConfigData *GetConfigureTempData(void) { return &edited; }

PortConfigData *GetConfigureTempPtr(void) { return &edited; }

void UpdateConfigurationDisplay(void) {
    for (int c = 0; c < NO_SHOWN_CHANNELS; ++c) {
        // A rate the ring does not list leaves the ring where it was; the
        // index follows what the ring shows.
        SetCtrlVal(_Main, Ring(c), edited.baudCode[c]);
        GetCtrlIndex(_Main, Ring(c), &edited.baudIndex[c]);
    }
    SetCtrlVal(_Main, MAIN_PCODE_SWITCH, edited.pcodeEnable);
    SetCtrlVal(_Main, MAIN_DUPLICATE_DELETE_SWITCH, edited.duplicateDelete);
    SetCtrlVal(_Main, MAIN_CLONE_MODE_SWITCH, edited.cloneMode);
    for (int i = 0; i < NO_SHOWN_CHANNELS; ++i) {
        char label[PRIORITY_LABEL_LENGTH + 1];
        PriorityLabel(edited.priority[i], label);
        ReplaceListItem(_Main, MAIN_PRIORITY_LIST, i, label, edited.priority[i]);
    }
}

void CopyConfigData(int toDisplay) {
    if (toDisplay == 0)
        confirmed = edited;
    else
        edited = confirmed;
    SetBytePerSecs();
    UpdateConfigurationDisplay();
    modified = 0;
}

void SyncDisplayToBaudRate(void) {
    int shown = 0;
    GetCtrlVal(_Main, Ring(0), &shown);
    int code = GetPortBaudCode(0);
    if (shown == code) return;
    SetCtrlVal(_Main, Ring(0), code);
    GetCtrlIndex(_Main, Ring(0), &edited.baudIndex[0]);
    edited.baudCode[0] = code;
    CopyConfigData(0);
}

int BaudRateChangeCallback(int panel, int control, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    int c = control - MAIN_BAUD_RING_0;
    if (c < 0 || c >= NO_SHOWN_CHANNELS) return 0;
    int v = 0, index = 0;
    GetCtrlVal(panel, control, &v);
    GetCtrlIndex(panel, control, &index);
    int allowed = BaudRuleAllows(GetHardwareInfo()->productId, c, v);
    if (allowed < 0) return -1;  // no unit this page can configure: the ring is not taken
    if (allowed == 0) {
        UpdateConfigurationDisplay();
        return 0;
    }
    edited.baudCode[c] = v;
    edited.baudIndex[c] = index;
    UpdateConfigurationDisplay();
    modified = 1;
    return 0;
}

int RS232PcodeEnableCallback(int panel, int control, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    GetCtrlVal(panel, control, &edited.pcodeEnable);
    modified = 1;
    return 0;
}

int DuplicateDeleteEnableCallback(int panel, int control, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    GetCtrlVal(panel, control, &edited.duplicateDelete);
    modified = 1;
    return 0;
}

int RS232CloneModeEnableCallback(int panel, int control, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    GetCtrlVal(panel, control, &edited.cloneMode);
    modified = 1;
    return 0;
}

int PriorityListBoxCallback(int panel, int control, int event, void *, int eventData1, int) {
    if (event != EVENT_COMMIT) return 0;
    // The toolkit passes the entry the user ticked or chose; the list's
    // current entry stands in when it does not.
    int picked = eventData1;
    if (picked < 0 || picked >= NO_SHOWN_CHANNELS) GetCtrlIndex(panel, control, &picked);
    if (pendingSwap == NO_SWAP) {
        pendingSwap = picked;
        return 0;
    }
    if (picked == pendingSwap) return 0;
    char labelA[PRIORITY_LABEL_LENGTH + 1] = "", labelB[PRIORITY_LABEL_LENGTH + 1] = "";
    int valueA = 0, valueB = 0;
    GetLabelFromIndex(panel, control, pendingSwap, labelA, sizeof labelA);
    GetValueFromIndex(panel, control, pendingSwap, &valueA);
    GetLabelFromIndex(panel, control, picked, labelB, sizeof labelB);
    GetValueFromIndex(panel, control, picked, &valueB);
    ReplaceListItem(panel, control, pendingSwap, labelB, valueB);
    ReplaceListItem(panel, control, picked, labelA, valueA);
    pendingSwap = NO_SWAP;
    UncheckPriorityList();
    ReadPriorityList();
    modified = 1;
    return 0;
}

int PortConfigResetCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    // NMEA ports 1..4 at 4800 first, this program's port at 38400 last,
    // duplicate deletion on.
    edited = defaults;
    UncheckPriorityList();
    pendingSwap = NO_SWAP;
    UpdateConfigurationDisplay();
    modified = 1;
    return 0;
}

// The session request and the unit's configuration reply belong to the
// transfer, which is not built yet: nothing is sent and a reply is ignored.
void TransmitSessionPortConfigData(void) {}

int ConvertHardConfigToDisplay(const SentenceFields *) { return 0; }
