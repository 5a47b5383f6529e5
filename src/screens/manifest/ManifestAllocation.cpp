/*
 * Allocates the current manifest, shows the manifests already allocated with their jobs, and takes
 * jobs or whole manifests back. LoadActiveManifests gathers manifest ids from the active job list,
 * has ReadManifestReply turn the server's answer into w.aManifests, and fills the left grid;
 * choosing a row there stores an id in w.selectedManifest, from which the job grid, the drops and
 * the de-allocations find their manifest. Dialogs and requests can let the window close, so a
 * QPointer to it is tested after many of them. WireAllocatedPanel connects the grids, and
 * RegisterManifestAllocation makes the button actions reachable by name.
 */
#include "screens/manifest/ManifestAllocation.h"

#include "commands/DespatchCommands.h"
#include "commands/DespatchRequest.h"
#include "commands/ScreenServices.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/GridLook.h"
#include "core/LayoutOptions.h"
#include "core/LoginValues.h"
#include "core/Preferences.h"
#include "core/TFQivP.h"
#include "model/ManifestListReply.h"
#include "model/TDragDrop.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TdriverDetails.h"
#include "platform/MessageDialog.h"
#include "screens/manifest/AllocatedJobsGrid.h"
#include "screens/manifest/ManifestBuilderHost.h"
#include "screens/manifest/ManifestBuilderLists.h"
#include "screens/manifest/TFManifestAllocate.h"

#include <QFocusEvent>
#include <QComboBox>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QPointer>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>

#include <mutex>

namespace {

// Light green of a job the client marked ready to go.
const QColor ReadyToGo(130, 236, 162);


// Finds the button by its object name, so renaming it breaks the link without a compile error; the
// result can be null and callers test for that.
QPushButton *DeallocateButton(TManifestBuilderHost &w)
{
    return w.Window()->findChild<QPushButton *>(QStringLiteral("Deallocate"));
}

// Undoes what SelectAllocatedJob does to the button: the caption loses its job number, so it
// cannot name a job that is no longer chosen.
void ResetDeallocate(TManifestBuilderHost &w)
{
    if (QPushButton *b = DeallocateButton(w)) {
        b->setEnabled(false);
        b->setText(QStringLiteral("Deallocate Job"));
    }
}

// The selection is kept as an id, with 0 for none, and looked up on each call, so an id that has
// left the list gives null. The pointer belongs to w.aManifests and dies when that list is
// cleared.
TListManifest *Selected(TManifestBuilderHost &w)
{
    if (w.selectedManifest == 0)
        return nullptr;
    for (auto &m : w.aManifests)
        if (m->man.manid == w.selectedManifest)
            return m.get();
    return nullptr;
}

// The hours are the digits above the last two: 930 gives "9:30" and 5 gives "0:05". Zero and
// negative values give an empty text.
QString AllocationHHMM(int hhmm) { return hhmm >= 1 ? QString::asprintf("%d:%.02d", hhmm / 100, hhmm % 100) : QString(); }

} // namespace

// Walks three levels: sections, the manifests in each, and the jobs in each manifest. Manifests
// are appended to `into`, so the caller clears it first if it wants a fresh list. An empty result
// means no section was refused, not that a manifest was found.
QString ReadManifestReply(const pugi::xml_document &reply, std::vector<std::unique_ptr<TListManifest>> &into)
{
    QString why;
    for (pugi::xml_node s = reply.document_element().first_child(); s; s = s.next_sibling()) {
        if (s.type() != pugi::node_element)
            continue;
        // A refused section adds nothing, but the sections after it are still read. The first
        // refusal is the one returned: if sections 2 and 4 are refused, the caller gets the reason
        // of section 2.
        if (const QString refused = ManifestSectionRefusal(s); !refused.isEmpty()) {
            if (why.isEmpty())
                why = refused;
            continue;
        }
        for (pugi::xml_node me = s.first_child(); me; me = me.next_sibling()) {
            if (me.type() != pugi::node_element)
                continue;
            auto m = std::make_unique<TListManifest>();
            ReadManifestElement(me, TManifestListRequest::ListManifest, m->man);
            for (pugi::xml_node je = me.first_child(); je; je = je.next_sibling()) {
                if (je.type() != pugi::node_element)
                    continue;
                auto mj = std::make_shared<tmanjob>();
                ReadManifestJobElement(je, TManifestListRequest::ListManifest, *mj);
                m->man.manJobs.append(mj);
            }
            // Added once its jobs are complete, so the list does not hold a half-read manifest.
            into.push_back(std::move(m));
        }
    }
    return why;
}

