#include "hardware/ProductTable.h"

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

// clang-format off
const ProductRow products[] = {
    // KMX-B: decimal status types 1 and 2, large buffers, its own baud rules,
    // the inclusion list through the bootloader.
    {0, "KMX-B (0)", INFO_KMXB, STATUS_KMXB, ERRORS_EEPROM_RAM_UART,
     1, 1, 2880, {2048, 2048}, 0, 2048, OUTPUT_BUFFER_LEVEL_PERCENT,
     BAUD_KMXB,
     1, 0, PAGES_ALL, PAGES_ALL, MENU_ALL, MENU_ALL, 0,
     "1.12", NEVER_FIRMWARE, INCLUSION_BOOTLOADER, 112},
    {3, "KMX-C (3)", INFO_KMXC, STATUS_LATER, ERRORS_EEPROM_WATCHDOG,
     1, 1, 90, {31, 4}, 310, 7, OUTPUT_BUFFER_USED_PERCENT,
     BAUD_SHARED_CHANNEL_1,
     1, 0, PAGES_KMXC, PAGES_KMXC, MENU_NONE, MENU_NONE, 0,
     "3.10", NEVER_FIRMWARE, INCLUSION_NONE, NEVER_FIRMWARE},
    {4, "PVX-A (4)", INFO_KMXC, STATUS_LATER, ERRORS_EEPROM_WATCHDOG,
     1, 1, 90, {31, 4}, 310, 7, OUTPUT_BUFFER_USED_PERCENT,
     BAUD_SHARED_CHANNEL_1,
     1, 0, PAGES_KMXC, PAGES_KMXC, MENU_NONE, MENU_NONE, 0,
     "3.10", NEVER_FIRMWARE, INCLUSION_NONE, NEVER_FIRMWARE},
    // KMX-CT: identified and its status shown, but its error reports are
    // refused and every other rule keeps what the previous unit left.
    {6, "KMX-CT (6)", INFO_KMXC, STATUS_LATER, ERRORS_REFUSED,
     0, 0, 0, {0, 0}, 0, 0, OUTPUT_BUFFER_NOT_WRITTEN,
     BAUD_NOT_TAKEN,
     0, 0, PAGES_NONE, PAGES_NONE, MENU_NONE, MENU_NONE, 0,
     nullptr, NEVER_FIRMWARE, INCLUSION_NONE, NEVER_FIRMWARE},
    // KMX-D: the inclusion page and list from firmware 1070, the mode
    // button from 1080.
    {10, "KMX-D (10)", INFO_KMXD, STATUS_LATER, ERRORS_EEPROM_WATCHDOG,
     1, 1, 120, {1, 1}, 0, 1, OUTPUT_BUFFER_FREE_RAW,
     BAUD_SHARED_CHANNEL_1,
     1, 1070, PAGES_KMXD_NO_LIST, PAGES_KMXD_WITH_LIST, MENU_NONE, MENU_INCLUSION, 1,
     nullptr, 1080, INCLUSION_SENTENCES, 1070},
    // Product 11: decoded as a KMX-D but nameless; its status and error
    // reports are refused and it keeps what the previous unit left.
    {11, nullptr, INFO_KMXD, STATUS_REFUSED, ERRORS_REFUSED,
     0, 0, 0, {0, 0}, 0, 0, OUTPUT_BUFFER_NOT_WRITTEN,
     BAUD_NOT_TAKEN,
     0, 0, PAGES_NONE, PAGES_NONE, MENU_NONE, MENU_NONE, 0,
     nullptr, NEVER_FIRMWARE, INCLUSION_NONE, NEVER_FIRMWARE},
    {13, "KMX-DF (13)", INFO_KMXD, STATUS_LATER, ERRORS_EEPROM_WATCHDOG,
     1, 1, 120, {1, 1}, 0, 1, OUTPUT_BUFFER_FREE_RAW,
     BAUD_SHARED_CHANNEL_1,
     1, 0, PAGES_KMXD_NO_LIST, PAGES_KMXD_NO_LIST, MENU_NONE, MENU_NONE, 1,
     nullptr, NEVER_FIRMWARE, INCLUSION_NONE, NEVER_FIRMWARE},
    // No unit: the start-up state. Its buffer lengths are a KMX-C's.
    {NO_PRODUCT, nullptr, INFO_REFUSED, STATUS_REFUSED, ERRORS_REFUSED,
     1, 1, 90, {31, 4}, 310, 7, OUTPUT_BUFFER_LEVEL_PERCENT,
     BAUD_NOT_TAKEN,
     1, 0, PAGES_NONE, PAGES_NONE, MENU_NONE, MENU_NONE, 0,
     nullptr, NEVER_FIRMWARE, INCLUSION_NONE, NEVER_FIRMWARE},
};

// Any ID the table does not list: refused everywhere, changes nothing.
const ProductRow unlisted =
    {-1, nullptr, INFO_REFUSED, STATUS_REFUSED, ERRORS_REFUSED,
     0, 0, 0, {0, 0}, 0, 0, OUTPUT_BUFFER_NOT_WRITTEN,
     BAUD_NOT_TAKEN,
     0, 0, PAGES_NONE, PAGES_NONE, MENU_NONE, MENU_NONE, 0,
     nullptr, NEVER_FIRMWARE, INCLUSION_NONE, NEVER_FIRMWARE};
// clang-format on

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

const ProductRow *GetProductTable(int *count) {
    *count = static_cast<int>(sizeof products / sizeof products[0]);
    return products;
}
