#include "settings/UIRInclusion.h"

// No inclusion list is edited yet, so nothing is ever modified.
int GetInclusionModified(void) { return 0; }
void CopyDisplayData(int) {}
void InitInclusionController(int) {}
void CloseInclusionController(void) {}
