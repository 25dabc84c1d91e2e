// Inclusion list model and panel.
#pragma once

int GetInclusionModified(void);
void SetInclusionModified(int flag);
void CopyDisplayData(int direction);
void InitInclusionController(int useDefaults);
void CloseInclusionController(void);

struct SentenceFields;
int ConvertHardIncListToDisplay(const SentenceFields *fields);
