// Start-up, shutdown and main loop; the main panel's LEDs and page
// selectors, the port status panel and the simulation panel.
#pragma once

#include <cstdint>

int QuaydeskMain(int argc, char **argv);
// Every module registers its handlers with the modules below it; once, at
// start-up, before the panels load. The tests' start does the same.
void RegisterQuaydeskModules(void);
int LoadQuaydeskPanels(void);  // 0, or -1 at the first panel that fails to load
void OpenQuaydesk(void);
void CloseQuaydesk(void);
void ControlExitUserInterface(void);
void RS232PortHandler(void);
uint32_t GetIdleTickInterval(void);
// The idle tick's interval in ms for the line: with a port open at the rate
// given, a playback running, or neither.
int IdleTickFor(int open, int playing, int bitsPerSecond);

int IdleTimerCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int MainUpdateTimerCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int SimUpdateTimerCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int ExitUserInterface(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int MainPanelCallback(int panel, int event, void *callbackData, int eventData1, int eventData2);

// Main panel and port status panel.
void SetMainLED(int led, int on);
void QuaydeskPortStatusUpdate(void);
void PutByteCountToUIR(int rx, int tx);
void ResetControl(int flag);  // 0: the playback toggle goes off
int InclusionListTabCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int PortConfigureTabCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int TestHardwareTabCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int RxDataChannelSelectCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int QDStatusCloseCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int SimulateCloseCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int PlaybackNMEAFileCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int RecordNMEAFileCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int UpdateHardwareTOTCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int ResetWorkEEPROMCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
