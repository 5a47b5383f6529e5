// The refusal sweep's rows of the driver list: a job dropped on a driver
// (allocated from the unallocated list, moved from another driver, allocated
// out of the box) and a driver moved between the zones. The allocation of a
// dropped job and the zone move are tried in every form (neither path had a
// row); the move and the box allocation in one form each. After each, every
// list row and every zone list shows what the server holds.
#include "RefusalSweep.h"

#include "frames/drivers/DriverZoneMoves.h"
#include "frames/drivers/TFrameDriverList.h"

#include <QDropEvent>

#include <cmath>

namespace {
// The names of this row file, apart from the other row files' (the programs
// of a test folder share one unit).
namespace list_rows_driver_list {

int g_book = 0, g_bday = 0, g_target = 0;

TFrameDriverList *DriverListOf(RefusalSweep &t)
{
    // The despatcher works every channel: every demo driver is listed.
    MyChannels.fill(true);
    auto *f = t.Frame<TFrameDriverList>();
    if (!f)
        return nullptr;
    f->RefreshDrivers();
    QCoreApplication::processEvents();
    return f;
}

int RowOfDriver(TFrameDriverList *f, int drno)
{
    for (size_t i = 0; i < f->drivers.size(); ++i)
        if (f->drivers[i]->drv && f->drivers[i]->drv->drNumber == drno)
            return int(i);
    return -1;
}

// A logged-on driver the list shows, other than `except`, with the fewest
// jobs allocated or pre-allocated (no allocation rule asks about him).
int FreeDriver(TFrameDriverList *f, int except = 0)
{
    int best = 0, fewest = 1 << 30;
    for (const auto &c : f->drivers) {
        const TdriverDetails *d = c->drv;
        if (!d || d->drloggedon == 4 || d->drfinish != 0 || d->drNumber == except || d->drNumber >= 20)
            continue;
        // No licence or registration that runs out: the allocation checks
        // would stop or ask first.
        const TDateTime today = std::floor(ServerNow());
        // Either day number form ((year - 1900) * 10000 + mmdd, or yyyymmdd)
        // read as yymmdd.
        const int rego = d->drregoExp % 1000000;
        const int soon = DayNumber(today + 2) % 1000000;
        if ((d->drregoExp > 0 && rego < soon) || (d->drlexpires != 0 && d->drlexpires <= today + 1))
            continue;
        const int n = f->AllocatedOf(d->drNumber) + f->PreallocatedOf(d->drNumber);
        if (n < fewest) {
            fewest = n;
            best = d->drNumber;
        }
    }
    return best;
}

// Drops `data` on driver `drno` in the view the frame shows, as the
// windowing system delivers a drop, and waits until the dropped job's
// requests have ended (the frame holds the link busy meanwhile).
bool DropOnDriver(TFrameDriverList *f, int drno, TDragDrop *data)
{
    const int row = RowOfDriver(f, drno);
    if (row < 0)
        return false;
    QWidget *w = nullptr;
    QPoint at;
    TDriverButton *b = f->drivers[size_t(row)]->btn;
    if (b && b->isVisible()) {
        w = b;
        at = QPoint(5, 5);
    } else if (f->DriverGrid->isVisible()) {
        w = f->DriverGrid->viewport();
        at = f->DriverGrid->visualRect(f->tileModel->index(row / f->tileModel->cols, row % f->tileModel->cols)).center();
    } else {
        w = f->DriverList->viewport();
        at = f->DriverList->visualRect(f->rowModel->index(row, 0)).center();
    }
    QDragEnterEvent enter(at, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &drop);
    return drop.isAccepted() && WaitFor([] { return !DespatchBusy; });
}

// A job of today the lists hold that `pick` takes; its key kept.
template <class P>
const TListJob *PickJob(P pick)
{
    g_book = 0;
    for (const auto &r : JobListHandler->_activeJobList)
        if (r->bday == DayNumber(ServerToday()) && pick(*r)) {
            g_book = r->book;
            g_bday = r->bday;
            return r.get();
        }
    return nullptr;
}

// The zones a driver is in, as the zone lists show them and as the server
// holds them.
QString ZonesShown(int drno)
{
    QStringList out;
    for (int n = 0; n < DriverZoneCount; ++n)
        if (DriverInZone(drno, n))
            out << QString::number(n);
    return out.join(QLatin1Char(','));
}
QString ZonesHeld(RefusalSweep &t, int drno)
{
    QStringList zones = t.Held(QStringLiteral("SELECT zones FROM driverlive WHERE number = %1").arg(drno))
                            .split(QLatin1Char(','), Qt::SkipEmptyParts);
    std::sort(zones.begin(), zones.end(), [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
    return zones.join(QLatin1Char(','));
}

// Driver 10 (zones 1 and 4 on the demo site) moved into zone 2 from the
// Move menu of the driver list, his row chosen.
void MoveDriverTen(RefusalSweep &t, const Done &done)
{
    TFrameDriverList *f = DriverListOf(t);
    if (!f || !DriverInZone(10, 1))
        return;
    f->selected = RowOfDriver(f, 10);
    t.heldBefore = ZonesHeld(t, 10);
    t.Arm();
    f->MoveDriverToChannelClick(2);
    done(f);
}

void CheckZones(RefusalSweep &t)
{
    QString shown;
    WaitFor([&] { return (shown = ZonesShown(10)) == ZonesHeld(t, 10); });
    EXPECT_EQ(shown, ZonesHeld(t, 10)) << "the zone lists show what the server holds";
}

std::vector<SweepRow> DriverListRows()
{
    // A job of the unallocated list pre-allocated to a driver and dropped on
    // him: its allocation refused. The row stays pre-allocated, as the
    // server holds it.
    const SweepRow allocate{"Driver list drop from the unallocated list", "despatch", "job", "confirm", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &a, const Done &done) {
            TFrameDriverList *f = DriverListOf(t);
            if (!f)
                return;
            const TListJob *job = PickJob([](const TListJob &j) {
                return j.drno == 0 && j.time_a == 0 && j.compliance.isEmpty() && j.boxstat.str().trimmed().isEmpty()
                       && j.manid == 0 && j.dgclass.isEmpty() && j.noteList.isEmpty();
            });
            g_target = FreeDriver(f);
            if (!job || g_target == 0)
                return;
            a.fallback = MsgResult::None;   // each question its first or default button
            // Pre-allocated to the driver first, as a despatcher does with a
            // drop on the unallocated list: the drop then allocates it.
            if (!DCPreallocate(g_target, JobListHandler->GetJob(g_book, g_bday))
                || !WaitFor([] {
                       const TListJob *j = JobListHandler->GetJob(g_book, g_bday);
                       return j && j->drno == g_target;
                   }))
                return;
            job = JobListHandler->GetJob(g_book, g_bday);
            a.clear();
            auto *data = new TDragDrop;
            data->fromUnalloc = true;
            data->SetLj(job);
            // Neither the driver's hours nor the job's notes are read
            // first: the request failed is the allocation itself.
            const int hours = PrefCheckMinutesOnAllocation;
            const QStringList noteCodes = PrefAllocWarningNoteCodes;
            PrefCheckMinutesOnAllocation = 0;
            PrefAllocWarningNoteCodes.clear();
            t.Arm();
            const bool dropped = DropOnDriver(f, g_target, data);
            PrefCheckMinutesOnAllocation = hours;
            PrefAllocWarningNoteCodes = noteCodes;
            delete data;
            if (dropped)
                done(f);
        },
        QStringLiteral("Failed to allocate job"), true,
        [](RefusalSweep &t, QWidget *) {
            t.ExpectRowsAsHeld();
            const TListJob *row = JobListHandler->GetJob(g_book, g_bday);
            ASSERT_TRUE(row);
            EXPECT_EQ(row->drno, g_target) << "pre-allocated, as the server holds it";
            EXPECT_EQ(row->time_a, 0) << "not allocated";
        }};
    std::vector<SweepRow> rows = EveryForm(allocate);

    // An allocated job dropped on another driver, moved on the drop.
    rows.push_back({"Driver list drop of an allocated job, moved", "despatch", "job", "move", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
            TFrameDriverList *f = DriverListOf(t);
            if (!f)
                return;
            const TListJob *job = PickJob([](const TListJob &j) {
                return j.drno > 0 && j.drno < 20 && j.time_a > 0 && j.time_c == 0 && j.drno2 == 0
                       && j.boxstat.str().trimmed().isEmpty();
            });
            if (!job)
                return;
            g_target = FreeDriver(f, job->drno);
            PrefMoveOnAllocateDrag = true;
            auto *data = new TDragDrop;
            data->SetLj(job);
            t.Arm();
            const bool dropped = DropOnDriver(f, g_target, data);
            PrefMoveOnAllocateDrag = false;
            delete data;
            if (dropped)
                done(f);
        },
        QStringLiteral("was not moved."), true, [](RefusalSweep &t, QWidget *) { t.ExpectRowsAsHeld(); },
        "status=\"LOCKED\"", kReason});

    // A job of the box dropped on a driver: allocated out of the box (the
    // site splits no hub work, so no dialog comes between).
    rows.push_back({"Driver list drop from the box", "despatch", "job", "boxallocate", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
            TFrameDriverList *f = DriverListOf(t);
            if (!f)
                return;
            g_book = 0;
            const TListJob *job = nullptr;
            for (const auto &r : JobListHandler->_activeJobList)
                if (!r->boxstat.str().trimmed().isEmpty() && r->drno2 == 0 && r->time_c == 0) {
                    job = r.get();
                    g_book = r->book;
                    g_bday = r->bday;
                    break;
                }
            g_target = FreeDriver(f);
            if (!job || g_target == 0)
                return;
            PrefNoSplitHub = true;
            auto *data = new TDragDrop;
            data->fromBox = true;
            data->SetLj(job);
            t.Arm();
            const bool dropped = DropOnDriver(f, g_target, data);
            PrefNoSplitHub = false;
            delete data;
            if (dropped)
                done(f);
        },
        QStringLiteral("was not allocated."), true, [](RefusalSweep &t, QWidget *) { t.ExpectRowsAsHeld(); },
        "form=\"nostatus\"", kReason});

