// The looks in every colour scheme and the keys that work from every
// window: text stands out from its background in each scheme, the night
// scheme stays dark and red, a scheme change reaches widgets already made,
// menu keys work from the floating panels, Escape goes back (a floating
// panel closes, a question is answered No or Cancel), F1's manual is there.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTimer>
#include <QWidget>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

#include "app/panels/Panels.h"
#include "app/toolkit/Toolkit.h"
#include "app/toolkit/ToolkitTest.h"

// Qt's own way (as its test library uses it) to offer a key to the
// shortcuts before the focused widget sees it.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject *o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString &text, bool autorep, ushort count);

namespace {

double Linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

double Luminance(const QColor &c) {
    return 0.2126 * Linear(c.redF()) + 0.7152 * Linear(c.greenF()) + 0.0722 * Linear(c.blueF());
}

double Contrast(const QColor &a, const QColor &b) {
    double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QWidget *WindowOf(int panel) {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->property("qdWindowOf").toInt() == panel) return w;
    return nullptr;
}

// A panel loaded afresh, and the window that shows it.
void LoadWithWindow(int resource, int *panel, QWidget **window) {
    *panel = LoadPanel(0, "", resource);
    ASSERT_GT(*panel, 0);
    *window = WindowOf(*panel);
    ASSERT_NE(*window, nullptr);
}

const int kPanels[] = {RES_MAIN,    RES_ABOUT,     RES_QDSTATUS, RES_FLASH,     RES_ERROR,  RES_KMXCONNEX,
                       RES_KMXINFO, RES_KMXSTATUS, RES_SIMULATE, RES_SENTSTATS, RES_MONITOR};

// What a text widget draws its text in, and on.
bool TextColours(QWidget *w, QColor *fg, QColor *bg) {
    const QPalette &pal = w->palette();
    if (qobject_cast<QLineEdit *>(w)) {
        *fg = pal.color(QPalette::Text);
        *bg = pal.color(QPalette::Base);
    } else if (qobject_cast<QComboBox *>(w) || (qobject_cast<QAbstractButton *>(w) && w->inherits("QPushButton"))) {
        *fg = pal.color(QPalette::ButtonText);
        *bg = pal.color(QPalette::Button);
    } else if (qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w)) {
        *fg = pal.color(w->foregroundRole());
        *bg = pal.color(w->backgroundRole());
    } else {
        return false;
    }
    return true;
}

class SchemeTest : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        ToolkitUseFakeClock(10.0);
        ToolkitScriptPopups(true);
    }
    void TearDown() override {
        SetColourScheme(SCHEME_DESKTOP);
        ToolkitResetAll();
        ToolkitScriptPopups(false);
        ToolkitUseRealClock();
    }
};

