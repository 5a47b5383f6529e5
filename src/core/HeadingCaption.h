#pragma once
// The caption a grid-look heading (core/GridLook.h) draws in its section.

#include <QFontMetrics>
#include <QString>

// The caption drawn in `width` pixels: whole when its advance fits (as
// HeadingWidth counts it), else cut with an ellipsis.
QString HeadingCaptionShown(const QFontMetrics &fm, const QString &caption, int width);
