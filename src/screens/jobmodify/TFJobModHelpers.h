#pragma once
// Small helpers the units of the job-modify dialog share.
#include "core/DateHelpers.h"

#include <QColor>
#include <QString>
#include <QWidget>

namespace TFJobModHelpers {

// Fixed colours of an input (the required marks, a fixed price), drawn with
// black text in every theme; an invalid colour gives the theme's colours back.
inline void Paint(QWidget *w, const QColor &c)
{
    w->setStyleSheet(c.isValid() ? QStringLiteral("background: %1; color: black;").arg(c.name()) : QString());
}

inline QString TextOrEmpty(TDateTime t) { return t > 0 ? TimeStampText(t) : QString(); }

} // namespace TFJobModHelpers
