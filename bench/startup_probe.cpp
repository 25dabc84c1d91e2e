// Start-up probe: the time from entering main to the main panel shown (its
// window exposed), for Quaydesk's own start-up and for a minimal Qt Widgets
// program showing one window. scripts/measure_startup.sh runs both.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstring>

#include "app/Toolkit.h"
#include "app/UIRMain.h"

namespace {

void WaitExposed(QWidget *w, QElapsedTimer &clock) {
    while (!(w->windowHandle() && w->windowHandle()->isExposed()) && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace

int main(int argc, char **argv) {
    QElapsedTimer clock;
    clock.start();
    bool minimal = argc > 1 && std::strcmp(argv[1], "minimal") == 0;
    if (minimal) {
        QApplication app(argc, argv);
        QWidget w;
        auto *label = new QLabel("Hello", &w);
        label->move(10, 10);
        w.resize(720, 480);
        w.show();
        WaitExposed(&w, clock);
        std::printf("minimal %.2f ms\n", clock.nsecsElapsed() / 1e6);
        return 0;
    }
    SetProjectDir("/tmp");
    if (InitCVIRTE(argc, argv) == 0) return 1;
    if (LoadQuaydeskPanels() != 0) return 1;
    OpenQuaydesk();
    QWidget *top = QApplication::activeWindow();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible()) top = w;
    if (top) WaitExposed(top, clock);
    std::printf("quaydesk %.2f ms\n", clock.nsecsElapsed() / 1e6);
    CloseQuaydesk();
    return 0;
}
