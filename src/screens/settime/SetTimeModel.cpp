/*
 * Decides which dialog a client gets, which boxes each dialog has and how a loaded job fills them.
 * A SetTimeVariant is a shared constant table of flags and callbacks, and the model keeps a
 * pointer to one. LoadJob fetches the job and SetJob takes ownership of it; LoadCustomer should
 * follow, so that Display finds the rates. Display then writes the services of the delivery stop
 * into lines numbered from 1 and ends each line with FigureLine, which applies the variant's
 * rules. The line pointers refer into the job, so Display must run again after the job is
 * replaced.
 */
#include "screens/settime/SetTimeModel.h"
#include "platform/LoopWait.h"
#include "screens/settime/SetTimeModelHelpers.h"

namespace SetTime {

QColor LightRed() { return QColor(255, 174, 174); }
QColor LightOrange() { return QColor(255, 203, 151); }
QColor MoneyGreen() { return QColor(192, 220, 192); }
QColor Salmon() { return QColor(255, 128, 128); }

// The preferences are copied at one moment, so a model built on the result keeps its rules even if
// a preference changes while its dialog is open.
Settings Settings::FromPreferences()
{
    Settings s;
    s.timeModPays = PrefTimeModPays;
    s.noBreakMins = PrefNoBreakMins;
    s.allowMultiDriver = PrefAllowMultiDriver;
    s.manualPricedTimeBased = PrefmanualPricedTimeBasedJobs;
    s.paysFirst = PrefPaysFirst;
    s.defaultDriverTimes = PrefDefaultDriverTimes;
    s.allowTimesOnEnterRates = PrefAllowTimesOnEnterRates;
    s.showOwnNo = PrefShowOwnNo;
    s.repriceTimesOnOpen = PrefRepriceTimesOnOpen;
    s.forceDriverTimes = PrefForceDriverTimes;
    s.gstValue = PrefGSTValue;
    s.gstDivisor = PrefGSTDivisor;
    s.noteCodes = PrefSetTimeNoteCodes;
    s.defaultTimes = PrefDefaultTimes;
    s.singleCheck = PrefSingleCheckJobs;
    s.doubleCheck = PrefDoubleCheckJobs;
    s.clientCode = ClientCode;
    return s;
}

// Copies the values out so that nothing refers to the row afterwards. A null row gives the default
// snapshot, without the present mark.
RowSnapshot RowSnapshot::Of(const TListJob *row)
{
    RowSnapshot s;
    if (!row)
        return s;
    s.present = true;
    s.book = row->book;
    s.bday = row->bday;
    s.drno = row->drno;
    for (size_t i = 0; i < 5; ++i)
        s.mdrno[i] = row->mdrno[i + 1];
    s.time_p = row->time_p;
    s.time_mc = row->time_mc;
    return s;
}

QString CompanyCodeOf(int company)
{
    // Numbers outside 0 to 15, or past the end of the table, give a null string instead of an
    // index out of range.
    if (company < 0 || company > 15 || size_t(company) >= CompanyCodes.size())
        return QString();
    return CompanyCodes[size_t(company)];
}

Choice ChooseDialog(const QString &clientCode, const QString &companyCode, bool withReturn)
{
    // The client code is tested before the layout option, so "kesh" gets its own dialog even when
    // withReturn is set. Case and outer spaces do not count.
    const QString c = clientCode.trimmed().toLower();
    if (c == QLatin1String("vorta") || c == QLatin1String("orlend") || c == QLatin1String("pevrin"))
        return Choice::Vorta;
    if (c == QLatin1String("kesh"))
        return Choice::Kesh;
    if (c == QLatin1String("daro"))
        return Choice::Daro;
    if (c == QLatin1String("jov"))
        return Choice::Jov;
    if (c == QLatin1String("quelm"))
        return Choice::Quelm;
    // For "zandor" the company decides: with RVQ it gets this dialog, with any other company it
    // falls through to the option below.
    if ((c == QLatin1String("zandor") && companyCode.compare(QLatin1String("RVQ"), Qt::CaseInsensitive) == 0) || c == QLatin1String("wyt"))
        return Choice::Wyt;
    if (withReturn)
        return Choice::WithReturn;
    return Choice::Reference;
}

// Works on raw units: raw 1,000,000 at 10 percent is 10,000,000 / 1,000,000 = 10, times 10,000 =
// raw 100,000. Halves round to the even unit.
Money GstOfCharge(Money charge, float percent)
{
    return Money::FromRaw(RoundHalfEven(double(charge.Raw()) * double(percent) / 1000000.0 * 10000.0));
}

// The tax part is found by subtraction, so both parts add up to the inclusive price exactly,
// whatever the rounding. Raw 1,000,000 with divisor 11 gives a charge of 909,091 and 90,909 tax. A
// divisor of 0 makes the whole price the charge.
void SplitInclusive(Money inc, float divisor, Money *charge, Money *gst)
{
    const double raw = double(inc.Raw());
    const double d = double(divisor);
    *charge = d == 0 ? inc : Money::FromRaw(RoundHalfEven(raw - raw / d));
    *gst = inc - *charge;
}

// The tests run from worst to best, and the first hit wins. For a raw charge of 1,000,000 the
// limit is 700,000: pay of 700,001 is orange, 1,000,000 is red, and exactly 700,000 still passes
// both tests. Pay against a zero charge is red. Green on a price box also needs a positive charge
// and quantity, while the pay box needs just some pay. An invalid QColor means no colour.
QColor MoneyColour(Money charge, Money dpay, Money qty, bool forPay)
{
    if (dpay > Money() && dpay >= charge)
        return LightRed();
    if (dpay > Money() && dpay.Raw() > DivRoundHalfEven(charge.Raw() * 7000, 10000))
        return LightOrange();
    if (forPay)
        return dpay > Money() ? MoneyGreen() : QColor();
    return charge > Money() && qty > Money() ? MoneyGreen() : QColor();
}

// There is no floor at zero: a span of 60 minutes with a break of 90 gives -30.
int SpanMinutes(TDateTime start, TDateTime finish, int breakMins)
{
    return TimeSpanMins(start, finish) - breakMins;
}

// On blank or unreadable text the result is false and *time keeps its old value. Otherwise the
// whole days are cut off, so 45000.5 becomes 0.5, which is noon.
bool ReadBoxTime(const QString &text, TDateTime *time)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    TDateTime v = 0;
    if (!ReadTimeText(t, &v))
        return false;
    *time = v - std::floor(v);
    return true;
}

