/*
 * Each prompt tries its sources in a fixed order: the installed scripted answerer, then a plain
 * refusal when messages are headless, and only then a modal Qt dialog. The answerer in force is
 * one file-level pointer, which its constructor and destructor set, so the prompts need no extra
 * parameter. Both text prompts share one routine and differ only in what Enter does. A caller's
 * text or colour is written only on success.
 */
#include "platform/InputPrompt.h"

#include "platform/MessageDialog.h"

#include <QApplication>
#include <QColorDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>

namespace {
ScriptedInputAnswerer *currentInputAnswerer = nullptr;
}

// The scripted answer of the installed answerer: false (Cancel) when it has
// none left.
bool AnswerInput(const InputRequest &request, QString &answer)
{
    ScriptedInputAnswerer *a = currentInputAnswerer;
    // Recorded before the script is looked at, so a prompt that finds no answer left is still
    // listed.
    a->requests_.append(request);
    if (a->answers_.empty())
        return false;
    const bool given = a->answers_.front().first;
    // A scripted Cancel writes an empty string here, so callers pass a local and copy it out only
    // on true.
    answer = a->answers_.front().second;
    a->answers_.pop_front();
    return given;
}

ScriptedInputAnswerer::ScriptedInputAnswerer(std::initializer_list<std::optional<QString>> answers)
    : previous_(currentInputAnswerer)
{
    for (const auto &a : answers)
        push(a);
    currentInputAnswerer = this;
}

ScriptedInputAnswerer::~ScriptedInputAnswerer()
{
    // Answerers nest like a stack: the inner one must go first, or this puts back a pointer to one
    // already gone.
    currentInputAnswerer = previous_;
}


namespace {

// Moves the focus on from an edit when Enter is pressed in it.
class TEnterMovesFocus : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // As Tab would.
                QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
                // Sent synchronously, so the event can live on the stack. It passes through this
                // filter again, but its key is Tab and it goes on to the edit.
                QCoreApplication::sendEvent(watched, &tab);
                // Swallows the Enter, which would otherwise go on to accept the dialog.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

namespace {

// A line of text from the installed answerer or the prompt window; with
// enterMoves, Enter in the edit moves the focus on instead of closing it.
bool AskText(const QString &caption, const QString &prompt, QString &value, bool enterMoves)
{
    const InputRequest request{caption, prompt, value, false, {}};
    if (currentInputAnswerer) {
        QString answer;
        if (!AnswerInput(request, answer))
            return false;
        value = answer;
        return true;
    }
    if (MessagesHeadless())
        return false;
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(value);
    // Declared after the dialog, so it is destroyed first and takes itself off its parent's
    // children before the dialog deletes them.
    TEnterMovesFocus filter(&dialog);
    if (enterMoves)
        for (QLineEdit *edit : dialog.findChildren<QLineEdit *>())
            edit->installEventFilter(&filter);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    value = dialog.textValue();
    return true;
}

} // namespace

bool InputQuery(const QString &caption, const QString &prompt, QString &value)
{
    return AskText(caption, prompt, value, false);
}

bool InputQueryEnterMoves(const QString &caption, const QString &prompt, QString &value)
{
    return AskText(caption, prompt, value, true);
}

bool PromptColour(const QString &caption, TColor &colour)
{
    const InputRequest request{caption, QString(), QString::number(colour), true, {}};
    if (currentInputAnswerer) {
        QString answer;
        if (!AnswerInput(request, answer))
            return false;
        bool ok = false;
        // "255" gives colour 255; "red" does not parse, which counts as Cancel and leaves the
        // colour as it was.
        const TColor c = TColor(answer.toLongLong(&ok));
        if (!ok)
            return false;
        colour = c;
        return true;
    }
    if (MessagesHeadless())
        return false;
    const QColor chosen = QColorDialog::getColor(ColorToQColor(colour), QApplication::activeWindow(),
                                                 caption);
    if (!chosen.isValid())
        return false;
    colour = QColorToColor(chosen);
    return true;
}

bool InputChoice(const QString &caption, const QString &prompt, const QStringList &items, int &index)
{
    if (items.isEmpty())
        return false;
    // With three items, an index of -1 or 3 starts at item 0.
    const int start = index >= 0 && index < items.size() ? index : 0;
    if (currentInputAnswerer) {
        InputRequest request{caption, prompt, items.at(start), false, items};
        QString answer;
        if (!AnswerInput(request, answer))
            return false;
        // An exact, case-sensitive match; text that names no item counts as Cancel.
        const int chosen = int(items.indexOf(answer));
        if (chosen < 0)
            return false;
        index = chosen;
        return true;
    }
    if (MessagesHeadless())
        return false;
    bool ok = false;
    // The false makes the list not editable, so the text returned is one of the items.
    const QString text = QInputDialog::getItem(QApplication::activeWindow(), caption, prompt, items, start, false, &ok);
    if (!ok)
        return false;
    index = int(items.indexOf(text));
    return index >= 0;
}
