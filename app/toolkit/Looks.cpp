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
#include <QStyleOption>

#include "app/toolkit/ToolkitInternal.h"

namespace {

const QColor kFrameLine(0xa9, 0xb2, 0xbb);
const QColor kTabFace(0xe3, 0xe7, 0xeb);
const QColor kTabHover(0xee, 0xf1, 0xf4);
const QColor kTabText(0x2f, 0x3a, 0x44);
const QColor kTabFocus(0x0d, 0x47, 0xa1);
const QColor kTabShownLine(0x15, 0x65, 0xc0);
const QColor kInk(0x10, 0x20, 0x2e);
const QColor kUnsentLine(0xe0, 0x8a, 0x00);
const QColor kUnsentFace(0xff, 0xf4, 0xdc);
const QColor kUnsentButton(0xf6, 0xe2, 0xb6);  // the platform style lightens a button's face
const QColor kUnsentText(0xa3, 0x5a, 0x00);
const QColor kBannerFace(0xff, 0xf4, 0xce);
const QColor kBannerText(0x4a, 0x3b, 0x00);
const QColor kBannerLine(0xd8, 0xb8, 0x00);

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
                p->fillRect(opt->rect, Qt::white);
                Outline(p, opt->rect, kFrameLine, 1);
                return;
            }
            if (look == "banner") {
                Outline(p, opt->rect, kBannerLine, 1);
                return;
            }
            if (Unsent(w)) {
                QProxyStyle::drawPrimitive(pe, opt, p, w);
                Outline(p, opt->rect, kUnsentLine, 2);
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
                label.palette.setColor(QPalette::ButtonText, focus ? kTabFocus : ShownTab(w) ? kInk : kTabText);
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
        if (cc == CC_ComboBox && Unsent(w)) Outline(p, opt->rect, kUnsentLine, 2);
    }

  private:
    static QIcon ExtensionIcon(bool vertical) {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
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
        p->setPen(QColor(0, 0, 0, 27));
        p->setBrush(QColor(0, 0, 0, 3));
        p->drawRoundedRect(r, 2, 2);
        p->setPen(QColor(0, 0, 0, 4));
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
        QColor face = shown ? QColor(Qt::white) : (opt->state & State_MouseOver) ? kTabHover : kTabFace;
        p->fillPath(path, face);
        p->setPen(QPen(kFrameLine, 1));
        p->drawPath(path);
        if (shown) {
            p->setClipPath(path);
            p->fillRect(QRectF(r.left(), r.top(), r.width(), 3), kTabShownLine);
        }
        p->restore();
    }

    static void ApplyLook(QWidget *w) {
        QString look = LookOf(w);
        if (look == "tab") {
            SetBold(w, ShownTab(w));
        } else if (look == "banner") {
            QPalette pal;
            pal.setColor(QPalette::Window, kBannerFace);
            pal.setColor(QPalette::WindowText, kBannerText);
            w->setPalette(pal);
            w->setAutoFillBackground(true);
            SetBold(w, true);
            if (auto *label = qobject_cast<QLabel *>(w)) {
                label->setFrameShape(QFrame::StyledPanel);
                label->setMargin(4);
            }
        } else if (look == "statusText" || look == "error" || look == "muted") {
            QPalette pal;
            pal.setColor(QPalette::WindowText, look == "error"   ? QColor(0xb7, 0x1c, 0x1c)
                                               : look == "muted" ? QColor(0x5a, 0x65, 0x70)
                                                                 : kInk);
            w->setPalette(pal);
            if (look == "statusText") w->setContentsMargins(8, 2, 8, 2);
        } else if (look == "plain") {
            QPalette pal;
            pal.setColor(QPalette::Base, Qt::transparent);
            w->setPalette(pal);
        } else if (auto *bar = qobject_cast<QProgressBar *>(w)) {
            QPalette pal;
            pal.setColor(QPalette::Base, Qt::white);
            QVariant fill = bar->property("qdBarColor");
            pal.setColor(QPalette::Highlight,
                         fill.isValid() ? QColor::fromRgb(static_cast<QRgb>(fill.toInt())) : QColor(0xa9, 0xcd, 0xf2));
            pal.setColor(QPalette::Text, kInk);
            pal.setColor(QPalette::HighlightedText, kInk);
            pal.setColor(QPalette::Disabled, QPalette::Text, QColor(0x7d, 0x87, 0x91));
            pal.setColor(QPalette::Disabled, QPalette::HighlightedText, QColor(0x7d, 0x87, 0x91));
            pal.setColor(QPalette::Disabled, QPalette::Base, QColor(0xf1, 0xf3, 0xf5));
            pal.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0xdf, 0xe4, 0xe9));
            bar->setPalette(pal);
            bar->setAlignment(Qt::AlignCenter);
        } else if (qobject_cast<QComboBox *>(w) || qobject_cast<QListWidget *>(w)) {
            QPalette pal;  // empty: back to the inherited colours
            if (Unsent(w)) {
                pal.setColor(QPalette::Base, kUnsentFace);
                pal.setColor(QPalette::Button, kUnsentButton);
            }
            if (Unsent(w) || w->testAttribute(Qt::WA_SetPalette)) w->setPalette(pal);
        } else if (qobject_cast<QCheckBox *>(w)) {
            QPalette pal;
            if (Unsent(w)) pal.setColor(QPalette::WindowText, kUnsentText);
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
}

}  // namespace tk
