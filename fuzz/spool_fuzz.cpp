// Arbitrary spool file contents played back as the service panel's Playback
// toggle does: the file picked in the dialog, the port handler feeding the
// receive ring at its pace (96 bytes per 25 ms) and one dispatch pass per
// handler call, until the playback ends by itself (the file's end or a byte
// 0xFF). The file is a memory file, written anew for each input. Besides
// crashes it checks that the bytes left to play never grow and never pass
// the file's size and that the playback ends within the file's length (what
// the dispatch makes of the sentences is checked by dispatch_fuzz). The
// first byte sets the time between handler calls (25 to 88 ms, so 96 to 337
// bytes a call).
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/UIRMain.h"
#include "app/panels/WindowTable.h"
#include "app/toolkit/Toolkit.h"
#include "app/toolkit/ToolkitTest.h"
#include "hardware/UIRHardware.h"
#include "hardware/UnitIdentity.h"
#include "link/BufferDispatch.h"
#include "link/BufferHandler.h"
#include "settings/SpoolFile.h"

namespace {

int fileFd = -1;
std::string filePath;

bool Start(void) {
    ToolkitUseFakeClock(1000.0);
    ToolkitScriptPopups(true);
    RegisterQuaydeskModules();
    InitHardwareController();
    fileFd = memfd_create("spool", 0);
    if (fileFd < 0) std::abort();
    filePath = "/proc/self/fd/" + std::to_string(fileFd);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = Start();
    (void)started;
    if (size == 0) return 0;
    const double stepMs = 25 + data[0] % 64;
    if (ftruncate(fileFd, 0) != 0 || pwrite(fileFd, data + 1, size - 1, 0) != static_cast<ssize_t>(size - 1))
        std::abort();
    // The status decoder's last unit outlives the buffers: a status line of
    // unit 0 sets it alike before every input, so that a finding reproduces
    // from its input alone.
    for (const char *p = "$PQVRISS,0*50\r\n"; *p; ++p) PutRxByte(*p);
    SeperateNMEAChannels();
    ClearAllHardwareInfo();
    SetWindowVisible(WINDOW_ERROR, 0);
    ToolkitQueuePopupAnswer({1, filePath});
    PlaybackNMEAFileCallback(0, 0, EVENT_COMMIT, nullptr, 0, 0);
    if (GetPlayNMEAFileStatus() != 1) std::abort();
    unsigned left = GetPlayNMEAQueueLength();
    if (left > size - 1 || left > PLAY_QUEUE_LIMIT) std::abort();
    // Each call plays at least 96 bytes; one more call finds the end.
    const size_t calls = (size - 1) / 96 + 2;
    for (size_t i = 0; GetPlayNMEAFileStatus() != 0; ++i) {
        if (i == calls) std::abort();
        ToolkitAdvanceClock(stepMs);
        RS232PortHandler();
        SeperateNMEAChannels();
        unsigned now = GetPlayNMEAQueueLength();
        if (now > left) std::abort();
        left = now;
    }
    if (GetPlayNMEAQueueLength() != 0) std::abort();
    while (ToolkitModalDepth() > 0) RemovePopup(0);
    ToolkitClearPopups();
    return 0;
}
