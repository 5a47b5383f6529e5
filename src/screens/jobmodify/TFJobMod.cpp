/*
 * Builds the job editing dialog in code and connects its fields to the editing session. The
 * constructor fixes the window size, then BuildForm creates the standard controls at pixel
 * positions and registers their exit handlers. After that the variant changes some session rules
 * and adds its own fields or, for the client sites, rearranges the controls. Text typed into a job
 * field reaches session.myJob or the leg's drop stop when the field is left, and a new piece count
 * or weight can start a pricing run. Later steps use pointers, object names and positions set by
 * earlier ones, so the build order matters.
 */
#include "screens/jobmodify/TFJobMod.h"
#include "screens/jobmodify/JobModWidgets.h"

#include "core/CellInks.h"
#include "core/Preferences.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "model/TQivJob.h"
#include "model/TStop.h"
#include "screens/common/TDialogFields.h"
#include "screens/common/UpperCaseEdit.h"
#include "screens/jobmodify/TClientJobPanel.h"
#include "screens/jobmodify/TStepAnimation.h"
#include "screens/jobmodify/TStopAddress.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

using namespace JobModWidgets;
constexpr int PanelTag = 12;

// Makes a combo that accepts free text; NoInsert keeps typed values out of its list. setCompleter
// must follow setEditable(true), because Qt gives an editable combo a completer of its own, which
// would otherwise finish the user's typing.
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
    // With no focus on click, pressing one of these buttons leaves the cursor in the field being
    // edited.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

