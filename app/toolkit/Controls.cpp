// Control values and attributes: numbers, texts, LEDs and gauges, colours,
// labels, timer settings and the display attributes the program keeps.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHash>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <cmath>

#include "app/toolkit/ToolkitInternal.h"

namespace tk {

namespace {

// Takes a colour packed as 0xRRGGBB: 0xFF8000 gives red 255, green 128, blue 0.
QColor ColorOf(int rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// An LED is a label showing a round lamp. The lamps are drawn once per
// colour and size and then only swapped, since a blink happens for every
// received byte's LED update and restyling a widget that often is costly.
QPixmap LedPixmap(int color, int size) {
    static QHash<qint64, QPixmap> cache;
    qint64 key = (static_cast<qint64>(color) << 16) | static_cast<qint64>(size & 0xFFFF) |
                 (GetColourScheme() == SCHEME_NIGHT ? (static_cast<qint64>(1) << 48) : 0);
    auto it = cache.find(key);
    if (it != cache.end()) return it.value();
    qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pm(static_cast<int>(size * dpr), static_cast<int>(size * dpr));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter painter(&pm);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x20, 0x20, 0x20), 1));
    painter.setBrush(SchemeColour(ColorOf(color)));
    painter.drawEllipse(QRectF(0.5, 0.5, size - 1.0, size - 1.0));
    painter.end();
    cache.insert(key, pm);
    return pm;
}

// A progress bar draws itself at once on a new value, not with the other
// changes of its window: a status sentence moves some twenty gauges, each
// of which would draw and send its window on its own. With its updates off
// for the change it is drawn with the rest.
void SetGauge(QProgressBar *bar, int value) {
    bar->setProperty("rawValue", value);
    int shown = value < bar->minimum() ? bar->minimum() : (value > bar->maximum() ? bar->maximum() : value);
    if (shown != bar->value()) {
        bool updates = bar->updatesEnabled();
        bar->setUpdatesEnabled(false);
        bar->setValue(shown);
        bar->setUpdatesEnabled(updates);
        bar->update();
    }
    bar->setFormat(QString("%1 %").arg(value));
}

// A gauge's fill colour, drawn by the looks; false for any other widget.
bool SetGaugeFill(QWidget *w, int color) {
    if (!qobject_cast<QProgressBar *>(w)) return false;
    w->setProperty("qdBarColor", color);
    w->style()->unpolish(w);
    w->style()->polish(w);
    return true;
}

// Reads a control as a number according to its widget's class. The LED test must come first,
// because an LED is a QLabel and would otherwise be read as text. Combo boxes and lists give the
// selected item's data, not its position, and 0 when nothing is selected; text that is no number
// also gives 0. On false, v is left as it was.
bool GetNumeric(Control *c, double *v) {
    QWidget *w = c->widget;
    if (!w) return false;
    if (c->isLed)
        *v = c->ledValue;
    else if (auto *s = qobject_cast<QSpinBox *>(w))
        *v = s->value();
    else if (auto *d = qobject_cast<QDoubleSpinBox *>(w))
        *v = d->value();
    else if (auto *b = qobject_cast<QAbstractButton *>(w))
        *v = b->isChecked() ? 1 : 0;
    else if (auto *cb = qobject_cast<QComboBox *>(w))
        *v = cb->currentIndex() >= 0 ? cb->currentData().toInt() : 0;
    else if (auto *pb = qobject_cast<QProgressBar *>(w))
        *v = pb->property("rawValue").toInt();
    else if (auto *sl = qobject_cast<QSlider *>(w))
        *v = sl->value();
    else if (auto *lcd = qobject_cast<QLCDNumber *>(w))
        *v = lcd->value();
    else if (auto *l = qobject_cast<QListWidget *>(w))
        *v = l->currentItem() ? l->currentItem()->data(Qt::UserRole).toInt() : 0;
    else if (auto *le = qobject_cast<QLineEdit *>(w))
        *v = le->text().toDouble();
    else if (auto *lbl = qobject_cast<QLabel *>(w))
        *v = lbl->text().toDouble();
    else
        return false;
    return true;
}

