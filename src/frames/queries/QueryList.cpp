/*
 * Keeps the shared query list in step with what the server pushes and lets every registered frame
 * show its own filtered, sorted part of it. QueryListHandler is the way in: it notes which query
 * is selected in each frame, changes the list through the id index, has the frames rebuild and
 * then finds the selected queries again by id. Between kinds 3 and 4 an insert touches the shared
 * list alone, so a long refresh costs the frames one rebuild at its end. Frames hold shared
 * pointers to the same query objects, so an update written into a known query reaches all of them.
 */
#include "frames/queries/QueryList.h"

#include "core/XmlHelpers.h"
#include "model/TDriverListHandler.h"
#include "shell/MediaPlayer.h"
#include "shell/TFQivDespatch.h"

#include <QMutexLocker>

#include <algorithm>
#include <unordered_map>

namespace {

// 0 means that no start was set; AlertStart then works one out from the main window.
TDateTime &AlertStartOverride()
{
    static TDateTime t = 0;
    return t;
}

// The queries of the live list by id, kept beside it as the list changes
// here (a refresh of thousands of queries looks each one up); made again
// from the list when it was changed elsewhere (its size differs).
std::unordered_map<int, TQueryPtr> &QueriesById()
{
    static std::unordered_map<int, TQueryPtr> byId;
    const auto &all = Queries::AllQueries();
    // Clearing AllQueries leaves this index stale until the next lookup, when the differing sizes
    // (say 40 against 0) make it anew. Ids must stay unique in the list: a duplicate would keep
    // the sizes apart and cause a rebuild on each lookup.
    if (byId.size() != all.size()) {
        byId.clear();
        for (const TQueryPtr &q : all)
            byId.emplace(q->id, q);
    }
    return byId;
}

TQueryPtr FindQuery(int id)
{
    const auto &byId = QueriesById();
    const auto it = byId.find(id);
    return it == byId.end() ? nullptr : it->second;
}

// Takes the query out of both the list and the index, and tells whether it was known. The object
// itself lives on as long as a frame still shows it.
bool RemoveQuery(int id)
{
    auto &byId = QueriesById();
    const auto known = byId.find(id);
    if (known == byId.end())
        return false;
    auto &all = Queries::AllQueries();
    const auto it = std::find(all.begin(), all.end(), known->second);
    if (it != all.end())
        all.erase(it);
    byId.erase(known);
    return true;
}

void AddQuery(const TQueryPtr &q)
{
    // Fetched before the push: afterwards the sizes would differ and the whole index would be made
    // again for one query.
    auto &byId = QueriesById();
    Queries::AllQueries().push_back(q);
    byId.emplace(q->id, q);
}

// Has to run before the list changes, because a row number says nothing about the query once rows
// have moved. -1 stands for no selection.
void RememberSelections()
{
    for (TQueryView *f : Queries::QueriesFrames()) {
        const TQuery *q = f->QueryAt(f->CurrentRow());
        f->currentSelectedID = q ? q->id : -1;
    }
}

// Sets the current row by the remembered id. A query that the frame no longer shows leaves its
// current row as it is.
void ReselectQueryRows()
{
    for (TQueryView *f : Queries::QueriesFrames()) {
        if (f->currentSelectedID == -1)
            continue;
        for (size_t i = 0; i < f->mymessages.size(); ++i)
            if (f->mymessages[i]->id == f->currentSelectedID) {
                f->SetCurrentRow(int(i) + 1);
                break;
            }
    }
}

void RebuildAll()
{
    // A copy of the frame list is walked, so a frame joining or leaving meanwhile does not disturb
    // the loop.
    for (TQueryView *f : QList<TQueryView *>(Queries::QueriesFrames())) {
        QMutexLocker lock(&f->FCriticalSection);
        f->UpdateGrid();
    }
}

// The alert of a new query, decided by the first frame that shows it.
void Alert(TQueryView *frame, const TQuery &q)
{
    // Silent without a start time, for queries no newer than it, and for any destination but 2. A
    // negative job number picks neither sound.
    const TDateTime start = Queries::AlertStart();
    if (start <= 0 || q.time <= start || q.destination != 2)
        return;
    QString *field = nullptr;
    if (q.jobno > 0)
        field = &frame->wavQueryAlert;
    else if (q.jobno == 0)
        field = &frame->wavMessageAlert;
    if (!field || field->isEmpty())
        return;
    // A file the player cannot play is not tried again in this run.
    if (!PlayMediaFile(*field))
        field->clear();
}

void Insert(pugi::xml_node item)
{
    // Text or comments between the tags are nodes too, so the first real element is looked for.
    pugi::xml_node row = item.first_child();
    while (row && row.type() != pugi::node_element)
        row = row.next_sibling();
    auto q = std::make_shared<TQuery>(row);
    if (const QString sender = q->DriverSender(); !sender.isEmpty() && DriverListHandler)
        q->dno = DriverListHandler->GetDriverNumber(sender);
    const bool refreshing = Queries::QueryListRefreshing();

    // A query neither addressed to nor raised by 2 has no place in this list, so its arrival works
    // as a removal. Destination 1 raised by 2 stays, for example; destination 1 raised by 0 goes.
    if (q->destination != 2 && q->raised != 2) {
        if (RemoveQuery(q->id) && !refreshing)
            for (TQueryView *f : QList<TQueryView *>(Queries::QueriesFrames())) {
                QMutexLocker lock(&f->FCriticalSection);
                // Moves up with the removed row; ReselectQueryRows corrects this by id where the
                // selected query is still shown.
                if (f->CurrentRow() > 1)
                    f->SetCurrentRow(f->CurrentRow() - 1);
                f->UpdateGrid();
            }
        ReselectQueryRows();
        return;
    }
    if (const TQueryPtr known = FindQuery(q->id)) {
        // Written into the existing object, as the frames point to it. An update sounds no alert.
        known->Assign(*q);
        if (!refreshing)
            RebuildAll();
        ReselectQueryRows();
        return;
    }
    AddQuery(q);
    // Limits a new query to one alert, whose sound comes from the first frame in QueriesFrames
    // that shows it.
    bool decided = false;
    for (TQueryView *f : QList<TQueryView *>(Queries::QueriesFrames())) {
        QMutexLocker lock(&f->FCriticalSection);
        if (refreshing) {
            // The frames rebuild once at the refresh's end; the alert is
            // decided from the query's own visibility meanwhile.
            if (!decided && f->QueryVisible(*q)) {
                decided = true;
                Alert(f, *q);
            }
            continue;
        }
        f->UpdateGrid();
        const auto it = std::find(f->mymessages.begin(), f->mymessages.end(), q);
        if (it == f->mymessages.end())
            continue;
        const int i = int(it - f->mymessages.begin());
        if (!decided) {
            decided = true;
            Alert(f, *q);
        }
        // A query inserted above the current row pushes it down: new at index 2 (row 3) with row 5
        // current makes row 6 current.
        if (i + 1 < f->CurrentRow() && i + 1 < f->RowCount())
            f->SetCurrentRow(f->CurrentRow() + 1);
    }
    ReselectQueryRows();
}

} // namespace

