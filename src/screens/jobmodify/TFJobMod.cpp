#include "screens/jobmodify/TFJobMod.h"
#include "screens/jobmodify/JobModWidgets.h"

#include "commands/CommandServices.h"
#include "commands/ScreenServices.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/LoginValues.h"
#include "core/Preferences.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "model/TAddress.h"
#include "model/TCustomer.h"
#include "model/TNote.h"
#include "model/TQivJob.h"
#include "model/TService.h"
#include "model/TStop.h"
#include "platform/MessageDialog.h"
#include "screens/common/TDialogFields.h"
#include "screens/common/UpperCaseEdit.h"
#include "screens/jobmodify/ClientJobRules.h"
#include "screens/jobmodify/TClientJobPanel.h"
#include "screens/assets/TFAssetSearch.h"
#include "screens/jobmodify/TStepAnimation.h"
#include "screens/jobmodify/TStopAddress.h"
#include "screens/lookups/TFRateSearch.h"
#include "screens/notes/TFNote.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

#include <algorithm>
#include <utility>

namespace {

using namespace JobModWidgets;
constexpr int PanelTag = 12;

QComboBox *Combo(QWidget *parent, const char *name, QRect r)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setCompleter(nullptr);
    c->setGeometry(r);
    SetTag(c, InputTag);
    return c;
}

QToolButton *StopButton(QWidget *parent, const char *name, const QString &text, const QString &hint, QRect r)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolTip(hint);
    b->setGeometry(r);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// Fixed colours of an input (the required marks, a fixed price), drawn with
// black text in every theme; an invalid colour gives the theme's colours back.
void Paint(QWidget *w, const QColor &c)
{
    w->setStyleSheet(c.isValid() ? QStringLiteral("background: %1; color: black;").arg(c.name()) : QString());
}

QString TextOrEmpty(TDateTime t) { return t > 0 ? TimeStampText(t) : QString(); }

} // namespace

TFJobMod::TFJobMod(const JobModVariant &variant, QWidget *parent)
    : QDialog(parent), session(JobModSettings::FromPreferences()), variant_(variant)
{
    setObjectName(QStringLiteral("FJobMod"));
    setWindowTitle(variant_.caption);
    setModal(true);
    setFixedSize(variant_.size);
    session.stopCap = variant_.stopCap;
    fields_ = new TDialogFields(this);
    anim_ = new TStepAnimation(this);
    anim2_ = new TStepAnimation(this);
    NextFieldTimer.setInterval(10);
    NextFieldTimer.setSingleShot(true);
    RepriceTimer.setInterval(variant_.repriceTimerMs);
    connect(&NextFieldTimer, &QTimer::timeout, this, &TFJobMod::NextFieldTimerTimer);
    connect(&RepriceTimer, &QTimer::timeout, this, &TFJobMod::RepriceTimerTimer);
    // An OK put off while the link served another request is pressed again
    // once the link is free.
    linkWait_.setInterval(50);
    connect(&linkWait_, &QTimer::timeout, this, [this] {
        if (FQivP && FQivP->busy)
            return;
        linkWait_.stop();
        if (okWaiting_) {
            okWaiting_ = false;
            Button3Click();
        }
    });
    BuildForm();
    if (variant_.ombrelRules) {
        BuildOmbrelFields();
        session.keepCopiedStops = true;
        session.addropRecode = false;
        session.shortChangeNote = true;
        session.plainCubics = true;
        JobModSettings rules = session.settings();
        rules.clearAllSecondary = false;
        session.setSettings(rules);
    } else if (variant_.quelmRules) {
        BuildQuelmFields();
        session.keepCopiedStops = true;
        session.addropRecode = false;
        session.clientChangeNote = true;
        JobModSettings rules = session.settings();
        rules.clearAllSecondary = false;
        rules.clearExtras = false;
        rules.addLegsClearService = false;
        rules.usa = false;
        session.setSettings(rules);
    } else if (IsClientSite()) {
        BuildClientForm();
    }
    fields_->setCancelButton(Button4);
    if (variant_.themed)
        ApplyTheme(this);
}

TFJobMod::~TFJobMod()
{
    delete rateSearch.data();
    visibleStops.clear();
}

bool TFJobMod::IsClientSite() const
{
    const JobModVariantKind k = variant_.kind;
    return k == JobModVariantKind::Wyt || k == JobModVariantKind::Daro || k == JobModVariantKind::Jov;
}

// ---- The form ----

void TFJobMod::BuildClientForm()
{
    const bool wyt = variant_.kind == JobModVariantKind::Wyt;
    clientPanel = new TClientJobPanel(*this, *fields_, this);
    session.clientStops = true;
    session.clientZeroesNewLine = wyt;
    clientPanel->LayOutDialog();
    if (wyt) {
        Button10->setText(QStringLiteral("Change Advanced Time"));
        Button10->resize(170, Button10->height());
        IncHeading->setText(QStringLiteral("Driver Pay"));
        if (auto *q = findChild<QLabel *>(QStringLiteral("QtyHeading")))
            q->setText(QStringLiteral("Customer Qty"));
    }
}

void TFJobMod::BuildForm()
{
    BuildLeftPanel();
    BuildStrip();
    BuildJobFields();
    BuildServiceLines();
    BuildButtons();
    JobFieldExits();
}

void TFJobMod::BuildLeftPanel()
{
    JobDetails = new QGroupBox(QStringLiteral("Job Details"), this);
    JobDetails->setObjectName(QStringLiteral("JobDetails"));
    JobDetails->setGeometry(4, 4, 228, height() - 8);
    SetTag(JobDetails, PanelTag);
    QWidget *p = JobDetails;
    const int lx = 8, lw = 112, vx = 120, vw = 102;
    Label(p, "Label1", QStringLiteral("Job Number :"), QRect(lx, 28, lw, 20));
    JobNumber = Label(p, "JobNumber", QString(), QRect(vx, 28, vw, 20));
    Label(p, "Label2", QStringLiteral("Job Date :"), QRect(lx, 52, lw, 20));
    JobDate = Label(p, "JobDate", QString(), QRect(vx, 52, vw, 20));
    Label(p, "Label3", QStringLiteral("Customer Code :"), QRect(lx, 76, lw, 20));
    CustomerCode = Label(p, "CustomerCode", QString(), QRect(vx, 76, 80, 20));
    SpeedButton4 = StopButton(p, "SpeedButton4", QStringLiteral("..."), QStringLiteral("Change Customer"),
                              QRect(198, 75, 24, 22));
    Label(p, "Label4", QStringLiteral("Customer Name :"), QRect(lx, 100, lw, 20));
    CustomerName = Label(p, "CustomerName", QString(), QRect(lx, 122, 214, 20));
    ReturnFlag = Label(p, "ReturnFlag", QStringLiteral("Return Job"), QRect(lx, 148, 214, 20));
    ReturnFlag->hide();
    Label(p, "Label5", QStringLiteral("Job Times"), QRect(lx, 180, 214, 20));
    Label(p, "Label6", QStringLiteral("Booked :"), QRect(lx, 204, lw, 20));
    BookedTime = Label(p, "BookedTime", QString(), QRect(vx, 204, vw, 20));
    BookedBy = Label(p, "BookedBy", QString(), QRect(vx, 226, vw, 20));
    Label(p, "Label7", QStringLiteral("Ready :"), QRect(lx, 252, lw, 20));
    ReadyTime = Label(p, "ReadyTime", QString(), QRect(vx, 252, vw, 20));
    Label(p, "Label8", QStringLiteral("Allocated :"), QRect(lx, 276, lw, 20));
    AllocatedTime = Label(p, "AllocatedTime", QString(), QRect(vx, 276, vw, 20));
    AllocatedBy = Label(p, "AllocatedBy", QString(), QRect(vx, 298, vw, 20));
    Label(p, "Label9", QStringLiteral("Picked Up :"), QRect(lx, 324, lw, 20));
    PickupTime = Label(p, "PickupTime", QString(), QRect(vx, 324, vw, 20));
    Label(p, "Label10", QStringLiteral("ETD Time :"), QRect(lx, 348, lw, 20));
    ETDTime = Label(p, "ETDTime", QString(), QRect(vx, 348, vw, 20));
}

