/*
 * Holds the job being edited beside a copy of it as loaded, applies the dialogs' edits, writes the
 * save requests and judges the replies. A job comes from LoadJobByJobNo or MakeBlankJob;
 * KeepLoadedCopy must run before the first edit, because the change note compares the two jobs.
 * Line edits work on the drop stop of currentLeg, which the stop operations move along.
 * CheckForChanges makes the automatic note, so it must run before a replace request is built.
 * Settings, and the switches set by UseClientRules, vary these steps by site.
 */
#include "screens/jobmodify/JobEditSession.h"

#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/ReplyJudgement.h"
#include "core/Suburbs.h"
#include "core/TFQivP.h"
#include "core/TextHelpers.h"
#include "core/XmlHelpers.h"
#include "model/TAddress.h"
#include "model/TCustomer.h"
#include "model/TDimensions.h"
#include "model/TNote.h"
#include "model/TQivJob.h"
#include "model/TRate.h"
#include "model/TService.h"
#include "model/TStop.h"
#include "screens/jobmodify/ClientJobRules.h"
#include "screens/jobmodify/JobModVariant.h"

#include <QLocale>

#include <cmath>
#include <utility>

namespace {

bool SameText(const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) == 0; }

// Any of these three words, in any case, marks a reply as an error.
bool IsErrorStatus(const QString &s)
{
    return SameText(s, QStringLiteral("ERROR")) || SameText(s, QStringLiteral("FAILURE")) ||
           SameText(s, QStringLiteral("FAILED"));
}

// The nearest 1/10000, halves to even.
Money ToMoney(double value) { return Money::FromDouble(value); }

// Clears what was recorded at a stop, its id included, but not its address or service lines. A
// stop made by copying would otherwise carry the arrival, signature and proof of delivery of its
// source.
void ClearStopRecord(TStop &s)
{
    s.SSigId = 0;
    s.SArrive = 0;
    s.SLeave = 0;
    s.NArrive = 0;
    s.NLeave = 0;
    s.SPODName.clear();
    s.SPODTime = 0;
    s.StopDone = 0;
    s.stopid = 0;
}

// Accepts a null line, so callers can pass the result of GetServNumber unchecked. The quantity
// stays, and the GST too unless `withGst` is set.
void ZeroAmounts(TService *svc, bool withGst)
{
    if (!svc)
        return;
    svc->charge = Money();
    svc->scharge = Money();
    svc->dpay = Money();
    if (withGst)
        svc->gst = Money();
}

// Trailing line feeds come from addresses saved with every line ended; without them such an
// address compares equal to one saved without.
QString CutTrailingLineFeeds(QString s)
{
    while (s.endsWith(QLatin1Char('\n')))
        s.chop(1);
    return s;
}

// Said after a booking whose answer did not come whole: the server may have
// booked the job all the same, and a second OK would book it twice.
QString MayHaveBeenBooked()
{
    return QStringLiteral("\rThe job may have been booked; check the job lists before booking again.");
}

} // namespace

JobModSettings JobModSettings::FromPreferences()
{
    // The preferences are copied once, so a session keeps the values it was created with.
    JobModSettings s;
    s.gstValue = double(PrefGSTValue);
    s.gstDivisor = double(PrefGSTDivisor);
    s.usa = UsaSettings;
    s.clearExtras = PrefClearExtras;
    s.clearAllSecondary = PrefClearAllSecondaryRates;
    s.addLegsClearService = PrefAddLegsClearService;
    return s;
}

JobEditSession::JobEditSession(JobModSettings settings) : settings_(settings) {}
JobEditSession::~JobEditSession() = default;

void JobEditSession::SetCustomer(std::unique_ptr<TCustomer> c)
{
    // The former customer is destroyed here, and `customer` then points at the new one without
    // owning it. A plain pointer to the old one must not be used afterwards.
    ownedCustomer = std::move(c);
    customer = ownedCustomer.get();
}

void JobEditSession::KeepLoadedCopy()
{
    // With no job loaded the copy is a blank job, not null.
    oldjob = std::make_unique<TQivJob>();
    if (myJob)
        oldjob->Assign(*myJob);
}

// ---- Loading ----

bool JobEditSession::DayNumberDate(int bday, TDateTime *date)
{
    // A day number of 0 means no day, and `date` is left alone.
    if (bday == 0)
        return false;
    int n = bday;
    // Two forms are accepted. 20240315 becomes 1240315 here, which is also the short form of the
    // same day.
    if (n >= 20000001)
        n -= 19000000;
    // 1240315 splits into day 15, month 3 and year 124, and 124 plus 1900 is 2024. A number that
    // is no real date, such as one with month 13, fails in TryEncodeDate.
    const int day = n % 100;
    const int month = (n / 100) % 100;
    const int year = n / 10000 + 1900;
    return TryEncodeDate(year, month, day, date);
}

void JobEditSession::BuildLoadRequest(pugi::xml_node root, int book, TDateTime day, bool fromDocket)
{
    pugi::xml_node version = root.append_child("version");
    SetAttr(version, "version", "1.0");
    SetAttr(version, "id", "");
    pugi::xml_node booking = root.append_child("booking");
    SetAttr(booking, "book", QString::number(book));
    SetAttr(booking, "bday", DateToAttr(day));
    SetAttr(booking, "cust", "*");
    // The attribute is left out altogether for an ordinary load.
    if (fromDocket)
        SetAttr(booking, "fromdocket", "true");
    SetAttr(booking, "command", "STATUS");
}

std::unique_ptr<TQivJob> JobEditSession::JobFromLoadReply(const pugi::xml_node &root, TDateTime day)
{
    const pugi::xml_node section = root.child("booking");
    if (!section)
        return nullptr;
    // A read: an error reply is no job; a booking without STATUS is the job.
    if (IsErrorStatus(GetAttrText(section, "command")) || IsErrorStatus(GetAttrText(section, "STATUS")))
        return nullptr;
    auto job = std::make_unique<TQivJob>(section, false);
    // The day asked for replaces whatever the reply's section gave.
    job->bday = day;
    return job;
}

bool JobEditSession::LoadJobByJobNo(TFQivP &link, int book, int bday)
{
    TDateTime day = 0;
    if (!DayNumberDate(bday, &day))
        return false;
    // The link's one document serves both ways: the request is built in it, and after MessageQiv
    // the reply is read from it.
    link.InitXML(QStringLiteral("qiv"));
    BuildLoadRequest(link.xml.document_element(), book, day, loadFromDocket);
    if (!link.MessageQiv(QStringLiteral("booking"), 1, 1, 10))
        return false;
    auto job = JobFromLoadReply(link.xml.document_element(), day);
    if (!job)
        return false;
    // The current job is replaced only once the new one is complete, so a failed load leaves the
    // session as it was. The loaded copy is not renewed here; the caller does that with
    // KeepLoadedCopy.
    myJob = std::move(job);
    return true;
}

