/*
 * Builds and runs the client-specific part of the job-modify dialog, with one set of controls per
 * site kind; pointers to the sets not built stay null. Leaving a field parses its text, writes it
 * into the session's job or recomputes totals, and may ask the dialog to reprice. LoadJobTimes has
 * to come before FormShow, which copies the loaded times into the edits. Around the save,
 * BeforeReplace checks and sends team times, AddToReplace adds the job times and AfterReplace
 * sends the stop times. The requests built here share the global FQivP, so each starts with
 * InitXML. The dialog's process-exits flag is lowered while code sets fields itself, which quiets
 * the handlers that test it.
 */
#include "screens/jobmodify/TClientJobPanel.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/LoginValues.h"
#include "core/Preferences.h"
#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "model/TDriverListHandler.h"
#include "model/TQivJob.h"
#include "model/TService.h"
#include "model/TStop.h"
#include "model/TdriverDetails.h"
#include "platform/MessageDialog.h"
#include "screens/assets/TFAssetSearch.h"
#include "screens/common/TDialogFields.h"
#include "screens/jobmodify/JobEditSession.h"
#include "screens/jobmodify/JobModWidgets.h"
#include "screens/jobmodify/TJobModHost.h"
#include "screens/jobstatus/TFVehicleInfo.h"
#include "screens/routemap/TRouteMapPanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QToolButton>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

using namespace JobModWidgets;

// Ignores case, so a registration retyped from "abc123" to "ABC123" counts as unchanged and sends
// no request.
bool Same(const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) == 0; }

} // namespace

// The kind is read once and decides which widgets exist for the panel's whole life. A kind other
// than Wyt gets the team times; only Jov adds the breaks and the registrations.
TClientJobPanel::TClientJobPanel(TJobModHost &dialog, TDialogFields &f, QWidget *parent)
    : QWidget(parent), d(dialog), fields(f), kind(dialog.variant().kind)
{
    setObjectName(QStringLiteral("ClientPanel"));
    if (kind == JobModVariantKind::Wyt) {
        BuildWyt();
    } else {
        BuildTeamTimes(kind == JobModVariantKind::Jov);
        if (kind == JobModVariantKind::Jov)
            BuildRegistrations();
    }
}

// The registration search is released here, while asearch and searchField_ still exist.
TClientJobPanel::~TClientJobPanel() { FreeSearch(); }

// Null before a search is opened, and again once its window has been destroyed, because asearch is
// a QPointer.
TFAssetSearch *TClientJobPanel::AssetSearch() const { return asearch.data(); }

// ---- Building ----

