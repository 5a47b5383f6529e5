#include "screens/settime/SetTimeModel.h"

#include "core/Format.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "model/TCustomer.h"
#include "model/TDriverListHandler.h"
#include "model/TListJob.h"
#include "model/TNote.h"
#include "model/TQivJob.h"
#include "model/TRate.h"
#include "model/TService.h"
#include "model/TStop.h"
#include "platform/Beep.h"
#include "platform/MessageDialog.h"
#include "screens/jobmodify/JobEditSession.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QLocale>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace SetTime {

QColor LightRed() { return QColor(255, 174, 174); }
QColor LightOrange() { return QColor(255, 203, 151); }
QColor MoneyGreen() { return QColor(192, 220, 192); }
QColor Salmon() { return QColor(255, 128, 128); }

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
    if (company < 0 || company > 15 || size_t(company) >= CompanyCodes.size())
        return QString();
    return CompanyCodes[size_t(company)];
}

Choice ChooseDialog(const QString &clientCode, const QString &companyCode, bool withReturn)
{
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
    if ((c == QLatin1String("zandor") && companyCode == QLatin1String("RVQ")) || c == QLatin1String("wyt"))
        return Choice::Wyt;
    if (withReturn)
        return Choice::WithReturn;
    return Choice::Reference;
}