namespace {

// Sends a de-allocation and reports its failure; true when the server took
// it: its answer came back and does not refuse it (a STATUS, where given, of
// "SUCCESS").
bool SendDeallocation(TDCRequest &r, QPointer<QWidget> &self)
{
    // The window may close while the answer is awaited. False then means "stop" without a message,
    // and the callers return without touching the builder again.
    const bool sent = r.Send();
    if (!self)
        return false;
    const TReplyJudgement j = r.Judge(TReplyContract::Section);
    if (!sent) {
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to deallocate a manifest"), j.reason));
        return false;
    }
    if (!j) {
        ShowErrorMessage(QStringLiteral("Failed to deallocate manifest ") + j.reason);
        return false;
    }
    return true;
}

// The widest a column of the active manifests grid grows to its texts.
constexpr int ActiveColumnMost = 420;

// The active manifests grid exactly as wide as its row numbers, columns and
// scroll bar: the job grid beside it takes the rest of the panel.
void FitActiveManifests(QTableWidget *g)
{
    // isHidden tells whether the row numbers were switched off, even before the window is on
    // screen; size hints serve for the same reason, since widths are not settled until layout.
    const QHeaderView *rows = g->verticalHeader();
    const int numbers = rows->isHidden() ? 0 : rows->sizeHint().width();
    const int bar = g->verticalScrollBar()->sizeHint().width();
    // With a frame of 1, row numbers of 20, columns of 300 in total and a bar of 15, the width is
    // 2 + 20 + 300 + 15 = 337.
    g->setFixedWidth(2 * g->frameWidth() + numbers + g->horizontalHeader()->length() + bar);
}

void ShowActiveManifests(TManifestBuilderHost &w)
{
    QTableWidget *g = w.activeManifests;
    g->clearContents();
    // At least one row stays, so an empty list shows one blank row. Code that takes a row number
    // from this grid must therefore check it against w.aManifests.
    g->setRowCount(std::max<int>(1, int(w.aManifests.size())));
    for (size_t i = 0; i < w.aManifests.size(); ++i) {
        g->setItem(int(i), 0, new QTableWidgetItem(ActiveManifestText(w.aManifests[i]->man)));
        g->setItem(int(i), 1, new QTableWidgetItem(ActiveDriverText(w.aManifests[i]->man)));
    }
    // A manifest's number and date and a driver's number and name show on
    // one line, whole.
    for (int c = 0; c < g->columnCount(); ++c)
        WidenToCells(g, c, ActiveColumnMost);
    // Fitted last, since the width is the sum of the columns just widened.
    FitActiveManifests(g);
}

} // namespace

// ---------------------------------------------------------------- focus

void TAllocatedJobsView::focusInEvent(QFocusEvent *e)
{
    // Keyboard focus with no current cell takes the other path: a row made current here would
    // reach SelectAllocatedJob and enable the Deallocate button for a job nobody chose.
    if (currentIndex().isValid() || e->reason() == Qt::MouseFocusReason) {
        QTableWidget::focusInEvent(e);
        return;
    }
    // The item view would make its first row current here.
    QAbstractScrollArea::focusInEvent(e);
    viewport()->update();
}

// ---------------------------------------------------------------- drops

void TAllocatedJobsView::dragEnterEvent(QDragEnterEvent *e)
{
    // The cast gives null for a drag that is not a TDragDrop, such as text from another program,
    // and such a drag is ignored.
    const auto *d = qobject_cast<const TDragDrop *>(e->mimeData());
    if (d && acceptsDrag && acceptsDrag(d))
        e->acceptProposedAction();
    else
        e->ignore();
}

void TAllocatedJobsView::dragMoveEvent(QDragMoveEvent *e)
{
    // Tested again on each move, because the selected manifest can change during a drag and
    // acceptsDrag also resets the Deallocate button.
    const auto *d = qobject_cast<const TDragDrop *>(e->mimeData());
    if (!d || !acceptsDrag || !acceptsDrag(d)) {
        e->ignore();
        return;
    }
    // The row is -1 when the pointer is over no row; the handler treats that as the place after
    // the last job.
    if (onDragOver)
        onDragOver(indexAt(e->position().toPoint()).row());
    e->acceptProposedAction();
}