void TClientJobPanel::BuildWyt()
{
    using F = ClientJobRules::StopTimeField;
    Label(this, "ArriveHeading", QStringLiteral("Arrive"), QRect(96, 0, 60, 20));
    Label(this, "LeaveHeading", QStringLiteral("Leave"), QRect(160, 0, 60, 20));
    Label(this, "PickupTimesLabel", QStringLiteral("Pick Up :"), QRect(0, 22, 92, 22));
    PUarrive = Edit(this, "PUarrive", QRect(96, 22, 60, 22));
    PULeave = Edit(this, "PULeave", QRect(160, 22, 60, 22));
    PUTotalTime = Label(this, "PUTotalTime", QString(), QRect(224, 22, 90, 22));
    Label(this, "DropTimesLabel", QStringLiteral("Drop :"), QRect(0, 48, 92, 22));
    DELArrive = Edit(this, "DELArrive", QRect(96, 48, 60, 22));
    DELLeave = Edit(this, "DELLeave", QRect(160, 48, 60, 22));
    DelTotalTime = Label(this, "DelTotalTime", QString(), QRect(224, 48, 90, 22));
    // Ties each edit to the stop time it stands for, so one handler serves all four. The lambdas
    // copy both values because they outlive the loop.
    const std::pair<QLineEdit *, F> stopFields[] = {
        {PUarrive, F::PUArrive}, {PULeave, F::PULeave}, {DELArrive, F::DELArrive}, {DELLeave, F::DELLeave}};
    for (const auto &[edit, field] : stopFields)
        fields.setExit(edit, [this, e = edit, fl = field] { return StopTimeExit(fl, e); });

    // The job times beside the leg's stop times.
    const int jx = 340;
    Label(this, "JobTimeHeading", QStringLiteral("Job Time"), QRect(jx + 96, 0, 64, 20));
    Label(this, "ReturnTimeHeading", QStringLiteral("Return Time"), QRect(jx + 164, 0, 84, 20));
    Label(this, "TotalTimeHeading", QStringLiteral("Total Time"), QRect(jx + 252, 0, 76, 20));
    Label(this, "CustomerTimesLabel", QStringLiteral("Customer"), QRect(jx, 22, 92, 22));
    cTravelTime = Edit(this, "cTravelTime", QRect(jx + 96, 22, 64, 22));
    cReturnTime = Edit(this, "cReturnTime", QRect(jx + 164, 22, 84, 22));
    // Read-only, like the driver total below: it takes no focus and gets no exit handler, and
    // WytFillTeamTimes writes it from the other times.
    cTotalTime = Edit(this, "cTotalTime", QRect(jx + 252, 22, 76, 22), true);
    Label(this, "DriverTimesLabel", QStringLiteral("Driver"), QRect(jx, 48, 92, 22));
    drTravelTime = Edit(this, "drTravelTime", QRect(jx + 96, 48, 64, 22));
    drReturnTime = Edit(this, "drReturnTime", QRect(jx + 164, 48, 84, 22));
    drTotalTime = Edit(this, "drTotalTime", QRect(jx + 252, 48, 76, 22), true);
    // Only the customer travel time passes true, which lets it fill a blank driver travel time.
    // The other three just recompute.
    fields.setExit(cTravelTime, [this] { return JobTimesExit(true); });
    for (QLineEdit *e : {cReturnTime, drTravelTime, drReturnTime})
        fields.setExit(e, [this] { return JobTimesExit(false); });

    // Under the times: the allocated driver and the margin, then the buttons.
    Label31 = Label(this, "Label31", QStringLiteral("Allocated To Driver"), QRect(0, 76, 140, 20));
    AllocatedDriverNumber = Label(this, "AllocatedDriverNumber", QString(), QRect(144, 76, 60, 20));
    AllocatedDriverName = Label(this, "AllocatedDriverName", QString(), QRect(208, 76, 228, 20));
    Label(this, "MarginLabel", QStringLiteral("Margin :"), QRect(jx + 96, 74, 64, 22));
    margin = Edit(this, "margin", QRect(jx + 164, 74, 100, 22), true);
    BtnRecalculate = Button(this, "BtnRecalculate", QStringLiteral("Reprice"), QRect(0, 100, 100, 28));
    AddCancellationCharge =
        Button(this, "AddCancellationCharge", QStringLiteral("Add Cancelation Fee"), QRect(106, 100, 160, 28));
    btnShowRoute = Button(this, "btnShowRoute", QStringLiteral("Show Route >>"), QRect(272, 100, 130, 28));
    NegotiatedRate = Label(this, "NegotiatedRate", QStringLiteral("WARNING: Negitiated Rate"), QRect(jx + 96, 104, 232, 20));
    NegotiatedRate->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0); background: white;"));
    NegotiatedRate->hide();
    // Without a focus policy a click leaves the keyboard focus in the edit being typed in.
    for (QPushButton *b : {BtnRecalculate, AddCancellationCharge, btnShowRoute})
        b->setFocusPolicy(Qt::NoFocus);
    connect(BtnRecalculate, &QPushButton::clicked, this, [this] { d.RunPrice(); });
    connect(AddCancellationCharge, &QPushButton::clicked, this, &TClientJobPanel::AddCancellationChargeClick);
    // The map lies right of the dialog's own area, which it widens by the
    // browser's width and a margin.
    TRouteMapSettings map;
    // The width is read now, so the dialog must already have its final size when the panel is
    // built. A dialog 1000 wide gives a narrow width of 1000, a wide one of 1352 and a map
    // starting at x 1004.
    map.narrowWidth = d.DialogWidget()->width();
    map.wideWidth = d.DialogWidget()->width() + 352;
    map.place = QPoint(d.DialogWidget()->width() + 4, 8);
    // Parented to the dialog rather than to this panel, because it lies outside the panel's area
    // and would be clipped there.
    routeMap = new TRouteMapPanel(d.DialogWidget(), map);
    routeMap->hide();
    // The job is looked up at the click, not captured, so the route is drawn for whatever job the
    // session holds by then.
    connect(btnShowRoute, &QPushButton::clicked, this, [this] {
        if (d.Session().myJob)
            routeMap->btnShowRouteClick(btnShowRoute, RouteJobOf(*d.Session().myJob));
    });
}

