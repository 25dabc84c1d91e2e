// Main menu: configuration files, pages, the serial port and its rate, the
// floating panels and About. Its marks, names and dimming follow the port,
// the attached product and the shown panels.
#pragma once

extern int _Menu;              // the main panel's menu bar
extern const char _Version[];  // the program's version text

// Registers the module's callbacks and handlers with the modules below
// (start-up): the Window marks follow the shown panels, the Comms marks the
// port, the Options items a newly identified product.
void RegisterUIRMenu(void);
// File > Exit asks the exit query the program's start sets here.
void SetExitQuery(void (*query)(void));
void InitMainMenu(void);
// Names the port items after their devices and marks the open port and rate;
// the names are looked up again each time the Comms menu opens.
void SetCommsMenuTicks(void);
// The Comms marks for a port number and baud code (SetCommsMenuTicks passes
// the open port's).
void MarkCommsMenu(int portNumber, int baudCode);
void SetWindowMenuTicks(void);
// The NMEA over TCP items: the switch names its address and is marked while
// on, one source item is marked.
void SetNmeaTcpMenuTicks(void);
// Switches NMEA over TCP on (listening at the address kept) or off; a
// listen that fails is told in a pop-up. 0, or -1 when it failed.
int SwitchNmeaTcp(int on);
// The same for the UDP feed (link/NmeaUdpFeed).
void SetNmeaUdpMenuTicks(void);
int SwitchNmeaUdp(int on);
// The feed switched on at start, as the configuration file or the command
// line asks: the outcome on standard error and in the connection log.
void StartNmeaUdpAtStart(void);
void SetOptionMenuSelections(void);
// A typed port number read like a C integer literal (0x hexadecimal, a
// leading 0 octal): 1 when one number was read into number, else 0.
int ReadPortNumberReply(const char *reply, int *number);

void MenuLoadConfigFile(int menuBar, int menuItem, void *callbackData, int panel);
void MenuSaveConfigFile(int menuBar, int menuItem, void *callbackData, int panel);
void MenuFileExit(int menuBar, int menuItem, void *callbackData, int panel);
void MenuOptionsInclusionConfig(int menuBar, int menuItem, void *callbackData, int panel);
void MenuOptionsPortConfig(int menuBar, int menuItem, void *callbackData, int panel);
void MenuOptionsTestHardware(int menuBar, int menuItem, void *callbackData, int panel);
// Turns the read-back after each send on or off (kept in the configuration
// file); its check mark follows SetVerifyMenuTick.
void MenuOptionsVerifySends(int menuBar, int menuItem, void *callbackData, int panel);
void SetVerifyMenuTick(void);
// Options > Colour scheme: one of the four schemes, or the next one in turn
// (kept in the configuration file); the mark follows SetColourSchemeMenuTicks.
void MenuOptionsColourScheme(int menuBar, int menuItem, void *callbackData, int panel);
void SetColourSchemeMenuTicks(void);
// Asks for a file and writes the connection log kept so far into it.
void MenuSaveConnectionLog(int menuBar, int menuItem, void *callbackData, int panel);
void MenuCommsChange(int menuBar, int menuItem, void *callbackData, int panel);
void MenuCommsUserSelect(int menuBar, int menuItem, void *callbackData, int panel);
void MenuCommsNmeaTcp(int menuBar, int menuItem, void *callbackData, int panel);
void MenuCommsNmeaUdp(int menuBar, int menuItem, void *callbackData, int panel);
void MenuWindowQDPortStatus(int menuBar, int menuItem, void *callbackData, int panel);
void MenuWindowKMXPortStatus(int menuBar, int menuItem, void *callbackData, int panel);
void MenuWindowKMXConnectStatus(int menuBar, int menuItem, void *callbackData, int panel);
void MenuWindowKMXInformation(int menuBar, int menuItem, void *callbackData, int panel);
void MenuWindowSimulation(int menuBar, int menuItem, void *callbackData, int panel);
void MenuHelpQDHelp(int menuBar, int menuItem, void *callbackData, int panel);
void MenuHelpAboutQD(int menuBar, int menuItem, void *callbackData, int panel);
int CloseAboutPanelCallback(int panel, int event, void *callbackData, int eventData1, int eventData2);
