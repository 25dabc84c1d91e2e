// What the link reports to the layers above it. Nothing under link/ calls a
// module above it: a module that wants to hear of an event adds its handler
// at start-up, and the link calls an event's handlers in the order they
// were added.
#pragma once

enum LinkEvent {
    LINK_REPLY_BYTE,  // a byte a reply wait took off the port (and CR, LF after a found reply); value: the byte
    NO_LINK_EVENTS
};

// value, value2 and text as the event says; unused ones are 0 and null.
typedef void (*LinkHandler)(int value, int value2, const char *text);

enum { MAX_LINK_HANDLERS = 4 };

// 0, or -1 when the event's table is full or there is no such event. A
// handler added twice to one event is called once.
int AddLinkHandler(LinkEvent event, LinkHandler handler);
void ReportLinkEvent(LinkEvent event, int value = 0, int value2 = 0, const char *text = nullptr);
