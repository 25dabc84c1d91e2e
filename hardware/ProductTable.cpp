#include "hardware/ProductTable.h"

#include <cstring>

namespace {

// Page and menu rules, named for reading the table.
constexpr PageRules PAGES_ALL = {1, 1, 1, 1, 1, 1, 1, 1};
constexpr PageRules PAGES_NONE = {0, 0, 0, 0, 0, 0, 0, 0};
constexpr PageRules PAGES_KMXC = {0, 0, 1, 0, 1, 1, 0, 0};            // port 0 rate, P-code and duplicates only
constexpr PageRules PAGES_KMXD_NO_LIST = {0, 0, 1, 1, 1, 1, 0, 1};    // no inclusion page, no clone mode
constexpr PageRules PAGES_KMXD_WITH_LIST = {1, 0, 1, 1, 1, 1, 1, 1};  // inclusion page, no test page
constexpr MenuRules MENU_ALL = {1, 1, 1};
constexpr MenuRules MENU_NONE = {0, 0, 0};
constexpr MenuRules MENU_INCLUSION = {1, 0, 0};

// The firmware refusals, named for the rows that use them.
constexpr FirmwareRefusal KMXB_PORT_CONFIG_REFUSAL = {
    "KMX-B: Port Configuration transfer to hardware",
    "KMX-B's Port Configuration is not compatible.\n\nPlease update KMX-B's firmware to version 1.12 (or "
    "above)\nusing the KMX-B Flashwright available from the Quenstra\nwebsite"};
constexpr FirmwareRefusal KMXC_PORT_CONFIG_REFUSAL = {
    "KMX-C/PVX-A: Port Configuration transfer to hardware",
    "KMX-C/PVX-A Port Configuration is not compatible.\n\nPlease update units firmware to version 3.10 (or "
    "above)\nusing the KMX-C or PVX-A Quenpatch available from the Quenstra\nwebsite"};
constexpr FirmwareRefusal KMXD_MODE_REFUSAL = {
    "KMX-D: Change To/From Autoswitch",
    "KMX-D's Operating Mode Configuration is not compatible.\n\nPlease update KMX-D's firmware to version 1.080 "
    "(or above)\nusing the KMX-D Flashwright available from the Quenstra\nwebsite"};
constexpr FirmwareRefusal INCLUSION_REFUSAL = {
    "Inclusion List transfer to hardware",
    "Hardware's Inclusion List is not compatible.\n\nPlease update hardware to version 1.12 (or above) using\nthe "
    "Flashwright available from the Quenstra website."};

// A column a row does not name has its default: the product does not have
// it (see ProductRow).
const ProductRow products[] = {
    // KMX-B: decimal status types 1 and 2, large buffers, its own baud rules,
    // the inclusion list through the bootloader.
    {
        .productId = 0,
        .name = "KMX-B (0)",
        .infoLayout = INFO_KMXB,
        .statusLayout = STATUS_KMXB,
        .errorLayout = ERRORS_EEPROM_RAM_UART,
        .hasByteRates = 1,
        .hasBufferLengths = 1,
        .inputBufferLength = 2880,
        .outputBufferLength = {2048, 2048},
        .bufferFirmware = 0,
        .outputBuffer1Before = 2048,
        .outputBufferShown = OUTPUT_BUFFER_LEVEL_PERCENT,
        .baudRules = BAUD_KMXB,
        .hasPageRules = 1,
        .rulesFirmware = 0,
        .pagesBefore = PAGES_ALL,
        .pages = PAGES_ALL,
        .menuBefore = MENU_ALL,
        .menu = MENU_ALL,
        .portConfigFirmware = "1.12",
        .portConfigRefusal = KMXB_PORT_CONFIG_REFUSAL,
        .inclusionRoute = INCLUSION_BOOTLOADER,
        .inclusionFirmware = 112,
        .inclusionJobLine = " New KMX-B Inclusion List data download.",
    },
    {
        .productId = 3,
        .name = "KMX-C (3)",
        .infoLayout = INFO_KMXC,
        .statusLayout = STATUS_LATER,
        .errorLayout = ERRORS_EEPROM_WATCHDOG,
        .hasByteRates = 1,
        .hasBufferLengths = 1,
        .inputBufferLength = 90,
        .outputBufferLength = {31, 4},
        .bufferFirmware = 310,
        .outputBuffer1Before = 7,
        .outputBufferShown = OUTPUT_BUFFER_USED_PERCENT,
        .baudRules = BAUD_SHARED_CHANNEL_1,
        .hasPageRules = 1,
        .rulesFirmware = 0,
        .pagesBefore = PAGES_KMXC,
        .pages = PAGES_KMXC,
        .menuBefore = MENU_NONE,
        .menu = MENU_NONE,
        .portConfigFirmware = "3.10",
        .portConfigRefusal = KMXC_PORT_CONFIG_REFUSAL,
    },
    {
        .productId = 4,
        .name = "PVX-A (4)",
        .infoLayout = INFO_KMXC,
        .statusLayout = STATUS_LATER,
        .errorLayout = ERRORS_EEPROM_WATCHDOG,
        .hasByteRates = 1,
        .hasBufferLengths = 1,
        .inputBufferLength = 90,
        .outputBufferLength = {31, 4},
        .bufferFirmware = 310,
        .outputBuffer1Before = 7,
        .outputBufferShown = OUTPUT_BUFFER_USED_PERCENT,
        .baudRules = BAUD_SHARED_CHANNEL_1,
        .hasPageRules = 1,
        .rulesFirmware = 0,
        .pagesBefore = PAGES_KMXC,
        .pages = PAGES_KMXC,
        .menuBefore = MENU_NONE,
        .menu = MENU_NONE,
        .portConfigFirmware = "3.10",
        .portConfigRefusal = KMXC_PORT_CONFIG_REFUSAL,
    },
    // KMX-CT: identified and its status shown, but its error reports are
    // refused and every other rule keeps what the previous unit left.
    {
        .productId = 6,
        .name = "KMX-CT (6)",
        .infoLayout = INFO_KMXC,
        .statusLayout = STATUS_LATER,
    },
    // KMX-D: the inclusion page and list from firmware 1070, the mode
    // button from 1080.
    {
        .productId = 10,
        .name = "KMX-D (10)",
        .infoLayout = INFO_KMXD,
        .statusLayout = STATUS_LATER,
        .errorLayout = ERRORS_EEPROM_WATCHDOG,
        .hasByteRates = 1,
        .hasBufferLengths = 1,
        .inputBufferLength = 120,
        .outputBufferLength = {1, 1},
        .bufferFirmware = 0,
        .outputBuffer1Before = 1,
        .outputBufferShown = OUTPUT_BUFFER_FREE_RAW,
        .baudRules = BAUD_SHARED_CHANNEL_1,
        .hasPageRules = 1,
        .rulesFirmware = 1070,
        .pagesBefore = PAGES_KMXD_NO_LIST,
        .pages = PAGES_KMXD_WITH_LIST,
        .menuBefore = MENU_NONE,
        .menu = MENU_INCLUSION,
        .ring4StyleCleared = 1,
        .modeFirmware = 1080,
        .modeRefusal = KMXD_MODE_REFUSAL,
        .inclusionRoute = INCLUSION_SENTENCES,
        .inclusionFirmware = 1070,
        .inclusionJobLine = " New KMX-D Inclusion List data download.",
    },
    // Product 11: decoded as a KMX-D but nameless; its status and error
    // reports are refused and it keeps what the previous unit left.
    {
        .productId = 11,
        .infoLayout = INFO_KMXD,
    },
    {
        .productId = 13,
        .name = "KMX-DF (13)",
        .infoLayout = INFO_KMXD,
        .statusLayout = STATUS_LATER,
        .errorLayout = ERRORS_EEPROM_WATCHDOG,
        .hasByteRates = 1,
        .hasBufferLengths = 1,
        .inputBufferLength = 120,
        .outputBufferLength = {1, 1},
        .bufferFirmware = 0,
        .outputBuffer1Before = 1,
        .outputBufferShown = OUTPUT_BUFFER_FREE_RAW,
        .baudRules = BAUD_SHARED_CHANNEL_1,
        .hasPageRules = 1,
        .rulesFirmware = 0,
        .pagesBefore = PAGES_KMXD_NO_LIST,
        .pages = PAGES_KMXD_NO_LIST,
        .menuBefore = MENU_NONE,
        .menu = MENU_NONE,
        .ring4StyleCleared = 1,
    },
    // No unit: the start-up state. Its buffer lengths are a KMX-C's, and
    // its pages and menu offer nothing.
    {
        .productId = NO_PRODUCT,
        .hasByteRates = 1,
        .hasBufferLengths = 1,
        .inputBufferLength = 90,
        .outputBufferLength = {31, 4},
        .bufferFirmware = 310,
        .outputBuffer1Before = 7,
        .outputBufferShown = OUTPUT_BUFFER_LEVEL_PERCENT,
        .hasPageRules = 1,
        .rulesFirmware = 0,
        .pagesBefore = PAGES_NONE,
        .pages = PAGES_NONE,
        .menuBefore = MENU_NONE,
        .menu = MENU_NONE,
    },
};

// Any ID the table does not list: refused everywhere, changes nothing.
const ProductRow unlisted = {.productId = -1};

}  // namespace

const ProductRow *FindProduct(int productId) {
    for (const ProductRow &p : products)
        if (p.productId == productId) return &p;
    return nullptr;
}

const ProductRow &ProductRules(int productId) {
    const ProductRow *p = FindProduct(productId);
    return p ? *p : unlisted;
}

bool FirmwareReaches(int32_t firmware, int32_t threshold) {
    return threshold != NEVER_FIRMWARE && firmware >= threshold;
}

bool FirmwareBelow(int32_t firmware, int32_t threshold) { return threshold != NEVER_FIRMWARE && firmware < threshold; }

bool PortConfigFirmwareBelow(const ProductRow &product, const char *firmwareVersion) {
    return product.portConfigFirmware != nullptr && std::strcmp(firmwareVersion, product.portConfigFirmware) < 0;
}

bool InclusionJobUsesBootloader(const ProductRow &product) { return product.inclusionRoute != INCLUSION_SENTENCES; }

const FirmwareRefusal &InclusionRefusal(void) { return INCLUSION_REFUSAL; }

const ProductRow *GetProductTable(int *count) {
    *count = static_cast<int>(sizeof products / sizeof products[0]);
    return products;
}