QWidget *LabelWidgetFor(QWidget *w);

}  // namespace

// Colours set by the program, as a palette of the roles they change (no
// style sheet: that would put the widget under Qt's style-sheet engine).
void ApplyColors(QWidget *w) {
    QPalette pal;
    QVariant fg = w->property("qdTextColor"), bg = w->property("qdBgColor");
    if (fg.isValid()) {
        QColor c = SchemeTextColour(ColorOf(fg.toInt()));
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            pal.setColor(role, c);
    }
    bool fill = false;
    if (bg.isValid()) {
        int b = bg.toInt();
        QColor c = b == VAL_TRANSPARENT ? QColor(Qt::transparent) : SchemeColour(ColorOf(b));
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button}) pal.setColor(role, c);
        fill = b != VAL_TRANSPARENT;
    }
    w->setPalette(pal);
    w->setAutoFillBackground(fill);
}

namespace {

QWidget *LabelWidgetFor(QWidget *w) {
    // A control's visible label: its own text, or a buddy label that
    // names it, or its group box title.
    if (qobject_cast<QAbstractButton *>(w) || qobject_cast<QGroupBox *>(w) || qobject_cast<QLabel *>(w)) return w;
    // The property holds the label's object name, which is looked up in the whole window, so the
    // label need not share the control's parent. When none is found the result is null, and the
    // label functions fall back on the control's qdLabel property.
    QVariant buddy = w->property("labelWidget");
    if (buddy.isValid() && w->parentWidget()) {
        QWidget *l = w->window()->findChild<QWidget *>(buddy.toString());
        if (l) return l;
    }
    return nullptr;
}

}  // namespace

bool IsLed(const QWidget *w) { return w && w->property("led").toBool(); }

// Brings the lamp in line with ledValue and the two colours. It must be called after any of them
// changes, as SetNumeric and SetCtrlAttribute do.
void PaintLed(Control &c) {
    auto *label = qobject_cast<QLabel *>(c.widget.data());
    if (!label) return;
    int color = c.ledValue ? c.onColor : c.offColor;
    // An update that leaves the colour as it is ends here, without touching the widget.
    if (color == c.paintedColor) return;
    c.paintedColor = color;
    label->setPixmap(LedPixmap(color, qMin(label->width(), label->height())));
    label->setAccessibleDescription(c.ledValue ? "on" : "off");
}

namespace {

std::vector<std::pair<int, int>> g_ledsDue;  // panel and control of lamps to draw

}  // namespace

// A lamp's value changes at once and its picture at the next pass of the
// event loop, if its colour then differs from the one drawn: the receive
// lamp is put out and lit again within one read pass of the port, which
// then draws nothing.
void PaintLedSoon(Control &c) {
    QWidget *w = c.widget;
    QVariant panel = w ? w->property("qdPanel") : QVariant();
    if (!g_app || !panel.isValid()) {
        PaintLed(c);
        return;
    }
    if (c.ledDue) return;
    c.ledDue = true;
    g_ledsDue.push_back({panel.toInt(), c.id});
    if (g_ledsDue.size() == 1)
        QMetaObject::invokeMethod(
            g_app, [] { PaintDueLeds(); }, Qt::QueuedConnection);
}

void PaintDueLeds() {
    std::vector<std::pair<int, int>> due;
    due.swap(g_ledsDue);
    for (const auto &d : due)
        if (Control *c = FindCtrl(d.first, d.second)) {
            c->ledDue = false;
            PaintLed(*c);
        }
}

// Integer controls take the value clamped to their type: a figure of 2^31
// or more (a running time past 68 years, a wild unit figure) must not be
// converted out of range.
int ClampToInt(double v) {
    // NaN is the one value unequal to itself. Both range tests below would be false for it, and
    // the cast would then be undefined.
    if (!(v == v)) return 0;  // NaN
    if (v >= 2147483647.0) return 2147483647;
    // The lowest int is written as a subtraction because 2147483648 on its own does not fit an
    // int.
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(v);
}