// ---- The reference variant ----

const SetTimeVariant &SetTimeVariant::Reference()
{
    // Built once, at the first call, and alive until the program ends, which is why a model may
    // hold a bare pointer to it.
    static const SetTimeVariant v = [] {
        SetTimeVariant r;
        r.name = QStringLiteral("Set Time");
        // Starts from all fields and takes six away; the variants with few fields start from none
        // and add theirs.
        r.hasField.fill(true);
        r.hasField[FDelReturn] = r.hasField[FPuReturn] = r.hasField[FRate] = false;
        r.hasField[FDReturn] = r.hasField[FChargeRate] = r.hasField[FPayRate] = false;
        r.figureLine = [](SetTimeModel &m, int line) {
            const TService *s = m.Service(line);
            if (!s)
                return;
            const char b = s->basis;
            // The basis letter decides the line. On "M", "T" and "F" the prices open with the
            // job-wide override; on "E" they are open regardless, and a setting rules the charge
            // times.
            const bool man = m.override();
            auto box = [&](int f) -> Box & { return m.box(line, f); };
            if (b == 'M' || b == 'T' || b == 'F') {
                for (int f : {FFrom, FTo, FBreak, FQty, FDFrom, FDTo, FDBreak, FDQty})
                    On(box(f));
                Editable(box(FPriceEx), man);
                Editable(box(FDPay), man);
            } else if (b == 'E') {
                if (m.settings().allowTimesOnEnterRates) {
                    On(box(FFrom));
                    On(box(FTo));
                } else {
                    Off(box(FFrom), false);
                    Off(box(FTo), false);
                }
                for (int f : {FBreak, FQty, FDFrom, FDTo, FDBreak, FDQty})
                    On(box(f));
                Editable(box(FPriceEx), true);
                Editable(box(FDPay), true);
            } else {
                for (int f : {FFrom, FTo, FBreak, FDFrom, FDTo, FDBreak})
                    Off(box(f), true);
                // On "P" the two quantity boxes are left in the state they already had.
                if (b != 'P') {
                    Off(box(FQty), false);
                    Off(box(FDQty), false);
                }
                Editable(box(FPriceEx), true);
                Editable(box(FDPay), true);
            }
        };
        r.buildSave = [](const SetTimeModel &m, pugi::xml_node root) { m.BuildUpdateRequest(root); };
        return r;
    }();
    return v;
}

