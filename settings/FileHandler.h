// Configuration file, spool-file recording and playback.
#pragma once

int InitFileHandler(void);
void CloseFileHandler(void);
int GetRecordNMEAFileStatus(void);
int GetPlayNMEAFileStatus(void);
void WriteNMEAFileData(int byte);
int ReadNMEAFileData(void);
