/*
 * Runs the main menu: it passes each chosen item on to the port, page, window, file or NMEA
 * modules and writes their state back as check marks, names and dimming. RegisterUIRMenu connects
 * the callbacks and the handlers for port, window and unit changes, and InitMainMenu then fetches
 * the menu bar that the marking functions write to. Marks are worked out afresh from the current
 * state of the other modules, not from the item clicked, so a refused action leaves no false mark.
 * A Comms choice also discards what is known of the attached unit and returns to the
 * port-configuration page.
 */
#include "ui/UIRMenu.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/panels/PanelHandles.h"
#include "app/panels/Panels.h"
#include "app/panels/WindowTable.h"
#include "app/toolkit/CallbackRegistry.h"
#include "app/toolkit/Toolkit.h"
#include "hardware/ConnectionLog.h"
#include "hardware/LogHistory.h"
#include "hardware/ProductTable.h"
#include "hardware/UIRHardware.h"
#include "hardware/UnitIdentity.h"
#include "link/BufferHandler.h"
#include "link/Comms.h"
#include "link/LinkEvents.h"
#include "link/NmeaTcpServer.h"
#include "link/NmeaUdpFeed.h"
#include "link/PortMap.h"
#include "settings/FileHandler.h"
#include "settings/TransferJobs.h"
#include "transfer/UIRFlash.h"
#include "ui/TabLibrary.h"
#include "ui/UIRSentenceMonitor.h"
#include "ui/UIRSentenceStats.h"

// Zero until InitMainMenu fetches it; the functions that set marks, names and dimming pass it on
// unchecked, so they belong after that call.
int _Menu;
// The one version number is the build's (project(VERSION) in CMakeLists.txt).
const char _Version[] = QD_VERSION;

namespace {

// Ports 1 to 8 have a menu item each, while 9 to 255 share the one user item. Three reply
// characters are enough for 255.
enum {
    FIRST_MENU_PORT = 1,
    LAST_MENU_PORT = 8,
    FIRST_USER_PORT = 9,
    LAST_USER_PORT = 255,
    FIRST_MENU_BAUD_CODE = 2,  // 4800
    LAST_MENU_BAUD_CODE = 7,   // 115200
    PORT_REPLY_LENGTH = 3,
};

// The Window items and the window-table entries they show and hide.
const struct {
    int item;
    int window;
} windowItems[] = {
    {MENUBAR_WINDOW_QDSTATUS, WINDOW_QDSTATUS},   {MENUBAR_WINDOW_KMXSTATUS, WINDOW_KMXSTATUS},
    {MENUBAR_WINDOW_KMXCONNEX, WINDOW_KMXCONNEX}, {MENUBAR_WINDOW_KMXINFO, WINDOW_KMXINFO},
    {MENUBAR_WINDOW_SIMULATE, WINDOW_SIMULATE},
};

// The port items name the device behind each number, so that the user can
// tell which adapter is which.
void NamePortItems(void) {
    // The item is found by adding an offset to MENUBAR_COMMS_PORT1, so the eight port items need
    // consecutive ids: port 3 is MENUBAR_COMMS_PORT1 + 2.
    for (int n = FIRST_MENU_PORT; n <= LAST_MENU_PORT; ++n) {
        const char *path = GetSerialDevicePath(n);
        char name[MAX_SERIAL_PATH + 32];
        std::snprintf(name, sizeof name, "Comm Port &%d\t%s", n, *path ? path : "(no device)");
        SetMenuBarAttribute(_Menu, MENUBAR_COMMS_PORT1 + n - FIRST_MENU_PORT, ATTR_ITEM_NAME, name);
    }
}

// After every port change the unit is looked for afresh on the port
// configuration page.
void StartOverAfterPortChange(void) {
    // The page comes last because DisplayActiveTab applies the product rules from the hardware
    // information, which has to be cleared by then or the old unit's rules would be applied again.
    InitFlashController();
    ClearAllHardwareInfo();
    ForgetLastIdentifiedUnit();
    DisplayActiveTab(2);
}

// Changes only the window table's entry and has the windows brought into line with it. The tick is
// not set here: SetWindowMenuTicks is registered as the windows-shown handler.
void ToggleWindow(int window) {
    SetWindowVisible(window, !GetWindowVisible(window));
    DisplayActiveWindows();
}

}  // namespace

