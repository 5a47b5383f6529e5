// The refusal sweep's rows of a job's status sent on its own: a stop's
// authority to leave ticked, the POD query raised (and raised when its
// answer echoes the `status` it sent), the multi-driver
// assignment of the split dialog, and the docket-lock test before a
// completed job is uncompleted from the driver details. A program of its
// own, run beside the others.
#include "JobFetch.h"
#include "RefusalSweep.h"

#include "model/TStop.h"
#include "screens/jobstatus/TFSetATL.h"
#include "screens/split/TFDriverSplitJob.h"

namespace {
// The names of this row file, apart from the other row files' (the programs
// of a test folder share one unit).
namespace screen_rows_job_status {

// The authority to leave the server holds for job 1016's stops, "0" or "1"
// each ("?" when it could not be read).
QString HeldAtl()
{
    const auto job = FetchJob(*FQivP, 1016, ServerToday());
    if (!job)
        return QStringLiteral("?");
    QString out;
    for (const auto &s : job->Stops)
        out += s->atl ? QLatin1Char('1') : QLatin1Char('0');
    return out;
}

// A job of today with a driver on the active list.
TListJob *AllocatedToday()
{
    for (const auto &r : JobListHandler->_activeJobList)
        if (r->drno > 0 && r->bday == DayNumber(ServerToday()))
            return r.get();
    return nullptr;
}

std::vector<SweepRow> JobStatusRows()
{
    std::vector<SweepRow> all;

    // The last stop of job 1016 ticked or unticked in "Adjust Authority to
    // Leave": the tick shows what the server holds.
    const SweepRow atl{"Authority to Leave tick", "despatch", "job", "mask", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
            auto job = FetchJob(*FQivP, 1016, ServerToday());
            if (!job || job->Stops.size() < 2)
                return;
            t.heldBefore = HeldAtl();
            DialogRun<TFSetATL> run([&](TFSetATL &d) {
                QTreeWidgetItem *last = d.StopList->topLevelItem(d.StopList->topLevelItemCount() - 1);
                t.Arm();
                last->setCheckState(0, last->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
                done(&d);
                if (d.isVisible())
                    QTest::mouseClick(d.DoneBtn, Qt::LeftButton);
            });
            ScreenServices.AdjustAuthorityToLeave(job.get());
        },
        QStringLiteral("Failed to change the authority to leave"), true,
        [](RefusalSweep &t, QWidget *w) {
            const QString held = HeldAtl();
            EXPECT_EQ(held, t.heldBefore);
            auto *d = static_cast<TFSetATL *>(w);
            const int last = d->StopList->topLevelItemCount() - 1;
            EXPECT_EQ(d->StopList->topLevelItem(last)->checkState(0) == Qt::Checked, held.endsWith(QLatin1Char('1')));
        }};
    for (const SweepRow &r : EveryForm(atl, TReplyContract::RefusalOnly))
        all.push_back(r);

    // The customer's query raised after a POD.
    const SweepRow podQuery{"POD query", "despatch", "query", "newquery", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
            TListJob *row = AllocatedToday();
            if (!row)
                return;
            t.lateBook = row->book;
            t.heldBefore = t.Held(QStringLiteral("SELECT COUNT(*) FROM queries WHERE book = %1").arg(row->book));
            t.Arm();
            ScreenServices.RaisePodQuery(row, 0, ServerNow(), QStringLiteral("Sweep signer"));
            done(nullptr);
        },
        QStringLiteral("Failed to raise the POD query"), false,
        [](RefusalSweep &t, QWidget *) {
            EXPECT_EQ(t.Held(QStringLiteral("SELECT COUNT(*) FROM queries WHERE book = %1").arg(t.lateBook)), t.heldBefore);
        }};
    for (const SweepRow &r : EveryForm(podQuery, TReplyContract::RefusalOnly))
        all.push_back(r);
    // The server raises the query and echoes the `status` "1" it was sent
    // beside its STATUS "SUCCESS": raised, and nothing is said.
    SweepRow podEcho = podQuery;
    podEcho.action = "POD query answered with its status echoed";
    podEcho.fail = Fail::Done;
    podEcho.message = QString();
    podEcho.refusal = "name=\"status\" value=\"1\"";
    podEcho.check = [](RefusalSweep &t, QWidget *) {
        const pugi::xml_node answer = FQivP->xml.document_element().child("query");
        EXPECT_STREQ(answer.attribute("STATUS").value(), "SUCCESS");
        EXPECT_STREQ(answer.attribute("status").value(), "1") << "the answer echoed the status";
        EXPECT_EQ(t.Held(QStringLiteral("SELECT COUNT(*) FROM queries WHERE book = %1").arg(t.lateBook)).toInt(),
                  t.heldBefore.toInt() + 1);
    };
    all.push_back(podEcho);

