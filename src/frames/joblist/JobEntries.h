#pragma once
// The entries of one job-list frame: one entry per job key (book, bday), each
// in one named section. A section is shown (its entries are view rows, in
// display order, with the group rows among them) or held back (its entries
// kept in arrival order, never shown). A job never has two entries: putting a
// key into a section moves it out of the one it was in.
//
//   TJobEntries e({SectionShown});            // sections shown by the view
//   e.Put(book, bday, SectionShown);          // new shown rows go at the end
//   e.Put(book, bday, SectionHeld);           // moves it to held-back work
//   e.Remove(book, bday);                     // the display index it had
//   e.Sort(order, reverse, compare, groupOf); // in place, groups rebuilt
//
// Rows() are the display rows the TJobListModel shows; the vector-like
// members (size, [], begin, front ...) read them, so a frame can treat its
// entries as its list of rows.
#include "frames/joblist/JobListView.h"
#include "frames/joblist/RowPlacement.h"
#include "frames/joblist/SelectionKeeper.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>

class QAbstractItemView;

#include <climits>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>

// Section numbers used by the frames; any other int names a section too.
enum TJobSection : int {
    SectionShown = 0,  // the list's shown rows
    SectionHeld = 1,   // held-back rows (the unallocated list's advanced work)
};

// A list's re-sort and grid update waiting for the end of the event-loop
// turn while a burst of pushed changes arrives: SettleLater notes that the
// list's rows are out of order and queues one call of its settle routine
// (its sort and grid update) on `context` for the next turn; Settle runs a
// waiting settle at once. A list calls Settle before any reading of its
// rows, so nobody ever sees rows other than sorting after every change
// would give. While the pushed lists are behind (a replay handed over in
// slices, TDListComms::Behind) the queued settle waits for them to catch
// up, at most CatchUpMs: a replay re-sorts its lists a few times, not once
// a turn.
//
// Whatever may outlast the settle (a queued turn, a grid's event filter)
// holds a Handle and does nothing once the settle has stopped: Stop drops a
// waiting settle for good. An owner whose settle routine reads its widgets
// stops it as its destruction begins, before any of them goes; the
// destructor stops it in any case.
class TTurnSettle
{
public:
    TTurnSettle();
    ~TTurnSettle();
    TTurnSettle(const TTurnSettle &) = delete;
    TTurnSettle &operator=(const TTurnSettle &) = delete;

    void SetSettle(QObject *context, std::function<void()> settle);
    void SettleLater();
    bool Unsettled() const { return m_unsettled; }
    void Settle() const;
    void Stop();
    // The settle while it has not stopped.
    std::weak_ptr<const TTurnSettle> Handle() const { return m_self; }
    // The longest a queued settle waits for the pushed lists to catch up.
    static constexpr int CatchUpMs = 250;
    // Whether the settle waits for the pushed lists now: rows out of order
    // while the lists are behind, for less than CatchUpMs.
    bool CatchingUp() const;

private:
    void Queue() const;
    void QueuedTurn() const;

    std::shared_ptr<const TTurnSettle> m_self;
    QPointer<QObject> m_context;
    std::function<void()> m_settle;
    mutable bool m_unsettled = false;
    mutable bool m_queued = false;
    mutable QElapsedTimer m_since;  // since the rows have been out of order
};

// Which pushed changes of a list may wait for the settle, shared by the list
// frames. A change waits only when sorting at once could not leave the
// despatcher anything the settle would not: nothing is selected, or (in a
// list that keeps its selection on its job by key) a job row other than the
// changed job's own. The selection is noted when a burst begins and kept by
// the settle; a frame whose other state hangs on row numbers (an opened row,
// a shown toolbar) passes allowed = false.
class TTurnDeferral
{
public:
    bool sortEveryChange = false;  // never wait (the reference of the tests)
    bool deferring = false;        // a change is being applied without its sort