void JobEditSession::MakeBlankJob()
{
    // A leg needs two stops. The drop gets an empty first service line at once, since the service
    // lines of a leg sit on its drop.
    myJob = std::make_unique<TQivJob>();
    auto pickup = std::make_unique<TStop>();
    pickup->isPickup = false;
    auto drop = std::make_unique<TStop>();
    drop->GetServNumber(0, true);
    myJob->Stops.push_back(std::move(pickup));
    myJob->Stops.push_back(std::move(drop));
}

void JobEditSession::ResetAsNewBooking(TDateTime now, const QString &operatorName)
{
    // Works on a copied job as well as on none. Addresses and service lines stay; numbers, times,
    // drivers, assets and dimensions are reset.
    if (!myJob)
        MakeBlankJob();
    TQivJob &j = *myJob;
    // The booking day is the whole part of `now`, while timeB and timeR keep the time of day.
    j.bday = std::floor(now);
    j.assets.clear();
    j.dimensions.clear();
    j.book = 999929;
    j.timeB = now;
    j.timeAP = 0;
    j.timeP = 0;
    j.timeA = 0;
    j.timeC = 0;
    j.timeR = now;
    j.timeE = 0;
    j.driver = 0;
    j.driver2 = 0;
    j.boxno = 0;
    // The box becomes one null character, which is not the same as an empty text.
    j.box = QString(QChar(0));
    j.pieces = 0;
    j.weight = 0;
    j.optrB = operatorName.left(20);
    j.optrA = QString();
    // A copied job must not carry the old job's progress or drivers.
    j.multiDrno.fill(0);
    // The stops lose their ids too, so that nothing ties them to the job they were copied from.
    for (auto &s : j.Stops)
        ClearStopRecord(*s);
}

// ---- Legs and stops ----

int JobEditSession::StopCount() const { return myJob ? int(myJob->Stops.size()) : 0; }

TStop *JobEditSession::StopAt(int i) const
{
    // An index out of range, or no job, gives null, so callers test the pointer instead of the
    // count.
    return myJob && i >= 0 && i < StopCount() ? myJob->Stops[size_t(i)].get() : nullptr;
}

// Leg i runs from stop i to stop i + 1, so its drop is one past the leg's number.
TStop *JobEditSession::DropStop() const { return StopAt(currentLeg + 1); }

// One leg, that is two stops, must remain, and a job whose timeC is set keeps its stops.
bool JobEditSession::CanDeleteStops() const { return myJob && StopCount() > 2 && !(myJob->timeC > 0); }

void JobEditSession::UseClientRules(const JobModVariant &variant)
{
    // Affects AddStop, which then no longer asks for a service on stop 1 and carries amounts over
    // to the new stop instead of clearing them, Wyt excepted.
    clientStops = true;
    clientZeroesNewLine = variant.kind == JobModVariantKind::Wyt;
    // a new rate changes its own line only
    addropRecode = false;
    addressJoin = variant.addressJoin;
}

JobEditSession::StopOpResult JobEditSession::AddStop(AddStopKind kind)
{
    const int n = StopCount();
    if (!myJob || n >= stopCap)
        return StopOpResult::Full;
    if (n < 2)
        return StopOpResult::NotPossible;
    // In the standard dialog the first delivery needs a service code before more stops are added,
    // because the new stop's lines are copied. A return is exempt.
    if (kind != AddStopKind::Return && !keepCopiedStops && !clientStops) {
        TService *first = StopAt(1)->GetServNumber(0, false);
        if (!first || QString(first->Code).trimmed().isEmpty())
            return StopOpResult::NeedsService;
    }
    const int leg = currentLeg;
    TStop *left = StopAt(leg);
    TStop *right = StopAt(leg + 1);
    if (!left || !right)
        return StopOpResult::NotPossible;
    auto added = std::make_unique<TStop>();
    int at = 0;
    switch (kind) {
    case AddStopKind::BeforeLeft:
        // The new stop copies the right stop but goes in front of the left one. With stops A, B, C
        // on leg 1, the result is A, N, B, C, and leg 1 now runs from N to B.
        added->Assign(*right);
        // Only on the first leg are the amounts cleared, and the GST is not among them.
        if (leg == 0 && !keepCopiedStops)
            ZeroAmounts(added->GetServNumber(0, false), false);
        at = leg;
        break;
    case AddStopKind::BeforeRight: {
        // The new stop takes over all the lines of the old drop and is put before it: A, B becomes
        // A, N, B.
        added->Assign(*right);
        if (!keepCopiedStops)
            ZeroAmounts(added->GetServNumber(0, false), true);
        // The old drop keeps only its first line.
        while (right->SServices.size() > 1)
            right->SServices.pop_back();
        // The standard dialog starts it again without a time; the client
        // dialogs keep it as it was.
        if (TService *keep = right->GetServNumber(0, false);
            keep && keep->basis == 'T' && !keepCopiedStops && !clientStops)
            keep->qty = Money();
        at = leg + 1;
        break;
    }
    case AddStopKind::AfterRight:
    case AddStopKind::Return:
        // A stop behind the drop starts with the primary service alone, without the extra charges.
        added->AssignPrimaryServiceOnly(*right, customer);
        // With this preference on, the new stop has no lines at all; MissingServiceStop reports it
        // until a service is entered.
        if (settings_.addLegsClearService)
            added->SServices.clear();
        if (kind == AddStopKind::AfterRight) {
            if (!keepCopiedStops)
                ZeroAmounts(added->GetServNumber(0, false), true);
        } else {
            // A return ends where the job began, so it takes the suburb, codes and postcode of
            // stop 0; the address follows below.
            const TStop *first = StopAt(0);
            added->SSuburb = first->SSuburb;
            added->SCode = first->SCode;
            added->SPostcode = first->SPostcode;
        }
        // One past the drop, which is a valid insert position even when the drop is the last stop.
        at = leg + 2;
        break;
    }
    // The copy brought the right stop's address along. It is blanked so that the despatcher enters
    // a new one, except on a return.
    added->SAddress = kind == AddStopKind::Return ? StopAt(0)->SAddress : QString();
    if (clientStops) {
        // The client sites keep the copied amounts; Wyt starts the new
        // stop's first line at nothing (a stop before the first stop of a
        // leg only on the first leg).
        const bool zero = clientZeroesNewLine && (kind != AddStopKind::BeforeLeft || leg == 0);
        // There is no line to treat when the preference above has cleared them.
        if (TService *line = added->GetServNumber(0, false)) {
            if (zero) {
                line->charge = line->scharge = line->gst = line->dpay = line->levy = line->levygst = Money();
            } else if (TService *from = kind != AddStopKind::Return ? right->GetServNumber(0, false) : nullptr) {
                // Puts back the amounts that ZeroAmounts took from the copy above. On a return
                // `from` is null and the copied line is left alone.
                line->charge = from->charge;
                line->scharge = from->scharge;
                line->gst = from->gst;
                line->dpay = from->dpay;
            }
        }
    }
    // Must come after the copying, which could bring the source stop's times and id along.
    ClearStopRecord(*added);
    myJob->Stops.insert(myJob->Stops.begin() + at, std::move(added));
    // A stop added behind the drop is shown as the end of the next leg. In the other cases the leg
    // number stays, and the new stop is already at its left or right end.
    currentLeg = (kind == AddStopKind::AfterRight || kind == AddStopKind::Return) ? leg + 1 : leg;
    return StopOpResult::Done;
}

