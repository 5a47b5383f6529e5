#pragma once
// The rules of the allocated work list that do not need a window: which row
// list a job goes to, the visibility and date filter, the sort orders with
// their tie-breaks, the heading and driver captions, the column table, the
// cell texts and the colours of a row. The frame (TFrameAllocated) calls
// them on every rebuild, event and paint; tests call them directly.
//
// Every rule reads the live job row, the site settings and ServerNow() at the
// moment it is called; none keeps anything between calls.
#include "frames/joblist/JobListView.h"
#include "core/Money.h"
#include "model/TListJob.h"
#include "platform/Colour.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

class TdriverDetails;
class TDriverListHandler;

// ---- Views and placement ----

// What the frame's options say about which jobs it lists.
struct TAllocatedView {
    int currentDriver = 0;
    bool allDrivers = false;       // "Show All Drivers"
    bool hideFinished = false;     // "Hide Finished Work"
    bool byDate = false;           // "Show jobs for certain dates"
    bool inDriverDetails = false;  // runningInDriverDetails
    TDateTime picked = 0;          // the date picker's date (date part used)
};

// The row list a job goes to.
enum class TAllocatedPlace { None, Allocated, Hidden, Prealloc, Multi };

// Allocated (time_a set), in the box ("B", any case), finished ("F").
bool AllocatedJobAllocated(const TListJob &job);
bool AllocatedJobInBox(const TListJob &job);
// The current driver holds the job or, with PrefAllowMultiDriver, is one of
// its additional drivers.
bool AllocatedPreallocDriver(const TListJob &job, int currentDriver);
// The date filter and "Hide Finished Work" (today: the date part of ServerNow).
bool AllocatedVisibleJob(const TListJob &job, const TAllocatedView &view);
// The job's driver is the current one, or (all drivers) its record exists,
// is visible and on this workstation's channels.
bool AllocatedJobInView(const TListJob &job, const TAllocatedView &view, const TDriverListHandler *drivers);
// The list a rebuild puts a job in.
TAllocatedPlace AllocatedRebuildPlace(const TListJob &job, const TAllocatedView &view,
                                      const TDriverListHandler *drivers);
// The same with the in-view test already made (a rebuild makes it once per
// driver).
TAllocatedPlace AllocatedRebuildPlace(const TListJob &job, const TAllocatedView &view, bool inView);
// The list a job added to the active list goes to (the observer's code 0):
// allocated or hidden rows for a job in view; multi-driver rows without tests
// for another driver's job shared with the current driver; a job already
// pre-allocated to the current driver goes to the pre-allocated rows at once
// (as a rebuild would list it).
TAllocatedPlace AllocatedAddedPlace(const TListJob &job, const TAllocatedView &view,
                                    const TDriverListHandler *drivers);
// The multi-driver and pre-allocated rows a date change lists again (no box
// test here); None for jobs that stay out.
TAllocatedPlace AllocatedRefreshPlace(const TListJob &job, const TAllocatedView &view);

// ---- Orders ----

// Manifest jobs by manifest and position; jobs on no manifest first by ready
// time and number.
int ManifestOrder(const TListJob &a, const TListJob &b);
// The all-drivers order: driver number, then the manifest order.
int AllocatedDriverOrder(const TListJob &a, const TListJob &b);
// Comparison under a sort order (NoComparison for orders that keep the list).
int AllocatedCompare(const TListJob &a, const TListJob &b, int sortorder);
// Overdue minutes of order 0: whole minutes between ServerNow and the
// estimated delivery time, without sign, days included.
int AllocatedOverdueMinutes(const TListJob &job);
// Order 15 ranks by MobileStatusRank (JobListView.h).
// "Ready Time" ..., with " Reverse Order" when reversed.
QString AllocatedSortDescription(int sortorder, int reverseSort);
// The sort key a heading click on a column id asks for (-1 none).
int AllocatedHeadingKey(int columnId);
// A heading click: the new order and direction.
void AllocatedHeadingClick(int columnId, int &sortorder, int &reverseSort);
// The column id painted bold for a sort order (-1 none).
int AllocatedSortColumnId(int sortorder);
// The heading row text of a job under an order outside the all-drivers view
// (orders 1, 2, 5 and, with showDates, 3); nothing for orders without groups.
std::optional<QString> AllocatedGroupCaption(int order, const TListJob &job, bool showDates, bool prealloc);

// ---- Driver headings ----