const SetTimeVariant &SetTimeVariant::WithReturn()
{
    static const SetTimeVariant v = [] {
        SetTimeVariant r;
        r.name = QStringLiteral("Set Time with return legs");
        for (int f : {FCode, FFrom, FTo, FBreak, FQty, FPriceEx, FPriceInc, FDelReturn, FPuReturn, FRate})
            r.hasField[size_t(f)] = true;
        r.totals = false;
        r.notesGrid = false;
        r.driverColumns = false;
        r.returnLegs = true;
        r.rateColumn = true;
        r.editableReferences = true;
        r.deletionWithheldOnOverride = true;
        r.figureLine = [](SetTimeModel &m, int line) {
            const TService *s = m.Service(line);
            if (!s)
                return;
            // Here "F" and "E" count as untimed, unlike in the reference variant. The override
            // again opens the price on timed lines.
            const char b = s->basis;
            const bool man = m.override();
            auto box = [&](int f) -> Box & { return m.box(line, f); };
            if (b == 'M' || b == 'T') {
                for (int f : {FFrom, FTo, FBreak, FQty, FPriceInc, FDelReturn, FPuReturn})
                    On(box(f));
                Editable(box(FPriceEx), man);
                box(FRate).readOnly = !man;
            } else {
                for (int f : {FFrom, FTo, FBreak, FPriceInc, FDelReturn, FPuReturn, FRate})
                    Off(box(f), true);
                if (b != 'P')
                    Off(box(FQty), false);
                Editable(box(FPriceEx), true);
            }
            // Set after both branches, so the inclusive price is read-only whichever one ran.
            box(FPriceInc).readOnly = true;
        };
        r.buildSave = [](const SetTimeModel &m, pugi::xml_node root) { m.BuildReturnUpdateRequest(root); };
        return r;
    }();
    return v;
}

namespace {

// The field rules of the lines with return minutes: only "M" and "T" are timed.
void FigureMinutesLine(SetTimeModel &m, int line, bool payFollowsManual)
{
    const TService *s = m.Service(line);
    if (!s)
        return;
    const char b = s->basis;
    const bool man = m.lineManual(line);
    auto box = [&](int f) -> Box & { return m.box(line, f); };
    if (b == 'M' || b == 'T') {
        for (int f : {FFrom, FTo, FBreak, FQty, FDelReturn, FDReturn, FDFrom, FDTo, FDBreak, FDQty})
            On(box(f));
        Editable(box(FPriceEx), man);
        Editable(box(FDPay), payFollowsManual ? man : true);
        return;
    }
    for (int f : {FFrom, FTo, FBreak, FDelReturn, FDReturn, FDFrom, FDTo, FDBreak})
        Off(box(f), true);
    if (b != 'P') {
        Off(box(FQty), false);
        Off(box(FDQty), false);
    }
    // An untimed line has both prices editable, whether or not it is marked manual.
    Editable(box(FPriceEx), true);
    Editable(box(FDPay), true);
}

} // namespace

