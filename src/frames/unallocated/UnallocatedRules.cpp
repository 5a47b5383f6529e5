/*
 * Decides which jobs the unallocated list shows, in what order and under which group headings, and
 * how their cells are worded, coloured and exported. A job first passes the eligibility and
 * visibility tests, is then ordered by a pairwise compare or an equivalent precomputed key, and is
 * finally turned into a cell style that gathers background, text colour, font, icons and text. The
 * functions hold no state between calls but read shared preference globals and area and zone
 * tables, so the same job can give another result once a setting changes. Order numbers and column
 * ids are plain integers repeated across several switches, which have to be changed together.
 * Mostly the current time is passed in, so one pass over the list can use a single moment.
 */
#include "frames/unallocated/UnallocatedRules.h"
#include "frames/joblist/JobOrder.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/LoginValues.h"
#include "core/Money.h"
#include "core/Preferences.h"
#include "core/Suburbs.h"
#include "core/TimeCompare.h"
#include "core/ZoneTables.h"
#include "model/TDriverListHandler.h"

#include <QDate>
#include <QLocale>

#include <cmath>
#include <limits>

namespace {

// Times are counted in days, so a number of minutes is multiplied by this before it is added to a
// time: 90 minutes become 0.0625.
constexpr double MinuteDays = 1.0 / 1440.0;

using JobOrder::Cmp;
using JobOrder::CmpText;
// A job's flags are single letters in one string; the test is case-sensitive, so 'i' and 'I' are
// different flags.
bool Has(const TListJob &job, char letter) { return job.bflags.str().contains(QLatin1Char(letter)); }
bool StartsWith(const QString &s, char letter) { return !s.isEmpty() && s.at(0) == QLatin1Char(letter); }
// Lower case marks advanced jobs, and only while the preference is on; other jobs keep the text as
// given.
QString Lc(const TListJob &job, const QString &text)
{
    return PrefLowerCaseAdvanced && IsLowerCaseAdvanced(job) ? text.toLower() : text;
}
// A job without a service or customer record takes the middle value 50, so it sorts together with
// records whose grouping is 50.
int Grouping(const std::shared_ptr<THighlightService> &h) { return h ? h->grouping : 50; }
const TListJobStop *StopAt(const TListJob &job, size_t i)
{
    // Null covers both an index past the end and an empty slot, so callers need one check. The
    // pointer is borrowed from the job and must not outlive its stops.
    return i < job.stops.size() ? job.stops[i].get() : nullptr;
}
// Whole minutes between two times (the sign of b - a), full days kept.
int WholeMinutes(TDateTime from, TDateTime to)
{
    // The small addition keeps a difference that floating point left just under a whole minute
    // from losing that minute: 4.9999999 becomes 5, not 4. The result carries no sign, so callers
    // that need a direction test it separately.
    const double m = std::floor(std::fabs(to - from) * 1440.0 + 1e-6);
    // A difference too large for an int gives 0, because converting it would be undefined.
    if (m > double(std::numeric_limits<int>::max()))
        return 0;
    return int(m);
}
// The whole part of a time is its day, so comparing the floors ignores the clock time.
bool SameDay(TDateTime a, TDateTime b) { return std::floor(a) == std::floor(b); }

// Position of a service area in the workstation's order (entry sa - 1; sa
// below 1 takes entry 0; range-checked).
int AreaPosition(int sa)
{
    // Areas count from 1 and the table from 0, so area 3 reads entry 2.
    const int i = sa < 1 ? 0 : sa - 1;
    return i < int(AreaOrderPos.size()) ? AreaOrderPos[size_t(i)] : AreaOrderPos[0];
}
int ZoneIndex(int suburb)
{
    // A suburb outside the table gets -1, which keeps the index in range and compares below zone
    // 0.
    return suburb >= 0 && suburb <= ZoneTableLast ? ZoneColourTable[size_t(suburb)].zone : -1;
}

int ReadyOrder(const TListJob &a, const TListJob &b)
{
    // The booking number settles equal ready times, so such jobs keep a fixed order between sorts.
    if (int c = Cmp(SortReadyTime(a), SortReadyTime(b)))
        return c;
    return Cmp(a.book, b.book);
}

int AreaZoneCompare(const TListJob &a, const TListJob &b)
{
    // UnallocSa has already turned 0 and numbers above the named areas into 1, so what can still
    // fall outside 1..50 is a larger named area or a negative number.
    const int sa = UnallocSa(a), sb = UnallocSa(b);
    const bool outA = sa < 1 || sa > 50, outB = sb < 1 || sb > 50;
    // Rows outside 1..50 sort after all others, by area position then ready order.
    if (outA != outB)
        return outA ? 1 : -1;
    if (int c = Cmp(AreaPosition(sa), AreaPosition(sb)))
        return c;
    // Two areas on one position (a workstation order with repeats) still
    // compare by area, so the zone step below looks at one area only.
    if (int c = Cmp(sa, sb))
        return c;
    if (!outA) {
        // Both jobs are in the same area by now, so looking up the zone flag for one of them is
        // enough. Areas without the flag go straight to the service grouping.
        if (sa - 1 >= 0 && sa - 1 < int(AreaSortByZone.size()) && AreaSortByZone[size_t(sa - 1)])
            if (int c = Cmp(ZoneIndex(a.frs), ZoneIndex(b.frs)))
                return c;
        if (int c = Cmp(Grouping(a.svc), Grouping(b.svc)))
            return c;
    }
    return ReadyOrder(a, b);
}

QString CompanyCodeOf(int company)
{
    // An unknown company number gives empty text instead of an index outside the list.
    return company >= 0 && company < int(CompanyCodes.size()) ? CompanyCodes[size_t(company)] : QString();
}

}  // namespace

// ---- jobs ------------------------------------------------------------------

bool UnallocEligible(const TListJob &job)
{
    // A job with no time_a qualifies at once. One that has it still qualifies when
    // NoBoxUseServArea is on and its box status is exactly "B".
    if (job.time_a == 0)
        return true;
    return NoBoxUseServArea && job.boxstat.str() == QLatin1String("B");
}

int UnallocSa(const TListJob &job)
{
    // Area 0 and numbers beyond the named areas count as area 1. With 12 names, 0 and 13 both give
    // 1, while 12 stays 12. Sorting, grouping and colouring go through this function so that they
    // agree on a job's area.
    return job.sa == 0 || job.sa > AreaNameList.count() ? 1 : job.sa;
}

bool IsPermanentJob(const TListJob &job)
{
    // Booking numbers below FirstBookNo are set aside for permanent jobs, so the number alone
    // decides.
    return job.book < FirstBookNo;
}

bool IsLowerCaseAdvanced(const TListJob &job)
{
    // The gap counts in either direction and in whole minutes, so 5 minutes 59 seconds is not
    // enough while 6 minutes is. Booking numbers below 1000 qualify whatever their times.
    return job.book < 1000 || WholeMinutes(job.time, job.time_b) > 5;
}

// ---- channels -----------------------------------------------------------------

bool UnallocChannelSelected(int c, int sa, bool scrolling, const TChannelAreas &special)
{
    // The limits stand for 16 companies and 201 areas, and are checked before either table is
    // indexed. Anything outside them counts as not selected.
    if (c < 0 || c > 15 || sa < 0 || sa > 200)
        return false;
    // While scrolling, the areas of one channel, as filled in by FillChannelAreas, replace the
    // user's own selection.
    return scrolling ? special[size_t(c)][size_t(sa)] : MyChannelServAreas[c][sa];
}

void FillChannelAreas(TChannelAreas &special, int index)
{
    // The cap of 201 matches the highest area, 200, that UnallocChannelSelected accepts.
    const int areas = std::min(AreaNameList.count(), 201);
    // With fewer than two companies only row 0 is cleared and filled; the other rows keep whatever
    // they held.
    const int companies = CompanyCount < 2 ? 1 : 16;
    for (int n = 0; n < companies; ++n)
        for (int k = 0; k < areas; ++k)
            special[size_t(n)][size_t(k)] = false;
    // Clearing comes before this test, so an invalid index or an empty channel leaves the covered
    // areas unselected rather than showing the previous channel's.
    if (index < 0 || index >= PrefDespatchChannel.count())
        return;
    const TRadioChannel *ch = PrefDespatchChannel.object(index).get();
    if (!ch)
        return;
    for (int k = 0; k < areas && k < ch->servarea.size(); ++k) {
        if (!ch->servarea[k])
            continue;
        if (CompanyCount < 2) {
            special[0][size_t(k)] = true;
            continue;
        }
        // With several companies an area is marked once for each company the channel serves: area
        // 3 with companies 0 and 2 sets [0][3] and [2][3]. The size checks allow for channels
        // whose lists are shorter than the tables.
        for (int n = 0; n < 16 && n < ch->companies.size(); ++n)
            if (ch->companies[n])
                special[size_t(n)][size_t(k)] = true;
    }
}

