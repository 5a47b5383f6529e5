#pragma once
// The live queries: the one shared list of current queries (AllQueries), the
// queries frames that show it (QueriesFrames, in creation order) and the
// handler of the pushed list "query" with its merge, sort, re-selection and
// alert rules. Widget-free: a frame takes part through TQueryView, so the
// rules run (and are tested) without widgets.
//
// AllQueries and the frames' shown lists share their queries: a query that
// leaves AllQueries during a refresh stays drawable in a frame until the
// frame's rebuild at the refresh's end.
#include "frames/queries/TQuery.h"

#include <QList>
#include <QRecursiveMutex>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

using TQueryPtr = std::shared_ptr<TQuery>;

// What a queries frame is to the live list.
class TQueryView
{
public:
    virtual ~TQueryView() = default;

    // Refills `mymessages` from AllQueries (sorted by the frame's order, the
    // queries QueryVisible takes) and sizes the grid.
    void UpdateGrid();

    virtual bool QueryVisible(const TQuery &q) const = 0;
    virtual bool SortMostRecentFirst() const = 0;
    // The grid's current row (0: the header, none).
    virtual int CurrentRow() const = 0;
    virtual void SetCurrentRow(int row) = 0;
    // The grid's rows: mymessages.size() + 1.
    int RowCount() const { return int(mymessages.size()) + 1; }
    // The query of grid row r (1 = first), or null.
    const TQuery *QueryAt(int r) const;

    std::vector<TQueryPtr> mymessages;  // display order: row r shows entry r - 1
    int currentSelectedID = -1;
    QString wavQueryAlert;
    QString wavMessageAlert;
    QRecursiveMutex FCriticalSection;

protected:
    // The rows changed (count or content): size and redraw the grid; with
    // only the header the current row becomes 0.
    virtual void ShowRows() = 0;
};

namespace Queries {

std::vector<TQueryPtr> &AllQueries();
QList<TQueryView *> &QueriesFrames();
bool &QueryListRefreshing();

// Destination 2 first; then time ascending, ties by id ascending (oldest
// first) or both descending (most recent first). Stable.
bool CompareQueriesOldestFirst(const TQuery &a, const TQuery &b);
bool CompareQueriesMostRecentFirst(const TQuery &a, const TQuery &b);
void SortAllQueries(bool mostRecentFirst);

// The handler of the pushed list "query" (kind 0 insert, 1 delete, 2 clear,
// 3 refreshing, 4 refreshed; the item's first child is the query row).
void QueryListHandler(int kind, pugi::xml_node item, int listId);

// Queries stamped (by the server) no later than this stay silent when they
// arrive: the console's start on the server's clock. Unset (0), it is the
// main window's start plus the server clock's offset; with no main window
// nothing sounds.
void SetAlertStart(TDateTime serverTime);
TDateTime AlertStart();

// Forgets every query and frame (tests).
void ResetForTest();

} // namespace Queries
