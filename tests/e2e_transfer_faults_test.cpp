// The transfer jobs under faults, end to end against kmx-sim: one row per
// fault, switched on with the simulator's fault controls. For every row
// what the program tells the user (log line, the job's panel, the unsent
// mark) must agree with what the simulated unit holds afterwards, with no
// hang, no crash and at most one port-error pop-up.
//
// A row names its job (port configuration, the KMX-D inclusion list sent as
// sentences, the KMX-B inclusion list through bootloader and Programming
// Overlay), the fault, the step of the job at which the fault is given, and
// what the user and the unit are left with.
#include <gtest/gtest.h>

#include <ostream>

#include <QTimer>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/panels/PanelHandles.h"
#include "hardware/UnitIdentity.h"
#include "hardware/UnitStatus.h"
#include "link/BufferHandler.h"
#include "settings/InclusionImage.h"
#include "settings/InclusionReadBack.h"
#include "settings/TransferJobs.h"
#include "settings/UIRInclusion.h"
#include "settings/UIRPortConfig.h"
#include "support/EndToEnd.h"
#include "support/InclusionTestData.h"
#include "support/TestNames.h"
#include "transfer/FlashFileHandler.h"
#include "transfer/UIRFlash.h"

namespace {

using e2e::RunUntil;
using e2e::Simulator;
using e2e::StateValue;

enum Job { JOB_PORT_CONFIG, JOB_KMXD_LIST, JOB_KMXB_LIST };

// What each job needs: its unit, its page, its button, the log line that
// claims success, and its unsent mark.
struct JobKind {
    std::vector<std::string> simArgs;
    const char *product;
    int tab;
    int sendButton;
    const char *success;
    int (*modified)(void);
};

const JobKind &Kind(Job job) {
    static const JobKind kinds[] = {
        {{"--pty", "--seed", "21"},
         "KMX-D (10)",
         MAIN_PORTCFG_TAB,
         MAIN_PORTCFG_SEND_BUTTON,
         " Port Config transferred to KMX successfully",
         GetPortConfigModified},
        {{"--pty", "--pcode", "--seed", "11"},
         "KMX-D (10)",
         MAIN_INCL_TAB,
         MAIN_INCL_SEND_BUTTON,
         " KMX's Inclusion list validated successfully",
         GetInclusionModified},
        {{"--pty", "--pcode", "--no-traffic", "--product", "0", "--inclusion", "factory"},
         "KMX-B (0)",
         MAIN_INCL_TAB,
         MAIN_INCL_SEND_BUTTON,
         " Reset back to Bootloader. Ready for operation",
         GetInclusionModified},
    };
    return kinds[job];
}

// The steps of a job at which a row's fault is given: conditions, not
// times, so that a busy machine gives the fault at the same step.
std::string editSent;  // what the unit holds once it has the job's data
bool SendingLines(Simulator &) { return LogLine(0) == " Sending KMX's Inclusion list data..."; }
bool LoadingOverlay(Simulator &) { return CtrlInt(_Flash, FLASH_OVERLAY_LED) == 1; }
bool WritingFlash(Simulator &) { return CtrlInt(_Flash, FLASH_PROGRAMMING_LED) == 1; }
// The unit has stored the configuration sent and the job waits for the
// acknowledgement.
bool PortConfigUnderWay(Simulator &sim) {
    return WritingFlash(sim) && StateValue(sim.Ask("state"), "config") == editSent;
}

struct FaultRow {
    const char *legend;
    Job job;
    const char *before;         // simulator command before the first send, or null
    bool (*when)(Simulator &);  // the step at which `during` is given
    const char *during;         // simulator command during the job, or null
    int sends;                  // how often the user presses "Send to hardware"
    bool endsByItself;          // else the job keeps trying until the user closes it
    bool succeeds;              // the last send is reported as a success
    bool unitHoldsEdit;         // the unit stored the sent data
    bool portLost;
    bool badOverlay;     // the Programming Overlay file has a wrong checksum
    const char *logged;  // a line the user reads in the log, or null
    // Further circumstances, each off unless a row says otherwise:
    bool refused = false;          // the job is refused when asked for: no panel, nothing sent
    bool closeDuring = false;      // the user presses Close a little after `during` was given
    bool getBefore = false;        // "Get from hardware" pressed just before the first send
    bool retryAborted = false;     // the first send is closed by the user, the unit left as it is;
                                   // the fault undone, the user sends again after more than 5 s
    const char *simArg = nullptr;  // a further simulator option with its value ("--x=v")
    int successes = -1;            // how often the success line is logged (-1: not counted)
    const char *stage = nullptr;   // where the unit is afterwards, or null
    bool noReadBack = false;       // sends end with their acknowledgement (verification off)
};

// How long the program waits for replies once a row's fault is given. Every
// row starts as on a busy machine, so that a slow reply is not taken for a
// lost one; a lost reply then takes four of the program's time-outs. Where
// every acknowledgement is lost from then on, a quarter: the row checks what
// the user is told once the tries are used up, not how long each try waited.
// Where the unit or the port is gone altogether, the program's own.
double ReplyWaitScale(const char *fault, double current) {
    if (fault == nullptr) return current;
    std::string f = fault;
    if (f.find("drop-acks 1000") != std::string::npos) return 0.25;
    for (const char *gone : {"silent", "access-code", "unplug"})
        if (f.find(gone) != std::string::npos) return 1.0;
    return current;
}

// The case by its legend: test names stay the same from build to build.
void PrintTo(const FaultRow &c, std::ostream *os) { *os << c.legend; }

const FaultRow kRows[] = {
    // Port configuration: a change that keeps port 0's rate, so the link
    // outlives the fault.
    {"port_config_ack_dropped_once", JOB_PORT_CONFIG, "drop-acks 1", nullptr, nullptr, 2, true, true, true, false,
     false, nullptr},
    {"port_config_acks_dropped_always", JOB_PORT_CONFIG, "drop-acks 1000", nullptr, nullptr, 2, true, false, true,
     false, false, " Aborted Port Config transfer, no Rx acknowledge"},
    {"port_config_unit_silent", JOB_PORT_CONFIG, "silent on", nullptr, nullptr, 1, true, false, false, false, false,
     " Aborted Port Config transfer, no Rx acknowledge"},
    {"port_config_port_pulled_during_the_job", JOB_PORT_CONFIG, "drop-acks 1", PortConfigUnderWay, "unplug", 1, true,
     false, true, true, false, " Aborted Port Config transfer, no Rx acknowledge"},

    // KMX-D inclusion list: erase, seven lines, the CRC.
    {"kmxd_list_erase_not_acknowledged", JOB_KMXD_LIST, "drop-acks 1", nullptr, nullptr, 1, true, false, false, false,
     false, " Error during Erase of KMX's Inclusion List, no Rx acknowledge"},
    {"kmxd_list_one_line_ack_dropped", JOB_KMXD_LIST, nullptr, SendingLines, "drop-acks 1", 1, true, true, true, false,
     false, " KMX's Inclusion list sent successfully [L=7][E=1]"},
    {"kmxd_list_acks_dropped_always", JOB_KMXD_LIST, nullptr, SendingLines, "drop-acks 1000", 1, true, false, false,
     false, false, " Error during send of Inclusion List [L=7][E=100]"},
    // The erase and the seven lines are acknowledged, the CRC is not: the
    // unit validated the list, but the tool never heard so.
    {"kmxd_list_crc_not_acknowledged", JOB_KMXD_LIST, "drop-acks-after 8 1", nullptr, nullptr, 1, true, false, true,
     false, false, " Error during CRC send of KMX's Inclusion List, no Rx acknowledge"},
    {"kmxd_list_port_pulled_half_way", JOB_KMXD_LIST, nullptr, SendingLines, "unplug", 1, true, false, false, true,
     false, " Error during send of Inclusion List [L=7][E=100]"},

    // KMX-B inclusion list: bootloader, Programming Overlay, erase, lines,
    // the close and its done byte.
    {"kmxb_list_bootloader_silent", JOB_KMXB_LIST, "access-code NotOurCode", nullptr, nullptr, 1, false, false, false,
     false, false, " Looking for KMX's bootloader..."},
    {"kmxb_list_status_b_on_one_line", JOB_KMXB_LIST, "status-b 1", nullptr, nullptr, 1, true, true, true, false, false,
     " Transferred 105 (Programming Overlay) lines (-3 E)"},
    {"kmxb_list_status_b_always", JOB_KMXB_LIST, "status-b 1000", nullptr, nullptr, 1, false, false, false, false,
     false, " Aborted Programming Overlay transfer (line 0), excessive errors received"},
    // The overlay runs but its started byte is lost once: the next tick
    // starts again from the bootloader and the second load is heard.
    {"kmxb_list_overlay_started_byte_missing_once", JOB_KMXB_LIST, "drop-done 1", nullptr, nullptr, 1, true, true, true,
     false, false, " Programming Overlay failed to respond on startup"},
    // The list is written but the close's done byte never comes.
    {"kmxb_list_done_byte_missing", JOB_KMXB_LIST, nullptr, WritingFlash, "drop-done 1", 1, true, false, true, false,
     false, " Programming Overlay failed to respond to Transfer DONE"},
    {"kmxb_list_port_pulled_during_the_overlay_download", JOB_KMXB_LIST, nullptr, LoadingOverlay, "unplug", 1, false,
     false, false, true, false, " Looking for KMX's bootloader..."},
    // Nothing valid to load: the job is refused before anything is sent,
    // and the unit goes on combining in its firmware.
    {"kmxb_list_invalid_overlay_file", JOB_KMXB_LIST, nullptr, nullptr, nullptr, 1, true, false, false, false, true,
     " Programming Overlay program not valid.", true, false, false, false, nullptr, -1, "firmware"},
    // Close pressed while a line waits for its acknowledgement and status
    // sentences arrive: the step carries on and succeeds, and the next send
    // (unchanged list, confirmed) really sends. (The error count of the
    // first send depends on the machine's load: it is not compared.)
    {"kmxd_list_close_pressed_while_a_step_waits", JOB_KMXD_LIST, nullptr, SendingLines, "drop-acks 4", 2, true, true,
     true, false, false, nullptr, false, true, false, false, nullptr, 2, nullptr},
    // Get, then Send while the unit's old list is still coming back: the
    // list sent is the one the page and the file keep.
    {"kmxd_list_get_then_send", JOB_KMXD_LIST, nullptr, nullptr, nullptr, 1, true, true, true, false, false,
     " Inclusion List read-back ignored: a transfer to the unit is under way", false, false, true, false, nullptr, 2,
     nullptr},
    // A job aborted in the overlay download leaves the unit in its
    // bootloader, without status; the user retries after it is forgotten.
    {"kmxb_list_retry_after_an_aborted_job", JOB_KMXB_LIST, "status-b 1000", nullptr, nullptr, 2, true, true, true,
     false, false, " Reset back to Bootloader. Ready for operation", false, false, false, true, "--boot-timeout=600000",
     1, nullptr,
     // A bootloader that waits for good never lets the firmware answer a
     // read-back: this row is about the retry, so the send ends with its
     // acknowledgement.
     true},
};

// The tool's confirmed inclusion list in the simulator's words.
std::string ListText(const InclusionListData *records) {
    std::string text;
    for (int c = 0; c < 5; ++c) {
        const InclusionListData &r = records[c];
        std::string names;
        bool all = r.group[PROPRIETARY_GROUP] != 0, none = r.group[PROPRIETARY_GROUP] == 0;
        for (int k = 0; k < NO_NMEA_SENTENCES; ++k) {
            all = all && r.sentence[k];
            none = none && !r.sentence[k];
            if (r.sentence[k]) names += std::string(names.empty() ? "" : "+") + SentenceNameTable[k];
        }
        if (r.group[PROPRIETARY_GROUP]) names += names.empty() ? "P" : "+P";
        text += "incl" + std::to_string(c) + "=" + (all ? "all" : none ? "none" : names) + " ";
    }
    return text;
}
std::string ToolHolds(void) { return ListText(GetIncListConfirmedData()); }

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class TransferFaults : public e2e::ProgramTest, public ::testing::WithParamInterface<FaultRow> {
  protected:
    void TearDown() override {
        SetVerifySends(1);
        if (GetParam().badOverlay) {
            SetOverlayDirectory(QD_BINARY_DIR "/standin-overlays");
            InitFlashFileHandler();
        }
        e2e::ProgramTest::TearDown();
    }

    // What the unit holds of the job's data, as its `state` tells it.
    static std::string Held(Job job, Simulator &sim) {
        std::string state = sim.Ask("state");
        switch (job) {
            case JOB_PORT_CONFIG: return StateValue(state, "config");
            case JOB_KMXD_LIST: {
                std::string held;
                for (const char *key : {"incl0", "incl1", "incl2", "incl3", "incl4"})
                    held += std::string(key) + "=" + StateValue(state, key) + " ";
                return held;
            }
            case JOB_KMXB_LIST: return sim.Ask("inclusion-crc").substr(3);
        }
        return "";
    }

    // The user's edit on the job's page; returns what the unit holds once
    // the edit is stored.
    static std::string Edit(Job job) {
        if (job == JOB_PORT_CONFIG) {
            // The user starts from the unit's own configuration.
            // The read at identification logged a reply already: this one's
            // reply is the next.
            ClearConnStatusBox();
            EXPECT_EQ(UserClick(_Main, MAIN_PORTCFG_GET_BUTTON), 0);
            EXPECT_TRUE(RunUntil([] { return LogHas(" Port Config Received"); }, 3));
            EXPECT_EQ(UserClick(_Main, MAIN_DUPLICATE_DELETE_SWITCH), 0);
            return EditedHex();
        }
        EditListOnThePage();
        if (job == JOB_KMXD_LIST) return "incl0=none incl1=GGA+RMC incl2=P incl3=none incl4=none ";
        // A KMX-B's sector holds the download lines over erased flash: the
        // lines stop at the first blank one.
        SaveInclusionListStructFiles(GenerateInclusionListStruct());
        uint8_t held[8192];
        std::memset(held, 0xFF, sizeof held);
        size_t at = 0;
        for (const DownloadLine *l = GetInclusionListPtr(); l->count != 0 && at + 16 <= sizeof held; ++l, at += 16)
            std::memcpy(held + at, l->data, 16);
        char crc[8];
        std::snprintf(crc, sizeof crc, "%04X", ReferenceCrc16Xmodem(held, sizeof held));
        return crc;
    }

    // The Programming Overlay file with one wrong record checksum.
    void SpoilProgrammingOverlay(void) {
        std::string dir = configDir + "/overlays";
        std::string cmd = "mkdir -p '" + dir + "' && cp " QD_BINARY_DIR "/standin-overlays/*.s19 '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::string path = dir + "/programming-overlay.s19";
        std::string text = ReadFile(path);
        size_t at = text.find("\r\nS1");
        ASSERT_NE(at, std::string::npos);
        at += 12;
        text[at] = text[at] == '0' ? '1' : '0';
        std::ofstream(path, std::ios::binary) << text;
        SetOverlayDirectory(dir.c_str());
        InitFlashFileHandler();
        ASSERT_EQ(_ProgramOverlayDataValid, 0);
    }
};

TEST_P(TransferFaults, WhatTheUserIsToldAgreesWithTheUnit) {
    const FaultRow &row = GetParam();
    const JobKind &kind = Kind(row.job);
    std::vector<std::string> simArgs = kind.simArgs;
    if (row.simArg) {
        std::string arg = row.simArg;
        simArgs.push_back(arg.substr(0, arg.find('=')));
        simArgs.push_back(arg.substr(arg.find('=') + 1));
    }
    if (row.noReadBack) SetVerifySends(0);
    double waitScale = ReplyWaitScale(row.before, e2e::kBusyMachineWaitScale);
    SetReplyWaitTimeScale(waitScale);
    Simulator sim(simArgs);
    Open(sim);
    ASSERT_TRUE(Identified(kind.product, 6));
    if (row.badOverlay) SpoilProgrammingOverlay();
    std::string before = Held(row.job, sim);
    std::string edit = Edit(row.job);
    ASSERT_FALSE(HasFailure());
    ASSERT_NE(edit, before);
    editSent = edit;
    if (row.before) {
        ASSERT_EQ(sim.Ask(row.before).substr(0, 2), "ok") << row.before;
    }

    bool given = false, closed = false;
    double givenAt = 0;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (row.during && !given && FlashControllerActive() == 1 && row.when(sim)) {
            given = true;
            givenAt = Timer();
            EXPECT_EQ(sim.Ask(row.during).substr(0, 2), "ok") << row.during;
            SetReplyWaitTimeScale(ReplyWaitScale(row.during, waitScale));
        }
        // Once a status sentence has been taken since the fault, while the
        // step still waits for its acknowledgements.
        uint32_t statusAge = 0;
        bool statusSinceFault = given && GetLastStatusAge(&statusAge) && Timer() - statusAge / 1000.0 > givenAt;
        if (row.closeDuring && statusSinceFault && !closed && WritingFlash(sim)) {
            closed = true;
            EXPECT_EQ(UserClick(_Flash, FLASH_CLOSE_BUTTON), 0);
            EXPECT_EQ(FlashControllerActive(), 1) << "Close acted while the step ran";
        }
    });
    poll.start();
    if (row.getBefore) {
        // The unit first takes the edit (a short list, whose lines come
        // back in a moment), and the user edits on.
        ToolkitQueuePopupAnswer({1, ""});  // Send
        ASSERT_EQ(UserClick(_Main, kind.sendButton), 0);
        ASSERT_TRUE(RunUntil([] { return FlashControllerActive() == 0; }, 20)) << (Explain(), "");
        ASSERT_TRUE(LogHas(kind.success)) << (Explain(), "");
        ASSERT_EQ(UserSetCtrlVal(_Main, MAIN_SENTENCE_BOX + SentenceIndex("DBT"), 1), 0);
        edit = ListText(GetIncListTempData());
        ASSERT_EQ(edit, "incl0=none incl1=GGA+RMC incl2=DBT+P incl3=none incl4=none ");
        // The request leaves, the first of the unit's lines come back.
        ASSERT_EQ(UserClick(_Main, MAIN_INCL_GET_BUTTON), 0);
        // Send is pressed as soon as the first line has been taken, between
        // two ticks however busy the machine, while the rest is on its way.
        QTimer press;
        press.setInterval(1);
        QObject::connect(&press, &QTimer::timeout, [&] {
            if (GetIncListExpectedLine() < 1 || FlashControllerActive() == 1) return;
            press.stop();
            ToolkitQueuePopupAnswer({1, ""});  // Send
            EXPECT_EQ(UserClick(_Main, kind.sendButton), 0);
        });
        press.start();
        ASSERT_TRUE(RunUntil([] { return FlashControllerActive() == 1; }, 10)) << (Explain(), "");
    }
    for (int i = 0; i < row.sends; ++i) {
        SCOPED_TRACE(i);
        bool last = i + 1 == row.sends;
        // Send; a second send of an unchanged list is confirmed.
        if (!(row.getBefore && i == 0)) {
            ToolkitQueuePopupAnswer({1, ""});
            ASSERT_EQ(UserClick(_Main, kind.sendButton), 0);
        }
        if (row.refused) {
            EXPECT_EQ(FlashControllerActive(), 0);
            ASSERT_FALSE(ToolkitPopups().empty());
            EXPECT_EQ(ToolkitPopups().back().title, "Hex File Data");
            EXPECT_NE(ToolkitPopups().back().text.find("Nothing was sent to the unit."), std::string::npos);
            continue;
        }
        ASSERT_EQ(FlashControllerActive(), 1) << (Explain(), "");
        // No hang: the job ends by itself (the longest, a list's whole
        // failure budget, takes some 41 s), or the user can close it.
        bool byItself = row.endsByItself && !(row.retryAborted && !last);
        bool ended = RunUntil([] { return FlashControllerActive() == 0; }, byItself ? 60 : 4);
        EXPECT_EQ(ended, byItself) << (Explain(), "");
        if (!ended) {
            ASSERT_EQ(UserClick(_Flash, FLASH_CLOSE_BUTTON), 0);
            EXPECT_TRUE(RunUntil([] { return FlashControllerActive() == 0; }, 3)) << (Explain(), "");
        }
        // A job that failed by itself keeps its panel up, the reason in red
        // in it, until the user closes it; a success closes by itself.
        const bool keptUp = FlashPanelKept() == 1;
        if (ended && last) {
            EXPECT_EQ(keptUp, !row.succeeds) << (Explain(), "");
        }
        if (keptUp) {
            EXPECT_TRUE(ToolkitPanelVisible(_Flash));
            int shown = 0, color = 0;
            GetCtrlAttribute(_Flash, FLASH_OUTCOME, ATTR_VISIBLE, &shown);
            GetCtrlAttribute(_Flash, FLASH_OUTCOME, ATTR_TEXT_COLOR, &color);
            EXPECT_EQ(shown, 1);
            EXPECT_EQ(color, VAL_RED);
            EXPECT_EQ(PanelText(_Flash, FLASH_OUTCOME).rfind("Failed: ", 0), 0u) << PanelText(_Flash, FLASH_OUTCOME);
            // The port is the program's again while the reason is shown.
            RunFor(0.3);
            EXPECT_TRUE(ToolkitPanelVisible(_Flash));
            ASSERT_EQ(UserClick(_Flash, FLASH_CLOSE_BUTTON), 0);
            EXPECT_FALSE(ToolkitPanelVisible(_Flash));
            EXPECT_EQ(FlashPanelKept(), 0);
        }
        EXPECT_EQ(ToolkitModalDepth(), 0);
        if (row.retryAborted && !last) {
            for (const char *undo : {"status-b 0", "drop-done 0"}) ASSERT_EQ(sim.Ask(undo).substr(0, 2), "ok") << undo;
            // The unit sits in its bootloader, sends no status and is
            // forgotten.
            EXPECT_TRUE(RunUntil([] { return GetHardwareDetection() == 0; }, 8)) << (Explain(), "");
            RunFor(0.5);
        }
    }
    poll.stop();
    EXPECT_TRUE(!row.during || given) << "the fault came too late";
    EXPECT_TRUE(!row.closeDuring || closed) << "Close came too late";
    if (row.successes >= 0) {
        int n = 0;
        for (int i = 0; i < LogLines(); ++i) n += LogLine(i) == kind.success ? 1 : 0;
        EXPECT_EQ(n, row.successes) << (Explain(), "");
    }
    if (row.stage) {
        EXPECT_EQ(StateValue(sim.Ask("state"), "stage"), row.stage);
    }

    // What the user is told.
    EXPECT_EQ(LogHas(kind.success), row.succeeds) << (Explain(), "");
    if (row.logged) {
        EXPECT_TRUE(LogHas(row.logged)) << (Explain(), "");
    }
    EXPECT_EQ(kind.modified(), row.succeeds ? 0 : 1);
    char label[64] = "";
    GetCtrlAttribute(_Main, kind.tab, ATTR_LABEL_TEXT, label, sizeof label);
    EXPECT_EQ(std::string(label).find(" *") != std::string::npos, !row.succeeds) << label;
    if (row.job == JOB_PORT_CONFIG) {
        EXPECT_EQ(PortConfigDiffersFromUnit(), row.succeeds ? 0 : 1);
    }
    int portErrors = 0;
    for (const PopupRecord &p : ToolkitPopups()) portErrors += p.title == "Comms Port Error" ? 1 : 0;
    EXPECT_LE(portErrors, 1);
    EXPECT_EQ(GetPortNumber(0) == 0, row.portLost);

    // What the unit holds. Success is never claimed for data it lacks.
    ASSERT_EQ(sim.Ask("drop-acks 0").substr(0, 2), "ok");
    std::string held = Held(row.job, sim);
    EXPECT_EQ(held, row.unitHoldsEdit ? edit : before);
    if (row.succeeds) {
        EXPECT_EQ(held, edit);
        // The page keeps what the unit holds.
        if (row.job == JOB_KMXD_LIST) {
            EXPECT_EQ(ToolHolds(), held);
        }
    }

    // The program keeps running: the unit is heard again after the job.
    if (!row.portLost) {
        for (const char *undo : {"silent off", "status-b 0", "drop-done 0", "access-code KnockTwice"})
            ASSERT_EQ(sim.Ask(undo).substr(0, 2), "ok") << undo;
        // A unit whose bootloader waits for good restarts when told to.
        if (row.simArg) {
            ASSERT_EQ(sim.Ask("restart").substr(0, 2), "ok");
        }
        EXPECT_TRUE(Identified(kind.product, 8));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, TransferFaults, ::testing::ValuesIn(kRows), LegendName());

}  // namespace
