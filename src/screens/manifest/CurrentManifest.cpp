/*
 * Drives the grid of the chosen manifest: cell texts, stop order, totals and the requests that
 * create, change, delete, reorder and fill a manifest. User actions enter through the callbacks
 * set in WireCurrentManifest and the action table filled by RegisterCurrentManifest. Creating,
 * modifying and deleting change the local lists and the combo box after the server has agreed; a
 * reorder changes the list first and reloads it when refused. RepaintCurrentManifest sorts, totals
 * and redraws. The window can close during a dialog or request, so a QPointer to it is tested
 * before work goes on.
 */
#include "screens/manifest/CurrentManifest.h"

#include "commands/DespatchCommands.h"
#include "commands/DespatchRequest.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "model/DistanceGrid.h"
#include "model/TDragDrop.h"
#include "model/TJobListHandler.h"
#include "model/ManifestListReply.h"
#include "model/TDriverListHandler.h"
#include "model/TdriverDetails.h"
#include "platform/MessageDialog.h"
#include "screens/manifest/AvailableJobsGrid.h"
#include "screens/manifest/CurrentManifestGrid.h"
#include "screens/manifest/ManifestBuilderHost.h"
#include "screens/manifest/TFNewManifest.h"

#include <QComboBox>
#include <QDrag>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <mutex>

// ---------------------------------------------------------------- grid texts

int CurrentManifestColumnCount()
{
    return 24 + (PrefManShowSMSandOwnNumber ? 1 : 0) + (PrefManShowFromSubInCurrent ? 1 : 0)
           + (PrefmanAvailWorkShowDGCLass ? 1 : 0) + (ManTrackRtnJobs ? 2 : 0);
}

int CurrentManifestLogicalColumn(int v)
{
    // Steps over hidden columns in rising order, with a test working on the number the one before
    // has corrected. With the three preferences off, grid column 3 becomes 4, 7 becomes 8 and then
    // 9, and 24 becomes 25, 26 and then 27. The two return columns come last and need no step.
    int c = v;
    if (c > 2 && !PrefManShowSMSandOwnNumber)
        ++c;
    if (c > 7 && !PrefManShowFromSubInCurrent)
        ++c;
    if (c > 25 && !PrefmanAvailWorkShowDGCLass)
        ++c;
    return c;
}

QString CurrentManifestTitle(int c)
{
    static const char *const titles[] = {
        "Contacted", "Job No", "Cust", "SMS Number", "", "Ref 1", "Ref 2", "Caller", "From Suburb", "Suburb",
        "Rate", "Pcs", "Wgt", "DWgt", "Vol", "ChgQty", "Dist", "Travel", "ReqTime", "DW Start",
        "DW Finish", "HT", "Modified", "", "Despatch Note", "Notes", "DG Class", "RTN Job", "RTN Driver"};
    // Columns 4 and 23 share out the SMS number. With PrefManShowSMSNumber on, it stands in 4 and
    // column 23 has neither title nor text; with it off, 4 holds the own number and 23 the SMS
    // number. CurrentManifestCellText follows the same switch.
    if (c == 4)
        return PrefManShowSMSNumber ? QStringLiteral("SMS Number") : QStringLiteral("Own No");
    if (c == 23)
        return PrefManShowSMSNumber ? QString() : QStringLiteral("SMS No");
    if (c < 0 || c >= int(std::size(titles)))
        return QString();
    return QString::fromLatin1(titles[c]);
}

namespace {

QString Positive(qint64 n) { return n >= 1 ? QString::number(n) : QString(); }

// 135 gives 2:15 and 5 gives 0:05. Hours do not wrap at a day, so 1500 gives 25:00.
QString Minutes(int m) { return QString::asprintf("%d:%.2d", m / 60, m % 60); }

} // namespace

