// A fixture for the monitoring tests: the program's panels loaded once, a
// fake clock, scripted pop-ups, empty buffers and a fresh monitoring state;
// helpers to build sentences and read what the panels show.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/UIRMain.h"
#include "app/panels/PanelHandles.h"
#include "app/panels/Panels.h"
#include "app/panels/WindowTable.h"
#include "app/toolkit/Toolkit.h"
#include "app/toolkit/ToolkitTest.h"
#include "hardware/ConnectionLog.h"
#include "hardware/UIRHardware.h"
#include "link/BufferHandler.h"
#include "link/Comms.h"
#include "support/FreshState.h"
#include "support/Sentences.h"

// A body split at its commas as the receive ring would split it.
inline SentenceFields Fields(const std::string &body) {
    SentenceFields f{};
    int field = 0;
    size_t pos = 0;
    for (char c : body) {
        if (c == ',') {
            ++field;
            pos = 0;
            continue;
        }
        if (field < NO_SENTENCE_FIELDS && pos < SENTENCE_FIELD_LEN - 1) f.field[field][pos++] = c;
    }
    return f;
}

inline void FeedBytes(const std::string &bytes) {
    for (unsigned char c : bytes) PutRxByte(c);
}

inline std::string PanelText(int panel, int control) {
    char text[6100] = "";
    GetCtrlVal(panel, control, text, sizeof text);
    return text;
}

inline int CtrlInt(int panel, int control) {
    int v = -12345;
    GetCtrlVal(panel, control, &v);
    return v;
}

inline int LogLines(void) {
    int n = 0;
    GetNumTextBoxLines(_KMXConnex, KMXCONNEX_LOG, &n);
    return n;
}

// A line of the connection log as it was added, without the time of day
// the view shows before it.
inline std::string LogLine(int line) {
    char text[400] = "";
    GetConnStatusMessage(line, text, sizeof text);
    return text;
}

class HardwareFixture : public FreshStateTest {
  protected:
    void SetUp() override {
        FreshStateTest::SetUp();
        ToolkitScriptPopups(true);
        ToolkitClearPopups();
        if (_Main <= 0) {
            ASSERT_EQ(LoadQuaydeskPanels(), 0);
        }
        for (int i = 0; i < NO_WINDOWS; ++i) SetWindowVisible(i, 0);
        InitHardwareController();
        // The panels outlive a test: their activity LEDs start dark, as
        // when the program starts.
        SetCtrlVal(_KMXConnex, KMXCONNEX_LINK_LED, 0);
        SetCtrlVal(_KMXInfo, KMXINFO_LED, 0);
        ResetConnectionStatusCallback(_KMXConnex, KMXCONNEX_CLEAR_BUTTON, EVENT_COMMIT, nullptr, 0, 0);
    }
    void TearDown() override {
        while (ToolkitModalDepth() > 0) RemovePopup(0);
        ToolkitScriptPopups(false);
    }
};

// The program as a user starts it, for the end-to-end tests: offscreen, on
// the real clock, in a fresh program directory (*dir), with scripted
// pop-ups. Callers check HasFatalFailure() after it.
inline void StartProgramOnRealClock(std::string *dir) {
    ToolkitUseRealClock();
    ToolkitScriptPopups(true);
    ToolkitClearPopups();
    *dir = FreshDirectory("quaydesk-e2e-");
    ASSERT_FALSE(dir->empty());
    SetProjectDir(dir->c_str());
    if (_Main <= 0) {
        ASSERT_EQ(LoadQuaydeskPanels(), 0);
    }
    OpenQuaydesk();
}

// Ends what StartProgramOnRealClock began: the port closed, every pop-up
// taken down, the program directory removed.
inline void EndProgram(const std::string &dir) {
    if (dir.empty()) return;
    CloseComms();
    while (ToolkitModalDepth() > 0) RemovePopup(0);
    ToolkitScriptPopups(false);
    RemoveFreshDirectory(dir);
}