namespace {

// Null until SetExitQuery is called; File > Exit does nothing while it is.
void (*exitQuery)(void);

// A port change moves the marks only. Naming the port items looks the
// devices up (a scan of the device folder for each unnamed number), so it
// waits until the Comms menu opens, when the names are also at their
// freshest; a port reopened inside a job costs no scan.
void OnPortChanged(int, int, const char *) { MarkCommsMenu(GetPortNumber(0), GetPortBaudCode(0)); }

// The flag only decides whether the items are worked out again; the product and its firmware are
// read from the hardware information, not passed in.
void OnUnitIdentified(int productChanged) {
    if (productChanged) SetOptionMenuSelections();
}

}  // namespace

void RegisterUIRMenu(void) {
    SetSentenceStatsShownHandler(SetWindowMenuTicks);
    REGISTER_MENU_CALLBACK(MenuLoadConfigFile);
    REGISTER_MENU_CALLBACK(MenuSaveConfigFile);
    REGISTER_MENU_CALLBACK(MenuFileExit);
    REGISTER_MENU_CALLBACK(MenuOptionsInclusionConfig);
    REGISTER_MENU_CALLBACK(MenuOptionsPortConfig);
    REGISTER_MENU_CALLBACK(MenuOptionsTestHardware);
    REGISTER_MENU_CALLBACK(MenuOptionsVerifySends);
    REGISTER_MENU_CALLBACK(MenuOptionsColourScheme);
    REGISTER_MENU_CALLBACK(MenuSaveConnectionLog);
    REGISTER_MENU_CALLBACK(MenuCommsChange);
    REGISTER_MENU_CALLBACK(MenuCommsUserSelect);
    REGISTER_MENU_CALLBACK(MenuCommsNmeaTcp);
    REGISTER_MENU_CALLBACK(MenuCommsNmeaUdp);
    REGISTER_MENU_CALLBACK(MenuWindowQDPortStatus);
    REGISTER_MENU_CALLBACK(MenuWindowKMXPortStatus);
    REGISTER_MENU_CALLBACK(MenuWindowKMXConnectStatus);
    REGISTER_MENU_CALLBACK(MenuWindowKMXInformation);
    REGISTER_MENU_CALLBACK(MenuWindowSimulation);
    REGISTER_MENU_CALLBACK(MenuHelpQDHelp);
    REGISTER_MENU_CALLBACK(MenuHelpAboutQD);
    REGISTER_PANEL_CALLBACK(CloseAboutPanelCallback);
    SetWindowsShownHandler(SetWindowMenuTicks);
    // Opened, closed and lost can share one handler because it ignores the event's arguments and
    // asks for the port number and rate as they now stand.
    AddLinkHandler(LINK_PORT_OPENED, OnPortChanged);
    AddLinkHandler(LINK_PORT_CLOSED, OnPortChanged);
    AddLinkHandler(LINK_PORT_LOST, OnPortChanged);
    AddUnitIdentifiedHandler(OnUnitIdentified);
}

// Needs the main and About panels loaded. The menu bar has to be fetched first, since every later
// step but the version text uses it.
void InitMainMenu(void) {
    _Menu = GetPanelMenuBar(_Main);
    SetCtrlVal(_About, ABOUT_VERSION, _Version);
    SetMenuOpenCallback(_Menu, MENUBAR_COMMS, NamePortItems);
    // A settings file loaded by hand may bring another colour scheme.
    SetMenuOpenCallback(_Menu, MENUBAR_OPTIONS, SetColourSchemeMenuTicks);
    SetCommsMenuTicks();
    SetNmeaTcpMenuTicks();
    SetNmeaUdpMenuTicks();
}