namespace {

qint64 RoundHalfEven(double x)
{
    return qint64(std::nearbyint(x));  // the default rounding mode: halves to even
}

bool SameText(const QString &a, const QString &b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

QString HHNN(TDateTime t)
{
    const int hhmm = TimeToHHMM(t);
    return Format("%.2d:%.2d", hhmm / 100, hhmm % 100);
}

QString TimesText(double a, double b, bool first)
{
    if (a == 0 && b == 0)
        return QString();
    return HHNN(first ? a : b);
}

QString QtyText(Money qty, bool timed)
{
    const int whole = int(qty.Trunc());
    return timed ? MinsToHMText(whole) : QString::number(whole);
}

void On(Box &b)
{
    b.tabStop = true;
    b.enabled = true;
}

void Off(Box &b, bool clear)
{
    b.tabStop = false;
    b.enabled = false;
    if (clear)
        b.text.clear();
}

void Editable(Box &b, bool on)
{
    b.tabStop = on;
    b.readOnly = !on;
}

// One costed line of the delivery stop: money in cents, halves to even or
// (floorCents) taken down; pay only when it may be sent; the return legs
// when asked for.
enum class Legs { None, DriverCustomer, All };
void WriteServiceLine(pugi::xml_node drop, size_t servno, const TService &s, bool floorCents, bool pays, Legs legs)
{
    auto cents = [floorCents](Money m) {
        return floorCents ? IntToAttr(m.ToCentsFloor()) : IntToAttr(m.RoundedHalfEven(2).Raw() / 100);
    };
    pugi::xml_node se = drop.append_child("service");
    SetAttr(se, "code", TextToAttr(s.Code.str()));
    SetAttr(se, "units", CurrToAttr(s.qty));
    SetAttr(se, "dunits", CurrToAttr(s.dqty));
    SetAttr(se, "servno", IntToAttr(qint64(servno)));
    SetAttr(se, "schfee", cents(s.scharge));
    SetAttr(se, "fee", cents(s.charge));
    SetAttr(se, "gst", cents(s.gst));
    SetAttr(se, "dpay", pays ? IntToAttr(s.dpay.ToCentsFloor()) : QStringLiteral("0"));
    SetAttr(se, "cstart", IntToAttr(TimeToHHMM(s.cstart)));
    SetAttr(se, "cfinish", IntToAttr(TimeToHHMM(s.cfinish)));
    SetAttr(se, "dstart", IntToAttr(TimeToHHMM(s.dstart)));
    SetAttr(se, "dfinish", IntToAttr(TimeToHHMM(s.dfinish)));
    SetAttr(se, "dbreak", IntToAttr(s.dbreak));
    SetAttr(se, "cbreak", IntToAttr(s.cbreak));
    if (legs != Legs::None) {
        SetAttr(se, "dreturn", IntToAttr(s.dreturn));
        SetAttr(se, "creturn", IntToAttr(s.creturn));
    }
    if (legs == Legs::All)
        SetAttr(se, "preturn", IntToAttr(s.preturn));
}

void AddStops(const TQivJob &job, pugi::xml_node pricepay, pugi::xml_node *deliveryOut)
{
    for (size_t i = 0; i < job.Stops.size(); ++i) {
        const TStop &stop = *job.Stops[i];
        pugi::xml_node el = pricepay.append_child(i == 0 ? "puaddress" : "stopaddress");
        SetAttr(el, "subno", IntToAttr(stop.SCode));
        if (i > 0)
            SetAttr(el, "stopno", IntToAttr(qint64(i)));
        SetNodeText(el, stop.SAddress);
        if (i == 1 && deliveryOut)
            *deliveryOut = el;
    }
}

} // namespace

Money GstOfCharge(Money charge, float percent)
{
    return Money::FromRaw(RoundHalfEven(double(charge.Raw()) * double(percent) / 1000000.0 * 10000.0));
}

void SplitInclusive(Money inc, float divisor, Money *charge, Money *gst)
{
    const double raw = double(inc.Raw());
    const double d = double(divisor);
    *charge = d == 0 ? inc : Money::FromRaw(RoundHalfEven(raw - raw / d));
    *gst = inc - *charge;
}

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

int SpanMinutes(TDateTime start, TDateTime finish, int breakMins)
{
    return TimeSpanMins(start, finish) - breakMins;
}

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
    static const SetTimeVariant v = [] {
        SetTimeVariant r;
        r.name = QStringLiteral("Set Time");
        r.hasField.fill(true);
        r.hasField[FDelReturn] = r.hasField[FPuReturn] = r.hasField[FRate] = false;
        r.hasField[FDReturn] = r.hasField[FChargeRate] = r.hasField[FPayRate] = false;
        r.figureLine = [](SetTimeModel &m, int line) {
            const TService *s = m.Service(line);
            if (!s)
                return;
            const char b = s->basis;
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
        r.hasField[FPuReturn] = r.hasField[FRate] = r.hasField[FChargeRate] = r.hasField[FPayRate] = false;
        r.notesGrid = false;
        r.returnMinutes = true;
        r.lineManual = true;
        r.functionKeys = true;
        r.costingNote = true;
        r.themeColours = true;
        r.buttonsOffWhileSaving = true;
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
        r.lineManual = true;
        r.fromManifest = true;
        r.tabOrder = {FCode, FFrom, FTo, FBreak, FQty, FPriceEx, FPriceInc, FDFrom, FDTo, FDBreak, FDQty, FDPay};
        r.tabOrderPaysFirst = {FCode, FPriceInc, FDFrom, FDTo, FDBreak, FDQty, FDPay,
                               FFrom, FTo,       FBreak, FQty,  FPriceEx};
        r.figureLine = [](SetTimeModel &m, int line) { FigureMinutesLine(m, line, true); };
        r.buildSave = [](const SetTimeModel &m, pugi::xml_node root) { m.BuildDocketRequest(root); };
        r.readSave = [](SetTimeModel &m, bool replied, pugi::xml_node first) {
            return m.ReadDocketReply(replied, first);
        };
        return r;
    }();
    return v;
}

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
        return field != FDBreak || !settings_.noBreakMins;
    case FBreak:
        return !settings_.noBreakMins;
    case FDriver:
        return settings_.allowMultiDriver;
    case FPriceInc:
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
    TDateTime day = 0;
    if (!JobEditSession::DayNumberDate(loadbday, &day))
        return false;
    if (variant_->waitForLink) {
        while (link.busy) {
            QCoreApplication::processEvents();
            QThread::msleep(100);
        }
    } else if (link.busy) {
        QCoreApplication::processEvents();
    }
    link.InitXML(QStringLiteral("qiv"));
    BuildLoadRequest(link.xml.document_element(), loadBook, day);
    if (!link.MessageQiv(QStringLiteral("booking"), 1, 1, variant_->loadTimeout))
        return false;
    auto loaded = JobEditSession::JobFromLoadReply(link.xml.document_element(), day);
    if (!loaded)
        return false;
    SetJob(std::move(loaded), day);
    return true;
}

