// Test entry point: a headless toolkit run time for every test program.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/Toolkit.h"

int main(int argc, char **argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    InitCVIRTE(argc, argv);
    int result = RUN_ALL_TESTS();
    CloseCVIRTE();
    return result;
}