// This is the full update, device lookup included; OnPortChanged calls MarkCommsMenu alone to
// avoid that cost.
void SetCommsMenuTicks(void) {
    NamePortItems();
    MarkCommsMenu(GetPortNumber(0), GetPortBaudCode(0));
}

// Clears every port and rate mark before setting the new ones, so no earlier choice stays marked.
// Port 12 with code 3 marks the user item, renames it "Comm Port 12 (change...)" and marks the
// item one after 4800. A port number outside 0 to 255 marks no port and leaves the user item's
// name alone.
void MarkCommsMenu(int portNumber, int baudCode) {
    SetMenuBarAttribute(_Menu, MENUBAR_COMMS_OFFLINE, ATTR_CHECKED, 0);
    for (int n = FIRST_MENU_PORT; n <= LAST_MENU_PORT; ++n)
        SetMenuBarAttribute(_Menu, MENUBAR_COMMS_PORT1 + n - FIRST_MENU_PORT, ATTR_CHECKED, 0);
    SetMenuBarAttribute(_Menu, MENUBAR_COMMS_USER, ATTR_CHECKED, 0);
    for (int code = FIRST_MENU_BAUD_CODE; code <= LAST_MENU_BAUD_CODE; ++code)
        SetMenuBarAttribute(_Menu, MENUBAR_COMMS_BAUD4800 + code - FIRST_MENU_BAUD_CODE, ATTR_CHECKED, 0);

    // Number 0 means offline. The user item's name is put back here and for ports 1 to 8, because
    // it may still carry the number and device of a user port that was open before.
    if (portNumber == 0) {
        SetMenuBarAttribute(_Menu, MENUBAR_COMMS_OFFLINE, ATTR_CHECKED, 1);
        SetMenuBarAttribute(_Menu, MENUBAR_COMMS_USER, ATTR_ITEM_NAME, "Comm Port x (change...)");
    } else if (portNumber >= FIRST_MENU_PORT && portNumber <= LAST_MENU_PORT) {
        SetMenuBarAttribute(_Menu, MENUBAR_COMMS_PORT1 + portNumber - FIRST_MENU_PORT, ATTR_CHECKED, 1);
        SetMenuBarAttribute(_Menu, MENUBAR_COMMS_USER, ATTR_ITEM_NAME, "Comm Port x (change...)");
    } else if (portNumber >= FIRST_USER_PORT && portNumber <= LAST_USER_PORT) {
        char name[MAX_SERIAL_PATH + 48];
        int n = std::snprintf(name, sizeof name, "Comm Port %i (change...)", portNumber);
        const char *path = GetSerialDevicePath(portNumber);
        // snprintf returns the length it wanted, not the length it wrote. Checking n first keeps
        // the start inside the buffer and stops the unsigned size from wrapping to a huge value.
        if (*path && n > 0 && n < static_cast<int>(sizeof name)) std::snprintf(name + n, sizeof name - n, "\t%s", path);
        SetMenuBarAttribute(_Menu, MENUBAR_COMMS_USER, ATTR_CHECKED, 1);
        SetMenuBarAttribute(_Menu, MENUBAR_COMMS_USER, ATTR_ITEM_NAME, name);
    }
    // The rate is marked whether or not a port is open; a code outside 2 to 7 leaves all rate
    // items unmarked.
    if (baudCode >= FIRST_MENU_BAUD_CODE && baudCode <= LAST_MENU_BAUD_CODE)
        SetMenuBarAttribute(_Menu, MENUBAR_COMMS_BAUD4800 + baudCode - FIRST_MENU_BAUD_CODE, ATTR_CHECKED, 1);
}

