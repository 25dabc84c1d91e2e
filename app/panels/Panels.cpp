/*
 * Describes the program's windows as constant tables and turns a table entry into a widget tree on
 * request. A caller looks up a PanelDesc by resource number and calls its create function, which
 * is an instance of Build for one generated Ui class. It then matches the control entries to
 * widgets by object name. Callbacks appear here only as name strings, so a misspelt callback or
 * object name still compiles and shows up only when it is looked up. The tables hold function
 * addresses and literals, so no widget exists until a create function runs, which must be after
 * the QApplication has been made. Every widget tree returned from here belongs to the caller.
 */
#include "app/panels/Panels.h"

#include <QComboBox>
#include <QListWidget>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include "app/panels/PanelTable.h"
#include "ui_AboutPanel.h"
#include "ui_ConnexPanel.h"
#include "ui_ErrorPanel.h"
#include "ui_FlashPanel.h"
#include "ui_InclusionPage.h"
#include "ui_InfoPanel.h"
#include "ui_MainPanel.h"
#include "ui_PortStatusPanel.h"
#include "ui_SentenceMonitorPanel.h"
#include "ui_SentenceStatsPanel.h"
#include "ui_SimulatePanel.h"
#include "ui_StatusPanel.h"
#include "ui_TestPage.h"

