// Unit detection, connection-status log, hardware information and
// system-status panels.
#pragma once

#include <cstdint>

enum { NO_PRODUCT = 65535 };

// The identified unit; productId NO_PRODUCT when none is identified.
struct HardwareInfo {
    char serialNumber[20];
    char hardwareVersion[10];
    char firmwareDate[25];
    char firmwareVersion[13];
    int32_t firmwareVersionNumber;
    char secondaryDate[25];
    char secondaryVersion[10];
    char upTime[30];
    char auxiliaryVersion[10];
    char productName[14];
    char counterList[55];
    uint32_t upTimeSeconds;
    int32_t incListProgCount;
    int32_t productId;
};

const HardwareInfo *GetHardwareInfo(void);
int GetHardwareDetection(void);
void ResetHardwareDetection(void);
void InitHardwareController(void);