    // At a pushed change of `key`: whether it may wait (sets deferring).
    // `rows` are the list's display rows as they stand, `gridRow` its
    // selected grid row, `settle` its settle (earlier changes may wait).
    bool Begin(const TJobRows &rows, const TTurnSettle &settle, int gridRow, TJobKey key, bool byKey,
               bool allowed = true);
    // At the settle: the selection to keep, the one noted when the burst
    // began or, when the despatcher moved it meanwhile, the row selected now.
    TNotedRow Selection(const TJobRows &rows, int gridRowNow);
    // Ends a change (deferring false).
    void End() { deferring = false; }

private:
    TNotedRow m_sel;
    int m_row = 0;
};

class TJobEntries
{
public:
    explicit TJobEntries(std::initializer_list<int> shown = {SectionShown});

    // Section of a key; -1 when it has no entry.
    int SectionOf(int book, int bday) const;
    bool Has(int book, int bday) const { return SectionOf(book, bday) != -1; }
    bool IsShown(int section) const;

    // Puts the key into `section` (adding it, or moving it from the section
    // it was in; nothing when it is there already). A key entering a shown
    // section goes after the last row. Returns its display index (-1 when
    // the section is held back).
    int Put(int book, int bday, int section);
    // Removes the key's entry; returns the display index it had, -1 when it
    // was held back or had no entry (see SectionOf first to tell them apart).
    int Remove(int book, int bday);
    // Empties every section.
    void Clear();
    // A number the owner keeps with a key's entry (-1 until set): it stays
    // while the key is in a section or moves between shown sections, and
    // goes with the entry (Remove, Clear, a move between a shown and a held
    // section).
    int TagOf(int book, int bday) const;
    void SetTag(int book, int bday, int tag);  // nothing for a key without entry
    void ClearTags();                          // every tag back to -1

    // A list may let a burst of changes wait for one re-sort: SettleLater
    // notes that the display rows are out of order (new rows at the end,
    // group rows not yet rebuilt) and queues one call of the list's settle
    // routine (its sort and grid update) on `context` for the next turn of
    // the event loop. Any reading of the display rows below settles first,
    // so nobody ever reads rows other than sorting after every change would
    // give. Membership (SectionOf, Held, Count) never waits.
    void SetSettle(QObject *context, std::function<void()> settle) { m_turn.SetSettle(context, std::move(settle)); }
    void SettleLater() { m_turn.SettleLater(); }
    bool Unsettled() const { return m_turn.Unsettled(); }
    // Runs the waiting settle now (nothing when none waits).
    void Settle() const { m_turn.Settle(); }
    const TTurnSettle &Turn() const { return m_turn; }

    // Display rows (job and group rows of the shown sections).
    const TJobRows &Rows() const { Settle(); return m_rows; }
    // Keys of a held-back section, in arrival order.
    std::vector<TJobKey> Held(int section) const;
    // Number of entries in a section.
    int Count(int section) const;
    // Number of entries in the shown sections: the job rows among the
    // display rows, settled or not (kept as entries come and go).
    int ShownJobs() const { return m_shownJobs; }
    // Index of the key's display row, -1 when not shown.
    int IndexOf(int book, int bday) const { Settle(); return FindJobRow(m_rows, book, bday); }

    // Removes the group rows, sorts the job rows in place, inserts the
    // group rows (JobListView.h). compare may be empty (no sort), groupOf
    // may be empty (no groups).
    void Sort(int key, bool reverse, const TJobCompare &compare, const TJobGroupOf &groupOf,
              const TListJob *fresh = nullptr);
    // The same with the order's keys worked out once per row (SortRowsKeyed),
    // and the group values only where a group may start (sameGroup).
    void SortKeyed(int key, bool reverse, const TJobSortKey &keyOf, const TJobCompare &compare,
                   const TJobGroupOf &groupOf, const TListJob *fresh = nullptr,
                   TGroupRuns runs = TGroupRuns::EveryRow, const std::vector<TSortKey> *prepared = nullptr,
                   const TJobSameGroup &sameGroup = {});
    void RemoveGroups();
    // Settled rows sorted (and grouped) by `order`, of which only this key's
    // job changed since: its shown row is put where sorting them all would
    // put it (RowPlacement.h), or taken out with the group rows around.
    // placed false: the rows are as they were and want the whole sort.
    TRowPlacement Place(int book, int bday, const TRowOrder &order);
    TRowPlacement Take(int book, int bday, const TRowOrder &order);

