#pragma once
// The drop box's rules without a window: which jobs wait in a shown box,
// their order and groups, the cell texts and the cell styles, the depots of
// the print menu. TframeDropBox binds them to its grid.
#include "core/DateHelpers.h"
#include "frames/joblist/JobListStyle.h"
#include "model/TListJob.h"

#include <QStringList>

#include <vector>

// Box numbers run 0..DropBoxMaxBox.
constexpr int DropBoxMaxBox = 100;
// Grid columns (the depot column only with the layout option).
enum TDropBoxColumn : int {
    DropBoxColReady = 0, DropBoxColJob, DropBoxColClient, DropBoxColFrom, DropBoxColTo, DropBoxColSvc,
    DropBoxColDriver, DropBoxColDepot, DropBoxColumnCount
};

// A job waiting in a box this console shows: box state "B" or "P" (any
// case), box number 0..100, and that box shown. A number outside 0..100 is
// never used to index `shown` (101 entries).
inline bool IsBoxJob(const TListJob &job, const bool *shown)
{
    // Asked of every job of a replay: the state is read once ("B" or "P" in
    // either case; OR-ing 0x20 folds exactly those two capitals).
    const QString &s = job.boxstat.str();
    if (s.size() != 1)
        return false;
    const char16_t c = s.at(0).unicode() | 0x20;
    if (c != u'b' && c != u'p')
        return false;
    if (job.boxno < 0 || job.boxno > DropBoxMaxBox)
        return false;
    return shown && shown[job.boxno];
}
// A box state that may be dragged out ("B", any case).
bool IsBoxWaiting(const TListJob &job);
// A box state pending pre-allocation ("P", any case).
bool IsBoxPending(const TListJob &job);

// Orders 0..7 (0 and 1 alike): box number first, then the order's key and
// its tie-breaks; the shared view ends with (book, bday).
int DropBoxCompare(const TListJob &a, const TListJob &b, int order);
// The same order as keys worked out once per row (the shared view's keyed
// sort); false for an order it does not key.
bool DropBoxSortKey(const TListJob &job, int order, TSortKey &out);
// The order a left click on the heading of column c gives (c + 1 for 0..6);
// -1 (no change) for the depot column and anything else.
int DropBoxOrderOfColumn(int column);
// The group of a job: one per box, captioned BoxNames[boxno] when a valid
// index, else the number.
std::optional<TGroupValue> DropBoxGroup(const TListJob &job);
// The heading caption of a column (empty outside the table).
QString DropBoxCaption(int column);
// The text of a job row's cell; `now` is the server time.
QString DropBoxText(const TListJob &job, int column, TDateTime now);
// The client column's text (the customer's name or code), as DropBoxText
// gives it, read where it stands.
const QString &DropBoxClientText(const TListJob &job);

// What a row's cell is painted with, besides the theme (pure).
struct TDropBoxStyleInput {
    QColor rowBackground;  // theme colour 77
    QColor rowText;        // theme colour 78
    TDateTime now = 0;     // server time
    bool picked = false;   // the row's pick mark
};
TCellStyle DropBoxStyle(const TListJob *job, int column, const TRowState &state, const TDropBoxStyleInput &in);
// The selected row's brush and text: PrefSelectedJobColour, or $FF953D and
// $00FFFF while the grid is the active control (text invalid: unchanged).
void DropBoxSelectedColours(bool active, QColor &brush, QColor &text);

// The destination depots of the rows in row order, without regard to case,
// the first spelling kept; empty depots left out.
QStringList DropBoxDepots(const std::vector<const TListJob *> &jobs);
// "Job %d was not %s."
QString DropBoxRefusalText(int book, const QString &what, const QString &reason = QString());
