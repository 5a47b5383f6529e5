#pragma once
// The message boxes and quick-message labels of the driver-message windows.
// The memo holds at most maxLength characters; Enter presses the window's
// default button and Control-Enter starts a new line.
#include <QLabel>
#include <QList>
#include <QPlainTextEdit>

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
// Twelve labels F1Msg .. F12Msg in a column.
QList<QLabel *> MakeQuickMessageLabels(QWidget *parent);
