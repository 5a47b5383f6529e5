#pragma once
// Whether a label shows its text as typed: it takes the room the same text
// takes as plain text, not the room of the text read as markup.
#include <QLabel>

inline bool ShowsTextAsTyped(const QLabel *label)
{
    const auto sized = [label](Qt::TextFormat format) {
        QLabel l;
        l.setFont(label->font());
        l.setWordWrap(label->wordWrap());
        l.setTextFormat(format);
        l.setText(label->text());
        return l.sizeHint();
    };
    return label->sizeHint() == sized(Qt::PlainText) && sized(Qt::PlainText) != sized(Qt::RichText);
}