void TClientJobPanel::BuildTeamTimes(bool withBreaks)
{
    // Each set on a row of its own: its heading, start and finish (a date
    // and a time each), then (Jov) its break.
    const char *pickNames[] = {"DatePick1", "DatePick2", "DatePick3", "DatePick4"};
    const char *editNames[] = {"Edit11", "Edit12", "Edit13", "Edit14"};
    const char *headNames[] = {"FirstTimeLabel", "SecondTimeLabel"};
    const char *rowNames[] = {"StartLabel1", "FinishLabel1", "StartLabel2", "FinishLabel2"};
    std::array<QLineEdit *, 4> edits{};
    for (int set = 0; set < 2; ++set) {
        const int y = set * 26;
        Label(this, headNames[set], set == 0 ? QStringLiteral("First Time") : QStringLiteral("Second Time"),
              QRect(0, y, 86, 22));
        for (int k = 0; k < 2; ++k) {
            // Even indexes are starts and odd ones finishes, with 0 and 1 the first set and 2 and
            // 3 the second. FormShow, TeamTimes and SendTeamTimes rely on this order. The second
            // finish has set 1 and k 1, so i is 3, x is 330 and y is 26.
            const int i = set * 2 + k;
            const int x = 90 + 240 * k;
            Label(this, rowNames[i], k == 0 ? QStringLiteral("Start :") : QStringLiteral("Finish :"),
                  QRect(x, y, 50, 22));
            auto *p = new QDateEdit(this);
            p->setObjectName(QLatin1String(pickNames[i]));
            p->setGeometry(x + 52, y, 110, 22);
            p->setCalendarPopup(true);
            SetTag(p, InputTag);
            DatePick[size_t(i)] = p;
            edits[size_t(i)] = Edit(this, editNames[i], QRect(x + 166, y, 70, 22));
            fields.setExit(edits[size_t(i)], [this, e = edits[size_t(i)]] { return TeamTimeExit(e); });
        }
    }
    // The named members follow the same index order; swapping two would pair a time with the wrong
    // date pick.
    Edit11 = edits[0];
    Edit12 = edits[1];
    Edit13 = edits[2];
    Edit14 = edits[3];
    // Where there are no breaks, Edit15 and Edit16 stay null, so code shared by both sites has to
    // test them or the kind before reading them.
    if (withBreaks) {
        Label(this, "Break1Label", QStringLiteral("Break :"), QRect(580, 0, 46, 22));
        Edit15 = Edit(this, "Edit15", QRect(628, 0, 50, 22));
        Label(this, "Break2Label", QStringLiteral("Break :"), QRect(580, 26, 46, 22));
        Edit16 = Edit(this, "Edit16", QRect(628, 26, 50, 22));
        for (QLineEdit *e : {Edit15, Edit16})
            fields.setExit(e, [this] {
                // A break is not checked on leaving; it only recomputes the minutes, and the focus
                // may always move on.
                FillTeamTimes();
                return true;
            });
    }
}

void TClientJobPanel::BuildRegistrations()
{
    // In the job details, under the job's times.
    QWidget *p = d.JobDetailsBox();
    // These widgets belong to the job details box, so their places are in its coordinates and
    // hiding this panel does not hide them.
    Label(p, "DriverLabel", QStringLiteral("Driver :"), QRect(8, 398, 110, 22));
    DriverNumber = Label(p, "DriverNumber", QString(), QRect(120, 398, 100, 22));
    Label(p, "RegoLabel", QStringLiteral("Rego Number :"), QRect(8, 422, 110, 22));
    Rego = Edit(p, "Rego", QRect(120, 422, 100, 22));
    Label(p, "TRegoLabel", QStringLiteral("Trailer Rego :"), QRect(8, 446, 110, 22));
    TRego = Edit(p, "TRego", QRect(120, 446, 100, 22));
    for (QLineEdit *e : {Rego, TRego}) {
        e->setMaxLength(8);
        // QLineEdit has no signal for gaining focus or for the Down key, so eventFilter picks both
        // up.
        e->installEventFilter(this);
        connect(e, &QLineEdit::textChanged, this, [this, e] { RegoChange(e); });
        fields.setExit(e, [this, e] { return RegoExit(e); });
    }
}

// ---- Opening ----

