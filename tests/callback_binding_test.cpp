// Callback binding: every callback a panel names is registered, by the
// module that owns it, with the kind the panel uses it as; every registered
// callback is named by some panel. The registrations are the program's own
// (RegisterQuaydeskModules, run by the tests' start as by the program's).
#include <gtest/gtest.h>

#include <QWidget>
#include <memory>
#include <set>
#include <string>

#include "app/panels/PanelTable.h"
#include "app/panels/Panels.h"
#include "app/toolkit/CallbackRegistry.h"
#include "app/toolkit/Toolkit.h"
#include "app/toolkit/ToolkitTest.h"

namespace {

struct Named {
    std::string name;
    CallbackKind kind;
    std::string where;  // panel title and control or menu item id
};

std::vector<Named> AllNamedCallbacks(void) {
    std::vector<Named> out;
    int count = 0;
    const PanelDesc *panels = GetPanelDescs(&count);
    for (int p = 0; p < count; ++p) {
        const PanelDesc &d = panels[p];
        const std::string title = d.title;
        if (d.callback) out.push_back({d.callback, CALLBACK_PANEL, title});
        for (int i = 0; i < d.controlCount; ++i)
            if (d.controls[i].callback)
                out.push_back({d.controls[i].callback, CALLBACK_CONTROL,
                               title + " control " + std::to_string(d.controls[i].control)});
        for (int i = 0; i < d.menuCount; ++i)
            if (d.menu[i].callback)
                out.push_back(
                    {d.menu[i].callback, CALLBACK_MENU, title + " menu item " + std::to_string(d.menu[i].item)});
    }
    return out;
}

// A misspelt name in a panel table, or a callback its module forgot to
// register, leaves a control, window or menu item doing nothing: it fails
// here.
TEST(CallbackBinding, EveryNamedCallbackIsRegistered) {
    for (const Named &n : AllNamedCallbacks()) {
        SCOPED_TRACE(n.where);
        EXPECT_EQ(CheckCallbackBinding(n.name.c_str(), n.kind), BINDING_REGISTERED)
            << n.name << " is not registered as this kind";
    }
}

TEST(CallbackBinding, EveryRegisteredCallbackIsNamedByAPanel) {
    std::set<std::pair<std::string, int>> named;
    for (const Named &n : AllNamedCallbacks()) named.insert({n.name, n.kind});
    int count = 0;
    const CallbackEntry *entries = GetCallbackEntries(&count);
    ASSERT_GT(count, 0);
    for (int i = 0; i < count; ++i)
        EXPECT_TRUE(named.count({entries[i].name, entries[i].kind})) << entries[i].name << " is named by no panel";
}

class LoadedBindingTest : public ::testing::Test {
  protected:
    void TearDown() override { ToolkitResetAll(); }
};

// clang-format off
// Controls that name a callback load live: the panel's design and its
// bound callback, not a list of unfinished features, decide. Page rules and
// request timers dim and undim them by id.
struct DimCase {
    int resource;
    int control;
    const char *callback;  // nullptr: the control names none
};
const DimCase kDimCases[] = {
    {RES_MAIN,  MAIN_PORTCFG_GET_BUTTON,   "PortConfigGetHardwareCallback"},
    {RES_MAIN,  MAIN_PORTCFG_SEND_BUTTON,  "PortConfigSendHardwareCallback"},
    {RES_MAIN,  MAIN_MODE_BUTTON,          "PortConfigSendModeIDCallback"},
    {RES_MAIN,  MAIN_INCL_GET_BUTTON,      "IncListGetHardwareCallback"},
    {RES_MAIN,  MAIN_SENTENCE_BOX + 5,     "AllIndividualBoxCallback"},
    {RES_MAIN,  MAIN_GROUP_BOX + 3,        "AllGroupBoxCallback"},
    {RES_MAIN,  MAIN_TEST_START_BUTTON,    "TestHardwareMemoryCallback"},
    {RES_FLASH, FLASH_CLOSE_BUTTON,        "CloseFlashPopupCallback"},
    {RES_MAIN,  MAIN_PORTCFG_RESET_BUTTON, "PortConfigResetCallback"},
    {RES_MAIN,  MAIN_BAUD_RING_2,          "BaudRateChangeCallback"},
    {RES_MAIN,  MAIN_RX_LED,               nullptr},
};
// clang-format on

TEST_F(LoadedBindingTest, ControlsLoadLiveAndFollowTheirDimming) {
    int panels[RES_SIMULATE + 1] = {};
    for (const DimCase &c : kDimCases) {
        SCOPED_TRACE("resource " + std::to_string(c.resource) + " control " + std::to_string(c.control));
        if (c.callback) {
            EXPECT_EQ(CheckCallbackBinding(c.callback, CALLBACK_CONTROL), BINDING_REGISTERED);
        }
        if (!panels[c.resource]) panels[c.resource] = LoadPanel(0, "Quaydesk.uir", c.resource);
        ASSERT_GT(panels[c.resource], 0);
        int dimmed = -1;
        GetCtrlAttribute(panels[c.resource], c.control, ATTR_DIMMED, &dimmed);
        EXPECT_EQ(dimmed, 0);
        for (int want : {1, 0}) {
            SetCtrlAttribute(panels[c.resource], c.control, ATTR_DIMMED, want);
            GetCtrlAttribute(panels[c.resource], c.control, ATTR_DIMMED, &dimmed);
            EXPECT_EQ(dimmed, want);
        }
    }
}

TEST_F(LoadedBindingTest, EveryControlOfTheMainDesignIsBuiltEnabled) {
    const PanelDesc *d = FindPanelDesc(RES_MAIN);
    ASSERT_NE(d, nullptr);
    std::unique_ptr<QWidget> root(BuildWholeDesign(d));
    for (int i = 0; i < d->controlCount; ++i) {
        const ControlDesc &c = d->controls[i];
        if (c.kind != CTRL_WIDGET) continue;
        SCOPED_TRACE(c.objectName);
        QWidget *w = root->findChild<QWidget *>(c.objectName);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isEnabled());
    }
}

}  // namespace