void SetNmeaTcpMenuTicks(void) {
    char name[NMEA_TCP_ADDRESS_LEN + 48];
    const char *address = GetNmeaTcpAddress();
    // An IPv6 address is written in brackets, as it is given.
    bool v6 = std::strchr(address, ':') != nullptr;
    std::snprintf(name, sizeof name, "Serve NMEA over &TCP\t%s%s%s:%d", v6 ? "[" : "", address, v6 ? "]" : "",
                  GetNmeaTcpPort());
    SetMenuBarAttribute(_Menu, MENUBAR_COMMS_NMEA_TCP, ATTR_ITEM_NAME, name);
    // Being enabled is not enough: the mark also needs a server that is really listening, so a
    // start that failed does not look switched on.
    SetMenuBarAttribute(_Menu, MENUBAR_COMMS_NMEA_TCP, ATTR_CHECKED, GetNmeaTcpEnabled() && NmeaTcpListening());
    // The source value is itself the offset from the "all" item, so the source items must keep the
    // order of the source numbers. MenuCommsNmeaTcp turns an item back into a source by the same
    // rule.
    for (int s = NMEA_TCP_ALL; s <= NO_NMEA_CHANNELS; ++s)
        SetMenuBarAttribute(_Menu, MENUBAR_COMMS_NMEA_TCP_ALL + s, ATTR_CHECKED, GetNmeaTcpSource() == s);
}

// Each outcome ends in SetNmeaTcpMenuTicks, so the mark shows what happened rather than what was
// asked. Switching off always returns 0 and writes nothing to the connection box.
int SwitchNmeaTcp(int on) {
    int result = 0;
    if (!on) {
        StopNmeaTcpServer();
    } else if (StartNmeaTcpServer() != 0) {
        // The switch stays off: a later try is the user's.
        StopNmeaTcpServer();
        char text[NMEA_TCP_ADDRESS_LEN + 400];
        // The error text is read after the server has been stopped, here and for the pop-up below,
        // so StopNmeaTcpServer has to leave it in place.
        std::snprintf(text, sizeof text, " NMEA over TCP: cannot listen on %s port %d: %s", GetNmeaTcpAddress(),
                      GetNmeaTcpPort(), GetNmeaTcpError());
        AddToConnStatusBox(text);
        std::snprintf(text, sizeof text, "Quaydesk cannot serve NMEA sentences on %s port %d:\n%s", GetNmeaTcpAddress(),
                      GetNmeaTcpPort(), GetNmeaTcpError());
        MessagePopup("NMEA over TCP", text);
        result = -1;
    } else {
        // Success names the port the server reports it is listening on, whereas the menu item and
        // the failure texts name the configured one.
        char text[NMEA_TCP_ADDRESS_LEN + 100];
        std::snprintf(text, sizeof text, " NMEA over TCP: serving on %s port %d", GetNmeaTcpAddress(),
                      GetNmeaTcpListeningPort());
        AddToConnStatusBox(text);
    }
    SetNmeaTcpMenuTicks();
    return result;
}

void SetNmeaUdpMenuTicks(void) {
    char name[NMEA_TCP_ADDRESS_LEN + 48];
    const char *address = GetNmeaUdpAddress();
    bool v6 = std::strchr(address, ':') != nullptr;
    std::snprintf(name, sizeof name, "Send NMEA over &UDP\t%s%s%s:%d%s", v6 ? "[" : "", address, v6 ? "]" : "",
                  GetNmeaUdpPort(), GetNmeaUdpBroadcast() ? " (broadcast)" : "");
    SetMenuBarAttribute(_Menu, MENUBAR_COMMS_NMEA_UDP, ATTR_ITEM_NAME, name);
    // As for TCP, the mark needs both the setting and a feed that is actually sending.
    SetMenuBarAttribute(_Menu, MENUBAR_COMMS_NMEA_UDP, ATTR_CHECKED, GetNmeaUdpEnabled() && NmeaUdpSending());
    for (int s = NMEA_TCP_ALL; s <= NO_NMEA_CHANNELS; ++s)
        SetMenuBarAttribute(_Menu, MENUBAR_COMMS_NMEA_UDP_ALL + s, ATTR_CHECKED, GetNmeaUdpSource() == s);
}

