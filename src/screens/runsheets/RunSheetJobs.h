#pragma once
// The rules of the run-sheet builder's available-jobs list, apart from the
// window: which jobs it holds and lists, their orders, the totals, the
// detail panel's texts, and the colours, marks and texts of its cells. Each
// rule reads the settings it names and takes the clock as an argument, so a
// test calls it without a window.
#include "frames/joblist/JobListStyle.h"
#include "model/JobFilterMatch.h"

#include <QString>

#include <array>
#include <vector>

class TListJob;

// Columns of the list.
constexpr int RsColumnCount = 19;
// The header title of a column.
QString RunSheetHeading(int column);

// Whether a job belongs in the list at all (time_a and drop-box rule, then
// manifested or in a monitored service area 1..100).
bool ShouldDisplayRunSheetJob(const TListJob *job);

// The filter controls as the window holds them.
struct TRunSheetFilter {
    int companyCount = 1;           // CompanyCount
    int companyIndex = 0;           // selected entry: 0 "-- All Companies --", i company i - 1
    std::array<bool, 101> areaVisible{};
    TJobFilterList jobFilter;
    bool showOldJobs = false;       // PrefManShowOldJobs
    TDateTime pickerDay = 0;        // the day picker (date part used)
    bool todaysOnly = false;        // "Only show Todays Jobs"
    TDateTime today = 0;            // the local day
};
bool RunSheetJobPassesFilters(const TListJob &job, TRunSheetFilter &filter);

// Sort orders: -1 the default (service area, then ready time), 0..16 the
// columns; a header click on column c gives c for 0..16, else -1.
int RunSheetSortOrderOfColumn(int column);
// Comparison of two jobs under an order (< 0, 0, > 0); ties fall back to
// the default order. Text keys ignore case.
int CompareRunSheetJobs(const TListJob &a, const TListJob &b, int sortOrder);
// The sort key of a job under an order (JobListView.h): the order's own
// value, then service area and ready time; it orders the jobs exactly as
// CompareRunSheetJobs does.
bool RunSheetSortKey(const TListJob &job, int sortOrder, TSortKey &key);

struct TRunSheetTotals {
    qint64 pieces = 0;
    qint64 weight = 0;
    double volume = 0;
    qint64 deadWeight = 0;   // sum of dwgt div 1000
    qint64 chargeQty = 0;
    int stops = 0;
    QString VolumeText() const;  // "%.3f", empty when not above 0
};
TRunSheetTotals RunSheetTotals(const std::vector<const TListJob *> &jobs);

// The texts of the detail panel for a job (all empty for none).
struct TRunSheetDetail {
    QString jobNo, service, suburb;
    std::array<QString, 5> address;  // AAddress1..5
    QString handling, location;
};
TRunSheetDetail RunSheetDetail(const TListJob *job);

// The text of a column for a job.
QString RunSheetCellText(const TListJob &job, int column, TDateTime now);
// Background (rules 1-6) and font colour (rules 1-4) of a row, as Windows
// colours; `grid`/`font` are the list's own colours.
TColor RunSheetRowBackground(const TListJob &job, TColor grid);
TColor RunSheetRowFont(const TListJob &job, TColor font, TDateTime now);
// The colour of the selected row.
constexpr TColor RunSheetSelectedColour = 16749885;
// The style of a cell (no job: the grid's colours, no text).
TCellStyle RunSheetCellStyle(const TListJob *job, int column, const TRowState &state, TColor grid, TColor font,
                             TDateTime now);
