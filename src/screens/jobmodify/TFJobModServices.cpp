// The job-modify dialog: the service lines (codes, quantities and amounts).
#include "screens/jobmodify/TFJobMod.h"
#include "screens/jobmodify/TFJobModHelpers.h"

#include "core/Globals.h"
#include "model/TCustomer.h"
#include "model/TQivJob.h"
#include "model/TRate.h"
#include "model/TService.h"
#include "model/TStop.h"
#include "platform/MessageDialog.h"
#include "screens/common/TDialogFields.h"
#include "screens/jobmodify/ClientJobRules.h"
#include "screens/jobmodify/TClientJobPanel.h"
#include "screens/lookups/TFRateSearch.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>

using namespace TFJobModHelpers;

// ---- Service lines ----

bool TFJobMod::OverrideOn() const { return !man0->isHidden() && man0->isChecked(); }

// Built afresh for each display because the override box can change between two of them. Daro and
// Jov share one site value here, and Quelm lines are never given the USA flag.
TModService::Context TFJobMod::LineContext() const
{
    using Site = TModService::Context::Site;
    const Site site = variant_.kind == JobModVariantKind::Wyt ? Site::Wyt
                      : IsClientSite()                        ? Site::DaroJov
                                                              : Site::Standard;
    return TModService::Context{OverrideOn(), UsaSettings && !variant_.quelmRules, session.customer, site,
                                variant_.kind == JobModVariantKind::Wyt || variant_.kind == JobModVariantKind::Jov};
}

// Redraws the leg's fields, six service lines and totals from the job. Exits call it after a
// change and RepriceTimerTimer after a pricing, so it must not set off exits itself.
void TFJobMod::ShowServices(TStop *drp)
{
    if (!drp || !session.myJob)
        return;
    bool known = false;
    // Only the pointer is compared, so a stop that is no longer in the job is turned away before
    // anything is read through it.
    for (const auto &s : session.myJob->Stops)
        known = known || s.get() == drp;
    if (!known)
        return;
    const bool was = processExits;
    // Writing the boxes must not count as typing: Code0Change and the exits do nothing while this
    // is false. The old value is put back at the end, because callers such as CodeExitWith already
    // have it off.
    processExits = false;
    Pieces->setText(QString::number(drp->pieces));
    Weight->setText(QString::number(drp->weight));
    REF1->setEditText(QString(drp->ref1));
    REF2->setEditText(QString(drp->ref2));
    OWNNO->setEditText(QString(drp->ownno));
    if (!variant_.plainJobFields && session.myJob->overriderating && !man0->isHidden() && !man0->isChecked()) {
        // setChecked does not emit clicked, so man0Click is called by hand to unlock the amount
        // boxes. This only ever ticks the box; a job without the flag does not untick it.
        man0->setChecked(true);
        man0Click();
    }
    Money legEx, legGst, levyEx, levyGst, jobEx, jobGst, legPay, jobPay;
    // These sums cover every stop of the job, while the leg sums below cover the shown stop alone.
    // Their difference fills the Other boxes.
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
            // SetService comes first and the variant's own display second, so that the Ombrel or
            // Quelm texts and locks are the ones left standing.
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
        // A fixed price locks and tints the first line only; the lines below it keep what
        // SetService gave them.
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
    // The levy counts in the totals only while its own boxes are on show. With 200.00 ex, 20.00
    // GST, a 10.00 levy and 1.00 levy GST the totals read 210.00 and 231.00; with the boxes hidden
    // they read 200.00 and 220.00.
    if (!FuelLabel->isHidden()) {
        TotalEx->setText(MoneyText(jobEx + levyEx));
        TotalInc->setText(MoneyText(jobEx + jobGst + levyEx + levyGst));
    } else {
        TotalEx->setText(MoneyText(jobEx));
        TotalInc->setText(MoneyText(jobEx + jobGst));
    }
    // Other is the job without this leg, and the levy is left out in either case: 250.00 for the
    // job and 100.00 for the leg give 150.00.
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

// Opens or locks the ex and inc boxes of all six lines together. Ombrel has its own rule in
// CheckBox4Click.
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

// Down in a code box moves into the rate pop-up when that is visible, and opens it when there is
// none. All other keys and events go on to QDialog.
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

// Searches the customer's rates for the text in the code box. The pop-up is made at the first need
// and reused while it is visible; texts the dialog writes itself start no search because
// processExits is off then.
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
        // The pop-up has no parent to delete it, so the dialog must release it itself;
        // CodeExitWith does that.
        rateSearch = new TFRateSearch(nullptr);
        rateSearch->InitSearch(true, session.customer->rates,
                               [this](QLineEdit *e, const TRate &rate) { RateChosen(e, rate); });
    }
    rateSearch->RunSearch(edit);
}

// Only the code text is filled in here. The service changes when the focus leaves the code box and
// Code0Exit runs, which NextFieldTimerTimer brings about, either at once or after the timer.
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
    // The guarded pointer becomes null if the box is deleted before the queued call runs, and the
    // call then does nothing.
    QTimer::singleShot(0, this, [e] {
        if (e) {
            e->setFocus();
            e->selectAll();
        }
    });
}

bool TFJobMod::Code0Exit(int line) { return CodeExitWith(line, nullptr); }

