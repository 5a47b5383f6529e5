/*
 * Shows one driver's day as a chart of dockets, GPS stops and hours records, with a table of the
 * hours records and a column of totals, and lets the user add or delete hours and change the
 * rostered start. ResetDriverHours drives a load in a fixed order: jobs, GPS fixes, stop rows,
 * average speeds, hours records, then totals, which read what the earlier steps left. The chart
 * rows, records and gpsList are the shared state, and table rows point into records by index.
 * Requests share the host's one link, whose xml holds first the request and then the reply. The
 * page may be gone when a request returns, so code checks self and Alive() before touching members
 * again.
 */
#include "screens/driverdetails/TFDriverHoursPage.h"
#include "screens/driverdetails/TDriverDetailsHost.h"

#include "core/Format.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/KeyedSearch.h"
#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "model/TdriverDetails.h"
#include "platform/DataFolders.h"
#include "platform/MessageDialog.h"
#include "screens/common/DocketSearch.h"
#include "screens/common/TDialogFields.h"
#include "screens/driverdetails/DriverDetailsWidgets.h"
#include "screens/driverdetails/TDayChart.h"
#include "screens/driverdetails/TDocketDateEdit.h"

#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

using DriverDetailsWidgets::Button;
using DriverDetailsWidgets::DayBar;
using DriverDetailsWidgets::PageColumn;
using DriverDetailsWidgets::ReportView;

namespace {

// The width is a maximum, so the layout may still make the box narrower.
QLineEdit *Box(QWidget *parent, const char *name, int width)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setMaximumWidth(width);
    return e;
}

// The minimum width keeps the column from collapsing while the label has no text, which is its
// state until a load fills it.
QLabel *Value(QWidget *parent, const char *name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setMinimumWidth(60);
    return l;
}

} // namespace

