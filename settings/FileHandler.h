// Configuration file, spool-file recording and playback.
#pragma once

int InitFileHandler(void);
void CloseFileHandler(void);
// The main menu's save and load of a settings file chosen by the user.
void UserSelectWriteConfigFile(void);
void UserSelectReadConfigFile(void);
int GetRecordNMEAFileStatus(void);
int GetPlayNMEAFileStatus(void);
void WriteNMEAFileData(int byte);
int ReadNMEAFileData(void);