    // Zone moves: every form on the first request (the delete), so the
    // driver is put into no second zone; and the insert refused after the
    // delete went through: the lists follow the server.
    const SweepRow zones{"Driver list move to a zone", "despatch", "mydrvs", "delete", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { MoveDriverTen(t, done); },
        QStringLiteral("Driver 10 was not moved between the zones."), true,
        [](RefusalSweep &t, QWidget *) {
            CheckZones(t);
            EXPECT_EQ(ZonesShown(10), t.heldBefore) << "nothing changed";
            for (const auto &l : t.server->requests(QStringLiteral("despatch")))
                EXPECT_FALSE(l.text.contains(QLatin1String("command=\"insert\""))) << "put into a second zone";
        }};
    for (const SweepRow &r : EveryForm(zones, TReplyContract::RefusalOnly))
        rows.push_back(r);
    rows.push_back({"Driver list move to a zone, the insert refused", "despatch", "mydrvs", "insert", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { MoveDriverTen(t, done); },
        QStringLiteral("Driver 10 was not moved between the zones."), true,
        [](RefusalSweep &t, QWidget *) {
            CheckZones(t);
            EXPECT_FALSE(ZonesHeld(t, 10).split(QLatin1Char(',')).contains(QStringLiteral("2")));
        },
        "", kReason});
    return rows;
}

REFUSAL_SWEEP_ROWS(DriverListRows)
} // namespace list_rows_driver_list
} // namespace