// The dynamic_cast finds the host's QObject side and gives null if it has none. The signals are
// connected before SetDay runs at the end, so SetDay has to hold back the date signal itself.
TFDriverHoursPage::TFDriverHoursPage(TDriverDetailsHost *w)
    : QWidget(nullptr), host(w), hostObject(dynamic_cast<QObject *>(w))
{
    auto *v = PageColumn(this, "TabSheet5", 2);
    HoursDate = new TDocketDateEdit(this);
    SpeedButton3 = Button(this, "SpeedButton3", QStringLiteral("Display hours for this date"));
    auto *top = DayBar(this, QStringLiteral("Date :"), HoursDate, "HoursDate", SpeedButton3);
    top->addSpacing(20);
    top->addWidget(new QLabel(QStringLiteral("GPS Min Stop Time (Mins) :"), this));
    HoursGPSStopTime = new QSpinBox(this);
    HoursGPSStopTime->setObjectName(QStringLiteral("HoursGPSStopTime"));
    HoursGPSStopTime->setRange(1, 600);
    HoursGPSStopTime->setValue(10);
    top->addWidget(HoursGPSStopTime);
    top->addStretch(1);
    v->addLayout(top);

    ListView1 = new TDayChart(this);
    v->addWidget(ListView1, 3);

    auto *lower = new QHBoxLayout;
    ListView2 = ReportView(this, "ListView2",
                           {QStringLiteral("Start Time"), QStringLiteral("End Time"), QStringLiteral("Rego"),
                            QStringLiteral("Minutes"), QStringLiteral("Break"), QStringLiteral("Hourly Pay")});
    lower->addWidget(ListView2, 2);

    auto *edit = new QGridLayout;
    int r = 0;
    // Puts a caption and its box on grid row r and moves r on. The optional label pointer hands
    // the caption back, which the break box needs so that both can be hidden together. The wider
    // widgets further down advance the same r with r++.
    auto row = [&](const QString &caption, QWidget *box, QLabel **label = nullptr) {
        auto *l = new QLabel(caption, this);
        if (label)
            *label = l;
        edit->addWidget(l, r, 0);
        edit->addWidget(box, r, 1);
        ++r;
    };
    dhStart = Box(this, "dhStart", 90);
    dhFinish = Box(this, "dhFinish", 90);
    dhRego = Box(this, "dhRego", 90);
    dhBreak = Box(this, "dhBreak", 60);
    bStart = Box(this, "bStart", 90);
    bFinish = Box(this, "bFinish", 90);
    Edit3 = Box(this, "Edit3", 90);
    row(QStringLiteral("Driver Start :"), dhStart);
    row(QStringLiteral("Finish :"), dhFinish);
    row(QStringLiteral("Rego :"), dhRego);
    row(QStringLiteral("Break :"), dhBreak, &dhBreakLabel);
    row(QStringLiteral("Break Start :"), bStart);
    row(QStringLiteral("Finish :"), bFinish);
    HoursAdd = Button(this, "HoursAdd", QStringLiteral("Add"));
    HoursDelete = Button(this, "HoursDelete", QStringLiteral("Delete"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(HoursAdd);
    buttons->addWidget(HoursDelete);
    edit->addLayout(buttons, r++, 0, 1, 2);
    row(QStringLiteral("Rostered Start Time :"), Edit3);
    Faults = Value(this, "Faults");
    edit->addWidget(Faults, r++, 0, 1, 2);
    Image1 = Value(this, "Image1");
    Image1->hide();
    edit->addWidget(Image1, r++, 0, 1, 2);
    lower->addLayout(edit);

    auto *totals = new QGridLayout;
    // r is shared by reference with the row lambda above, so from here on that lambda would write
    // over the top of the edit grid.
    r = 0;
    auto total = [&](const QString &caption, QLabel *&label, const char *name) {
        label = Value(this, name);
        totals->addWidget(new QLabel(caption, this), r, 0);
        totals->addWidget(label, r, 1);
        ++r;
    };
    total(QStringLiteral("Jobs :"), TotalJobs, "TotalJobs");
    total(QStringLiteral("Pay :"), TotalPay, "TotalPay");
    total(QStringLiteral("Charge :"), TotalCharge, "TotalCharge");
    total(QStringLiteral("Hourly Pay :"), totalHourly, "totalHourly");
    total(QStringLiteral("Hours Mins :"), TotalTime, "TotalTime");
    total(QStringLiteral("Earliest Time :"), StartTime, "StartTime");
    total(QStringLiteral("Latest Time :"), FinishTime, "FinishTime");
    total(QStringLiteral("Total Mins :"), TotalJobTime, "TotalJobTime");
    // r is now 8, one past the last total, so the empty row below takes the spare height and the
    // totals stay packed at the top.
    totals->setRowStretch(r, 1);
    lower->addLayout(totals);
    v->addLayout(lower, 2);

    connect(SpeedButton3, &QPushButton::clicked, this, &TFDriverHoursPage::ResetDriverHours);
    connect(HoursAdd, &QPushButton::clicked, this, &TFDriverHoursPage::HoursAddClick);
    connect(HoursDelete, &QPushButton::clicked, this, &TFDriverHoursPage::HoursDeleteClick);
    connect(HoursGPSStopTime, &QSpinBox::valueChanged, this, &TFDriverHoursPage::HoursGPSStopTimeChange);
    connect(ListView1, &QTreeWidget::itemClicked, this, &TFDriverHoursPage::ListView1Click);
    connect(ListView2, &QTreeWidget::itemSelectionChanged, this, &TFDriverHoursPage::ListView2Click);
    connect(HoursDate, &QDateEdit::dateChanged, this, &TFDriverHoursPage::HoursDateChange);
    // The number tells EditStateChanged which box changed: 0 for the driver's start or finish, 1
    // for the break start, 2 for the break finish.
    connect(dhStart, &QLineEdit::textChanged, this, [this] { EditStateChanged(0); });
    connect(dhFinish, &QLineEdit::textChanged, this, [this] { EditStateChanged(0); });
    connect(bStart, &QLineEdit::textChanged, this, [this] { EditStateChanged(1); });
    connect(bFinish, &QLineEdit::textChanged, this, [this] { EditStateChanged(2); });
    // An empty time box passes its exit check, and other text must parse as a time. Edit3 has a
    // check of its own because leaving it also sends the rostered time to the server.
    if (Host() && Host()->Fields()) {
        TDialogFields *f = Host()->Fields();
        for (QLineEdit *box : {dhStart, dhFinish, bStart, bFinish})
            f->setExit(box, [this, box] {
                TDateTime t = 0;
                return box->text().trimmed().isEmpty() || ReadTimeBox(box, &t, true);
            });
        f->setExit(Edit3, [this] { return Edit3Exit(); });
    }
    SetDay(ToQDate(ServerNow()));
    // Add stays off until a start time is typed, and Delete until an hours record is selected.
    HoursAdd->setEnabled(false);
    HoursDelete->setEnabled(false);
}

// True while the host exists and is not closing. It is asked again after a request because either
// can change during the wait.
bool TFDriverHoursPage::Alive() const { return Host() && !Host()->Closing(); }

QDate TFDriverHoursPage::Day() const { return HoursDate->date(); }

// With filling set, the date signal is ignored and the handler is called once by hand. It
// therefore runs exactly once, even when the day equals the one already shown and QDateEdit sends
// no signal. This loads no data.
void TFDriverHoursPage::SetDay(const QDate &day)
{
    filling = true;
    HoursDate->setDate(day);
    filling = false;
    HoursDateChange();
}

// Keeps the time of day and replaces the date: a typed 07:30 becomes 07:30 on the day shown.
TDateTime TFDriverHoursPage::OnDay(TDateTime time) const { return FromQDate(Day()) + TimeOf(time); }

// Refreshes the today mark on the date box and loads nothing; the button beside the date starts
// the load. filling stops a date signal raised by setTodaysWork from coming back in here.
void TFDriverHoursPage::HoursDateChange()
{
    if (filling)
        return;
    filling = true;
    HoursDate->setTodaysWork(Day() == ToQDate(Now()));
    filling = false;
}

// Opens the page on the server's current day. Event processing is off while the page and date
// change, and is turned on again before the host is asked for the reload, so the reload is not
// requested with events still held back.
void TFDriverHoursPage::LMDSpeedButton6Click()
{
    if (!Host())
        return;
    Host()->SetProcessEvents(false);
    Host()->ShowPage(TDriverDetailsHost::pgHours);
    SetDay(ToQDate(ServerNow()));
    Host()->SetProcessEvents(true);
    Host()->ResetHoursSoon();
}

// Empties the page and rebuilds it for the chosen day and driver. The loading steps depend on
// their order, and each one that sends a request is followed by an Alive() check, since the window
// may have closed meanwhile.
void TFDriverHoursPage::ResetDriverHours()
{
    for (QLineEdit *e : {dhStart, dhFinish, bStart, bFinish, Edit3, dhRego, dhBreak})
        e->clear();
    Faults->clear();
    ListView2->clear();
    records.clear();
    ListView1->clear();
    ListView1->SetDay(FromQDate(Day()));
    for (QLabel *l : {TotalPay, TotalCharge, TotalJobs, TotalTime, StartTime, FinishTime, TotalJobTime})
        l->clear();
    Image1->hide();
    // The rostered start comes from the driver details held in memory, not from a request. Zero
    // means none is set and leaves the box empty.
    if (TdriverDetails *d = DriverListHandler ? DriverListHandler->GetDriverDetails(Host()->CurrentDriver()) : nullptr)
        Edit3->setText(d->drRosteredStartTime > 0 ? FormatDateTime(QStringLiteral("hh:nn"), d->drRosteredStartTime)
                                                  : QString());
    HoursAdd->setEnabled(false);
    HoursDelete->setEnabled(false);
    dhBreak->setVisible(!PrefNoBreakMins);
    dhBreakLabel->setVisible(!PrefNoBreakMins);
    if (!Alive())
        return;
    // Today and later days use the completed jobs held in memory, unless the preference asks for
    // dockets; earlier days are searched on the server. With PrefHoursShowTodaysDockets on, today
    // is searched as well. The result also replaces the mark that HoursDateChange set by date
    // alone.
    const bool live = FromQDate(Day()) >= Today() && !PrefHoursShowTodaysDockets;
    filling = true;
    HoursDate->setTodaysWork(live);
    filling = false;
    if (live)
        LoadDriverHoursTodaysJobs();
    else
        LoadDriverHoursJobs();
    if (!Alive())
        return;
    // The fixes must be in gpsList before the next two steps, and the job rows must be on the
    // chart before speeds are written into them. Totals come last because they add up both the
    // chart rows and records.
    LoadDriverHoursGPSStops();
    if (!Alive())
        return;
    ShowStopTimes();
    ShowAverageSpeed();
    LoadDriverHours();
    if (!Alive())
        return;
    ShowDriverHoursTotal();
}

// The new item is not kept in a variable because passing ListView1 as its parent gives the tree
// ownership of it. The job moves into the item, so the caller's pointer is empty afterwards.
void TFDriverHoursPage::AddChartRow(const QString &caption, const QStringList &texts, std::unique_ptr<TListJob> job)
{
    QStringList all{caption};
    all << texts;
    new TDayChartItem(ListView1, all, std::move(job));
}

// Copies the job, so the chart row does not depend on the list or docket row it came from. The
// texts fill columns 1 to 3 after the caption, which leaves column 4 for ShowAverageSpeed. If both
// flags are set F wins, so the rate gets " f" and not " ret".
void TFDriverHoursPage::AddJobRow(const TListJob &row)
{
    auto job = std::make_unique<TListJob>();
    job->Assign(row);
    const QString flags = job->bflags.str();
    QString rate = job->rate.str();
    if (flags.contains(QLatin1Char('F')))
        rate += QStringLiteral(" f");
    else if (flags.contains(QLatin1Char('R')))
        rate += QStringLiteral(" ret");
    const QStringList texts{job->fromsub.str(), job->tosub.str(), rate};
    // The caption is read before the job is handed over (arguments have no order).
    const QString caption = job->client.str();
    AddChartRow(caption, texts, std::move(job));
}

// Fills the chart from memory without a request, picking rows by driver number and skipping null
// entries.
void TFDriverHoursPage::LoadDriverHoursTodaysJobs()
{
    ListView1->clear();
    if (!JobListHandler)
        return;
    for (const auto &row : JobListHandler->_completedJobList)
        if (row && row->drno == Host()->CurrentDriver())
            AddJobRow(*row);
}

// Searches the server for the driver's dockets and adds a chart row as each one arrives. If the
// search is lost or refused the user is told, and the rows already added stay on the chart.
void TFDriverHoursPage::LoadDriverHoursJobs()
{
    ListView1->clear();
    TFQivP *link = Host()->Link();
    if (!link)
        return;
    const QString day = DateToAttr(FromQDate(Day()));
    const QString driver = Host()->DriverNumberText();
    QPointer<TFDriverHoursPage> self(this);
    QString why;
    const TDocketSearchEnd end = SearchDriverDayDockets(
        *link, driver, day,
        [this](const pugi::xml_node &r) {
            // A docket that yields no job is passed over without ending the search.
            if (std::unique_ptr<TListJob> row = ListJobFromDocket(r))
                AddJobRow(*row);
        },
        [this, &self] { return !self.isNull() && Alive(); }, &why);
    if (end == TDocketSearchEnd::Lost || end == TDocketSearchEnd::Refused)
        ShowErrorMessage(DriverDocketsUnreadText(why));
}

// Requests the day's positions and keeps them in gpsList, so that a new minimum stop time can be
// applied later without asking the server again.
void TFDriverHoursPage::LoadDriverHoursGPSStops()
{
    TFQivP *link = Host()->Link();
    if (!link)
        return;
    QPointer<TFDriverHoursPage> self(this);
    const bool ok = RequestDayPositions(*link, Host()->CurrentDriver(), FromQDate(Day()));
    if (!self || !ok || !Alive())
        return;
    gpsList.clear();
    gpsLoaded = true;
    // The fixes are the children of the first element inside the reply's outer element. Nodes that
    // are not elements, such as text or comments, are skipped.
    for (pugi::xml_node p = FirstElement(FirstElement(link->xml)).first_child(); p; p = p.next_sibling()) {
        if (p.type() != pugi::node_element)
            continue;
        TGPSFix f;
        f.t = GetAttrDateTime(p, "time");
        f.lat = GetAttrFloat(p, "lat");
        f.lon = GetAttrFloat(p, "long");
        f.speed = GetAttrInt(p, "speed");
        gpsList.push_back(f);
    }
    MarkChartStops(gpsList, HoursGPSStopTime->value());
}

// Works out the stops again from the fixes already held, with no request. Average speeds are left
// alone because they do not depend on the minimum stop time.
void TFDriverHoursPage::HoursGPSStopTimeChange()
{
    if (!gpsLoaded || gpsList.empty())
        return;
    MarkChartStops(gpsList, HoursGPSStopTime->value());
    ShowStopTimes();
}

// Replaces the stop rows and leaves job and hours rows in place, so it can run again whenever the
// minimum changes.
void TFDriverHoursPage::ShowStopTimes()
{
    if (!Alive())
        return;
    // Counts down because taking an item out shifts the later ones up; counting up would skip the
    // row after a removed one. takeTopLevelItem gives up ownership, so the item must be deleted
    // here.
    for (int i = ListView1->topLevelItemCount() - 1; i >= 0; --i)
        if (TDayChart::IsStopRow(ListView1->topLevelItem(i)))
            delete ListView1->takeTopLevelItem(i);
    for (const TStopPeriod &p : StopPeriods(gpsList, HoursGPSStopTime->value())) {
        // A stop is stored as a job whose start and end are the stop's, so the chart and the
        // totals can read it like other rows.
        auto job = std::make_unique<TListJob>();
        job->time_p = p.from;
        job->time = p.from;
        job->time_c = p.to;
        AddChartRow(QStringLiteral(" Stop"), {QString(), QString(), QString()}, std::move(job));
    }
    ListView1->viewport()->update();
}

void TFDriverHoursPage::ShowAverageSpeed()
{
    if (!Alive())
        return;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem *it = ListView1->topLevelItem(i);
        const TListJob *j = TDayChart::JobOf(it);
        // A speed needs both a start and an end, and a booking number above zero.
        if (!j || j->time_p <= 0 || j->time_c <= 0 || j->book <= 0)
            continue;
        const int speed = AverageSpeed(gpsList, j->time_p, j->time_c);
        // Column 4 follows the caption and the three texts from AddChartRow. A result of zero or
        // less leaves the cell blank instead of showing 0.
        if (speed > 0)
            it->setText(4, QString::number(speed));
    }
}

// Reads the day's hours records page by page into records, the table and the chart. It first
// removes its own earlier rows from all three, so that after an add or delete it can run alone,
// without reloading jobs or GPS fixes.
void TFDriverHoursPage::LoadDriverHours()
{
    if (!Alive())
        return;
    ListView2->clear();
    records.clear();
    for (int i = ListView1->topLevelItemCount() - 1; i >= 0; --i)
        if (TDayChart::IsHoursRow(ListView1->topLevelItem(i)))
            delete ListView1->takeTopLevelItem(i);
    TFQivP *link = Host()->Link();
    if (!link)
        return;
    const QString day = QString::number(DayNumber(FromQDate(Day())));
    const QString driver = Host()->DriverNumberText();
    link->InitXML(QStringLiteral("qiv"));
    pugi::xml_node s = link->xml.document_element().append_child("drhours");
    SetAttr(s, "command", "search");
    SetAttr(s, "resultcount", "100");
    SetAttr(s, "date", day);
    SetAttr(s, "seek", "gteq");
    SetAttr(s, "key", "date");
    // Both ends of the key range hold the same day and driver, which narrows the search to one
    // driver's single day.
    for (const char *k : {"fromkey", "tokey"}) {
        pugi::xml_node key = s.append_child(k);
        SetAttr(key.append_child("date"), "value", day);
        SetAttr(key.append_child("driver"), "value", driver);
    }
    QPointer<TFDriverHoursPage> self(this);
    // Runs until a refused page, an end reply or a page with fewer than 100 records. With 130
    // records the first page brings 100 and a second request brings 30, which ends the loop. With
    // exactly 100, one more request is needed to learn that there are no more.
    for (;;) {
        const TKeyedPage page = SendKeyedPage(*link, "drhours");
        if (!self || !Alive())
            return;
        // A page the server refused is not the end of the day's records: said,
        // the records read before it kept.
        if (page.state == TKeyedPage::Refused) {
            ShowErrorMessage(RefusalText(QStringLiteral("The driver's hours records could not be read."), page.reason));
            return;
        }
        if (page.state == TKeyedPage::End)
            return;
        int count = 0;
        for (pugi::xml_node rec : page.section.children("record")) {
            ++count;
            TDriverHoursRecord h;
            h.start = GetAttrDateTime(rec, "start");
            // A record without a finish is still open: it gets a table row with an empty end time
            // but no chart row, as there is no end to draw to.
            if (!GetAttrText(rec, "finish").isEmpty()) {
                h.finish = GetAttrDateTime(rec, "finish");
                auto job = std::make_unique<TListJob>();
                job->time_p = h.start;
                job->time = h.start;
                job->time_c = h.finish;
                AddChartRow(QStringLiteral(" Dr Hrs"), {QString(), QString(), QString()}, std::move(job));
            }
            h.rego = GetAttrText(rec, "rego");
            h.dhBreak = GetAttrInt(rec, "break");
            h.dhSig = GetAttrInt(rec, "signo");
            h.fault = GetAttrText(rec, "faults");
            const int minutes = RecordMinutes(h.start, h.finish);
            // Pay is worked out and stored whatever the pay basis, and goes into the hourly total.
            // The table shows it just for basis H.
            h.pay = HoursPay(Host()->PayBasis(), Host()->HourlyRate(), minutes);
            QStringList texts{FormatDateTime(QStringLiteral("HH:NN"), h.start),
                              h.finish > 0 ? FormatDateTime(QStringLiteral("HH:NN"), h.finish) : QString(), h.rego,
                              HoursMinutesText(minutes), HoursMinutesText(h.dhBreak, true)};
            if (Host()->PayBasis().compare(QLatin1String("H"), Qt::CaseInsensitive) == 0)
                texts << Format("%m", h.pay);
            auto *item = new QTreeWidgetItem(ListView2, texts);
            // Stores the position the record is about to take, so this must come before push_back.
            // ListView2Click and HoursDeleteClick use it to get from the row back to the record.
            item->setData(0, Qt::UserRole, int(records.size()));
            records.push_back(h);
        }
        if (count < 100 || count == 0)
            return;
        // The follow-up request names neither day nor driver, so it leans on the search sent
        // before it on this link.
        link->InitXML(QStringLiteral("qiv"));
        pugi::xml_node next = link->xml.document_element().append_child("drhours");
        SetAttr(next, "command", "read");
        SetAttr(next, "resultcount", "100");
        SetAttr(next, "seek", "next");
        SetAttr(next, "key", "date");
    }
}

// Adds up what is already on the page and sends nothing. Money and job counts come from the chart
// rows, worked minutes and hourly pay from records. The earliest and latest times span jobs, stops
// and finished hours alike: a job from 08:00 to 09:30 and hours from 07:30 to 16:00 give 07:30,
// 16:00 and 510 minutes.
void TFDriverHoursPage::ShowDriverHoursTotal()
{
    if (!Alive())
        return;
    Money pay, chg, hourly;
    int jobs = 0, minutes = 0;
    TDateTime earliest = 0, latest = 0;
    // Zero means that no time is set. Without this test such a row would become the earliest time
    // of the day.
    auto take = [&](TDateTime t) {
        if (t <= 0)
            return;
        if (earliest <= 0 || t < earliest)
            earliest = t;
        if (t > latest)
            latest = t;
    };
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        const TListJob *j = TDayChart::JobOf(ListView1->topLevelItem(i));
        if (!j)
            continue;
        pay += j->pay;
        chg += j->chg;
        // Rows without a booking number add to the times but not to the number of jobs.
        jobs += j->book > 0 ? 1 : 0;
        take(j->time_p);
        take(j->time_c);
    }
    for (const TDriverHoursRecord &h : records) {
        // A record whose length comes out negative counts as zero, so it cannot take minutes away
        // from the others.
        minutes += std::max(0, RecordMinutes(h.start, h.finish));
        hourly += h.pay;
    }
    TotalJobs->setText(QString::number(jobs));
    TotalPay->setText(Format("%m", pay));
    TotalCharge->setText(Format("%m", chg));
    totalHourly->setText(Format("%m", hourly));
    TotalTime->setText(HoursMinutesText(minutes));
    StartTime->setText(earliest > 0 ? FormatDateTime(QStringLiteral("HH:NN"), earliest) : QString());
    FinishTime->setText(latest > 0 ? FormatDateTime(QStringLiteral("HH:NN"), latest) : QString());
    TotalJobTime->setText(earliest > 0 ? HoursMinutesText(AbsWholeMinutes(earliest, latest)) : QString());
}

