#include "screens/latejobs/LateJobsEngine.h"

#include "core/Preferences.h"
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

// A row with the deadline its list orders by, worked out once per sort.
struct TSortEntry {
    TListJob *row;
    TDateTime deadline;  // ETP sort time (delivery list: ETD sort time)
};

TDateTime DeadlineOf(TLateList list, const TListJob &job)
{
    return list == LateDeliveryList ? job.GetETDSortTime() : job.GetETPSortTime();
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

int CompareEntries(TLateList list, int kind, int reverse, const TSortEntry &x, const TSortEntry &y)
{
    const TListJob &a = *x.row, &b = *y.row;
    int c = 0;
    switch (EffectiveSortKind(list, kind)) {
    case 0:
        c = Cmp(x.deadline, y.deadline);
        if (!c)
            c = Cmp(a.time, b.time);
        break;
    case 1: c = Cmp(a.book, b.book); break;
    case 2: c = CmpText(a.userno, b.userno); break;
    case 3: c = CmpText(a.client, b.client); break;
    case 4: c = Cmp(a.drno, b.drno); break;
    case 5: c = CmpText(a.fromsub, b.fromsub); break;
    case 6: c = CmpText(a.tosub, b.tosub); break;
    case 7: c = CmpText(a.rate, b.rate); break;
    case 8: c = Cmp(a.time, b.time); break;
    case 9: c = Cmp(a.time_b, b.time_b); break;
    case 10: c = Cmp(a.time_a, b.time_a); break;
    case 11:
        c = Cmp(int(a.pri), int(b.pri));
        if (!c)
            c = Cmp(a.book, b.book);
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
    if (reverse == 1)
        c = -c;
    if (!c)
        c = Cmp(x.deadline, y.deadline);
    if (!c)
        c = Cmp(a.time, b.time);
    return c;
}

void SortRows(TLateList list, int kind, int reverse, std::vector<TListJob *> &rows)
{
    std::vector<TSortEntry> entries;
    entries.reserve(rows.size());
    for (TListJob *r : rows)
        entries.push_back({r, DeadlineOf(list, *r)});
    // Rows equal under the order keep the job-number order between them.
    std::sort(entries.begin(), entries.end(), [&](const TSortEntry &a, const TSortEntry &b) {
        const int c = CompareEntries(list, kind, reverse, a, b);
        return c != 0 ? c < 0 : a.row->book < b.row->book;
    });
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = entries[i].row;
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

// Whether a code is in a list of upper-case codes (letter case ignored),
// remembered per text for the length of one scan. Rows hold their codes as
// shared texts, so the answer is kept by the text's storage: each distinct
// code is looked at once per scan (rows do not change during a scan).
class TCodeMemo {
public:
    explicit TCodeMemo(const QSet<QString> &codes) : m_codes(codes) {}
    bool Contains(const QString &code)
    {
        const void *key = code.constData();
        const auto it = m_seen.find(key);
        if (it != m_seen.end())
            return it->second;
        const bool in = m_codes.contains(code.trimmed().toUpper());
        m_seen.emplace(key, in);
        return in;
    }

private:
    const QSet<QString> &m_codes;
    std::unordered_map<const void *, bool> m_seen;
};

// A date-time that names a real day.
bool HasDay(TDateTime t)
{
    return std::isfinite(t) && t > -693594.0 && t < 2958466.0;
}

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
    const TSortEntry x{const_cast<TListJob *>(&a), DeadlineOf(list, a)};
    const TSortEntry y{const_cast<TListJob *>(&b), DeadlineOf(list, b)};
    return CompareEntries(list, kind, reverse, x, y);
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

void TLateJobsEngine::Remove(int book, int bday)
{
    std::lock_guard lock(FCriticalSection);
    TListJob *gone = nullptr;
    for (TListJob *r : lateJobs)
        if (r->book == book && r->bday == bday) {
            gone = r;
            break;
        }
    if (!gone)
        return;
    m_keys.erase(JobKeyOf(book, bday));
    for (auto *list : {&lateJobs, &lp, &lj, &drJobs})
        list->erase(std::remove(list->begin(), list->end(), gone), list->end());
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
            self->lateJobs.push_back(row);
            self->m_keys.insert(JobKeyOf(row->book, row->bday));
            self->m_unsorted = true;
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
        self->m_keys.clear();
        self->lp.clear();
        self->lj.clear();
        self->drJobs.clear();
        self->m_unsorted = false;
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
            self->lateJobs.push_back(stored);
            self->m_keys.insert(JobKeyOf(book, bday));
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
    if (!m_unsorted)
        return;
    std::vector<std::pair<TDateTime, TListJob *>> keyed;
    keyed.reserve(lateJobs.size());
    for (TListJob *r : lateJobs)
        keyed.emplace_back(r->GetETDSortTime(), r);
    std::sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        if (a.first != b.first)
            return a.first < b.first;
        return a.second->book < b.second->book;
    });
    for (size_t i = 0; i < keyed.size(); ++i)
        lateJobs[i] = keyed[i].second;
    m_unsorted = false;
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
    SortLateJobsIfNeeded();
    lp.clear();
    lj.clear();

    // Code lists: trimmed, non-blank cells; none means no restriction.
    const QSet<QString> services = s.filterServiceCodes ? UpperCodes(s.servCodes) : QSet<QString>();
    const QSet<QString> customers = s.filterCustomerCodes ? UpperCodes(s.custCodes) : QSet<QString>();
    // Ignored services as the settings write them (the memo trims and
    // capitalises the row's code, so the entries are taken the same way).
    QSet<QString> ignoredServices;
    for (const QString &c : PrefIgnoreServices)
        if (!c.trimmed().isEmpty())
            ignoredServices.insert(c.trimmed().toUpper());
    QSet<int> ignoredDrivers;
    for (const QString &d : PrefIgnoreDrivers) {
        bool ok = false;
        const int n = d.trimmed().toInt(&ok);
        if (ok)
            ignoredDrivers.insert(n);
    }
    if (!jobfilter.isEmpty())
        DescribeJobFilter(jobfilter);  // sorted once, so the per-row match only reads it

    const TDateTime tomorrow = Today() + 1;  // the future-day test runs on the local clock
    const TDateTime now = ServerNow();
    const double amountDays = double(s.amount) * 60.0 / SecondsPerDay;
    const double readyDays = double(s.pastReadyMins) * 60.0 / SecondsPerDay;
    const TDateTime fromDay = s.fromDate > 0 ? std::floor(s.fromDate) : 0;
    const TDateTime toDay = s.toDate > 0 ? std::floor(s.toDate) : 0;
    TCodeMemo serviceIn(services), customerIn(customers), serviceIgnored(ignoredServices);

    for (TListJob *row : lateJobs) {
        const TListJob &j = *row;
        // 1. A future job is never late; a time without a day is skipped.
        if (!HasDay(j.time) || std::floor(j.time) >= tomorrow)
            continue;
        // 6. The date range, by whole days.
        const TDateTime day = std::floor(j.time);
        if ((toDay > 0 && day > toDay) || (fromDay > 0 && day < fromDay))
            continue;
        // 2-4. Services and customers.
        if (!ignoredServices.isEmpty() && serviceIgnored.Contains(j.rate.str()))
            continue;
        if (!services.isEmpty() && !serviceIn.Contains(j.rate.str()))
            continue;
        if (!customers.isEmpty() && !customerIn.Contains(j.client.str()))
            continue;
        // 5. Ignored drivers.
        if (!ignoredDrivers.isEmpty() && ignoredDrivers.contains(j.drno))
            continue;
        // 7. The job filter.
        if (!jobfilter.isEmpty() && !JobMatchesFilter(j, jobfilter))
            continue;
        // 8. Only the workstation's channel areas; a company or area outside
        // the table is not one of them.
        if (s.onlyMyJobs) {
            if (j.company < 0 || j.company >= ChannelViewCompanies || j.sa < 0 || j.sa > ChannelViewMaxArea
                || !MyChannelServAreas[j.company][j.sa])
                continue;
        }

        // Pick-up test.
        bool dropped = false;
        if (s.allJobsInPickup) {
            lp.push_back(row);
        } else {
            // Picked-up jobs first: the ETP is worked out only for the others.
            const TDateTime etp = j.time_p <= 0 ? j.GetETPTime() : 0;
            if (etp > 0) {
                if (j.time_ap > 0 && !s.showArrived) {
                    dropped = true;
                } else if (s.pastReadyOnly) {
                    if (j.time > 0 && j.time_p == 0 && now > j.time + readyDays)
                        lp.push_back(row);
                } else {
                    bool late = false;
                    switch (s.filtertype) {
                    case LatePercentage: late = now >= j.GetETPSortTimePerc(s.amount); break;
                    case LateMinutesBefore: late = now > etp - amountDays; break;
                    case LateMinutesAfter: late = now > etp + amountDays; break;
                    default: break;
                    }
                    if (late)
                        lp.push_back(row);
                }
            }
        }
        if (dropped)
            continue;

        // Delivery test, independent of the pick-up test.
        const TDateTime etd = j.GetETDTime();
        if (etd == 0)
            continue;
        if (s.allJobsInDelivery) {
            lj.push_back(row);
            continue;
        }
        bool late = false;
        switch (s.filtertype) {
        case LatePercentage: late = now >= j.GetETDSortTimePerc(s.amount); break;
        case LateMinutesBefore: late = now > etd - amountDays; break;
        case LateMinutesAfter: late = now > etd + amountDays; break;
        default: break;
        }
        if (late)
            lj.push_back(row);
    }
    SortRows(LatePickupList, PUSortKind, PUSortReverse, lp);
    SortRows(LateDeliveryList, DropSortKind, DropSortReverse, lj);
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