QString CurrentManifestCellText(const TListJob &j, int c)
{
    const QString flags = j.bflags;
    switch (c) {
    case 1: return QStringLiteral("%1 (%2)").arg(j.book).arg(j.manseq);
    case 2: return PrefCustomerName ? QString(j.CustName) : QString(j.client);
    case 3: return j.sms;
    case 4: return PrefManShowSMSNumber ? QString(j.sms) : QString(j.userno);
    case 5: return j.cref1;
    case 6: return j.cref2;
    case 7: return j.caller;
    case 8: return j.fromsub;
    // The flag 'y' makes the stop a pickup, so the suburb the job starts from is shown. The cut at
    // 36 includes the six characters of the prefix, which leaves 30 for the suburb.
    case 9: return flags.contains(QLatin1Char('y')) ? (QStringLiteral("P/U - ") + QString(j.fromsub)).left(36)
                                                    : QString(j.tosub);
    case 10: return j.rate;
    case 11: return Positive(j.pcs);
    case 12: return Positive(j.wgt);
    case 13: return j.dwgt >= 1 ? QString::number(j.dwgt / 1000) : QString();
    case 14: return j.vol > 0 ? QString::asprintf("%.3f", j.vol) : QString();
    case 15: return Positive(j.qty);
    case 16: return Positive(j.mandist);
    case 17: return j.mantime >= 1 ? Minutes(j.mantime) : QString();
    case 18: return AvailableCellText(j, 16);
    case 19: return HHMMTo12HourText(j.mandws);
    case 20: return HHMMTo12HourText(j.mandwf);
    case 21: {
        // Adds handletime and handletimemod of entry 0 for a job flagged 'y' and of entry 1
        // otherwise; a job with fewer than two stops shows blank. 10 and -10 show blank as well,
        // since the sum is 0.
        if (j.stops.size() < 2)
            return QString();
        const TListJobStop &s = *j.stops[flags.contains(QLatin1Char('y')) ? 0 : 1];
        const int ht = s.handletime + s.handletimemod;
        return ht != 0 ? QString::number(ht) : QString();
    }
    case 23: return PrefManShowSMSNumber ? QString() : QString(j.sms);
    case 24: return j.despnote;
    case 25: {
        QStringList shown;
        for (const QString &code : j.noteList)
            if (PrefNoteColCodes.contains(code))
                shown << code;
        return shown.join(QStringLiteral(", "));
    }
    case 26: return j.dgclass;
    case 27: return Positive(j.rtnJobNo);
    case 28: return Positive(j.rtnJobDr);
    default: return QString();
    }
}

// ---------------------------------------------------------------- order

void SortManifestJobs(TListManifest &m)
{
    // Stable, so jobs with equal manseq keep their order and do not change places from one repaint
    // to the next.
    std::stable_sort(m.jobs.begin(), m.jobs.end(),
                     [](const auto &a, const auto &b) { return a->manseq < b->manseq; });
}

// Puts the dragged job in front of the one at index target: it takes the target's manseq, and the
// other jobs from that number on move up one. With A, B, C, D at 0 to 3, dropping D on B gives A
// 0, D 1, B 2, C 3. Dropping A on C gives B 1, A 2, C 3, D 4, which is then renumbered 0 to 3.
// With the target out of range or the job not on the manifest, it returns false and changes
// nothing.
bool ResequenceManifest(TListManifest &m, int book, int bday, int target)
{
    if (target < 0 || target >= m.jobs.size() || m.IndexOf(book, bday) < 0)
        return false;
    const int t = m.jobs[target]->manseq;
    for (auto &j : m.jobs) {
        if (j->book == book && j->bday == bday)
            j->manseq = t;
        else if (j->manseq >= t)
            ++j->manseq;
    }
    SortManifestJobs(m);
    // Sorting has to come first, because this loop turns positions into numbers and so closes the
    // gaps.
    for (int i = 0; i < m.jobs.size(); ++i)
        m.jobs[i]->manseq = i;
    return true;
}

// ---------------------------------------------------------------- totals

namespace {

int StopSuburb(const TListJob &j) { return QString(j.bflags).contains(QLatin1Char('y')) ? j.frs : j.tos; }

} // namespace