// ---- TQueryView ------------------------------------------------------------

void TQueryView::UpdateGrid()
{
    mymessages.clear();
    // Sorts the shared list itself, so its order is that of the frame rebuilt last; each frame's
    // own order is kept in mymessages.
    Queries::SortAllQueries(SortMostRecentFirst());
    for (const TQueryPtr &q : Queries::AllQueries())
        if (QueryVisible(*q))
            mymessages.push_back(q);
    ShowRows();
}

const TQuery *TQueryView::QueryAt(int r) const
{
    if (r < 1 || r > int(mymessages.size()))
        return nullptr;
    return mymessages[size_t(r - 1)].get();
}

// ---- The live list ---------------------------------------------------------

namespace Queries {

std::vector<TQueryPtr> &AllQueries()
{
    static std::vector<TQueryPtr> all;
    return all;
}

QList<TQueryView *> &QueriesFrames()
{
    static QList<TQueryView *> frames;
    return frames;
}

bool &QueryListRefreshing()
{
    static bool refreshing = false;
    return refreshing;
}

bool CompareQueriesOldestFirst(const TQuery &a, const TQuery &b)
{
    // True when exactly one of the two has destination 2, and that one goes first whatever the
    // times.
    if ((a.destination == 2) != (b.destination == 2))
        return a.destination == 2;
    if (a.time != b.time)
        return a.time < b.time;
    return a.id < b.id;
}

bool CompareQueriesMostRecentFirst(const TQuery &a, const TQuery &b)
{
    if ((a.destination == 2) != (b.destination == 2))
        return a.destination == 2;
    if (a.time != b.time)
        return a.time > b.time;
    return a.id > b.id;
}

void SortAllQueries(bool mostRecentFirst)
{
    auto &all = AllQueries();
    if (mostRecentFirst)
        std::stable_sort(all.begin(), all.end(),
                         [](const TQueryPtr &a, const TQueryPtr &b) { return CompareQueriesMostRecentFirst(*a, *b); });
    else
        std::stable_sort(all.begin(), all.end(),
                         [](const TQueryPtr &a, const TQueryPtr &b) { return CompareQueriesOldestFirst(*a, *b); });
}

void QueryListHandler(int kind, pugi::xml_node item, int)
{
    RememberSelections();
    switch (kind) {
    case 0:
        Insert(item);
        break;
    case 1: {
        pugi::xml_node row = item.first_child();
        while (row && row.type() != pugi::node_element)
            row = row.next_sibling();
        // The id is read from the row element, or from the item itself when it has no child
        // element.
        const int id = row ? GetAttrInt(row, "id") : GetAttrInt(item, "id");
        RemoveQuery(id);
        RebuildAll();
        ReselectQueryRows();
        break;
    }
    case 2:
        AllQueries().clear();
        RebuildAll();
        break;
    case 3:
        QueryListRefreshing() = true;
        break;
    case 4:
        QueryListRefreshing() = false;
        RebuildAll();
        // The inserts of the refresh did not rebuild: each frame finds its
        // query again by id.
        ReselectQueryRows();
        break;
    default:
        break;
    }
}

void SetAlertStart(TDateTime serverTime)
{
    AlertStartOverride() = serverTime;
}

TDateTime AlertStart()
{
    if (AlertStartOverride() > 0)
        return AlertStartOverride();
    if (!FQivDespatch)
        return 0;
    // The start was taken from this computer's clock while queries carry the server's. Started at
    // 09:00 with the server two minutes ahead gives 09:02.
    return FQivDespatch->despatchStarted + (ServerNow() - Now());
}

void ResetForTest()
{
    AllQueries().clear();
    QueriesById().clear();
    QueriesFrames().clear();
    QueryListRefreshing() = false;
    AlertStartOverride() = 0;
}

} // namespace Queries
