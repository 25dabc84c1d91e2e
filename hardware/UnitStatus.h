// The unit's latest status: data rates and buffer levels from its
// system-status sentences ("PQVRISS"), fault reports from its error-status
// sentences ("PQVRIES"), decoded by the product's layouts; and when the last
// status came, by which a unit that falls silent is forgotten. Shown by the
// system-status panel and the error pop-up (hardware/UIRHardware), which are
// told through the handlers set below.
#pragma once

#include <cstddef>
#include <cstdint>

// The unit's latest data rates and buffer levels (system-status sentences).
struct SystemStatusInfo {
    int32_t inputRate[10];
    int32_t bufferLevel[10];
    int32_t rateSetB[9];
    int32_t rateSetA[9];
    int32_t outputRate[3];
    int32_t outputBufferLevel[3];
    int32_t outputBufferFree[3];
};

// Fields of a system-status sentence going into one array of SystemStatusInfo.
struct StatusLayoutRow {
    int layout;      // the product's StatusLayout (hardware/ProductTable.h)
    int statusType;  // field 2
    int firstField;
    int count;
    size_t offset;  // the int32 array in SystemStatusInfo
    int capacity;   // its number of entries
    int hex;        // 1: "%X", 0: "%d"
};

// Registers the module's dispatch rows and handlers with the link (start-up).
void RegisterUnitStatus(void);
// Called after the status type of a cycle that refreshes the display, and
// with the names of the faults of an error report ("EEPROM and UART").
void SetStatusShownHandler(void (*handler)(void));
void SetErrorReportHandler(void (*handler)(const char *faults));
// The faults the unit's last error report named this run ("" when none
// did), and how many reports named one.
const char *GetReportedFaults(uint32_t *reports);

void GetKMXSystemStatus(SystemStatusInfo **pointer);
// The entries a product does not report every cycle keep their values.
void ResetSystemStatusInfo(void);
// 1 and the milliseconds since the last status sentence when one has come
// since the buffers were last emptied (port opened or changed); else 0.
int GetLastStatusAge(uint32_t *ageMs);
// A detected unit that has sent no status for more than 5000 ms is
// forgotten. The caller knows when the unit may be silent for a reason.
void ForgetSilentUnit(void);

// Decoders of the sentence at the dispatcher's slot of ring 0.
void ExtractSystemStatusValues(void);
void ExtractErrorStatusValues(void);

// The layout table, for its consistency tests.
const StatusLayoutRow *GetStatusLayoutTable(int *count);
