// The main panel's pages: the layout at start-up, the page switch by the
// selectors, and the product rules for the selectors and the port
// configuration controls.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <cstdlib>
#include <string>

#include "app/UIRMain.h"
#include "app/panels/PanelHandles.h"
#include "hardware/UnitIdentity.h"
#include "settings/UIRModeIDConfig.h"
#include "support/UiFixture.h"
#include "ui/TabLibrary.h"

namespace {

class TabDisplayTest : public UiFixture {};

bool Shown(int control) { return CtrlAttr(_Main, control, ATTR_VISIBLE) == 1; }
bool Usable(int control) { return CtrlAttr(_Main, control, ATTR_DIMMED) == 0; }

// Every control and decoration of a page is shown (true) or hidden (false);
// the mode button of page 2 is left out.
::testing::AssertionResult PageIs(int first, int last, bool shown) {
    for (int id = first; id <= last; ++id)
        if (id != MAIN_MODE_BUTTON && Shown(id) != shown)
            return ::testing::AssertionFailure() << "control " << id << (shown ? " hidden" : " shown");
    return ::testing::AssertionSuccess();
}

void ExpectPage(int page) {
    EXPECT_EQ(GetActiveTab(), page);
    EXPECT_TRUE(PageIs(MAIN_PAGE1_FIRST, MAIN_PAGE1_LAST, page == 1));
    EXPECT_TRUE(PageIs(MAIN_PAGE2_FIRST, MAIN_PAGE2_LAST, page == 2));
    EXPECT_TRUE(PageIs(MAIN_PAGE3_FIRST, MAIN_PAGE3_LAST, page == 3));
    EXPECT_EQ(CtrlAttr(_Main, MAIN_INCL_TAB, ATTR_SELECTOR_MARK), page == 1 ? 0 : 200);
    EXPECT_EQ(CtrlAttr(_Main, MAIN_PORTCFG_TAB, ATTR_SELECTOR_MARK), page == 2 ? 0 : 200);
    EXPECT_EQ(CtrlAttr(_Main, MAIN_TEST_TAB, ATTR_SELECTOR_MARK), page == 3 ? 0 : 200);
}

TEST_F(TabDisplayTest, StartUpShowsPageTwoInPageOnesPlace) {
    ExpectPage(2);
    int frameTop = CtrlAttr(_Main, MAIN_INCL_FRAME, ATTR_TOP);
    int frameHeight = CtrlAttr(_Main, MAIN_INCL_FRAME, ATTR_HEIGHT);
    // The pages end just below the frame; the status line is below them.
    EXPECT_EQ(ToolkitContentHeight(_Main), frameTop + frameHeight + 3);
    EXPECT_GT(PanelAttr(_Main, ATTR_HEIGHT), ToolkitContentHeight(_Main)) << "the menu bar counts in the panel";
    EXPECT_EQ(CtrlAttr(_Main, MAIN_PORTCFG_FRAME, ATTR_TOP), frameTop);
    // The hidden pages are built when first used, not at start-up.
    EXPECT_FALSE(ToolkitPageBuilt(_Main, 1));
    EXPECT_FALSE(ToolkitPageBuilt(_Main, 2));
}

// Whichever page is shown lies in page 1's place: every control inside the
// shared frame.
TEST_F(TabDisplayTest, EveryPageShownLiesInPageOnesPlace) {
    int frameTop = CtrlAttr(_Main, MAIN_INCL_FRAME, ATTR_TOP);
    int frameHeight = CtrlAttr(_Main, MAIN_INCL_FRAME, ATTR_HEIGHT);
    const struct {
        int page, first, last;
    } pages[] = {{3, MAIN_PAGE3_FIRST, MAIN_PAGE3_LAST},
                 {1, MAIN_PAGE1_FIRST, MAIN_PAGE1_LAST},
                 {2, MAIN_PAGE2_FIRST, MAIN_PAGE2_LAST}};
    for (const auto &p : pages) {
        SCOPED_TRACE(p.page);
        DisplayActiveTab(p.page);
        EXPECT_TRUE(p.page == 2 || ToolkitPageBuilt(_Main, p.page == 1 ? 1 : 2)) << "a page shown is built";
        ExpectPage(p.page);
        EXPECT_EQ(CtrlAttr(_Main, p.first, ATTR_TOP), frameTop);
        for (int id = p.first; id <= p.last; ++id) {
            SCOPED_TRACE(id);
            int top = CtrlAttr(_Main, id, ATTR_TOP), height = CtrlAttr(_Main, id, ATTR_HEIGHT);
            EXPECT_GE(top, frameTop);
            EXPECT_LE(top + height, frameTop + frameHeight);
        }
    }
}

// The status line is the main window's status bar, across its foot, where
// a screen reader finds it on request.
TEST_F(TabDisplayTest, StatusLineIsTheWindowsStatusBar) {
    QWidget *window = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->property("qdWindowOf").toInt() == _Main) window = w;
    ASSERT_NE(window, nullptr);
    auto *bar = window->findChild<QStatusBar *>();
    ASSERT_NE(bar, nullptr);
    EXPECT_NE(bar->findChild<QLabel *>("statusLine"), nullptr);
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::StatusBar);
    DisplayPanel(_Main);
    QApplication::processEvents();
    EXPECT_EQ(bar->geometry().bottom(), window->rect().bottom());
    EXPECT_EQ(bar->width(), window->width());
    SetCtrlVal(_Main, MAIN_STATUS_LINE, "Offline");
    EXPECT_EQ(bar->findChild<QLabel *>("statusLine")->text().toStdString(), "Offline");
    HidePanel(_Main);
}

