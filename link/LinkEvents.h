// What the link reports to the layers above it. Nothing under link/ calls a
// module above it: a module that wants to hear of an event adds its handler
// at start-up, and the link calls an event's handlers in the order they
// were added. The sentence families go the same way, as rows of the
// dispatch table (link/BufferDispatch).
#pragma once

enum LinkEvent {
    LINK_PORT_OPENED,       // a port opened, or was open already as asked
    LINK_PORT_CLOSED,       // a close was asked for (of a closed port too)
    LINK_PORT_LOST,         // the open port's device went away
    LINK_BYTE_RECEIVED,     // a byte read from the port; value: the byte
    LINK_BYTE_SENT,         // a byte written to the port; value: the byte
    LINK_REPLY_BYTE,        // a byte a reply wait took off the port (and CR, LF after a found reply); value
    LINK_RATE_SEARCH,       // the rate search was switched; value: 1 on, 0 off
    LINK_BUFFERS_EMPTIED,   // the rings and the dispatch started afresh (a port opened or changed)
    LINK_SENTENCE_TAKEN,    // the dispatcher took the next sentence of ring 0
    LINK_CHANNEL_SENTENCE,  // a data sentence went to an input channel; value: the channel, value2: a hash of it, text:
                            // its header
    LINK_DISPATCH_DONE,     // a dispatch pass is over
    LINK_BYTE_COUNTS,       // once a second: value bytes received, value2 bytes sent since the last one
    LINK_PORT_RETURNED,  // a lost port's adapter came back and the port was reopened; value: the port, text: its device
    LINK_PORT_REFUSED,   // another adapter came where a lost port's was; value: the port, text: its identity
    NO_LINK_EVENTS
};

// value, value2 and text as the event says; unused ones are 0 and null.
typedef void (*LinkHandler)(int value, int value2, const char *text);

enum { MAX_LINK_HANDLERS = 8 };

// 0, or -1 when the event's table is full or there is no such event. A
// handler added twice to one event is called once.
int AddLinkHandler(LinkEvent event, LinkHandler handler);
void ReportLinkEvent(LinkEvent event, int value = 0, int value2 = 0, const char *text = nullptr);

// The rate search runs only while no unit is identified; the module that
// identifies the unit answers the question. Without an answer no unit is.
void SetUnitIdentifiedQuery(int (*query)(void));
int IsUnitIdentified(void);
