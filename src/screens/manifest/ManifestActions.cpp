// The current manifest's actions on many jobs at once: "Add All", "Remove
// All Jobs", "Create Manifest", "Sort By Time" and "Reschedule Manifest Jobs".
#include "screens/manifest/CurrentManifest.h"

#include "commands/DespatchCommands.h"
#include "commands/DespatchRequest.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "model/ManifestListReply.h"
#include "platform/LoopWait.h"
#include "platform/MessageDialog.h"
#include "screens/jobstatus/TFEventCodeEntry.h"
#include "screens/manifest/AvailableJobsGrid.h"
#include "screens/manifest/CurrentManifestGrid.h"
#include "screens/manifest/ManifestBuilderHost.h"
#include "screens/manifest/TFNewAutoManifest.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <mutex>

namespace {


// A request of one `job` element per job: true unless the server refused one
// (the answers' STATUS is not read); else `why` learns the reason.
bool EveryJobTaken(const TDCRequest &r, bool sent, QString &why)
{
    // The judgement is made even when the send failed, because its reason is what the user is then
    // told; `why` stays untouched on success.
    const TReplyJudgement j = r.Judge(TReplyContract::RefusalOnly);
    const bool ok = sent && j;
    if (!ok)
        why = j.reason;
    return ok;
}

// Both grids stop redrawing while a bulk request is out.
class TGridsHeld {
public:
    explicit TGridsHeld(TManifestBuilderHost &w) : m_w(&w), m_window(w.Window())
    {
        w.currentManifest->setUpdatesEnabled(false);
        w.AvailableJobs->setUpdatesEnabled(false);
    }
    // Runs after the request, when the builder may have closed. The window pointer is asked first
    // because the grids are reached through m_w, which does not notice that.
    ~TGridsHeld()
    {
        if (!m_window)
            return;
        m_w->currentManifest->setUpdatesEnabled(true);
        m_w->AvailableJobs->setUpdatesEnabled(true);
        m_w->currentManifest->viewport()->update();
        m_w->AvailableJobs->viewport()->update();
    }

private:
    TManifestBuilderHost *m_w;
    QPointer<QWidget> m_window; // the builder's window, null once it has gone
};

} // namespace

// Compares mandws, then bday, then book, each only when those before it are equal: 900 on day 5
// with book 12 comes before 900 on day 6 with book 3. Equal jobs give false both ways, as a sort
// comparison must.
bool ManifestJobOrder(const TListJob &a, const TListJob &b)
{
    if (a.mandws != b.mandws)
        return a.mandws < b.mandws;
    if (a.bday != b.bday)
        return a.bday < b.bday;
    return a.book < b.book;
}

void AddAllJobs(TManifestBuilderHost &w)
{
    QPointer<QWidget> self(w.Window());
    // Disabled until the end, so the button cannot start a second run while the question or the
    // request is open.
    w.addAllbtn->setEnabled(false);
    {
        // The lock is recursive, so code called on this thread under it can take it again; it
        // covers the question, the request and the failure report.
        std::lock_guard<QRecursiveMutex> lock(GlobalsLock);
        const TListManifest *m = w.CurrentManifest();
        const int count = int(w.AvailableJobsAsShown().size());
        bool go = m && count > 0;
        // A negative limit means no limit. With a limit of 50, 50 jobs pass and 51 are refused; a
        // limit of 0 refuses every count that gets here.
        if (go && PrefManAddAllLimit >= 0 && count > PrefManAddAllLimit) {
            ShowErrorMessage(QStringLiteral("You can not add more then %1 jobs to a manifest at a time (%2 jobs selected)")
                                 .arg(PrefManAddAllLimit)
                                 .arg(count));
            go = false;
        }
        if (go && self)
            go = MessageDialog(MsgKind::Confirmation,
                               QStringLiteral("Are you sure you want to add %1 jobs to the current manifest?").arg(count),
                               MsgButtons::OkCancel)
                 == MsgResult::Ok;
        // The question let the lists change: the grid's rows as they are
        // now, in its order.
        const std::vector<TJobSnapshot> *jobs = go && self ? &w.AvailableJobsAsShown() : nullptr;
        m = self ? w.CurrentManifest() : nullptr;
        if (jobs && !jobs->empty() && m) {
            // Kept by value for the failure report, which comes after the request, when m may be
            // out of date.
            const int manid = m->man.manid;
            TDCRequest r("job", QStringLiteral("manifestmanifest"));
            int elements = 0;
            for (const auto &j : *jobs) {
                // The constructor opened the first job element, so just the later jobs open one:
                // three jobs take one from the constructor and two from here.
                if (elements++ > 0)
                    r.Element("job", QStringLiteral("manifestmanifest"));
                r.Book(*j).BdayBooked(j->time_b, j->bday).Optr().Add("manifestid", m->man.manid).Add("manifestseq", -1);
            }
            bool sent = false;
            {
                // This block ends the hold before a failure is reported, so the grids can draw
                // again behind the message.
                TGridsHeld held(w);
                sent = r.Send();
            }
            QString why;
            if (self && !EveryJobTaken(r, sent, why))
                ManifestChangeFailed(w, manid, QStringLiteral("Failed to add jobs to the manifest"), why);
        }
    }
    // Comes after the lock is released and before the button is enabled: a click that waited
    // during the request meets a disabled button.
    RunPendingEvents();
    if (self)
        w.addAllbtn->setEnabled(true);
}