const SetTimeVariant &SetTimeVariant::Kesh()
{
    static const SetTimeVariant v = [] {
        SetTimeVariant r;
        r.name = QStringLiteral("Set Time Kesh");
        for (int f : {FCode, FFrom, FTo, FBreak, FQty, FPriceEx, FDFrom, FDTo, FDBreak, FDQty, FDPay, FDelReturn,
                      FDReturn, FChargeRate, FPayRate})
            r.hasField[size_t(f)] = true;
        r.totals = false;
        r.notesGrid = false;
        r.returnMinutes = true;
        r.lineManual = true;
        // This flag also makes columnShown return early, so the preferences for breaks, pays and
        // drivers hide no column of this variant.
        r.hourlyRates = true;
        r.depotTimes = true;
        r.waitForLink = true;
        r.loadTimeout = 10;
        r.figureLine = [](SetTimeModel &m, int line) { FigureMinutesLine(m, line, false); };
        r.buildSave = [](const SetTimeModel &m, pugi::xml_node root) { m.BuildKeshUpdateRequest(root); };
        return r;
    }();
    return v;
}

const SetTimeVariant &SetTimeVariant::Vorta()
{
    static const SetTimeVariant v = [] {
        SetTimeVariant r;
        r.name = QStringLiteral("Set Time Vorta");
        r.hasField.fill(true);
        // Both return-minute fields, FDelReturn and FDReturn, survive this cut.
        r.hasField[FPuReturn] = r.hasField[FRate] = r.hasField[FChargeRate] = r.hasField[FPayRate] = false;
        r.notesGrid = false;
        r.returnMinutes = true;
        r.lineManual = true;
        r.functionKeys = true;
        r.costingNote = true;
        r.themeColours = true;
        r.buttonsOffWhileSaving = true;
        // LoadJob reads these two: it waits for a busy link first and then passes 10 as the
        // timeout of the request.
        r.waitForLink = true;
        r.loadTimeout = 10;
        r.figureLine = [](SetTimeModel &m, int line) { FigureMinutesLine(m, line, true); };
        r.buildSave = [](const SetTimeModel &m, pugi::xml_node root) { m.BuildVortaUpdateRequest(root); };
        return r;
    }();
    return v;
}

const SetTimeVariant &SetTimeVariant::Docket()
{
    static const SetTimeVariant v = [] {
        SetTimeVariant r;
        r.name = QStringLiteral("Create Docket");
        for (int f : {FCode, FFrom, FTo, FBreak, FQty, FPriceEx, FPriceInc, FDFrom, FDTo, FDBreak, FDQty, FDPay})
            r.hasField[size_t(f)] = true;
        r.totals = false;
        r.notesGrid = false;
        // Beyond the per-line manual mark, this keeps the inclusive price column shown when
        // paysFirst is set; see columnShown.
        r.lineManual = true;
        // Display fills in no default times for a line of this variant.
        r.fromManifest = true;
        r.tabOrder = {FCode, FFrom, FTo, FBreak, FQty, FPriceEx, FPriceInc, FDFrom, FDTo, FDBreak, FDQty, FDPay};
        // Both orders hold the same twelve fields, so a field added to one belongs in the other as
        // well.
        r.tabOrderPaysFirst = {FCode, FPriceInc, FDFrom, FDTo, FDBreak, FDQty, FDPay,
                               FFrom, FTo,       FBreak, FQty,  FPriceEx};
        r.figureLine = [](SetTimeModel &m, int line) { FigureMinutesLine(m, line, true); };
        r.buildSave = [](const SetTimeModel &m, pugi::xml_node root) { m.BuildDocketRequest(root); };
        // Of the variants built here this is the one that supplies its own reader for the save
        // reply.
        r.readSave = [](SetTimeModel &m, const TReplyJudgement &j, pugi::xml_node first) {
            return m.ReadDocketReply(j, first);
        };
        return r;
    }();
    return v;
}

// The first matching case wins. With doubleCheck set, a completed job that is not yet costed gets
// the extra button; once costed and opened from completion it falls to the last case and offers
// "Send to Inv". A singleCheck job takes the first case as soon as it is completed, even if
// doubleCheck is set too. With no match the default captions stand.
ClosingButtons ClosingButtonsFor(bool singleCheck, bool doubleCheck, bool completed, bool costed, bool fromComplete,
                                 const QString &clientCode)
{
    ClosingButtons b;
    const bool tolmey = clientCode.trimmed().compare(QLatin1String("tolmey"), Qt::CaseInsensitive) == 0;
    if (singleCheck && completed) {
        b.costedCaption = QStringLiteral("Save");
        b.okCaption = QStringLiteral("Send to Inv");
        b.emailCaption = QStringLiteral("E-Mail and Inv");
        b.emailShown = tolmey;
    } else if (doubleCheck && !costed && completed) {
        b.costedShown = true;
        b.emailShown = tolmey;
    } else if (costed && fromComplete) {
        b.costedCaption = QStringLiteral("Save");
        b.costedShown = true;
        b.okCaption = QStringLiteral("Send to Inv");
    }
    return b;
}

