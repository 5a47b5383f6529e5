// Deadlines, texts and look-ups of a job list row.
//
// Spans are whole minutes added to a base date-time; a span is never capped
// (1,500 minutes are 25 hours), so a longer allowance is never earlier than a
// shorter one.
#include "model/TListJob.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Highlights.h"
#include "core/Preferences.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "core/ZoneTables.h"
#include "model/Placeholders.h"

#include <cmath>

namespace {

TDateTime PlusMinutes(TDateTime base, qint64 minutes)
{
    return base + double(minutes) / MinsPerDay;
}

// Whole minutes of a day-fraction interval (rounded to the minute).
qint64 WholeMinutes(TDateTime interval)
{
    // Rounding matters because a day fraction is rarely exact in binary: 20 minutes may come back
    // as 19.9999, which a plain cast would cut to 19.
    return std::llround(interval * MinsPerDay);
}

// The late pick-up entry of a service code (already in capitals), or null.
std::shared_ptr<TLatePU> LatePickupEntry(const QString &service)
{
    return LatePickupServices.find(service);
}

// The fall-back pick-up deadline: time + M minutes when M is positive and at
// most 60 hours, else 0.
TDateTime LatePickupDeadline(TDateTime time, qint64 m)
{
    // The division drops odd minutes, so 3,659 minutes still count as 60 hours and pass, while
    // 3,660 give 0. A zero or negative span also gives 0, the value for no deadline.
    if (m > 0 && m / 60 <= 60)
        return PlusMinutes(time, m);
    return 0;
}

QString ReadyTimeText(TDateTime t)
{
    if (t == 0)
        return QString();
    if (std::floor(t) == std::floor(ServerNow()))
        return FormatDateTime(Pref24Hour ? QStringLiteral("hh:nn") : QStringLiteral("h:nn am/pm"), t);
    QString pattern;
    if (Pref24Hour)
        pattern = UsaSettings ? QStringLiteral("hh:nn m/d") : QStringLiteral("hh:nn d/m");
    else
        pattern = UsaSettings ? QStringLiteral("h:nn am/pm m/d") : QStringLiteral("h:nn am/pm d/m");
    return FormatDateTime(pattern, t);
}

// Here count is a zero-based position among the assets of that category: with TRUCK, MISC, TRUCK,
// a count of 1 gives the second truck. Null entries and other categories are not counted, and a
// position past the last match gives an empty text.
QString AssetOfCategory(const QList<TAssetPtr> &assets, const char *category, int count)
{
    int match = 0;
    for (const TAssetPtr &a : assets) {
        if (!a || a->acat.str().compare(QLatin1String(category), Qt::CaseInsensitive) != 0)
            continue;
        if (match == count)
            return a->code.str();
        ++match;
    }
    return QString();
}

} // namespace

// ---------------------------------------------------------------------------
// Delivery deadlines

TDateTime TListJob::ETDBase() const
{
    // The deadline methods test time_a first, so a job without an allocation time gets no deadline
    // rather than one counted from day zero.
    return PrefETDTimeFromAllocation ? time_a : time;
}

bool TListJob::IsAdvanced() const
{
    return advanced || book < FirstBookNo;
}

// Shared tests of the delivery deadlines; the 2880 limit only where asked.
static bool HasETD(const TListJob &j, bool withLimit)
{
    if (j.timesup <= 0)
        return false;
    if (PrefETDTimeFromAllocation && j.time_a <= 0)
        return false;
    if (j.time == 0)
        return false;
    // The limit looks at timesup alone, before delay is added: 2,880 with a delay of 60 still
    // gives a deadline 2,940 minutes after the base.
    if (withLimit && j.timesup > 2880)
        return false;
    return true;
}

TDateTime TListJob::GetETDTime() const
{
    if (!HasETD(*this, true))
        return 0;
    return PlusMinutes(ETDBase(), timesup + delay);
}

// No 2,880 limit applies here, so a job for which GetETDTime gives 0 can still have a percentage
// time. The product is formed before the whole-number division: 105 minutes at 50 percent give 52.
TDateTime TListJob::GetETDTimePerc(int perc) const
{
    if (!HasETD(*this, false))
        return 0;
    return PlusMinutes(ETDBase(), qint64(timesup + delay) * perc / 100);
}