JobEditSession::StopOpResult JobEditSession::DeleteStop(bool leftStop)
{
    if (!CanDeleteStops())
        return StopOpResult::NotPossible;
    // CanDeleteStops has made sure of at least three stops, so stops[2] exists when the leg is 0.
    const int leg = currentLeg;
    const int n = StopCount();
    if (leg + 1 >= n)
        return StopOpResult::NotPossible;
    auto &stops = myJob->Stops;
    const int removed = leftStop ? leg : leg + 1;
    if (leg == 0) {
        // The job's first delivery keeps the job's main service: stop 1's lines
        // go to stop 2, whose own lines are dropped.
        stops[2]->SServices = std::move(stops[1]->SServices);
        // If stop 0 is removed, stop 1 becomes the first pickup and must carry no lines.
        stops[1]->SServices.clear();
    } else if (leftStop) {
        // The drop takes over the lines of the stop being removed and loses its own: with A, B(x),
        // C(y) on leg 1, deleting B leaves A, C(x). When the drop itself is deleted on a later
        // leg, its lines go with it.
        stops[size_t(leg + 1)]->SServices = std::move(stops[size_t(leg)]->SServices);
    }
    // Both forms ask whether the last leg was shown. That leg number no longer exists after the
    // removal, so the view steps back: from leg 1 of three stops to leg 0 of two.
    const bool wasLast = leftStop ? (leg == n - 2) : (removed == n - 1);
    stops.erase(stops.begin() + removed);
    currentLeg = wasLast && leg > 0 ? leg - 1 : leg;
    return StopOpResult::Done;
}

JobEditSession::StopOpResult JobEditSession::SwapStops(bool leftStop)
{
    const int leg = currentLeg;
    if (!StopAt(leg) || !StopAt(leg + 1))
        return StopOpResult::NotPossible;
    auto &stops = myJob->Stops;
    // A leg's lines belong to its place in the job, not to the stop that moves.
    std::swap(stops[size_t(leg)], stops[size_t(leg + 1)]);
    // The first swap moved the stops with their lines; this one puts the lines back in their
    // places.
    std::swap(stops[size_t(leg)]->SServices, stops[size_t(leg + 1)]->SServices);
    // The view follows the stop that was moved. With A, B, C on leg 0, moving the left stop gives
    // B, A, C and shows leg 1, from A to C. With two stops there is no further leg, so the view
    // stays.
    if (leftStop)
        currentLeg = leg + 1 < StopCount() - 1 ? leg + 1 : leg;
    else
        currentLeg = leg > 0 ? leg - 1 : 0;
    return StopOpResult::Done;
}

QString JobEditSession::JoinAddressLines(const QStringList &lines)
{
    // Finds the last line with text, so that blank lines at the end are dropped but those in
    // between are kept. The lines "Name", "", "Dock 2", "", "" give "Name", a blank line and "Dock
    // 2".
    int last = 0;
    for (int k = 0; k < lines.size(); ++k)
        if (!lines[k].trimmed().isEmpty())
            last = k;
    QString out = lines.value(0);
    for (int k = 1; k <= last; ++k)
        out += QLatin1Char('\n') + lines[k];
    return out;
}

QStringList JobEditSession::AddressLines(const QString &address)
{
    QStringList lines;
    // Always gives five lines, which lets SaveAddress compare them directly with the typed ones.
    for (int k = 0; k < 5; ++k)
        lines << GetTextLine(address, k);
    return lines;
}

void JobEditSession::SaveAddress(int i, const QStringList &lines)
{
    TStop *s = StopAt(i);
    if (!s)
        return;
    QStringList typed = lines;
    // Fewer lines than five are padded, as the loop and the comparison below count on five.
    while (typed.size() < 5)
        typed << QString();
    // An address that was not edited is left exactly as stored, line ends included. Without this,
    // just leaving the edit would rewrite it.
    if (typed.mid(0, 5) == AddressLines(s->SAddress))
        return;
    // This form ends all five lines with a line feed, empty ones too, where JoinAddressLines drops
    // blank lines at the end.
    if (addressJoin == JobModVariant::AddressJoin::EveryLineEnded) {
        QString text;
        for (int k = 0; k < 5; ++k)
            text += typed[k] + QLatin1Char('\n');
        s->SAddress = text;
        return;
    }
    s->SAddress = JoinAddressLines(typed);
}

QString JobEditSession::SuburbTitle(const QString &suburb, int subno) const
{
    if (!settings_.usa)
        return suburb;
    // Without a job the abbreviation is looked up under company -1.
    return suburb + QLatin1Char(' ') + GetSuburbAbbreviation(myJob ? myJob->company : -1, subno);
}

QStringList JobEditSession::FillCustomerAddress(int i)
{
    TStop *s = StopAt(i);
    if (!s || !customer)
        return {};
    const TCustomer &c = *customer;
    // The stop gets the three address lines without the customer's name. The name is the first of
    // the five lines returned for the edits.
    s->SAddress = c.daddr[0] + QLatin1Char('\r') + c.daddr[1] + QLatin1Char('\r') + c.daddr[2];
    s->SSuburb = SuburbTitle(c.dsuburb, c.dsubno);
    s->SCode = c.dsubno;
    s->SPostcode = 0;
    return {c.name, c.daddr[0], c.daddr[1], c.daddr[2], QString()};
}

QStringList JobEditSession::FillFrequentAddress(int i, const TAddress &a)
{
    TStop *s = StopAt(i);
    if (!s)
        return {};
    // The stop holds just the name at this point. The five returned lines are the full address,
    // and SaveAddress stores them once they are passed to it.
    s->SAddress = a.name;
    s->SSuburb = SuburbTitle(a.suburb, a.subno);
    s->SCode = a.subno;
    s->SPostcode = a.postcode;
    return {a.name, a.addr1, a.addr2, a.addr3, a.addr4};
}

QString JobEditSession::FrequentAddressProblem(const QString &title, const QStringList &lines)
{
    // The suburb is checked before the name, and only the first problem is told; an empty result
    // means the address can be added.
    if (title.isEmpty())
        return QStringLiteral("Please select a suburb before adding to frequent addresses");
    if (lines.value(0).isEmpty())
        return QStringLiteral("Please enter an address name (line 1) before adding to frequent addresses");
    return QString();
}

