/*
 * Resets module state through the modules' own calls; only the clock's start is kept here.
 */
#include "support/FreshState.h"

#include "app/toolkit/ToolkitTest.h"
#include "hardware/UIRHardware.h"
#include "hardware/UnitStatus.h"
#include "link/BufferDispatch.h"

void FreshBuffers(void) { InitialiseBuffers(); }

void FreshFakeClock(void) {
    static double start = 1000.0;
    // The first call starts at 101000.0005 s, the second at 201000.0005 s.
    start += 100000.0;
    ToolkitUseFakeClock(start + 0.0005);
}

void FreshStatusHistory(void) {
    SystemStatusInfo *status = nullptr;
    GetKMXSystemStatus(&status);
    *status = SystemStatusInfo{};
    for (int i = 0; i < 4; ++i) HardwareStatusUpdate();
}