// ---- Model ----

SetTimeModel::SetTimeModel(const SetTimeVariant &variant, Settings settings)
    : variant_(&variant), settings_(std::move(settings))
{
    // The reset has to come first, as it would wipe the read-only marks set below.
    for (auto &line : boxes)
        for (Box &b : line)
            b = Box();
    // Price boxes start read-only and out of the Tab order; line 1's driver
    // is the job's own.
    for (int line = 1; line <= Lines; ++line)
        for (int f : {FPriceEx, FDPay, FPriceInc}) {
            box(line, f).readOnly = true;
            box(line, f).tabStop = false;
        }
    box(1, FDriver).readOnly = true;
    box(1, FDriver).tabStop = false;
    operatorName = OperatorName;
}

SetTimeModel::~SetTimeModel() = default;

// A field the variant lacks stays hidden whatever the preferences say. The preferences are
// consulted just for variants with driver columns and no hourly rates.
bool SetTimeModel::columnShown(int field) const
{
    if (!variant_->hasField[size_t(field)])
        return false;
    if (!variant_->driverColumns || variant_->hourlyRates)
        return true;
    switch (field) {
    case FDReturn:
    case FDFrom:
    case FDTo:
    case FDBreak:
    case FDQty:
    case FDPay:
        if (!settings_.timeModPays)
            return false;
        // All six fields above need timeModPays; the break needs noBreakMins off as well. With
        // both settings on, FDQty shows and FDBreak does not.
        return field != FDBreak || !settings_.noBreakMins;
    case FBreak:
        return !settings_.noBreakMins;
    case FDriver:
        return settings_.allowMultiDriver;
    case FPriceInc:
        // paysFirst hides the inclusive price, except in variants with per-line manual marks.
        return !settings_.paysFirst || variant_->lineManual;
    default:
        return true;
    }
}

void SetTimeModel::BuildLoadRequest(pugi::xml_node root, int book, TDateTime day)
{
    JobEditSession::BuildLoadRequest(root, book, day);
}

bool SetTimeModel::LoadJob(TFQivP &link)
{
    // A day number that cannot be turned into a date ends the load before the link is touched.
    TDateTime day = 0;
    if (!JobEditSession::DayNumberDate(loadbday, &day))
        return false;
    if (variant_->waitForLink) {
        // Waits without a limit until the link is free, processing events between naps of 100 ms.
        // Any handler may run here, so a caller must not rely on list rows across this call.
        while (link.busy) {
            RunPendingEvents();
            QThread::msleep(100);
        }
    } else if (link.busy) {
        RunPendingEvents();
    }
    // The document has to be reset before the request is written into it. The reply is read from
    // the same document afterwards.
    link.InitXML(QStringLiteral("qiv"));
    BuildLoadRequest(link.xml.document_element(), loadBook, day);
    if (!link.MessageQiv(QStringLiteral("booking"), 1, 1, variant_->loadTimeout))
        return false;
    // The old job is replaced after the reply has been read successfully; every earlier exit
    // leaves it in place.
    auto loaded = JobEditSession::JobFromLoadReply(link.xml.document_element(), day);
    if (!loaded)
        return false;
    SetJob(std::move(loaded), day);
    return true;
}