QList<int> CheckedChannels()
{
    // Returns channel positions in ascending order, not channel objects. Channels past position
    // 200 are ignored even if configured.
    QList<int> out;
    for (int i = 0; i < PrefDespatchChannel.count() && i <= 200; ++i)
        if (MyChannels[size_t(i)])
            out << i;
    return out;
}

// ---- visibility ------------------------------------------------------------------

TDateTime VisibilityReadyTime(const TListJob &job)
{
    // The first letter of pickupbat picks the time that counts for hiding a job. For 'B' time_b is
    // taken even when it is zero, whereas SortReadyTime then falls back to job.time, so the two
    // functions are not interchangeable.
    const QString code = job.pickupbat.str();
    if (StartsWith(code, 'B'))
        return job.time_b;
    // Brings the job forward by the preference: with 30 minutes set, a 10:00 job counts as ready
    // at 9:30. A preference of zero or less leaves the time alone.
    if (StartsWith(code, 'T') && PrefAdvancedSortMins > 0)
        return job.time - PrefAdvancedSortMins * MinuteDays;
    return job.time;
}

int MinutesApart(TDateTime a, TDateTime b)
{
    // The result is a distance without a sign, so a caller must find out on its own which time
    // comes first.
    return WholeMinutes(a, b);
}

TDateTime HorizonSpan(int position)
{
    // Positions 0 to 7 are hours turned into days, so position 3 gives 4 / 24. These positions are
    // the same ones HorizonCaption puts into words, and the two lists have to stay aligned.
    static const double hours[] = {1, 2, 3, 4, 5, 6, 12, 18};
    if (position >= 0 && position <= 7)
        return hours[position] / 24.0;
    switch (position) {
    // One second short of a full day, so a job ready exactly 24 hours from now lies beyond this
    // horizon.
    case 8: return (24.0 * 3600 - 1) / 86400.0;
    case 9: return 2;
    case 10: return 3;
    case 11: return 4;
    case 12: return 5;
    case 13: return 7;
    case 14: return 14;
    case 15: return 32;
    // Any other position means ten years of 365 days, which in practice holds nothing back and
    // goes with the "Show All" caption.
    default: return 3650;
    }
}

QString HorizonCaption(int position)
{
    static const char *texts[] = {"1 hr",   "2 hrs",  "3 hrs",  "4 hrs",  "5 hrs",  "6 hrs",
                                  "12 hrs", "18 hrs", "24 hrs", "2 days", "3 days", "4 days",
                                  "5 days", "1 week", "2 weeks", "1 month"};
    // Only 0 to 15 have a text of their own. The check also keeps the index inside the array, and
    // negative positions get the same caption as large ones.
    if (position >= 0 && position <= 15)
        return QStringLiteral("Advanced for next ") + QLatin1String(texts[position]);
    return QStringLiteral("Show All Advanced Jobs");
}

bool UnallocVisible(const TListJob &job, const TUnallocVisibility &v, TDateTime now)
{
    // This filter comes first and can hide a job whatever the advanced options say. It is off when
    // readyBefore is zero.
    if (v.readyFilter && v.readyBefore > 0) {
        // Both times are rounded to whole milliseconds, so floating-point noise cannot make a job
        // that is ready exactly at the limit look later than it.
        const qint64 jobMs = qint64(std::llround(TimeOf(job.time) * 86400000.0));
        const qint64 limitMs = qint64(std::llround(TimeOf(v.readyBefore) * 86400000.0));
        if (jobMs > limitMs)
            return false;
    }
    const TDateTime e = VisibilityReadyTime(job);
    const int m = MinutesApart(e, now);
    // The minute count has no sign, so the LaterThan test is needed as well; without it a job 60
    // minutes overdue would count as advanced. With a notice of 30, a job 29 minutes ahead is not
    // advanced and one 30 minutes ahead is.
    const bool advanced = LaterThan(e, now) && m >= PrefAdvancedNotice;
    if (!v.showAdvanced)
        return !advanced;
    // Option 5 works on calendar days of job.time, not on the adjusted ready time. The picked day
    // itself passes.
    if (v.advanceOption == 5) {
        const TDateTime p = std::floor(v.pickedDate), j = std::floor(job.time), d = std::floor(now);
        if (j == p)
            return true;
        // Once the picked day has been reached, everything up to today shows: on the 10th with the
        // 8th picked, a job of the 9th shows and one of the 11th does not. With a future day
        // picked, only that day's jobs show.
        if (d >= p)
            return d >= j;
        return false;
    }
    if (v.advanceOption == 2) {
        // Held back only when ready after now plus the horizon: work ready
        // exactly at the horizon shows.
        if (LaterThan(e, now, HorizonSpan(v.horizon)))
            return false;
        // Jobs inside the horizon that are far enough ahead pass here. What remains is current or
        // overdue work, which onlyAdvanced hides.
        if (!LaterThan(now, e) && m >= PrefAdvancedNotice)
            return true;
        return !v.onlyAdvanced;
    }
    // Any other option puts no further limit on advanced jobs.
    return true;
}

// ---- sorting and groups ---------------------------------------------------------

TDateTime SortReadyTime(const TListJob &job)
{
    // The adjusted time used for ordering. It follows the same letters as VisibilityReadyTime, but
    // 'B' needs a time_b above zero, so a job without one sorts by job.time instead of ahead of
    // everything else.
    const QString &code = job.pickupbat.str();
    if (StartsWith(code, 'B') && job.time_b > 0)
        return job.time_b;
    if (StartsWith(code, 'T') && PrefAdvancedSortMins > 0)
        return job.time - PrefAdvancedSortMins * MinuteDays;
    return job.time;
}

int OverdueMinutes(const TListJob &job, TDateTime now)
{
    // The preference chooses whether minutes are measured from the job's ETD time or from its
    // ready time.
    const TDateTime x = PrefShowUnallocETD ? job.GetETDTime() : job.time;
    return WholeMinutes(x, now);
}