bool TFDriverHoursPage::ReadTimeBox(QLineEdit *box, TDateTime *time, bool report)
{
    return ParseTimeText(box, time, report);
}

// Sets the buttons and the break box after an edit. Add needs a driver start, and when the break
// start was the box that changed it needs a finish too.
void TFDriverHoursPage::EditStateChanged(int which)
{
    const bool start = !dhStart->text().trimmed().isEmpty();
    const bool finish = !dhFinish->text().trimmed().isEmpty();
    HoursAdd->setEnabled(which == 1 ? start && finish : start);
    if (which != 0) {
        // A break is given either as minutes or as start and finish times. Break times clear and
        // lock the minutes box, which opens again once both are empty.
        const bool breaks = !bStart->text().isEmpty() || !bFinish->text().isEmpty();
        if (breaks)
            dhBreak->clear();
        dhBreak->setEnabled(!breaks);
    }
    // Text in the boxes now stands for a record to add, so Delete is turned off. ListView2Click
    // triggers this as well when it fills the boxes.
    if (HoursAdd->isEnabled())
        HoursDelete->setEnabled(false);
}

void TFDriverHoursPage::ListView1Click()
{
    const TListJob *j = TDayChart::JobOf(ListView1->currentItem());
    if (j && Host())
        Host()->ShowJobInMain(*j, false, false);
}

