#include "model/DriverJobs.h"

#include "core/Highlights.h"
#include "core/TimeCompare.h"
#include "core/TurnSlice.h"
#include "core/ShellServices.h"
#include "core/Suburbs.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"

#include <QTimer>

#include <cmath>
#include <memory>

int DriverLatenessDelayMs = 250;

namespace {

// The single-shot timer of the coalesced lateness recount.
QTimer *LatenessTimer()
{
    // Kept until the program ends (never destroyed after the application object).
    static QTimer *timer = nullptr;
    if (!timer) {
        timer = new QTimer;
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, [] {
            // A pass over every job: in a turn of its own when this one is
            // taken (core/TurnSlice.h).
            if (!TTurnSlice::Room()) {
                LatenessTimer()->start(0);
                return;
            }
            RecountDriverLateness();
        });
    }
    return timer;
}

void ScheduleLatenessRecount()
{
    if (DriverLatenessDelayMs <= 0) {
        RecountDriverLateness();
        return;
    }
    QTimer *t = LatenessTimer();
    if (!t->isActive())
        t->start(DriverLatenessDelayMs);
}

void Refresh()
{
    ShellServices.RefreshAvailableDrivers(ShellServices.lastDriverCount());
}

// Not finished on the mobile ("F") and not a box job ("B").
bool Open(const TListJob &j)
{
    return j.mobstat != QLatin1Char('F') && !(j.boxstat == "B");
}

TdriverDetails *Record(int drno)
{
    return DriverListHandler ? DriverListHandler->GetDriverDetails(drno) : nullptr;
}

void SetDestination(TdriverDetails &d, const TListJob &j)
{
    if (!j.stops.empty()) {
        d.drtosub = j.stops.back()->sub;
        d.drtosubno = j.stops.back()->subno;
    } else {
        d.drtosub = j.tosub;
        d.drtosubno = j.tos;
    }
    d.drtostate = j.tstate;
    d.drToSubAbbrev = GetSuburbAbbrev(j.company, d.drtosubno).left(20);
}

// A new entry for an allocated row; its driver's count rises when the row
// is open and not completed, with a refresh when it becomes 1.
TdriverDetails *AddEntry(TDriverJobTable &table, quint64 key, TListJob *row)
{
    table.add(key, row->drno, row);
    TdriverDetails *d = Record(row->drno);
    if (d && Open(*row) && row->time_c == 0) {
        ++d->drJobs;
        if (d->drJobs == 1)
            Refresh();
    }
    return d;
}

qint64 WholeMinutesBetween(TDateTime a, TDateTime b)
{
    // milliseconds first, so that 55 minutes are never read as 54.999...
    return std::llround(std::fabs(a - b) * 86400000.0) / 60000;
}

} // namespace

quint64 DriverJobKey(int book, int bday)
{
    return (quint64(quint32(book)) << 32) | quint32(bday);
}

TDateTime DriverFirstJobTime(int drno)
{
    return drno >= 0 && drno < DriverTableSize ? DriverFirstJobTimes[size_t(drno)] : 0;
}

void NoteDriverStartTime(int drno, TDateTime started)
{
    if (drno >= 0 && drno < DriverTableSize)
        DriverStartTimes[size_t(drno)] = started;
}

int AllocatedJobCount(int drno)
{
    if (!JobListHandler || drno < 0 || drno >= DriverTableSize)
        return 0;
    return JobListHandler->driverCounters[size_t(drno)].allocated;
}

void TdriverDetails::CountCompleteJobs(const TDriverJob *leaveOut)
{
    int n = 0;
    if (DriverListHandler)
        for (const TDriverJob *e : DriverListHandler->driverJobs.ofDriver(drNumber))
            if (e != leaveOut && e->lj && e->drno == drNumber && Open(*e->lj))
                ++n;
    drJobs = n;
}