// ---- Service lines ----

JobEditSession::Totals JobEditSession::ComputeTotals() const
{
    Totals t;
    if (!myJob)
        return t;
    // The leg totals take the lines of this one stop, matched by pointer; with no drop they stay
    // zero. Levies are summed apart and are not part of jobEx or jobGst.
    const TStop *drop = DropStop();
    for (const auto &s : myJob->Stops) {
        for (const auto &svc : s->SServices) {
            t.jobEx += svc->charge;
            t.jobGst += svc->gst;
            t.levyEx += svc->levy;
            t.levyGst += svc->levygst;
            if (s.get() == drop) {
                t.legEx += svc->charge;
                t.legGst += svc->gst;
            }
        }
    }
    return t;
}

Money JobEditSession::ParseQuantity(const QString &text, char basis)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return Money();
    // On the time bases a colon or a point separates hours from minutes, so both "1:30" and "1.30"
    // mean 90 minutes, not 1.3.
    if ((basis == 'T' || basis == 'M' || basis == 'H') &&
        (text.contains(QLatin1Char(':')) || text.contains(QLatin1Char('.')))) {
        const QChar sep = text.contains(QLatin1Char(':')) ? QLatin1Char(':') : QLatin1Char('.');
        const int at = int(text.indexOf(sep));
        bool okH = false, okM = false;
        const int hours = text.left(at).trimmed().toInt(&okH);
        const int minutes = text.mid(at + 1, 99).trimmed().toInt(&okM);
        // Text that cannot be read counts as 1, not 0, and so does a time with one side empty,
        // such as ":30".
        if (!okH || !okM)
            return Money(1);
        return Money::FromUnits(qint64(hours) * 60 + minutes);
    }
    // Cuts the unit off at the first blank, so a text such as "90 min" written by QuantityText
    // reads back as 90.
    const int blank = int(t.indexOf(QLatin1Char(' ')));
    const QString number = blank < 0 ? t : t.left(blank);
    bool ok = false;
    const double value = QLocale().toDouble(number, &ok);
    if (!ok)
        return Money(1);
    return ToMoney(value);
}

QString JobEditSession::QuantityText(const TService &svc, bool usa)
{
    const double q = svc.qty.ToDouble();
    // `usa` changes the unit shown and never the number; nothing is converted.
    auto fixed2 = [&](const char *unit) {
        QString s = QString::asprintf("%.2f", q);
        return unit ? s + QLatin1Char(' ') + QLatin1String(unit) : s;
    };
    switch (svc.basis) {
    case '$':
        // Shown as a whole number, with any fraction cut off and not rounded.
        return QString::number(qint64(std::floor(q)));
    case 'D':
    case 'K':
        return fixed2(usa ? "ml" : "km");
    case 'E':
        // On this basis the amount is entered by hand, so there is no quantity to show.
        return QString();
    case 'G':
        return fixed2(usa ? "oz" : "gm");
    case 'H':
    case 'M':
    case 'T':
        return QString::number(qint64(std::floor(q))) + QStringLiteral(" min");
    case 'P':
        return fixed2("pcs");
    case 'W':
        return fixed2(usa ? "lb" : "kg");
    default:
        return fixed2(nullptr);
    }
}

void JobEditSession::ApplyAmountEx(TService &svc, Money ex) const
{
    // charge and scharge are set together here and in the two methods for amounts with GST. At a
    // gstValue of 10, an amount of 50.00 gives GST of 5.00.
    svc.charge = ex;
    svc.scharge = ex;
    svc.gst = ToMoney(ex.ToDouble() * settings_.gstValue / 100.0);
    svc.f10 = false;
}

bool JobEditSession::ApplyAmountInc(TService &svc, Money inc, bool always) const
{
    // An amount equal to what the line already holds changes nothing, f10 included, so just
    // leaving the box does not touch the line. `always` skips this test.
    if (!always && inc == svc.charge + svc.gst)
        return false;
    const double d = settings_.gstDivisor;
    const double r = settings_.gstValue / 100.0;
    const double amount = inc.ToDouble();
    // Cuts the amount without GST to whole cents. With 10 percent and a divisor of 11, 10.00 gives
    // 909 cents.
    const double exCents = std::floor((amount - amount / d) * 100.0);
    double ex = exCents / 100.0;
    // The cut can leave the amount too small to reach the typed one again. 9.09 plus 10 percent is
    // 9.999, below 10.00, so it becomes 9.10.
    if (amount > ex * (1.0 + r))
        ex += 0.01;
    const Money exMoney = ToMoney(ex);
    // The GST is worked out from the rounded amount, 0.91 for 9.10, where ApplyAmountIncCents
    // takes it from the typed one.
    svc.gst = ToMoney(exMoney.ToDouble() * r);
    svc.charge = exMoney;
    svc.scharge = exMoney;
    svc.f10 = false;
    return true;
}

void JobEditSession::ApplyAmountIncCents(TService &svc, Money inc) const
{
    const double d = settings_.gstDivisor;
    const double r = settings_.gstValue / 100.0;
    const double amount = inc.ToDouble();
    // The same cut and raise as in ApplyAmountInc, but with a tolerance, so that a product stored
    // just under a whole cent is not cut one cent too far.
    double ex = std::floor((amount - amount / d) * 100.0 + 1e-9) / 100.0;
    if (amount > ex * (1.0 + r) + 1e-9)
        ex += 0.01;
    svc.charge = ToMoney(ex);
    svc.scharge = svc.charge;
    // The GST is the typed amount over the divisor, cut to cents: 10.00 over 11 gives 0.90, which
    // with the charge of 9.10 makes 10.00 again.
    svc.gst = ToMoney(std::floor(amount / d * 100.0 + 1e-9) / 100.0);
    svc.f10 = false;
}

QString JobEditSession::ClientQuantityText(const TService &svc)
{
    const double q = svc.qty.ToDouble();
    switch (svc.basis) {
    case 'D':
    case 'K':
        return QString::asprintf("%.2f km", q);
    case 'G':
        return QString::asprintf("%.2f gm", q);
    case 'W':
        return QString::asprintf("%.2f kg", q);
    case 'H':
    case 'M':
    case 'T': {
        const qint64 m = qint64(std::floor(q));
        // Minutes are shown as hours and two-digit minutes, 65 as "1:05", a form ParseQuantity
        // reads back as 65 on the same basis.
        return QString::asprintf("%lld:%.2lld", m / 60, m % 60);
    }
    case 'P':
        // No pieces gives an empty box instead of "0 pcs".
        return q <= 0 ? QString() : QString::asprintf("%.0f pcs", q);
    default:
        return QString::asprintf("%.2f", q);
    }
}

Money JobEditSession::IncShown(const TService &svc) const
{
    // Worked out from the charge alone; the line's stored GST is not used.
    return ToMoney(svc.charge.ToDouble() * (1.0 + settings_.gstValue / 100.0));
}

