// Modal pop-ups: messages, confirmations, the generic message with up to
// three buttons and a typed reply, and the file selection dialog.
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/toolkit/ToolkitInternal.h"

namespace tk {
// Asks the user something and hands back the answer in the caller's terms. Each pop-up looks for
// its answer in a fixed order: the script hook, then the answerer, and a real modal dialog when
// neither is there to take it. Both hooks are consulted anew on each call, so they can be set or
// removed between pop-ups. On the dialog path the call blocks in a nested event loop until the
// user is done.
PopupScript g_popupScript = nullptr;
}

namespace {
PopupAnswerer answerer = nullptr;
}

void SetPopupAnswerer(PopupAnswerer a) { answerer = a; }

using namespace tk;

namespace {

// True means the script has taken the pop-up and its answer stands; false, also without a script,
// sends the caller on to the answerer or the screen.
bool Scripted(PopupKind kind, const char *title, const char *text, PopupAnswer *answer) {
    return g_popupScript && g_popupScript(kind, title, text, answer);
}

// The top modal panel comes first, so that a pop-up raised from it belongs to that window and not
// to one it blocks. Without either window the result may be null, which gives a dialog with no
// parent.
QWidget *PopupParent() {
    if (!g_modalStack.empty()) {
        Panel *p = PanelOf(g_modalStack.back());
        if (p && p->window) return p->window;
    }
    return QApplication::activeWindow();
}

}  // namespace

int MessagePopup(const char *title, const char *message) {
    // A tick that waited for the OK would hold every tick nested in it at
    // its re-entry guard: the port unread, nothing dispatched.
    if (TimerTickDepth() > 0) return PostMessagePopup(title, message);
    PopupAnswer a;
    if (QuitUnattended() && !g_popupScript && !answerer) {
        std::fprintf(stderr, "quaydesk: %s: %s\n", title ? title : "", message ? message : "");
        return 0;
    }
    if (Scripted(POPUP_MESSAGE, title, message, &a)) return 0;
    if (answerer) {
        answerer(POPUP_ASK_MESSAGE, title, message, nullptr, 0);
        return 0;
    }
    QMessageBox box(QMessageBox::Information, Latin(title), Utf8(message), QMessageBox::Ok, PopupParent());
    box.setAccessibleName(Latin(title));
    box.exec();
    return 0;
}

int PostMessagePopup(const char *title, const char *message) {
    if (Quitting()) return 0;
    // Scripts and the answerer hear of it at once, in the caller's order.
    PopupAnswer a;
    if (Scripted(POPUP_MESSAGE, title, message, &a)) return 0;
    if (answerer) {
        answerer(POPUP_ASK_MESSAGE, title, message, nullptr, 0);
        return 0;
    }
    if (!g_app) return -1;
    auto *box = new QMessageBox(QMessageBox::Information, Latin(title), Utf8(message), QMessageBox::Ok, PopupParent());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setAccessibleName(Latin(title));
    box->setProperty("qdPosted", true);
    // open() returns at once: the box waits for its OK without a loop of
    // its own, so whatever runs the events later is not held by it.
    QMetaObject::invokeMethod(
        box,
        [box] {
            if (Quitting())
                box->deleteLater();
            else
                box->open();
        },
        Qt::QueuedConnection);
    return 0;
}

void ClosePostedMessages(const char *title) {
    const QString wanted = Latin(title);
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(w);
        // Not close(): a box not yet shown refuses that (no escape button yet).
        if (box && box->property("qdPosted").toBool() && box->accessibleName() == wanted) {
            box->hide();
            box->deleteLater();
        }
    }
}

int ConfirmPopup(const char *title, const char *message) {
    PopupAnswer a;
    if (Scripted(POPUP_CONFIRM, title, message, &a)) return a.result ? 1 : 0;
    if (answerer) return answerer(POPUP_ASK_CONFIRM, title, message, nullptr, 0) ? 1 : 0;
    QMessageBox box(QMessageBox::Question, Latin(title), Utf8(message), QMessageBox::Yes | QMessageBox::No,
                    PopupParent());
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    box.setAccessibleName(Latin(title));
    return box.exec() == QMessageBox::Yes ? 1 : 0;
}

