// Unit detection and the connection-status log; the hardware-information
// panel; the system-status panel and the error pop-up.
#pragma once

#include <cstdint>

#include "hardware/ProductTable.h"

struct SentenceFields;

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

// Activity LEDs driven by SetHardwareLED.
enum { HARDWARE_INFO_LED = 2, HARDWARE_LINK_LED = 3 };

// Stamps after which the main panel's two request buttons come back: the
// inclusion-list and port-configuration requests renew them.
extern uint32_t _LastGetHardwareCallbackRequestTime;
extern uint32_t _LastPortConfigCallbackRequestTime;
// Milliseconds between the last two status displays.
extern int _SystemStatusLoopTime;

// ---- Detection and the connection-status log ----
void InitHardwareController(void);
int GetHardwareDetection(void);
int GetHardwareDetectionActive(void);
void SetHardwareDetectionActive(int value);
void ResetHardwareDetection(void);
// One line, newest on top, at most 22 kept; callers pass the whole text
// (each begins with a blank).
void AddToConnStatusBox(const char *text);
void SetHardwareLED(uint8_t led, uint8_t on);
void HardwareConnectUpdate(void);
int HardwareUpdateTimerCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int ResetConnectionStatusCallback(int panel, int control, int event, void *callbackData, int eventData1,
                                  int eventData2);
int HardwareConnexCloseCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);

// ---- Hardware information ----
// 0; -4 the product has no such sub-type; -5 the product is unknown.
int ConvertHardInfoStatusToDisplay(const SentenceFields *fields);
int ConvertHardPGNListsToDisplay(const SentenceFields *fields);  // accepted and ignored: 1
const HardwareInfo *GetHardwareInfo(void);
// The identified unit or, while none is, the one identified last on the port
// in use (a unit in its bootloader sends no status and is forgotten); its
// productId is NO_PRODUCT when there is neither.
const HardwareInfo *GetLastIdentifiedHardwareInfo(void);
// After a port change the unit last identified is someone else's.
void ForgetLastIdentifiedUnit(void);
int GetIncListProgCount(void);
void ClearAllHardwareInfo(void);
void HardwareInfoUpdate(void);
void HardwareModeIDUpdate(void);
int ResetHardwareInfoCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int HardwareInfoCloseCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);

// ---- System status and the error pop-up ----
void SetBytePerSecs(void);
void SetBufferLengths(void);
void HardwareStatusUpdate(void);
void DisplayErrorStatusPopup(const char *text);
int ErrorStatusOKCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int HardwareStatusCloseCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
