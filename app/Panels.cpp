/*
 * Holds the constant tables that describe the panels: title, callback names, controls, menu items
 * and the function that builds the widgets. The toolkit's LoadPanel finds an entry here by
 * resource number, calls its builder and then ties controls to widgets by object name.
 */
#include "app/Panels.h"

#include <QWidget>

#include "app/PanelTable.h"
#include "ui_MainPanel.h"
#include "ui_AboutPanel.h"
#include "ui_PortStatusPanel.h"
#include "ui_FlashPanel.h"
#include "ui_ErrorPanel.h"
#include "ui_ConnexPanel.h"
#include "ui_InfoPanel.h"
#include "ui_StatusPanel.h"
#include "ui_SimulatePanel.h"

namespace {

// Gives each design a plain function whose address fits the table. The Ui object only holds
// pointers and may go; the widgets belong to w, which passes to the caller.
template <class Ui>
QWidget *Build() {
    auto *w = new QWidget();
    Ui ui;
    ui.setupUi(w);
    return w;
}

// Timers have no widget, so they carry no object name but a period in milliseconds.
const ControlDesc mainControls[] = {
    {MAIN_RX_LED, "rxLed", nullptr, CTRL_WIDGET, 0},
    {MAIN_TX_LED, "txLed", nullptr, CTRL_WIDGET, 0},
    {MAIN_IDLE_TIMER, nullptr, "IdleTimerCallback", CTRL_TIMER, 10},
    {MAIN_UPDATE_TIMER, nullptr, "MainUpdateTimerCallback", CTRL_TIMER, 50},
    {MAIN_SIM_TIMER, nullptr, "SimUpdateTimerCallback", CTRL_TIMER, 500},
};

// A menu's row has to come before the rows of its items. Parent 0 marks a top-level menu.
const MenuItemDesc mainMenu[] = {
    {MENUBAR_FILE, 0, "&File", nullptr, 0, nullptr},
    {MENUBAR_FILE_EXIT, MENUBAR_FILE, "E&xit", "MenuFileExit", 0, "Ctrl+Q"},
};

const PanelDesc panels[] = {
    {RES_MAIN, "Quaydesk", "MainPanelCallback", mainControls, sizeof mainControls / sizeof mainControls[0], mainMenu,
     sizeof mainMenu / sizeof mainMenu[0], &Build<Ui::MainPanel>},
    {RES_ABOUT, "About Quaydesk", nullptr, nullptr, 0, nullptr, 0, &Build<Ui::AboutPanel>},
    {RES_QDSTATUS, "Port Status", nullptr, nullptr, 0, nullptr, 0, &Build<Ui::PortStatusPanel>},
    {RES_FLASH, "Hardware Control", nullptr, nullptr, 0, nullptr, 0, &Build<Ui::FlashPanel>},
    {RES_ERROR, "Error Status", nullptr, nullptr, 0, nullptr, 0, &Build<Ui::ErrorPanel>},
    {RES_KMXCONNEX, "Connection Status", nullptr, nullptr, 0, nullptr, 0, &Build<Ui::ConnexPanel>},
    {RES_KMXINFO, "Unit Information", nullptr, nullptr, 0, nullptr, 0, &Build<Ui::InfoPanel>},
    {RES_KMXSTATUS, "Unit Port Status", nullptr, nullptr, 0, nullptr, 0, &Build<Ui::StatusPanel>},
    {RES_SIMULATE, "Simulation", nullptr, nullptr, 0, nullptr, 0, &Build<Ui::SimulatePanel>},
};

}  // namespace

// Null for an unknown number; the entry found is static and stays valid.
const PanelDesc *FindPanelDesc(int resource) {
    for (const PanelDesc &p : panels)
        if (p.resource == resource) return &p;
    return nullptr;
}

const PanelDesc *GetPanelDescs(int *count) {
    *count = static_cast<int>(sizeof panels / sizeof panels[0]);
    return panels;
}
