// Inclusion list model and panel.
#pragma once

int GetInclusionModified(void);
void SetInclusionModified(int flag);
void CopyDisplayData(int direction);
void InitInclusionController(int useDefaults);
void CloseInclusionController(void);

struct SentenceFields;
int ConvertHardIncListToDisplay(const SentenceFields *fields);

// The inclusion list's download lines (at most 512, ended by a line of count
// 0), the line source of the bootloader download of the inclusion list.
enum { INCLUSION_DOWNLOAD_LINES = 512 };
struct DownloadLine;
DownloadLine *GetInclusionListPtr(void);
