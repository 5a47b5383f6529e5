/*
 * Rewrites typed text in upper case on textEdited, which setText does not emit, so the rewrite
 * never triggers itself.
 */
#include "screens/common/UpperCaseEdit.h"

#include <QLineEdit>

void KeepUpperCase(QLineEdit *edit)
{
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &t) {
        if (t == t.toUpper())
            return;
        // Read first, because setText moves the cursor to the end.
        const int at = edit->cursorPosition();
        edit->setText(t.toUpper());
        edit->setCursorPosition(at);
    });
}
