// Panel placement: the window table at start-up, edge snapping of a moved
// panel, the pop-ups centred on the main panel, a change of title-bar
// height between runs, the close boxes.
#include <gtest/gtest.h>

#include <initializer_list>

#include "app/panels/PanelHandles.h"
#include "app/panels/Panels.h"
#include "app/panels/WindowTable.h"
#include "hardware/UIRHardware.h"
#include "support/UiFixture.h"
#include "ui/UIRSentenceMonitor.h"
#include "ui/WindowLibrary.h"

namespace {

class WindowLibraryTest : public UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        // The main panel is a snap target too: keep it far from the test
        // area.
        UserMovePanel(_Main, 3000, 3000);
    }
    // The user drops a panel at a place: the window moves and the toolkit
    // raises one panel-move event. (UserMovePanel raises a second one for a
    // shown panel, from the window's own move, which snaps the panel again
    // from where the first snap left it.)
    static void Drop(int panel, int top, int left) {
        SetPanelPos(panel, top, left);
        PanelMoveSnapCallback(panel, EVENT_PANEL_MOVE, nullptr, 0, 0);
    }
    // Shows a floating panel at a place and size, as the user would leave it.
    static void Place(int window, int panel, int top, int left, int height, int width) {
        SetPanelAttribute(panel, ATTR_HEIGHT, height);
        SetPanelAttribute(panel, ATTR_WIDTH, width);
        SetWindowVisible(window, 1);
        DisplayActiveWindows();
        Drop(panel, top, left);
    }
};

void ExpectEntry(int index, int panel) {
    const WindowEntry &e = *GetWindowEntry(index);
    int top = PanelAttr(panel, ATTR_TOP), left = PanelAttr(panel, ATTR_LEFT);
    int height = PanelAttr(panel, ATTR_HEIGHT), width = PanelAttr(panel, ATTR_WIDTH);
    EXPECT_EQ(e.top, top);
    EXPECT_EQ(e.left, left);
    EXPECT_EQ(e.outerTop, top - e.captionHeight - 3);
    EXPECT_EQ(e.outerLeft, left - 3);
    EXPECT_EQ(e.outerBottom, top + height + 3 + 1);
    EXPECT_EQ(e.outerRight, left + width + 3);
    EXPECT_EQ(e.frameWidth, 3);
}

TEST_F(WindowLibraryTest, DefaultsShowOnlyTheMainPanel) {
    InitWindowLibrary(1);
    const struct {
        int index;
        int *panel;
    } windows[] = {{WINDOW_ABOUT, &_About},     {WINDOW_QDSTATUS, &_QDStatus},  {WINDOW_ERROR, &_Error},
                   {WINDOW_FLASH, &_Flash},     {WINDOW_MAIN, &_Main},          {WINDOW_KMXCONNEX, &_KMXConnex},
                   {WINDOW_KMXINFO, &_KMXInfo}, {WINDOW_KMXSTATUS, &_KMXStatus}};
    for (const auto &w : windows) {
        SCOPED_TRACE(w.index);
        EXPECT_EQ(GetWindowEntry(w.index)->visible, w.index == WINDOW_MAIN ? 1 : 0);
        EXPECT_EQ(GetWindowEntry(w.index)->captionHeight, 20);
        EXPECT_EQ(ToolkitPanelVisible(*w.panel), w.index == WINDOW_MAIN);
        ExpectEntry(w.index, *w.panel);
    }
    EXPECT_EQ(GetWindowIndex(_KMXInfo), WINDOW_KMXINFO);
    EXPECT_EQ(GetWindowIndex(-1), 0);
}