TService *JobEditSession::AmountLine(int line, const QString &typed)
{
    TStop *drop = DropStop();
    if (!drop)
        return nullptr;
    // A missing line is created only when something was typed, so passing through an empty box
    // adds none. The result can be null.
    return drop->GetServNumber(line, !typed.trimmed().isEmpty());
}

JobEditSession::CodeExit JobEditSession::ApplyCode(int line, const QString &text)
{
    TStop *drop = DropStop();
    // Clearing the code deletes the line, and the lines below it move up by one. Where there was
    // no line, nothing happens.
    if (text.trimmed().isEmpty()) {
        if (!drop || !drop->GetServNumber(line, false))
            return CodeExit::FocusOk;
        drop->SServices.erase(drop->SServices.begin() + line);
        return CodeExit::Deleted;
    }
    // The rate is looked up before the line is created, so an unknown code leaves no empty line
    // behind.
    const TRate *rate = TCustomer::GetRate(customer, text);
    if (!rate)
        return CodeExit::UnknownRate;
    if (!drop)
        return CodeExit::NoDrop;
    TService *svc = drop->GetServNumber(line, true);
    const char basis = QString(rate->base).isEmpty() ? 0 : QString(rate->base).at(0).toLatin1();
    // A rate on this basis has no price to work out: the caller is told to ask for the amount
    // instead of repricing.
    const bool entered = basis == 'E' || basis == 'e';
    // The same code typed again, in whatever case, leaves the line as it is and clears no extras.
    if (SameText(QString(svc->Code), QString(rate->code)))
        return entered ? CodeExit::EnterAmount : CodeExit::Unchanged;

    // Kept as a copy because the line's code is overwritten further down.
    const QString oldCode = svc->Code;
    const TRate *oldRate = TCustomer::GetRate(customer, oldCode);
    if (settings_.clearExtras && line == 0 && oldRate && !oldRate->nextchg.trimmed().isEmpty()) {
        const QString extra = oldRate->nextchg.trimmed();
        for (size_t p = 1; p < drop->SServices.size(); ++p) {
            if (SameText(QString(drop->SServices[p]->Code).trimmed(), extra)) {
                drop->SServices.erase(drop->SServices.begin() + long(p));
                break;
            }
        }
    }
    // This stronger preference leaves the drop with its main service alone.
    if (settings_.clearAllSecondary && line == 0) {
        while (drop->SServices.size() > 1)
            drop->SServices.pop_back();
    }
    // When the two rates name different addrop codes, stops from 1 on whose first line has the old
    // rate's addrop code change to the new one. Their amounts, quantities and overrides are
    // cleared, as those belonged to the old code. UseClientRules turns this off.
    if (addropRecode && oldRate && !SameText(oldRate->addrop.trimmed(), rate->addrop.trimmed())) {
        const QString oldDrop = oldRate->addrop.trimmed();
        for (int i = 1; i < StopCount(); ++i) {
            TService *first = StopAt(i)->GetServNumber(0, false);
            if (!first || !SameText(QString(first->Code).trimmed(), oldDrop))
                continue;
            first->Code = QString(rate->addrop);
            first->desc = QString();
            first->charge = first->scharge = first->gst = first->dpay = Money();
            first->qty = first->dqty = Money();
            first->overridePayRate = first->overrideChargeRate = Money();
        }
    }
    // The drop stop's own line (it may have been re-coded just now).
    svc = drop->GetServNumber(line, true);
    // Sets what identifies the rate, with code and description cut to 10 and 20 characters.
    // Quantity and amounts are not worked out here; the caller does so on Reprice or EnterAmount.
    svc->rateno = rate->rateno;
    svc->Code = QString(rate->code).left(10);
    svc->desc = QString(rate->desc).left(20);
    svc->basis = basis;
    return entered ? CodeExit::EnterAmount : CodeExit::Reprice;
}

bool JobEditSession::ApplyQuantity(int line, const QString &text, QString *shown)
{
    TStop *drop = DropStop();
    TService *svc = drop ? drop->GetServNumber(line, false) : nullptr;
    // Set before the test for a line, so the caller gets its own text back even when there is
    // none.
    if (shown)
        *shown = text;
    if (!svc)
        return false;
    const Money before = svc->qty;
    svc->qty = ParseQuantity(text, svc->basis);
    const bool timed = (svc->basis == 'T' || svc->basis == 'M' || svc->basis == 'H') &&
                       (text.contains(QLatin1Char(':')) || text.contains(QLatin1Char('.')));
    // A time typed as "1:30" is shown as "90", the minutes that were stored.
    if (timed && shown)
        *shown = QString::number(qint64(std::floor(svc->qty.ToDouble())));
    // True only if the stored quantity differs from before, which tells the caller that the price
    // may have changed.
    return svc->qty != before;
}

bool JobEditSession::ApplyStopCount(int TStop::*field, char basis, const QString &text, bool updateLines)
{
    TStop *drop = DropStop();
    if (!drop)
        return false;
    const int value = WholeNumberOf(text);
    // The stop's own count is set even when its lines are to be left alone. Text that is not a
    // whole number counts as 0.
    drop->*field = value;
    if (!updateLines)
        return false;
    bool any = false;
    for (auto &svc : drop->SServices) {
        if (svc->basis != basis)
            continue;
        svc->qty = Money(value);
        // Reports that a line on this basis was found, even if its quantity already had this
        // value.
        any = true;
    }
    return any;
}

bool JobEditSession::ApplyPieces(const QString &text, bool updateLines)
{
    return ApplyStopCount(&TStop::pieces, 'P', text, updateLines);
}

bool JobEditSession::ApplyWeight(const QString &text, bool updateLines)
{
    return ApplyStopCount(&TStop::weight, 'W', text, updateLines);
}

// ---- Opening ----

QString JobEditSession::CreditStatusText(const QString &crstat)
{
    // Only the first character counts. An empty status, or one not listed, gives an empty text,
    // meaning nothing to say.
    switch (crstat.isEmpty() ? 0 : crstat.at(0).toLatin1()) {
    case '2':
        return QStringLiteral("Customer is on \"Refer Accounts\"");
    case '3':
        return QStringLiteral("This account has been marked as No Business");
    case '4':
        return QStringLiteral("This account has been flagged as No Credit");
    case '5':
        return QStringLiteral("This account has been closed");
    case '6':
        return QStringLiteral("Credit is still pending for this account");
    case '7':
        return QStringLiteral("Refer to the account manager");
    default:
        return QString();
    }
}

QString JobEditSession::JobNumberText(int book, const QString &ownno, bool showOwnNo)
{
    const QString number = QString::number(book);
    if (!showOwnNo)
        return number;
    const QString own = ownno.trimmed();
    // An own number "A77" on booking 1234 gives "A77 (1234)"; without one the booking number
    // stands in both places.
    return (own.isEmpty() ? number : own) + QStringLiteral(" (") + number + QLatin1Char(')');
}

