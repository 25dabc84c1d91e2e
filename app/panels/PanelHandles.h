// The handles of the program's panels: filled at start-up as each panel
// loads, 0 before that and again once the panel is discarded. Every module
// that draws on a panel reads its handle here.
#pragma once

extern int _Main, _QDStatus, _KMXConnex, _KMXInfo, _KMXStatus, _Flash, _Error, _About, _Simulate, _SentStats, _Monitor;