TDateTime TListJob::GetETDSortTime() const
{
    if (!HasETD(*this, true))
        return 0;
    qint64 t = timesup + delay;
    // Advanced jobs sort earlier by AdvancedMinutesOff, but not before the base: with 30 off, a
    // span of 45 becomes 15 and a span of 20 becomes 0.
    if (IsAdvanced())
        t = t <= AdvancedMinutesOff ? 0 : t - AdvancedMinutesOff;
    return PlusMinutes(ETDBase(), t);
}

TDateTime TListJob::GetETDSortTimePerc(int perc) const
{
    if (!HasETD(*this, false))
        return 0;
    const qint64 t = timesup + delay;
    qint64 m;
    // The reduction comes before the percentage: a span of 120 with 30 off at 50 percent gives 45
    // minutes, where the other order would give 30.
    if (IsAdvanced())
        m = t <= AdvancedMinutesOff ? 0 : (t - AdvancedMinutesOff) * perc / 100;
    else
        m = t * perc / 100;
    return PlusMinutes(ETDBase(), m);
}

// ---------------------------------------------------------------------------
// Pick-up deadlines (always from the ready time)

TPickupRule PickupRuleOf(const QString &service)
{
    const QString s = service.toUpper();
    TPickupRule rule;
    // An allowance wins over a table entry, which is looked up only when the allowance is not
    // positive. With neither, no flag is set here and the pick-up methods have no rule to work
    // from.
    const TDateTime a = LatePickupAllowance(s);
    if (a > 0) {
        rule.hasAllowance = true;
        rule.allowanceMinutes = WholeMinutes(a);
    } else if (const auto e = LatePickupEntry(s)) {
        rule.hasEntry = true;
        rule.entryMinutes = e->min;
    }
    return rule;
}

TDateTime TListJob::GetETPTime() const
{
    return GetETPTime(PickupRuleOf(rate.str()));
}

TDateTime TListJob::GetETPTimePerc(int perc) const
{
    return GetETPTimePerc(perc, PickupRuleOf(rate.str()));
}

TDateTime TListJob::GetETPSortTime() const
{
    return GetETPSortTime(PickupRuleOf(rate.str()));
}

TDateTime TListJob::GetETPSortTimePerc(int perc) const
{
    return GetETPSortTimePerc(perc, PickupRuleOf(rate.str()));
}

TDateTime TListJob::GetETPTime(const TPickupRule &rule) const
{
    // An allowance has no upper limit, while an entry goes through LatePickupDeadline and gives 0
    // when entry plus delay falls outside its range.
    if (rule.hasAllowance)
        return PlusMinutes(time, rule.allowanceMinutes + delay);
    if (rule.hasEntry)
        return LatePickupDeadline(time, rule.entryMinutes + delay);
    return 0;
}

TDateTime TListJob::GetETPTimePerc(int perc, const TPickupRule &rule) const
{
    if (rule.hasAllowance)
        return PlusMinutes(time, (rule.allowanceMinutes + delay) * perc / 100);
    if (rule.hasEntry)
        return LatePickupDeadline(time, (rule.entryMinutes + delay) * perc / 100);
    return 0;
}

TDateTime TListJob::GetETPSortTime(const TPickupRule &rule) const
{
    const bool adv = IsAdvanced();
    if (rule.hasAllowance) {
        // Unlike the delivery sort time, the reduced span is not held at zero: an allowance of 20
        // with 30 off and no delay sorts 10 minutes before the ready time. In the entry branch
        // below such a span gives 0 instead.
        qint64 m = rule.allowanceMinutes;
        if (adv)
            m -= AdvancedMinutesOff;
        return PlusMinutes(time, m + delay);
    }
    if (rule.hasEntry) {
        const qint64 m = adv ? (rule.entryMinutes - AdvancedMinutesOff) + delay : rule.entryMinutes + delay;
        return LatePickupDeadline(time, m);
    }
    return 0;
}

TDateTime TListJob::GetETPSortTimePerc(int perc, const TPickupRule &rule) const
{
    if (rule.hasAllowance) {
        // here a job ready more than 15 minutes after its booking also counts
        // as advanced
        const bool lateReady = std::llround((time - time_b) * MSecsPerDay) > 15 * 60000LL;
        // Exactly 15 minutes is not late. The late-ready test belongs to this branch alone; the
        // entry branch goes by IsAdvanced only.
        qint64 m = rule.allowanceMinutes;
        if (IsAdvanced() || lateReady)
            m -= AdvancedMinutesOff;
        return PlusMinutes(time, (m + delay) * perc / 100);
    }
    if (rule.hasEntry) {
        qint64 m = rule.entryMinutes + delay;
        if (IsAdvanced())
            m -= AdvancedMinutesOff;
        return LatePickupDeadline(time, m * perc / 100);
    }
    return 0;
}