void TFJobMod::BuildStrip()
{
    ScrollBox = new QFrame(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setGeometry(238, 6, 652, 172);
    SetTag(ScrollBox, PanelTag);

    LegButtons = new QWidget(this);
    LegButtons->setObjectName(QStringLiteral("LegButtons"));
    LegButtons->setGeometry(238, 182, 652, 28);
    QWidget *p = LegButtons;
    Button1 = Button(p, "Button1", QStringLiteral("Prev Leg"), QRect(0, 0, 84, 26));
    Button2 = Button(p, "Button2", QStringLiteral("Next Leg"), QRect(568, 0, 84, 26));
    Button1->setFocusPolicy(Qt::NoFocus);
    Button2->setFocusPolicy(Qt::NoFocus);
    Button7 = StopButton(p, "Button7", QStringLiteral("+"), QStringLiteral("Add a stop before"), QRect(92, 0, 28, 26));
    Button8 = StopButton(p, "Button8", QStringLiteral("Delete"), QStringLiteral("Delete this stop"),
                         QRect(124, 0, 60, 26));
    SpeedButton1 = StopButton(p, "SpeedButton1", QStringLiteral(">>"), QStringLiteral("Move this stop to the right"),
                              QRect(188, 0, 36, 26));
    Button5 = StopButton(p, "Button5", QStringLiteral("+"), QStringLiteral("Add a stop before"), QRect(332, 0, 28, 26));
    SpeedButton2 = StopButton(p, "SpeedButton2", QStringLiteral("<<"), QStringLiteral("Move this stop to the left"),
                              QRect(364, 0, 36, 26));
    Button9 = StopButton(p, "Button9", QStringLiteral("Delete"), QStringLiteral("Delete this stop"),
                         QRect(404, 0, 60, 26));
    Button6 = StopButton(p, "Button6", QStringLiteral("+"), QStringLiteral("Add a stop after"), QRect(468, 0, 28, 26));

    connect(Button1, &QPushButton::clicked, this, &TFJobMod::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TFJobMod::Button2Click);
    using Kind = JobEditSession::AddStopKind;
    connect(Button7, &QToolButton::clicked, this, [this] { AddStopClick(Kind::BeforeLeft); });
    connect(Button5, &QToolButton::clicked, this, [this] { AddStopClick(Kind::BeforeRight); });
    connect(Button6, &QToolButton::clicked, this, [this] { AddStopClick(Kind::AfterRight); });
    connect(Button8, &QToolButton::clicked, this, [this] { DeleteStopClick(true); });
    connect(Button9, &QToolButton::clicked, this, [this] { DeleteStopClick(false); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SwapStopsClick(true); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SwapStopsClick(false); });
}

void TFJobMod::BuildJobFields()
{
    const int x0 = 238;
    CallerLabel = Label(this, "CallerLabel", QStringLiteral("Caller :"), QRect(x0, 216, 92, 22));
    Caller = Edit(this, "Caller", QRect(x0 + 94, 216, 150, 22));
    Caller->setMaxLength(16);
    callerReq = Label(this, "callerReq", QStringLiteral("*"), QRect(x0 + 246, 216, 10, 22));
    BarcodeLabel = Label(this, "BarcodeLabel", QStringLiteral("Barcode :"), QRect(x0, 242, 92, 22));
    barcode = Edit(this, "barcode", QRect(x0 + 94, 242, 150, 22));
    barcode->setMaxLength(16);
    VehicleLabel = Label(this, "VehicleLabel", QStringLiteral("Vehicle Code :"), QRect(x0, 242, 92, 22));
    vehicleCode = Edit(this, "vehicleCode", QRect(x0 + 94, 242, 150, 22));
    vehicleCode->setMaxLength(10);
    VehicleLabel->hide();
    vehicleCode->hide();
    for (QLineEdit *e : {Caller, barcode, vehicleCode})
        KeepUpperCase(e);
    Label(this, "WeightLabel", QStringLiteral("Weight :"), QRect(x0, 268, 56, 22));
    Weight = Edit(this, "Weight", QRect(x0 + 58, 268, 56, 22));
    Label(this, "PiecesLabel", QStringLiteral("Pieces :"), QRect(x0 + 120, 268, 52, 22));
    Pieces = Edit(this, "Pieces", QRect(x0 + 174, 268, 50, 22));
    SpeedButton3 = StopButton(this, "SpeedButton3", QStringLiteral("Cu"), QStringLiteral("Cubic Calculator"),
                              QRect(x0 + 228, 268, 28, 22));

    const int x1 = x0 + 264;
    Ref1Label = Label(this, "Ref1Label", QStringLiteral("Reference 1 :"), QRect(x1, 216, 110, 22));
    REF1 = Combo(this, "REF1", QRect(x1 + 112, 216, 160, 22));
    ref1Req = Label(this, "ref1Req", QStringLiteral("*"), QRect(x1 + 274, 216, 10, 22));
    Ref2Label = Label(this, "Ref2Label", QStringLiteral("Reference 2 :"), QRect(x1, 242, 110, 22));
    REF2 = Combo(this, "REF2", QRect(x1 + 112, 242, 160, 22));
    ref2Req = Label(this, "ref2Req", QStringLiteral("*"), QRect(x1 + 274, 242, 10, 22));
    OwnnoLabel = Label(this, "OwnnoLabel", QStringLiteral("Own Number :"), QRect(x1, 268, 110, 22));
    OWNNO = Combo(this, "OWNNO", QRect(x1 + 112, 268, 160, 22));
    ownnoreq = Label(this, "ownnoreq", QStringLiteral("*"), QRect(x1 + 274, 268, 10, 22));
    reqlbl1 = Label(this, "reqlbl1", QStringLiteral("*"), QRect(x0, 294, 10, 18));
    reqlbl2 = Label(this, "reqlbl2", QStringLiteral("- required"), QRect(x0 + 12, 294, 90, 18));
    for (QLabel *l : {callerReq, ref1Req, ref2Req, ownnoreq, reqlbl1, reqlbl2})
        l->hide();
}

void TFJobMod::BuildServiceLines()
{
    const int x0 = 238, y0 = 314;
    Label(this, "CodeHeading", QStringLiteral("Code"), QRect(x0, y0, 90, 18));
    Label(this, "DescHeading", QStringLiteral("Description"), QRect(x0 + 94, y0, 190, 18));
    Label(this, "QtyHeading", QStringLiteral("Quantity"), QRect(x0 + 288, y0, 110, 18));
    Label(this, "ExHeading", QStringLiteral("Amount Ex"), QRect(x0 + 402, y0, 120, 18));
    IncHeading = Label(this, "IncHeading", QStringLiteral("Amount Inc"), QRect(x0 + 526, y0, 120, 18));
    for (int i = 0; i < 6; ++i) {
        const int y = y0 + 20 + 24 * i;
        const auto n = [i](const char *base) { return QByteArray(base) + QByteArray::number(i); };
        Code[size_t(i)] = Edit(this, n("Code").constData(), QRect(x0, y, 90, 22));
        Description[size_t(i)] = Edit(this, n("Description").constData(), QRect(x0 + 94, y, 190, 22), true);
        Qty[size_t(i)] = Edit(this, n("Qty").constData(), QRect(x0 + 288, y, 110, 22));
        AmountEx[size_t(i)] = Edit(this, n("AmountEx").constData(), QRect(x0 + 402, y, 120, 22), true);
        AmountInc[size_t(i)] = Edit(this, n("AmountInc").constData(), QRect(x0 + 526, y, 120, 22), true);
        for (QLineEdit *e : {AmountEx[size_t(i)], AmountInc[size_t(i)]})
            e->setAlignment(Qt::AlignRight);
        TModService &line = serviceFields[size_t(i)];
        line.code = Code[size_t(i)];
        line.desc = Description[size_t(i)];
        line.qty = Qty[size_t(i)];
        line.TEx = AmountEx[size_t(i)];
        line.TInc = AmountInc[size_t(i)];
        Code[size_t(i)]->installEventFilter(this);
        connect(Code[size_t(i)], &QLineEdit::textEdited, this, [this, i] { Code0Change(i); });
        fields_->setExit(Code[size_t(i)], [this, i] { return Code0Exit(i); });
        fields_->setExit(Qty[size_t(i)], [this, i] { return Qty0Exit(i); });
        fields_->setExit(AmountEx[size_t(i)], [this, i] { return AmountEx0Exit(i); });
        fields_->setExit(AmountInc[size_t(i)], [this, i] { return AmountInc0Exit(i); });
    }
    const int yt = y0 + 20 + 24 * 6 + 4;
    man0 = new QCheckBox(QStringLiteral("Manually Override Pricing"), this);
    man0->setObjectName(QStringLiteral("man0"));
    man0->setGeometry(x0, yt, 220, 22);
    connect(man0, &QCheckBox::clicked, this, &TFJobMod::man0Click);
    OtherLabel = Label(this, "OtherLabel", QStringLiteral("Total Other Legs :"), QRect(x0 + 262, yt, 136, 22),
                       Qt::AlignRight | Qt::AlignVCenter);
    TOtherEx = Edit(this, "TOtherEx", QRect(x0 + 402, yt, 120, 22), true);
    TOtherInc = Edit(this, "TOtherInc", QRect(x0 + 526, yt, 120, 22), true);
    FuelLabel = Label(this, "FuelLabel", QStringLiteral("Fuel Levy :"), QRect(x0 + 262, yt + 26, 136, 22),
                      Qt::AlignRight | Qt::AlignVCenter);
    TFuelEx = Edit(this, "TFuelEx", QRect(x0 + 402, yt + 26, 120, 22), true);
    TFuelInc = Edit(this, "TFuelInc", QRect(x0 + 526, yt + 26, 120, 22), true);
    TotalLabel = Label(this, "TotalLabel", QStringLiteral("Total :"), QRect(x0 + 262, yt + 52, 136, 22),
                       Qt::AlignRight | Qt::AlignVCenter);
    TotalEx = Edit(this, "TotalEx", QRect(x0 + 402, yt + 52, 120, 22), true);
    TotalInc = Edit(this, "TotalInc", QRect(x0 + 526, yt + 52, 120, 22), true);
    for (QLineEdit *e : {TOtherEx, TOtherInc, TFuelEx, TFuelInc, TotalEx, TotalInc})
        e->setAlignment(Qt::AlignRight);

    advancedBooking = new QCheckBox(QStringLiteral("Advanced Booking"), this);
    advancedBooking->setObjectName(QStringLiteral("advancedBooking"));
    advancedBooking->setGeometry(x0, yt + 26, 180, 22);
    ReadyDateLabel = Label(this, "ReadyDateLabel", QStringLiteral("Ready Date :"), QRect(x0, yt + 52, 86, 22));
    newReadyDate = new QDateEdit(this);
    newReadyDate->setObjectName(QStringLiteral("newReadyDate"));
    newReadyDate->setGeometry(x0 + 88, yt + 52, 110, 22);
    newReadyDate->setCalendarPopup(true);
    SetTag(newReadyDate, InputTag);
    ReadyTimeLabel = Label(this, "ReadyTimeLabel", QStringLiteral("Time :"), QRect(x0 + 202, yt + 52, 44, 22));
    newReadyTime = Edit(this, "newReadyTime", QRect(x0 + 248, yt + 78, 0, 0));
    newReadyTime->setGeometry(x0 + 88, yt + 78, 70, 22);
    ReadyTimeLabel->setGeometry(x0, yt + 78, 86, 22);
    DeliveryWindowLabel = Label(this, "DeliveryWindowLabel", QStringLiteral("Delivery Window:"),
                                QRect(x0, yt + 104, 120, 22));
    deliveryWindow = Edit(this, "deliveryWindow", QRect(x0 + 122, yt + 104, 130, 22));
}

void TFJobMod::BuildButtons()
{
    const int y = height() - 34;
    Button10 = Button(this, "Button10", QStringLiteral("Change Ready Time"), QRect(238, y, 150, 28));
    Button11 = Button(this, "Button11", QStringLiteral("Set Return"), QRect(394, y, 110, 28));
    Button12 = Button(this, "Button12", QStringLiteral("Add a Note"), QRect(510, y, 110, 28));
    Button3 = Button(this, "Button3", QStringLiteral("&Ok"), QRect(684, y, 100, 28));
    Button4 = Button(this, "Button4", QStringLiteral("&Cancel"), QRect(790, y, 100, 28));
    connect(Button10, &QPushButton::clicked, this, &TFJobMod::Button10Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TFJobMod::SpeedButton3Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TFJobMod::SpeedButton4Click);
    connect(advancedBooking, &QCheckBox::clicked, this, &TFJobMod::advancedBookingClick);
    connect(Button11, &QPushButton::clicked, this, &TFJobMod::Button11Click);
    connect(Button12, &QPushButton::clicked, this, &TFJobMod::Button12Click);
    connect(Button3, &QPushButton::clicked, this, &TFJobMod::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TFJobMod::reject);
}

void TFJobMod::JobFieldExits()
{
    fields_->setExit(Caller, [this] {
        if (session.myJob)
            session.myJob->caller = Caller->text();
        return true;
    });
    // The references and own number belong to the leg's drop; on leg 0 the
    // job takes them too.
    auto refExit = [this](QComboBox *box, auto stopField, auto jobField) {
        auto exit = [this, box, stopField, jobField] {
            if (TStop *drop = session.DropStop()) {
                drop->*stopField = box->currentText();
                if (session.currentLeg == 0)
                    session.myJob.get()->*jobField = box->currentText();
            }
            return true;
        };
        fields_->setExit(box, exit);
        if (box->lineEdit())
            fields_->setExit(box->lineEdit(), exit);
    };
    refExit(REF1, &TStop::ref1, &TQivJob::ref1);
    refExit(REF2, &TStop::ref2, &TQivJob::ref2);
    refExit(OWNNO, &TStop::ownno, &TQivJob::ownno);
    fields_->setExit(vehicleCode, [this] {
        if (session.myJob)
            session.myJob->vehicle = vehicleCode->text();
        return true;
    });
    fields_->setExit(barcode, [this] {
        if (session.myJob)
            session.myJob->barcode = barcode->text();
        return true;
    });
    fields_->setExit(deliveryWindow, [this] {
        if (session.myJob)
            session.myJob->despatchNote = deliveryWindow->text();
        return true;
    });
    fields_->setExit(newReadyDate, [this] { return newReadyDateExit(); });
    fields_->setExit(newReadyTime, [this] { return newReadyTimeExit(); });
    fields_->setExit(Pieces, [this] {
        if (session.ApplyPieces(Pieces->text(), PrefUpdateOnPieceChange))
            RunPrice();
        return true;
    });
    fields_->setExit(Weight, [this] {
        if (session.ApplyWeight(Weight->text(), PrefUpdateOnWeightChange))
            RunPrice();
        return true;
    });
}

// ---- Opening ----

bool TFJobMod::LoadJobByJobNo(int book, int bday)
{
    if (!FQivP)
        return false;
    ++inRequest_;
    const bool ok = session.LoadJobByJobNo(*FQivP, book, bday);
    --inRequest_;
    return ok;
}

void TFJobMod::PrepareModify()
{
    NewJob = false;
    session.NewJob = false;
    session.KeepLoadedCopy();
    session.usernote.reset();
    session.autonote.reset();
    ++inRequest_;
    session.SetCustomer(GetCustomer(QString(session.myJob->clno)));
    --inRequest_;
    setReqs();
}

void TFJobMod::PrepareBooking(bool copied, bool keepResetCopy, const QString &caption)
{
    setWindowTitle(caption);
    NewJob = true;
    session.NewJob = true;
    if (copied && !keepResetCopy)
        session.KeepLoadedCopy();
    if (!copied) {
        session.MakeBlankJob();
        session.oldjob.reset();
    }
    session.ResetAsNewBooking(ServerNow(), OperatorName);
    if (copied && keepResetCopy)
        session.KeepLoadedCopy();
    session.usernote.reset();
    session.autonote.reset();
    if (copied) {
        ++inRequest_;
        session.SetCustomer(GetCustomer(QString(session.myJob->clno)));
        --inRequest_;
    }
    setReqs();
    Button3->setText(QStringLiteral("Book Job"));
}

void TFJobMod::setReqs()
{
    const TCustomer *c = session.customer;
    if (!c || variant_.plainJobFields)
        return;
    auto is = [](const QString &v, const char *t) { return QString::compare(v.trimmed(), QLatin1String(t), Qt::CaseInsensitive) == 0; };
    struct Req {
        const QString &value;
        QWidget *label;
        QWidget *field;
        QLabel *mark;
        bool keepOnN;
    };
    const bool yom = QString::compare(ClientCode, QStringLiteral("yom"), Qt::CaseInsensitive) == 0;
    const Req reqs[] = {{c->reqRef1, Ref1Label, REF1, ref1Req, false},
                        {c->reqref2, Ref2Label, REF2, ref2Req, false},
                        {c->reqCaller, CallerLabel, Caller, callerReq, false},
                        {c->reqOwnno, OwnnoLabel, OWNNO, ownnoreq, yom}};
    for (const Req &r : reqs) {
        if (is(r.value, "N") && !r.keepOnN) {
            r.label->hide();
            r.field->hide();
        } else if (is(r.value, "Y")) {
            r.mark->show();
            reqlbl1->show();
            reqlbl2->show();
        }
    }
    if (!Ref1Label->isHidden() && !c->ref1name.isEmpty())
        Ref1Label->setText(c->ref1name + QStringLiteral(" :"));
    if (!Ref2Label->isHidden() && !c->ref2name.isEmpty())
        Ref2Label->setText(c->ref2name + QStringLiteral(" :"));
}

void TFJobMod::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    FormShow();
    // Activation may not be reported (no window manager): the first
    // activation's work is queued here too, and runs once.
    QTimer::singleShot(0, this, [this] {
        if (!activatedOnce_)
            FormActivate();
    });
}

