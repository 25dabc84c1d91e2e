// Fresh module state for tests, benchmarks and fuzz inputs that run one
// after another in one process. The modules keep their state in their own
// source files and each has a reset, but a reset alone does not give what
// a fresh start gives:
//
//  - FreshBuffers: empties the rings, the line state and the dispatcher,
//    as a port change does.
//  - FreshFakeClock: time stamps (last request, last log line, last status)
//    live on in the modules. Each call moves the fake clock 100000 s past
//    the previous call, so every stamp an earlier test left lies far in the
//    past. Half a millisecond past the second: whole-millisecond advances
//    then never land on a rounding edge of the millisecond clock.
//  - FreshStatusHistory: the status record keeps some entries across
//    InitHardwareController, and the status display averages the last four
//    samples for the whole run. Empties the record and pushes four empty
//    samples through the display.
//
// FreshStateTest is the fixture doing the first two; fixtures that need the
// panels (HardwareFixture, UiFixture) build on these functions, and
// benchmarks call them directly.
#pragma once

#include <gtest/gtest.h>

#include <string>

// A new empty folder, stem followed by six random characters, in /tmp (the
// user's temporary folder on Windows), written with '/'; "" when none could
// be made. RemoveFreshDirectory removes it with all it holds.
std::string FreshDirectory(const char *stem);
void RemoveFreshDirectory(const std::string &dir);

void FreshBuffers(void);
void FreshFakeClock(void);
void FreshStatusHistory(void);

class FreshStateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FreshFakeClock();
        FreshBuffers();
    }
};
