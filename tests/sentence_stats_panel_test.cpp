// The sentence statistics panel as a user meets it: from the Window menu,
// a table per input channel, sortable, copied as CSV, the kinds that
// stopped greyed, redrawn once a second and only while shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/panels/PanelHandles.h"
#include "app/panels/Panels.h"
#include "link/BufferDispatch.h"
#include "link/SentenceStats.h"
#include "support/UiFixture.h"
#include "ui/UIRSentenceStats.h"

namespace {

class SentenceStatsPanelTest : public UiFixture {
  protected:
    void TearDown() override {
        ShowSentenceStats(0);
        UiFixture::TearDown();
    }
    static void Receive(const std::string &bytes) {
        FeedBytes(bytes);
        SeperateNMEAChannels();
    }
    static std::string Cell(int row, int column) {
        char text[64] = "";
        GetTableCellText(_SentStats, SENTSTATS_TABLE, row, column, text, sizeof text);
        return text;
    }
    static std::vector<std::string> Column(int column) {
        std::vector<std::string> out;
        for (int r = 0;; ++r) {
            char text[64];
            if (GetTableCellText(_SentStats, SENTSTATS_TABLE, r, column, text, sizeof text) != 0) break;
            out.push_back(text);
        }
        return out;
    }
    static bool Dimmed(int row) {
        int d = -1;
        GetTableRowDimmed(_SentStats, SENTSTATS_TABLE, row, &d);
        return d == 1;
    }
    static std::string Clipboard(void) {
        char text[4096] = "";
        GetClipboardText(text, sizeof text);
        return text;
    }
};

TEST_F(SentenceStatsPanelTest, ShownFromTheWindowMenuAndClosed) {
    EXPECT_FALSE(ToolkitPanelVisible(_SentStats));
    UserSelectMenuItem(_Menu, MENUBAR_WINDOW_SENTSTATS);
    EXPECT_TRUE(ToolkitPanelVisible(_SentStats));
    EXPECT_TRUE(MenuChecked(MENUBAR_WINDOW_SENTSTATS));
    UserClick(_SentStats, SENTSTATS_CLOSE_BUTTON);
    EXPECT_FALSE(ToolkitPanelVisible(_SentStats));
    EXPECT_FALSE(MenuChecked(MENUBAR_WINDOW_SENTSTATS));
    UserSelectMenuItem(_Menu, MENUBAR_WINDOW_SENTSTATS);
    UserCloseBox(_SentStats);
    EXPECT_FALSE(ToolkitPanelVisible(_SentStats));
    EXPECT_FALSE(MenuChecked(MENUBAR_WINDOW_SENTSTATS));
}

TEST_F(SentenceStatsPanelTest, TablePerChannelSortedCopiedAndGreyed) {
    InitialiseBuffers();
    UserSelectMenuItem(_Menu, MENUBAR_WINDOW_SENTSTATS);
    // Channel 1: GGA twice, RMC once with a wrong checksum; channel 2: MWV
    // without a checksum.
    for (int i = 0; i < 2; ++i) {
        Receive(Framed("PQVRICI,1") + Framed("GPGGA,1") + (i == 0 ? "$GPRMC,1*00\r\n" : ""));
        ToolkitAdvanceClock(500);
    }
    Receive(Framed("PQVRICI,2") + "$WIMWV,1\r\n");
    // Redrawn by the panel's timer, at most once a second.
    ToolkitRunFor(1100, 50);
    EXPECT_EQ(Column(STATS_COL_FORMATTER), (std::vector<std::string>{"GGA", "RMC"}));
    EXPECT_EQ(Cell(0, STATS_COL_TALKER), "GP");
    EXPECT_EQ(Cell(0, STATS_COL_COUNT), "2");
    EXPECT_EQ(Cell(1, STATS_COL_CHECKSUM_ERRORS), "1");
    EXPECT_EQ(Cell(0, STATS_COL_CHECKSUM_ERRORS), "0");

    // Sorted by count, fewest first, by a click on its title; the copy
    // follows the order shown.
    UserSortTable(_SentStats, SENTSTATS_TABLE, STATS_COL_COUNT, 1);
    EXPECT_EQ(Column(STATS_COL_FORMATTER), (std::vector<std::string>{"RMC", "GGA"}));
    UserClick(_SentStats, SENTSTATS_COPY_BUTTON);
    std::string csv = Clipboard();
    EXPECT_EQ(csv.substr(0, csv.find('\n')),
              "Channel,Talker,Formatter,Count,Rate /s,Last seen s ago,Longest gap s,Checksum errors,No checksum");
    EXPECT_NE(csv.find("\n1,GP,RMC,1,"), std::string::npos) << csv;
    EXPECT_LT(csv.find("\n1,GP,RMC,"), csv.find("\n1,GP,GGA,")) << csv;
    EXPECT_EQ(csv.find("WIMWV"), std::string::npos) << csv;
    // Ctrl+C in the table copies the same, not the one cell the view would.
    CopyTextToClipboard("");
    EXPECT_EQ(UserKeyCopy(_SentStats, SENTSTATS_TABLE), 0);
    EXPECT_EQ(Clipboard(), csv);

    UserSetCtrlIndex(_SentStats, SENTSTATS_CHANNEL, 1);
    EXPECT_EQ(Column(STATS_COL_FORMATTER), (std::vector<std::string>{"MWV"}));
    EXPECT_EQ(Cell(0, STATS_COL_NO_CHECKSUM), "1");
    EXPECT_FALSE(Dimmed(0));

    // Nothing for more than 5 s: the row is greyed at the next redraw.
    ToolkitRunFor(5200, 100);
    EXPECT_TRUE(Dimmed(0));
    Receive(Framed("PQVRICI,2") + Framed("WIMWV,2"));
    ToolkitRunFor(1100, 50);
    EXPECT_FALSE(Dimmed(0));
    EXPECT_EQ(Cell(0, STATS_COL_COUNT), "2");
}

TEST_F(SentenceStatsPanelTest, HiddenItIsNotRedrawn) {
    InitialiseBuffers();
    UserSelectMenuItem(_Menu, MENUBAR_WINDOW_SENTSTATS);
    ToolkitRunFor(1100, 50);
    UserClick(_SentStats, SENTSTATS_CLOSE_BUTTON);
    Receive(Framed("PQVRICI,1") + Framed("GPGGA,1"));
    ToolkitRunFor(3000, 100);
    EXPECT_TRUE(Column(STATS_COL_FORMATTER).empty());
    // Shown again, it is up to date at once.
    UserSelectMenuItem(_Menu, MENUBAR_WINDOW_SENTSTATS);
    EXPECT_EQ(Column(STATS_COL_FORMATTER), (std::vector<std::string>{"GGA"}));
}

}  // namespace
