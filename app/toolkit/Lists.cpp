// List boxes, rings and text boxes. Rings are combo boxes and list boxes are
// list widgets; one adapter gives both the same item operations.
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "app/toolkit/ToolkitInternal.h"

using namespace tk;

namespace {

// The items of a ring or a list box, each a label with an integer value.
// Only list boxes carry check marks (checkable() is false on a ring).
class ItemList {
  public:
    // At most one of the two pointers is set. A null widget, or one of another class, leaves both
    // null, which valid() reports.
    explicit ItemList(QWidget *w)
        : combo_(qobject_cast<QComboBox *>(w)), list_(combo_ ? nullptr : qobject_cast<QListWidget *>(w)) {}

    // The other methods fall through to list_ whenever combo_ is null, so callers test this before
    // using them; checkable() alone does its own test.
    bool valid() const { return combo_ || list_; }
    int count() const { return combo_ ? combo_->count() : list_->count(); }
    bool has(int index) const { return index >= 0 && index < count(); }
    int current() const { return combo_ ? combo_->currentIndex() : list_->currentRow(); }
    void setCurrent(int index) {
        if (combo_)
            combo_->setCurrentIndex(index);
        else
            list_->setCurrentRow(index);
    }
    QString label(int index) const { return combo_ ? combo_->itemText(index) : list_->item(index)->text(); }
    // The value sits under Qt::UserRole in both widgets, since that is also the combo box's
    // default role for item data.
    int value(int index) const {
        return combo_ ? combo_->itemData(index).toInt() : list_->item(index)->data(Qt::UserRole).toInt();
    }
    void insert(int index, const QString &label, int value) {
        if (combo_) {
            combo_->insertItem(index, label, value);
            return;
        }
        auto *item = new QListWidgetItem(label);
        item->setData(Qt::UserRole, value);
        // The widget's "checkable" property decides whether a new item starts with an empty check
        // box. Without it the item shows none until setChecked() gives it one.
        if (list_->property("checkable").toBool()) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
        list_->insertItem(index, item);
    }
    void replace(int index, const QString &label, int value) {
        if (combo_) {
            combo_->setItemText(index, label);
            combo_->setItemData(index, value);
        } else {
            list_->item(index)->setText(label);
            list_->item(index)->setData(Qt::UserRole, value);
        }
    }
    // takeItem() hands the item over to the caller, so it has to be deleted here; removeItem()
    // disposes of a ring's item itself.
    void remove(int index) {
        if (combo_)
            combo_->removeItem(index);
        else
            delete list_->takeItem(index);
    }
    // Looks at the widget type and the index, not at the "checkable" property, because
    // setChecked() adds the flag to the item itself.
    bool checkable(int index) const { return list_ && has(index); }
    void setChecked(int index, bool checked) {
        QListWidgetItem *item = list_->item(index);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
    // An item that never got a check state reads as unchecked.
    bool isChecked(int index) const { return list_->item(index)->checkState() == Qt::Checked; }

  private:
    QComboBox *combo_;
    QListWidget *list_;
};

QPlainTextEdit *TextBoxOf(int panel, int control) { return qobject_cast<QPlainTextEdit *>(WidgetOf(panel, control)); }

// A text box whose page or panel is not built yet: its lines are kept, and
// written into it when it is built. A text box's design holds no text.
Control *WaitingTextBox(int panel, int control) {
    Control *c = FindCtrl(panel, control);
    return c && c->waiting ? c : nullptr;
}

std::vector<QByteArray> LinesOf(const char *text) {
    std::vector<QByteArray> lines;
    // Splitting an empty array would give one empty line, so empty text is caught here and means
    // no lines. Otherwise each line end starts a new line: "a\n" gives "a" and an empty one.
    if (!text || !*text) return lines;
    for (const QByteArray &line : QByteArray(text).split('\n')) lines.push_back(line);
    return lines;
}

}  // namespace

// ----------------------------------------------------- list boxes, rings ----

int GetCtrlIndex(int panel, int control, int *index) {
    // With nothing selected the call still succeeds and stores -1.
    ItemList items(WidgetOf(panel, control));
    if (!items.valid() || !index) return -1;
    *index = items.current();
    return 0;
}

int SetCtrlIndex(int panel, int control, int index) {
    QWidget *w = WidgetOf(panel, control);
    ItemList items(w);
    if (!items.valid()) return -1;
    // With the widget's signals blocked, a selection made by the program does not reach handlers
    // connected to them as if the user had made it.
    QSignalBlocker block(w);
    if (!items.has(index)) return -1;
    items.setCurrent(index);
    return 0;
}

int GetNumListItems(int panel, int control, int *count) {
    ItemList items(WidgetOf(panel, control));
    if (!items.valid() || !count) return -1;
    *count = items.count();
    return 0;
}

int GetLabelFromIndex(int panel, int control, int index, char *label, int size) {
    ItemList items(WidgetOf(panel, control));
    if (!items.valid() || !items.has(index)) return -1;
    CopyText(label, size, items.label(index));
    return 0;
}

int GetValueFromIndex(int panel, int control, int index, int *value) {
    ItemList items(WidgetOf(panel, control));
    if (!items.valid() || !value || !items.has(index)) return -1;
    *value = items.value(index);
    return 0;
}

int InsertListItem(int panel, int control, int index, const char *label, int value) {
    QWidget *w = WidgetOf(panel, control);
    ItemList items(w);
    if (!items.valid()) return -1;
    QSignalBlocker block(w);
    // An index out of range appends instead of failing: with 3 items, both -1 and 7 become 3.
    if (index < 0 || index > items.count()) index = items.count();
    items.insert(index, Latin(label), value);
    return 0;
}

int ReplaceListItem(int panel, int control, int index, const char *label, int value) {
    QWidget *w = WidgetOf(panel, control);
    ItemList items(w);
    if (!items.valid() || !items.has(index)) return -1;
    QSignalBlocker block(w);
    items.replace(index, Latin(label), value);
    return 0;
}

int DeleteListItem(int panel, int control, int index, int count) {
    QWidget *w = WidgetOf(panel, control);
    ItemList items(w);
    if (!items.valid()) return -1;
    QSignalBlocker block(w);
    // A negative count means everything from index on: with 5 items, index 2 and count -1 remove
    // 3.
    int n = count < 0 ? items.count() - index : count;
    // The index stays put because later items move up into the gap. The second test ends the loop
    // early when count reaches past the end: index 3 and count 10 on 5 items remove 2.
    for (int i = 0; i < n && index < items.count(); ++i) items.remove(index);
    return 0;
}

int ClearListCtrl(int panel, int control) { return DeleteListItem(panel, control, 0, -1); }

int CheckListItem(int panel, int control, int index, int checked) {
    QWidget *w = WidgetOf(panel, control);
    ItemList items(w);
    // Also turns rings away, which setChecked() relies on since it uses list_ directly.
    if (!items.checkable(index)) return -1;
    QSignalBlocker block(w);
    items.setChecked(index, checked != 0);
    return 0;
}

int IsListItemChecked(int panel, int control, int index, int *checked) {
    ItemList items(WidgetOf(panel, control));
    if (!checked || !items.checkable(index)) return -1;
    *checked = items.isChecked(index) ? 1 : 0;
    return 0;
}

// ------------------------------------------------------------ text boxes ----

namespace {

// A box whose text is the newest lines first (the received-data view) gets
// from one reset to the next a few lines at its top and loses as many at its
// bottom. Only those are laid out: a full reset shapes every line again,
// which at a display tick every 45 ms was most of what drawing the link
// cost. Any other change is a full reset. Both texts must end with their
// line end, so that the document's blocks are their lines and one empty one.
// Texts come here with LF line ends only.
bool ShiftIn(QPlainTextEdit *t, const QString &now) {
    QString before = t->property("qdText").toString();
    auto ended = [](const QString &s) { return !s.isEmpty() && s.back() == '\n'; };
    if (!ended(before) || !ended(now)) return false;
    auto lines = [](const QString &s) { return s.left(s.size() - 1).split(QLatin1Char('\n')); };
    QStringList was = lines(before), is = lines(now);
    QTextDocument *d = t->document();
    // Lines written since by line (InsertTextBoxLine) make it another text.
    if (d->blockCount() != was.size() + 1) return false;
    if (d->toPlainText() != before) return false;
    // is = k new lines, then the first lines of was.
    int k = 0;
    for (; k < is.size(); ++k) {
        if (is[k] != was[0]) continue;
        int kept = static_cast<int>(is.size()) - k;
        if (kept > was.size()) continue;
        bool same = true;
        for (int i = 0; i < kept && same; ++i) same = is[k + i] == was[i];
        if (same) break;
    }
    if (k == is.size()) return false;
    bool undo = d->isUndoRedoEnabled();
    d->setUndoRedoEnabled(false);
    QTextCursor c(d);
    c.beginEditBlock();
    if (k > 0) {
        c.movePosition(QTextCursor::Start);
        c.insertText(QStringList(is.mid(0, k)).join(QLatin1Char('\n')) + QLatin1Char('\n'));
    }
    // Past the lines kept, up to the empty last block, everything goes.
    QTextBlock from = d->findBlockByNumber(static_cast<int>(is.size()));
    QTextBlock last = d->lastBlock();
    if (from.isValid() && from != last) {
        c.setPosition(from.position());
        c.setPosition(last.position(), QTextCursor::KeepAnchor);
        c.removeSelectedText();
    }
    c.endEditBlock();
    d->setUndoRedoEnabled(undo);
    return d->blockCount() == is.size() + 1;
}

}  // namespace

int ResetTextBox(int panel, int control, const char *text) {
    // A line ended by CR alone is a line too (the received-data view's
    // sentences end so): each line is a block of its own, laid out alone.
    QByteArray lf(text ? text : "");
    lf.replace("\r\n", "\n");
    lf.replace('\r', '\n');
    if (Control *k = WaitingTextBox(panel, control)) {
        k->textKept = true;
        k->keptLines = LinesOf(lf.constData());
        return 0;
    }
    QPlainTextEdit *t = TextBoxOf(panel, control);
    if (!t) return -1;
    QSignalBlocker block(t);
    QString now = QString::fromLatin1(lf);
    if (!ShiftIn(t, now)) t->setPlainText(now);
    t->setProperty("qdText", now);
    return 0;
}

// Lines are added and removed in place, one block at a time: rebuilding the
// whole text lays every line out again, about a millisecond for a full
// connection log, which a transfer job writes to between two sentences. As
// with a rebuild, the box keeps no undo history.
namespace {

// A document has at least one block even when empty, so blockCount() alone would report 1 for an
// empty box.
int TextBoxLines(const QTextDocument *d) { return d->isEmpty() ? 0 : d->blockCount(); }

// Turning undo off also drops the existing history. The destructor puts the earlier setting back
// on whichever path the function returns.
struct NoUndo {
    explicit NoUndo(QTextDocument *d) : doc(d), was(d->isUndoRedoEnabled()) { doc->setUndoRedoEnabled(false); }
    ~NoUndo() { doc->setUndoRedoEnabled(was); }
    QTextDocument *doc;
    bool was;
};

}  // namespace

int InsertTextBoxLine(int panel, int control, int line, const char *text) {
    if (Control *k = WaitingTextBox(panel, control)) {
        std::vector<QByteArray> &kept = k->keptLines;
        int lines = static_cast<int>(kept.size());
        // As with list items, a line out of range means append.
        if (line < 0 || line > lines) line = lines;
        std::vector<QByteArray> add = LinesOf(text);
        // LinesOf() gives nothing for empty text, so the blank line has to be added by hand. Text
        // with line ends adds several lines at once.
        if (add.empty()) {
            if (lines == 0) return 0;  // an empty line into an empty box leaves it empty
            add.push_back(QByteArray());
        }
        kept.insert(kept.begin() + line, add.begin(), add.end());
        k->textKept = true;
        return 0;
    }
    QPlainTextEdit *t = TextBoxOf(panel, control);
    if (!t) return -1;
    QSignalBlocker block(t);
    QTextDocument *d = t->document();
    NoUndo noUndo(d);
    int lines = TextBoxLines(d);
    if (line < 0 || line > lines) line = lines;
    QTextCursor c(d);
    if (lines == 0) {
        // The empty document's one block takes the text; adding a block as well would leave a
        // stray blank line.
        c.insertText(Latin(text));
    } else if (line < lines) {
        c.setPosition(d->findBlockByNumber(line).position());
        c.insertText(Latin(text));
        c.insertBlock();
    } else {
        // When appending, the break comes before the text, so the last line is left as it was.
        c.movePosition(QTextCursor::End);
        c.insertBlock();
        c.insertText(Latin(text));
    }
    return 0;
}

int DeleteTextBoxLine(int panel, int control, int line) {
    if (Control *k = WaitingTextBox(panel, control)) {
        // Unlike insertion, a line out of range is refused, not moved to the end.
        if (line < 0 || line >= static_cast<int>(k->keptLines.size())) return -1;
        k->keptLines.erase(k->keptLines.begin() + line);
        k->textKept = true;
        return 0;
    }
    QPlainTextEdit *t = TextBoxOf(panel, control);
    if (!t) return -1;
    QSignalBlocker block(t);
    QTextDocument *d = t->document();
    int lines = TextBoxLines(d);
    if (line < 0 || line >= lines) return -1;
    // Created after the range check, so a refused call leaves the undo history alone.
    NoUndo noUndo(d);
    QTextBlock b = d->findBlockByNumber(line);
    QTextCursor c(d);
    // A lone line has no neighbouring line end to take along. Clearing the document leaves it
    // empty, which counts as 0 lines.
    if (lines == 1) {
        c.select(QTextCursor::Document);
    } else if (line + 1 < lines) {
        // The line and the line end behind it.
        c.setPosition(b.position());
        c.setPosition(b.next().position(), QTextCursor::KeepAnchor);
    } else {
        // The last line and the line end before it.
        c.setPosition(b.previous().position() + b.previous().length() - 1);
        c.setPosition(b.position() + b.length() - 1, QTextCursor::KeepAnchor);
    }
    c.removeSelectedText();
    return 0;
}

int GetNumTextBoxLines(int panel, int control, int *count) {
    if (Control *k = WaitingTextBox(panel, control)) {
        if (!count) return -1;
        *count = static_cast<int>(k->keptLines.size());
        return 0;
    }
    QPlainTextEdit *t = TextBoxOf(panel, control);
    if (!t || !count) return -1;
    *count = t->toPlainText().isEmpty() ? 0 : t->document()->blockCount();
    return 0;
}

int GetTextBoxLine(int panel, int control, int line, char *text, int size) {
    if (Control *k = WaitingTextBox(panel, control)) {
        if (line < 0 || line >= static_cast<int>(k->keptLines.size())) return -1;
        // Kept lines are the caller's raw bytes, so they are converted here, when read.
        CopyText(text, size, Latin(k->keptLines[static_cast<size_t>(line)].constData()));
        return 0;
    }
    QPlainTextEdit *t = TextBoxOf(panel, control);
    if (!t) return -1;
    QTextBlock b = t->document()->findBlockByNumber(line);
    // Does the range check: a negative number or one past the last block finds an invalid block.
    if (!b.isValid()) return -1;
    CopyText(text, size, b.text());
    return 0;
}