void TAllocatedJobsView::dropEvent(QDropEvent *e)
{
    // acceptsDrag is not asked again here, so the drop handler has to check the drag and the
    // manifest itself, as DropOnAllocatedJobs does.
    const auto *d = qobject_cast<const TDragDrop *>(e->mimeData());
    if (d && onDrop)
        onDrop(indexAt(e->position().toPoint()).row(), d);
    e->acceptProposedAction();
}

// ---------------------------------------------------------------- texts

int AllocatedLogicalColumn(int c) { return c <= 3 || PrefManShowSMSandOwnNumber ? c : c + 1; }

// Takes the logical number, not the grid column. With PrefManShowSMSandOwnNumber off, logical
// column 4 is left out: grid column 3 is still "Cust", but grid column 4 becomes logical 5 and 15
// becomes 16.
QString AllocatedJobTitle(int logical)
{
    switch (logical) {
    case 1: return QStringLiteral("Job No");
    case 2: return QStringLiteral("Job Date");
    case 3: return QStringLiteral("Cust");
    case 4: return QStringLiteral("SMS Number");
    // Columns 5 and 16 work as a pair: when PrefManShowSMSNumber puts the SMS number in column 5,
    // column 16 goes blank instead of repeating it.
    case 5: return PrefManShowSMSNumber ? QStringLiteral("SMS Number") : QStringLiteral("Own No");
    case 6: return QStringLiteral("Ref 1");
    case 7: return QStringLiteral("Ref 2");
    case 8: return QStringLiteral("Suburb");
    case 9: return QStringLiteral("Postcode");
    case 10: return QStringLiteral("Rate");
    case 11: return QStringLiteral("Drno");
    case 12: return QStringLiteral("DWS");
    case 13: return QStringLiteral("DWF");
    case 14: return QStringLiteral("Completed");
    case 15: return QStringLiteral("POD Name");
    case 16: return PrefManShowSMSNumber ? QString() : QStringLiteral("SMS Number");
    default: return QString();
    }
}

// Uses the same logical numbers as AllocatedJobTitle, so a column added or moved in one switch
// must change in the other too.
QString AllocatedJobText(const tmanjob &j, int logical)
{
    switch (logical) {
    case 0: return j.time_c > 0 ? QStringLiteral("COMPLETED") : QString();
    case 1: return QString::number(j.book);
    case 2: return DayNumberShortText(j.bday);
    case 3: return j.cust;
    case 4: return j.sms;
    case 5: return PrefManShowSMSNumber ? QString(j.sms) : QString(j.userno);
    case 6: return j.ref1;
    case 7: return j.ref2;
    case 8: {
        // The prefix takes 6 of the 36 characters, which leaves 30 for the suburb; a job without y
        // in its bflags shows its suburb uncut.
        const QString sub = j.tosub;
        return QString(j.bflags).contains(QLatin1Char('y')) ? (QStringLiteral("P/U - ") + sub).left(36) : sub;
    }
    case 9: return j.topcode >= 1 ? QString::number(j.topcode) : QString();
    case 10: return j.rate;
    case 11: return j.driver != 0 ? QString::number(j.driver) : QString();
    case 12: return AllocationHHMM(j.dws);
    case 13: return AllocationHHMM(j.dwf);
    case 14:
        // The completion time is shown without a year, month first under UsaSettings; a job not
        // completed leaves the cell blank.
        return j.time_c > 0 ? FormatDateTime(UsaSettings ? QStringLiteral("m/d hh:nn") : QStringLiteral("d/mm hh:nn"),
                                             j.time_c)
                            : QString();
    case 15: return j.pod_name;
    case 16: return PrefManShowSMSNumber ? QString() : QString(j.sms);
    default: return QString();
    }
}

QString ActiveManifestText(const tman &m)
{
    // The last two digits are the day and the two before them the month: a number ending in 0315
    // gives 15 and 3, shown as "3/15" under UsaSettings and "15/3" otherwise.
    const int day = m.manDate % 100, month = m.manDate / 100 % 100;
    return QStringLiteral("%1 %2/%3").arg(m.manno).arg(UsaSettings ? month : day).arg(UsaSettings ? day : month);
}

