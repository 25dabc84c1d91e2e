// What the tool does differently for each product: one row per product ID.
//
// Every module that treats products differently (status and error
// decoding, the hardware-information layouts, the system-status display,
// the port-configuration rules, the pages and the Options menu, the
// firmware checks of the send jobs) reads its row here instead of keeping
// its own list. Products are not uniform across modules: product 11 is
// decoded as a KMX-D but has no name and its status is refused; product 6
// has status but no error reports; the rows say so column by column.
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

struct ProductRow {
    int32_t productId;
    const char *name;  // productName; nullptr keeps whatever the record held
    InfoLayout infoLayout;
    StatusLayout statusLayout;
    ErrorLayout errorLayout;

    // System-status display. A product without byte rates keeps those of
    // the previous unit; a product without buffer lengths keeps its lengths.
    int8_t hasByteRates;  // byte rates computed and output loads shown
    int8_t hasBufferLengths;
    int32_t inputBufferLength;      // each of channels 0..4
    int32_t outputBufferLength[2];  // output 1 from bufferFirmware on
    uint32_t bufferFirmware;        // unsigned comparison
    int32_t outputBuffer1Before;    // output 1 below bufferFirmware
    OutputBufferShown outputBufferShown;

    BaudRules baudRules;

    // Pages and Options menu: rulesBefore below rulesFirmware, rules from
    // it on. A product without them leaves what the previous unit set.
    int8_t hasPageRules;
    int32_t rulesFirmware;
    PageRules pagesBefore, pages;
    MenuRules menuBefore, menu;
    int8_t ring4StyleCleared;  // the channel-4 ring's style attribute set to 0

    // Firmware the jobs need.
    const char *portConfigFirmware;  // text comparison; nullptr: no check
    int32_t modeFirmware;            // mode button and mode change; NEVER_FIRMWARE: no mode button
    InclusionRoute inclusionRoute;
    int32_t inclusionFirmware;  // NEVER_FIRMWARE: no inclusion list
};

// The row of a product ID, or nullptr for an ID the table does not list.
const ProductRow *FindProduct(int productId);
// The row of a product ID; an unlisted ID gets the row of a product that
// is refused everywhere and changes nothing.
const ProductRow &ProductRules(int productId);
// Whether a firmware number reaches a threshold of the table; never for
// NEVER_FIRMWARE, whatever the number.
bool FirmwareReaches(int32_t firmware, int32_t threshold);
// The whole table, for its consistency tests.
const ProductRow *GetProductTable(int *count);