bool TClientJobPanel::LoadJobTimes(TDateTime bookedTime)
{
    // Having nothing to load counts as success: another site kind, no connection or no job. Only a
    // failed exchange returns false.
    if (kind != JobModVariantKind::Wyt || !FQivP || !d.Session().myJob)
        return true;
    const TQivJob &job = *d.Session().myJob;
    // Loaded and added under one day: the job's booked day, else the day of
    // the row's booked time, else the job day.
    const TDateTime booked = job.timeB > 0 ? job.timeB : bookedTime;
    // DateOf drops the time, so a booking at 14:30 is kept under the plain date. The day is
    // remembered even if the request then fails, so that JobTimesDay gives the same one at saving.
    jobTimesDay_ = booked > 0 ? DateOf(booked) : job.bday;
    FQivP->InitXML(QStringLiteral("qiv"));
    ClientJobRules::BuildJobTimesLoad(FQivP->xml.document_element(), job.book, jobTimesDay_);
    if (!FQivP->MessageQiv(QStringLiteral("despatch"), 1, 1, 10))
        return false;
    // The reply is read from the same document the request was built in, so it must be taken
    // before the next InitXML.
    loadedTimes_ = ClientJobRules::JobTimesOfReply(FQivP->xml.document_element());
    // Lets AddToReplace tell a record that came back blank from one that never arrived.
    jobTimesLoaded_ = true;
    return true;
}

// Falls back to the job's own days when LoadJobTimes never set a day. That path dereferences the
// job, so the session must hold one.
TDateTime TClientJobPanel::JobTimesDay() const
{
    if (jobTimesDay_ > 0)
        return jobTimesDay_;
    const TQivJob &job = *d.Session().myJob;
    return job.timeB > 0 ? DateOf(job.timeB) : job.bday;
}

// Gives the texts untrimmed. The list is positional, driver times before customer times, so it
// must follow the field order of JobTimes. These edits exist only on Wyt sites, so call it only
// there.
ClientJobRules::JobTimes TClientJobPanel::JobTimesNow() const
{
    return {drTravelTime->text(), drReturnTime->text(), drTotalTime->text(),
            cTravelTime->text(),  cReturnTime->text(),  cTotalTime->text()};
}

// The session must hold a job, since it is dereferenced unchecked. Wyt sites return early; the
// rest of the method fills the team times and, for Jov, the registrations.
void TClientJobPanel::FormShow()
{
    TQivJob &job = *d.Session().myJob;
    if (kind == JobModVariantKind::Wyt) {
        routeMap->ResetPort();
        // The stop times are only blanked here; ShowLegTimes fills them for a given leg.
        for (QLineEdit *e : {PUarrive, PULeave, DELArrive, DELLeave})
            e->clear();
        for (QLabel *l : {DelTotalTime, PUTotalTime, AllocatedDriverNumber, AllocatedDriverName})
            l->clear();
        const ClientJobRules::JobTimes &t = loadedTimes_;
        drTravelTime->setText(t.drTravel);
        drReturnTime->setText(t.drReturn);
        drTotalTime->setText(t.drTotal);
        cTravelTime->setText(t.cTravel);
        cReturnTime->setText(t.cReturn);
        cTotalTime->setText(t.cTotal);
        NegotiatedRate->setVisible(job.isNegotiated);
        // The labels were cleared above, so they stay blank when timeA is not set or the driver is
        // not in the list.
        if (job.timeA > 0 && DriverListHandler) {
            if (const TdriverDetails *dr = DriverListHandler->GetDriverDetails(job.driver)) {
                AllocatedDriverNumber->setText(QString(dr->despno));
                AllocatedDriverName->setText(QString(dr->drname));
            }
        }
        if (job.timeA <= 0) {
            Label31->clear();
            btnShowRoute->hide();
        }
        return;
    }
    // A date pick cannot be empty, so a missing time still needs some day to show. The blank time
    // edit beside it is what marks the time as absent.
    const TDateTime emptyDay = kind == JobModVariantKind::Daro ? Today() : job.bday;
    // Only the first set has a fallback, to timeP and timeC. A second set not stored in the job
    // stays blank.
    const TDateTime sources[4] = {job.daroTime1[0] > 0 ? job.daroTime1[0] : job.timeP,
                                  job.daroTime1[1] > 0 ? job.daroTime1[1] : job.timeC, job.daroTime2[0],
                                  job.daroTime2[1]};
    const std::array<QLineEdit *, 4> edits{Edit11, Edit12, Edit13, Edit14};
    for (int i = 0; i < 4; ++i) {
        const TDateTime t = sources[i];
        DatePick[size_t(i)]->setDate(ToQDate(t > 0 ? t : emptyDay));
        edits[size_t(i)]->setText(t > 0 ? TimeText(t) : QString());
    }
    if (kind == JobModVariantKind::Jov) {
        Edit15->setText(job.breaks[0] > 0 ? QString::number(job.breaks[0]) : QString());
        Edit16->setText(job.breaks[1] > 0 ? QString::number(job.breaks[1]) : QString());
        // Cleared before the lookup, so a job without a known driver does not keep the
        // registrations of the one shown before.
        originalRego.clear();
        originalTRego.clear();
        DriverNumber->clear();
        Rego->clear();
        TRego->clear();
        const TdriverDetails *dr =
            job.driver > 0 && DriverListHandler ? DriverListHandler->GetDriverDetails(job.driver) : nullptr;
        if (dr) {
            DriverNumber->setText(QString(dr->despno));
            originalRego = QString(dr->drrego).trimmed();
            originalTRego = QString(dr->drtrego).trimmed();
            Rego->setText(originalRego);
            TRego->setText(originalTRego);
        }
        // The registrations are the driver's, so without a driver there is nothing to edit;
        // SendVehicleChange refuses that case as well.
        Rego->setEnabled(job.driver > 0);
        TRego->setEnabled(job.driver > 0);
    }
    // Taken last, once the edits hold the job's times, because SendTeamTimes compares the texts
    // against this baseline.
    for (int i = 0; i < 4; ++i)
        oldtime[size_t(i)] = edits[size_t(i)]->text();
}

