// The unit's panels: the connection status panel (its log is
// hardware/ConnectionLog), the hardware-information panel (the record is
// hardware/UnitIdentity, filled by hardware/UnitInfoDecoder), the
// system-status panel and the error pop-up (hardware/UnitStatus decodes
// what they show).
#pragma once

#include <cstdint>

// Activity LEDs driven by SetHardwareLED.
enum { HARDWARE_INFO_LED = 2, HARDWARE_LINK_LED = 3 };

// The main panel's two request buttons are dimmed by the request that
// leaves and come back with the first hardware-update tick more than a
// second after it: the requests stamp their time here.
enum { REQUEST_INCLUSION_LIST = 0, REQUEST_PORT_CONFIG = 1 };
void StampHardwareRequest(int request);
// Milliseconds between the last two status displays.
extern int _SystemStatusLoopTime;

// Registers the module's callbacks and handlers with the modules below
// (start-up).
void RegisterUIRHardware(void);
// What the panels show of the modules above, set by them at start-up: the
// baud codes of channels 0..4 as configured (for the loads), and whether a
// transfer job's link to the unit is ready (the connection panel's LED).
void SetChannelBaudCodes(const int32_t *(*baudCodes)(void));
void SetLinkReadyQuery(int (*linkReady)(void));

// ---- The connection status panel ----
void InitHardwareController(void);
void SetHardwareLED(uint8_t led, uint8_t on);
void HardwareConnectUpdate(void);
int HardwareUpdateTimerCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int ResetConnectionStatusCallback(int panel, int control, int event, void *callbackData, int eventData1,
                                  int eventData2);
int HardwareConnexCloseCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);

// ---- Hardware information ----
void HardwareInfoUpdate(void);
void HardwareModeIDUpdate(const char *modeText);
int ResetHardwareInfoCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int HardwareInfoCloseCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);

// ---- System status and the error pop-up ----
void SetBytePerSecs(void);
void SetBufferLengths(void);
void HardwareStatusUpdate(void);
// The plots of the last ten minutes of status (hardware/LoadHistory).
void DrawLoadHistory(void);
void DisplayErrorStatusPopup(const char *text);
int ErrorStatusOKCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int HardwareStatusCloseCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
