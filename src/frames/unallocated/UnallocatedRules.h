#pragma once
// The rules of the unallocated list that need no window: eligibility and
// the channel test, the visibility test with its advance options, the
// nineteen sort orders with their names and group rows, the heading clicks,
// the cell texts of the columns, the style of a painted cell and the cell
// texts of the spreadsheet export. The frame (TFrameUnallocated) binds its
// options into these; tests call them directly.
//
// The view never writes the shared row: the effective service area (0 or
// beyond the areas -> 1; outside 0..99 -> 0 for groups) and company (above
// 15 -> 0) are worked out here.
#include "frames/joblist/JobListStyle.h"
#include "frames/joblist/JobListView.h"

#include <array>

// ---- jobs ------------------------------------------------------------------

// Unallocated (time_a 0), or allocated and in the box ("B" exactly) when
// the layout's noboxuseservarea is set.
bool UnallocEligible(const TListJob &job);
// The service area the list uses: sa, or 1 when sa is 0 or beyond the
// service areas loaded (AreaNameList).
int UnallocSa(const TListJob &job);
// A permanent job: book below FirstBookNo.
bool IsPermanentJob(const TListJob &job);
// The lower-case rule: book below 1000, or ready and booked time more than
// 5 whole minutes apart.
bool IsLowerCaseAdvanced(const TListJob &job);

// ---- channels -----------------------------------------------------------------

// Areas of the one channel chosen in the chooser, by company and area index.
using TChannelAreas = std::array<std::array<bool, 201>, 16>;
// The channel test: company c 0..15 and area index sa 0..200 in `special`
// while scrolling channels, else in the workstation's selected channels
// (MyChannelServAreas); anything else is not selected.
bool UnallocChannelSelected(int c, int sa, bool scrolling, const TChannelAreas &special);
// Fills `special` from channel `index` of PrefDespatchChannel: with fewer
// than two companies company 0 gets the channel's areas whatever its
// company flags; otherwise every flagged company does.
void FillChannelAreas(TChannelAreas &special, int index);
// Indices (in PrefDespatchChannel) of the checked channels (MyChannels), in
// list order, at most index 200.
QList<int> CheckedChannels();

// ---- visibility ------------------------------------------------------------------

struct TUnallocVisibility {
    bool readyFilter = false;     // "Only show jobs Ready before:"
    TDateTime readyBefore = 0;    // the filter's time of day (0: none)
    bool showAdvanced = false;    // "Show Advanced Jobs (CTL-A)"
    int advanceOption = 1;        // 2 "Advanced for next", 5 "All jobs for a date", 1 neither
    int horizon = 0;              // track bar position 0..16
    bool onlyAdvanced = false;    // "Show only advanced Jobs"
    TDateTime pickedDate = 0;     // the date picker
};
// Effective ready time of the visibility test: time_b for "B", time less
// PrefAdvancedSortMins minutes for "T" (when above 0), else time.
TDateTime VisibilityReadyTime(const TListJob &job);
// Whole minutes between two times, either direction.
int MinutesApart(TDateTime a, TDateTime b);
// The horizon of a track bar position, in days.
TDateTime HorizonSpan(int position);
// "Advanced for next 1 hr" ... "Show All Advanced Jobs".
QString HorizonCaption(int position);
// The visibility test at `now`.
bool UnallocVisible(const TListJob &job, const TUnallocVisibility &v, TDateTime now);

// ---- sorting and groups ---------------------------------------------------------