// A spin box repaints on every value set, the same value too, and the
// panel's figures are set on every display tick: an unchanged figure is
// left alone.
int SetNumeric(Control *c, double v) {
    QWidget *w = c->widget;
    if (!w) return -1;
    QSignalBlocker block(w);
    if (c->isLed) {
        c->ledValue = v != 0 ? 1 : 0;
        PaintLedSoon(*c);
    } else if (auto *s = qobject_cast<QSpinBox *>(w)) {
        if (s->value() != ClampToInt(v) || !s->hasAcceptableInput()) s->setValue(ClampToInt(v));
    } else if (auto *d = qobject_cast<QDoubleSpinBox *>(w)) {
        if (d->value() != v || !d->hasAcceptableInput()) d->setValue(v);
    } else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
        if (b->isCheckable()) b->setChecked(v != 0);
    } else if (auto *cb = qobject_cast<QComboBox *>(w)) {
        for (int i = 0; i < cb->count(); ++i)
            if (cb->itemData(i).toInt() == ClampToInt(v)) {
                cb->setCurrentIndex(i);
                return 0;
            }
        return -1;
    } else if (auto *pb = qobject_cast<QProgressBar *>(w)) {
        SetGauge(pb, ClampToInt(v));
    } else if (auto *sl = qobject_cast<QSlider *>(w)) {
        sl->setValue(ClampToInt(v));
    } else if (auto *lcd = qobject_cast<QLCDNumber *>(w)) {
        lcd->display(v);
    } else if (auto *lbl = qobject_cast<QLabel *>(w)) {
        lbl->setText(v == std::floor(v) ? QString::number(static_cast<long long>(v)) : QString::number(v));
    } else if (auto *le = qobject_cast<QLineEdit *>(w)) {
        le->setText(QString::number(v));
    } else {
        return -1;
    }
    return 0;
}

}  // namespace tk

using namespace tk;

namespace {

// The value or attribute kept for a waiting control, or nullptr: a read of
// what the program itself set is answered without building the page.
const PendingSet *Kept(int panel, int control, int kind, int attribute) {
    Control *c = FindCtrl(panel, control);
    if (!c || !c->waiting) return nullptr;
    // A control has one number and one text, so for those kinds the attribute is not compared and
    // callers pass 0. The pointer returned leads into the control's pending list, so it must be
    // used before that list changes.
    for (const PendingSet &set : c->pending)
        if (set.kind == kind && (kind == PENDING_NUMBER || kind == PENDING_TEXT || set.attribute == attribute))
            return &set;
    return nullptr;
}

// Sets a number, or keeps it while the control's page is not built.
int SetNumberOf(int panel, int control, double value) {
    // FindCtrl is used here rather than CtrlOf, so that setting a value does not itself cause the
    // page to be built.
    Control *c = FindCtrl(panel, control);
    if (!c) return -1;
    if (c->waiting) {
        PendingSet set;
        set.kind = PENDING_NUMBER;
        // The number is kept as given; clamping waits until it is read as an int or set in a
        // widget.
        set.number = value;
        return KeepPending(*c, set);
    }
    return SetNumeric(c, value);
}

}  // namespace

// The numeric overloads all go through double, which holds every 32-bit integer exactly. Where
// long has 64 bits, values beyond 2^53 may be rounded.
int SetCtrlVal(int panel, int control, int value) { return SetNumberOf(panel, control, value); }
int SetCtrlVal(int panel, int control, unsigned int value) {
    return SetNumberOf(panel, control, static_cast<double>(value));
}
int SetCtrlVal(int panel, int control, long value) { return SetNumberOf(panel, control, static_cast<double>(value)); }
int SetCtrlVal(int panel, int control, unsigned long value) {
    return SetNumberOf(panel, control, static_cast<double>(value));
}
int SetCtrlVal(int panel, int control, double value) { return SetNumberOf(panel, control, value); }

