#include "settings/UIRPortConfig.h"
#include "settings/OutputLoad.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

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
#include "link/Comms.h"
#include "link/ReplyWait.h"
#include "link/StringProcess.h"
#include "settings/MakerInfo.h"
#include "settings/SendVerify.h"
#include "settings/SettingsCheck.h"
#include "settings/SettingsDiff.h"
#include "settings/TransferJobs.h"

namespace {

// The send to the unit as a transfer job (start-up).
void RegisterPortConfigJob(void);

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
// 1 once the confirmed copy holds what the unit reported since it was
// identified; until then it is what this program last had, not the unit's.
int unitRead;
// 1 when the next reply is to take the place of the edits (the user asked
// for the unit's configuration); otherwise unsent edits stay.
int replyReplacesEdits;
// The settings file read at start-up holds edits that were never sent.
int unsentAtStart;

int Ring(int channel) { return MAIN_BAUD_RING_0 + channel; }

// A display attribute the main panel's style sheet shows: 1 on a control
// whose value the unit has not confirmed.
enum { ATTR_UNSENT_MARK = 630 };

bool PriorityDiffers(int position) { return edited.priority[position] != confirmed.priority[position]; }

// The page selector carries "*" and each control that differs from the
// confirmed copy is marked while edits have not reached the unit.
void ShowUnsentMarks(void) {
    RefreshOutputLoadDisplay();
    for (int c = 0; c < NO_SHOWN_CHANNELS; ++c)
        SetCtrlAttribute(_Main, Ring(c), ATTR_UNSENT_MARK, edited.baudCode[c] != confirmed.baudCode[c] ? 1 : 0);
    SetCtrlAttribute(_Main, MAIN_PCODE_SWITCH, ATTR_UNSENT_MARK, edited.pcodeEnable != confirmed.pcodeEnable);
    SetCtrlAttribute(_Main, MAIN_DUPLICATE_DELETE_SWITCH, ATTR_UNSENT_MARK,
                     edited.duplicateDelete != confirmed.duplicateDelete);
    SetCtrlAttribute(_Main, MAIN_CLONE_MODE_SWITCH, ATTR_UNSENT_MARK, edited.cloneMode != confirmed.cloneMode);
    int list = 0;
    for (int i = 0; i < NO_CONFIG_CHANNELS; ++i) list |= PriorityDiffers(i) ? 1 : 0;
    SetCtrlAttribute(_Main, MAIN_PRIORITY_LIST, ATTR_UNSENT_MARK, list);
    SetCtrlAttribute(_Main, MAIN_PORTCFG_TAB, ATTR_LABEL_TEXT,
                     PortConfigDiffersFromUnit() ? "&Port Config *" : "&Port Config");
    SetCtrlAttribute(_Main, MAIN_PORTCFG_HARDWARE_FRAME, ATTR_LABEL_TEXT,
                     unitRead ? "Hardware" : "Hardware: the unit's settings have not been read yet");
}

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

void DecodePortConfig(const SentenceFields *fields) {
    // A good reply does not restart the pass from slot 0: that would route
    // the held data sentences into their channels a second time.
    // Raised from the dispatch: posted, so that the link runs on while it is up.
    if (ConvertHardConfigToDisplay(fields) != 0)
        PostMessagePopup("Hardware Information data transfer",
                         "Data sentence read, but EEPROM data corrupted\nPlease retry");
}

// Channel 0 follows the port's rate whenever a unit is identified.
void OnUnitIdentified(int) { SyncDisplayToBaudRate(); }

// A unit that is gone, or a port opened afresh, leaves the confirmed copy
// as the last known one, not as what the unit now holds.
void OnUnitForgotten(void) { MarkPortConfigUnread(); }

// The load figures are of the rates the unit runs once it has said them,
// not of edits it has not been sent.
const int32_t *LoadBaudCodes(void) { return unitRead ? confirmed.baudCode : edited.baudCode; }

}  // namespace

