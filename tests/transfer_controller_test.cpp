// The hardware transfer controller as a user meets it: the job's panel, its
// link modes and LEDs, success and failure, the Close button, a second
// request, ticks inside a running step, and the progress bar's arithmetic.
// Ticks of the connect-interval timer are given by hand, one per call, so
// that each row of the job's lifecycle is seen on its own.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "app/panels/PanelHandles.h"
#include "hardware/UIRHardware.h"
#include "settings/TransferJobs.h"
#include "settings/UIRModeIDConfig.h"
#include "settings/UIRPortConfig.h"
#include "support/ScriptedUnit.h"
#include "support/TestNames.h"
#include "support/UiFixture.h"
#include "transfer/UIRFlash.h"
#include "ui/LinkState.h"
#include "ui/WindowLibrary.h"

namespace {

const int kPort = 3;

class TransferTest : public UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        // The unit's rate is known here; no search for it.
        if (GetAutoBaudMode() == 1) SelectAutoBaudMode(0, 0, EVENT_LEFT_CLICK, nullptr, 0, 0);
        ASSERT_EQ(OpenCommPort(0, kPort, 5, OPEN_AS_USER), 0);
        unit = std::make_unique<ScriptedUnit>(kPort);
        unit->acknowledge = true;
        // The unit acknowledges and answers nothing else: these are
        // the sends themselves. The read-back after them is tested end to
        // end against kmx-sim (e2e_transfer_test, e2e_transfer_faults_test).
        SetVerifySends(0);
    }
    void TearDown() override {
        SetVerifySends(1);
        unit.reset();
        if (GetAutoBaudMode() == 0) SelectAutoBaudMode(0, 0, EVENT_LEFT_CLICK, nullptr, 0, 0);
        UiFixture::TearDown();
    }
    static void Tick() {
        ConnectIntervalTimerCallback(_Flash, FLASH_CONNECT_INTERVAL_TIMER, EVENT_TIMER_TICK, nullptr, 0, 0);
    }
    static void PressClose() { UserClick(_Flash, FLASH_CLOSE_BUTTON); }
    static bool Led(int control) { return CtrlInt(_Flash, control) == 1; }
    static std::string Title() {
        char text[100] = "";
        GetPanelAttribute(_Flash, ATTR_TITLE, text, sizeof text);
        return text;
    }
    static bool LogHas(const std::string &line) {
        for (int i = 0; i < LogLines(); ++i)
            if (LogLine(i) == line) return true;
        return false;
    }
    // The user edits one switch and presses 'Send to hardware'.
    static void EditAndSend() {
        UserClick(_Main, MAIN_CLONE_MODE_SWITCH);
        ToolkitQueuePopupAnswer({1, ""});  // Send
        UserClick(_Main, MAIN_PORTCFG_SEND_BUTTON);
    }
    std::unique_ptr<ScriptedUnit> unit;
};

