/*
 * Gives the panel handles shared by the modules their single definition.
 */
#include "app/panels/PanelHandles.h"

int _Main, _QDStatus, _KMXConnex, _KMXInfo, _KMXStatus, _Flash, _Error, _About, _Simulate, _SentStats, _Monitor;
