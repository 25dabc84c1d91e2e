// The vessel's name and the installer's, kept in the configuration file
// for the commissioning report.
#pragma once

enum { REPORT_DETAIL_LEN = 120 };

const char *GetVesselName(void);
const char *GetInstallerName(void);
// Longer texts are cut; the characters that separate or end the file's
// fields ("," ";" "=" and line ends) become blanks.
void SetVesselName(const char *name);
void SetInstallerName(const char *name);