// Follows SwitchNmeaTcp step for step: a failed start is stopped again, logged and shown in a
// pop-up, and gives -1. Here too the error text must survive the stop.
int SwitchNmeaUdp(int on) {
    int result = 0;
    char text[NMEA_TCP_ADDRESS_LEN + 400];
    if (!on) {
        StopNmeaUdpFeed();
    } else if (StartNmeaUdpFeed() != 0) {
        StopNmeaUdpFeed();
        std::snprintf(text, sizeof text, " NMEA over UDP: cannot send to %s port %d: %s", GetNmeaUdpAddress(),
                      GetNmeaUdpPort(), GetNmeaUdpError());
        AddToConnStatusBox(text);
        std::snprintf(text, sizeof text, "Quaydesk cannot send NMEA sentences to %s port %d:\n%s", GetNmeaUdpAddress(),
                      GetNmeaUdpPort(), GetNmeaUdpError());
        MessagePopup("NMEA over UDP", text);
        result = -1;
    } else {
        std::snprintf(text, sizeof text, " NMEA over UDP: sending to %s port %d", GetNmeaUdpAddress(),
                      GetNmeaUdpPort());
        AddToConnStatusBox(text);
    }
    SetNmeaUdpMenuTicks();
    return result;
}

// Sending over UDP as the configuration file or the command line asks; a
// socket that cannot be opened is said as a listen that fails is.
void StartNmeaUdpAtStart(void) {
    // Unlike SwitchNmeaUdp, this opens no pop-up and does not call StopNmeaUdpFeed when the start
    // fails; the menu mark still stays off, as it depends on NmeaUdpSending.
    char text[300];
    if (StartNmeaUdpFeed() == 0) {
        std::fprintf(stderr, "quaydesk: sending NMEA over UDP to %s port %d\n", GetNmeaUdpAddress(), GetNmeaUdpPort());
        std::snprintf(text, sizeof text, " NMEA over UDP: sending to %s port %d", GetNmeaUdpAddress(),
                      GetNmeaUdpPort());
    } else {
        std::snprintf(text, sizeof text, " NMEA over UDP: cannot send to %s port %d: %s", GetNmeaUdpAddress(),
                      GetNmeaUdpPort(), GetNmeaUdpError());
        // The text already begins with a space, so none follows the colon in the format.
        std::fprintf(stderr, "quaydesk:%s\n", text);
    }
    AddToConnStatusBox(text);
    SetNmeaUdpMenuTicks();
}

// Reads every state again, so it can be called after any change to the windows, whatever caused
// it. The statistics and monitor items ask their own modules instead of going through windowItems.
void SetWindowMenuTicks(void) {
    for (const auto &w : windowItems) SetMenuBarAttribute(_Menu, w.item, ATTR_CHECKED, GetWindowVisible(w.window));
    SetMenuBarAttribute(_Menu, MENUBAR_WINDOW_SENTSTATS, ATTR_CHECKED, SentenceStatsShown());
    SetMenuBarAttribute(_Menu, MENUBAR_WINDOW_MONITOR, ATTR_CHECKED, SentenceMonitorShown());
}

// Picks between two rule sets by firmware, as ApplyProductRules does for the page selectors. With
// rulesFirmware at 300, version 299 takes menuBefore and 300 takes menu. A product without page
// rules returns early and leaves the dimming as it was. The rules say what is allowed, hence the
// negation for ATTR_DIMMED.
void SetOptionMenuSelections(void) {
    const HardwareInfo *info = GetHardwareInfo();
    const ProductRow &product = ProductRules(info->productId);
    if (!product.hasPageRules) return;
    const MenuRules &rule = info->firmwareVersionNumber >= product.rulesFirmware ? product.menu : product.menuBefore;
    SetMenuBarAttribute(_Menu, MENUBAR_OPTIONS_INCLUSION, ATTR_DIMMED, !rule.inclusion);
    SetMenuBarAttribute(_Menu, MENUBAR_OPTIONS_PORTCONFIG, ATTR_DIMMED, !rule.portConfig);
    SetMenuBarAttribute(_Menu, MENUBAR_OPTIONS_TEST, ATTR_DIMMED, !rule.test);
}