    // The split dialog's multi-driver page for job 1031, a driver typed on
    // its first further line: the dialog stays open with the entry.
    const SweepRow multiDriver{"Split Assign Multi Driver", "despatch", "multidriver", "", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
            TListJob *row = JobListHandler->GetJob(1031, DayNumber(ServerToday()));
            if (!row)
                return;
            t.heldBefore = t.Held(QStringLiteral("SELECT xml FROM bookings WHERE book = 1031"));
            const bool multi = PrefAllowMultiDriver;
            PrefAllowMultiDriver = true;
            DialogRun<TFDriverSplitJob> run([&](TFDriverSplitJob &d) {
                d.driverBoxes[1]->setFocus();
                d.driverBoxes[1]->selectAll();
                QTest::keyClicks(d.driverBoxes[1], QStringLiteral("21"));
                t.Arm();
                QTest::mouseClick(d.Button3, Qt::LeftButton);
                done(&d);
                if (d.isVisible())
                    QTest::mouseClick(d.Button2, Qt::LeftButton);
            });
            int percent = 0;
            bool move = false;
            ScreenServices.SplitJobDialog(QPoint(20, 20), row, percent, move, QString(), 0);
            PrefAllowMultiDriver = multi;
        },
        QStringLiteral("Failed to assign drivers to the job"), true,
        [](RefusalSweep &t, QWidget *w) {
            EXPECT_EQ(t.Held(QStringLiteral("SELECT xml FROM bookings WHERE book = 1031")), t.heldBefore);
            auto *d = static_cast<TFDriverSplitJob *>(w);
            EXPECT_TRUE(d->onMultiDriverPage());
            EXPECT_EQ(d->driverBoxes[1]->text(), QStringLiteral("21"));
        }};
    for (const SweepRow &r : EveryForm(multiDriver, TReplyContract::RefusalOnly))
        all.push_back(r);

    // Uncomplete from the driver details: the docket-lock test refused. A
    // lock is said as the docket being modified, any other refusal as a
    // docket that could not be checked; nothing is uncompleted.
    const SweepRow docketLock{"Driver details Uncomplete docket check", "despatch", "docketlock", "test", Fail::Refuse,
        [](RefusalSweep &t, ScriptedMessageAnswerer &a, const Done &done) { t.UncompleteFirstCompleted(a, done); },
        QStringLiteral("so cannot be uncompleted"), true,
        [](RefusalSweep &t, QWidget *) {
            t.CheckCompletedKept();
            for (const auto &l : t.server->requests(QStringLiteral("despatch")))
                EXPECT_FALSE(l.text.contains(QLatin1String("command=\"uncomplete\""))) << "uncompleted all the same";
        }};
    for (const SweepRow &r : EveryForm(docketLock, TReplyContract::RefusalOnly))
        all.push_back(r);
    return all;
}

REFUSAL_SWEEP_ROWS(JobStatusRows)
} // namespace screen_rows_job_status
} // namespace

