// Consistency of the panel designs with their tables: every resource loads,
// ids are unique, every control can be named by a screen reader and reached
// from the keyboard, the main panel's pages are self-contained and the menu
// bar's items are unambiguous.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/panels/PanelTable.h"
#include "app/panels/Panels.h"
#include "app/toolkit/Toolkit.h"
#include "app/toolkit/ToolkitTest.h"

namespace {

struct Design {
    const PanelDesc *desc;
    std::unique_ptr<QWidget> root;
    QWidget *Find(const char *name) const {
        if (root->objectName() == name) return root.get();
        return root->findChild<QWidget *>(name);
    }
};

Design Open(int resource) {
    const PanelDesc *d = FindPanelDesc(resource);
    return {d, std::unique_ptr<QWidget>(BuildWholeDesign(d))};
}

const int kResources[] = {RES_ABOUT,     RES_QDSTATUS, RES_FLASH,     RES_ERROR,   RES_MAIN,
                          RES_KMXCONNEX, RES_KMXINFO,  RES_KMXSTATUS, RES_SIMULATE};

bool Interactive(QWidget *w) {
    if (auto *s = qobject_cast<QAbstractSpinBox *>(w)) return !s->isReadOnly();
    if (auto *e = qobject_cast<QLineEdit *>(w)) return !e->isReadOnly();
    return qobject_cast<QAbstractButton *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QListWidget *>(w) ||
           qobject_cast<QPlainTextEdit *>(w);
}

class PanelTest : public ::testing::TestWithParam<int> {
  protected:
    void TearDown() override { ToolkitResetAll(); }
};

TEST_P(PanelTest, LoadsWithEveryControlOfItsTable) {
    // LoadPanel refuses a table row whose widget the design lacks.
    EXPECT_GT(LoadPanel(0, "Quaydesk.uir", GetParam()), 0);
}

TEST_P(PanelTest, ControlIdsAreUniqueAndWidgetsNamedOnce) {
    Design d = Open(GetParam());
    ASSERT_NE(d.desc, nullptr);
    std::set<int> ids;
    std::set<std::string> names;
    for (int i = 0; i < d.desc->controlCount; ++i) {
        const ControlDesc &c = d.desc->controls[i];
        SCOPED_TRACE(c.control);
        EXPECT_GE(c.control, 2);
        EXPECT_TRUE(ids.insert(c.control).second) << "id used twice";
        if (c.kind == CTRL_TIMER) {
            EXPECT_NE(c.callback, nullptr);
            EXPECT_GT(c.timerMs, 0);
        } else {
            ASSERT_NE(c.objectName, nullptr);
            EXPECT_TRUE(names.insert(c.objectName).second) << c.objectName << " bound twice";
        }
    }
}

TEST_P(PanelTest, ControlsAreNamedAndReachable) {
    Design d = Open(GetParam());
    ASSERT_NE(d.desc, nullptr);
    for (int i = 0; i < d.desc->controlCount; ++i) {
        const ControlDesc &c = d.desc->controls[i];
        if (c.kind != CTRL_WIDGET) continue;
        QWidget *w = d.Find(c.objectName);
        ASSERT_NE(w, nullptr) << c.objectName;
        SCOPED_TRACE(c.objectName);
        EXPECT_FALSE(w->accessibleName().trimmed().isEmpty());
        if (Interactive(w)) {
            EXPECT_TRUE(w->focusPolicy() & Qt::TabFocus);
        }
        if (w->property("led").toBool()) {
            EXPECT_LE(w->maximumWidth(), 20) << "an LED is a small square";
        }
    }
}

std::vector<int> g_events;

int RecordEvent(int, int, int event, void *, int, int) {
    g_events.push_back(event);
    return 0;
}

QWidget *LoadedWidget(int panel, const char *name) {
    for (QWidget *w : QApplication::allWidgets())
        if (w->objectName() == name && w->property("qdPanel").toInt() == panel) return w;
    return nullptr;
}

// Loads the panel and hands each enabled control of kind T to check, its
// events recorded afresh in g_events.
template <typename T, typename Check>
void ForEachLiveControl(int resource, Check check) {
    int panel = LoadPanel(0, "Quaydesk.uir", resource);
    ASSERT_GT(panel, 0);
    const PanelDesc *d = FindPanelDesc(resource);
    for (int i = 0; i < d->controlCount; ++i) {
        const ControlDesc &c = d->controls[i];
        if (c.kind != CTRL_WIDGET) continue;
        auto *w = qobject_cast<T *>(LoadedWidget(panel, c.objectName));
        if (!w || !w->isEnabled()) continue;
        SCOPED_TRACE(c.objectName);
        InstallCtrlCallback(panel, c.control, RecordEvent, nullptr);
        g_events.clear();
        check(w);
    }
}

// Assistive technology presses a button and toggles a check box without a
// click: the program must take the change all the same.
TEST_P(PanelTest, ButtonsActThroughTheAccessibilityInterface) {
    ForEachLiveControl<QAbstractButton>(GetParam(), [](QAbstractButton *b) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(b);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(a->actionInterface(), nullptr);
        bool wasChecked = b->isChecked();
        a->actionInterface()->doAction(b->isCheckable() ? QAccessibleActionInterface::toggleAction()
                                                        : QAccessibleActionInterface::pressAction());
        QElapsedTimer waited;
        waited.start();
        while (g_events.empty() && waited.elapsed() < 1000) QApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(std::count(g_events.begin(), g_events.end(), EVENT_COMMIT), 1);
        if (b->isCheckable()) {
            EXPECT_NE(b->isChecked(), wasChecked);
            EXPECT_EQ(std::count(g_events.begin(), g_events.end(), EVENT_VAL_CHANGED), 1);
        }
    });
}

