// The Ombrel dialog's own fields and rules: the driver pay of every line and
// its totals, the pick-up and delivery waiting times kept as "WP" and "WD"
// lines, and the override box that unlocks amount ex and driver pay. The
// dialog's layout differs too (908 x 568, fixed colours, no caller, barcode,
// ready date or levy fields).
#include "screens/jobmodify/TFJobMod.h"

#include "core/Globals.h"
#include "core/Money.h"
#include "core/Themes.h"
#include "model/TQivJob.h"
#include "model/TService.h"
#include "model/TStop.h"
#include "screens/common/TDialogFields.h"
#include "screens/jobmodify/TStopAddress.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <cmath>

namespace {

// Read-only, enabled and focus policy are changed together, so a field that is switched off is
// greyed as well as closed to typing. ShowOmbrelLine enables the ex field again afterwards to keep
// it readable.
void Editable(QLineEdit *e, bool on, bool tabStop)
{
    e->setReadOnly(!on);
    e->setEnabled(on);
    e->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::NoFocus);
}

// Finds a widget by type and object name and gives null when none matches. BuildOmbrelFields uses
// the result directly, so the names passed there must match the object names set when the dialog
// was built.
template <typename W>
W *Child(QWidget *parent, const char *name)
{
    return parent->findChild<W *>(QLatin1String(name));
}

} // namespace

