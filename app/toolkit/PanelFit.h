// Panels and the screen: the size a panel's window takes, its scroll area,
// its place kept on the screen, and the widgets of a design laid out by
// positions following the panel's size.
#pragma once

#include <QSize>

class QVBoxLayout;
class QWidget;

namespace tk {

struct Panel;

// The window a panel's design shows in: the design itself, or (a panel
// with a menu bar, or one larger than the screen) a window holding it, in
// a scroll area where it scrolls. Sets the panel's window and scroll area;
// returns the layout of the window made, or nullptr.
QVBoxLayout *FrameDesign(Panel &p, QWidget *content, bool hasMenu);
// The window at its design's size, or as large as the screen's free area
// allows when that is smaller.
void FitWindowToScreen(Panel &p);
// The screen's free area less the window's frame and title bar (as the
// window system draws them once it is shown): the most a client area takes.
QSize ScreenRoom(const QWidget *window);
// A panel placed beyond the screen is brought back within it.
void KeepOnScreen(Panel &p);
// The widgets of a design laid out by positions moved and grown by the
// share of the panel's size beyond its design their qdFollow gives them.
void FollowDesignSize(QWidget *content);

}  // namespace tk