// Applies the code in the box to the line and acts on the session's answer. The result tells
// whether the focus may move on. A caller that passes qty sets the quantity along with the new
// rate; Code0Exit passes none.
bool TFJobMod::CodeExitWith(int line, const Money *qty)
{
    using CE = JobEditSession::CodeExit;
    if (!processExits)
        return true;
    // Getting past the test above means the flag was true, so setting it to true at the end
    // restores it.
    processExits = false;
    if (rateSearch) {
        rateSearch->HideSearch();
        // The deletion is deferred because this exit can be running inside a call made by the
        // pop-up itself. The pointer is cleared at once, so the next search makes a new pop-up.
        rateSearch->deleteLater();
        rateSearch = nullptr;
    }
    TModService &ln = serviceFields[size_t(line)];
    bool keep = true;
    // A code left as it was changes nothing on the line.
    const TService *before = session.DropStop() ? session.DropStop()->GetServNumber(line, false) : nullptr;
    // This must be compared before ApplyCode changes the service. Case and outer blanks do not
    // count: "ab1 " over an existing "AB1" is no new code, so a quantity already there is kept. A
    // line without a service counts as recoded.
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
        // Queued because this exit runs in the middle of a focus change, which would otherwise
        // override the move to OK.
        QTimer::singleShot(0, this, [this] {
            if (!finished_)
                Button3->setFocus();
        });
        break;
    case CE::Deleted:
        ShowServices(session.DropStop());
        if (variant_.kind != JobModVariantKind::Wyt)
            RunPrice();
        // After a code was emptied by hand the focus stays on the line. When the call brought a
        // quantity with it, the exit counts as passed.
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
        // ShowServices has already opened the inclusive box of a $ or E line through
        // ShowQuelmLine, so only the focus is left to move. No pricing starts here in any variant;
        // it follows when the amount is entered.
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
        // The focus is moved only while it is in a line edit; someone who has gone on to a button
        // or another control is not pulled back.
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
        // The line is redrawn first, so the new service is visible while the pricing is still to
        // come.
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
    TakeQuantity(line);
    return true;
}

void TFJobMod::EnterLineQuantity(int line, const QString &qty)
{
    // Written by the dialog, so taken on any line, read-only or not.
    Qty[size_t(line)]->setText(qty);
    // The text is written in any case, but while exits are off it stays a display and the service
    // keeps its quantity.
    if (processExits)
        TakeQuantity(line);
}

// Hands the typed quantity to the session and shows the text it gives back. Both callers have
// checked that processExits is true, which is why it can be set to true at the end.
void TFJobMod::TakeQuantity(int line)
{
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
            // Quelm and the client sites price again even when the quantity is the same.
            // Elsewhere, passing through a box that still says 2 starts no pricing.
            RunPrice();
        }
    }
    processExits = true;
}

// Prefers the service shown on the line. Without one the session decides from the typed text
// whether there is a service for the amount; on null the callers change nothing and let the focus
// go.
TService *TFJobMod::AmountService(int line, const QLineEdit *box)
{
    if (TService *shown = serviceFields[size_t(line)].MyService)
        return shown;
    return session.AmountLine(line, box->text());
}

// Takes an amount typed without GST. It never refuses the exit: an empty box clears the charge and
// its GST, and the box is then rewritten from the service.
bool TFJobMod::AmountEx0Exit(int line)
{
    if (!processExits)
        return true;
    TService *svc = AmountService(line, AmountEx[size_t(line)]);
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
        // Emptiness is passed separately, so that TypedEx can tell an emptied box from a typed
        // 0.00.
        const Money inc = ClientJobRules::TypedEx(site, *svc, box->text().trimmed().isEmpty(),
                                                  MoneyTextToCurr(box->text()), session.settings().gstValue);
        box->setText(MoneyText(svc->charge));
        // Only Jov shows the inclusive amount at once. At Wyt that column holds the driver pay, so
        // it must not be overwritten with a price.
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
    // With the override ticked this request prices nothing: RepriceTimerTimer just clears the flag
    // and, except at Wyt, lets a waiting OK through.
    RunPrice();
    processExits = true;
    return true;
}

// The same box has a different meaning by variant: driver pay at Wyt, an amount including GST
// everywhere else. Like the ex exit it never holds the focus.
bool TFJobMod::AmountInc0Exit(int line)
{
    if (!processExits)
        return true;
    TService *svc = AmountService(line, AmountInc[size_t(line)]);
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
            // TypedInc works on the service itself, and both boxes are then rewritten from it. A
            // result of 100.00 charge and 10.00 GST shows 100.00 and 110.00.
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
        // The Quelm call gives no answer about a change, so changed stays true and every exit with
        // an amount prices again. The other variants price only when ApplyAmountInc reports a
        // change.
        if (variant_.quelmRules)
            session.ApplyAmountIncCents(*svc, MoneyTextToCurr(text));
        else
            changed = session.ApplyAmountInc(*svc, MoneyTextToCurr(text), variant_.ombrelRules);
    }
    // Quelm shows charge plus GST, the same sum as ShowQuelmLine, so the box does not jump at the
    // next redraw. The others leave the figure to IncShown.
    AmountInc[size_t(line)]->setText(
        MoneyText(variant_.quelmRules ? svc->charge + svc->gst : session.IncShown(*svc)));
    if (changed)
        RunPrice();
    processExits = true;
    return true;
}