// Makes room in the left panel, then adds the lines. The move is relative, so a second call on the
// same dialog would push the panel down again.
void TFJobMod::AddCallerLines(bool withVehicle)
{
    // The left panel: the caller (and the vehicle) as display lines under
    // the customer, the job times further down.
    const int room = withVehicle ? 48 : 24;
    // This runs before the new labels exist, or the vehicle line at 198 would be shifted too. With
    // the vehicle, a child at y 190 goes to 238; without it, to 214; one at y 176 stays.
    for (QWidget *w : JobDetails->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (w->y() >= 180)
            w->move(w->x(), w->y() + room);
    auto panelLabel = [this](const char *name, const QString &text, QRect r) {
        auto *l = new QLabel(text, JobDetails);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(r);
        return l;
    };
    panelLabel("CallerLabel2", QStringLiteral("Caller :"), QRect(8, 176, 90, 20));
    CallerText = panelLabel("CallerText", QString(), QRect(100, 176, 122, 20));
    if (!withVehicle)
        return;
    panelLabel("VehicleLabel2", QStringLiteral("Vehicle :"), QRect(8, 198, 90, 20));
    VehicleText = panelLabel("VehicleText", QString(), QRect(100, 198, 122, 20));
}

// Rearranges the widgets the dialog already has and adds the ones only Ombrel uses. The pay and
// waiting fields get their exit handlers here; their contents come later from ShowOmbrelLine and
// ShowOmbrelTotals.
void TFJobMod::BuildOmbrelFields()
{
    // Fixed colours: the dialog keeps them whatever the theme.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(79, 94, 107));
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);

    AddCallerLines(true);

    // Hidden but kept, because FormShow still writes to fields such as Caller and vehicleCode
    // whatever the variant.
    for (QWidget *w : std::initializer_list<QWidget *>{CallerLabel, Caller, BarcodeLabel, barcode, VehicleLabel,
                                                       vehicleCode, SpeedButton4, FuelLabel, TFuelEx, TFuelInc,
                                                       advancedBooking, ReadyDateLabel, ReadyTimeLabel, newReadyDate,
                                                       newReadyTime, DeliveryWindowLabel, deliveryWindow})
        w->hide();

    auto label = [this](const char *name, const QString &text, QRect r, bool right = false) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(r);
        l->setAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        return l;
    };
    // A field made read-only is also left out of the focus chain until Editable opens it.
    auto edit = [this](const char *name, QRect r, bool readOnly) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setGeometry(r);
        e->setReadOnly(readOnly);
        if (readOnly)
            e->setFocusPolicy(Qt::NoFocus);
        return e;
    };
    label("wtpLabel", QStringLiteral("Pickup Waiting Time :"), QRect(238, 223, 146, 21));
    wtp = edit("wtp", QRect(386, 223, 47, 21), false);
    label("wtdLabel", QStringLiteral("Delivery Waiting Time :"), QRect(512, 223, 172, 21));
    wtd = edit("wtd", QRect(688, 223, 47, 21), false);
    // Both fields share wtpExit, which tells them apart by the pointer captured here. The handler
    // reports true whatever wtpExit did.
    for (QLineEdit *w : {wtp, wtd})
        fields_->setExit(w, [this, w] {
            wtpExit(w);
            return true;
        });

    Ref1Label->setGeometry(238, 250, 146, 21);
    REF1->setGeometry(386, 250, 121, 21);
    Ref2Label->setGeometry(238, 275, 146, 21);
    REF2->setGeometry(386, 275, 121, 21);
    OwnnoLabel->setGeometry(512, 250, 172, 21);
    OWNNO->setGeometry(688, 250, 121, 21);
    // A combo box has a line edit only while it is editable, hence the test before the length is
    // set.
    for (QComboBox *c : {REF1, REF2, OWNNO})
        if (c->lineEdit())
            c->lineEdit()->setMaxLength(16);
    Child<QLabel>(this, "WeightLabel")->setGeometry(612, 275, 58, 21);
    Weight->setGeometry(672, 275, 44, 21);
    Child<QLabel>(this, "PiecesLabel")->setGeometry(718, 275, 46, 21);
    Pieces->setGeometry(766, 275, 44, 21);
    SpeedButton3->setGeometry(815, 275, 28, 21);

    // The lines: code, description, quantity, ex, inc and driver pay.
    const int y0 = 307;
    Child<QLabel>(this, "CodeHeading")->setGeometry(238, y0, 70, 18);
    Child<QLabel>(this, "DescHeading")->setGeometry(312, y0, 240, 18);
    Child<QLabel>(this, "QtyHeading")->setGeometry(558, y0, 78, 18);
    Child<QLabel>(this, "ExHeading")->setGeometry(640, y0, 84, 18);
    IncHeading->setGeometry(728, y0, 86, 18);
    PayHeading = label("PayHeading", QStringLiteral("Driver Pay"), QRect(818, y0, 81, 18));
    for (int i = 0; i < 6; ++i) {
        const int y = 325 + 24 * i;
        const size_t k = size_t(i);
        Code[k]->setGeometry(238, y, 70, 21);
        Description[k]->setGeometry(312, y, 242, 21);
        Qty[k]->setGeometry(558, y, 78, 21);
        AmountEx[k]->setGeometry(640, y, 84, 21);
        AmountInc[k]->setGeometry(728, y, 86, 21);
        // The temporary name lives until edit() returns, and setObjectName stores its own copy.
        // The field starts locked; the line's basis or the override box opens it.
        DAmountEx[k] = edit(QByteArray("DAmountEx" + QByteArray::number(i)).constData(), QRect(818, y, 81, 21), true);
        DAmountEx[k]->setAlignment(Qt::AlignRight);
        fields_->setExit(DAmountEx[k], [this, i] { return DAmountEx0Exit(i); });
    }
    PayRule = new QFrame(this);
    PayRule->setObjectName(QStringLiteral("PayRule"));
    PayRule->setFrameShape(QFrame::HLine);
    PayRule->setGeometry(818, 467, 81, 2);

    man0->setGeometry(238, 471, 220, 21);
    OtherLabel->setGeometry(470, 471, 166, 21);
    TOtherEx->setGeometry(640, 471, 84, 21);
    TOtherInc->setGeometry(728, 471, 86, 21);
    TOtherPay = edit("TOtherPay", QRect(818, 471, 81, 21), true);
    TotalLabel->setGeometry(470, 509, 166, 21);
    TotalEx->setGeometry(640, 509, 84, 21);
    TotalInc->setGeometry(728, 509, 86, 21);
    TotalPay = edit("TotalPay", QRect(818, 509, 81, 21), true);
    for (QLineEdit *e : {TOtherPay, TotalPay})
        e->setAlignment(Qt::AlignRight);

    Button10->setGeometry(238, 538, 136, 25);
    Button11->setGeometry(378, 538, 100, 25);
    Button12->setGeometry(482, 538, 100, 25);
    Button3->setGeometry(744, 538, 75, 25);
    Button4->setGeometry(825, 538, 75, 25);
    // The leg buttons lead the tab order.
    Button1->setFocusPolicy(Qt::StrongFocus);
    Button2->setFocusPolicy(Qt::StrongFocus);
}