// Copies the selected record into the edit boxes. They are cleared first, so losing the selection
// leaves them empty and not filled with the previous record.
void TFDriverHoursPage::ListView2Click()
{
    Image1->hide();
    for (QLineEdit *e : {dhStart, dhFinish, dhRego, dhBreak, bStart, bFinish})
        e->clear();
    Faults->clear();
    QTreeWidgetItem *it = ListView2->currentItem();
    // The current item can stay set after it is deselected, so the selection is tested separately.
    if (!it || !it->isSelected())
        return;
    const int index = it->data(0, Qt::UserRole).toInt();
    if (index < 0 || index >= int(records.size()))
        return;
    const TDriverHoursRecord h = records[size_t(index)];
    // The field handling is switched off while code fills the boxes, and on again below. The
    // textChanged connections still fire in between.
    if (Host() && Host()->Fields())
        Host()->Fields()->setEnabled(false);
    dhStart->setText(FormatDateTime(QStringLiteral("h:nn am/pm"), h.start));
    if (h.finish > 0)
        dhFinish->setText(FormatDateTime(QStringLiteral("h:nn am/pm"), h.finish));
    dhRego->setText(h.rego);
    if (h.dhBreak > 0)
        dhBreak->setText(QString::number(h.dhBreak));
    if (!h.fault.isEmpty())
        Faults->setText(QStringLiteral("Faults : ") + h.fault);
    if (Host() && Host()->Fields())
        Host()->Fields()->setEnabled(true);
    // Must come after the boxes are filled, because setting dhStart runs EditStateChanged, which
    // turns Delete off.
    HoursDelete->setEnabled(true);
    // Left until last because it sends a request, and the page may be gone when it returns.
    if (h.dhSig > 0)
        ShowSignature(h.dhSig);
}