TEST_F(TransferTest, PortConfigJobFromPressToClose) {
    AttachUnit(10, 1085);
    ASSERT_EQ(UserSetCtrlIndex(_Main, MAIN_BAUD_RING_0, RingIndexOf(_Main, MAIN_BAUD_RING_0, 6)), 0);  // 57600
    ToolkitQueuePopupAnswer({1, ""});                                                                  // Send
    UserClick(_Main, MAIN_PORTCFG_SEND_BUTTON);

    // Idle -> mode 2: the job is on, with its timer running; its panel goes
    // up, modal, once the job's first bytes are on their way.
    EXPECT_EQ(FlashControllerActive(), 1);
    EXPECT_EQ(ToolkitModalDepth(), 0);
    EXPECT_EQ(GetLinkMode(), LINK_READY);
    EXPECT_EQ(Title(), "EEPROM Hardware Control");
    EXPECT_EQ(CtrlAttr(_Flash, FLASH_PROG_COUNT, ATTR_VISIBLE), 0);
    EXPECT_EQ(CtrlAttr(_Flash, FLASH_CONNECT_INTERVAL_TIMER, ATTR_ENABLED), 1);
    EXPECT_EQ(LogLine(0), " New Port Configuration data download.");
    EXPECT_TRUE(Led(FLASH_READY_LED));
    EXPECT_FALSE(Led(FLASH_PROGRAMMING_LED));
    EXPECT_EQ(unit->CountLines("$PQVRRCP"), 0);
    int opens = MemorySerialOpenCount(kPort);

    // Mode 2 -> 3 -> success: the data goes out, is acknowledged, the edited
    // copy becomes the unit's, and the port follows port 0 to its new rate.
    Tick();
    EXPECT_EQ(unit->CountLines("$PQVRRCP"), 1);
    EXPECT_EQ(ToolkitModalDepth(), 1);
    EXPECT_TRUE(ToolkitPanelVisible(_Flash));
    EXPECT_TRUE(LogHas(" Port Config transferred to KMX successfully"));
    EXPECT_TRUE(Led(FLASH_SUCCESS_LED));
    EXPECT_EQ(GetLinkMode(), LINK_SEARCHING);
    EXPECT_EQ(FlashControllerActive(), 1);
    EXPECT_EQ(CtrlInt(_Flash, FLASH_PROGRESS), 290);
    EXPECT_EQ(GetConfirmedConfigData()->baudCode[0], 6);
    EXPECT_EQ(GetPortConfigModified(), 0);
    EXPECT_EQ(MemorySerialOpenCount(kPort), opens + 1);
    EXPECT_EQ(MemorySerialBaudRate(kPort), 57600);

    // The panel stays up until the second tick after the success.
    Tick();
    EXPECT_EQ(FlashControllerActive(), 1);
    Tick();
    EXPECT_EQ(FlashControllerActive(), 0);
    EXPECT_EQ(ToolkitModalDepth(), 0);
    EXPECT_EQ(CtrlAttr(_Flash, FLASH_CONNECT_INTERVAL_TIMER, ATTR_ENABLED), 0);
    EXPECT_EQ(CtrlInt(_Flash, FLASH_PROGRESS), 0);
    EXPECT_FALSE(Led(FLASH_SUCCESS_LED));
    EXPECT_EQ(GetFlashDataType(), TRANSFER_NONE);
    EXPECT_EQ(unit->CountLines("$PQVRRCP"), 1);
}

TEST_F(TransferTest, ThePortIsReopenedHalfASecondAfterTheAcknowledgement) {
    AttachUnit(10, 1085);
    ASSERT_EQ(UserSetCtrlIndex(_Main, MAIN_BAUD_RING_0, RingIndexOf(_Main, MAIN_BAUD_RING_0, 6)), 0);  // 57600
    static double answered;
    answered = -1;
    // The acknowledgement is read in the same poll that sees the sentence.
    unit->onLine = [](const std::string &line) {
        if (line.rfind("$PQVRRCP,", 0) == 0) answered = Timer();
    };
    int opens = MemorySerialOpenCount(kPort);
    ToolkitQueuePopupAnswer({1, ""});  // Send
    UserClick(_Main, MAIN_PORTCFG_SEND_BUTTON);
    Tick();
    ASSERT_GE(answered, 0);
    ASSERT_EQ(MemorySerialOpenCount(kPort), opens + 1);
    EXPECT_EQ(MemorySerialBaudRate(kPort), 57600);
    // Nothing moves the clock after the reopen within the step.
    double wait = Timer() - answered;
    EXPECT_GE(wait, 0.5 - 1e-9) << "the unit gets its half second";
    EXPECT_LT(wait, 0.502);
}