// The session starts from the stored preferences, and the variant's rules are laid over them
// further down. ombrelRules is tested first, then quelmRules, then the client sites; with none of
// them the standard form and rules stay.
TFJobMod::TFJobMod(const JobModVariant &variant, QWidget *parent)
    : QDialog(parent), session(JobModSettings::FromPreferences()), variant_(variant)
{
    setObjectName(QStringLiteral("FJobMod"));
    setWindowTitle(variant_.caption);
    setModal(true);
    // Must come before the builders: the Job Details box and the bottom buttons are sized or
    // placed from height(), and the client layout also reads width().
    setFixedSize(variant_.size);
    session.stopCap = variant_.stopCap;
    // Needed before BuildForm, which registers the exit handlers with it.
    fields_ = new TDialogFields(this);
    anim_ = new TStepAnimation(this);
    anim2_ = new TStepAnimation(this);
    // This timer fires once, 10 ms after a start, while RepriceTimer repeats until it is stopped.
    // Neither is started here.
    NextFieldTimer.setInterval(10);
    NextFieldTimer.setSingleShot(true);
    RepriceTimer.setInterval(variant_.repriceTimerMs);
    connect(&NextFieldTimer, &QTimer::timeout, this, &TFJobMod::NextFieldTimerTimer);
    connect(&RepriceTimer, &QTimer::timeout, this, &TFJobMod::RepriceTimerTimer);
    // An OK put off while the link served another request is pressed again
    // once the link is free.
    linkWait_.setInterval(50);
    // The timer repeats every 50 ms while the link is busy. A null FQivP counts as a free link.
    connect(&linkWait_, &QTimer::timeout, this, [this] {
        if (FQivP && FQivP->busy)
            return;
        linkWait_.stop();
        if (okWaiting_) {
            // Cleared before the call, so that whatever Button3Click does to the flag stands.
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
        // rules is a local copy of the session's settings, so a change to it has no effect until
        // setSettings hands it back.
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
    // Button4 exists whichever branch ran, since BuildForm made it. The theme follows last, when
    // the controls added by the branches are there too.
    fields_->setCancelButton(Button4);
    if (variant_.themed)
        ApplyTheme(this);
}

// The body runs before the members and the base class are destroyed, so the search and the visible
// stops go while the form's remaining child widgets still exist. Deleting a null pointer does
// nothing, so a search that was not opened needs no test.
TFJobMod::~TFJobMod()
{
    delete rateSearch.data();
    visibleStops.clear();
}

bool TFJobMod::IsClientSite() const
{
    // Three kinds count as client sites. The constructor asks this only when neither ombrelRules
    // nor quelmRules is set.
    const JobModVariantKind k = variant_.kind;
    return k == JobModVariantKind::Wyt || k == JobModVariantKind::Daro || k == JobModVariantKind::Jov;
}

QWidget *TFJobMod::JobDetailsBox() const { return JobDetails; }

// ---- The form ----

void TFJobMod::BuildClientForm()
{
    const bool wyt = variant_.kind == JobModVariantKind::Wyt;
    // The panel must exist before LayOutClientForm, which places it. For Wyt the standard controls
    // stay in use under other captions, so the last amount column reads Driver Pay there.
    clientPanel = new TClientJobPanel(*this, *fields_, this);
    session.UseClientRules(variant_);
    LayOutClientForm();
    if (wyt) {
        Button10->setText(QStringLiteral("Change Advanced Time"));
        Button10->resize(170, Button10->height());
        IncHeading->setText(QStringLiteral("Driver Pay"));
        // This heading has no member and is found by the object name BuildServiceLines gives it;
        // if the name changed there, the old text would stay without an error.
        if (auto *q = findChild<QLabel *>(QStringLiteral("QtyHeading")))
            q->setText(QStringLiteral("Customer Qty"));
    }
}

// The client dialogs are smaller than the standard one: the caller joins the
// job details, the job fields these sites do not keep are left out, and the
// times, the lines and their totals close up under the stop boxes.
void TFJobMod::LayOutClientForm()
{
    const int x0 = 238;
    const int bandHeight = variant_.kind == JobModVariantKind::Wyt ? 128 : 48;
    // The panel's height decides where the service lines go: their headings stand at 214 + 128 + 4
    // = 346 for Wyt and at 214 + 48 + 4 = 266 for the other two.
    clientPanel->setGeometry(x0, 214, width() - x0 - 8, bandHeight);
    // The job details make room for the caller under the customer's name
    // (the registrations below them already stand clear).
    for (QObject *o : JobDetails->children())
        if (auto *w = qobject_cast<QWidget *>(o); w && w->y() >= 146 && w->y() < 390)
            w->move(w->x(), w->y() + 24);
    // The caller moves in after the rows have been pushed down. Placed earlier, at 146, it would
    // fall in the shifted range itself and end up at 170.
    CallerLabel->setParent(JobDetails);
    CallerLabel->setGeometry(8, 146, 60, 22);
    Caller->setParent(JobDetails);
    Caller->setGeometry(70, 146, 150, 22);
    // Qt hides a widget when its parent changes, so both have to be shown again.
    CallerLabel->show();
    Caller->show();
    // The service lines under the times.
    const int y0 = 214 + bandHeight + 4;
    for (const char *name : {"CodeHeading", "DescHeading", "QtyHeading", "ExHeading", "IncHeading"})
        if (auto *l = findChild<QLabel *>(QLatin1String(name)))
            l->move(l->x(), y0);
    // The boxes keep their columns and change height only. The sixth line lands at y0 + 140, and
    // PlaceClientTotals builds on that position.
    for (size_t i = 0; i < 6; ++i)
        for (QLineEdit *e : {Code[i], Description[i], Qty[i], AmountEx[i], AmountInc[i]})
            e->move(e->x(), y0 + 20 + 24 * int(i));
}

// Runs after LayOutClientForm, because the last service line gives the base yt: 486 + 26 = 512 for
// Wyt and 406 + 26 = 432 for Daro and Jov. The fields these dialogs leave out are hidden and not
// deleted, so their pointers stay valid.
void TFJobMod::PlaceClientTotals()
{
    // The element type is spelled out because the list mixes labels, edits, combos and a button. A
    // findChild result can be null, hence the test in the loop.
    for (QWidget *w : std::initializer_list<QWidget *>{
             BarcodeLabel, barcode, VehicleLabel, vehicleCode, findChild<QLabel *>(QStringLiteral("WeightLabel")),
             Weight, findChild<QLabel *>(QStringLiteral("PiecesLabel")), Pieces, SpeedButton3, Ref1Label,
             REF1, ref1Req, Ref2Label, REF2, ref2Req, OwnnoLabel, OWNNO, ownnoreq, reqlbl1,
             reqlbl2, callerReq})
        if (w)
            w->hide();
    const int x0 = 238;
    const int yt = Code[5]->y() + 26;
    // isHidden reports an explicit hide even before the dialog is shown, when isVisible would
    // still be false. The fuel boxes must therefore be shown or hidden before this call.
    const bool fuel = !TFuelEx->isHidden();
    // Moves one totals row up or down only, so the amounts stay under their columns.
    auto row = [&](QLabel *label, QLineEdit *ex, QLineEdit *inc, int y) {
        label->move(label->x(), y);
        ex->move(ex->x(), y);
        inc->move(inc->x(), y);
    };
    row(OtherLabel, TOtherEx, TOtherInc, yt);
    if (variant_.kind == JobModVariantKind::Wyt) {
        // The override box beside the other legs; the buttons along the bottom.
        man0->move(x0, yt);
        if (fuel)
            row(FuelLabel, TFuelEx, TFuelInc, yt + 26);
        // The total closes up when there is no fuel levy: it goes to yt + 26 instead of yt + 52.
        row(TotalLabel, TotalEx, TotalInc, yt + (fuel ? 52 : 26));
        const int by = height() - 32;
        Button10->move(x0, by);
        // Cancel is placed first, because OK takes its x from it.
        Button4->move(width() - 8 - Button4->width(), by);
        Button3->move(Button4->x() - 6 - Button3->width(), by);
        return;
    }
    // Daro and Jov: the fuel levy left of the other legs, the total under
    // them with OK and Cancel at its left.
    if (fuel) {
        // The levy boxes end at 238 + 172 + 86 = 496, just short of the Total Other Legs label at
        // 500, so both fit on one row. The total can then stand at yt + 26 with or without a levy.
        FuelLabel->setGeometry(x0, yt, 80, 22);
        TFuelEx->setGeometry(x0 + 82, yt, 86, 22);
        TFuelInc->setGeometry(x0 + 172, yt, 86, 22);
    }
    row(TotalLabel, TotalEx, TotalInc, yt + 26);
    const int by = height() - 28;
    Button3->move(x0, by);
    Button4->move(x0 + Button3->width() + 6, by);
}

// The order is needed: BuildButtons connects controls made in earlier steps, such as SpeedButton4
// from the left panel and advancedBooking from the service lines, and JobFieldExits registers
// handlers on fields from BuildJobFields and BuildServiceLines. Run too early, they would use
// pointers that are not set yet.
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
    // Positions count from the corner of the Job Details box. LayOutClientForm chooses the rows to
    // push down by their y, from 146 up to 390, so a row moved across those limits here changes
    // the client dialogs as well.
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

// Makes the frame for the stop boxes and the row of buttons under it. The buttons in the left half
// work on the left box shown and those in the right half on the right box; the shared click
// routines learn the side from a flag, true for left, or from an AddStopKind.
void TFJobMod::BuildStrip()
{
    ScrollBox = new QFrame(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setGeometry(238, 6, 652, 172);
    SetTag(ScrollBox, PanelTag);
    // The strip slides its stop boxes sideways (Prev Leg, Next Leg): the
    // neighbours of the two boxes shown stand part way past its edges.
    ScrollBox->setProperty(ScrollsChildrenProperty, true);

    LegButtons = new QWidget(this);
    LegButtons->setObjectName(QStringLiteral("LegButtons"));
    // The row is as wide as the strip, 652, and its buttons are placed relative to it, so Next Leg
    // at 568 + 84 ends flush with the strip's right edge.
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
    // Three insert points serve the two boxes: before the left, before the right and after the
    // right. A fourth, after the left, would be the same gap as before the right.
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
    // Shares the barcode's rectangle and starts hidden. Showing one pair therefore means hiding
    // the other, or the two boxes would lie on top of each other.
    VehicleLabel = Label(this, "VehicleLabel", QStringLiteral("Vehicle Code :"), QRect(x0, 242, 92, 22));
    vehicleCode = Edit(this, "vehicleCode", QRect(x0 + 94, 242, 150, 22));
    vehicleCode->setMaxLength(10);
    VehicleLabel->hide();
    vehicleCode->hide();
    for (QLineEdit *e : {Caller, barcode, vehicleCode})
        KeepUpperCase(e);
    // This label and PiecesLabel are not kept in members; PlaceClientTotals finds them by these
    // names to hide them, so the names must match.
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
    // The stars and their legend start hidden, so a field looks optional until its mark is shown.
    for (QLabel *l : {callerReq, ref1Req, ref2Req, ownnoreq, reqlbl1, reqlbl2})
        l->hide();
}

// Makes the six service lines, the totals below them and the ready-time fields at their left.
// serviceFields holds a second set of pointers to the same boxes, so a line can be reached through
// it or through the separate arrays, and a change made by one way shows in the other.
void TFJobMod::BuildServiceLines()
{
    const int x0 = 238, y0 = 314;
    // LayOutClientForm looks up these five headings by object name to move them, and skips one it
    // does not find.
    Label(this, "CodeHeading", QStringLiteral("Code"), QRect(x0, y0, 90, 18));
    Label(this, "DescHeading", QStringLiteral("Description"), QRect(x0 + 94, y0, 190, 18));
    Label(this, "QtyHeading", QStringLiteral("Quantity"), QRect(x0 + 288, y0, 110, 18));
    Label(this, "ExHeading", QStringLiteral("Amount Ex"), QRect(x0 + 402, y0, 120, 18));
    IncHeading = Label(this, "IncHeading", QStringLiteral("Amount Inc"), QRect(x0 + 526, y0, 120, 18));
    for (int i = 0; i < 6; ++i) {
        const int y = y0 + 20 + 24 * i;
        // Builds names such as Code2 for the line with index 2. The byte array is a temporary that
        // ends with the statement, so the pointer from constData is good only during the call.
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
        // Events for the code box pass through the dialog's eventFilter before the box itself gets
        // them.
        Code[size_t(i)]->installEventFilter(this);
        // textEdited fires for the user's typing but not for setText, so filling in a code from
        // the program does not run Code0Change. The handlers capture i by value, because the loop
        // is long over when they run.
        connect(Code[size_t(i)], &QLineEdit::textEdited, this, [this, i] { Code0Change(i); });
        fields_->setExit(Code[size_t(i)], [this, i] { return Code0Exit(i); });
        fields_->setExit(Qty[size_t(i)], [this, i] { return Qty0Exit(i); });
        fields_->setExit(AmountEx[size_t(i)], [this, i] { return AmountEx0Exit(i); });
        fields_->setExit(AmountInc[size_t(i)], [this, i] { return AmountInc0Exit(i); });
    }
    // 314 + 20 + 144 + 4 = 482, just clear of the sixth line, which ends at 476.
    const int yt = y0 + 20 + 24 * 6 + 4;
    man0 = new QCheckBox(QStringLiteral("Manually Override Pricing"), this);
    man0->setObjectName(QStringLiteral("man0"));
    man0->setGeometry(x0, yt, 220, 22);
    // clicked answers the user's click; setChecked from the program does not run man0Click.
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

    // The ready-time fields share the height of the fuel and total rows but keep to their left:
    // the widest, the delivery window, ends at 238 + 252 = 490, before the totals labels at 500.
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
    // These two calls settle the time row under the date, at yt + 78, in place of the rectangles
    // given at creation.
    newReadyTime->setGeometry(x0 + 88, yt + 78, 70, 22);
    ReadyTimeLabel->setGeometry(x0, yt + 78, 86, 22);
    DeliveryWindowLabel = Label(this, "DeliveryWindowLabel", QStringLiteral("Delivery Window:"),
                                QRect(x0, yt + 104, 120, 22));
    deliveryWindow = Edit(this, "deliveryWindow", QRect(x0 + 122, yt + 104, 130, 22));
}

void TFJobMod::BuildButtons()
{
    // Measured from the bottom edge, so the buttons follow the height the variant asks for.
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
    // The linkWait_ timer calls the same slot for an OK that had to wait, so it can run without a
    // click.
    connect(Button3, &QPushButton::clicked, this, &TFJobMod::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TFJobMod::reject);
}

// Registers what happens when a job field is left. Caller, vehicle code, barcode and delivery
// window are stored only while there is a job, and their handlers return true either way; the
// ready date and time pass on the result of their own routines.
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
        // box and the two member pointers are captured by value, because refExit has returned long
        // before the handler runs. Without a drop stop nothing is stored, in the stop or in the
        // job.
        auto exit = [this, box, stopField, jobField] {
            if (TStop *drop = session.DropStop()) {
                drop->*stopField = box->currentText();
                // The ->* operator needs a plain pointer here, hence get().
                if (session.currentLeg == 0)
                    session.myJob.get()->*jobField = box->currentText();
            }
            return true;
        };
        fields_->setExit(box, exit);
        // The user types into the combo's inner line edit, so the handler is registered for that
        // as well as for the combo.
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
    // The delivery window has no field of its own here: its text goes into the job's despatchNote.
    fields_->setExit(deliveryWindow, [this] {
        if (session.myJob)
            session.myJob->despatchNote = deliveryWindow->text();
        return true;
    });
    fields_->setExit(newReadyDate, [this] { return newReadyDateExit(); });
    fields_->setExit(newReadyTime, [this] { return newReadyTimeExit(); });
    // ApplyPieces gets the text, and its result decides whether the job is priced again. The
    // preference is read when the field is left, not when the form is built.
    fields_->setExit(Pieces, [this] {
        if (session.ApplyPieces(Pieces->text(), PrefUpdateOnPieceChange))
            RunPrice();
        return true;
    });
    // Weight takes the same path as the pieces, under a preference of its own, so pricing can
    // follow one field and not the other.
    fields_->setExit(Weight, [this] {
        if (session.ApplyWeight(Weight->text(), PrefUpdateOnWeightChange))
            RunPrice();
        return true;
    });
}
