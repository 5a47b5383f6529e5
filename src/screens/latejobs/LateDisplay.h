#pragma once
// What the late lists show, without widgets: the column tables of the two
// lists, the header-click mapping from a column to a sort kind, the driver
// grid's fixed columns, the cell texts and the row colours.
#include "core/DateHelpers.h"
#include "platform/Colour.h"

#include <QString>

#include <vector>

class TListJob;

// One column of a late list.
struct TLateColumn {
    QString caption;  // item of the column pop-up menu
    QString header;   // header cell
    int id = -1;      // 0 marks, 1 minutes left, 2 job number ... 16 notes
    bool enabled = true;
    int width = 40;
};
using TLateColumns = std::vector<TLateColumn>;

// The full table of a list as the window starts with it, in menu order.
TLateColumns DefaultLateColumns(bool delivery);
// The enabled entries of a full table, in order.
TLateColumns ActiveLateColumns(const TLateColumns &all);
// The sort kind a header click on a column of that id selects.
int SortKindOfColumn(bool delivery, int id);

// The driver-jobs grid: ten fixed columns.
constexpr int DriverJobsColumns = 10;
QString DriverJobsHeader(int column);
int DriverJobsWidth(int column);
int DriverJobsSortKind(int column);

// What a cell text depends on besides the row.
struct TLateTextOptions {
    TDateTime now = 0;               // ServerNow
    bool allJobsInPickup = false;
    bool allJobsInDelivery = false;
};

// Whole minutes from now to the reference, "-" first once now is later.
QString MinutesToText(TDateTime reference, TDateTime now);
// A time cell: "hh:nn" on the same date as now, otherwise with the day and
// month ("d/mm hh:nn", US "m/d hh:nn"); empty for 0 or less unless
// `evenZero`.
QString LateTimeText(TDateTime value, TDateTime now, bool evenZero = false);
QString LateCellText(const TListJob &job, int id, bool delivery, const TLateTextOptions &o);
QString DriverJobsCellText(const TListJob &job, int column, TDateTime now);

// The row colours of a late list with "Show jobs in colour" ticked; the
// grid's own colours come in and go out where no rule applies. A colour
// that is not set (PrefNoColour) never applies.
struct TLateRowColours {
    TColor background;
    TColor text;
};
TLateRowColours LateRowColours(const TListJob &job, TDateTime now, TLateRowColours grid);
// Minutes as the colour rules add them: a time of day of (|M| div 60) mod 24
// hours and |M| mod 60 minutes, with the sign of M.
TDateTime MinutesAsTimeOfDay(int minutes);
