// Plots: a small canvas that draws lines over fixed ranges with QPainter,
// placed inside a widget of the design. Drawn only when shown, and again
// only when the program gives it new lines.
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <vector>

#include "app/toolkit/ToolkitInternal.h"

using namespace tk;

namespace {

// Draws line plots on a canvas child of a design's widget and reads back what was plotted.
// SetPlotLines copies the points into the canvas and asks for a repaint; paintEvent later turns
// that stored state into pixels, and the two getters report the same state without touching the
// screen. They reach the canvas through CanvasOf, which makes it on first use, so even a query on
// a plain widget leaves an empty canvas in it.
QColor Rgb(int rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// Lines differ by dash as well as by colour: lines that lie on each other
// (four idle channels at 0 %) still show as several, and at night, where
// every colour is a red, the dash is what tells them apart.
const Qt::PenStyle kDash[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine, Qt::DashDotDotLine};

QPen LinePen(const QColor &color, size_t index) {
    QPen pen(SchemeColour(color), 1.5, kDash[index % (sizeof kDash / sizeof kDash[0])]);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

class PlotCanvas : public QWidget {
  public:
    explicit PlotCanvas(QWidget *parent) : QWidget(parent) {
        setObjectName("plotCanvas");
        setMinimumHeight(70);
        // This tells Qt not to clear the widget first, so paintEvent has to fill the whole
        // rectangle itself, and does so before its early return.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    struct Line {
        std::vector<QPointF> points;
        QColor color;
        QString label;
    };
    QString title;
    // x is in seconds, since the labels divide by 60, and xMax counts as now. y runs from 0 to
    // yMax.
    double xMin = 0, xMax = 1, yMax = 100;
    std::vector<Line> lines;

  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), palette().base());
        QFontMetrics fm(font());
        int left = fm.horizontalAdvance("100%") + 6;
        // The title and legend above the area, clear of the top label.
        int top = fm.height() + fm.height() / 2 + 2;
        int bottom = height() - fm.height() - 2;
        int right = width() - 4;
        if (bottom <= top + 4 || right <= left + 4) return;
        QRect area(left, top, right - left, bottom - top);
        QColor grid = palette().color(QPalette::Mid);
        QColor text = palette().color(QPalette::Text);
        p.setPen(text);
        p.drawText(QRect(2, 0, width() / 2, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
        // The y grid at the half and the top, labelled in percent.
        for (int k = 0; k <= 2; ++k) {
            double v = yMax * k / 2;
            int y = area.bottom() - static_cast<int>(area.height() * k / 2.0);
            p.setPen(QPen(grid, 1, k == 0 ? Qt::SolidLine : Qt::DotLine));
            p.drawLine(area.left(), y, area.right(), y);
            p.setPen(text);
            p.drawText(QRect(0, y - fm.height() / 2, left - 4, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(static_cast<int>(v)) + "%");
        }
        p.setPen(grid);
        p.drawRect(area);
        // The x labels: minutes before now.
        p.setPen(text);
        double span = xMax - xMin;
        for (int k = 0; k <= 2; ++k) {
            int x = area.left() + static_cast<int>(area.width() * k / 2.0);
            double minutes = (xMax - (xMin + span * k / 2)) / 60.0;
            QString label = k == 2 ? QString("now") : QString("-%1 min").arg(minutes, 0, 'f', 0);
            Qt::Alignment a = k == 0 ? Qt::AlignLeft : (k == 2 ? Qt::AlignRight : Qt::AlignHCenter);
            QRect box(x - 40, bottom + 1, 80, fm.height());
            if (k == 0) box.moveLeft(x);
            if (k == 2) box.moveRight(x);
            p.drawText(box, a | Qt::AlignTop, label);
        }
        // The legend, on the title's line from the right.
        int lx = right;
        for (size_t i = lines.size(); i-- > 0;) {
            const Line &line = lines[i];
            int w = fm.horizontalAdvance(line.label);
            lx -= w;
            p.setPen(text);
            p.drawText(QRect(lx, 0, w, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, line.label);
            lx -= 22;
            QPen pen = LinePen(line.color, i);
            pen.setWidthF(2.0);
            p.setPen(pen);
            p.drawLine(lx, fm.height() / 2, lx + 18, fm.height() / 2);
            lx -= 8;
        }
        p.setClipRect(area.adjusted(0, -1, 1, 1));
        p.setRenderHint(QPainter::Antialiasing, true);
        for (size_t n = 0; n < lines.size(); ++n) {
            const Line &line = lines[n];
            if (line.points.empty()) continue;
            QPainterPath path;
            for (size_t i = 0; i < line.points.size(); ++i) {
                double fx = span > 0 ? (line.points[i].x() - xMin) / span : 0;
                double fy = yMax > 0 ? line.points[i].y() / yMax : 0;
                if (fy > 1.0) fy = 1.0;
                QPointF at(area.left() + fx * area.width(), area.bottom() - fy * area.height());
                if (i == 0)
                    path.moveTo(at);
                else
                    path.lineTo(at);
            }
            p.setPen(LinePen(line.color, n));
            p.drawPath(path);
            if (line.points.size() == 1) p.drawPoint(path.currentPosition());
        }
    }
};

// Returns null when there is no such widget. The widget owns the canvas and must come without a
// layout, as Qt does not replace an existing one.
PlotCanvas *CanvasOf(int panel, int control) {
    QWidget *w = WidgetOf(panel, control);
    if (!w) return nullptr;
    // The canvas is found by its name: it is no QObject class of its own.
    if (auto *c = w->findChild<QWidget *>("plotCanvas", Qt::FindDirectChildrenOnly))
        return static_cast<PlotCanvas *>(c);
    auto *canvas = new PlotCanvas(w);
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(canvas);
    return canvas;
}

}  // namespace

int SetPlotLines(int panel, int control, const char *title, double xMin, double xMax, double yMax,
                 const PlotLine *lines, int lineCount) {
    PlotCanvas *c = CanvasOf(panel, control);
    // Rejected before the stored plot changes. Null lines are accepted with a count of 0, which
    // empties the plot.
    if (!c || lineCount < 0 || (lineCount > 0 && !lines)) return -1;
    c->title = Latin(title);
    c->xMin = xMin;
    c->xMax = xMax;
    c->yMax = yMax;
    c->lines.resize(static_cast<size_t>(lineCount));
    for (int i = 0; i < lineCount; ++i) {
        PlotCanvas::Line &l = c->lines[static_cast<size_t>(i)];
        l.color = Rgb(lines[i].color);
        l.label = Latin(lines[i].label);
        l.points.clear();
        // Both arrays must hold the stated number of points. A line with none draws no curve but
        // still appears in the legend.
        for (int k = 0; k < lines[i].points; ++k) l.points.emplace_back(lines[i].x[k], lines[i].y[k]);
    }
    // Drawn at the next paint, which comes only while the panel is shown.
    c->update();
    return 0;
}

int GetPlotRange(int panel, int control, double *xMin, double *xMax) {
    PlotCanvas *c = CanvasOf(panel, control);
    if (!c) return -1;
    if (xMin) *xMin = c->xMin;
    if (xMax) *xMax = c->xMax;
    return 0;
}

int GetPlotLineCount(int panel, int control) {
    PlotCanvas *c = CanvasOf(panel, control);
    return c ? static_cast<int>(c->lines.size()) : -1;
}

// x, y and label may each be null when not wanted. An unknown line gives -1, while a line without
// points gives 0.
int GetPlotLinePoints(int panel, int control, int line, float *x, float *y, int max, char *label, int labelSize) {
    PlotCanvas *c = CanvasOf(panel, control);
    if (!c || line < 0 || line >= static_cast<int>(c->lines.size())) return -1;
    const PlotCanvas::Line &l = c->lines[static_cast<size_t>(line)];
    if (label) CopyText(label, labelSize, l.label);
    int n = 0;
    for (const QPointF &p : l.points) {
        if (n == max) break;
        if (x) x[n] = static_cast<float>(p.x());
        if (y) y[n] = static_cast<float>(p.y());
        ++n;
    }
    return n;
}
