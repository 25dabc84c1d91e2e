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

// The bootloader access code: ten characters the unit's bootloader checks
// before it starts ("KnockTwice" unless set otherwise).
enum { BOOTLOADER_ACCESS_CODE_LEN = 10 };
const char *GetBootloaderAccessCode(void);
// 0 when taken; -1 when the text is not ten printable characters without
// ',', '*' or '$' (the code travels inside an unchecked sentence).
int SetBootloaderAccessCode(const char *code);
