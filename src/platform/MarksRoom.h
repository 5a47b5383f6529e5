#pragma once
// The room a text's stacked marks take above and below its lines. A font
// places each accent of a stack above the one before it, and a letter
// carrying many (a message box shows up to 30 on one letter) draws them far
// above the font's ascent, across the letters of the line above, or below
// its descent, across the line below. A label given this room lays its
// lines that much further apart, and its first line that much lower, so
// that no stack crosses another line's letters or the label's top.
#include <QString>

class QFont;
class QLabel;

struct TMarksRoom {
    int rise = 0;      // pixels the ink passes the font's ascent, above
    int drop = 0;      // pixels the ink passes the font's descent, below
    int firstRise = 0; // the rise of the text's first paragraph alone

    bool IsNone() const { return rise == 0 && drop == 0; }
    // Between two lines: the one's marks below and the other's above.
    int BetweenLines() const { return rise + drop; }
};

// The room the glyphs of `text` (laid out in `font`, its line breaks read
// as blanks) take beyond the font's ascent and descent, in whole pixels and
// one to spare: none for a text without marks, or whose marks stay within
// them (an accent on a capital, a dot below), as for any plain text.
TMarksRoom MarksRoomOf(const QString &text, const QFont &font);

// Lays the lines of `label` (plain text, already set) `room` apart, its
// first line `room.firstRise` lower: the label then draws its text through a
// text document (and lets it be selected with the mouse), an empty line of
// that height before it. Nothing for no room. The label asks the room for
// its size from then on; a text set anew is laid out without it.
void GiveLabelMarksRoom(QLabel *label, TMarksRoom room);
