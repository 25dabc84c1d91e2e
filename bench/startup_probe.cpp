// Start-up probe: the time from entering main to the main panel shown (its
// window exposed), for Quaydesk's own start-up and for a minimal Qt Widgets
// program showing one window, and the resident memory at that moment.
// scripts/measure_startup.sh runs both. Prints "NAME MS ms RSS MB".
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/UIRMain.h"
#include "app/toolkit/Toolkit.h"

namespace {

void WaitExposed(QWidget *w, QElapsedTimer &clock) {
    while (!(w->windowHandle() && w->windowHandle()->isExposed()) && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Resident memory in MB (VmRSS), 0 when it cannot be read.
double ResidentMb(void) {
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    double kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::atof(line + 6);
    std::fclose(f);
    return kb / 1024.0;
}

// With QD_SMAPS=FILE, a copy of the memory map with each mapping's resident
// size, for finding where the memory goes (compare the two programs' maps).
void KeepMemoryMap(void) {
    const char *to = std::getenv("QD_SMAPS");
    if (!to) return;
    FILE *in = std::fopen("/proc/self/smaps", "r");
    FILE *out = std::fopen(to, "w");
    char buf[4096];
    size_t n;
    while (in && out && (n = std::fread(buf, 1, sizeof buf, in)) > 0) std::fwrite(buf, 1, n, out);
    if (in) std::fclose(in);
    if (out) std::fclose(out);
}

}  // namespace

int main(int argc, char **argv) {
    QElapsedTimer clock;
    clock.start();
    bool minimal = argc > 1 && std::strcmp(argv[1], "minimal") == 0;
    if (minimal) {
        QApplication app(argc, argv);
        if (std::getenv("QD_PHASES")) std::fprintf(stderr, "bare: application %7.2f ms\n", clock.nsecsElapsed() / 1e6);
        QWidget w;
        auto *label = new QLabel("Hello", &w);
        label->move(10, 10);
        w.resize(720, 480);
        if (std::getenv("QD_PHASES")) std::fprintf(stderr, "bare: made %7.2f ms\n", clock.nsecsElapsed() / 1e6);
        w.show();
        WaitExposed(&w, clock);
        double ms = clock.nsecsElapsed() / 1e6;
        std::printf("minimal %.2f ms %.1f MB\n", ms, ResidentMb());
        KeepMemoryMap();
        return 0;
    }
    // A program directory of its own: a configuration file left in a shared
    // folder could name a port to open and stop start-up on its error.
    char dir[] = "/tmp/quaydesk-startup-probe-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    SetProjectDir(dir);
    // With QD_PHASES, the time at the end of each start-up step.
    const bool phases = std::getenv("QD_PHASES") != nullptr;
    auto phase = [&](const char *name) {
        if (phases) std::fprintf(stderr, "%-22s %7.2f ms\n", name, clock.nsecsElapsed() / 1e6);
    };
    phase("main");
    if (InitCVIRTE(argc, argv) == 0) return 1;
    phase("application");
    RegisterQuaydeskModules();
    if (LoadQuaydeskPanels() != 0) return 1;
    phase("panels loaded");
    OpenQuaydesk();
    phase("program opened");
    QWidget *top = QApplication::activeWindow();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible()) top = w;
    if (top) WaitExposed(top, clock);
    double ms = clock.nsecsElapsed() / 1e6;
    phase("main panel exposed");
    std::printf("quaydesk %.2f ms %.1f MB\n", ms, ResidentMb());
    KeepMemoryMap();
    if (std::getenv("QD_EXIT_AT_SHOWN")) std::exit(0);  // what is live now shows as leaked

    CloseQuaydesk();
    std::string rm = std::string("rm -rf ") + dir;
    int r = std::system(rm.c_str());
    (void)r;
    return 0;
}