int UnallocCompare(const TListJob &a, const TListJob &b, int order, TDateTime now)
{
    // Keys are compared in turn and the first difference decides; c holds that result inside the
    // conditions. Reversing is not done here, so callers apply it themselves. A change to a case
    // must also be made in UnallocSortKey, which encodes the same order.
    int c = 0;
    switch (order) {
    case 0:
        if ((c = Cmp(AreaPosition(UnallocSa(a)), AreaPosition(UnallocSa(b)))))
            return c;
        if ((c = Cmp(OverdueMinutes(a, now), OverdueMinutes(b, now))))
            return c;
        return Cmp(a.book, b.book);
    case 1:
    case 6:
        return AreaZoneCompare(a, b);
    case 2:
        // Customer grouping outranks the name, so customers with a lower grouping come first as a
        // block and are alphabetical within it.
        if ((c = Cmp(Grouping(a.cust), Grouping(b.cust))))
            return c;
        if ((c = CmpText(a.CustName.str(), b.CustName.str())))
            return c;
        return ReadyOrder(a, b);
    case 3:
        return ReadyOrder(a, b);
    case 4:
        if ((c = Cmp(a.drno, b.drno)))
            return c;
        if ((c = Cmp(Grouping(a.svc), Grouping(b.svc))))
            return c;
        return ReadyOrder(a, b);
    case 5:
        if ((c = Cmp(Grouping(a.svc), Grouping(b.svc))))
            return c;
        if ((c = CmpText(a.rate.str(), b.rate.str())))
            return c;
        return ReadyOrder(a, b);
    case 7:
    case 8: {
        if ((c = Cmp(AreaPosition(UnallocSa(a)), AreaPosition(UnallocSa(b)))))
            return c;
        // Order 7 looks at the pickup side and order 8 at the delivery side. The postcode key
        // counts only with the preference on; the suburb name then separates jobs that share a
        // postcode.
        if (PrefSortByPostcode && (c = order == 7 ? Cmp(a.frp, b.frp) : Cmp(a.top, b.top)))
            return c;
        if ((c = order == 7 ? CmpText(a.fromsub.str(), b.fromsub.str()) : CmpText(a.tosub.str(), b.tosub.str())))
            return c;
        if ((c = Cmp(Grouping(a.svc), Grouping(b.svc))))
            return c;
        return ReadyOrder(a, b);
    }
    case 10:
        return Cmp(a.book, b.book);
    case 11:
        if ((c = CmpText(a.despnote.str(), b.despnote.str())))
            return c;
        return ReadyOrder(a, b);
    case 12:
        if ((c = CmpText(a.userno.str(), b.userno.str())))
            return c;
        return ReadyOrder(a, b);
    case 13:
        if ((c = CmpText(a.fpcode.str(), b.fpcode.str())))
            return c;
        return ReadyOrder(a, b);
    case 14:
        if ((c = CmpText(a.tpcode.str(), b.tpcode.str())))
            return c;
        return ReadyOrder(a, b);
    case 15:
        if ((c = Cmp(a.time_b, b.time_b)))
            return c;
        return ReadyOrder(a, b);
    case 16: {
        // A job without a first stop compares as depot time 0, the same as a stop that has none,
        // so it sorts ahead of jobs with a depot time.
        const TListJobStop *sa = StopAt(a, 0), *sb = StopAt(b, 0);
        if ((c = Cmp(sa ? sa->indepot : 0, sb ? sb->indepot : 0)))
            return c;
        return ReadyOrder(a, b);
    }
    case 17:
        if ((c = Cmp(a.mandws, b.mandws)))
            return c;
        return ReadyOrder(a, b);
    case 18:
        if ((c = Cmp(a.mandwf, b.mandwf)))
            return c;
        return ReadyOrder(a, b);
    default:
        // Unknown orders, 9 among them, yield a special value instead of 0, so callers can tell
        // "no such order" from "equal". UnallocSortKey returns false for the same orders.
        return NoComparison;
    }
}

bool UnallocSortKey(const TListJob &job, int order, TDateTime now, TSortKey &k)
{
    // Places a text among the numeric keys. The number slot at that position is filled with 0, so
    // the text takes its turn there. Orders without a text leave textAt and text as the caller
    // passed them.
    auto text = [&](int at, const QString &t) {
        k.textAt = at;
        k.text = SortKeyText(t);
    };
    const double ready = SortReadyTime(job), book = job.book;
    switch (order) {
    case 0:
        // Unused slots are 0 for all jobs of one order, so they never decide a comparison.
        k.n = {double(AreaPosition(UnallocSa(job))), double(OverdueMinutes(job, now)), book, 0, 0, 0};
        return true;
    case 1:
    case 6: {
        const int sa = UnallocSa(job);
        const bool out = sa < 1 || sa > 50;
        double zone = 0, svc = 0;
        // For areas outside 1..50 zone and service stay 0, which mirrors AreaZoneCompare skipping
        // both steps for them.
        if (!out) {
            if (sa - 1 < int(AreaSortByZone.size()) && AreaSortByZone[size_t(sa - 1)])
                zone = ZoneIndex(job.frs);
            svc = Grouping(job.svc);
        }
        // All six slots are taken, so the booking number that ends AreaZoneCompare has no place
        // here. Two jobs that agree on these six are told apart only by UnallocCompare.
        k.n = {out ? 1.0 : 0.0, double(AreaPosition(sa)), double(sa), zone, svc, ready};
        return true;
    }
    case 2:
        k.n = {double(Grouping(job.cust)), 0, ready, book, 0, 0};
        text(1, job.CustName.str());
        return true;
    case 3:
        k.n = {ready, book, 0, 0, 0, 0};
        return true;
    case 4:
        k.n = {double(job.drno), double(Grouping(job.svc)), ready, book, 0, 0};
        return true;
    case 5:
        k.n = {double(Grouping(job.svc)), 0, ready, book, 0, 0};
        text(1, job.rate.str());
        return true;
    case 7:
    case 8:
        // With the postcode preference off the second slot is 0 for all jobs and drops out of the
        // comparison. The third slot is the gap for the suburb text.
        k.n = {double(AreaPosition(UnallocSa(job))), PrefSortByPostcode ? double(order == 7 ? job.frp : job.top) : 0, 0,
               double(Grouping(job.svc)), ready, book};
        text(2, order == 7 ? job.fromsub.str() : job.tosub.str());
        return true;
    case 10:
        k.n = {book, 0, 0, 0, 0, 0};
        return true;
    case 11:
    case 12:
    case 13:
    case 14:
        // The text is the leading key of these orders, so slot 0 is the gap and ready time and
        // booking number follow as tie-breakers.
        k.n = {0, ready, book, 0, 0, 0};
        text(0, order == 11 ? job.despnote.str() : order == 12 ? job.userno.str()
                : order == 13 ? job.fpcode.str() : job.tpcode.str());
        return true;
    case 15:
        k.n = {job.time_b, ready, book, 0, 0, 0};
        return true;
    case 16: {
        const TListJobStop *s = StopAt(job, 0);
        k.n = {s ? s->indepot : 0.0, ready, book, 0, 0, 0};
        return true;
    }
    case 17:
        k.n = {double(job.mandws), ready, book, 0, 0, 0};
        return true;
    case 18:
        k.n = {double(job.mandwf), ready, book, 0, 0, 0};
        return true;
    default:
        return false;
    }
}

QString PickupBand(const TListJob &job, TDateTime now)
{
    const TDateTime t = job.time;
    // Has to precede the late test, since any current time is greater than zero and such a job
    // would read as running late.
    if (t == 0)
        return QStringLiteral("No Required Time");
    if (now > t)
        return QStringLiteral("Running Late");
    // Counts calendar days, not spans of 24 hours: at 23:00, a job at 01:00 the next morning is 1
    // day away.
    const double days = std::floor(t) - std::floor(now);
    if (days == 0) {
        int mins = WholeMinutes(now, t);
        const QString code = job.pickupbat.str();
        // For these two letters the preference is added to the minutes left, which can move a job
        // to a later band: 20 minutes plus 15 gives 35, hence "Less than an hour".
        if ((StartsWith(code, 'T') || StartsWith(code, 'B')) && PrefAdvancedSortMins > 0)
            mins += PrefAdvancedSortMins;
        // The bands follow from hours and minutes: 29 minutes is under 30, 30 to 59 is under an
        // hour, 60 to 119 is under two hours, and from 120 on it is later today.
        const int h = mins / 60, m = mins % 60;
        if (h == 0 && m < 30)
            return QStringLiteral("Less than 30 minutes");
        if (h == 0)
            return QStringLiteral("Less than an hour");
        if (h == 1)
            return QStringLiteral("Less than 2 hours");
        return QStringLiteral("Later today");
    }
    if (days == 1) {
        int hh = 0, nn = 0, ss = 0;
        DecodeTime(t, &hh, &nn, &ss);
        return hh < 12 ? QStringLiteral("Tomorrow Morning") : QStringLiteral("Tomorrow Afternoon");
    }
    // Days 2 to 7 are named by their date in the user's locale, so each gets its own heading. Days
    // 8 to 13 fall together under the next band and 14 onwards under the last.
    if (days >= 2 && days <= 7)
        return QLocale().toString(ToQDate(t), QLocale::LongFormat);
    if (days < 14)
        return QStringLiteral("In A Week");
    return QStringLiteral("More than 2 weeks away");
}

std::optional<TGroupValue> UnallocGroup(const TListJob &job, int order, TDateTime now)
{
    switch (order) {
    case 0:
    case 1:
    case 7:
    case 8: {
        // An area that cannot index the name table is shown under entry 0. UnallocSameGroup
        // applies the same rule and has to keep doing so, or neighbouring rows and headings would
        // disagree.
        int sa = UnallocSa(job);
        if (sa < 0 || sa >= 100)
            sa = 0;
        const QString name = ServiceAreaNames[size_t(sa)];
        return TGroupValue{name, name};
    }
    case 2: {
        const QString client = job.client.str();
        return TGroupValue{client, client};
    }
    case 3: {
        const QString b = PickupBand(job, now);
        return TGroupValue{b, b};
    }
    case 4:
        // The first value identifies the group and the second is its heading. They differ only for
        // driver 0, which is identified as "0" but worded as unassigned.
        return TGroupValue{QString::number(job.drno),
                           job.drno == 0 ? QStringLiteral("No Driver Assigned") : QString::number(job.drno)};
    case 5:
        return TGroupValue{job.rate.str(), job.rate.str()};
    default:
        // Orders without headings give no value, which is not the same as a group with empty text.
        return std::nullopt;
    }
}

