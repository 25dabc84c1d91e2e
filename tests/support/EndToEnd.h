// End-to-end support: kmx-sim as a child process over a pseudo-terminal, and
// running the program's events and ticks on the real clock until a
// condition holds.
#pragma once

#include <unistd.h>
#include "settings/UnitRead.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/panels/PanelHandles.h"
#include "app/panels/WindowTable.h"
#include "app/toolkit/Toolkit.h"
#include "app/toolkit/ToolkitTest.h"
#include "hardware/UIRHardware.h"
#include "hardware/UnitIdentity.h"
#include "link/Comms.h"
#include "link/PortMap.h"
#include "link/ReplyWait.h"
#include "settings/UIRPortConfig.h"
#include "support/HardwareFixture.h"
#include "support/SimProcess.h"
#include "ui/WindowLibrary.h"

namespace e2e {

// One simulator helper serves every end-to-end test.
using ::RunFor;
using ::RunUntil;
using ::simExe;
using ::Simulator;

// The value of one key=value word of the simulator's `state` reply.
inline std::string StateValue(const std::string &state, const std::string &key) {
    size_t at = state.find(" " + key + "=");
    if (at == std::string::npos) return "";
    at += key.size() + 2;
    size_t end = state.find_first_of(" \r\n", at);
    return state.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The reply waits of a test in which no reply is meant to go missing: on a
// machine that runs many tests at once, the simulator may not answer within
// the program's own time-outs. A test whose unit loses replies sets its own
// scale (1: the program's time-outs).
constexpr double kBusyMachineWaitScale = 4.0;

// How many times the program's pace may fall short of this machine's own
// where a test times what it does on the real clock: QD_TIME_FACTOR, which
// an emulated run sets (scripts/cross.sh: qemu-user runs every program
// several times slower, and a tick takes longer); 1 when unset.
inline double TimeFactor(void) {
    const char *factor = std::getenv("QD_TIME_FACTOR");
    const double f = factor != nullptr ? std::atof(factor) : 1.0;
    return f > 1.0 ? f : 1.0;
}

// The program started as a user starts it, offscreen, on the real clock,
// with the unit's panels shown and scripted pop-ups.
class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(access(simExe.c_str(), X_OK), 0) << "kmx-sim not built: " << simExe;
        StartProgramOnRealClock(&configDir);
        if (HasFatalFailure()) return;
        SetReplyWaitTimeScale(kBusyMachineWaitScale);
        ResetConnectionStatusCallback(_KMXConnex, KMXCONNEX_CLEAR_BUTTON, EVENT_COMMIT, nullptr, 0, 0);
        for (int w : {WINDOW_QDSTATUS, WINDOW_KMXCONNEX, WINDOW_KMXINFO, WINDOW_KMXSTATUS}) SetWindowVisible(w, 1);
        DisplayActiveWindows();
    }
    void TearDown() override {
        SetReplyWaitTimeScale(1.0);
        EndProgram(configDir);
    }
    void Open(const Simulator &sim) {
        ASSERT_FALSE(sim.path.empty());
        ASSERT_EQ(SetSerialDevicePath(9, sim.path.c_str()), 0);
        ASSERT_EQ(OpenCommPort(0, 9, 5, OPEN_AS_USER), 0);
    }
    // The unit identified as the product, within the time; on failure what
    // the user would see instead goes to stderr.
    bool Identified(const char *product, double seconds = 10) {
        bool ok = RunUntil(
            [&] { return GetHardwareDetection() == 1 && PanelText(_KMXInfo, KMXINFO_PRODUCT) == product; }, seconds);
        if (!ok) Explain();
        // What the unit holds is read next, as a user would see it before
        // touching the pages.
        if (ok) RunUntil([] { return UnitReadPending() == 0; }, seconds);
        return ok;
    }
    static void Explain(void) {
        std::fprintf(stderr, "port %d at %d bit/s\n", GetPortNumber(0), GetPortBaudRate(0));
        for (int i = 0; i < LogLines() && i < 12; ++i) std::fprintf(stderr, "log: %s\n", LogLine(i).c_str());
        for (const PopupRecord &p : ToolkitPopups())
            std::fprintf(stderr, "pop-up: %s / %s\n", p.title.c_str(), p.text.c_str());
    }
    static bool LogHas(const std::string &line) {
        for (int i = 0; i < LogLines(); ++i)
            if (LogLine(i) == line) return true;
        return false;
    }
    // The edited configuration as the unit's reply would carry it.
    static std::string EditedHex(void) { return ConfigHex(*GetConfigureTempData()); }
    static std::string ConfigHex(const PortConfigData &config) {
        const PortConfigData *c = &config;
        std::string hex;
        char pair[4];
        auto put = [&](int v) {
            std::snprintf(pair, sizeof pair, "%02X", v & 0xFF);
            hex += pair;
        };
        for (int v : c->priority) put(v);
        for (int v : c->baudCode) put(v);
        put(c->pcodeEnable);
        put(c->duplicateDelete);
        put(c->cloneMode);
        return hex;
    }
    static std::string TabLabel(void) {
        char text[64] = "";
        GetCtrlAttribute(_Main, MAIN_PORTCFG_TAB, ATTR_LABEL_TEXT, text, sizeof text);
        return text;
    }
    std::string configDir;
};

}  // namespace e2e
