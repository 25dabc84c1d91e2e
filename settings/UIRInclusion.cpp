#include "settings/UIRInclusion.h"

#include "transfer/FlashFileHandler.h"

// The inclusion list is not edited yet; only its modified flag exists.
namespace {
int modified;
}

int GetInclusionModified(void) { return modified; }
void SetInclusionModified(int flag) { modified = flag; }
// Copies between the edited and confirmed copies: with no edits kept yet,
// only the modified flag is cleared.
void CopyDisplayData(int direction) {
    (void)direction;
    modified = 0;
}
void InitInclusionController(int) { modified = 0; }
void CloseInclusionController(void) {}

// The unit's inclusion-list lines are ignored until the read-back exists.
int ConvertHardIncListToDisplay(const SentenceFields *) { return 0; }

// No image is built into download lines yet: the array stays empty (its first
// line ends it), so a download of it sends nothing and reports so.
namespace {
DownloadLine downloadLines[INCLUSION_DOWNLOAD_LINES];
}
DownloadLine *GetInclusionListPtr(void) { return downloadLines; }
