// quaydesk --batch COMMAND: one job run without a window, for installers'
// scripts. The jobs are the panels' own: each command presses the button a
// user would press (Get, Send to hardware, the mode button, Record) and
// waits for the outcome the panel would show. Pop-ups are answered as the
// command line implies; one that asks anything else, or reports a refusal
// or a fault, ends the command with its text and an exit code.
#pragma once

#include "app/CommandLine.h"

enum BatchExit {
    BATCH_DONE = 0,
    BATCH_FAILED = 1,      // unexpected: interrupted, or a job that never ended
    BATCH_USAGE = 2,       // the command line (also: no port given nor remembered)
    BATCH_NO_UNIT = 3,     // no unit answered on the port in the time allowed
    BATCH_REFUSED = 4,     // the unit or the product's rules refused, or an acknowledgement was missing
    BATCH_PORT_ERROR = 5,  // the serial port could not be opened or was lost
    BATCH_FILE_ERROR = 6,  // the settings or spool file could not be read or written
};

// Before the toolkit starts: no window is to show, the configuration file
// is left as the user's last window session wrote it, and pop-ups are
// answered from here on.
void PrepareBatch(const CommandLineOptions &options);
// After start-up (the modules initialised, the port opened as asked): runs
// the command and returns the exit code. The result goes to standard output
// (--json: one JSON object), progress to standard error, one line a step.
int RunBatch(const CommandLineOptions &options);
// The program's signal handling asks the batch to stop at its next wait.
void InterruptBatch(void);
