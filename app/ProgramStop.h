// How the program is asked to stop from outside: SIGINT and SIGTERM on
// POSIX; Ctrl+C, Ctrl+Break, the console window closed, logoff and shutdown
// on Windows. Each ends the program through its normal shutdown (the edits
// are written with the configuration file; a batch stops at its next wait),
// never from the handler itself.
#pragma once

// Installed before the start-up's slow part: a stop asked for during it
// takes effect once the event loop runs.
void InstallSignalHandlers(void);
// Once the toolkit runs: the event loop watches for a stop asked for.
void WatchSignalPipe(void);
// POSIX: QUAYDESK_READY_FD=N has the line "ready" written to descriptor N
// (then closed) once a signal ends the program through the normal shutdown,
// for what started the program and waits for it. Nothing on Windows.
void TellReady(void);
// Windows: started from the Start menu or Explorer (the only process on
// the console Windows opened for it) and not for a batch, the program
// leaves that console, whose window then goes. Nothing elsewhere.
void LeaveOwnConsole(bool batch);
