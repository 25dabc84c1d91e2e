// The link's events: the handlers of an event run in the order they were
// added, each once however often it was added, and a full table refuses
// more. The handlers here listen to LINK_PORT_LOST, in a test program of
// their own.
#include <gtest/gtest.h>

#include <string>

#include "link/LinkEvents.h"

namespace {

std::string heard;

template <char Name>
void Hear(int value, int value2, const char *text) {
    heard += Name;
    heard += std::to_string(value) + std::to_string(value2) + (text ? text : "-");
}

TEST(LinkEvents, HandlersRunInTheOrderAddedOnceEach) {
    ASSERT_EQ(AddLinkHandler(LINK_PORT_LOST, Hear<'a'>), 0);
    ASSERT_EQ(AddLinkHandler(LINK_PORT_LOST, Hear<'b'>), 0);
    ASSERT_EQ(AddLinkHandler(LINK_PORT_LOST, Hear<'a'>), 0);
    heard.clear();
    ReportLinkEvent(LINK_PORT_LOST, 1, 2, "x");
    // The program's own handler (the Comms menu's marks) runs as well; it
    // was added first.
    EXPECT_EQ(heard, "a12xb12x");
    heard.clear();
    ReportLinkEvent(LINK_PORT_CLOSED);
    EXPECT_EQ(heard, "");
}

TEST(LinkEvents, AFullTableRefusesMoreAndNoSuchEventNone) {
    const LinkHandler more[] = {Hear<'c'>, Hear<'d'>, Hear<'e'>, Hear<'f'>, Hear<'g'>,
                                Hear<'h'>, Hear<'i'>, Hear<'j'>, Hear<'k'>};
    int added = 0;
    for (LinkHandler h : more)
        if (AddLinkHandler(LINK_BYTE_SENT, h) == 0) ++added;
    // The program's own handlers (the transmit LED, the job panel's
    // presentation) hold two places.
    EXPECT_EQ(added, MAX_LINK_HANDLERS - 2);
    EXPECT_EQ(AddLinkHandler(LINK_BYTE_SENT, Hear<'l'>), -1);
    EXPECT_EQ(AddLinkHandler(NO_LINK_EVENTS, Hear<'m'>), -1);
    EXPECT_EQ(AddLinkHandler(LINK_BYTE_SENT, nullptr), -1);
}

}  // namespace
