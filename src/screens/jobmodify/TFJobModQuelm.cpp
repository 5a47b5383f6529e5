// The Quelm dialog's own fields and rules: the job-times panel (driver and
// customer times kept in their own record beside the job), the lines'
// metric texts and driver pay, and the save that sends the job with its
// driver times and then the times record. Its layout is 974 x 584 with no
// references, pieces, weight, cubic calculator, override box or ready-time,
// return and note buttons.
#include "screens/jobmodify/TFJobMod.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/LoginValues.h"
#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"
#include "model/TQivJob.h"
#include "model/TService.h"
#include "model/TStop.h"
#include "screens/common/TDialogFields.h"
#include "screens/jobmodify/TQuelmTimes.h"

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

// Looks a label up by its object name and returns null when this dialog has no child of that name
// and type. The callers below use the result at once, so the names they pass must match the ones
// set where the labels are built.
template <typename W>
W *QuelmChild(QWidget *parent, const char *name)
{
    return parent->findChild<W *>(QLatin1String(name));
}

} // namespace

// Rearranges the dialog's existing widgets and adds the times panel and the driver pay column. It
// has to run after the common fields, headings and fields_ exist, because it moves them and
// registers exit rules on them.
void TFJobMod::BuildQuelmFields()
{
    AddCallerLines(false);
    // These are hidden, not deleted, because the shared code still uses them: ShowServices goes on
    // writing Pieces, Weight and the references. Hiding also steers it: a hidden man0 makes
    // OverrideOn false, and a hidden FuelLabel keeps the levies out of the totals.
    for (QWidget *w : std::initializer_list<QWidget *>{
             CallerLabel, Caller, BarcodeLabel, barcode, VehicleLabel, vehicleCode, SpeedButton4, FuelLabel, TFuelEx,
             TFuelInc, advancedBooking, ReadyDateLabel, ReadyTimeLabel, newReadyDate, newReadyTime,
             DeliveryWindowLabel, deliveryWindow, Ref1Label, REF1, Ref2Label, REF2, OwnnoLabel, OWNNO, Weight, Pieces,
             SpeedButton3, QuelmChild<QLabel>(this, "WeightLabel"), QuelmChild<QLabel>(this, "PiecesLabel"), man0, Button10,
             Button11, Button12})
        w->hide();

    // The strip: boxes from 111, the stop buttons over them.
    ScrollBox->setGeometry(236, 6, 730, 158);
    LegButtons->setGeometry(236, 166, 730, 28);
    Button2->move(646, 0);
    // The buttons shift with the first stop box, relative to a left edge of 64. With firstBoxLeft
    // at 111 each one moves 47 to the right.
    for (QToolButton *b : {Button7, Button8, SpeedButton1, Button5, SpeedButton2, Button9, Button6})
        b->move(b->x() + variant_.firstBoxLeft - 64, b->y());

    // The job times: a driver and a customer row of six boxes.
    auto *group = new QGroupBox(QStringLiteral("Job Times"), this);
    group->setObjectName(QStringLiteral("JobTimes"));
    group->setGeometry(236, 196, 730, 92);
    const char *const headings[] = {"Arrive Time", "Loading Time", "Travel Time", "Unloading Time", "Return Time",
                                    "Total Time"};
    for (int c = 0; c < 6; ++c) {
        auto *h = new QLabel(QLatin1String(headings[c]), group);
        h->setObjectName(QStringLiteral("TimesHeading%1").arg(c));
        h->setGeometry(90 + 104 * c, 18, 100, 18);
    }
    for (int row = 0; row < 2; ++row) {
        auto *l = new QLabel(row == 0 ? QStringLiteral("Driver") : QStringLiteral("Customer"), group);
        l->setObjectName(row == 0 ? QStringLiteral("DriverRow") : QStringLiteral("CustomerRow"));
        l->setGeometry(8, 38 + 26 * row, 78, 22);
        for (int c = 0; c < 6; ++c) {
            // One index serves the object name, the Times array and the exit rule: 0 to 5 is the
            // driver row, 6 to 11 the customer row. The customer's Travel Time, row 1 and column
            // 2, is therefore 8.
            const int i = row * 6 + c;
            auto *e = new QLineEdit(group);
            e->setObjectName(QLatin1String(TQuelmTimes::Names[size_t(i)]));
            e->setGeometry(90 + 104 * c, 38 + 26 * row, 96, 22);
            // The totals, indexes 5 and 11, take neither typing nor focus and so have no exit
            // rule. FillDaroTimes writes them from what FillTimes returns.
            if (c == 5) {
                e->setReadOnly(true);
                e->setFocusPolicy(Qt::NoFocus);
            } else {
                fields_->setExit(e, [this, i] { return QuelmTimeExit(i); });
            }
            Times[size_t(i)] = e;
        }
    }
    // Second names for two boxes already in Times, not extra widgets; SaveQuelm reads the arrival
    // times through them.
    drArriveTime = Times[TQuelmTimes::DrArrive];
    cArriveTime = Times[TQuelmTimes::CArrive];

    // "This Legs Fees": code, description, customer quantity, ex, inc, driver pay.
    const int y0 = 292;
    QuelmChild<QLabel>(this, "CodeHeading")->setGeometry(236, y0, 80, 18);
    QuelmChild<QLabel>(this, "DescHeading")->setGeometry(320, y0, 200, 18);
    auto *qtyHeading = QuelmChild<QLabel>(this, "QtyHeading");
    qtyHeading->setText(QStringLiteral("Customer Qty"));
    qtyHeading->setGeometry(524, y0, 90, 18);
    QuelmChild<QLabel>(this, "ExHeading")->setGeometry(618, y0, 100, 18);
    IncHeading->setGeometry(722, y0, 100, 18);
    PayHeading = new QLabel(QStringLiteral("Driver Pay"), this);
    PayHeading->setObjectName(QStringLiteral("PayHeading"));
    PayHeading->setGeometry(826, y0, 100, 18);
    for (int i = 0; i < 6; ++i) {
        // The sixth line starts at 292 + 20 + 120 = 432 and ends at 454. The two total rows follow
        // at 462 and 490, which leaves the buttons at 548 clear.
        const int y = y0 + 20 + 24 * i;
        const size_t k = size_t(i);
        Code[k]->setGeometry(236, y, 80, 22);
        Description[k]->setGeometry(320, y, 200, 22);
        Qty[k]->setGeometry(524, y, 90, 22);
        AmountEx[k]->setGeometry(618, y, 100, 22);
        AmountInc[k]->setGeometry(722, y, 100, 22);
        auto *pay = new QLineEdit(this);
        pay->setObjectName(QStringLiteral("DAmountEx%1").arg(i));
        pay->setGeometry(826, y, 100, 22);
        pay->setReadOnly(true);
        pay->setFocusPolicy(Qt::NoFocus);
        pay->setAlignment(Qt::AlignRight);
        DAmountEx[k] = pay;
    }
    const int yt = y0 + 20 + 24 * 6 + 6;
    OtherLabel->setGeometry(470, yt, 144, 22);
    TOtherEx->setGeometry(618, yt, 100, 22);
    TOtherInc->setGeometry(722, yt, 100, 22);
    TotalLabel->setGeometry(470, yt + 28, 144, 22);
    TotalEx->setGeometry(618, yt + 28, 100, 22);
    TotalInc->setGeometry(722, yt + 28, 100, 22);
    Button3->setGeometry(790, 548, 84, 28);
    Button4->setGeometry(880, 548, 84, 28);
}