// The job ends at once and the port is the program's again, but its panel
// stays up with the reason in red until the user closes it; the status line
// tells the outcome for a minute.
TEST_F(TransferTest, UnacknowledgedJobKeepsItsPanelWithTheReasonAndTheEdits) {
    AttachUnit(10, 1085);
    unit->acknowledge = false;
    int opens = MemorySerialOpenCount(kPort);
    EditAndSend();
    Tick();
    EXPECT_EQ(unit->CountLines("$PQVRRCP"), 1);
    EXPECT_EQ(LogLine(0), " Aborted Port Config transfer, no Rx acknowledge");
    EXPECT_EQ(FlashControllerActive(), 0);
    EXPECT_EQ(GetFlashDataType(), TRANSFER_NONE);
    EXPECT_EQ(CtrlAttr(_Flash, FLASH_CONNECT_INTERVAL_TIMER, ATTR_ENABLED), 0);
    EXPECT_FALSE(Led(FLASH_SUCCESS_LED));
    EXPECT_EQ(GetPortConfigModified(), 1);
    EXPECT_EQ(GetConfirmedConfigData()->cloneMode, 0);
    EXPECT_EQ(MemorySerialOpenCount(kPort), opens);
    EXPECT_EQ(PortConfigDiffersFromUnit(), 1);

    const std::string reason = "Failed: Port Configuration not sent, the unit did not acknowledge it";
    EXPECT_EQ(FlashPanelKept(), 1);
    EXPECT_TRUE(ToolkitPanelVisible(_Flash));
    EXPECT_EQ(ToolkitModalDepth(), 1);
    EXPECT_EQ(PanelText(_Flash, FLASH_OUTCOME), reason);
    EXPECT_EQ(CtrlAttr(_Flash, FLASH_OUTCOME, ATTR_VISIBLE), 1);
    EXPECT_EQ(CtrlAttr(_Flash, FLASH_OUTCOME, ATTR_TEXT_COLOR), VAL_RED);
    EXPECT_NE(std::string(GetStatusLineText()).find("  |  " + reason), std::string::npos) << GetStatusLineText();
    // Ticks do not close it.
    Tick();
    Tick();
    EXPECT_TRUE(ToolkitPanelVisible(_Flash));
    PressClose();
    EXPECT_FALSE(ToolkitPanelVisible(_Flash));
    EXPECT_EQ(FlashPanelKept(), 0);
    EXPECT_EQ(ToolkitModalDepth(), 0);
    // After a minute the status line no longer tells it.
    ToolkitAdvanceClock(59000);
    EXPECT_NE(std::string(GetStatusLineText()).find(reason), std::string::npos);
    ToolkitAdvanceClock(2000);
    EXPECT_EQ(std::string(GetStatusLineText()).find(reason), std::string::npos);

    // The next send, acknowledged, shows no old reason and closes by itself.
    unit->acknowledge = true;
    EditAndSend();
    Tick();
    EXPECT_EQ(CtrlAttr(_Flash, FLASH_OUTCOME, ATTR_VISIBLE), 0);
    Tick();
    Tick();
    EXPECT_FALSE(ToolkitPanelVisible(_Flash));
    EXPECT_NE(std::string(GetStatusLineText()).find("  |  Port Configuration sent (not read back)"), std::string::npos)
        << GetStatusLineText();
}

// A failed job's panel, still up when the next send is asked for (a batch
// does not close it), gives way to the new job.
TEST_F(TransferTest, ANewJobReplacesAKeptPanel) {
    AttachUnit(10, 1085);
    unit->acknowledge = false;
    EditAndSend();
    Tick();
    ASSERT_EQ(FlashPanelKept(), 1);
    unit->acknowledge = true;
    EnableFlashController(TRANSFER_PORT_CONFIG);
    EXPECT_EQ(FlashPanelKept(), 0);
    EXPECT_EQ(CtrlAttr(_Flash, FLASH_OUTCOME, ATTR_VISIBLE), 0);
    Tick();
    EXPECT_TRUE(Led(FLASH_SUCCESS_LED));
    EXPECT_EQ(ToolkitModalDepth(), 1);
    Tick();
    Tick();
    EXPECT_EQ(ToolkitModalDepth(), 0);
}

TEST_F(TransferTest, TheFirstByteLeavesWithinOneTimerInterval) {
    AttachUnit(10, 1085);
    int interval = CtrlAttr(_Flash, FLASH_CONNECT_INTERVAL_TIMER, ATTR_INTERVAL_MS);
    EXPECT_EQ(interval, 100);
    EditAndSend();
    ToolkitRunFor(interval, 1.0);
    EXPECT_EQ(unit->CountLines("$PQVRRCP"), 1);
}

TEST_F(TransferTest, TheFirstStepComesWithTheFirstEventsAfterThePress) {
    // Not on the timer's next beat: the clock stands still here.
    struct Case {
        const char *legend;
        std::function<void()> press;
        const char *tag;
    } cases[] = {
        {"port configuration", EditAndSend, "PQVRRCP"},
        {"operating mode",
         [] {
             ToolkitQueuePopupAnswer({1, ""});
             UserClick(_Main, MAIN_MODE_BUTTON);
         },
         "PQVRRCN"},
    };
    AttachUnit(10, 1085);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.legend);
        int before = unit->CountLines(std::string("$") + c.tag);
        c.press();
        ASSERT_EQ(FlashControllerActive(), 1);
        EXPECT_EQ(unit->CountLines(std::string("$") + c.tag), before) << "nothing inside the press";
        ProcessSystemEvents();
        EXPECT_EQ(unit->CountLines(std::string("$") + c.tag), before + 1);
        // The rest of the job keeps to the timer: two ticks after the success.
        EXPECT_EQ(FlashControllerActive(), 1);
        Tick();
        Tick();
        EXPECT_EQ(FlashControllerActive(), 0);
    }
}