void SetTimeModel::SetJob(std::unique_ptr<TQivJob> loaded, TDateTime day)
{
    // This destroys the previous job, so line pointers from an earlier Display are stale until the
    // next one.
    job = std::move(loaded);
    job->multiDrno[0] = job->driver;
    // An empty slot falls back to the row's main driver: drno 12 with slots 7, 0, 0, 0, 0 gives 7,
    // 12, 12, 12, 12. Without a row the job keeps its loaded values.
    if (row.present)
        for (size_t i = 1; i <= 5; ++i)
            job->multiDrno[i] = row.mdrno[i - 1] > 0 ? row.mdrno[i - 1] : row.drno;
    // The order matters: the loaded bday is saved in dday before the calendar date overwrites it.
    job->dday = job->bday;
    job->bday = day;
}

bool SetTimeModel::LoadCustomer()
{
    if (!job)
        return false;
    // If no customer is found, the previous one is dropped too and the result is false.
    customer = GetCustomer(job->clno.str());
    return customer != nullptr;
}

void SetTimeModel::SetCustomer(std::unique_ptr<TCustomer> c)
{
    customer = std::move(c);
}

QList<QPair<QString, QString>> SetTimeModel::NoteRows() const
{
    QList<QPair<QString, QString>> rows;
    if (!job)
        return rows;
    // Codes are compared trimmed and without regard to case, but the row returned carries the code
    // as stored.
    for (const auto &n : job->notes)
        if (settings_.noteCodes.contains(n->code.str().trimmed(), Qt::CaseInsensitive))
            rows.append({n->code.str(), n->note});
    return rows;
}

TStop *SetTimeModel::DeliveryStop() const
{
    return job ? job->GetStopNo(1) : nullptr;
}

// Needs a job; Display has checked for one. The start is timeAP, or timeP if that is not set. The
// finish is the last stop's SLeave, then its SPODTime, then timeC, with the stops counting from
// two upwards. So timeP 0.375 and SPODTime 0.5 alone give 09:00 to 12:00. The result goes into the
// service itself, not just into the boxes.
void SetTimeModel::DefaultTimes(TService &s) const
{
    const TQivJob &j = *job;
    double start = j.timeAP > 0 ? j.timeAP : j.timeP;
    double finish = 0;
    if (j.Stops.size() > 1) {
        finish = j.Stops.back()->SLeave;
        if (finish == 0)
            finish = j.Stops.back()->SPODTime;
    }
    if (finish == 0)
        finish = j.timeC;
    // This pair replaces both times, but only when both are set; one alone changes nothing.
    if (j.daroTime1[0] > 0 && j.daroTime1[1] > 0) {
        start = j.daroTime1[0];
        finish = j.daroTime1[1];
    }
    s.cstart = start;
    s.cfinish = finish;
}

