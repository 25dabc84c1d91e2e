// Configuration file, spool-file recording and playback.
#pragma once

struct PortConfigData;

int InitFileHandler(void);
void CloseFileHandler(void);
// The main menu's save and load of a settings file chosen by the user.
void UserSelectWriteConfigFile(void);
void UserSelectReadConfigFile(void);
int GetRecordNMEAFileStatus(void);
int GetPlayNMEAFileStatus(void);
void WriteNMEAFileData(int byte);
int ReadNMEAFileData(void);
// Called with the configuration about to be sent to the unit; keeps no
// copy of it.
void SaveKMXConfigurationFile(const PortConfigData *config);
