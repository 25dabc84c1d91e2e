#include "hardware/UnitIdentity.h"

#include <cstdio>
#include <cstring>

#include "hardware/ConnectionLog.h"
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

// The unit identified last on a port, to tell another one found there (an
// adapter put back with another unit behind it) from the same one.
struct KnownUnit {
    int port;
    int32_t productId;
    char serialNumber[sizeof info.serialNumber];
    char productName[sizeof info.productName];
};
KnownUnit known = {0, NO_PRODUCT, "", ""};
KnownUnit replaced = {0, NO_PRODUCT, "", ""};
int replacedShown;  // the unit identified is not the one identified before it here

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

// A port closed on purpose (another port or rate, the program's end): what
// is found next is not compared with the unit before. A port lost and
// reopened when its adapter is back is not closed on purpose.
void OnPortClosed(int, int, const char *) {
    known.productId = NO_PRODUCT;
    replacedShown = 0;
}

}  // namespace

void RegisterUnitIdentity(void) {
    AddLinkHandler(LINK_BUFFERS_EMPTIED, OnBuffersEmptied);
    AddLinkHandler(LINK_PORT_CLOSED, OnPortClosed);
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

void ForgetLastIdentifiedUnit(void) {
    lastIdentified.productId = NO_PRODUCT;
    known.productId = NO_PRODUCT;
    replacedShown = 0;
}

int GetReplacedUnit(const char **serialNumber, const char **productName) {
    if (!replacedShown || !detected) return 0;
    if (serialNumber) *serialNumber = replaced.serialNumber;
    if (productName) *productName = replaced.productName;
    return 1;
}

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
    detected = 1;
    detectionActive = 0;
    int port = GetPortNumber(0);
    if (port != 0 && known.port == port && known.productId != NO_PRODUCT &&
        (known.productId != info.productId || std::strcmp(known.serialNumber, info.serialNumber) != 0)) {
        replaced = known;
        replacedShown = 1;
        char line[160];
        std::snprintf(line, sizeof line, " Different unit on Comms Port %d: %s serial %s, was %s serial %s", port,
                      info.productName, info.serialNumber, replaced.productName, replaced.serialNumber);
        AddToConnStatusBox(line);
        // Nothing of the unit before is kept: what forgets a unit runs, and
        // the new one is taken as a new product.
        for (void (*handler)(void) : forgottenHandlers)
            if (handler) handler();
        productChanged = 1;
    }
    known.port = port;
    known.productId = info.productId;
    std::snprintf(known.serialNumber, sizeof known.serialNumber, "%s", info.serialNumber);
    std::snprintf(known.productName, sizeof known.productName, "%s", info.productName);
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