// Fetches a signature picture through a temporary file and shows it. It gives up without a message
// if the link is busy or the picture cannot be loaded, and Image1 then stays hidden.
void TFDriverHoursPage::ShowSignature(int id)
{
    TFQivP *link = Host() ? Host()->Link() : nullptr;
    if (!link)
        return;
    if (link->busy)
        return;
    // The id is part of the name, so signature 57 goes to spysignature57.gif.
    QString file = GetTempFolder() + QStringLiteral("/spysignature%1.gif").arg(id);
    link->InitXML(QStringLiteral("qiv"));
    SetAttr(link->xml.document_element().append_child("signature"), "id", QString::number(id));
    QPointer<TFDriverHoursPage> self(this);
    const bool ok = link->MessageQivFile(QStringLiteral("signature"), 2, 30, file, QStringLiteral("the signature"));
    if (self && Alive()) {
        QPixmap picture;
        if (ok && picture.load(file) && !picture.isNull()) {
            Image1->setPixmap(picture);
            Image1->show();
        }
    }
    // Runs whether or not the picture was shown, so no file is left behind. It uses a local
    // variable only, so it also works when the page has gone.
    QFile::remove(file);
}

// Sends the typed hours as one record, or as two when a break splits the day, and returns true if
// the server took them. On a refusal status and reason are filled, and taken holds a flag for each
// record in the order sent. An early return for a missing link or a closed page leaves all three
// untouched.
bool TFDriverHoursPage::SendHoursAdd(TDateTime start, TDateTime finish, bool withFinish, TDateTime bS, TDateTime bF,
                                     bool split, QString *status, QString *reason, QList<bool> *taken)
{
    TFQivP *link = Host()->Link();
    if (!link)
        return false;
    const QString driver = Host()->DriverNumberText();
    const TDateTime day = FromQDate(Day());
    // A finish before its start ends on the next day.
    auto at = [&](TDateTime t, TDateTime from) {
        TDateTime v = day + TimeOf(t);
        if (from >= 0 && TimeOf(t) < TimeOf(from))
            v += 1;
        return DateTimeToAttr(v);
    };
    link->InitXML(QStringLiteral("qiv"));
    pugi::xml_node root = link->xml.document_element();
    auto add = [&] {
        pugi::xml_node n = root.append_child("drhours");
        SetAttr(n, "command", "add");
        SetAttr(n, "drno", driver);
        return n;
    };
    // The gap between the two records is the break, so no break minutes are sent. A day from 08:00
    // to 17:00 with a break from 12:00 to 12:30 becomes 08:00 to 12:00 and 12:30 to 17:00.
    if (split) {
        pugi::xml_node a = add();
        SetAttr(a, "start", at(start, -1));
        SetAttr(a, "finish", at(bS, start));
        SetAttr(a, "rego", dhRego->text());
        pugi::xml_node b = add();
        SetAttr(b, "start", at(bF, start));
        if (withFinish)
            SetAttr(b, "finish", at(finish, start));
        SetAttr(b, "rego", dhRego->text());
    } else {
        pugi::xml_node a = add();
        SetAttr(a, "start", at(start, -1));
        if (withFinish)
            SetAttr(a, "finish", at(finish, start));
        SetAttr(a, "rego", dhRego->text());
        SetAttr(a, "break", dhBreak->text());
    }
    QPointer<TFDriverHoursPage> self(this);
    // Must be taken before sending, because link->xml holds the reply afterwards and the request
    // is needed to match the answers to the records.
    const TSentSections sent = RequestSent(link->xml);
    // Every record sent (a split sends two) must come back, not refused.
    const TReplyJudgement j = SendAndJudge(*link, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::Section);
    if (!self || !Alive())
        return false;
    taken->clear();
    for (const TReplyJudgement &each : JudgeEachSection(sent, link->xml, j.index >= 0 || j.ok, false, TReplyContract::Section))
        taken->append(each.ok);
    if (j)
        return true;
    *status = j.index < 0 ? QStringLiteral("LOST") : GetAttrText(j.node, "STATUS");
    *reason = j.reason;
    return false;
}

