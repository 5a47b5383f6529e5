#pragma once
// A long text shown whole in a tool tip. Tool tips, like every label of the
// program, show plain text (a text from the server or a driver is never read
// as markup), and a plain tool tip does not wrap by itself: the text is
// broken into lines here, at blanks where it can be, none wider than `width`
// pixels in the tool tips' font. Line breaks of its own are kept.
#include <QString>

QString WrappedToolTip(const QString &text, int width = 420);