// The floating panels and pop-ups, hidden at start-up, are built when first
// used: start-up builds none of them, and the places worked out when one is
// first shown are those worked out for panels all built at start-up.
TEST_F(WindowLibraryTest, HiddenPanelsAreBuiltWhenFirstUsedAndPlacedAsAtStartUp) {
    const int *hidden[] = {&_About,   &_QDStatus,  &_Error,    &_Flash,    &_KMXConnex,
                           &_KMXInfo, &_KMXStatus, &_Simulate, &_SentStats};
    for (const int *p : hidden) EXPECT_FALSE(IsPanelBuilt(*p)) << "panel " << *p << " built at start-up";
    EXPECT_TRUE(IsPanelBuilt(_Main));

    SetWindowVisible(WINDOW_KMXINFO, 1);
    DisplayActiveWindows();
    EXPECT_TRUE(ToolkitPanelVisible(_KMXInfo));
    WindowEntry later[NO_WINDOWS];
    for (int n = 0; n < NO_WINDOWS; ++n) later[n] = *GetWindowEntry(n);

    // Every panel is built now: the same start places are worked out at once.
    InitWindowLibrary(1);
    SetWindowVisible(WINDOW_KMXINFO, 1);
    DisplayActiveWindows();
    for (int n = WINDOW_ABOUT; n <= WINDOW_KMXSTATUS; ++n) {
        SCOPED_TRACE(n);
        const WindowEntry &e = *GetWindowEntry(n);
        EXPECT_EQ(e.top, later[n].top);
        EXPECT_EQ(e.left, later[n].left);
        EXPECT_EQ(e.outerBottom, later[n].outerBottom);
        EXPECT_EQ(e.outerRight, later[n].outerRight);
        EXPECT_EQ(e.visible, later[n].visible);
    }
}

// ---------------------------------------------------------------- snapping

struct SnapCase {
    const char *legend;
    // The target (QDStatus) and the moved panel (KMXInfo): size, and where
    // the moved one is dropped relative to the target's client area.
    int targetHeight, targetWidth, movedHeight, movedWidth;
    int dropTop, dropLeft;  // offsets from the target's top and left
    bool targetShown;
    int endTop, endLeft;  // offsets the moved panel ends at
};

// Target at top 500, left 500, caption 20, frame 3. Its outer edges for a
// 100 x 300 panel: top 477, left 497, bottom 604, right 803.
TEST_F(WindowLibraryTest, EdgesSnapWithinElevenPixels) {
    const SnapCase cases[] = {
        // Moved left outer edge 11 right of the target's right outer edge:
        // left 500 + 300 + 6 + 11.
        {"left to right at 11", 100, 300, 100, 200, 0, 317, true, 0, 306},
        {"left to right at 12", 100, 300, 100, 200, 0, 318, true, 0, 318},
        {"left to right at -11", 100, 300, 100, 200, 40, 295, true, 40, 306},
        {"left to right at -12", 100, 300, 100, 200, 40, 294, true, 40, 294},
        {"hidden target", 100, 300, 100, 200, 0, 317, false, 0, 317},
        // Right outer edge 5 left of the target's left: right to left.
        {"right to left", 100, 300, 100, 200, 30, -211, true, 30, -206},
        // Dropped below: the moved outer top 8 under the target's outer
        // bottom, overlapping sideways.
        {"top to bottom", 100, 300, 100, 200, 135, 50, true, 127, 50},
        {"top to bottom at 12", 100, 300, 100, 200, 139, 50, true, 139, 50},
        // Left to left (5) and right to right (5 + 6 = 11) are both in
        // range: left to left wins.
        {"left-left before right-right", 100, 300, 100, 306, 30, 5, true, 30, 0},
        // Top to top (4) and bottom to bottom (4 + 6) are both in range.
        {"top-top before bottom-bottom", 100, 300, 106, 200, 4, 50, true, 0, 50},
        // Overlapping near a corner: both edges line up.
        {"corner", 100, 300, 100, 200, 5, 8, true, 0, 0},
        // 2 pixels right of the target: the side snap brings the left edge
        // onto the target's right edge, but the top test looks at where it
        // was dropped, outside the target's width.
        {"top test before the side snap", 100, 300, 100, 200, 7, 308, true, 7, 306},
    };
    for (const SnapCase &c : cases) {
        SCOPED_TRACE(c.legend);
        SetWindowVisible(WINDOW_KMXINFO, 0);
        Place(WINDOW_QDSTATUS, _QDStatus, 500, 500, c.targetHeight, c.targetWidth);
        SetWindowVisible(WINDOW_QDSTATUS, c.targetShown);
        DisplayActiveWindows();
        Place(WINDOW_KMXINFO, _KMXInfo, 2000, 2000, c.movedHeight, c.movedWidth);
        Drop(_KMXInfo, 500 + c.dropTop, 500 + c.dropLeft);
        EXPECT_EQ(PanelAttr(_KMXInfo, ATTR_TOP), 500 + c.endTop);
        EXPECT_EQ(PanelAttr(_KMXInfo, ATTR_LEFT), 500 + c.endLeft);
        ExpectEntry(WINDOW_KMXINFO, _KMXInfo);
    }
}