// Adds the typed hours. A record with the same start is deleted first and put back if the add is
// refused. The table and totals are then read again from the server, not patched by hand.
void TFDriverHoursPage::HoursAddClick()
{
    TDateTime start = 0, finish = 0, bS = 0, bF = 0;
    // Stops at the first box that cannot be read, before anything is sent, and selects its text
    // for retyping.
    for (auto [box, t] : {std::pair{dhStart, &start}, std::pair{dhFinish, &finish}, std::pair{bStart, &bS},
                          std::pair{bFinish, &bF}}) {
        if (!ReadTimeBox(box, t, true)) {
            box->setFocus();
            box->selectAll();
            return;
        }
    }
    if (!Host())
        return;
    TFQivP *link = Host()->Link();
    if (!link)
        return;
    const QString driver = Host()->DriverNumberText();
    // The record the add replaces, kept so a refused add can put it back.
    std::optional<TDriverHoursRecord> replaced;
    // Looks for a record to replace when no break times are typed. Starts are compared by day and
    // by hour and minute, so seconds make no difference.
    if (bStart->text().isEmpty() && bFinish->text().isEmpty()) {
        for (const TDriverHoursRecord &h : records)
            if (DateOf(h.start) == FromQDate(Day()) && TimeToHHMM(h.start) == TimeToHHMM(start))
                replaced = h;
        if (replaced) {
            link->InitXML(QStringLiteral("qiv"));
            pugi::xml_node d = link->xml.document_element().append_child("drhours");
            SetAttr(d, "command", "delete");
            SetAttr(d, "drno", driver);
            SetAttr(d, "start", DateTimeToAttr(OnDay(start)));
            QPointer<TFDriverHoursPage> self(this);
            const TReplyJudgement j = SendAndJudge(*link, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::RefusalOnly);
            if (!self || !Alive())
                return;
            if (!j) {
                // The record stays as it was: nothing is added over it.
                dhStart->setFocus();
                ShowErrorMessage(RefusalText(QStringLiteral("Failed to add driver hours: the times they replace "
                                                            "could not be deleted."),
                                             j.reason));
                return;
            }
        }
    }
    const bool split = bS > 0 && bF > 0;
    // Goes by the text and not the value, because a finish at midnight reads as 0. For a start of
    // 18:00 and a finish of 00:00 this is true, and the finish is sent as midnight of the next
    // day.
    const bool withFinish = !dhFinish->text().trimmed().isEmpty();
    QString status, reason;
    QList<bool> taken;
    QPointer<TFDriverHoursPage> self(this);
    const bool added = SendHoursAdd(start, finish, withFinish, bS, bF, split, &status, &reason, &taken);
    if (!self || !Alive())
        return;
    // Nothing has to be put back here: a split needs break times, and with those typed no record
    // was deleted beforehand.
    if (!added && split && taken.contains(true)) {
        // One half of the day was stored: the list shows what the server
        // now holds, and the half not added is named.
        LoadDriverHours();
        if (!self || !Alive())
            return;
        ShowDriverHoursTotal();
        dhStart->setFocus();
        ShowErrorMessage(RefusalText(taken.value(0) ? QStringLiteral("The driver hours before the break were added, but "
                                                                     "those after it were not.")
                                                    : QStringLiteral("The driver hours after the break were added, but "
                                                                     "those before it were not."),
                                     reason));
        return;
    }
    if (!added) {
        // If this succeeds no reload is needed, since the table still shows the record from before
        // the delete. If it fails, the reload below takes the record off the page.
        if (replaced) {
            // Put back the record the refused add would have replaced.
            link->InitXML(QStringLiteral("qiv"));
            pugi::xml_node a = link->xml.document_element().append_child("drhours");
            SetAttr(a, "command", "add");
            SetAttr(a, "drno", driver);
            SetAttr(a, "start", DateTimeToAttr(replaced->start));
            if (replaced->finish > 0)
                SetAttr(a, "finish", DateTimeToAttr(replaced->finish));
            SetAttr(a, "rego", replaced->rego);
            SetAttr(a, "break", QString::number(replaced->dhBreak));
            const TReplyJudgement back = SendAndJudge(*link, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::Section);
            if (!self || !Alive())
                return;
            if (!back) {
                // The list shows what the server now holds, without them.
                ShowErrorMessage(RefusalText(QStringLiteral("The driver hours that were replaced could not be put "
                                                            "back."),
                                             back.reason));
                LoadDriverHours();
                if (!self || !Alive())
                    return;
                ShowDriverHoursTotal();
            }
        }
        // Judged above by the one judgement; the status word only chooses the text.
        if (status == QLatin1String("LOST")) {
            ShowErrorMessage(RefusalText(QStringLiteral("Failed to add driver hours"), reason));
        } else if (status.compare(QLatin1String("FAILED"), Qt::CaseInsensitive) != 0) {
            dhStart->setFocus();
            ShowErrorMessage(QStringLiteral("Failed to add driver hours ") + reason);
        } else {
            dhStart->setFocus();
            ShowErrorMessage(RefusalText(
                QStringLiteral("Failed to write these times. \rMaybe another time has been entered with the same start?"),
                reason));
        }
        return;
    }
    LoadDriverHours();
    if (!self || !Alive())
        return;
    ShowDriverHoursTotal();
    // Clearing the start also turns Add off through EditStateChanged, so the same hours are not
    // sent again by a second click.
    for (QLineEdit *e : {dhStart, dhFinish, dhRego, dhBreak, bStart, bFinish})
        e->clear();
    Faults->clear();
    Image1->hide();
}