// Ready order's effective time: time_b for "B" (when above 0), time less
// PrefAdvancedSortMins minutes for "T", else time.
TDateTime SortReadyTime(const TListJob &job);
// Overdue minutes of order 0 (whole minutes, whole days kept).
int OverdueMinutes(const TListJob &job, TDateTime now);
// Comparison of order 0..18 (NoComparison for 9 and unknown orders).
int UnallocCompare(const TListJob &a, const TListJob &b, int order, TDateTime now);
// The key of an order, the same ordering as UnallocCompare (false for
// orders without comparisons).
bool UnallocSortKey(const TListJob &job, int order, TDateTime now, TSortKey &key);
// The group of a job under an order; nothing for orders without groups.
std::optional<TGroupValue> UnallocGroup(const TListJob &job, int order, TDateTime now);
// Whether two jobs fall in the same group under an order without making
// their groups (TJobSameGroup): the same service area, client, driver or
// service; false for the pick-up bands and where it cannot tell.
bool UnallocSameGroup(const TListJob &a, const TListJob &b, int order);
// Pick-up time band of order 3.
QString PickupBand(const TListJob &job, TDateTime now);
// "Service Area" ... with " Reverse Order".
QString UnallocSortDescription(int order, int reverse);
// The column id whose heading is bold under an order (-1 none).
int UnallocSortColumnId(int order);
// A heading click on a column id: new order and direction.
void UnallocHeadingClick(int columnId, int &order, int &reverse);
// Driver-then-manifest order of the export's allocated rows (< 0: a first).
int DriverManifestCompare(const TListJob &a, const TListJob &b);

// ---- columns and texts ----------------------------------------------------------

// The column table (39 columns and the end mark).
std::vector<TColumnInfo> UnallocColumnTable();
// Heading text of a column id.
QString UnallocHeading(int columnId);
// The text of a column for a job (empty for none).
QString UnallocJobText(int columnId, const TListJob *job, bool expanded, TDateTime now);
// "Times Up" text.
QString TimesUpText(const TListJob &job, TDateTime now);
// The Serv column: the rate code with " ret", " rtn" (a return trip) or " f"
// and the "+" note marker, under the lower-case rule.
QString UnallocServText(const TListJob &job);
// What follows the listed services (PrefListMultipleServices): " ret", " rtn"
// or " f", and the "+" note marker; never lower-cased.
QString ServiceListMarks(const TListJob &job);
// The estimated time text.
QString UnallocETDText(const TListJob &job);
// Past the delivery deadline.
bool UnallocLateDelivery(const TListJob &job, TDateTime now);
// A time by the day test: "hh:nn" for today (whole dates compared), else
// "d/mm hh:nn" ("m/d hh:nn" on a US site).
QString DayTestText(TDateTime t, TDateTime now);

// ---- painting ----------------------------------------------------------------------

struct TUnallocPaintOptions {
    QColor grid = Qt::white;     // "Background :"
    QColor text = Qt::black;     // "Text :"
    TColor advJobBk = clNone;    // "Adv Job Bkgd :"
    TColor permJobBk = clNone;   // "Perm Job Bkgd :"
    bool showName = false;       // "Display Name in place of suburb"
    bool showUnknown = false;    // "Show Unknown addresses"
    bool hideMapIcon = false;
    int detailSize = 9;
};
// One-line background rules 1..22 (invalid: the grid's colour).
QColor UnallocBackground(const TListJob &job, int columnId, TDateTime now);
// Text colour steps (expanded: the expanded row's start).
QColor UnallocTextColour(const TListJob &job, int columnId, const TRowState &state,
                         const TUnallocPaintOptions &o, TDateTime now);
// The style of a cell.
TCellStyle UnallocCellStyle(const TListJob *job, int columnId, const TRowState &state,
                            const TUnallocPaintOptions &o, TDateTime now);
// "+ 5 min" offsets as a time of day taken modulo 24 hours, with the sign.
TDateTime MinuteOffset(int minutes);

// ---- export ------------------------------------------------------------------------------

// The 37 items of "Excel Export Columns :".
const QStringList &ExportItemCaptions();
// Items unticked at creation.
bool ExportItemDefault(int item);
// The text of an export item for a job (dimension items: empty).
QString ExportItemText(int item, const TListJob &job, TDateTime now);