// ---- Frequent addresses ----

void JobEditSession::BuildFrequentAddressRequest(pugi::xml_node root, const QString &clno, const QStringList &lines,
                                                 int subno)
{
    SetAttrText(root, "customer", clno);
    SetAttr(root, "command", "ADD");
    SetAttr(root, "number", "To be assigned");
    SetAttrText(root, "name", lines.value(0));
    SetAttrText(root, "address0", lines.value(1));
    SetAttrText(root, "address1", lines.value(2));
    SetAttrText(root, "address2", lines.value(3));
    SetAttrText(root, "address3", lines.value(4));
    SetAttr(root, "suburb", QString::number(subno));
}

bool JobEditSession::JudgeFrequentAddress(bool replied, const pugi::xml_node &root, QString *message,
                                          const QString &failure)
{
    // No reply, or one that is not XML, added nothing the console can tell:
    // said with why (a busy link, a reply too large, none).
    if (!replied || !root) {
        const QString why = failure.trimmed().isEmpty() ? NoReplyReason() : failure;
        *message = RefusalText(QStringLiteral("Failed to add frequent address."), why);
        return false;
    }
    // The reply's root is its one section ("common", not under "qiv"): its
    // lower-case `status` must say "SUCCESS", and nothing beside it may
    // refuse.
    const TReplyJudgement j = JudgeSection(root, TReplyTerms(TReplyContract::Status).ReadFrom("status"), true);
    if (j) {
        *message = QStringLiteral("Add to Frequent Addresses successful");
        return true;
    }
    // The server's own reason comes first; the judgement's is used when the reply gives none.
    const QString reason = GetAttrText(root, "reason");
    *message = QStringLiteral("ERROR: Could not add frequent address: ") + (reason.isEmpty() ? j.reason : reason);
    return false;
}

// ---- Saving ----

int JobEditSession::MissingServiceStop() const
{
    // Stop 0 is the first pickup and needs no service. That also leaves 0 free to mean that no
    // stop lacks one.
    for (int i = 1; i < StopCount(); ++i)
        if (StopAt(i)->SServices.empty())
            return i;
    return 0;
}

QString JobEditSession::ChangeNoteText()
{
    QString note = QStringLiteral("Job modified from trevalo\r");
    // Without both jobs there is nothing to compare, and the note is its heading alone.
    if (!myJob || !oldjob)
        return note;
    const TQivJob &j = *myJob;
    const TQivJob &o = *oldjob;
    if (!SameText(j.ref1, o.ref1))
        note += QStringLiteral("Reference 1 changed\r");
    if (!SameText(j.ref2, o.ref2))
        note += QStringLiteral("Reference 2 changed\r");
    // The short form of the note leaves out the required time, weights, pieces and deleted extra
    // charges.
    if (j.timeR != o.timeR && !shortChangeNote)
        note += QStringLiteral("Required time changed from ") + TimeStampText(o.timeR) + QStringLiteral(" to ") +
                TimeStampText(j.timeR) + QLatin1Char('\r');
    const int now = int(j.Stops.size());
    const int before = int(o.Stops.size());
    if (now > before)
        note += now - before == 1 ? QStringLiteral("Added 1 leg\r") : QStringLiteral("Added %1 legs\r").arg(now - before);
    if (now < before)
        note += before - now == 1 ? QStringLiteral("Deleted 1 leg\r")
                                  : QStringLiteral("Deleted %1 legs\r").arg(before - now);
    if (j.ReturnJob != o.ReturnJob)
        note += o.ReturnJob ? QStringLiteral("Changed job to not be a return\r")
                            : QStringLiteral("Changed job to be a return\r");
    if (j.reqTimeChanged != 0)
        note += QStringLiteral("Changed the ready time of the job\r");
    // Stops are matched by position, up to the shorter of the two jobs; added or deleted ones are
    // covered by the counts above.
    for (int i = 0; i < now && i < before; ++i) {
        TStop &s = *j.Stops[size_t(i)];
        TStop &os = *o.Stops[size_t(i)];
        // Trims the addresses in both jobs themselves, not in copies, so a request built after the
        // note carries the trimmed address.
        s.SAddress = CutTrailingLineFeeds(s.SAddress);
        os.SAddress = CutTrailingLineFeeds(os.SAddress);
        if (!SameText(s.SAddress, os.SAddress))
            note += QStringLiteral("Changed address of stop %1\rFrom \"%2\" to \"%3\"")
                        .arg(i + 1)
                        .arg(os.SAddress, s.SAddress);
        if (s.weight != os.weight && !shortChangeNote)
            note += QStringLiteral("Weight changed from %1 to %2\r").arg(os.weight).arg(s.weight);
        if (s.pieces != os.pieces && !shortChangeNote)
            note += QStringLiteral("Pieces changed from %1 to %2\r").arg(os.pieces).arg(s.pieces);
        if (!SameText(s.SSuburb, os.SSuburb))
            note += QStringLiteral("Changed suburb of stop %1\rFrom %2 to %3").arg(i + 1).arg(os.SSuburb, s.SSuburb);
        if (s.SServices.size() < os.SServices.size() && !shortChangeNote)
            note += QStringLiteral("%1 extra charges deleted from leg %2\r")
                        .arg(int(os.SServices.size() - s.SServices.size()))
                        .arg(i);
        for (size_t k = 0; k < s.SServices.size(); ++k) {
            const TService &sv = *s.SServices[k];
            // Lines beyond those the old stop had are new and are told with their quantity; there
            // is no old line to compare them with.
            if (k >= os.SServices.size()) {
                note += QStringLiteral("Added service %1 on leg %2 Qty %3\r")
                            .arg(QString(sv.Code))
                            .arg(i)
                            .arg(QString::asprintf("%.2f", sv.qty.ToDouble()));
                continue;
            }
            const TService &ov = *os.SServices[k];
            // A new code is told instead of a new quantity, as the two quantities would belong to
            // different rates.
            if (!SameText(sv.Code, ov.Code))
                note += QStringLiteral("Changed service on leg %1 from %2 to %3\r")
                            .arg(i)
                            .arg(QString(ov.Code), QString(sv.Code));
            else if (sv.qty != ov.qty)
                note += QStringLiteral("Changed quantity on leg %1 rate %2 from %3 to %4\r")
                            .arg(i)
                            .arg(QString(sv.Code), QString::asprintf("%.2f", ov.qty.ToDouble()),
                                 QString::asprintf("%.2f", sv.qty.ToDouble()));
        }
    }
    return note;
}

QString JobEditSession::ClientChangeNoteText() const
{
    if (!myJob || !oldjob)
        return QStringLiteral("Job modified from trevalo\r");
    // The loaded copy comes first, the edited job second; exchanging them would turn each change
    // round.
    return ClientJobRules::ChangeNoteText(*oldjob, *myJob, false);
}

