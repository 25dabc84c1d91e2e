// Row views: a model over rows the program keeps itself, drawn by a table
// view of the design. Rows have one height, so the view lays out and paints
// only the rows in sight, and asks for their cells each time it paints
// them; the last cell asked for is kept, since the view asks for it once a
// role (text, colour, alignment) in a row.
//
// A row once added does not change until the view is reset, and a view that
// follows new rows draws every row in sight again at each update. So each
// cell's text is laid out once, when its row first comes into sight, and
// kept for the rows in sight (RowDelegate); laying the texts out anew at
// every paint was most of what drawing a busy view cost.
#include <QAbstractTableModel>
#include <QApplication>
#include <QColor>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScrollBar>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QTableView>

#include "app/toolkit/ToolkitInternal.h"

using namespace tk;

namespace {

class RowModel : public QAbstractTableModel {
  public:
    RowModel(QObject *parent, int columns, const char *const *titles, RowViewCellPtr cell)
        : QAbstractTableModel(parent), columns_(columns), cell_(cell) {
        for (int c = 0; c < columns; ++c) titles_.push_back(Latin(titles ? titles[c] : ""));
    }
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : columns_; }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns_)
            return titles_[static_cast<size_t>(section)];
        return {};
    }
    QVariant data(const QModelIndex &index, int role) const override {
        if (role != Qt::DisplayRole && role != Qt::ForegroundRole) return {};
        const Cell &c = Fetch(index.row(), index.column());
        if (role == Qt::DisplayRole) return c.text;
        if (c.color < 0) return {};
        return QColor(QRgb(static_cast<unsigned>(c.color)));
    }
    // The cell's text and colour, through the one-cell cache.
    struct Cell {
        int row = -1, column = -1;
        QString text;
        int color = -1;
    };
    const Cell &Fetch(int row, int column) const {
        if (row != cached_.row || column != cached_.column) {
            char text[256] = "";
            cached_.color = cell_ ? cell_(row, column, text, sizeof text) : -1;
            cached_.text = Latin(text);
            cached_.row = row;
            cached_.column = column;
        }
        return cached_;
    }
    void Update(int dropped, int added) {
        cached_.row = -1;
        if (dropped > rows_) dropped = rows_;
        if (dropped > 0) {
            beginRemoveRows({}, 0, dropped - 1);
            rows_ -= dropped;
            first_ += static_cast<unsigned>(dropped);
            endRemoveRows();
        }
        if (added > 0) {
            beginInsertRows({}, rows_, rows_ + added - 1);
            rows_ += added;
            endInsertRows();
        }
    }
    void Reset(int rows) {
        beginResetModel();
        cached_.row = -1;
        rows_ = rows < 0 ? 0 : rows;
        first_ = 0;
        ++generation_;
        endResetModel();
    }
    int Rows() const { return rows_; }
    void Forget() { cached_.row = -1; }
    // A row's number since the last reset: row 0 moves on as rows are
    // dropped, a row's number stays with it.
    unsigned Number(int row) const { return first_ + static_cast<unsigned>(row); }
    unsigned Generation() const { return generation_; }

  private:
    int columns_;
    int rows_ = 0;
    unsigned first_ = 0;
    unsigned generation_ = 0;
    RowViewCellPtr cell_;
    std::vector<QString> titles_;
    mutable Cell cached_;
};

// Draws a cell as the platform style does (its text in the text colour or
// the row's own, cut with an ellipsis to fit, between the style's margins),
// from a text laid out once for the cell. The selected row and the focused
// cell, one at a time, are left to the style.
class RowDelegate : public QStyledItemDelegate {
  public:
    RowDelegate(QObject *parent, const RowModel *model, int columns)
        : QStyledItemDelegate(parent), model_(model), columns_(columns), slots_(kSlots) {
        for (Slot &s : slots_) s.cells.resize(static_cast<size_t>(columns));
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        if ((option.state & (QStyle::State_Selected | QStyle::State_HasFocus)) || index.column() >= columns_) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const QWidget *w = option.widget;
        QStyle *style = w ? w->style() : QApplication::style();
        int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1;
        QRect r = option.rect.adjusted(margin, 0, -margin, 0);
        Cell &c = CellOf(index);
        if (!c.laid || c.width != r.width() || c.font != option.font) {
            QFontMetrics fm(option.font);
            QString text = index.data(Qt::DisplayRole).toString();
            c.text.setText(fm.elidedText(text, option.textElideMode, r.width()));
            c.text.setTextFormat(Qt::PlainText);
            QVariant fg = index.data(Qt::ForegroundRole);
            c.colour = fg.isValid() ? fg.value<QColor>() : QColor();
            c.width = r.width();
            c.font = option.font;
            c.lineHeight = fm.height();
            c.laid = true;
        }
        QPalette::ColorGroup cg = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                  : (option.state & QStyle::State_Active) ? QPalette::Normal
                                                                          : QPalette::Inactive;
        painter->setPen(c.colour.isValid() ? c.colour : option.palette.color(cg, QPalette::Text));
        painter->setFont(option.font);
        painter->drawStaticText(QPointF(r.left(), r.top() + (r.height() - c.lineHeight) / 2.0), c.text);
    }