void RegisterUIRPortConfig(void) {
    REGISTER_CONTROL_CALLBACK(BaudRateChangeCallback);
    REGISTER_CONTROL_CALLBACK(RS232PcodeEnableCallback);
    REGISTER_CONTROL_CALLBACK(DuplicateDeleteEnableCallback);
    REGISTER_CONTROL_CALLBACK(RS232CloneModeEnableCallback);
    REGISTER_CONTROL_CALLBACK(PriorityListBoxCallback);
    REGISTER_CONTROL_CALLBACK(PortConfigResetCallback);
    REGISTER_CONTROL_CALLBACK(PortConfigGetHardwareCallback);
    REGISTER_CONTROL_CALLBACK(PortConfigSendHardwareCallback);
    RegisterDispatchRow({"PQVRIHP", ExtractHardwareInfo, DecodePortConfig});
    AddUnitIdentifiedHandler(OnUnitIdentified);
    AddUnitForgottenHandler(OnUnitForgotten);
    SetChannelBaudCodes(LoadBaudCodes);
    RegisterPortConfigJob();
}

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
    // Edits that the settings file marks as unsent stay unsent.
    int kept = useDefaults == 0 && unsentAtStart ? 1 : 0;
    unsentAtStart = 0;
    unitRead = 0;
    replyReplacesEdits = 0;
    CopyConfigData(0);
    UpdateConfigurationDisplay();
    modified = kept;
}

void CloseConfigController(void) {}

int GetPortConfigModified(void) { return modified; }

void SetPortConfigModified(int flag) { modified = flag; }

PortConfigData *GetConfigureTempData(void) { return &edited; }

PortConfigData *GetConfigureTempPtr(void) { return &edited; }

const PortConfigData *GetConfirmedConfigData(void) { return &confirmed; }

int PortConfigReadFromUnit(void) { return unitRead; }

void MarkPortConfigUnsentAtStart(void) {
    unsentAtStart = 1;
    modified = 1;
}

void MarkPortConfigUnread(void) {
    if (unitRead == 0) return;
    unitRead = 0;
    ShowUnsentMarks();
}

void RequestUnitPortConfig(int replaceEdits) {
    replyReplacesEdits = replaceEdits ? 1 : 0;
    char body[32] = "PQVRRPC";
    PutFullTxString(body);
}

int PortConfigDiffersFromUnit(void) {
    for (int i = 0; i < NO_CONFIG_CHANNELS; ++i)
        if (edited.priority[i] != confirmed.priority[i] || edited.baudCode[i] != confirmed.baudCode[i]) return 1;
    return edited.pcodeEnable != confirmed.pcodeEnable || edited.duplicateDelete != confirmed.duplicateDelete ||
                   edited.cloneMode != confirmed.cloneMode
               ? 1
               : 0;
}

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
    ShowUnsentMarks();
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
    // A unit heard from a played capture with no port open gives no rate.
    if (shown == code || code < 0) return;
    if (modified != 0) {
        // Unsent edits are not the unit's: only channel 0, whose rate the
        // unit is heard at, becomes part of the confirmed copy.
        bool followed = edited.baudCode[0] == confirmed.baudCode[0];
        SetCtrlVal(_Main, Ring(0), code);
        confirmed.baudCode[0] = code;
        GetCtrlIndex(_Main, Ring(0), &confirmed.baudIndex[0]);
        if (followed) {
            edited.baudCode[0] = code;
            edited.baudIndex[0] = confirmed.baudIndex[0];
        }
        SetBytePerSecs();
        UpdateConfigurationDisplay();
        return;
    }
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
    ShowUnsentMarks();
    return 0;
}

int DuplicateDeleteEnableCallback(int panel, int control, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    GetCtrlVal(panel, control, &edited.duplicateDelete);
    modified = 1;
    ShowUnsentMarks();
    return 0;
}

