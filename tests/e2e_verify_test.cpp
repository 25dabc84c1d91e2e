// End to end: verified sends against kmx-sim. After the unit acknowledges a
// port configuration, an operating mode or an inclusion list (as sentences
// to a KMX-D, through the bootloader to a KMX-B), the program reads it back
// and compares. One row per job, with the unit holding what it acknowledged
// or, told by its `hold-other` fault control, something else; what the user
// is told (log, unsent mark, the job's outcome) must agree with what the
// unit holds.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/panels/PanelHandles.h"
#include "app/toolkit/ToolkitTest.h"
#include "settings/InclusionImage.h"
#include "settings/TransferJobs.h"
#include "settings/UIRInclusion.h"
#include "settings/UIRModeIDConfig.h"
#include "settings/UIRPortConfig.h"
#include "support/EndToEnd.h"
#include "support/InclusionTestData.h"
#include "support/TestNames.h"
#include "support/UiFixture.h"
#include "transfer/UIRFlash.h"
#include "ui/LinkState.h"

namespace {

using e2e::RunFor;
using e2e::RunUntil;
using e2e::Simulator;
using e2e::StateValue;

// A KMX-B's list twice: the unit's stored P-code output on, and off (its
// firmware then sends no status after the bootloader until asked).
enum Job { JOB_PORT_CONFIG, JOB_MODE, JOB_KMXD_LIST, JOB_KMXB_LIST, JOB_KMXB_LIST_PCODE_OFF };

struct VerifyRow {
    const char *legend;
    Job job;
    const char *hold;  // the `hold-other` kind, or null: the unit holds what it acknowledged
};

void PrintTo(const VerifyRow &r, std::ostream *os) { *os << r.legend; }

const VerifyRow kRows[] = {
    {"port_config_held", JOB_PORT_CONFIG, nullptr},
    {"port_config_other", JOB_PORT_CONFIG, "portconfig"},
    {"mode_held", JOB_MODE, nullptr},
    {"mode_other", JOB_MODE, "mode"},
    {"kmxd_list_held", JOB_KMXD_LIST, nullptr},
    {"kmxd_list_other", JOB_KMXD_LIST, "inclusion"},
    {"kmxb_list_held", JOB_KMXB_LIST, nullptr},
    {"kmxb_list_other", JOB_KMXB_LIST, "inclusion"},
    {"kmxb_list_held_pcode_off", JOB_KMXB_LIST_PCODE_OFF, nullptr},
    {"kmxb_list_other_pcode_off", JOB_KMXB_LIST_PCODE_OFF, "inclusion"},
};

struct JobKind {
    std::vector<std::string> simArgs;
    const char *product;
    const char *what;      // the log's name of the job's data
    const char *accepted;  // the log line of the acknowledgement
    int tab;               // the page whose label carries the unsent mark, or 0
};

const JobKind &Kind(Job job) {
    static const JobKind kinds[] = {
        {{"--pty", "--seed", "31"},
         "KMX-D (10)",
         "Port Config",
         " Port Config transferred to KMX successfully",
         MAIN_PORTCFG_TAB},
        {{"--pty", "--seed", "32", "--firmware", "1085"},
         "KMX-D (10)",
         "Operating mode",
         " New operating mode transferred to KMX successfully",
         0},
        {{"--pty", "--pcode", "--seed", "33"},
         "KMX-D (10)",
         "Inclusion List",
         " KMX's Inclusion list validated successfully",
         MAIN_INCL_TAB},
        {{"--pty", "--pcode", "--no-traffic", "--product", "0", "--inclusion", "factory"},
         "KMX-B (0)",
         "Inclusion List",
         " Reset back to Bootloader. Ready for operation",
         MAIN_INCL_TAB},
        {{"--pty", "--no-traffic", "--product", "0", "--inclusion", "factory"},
         "KMX-B (0)",
         "Inclusion List",
         " Reset back to Bootloader. Ready for operation",
         MAIN_INCL_TAB},
    };
    return kinds[job];
}

const char *OnOff(int v) { return v ? "on" : "off"; }

class VerifiedSend : public e2e::ProgramTest, public ::testing::WithParamInterface<VerifyRow> {
  protected:
    // The user's edit and press of the job's button.
    void EditAndSend(Job job) {
        switch (job) {
            case JOB_PORT_CONFIG:
                // The Get's own reply (the button is dimmed until it
                // comes), not the identification's: a reply still to come
                // would replace the edits made meanwhile.
                ASSERT_EQ(UserClick(_Main, MAIN_PORTCFG_GET_BUTTON), 0);
                ASSERT_TRUE(RunUntil([] { return CtrlAttr(_Main, MAIN_PORTCFG_GET_BUTTON, ATTR_DIMMED) == 0; }, 3));
                ASSERT_EQ(UserClick(_Main, MAIN_DUPLICATE_DELETE_SWITCH), 0);
                ToolkitQueuePopupAnswer({1, ""});  // Send
                ASSERT_EQ(UserClick(_Main, MAIN_PORTCFG_SEND_BUTTON), 0);
                break;
            case JOB_MODE:
                ASSERT_TRUE(RunUntil([] { return CtrlAttr(_Main, MAIN_MODE_BUTTON, ATTR_VISIBLE) == 1; }, 3));
                ASSERT_EQ(GetModeID(), MODE_COMBINER);
                ToolkitQueuePopupAnswer({1, ""});
                ASSERT_EQ(UserClick(_Main, MAIN_MODE_BUTTON), 0);
                break;
            case JOB_KMXD_LIST:
            case JOB_KMXB_LIST:
            case JOB_KMXB_LIST_PCODE_OFF:
                EditListOnThePage();
                ToolkitQueuePopupAnswer({1, ""});  // Send
                ASSERT_EQ(UserClick(_Main, MAIN_INCL_SEND_BUTTON), 0);
                break;
        }
    }
    static std::string TabText(int tab) {
        char label[64] = "";
        GetCtrlAttribute(_Main, tab, ATTR_LABEL_TEXT, label, sizeof label);
        return label;
    }
};

TEST_P(VerifiedSend, WhatTheUserIsToldAgreesWithWhatTheUnitHolds) {
    const VerifyRow &row = GetParam();
    const JobKind &kind = Kind(row.job);
    Simulator sim(kind.simArgs);
    Open(sim);
    ASSERT_TRUE(Identified(kind.product, 6));
    if (row.hold) {
        ASSERT_EQ(sim.Ask(std::string("hold-other ") + row.hold).substr(0, 2), "ok");
    }
    // The job's panel shows the read-back as its last step.
    bool verifyLedSeen = false, readingBackSeen = false;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (FlashControllerActive() != 1) return;
        verifyLedSeen = verifyLedSeen || CtrlInt(_Flash, FLASH_VERIFY_LED) == 1;
        readingBackSeen = readingBackSeen || PanelText(_Flash, FLASH_VERIFY_CAPTION) == "Reading back from the unit...";
    });
    poll.start();
    EditAndSend(row.job);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(FlashControllerActive(), 1) << (Explain(), "");
    ASSERT_TRUE(RunUntil([] { return FlashControllerActive() == 0; }, 60)) << (Explain(), "");
    poll.stop();

    const std::string what = kind.what;
    const bool held = row.hold == nullptr;
    // The unit acknowledged either way; the outcome is the read-back's.
    EXPECT_TRUE(LogHas(kind.accepted)) << (Explain(), "");
    EXPECT_TRUE(readingBackSeen);
    EXPECT_EQ(LogHas(" " + what + " verified in KMX"), held) << (Explain(), "");
    EXPECT_EQ(verifyLedSeen, held);
    std::string state = sim.Ask("state");
    switch (row.job) {
        case JOB_PORT_CONFIG: {
            EXPECT_EQ(StateValue(state, "config") == EditedHex(), held);
            EXPECT_EQ(GetPortConfigModified(), held ? 0 : 1);
            EXPECT_EQ(PortConfigDiffersFromUnit(), held ? 0 : 1);
            if (!held) {
                int sent = GetConfigureTempData()->duplicateDelete;
                EXPECT_TRUE(LogHas(" Port Config differs in KMX (sent -> held): Duplicate deletion: " +
                                   std::string(OnOff(sent)) + " -> " + OnOff(!sent)))
                    << (Explain(), "");
                EXPECT_TRUE(LogHas(" Port Config not verified in KMX: the edits stay unsent"));
                // The unit's copy is what it reported.
                EXPECT_EQ(GetConfirmedConfigData()->duplicateDelete, !sent);
            }
            break;
        }
        case JOB_MODE:
            EXPECT_EQ(StateValue(state, "mode"), held ? "1" : "0");
            EXPECT_EQ(GetModeID(), held ? MODE_AUTOSWITCH : MODE_COMBINER);
            EXPECT_EQ(PanelText(_KMXInfo, KMXINFO_MODE), held ? "Autoswitch (KMX-D-AX)" : "Combiner (KMX-D)");
            if (!held) {
                EXPECT_TRUE(LogHas(" Operating mode differs in KMX (sent -> held): Autoswitch -> Combiner"))
                    << (Explain(), "");
                EXPECT_TRUE(LogHas(" Operating mode not verified in KMX: the mode shown is the one the unit holds"));
            }
            break;
        case JOB_KMXD_LIST:
        case JOB_KMXB_LIST:
        case JOB_KMXB_LIST_PCODE_OFF: {
            EXPECT_EQ(GetInclusionModified(), held ? 0 : 1);
            // The edit: channel 0 and 3, 4 pass nothing, channel 1 GGA and
            // RMC, channel 2 the proprietary sentences; the unit held
            // everything before.
            const InclusionListData *unit = GetIncListConfirmedData();
            EXPECT_EQ(unit[0].sentence[SentenceIndex("GGA")], held ? 0 : 1);
            EXPECT_EQ(unit[1].sentence[SentenceIndex("DBT")], held ? 0 : 1);
            if (!held) {
                int lines = 0;
                for (int i = 0; i < LogLines(); ++i)
                    lines +=
                        LogLine(i).rfind(" Inclusion List differs in KMX (sent -> held): NMEA Port ", 0) == 0 ||
                        LogLine(i).rfind(" Inclusion List differs in KMX (sent -> held): Port 0/RS232/USB:", 0) == 0;
                EXPECT_EQ(lines, 5) << (Explain(), "");
                EXPECT_TRUE(LogHas(" Inclusion List not verified in KMX: the edits stay unsent"));
                bool channel2 = false;
                for (int i = 0; i < LogLines(); ++i)
                    channel2 = channel2 ||
                               LogLine(i).rfind(" Inclusion List differs in KMX (sent -> held): NMEA Port 2: +AAM +ABK",
                                                0) == 0;
                EXPECT_TRUE(channel2) << (Explain(), "");
            }
            break;
        }
    }
    if (kind.tab) {
        EXPECT_EQ(TabText(kind.tab).find(" *") != std::string::npos, !held) << TabText(kind.tab);
    }
    // A read-back that differs keeps the job's panel up with what the unit
    // holds, until the user closes it; the status line tells it too.
    EXPECT_EQ(FlashPanelKept(), held ? 0 : 1);
    EXPECT_EQ(ToolkitPanelVisible(_Flash), !held);
    const std::string reason = PanelText(_Flash, FLASH_OUTCOME);
    if (!held) {
        const char *expected = row.job == JOB_PORT_CONFIG ? "Not verified: the unit holds Duplicate deletion "
                               : row.job == JOB_MODE      ? "Not verified: the unit holds Combiner mode"
                                                          : "Not verified: the unit holds another Inclusion List (";
        EXPECT_EQ(reason.rfind(expected, 0), 0u) << reason;
        EXPECT_EQ(CtrlInt(_Flash, FLASH_VERIFY_LED), 0);
        EXPECT_NE(std::string(GetStatusLineText()).find("  |  " + reason), std::string::npos) << GetStatusLineText();
        ASSERT_EQ(UserCloseBox(_Flash), 0);
        EXPECT_FALSE(ToolkitPanelVisible(_Flash));
    } else {
        EXPECT_NE(std::string(GetStatusLineText()).find(" sent and verified in the unit"), std::string::npos)
            << GetStatusLineText();
    }
    EXPECT_EQ(ToolkitModalDepth(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, VerifiedSend, ::testing::ValuesIn(kRows), LegendName());

// With the option off the send ends with its acknowledgement: nothing is
// read back, and the unit's other list is taken for the one sent.
class VerifyOption : public e2e::ProgramTest {};

TEST_F(VerifyOption, OffEndsTheSendWithItsAcknowledgement) {
    Simulator sim({"--pty", "--seed", "34"});
    Open(sim);
    ASSERT_TRUE(Identified("KMX-D (10)", 6));
    ASSERT_EQ(UserSelectMenuItem(GetPanelMenuBar(_Main), MENUBAR_OPTIONS_VERIFY), 0);
    EXPECT_EQ(GetVerifySends(), 0);
    ASSERT_EQ(sim.Ask("hold-other portconfig").substr(0, 2), "ok");
    ASSERT_EQ(UserClick(_Main, MAIN_DUPLICATE_DELETE_SWITCH), 0);
    ToolkitQueuePopupAnswer({1, ""});  // Send
    ASSERT_EQ(UserClick(_Main, MAIN_PORTCFG_SEND_BUTTON), 0);
    ASSERT_TRUE(RunUntil([] { return FlashControllerActive() == 0; }, 10)) << (Explain(), "");
    EXPECT_TRUE(LogHas(" Port Config transferred to KMX successfully"));
    EXPECT_FALSE(LogHas(" Port Config verified in KMX"));
    EXPECT_FALSE(LogHas(" Port Config not verified in KMX: the edits stay unsent"));
    EXPECT_EQ(GetPortConfigModified(), 0);
    SetVerifySends(1);
}

// Under an X server (QT_QPA_PLATFORM=xcb), QD_SCREENSHOT_DIR=DIR keeps
// pictures: the changes pop-up before a port configuration is sent, and
// the connection log after it was verified and after a list the unit did
// not keep. Pictures, not a check: scripts/verify_pictures.sh runs it
// under Xvfb.
TEST_F(VerifyOption, DISABLED_PicturesOfAVerifiedSend) {
    const char *dir = std::getenv("QD_SCREENSHOT_DIR");
    ASSERT_NE(dir, nullptr) << "QD_SCREENSHOT_DIR names the folder for the pictures";
    static std::string folder;
    folder = dir;
    auto shot = [](const char *name) {
        std::string cmd = "xwd -root -silent | convert xwd:- '" + folder + "/" + name + ".png'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    };
    Simulator sim({"--pty", "--pcode", "--seed", "35"});
    Open(sim);
    ASSERT_TRUE(Identified("KMX-D (10)", 6));
    SetPanelPos(_Main, 30, 0);
    SetPanelPos(_KMXConnex, 30, 960);
    SetPanelPos(_KMXInfo, 560, 960);
    ASSERT_EQ(UserClick(_Main, MAIN_PORTCFG_GET_BUTTON), 0);
    ASSERT_TRUE(RunUntil([] { return CtrlAttr(_Main, MAIN_PORTCFG_GET_BUTTON, ATTR_DIMMED) == 0; }, 3));
    UserClick(_Main, MAIN_DUPLICATE_DELETE_SWITCH);
    UserSetCtrlIndex(_Main, MAIN_BAUD_RING_2, RingIndexOf(_Main, MAIN_BAUD_RING_2, 5));
    UserCheckListItem(_Main, MAIN_PRIORITY_LIST, 0, 1);
    UserCheckListItem(_Main, MAIN_PRIORITY_LIST, 1, 1);
    RunFor(0.3);
    // The real pop-up: taken and closed from a timer, since it is modal.
    ToolkitScriptPopups(false);
    QTimer::singleShot(700, [&shot] {
        shot("diff-popup");
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(w)) {
                box->grab().save(QString::fromStdString(folder + "/diff-popup-box.png"));
                for (QAbstractButton *b : box->buttons())
                    if (b->text().remove('&') == "Send") b->click();
            }
    });
    UserClick(_Main, MAIN_PORTCFG_SEND_BUTTON);
    ToolkitScriptPopups(true);
    ASSERT_TRUE(RunUntil([] { return FlashControllerActive() == 0; }, 10));
    RunFor(0.5);
    shot("verified-log");
    EditListOnThePage();
    // The job's panel while the list is read back.
    bool grabbed = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&grabbed] {
        if (grabbed || PanelText(_Flash, FLASH_VERIFY_CAPTION) != "Reading back from the unit...") return;
        grabbed = true;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle().contains("Hardware Control"))
                w->grab().save(QString::fromStdString(folder + "/job-reading-back.png"));
    });
    poll.start();
    sim.Ask("hold-other inclusion");
    ToolkitQueuePopupAnswer({1, ""});  // Send
    UserClick(_Main, MAIN_INCL_SEND_BUTTON);
    ASSERT_TRUE(RunUntil([] { return FlashControllerActive() == 0; }, 20));
    RunFor(0.5);
    shot("differs-log");
    // The job's panel, kept up with what the unit holds.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle().contains("Hardware Control"))
            w->grab().save(QString::fromStdString(folder + "/job-not-verified.png"));
    UserClick(_Flash, FLASH_CLOSE_BUTTON);
}

}  // namespace
