#include "hardware/ConnectionLog.h"

#include <cstdint>

#include "app/panels/PanelHandles.h"
#include "app/panels/Panels.h"
#include "app/toolkit/Toolkit.h"
#include "link/Timers.h"

namespace {
void (*logEcho)(const char *);

enum { LOG_LINES = 22, IDLE_CLEAR_SECONDS = 90 };

int logLineCount;
uint32_t lastLogSeconds;

}  // namespace

void SetConnectionLogEcho(void (*echo)(const char *text)) { logEcho = echo; }

void AddToConnStatusBox(const char *text) {
    if (logEcho) logEcho(text);
    int previous = logLineCount;
    logLineCount = previous + 1;
    if (previous > LOG_LINES - 1) DeleteTextBoxLine(_KMXConnex, KMXCONNEX_LOG, LOG_LINES - 1);
    InsertTextBoxLine(_KMXConnex, KMXCONNEX_LOG, 0, text);
    lastLogSeconds = GetSeconds();
}

void ClearConnStatusBox(void) {
    ResetTextBox(_KMXConnex, KMXCONNEX_LOG, " ");
    logLineCount = 0;
}

void ClearIdleConnStatusBox(void) {
    if (GetSeconds() - lastLogSeconds > IDLE_CLEAR_SECONDS) ClearConnStatusBox();
}

void ResetConnectionLog(void) {
    lastLogSeconds = 0;
    logLineCount = 0;
}