bool UnallocSameGroup(const TListJob &a, const TListJob &b, int order)
{
    // Answers the grouping question from the raw fields, without building heading texts. For order
    // 3 it returns false, because a band depends on the current time, which is not passed in; a
    // false there does not prove that the bands differ.
    switch (order) {
    case 0:
    case 1:
    case 7:
    case 8: {
        auto area = [](const TListJob &j) {
            const int sa = UnallocSa(j);
            return sa < 0 || sa >= 100 ? 0 : sa;
        };
        return area(a) == area(b);
    }
    case 2: return a.client == b.client;
    case 4: return a.drno == b.drno;
    case 5: return a.rate == b.rate;
    default: return false;
    }
}

QString UnallocSortDescription(int order, int reverse)
{
    QString d;
    switch (order) {
    case 0: d = QStringLiteral("Overdue Time"); break;
    case 1: d = QStringLiteral("Service Area"); break;
    case 2: d = QStringLiteral("Client Code"); break;
    case 3: d = QStringLiteral("Ready Time"); break;
    case 4: d = QStringLiteral("Preallocated Driver"); break;
    case 5: d = QStringLiteral("Service Code"); break;
    case 7:
        // The postcode wording needs both the preference and forward order. Reversed, order 7
        // reads "Serv Area/From Suburb Reverse Order".
        d = PrefSortByPostcode && reverse != 1 ? QStringLiteral("Serv Area/From Postcode")
                                               : QStringLiteral("Serv Area/From Suburb");
        break;
    case 8: d = QStringLiteral("Serv Area/To Suburb"); break;
    case 11: d = QStringLiteral("Despatch Note"); break;
    case 12: d = QStringLiteral("Own Number"); break;
    case 13: d = QStringLiteral("From Postcode"); break;
    case 14: d = QStringLiteral("To Postcode"); break;
    case 15: d = QStringLiteral("Book Time"); break;
    case 16: d = QStringLiteral("In Depot"); break;
    case 17: d = QStringLiteral("Delivery Window Start"); break;
    case 18: d = QStringLiteral("Delivery Window Finish"); break;
    // Order 10 has no case of its own and gets its wording here, as do numbers that are not
    // listed.
    default: d = QStringLiteral("Job Number"); break;
    }
    if (reverse == 1)
        d += QStringLiteral(" Reverse Order");
    return d;
}

int UnallocSortColumnId(int order)
{
    // Gives the id of the column a sort order belongs to. Orders 1 and 7 share the From column.
    // The -1 for other orders, 13 to 18 among them, means no column.
    switch (order) {
    case 0: return 1;
    case 1: case 7: return 5;
    case 8: return 6;
    case 2: return 4;
    case 3: return 2;
    case 10: return 3;
    case 4: return 10;
    case 5: return 8;
    case 11: return 12;
    case 12: return 22;
    default: return -1;
    }
}

void UnallocHeadingClick(int columnId, int &order, int &reverse)
{
    // Translates the clicked column into a sort order. Columns 5, 6 and 7 all start from order 1,
    // and the branches below refine that for 5 and 6.
    int k = -1;
    switch (columnId) {
    case 1: k = 0; break;
    case 2: k = 3; break;
    case 3: k = 10; break;
    case 4: k = 2; break;
    case 5: case 6: case 7: k = 1; break;
    case 8: k = 5; break;
    case 10: k = 4; break;
    case 12: k = 11; break;
    case 22: k = 12; break;
    case 24: k = 13; break;
    case 26: k = 14; break;
    case 32: k = 16; break;
    case 34: k = 15; break;
    case 35: k = 17; break;
    case 36: k = 18; break;
    default: break;
    }
    // A click that leads to a different order starts it forwards, whatever direction the old one
    // had.
    if (k != -1 && k != order) {
        reverse = 0;
    } else if (k == 1 && columnId == 5) {
        // Reached when order 1 is already active, so From alternates between 1 and 7: a first
        // click gives 1, a second 7, and a third gives 1 again because 1 differs from 7. To does
        // the same with 8. Neither ever turns reverse on.
        reverse = 0;
        k = 7;
    } else if (k == 1 && columnId == 6) {
        reverse = 0;
        k = 8;
    } else {
        // A second click on the same column flips the direction between 0 and 1.
        reverse = 1 - reverse;
    }
    order = k;
}

int DriverManifestCompare(const TListJob &a, const TListJob &b)
{
    // Jobs are kept together by driver first, so manifest numbers are only compared within one
    // driver.
    if (int c = Cmp(a.drno, b.drno))
        return c;
    // When both jobs are on a manifest, its number and then the position within it decide, and
    // times play no part.
    if (a.manid > 0 && b.manid > 0) {
        if (int c = Cmp(a.manid, b.manid))
            return c;
        return Cmp(a.manseq, b.manseq);
    }
    // Jobs not yet on a manifest come before those that are. If neither is on one, the order falls
    // back to time and then booking number.
    if (a.manid == 0 && b.manid > 0)
        return -1;
    if (a.manid > 0 && b.manid == 0)
        return 1;
    if (int c = Cmp(a.time, b.time))
        return c;
    return Cmp(a.book, b.book);
}

// ---- columns and texts ----------------------------------------------------------

std::vector<TColumnInfo> UnallocColumnTable()
{
    // Plain character pointers let the table below be a static constant; the strings are converted
    // when the result is built.
    struct Row {
        const char *name;
        int id;
        const char *title;
        bool on;
        int width;
    };
    // The fields are the column's name, id, title, whether it is on by default, and width. The id
    // links a row to the heading, text and style functions, so it must stay unique and unchanged,
    // while the row order is independent of it.
    static const Row rows[] = {
        {"Contact Status", 0, "", true, 40},          {"Minutes Left On Job", 1, "Times Up", true, 40},
        {"Booked", 34, "Booked", false, 40},          {"Ready Time", 2, "Ready", true, 40},
        {"Closing Time", 31, "Closing", false, 40},   {"Job Number", 3, "Job No", true, 40},
        {"Remote Job", 38, "Remote Job", false, 40},  {"Reference 1", 20, "Ref1", false, 40},
        {"Reference 2", 21, "Ref2", false, 40},       {"Own Number", 22, "OwnNo", false, 40},
        {"Client", 4, "Client", true, 40},            {"From Company", 17, "From Company", false, 40},
        {"From Address", 18, "From Address", false, 40}, {"From Suburb", 5, "From", true, 40},
        {"From Postcode", 24, "Postcode", false, 30}, {"From State", 25, "State", false, 30},
        {"From Instructions", 19, "From Instructions", false, 40}, {"To Suburb", 6, "To", true, 40},
        {"To Postcode", 26, "Postcode", false, 30},   {"To State", 27, "State", false, 30},
        {"Company Code", 7, "Comp", true, 40},        {"Service Code", 8, "Serv", true, 40},
        {"Priority", 16, "Pri", false, 40},           {"Pieces", 13, "Pcs", false, 10},
        {"Dead Weight", 14, "DWgt", false, 10},       {"Weight", 15, "DWgt", false, 10},
        {"Volume", 23, "Vol", false, 10},             {"Vehicle", 9, "Veh", true, 40},
        {"Truck", 28, "Truck", false, 40},            {"Trailer", 29, "Trailer", false, 40},
        {"Equip", 30, "Equip", false, 40},            {"Compliance", 33, "Compliance", false, 40},
        {"Pre-Allocated Driver", 10, "Drno", true, 40}, {"In Depot", 32, "In Depot", false, 40},
        {"Suggested Driver", 11, "Suggest Driver", false, 40}, {"Despatch Note", 12, "Despatch Note", false, 40},
        {"Notes", 37, "Notes", false, 40},            {"DW Start", 35, "DW Start", false, 40},
        {"DW Finish", 36, "DW Finish", false, 40},
    };
    std::vector<TColumnInfo> t;
    for (const Row &r : rows)
        t.push_back({QString::fromLatin1(r.name), QString::fromLatin1(r.title), r.id, r.on, r.width});
    // Adds one empty entry after the last column, so the result is one longer than the table and
    // loops over it must expect a row with no name.
    t.push_back({});
    return t;
}