void JobEditSession::CheckForChanges(const QString &operatorName, TDateTime now)
{
    // Replaces the note of an earlier call, so repeated attempts to save do not pile up notes. The
    // despatcher's own usernote is not touched.
    autonote = std::make_unique<TNote>();
    autonote->code = clientChangeNote ? QString() : QStringLiteral("MOD");
    autonote->optr = operatorName.left(20);
    autonote->created = now;
    autonote->note = clientChangeNote ? ClientChangeNoteText() : ChangeNoteText();
}

void JobEditSession::BuildBookingRequest(pugi::xml_node root, const QString &operatorName, bool overrideRating) const
{
    // myJob must be set, as in the replace builders: it is used here without a test.
    pugi::xml_node b = root.append_child("booking");
    SetAttr(b, "command", "ADD");
    SetAttr(b, "bday", DateToAttr(myJob->bday));
    SetAttr(b, "smartrating", "true");
    SetAttr(b, "operator", operatorName);
    if (!myJob->despatchNote.isEmpty())
        SetAttr(b, "despnote", myJob->despatchNote);
    if (overrideRating)
        SetAttr(b, "overriderating", "true");
    myJob->CreateXMLJob(b, true);
}

QString JobEditSession::PickupNoteText(TDateTime time, bool usa)
{
    // Fixed English month names: the note is always 27 characters long.
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const DateTimeParts p = DecodeDateTime(time);
    const QString hm = QString::asprintf("%02d:%02d", p.hour, p.minute);
    // The clamp keeps the index within the table of twelve whatever month is decoded.
    const QString mon = QLatin1String(months[std::clamp(p.month, 1, 12) - 1]);
    const QString dd = QString::asprintf("%02d", p.day), yy = QString::asprintf("%02d", p.year % 100);
    // The stamp has 15 characters either way, as "14:05 03 Mar 24" or, for the USA, "14:05 Mar 03
    // 24". With 8 characters before it and 4 after, that makes the 27 which RewritePickupNote
    // relies on.
    const QString stamp = usa ? hm + QLatin1Char(' ') + mon + QLatin1Char(' ') + dd + QLatin1Char(' ') + yy
                              : hm + QLatin1Char(' ') + dd + QLatin1Char(' ') + mon + QLatin1Char(' ') + yy;
    return QStringLiteral("*** P/U %1 ***").arg(stamp);
}

int JobEditSession::RewritePickupNote(TDateTime time, bool firstStopOnly)
{
    const QString mark = QStringLiteral("*** P/U");
    // Looks at the first stop, or the first two, and stops at the first note found, so at most one
    // is rewritten.
    for (int i = 0; i < (firstStopOnly ? 1 : 2) && i < StopCount(); ++i) {
        TStop *s = StopAt(i);
        const qsizetype at = s->SAddress.indexOf(mark);
        if (at < 0)
            continue;
        // Cuts out exactly the length of a note made by PickupNoteText. If that length changed
        // without this number, parts of the old note would stay or the address behind it would be
        // eaten.
        s->SAddress.replace(at, 27, PickupNoteText(time, settings_.usa));
        return i;
    }
    return -1;
}

TCubic JobEditSession::CubicOf(const TDimensions &d)
{
    TCubic c;
    c.items = d.items;
    // The sizes are cut to whole units, as the request later divides them by 100.
    c.length = qint64(std::floor(d.x));
    c.width = qint64(std::floor(d.y));
    c.height = qint64(std::floor(d.z));
    // Held as 1000 times the kilograms, 2.5 giving 2500, and sent in that form.
    c.weight = d.kg * 1000.0;
    c.conv = qint64(std::floor(d.conv));
    c.description = d.description;
    c.dgClass = d.dgclass;
    c.dgUN = d.dgUN;
    c.dgQty = d.dgqty;
    bool ok = false;
    const double v = d.volume.trimmed().toDouble(&ok);
    // A volume that is empty, unreadable or not finite counts as 0.
    c.area = ok && std::isfinite(v) ? v : 0;
    return c;
}

void JobEditSession::BuildCubics()
{
    // Normally the lists are built once, so later calls do not overwrite edits. With plainCubics
    // the method goes on, and the tests below protect lists that already hold something.
    if (!myJob || (cubicsBuilt && !plainCubics))
        return;
    cubicsBuilt = true;
    if (!plainCubics || cubicnotes.empty()) {
        cubicnotes.clear();
        for (const auto &n : myJob->notes)
            if (n && QString(n->code).trimmed().compare(QLatin1String("DIM"), Qt::CaseInsensitive) == 0)
                cubicnotes.push_back(n.get());
    }
    // An edited plain list is kept; an empty one is filled again from the job's dimensions.
    if (plainCubics && !cubics.empty())
        return;
    cubics.clear();
    for (const auto &d : myJob->dimensions)
        if (d)
            cubics.push_back(CubicOf(*d));
}

void JobEditSession::BuildCubicRequest(pugi::xml_node root) const
{
    // No cubics means no section at all, so an emptied list sends nothing to the server.
    if (cubics.empty() || !myJob)
        return;
    // The cubics travel in a job section of their own, beside the one that replaces the job.
    pugi::xml_node job = root.append_child("job");
    SetAttr(job, "command", "cubic");
    SetAttr(job, "book", QString::number(myJob->book));
    SetAttr(job, "bday", DateToAttr(myJob->bday));
    for (const TCubic &c : cubics) {
        pugi::xml_node e = job.append_child("cubic");
        SetAttr(e, "items", FloatToAttr(double(c.items)));
        // Whole units become hundredths on the way out: a length of 120 is sent as 1.2.
        SetAttr(e, "length", FloatToAttr(double(c.length) / 100.0));
        SetAttr(e, "width", FloatToAttr(double(c.width) / 100.0));
        SetAttr(e, "height", FloatToAttr(double(c.height) / 100.0));
        SetAttr(e, "weight", FloatToAttr(c.weight));
        if (!plainCubics)
            SetAttr(e, "cconv", FloatToAttr(double(c.conv)));
        SetAttr(e, "description", TextToAttr(c.description));
        // The plain form ends here, without the dangerous goods fields and, above, without the
        // conversion factor.
        if (plainCubics)
            continue;
        SetAttr(e, "dgclass", TextToAttr(c.dgClass));
        SetAttr(e, "dgun", TextToAttr(c.dgUN));
        SetAttr(e, "dgqty", TextToAttr(c.dgQty));
    }
}