bool TFJobMod::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate && shown_)
        QTimer::singleShot(0, this, [this] { FormActivate(); });
    return QDialog::event(event);
}

void TFJobMod::moveEvent(QMoveEvent *event)
{
    QDialog::moveEvent(event);
    if (rateSearch)
        rateSearch->Move(false);
    if (clientPanel && clientPanel->AssetSearch())
        clientPanel->AssetSearch()->Move(false);
}

QString TFJobMod::SuburbTitleOf(const TStop &s) const
{
    if (!UsaSettings)
        return s.SSuburb;
    return session.SuburbTitle(s.SSuburb, s.SCode);
}

void TFJobMod::FormShow()
{
    TQivJob &job = *session.myJob;
    processExits = false;
    runningPrice = false;
    man0->setChecked(false);
    man0->setVisible(variant_.kind == JobModVariantKind::Wyt || (PrefAllowPriceOverride && variant_.overrideBox) ||
                     variant_.ombrelRules);
    VehicleLabel->setVisible(PrefVehicleCodeOnJobMod);
    vehicleCode->setVisible(PrefVehicleCodeOnJobMod);
    vehicleCode->clear();

    if (NewJob) {
        newReadyTime->setText(TimeText(ServerNow()));
        newReadyDate->setDate(QDate::currentDate());
        Button10->hide();
        for (QWidget *w : {static_cast<QWidget *>(ReadyDateLabel), static_cast<QWidget *>(ReadyTimeLabel),
                           static_cast<QWidget *>(newReadyTime), static_cast<QWidget *>(newReadyDate)})
            w->hide();
        deliveryWindow->clear();
    } else {
        advancedBooking->hide();
        Button10->setVisible(!variant_.quelmRules);
        for (QWidget *w : {static_cast<QWidget *>(ReadyDateLabel), static_cast<QWidget *>(ReadyTimeLabel),
                           static_cast<QWidget *>(newReadyTime), static_cast<QWidget *>(newReadyDate),
                           static_cast<QWidget *>(deliveryWindow), static_cast<QWidget *>(DeliveryWindowLabel)})
            w->hide();
    }
    if (!PrefChangeCustomerCode || variant_.ombrelRules)
        SpeedButton4->hide();
    // Ombrel locks every completed job, docket or not.
    const bool docketLocked = job.timeC > 0 && (fromDocket || variant_.plainJobFields);
    // A completed job's stops stay as they are in the client dialogs.
    if (docketLocked || (IsClientSite() && job.timeC > 0)) {
        for (QWidget *w : std::initializer_list<QWidget *>{Button10, Button11, Button7, Button8, SpeedButton1, Button5,
                                                           SpeedButton2, Button9, Button6, SpeedButton4})
            w->hide();
    }
    if (UsaSettings && !variant_.quelmRules) {
        for (QWidget *w : std::initializer_list<QWidget *>{IncHeading, TOtherInc, TotalInc, TFuelInc})
            w->hide();
    }
    if (FollowOnsGenerated && !variant_.plainJobFields) {
        // A docket's return stays as it is.
        Button11->setVisible(session.StopCount() == 2 && !docketLocked);
    } else {
        ReturnFlag->setVisible(job.ReturnJob);
        Button11->setText(job.ReturnJob ? QStringLiteral("Unset Return") : QStringLiteral("Set Return"));
    }
    if (NewJob) {
        JobNumber->setText(QStringLiteral("NEW JOB"));
        BarcodeLabel->setVisible(PrefallowBarcodeEntryOnNewJobs);
        barcode->setVisible(PrefallowBarcodeEntryOnNewJobs);
        barcode->clear();
    } else {
        BarcodeLabel->hide();
        barcode->hide();
        JobNumber->setText(JobEditSession::JobNumberText(job.book, QString(job.ownno), PrefShowOwnNo));
    }
    JobDate->setText(DateText(job.bday));
    CustomerCode->setText(QString(job.clno));
    CustomerName->setText(QString(job.cname));
    Caller->setText(QString(job.caller));
    vehicleCode->setText(QString(job.vehicle));
    REF1->setEditText(QString(job.ref1));
    REF2->setEditText(QString(job.ref2));
    OWNNO->setEditText(QString(job.ownno));
    Pieces->setText(QString::number(job.pieces));
    Weight->setText(QString::number(job.weight));
    Button11->setEnabled(session.StopCount() < 3);

    TotalEx->clear();
    TotalInc->clear();
    if (variant_.ombrelRules) {
        CallerText->setText(QString(job.caller));
        VehicleText->setText(QString(job.vehicle));
        // No allocation, no driver pay.
        for (QWidget *w : std::initializer_list<QWidget *>{PayHeading, PayRule, TOtherPay, TotalPay})
            w->setVisible(job.timeA > 0);
        for (QLineEdit *e : DAmountEx)
            e->setVisible(job.timeA > 0);
    } else if (variant_.quelmRules) {
        CallerText->setText(QString(job.caller));
    } else if (!IncludeLevy) {
        FuelLabel->hide();
        TFuelEx->hide();
        TFuelInc->hide();
        const int up = TFuelInc->height() + 5;
        for (QWidget *w : std::initializer_list<QWidget *>{TotalLabel, TotalEx, TotalInc})
            w->move(w->x(), w->y() - up);
    }
    BookedTime->setText(TextOrEmpty(job.timeB));
    BookedBy->setText(QStringLiteral("by ") + QString(job.optrB));
    ReadyTime->setText(TextOrEmpty(job.timeR));
    AllocatedTime->setText(TextOrEmpty(job.timeA));
    AllocatedBy->setText(job.timeA > 0 ? QStringLiteral("by ") + QString(job.optrA) : QString());
    ETDTime->setText(TextOrEmpty(job.timeE));

    boxHeight_ = PrefMarkLegPickups ? TStopAddress::HeightWithPickup : TStopAddress::HeightWithoutPickup;
    if (!PrefMarkLegPickups) {
        ScrollBox->resize(ScrollBox->width(), ScrollBox->height() - 10);
        LegButtons->move(LegButtons->x(), LegButtons->y() - 10);
    }
    InitLegs();
    if (clientPanel) {
        // No return toggle or note button here; only Wyt changes the ready time.
        Button10->setVisible(variant_.kind == JobModVariantKind::Wyt);
        Button11->hide();
        Button12->hide();
        clientPanel->FormShow();
    }
    ShowLeg(0);
    if (variant_.quelmRules) {
        drArriveTime->setFocus();
        drArriveTime->selectAll();
    } else if (variant_.ombrelRules) {
        SetOmbrelTabOrder();
        // The first enabled control of the tab order takes the focus.
        QWidget *first = Button1->isEnabled() ? static_cast<QWidget *>(Button1)
                         : Button2->isEnabled() ? static_cast<QWidget *>(Button2)
                                                : static_cast<QWidget *>(Code[0]);
        first->setFocus();
    } else if (clientPanel && clientPanel->Edit11) {
        clientPanel->Edit11->setFocus();
        clientPanel->Edit11->selectAll();
    } else if (!NewJob) {
        FocusCode0();
    } else if (PrefMarkLegPickups && PrefMarkFirstLegAsPickup && !visibleStops.empty() &&
               visibleStops.front()->pickup) {
        visibleStops.front()->pickup->setChecked(true);
        job.Stops[0]->isPickup = true;
    }
    REF1->clear();
    REF2->clear();
    OWNNO->clear();
    REF1->setEditText(session.DropStop() ? QString(session.DropStop()->ref1) : QString(job.ref1));
    REF2->setEditText(session.DropStop() ? QString(session.DropStop()->ref2) : QString(job.ref2));
    OWNNO->setEditText(session.DropStop() ? QString(session.DropStop()->ownno) : QString(job.ownno));
    processExits = true;
}

