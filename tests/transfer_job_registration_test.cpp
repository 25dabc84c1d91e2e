// The transfer jobs as their owners register them at start-up: each job
// type once, by the module that owns what it sends; a type registered again
// is refused and the row first registered stays; a type nobody registered
// is neither found nor started, by a page or by the controller.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/panels/PanelHandles.h"
#include "settings/TransferJobs.h"
#include "support/HardwareFixture.h"
#include "support/UiFixture.h"
#include "transfer/UIRFlash.h"

namespace {

int SendNothing(const HardwareInfo *) { return 1; }

TransferJob Row(int type, const char *name) {
    TransferJob job{};
    job.type = static_cast<TransferDataType>(type);
    job.name = name;
    job.startLine = " Test job.";
    job.panelTitle = "Test";
    job.send = SendNothing;
    return job;
}

class JobRegistration : public UiFixture {
  protected:
    static bool LogHas(const std::string &line) {
        for (int i = 0; i < LogLines(); ++i)
            if (LogLine(i) == line) return true;
        return false;
    }
};

TEST_F(JobRegistration, EachJobIsRegisteredOnceByItsOwner) {
    const struct {
        TransferDataType type;
        const char *name;
        const char *panelTitle;
    } rows[] = {{TRANSFER_INCLUSION_LIST, "Inclusion List", "Flash Hardware Control"},
                {TRANSFER_PORT_CONFIG, "Port Configuration", "EEPROM Hardware Control"},
                {TRANSFER_MODE_ID, "operating mode", "EEPROM Hardware Control"}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const TransferJob *job = FindTransferJob(row.type);
        ASSERT_NE(job, nullptr);
        EXPECT_STREQ(job->name, row.name);
        EXPECT_STREQ(job->panelTitle, row.panelTitle);
        EXPECT_NE(job->verify, nullptr);
        // Registered again: refused, the owner's row stays.
        EXPECT_EQ(RegisterTransferJob(Row(row.type, "Impostor")), -1);
        EXPECT_STREQ(FindTransferJob(row.type)->name, row.name);
    }
}

TEST_F(JobRegistration, ATypeNobodyRegisteredIsRefused) {
    // The two overlays, no job, out of range.
    for (int type : {0, 1, 5, -1, 9}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(FindTransferJob(type), nullptr);
        EXPECT_EQ(RegisterTransferJob(Row(type, "Stray")), -1);
        EXPECT_EQ(FindTransferJob(type), nullptr);
        // Neither a page nor the controller starts it.
        EXPECT_EQ(StartTransferJob(type), -1);
        EnableFlashController(type);
        EXPECT_EQ(GetFlashDataType(), TRANSFER_NONE);
        EXPECT_EQ(FlashControllerActive(), 0);
        EXPECT_TRUE(LogHas(" Data type error has occurred."));
    }
}

}  // namespace