QString UnallocHeading(int id)
{
    // These headings are separate from the titles in UnallocColumnTable and can differ from them:
    // column 34 is "BookTime" here and "Booked" there. Column 0 and unknown ids have no heading
    // text.
    switch (id) {
    case 1: return QStringLiteral("Times Up");
    case 34: return QStringLiteral("BookTime");
    case 2: return QStringLiteral("Ready");
    case 31: return QStringLiteral("Closing");
    case 3: return QStringLiteral("Job No");
    case 38: return QStringLiteral("Remote Job");
    case 20: return QStringLiteral("Reference 1");
    case 21: return QStringLiteral("Reference 2");
    case 22: return QStringLiteral("Own Number");
    case 4: return QStringLiteral("Client");
    case 17: return QStringLiteral("From Company");
    case 18: return QStringLiteral("From Address");
    case 5: return QStringLiteral("From");
    case 24: case 26: return QStringLiteral("PCode");
    case 25: case 27: return QStringLiteral("State");
    case 19: return QStringLiteral("From Instructions");
    case 6: return QStringLiteral("To");
    case 7: return QStringLiteral("Comp");
    case 8: return QStringLiteral("Serv");
    case 16: return QStringLiteral("Pri");
    case 13: return QStringLiteral("Pcs");
    case 14: return QStringLiteral("DWgt");
    case 15: return QStringLiteral("Wgt");
    case 23: return QStringLiteral("Vol");
    case 9: return QStringLiteral("Vehicle");
    case 28: return QStringLiteral("Truck");
    case 29: return QStringLiteral("Trailer");
    case 30: return QStringLiteral("Equip");
    case 33: return QStringLiteral("Compliance");
    case 10: return QStringLiteral("Drno");
    case 32: return QStringLiteral("In Depot");
    case 11: return QStringLiteral("Suggest Driver");
    case 12: return QStringLiteral("Despatch Note");
    case 37: return QStringLiteral("Notes");
    case 35: return QStringLiteral("DW Start");
    case 36: return QStringLiteral("DW Finish");
    default: return QString();
    }
}

QString DayTestText(TDateTime t, TDateTime now)
{
    // The date is left out only for times of the current day, and even then the preference can
    // force it. Otherwise month and day are ordered by UsaSettings.
    if (SameDay(t, now) && !PrefForceFullDateTime)
        return FormatDateTime(QStringLiteral("hh:nn"), t);
    return FormatDateTime(UsaSettings ? QStringLiteral("m/d hh:nn") : QStringLiteral("d/mm hh:nn"), t);
}

namespace {

// The allowed minutes of a job: timesup plus a positive delay; never below 0.
int AllowedMinutes(const TListJob &job, bool anyDelay)
{
    // With anyDelay a negative delay shortens the allowance too: 60 minutes with a delay of -15
    // give 60 without it and 45 with it. The sum is made in 64 bits so that two large values
    // cannot overflow before the range check.
    const qint64 m = qint64(job.timesup) + ((anyDelay || job.delay > 0) ? job.delay : 0);
    if (m < 0 || m > std::numeric_limits<int>::max())
        return 0;
    return int(m);
}

QString FromText(const TListJob &job, bool expanded)
{
    const int sa = UnallocSa(job);
    // The street address replaces the suburb when the area asks for it, but not in an expanded
    // row, where UnallocCellStyle adds the address as a block. The 1..99 limit protects the table
    // index.
    if (!expanded && sa >= 1 && sa <= 99 && AreaShowAddr[size_t(sa - 1)] && !job.faddr.str().isEmpty())
        return Lc(job, job.faddr.str());
    // The postcode is appended only when sorting uses it, so the text shows what the order is
    // based on. Trimming avoids a double gap before the number.
    if (job.frp > 0 && PrefSortByPostcode)
        return Lc(job, job.fromsub.str()).trimmed() + QLatin1Char(' ') + QString::number(job.frp);
    return Lc(job, job.fromsub.str());
}

QString ToRule2to4(const TListJob &job, bool expanded, bool *rule2)
{
    // Follows the same steps as FromText for the delivery side. The flag tells ToText that an
    // address was chosen.
    const int sa = UnallocSa(job);
    *rule2 = false;
    if (!expanded && sa >= 1 && sa <= 99 && AreaShowAddr[size_t(sa - 1)] && !job.taddr.str().isEmpty()) {
        *rule2 = true;
        return Lc(job, job.taddr.str());
    }
    if (job.top > 0 && PrefSortByPostcode)
        return Lc(job, job.tosub.str()).trimmed() + QLatin1Char(' ') + QString::number(job.top);
    return Lc(job, job.tosub.str());
}

QString ToText(const TListJob &job, bool expanded)
{
    bool rule2 = false;
    const QString t = ToRule2to4(job, expanded, &rule2);
    // More than two stops means there is a delivery beyond the first, and its suburb is then shown
    // after an arrow. A street address chosen by the area setting takes precedence and is kept.
    if (PrefShowFinalSuburb && job.stops.size() > 2 && job.stops.back()) {
        if (rule2)
            return t;
        return Lc(job, QStringLiteral(" -> ") + job.stops.back()->sub.str());
    }
    return t;
}

bool IsReturnTrip(const TListJob &job)
{
    // Requires exactly three stops, out and back again. The third stop must match the pickup in
    // suburb, name and address, ignoring case; the suburb is taken from the first stop, the other
    // two from the job itself.
    if (!PrefCheckReturnFlag || job.stops.size() != 3 || !job.stops[0] || !job.stops[2])
        return false;
    auto eq = [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; };
    return eq(job.stops[0]->sub.str(), job.stops[2]->sub.str()) && eq(job.fname.str(), job.stops[2]->name.str())
        && eq(job.faddr.str(), job.stops[2]->addr.str());
}

QString ServText(const TListJob &job)
{
    // The plus sign stands in for the notes icon, so it appears only when that icon is not in use.
    const QString mark = Has(job, 'N') && !PrefUseNotesIcon ? QStringLiteral("+") : QString();
    // Only the first matching suffix is added: the 'R' flag outranks a detected return trip, which
    // outranks 'F'. ServiceListMarks repeats this precedence and has to be changed along with it.
    if (Has(job, 'R'))
        return Lc(job, job.rate.str()) + QStringLiteral(" ret") + mark;
    if (IsReturnTrip(job))
        return Lc(job, job.rate.str() + QStringLiteral(" rtn") + mark);
    if (Has(job, 'F'))
        return Lc(job, job.rate.str()) + QStringLiteral(" f") + mark;
    return Lc(job, job.rate.str()) + mark;
}

}  // namespace

QString UnallocServText(const TListJob &job) { return ServText(job); }

QString ServiceListMarks(const TListJob &job)
{
    // Builds just the suffixes, for the cell that lists several services and therefore cannot use
    // ServText with its single rate.
    QString t;
    if (Has(job, 'R'))
        t += QStringLiteral(" ret");
    else if (IsReturnTrip(job))
        t += QStringLiteral(" rtn");
    else if (Has(job, 'F'))
        t += QStringLiteral(" f");
    if (Has(job, 'N') && !PrefUseNotesIcon)
        t += QLatin1Char('+');
    return t;
}

QString TimesUpText(const TListJob &job, TDateTime now)
{
    if (PrefETDTimeFromAllocation)
        return {};
    // A job flagged 'E' shows a clock time here even when the general preference for it is off.
    if (PrefHighlightETDTime && Has(job, 'E'))
        return UnallocETDText(job);
    if (PrefShowETDTime)
        return UnallocETDText(job);
    if (PrefShowUnallocETD) {
        if (job.timesup <= 0)
            return {};
        // Counts down to the ready time plus the allowance. For a job ready at 10:00 with 60
        // minutes, 10:45 shows 15 and 11:20 shows -20, or nothing if negative times are cleared.
        const TDateTime allowed = AllowedMinutes(job, false) * MinuteDays;
        const int n = WholeMinutes(now, job.time + allowed);
        if (LaterThan(now, job.time, allowed))
            return PrefClearNegativeETDTime ? QString() : QStringLiteral("-%1").arg(n);
        return QString::number(n);
    }
    // Without the ETD setting only lateness is shown: a job not yet ready is blank, and one ready
    // at 10:00 shows -7 at 10:07.
    if (LaterThan(job.time, now))
        return {};
    const int n = WholeMinutes(job.time, now);
    // The zero test keeps "-0" from appearing during the first minute.
    if (n == 0 || PrefClearNegativeETDTime)
        return {};
    return QStringLiteral("-%1").arg(n);
}