// A value set through the accessibility interface is taken like a typed
// one that the user confirmed: one change and one commit.
TEST_P(PanelTest, SpinBoxesCommitValuesSetThroughTheAccessibilityInterface) {
    ForEachLiveControl<QAbstractSpinBox>(GetParam(), [](QAbstractSpinBox *s) {
        if (s->isReadOnly()) return;
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(s);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(a->valueInterface(), nullptr);
        double now = a->valueInterface()->currentValue().toDouble();
        double step = now < a->valueInterface()->maximumValue().toDouble() ? 1 : -1;
        a->valueInterface()->setCurrentValue(now + step);
        EXPECT_EQ(std::count(g_events.begin(), g_events.end(), EVENT_VAL_CHANGED), 1);
        EXPECT_EQ(std::count(g_events.begin(), g_events.end(), EVENT_COMMIT), 1);
    });
}

// What a screen reader reads of a display control is what it shows.
// The looks are drawn by the program's style: a style sheet on any widget
// would put it and everything under it through Qt's style-sheet engine (time
// and memory at start-up), and a look the style does not know draws plain.
TEST(PanelDesignTest, LooksComeFromTheStyleNotFromStyleSheets) {
    const std::set<std::string> looks = {"tab", "pageFrame", "banner", "statusText", "error", "muted", "plain"};
    std::vector<int> resources(std::begin(kResources), std::end(kResources));
    resources.push_back(RES_SENTSTATS);
    for (int resource : resources) {
        Design d = Open(resource);
        QList<QWidget *> widgets = d.root->findChildren<QWidget *>();
        widgets.push_back(d.root.get());
        for (QWidget *w : widgets) {
            EXPECT_TRUE(w->styleSheet().isEmpty()) << d.desc->title << ": " << w->objectName().toStdString();
            QVariant look = w->property("qdLook");
            if (look.isValid()) {
                EXPECT_TRUE(looks.count(look.toString().toStdString()))
                    << d.desc->title << ": " << w->objectName().toStdString() << " asks for "
                    << look.toString().toStdString();
            }
        }
    }
}

TEST(PanelDesignTest, DisplayTextIsItsAccessibleName) {
    int error = LoadPanel(0, "Quaydesk.uir", RES_ERROR);
    ASSERT_GT(error, 0);
    ASSERT_EQ(SetCtrlVal(error, ERROR_MESSAGE, "EEPROM and WATCHDOG"), 0);
    QWidget *w = LoadedWidget(error, "messageText");
    ASSERT_NE(w, nullptr);
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name).toStdString(), "EEPROM and WATCHDOG");
    EXPECT_EQ(a->text(QAccessible::Description).toStdString(), "Reported fault");
    ToolkitResetAll();
}

