// The program's looks, drawn by a proxy over the platform's style rather
// than by style sheets: a style sheet anywhere puts every widget under it
// through Qt's style-sheet engine, which costs start-up time and a few MB.
//
// A widget asks for a look with the design property "qdLook":
//   tab        page selector: raised tab, the shown page (attr610 = 0) white and bold
//   pageFrame  the frame of a page: white, with a thin grey border
//   banner     a notice label: pale yellow, bordered, bold
//   statusText the main panel's status line
//   error, muted  red or grey text
//   plain      a read-only box drawn on the panel's own background
// Besides, a ring, list or switch whose value the unit has not confirmed
// (attr630 = 1) is marked in orange, and every progress bar is drawn flat
// and light.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>

#include "app/toolkit/ToolkitInternal.h"

namespace {

// The colours of the looks, worked out from the palette in force (the
// desktop's, or a scheme's) so that a dark palette gets light marks and a
// light one dark marks. The accents keep their meaning across schemes:
// orange for an edit the unit has not confirmed, yellow for a notice, red for
// an error; the night scheme keeps them in reds and ambers.
struct LookColours {
    QColor frameLine, tabFace, tabHover, tabText, tabFocus, tabShownFace, tabShownLine, ink;
    QColor unsentLine, unsentFace, unsentButton, unsentText;
    QColor bannerFace, bannerText, bannerLine;
    QColor error, muted;
    QColor barBase, barChunk, barText, barDisabledText, barDisabledBase, barDisabledChunk;
    QColor chevron;
};

int g_scheme = SCHEME_DESKTOP;
QPalette *g_desktopPalette = nullptr;  // the palette the desktop gave, kept for the Desktop scheme

QColor Mix(const QColor &a, const QColor &b, double t) {
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

bool IsDark(const QPalette &pal) { return pal.color(QPalette::Window).lightness() < 128; }

LookColours ColoursFor(const QPalette &pal) {
    LookColours c;
    const QColor window = pal.color(QPalette::Window), base = pal.color(QPalette::Base);
    const QColor text = pal.color(QPalette::WindowText), button = pal.color(QPalette::Button);
    const bool dark = IsDark(pal), night = g_scheme == SCHEME_NIGHT;
    c.ink = text;
    c.frameLine = Mix(window, text, dark ? 0.40 : 0.32);
    c.tabFace = Mix(window, text, 0.08);
    c.tabHover = Mix(window, text, 0.03);
    c.tabText = Mix(text, window, 0.15);
    c.tabFocus = pal.color(QPalette::Link);
    c.tabShownFace = base;
    c.tabShownLine = pal.color(QPalette::Highlight);
    if (night) {
        c.tabShownLine = text;
        c.tabFocus = Mix(text, QColor(0xff, 0x50, 0x30), 0.3);
    } else if (dark) {
        c.tabShownLine = Mix(pal.color(QPalette::Highlight), text, 0.3);
    }
    const QColor unsent = night ? QColor(0xc0, 0x50, 0x10) : dark ? QColor(0xff, 0xa7, 0x26) : QColor(0xe0, 0x8a, 0x00);
    c.unsentLine = unsent;
    c.unsentFace = Mix(base, unsent, dark ? 0.22 : 0.14);
    c.unsentButton = Mix(button, unsent, dark ? 0.30 : 0.25);  // the platform style lightens a button's face
    c.unsentText = night ? QColor(0xd0, 0x50, 0x18) : dark ? QColor(0xff, 0xc0, 0x60) : QColor(0xa3, 0x5a, 0x00);
    const QColor notice = night ? QColor(0x90, 0x30, 0x10) : QColor(0xd8, 0xb8, 0x00);
    c.bannerLine = notice;
    c.bannerFace = Mix(window, notice, dark ? 0.18 : 0.20);
    c.bannerText = night ? text : dark ? QColor(0xff, 0xe6, 0x8a) : QColor(0x4a, 0x3b, 0x00);
    c.error = night ? QColor(0xdc, 0x3a, 0x26) : dark ? QColor(0xff, 0x8a, 0x80) : QColor(0xb7, 0x1c, 0x1c);
    c.muted = Mix(text, window, night ? 0.12 : dark ? 0.28 : 0.38);
    c.barBase = base;
    c.barChunk = Mix(base, night ? text : pal.color(QPalette::Highlight), dark ? 0.45 : 0.35);
    c.barText = text;
    c.barDisabledText = pal.color(QPalette::Disabled, QPalette::WindowText);
    c.barDisabledBase = Mix(base, window, 0.5);
    c.barDisabledChunk = Mix(base, text, 0.12);
    c.chevron = Mix(text, window, 0.2);
    return c;
}

LookColours g_colours;  // of the palette in force, renewed with it

// The schemes' palettes. Day: a crisp light palette for a bright cabin;
// dusk: muted greys, no white; night: red on black at a brightness that
// keeps the eyes dark-adapted.
struct SchemeColours {
    QRgb window, windowText, base, alternateBase, button, buttonText, highlight, highlightedText;
    QRgb light, midlight, mid, dark, shadow, link, placeholder, disabledText, tipBase, tipText;
};

const SchemeColours kSchemes[SCHEME_COUNT] = {
    {},  // Desktop: the desktop's own
    {0xf4f6f8, 0x101820, 0xffffff, 0xeef1f4, 0xe6eaee, 0x101820, 0x1565c0, 0xffffff, 0xffffff, 0xf0f2f4, 0xa9b2bb,
     0x7d8791, 0x404850, 0x0d47a1, 0x5a6570, 0x7d8791, 0xffffe8, 0x101820},
    {0x2b3036, 0xd8dde2, 0x22262b, 0x2f353b, 0x363c43, 0xd8dde2, 0x3d6a99, 0xf0f4f8, 0x4a525a, 0x3e454c, 0x5a636c,
     0x1a1d21, 0x0c0e10, 0x8ab4f8, 0x8f98a1, 0x77808a, 0x363c43, 0xd8dde2},
    {0x060000, 0xc83020, 0x140300, 0x180400, 0x1c0402, 0xc83020, 0x4a0e06, 0xe03a26, 0x2c0804, 0x240604, 0x3c0c06,
     0x120200, 0x000000, 0xd84030, 0x8a2418, 0x601810, 0x1c0402, 0xc83020},
};

QPalette SchemePalette(int scheme) {
    if (scheme == SCHEME_DESKTOP) return g_desktopPalette ? *g_desktopPalette : QPalette();
    const SchemeColours &s = kSchemes[scheme];
    QPalette pal(QColor(s.buttonText), QColor(s.button), QColor(s.light), QColor(s.dark), QColor(s.mid),
                 QColor(s.windowText), QColor(s.light), QColor(s.base), QColor(s.window));
    pal.setColor(QPalette::Midlight, QColor(s.midlight));
    pal.setColor(QPalette::Shadow, QColor(s.shadow));
    pal.setColor(QPalette::AlternateBase, QColor(s.alternateBase));
    pal.setColor(QPalette::Highlight, QColor(s.highlight));
    pal.setColor(QPalette::HighlightedText, QColor(s.highlightedText));
    pal.setColor(QPalette::Link, QColor(s.link));
    pal.setColor(QPalette::LinkVisited, QColor(s.link));
    pal.setColor(QPalette::PlaceholderText, QColor(s.placeholder));
    pal.setColor(QPalette::ToolTipBase, QColor(s.tipBase));
    pal.setColor(QPalette::ToolTipText, QColor(s.tipText));
    pal.setColor(QPalette::BrightText, QColor(s.highlightedText));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(QPalette::Disabled, role, QColor(s.disabledText));
    pal.setColor(QPalette::Disabled, QPalette::Highlight, QColor(s.mid));
    return pal;
}

QString LookOf(const QWidget *w) { return w ? w->property("qdLook").toString() : QString(); }

bool Unsent(const QWidget *w) { return w && w->property("attr630").toInt() == 1; }

bool ShownTab(const QWidget *w) {
    QVariant mark = w ? w->property("attr610") : QVariant();
    return mark.isValid() && mark.toInt() == 0;
}

// Bold on or off, leaving the rest of the widget's font as designed.
void SetBold(QWidget *w, bool bold) {
    if (w->font().bold() == bold) return;
    QFont f = w->font();
    f.setBold(bold);
    w->setFont(f);
}

class LookStyle : public QProxyStyle {
  public:
    void polish(QWidget *w) override {
        QProxyStyle::polish(w);
        ApplyLook(w);
    }
    using QProxyStyle::polish;

    // The menu bar asks for its extension button's icon when it is made. The
    // platform style loads it from an image file, and the first image read
    // loads every image-format plugin; a drawn chevron costs nothing.
    QIcon standardIcon(StandardPixmap sp, const QStyleOption *opt, const QWidget *w) const override {
        if (sp == SP_ToolBarHorizontalExtensionButton || sp == SP_ToolBarVerticalExtensionButton)
            return ExtensionIcon(sp == SP_ToolBarVerticalExtensionButton);
        return QProxyStyle::standardIcon(sp, opt, w);
    }

    void drawPrimitive(PrimitiveElement pe, const QStyleOption *opt, QPainter *p, const QWidget *w) const override {
        if (pe == PE_Frame || pe == PE_FrameLineEdit) {
            QString look = LookOf(w);
            if (look == "pageFrame") {
                p->fillRect(opt->rect, g_colours.tabShownFace);
                Outline(p, opt->rect, g_colours.frameLine, 1);
                return;
            }
            if (look == "banner") {
                Outline(p, opt->rect, g_colours.bannerLine, 1);
                return;
            }
            if (Unsent(w)) {
                QProxyStyle::drawPrimitive(pe, opt, p, w);
                Outline(p, opt->rect, g_colours.unsentLine, 2);
                return;
            }
        }
        // On a dark palette the platform style draws frames and check marks
        // outlines darker than the window, where they vanish: they are
        // outlined in the frame colour.
        if (IsDark(opt->palette)) {
            if (pe == PE_IndicatorCheckBox || pe == PE_IndicatorItemViewItemCheck) {
                QProxyStyle::drawPrimitive(pe, opt, p, w);
                Outline(p, opt->rect, g_colours.frameLine, 1);
                return;
            }
            if (pe == PE_FrameLineEdit || (pe == PE_Frame && LookOf(w) != "plain")) {
                QProxyStyle::drawPrimitive(pe, opt, p, w);
                Outline(p, opt->rect, g_colours.frameLine, 1);
                return;
            }
        }
        if (pe == PE_FrameGroupBox) {
            DrawGroupFrame(opt, p, w);
            return;
        }
        if (pe == PE_FrameFocusRect && LookOf(w) == "tab") return;  // the label is underlined instead
        QProxyStyle::drawPrimitive(pe, opt, p, w);
    }

    void drawControl(ControlElement ce, const QStyleOption *opt, QPainter *p, const QWidget *w) const override {
        if (LookOf(w) == "tab") {
            if (ce == CE_PushButtonBevel) {
                DrawTab(opt, p, w);
                return;
            }
            if (ce == CE_PushButtonLabel) {
                QStyleOptionButton label;
                if (auto *b = qstyleoption_cast<const QStyleOptionButton *>(opt)) label = *b;
                bool focus = opt->state & State_HasFocus;
                label.palette.setColor(QPalette::ButtonText, focus         ? g_colours.tabFocus
                                                             : ShownTab(w) ? g_colours.ink
                                                                           : g_colours.tabText);
                label.state &= ~(State_Sunken | State_On);  // no press shift
                p->save();
                QFont f = p->font();
                f.setUnderline(focus);
                p->setFont(f);
                QProxyStyle::drawControl(ce, &label, p, w);
                p->restore();
                return;
            }
        }
        QProxyStyle::drawControl(ce, opt, p, w);
    }

    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex *opt, QPainter *p,
                            const QWidget *w) const override {
        QProxyStyle::drawComplexControl(cc, opt, p, w);
        if (cc == CC_ComboBox && Unsent(w)) Outline(p, opt->rect, g_colours.unsentLine, 2);
    }

  private:
    static QIcon ExtensionIcon(bool vertical) {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(g_colours.chevron, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (vertical) {
            p.translate(16, 0);
            p.rotate(90);
        }
        for (qreal x : {4.0, 9.0}) {  // two chevrons pointing right
            const QPointF chevron[3] = {QPointF(x, 4), QPointF(x + 3.5, 8), QPointF(x, 12)};
            p.drawPolyline(chevron, 3);
        }
        p.end();
        return QIcon(pixmap);
    }

    // A group box's frame as the platform style draws it (a faint sunk
    // panel), without loading the image it draws it from: the first image
    // read loads every image-format plugin.
    void DrawGroupFrame(const QStyleOption *opt, QPainter *p, const QWidget *w) const {
        int topMargin = 3;
        auto *box = qobject_cast<const QGroupBox *>(w);
        if (!box || box->isCheckable() || !box->title().isEmpty())
            topMargin += qMax(proxy()->pixelMetric(PM_ExclusiveIndicatorHeight, opt, w), opt->fontMetrics.height());
        QRectF r = QRectF(opt->rect.adjusted(1, topMargin + 1, 0, 0)).adjusted(0.5, 0.5, -0.5, -0.5);
        p->save();
        p->setRenderHint(QPainter::Antialiasing, true);
        QColor ink = g_colours.ink;
        ink.setAlpha(IsDark(w ? w->palette() : QApplication::palette()) ? 60 : 27);
        p->setPen(ink);
        ink.setAlpha(3);
        p->setBrush(ink);
        p->drawRoundedRect(r, 2, 2);
        ink.setAlpha(4);
        p->setPen(ink);
        p->setBrush(Qt::NoBrush);
        p->drawRect(r.adjusted(1, 1, -1, -1));
        p->restore();
    }

    static void Outline(QPainter *p, const QRect &r, const QColor &c, int width) {
        p->save();
        p->setRenderHint(QPainter::Antialiasing, false);
        for (int i = 0; i < width; ++i) {
            p->setPen(c);
            p->setBrush(Qt::NoBrush);
            p->drawRect(r.adjusted(i, i, -1 - i, -1 - i));
        }
        p->restore();
    }

    // A tab rounded at the top, open at the bottom onto its page; the shown
    // page's tab is white with a blue line along its top.
    static void DrawTab(const QStyleOption *opt, QPainter *p, const QWidget *w) {
        bool shown = ShownTab(w);
        QRectF r = QRectF(opt->rect).adjusted(0.5, 0.5, -0.5, 0.5);
        const qreal radius = 6;
        QPainterPath path;
        path.moveTo(r.left(), r.bottom());
        path.lineTo(r.left(), r.top() + radius);
        path.quadTo(r.left(), r.top(), r.left() + radius, r.top());
        path.lineTo(r.right() - radius, r.top());
        path.quadTo(r.right(), r.top(), r.right(), r.top() + radius);
        path.lineTo(r.right(), r.bottom());
        p->save();
        p->setRenderHint(QPainter::Antialiasing, true);
        QColor face = shown                            ? g_colours.tabShownFace
                      : (opt->state & State_MouseOver) ? g_colours.tabHover
                                                       : g_colours.tabFace;
        p->fillPath(path, face);
        p->setPen(QPen(g_colours.frameLine, 1));
        p->drawPath(path);
        if (shown) {
            p->setClipPath(path);
            p->fillRect(QRectF(r.left(), r.top(), r.width(), 3), g_colours.tabShownLine);
        }
        p->restore();
    }

    static void ApplyLook(QWidget *w) {
        QString look = LookOf(w);
        if (look == "tab") {
            SetBold(w, ShownTab(w));
        } else if (look == "banner") {
            QPalette pal;
            pal.setColor(QPalette::Window, g_colours.bannerFace);
            pal.setColor(QPalette::WindowText, g_colours.bannerText);
            w->setPalette(pal);
            w->setAutoFillBackground(true);
            SetBold(w, true);
            if (auto *label = qobject_cast<QLabel *>(w)) {
                label->setFrameShape(QFrame::StyledPanel);
                label->setMargin(4);
            }
        } else if (look == "statusText" || look == "error" || look == "muted") {
            QPalette pal;
            pal.setColor(QPalette::WindowText, look == "error"   ? g_colours.error
                                               : look == "muted" ? g_colours.muted
                                                                 : g_colours.ink);
            w->setPalette(pal);
            if (look == "statusText") w->setContentsMargins(8, 2, 8, 2);
        } else if (look == "plain") {
            QPalette pal;
            pal.setColor(QPalette::Base, Qt::transparent);
            w->setPalette(pal);
        } else if (auto *bar = qobject_cast<QProgressBar *>(w)) {
            QPalette pal;
            pal.setColor(QPalette::Base, g_colours.barBase);
            // A bar may carry a fill colour of its own (a load past its
            // limit), as the scheme shows it.
            QVariant fill = bar->property("qdBarColor");
            pal.setColor(QPalette::Highlight, fill.isValid()
                                                  ? tk::SchemeColour(QColor::fromRgb(static_cast<QRgb>(fill.toInt())))
                                                  : g_colours.barChunk);
            pal.setColor(QPalette::Text, g_colours.barText);
            pal.setColor(QPalette::HighlightedText, g_colours.barText);
            pal.setColor(QPalette::Disabled, QPalette::Text, g_colours.barDisabledText);
            pal.setColor(QPalette::Disabled, QPalette::HighlightedText, g_colours.barDisabledText);
            pal.setColor(QPalette::Disabled, QPalette::Base, g_colours.barDisabledBase);
            pal.setColor(QPalette::Disabled, QPalette::Highlight, g_colours.barDisabledChunk);
            bar->setPalette(pal);
            bar->setAlignment(Qt::AlignCenter);
        } else if (qobject_cast<QComboBox *>(w) || qobject_cast<QListWidget *>(w)) {
            QPalette pal;  // empty: back to the inherited colours
            if (Unsent(w)) {
                pal.setColor(QPalette::Base, g_colours.unsentFace);
                pal.setColor(QPalette::Button, g_colours.unsentButton);
            }
            if (Unsent(w) || w->testAttribute(Qt::WA_SetPalette)) w->setPalette(pal);
        } else if (qobject_cast<QCheckBox *>(w)) {
            QPalette pal;
            if (Unsent(w)) pal.setColor(QPalette::WindowText, g_colours.unsentText);
            if (Unsent(w) || w->testAttribute(Qt::WA_SetPalette)) w->setPalette(pal);
            SetBold(w, Unsent(w));
        }
    }
};

}  // namespace

namespace tk {

void InstallLooks(void) {
    if (dynamic_cast<LookStyle *>(QApplication::style())) return;
    QApplication::setStyle(new LookStyle);
    if (!g_desktopPalette) g_desktopPalette = new QPalette(QApplication::palette());
    g_colours = ColoursFor(QApplication::palette());
}

QColor SchemeColour(const QColor &c) {
    if (g_scheme != SCHEME_NIGHT) return c;
    // At night every colour the program gives (lamps, plot lines, texts)
    // becomes a red of its own brightness, no brighter than the text.
    double v = qMax(c.redF(), qMax(c.greenF(), c.blueF()));
    return QColor::fromRgbF(static_cast<float>(0.12 + 0.78 * v), static_cast<float>(0.04 + 0.16 * v),
                            static_cast<float>(0.02 + 0.08 * v), c.alphaF());
}

QColor SchemeTextColour(const QColor &c) {
    if (g_scheme == SCHEME_NIGHT) return SchemeColour(c);
    // A dark text the program asks for (red for a failure) is lightened on
    // a dark palette, where it would not be read.
    if (IsDark(QApplication::palette()) && c.lightness() < 140) return c.lighter(170);
    return c;
}

// The program's icon, drawn as packaging/quaydesk.svg draws it (four
// talkers joined by the combiner into one stream, above the quay and the
// water), so that no image file nor image plugin is read at start.
QIcon ProgramIcon(void) {
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.scale(size / 128.0, size / 128.0);
        QLinearGradient sky(0, 4, 0, 124);
        sky.setColorAt(0, QColor(0x2b, 0x6c, 0xb0));
        sky.setColorAt(1, QColor(0x16, 0x3e, 0x6b));
        p.setPen(Qt::NoPen);
        p.setBrush(sky);
        p.drawRoundedRect(QRectF(4, 4, 120, 120), 22, 22);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0x90, 0xcd, 0xf4), 5, Qt::SolidLine, Qt::RoundCap));
        const qreal from[4] = {26, 42, 58, 74}, to[4] = {46, 52, 58, 64};
        for (int k = 0; k < 4; ++k) {
            QPainterPath line(QPointF(16, from[k]));
            line.cubicTo(QPointF(32, from[k]), QPointF(36, to[k]), QPointF(50, to[k]));
            p.drawPath(line);
        }
        QLinearGradient box(0, 34, 0, 76);
        box.setColorAt(0, QColor(0xf7, 0xfa, 0xfc));
        box.setColorAt(1, QColor(0xcb, 0xd5, 0xe0));
        p.setPen(QPen(QColor(0x0b, 0x25, 0x45), 3));
        p.setBrush(box);
        p.drawRoundedRect(QRectF(48, 34, 34, 42), 6, 6);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x38, 0xa1, 0x69));
        p.drawEllipse(QPointF(57, 44), 3, 3);
        p.setBrush(QColor(0xd6, 0x9e, 0x2e));
        p.drawEllipse(QPointF(57, 55), 3, 3);
        p.setBrush(QColor(0x4a, 0x55, 0x68));
        p.drawRoundedRect(QRectF(63, 41, 13, 5), 1.5, 1.5);
        p.drawRoundedRect(QRectF(63, 52, 13, 5), 1.5, 1.5);
        p.setPen(QPen(QColor(0xfa, 0xf0, 0x89), 6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(82, 55), QPointF(104, 55));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xfa, 0xf0, 0x89));
        const QPointF arrow[3] = {QPointF(100, 46), QPointF(112, 55), QPointF(100, 64)};
        p.drawPolygon(arrow, 3);
        p.setBrush(QColor(0x74, 0x42, 0x10));
        p.drawRoundedRect(QRectF(10, 84, 108, 8), 2, 2);
        QPainterPath water(QPointF(4, 100));
        for (int x = 4; x < 108; x += 26) {
            water.quadTo(QPointF(x + 13, 93), QPointF(x + 26, 100));
        }
        water.lineTo(124, 98);
        water.lineTo(124, 102);
        water.cubicTo(QPointF(124, 114), QPointF(114, 124), QPointF(102, 124));
        water.lineTo(26, 124);
        water.cubicTo(QPointF(14, 124), QPointF(4, 114), QPointF(4, 102));
        water.closeSubpath();
        p.setBrush(QColor(0x2c, 0x7a, 0x7b));
        p.drawPath(water);
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

}  // namespace tk