void SetTimeModel::Display()
{
    // Lowered while the boxes are being written and raised again at the end. Without a job or
    // stops it stays down.
    processExits = false;
    if (!job || job->Stops.empty())
        return;
    // Cleared first, so that lines beyond the new count keep no pointer into an earlier job.
    servPointer.fill(nullptr);
    captions.fill(QString());
    TStop *stop = DeliveryStop();
    // Services beyond the last line are not shown, and a missing delivery stop gives no service
    // lines.
    const size_t count = stop ? std::min<size_t>(stop->SServices.size(), Lines) : 0;
    for (size_t i = 0; i < count; ++i) {
        const int line = int(i) + 1;
        TService &s = *stop->SServices[i];
        servPointer[size_t(line)] = &s;
        for (int f = 0; f < FieldCount; ++f)
            box(line, f).visible = columnShown(f);
        box(line, FCode).text = s.Code.str();
        captions[size_t(line)] = s.desc.str();
        const TRate *rate = TCustomer::GetRate(customer.get(), s.Code.str());
        if (variant_->rateColumn) {
            // The cost is split at 100, so 1205 shows as $12.05; a missing rate or a cost below 1
            // leaves the box blank.
            box(line, FRate).text = rate && rate->cost >= 1 ? Format("$%d.%.02d", rate->cost / 100, rate->cost % 100)
                                                            : QString();
            captions[size_t(line)] = rate ? rate->desc.str() : QString();
        }
        // A service without a basis takes the first letter of its rate's base. This must precede
        // the default times and FigureLine, which both depend on it.
        if (s.basis == 0 && rate && !rate->base.str().isEmpty())
            s.basis = rate->base.str().at(0).toLatin1();
        // A docket gets no defaults. The return-leg variant wants a time-based service. The others
        // skip "E" unless they have return minutes, so an "E" line is filled under Vorta but not
        // under the reference variant.
        const bool defaults = variant_->fromManifest ? false
                              : variant_->returnLegs ? settings_.defaultTimes && s.IsTimeBased()
                                                   : settings_.defaultDriverTimes
                                                         && (s.basis != 'E' || variant_->returnMinutes);
        // Both times must be empty, so a single time already entered is not overwritten.
        if (defaults && s.cstart == 0 && s.cfinish == 0)
            DefaultTimes(s);
        box(line, FFrom).text = TimesText(s.cstart, s.cfinish, true);
        box(line, FTo).text = TimesText(s.cstart, s.cfinish, false);
        box(line, FDFrom).text = TimesText(s.dstart, s.dfinish, true);
        box(line, FDTo).text = TimesText(s.dstart, s.dfinish, false);
        const bool timed = s.IsTimeBased();
        box(line, FBreak).text = DurationText(s.cbreak, true);
        box(line, FDBreak).text = MinsToHMText(s.dbreak);
        box(line, FQty).text = DurationText(int(s.qty.Trunc()), timed);
        box(line, FDQty).text = QtyText(s.dqty, timed);
        box(line, FDelReturn).text =
            variant_->returnMinutes ? MinsToHMText(s.creturn) : MinsToDurationText(s.creturn);
        box(line, FDReturn).text = MinsToHMText(s.dreturn);
        if (variant_->hourlyRates) {
            // Rates kept with the delivery stop come back once, then leave the job's copy.
            for (const auto &[key, which] : {std::pair{QStringLiteral("hourlyCharge"), 0},
                                             std::pair{QStringLiteral("hourlyPay"), 1}}) {
                Money &rate = which == 0 ? s.overrideChargeRate : s.overridePayRate;
                // Raw -1 stands for "nothing kept", so a kept rate of zero is still recognised.
                // The index is the service's position from 0, not the line number. keptShown
                // remembers which service and which of its two rates were restored.
                const Money kept = job->GetRateOverrideRate(key, int(i), Money::FromRaw(-1));
                if (kept != Money::FromRaw(-1)) {
                    rate = kept;
                    job->ClearRateOverrideRate(key, int(i));
                    keptShown.emplace_back(&s, which);
                }
            }
            box(line, FChargeRate).text = s.overrideChargeRate != Money() ? MoneyText(s.overrideChargeRate) : QString();
            box(line, FPayRate).text = s.overridePayRate != Money() ? MoneyText(s.overridePayRate) : QString();
        }
        // A negative value shows as blank, while 0 goes through the normal conversion.
        box(line, FPuReturn).text = s.preturn < 0 ? QString() : MinsToDurationText(s.preturn);
        if (variant_->driverColumns) {
            // A first setting by basis; FigureLine runs later and has the last word on the boxes
            // it handles.
            const bool readOnly = !(s.basis == 'E' && !settings_.manualPricedTimeBased);
            box(line, FPriceEx).readOnly = readOnly;
            box(line, FPriceInc).readOnly = readOnly;
        }
        box(line, FPriceEx).text = MoneyText(s.charge);
        box(line, FPriceInc).text = MoneyText(s.charge + s.gst);
        box(line, FDPay).text = MoneyText(s.dpay);
        // The line's driver.
        if (!variant_->driverColumns) {
            // no line drivers
        } else if (row.present) {
            if (line >= 2 && s.drno > 0) {
                row.mdrno[size_t(line - 2)] = s.drno;
                job->multiDrno[size_t(line - 1)] = s.drno;
                s.drno = 0;
            }
            const int d = (line == 1 || row.mdrno[size_t(line - 2)] == 0) ? row.drno : row.mdrno[size_t(line - 2)];
            box(line, FDriver).text = Format("%.4d", d);
        } else {
            box(line, FDriver).text = s.drno > 0 ? Format("%.4d", s.drno) : QString();
        }
        // A start after the finish turns both boxes red, for example 22:00 to 06:00. A time of 0
        // counts as not entered and raises no colour.
        const bool late = s.cstart > 0 && s.cfinish > 0 && s.cstart > s.cfinish;
        box(line, FFrom).colour = box(line, FTo).colour = late ? LightRed() : QColor();
        const bool dlate = s.dstart > 0 && s.dfinish > 0 && s.dstart > s.dfinish;
        box(line, FDFrom).colour = box(line, FDTo).colour = dlate ? LightRed() : QColor();
        if (variant_->driverColumns) {
            const QColor price = MoneyColour(s.charge, s.dpay, s.qty, false);
            box(line, FPriceEx).colour = box(line, FPriceInc).colour = price;
            box(line, FDPay).colour = MoneyColour(s.charge, s.dpay, s.qty, true);
        }
        box(line, FCode).colour = QColor();
        // Comes last in the line, since the variant's rules read the basis settled above and
        // replace the read-only states set so far.
        FigureLine(line);
    }
    if (job->IsFixedPrice() && servPointer[1]) {
        if (variant_->driverColumns && variant_->hasField[FPriceInc]) {
            for (int f : {FCode, FPriceEx, FPriceInc, FDPay})
                box(1, f).colour = Salmon();
            if (!manoverride)
                for (int f : {FPriceEx, FPriceInc, FDPay})
                    box(1, f).readOnly = true;
        } else {
            box(1, FCode).colour = box(1, FPriceEx).colour = Salmon();
            box(1, FPriceEx).readOnly = true;
        }
    }
    // Runs after the fixed-price step, so a job already marked as overridden gets its prices
    // opened last. Variants with per-line marks are left out.
    if (job->overriderating && !manoverride && !variant_->lineManual)
        SetOverride(true);
    for (int line = int(count) + 1; line <= Lines; ++line) {
        for (int f = 0; f < FieldCount; ++f) {
            box(line, f).visible = false;
            box(line, f).text.clear();
            box(line, f).colour = QColor();
        }
        if (line == int(count) + 1) {
            box(line, FCode).visible = true;
            box(line, FCode).enabled = true;
            box(line, FCode).tabStop = true;
        }
    }
    if (variant_->depotTimes) {
        // The order of these four must match the indexes of the depot boxes. A time of 0 gives a
        // blank box.
        const double times[DepotCount] = {job->startJob, job->finishJob, job->startJobDriver, job->finishJobDriver};
        for (int i = 0; i < DepotCount; ++i)
            depot[i].text = times[i] > 0 ? HHNN(times[i]) : QString();
    }
    processExits = true;
}

