#pragma once
// The columns of a job list that the workstation keeps no width for. Such a
// column starts at its table's width (40 pixels for most), which in the
// list's font holds no six-digit job number, client or suburb: a second
// floating list (whose frame has no stored widths) read "100…" and "Ac…".
// While the despatcher has not sized it himself, such a column widens to
// its heading and to the widest text its rows show (those in view, in a
// list of many rows), to at most `widest` pixels, and never narrows; a stored width, or one the despatcher set with
// the mouse, is his and stays.
#include "frames/joblist/JobListView.h"

#include <QString>

#include <functional>
#include <utility>
#include <vector>

class QTableView;
class TFrameSettingsReader;

// The ids of the table's columns, up to its end mark, whose "col%d" width
// the frame's key does not keep (none when the key could not be opened: the
// frame then takes the grid's widths).
std::vector<int> UnstoredColumnIds(const TFrameSettingsReader &reg, const std::vector<TColumnInfo> &columns);

// Widens the shown columns of `grid` (grid column s shows active[s]) whose
// id is in `unstored` as above, over the grid's rows `first` to before
// `end` (the rows `rows`, the text of a job row of column id `id` from
// `textOf`; heading rows have none), and takes the widths into `active`.
void WidenUnstoredColumns(QTableView *grid, std::vector<TColumnInfo> &active, const std::vector<int> &unstored,
                          const TJobRows &rows, const std::function<QString(int id, const SJob &row)> &textOf,
                          int first, int end, int widest = 240);

// The grid rows in view, first to before end (the first rows a page holds
// while the grid is not laid out yet): a big list's columns widen to what
// the despatcher sees, not by reading every row at every change.
std::pair<int, int> RowsInView(const QTableView *grid);