// Overwrites all four edits and both totals from the job, so a text not yet taken in by
// StopTimeExit would be lost.
void TClientJobPanel::ShowLegTimes(int leg)
{
    if (kind != JobModVariantKind::Wyt || !d.Session().myJob)
        return;
    const ClientJobRules::LegTimes t = ClientJobRules::LegTimesOf(*d.Session().myJob, leg);
    PUarrive->setText(t.puArrive);
    PULeave->setText(t.puLeave);
    DELArrive->setText(t.delArrive);
    DELLeave->setText(t.delLeave);
    PUTotalTime->setText(t.puTotal);
    DelTotalTime->setText(t.delTotal);
}

// ---- Wyt times ----

bool TClientJobPanel::StopTimeExit(ClientJobRules::StopTimeField field, QLineEdit *edit)
{
    using F = ClientJobRules::StopTimeField;
    if (!d.ProcessingExits() || !d.Session().myJob)
        return true;
    const bool pickup = field == F::PUArrive || field == F::PULeave;
    // A leg runs from its own stop to the next one: on leg 2 the pickup times belong to stop 2 and
    // the drop times to stop 3.
    TStop *stop = d.Session().StopAt(d.currentLeg() + (pickup ? 0 : 1));
    if (!stop)
        return true;
    const bool arrive = field == F::PUArrive || field == F::DELArrive;
    // A reference into the stop itself, so assigning to it changes the session's job at once.
    double &edited = arrive ? stop->NArrive : stop->NLeave;
    // Clearing the text removes the time: the stop gets -1, which fails the greater-than-zero
    // tests for a set time.
    if (edit->text().trimmed().isEmpty()) {
        edited = -1;
        return true;
    }
    // Keeps handlers that test the flag from running in the middle of the parse. The flag is
    // raised again whether or not the text was good.
    d.SetProcessExits(false);
    TDateTime t = 0;
    const bool ok = ParseTimeText(edit, &t, true);
    // The edit holds only a time of day, so the rules supply the day and the two are added: day
    // 45000 plus 0.5 is noon of that day. A text that fails to parse leaves the stop's old value.
    if (ok)
        edited = ClientJobRules::StopTimeDate(field, *stop, *d.Session().myJob, Today()) + TimeOf(t);
    d.SetProcessExits(true);
    return ok;
}

bool TClientJobPanel::JobTimesExit(bool copyTravel)
{
    // A driver time already typed is kept. With "30" for the customer, a blank driver time becomes
    // "30" but "45" stays "45".
    if (copyTravel && drTravelTime->text().trimmed().isEmpty())
        drTravelTime->setText(cTravelTime->text());
    WytFillTeamTimes();
    return true;
}

void TClientJobPanel::WytFillTeamTimes()
{
    if (!d.Session().myJob)
        return;
    // The rules work on a copy of the texts, which is then written back whole; their result says
    // whether the price has to be worked out again.
    ClientJobRules::JobTimes t = JobTimesNow();
    const bool reprice = ClientJobRules::FillJobTimes(t, *d.Session().myJob);
    // Restored to what it was rather than simply raised, so a caller that had already lowered the
    // flag finds it still lowered.
    const bool was = d.ProcessingExits();
    d.SetProcessExits(false);
    drTravelTime->setText(t.drTravel);
    drReturnTime->setText(t.drReturn);
    drTotalTime->setText(t.drTotal);
    cTravelTime->setText(t.cTravel);
    cReturnTime->setText(t.cReturn);
    cTotalTime->setText(t.cTotal);
    d.SetProcessExits(was);
    if (reprice) {
        // The drop's lines are redrawn only while the first leg is on view, and before the pricing
        // runs.
        if (d.currentLeg() == 0)
            d.ShowServices(d.Session().DropStop());
        d.RunPrice();
    }
}