using namespace tk;

int SetColourScheme(int scheme) {
    if (scheme < 0 || scheme >= SCHEME_COUNT) return -1;
    g_scheme = scheme;
    if (!QApplication::instance()) return 0;
    InstallLooks();
    QApplication::setPalette(SchemePalette(scheme));
    // The widgets take the new palette from a posted event: now, so that the
    // looks below are worked out from it and a test reads it at once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationPaletteChange);
    g_colours = ColoursFor(QApplication::palette());
    // Every widget drawn in the new colours before the next paint: the looks
    // set on widgets, the program's own colours and the lamps.
    QStyle *style = QApplication::style();
    for (QWidget *w : QApplication::allWidgets()) {
        if (w->property("qdTextColor").isValid() || w->property("qdBgColor").isValid()) ApplyColors(w);
        style->polish(w);
        w->update();
    }
    for (Panel &p : g_panels)
        for (Control &c : p.controls)
            if (c.isLed && c.widget) {
                c.paintedColor = -2;
                PaintLed(c);
            }
    return 0;
}

int GetColourScheme(void) { return g_scheme; }

const char *ColourSchemeName(int scheme) {
    static const char *const names[SCHEME_COUNT] = {"Desktop", "Day", "Dusk", "Night"};
    return scheme >= 0 && scheme < SCHEME_COUNT ? names[scheme] : "";
}
