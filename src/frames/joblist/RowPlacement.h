#pragma once
// One job's row put where a full sort would put it, without the full sort.
//
// A list whose rows stand exactly as RemoveGroups + sort + AddGroupRows left
// them (SortAndGroupKeyed / SortAndGroupRows with the same order), and in
// which since then only one job changed (or came, or went), is brought to the
// rows that sorting the whole list again would give by taking that job's row
// out and putting it back by binary search; the group rows next to the two
// places are made again as AddGroupRows makes them (a group row before a job
// whose group value differs, without regard to case, from the job before
// it; its caption from that job). A few look-ups instead of a sort of every
// row.
//
//   TRowOrder o{key, reverse, keyOf, compare, groupOf};
//   TRowPlacement p = PlaceJobRow(rows, book, bday, o);   // added or changed
//   TRowPlacement r = TakeJobRow(rows, book, bday, o);    // removed
//   if (!p.placed) ... sort the whole list
//
// The order must not hang on the clock (a list sorted by "minutes overdue"
// is sorted again as a whole), and a key either groups every job or none.
#include "frames/joblist/JobListView.h"

struct TRowOrder {
    int key = -1;
    bool reverse = false;
    TJobSortKey keyOf;    // may be empty: the comparison alone
    TJobCompare compare;  // the list's comparison
    TJobGroupOf groupOf;  // may be empty: no group rows
};

// What a placement did to the rows: `placed` false when it could not stand
// for a full sort (no order, a job that does not resolve, an order without
// comparisons, group rows the key does not make) and left the rows as they
// were; otherwise the display rows from `first` to `last` (inclusive, as
// they stand afterwards) may show something else than before and `sizeBefore`
// / rows.size() tell whether the row count changed. first > last: nothing
// moved.
struct TRowPlacement {
    bool placed = false;
    int first = 0;
    int last = -1;
    int sizeBefore = 0;
};

// The job (book, bday), resolved by the job list handler, put in its place:
// its row moved there (or added when the rows lack it).
TRowPlacement PlaceJobRow(TJobRows &rows, int book, int bday, const TRowOrder &order);
// The job's row taken out (nothing when the rows lack it), with the group
// rows around.
TRowPlacement TakeJobRow(TJobRows &rows, int book, int bday, const TRowOrder &order);