QString UnallocETDText(const TListJob &job)
{
    if (PrefETDTimeFromAllocation)
        return {};
    // Falls back to the plain ready time when allowances are not in use.
    if (!PrefShowUnallocETD)
        return TimeText(job.time);
    // No allowance means there is no time to work out, so the cell stays empty rather than
    // repeating the ready time.
    if (job.timesup <= 0)
        return {};
    return TimeText(job.time + AllowedMinutes(job, false) * MinuteDays);
}

bool UnallocLateDelivery(const TListJob &job, TDateTime now)
{
    // Counts negative delays as well, unlike the Times Up countdown. With 60 minutes and a delay
    // of -15 a job is late after 45 minutes, while the countdown still runs to 60.
    return LaterThan(now, job.time, AllowedMinutes(job, true) * MinuteDays);
}

QString UnallocJobText(int id, const TListJob *job, bool expanded, TDateTime now)
{
    if (!job)
        return {};
    const TListJob &j = *job;
    const TListJobStop *first = StopAt(j, 0);
    // The ids are those of UnallocColumnTable. Columns 0 and 11 have no text because
    // UnallocCellStyle fills them with symbols and buttons. The expanded flag matters only for
    // From and To.
    switch (id) {
    case 1: return TimesUpText(j, now);
    case 2: {
        if (j.time <= 0)
            return {};
        QString t = PickupTimePrefix(j.pickupbat.str()) + DayTestText(j.time, now);
        if (DeliverByTime(j.deliverbat.str()))
            t += QStringLiteral(" DE");
        return Lc(j, t);
    }
    case 3:
        // A blank own number falls back to the booking number, so the cell is not left empty.
        if (PrefShowOwnNo && !j.userno.str().trimmed().isEmpty())
            return Lc(j, j.userno.str());
        return QString::number(j.book);
    case 4: return Lc(j, PrefCustomerName ? j.CustName.str() : j.client.str());
    case 5: return FromText(j, expanded);
    case 6: return ToText(j, expanded);
    // Company numbers above 15 are treated as company 0, as PuttyZone does.
    case 7: return Lc(j, CompanyCodeOf(j.company > 15 ? 0 : j.company));
    case 8: return ServText(j);
    case 9: return Lc(j, j.vehicle.str());
    // Padded on the left to five characters, so short numbers line up on the right.
    case 10: return j.drno > 0 ? QStringLiteral("%1").arg(j.despno.str(), 5) : QString();
    case 12: return j.despnote.str();
    case 13: return QString::number(j.pcs);
    case 14: return j.dwgt > 0 ? QString::number(j.dwgt / 1000) : QString();
    case 15: return j.wgt > 0 ? QString::number(j.wgt) : QString();
    case 16: return j.pri ? QStringLiteral("Y") : QString();
    case 17: return j.fname.str();
    case 18: return j.faddr.str();
    case 19: {
        const QString f = j.finstr.str();
        // Shows what follows the first 29 characters, up to 60 of them. A text of 40 characters
        // yields its last 11, and one shorter than 30 yields nothing.
        return f.size() < 30 ? QString() : f.mid(29, 60);
    }
    case 20: return j.cref1.str();
    case 21: return j.cref2.str();
    case 22: return j.userno.str();
    case 23: return j.vol > 0 ? QString::asprintf("%.2f", j.vol) : QString();
    case 24: return j.fpcode.str();
    case 25: return j.fstate.str();
    case 26: return j.tpcode.str();
    case 27: return j.tstate.str();
    case 28: return j.truck(0);
    case 29: return j.trailer(0);
    case 30: return j.equip(0);
    case 31: return first && first->closing > 0 ? FormatDateTime(QStringLiteral("hh:nn"), first->closing) : QString();
    case 32: return first && first->indepot > 0 ? DayTestText(first->indepot, now) : QString();
    case 33: {
        QStringList parts;
        for (int c : j.compliance)
            parts << QString::number(c);
        return parts.join(QLatin1Char(','));
    }
    case 34: {
        if (j.time_b <= 0)
            return {};
        // This column reads the clock itself instead of using the passed time, so a caller's fixed
        // time has no effect on it. The year appears only when it differs, the day only when it is
        // not today.
        const TDateTime local = Now();
        int y1 = 0, m1 = 0, d1 = 0, y2 = 0, m2 = 0, d2 = 0;
        DecodeDate(j.time_b, &y1, &m1, &d1);
        DecodeDate(local, &y2, &m2, &d2);
        if (y1 != y2)
            return FormatDateTime(QStringLiteral("dd/mm/yy hh:nn"), j.time_b);
        if (!SameDay(j.time_b, local))
            return FormatDateTime(QStringLiteral("dd/mm hh:nn"), j.time_b);
        return FormatDateTime(QStringLiteral("hh:nn"), j.time_b);
    }
    case 35: return j.mandws > 0 ? HHMMTo12HourText(j.mandws) : QString();
    case 36: return j.mandwf > 0 ? HHMMTo12HourText(j.mandwf) : QString();
    case 37: {
        QStringList codes;
        // Keeps only the codes chosen for this column, in the order the job holds them.
        for (const QString &n : j.noteList)
            if (PrefNoteColCodes.contains(n))
                codes << n;
        return codes.join(QStringLiteral(", "));
    }
    case 38: return j.remotebook > 0 ? QString::number(j.remotebook) : QString();
    default: return {};
    }
}

// ---- painting ----------------------------------------------------------------------

TDateTime MinuteOffset(int minutes)
{
    const int a = std::abs(minutes);
    // Hours wrap at 24, so whole days are dropped: 1500 minutes is 25 hours and gives one hour.
    // The sign is put back afterwards, so -90 gives -0.0625.
    const TDateTime t = ((a / 60) % 24) / 24.0 + (a % 60) / 1440.0;
    return minutes < 0 ? -t : t;
}

namespace {

QColor Opt(TColor c) { return OptionalColour(c); }

QColor ZoneBackground(const TListJob &job, int id, bool oneLine)
{
    const int sa = UnallocSa(job);
    // Collapsed rows stop at area 49, while expanded ones may use as many areas as the table
    // holds. The size check has to come before the flag is read.
    if (!PrefZoneColouringAndSorting || sa < 1 || (oneLine && sa > 49) || sa > int(AreaColourSuburb.size())
        || !AreaColourSuburb[size_t(sa - 1)])
        return {};
    int suburb = -1;
    if (id == 5)
        suburb = job.frs;
    else if (id == 6)
        suburb = PrefShowFinalSuburb && job.stops.size() > 2 && job.stops.back() ? job.stops.back()->subno : job.tos;
    // Also catches the -1 left by columns other than From and To, so they get no zone colour.
    if (suburb < 1 || suburb > 24999)
        return {};
    return Opt(ZoneColourTable[size_t(suburb)].bcolour);
}

QColor ZoneText(const TListJob &job, int id, bool oneLine)
{
    const int sa = UnallocSa(job);
    if (!PrefZoneColouringAndSorting || sa < 1 || (oneLine && sa > 49) || sa > int(AreaColourSuburb.size())
        || !AreaColourSuburb[size_t(sa - 1)])
        return {};
    const int suburb = id == 5 ? job.frs : (id == 6 ? job.tos : -1);
    if (suburb < 1 || suburb > 24999)
        return {};
    return Opt(ZoneColourTable[size_t(suburb)].colour);
}

QColor PuttyZone(const TListJob &job, int id)
{
    if (!PrefPuttyZoneHighlighting || (id != 5 && id != 6))
        return {};
    const int company = job.company > 15 ? 0 : job.company;
    const int code = id == 5 ? job.frs : job.tos;
    // Rejects numbers that cannot be a suburb before the lookup is made.
    if (company < 0 || code < 1 || code > 25000)
        return {};
    TSuburbPtr s = GetSuburb(company, code);
    if (!s || s->zone < 0 || s->zone >= ZoneFlagCount)
        return {};
    QColor c;
    // Red is tested after green, so a zone in both sets comes out red. A zone in neither gives an
    // invalid colour, which callers take as no change.
    if (ColouredZones.test(size_t(s->zone)))
        c = QColor(0, 128, 0);
    if (ColouredZonesRed.test(size_t(s->zone)))
        c = QColor(255, 0, 0);
    return c;
}

}  // namespace

