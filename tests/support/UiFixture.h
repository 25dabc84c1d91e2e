// A fixture for the menu, page and window tests: freshly loaded panels, the
// program's start-up sequence over the in-memory serial backend, a fake
// clock and scripted pop-ups; helpers to attach a unit and read what the
// panels and the menu show.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "app/UIRMain.h"
#include "app/panels/Panels.h"
#include "app/toolkit/Toolkit.h"
#include "app/toolkit/ToolkitTest.h"
#include "hardware/UnitInfoDecoder.h"
#include "link/Comms.h"
#include "link/PortMap.h"
#include "settings/InclusionImage.h"
#include "settings/UIRInclusion.h"
#include "settings/UIRPortConfig.h"
#include "support/FreshState.h"
#include "support/HardwareFixture.h"
#include "support/MemorySerial.h"
#include "ui/UIRMenu.h"

// Makes the unit of a product and firmware version the attached one, as
// its hardware-information sentence does.
inline void AttachUnit(int productId, int firmware) {
    char body[120];
    switch (productId) {
        case 0: std::snprintf(body, sizeof body, "PQVRIHS,1,1,0,64,d,t,%X,64,d,t", firmware); break;
        case 3:
        case 4:
        case 6: std::snprintf(body, sizeof body, "PQVRIHS,1,6,%X,64,d,t,%X,d,t,64,64", productId, firmware); break;
        default:
            std::snprintf(body, sizeof body, "PQVRIHS,1,1,%X,64,9A58,8000,%X,9A58,8000,0,0", productId, firmware);
            break;
    }
    SentenceFields f = Fields(body);
    ASSERT_EQ(ConvertHardInfoStatusToDisplay(&f), 0) << body;
}

// The unit reports the settings the program holds as confirmed, as the read
// when a unit is identified does: its configuration and lists count as read.
inline void UnitReportsConfirmedSettings() {
    const PortConfigData *c = GetConfirmedConfigData();
    std::string body = "PQVRIHP,2A17,1,15,";
    char pair[12];
    for (int v : c->priority) body += (std::snprintf(pair, sizeof pair, "%02X", v), pair);
    // A closed port's channel 0 has no rate: the unit runs it at 38400.
    for (int v : c->baudCode) body += (std::snprintf(pair, sizeof pair, "%02X", v < 0 ? 5 : v), pair);
    for (int v : {c->pcodeEnable, c->duplicateDelete, c->cloneMode})
        body += (std::snprintf(pair, sizeof pair, "%02X", v), pair);
    SentenceFields f = Fields(body.c_str());
    ASSERT_EQ(ConvertHardConfigToDisplay(&f), 0);
    static InclusionListImage image;
    BuildInclusionListImage(GetIncListConfirmedData(), &image);
    ASSERT_EQ(TakeUnitInclusionList(&image, 0), 0);
}

inline bool MenuChecked(int item) {
    int v = -1;
    GetMenuBarAttribute(_Menu, item, ATTR_CHECKED, &v);
    return v == 1;
}

inline bool MenuDimmed(int item) {
    int v = -1;
    GetMenuBarAttribute(_Menu, item, ATTR_DIMMED, &v);
    return v == 1;
}

inline std::string MenuName(int item) {
    char text[400] = "";
    GetMenuBarAttribute(_Menu, item, ATTR_ITEM_NAME, text, sizeof text);
    return text;
}

inline int CtrlAttr(int panel, int control, int attribute) {
    int v = -12345;
    GetCtrlAttribute(panel, control, attribute, &v);
    return v;
}

inline int PanelAttr(int panel, int attribute) {
    int v = -12345;
    GetPanelAttribute(panel, attribute, &v);
    return v;
}

inline std::string ListLabel(int panel, int control, int index) {
    char text[64] = "";
    GetLabelFromIndex(panel, control, index, text, sizeof text);
    return text;
}

// The item of a ring that holds a value, -1 when none does.
inline int RingIndexOf(int panel, int control, int value) {
    int n = 0;
    GetNumListItems(panel, control, &n);
    for (int i = 0; i < n; ++i) {
        int v = -1;
        GetValueFromIndex(panel, control, i, &v);
        if (v == value) return i;
    }
    return -1;
}

class UiFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        FreshFakeClock();
        ToolkitScriptPopups(true);
        ToolkitClearPopups();
        ToolkitSetCaptionHeight(20);
        // Device names come from an empty directory, and the port map keeps
        // its numbers in a directory of its own.
        dir_ = FreshDirectory("qd-ui-");
        ASSERT_FALSE(dir_.empty());
        SetProjectDir(dir_.c_str());
        SetSerialDeviceDirectory(dir_.c_str());
        ResetSerialPortMap();
        UseMemorySerial();
        for (int port : {1, 2, 3, 9, 12}) MemorySerialAddPort(port);
        ToolkitResetAll();
        ASSERT_EQ(LoadQuaydeskPanels(), 0);
        OpenQuaydesk();
    }
    void TearDown() override {
        while (ToolkitModalDepth() > 0) RemovePopup(0);
        CloseComms();
        UsePosixSerial();
        ToolkitScriptPopups(false);
        ToolkitSetCaptionHeight(-1);
        SetSerialDeviceDirectory(nullptr);
        ResetSerialPortMap();
        RemoveFreshDirectory(dir_);
    }
    std::string dir_;
};
