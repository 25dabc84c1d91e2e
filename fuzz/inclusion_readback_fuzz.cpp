// Arbitrary reply lines of the inclusion-list read-back, in any order: each
// input line is split at its commas into the fields of a "PQVRIHI" sentence
// and handed to the reception. Run with ASan and UBSan (the fuzz preset).
// Besides reads and writes outside the received image, it checks that the
// confirmed and edited lists change only when a summary line completes an
// image that decodes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/UIRMain.h"
#include "app/toolkit/Toolkit.h"
#include "app/toolkit/ToolkitTest.h"
#include "link/BufferHandler.h"
#include "settings/InclusionImage.h"
#include "settings/InclusionReadBack.h"
#include "settings/UIRInclusion.h"

namespace {

bool Start(void) {
    ToolkitUseFakeClock(1000.0);
    ToolkitScriptPopups(true);
    RegisterQuaydeskModules();
    return true;
}

InclusionListData confirmedBefore[NO_INCL_CHANNELS];
InclusionListData editedBefore[NO_INCL_CHANNELS];
SentenceFields fields;

void Take(const uint8_t *line, size_t length) {
    std::memset(&fields, 0, sizeof fields);
    std::strcpy(fields.field[0], "PQVRIHI");
    int field = 1;
    size_t pos = 0;
    for (size_t i = 0; i < length; ++i) {
        if (line[i] == ',') {
            if (++field >= NO_SENTENCE_FIELDS) break;
            pos = 0;
        } else if (pos < SENTENCE_FIELD_LEN - 1 && line[i] != 0) {
            fields.field[field][pos++] = static_cast<char>(line[i]);
        }
    }
    std::memcpy(confirmedBefore, GetIncListConfirmedData(), sizeof confirmedBefore);
    std::memcpy(editedBefore, GetIncListTempData(), sizeof editedBefore);
    bool summary = std::strlen(fields.field[2]) < 13;
    int r = ConvertHardIncListToDisplay(&fields);
    if (GetIncListReceivePosition() < 0 || GetIncListReceivePosition() > INCL_IMAGE_SIZE) std::abort();
    bool changed = std::memcmp(confirmedBefore, GetIncListConfirmedData(), sizeof confirmedBefore) != 0 ||
                   std::memcmp(editedBefore, GetIncListTempData(), sizeof editedBefore) != 0;
    if (changed && !(summary && r == 0)) std::abort();
    // A decoded list is shown as both copies.
    if (summary && r == 0 &&
        std::memcmp(GetIncListConfirmedData(), GetIncListTempData(), sizeof(InclusionListData) * NO_INCL_CHANNELS) != 0)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = Start();
    (void)started;
    size_t start = 0;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == '\n') {
            Take(data + start, i - start);
            start = i + 1;
        }
    }
    // The scripted pop-ups' record would otherwise grow with every input.
    ToolkitClearPopups();
    return 0;
}
