// Inclusion list model and panel.
#pragma once

int GetInclusionModified(void);
void CopyDisplayData(int direction);
void InitInclusionController(int useDefaults);
void CloseInclusionController(void);