// Text after the number is ignored: "12x" gives 12, while "abc" gives 0 and leaves number
// untouched.
int ReadPortNumberReply(const char *reply, int *number) {
    // strtol with base 0 reads what "%i" reads, without its undefined
    // behaviour on overflow.
    char *end = nullptr;
    // strtol sets errno on overflow but never clears it, so an ERANGE left by an earlier call
    // would reject a good number.
    errno = 0;
    long value = std::strtol(reply, &end, 0);
    // An end still at the start means no digits were found. The int limits matter where long is
    // wider than int; where they are the same size, ERANGE catches the overflow.
    if (end == reply || errno == ERANGE || value < INT_MIN || value > INT_MAX) return 0;
    *number = static_cast<int>(value);
    return 1;
}

void MenuLoadConfigFile(int, int, void *, int) { UserSelectReadConfigFile(); }

void MenuSaveConfigFile(int, int, void *, int) { UserSelectWriteConfigFile(); }

void MenuFileExit(int, int, void *, int) {
    if (exitQuery) exitQuery();
}

void SetExitQuery(void (*query)(void)) { exitQuery = query; }

void MenuOptionsInclusionConfig(int, int, void *, int) { DisplayActiveTab(1); }

void MenuOptionsPortConfig(int, int, void *, int) { DisplayActiveTab(2); }

void MenuOptionsTestHardware(int, int, void *, int) { DisplayActiveTab(3); }

void MenuOptionsVerifySends(int, int, void *, int) {
    SetVerifySends(!GetVerifySends());
    SetVerifyMenuTick();
}

void MenuSaveConnectionLog(int, int, void *, int) {
    char dir[MAX_PATHNAME_LEN] = "";
    GetProjectDir(dir);
    char path[MAX_PATHNAME_LEN] = "";
    if (FileSelectPopup(dir, "connection-log.txt", "*.txt;*.log", "Save Connection Log As", VAL_SAVE_BUTTON, path) ==
        VAL_NO_FILE_SELECTED)
        return;
    // The message takes its reason from errno, so WriteLogHistory must leave it set on failure and
    // no call that could change it may come between.
    if (WriteLogHistory(path) != 0) {
        char text[MAX_PATHNAME_LEN + 200];
        std::snprintf(text, sizeof text, "The connection log could not be written to\n%s\n\n%s", path,
                      std::strerror(errno));
        MessagePopup("Save Connection Log", text);
    }
}

// The "next" item steps on by one and wraps: with four schemes, 3 becomes (3 + 1) % 4 = 0. The
// other items give the scheme by their distance from the desktop item, so their ids must follow
// the scheme numbers.
void MenuOptionsColourScheme(int, int menuItem, void *, int) {
    int scheme = menuItem == MENUBAR_OPTIONS_SCHEME_NEXT ? (GetColourScheme() + 1) % SCHEME_COUNT
                                                         : menuItem - MENUBAR_OPTIONS_SCHEME_DESKTOP;
    SetColourScheme(scheme);
    SetColourSchemeMenuTicks();
}

void SetColourSchemeMenuTicks(void) {
    for (int s = 0; s < SCHEME_COUNT; ++s)
        SetMenuBarAttribute(_Menu, MENUBAR_OPTIONS_SCHEME_DESKTOP + s, ATTR_CHECKED, GetColourScheme() == s);
}

void SetVerifyMenuTick(void) { SetMenuBarAttribute(_Menu, MENUBAR_OPTIONS_VERIFY, ATTR_CHECKED, GetVerifySends()); }

