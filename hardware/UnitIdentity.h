// The attached unit's identity: what the rest of the program asks about the
// unit (product, serial number, versions, build dates, running time,
// counters), whether it is detected, and the unit identified last on the
// port in use. The hardware-information decoder fills it; the panels and
// the rules of the pages and jobs read it.
#pragma once

#include <cstdint>

#include "hardware/ProductTable.h"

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

const HardwareInfo *GetHardwareInfo(void);
// The identified unit or, while none is, the one identified last on the port
// in use (a unit in its bootloader sends no status and is forgotten); its
// productId is NO_PRODUCT when there is neither.
const HardwareInfo *GetLastIdentifiedHardwareInfo(void);
// After a port change the unit last identified is someone else's.
void ForgetLastIdentifiedUnit(void);
// 1 while the unit identified is another than the one identified before it
// on the same port (product or serial number differ), with that one's serial
// number and product name; 0 otherwise.
int GetReplacedUnit(const char **serialNumber, const char **productName);
int GetIncListProgCount(void);
// Replaces the record: the decoder changes the values a sentence carries.
void SetHardwareInfo(const HardwareInfo &info);

// Registers the module's handlers with the link (start-up): emptied buffers
// reset detection, and the rate search asks here whether a unit is detected.
void RegisterUnitIdentity(void);

// ---- Detection ----
int GetHardwareDetection(void);        // 1 once a hardware-information sentence identified the unit
int GetHardwareDetectionActive(void);  // 1 while a request for it is outstanding
void SetHardwareDetectionActive(int value);
void ResetHardwareDetection(void);

// The decoder has identified the unit: it is detected, no request is
// outstanding any more, and every identified handler is called with
// productChanged (1 when the product differs from the record's before).
// Another unit than the one identified before on the same port (product or
// serial number) is logged, the forgotten handlers run first, and
// productChanged is 1: it is taken as a new unit.
void ReportUnitIdentified(int productChanged);
// Forgets the unit: the record is emptied (an identified unit is kept as the
// last identified one), detection is reset, then every forgotten handler is
// called.
void ClearAllHardwareInfo(void);

// Handlers are called in the order added. 0, or -1 when the table is full;
// a handler added twice is called once.
enum { MAX_UNIT_HANDLERS = 8 };
int AddUnitIdentifiedHandler(void (*handler)(int productChanged));
int AddUnitForgottenHandler(void (*handler)(void));