TEST_F(TabDisplayTest, SelectorsSwitchPages) {
    AttachUnit(0, 0x73);
    const struct {
        int selector, page;
    } clicks[] = {{MAIN_INCL_TAB, 1}, {MAIN_TEST_TAB, 3}, {MAIN_PORTCFG_TAB, 2}, {MAIN_INCL_TAB, 1}};
    for (const auto &c : clicks) {
        SCOPED_TRACE(c.page);
        ASSERT_EQ(UserClick(_Main, c.selector), 0);
        ExpectPage(c.page);
    }
}

// ------------------------------------------------------------ product rules

struct RuleCase {
    const char *legend;
    int previousProduct, previousFirmware;  // -1: none before
    int product, firmware;                  // NO_PRODUCT: the unit forgotten
    bool inclusionSelector, testSelector;
    bool ring0, rings1to4, pcode, duplicateDelete, cloneMode, priority;
    bool ring4Marked;  // attribute 620 set to 0
};

TEST_F(TabDisplayTest, ProductRules) {
    const RuleCase cases[] = {
        {"no unit", -1, 0, NO_PRODUCT, 0, false, false, false, false, false, false, false, false, false},
        {"KMX-B", -1, 0, 0, 0x73, true, true, true, true, true, true, true, true, false},
        {"KMX-C", -1, 0, 3, 0x73, false, false, true, false, true, true, false, false, false},
        {"PVX-A", -1, 0, 4, 0x73, false, false, true, false, true, true, false, false, false},
        {"KMX-D 1.070", -1, 0, 10, 1070, true, false, true, true, true, true, true, true, true},
        {"KMX-D 1.069", -1, 0, 10, 1069, false, false, true, true, true, true, false, true, true},
        {"KMX-DF", -1, 0, 13, 1080, false, false, true, true, true, true, false, true, true},
        {"KMX-CT after KMX-B keeps it", 0, 0x73, 6, 0x73, true, true, true, true, true, true, true, true, false},
        {"product 11 after KMX-C keeps it", 3, 0x73, 11, 1080, false, false, true, false, true, true, false, false,
         false},
    };
    for (const RuleCase &c : cases) {
        SCOPED_TRACE(c.legend);
        ToolkitResetAll();
        ASSERT_EQ(LoadQuaydeskPanels(), 0);
        OpenQuaydesk();
        if (c.previousProduct >= 0) AttachUnit(c.previousProduct, c.previousFirmware);
        if (c.product != NO_PRODUCT) AttachUnit(c.product, c.firmware);
        DisplayActiveTab(2);
        EXPECT_EQ(Shown(MAIN_INCL_TAB), c.inclusionSelector);
        EXPECT_EQ(Shown(MAIN_TEST_TAB), c.testSelector);
        EXPECT_TRUE(Shown(MAIN_PORTCFG_TAB));
        EXPECT_EQ(Usable(MAIN_BAUD_RING_0), c.ring0);
        for (int ch = 1; ch <= 4; ++ch) EXPECT_EQ(Usable(MAIN_BAUD_RING_0 + ch), c.rings1to4) << ch;
        EXPECT_EQ(Usable(MAIN_PCODE_SWITCH), c.pcode);
        EXPECT_EQ(Usable(MAIN_DUPLICATE_DELETE_SWITCH), c.duplicateDelete);
        EXPECT_EQ(Usable(MAIN_CLONE_MODE_SWITCH), c.cloneMode);
        EXPECT_EQ(Usable(MAIN_PRIORITY_LIST), c.priority);
        EXPECT_FALSE(Shown(MAIN_MODE_BUTTON));
        EXPECT_EQ(CtrlAttr(_Main, MAIN_BAUD_RING_4, ATTR_RING_STYLE) == 0, c.ring4Marked);
    }
}

// ------------------------------------------------------ the page already shown