QString ActiveDriverText(const tman &m)
{
    // Without a driver list, or with a driver it does not know, the number alone is shown, so the
    // row still tells who has the manifest.
    const TdriverDetails *d = DriverListHandler ? DriverListHandler->GetDriverDetails(m.manDriverNumber) : nullptr;
    return d ? QStringLiteral("%1 %2").arg(m.manDriverNumber).arg(QString(d->drname)) : QString::number(m.manDriverNumber);
}

// ---------------------------------------------------------------- allocation

void AllocateManifest(TManifestBuilderHost &w)
{
    const int index = w.ComboBox1->currentIndex();
    TListManifest *m = w.CurrentManifest();
    if (index < 0 || !m)
        return;
    if (m->jobs.isEmpty()) {
        ShowErrorMessage(QStringLiteral("You cannot allocate a manifest with no jobs in it"));
        return;
    }
    // One pass gathers both conditions before a question is asked, so the first warning can name
    // all jobs marked NRTG together.
    QStringList notReady;
    bool unreturned = false;
    for (const auto &j : m->jobs) {
        if (QString(j->vemoCode).compare(QLatin1String("NRTG"), Qt::CaseInsensitive) == 0)
            notReady << QString::number(j->book);
        if (j->rtnJobNo > 0 && !j->rtnJobComplete)
            unreturned = true;
    }
    if (!notReady.isEmpty()
        && MessageDialog(MsgKind::Warning,
                         QStringLiteral("Warning! Jobs ") + notReady.join(QStringLiteral(", "))
                             + QStringLiteral(" are not marked as ready to go by vemo\rAre you sure you want to "
                                              "allocate this manifest?\rIf you do this may break the Vemo system!"),
                         MsgButtons::YesNo)
               != MsgResult::Yes)
        return;
    // Asked only when ManTrackRtnJobs is on, and after the first warning was accepted; either
    // answer of No leaves the manifest as it was.
    if (ManTrackRtnJobs && unreturned
        && MessageDialog(MsgKind::Warning,
                         QStringLiteral("This manifest contains redelivery jobs for which the original job hasn\u2019t "
                                        "been returned yet.\rAre you sure you want to proceed with allocation?"),
                         MsgButtons::YesNo)
               != MsgResult::Yes)
        return;
    // The dialog and the steps after it use these copies. The row list shares ownership of its
    // jobs, so they stay alive even if the manifest drops them while the dialog is open.
    const tman man = m->man;
    const QList<std::shared_ptr<TListJob>> rows = m->jobs;
    QPointer<QWidget> self(w.Window());
    const bool allocated = ShowAllocateManifestDialog(rows, man.manid, man.manno, man.manDate, man.manDescription,
                                                      man.note, man.manstarttime);
    if (!self || !allocated)
        return;
    // Searched by id after the dialog, because positions may have shifted; -1 means the manifest
    // has already gone. The combo box entry below is found in the same way, so that list and box
    // stay in step.
    const int i = w.lists.ManifestIndex(man.manid);
    if (i >= 0)
        w.lists.manifests.erase(w.lists.manifests.begin() + i);
    const int item = w.ComboBox1->findData(man.manid);
    if (item >= 0)
        w.ComboBox1->removeItem(item);
    // Moves to the last remaining manifest. With no entry left this sets -1, which is no
    // selection, and ComboBox1Select then runs for that state as well.
    w.ComboBox1->setCurrentIndex(w.ComboBox1->count() - 1);
    w.ComboBox1Select();
}

// ---------------------------------------------------------------- allocated panel

