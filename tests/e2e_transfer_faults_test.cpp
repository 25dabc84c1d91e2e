// The transfer jobs under faults, end to end against kmx-sim: one row per
// fault, switched on with the simulator's fault controls. For every row
// what the program tells the user (log line, the job's panel, the unsent
// mark) must agree with what the simulated unit holds afterwards (its
// `state`), with no hang, no crash and at most one port-error pop-up.
//
// Later transfer jobs (inclusion list, bootloader, memory test) add their
// rows here: a row names its job, the fault commands, and what the user and
// the unit are left with.
#include <gtest/gtest.h>

#include <QTimer>
#include <string>

#include "settings/UIRPortConfig.h"
#include "support/EndToEnd.h"
#include "support/TestNames.h"
#include "transfer/UIRFlash.h"

namespace {

using e2e::RunUntil;
using e2e::Simulator;
using e2e::StateValue;

enum Job { JOB_PORT_CONFIG };

struct FaultRow {
    const char *legend;
    Job job;
    const char *before;  // simulator command before the first send
    const char *during;  // simulator command 300 ms into the job, or null
    int sends;           // how often the user presses 'Send to hardware'
    bool lastAcknowledged;
    bool unitHoldsEdit;  // the unit stored the sent data
    bool portLost;
};

const FaultRow kRows[] = {
    {"port_config_ack_dropped_once", JOB_PORT_CONFIG, "drop-acks 1", nullptr, 2, true, true, false},
    {"port_config_acks_dropped_always", JOB_PORT_CONFIG, "drop-acks 1000", nullptr, 2, false, true, false},
    {"port_config_unit_silent", JOB_PORT_CONFIG, "silent on", nullptr, 1, false, false, false},
    {"port_config_port_pulled_during_the_job", JOB_PORT_CONFIG, "drop-acks 1", "unplug", 1, false, true, true},
};

class TransferFaults : public e2e::ProgramTest, public ::testing::WithParamInterface<FaultRow> {};

TEST_P(TransferFaults, WhatTheUserIsToldAgreesWithTheUnit) {
    const FaultRow &row = GetParam();
    Simulator sim({"--pty", "--seed", "21"});
    Open(sim);
    ASSERT_TRUE(Identified("KMX-D (10)", 6));
    // The user starts from the unit's own configuration.
    ASSERT_EQ(UserClick(_Main, MAIN_PORTCFG_GET_BUTTON), 0);
    std::string before = StateValue(sim.Ask("state"), "config");
    ASSERT_TRUE(RunUntil([] { return LogHas(" Port Config Received"); }, 3));
    ASSERT_EQ(EditedHex(), before);

    // A change that keeps port 0's rate: the link outlives the fault.
    ASSERT_EQ(UserClick(_Main, MAIN_DUPLICATE_DELETE_SWITCH), 0);
    std::string edit = EditedHex();
    ASSERT_NE(edit, before);
    ASSERT_EQ(sim.Ask(row.before).substr(0, 2), "ok");

    for (int i = 0; i < row.sends; ++i) {
        SCOPED_TRACE(i);
        if (row.during) QTimer::singleShot(300, [&sim, &row] { sim.Ask(row.during); });
        ASSERT_EQ(UserClick(_Main, MAIN_PORTCFG_SEND_BUTTON), 0);
        ASSERT_EQ(FlashControllerActive(), 1) << (Explain(), "");
        // No hang: the job ends within its reply time-out and two ticks.
        ASSERT_TRUE(RunUntil([] { return FlashControllerActive() == 0; }, 4)) << (Explain(), "");
        EXPECT_EQ(ToolkitModalDepth(), 0);
    }

    // What the user is told.
    bool told = LogLine(0) == " Port Config transferred to KMX successfully" ||
                LogLine(1) == " Port Config transferred to KMX successfully";
    EXPECT_EQ(told, row.lastAcknowledged) << (Explain(), "");
    if (!row.lastAcknowledged) {
        EXPECT_TRUE(LogHas(" Aborted Port Config transfer, no Rx acknowledge"));
    }
    EXPECT_EQ(TabLabel(), row.lastAcknowledged ? "&Port Config" : "&Port Config *");
    EXPECT_EQ(GetPortConfigModified(), row.lastAcknowledged ? 0 : 1);
    EXPECT_EQ(PortConfigDiffersFromUnit(), row.lastAcknowledged ? 0 : 1);
    int portErrors = 0;
    for (const PopupRecord &p : ToolkitPopups()) portErrors += p.title == "Comms Port Error" ? 1 : 0;
    EXPECT_LE(portErrors, 1);
    EXPECT_EQ(GetPortNumber(0) == 0, row.portLost);

    // What the unit holds. Success is never claimed for data it lacks.
    std::string held = StateValue(sim.Ask("state"), "config");
    EXPECT_EQ(held, row.unitHoldsEdit ? edit : before);
    if (row.lastAcknowledged) {
        EXPECT_EQ(held, edit);
    }

    // The program keeps running: the port handler works again after the job.
    if (!row.portLost) {
        ASSERT_EQ(sim.Ask("silent off").substr(0, 2), "ok");
        EXPECT_TRUE(Identified("KMX-D (10)", 8));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, TransferFaults, ::testing::ValuesIn(kRows), LegendName());

}  // namespace
