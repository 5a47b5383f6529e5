/*
 * Reacts when the focus leaves a box of a line: the text is tidied, the line's service takes the
 * value, and the returned Outcome tells the dialog whether to hold the focus, refill its boxes or
 * expect a repricing. Exit picks the handler by field, and variants with return legs go through
 * ExitWithReturn instead. Boxes and services are two copies of the same figures, and Store copies
 * the boxes over the services line by line, so a handler that calls it must bring its boxes up to
 * date first. RunPrice then queues the price. The shared flag processExits mutes many of the
 * exits, and some handlers drop it while they rewrite boxes.
 */
#include "screens/settime/SetTimeModel.h"
#include "screens/settime/SetTimeModelHelpers.h"

namespace SetTime {

// ---- Field exits ----

bool SetTimeModel::LineTimes(int line, int fromField, int toField, TDateTime *from, TDateTime *to) const
{
    // A blank box counts as unreadable here, so true means that both times are present. If the
    // first one fails, the second is not read and *to keeps the caller's value.
    return ReadBoxTime(box(line, fromField).text, from) && ReadBoxTime(box(line, toField).text, to);
}

// Brings a typed time into the form of HHNN. A blank box passes with *ok true and stays blank, so
// callers that need a time must test for that themselves. An unreadable text is cleared and the
// focus stays, with *ok false telling the caller to stop.
Outcome SetTimeModel::TimeReformat(int line, int field, bool *ok)
{
    Outcome o;
    *ok = true;
    Box &b = box(line, field);
    const QString t = b.text.trimmed();
    if (t.isEmpty())
        return o;
    // The shared time reader: three or four digits are hours and minutes,
    // else the workstation's forms; it reports an unreadable text itself.
    // "0000" (and "000") is midnight, which the shared reader's short form
    // leaves out.
    QLineEdit reader;
    reader.setText(t);
    TDateTime v = 0;
    const bool midnight = (t == QLatin1String("0000") || t == QLatin1String("000"));
    // Midnight skips the reader altogether and v keeps its starting 0, which is the value wanted
    // for 00:00.
    if (!midnight && !ParseTimeText(&reader, &v, true)) {
        b.text.clear();
        o.focusBack = true;
        *ok = false;
        return o;
    }
    b.text = HHNN(v);
    return o;
}

Outcome SetTimeModel::Exit(int line, int field, Dest dest)
{
    Outcome none;
    // The box arrays are indexed straight from these numbers, with lines counted from 1, so
    // anything outside is turned away before the first access.
    if (line < 1 || line > Lines || field < 0 || field >= FieldCount)
        return none;
    if (variant_->returnLegs)
        return ExitWithReturn(line, field, dest);
    const bool toCancel = dest == Dest::Cancel;
    switch (field) {
    case FCode:
        // Going to the note button leaves the code unprocessed, except in variants with return
        // minutes, where it counts as an ordinary exit.
        if (!processExits || toCancel || (dest == Dest::AddNote && !variant_->returnMinutes))
            return none;
        if (variant_->functionKeys) {
            // A code box left as it was found does nothing.
            const bool unchanged = box(line, FCode).text.compare(originalValue, Qt::CaseInsensitive) == 0;
            // The remembered text serves one exit. It is cleared whether or not the code changed,
            // so the next comparison needs it set again.
            originalValue.clear();
            if (unchanged)
                return none;
        }
        return CodeExit(line);
    // Return and break minutes are taken even while processExits is off; going to Cancel is what
    // skips them.
    case FDelReturn:
    case FDReturn:
        if (toCancel)
            return none;
        return ReturnExit(line, field == FDReturn);
    case FChargeRate:
    case FPayRate:
        if (!processExits || toCancel)
            return none;
        return HourlyRateExit(line, field);
    case FFrom:
    case FDFrom: {
        if (!processExits || toCancel)
            return none;
        bool ok = true;
        return TimeReformat(line, field, &ok);
    }
    case FTo:
        return FinishExit(line, false);
    case FDTo:
        if (!processExits || toCancel)
            return none;
        return FinishExit(line, true);
    case FBreak:
        if (toCancel)
            return none;
        return BreakExit(line, false);
    case FDBreak:
        if (toCancel)
            return none;
        return BreakExit(line, true);
    case FQty:
    case FDQty:
        if (!processExits || (field == FDQty && toCancel))
            return none;
        return QtyExit(line, field);
    case FPriceEx:
    case FDPay:
        if (!processExits || toCancel)
            return none;
        return MoneyExit(line, field);
    case FPriceInc: {
        if (!processExits || toCancel)
            return none;
        const Money inc = MoneyTextToCurr(box(line, field).text);
        Money charge, gst;
        SplitInclusive(inc, settings_.gstDivisor, &charge, &gst);
        // The two price boxes are rewritten with the exits muted, so a price exit arriving
        // meanwhile returns at once instead of splitting the amount again.
        processExits = false;
        box(line, FPriceEx).text = MoneyText(charge);
        box(line, FPriceInc).text = MoneyText(inc);
        if (TService *s = Service(line)) {
            s->charge = charge;
            s->gst = gst;
        }
        processExits = true;
        // The stored charge is the one worked out here, not the box's two decimals.
        Store();
        // Store has just reread the charge from the box text. A charge of 9.0909 shows as 9.09 and
        // would come back as 9.09, so the exact amount is put back before the pricing is queued.
        if (TService *s = Service(line)) {
            s->charge = charge;
            s->gst = gst;
        }
        RunPrice();
        Outcome o;
        o.reprice = true;
        return o;
    }
    case FDriver:
        return DriverExit(line);
    default:
        return none;
    }
}

// Three cases follow from the code box: a blank code removes the line's service, a known code on a
// line with a service changes that service's rate, and a known code on a line without one appends
// a new service to the delivery stop. An unknown code changes no service and holds the focus.
Outcome SetTimeModel::CodeExit(int line)
{
    Outcome o;
    processExits = false;
    o.hidePopup = true;
    TStop *stop = DeliveryStop();
    if (!stop) {
        processExits = true;
        return o;
    }
    const QString code = box(line, FCode).text.trimmed();
    if (code.isEmpty()) {
        // A line past the end of the stop's list has no service to remove, so a blank code there
        // asks for no deletion and no repricing.
        if (line > int(stop->SServices.size())) {
            processExits = true;
            return o;
        }
        TService *s = Service(line);
        // The stop owns the service and servPointer merely refers to it. The reference is dropped
        // before the erase destroys the object, and s is used from here on just to find the entry.
        servPointer[size_t(line)] = nullptr;
        captions[size_t(line)].clear();
        for (auto it = stop->SServices.begin(); it != stop->SServices.end(); ++it)
            if (it->get() == s) {
                stop->SServices.erase(it);
                break;
            }
        // The lines are bound again from the shortened list, because the services after the erased
        // one have moved up by one place.
        Display();
        const Outcome ps = PriceScreen();
        RunPrice();
        o.reprice = true;
        o.refilled = true;
        o.closeCancel = ps.closeCancel;
        // A refused deletion ends the dialog, so the focus is held in the box just when the dialog
        // stays open.
        o.focusBack = !ps.closeCancel;
        processExits = true;
        return o;
    }
    const TRate *rate = TCustomer::GetRate(customer.get(), code);
    if (!rate) {
        ShowErrorMessage(QStringLiteral("Failed to find this rate."));
        o.focusBack = true;
        processExits = true;
        return o;
    }
    captions[size_t(line)] = rate->desc.str();
    // The cost is in cents: 1205 gives " ($12.05)", the precision of two keeping the zero in front
    // of the 5. A cost below one cent adds nothing.
    if (variant_->rateColumn && rate->cost >= 1)
        captions[size_t(line)] += Format(" ($%d.%.02d)", rate->cost / 100, rate->cost % 100);
    const char basis = rate->base.str().isEmpty() ? char(0) : rate->base.str().at(0).toLatin1();
    // A line laid out anew takes the visibility of the line above.
    auto copyVisibility = [this, line] {
        if (line < 2 || !(variant_->returnLegs || variant_->returnMinutes))
            return;
        for (int f = 0; f < FieldCount; ++f)
            box(line, f).visible = box(line - 1, f).visible;
    };
    if (TService *s = Service(line)) {
        // Entering the code the service already has changes nothing, unless pay depends on time
        // modes and the line has no pay yet; then it is stored and priced again.
        if (!SameText(s->Code.str(), rate->code.str()) || (settings_.timeModPays && s->dpay <= Money())) {
            if (variant_->returnLegs) {
                copyVisibility();
                if (box(line, FFrom).visible && box(line, FFrom).enabled)
                    focusTo = FFrom;
                else if (box(line, FQty).visible && box(line, FQty).enabled)
                    focusTo = FQty;
            }
            s->rateno = rate->rateno;
            s->Code = rate->code.str();
            s->desc = rate->desc.str();
            s->basis = basis;
            // The box takes the code as the rate spells it, which may differ from what was typed.
            box(line, FCode).text = s->Code.str();
            Store();
            RunPrice();
            o.reprice = true;
        }
        processExits = true;
        return o;
    }
    auto fresh = std::make_unique<TService>();
    fresh->rateno = rate->rateno;
    fresh->Code = rate->code.str();
    fresh->desc = rate->desc.str();
    fresh->basis = basis;
    // Only a rate whose base is exactly "T" gives the new line an hourly charge rate, taken from
    // the rate's cost in cents.
    if (variant_->hourlyRates && rate->base.str() == QLatin1String("T"))
        fresh->overrideChargeRate = Money::FromCents(rate->cost);
    // The plain pointer is taken before the move empties fresh. It stays valid when the list
    // grows, since the list holds owners and the service itself does not move.
    servPointer[size_t(line)] = fresh.get();
    stop->SServices.push_back(std::move(fresh));
    copyVisibility();
    Display();
    o.refilled = true;
    if (variant_->driverColumns && columnShown(FDriver) && box(line, FDriver).visible && box(line, FDriver).enabled)
        changeFocus = line;
    return o;
}

// Works out a line's quantity from its times, for the customer or the driver. From 22:00 to 02:00
// is 240 minutes; with a break of 30 and, where the variant has them, 15 return minutes, the
// quantity is 240 - 30 + 15 = 225. A blank finish does nothing, and without a service or a start
// the finish is merely tidied.
Outcome SetTimeModel::FinishExit(int line, bool driver)
{
    Outcome o;
    const int fromF = driver ? FDFrom : FFrom;
    const int toF = driver ? FDTo : FTo;
    if (box(line, toF).text.trimmed().isEmpty())
        return o;
    bool ok = true;
    o = TimeReformat(line, toF, &ok);
    if (!ok)
        return o;
    TService *s = Service(line);
    if (!s || box(line, fromF).text.trimmed().isEmpty())
        return o;
    TDateTime start = 0, finish = 0;
    if (!LineTimes(line, fromF, toF, &start, &finish))
        return o;
    // The check comes before anything is written to the service, so the service still holds the
    // earlier finish that is put back in the box.
    if (!BreakFits(line, start, finish, DurationTextToMins(box(line, driver ? FDBreak : FBreak).text))) {
        // The finish the line had before stays.
        const TDateTime kept = driver ? s->dfinish : s->cfinish;
        box(line, toF).text = kept > 0 ? HHNN(kept) : QString();
        o.focusBack = true;
        return o;
    }
    if (driver) {
        processExits = false;
        const int mins = SpanMinutes(start, finish, DurationTextToMins(box(line, FDBreak).text))
                         + (variant_->returnMinutes ? DurationTextToMins(box(line, FDReturn).text) : 0);
        s->dqty = Money(mins);
        s->dstart = start;
        s->dfinish = finish;
        // Store rereads the quantity from this box, so the text has to be in place before the
        // call; otherwise the old quantity would overwrite the new one.
        box(line, FDQty).text = MinsToHMText(mins);
        Store();
        RunPrice();
        processExits = true;
        o.reprice = true;
        return o;
    }
    const int mins = SpanMinutes(start, finish, DurationTextToMins(box(line, FBreak).text))
                     + (variant_->returnMinutes ? DurationTextToMins(box(line, FDelReturn).text) : 0);
    s->qty = Money(mins);
    s->cstart = start;
    s->cfinish = finish;
    box(line, FQty).text = MinsToHMText(mins);
    if (settings_.forceDriverTimes && !variant_->fromManifest && box(line, FDFrom).visible && box(line, FDTo).visible) {
        const bool same = SameText(box(line, FFrom).text, box(line, FDFrom).text)
                          && SameText(box(line, FTo).text, box(line, FDTo).text);
        // The question is asked only when at least one driver time is filled in. Blank driver
        // times are no conflict, and neither are two pairs that match.
        const bool driverTyped = !box(line, FDFrom).text.trimmed().isEmpty()
                                 || !box(line, FDTo).text.trimmed().isEmpty();
        if (!same && driverTyped
            && MessageDialog(MsgKind::Confirmation,
                             Format("Customer times are different than driver times on line %d\rDo you want to "
                                    "automatically update driver times?",
                                    line),
                             MsgButtons::YesNo)
                   == MsgResult::Yes) {
            box(line, FDFrom).text = box(line, FFrom).text;
            box(line, FDTo).text = box(line, FTo).text;
            // The driver's quantity is worked out from the copied times with the driver's own
            // break and returns. The call goes one level deep, as the driver's branch returns
            // before it reaches this question.
            FinishExit(line, true);
        }
    }
    Store();
    RunPrice();
    o.reprice = true;
    return o;
}

// Takes a break and recounts the quantity. When the line lacks a readable start or finish there is
// nothing to check against, so the break is kept in the service and the quantity stays as it was.
Outcome SetTimeModel::BreakExit(int line, bool driver)
{
    Outcome o;
    const int breakF = driver ? FDBreak : FBreak;
    const int mins = DurationTextToMins(box(line, breakF).text);
    box(line, breakF).text = MinsToHMText(mins);
    TService *s = Service(line);
    if (!s)
        return o;
    TDateTime start = 0, finish = 0;
    if (LineTimes(line, driver ? FDFrom : FFrom, driver ? FDTo : FTo, &start, &finish)
        && !BreakFits(line, start, finish, mins)) {
        // The service has not been touched yet, so it supplies the last accepted break for the
        // box.
        box(line, breakF).text = MinsToHMText(driver ? s->dbreak : s->cbreak);
        o.focusBack = true;
        return o;
    }
    (driver ? s->dbreak : s->cbreak) = mins;
    // The returns come from the service here, not from their boxes, so they must already have been
    // stored.
    const int returned = variant_->returnMinutes ? (driver ? s->dreturn : s->creturn) : 0;
    return RecountTimedLine(line, driver, *s, mins, returned);
}

bool SetTimeModel::BreakFits(int line, TDateTime start, TDateTime finish, int breakMins) const
{
    // A break as long as the span is allowed and gives a quantity of 0: for a span of 240 minutes,
    // 240 passes and 241 is refused.
    if (breakMins <= TimeSpanMins(start, finish))
        return true;
    ShowErrorMessage(Format("The break on line %d is longer than the time worked", line));
    return false;
}

// Writes the quantity to both the service and its box, so a later Store reads back the same
// figure; it does not call Store itself. Without two readable times it leaves the quantity alone
// and queues no repricing.
Outcome SetTimeModel::RecountTimedLine(int line, bool driver, TService &s, int breakMins, int returned)
{
    Outcome o;
    TDateTime start = 0, finish = 0;
    if (!LineTimes(line, driver ? FDFrom : FFrom, driver ? FDTo : FTo, &start, &finish))
        return o;
    const int qty = SpanMinutes(start, finish, breakMins) + returned;
    (driver ? s.dqty : s.qty) = Money(qty);
    box(line, driver ? FDQty : FQty).text = MinsToHMText(qty);
    RunPrice();
    o.reprice = true;
    return o;
}

Outcome SetTimeModel::DriverExit(int line)
{
    Outcome o;
    const QString typed = box(line, FDriver).text.trimmed();
    // With no driver list at hand the number is 0, so a typed text is refused below while a blank
    // one still falls back to the first line's driver.
    const int d = DriverListHandler ? DriverListHandler->GetDriverNumber(typed) : 0;
    if (d <= 0 && !typed.isEmpty()) {
        Beep();
        o.focusBack = true;
        return o;
    }
    int driver = d;
    if (typed.isEmpty()) {
        box(line, FDriver).text = box(1, FDriver).text;
        driver = job ? job->driver : 0;
    } else {
        // The number is padded to four digits: 57 becomes "0057".
        box(line, FDriver).text = Format("%.4d", d);
    }
    if (line >= 2 && job) {
        job->multiDrno[size_t(line - 1)] = driver;
        if (row.present)
            row.mdrno[size_t(line - 2)] = driver;
    }
    if (!SameText(box(line, FDriver).text, typed)) {
        Store();
        RunPrice();
        o.reprice = true;
    }
    return o;
}

Outcome SetTimeModel::MoneyExit(int line, int field)
{
    const Money amount = MoneyTextToCurr(box(line, field).text);
    box(line, field).text = MoneyText(amount);
    if (TService *s = Service(line)) {
        if (field == FPriceEx) {
            s->charge = amount;
            // Store does not copy the tax, so it has to follow the charge here: 100.00 at 10
            // percent gives 10.00. Pay carries no tax.
            s->gst = GstOfCharge(amount, settings_.gstValue);
        } else {
            s->dpay = amount;
        }
    }
    Store();
    RunPrice();
    Outcome o;
    o.reprice = true;
    return o;
}

// Without a service the customer's quantity is shown as a plain number, since nothing says that
// the line is timed; the other lines are still stored and priced.
Outcome SetTimeModel::QtyExit(int line, int field)
{
    TService *s = Service(line);
    const int mins = DurationTextToMins(box(line, field).text);
    // The driver's quantity is always minutes; the customer's only on a timed line.
    box(line, field).text = DurationText(mins, field == FDQty || (s && s->IsTimeBased()));
    if (s)
        (field == FQty ? s->qty : s->dqty) = Money(mins);
    Store();
    RunPrice();
    Outcome o;
    o.reprice = true;
    return o;
}

// Unlike LineTimes, this accepts a blank box: a start of 08:00 with a blank finish gives 08:00 and
// 0. With an unreadable finish both come out as 0, so half a span is never stored beside a bad
// text.
void SetTimeModel::StoredTimes(int line, int fromField, int toField, double *from, double *to) const
{
    *from = *to = 0;
    const QString ta = box(line, fromField).text.trimmed();
    const QString tb = box(line, toField).text.trimmed();
    TDateTime va = 0, vb = 0;
    const bool okA = ta.isEmpty() || ReadBoxTime(ta, &va);
    const bool okB = tb.isEmpty() || ReadBoxTime(tb, &vb);
    if (okA && okB) {
        *from = va;
        *to = vb;
    }
}

QString SetTimeModel::DurationText(int minutes, bool timed) const
{
    if (!timed)
        return QString::number(minutes);
    // Variants with return legs write timed quantities in their own duration form, so texts for
    // the same box should come through here or use the matching function.
    return variant_->returnLegs ? MinsToDurationText(minutes) : MinsToHMText(minutes);
}

int SetTimeModel::ChargedMinutes(const TService &s, TDateTime start, TDateTime finish) const
{
    // From 08:00 to 10:00 with a break of 15 and returns of 10 and 20 gives 120 - 15 + 10 + 20 =
    // 135. Break and returns are read from the service, so a changed one must be stored there
    // before the call.
    return SpanMinutes(start, finish, s.cbreak) + s.creturn + s.preturn;
}

// Handles the break and both return legs of a line. The minutes are kept even when the line has no
// readable times; the quantity is recounted and priced only when it has both.
Outcome SetTimeModel::LegExit(int line, int field)
{
    Outcome o;
    const int mins = DurationTextToMins(box(line, field).text);
    box(line, field).text = MinsToDurationText(mins);
    TService *s = Service(line);
    if (!s)
        return o;
    TDateTime start = 0, finish = 0;
    const bool timed = LineTimes(line, FFrom, FTo, &start, &finish);
    // Returns add to the charged time and cannot make it negative, so the break alone is checked
    // against the span.
    if (field == FBreak && timed && !BreakFits(line, start, finish, mins)) {
        box(line, field).text = MinsToDurationText(s->cbreak);
        o.focusBack = true;
        return o;
    }
    (field == FBreak ? s->cbreak : field == FDelReturn ? s->creturn : s->preturn) = mins;
    if (!timed)
        return o;
    // This must follow the assignment above, because ChargedMinutes takes the new minutes from the
    // service.
    const int qty = ChargedMinutes(*s, start, finish);
    s->qty = Money(qty);
    box(line, FQty).text = MinsToDurationText(qty);
    RunPrice();
    o.reprice = true;
    return o;
}

Outcome SetTimeModel::ExitWithReturn(int line, int field, Dest dest)
{
    Outcome none;
    const bool toCancel = dest == Dest::Cancel;
    switch (field) {
    case FCode:
        if (!processExits || toCancel)
            return none;
        return CodeExit(line);
    case FFrom: {
        if (!processExits || toCancel)
            return none;
        bool ok = true;
        return TimeReformat(line, field, &ok);
    }
    case FTo: {
        if (box(line, FTo).text.trimmed().isEmpty())
            return none;
        bool ok = true;
        Outcome o = TimeReformat(line, FTo, &ok);
        // On the way to the line's clear button the time is tidied and no more, so no message
        // about the break comes between the user and the clearing.
        if (!ok || dest == Dest::ClearButton)
            return o;
        TService *s = Service(line);
        if (!s || box(line, FFrom).text.trimmed().isEmpty())
            return o;
        TDateTime start = 0, finish = 0;
        if (!LineTimes(line, FFrom, FTo, &start, &finish))
            return o;
        if (!BreakFits(line, start, finish, DurationTextToMins(box(line, FBreak).text))) {
            box(line, FTo).text = s->cfinish > 0 ? HHNN(s->cfinish) : QString();
            o.focusBack = true;
            return o;
        }
        // Break and returns are read from the boxes, the same source Store copies from below, so
        // quantity and parts agree even if a box has not been stored yet.
        const int qty = SpanMinutes(start, finish, DurationTextToMins(box(line, FBreak).text))
                        + DurationTextToMins(box(line, FDelReturn).text) + DurationTextToMins(box(line, FPuReturn).text);
        s->qty = Money(qty);
        s->cstart = start;
        s->cfinish = finish;
        box(line, FQty).text = MinsToDurationText(qty);
        Store();
        RunPrice();
        o.reprice = true;
        return o;
    }
    case FBreak:
    case FDelReturn:
    case FPuReturn:
        if (toCancel || dest == Dest::ClearButton)
            return none;
        return LegExit(line, field);
    case FQty:
        if (!processExits)
            return none;
        return QtyExit(line, field);
    case FPriceEx:
        if (!processExits || toCancel)
            return none;
        return MoneyExit(line, field);
    default:
        return none;  // the inclusive price is never typed here
    }
}

void SetTimeModel::StoreWithReturn()
{
    for (int line = 1; line <= Lines; ++line) {
        TService *s = Service(line);
        // Services are bound to the lines from the first one down, so the first line without a
        // service ends the work.
        if (!s)
            break;
        // A line whose code box is hidden keeps the values in its service; its boxes are not taken
        // as input.
        if (!box(line, FCode).visible)
            continue;
        StoredTimes(line, FFrom, FTo, &s->cstart, &s->cfinish);
        s->cbreak = DurationTextToMins(box(line, FBreak).text);
        s->creturn = DurationTextToMins(box(line, FDelReturn).text);
        s->preturn = DurationTextToMins(box(line, FPuReturn).text);
        s->qty = Money(DurationTextToMins(box(line, FQty).text));
        s->charge = MoneyTextToCurr(box(line, FPriceEx).text);
    }
}

// Rewrites the services of all shown lines, not just the line that was left. A value set in a
// service but not in its box is therefore lost here, and callers that need such a value set it
// again afterwards.
void SetTimeModel::Store()
{
    if (variant_->returnLegs) {
        StoreWithReturn();
        return;
    }
    for (int line = 1; line <= Lines; ++line) {
        TService *s = Service(line);
        if (!s)
            break;
        if (!box(line, FCode).visible)
            continue;
        StoredTimes(line, FFrom, FTo, &s->cstart, &s->cfinish);
        s->cbreak = DurationTextToMins(box(line, FBreak).text);
        s->qty = Money(DurationTextToMins(box(line, FQty).text));
        double ds = 0, df = 0;
        StoredTimes(line, FDFrom, FDTo, &ds, &df);
        const int dbreak = DurationTextToMins(box(line, FDBreak).text);
        // Two zeros mean that the driver's times are blank or unreadable. The customer's times
        // then go into the service while the driver's time boxes stay as they are; for 08:00 to
        // 16:00 the driver is stored with the same span.
        if (settings_.defaultDriverTimes && ds == 0 && df == 0) {
            if (s->cstart > 0)
                ds = s->cstart;
            if (s->cfinish > 0)
                df = s->cfinish;
            if (box(line, FDQty).text.trimmed().isEmpty())
                box(line, FDQty).text = box(line, FQty).text;
        }
        s->dstart = ds;
        s->dfinish = df;
        s->dbreak = dbreak;
        // Read after the defaults above, so a quantity just copied from the customer's box is the
        // one stored.
        s->dqty = Money(DurationTextToMins(box(line, FDQty).text));
        s->charge = MoneyTextToCurr(box(line, FPriceEx).text);
        s->dpay = MoneyTextToCurr(box(line, FDPay).text);
        // Other variants leave the return minutes in the service untouched, instead of overwriting
        // them from boxes they do not use.
        if (variant_->returnMinutes) {
            s->creturn = DurationTextToMins(box(line, FDelReturn).text);
            s->dreturn = DurationTextToMins(box(line, FDReturn).text);
        }
    }
}

} // namespace SetTime
