// What the tool does differently for each product: one row per product ID.
//
// Every module that treats products differently (status and error
// decoding, the hardware-information layouts, the system-status display,
// the port-configuration rules, the pages and the Options menu, the
// firmware checks of the send jobs and their refusals, the inclusion job's
// route) reads its row here instead of keeping its own list or thresholds;
// tests/product_table_test.cpp states each product's rules as literals, so a
// changed row fails there. Products are not uniform across modules: product
// 11 is decoded as a KMX-D but has no name and its status is refused;
// product 6 has status but no error reports; the rows say so column by
// column.
#pragma once

#include <cstdint>

enum { NO_PRODUCT = 65535 };  // productId when no unit is identified

// Firmware threshold of a feature the product does not have.
enum : int32_t { NEVER_FIRMWARE = INT32_MAX };

// Layout of the type "S" hardware-information sentence.
enum InfoLayout : int8_t { INFO_REFUSED, INFO_KMXB, INFO_KMXC, INFO_KMXD };

// Layout of the "PQVRISS" status sentence: the KMX-B's types 1 and 2, or
// the later products' types 3, 4 and 5.
enum StatusLayout : int8_t { STATUS_REFUSED, STATUS_KMXB, STATUS_LATER };

// Fault flags of the "PQVRIES" error sentence.
enum ErrorLayout : int8_t { ERRORS_REFUSED, ERRORS_EEPROM_RAM_UART, ERRORS_EEPROM_WATCHDOG };

// How the system-status panel shows the two output buffers.
enum OutputBufferShown : int8_t {
    OUTPUT_BUFFER_NOT_WRITTEN,
    OUTPUT_BUFFER_LEVEL_PERCENT,  // outputBufferLevel against the buffer length
    OUTPUT_BUFFER_USED_PERCENT,   // length minus outputBufferFree, against the length
    OUTPUT_BUFFER_FREE_RAW,       // outputBufferFree as it comes
};

// Which baud-rate changes on the port-configuration page the product takes.
enum BaudRules : int8_t {
    BAUD_NOT_TAKEN,         // the ring moves, the edited copy does not
    BAUD_KMXB,              // channel 2 at 57600 limits the others; channel 1 shares the combined output
    BAUD_SHARED_CHANNEL_1,  // channel 1 shares the combined output
};

// How an inclusion list reaches the unit.
enum InclusionRoute : int8_t { INCLUSION_NONE, INCLUSION_BOOTLOADER, INCLUSION_SENTENCES };

// What the port-configuration page offers: 1 shown or enabled, 0 hidden or
// dimmed.
struct PageRules {
    int8_t inclusionSelector, testSelector;
    int8_t ring0, rings1to4, pcode, duplicateDelete, cloneMode, priority;
};

// The Options menu items: 1 enabled, 0 dimmed.
struct MenuRules {
    int8_t inclusion, portConfig, test;
};

// The pop-up that refuses a job for firmware older than the job needs.
struct FirmwareRefusal {
    const char *title;
    const char *text;  // the page may add the maker's web address
};

// One product's rules. A column a row does not name keeps the default
// given here, which is always "the product does not have it": refused,
// nothing shown, nothing changed, no firmware reaches it.
struct ProductRow {
    int32_t productId = -1;
    const char *name = nullptr;  // productName; nullptr keeps whatever the record held
    InfoLayout infoLayout = INFO_REFUSED;
    StatusLayout statusLayout = STATUS_REFUSED;
    ErrorLayout errorLayout = ERRORS_REFUSED;

    // System-status display. A product without byte rates keeps those of
    // the previous unit; a product without buffer lengths keeps its lengths.
    int8_t hasByteRates = 0;  // byte rates computed and output loads shown
    int8_t hasBufferLengths = 0;
    int32_t inputBufferLength = 0;       // each of channels 0..4
    int32_t outputBufferLength[2] = {};  // output 1 from bufferFirmware on
    uint32_t bufferFirmware = 0;         // unsigned comparison
    int32_t outputBuffer1Before = 0;     // output 1 below bufferFirmware
    OutputBufferShown outputBufferShown = OUTPUT_BUFFER_NOT_WRITTEN;

    BaudRules baudRules = BAUD_NOT_TAKEN;

    // Pages and Options menu: rulesBefore below rulesFirmware, rules from
    // it on. A product without them leaves what the previous unit set.
    int8_t hasPageRules = 0;
    int32_t rulesFirmware = 0;
    PageRules pagesBefore = {}, pages = {};
    MenuRules menuBefore = {}, menu = {};
    int8_t ring4StyleCleared = 0;  // the channel-4 ring's style attribute set to 0

    // Firmware the jobs need, and what the user is told below it.
    const char *portConfigFirmware = nullptr;  // text comparison; nullptr: no check
    FirmwareRefusal portConfigRefusal = {};
    int32_t modeFirmware = NEVER_FIRMWARE;  // mode button and mode change; NEVER_FIRMWARE: no mode button
    FirmwareRefusal modeRefusal = {};
    InclusionRoute inclusionRoute = INCLUSION_NONE;
    int32_t inclusionFirmware = NEVER_FIRMWARE;  // NEVER_FIRMWARE: no inclusion list
    const char *inclusionJobLine = nullptr;      // logged first when an inclusion job starts
};

// The row of a product ID, or nullptr for an ID the table does not list.
const ProductRow *FindProduct(int productId);
// The row of a product ID; an unlisted ID gets the row of a product that
// is refused everywhere and changes nothing.
const ProductRow &ProductRules(int productId);
// Whether a firmware number reaches a threshold of the table; never for
// NEVER_FIRMWARE, whatever the number.
bool FirmwareReaches(int32_t firmware, int32_t threshold);
// Whether a product that has a feature runs firmware too old for it: never
// for NEVER_FIRMWARE, where there is nothing to update to.
bool FirmwareBelow(int32_t firmware, int32_t threshold);
// Whether a firmware version text is below the product's threshold for
// sending a port configuration. Versions compare as text, character by
// character ("1.2" is above "1.10"); a product without a threshold passes.
bool PortConfigFirmwareBelow(const ProductRow &product, const char *firmwareVersion);
// Whether an inclusion-list job for the product starts by looking for the
// unit's bootloader. Only a product that takes the list as sentences is sent
// it through its running firmware; a product without a route goes the
// bootloader way too, and nothing is sent to it at the end.
bool InclusionJobUsesBootloader(const ProductRow &product);
// The one refusal for an inclusion list, whatever the product: it names the
// first firmware that took a list, the KMX-B's.
const FirmwareRefusal &InclusionRefusal(void);
// The whole table, for its consistency tests.
const ProductRow *GetProductTable(int *count);