void SetTimeModel::SetJob(std::unique_ptr<TQivJob> loaded, TDateTime day)
{
    job = std::move(loaded);
    job->multiDrno[0] = job->driver;
    if (row.present)
        for (size_t i = 1; i <= 5; ++i)
            job->multiDrno[i] = row.mdrno[i - 1] > 0 ? row.mdrno[i - 1] : row.drno;
    job->dday = job->bday;
    job->bday = day;
}

bool SetTimeModel::LoadCustomer()
{
    if (!job)
        return false;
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
    for (const auto &n : job->notes)
        if (settings_.noteCodes.contains(n->code.str().trimmed(), Qt::CaseInsensitive))
            rows.append({n->code.str(), n->note});
    return rows;
}

TStop *SetTimeModel::DeliveryStop() const
{
    return job ? job->GetStopNo(1) : nullptr;
}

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
    if (j.daroTime1[0] > 0 && j.daroTime1[1] > 0) {
        start = j.daroTime1[0];
        finish = j.daroTime1[1];
    }
    s.cstart = start;
    s.cfinish = finish;
}

void SetTimeModel::Display()
{
    processExits = false;
    if (!job || job->Stops.empty())
        return;
    servPointer.fill(nullptr);
    captions.fill(QString());
    TStop *stop = DeliveryStop();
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
            box(line, FRate).text = rate && rate->cost >= 1 ? Format("$%d.%.02d", rate->cost / 100, rate->cost % 100)
                                                            : QString();
            captions[size_t(line)] = rate ? rate->desc.str() : QString();
        }
        if (s.basis == 0 && rate && !rate->base.str().isEmpty())
            s.basis = rate->base.str().at(0).toLatin1();
        const bool defaults = variant_->fromManifest ? false
                              : variant_->returnLegs ? settings_.defaultTimes && s.IsTimeBased()
                                                   : settings_.defaultDriverTimes
                                                         && (s.basis != 'E' || variant_->returnMinutes);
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
        box(line, FPuReturn).text = s.preturn < 0 ? QString() : MinsToDurationText(s.preturn);
        if (variant_->driverColumns) {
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
        const double times[DepotCount] = {job->startJob, job->finishJob, job->startJobDriver, job->finishJobDriver};
        for (int i = 0; i < DepotCount; ++i)
            depot[i].text = times[i] > 0 ? HHNN(times[i]) : QString();
    }
    processExits = true;
}

void SetTimeModel::FigureLine(int line)
{
    if (variant_->figureLine)
        variant_->figureLine(*this, line);
}

bool SetTimeModel::manualShown(int line) const
{
    return variant_->lineManual && settings_.manualPricedTimeBased && line >= 1 && line <= Lines && Service(line);
}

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
    manoverride = on;
    if (!variant_->driverColumns) {
        // Only the Tab stops follow at once; writability follows at the next filling.
        for (int line = 1; line <= Lines; ++line)
            box(line, FPriceEx).tabStop = on;
        return;
    }
    for (int line = 1; line <= Lines; ++line)
        for (int f : {FPriceEx, FDPay, FPriceInc})
            Editable(box(line, f), on);
}

