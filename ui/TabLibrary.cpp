#include "ui/TabLibrary.h"

#include "app/panels/PanelHandles.h"
#include "app/panels/Panels.h"
#include "app/toolkit/Toolkit.h"
#include "hardware/ProductTable.h"
#include "hardware/UnitIdentity.h"
#include "settings/OutputLoad.h"
#include "settings/UIRModeIDConfig.h"
#include "ui/LinkState.h"

namespace {

int activePage;

// Pixels a page still has to move up to share page 1's place. A page is
// moved when it is first shown: moving reads every control's place, and the
// pages hidden at start-up are built only when first used.
int pendingLift[3];

struct PageRange {
    int first, last, selector;
};

// Page p is pages[p - 1]; its first id is its reference frame.
const PageRange pages[3] = {
    {MAIN_PAGE1_FIRST, MAIN_PAGE1_LAST, MAIN_INCL_TAB},
    {MAIN_PAGE2_FIRST, MAIN_PAGE2_LAST, MAIN_PORTCFG_TAB},
    {MAIN_PAGE3_FIRST, MAIN_PAGE3_LAST, MAIN_TEST_TAB},
};

// The selectors shown sit side by side from the first one's place, so a
// hidden selector leaves no gap in the row.
int selectorSlots[3] = {-1, -1, -1};

void PackSelectors(void) {
    if (selectorSlots[0] < 0)
        for (int i = 0; i < 3; ++i) GetCtrlAttribute(_Main, pages[i].selector, ATTR_LEFT, &selectorSlots[i]);
    int slot = 0;
    for (int i = 0; i < 3; ++i) {
        int visible = 0;
        GetCtrlAttribute(_Main, pages[i].selector, ATTR_VISIBLE, &visible);
        if (!visible) continue;
        SetCtrlAttribute(_Main, pages[i].selector, ATTR_LEFT, selectorSlots[slot++]);
    }
}

void Enable(int control, int enabled) { SetCtrlAttribute(_Main, control, ATTR_DIMMED, enabled ? 0 : 1); }

void ApplyProductRules(void) {
    const HardwareInfo *info = GetHardwareInfo();
    const ProductRow &product = ProductRules(info->productId);
    if (!product.hasPageRules) return;
    const PageRules &rule = info->firmwareVersionNumber >= product.rulesFirmware ? product.pages : product.pagesBefore;
    SetCtrlAttribute(_Main, MAIN_INCL_TAB, ATTR_VISIBLE, rule.inclusionSelector);
    SetCtrlAttribute(_Main, MAIN_TEST_TAB, ATTR_VISIBLE, rule.testSelector);
    SetCtrlAttribute(_Main, MAIN_PORTCFG_TAB, ATTR_VISIBLE, 1);
    PackSelectors();
    Enable(MAIN_BAUD_RING_0, rule.ring0);
    for (int c = 1; c <= 4; ++c) Enable(MAIN_BAUD_RING_0 + c, rule.rings1to4);
    Enable(MAIN_PCODE_SWITCH, rule.pcode);
    Enable(MAIN_DUPLICATE_DELETE_SWITCH, rule.duplicateDelete);
    Enable(MAIN_CLONE_MODE_SWITCH, rule.cloneMode);
    Enable(MAIN_PRIORITY_LIST, rule.priority);
    SetCtrlAttribute(_Main, MAIN_MODE_BUTTON, ATTR_VISIBLE, 0);
    if (product.ring4StyleCleared) SetCtrlAttribute(_Main, MAIN_BAUD_RING_4, ATTR_RING_STYLE, 0);
}

void ShowPage(int page, int shown) {
    const PageRange &p = pages[page - 1];
    for (int id = p.first; id <= p.last; ++id) SetCtrlAttribute(_Main, id, ATTR_VISIBLE, shown);
}

void MarkSelectors(int page) {
    for (int i = 0; i < 3; ++i)
        SetCtrlAttribute(_Main, pages[i].selector, ATTR_SELECTOR_MARK,
                         i + 1 == page ? SELECTOR_SHOWN : SELECTOR_NOT_SHOWN);
}

// Moves a page's controls and decorations up by the given pixels.
void MovePageUp(int page, int pixels) {
    const PageRange &p = pages[page - 1];
    for (int id = p.first; id <= p.last; ++id) {
        int top = 0;
        GetCtrlAttribute(_Main, id, ATTR_TOP, &top);
        SetCtrlAttribute(_Main, id, ATTR_TOP, top - pixels);
    }
}

int ReferenceTop(int page) {
    int top = 0;
    GetCtrlAttribute(_Main, pages[page - 1].first, ATTR_TOP, &top);
    return top;
}

void LiftPage(int page) {
    int pixels = pendingLift[page - 1];
    pendingLift[page - 1] = 0;
    if (pixels != 0) MovePageUp(page, pixels);
}

}  // namespace

namespace {
// A newly identified product is shown on its port-configuration page.
void OnUnitIdentified(int productChanged) {
    if (productChanged) DisplayActiveTab(2);
}
}  // namespace

void RegisterTabLibrary(void) {
    AddUnitIdentifiedHandler(OnUnitIdentified);
    SetActivePageQuery(GetActiveTab);
}

void InitDisplayTabs(void) {
    activePage = 0;
    // The design lays the pages out one below another; they share page
    // 1's place.
    int top1 = ReferenceTop(1);
    for (int p = 1; p <= 3; ++p) pendingLift[p - 1] = ReferenceTop(p) - top1;
    DisplayActiveTab(2);
    int height = 0;
    GetCtrlAttribute(_Main, MAIN_PAGE1_FIRST, ATTR_HEIGHT, &height);
    SetPanelAttribute(_Main, ATTR_HEIGHT, top1 + height + 3);
    PlaceStatusLine(top1 + height + 3);
}

void DisplayActiveTab(int page) {
    ApplyProductRules();
    if (page != activePage) {
        activePage = page;
        if (page < 1 || page > 3) return;
        for (int p = 1; p <= 3; ++p)
            if (p != page) ShowPage(p, 0);
        LiftPage(page);
        ShowPage(page, 1);
        MarkSelectors(page);
        RefreshOutputLoadDisplay();
    }
    // The product rules hide the mode button; it comes back whenever the
    // rules, the mode and the shown page allow it, the same page shown again
    // included (hardware information that follows the mode reply).
    ShowModeIDButton();
}

int GetActiveTab(void) { return activePage; }
