// The main menu as a user works it: the Comms marks and names, the port
// prompt, the Options dimming by attached unit, the Window items, About.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/panels/PanelHandles.h"
#include "app/panels/WindowTable.h"
#include "hardware/UnitIdentity.h"
#include "link/NmeaTcpServer.h"
#include "link/NmeaUdpFeed.h"
#include "settings/FileHandler.h"
#include "support/UiFixture.h"
#include "ui/TabLibrary.h"
#include "ui/UIRMenu.h"

namespace {

// Plays a user at the main menu and checks how the rest of the program follows. The usual path is
// to put port, unit and page into a known state, select an item, then read back marks, names,
// dimming, active page, panels and recorded pop-ups. Prompt answers are queued before the
// selection, because the prompt is answered while that call runs. Port, unit and NMEA settings
// belong to the program and not to the fixture, so table rounds build on each other unless they
// reset them.
class MainMenuTest : public UiFixture {};

const int portItems[] = {MENUBAR_COMMS_PORT1, MENUBAR_COMMS_PORT2, MENUBAR_COMMS_PORT3, MENUBAR_COMMS_PORT4,
                         MENUBAR_COMMS_PORT5, MENUBAR_COMMS_PORT6, MENUBAR_COMMS_PORT7, MENUBAR_COMMS_PORT8};
const int baudItems[] = {MENUBAR_COMMS_BAUD4800,  MENUBAR_COMMS_BAUD9600,  MENUBAR_COMMS_BAUD19200,
                         MENUBAR_COMMS_BAUD38400, MENUBAR_COMMS_BAUD57600, MENUBAR_COMMS_BAUD115200};

// The checked Comms items, in menu order.
std::vector<int> CheckedCommsItems(void) {
    // Walks the item identifiers as plain integers, so the offline, port, typed-port and rate
    // items have to lie together in one run of numbers. The result comes in identifier order, and
    // the expected lists must follow it because vectors are compared element by element.
    std::vector<int> checked;
    for (int item = MENUBAR_COMMS_OFFLINE; item <= MENUBAR_COMMS_BAUD115200; ++item)
        if (MenuChecked(item)) checked.push_back(item);
    return checked;
}

// ---------------------------------------------------------------- Comms marks

struct MarkCase {
    const char *legend;
    int port, code;
    std::vector<int> checked;
    const char *userName;
};

TEST_F(MainMenuTest, CommsMarksFollowPortAndRate) {
    // The rounds run in order on one menu. Port 256 expects the name that port 255 left, so a case
    // put between those two would change the result. Codes 8 and 1 have no rate item, which leaves
    // the port marked with no rate beside it.
    const MarkCase cases[] = {
        {"offline", 0, -1, {MENUBAR_COMMS_OFFLINE}, "Comm Port x (change...)"},
        {"port 3 at 38400", 3, 5, {MENUBAR_COMMS_PORT3, MENUBAR_COMMS_BAUD38400}, "Comm Port x (change...)"},
        {"port 12 at 4800", 12, 2, {MENUBAR_COMMS_USER, MENUBAR_COMMS_BAUD4800}, "Comm Port 12 (change...)"},
        {"port 255 at 115200", 255, 7, {MENUBAR_COMMS_USER, MENUBAR_COMMS_BAUD115200}, "Comm Port 255 (change...)"},
        // Above 255 nothing is checked and the name stays as it was.
        {"port 256 after 255", 256, 7, {MENUBAR_COMMS_BAUD115200}, "Comm Port 255 (change...)"},
        {"port 8 at 230400", 8, 8, {MENUBAR_COMMS_PORT8}, "Comm Port x (change...)"},
        {"port 1 at 2400", 1, 1, {MENUBAR_COMMS_PORT1}, "Comm Port x (change...)"},
    };
    for (const MarkCase &c : cases) {
        SCOPED_TRACE(c.legend);
        // Calls the marking routine directly without opening a port, so numbers such as 255 need
        // no device behind them.
        MarkCommsMenu(c.port, c.code);
        EXPECT_EQ(CheckedCommsItems(), c.checked);
        EXPECT_EQ(MenuName(MENUBAR_COMMS_USER), c.userName);
    }
}

TEST_F(MainMenuTest, StartsOfflineWithOptionsDimmed) {
    EXPECT_EQ(CheckedCommsItems(), std::vector<int>{MENUBAR_COMMS_OFFLINE});
    for (int item : {MENUBAR_OPTIONS_INCLUSION, MENUBAR_OPTIONS_PORTCONFIG, MENUBAR_OPTIONS_TEST})
        EXPECT_TRUE(MenuDimmed(item)) << item;
    EXPECT_FALSE(MenuDimmed(MENUBAR_FILE_LOAD));
    EXPECT_FALSE(MenuDimmed(MENUBAR_FILE_SAVE));
}

TEST_F(MainMenuTest, PortItemsNameTheirDevices) {
    SetSerialDevicePath(2, "/dev/pts/7");
    // Refreshes the names after the path was set. Port 5 was given no path in this test, hence its
    // no-device text.
    SetCommsMenuTicks();
    EXPECT_EQ(MenuName(MENUBAR_COMMS_PORT2), "Comm Port &2\t/dev/pts/7");
    EXPECT_EQ(MenuName(MENUBAR_COMMS_PORT5), "Comm Port &5\t(no device)");
    // A device that changes while the menu is closed shows when it opens.
    SetSerialDevicePath(2, "/dev/pts/8");
    // Opening the menu is the one refresh between the new path and the check, so the test stops
    // here if it fails.
    ASSERT_EQ(UserOpenMenu(_Menu, MENUBAR_COMMS), 0);
    EXPECT_EQ(MenuName(MENUBAR_COMMS_PORT2), "Comm Port &2\t/dev/pts/8");
}

// ------------------------------------------------------------ Comms actions

TEST_F(MainMenuTest, PortTwelveThenPortThree) {
    // A unit and page 1 are set up first, so that the later checks for no product and page 2 prove
    // a change and not an untouched start.
    AttachUnit(0, 0x73);
    DisplayActiveTab(1);
    ToolkitQueuePopupAnswer({1, "12"});
    ASSERT_EQ(UserSelectMenuItem(_Menu, MENUBAR_COMMS_USER), 0);
    EXPECT_EQ(GetPortNumber(0), 12);
    EXPECT_EQ(CheckedCommsItems(), (std::vector<int>{MENUBAR_COMMS_USER, MENUBAR_COMMS_BAUD38400}));
    EXPECT_EQ(MenuName(MENUBAR_COMMS_USER), "Comm Port 12 (change...)");
    EXPECT_EQ(GetHardwareInfo()->productId, NO_PRODUCT);
    EXPECT_EQ(GetActiveTab(), 2);

    // Choosing a port from the menu must also drop the typed number, or the item would still name
    // 12 while port 3 is open.
    ASSERT_EQ(UserSelectMenuItem(_Menu, MENUBAR_COMMS_PORT3), 0);
    EXPECT_EQ(GetPortNumber(0), 3);
    EXPECT_EQ(CheckedCommsItems(), (std::vector<int>{MENUBAR_COMMS_PORT3, MENUBAR_COMMS_BAUD38400}));
    EXPECT_EQ(MenuName(MENUBAR_COMMS_USER), "Comm Port x (change...)");
}

struct CommsItemCase {
    const char *legend;
    int item;
    int port, code;
    std::vector<int> checked;
};

TEST_F(MainMenuTest, CommsItemsChangePortOrRate) {
    // A chain, not independent cases: each selection starts from the port and rate the one before
    // it left. The 9600 item turns code 5 into 3 and keeps port 2, then port 1 keeps code 3.
    // Reordering the rows would break the expected values.
    const CommsItemCase cases[] = {
        {"port 2 keeps the rate", MENUBAR_COMMS_PORT2, 2, 5, {MENUBAR_COMMS_PORT2, MENUBAR_COMMS_BAUD38400}},
        {"9600 keeps the port", MENUBAR_COMMS_BAUD9600, 2, 3, {MENUBAR_COMMS_PORT2, MENUBAR_COMMS_BAUD9600}},
        {"port 1 at 9600", MENUBAR_COMMS_PORT1, 1, 3, {MENUBAR_COMMS_PORT1, MENUBAR_COMMS_BAUD9600}},
        {"115200", MENUBAR_COMMS_BAUD115200, 1, 7, {MENUBAR_COMMS_PORT1, MENUBAR_COMMS_BAUD115200}},
        {"offline", MENUBAR_COMMS_OFFLINE, 0, -1, {MENUBAR_COMMS_OFFLINE}},
    };
    for (const CommsItemCase &c : cases) {
        SCOPED_TRACE(c.legend);
        // The round before made the program forget the unit and moved to page 2. Both are set
        // anew, or the checks at the end would pass without anything having happened.
        AttachUnit(0, 0x73);
        DisplayActiveTab(3);
        ASSERT_EQ(UserSelectMenuItem(_Menu, c.item), 0);
        EXPECT_EQ(GetPortNumber(0), c.port);
        EXPECT_EQ(GetPortBaudCode(0), c.code);
        EXPECT_EQ(CheckedCommsItems(), c.checked);
        // Every port change looks for the unit afresh on the port
        // configuration page.
        EXPECT_EQ(GetHardwareInfo()->productId, NO_PRODUCT);
        EXPECT_EQ(GetActiveTab(), 2);
    }
}

// ------------------------------------------------------------ port prompt

const char *kInvalidPort =
    "Entered Comm Port number was invalid. Please retry by entering\na number between 9 and 255. Port numbers 1 "
    "to 8 can be directly\nselected from the Comms menu options above.";

struct PromptCase {
    const char *legend;
    PopupAnswer answer;
    int port;            // open afterwards
    bool errorExpected;  // the invalid-number pop-up follows the prompt
};

TEST_F(MainMenuTest, PortPromptReadings) {
    // A number from 9 to 255 is accepted: 011 is 1 * 8 + 1 = 9, just inside the range. Refused
    // input leaves port 3 open and adds the error pop-up. Cancel carries the valid text 12 to show
    // that the text is then ignored and no error follows.
    const PromptCase cases[] = {
        {"011 is octal 9", {1, "011"}, 9, false},
        {"0xC is hexadecimal 12", {1, "0xC"}, 12, false},
        {"12", {1, "12"}, 12, false},
        {"300 is above 255", {1, "300"}, 3, true},
        {"8 is in the menu", {1, "8"}, 3, true},
        {"text", {1, "abc"}, 3, true},
        {"nothing typed", {1, ""}, 3, true},
        {"cancel", {2, "12"}, 3, false},
    };
    for (const PromptCase &c : cases) {
        SCOPED_TRACE(c.legend);
        // Each round starts from port 3 again, because an accepted answer in the round before has
        // moved it, and a refused one is recognised by port 3 still being open.
        ASSERT_EQ(OpenCommPort(0, 3, 5, OPEN_AS_USER), 0);
        AttachUnit(0, 0x73);
        DisplayActiveTab(1);
        ToolkitClearPopups();
        ToolkitQueuePopupAnswer(c.answer);
        ASSERT_EQ(UserSelectMenuItem(_Menu, MENUBAR_COMMS_USER), 0);

        const std::vector<PopupRecord> &popups = ToolkitPopups();
        // Must stop the test on a wrong count, as the entries are indexed below.
        ASSERT_EQ(popups.size(), c.errorExpected ? 2u : 1u);
        EXPECT_EQ(popups[0].kind, POPUP_GENERIC);
        EXPECT_EQ(popups[0].title, "Select Comm Port number");
        EXPECT_EQ(popups[0].text, "Enter required Comm Port number (9 and 255)");
        if (c.errorExpected) {
            EXPECT_EQ(popups[1].kind, POPUP_MESSAGE);
            EXPECT_EQ(popups[1].title, "Error in user selection of Comm Port number");
            EXPECT_EQ(popups[1].text, kInvalidPort);
        }
        EXPECT_EQ(GetPortNumber(0), c.port);
        // Whatever the answer, the unit is looked for afresh on page 2.
        EXPECT_EQ(GetHardwareInfo()->productId, NO_PRODUCT);
        EXPECT_EQ(GetActiveTab(), 2);
    }
}

TEST(PortNumberReply, ReadsLikeACIntegerLiteral) {
    const struct {
        const char *reply;
        // read is 1 when the text starts with a number, whatever its range; the prompt judges the
        // range. Trailing characters end the number, so 12a gives 12. In 08 the leading zero means
        // octal, where 8 is no digit, so the number is 0 but still counts as read.
        int read, number;
    } cases[] = {{"011", 1, 9}, {"0x1F", 1, 31}, {"255", 1, 255}, {" 12", 1, 12}, {"12a", 1, 12},
                 {"-5", 1, -5}, {"08", 1, 0},    {"abc", 0, 0},   {"", 0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reply);
        int number = 0;
        EXPECT_EQ(ReadPortNumberReply(c.reply, &number), c.read);
        if (c.read) {
            EXPECT_EQ(number, c.number);
        }
    }
}

// ------------------------------------------------------------ Options dimming

struct OptionsCase {
    const char *legend;
    int previousProduct, previousFirmware;  // -1: none attached before
    int product, firmware;                  // NO_PRODUCT: the unit forgotten
    bool inclusion, portConfig, test;       // enabled
};

TEST_F(MainMenuTest, OptionsFollowTheAttachedUnit) {
    // Product 10 changes between firmware 1069 and 1070, where inclusion alone becomes available.
    // Products 6 and 11 keep what the unit before them left, which is why those rows attach two
    // units in turn. Product 11 follows both a dimmed and a partly enabled menu to show that it
    // changes neither.
    const OptionsCase cases[] = {
        {"KMX-B", -1, 0, 0, 0x73, true, true, true},
        {"KMX-C", -1, 0, 3, 0x73, false, false, false},
        {"PVX-A", -1, 0, 4, 0x73, false, false, false},
        {"KMX-DF", -1, 0, 13, 1080, false, false, false},
        {"KMX-D 1.069", -1, 0, 10, 1069, false, false, false},
        {"KMX-D 1.070", -1, 0, 10, 1070, true, false, false},
        {"KMX-CT after KMX-B keeps it", 0, 0x73, 6, 0x73, true, true, true},
        {"product 11 after KMX-C keeps it", 3, 0x73, 11, 1080, false, false, false},
        {"product 11 after KMX-D 1.070 keeps it", 10, 1070, 11, 1080, true, false, false},
    };
    for (const OptionsCase &c : cases) {
        SCOPED_TRACE(c.legend);
        // Brings the menu back to its state without a unit, so that the keep-it rows inherit from
        // their own previous unit and not from the row before.
        ClearAllHardwareInfo();
        SetOptionMenuSelections();
        // Compared with zero because product 0 is a real product; -1 marks none.
        if (c.previousProduct >= 0) AttachUnit(c.previousProduct, c.previousFirmware);
        AttachUnit(c.product, c.firmware);
        EXPECT_EQ(!MenuDimmed(MENUBAR_OPTIONS_INCLUSION), c.inclusion);
        EXPECT_EQ(!MenuDimmed(MENUBAR_OPTIONS_PORTCONFIG), c.portConfig);
        EXPECT_EQ(!MenuDimmed(MENUBAR_OPTIONS_TEST), c.test);
    }
}

TEST_F(MainMenuTest, OptionsItemsSwitchPages) {
    // Product 0 enables all three items, as the dimming test shows; without a unit they are
    // dimmed.
    AttachUnit(0, 0x73);
    const struct {
        int item, page;
    } cases[] = {{MENUBAR_OPTIONS_INCLUSION, 1}, {MENUBAR_OPTIONS_TEST, 3}, {MENUBAR_OPTIONS_PORTCONFIG, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page);
        ASSERT_EQ(UserSelectMenuItem(_Menu, c.item), 0);
        EXPECT_EQ(GetActiveTab(), c.page);
    }
}

// ------------------------------------------------------------ Window, Help

TEST_F(MainMenuTest, WindowItemsShowAndHidePanels) {
    const struct {
        int item, window;
        int *panel;
    } cases[] = {{MENUBAR_WINDOW_QDSTATUS, WINDOW_QDSTATUS, &_QDStatus},
                 {MENUBAR_WINDOW_KMXSTATUS, WINDOW_KMXSTATUS, &_KMXStatus},
                 {MENUBAR_WINDOW_KMXCONNEX, WINDOW_KMXCONNEX, &_KMXConnex},
                 {MENUBAR_WINDOW_KMXINFO, WINDOW_KMXINFO, &_KMXInfo},
                 {MENUBAR_WINDOW_SIMULATE, WINDOW_SIMULATE, &_Simulate}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_FALSE(ToolkitPanelVisible(*c.panel));
        EXPECT_FALSE(MenuChecked(c.item));
        // The window table's flag, the panel itself and the menu mark are three records of one
        // state. The first selection must turn them all on, and the second must turn them all off.
        ASSERT_EQ(UserSelectMenuItem(_Menu, c.item), 0);
        EXPECT_EQ(GetWindowVisible(c.window), 1);
        EXPECT_TRUE(ToolkitPanelVisible(*c.panel));
        EXPECT_TRUE(MenuChecked(c.item));
        ASSERT_EQ(UserSelectMenuItem(_Menu, c.item), 0);
        EXPECT_EQ(GetWindowVisible(c.window), 0);
        EXPECT_FALSE(ToolkitPanelVisible(*c.panel));
        EXPECT_FALSE(MenuChecked(c.item));
    }
}

// ---------------------------------------------------------------- NMEA over TCP

TEST_F(MainMenuTest, NmeaTcpSwitchAndSourceAreKeptInTheConfigurationFile) {
    SetNmeaTcpEndpoint("127.0.0.1", 0);  // any free port
    SetNmeaTcpMenuTicks();
    EXPECT_FALSE(MenuChecked(MENUBAR_COMMS_NMEA_TCP));
    EXPECT_TRUE(MenuChecked(MENUBAR_COMMS_NMEA_TCP_ALL));
    EXPECT_NE(MenuName(MENUBAR_COMMS_NMEA_TCP).find("127.0.0.1:0"), std::string::npos);

    ASSERT_EQ(UserSelectMenuItem(_Menu, MENUBAR_COMMS_NMEA_TCP), 0);
    EXPECT_TRUE(MenuChecked(MENUBAR_COMMS_NMEA_TCP));
    EXPECT_EQ(NmeaTcpListening(), 1);
    ASSERT_EQ(UserSelectMenuItem(_Menu, MENUBAR_COMMS_NMEA_TCP_CH3), 0);
    EXPECT_EQ(GetNmeaTcpSource(), 3);
    EXPECT_TRUE(MenuChecked(MENUBAR_COMMS_NMEA_TCP_CH3));
    EXPECT_FALSE(MenuChecked(MENUBAR_COMMS_NMEA_TCP_ALL));
    char text[CONFIG_FILE_SIZE];
    CreateConfigString(text);
    // Matched as one piece, so the three lines must be neighbours in this order, with their
    // padding and CR LF endings. The endpoint is stored as it was set, with port 0, and not with
    // the port the system picked for listening.
    EXPECT_NE(
        std::string(text).find("_NmeaTcpServe    = 1\r\n_NmeaTcpEndpoint = 127.0.0.1:0\r\n_NmeaTcpSource   = 3\r\n"),
        std::string::npos);

    ASSERT_EQ(UserSelectMenuItem(_Menu, MENUBAR_COMMS_NMEA_TCP), 0);
    EXPECT_FALSE(MenuChecked(MENUBAR_COMMS_NMEA_TCP));
    EXPECT_EQ(NmeaTcpListening(), 0);
    CreateConfigString(text);
    EXPECT_NE(std::string(text).find("_NmeaTcpServe    = 0\r\n"), std::string::npos);
    // Source and endpoint outlive this test, so they are set back for whatever runs next in the
    // same process.
    SetNmeaTcpSource(NMEA_TCP_ALL);
    SetNmeaTcpEndpoint("127.0.0.1", NMEA_TCP_DEFAULT_PORT);
}

// What each feed sends is one choice of five, named alike for TCP and UDP.
TEST_F(MainMenuTest, FeedSourcesAreOneChoiceOfFiveNamedAlike) {
    struct Feed {
        const char *name;
        // Identifier of the all-data item. The channel items must follow it directly, since item
        // all + s stands for source s.
        int all;
        int (*source)(void);
    };
    const Feed feeds[] = {{"TCP", MENUBAR_COMMS_NMEA_TCP_ALL, GetNmeaTcpSource},
                          {"UDP", MENUBAR_COMMS_NMEA_UDP_ALL, GetNmeaUdpSource}};
    for (const Feed &f : feeds) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(MenuName(f.all), std::string("    ") + f.name + ": All received data");
        for (int s = 1; s <= NO_NMEA_CHANNELS; ++s)
            EXPECT_EQ(MenuName(f.all + s), std::string("    ") + f.name + ": NMEA Port " + std::to_string(s));
        for (int s = 0; s <= NO_NMEA_CHANNELS; ++s) {
            SCOPED_TRACE(s);
            EXPECT_TRUE(ToolkitMenuItemIsChoice(_Menu, f.all + s));
            ASSERT_EQ(UserSelectMenuItem(_Menu, f.all + s), 0);
            EXPECT_EQ(f.source(), s);
            // Checks the whole group after each selection: a new mark is not enough, the old one
            // must be gone as well.
            for (int o = 0; o <= NO_NMEA_CHANNELS; ++o) EXPECT_EQ(MenuChecked(f.all + o), o == s) << o;
        }
    }
    SetNmeaTcpSource(NMEA_TCP_ALL);
    SetNmeaUdpSource(NMEA_TCP_ALL);
}