TEST_F(TransferTest, AJobStoppedBeforeItsFirstEventsSendsNothing) {
    AttachUnit(10, 1085);
    EditAndSend();
    ASSERT_EQ(FlashControllerActive(), 1);
    SetCtrlAttribute(_Flash, FLASH_CONNECT_INTERVAL_TIMER, ATTR_ENABLED, 0);
    ProcessSystemEvents();
    EXPECT_EQ(unit->CountLines("$PQVRRCP"), 0) << "its timer was stopped";
    // Jobs ended before their events run leave nothing behind: only the
    // last job's first step runs, once.
    DisableFlashController();
    EditAndSend();
    DisableFlashController();
    EditAndSend();
    ProcessSystemEvents();
    EXPECT_EQ(unit->CountLines("$PQVRRCP"), 1);
    Tick();
    Tick();
    EXPECT_EQ(FlashControllerActive(), 0);
}

TEST_F(TransferTest, SecondRequestDuringAJobChangesNothing) {
    AttachUnit(10, 1085);
    EditAndSend();
    int lines = LogLines();
    EnableFlashController(TRANSFER_MODE_ID);
    EnableFlashController(TRANSFER_PORT_CONFIG);
    EXPECT_EQ(LogLines(), lines);
    EXPECT_EQ(GetFlashDataType(), TRANSFER_PORT_CONFIG);
    Tick();
    // One panel, shown once.
    EXPECT_EQ(ToolkitModalDepth(), 1);
    EXPECT_EQ(unit->CountLines("$PQVRRCP"), 1);
    EXPECT_EQ(unit->CountLines("$PQVRRCN"), 0);
}

TEST_F(TransferTest, CloseWorksOnlyWhileTheLinkIsDown) {
    AttachUnit(10, 1085);
    EditAndSend();
    // Mode 2, before the first tick.
    PressClose();
    EXPECT_EQ(FlashControllerActive(), 1);
    // Mode 3, while the data is on its way.
    unit->onLine = [](const std::string &line) {
        if (line.rfind("$PQVRRCP", 0) == 0) {
            EXPECT_EQ(GetLinkMode(), LINK_PROGRAMMING);
            PressClose();
            EXPECT_EQ(FlashControllerActive(), 1);
        }
    };
    Tick();
    EXPECT_TRUE(Led(FLASH_SUCCESS_LED));
    // Mode 0 after the success: Close ends it without waiting for the ticks.
    PressClose();
    EXPECT_EQ(FlashControllerActive(), 0);
    EXPECT_EQ(ToolkitModalDepth(), 0);
}

// A sentence dispatched inside the step's reply wait (the dispatch resets
// the link mode for every sentence it takes) and then Close: the step
// carries on and its success belongs to this job; the next job sends its
// own data instead of showing an old success.
TEST_F(TransferTest, CloseDuringAStepWaitsForTheStep) {
    AttachUnit(10, 1085);
    unit->onLine = [](const std::string &line) {
        if (line.rfind("$PQVRRCP", 0) == 0) {
            ResetLinkMode();
            PressClose();
            EXPECT_EQ(FlashControllerActive(), 1) << "closed while the data was on its way";
        }
    };
    EditAndSend();
    Tick();
    EXPECT_EQ(unit->CountLines("$PQVRRCP"), 1);
    EXPECT_TRUE(Led(FLASH_SUCCESS_LED));
    EXPECT_EQ(GetPortConfigModified(), 0);
    Tick();
    Tick();
    ASSERT_EQ(FlashControllerActive(), 0);

    // The next job: its data goes out, and a Close pressed during its step
    // while the unit stays silent ends it once the step has failed.
    unit->acknowledge = false;
    EditAndSend();
    ASSERT_EQ(FlashControllerActive(), 1);
    EXPECT_FALSE(Led(FLASH_SUCCESS_LED));
    Tick();
    EXPECT_EQ(unit->CountLines("$PQVRRCP"), 2);
    EXPECT_EQ(LogLine(0), " Aborted Port Config transfer, no Rx acknowledge");
    EXPECT_EQ(FlashControllerActive(), 0);
    EXPECT_EQ(GetPortConfigModified(), 1);
    // Its panel tells why until the user closes it.
    EXPECT_EQ(FlashPanelKept(), 1);
    PressClose();
    EXPECT_EQ(ToolkitModalDepth(), 0);
    EXPECT_FALSE(ToolkitPanelVisible(_Flash));
}