void LoadActiveManifests(TManifestBuilderHost &w)
{
    w.btnLoad->setEnabled(false);
    ResetDeallocate(w);
    // Clearing destroys the manifests, so pointers from Selected end here; the selected id is
    // zeroed with them.
    w.aManifests.clear();
    w.selectedManifest = 0;
    QList<int> ids;
    {
        // Held just while the ids are collected and released before the request goes out.
        std::lock_guard<QRecursiveMutex> lock(GlobalsLock);
        // Keeps manifests that have at least one job with time_a, drno and manid set and not yet
        // completed, each id once: open jobs on manifests 7, 7 and 9 give 7 and 9. A manifest
        // whose jobs are all completed is not listed.
        if (JobListHandler)
            for (const auto &j : JobListHandler->_activeJobList)
                if (j->time_a != 0 && j->drno != 0 && j->manid != 0 && !(j->time_c > 0) && !ids.contains(j->manid))
                    ids << j->manid;
    }
    QPointer<QWidget> self(w.Window());
    // With no ids nothing is asked of the server, and the steps below show the empty list.
    if (!ids.isEmpty()) {
        TDCRequest r("manifest", QStringLiteral("listManifest"));
        r.Add("manifestID", ids.first());
        for (qsizetype i = 1; i < ids.size(); ++i)
            r.Element("manifest", QStringLiteral("listManifest")).Add("manifestID", ids[i]);
        const bool sent = r.Send();
        if (!self)
            return;
        if (!sent)
            ShowErrorMessage(RefusalText(QStringLiteral("Failed to find manifest information"), r.Judge().reason));
        else {
            // Each section is read on its own; a section the server left out
            // is a manifest not read too. A section without STATUS is read.
            QString why = ReadManifestReply(r.reply(), w.aManifests);
            // The judgement adds a reason only when no section gave one, so the user sees a single
            // message.
            if (const TReplyJudgement j = r.Judge(TReplyContract::Section); why.isEmpty() && !j)
                why = j.reason;
            // A reason here does not discard the sections that were read; they are shown below
            // after the message.
            if (!why.isEmpty())
                ShowErrorMessage(RefusalText(QStringLiteral("The list of allocated manifests could not be read."), why));
        }
    }
    // The message box may have let the window close, so this is tested again before the grids are
    // filled.
    if (!self)
        return;
    ShowActiveManifests(w);
    w.btnLoad->setEnabled(true);
    w.activeManifests->setCurrentCell(0, 0);
    // Called directly because setCurrentCell signals only a change: if cell 0, 0 is already
    // current, the new first manifest would otherwise not be selected.
    SelectActiveManifest(w, 0);
}

// The id is zeroed first, so a row outside the list, such as the blank one of an empty grid, ends
// as "nothing selected" and empties the job grid.
void SelectActiveManifest(TManifestBuilderHost &w, int row)
{
    w.selectedManifest = 0;
    ResetDeallocate(w);
    if (row >= 0 && row < int(w.aManifests.size()))
        w.selectedManifest = w.aManifests[size_t(row)]->man.manid;
    ShowAllocatedJobs(w);
}

void ShowAllocatedJobs(TManifestBuilderHost &w)
{
    QTableWidget *g = w.allocatedJobs;
    g->clearContents();
    const int columns = g->columnCount();
    QStringList titles;
    for (int c = 0; c < columns; ++c)
        titles << AllocatedJobTitle(AllocatedLogicalColumn(c));
    g->setHorizontalHeaderLabels(titles);
    // Taken before the manifest is looked up and kept until the last cell is filled, so the count
    // and the rows come from the same state.
    std::lock_guard<QRecursiveMutex> lock(GlobalsLock);
    const TListManifest *m = Selected(w);
    const int count = m ? int(m->man.manJobs.size()) : 0;
    // One blank row remains when there are no jobs; row r otherwise shows manJobs[r], and the row
    // handlers depend on that match.
    g->setRowCount(std::max(1, count));
    for (int r = 0; r < count; ++r) {
        const tmanjob &j = *m->man.manJobs[r];
        const bool ready = QString(j.vemoCode).compare(QLatin1String("RTG"), Qt::CaseInsensitive) == 0;
        for (int c = 0; c < columns; ++c) {
            auto *item = new QTableWidgetItem(AllocatedJobText(j, AllocatedLogicalColumn(c)));
            // The flags leave out editing, dragging and dropping for the single cell; drops are
            // handled by the view as a whole.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            if (ready)
                item->setBackground(ReadyToGo);
            g->setItem(r, c, item);
        }
    }
    // Each text whole: a column narrower than its widest text widens to it.
    for (int c = 0; c < columns; ++c)
        WidenToCells(g, c, 260);
}

// Leaves the button as it is when the row has no job or DespatchBusy is set. The caption names the
// job so that the user sees which one the button will act on.
void SelectAllocatedJob(TManifestBuilderHost &w, int row)
{
    const TListManifest *m = Selected(w);
    if (DespatchBusy || !m || row < 0 || row >= int(m->man.manJobs.size()))
        return;
    if (QPushButton *b = DeallocateButton(w)) {
        b->setEnabled(true);
        b->setText(QStringLiteral("Deallocate Job %1").arg(m->man.manJobs[row]->book));
    }
}