namespace {

// Designer files cannot give ring and list items a value. A design names
// them in the dynamic property itemValues ("5,2,6"); items without one take
// their index. Lists marked checkable carry check marks from the start.
void GiveItemValues(QWidget *root) {
    // The search goes through all levels below root, so rings inside frames are reached too. Build
    // calls this for each tree it makes, deferred pages included, so a page's rings have their
    // values before any of its widgets is moved to a panel.
    for (QComboBox *ring : root->findChildren<QComboBox *>()) {
        // A ring without the property gives an empty string and so an empty list, and every item
        // then falls back to its index. Empty parts are dropped rather than kept as gaps: "5,,6"
        // gives 5 and 6, and the 6 goes to the second item.
        QStringList values = ring->property("itemValues").toString().split(',', Qt::SkipEmptyParts);
        // With "5,2,6" on a ring of four items the values become 5, 2, 6 and 3, the last being the
        // item's own index. An item that already has data keeps it. Nothing compares the values
        // with each other: "1" on a ring of two items gives both the value 1, so a design that
        // names values should name one for each item. Text that is not a number becomes 0.
        for (int i = 0; i < ring->count(); ++i)
            if (!ring->itemData(i).isValid()) ring->setItemData(i, i < values.size() ? values[i].toInt() : i);
    }
    // List widgets need a loop of their own because their values sit on item objects, not behind
    // the ring's itemData calls. The values go into the same role in both cases, since itemData
    // and setItemData use Qt::UserRole when no role is given.
    for (QListWidget *list : root->findChildren<QListWidget *>()) {
        // Read by the same rules as for the rings: parts are matched to items by position, and
        // parts beyond the last item are ignored.
        QStringList values = list->property("itemValues").toString().split(',', Qt::SkipEmptyParts);
        // A list without this property yields an invalid variant, which converts to false, so
        // check marks appear only where the design asks for them.
        bool checkable = list->property("checkable").toBool();
        for (int i = 0; i < list->count(); ++i) {
            // The list keeps ownership of the item; the pointer is used only to change it in
            // place.
            QListWidgetItem *item = list->item(i);
            // The validity test is on the value's presence, not on its size, so an item already
            // holding 0 is left alone. Otherwise the item gets the named value or, past the end of
            // the names, its index i.
            if (!item->data(Qt::UserRole).isValid())
                item->setData(Qt::UserRole, i < values.size() ? values[i].toInt() : i);
            // This stands apart from the value test above, so an item that already had a value
            // still gets its check mark.
            if (checkable) {
                // The flag is added to those already set. Assigning it alone would clear the
                // selectable and enabled flags, and the item could no longer be used.
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                // The flag only lets the user change the mark; Qt draws the check box once the
                // item has a check state. Setting Unchecked explicitly is therefore what makes the
                // empty box visible. It also replaces any state the design gave the item, so these
                // lists start with nothing checked.
                item->setCheckState(Qt::Unchecked);
            }
        }
    }
}

// A floating panel's design gives its first position (client area) in the
// dynamic properties panelTop and panelLeft; the pop-ups are centred on the
// main panel at start-up and the main panel is placed by the window system.
void PlaceAtDesignedPosition(QWidget *root) {
    // A property the design does not define comes back as an invalid variant. That keeps "no
    // position given" apart from a position of 0, which is valid and is applied.
    QVariant top = root->property("panelTop"), left = root->property("panelLeft");
    // Both values are needed; with only one of them the widget stays where it is. setGeometry
    // takes x before y, so left comes first: panelLeft 40 and panelTop 100 on a design of 300 by
    // 200 give the geometry 40, 100, 300, 200. The size passed is the one the widget already has,
    // so only the position changes. For a top-level widget setGeometry leaves out the window
    // frame, which is why the design gives client-area coordinates.
    if (top.isValid() && left.isValid()) root->setGeometry(left.toInt(), top.toInt(), root->width(), root->height());
}

// Builds one design as a free-standing widget tree. Each instance has the plain signature QWidget
// *(*)(void), so its address fits both PanelDesc::create and PageDesc::create, and the tables can
// name a design without running any of its code. Every call makes a new, independent tree. A Ui
// class only needs to offer the setupUi that Qt's form compiler generates.
template <class Ui>
QWidget *Build() {
    // Made without a parent, so nothing deletes it automatically: ownership goes to the caller
    // with the return value.
    auto *w = new QWidget();
    // The Ui object holds only pointers to the widgets, while the widgets themselves are children
    // of w. It can go out of scope at the end of the function without harming the tree, and
    // controls are later found by object name instead of through it.
    Ui ui;
    // This creates the children, adds the ring and list items, and sets the size and the dynamic
    // properties. Both calls below read those results, so neither may come before it; run earlier,
    // they would find no items and no properties and do nothing.
    ui.setupUi(w);
    GiveItemValues(w);
    // Reads the width and height that setupUi has set, and has no effect on a design that lacks
    // the two position properties.
    PlaceAtDesignedPosition(w);
    return w;
}

// Works only on a true array whose size is known at this point. Given a pointer, the sizeof
// division would compile and yield a wrong count. The cast matches the int count fields of
// PanelDesc. For aboutControls, with two entries, it gives 2.
#define COUNT(table) static_cast<int>(sizeof table / sizeof table[0])
// The main panel's inclusion-list and test pages are hidden at start-up and
// shown only for an identified unit: each is a design of its own, built the
// first time one of its controls is used. The channel ring and the
// proprietary-sentences box, whose design values the program reads at
// start-up, stay in the panel's own design.
enum { PAGE_INCLUSION = 1, PAGE_TEST = 2 };

// Makes the table entry of one sentence check box on the inclusion page. SENTENCE(0, AAM) becomes
// the id MAIN_SENTENCE_BOX + 0 with the object name "sentenceAAM", because # turns the argument
// into text and adjacent literals join. The numbers used run from 0 to 101, so the 102 ids from
// MAIN_SENTENCE_BOX on must stay free for these boxes. They share one callback name, so the id is
// what differs between them. Renumbering an entry ties another id to the same widget, so number
// and name must be changed with care for whatever relies on the id.
#define SENTENCE(k, name) \
    { MAIN_SENTENCE_BOX + k, "sentence" #name, "AllIndividualBoxCallback", CTRL_WIDGET, 0, PAGE_INCLUSION }
// Makes the entry of one group check box: GROUP(3) gives MAIN_GROUP_BOX + 3 and "group3". It
// always places the box on the inclusion page, so it serves groups 0 to 15 only. Group 16 is
// written out in full in the table because it lies in the panel's own design and has to keep page
// 0; using the macro for it would send the search to the wrong design.
#define GROUP(g) \
    { MAIN_GROUP_BOX + g, "group" #g, "AllGroupBoxCallback", CTRL_WIDGET, 0, PAGE_INCLUSION }

// Main panel. Timer intervals: the idle tick must move 251 bytes often
// enough for 115200 bit/s (11520 bytes/s: at most 21 ms); the display tick
// sets how soon after 25 ms an activity LED goes dark.
const ControlDesc mainControls[] = {
    {MAIN_RX_LED, "rxLed", nullptr, CTRL_WIDGET, 0},
    {MAIN_TX_LED, "txLed", nullptr, CTRL_WIDGET, 0},
    {MAIN_STATUS_LINE, "statusLine", nullptr, CTRL_WIDGET, 0},
    {MAIN_IDLE_TIMER, nullptr, "IdleTimerCallback", CTRL_TIMER, 15},
    {MAIN_UPDATE_TIMER, nullptr, "MainUpdateTimerCallback", CTRL_TIMER, 45},
    {MAIN_SIM_TIMER, nullptr, "SimUpdateTimerCallback", CTRL_TIMER, 450},
    {MAIN_INCL_TAB, "inclTab", "InclusionListTabCallback", CTRL_WIDGET, 0},
    {MAIN_PORTCFG_TAB, "portCfgTab", "PortConfigureTabCallback", CTRL_WIDGET, 0},
    {MAIN_TEST_TAB, "testTab", "TestHardwareTabCallback", CTRL_WIDGET, 0},
    // Page 1: inclusion list
    {MAIN_INCL_FRAME, "inclFrame", nullptr, CTRL_WIDGET, 0},
    {MAIN_INCL_CHANNEL_CAPTION, "inclChannelCaption", nullptr, CTRL_WIDGET, 0},
    {MAIN_INCL_COUNT_CAPTION, "inclCountCaption", nullptr, CTRL_WIDGET, 0, PAGE_INCLUSION},
    {MAIN_INCL_SENTENCE_FRAME, "inclSentenceFrame", nullptr, CTRL_WIDGET, 0, PAGE_INCLUSION},
    {MAIN_INCL_GROUP_FRAME, "inclGroupFrame", nullptr, CTRL_WIDGET, 0, PAGE_INCLUSION},
    {MAIN_INCL_EDIT_FRAME, "inclEditFrame", nullptr, CTRL_WIDGET, 0, PAGE_INCLUSION},
    {MAIN_INCL_HARDWARE_FRAME, "inclHardwareFrame", nullptr, CTRL_WIDGET, 0, PAGE_INCLUSION},
    {MAIN_INCL_CHANNEL_RING, "inclChannelRing", "IncListChannelSelectCallback", CTRL_WIDGET, 0},
    {MAIN_INCL_ACTIVE_LED, "inclActiveLed", nullptr, CTRL_WIDGET, 0, PAGE_INCLUSION},
    {MAIN_INCL_COUNT_DISPLAY, "inclCountDisplay", nullptr, CTRL_WIDGET, 0, PAGE_INCLUSION},
    SENTENCE(0, AAM),
    SENTENCE(1, ABK),
    SENTENCE(2, ABM),
    SENTENCE(3, ACA),
    SENTENCE(4, ACK),
    SENTENCE(5, ACS),
    SENTENCE(6, AIR),
    SENTENCE(7, ALM),
    SENTENCE(8, ALR),
    SENTENCE(9, APB),
    SENTENCE(10, BBM),
    SENTENCE(11, BEC),
    SENTENCE(12, BOD),
    SENTENCE(13, BWC),
    SENTENCE(14, BWR),
    SENTENCE(15, BWW),
    SENTENCE(16, CUR),
    SENTENCE(17, DBK),
    SENTENCE(18, DBS),
    SENTENCE(19, DBT),
    SENTENCE(20, DCN),
    SENTENCE(21, DPT),
    SENTENCE(22, DSC),
    SENTENCE(23, DSE),
    SENTENCE(24, DSI),
    SENTENCE(25, DSR),
    SENTENCE(26, DTM),
    SENTENCE(27, FSI),
    SENTENCE(28, GBS),
    SENTENCE(29, GGA),
    SENTENCE(30, GLC),
    SENTENCE(31, GLL),
    SENTENCE(32, GMP),
    SENTENCE(33, GNS),
    SENTENCE(34, GRS),
    SENTENCE(35, GSA),
    SENTENCE(36, GST),
    SENTENCE(37, GSV),
    SENTENCE(38, HDG),
    SENTENCE(39, HDM),
    SENTENCE(40, HDT),
    SENTENCE(41, HMR),
    SENTENCE(42, HMS),
    SENTENCE(43, HPR),
    SENTENCE(44, HSC),
    SENTENCE(45, HTC),
    SENTENCE(46, HTD),
    SENTENCE(47, LCD),
    SENTENCE(48, LR1),
    SENTENCE(49, LR2),
    SENTENCE(50, LR3),
    SENTENCE(51, LRF),
    SENTENCE(52, LRI),
    SENTENCE(53, MDA),
    SENTENCE(54, MHU),
    SENTENCE(55, MLA),
    SENTENCE(56, MMB),
    SENTENCE(57, MSK),
    SENTENCE(58, MSS),
    SENTENCE(59, MTA),
    SENTENCE(60, MTW),
    SENTENCE(61, MWD),
    SENTENCE(62, MWV),
    SENTENCE(63, OLN),
    SENTENCE(64, OSD),
    SENTENCE(65, RMA),
    SENTENCE(66, RMB),
    SENTENCE(67, RMC),
    SENTENCE(68, ROT),
    SENTENCE(69, RPM),
    SENTENCE(70, RSA),
    SENTENCE(71, RSD),
    SENTENCE(72, RTE),
    SENTENCE(73, SFI),
    SENTENCE(74, SSD),
    SENTENCE(75, STN),
    SENTENCE(76, TLB),
    SENTENCE(77, TLL),
    SENTENCE(78, TTM),
    SENTENCE(79, TUT),
    SENTENCE(80, TXT),
    SENTENCE(81, VBW),
    SENTENCE(82, VDM),
    SENTENCE(83, VDO),
    SENTENCE(84, VDR),
    SENTENCE(85, VHW),
    SENTENCE(86, VLW),
    SENTENCE(87, VPW),
    SENTENCE(88, VSD),
    SENTENCE(89, VTG),
    SENTENCE(90, VWR),
    SENTENCE(91, VWT),
    SENTENCE(92, WCV),
    SENTENCE(93, WNC),
    SENTENCE(94, WPL),
    SENTENCE(95, XDR),
    SENTENCE(96, XTE),
    SENTENCE(97, XTR),
    SENTENCE(98, ZDA),
    SENTENCE(99, ZDL),
    SENTENCE(100, ZFO),
    SENTENCE(101, ZTG),
    GROUP(0),
    GROUP(1),
    GROUP(2),
    GROUP(3),
    GROUP(4),
    GROUP(5),
    GROUP(6),
    GROUP(7),
    GROUP(8),
    GROUP(9),
    GROUP(10),
    GROUP(11),
    GROUP(12),
    GROUP(13),
    GROUP(14),
    GROUP(15),
    {MAIN_GROUP_BOX + 16, "group16", "AllGroupBoxCallback", CTRL_WIDGET, 0},
    {MAIN_INCL_SET_ALL_BUTTON, "inclSetAllButton", "InclListSetAllDataCallback", CTRL_WIDGET, 0, PAGE_INCLUSION},
    {MAIN_INCL_CLEAR_ALL_BUTTON, "inclClearAllButton", "InclListClearAllDataCallback", CTRL_WIDGET, 0, PAGE_INCLUSION},
    {MAIN_INCL_RESET_BUTTON, "inclResetButton", "IncListResetCallback", CTRL_WIDGET, 0, PAGE_INCLUSION},
    {MAIN_INCL_GET_BUTTON, "inclGetButton", "IncListGetHardwareCallback", CTRL_WIDGET, 0, PAGE_INCLUSION},
    {MAIN_INCL_SEND_BUTTON, "inclSendButton", "IncListSendHardwareCallback", CTRL_WIDGET, 0, PAGE_INCLUSION},
    {MAIN_INCL_LEARN_BUTTON, "inclLearnButton", "IncListLearnTrafficCallback", CTRL_WIDGET, 0, PAGE_INCLUSION},
    {MAIN_INCL_LOAD_FRAME, "inclLoadFrame", nullptr, CTRL_WIDGET, 0, PAGE_INCLUSION},
    {MAIN_INCL_LOAD_CAPTION_0, "inclLoadCaption0", nullptr, CTRL_WIDGET, 0, PAGE_INCLUSION},
    {MAIN_INCL_LOAD_CAPTION_1, "inclLoadCaption1", nullptr, CTRL_WIDGET, 0, PAGE_INCLUSION},
    {MAIN_INCL_LOAD_BAR_0, "inclLoadBar0", nullptr, CTRL_WIDGET, 0, PAGE_INCLUSION},
    {MAIN_INCL_LOAD_BAR_1, "inclLoadBar1", nullptr, CTRL_WIDGET, 0, PAGE_INCLUSION},
    {MAIN_INCL_LOAD_TEXT_0, "inclLoadText0", nullptr, CTRL_WIDGET, 0, PAGE_INCLUSION},
    {MAIN_INCL_LOAD_TEXT_1, "inclLoadText1", nullptr, CTRL_WIDGET, 0, PAGE_INCLUSION},
    // Page 2: port configuration
    {MAIN_PORTCFG_FRAME, "portCfgFrame", nullptr, CTRL_WIDGET, 0},
    {MAIN_PORTCFG_BAUD_FRAME, "portCfgBaudFrame", nullptr, CTRL_WIDGET, 0},
    {MAIN_PORTCFG_PRIORITY_FRAME, "portCfgPriorityFrame", nullptr, CTRL_WIDGET, 0},
    {MAIN_PORTCFG_PRIORITY_CAPTION, "portCfgPriorityCaption", nullptr, CTRL_WIDGET, 0},
    {MAIN_PORTCFG_OPTIONS_FRAME, "portCfgOptionsFrame", nullptr, CTRL_WIDGET, 0},
    {MAIN_PORTCFG_DEFAULTS_FRAME, "portCfgDefaultsFrame", nullptr, CTRL_WIDGET, 0},
    {MAIN_PORTCFG_HARDWARE_FRAME, "portCfgHardwareFrame", nullptr, CTRL_WIDGET, 0},
    {MAIN_PORTCFG_MODE_FRAME, "portCfgModeFrame", nullptr, CTRL_WIDGET, 0},
    {MAIN_BAUD_RING_0, "baudRing0", "BaudRateChangeCallback", CTRL_WIDGET, 0},
    {MAIN_BAUD_RING_1, "baudRing1", "BaudRateChangeCallback", CTRL_WIDGET, 0},
    {MAIN_BAUD_RING_2, "baudRing2", "BaudRateChangeCallback", CTRL_WIDGET, 0},
    {MAIN_BAUD_RING_3, "baudRing3", "BaudRateChangeCallback", CTRL_WIDGET, 0},
    {MAIN_BAUD_RING_4, "baudRing4", "BaudRateChangeCallback", CTRL_WIDGET, 0},
    {MAIN_PRIORITY_LIST, "priorityList", "PriorityListBoxCallback", CTRL_WIDGET, 0},
    {MAIN_PCODE_SWITCH, "pcodeSwitch", "RS232PcodeEnableCallback", CTRL_WIDGET, 0},
    {MAIN_DUPLICATE_DELETE_SWITCH, "duplicateDeleteSwitch", "DuplicateDeleteEnableCallback", CTRL_WIDGET, 0},
    {MAIN_CLONE_MODE_SWITCH, "cloneModeSwitch", "RS232CloneModeEnableCallback", CTRL_WIDGET, 0},
    {MAIN_PORTCFG_RESET_BUTTON, "portCfgResetButton", "PortConfigResetCallback", CTRL_WIDGET, 0},
    {MAIN_PORTCFG_GET_BUTTON, "portCfgGetButton", "PortConfigGetHardwareCallback", CTRL_WIDGET, 0},
    {MAIN_PORTCFG_SEND_BUTTON, "portCfgSendButton", "PortConfigSendHardwareCallback", CTRL_WIDGET, 0},
    {MAIN_MODE_BUTTON, "modeButton", "PortConfigSendModeIDCallback", CTRL_WIDGET, 0},
    {MAIN_PORTCFG_LOAD_FRAME, "portCfgLoadFrame", nullptr, CTRL_WIDGET, 0},
    {MAIN_PORTCFG_LOAD_CAPTION_0, "portCfgLoadCaption0", nullptr, CTRL_WIDGET, 0},
    {MAIN_PORTCFG_LOAD_CAPTION_1, "portCfgLoadCaption1", nullptr, CTRL_WIDGET, 0},
    {MAIN_PORTCFG_LOAD_BAR_0, "portCfgLoadBar0", nullptr, CTRL_WIDGET, 0},
    {MAIN_PORTCFG_LOAD_BAR_1, "portCfgLoadBar1", nullptr, CTRL_WIDGET, 0},
    {MAIN_PORTCFG_LOAD_TEXT_0, "portCfgLoadText0", nullptr, CTRL_WIDGET, 0},
    {MAIN_PORTCFG_LOAD_TEXT_1, "portCfgLoadText1", nullptr, CTRL_WIDGET, 0},
    // Page 3: hardware test
    {MAIN_TEST_FRAME, "testFrame", nullptr, CTRL_WIDGET, 0},
    {MAIN_TEST_CAPTION, "testCaption", nullptr, CTRL_WIDGET, 0, PAGE_TEST},
    {MAIN_TEST_STATUS_FRAME, "testStatusFrame", nullptr, CTRL_WIDGET, 0, PAGE_TEST},
    {MAIN_TEST_RUN_FRAME, "testRunFrame", nullptr, CTRL_WIDGET, 0, PAGE_TEST},
    {MAIN_TEST_FIRST_FRAME, "testFirstFrame", nullptr, CTRL_WIDGET, 0, PAGE_TEST},
    {MAIN_TEST_FINAL_FRAME, "testFinalFrame", nullptr, CTRL_WIDGET, 0, PAGE_TEST},
    {MAIN_TEST_OVERLAY_LED, "testOverlayLed", nullptr, CTRL_WIDGET, 0, PAGE_TEST},
    {MAIN_TEST_RUNNING_LED, "testRunningLed", nullptr, CTRL_WIDGET, 0, PAGE_TEST},
    {MAIN_TEST_PENDING_LED, "testPendingLed", nullptr, CTRL_WIDGET, 0, PAGE_TEST},
    {MAIN_TEST_PASSED_LED, "testPassedLed", nullptr, CTRL_WIDGET, 0, PAGE_TEST},
    {MAIN_TEST_FIRST_LED, "testFirstLed", nullptr, CTRL_WIDGET, 0, PAGE_TEST},
    {MAIN_TEST_FINAL_LED, "testFinalLed", nullptr, CTRL_WIDGET, 0, PAGE_TEST},
    {MAIN_TEST_FIRST_BOX, "testFirstBox", nullptr, CTRL_WIDGET, 0, PAGE_TEST},
    {MAIN_TEST_FINAL_BOX, "testFinalBox", nullptr, CTRL_WIDGET, 0, PAGE_TEST},
    {MAIN_TEST_PROGRESS, "testProgress", nullptr, CTRL_WIDGET, 0, PAGE_TEST},
    {MAIN_TEST_START_BUTTON, "testStartButton", "TestHardwareMemoryCallback", CTRL_WIDGET, 0, PAGE_TEST},
    {MAIN_TEST_CLEAR_BUTTON, "testClearButton", "TestHardwareClearCallback", CTRL_WIDGET, 0, PAGE_TEST},
};

// Each parent stands before the items that name it, including the colour scheme submenu.
// Neighbouring MENU_ONE_OF_MANY items form a group, so what lies between them matters: separators
// part the ports from the baud rates, and the plain checkable UDP item parts the TCP channels from
// the UDP ones. The playback speeds carry 1, so this table does not make them exclusive.
// Accelerators differ within each menu and shortcuts across the whole bar; Qt treats a shortcut
// shared by two enabled items as ambiguous and triggers neither. The \xD7 captions are Latin-1
// text, and a hex digit right after the escape would become part of it.
const MenuItemDesc mainMenu[] = {
    {MENUBAR_FILE, 0, "&File", nullptr, 0, nullptr},
    {MENUBAR_FILE_LOAD, MENUBAR_FILE, "&Load configuration...", "MenuLoadConfigFile", 0, "Ctrl+O"},
    {MENUBAR_FILE_SAVE, MENUBAR_FILE, "&Save configuration...", "MenuSaveConfigFile", 0, "Ctrl+S"},
    {MENUBAR_FILE_SAVE_LOG, MENUBAR_FILE, "Save lo&g...", "MenuSaveConnectionLog", 0, nullptr},
    {MENUBAR_FILE_SEPARATOR_CAPTURE, MENUBAR_FILE, "-", nullptr, 0, nullptr},
    // Checked while recording; the item stops it then.
    {MENUBAR_FILE_RECORD_CAPTURE, MENUBAR_FILE, "&Record capture...", "MenuFileRecordCapture", 1, nullptr},
    {MENUBAR_FILE_OPEN_CAPTURE, MENUBAR_FILE, "&Open capture...", "MenuFileOpenCapture", 0, nullptr},
    {MENUBAR_FILE_SAVE_CAPSULE, MENUBAR_FILE, "Save support &capsule...", "MenuFileSaveCapsule", 0, nullptr},
    {MENUBAR_FILE_OPEN_CAPSULE, MENUBAR_FILE, "Open support caps&ule...", "MenuFileOpenCapsule", 0, nullptr},
    {MENUBAR_FILE_REPORT, MENUBAR_FILE, "Commissio&ning report...", "MenuFileCommissioningReport", 0, nullptr},
    {MENUBAR_FILE_SEPARATOR_1, MENUBAR_FILE, "-", nullptr, 0, nullptr},
    {MENUBAR_FILE_EXIT, MENUBAR_FILE, "E&xit", "MenuFileExit", 0, "Ctrl+Q"},
    {MENUBAR_OPTIONS, 0, "&Options", nullptr, 0, nullptr},
    {MENUBAR_OPTIONS_INCLUSION, MENUBAR_OPTIONS, "&Inclusion List", "MenuOptionsInclusionConfig", 0, "Ctrl+1"},
    {MENUBAR_OPTIONS_PORTCONFIG, MENUBAR_OPTIONS, "&Port Configuration", "MenuOptionsPortConfig", 0, "Ctrl+2"},
    {MENUBAR_OPTIONS_TEST, MENUBAR_OPTIONS, "&Test Hardware", "MenuOptionsTestHardware", 0, "Ctrl+3"},
    {MENUBAR_OPTIONS_SEPARATOR_1, MENUBAR_OPTIONS, "-", nullptr, 0, nullptr},
    {MENUBAR_OPTIONS_VERIFY, MENUBAR_OPTIONS, "&Verify sends (read back from the unit)", "MenuOptionsVerifySends", 1,
     nullptr},
    {MENUBAR_OPTIONS_SEPARATOR_2, MENUBAR_OPTIONS, "-", nullptr, 0, nullptr},
    {MENUBAR_OPTIONS_SCHEME, MENUBAR_OPTIONS, "Colour &scheme", nullptr, 0, nullptr},
    {MENUBAR_OPTIONS_SCHEME_DESKTOP, MENUBAR_OPTIONS_SCHEME, "&Desktop", "MenuOptionsColourScheme", MENU_ONE_OF_MANY,
     nullptr},
    {MENUBAR_OPTIONS_SCHEME_DAY, MENUBAR_OPTIONS_SCHEME, "D&ay", "MenuOptionsColourScheme", MENU_ONE_OF_MANY, nullptr},
    {MENUBAR_OPTIONS_SCHEME_DUSK, MENUBAR_OPTIONS_SCHEME, "D&usk", "MenuOptionsColourScheme", MENU_ONE_OF_MANY,
     nullptr},
    {MENUBAR_OPTIONS_SCHEME_NIGHT, MENUBAR_OPTIONS_SCHEME, "&Night", "MenuOptionsColourScheme", MENU_ONE_OF_MANY,
     nullptr},
    {MENUBAR_OPTIONS_SCHEME_SEPARATOR, MENUBAR_OPTIONS_SCHEME, "-", nullptr, 0, nullptr},
    {MENUBAR_OPTIONS_SCHEME_NEXT, MENUBAR_OPTIONS_SCHEME, "N&ext scheme", "MenuOptionsColourScheme", 0, "Ctrl+D"},
    {MENUBAR_COMMS, 0, "&Comms", nullptr, 0, nullptr},
    {MENUBAR_COMMS_OFFLINE, MENUBAR_COMMS, "&Offline", "MenuCommsChange", MENU_ONE_OF_MANY, nullptr},
    {MENUBAR_COMMS_SEPARATOR_1, MENUBAR_COMMS, "-", nullptr, 0, nullptr},
    {MENUBAR_COMMS_PORT1, MENUBAR_COMMS, "Comm Port &1", "MenuCommsChange", MENU_ONE_OF_MANY, nullptr},
    {MENUBAR_COMMS_PORT2, MENUBAR_COMMS, "Comm Port &2", "MenuCommsChange", MENU_ONE_OF_MANY, nullptr},
    {MENUBAR_COMMS_PORT3, MENUBAR_COMMS, "Comm Port &3", "MenuCommsChange", MENU_ONE_OF_MANY, nullptr},
    {MENUBAR_COMMS_PORT4, MENUBAR_COMMS, "Comm Port &4", "MenuCommsChange", MENU_ONE_OF_MANY, nullptr},
    {MENUBAR_COMMS_PORT5, MENUBAR_COMMS, "Comm Port &5", "MenuCommsChange", MENU_ONE_OF_MANY, nullptr},
    {MENUBAR_COMMS_PORT6, MENUBAR_COMMS, "Comm Port &6", "MenuCommsChange", MENU_ONE_OF_MANY, nullptr},
    {MENUBAR_COMMS_PORT7, MENUBAR_COMMS, "Comm Port &7", "MenuCommsChange", MENU_ONE_OF_MANY, nullptr},
    {MENUBAR_COMMS_PORT8, MENUBAR_COMMS, "Comm Port &8", "MenuCommsChange", MENU_ONE_OF_MANY, nullptr},
    // The program renames this item after the port in use.
    {MENUBAR_COMMS_USER, MENUBAR_COMMS, "Comm Port x (change...)", "MenuCommsUserSelect", MENU_ONE_OF_MANY, nullptr},
    {MENUBAR_COMMS_SEPARATOR_2, MENUBAR_COMMS, "-", nullptr, 0, nullptr},
    {MENUBAR_COMMS_BAUD4800, MENUBAR_COMMS, "4800 baud", "MenuCommsChange", MENU_ONE_OF_MANY, nullptr},
    {MENUBAR_COMMS_BAUD9600, MENUBAR_COMMS, "9600 baud", "MenuCommsChange", MENU_ONE_OF_MANY, nullptr},
    {MENUBAR_COMMS_BAUD19200, MENUBAR_COMMS, "19200 baud", "MenuCommsChange", MENU_ONE_OF_MANY, nullptr},
    {MENUBAR_COMMS_BAUD38400, MENUBAR_COMMS, "38400 baud", "MenuCommsChange", MENU_ONE_OF_MANY, nullptr},
    {MENUBAR_COMMS_BAUD57600, MENUBAR_COMMS, "57600 baud", "MenuCommsChange", MENU_ONE_OF_MANY, nullptr},
    {MENUBAR_COMMS_BAUD115200, MENUBAR_COMMS, "115200 baud", "MenuCommsChange", MENU_ONE_OF_MANY, nullptr},
    {MENUBAR_COMMS_SEPARATOR_3, MENUBAR_COMMS, "-", nullptr, 0, nullptr},
    // The program names the address it serves on in this item.
    {MENUBAR_COMMS_NMEA_TCP, MENUBAR_COMMS, "Serve NMEA over &TCP", "MenuCommsNmeaTcp", 1, nullptr},
    {MENUBAR_COMMS_NMEA_TCP_ALL, MENUBAR_COMMS, "    TCP: All received data", "MenuCommsNmeaTcp", MENU_ONE_OF_MANY,
     nullptr},
    {MENUBAR_COMMS_NMEA_TCP_CH1, MENUBAR_COMMS, "    TCP: NMEA Port 1", "MenuCommsNmeaTcp", MENU_ONE_OF_MANY, nullptr},
    {MENUBAR_COMMS_NMEA_TCP_CH2, MENUBAR_COMMS, "    TCP: NMEA Port 2", "MenuCommsNmeaTcp", MENU_ONE_OF_MANY, nullptr},
    {MENUBAR_COMMS_NMEA_TCP_CH3, MENUBAR_COMMS, "    TCP: NMEA Port 3", "MenuCommsNmeaTcp", MENU_ONE_OF_MANY, nullptr},
    {MENUBAR_COMMS_NMEA_TCP_CH4, MENUBAR_COMMS, "    TCP: NMEA Port 4", "MenuCommsNmeaTcp", MENU_ONE_OF_MANY, nullptr},
    // The program names the address it sends to in this item.
    {MENUBAR_COMMS_NMEA_UDP, MENUBAR_COMMS, "Send NMEA over &UDP", "MenuCommsNmeaUdp", 1, nullptr},
    {MENUBAR_COMMS_NMEA_UDP_ALL, MENUBAR_COMMS, "    UDP: All received data", "MenuCommsNmeaUdp", MENU_ONE_OF_MANY,
     nullptr},
    {MENUBAR_COMMS_NMEA_UDP_CH1, MENUBAR_COMMS, "    UDP: NMEA Port 1", "MenuCommsNmeaUdp", MENU_ONE_OF_MANY, nullptr},
    {MENUBAR_COMMS_NMEA_UDP_CH2, MENUBAR_COMMS, "    UDP: NMEA Port 2", "MenuCommsNmeaUdp", MENU_ONE_OF_MANY, nullptr},
    {MENUBAR_COMMS_NMEA_UDP_CH3, MENUBAR_COMMS, "    UDP: NMEA Port 3", "MenuCommsNmeaUdp", MENU_ONE_OF_MANY, nullptr},
    {MENUBAR_COMMS_NMEA_UDP_CH4, MENUBAR_COMMS, "    UDP: NMEA Port 4", "MenuCommsNmeaUdp", MENU_ONE_OF_MANY, nullptr},
    {MENUBAR_PLAYBACK, 0, "&Playback", nullptr, 0, nullptr},
    {MENUBAR_PLAYBACK_PAUSE, MENUBAR_PLAYBACK, "&Pause", "MenuPlaybackControl", 1, "Ctrl+P"},
    {MENUBAR_PLAYBACK_STEP, MENUBAR_PLAYBACK, "&Step to the next sentence", "MenuPlaybackControl", 0, "Ctrl+Right"},
    {MENUBAR_PLAYBACK_SEPARATOR_1, MENUBAR_PLAYBACK, "-", nullptr, 0, nullptr},
    {MENUBAR_PLAYBACK_SPEED_1, MENUBAR_PLAYBACK, "&1\xD7 (as recorded)", "MenuPlaybackControl", 1, nullptr},
    {MENUBAR_PLAYBACK_SPEED_2, MENUBAR_PLAYBACK, "&2\xD7", "MenuPlaybackControl", 1, nullptr},
    {MENUBAR_PLAYBACK_SPEED_10, MENUBAR_PLAYBACK, "1&0\xD7", "MenuPlaybackControl", 1, nullptr},
    {MENUBAR_PLAYBACK_SPEED_FASTEST, MENUBAR_PLAYBACK, "As &fast as it is taken", "MenuPlaybackControl", 1, nullptr},
    {MENUBAR_PLAYBACK_SEPARATOR_2, MENUBAR_PLAYBACK, "-", nullptr, 0, nullptr},
    {MENUBAR_PLAYBACK_GO_TO, MENUBAR_PLAYBACK, "&Go to...", "MenuPlaybackControl", 0, "Ctrl+G"},
    {MENUBAR_PLAYBACK_RESTART, MENUBAR_PLAYBACK, "&Restart", "MenuPlaybackControl", 0, nullptr},
    {MENUBAR_PLAYBACK_SAVE_SPOOL, MENUBAR_PLAYBACK, "Save as spoo&l file...", "MenuPlaybackControl", 0, nullptr},
    {MENUBAR_PLAYBACK_CLOSE, MENUBAR_PLAYBACK, "&Close capture", "MenuPlaybackControl", 0, nullptr},
    {MENUBAR_WINDOW, 0, "&Window", nullptr, 0, nullptr},
    {MENUBAR_WINDOW_QDSTATUS, MENUBAR_WINDOW, "&Quaydesk Port Status", "MenuWindowQDPortStatus", 1, "F5"},
    {MENUBAR_WINDOW_KMXSTATUS, MENUBAR_WINDOW, "KMX &Port Status", "MenuWindowKMXPortStatus", 1, "F6"},
    {MENUBAR_WINDOW_KMXCONNEX, MENUBAR_WINDOW, "KMX &Connection Status", "MenuWindowKMXConnectStatus", 1, "F7"},
    {MENUBAR_WINDOW_KMXINFO, MENUBAR_WINDOW, "KMX &Information", "MenuWindowKMXInformation", 1, "F8"},
    {MENUBAR_WINDOW_SENTSTATS, MENUBAR_WINDOW, "Sentence S&tatistics", "MenuWindowSentenceStats", 1, "F9"},
    {MENUBAR_WINDOW_MONITOR, MENUBAR_WINDOW, "Sentence &Monitor", "MenuWindowSentenceMonitor", 1, "Ctrl+M"},
    {MENUBAR_WINDOW_SEPARATOR_1, MENUBAR_WINDOW, "-", nullptr, 0, nullptr},
    {MENUBAR_WINDOW_SIMULATE, MENUBAR_WINDOW, "&Simulation", "MenuWindowSimulation", 1, nullptr},
    {MENUBAR_HELP, 0, "&Help", nullptr, 0, nullptr},
    {MENUBAR_HELP_HELP, MENUBAR_HELP, "&Help", "MenuHelpQDHelp", 0, "F1"},
    {MENUBAR_HELP_ABOUT, MENUBAR_HELP, "&About Quaydesk", "MenuHelpAboutQD", 0, nullptr},
};

// Entries that stop after the fifth value get page 0 from the default in ControlDesc, so all these
// widgets are in the panel's own design. There is no timer entry, so the displays change only when
// code outside this panel's table writes to them. Names such as closeButton and channelRing recur
// in other tables, so an object name identifies a widget only within its own panel.
const ControlDesc qdStatusControls[] = {
    {QDSTATUS_BAUD, "baudDisplay", nullptr, CTRL_WIDGET, 0},
    {QDSTATUS_AUTOBAUD, "autoBaudSwitch", "SelectAutoBaudMode", CTRL_WIDGET, 0},
    {QDSTATUS_CHANNEL, "channelRing", "RxDataChannelSelectCallback", CTRL_WIDGET, 0},
    {QDSTATUS_DATA_BOX, "dataBox", nullptr, CTRL_WIDGET, 0},
    {QDSTATUS_RX_ACTIVITY, "rxActivity", nullptr, CTRL_WIDGET, 0},
    {QDSTATUS_TX_ACTIVITY, "txActivity", nullptr, CTRL_WIDGET, 0},
    {QDSTATUS_RX_BUFFER, "rxBuffer", nullptr, CTRL_WIDGET, 0},
    {QDSTATUS_TX_BUFFER, "txBuffer", nullptr, CTRL_WIDGET, 0},
    {QDSTATUS_CLOSE_BUTTON, "closeButton", "QDStatusCloseCallback", CTRL_WIDGET, 0},
    {QDSTATUS_NO_DATA, "noDataLabel", nullptr, CTRL_WIDGET, 0},
};

// The hardware-update tick's rules run on the clock (500 ms, 1000 ms, 90 s);
// a tenth of a second keeps them prompt.
const ControlDesc connexControls[] = {
    {KMXCONNEX_LOG, "logBox", nullptr, CTRL_WIDGET, 0},
    {KMXCONNEX_LINK_LED, "linkLed", nullptr, CTRL_WIDGET, 0},
    {KMXCONNEX_CLEAR_BUTTON, "clearButton", "ResetConnectionStatusCallback", CTRL_WIDGET, 0},
    {KMXCONNEX_CLOSE_BUTTON, "closeButton", "HardwareConnexCloseCallback", CTRL_WIDGET, 0},
    {KMXCONNEX_UPDATE_TIMER, nullptr, "HardwareUpdateTimerCallback", CTRL_TIMER, 90},
};

// Only the reset and close buttons name a callback. The other entries have nullptr, which binds no
// function; they are listed so that the program can reach the widgets by id and write to them.
const ControlDesc infoControls[] = {
    {KMXINFO_LED, "infoLed", nullptr, CTRL_WIDGET, 0},
    {KMXINFO_PRODUCT, "productField", nullptr, CTRL_WIDGET, 0},
    {KMXINFO_MODE, "modeField", nullptr, CTRL_WIDGET, 0},
    {KMXINFO_SERIAL, "serialField", nullptr, CTRL_WIDGET, 0},
    {KMXINFO_HARDWARE_VERSION, "hardwareVersionField", nullptr, CTRL_WIDGET, 0},
    {KMXINFO_FIRMWARE_VERSION, "firmwareVersionField", nullptr, CTRL_WIDGET, 0},
    {KMXINFO_FIRMWARE_DATE, "firmwareDateField", nullptr, CTRL_WIDGET, 0},
    {KMXINFO_SECONDARY_VERSION, "secondaryVersionField", nullptr, CTRL_WIDGET, 0},
    {KMXINFO_SECONDARY_DATE, "secondaryDateField", nullptr, CTRL_WIDGET, 0},
    {KMXINFO_AUXILIARY_VERSION, "auxiliaryVersionField", nullptr, CTRL_WIDGET, 0},
    {KMXINFO_UPTIME, "upTimeField", nullptr, CTRL_WIDGET, 0},
    {KMXINFO_COUNTERS, "counterField", nullptr, CTRL_WIDGET, 0},
    {KMXINFO_RESET_BUTTON, "resetButton", "ResetHardwareInfoCallback", CTRL_WIDGET, 0},
    {KMXINFO_CLOSE_BUTTON, "closeButton", "HardwareInfoCloseCallback", CTRL_WIDGET, 0},
    {KMXINFO_NO_DATA, "noDataLabel", nullptr, CTRL_WIDGET, 0},
};

// The inputs and both rate columns have five rows, numbered 0 to 4, while the outputs have two, 0
// and 1. The number in each id matches the one at the end of the object name; crossing a pair
// would still compile but show one port's figures in another port's row. The close button is the
// only entry with a callback, so switching between the pages of statusTabs calls nothing named
// here.
const ControlDesc statusControls[] = {
    {KMXSTATUS_INPUT_LOAD_0, "inputLoad0", nullptr, CTRL_WIDGET, 0},
    {KMXSTATUS_INPUT_LOAD_1, "inputLoad1", nullptr, CTRL_WIDGET, 0},
    {KMXSTATUS_INPUT_LOAD_2, "inputLoad2", nullptr, CTRL_WIDGET, 0},
    {KMXSTATUS_INPUT_LOAD_3, "inputLoad3", nullptr, CTRL_WIDGET, 0},
    {KMXSTATUS_INPUT_LOAD_4, "inputLoad4", nullptr, CTRL_WIDGET, 0},
    {KMXSTATUS_INPUT_BUFFER_0, "inputBuffer0", nullptr, CTRL_WIDGET, 0},
    {KMXSTATUS_INPUT_BUFFER_1, "inputBuffer1", nullptr, CTRL_WIDGET, 0},
    {KMXSTATUS_INPUT_BUFFER_2, "inputBuffer2", nullptr, CTRL_WIDGET, 0},
    {KMXSTATUS_INPUT_BUFFER_3, "inputBuffer3", nullptr, CTRL_WIDGET, 0},
    {KMXSTATUS_INPUT_BUFFER_4, "inputBuffer4", nullptr, CTRL_WIDGET, 0},
    {KMXSTATUS_RATE_A_0, "rateA0", nullptr, CTRL_WIDGET, 0},
    {KMXSTATUS_RATE_A_1, "rateA1", nullptr, CTRL_WIDGET, 0},
    {KMXSTATUS_RATE_A_2, "rateA2", nullptr, CTRL_WIDGET, 0},
    {KMXSTATUS_RATE_A_3, "rateA3", nullptr, CTRL_WIDGET, 0},
    {KMXSTATUS_RATE_A_4, "rateA4", nullptr, CTRL_WIDGET, 0},
    {KMXSTATUS_RATE_B_0, "rateB0", nullptr, CTRL_WIDGET, 0},
    {KMXSTATUS_RATE_B_1, "rateB1", nullptr, CTRL_WIDGET, 0},
    {KMXSTATUS_RATE_B_2, "rateB2", nullptr, CTRL_WIDGET, 0},
    {KMXSTATUS_RATE_B_3, "rateB3", nullptr, CTRL_WIDGET, 0},
    {KMXSTATUS_RATE_B_4, "rateB4", nullptr, CTRL_WIDGET, 0},
    {KMXSTATUS_TOTAL_LOAD, "totalLoad", nullptr, CTRL_WIDGET, 0},
    {KMXSTATUS_BUFFER_LEVEL, "bufferLevel", nullptr, CTRL_WIDGET, 0},
    {KMXSTATUS_OUTPUT_LOAD_0, "outputLoad0", nullptr, CTRL_WIDGET, 0},
    {KMXSTATUS_OUTPUT_LOAD_1, "outputLoad1", nullptr, CTRL_WIDGET, 0},
    {KMXSTATUS_OUTPUT_BUFFER_0, "outputBuffer0", nullptr, CTRL_WIDGET, 0},
    {KMXSTATUS_OUTPUT_BUFFER_1, "outputBuffer1", nullptr, CTRL_WIDGET, 0},
    {KMXSTATUS_CLOSE_BUTTON, "closeButton", "HardwareStatusCloseCallback", CTRL_WIDGET, 0},
    {KMXSTATUS_NO_DATA, "noDataLabel", nullptr, CTRL_WIDGET, 0},
    {KMXSTATUS_LOAD_PLOT, "loadPlot", nullptr, CTRL_WIDGET, 0},
    {KMXSTATUS_BUFFER_PLOT, "bufferPlot", nullptr, CTRL_WIDGET, 0},
    {KMXSTATUS_OUTPUT_PLOT, "outputPlot", nullptr, CTRL_WIDGET, 0},
    {KMXSTATUS_TABS, "statusTabs", nullptr, CTRL_WIDGET, 0},
};

// Each tick of the connect-interval timer does one whole step of a transfer
// job; after a success the panel stays up for two ticks. A tenth of a second
// keeps the wait from the user's press to the first byte sent short.
const ControlDesc flashControls[] = {
    {FLASH_OVERLAY_LED, "overlayLed", nullptr, CTRL_WIDGET, 0},
    {FLASH_READY_LED, "readyLed", nullptr, CTRL_WIDGET, 0},
    {FLASH_PROGRAMMING_LED, "programmingLed", nullptr, CTRL_WIDGET, 0},
    {FLASH_SUCCESS_LED, "successLed", nullptr, CTRL_WIDGET, 0},
    {FLASH_PROGRESS, "progressBar", nullptr, CTRL_WIDGET, 0},
    {FLASH_PROG_COUNT, "progCountDisplay", nullptr, CTRL_WIDGET, 0},
    {FLASH_CLOSE_BUTTON, "closeButton", "CloseFlashPopupCallback", CTRL_WIDGET, 0},
    {FLASH_CONNECT_INTERVAL_TIMER, nullptr, "ConnectIntervalTimerCallback", CTRL_TIMER, 100},
    {FLASH_VERIFY_LED, "verifyLed", nullptr, CTRL_WIDGET, 0},
    {FLASH_VERIFY_CAPTION, "verifyLedCaption", nullptr, CTRL_WIDGET, 0},
    {FLASH_OUTCOME, "outcomeText", nullptr, CTRL_WIDGET, 0},
};

// The OK button has a callback of its own, next to the PanelMoveSnapCallback that this panel names
// in the panels table.
const ControlDesc errorControls[] = {
    {ERROR_MESSAGE, "messageText", nullptr, CTRL_WIDGET, 0},
    {ERROR_OK_BUTTON, "okButton", "ErrorStatusOKCallback", CTRL_WIDGET, 0},
};

// The OK button names no callback. The action belongs to the panel as a whole, whose entry in the
// panels table names CloseAboutPanelCallback.
const ControlDesc aboutControls[] = {
    {ABOUT_VERSION, "versionLabel", nullptr, CTRL_WIDGET, 0},
    {ABOUT_OK_BUTTON, "okButton", nullptr, CTRL_WIDGET, 0},
};

// The up-time field and its set button name the same callback, so that function has to tell them
// apart by its control argument. The playback and record toggles have one callback each. The
// buffer, interval, queue and time displays have none and are only written to. There is no timer
// entry here, so this panel does not refresh itself through its table.
const ControlDesc simulateControls[] = {
    {SIMULATE_PLAYBACK, "playbackToggle", "PlaybackNMEAFileCallback", CTRL_WIDGET, 0},
    {SIMULATE_RECORD, "recordToggle", "RecordNMEAFileCallback", CTRL_WIDGET, 0},
    {SIMULATE_UPTIME, "upTimeSpin", "UpdateHardwareTOTCallback", CTRL_WIDGET, 0},
    {SIMULATE_UPTIME_SET, "upTimeSetButton", "UpdateHardwareTOTCallback", CTRL_WIDGET, 0},
    {SIMULATE_RESET_EEPROM, "resetEepromButton", "ResetWorkEEPROMCallback", CTRL_WIDGET, 0},
    {SIMULATE_OUTBUF_0, "outputBuffer0", nullptr, CTRL_WIDGET, 0},
    {SIMULATE_OUTBUF_1, "outputBuffer1", nullptr, CTRL_WIDGET, 0},
    {SIMULATE_OUTBUF_2, "outputBuffer2", nullptr, CTRL_WIDGET, 0},
    {SIMULATE_IDLE_INTERVAL, "idleInterval", nullptr, CTRL_WIDGET, 0},
    {SIMULATE_STATUS_INTERVAL, "statusInterval", nullptr, CTRL_WIDGET, 0},
    {SIMULATE_CLOSE_BUTTON, "closeButton", "SimulateCloseCallback", CTRL_WIDGET, 0},
    {SIMULATE_PLAY_QUEUE, "playQueue", nullptr, CTRL_WIDGET, 0},
    {SIMULATE_CAPTURE_POSITION, "capturePosition", "CapturePositionCallback", CTRL_WIDGET, 0},
    {SIMULATE_CAPTURE_TIME, "captureTime", nullptr, CTRL_WIDGET, 0},
};

// The table is redrawn at most once a second, and only while shown.
const ControlDesc sentStatsControls[] = {
    {SENTSTATS_CHANNEL, "channelRing", "SentenceStatsChannelCallback", CTRL_WIDGET, 0},
    {SENTSTATS_SUMMARY, "summaryLabel", nullptr, CTRL_WIDGET, 0},
    {SENTSTATS_TABLE, "statsTable", "SentenceStatsCopyCallback", CTRL_WIDGET, 0},
    {SENTSTATS_COPY_BUTTON, "copyButton", "SentenceStatsCopyCallback", CTRL_WIDGET, 0},
    {SENTSTATS_CLOSE_BUTTON, "closeButton", "SentenceStatsCloseCallback", CTRL_WIDGET, 0},
    {SENTSTATS_UPDATE_TIMER, nullptr, "SentenceStatsTimerCallback", CTRL_TIMER, 1000},
    {SENTSTATS_SUPPLIES_TABLE, "suppliesTable", nullptr, CTRL_WIDGET, 0},
    {SENTSTATS_SUPPLIES_WARNINGS, "suppliesWarnings", nullptr, CTRL_WIDGET, 0},
};

// The view takes the new rows four times a second, and only while shown.
const ControlDesc monitorControls[] = {
    {MONITOR_CHANNEL, "channelRing", "MonitorFilterCallback", CTRL_WIDGET, 0},
    {MONITOR_TALKER, "talkerFilter", "MonitorFilterCallback", CTRL_WIDGET, 0},
    {MONITOR_SENTENCE, "sentenceFilter", "MonitorFilterCallback", CTRL_WIDGET, 0},
    {MONITOR_TEXT, "textFilter", "MonitorFilterCallback", CTRL_WIDGET, 0},
    {MONITOR_OWN, "ownSwitch", "MonitorFilterCallback", CTRL_WIDGET, 0},
    {MONITOR_VIEW, "sentenceView", "MonitorViewCallback", CTRL_WIDGET, 0},
    {MONITOR_DECODED_TITLE, "decodedTitle", nullptr, CTRL_WIDGET, 0},
    {MONITOR_DECODED, "decodedTable", nullptr, CTRL_WIDGET, 0},
    {MONITOR_SUMMARY, "summaryLabel", nullptr, CTRL_WIDGET, 0},
    {MONITOR_PAUSE_BUTTON, "pauseButton", "MonitorPauseCallback", CTRL_WIDGET, 0},
    {MONITOR_COPY_BUTTON, "copyButton", "MonitorCopyCallback", CTRL_WIDGET, 0},
    {MONITOR_CLEAR_BUTTON, "clearButton", "MonitorClearCallback", CTRL_WIDGET, 0},
    {MONITOR_CLOSE_BUTTON, "closeButton", "MonitorCloseCallback", CTRL_WIDGET, 0},
    {MONITOR_UPDATE_TIMER, nullptr, "MonitorTimerCallback", CTRL_TIMER, 250},
};

// The managed windows snap to each other; the About panel closes on a click.
const PageDesc mainPages[] = {{&Build<Ui::InclusionPage>}, {&Build<Ui::TestPage>}};

// Ties each resource number to its title, callback, controls, menu and design. Only the main panel
// has a menu and deferred pages; the others leave out the last two fields and get nullptr and 0.
// Page numbers in the control table start at 1 while mainPages starts at 0, so PAGE_INCLUSION
// means mainPages[0] and PAGE_TEST means mainPages[1]. Reordering mainPages without the enum would
// make the sentence boxes be looked up in the test design. Each control table must stand beside
// its own COUNT, since a count taken from a longer table would let readers run past the end.
const PanelDesc panels[] = {
    {RES_MAIN, "Quaydesk", "MainPanelCallback", mainControls, COUNT(mainControls), mainMenu, COUNT(mainMenu),
     &Build<Ui::MainPanel>, mainPages, COUNT(mainPages)},
    {RES_ABOUT, "About Quaydesk", "CloseAboutPanelCallback", aboutControls, COUNT(aboutControls), nullptr, 0,
     &Build<Ui::AboutPanel>},
    {RES_QDSTATUS, "Quaydesk Port Status", "PanelMoveSnapCallback", qdStatusControls, COUNT(qdStatusControls), nullptr,
     0, &Build<Ui::PortStatusPanel>},
    {RES_FLASH, "Hardware Control", "PanelMoveSnapCallback", flashControls, COUNT(flashControls), nullptr, 0,
     &Build<Ui::FlashPanel>},
    {RES_ERROR, "KMX Error Status", "PanelMoveSnapCallback", errorControls, COUNT(errorControls), nullptr, 0,
     &Build<Ui::ErrorPanel>},
    {RES_KMXCONNEX, "KMX Connection Status", "PanelMoveSnapCallback", connexControls, COUNT(connexControls), nullptr, 0,
     &Build<Ui::ConnexPanel>},
    {RES_KMXINFO, "KMX Information", "PanelMoveSnapCallback", infoControls, COUNT(infoControls), nullptr, 0,
     &Build<Ui::InfoPanel>},
    {RES_KMXSTATUS, "KMX Port Status", "PanelMoveSnapCallback", statusControls, COUNT(statusControls), nullptr, 0,
     &Build<Ui::StatusPanel>},
    {RES_SIMULATE, "Simulation", "PanelMoveSnapCallback", simulateControls, COUNT(simulateControls), nullptr, 0,
     &Build<Ui::SimulatePanel>},
    {RES_SENTSTATS, "Sentence Statistics", "SentenceStatsPanelCallback", sentStatsControls, COUNT(sentStatsControls),
     nullptr, 0, &Build<Ui::SentenceStatsPanel>},
    {RES_MONITOR, "Sentence Monitor", "MonitorPanelCallback", monitorControls, COUNT(monitorControls), nullptr, 0,
     &Build<Ui::SentenceMonitorPanel>},
};

}  // namespace

// The result points into the constant table, so it stays valid for the life of the program and
// must not be freed. Resource numbers are expected to be unique; with a duplicate, the first entry
// would win and the second could not be reached from here.
const PanelDesc *FindPanelDesc(int resource) {
    // The loop variable has to be a reference. With a copy, the address returned would be that of
    // a local object that ends with the loop step. The scan is linear, which is enough for a table
    // of eleven panels, and it makes the order of the entries irrelevant here.
    for (const PanelDesc &p : panels)
        if (p.resource == resource) return &p;
    // An unknown number is reported by the null result alone, so a caller has to test it before
    // using the description. BuildWholeDesign accepts that null as it is.
    return nullptr;
}

// Count is written without a null test, so the caller must pass the address of an int. It receives
// 11 with the present table, and the valid entries are 0 to count - 1.
const PanelDesc *GetPanelDescs(int *count) {
    *count = COUNT(panels);
    // The array turns into a pointer to its first entry here and loses its length, which is why
    // the count has to travel separately.
    return panels;
}

// Merges a panel and its deferred pages into one tree, so that every object name in the control
// table can be searched for under a single root. It creates new widgets at each call and leaves
// the description unchanged. The caller owns the result and has to delete it.
QWidget *BuildWholeDesign(const PanelDesc *d) {
    // The null test on d lets a result of FindPanelDesc be passed straight in. A description
    // without a create function also gives nullptr, so the caller has to allow for that result.
    if (!d || !d->create) return nullptr;
    // Build has already given the ring and list items their values and set the panel's position,
    // so neither step is repeated for the merged tree.
    QWidget *root = d->create();
    // For a panel without pages the count is 0 and the loop is skipped, so its null pages pointer
    // is never read. For the main panel it runs twice, first for the inclusion page and then for
    // the test page.
    for (int p = 0; p < d->pageCount; ++p) {
        // The page comes as a complete tree with a root of its own, and its items already have
        // their values. The widgets therefore carry these along when they change parent.
        QWidget *page = d->pages[p].create();
        // Only the direct children change parent; widgets inside a frame follow that frame. A
        // search through all levels would hang the nested widgets on root as well and break the
        // frames' contents apart. findChildren returns a separate list, so taking children away
        // from page during the loop does not disturb it. Moved widgets go to the end of root's
        // children and so are stacked above the panel's own widgets where they overlap.
        for (QWidget *w : page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) w->setParent(root);
        // By now the page's widgets belong to root, so only the emptied root of the page and what
        // is not a widget goes with it. Deleting it before the move would destroy the widgets too,
        // since a Qt object deletes its children.
        delete page;
    }
    // Deleting this one widget frees the whole design, because the widgets taken from the pages
    // are now its children.
    return root;
}
