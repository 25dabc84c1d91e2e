// The unit's panels: the connection status panel (its log is
// hardware/ConnectionLog), the hardware-information panel and its decoding
// (the record is hardware/UnitIdentity), the system-status panel and the
// error pop-up.
#pragma once

#include <cstdint>

struct SentenceFields;

// Activity LEDs driven by SetHardwareLED.
enum { HARDWARE_INFO_LED = 2, HARDWARE_LINK_LED = 3 };

// The main panel's two request buttons are dimmed by the request that
// leaves and come back with the first hardware-update tick more than a
// second after it: the requests stamp their time here.
enum { REQUEST_INCLUSION_LIST = 0, REQUEST_PORT_CONFIG = 1 };
void StampHardwareRequest(int request);
// Milliseconds between the last two status displays.
extern int _SystemStatusLoopTime;

// Registers the module's handlers with the modules below (start-up).
void RegisterUIRHardware(void);

// ---- The connection status panel ----
void InitHardwareController(void);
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
