// Run time of the toolkit layer: start and end, the event loop, the clock,
// Delay, and the timer controls' ticks on their shared grid.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <cmath>

#include "app/toolkit/ToolkitInternal.h"

namespace tk {

QApplication *g_app = nullptr;
QTimer *g_scheduler = nullptr;
Clock g_clock;
std::vector<TimerRef> g_timers;

namespace {

bool g_ownApp = false;
QElapsedTimer g_realClock;
int g_quitCode = 0;
bool g_quitRequested = false;
int g_breakOnErrors = 1;

// Timers tick on a grid of their interval counted from the clock's zero, and
// a tick may run up to kEarly seconds ahead of time: timers whose intervals
// are multiples of each other then share one wake-up instead of each waking
// the program on its own, which matters on a battery.
const double kEarly = 0.0005;

int g_timerDepth = 0;
bool g_quitting = false;
bool g_inMainLoop = false;
bool g_quitUnattended = false;

}  // namespace

int TimerTickDepth() { return g_timerDepth; }
bool Quitting() { return g_quitting; }
bool QuitUnattended() { return g_quitUnattended; }
void ForgetQuit() { g_quitting = g_quitRequested = g_quitUnattended = false; }

double GridAfter(double now, double interval) {
    if (interval <= 0) return now;
    return (std::floor(now / interval + 1e-9) + 1.0) * interval;
}

void RunDueTimers() {
    // Ticks may nest: a callback that lets events run can see further ticks
    // (of other timers, and of its own once its interval has passed again).
    ++g_timerDepth;
    for (size_t i = 0; i < g_timers.size(); ++i) {
        TimerRef ref = g_timers[i];
        Control *c = CtrlOf(ref.panel, ref.control);
        if (!c || !c->isTimer || !c->timerEnabled) continue;
        double now = Timer();
        if (now + kEarly < c->nextDue) continue;
        // A late timer ticks once and then keeps its rhythm on its grid.
        c->nextDue += c->intervalS;
        if (c->nextDue <= now) c->nextDue = GridAfter(now, c->intervalS);
        if (c->callback) c->callback(ref.panel, ref.control, EVENT_TIMER_TICK, c->callbackData, 0, 0);
    }
    --g_timerDepth;
    ArmScheduler();
}

void ArmScheduler() {
    if (!g_scheduler || g_clock.fake) return;
    double now = Timer();
    double next = -1;
    for (const TimerRef &ref : g_timers) {
        Control *c = CtrlOf(ref.panel, ref.control);
        if (!c || !c->timerEnabled) continue;
        if (next < 0 || c->nextDue < next) next = c->nextDue;
    }
    if (next < 0) {
        g_scheduler->stop();
        return;
    }
    int ms = static_cast<int>(std::ceil((next - kEarly - now) * 1000.0));
    if (ms < 0) ms = 0;
    g_scheduler->start(ms);
}

void AddTimer(Panel &p, Control &c, int ms) {
    c.isTimer = true;
    c.intervalS = ms / 1000.0;
    c.nextDue = GridAfter(Timer(), c.intervalS);
    g_timers.push_back({p.handle, c.id});
}

}  // namespace tk

using namespace tk;

int InitCVIRTE(int argc, char **argv) {
    static int s_argc = 1;
    static char s_name[] = "quaydesk";
    static char *s_argv[] = {s_name, nullptr};
    (void)argc;
    (void)argv;
    if (!QApplication::instance()) {
        g_app = new QApplication(s_argc, s_argv);
        g_ownApp = true;
    } else {
        g_app = qobject_cast<QApplication *>(QApplication::instance());
        if (!g_app) return 0;
    }
    QApplication::setApplicationName("Quaydesk");
    // The desktop matches the windows with the installed entry by this name
    // (Wayland's app id; on X11 the entry's StartupWMClass names the class,
    // the application name).
    QGuiApplication::setDesktopFileName("example.quaydesk.Quaydesk");
    InstallLooks();
    // The raster engine splits every fill or line taller than about a
    // hundred pixels (a table's background, a scroll bar) into parts for the
    // global thread pool and waits for them: for the small updates this
    // program draws a few times a second, waking a thread for each part cost
    // more than drawing it. One helper thread takes all the parts.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    QApplication::setWindowIcon(ProgramIcon());
    QApplication::setQuitOnLastWindowClosed(false);
    if (!g_realClock.isValid()) g_realClock.start();
    StartEventFilter();
    if (!g_scheduler) {
        g_scheduler = new QTimer();
        g_scheduler->setSingleShot(true);
        g_scheduler->setTimerType(Qt::PreciseTimer);
        QObject::connect(g_scheduler, &QTimer::timeout, []() { RunDueTimers(); });
    }
    return 1;
}