void TFJobMod::FillReferenceLists()
{
    const TCustomer *c = session.customer;
    if (!c || variant_.plainJobFields)
        return;
    const std::pair<QComboBox *, const QStringList *> lists[] = {
        {REF1, &c->references}, {REF2, &c->references2}, {OWNNO, &c->references3}};
    for (const auto &[box, items] : lists) {
        const QString text = box->currentText();
        box->clear();
        box->addItems(*items);
        box->setEditText(text);
    }
}

void TFJobMod::FormActivate()
{
    if (activating_ || finished_ || !session.myJob)
        return;
    activatedOnce_ = true;
    activating_ = true;
    TQivJob &job = *session.myJob;
    if (!NewJob || session.oldjob || !QString(job.clno).trimmed().isEmpty()) {
        FillReferenceLists();
        activating_ = false;
        return;
    }
    QString clno, name;
    const bool chosen = ScreenServices.SearchCustomer(nullptr, clno, name, 117);
    if (!chosen || clno.trimmed().isEmpty()) {
        activating_ = false;
        EndAsCancelled();
        return;
    }
    job.clno = clno.left(10);
    job.cname = name.left(30);
    CustomerCode->setText(QString(job.clno));
    CustomerName->setText(QString(job.cname));
    ++inRequest_;
    session.SetCustomer(GetCustomer(QString(job.clno)));
    --inRequest_;
    setReqs();
    FillReferenceLists();
    const TCustomer *c = session.customer;
    const QString refusal = c ? JobEditSession::CreditStatusText(QString(c->crstat)) : QString();
    if (!refusal.isEmpty()) {
        ShowErrorMessage(QStringLiteral("You can not book jobs for this account\r") + refusal);
        activating_ = false;
        EndAsCancelled();
        return;
    }
    if (c) {
        job.company = GetCompanyIndex(QString(c->company));
        TStop *first = session.StopAt(0);
        first->SSuburb = session.SuburbTitle(c->dsuburb, c->dsubno);
        first->SCode = c->dsubno;
        if (!visibleStops.empty())
            visibleStops.front()->SetTitle(first->SSuburb);
    }
    if (!visibleStops.empty())
        visibleStops.front()->edit[0]->setFocus();
    processExits = true;
    activating_ = false;
}

void TFJobMod::EndAsCancelled()
{
    closeTimer = true;
    RepriceTimer.start();
    done(QDialog::Rejected);
}

void TFJobMod::done(int r)
{
    if (inRequest_ > 0) {
        // Ended while a request waits: the dialog ends when it returns.
        pendingDone_ = r;
        return;
    }
    finished_ = true;
    RepriceTimer.stop();
    NextFieldTimer.stop();
    linkWait_.stop();
    anim_->finish();
    anim2_->finish();
    if (rateSearch) {
        rateSearch->HideSearch();
        delete rateSearch.data();
    }
    QDialog::done(r);
}

bool TFJobMod::Exchange(const QString &module, int timeout)
{
    ++inRequest_;
    const bool replied = FQivP->MessageQiv(module, 1, 1, timeout);
    --inRequest_;
    return replied;
}

// ---- Legs and stops ----

TStopAddress *TFJobMod::MakeBox(int index)
{
    auto *box = new TStopAddress(variant_.firstBoxLeft + variant_.boxPitch * index - scrollOffset_, ScrollBox, index,
                                 PrefMarkLegPickups && !variant_.quelmRules);
    if (boxHeight_ > 0)
        box->gb->resize(TStopAddress::Width, boxHeight_);
    AttachBox(box);
    return box;
}

void TFJobMod::AttachBox(TStopAddress *box)
{
    box->onSuburbClick = [this](TStopAddress *b) { SuburbClick(b); };
    box->onFrequentSearch = [this](TStopAddress *b) { FrequentSearchClick(b); };
    box->onCustomerAddress = [this](TStopAddress *b) { CustomerAddressClick(b); };
    box->onAddToFrequent = [this](TStopAddress *b) { AddToFrequentClick(b); };
    box->onPickup = [this](TStopAddress *b, bool on) {
        if (TStop *s = session.StopAt(BoxIndex(b)))
            s->isPickup = on;
    };
    for (QToolButton *b : {box->fa, box->ca, box->addToFreq}) {
        b->setEnabled(!pricingBusy_);
        // The Ombrel and Quelm boxes have no address buttons.
        b->setVisible(!variant_.plainJobFields);
    }
    if (variant_.quelmRules && box->pickup)
        box->pickup->hide();
}

int TFJobMod::BoxIndex(const TStopAddress *box) const
{
    for (size_t i = 0; i < visibleStops.size(); ++i)
        if (visibleStops[i].get() == box)
            return int(i);
    return -1;
}

void TFJobMod::InitLegs()
{
    visibleStops.clear();
    const int n = session.StopCount();
    for (int i = 0; i < n; ++i) {
        visibleStops.emplace_back(MakeBox(i));
        visibleStops.back()->SetAddress(*session.StopAt(i), SuburbTitleOf(*session.StopAt(i)), i + 1, n);
    }
}

void TFJobMod::LayoutBoxes()
{
    scrollOffset_ = variant_.boxPitch * session.currentLeg;
    for (size_t i = 0; i < visibleStops.size(); ++i)
        visibleStops[i]->moveTo(variant_.firstBoxLeft + variant_.boxPitch * int(i) - scrollOffset_);
}

void TFJobMod::ShowLeg(int legno)
{
    session.currentLeg = legno;
    const int n = session.StopCount();
    const TStop *left = session.StopAt(legno);
    TStop *drop = session.StopAt(legno + 1);
    if (!drop || !left) {
        Button1->setEnabled(false);
        Button2->setEnabled(false);
        Button8->hide();
        Button9->hide();
        PickupTime->clear();
        return;
    }
    PickupTime->setText(TextOrEmpty(left->StopDone));
    if (clientPanel)
        clientPanel->ShowLegTimes(legno);
    Button1->setEnabled(legno > 0);
    Button2->setEnabled(legno < n - 2);
    ShowServices(drop);
    const bool canDelete = session.CanDeleteStops() && !(session.myJob->timeC > 0 && fromDocket);
    Button8->setVisible(canDelete);
    Button9->setVisible(canDelete);
}

void TFJobMod::SaveAddress()
{
    for (size_t i = 0; i < visibleStops.size(); ++i)
        session.SaveAddress(int(i), visibleStops[i]->Lines());
}

void TFJobMod::RenumberStops()
{
    const int n = int(visibleStops.size());
    for (int i = 0; i < n; ++i)
        visibleStops[size_t(i)]->SetNumber(i + 1, n);
}

void TFJobMod::SetButtonVisible(bool vis)
{
    for (QWidget *b : std::initializer_list<QWidget *>{Button7, Button8, SpeedButton1, Button5, SpeedButton2, Button9,
                                                       Button6})
        b->setEnabled(vis);
    Button11->setEnabled(session.StopCount() < 3);
}

bool TFJobMod::Animating() const { return anim_->running() || anim2_->running() || stopOpRunning_; }

void TFJobMod::FocusCode0()
{
    Code[0]->setFocus();
    Code[0]->selectAll();
}

