#include "settings/InclusionJob.h"

#include <cstdio>
#include <cstring>

#include "hardware/ConnectionLog.h"
#include "hardware/ProductTable.h"
#include "hardware/UnitIdentity.h"
#include "link/BufferHandler.h"
#include "link/Comms.h"
#include "link/ReplyWait.h"
#include "link/Timers.h"
#include "settings/FlashDownloadKMXD.h"
#include "settings/InclusionImage.h"
#include "settings/InclusionReadBack.h"
#include "settings/SendVerify.h"
#include "settings/SettingsDiff.h"
#include "settings/TransferJobs.h"
#include "settings/UIRInclusion.h"
#include "settings/UIRPortConfig.h"

namespace {

enum {
    LIST_LINE_MS = 1500,         // between two lines of the list
    BOOTLOADER_IDLE_MS = 4000,   // a KMX-B leaves its bootloader after three idle seconds
    SESSION_INTERVAL_MS = 3000,  // the session request's interval at start-up
    FIRMWARE_RETURN_MS = 13000,
};

SentenceFields listFields;
SettingsDiff listDiff;

// One whole read-back of the list into image: 1, or 0 when it broke off.
int ReadBackList(InclusionListImage *image) {
    if (!AskUnit("PQVRRIL", "PQVRIHI", LIST_LINE_MS, &listFields)) return 0;
    BeginInclusionImageReadBack();
    for (;;) {
        int r = TakeInclusionImageLine(&listFields, image);
        if (r == 1) return 1;
        if (r < 0) return 0;
        if (!AwaitUnitSentence("PQVRIHI", LIST_LINE_MS, &listFields)) return 0;
    }
}

// The firmware is back once its status comes or it acknowledges the
// session request. A unit whose stored P-code output is off sends no
// status until a session request turns it on, so the requests go out as at
// start-up, every three seconds; but only after the silence the bootloader
// leaves on, since anything it hears keeps it there.
int AwaitFirmware(void) {
    if (WaitForText("PQVRISS", BOOTLOADER_IDLE_MS) == 1) return 1;
    uint32_t start = GetMilliseconds();
    while (CalcTimeDifference(start) < FIRMWARE_RETURN_MS - BOOTLOADER_IDLE_MS) {
        uint32_t asked = GetMilliseconds();
        if (TransmitSessionPortConfigData() == 1) return 1;
        uint32_t spent = CalcTimeDifference(asked);
        if (spent < SESSION_INTERVAL_MS && WaitForText("PQVRISS", SESSION_INTERVAL_MS - spent) == 1) return 1;
        if (GetPortNumber(0) == 0) return 0;
    }
    return 0;
}

// A list's differences are long: the first channel's, and how many more.
void TellListDiffers(void) {
    char first[96] = "";
    const char *whole = listDiff.count ? listDiff.line[0] : "";
    size_t n = std::strlen(whole);
    if (n < sizeof first) {
        std::memcpy(first, whole, n + 1);
    } else {
        // Cut at a name, not inside one.
        std::memcpy(first, whole, sizeof first - 5);
        first[sizeof first - 5] = 0;
        char *cut = std::strrchr(first, ' ');
        std::memcpy(cut ? cut : first + sizeof first - 5, " ...", 5);
    }
    char text[160];
    std::snprintf(text, sizeof text, "Not verified: the unit holds another Inclusion List (%s", first);
    SetVerifyFailure(text);
    if (listDiff.count > 1) {
        char more[64];
        std::snprintf(more, sizeof more, "; %d more channel%s", listDiff.count - 1, listDiff.count == 2 ? "" : "s");
        AppendVerifyFailure(more);
    }
    AppendVerifyFailure("; sent -> held)");
}

// The list read back and compared with the edited list, which was sent.
// A unit that took it through its bootloader is first waited for until its
// firmware runs again (its status comes back).
int VerifyInclusionSend(const HardwareInfo *unit) {
    const char *what = "Inclusion List";
    // The firmware answers, not the bootloader the list went through: its
    // first status says it runs again.
    const bool throughBootloader = ProductRules(unit->productId).inclusionRoute == INCLUSION_BOOTLOADER;
    if (throughBootloader && AwaitFirmware() != 1) {
        LogReadBack(" %s not verified in KMX: the unit did not come back from its bootloader", what);
        SetVerifyFailure("Not verified: the unit did not come back from its bootloader");
        return VERIFY_NO_REPLY;
    }
    static InclusionListImage image;
    static InclusionListData held[NO_INCL_CHANNELS];
    int read = 0;
    for (int i = 0; i < READ_BACK_TRIES && !read; ++i) {
        std::memcpy(held, GetIncListConfirmedData(), sizeof held);
        read = ReadBackList(&image) && DecodeInclusionListImage(&image, held) == 0;
    }
    if (!read) return ReadBackNoReply(what);
    DiffInclusionList(GetIncListTempData(), held, DIFF_ASCII, &listDiff);
    if (listDiff.count == 0) return ReadBackAgrees(what);
    TellListDiffers();
    TakeUnitListKeepingEdits(held);
    return ReadBackDiffers(what, &listDiff, VERIFY_EDITS_UNSENT);
}

// The send as a transfer job. The unit may have changed since the request:
// the route and its firmware are read again; neither fits, nothing is sent.
int SendInclusionList(const HardwareInfo *unit) {
    InclusionListImage *image = GenerateInclusionListStruct();
    SaveInclusionListStructFiles(image);
    const ProductRow &product = ProductRules(unit->productId);
    if (unit->firmwareVersionNumber < product.inclusionFirmware) return 0;
    if (product.inclusionRoute == INCLUSION_BOOTLOADER) return JOB_DOWNLOAD_LINES;
    if (product.inclusionRoute == INCLUSION_SENTENCES) return TransferHandlerKMXD(image);
    return 0;
}

const char *InclusionJobLine(const HardwareInfo *unit) { return ProductRules(unit->productId).inclusionJobLine; }

int InclusionThroughBootloader(const HardwareInfo *unit) {
    return InclusionJobUsesBootloader(ProductRules(unit->productId)) ? 1 : 0;
}

void CommitInclusionList(void) { CopyDisplayData(0); }

const char *WhyInclusionListNotSent(int result, const HardwareInfo *unit) {
    if (result == 0) return "the unit no longer takes an Inclusion List: nothing was sent";
    if (ProductRules(unit->productId).inclusionRoute == INCLUSION_SENTENCES)
        return result == -11   ? "the unit did not acknowledge the erase of its list"
               : result == -21 ? "the unit did not acknowledge the list's lines"
                               : "the unit did not acknowledge the list's check value";
    return result <= -21   ? "the download was aborted (see the connection log)"
           : result <= -11 ? "the unit's flash was not erased"
                           : "the unit did not confirm the end of the download";
}

}  // namespace

void RegisterInclusionJob(void) {
    RegisterTransferJob({TRANSFER_INCLUSION_LIST, "Inclusion List", " New Inclusion List data download.",
                         "Flash Hardware Control", 1, InclusionJobLine, InclusionThroughBootloader, SendInclusionList,
                         GetInclusionListPtr, nullptr, VerifyInclusionSend, CommitInclusionList,
                         WhyInclusionListNotSent});
}