bool SetTimeModel::LineTimes(int line, int fromField, int toField, TDateTime *from, TDateTime *to) const
{
    return ReadBoxTime(box(line, fromField).text, from) && ReadBoxTime(box(line, toField).text, to);
}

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
    if (line < 1 || line > Lines || field < 0 || field >= FieldCount)
        return none;
    if (variant_->returnLegs)
        return ExitWithReturn(line, field, dest);
    const bool toCancel = dest == Dest::Cancel;
    switch (field) {
    case FCode:
        if (!processExits || toCancel || (dest == Dest::AddNote && !variant_->returnMinutes))
            return none;
        if (variant_->functionKeys) {
            // A code box left as it was found does nothing.
            const bool unchanged = box(line, FCode).text.compare(originalValue, Qt::CaseInsensitive) == 0;
            originalValue.clear();
            if (unchanged)
                return none;
        }
        return CodeExit(line);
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
        if (line > int(stop->SServices.size())) {
            processExits = true;
            return o;
        }
        TService *s = Service(line);
        servPointer[size_t(line)] = nullptr;
        captions[size_t(line)].clear();
        for (auto it = stop->SServices.begin(); it != stop->SServices.end(); ++it)
            if (it->get() == s) {
                stop->SServices.erase(it);
                break;
            }
        Display();
        const Outcome ps = PriceScreen();
        RunPrice();
        o.reprice = true;
        o.refilled = true;
        o.closeCancel = ps.closeCancel;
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
    if (variant_->hourlyRates && rate->base.str() == QLatin1String("T"))
        fresh->overrideChargeRate = Money::FromCents(rate->cost);
    servPointer[size_t(line)] = fresh.get();
    stop->SServices.push_back(std::move(fresh));
    copyVisibility();
    Display();
    o.refilled = true;
    if (variant_->driverColumns && columnShown(FDriver) && box(line, FDriver).visible && box(line, FDriver).enabled)
        changeFocus = line;
    return o;
}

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
            FinishExit(line, true);
        }
    }
    Store();
    RunPrice();
    o.reprice = true;
    return o;
}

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
        box(line, breakF).text = MinsToHMText(driver ? s->dbreak : s->cbreak);
        o.focusBack = true;
        return o;
    }
    (driver ? s->dbreak : s->cbreak) = mins;
    const int returned = variant_->returnMinutes ? (driver ? s->dreturn : s->creturn) : 0;
    return RecountTimedLine(line, driver, *s, mins, returned);
}

bool SetTimeModel::BreakFits(int line, TDateTime start, TDateTime finish, int breakMins) const
{
    if (breakMins <= TimeSpanMins(start, finish))
        return true;
    ShowErrorMessage(Format("The break on line %d is longer than the time worked", line));
    return false;
}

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
    return variant_->returnLegs ? MinsToDurationText(minutes) : MinsToHMText(minutes);
}

int SetTimeModel::ChargedMinutes(const TService &s, TDateTime start, TDateTime finish) const
{
    return SpanMinutes(start, finish, s.cbreak) + s.creturn + s.preturn;
}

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
    if (field == FBreak && timed && !BreakFits(line, start, finish, mins)) {
        box(line, field).text = MinsToDurationText(s->cbreak);
        o.focusBack = true;
        return o;
    }
    (field == FBreak ? s->cbreak : field == FDelReturn ? s->creturn : s->preturn) = mins;
    if (!timed)
        return o;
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
        if (!s)
            break;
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
        s->dqty = Money(DurationTextToMins(box(line, FDQty).text));
        s->charge = MoneyTextToCurr(box(line, FPriceEx).text);
        s->dpay = MoneyTextToCurr(box(line, FDPay).text);
        if (variant_->returnMinutes) {
            s->creturn = DurationTextToMins(box(line, FDelReturn).text);
            s->dreturn = DurationTextToMins(box(line, FDReturn).text);
        }
    }
}