// Adds up the manifest and on the way writes each job's leg into mandist and mantime, so the jobs
// must already be in stop order. A leg runs from the stop before; the first job's leg runs from
// manStartSuburb when that is set. The last leg to manFinishSuburb counts in the total alone, as
// no job carries it.
TManifestTotals CalcManifestTotals(TListManifest &m, const TDistanceFn &distance)
{
    TManifestTotals t;
    t.stops = int(m.jobs.size());
    int lastSuburb = 0, lastCompany = 0;
    for (int i = 0; i < m.jobs.size(); ++i) {
        TListJob &j = *m.jobs[i];
        t.weight += j.wgt;
        t.pieces += j.pcs;
        t.chargeUnits += j.qty;
        t.volume += j.vol;
        if (j.dwgt > 0)
            t.deadWeight += j.dwgt / 1000;
        const int here = StopSuburb(j);
        bool leg = true;
        if (i > 0)
            j.mandist = distance(j.company, here, lastSuburb);
        else if (m.man.manStartSuburb > 0)
            j.mandist = distance(j.company, here, m.man.manStartSuburb);
        else
            leg = false;
        if (i == 0 && !leg)
            j.mandist = j.mantime = 0; // no earlier stop: no leg
        if (leg) {
            // A leg of 10 km at 2 minutes per km, with 5 minutes per stop, gives 5 + 20 = 25.
            j.mantime = PrefManifestEstimatedStopTime + j.mandist * PrefManifestEstimatedTimePerKm;
            t.distance += j.mandist;
        }
        lastSuburb = here;
        lastCompany = j.company;
    }
    if (m.man.manFinishSuburb > 0 && lastSuburb > 0)
        t.distance += distance(lastCompany, lastSuburb, m.man.manFinishSuburb);
    // Worked from the whole distance, so the leg to the finish suburb is included: 20 km at 2
    // minutes and 3 stops at 5 minutes give 40 + 15 = 55, shown as 0:55. With no distance the time
    // is not filled in.
    if (t.distance != 0)
        t.time = Minutes(t.distance * PrefManifestEstimatedTimePerKm + PrefManifestEstimatedStopTime * t.stops);
    return t;
}

TDriverPanel DriverPanelOf(int driver, const TManifestTotals &totals)
{
    // Driver 0 leaves the panel as it is by default, and a driver without details gets green and
    // no caption. On a manifest with no stops the caption is shown without payload or volume.
    TDriverPanel p;
    if (driver == 0)
        return p;
    p.colour = TDriverPanel::Green;
    const TdriverDetails *d = DriverListHandler ? DriverListHandler->GetDriverDetails(driver) : nullptr;
    if (!d)
        return p;
    p.caption = d->drname;
    if (totals.stops == 0)
        return p;
    if (d->gvm >= 1 && d->tare >= 1)
        p.payload = QStringLiteral("Payload %1kgs").arg(d->gvm - d->tare);
    if (d->volume > 0)
        p.volume = QString::asprintf("Vol %.2f", d->volume);
    // A limit counts when its figures are set. With gvm 4500 and tare 2000 the payload is 2500: a
    // dead weight of 2500 stays green and 2501 turns red.
    if ((d->gvm > 0 && d->tare > 0 && totals.deadWeight > d->gvm - d->tare)
        || (d->volume > 0 && totals.volume > d->volume))
        p.colour = TDriverPanel::Red;
    return p;
}

// ---------------------------------------------------------------- repaint