pugi::xml_node JobEditSession::AppendReplaceJob(pugi::xml_node root, const QString &operatorName,
                                                bool overrideRating) const
{
    pugi::xml_node job = root.append_child("job");
    SetAttr(job, "command", "replace");
    SetAttr(job, "book", QString::number(myJob->book));
    SetAttr(job, "bday", DateToAttr(myJob->bday));
    SetAttr(job, "driver", QString::number(myJob->driver));
    SetAttr(job, "optr", operatorName);
    if (overrideRating)
        SetAttr(job, "overriderating", "true");
    // Returns the still empty booking inside the job section, for the caller to fill with flags,
    // job and notes.
    return job.append_child("booking");
}

void JobEditSession::AppendNotes(pugi::xml_node booking) const
{
    // The despatcher's note goes before the automatic one, and either may be missing.
    for (const TNote *n : {usernote.get(), autonote.get()}) {
        if (!n)
            continue;
        pugi::xml_node e = booking.append_child("note");
        SetAttr(e, "note", n->note);
        SetAttr(e, "optr", QString(n->optr));
        SetAttr(e, "code", QString(n->code));
    }
}

void JobEditSession::BuildReplaceRequest(pugi::xml_node root, const QString &operatorName, bool overrideRating) const
{
    pugi::xml_node booking = AppendReplaceJob(root, operatorName, overrideRating);
    myJob->CreateXMLJob(booking, false);
    AppendNotes(booking);
    // Added to the root after the replace, so the job section with the cubics follows the one with
    // the job.
    BuildCubicRequest(root);
}

void JobEditSession::BuildPricedReplaceRequest(pugi::xml_node root, const QString &operatorName,
                                               bool overridePay) const
{
    pugi::xml_node booking = AppendReplaceJob(root, operatorName, false);
    // Tells the server to keep the prices sent, unlike BuildReplaceRequest, which sends no such
    // flag.
    SetAttr(booking, "noreprice", "true");
    if (overridePay)
        SetAttr(booking, "overridepay", "true");
    myJob->CreateXMLJob(booking, false);
    AppendNotes(booking);
    BuildCubicRequest(root);
}

void JobEditSession::BuildTimesReplaceRequest(pugi::xml_node root, const QString &operatorName) const
{
    pugi::xml_node booking = AppendReplaceJob(root, operatorName, false);
    SetAttr(booking, "noreprice", "true");
    // Sends the driver times with the job and only the automatic note; the despatcher's note and
    // the cubics are not part of this request.
    myJob->CreateXMLJobWithDriverTimes(booking, false, true);
    if (autonote) {
        pugi::xml_node e = booking.append_child("note");
        SetAttr(e, "note", autonote->note);
        SetAttr(e, "optr", QString(autonote->optr));
        SetAttr(e, "code", QString(autonote->code));
    }
}

int JobEditSession::WholeNumberOf(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    // "12.5" and "3 pcs" are no whole numbers and give 0, just as an empty text does.
    return ok ? n : 0;
}

JobEditSession::WaitingTimeStep JobEditSession::WaitingTimeLine(const QStringList &codes, const QString &code,
                                                                int value)
{
    int free = -1;
    // Looks at no more than six lines and ends at the first blank one, so a code below a gap is
    // not found.
    for (int i = 0; i < codes.size() && i < 6; ++i) {
        if (SameText(codes[i].trimmed(), code))
            return {WaitingTimeStep::SetQuantity, i};
        if (codes[i].trimmed().isEmpty()) {
            free = i;
            break;
        }
    }
    if (free < 0 || value == 0)
        return {};
    return {WaitingTimeStep::AddCode, free};
}

JobEditSession::Verdict JobEditSession::JudgeBooking(bool replied, const pugi::xml_node &root, const QString &failure)
{
    Verdict v;
    if (!replied) {
        // Why no reply came; unless nothing was sent (a busy link), the
        // server may have booked the job all the same.
        const QString why = failure.trimmed().isEmpty() ? NoReplyReason() : failure.trimmed();
        v.message = QStringLiteral("Failed to modify job.\r") + why;
        // The warning is left out for a busy link because nothing was sent then.
        if (why != LinkBusyReason())
            v.message += MayHaveBeenBooked();
        return v;
    }
    // The root's first section, judged by its lower-case `status` with the
    // booking's own success word alone: booked when it says "BOOKED" and
    // nothing refuses it, beside that word (a refusal word in an upper-case
    // STATUS, a command "ERROR") or in a further copy of the section. Any
    // other word in `status`, "SUCCESS" too, is no booking: only a booking
    // that says "BOOKED" carries its job number. A STATUS "SUCCESS" beside
    // "BOOKED" is no refusal: the job was booked, and a second OK would book
    // it again.
    const pugi::xml_node section = FirstElement(root);
    // The section is judged under the name it came with; "booking" is used when the reply has no
    // section at all.
    const TSentSections sent{section ? QString::fromUtf8(section.name()) : QStringLiteral("booking")};
    const TReplyJudgement j = JudgeReply(
        sent, root, true, false,
        TReplyTerms(TReplyContract::Status, "BOOKED", TSuccessWords::OwnOnly).ReadFrom("status"));
    if (!j) {
        // The refusing section's own message (a refusing copy's, when that
        // is what refused), else what went wrong.
        const QString message = j.node ? GetAttrText(j.node, "message") : QString();
        v.message = QStringLiteral("Failed to book job.\r") + (message.isEmpty() ? j.reason : message);
        // A reply came that cannot be read as a whole (not XML, no "qiv"):
        // the server may have booked the job before its answer went wrong.
        if (j.index < 0)
            v.message += MayHaveBeenBooked();
        return v;
    }
    v.ok = true;
    // The job number is filled in only for an accepted booking; in a refused verdict it must not
    // be used.
    v.book = GetAttrInt(section, "book");
    return v;
}

JobEditSession::Verdict JobEditSession::JudgeReplace(bool replied, const TSentSections &sent, const pugi::xml_node &root,
                                                     const QString &failure)
{
    Verdict v;
    // Saved unless the server refuses it: the replace reads no STATUS.
    TReplyJudgement j = JudgeReply(sent, root, replied, false, TReplyContract::RefusalOnly);
    // Without a reply the link's own reason is told in place of the judgement's.
    if (!replied)
        j.reason = failure;
    if (j)
    {
        v.ok = true;
        return v;
    }
    // The job went but its times record (a Wyt or a Quelm site's, sent after
    // the job) did not: the job stands, its times were not kept.
    const bool timesRecord = j.section.compare(QLatin1String("Wytnote"), Qt::CaseInsensitive) == 0 ||
                             j.section.compare(QLatin1String("quelmnote"), Qt::CaseInsensitive) == 0;
    // An index above 0 means an earlier section, the job, was not the one refused. jobSaved is
    // then set while ok stays false, so the caller can tell this from a job that was not saved. A
    // refusal at index 0 or below counts as a failed save.
    if (j.index > 0 && timesRecord) {
        v.jobSaved = true;
        v.message = RefusalText(QStringLiteral("The job was saved but its job times were not."), j.reason);
    } else
        v.message = QStringLiteral("Failed to modify job.\r") + j.reason;
    return v;
}