// False, with minsLeft at 0, means there is no deadline, so callers must check the result before
// using a 0. The 2,880 limit is not applied here.
bool TListJob::MinutesLeft(int &minsLeft) const
{
    minsLeft = 0;
    if (timesup <= 0)
        return false;
    if (PrefETDTimeFromAllocation && time_a <= 0)
        return false;
    const TDateTime deadline = PlusMinutes(ETDBase(), timesup + delay);
    if (!std::isfinite(deadline))
        return false;
    const qint64 ms = std::llround((deadline - ServerNow()) * MSecsPerDay);
    // The cut is towards zero: 90 seconds left give 1, 90 seconds over give -1, and anything under
    // a minute either way gives 0.
    minsLeft = int(ms / 60000); // whole minutes, fractions dropped, signed
    return true;
}

// ---------------------------------------------------------------------------
// Texts

QString TListJob::GetQTY() const
{
    if (qty == 0)
        return QString();
    // For these two bases qty is taken as minutes and shown as hours and minutes: 125 becomes
    // 2:05, the minutes padded to two digits.
    if (basis.str().compare(QLatin1String("T"), Qt::CaseInsensitive) == 0 ||
        basis.str().compare(QLatin1String("M"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("%1:%2").arg(qty / 60).arg(qty % 60, 2, 10, QLatin1Char('0'));
    return QString::number(qty);
}

QString TListJob::GetJobSMSText(const QString &templ, const QString &ontotemplate) const
{
    const TDateTime now = Now();
    const QString ready = now < time ? QStringLiteral("Ready:") + ReadyTimeText(time) : QString();
    const std::vector<TPlaceholder> table = {
        {QLatin1String("{JOBNO}"), QString::number(book)},
        {QLatin1String("{SERVICE}"), rate.str()},
        {QLatin1String("{PUSUBURB}"), fromsub.str()},
        {QLatin1String("{PUADDRESS1}"), fname.str()},
        {QLatin1String("{PUADDRESS2}"), faddr.str()},
        {QLatin1String("{PUADDRESS3}"), finstr.str()},
        {QLatin1String("{DELSUBURB}"), tosub.str()},
        {QLatin1String("{DELADDRESS1}"), tname.str()},
        {QLatin1String("{DELADDRESS2}"), taddr.str()},
        {QLatin1String("{DELADDRESS3}"), tinstr.str()},
        {QLatin1String("{READYTIME}"), ready},
        {QLatin1String("{REFERENCE1}"), cref1.str()},
        {QLatin1String("{REFERENCE2}"), cref2.str()},
        {QLatin1String("{REFERENCE4}"), cref4.str()},
        {QLatin1String("{DATE}"), DateText(time)},
        {QLatin1String("{TIMESTAMP}"), TimeStampText(now, false)},
        {QLatin1String("{CALLER}"), caller.str()},
    };
    QString text = SubstitutePlaceholders(templ, table);
    if (!ontotemplate.isEmpty() && PrefSMSOntoEnable && stops.size() > 2) {
        // Stops 0 and 1 are skipped, so a job with four stops gets two further texts, each after a
        // carriage return. The onto table knows only the four delivery placeholders.
        for (size_t i = 2; i < stops.size(); ++i) {
            const TListJobStop &s = *stops[i];
            const std::vector<TPlaceholder> onto = {
                {QLatin1String("{DELSUBURB}"), s.sub.str()},
                {QLatin1String("{DELADDRESS1}"), s.name.str()},
                {QLatin1String("{DELADDRESS2}"), s.addr.str()},
                {QLatin1String("{DELADDRESS3}"), s.addr2.str()},
            };
            text += QLatin1Char('\r') + SubstitutePlaceholders(ontotemplate, onto);
        }
    }
    return text;
}

QString TListJob::GetGetcodeConfidence() const
{
    if (stops.size() < 2)
        return QString();
    int lowest = 0;
    for (const auto &s : stops) {
        const int c = s->geocode_confidence;
        // Zero counts as no reading and is passed over: 0, 80 and 65 give 65%. If the lowest other
        // value lies outside 1 to 100, the result is empty.
        if (c != 0 && (lowest == 0 || c < lowest))
            lowest = c;
    }
    if (lowest >= 1 && lowest <= 100)
        return QStringLiteral("%1%").arg(lowest);
    return QString();
}

// ---------------------------------------------------------------------------
// Look-ups

bool TListJob::GetBarcodes()
{
    // The list is created empty before anything can fail, so after a false result barcodes holds
    // an empty list rather than no list.
    barcodes.emplace();
    if (!FQivP || !FQivP->InitXML(QStringLiteral("qiv")))
        return false;
    pugi::xml_node track = FQivP->xml.document_element().append_child("track");
    SetAttr(track, "command", "listbarcodes");
    SetAttrInt(track, "book", book);
    SetAttrInt(track, "bday", bday);
    if (!FQivP->MessageQiv(QStringLiteral("despatch"), 1, 1, 60))
        return false;
    // The reply is read from the same xml object the request was built in, so the root is fetched
    // again. Without a section the loop below does nothing and the result is true with no
    // barcodes.
    const pugi::xml_node section = FQivP->xml.document_element().first_child();
    // a refused section is no reply
    if (section && GetAttrText(section, "command").compare(QLatin1String("ERROR"), Qt::CaseInsensitive) == 0)
        return false;
    for (pugi::xml_node item = section.first_child(); item; item = item.next_sibling())
        if (item.type() == pugi::node_element)
            barcodes->append(GetAttrText(item, "item"));
    return true;
}

QString TListJob::truck(int count) const
{
    return AssetOfCategory(assets, "TRUCK", count);
}

QString TListJob::trailer(int count) const
{
    return AssetOfCategory(assets, "TRAILER", count);
}

QString TListJob::equip(int count) const
{
    return AssetOfCategory(assets, "MISC", count);
}

bool TListJob::MultiDriverAlloc(int driver) const
{
    // Refused first, because a slot that holds 0 would otherwise count as a match.
    if (driver == 0)
        return false;
    for (int i = 1; i <= 5; ++i)
        if (mdrno[i] == driver)
            return true;
    return false;
}

bool TListJob::countThisCompany() const
{
    // With at most one company, or a selection count outside 1 to 10, every job counts and the
    // list is not consulted.
    if (CompanyCount <= 1 || CountCompanyCount <= 0 || CountCompanyCount > 10)
        return true;
    for (int i = 0; i < CountCompanyCount && i < MaxCountedCompanies; ++i)
        if (CountCompanyIndexes[i] == company)
            return true;
    return false;
}

void TListJob::ReService()
{
    // The old highlight is cleared first, then rate is tried, then extra slots 1 to 5 in order;
    // the first hit ends the search.
    svc.reset();
    if (!FindServiceHighlight(rate, svc)) {
        for (int i = 1; i <= 5; ++i)
            if (FindServiceHighlight(extra[i], svc))
                break;
    }
    FindVehicleHighlight(vehicle, veh);
    FindCustomerHighlight(client, cust);
}

// ---------------------------------------------------------------------------

TColor JobFieldHighlightColour(const TListJob *job)
{
    constexpr TColor NoColour = 0x1FFFFFFF;
    if (!job || PrefJFHighlights.isEmpty())
        return NoColour;
    for (const auto &rule : PrefJFHighlights) {
        if (!rule)
            continue;
        const QString *field = nullptr;
        switch (rule->JFHField) {
        case 0: field = &job->cref1.str(); break;
        case 1: field = &job->cref2.str(); break;
        case 2: field = &job->caller.str(); break;
        case 3: field = &job->userno.str(); break;
        case 4: field = &job->finstr.str(); break;
        case 5: field = &job->tinstr.str(); break;
        case 6: field = &job->fstate.str(); break;
        default: continue; // "Notecode" and unknown fields never match
        }
        // every text contains the empty text: an empty rule matches nothing
        if (rule->JFHTextMatch.isEmpty())
            continue;
        // Rule order is priority: the first rule whose text occurs in its field, in any letter
        // case, sets the colour.
        if (field->contains(rule->JFHTextMatch, Qt::CaseInsensitive))
            return rule->JFHColour;
    }
    return NoColour;
}