namespace {

// Keeps one repaint from running inside another: busy is set while one is at work, and pending
// notes that a further one was asked for meanwhile.
struct TRepaintState {
    bool busy = false;
    bool pending = false;
    QPointer<QTimer> timer;
};

TRepaintState &RepaintState(TManifestBuilderHost &w)
{
    static std::map<const TManifestBuilderHost *, TRepaintState> states;
    TRepaintState &s = states[&w];
    if (!s.timer) {
        s.timer = new QTimer(w.Window());
        s.timer->setInterval(150);
        // The timer is not single-shot: it ticks until a repaint gets past the busy test and stops
        // it. The repaint it starts includes the stops, even if the call that was put off did not
        // ask for them.
        QObject::connect(s.timer, &QTimer::timeout, w.Window(), [&w] {
            if (RepaintState(w).pending)
                RepaintCurrentManifest(w, true);
        });
        // The entry has to go with the window, or a later host at the same address would inherit
        // its busy flag.
        QObject::connect(w.Window(), &QObject::destroyed, [key = &w] { states.erase(key); });
    }
    return s;
}

void SetText(QLineEdit *e, const QString &s)
{
    if (e)
        e->setText(s);
}

QString NonZero(qint64 n) { return n != 0 ? QString::number(n) : QString(); }

void EnableManifestButtons(TManifestBuilderHost &w, bool on)
{
    for (const char *name : {"Delete Manifest", "Modify Manifest", "Allocate Manifest", "Options", "Add Stop"})
        if (auto *b = w.Window()->findChild<QPushButton *>(QString::fromLatin1(name)))
            b->setEnabled(on);
}

void ShowTotals(TManifestBuilderHost &w, TListManifest &m)
{
    const TManifestTotals t = CalcManifestTotals(m, GetDistance);
    SetText(w.MTotalStops, NonZero(t.stops));
    SetText(w.MTotalWeight, NonZero(t.weight));
    SetText(w.MTotalDWeight, NonZero(t.deadWeight));
    SetText(w.MTotalChgUnits, NonZero(t.chargeUnits));
    SetText(w.MTotalPieces, NonZero(t.pieces));
    SetText(w.MTotalKMS, NonZero(t.distance));
    SetText(w.MTotalVol, t.volume != 0 ? QString::asprintf("%.3f", t.volume) : QString());
    SetText(w.TotalTime, t.time);
    const TDriverPanel p = DriverPanelOf(m.man.manDriverNumber, t);
    w.lblDriverDetails->setText(p.caption);
    w.lblGVM->setText(p.payload);
    w.lblVolume->setText(p.volume);
    QWidget *panel = w.lblDriverDetails->parentWidget();
    panel->setAutoFillBackground(p.colour != TDriverPanel::Parent);
    QPalette pal = w.Window()->palette();
    if (p.colour != TDriverPanel::Parent) {
        pal.setColor(QPalette::Window,
                     p.colour == TDriverPanel::Red ? QColor(255, 100, 100) : QColor(119, 234, 139));
        pal.setColor(QPalette::WindowText, Qt::black);
    }
    panel->setPalette(pal);
    for (QLabel *l : {w.lblDriverDetails, w.lblGVM, w.lblVolume})
        l->setPalette(pal);
}

void FillGrid(TManifestBuilderHost &w)
{
    w.currentModel->Update();
    w.currentManifest->viewport()->update();
}

} // namespace