// ---- Team times ----

bool TClientJobPanel::TeamTimeExit(QLineEdit *edit)
{
    // The parsed value is dropped: this call only validates the text, and TeamTimes reads it again
    // together with its date.
    TDateTime t = 0;
    if (!ParseTimeText(edit, &t, true))
        return false;
    FillTeamTimes();
    return true;
}

// Returns first start, first finish, second start, second finish. A blank or unreadable time comes
// back as 0, which callers treat as not entered.
std::array<TDateTime, 4> TClientJobPanel::TeamTimes() const
{
    const std::array<QLineEdit *, 4> edits{Edit11, Edit12, Edit13, Edit14};
    std::array<TDateTime, 4> out{};
    for (int i = 0; i < 4; ++i) {
        const QString text = edits[size_t(i)]->text().trimmed();
        TDateTime t = 0;
        if (text.isEmpty() || !ReadTimeText(text, &t))
            continue;
        // The last argument is true for indexes 1 and 3, the finishes.
        out[size_t(i)] = ClientJobRules::TeamTime(FromQDate(DatePick[size_t(i)]->date()), t, i % 2 == 1);
    }
    return out;
}

void TClientJobPanel::FillTeamTimes()
{
    TQivJob *job = d.Session().myJob.get();
    if (!job)
        return;
    // A break edit that was not built counts as no break.
    const int b1 = Edit15 ? DurationTextToMins(Edit15->text()) : 0;
    const int b2 = Edit16 ? DurationTextToMins(Edit16->text()) : 0;
    const auto t = TeamTimes();
    const int total = ClientJobRules::TeamTotalMinutes({t[0], t[1]}, {t[2], t[3]}, b1, b2);
    // Stop 1 is the first leg's drop. Without a positive total, or without a service line there to
    // carry it, nothing is written and an earlier quantity stays.
    if (total <= 0 || job->Stops.size() < 2 || job->Stops[1]->SServices.empty())
        return;
    if (d.currentLeg() == 0) {
        // Typed into the first line's quantity, whatever the line is charged by.
        d.EnterLineQuantity(0, QString::number(total));
        return;
    }
    // Off the first leg the minutes reach only a line charged by time.
    TService &first = *job->Stops[1]->SServices.front();
    if (first.basis != 'T' && first.basis != 'H' && first.basis != 'M')
        return;
    // Written straight into the job, since that line is not the one on view, and so RunPrice has
    // to be called here.
    first.qty = Money(total);
    d.RunPrice();
}

// ---- Cancellation fee ----

void TClientJobPanel::AddCancellationChargeClick()
{
    TStop *drop = d.Session().DropStop();
    if (!drop)
        return;
    d.SetProcessExits(false);
    auto fee = std::make_unique<TService>();
    // Null when the drop has no lines yet. Read before the insert below, which puts the fee in
    // front of this line.
    const TService *first = drop->SServices.empty() ? nullptr : drop->SServices.front().get();
    // The fee is still a local object here, so when no rate is found it is discarded and the
    // drop's lines stay untouched.
    if (!ClientJobRules::MakeCancellationFee(d.Session().customer, first, *fee)) {
        ShowErrorMessage(QStringLiteral("Failed to find this rate."));
        d.SetProcessExits(true);
        return;
    }
    // The drop takes ownership and the fee becomes its first line; the list is then redrawn from
    // the job so that the screen matches.
    drop->SServices.insert(drop->SServices.begin(), std::move(fee));
    d.ShowServices(drop);
    d.SetProcessExits(true);
}

// ---- Registrations ----