// Night trades contrast for darkness: 3:1, the least for large text and
// the parts of controls; the other schemes keep 4.5:1 for all text.
TEST_P(SchemeTest, TextStandsOutFromItsBackgroundOnEveryPanel) {
    const int scheme = GetParam();
    ASSERT_EQ(SetColourScheme(scheme), 0);
    const double least = scheme == SCHEME_NIGHT ? 3.0 : 4.5;
    for (int resource : kPanels) {
        int panel = 0;
        QWidget *window = nullptr;
        ASSERT_NO_FATAL_FAILURE(LoadWithWindow(resource, &panel, &window));
        window->ensurePolished();
        for (QWidget *w : window->findChildren<QWidget *>()) {
            w->ensurePolished();
            QColor fg, bg;
            if (!w->isEnabled() || !TextColours(w, &fg, &bg) || bg.alpha() == 0) continue;
            SCOPED_TRACE(std::string(ColourSchemeName(scheme)) + " " + window->windowTitle().toStdString() + " " +
                         w->objectName().toStdString());
            EXPECT_GE(Contrast(fg, bg), least) << fg.name().toStdString() << " on " << bg.name().toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllSchemes, SchemeTest,
                         ::testing::Values(SCHEME_DESKTOP, SCHEME_DAY, SCHEME_DUSK, SCHEME_NIGHT),
                         [](const ::testing::TestParamInfo<int> &info) { return ColourSchemeName(info.param); });

class NightTest : public SchemeTest {};

// Night vision: no pixel of any panel, lamps lit included, brighter than
// the text needs, and none of them other than a red.
TEST_F(NightTest, EveryPanelStaysDarkAndRed) {
    ASSERT_EQ(SetColourScheme(SCHEME_NIGHT), 0);
    for (int resource : kPanels) {
        int panel = 0;
        QWidget *window = nullptr;
        ASSERT_NO_FATAL_FAILURE(LoadWithWindow(resource, &panel, &window));
        if (resource == RES_MAIN) {
            SetCtrlVal(panel, MAIN_RX_LED, 1);
            SetCtrlVal(panel, MAIN_TX_LED, 1);
        }
        QImage image = window->grab().toImage();
        double brightest = 0;
        int notRed = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                QColor c = image.pixelColor(x, y);
                brightest = std::max(brightest, Luminance(c));
                if (c.green() > c.red() || c.blue() > c.red()) ++notRed;
            }
        SCOPED_TRACE(window->windowTitle().toStdString());
        EXPECT_LE(brightest, 0.21);
        EXPECT_EQ(notRed, 0);
    }
}

TEST_F(NightTest, ASchemeChangeReachesWidgetsAlreadyMade) {
    int panel = LoadPanel(0, "", RES_KMXINFO);
    ASSERT_GT(panel, 0);
    QWidget *window = WindowOf(panel);
    QColor dayWindow = window->palette().color(QPalette::Window);
    ASSERT_GT(Luminance(dayWindow), 0.5);
    SetColourScheme(SCHEME_NIGHT);
    EXPECT_LT(Luminance(window->palette().color(QPalette::Window)), 0.01);
    for (QLabel *l : window->findChildren<QLabel *>()) {
        SCOPED_TRACE(l->objectName().toStdString());
        EXPECT_LT(Luminance(l->palette().color(l->backgroundRole())), 0.01);
    }
    SetColourScheme(SCHEME_DESKTOP);
    EXPECT_EQ(window->palette().color(QPalette::Window), dayWindow);
}

// Pictures of every panel in the night scheme, each at the size the screen
// gives it (QT_QPA_PLATFORM=offscreen:configfile=... sets the screen): run
// on request with QD_SCREENSHOT_DIR set and --gtest_also_run_disabled_tests.
TEST_F(NightTest, DISABLED_PicturesOfEveryPanel) {
    const char *dir = std::getenv("QD_SCREENSHOT_DIR");
    ASSERT_NE(dir, nullptr) << "QD_SCREENSHOT_DIR names the folder for the pictures";
    ASSERT_EQ(SetColourScheme(SCHEME_NIGHT), 0);
    for (int resource : kPanels) {
        int panel = 0;
        QWidget *window = nullptr;
        ASSERT_NO_FATAL_FAILURE(LoadWithWindow(resource, &panel, &window));
        window->show();
        QApplication::processEvents();
        std::string name = window->windowTitle().toStdString();
        for (char &c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
        EXPECT_TRUE(window->grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png")));
    }
}

class KeysTest : public SchemeTest {};

// A window's key, as the keyboard delivers it: the shortcuts first, then
// the focused widget.
void PressKey(QWidget *window, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    window->show();
    window->activateWindow();
    QApplication::processEvents();
    QWidget *target = window->focusWidget() ? window->focusWidget() : window;
    if (qt_sendShortcutOverrideEvent(target, 0, key, mods, QString(), false, 1)) return;
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(target, &press);
}

TEST_F(KeysTest, AMenuKeyWorksFromAFloatingPanel) {
    int main = LoadPanel(0, "", RES_MAIN);
    int floating = LoadPanel(0, "", RES_KMXINFO);
    ASSERT_GT(main, 0);
    ASSERT_GT(floating, 0);
    QAction *f6 = nullptr;
    for (QAction *a : WindowOf(main)->findChildren<QAction *>())
        if (a->shortcut() == QKeySequence(Qt::Key_F6)) f6 = a;
    ASSERT_NE(f6, nullptr);
    int triggered = 0;
    QObject::connect(f6, &QAction::triggered, [&triggered] { ++triggered; });
    DisplayPanel(main);
    PressKey(WindowOf(floating), Qt::Key_F6);
    EXPECT_EQ(triggered, 1);
}

int closes = 0;
int CountClose(int, int event, void *, int, int) {
    if (event == EVENT_CLOSE) ++closes;
    return 0;
}

TEST_F(KeysTest, EscapeClosesAFloatingPanelButNotTheMainOne) {
    int main = LoadPanel(0, "", RES_MAIN);
    int floating = LoadPanel(0, "", RES_KMXINFO);
    InstallPanelCallback(main, CountClose, nullptr);
    InstallPanelCallback(floating, CountClose, nullptr);
    closes = 0;
    PressKey(WindowOf(floating), Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
    PressKey(WindowOf(main), Qt::Key_Escape);
    EXPECT_EQ(closes, 1) << "Escape on the main panel would leave the program";
}

// Escape pressed on the pop-up once it is up, as a user would.
void EscapeOnThePopup() {
    QTimer::singleShot(50, [] {
        QWidget *up = QApplication::activeModalWidget();
        if (!up) return;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(up->focusWidget() ? up->focusWidget() : up, &press);
    });
}

TEST_F(KeysTest, EscapeAnswersAPopupNoOrCancel) {
    ToolkitScriptPopups(false);
    EscapeOnThePopup();
    EXPECT_EQ(ConfirmPopup("Question", "Go on?"), 0);
    EscapeOnThePopup();
    EXPECT_EQ(SendChangesPopup("Send", "Send these changes?"), 0);
    char reply[8] = "";
    EscapeOnThePopup();
    EXPECT_EQ(GenericMessagePopup("Port", "Which port?", "OK", "Cancel", nullptr, reply, 3), VAL_CANCEL_BUTTON);
}

TEST_F(KeysTest, TheManualIsTheUsersPart) {
    ASSERT_EQ(ShowManual(), 0);
    EXPECT_EQ(ManualShown(), 1);
    QTextBrowser *help = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->windowTitle() == "Quaydesk Help") help = qobject_cast<QTextBrowser *>(w);
    ASSERT_NE(help, nullptr);
    QString text = help->toPlainText();
    EXPECT_TRUE(text.contains("Windows and panels"));
    EXPECT_TRUE(text.contains("Where files live"));
    EXPECT_FALSE(text.contains(QRegularExpression("^Development$", QRegularExpression::MultilineOption)))
        << "the developers' part is not the user's manual";
    PressKey(help, Qt::Key_Escape);
    EXPECT_EQ(ManualShown(), 0);
}

}  // namespace
