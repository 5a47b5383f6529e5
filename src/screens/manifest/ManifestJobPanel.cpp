// The manifest job panel beside the current manifest's grid: the chosen
// job (or manifest stop), its delivery window edits, its marks and its notes;
// with what it shares with the builder's available job panel (the address
// block, the handling text and the notes read from the server).
#include "screens/manifest/CurrentManifest.h"

#include "commands/DespatchCommands.h"
#include "commands/DespatchRequest.h"
#include "core/DateHelpers.h"
#include "core/Preferences.h"
#include "core/Suburbs.h"
#include "core/TFQivP.h"
#include "core/Tools.h"
#include "model/ManifestListReply.h"
#include "model/TQivJob.h"
#include "platform/LoopWait.h"
#include "platform/MessageDialog.h"
#include "screens/manifest/CurrentManifestGrid.h"
#include "screens/manifest/ManifestBuilderHost.h"
#include "shell/TFQivDespatch.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>

#include <map>

namespace {

// The text of each window box as last recorded on gaining the focus or on an edit being sent. The
// exit handlers compare the box with it to tell whether there is a change to send.
struct TPanelState {
    QString oldDWS, oldDWF;
};

// Keyed by the host's address. An entry appears on first use through operator[] and is erased when
// the window is destroyed, so a later host at the same address does not inherit old texts.
std::map<const TManifestBuilderHost *, TPanelState> &PanelStates()
{
    static std::map<const TManifestBuilderHost *, TPanelState> states;
    return states;
}

// Two separate groups: `jobs` covers the buttons that act on a booking, `window` the two time
// boxes and their label. A stop shows the second group without the first.
void ShowJobButtons(TManifestBuilderHost &w, bool jobs, bool window)
{
    for (QWidget *b : {static_cast<QWidget *>(w.CustomerBtn), static_cast<QWidget *>(w.DriverBtn),
                       static_cast<QWidget *>(w.actionBtn), static_cast<QWidget *>(w.btnPickupOnly),
                       static_cast<QWidget *>(w.btnSMSJob)})
        b->setVisible(jobs);
    for (QWidget *e : {static_cast<QWidget *>(w.DWS), static_cast<QWidget *>(w.DWF), static_cast<QWidget *>(w.Label7)})
        e->setVisible(window);
}

// The job on the grid's selected row, or null.
TListJob *SelectedManifestJob(TManifestBuilderHost &w)
{
    // The result points into the manifest's own list. Callers that go on to send a request copy
    // the job first.
    TListManifest *m = w.CurrentManifest();
    const int row = w.currentManifest->currentRow();
    return m && row >= 0 && row < m->jobs.size() ? m->jobs[row].get() : nullptr;
}

// Past the end of the text mid() gives an empty string, so short instructions simply leave the
// later lines blank.
QString Slice(const QString &s, int from) { return s.mid(from, 30); }

// Takes the time of day from the fraction of the day: 0.5 is 720 minutes and gives 1200. Rounding
// to the nearest minute matters because most times have no exact fraction; truncating could turn
// 14:30 into 1429.
int PanelHHMM(TDateTime t)
{
    const int minutes = int(std::lround((t - std::floor(t)) * 1440.0));
    return minutes / 60 * 100 + minutes % 60;
}

// Reads a window box: 0 for an empty box; false for a text it cannot read
// (the reader has said so).
bool ReadWindowBox(QLineEdit *box, int &hhmm)
{
    hhmm = 0;
    if (box->text().trimmed().isEmpty())
        return true;
    TDateTime t = 0;
    if (!ParseTimeText(box, &t, true))
        return false;
    hhmm = PanelHHMM(t);
    return true;
}

} // namespace

// Adds in minutes, because HHMM numbers do not carry at 60: 1430 plus 45 is 870 + 45 = 915
// minutes, giving 1515. A window that would pass midnight stops at 2359: 2330 plus 60 works out as
// 2430 and is cut back.
int DefaultWindowFinish(int startHHMM, int lengthMinutes)
{
    const int total = startHHMM / 100 * 60 + startHHMM % 100 + lengthMinutes;
    return std::min(2359, total / 60 * 100 + total % 60);
}

