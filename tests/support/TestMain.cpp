// Test entry point: a headless toolkit run time for every test program.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include "app/UIRMain.h"
#include "app/toolkit/Toolkit.h"
#include "transfer/FlashFileHandler.h"

int main(int argc, char **argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    InitCVIRTE(argc, argv);
    // The program's handlers, as its start registers them.
    RegisterQuaydeskModules();
    // The simulator's stand-in overlays: the tests never read the overlays
    // of a program directory.
    SetOverlayDirectory(QD_BINARY_DIR "/standin-overlays");
    int result = RUN_ALL_TESTS();
    CloseCVIRTE();
    return result;
}
