// The product table: its own consistency, and that the modules that treat
// products differently (status and error decoding, the hardware-information
// decoder, the system-status display, the baud rules, the pages and the
// Options menu, the firmware checks and routes of the send jobs) follow its
// row for every product, and treat an unlisted ID as the table's unlisted
// row. The expectations are literals: every threshold is probed on both
// sides, so a row changed by one fails here.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/panels/PanelHandles.h"
#include "app/panels/WindowTable.h"
#include "hardware/ProductTable.h"
#include "hardware/UIRHardware.h"
#include "hardware/UnitIdentity.h"
#include "hardware/UnitInfoDecoder.h"
#include "hardware/UnitStatus.h"
#include "link/BufferDispatch.h"
#include "settings/UIRInclusion.h"
#include "settings/UIRModeIDConfig.h"
#include "settings/UIRPortConfig.h"
#include "support/UiFixture.h"
#include "transfer/UIRFlash.h"
#include "ui/TabLibrary.h"
#include "ui/UIRMenu.h"

namespace {

std::vector<ProductRow> Rows(void) {
    int n = 0;
    const ProductRow *rows = GetProductTable(&n);
    return std::vector<ProductRow>(rows, rows + n);
}

bool Flag(int v) { return v == 0 || v == 1; }
bool Flags(const PageRules &p) {
    return Flag(p.inclusionSelector) && Flag(p.testSelector) && Flag(p.ring0) && Flag(p.rings1to4) && Flag(p.pcode) &&
           Flag(p.duplicateDelete) && Flag(p.cloneMode) && Flag(p.priority);
}
bool Flags(const MenuRules &m) { return Flag(m.inclusion) && Flag(m.portConfig) && Flag(m.test); }

// ------------------------------------------------------------ the table itself

TEST(ProductTable, IdsAreUniqueAndTheKnownProductsAreThere) {
    std::set<int> ids;
    for (const ProductRow &row : Rows()) EXPECT_TRUE(ids.insert(row.productId).second) << row.productId;
    EXPECT_EQ(ids, (std::set<int>{0, 3, 4, 6, 10, 11, 13, NO_PRODUCT}));
    for (int id : ids) EXPECT_EQ(FindProduct(id)->productId, id);
    EXPECT_EQ(FindProduct(5), nullptr);
    EXPECT_EQ(ProductRules(5).productId, -1);
}

TEST(ProductTable, EveryColumnInRange) {
    for (const ProductRow &row : Rows()) {
        SCOPED_TRACE(row.productId);
        if (row.name) {
            EXPECT_LT(std::strlen(row.name), sizeof(HardwareInfo::productName));
            EXPECT_NE(std::string(row.name).find("(" + std::to_string(row.productId) + ")"), std::string::npos);
        }
        EXPECT_TRUE(row.infoLayout >= INFO_REFUSED && row.infoLayout <= INFO_KMXD);
        EXPECT_TRUE(row.statusLayout >= STATUS_REFUSED && row.statusLayout <= STATUS_LATER);
        EXPECT_TRUE(row.errorLayout >= ERRORS_REFUSED && row.errorLayout <= ERRORS_EEPROM_WATCHDOG);
        EXPECT_TRUE(row.outputBufferShown >= OUTPUT_BUFFER_NOT_WRITTEN &&
                    row.outputBufferShown <= OUTPUT_BUFFER_FREE_RAW);
        EXPECT_TRUE(row.baudRules >= BAUD_NOT_TAKEN && row.baudRules <= BAUD_SHARED_CHANNEL_1);
        EXPECT_TRUE(Flag(row.hasByteRates) && Flag(row.hasBufferLengths) && Flag(row.hasPageRules));
        EXPECT_TRUE(Flag(row.ring4StyleCleared));
        // The display divides by every length: none may be 0.
        if (row.hasBufferLengths) {
            EXPECT_GT(row.inputBufferLength, 0);
            EXPECT_GT(row.outputBufferLength[0], 0);
            EXPECT_GT(row.outputBufferLength[1], 0);
            EXPECT_GT(row.outputBuffer1Before, 0);
        }
        // A shown percentage needs lengths of the product's own.
        if (row.outputBufferShown == OUTPUT_BUFFER_USED_PERCENT) {
            EXPECT_TRUE(row.hasBufferLengths);
        }
        EXPECT_GE(row.rulesFirmware, 0);
        EXPECT_TRUE(Flags(row.pagesBefore) && Flags(row.pages) && Flags(row.menuBefore) && Flags(row.menu));
        if (row.portConfigFirmware) {
            const char *t = row.portConfigFirmware;
            EXPECT_TRUE(std::strlen(t) == 4 && std::isdigit(t[0]) && t[1] == '.' && std::isdigit(t[2]) &&
                        std::isdigit(t[3]))
                << t;
        }
        // A threshold has its refusal, and the refusal names it.
        EXPECT_EQ(row.portConfigFirmware != nullptr, row.portConfigRefusal.title != nullptr);
        if (row.portConfigFirmware) {
            ASSERT_NE(row.portConfigRefusal.text, nullptr);
            EXPECT_NE(std::string(row.portConfigRefusal.text).find(std::string("version ") + row.portConfigFirmware),
                      std::string::npos);
        }
        EXPECT_GT(row.modeFirmware, 0);
        EXPECT_EQ(row.modeFirmware != NEVER_FIRMWARE, row.modeRefusal.title != nullptr);
        if (row.modeFirmware != NEVER_FIRMWARE) {
            ASSERT_NE(row.modeRefusal.text, nullptr);
            char version[40];
            std::snprintf(version, sizeof version, "version %d.%03d", row.modeFirmware / 1000, row.modeFirmware % 1000);
            EXPECT_NE(std::string(row.modeRefusal.text).find(version), std::string::npos);
        }
        if (row.inclusionJobLine) {
            EXPECT_NE(row.inclusionRoute, INCLUSION_NONE);
        }
        EXPECT_EQ(row.inclusionRoute == INCLUSION_NONE, row.inclusionFirmware == NEVER_FIRMWARE);
        // A product the unit cannot name has no features to offer.
        if (row.infoLayout == INFO_REFUSED) {
            EXPECT_EQ(row.inclusionRoute, INCLUSION_NONE);
            EXPECT_EQ(row.modeFirmware, NEVER_FIRMWARE);
        }
    }
}

TEST(ProductTable, NeverFirmwareIsNeverReached) {
    EXPECT_FALSE(FirmwareReaches(INT32_MAX, NEVER_FIRMWARE));
    EXPECT_TRUE(FirmwareReaches(1080, 1080));
    EXPECT_FALSE(FirmwareReaches(1079, 1080));
    // Nor is a product without the feature ever told to update.
    EXPECT_FALSE(FirmwareBelow(0, NEVER_FIRMWARE));
    EXPECT_TRUE(FirmwareBelow(1079, 1080));
    EXPECT_FALSE(FirmwareBelow(1080, 1080));
}

// The one inclusion refusal names the first firmware that took a list: the
// KMX-B's, in hundredths.
TEST(ProductTable, InclusionRefusalNamesTheKmxbThreshold) {
    char version[40];
    const int32_t first = ProductRules(0).inclusionFirmware;
    std::snprintf(version, sizeof version, "version %d.%02d", first / 100, first % 100);
    EXPECT_NE(std::string(InclusionRefusal().text).find(version), std::string::npos) << version;
}

// ------------------------------------------------------------ the modules follow it

// What a user sees for each product, written out here rather than read
// from the table, so that a wrong row fails. Page flags in the order
// inclusion selector, test selector, ring 0, rings 1-4, P-code, duplicate
// deletion, clone mode, priority; menu flags inclusion, port config, test.
struct Seen {
    int firmware;            // the unit's firmware number
    std::vector<int> pages;  // after a KMX-B had enabled everything
    std::vector<int> menu;
};
struct ProductCase {
    int productId;
    bool statusRefused;
    const char *errorText;  // the error pop-up's text, nullptr: refused
    bool identified;
    const char *name;  // after a KMX-C was attached
    std::vector<Seen> seen;
    bool baudTaken;
    int inputBuffer;                   // % shown for a level of 45
    int outputBuffer0, outputBuffer1;  // % or figure shown for level/free 1; 77: left alone
    bool outputLoads;                  // output loads written
    bool ring4Cleared;                 // the channel-4 ring's style attribute set to 0
};

const std::vector<int> kAllPages = {1, 1, 1, 1, 1, 1, 1, 1}, kAllMenu = {1, 1, 1}, kNoMenu = {0, 0, 0};
const std::vector<int> kKmxcPages = {0, 0, 1, 0, 1, 1, 0, 0};
const std::vector<int> kKmxdNoList = {0, 0, 1, 1, 1, 1, 0, 1}, kKmxdList = {1, 0, 1, 1, 1, 1, 1, 1};

// clang-format off
const ProductCase kProducts[] = {
    {0, false, "EEPROM and UART", true, "KMX-B (0)", {{0x73, kAllPages, kAllMenu}}, true, 1, 0, 0, true, false},
    {3, false, "EEPROM", true, "KMX-C (3)", {{0x73, kKmxcPages, kNoMenu}}, true, 50, 96, 85, true, false},
    {4, false, "EEPROM", true, "PVX-A (4)", {{0x73, kKmxcPages, kNoMenu}}, true, 50, 96, 85, true, false},
    {6, false, nullptr, true, "KMX-CT (6)", {{0x73, kAllPages, kAllMenu}}, false, 1, 77, 77, false, false},
    {10, false, "EEPROM", true, "KMX-D (10)",
     {{1069, kKmxdNoList, kNoMenu}, {1070, kKmxdList, {1, 0, 0}}}, true, 37, 1, 1, true, true},
    {11, true, nullptr, true, "KMX-C (3)", {{0x73, kAllPages, kAllMenu}}, false, 1, 77, 77, false, false},
    {13, false, "EEPROM", true, "KMX-DF (13)", {{0x73, kKmxdNoList, kNoMenu}}, true, 37, 1, 1, true, true},
    {NO_PRODUCT, true, nullptr, false, nullptr, {{0x73, {0, 0, 0, 0, 0, 0, 0, 0}, kNoMenu}}, false, 50, 3, 14, true,
     false},
    {5, true, nullptr, false, "KMX-C (3)", {{0x73, kAllPages, kAllMenu}}, false, 1, 77, 77, false, false},
};
// clang-format on

class ProductRowsTest : public UiFixture {
  protected:
    // Makes a unit of this product and firmware the attached one; an ID the
    // decoder refuses is stored all the same.
    static void SetUnit(int productId, int firmware) {
        if (productId == NO_PRODUCT) {
            ClearAllHardwareInfo();
            ForgetLastIdentifiedUnit();  // a job for no unit would go to the last one
        } else if (ProductRules(productId).infoLayout != INFO_REFUSED) {
            AttachUnit(productId, firmware);
        } else {
            char body[40];
            std::snprintf(body, sizeof body, "PQVRIHS,1,1,%X", productId);
            SentenceFields f = Fields(body);
            EXPECT_EQ(ConvertHardInfoStatusToDisplay(&f), -5);
        }
        ASSERT_EQ(GetHardwareInfo()->productId, productId);
    }
    static void Receive(const std::string &body) {
        FeedBytes(Framed(body));
        SeperateNMEAChannels();
    }
};

TEST_F(ProductRowsTest, StatusAndErrorSentencesFollowTheProduct) {
    for (const ProductCase &c : kProducts) {
        SCOPED_TRACE(c.productId);
        char hex[8];
        std::snprintf(hex, sizeof hex, "%X", c.productId);
        const char *rejected = " System Status information - QVR Product ID not recognised";
        ResetConnectionStatusCallback(_KMXConnex, KMXCONNEX_CLEAR_BUTTON, EVENT_COMMIT, nullptr, 0, 0);
        Receive(std::string("PQVRISS,1,3,") + hex + ",0,0,0,0,0,0,0,0,0,0,0,0,0");
        EXPECT_EQ(LogLine(0) == rejected, c.statusRefused);

        if (GetWindowVisible(WINDOW_ERROR)) ErrorStatusOKCallback(_Error, ERROR_OK_BUTTON, EVENT_COMMIT, nullptr, 0, 0);
        ToolkitAdvanceClock(10001);
        Receive(std::string("PQVRIES,1,") + hex + ",01,00,01");
        if (c.errorText == nullptr) {
            EXPECT_EQ(LogLine(0), " Error Status information - QVR Product ID not recognised");
            EXPECT_EQ(GetWindowVisible(WINDOW_ERROR), 0);
        } else {
            EXPECT_EQ(GetWindowVisible(WINDOW_ERROR), 1);
            EXPECT_EQ(PanelText(_Error, ERROR_MESSAGE), c.errorText);
        }
    }
}

TEST_F(ProductRowsTest, IdentityFollowsTheProduct) {
    for (const ProductCase &c : kProducts) {
        SCOPED_TRACE(c.productId);
        AttachUnit(3, 0x136);  // a name the next unit may keep
        if (c.productId == NO_PRODUCT) continue;
        ResetHardwareDetection();
        SetUnit(c.productId, 0x73);
        EXPECT_EQ(GetHardwareDetection(), c.identified ? 1 : 0);
        EXPECT_STREQ(GetHardwareInfo()->productName, c.name);
    }
}

TEST_F(ProductRowsTest, PagesMenuAndBaudRulesFollowTheProduct) {
    for (const ProductCase &c : kProducts) {
        for (const Seen &seen : c.seen) {
            SCOPED_TRACE(std::to_string(c.productId) + " firmware " + std::to_string(seen.firmware));
            AttachUnit(0, 0x73);  // a KMX-B enables everything
            SetCtrlAttribute(_Main, MAIN_BAUD_RING_4, ATTR_RING_STYLE, 1);
            SetUnit(c.productId, seen.firmware);
            DisplayActiveTab(2);
            SetOptionMenuSelections();
            std::vector<int> pages = {CtrlAttr(_Main, MAIN_INCL_TAB, ATTR_VISIBLE),
                                      CtrlAttr(_Main, MAIN_TEST_TAB, ATTR_VISIBLE),
                                      !CtrlAttr(_Main, MAIN_BAUD_RING_0, ATTR_DIMMED),
                                      !CtrlAttr(_Main, MAIN_BAUD_RING_0 + 3, ATTR_DIMMED),
                                      !CtrlAttr(_Main, MAIN_PCODE_SWITCH, ATTR_DIMMED),
                                      !CtrlAttr(_Main, MAIN_DUPLICATE_DELETE_SWITCH, ATTR_DIMMED),
                                      !CtrlAttr(_Main, MAIN_CLONE_MODE_SWITCH, ATTR_DIMMED),
                                      !CtrlAttr(_Main, MAIN_PRIORITY_LIST, ATTR_DIMMED)};
            EXPECT_EQ(pages, seen.pages);
            std::vector<int> menu = {!MenuDimmed(MENUBAR_OPTIONS_INCLUSION), !MenuDimmed(MENUBAR_OPTIONS_PORTCONFIG),
                                     !MenuDimmed(MENUBAR_OPTIONS_TEST)};
            EXPECT_EQ(menu, seen.menu);
            EXPECT_EQ(CtrlAttr(_Main, MAIN_BAUD_RING_4, ATTR_RING_STYLE) == 0, c.ring4Cleared);

            // Channel 3 asks no question under any rule.
            PortConfigData *edited = GetConfigureTempData();
            int code = edited->baudCode[3] == 3 ? 4 : 3;
            ASSERT_GE(RingIndexOf(_Main, MAIN_BAUD_RING_0 + 3, code), 0);
            int before = edited->baudCode[3];
            SetCtrlVal(_Main, MAIN_BAUD_RING_0 + 3, code);
            int r = BaudRateChangeCallback(_Main, MAIN_BAUD_RING_0 + 3, EVENT_COMMIT, nullptr, 0, 0);
            EXPECT_EQ(r, c.baudTaken ? 0 : -1);
            EXPECT_EQ(edited->baudCode[3], c.baudTaken ? code : before);
            EXPECT_EQ(ToolkitModalDepth(), 0);
        }
    }
}

TEST_F(ProductRowsTest, StatusDisplayFollowsTheProduct) {
    const int sentinel = 77;
    const int outputBuffer[2] = {KMXSTATUS_OUTPUT_BUFFER_0, KMXSTATUS_OUTPUT_BUFFER_1};
    const int outputLoad[2] = {KMXSTATUS_OUTPUT_LOAD_0, KMXSTATUS_OUTPUT_LOAD_1};
    for (const ProductCase &c : kProducts) {
        SCOPED_TRACE(c.productId);
        AttachUnit(0, 0x73);  // the lengths a product without its own keeps
        SetUnit(c.productId, 0x73);
        SetBufferLengths();
        SystemStatusInfo *s = nullptr;
        GetKMXSystemStatus(&s);
        s->bufferLevel[0] = 45;
        for (int j = 0; j < 2; ++j) {
            s->outputBufferLevel[j] = 1;
            s->outputBufferFree[j] = 1;
            SetCtrlVal(_KMXStatus, outputBuffer[j], sentinel);
            SetCtrlVal(_KMXStatus, outputLoad[j], sentinel);
        }
        HardwareStatusUpdate();
        EXPECT_EQ(CtrlInt(_KMXStatus, KMXSTATUS_INPUT_BUFFER_0), c.inputBuffer);
        EXPECT_EQ(CtrlInt(_KMXStatus, outputBuffer[0]), c.outputBuffer0);
        EXPECT_EQ(CtrlInt(_KMXStatus, outputBuffer[1]), c.outputBuffer1);
        for (int j = 0; j < 2; ++j) EXPECT_EQ(CtrlInt(_KMXStatus, outputLoad[j]) != sentinel, c.outputLoads) << j;
    }
}

// ------------------------------------------------------------ firmware thresholds

// Every firmware threshold of every product seen from both sides (the last
// firmware below it and the first from it on), and what the jobs do there.
// Firmware numbers as the unit reports them: hundredths for a KMX-B or a
// KMX-C (309 reads "3.09"), thousandths for a KMX-D.
struct FirmwareStep {
    int productId;
    int firmware;
    const char *portConfigRefusal;  // the refusal's title; nullptr: the job starts
    bool modeButton;                // the mode button shown in combiner mode
    bool modeRefused;               // the mode change refused; else the change is asked for
    bool inclusionTaken;            // the inclusion list can be sent and read back
    const char *inclusionJobLine;   // the product's own first line as an inclusion job starts
    LinkMode inclusionJobLink;      // the link mode an inclusion job starts in
};

const char *const kKmxbPortRefusal = "KMX-B: Port Configuration transfer to hardware";
const char *const kKmxcPortRefusal = "KMX-C/PVX-A: Port Configuration transfer to hardware";
const char *const kModeTitle = "KMX-D: Change To/From Autoswitch";
const char *const kKmxbJob = " New KMX-B Inclusion List data download.";
const char *const kKmxdJob = " New KMX-D Inclusion List data download.";
const LinkMode kBoot = LINK_SEARCHING, kReady = LINK_READY;

// clang-format off
const FirmwareStep kSteps[] = {
    {0, 111, kKmxbPortRefusal, false, false, false, kKmxbJob, kBoot},
    {0, 112, nullptr, false, false, true, kKmxbJob, kBoot},
    {3, 309, kKmxcPortRefusal, false, false, false, nullptr, kBoot},
    {3, 310, nullptr, false, false, false, nullptr, kBoot},
    {4, 309, kKmxcPortRefusal, false, false, false, nullptr, kBoot},
    {4, 310, nullptr, false, false, false, nullptr, kBoot},
    {6, 0, nullptr, false, false, false, nullptr, kBoot},
    {6, 999, nullptr, false, false, false, nullptr, kBoot},
    {10, 1069, nullptr, false, true, false, kKmxdJob, kReady},
    {10, 1070, nullptr, false, true, true, kKmxdJob, kReady},
    {10, 1079, nullptr, false, true, true, kKmxdJob, kReady},
    {10, 1080, nullptr, true, false, true, kKmxdJob, kReady},
    {11, 0, nullptr, false, false, false, nullptr, kBoot},
    {11, 9999, nullptr, false, false, false, nullptr, kBoot},
    {13, 0, nullptr, false, false, false, nullptr, kBoot},
    {13, 9999, nullptr, false, false, false, nullptr, kBoot},
    {NO_PRODUCT, 0, nullptr, false, false, false, nullptr, kBoot},
    {5, 0, nullptr, false, false, false, nullptr, kBoot},
};
// clang-format on

std::string StepName(const FirmwareStep &step) {
    return std::to_string(step.productId) + " firmware " + std::to_string(step.firmware);
}

TEST_F(ProductRowsTest, PortConfigurationFirmwareFollowsTheProduct) {
    ASSERT_EQ(OpenCommPort(0, 3, 5, OPEN_AS_USER), 0);
    for (const FirmwareStep &step : kSteps) {
        SCOPED_TRACE(StepName(step));
        SetUnit(step.productId, step.firmware);
        UnitReportsConfirmedSettings();
        ToolkitClearPopups();
        ToolkitQueuePopupAnswer({1, ""});  // yes, send the unchanged configuration
        PortConfigSendHardwareCallback(_Main, MAIN_PORTCFG_SEND_BUTTON, EVENT_COMMIT, nullptr, 0, 0);
        // The refusal comes first, whatever the unit; else the one question.
        ASSERT_EQ(ToolkitPopups().size(), 1u);
        if (step.portConfigRefusal) {
            EXPECT_EQ(ToolkitPopups()[0].kind, POPUP_MESSAGE);
            EXPECT_EQ(ToolkitPopups()[0].title, step.portConfigRefusal);
            EXPECT_EQ(FlashControllerActive(), 0);
        } else {
            EXPECT_EQ(ToolkitPopups()[0].kind, POPUP_CONFIRM);
            EXPECT_EQ(GetFlashDataType(), TRANSFER_PORT_CONFIG);
            DisableFlashController();
        }
    }
}

TEST_F(ProductRowsTest, ModeFirmwareFollowsTheProduct) {
    ASSERT_EQ(OpenCommPort(0, 3, 5, OPEN_AS_USER), 0);
    for (const FirmwareStep &step : kSteps) {
        SCOPED_TRACE(StepName(step));
        SetUnit(step.productId, step.firmware);
        DisplayActiveTab(2);
        SentenceFields combiner = Fields("PQVRIHN,1,1,0");
        ConvertModeIDToDisplay(&combiner);
        EXPECT_EQ(CtrlAttr(_Main, MAIN_MODE_BUTTON, ATTR_VISIBLE), step.modeButton ? 1 : 0);

        ToolkitClearPopups();  // the change, when asked for, is cancelled
        PortConfigSendModeIDCallback(_Main, MAIN_MODE_BUTTON, EVENT_COMMIT, nullptr, 0, 0);
        ASSERT_EQ(ToolkitPopups().size(), 1u);
        EXPECT_EQ(ToolkitPopups()[0].kind, step.modeRefused ? POPUP_MESSAGE : POPUP_SEND);
        EXPECT_EQ(ToolkitPopups()[0].title, kModeTitle);
        EXPECT_EQ(FlashControllerActive(), 0);
    }
}

TEST_F(ProductRowsTest, InclusionFirmwareAndRouteFollowTheProduct) {
    for (const FirmwareStep &step : kSteps) {
        SCOPED_TRACE(StepName(step));
        SetUnit(step.productId, step.firmware);
        EXPECT_EQ(InclusionListCompatible(), step.inclusionTaken ? 1 : 0);

        InitFlashController();  // link mode 0, as after a finished job
        ResetConnectionStatusCallback(_KMXConnex, KMXCONNEX_CLEAR_BUTTON, EVENT_COMMIT, nullptr, 0, 0);
        const int before = LogLines();
        EnableFlashController(TRANSFER_INCLUSION_LIST);
        EXPECT_EQ(LogLine(0), " New Inclusion List data download.");
        if (step.inclusionJobLine) {
            EXPECT_EQ(LogLines(), before + 2);
            EXPECT_EQ(LogLine(1), step.inclusionJobLine);
        } else {
            EXPECT_EQ(LogLines(), before + 1);
        }
        EXPECT_EQ(GetLinkMode(), step.inclusionJobLink);
        DisableFlashController();
    }
}

// The lengths each product's buffer percentages are taken against, written
// out. A level of the whole length must show 100 and one below it less, so
// a length moved either way fails; a used share of a free space as large
// as the length must show 0.
struct BufferLengths {
    int productId;
    int firmware;
    int input;                  // each input channel
    int output[2];              // 0: the output shows no share of a length
    OutputBufferShown outputs;  // how the two outputs are shown
};

// clang-format off
const BufferLengths kLengths[] = {
    {0, 0, 2880, {2048, 2048}, OUTPUT_BUFFER_LEVEL_PERCENT},
    {0, 0x73, 2880, {2048, 2048}, OUTPUT_BUFFER_LEVEL_PERCENT},
    {3, 309, 90, {31, 7}, OUTPUT_BUFFER_USED_PERCENT},
    {3, 310, 90, {31, 4}, OUTPUT_BUFFER_USED_PERCENT},
    {4, 309, 90, {31, 7}, OUTPUT_BUFFER_USED_PERCENT},
    {4, 310, 90, {31, 4}, OUTPUT_BUFFER_USED_PERCENT},
    {10, 1085, 120, {0, 0}, OUTPUT_BUFFER_FREE_RAW},
    {13, 1085, 120, {0, 0}, OUTPUT_BUFFER_FREE_RAW},
    {NO_PRODUCT, 0, 90, {31, 7}, OUTPUT_BUFFER_LEVEL_PERCENT},
};
// clang-format on

TEST_F(ProductRowsTest, BufferLengthsFollowTheProduct) {
    const int outputBuffer[2] = {KMXSTATUS_OUTPUT_BUFFER_0, KMXSTATUS_OUTPUT_BUFFER_1};
    for (const BufferLengths &c : kLengths) {
        SCOPED_TRACE(std::to_string(c.productId) + " firmware " + std::to_string(c.firmware));
        SetUnit(c.productId, c.firmware);
        SetBufferLengths();
        SystemStatusInfo *s = nullptr;
        GetKMXSystemStatus(&s);
        for (int below = 0; below <= 1; ++below) {
            s->bufferLevel[0] = c.input - below;
            for (int j = 0; j < 2; ++j) {
                s->outputBufferLevel[j] = c.output[j] - below;
                s->outputBufferFree[j] = c.output[j] - below;
            }
            HardwareStatusUpdate();
            const int input = CtrlInt(_KMXStatus, KMXSTATUS_INPUT_BUFFER_0);
            EXPECT_TRUE(below ? input < 100 : input == 100) << input;
            for (int j = 0; j < 2; ++j) {
                SCOPED_TRACE(j);
                const int shown = CtrlInt(_KMXStatus, outputBuffer[j]);
                if (c.outputs == OUTPUT_BUFFER_LEVEL_PERCENT) {
                    EXPECT_TRUE(below ? shown < 100 : shown == 100) << shown;
                } else if (c.outputs == OUTPUT_BUFFER_USED_PERCENT && !below) {
                    EXPECT_EQ(shown, 0);
                }
            }
        }
    }
}

// Every listed product has its case above.
TEST(ProductTable, EveryRowHasItsCase) {
    for (const ProductRow &row : Rows()) {
        bool found = false;
        for (const ProductCase &c : kProducts) found = found || c.productId == row.productId;
        EXPECT_TRUE(found) << row.productId;
    }
}

}  // namespace