// Close pressed while a bootloader job's step looks for the bootloader
// counts when the step returns with the link down.
TEST_F(TransferTest, CloseDuringABootloaderSearchEndsTheJobAfterTheStep) {
    AttachUnit(0, 0x73);
    unit->onLine = [](const std::string &line) {
        if (line.rfind("$PQVRRCO", 0) == 0) {
            ResetLinkMode();
            PressClose();
        }
    };
    EnableFlashController(TRANSFER_INCLUSION_LIST);
    Tick();
    EXPECT_EQ(FlashControllerActive(), 0);
    EXPECT_EQ(ToolkitModalDepth(), 0);
}

TEST_F(TransferTest, WindowCloseBoxActsAsTheCloseButton) {
    AttachUnit(0, 0x73);
    EnableFlashController(TRANSFER_INCLUSION_LIST);
    Tick();  // no bootloader answers: mode 0
    ASSERT_EQ(GetLinkMode(), LINK_SEARCHING);
    PanelMoveSnapCallback(_Flash, EVENT_CLOSE, nullptr, 0, 0);
    EXPECT_EQ(FlashControllerActive(), 0);
}

struct InclusionStart {
    const char *legend;
    int product;
    int firmware;
    const char *firstLine;  // the product's own line, or null
    LinkMode mode;
};

// The case by its legend: test names stay the same from build to build.
void PrintTo(const InclusionStart &c, std::ostream *os) { *os << c.legend; }

class InclusionListStart : public TransferTest, public ::testing::WithParamInterface<InclusionStart> {};

