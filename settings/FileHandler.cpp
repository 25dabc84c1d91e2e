#include "settings/FileHandler.h"

// No configuration file is read yet (1: use the panel defaults); no
// recording or playback ever runs.
int InitFileHandler(void) { return 1; }
void CloseFileHandler(void) {}
int GetRecordNMEAFileStatus(void) { return 0; }
int GetPlayNMEAFileStatus(void) { return 0; }
void WriteNMEAFileData(int) {}
int ReadNMEAFileData(void) { return 0x80; }

// Settings files are neither written nor read yet; the menu keeps both
// items dimmed, so these are not reached.
void UserSelectWriteConfigFile(void) {}
void UserSelectReadConfigFile(void) {}

// The sent configuration reaches the configuration file with the edited copy
// at exit; nothing is written here.
void SaveKMXConfigurationFile(const PortConfigData *) {}