// Deletes the selected record, then reloads the hours and totals while job and stop rows stay as
// they are.
void TFDriverHoursPage::HoursDeleteClick()
{
    QTreeWidgetItem *it = ListView2->currentItem();
    if (!it || !it->isSelected()) {
        HoursDelete->setEnabled(false);
        return;
    }
    const int index = it->data(0, Qt::UserRole).toInt();
    if (index < 0 || index >= int(records.size()))
        return;
    TFQivP *link = Host()->Link();
    if (!link)
        return;
    link->InitXML(QStringLiteral("qiv"));
    pugi::xml_node d = link->xml.document_element().append_child("drhours");
    SetAttr(d, "command", "delete");
    SetAttr(d, "drno", Host()->DriverNumberText());
    // The start comes from the stored record and not from dhStart, so text typed since the
    // selection cannot change which record is deleted.
    SetAttr(d, "start", DateTimeToAttr(records[size_t(index)].start, true));
    QPointer<TFDriverHoursPage> self(this);
    const TReplyJudgement j = SendAndJudge(*link, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::Section);
    if (!self || !Alive())
        return;
    // No section of the reply could be judged, so the focus stays where it is. A refusal by the
    // server is handled next and moves it to the start box.
    if (!j && j.index < 0) {
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to delete driver hours"), j.reason));
        return;
    }
    // A refusal, whatever its word.
    if (!j) {
        dhStart->setFocus();
        ShowErrorMessage(QStringLiteral("Failed to delete this time. \r") + j.reason);
        return;
    }
    LoadDriverHours();
    if (!self || !Alive())
        return;
    ShowDriverHoursTotal();
}

