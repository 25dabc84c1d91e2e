// The state of the link to the unit at a glance: offline, searching for the
// unit's rate, no unit answering, identifying, or connected. Shown in the
// main panel's status line with the port, its device and rate and the age
// of the unit's last status, and on the status panels, whose figures are
// marked as no longer live while the port is offline or the unit silent.
#pragma once

#include <cstdint>

enum UnitLinkState {
    UNIT_OFFLINE,      // no port open
    UNIT_SILENT,       // the port is open but nothing arrives
    UNIT_SEARCHING,    // bytes arrive, no unit identified, the rate search runs
    UNIT_IDENTIFYING,  // status arrives, the unit is not identified yet
    UNIT_CONNECTED,    // identified, status arriving
};

// Figures older than this count as no longer live (the unit-silence time).
enum { STALE_STATUS_MS = 5000 };

int GetUnitLinkState(void);
// The status line's text (static, valid until the next call).
const char *GetStatusLineText(void);
// Display tick: the status line and the no-data marks of the status panels.
void ShowUnitLinkState(void);
// Ends the main panel's content at contentBottom; the status line is in the
// window's status bar below it.
void PlaceStatusLine(int contentBottom);
