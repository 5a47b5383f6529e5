#pragma once
// The controls the job-modify dialog and its client panels are built of:
// labels, edits and buttons at fixed places, tagged for the theme.
#include "core/Themes.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace JobModWidgets {

inline constexpr int LabelTag = 14;
inline constexpr int InputTag = 17;

inline QLabel *Label(QWidget *parent, const char *name, const QString &text, QRect r,
                     Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(r);
    l->setAlignment(align);
    SetTag(l, LabelTag);
    return l;
}

inline QLineEdit *Edit(QWidget *parent, const char *name, QRect r, bool readOnly = false)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(r);
    e->setReadOnly(readOnly);
    if (readOnly)
        e->setFocusPolicy(Qt::NoFocus);
    SetTag(e, InputTag);
    return e;
}

inline QPushButton *Button(QWidget *parent, const char *name, const QString &text, QRect r)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(r);
    b->setAutoDefault(false);
    return b;
}

} // namespace JobModWidgets