// Redraws the chosen manifest, or empties the fields and disables the buttons when there is none.
// A call that arrives during another repaint is left to the timer. withStops decides whether the
// stops are loaded again as well.
void RepaintCurrentManifest(TManifestBuilderHost &w, bool withStops)
{
    TRepaintState &s = RepaintState(w);
    if (s.busy) {
        s.pending = true;
        s.timer->start();
        return;
    }
    s.timer->stop();
    s.pending = false;
    TListManifest *m = w.CurrentManifest();
    if (!m) {
        if (TManifestBuilderHost::ShowManifestJob)
            TManifestBuilderHost::ShowManifestJob(w, nullptr);
        FillGrid(w);
        EnableManifestButtons(w, false);
        w.currentStopsList->clear();
        w.stopRows.clear();
        w.Button10->setEnabled(false);
        for (QLineEdit *e : {w.MTotalPieces, w.MTotalWeight, w.MTotalDWeight, w.MTotalVol, w.MTotalChgUnits,
                             w.MTotalStops, w.MTotalKMS, w.TotalTime})
            SetText(e, QString());
        return;
    }
    s.busy = true;
    const int manid = m->man.manid;
    {
        std::lock_guard<QRecursiveMutex> lock(GlobalsLock);
        EnableManifestButtons(w, true);
        // Sorted first, because the current row is used as an index into the jobs and the totals
        // depend on stop order.
        SortManifestJobs(*m);
        const int row = w.currentManifest->currentRow();
        const TListJob *job = row >= 0 && row < m->jobs.size() ? m->jobs[row].get() : nullptr;
        if (TManifestBuilderHost::ShowManifestJob) {
            // The job panel is refilled when it shows another job number and emptied when the row
            // holds no job. A repaint with the same job leaves it alone.
            if (job && w.MJobNo->text() != QString::number(job->book))
                TManifestBuilderHost::ShowManifestJob(w, job);
            else if (!job && !w.MJobNo->text().isEmpty())
                TManifestBuilderHost::ShowManifestJob(w, nullptr);
        }
        // Must come before FillGrid, as it writes the mandist and mantime that the Dist and Travel
        // columns show.
        ShowTotals(w, *m);
        FillGrid(w);
    }
    QPointer<QWidget> self(w.Window());
    if (withStops && TManifestBuilderHost::LoadStops)
        TManifestBuilderHost::LoadStops(w);
    // The window's end has erased the state entry, so s no longer refers to anything and there is
    // no busy flag to clear.
    if (!self)
        return;
    // The manifest may have gone while the stops were read.
    m = w.lists.FindManifest(manid);
    if (m) {
        w.manifestNote->setText(m->man.note);
        if (m->man.onMap && TManifestBuilderHost::Maps.plotManifest)
            TManifestBuilderHost::Maps.plotManifest(m->man);
    }
    RepaintState(w).busy = false;
}

// ---------------------------------------------------------------- maintenance

namespace {

void AddHeader(TDCRequest &r, const TManifestHeader &h)
{
    r.Add("user", OperatorName)
        .Add("date", h.date)
        .Add("company", h.company)
        .Add("startsub", h.startSuburb)
        .Add("finishsub", h.finishSuburb)
        .Add("description", h.name)
        .Add("driver", h.driver)
        .Add("billingdoc", h.chargeJob)
        .Add("note", h.info)
        .AddIf(h.dontBill, "dontbill", "true");
}

// Sends a new or modified header; false when it could not be sent (said in
// a message, with the reason) or the window went meanwhile.
bool SendHeader(TManifestBuilderHost &w, TDCRequest &r)
{
    QPointer<QWidget> self(w.Window());
    const bool sent = r.Send();
    if (!self)
        return false;
    if (!sent)
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to allocate a manifest number"), r.Judge().reason));
    return sent;
}

} // namespace

bool NewManifest(TManifestBuilderHost &w)
{
    TManifestHeader h;
    if (!ShowNewManifestDialog(h))
        return false;
    TDCRequest r("manifest", QStringLiteral("newManifest"));
    AddHeader(r, h);
    if (!SendHeader(w, r))
        return false;
    // Only an answer not refused that holds the manifest adds it to the
    // builder.
    const TReplyJudgement j = r.Judge(TReplyContract::Section);
    // A refused reply and an accepted one without a manifest both end in an empty node; j then
    // decides which reason the message gives.
    const pugi::xml_node made = j ? FirstElement(r.FirstSection()) : pugi::xml_node();
    if (!made) {
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to create manifest"),
                                     j ? QStringLiteral("the server's reply holds no manifest") : j.reason));
        return false;
    }
    auto m = std::make_unique<TListManifest>();
    ReadManifestElement(made, TManifestListRequest::ListActive, m->man);
    // The manifest number goes in as item data, by which ModifyManifest and DeleteManifest find
    // the entry again.
    w.ComboBox1->addItem(GetManifestDescription(m->man), m->man.manid);
    w.lists.manifests.push_back(std::move(m));
    w.ComboBox1->setCurrentIndex(w.ComboBox1->count() - 1);
    w.ComboBox1Select();
    return true;
}

