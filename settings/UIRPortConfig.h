// Port configuration: the rate of each channel, the channel priority order
// and three switches, held as an edited and a confirmed copy and shown on
// the main panel's "Port Config" page under the attached product's rules.
// The transfer to and from the unit lives here too.
#pragma once

#include <cstdint>

struct SentenceFields;

enum {
    NO_CONFIG_CHANNELS = 9,  // 0 = the port this program talks through, 1..8 = NMEA ports
    NO_SHOWN_CHANNELS = 5,   // the page shows and edits channels 0..4
};

// One port configuration of the unit's nine channel slots.
struct PortConfigData {
    int32_t priority[NO_CONFIG_CHANNELS];   // channel numbers, highest priority first; 5..8 stay 5..8
    int32_t baudCode[NO_CONFIG_CHANNELS];   // index into _BaudRateValue; -1 in slot 0: no valid rate
    int32_t baudIndex[NO_CONFIG_CHANNELS];  // the item of the channel's ring that shows it
    int32_t pcodeEnable;
    int32_t duplicateDelete;
    int32_t cloneMode;
};

// Registers the module's callbacks, handlers and configuration reply
// ("PQVRIHP") with the modules below (start-up).
void RegisterUIRPortConfig(void);
// useDefaults nonzero: the page's initial settings become the configuration.
void InitConfigController(int useDefaults);
void CloseConfigController(void);
int GetPortConfigModified(void);
void SetPortConfigModified(int flag);
PortConfigData *GetConfigureTempData(void);  // the edited copy
PortConfigData *GetConfigureTempPtr(void);   // the edited copy
void UpdateConfigurationDisplay(void);
// 0: edited -> confirmed; anything else: confirmed -> edited (cancels edits).
void CopyConfigData(int toDisplay);
// Channel 0 follows the rate of this program's own port.
void SyncDisplayToBaudRate(void);

int BaudRateChangeCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int RS232PcodeEnableCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int DuplicateDeleteEnableCallback(int panel, int control, int event, void *callbackData, int eventData1,
                                  int eventData2);
int RS232CloneModeEnableCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int PriorityListBoxCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int PortConfigResetCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);

// The confirmed copy: what the unit last reported or accepted.
const PortConfigData *GetConfirmedConfigData(void);
// 1 while the edited copy holds a value the unit has not confirmed.
int PortConfigDiffersFromUnit(void);
// 1 once the unit identified last has reported its configuration (or a
// read-back after a send has): the confirmed copy is then the unit's.
int PortConfigReadFromUnit(void);
// The unit is gone or identified afresh: what it holds is to be read again.
void MarkPortConfigUnread(void);
// The settings file names its configuration as never sent: it is an unsent
// edit, and stays one through the start-up's InitConfigController.
void MarkPortConfigUnsentAtStart(void);
// Queues the request for the unit's configuration ("PQVRRPC"). replaceEdits
// 1: the reply takes the place of the edits; 0: unsent edits stay, marked
// wherever the unit holds another value.
void RequestUnitPortConfig(int replaceEdits);

// ---- Transfer ----
// Results of a configuration reply. Nonzero results get the data-corrupted
// pop-up of the hardware-information decoder.
enum {
    CONFIG_REPLY_BAD_PRIORITY = -3,  // a priority above 8
    CONFIG_REPLY_BAD_BAUD = -4,      // a baud code above 7
    CONFIG_REPLY_CORRUPT = -5,       // fewer than 18 pairs, a pair that is not hex, a switch above 1
    CONFIG_REPLY_TYPE_2 = -12,
    CONFIG_REPLY_TYPE_3 = -13,
    CONFIG_REPLY_TYPE_4 = -14,
    CONFIG_REPLY_TYPE_5 = -15,  // the port is reopened at the confirmed rate
    CONFIG_NO_PORT_RATE = -10,  // channel 0 of the edited copy has no valid rate: nothing sent
    CONFIG_NOT_VALID = -11,     // the edited copy breaks a rule of settings/SettingsCheck: nothing sent
};

int PortConfigGetHardwareCallback(int panel, int control, int event, void *callbackData, int eventData1,
                                  int eventData2);
int PortConfigSendHardwareCallback(int panel, int control, int event, void *callbackData, int eventData1,
                                   int eventData2);
// Sends the edited copy and waits up to 2000 ms for the acknowledgement:
// 1 acknowledged, CONFIG_NO_PORT_RATE, or the result of WaitForText.
int TransmitPortConfigData(void);
// The session request: the confirmed copy with P-codes on, 600 ms for the
// acknowledgement. Results as TransmitPortConfigData.
int TransmitSessionPortConfigData(void);
// Decodes the unit's configuration reply; 0 taken or ignored, else a
// CONFIG_REPLY_ result with nothing changed.
int ConvertHardConfigToDisplay(const SentenceFields *fields);
// A configuration reply of type 1 read into *out (the confirmed copy where
// the reply says nothing): 0, or a CONFIG_REPLY_ result (another type is
// CONFIG_REPLY_CORRUPT); nothing else changes.
int ReadConfigReply(const SentenceFields *fields, PortConfigData *out);
// The unit holds a configuration other than the edited one: it becomes the
// confirmed copy, the edits stay and are marked unsent.
void TakeUnitConfigKeepingEdits(const PortConfigData *unit);
// The confirmed copy set to config as it was kept elsewhere (a support
// capsule's unit settings); readFromUnit says whether it was the unit's
// report. The edits and the modified flag stay; each field that differs is
// marked.
void SetConfirmedPortConfig(const PortConfigData *config, int readFromUnit);
