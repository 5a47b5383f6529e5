/*
 * Keeps job keys in sections: a hash records each key's section and tag, while a row vector holds
 * the shown entries and per-section lists hold the rest. Put and Remove change the hash, the rows,
 * the shown count and the range of changed rows together, so these must stay in step. A whole sort
 * after every change is avoided in two ways: single rows are placed into a kept order, or
 * TTurnDeferral lets a change wait and TTurnSettle runs one settle for the burst. An event filter
 * settles before the grid acts on rows that still wait.
 */
#include "frames/joblist/JobEntries.h"

#include "core/TDListComms.h"
#include "core/TurnSlice.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QMetaObject>

#include <algorithm>

namespace {
// Changes placed one by one between two sorts before the list sorts as a
// whole instead (each placement moves the rows after it).
constexpr int MaxPlacedBetweenSorts = 256;
}  // namespace

TJobEntries::TJobEntries(std::initializer_list<int> shown) : m_shown(shown) {}

TJobEntries::TRowsAlike TJobEntries::AlikeSinceSeen() const
{
    // The stored counts may exceed the list, so head is clamped first and tail only to what is
    // left; the two never overlap. Ten untouched rows give head 10 and tail 0.
    const int n = int(m_rows.size());
    const int head = std::clamp(m_alikeHead, 0, n);
    return {head, std::clamp(m_alikeTail, 0, n - head)};
}

void TJobEntries::RowsSeen()
{
    // INT_MAX stands for "everything alike", so the first min in RowsChanged takes over the real
    // counts.
    m_alikeHead = m_alikeTail = INT_MAX;
}

void TJobEntries::RowsChanged(int first, int last)
{
    // Call this after m_rows has changed, since tail is counted from the new size. Changing row 3
    // of 10 gives head 3 and tail 6; erasing row 3 of 10 is told as (3, 2) with 9 rows left and
    // gives the same. Taking the minimum merges successive changes into one range.
    m_alikeHead = std::min(m_alikeHead, std::max(first, 0));
    m_alikeTail = std::min(m_alikeTail, std::max(int(m_rows.size()) - 1 - std::max(last, first - 1), 0));
}

void TJobEntries::RowsChanged(const TRowPlacement &placed)
{
    if (!placed.placed)
        return;  // the rows are as they were
    if (placed.first <= placed.last)
        RowsChanged(placed.first, placed.last);
    else if (placed.sizeBefore != int(m_rows.size()))
        AllRowsChanged();  // a count changed with no rows told: take none as alike
}

int TJobEntries::SectionOf(int book, int bday) const
{
    const auto it = m_section.constFind(Pack(book, bday));
    return it == m_section.cend() ? -1 : it->section;
}

bool TJobEntries::IsShown(int section) const
{
    return std::find(m_shown.begin(), m_shown.end(), section) != m_shown.end();
}

int TJobEntries::Put(int book, int bday, int section)
{
    // One look-up finds the key or makes its slot (a replay puts every key
    // once).
    TSlot &slot = m_section[Pack(book, bday)];
    if (slot.section == NoSection) {
        slot = TSlot{section, -1};
        if (IsShown(section))
            ++m_shownJobs;
        return Append(book, bday, section);
    }
    const int was = slot.section;
    if (was == section)
        return IsShown(section) ? FindJobRow(m_rows, book, bday) : -1;
    // Between two shown sections the row stays where it is and the slot keeps its tag.
    if (IsShown(was) && IsShown(section)) {
        slot.section = section;
        return FindJobRow(m_rows, book, bday);
    }
    // Remove deletes the entry that slot refers to, so slot must not be used after it; the new
    // entry starts with tag -1.
    Remove(book, bday);
    m_section.insert(Pack(book, bday), TSlot{section, -1});
    if (IsShown(section))
        ++m_shownJobs;
    return Append(book, bday, section);
}

int TJobEntries::Append(int book, int bday, int section)
{
    if (IsShown(section)) {
        m_rows.push_back(MakeJobRow(book, bday));
        RowsChanged(int(m_rows.size()) - 1, int(m_rows.size()) - 1);
        // Placing may move the new row away from the end, so its index is looked up again.
        if (m_keep) {
            KeepPlaced(book, bday);
            return FindJobRow(m_rows, book, bday);
        }
        return int(m_rows.size()) - 1;
    }
    m_held[section].push_back({book, bday});
    return -1;
}

int TJobEntries::Remove(int book, int bday)
{
    const int was = SectionOf(book, bday);
    if (was == -1)
        return -1;
    m_section.remove(Pack(book, bday));
    if (IsShown(was)) {
        --m_shownJobs;
        const int i = FindJobRow(m_rows, book, bday);
        // The 256th change since the last sort is still placed; the 257th fails this test and ends
        // the keeping of order.
        if (m_keep && i >= 0 && ++m_placedSince <= MaxPlacedBetweenSorts) {
            const TRowPlacement taken = TakeJobRow(m_rows, book, bday, m_order);
            if (taken.placed) {
                RowsChanged(taken);
                return i;
            }
        }
        // A plain erase does not rebuild the group rows, so the rows can no longer count as kept
        // in order.
        m_keep = false;
        if (i >= 0) {
            m_rows.erase(m_rows.begin() + i);
            // The range is empty (last is i - 1): a row went, but the rows on both sides of it are
            // unchanged.
            RowsChanged(i, i - 1);
        }
        return i;
    }
    auto &held = m_held[was];
    held.erase(std::remove(held.begin(), held.end(), TJobKey{book, bday}), held.end());
    return -1;
}

