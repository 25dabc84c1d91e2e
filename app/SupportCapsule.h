// The support capsule: one zip file an installer sends the maker's
// support, holding what they need to see and replay what the installer
// saw. File > Save support capsule... writes it; File > Open support
// capsule... shows its unit and settings and plays its capture, offline.
//
// Members: README.txt, capture.qdcap (the last ten minutes of the link),
// unit.txt (the unit's identity, and whether its settings were read from
// it, key=value), settings.ini (the settings
// as edited, a settings file), unit-settings.ini (the unit's settings as
// it last reported or accepted them, a settings file), report.html (the commissioning report:
// the settings as the unit reported them), load-history.csv,
// sentence-stats.csv (each input channel's table), connection-log.txt,
// version.txt (program and platform).
#pragma once

#include <string>

#include "link/CaptureFile.h"

// What a capsule holds, as read back.
struct SupportCapsule {
    std::string unit, settings, unitSettings, report, loadHistory, sentenceStats, connectionLog, version;
    CaptureData capture;
};

void RegisterSupportCapsule(void);
// 0, or -1 with why.
int WriteSupportCapsule(const char *path, std::string *why);
int ReadSupportCapsule(const char *path, SupportCapsule *out, std::string *why);
// Opens a capsule as File > Open support capsule... does: the unit shown,
// its settings as the unit held them loaded as the confirmed copies and the
// installer's edits over them, marked unsent as they were, and the capture
// played from its start. 0, or -1 (the reason shown).
int OpenSupportCapsule(const char *path);
// The value of key in unit.txt's text ("" when none).
std::string CapsuleValue(const std::string &text, const char *key);

void MenuFileSaveCapsule(int menuBar, int menuItem, void *callbackData, int panel);
void MenuFileOpenCapsule(int menuBar, int menuItem, void *callbackData, int panel);