bool DriverJobListHandler(int action, void *, int book, int bday, TListJob *job)
{
    TDriverListHandler *h = DriverListHandler;
    if (!h)
        return true;
    TDriverJobTable &table = h->driverJobs;
    // A clear carries no row: the table is emptied all the same, and the
    // counts made from it go with it (a replay follows that counts again).
    if (action == 2) {
        QList<int> drivers;
        table.forEachDriver([&](int drno) { drivers << drno; });
        table.clear();
        bool emptied = false;
        for (int drno : drivers)
            if (TdriverDetails *d = Record(drno)) {
                const int before = d->drJobs;
                d->CountCompleteJobs(nullptr);
                emptied = emptied || (before > 0 && d->drJobs == 0);
            }
        if (emptied)
            Refresh();
        return true;
    }
    if (!job && action != 1)
        return true;
    const quint64 key = DriverJobKey(book, bday);
    TdriverDetails *d = nullptr;
    TListJob *row = job;

    switch (action) {
    case 0:
        table.noteListOrder(key);
        if (job->drno != 0 && job->time_a != 0)
            d = AddEntry(table, key, job);
        break;
    case 1: {
        TDriverJob *e = table.find(key);
        if (!e)
            return true;
        TListJob *r = e->lj;
        if (r && r->drno > 0 && r->time_a > 0) {
            d = Record(r->drno);
            if (d) {
                if (r->time_c > 0) {
                    d->drfromsub = r->fromsub;
                    d->drfromsubno = r->frs;
                }
                d->CountCompleteJobs(e);
                if (d->drJobs == 0)
                    Refresh();
            }
        }
        table.remove(key);
        row = r;
        break;
    }
    case 5: {
        // The entry keeps the stored row: the event's row lives only for the call.
        row = JobListHandler ? JobListHandler->GetJob(book, bday) : nullptr;
        if (!row)
            return true;
        TDriverJob *e = table.find(key);
        if (!e) {
            if (row->drno != 0 && row->time_a != 0)
                d = AddEntry(table, key, row);
        } else if (row->drno == 0 || row->time_a == 0) {
            d = Record(e->drno);
            if (d) {
                d->CountCompleteJobs(e);
                if (d->drJobs == 0)
                    Refresh();
            }
            table.remove(key);
        } else if (row->drno != e->drno) {
            TdriverDetails *old = Record(e->drno);
            if (old)
                old->CountCompleteJobs(e);
            // The entry moves first, so that the new driver's count holds the job.
            e->lj = row;
            table.setDriver(e, row->drno);
            TdriverDetails *now = Record(row->drno);
            if (now)
                now->CountCompleteJobs(nullptr);
            if ((old && old->drJobs == 0) || (now && now->drJobs == 1))
                Refresh();
            d = now;
        } else {
            e->lj = row;
            d = Record(e->drno);
            if (d) {
                d->CountCompleteJobs(nullptr);
                if (d->drJobs == 0)
                    Refresh();
            }
        }
        break;
    }
    default:
        return true;
    }
    if (d && row)
        UpdateDriverDestination(d, row);
    if (action == 1)
        table.forgetListOrder(key);
    return true;
}

void UpdateDriverDestination(TdriverDetails *d, TListJob *job)
{
    if (!d || !job || !DriverListHandler)
        return;
    const TDriverJobTable &table = DriverListHandler->driverJobs;
    const QString old = d->drtosub;
    ScheduleLatenessRecount();

    // His latest allocated job; of equal allocation times the first in the list.
    const TListJob *best = nullptr;
    quint64 bestOrder = 0;
    auto consider = [&](const TListJob *r, quint64 order) {
        if (!r || r->drno != d->drNumber || r->time_a <= 0)
            return;
        if (!best || r->time_a > best->time_a || (r->time_a == best->time_a && order < bestOrder)) {
            best = r;
            bestOrder = order;
        }
    };
    bool jobSeen = false;
    for (const TDriverJob *e : table.ofDriver(d->drNumber)) {
        consider(e->lj, e->order);
        jobSeen = jobSeen || e->lj == job;
    }
    // a row being removed is still in the list
    if (!jobSeen)
        consider(job, table.listOrder(DriverJobKey(job->book, job->bday)));
    if (best)
        SetDestination(*d, *best);

    if (d->drtosub.compare(old, Qt::CaseInsensitive) == 0)
        return;
    if (job->time_a == 0 || job->drno != d->drNumber)
        ShellServices.RefreshAvailableDrivers(DriverListHandler->CountVisibleDrivers());
    else
        Refresh();
}

bool IsPickupLate(const TListJob &j)
{
    return IsPickupLate(j, ServerNow());
}

