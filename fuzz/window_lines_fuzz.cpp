// Arbitrary window lines of the configuration file: each line of the input
// is read as "_Window, " and the line, through the configuration file's
// reader from memory, and the window table so read is then placed by the
// window library as at a start with stored positions (no panels are
// loaded, so nothing is drawn). Run with ASan and UBSan (the fuzz preset):
// a value no screen has must be refused on reading, before any sum of the
// placing can overflow. Besides crashes it checks that every entry read
// lies within the bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/panels/WindowTable.h"
#include "app/toolkit/ToolkitTest.h"
#include "fuzz/FuzzMaxLen.h"
#include "settings/FileHandler.h"
#include "ui/WindowLibrary.h"

namespace {

bool Start(void) {
    ToolkitScriptPopups(true);
    return true;
}

char text[CONFIG_FILE_SIZE];

}  // namespace

// Inputs up to 320 bytes unless the run gives its own -max_len: five window
// lines, each read on its own; longer inputs slow every run for no more reach.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    DefaultMaxLen(argc, argv, "-max_len=320");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = Start();
    (void)started;
    static const char prefix[] = "_Window, ";
    size_t length = 0;
    bool lineStart = true;
    for (size_t i = 0; i < size && length + sizeof prefix + 2 < sizeof text; ++i) {
        if (lineStart) {
            std::memcpy(text + length, prefix, sizeof prefix - 1);
            length += sizeof prefix - 1;
            lineStart = false;
        }
        text[length++] = static_cast<char>(data[i]);
        if (data[i] == '\n') lineStart = true;
    }
    if (!lineStart) text[length++] = '\n';
    for (int n = 0; n < NO_WINDOWS; ++n) SetWindowEntry(n, WindowEntry{});
    int port = 0;
    ReadConfigFromArray(text, static_cast<int>(length), &port);
    for (int n = 0; n < NO_WINDOWS; ++n)
        if (!WindowEntryInRange(*GetWindowEntry(n))) std::abort();
    InitWindowLibrary(0);
    CompleteWindowPlaces();
    ToolkitClearPopups();
    return 0;
}
