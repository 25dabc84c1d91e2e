#include "settings/MakerInfo.h"

#include <cstdio>

namespace {

// A reserved name: no real site is quoted until one is configured.
const char kDefaultAddress[] = "www.quenstra.example";
char address[128] = "www.quenstra.example";

}  // namespace

const char *GetMakerWebAddress(void) { return address; }

void SetMakerWebAddress(const char *text) {
    std::snprintf(address, sizeof address, "%s", text != nullptr && text[0] != '\0' ? text : kDefaultAddress);
}