    // Rows kept in order as they change: after a whole sort by `order` (one
    // that does not hang on the clock), a shown row that comes, goes or is
    // Touched (its job's values changed) is put in its place at once, so the
    // next sort by the same order has nothing to do (KeptInOrder). It stops
    // at Clear, RemoveGroups, any other sort, a change the placement cannot
    // stand for, and after more changes between two sorts than placing one
    // by one pays for (a list refilled as a whole sorts as a whole).
    void KeepInOrder(const TRowOrder &order);
    void StopKeepingOrder() { m_keep = false; }
    bool KeptInOrder(int key, bool reverse);
    void Touch(int book, int bday);

    // What changed among the display rows since RowsSeen was last called:
    // the first `head` rows and the last `tail` rows are as they were then
    // (a list's grid compares only the rows between with what it shows).
    struct TRowsAlike {
        int head = 0;
        int tail = 0;
    };
    TRowsAlike AlikeSinceSeen() const;
    void RowsSeen();

    // Vector-like reading of the display rows.
    size_t size() const { Settle(); return m_rows.size(); }
    bool empty() const { Settle(); return m_rows.empty(); }
    const SJob &operator[](size_t i) const { Settle(); return m_rows[i]; }
    const SJob &front() const { Settle(); return m_rows.front(); }
    const SJob &back() const { Settle(); return m_rows.back(); }
    TJobRows::const_iterator begin() const { Settle(); return m_rows.begin(); }
    TJobRows::const_iterator end() const { Settle(); return m_rows.end(); }
    // The display rows as they stand, settled or not (the settle routine
    // itself and code that needs only membership).
    const TJobRows &RawRows() const { return m_rows; }

private:
    static quint64 Pack(int book, int bday) { return (quint64(quint32(book)) << 32) | quint32(bday); }
    // Adds the rows of a key whose section is set (shown: after the last row).
    int Append(int book, int bday, int section);

    std::vector<int> m_shown;
    // A key's section (NoSection only for a slot just made by a look-up)
    // and its owner's tag.
    static constexpr int NoSection = INT_MIN;
    struct TSlot {
        int section = NoSection;
        int tag = -1;
    };
    QHash<quint64, TSlot> m_section;          // key -> section
    TJobRows m_rows;                          // shown sections, display order
    std::map<int, std::vector<TJobKey>> m_held;  // held sections, arrival order
    TTurnSettle m_turn;
    int m_shownJobs = 0;
    // The display rows from `first` to `last` (as they stand now; last <
    // first: none) may differ, the rows after them being the rows that
    // followed before; or any may.
    void RowsChanged(int first, int last);
    void RowsChanged(const TRowPlacement &placed);
    void AllRowsChanged() { m_alikeHead = m_alikeTail = 0; }
    int m_alikeHead = 0;
    int m_alikeTail = 0;
    // Keeping the rows in order (KeepInOrder).
    void KeepPlaced(int book, int bday);
    bool m_keep = false;
    TRowOrder m_order;
    int m_placedSince = 0;
};

// Before the grid or its viewport handles any event (painting, a click, a
// key), the entries settle: the view never shows or acts on rows still
// waiting for their sort. The filter belongs to the grid. A grid whose model
// shows a copy of its own (TJobListModel::KeepOwnRows) is consistent
// whatever the entries hold: while the pushed lists are behind
// (TTurnSettle's catching up) it paints and lays out the rows it has, and
// settles before anything else (a click, a key).
enum class TGridRows { Entries, OwnCopy };
void SettleBeforeGridEvents(QAbstractItemView *grid, const TTurnSettle &settle, TGridRows rows = TGridRows::Entries);
inline void SettleBeforeGridEvents(QAbstractItemView *grid, const TJobEntries &entries,
                                   TGridRows rows = TGridRows::Entries)
{
    SettleBeforeGridEvents(grid, entries.Turn(), rows);
}