// "despno - drname" cut to 48 (or "drno - drname" cut to 53), nine blanks,
// location, five blanks, run; "Unknown Driver" without a record.
QString AllocatedDriverCaption(const TdriverDetails *driver);
// A vacant driver's heading ("VACANT: " after 8 or 9 blanks), active at t.
QString AllocatedVacantCaption(const TdriverDetails &driver, TDateTime t);
// When the driver was last active today by the local clock (drUpdated, else
// drClearTime); 0 when neither is today.
TDateTime AllocatedActiveToday(const TdriverDetails &driver, TDateTime localToday);
// The vacant headings between drivers a and b, in driver-list order.
QStringList AllocatedVacantCaptions(int a, int b, const TDriverListHandler &drivers, TDateTime localToday);
// The driver list in its order (numbers and records), taken once per
// regroup; each walk between a and b then reads it.
struct TVacantWalk {
    const TDriverListHandler *drivers = nullptr;
    TDateTime localToday = 0;
    std::vector<std::pair<int, const TdriverDetails *>> entries;
};
TVacantWalk AllocatedVacantWalk(const TDriverListHandler &drivers, TDateTime localToday);
QStringList AllocatedVacantCaptions(int a, int b, const TVacantWalk &walk);

// A row list entry of the all-drivers view: a heading row (caption) or a job
// key, in display order.
struct TAllocatedGroupedRow {
    bool group = false;
    QString caption;
    int book = 0;
    int bday = 0;
};

// ---- Columns and texts ----

// The default column table (45 columns and the end mark), "Manifest
// Sequence" at slot 1 when manSeqFirst.
std::vector<TColumnInfo> AllocatedColumnTable(bool manSeqFirst);
// configureColumns: the default table, with every column shown in `active`
// switched on again.
std::vector<TColumnInfo> AllocatedConfigureColumns(bool manSeqFirst, const std::vector<TColumnInfo> &active);
// The heading text of a column id (empty for 0 and unknown ids).
QString AllocatedHeadingText(int columnId);
// The text of a cell.
QString AllocatedJobText(int columnId, const TListJob *job);
// "Times Up" (id 1).
QString AllocatedTimesUpText(const TListJob &job);
// "St" (id 7).
QString AllocatedMobileStatusText(const TListJob &job);
// The estimated delivery time text.
QString AllocatedETDText(const TListJob &job);
// Past the delivery deadline.
bool AllocatedLateDelivery(const TListJob *job);
// Late pick-up by the pick-up qualifier.
bool AllocatedLatePickup(const TListJob *job);
// The "Serv" text of a compressed row with PrefListMultipleServices.
QString AllocatedServicesText(const TListJob &job);

// ---- Painting ----

// What a compressed cell shows, the result of the colour rules in order.
struct TAllocatedCellInput {
    int columnId = -1;
    QColor grid;                 // the grid's colour
    QColor gridText;             // the grid's font colour
    bool selected = false;       // the selected row
    bool toolbarShown = false;   // ControlPanel visible
    bool showUnknown = false;    // "Show Unknown addresses"
    bool showZones = false;      // "Show Suburbs in Zone Colours"
    bool hideMapIcon = false;
    QColor preallocColour;       // "Preallocated Job Colour:"
};
struct TAllocatedCellStyle {
    QColor background;
    QColor text;
    bool bold = false;
    bool italic = false;
    bool selectionLines = false;  // a compressed selected row's frame lines
    // Contact balls: images 0 (c), 1 (d), 2 (delay), 4 (a).
    std::vector<int> contactIcons;
    bool projectIcon = false;
    // "Serv" icons right to left: 3 notes, 5 map, 7 dangerous goods.
    std::vector<int> serviceIcons;
};
// The background of a compressed row by rules 0-17 (last match wins).
QColor AllocatedBackground(const TListJob &job, int columnId, const QColor &grid, bool showZones);
// The text colour rules 0-2.
QColor AllocatedTextColour(const TListJob &job, const QColor &gridText);
// The whole style of a compressed cell.
TAllocatedCellStyle AllocatedCellStyle(const TListJob &job, const TAllocatedCellInput &in);

// ---- Heading, totals and days worked ----

// "        Allocated Work by %s %s" or "        Allocated Work".
QString AllocatedHeadingCaption(bool withDriverOrAll, int sortorder, int reverseSort);
struct TAllocatedTotals {
    Money charge;
    std::int64_t weight = 0;
    std::int64_t pieces = 0;
    std::int64_t deadWeight = 0;     // grams
    std::int64_t deadWeightOB = 0;   // grams, picked up and not completed
};
// Over the allocated rows' jobs not in the box.
TAllocatedTotals AllocatedSumTotals(const std::vector<const TListJob *> &jobs);
// Kilograms to the nearest whole one.
QString KilogramText(std::int64_t grams);
// The colours of the days-worked box: false for days 1 to 5 (the theme's),
// true with the colours for 6 and for 7 or more.
bool DaysWorkedColours(int days, QColor &box, QColor &font);
// Grid row height of a detail size.
int AllocatedRowHeight(int size);
// The tray-size prefix of a driver caption.
QString TrayPrefix(double w, double l, double h);

// ---- Actions ----

// "Pickup Job ...", "Drop Job ...", "Job %d stop %d %s" with the quick
// message in front; empty when legno is beyond the stops.
QString DirectMessageText(const TListJob &job, int legno);
// CompletionAsksPOD and CompletionAsksTimes: frames/joblist/JobCompletion.h.
// Complete All passes the job over (today: local day number).
bool CompleteAllSkips(const TListJob &job, int todayDayNumber);