void SetTimeModel::RunPrice()
{
    runningPrice = true;
    if (repricing)
        armedDuringPrice = true;
}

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
    if (variant_->hourlyRates)
        ApplyHourlyRates();
    Display();
    repricing = false;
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
    SetAttr(el, "btime", QString::asprintf("%.15g", j.timeR > 0 ? j.timeR : j.timeB));
    SetAttr(el, "dpay", "True");
    auto add = [&](const TService &s, int rateno) {
        pugi::xml_node se = el.append_child("service");
        SetAttr(se, "abbrev", TextToAttr(s.Code.str()));
        SetAttr(se, "rateno", IntToAttr(rateno));
        SetAttr(se, "qty", CurrToAttr(s.qty));
    };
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
    if (variant_->deletionWithheldOnOverride)
        for (const auto &s : drop->SServices)
            if (s->f10)
                return o;
    FQivP->InitXML(QStringLiteral("qiv"));
    BuildPriceScreenRequest(FQivP->xml.document_element());
    if (!FQivP->MessageQiv(QStringLiteral("despatch"), 1, 1, 60))
        return o;
    pugi::xml_node first = FQivP->xml.document_element().first_child();
    while (first && first.type() != pugi::node_element)
        first = first.next_sibling();
    const QString status = GetAttrText(first, "STATUS");
    if (status.compare(QLatin1String("FAILURE"), Qt::CaseInsensitive) == 0
        || (variant_->fromManifest && status.compare(QLatin1String("FAILED"), Qt::CaseInsensitive) == 0)) {
        ShowErrorMessage(QStringLiteral("Failed to modify job.\r") + GetAttrText(first, "message"));
        o.closeCancel = true;
    } else if (!box(1, FFrom).text.trimmed().isEmpty() && !box(1, FTo).text.trimmed().isEmpty()) {
        // A docket's start and finish keep their dates (the docket's day
        // where there was none); only the time of day is taken.
        auto dated = [this](TDateTime was, TDateTime time) {
            if (!variant_->fromManifest)
                return time;
            const TDateTime day = was > 0 ? std::floor(was) : std::floor(job->bday);
            return day + time;
        };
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
    if (overrides) {
        SetAttr(el, "overridepay", *overrides ? "true" : "false");
        SetAttr(el, "overriderating", *overrides ? "true" : "false");
    }
    pugi::xml_node drop;
    AddStops(j, el, &drop);
    if (!stop)
        return;
    const bool pays = timeModPays || j.timeC != 0;
    for (size_t i = 0; i < stop->SServices.size(); ++i) {
        const TService &s = *stop->SServices[i];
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
    for (int i = 1; i <= 5; ++i) {
        const int d = j.multiDrno[size_t(i)];
        SetAttr(md, QStringLiteral("mdrno%1").arg(i).toLatin1().constData(), IntToAttr(d >= 1 ? d : j.driver));
    }
}

} // namespace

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
        const TService *s = stop->SServices[i].get();
        for (int which : {0, 1}) {
            const Money rate = which == 0 ? s->overrideChargeRate : s->overridePayRate;
            const bool wasShown = std::find(keptShown.begin(), keptShown.end(), std::pair{s, which}) != keptShown.end();
            if (rate <= Money() && !wasShown)
                continue;
            pugi::xml_node el = root.append_child("stopaddinfo");
            SetAttr(el, "command", "add");
            SetAttr(el, "stopid", IntToAttr(stop->stopid));
            SetAttr(el, "kind", "long");
            SetAttr(el, "seq", IntToAttr(qint64(i)));
            SetAttr(el, "key", which == 0 ? "hourlyCharge" : "hourlyPay");
            SetAttr(el, "value", rate > Money() ? CurrToAttr(rate * 100) : QStringLiteral("0"));
        }
    }
}

void SetTimeModel::BuildUpdateRequest(pugi::xml_node root) const
{
    BuildLinesUpdate(*job, DeliveryStop(), operatorName, manoverride, false, Legs::None, settings_.timeModPays, root);
    if (settings_.allowMultiDriver)
        AddMultiDriver(*job, root);
}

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