TEST_F(MainMenuTest, NmeaTcpOnAnAddressThatCannotServeSaysWhyAndStaysOff) {
    // The address belongs to a block reserved for documentation, so listening on it should fail on
    // an ordinary computer. The selection itself still returns 0; the failure shows in the pop-up,
    // the missing mark and the switch staying 0.
    SetNmeaTcpEndpoint("192.0.2.77", 10110);  // not an address of this computer
    ASSERT_EQ(UserSelectMenuItem(_Menu, MENUBAR_COMMS_NMEA_TCP), 0);
    EXPECT_FALSE(MenuChecked(MENUBAR_COMMS_NMEA_TCP));
    EXPECT_EQ(GetNmeaTcpEnabled(), 0);
    ASSERT_FALSE(ToolkitPopups().empty());
    EXPECT_EQ(ToolkitPopups().back().title, "NMEA over TCP");
    EXPECT_NE(ToolkitPopups().back().text.find("192.0.2.77 port 10110"), std::string::npos);
    SetNmeaTcpEndpoint("127.0.0.1", NMEA_TCP_DEFAULT_PORT);
}

TEST_F(MainMenuTest, HelpDoesNothing) {
    ASSERT_EQ(UserSelectMenuItem(_Menu, MENUBAR_HELP_HELP), 0);
    EXPECT_TRUE(ToolkitPopups().empty());
    EXPECT_EQ(ToolkitModalDepth(), 0);
}

TEST_F(MainMenuTest, AboutShowsTheVersionUntilClicked) {
    ASSERT_EQ(UserSelectMenuItem(_Menu, MENUBAR_HELP_ABOUT), 0);
    EXPECT_TRUE(ToolkitPanelVisible(_About));
    // The panel is modal, so the depth must rise to 1 and return to 0 on OK.
    EXPECT_EQ(ToolkitModalDepth(), 1);
    EXPECT_EQ(PanelText(_About, ABOUT_VERSION), "2.140");
    ASSERT_EQ(UserClick(_About, ABOUT_OK_BUTTON), 0);
    EXPECT_FALSE(ToolkitPanelVisible(_About));
    EXPECT_EQ(ToolkitModalDepth(), 0);
}

}  // namespace
