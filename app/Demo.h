// Demo mode: a simulated unit (kmx-sim) on a new pseudo-terminal, behind a
// free serial port number, for trying the program without hardware. On
// Windows, which has no pseudo-terminals, the simulated unit runs in the
// program behind a serial device of its own.
#pragma once

#include <string>

// Starts kmx-sim (found beside the program) and maps a free port number to
// its pseudo-terminal. Returns that number, or 0 with a message in error.
int StartDemoUnit(char *error, int errorSize);
// Ends the simulator (asks it to quit, then signals it if it lingers).
void StopDemoUnit(void);
// The folder of the simulator's stand-in overlay images: beside the program
// in the build tree, <prefix>/share/quaydesk/standin-overlays when installed.
// Only the demo uses them: they are not the unit maker's overlays.
std::string DemoOverlayDirectory(void);