TEST_F(WindowLibraryTest, SnapsToEachShownPanelInTurn) {
    // QDStatus: outer right 503. KMXStatus: outer top 277, left 557, right 863.
    Place(WINDOW_QDSTATUS, _QDStatus, 200, 200, 100, 300);
    Place(WINDOW_KMXSTATUS, _KMXStatus, 300, 560, 100, 300);
    Place(WINDOW_KMXINFO, _KMXInfo, 2000, 2000, 100, 150);
    // Dropped with its outer left 8 right of QDStatus and its outer bottom
    // (271) 6 above KMXStatus: it ends against the one and on the other.
    Drop(_KMXInfo, 167, 514);
    EXPECT_EQ(PanelAttr(_KMXInfo, ATTR_LEFT), 506);
    EXPECT_EQ(PanelAttr(_KMXInfo, ATTR_TOP), 173);
}

// ---------------------------------------------------------------- centring

TEST_F(WindowLibraryTest, MovingTheMainPanelRecentresThePopups) {
    UserMovePanel(_Main, 100, 150);
    int mainHeight = PanelAttr(_Main, ATTR_HEIGHT), mainWidth = PanelAttr(_Main, ATTR_WIDTH);
    const struct {
        int index;
        int *panel;
    } popups[] = {{WINDOW_ABOUT, &_About}, {WINDOW_ERROR, &_Error}, {WINDOW_FLASH, &_Flash}};
    for (const auto &p : popups) {
        SCOPED_TRACE(p.index);
        EXPECT_EQ(PanelAttr(*p.panel, ATTR_TOP), 100 + (mainHeight - PanelAttr(*p.panel, ATTR_HEIGHT)) / 2);
        EXPECT_EQ(PanelAttr(*p.panel, ATTR_LEFT), 150 + (mainWidth - PanelAttr(*p.panel, ATTR_WIDTH)) / 2);
        ExpectEntry(p.index, *p.panel);
    }
    // Moving a floating panel leaves them where they are.
    int aboutTop = PanelAttr(_About, ATTR_TOP);
    Place(WINDOW_KMXCONNEX, _KMXConnex, 900, 900, 100, 100);
    Drop(_KMXConnex, 950, 990);
    EXPECT_EQ(PanelAttr(_About, ATTR_TOP), aboutTop);
    EXPECT_EQ(GetWindowEntry(WINDOW_ABOUT)->top, aboutTop);
}

// ------------------------------------------------------ stored positions

TEST_F(WindowLibraryTest, ATallerTitleBarMovesStoredPanelsDown) {
    // Entries as a configuration file written with a 19-pixel title bar
    // holds them.
    for (int i = WINDOW_ABOUT; i <= WINDOW_KMXSTATUS; ++i) {
        WindowEntry e = {i == WINDOW_MAIN || i == WINDOW_KMXINFO, 100 + 10 * i, 50 + 10 * i, 0, 0, 0, 0, 3, 19};
        e.outerTop = e.top - 19 - 3;
        e.outerLeft = e.left - 3;
        e.outerBottom = e.top + 400;
        e.outerRight = e.left + 300;
        SetWindowEntry(i, e);
    }
    ToolkitSetCaptionHeight(23);
    InitWindowLibrary(0);
    for (int i = WINDOW_QDSTATUS; i <= WINDOW_KMXSTATUS; ++i) {
        SCOPED_TRACE(i);
        const WindowEntry &e = *GetWindowEntry(i);
        if (i != WINDOW_ERROR && i != WINDOW_FLASH) {  // the pop-ups are centred afresh
            EXPECT_EQ(e.top, 104 + 10 * i);
            EXPECT_EQ(e.outerTop, 104 + 10 * i - 19 - 3);
            EXPECT_EQ(e.outerBottom, 104 + 10 * i + 400);
            EXPECT_EQ(e.left, 50 + 10 * i);
        }
        EXPECT_EQ(e.captionHeight, 23);
    }
    EXPECT_EQ(PanelAttr(_KMXConnex, ATTR_TOP), 104 + 10 * WINDOW_KMXCONNEX);
    EXPECT_EQ(PanelAttr(_KMXConnex, ATTR_LEFT), 50 + 10 * WINDOW_KMXCONNEX);
    EXPECT_EQ(PanelAttr(_Main, ATTR_TOP), 104 + 10 * WINDOW_MAIN);
    EXPECT_TRUE(ToolkitPanelVisible(_KMXInfo));
    EXPECT_FALSE(ToolkitPanelVisible(_KMXConnex));
}