// The shared pointer owns nothing, hence the empty deleter. It exists only to hand out weak
// handles, which all expire when Stop resets it.
TTurnSettle::TTurnSettle() : m_self(this, [](const TTurnSettle *) {}) {}

TTurnSettle::~TTurnSettle()
{
    Stop();
}

void TTurnSettle::SetSettle(QObject *context, std::function<void()> settle)
{
    if (!m_self)
        return;
    m_context = context;
    m_settle = std::move(settle);
}

void TTurnSettle::Stop()
{
    m_self.reset();
    m_context = nullptr;
    m_settle = nullptr;
    m_unsettled = false;
}

void TTurnSettle::SettleLater()
{
    if (!m_self)
        return;
    // The clock starts with the first change of a burst; later ones do not restart it, so a steady
    // stream cannot stretch the wait past CatchUpMs.
    if (!m_unsettled)
        m_since.start();
    m_unsettled = true;
    // Without a context nothing is queued, and the rows stay unsettled until someone calls Settle.
    if (m_queued || !m_context)
        return;
    m_queued = true;
    Queue();
}

void TTurnSettle::Queue() const
{
    // The lambda holds a weak handle rather than this, because the turn may come after the settle
    // has stopped or been destroyed.
    QMetaObject::invokeMethod(
        m_context.data(),
        [handle = Handle()] {
            if (const auto settle = handle.lock())
                settle->QueuedTurn();
        },
        Qt::QueuedConnection);
}

bool TTurnSettle::CatchingUp() const
{
    return m_unsettled && m_self && TDListComms::Behind() && m_since.isValid() && m_since.elapsed() < CatchUpMs;
}

void TTurnSettle::QueuedTurn() const
{
    // The rows are about to change again while the pushed lists are behind:
    // the settle looks again in the loop's next pass.
    if (m_context && CatchingUp()) {
        // m_queued stays true while the turn is put off, so SettleLater does not queue a second
        // one beside it.
        Queue();
        return;
    }
    // While they are behind, the sort and redraw take a turn the pushed
    // lists' slices have left room in (core/TurnSlice.h): this one, or a
    // later one, from a timer.
    if (m_context && TDListComms::Behind()
        && !TTurnSlice::RoomOrRetry(m_context.data(), [handle = Handle()] {
               if (const auto settle = handle.lock())
                   settle->QueuedTurn();
           }))
        return;
    // Cleared before settling, so a change made by the settle routine can queue a turn of its own.
    // If a reader has settled meanwhile, the call below does nothing.
    m_queued = false;
    Settle();
}

void TTurnSettle::Settle() const
{
    if (!m_unsettled || !m_self)
        return;
    // Cleared first: the settle routine reads the rows itself.
    m_unsettled = false;
    if (m_settle)
        m_settle();
}

bool TTurnDeferral::Begin(const TJobRows &rows, const TTurnSettle &settle, int gridRow, TJobKey key, bool byKey,
                          bool allowed)
{
    deferring = false;
    if (sortEveryChange || !allowed)
        return false;
    // Only the first change of a burst notes the selection: later ones find rows already out of
    // order, and the noted row must outlive them.
    if (!settle.Unsettled()) {
        m_row = gridRow;
        m_sel = NoteRow(rows, gridRow);
    }
    // With job A selected in a list kept by key, a change of job B may wait, but one of A itself
    // may not; a selected group row lets nothing wait.
    if (m_sel.valid && (!byKey || m_sel.group || m_sel.key == key))
        return false;
    deferring = true;
    return true;
}

TNotedRow TTurnDeferral::Selection(const TJobRows &rows, int gridRowNow)
{
    // An unchanged row number means the noted selection still holds, even if another job now
    // stands at that row.
    if (gridRowNow != m_row)  // the selection was moved meanwhile
        m_sel = NoteRow(rows, gridRowNow);
    return m_sel;
}

void TJobEntries::Clear()
{
    // A list emptied is usually filled again as big (a replay): the table
    // keeps its room instead of growing step by step once more.
    m_keep = false;
    const qsizetype had = m_section.size();
    m_section.clear();
    m_section.reserve(had);
    m_shownJobs = 0;
    AllRowsChanged();
    m_rows.clear();
    m_held.clear();
}

int TJobEntries::TagOf(int book, int bday) const
{
    const auto it = m_section.constFind(Pack(book, bday));
    return it == m_section.cend() ? -1 : it->tag;
}

void TJobEntries::SetTag(int book, int bday, int tag)
{
    // Uses find, not the index operator: that would make a slot for an unknown key, which
    // SectionOf would then report as an entry.
    const auto it = m_section.find(Pack(book, bday));
    if (it != m_section.end())
        it->tag = tag;
}

