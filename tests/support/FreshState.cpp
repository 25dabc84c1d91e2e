/*
 * Brings the buffers, the clock and the status record back to a known start between runs in one
 * process, and makes and removes temporary folders.
 */
#include "support/FreshState.h"

#include <filesystem>
#include <random>

#include "app/toolkit/ToolkitTest.h"
#include "hardware/UIRHardware.h"
#include "hardware/UnitStatus.h"
#include "link/BufferDispatch.h"

void FreshBuffers(void) { InitialiseBuffers(); }

void FreshFakeClock(void) {
    static double start = 1000.0;
    start += 100000.0;
    // The first call sets 101000.0005 s, the second 201000.0005 s.
    ToolkitUseFakeClock(start + 0.0005);
}

void FreshStatusHistory(void) {
    SystemStatusInfo *status = nullptr;
    GetKMXSystemStatus(&status);
    *status = SystemStatusInfo{};
    for (int i = 0; i < 4; ++i) HardwareStatusUpdate();
}

std::string FreshDirectory(const char *stem) {
    namespace fs = std::filesystem;
    std::error_code error;
#ifdef _WIN32
    fs::path base = fs::temp_directory_path(error);
    if (error) return "";
#else
    fs::path base = "/tmp";
#endif
    static std::mt19937 pick{std::random_device{}()};
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = stem;
        // sizeof counts the closing NUL, so 1 is taken off to draw from the 62 letters and digits.
        for (int i = 0; i < 6; ++i) name += letters[pick() % (sizeof letters - 1)];
        fs::path dir = base / name;
        // False for a name already taken, so an existing folder is not reused and the next attempt
        // draws a new name.
        if (fs::create_directory(dir, error)) return dir.generic_string();
    }
    return "";
}

void RemoveFreshDirectory(const std::string &dir) {
    std::error_code error;
    if (!dir.empty()) std::filesystem::remove_all(dir, error);
}
