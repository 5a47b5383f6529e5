#pragma once
// The rules of the all-allocated work list that do not need a window: which
// jobs belong to it and which of them show (check views, finished-job
// options, date filter), the toolbar hints of the check workflow, the sort
// keys with their comparisons, group texts and descriptions, the column table
// and the cell texts.
#include "core/DateHelpers.h"
#include "frames/joblist/JobListStyle.h"

#include <QString>

#include <climits>
#include <optional>
#include <vector>

class TListJob;

// ---- Belonging and visibility ----

enum class TCheckView { Active, FirstCheck, SecondCheck };

// What the visibility test reads of the frame.
struct TAllAllocatedView {
    bool doubleCheck = false;   // PrefDoubleCheckJobs
    bool singleCheck = false;   // PrefSingleCheckJobs
    TCheckView view = TCheckView::Active;
    bool hideFinished = false;  // "Hide Finished Jobs"
    bool onlyFinished = false;  // "Show Only Finished Jobs"
    bool byDate = false;        // "Show jobs for certain dates"
    TDateTime picked = 0;       // the date picker
};

bool AllAllocatedFinished(const TListJob &job); // mobstat "F"
bool AllAllocatedAllocated(const TListJob &job); // time_a above 0
bool AllAllocatedInBox(const TListJob &job);    // boxstat "B", case ignored

// The date filter: the job's ready date equals the picked date, or (picked
// today or earlier by `serverNow`) the job is dated today or earlier.
bool AllAllocatedDateFilter(const TListJob &job, TDateTime picked, TDateTime serverNow);
// IsVisibleJob.
bool AllAllocatedIsVisible(const TListJob &job, const TAllAllocatedView &view, TDateTime serverNow);
// The job's driver record exists, is visible and on the despatcher's
// channels, or the job's driver is `currentDriver`.
bool AllAllocatedInView(const TListJob &job, int currentDriver);
// A driver, in view, allocated and not in the box.
bool AllAllocatedBelongs(const TListJob &job, int currentDriver);

// The view buttons shown on the heading.
struct TCheckButtons {
    bool active = false, first = false, second = false;
};
TCheckButtons AllAllocatedCheckButtons(bool doubleCheck, bool singleCheck);

// ---- Toolbar of the check workflow (SetButtons) ----

struct TAllAllocatedHints {
    bool setCompleteHint = true; // false: the complete button keeps its hint
    QString completeHint;
    bool completeEnabled = true;
    QString deallocateHint;
    bool splitEnabled = true;
    bool setSplitEnabled = true; // false: the split button stays as it was
};
TAllAllocatedHints AllAllocatedButtons(const TListJob &job, bool doubleCheck, bool singleCheck, bool advancedSplit);

// ---- Sort keys ----

constexpr int AllAllocatedNoComparison = INT_MIN;
// The key a header click on a column id selects; -1 for none.
int AllAllocatedKeyOfColumn(int columnId);
// The column id painted bold for a key; -1 for none.
int AllAllocatedBoldColumn(int key);
// The header click: new key and reverse flag from the clicked column id.
void AllAllocatedHeaderClick(int columnId, int &sortorder, int &reverseSort);
QString AllAllocatedSortDescription(int sortorder, int reverseSort);
// Comparison under a key (< 0, 0, > 0; ties included), or
// AllAllocatedNoComparison for a key that does not sort.
int AllAllocatedCompare(const TListJob &a, const TListJob &b, int key, TDateTime serverNow);
// Group text under a key; none for keys without group rows (16 included).
std::optional<QString> AllAllocatedGroupText(const TListJob &job, int key);

// ---- Columns and texts ----

struct TAllAllocatedColumn {
    QString name;    // chooser caption
    QString title;   // grid header cell
    int id = -1;
    bool shown = false;
    int width = 40;
    QString painted; // the header text painted
};
// The 36 columns in table order.
const std::vector<TAllAllocatedColumn> &AllAllocatedColumnTable();
// The painted header of a column id (empty for unknown ids).
QString AllAllocatedPaintedHeader(int columnId);
// The deadline as "hh:nn" (GetETDTime of the list).
QString AllAllocatedETDText(const TListJob &job);
// The cell text of a column id for a job (null: empty).
QString AllAllocatedJobText(int columnId, const TListJob *job, TDateTime serverNow);
// The heading caption.
QString AllAllocatedHeading(int sortorder, int reverseSort);
// Default row height of a detail size.
int AllAllocatedRowHeight(int size);

// ---- Painting ----

struct TAllAllocatedPaintOptions {
    QColor grid = QColor(255, 251, 240); // "Background :"
    QColor text = Qt::black;             // "Text :"
    bool zoneColours = false;            // "Show Suburbs in Zone Colours"
};
// Late pick-up ("A" never; "T"/"B" past the ready time; else past the
// service's allowance).
bool AllAllocatedLatePickup(const TListJob &job, TDateTime serverNow);
// One-line background rules in this list's order (0, 1, 3, 4, 6, 16, 7, 8,
// 14, 17); invalid: the grid's colour.
QColor AllAllocatedBackground(const TListJob &job, int columnId, bool zoneColours);
// Text colour rules: past the delivery deadline, late pick-up.
QColor AllAllocatedTextColour(const TListJob &job, const QColor &gridText, TDateTime serverNow);
// The style of a cell.
TCellStyle AllAllocatedCellStyle(const TListJob *job, int columnId, const TRowState &state,
                                 const TAllAllocatedPaintOptions &o, TDateTime serverNow);