// A panel narrowed into the column beside the main panel on a small screen
// comes back at that width, not at its design's, which would put it over
// the main panel once kept on the screen. The column is at the screen's
// right edge, as the fitting leaves it; how narrow the panel can go depends
// on the fonts, so its place is worked out from that.
TEST_F(WindowLibraryTest, ANarrowedPanelKeepsItsWidthAtTheNextStart) {
    int designed = PanelAttr(_KMXStatus, ATTR_WIDTH), narrowest = 0;
    GetPanelAttribute(_KMXStatus, ATTR_MIN_WIDTH, &narrowest);
    ASSERT_LT(narrowest, designed - 20);
    const int narrowed = narrowest + 10, screenWidth = GetScreenMetric(SCREEN_AREA_WIDTH);
    const int left = screenWidth - narrowed - 3;
    ASSERT_GT(left - 3, 0) << "a screen " << screenWidth << " wide has no room for the panel";
    for (int i = WINDOW_ABOUT; i <= WINDOW_KMXSTATUS; ++i) {
        WindowEntry e = {i == WINDOW_MAIN || i == WINDOW_KMXSTATUS, 100, left, 0, 0, 0, 0, 3, 24};
        e.outerTop = e.top - 24 - 3;
        e.outerLeft = e.left - 3;
        e.outerBottom = e.top + 400;
        e.outerRight = e.left + narrowed + 3;
        SetWindowEntry(i, e);
    }
    InitWindowLibrary(0);
    EXPECT_EQ(PanelAttr(_KMXStatus, ATTR_WIDTH), narrowed);
    EXPECT_EQ(PanelAttr(_KMXStatus, ATTR_LEFT), left);
    EXPECT_EQ(GetWindowEntry(WINDOW_KMXSTATUS)->outerRight, screenWidth);
}

// Where the window system puts a panel as it comes up (its frame, a place
// of its own) is kept as it is: snapped, the next start would find the
// panel elsewhere again and the settings file would change from run to run.
TEST_F(WindowLibraryTest, TheWindowSystemsPlacingIsKeptNotSnapped) {
    InitWindowLibrary(1);
    Place(WINDOW_KMXINFO, _KMXInfo, 100, 100, 300, 400);
    const WindowEntry &info = *GetWindowEntry(WINDOW_KMXINFO);
    SetWindowVisible(WINDOW_KMXCONNEX, 1);
    DisplayActiveWindows();
    // Its left outer edge 5 pixels right of the information panel's right one.
    const int left = info.outerRight + 5 + 3;
    for (int how : {static_cast<int>(PANEL_MOVE_PLACED), 0}) {
        SCOPED_TRACE(how);
        SetPanelPos(_KMXConnex, 150, left);
        PanelMoveSnapCallback(_KMXConnex, EVENT_PANEL_MOVE, nullptr, how, 0);
        EXPECT_EQ(GetWindowEntry(WINDOW_KMXCONNEX)->left, how == PANEL_MOVE_PLACED ? left : left - 5);
        EXPECT_EQ(PanelAttr(_KMXConnex, ATTR_LEFT), GetWindowEntry(WINDOW_KMXCONNEX)->left);
        ExpectEntry(WINDOW_KMXCONNEX, _KMXConnex);
    }
}