// The question before a send: what it changes and whether to go ahead.
// Cancel is the default; Escape and the window's close box cancel too.
int SendChangesPopup(const char *title, const char *message) {
    PopupAnswer a;
    a.result = 0;
    if (Scripted(POPUP_SEND, title, message, &a)) return a.result == 1 ? 1 : 0;
    if (answerer) return answerer(POPUP_ASK_SEND, title, message, nullptr, 0) == 1 ? 1 : 0;
    QMessageBox box(QMessageBox::Question, Latin(title), Utf8(message), QMessageBox::NoButton, PopupParent());
    QPushButton *send = box.addButton("&Send", QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.setAccessibleName(Latin(title));
    // The link goes on while the user thinks it over.
    ArmScheduler();
    box.exec();
    return box.clickedButton() == send ? 1 : 0;
}

int GenericMessagePopup(const char *title, const char *message, const char *button1, const char *button2,
                        const char *button3, char *reply, int replyLength) {
    PopupAnswer a;
    if (Scripted(POPUP_GENERIC, title, message, &a)) {
        // replyLength leaves out the terminator, so the buffer needs one byte more: with length 3,
        // "ABCDE" is stored as "ABC" and the zero goes to index 3.
        if (reply && replyLength >= 0) {
            int n = static_cast<int>(a.reply.size());
            if (n > replyLength) n = replyLength;
            std::memcpy(reply, a.reply.data(), static_cast<size_t>(n));
            reply[n] = 0;
        }
        return a.result;
    }
    if (answerer) {
        // Emptied first, so an answerer that writes nothing leaves an empty reply and not old
        // bytes.
        if (reply && replyLength >= 0) reply[0] = 0;
        return answerer(POPUP_ASK_GENERIC, title, message, reply, reply ? replyLength + 1 : 0);
    }
    QDialog dlg(PopupParent());
    dlg.setWindowTitle(Latin(title));
    dlg.setAccessibleName(Latin(title));
    auto *layout = new QVBoxLayout(&dlg);
    auto *text = new QLabel(Latin(message), &dlg);
    text->setWordWrap(true);
    layout->addWidget(text);
    QLineEdit *edit = nullptr;
    if (reply) {
        edit = new QLineEdit(&dlg);
        // The field takes at least one character even for length 0; the copy after the dialog cuts
        // the reply back to replyLength.
        edit->setMaxLength(replyLength > 0 ? replyLength : 1);
        edit->setAccessibleName("Reply");
        text->setBuddy(edit);
        layout->addWidget(edit);
    }
    auto *row = new QHBoxLayout();
    row->addStretch();
    // Stays 2, the Cancel code, when the dialog is closed by Escape or its close box, as no button
    // handler runs then.
    int result = 2;
    const char *labels[3] = {button1, button2, button3};
    for (int i = 0; i < 3; ++i) {
        if (!labels[i] || !*labels[i]) continue;
        auto *b = new QPushButton(Latin(labels[i]).remove("__"), &dlg);
        // The code follows the argument's position, not the buttons shown: with button2 empty, the
        // remaining two still return 1 and 3. It is captured by value because the loop moves on,
        // while result and dlg outlive exec and can be captured by reference.
        int code = i + 1;
        QObject::connect(b, &QPushButton::clicked, [&dlg, &result, code]() {
            result = code;
            dlg.accept();
        });
        if (i == 0) b->setDefault(true);
        row->addWidget(b);
    }
    layout->addLayout(row);
    dlg.exec();
    // The typed text is handed over whichever button ended the dialog, so callers must check the
    // result before using it.
    if (reply) {
        QByteArray b = edit->text().toLatin1();
        int n = static_cast<int>(b.size());
        if (n > replyLength) n = replyLength;
        if (n < 0) n = 0;
        std::memcpy(reply, b.constData(), static_cast<size_t>(n));
        reply[n] = 0;
    }
    return result;
}

int FileSelectPopup(const char *defaultDirectory, const char *defaultFileSpec, const char *fileTypeList,
                    const char *title, int buttonLabel, char *path) {
    PopupAnswer a;
    // Scripted: the record's text is "directory|spec|filter list".
    std::string asked = std::string(defaultDirectory ? defaultDirectory : "") + "|" +
                        (defaultFileSpec ? defaultFileSpec : "") + "|" + (fileTypeList ? fileTypeList : "");
    if (Scripted(POPUP_FILE_SELECT, title, asked.c_str(), &a)) {
        if (path) CopyText(path, MAX_PATHNAME_LEN, QString::fromStdString(a.reply));
        return a.result;
    }
    if (answerer) {
        if (path) path[0] = 0;
        return answerer(POPUP_ASK_FILE, title, asked.c_str(), path, path ? MAX_PATHNAME_LEN : 0);
    }
    QString filter = Latin(fileTypeList).replace(';', ' ');
    QString dir = Latin(defaultDirectory);
    // Without a folder of the caller's the dialog opens where the user last
    // chose a file, else in the program directory's Data folder, not in
    // whatever folder the program was started from.
    static QString lastFolder;
    if (dir.isEmpty()) {
        char project[MAX_PATHNAME_LEN] = "";
        GetProjectDir(project);
        QString data = Latin(project) + "/Data";
        dir = !lastFolder.isEmpty() ? lastFolder : QFileInfo(data).isDir() ? data : Latin(project);
    }
    QString spec = Latin(defaultFileSpec);
    if (!spec.contains('*')) dir = dir.isEmpty() ? spec : dir + "/" + spec;
    QString chosen;
    QString filters = QString("Files (%1);;All files (*)").arg(filter.isEmpty() ? spec : filter);
    // The desktop's own dialog does not take the program's colour scheme:
    // with one in force the dialog is Qt's, drawn in the scheme.
    QFileDialog::Options options;
    if (GetColourScheme() != SCHEME_DESKTOP) options |= QFileDialog::DontUseNativeDialog;
    if (buttonLabel == VAL_SAVE_BUTTON)
        chosen = QFileDialog::getSaveFileName(PopupParent(), Latin(title), dir, filters, nullptr, options);
    else
        chosen = QFileDialog::getOpenFileName(PopupParent(), Latin(title), dir, filters, nullptr, options);
    if (chosen.isEmpty()) return VAL_NO_FILE_SELECTED;
    lastFolder = QFileInfo(chosen).absolutePath();
    bool existed = QFileInfo::exists(chosen);
    CopyText(path, MAX_PATHNAME_LEN, chosen);
    return existed ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
}
