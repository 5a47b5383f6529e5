/*
 * Runs the split dialog with a column per driver and a row per service line, one leg of the job at
 * a time. LoadJob must fetch the job before the dialog is shown; showEvent then makes the columns
 * and copies each stop's split values into visibleStops. Leg n runs from stop n to stop n + 1 and
 * takes its values from the latter. The boxes are only a view: ShowLeg fills them from
 * visibleStops and RunLegExit writes them back, which must happen before the leg changes, a column
 * goes or the split is recorded.
 */
#include "screens/split/TFDriverSplitJobAdvanced.h"

#include "commands/DespatchRequest.h"
#include "core/ReplyJudgement.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/TFQivP.h"
#include "core/TextHelpers.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "model/TDriverListHandler.h"
#include "model/TListJob.h"
#include "model/TQivJob.h"
#include "model/TService.h"
#include "model/TStop.h"
#include "model/TdriverDetails.h"
#include "platform/MessageDialog.h"
#include "screens/common/ScreenPlacement.h"
#include "screens/common/TDialogFields.h"
#include "screens/split/SplitDialogs.h"
#include "screens/jobmodify/JobEditSession.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <QToolButton>

namespace {

// A driver's column: its boxes hold a share of eight characters ("30%+5.00")
// whole.
constexpr int ColumnWidth = 66;
constexpr int ColumnStep = ColumnWidth + 7;
constexpr int LegWidth = 267;
constexpr int StopBoxLeft = 64;
constexpr int DriverAreaLeft = 375;
constexpr int DriverAreaTop = 196;

// The animated move between legs: steps of pixels, each after a pause.
struct AnimationPhase {
    int steps;
    int pixels;
    int pauseMs;
};
// Adds up to exactly one LegWidth: 40 * 5 + 30 * 2 + 15 * 1 - 8 * 1 = 267. The strip runs 8 pixels
// too far and eases back; a change to one phase must be balanced by another, or the stops drift
// off their places with each move.
constexpr AnimationPhase Phases[] = {{40, 5, 2}, {30, 2, 2}, {15, 1, 5}, {8, -1, 15}};
constexpr int PhaseCount = int(sizeof(Phases) / sizeof(Phases[0]));

int ServiceTop(int row)
{
    return 56 + 27 * row;
}

QLabel *ValueLabel(QWidget *parent, const char *name, int x, int y, int width = 130)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(x, y, width, 18);
    return l;
}

void CaptionLabel(QWidget *parent, const QString &text, int x, int y)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(x, y, 110, 18);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

QString Stamp(TDateTime t)
{
    return t > 0 ? TimeStampText(t) : QString();
}

QString DisplayNumber(int drno)
{
    return DriverListHandler ? DriverListHandler->GetDriverDisplayNumber(drno) : QString::number(drno);
}

} // namespace