// The modifier is folded into the total and is not shown apart: 20 with a modifier of 5 reads
// "Handling: 25 min". With no handling time a modifier alone shows nothing, unlike in
// AvailableHandlingText.
QString ManifestHandlingText(const TListJobStop &s)
{
    QString text;
    if (s.handletime > 0)
        text += QStringLiteral("Handling: %1 min  ").arg(s.handletime + s.handletimemod);
    if (s.routed_etd_time > 0)
        text += QStringLiteral("Routed ETD: %1  ").arg(FormatDateTime(QStringLiteral("hh:nn"), s.routed_etd_time));
    return text;
}

// Picks which end of the job the panel shows. stopIndex is 0 for the pick-up and 1 for the
// delivery, or -1 when the job has too few stops; a caller must test it before indexing job.stops.
TPanelAddress PanelAddressOf(const TListJob &job)
{
    TPanelAddress a;
    // The pick-up of a job flagged "y", else the delivery; instructions in
    // three slices of 30.
    const auto fill = [&a](const QString &suburb, const QString &name, const QString &addr, const QString &ins,
                           int stop) {
        a.suburb = suburb;
        a.lines[0] = name;
        a.lines[1] = addr;
        a.lines[2] = Slice(ins, 0);
        a.lines[3] = Slice(ins, 30);
        a.lines[4] = Slice(ins, 60);
        a.stopIndex = stop;
    };
    // This is the flag that the pick-up only button switches through ToggleMark.
    if (QString(job.bflags).contains(QLatin1Char('y')))
        fill(QStringLiteral("PICKUP FROM - ") + QString(job.fromsub) + QLatin1Char(' ')
                 + GetSuburbPostcodeText(job.company, job.frs),
             job.fname, job.faddr, job.finstr, job.stops.size() >= 1 ? 0 : -1);
    else
        fill(QString(job.tosub) + QLatin1Char(' ') + GetSuburbPostcodeText(job.company, job.tos), job.tname,
             job.taddr, job.tinstr, job.stops.size() >= 2 ? 1 : -1);
    return a;
}

// Shows the total, with the modifier in brackets only when it is positive: 20 and 5 give "25 mins
// (5)", 20 and -5 give "15 mins", 0 and 5 give just "(5)". Nothing positive gives an empty text.
QString AvailableHandlingText(int handletime, int handletimemod)
{
    if (handletime <= 0 && handletimemod <= 0)
        return QString();
    if (handletime <= 0)
        return QStringLiteral("Handling Time: (%1)").arg(handletimemod);
    if (handletimemod <= 0)
        return QStringLiteral("Handling Time: %1 mins").arg(handletime + handletimemod);
    return QStringLiteral("Handling Time: %1 mins (%2)").arg(handletime + handletimemod).arg(handletimemod);
}

// Asks the server for the booking's status and sorts the notes of the answer: those coded "***" go
// to `extra`, the others to `notes`. On false both are empty, whether no reply came, the reply had
// no element or its first element gave booking number 0. The request and its reply share
// FQivP->xml, so the nodes built for the request are not used after the send.
bool FetchJobNotes(int book, int bday, bool everyCodeLine, QString &notes, QString &extra)
{
    notes.clear();
    extra.clear();
    const int day = ManifestDayNumber(bday);
    FQivP->InitXML(QStringLiteral("qiv"));
    pugi::xml_node root = FQivP->xml.document_element();
    pugi::xml_node v = root.append_child("version");
    v.append_attribute("version").set_value("1.0");
    v.append_attribute("id").set_value("");
    pugi::xml_node b = root.append_child("booking");
    b.append_attribute("book").set_value(book);
    // The day number packs the year since 1900, the month and the day: 1240305 splits into 5, 3
    // and 124 + 1900, and is sent as "05032024".
    const QString ddmmyyyy = QStringLiteral("%1%2%3")
                                 .arg(day % 100, 2, 10, QLatin1Char('0'))
                                 .arg(day / 100 % 100, 2, 10, QLatin1Char('0'))
                                 .arg(day / 10000 + 1900, 4, 10, QLatin1Char('0'));
    b.append_attribute("bday").set_value(ddmmyyyy.toLatin1().constData());
    b.append_attribute("cust").set_value("*");
    b.append_attribute("command").set_value("STATUS");
    if (!FQivP->MessageQiv(QStringLiteral("booking"), 1, 1, 10))
        return false;
    const pugi::xml_node first = FQivP->xml.document_element().first_child();
    if (!first)
        return false;
    const TQivJob qjob(first, false);
    if (qjob.book == 0)
        return false;
    for (const auto &n : qjob.notes) {
        const QString code = n->code;
        if (code.trimmed().compare(QLatin1String("***"), Qt::CaseInsensitive) == 0) {
            extra += n->note + QLatin1Char('\n');
            continue;
        }
        // Unless the caller wants every code line, a note with a blank code is shown without its
        // "Code:" heading.
        if (everyCodeLine || !code.trimmed().isEmpty())
            notes += QStringLiteral("Code:") + code + QLatin1Char('\n');
        notes += n->note + QStringLiteral("\n\n");
    }
    return true;
}

