#pragma once
// The edits that turn one list of display rows into another: the rows to
// remove and the rows to insert, each as runs of adjacent rows, the rows
// found in both staying where they are. A job row is the same row as long as
// its key is; a group row as long as its caption is (the n-th row of a
// caption among the rows that differ being the n-th). The rows kept are the
// longest run of common rows already in the new order, so a row that moved
// is removed from its old place and inserted in its new one.
//
//   TRowEdits e = RowEditsBetween(shown, rows);
//   for (auto r : e.removed)   // descending: each index as it stands
//       ... remove shown[r.first .. r.first + r.count)
//   for (auto r : e.inserted)  // ascending: rows[r.first .. r.first + r.count)
//       ... insert them at r.first
//
// Applied in that order the edits leave `rows` exactly.
#include "frames/joblist/JobListView.h"

#include <vector>

struct TRowRun {
    int first = 0;
    int count = 0;
};

struct TRowEdits {
    bool valid = true;               // false: a job shows twice (reset instead)
    std::vector<TRowRun> removed;    // indices of the old rows, last run first
    std::vector<TRowRun> inserted;   // indices of the new rows, first run first
    int Runs() const { return int(removed.size() + inserted.size()); }
};

// `alikeHead` and `alikeTail`: rows the caller already found the same at the
// start and at the end of both lists (the search starts past them).
TRowEdits RowEditsBetween(const TJobRows &before, const TJobRows &after, int alikeHead = 0, int alikeTail = 0);