// A log line longer than the panel is wide is wrapped, all of it in view:
// nothing is cut at the panel's edge or hidden past a scroll bar.
TEST(PanelDesignTest, TheConnectionLogWrapsItsLongLines) {
    int connex = LoadPanel(0, "Quaydesk.uir", RES_KMXCONNEX);
    ASSERT_GT(connex, 0);
    const std::string line =
        " Inclusion List differs in KMX (sent -> held): NMEA Port 2: +AAM +ABK +ABM +ACA +ACK +ACS +AIR +ALM +ALR +APB "
        "+BBM +BEC +BOD +BWC +BWR +BWW +CUR +DBK +DBS +DBT +DCN +DPT +DSC +DSE +DSI +DSR +DTM +FSI";
    ASSERT_EQ(InsertTextBoxLine(connex, KMXCONNEX_LOG, 0, line.c_str()), 0);
    ASSERT_EQ(DisplayPanel(connex), 0);
    auto *log = qobject_cast<QPlainTextEdit *>(LoadedWidget(connex, "logBox"));
    ASSERT_NE(log, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(log->horizontalScrollBar()->maximum(), 0);
    EXPECT_GE(log->document()->findBlockByNumber(0).layout()->lineCount(), 2);
    char back[400] = "";
    GetTextBoxLine(connex, KMXCONNEX_LOG, 0, back, sizeof back);
    EXPECT_EQ(back, line);
    ToolkitResetAll();
}

INSTANTIATE_TEST_SUITE_P(AllPanels, PanelTest, ::testing::ValuesIn(kResources));

// Rings and lists carry the values the program reads back, not just labels.
TEST(PanelDesignTest, RingsAndListsCarryTheirValues) {
    int main = LoadPanel(0, "Quaydesk.uir", RES_MAIN);
    int status = LoadPanel(0, "Quaydesk.uir", RES_QDSTATUS);
    ASSERT_GT(main, 0);
    ASSERT_GT(status, 0);
    struct Case {
        int panel, control, index, value;
        const char *label;
    } cases[] = {
        {main, MAIN_BAUD_RING_0, 3, 5, "38400"},  // channel 0 starts at 38400
        {main, MAIN_BAUD_RING_1, 0, 2, "4800"},   // channels 1..4 start at 4800
        {main, MAIN_BAUD_RING_2, 4, 6, "57600"},  // only channel 2 offers 57600
        {main, MAIN_BAUD_RING_4, 0, 2, "4800"},
        {main, MAIN_PRIORITY_LIST, 0, 1, "       NMEA Port 1       "},
        {main, MAIN_PRIORITY_LIST, 4, 0, "       Port 0/RS232/USB  "},
        {main, MAIN_INCL_CHANNEL_RING, 0, 0, "Port 0/RS232/USB"},
        {main, MAIN_INCL_CHANNEL_RING, 4, 4, "NMEA Port 4"},
        {status, QDSTATUS_CHANNEL, 4, 4, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.control * 100 + c.index);
        int value = -1;
        char label[64] = "";
        ASSERT_EQ(GetValueFromIndex(c.panel, c.control, c.index, &value), 0);
        EXPECT_EQ(value, c.value);
        if (c.label) {
            ASSERT_EQ(GetLabelFromIndex(c.panel, c.control, c.index, label, sizeof label), 0);
            EXPECT_STREQ(label, c.label);
        }
    }
    int value = 0;
    ASSERT_EQ(GetCtrlVal(main, MAIN_BAUD_RING_0, &value), 0);
    EXPECT_EQ(value, 5);
    for (int c = 1; c <= 4; ++c) {
        ASSERT_EQ(GetCtrlVal(main, MAIN_BAUD_RING_0 + c, &value), 0);
        EXPECT_EQ(value, 2) << "channel " << c;
    }
    // The priority list starts in the order Reset restores.
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(GetValueFromIndex(main, MAIN_PRIORITY_LIST, i, &value), 0);
        EXPECT_EQ(value, (i + 1) % 5);
    }
    // The auto-baud search starts enabled.
    ASSERT_EQ(GetCtrlVal(status, QDSTATUS_AUTOBAUD, &value), 0);
    EXPECT_EQ(value, 1);
    ToolkitResetAll();
}