int RS232CloneModeEnableCallback(int panel, int control, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    GetCtrlVal(panel, control, &edited.cloneMode);
    modified = 1;
    ShowUnsentMarks();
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
    ShowUnsentMarks();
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

// ---------------------------------------------------------------- transfer

namespace {

enum {
    CONFIG_VALUES = 21,                              // 9 priorities, 9 baud codes, 3 switches
    CONFIG_REQUIRED_PAIRS = 2 * NO_CONFIG_CHANNELS,  // a reply without its 18 pairs is corrupt
    SEND_ACK_TIMEOUT_MS = 2000,
    SESSION_ACK_TIMEOUT_MS = 600,
    SESSION_PCODE = 1,  // the session request always turns the P-code output on
};

// "TAG," + 21 values as two upper-case hex digits each. The buffer leaves
// room for the framing ('$', '*', checksum, CR LF).
void BuildConfigSentence(const char *tag, const PortConfigData &c, int pcode, char (&body)[64]) {
    int n = std::snprintf(body, sizeof body, "%s,", tag);
    auto put = [&](int32_t v) {
        n += std::snprintf(body + n, sizeof body - n, "%02X", static_cast<unsigned>(v) & 0xFF);
    };
    for (int i = 0; i < NO_CONFIG_CHANNELS; ++i) put(c.priority[i]);
    for (int i = 0; i < NO_CONFIG_CHANNELS; ++i) put(c.baudCode[i]);
    put(pcode);
    put(c.duplicateDelete);
    put(c.cloneMode);
}

// The pair at index i of text, or -1 when it is missing or not hex.
int HexPair(const char *text, size_t length, int i) {
    size_t at = 2 * static_cast<size_t>(i);
    if (at + 2 > length) return -1;
    uint32_t v = 0;
    return ReadHexDigits(text + at, 2, &v) ? static_cast<int>(v) : -1;
}

// The item of a channel's ring whose label is the code's rate, or -1.
int RingIndexForCode(int channel, int code) {
    char rate[16];
    std::snprintf(rate, sizeof rate, "%d", static_cast<int>(_BaudRateValue[code]));
    int count = 0;
    GetNumListItems(_Main, Ring(channel), &count);
    for (int i = 0; i < count; ++i) {
        char label[32] = "";
        GetLabelFromIndex(_Main, Ring(channel), i, label, sizeof label);
        if (std::strcmp(label, rate) == 0) return i;
    }
    return -1;
}

// A type-1 reply is parsed into a scratch copy: only a reply that is whole
// and in range replaces the confirmed copy, so a bad one changes nothing.
int ParseConfigReply(const char *text, PortConfigData *out) {
    size_t length = std::strlen(text);
    PortConfigData scratch = confirmed;
    int pairs = static_cast<int>(length / 2);
    if (pairs < CONFIG_REQUIRED_PAIRS) return CONFIG_REPLY_CORRUPT;
    for (int i = 0; i < 2 * NO_CONFIG_CHANNELS; ++i) {
        int v = HexPair(text, length, i);
        if (v < 0) return CONFIG_REPLY_CORRUPT;
        (i < NO_CONFIG_CHANNELS ? scratch.priority[i] : scratch.baudCode[i - NO_CONFIG_CHANNELS]) = v;
    }
    int32_t *switches[] = {&scratch.pcodeEnable, &scratch.duplicateDelete, &scratch.cloneMode};
    for (int k = 0; k < 3 && CONFIG_REQUIRED_PAIRS + k < pairs; ++k) {
        int v = HexPair(text, length, CONFIG_REQUIRED_PAIRS + k);
        if (v < 0) return CONFIG_REPLY_CORRUPT;
        *switches[k] = v;
    }
    // The same rules as for a file and a send (a switch above 1 is corrupt).
    int r = CheckPortConfig(&scratch, CHECK_FROM_UNIT, nullptr, 0, nullptr);
    if (r != 0) return r;
    for (int c = 0; c < NO_SHOWN_CHANNELS; ++c) {
        int index = RingIndexForCode(c, scratch.baudCode[c]);
        if (index >= 0) scratch.baudIndex[c] = index;
    }
    *out = scratch;
    return 0;
}

const char kPortConfigUnreadText[] =
    "The unit's Port Configuration has not been read yet: what this send changes is not known.";

// A configuration that breaks the rules is never sent (channel 0 without a
// rate has its own line in the log).
bool RefusedBeforeSend(void) {
    char why[CHECK_WHY_SIZE];
    if (CheckPortConfig(&edited, CHECK_FROM_FILE, why, sizeof why, nullptr) == 0) return false;
    char text[CHECK_WHY_SIZE + 60];
    std::snprintf(text, sizeof text, "The Port Configuration is not sent: %s.", why);
    MessagePopup("Port Configuration not sent", text);
    return true;
}

void NotCompatible(const char *title, const char *text) {
    char message[400];
    std::snprintf(message, sizeof message, "%s (%s).", text, GetMakerWebAddress());
    MessagePopup(title, message);
}

}  // namespace

int PortConfigGetHardwareCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    if (GetHardwareDetection() != 1) {
        MessagePopup("Configuration Data retrieval request",
                     "No hardware currently detected as attached to\nthe RS-232 comms port. Therefore, unable to "
                     "\nretrieve any Configuration data.");
        return 0;
    }
    RequestUnitPortConfig(1);
    AddToConnStatusBox(" Getting Port Config");
    SetCtrlAttribute(_Main, MAIN_PORTCFG_GET_BUTTON, ATTR_DIMMED, 1);
    StampHardwareRequest(REQUEST_PORT_CONFIG);
    return 0;
}