TEST_F(TabDisplayTest, AskingForTheShownPageOnlyAppliesTheRules) {
    AttachUnit(0, 0x73);
    ASSERT_EQ(UserClick(_Main, MAIN_PORTCFG_TAB), 0);
    // A mode button shown while page 2 is up (as for a KMX-D in combiner
    // mode), then a new unit: the rules hide it and the page is not
    // entered anew, so nothing shows it again.
    SetCtrlAttribute(_Main, MAIN_MODE_BUTTON, ATTR_VISIBLE, 1);
    SetCtrlAttribute(_Main, MAIN_PORTCFG_RESET_BUTTON, ATTR_VISIBLE, 0);
    AttachUnit(10, 1080);
    EXPECT_FALSE(Shown(MAIN_MODE_BUTTON));
    EXPECT_FALSE(Shown(MAIN_PORTCFG_RESET_BUTTON));
    EXPECT_FALSE(Shown(MAIN_TEST_TAB));
    EXPECT_EQ(GetActiveTab(), 2);
    // Entering page 2 anew shows its controls again.
    ASSERT_EQ(UserClick(_Main, MAIN_INCL_TAB), 0);
    ASSERT_EQ(UserClick(_Main, MAIN_PORTCFG_TAB), 0);
    ExpectPage(2);
}

// The mode reply comes first, then the unit's hardware information, while
// the Port Config page is shown: the button stays, for both orders.
TEST_F(TabDisplayTest, ModeButtonStaysWhenTheInformationFollowsTheModeReply) {
    ASSERT_EQ(UserClick(_Main, MAIN_PORTCFG_TAB), 0);
    AttachUnit(10, 1085);
    SentenceFields mode = Fields("PQVRIHN,2A17,1,00");
    ASSERT_EQ(ConvertModeIDToDisplay(&mode), 0);
    EXPECT_TRUE(Shown(MAIN_MODE_BUTTON));
    AttachUnit(10, 1085);
    EXPECT_TRUE(Shown(MAIN_MODE_BUTTON));
    DisplayActiveTab(2);
    EXPECT_TRUE(Shown(MAIN_MODE_BUTTON));
    // Another page hides it; back on Port Config it is there again.
    ASSERT_EQ(UserClick(_Main, MAIN_INCL_TAB), 0);
    EXPECT_FALSE(Shown(MAIN_MODE_BUTTON));
    ASSERT_EQ(UserClick(_Main, MAIN_PORTCFG_TAB), 0);
    EXPECT_TRUE(Shown(MAIN_MODE_BUTTON));
}

TEST_F(TabDisplayTest, ModeButtonOnlyForAKnownKmxdMode) {
    // No mode has been reported: a KMX-D from firmware 1.080 gets an empty
    // label and no button; older firmware leaves the label alone.
    AttachUnit(10, 1079);
    ShowModeIDButton();
    char label[64] = "";
    GetCtrlAttribute(_Main, MAIN_MODE_BUTTON, ATTR_LABEL_TEXT, label, sizeof label);
    EXPECT_EQ(std::string(label), "Change To \nAutoswitch");
    EXPECT_FALSE(Shown(MAIN_MODE_BUTTON));
    AttachUnit(10, 1080);
    ShowModeIDButton();
    GetCtrlAttribute(_Main, MAIN_MODE_BUTTON, ATTR_LABEL_TEXT, label, sizeof label);
    EXPECT_EQ(std::string(label), " ");
    EXPECT_FALSE(Shown(MAIN_MODE_BUTTON));
}

}  // namespace

namespace {

TEST_F(TabDisplayTest, ShownSelectorsSitSideBySide) {
    struct Case {
        int product, firmware;
        int slotOfPortConfig;  // 0: the first selector's place
    } cases[] = {{NO_PRODUCT, 0, 0}, {0, 115, 1}, {10, 1085, 1}, {3, 312, 0}};
    // The design's places, taken with all three shown.
    AttachUnit(0, 115);
    DisplayActiveTab(2);
    int places[3] = {CtrlAttr(_Main, MAIN_INCL_TAB, ATTR_LEFT), CtrlAttr(_Main, MAIN_PORTCFG_TAB, ATTR_LEFT),
                     CtrlAttr(_Main, MAIN_TEST_TAB, ATTR_LEFT)};
    ASSERT_LT(places[0], places[1]);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.product);
        if (c.product == NO_PRODUCT)
            ClearAllHardwareInfo();
        else
            AttachUnit(c.product, c.firmware);
        DisplayActiveTab(2);
        EXPECT_EQ(CtrlAttr(_Main, MAIN_PORTCFG_TAB, ATTR_LEFT), places[c.slotOfPortConfig]);
    }
}

}  // namespace

namespace {

// Pictures of the three pages as the user sees them, each built on first
// use: run on request with QD_SCREENSHOT_DIR set and
// --gtest_also_run_disabled_tests.
TEST_F(TabDisplayTest, DISABLED_PicturesOfThePages) {
    const char *dir = std::getenv("QD_SCREENSHOT_DIR");
    ASSERT_NE(dir, nullptr) << "QD_SCREENSHOT_DIR names the folder for the pictures";
    DisplayPanel(_Main);
    for (int page : {1, 2, 3}) {
        DisplayActiveTab(page);
        std::string path = std::string(dir) + "/page" + std::to_string(page) + ".png";
        EXPECT_EQ(ToolkitSavePanelImage(_Main, path.c_str()), 0);
    }
}

}  // namespace