// Fills the panel for one of three cases: null empties it and hides the buttons and boxes, a stop
// shows its name, address and time, and a job shows everything. It is also the way the boxes get
// back to the stored window after a refused edit.
void ShowManifestJob(TManifestBuilderHost &w, const TListJob *job)
{
    // Blocked so that going back to the first tab does not reach the tab change handler.
    w.PageControl1->blockSignals(true);
    w.PageControl1->setCurrentIndex(0);
    w.PageControl1->blockSignals(false);
    w.Label7->setText(QStringLiteral("Delivery Window"));
    // The main despatch window follows the panel, but not for a stop, which is not passed to it,
    // nor while processExits is off.
    if (FQivDespatch && w.processExits && (!job || !job->isStop)) {
        if (!job)
            FQivDespatch->ShowJob(nullptr, false, false);
        else
            FQivDespatch->ShowJob(job->book, job->bday, false, false);
    }
    // Emptied before any case is handled: a job without the needed stop sets no handling or
    // location, and would otherwise keep those of the row before.
    for (QLabel *l : {w.MJobNo, w.MService, w.MSuburb, w.MHandling, w.MLocation})
        l->clear();
    for (QLabel *l : w.MAddress)
        l->clear();
    if (!job) {
        w.DWS->clear();
        w.DWF->clear();
        w.MNotes->clear();
        w.MExtra->clear();
        ShowJobButtons(w, false, false);
        w.MJob = w.MJobDate = 0;
        return;
    }
    // Both stops and jobs keep their times in these two fields; for a stop only the label changes.
    w.DWS->setText(HHMMTo12HourText(job->mandws));
    w.DWF->setText(HHMMTo12HourText(job->mandwf));
    if (job->isStop) {
        w.MJobNo->setText(QStringLiteral("STOP"));
        w.MService->setText(job->stopName);
        w.MSuburb->setText(job->fromsub);
        w.MAddress[0]->setText(job->stopAddr1);
        w.MAddress[1]->setText(job->stopAddr2);
        ShowJobButtons(w, false, true);
        w.Label7->setText(QStringLiteral("Stop Time"));
        return;
    }
    w.MJobNo->setText(QString::number(job->book));
    w.MService->setText(job->rate);
    w.MJob = job->book;
    w.MJobDate = job->bday;
    const TPanelAddress a = PanelAddressOf(*job);
    w.MSuburb->setText(a.suburb);
    for (int i = 0; i < 5; ++i)
        w.MAddress[i]->setText(a.lines[i]);
    if (a.stopIndex >= 0) {
        const TListJobStop &s = *job->stops[a.stopIndex];
        w.MHandling->setText(ManifestHandlingText(s));
        w.MLocation->setText(LatLongText(QStringLiteral("Location: "), s.slat, s.slong));
    }
    ShowJobButtons(w, true, true);
}

// The notes are fetched only when a tab other than the first is opened, so moving through the rows
// costs no notes request. A failed fetch leaves both texts empty, which also removes the loading
// text.
void ManifestPanelTabChange(TManifestBuilderHost &w, int tab)
{
    if (tab == 0)
        return;
    w.MNotes->clear();
    w.MExtra->clear();
    const TListJob *job = SelectedManifestJob(w);
    if (!w.CurrentManifest() || !job)
        return;
    // Copied out so that nothing from here on needs the job pointer, which belongs to the
    // manifest's list.
    const int book = job->book, bday = job->bday;
    w.MNotes->setPlainText(QStringLiteral(" .... Loading ...."));
    w.MExtra->setPlainText(QStringLiteral(" .... Loading ...."));
    // Becomes null if the window is destroyed while the request runs; `w` must not be touched
    // after that.
    QPointer<QWidget> self(w.Window());
    QString notes, extra;
    FetchJobNotes(book, bday, false, notes, extra);
    if (!self)
        return;
    w.MNotes->setPlainText(notes);
    w.MExtra->setPlainText(extra);
}

