#pragma once
// The room a text's stacked marks take above and below its lines. A font
// places each accent of a stack above the one before it, and a letter
// carrying many (a message box shows up to 30 on one letter) draws them far
// above the font's ascent, across the letters of the line above, or below
// its descent, across the line below. A label given this room lays its
// lines that much further apart, and its first line that much lower, so
// that no stack crosses another line's letters or the label's top.
#include <QString>

#include <algorithm>
#include <vector>

class QFont;
class QLabel;

// The room one paragraph's stacks take (a paragraph: a line of the text up
// to its line break, wrapped into one or more lines of a label).
struct TParagraphMarks {
    int paragraph = 0;   // which, from 0
    qsizetype start = 0; // where it starts in the text
    int rise = 0;        // pixels the ink passes the font's ascent, above
    int drop = 0;        // pixels the ink passes the font's descent, below
    int lines = 1;       // the lines it wraps into at the width measured
    // Between two of its lines: the one's marks below and the other's above.
    int BetweenLines() const { return rise + drop; }
    // The height it takes beyond its lines' own, as a label lays it out
    // (GiveLabelMarksRoom): its room by each line, and the lesser of its
    // rise and drop once more.
    int Extra() const { return lines * BetweenLines() + std::min(rise, drop); }
};

// The room of each paragraph whose stacks need it, in the text's order;
// none for most texts.
struct TMarksRoom {
    std::vector<TParagraphMarks> paragraphs;

    bool IsNone() const { return paragraphs.empty(); }
    // The most of any line: above its ascent and below its descent.
    int Rise() const;
    int Drop() const;
    // The height the paragraphs that start before `end` take beyond their
    // lines' own.
    int ExtraBefore(qsizetype end) const;
};

// The room the glyphs of each paragraph of `text` (laid out in `font`,
// wrapped at `width`) take beyond the font's ascent and descent, in whole
// pixels and one to spare: none for a paragraph without marks, or whose
// marks stay within them (an accent on a capital, a dot below), as for any
// plain text. Only the paragraphs that carry marks are laid out.
TMarksRoom MarksRoomOf(const QString &text, const QFont &font, int width = 500);

// Lays the lines of each paragraph of `label` (plain text, already set)
// that `room` names its room apart, and the paragraph its rise lower than
// the line above and its drop higher than the line below: the label then
// draws its text through a text document (and lets it be selected with the
// mouse). Nothing for no room: other paragraphs are laid out as the label
// lays any text. The label asks the room for its size from then on; a text
// set anew is laid out without it.
void GiveLabelMarksRoom(QLabel *label, const TMarksRoom &room);