bool ModifyManifest(TManifestBuilderHost &w)
{
    TListManifest *m = w.CurrentManifest();
    if (!m)
        return false;
    const int manid = m->man.manid;
    // The dialog edits a copy; the manifest takes it only once the server has.
    TManifestHeader h;
    h.name = m->man.manDescription;
    h.date = m->man.manDate;
    h.company = std::max(0, m->man.manCompany);
    h.startSuburb = m->man.manStartSuburb;
    h.finishSuburb = m->man.manFinishSuburb;
    // The box is ticked for docket 1 with no billing date; docket 1 with a date leaves it
    // unticked.
    h.dontBill = m->man.manBillingDocket == 1 && m->man.manBillingDate == 0;
    h.driver = m->man.manDriverNumber;
    h.info = m->man.note;
    h.chargeJob = m->man.manBillingDocket;
    if (!ShowModifyManifestDialog(manid, m->man.manno, h))
        return false;
    TDCRequest r("manifest", QStringLiteral("modifyManifest"));
    r.Add("manid", manid);
    AddHeader(r, h);
    if (!SendHeader(w, r))
        return false;
    const pugi::xml_node section = r.FirstSection();
    if (const TReplyJudgement j = r.Judge(TReplyContract::Section); !j) {
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to modify manifest"), j.reason));
        return false;
    }
    if (!FirstElement(section)) {
        ShowErrorMessage(QStringLiteral("Failed to create manifest"));
        return false;
    }
    // Looked up afresh, since the list may have changed during the dialog and the request. If the
    // manifest has gone from it, the server's change still stands, so the result is true.
    m = w.lists.FindManifest(manid);
    if (!m)
        return true;
    m->man.manDescription = h.name;
    m->man.manDate = h.date;
    m->man.manCompany = h.company;
    m->man.manStartSuburb = h.startSuburb;
    m->man.manFinishSuburb = h.finishSuburb;
    m->man.manDriverNumber = h.driver;
    m->man.note = h.info;
    m->man.manBillingDocket = h.chargeJob;
    const int index = w.ComboBox1->findData(manid);
    if (index >= 0)
        w.ComboBox1->setItemText(index, GetManifestDescription(m->man));
    RepaintCurrentManifest(w, false);
    return true;
}

bool DeleteManifest(TManifestBuilderHost &w)
{
    TListManifest *m = w.CurrentManifest();
    if (!m)
        return false;
    if (!m->jobs.isEmpty()) {
        ShowErrorMessage(QStringLiteral("You can'nt delete a manifest while there are jobs assigned to it"));
        return false;
    }
    if (!ConfirmYesNo(QStringLiteral("Are you sure you want to delete this manifest?")))
        return false;
    const int manid = m->man.manid;
    TDCRequest r("manifest", QStringLiteral("deleteManifest"));
    r.Add("user", OperatorName).Add("manifestid", manid);
    QPointer<QWidget> self(w.Window());
    const bool sent = r.Send();
    if (!self)
        return false;
    if (!sent) {
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to delete manifest"), r.Judge().reason));
        return false;
    }
    if (const TReplyJudgement j = r.Judge(); !j) {
        ShowErrorMessage(QStringLiteral("Failed to delete manifest ") + j.reason);
        return false;
    }
    // The list and the combo box are searched separately by manifest number, so neither removal
    // relies on the two having the same order.
    const int at = w.lists.ManifestIndex(manid);
    if (at >= 0)
        w.lists.manifests.erase(w.lists.manifests.begin() + at);
    const int item = w.ComboBox1->findData(manid);
    if (item >= 0)
        w.ComboBox1->removeItem(item);
    ShowInformationMessage(QStringLiteral("Manifest Deleted"));
    if (self) {
        w.ComboBox1->setCurrentIndex(w.ComboBox1->count() - 1);
        w.ComboBox1Select();
    }
    return true;
}

// ---------------------------------------------------------------- grid actions