OkResult SetTimeModel::ReadDocketReply(bool replied, pugi::xml_node first)
{
    if (!replied) {
        // The server may or may not have made it: the caller looks again.
        ShowErrorMessage(QStringLiteral("No reply from the server while creating the docket."));
        doc = 0;
        docday = 0;
        return OkResult::Close;
    }
    if (GetAttrText(first, "STATUS").compare(QLatin1String("FAILED"), Qt::CaseInsensitive) == 0) {
        ShowErrorMessage(QStringLiteral("Failed to save job.\r") + GetAttrText(first, "REASON"));
        return OkResult::Stay;
    }
    doc = GetAttrInt(first, "doc");
    docday = GetAttrYMDDate(first, "docday");
    return OkResult::Close;
}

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

namespace {

// A reply that says the request was not done: none, a first section with
// command "ERROR", or a STATUS other than "SUCCESS" (no STATUS counts as done).
bool Refused(bool replied, TFQivP &link, QString *message)
{
    pugi::xml_node first = replied ? link.xml.document_element().first_child() : pugi::xml_node();
    while (first && first.type() != pugi::node_element)
        first = first.next_sibling();
    *message = GetAttrText(first, "message");
    const QString status = GetAttrText(first, "STATUS");
    return !replied || GetAttrText(first, "command").compare(QLatin1String("ERROR"), Qt::CaseInsensitive) == 0
           || (!status.isEmpty() && status.compare(QLatin1String("SUCCESS"), Qt::CaseInsensitive) != 0);
}

} // namespace

SetTimeModel::OkResult SetTimeModel::OkWithReturn(TFQivP &link, Sender sender)
{
    if (sender == Sender::Costed || sender == Sender::Email)
        markAsCostedSelected = true;
    if (sender == Sender::Email)
        sendEmail = true;
    if (runningPrice) {
        closeWindow = true;
        return OkResult::Stay;
    }
    if (settings_.clientCode.trimmed().compare(QLatin1String("brask"), Qt::CaseInsensitive) == 0 && job->IsCosted
        && job->ref2.str().trimmed().isEmpty()) {
        ShowErrorMessage(QStringLiteral("Please enter reference 2"));
        closeWindow = false;
        focusReference = 2;
        return OkResult::Stay;
    }
    Store();
    if (link.busy) {
        closeWindow = true;
        return OkResult::Defer;
    }
    closeWindow = false;
    job->SaveReturnTimes();
    link.InitXML(QStringLiteral("qiv"));
    BuildReturnUpdateRequest(link.xml.document_element());
    QString message;
    if (Refused(link.MessageQiv(QStringLiteral("despatch"), 1, 1, 60), link, &message)) {
        ShowErrorMessage(QStringLiteral("Failed to save job times.\r") + message);
        return OkResult::Stay;
    }
    if (!settings_.singleCheck && (sender != Sender::Ok || markAsCostedSelected) && !job->IsCosted) {
        link.InitXML(QStringLiteral("qiv"));
        BuildCostedRequest(link.xml.document_element());
        if (!link.MessageQiv(QStringLiteral("despatch"), 1, 1, 60)) {
            ShowErrorMessage(QStringLiteral("Failed to mark job as costed."));
            return OkResult::Stay;
        }
    }
    if (sender == Sender::Email || sendEmail) {
        link.InitXML(QStringLiteral("qiv"));
        BuildEmailRequest(link.xml.document_element());
        link.MessageQiv(QStringLiteral("despatch"), 1, 1, 60);
        sendEmail = false;
    }
    if (!settings_.singleCheck && sender == Sender::Costed && job->IsCosted && settings_.doubleCheck && job->timeC > 0)
        return OkResult::Cancel;
    return OkResult::Close;
}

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
    const bool replied = link.MessageQiv(QStringLiteral("despatch"), 1, 1, 60);
    if (variant_->readSave) {
        pugi::xml_node first = replied ? link.xml.document_element().first_child() : pugi::xml_node();
        while (first && first.type() != pugi::node_element)
            first = first.next_sibling();
        return variant_->readSave(*this, replied, first);
    }
    QString message;
    if (Refused(replied, link, &message)) {
        ShowErrorMessage(QStringLiteral("Failed to save job times.\r") + message);
        return OkResult::Stay;
    }
    return OkResult::Close;
}

