// Callback binding: every callback a panel names is registered with the
// kind the panel uses it as, or its control waits on the not-built list;
// every registered callback is named by some panel. A control on the list
// loads dimmed, says why, and stays dimmed when page rules undim its page.
#include <gtest/gtest.h>

#include <QWidget>
#include <memory>
#include <set>
#include <string>

#include "app/CallbackRegistry.h"
#include "app/panels/PanelTable.h"
#include "app/panels/Panels.h"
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

TEST(CallbackBinding, EveryNamedCallbackIsRegisteredOrNotBuiltYet) {
    for (const Named &n : AllNamedCallbacks()) {
        SCOPED_TRACE(n.where);
        CallbackBinding b = CheckCallbackBinding(n.name.c_str(), n.kind);
        // Only a control can wait dimmed; a panel or menu callback that is
        // not registered would leave a live window or item doing nothing.
        if (n.kind == CALLBACK_CONTROL)
            EXPECT_TRUE(b == BINDING_REGISTERED || b == BINDING_NOT_BUILT)
                << n.name << " is neither registered nor on the not-built list";
        else
            EXPECT_EQ(b, BINDING_REGISTERED) << n.name << " is not registered as this kind";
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

TEST(CallbackBinding, NotBuiltListHoldsOnlyUnregisteredNamesPanelsUse) {
    std::set<std::string> named;
    for (const Named &n : AllNamedCallbacks())
        if (n.kind == CALLBACK_CONTROL) named.insert(n.name);
    int count = 0;
    const char *const *notBuilt = GetNotBuiltCallbacks(&count);
    std::set<std::string> seen;
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(notBuilt[i]);
        EXPECT_TRUE(named.count(notBuilt[i])) << "no panel control names it";
        EXPECT_EQ(FindCallback(notBuilt[i]), nullptr) << "registered: take it off the not-built list";
        EXPECT_TRUE(seen.insert(notBuilt[i]).second) << "listed twice";
    }
}

class LoadedBindingTest : public ::testing::Test {
  protected:
    void TearDown() override { ToolkitResetAll(); }
};

// clang-format off
// Whether a control is dimmed follows the not-built list as it stands, so
// the table holds when a feature arrives and leaves the list.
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

TEST_F(LoadedBindingTest, NotBuiltControlsLoadDimmedAndStaySo) {
    int panels[RES_SIMULATE + 1] = {};
    for (const DimCase &c : kDimCases) {
        SCOPED_TRACE("resource " + std::to_string(c.resource) + " control " + std::to_string(c.control));
        if (!panels[c.resource]) panels[c.resource] = LoadPanel(0, "Quaydesk.uir", c.resource);
        ASSERT_GT(panels[c.resource], 0);
        int dimmed = -1;
        GetCtrlAttribute(panels[c.resource], c.control, ATTR_DIMMED, &dimmed);
        const int notBuilt = c.callback && IsCallbackNotBuilt(c.callback) ? 1 : 0;
        EXPECT_EQ(dimmed, notBuilt);
        // A page rule or a request timer undims by id.
        SetCtrlAttribute(panels[c.resource], c.control, ATTR_DIMMED, 0);
        GetCtrlAttribute(panels[c.resource], c.control, ATTR_DIMMED, &dimmed);
        EXPECT_EQ(dimmed, notBuilt);
    }
}

TEST_F(LoadedBindingTest, NotBuiltControlsSaySo) {
    const PanelDesc *d = FindPanelDesc(RES_MAIN);
    ASSERT_NE(d, nullptr);
    std::unique_ptr<QWidget> root(d->create());
    for (int i = 0; i < d->controlCount; ++i) {
        const ControlDesc &c = d->controls[i];
        if (c.kind != CTRL_WIDGET) continue;
        SCOPED_TRACE(c.objectName);
        QWidget *w = root->findChild<QWidget *>(c.objectName);
        ASSERT_NE(w, nullptr);
        const bool notBuilt = c.callback && IsCallbackNotBuilt(c.callback);
        EXPECT_EQ(w->isEnabled(), !notBuilt);
        EXPECT_EQ(w->toolTip() == "Not available yet", notBuilt);
    }
}

}  // namespace