// The sentence boxes run in the order of the sentence table, which is sorted.
TEST(PanelDesignTest, SentenceAndGroupBoxesAreConsecutive) {
    int main = LoadPanel(0, "Quaydesk.uir", RES_MAIN);
    ASSERT_GT(main, 0);
    std::string previous;
    for (int k = 0; k < 102; ++k) {
        char label[32] = "";
        ASSERT_EQ(GetCtrlAttribute(main, MAIN_SENTENCE_BOX + k, ATTR_LABEL_TEXT, label, sizeof label), 0) << k;
        EXPECT_EQ(std::strlen(label), 3u) << k;
        EXPECT_LT(previous, label) << k;
        previous = label;
    }
    for (int g = 0; g < 17; ++g) {
        char label[64] = "";
        EXPECT_EQ(GetCtrlAttribute(main, MAIN_GROUP_BOX + g, ATTR_LABEL_TEXT, label, sizeof label), 0) << g;
        EXPECT_GT(std::strlen(label), 0u) << g;
    }
    ToolkitResetAll();
}

// The pages lie one below another and each page's widgets lie on its frame,
// so that moving a page by its frame's offset moves all of it. Every widget
// inside a page's area belongs to that page, or it would show on every page.
TEST(PanelDesignTest, MainPagesAreSelfContained) {
    Design d = Open(RES_MAIN);
    ASSERT_NE(d.desc, nullptr);
    const struct {
        int first, decorations, last;
    } pages[] = {{MAIN_PAGE1_FIRST, MAIN_PAGE1_DECORATIONS, MAIN_PAGE1_LAST},
                 {MAIN_PAGE2_FIRST, MAIN_PAGE2_DECORATIONS, MAIN_PAGE2_LAST},
                 {MAIN_PAGE3_FIRST, MAIN_PAGE3_DECORATIONS, MAIN_PAGE3_LAST}};
    auto widgetOf = [&](int id) -> QWidget * {
        for (int i = 0; i < d.desc->controlCount; ++i)
            if (d.desc->controls[i].control == id && d.desc->controls[i].kind == CTRL_WIDGET)
                return d.Find(d.desc->controls[i].objectName);
        return nullptr;
    };
    std::set<QWidget *> onPages;
    QRect previousFrame;
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p + 1);
        QWidget *frame = widgetOf(pages[p].first);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->parentWidget(), d.root.get());
        if (p > 0) {
            EXPECT_GT(frame->y(), previousFrame.bottom()) << "pages lie one below another";
            EXPECT_EQ(frame->size(), previousFrame.size());
        }
        previousFrame = frame->geometry();
        for (int id = pages[p].first; id <= pages[p].last; ++id) {
            QWidget *w = widgetOf(id);
            ASSERT_NE(w, nullptr) << id;
            EXPECT_EQ(w->parentWidget(), d.root.get()) << w->objectName().toStdString() << " is not a sibling";
            EXPECT_TRUE(frame->geometry().contains(w->geometry())) << w->objectName().toStdString();
            onPages.insert(w);
        }
        // The decorations are the first ids of the page and are not controls
        // a user works with.
        for (int id = pages[p].first; id < pages[p].first + pages[p].decorations; ++id)
            EXPECT_FALSE(Interactive(widgetOf(id))) << id;
        for (QWidget *w : d.root->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (!frame->geometry().contains(w->geometry().center())) continue;
            EXPECT_TRUE(onPages.count(w))
                << w->objectName().toStdString() << " lies on page " << p + 1 << " but is not part of it";
        }
    }
    for (int id : {MAIN_INCL_TAB, MAIN_PORTCFG_TAB, MAIN_TEST_TAB, MAIN_RX_LED, MAIN_TX_LED}) {
        QWidget *w = widgetOf(id);
        ASSERT_NE(w, nullptr) << id;
        EXPECT_FALSE(onPages.count(w)) << id;
    }
}