// Sets the text of a label, edit field or button; other widgets give -1. For a waiting control the
// bytes are kept, and a null text is kept as an empty one.
int SetCtrlVal(int panel, int control, const char *text) {
    Control *c = FindCtrl(panel, control);
    if (c && c->waiting) {
        PendingSet set;
        set.kind = PENDING_TEXT;
        set.text = text ? QByteArray(text) : QByteArray();
        return KeepPending(*c, set);
    }
    QWidget *w = WidgetOf(panel, control);
    if (!w) return -1;
    QSignalBlocker block(w);
    QString t = Latin(text);
    if (auto *l = qobject_cast<QLabel *>(w)) {
        l->setText(t);
        // A screen reader reads a label's accessible name instead of its
        // text: a label the program writes is named by what it shows, and
        // the design's name (what it is) becomes its description.
        if (!l->property("qdDesignName").isValid()) {
            // This is done on the first write only: by the second, the accessible name is already
            // the text shown, and the design's name would be lost.
            l->setProperty("qdDesignName", l->accessibleName());
            l->setAccessibleDescription(l->accessibleName());
        }
        // An empty text falls back on the design's name, so the label never loses its name to a
        // screen reader through being cleared.
        l->setAccessibleName(t.isEmpty() ? l->property("qdDesignName").toString() : t);
    } else if (auto *le = qobject_cast<QLineEdit *>(w))
        le->setText(t);
    else if (auto *pt = qobject_cast<QPlainTextEdit *>(w))
        pt->setPlainText(t);
    else if (auto *b = qobject_cast<QAbstractButton *>(w))
        b->setText(t);
    else
        return -1;
    return 0;
}

// Reads a number as an int, cut towards zero and clamped: 2.9 gives 2. A number kept for a waiting
// control is answered first; otherwise the widget is read. When the result is -1, value is not
// written.
int GetCtrlVal(int panel, int control, int *value) {
    if (const PendingSet *kept = Kept(panel, control, PENDING_NUMBER, 0)) {
        if (!value) return -1;
        *value = ClampToInt(kept->number);
        return 0;
    }
    Control *c = CtrlOf(panel, control);
    double v = 0;
    if (!c || !value || !GetNumeric(c, &v)) return -1;
    *value = ClampToInt(v);
    return 0;
}

// Negative values and NaN give 0, since the test !(v > 0) holds for both, and anything from
// 4294967295 up gives that limit. The tests come before the cast because converting a double
// outside the type's range is undefined.
int GetCtrlVal(int panel, int control, unsigned int *value) {
    Control *c = CtrlOf(panel, control);
    double v = 0;
    if (!c || !value || !GetNumeric(c, &v)) return -1;
    *value = !(v > 0) ? 0u : v >= 4294967295.0 ? 4294967295u : static_cast<unsigned int>(v);
    return 0;
}

// Gives the number without clamping or cutting, so a kept 3.7 is read as 3.7 here but as 3 through
// the int overload.
int GetCtrlVal(int panel, int control, double *value) {
    if (const PendingSet *kept = Kept(panel, control, PENDING_NUMBER, 0)) {
        if (!value) return -1;
        *value = kept->number;
        return 0;
    }
    Control *c = CtrlOf(panel, control);
    if (!c || !value || !GetNumeric(c, value)) return -1;
    return 0;
}

// Reads the text as shown. Only a kept text is answered from the pending list; a control with just
// a number kept goes on to its widget. Combo boxes, lists and gauges have no text here and give
// -1.
int GetCtrlVal(int panel, int control, char *text, int size) {
    if (const PendingSet *kept = Kept(panel, control, PENDING_TEXT, 0)) {
        CopyText(text, size, QString::fromLatin1(kept->text));
        return 0;
    }
    QWidget *w = WidgetOf(panel, control);
    if (!w) return -1;
    if (auto *l = qobject_cast<QLabel *>(w))
        CopyText(text, size, l->text());
    else if (auto *le = qobject_cast<QLineEdit *>(w))
        CopyText(text, size, le->text());
    else if (auto *pt = qobject_cast<QPlainTextEdit *>(w))
        CopyText(text, size, pt->toPlainText());
    else if (auto *b = qobject_cast<QAbstractButton *>(w))
        CopyText(text, size, b->text());
    else
        return -1;
    return 0;
}

