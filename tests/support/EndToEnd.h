// End-to-end support: kmx-sim as a child process over a pseudo-terminal, and
// running the program's events and ticks on the real clock until a
// condition holds.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Toolkit.h"
#include "app/ToolkitTest.h"
#include "link/Comms.h"
#include "link/PortMap.h"
#include "settings/UIRPortConfig.h"
#include "support/HardwareFixture.h"
#include "ui/WindowLibrary.h"

namespace e2e {

inline const std::string simExe = std::string(QD_BINARY_DIR) + "/kmx-sim";

// kmx-sim as a child process: its control commands go to its standard input.
class Simulator {
  public:
    explicit Simulator(const std::vector<std::string> &args) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            std::vector<char *> argv;
            argv.push_back(const_cast<char *>(simExe.c_str()));
            for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(simExe.c_str(), argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        control = in[1];
        output = fdopen(out[0], "r");
        char line[512] = "";
        if (output && std::fgets(line, sizeof line, output)) path = line;
        while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    }
    ~Simulator() {
        Command("quit");
        if (control >= 0) close(control);
        if (pid > 0) {
            for (int i = 0; i < 100 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) usleep(20000);
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (output) std::fclose(output);
    }
    void Command(const std::string &text) {
        std::string line = text + "\n";
        if (control >= 0 && write(control, line.data(), line.size()) < 0) control = -1;
    }
    std::string Ask(const std::string &text) {
        Command(text);
        char line[1024] = "";
        if (output && std::fgets(line, sizeof line, output)) return line;
        return "";
    }
    std::string path;

  private:
    pid_t pid = -1;
    int control = -1;
    FILE *output = nullptr;
};

// Lets the program run (events and timer ticks) until the condition holds
// or the time is up; true when it held.
inline bool RunUntil(const std::function<bool()> &condition, double seconds) {
    double end = Timer() + seconds;
    while (Timer() < end) {
        ProcessSystemEvents();
        if (condition()) return true;
        usleep(2000);
    }
    return condition();
}

inline void RunFor(double seconds) {
    RunUntil([] { return false; }, seconds);
}

// The value of one key=value word of the simulator's `state` reply.
inline std::string StateValue(const std::string &state, const std::string &key) {
    size_t at = state.find(" " + key + "=");
    if (at == std::string::npos) return "";
    at += key.size() + 2;
    size_t end = state.find_first_of(" \r\n", at);
    return state.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The program started as a user starts it, offscreen, on the real clock,
// with the unit's panels shown and scripted pop-ups.
class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(access(simExe.c_str(), X_OK), 0) << "kmx-sim not built: " << simExe;
        ToolkitUseRealClock();
        ToolkitScriptPopups(true);
        ToolkitClearPopups();
        char dir[] = "/tmp/quaydesk-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        configDir = dir;
        SetProjectDir(configDir.c_str());
        if (_Main <= 0) {
            ASSERT_EQ(LoadQuaydeskPanels(), 0);
        }
        OpenQuaydesk();
        ResetConnectionStatusCallback(_KMXConnex, KMXCONNEX_CLEAR_BUTTON, EVENT_COMMIT, nullptr, 0, 0);
        for (int w : {WINDOW_QDSTATUS, WINDOW_KMXCONNEX, WINDOW_KMXINFO, WINDOW_KMXSTATUS}) SetWindowVisible(w, 1);
        DisplayActiveWindows();
    }
    void TearDown() override {
        if (configDir.empty()) return;
        CloseComms();
        while (ToolkitModalDepth() > 0) RemovePopup(0);
        ToolkitScriptPopups(false);
        std::string cmd = "rm -rf '" + configDir + "'";
        (void)std::system(cmd.c_str());
    }
    void Open(const Simulator &sim) {
        ASSERT_FALSE(sim.path.empty());
        ASSERT_EQ(SetSerialDevicePath(9, sim.path.c_str()), 0);
        ASSERT_EQ(OpenCommPort(0, 9, 5, 3), 0);
    }
    // The unit identified as the product, within the time; on failure what
    // the user would see instead goes to stderr.
    bool Identified(const char *product, double seconds = 10) {
        bool ok = RunUntil(
            [&] { return GetHardwareDetection() == 1 && PanelText(_KMXInfo, KMXINFO_PRODUCT) == product; }, seconds);
        if (!ok) Explain();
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
    static std::string EditedHex(void) {
        const PortConfigData *c = GetConfigureTempData();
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