// ---------------------------------------------------------------- windows

// Sends the job's delivery window; a window the server did not take is said,
// and the manifest and the job's fields go back to what the server holds.
static bool SendDeliveryWindow(TManifestBuilderHost &w, TListJob &job, int start, int finish)
{
    QPointer<QWidget> self(w.Window());
    // Kept for finding the job again after a refusal, by manifest and booking instead of by an old
    // pointer.
    const int manid = job.manid, book = job.book, bday = job.bday;
    QString why;
    if (DCManifestDeliveryWindow(&job, start, finish, &why))
        return true;
    if (!self)
        return false;
    ManifestChangeFailed(w, manid, QStringLiteral("The delivery window of job %1 was not changed.").arg(book), why);
    // Checked a second time because the window may also have gone while the failure was being
    // reported.
    if (!self)
        return false;
    const TListManifest *m = w.lists.FindManifest(manid);
    const qsizetype at = m ? m->IndexOf(book, bday) : -1;
    if (at >= 0)
        ShowManifestJob(w, m->jobs[at].get());
    return false;
}

// Sends the window after an edit of the start box. Nothing is sent when the box is hidden, its
// text is as recorded (ignoring case), no job is selected or the time cannot be read.
void DeliveryWindowStartExit(TManifestBuilderHost &w)
{
    if (!w.DWS->isVisible()
        || w.DWS->text().compare(PanelStates()[&w].oldDWS, Qt::CaseInsensitive) == 0)
        return;
    TListJob *row = SelectedManifestJob(w);
    if (!row)
        return;
    // The request works on a copy, so it does not depend on the row staying in the manifest's
    // list.
    auto job = CopyListJob(*row);
    int start = 0, finish = 0;
    // An emptied start sends 0 for both ends of the window.
    if (!w.DWS->text().trimmed().isEmpty()) {
        if (!ReadWindowBox(w.DWS, start))
            return;
        // With a default length the finish always follows the start: at 60 minutes, a start of
        // 1400 sets 1500. Without one the job keeps the finish it had.
        if (PrefManifestDefaultDeliveryWindow > 0) {
            finish = DefaultWindowFinish(start, PrefManifestDefaultDeliveryWindow);
            w.DWF->setText(HHMMTo12HourText(finish));
        } else {
            finish = job->mandwf;
        }
    }
    // Recorded before the send, so leaving the box again with the same text does not send it
    // twice.
    PanelStates()[&w].oldDWS = w.DWS->text();
    SendDeliveryWindow(w, *job, start, finish);
}

// Sends the window after an edit of the finish box, then may move on to the next job. `now` is the
// widget gaining the focus. An unreadable time or a refused window returns early, so the user
// stays on the job that needs attention.
void DeliveryWindowFinishExit(TManifestBuilderHost &w, QWidget *now)
{
    if (!w.DWF->isVisible())
        return;
    QPointer<QWidget> self(w.Window());
    if (w.DWF->text().compare(PanelStates()[&w].oldDWF, Qt::CaseInsensitive) != 0) {
        if (TListJob *row = SelectedManifestJob(w)) {
            auto job = CopyListJob(*row);
            int start = 0, finish = 0;
            // The server gets both ends together, so the start is read from its box again as well.
            if (!ReadWindowBox(w.DWF, finish) || !ReadWindowBox(w.DWS, start))
                return;
            PanelStates()[&w].oldDWF = w.DWF->text();
            const bool taken = SendDeliveryWindow(w, *job, start, finish);
            if (!self || !taken)
                return;
        }
    }
    // Tab from the finish to "SMS This Job" goes on with the next job's start.
    const int row = w.currentManifest->currentRow();
    const TListManifest *m = w.CurrentManifest();
    // On the last row there is no next job, and the focus stays on the button.
    if (now == w.btnSMSJob && m && row >= 0 && row + 1 < m->jobs.size()) {
        w.currentManifest->selectJobRow(row + 1);
        ShowManifestJob(w, m->jobs[row + 1].get());
        if (w.DWS->isVisible() && w.DWS->isEnabled())
            w.DWS->setFocus();
    }
}

// ---------------------------------------------------------------- marks