namespace {

// One question before the send: the refusals first, then what it changes
// (Send or Cancel), or, when it changes nothing, whether to send anyway.
void AskAndSendPortConfig(void) {
    const char *title = "Port Configuration transfer to hardware";
    if (RefuseSendWithoutPort(title)) return;
    const HardwareInfo *info = GetHardwareInfo();
    const ProductRow &product = ProductRules(info->productId);
    if (PortConfigFirmwareBelow(product, info->firmwareVersion)) {
        NotCompatible(product.portConfigRefusal.title, product.portConfigRefusal.text);
        return;
    }
    if (RefusedBeforeSend()) return;
    static SettingsDiff diff;
    DiffPortConfig(&confirmed, &edited, DIFF_UNICODE, &diff);
    // The outputs' load before and after goes with the changes.
    if (unitRead != 0 && diff.count > 0) AddOutputLoadLines(&diff);
    const int asked = AskBeforeSend(title, "Port Configuration", kPortConfigUnreadText, unitRead, &diff);
    if (asked == 0) return;
    if (asked == 2) modified = 1;
    if (ConfirmOutputOverflow(title) != 1) return;
    NoteSettingsSent(0);
    StartTransferJob(TRANSFER_PORT_CONFIG);
}

}  // namespace

int PortConfigSendHardwareCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    AskAndSendPortConfig();
    UncheckPriorityList();
    pendingSwap = NO_SWAP;
    return 0;
}

int TransmitPortConfigData(void) {
    if (edited.baudCode[0] == -1) {
        AddToConnStatusBox(" Port: Invalid/Closed Baud code for RS232 port");
        return CONFIG_NO_PORT_RATE;
    }
    char why[CHECK_WHY_SIZE];
    if (CheckPortConfig(&edited, CHECK_FOR_SEND, why, sizeof why, nullptr) != 0) {
        char line[CHECK_WHY_SIZE + 40];
        std::snprintf(line, sizeof line, " Port Config not sent: %s", why);
        AddToConnStatusBox(line);
        return CONFIG_NOT_VALID;
    }
    char body[64];
    BuildConfigSentence("PQVRRCP", edited, edited.pcodeEnable, body);
    // A port pulled out during the wait is not a unit that stayed silent:
    // the unit may well have stored what it was sent.
    return SendAndAwaitAck({body, "PQVRACP", SEND_ACK_TIMEOUT_MS, 50, " Port Config transferred to KMX successfully",
                            " Aborted Port Config transfer, no Rx acknowledge",
                            " Port Config transfer: the serial port was lost; the unit may have stored it"});
}

int TransmitSessionPortConfigData(void) {
    if (edited.baudCode[0] == -1) {
        AddToConnStatusBox(" Session: Invalid/Closed Baud code for RS232 port");
        return CONFIG_NO_PORT_RATE;
    }
    char body[64];
    BuildConfigSentence("PQVRRCQ", confirmed, SESSION_PCODE, body);
    return SendAndAwaitAck({body, "PQVRACQ", SESSION_ACK_TIMEOUT_MS, -1, " P-Code's successfully enabled",
                            " Aborted P-code enable request, no Rx acknowledge", nullptr});
}

