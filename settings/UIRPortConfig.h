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

// Transfer.
void TransmitSessionPortConfigData(void);
int ConvertHardConfigToDisplay(const SentenceFields *fields);
