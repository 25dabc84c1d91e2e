// Tables and the clipboard. A table is a table widget of the design; its
// items sort by a value of their own, so that numbers sort as numbers while
// they show as the program formatted them.
#include <QApplication>
#include <QBrush>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPalette>
#include <QTableWidget>

#include "app/toolkit/ToolkitInternal.h"

using namespace tk;

namespace {

// Each cell's item carries these values beside its text. SetTableCells writes them, and since
// sorting moves whole items, they stay with their row when the user reorders the table.
constexpr int kValueRole = Qt::UserRole;
constexpr int kNumericRole = Qt::UserRole + 1;
constexpr int kRowRole = Qt::UserRole + 2;  // the row's index in the last fill
constexpr int kDimmedRole = Qt::UserRole + 3;

class SortItem : public QTableWidgetItem {
  public:
    bool operator<(const QTableWidgetItem &other) const override {
        // Both sides must be numeric to compare by value, which puts 9 before 10. As text "10"
        // comes before "9", and a mixed pair is compared as text too.
        if (data(kNumericRole).toBool() && other.data(kNumericRole).toBool())
            return data(kValueRole).toDouble() < other.data(kValueRole).toDouble();
        return text().compare(other.text(), Qt::CaseInsensitive) < 0;
    }
};

QTableWidget *TableOf(int panel, int control) { return qobject_cast<QTableWidget *>(WidgetOf(panel, control)); }

}  // namespace

int SetTableCells(int panel, int control, int rows, int columns, const TableCell *cells, const int *rowDimmed) {
    QTableWidget *t = TableOf(panel, control);
    if (!t || rows < 0 || columns < 0 || (rows > 0 && !cells)) return -1;
    // With sorting on, writing a cell of the sort column could move its row mid-fill, and later
    // cells at r would land in another row.
    bool sorting = t->isSortingEnabled();
    // Filled unsorted, then sorted once by the column the user chose.
    t->setSortingEnabled(false);
    t->setUpdatesEnabled(false);
    t->setRowCount(rows);
    // The column count only grows. A fill with fewer columns leaves the items in the extra ones as
    // they were.
    if (t->columnCount() < columns) t->setColumnCount(columns);
    QBrush normal = t->palette().brush(QPalette::Text);
    QBrush dimmed = t->palette().brush(QPalette::Disabled, QPalette::Text);
    const QBrush alarm(QColor(0xb7, 0x1c, 0x1c));
    for (int r = 0; r < rows; ++r) {
        int dim = rowDimmed ? rowDimmed[r] : 0;
        for (int c = 0; c < columns; ++c) {
            // Cells lie row after row: with 4 columns, row 2 column 1 is cells[9].
            const TableCell &cell = cells[r * columns + c];
            QTableWidgetItem *item = t->item(r, c);
            if (!item) {
                item = new SortItem();
                item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
                t->setItem(r, c, item);
            }
            item->setText(Latin(cell.text));
            item->setData(kValueRole, cell.value);
            item->setData(kNumericRole, cell.numeric != 0);
            item->setData(kRowRole, r);
            item->setTextAlignment(cell.numeric ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
            // The alarm colour is tested first; any other non-zero value dims the row.
            item->setForeground(dim == TABLE_ROW_ALARM ? alarm : dim ? dimmed : normal);
            item->setData(kDimmedRole, dim != 0);
        }
    }
    // Turning sorting back on sorts at once, by the header's current column.
    t->setSortingEnabled(sorting);
    t->setUpdatesEnabled(true);
    return 0;
}

// Writes, from the top row shown down, each row's index in the last fill. Values 30, 10, 20 sorted
// ascending give 1, 2, 0. A row without an item in column 0 is skipped, so the result can be
// shorter than the row count.
int GetTableRowOrder(int panel, int control, int *order, int max) {
    QTableWidget *t = TableOf(panel, control);
    if (!t || !order) return -1;
    int n = 0;
    for (int r = 0; r < t->rowCount() && n < max; ++r) {
        QTableWidgetItem *item = t->item(r, 0);
        if (item) order[n++] = item->data(kRowRole).toInt();
    }
    return n;
}

// The row is the position shown now, not the fill index; GetTableRowOrder maps one to the other.
int GetTableCellText(int panel, int control, int row, int column, char *text, int size) {
    QTableWidget *t = TableOf(panel, control);
    QTableWidgetItem *item = t ? t->item(row, column) : nullptr;
    if (!item) return -1;
    CopyText(text, size, item->text());
    return 0;
}

int GetTableRowDimmed(int panel, int control, int row, int *dimmed) {
    QTableWidget *t = TableOf(panel, control);
    // Column 0 can speak for the row because the fill stores the same flag in each of its cells.
    QTableWidgetItem *item = t ? t->item(row, 0) : nullptr;
    if (!item || !dimmed) return -1;
    *dimmed = item->data(kDimmedRole).toBool() ? 1 : 0;
    return 0;
}

int CopyTextToClipboard(const char *text) {
    QClipboard *clip = QGuiApplication::clipboard();
    if (!clip) return -1;
    clip->setText(Latin(text));
    return 0;
}

// Without a clipboard the caller's buffer is left untouched.
int GetClipboardText(char *text, int size) {
    QClipboard *clip = QGuiApplication::clipboard();
    if (!clip) return -1;
    CopyText(text, size, clip->text());
    return 0;
}
