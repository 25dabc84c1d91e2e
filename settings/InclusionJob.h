// The inclusion list's transfer job: the edited list sent as the attached
// product takes it (download lines for a KMX-B's bootloader, sentences for
// a KMX-D), read back and compared once the unit took it, and committed as
// the confirmed copy when the two agree.
#pragma once

// Registers the job with the transfer jobs (start-up).
void RegisterInclusionJob(void);
