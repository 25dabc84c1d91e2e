// The user's manual in a help window of its own: the README's user part,
// compiled in (cmake/Manual.cmake), shown as a document with its headings
// and links. Built when first asked for.
#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeySequence>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>

#include "app/toolkit/ToolkitInternal.h"

extern const unsigned char kManualText[];

namespace {

QPointer<QTextBrowser> g_help;

QTextBrowser *BuildHelpWindow() {
    auto *view = new QTextBrowser();
    view->setWindowTitle("Quaydesk Help");
    view->setAccessibleName("Quaydesk Help");
    view->setWindowFlag(Qt::Window, true);
    view->setAttribute(Qt::WA_DeleteOnClose, false);
    view->setMarkdown(QString::fromUtf8(reinterpret_cast<const char *>(kManualText)));
    // A web address goes to the desktop's browser; a link into the manual
    // scrolls to it; a file of the source tree is not there to open.
    view->setOpenLinks(false);
    QObject::connect(view, &QTextBrowser::anchorClicked, view, [view](const QUrl &url) {
        if (url.scheme() == "http" || url.scheme() == "https" || url.scheme() == "mailto")
            QDesktopServices::openUrl(url);
        else if (url.hasFragment() && url.path().isEmpty())
            view->scrollToAnchor(url.fragment());
    });
    auto *close = new QShortcut(QKeySequence(Qt::Key_Escape), view);
    QObject::connect(close, &QShortcut::activated, view, &QWidget::close);
    QRect area = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                  : QRect(0, 0, 800, 600);
    QSize size(qMin(760, area.width() - 40), qMin(720, area.height() - 60));
    view->setGeometry(QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size));
    return view;
}

}  // namespace

namespace tk {

void DropHelpWindow() {
    delete g_help.data();
    g_help = nullptr;
}

}  // namespace tk

int ShowManual(void) {
    if (!tk::g_app) return -1;
    if (!g_help) g_help = BuildHelpWindow();
    g_help->show();
    g_help->raise();
    g_help->activateWindow();
    return 0;
}

int ManualShown(void) { return g_help && g_help->isVisible() ? 1 : 0; }