void TFJobMod::ScrollStrip(const AnimationTable &table, std::function<void()> then)
{
    anim_->run(
        table,
        [this](int px) {
            scrollOffset_ -= px;
            for (auto &b : visibleStops)
                b->moveBy(px);
        },
        std::move(then));
}

void TFJobMod::MoveBoxes(std::vector<int> indices, const AnimationTable &table, std::function<void()> then)
{
    std::vector<QPointer<QGroupBox>> boxes;
    for (int i : indices)
        if (i >= 0 && i < int(visibleStops.size()))
            boxes.emplace_back(visibleStops[size_t(i)]->gb);
    anim_->run(
        table,
        [boxes](int px) {
            for (const auto &b : boxes)
                if (b)
                    b->move(b->x() + px, b->y());
        },
        std::move(then));
}

// Opens a gap at box legno: the far boxes jump, the near ones slide.
void TFJobMod::ShuffleRight(int legno, std::function<void()> then)
{
    const int last = int(visibleStops.size()) - 1;
    const int b = std::min(legno + 3, last);
    for (int i = b + 1; i <= last; ++i)
        visibleStops[size_t(i)]->moveBy(variant_.boxPitch);
    std::vector<int> near;
    for (int i = legno; i <= b; ++i)
        near.push_back(i);
    MoveBoxes(near, variant_.shuffleRight, std::move(then));
}

// Closes the gap at box `index` after a deletion: the near boxes slide, then
// the far ones close up one at a time.
void TFJobMod::ShuffleLeft(int index, std::function<void()> then)
{
    const int last = int(visibleStops.size()) - 1;
    std::vector<int> near;
    for (int i = index; i <= std::min(index + 2, last); ++i)
        near.push_back(i);
    MoveBoxes(near, variant_.shuffleLeft, [this, index, last, then = std::move(then)]() mutable {
        const int far = last - (index + 3) + 1;
        if (far <= 0) {
            then();
            return;
        }
        auto next = std::make_shared<int>(index + 3);
        anim2_->run(
            {{-variant_.boxPitch, far, variant_.shuffleLeftEachMs}},
            [this, next](int px) {
                if (*next < int(visibleStops.size()))
                    visibleStops[size_t(*next)]->moveBy(px);
                ++*next;
            },
            std::move(then));
    });
}

bool TFJobMod::StopOperationsBlocked() const
{
    return stopOpRunning_ || movingLeft || movingRight || pricingBusy_ || finished_;
}

void TFJobMod::BeginStopOp()
{
    processExits = false;
    stopOpRunning_ = true;
    SetButtonVisible(false);
}

void TFJobMod::EndStopOp(bool reprice)
{
    LayoutBoxes();
    RenumberStops();
    SetButtonVisible(true);
    if (reprice)
        RunPrice();
    processExits = true;
    stopOpRunning_ = false;
    ResumeOk();
}

// An OK that waited for a stop operation or a leg move: pressed again now, or
// by the reprice that the operation asked for.
void TFJobMod::ResumeOk()
{
    if (!okWaiting_)
        return;
    okWaiting_ = false;
    if (runningPrice)
        closeWindow = true;
    else
        QTimer::singleShot(0, this, &TFJobMod::Button3Click);
}

void TFJobMod::AddStopClick(JobEditSession::AddStopKind kind)
{
    using Kind = JobEditSession::AddStopKind;
    using R = JobEditSession::StopOpResult;
    if (StopOperationsBlocked())
        return;
    const int n = session.StopCount();
    if (n >= session.stopCap || (kind == Kind::AfterRight && n < 2))
        return;
    const int leg = session.currentLeg;
    const bool rightWasLast = leg + 1 == n - 1;
    BeginStopOp();
    const R r = session.AddStop(kind);
    if (r == R::NeedsService) {
        EndStopOp(false);
        ShowErrorMessage(QStringLiteral("You must have a service assigned to the job before adding an additional leg"));
        FocusCode0();
        return;
    }
    if (r != R::Done) {
        EndStopOp(false);
        return;
    }
    const int at = kind == Kind::BeforeLeft ? leg : kind == Kind::BeforeRight ? leg + 1 : leg + 2;
    auto finish = [this, at, kind] {
        const int count = session.StopCount();
        auto box = std::unique_ptr<TStopAddress>(MakeBox(at));
        box->SetAddress(*session.StopAt(at), SuburbTitleOf(*session.StopAt(at)), at + 1, count);
        visibleStops.insert(visibleStops.begin() + at, std::move(box));
        ShowLeg(session.currentLeg);
        if (kind == Kind::Return || (FollowOnsGenerated && count != 2))
            Button11->hide();
        EndStopOp(true);
    };
    if (kind == Kind::BeforeLeft || kind == Kind::BeforeRight) {
        ShuffleRight(at, finish);
        return;
    }
    auto moveOn = [this, finish] { ScrollStrip(variant_.moveRight, finish); };
    if (!rightWasLast)
        ShuffleRight(at, moveOn);
    else
        moveOn();
}

void TFJobMod::AddReturn()
{
    if (session.StopCount() >= session.stopCap)
        return;
    AddStopClick(JobEditSession::AddStopKind::Return);
}

void TFJobMod::DeleteStopClick(bool leftStop)
{
    if (StopOperationsBlocked() || !session.CanDeleteStops())
        return;
    const int leg = session.currentLeg;
    const int n = session.StopCount();
    const int removed = leftStop ? leg : leg + 1;
    const bool legWasLast = leg == n - 2;
    const bool boxWasLast = removed == n - 1;
    BeginStopOp();
    if (session.DeleteStop(leftStop) != JobEditSession::StopOpResult::Done) {
        EndStopOp(false);
        return;
    }
    visibleStops.erase(visibleStops.begin() + removed);
    auto finish = [this] {
        ShowLeg(session.currentLeg);
        if (FollowOnsGenerated && session.StopCount() == 2)
            Button11->show();
        EndStopOp(variant_.repriceAfterDelete);
    };
    if (leftStop) {
        ShuffleLeft(leg, [this, legWasLast, finish] {
            if (legWasLast)
                ScrollStrip(variant_.moveLeft, finish);
            else
                finish();
        });
    } else if (boxWasLast) {
        ScrollStrip(variant_.moveLeft, finish);
    } else {
        ShuffleLeft(leg + 1, finish);
    }
}

void TFJobMod::SwapStopsClick(bool leftStop)
{
    if (StopOperationsBlocked())
        return;
    const int leg = session.currentLeg;
    const int n = session.StopCount();
    if (leg + 1 >= n)
        return;
    BeginStopOp();
    TStopAddress *l = visibleStops[size_t(leg)].get();
    TStopAddress *r = visibleStops[size_t(leg + 1)].get();
    (leftStop ? l : r)->raise();
    QPointer<QGroupBox> lg = l->gb, rg = r->gb;
    auto finish = [this, leftStop, leg] {
        session.SwapStops(leftStop);
        std::swap(visibleStops[size_t(leg)], visibleStops[size_t(leg + 1)]);
        ShowLeg(session.currentLeg);
        EndStopOp(true);
    };
    anim_->run(
        variant_.flip,
        [lg, rg](int px) {
            if (lg)
                lg->move(lg->x() + px, lg->y());
            if (rg)
                rg->move(rg->x() - px, rg->y());
        },
        [this, leftStop, leg, n, finish] {
            if (leftStop && leg + 1 < n - 1)
                ScrollStrip(variant_.moveRight, finish);
            else if (!leftStop && leg > 0)
                ScrollStrip(variant_.moveLeft, finish);
            else
                finish();
        });
}

void TFJobMod::Button2Click()
{
    if (stopOpRunning_ || pricingBusy_ || finished_)
        return;
    const int n = session.StopCount();
    if (movingLeft || movingRight) {
        // A second click while the strip moves: on at once.
        if (session.currentLeg + 2 >= n - 1)
            return;
        scrollOffset_ += variant_.boxPitch;
        for (auto &b : visibleStops)
            b->moveBy(-variant_.boxPitch);
        ShowLeg(session.currentLeg + 1);
        return;
    }
    if (session.currentLeg + 2 >= n)
        return;
    movingRight = true;
    processExits = false;
    ScrollStrip(variant_.moveRight, [this] {
        SaveAddress();
        ShowLeg(std::min(session.currentLeg + 1, session.StopCount() - 2));
        LayoutBoxes();
        FocusCode0();
        movingRight = false;
        processExits = true;
        ResumeOk();
    });
}

void TFJobMod::Button1Click()
{
    if (stopOpRunning_ || pricingBusy_ || finished_)
        return;
    if (movingLeft || movingRight) {
        if (session.currentLeg <= 1)
            return;
        scrollOffset_ -= variant_.boxPitch;
        for (auto &b : visibleStops)
            b->moveBy(variant_.boxPitch);
        ShowLeg(session.currentLeg - 1);
        return;
    }
    if (session.currentLeg <= 0)
        return;
    movingLeft = true;
    processExits = false;
    ScrollStrip(variant_.moveLeft, [this] {
        ShowLeg(std::max(session.currentLeg - 1, 0));
        LayoutBoxes();
        FocusCode0();
        processExits = true;
        movingLeft = false;
        ResumeOk();
    });
}

void TFJobMod::Button11Click()
{
    if (FollowOnsGenerated && !variant_.ombrelRules) {
        AddReturn();
        return;
    }
    const bool on = ReturnFlag->isHidden();
    ReturnFlag->setVisible(on);
    session.myJob->ReturnJob = on;
    Button11->setText(on ? QStringLiteral("Unset Return") : QStringLiteral("Set Return"));
    RunPrice();
}

void TFJobMod::Button12Click()
{
    TQivJob &job = *session.myJob;
    // The first click makes the note; later clicks open that same note.
    if (!session.usernote) {
        if (auto note = CommandServices.AddJobNote(job.book, QString(job.cname), QString()))
            session.usernote = std::move(note);
        return;
    }
    ShowNoteDialog(job.book, *session.usernote, QString(job.cname), QString());
}