namespace {

// IsPickupLate on the clock and the ready time in whole milliseconds.
bool PickupLateMs(const TListJob &j, qint64 nowMs, qint64 timeMs)
{
    // No allowance is negative: a job not yet ready is never late, and its
    // service's allowance need not be looked up.
    if (nowMs <= timeMs)
        return false;
    const QString &code = j.pickupbat.str();
    if (code == QLatin1String("A"))
        return false;
    if (code == QLatin1String("T") || code == QLatin1String("B"))
        return true;
    return nowMs > timeMs + MsOf(LatePickupAllowance(j.rate));
}

} // namespace

bool IsPickupLate(const TListJob &j, TDateTime now)
{
    return PickupLateMs(j, MsOf(now), MsOf(j.time));
}

void CheckJobLateness(TListJob &j)
{
    CheckJobLateness(j, ServerNow());
}

TJobLateness JobLateness(TListJob &j, TDateTime now)
{
    if (j.delay < 0)
        j.delay = 0;
    TJobLateness out;
    // The times in whole milliseconds once (LaterThan's comparison); spans
    // of whole minutes are whole milliseconds as they are.
    const qint64 nowMs = MsOf(now), timeMs = MsOf(j.time);
    if (j.timesup >= 1 && j.mobstat != QLatin1Char('F')) {
        const TDateTime allowed = (qint64(j.timesup) + j.delay) / 1440.0;
        const qint64 allowedMs = (qint64(j.timesup) + j.delay) * 60000;
        // Late-ish while more than 80 % of the allowance is still to run.
        out.lateishPickup =
            timeMs > nowMs - allowedMs && WholeMinutesBetween(j.time + allowed, now) * 100.0 / j.timesup > 80;
        out.lateDrop = nowMs > timeMs + allowedMs;
    }
    if (j.time_p > 0 || timeMs > nowMs - (qint64(j.delay) - 5) * 60000)
        return out;
    out.latePickup = PickupLateMs(j, nowMs, timeMs);
    return out;
}

void CheckJobLateness(TListJob &j, TDateTime now)
{
    if (j.delay < 0)
        j.delay = 0;
    TdriverDetails *d = Record(j.drno);
    if (!d)
        return; // nobody to count for
    const TJobLateness late = JobLateness(j, now);
    d->drlateishp += late.lateishPickup;
    d->drlatedrop += late.lateDrop;
    d->drlatep += late.latePickup;
}

void RecountDriverLateness()
{
    if (!DriverListHandler)
        return;
    if (DriverLatenessDelayMs > 0)
        LatenessTimer()->stop();
    for (const auto &d : DriverListHandler->driverList) {
        d->drlatep = 0;
        d->drlatedrop = 0;
        d->drlateishp = 0;
        d->drlateishdrop = 0;
    }
    if (!JobListHandler)
        return;
    const TDateTime now = ServerNow();
    for (const auto &row : JobListHandler->_activeJobList)
        if (row->time_a != 0)
            CheckJobLateness(*row, now);
}

void FlushDriverLateness()
{
    if (LatenessTimer()->isActive())
        RecountDriverLateness();
}

TDriverJob *TDriverJobTable::add(quint64 key, int drno, TListJob *lj)
{
    remove(key);
    auto entry = std::make_shared<TDriverJob>();
    entry->drno = drno;
    entry->lj = lj;
    entry->order = order.value(key);
    byKey.insert(key, entry);
    byDriver[drno].push_back(entry.get());
    return entry.get();
}

void TDriverJobTable::unlink(TDriverJob *entry)
{
    auto it = byDriver.find(entry->drno);
    if (it == byDriver.end())
        return;
    std::vector<TDriverJob *> &list = it.value();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == entry) {
            list[i] = list.back();
            list.pop_back();
            break;
        }
    if (list.empty())
        byDriver.erase(it);
}

void TDriverJobTable::remove(quint64 key)
{
    auto it = byKey.find(key);
    if (it == byKey.end())
        return;
    unlink(it.value().get());
    byKey.erase(it);
}

void TDriverJobTable::setDriver(TDriverJob *entry, int drno)
{
    if (entry->drno == drno)
        return;
    unlink(entry);
    entry->drno = drno;
    byDriver[drno].push_back(entry);
}

void TDriverJobTable::clear()
{
    byDriver.clear();
    byKey.clear();
    order.clear();
}

const std::vector<TDriverJob *> &TDriverJobTable::ofDriver(int drno) const
{
    static const std::vector<TDriverJob *> none;
    auto it = byDriver.constFind(drno);
    return it == byDriver.constEnd() ? none : it.value();
}