void RemoveAllJobs(TManifestBuilderHost &w)
{
    const TListManifest *m = w.CurrentManifest();
    if (!m || m->jobs.isEmpty())
        return;
    QPointer<QWidget> self(w.Window());
    if (MessageDialog(MsgKind::Warning,
                      QStringLiteral("Are you sure you want to remove all jobs from the currently selected manifest?"),
                      MsgButtons::OkCancel)
            != MsgResult::Ok
        || !self)
        return;
    // The question may have let the list change, so the manifest is looked up again and may now be
    // missing or empty.
    m = w.CurrentManifest();
    if (!m || m->jobs.isEmpty())
        return;
    const int manid = m->man.manid;
    TDCRequest r("job", QStringLiteral("manifestunmanifest"));
    // Jobs go from last to first. With three jobs, index 2 fills the element the constructor
    // opened, and indexes 1 and 0 open their own.
    for (qsizetype i = m->jobs.size() - 1; i >= 0; --i) {
        const TListJob &j = *m->jobs[i];
        if (i != m->jobs.size() - 1)
            r.Element("job", QStringLiteral("manifestunmanifest"));
        r.Book(j).BdayBooked(j.time_b, j.bday).Optr();
    }
    bool sent = false;
    {
        TGridsHeld held(w);
        sent = r.Send();
    }
    QString why;
    if (self && !EveryJobTaken(r, sent, why))
        ManifestChangeFailed(w, manid, QStringLiteral("Failed to remove jobs from the manifest"), why);
}

void CreateManifests(TManifestBuilderHost &w)
{
    TAutoManifest a;
    QPointer<QWidget> self(w.Window());
    if (!ShowAutoManifestDialog(int(w.AvailableJobsAsShown().size()), a) || !self)
        return;
    TDCRequest r("manifest", QStringLiteral("calculateManifest"));
    r.Add("user", OperatorName)
        .Add("description", a.name)
        .Add("date", a.date)
        .Add("company", a.company)
        .Add("startsuburb", a.startSuburb)
        .Add("finishsuburb", a.finishSuburb)
        .Add("weight", a.maxWeight);
    // The jobs are children of the one manifest element, unlike the sibling elements of
    // AddAllJobs. A job with y in its bflags gives frs as its subno, others give tos.
    for (const auto &j : w.AvailableJobsAsShown())
        r.Child("job")
            .Book(*j)
            .Add("bday", ManifestDayNumber(j->bday))
            .Add("weight", j->wgt)
            .Add("company", j->company)
            .Add("subno", QString(j->bflags).contains(QLatin1Char('y')) ? j->frs : j->tos);
    const bool sent = r.Send();
    if (!self)
        return;
    // The manifests are made when the answer comes back not refused.
    const TReplyJudgement j = r.Judge(TReplyContract::Section);
    if (!sent) {
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to allocate a manifest number"), j.reason));
        return;
    }
    // A refusal made no manifests.
    if (!j)
        ShowErrorMessage(QStringLiteral("Failed to Create manifest ") + j.reason);
}

void SortByTime(TManifestBuilderHost &w)
{
    const TListManifest *m = w.CurrentManifest();
    if (!m)
        return;
    QPointer<QWidget> self(w.Window());
    if (!ConfirmYesNo(QStringLiteral("Are you sure you want to resort this manifest in time window order?")) || !self)
        return;
    m = w.CurrentManifest();
    if (!m)
        return;
    // Ordered copies, taken before the first request lets the lists change.
    const int manid = m->man.manid;
    std::vector<std::shared_ptr<TListJob>> order;
    for (const auto &j : m->jobs)
        order.push_back(CopyListJob(*j));
    // Stable, so jobs equal in all three keys keep their present order. Only the copies are
    // reordered; m->jobs stays as it is.
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return ManifestJobOrder(*a, *b); });
    // One request per job, with places counted from 0 upwards: when job p fails, the moves for
    // places 0 to p - 1 have already been taken.
    for (size_t p = 0; p < order.size(); ++p) {
        QString why;
        const bool moved = DCManifestForceSequence(order[p].get(), manid, int(p), &why);
        // The window may close during a request; the remaining moves are then dropped without a
        // message.
        if (!self)
            return;
        if (!moved) {
            // The rest is not sent: the server holds a partly sorted manifest, shown as it is.
            ManifestChangeFailed(
                w, manid, QStringLiteral("The manifest was not sorted by time: job %1 was not moved.").arg(order[p]->book), why);
            return;
        }
    }
    RepaintCurrentManifest(w, true);
}

void RescheduleManifest(TManifestBuilderHost &w)
{
    const TListManifest *m = w.CurrentManifest();
    if (!m || m->jobs.isEmpty())
        return;
    QPointer<QWidget> self(w.Window());
    if (MessageDialog(MsgKind::Warning, QStringLiteral("Are you sure you reschedule all jobs on this manifest?"),
                      MsgButtons::OkCancel)
            != MsgResult::Ok
        || !self)
        return;
    m = w.CurrentManifest();
    if (!m)
        return;
    // The dialog works on copies: the manifest's rows may change while it is open.
    std::vector<std::shared_ptr<TListJob>> copies;
    // Plain pointers into the copies, so `copies` must stay in scope until the dialog call
    // returns. Each job has its own allocation, so growth of the vector leaves earlier pointers
    // valid.
    QList<TListJob *> jobs;
    for (const auto &j : m->jobs) {
        copies.push_back(CopyListJob(*j));
        jobs << copies.back().get();
    }
    EnterManifestEventCode(QStringLiteral("%1 - %2").arg(m->man.manno).arg(m->man.manDescription), jobs);
}