bool SendJobMask(const TListJob *job, const QString &command, const QString &mask)
{
    if (!job)
        return false;
    if (FQivP && FQivP->busy)
        RunPendingEvents();
    TDCRequest r("version");
    r.Add("version", "1.0").Add("id", "");
    // The command ("setmask" or "clearmask") names the element itself, and the mask goes in as its
    // "command" value.
    r.Element(command.toLatin1().constData())
        .Book(*job)
        .BdayBooked(job->time_b, job->bday)
        .Add("command", mask);
    r.Send(QStringLiteral("latejobs"), 10);
    // The mark changed unless the server refused it: its answer's STATUS is
    // not read.
    const TReplyJudgement j = r.Judge(TReplyContract::RefusalOnly);
    if (j)
        return true;
    // A negative index is reported as a failure of the whole request; otherwise the message names
    // the job.
    if (j.index < 0)
        ShowMessage(RefusalText(QStringLiteral("Failed to send request to Qiv"), j.reason));
    else
        ShowMessage(RefusalText(QStringLiteral("The mark of job %1 was not changed.").arg(job->book), j.reason));
    return false;
}

// The direction comes from the job's present flags: with "cd" in bflags the letter 'd' sends
// "clearmask", with "c" alone it sends "setmask". The result needs no check here, as SendJobMask
// has already told the user of a failure.
void ToggleMark(const TListJob *row, char letter, const QString &mask)
{
    if (!row)
        return;
    auto job = CopyListJob(*row);
    const bool set = QString(job->bflags).contains(QLatin1Char(letter));
    SendJobMask(job.get(), set ? QStringLiteral("clearmask") : QStringLiteral("setmask"), mask);
}

void WireManifestJobPanel(TManifestBuilderHost &w)
{
    // Only the address is captured, as a map key; the host is not read during destruction.
    QObject::connect(w.Window(), &QObject::destroyed, [key = &w] { PanelStates().erase(key); });
    QObject::connect(qApp, &QApplication::focusChanged, w.Window(), [&w](QWidget *old, QWidget *now) {
        // Only a move inside the builder leaves a box: a message box (a bad
        // time) or another window taking the focus does not.
        static bool running = false;
        // The handlers below can move the focus or open a message box, which emits focusChanged
        // again; `running` stops that inner call from handling an exit within an exit.
        if (running || !now || now->window() != w.Window())
            return;
        running = true;
        const auto done = qScopeGuard([] { running = false; });
        QPointer<QWidget> self(w.Window());
        if (old == w.DWS)
            DeliveryWindowStartExit(w);
        if (!self)
            return;
        if (old == w.DWF)
            DeliveryWindowFinishExit(w, now);
        if (!self)
            return;
        // The old texts are recorded after the exits have run. Leaving the start can write a
        // default finish, and moving on to the finish box must record that new text, or leaving it
        // untouched would count as an edit.
        if (now == w.DWS)
            PanelStates()[&w].oldDWS = w.DWS->text();
        if (now == w.DWF)
            PanelStates()[&w].oldDWF = w.DWF->text();
    });
    // Each button's letter is what ToggleMark looks for in bflags; the word is the mask name sent
    // to the server.
    const std::pair<QPushButton *, std::pair<char, const char *>> marks[] = {
        {w.CustomerBtn, {'c', "CUSTOMER"}},
        {w.DriverBtn, {'d', "DRIVER"}},
        {w.actionBtn, {'a', "JOBACTIONED"}},
        {w.btnPickupOnly, {'y', "PICKUP"}}};
    for (const auto &[button, mark] : marks)
        QObject::connect(button, &QPushButton::clicked, w.Window(), [&w, letter = mark.first, mask = mark.second] {
            ToggleMark(SelectedManifestJob(w), letter, QString::fromLatin1(mask));
        });
    // The list's rows index stopRows directly, so the two must be kept in the same order. The row
    // is -1 when nothing is current.
    QObject::connect(w.currentStopsList, &QListWidget::currentRowChanged, w.Window(), [&w](int row) {
        if (row >= 0 && size_t(row) < w.stopRows.size())
            ShowManifestJob(w, w.stopRows[size_t(row)].get());
    });
    QObject::connect(w.PageControl1, &QTabWidget::currentChanged, w.Window(),
                     [&w](int tab) { ManifestPanelTabChange(w, tab); });
    // Tied to the selection model the grid has at this moment. Qt gives a view a new one on
    // setModel, so the grid's model has to be in place before this runs.
    QObject::connect(w.currentManifest->selectionModel(), &QItemSelectionModel::currentRowChanged, w.Window(), [&w] {
        if (w.processExits)
            CurrentManifestClick(w);
    });
}