// Takes the address lines from visibleStops as they are at the call, so it must run once the stop
// boxes exist; FormShow calls it after InitLegs and ShowLeg.
void TFJobMod::SetOmbrelTabOrder()
{
    // The leg buttons, the lines (code, quantity, ex, driver pay), OK and
    // Cancel, the address lines, the job's fields, the buttons under them
    // and the waiting times.
    std::vector<QWidget *> order{Button1, Button2};
    for (size_t k = 0; k < 6; ++k)
        order.insert(order.end(), {Code[k], Qty[k], AmountEx[k], DAmountEx[k]});
    order.insert(order.end(), {Button3, Button4});
    for (const auto &box : visibleStops)
        for (QLineEdit *e : box->edit)
            order.push_back(e);
    order.insert(order.end(), {REF1, REF2, OWNNO, Weight, Pieces, Button10, Button11, Button12, wtp, wtd});
    // Qt leaves out of the order a widget that takes no focus now; the
    // amounts that open with the override box keep their places too.
    std::vector<Qt::FocusPolicy> policies;
    // Each widget's own policy is saved at the same index as the widget, then all are opened to
    // focus while the chain is made. The last loop puts the policies back, so locked fields are
    // still skipped by Tab.
    for (QWidget *w : order) {
        policies.push_back(w->focusPolicy());
        w->setFocusPolicy(Qt::StrongFocus);
    }
    // Each call places a widget right after the one before it, so the pairs must be linked from
    // front to back.
    for (size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    for (size_t i = 0; i < order.size(); ++i)
        order[i]->setFocusPolicy(policies[i]);
}

// Fills one line from its service. The fields are locked first and then opened if the basis allows
// it, so nothing stays open from the service shown before. Without a service only the pay is
// emptied and the inc amount locked.
void TFJobMod::ShowOmbrelLine(int line, TService *svc)
{
    const size_t k = size_t(line);
    QLineEdit *pay = DAmountEx[k];
    if (!svc) {
        pay->clear();
        AmountInc[k]->setEnabled(false);
        AmountInc[k]->setFocusPolicy(Qt::NoFocus);
        return;
    }
    Description[k]->setText(svc->desc);
    Editable(AmountEx[k], false, false);
    // Editable has just disabled the field; enabling it again shows the amount in normal colours
    // while it stays read-only and out of the tab order.
    AmountEx[k]->setEnabled(true);
    AmountInc[k]->setReadOnly(true);
    AmountInc[k]->setEnabled(false);
    AmountInc[k]->setFocusPolicy(Qt::NoFocus);
    Qty[k]->setReadOnly(false);
    Qty[k]->setFocusPolicy(Qt::StrongFocus);
    pay->setReadOnly(true);
    // On these two bases the amounts are typed by hand: ex, pay and inc open up, and the quantity
    // is emptied and closed. CheckBox4Click sets ex and pay from the box alone, so whichever of
    // the two runs last decides.
    if (svc->basis == '$' || svc->basis == 'E') {
        Editable(AmountEx[k], true, true);
        Editable(pay, true, true);
        Editable(AmountInc[k], true, true);
        Qty[k]->clear();
        Qty[k]->setReadOnly(true);
        Qty[k]->setFocusPolicy(Qt::NoFocus);
    }
    pay->setText(MoneyText(svc->dpay));
}

// Adds up the driver pay of the whole job and of the leg ending at drp, which must not be null. If
// the legs pay 30 and 20 and drp ends the second, the total shows 50 and the other legs 30.
void TFJobMod::ShowOmbrelTotals(TStop *drp)
{
    Money jobPay, legPay;
    for (const auto &s : session.myJob->Stops)
        for (const auto &svc : s->SServices)
            jobPay += svc->dpay;
    // Cleared first, so a leg without a waiting line shows an empty field and not the time of the
    // leg shown before.
    wtp->clear();
    wtd->clear();
    for (const auto &svc : drp->SServices) {
        legPay += svc->dpay;
        const QString code = QString(svc->Code).trimmed();
        // The quantity is rounded down for display, so 2.75 shows as 2. If a code occurs twice on
        // the leg, the later line is the one shown.
        const QString whole = QString::asprintf("%d", int(std::floor(svc->qty.ToDouble())));
        if (code.compare(QLatin1String("WP"), Qt::CaseInsensitive) == 0)
            wtp->setText(whole);
        else if (code.compare(QLatin1String("WD"), Qt::CaseInsensitive) == 0)
            wtd->setText(whole);
    }
    // Pick-up waiting can be entered only on the leg that ends at stop 1, the job's first;
    // delivery waiting can be entered on each leg.
    wtp->setEnabled(drp == session.StopAt(1));
    wtd->setEnabled(true);
    TotalPay->setText(MoneyText(jobPay));
    TOtherPay->setText(MoneyText(jobPay - legPay));
    CheckBox4Click();
}

// Under the Ombrel rules the override box opens or closes ex and pay on all six lines, filled or
// not. Other variants are passed on to man0Click.
void TFJobMod::CheckBox4Click()
{
    if (!variant_.ombrelRules) {
        man0Click();
        return;
    }
    const bool on = man0->isChecked();
    for (size_t k = 0; k < 6; ++k)
        for (QLineEdit *e : {AmountEx[k], DAmountEx[k]})
            Editable(e, on, on);
}

// Opens or closes ex and pay together. The inc amount is only ever closed here: with exWritable
// true it keeps the state it had.
void TFJobMod::LockOmbrelAmounts(int line, bool exWritable)
{
    const size_t k = size_t(line);
    Editable(AmountEx[k], exWritable, exWritable);
    Editable(DAmountEx[k], exWritable, exWritable);
    if (!exWritable) {
        AmountInc[k]->setReadOnly(true);
        AmountInc[k]->setFocusPolicy(Qt::NoFocus);
    }
}

// Stores the typed pay in the line's service and reprices the job. It returns true on each path,
// and a line without a service stores nothing.
bool TFJobMod::DAmountEx0Exit(int line)
{
    if (!processExits)
        return true;
    TService *svc = AmountService(line, DAmountEx[size_t(line)]);
    if (!svc)
        return true;
    // Held off so that exits set off by the rewrite or the pricing return at once; it has to be
    // switched on again before leaving.
    processExits = false;
    const QString text = DAmountEx[size_t(line)]->text();
    // An emptied field counts as zero pay.
    svc->dpay = text.trimmed().isEmpty() ? Money() : MoneyTextToCurr(text);
    DAmountEx[size_t(line)]->setText(MoneyText(svc->dpay));
    // Going on to another leg stores the pay without pricing the job.
    QWidget *to = QApplication::focusWidget();
    // The focus widget is null when the focus has left the application, and the job is priced in
    // that case too.
    if (to != Button1 && to != Button2)
        RunPrice();
    processExits = true;
    return true;
}

// Turns a waiting time into an ordinary service line. WaitingTimeLine looks at the six codes and
// the whole number typed and answers whether to set a quantity, add the code on a line, or do
// nothing.
void TFJobMod::wtpExit(QLineEdit *field)
{
    if (!field || !session.myJob)
        return;
    const QString code = field == wtp ? QStringLiteral("WP") : QStringLiteral("WD");
    QStringList codes;
    for (QLineEdit *c : Code)
        codes << c->text();
    const auto step = JobEditSession::WaitingTimeLine(codes, code, JobEditSession::WholeNumberOf(field->text()));
    switch (step.kind) {
    case JobEditSession::WaitingTimeStep::SetQuantity:
        // The quantity is put in and its exit run, as if the user had typed it on the line.
        Qty[size_t(step.line)]->setText(field->text());
        Qty0Exit(step.line);
        break;
    case JobEditSession::WaitingTimeStep::AddCode: {
        // Kept in a copy because ShowOmbrelTotals rewrites both waiting fields whenever it runs.
        const QString typed = field->text();
        // Exits are off only while the code is put in, and on again before it is checked together
        // with its quantity.
        processExits = false;
        Code[size_t(step.line)]->setText(code);
        processExits = true;
        validCodeWithQty(step.line, Money(JobEditSession::WholeNumberOf(typed)));
        Qty[size_t(step.line)]->setText(typed);
        break;
    }
    case JobEditSession::WaitingTimeStep::Nothing:
        break;
    }
}

// The pointer refers to this call's own parameter, so it is good only until CodeExitWith returns.
bool TFJobMod::validCodeWithQty(int line, Money qty) { return CodeExitWith(line, &qty); }
