// Panels and the screen: a panel's window fitted to the screen's free
// area, scrolling where its design is larger, kept on the screen when
// shown, and a design laid out by positions following its panel's size.
#include "app/toolkit/PanelFit.h"

#include <QApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "app/toolkit/ToolkitInternal.h"

namespace tk {

namespace {

bool FitsScreen(QSize size) {
    QSize room = tk::ScreenRoom(nullptr);
    return size.width() <= room.width() && size.height() <= room.height();
}

}  // namespace

// A design laid out by positions follows its panel's size where its widgets
// say so in the property qdFollow, "x:1 w:0.5 h:1": the share of the width
// (x, w) or height (y, h) the panel has beyond its design by which the
// widget moves (x, y) or grows (w, h). What was added is kept in qdFollowed,
// so that places the program sets (a page moved up) stay its own.
void FollowDesignSize(QWidget *content) {
    if (!content || content->layout()) return;
    const QSize design = content->minimumSize();
    const int extraWidth = std::max(0, content->width() - design.width());
    const int extraHeight = std::max(0, content->height() - design.height());
    for (QObject *o : content->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        if (!w) continue;
        const QString rule = w->property("qdFollow").toString();
        if (rule.isEmpty()) continue;
        double share[4] = {0, 0, 0, 0};  // x, y, w, h
        for (const QString &part : rule.split(' ', Qt::SkipEmptyParts)) {
            int at = QStringLiteral("xywh").indexOf(part.left(1));
            if (at >= 0 && part.size() > 2 && part[1] == ':') share[at] = part.mid(2).toDouble();
        }
        const QRect now(qRound(share[0] * extraWidth), qRound(share[1] * extraHeight), qRound(share[2] * extraWidth),
                        qRound(share[3] * extraHeight));
        const QRect was = w->property("qdFollowed").toRect();
        const QRect g = w->geometry();
        w->setGeometry(g.x() - was.x() + now.x(), g.y() - was.y() + now.y(), g.width() - was.width() + now.width(),
                       g.height() - was.height() + now.height());
        w->setProperty("qdFollowed", now);
    }
}

// A panel placed beyond the screen (a smaller screen than the one its
// position was made on) is brought back within it when shown.
void KeepOnScreen(Panel &p) {
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect area = screen->availableGeometry();
    QRect g = p.window->geometry();
    int left = qBound(area.left(), g.left(), qMax(area.left(), area.right() - g.width()));
    int top = qBound(area.top(), g.top(), qMax(area.top(), area.bottom() - g.height()));
    if (left != g.left() || top != g.top()) {
        p.lastSetPos = QPoint(left, top);
        p.window->setGeometry(left, top, g.width(), g.height());
    }
}

QSize ScreenRoom(const QWidget *window) {
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    QRect area = screen->availableGeometry();
    // The frame as the window system draws it once a window is shown,
    // else the title bar the style gives and a frame of 3 pixels.
    int left = 3, right = 3, top = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight) + 3, bottom = 4;
    if (window && window->isVisible() && window->frameGeometry() != window->geometry()) {
        QRect f = window->frameGeometry(), g = window->geometry();
        left = g.left() - f.left();
        right = f.right() - g.right();
        top = g.top() - f.top();
        bottom = f.bottom() - g.bottom();
    }
    return QSize(std::max(1, area.width() - left - right), std::max(1, area.height() - top - bottom));
}

void FitWindowToScreen(Panel &p) {
    if (!p.window) return;
    if (!p.scroll || !p.content) {
        p.window->adjustSize();
        return;
    }
    // The design's whole size and what the window holds around it (menu
    // bar, status bar), then no more than the screen takes; a side that
    // scrolls makes room for its scroll bar on the other.
    QSize design = p.content->minimumSize().expandedTo(p.content->sizeHint());
    int around = 0;
    if (QLayout *l = p.window->layout()) {
        if (l->menuBar()) around += l->menuBar()->sizeHint().height();
        for (int i = 0; i < l->count(); ++i) {
            QWidget *w = l->itemAt(i)->widget();
            if (w && w != p.scroll) around += w->sizeHint().height();
        }
    }
    const QSize room = ScreenRoom(p.window);
    const int bar = p.window->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    int width = design.width(), height = design.height() + around;
    if (height > room.height()) width += bar;
    if (width > room.width()) height += bar;
    p.lastSetSize = QSize(std::min(width, room.width()), std::min(height, room.height()));
    p.window->resize(p.lastSetSize);
}

QVBoxLayout *FrameDesign(Panel &p, QWidget *content, bool hasMenu) {
    // The main panel scrolls in a window smaller than its design (a small
    // screen, or as the user sized it); another panel only where the
    // screen is smaller than it.
    bool scrolls = hasMenu || !FitsScreen(content->size());
    if (!hasMenu && !scrolls) {
        p.window = content;
        return nullptr;
    }
    auto *window = new QWidget();
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (scrolls) {
        QPoint at = content->pos();
        auto *area = new QScrollArea();
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        area->setWidget(content);
        layout->addWidget(area);
        p.scroll = area;
        window->move(at);
    } else {
        layout->addWidget(content);
    }
    p.window = window;
    return layout;
}

}  // namespace tk