void DropOnAllocatedJobs(TManifestBuilderHost &w, int row, const TDragDrop *d)
{
    // Zero means that no drop mark is drawn. It is cleared before the checks, so a rejected drop
    // also removes the mark.
    w.dragdroprow = 0;
    TListManifest *m = Selected(w);
    if (!d || !d->fromMUnalloc || !d->HasLj() || !m || m->man.manJobs.isEmpty())
        return;
    const int manid = m->man.manid, driver = m->man.manDriverNumber;
    const int count = int(m->man.manJobs.size());
    // Stays -1 when the drop is below the last job. With 5 jobs, a drop on row 2 gives position 2;
    // a drop on a completed job adds nothing.
    int position = -1;
    if (row >= 0 && row < count) {
        if (m->man.manJobs[row]->time_c > 0)
            return;
        position = row;
    }
    std::shared_ptr<TListJob> job;
    {
        // The dragged job is looked up in the shared job list, so it is copied under the lock and
        // the request works on the copy.
        std::lock_guard<QRecursiveMutex> lock(GlobalsLock);
        if (const TListJob *lj = JobListHandler ? d->lj(*JobListHandler) : nullptr)
            job = CopyListJob(*lj);
    }
    if (!job)
        return;
    QPointer<QWidget> self(w.Window());
    QString why;
    bool added = false;
    {
        // The braces end the hold before the message and the reload below.
        TDespatchBusyHold busy;
        added = DCManifestJob(job.get(), manid, position, driver, &why);
    }
    if (self && !added)
        ShowErrorMessage(RefusalText(QStringLiteral("Job %1 was not added to the manifest.").arg(job->book), why));
    // The manifest is reloaded even after a failure, so the grid shows what the server holds. The
    // window is tested before each step because the one before may have let it close.
    if (self)
        w.LoadManifestID(manid);
    if (self)
        ShowAllocatedJobs(w);
}

void DeallocateJob(TManifestBuilderHost &w)
{
    // The grid row is also the index in manJobs, as ShowAllocatedJobs filled it. The range test
    // also covers the blank row of an empty manifest.
    const TListManifest *m = Selected(w);
    const int row = w.allocatedJobs->currentRow();
    if (!m || row < 0 || row >= int(m->man.manJobs.size()))
        return;
    // Copied before the question, so the request names the job the user was asked about even if
    // the lists change meanwhile.
    const int manid = m->man.manid, driver = m->man.manDriverNumber;
    const int book = m->man.manJobs[row]->book, bday = m->man.manJobs[row]->bday;
    if (MessageDialog(MsgKind::Confirmation,
                      QStringLiteral("Are you sure you want to deallocate\rjob %1 for %2 from the manifest")
                          .arg(book)
                          .arg(DayNumberShortText(bday)),
                      MsgButtons::YesNo)
        != MsgResult::Yes)
        return;
    TDCRequest r("manifest", QStringLiteral("deallocateManifestJob"));
    r.Optr("user").Add("manid", manid).Add("driver", driver).Add("booking", book).Add("bday", bday);
    QPointer<QWidget> self(w.Window());
    if (!SendDeallocation(r, self))
        return;
    // Just this manifest is read again, so the selected id stays and the job grid can be refilled
    // from it.
    w.LoadManifestID(manid);
    if (self)
        ShowAllocatedJobs(w);
}

void DeallocateManifest(TManifestBuilderHost &w)
{
    const TListManifest *m = Selected(w);
    if (!m)
        return;
    const int manid = m->man.manid, driver = m->man.manDriverNumber;
    if (MessageDialog(MsgKind::Confirmation,
                      QStringLiteral("Are you sure you want to un-allocate manifest %1?").arg(m->man.manDescription),
                      MsgButtons::YesNo)
        != MsgResult::Yes)
        return;
    TDCRequest r("manifest", QStringLiteral("deallocateManifest"));
    r.Optr("user").Add("manid", manid).Add("driver", driver);
    QPointer<QWidget> self(w.Window());
    if (!SendDeallocation(r, self))
        return;
    // The whole list is loaded again, since the manifest may no longer belong in it; this also
    // resets the selection to the first row.
    LoadActiveManifests(w);
}

// ---------------------------------------------------------------- optimisation