bool SendManifestOrder(const TListManifest &m, QString *why)
{
    // Sends each job with its current manseq, so the list must be resequenced before the call. why
    // may be null and is written on a refusal alone.
    TDCRequest r("ptv", QStringLiteral("createmanifest"));
    for (const auto &j : m.jobs) {
        r.Child("job")
            .Book(*j)
            .BdayBooked(j->time_b, j->bday)
            .Optr()
            .Add("servarea", j->servarea)
            .Add("manifestid", m.man.manid)
            .Add("manifestseq", j->manseq);
    }
    r.Send();
    const TReplyJudgement j = r.Judge(TReplyContract::RefusalOnly);
    if (j)
        return true;
    if (why)
        *why = j.reason;
    return false;
}

void ManifestChangeFailed(TManifestBuilderHost &w, int manid, const QString &sentence, const QString &why)
{
    QPointer<QWidget> self(w.Window());
    ShowErrorMessage(RefusalText(sentence, why));
    if (!self)
        return;
    // Asks for the manifest again, so that a refused local change does not stay on the grid.
    w.lists.ReloadManifest(manid);
    RepaintCurrentManifest(w, false);
}

// Handles two kinds of drop. A job of this grid is moved in front of the target locally and the
// whole order is then sent; a job of the available grid is sent to the server with the target's
// manseq. Manifest and jobs arrive as keys, because the call is queued and the lists may have
// changed since the drop.
void DropOnCurrentManifest(TManifestBuilderHost &w, int manid, TMultijob dragged, bool fromAvailable, TMultijob target)
{
    QPointer<QWidget> self(w.Window());
    TListManifest *m = w.lists.FindManifest(manid);
    if (!m || dragged.book == 0)
        return;
    if (!fromAvailable) {
        bool changed = false;
        {
            std::lock_guard<QRecursiveMutex> lock(GlobalsLock);
            // A drop below the last job has no target, so at stays -1 and the order is neither
            // changed nor sent.
            const qsizetype at = target.book != 0 ? m->IndexOf(target.book, target.bday) : -1;
            changed = at >= 0 && ResequenceManifest(*m, dragged.book, dragged.bday, int(at));
        }
        QString why;
        if (changed && !SendManifestOrder(*m, &why) && self) {
            ManifestChangeFailed(w, manid, QStringLiteral("The manifest's new order was not saved."), why);
            return;
        }
        if (self)
            RepaintCurrentManifest(w, false);
        return;
    }
    const TListJob *row = JobListHandler ? JobListHandler->GetJob(dragged.book, dragged.bday) : nullptr;
    if (!row)
        return;
    auto copy = CopyListJob(*row);
    // -1 goes out when the drop has no target or the target has left the manifest.
    int seq = -1;
    if (target.book != 0)
        if (const qsizetype at = m->IndexOf(target.book, target.bday); at >= 0)
            seq = m->jobs[at]->manseq;
    // Lives to the end of the function, so it covers both the request and a message about its
    // failure.
    TDespatchBusyHold hold;
    w.currentManifest->viewport()->update();
    QString why;
    if (!DCManifestJob(copy.get(), manid, seq, 0, &why) && self)
        ShowErrorMessage(RefusalText(QStringLiteral("Job %1 was not added to the manifest.").arg(copy->book), why));
}

void CurrentManifestClick(TManifestBuilderHost &w)
{
    if (!TManifestBuilderHost::ShowManifestJob)
        return;
    const TListManifest *m = w.CurrentManifest();
    const int row = w.currentManifest->currentRow();
    TManifestBuilderHost::ShowManifestJob(w, m && row >= 0 && row < m->jobs.size() ? m->jobs[row].get() : nullptr);
    w.currentManifest->viewport()->update();
}