// The main panel comes back at the size its entry's outer edges give, as
// far as the screen allows, and its page follows that size: taller than
// the design, the page frame grows with it and the load figures keep to
// its foot; back at the design's height, so are they. (The test screen is
// narrower than the design: the width scrolls.)
TEST_F(WindowLibraryTest, TheMainPanelComesBackAtItsSizeAndItsPageFollows) {
    const int designWidth = PanelAttr(_Main, ATTR_WIDTH), designHeight = PanelAttr(_Main, ATTR_HEIGHT);
    const int page = MAIN_PAGE2_FIRST, foot = MAIN_PORTCFG_LOAD_FRAME;
    const int pageHeight = CtrlAttr(_Main, page, ATTR_HEIGHT), footTop = CtrlAttr(_Main, foot, ATTR_TOP);
    WindowEntry e = {1, 40, 30, 0, 0, 0, 0, 3, 20};
    PlaceWindowEntry(&e, 40, 30, 400, 500);  // smaller than the design: it scrolls
    SetWindowEntry(WINDOW_MAIN, e);
    InitWindowLibrary(0);
    EXPECT_EQ(PanelAttr(_Main, ATTR_WIDTH), 500);
    EXPECT_EQ(PanelAttr(_Main, ATTR_HEIGHT), 400);
    EXPECT_EQ(GetWindowEntry(WINDOW_MAIN)->outerRight, 30 + 500 + 3);
    EXPECT_EQ(CtrlAttr(_Main, page, ATTR_HEIGHT), pageHeight);

    SetPanelSize(_Main, designHeight + 60, designWidth);
    ASSERT_EQ(PanelAttr(_Main, ATTR_HEIGHT), designHeight + 60);
    EXPECT_EQ(CtrlAttr(_Main, page, ATTR_HEIGHT), pageHeight + 60);
    EXPECT_EQ(CtrlAttr(_Main, foot, ATTR_TOP), footTop + 60);
    SetPanelSize(_Main, designHeight, designWidth);
    EXPECT_EQ(CtrlAttr(_Main, page, ATTR_HEIGHT), pageHeight);
    EXPECT_EQ(CtrlAttr(_Main, foot, ATTR_TOP), footTop);

    // A size kept on a larger screen is no larger than this one.
    PlaceWindowEntry(&e, 40, 30, 5000, 5000);
    SetWindowEntry(WINDOW_MAIN, e);
    InitWindowLibrary(0);
    EXPECT_LT(PanelAttr(_Main, ATTR_WIDTH), GetScreenMetric(SCREEN_AREA_WIDTH));
    EXPECT_LT(PanelAttr(_Main, ATTR_HEIGHT), GetScreenMetric(SCREEN_AREA_HEIGHT));
}

// A settings file without window lines (one written by hand, or holding
// only a colour scheme) leaves the main panel where the window system put
// it, and gives every entry a whole place: the pop-ups their frame, the
// floating panels a first start's places.
TEST_F(WindowLibraryTest, AFileWithoutWindowLinesKeepsTheWindowSystemsPlace) {
    for (int i = 0; i < NO_WINDOWS; ++i) SetWindowEntry(i, WindowEntry{});
    SetPanelPos(_Main, 60, 70);
    InitWindowLibrary(0);
    EXPECT_EQ(PanelAttr(_Main, ATTR_TOP), 60);
    EXPECT_EQ(PanelAttr(_Main, ATTR_LEFT), 70);
    ExpectEntry(WINDOW_MAIN, _Main);
    EXPECT_EQ(GetWindowEntry(WINDOW_MAIN)->visible, 1);
    for (int i : {WINDOW_ABOUT, WINDOW_QDSTATUS, WINDOW_ERROR, WINDOW_FLASH, WINDOW_KMXCONNEX, WINDOW_KMXINFO,
                  WINDOW_KMXSTATUS, WINDOW_MONITOR}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(GetWindowEntry(i)->frameWidth, 3);
        EXPECT_EQ(GetWindowEntry(i)->captionHeight, 20);
        ExpectEntry(i, GetWindowPanel(i));
    }
}

