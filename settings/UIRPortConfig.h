// Port configuration model, panel and transfer.
#pragma once

int GetPortConfigModified(void);
void SetPortConfigModified(int flag);
void CopyConfigData(int direction);
void InitConfigController(int useDefaults);
void CloseConfigController(void);
void TransmitSessionPortConfigData(void);

#include <cstdint>

struct SentenceFields;

// One port configuration of the unit's nine channel slots (0 = the port this
// program talks through, 1..8 = NMEA ports).
struct PortConfigData {
    int32_t priority[9];
    int32_t baudCode[9];  // index into _BaudRateValue; -1 in slot 0: no valid rate
    int32_t baudIndex[9];
    int32_t pcodeEnable;
    int32_t duplicateDelete;
    int32_t cloneMode;
};

PortConfigData *GetConfigureTempData(void);  // the edited copy
void SyncDisplayToBaudRate(void);
int ConvertHardConfigToDisplay(const SentenceFields *fields);
