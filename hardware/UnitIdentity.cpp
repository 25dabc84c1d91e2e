/*
 * Keeps the record of the connected unit and tells other modules when a unit is identified or
 * forgotten. A new record is stored with SetHardwareInfo first and then announced with
 * ReportUnitIdentified, because handlers read it back through GetHardwareInfo. Clearing saves an
 * identified record together with its port, so it can still be consulted while that port stays in
 * use.
 */
#include "hardware/UnitIdentity.h"

#include "link/Comms.h"
#include "link/LinkEvents.h"

namespace {

HardwareInfo info = {"", "", "", "", 0, "", "", "", "", "", "", 0, 0, NO_PRODUCT};
// The unit identified last on the port in use, kept when it is forgotten.
HardwareInfo lastIdentified = {"", "", "", "", 0, "", "", "", "", "", "", 0, 0, NO_PRODUCT};
int lastIdentifiedPort;

// Kept apart from the record: resetting the detection leaves info as it is.
int detected;
int detectionActive;

void (*identifiedHandlers[MAX_UNIT_HANDLERS])(int productChanged);
void (*forgottenHandlers[MAX_UNIT_HANDLERS])(void);

// Slots fill from the front and are not freed, so the first null ends the search for a duplicate.
// A handler already listed gives 0 and is not added twice; a full table gives -1.
template <typename Handler>
int AddHandler(Handler (&table)[MAX_UNIT_HANDLERS], Handler handler) {
    for (Handler &slot : table) {
        if (slot == handler) return 0;
        if (slot == nullptr) {
            slot = handler;
            return 0;
        }
    }
    return -1;
}

void OnBuffersEmptied(int, int, const char *) { ResetHardwareDetection(); }

}  // namespace

void RegisterUnitIdentity(void) {
    AddLinkHandler(LINK_BUFFERS_EMPTIED, OnBuffersEmptied);
    SetUnitIdentifiedQuery(GetHardwareDetection);
}

const HardwareInfo *GetHardwareInfo(void) { return &info; }

const HardwareInfo *GetLastIdentifiedHardwareInfo(void) {
    if (info.productId != NO_PRODUCT) return &info;
    // A saved record counts only on the port it came from. Otherwise the empty current record is
    // returned, so the result is not null.
    if (lastIdentified.productId != NO_PRODUCT && lastIdentifiedPort != 0 && lastIdentifiedPort == GetPortNumber(0))
        return &lastIdentified;
    return &info;
}

// The product ID alone marks the saved record as valid.
void ForgetLastIdentifiedUnit(void) { lastIdentified.productId = NO_PRODUCT; }

int GetIncListProgCount(void) { return info.incListProgCount; }

void SetHardwareInfo(const HardwareInfo &next) { info = next; }

int GetHardwareDetection(void) { return detected; }
int GetHardwareDetectionActive(void) { return detectionActive; }
void SetHardwareDetectionActive(int value) { detectionActive = value; }

void ResetHardwareDetection(void) {
    detected = 0;
    detectionActive = 0;
}

void ReportUnitIdentified(int productChanged) {
    // Set before the handlers run, so that they already see the unit as detected.
    detected = 1;
    detectionActive = 0;
    for (auto handler : identifiedHandlers)
        if (handler) handler(productChanged);
}

void ClearAllHardwareInfo(void) {
    // A second clear in a row finds no product and so leaves the saved record alone.
    if (info.productId != NO_PRODUCT) {
        lastIdentified = info;
        lastIdentifiedPort = GetPortNumber(0);
    }
    char *texts[] = {info.serialNumber,  info.hardwareVersion,  info.firmwareDate, info.firmwareVersion,
                     info.secondaryDate, info.secondaryVersion, info.upTime,       info.auxiliaryVersion,
                     info.productName,   info.counterList};
    for (char *t : texts) t[0] = 0;
    info.firmwareVersionNumber = 0;
    info.upTimeSeconds = 0;
    info.incListProgCount = 0;
    info.productId = NO_PRODUCT;
    ResetHardwareDetection();
    for (void (*handler)(void) : forgottenHandlers)
        if (handler) handler();
}

int AddUnitIdentifiedHandler(void (*handler)(int productChanged)) { return AddHandler(identifiedHandlers, handler); }

int AddUnitForgottenHandler(void (*handler)(void)) { return AddHandler(forgottenHandlers, handler); }