int ConvertHardConfigToDisplay(const SentenceFields *fields) {
    AddToConnStatusBox(" Port Config Received");
    SetCtrlAttribute(_Main, MAIN_PORTCFG_GET_BUTTON, ATTR_DIMMED, 0);
    int type = 0;
    uint32_t number = 0;
    if (std::sscanf(fields->field[2], "%d", &type) != 1) type = 0;
    (void)ReadHexField(fields->field[3], &number);  // read but not used
    switch (type) {
        case 1: {
            // A reply that arrives while a job sends the edited copy would
            // overwrite the data on its way and then be taken for what the
            // unit accepted: the job's outcome decides instead.
            if (FlashControllerActive() == 1) return 0;
            PortConfigData reply;
            int r = ParseConfigReply(fields->field[4], &reply);
            if (r != 0) return r;
            confirmed = reply;
            unitRead = 1;
            if (modified == 0 || replyReplacesEdits) {
                replyReplacesEdits = 0;
                CopyConfigData(1);
                return 0;
            }
            // The edits stay; every field the unit holds otherwise is marked.
            SetBytePerSecs();
            UpdateConfigurationDisplay();
            return 0;
        }
        case 2: return CONFIG_REPLY_TYPE_2;
        case 3: return CONFIG_REPLY_TYPE_3;
        case 4: return CONFIG_REPLY_TYPE_4;
        case 5:
            // Replies arrive from a port or from a played spool file; only an
            // open port is reopened.
            if (GetPortNumber(0) != 0) OpenCommPort(0, GetPortNumber(0), confirmed.baudCode[0], OPEN_AS_USER);
            return CONFIG_REPLY_TYPE_5;
        default: return 0;
    }
}

int ReadConfigReply(const SentenceFields *fields, PortConfigData *out) {
    int type = 0;
    if (std::sscanf(fields->field[2], "%d", &type) != 1 || type != 1) return CONFIG_REPLY_CORRUPT;
    return ParseConfigReply(fields->field[4], out);
}

void TakeUnitConfigKeepingEdits(const PortConfigData *unit) {
    confirmed = *unit;
    unitRead = 1;
    SetBytePerSecs();
    modified = 1;
    UpdateConfigurationDisplay();
}

void SetConfirmedPortConfig(const PortConfigData *config, int readFromUnit) {
    confirmed = *config;
    unitRead = readFromUnit ? 1 : 0;
    SetBytePerSecs();
    UpdateConfigurationDisplay();
}

namespace {

// The port configuration read back and compared with the edited copy,
// which was sent. On a difference the unit's configuration becomes the
// confirmed copy and the edits stay marked unsent.
int VerifyPortConfigSend(const HardwareInfo *) {
    const char *what = "Port Config";
    enum { CONFIG_REPLY_MS = 2000 };  // as long as the send's own acknowledgement
    static SentenceFields fields;
    static SettingsDiff diff;
    PortConfigData unit;
    int read = 0;
    for (int i = 0; i < READ_BACK_TRIES && !read; ++i)
        read = AskUnit("PQVRRPC", "PQVRIHP", CONFIG_REPLY_MS, &fields) && ReadConfigReply(&fields, &unit) == 0;
    if (!read) return ReadBackNoReply(what);
    DiffPortConfig(&edited, &unit, DIFF_ASCII, &diff);
    if (diff.count == 0) return ReadBackAgrees(what);
    TellHeldSettings(&diff);
    TakeUnitConfigKeepingEdits(&unit);
    return ReadBackDiffers(what, &diff, VERIFY_EDITS_UNSENT);
}

int SendPortConfig(const HardwareInfo *) { return TransmitPortConfigData(); }

// After a new port configuration the unit's port 0 runs at the new rate
// from its acknowledgement on: the port follows half a second after it,
// its last byte read; the log line, the bar and the copy made since fall
// inside that half second instead of before it. A port lost meanwhile
// stays closed.
void ReopenAfterPortConfig(void) {
    const double wait = 0.5;
    double age = SecondsSinceLastRx(0);
    if (age < 0.0) age = 0.0;
    Delay(wait - (age > wait ? wait : age));
    if (GetPortNumber(0) != 0) OpenCommPort(0, GetPortNumber(0), edited.baudCode[0], OPEN_AS_USER);
}

void CommitPortConfig(void) { CopyConfigData(0); }

const char *WhyPortConfigNotSent(int result, const HardwareInfo *) {
    return result == CONFIG_NO_PORT_RATE ? "the PC's serial port has no valid rate: nothing was sent" : nullptr;
}

void RegisterPortConfigJob(void) {
    RegisterTransferJob({TRANSFER_PORT_CONFIG, "Port Configuration", " New Port Configuration data download.",
                         "EEPROM Hardware Control", 0, nullptr, nullptr, SendPortConfig, nullptr, ReopenAfterPortConfig,
                         VerifyPortConfigSend, CommitPortConfig, WhyPortConfigNotSent});
}

}  // namespace
