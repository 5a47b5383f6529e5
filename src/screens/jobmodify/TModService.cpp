#include "screens/jobmodify/TModService.h"

#include "model/TCustomer.h"
#include "model/TRate.h"
#include "model/TService.h"
#include "screens/jobmodify/JobEditSession.h"

#include <QLineEdit>

#include <cmath>

namespace {

void Editable(QLineEdit *e, bool on)
{
    e->setReadOnly(!on);
    e->setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
}

} // namespace

void TModService::SetAmountsEditable(bool ex, bool inc)
{
    Editable(TEx, ex);
    Editable(TInc, inc);
}

void TModService::SetService(TService *svc, const Context &ctx)
{
    MyService = svc;
    if (!svc) {
        for (QLineEdit *e : {code, desc, qty, TEx, TInc})
            e->clear();
        if (ctx.site == Context::Site::DaroJov)
            TEx->setStyleSheet(QString());
        if (ctx.usa)
            TInc->hide();
        return;
    }
    code->setText(QString(svc->Code));
    QString description = svc->desc;
    if (description.isEmpty() && !code->text().trimmed().isEmpty()) {
        if (const TRate *r = TCustomer::GetRate(ctx.customer, code->text()))
            description = r->desc;
    }
    desc->setText(description);
    Editable(qty, true);
    SetAmountsEditable(svc->f10 || ctx.overrideOn, ctx.overrideOn);
    qty->setText(JobEditSession::QuantityText(*svc, ctx.usa));
    if (ctx.site != Context::Site::Standard) {
        const qint64 q = qint64(std::floor(svc->qty.ToDouble()));
        if (ctx.hoursAndMinutes && (svc->basis == 'H' || svc->basis == 'M' || svc->basis == 'T'))
            qty->setText(QString::asprintf("%lld:%.2lld", q / 60, q % 60));
        else if (svc->basis == 'P')
            qty->setText(svc->qty > Money() ? QString::asprintf("%.0f pcs", svc->qty.ToDouble()) : QString());
    }
    if (svc->basis == 'E') {
        // An entered amount: typed into the ex box; the quantity box leaves
        // the tab order but stays editable.
        SetAmountsEditable(true, true);
        qty->setReadOnly(false);
        qty->setFocusPolicy(Qt::ClickFocus);
    }
    if (ctx.site != Context::Site::Standard && (svc->basis == '$' || svc->basis == 'E')) {
        // The client sites show an amount line's quantity, not for typing.
        qty->setText(QString::asprintf("%.2f", svc->qty.ToDouble()));
        Editable(qty, false);
    }
    if (qty->hasFocus())
        qty->selectAll();
    TEx->setText(MoneyText(svc->charge));
    if (ctx.site == Context::Site::Wyt) {
        // The ex box stays open to typing; the pay box follows the override box.
        Editable(TEx, true);
        TEx->setEnabled(true);
        TEx->setFocusPolicy(ctx.overrideOn ? Qt::StrongFocus : Qt::ClickFocus);
        TInc->setText(MoneyText(svc->dpay));
        return;
    }
    if (ctx.site == Context::Site::DaroJov && !ctx.overrideOn) {
        // A typed amount (money green) is edited in the ex box; an entered
        // amount basis is typed including GST.
        const bool entered = svc->basis == '$' || svc->basis == 'E';
        const bool typed = svc->f10 && !entered;
        TEx->setReadOnly(!typed);
        TEx->setFocusPolicy(Qt::NoFocus);
        TEx->setStyleSheet(typed ? QStringLiteral("background: #C0DCC0; color: black;") : QString());
        TInc->setReadOnly(!entered);
        TInc->setFocusPolicy(entered ? Qt::StrongFocus : Qt::NoFocus);
    }
    if (ctx.usa)
        TInc->hide();
    else
        TInc->setText(MoneyText(svc->charge + svc->gst));
}