int SetCtrlAttribute(int panel, int control, int attribute, int value) {
    Control *c = FindCtrl(panel, control);
    if (!c) return -1;
    // Showing a control of a page not built yet builds the page: it is to
    // be seen.
    // (A control of a panel not built yet is not seen: the panel is hidden.)
    if (c->waiting && c->page > 0 && attribute == ATTR_VISIBLE && value != 0) c = CtrlOf(panel, control);
    if (c->waiting) {
        PendingSet set;
        set.kind = PENDING_ATTR;
        set.attribute = attribute;
        set.number = value;
        return KeepPending(*c, set);
    }
    if (c->isTimer) {
        if (attribute == ATTR_ENABLED) {
            c->timerEnabled = value != 0;
            if (c->timerEnabled) c->nextDue = GridAfter(Timer(), c->intervalS);
            ArmScheduler();
            return 0;
        }
        if (attribute == ATTR_INTERVAL_MS) {
            c->intervalS = value / 1000.0;
            c->nextDue = GridAfter(Timer(), c->intervalS);
            ArmScheduler();
            return 0;
        }
        return -1;
    }
    QWidget *w = c->widget;
    if (!w) return -1;
    switch (attribute) {
        case ATTR_DIMMED: w->setEnabled(!value); return 0;
        case ATTR_VISIBLE: w->setVisible(value != 0); return 0;
        case ATTR_TOP: w->move(w->x(), value); return 0;
        case ATTR_LEFT: w->move(value, w->y()); return 0;
        case ATTR_WIDTH: w->resize(value, w->height()); return 0;
        case ATTR_HEIGHT: w->resize(w->width(), value); return 0;
        case ATTR_ON_COLOR:
            if (SetGaugeFill(w, value)) return 0;
            c->onColor = value;
            PaintLed(*c);
            return 0;
        case ATTR_OFF_COLOR:
            c->offColor = value;
            PaintLed(*c);
            return 0;
        case ATTR_TEXT_COLOR:
            w->setProperty("qdTextColor", value);
            ApplyColors(w);
            return 0;
        case ATTR_TEXT_BGCOLOR:
            w->setProperty("qdBgColor", value);
            ApplyColors(w);
            return 0;
        case ATTR_MAX_VALUE:
            if (auto *pb = qobject_cast<QProgressBar *>(w))
                pb->setMaximum(value);
            else if (auto *s = qobject_cast<QSpinBox *>(w))
                s->setMaximum(value);
            else if (auto *d = qobject_cast<QDoubleSpinBox *>(w))
                d->setMaximum(value);
            else
                return -1;
            return 0;
        default:
            // Display attributes the program keeps for itself; they show through
            // the looks (e.g. a shown page selector, attr610 = 0).
            c->storedAttrs[attribute] = value;
            w->setProperty(QString("attr%1").arg(attribute).toLatin1().constData(), value);
            w->style()->unpolish(w);
            w->style()->polish(w);
            w->update();
            return 0;
    }
}

// For a timer ATTR_INTERVAL is in seconds, unlike ATTR_INTERVAL_MS. Everything else is cut to an
// int and passed to the int overload, so 2.9 arrives there as 2.
int SetCtrlAttribute(int panel, int control, int attribute, double value) {
    Control *c = FindCtrl(panel, control);
    if (!c) return -1;
    if (c->isTimer && attribute == ATTR_INTERVAL) {
        c->intervalS = value;
        c->nextDue = GridAfter(Timer(), c->intervalS);
        ArmScheduler();
        return 0;
    }
    return SetCtrlAttribute(panel, control, attribute, static_cast<int>(value));
}

int SetCtrlAttribute(int panel, int control, int attribute, const char *text) {
    Control *c = FindCtrl(panel, control);
    if (c && c->waiting && attribute == ATTR_LABEL_TEXT) {
        PendingSet set;
        set.kind = PENDING_ATTR_TEXT;
        set.attribute = attribute;
        set.text = text ? QByteArray(text) : QByteArray();
        return KeepPending(*c, set);
    }
    QWidget *w = WidgetOf(panel, control);
    if (!w || attribute != ATTR_LABEL_TEXT) return -1;
    QWidget *lw = LabelWidgetFor(w);
    QString t = Latin(text);
    if (auto *b = qobject_cast<QAbstractButton *>(lw))
        b->setText(t);
    else if (auto *g = qobject_cast<QGroupBox *>(lw))
        g->setTitle(t);
    else if (auto *l = qobject_cast<QLabel *>(lw))
        l->setText(t);
    else if (auto *pb = qobject_cast<QProgressBar *>(w); pb && !lw)
        pb->setFormat(t);  // the text on a gauge, until its next value
    else
        w->setProperty("qdLabel", t);
    w->setAccessibleName(QString(t).remove('&').trimmed());
    return 0;
}