void TFJobMod::Button10Click()
{
    if (pricingBusy_ || !session.myJob)
        return;
    TQivJob &job = *session.myJob;
    const QPoint at = Button10->mapToGlobal(QPoint(0, 0));
    QString reason;
    const TDateTime t = ScreenServices.ChangeReadyTime(at.x(), at.y(), &job, reason);
    // Cancelled: the job, its addresses and its price stay as they were.
    if (t <= 0 || !session.myJob)
        return;
    ReadyTime->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    ReadyTime->setText(TimeStampText(t));
    job.timeR = t;
    job.reqTimeChanged = t;
    job.reqTimeChangeReason = reason;
    // The boxes' typing is kept before the note is rewritten in the address.
    SaveAddress();
    const int i = session.RewritePickupNote(t, IsClientSite());
    if (i >= 0 && size_t(i) < visibleStops.size()) {
        const TStop &stop = *session.StopAt(i);
        visibleStops[size_t(i)]->SetAddress(stop, SuburbTitleOf(stop), i + 1, session.StopCount());
    }
    RunPrice();
}

void TFJobMod::SpeedButton4Click()
{
    if (pricingBusy_ || !session.myJob)
        return;
    QString clno = CustomerCode->text(), name = CustomerName->text();
    if (!ScreenServices.SearchCustomer(nullptr, clno, name, 117) || !session.myJob)
        return;
    TQivJob &job = *session.myJob;
    if (clno.trimmed().compare(QString(job.clno).trimmed(), Qt::CaseInsensitive) == 0)
        return;
    ++inRequest_;
    std::unique_ptr<TCustomer> c = GetCustomer(clno.trimmed());
    --inRequest_;
    if (!c) {
        ShowErrorMessage(QStringLiteral("Customer %1 could not be loaded").arg(clno.trimmed()));
        return;
    }
    // The booking's account check: a refused account keeps the old customer.
    const QString refusal = JobEditSession::CreditStatusText(QString(c->crstat));
    if (!refusal.isEmpty()) {
        ShowErrorMessage(QStringLiteral("You can not book jobs for this account\r") + refusal);
        return;
    }
    job.clno = clno.trimmed().left(10);
    job.cname = name.left(30);
    job.company = GetCompanyIndex(QString(c->company));
    CustomerCode->setText(QString(job.clno));
    CustomerName->setText(QString(job.cname));
    session.SetCustomer(std::move(c));
    setReqs();
}

void TFJobMod::SpeedButton3Click()
{
    if (!session.myJob)
        return;
    session.BuildCubics();
    TStop *drop = session.DropStop();
    if (!drop)
        return;
    const QString rate = drop->SServices.empty() || !drop->SServices.front() ? QString()
                                                                             : QString(drop->SServices.front()->Code);
    int weight = drop->weight, pieces = drop->pieces;
    const int leg = session.currentLeg;
    if (!ScreenServices.ShowCubicDimensions(session.cubicnotes, QString(session.myJob->clno), rate, session.cubics,
                                            weight, pieces))
        return;
    // The leg on view may not have changed meanwhile; the stop is found again.
    if (session.currentLeg != leg || !(drop = session.DropStop()))
        return;
    drop->weight = weight;
    drop->pieces = pieces;
    Weight->setText(QString::number(weight));
    Pieces->setText(QString::number(pieces));
}

void TFJobMod::advancedBookingClick()
{
    if (!session.myJob)
        return;
    TQivJob &job = *session.myJob;
    const bool on = advancedBooking->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(ReadyDateLabel), static_cast<QWidget *>(ReadyTimeLabel),
                       static_cast<QWidget *>(newReadyTime), static_cast<QWidget *>(newReadyDate)})
        w->setVisible(on);
    const TDateTime now = ServerNow();
    const TDateTime ready = PrefBookAdvancedTomorrow ? DateOf(now) + 1 + EncodeTime(8, 0) : now;
    newReadyDate->setDate(ToQDate(PrefBookAdvancedTomorrow ? ready : now));
    newReadyTime->setText(TimeText(ready));
    if (!on) {
        job.timeR = 0;
        job.reqTimeChanged = 0;
        return;
    }
    job.timeR = ready;
    job.reqTimeChanged = ready;
    newReadyTime->setFocus();
}

bool TFJobMod::newReadyDateExit()
{
    if (!session.myJob)
        return true;
    TQivJob &job = *session.myJob;
    job.timeR = FromQDate(newReadyDate->date()) + TimeOf(job.timeR);
    job.reqTimeChanged = job.timeR;
    return true;
}

bool TFJobMod::newReadyTimeExit()
{
    if (!session.myJob)
        return true;
    TDateTime t = 0;
    if (!ParseTimeText(newReadyTime, &t, true)) {
        newReadyTime->selectAll();
        return false;
    }
    TQivJob &job = *session.myJob;
    job.timeR = FromQDate(newReadyDate->date()) + TimeOf(t);
    job.reqTimeChanged = job.timeR;
    return true;
}

void TFJobMod::SuburbClick(TStopAddress *box)
{
    if (pricingBusy_ || StopOperationsBlocked())
        return;
    TStop *stop = session.StopAt(BoxIndex(box));
    if (!stop)
        return;
    const QPoint at = box->gb->mapToGlobal(QPoint(0, 0));
    if (!ScreenServices.PickStopSuburb(session.myJob.get(), stop, at.x(), at.y()))
        return;
    box->SetTitle(SuburbTitleOf(*stop));
    RunPrice();
}

void TFJobMod::FrequentSearchClick(TStopAddress *box)
{
    const int i = BoxIndex(box);
    if (pricingBusy_ || i < 0)
        return;
    const auto address = ScreenServices.SearchFrequentAddress(QString(session.myJob->clno));
    if (!address || BoxIndex(box) != i)
        return;
    box->SetLines(session.FillFrequentAddress(i, *address));
    box->SetTitle(session.StopAt(i)->SSuburb);
    RunPrice();
}

void TFJobMod::CustomerAddressClick(TStopAddress *box)
{
    const int i = BoxIndex(box);
    const TCustomer *c = session.customer;
    if (pricingBusy_ || i < 0 || !c)
        return;
    if (!box->edit[0]->text().isEmpty()) {
        const QString text = QStringLiteral("Are you sure you want to overwrite the address with the customers address\r\r") +
                             QString(c->name) + QLatin1Char('\r') + c->daddr[0] + QLatin1Char('\r') + c->daddr[1] +
                             QLatin1Char('\r') + c->daddr[2] + QLatin1Char('\r') + c->dsuburb;
        if (MessageDialog(MsgKind::Confirmation, text, MsgButtons::YesNo) != MsgResult::Yes)
            return;
    }
    box->SetLines(session.FillCustomerAddress(i));
    box->SetTitle(session.StopAt(i)->SSuburb);
    RunPrice();
}

void TFJobMod::AddToFrequentClick(TStopAddress *box)
{
    const int i = BoxIndex(box);
    if (pricingBusy_ || i < 0 || !FQivP)
        return;
    const QStringList lines = box->Lines();
    const QString problem = JobEditSession::FrequentAddressProblem(box->Title(), lines);
    if (!problem.isEmpty()) {
        ShowErrorMessage(problem);
        return;
    }
    QString ask;
    for (const QString &l : lines)
        ask += l + QLatin1Char('\r');
    ask += QStringLiteral("Are you sure you would like to add this address to the frequent addresses for customer '") +
           CustomerCode->text() + QStringLiteral("' ?");
    if (MessageDialog(MsgKind::Confirmation, ask, MsgButtons::YesNo) != MsgResult::Yes)
        return;
    FQivP->InitXML(QStringLiteral("common"));
    JobEditSession::BuildFrequentAddressRequest(FQivP->xml.document_element(), QString(session.myJob->clno), lines,
                                                session.StopAt(i)->SCode);
    const bool replied = Exchange(QStringLiteral("FrequentAddressMaintenance"), 60);
    QString message;
    const bool ok = JobEditSession::JudgeFrequentAddress(replied, FQivP->xml.document_element(), &message);
    if (!message.isEmpty()) {
        if (ok)
            ShowInformationMessage(message);
        else
            ShowErrorMessage(message);
    }
    if (pendingDone_ >= 0)
        done(std::exchange(pendingDone_, -1));
}

// ---- Service lines ----

bool TFJobMod::OverrideOn() const { return !man0->isHidden() && man0->isChecked(); }

TModService::Context TFJobMod::LineContext() const
{
    using Site = TModService::Context::Site;
    const Site site = variant_.kind == JobModVariantKind::Wyt ? Site::Wyt
                      : IsClientSite()                        ? Site::DaroJov
                                                              : Site::Standard;
    return TModService::Context{OverrideOn(), UsaSettings && !variant_.quelmRules, session.customer, site,
                                variant_.kind == JobModVariantKind::Wyt || variant_.kind == JobModVariantKind::Jov};
}

