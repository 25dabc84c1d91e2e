/*
 * Keeps a table of handler pointers per event, filled from the front, and runs them synchronously
 * inside ReportLinkEvent; whether a unit is identified is asked through one replaceable pointer.
 */
#include "link/LinkEvents.h"

namespace {

LinkHandler handlers[NO_LINK_EVENTS][MAX_LINK_HANDLERS];

bool ValidEvent(int event) { return event >= 0 && event < NO_LINK_EVENTS; }

}  // namespace

int AddLinkHandler(LinkEvent event, LinkHandler handler) {
    if (!ValidEvent(event) || handler == nullptr) return -1;
    for (LinkHandler &slot : handlers[event]) {
        if (slot == handler) return 0;
        if (slot == nullptr) {
            slot = handler;
            return 0;
        }
    }
    return -1;
}

void ReportLinkEvent(LinkEvent event, int value, int value2, const char *text) {
    if (!ValidEvent(event)) return;
    for (LinkHandler handler : handlers[event]) {
        // Slots fill in order and nothing clears one, so the first null ends the list.
        if (handler == nullptr) break;
        handler(value, value2, text);
    }
}

namespace {
int (*unitIdentified)(void);
}

void SetUnitIdentifiedQuery(int (*query)(void)) { unitIdentified = query; }

int IsUnitIdentified(void) { return unitIdentified ? unitIdentified() : 0; }