void CloseCVIRTE(void) {
    DropAllPanels();
    delete g_scheduler;
    g_scheduler = nullptr;
    StopEventFilter();
    if (g_ownApp) {
        delete g_app;
        g_ownApp = false;
    }
    g_app = nullptr;
}

int RunUserInterface(void) {
    if (!g_app) return -1;
    g_quitting = false;
    ArmScheduler();
    // A quit asked for before the loop started (or from a nested loop)
    // still ends it.
    QTimer::singleShot(0, []() {
        if (g_quitRequested) QApplication::exit(g_quitCode);
    });
    g_inMainLoop = true;
    int code = QApplication::exec();
    g_inMainLoop = false;
    g_quitRequested = false;
    return code;
}

int QuitUserInterface(int code) {
    g_quitCode = code;
    g_quitRequested = true;
    g_quitting = true;
    // Outside the loop the request above is enough: Qt's exit would also
    // make every modal loop opened before the main one return at once.
    if (g_inMainLoop) QApplication::exit(code);
    return 0;
}

int QuitUserInterfaceUnattended(int code) {
    g_quitUnattended = true;
    // Before the main loop runs, a pop-up of the start-up (a port that
    // would not open) waits in a loop of its own, which the request alone
    // does not end: nobody is there to answer it, so it is closed.
    if (!g_inMainLoop && g_app)
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible() && dialog->isModal())
                dialog->reject();
    return QuitUserInterface(code);
}

int ProcessSystemEvents(void) {
    if (!g_app) return 0;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    RunDueTimers();
    return 0;
}

int ProcessDrawEvents(void) {
    if (!g_app) return 0;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return 0;
}

int PostDeferredCall(DeferredCallbackPtr function, void *callbackData) {
    if (!g_app || !function) return -1;
    QMetaObject::invokeMethod(
        g_app, [function, callbackData] { function(callbackData); }, Qt::QueuedConnection);
    return 0;
}

int Delay(double seconds) {
    double end = Timer() + seconds;
    if (g_clock.fake) {
        // On the fake clock a delay moves time itself, in 1 ms steps, so
        // that the ticks due meanwhile run in order.
        while (g_clock.fakeSeconds + 1e-9 < end) {
            double step = end - g_clock.fakeSeconds;
            if (step > 0.001) step = 0.001;
            g_clock.fakeSeconds += step;
            ProcessSystemEvents();
        }
        return 0;
    }
    // Events run while time is left; once it is up after a sleep the delay
    // returns at once, not after one more pass of events (a redraw can take
    // a millisecond, which a reopen half a second after an acknowledgement
    // would wait for).
    for (;;) {
        ProcessSystemEvents();
        double left = end - Timer();
        if (left <= 0) break;
        QThread::usleep(static_cast<unsigned long>(left > 0.002 ? 1000 : left * 1e6));
        if (Timer() >= end) break;
    }
    return 0;
}

double Timer(void) {
    if (g_clock.fake) return g_clock.fakeSeconds;
    if (!g_realClock.isValid()) g_realClock.start();
    return g_clock.realOffset + g_realClock.nsecsElapsed() / 1e9;
}

int DisableBreakOnLibraryErrors(void) {
    int was = g_breakOnErrors;
    g_breakOnErrors = 0;
    return was;
}

int EnableBreakOnLibraryErrors(void) {
    int was = g_breakOnErrors;
    g_breakOnErrors = 1;
    return was;
}