void OptimiseManifest(TManifestBuilderHost &w)
{
    if (w.ComboBox1->currentIndex() < 0 || !w.CurrentManifest())
        return;
    // The id is carried across the question and the manifest found again by it, so the one
    // optimised is the one asked about, not whichever is current afterwards.
    const int manid = w.CurrentManifest()->man.manid;
    if (MessageDialog(MsgKind::Confirmation, QStringLiteral("Are you sure you want to optimise the current run?"),
                      MsgButtons::YesNo)
        != MsgResult::Yes)
        return;
    TListManifest *m = w.lists.FindManifest(manid);
    if (!m)
        return;
    if (HUBRouteEnabled) {
        // The routing window reads the jobs from the manifest record.
        tman man = m->man;
        // The list is emptied and rebuilt in the copy, so the manifest's own record is not
        // changed. The new entries carry just book and bday.
        man.manJobs.clear();
        for (const auto &j : m->jobs) {
            auto mj = std::make_shared<tmanjob>();
            mj->book = j->book;
            mj->bday = j->bday;
            man.manJobs.append(mj);
        }
        // With HUBRouteEnabled the routing window takes over and no optimiseManifest request is
        // sent.
        ScreenServices.ShowManifestRouting(man, nullptr);
        return;
    }
    TDCRequest r("manifest", QStringLiteral("optimiseManifest"));
    r.Optr("user")
        .Add("manifestid", m->man.manid)
        .Add("manifestno", m->man.manno)
        .Add("date", m->man.manDate)
        .Add("company", m->man.manCompany)
        .Add("startsuburb", m->man.manStartSuburb)
        .Add("finishsuburb", m->man.manFinishSuburb);
    // Jobs are nested in the manifest element, with subno chosen by the y flag as in
    // CreateManifests.
    for (const auto &j : m->jobs)
        r.Child("job")
            .Add("book", j->book)
            .Add("bday", j->bday)
            .Add("weight", j->wgt)
            .Add("company", j->company)
            .Add("subno", QString(j->bflags).contains(QLatin1Char('y')) ? j->frs : j->tos);
    const bool sent = r.Send();
    // Taken when its answer came back and does not refuse it (a STATUS,
    // where given, of "SUCCESS").
    const TReplyJudgement j = r.Judge(TReplyContract::Section);
    if (!sent) {
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to optimise manifest"), j.reason));
        return;
    }
    if (!j)
        ShowErrorMessage(QStringLiteral("Failed to optimise manifest ") + j.reason);
}

// ---------------------------------------------------------------- wiring

void CoverUpperHalf(TManifestBuilderHost &w, bool on)
{
    QWidget *upper = w.AllocatedPanel->parentWidget();
    // The mark remembers which widgets this function hid. A widget already hidden gets no mark and
    // so stays hidden when the panel is taken away.
    static const char *Covered = "coveredByAllocatedPanel";
    for (QObject *o : upper->children()) {
        auto *child = qobject_cast<QWidget *>(o);
        // The panel itself is skipped, as are child dialogs with a window of their own, which
        // cover no part of the upper half.
        if (!child || child == w.AllocatedPanel || child->isWindow())
            continue;
        // Covering twice does no harm to the marks: the second time the widgets are already hidden
        // and keep the mark from the first.
        if (on && !child->isHidden()) {
            child->setProperty(Covered, true);
            child->hide();
        } else if (!on && child->property(Covered).toBool()) {
            // An invalid value removes the dynamic property, so the next cover starts without old
            // marks.
            child->setProperty(Covered, QVariant());
            child->show();
        }
    }
    w.AllocatedPanel->setVisible(on);
}

