// The refusal sweep's rows of the job details frame and of the allocated
// list's "complete all": the contact mark, the label print request and the
// hub box of the job shown, and a completion of every job of a driver in one
// request whose second job is refused (the message lists it; the list
// follows the server).
#include "RefusalSweep.h"

#include "frames/allocated/TFrameAllocated.h"
#include "frames/jobdetails/TframeJobDetails.h"

namespace {
// The names of this row file, apart from the other row files' (the programs
// of a test folder share one unit).
namespace list_rows_details {

int g_book = 0, g_bday = 0;
QString g_held;

QString Booking(RefusalSweep &t)
{
    return t.Held(QStringLiteral("SELECT xml FROM bookings WHERE book = %1 AND bday = %2").arg(g_book).arg(g_bday));
}

// The job details frame showing an allocated job of today.
TframeJobDetails *ShowAllocatedJob(RefusalSweep &t)
{
    auto *f = t.Frame<TframeJobDetails>();
    if (!f)
        return nullptr;
    g_book = 0;
    for (const auto &r : JobListHandler->_activeJobList)
        if (r->drno > 0 && r->time_a > 0 && r->bday == DayNumber(ServerToday()) && r->boxstat.str().isEmpty()) {
            g_book = r->book;
            g_bday = r->bday;
            break;
        }
    if (g_book == 0)
        return nullptr;
    PrefNoPreDisplay = true;
    f->ShowJob(g_book, g_bday, 0, QString(), nullptr, true, false, true, false);
    PrefNoPreDisplay = false;
    g_held = Booking(t);
    return f->currentBook == g_book && f->myJob ? f : nullptr;
}

std::vector<SweepRow> DetailsRows()
{
    std::vector<SweepRow> rows;
    rows.push_back({"Job details contact mark Customer", "latejobs", "setmask", "", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
            TframeJobDetails *f = ShowAllocatedJob(t);
            if (!f)
                return;
            f->currentMask.remove(QLatin1Char('c'));
            t.heldBefore = f->currentMask;
            t.Arm();
            f->CustomerBtnClick();
            done(f);
        },
        QStringLiteral("was not changed."), true,
        [](RefusalSweep &t, QWidget *w) {
            EXPECT_EQ(static_cast<TframeJobDetails *>(w)->currentMask, t.heldBefore);
            EXPECT_EQ(Booking(t), g_held);
        },
        "", kReason});
    rows.push_back({"Job details labels", "despatch", "job", "printconnote", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
            TframeJobDetails *f = ShowAllocatedJob(t);
            if (!f)
                return;
            t.heldBefore = t.Held(QStringLiteral("SELECT COUNT(*) FROM printqueue"));
            t.Arm();
            f->printLabelsButtonClick(-1);
            done(f);
        },
        QStringLiteral("were not printed."), true,
        [](RefusalSweep &t, QWidget *) {
            EXPECT_EQ(t.Held(QStringLiteral("SELECT COUNT(*) FROM printqueue")), t.heldBefore);
        },
        "status=\"LOCKED\"", kReason});
    rows.push_back({"Job details hub box", "despatch", "job", "box", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
            TframeJobDetails *f = ShowAllocatedJob(t);
            if (!f)
                return;
            t.Arm();
            f->HubMenuClick(1);
            done(f);
        },
        QStringLiteral("Failed to Mark Hub Job"), true, [](RefusalSweep &t, QWidget *) { EXPECT_EQ(Booking(t), g_held); },
        "form=\"nostatus\"", kReason});

    // Complete all: one request, a section per job; the second refused.
    rows.push_back({"Allocated Complete all, one job refused", "despatch", "job", "complete", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &a, const Done &done) {
            auto *f = t.Frame<TFrameAllocated>();
            if (!f)
                return;
            t.Main()->resize(1500, 900);
            MyChannels.fill(true);
            PrefRequirePODOnAllJobs = PrefConfirmPriceAllJobs = false;
            // A driver with two jobs or more to complete.
            std::map<int, int> n;
            for (const auto &r : JobListHandler->_activeJobList)
                if (r->drno > 0 && r->drno < 20 && r->time_a > 0 && r->time_c == 0 && r->bday <= DayNumber(Now())
                    && r->boxstat.str() != QLatin1String("B"))
                    ++n[r->drno];
            int drno = 0;
            for (auto [d, c] : n)
                if (c >= 2)
                    drno = d;
            if (drno == 0)
                return;
            t.Main()->SelectDriver(drno);
            QCoreApplication::processEvents();
            t.lateBook = drno;
            a.push(MsgResult::Ok);
            t.Arm();
            f->CompleteAllClick();
            done(f);
        },
        QStringLiteral("was not completed."), true,
        [](RefusalSweep &t, QWidget *) {
            // Every job the server has not completed is still listed, and no
            // completed one; at least the refused one is left.
            const int drno = t.lateBook;
            int open = 0;
            ASSERT_TRUE(WaitFor([&] {
                open = 0;
                bool same = true;
                for (const auto &r : JobListHandler->_activeJobList) {
                    if (r->drno != drno || r->time_a == 0)
                        continue;
                    const QString xml = t.Held(QStringLiteral("SELECT xml FROM bookings WHERE book = %1 AND bday = %2")
                                                   .arg(r->book)
                                                   .arg(r->bday));
                    same = same && !xml.contains(QStringLiteral(" ctime=\""));
                    ++open;
                }
                return same;
            }));
            EXPECT_GE(open, 1);
        },
        "nth=\"2\"", kReason});
    return rows;
}

REFUSAL_SWEEP_ROWS(DetailsRows)
} // namespace list_rows_details
} // namespace

