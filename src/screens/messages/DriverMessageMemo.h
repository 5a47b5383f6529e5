#pragma once
// What the driver-message windows share: the message box (at most maxLength
// characters; Enter presses the window's default button and Control-Enter
// starts a new line), the quick-message labels and keys, the driver's number
// and name, and the per-user window geometry.
#include <QLabel>
#include <QList>
#include <QPlainTextEdit>

#include <functional>

class QDialog;
class QGridLayout;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

class TDriverMessageMemo : public QPlainTextEdit
{
public:
    TDriverMessageMemo(int maxLength, QWidget *parent);
    // Text replaced, caret at the end.
    void SetTextAtEnd(const QString &text);
    int maxLength() const { return m_maxLength; }
    // Set as soon as the despatcher types a character.
    bool typed = false;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    int m_maxLength;
};

// "F1: " .. "F12: " followed by the text, or empty for an empty text.
QString QuickMessageCaption(int n, const QString &text);
// The quick message of label n's caption: from the 5th character for F1..F9,
// from the 6th for F10..F12.
QString QuickMessageOf(int n, const QString &caption);
// The function key's number 1..12, 0 for any other key.
int FunctionKeyNumber(int key);
// The quick messages at the foot of a column: the "Quick Messages" caption
// and twelve labels F1Msg .. F12Msg, pushed up by a stretch.
QList<QLabel *> AddQuickMessages(QWidget *parent, QVBoxLayout *column);
// The message box ("DriverMessage") under its caption, added to a column
// with the stretch given.
TDriverMessageMemo *AddMessageMemo(QWidget *parent, QVBoxLayout *column, const QString &caption, int maxLength,
                                   int stretch);
// F1..F12 put the quick message of that label into the memo (caret at the
// end); false for any other key.
bool QuickMessageKey(int key, const QList<QLabel *> &labels, TDriverMessageMemo *memo);
// "Driver Number :" and "Driver Name :" with their value labels.
QGridLayout *MakeDriverIdentity(QWidget *parent, QLabel *&number, QLabel *&name);
// The row of buttons under the message box, to the right: "&Send" (the
// default button), the send-and-delete button with the caption given,
// "&Delete" and "&Cancel"; none takes Enter from another field. The sends
// call `send` with 1 and 4, Delete closes the window with `deleteResult` and
// Cancel with 2.
QHBoxLayout *MakeSendButtons(QDialog *window, const QString &sendDelCaption, int deleteResult,
                             const std::function<void(int)> &send, QPushButton *&sendButton,
                             QPushButton *&sendDelButton, QPushButton *&deleteButton, QPushButton *&cancelButton);
// The window's "width", "height", "top" and "left" under a per-user sub-key
// ("\DirectDriver").
void SaveWindowGeometry(QWidget *window, const QString &subKey);
QString WindowStateKey(const QString &subKey);
