// The maker's details that messages quote.
#pragma once

// The maker's web address, as the not-compatible messages end with it.
const char *GetMakerWebAddress(void);
// Replaces it (the configuration file may carry another); null or empty
// restores the default.
void SetMakerWebAddress(const char *address);