void TFJobMod::ShowServices(TStop *drp)
{
    if (!drp || !session.myJob)
        return;
    bool known = false;
    for (const auto &s : session.myJob->Stops)
        known = known || s.get() == drp;
    if (!known)
        return;
    const bool was = processExits;
    processExits = false;
    Pieces->setText(QString::number(drp->pieces));
    Weight->setText(QString::number(drp->weight));
    REF1->setEditText(QString(drp->ref1));
    REF2->setEditText(QString(drp->ref2));
    OWNNO->setEditText(QString(drp->ownno));
    if (!variant_.plainJobFields && session.myJob->overriderating && !man0->isHidden() && !man0->isChecked()) {
        man0->setChecked(true);
        man0Click();
    }
    Money legEx, legGst, levyEx, levyGst, jobEx, jobGst, legPay, jobPay;
    for (const auto &s : session.myJob->Stops) {
        for (const auto &svc : s->SServices) {
            jobEx += svc->charge;
            jobGst += svc->gst;
            jobPay += svc->dpay;
            levyEx += svc->levy;
            levyGst += svc->levygst;
        }
    }
    const TModService::Context ctx = LineContext();
    // Only six lines exist: any further services are kept and totalled.
    for (size_t p = 0; p < drp->SServices.size(); ++p) {
        TService *svc = drp->SServices[p].get();
        legEx += svc->charge;
        legGst += svc->gst;
        legPay += svc->dpay;
        if (p < 6) {
            serviceFields[p].SetService(svc, ctx);
            if (variant_.ombrelRules)
                ShowOmbrelLine(int(p), svc);
            else if (variant_.quelmRules)
                ShowQuelmLine(int(p), svc);
        }
    }
    const bool wyt = variant_.kind == JobModVariantKind::Wyt;
    if (wyt) {
        // Wyt shows no fixed-price tint.
    } else if (session.myJob->IsFixedPrice() && (variant_.ombrelRules || !man0->isChecked())) {
        // Ombrel colours a fixed price whatever the override box says; the
        // box then decides amount ex alone.
        AmountEx[0]->setReadOnly(true);
        AmountInc[0]->setReadOnly(true);
        for (QLineEdit *e : {AmountEx[0], AmountInc[0], Code[0]})
            Paint(e, QColor(255, 128, 128));
    } else if (IsClientSite()) {
        // The ex box keeps the green of a typed amount.
        for (QLineEdit *e : {AmountInc[0], Code[0]})
            Paint(e, QColor());
    } else {
        for (QLineEdit *e : {AmountEx[0], AmountInc[0], Code[0]})
            Paint(e, QColor());
    }
    for (size_t p = drp->SServices.size(); p < 6; ++p) {
        serviceFields[p].SetService(nullptr, ctx);
        if (variant_.ombrelRules)
            ShowOmbrelLine(int(p), nullptr);
        else if (variant_.quelmRules)
            ShowQuelmLine(int(p), nullptr);
    }
    if (!FuelLabel->isHidden()) {
        TotalEx->setText(MoneyText(jobEx + levyEx));
        TotalInc->setText(MoneyText(jobEx + jobGst + levyEx + levyGst));
    } else {
        TotalEx->setText(MoneyText(jobEx));
        TotalInc->setText(MoneyText(jobEx + jobGst));
    }
    TOtherEx->setText(MoneyText(jobEx - legEx));
    TOtherInc->setText(MoneyText(jobEx + jobGst - legEx - legGst));
    TFuelEx->setText(MoneyText(levyEx));
    TFuelInc->setText(MoneyText(levyEx + levyGst));
    if (variant_.ombrelRules) {
        ShowOmbrelTotals(drp);
    } else if (wyt) {
        // The last column holds the driver pay.
        TotalInc->setText(MoneyText(jobPay));
        TOtherInc->setText(MoneyText(jobPay - legPay));
        if (clientPanel)
            clientPanel->margin->setText(ClientJobRules::MarginText(jobEx, jobPay));
    }
    processExits = was;
}

void TFJobMod::man0Click()
{
    if (variant_.ombrelRules) {
        CheckBox4Click();
        return;
    }
    const bool on = man0->isChecked();
    for (int i = 0; i < 6; ++i) {
        for (QLineEdit *e : {AmountEx[size_t(i)], AmountInc[size_t(i)]}) {
            e->setReadOnly(!on);
            e->setEnabled(on);
            e->setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
        }
    }
}