// A variant without a rule callback leaves the boxes as Display set them.
void SetTimeModel::FigureLine(int line)
{
    if (variant_->figureLine)
        variant_->figureLine(*this, line);
}

// The range is tested before Service is asked, so any line number may be passed.
bool SetTimeModel::manualShown(int line) const
{
    return variant_->lineManual && settings_.manualPricedTimeBased && line >= 1 && line <= Lines && Service(line);
}

// A line number out of range is ignored. The inclusive price follows only where the variant has
// that field, which Kesh does not.
void SetTimeModel::SetLineManual(int line, bool on)
{
    if (line < 1 || line > Lines)
        return;
    manual[size_t(line)] = on;
    Editable(box(line, FPriceEx), on);
    Editable(box(line, FDPay), on);
    if (variant_->hasField[FPriceInc])
        Editable(box(line, FPriceInc), on);
}

void SetTimeModel::SetOverride(bool on)
{
    // The flag is set before anything else, because the variants' line rules look at the override
    // when the lines are next filled.
    manoverride = on;
    if (!variant_->driverColumns) {
        // Only the Tab stops follow at once; writability follows at the next filling.
        for (int line = 1; line <= Lines; ++line)
            box(line, FPriceEx).tabStop = on;
        return;
    }
    // Covers every line, including those with no service yet.
    for (int line = 1; line <= Lines; ++line)
        for (int f : {FPriceEx, FDPay, FPriceInc})
            Editable(box(line, f), on);
}

} // namespace SetTime
