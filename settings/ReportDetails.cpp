/*
 * Keeps two texts in fixed static buffers, empty until set, and cleans each one as it is stored.
 */
#include "settings/ReportDetails.h"

#include <cstdio>

namespace {

char vessel[REPORT_DETAIL_LEN + 1];
char installer[REPORT_DETAIL_LEN + 1];

void Keep(char *to, const char *from) {
    // A null pointer is stored as empty text.
    std::snprintf(to, REPORT_DETAIL_LEN + 1, "%s", from ? from : "");
    for (char *c = to; *c; ++c)
        if (*c == ',' || *c == ';' || *c == '=' || *c == '\r' || *c == '\n') *c = ' ';
}

}  // namespace

const char *GetVesselName(void) { return vessel; }
const char *GetInstallerName(void) { return installer; }
void SetVesselName(const char *name) { Keep(vessel, name); }
void SetInstallerName(const char *name) { Keep(installer, name); }