// Builds the widgets with a single driver column; showEvent adds the rest once the job's drivers
// are known. The plus button and the total labels are made before PlaceTrailers, which positions
// them from the number of columns.
TFDriverSplitJobAdvanced::TFDriverSplitJobAdvanced(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FDriverSplitJobAdvanced"));
    setWindowTitle(QStringLiteral("Split Job"));
    setFixedSize(888, 459);
    // Must exist before MakeColumn, which registers the exits of its boxes with it.
    fields = new TDialogFields(this);

    BuildPanel();

    ScrollBox = new QWidget(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setGeometry(230, 4, 652, 158);
    stripContent = new QWidget(ScrollBox);
    stripContent->setGeometry(0, 0, 652, 158);

    Button1 = new QPushButton(QStringLiteral("Prev Leg"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(230, 166, 75, 25);
    Button2 = new QPushButton(QStringLiteral("Next Leg"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(230 + 652 - 75, 166, 75, 25);
    connect(Button1, &QPushButton::clicked, this, [this] { MoveLeg(-1); });
    connect(Button2, &QPushButton::clicked, this, [this] { MoveLeg(1); });

    auto *heading = new QLabel(QStringLiteral("Service Code"), this);
    heading->setGeometry(240, DriverAreaTop + 30, 130, 21);
    heading->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (int k = 0; k < SplitRowsShown; ++k) {
        serviceFields[size_t(k)] = ValueLabel(this, "", 240, DriverAreaTop + 1 + ServiceTop(k), 130);
        serviceFields[size_t(k)]->setObjectName(QStringLiteral("Service%1").arg(k));
        serviceFields[size_t(k)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setGeometry(DriverAreaLeft, DriverAreaTop, 508, 234);
    ScrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ScrollBox1->setWidgetResizable(false);
    driverContent = new QWidget;
    driverContent->resize(500, 215);
    ScrollBox1->setWidget(driverContent);

    SpeedButton1 = new QToolButton(driverContent);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("+"));
    SpeedButton1->setToolTip(QStringLiteral("Add another driver"));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    connect(SpeedButton1, &QToolButton::clicked, this, &TFDriverSplitJobAdvanced::AddDriverColumn);
    for (int k = 0; k < SplitRowsShown; ++k) {
        totals[size_t(k)] = new QLabel(driverContent);
        totals[size_t(k)]->setObjectName(QStringLiteral("TotalPerc%1").arg(k));
    }

    // Column 0: Edit11 the driver, Edit12 to Edit17 the service rows.
    TDriverSplit *first = MakeColumn(11, nullptr);
    first->EDriv->setObjectName(QStringLiteral("Edit11"));
    first->EDel->setObjectName(QStringLiteral("SpeedButton2"));
    for (int k = 0; k < SplitRowsShown; ++k) {
        first->Eserv[size_t(k)]->setObjectName(QStringLiteral("Edit%1").arg(12 + k));
        first->Eserv[size_t(k)]->setMaxLength(32767);
    }
    first->EDriv->setMaxLength(32767);
    PlaceTrailers();

    Button3 = new QPushButton(QStringLiteral("Ok"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->setGeometry(620, 432, 80, 25);
    Button5 = new QPushButton(QStringLiteral("Move Job"), this);
    Button5->setObjectName(QStringLiteral("Button5"));
    Button5->setGeometry(710, 432, 80, 25);
    Button4 = new QPushButton(QStringLiteral("Cancel"), this);
    Button4->setObjectName(QStringLiteral("Button4"));
    Button4->setGeometry(800, 432, 80, 25);
    for (QPushButton *b : {Button1, Button2, Button3, Button4, Button5})
        b->setAutoDefault(false);
    connect(Button3, &QPushButton::clicked, this, [this] { Close(false); });
    connect(Button5, &QPushButton::clicked, this, [this] { Close(true); });
    connect(Button4, &QPushButton::clicked, this, &QDialog::reject);
    fields->setCancelButton(Button4);

    for (int d = 0; d < 2; ++d) {
        anim[d].timer = new QTimer(this);
        anim[d].timer->setSingleShot(true);
        connect(anim[d].timer, &QTimer::timeout, this, [this, d] { StepAnimation(d == 0 ? -1 : 1); });
    }
    ApplyTheme(this);
}

TFDriverSplitJobAdvanced::~TFDriverSplitJobAdvanced() = default;

void TFDriverSplitJobAdvanced::BuildPanel()
{
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setGeometry(0, 0, 225, 459);
    panel->setFrameShape(QFrame::StyledPanel);
    auto *title = new QLabel(QStringLiteral("Split Job Details"), panel);
    title->setGeometry(8, 8, 210, 20);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    int y = 34;
    const int valueX = 116;
    auto row = [&](const QString &caption, const char *name) {
        if (!caption.isEmpty())
            CaptionLabel(panel, caption, 2, y);
        QLabel *l = ValueLabel(panel, name, valueX, y, 106);
        y += 21;
        return l;
    };
    // A value on the line below its caption, the panel's whole width.
    auto wide = [&](const QString &caption, const char *name) {
        CaptionLabel(panel, caption, 2, y);
        y += 18;
        QLabel *l = ValueLabel(panel, name, 8, y, 212);
        y += 21;
        return l;
    };
    JobNumber = row(QStringLiteral("Job Number :"), "JobNumber");
    JobDate = row(QStringLiteral("Job Date :"), "JobDate");
    CustomerCode = row(QStringLiteral("Customer Code :"), "CustomerCode");
    CustomerName = wide(QStringLiteral("Customer Name :"), "CustomerName");
    ReturnFlag = row(QString(), "ReturnFlag");
    ReturnFlag->setText(QStringLiteral("Return Job"));
    Caller = wide(QStringLiteral("Caller :"), "Caller");
    auto *times = new QLabel(QStringLiteral("Job Times"), panel);
    times->setGeometry(8, y + 4, 210, 20);
    times->setFont(bold);
    y += 28;
    BookedTime = row(QStringLiteral("Booked :"), "BookedTime");
    BookedBy = row(QString(), "BookedBy");
    ReadyTime = row(QStringLiteral("Ready :"), "ReadyTime");
    AllocatedTime = row(QStringLiteral("Allocated :"), "AllocatedTime");
    AllocatedBy = row(QString(), "AllocatedBy");
    PickupTime = row(QStringLiteral("Picked Up :"), "PickupTime");
    ETDTime = row(QStringLiteral("ETD Time :"), "ETDTime");
}

// Makes a column at x position left, appends it to drivers and returns a pointer that stays valid
// while the vector grows or shrinks around it, because each column is held by its own unique_ptr.
// A new column takes the hidden state of its service boxes and delete button from like; with null
// everything shows.
TFDriverSplitJobAdvanced::TDriverSplit *TFDriverSplitJobAdvanced::MakeColumn(int left, const TDriverSplit *like)
{
    auto column = std::make_unique<TDriverSplit>();
    TDriverSplit *c = column.get();
    const int index = int(drivers.size());
    auto makeBox = [&](int top) {
        auto *box = new QLineEdit(driverContent);
        box->setGeometry(left, top, ColumnWidth, 21);
        QFont f = box->font();
        f.setPointSize(8);
        box->setFont(f);
        box->setMaxLength(8);
        // A child added to a window already on screen stays invisible until it is shown
        // explicitly.
        box->show();
        return box;
    };
    c->EDel = new QToolButton(driverContent);
    c->EDel->setObjectName(QStringLiteral("EDel%1").arg(index));
    c->EDel->setGeometry(left, 5, ColumnWidth, 22);
    c->EDel->setAutoRaise(true);
    c->EDel->setText(QStringLiteral("X"));
    c->EDel->setToolTip(QStringLiteral("Delete this driver from the job"));
    c->EDel->setFocusPolicy(Qt::NoFocus);
    c->EDel->setVisible(like ? !like->EDel->isHidden() : true);
    // Finds the column by its pointer at the time of the click, since its index drops when a
    // column to its left is deleted.
    connect(c->EDel, &QToolButton::clicked, this, [this, c] {
        for (size_t i = 0; i < drivers.size(); ++i)
            if (drivers[i].get() == c)
                return DeleteDriverColumn(int(i));
    });
    c->EDriv = makeBox(30);
    c->EDriv->setObjectName(QStringLiteral("EDriv%1").arg(index));
    fields->setExit(c->EDriv, [this, c] { return DriverExit(c); });
    for (int k = 0; k < SplitRowsShown; ++k) {
        QLineEdit *box = makeBox(ServiceTop(k));
        box->setObjectName(QStringLiteral("Eserv%1_%2").arg(index).arg(k));
        if (like && like->Eserv[size_t(k)]->isHidden())
            box->hide();
        c->Eserv[size_t(k)] = box;
        fields->setExit(box, [this, box] { return ServiceExit(box); });
    }
    // Tab order: down the column, then on to the next.
    QWidget *previous = drivers.empty() ? nullptr : drivers.back()->Eserv[SplitRowsShown - 1];
    if (previous)
        setTabOrder(previous, c->EDriv);
    setTabOrder(c->EDriv, c->Eserv[0]);
    for (int k = 1; k < SplitRowsShown; ++k)
        setTabOrder(c->Eserv[size_t(k - 1)], c->Eserv[size_t(k)]);
    // Comes last: the index and the previous column for the tab order are both read from drivers
    // before this one is in it.
    drivers.push_back(std::move(column));
    return c;
}

// Puts the plus button and the totals to the right of the last column and widens the content to
// match. With 6 columns the last ends at 11 + 365 + 66 = 442, so the totals start at 456 and the
// content is 556 wide; 500 is the least. Needs at least one column, and must run after each change
// in their number.
void TFDriverSplitJobAdvanced::PlaceTrailers()
{
    const int n = int(drivers.size());
    const int shift = ColumnStep * (n - 1);
    const int after = 11 + shift + ColumnWidth;   // the last column's right edge
    SpeedButton1->setGeometry(after + 17, 30, 22, 22);
    for (int k = 0; k < SplitRowsShown; ++k)
        totals[size_t(k)]->setGeometry(after + 14, 59 + 27 * k, 90, 16);
    driverContent->resize(std::max(500, after + 114), 215);
    SpeedButton1->setEnabled(n < SplitSlots);
}

void TFDriverSplitJobAdvanced::PaintLocked()
{
    if (!locked)
        return;
    // The information colours as the tips show them: the workstation's pale
    // yellow in Classic, the theme's own in Dark Mode.
    const QPalette tips = QToolTip::palette();
    for (auto &c : drivers) {
        QPalette info = c->EDriv->palette();
        info.setColor(QPalette::Base, tips.color(QPalette::Inactive, QPalette::ToolTipBase));
        info.setColor(QPalette::Text, tips.color(QPalette::Inactive, QPalette::ToolTipText));
        c->EDriv->setPalette(info);
    }
}

void TFDriverSplitJobAdvanced::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // A theme switch colours the window: the locked boxes follow it.
    if (event->type() == QEvent::PaletteChange)
        PaintLocked();
}

// False without a job or while timeC is not set; showEvent then locks the drivers, and only the
// shares can be edited.
bool TFDriverSplitJobAdvanced::Completed() const
{
    return myJob && myJob->timeC > 0;
}

// Fetches the job, then its recorded split, over the same link. False means there is no job to
// show. A missing or refused split reply is no failure: the job's driver then gets the default
// split.
bool TFDriverSplitJobAdvanced::LoadJob(TFQivP &link, int book, int bday, int driver)
{
    newdriver = driver;
    TDateTime day = 0;
    if (!JobEditSession::DayNumberDate(bday, &day))
        return false;
    link.InitXML(QStringLiteral("qiv"));
    JobEditSession::BuildLoadRequest(link.xml.document_element(), book, day);
    if (!link.MessageQiv(QStringLiteral("booking"), 1, 1, 10))
        return false;
    // link.xml holds the request and then its reply, so the job is read out before InitXML starts
    // the next request.
    myJob = JobEditSession::JobFromLoadReply(link.xml.document_element(), day);
    if (!myJob)
        return false;
    link.InitXML(QStringLiteral("qiv"));
    BuildSplitLoadRequest(link.xml.document_element(), myJob->book, DayNumber(day));
    const bool replied = link.MessageQiv(QStringLiteral("despatch"), 1, 1, 60);
    if (!replied || !ReadSplitReply(*myJob, link.xml.document_element()))
        ApplyDefaultSplit(*myJob);
    // Runs after the split is in place, because the new driver takes the first slot still empty;
    // on an unfilled split he would land in slot 0, where the job's driver belongs.
    PlaceNewDriver(*myJob, newdriver, PrefDefaultDriverSplit);
    return true;
}

void TFDriverSplitJobAdvanced::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (shownOnce || !myJob)
        return;
    shownOnce = true;
    fields->setEnabled(false);
    const TQivJob &j = *myJob;
    // Driver columns, one per taken slot from the first.
    int filled = 0;
    // Stops at the first empty slot, so taken slots must follow each other without a gap. Slots
    // 12, 40, 0 give two columns: column 0 from the constructor and a second at 11 + 73 = 84.
    for (int i = 0; i < SplitSlots && j.multiDrno[size_t(i)] > 0; ++i) {
        if (i > 0) {
            MakeColumn(11 + ColumnStep * i, drivers.back().get());
            PlaceTrailers();
        }
        drivers[size_t(i)]->drno = j.multiDrno[size_t(i)];
        filled = i + 1;
    }
    for (auto &c : drivers)
        c->EDriv->setText(DisplayNumber(c->drno));
    // Until the job counts as completed its drivers are fixed: the numbers are read-only, which
    // also makes DriverExit pass at once, and the buttons to delete or add a column are hidden.
    if (!Completed()) {
        locked = true;
        for (auto &c : drivers) {
            c->EDriv->setReadOnly(true);
            c->EDriv->setFocusPolicy(Qt::NoFocus);
            c->EDel->hide();
        }
        PaintLocked();
        SpeedButton1->hide();
    }
    if (filled > 0) {
        ScrollBox1->ensureWidgetVisible(SpeedButton1);
        drivers[size_t(filled - 1)]->EDriv->setFocus(Qt::OtherFocusReason);
    }

    // Left panel.
    if (PrefShowOwnNo)
        JobNumber->setText(j.ownno.str().isEmpty()
                               ? QStringLiteral("%1 (%1)").arg(j.book)
                               : QStringLiteral("%1 (%2)").arg(j.ownno.str()).arg(j.book));
    else
        JobNumber->setText(QString::number(j.book));
    JobDate->setText(DateText(j.bday));
    CustomerCode->setText(j.clno.str());
    CustomerName->setText(j.cname.str());
    ReturnFlag->setVisible(j.ReturnJob);
    Caller->setText(j.caller.str());
    BookedTime->setText(Stamp(j.timeB));
    BookedBy->setText(QStringLiteral("by ") + j.optrB.str());
    ReadyTime->setText(Stamp(j.timeR));
    AllocatedTime->setText(Stamp(j.timeA));
    AllocatedBy->setText(j.timeA > 0 ? QStringLiteral("by ") + j.optrA.str() : QString());
    ETDTime->setText(Stamp(j.timeE));

    // ShowLeg reads visibleStops, so the stops are built first; the exits are switched on only
    // after the boxes hold their values.
    BuildStops();
    ShowLeg(0);
    fields->setEnabled(true);
}

// Lays the stops side by side in one long strip, box i at 64 + 267 * i. Sliding the strip by 267
// per leg therefore puts the leg's two stops at 64 and 331 in the view, whichever leg is shown.
// Three stops make it 929 wide.
void TFDriverSplitJobAdvanced::BuildStops()
{
    const TQivJob &j = *myJob;
    const int n = int(j.Stops.size());
    stripContent->resize(std::max(652, StopBoxLeft * 2 + LegWidth * n), 158);
    for (int i = 0; i < n; ++i) {
        const TStop &stop = *j.Stops[size_t(i)];
        TStopAddress box;
        box.gb = new QGroupBox(stop.SSuburb, stripContent);
        box.gb->setObjectName(QStringLiteral("Stop%1").arg(i));
        box.gb->setGeometry(StopBoxLeft + LegWidth * i, 2, 257, 153);
        QFont title = box.gb->font();
        title.setFamily(QStringLiteral("Tahoma"));
        title.setPointSize(11);
        box.gb->setFont(title);
        box.lbl = new QLabel(QStringLiteral("%1/%2").arg(i + 1).arg(n), box.gb);
        box.lbl->setGeometry(175, 4, 76, 16);
        box.lbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QFont small = box.lbl->font();
        small.setPointSize(8);
        box.lbl->setFont(small);
        for (int line = 0; line < 5; ++line) {
            auto *e = new QLineEdit(GetTextLine(stop.SAddress, line).left(30), box.gb);
            e->setGeometry(8, 27 + 24 * line, 241, 21);
            e->setMaxLength(30);
            e->setFont(small);
            e->setFrame(false);
            e->setReadOnly(true);
            e->setFocusPolicy(Qt::NoFocus);
            box.edit[size_t(line)] = e;
        }
        // The dialog edits this copy; the job itself keeps the values it was loaded with.
        box.split = TStopSplit::FromStop(j, i);
        box.gb->show();
        visibleStops.push_back(std::move(box));
    }
}

// Shows one leg, which must lie between 0 and the number of stops less 2. The pick-up time comes
// from the stop at its start, the service lines and shares from the stop at its end. With fewer
// than two stops there is no leg, so the rows are hidden and both leg buttons disabled. The boxes
// are overwritten without being saved, so RunLegExit must have run before.
void TFDriverSplitJobAdvanced::ShowLeg(int leg)
{
    currentLeg = leg;
    const int stops = int(visibleStops.size());
    if (stops < 2) {
        Button1->setEnabled(false);
        Button2->setEnabled(false);
        for (int k = 0; k < SplitRowsShown; ++k) {
            serviceFields[size_t(k)]->clear();
            totals[size_t(k)]->clear();
            for (auto &c : drivers) {
                c->Eserv[size_t(k)]->hide();
                c->Eserv[size_t(k)]->clear();
            }
        }
        return;
    }
    // Called with the exits both on and off, so the former state is put back at the end instead of
    // simply on.
    const bool wasEnabled = fields->enabled();
    fields->setEnabled(false);
    const TStop &pickup = *myJob->Stops[size_t(leg)];
    PickupTime->setText(Stamp(pickup.StopDone));
    Button1->setEnabled(leg > 0);
    Button2->setEnabled(leg < stops - 2);
    const TStop &second = *myJob->Stops[size_t(leg + 1)];
    const int lines = int(second.SServices.size());
    for (int k = 0; k < SplitRowsShown; ++k) {
        if (k < lines) {
            serviceFields[size_t(k)]->setText(second.SServices[size_t(k)]->Code.str());
            for (auto &c : drivers) {
                if (c->drno > 0)
                    c->EDriv->setText(DisplayNumber(c->drno));
                c->Eserv[size_t(k)]->show();
            }
        } else {
            serviceFields[size_t(k)]->clear();
            for (auto &c : drivers) {
                c->Eserv[size_t(k)]->hide();
                c->Eserv[size_t(k)]->clear();
            }
        }
    }
    const TStopSplit &values = visibleStops[size_t(leg + 1)].split;
    for (int i = 0; i < int(drivers.size()) && i < SplitSlots; ++i)
        for (int k = 0; k < SplitRowsShown; ++k) {
            const TSplitEntry &e = values.rows[size_t(k)][size_t(i)];
            // An entry worth nothing shows as a blank box, not as "0%". One with only a fixed part
            // does show: no percentage and -2.5 gives "0%-2.50".
            drivers[size_t(i)]->Eserv[size_t(k)]->setText(e.perc > 0 || e.fixed != 0 ? PrintField(e) : QString());
        }
    TotalPercentages();
    fields->setEnabled(wasEnabled);
}

// Saves the boxes of a leg into the stop at its end, the reverse of ShowLeg. A leg without a
// following stop is skipped, which covers a job with fewer than two stops.
void TFDriverSplitJobAdvanced::RunLegExit(int leg)
{
    if (leg < 0 || leg + 1 >= int(visibleStops.size()))
        return;
    TStopSplit &values = visibleStops[size_t(leg + 1)].split;
    for (int i = 0; i < int(drivers.size()) && i < SplitSlots; ++i)
        for (int k = 0; k < SplitRowsShown; ++k) {
            QLineEdit *box = drivers[size_t(i)]->Eserv[size_t(k)];
            TSplitEntry &e = values.rows[size_t(k)][size_t(i)];
            if (box->text().trimmed().isEmpty()) {
                // A blank box is stored as 0 with kind '%', not as the blank kind that parseField
                // gives, so a cleared share and a fresh entry compare equal.
                e = TSplitEntry{};
                continue;
            }
            // parseField has to be given a named string to pick the overload that rewrites it;
            // box->text() passed directly would only be read.
            QString text = box->text();
            e = parseField(text);
            box->setText(text);
        }
}

// Works out each row's total from all columns. TotalText also brings the texts into printed form,
// so they are written back, but only where they differ, as setText moves the cursor and drops the
// undo history. A row with a hidden box gets an empty total and keeps its boxes as they are.
void TFDriverSplitJobAdvanced::TotalPercentages()
{
    for (int k = 0; k < SplitRowsShown; ++k) {
        bool hidden = false;
        QStringList texts;
        for (auto &c : drivers) {
            hidden = hidden || c->Eserv[size_t(k)]->isHidden();
            texts << c->Eserv[size_t(k)]->text();
        }
        const QString total = TotalText(texts, hidden);
        totals[size_t(k)]->setText(total);
        if (hidden)
            continue;
        for (size_t i = 0; i < drivers.size(); ++i)
            if (drivers[i]->Eserv[size_t(k)]->text() != texts[int(i)])
                drivers[i]->Eserv[size_t(k)]->setText(texts[int(i)]);
    }
}

// Adds an empty column at the right end, up to 51. The stops need no change, since their rows hold
// all 51 positions from the start. Its drno stays 0 until DriverExit accepts a number.
void TFDriverSplitJobAdvanced::AddDriverColumn()
{
    if (int(drivers.size()) >= SplitSlots)
        return;
    const TDriverSplit *last = drivers.back().get();
    TDriverSplit *c = MakeColumn(last->EDriv->x() + ColumnStep, last);
    c->drno = 0;
    PlaceTrailers();
    ScrollBox1->ensureWidgetVisible(SpeedButton1);
    c->EDriv->setFocus(Qt::OtherFocusReason);
}

// Takes a driver out of the dialog and out of every stop. Column and position numbers must stay
// equal, so both sides close the gap: with column 1 of 4 gone, column 2 moves from x 157 to 84 and
// its values from position 2 to 1.
void TFDriverSplitJobAdvanced::DeleteDriverColumn(int column)
{
    if (column < 0 || column >= int(drivers.size()))
        return;
    if (drivers.size() == 1) {
        ShowErrorMessage(QStringLiteral("You cannot delete all drivers from a job."));
        return;
    }
    fields->setEnabled(false);
    // The leg on screen first, so that every stop holds the values shown;
    // then each driver's values follow his column.
    RunLegExit(currentLeg);
    for (auto &stop : visibleStops)
        stop.split.RemovePosition(column);
    for (size_t i = size_t(column) + 1; i < drivers.size(); ++i) {
        TDriverSplit &c = *drivers[i];
        c.EDel->move(c.EDel->x() - ColumnStep, c.EDel->y());
        c.EDriv->move(c.EDriv->x() - ColumnStep, c.EDriv->y());
        for (QLineEdit *box : c.Eserv)
            box->move(box->x() - ColumnStep, box->y());
    }
    TDriverSplit &gone = *drivers[size_t(column)];
    // The call comes from a click on gone.EDel itself, so the widgets may only be deleted once
    // control is back in the event loop. They are hidden meanwhile.
    for (QWidget *w : std::initializer_list<QWidget *>{gone.EDel, gone.EDriv})
        w->deleteLater();
    for (QLineEdit *box : gone.Eserv)
        box->deleteLater();
    gone.EDel->hide();
    gone.EDriv->hide();
    for (QLineEdit *box : gone.Eserv) {
        box->hide();
        fields->setExit(box, nullptr);
    }
    // This exit captures the column's pointer, so it must be gone before erase frees the column.
    fields->setExit(gone.EDriv, nullptr);
    drivers.erase(drivers.begin() + column);
    PlaceTrailers();
    TotalPercentages();
    fields->setEnabled(true);
}

// Accepts a driver number typed into an unlocked column. The box shows his despno, or his drno
// when that is blank, while column->drno takes drNumber, which is what CloseQuery sends.
bool TFDriverSplitJobAdvanced::DriverExit(TDriverSplit *column)
{
    if (column->EDriv->isReadOnly())
        return true;
    const QString text = column->EDriv->text().trimmed();
    TdriverDetails *d = DriverListHandler ? DriverListHandler->ValidateDriverNumber(text) : nullptr;
    if (!d) {
        ShowErrorMessage(QStringLiteral("Unable to find this driver number"));
        return false;
    }
    column->EDriv->setText(!d->despno.str().trimmed().isEmpty() ? d->despno.str() : d->drno.str());
    column->drno = d->drNumber;
    return true;
}

// Tidies one share and renews the totals. The value isn't stored in the stop yet; RunLegExit does
// that for the whole leg.
bool TFDriverSplitJobAdvanced::ServiceExit(QLineEdit *box)
{
    if (box->isReadOnly())
        return true;
    QString text = box->text();
    parseField(text);
    box->setText(text);
    TotalPercentages();
    return true;
}

// Saves the leg on screen, then moves the strip one leg. The first press starts the animation, and
// currentLeg changes only when that ends. A press during the move jumps one leg at once while the
// animation still adds its own, so it needs room for two: with 4 stops, two quick presses from leg
// 0 go to leg 1 and then end on leg 2, and a third is ignored.
void TFDriverSplitJobAdvanced::MoveLeg(int direction)
{
    RunLegExit(currentLeg);
    bool &running = direction < 0 ? movingLeft : movingRight;
    const int stops = int(visibleStops.size());
    if (!running) {
        if ((direction < 0 && currentLeg <= 0) || (direction > 0 && currentLeg >= stops - 2))
            return;
        running = true;
        StartAnimation(direction);
        return;
    }
    // Pressed again during the move: one leg further at once.
    if (direction < 0) {
        if (currentLeg == 1 || currentLeg < 1)
            return;
        SetStripOffset(stripOffset_ - LegWidth);
        ShowLeg(currentLeg - 1);
    } else {
        if (!(currentLeg + 2 < stops - 1))
            return;
        SetStripOffset(stripOffset_ + LegWidth);
        ShowLeg(currentLeg + 1);
    }
}

void TFDriverSplitJobAdvanced::StartAnimation(int direction)
{
    Animation &a = anim[direction < 0 ? 0 : 1];
    a.phase = 0;
    a.step = 0;
    a.timer->start(Phases[0].pauseMs);
}

// Makes one step and starts the timer for the next, 93 steps in all. After the last phase it shows
// the new leg and frees the direction for another move.
void TFDriverSplitJobAdvanced::StepAnimation(int direction)
{
    Animation &a = anim[direction < 0 ? 0 : 1];
    SetStripOffset(stripOffset_ + direction * Phases[a.phase].pixels);
    if (++a.step >= Phases[a.phase].steps) {
        a.step = 0;
        ++a.phase;
    }
    if (a.phase < PhaseCount) {
        a.timer->start(Phases[a.phase].pauseMs);
        return;
    }
    ShowLeg(currentLeg + direction);
    (direction < 0 ? movingLeft : movingRight) = false;
}

// A larger offset moves the content left and so shows later stops; at rest on leg n it is 267 * n,
// so 534 for leg 2.
void TFDriverSplitJobAdvanced::SetStripOffset(int offset)
{
    stripOffset_ = offset;
    stripContent->move(-offset, 0);
}

// moveJob is set first because CloseQuery chooses the skipped column by it. The focused field is
// applied next, so a driver number it refuses keeps the dialog open.
void TFDriverSplitJobAdvanced::Close(bool move)
{
    moveJob = move;
    if (!fields->applyFocused())
        return;
    if (CloseQuery())
        accept();
}

// Checks and sends the whole split, and is true only when it was recorded. It saves the leg on
// screen first, since the boxes may be newer than the stops.
bool TFDriverSplitJobAdvanced::CloseQuery()
{
    if (!myJob || !FQivP)
        return false;
    RunLegExit(currentLeg);
    std::vector<TStopSplit> stops;
    for (const auto &s : visibleStops)
        stops.push_back(s.split);
    // Has one driver per column in the order of the positions in the stops' rows, so the column to
    // skip means the same in both.
    std::vector<int> columnDrivers;
    for (const auto &c : drivers)
        columnDrivers.push_back(c->drno);
    const int skip = moveJob ? MoveJobSkippedColumn(columnDrivers, myJob->driver) : -1;
    if (PrefNoBigSplits) {
        if (const auto sum = OverHundred(stops, int(drivers.size()), skip)) {
            ShowErrorMessage(OverHundredText(*sum));
            return false;
        }
    }
    TSplitRecord record;
    record.book = myJob->book;
    record.dayNumber = DayNumber(myJob->bday);
    record.driver = myJob->driver;
    record.newdriver = newdriver;
    record.box = myJob->box.str();
    record.optr = OperatorName;
    record.columnDrivers = columnDrivers;
    record.skip = skip;
    FQivP->InitXML(QStringLiteral("qiv"));
    BuildSplitRecordRequest(FQivP->xml.document_element(), record, stops);
    // The dialog stays open with the split as typed when the server refuses
    // it: an `advancedsplit` answer must say "SUCCESS", a reply without one
    // recorded it.
    const TReplyJudgement j = SendAndJudge(*FQivP, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::StatusIfSection);
    if (j)
        return true;
    ShowErrorMessage(RefusalText(QStringLiteral("Failed to record the split"), j.reason));
    return false;
}

namespace {

// Returns the driver when the split was recorded, else 0, or whatever AskSplitWithoutDialog
// decided. The dialog leaves percent alone, as the shares are already sent. moveJob is copied even
// after Cancel, so it counts only with a result other than 0.
int RunAdvancedSplit(QPoint pt, int book, int bday, int &percent, bool &moveJob, const QString &driverText,
                     int driverNumber)
{
    moveJob = false;
    int asked = 0;
    if (AskSplitWithoutDialog(driverText, driverNumber, percent, moveJob, asked))
        return asked;
    if (!FQivP)
        return 0;
    TFDriverSplitJobAdvanced dialog;
    if (!dialog.LoadJob(*FQivP, book, bday, driverNumber))
        return 0;
    if (dialog.job().driver == driverNumber) {
        ShowErrorMessage(QStringLiteral("You can't split the job with the same driver"));
        return 0;
    }
    PlaceAtScreenPoint(&dialog, pt, false, 10);
    const bool ok = dialog.exec() == QDialog::Accepted;
    moveJob = dialog.moveJob;
    return ok ? driverNumber : 0;
}

} // namespace

int AdvancedSplitDialog(QPoint pt, TListJob *job, int &percent, bool &moveJob, const QString &driverText,
                        int driverNumber)
{
    moveJob = false;
    if (!job)
        return 0;
    // Only the key is taken: the row may go while the dialog is open.
    const int book = job->book;
    const int bday = job->bday;
    return RunAdvancedSplit(pt, book, bday, percent, moveJob, driverText, driverNumber);
}

int AdvancedSplitDialogByNumber(QPoint pt, int book, TDateTime jobDate, int &percent, bool &moveJob,
                                const QString &driverText, int driverNumber)
{
    return RunAdvancedSplit(pt, book, DayNumber(jobDate), percent, moveJob, driverText, driverNumber);
}
