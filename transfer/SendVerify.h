// Verified sends: once the unit has acknowledged a port configuration, an
// operating mode or an inclusion list, it is asked for what it now holds
// (the requests it answers anyway: "PQVRRPC", the hardware information,
// "PQVRRIL"), and that is compared with what was sent. Runs inside the
// send job, after every wait the send itself takes; the job succeeds only
// when the two agree. An option, kept in the configuration file, turns the
// read-back off.
#pragma once

enum {
    VERIFY_AGREES = 1,
    VERIFY_NO_REPLY = -50,  // no usable read-back: what the unit holds is not known
    VERIFY_DIFFERS = -51,   // the unit holds something else; the edits stay unsent
};

// 1 (the default): sends are read back; 0: a send ends with its
// acknowledgement.
int GetVerifySends(void);
void SetVerifySends(int on);
// Why the last read-back that did not agree failed, in a line for the
// job's panel ("Not verified: the unit holds Duplicate deletion on").
const char *GetVerifyFailureText(void);

// The port configuration read back and compared with the edited copy,
// which was sent. On a difference the unit's configuration becomes the
// confirmed copy and the edits stay marked unsent.
int VerifyPortConfigSend(void);
// The operating mode read back from the hardware information and compared
// with the mode sent; the mode shown becomes the one the unit reports.
int VerifyModeSend(int sentMode);
// The inclusion list read back and compared with the edited list, which
// was sent. A unit that took it through its bootloader is first waited for
// until its firmware runs again (its status comes back).
int VerifyInclusionSend(int throughBootloader);