QColor UnallocBackground(const TListJob &job, int id, TDateTime now)
{
    QColor bg;
    // Each rule overwrites the one before it, so later rules have higher priority and the order of
    // the calls below is the order of precedence. An invalid colour leaves the earlier result
    // standing.
    auto set = [&](const QColor &c) {
        if (c.isValid())
            bg = c;
    };
    // With the preference on, priority and highlight colours are confined to the Ready column;
    // otherwise they fill the row.
    const bool readyOnly = !PrefonlyHighlightReadyTime || id == 2;
    set(Opt(JobFieldHighlightColour(&job)));
    if (readyOnly && job.pri)
        set(Opt(PrefPriorityColour));
    if (readyOnly && job.highlight)
        set(Opt(PrefHighlightColour));
    // The combined colour applies only when both single colours are set up, and it comes after
    // them because it has to replace them.
    if (readyOnly && job.pri && job.highlight && HasColourValue(PrefPriorityColour) && HasColourValue(PrefHighlightColour))
        set(Opt(PrefPriorityAndHighlightColour));
    if (job.vemoCode.str().compare(QLatin1String("RTG"), Qt::CaseInsensitive) == 0)
        set(QColor(130, 236, 162));
    if (Has(job, 'A'))
        set(Opt(PrefAdvancedAndPermJobsColour));
    if (Has(job, 'i') && !PrefHighlightInternetBookingJobNumber)
        set(Opt(PrefInternetBookingColour));
    if (job.svc)
        set(Opt(job.svc->lineColour));
    if (job.cust)
        set(Opt(job.cust->lineColour));
    // Repeats the highlight so that it wins over the service and customer line colours set just
    // above, which would otherwise cover it.
    if (readyOnly && PrefHighlightInDespatchPriority && job.highlight)
        set(Opt(PrefHighlightColour));
    if (!PrefCustomNoteHighlightCode.isEmpty())
        for (const QString &n : job.noteList)
            if (n.compare(PrefCustomNoteHighlightCode, Qt::CaseInsensitive) == 0)
                set(Opt(PrefCustomNoteHighlightColour));
    if (Has(job, '!'))
        set(Opt(PrefPriorityNoteHighlight));
    if (!job.dg.str().isEmpty())
        set(Opt(PrefDangerousGoodsColour));
    // A trigger of zero switches the rule off; a weight equal to the trigger already counts.
    if (PrefOverWeightTrigger > 0 && job.wgt >= PrefOverWeightTrigger)
        set(Opt(PrefOverWeightColour));
    // Only jobs with a ready time and no time_p can be late here. The delivery rule follows, so a
    // job late on both counts shows the delivery colour.
    if (job.time > 0 && job.time_p == 0 && LaterThan(now, job.time, PrefLatePUDefault * MinuteDays))
        set(Opt(PrefLatePickupColour));
    if (UnallocLateDelivery(job, now))
        set(Opt(PrefLateDeliveryColour));
    set(PuttyZone(job, id));
    set(ZoneBackground(job, id, true));
    return bg;
}

QColor UnallocTextColour(const TListJob &job, int id, const TRowState &state, const TUnallocPaintOptions &o,
                         TDateTime now)
{
    QColor fg = o.text;
    if (state.expanded && state.selected && state.active)
        fg = QColor(255, 255, 0);
    // A colour that is not configured leaves the current one, so a threshold without a colour does
    // not erase an earlier match.
    auto step = [&](bool cond, TColor c) {
        if (cond && HasColourValue(c))
            fg = Opt(c);
    };
    // The value -9999 turns a threshold off. Negative settings act before the ready time: -30
    // starts the colour half an hour ahead. When both thresholds are passed, the second one wins.
    step(PrefUnallocatedMin1 != -9999 && now > job.time + MinuteOffset(PrefUnallocatedMin1), PrefUnallocatedColour);
    step(PrefUnallocatedMin2 != -9999 && now > job.time + MinuteOffset(PrefUnallocatedMin2), PrefUnallocatedColour2);
    // For advanced jobs, and only with both thresholds on, the offsets are taken the other way and
    // the two colours change places. A setting of 10 then starts ten minutes before the ready
    // time.
    if (job.advanced && PrefUnallocatedMin1 != -9999 && PrefUnallocatedMin2 != -9999) {
        step(now > job.time - MinuteOffset(PrefUnallocatedMin1), PrefUnallocatedColour2);
        step(now > job.time - MinuteOffset(PrefUnallocatedMin2), PrefUnallocatedColour);
    }
    // Comes last because this text sits on the strong background that UnallocCellStyle gives the
    // same cell, and the colours above might not be readable there.
    if (!state.expanded && id == 1 && PrefHighlightETDTime && Has(job, 'E'))
        fg = QColor(255, 255, 0);
    return fg;
}