void WireCurrentManifest(TManifestBuilderHost &w)
{
    TCurrentManifestView *v = w.currentManifest;
    // The callbacks hold the host by reference, so it must outlive the view. Enter takes the row's
    // job off the manifest, working on a copy so that the request and its message do not depend on
    // the list's own entry.
    v->onEnter = [&w](int row) {
        const TListManifest *m = w.CurrentManifest();
        if (!m || row < 0 || row >= m->jobs.size())
            return;
        auto copy = CopyListJob(*m->jobs[row]);
        QPointer<QWidget> self(w.Window());
        QString why;
        if (!DCUnmanifest(copy.get(), &why) && self)
            ShowErrorMessage(RefusalText(QStringLiteral("Job %1 was not taken off the manifest.").arg(copy->book), why));
        if (!self)
            return;
        w.currentManifest->viewport()->update();
        w.currentManifest->setFocus();
    };
    v->canDrag = [&w] { return w.CurrentManifest() && !DespatchBusy; };
    v->accepts = [&w](const TDragDrop &) { return w.CurrentManifest() != nullptr; };
    v->onStartDrag = [&w](int row) {
        auto *d = new TDragDrop;
        {
            std::lock_guard<QRecursiveMutex> lock(GlobalsLock);
            const TListManifest *m = w.CurrentManifest();
            if (!m || row < 0 || row >= m->jobs.size()) {
                // No QDrag owns the data yet, so it is freed here; further down, setMimeData hands
                // it over.
                delete d;
                return;
            }
            d->fromMAlloc = true;
            d->fromRow = row + 1;
            d->SetLj(m->jobs[row].get());
        }
        // The lock has ended by now: exec does not return until the drag is over, and other users
        // of the lists would wait all that time.
        auto *drag = new QDrag(w.currentManifest);
        drag->setMimeData(d);
        drag->exec(Qt::MoveAction);
    };
    v->onDrop = [&w](const TDragDrop &d, int row) {
        const TListManifest *m = w.CurrentManifest();
        if (!m || !d.HasLj())
            return;
        // The job's key is kept instead of its row, since rows can move before the queued call
        // runs. A drop below the last job gives an empty key.
        const TMultijob target = row >= 0 && row < m->jobs.size()
                                     ? TMultijob{m->jobs[row]->book, m->jobs[row]->bday}
                                     : TMultijob{};
        // The requests go out after the drag's own loop has returned.
        QMetaObject::invokeMethod(
            w.Window(),
            [&w, manid = m->man.manid, dragged = d.LjKey(), fromAvailable = d.fromMUnalloc, target] {
                // The window is the context of this call, so Qt discards it if the window is
                // destroyed first.
                DropOnCurrentManifest(w, manid, dragged, fromAvailable, target);
            },
            Qt::QueuedConnection);
    };
    QObject::connect(v, &QTableView::clicked, w.Window(), [&w] { CurrentManifestClick(w); });
    WireManifestJobPanel(w);
}

void RegisterCurrentManifest()
{
    // Fills the static hooks and the action table that the builder's windows share, so it has to
    // run before they are needed. The code above tests ShowManifestJob and LoadStops for null and
    // does without them until then.
    TManifestBuilderHost::RepaintManifest = RepaintCurrentManifest;
    TManifestBuilderHost::LoadStops = LoadManifestStops;
    TManifestBuilderHost::ShowManifestJob = ShowManifestJob;
    auto &a = TManifestBuilderHost::Actions();
    a[QStringLiteral("New Manifest")] = [](TManifestBuilderHost &w) { NewManifest(w); };
    a[QStringLiteral("Modify Manifest")] = [](TManifestBuilderHost &w) { ModifyManifest(w); };
    a[QStringLiteral("Delete Manifest")] = [](TManifestBuilderHost &w) { DeleteManifest(w); };
    a[QStringLiteral("Add Stop")] = AddManifestStop;
    a[QStringLiteral("Del Stop")] = DeleteManifestStop;
    a[QStringLiteral("Pickup Only")] = [](TManifestBuilderHost &w) {
        // Acts on the selected job of the available grid. 'y' is the flag that
        // CurrentManifestCellText and StopSuburb read to treat a job's stop as a pickup.
        ToggleMark(w.SelectedAvailableJob(), 'y', QStringLiteral("PICKUP"));
    };
    a[QStringLiteral("Add All")] = AddAllJobs;
    a[QStringLiteral("Remove All Jobs")] = RemoveAllJobs;
    a[QStringLiteral("Create Manifest")] = CreateManifests;
    a[QStringLiteral("Sort By Time")] = SortByTime;
    a[QStringLiteral("Reschedule Manifest Jobs")] = RescheduleManifest;
}
