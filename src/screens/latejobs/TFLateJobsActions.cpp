// The late jobs window: clicks on the lists and the job actions of their button panels.
#include "screens/latejobs/TFLateJobs.h"

#include "commands/CommandServices.h"
#include "commands/ScreenServices.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "frames/jobdetails/TframeJobDetails.h"
#include "model/TListJob.h"
#include "model/TNote.h"
#include "model/TQivJob.h"
#include "platform/MessageDialog.h"
#include "shell/TFLaunch.h"
#include "shell/TFQivDespatch.h"

#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <mutex>
#include <optional>

namespace {

// A job day number, or a yyyymmdd number above 20000000, as a date.
TDateTime JobDayDate(int bday)
{
    // Both spellings of a day end up as one number with the year counted from 1900: 20240315 less
    // 19000000 is 1240315, the form a job day number already has and passes through with
    // unchanged.
    int n = bday;
    if (n > 20000000)
        n -= 19000000;
    // For 1240315 the parts are 124 + 1900 = 2024, 12403 % 100 = 3 and 1240315 % 100 = 15, so 15
    // March 2024.
    return EncodeDate(n / 10000 + 1900, (n / 100) % 100, n % 100);
}

// The day the "latejobs" requests and the query name: the date of the
// booking time (the job's own day when it has none).
TDateTime BookingDate(TDateTime time_b, int bday)
{
    // A time_b of zero or less counts as no booking time. DateOf drops the time of day, so
    // requests made from the same job name the same day.
    return time_b > 0 ? DateOf(time_b) : JobDayDate(bday);
}

pugi::xml_node AddElement(TFQivP *link, const char *name)
{
    // The element goes under the document's root, so InitXML has to have run on the link first.
    return link->xml.document_element().append_child(name);
}

// Sends the link's request to "latejobs" and says a failure: nothing sent or
// no reply as "Failed to send request to Qiv", a refusal with `sentence` and
// the server's reason. A mark or delay is refused only when the server says
// so (command "ERROR", or a STATUS other than "SUCCESS"): an answer without
// STATUS, or without the request's section, took it.
bool SendLateRequest(TFQivP *link, const QString &sentence)
{
    const TReplyJudgement j = SendAndJudge(*link, QStringLiteral("latejobs"), 10, 1, 1, TReplyContract::RefusalOnly);
    if (j)
        return true;
    if (j.index < 0)
        ShowMessage(RefusalText(QStringLiteral("Failed to send request to Qiv"), j.reason));
    else
        ShowMessage(RefusalText(sentence, j.reason));
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// Mouse

TListJob *TFLateJobs::SelectedJob(TLateList list)
{
    // The pointer is into the list's own jobs and good only while the caller holds
    // engine.FCriticalSection; callers copy what they need before letting go.
    return ModelOf(list)->SelectedJob();
}

// The job's numbers are copied under the lock and the lock is released before the panel or the
// despatch window is called, so neither runs with the lists locked or touches a job a scan may
// replace.
void TFLateJobs::ListClick(TLateList list)
{
    int book = 0, bday = 0, drno = 0;
    {
        std::lock_guard lock(engine.FCriticalSection);
        const TListJob *job = SelectedJob(list);
        if (job) {
            book = job->book;
            bday = job->bday;
            drno = job->drno;
        }
    }
    // A click in the driver's own list leaves m_panelList and the panel alone, so the panel goes
    // on following the late list it was filled from.
    if (list == LateDriverList) {
        if (book && FQivDespatch)
            FQivDespatch->ShowJob(book, bday, true, false);
        return;
    }
    // Set even when no job is selected: the panel then belongs to this list and ShowDriver gets 0
    // in place of a driver.
    m_panelList = list;
    ShowDriver(book ? drno : 0);
    if (book && FQivDespatch)
        FQivDespatch->ShowJob(book, bday, true, false);
}

// Takes the job's numbers under the lock as ListClick does, then opens a floating window and
// leaves its details frame to load the job.
void TFLateJobs::ListDblClick(TLateList list)
{
    int book = 0, bday = 0;
    {
        std::lock_guard lock(engine.FCriticalSection);
        if (const TListJob *job = SelectedJob(list)) {
            book = job->book;
            bday = job->bday;
        }
    }
    if (!book || !FQivDespatch)
        return;
    TFLaunch *w = FQivDespatch->OpenFloatingWindow(3, false);
    if (!w)
        return;
    w->resize(800, 500);
    // Nothing is loaded here. The number and day are left in the frame before its timer is
    // started, and the 10 ms shot comes from the event loop after this handler has returned. The
    // day is the job's own, not the booking date the requests use.
    if (auto *frame = qobject_cast<TframeJobDetails *>(w->frame.data())) {
        frame->pendingJobno = book;
        frame->pendingDate = JobDayDate(bday);
        frame->RefreshJob->setInterval(10);
        frame->RefreshJob->start();
    }
}

// Turns the clicked position into a sort kind. The driver's list maps positions directly; the late
// lists go through the id of the column shown there, because hidden columns shift the positions.
void TFLateJobs::HeaderClick(TLateList list, int column)
{
    int kind = 0;
    if (list == LateDriverList) {
        kind = DriverJobsSortKind(column);
    } else {
        const TLateColumns &active = list == LateDeliveryList ? activeDropcolumns : activePUcolumns;
        // The negative test has to come first, since -1 cast to size_t would be a huge number.
        // With two active columns, positions 0 and 1 pass and 2 is ignored.
        if (column < 0 || size_t(column) >= active.size())
            return;
        kind = SortKindOfColumn(list == LateDeliveryList, active[size_t(column)].id);
    }
    ChangeSortOrder(list, kind);
}

// ---------------------------------------------------------------------------
// Actions

std::optional<TFLateJobs::TPicked> TFLateJobs::Pick(TLateList list, bool withJob)
{
    // The lock covers the whole copy, CreateQivJob included, and ends on return, so the dialogs
    // the actions open don't hold up a scan. The actions work on this copy even if the row leaves
    // the list meanwhile.
    std::lock_guard lock(engine.FCriticalSection);
    const TListJob *job = SelectedJob(list);
    if (!job)
        return std::nullopt;
    TPicked p;
    p.book = job->book;
    p.bday = job->bday;
    p.time_b = job->time_b;
    p.bflags = job->bflags;
    p.client = job->client;
    // Without withJob the job pointer stays null, so only actions that asked for it may use p.job.
    if (withJob)
        p.job = job->CreateQivJob();
    return p;
}

bool TFLateJobs::SendContactedMessage(int book, TDateTime bday, const QString &kind, const QString &name)
{
    if (!latejobsQivP)
        return false;
    TFQivP *link = latejobsQivP.get();
    if (!link->busy) {
        link->InitXML(QStringLiteral("qiv"));
        pugi::xml_node version = AddElement(link, "version");
        SetAttr(version, "version", QStringLiteral("1.0"));
        SetAttr(version, "id", QString());
        // The mark's kind is the element's name, as in a setmask or clearmask element with book,
        // bday and command. The temporary UTF-8 bytes last until the end of this statement, and
        // pugixml copies the name.
        pugi::xml_node e = AddElement(link, kind.toUtf8().constData());
        SetAttr(e, "book", QString::number(book));
        SetAttr(e, "bday", DateToAttr(bday));
        SetAttr(e, "command", name);
    }
    return SendLateRequest(link, QStringLiteral("The mark of job %1 was not changed.").arg(book));
}

// A toggle: the letter already among the job's flags asks for clearmask, otherwise for setmask.
// The choice rests on the flags in the list's copy of the job, and the result can be ignored
// because a failure has been shown by then.
void TFLateJobs::MarkClick(TLateList list, QChar letter, const QString &command)
{
    const auto p = Pick(list, false);
    if (!p)
        return;
    const QString kind = p->bflags.contains(letter) ? QStringLiteral("clearmask") : QStringLiteral("setmask");
    SendContactedMessage(p->book, BookingDate(p->time_b, p->bday), kind, command);
}

// Asks for the minutes and reason, sends the delay, and only once that is taken files a note and,
// if the preference is on, raises a query. All three go over the same link, one after the other.
void TFLateJobs::DelayClick(TLateList list)
{
    auto p = Pick(list, true);
    if (!p || !latejobsQivP)
        return;
    int minutes = 0;
    QString reason;
    // Leaving the delay dialog without a delay ends here, before anything is sent.
    if (!ScreenServices.GetJobDelay(0, 0, p->job.get(), minutes, reason))
        return;
    TFQivP *link = latejobsQivP.get();
    // Worked out once, so that the delay, its note and its query are all filed under the same day.
    const TDateTime booked = BookingDate(p->time_b, p->bday);
    if (!link->busy) {
        link->InitXML(QStringLiteral("qiv"));
        pugi::xml_node version = AddElement(link, "version");
        SetAttr(version, "version", QStringLiteral("1.0"));
        SetAttr(version, "id", QString());
        pugi::xml_node e = AddElement(link, "delayjob");
        SetAttr(e, "book", QString::number(p->book));
        SetAttr(e, "bday", DateToAttr(booked));
        SetAttr(e, "minutes", QString::number(minutes));
    }
    // A delay that was not taken must leave no note or query claiming it was.
    if (!SendLateRequest(link, QStringLiteral("Job %1 was not delayed.").arg(p->book)))
        return;
    TNote note;
    note.code = QStringLiteral("DA");
    note.optr = OperatorName.left(20);
    note.created = ServerNow();
    // 15 minutes for "Traffic" gives "Delay Added 15 Mins : Traffic". The free text is put in
    // last, so a "%1" typed in the reason is not taken for a place to fill.
    note.note = QStringLiteral("Delay Added %1 Mins : %2").arg(minutes).arg(reason);
    // The delay is recorded: its note and query go on whatever becomes of
    // each other.
    if (!link->AddQivPNote(p->book, DayNumber(booked), &note))
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to create note"), NoteRefusalOf(link)));
    if (PrefAutoQueryOnDelay) {
        // Starts a fresh document, as the link's earlier request must not travel with the query.
        link->InitXML(QStringLiteral("qiv"));
        pugi::xml_node q = AddElement(link, "query");
        SetAttr(q, "command", QStringLiteral("newquery"));
        SetAttr(q, "book", QString::number(p->book));
        SetAttr(q, "bday", DateToYMDAttr(booked));
        SetAttr(q, "status", QStringLiteral("1"));
        SetAttr(q, "tooptr", QString());
        SetAttr(q, "fromoptr", TextToAttr(OperatorName));
        SetAttr(q, "raised", QStringLiteral("2"));
        SetAttr(q, "destination", QStringLiteral("1"));
        SetAttr(q, "msg", QStringLiteral("Delay added %1 Mins : %2").arg(minutes).arg(reason));
        // A failure here is only told: the delay and its note stand, and the message says so.
        if (const TReplyJudgement j = SendAndJudge(*link, QStringLiteral("despatch"), 60, 1, 1,
                                                   TReplyContract::RefusalOnly);
            !j)
            ShowErrorMessage(RefusalText(
                QStringLiteral("Job %1 was delayed, but the query about the delay was not raised.").arg(p->book),
                j.reason));
    }
}

void TFLateJobs::NoteClick(TLateList list)
{
    const auto p = Pick(list, false);
    if (!p)
        return;
    // A row can be selected and still carry no job number; a note could not be filed under it.
    if (p->book == 0) {
        ShowErrorMessage(QStringLiteral("No job selected"));
        return;
    }
    // A null result means there is no note to file, and the action ends quietly.
    std::unique_ptr<TNote> note = CommandServices.AddJobNote(p->book, p->client, QString());
    if (!note)
        return;
    // Filed, as the window's other requests, under the day the job was booked.
    if (!latejobsQivP || !latejobsQivP->AddQivPNote(p->book, DayNumber(BookingDate(p->time_b, p->bday)), note.get()))
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to create note"), NoteRefusalOf(latejobsQivP.get())));
}

void TFLateJobs::QueryClick(TLateList list)
{
    auto p = Pick(list, true);
    if (!p)
        return;
    const QPoint at = ButtonPoint(list, QStringLiteral("Querybtn"));
    // The job is lent: p owns the copy and frees it when this handler returns. The same holds for
    // the other dialogs given p->job.
    ScreenServices.ShowQueryJob(at.x(), at.y(), p->job.get(), nullptr);
}

void TFLateJobs::SetTimeClick(TLateList list)
{
    auto p = Pick(list, true);
    if (!p)
        return;
    TDateTime from = 0, to = 0;
    // ShowJob runs only when the dialog reports a change, and takes the job's own day, as
    // ListClick does. The times returned in from and to are not used here.
    if (ScreenServices.ShowSetTimeForJob(p->job.get(), from, to, false) && FQivDespatch)
        FQivDespatch->ShowJob(p->book, p->bday, true, false);
}

void TFLateJobs::ModJobClick(TLateList list)
{
    auto p = Pick(list, true);
    if (!p)
        return;
    // As after setting a time, the despatch window is brought to the job only if the change went
    // through.
    if (ScreenServices.ModifyLoadedJob(p->job.get(), false, false) && FQivDespatch)
        FQivDespatch->ShowJob(p->book, p->bday, true, false);
}

void TFLateJobs::EventCodeClick(TLateList list)
{
    auto p = Pick(list, true);
    if (!p)
        return;
    ScreenServices.EnterEventCode(p->job.get());
}

void TFLateJobs::DespatchNoteClick(TLateList list)
{
    auto p = Pick(list, true);
    if (!p)
        return;
    // The editor is placed at the button of the list it was opened from, so the list is passed on
    // to ButtonPoint.
    ScreenServices.EditDespatchNoteForJob(ButtonPoint(list, QStringLiteral("DespatchNoteBtn")), p->job.get());
}
