// What the unit holds, read when it is identified: once a unit is
// identified on a port (and again whenever the port is opened afresh and
// the unit identified anew), it is asked for its port configuration, its
// operating mode where it has one (the hardware information), one request
// at a time, each through
// the transmit ring, never while a transfer job, a reply wait or a memory
// test has the link. What it answers becomes the confirmed copies (the
// pages' "what the unit last reported"); unsent edits stay and are marked
// wherever they differ. Nothing but requests is sent. The inclusion lists
// are not read here: their read-back is some 150 sentences (7.6 kB, two
// seconds of the port at 38400 bit/s) that hold up the unit's own output
// on every connection; against kmx-sim it upset the channel statistics and
// a recorded session. They are read when the user asks (Get).
#pragma once

// Registers the module's handlers with the link and the unit's identity
// (start-up).
void RegisterUnitRead(void);
// 1 while a read of the identified unit is under way (a request not yet
// answered, given up or still to be sent); 0 once it has ended or when no
// unit is identified.
int UnitReadPending(void);
// The unit's inclusion lists are long (about 7.6 kB, two seconds of the
// link at 38400 bit/s and sixteen at 4800, while the unit's own output
// waits behind them): they are read with the rest only while their page is
// shown, and when it is first shown after the rest was read.
void SetInclusionPageShown(int shown);
// One step of the read: sends the next request when its time has come, or
// notes the answer or the time-out of the one outstanding. Runs after every
// dispatch pass; tests call it directly.
void RunUnitRead(void);