bool TClientJobPanel::eventFilter(QObject *watched, QEvent *event)
{
    auto *field = qobject_cast<QLineEdit *>(watched);
    // The null test matters: where no registrations were built, Rego and TRego are null, and a
    // watched object that is not a line edit would otherwise match them.
    if (field && (field == Rego || field == TRego)) {
        if (event->type() == QEvent::FocusIn)
            RegoEnter(field);
        else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down &&
                 asearch && asearch->isVisible()) {
            // Down moves from the edit into the open search window. Returning true swallows the
            // key, whereas a focus-in goes on to normal handling.
            asearch->activateWindow();
            asearch->setFocus();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TClientJobPanel::RegoEnter(QLineEdit *edit)
{
    RegoSearchEnter(asearch, searchField_, edit, edit == TRego, this,
                    [this](QLineEdit *e, TAsset *asset) {
                        // With the flag lowered, the setText below makes RegoChange return at
                        // once, so picking an asset does not start another search for its code.
                        d.SetProcessExits(false);
                        e->setText(QString(asset->code));
                        d.SetProcessExits(true);
                        aselected = asset;
                    });
    // A field that already holds a registration is searched for right away, without waiting for a
    // keystroke.
    if (asearch && !edit->text().isEmpty())
        RegoChange(edit);
}

void TClientJobPanel::RegoChange(QLineEdit *edit)
{
    if (!d.ProcessingExits())
        return;
    // No match leaves the earlier aselected as it was; it is not reset to null.
    if (TAsset *a = RegoSearchFollow(asearch, searchField_, edit))
        aselected = a;
}

// Leaving is always allowed, so a registration that matches no asset can still be entered.
bool TClientJobPanel::RegoExit(QLineEdit *edit)
{
    d.SetProcessExits(false);
    if (TAsset *a = RegoSearchLeave(asearch, searchField_, edit))
        aselected = a;
    d.SetProcessExits(true);
    return true;
}

void TClientJobPanel::FreeSearch() { RegoSearchFree(asearch, searchField_); }

// ---- Saving ----

bool TClientJobPanel::BeforeReplace(bool completeJob)
{
    if (kind == JobModVariantKind::Wyt || !d.Session().myJob)
        return true;
    TQivJob &job = *d.Session().myJob;
    // Returns false itself, so a check can show its message, put the caret in the field and leave
    // the method in one statement.
    auto refuse = [](const QString &text, QLineEdit *focus) {
        ShowErrorMessage(text);
        focus->setFocus();
        focus->selectAll();
        return false;
    };
    // Texts typed and not yet checked are checked before anything is sent.
    for (QLineEdit *e : {Edit11, Edit12, Edit13, Edit14}) {
        TDateTime t = 0;
        if (!ParseTimeText(e, &t, true)) {
            e->setFocus();
            e->selectAll();
            return false;
        }
    }
    // Applies only when the job is being completed; a plain save may leave the times blank.
    if (completeJob && (Edit11->text().trimmed().isEmpty() || Edit12->text().trimmed().isEmpty()))
        return refuse(QStringLiteral("You must enter a start and finish time on the job"), Edit11);
    const QString preload =
        QStringLiteral("You must enter two sets of start/finish times on this job as PRELOAD times are required");
    if (completeJob && job.requirePreload && (Edit11->text().isEmpty() || Edit12->text().isEmpty()))
        return refuse(preload, Edit11);
    // The second set is demanded only when the job requires preload times and is being completed.
    if (completeJob && job.requirePreload && (Edit13->text().isEmpty() || Edit14->text().isEmpty()))
        return refuse(preload, Edit13);
    const auto t = TeamTimes();
    for (int i = 0; i < 2; ++i) {
        const TDateTime start = t[size_t(2 * i)], finish = t[size_t(2 * i + 1)];
        // A set with one end missing is skipped, as its time is 0, and equal times pass. The focus
        // goes to the finish of the failing set, Edit12 or Edit14.
        if (start > 0 && finish > 0 && finish < start)
            return refuse(QStringLiteral("The finish time is before the start time"), i == 0 ? Edit12 : Edit14);
    }
    // The result is not used, so a vehicle change that fails does not stop the save; only the team
    // times decide that.
    if (kind == JobModVariantKind::Jov)
        SendVehicleChange();
    return SendTeamTimes();
}

bool TClientJobPanel::SendVehicleChange()
{
    TQivJob &job = *d.Session().myJob;
    const QString rego = Rego->text().trimmed();
    const QString trego = TRego->text().trimmed();
    // False covers both nothing to send and a failed request. Both registrations go in one
    // request, so a change to either sends the pair.
    if (job.driver <= 0 || (Same(rego, originalRego) && Same(trego, originalTRego)) || !FQivP)
        return false;
    if (!SendVehicleRequest(job.driver, rego, trego))
        return false;
    // The driver list is updated only after the request succeeded, so a later lookup of this
    // driver shows the new registrations.
    if (DriverListHandler)
        if (TdriverDetails *dr = DriverListHandler->GetDriverDetails(job.driver)) {
            dr->drrego = rego.left(10);
            dr->drtrego = trego.left(10);
        }
    // The baseline moves on, so saving again does not send the same change twice.
    originalRego = rego;
    originalTRego = trego;
    return true;
}

bool TClientJobPanel::SendTeamTimes()
{
    const std::array<QLineEdit *, 4> edits{Edit11, Edit12, Edit13, Edit14};
    bool changed = false;
    for (int i = 0; i < 4; ++i)
        changed = changed || !Same(edits[size_t(i)]->text(), oldtime[size_t(i)]);
    // Unchanged times are not an error: the save goes on without this request.
    if (!changed || !FQivP)
        return true;
    const bool jov = kind == JobModVariantKind::Jov;
    // The kind is tested first because the break edits exist only on Jov sites.
    const int b1 = jov ? DurationTextToMins(Edit15->text()) : 0;
    const int b2 = jov ? DurationTextToMins(Edit16->text()) : 0;
    // One local copy is cut to the minute, sent and later stored in the job, so both hold the same
    // values. 08:30:45 becomes 08:30:00, and a time not entered stays 0.
    std::array<TDateTime, 4> team = TeamTimes();
    // The request carries whole minutes.
    for (TDateTime &x : team)
        if (x > 0)
            x = DateOf(x) + EncodeTime(DecodeDateTime(x).hour, DecodeDateTime(x).minute);
    FQivP->InitXML(QStringLiteral("qiv"));
    ClientJobRules::BuildTeamTimes(FQivP->xml.document_element(), *d.Session().myJob, team, jov, b1, b2);
    // A refused set leaves the job as the server holds it: nothing is written
    // into it, and the dialog stays open for another try. The answer's
    // STATUS is not read.
    const TReplyJudgement j = SendAndJudge(*FQivP, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::RefusalOnly);
    if (!j) {
        ShowErrorMessage(RefusalText(QStringLiteral("The team times were not saved."), j.reason));
        return false;
    }
    // If the replace that follows fails, the next attempt finds these times unchanged and does not
    // send them again.
    for (int i = 0; i < 4; ++i)
        oldtime[size_t(i)] = edits[size_t(i)]->text();
    // The replace writes the job's team times: it carries the ones just sent,
    // not those it was loaded with.
    TQivJob &job = *d.Session().myJob;
    job.daroTime1 = {team[0], team[1]};
    job.daroTime2 = {team[2], team[3]};
    if (jov) {
        job.breaks[0] = b1;
        job.breaks[1] = b2;
    }
    return true;
}

void TClientJobPanel::AddToReplace(pugi::xml_node root)
{
    if (kind != JobModVariantKind::Wyt || !d.Session().myJob)
        return;
    ClientJobRules::JobTimes now = JobTimesNow();
    // Both sides are compared trimmed, so stray spaces do not count as an edit.
    for (QString *s : {&now.drTravel, &now.drReturn, &now.drTotal, &now.cTravel, &now.cReturn, &now.cTotal})
        *s = s->trimmed();
    const ClientJobRules::JobTimes &was = loadedTimes_;
    const bool edited = now.drTravel != was.drTravel.trimmed() || now.drReturn != was.drReturn.trimmed() ||
                        now.drTotal != was.drTotal.trimmed() || now.cTravel != was.cTravel.trimmed() ||
                        now.cReturn != was.cReturn.trimmed() || now.cTotal != was.cTotal.trimmed();
    // When the record could not be loaded, untouched fields are left out, so the request does not
    // carry blanks nobody typed. A loaded record is sent along even if unchanged.
    if (!jobTimesLoaded_ && !edited)
        return;
    // Uses the same day as the load, so the times go back under the day they were read from.
    ClientJobRules::BuildJobTimesAdd(root, *d.Session().myJob, JobTimesDay(), OperatorName, now);
}

bool TClientJobPanel::AfterReplace()
{
    if (kind != JobModVariantKind::Wyt || !d.Session().myJob || !FQivP)
        return true;
    FQivP->InitXML(QStringLiteral("qiv"));
    // Zero means the rules found no stop times to send, so the request is dropped and the step
    // counts as done.
    if (ClientJobRules::BuildStopTimes(FQivP->xml.document_element(), *d.Session().myJob, OperatorName) == 0)
        return true;
    // The job is already saved by now, so a refusal can only be reported and passed to the caller;
    // nothing is rolled back.
    const TReplyJudgement j = SendAndJudge(*FQivP, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::RefusalOnly);
    if (!j)
        ShowErrorMessage(RefusalText(QStringLiteral("The job was saved but its stop times were not."), j.reason));
    return j.ok;
}
