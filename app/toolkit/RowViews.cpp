// Row views: a model over rows the program keeps itself, drawn by a table
// view of the design. Rows have one height, so the view lays out and paints
// only the rows in sight, and asks for their cells each time it paints
// them; the last cell asked for is kept, since the view asks for it once a
// role (text, colour, alignment) in a row.
#include <QAbstractTableModel>
#include <QColor>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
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
        endResetModel();
    }
    int Rows() const { return rows_; }
    void Forget() { cached_.row = -1; }

  private:
    int columns_;
    int rows_ = 0;
    RowViewCellPtr cell_;
    std::vector<QString> titles_;
    mutable Cell cached_;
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
    auto *model = new RowModel(v, columns, titles, cell);
    v->setModel(model);
    delete old;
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