bool TFJobMod::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        for (int i = 0; i < 6; ++i) {
            if (watched != Code[size_t(i)] || k->key() != Qt::Key_Down)
                continue;
            if (rateSearch && rateSearch->isVisible()) {
                rateSearch->activateWindow();
                rateSearch->grid()->setFocus();
                return true;
            }
            if (!rateSearch) {
                Code0Change(i);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFJobMod::Code0Change(int line)
{
    if (!processExits)
        return;
    QLineEdit *edit = Code[size_t(line)];
    if (rateSearch && rateSearch->isVisible()) {
        rateSearch->RunSearch(edit);
        return;
    }
    if (!session.customer)
        return;
    if (!rateSearch) {
        rateSearch = new TFRateSearch(nullptr);
        rateSearch->InitSearch(true, session.customer->rates,
                               [this](QLineEdit *e, const TRate &rate) { RateChosen(e, rate); });
    }
    rateSearch->RunSearch(edit);
}

void TFJobMod::RateChosen(QLineEdit *edit, const TRate &rate)
{
    if (!edit)
        return;
    edit->setText(QString(rate.code));
    nextFieldFrom_ = edit;
    if (variant_.rateChosenAtOnce)
        NextFieldTimerTimer();
    else
        NextFieldTimer.start();
}

void TFJobMod::NextFieldTimerTimer()
{
    NextFieldTimer.stop();
    QLineEdit *edit = nextFieldFrom_;
    if (!edit || finished_)
        return;
    // The focus comes back from the pop-up to the code box, then moves on,
    // which runs the code box's exit.
    activateWindow();
    edit->setFocus();
    fields_->focusNextQueued();
}

void TFJobMod::FocusAndSelectSoon(QLineEdit *edit)
{
    // After the focus change that ran the exit.
    QPointer<QLineEdit> e = edit;
    QTimer::singleShot(0, this, [e] {
        if (e) {
            e->setFocus();
            e->selectAll();
        }
    });
}

bool TFJobMod::Code0Exit(int line) { return CodeExitWith(line, nullptr); }

bool TFJobMod::CodeExitWith(int line, const Money *qty)
{
    using CE = JobEditSession::CodeExit;
    if (!processExits)
        return true;
    processExits = false;
    if (rateSearch) {
        rateSearch->HideSearch();
        rateSearch->deleteLater();
        rateSearch = nullptr;
    }
    TModService &ln = serviceFields[size_t(line)];
    bool keep = true;
    // A code left as it was changes nothing on the line.
    const TService *before = session.DropStop() ? session.DropStop()->GetServNumber(line, false) : nullptr;
    const bool recoded = !before || QString::compare(QString(before->Code).trimmed(), Code[size_t(line)]->text().trimmed(),
                                                     Qt::CaseInsensitive) != 0;
    const CE result = session.ApplyCode(line, Code[size_t(line)]->text());
    // A waiting time's line takes its quantity with the new rate.
    if (qty && (result == CE::EnterAmount || result == CE::Reprice) && session.DropStop())
        if (TService *svc = session.DropStop()->GetServNumber(line, false))
            svc->qty = *qty;
    // Quelm and the client sites: an entered amount or a fixed rate is one of
    // its kind, so the new line is not priced for none.
    if ((variant_.quelmRules || IsClientSite()) && recoded && (result == CE::EnterAmount || result == CE::Reprice) &&
        session.DropStop())
        if (TService *svc = session.DropStop()->GetServNumber(line, false); svc && QByteArray("EeFf").contains(svc->basis))
            svc->qty = Money(1);
    const bool ombrel = variant_.ombrelRules;
    switch (result) {
    case CE::FocusOk:
        if (IsClientSite() && variant_.kind != JobModVariantKind::Wyt)
            break;
        QTimer::singleShot(0, this, [this] {
            if (!finished_)
                Button3->setFocus();
        });
        break;
    case CE::Deleted:
        ShowServices(session.DropStop());
        if (variant_.kind != JobModVariantKind::Wyt)
            RunPrice();
        keep = qty != nullptr;
        break;
    case CE::UnknownRate:
        ShowErrorMessage(QStringLiteral("Failed to find this rate."));
        Code[size_t(line)]->selectAll();
        keep = false;
        break;
    case CE::NoDrop:
        break;
    case CE::Unchanged:
        if (!variant_.plainJobFields)
            ln.SetAmountsEditable(OverrideOn(), OverrideOn());
        break;
    case CE::EnterAmount: {
        ShowServices(session.DropStop());
        if (variant_.quelmRules) {
            FocusAndSelectSoon(ln.TInc);
            break;
        }
        if (ombrel) {
            LockOmbrelAmounts(line, true);
            FocusAndSelectSoon(ln.TEx);
            break;
        }
        // Daro and Jov take an entered amount including GST.
        QLineEdit *typed = IsClientSite() && variant_.kind != JobModVariantKind::Wyt ? ln.TInc : ln.TEx;
        typed->setReadOnly(false);
        typed->setEnabled(true);
        typed->setFocusPolicy(Qt::StrongFocus);
        if (qobject_cast<QLineEdit *>(QApplication::focusWidget()))
            FocusAndSelectSoon(typed);
        break;
    }
    case CE::Reprice:
        ShowServices(session.DropStop());
        if (ombrel)
            LockOmbrelAmounts(line, false);
        else if (!variant_.quelmRules && variant_.kind != JobModVariantKind::Wyt)
            ln.SetAmountsEditable(OverrideOn(), OverrideOn());
        RunPrice();
        break;
    }
    processExits = true;
    return keep;
}

bool TFJobMod::Qty0Exit(int line)
{
    if (!processExits)
        return true;
    // A client site's amount line shows its quantity only: the focus passing
    // through on its way to the amount box changes nothing and prices nothing.
    if (IsClientSite() && Qty[size_t(line)]->isReadOnly())
        return true;
    processExits = false;
    // A line without a service has no quantity to change.
    if (serviceFields[size_t(line)].MyService) {
        QString shown;
        const bool changed = session.ApplyQuantity(line, Qty[size_t(line)]->text(), &shown);
        Qty[size_t(line)]->setText(shown);
        if (variant_.ombrelRules) {
            // The driver's quantity follows, and the job is priced every time.
            TService *svc = serviceFields[size_t(line)].MyService;
            svc->dqty = svc->qty;
            RunPrice();
        } else if (changed || variant_.quelmRules || IsClientSite()) {
            RunPrice();
        }
    }
    processExits = true;
    return true;
}

bool TFJobMod::AmountEx0Exit(int line)
{
    if (!processExits)
        return true;
    TService *svc = serviceFields[size_t(line)].MyService;
    if (!svc)
        return true;
    processExits = false;
    if (IsClientSite()) {
        using ClientJobRules::Site;
        const Site site = variant_.kind == JobModVariantKind::Wyt    ? Site::Wyt
                          : variant_.kind == JobModVariantKind::Daro ? Site::Daro
                                                                     : Site::Jov;
        QLineEdit *box = AmountEx[size_t(line)];
        // The flag follows the colour of the box typed into.
        svc->f10 = box->styleSheet().contains(QLatin1String("#C0DCC0"), Qt::CaseInsensitive);
        const Money inc = ClientJobRules::TypedEx(site, *svc, box->text().trimmed().isEmpty(),
                                                  MoneyTextToCurr(box->text()), session.settings().gstValue);
        box->setText(MoneyText(svc->charge));
        if (site == Site::Jov)
            AmountInc[size_t(line)]->setText(MoneyText(inc));
        if (site != Site::Wyt)
            RunPrice();
        processExits = true;
        return true;
    }
    const QString text = AmountEx[size_t(line)]->text();
    if (text.trimmed().isEmpty()) {
        svc->charge = Money();
        svc->gst = Money();
    } else {
        session.ApplyAmountEx(*svc, MoneyTextToCurr(text));
        // Ombrel shows the new totals only at the next redisplay.
        if (!variant_.ombrelRules)
            ShowServices(session.DropStop());
    }
    AmountEx[size_t(line)]->setText(MoneyText(svc->charge));
    RunPrice();
    processExits = true;
    return true;
}

bool TFJobMod::AmountInc0Exit(int line)
{
    if (!processExits)
        return true;
    TService *svc = serviceFields[size_t(line)].MyService;
    if (!svc)
        return true;
    processExits = false;
    if (IsClientSite()) {
        QLineEdit *box = AmountInc[size_t(line)];
        const bool empty = box->text().trimmed().isEmpty();
        const Money amount = MoneyTextToCurr(box->text());
        if (variant_.kind == JobModVariantKind::Wyt) {
            // The driver pay: only the totals and the margin change.
            svc->dpay = empty ? Money() : amount;
            box->setText(MoneyText(svc->dpay));
            ShowServices(session.DropStop());
        } else {
            using ClientJobRules::Site;
            // The flag follows the colour of the box typed into.
            svc->f10 = box->styleSheet().contains(QLatin1String("#C0DCC0"), Qt::CaseInsensitive);
            ClientJobRules::TypedInc(variant_.kind == JobModVariantKind::Daro ? Site::Daro : Site::Jov, *svc, empty,
                                     amount, session.settings().gstValue, session.settings().gstDivisor);
            AmountEx[size_t(line)]->setText(MoneyText(svc->charge));
            box->setText(MoneyText(svc->charge + svc->gst));
            RunPrice();
        }
        processExits = true;
        return true;
    }
    const QString text = AmountInc[size_t(line)]->text();
    bool changed = true;
    if (text.trimmed().isEmpty()) {
        // An emptied amount leaves no tax behind either.
        svc->charge = Money();
        svc->scharge = Money();
        svc->gst = Money();
    } else {
        if (variant_.quelmRules)
            session.ApplyAmountIncCents(*svc, MoneyTextToCurr(text));
        else
            changed = session.ApplyAmountInc(*svc, MoneyTextToCurr(text), variant_.ombrelRules);
    }
    AmountInc[size_t(line)]->setText(
        MoneyText(variant_.quelmRules ? svc->charge + svc->gst : session.IncShown(*svc)));
    if (changed)
        RunPrice();
    processExits = true;
    return true;
}

// ---- Pricing ----

void TFJobMod::RunPrice()
{
    if (finished_)
        return;
    runningPrice = true;
    if (!RepriceTimer.isActive())
        RepriceTimer.start();
}

void TFJobMod::SetPricingBusy(bool busy)
{
    pricingBusy_ = busy;
    LegButtons->setEnabled(!busy);
    for (auto &b : visibleStops)
        for (QToolButton *t : {b->fa, b->ca, b->addToFreq})
            t->setEnabled(!busy);
}

void TFJobMod::RepriceTimerTimer()
{
    if (closeTimer) {
        closeTimer = false;
        RepriceTimer.stop();
        done(QDialog::Rejected);
        return;
    }
    RepriceTimer.stop();
    if (finished_ || !session.myJob)
        return;
    const bool wasProcessing = processExits;
    auto pressOkAgain = [this] {
        if (closeWindow) {
            closeWindow = false;
            Button3Click();
        }
    };
    if (man0->isChecked()) {
        runningPrice = false;
        // Wyt's override prices nothing and leaves a pending OK to the despatcher.
        if (variant_.kind != JobModVariantKind::Wyt)
            pressOkAgain();
        return;
    }
    processExits = false;
    const int dropIndex = session.currentLeg + 1;
    SetPricingBusy(true);
    ++inRequest_;
    bool priced = false;
    switch (variant_.repriceCall) {
    case JobModVariant::RepriceCall::PriceOmbrelJob:
        priced = session.myJob->PriceOmbrelJob();
        break;
    case JobModVariant::RepriceCall::QuoteWithPay:
        priced = session.myJob->PricePay();
        break;
    case JobModVariant::RepriceCall::PriceJob:
        priced = session.myJob->PriceJob();
        break;
    }
    --inRequest_;
    SetPricingBusy(false);
    if (priced)
        ShowServices(session.StopAt(dropIndex));
    processExits = wasProcessing;
    runningPrice = false;
    if (pendingDone_ >= 0) {
        done(std::exchange(pendingDone_, -1));
        return;
    }
    pressOkAgain();
}

// ---- Saving ----

void TFJobMod::Button3Click()
{
    if (finished_ || saving_ || !session.myJob)
        return;
    // Boxes and stops are out of step while a stop operation or leg move runs:
    // OK waits for its end.
    if (stopOpRunning_ || movingLeft || movingRight) {
        okWaiting_ = true;
        return;
    }
    if (!fields_->applyFocused())
        return;
    if (IsClientSite()) {
        ClientSave();
        return;
    }
    if (!reqlbl1->isHidden()) {
        bool failed = false;
        const std::pair<QWidget *, QLabel *> reqs[] = {
            {REF1, ref1Req}, {REF2, ref2Req}, {Caller, callerReq}, {OWNNO, ownnoreq}};
        for (const auto &[field, mark] : reqs) {
            if (mark->isHidden())
                continue;
            const QString text = field == Caller ? Caller->text() : static_cast<QComboBox *>(field)->currentText();
            Paint(field, text.isEmpty() ? QColor(Qt::yellow) : QColor(Qt::white));
            failed = failed || text.isEmpty();
        }
        if (failed && (NewJob || !PrefNoRequiredOnMod))
            return;
    }
    if (variant_.quelmRules) {
        if (LinkFreeToSave())
            SaveQuelm();
        return;
    }
    if (!ReadyToSave())
        return;
    TQivJob &job = *session.myJob;
    JobEditSession::Verdict verdict;
    if (NewJob) {
        FQivP->InitXML(QStringLiteral("qiv"));
        session.BuildBookingRequest(FQivP->xml.document_element(), OperatorName, OverrideOn());
        saving_ = true;
        const bool replied = Exchange(QStringLiteral("booking"), 60);
        saving_ = false;
        verdict = JobEditSession::JudgeBooking(replied, FQivP->xml.document_element());
        if (verdict.ok) {
            job.book = verdict.book;
            if (session.usernote) {
                saving_ = true;
                ++inRequest_;
                FQivP->AddQivPNote(job.book, DayNumber(job.bday), session.usernote.get());
                --inRequest_;
                saving_ = false;
            }
            ShowInformationMessage(QStringLiteral("Job Booked Job number ") + QString::number(job.book));
        }
    } else {
        session.CheckForChanges(OperatorName, ServerNow());
        FQivP->InitXML(QStringLiteral("qiv"));
        if (variant_.saveBuilder == JobModVariant::SaveBuilder::OmbrelReplace)
            session.BuildPricedReplaceRequest(FQivP->xml.document_element(), OperatorName, OverrideOn());
        else
            session.BuildReplaceRequest(FQivP->xml.document_element(), OperatorName, OverrideOn());
        saving_ = true;
        const bool replied = Exchange(QStringLiteral("despatch"), 60);
        saving_ = false;
        verdict = JobEditSession::JudgeReplace(replied, FQivP->xml.document_element());
    }
    EndSave(verdict);
}

void TFJobMod::EndSave(const JobEditSession::Verdict &verdict)
{
    if (!verdict.ok) {
        ShowErrorMessage(verdict.message);
        if (pendingDone_ >= 0)
            done(std::exchange(pendingDone_, -1));
        return;
    }
    pendingDone_ = -1;
    done(QDialog::Accepted);
}

bool TFJobMod::LinkFreeToSave()
{
    if (runningPrice) {
        closeWindow = true;
        return false;
    }
    if (!FQivP)
        return false;
    if (FQivP->busy) {
        okWaiting_ = true;
        linkWait_.start();
        return false;
    }
    return true;
}

bool TFJobMod::ReadyToSave()
{
    if (!LinkFreeToSave())
        return false;
    SaveAddress();
    if (const int missing = session.MissingServiceStop()) {
        ShowErrorMessage(QStringLiteral("Service on stop %1 is missing. Cannot update the job").arg(missing));
        return false;
    }
    return true;
}

void TFJobMod::ClientSave()
{
    if (!ReadyToSave())
        return;
    saving_ = true;
    ++inRequest_;
    const bool goOn = clientPanel->BeforeReplace(completeJob);
    --inRequest_;
    saving_ = false;
    if (!goOn || finished_ || !session.myJob) {
        if (pendingDone_ >= 0)
            done(std::exchange(pendingDone_, -1));
        return;
    }
    const bool wyt = variant_.kind == JobModVariantKind::Wyt;
    TQivJob &job = *session.myJob;
    session.autonote = std::make_unique<TNote>();
    session.autonote->optr = OperatorName.left(20);
    session.autonote->created = ServerNow();
    session.autonote->note = session.oldjob ? ClientJobRules::ChangeNoteText(*session.oldjob, job)
                                            : QStringLiteral("Job modified from trevalo\r");
    FQivP->InitXML(QStringLiteral("qiv"));
    pugi::xml_node root = FQivP->xml.document_element();
    ClientJobRules::BuildReplace(root, job, OperatorName, wyt || PrefTimeModPays, wyt && OverrideOn(), wyt,
                                 *session.autonote);
    clientPanel->AddToReplace(root);
    saving_ = true;
    const bool replied = Exchange(QStringLiteral("despatch"), 60);
    saving_ = false;
    const JobEditSession::Verdict verdict = JobEditSession::JudgeReplace(replied, FQivP->xml.document_element());
    if (!verdict.ok) {
        ShowErrorMessage(verdict.message);
        if (pendingDone_ >= 0)
            done(std::exchange(pendingDone_, -1));
        return;
    }
    // Stop times go only with a job the server took.
    saving_ = true;
    ++inRequest_;
    clientPanel->AfterReplace();
    --inRequest_;
    saving_ = false;
    pendingDone_ = -1;
    done(QDialog::Accepted);
}
