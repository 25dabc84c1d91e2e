// Panel attributes: a panel's place, size, visibility, dimming and title,
// kept for a panel not built yet; and the screen's metrics the placing of
// panels reads.
#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <algorithm>

#include "app/toolkit/PanelFit.h"
#include "app/toolkit/ToolkitInternal.h"

using namespace tk;

int SetPanelPos(int panel, int top, int left) {
    Panel *p = PanelOf(panel);
    if (p && !p->built) {
        // Kept for when the panel is built.
        p->lastSetPos = QPoint(left, top);
        p->hasKeptPos = true;
        return 0;
    }
    if (!p || !p->window) return -1;
    QRect g = p->window->geometry();
    p->lastSetPos = QPoint(left, top);
    p->window->setGeometry(left, top, g.width(), g.height());
    return 0;
}

int SetPanelSize(int panel, int height, int width) {
    Panel *p = BuiltPanelOf(panel);
    if (!p || !p->window) return -1;
    if (!p->scroll) return 0;
    QSize room = ScreenRoom(p->window);
    QSize least = p->window->minimumSizeHint().expandedTo(QSize(160, 120));
    p->lastSetSize = QSize(std::clamp(width, least.width(), std::max(least.width(), room.width())),
                           std::clamp(height, least.height(), std::max(least.height(), room.height())));
    p->window->resize(p->lastSetSize);
    return 0;
}

int GetPanelAttribute(int panel, int attribute, int *value) {
    Panel *p = PanelOf(panel);
    if (p && !p->built && value) {
        // A panel not built yet is not shown, and stands where it was put.
        if (attribute == ATTR_VISIBLE) {
            *value = 0;
            return 0;
        }
        if (p->hasKeptPos && (attribute == ATTR_TOP || attribute == ATTR_LEFT)) {
            *value = attribute == ATTR_TOP ? p->lastSetPos.y() : p->lastSetPos.x();
            return 0;
        }
    }
    p = BuiltPanelOf(panel);
    if (!p || !p->window || !value) return -1;
    QRect g = p->window->geometry();
    switch (attribute) {
        case ATTR_TOP: *value = g.top(); return 0;
        case ATTR_LEFT: *value = g.left(); return 0;
        // The whole client area, menu bar included, so that top + height is
        // the panel's bottom edge.
        case ATTR_WIDTH: *value = g.width(); return 0;
        case ATTR_HEIGHT: *value = g.height(); return 0;
        // The narrowest width to set that keeps every caption and field of
        // the design whole.
        case ATTR_MIN_WIDTH: *value = std::max(0, p->content->minimumSizeHint().width()); return 0;
        case ATTR_VISIBLE: *value = p->window->isVisible() ? 1 : 0; return 0;
        case ATTR_DIMMED: *value = p->window->isEnabled() ? 0 : 1; return 0;
        default: return -1;
    }
}

int GetPanelAttribute(int panel, int attribute, char *text, int size) {
    Panel *p = BuiltPanelOf(panel);
    if (!p || !p->window) return -1;
    if (attribute != ATTR_TITLE) return -1;
    CopyText(text, size, p->window->windowTitle());
    return 0;
}

int SetPanelAttribute(int panel, int attribute, int value) {
    if (attribute == ATTR_VISIBLE && !value) return HidePanel(panel);
    Panel *p = BuiltPanelOf(panel);
    if (!p || !p->window) return -1;
    QRect g = p->window->geometry();
    switch (attribute) {
        case ATTR_TOP: return SetPanelPos(panel, value, g.left());
        case ATTR_LEFT: return SetPanelPos(panel, g.top(), value);
        case ATTR_WIDTH:
            p->content->setFixedWidth(value);
            // Captions that wrap at the new width make the panel taller:
            // the size read back at once must be the final one.
            if (p->content->hasHeightForWidth()) p->content->setMinimumHeight(p->content->heightForWidth(value));
            FitWindowToScreen(*p);
            return 0;
        case ATTR_HEIGHT:
            // A design that scrolls keeps the height as its least: the
            // window may be taller, and the design follows it.
            if (p->scroll && !p->content->layout())
                p->content->setMinimumHeight(value);
            else
                p->content->setFixedHeight(value);
            FitWindowToScreen(*p);
            return 0;
        case ATTR_VISIBLE: return value ? DisplayPanel(panel) : HidePanel(panel);
        case ATTR_DIMMED: p->window->setEnabled(!value); return 0;
        default: return -1;
    }
}

int SetPanelAttribute(int panel, int attribute, const char *text) {
    Panel *p = BuiltPanelOf(panel);
    if (!p || !p->window || attribute != ATTR_TITLE) return -1;
    p->window->setWindowTitle(Latin(text));
    return 0;
}

int GetScreenMetric(int index) {
    if (index == SCREEN_AREA_WIDTH || index == SCREEN_AREA_HEIGHT) {
        QScreen *screen = g_app ? QGuiApplication::primaryScreen() : nullptr;
        if (!screen) return 0;
        QRect area = screen->availableGeometry();
        return index == SCREEN_AREA_WIDTH ? area.right() + 1 : area.bottom() + 1;
    }
    if (index != SCREEN_CAPTION_HEIGHT) return 0;
    if (g_captionOverride >= 0) return g_captionOverride;
    for (Panel &p : g_panels) {
        if (p.handle && p.window && p.window->isVisible()) {
            int h = p.window->geometry().top() - p.window->frameGeometry().top();
            if (h > 0) return h;
        }
    }
    if (g_app) return QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    return 0;
}
