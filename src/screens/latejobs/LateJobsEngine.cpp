#include "screens/latejobs/LateJobsEngine.h"

#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/TurnSlice.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <unordered_map>

int TLateJobsEngine::DriverSortKind = 0;
int TLateJobsEngine::DriverSortReverse = 0;

namespace {
// A job's key as one number.
qint64 JobKeyOf(int book, int bday)
{
    return (qint64(book) << 32) | quint32(bday);
}
} // namespace

namespace {

constexpr double SecondsPerDay = 86400.0;

// A row of a list with what its order reads most, worked out once per sort
// and held beside the row: the default order compares entries without
// reading a row.
struct TSortEntry {
    TListJob *row;       // null between turns of a scan in slices
    TDateTime deadline;  // ETP sort time (delivery list: ETD sort time)
    TDateTime time;      // required time
    int book;
    int bday;
    size_t at = 0;       // a scan in slices: the row's place in lateJobs
};

TDateTime DeadlineOf(TLateList list, const TListJob &job)
{
    return list == LateDeliveryList ? job.GetETDSortTime() : job.GetETPSortTime();
}

TSortEntry EntryOf(TListJob *row, TDateTime deadline)
{
    return {row, deadline, row->time, row->book, row->bday, 0};
}

template <class T>
int Cmp(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int CmpText(const QString &a, const QString &b)
{
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// `kind` as EffectiveSortKind gives it for the list.
int CompareEntries(int kind, int reverse, const TSortEntry &x, const TSortEntry &y)
{
    int c = 0;
    switch (kind) {
    case 0:
        c = Cmp(x.deadline, y.deadline);
        if (!c)
            c = Cmp(x.time, y.time);
        break;
    case 1: c = Cmp(x.book, y.book); break;
    case 8: c = Cmp(x.time, y.time); break;
    default: {
        const TListJob &a = *x.row, &b = *y.row;
        switch (kind) {
        case 2: c = CmpText(a.userno, b.userno); break;
        case 3: c = CmpText(a.client, b.client); break;
        case 4: c = Cmp(a.drno, b.drno); break;
        case 5: c = CmpText(a.fromsub, b.fromsub); break;
        case 6: c = CmpText(a.tosub, b.tosub); break;
        case 7: c = CmpText(a.rate, b.rate); break;
        case 9: c = Cmp(a.time_b, b.time_b); break;
        case 10: c = Cmp(a.time_a, b.time_a); break;
        case 11:
            c = Cmp(int(a.pri), int(b.pri));
            if (!c)
                c = Cmp(x.book, y.book);
            break;
        case 12: c = Cmp(a.time_ap, b.time_ap); break;
        case 13: c = Cmp(a.time_p, b.time_p); break;
        case 14: {
            const bool sa = !a.stops.empty(), sb = !b.stops.empty();
            c = Cmp(int(sa), int(sb));
            if (!c && sa)
                c = Cmp(a.stops.back()->time_ad, b.stops.back()->time_ad);
            break;
        }
        default: break;
        }
    }
    }
    if (reverse == 1)
        c = -c;
    if (!c)
        c = Cmp(x.deadline, y.deadline);
    if (!c)
        c = Cmp(x.time, y.time);
    return c;
}

// Sorts the entries by the list's order; rows equal under the order keep the
// job-number order between them (then the day's). Rows are then written to
// `rows`.
void SortEntries(TLateList list, int kind, int reverse, std::vector<TSortEntry> &entries, std::vector<TListJob *> &rows)
{
    const int k = EffectiveSortKind(list, kind);
    if (k == 0) {
        // The default order (the deadline, then the required time, each way
        // round, then the job number): no row is read.
        const bool down = reverse == 1;
        std::sort(entries.begin(), entries.end(), [down](const TSortEntry &a, const TSortEntry &b) {
            if (a.deadline != b.deadline)
                return down ? b.deadline < a.deadline : a.deadline < b.deadline;
            if (a.time != b.time)
                return down ? b.time < a.time : a.time < b.time;
            return a.book != b.book ? a.book < b.book : a.bday < b.bday;
        });
    } else {
        std::sort(entries.begin(), entries.end(), [&](const TSortEntry &a, const TSortEntry &b) {
            const int c = CompareEntries(k, reverse, a, b);
            return c != 0 ? c < 0 : a.book != b.book ? a.book < b.book : a.bday < b.bday;
        });
    }
    rows.resize(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        rows[i] = entries[i].row;
}

void SortRows(TLateList list, int kind, int reverse, std::vector<TListJob *> &rows)
{
    std::vector<TSortEntry> entries;
    entries.reserve(rows.size());
    for (TListJob *r : rows)
        entries.push_back(EntryOf(r, DeadlineOf(list, *r)));
    SortEntries(list, kind, reverse, entries, rows);
}

QSet<QString> UpperCodes(const QStringList &cells)
{
    QSet<QString> out;
    for (const QString &c : cells) {
        const QString t = c.trimmed();
        if (!t.isEmpty())
            out.insert(t.toUpper());
    }
    return out;
}

// An answer per text, remembered by the text's storage for the length of one
// scan. Rows hold their codes as shared texts, so each distinct code is
// worked out once per scan (rows do not change during a scan). A small open
// table keyed by the storage's address: a look-up reads one slot or a few.
template <class T>
class TTextMemo {
public:
    template <class Work>
    const T &Get(const QString &text, Work &&work)
    {
        const void *key = text.constData();
        if (!key) {
            m_unkeyed = work(text);
            return m_unkeyed;
        }
        size_t i = Slot(key);
        while (m_slots[i].key) {
            if (m_slots[i].key == key)
                return m_slots[i].value;
            i = (i + 1) & (m_slots.size() - 1);
        }
        if (2 * (m_used + 1) > m_slots.size()) {
            Grow();
            i = Slot(key);
            while (m_slots[i].key)
                i = (i + 1) & (m_slots.size() - 1);
        }
        ++m_used;
        m_slots[i] = {key, work(text)};
        return m_slots[i].value;
    }

private:
    struct TSlot {
        const void *key = nullptr;
        T value{};
    };
    // The top bits of the address times the golden ratio.
    size_t Slot(const void *key) const { return size_t((quint64(quintptr(key)) * 0x9E3779B97F4A7C15ull) >> m_shift); }
    void Grow()
    {
        std::vector<TSlot> old(m_slots.size() * 2);
        old.swap(m_slots);
        --m_shift;
        for (const TSlot &s : old) {
            if (!s.key)
                continue;
            size_t i = Slot(s.key);
            while (m_slots[i].key)
                i = (i + 1) & (m_slots.size() - 1);
            m_slots[i] = s;
        }
    }
    std::vector<TSlot> m_slots = std::vector<TSlot>(64);
    int m_shift = 64 - 6;
    size_t m_used = 0;
    T m_unkeyed{};
};

// Whether a code is in a list of upper-case codes (letter case ignored).
class TCodeMemo {
public:
    explicit TCodeMemo(const QSet<QString> &codes) : m_codes(codes) {}
    bool Contains(const QString &code)
    {
        return m_seen.Get(code, [this](const QString &c) { return m_codes.contains(c.trimmed().toUpper()); });
    }
    void Forget() { m_seen = TTextMemo<bool>(); }

private:
    const QSet<QString> &m_codes;
    TTextMemo<bool> m_seen;
};

// A date-time that names a real day.
bool HasDay(TDateTime t)
{
    return std::isfinite(t) && t > -693594.0 && t < 2958466.0;
}

// One scan's reading of the settings and the clocks, and the test of one
// row against them: a row late for pick-up goes to `pickups`, one late for
// delivery to `deliveries`, each with the deadline its list orders by.
class TLateScanPass {
public:
    TLateScanPass(const TLateScanSettings &s, const TJobFilterList &jobfilter)
        : m_s(s), m_jobfilter(jobfilter),
          // Code lists: trimmed, non-blank cells; none means no restriction.
          m_services(s.filterServiceCodes ? UpperCodes(s.servCodes) : QSet<QString>()),
          m_customers(s.filterCustomerCodes ? UpperCodes(s.custCodes) : QSet<QString>()),
          // Ignored services as the settings write them (the memo trims and
          // capitalises the row's code, so the entries are taken the same way).
          m_ignoredServices(UpperCodes(PrefIgnoreServices)),
          m_serviceIn(m_services), m_customerIn(m_customers), m_serviceIgnored(m_ignoredServices)
    {
        for (const QString &d : PrefIgnoreDrivers) {
            bool ok = false;
            const int n = d.trimmed().toInt(&ok);
            if (ok)
                m_ignoredDrivers.insert(n);
        }
        if (!m_jobfilter.isEmpty())
            DescribeJobFilter(m_jobfilter);  // sorted once, so the per-row match only reads it
        m_tomorrow = Today() + 1;  // the future-day test runs on the local clock
        m_now = ServerNow();
        m_amountDays = double(s.amount) * 60.0 / SecondsPerDay;
        m_readyDays = double(s.pastReadyMins) * 60.0 / SecondsPerDay;
        m_fromDay = s.fromDate > 0 ? std::floor(s.fromDate) : 0;
        m_toDay = s.toDate > 0 ? std::floor(s.toDate) : 0;
    }

    // Texts are remembered by their storage only within one turn of the
    // event loop: between turns a text may go and its storage hold another.
    void ForgetTexts()
    {
        m_serviceIn.Forget();
        m_customerIn.Forget();
        m_serviceIgnored.Forget();
        m_rules = TTextMemo<TPickupRule>();
    }

    void Take(TListJob *row, std::vector<TSortEntry> &pickups, std::vector<TSortEntry> &deliveries)
    {
        const TListJob &j = *row;
        // 1. A future job is never late; a time without a day is skipped.
        if (!HasDay(j.time) || std::floor(j.time) >= m_tomorrow)
            return;
        // 6. The date range, by whole days.
        const TDateTime day = std::floor(j.time);
        if ((m_toDay > 0 && day > m_toDay) || (m_fromDay > 0 && day < m_fromDay))
            return;
        // 2-4. Services and customers.
        if (!m_ignoredServices.isEmpty() && m_serviceIgnored.Contains(j.rate.str()))
            return;
        if (!m_services.isEmpty() && !m_serviceIn.Contains(j.rate.str()))
            return;
        if (!m_customers.isEmpty() && !m_customerIn.Contains(j.client.str()))
            return;
        // 5. Ignored drivers.
        if (!m_ignoredDrivers.isEmpty() && m_ignoredDrivers.contains(j.drno))
            return;
        // 7. The job filter.
        if (!m_jobfilter.isEmpty() && !JobMatchesFilter(j, m_jobfilter))
            return;
        // 8. Only the workstation's channel areas; a company or area outside
        // the table is not one of them.
        if (m_s.onlyMyJobs) {
            if (j.company < 0 || j.company >= ChannelViewCompanies || j.sa < 0 || j.sa > ChannelViewMaxArea
                || !MyChannelServAreas[j.company][j.sa])
                return;
        }

        // Pick-up test. The service's pick-up rule is looked up once per
        // distinct service code of the scan.
        const TPickupRule &rule = m_rules.Get(j.rate.str(), [](const QString &code) { return PickupRuleOf(code); });
        if (m_s.allJobsInPickup) {
            pickups.push_back(EntryOf(row, j.GetETPSortTime(rule)));
        } else {
            // Picked-up jobs first: the ETP is worked out only for the others.
            const TDateTime etp = j.time_p <= 0 ? j.GetETPTime(rule) : 0;
            if (etp > 0) {
                if (j.time_ap > 0 && !m_s.showArrived)
                    return;  // dropped from this scan altogether
                bool late = false;
                if (m_s.pastReadyOnly) {
                    late = j.time > 0 && j.time_p == 0 && m_now > j.time + m_readyDays;
                } else {
                    switch (m_s.filtertype) {
                    case LatePercentage: late = m_now >= j.GetETPSortTimePerc(m_s.amount, rule); break;
                    case LateMinutesBefore: late = m_now > etp - m_amountDays; break;
                    case LateMinutesAfter: late = m_now > etp + m_amountDays; break;
                    default: break;
                    }
                }
                if (late)
                    pickups.push_back(EntryOf(row, j.GetETPSortTime(rule)));
            }
        }

        // Delivery test, independent of the pick-up test.
        const TDateTime etd = j.GetETDTime();
        if (etd == 0)
            return;
        bool late = m_s.allJobsInDelivery;
        if (!late) {
            switch (m_s.filtertype) {
            case LatePercentage: late = m_now >= j.GetETDSortTimePerc(m_s.amount); break;
            case LateMinutesBefore: late = m_now > etd - m_amountDays; break;
            case LateMinutesAfter: late = m_now > etd + m_amountDays; break;
            default: break;
            }
        }
        if (late)
            deliveries.push_back(EntryOf(row, j.GetETDSortTime()));
    }

private:
    // Copies: the window's controls and its filter may change between turns.
    const TLateScanSettings m_s;
    TJobFilterList m_jobfilter;
    const QSet<QString> m_services, m_customers, m_ignoredServices;
    QSet<int> m_ignoredDrivers;
    TCodeMemo m_serviceIn, m_customerIn, m_serviceIgnored;
    TTextMemo<TPickupRule> m_rules;
    TDateTime m_tomorrow = 0, m_now = 0, m_fromDay = 0, m_toDay = 0;
    double m_amountDays = 0, m_readyDays = 0;
};

} // namespace

int EffectiveSortKind(TLateList list, int kind)
{
    switch (list) {
    case LatePickupList: return kind >= 0 && kind <= 13 ? kind : 0;
    case LateDeliveryList: return kind >= 0 && kind <= 14 && kind != 12 ? kind : 0;
    case LateDriverList:
        return kind == 3 || (kind >= 5 && kind <= 11) || kind == 13 ? kind : 0;
    }
    return 0;
}

int CompareLateRows(TLateList list, int kind, int reverse, const TListJob &a, const TListJob &b)
{
    const TSortEntry x = EntryOf(const_cast<TListJob *>(&a), DeadlineOf(list, a));
    const TSortEntry y = EntryOf(const_cast<TListJob *>(&b), DeadlineOf(list, b));
    return CompareEntries(EffectiveSortKind(list, kind), reverse, x, y);
}

QString GetSortType(int kind, int reverse)
{
    static const char *const names[] = {"Job Number",    "Own Number",     "Customer Code",  "Driver Number",
                                        "From Suburb",   "To Suburb",      "Service",        "Required Time",
                                        "Booking Time",  "Allocated Time", "Priority",       "Arrive Pickup Time",
                                        "Pickup Time",   "Arrive Drop Time"};
    if (kind >= 1 && kind <= 14)
        return QString::fromLatin1(names[kind - 1]) + (reverse > 0 ? QStringLiteral(" Descending") : QString());
    return reverse ? QStringLiteral("Minutes Late Ascending") : QStringLiteral("Minutes Late");
}

bool LateJobsCompare(const TListJob &a, const TListJob &b)
{
    const TDateTime x = a.GetETDSortTime(), y = b.GetETDSortTime();
    if (x != y)
        return x < y;
    return a.book < b.book;
}

TLateJobsEngine::TLateJobsEngine() = default;

TLateJobsEngine::~TLateJobsEngine()
{
    Detach();
}

void TLateJobsEngine::Attach(TJobListHandler *handler)
{
    Detach();
    m_handler = handler;
    if (m_handler)
        m_handler->AddJobListHandler(&TLateJobsEngine::LateJobsJobListEvent, this, true);
}

void TLateJobsEngine::Detach()
{
    if (m_handler)
        m_handler->RemoveJobListHandler(&TLateJobsEngine::LateJobsJobListEvent, this);
    m_handler = nullptr;
}

void TLateJobsEngine::Modified()
{
    if (onModified)
        onModified();
}

// A scan in slices: its reading of the settings, the keys of lateJobs when it
// began, and the late rows found so far.
struct TLateJobsEngine::TLateScan {
    TLateScan(const TLateScanSettings &s, const TJobFilterList &filter) : pass(s, filter) {}
    TLateScanPass pass;
    std::vector<qint64> keys;  // lateJobs when the scan began
    size_t next = 0;
    quint64 generation = 0;  // of lateJobs when the scan began
    // The late rows so far, each with its row's place in lateJobs as the
    // scan began (no row is held between turns).
    std::vector<TSortEntry> pickups, deliveries;
    // Jobs added, changed or removed since the scan began: tested again
    // (or left out) as the scan finishes.
    std::unordered_set<qint64> changed;
};

void TLateJobsEngine::Changed(qint64 key)
{
    if (m_scan)
        m_scan->changed.insert(key);
}

void TLateJobsEngine::Add(TListJob *row)
{
    const qint64 key = JobKeyOf(row->book, row->bday);
    lateJobs.push_back(row);
    m_late.push_back({key, 0, row->book});
    m_keys.emplace(key, row);
    // A replay adds every row: all are sorted at its end.
    if (handler_inRefresh)
        m_allMoved = true;
    else
        m_moved.insert(row);
    m_unsorted = true;
    ++m_generation;
    Changed(key);
}

void TLateJobsEngine::Remove(int book, int bday)
{
    std::lock_guard lock(FCriticalSection);
    const qint64 key = JobKeyOf(book, bday);
    const auto it = m_keys.find(key);
    if (it == m_keys.end())
        return;
    TListJob *gone = it->second;
    m_keys.erase(it);
    m_moved.erase(gone);
    const auto at = std::find(lateJobs.begin(), lateJobs.end(), gone);
    if (at != lateJobs.end()) {
        m_late.erase(m_late.begin() + (at - lateJobs.begin()));
        lateJobs.erase(at);
    }
    bool shown = false;
    for (auto *list : {&lp, &lj, &drJobs}) {
        const auto from = std::remove(list->begin(), list->end(), gone);
        shown |= from != list->end();
        list->erase(from, list->end());
    }
    ++m_generation;
    Changed(key);
    if (shown && onRowsLeft)
        onRowsLeft();
}

bool TLateJobsEngine::LateJobsJobListEvent(int code, void *obj, int book, int bday, TListJob *row)
{
    auto *self = static_cast<TLateJobsEngine *>(obj);
    if (!self)
        return true;
    switch (code) {
    case 0:
        if (row) {
            std::lock_guard lock(self->FCriticalSection);
            self->Add(row);
        }
        if (!self->handler_inRefresh)
            self->Modified();
        break;
    case 1:
        self->Remove(book, bday);
        self->Modified();
        break;
    case 2: {
        std::lock_guard lock(self->FCriticalSection);
        self->lateJobs.clear();
        self->m_late.clear();
        self->m_keys.clear();
        self->m_moved.clear();
        self->lp.clear();
        self->lj.clear();
        self->drJobs.clear();
        self->m_unsorted = false;
        ++self->m_generation;
        if (self->m_scan) {
            // Nothing of the scan so far stands.
            self->m_scan->keys.clear();
            self->m_scan->next = 0;
            self->m_scan->pickups.clear();
            self->m_scan->deliveries.clear();
            self->m_scan->changed.clear();
        }
        break;
    }
    case 3:
        self->handler_inRefresh = true;
        break;
    case 4:
        self->handler_inRefresh = false;
        self->SortLateJobsIfNeeded();
        self->Modified();
        break;
    case 5: {
        // The handler's own row holds the new values; the item is a copy.
        TListJob *stored = self->m_handler ? self->m_handler->GetJob(book, bday) : nullptr;
        std::lock_guard lock(self->FCriticalSection);
        const bool known = self->m_keys.count(JobKeyOf(book, bday)) != 0;
        if (!known && stored) {
            self->Add(stored);
        } else if (stored) {
            self->m_moved.insert(stored);
            self->Changed(JobKeyOf(book, bday));
        }
        self->m_unsorted = true;
        self->Modified();
        break;
    }
    default: break;
    }
    return true;
}

void TLateJobsEngine::SortLateJobsIfNeeded()
{
    std::lock_guard lock(FCriticalSection);
    // The settings every ETD sort time reads: when one changed, every row is
    // read again.
    const TDeadlineSettings now{PrefETDTimeFromAllocation, AdvancedMinutesOff, FirstBookNo};
    if (!(now == m_sortedWith)) {
        m_sortedWith = now;
        m_allMoved = true;
        m_unsorted = true;
    }
    if (!m_unsorted)
        return;
    struct TKeyed {
        TLateEntry entry;
        TListJob *row;
    };
    const auto before = [](const TKeyed &a, const TKeyed &b) {
        return a.entry.etd != b.entry.etd ? a.entry.etd < b.entry.etd : a.entry.book < b.entry.book;
    };
    if (m_allMoved) {
        std::vector<TKeyed> all;
        all.reserve(lateJobs.size());
        for (size_t i = 0; i < lateJobs.size(); ++i) {
            TListJob *r = lateJobs[i];
            all.push_back({{m_late[i].key, r->GetETDSortTime(), r->book}, r});
        }
        std::sort(all.begin(), all.end(), before);
        for (size_t i = 0; i < all.size(); ++i) {
            lateJobs[i] = all[i].row;
            m_late[i] = all[i].entry;
        }
    } else {
        // The rows no change was told of keep the deadline they were sorted
        // by and their order (not read again); the changed and new ones are
        // read, sorted and merged in. One walk over the row addresses finds
        // them.
        std::vector<const TListJob *> changed(m_moved.begin(), m_moved.end());
        std::sort(changed.begin(), changed.end());
        std::vector<TKeyed> moved;
        moved.reserve(changed.size());
        size_t out = 0;
        for (size_t i = 0; i < lateJobs.size(); ++i) {
            TListJob *r = lateJobs[i];
            if (std::binary_search(changed.begin(), changed.end(), r)) {
                moved.push_back({{m_late[i].key, r->GetETDSortTime(), r->book}, r});
                continue;
            }
            lateJobs[out] = r;
            m_late[out] = m_late[i];
            ++out;
        }
        std::sort(moved.begin(), moved.end(), before);
        std::vector<TListJob *> rows(lateJobs.size());
        std::vector<TLateEntry> entries(lateJobs.size());
        size_t a = 0, b = 0, n = 0;
        while (a < out || b < moved.size()) {
            const bool fromStay = b == moved.size()
                || (a < out && !before(moved[b], TKeyed{m_late[a], lateJobs[a]}));
            if (fromStay) {
                rows[n] = lateJobs[a];
                entries[n++] = m_late[a++];
            } else {
                rows[n] = moved[b].row;
                entries[n++] = moved[b++].entry;
            }
        }
        lateJobs.swap(rows);
        m_late.swap(entries);
    }
    m_moved.clear();
    m_allMoved = false;
    m_unsorted = false;
    ++m_generation;
    ++lateJobsSorts;
}

std::vector<TListJob *> &TLateJobsEngine::ListOf(TLateList list)
{
    switch (list) {
    case LatePickupList: return lp;
    case LateDeliveryList: return lj;
    case LateDriverList: return drJobs;
    }
    return lp;
}

TListJob *TLateJobsEngine::RowAt(TLateList list, int index)
{
    std::lock_guard lock(FCriticalSection);
    const auto &rows = ListOf(list);
    return index >= 0 && size_t(index) < rows.size() ? rows[size_t(index)] : nullptr;
}

int TLateJobsEngine::IndexOf(TLateList list, int book, int bday)
{
    std::lock_guard lock(FCriticalSection);
    const auto &rows = ListOf(list);
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i]->book == book && rows[i]->bday == bday)
            return int(i);
    return -1;
}

int TLateJobsEngine::Count(TLateList list)
{
    std::lock_guard lock(FCriticalSection);
    return int(ListOf(list).size());
}

void TLateJobsEngine::SortList(TLateList list)
{
    std::lock_guard lock(FCriticalSection);
    switch (list) {
    case LatePickupList: SortRows(list, PUSortKind, PUSortReverse, lp); break;
    case LateDeliveryList: SortRows(list, DropSortKind, DropSortReverse, lj); break;
    case LateDriverList: SortRows(list, DriverSortKind, DriverSortReverse, drJobs); break;
    }
}

void TLateJobsEngine::ScanLateJobs(const TLateScanSettings &s)
{
    std::lock_guard lock(FCriticalSection);
    BeginScan(s);
    ScanSome(-1);
    FinishScan();
}

void TLateJobsEngine::BeginScan(const TLateScanSettings &s)
{
    std::lock_guard lock(FCriticalSection);
    SortLateJobsIfNeeded();
    m_scan = std::make_unique<TLateScan>(s, jobfilter);
    m_scan->keys.reserve(m_late.size());
    for (const TLateEntry &e : m_late)
        m_scan->keys.push_back(e.key);
    m_scan->generation = m_generation;
    m_scan->pickups.reserve(lp.size() + lp.size() / 4 + 16);
    m_scan->deliveries.reserve(lj.size() + lj.size() / 4 + 16);
}

bool TLateJobsEngine::ScanSome(qint64 budgetNs)
{
    std::lock_guard lock(FCriticalSection);
    if (!m_scan)
        return true;
    TLateScan &scan = *m_scan;
    scan.pass.ForgetTexts();
    // The turn's other slices count too (core/TurnSlice.h).
    TTurnSlice slice(budgetNs);
    const size_t count = scan.keys.size();
    const size_t pickupsBefore = scan.pickups.size(), deliveriesBefore = scan.deliveries.size();
    const auto take = [&](TListJob *row, size_t at) {
        const size_t p = scan.pickups.size(), d = scan.deliveries.size();
        scan.pass.Take(row, scan.pickups, scan.deliveries);
        if (scan.pickups.size() > p)
            scan.pickups.back().at = at;
        if (scan.deliveries.size() > d)
            scan.deliveries.back().at = at;
    };
    while (scan.next < count) {
        // The clock is read every 64 rows; at least that many a slice.
        if (slice.Over())
            break;
        const size_t end = std::min(count, scan.next + 64);
        if (scan.generation == m_generation) {
            // lateJobs is as the scan found it: its rows in the keys' order.
            for (; scan.next < end; ++scan.next)
                take(lateJobs[scan.next], scan.next);
        } else {
            for (; scan.next < end; ++scan.next) {
                const auto it = m_keys.find(scan.keys[scan.next]);
                if (it != m_keys.end())
                    take(it->second, scan.next);
            }
        }
    }
    for (size_t i = pickupsBefore; i < scan.pickups.size(); ++i)
        scan.pickups[i].row = nullptr;
    for (size_t i = deliveriesBefore; i < scan.deliveries.size(); ++i)
        scan.deliveries[i].row = nullptr;
    return scan.next >= count;
}

void TLateJobsEngine::FinishScan()
{
    std::lock_guard lock(FCriticalSection);
    if (!m_scan)
        return;
    ScanSome(-1);
    TLateScan &scan = *m_scan;
    scan.pass.ForgetTexts();
    // Entries of jobs changed or gone since their test are left out. The
    // others' rows are found again: at their places when lateJobs is as the
    // scan began, else by their keys.
    const bool asBegun = scan.generation == m_generation;
    const auto keep = [&](std::vector<TSortEntry> &entries) {
        size_t out = 0;
        for (TSortEntry &e : entries) {
            const qint64 key = JobKeyOf(e.book, e.bday);
            if (!scan.changed.empty() && scan.changed.count(key))
                continue;
            if (asBegun) {
                e.row = lateJobs[e.at];
            } else {
                const auto it = m_keys.find(key);
                if (it == m_keys.end())
                    continue;
                e.row = it->second;
            }
            entries[out++] = e;
        }
        entries.resize(out);
    };
    keep(scan.pickups);
    keep(scan.deliveries);
    // Those changed or added meanwhile are tested as the change left them.
    for (const qint64 key : scan.changed) {
        const auto it = m_keys.find(key);
        if (it != m_keys.end())
            scan.pass.Take(it->second, scan.pickups, scan.deliveries);
    }
    SortEntries(LatePickupList, PUSortKind, PUSortReverse, scan.pickups, lp);
    SortEntries(LateDeliveryList, DropSortKind, DropSortReverse, scan.deliveries, lj);
    m_scan.reset();
}

bool TLateJobsEngine::Scanning() const
{
    return bool(m_scan);
}

void TLateJobsEngine::FillDriverJobs(int drno)
{
    std::lock_guard lock(FCriticalSection);
    drJobs.clear();
    if (drno <= 0)
        return;
    SortLateJobsIfNeeded();
    for (TListJob *r : lateJobs)
        if (r->time_a > 0 && r->drno == drno)
            drJobs.push_back(r);
    std::stable_sort(drJobs.begin(), drJobs.end(), [](const TListJob *a, const TListJob *b) {
        if (a->time != b->time)
            return a->time < b->time;
        return a->book < b->book;
    });
}
