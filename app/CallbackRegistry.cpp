/*
 * Resolves the callback names used in panel designs to the functions behind them. One constant
 * table pairs each name with a pointer in the slot for its kind, and a second list holds names
 * that may go without a function. CheckCallbackBinding asks the table first and turns to the list
 * when the table has no such name, so a name present in both counts as registered. The data is
 * constant, so lookups need no set-up call and may come in any order.
 */
#include "app/CallbackRegistry.h"

#include <cstring>

#include "app/UIRMain.h"
#include "hardware/UIRHardware.h"
#include "link/Comms.h"
#include "settings/UIRInclusion.h"
#include "settings/UIRModeIDConfig.h"
#include "settings/UIRPortConfig.h"
#include "transfer/UIRFlash.h"
#include "transfer/UIRTest.h"
#include "ui/UIRMenu.h"
#include "ui/WindowLibrary.h"

namespace {

// The # operator makes the lookup name from the function's identifier, so the two cannot drift
// apart; renaming a function therefore also changes the name a panel design must use.
#define CONTROL(fn) \
    { #fn, CALLBACK_CONTROL, fn, nullptr, nullptr }
// Leaves the control and menu slots null, so code that calls through an entry must pick the slot
// by its kind.
#define PANEL(fn) \
    { #fn, CALLBACK_PANEL, nullptr, fn, nullptr }
#define MENU(fn) \
    { #fn, CALLBACK_MENU, nullptr, nullptr, fn }

// Every callback a panel design may name. Keep sorted by module.
const CallbackEntry entries[] = {
    // app/UIRMain
    CONTROL(IdleTimerCallback),
    CONTROL(MainUpdateTimerCallback),
    CONTROL(SimUpdateTimerCallback),
    PANEL(MainPanelCallback),
    CONTROL(InclusionListTabCallback),
    CONTROL(PortConfigureTabCallback),
    CONTROL(TestHardwareTabCallback),
    CONTROL(RxDataChannelSelectCallback),
    CONTROL(QDStatusCloseCallback),
    CONTROL(SimulateCloseCallback),
    CONTROL(PlaybackNMEAFileCallback),
    CONTROL(RecordNMEAFileCallback),
    CONTROL(UpdateHardwareTOTCallback),
    CONTROL(ResetWorkEEPROMCallback),
    // hardware/UIRHardware
    CONTROL(HardwareUpdateTimerCallback),
    CONTROL(ResetConnectionStatusCallback),
    CONTROL(HardwareConnexCloseCallback),
    CONTROL(ResetHardwareInfoCallback),
    CONTROL(HardwareInfoCloseCallback),
    CONTROL(ErrorStatusOKCallback),
    CONTROL(HardwareStatusCloseCallback),
    // link/Comms
    CONTROL(SelectAutoBaudMode),
    // settings/UIRInclusion
    CONTROL(IncListChannelSelectCallback),
    CONTROL(AllIndividualBoxCallback),
    CONTROL(AllGroupBoxCallback),
    CONTROL(InclListSetAllDataCallback),
    CONTROL(InclListClearAllDataCallback),
    CONTROL(IncListResetCallback),
    CONTROL(IncListLearnTrafficCallback),
    CONTROL(IncListSendHardwareCallback),
    CONTROL(IncListGetHardwareCallback),
    // settings/UIRPortConfig
    CONTROL(BaudRateChangeCallback),
    CONTROL(RS232PcodeEnableCallback),
    CONTROL(DuplicateDeleteEnableCallback),
    CONTROL(RS232CloneModeEnableCallback),
    CONTROL(PriorityListBoxCallback),
    CONTROL(PortConfigResetCallback),
    CONTROL(PortConfigGetHardwareCallback),
    CONTROL(PortConfigSendHardwareCallback),
    // settings/UIRModeIDConfig
    CONTROL(PortConfigSendModeIDCallback),
    // transfer/UIRFlash
    CONTROL(ConnectIntervalTimerCallback),
    CONTROL(CloseFlashPopupCallback),
    // transfer/UIRTest
    CONTROL(TestHardwareMemoryCallback),
    CONTROL(TestHardwareClearCallback),
    // ui/UIRMenu
    MENU(MenuLoadConfigFile),
    MENU(MenuSaveConfigFile),
    MENU(MenuFileExit),
    MENU(MenuOptionsInclusionConfig),
    MENU(MenuOptionsPortConfig),
    MENU(MenuOptionsTestHardware),
    MENU(MenuCommsChange),
    MENU(MenuCommsUserSelect),
    MENU(MenuWindowQDPortStatus),
    MENU(MenuWindowKMXPortStatus),
    MENU(MenuWindowKMXConnectStatus),
    MENU(MenuWindowKMXInformation),
    MENU(MenuWindowSimulation),
    MENU(MenuHelpQDHelp),
    MENU(MenuHelpAboutQD),
    PANEL(CloseAboutPanelCallback),
    // ui/WindowLibrary
    PANEL(PanelMoveSnapCallback),
};

// Controls whose features are not built yet, by the callback they name.
// A feature that arrives registers its callback above and leaves this list.
// Every feature is built today; the end mark keeps the list well formed
// while it is empty.
const char *const notBuilt[] = {
    nullptr,
};
// Leaves out the end mark: the list holding just nullptr gives 1 - 1 = 0, and two names plus the
// mark would give 2. Without the mark the last name would go uncounted.
const int notBuiltCount = static_cast<int>(sizeof notBuilt / sizeof notBuilt[0]) - 1;

}  // namespace

// Compares names exactly, including case, and needs a non-null name. The result points into the
// constant table, so it stays valid for the whole run and is not the caller's to free.
const CallbackEntry *FindCallback(const char *name) {
    for (const CallbackEntry &e : entries)
        if (std::strcmp(e.name, name) == 0) return &e;
    return nullptr;
}

// This table has no end mark, so a caller must stop at the count.
const CallbackEntry *GetCallbackEntries(int *count) {
    *count = static_cast<int>(sizeof entries / sizeof entries[0]);
    return entries;
}

// The loop runs by count because strcmp must not be handed the null end mark.
bool IsCallbackNotBuilt(const char *name) {
    for (int i = 0; i < notBuiltCount; ++i)
        if (std::strcmp(notBuilt[i], name) == 0) return true;
    return false;
}

const char *const *GetNotBuiltCallbacks(int *count) {
    *count = notBuiltCount;
    return notBuilt;
}

// A name found under another kind is reported as such rather than as unknown: MenuFileExit asked
// for as CALLBACK_CONTROL gives BINDING_WRONG_KIND.
CallbackBinding CheckCallbackBinding(const char *name, CallbackKind kind) {
    const CallbackEntry *e = FindCallback(name);
    if (e) return e->kind == kind ? BINDING_REGISTERED : BINDING_WRONG_KIND;
    return IsCallbackNotBuilt(name) ? BINDING_NOT_BUILT : BINDING_UNKNOWN;
}