void WireAllocatedPanel(TManifestBuilderHost &w)
{
    // The handlers hold w by reference, so the host must outlive these connections; with the
    // window as context they end when it is destroyed.
    QObject::connect(w.activeManifests, &QTableWidget::currentCellChanged, w.Window(),
                     [&w](int row, int, int, int) { SelectActiveManifest(w, row); });
    QObject::connect(w.allocatedJobs, &QTableWidget::currentCellChanged, w.Window(),
                     [&w](int row, int, int, int) { SelectAllocatedJob(w, row); });
    w.activeManifests->setSelectionBehavior(QAbstractItemView::SelectRows);
    w.activeManifests->setSelectionMode(QAbstractItemView::SingleSelection);
    w.activeManifests->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One line a manifest: a column narrowed by hand cuts its texts short
    // rather than folding them onto a second line the row has no room for.
    w.activeManifests->setWordWrap(false);
    w.activeManifests->setTextElideMode(Qt::ElideRight);
    // Always shown because FitActiveManifests reserves its width; a bar that came and went would
    // leave a gap.
    w.activeManifests->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    w.activeManifests->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    WidenToHeadings(w.activeManifests);
    FitActiveManifests(w.activeManifests);
    // Dragging a column edge changes the total, so the grid is fitted again at each change.
    QObject::connect(w.activeManifests->horizontalHeader(), &QHeaderView::sectionResized, w.activeManifests,
                     [g = w.activeManifests] { FitActiveManifests(g); });
    w.allocatedJobs->setSelectionBehavior(QAbstractItemView::SelectRows);
    w.allocatedJobs->setSelectionMode(QAbstractItemView::SingleSelection);
    w.allocatedJobs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The panel takes the height the window gives the upper half.
    for (QTableWidget *g : {w.activeManifests, w.allocatedJobs}) {
        g->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        g->setMinimumHeight(100);
    }
    w.AllocatedPanel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (auto *v = dynamic_cast<TAllocatedJobsView *>(w.allocatedJobs)) {
        v->setAcceptDrops(true);
        v->viewport()->setAcceptDrops(true);
        v->setDropIndicatorShown(false);
        v->acceptsDrag = [&w](const TDragDrop *d) {
            // onDragOver moves the current row, which enables the Deallocate button through
            // SelectAllocatedJob; it is reset here so that a drag does not leave it ready for a
            // row the pointer merely passed.
            if (QPushButton *b = DeallocateButton(w); b && b->isEnabled())
                ResetDeallocate(w);
            return d->fromMUnalloc && w.activeManifests->currentRow() >= 0 && !w.aManifests.empty();
        };
        v->onDragOver = [&w](int row) {
            const TListManifest *m = Selected(w);
            if (!m)
                return;
            const int count = int(m->man.manJobs.size());
            // The mark is counted from 1, as 0 means none. With 5 jobs, row 2 gives 3 and the
            // space below the rows gives 6, one past the last job. An empty manifest has one blank
            // row, which gets a mark but is not made current.
            if (row >= 0) {
                w.dragdroprow = row + 1;
                if (row < count)
                    w.allocatedJobs->setCurrentCell(row, 0);
            } else if (count > 0) {
                w.allocatedJobs->setCurrentCell(count - 1, 0);
                w.dragdroprow = count + 1;
            }
            // The delegate draws the mark, so a changed dragdroprow shows only after a repaint.
            w.allocatedJobs->viewport()->update();
        };
        v->onDrop = [&w](int row, const TDragDrop *d) { DropOnAllocatedJobs(w, row, d); };
        // The delegate gets functions rather than values, so each paint sees the present mark and
        // the present completed state of a row.
        v->setItemDelegate(new TAllocatedJobsDelegate(
            v, [&w] { return w.dragdroprow; },
            [&w](int row) {
                std::lock_guard<QRecursiveMutex> lock(GlobalsLock);
                const TListManifest *m = Selected(w);
                return m && row >= 0 && row < int(m->man.manJobs.size()) && m->man.manJobs[size_t(row)]->time_c > 0;
            }));
    }
    // "Map Manifest" is kept hidden and disabled.
    auto *map = new QPushButton(QStringLiteral("Map Manifest"), w.AllocatedPanel);
    map->setObjectName(QStringLiteral("Map Manifest"));
    map->hide();
    map->setEnabled(false);
    QObject::connect(map, &QPushButton::clicked, w.Window(), [&w] { w.RunAction(QStringLiteral("Map Manifest")); });
    // Runs once at the end so that the grid has its titles and blank row before a manifest is
    // loaded.
    ShowAllocatedJobs(w);
}

// Must run before an action is called by one of these names. The keys have to match the names the
// callers use; registering again just replaces the same entries.
void RegisterManifestAllocation()
{
    auto &a = TManifestBuilderHost::Actions();
    a[QStringLiteral("Allocate Manifest")] = AllocateManifest;
    a[QStringLiteral("Load")] = LoadActiveManifests;
    a[QStringLiteral("Deallocate")] = DeallocateJob;
    a[QStringLiteral("Deallocate Manifest")] = DeallocateManifest;
    a[QStringLiteral("Optimise Manifest")] = OptimiseManifest;
}
