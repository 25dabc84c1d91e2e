// Start-up, shutdown and main loop; the main panel's LEDs and page
// selectors, the port status panel and the simulation panel.
#pragma once

#include <cstdint>

// Panel handles, filled at start-up.
extern int _Main, _QDStatus, _KMXConnex, _KMXInfo, _KMXStatus, _Flash, _Error, _About, _Simulate;

int QuaydeskMain(int argc, char **argv);
int LoadQuaydeskPanels(void);  // 0, or -1 at the first panel that fails to load
void OpenQuaydesk(void);
void CloseQuaydesk(void);
void ControlExitUserInterface(void);
void RS232PortHandler(void);
uint32_t GetIdleTickInterval(void);

int IdleTimerCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int MainUpdateTimerCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int SimUpdateTimerCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int ExitUserInterface(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int MainPanelCallback(int panel, int event, void *callbackData, int eventData1, int eventData2);

// Main panel and port status panel.
void SetMainLED(int led, int on);
void QuaydeskPortStatusUpdate(void);
void PutByteCountToUIR(int rx, int tx);
