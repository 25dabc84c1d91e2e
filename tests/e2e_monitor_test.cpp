// End to end: the sentence monitor against kmx-sim over a pseudo-terminal on
// the real clock, used as a user uses it: opened from the Window menu,
// filtered, paused while the link goes on, a sentence selected and read,
// the shown lines copied.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/panels/PanelHandles.h"
#include "app/panels/Panels.h"
#include "app/toolkit/Toolkit.h"
#include "app/toolkit/ToolkitTest.h"
#include "link/NmeaTcpServer.h"
#include "link/NmeaUdpFeed.h"
#include "link/SentenceLog.h"
#include "support/EndToEnd.h"
#include "ui/LinkState.h"
#include "ui/UIRMenu.h"
#include "ui/UIRSentenceMonitor.h"

namespace {

using MonitorEndToEnd = e2e::ProgramTest;

std::string Cell(int row, int column, int *color = nullptr) {
    char text[256] = "";
    int c = GetRowViewCell(_Monitor, MONITOR_VIEW, row, column, text, sizeof text);
    if (color) *color = c;
    return text;
}

int Rows() { return GetRowViewRowCount(_Monitor, MONITOR_VIEW); }

std::string Text(int control) {
    char text[300] = "";
    GetCtrlVal(_Monitor, control, text, sizeof text);
    return text;
}

std::vector<std::string> Clipboard() {
    static char text[SENTENCE_LOG_ROWS * (SENTENCE_LOG_TEXT + 1) + 1];
    GetClipboardText(text, sizeof text);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

TEST_F(MonitorEndToEnd, FindPauseReadAndCopyASentence) {
    Simulator sim({"--pty", "--pcode", "--seed", "33", "--no-traffic"});
    ASSERT_FALSE(sim.path.empty());
    const char *mix[] = {
        "inject 1 100 GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,",
        "inject 2 200 WIMWV,214.8,R,10.1,N,A none",
        "inject 3 250 HCHDG,98.3,0.0,E,12.6,W bad",
        "inject 3 250 HEHDT,97.1,T",
        "inject 4 500 !AIVDM,2,1,1,A,55?MbV02;H;s<HtKR20EHE:0@T4@Dn2222222216L961O5Gf0NSQEp6ClRp8,0",
        "inject 4 500 !AIVDM,2,2,1,A,88888888880,2",
    };
    for (const char *cmd : mix) ASSERT_EQ(sim.Ask(cmd), "ok") << cmd;
    Open(sim);
    ASSERT_TRUE(Identified("KMX-D (10)"));
    UserSelectMenuItem(_Menu, MENUBAR_WINDOW_MONITOR);
    ASSERT_TRUE(ToolkitPanelVisible(_Monitor));
    int ticked = 0;
    GetMenuBarAttribute(_Menu, MENUBAR_WINDOW_MONITOR, ATTR_CHECKED, &ticked);
    EXPECT_EQ(ticked, 1);
    RunFor(3.0);

    // Every row is a data sentence; the unit's own are hidden.
    ASSERT_GT(Rows(), 20);
    for (int r = 0; r < Rows(); ++r) {
        ASSERT_NE(Cell(r, MONITOR_COL_TEXT).substr(1, 4), "PQVR") << r;
    }
    // The newest row is at the bottom: its time is the latest.
    EXPECT_GE(Cell(Rows() - 1, MONITOR_COL_TIME), Cell(0, MONITOR_COL_TIME));
    EXPECT_EQ(Cell(0, MONITOR_COL_TIME).size(), 12u);  // hh:mm:ss.mmm

    // Channel 3, sentence HDG: the bad checksums, in red.
    UserSetCtrlIndex(_Monitor, MONITOR_CHANNEL, 3);
    UserSetCtrlVal(_Monitor, MONITOR_SENTENCE, "hdg");
    ASSERT_GT(Rows(), 5);
    for (int r = 0; r < Rows(); ++r) {
        SCOPED_TRACE(r);
        int color = 0;
        EXPECT_EQ(Cell(r, MONITOR_COL_CHECK, &color), "BAD");
        EXPECT_EQ(color, VAL_RED);
        EXPECT_EQ(Cell(r, MONITOR_COL_CHANNEL), "3");
        EXPECT_EQ(Cell(r, MONITOR_COL_TALKER), "HC");
        EXPECT_EQ(Cell(r, MONITOR_COL_SENTENCE), "HDG");
    }
    // Wind on channel 2 has no checksum: marked, not red.
    UserSetCtrlIndex(_Monitor, MONITOR_CHANNEL, 0);
    UserSetCtrlVal(_Monitor, MONITOR_SENTENCE, "MWV");
    ASSERT_GT(Rows(), 5);
    int color = 0;
    EXPECT_EQ(Cell(0, MONITOR_COL_CHECK, &color), "none");
    EXPECT_NE(color, VAL_RED);
    EXPECT_EQ(Cell(0, MONITOR_COL_CHANNEL), "2");

    // Paused: the view holds while the link goes on and the count grows.
    UserSetCtrlVal(_Monitor, MONITOR_SENTENCE, "");
    UserSetCtrlIndex(_Monitor, MONITOR_CHANNEL, 1);
    UserClick(_Monitor, MONITOR_PAUSE_BUTTON);
    char label[32] = "";
    GetCtrlAttribute(_Monitor, MONITOR_PAUSE_BUTTON, ATTR_LABEL_TEXT, label, sizeof label);
    EXPECT_EQ(std::string(label), "Res&ume");
    int atPause = Rows();
    std::string lastAtPause = Cell(atPause - 1, MONITOR_COL_TEXT);
    uint32_t newestAtPause = SentenceLogNewest();
    RunFor(2.0);
    EXPECT_EQ(Rows(), atPause);
    EXPECT_EQ(Cell(atPause - 1, MONITOR_COL_TEXT), lastAtPause);
    uint32_t arrived = SentenceLogNewest() - newestAtPause;
    EXPECT_GT(arrived, 15u);
    EXPECT_NE(Text(MONITOR_SUMMARY).find("Paused: "), std::string::npos) << Text(MONITOR_SUMMARY);
    // The link went on meanwhile: the unit is still known.
    EXPECT_EQ(GetHardwareDetection(), 1);
    UserClick(_Monitor, MONITOR_PAUSE_BUTTON);
    RefreshSentenceMonitor();
    // Nothing lost: every channel-1 sentence the record took is shown, in order.
    int want = 0;
    for (uint32_t s = SentenceLogOldest(); s <= SentenceLogNewest(); ++s) {
        const SentenceLogRow *r = GetSentenceLogRow(s);
        if (r->channel == 1 && !r->own) ++want;
    }
    EXPECT_EQ(Rows(), want);
    EXPECT_GT(Rows(), atPause + 10);
    EXPECT_EQ(Cell(atPause - 1, MONITOR_COL_TEXT), lastAtPause);

    // Copy: the shown lines, clean.
    UserClick(_Monitor, MONITOR_COPY_BUTTON);
    std::vector<std::string> copied = Clipboard();
    ASSERT_EQ(static_cast<int>(copied.size()), Rows());
    for (int r = 0; r < Rows(); ++r) {
        ASSERT_EQ(copied[static_cast<size_t>(r)], Cell(r, MONITOR_COL_TEXT)) << r;
        ASSERT_EQ(copied[static_cast<size_t>(r)].rfind("$GPGGA,123519,", 0), 0u) << r;
    }

    // A selected row is read by name.
    ASSERT_EQ(SetRowViewCurrentRow(_Monitor, MONITOR_VIEW, 2), 0);
    EXPECT_EQ(Text(MONITOR_DECODED_TITLE).rfind("GPGGA: Global positioning", 0), 0u) << Text(MONITOR_DECODED_TITLE);
    char cell[100] = "";
    GetTableCellText(_Monitor, MONITOR_DECODED, 1, 0, cell, sizeof cell);
    EXPECT_EQ(std::string(cell), "Latitude");
    GetTableCellText(_Monitor, MONITOR_DECODED, 1, 1, cell, sizeof cell);
    EXPECT_EQ(std::string(cell), "48\xB0 07.038' N");

    // An AIS message in two parts: either part shows the whole message.
    UserSetCtrlIndex(_Monitor, MONITOR_CHANNEL, 4);
    UserSetCtrlVal(_Monitor, MONITOR_TEXT, "!AIVDM,2,2");
    ASSERT_GT(Rows(), 2);
    SetRowViewCurrentRow(_Monitor, MONITOR_VIEW, 1);
    EXPECT_EQ(Text(MONITOR_DECODED_TITLE), "AIVDM: Static and voyage data");
    bool named = false;
    for (int r = 0; r < 20; ++r) {
        GetTableCellText(_Monitor, MONITOR_DECODED, r, 1, cell, sizeof cell);
        if (std::string(cell) == "EVER DIADEM") named = true;
    }
    EXPECT_TRUE(named);

    // QD_SCREENSHOT=FILE.png keeps a picture of the panel: every channel,
    // a GGA selected and read.
    if (const char *shot = std::getenv("QD_SCREENSHOT")) {
        UserSetCtrlVal(_Monitor, MONITOR_TEXT, "");
        UserSetCtrlIndex(_Monitor, MONITOR_CHANNEL, 0);
        SetRowViewCurrentRow(_Monitor, MONITOR_VIEW, Rows() - 8);
        RunFor(0.3);
        EXPECT_EQ(ToolkitSavePanelImage(_Monitor, shot), 0);
    }
    UserClick(_Monitor, MONITOR_CLOSE_BUTTON);
    EXPECT_FALSE(ToolkitPanelVisible(_Monitor));
}

int MessagesUp(const char *title) {
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (box && box->isVisible() && box->windowTitle() == title) ++n;
    }
    return n;
}

// The UDP feed switched on from the Comms menu, read by a client on
// loopback, while a message waits for a user who is away: the datagrams go
// on, whole sentences in the order received, and the monitor goes on
// filling.
TEST_F(MonitorEndToEnd, UdpFeedAndMonitorGoOnUnderAnUnansweredMessage) {
    Simulator sim({"--pty", "--pcode", "--seed", "35"});
    ASSERT_FALSE(sim.path.empty());
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n);
    SetNmeaUdpEndpoint("127.0.0.1", ntohs(a.sin_port));
    Open(sim);
    ASSERT_TRUE(Identified("KMX-D (10)"));
    UserSelectMenuItem(_Menu, MENUBAR_COMMS_NMEA_UDP);
    ASSERT_TRUE(NmeaUdpSending()) << GetNmeaUdpError();
    int ticked = 0;
    GetMenuBarAttribute(_Menu, MENUBAR_COMMS_NMEA_UDP, ATTR_CHECKED, &ticked);
    EXPECT_EQ(ticked, 1);
    UserSelectMenuItem(_Menu, MENUBAR_WINDOW_MONITOR);
    // Every data sentence of every channel.
    UserSetCtrlIndex(_Monitor, MONITOR_CHANNEL, 0);
    for (int f : {MONITOR_TALKER, MONITOR_SENTENCE, MONITOR_TEXT}) UserSetCtrlVal(_Monitor, f, "");
    uint32_t firstSeq = SentenceLogNewest() + 1;