// Reads back an attribute, from the pending list if it is kept there, else from the timer fields
// or the widget. When the result is -1, value is not written.
int GetCtrlAttribute(int panel, int control, int attribute, int *value) {
    if (const PendingSet *kept = Kept(panel, control, PENDING_ATTR, attribute)) {
        if (!value) return -1;
        *value = static_cast<int>(kept->number);
        return 0;
    }
    Control *c = CtrlOf(panel, control);
    if (!c || !value) return -1;
    if (c->isTimer) {
        // Seconds are turned back into milliseconds with rounding, since the product may fall just
        // short of a whole number: 0.0626 s is 62.6 ms and gives 63.
        if (attribute == ATTR_ENABLED)
            *value = c->timerEnabled ? 1 : 0;
        else if (attribute == ATTR_INTERVAL_MS)
            *value = static_cast<int>(c->intervalS * 1000.0 + 0.5);
        else
            return -1;
        return 0;
    }
    QWidget *w = c->widget;
    if (!w) return -1;
    switch (attribute) {
        case ATTR_DIMMED: *value = w->isEnabled() ? 0 : 1; return 0;
        case ATTR_VISIBLE:
            // For a child widget its own flag counts, not whether it can be seen now: isVisible
            // would give 0 for every control of a hidden panel. A widget without a parent has no
            // such difference to hide, so isVisible serves.
            if (!w->parentWidget())
                *value = w->isVisible() ? 1 : 0;
            else
                *value = w->isHidden() ? 0 : 1;
            return 0;
        case ATTR_TOP: *value = w->y(); return 0;
        case ATTR_LEFT: *value = w->x(); return 0;
        case ATTR_WIDTH: *value = w->width(); return 0;
        case ATTR_HEIGHT: *value = w->height(); return 0;
        case ATTR_ON_COLOR: *value = c->onColor; return 0;
        case ATTR_OFF_COLOR: *value = c->offColor; return 0;
        // A colour never set by the program is reported as black for text and white for the
        // background, whatever the palette shows.
        case ATTR_TEXT_COLOR:
            *value = w->property("qdTextColor").isValid() ? w->property("qdTextColor").toInt() : VAL_BLACK;
            return 0;
        case ATTR_TEXT_BGCOLOR:
            *value = w->property("qdBgColor").isValid() ? w->property("qdBgColor").toInt() : VAL_WHITE;
            return 0;
        default: {
            auto it = c->storedAttrs.find(attribute);
            // An attribute that was never set has no default here; the caller gets -1 and must
            // supply its own.
            if (it == c->storedAttrs.end()) return -1;
            *value = it->second;
            return 0;
        }
    }
}

// Reads the label from the same place the text overload of SetCtrlAttribute writes it, shortcut
// mark included. A control with no label widget and no stored text gives an empty string and still
// returns 0.
int GetCtrlAttribute(int panel, int control, int attribute, char *text, int size) {
    if (const PendingSet *kept = Kept(panel, control, PENDING_ATTR_TEXT, attribute)) {
        CopyText(text, size, QString::fromLatin1(kept->text));
        return 0;
    }
    QWidget *w = WidgetOf(panel, control);
    if (!w || attribute != ATTR_LABEL_TEXT) return -1;
    QWidget *lw = LabelWidgetFor(w);
    if (auto *b = qobject_cast<QAbstractButton *>(lw))
        CopyText(text, size, b->text());
    else if (auto *g = qobject_cast<QGroupBox *>(lw))
        CopyText(text, size, g->title());
    else if (auto *l = qobject_cast<QLabel *>(lw))
        CopyText(text, size, l->text());
    else
        CopyText(text, size, w->property("qdLabel").toString());
    return 0;
}
