/*
 * Provides the text box, quick-message labels, button row and saved window state that the
 * driver-message dialogs are built from. A label's caption is also the store of its quick message:
 * QuickMessageCaption() puts the key prefix on and QuickMessageOf() cuts it off again when the
 * text is wanted. The text box handles Enter itself but passes function keys and Escape up to its
 * dialog. Widgets belong to the parent given, while layouts are returned for the caller to place.
 */
#include "screens/messages/DriverMessageMemo.h"

#include "core/CellInks.h"
#include "core/Globals.h"
#include "frames/joblist/ElidedLabel.h"
#include "platform/Registry.h"
#include "platform/WindowPlace.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

TDriverMessageMemo::TDriverMessageMemo(int maxLength, QWidget *parent) : QPlainTextEdit(parent), m_maxLength(maxLength)
{
    setTabChangesFocus(true);
    // Catches pasted text as well as typing. With a limit of 500, 503 characters become the first
    // 500 and the caret jumps to the end. SetTextAtEnd() raises textChanged again, but that second
    // pass finds 500 and stops.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        const QString t = toPlainText();
        if (t.size() > m_maxLength)
            SetTextAtEnd(t.left(m_maxLength));
    });
}

void TDriverMessageMemo::SetTextAtEnd(const QString &text)
{
    setPlainText(text.left(m_maxLength));
    QTextCursor c = textCursor();
    c.movePosition(QTextCursor::End);
    setTextCursor(c);
}

void TDriverMessageMemo::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (event->modifiers() & Qt::ControlModifier) {
            // At the limit no line break goes in at all; inserting one and cutting afterwards
            // would drop the last character and move the caret.
            if (toPlainText().size() < m_maxLength)
                insertPlainText(QStringLiteral("\n"));
            event->accept();
            return;
        }
        // Enter is the window's default button.
        for (QWidget *w = parentWidget(); w; w = w->parentWidget())
            if (auto *d = qobject_cast<QDialog *>(w)) {
                // Only the nearest dialog is searched, and only for a visible, enabled default
                // button. If it has none, Enter is swallowed and adds no line.
                for (QPushButton *b : d->findChildren<QPushButton *>())
                    if (b->isDefault() && b->isVisible() && b->isEnabled()) {
                        b->click();
                        break;
                    }
                break;
            }
        event->accept();
        return;
    }
    // An ignored key event travels on to the parent widgets, which is how
    // TFAcceptReject::keyPressEvent() gets F1 to F4 and Escape while the caret is in this box.
    if (FunctionKeyNumber(key) > 0 || key == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    // Only a printable key counts as typing. Backspace, a paste shortcut and text put in by
    // SetTextAtEnd() leave the flag as it was.
    if (!event->text().isEmpty() && event->text().at(0).isPrint())
        typed = true;
    QPlainTextEdit::keyPressEvent(event);
}

QString QuickMessageCaption(int n, const QString &text)
{
    // The text is joined on after arg() has run, so a "%1" inside a message stays as written.
    return text.isEmpty() ? QString() : QStringLiteral("F%1: ").arg(n) + text;
}

QString QuickMessageOf(int n, const QString &caption)
{
    // The prefix "F9: " has 4 characters and "F10: " has 5. An empty caption gives an empty
    // message, as mid() past the end returns nothing.
    return caption.mid(n >= 10 ? 5 : 4);
}

int FunctionKeyNumber(int key)
{
    return key >= Qt::Key_F1 && key <= Qt::Key_F12 ? key - Qt::Key_F1 + 1 : 0;
}

namespace {

// A quick message's caption keeps room for a short message whole (up to
// the width of a column beside the message box) and gives way beyond it.
class TQuickMessageLabel : public TElidedLabel
{
public:
    using TElidedLabel::TElidedLabel;
    QSize minimumSizeHint() const override
    {
        QSize s = TElidedLabel::minimumSizeHint();
        // A full width of 150 is kept whole, while one of 400 may shrink to 210, unless the base
        // class asks for more.
        s.setWidth(std::max(s.width(), std::min(sizeHint().width(), 210)));
        return s;
    }
};

} // namespace

