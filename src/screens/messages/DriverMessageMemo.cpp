#include "screens/messages/DriverMessageMemo.h"

#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QTextCursor>

TDriverMessageMemo::TDriverMessageMemo(int maxLength, QWidget *parent) : QPlainTextEdit(parent), m_maxLength(maxLength)
{
    setTabChangesFocus(true);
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
            if (toPlainText().size() < m_maxLength)
                insertPlainText(QStringLiteral("\n"));
            event->accept();
            return;
        }
        // Enter is the window's default button.
        for (QWidget *w = parentWidget(); w; w = w->parentWidget())
            if (auto *d = qobject_cast<QDialog *>(w)) {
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
    if (FunctionKeyNumber(key) > 0 || key == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    if (!event->text().isEmpty() && event->text().at(0).isPrint())
        typed = true;
    QPlainTextEdit::keyPressEvent(event);
}

QString QuickMessageCaption(int n, const QString &text)
{
    return text.isEmpty() ? QString() : QStringLiteral("F%1: ").arg(n) + text;
}

QString QuickMessageOf(int n, const QString &caption)
{
    return caption.mid(n >= 10 ? 5 : 4);
}

int FunctionKeyNumber(int key)
{
    return key >= Qt::Key_F1 && key <= Qt::Key_F12 ? key - Qt::Key_F1 + 1 : 0;
}

QList<QLabel *> MakeQuickMessageLabels(QWidget *parent)
{
    QList<QLabel *> out;
    for (int n = 1; n <= 12; ++n) {
        auto *l = new QLabel(parent);
        l->setObjectName(QStringLiteral("F%1Msg").arg(n));
        out.append(l);
    }
    return out;
}