    ToolkitScriptPopups(false);  // shown, and never answered
    PostMessagePopup("Away from the screen", "Nobody answers this.");
    RunFor(0.5);
    int rowsBefore = Rows();
    RunFor(3.0);
    EXPECT_EQ(MessagesUp("Away from the screen"), 1);
    EXPECT_GT(Rows(), rowsBefore + 30) << Text(MONITOR_SUMMARY);

    std::string received;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) != 1) break;
        char buf[2000];
        ssize_t got = recv(fd, buf, sizeof buf, 0);
        ASSERT_GT(got, 0);
        ASSERT_LE(got, NMEA_UDP_DATAGRAM);
        std::string d(buf, static_cast<size_t>(got));
        ASSERT_EQ(d.substr(d.size() - 2), "\r\n");
        received += d;
    }
    close(fd);
    ClosePostedMessages("Away from the screen");
    // Every datagram line is a data sentence the record took, in its order.
    std::vector<std::string> lines;
    for (size_t at = 0; at < received.size();) {
        size_t end = received.find("\r\n", at);
        lines.push_back(received.substr(at, end - at));
        at = end + 2;
    }
    ASSERT_GT(lines.size(), 50u);
    uint32_t s = firstSeq > SentenceLogOldest() ? firstSeq - 1 : SentenceLogOldest();
    size_t matched = 0;
    for (const std::string &line : lines) {
        EXPECT_NE(line.substr(1, 4), "PQVR");
        for (; s <= SentenceLogNewest(); ++s)
            if (GetSentenceLogRow(s)->text == line) break;
        if (s > SentenceLogNewest()) break;
        ++matched;
        ++s;
    }
    EXPECT_EQ(matched, lines.size());
    EXPECT_NE(std::string(GetStatusLineText()).find("NMEA UDP 127.0.0.1:"), std::string::npos) << GetStatusLineText();
    UserSelectMenuItem(_Menu, MENUBAR_COMMS_NMEA_UDP);
    EXPECT_FALSE(NmeaUdpSending());
    ToolkitScriptPopups(true);
}

}  // namespace