QList<QLabel *> AddQuickMessages(QWidget *parent, QVBoxLayout *column)
{
    column->addWidget(new QLabel(QStringLiteral("Quick Messages"), parent));
    QList<QLabel *> out;
    for (int n = 1; n <= 12; ++n) {
        // A canned message longer than its column shows cut with an ellipsis
        // rather than widening the window past its size; its key still puts
        // the whole message in.
        auto *l = new TQuickMessageLabel(parent);
        l->setProperty(ElidesTextProperty, true);
        l->setObjectName(QStringLiteral("F%1Msg").arg(n));
        column->addWidget(l);
        out.append(l);
    }
    column->addStretch();
    return out;
}

TDriverMessageMemo *AddMessageMemo(QWidget *parent, QVBoxLayout *column, const QString &caption, int maxLength,
                                   int stretch)
{
    column->addWidget(new QLabel(caption, parent));
    auto *memo = new TDriverMessageMemo(maxLength, parent);
    memo->setObjectName(QStringLiteral("DriverMessage"));
    column->addWidget(memo, stretch);
    return memo;
}

bool QuickMessageKey(int key, const QList<QLabel *> &labels, TDriverMessageMemo *memo)
{
    const int n = FunctionKeyNumber(key);
    if (n <= 0 || n > labels.size())
        return false;
    // Labels are in key order from index 0, so F3 reads labels[2]. A label without a message
    // empties the box and still counts as handled.
    memo->SetTextAtEnd(QuickMessageOf(n, labels[n - 1]->text()));
    return true;
}

QGridLayout *MakeDriverIdentity(QWidget *parent, QLabel *&number, QLabel *&name)
{
    auto *ids = new QGridLayout;
    ids->addWidget(new QLabel(QStringLiteral("Driver Number :"), parent), 0, 0);
    number = new QLabel(parent);
    number->setObjectName(QStringLiteral("DriverNumber"));
    ids->addWidget(number, 0, 1);
    ids->addWidget(new QLabel(QStringLiteral("Driver Name :"), parent), 1, 0);
    name = new QLabel(parent);
    name->setObjectName(QStringLiteral("DriverName"));
    ids->addWidget(name, 1, 1);
    return ids;
}

QHBoxLayout *MakeSendButtons(QDialog *window, const QString &sendDelCaption, int deleteResult,
                             const std::function<void(int)> &send, QPushButton *&sendButton,
                             QPushButton *&sendDelButton, QPushButton *&deleteButton, QPushButton *&cancelButton)
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    sendButton = new QPushButton(QStringLiteral("&Send"), window);
    sendDelButton = new QPushButton(sendDelCaption, window);
    deleteButton = new QPushButton(QStringLiteral("&Delete"), window);
    cancelButton = new QPushButton(QStringLiteral("&Cancel"), window);
    for (QPushButton *b : {sendButton, sendDelButton, deleteButton, cancelButton}) {
        // Push buttons in a dialog are auto-default unless told otherwise, and a focused one would
        // then take Enter away from Send.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    sendButton->setDefault(true);
    QObject::connect(sendButton, &QPushButton::clicked, window, [send] { send(1); });
    QObject::connect(sendDelButton, &QPushButton::clicked, window, [send] { send(4); });
    QObject::connect(deleteButton, &QPushButton::clicked, window, [window, deleteResult] { window->done(deleteResult); });
    QObject::connect(cancelButton, &QPushButton::clicked, window, [window] { window->done(2); });
    return buttons;
}

QString WindowStateKey(const QString &subKey)
{
    return QStringLiteral("\\Software\\Calvane\\Despatch") + RegistrySuffix + subKey;
}

void SaveWindowGeometry(QWidget *window, const QString &subKey)
{
    TRegistry reg;
    if (!reg.OpenKey(WindowStateKey(subKey), true))
        return;
    WriteWindowPlace(reg, WindowPlaceOf(window));
}
