/*
 * Prices the set-time dialog's job, builds the XML requests that save it, judges the replies, and
 * works out return minutes, depot times, hourly rates and the fuel levy. Edit handlers change the
 * services and call RunPrice to arm a pricing, which Reprice carries out. The OK paths first wait
 * for a pending pricing, then Store the boxes, then check that the link is free, and closeWindow
 * remembers an OK that had to wait. Requests are built from the job, so Store must come before
 * them. They share one link, one after another, and a refused step ends the sequence with earlier
 * steps already on the server.
 */
#include "screens/settime/SetTimeModel.h"
#include "screens/settime/SetTimeModelHelpers.h"

#include "core/ReplyJudgement.h"

namespace SetTime {

namespace {

// A save that was not done whole. Its own first section refused (or the
// request as a whole failed): "Failed to save job times." and the reason.
// A later section refused: what the first section kept (`saved`, "The job
// times were saved") stands, and the part not done is named with the reason.
QString SaveRefusalText(const TReplyJudgement &j, const QString &saved = QStringLiteral("The job times were saved"))
{
    // A negative index means no section could be singled out and 0 is the first section, so in
    // both cases nothing is claimed as saved.
    if (j.index <= 0)
        return QStringLiteral("Failed to save job times.\r") + j.reason;
    // For a refused multidriver section the text reads "The job times were saved but the job's
    // other drivers were not." followed by the server's reason.
    QString part;
    if (j.section.compare(QLatin1String("multidriver"), Qt::CaseInsensitive) == 0)
        part = QStringLiteral("the job's other drivers were not");
    else if (j.section.compare(QLatin1String("stopaddinfo"), Qt::CaseInsensitive) == 0)
        part = QStringLiteral("the lines' hourly rates were not");
    else
        part = QStringLiteral("the \"%1\" part of the save was not done").arg(j.section);
    return RefusalText(saved + QStringLiteral(" but ") + part + QLatin1Char('.'), j.reason);
}

} // namespace

// ---- Pricing and saving ----

void SetTimeModel::RunPrice()
{
    // Only arms the pricing. If this is called while Reprice is at work, for instance from
    // something Display sets off, the second flag keeps the request from being lost when Reprice
    // resets runningPrice at its end.
    runningPrice = true;
    if (repricing)
        armedDuringPrice = true;
}

// Copies the override flags to the services, prices the job, lays the hourly rates over the result
// and refreshes the boxes. Returns true when an OK was held back by the pricing and no new pricing
// was armed meanwhile, so the caller can now carry out that OK.
bool SetTimeModel::Reprice()
{
    repricing = true;
    armedDuringPrice = false;
    if (job && job->Stops.size() > 1)
        if (TStop *stop = DeliveryStop()) {
            // Services past the sixth line keep their own flag.
            for (size_t i = 0; i < stop->SServices.size(); ++i)
                if (!variant_->lineManual)
                    stop->SServices[i]->f10 = manoverride;
                else if (i < size_t(Lines))
                    stop->SServices[i]->f10 = manual[i + 1];
        }
    if (job)
        job->PricePay();
    // Has to follow PricePay, so that the hourly amounts are the last ones written before Display
    // shows them.
    if (variant_->hourlyRates)
        ApplyHourlyRates();
    Display();
    repricing = false;
    // Stays true if something asked for a pricing during this one; the waiting OK is then held for
    // another round.
    runningPrice = armedDuringPrice;
    return !runningPrice && closeWindow;
}

SetTimeModel::Totals SetTimeModel::ComputeTotals() const
{
    Totals t;
    Money charge, inc, levy, levyInc, pay;
    for (int line = 1; line <= Lines; ++line) {
        const TService *s = servPointer[size_t(line)];
        if (!s)
            continue;
        charge += s->charge;
        inc += s->charge + s->gst;
        levy += s->levy;
        levyInc += s->levy + s->levygst;
        pay += s->dpay;
    }
    t.costEx = charge;
    t.costInc = inc;
    t.fuelEx = levy;
    t.fuelInc = levyInc;
    t.totalEx = charge + levy;
    t.totalInc = inc + levyInc;
    t.drvPay = pay;
    return t;
}

// Needs a job with stops and a delivery stop with at least one service, since it dereferences all
// of them unchecked; PriceScreen tests this before calling.
void SetTimeModel::BuildPriceScreenRequest(pugi::xml_node root) const
{
    const TQivJob &j = *job;
    const TStop *drop = DeliveryStop();
    pugi::xml_node el = root.append_child("pricepay");
    SetAttr(el, "book", IntToAttr(j.book));
    SetAttr(el, "bday", DateToDayNumberAttr(j.bday));
    SetAttr(el, "driver", IntToAttr(j.driver));
    SetAttr(el, "frs", IntToAttr(j.Stops[0]->SCode));
    SetAttr(el, "tos", IntToAttr(drop->SCode));
    SetAttr(el, "clno", TextToAttr(j.clno.str()));
    // timeR is preferred and timeB stands in when it is not set. Fifteen significant digits keep
    // the time of day in the fraction of the date-time.
    SetAttr(el, "btime", QString::asprintf("%.15g", j.timeR > 0 ? j.timeR : j.timeB));
    SetAttr(el, "dpay", "True");
    auto add = [&](const TService &s, int rateno) {
        pugi::xml_node se = el.append_child("service");
        SetAttr(se, "abbrev", TextToAttr(s.Code.str()));
        SetAttr(se, "rateno", IntToAttr(rateno));
        SetAttr(se, "qty", CurrToAttr(s.qty));
    };
    // The first service goes out twice, once as rateno 0 and again as rateno 1 in the loop; after
    // that rateno is the service's position plus one.
    add(*drop->SServices[0], 0);
    for (size_t i = 0; i < drop->SServices.size(); ++i)
        add(*drop->SServices[i], int(i) + 1);
}

Outcome SetTimeModel::PriceScreen()
{
    Outcome o;
    const TStop *drop = DeliveryStop();
    if (!job || job->Stops.size() < 2 || !drop || drop->SServices.empty() || !FQivP)
        return o;
    // In a variant that withholds this on override, a single overridden service is enough to skip
    // the whole request.
    if (variant_->deletionWithheldOnOverride)
        for (const auto &s : drop->SServices)
            if (s->f10)
                return o;
    FQivP->InitXML(QStringLiteral("qiv"));
    BuildPriceScreenRequest(FQivP->xml.document_element());
    // Taken unless refused: an answer without STATUS priced the lines.
    const TReplyJudgement j = SendAndJudge(*FQivP, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::RefusalOnly);
    if (!j && !j.node && j.index < 0) {
        // Nothing came back: the lines stay as they are.
        ShowErrorMessage(QStringLiteral("Failed to modify job.\r") + j.reason);
        return o;
    }
    // A refusal asks the caller to close as cancelled, yet still falls through to Display and
    // refilled, unlike the case above where no reply came and the boxes are left alone.
    if (!j) {
        ShowErrorMessage(QStringLiteral("Failed to modify job.\r") + j.reason);
        o.closeCancel = true;
    } else if (!box(1, FFrom).text.trimmed().isEmpty() && !box(1, FTo).text.trimmed().isEmpty()) {
        // A docket's start and finish keep their dates (the docket's day
        // where there was none); only the time of day is taken.
        auto dated = [this](TDateTime was, TDateTime time) {
            if (!variant_->fromManifest)
                return time;
            // The whole part of a date-time is its day and the fraction its time. A start of
            // 45000.25 with 0.5 typed becomes 45000.5; with no start yet, the day comes from
            // job->bday.
            const TDateTime day = was > 0 ? std::floor(was) : std::floor(job->bday);
            return day + time;
        };
        // Each time is taken only if its box can be read; an unreadable one leaves the stored
        // value untouched.
        TDateTime a = 0, b = 0;
        if (ReadBoxTime(box(1, FFrom).text, &a))
            fromtime = dated(fromtime, a);
        if (ReadBoxTime(box(1, FTo).text, &b))
            tootime = dated(tootime, b);
    }
    Display();
    o.refilled = true;
    return o;
}

namespace {

// The "update" of the lines: the job's stops, the delivery stop's coded
// services; override attributes, cents taken down and the return minutes as
// the dialog asks.
void BuildLinesUpdate(const TQivJob &j, const TStop *stop, const QString &operatorName, std::optional<bool> overrides,
                      bool floorCents, Legs legs, bool timeModPays, pugi::xml_node root)
{
    pugi::xml_node el = root.append_child("pricepay");
    SetAttr(el, "command", "update");
    SetAttr(el, "docket", j.timeC > 0 ? "true" : "false");
    SetAttr(el, "cust", TextToAttr(j.clno.str()));
    SetAttr(el, "drno", IntToAttr(j.driver));
    SetAttr(el, "book", IntToAttr(j.book));
    SetAttr(el, "bday", DateToDayNumberAttr(j.bday));
    SetAttr(el, "optr", operatorName.trimmed());
    // With no value given, both override attributes are left out altogether, which is not the same
    // request as sending them as false.
    if (overrides) {
        SetAttr(el, "overridepay", *overrides ? "true" : "false");
        SetAttr(el, "overriderating", *overrides ? "true" : "false");
    }
    pugi::xml_node drop;
    AddStops(j, el, &drop);
    if (!stop)
        return;
    // Driver pay goes out if the setting allows it or the job already has timeC; otherwise
    // WriteServiceLine sends 0.
    const bool pays = timeModPays || j.timeC != 0;
    for (size_t i = 0; i < stop->SServices.size(); ++i) {
        const TService &s = *stop->SServices[i];
        // Uncoded services are skipped without renumbering: with codes at positions 0 and 2 only,
        // the servno values sent are 0 and 2.
        if (s.Code.str().trimmed().isEmpty())
            continue;
        WriteServiceLine(drop, i, s, floorCents, pays, legs);
    }
}

void AddMultiDriver(const TQivJob &j, pugi::xml_node root)
{
    pugi::xml_node md = root.append_child("multidriver");
    SetAttr(md, "book", IntToAttr(j.book));
    SetAttr(md, "bday", DateToAttr(j.bday));
    // Slots run from 1 to 5, so multiDrno needs at least six entries. An empty slot is filled with
    // the job's own driver: with driver 7 and only slot 2 holding 12, mdrno2 is 12 and the other
    // four are 7.
    for (int i = 1; i <= 5; ++i) {
        const int d = j.multiDrno[size_t(i)];
        SetAttr(md, QStringLiteral("mdrno%1").arg(i).toLatin1().constData(), IntToAttr(d >= 1 ? d : j.driver));
    }
}

} // namespace

// Cents are taken down, the driver and customer return minutes are included, and no override
// attributes are sent. The multidriver section comes second, so a refusal there leaves the first
// section's times saved.
void SetTimeModel::BuildVortaUpdateRequest(pugi::xml_node root) const
{
    BuildLinesUpdate(*job, DeliveryStop(), operatorName, std::nullopt, true, Legs::DriverCustomer,
                     settings_.timeModPays, root);
    if (settings_.allowMultiDriver)
        AddMultiDriver(*job, root);
}

void SetTimeModel::BuildKeshUpdateRequest(pugi::xml_node root) const
{
    const TStop *stop = DeliveryStop();
    BuildLinesUpdate(*job, stop, operatorName, std::nullopt, true, Legs::DriverCustomer, settings_.timeModPays, root);
    if (!stop)
        return;
    // The lines' hourly rates, kept with the delivery stop by position; a
    // rate shown at opening and cleared since is kept as 0 so it stays gone.
    for (size_t i = 0; i < stop->SServices.size(); ++i) {
        // The seq sent below is the same position that WriteServiceLine sends as servno, which
        // lets a rate be matched to its line.
        const TService *s = stop->SServices[i].get();
        for (int which : {0, 1}) {
            const Money rate = which == 0 ? s->overrideChargeRate : s->overridePayRate;
            // keptShown identifies a rate by service pointer and by 0 for charge or 1 for pay, so
            // its entries match only while those service objects live.
            const bool wasShown = std::find(keptShown.begin(), keptShown.end(), std::pair{s, which}) != keptShown.end();
            if (rate <= Money() && !wasShown)
                continue;
            pugi::xml_node el = root.append_child("stopaddinfo");
            SetAttr(el, "command", "add");
            SetAttr(el, "stopid", IntToAttr(stop->stopid));
            SetAttr(el, "kind", "long");
            SetAttr(el, "seq", IntToAttr(qint64(i)));
            SetAttr(el, "key", which == 0 ? "hourlyCharge" : "hourlyPay");
            // Sent multiplied by 100, so a rate of 45.50 goes out as 4550.
            SetAttr(el, "value", rate > Money() ? CurrToAttr(rate * 100) : QStringLiteral("0"));
        }
    }
}

// Sends manoverride as both override attributes, rounds cents half to even instead of down, and
// leaves out the return minutes.
void SetTimeModel::BuildUpdateRequest(pugi::xml_node root) const
{
    BuildLinesUpdate(*job, DeliveryStop(), operatorName, manoverride, false, Legs::None, settings_.timeModPays, root);
    if (settings_.allowMultiDriver)
        AddMultiDriver(*job, root);
}

// Asks for a new docket from a manifest. The start and finish come from fromtime and tootime as
// full date-times, which is why PriceScreen keeps their day for manifest work. Driver pay is
// always sent here, whatever timeModPays says.
void SetTimeModel::BuildDocketRequest(pugi::xml_node root) const
{
    const TQivJob &j = *job;
    pugi::xml_node el = root.append_child("manifest");
    SetAttr(el, "command", "manifestCreateDocket");
    SetAttr(el, "manifestid", IntToAttr(manifestId));
    SetAttr(el, "manifestno", IntToAttr(manifestNo));
    SetAttr(el, "cust", TextToAttr(j.clno.str()));
    SetAttr(el, "drno", IntToAttr(j.driver));
    SetAttr(el, "date", DateToDayNumberAttr(j.bday));
    SetAttr(el, "optr", operatorName.trimmed());
    SetAttr(el, "starttime", DateTimeToAttr(fromtime));
    SetAttr(el, "finishtime", DateTimeToAttr(tootime));
    pugi::xml_node drop;
    AddStops(j, el, &drop);
    if (const TStop *stop = DeliveryStop())
        for (size_t i = 0; i < stop->SServices.size(); ++i) {
            const TService &s = *stop->SServices[i];
            if (!s.Code.str().trimmed().isEmpty())
                WriteServiceLine(drop, i, s, true, true, Legs::None);
        }
    if (settings_.allowMultiDriver)
        AddMultiDriver(j, root);
}

// Turns the judged reply into what the dialog does next. Stay lets the user try again, so it is
// returned only when the first section was refused and no docket exists; in the other cases a
// second OK could create a duplicate.
OkResult SetTimeModel::ReadDocketReply(const TReplyJudgement &j, pugi::xml_node first)
{
    if (!j && j.index < 0) {
        // The server may or may not have made it: the caller looks again.
        ShowErrorMessage(QStringLiteral("No reply from the server while creating the docket."));
        // Zero number and day tell the caller that no docket is known, in place of values left
        // from before.
        doc = 0;
        docday = 0;
        return OkResult::Close;
    }
    if (!j && j.index == 0) {
        ShowErrorMessage(QStringLiteral("Failed to save job.\r") + j.reason);
        return OkResult::Stay;
    }
    doc = GetAttrInt(first, "doc");
    docday = GetAttrYMDDate(first, "docday");
    // The docket was made (a second try would make another); what went with
    // it and was not done is said.
    if (!j)
        ShowErrorMessage(SaveRefusalText(j, QStringLiteral("The docket was made")));
    return OkResult::Close;
}

// Stores an edited reference on the job and, where there is one, on the delivery stop. The job
// keeps 30 characters and the stop 128, so a 40-character text is cut on the job but whole on the
// stop. Any selector other than 1 or 2 means ownno.
void SetTimeModel::SetReference(int which, const QString &text)
{
    if (!job)
        return;
    TStop *drop = DeliveryStop();
    switch (which) {
    case 1:
        job->ref1 = text.left(30);
        if (drop)
            drop->ref1 = text.left(128);
        break;
    case 2:
        job->ref2 = text.left(30);
        if (drop)
            drop->ref2 = text.left(128);
        break;
    default:
        job->ownno = text.left(30);
        if (drop)
            drop->ownno = text.left(128);
        break;
    }
}

// The update for dialogs with return legs. It also carries the three references, taken from the
// job and so cut to 30 characters if they came through SetReference. Only overriderating is sent,
// not overridepay, and lines include all three return minutes.
void SetTimeModel::BuildReturnUpdateRequest(pugi::xml_node root) const
{
    const TQivJob &j = *job;
    pugi::xml_node el = root.append_child("pricepay");
    SetAttr(el, "command", "update");
    SetAttr(el, "docket", j.timeC > 0 ? "true" : "false");
    SetAttr(el, "updatereference", "true");
    SetAttr(el, "ref1", TextToAttr(j.ref1.str()));
    SetAttr(el, "ref2", TextToAttr(j.ref2.str()));
    SetAttr(el, "ownno", TextToAttr(j.ownno.str()));
    SetAttr(el, "cust", TextToAttr(j.clno.str()));
    SetAttr(el, "drno", IntToAttr(j.driver));
    SetAttr(el, "book", IntToAttr(j.book));
    SetAttr(el, "bday", DateToDayNumberAttr(j.bday));
    SetAttr(el, "optr", operatorName.trimmed());
    SetAttr(el, "overriderating", manoverride ? "true" : "false");
    pugi::xml_node drop;
    AddStops(j, el, &drop);
    const TStop *stop = DeliveryStop();
    if (!stop)
        return;
    const bool pays = settings_.timeModPays || j.timeC != 0;
    for (size_t i = 0; i < stop->SServices.size(); ++i) {
        const TService &s = *stop->SServices[i];
        if (s.Code.str().trimmed().isEmpty())
            continue;
        WriteServiceLine(drop, i, s, true, pays, Legs::All);
    }
}

// Sets the jobcosted mark. The day is written with DateToAttr here, while the pricepay and e-mail
// requests use the day-number form, so the two are not interchangeable.
void SetTimeModel::BuildCostedRequest(pugi::xml_node root) const
{
    pugi::xml_node el = root.append_child("job");
    SetAttr(el, "command", "mask");
    SetAttr(el, "mask", "set");
    SetAttr(el, "mode", "jobcosted");
    SetAttr(el, "driver", IntToAttr(job->driver));
    SetAttr(el, "book", IntToAttr(job->book));
    SetAttr(el, "bday", DateToAttr(job->bday));
}

void SetTimeModel::BuildEmailRequest(pugi::xml_node root) const
{
    pugi::xml_node el = root.append_child("email");
    SetAttr(el, "command", "send");
    SetAttr(el, "clno", TextToAttr(job->clno.str()));
    SetAttr(el, "book", IntToAttr(job->book));
    SetAttr(el, "bday", DateToDayNumberAttr(job->bday));
    SetAttr(el, "attachment", "true");
}


// Saves in a fixed order: return times, the update, the costed mark, then the e-mail. A refusal
// returns Stay at once, and the next OK runs the whole sequence again from the return times.
SetTimeModel::OkResult SetTimeModel::OkWithReturn(TFQivP &link, Sender sender)
{
    // Remembered before any early return, because the OK that follows a wait may arrive as a plain
    // Ok and would otherwise lose the costing or e-mail.
    if (sender == Sender::Costed || sender == Sender::Email)
        markAsCostedSelected = true;
    if (sender == Sender::Email)
        sendEmail = true;
    if (runningPrice) {
        // Reprice sees this flag when it finishes and returns true, so the caller knows to press
        // on with the OK.
        closeWindow = true;
        return OkResult::Stay;
    }
    // For this client code a job already costed cannot be saved without reference 2. The check
    // precedes Store and closeWindow is cleared, so a held OK is not retried while the user fills
    // it in.
    if (settings_.clientCode.trimmed().compare(QLatin1String("brask"), Qt::CaseInsensitive) == 0 && job->IsCosted
        && job->ref2.str().trimmed().isEmpty()) {
        ShowErrorMessage(QStringLiteral("Please enter reference 2"));
        closeWindow = false;
        focusReference = 2;
        return OkResult::Stay;
    }
    Store();
    // The boxes are already stored at this point, so nothing typed is lost while the OK waits for
    // the link.
    if (link.busy) {
        closeWindow = true;
        return OkResult::Defer;
    }
    closeWindow = false;
    // The return legs (of the first drop) go first; refused, nothing else
    // is sent and the dialog keeps them for another OK.
    if (QString why; job->Stops.size() >= 2 && !job->SaveReturnTimes(&why)) {
        ShowErrorMessage(RefusalText(QStringLiteral("The job's return times were not saved."), why));
        return OkResult::Stay;
    }
    link.InitXML(QStringLiteral("qiv"));
    BuildReturnUpdateRequest(link.xml.document_element());
    if (const TReplyJudgement j = SendAndJudge(link, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::RefusalOnly);
        !j) {
        ShowErrorMessage(SaveRefusalText(j));
        return OkResult::Stay;
    }
    // Skipped for a job already costed or under the singleCheck setting. Otherwise any button but
    // plain OK marks the job, as does a plain OK after an earlier costed or e-mail choice.
    if (!settings_.singleCheck && (sender != Sender::Ok || markAsCostedSelected) && !job->IsCosted) {
        link.InitXML(QStringLiteral("qiv"));
        BuildCostedRequest(link.xml.document_element());
        if (const TReplyJudgement j = SendAndJudge(link, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::RefusalOnly);
            !j) {
            ShowErrorMessage(RefusalText(QStringLiteral("Failed to mark job as costed."), j.reason));
            return OkResult::Stay;
        }
    }
    if (sender == Sender::Email || sendEmail) {
        link.InitXML(QStringLiteral("qiv"));
        BuildEmailRequest(link.xml.document_element());
        // Cleared before sending, so after a failed e-mail a plain OK does not try it again; the
        // e-mail button must be chosen anew.
        sendEmail = false;
        if (const TReplyJudgement j = SendAndJudge(link, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::RefusalOnly);
            !j) {
            ShowErrorMessage(RefusalText(QStringLiteral("The job's e-mail was not sent."), j.reason));
            return OkResult::Stay;
        }
    }
    // With double checking on, pressing Costed on a job that was costed already and has timeC ends
    // as Cancel, though the update above has been sent.
    if (!settings_.singleCheck && sender == Sender::Costed && job->IsCosted && settings_.doubleCheck && job->timeC > 0)
        return OkResult::Cancel;
    return OkResult::Close;
}

// Hands over to the longer sequences for variants with return legs or hourly rates. The rest save
// with a single request, whose content and reply handling the variant may supply through buildSave
// and readSave.
SetTimeModel::OkResult SetTimeModel::Ok(TFQivP &link, Sender sender)
{
    if (variant_->returnLegs)
        return OkWithReturn(link, sender);
    if (variant_->hourlyRates)
        return OkKeptRates(link, sender);
    if (runningPrice) {
        closeWindow = true;
        return OkResult::Stay;
    }
    Store();
    if (link.busy) {
        closeWindow = true;
        return OkResult::Defer;
    }
    closeWindow = false;
    link.InitXML(QStringLiteral("qiv"));
    if (variant_->buildSave)
        variant_->buildSave(*this, link.xml.document_element());
    // The times are saved unless the server refuses them: the answer's
    // STATUS is not read.
    const TReplyJudgement j = SendAndJudge(link, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::RefusalOnly);
    if (variant_->readSave) {
        // With no answer to read, the variant gets a null node. Otherwise comments and text are
        // stepped over, so that it gets the first real element.
        pugi::xml_node first = j.index >= 0 || j ? link.xml.document_element().first_child() : pugi::xml_node();
        while (first && first.type() != pugi::node_element)
            first = first.next_sibling();
        return variant_->readSave(*this, j, first);
    }
    if (!j) {
        ShowErrorMessage(SaveRefusalText(j));
        return OkResult::Stay;
    }
    return OkResult::Close;
}

// ---- Return minutes, hourly rates, depot times and the fuel levy ----

namespace {

// Whole minutes between two date-times, fractions dropped.
int WholeMinutesBetween(TDateTime a, TDateTime b)
{
    // The small addition stops binary fractions from losing a minute: a half-hour gap computed as
    // 29.9999999 would otherwise floor to 29. Argument order does not matter, since the difference
    // is made absolute.
    return int(std::floor(std::abs(a - b) * 1440.0 + 1e-6));
}

// quantity (minutes) / 60 x rate, to the nearest ten-thousandth, halves to even.
Money HourlyAmount(Money minutes, Money rate)
{
    // Ninety minutes at 45.50 is 1.5 x 45.50 = 68.25, raw 682500.
    return Money::FromRaw(RoundHalfEven(minutes.ToDouble() / 60.0 * (double(rate.Raw()) / 10000.0) * 10000.0));
}

TDateTime FirstSet(std::initializer_list<TDateTime> times)
{
    for (TDateTime t : times)
        if (t > 0)
            return t;
    return 0;
}

} // namespace

// Rewrites the typed duration in its normal form, stores it as driver or customer return minutes,
// and lets RecountTimedLine rework the line with the matching break. A line without a service only
// has its text tidied.
Outcome SetTimeModel::ReturnExit(int line, bool driver)
{
    Outcome o;
    const int field = driver ? FDReturn : FDelReturn;
    const int mins = DurationTextToMins(box(line, field).text);
    box(line, field).text = MinsToHMText(mins);
    TService *s = Service(line);
    if (!s)
        return o;
    (driver ? s->dreturn : s->creturn) = mins;
    return RecountTimedLine(line, driver, *s, driver ? s->dbreak : s->cbreak, mins);
}

// Stores the rate on the service and arms a pricing; the amount itself is worked out later by
// ApplyHourlyRates, inside Reprice.
Outcome SetTimeModel::HourlyRateExit(int line, int field)
{
    const Money amount = MoneyTextToCurr(box(line, field).text);
    box(line, field).text = MoneyText(amount);
    if (TService *s = Service(line))
        (field == FChargeRate ? s->overrideChargeRate : s->overridePayRate) = amount;
    RunPrice();
    Outcome o;
    o.reprice = true;
    return o;
}

void SetTimeModel::ApplyHourlyRates()
{
    TStop *stop = DeliveryStop();
    if (!stop)
        return;
    for (auto &s : stop->SServices) {
        // A pay rate counts only on an overridden service, while a charge rate counts whenever it
        // is above zero.
        if (s->overridePayRate > Money() && s->f10)
            s->dpay = HourlyAmount(s->dqty, s->overridePayRate);
        if (s->overrideChargeRate > Money()) {
            s->charge = HourlyAmount(s->qty, s->overrideChargeRate);
            // gstValue is a percentage: at 10, a charge of 68.25 gives 6.825, kept to the
            // ten-thousandth rather than rounded to cents.
            s->gst = Money::FromRaw(RoundHalfEven(double(settings_.gstValue) / 100.0 * double(s->charge.Raw())));
        }
    }
}

void SetTimeModel::TakeHourlyRates()
{
    if (!job)
        return;
    // Driver depot times that were never set start out equal to the job's own; ones already set
    // are kept.
    if (job->startJobDriver == 0)
        job->startJobDriver = job->startJob;
    if (job->finishJobDriver == 0)
        job->finishJobDriver = job->finishJob;
    if (TStop *stop = DeliveryStop())
        for (auto &s : stop->SServices) {
            if (s->basis != 'T')
                continue;
            const TRate *rate = TCustomer::GetRate(customer.get(), s->Code.str());
            // The customer's rate is in cents, so 4550 becomes 45.50. It replaces any charge rate
            // already on the service, but only where the basis is T and the cost is above zero.
            if (rate && rate->cost > 0)
                s->overrideChargeRate = Money::FromCents(rate->cost);
        }
}

// Takes a typed depot time, gives it a day, stores it, then recounts the return minutes and arms a
// pricing. An empty box changes nothing, so clearing it does not remove the stored time.
Outcome SetTimeModel::DepotExit(int which, Dest dest)
{
    Outcome o;
    if (!job || which < 0 || which >= DepotCount || (which == StartJob && dest == Dest::Cancel))
        return o;
    Box &b = depot[which];
    const QString t = b.text.trimmed();
    if (t.isEmpty())
        return o;
    const bool leaving = which == StartJob || which == StartJobDriver;
    // Leaving the depot is dated from the early times of the job and coming back from timeC first;
    // the first one set wins. If none is set the day is 0 and only the time of day is stored.
    const TDateTime day = leaving ? FirstSet({job->timeAP, job->timeP, job->timeR})
                                  : FirstSet({job->timeC, job->timeP, job->timeR});
    QLineEdit reader;
    reader.setText(t);
    TDateTime v = 0;
    const bool midnight = (t == QLatin1String("0000") || t == QLatin1String("000"));
    TDateTime value = 0;  // an unreadable time is stored as not set
    // The two all-zero spellings skip the parser and leave v at 0, which is midnight.
    if (midnight || ParseTimeText(&reader, &v, true)) {
        // Any day the parser supplied is dropped, so 0.75 on a day of 45000.4 is stored as
        // 45000.75.
        v -= std::floor(v);
        value = std::floor(day) + v;
        b.text = HHNN(v);
    } else {
        b.text.clear();
        o.focusBack = true;
    }
    switch (which) {
    // The job's depot time also overwrites the driver's, so a driver time that differs has to be
    // entered after it.
    case StartJob:
        job->startJob = job->startJobDriver = value;
        break;
    case FinishJob:
        job->finishJob = job->finishJobDriver = value;
        break;
    case StartJobDriver:
        job->startJobDriver = value;
        break;
    default:
        job->finishJobDriver = value;
        break;
    }
    // The driver's own times do not affect the customer's return, but every depot change can
    // affect the driver's.
    if (which == StartJob || which == FinishJob)
        CustomerReturnCalculate();
    DriverReturnCalculate();
    Display();
    RunPrice();
    o.refilled = true;
    o.reprice = true;
    return o;
}

Outcome SetTimeModel::ReturnChoice(bool driver, int choice)
{
    (driver ? driverReturn : customerReturn) = choice;
    ReturnCalculate(driver);
    Display();
    RunPrice();
    Outcome o;
    o.refilled = true;
    o.reprice = true;
    return o;
}

void SetTimeModel::CustomerReturnCalculate() { ReturnCalculate(false); }
void SetTimeModel::DriverReturnCalculate() { ReturnCalculate(true); }

// Counts the minutes from depot to first stop and from last stop back, then writes them to each
// T-basis service and recounts its quantity. Leaving at 07:30 for an 08:00 arrival gives 30, and
// 11:00 back to 11:45 gives 45, so 75 in all.
void SetTimeModel::ReturnCalculate(bool driver)
{
    if (!job || job->Stops.size() < 2)
        return;
    const TStop &first = *job->Stops.front();
    const TStop &last = *job->Stops.back();
    const TDateTime leave = driver ? job->startJobDriver : job->startJob;
    const TDateTime arrive = driver ? job->finishJobDriver : job->finishJob;
    const int choice = driver ? driverReturn : customerReturn;
    int minutes = 0;
    // Choice 0 counts both legs, 2 only the leg back, and other values neither. A leg with either
    // time unset adds nothing.
    if (choice == 0 && leave > 0 && first.SArrive > 0)
        minutes += WholeMinutesBetween(first.SArrive, leave);
    if ((choice == 0 || choice == 2) && arrive > 0 && last.SLeave > 0)
        minutes += WholeMinutesBetween(arrive, last.SLeave);
    TStop *stop = DeliveryStop();
    for (auto &s : stop->SServices) {
        // A service with no basis yet takes the first character of its rate's base and keeps it,
        // so the lookup is not repeated once found.
        if (s->basis == 0) {
            const TRate *rate = TCustomer::GetRate(customer.get(), s->Code.str());
            if (rate && !rate->base.str().isEmpty())
                s->basis = rate->base.str().at(0).toLatin1();
        }
        if (s->basis != 'T')
            continue;
        if (driver) {
            s->dreturn = minutes;
            if (s->dstart > 0 && s->dfinish > 0)
                s->dqty = Money(TimeSpanMins(s->dstart, s->dfinish) - s->dbreak + s->dreturn);
        } else {
            s->creturn = minutes;
            // A line from 08:00 to 11:00 with a 15-minute break and 75 return minutes becomes 180
            // - 15 + 75 = 240. Without both times the quantity stays, though the return minutes
            // are still updated.
            if (s->cstart > 0 && s->cfinish > 0)
                s->qty = Money(TimeSpanMins(s->cstart, s->cfinish) - s->cbreak + s->creturn);
        }
    }
}

Outcome SetTimeModel::FuelLevy(const QString &percentText)
{
    Outcome o;
    bool read = false;
    const double percent = QLocale().toDouble(percentText.trimmed(), &read);
    if (!read) {
        ShowErrorMessage(QStringLiteral("Please enter a valid fuel levy percentage"));
        return o;
    }
    int line = 0;
    bool existing = false;
    for (int l = 1; l <= Lines && !line; ++l) {
        const Box &code = box(l, FCode);
        if (code.visible && code.text.trimmed().isEmpty())
            line = l;
        else if (SameText(code.text, QStringLiteral("FL"))) {
            line = l;
            existing = true;
        }
    }
    if (!line) {
        ShowErrorMessage(QStringLiteral("Cannot add fuel levy service as to many services already exist (max 6). "
                                        "Please remove a service and try again."));
        return o;
    }
    const Money base = MoneyTextToCurr(box(1, FPriceEx).text);
    // A price of 200.00 at 12.5 percent gives 25.00. Only the first line's price counts, not the
    // sum of the lines.
    const Money amount = Money::FromRaw(RoundHalfEven(double(base.Raw()) * percent / 100.0));
    const Money gst = GstOfCharge(amount, settings_.gstValue);
    if (existing) {
        box(line, FPriceEx).text = MoneyText(amount);
        // Store comes before the amounts are set, so that the computed charge and gst are the last
        // values written to the service.
        Store();
        if (TService *s = Service(line)) {
            s->charge = amount;
            s->gst = gst;
        }
        return o;
    }
    const TRate *rate = TCustomer::GetRate(customer.get(), QStringLiteral("FL"));
    TStop *stop = DeliveryStop();
    if (!rate || !stop) {
        ShowErrorMessage(QStringLiteral("Failed to find this rate."));
        return o;
    }
    TService *s = Service(line);  // a line whose code was emptied keeps its service
    if (!s) {
        auto fresh = std::make_unique<TService>();
        s = fresh.get();
        // The stop takes ownership and servPointer only borrows. Growing the list moves the owning
        // pointers, not the services, so the other lines' pointers stay valid.
        stop->SServices.push_back(std::move(fresh));
        servPointer[size_t(line)] = s;
    }
    s->charge = amount;
    s->gst = gst;
    s->cstart = s->cfinish = 0;
    s->rateno = rate->rateno;
    s->Code = rate->code.str();
    s->desc = rate->desc.str();
    s->basis = rate->base.str().isEmpty() ? char(0) : rate->base.str().at(0).toLatin1();
    if (rate->base.str() == QLatin1String("T"))
        s->overrideChargeRate = Money::FromCents(rate->cost);
    if (line >= 2)
        for (int f = 0; f < FieldCount; ++f)
            box(line, f).visible = box(line - 1, f).visible;
    Display();
    o.refilled = true;
    return o;
}

// Fills a line's times from the stops: key 1 spans first arrival to last departure, key 2 the
// first stop alone, key 3 the second. It then goes through Exit as if the user had left the finish
// box, so the line is handled like typed times.
Outcome SetTimeModel::FunctionKey(int line, int key)
{
    Outcome o;
    if (!job || job->Stops.empty() || line < 1 || line > Lines)
        return o;
    const TStop *from = nullptr;
    const TStop *to = nullptr;
    switch (key) {
    case 1:
        from = job->Stops.front().get();
        to = job->Stops.back().get();
        break;
    case 2:
        from = to = job->Stops.front().get();
        break;
    case 3:
        if (job->Stops.size() < 2)
            return o;
        from = to = job->Stops[1].get();
        break;
    default:
        return o;
    }
    // A stop time that is not set leaves its box empty.
    box(line, FFrom).text = from->SArrive > 0 ? HHNN(from->SArrive) : QString();
    box(line, FTo).text = to->SLeave > 0 ? HHNN(to->SLeave) : QString();
    return Exit(line, FTo, Dest::Other);
}

QString SetTimeModel::OnSiteText(const TStop *stop)
{
    if (!stop)
        return QString();
    // An arrival at 09:00 and departure at 09:45 end in "(45 mins)"; seconds that do not fill a
    // minute are dropped.
    if (stop->SArrive > 0 && stop->SLeave > 0)
        return TimeText(stop->SArrive) + QStringLiteral(" to ") + TimeText(stop->SLeave)
               + Format(" (%d mins)", WholeMinutesBetween(stop->SLeave, stop->SArrive));
    if (stop->SArrive > 0)
        return QStringLiteral("Arrive ") + TimeText(stop->SArrive);
    return QStringLiteral("Leave ") + (stop->SLeave > 0 ? TimeText(stop->SLeave) : QString());
}

QString SetTimeModel::CostingNote() const
{
    QString text;
    if (!job)
        return text;
    // Joins the notes coded C, NG or TOL in the job's order, ignoring case and outer spaces in the
    // code; each one ends with a line break.
    for (const auto &n : job->notes) {
        const QString code = n->code.str().trimmed();
        if (SameText(code, QStringLiteral("C")) || SameText(code, QStringLiteral("NG"))
            || SameText(code, QStringLiteral("TOL")))
            text += n->note + QStringLiteral("\r\n");
    }
    return text;
}

void SetTimeModel::ChargeTotals(Money *ex, Money *inc) const
{
    Money charge, levy;
    for (int line = 1; line <= Lines; ++line)
        if (const TService *s = Service(line)) {
            charge += s->charge;
            levy += s->levy;
        }
    // The services of the third and later stops are added straight from the job, on top of those
    // behind the numbered lines.
    if (job)
        for (size_t i = 2; i < job->Stops.size(); ++i)
            for (const auto &s : job->Stops[i]->SServices) {
                charge += s->charge;
                levy += s->levy;
            }
    *ex = charge;
    *inc = charge + levy;
}

// Offered only under double checking, for a job with timeC set that is not costed yet.
bool SetTimeModel::CostedOffered() const
{
    return job && settings_.doubleCheck && !job->IsCosted && job->timeC > 0;
}

// Saves the lines with their hourly rates, then the depot times, then the costed mark if it was
// chosen. A refusal at any step keeps the dialog open, and the next OK starts again with the
// lines.
SetTimeModel::OkResult SetTimeModel::OkKeptRates(TFQivP &link, Sender sender)
{
    // A "Mark as Costed" deferred by a repricing or a busy link keeps its meaning.
    if (sender == Sender::Costed)
        markAsCostedSelected = true;
    if (runningPrice) {
        closeWindow = true;
        return OkResult::Stay;
    }
    Store();
    if (link.busy) {
        closeWindow = true;
        return OkResult::Defer;
    }
    closeWindow = false;
    link.InitXML(QStringLiteral("qiv"));
    BuildKeshUpdateRequest(link.xml.document_element());
    if (const TReplyJudgement j = SendAndJudge(link, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::RefusalOnly);
        !j) {
        ShowErrorMessage(SaveRefusalText(j));
        return OkResult::Stay;
    }
    // The rates are on the server now; a later save sends them again as they stand.
    keptShown.clear();
    // The depot times refused: the job times stand; OK again sends both.
    if (QString why; job->Stops.size() >= 2 && !job->SaveExtraJobTimes(&why)) {
        ShowErrorMessage(RefusalText(QStringLiteral("The job times were saved but the depot times were not."), why));
        return OkResult::Stay;
    }
    // Tests the remembered choice instead of sender, so a Costed press that had to wait still
    // counts when the OK comes back as a plain one.
    if (markAsCostedSelected) {
        link.InitXML(QStringLiteral("qiv"));
        BuildCostedRequest(link.xml.document_element());
        if (const TReplyJudgement j = SendAndJudge(link, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::RefusalOnly);
            !j) {
            // The times are saved; the mark can be tried again.
            ShowErrorMessage(RefusalText(QStringLiteral("Failed to mark job as costed."), j.reason));
            return OkResult::Stay;
        }
    }
    return OkResult::Close;
}

} // namespace SetTime