// Checks the rostered start and saves it when the box is left. It returns false for an unreadable
// time or a failed save, and true when there is no link or the page has gone, as nothing more can
// be done then. An empty box is sent too and clears the stored time.
bool TFDriverHoursPage::Edit3Exit()
{
    TDateTime t = 0;
    if (!Edit3->text().trimmed().isEmpty() && !ReadTimeBox(Edit3, &t, true))
        return false;
    TFQivP *link = Host() ? Host()->Link() : nullptr;
    if (!link)
        return true;
    int hh = 0, mm = 0, ss = 0;
    DecodeTime(t, &hh, &mm, &ss);
    link->InitXML(QStringLiteral("qiv"));
    pugi::xml_node r = link->xml.document_element().append_child("setrosteredtime");
    SetAttr(r, "command", "setrostered");
    SetAttr(r, "driver", QString::number(Host()->CurrentDriver()));
    // The time is sent as hours times 100 plus minutes, so 07:45 becomes 745. Zero stands for no
    // rostered time.
    SetAttr(r, "starttime", QString::number(t > 0 ? hh * 100 + mm : 0));
    QPointer<TFDriverHoursPage> self(this);
    const TReplyJudgement j = SendAndJudge(*link, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::Section);
    if (!self || !Alive())
        return true;
    if (j) {
        // The copy in memory changes only after the server has accepted the time, so
        // ResetDriverHours goes on showing the old one after a refusal.
        if (TdriverDetails *d = DriverListHandler ? DriverListHandler->GetDriverDetails(Host()->CurrentDriver()) : nullptr)
            d->drRosteredStartTime = t > 0 ? EncodeTime(hh, mm) : 0;
        return true;
    }
    // A reason given in the reply itself is shown as it stands; otherwise the text is built from
    // the judgement's own reason.
    if (j.node && j.node.attribute("reason"))
        ShowErrorMessage(QStringLiteral("Failed to update driver rostered start time\r") + GetAttrText(j.node, "reason"));
    else
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to update driver details. Please try again"), j.reason));
    return false;
}