// Floating panels open where their design puts them, on a 1280x860 screen.
TEST(PanelDesignTest, FloatingPanelsOpenOnScreen) {
    for (int resource : {RES_QDSTATUS, RES_KMXCONNEX, RES_KMXINFO, RES_KMXSTATUS, RES_SIMULATE}) {
        SCOPED_TRACE(resource);
        int panel = LoadPanel(0, "Quaydesk.uir", resource);
        ASSERT_GT(panel, 0);
        int top = 0, left = 0, width = 0, height = 0;
        GetPanelAttribute(panel, ATTR_TOP, &top);
        GetPanelAttribute(panel, ATTR_LEFT, &left);
        GetPanelAttribute(panel, ATTR_WIDTH, &width);
        GetPanelAttribute(panel, ATTR_HEIGHT, &height);
        // Tiled beside and below the main panel on a 1920 x 1080 screen.
        EXPECT_GE(top, 0);
        EXPECT_GE(left, 0);
        EXPECT_LE(left + width, 1920);
        EXPECT_LE(top + height, 1080);
    }
    ToolkitResetAll();
}

TEST(PanelDesignTest, ShownPanelIsKeptOnASmallerScreen) {
    int panel = LoadPanel(0, "Quaydesk.uir", RES_KMXCONNEX);
    ASSERT_GT(panel, 0);
    SetPanelPos(panel, 5000, 6000);
    DisplayPanel(panel);
    QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    int top = 0, left = 0;
    GetPanelAttribute(panel, ATTR_TOP, &top);
    GetPanelAttribute(panel, ATTR_LEFT, &left);
    EXPECT_LT(top, screen.bottom());
    EXPECT_LT(left, screen.right());
    ToolkitResetAll();
}

TEST(PanelDesignTest, MenuItemsAreUnambiguous) {
    const PanelDesc *d = FindPanelDesc(RES_MAIN);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->menu, nullptr);
    std::set<int> ids, menus;
    std::set<std::string> captions, mnemonics, topMnemonics;
    for (int i = 0; i < d->menuCount; ++i) {
        const MenuItemDesc &m = d->menu[i];
        SCOPED_TRACE(m.caption);
        EXPECT_TRUE(ids.insert(m.item).second) << "item id used twice";
        std::string caption = m.caption;
        size_t amp = caption.find('&');
        std::string key =
            amp == std::string::npos ? "" : std::string(1, static_cast<char>(std::tolower(caption[amp + 1])));
        if (m.parentMenu == 0) {
            menus.insert(m.item);
            EXPECT_EQ(m.callback, nullptr);
            EXPECT_TRUE(topMnemonics.insert(key).second) << "menu mnemonic used twice";
            continue;
        }
        EXPECT_TRUE(menus.count(m.parentMenu)) << "item before or outside its menu";
        if (caption == "-") continue;
        if (!m.callback) menus.insert(m.item);  // a submenu
        EXPECT_TRUE(captions.insert(std::to_string(m.parentMenu) + caption).second) << "caption used twice";
        if (!key.empty()) {
            EXPECT_TRUE(mnemonics.insert(std::to_string(m.parentMenu) + key).second) << "mnemonic used twice";
        }
    }
    // Callbacks that serve several items tell them apart by id.
    const struct {
        const char *callback;
        int items;
    } shared[] = {
        {"MenuCommsChange", 1 + 8 + 6}, {"MenuCommsUserSelect", 1}, {"MenuFileExit", 1}, {"MenuHelpAboutQD", 1}};
    for (const auto &s : shared) {
        int n = 0;
        for (int i = 0; i < d->menuCount; ++i)
            if (d->menu[i].callback && std::strcmp(d->menu[i].callback, s.callback) == 0) ++n;
        EXPECT_EQ(n, s.items) << s.callback;
    }
}

}  // namespace