// ShowServices calls this after SetService for each of the six lines, so the locks and texts set
// here are the ones that stay. For a line without a service only the driver pay is cleared here;
// SetService has dealt with the rest.
void TFJobMod::ShowQuelmLine(int line, TService *svc)
{
    const size_t k = size_t(line);
    if (!svc) {
        DAmountEx[k]->clear();
        return;
    }
    Description[k]->setText(svc->desc);
    AmountEx[k]->setReadOnly(true);
    AmountEx[k]->setFocusPolicy(Qt::NoFocus);
    // On an entered amount (basis $ or E) the inclusive box is open and the quantity locked; on
    // other bases it is the reverse. So just one of the two boxes can take the focus.
    const bool entered = svc->basis == '$' || svc->basis == 'E';
    AmountInc[k]->setReadOnly(!entered);
    AmountInc[k]->setEnabled(true);
    AmountInc[k]->setFocusPolicy(entered ? Qt::StrongFocus : Qt::NoFocus);
    Qty[k]->setReadOnly(entered);
    Qty[k]->setFocusPolicy(entered ? Qt::NoFocus : Qt::StrongFocus);
    Qty[k]->setText(JobEditSession::ClientQuantityText(*svc));
    AmountInc[k]->show();
    // The amount shown is charge plus GST without the levy: a charge of 100.00 with 10.00 GST
    // reads 110.00.
    AmountInc[k]->setText(MoneyText(svc->charge + svc->gst));
    DAmountEx[k]->setText(MoneyText(svc->dpay));
}