void TJobEntries::ClearTags()
{
    for (TSlot &slot : m_section)
        slot.tag = -1;
}

std::vector<TJobKey> TJobEntries::Held(int section) const
{
    const auto it = m_held.find(section);
    return it == m_held.end() ? std::vector<TJobKey>{} : it->second;
}

int TJobEntries::Count(int section) const
{
    // All shown sections share m_rows, so their jobs are told apart through the hash, at the cost
    // of a walk over the rows. Nothing is settled here, as order does not affect the count.
    if (IsShown(section)) {
        int n = 0;
        for (const SJob &r : m_rows)
            if (!r.group && SectionOf(r.book, r.bday) == section)
                ++n;
        return n;
    }
    const auto it = m_held.find(section);
    return it == m_held.end() ? 0 : int(it->second.size());
}

void TJobEntries::RemoveGroups()
{
    m_keep = false;
    ::RemoveGroups(m_rows);
    AllRowsChanged();
}

void TJobEntries::Sort(int key, bool reverse, const TJobCompare &compare, const TJobGroupOf &groupOf,
                       const TListJob *fresh)
{
    // Any sort ends the keeping of order; a caller that wants it must call KeepInOrder again
    // afterwards.
    m_keep = false;
    SortAndGroupRows(m_rows, key, reverse, compare, groupOf, fresh);
    AllRowsChanged();
}

void TJobEntries::SortKeyed(int key, bool reverse, const TJobSortKey &keyOf, const TJobCompare &compare,
                            const TJobGroupOf &groupOf, const TListJob *fresh, TGroupRuns runs,
                            const std::vector<TSortKey> *prepared, const TJobSameGroup &sameGroup)
{
    m_keep = false;
    SortAndGroupKeyed(m_rows, key, reverse, keyOf, compare, groupOf, fresh, runs, prepared, sameGroup);
    AllRowsChanged();
}

void TJobEntries::KeepInOrder(const TRowOrder &order)
{
    m_order = order;
    // An order whose key is -1 turns the keeping off.
    m_keep = order.key != -1;
    m_placedSince = 0;
}

bool TJobEntries::KeptInOrder(int key, bool reverse)
{
    if (!m_keep || m_order.key != key || m_order.reverse != reverse)
        return false;
    // A true answer stands in for a whole sort, so the count of placed changes starts afresh.
    m_placedSince = 0;
    return true;
}

void TJobEntries::Touch(int book, int bday)
{
    if (m_keep && IsShown(SectionOf(book, bday)))
        KeepPlaced(book, bday);
}

void TJobEntries::KeepPlaced(int book, int bday)
{
    // Past the limit the row is left where it is, and KeptInOrder answers false until a new sort
    // and KeepInOrder.
    if (++m_placedSince > MaxPlacedBetweenSorts) {
        m_keep = false;
        return;
    }
    const TRowPlacement placed = PlaceJobRow(m_rows, book, bday, m_order);
    if (placed.placed)
        RowsChanged(placed);
    else
        m_keep = false;
}

TRowPlacement TJobEntries::Place(int book, int bday, const TRowOrder &order)
{
    // Placing one row relies on all the others being in order, which does not hold while a settle
    // waits.
    if (Unsettled() || !IsShown(SectionOf(book, bday)))
        return {};
    const TRowPlacement placed = PlaceJobRow(m_rows, book, bday, order);
    RowsChanged(placed);
    return placed;
}

TRowPlacement TJobEntries::Take(int book, int bday, const TRowOrder &order)
{
    const int was = SectionOf(book, bday);
    if (Unsettled() || !IsShown(was))
        return {};
    const TRowPlacement r = TakeJobRow(m_rows, book, bday, order);
    RowsChanged(r);
    // The entry goes only if its row went. Otherwise the key is still in its section, and the
    // caller has to remove it and sort.
    if (r.placed) {
        m_section.remove(Pack(book, bday));
        --m_shownJobs;
    }
    return r;
}

namespace {
// Settles the list ahead of an event and lets every event through, since both paths return false.
class TSettleFilter : public QObject
{
public:
    TSettleFilter(const TTurnSettle &settle, TGridRows rows, QObject *parent)
        : QObject(parent), m_settle(settle.Handle()), m_rows(rows)
    {
    }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (const auto settle = m_settle.lock()) {
            // A grid showing its own copy paints and lays out what it has
            // while the lists catch up.
            if (m_rows == TGridRows::OwnCopy && (e->type() == QEvent::Paint || e->type() == QEvent::Timer)
                && settle->CatchingUp())
                return false;
            settle->Settle();
        }
        return false;
    }

private:
    std::weak_ptr<const TTurnSettle> m_settle;
    TGridRows m_rows;
};
}  // namespace

void SettleBeforeGridEvents(QAbstractItemView *grid, const TTurnSettle &settle, TGridRows rows)
{
    // One filter serves both objects because a view gets its keys itself while painting and mouse
    // events reach its viewport. The grid as parent deletes it.
    auto *f = new TSettleFilter(settle, rows, grid);
    grid->installEventFilter(f);
    grid->viewport()->installEventFilter(f);
}