TCellStyle UnallocCellStyle(const TListJob *job, int id, const TRowState &state, const TUnallocPaintOptions &o,
                            TDateTime now)
{
    TCellStyle st = GridCellStyle(o.grid, o.text);
    // An empty row still gets the grid's basic style.
    if (!job)
        return st;
    const TListJob &j = *job;
    const bool exp = state.expanded;
    st.foreground = UnallocTextColour(j, id, state, o, now);
    // Row and cell backgrounds belong to collapsed rows; an expanded row keeps the grid colour.
    if (!exp) {
        const QColor bg = UnallocBackground(j, id, now);
        if (bg.isValid())
            st.background = bg;
        if (id == 2 && j.time_b != j.time && HasColourValue(o.advJobBk))
            st.background = Opt(o.advJobBk);
        // Tested after the advanced colour, so a permanent job whose times differ shows the
        // permanent one.
        if (id == 2 && IsPermanentJob(j) && HasColourValue(o.permJobBk))
            st.background = Opt(o.permJobBk);
        if ((id == 25 || id == 27) && !PrefHighlightState.isEmpty()
            && (id == 25 ? j.fstate.str() : j.tstate.str()).compare(PrefHighlightState, Qt::CaseInsensitive) == 0)
            if (HasColourValue(PrefHighlightStateColour))
                st.background = Opt(PrefHighlightStateColour);
        if (id == 1 && PrefHighlightETDTime && Has(j, 'E')) {
            const QString d = j.deliverbat.str().toUpper();
            // Code "B" is blue, "A" is green, and any other value, including none, is red.
            st.background = d == QLatin1String("B") ? QColor(0, 0, 255)
                : d == QLatin1String("A")           ? QColor(0, 128, 0)
                                                    : QColor(255, 0, 0);
        }
    }
    const QColor zt = ZoneText(j, id, !exp);
    if (zt.isValid())
        st.foreground = zt;
    if (!exp && o.showUnknown && (id == 5 || id == 6)) {
        // From looks at the first stop and To at the second. This comes after the zone colours so
        // that a failed address stands out over them, and no later step touches the colours of
        // these two columns.
        const TListJobStop *s = StopAt(j, id == 5 ? 0 : 1);
        if (s && s->geocode_failed) {
            st.foreground = QColor(255, 255, 0);
            st.background = QColor(255, 0, 0);
        }
    }
    // Uses the record without a null check, so each caller tests the pointer first.
    auto highlight = [&](const std::shared_ptr<THighlightService> &h) {
        st.bold = h->Bold;
        st.italic = h->Italic;
        if (HasColourValue(h->color))
            st.foreground = Opt(h->color);
    };
    // White counts as no colour chosen.
    const bool colourSet = j.colour != 0xFFFFFF && HasColourValue(j.colour);
    // Only one branch applies. On a collapsed row the customer's style outranks the job's own
    // colour; on an expanded row it is skipped, so the job's colour can take effect.
    if (id == 4 && j.cust && !exp) {
        highlight(j.cust);
    } else if (id == 4 && colourSet) {
        st.bold = true;
        st.foreground = Opt(j.colour);
    } else if (id == 3 && IsPermanentJob(j)) {
        st.bold = PrefPermanentBold;
        st.italic = PrefPermanentItalic;
    } else if (id == 3 && !exp && Has(j, 'i') && HasColourValue(PrefInternetBookingColour)
               && PrefHighlightInternetBookingJobNumber) {
        st.bold = true;
        st.background = Opt(PrefInternetBookingColour);
    } else if (id == 8 && j.svc) {
        highlight(j.svc);
    } else if (id == 9 && j.veh) {
        highlight(j.veh);
    } else if (id == 10 && (j.mobstat == QLatin1Char('X') || j.mobstat == QLatin1Char('N') || j.mobstat == QLatin1Char('a'))) {
        st.bold = true;
        st.foreground = QColor(255, 0, 0);
    }
    if (id == 0)
        SetContactBalls(st, j, true);
    if (id == 3 && j.isProjectJob)
        st.icons.push_back(TCellIcon::Project);
    if (id == 8)
        AddServiceIcons(st, j, !o.hideMapIcon);
    // The suggested drivers are buttons, so this column drops the colours worked out above and
    // returns before any text is set.
    if (id == 11) {
        st.background = o.grid;
        st.foreground = Qt::black;
        st.buttons = {j.sd[1], j.sd[2], j.sd[3]};
        st.buttonWidth = SuggestedButtonWidth(o.detailSize);
        return st;
    }
    st.text = UnallocJobText(id, &j, exp, now);
    if (!exp) {
        if (id == 8 && PrefListMultipleServices) {
            st.text = ServicesListText(j) + ServiceListMarks(j);
        }
        // The street address is preferred, then the name; if both are blank the normal text stays.
        if (o.showName && id == 5) {
            if (!j.faddr.str().trimmed().isEmpty())
                st.text = j.faddr.str();
            else if (!j.fname.str().trimmed().isEmpty())
                st.text = j.fname.str();
        }
        if (o.showName && id == 6) {
            if (PrefShowFinalSuburb && j.stops.size() > 2 && j.stops.back()) {
                const TListJobStop &last = *j.stops.back();
                const QString a = !last.addr.str().trimmed().isEmpty() ? last.addr.str() : last.name.str();
                if (!a.isEmpty())
                    st.text = (QStringLiteral("-> ") + a).left(34);
            } else if (!j.taddr.str().trimmed().isEmpty()) {
                st.text = j.taddr.str();
            }
        }
        return st;
    }
    // Expanded row: extra lines and blocks.
    if (id == 8) {
        // Stops at the first blank entry, so anything after a gap is not shown.
        for (int i = 1; i <= 5; ++i) {
            const QString e = j.extra[size_t(i)].str().trimmed();
            if (e.isEmpty())
                break;
            st.lines << e;
            if (PrefAllowMultiDriver) {
                // An extra without its own driver takes the job's. A text is added even when there
                // is none, so the right-hand entries stay level with the lines on the left. Driver
                // 57 appears as 0057.
                const int d = j.mdrno[size_t(i)] > 0 ? j.mdrno[size_t(i)] : j.drno;
                st.rightLines << (d > 0 ? QString::asprintf("%.4d", d) : QString());
            }
        }
        if (PrefAllowMultiDriver && j.drno > 0) {
            st.text = st.text.trimmed();
            if (!j.despno.str().isEmpty())
                st.rightText = QString::asprintf("%.4d", j.drno);
        }
    } else if (id >= 28 && id <= 30) {
        // Entry 0 is already the main text of the cell, so the extra lines begin at 1.
        for (int i = 1; i <= 5; ++i) {
            const QString e = id == 28 ? j.truck(i) : id == 29 ? j.trailer(i) : j.equip(i);
            if (e.isEmpty())
                break;
            st.lines << e;
        }
    } else if (id == 3 && j.remotebook > 0) {
        st.secondLine = QStringLiteral("RJ# %1").arg(j.remotebook);
    } else if (id == 4 && !j.lineinfo.str().trimmed().isEmpty()) {
        st.secondLine = j.lineinfo.str().trimmed();
    } else if (id == 5 || id == 6) {
        // From and To show name, address and instructions here. When the final stop is displayed
        // instead, only its name is given.
        const auto block = AddressBlockText;
        if (id == 5)
            st.block = block(j.fname.str(), j.faddr.str(), j.finstr.str());
        else if (PrefShowFinalSuburb && j.stops.size() > 2 && j.stops.back())
            st.block = j.stops.back()->name.str();
        else
            st.block = block(j.tname.str(), j.taddr.str(), j.tinstr.str());
    }
    return st;
}

// ---- export ------------------------------------------------------------------------------

const QStringList &ExportItemCaptions()
{
    // A caption's position is its item number in ExportItemDefault and ExportItemText, so a new
    // one inserted in the middle would shift the meaning of those after it.
    static const QStringList items = {
        "Driver", "Job No.", "Customer", "Reference", "Reference 2", "From Address", "From Suburb",
        "To Address", "To Suburb", "Service", "Pcs", "cWeight", "dWeight", "Despatch Note", "Ready Time",
        "Allocated Date", "Allocated Time", "Arrive Pickup", "Picked Up", "In Depot", "Arrive Delivery",
        "Delivered", "Truck", "Trailer", "Equipment", "Price (Ex fuel, Ex GST)", "Fuel Levy (Ex GST)",
        "Price (Inc fuel, Ex GST)", "Price (Inc fuel, Inc GST)", "Extra Charge 1", "Extra Charge 2",
        "Extra Charge 3", "Extra Charge 4", "Extra Charge 5", "Dangerous Goods", "Dimensions of First Item",
        "Dimensions of Second Item"};
    return items;
}

bool ExportItemDefault(int item)
{
    // Lists the items that start switched off, so a caption added at the end is on unless it is
    // entered here.
    switch (item) {
    case 6: case 8: case 13: case 14: case 22: case 23: case 24: case 25: case 26: case 27: case 28: case 35:
        return false;
    default:
        return true;
    }
}

QString ExportItemText(int item, const TListJob &j, TDateTime now)
{
    // The first stop serves as pickup and the second as delivery. Either may be null, and the
    // items that depend on it then come out empty.
    const TListJobStop *s1 = StopAt(j, 0), *s2 = StopAt(j, 1);
    // A time of zero means not yet happened and exports as empty text rather than as a date.
    auto stamp = [](TDateTime t) {
        return t > 0 ? FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), t) : QString();
    };
    auto address = [](const TListJobStop *s) {
        // Suburb, name and address are joined first and then cut, so a long entry loses the end of
        // its address.
        return s ? (s->sub.str() + QStringLiteral(", ") + s->name.str() + QStringLiteral(", ") + s->addr.str()).left(87)
                 : QString();
    };
    auto suburb = [](const TListJobStop *s) {
        return s ? s->sub.str() + QLatin1Char(' ') + QString::number(s->pcode) : QString();
    };
    switch (item) {
    case 0:
        // Needs both a driver number and a loaded driver list; without either the field is empty.
        return j.drno > 0 && DriverListHandler ? DriverListHandler->GetDriverDisplayNumber(j.drno) : QString();
    case 1: return QString::number(j.book);
    case 2: return j.client.str();
    case 3: return j.cref1.str();
    case 4: return j.cref2.str();
    case 5: return address(s1);
    case 6: return suburb(s1);
    case 7: return address(s2);
    case 8: return suburb(s2);
    case 9: return j.rate.str();
    case 10: return QString::number(j.pcs);
    case 11: return QString::number(j.wgt);
    case 12: return QString::number(j.dwgt / 1000);
    case 13: return j.despnote.str();
    case 14: return stamp(j.time);
    case 15: return j.time_a > 0 ? FormatDateTime(QStringLiteral("yyyy-mm-dd"), j.time_a) : QString();
    case 16: return j.time_a > 0 ? FormatDateTime(QStringLiteral("hh:nn:ss"), j.time_a) : QString();
    case 17: return j.stops.size() > 1 && s1 ? stamp(s1->time_ap) : QString();
    case 18: return s1 ? stamp(s1->time_p) : QString();
    // Uses the list's own wording, so today's time comes without a date, unlike the full stamps of
    // the other events.
    case 19: return s1 && s1->indepot > 0 ? DayTestText(s1->indepot, now) : QString();
    case 20: return s2 ? stamp(s2->time_ad) : QString();
    case 21: return s2 ? stamp(s2->time_ld) : QString();
    // Items from 22 on, which cover vehicles, prices, extra charges, dangerous goods and
    // dimensions, are handed to the shared export function.
    default: return SharedExportItemText(item, j);
    }
}
