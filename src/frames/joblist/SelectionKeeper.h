#pragma once
// Keeps a list's selected and opened job across a change of its rows, by key
// rather than by Qt's selection model (the rows are rebuilt and re-sorted
// under the view). Before a change the frame notes the rows under the
// selected and the opened grid rows; after it, it finds them again and
// applies its own rule (the lists' rules differ on purpose: a job that
// leaves above the selection moves it up; a job that arrives above moves it
// down).
//
// Grid rows are the frames' numbering: grid row r shows display row r - 1;
// 0 is the heading (no row).
#include "frames/joblist/JobListView.h"

struct TNotedRow {
    bool valid = false;   // a row was there
    bool group = false;
    TJobKey key;          // job rows
    QString caption;      // group rows
};

// The row under a grid row (invalid for 0 or beyond the rows).
inline TNotedRow NoteRow(const TJobRows &rows, int gridRow)
{
    TNotedRow n;
    if (gridRow < 1 || gridRow > int(rows.size()))
        return n;
    const SJob &r = rows[size_t(gridRow - 1)];
    n.valid = true;
    n.group = r.group;
    n.key = r.Key();
    n.caption = r.caption;
    return n;
}

// The grid row of a noted row now (0 when it has gone). A group row is found
// by its caption.
inline int FindNotedRow(const TJobRows &rows, const TNotedRow &n)
{
    if (!n.valid)
        return 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const SJob &r = rows[i];
        if (r.group != n.group)
            continue;
        if (n.group ? r.caption == n.caption : (r.book == n.key.book && r.bday == n.key.bday))
            return int(i) + 1;
    }
    return 0;
}

// Chooses the noted row again in a grid showing `rows` (grid row r shows
// rows[r - 1]): the row of the same job (a heading of the same caption)
// wherever the rows put it now; when it has gone, the grid chooses no row
// (never the row that came to stand in its place). Answers the grid row
// chosen (0 none).
inline int ChooseNotedRow(QTableView *grid, const TJobRows &rows, const TNotedRow &n)
{
    const int now = FindNotedRow(rows, n);
    if (now > 0)
        SelectGridRow(grid, now);
    else
        ChooseNoGridRow(grid);
    return now;
}

// The selected and opened rows of a list, noted together.
struct TSelectionKeeper {
    TNotedRow selected;
    TNotedRow opened;
    void Note(const TJobRows &rows, int selectedGridRow, int openedGridRow)
    {
        selected = NoteRow(rows, selectedGridRow);
        opened = NoteRow(rows, openedGridRow);
    }
    int SelectedNow(const TJobRows &rows) const { return FindNotedRow(rows, selected); }
    int OpenedNow(const TJobRows &rows) const { return FindNotedRow(rows, opened); }
};