// Fetches the times record by booking number and record day. Without a link, a job or a successful
// exchange it returns false and leaves the boxes as they were. The request and the reply use the
// same FQivP document, so the reply must be read before the next InitXML.
bool TFJobMod::LoadQuelmTimes()
{
    if (!FQivP || !session.myJob)
        return false;
    FQivP->InitXML(QStringLiteral("qiv"));
    TQuelmTimes::BuildLoadRequest(FQivP->xml.document_element(), session.myJob->book,
                                  TQuelmTimes::RecordDay(*session.myJob));
    if (!Exchange(QStringLiteral("despatch"), 10))
        return false;
    TQuelmTimes times;
    times.ReadLoadReply(FQivP->xml.document_element());
    for (size_t i = 0; i < Times.size(); ++i)
        Times[i]->setText(times.values[i]);
    return true;
}

// Returning false refuses the exit. Only the two arrival boxes are checked as times, and an empty
// one is accepted; the other boxes go to FillTimes as typed.
bool TFJobMod::QuelmTimeExit(int index)
{
    if (index == TQuelmTimes::DrArrive || index == TQuelmTimes::CArrive) {
        QLineEdit *box = Times[size_t(index)];
        TDateTime t = 0;
        if (!box->text().trimmed().isEmpty() && !ParseTimeText(box, &t, true)) {
            box->selectAll();
            return false;
        }
    }
    FillDaroTimes();
    return true;
}

// Runs all twelve texts through FillTimes, puts back what it altered, and carries changed totals
// into the services of the first stop.
void TFJobMod::FillDaroTimes()
{
    if (!session.myJob)
        return;
    TQuelmTimes times;
    for (size_t i = 0; i < Times.size(); ++i)
        times.values[i] = Times[i]->text();
    const TQuelmTimes::Totals totals = times.FillTimes();
    // Only differing texts are written, since setText would also reset the cursor and the undo
    // history of a box that is already right.
    for (size_t i = 0; i < Times.size(); ++i)
        if (Times[i]->text() != times.values[i])
            Times[i]->setText(times.values[i]);
    TStop *first = session.StopAt(1);
    if (!totals.changed || !first || first->SServices.empty())
        return;
    for (auto &svc : first->SServices) {
        // Only services with basis T are charged by these times. Customer and driver totals stay
        // apart: totals of 3 and 4 give qty 3 and dqty 4 on each such line.
        if (svc->basis != 'T')
            continue;
        svc->qty = Money(totals.customer);
        svc->dqty = Money(totals.driver);
    }
    RunPrice();
}

// Reached from Button3Click after LinkFreeToSave, which has made sure that a link exists, is idle
// and has no pricing pending.
void TFJobMod::SaveQuelm()
{
    TDateTime drArrive = 0, cArrive = 0;
    // Both arrival times are parsed before anything else happens, so an unreadable one puts the
    // focus back in its box with the job and the request untouched. An empty box goes on as 0.
    for (auto [box, time] : {std::pair{drArriveTime, &drArrive}, std::pair{cArriveTime, &cArrive}}) {
        if (box->text().trimmed().isEmpty())
            continue;
        if (!ParseTimeText(box, time, true)) {
            box->setFocus();
            box->selectAll();
            return;
        }
    }
    SaveAddress();
    TQivJob &job = *session.myJob;
    session.CheckForChanges(OperatorName, ServerNow());
    FQivP->InitXML(QStringLiteral("qiv"));
    pugi::xml_node root = FQivP->xml.document_element();
    // The job and the times record hang under one root and travel in a single exchange, the job
    // first.
    session.BuildTimesReplaceRequest(root, OperatorName);
    TQuelmTimes times;
    for (size_t i = 0; i < Times.size(); ++i)
        times.values[i] = Times[i]->text();
    times.BuildAddRequest(root, job.book, TQuelmTimes::RecordDay(job), job.driver, OperatorName, drArrive, cArrive);
    // What was asked has to be noted before the exchange, because afterwards the same document
    // holds the reply. JudgeReplace needs both.
    const TSentSections sent = RequestSent(FQivP->xml);
    saving_ = true;
    const bool replied = Exchange(sent, QStringLiteral("despatch"), 60);
    saving_ = false;
    EndSave(JobEditSession::JudgeReplace(replied, sent, FQivP->xml.document_element(), FailedRequestReason(FQivP)));
}