// ---- Return minutes, hourly rates, depot times and the fuel levy ----

namespace {

// Whole minutes between two date-times, fractions dropped.
int WholeMinutesBetween(TDateTime a, TDateTime b)
{
    return int(std::floor(std::abs(a - b) * 1440.0 + 1e-6));
}

// quantity (minutes) / 60 x rate, to the nearest ten-thousandth, halves to even.
Money HourlyAmount(Money minutes, Money rate)
{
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
        if (s->overridePayRate > Money() && s->f10)
            s->dpay = HourlyAmount(s->dqty, s->overridePayRate);
        if (s->overrideChargeRate > Money()) {
            s->charge = HourlyAmount(s->qty, s->overrideChargeRate);
            s->gst = Money::FromRaw(RoundHalfEven(double(settings_.gstValue) / 100.0 * double(s->charge.Raw())));
        }
    }
}

void SetTimeModel::TakeHourlyRates()
{
    if (!job)
        return;
    if (job->startJobDriver == 0)
        job->startJobDriver = job->startJob;
    if (job->finishJobDriver == 0)
        job->finishJobDriver = job->finishJob;
    if (TStop *stop = DeliveryStop())
        for (auto &s : stop->SServices) {
            if (s->basis != 'T')
                continue;
            const TRate *rate = TCustomer::GetRate(customer.get(), s->Code.str());
            if (rate && rate->cost > 0)
                s->overrideChargeRate = Money::FromCents(rate->cost);
        }
}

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
    const TDateTime day = leaving ? FirstSet({job->timeAP, job->timeP, job->timeR})
                                  : FirstSet({job->timeC, job->timeP, job->timeR});
    QLineEdit reader;
    reader.setText(t);
    TDateTime v = 0;
    const bool midnight = (t == QLatin1String("0000") || t == QLatin1String("000"));
    TDateTime value = 0;  // an unreadable time is stored as not set
    if (midnight || ParseTimeText(&reader, &v, true)) {
        v -= std::floor(v);
        value = std::floor(day) + v;
        b.text = HHNN(v);
    } else {
        b.text.clear();
        o.focusBack = true;
    }
    switch (which) {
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
    if (choice == 0 && leave > 0 && first.SArrive > 0)
        minutes += WholeMinutesBetween(first.SArrive, leave);
    if ((choice == 0 || choice == 2) && arrive > 0 && last.SLeave > 0)
        minutes += WholeMinutesBetween(arrive, last.SLeave);
    TStop *stop = DeliveryStop();
    for (auto &s : stop->SServices) {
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
    const Money amount = Money::FromRaw(RoundHalfEven(double(base.Raw()) * percent / 100.0));
    const Money gst = GstOfCharge(amount, settings_.gstValue);
    if (existing) {
        box(line, FPriceEx).text = MoneyText(amount);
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
    if (job)
        for (size_t i = 2; i < job->Stops.size(); ++i)
            for (const auto &s : job->Stops[i]->SServices) {
                charge += s->charge;
                levy += s->levy;
            }
    *ex = charge;
    *inc = charge + levy;
}

bool SetTimeModel::CostedOffered() const
{
    return job && settings_.doubleCheck && !job->IsCosted && job->timeC > 0;
}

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
    QString message;
    if (Refused(link.MessageQiv(QStringLiteral("despatch"), 1, 1, 60), link, &message)) {
        ShowErrorMessage(QStringLiteral("Failed to save job times.\r") + message);
        return OkResult::Stay;
    }
    // The rates are on the server now; a later save sends them again as they stand.
    keptShown.clear();
    job->SaveExtraJobTimes();
    if (markAsCostedSelected) {
        link.InitXML(QStringLiteral("qiv"));
        BuildCostedRequest(link.xml.document_element());
        link.MessageQiv(QStringLiteral("despatch"), 1, 1, 60);
    }
    return OkResult::Close;
}

} // namespace SetTime