// Serves the offline, port and rate items, told apart by id range. An open passes -1 for whichever
// of port and rate the item does not choose. The 115200 item lies 5 after the 4800 one, so it
// gives code 5 + 2 = 7.
void MenuCommsChange(int, int menuItem, void *, int) {
    if (menuItem == MENUBAR_COMMS_OFFLINE)
        CloseCommPort(0);
    else if (menuItem >= MENUBAR_COMMS_PORT1 && menuItem <= MENUBAR_COMMS_PORT8)
        OpenCommPort(0, menuItem - MENUBAR_COMMS_PORT1 + FIRST_MENU_PORT, -1, OPEN_AS_USER);
    else if (menuItem >= MENUBAR_COMMS_BAUD4800 && menuItem <= MENUBAR_COMMS_BAUD115200)
        OpenCommPort(0, -1, menuItem - MENUBAR_COMMS_BAUD4800 + FIRST_MENU_BAUD_CODE, OPEN_AS_USER);
    StartOverAfterPortChange();
}

// The switch item starts the server unless it is both enabled and listening, so choosing it after
// a failed start tries again. Other items select a source, which is only stored and marked here,
// with no restart.
void MenuCommsNmeaTcp(int, int menuItem, void *, int) {
    if (menuItem == MENUBAR_COMMS_NMEA_TCP) {
        SwitchNmeaTcp(GetNmeaTcpEnabled() && NmeaTcpListening() ? 0 : 1);
        return;
    }
    SetNmeaTcpSource(menuItem - MENUBAR_COMMS_NMEA_TCP_ALL);
    SetNmeaTcpMenuTicks();
}

void MenuCommsNmeaUdp(int, int menuItem, void *, int) {
    if (menuItem == MENUBAR_COMMS_NMEA_UDP) {
        SwitchNmeaUdp(GetNmeaUdpEnabled() && NmeaUdpSending() ? 0 : 1);
        return;
    }
    SetNmeaUdpSource(menuItem - MENUBAR_COMMS_NMEA_UDP_ALL);
    SetNmeaUdpMenuTicks();
}

// The reply buffer has one byte more than the longest reply, for the terminating zero.
void MenuCommsUserSelect(int, int, void *, int) {
    char reply[PORT_REPLY_LENGTH + 1] = "";
    int answer = GenericMessagePopup("Select Comm Port number", "Enter required Comm Port number (9 and 255)", "OK",
                                     "Cancel", nullptr, reply, PORT_REPLY_LENGTH);
    if (answer == VAL_OK_BUTTON) {
        int number = 0;
        // The range is checked on the value, not the digits typed: "011" is octal 9 and is
        // accepted, "010" is 8 and is refused.
        if (ReadPortNumberReply(reply, &number) == 1 && number >= FIRST_USER_PORT && number <= LAST_USER_PORT)
            OpenCommPort(0, number, -1, OPEN_AS_USER);
        else
            MessagePopup("Error in user selection of Comm Port number",
                         "Entered Comm Port number was invalid. Please retry by entering\na number between 9 and "
                         "255. Port numbers 1 to 8 can be directly\nselected from the Comms menu options above.");
    }
    StartOverAfterPortChange();
}

void MenuWindowQDPortStatus(int, int, void *, int) { ToggleWindow(WINDOW_QDSTATUS); }

void MenuWindowKMXPortStatus(int, int, void *, int) {
    ToggleWindow(WINDOW_KMXSTATUS);
    // The plots are drawn only while shown: brought up to date at once.
    if (GetWindowVisible(WINDOW_KMXSTATUS)) DrawLoadHistory();
}

void MenuWindowKMXConnectStatus(int, int, void *, int) { ToggleWindow(WINDOW_KMXCONNEX); }

void MenuWindowKMXInformation(int, int, void *, int) { ToggleWindow(WINDOW_KMXINFO); }

void MenuWindowSimulation(int, int, void *, int) { ToggleWindow(WINDOW_SIMULATE); }

void MenuHelpQDHelp(int, int, void *, int) { ShowManual(); }

void MenuHelpAboutQD(int, int, void *, int) { InstallPopup(_About); }

// Takes down the pop-up that MenuHelpAboutQD installs; other events are ignored.
int CloseAboutPanelCallback(int, int event, void *, int, int) {
    // The window's close box closes it as well as a click does.
    if (event == EVENT_LEFT_CLICK || event == EVENT_CLOSE) RemovePopup(0);
    return 0;
}