  private:
    // Rows in sight at once, at most; a taller view lays out again what
    // does not fit.
    static const int kSlots = 256;
    struct Cell {
        bool laid = false;
        QStaticText text;
        QColor colour;
        QFont font;
        int width = 0;
        int lineHeight = 0;
    };
    struct Slot {
        unsigned number = 0;
        unsigned generation = 0;
        bool used = false;
        std::vector<Cell> cells;
    };
    Cell &CellOf(const QModelIndex &index) const {
        unsigned number = model_->Number(index.row());
        Slot &s = slots_[number % kSlots];
        if (!s.used || s.number != number || s.generation != model_->Generation()) {
            for (Cell &c : s.cells) c.laid = false;
            s.number = number;
            s.generation = model_->Generation();
            s.used = true;
        }
        return s.cells[static_cast<size_t>(index.column())];
    }
    const RowModel *model_;
    int columns_;
    mutable std::vector<Slot> slots_;
};

QTableView *ViewOf(int panel, int control) { return qobject_cast<QTableView *>(WidgetOf(panel, control)); }

RowModel *ModelOf(QTableView *v) { return v ? dynamic_cast<RowModel *>(v->model()) : nullptr; }

bool AtBottom(QTableView *v) {
    QScrollBar *s = v->verticalScrollBar();
    return s->value() >= s->maximum();
}

}  // namespace

int SetRowViewSource(int panel, int control, int columns, const char *const *titles, const int *widths,
                     RowViewCellPtr cell) {
    QTableView *v = ViewOf(panel, control);
    if (!v || columns <= 0 || !cell) return -1;
    auto *old = v->model();
    auto *oldDelegate = v->itemDelegate();
    auto *model = new RowModel(v, columns, titles, cell);
    v->setModel(model);
    v->setItemDelegate(new RowDelegate(v, model, columns));
    delete old;
    if (dynamic_cast<RowDelegate *>(oldDelegate)) delete oldDelegate;
    v->setWordWrap(false);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QHeaderView *rowsHeader = v->verticalHeader();
    rowsHeader->setSectionResizeMode(QHeaderView::Fixed);
    rowsHeader->setDefaultSectionSize(v->fontMetrics().height() + 4);
    rowsHeader->hide();
    v->horizontalHeader()->setStretchLastSection(true);
    int digit = v->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    for (int c = 0; widths && c < columns; ++c)
        if (widths[c] > 0) v->setColumnWidth(c, widths[c] * digit + 14);
    QObject::connect(v->selectionModel(), &QItemSelectionModel::currentRowChanged,
                     [panel, control](const QModelIndex &now, const QModelIndex &) {
                         Fire(panel, control, EVENT_VAL_CHANGED, now.isValid() ? now.row() : -1);
                     });
    return 0;
}

int UpdateRowView(int panel, int control, int dropped, int added) {
    QTableView *v = ViewOf(panel, control);
    RowModel *m = ModelOf(v);
    if (!m) return -1;
    if (dropped <= 0 && added <= 0) return 0;
    bool follow = AtBottom(v);
    m->Update(dropped, added);
    if (follow) v->scrollToBottom();
    return 0;
}

int ResetRowView(int panel, int control, int rows) {
    QTableView *v = ViewOf(panel, control);
    RowModel *m = ModelOf(v);
    if (!m) return -1;
    m->Reset(rows);
    v->scrollToBottom();
    return 0;
}

int GetRowViewRowCount(int panel, int control) {
    RowModel *m = ModelOf(ViewOf(panel, control));
    return m ? m->Rows() : -1;
}

int GetRowViewCurrentRow(int panel, int control) {
    QTableView *v = ViewOf(panel, control);
    if (!ModelOf(v)) return -1;
    QModelIndex i = v->currentIndex();
    return i.isValid() ? i.row() : -1;
}

int SetRowViewCurrentRow(int panel, int control, int row) {
    QTableView *v = ViewOf(panel, control);
    RowModel *m = ModelOf(v);
    if (!m || row < -1 || row >= m->Rows()) return -1;
    if (row < 0) {
        v->selectionModel()->clear();
        return 0;
    }
    QModelIndex i = m->index(row, 0);
    v->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    v->scrollTo(i);
    return 0;
}

int GetRowViewCell(int panel, int control, int row, int column, char *text, int size) {
    RowModel *m = ModelOf(ViewOf(panel, control));
    if (!m || row < 0 || row >= m->Rows() || column < 0 || column >= m->columnCount({})) return -2;
    m->Forget();
    const RowModel::Cell &c = m->Fetch(row, column);
    CopyText(text, size, c.text);
    return c.color;
}