TEST_P(InclusionListStart, LogsTitleAndLinkMode) {
    const InclusionStart &c = GetParam();
    AttachUnit(c.product, c.firmware);
    int before = LogLines();
    EnableFlashController(TRANSFER_INCLUSION_LIST);
    EXPECT_EQ(LogLine(0), " New Inclusion List data download.");
    if (c.firstLine) {
        EXPECT_EQ(LogLines(), before + 2);
        EXPECT_EQ(LogLine(1), c.firstLine);
    } else {
        EXPECT_EQ(LogLines(), before + 1);
    }
    EXPECT_EQ(Title(), "Flash Hardware Control");
    EXPECT_EQ(CtrlAttr(_Flash, FLASH_PROG_COUNT, ATTR_VISIBLE), 1);
    EXPECT_EQ(GetLinkMode(), c.mode);
    if (c.mode == LINK_SEARCHING) {
        // The bootloader does not answer: the job keeps trying, the user
        // ends it with Close.
        Tick();
        Tick();
        EXPECT_EQ(FlashControllerActive(), 1);
        EXPECT_EQ(GetLinkMode(), LINK_SEARCHING);
        PressClose();
        EXPECT_EQ(FlashControllerActive(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Products, InclusionListStart,
    ::testing::Values(InclusionStart{"KMX_B", 0, 0x73, " New KMX-B Inclusion List data download.", LINK_SEARCHING},
                      InclusionStart{"KMX_D", 10, 1085, " New KMX-D Inclusion List data download.", LINK_READY},
                      InclusionStart{"KMX_C", 3, 312, nullptr, LINK_SEARCHING}),
    LegendName());

TEST_F(TransferTest, ATickInsideARunningStepStartsNoSecondStep) {
    AttachUnit(10, 1085);
    unit->acknowledge = false;
    // While the controller waits for its acknowledgement a data sentence
    // arrives; its dispatch drops the link mode to 0 and the timer keeps
    // ticking inside the wait.
    unit->onLine = [](const std::string &line) {
        if (line.rfind("$PQVRRCP", 0) == 0) MemorySerialInject(kPort, Framed("GPZDA,1"));
    };
    EditAndSend();
    Tick();
    EXPECT_EQ(unit->CountLines("$PQVRRCP"), 1);
    EXPECT_EQ(FlashControllerActive(), 0);
}

TEST_F(TransferTest, ASendPressedDuringTheSessionRequestWaitsForItsReply) {
    // No unit detected: the idle tick sends the session request every 3 s.
    unit->acknowledge = false;
    bool pressed = false;
    unit->onLine = [&pressed](const std::string &line) {
        if (line.rfind("$PQVRRCQ", 0) == 0 && !pressed) {
            pressed = true;
            UserClick(_Main, MAIN_PORTCFG_SEND_BUTTON);
        }
        // Sent inside the session request's wait, the job would read the
        // request's reply and the request would read the job's.
        if (line.rfind("$PQVRRCP", 0) == 0) {
            EXPECT_TRUE(LogHas(" Aborted P-code enable request, no Rx acknowledge")) << "sent inside another wait";
        }
    };
    ToolkitQueuePopupAnswer({1, ""});  // yes, send the unchanged configuration
    ToolkitRunFor(4000, 1.0);
    ASSERT_TRUE(pressed);
    EXPECT_EQ(unit->CountLines("$PQVRRCP"), 1);
}

struct ProgressCase {
    const char *legend;
    int value, max, bar;
};

// The case by its legend: test names stay the same from build to build.
void PrintTo(const ProgressCase &c, std::ostream *os) { *os << c.legend; }

class ProgressBar : public TransferTest, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(ProgressBar, ScalesToTheBar) {
    SetFlashProgressBar(GetParam().value, GetParam().max);
    EXPECT_EQ(CtrlInt(_Flash, FLASH_PROGRESS), GetParam().bar);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgressBar,
                         ::testing::Values(ProgressCase{"half_of_114", 57, 114, 145}, ProgressCase{"zero", 0, 100, 0},
                                           ProgressCase{"full", 100, 100, 290}, ProgressCase{"truncated", 3, 7, 124},
                                           ProgressCase{"one_line_download_max_0", 0, 0, 290},
                                           ProgressCase{"large_counts_do_not_overflow", 20000000, 20000000, 290}),
                         LegendName());

TEST_F(TransferTest, ModeJobSwitchesTheModeWithoutReopeningThePort) {
    AttachUnit(10, 1085);
    SentenceFields f = Fields("PQVRIHN,2A17,1,00");
    ConvertModeIDToDisplay(&f);
    ASSERT_EQ(CtrlAttr(_Main, MAIN_MODE_BUTTON, ATTR_VISIBLE), 1);
    int opens = MemorySerialOpenCount(kPort);
    ToolkitQueuePopupAnswer({1, ""});
    UserClick(_Main, MAIN_MODE_BUTTON);
    EXPECT_EQ(LogLine(0), " New operating mode download.");
    EXPECT_EQ(Title(), "EEPROM Hardware Control");
    Tick();
    ASSERT_EQ(unit->CountLines("$PQVRRCN"), 1);
    EXPECT_EQ(unit->Sent().back().substr(0, 11), "$PQVRRCN,01");
    EXPECT_EQ(GetModeID(), MODE_AUTOSWITCH);
    EXPECT_EQ(PanelText(_KMXInfo, KMXINFO_MODE), "Autoswitch (KMX-D-AX)");
    EXPECT_TRUE(Led(FLASH_SUCCESS_LED));
    EXPECT_EQ(MemorySerialOpenCount(kPort), opens);
    Tick();
    Tick();
    EXPECT_EQ(FlashControllerActive(), 0);
}

TEST_F(TransferTest, AnErrorReportRaisedDuringAJobOutlivesIt) {
    AttachUnit(10, 1085);
    EditAndSend();
    unit->onLine = [](const std::string &line) {
        if (line.rfind("$PQVRRCP", 0) == 0) DisplayErrorStatusPopup("EEPROM");
    };
    Tick();
    Tick();
    Tick();
    EXPECT_EQ(FlashControllerActive(), 0);
    EXPECT_FALSE(ToolkitPanelVisible(_Flash));
    EXPECT_TRUE(ToolkitPanelVisible(_Error));
    EXPECT_EQ(ToolkitModalDepth(), 1);
}

}  // namespace