// The sentence monitor has a place in the table like the other floating
// panels: shown, it is a snap target; a file without its line gives it the
// place a first start gives it, on the screen.
TEST_F(WindowLibraryTest, TheSentenceMonitorSnapsAndHasAPlace) {
    for (int i = WINDOW_ABOUT; i < NO_WINDOWS; ++i) SetWindowEntry(i, WindowEntry{});
    WindowEntry main = {1, 40, 30, 0, 0, 0, 0, 3, 20};
    PlaceWindowEntry(&main, 40, 30, 400, 500);
    SetWindowEntry(WINDOW_MAIN, main);
    InitWindowLibrary(0);
    ShowSentenceMonitor(1);
    const WindowEntry &m = *GetWindowEntry(WINDOW_MONITOR);
    EXPECT_EQ(m.visible, 1);
    EXPECT_EQ(m.frameWidth, 3);
    EXPECT_GE(m.outerLeft, 0);
    EXPECT_LE(m.outerRight, GetScreenMetric(SCREEN_AREA_WIDTH));
    ExpectEntry(WINDOW_MONITOR, _Monitor);
    SetWindowVisible(WINDOW_KMXINFO, 1);
    DisplayActiveWindows();
    Drop(_KMXInfo, m.top + 20, m.outerRight + 7 + 3);
    EXPECT_EQ(GetWindowEntry(WINDOW_KMXINFO)->outerLeft, m.outerRight);
    ShowSentenceMonitor(0);
    EXPECT_EQ(GetWindowEntry(WINDOW_MONITOR)->visible, 0);
}

// ---------------------------------------------------------------- close box

TEST_F(WindowLibraryTest, CloseBoxesActLikeCloseButtons) {
    const struct {
        int window;
        int *panel;
    } floating[] = {{WINDOW_QDSTATUS, &_QDStatus},
                    {WINDOW_KMXCONNEX, &_KMXConnex},
                    {WINDOW_KMXINFO, &_KMXInfo},
                    {WINDOW_KMXSTATUS, &_KMXStatus}};
    for (const auto &f : floating) {
        SCOPED_TRACE(f.window);
        SetWindowVisible(f.window, 1);
        DisplayActiveWindows();
        ASSERT_TRUE(ToolkitPanelVisible(*f.panel));
        PanelMoveSnapCallback(*f.panel, EVENT_CLOSE, nullptr, 0, 0);
        EXPECT_EQ(GetWindowVisible(f.window), 0);
        EXPECT_FALSE(ToolkitPanelVisible(*f.panel));
    }
    // The error pop-up's close box acknowledges it like its OK button.
    DisplayErrorStatusPopup("EEPROM");
    ASSERT_EQ(GetWindowVisible(WINDOW_ERROR), 1);
    PanelMoveSnapCallback(_Error, EVENT_CLOSE, nullptr, 0, 0);
    EXPECT_EQ(GetWindowVisible(WINDOW_ERROR), 0);
    EXPECT_EQ(ToolkitModalDepth(), 0);
}

// The window system's close box goes the same way as the close button: the
// flag and the Window menu mark follow, and the next menu pick shows it.
TEST_F(WindowLibraryTest, RealCloseBoxesClearFlagAndMenuMark) {
    const struct {
        int window;
        int *panel;
        int menuItem;
    } floating[] = {{WINDOW_QDSTATUS, &_QDStatus, MENUBAR_WINDOW_QDSTATUS},
                    {WINDOW_SIMULATE, &_Simulate, MENUBAR_WINDOW_SIMULATE}};
    for (const auto &f : floating) {
        SCOPED_TRACE(f.window);
        SetWindowVisible(f.window, 1);
        DisplayActiveWindows();
        ASSERT_TRUE(ToolkitPanelVisible(*f.panel));
        ASSERT_EQ(UserCloseBox(*f.panel), 0);
        EXPECT_EQ(GetWindowVisible(f.window), 0);
        EXPECT_FALSE(ToolkitPanelVisible(*f.panel));
        int checked = -1;
        GetMenuBarAttribute(GetPanelMenuBar(_Main), f.menuItem, ATTR_CHECKED, &checked);
        EXPECT_EQ(checked, 0);
        UserSelectMenuItem(GetPanelMenuBar(_Main), f.menuItem);
        EXPECT_TRUE(ToolkitPanelVisible(*f.panel));
        EXPECT_EQ(GetWindowVisible(f.window), 1);
    }
}

}  // namespace
