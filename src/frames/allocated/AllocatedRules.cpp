/*
 * Decides where a job stands in the allocated list, how the rows sort and group, and what text,
 * colours and icons a cell gets. Placement combines an in-view test, a visibility filter and the
 * box status into one TAllocatedPlace. Sorting compares two jobs by a numeric key and mostly falls
 * back on ManifestOrder for ties. Painting starts from the grid colours and lets later rules
 * overwrite earlier ones, so the order of the tests is their priority. The functions keep no state
 * between calls but read global preferences, shared tables and the server clock, so the same job
 * can give a different answer later or after a settings change.
 */
#include "frames/allocated/AllocatedRules.h"
#include "frames/joblist/JobListStyle.h"
#include "frames/joblist/JobOrder.h"

#include "core/DateHelpers.h"
#include "core/TimeCompare.h"
#include "core/Globals.h"
#include "core/Highlights.h"
#include "core/LayoutOptions.h"
#include "core/LoginValues.h"
#include "core/Preferences.h"
#include "core/ReferenceLists.h"
#include "core/ZoneTables.h"
#include "model/TDriverListHandler.h"
#include "model/TdriverDetails.h"

#include <algorithm>
#include <cmath>

namespace {

using JobOrder::Cmp;
using JobOrder::CmpText;
// Three values stand for "not set". Callers test with this before Col(), so an unset preference
// leaves the colour underneath as it was.
bool HasColour(TColor c) { return c != PrefNoColour && c != clNone && c != clDefault; }
QColor Col(TColor c) { return ColorToQColor(c); }
// Null both for an index past the end and for an empty slot, so callers need one test for either
// case.
const TListJobStop *RulesStopAt(const TListJob &job, size_t i)
{
    return i < job.stops.size() ? job.stops[i].get() : nullptr;
}
// The letter is matched with its case: 'A' gives a background colour while 'a' adds a contact
// icon, and 'R' gives a service suffix while 'r' matters in CompleteAllSkips.
bool Flag(const TListJob &job, char c) { return job.bflags.str().contains(QLatin1Char(c)); }
bool SameNoCase(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The lower-case rule: an advanced job (number below 1000, or ready and
// booked times more than 5 whole minutes apart) with PrefLowerCaseAdvanced.
QString Lc(const TListJob &job, const QString &text)
{
    if (!PrefLowerCaseAdvanced)
        return text;
    bool adv = job.book < 1000;
    if (!adv) {
        // Times are days held as doubles, so a difference times 1440 is in minutes.
        const double minutes = std::fabs(job.time - job.time_b) * 1440.0;
        // The small addition keeps an exact 6 minutes from coming out as 5.99999999 and being
        // floored to 5. A gap of 5 minutes 59 seconds still floors to 5 and does not count as
        // advanced.
        adv = std::floor(minutes + 1e-7) > 5;
    }
    return adv ? text.toLower() : text;
}
QString HHNN(TDateTime t) { return FormatDateTime(QStringLiteral("hh:nn"), t); }
// "hh:nn" on today's server date, else "m/d hh:nn" or "d/mm hh:nn"; whole
// dates are compared.
QString DayTest(TDateTime t)
{
    // PrefForceFullDateTime skips the short form even for today's times.
    if (!PrefForceFullDateTime && DateOf(t) == DateOf(ServerNow()))
        return HHNN(t);
    return FormatDateTime(UsaSettings ? QStringLiteral("m/d hh:nn") : QStringLiteral("d/mm hh:nn"), t);
}
// Minutes of the time allowance; a negative sum counts as 0.
qint64 SpanMinutes(const TListJob &job, bool delayAnySign)
{
    // Summed in 64 bits so that a large allowance plus a large delay cannot overflow before the
    // clamp.
    qint64 m = job.timesup;
    // A negative delay shortens the span only when the caller asks for it: timesup 60 with delay
    // -15 gives 45 with delayAnySign and 60 without. A positive delay is added in both cases.
    if (delayAnySign || job.delay > 0)
        m += job.delay;
    return m < 0 ? 0 : m;
}
TDateTime PlusMins(TDateTime t, qint64 mins) { return t + double(mins) / 1440.0; }
// Whole minutes between two times, without sign; a caller that needs to know which is later has to
// test that itself.
qint64 AllocatedMinutesBetween(TDateTime a, TDateTime b)
{
    const double ms = std::fabs(a - b) * MSecsPerDay;
    // Rejects NaN, infinity and distances too large to round into 64 bits, for which the result is
    // 0.
    if (!std::isfinite(ms) || ms > 9e15)
        return 0;
    // Rounds to milliseconds before dividing, so an exact 3 minutes stored a hair short is not cut
    // to 2. The division then drops the seconds: 3 min 59 s gives 3.
    return std::llround(ms) / 60000;
}
// A true result also proves that boxno is a valid index, which is why callers read BoxNames[boxno]
// without a further check.
bool DropBoxJob(const TListJob &j)
{
    return SameNoCase(j.boxstat, QStringLiteral("P")) && j.boxno >= 0 && j.boxno < BoxNames.size();
}

}  // namespace

// ---------------------------------------------------------------------------
// Views and placement

bool AllocatedJobAllocated(const TListJob &job) { return job.time_a > 0; }
// Status "B" keeps a job out of the Allocated, Hidden and Multi places of the rebuild and out of
// the totals. It is distinct from "P", which DropBoxJob tests.
bool AllocatedJobInBox(const TListJob &job) { return SameNoCase(job.boxstat, QStringLiteral("B")); }

bool AllocatedPreallocDriver(const TListJob &job, int currentDriver)
{
    return JobOfDriver(job, currentDriver);
}

bool AllocatedVisibleJob(const TListJob &job, const TAllocatedView &view)
{
    // The finished filter comes first, so it also applies when the date filter is off or the list
    // is shown in the driver details.
    if (job.mobstat == QLatin1Char('F') && view.hideFinished)
        return false;
    if (!view.byDate || view.inDriverDetails)
        return true;
    // Whole days are compared. Say today is the 10th: picking the 12th shows jobs of the 12th
    // alone, while picking the 8th or the 10th shows everything dated up to and including the
    // 10th.
    const TDateTime p = DateOf(view.picked);
    const TDateTime t = DateOf(ServerNow());
    const TDateTime d = DateOf(job.time);
    if (d == p)
        return true;
    // A picked day in the future shows that day alone; without this return the test below would
    // add all jobs up to today.
    if (p > t)
        return false;
    return d <= t;
}

bool AllocatedJobInView(const TListJob &job, const TAllocatedView &view, const TDriverListHandler *drivers)
{
    // In the all-drivers view a job counts when its driver is visible and on this user's channel.
    // When that fails, or no driver list is given, control falls through to the current driver's
    // test, so that driver's own jobs still qualify.
    if (view.allDrivers && drivers && job.drno != 0) {
        const TdriverDetails *d = drivers->GetDriverDetails(job.drno);
        if (d && d->visible && drivers->IsOnMyChannel(d))
            return true;
    }
    // The second test stops unassigned jobs (drno 0) from matching when no driver is selected and
    // currentDriver is 0.
    return job.drno == view.currentDriver && job.drno != 0;
}

TAllocatedPlace AllocatedRebuildPlace(const TListJob &job, const TAllocatedView &view,
                                      const TDriverListHandler *drivers)
{
    return AllocatedRebuildPlace(job, view, AllocatedJobInView(job, view, drivers));
}

// Takes the in-view answer ready made, so a caller that already has it does not repeat the driver
// lookup; the other overload works it out and passes it here.
TAllocatedPlace AllocatedRebuildPlace(const TListJob &job, const TAllocatedView &view, bool inView)
{
    const bool allocated = AllocatedJobAllocated(job);
    const bool box = AllocatedJobInBox(job);
    if (inView) {
        // A preallocated job has a driver but no allocation time. The place exists only in the
        // view of a single driver, so the all-drivers view falls through and ends in None.
        if (!view.allDrivers && job.drno > 0 && job.time_a == 0
            && AllocatedPreallocDriver(job, view.currentDriver))
            return AllocatedVisibleJob(job, view) ? TAllocatedPlace::Prealloc : TAllocatedPlace::None;
        // Hidden marks an allocated job that belongs to the view but is held back by the filter.
        // None means the job has no place in the list at all, as the return below gives for box
        // jobs.
        if (allocated && !box)
            return AllocatedVisibleJob(job, view) ? TAllocatedPlace::Allocated : TAllocatedPlace::Hidden;
        return TAllocatedPlace::None;
    }
    // Reached for jobs outside the view: the selected driver may still have a share through
    // MultiDriverAlloc. Filtered jobs give None here, as Hidden is kept for jobs in the view.
    if (!view.allDrivers && job.MultiDriverAlloc(view.currentDriver)) {
        if (allocated && !box)
            return AllocatedVisibleJob(job, view) ? TAllocatedPlace::Multi : TAllocatedPlace::None;
        // Allocated jobs outside a box have already returned above, so what passes here has no
        // allocation time yet.
        if (!box && AllocatedVisibleJob(job, view))
            return TAllocatedPlace::Prealloc;
    }
    return TAllocatedPlace::None;
}

TAllocatedPlace AllocatedAddedPlace(const TListJob &job, const TAllocatedView &view,
                                    const TDriverListHandler *drivers)
{
    // Places a single newly added job with the same tests as the rebuild for jobs in the view.
    // Change both together, or a job would move to another section at the next rebuild.
    if (job.drno != 0 && AllocatedJobInView(job, view, drivers)) {
        if (AllocatedJobAllocated(job) && !AllocatedJobInBox(job))
            return AllocatedVisibleJob(job, view) ? TAllocatedPlace::Allocated : TAllocatedPlace::Hidden;
        // Listed at once, as the rebuild would list it.
        if (!view.allDrivers && job.time_a == 0 && AllocatedPreallocDriver(job, view.currentDriver)
            && AllocatedVisibleJob(job, view))
            return TAllocatedPlace::Prealloc;
        return TAllocatedPlace::None;
    }
    if (!view.allDrivers && view.currentDriver > 0 && job.drno != view.currentDriver
        && job.MultiDriverAlloc(view.currentDriver))
        return TAllocatedPlace::Multi;
    return TAllocatedPlace::None;
}

TAllocatedPlace AllocatedRefreshPlace(const TListJob &job, const TAllocatedView &view)
{
    // Multi and Prealloc, the two places this function can return besides None, need one selected
    // driver.
    if (view.allDrivers)
        return TAllocatedPlace::None;
    // The shared-job test comes before the driver's own preallocation here, the reverse of
    // AllocatedRebuildPlace, which looks at jobs in the view first.
    if (job.MultiDriverAlloc(view.currentDriver)) {
        if (!AllocatedVisibleJob(job, view))
            return TAllocatedPlace::None;
        return AllocatedJobAllocated(job) ? TAllocatedPlace::Multi : TAllocatedPlace::Prealloc;
    }
    if (job.drno > 0 && job.time_a == 0 && AllocatedPreallocDriver(job, view.currentDriver)
        && AllocatedVisibleJob(job, view))
        return TAllocatedPlace::Prealloc;
    return TAllocatedPlace::None;
}

// ---------------------------------------------------------------------------
// Orders

int ManifestOrder(const TListJob &a, const TListJob &b)
{
    // Within manifests the order is manifest id, then position, then day. The ready time plays no
    // part, so the rows follow the planned sequence.
    if (a.manid > 0 && b.manid > 0) {
        if (int c = Cmp(a.manid, b.manid))
            return c;
        if (int c = Cmp(a.manseq, b.manseq))
            return c;
        return Cmp(a.bday, b.bday);
    }
    // Jobs without a manifest come before all jobs with one. The mirrored test below returns the
    // opposite sign, which sorting needs for a consistent order.
    if (a.manid <= 0 && b.manid > 0)
        return -1;
    if (a.manid > 0 && b.manid <= 0)
        return 1;
    // Here neither job is on a manifest: earliest ready time first, then job number, then day to
    // separate equal numbers.
    if (int c = Cmp(a.time, b.time))
        return c;
    if (int c = Cmp(a.book, b.book))
        return c;
    return Cmp(a.bday, b.bday);
}

// Comparing the driver first keeps the jobs of one driver together as an unbroken run; inside it
// ManifestOrder applies.
int AllocatedDriverOrder(const TListJob &a, const TListJob &b)
{
    if (int c = Cmp(a.drno, b.drno))
        return c;
    return ManifestOrder(a, b);
}

int AllocatedOverdueMinutes(const TListJob &job)
{
    // The distance to the ETD is taken without sign, then limited so that the conversion to int
    // cannot overflow.
    const qint64 m = AllocatedMinutesBetween(ServerNow(), job.GetETDTime());
    return m > INT_MAX ? INT_MAX : int(m);
}

// Keys 0 and 17 return with tie-breaks of their own (job number, then day). The other cases
// handled here leave their result in c, and a 0 goes on to ManifestOrder on the last line. Keys
// not listed go to the shared comparison, which is handed ManifestOrder as well.
int AllocatedCompare(const TListJob &a, const TListJob &b, int key)
{
    int c = 0;
    switch (key) {
    case 0:
        if ((c = Cmp(AllocatedOverdueMinutes(a), AllocatedOverdueMinutes(b))))
            return c;
        if ((c = Cmp(a.book, b.book)))
            return c;
        return Cmp(a.bday, b.bday);
    case 7: c = Cmp(a.time_c, b.time_c); break;
    case 14: c = Cmp(a.GetETDTime(), b.GetETDTime()); break;
    case 15: c = Cmp(MobileStatusRank(a.mobstat), MobileStatusRank(b.mobstat)); break;
    case 16: c = CmpText(a.userno, b.userno); break;
    case 17:
        if ((c = Cmp(a.manseq, b.manseq)))
            return c;
        if ((c = Cmp(a.book, b.book)))
            return c;
        return Cmp(a.bday, b.bday);
    // The suburb text is compared only when the numbers in frp are equal; key 28 does the same for
    // the destination.
    case 26:
        if (!(c = Cmp(a.frp, b.frp)))
            c = CmpText(a.fromsub, b.fromsub);
        break;
    case 28:
        if (!(c = Cmp(a.top, b.top)))
            c = CmpText(a.tosub, b.tosub);
        break;
    default: return SharedOrderCompare(a, b, key, NoComparison, ManifestOrder);
    }
    return c ? c : ManifestOrder(a, b);
}

QString AllocatedSortDescription(int sortorder, int reverseSort)
{
    return OrderDescription(sortorder, reverseSort,
                            {{0, "Overdue Time"}, {7, "Completed Time"}, {14, "ETD Time"}, {15, "Mobile Status"},
                             {16, "Own Number"}, {17, "Manifest Sequence"}});
}

// Column ids and sort keys are separate number ranges that overlap: column 16 is "Dead Weight",
// but key 16 sorts by own number, whose column is 24. Do not pass one where the other is expected.
int AllocatedHeadingKey(int columnId)
{
    switch (columnId) {
    case 24: return 16;
    case 26: return 26;
    case 28: return 28;
    case 34: return 17;
    default: return SharedHeadingKey(columnId);
    }
}

void AllocatedHeadingClick(int columnId, int &sortorder, int &reverseSort)
{
    SortHeadingClick(AllocatedHeadingKey(columnId), columnId, sortorder, reverseSort);
}

// The reverse of AllocatedHeadingKey for the keys whose number differs from their column: 16 goes
// back to 24 and 17 to 34. Keep the two functions in step, or a clicked heading and the column
// reported for that order will disagree.
int AllocatedSortColumnId(int sortorder)
{
    switch (sortorder) {
    case 16: return 24;
    case 17: return 34;
    default: return SharedOrderColumn(sortorder);
    }
}

// No value means that this order has no group caption; an empty string is a caption that happens
// to be blank, such as that of an unknown service area.
std::optional<QString> AllocatedGroupCaption(int order, const TListJob &job, bool showDates, bool prealloc)
{
    switch (order) {
    case 1:
        // Both limits are needed, since the name list may hold fewer than 101 entries. The sign is
        // checked before the cast, which would turn a negative area into a huge index.
        if (job.sa >= 0 && job.sa <= 100 && size_t(job.sa) < ServiceAreaNames.size())
            return ServiceAreaNames[job.sa];
        return QString();
    case 2: return job.client.str();
    case 3: {
        if (!showDates)
            return std::nullopt;
        QString day;
        // A time of 0 means none was set; formatting it would print a date nobody entered.
        if (job.time == 0)
            day = QStringLiteral("No Time");
        else
            day = FormatDateTime(UsaSettings ? QStringLiteral("ddd m/d/yyyy") : QStringLiteral("ddd d/m/yyyy"),
                                 job.time);
        // The prefix keeps the preallocated and the allocated group of the same day apart.
        return prealloc ? QStringLiteral("Preallocated ") + day : day;
    }
    case 5: return job.rate.str();
    default: return std::nullopt;
    }
}

// ---------------------------------------------------------------------------
// Driver headings

namespace {

// "despno - drname" cut to 48, or "drno - drname" cut to 53, into a text
// with room for `more` characters after it.
QString DriverLead(const TdriverDetails &d, qsizetype more)
{
    // The despatch number is preferred, and the driver number serves when it is empty; the length
    // limit depends on which one is used.
    const bool desp = !d.despno.str().isEmpty();
    const QString &no = desp ? d.despno.str() : d.drno.str();
    const qsizetype cut = desp ? 48 : 53;
    QString text;
    // Reserves the final size at once, including the caller's tail; 3 is the length of " - ".
    text.reserve(std::min(no.size() + 3 + d.drname.str().size(), cut) + more);
    text += no;
    text += QLatin1String(" - ");
    text += d.drname.str();
    // The cut is made after joining, so the limit covers number, dash and name together. With
    // despno "12" and a 60-character name, 65 characters become 48 and 43 of the name remain. Text
    // appended later by the caller is not cut.
    if (text.size() > cut)
        text.truncate(cut);
    return text;
}

}  // namespace

QString AllocatedDriverCaption(const TdriverDetails *d)
{
    if (!d)
        return QStringLiteral("Unknown Driver");
    // The numbers are the lengths of the fixed texts appended below: 9 spaces, 5 spaces and 4 for
    // " -> ". Update them with the texts; a wrong number costs at most an extra allocation or some
    // spare room.
    QString text = DriverLead(*d, 9 + d->drlocation.size() + 5 + d->drfromsub.size() + 4 + d->drtosub.size());
    text.append(QLatin1String("         "));
    text += d->drlocation;
    text.append(QLatin1String("     "));
    text += d->drfromsub;
    text += QLatin1String(" -> ");
    text += d->drtosub;
    return text;
}

QString AllocatedVacantCaption(const TdriverDetails &d, TDateTime t)
{
    const QString time = TimeStampText(t, false);
    // 17 is the longer of the two "VACANT" texts; the one used with a despatch number has one
    // space less.
    QString text = DriverLead(d, 17 + d.drlocation.size() + 1 + time.size());
    text += !d.despno.str().isEmpty() ? QLatin1String("        VACANT: ") : QLatin1String("         VACANT: ");
    text += d.drlocation;
    text += QLatin1Char(' ');
    text += time;
    return text;
}

// Returns the stamp that proves activity on the given day, or 0 for none. drUpdated wins over
// drClearTime even when the latter is later. The 0 tests keep an unset stamp from being taken for
// a real date.
TDateTime AllocatedActiveToday(const TdriverDetails &d, TDateTime localToday)
{
    const TDateTime day = DateOf(localToday);
    if (d.drUpdated != 0 && DateOf(d.drUpdated) == day)
        return d.drUpdated;
    if (d.drClearTime != 0 && DateOf(d.drClearTime) == day)
        return d.drClearTime;
    return 0;
}

// Flattens the driver list once, without its empty slots, for use over many gaps between headings.
// The walk holds plain pointers to the handler and its drivers, so it must not outlive them or be
// kept across a change of the list.
TVacantWalk AllocatedVacantWalk(const TDriverListHandler &drivers, TDateTime localToday)
{
    TVacantWalk walk;
    walk.drivers = &drivers;
    walk.localToday = localToday;
    walk.entries.reserve(drivers.driverList.size());
    for (const auto &dd : drivers.driverList)
        if (dd)
            walk.entries.push_back({dd->drNumber, dd.get()});
    return walk;
}

// Collects drivers whose number lies strictly between a and b: 10 and 20 cover 11 to 19. The two
// ends are left out, so neighbouring gaps that share an end do not list a driver twice.
QStringList AllocatedVacantCaptions(int a, int b, const TVacantWalk &walk)
{
    QStringList out;
    for (const auto &[number, dd] : walk.entries) {
        // Stopping here relies on the entries being in ascending number order. They keep the order
        // of driverList and are not sorted on the way; in an unsorted list, drivers after the
        // first large number would be missed.
        if (number >= b)
            break;
        if (number <= a)
            continue;
        const TDateTime t = AllocatedActiveToday(*dd, walk.localToday);
        if (t != 0 && walk.drivers->IsOnMyChannel(dd))
            out << AllocatedVacantCaption(*dd, t);
    }
    return out;
}

QStringList AllocatedVacantCaptions(int a, int b, const TDriverListHandler &drivers, TDateTime localToday)
{
    // Builds a new walk for each call. When several gaps are filled, build it once and use the
    // other overload.
    return AllocatedVacantCaptions(a, b, AllocatedVacantWalk(drivers, localToday));
}

// ---------------------------------------------------------------------------
// Columns and texts

std::vector<TColumnInfo> AllocatedColumnTable(bool manSeqFirst)
{
    struct Def { const char *name; const char *title; int id; bool on; int width; };
    // The order of these entries is the column order of the grid. The id ties a column to
    // AllocatedJobText, the heading text and the painting rules, so it must not be reused or
    // renumbered.
    static const Def defs[] = {
        {"Contact Status", "", 0, true, 40},
        {"Minutes Left On Job", "Times Up", 1, true, 40},
        {"Job Number", "Job No", 2, true, 40},
        {"Remote Job", "Remote Job", 44, false, 40},
        {"Reference 1", "Ref1", 22, false, 40},
        {"Reference 2", "Ref2", 23, false, 40},
        {"Own Number", "OwnNo", 24, false, 40},
        {"Client", "Client", 3, true, 40},
        {"From Company", "From Company", 19, false, 40},
        {"From Address", "From Address", 20, false, 40},
        {"From Suburb", "From", 4, true, 40},
        {"From Postcode", "Postcode", 26, false, 30},
        {"From State", "State", 27, false, 30},
        {"From Instructions", "From Instructions", 21, false, 40},
        {"To Suburb", "To", 5, true, 40},
        {"To Postcode", "Postcode", 28, false, 30},
        {"To State", "State", 29, false, 30},
        {"Service Code", "Serv", 6, true, 40},
        {"Priority", "Pri", 18, false, 30},
        {"Pieces", "Pcs", 15, false, 40},
        {"Dead Weight", "DWgt", 16, false, 40},
        {"Weight", "Wgt", 17, false, 40},
        {"Volume", "Vol", 25, false, 40},
        {"Mobile Data Status", "St", 7, true, 40},
        {"Vehicle", "Veh", 8, true, 40},
        {"Truck", "Truck", 30, false, 40},
        {"Trailer", "Trailer", 31, false, 40},
        {"Equip", "Equip", 32, false, 40},
        {"Ready Time", "Ready", 9, true, 40},
        {"Routed ETA", "Routed", 35, false, 40},
        {"Closing", "Closing", 33, false, 40},
        {"Allocated Time", "Alloc", 10, true, 40},
        {"ETD Time", "ETD", 14, false, 40},
        {"Pickup Arrival Time", "Arrival P/Up", 40, false, 40},
        {"Pickup Time", "P/Up", 11, true, 40},
        {"Split Driver Number", "Split", 12, true, 40},
        {"Despatch Note", "Despatch Note", 13, false, 40},
        {"Notes", "Notes", 43, true, 40},
        {"Manifest Sequence", "Manifest Sequence", 34, false, 40},
        {"In Depot", "In Depot", 36, false, 40},
        {"Scanned Pickup", "Scanned Pickup", 37, false, 40},
        {"Price Ex.", "Price Ex.", 38, false, 40},
        {"Finished", "Finished", 39, false, 40},
        {"DW Start", "DW Start", 41, false, 40},
        {"DW Finish", "DW Finish", 42, false, 40},
    };
    std::vector<TColumnInfo> t;
    // 45 columns plus the end marker.
    t.reserve(46);
    for (const Def &d : defs) {
        // The manifest sequence is skipped where it stands in the table, because one of the two
        // insertions below places it; without this it would appear twice.
        if (d.id == 34)
            continue;
        // One column, the contact status, has been added at this point, so the manifest sequence
        // becomes the second column. Otherwise it goes directly after "Notes" (id 43).
        if (manSeqFirst && t.size() == 1)
            t.push_back({QStringLiteral("Manifest Sequence"), QStringLiteral("Manifest Sequence"), 34, false, 40});
        t.push_back({QString::fromLatin1(d.name), QString::fromLatin1(d.title), d.id, d.on, d.width});
        if (!manSeqFirst && d.id == 43)
            t.push_back({QStringLiteral("Manifest Sequence"), QStringLiteral("Manifest Sequence"), 34, false, 40});
    }
    // The id -1 marks the end for code that walks the table, such as the loop in
    // AllocatedConfigureColumns.
    t.push_back({QString(), QString(), -1, false, 0});
    return t;
}

std::vector<TColumnInfo> AllocatedConfigureColumns(bool manSeqFirst, const std::vector<TColumnInfo> &active)
{
    // Starts from the default table and switches on what is also active. A default column stays on
    // even if `active` lacks it, and order, titles and widths come from the table, not from
    // `active`.
    std::vector<TColumnInfo> t = AllocatedColumnTable(manSeqFirst);
    // Stops at the end marker, at the end of the vector or after 51 entries, whichever comes
    // first.
    for (size_t i = 0; i < active.size() && i < 51 && active[i].id != -1; ++i)
        for (auto &c : t)
            if (c.id != -1 && c.id == active[i].id)
                c.enabled = true;
    return t;
}

// This wording is separate from the titles in AllocatedColumnTable: column 22 is "Reference 1"
// here and "Ref1" there. Renaming a column may need both places changed.
QString AllocatedHeadingText(int id)
{
    switch (id) {
    case 1: return QStringLiteral("Times Up");
    case 2: return QStringLiteral("Job No");
    case 3: return QStringLiteral("Client");
    case 4: return QStringLiteral("From");
    case 5: return QStringLiteral("To");
    case 6: return QStringLiteral("Serv");
    case 7: return QStringLiteral("St");
    case 8: return QStringLiteral("Veh");
    case 9: return QStringLiteral("Ready");
    case 10: return QStringLiteral("Alloc");
    case 11: return QStringLiteral("P/Up");
    case 12: return QStringLiteral("Split");
    case 13: return QStringLiteral("Despatch Note");
    case 14: return QStringLiteral("ETD");
    case 15: return QStringLiteral("PCS");
    case 16: return QStringLiteral("DWgt");
    case 17: return QStringLiteral("Wgt");
    case 18: return QStringLiteral("Pri");
    case 19: return QStringLiteral("From Company");
    case 20: return QStringLiteral("From Addr");
    case 21: return QStringLiteral("From Instr");
    case 22: return QStringLiteral("Reference 1");
    case 23: return QStringLiteral("Reference 2");
    case 24: return QStringLiteral("Own Number");
    case 25: return QStringLiteral("Vol");
    case 26: case 28: return QStringLiteral("Postcode");
    case 27: case 29: return QStringLiteral("State");
    case 30: return QStringLiteral("Truck");
    case 31: return QStringLiteral("Trailer");
    case 32: return QStringLiteral("Equip");
    case 33: return QStringLiteral("Closing");
    case 34: return QStringLiteral("Manifest Sequence");
    case 35: return QStringLiteral("Routed ETA");
    case 36: return QStringLiteral("In Depot");
    case 37: return QStringLiteral("Scanned Pickup");
    case 38: return QStringLiteral("Price Ex.");
    case 39: return QStringLiteral("Finished");
    case 40: return QStringLiteral("Arrive P/Up");
    case 41: return QStringLiteral("DW Start");
    case 42: return QStringLiteral("DW Finish");
    case 43: return QStringLiteral("Notes");
    case 44: return QStringLiteral("Remote Job");
    default: return QString();
    }
}

QString AllocatedTimesUpText(const TListJob &j)
{
    if (j.timesup <= 0)
        return QString();
    // With the allowance counted from allocation, a job not yet allocated has no starting point,
    // so the cell stays empty.
    if (PrefETDTimeFromAllocation && j.time_a <= 0)
        return QString();
    // Jobs flagged 'E' show the clock time of the ETD instead of the minutes left;
    // AllocatedCellStyle colours the same cells.
    if (PrefHighlightETDTime && Flag(j, 'E'))
        return AllocatedETDText(j);
    const TDateTime base = PrefETDTimeFromAllocation ? j.time_a : j.time;
    // An allowance of two days or more (2880 minutes) is replaced by 23 hours and its delay
    // ignored: 3000 gives 1380. Below that, a negative delay shortens the span.
    const qint64 span = j.timesup >= 2880 ? 23 * 60 : SpanMinutes(j, true);
    const TDateTime deadline = PlusMins(base, span);
    const TDateTime now = ServerNow();
    const qint64 n = AllocatedMinutesBetween(now, deadline);
    // The minute count has no sign, so the minus comes from this test. With a base of 10:00 and a
    // span of 60, 10:45 shows "15" and 11:20 shows "-20", or nothing when PrefClearNegativeETDTime
    // is set.
    if (LaterThan(now, base, PlusMins(0, span)))
        return PrefClearNegativeETDTime ? QString() : QStringLiteral("-%1").arg(n);
    return QString::number(n);
}

QString AllocatedMobileStatusText(const TListJob &j)
{
    QString e;
    TDateTime l = 0;
    // Both departure texts must be set for departures to count. Without them the text found by the
    // walk is dropped after the loop.
    const bool departures = !PrefMobileDPup.isEmpty() && !PrefMobileDDrp.isEmpty();
    // Keeps the text of the latest stamp seen so far, with `l` as its time. If the first stop has
    // time_p 10:00 and time_ld 10:05, and the next has time_ad 10:40, the text goes from
    // PrefMobilePup to PrefMobileDPup to PrefMobileADrp. An equal stamp does not replace an
    // earlier one.
    for (size_t i = 0; i < j.stops.size(); ++i) {
        const TListJobStop *s = j.stops[i].get();
        if (!s)
            continue;
        // An arrival without a configured text is passed over and leaves `l` alone, so it cannot
        // hide an earlier stamp that has a text.
        if (s->time_ad > l && !PrefMobileADrp.isEmpty()) {
            l = s->time_ad;
            e = PrefMobileADrp;
        }
        if (i == 0 && s->time_ap > l && !PrefMobileAPup.isEmpty()) {
            l = s->time_ap;
            e = PrefMobileAPup;
        }
        if (s->time_p > l) {
            l = s->time_p;
            e = i == 0 ? PrefMobilePup : PrefMobileDrp;
        }
        if (s->time_ld > l && departures) {
            l = s->time_ld;
            e = i == 0 ? PrefMobileDPup : PrefMobileDDrp;
        }
    }
    if (!departures)
        e.clear();
    // The walk's result is used for 'P' and 'R' alone, each with its own fallback when it is
    // empty. Any other status letter than those listed gives an empty cell.
    switch (j.mobstat.unicode()) {
    case 'A': return PrefMobileRcv;
    case 'E': return PrefMobileEnroute;
    case 'F': return !PrefMobileFinished.isEmpty() ? PrefMobileFinished : PrefMobileDrp;
    case 'P': return !e.isEmpty() ? e : PrefMobilePup;
    case 'R': return !e.isEmpty() ? e : PrefMobileAck;
    default: return QString();
    }
}

QString AllocatedETDText(const TListJob &j)
{
    // A negative delay is left out here, unlike in AllocatedTimesUpText. An allocation at 09:00
    // with timesup 60 gives 10:15 for a delay of 15 and 10:00 for a delay of -15.
    const qint64 span = SpanMinutes(j, false);
    if (PrefETDTimeFromAllocation) {
        if (j.time_a == 0 || j.timesup <= 0)
            return QString();
        return TimeText(PlusMins(j.time_a, span));
    }
    // Without this preference the plain ready time is shown and no allowance is added.
    if (!PrefShowUnallocETD)
        return TimeText(j.time);
    if (j.timesup <= 0)
        return QString();
    return TimeText(PlusMins(j.time, span));
}

bool AllocatedLateDelivery(const TListJob *j)
{
    if (!j || j->timesup <= 0 || j->time == 0)
        return false;
    // A delay of either sign moves the deadline: ready at 10:00 with timesup 60 and delay -15 is
    // late after 10:45.
    return LaterThan(ServerNow(), j->time, PlusMins(0, SpanMinutes(*j, true)));
}

// The first letter of pickupbat picks the rule: 'A' is not late at any time, 'T' and 'B' are late
// once the ready time passes, and others get the allowance of their rate. Whether the job has
// already been picked up is not tested, so callers check time_p first.
bool AllocatedLatePickup(const TListJob *j)
{
    if (!j)
        return false;
    const QString bat = j->pickupbat;
    if (bat.startsWith(QLatin1Char('A')))
        return false;
    if (bat.startsWith(QLatin1Char('T')) || bat.startsWith(QLatin1Char('B')))
        return ServerNow() > j->time;
    return ServerNow() > j->time + LatePickupAllowance(j->rate);
}

namespace {
// At most one suffix is given, in the order tested: the 'R' flag, a recognised round trip, then
// the 'F' flag.
QString ServiceSuffix(const TListJob &j)
{
    const TListJobStop *s0 = RulesStopAt(j, 0), *s2 = RulesStopAt(j, 2);
    if (Flag(j, 'R'))
        return QStringLiteral(" ret");
    // A round trip is a job of exactly three stops whose last stop has the same suburb, name and
    // address as the pickup, ignoring case.
    if (PrefCheckReturnFlag && j.stops.size() == 3 && s0 && s2 && SameNoCase(s0->sub, s2->sub)
        && SameNoCase(j.fname, s2->name) && SameNoCase(j.faddr, s2->addr))
        return QStringLiteral(" rtn");
    if (Flag(j, 'F'))
        return QStringLiteral(" f");
    return QString();
}
// The "+" stands in for the notes icon, which AllocatedCellStyle adds when PrefUseNotesIcon is on,
// so a note shows in one form or the other.
QString NotesMark(const TListJob &j)
{
    return Flag(j, 'N') && !PrefUseNotesIcon ? QStringLiteral("+") : QString();
}
}  // namespace

QString AllocatedServicesText(const TListJob &j)
{
    QString text = j.rate;
    for (const QString &e : ExtraServices(j)) {
        bool ignored = false;
        // Ignore entries are trimmed and compared without case: with rate "A", extras "B" and "C"
        // and an ignore entry "c ", the text starts "A/B".
        for (const QString &ig : PrefServiceColIgnore)
            if (SameNoCase(ig.trimmed(), e))
                ignored = true;
        if (!ignored)
            text += QLatin1Char('/') + e;
    }
    return text + ServiceSuffix(j) + NotesMark(j);
}

// Both a null job and an unknown column id give an empty text, so the grid can ask for any cell.
// The ids are those of AllocatedColumnTable.
QString AllocatedJobText(int id, const TListJob *job)
{
    if (!job)
        return QString();
    const TListJob &j = *job;
    switch (id) {
    case 1: return AllocatedTimesUpText(j);
    case 2:
        if (PrefShowOwnNo && !j.userno.trimmed().isEmpty())
            return Lc(j, j.userno);
        return QString::number(j.book);
    case 3: return Lc(j, PrefCustomerName ? j.CustName.str() : j.client.str());
    case 4: return Lc(j, j.fromsub);
    case 5:
        // A job in a drop box shows the box name instead of its suburb, ahead of the final-suburb
        // rule. Column 12 makes the same test first.
        if (DropBoxJob(j))
            return Lc(j, QStringLiteral("DROP BOX - %1").arg(BoxNames[j.boxno]));
        // With three or more stops the last suburb is shown, and the arrow tells it apart from a
        // plain destination. The null test on the last stop lets the normal suburb serve instead.
        if (PrefShowFinalSuburb && j.stops.size() >= 3 && j.stops.back())
            return QStringLiteral(" -> ") + Lc(j, j.stops.back()->sub);
        return Lc(j, j.tosub);
    case 6: return j.rate.str() + ServiceSuffix(j) + NotesMark(j);
    case 7: return AllocatedMobileStatusText(j);
    case 8: return Lc(j, j.vehicle);
    case 9: {
        if (!(j.time > 0))
            return QString();
        const QString prefix = PickupTimePrefix(j.pickupbat);
        const bool de = DeliverByTime(j.deliverbat);
        return prefix + DayTest(j.time) + (de ? QStringLiteral(" DE") : QString());
    }
    case 10: return j.time_a > 0 ? HHNN(j.time_a) : QString();
    case 11: return j.time_p > 0 ? HHNN(j.time_p) : QString();
    case 12:
        if (DropBoxJob(j))
            return PrefDepotToHub ? QStringLiteral("*DEPOT*") : QStringLiteral("*HUB*");
        // Right-aligned in five characters: "12" becomes three spaces and "12".
        if (j.drno2 >= 1)
            return QStringLiteral("%1").arg(j.despno2.str(), 5);
        return QString();
    case 13: return Lc(j, j.despnote);
    case 14: {
        const TDateTime t = j.GetETDTime();
        return t > 0 ? HHNN(t) : QString();
    }
    case 15: return j.pcs >= 1 ? QString::number(j.pcs) : QString();
    // Integer division drops the remainder, so 1999 shows as "1" and anything from 1 to 999 as
    // "0". KilogramText rounds instead.
    case 16: return j.dwgt >= 1 ? QString::number(j.dwgt / 1000) : QString();
    case 17: return j.wgt >= 1 ? QString::number(j.wgt) : QString();
    case 18: return j.pri ? QStringLiteral("Y") : QString();
    case 19: return j.fname;
    case 20: return j.faddr;
    // Shows up to 60 characters starting with the 30th. A text of 29 characters or fewer gives
    // nothing, and one of exactly 30 gives its last character.
    case 21: return j.finstr.str().length() < 30 ? QString() : j.finstr.str().mid(29, 60);
    case 22: return j.cref1;
    case 23: return j.cref2;
    case 24: return j.userno;
    case 25: return j.vol > 0 ? QString::asprintf("%.2f", j.vol) : QString();
    case 26: return j.fpcode;
    case 27: return j.fstate;
    case 28: return j.tpcode;
    case 29: return j.tstate;
    case 30: return j.truck(0);
    case 31: return j.trailer(0);
    case 32: return j.equip(0);
    case 33: {
        const TListJobStop *s = RulesStopAt(j, 0);
        return s && s->closing > 0 ? HHNN(s->closing) : QString();
    }
    // manseq counts from 0 and is shown from 1. It is widened first so that adding 1 cannot
    // overflow.
    case 34: return j.manid >= 1 ? QString::number(qint64(j.manseq) + 1) : QString();
    // The last stop's ETA is preferred. If it has none, the first stop's is shown with "P " in
    // front, so the reader can tell which end is meant.
    case 35: {
        if (j.stops.empty())
            return QString();
        const TListJobStop *last = j.stops.back().get();
        if (last && last->routedETA > 0)
            return HHNN(last->routedETA);
        const TListJobStop *first = RulesStopAt(j, 0);
        if (first && first->routedETA > 0)
            return QStringLiteral("P ") + HHNN(first->routedETA);
        return QString();
    }
    case 36: {
        const TListJobStop *s = RulesStopAt(j, 0);
        return s && s->indepot > 0 ? DayTest(s->indepot) : QString();
    }
    case 37: {
        const TListJobStop *s = RulesStopAt(j, 0);
        return s && s->scannedpickup > 0 ? DayTest(s->scannedpickup) : QString();
    }
    case 38: return MoneyText(j.chg);
    case 39: return j.time_mc > 0 ? ShortTimeStampText(j.time_mc) : QString();
    case 40: {
        const TListJobStop *s = RulesStopAt(j, 0);
        return s && s->time_ap > 0 && j.time_ap > 0 ? HHNN(j.time_ap) : QString();
    }
    case 41: return j.mandws > 0 ? HHMMTo12HourText(j.mandws) : QString();
    case 42: return j.mandwf > 0 ? HHMMTo12HourText(j.mandwf) : QString();
    // Shows the job's note codes that the preference lists, in the job's own order; an empty
    // preference leaves the column blank.
    case 43: {
        if (PrefNoteColCodes.isEmpty() || j.noteList.isEmpty())
            return QString();
        QStringList shown;
        for (const QString &n : j.noteList)
            if (PrefNoteColCodes.contains(n))
                shown << n;
        return shown.join(QStringLiteral(", "));
    }
    case 44: return j.remotebook > 0 ? QString::number(j.remotebook) : QString();
    default: return QString();
    }
}

// ---------------------------------------------------------------------------
// Painting

namespace {
// Areas count from 1 and the vector from 0, so area 1 reads entry 0. The size test covers a
// shorter vector.
bool ZoneAreaOn(int sa)
{
    return sa >= 1 && sa <= 101 && size_t(sa - 1) < AreaColourSuburb.size() && AreaColourSuburb[size_t(sa - 1)];
}
// Subs outside 1 to 24999 give null instead of reading past the table. The pointer refers to the
// shared table and is not owned by the caller.
const TZoneColour *ZoneOf(int sub)
{
    return sub >= 1 && sub <= 24999 ? &ZoneColourTable[size_t(sub)] : nullptr;
}
}  // namespace

QColor AllocatedBackground(const TListJob &j, int id, const QColor &grid, bool showZones)
{
    // Rules run from weakest to strongest, and each match replaces the fill before it. For a
    // dangerous-goods job that is also late for delivery, the late colour wins. Moving a rule
    // changes its priority.
    QColor bg = grid;
    // With PrefonlyHighlightReadyTime set, the priority and highlight fills are limited to column
    // 2; the remaining rules ignore this limit.
    const bool anyColumn = !PrefonlyHighlightReadyTime || id == 2;
    const TColor field = JobFieldHighlightColour(&j);
    if (HasColour(field))
        bg = Col(field);
    if (!PrefCustomNoteHighlightCode.isEmpty() && j.noteList.contains(PrefCustomNoteHighlightCode)
        && HasColour(PrefCustomNoteHighlightColour))
        bg = Col(PrefCustomNoteHighlightColour);
    if (j.pri && HasColour(PrefPriorityColour) && anyColumn)
        bg = Col(PrefPriorityColour);
    if (j.highlight && HasColour(PrefHighlightColour) && anyColumn)
        bg = Col(PrefHighlightColour);
    // Needs both single colours set as well as the combined one; otherwise the highlight or
    // priority fill chosen above remains.
    if (j.pri && j.highlight && HasColour(PrefPriorityColour) && HasColour(PrefHighlightColour)
        && HasColour(PrefPriorityAndHighlightColour) && anyColumn)
        bg = Col(PrefPriorityAndHighlightColour);
    if (Flag(j, 'A') && HasColour(PrefAdvancedAndPermJobsColour))
        bg = Col(PrefAdvancedAndPermJobsColour);
    // When the preference limits this to the job number, AllocatedCellStyle fills column 2
    // instead.
    if (Flag(j, 'i') && HasColour(PrefInternetBookingColour) && !PrefHighlightInternetBookingJobNumber)
        bg = Col(PrefInternetBookingColour);
    if (j.svc && HasColour(j.svc->lineColour))
        bg = Col(j.svc->lineColour);
    if (!j.dg.str().isEmpty() && HasColour(PrefDangerousGoodsColour))
        bg = Col(PrefDangerousGoodsColour);
    if (PrefOverWeightTrigger > 0 && HasColour(PrefOverWeightColour) && j.wgt >= PrefOverWeightTrigger)
        bg = Col(PrefOverWeightColour);
    if (SameNoCase(j.vemoCode, QStringLiteral("RTG")))
        bg = QColor(130, 236, 162);
    // Uses the fixed PrefLatePUDefault minutes, whereas the text colour goes by
    // AllocatedLatePickup and its allowance per rate. Fill and text can therefore change at
    // different times.
    if (j.time > 0 && j.time_p == 0 && LaterThan(ServerNow(), j.time, PlusMins(0, PrefLatePUDefault))
        && HasColour(PrefLatePickupColour))
        bg = Col(PrefLatePickupColour);
    if (AllocatedLateDelivery(&j) && HasColour(PrefLateDeliveryColour))
        bg = Col(PrefLateDeliveryColour);
    // The zone fill applies to the two suburb columns and covers even the late colours there.
    if (showZones && j.sa >= 1 && j.sa <= 49 && (id == 4 || id == 5) && ZoneAreaOn(j.sa)) {
        const TZoneColour *z = ZoneOf(id == 4 ? j.frs : j.tos);
        if (z && HasColour(z->bcolour))
            bg = Col(z->bcolour);
    }
    // Repeats the highlight rule so that, with this preference, it also beats the service, weight,
    // late and zone fills set since.
    if (PrefHighlightInDespatchPriority && j.highlight && HasColour(PrefHighlightColour) && anyColumn)
        bg = Col(PrefHighlightColour);
    if (Flag(j, '!') && HasColour(PrefPriorityNoteHighlight))
        bg = Col(PrefPriorityNoteHighlight);
    if (id == 7 && PrefHighlightJobsWithNoMobileStatus
        && (j.mobstat.isNull() || j.mobstat == QLatin1Char('O')))
        bg = QColor(255, 255, 0);
    return bg;
}

QColor AllocatedTextColour(const TListJob &j, const QColor &gridText)
{
    QColor fg = gridText;
    if (HasColour(PrefAllocatedColour)) {
        // MinutesLeft reports by its return value whether `mins` was filled in, so the sign is
        // looked at only after that.
        int mins = 0;
        if (j.MinutesLeft(mins) && mins < 0)
            fg = Col(PrefAllocatedColour);
        // A job already picked up cannot be late for pickup, and AllocatedLatePickup leaves that
        // test to its caller.
        if (j.time_p == 0 && AllocatedLatePickup(&j))
            fg = Col(PrefAllocatedColour);
    }
    return fg;
}

TAllocatedCellStyle AllocatedCellStyle(const TListJob &j, const TAllocatedCellInput &in)
{
    TAllocatedCellStyle s;
    const int id = in.columnId;
    const QColor bg = AllocatedBackground(j, id, in.grid, in.showZones);
    QColor fg = AllocatedTextColour(j, in.gridText);
    // The selection colour is used only while the toolbar is shown. Without it a selected row
    // keeps its normal fill and is marked by selectionLines alone.
    QColor brush = in.selected && in.toolbarShown ? Col(PrefSelectedJobColour) : bg;
    if (!brush.isValid())
        brush = bg;
    // A failed address lookup replaces even the selection colour. The "To" column looks at the
    // second stop, not at the last one.
    if (in.showUnknown && (id == 4 || id == 5)) {
        const TListJobStop *st = RulesStopAt(j, id == 4 ? 0 : 1);
        if (st && st->geocode_failed) {
            fg = QColor(255, 255, 0);
            brush = QColor(255, 0, 0);
        }
    }
    // Set before the column rules below so that they can still replace it, as the client, service
    // and vehicle colours do.
    if (j.time_a == 0 && in.preallocColour.isValid())
        fg = in.preallocColour;
    // Red for 'T', blue for 'B' and green for anything else, with yellow text. This also covers
    // the selection colour.
    if (PrefHighlightETDTime && id == 1 && Flag(j, 'E')) {
        const QString d = j.deliverbat;
        brush = SameNoCase(d, QStringLiteral("T")) ? QColor(255, 0, 0)
            : SameNoCase(d, QStringLiteral("B"))   ? QColor(0, 0, 255)
                                                 : QColor(0, 128, 0);
        fg = QColor(255, 255, 0);
    }
    // White counts as no client colour; the mask leaves the high byte out of that comparison.
    if (id == 3 && (j.colour & 0xFFFFFF) != 0xFFFFFF && HasColour(j.colour)) {
        s.bold = true;
        // In this chain the first match wins, which matters for column 2: a number below
        // FirstBookNo takes the permanent style, and the internet booking colour is then not
        // considered.
        fg = Col(j.colour);
    } else if (id == 2 && j.book < FirstBookNo) {
        s.bold = PrefPermanentBold;
        s.italic = PrefPermanentItalic;
    } else if (id == 2 && HasColour(PrefInternetBookingColour) && Flag(j, 'i')
               && PrefHighlightInternetBookingJobNumber) {
        s.bold = true;
        // The selection colour stays visible; the bold text still marks the booking.
        if (!(in.selected && in.toolbarShown))
            brush = Col(PrefInternetBookingColour);
    } else if (id == 6 && j.svc) {
        s.bold = j.svc->Bold;
        s.italic = j.svc->Italic;
        if (HasColour(j.svc->color))
            fg = Col(j.svc->color);
    } else if (id == 8 && j.veh) {
        s.bold = j.veh->Bold;
        s.italic = j.veh->Italic;
        if (HasColour(j.veh->color))
            fg = Col(j.veh->color);
    }
    // Comes last among the text colours, so in the suburb columns a zone colour replaces the
    // preallocated colour and the yellow of a failed lookup.
    if (in.showZones && j.sa > 0 && (id == 4 || id == 5) && ZoneAreaOn(j.sa)) {
        const TZoneColour *z = ZoneOf(id == 4 ? j.frs : j.tos);
        if (z && HasColour(z->colour))
            fg = Col(z->colour);
    }
    // Several icons can apply at once; they are listed in the order tested here.
    if (id == 0) {
        if (Flag(j, 'c'))
            s.contactIcons.push_back(0);
        if (Flag(j, 'd'))
            s.contactIcons.push_back(1);
        if (j.delay > 0)
            s.contactIcons.push_back(2);
        if (Flag(j, 'a'))
            s.contactIcons.push_back(4);
    }
    s.projectIcon = id == 2 && j.isProjectJob;
    if (id == 6) {
        if (PrefUseNotesIcon && Flag(j, 'N'))
            s.serviceIcons.push_back(3);
        if (Flag(j, 'm') && !in.hideMapIcon)
            s.serviceIcons.push_back(5);
        if (!j.dg.str().isEmpty())
            s.serviceIcons.push_back(7);
    }
    s.background = brush;
    s.text = fg;
    s.selectionLines = in.selected;
    return s;
}

// ---------------------------------------------------------------------------
// Heading, totals, days worked

QString AllocatedHeadingCaption(bool withDriverOrAll, int sortorder, int reverseSort)
{
    if (!withDriverOrAll)
        return QStringLiteral("        Allocated Work");
    return QStringLiteral("        Allocated Work by %1 %2").arg(AllocatedSortDescription(sortorder, reverseSort),
                                                                 QString());
}

TAllocatedTotals AllocatedSumTotals(const std::vector<const TListJob *> &jobs)
{
    TAllocatedTotals t;
    for (const TListJob *j : jobs) {
        // Jobs with box status "B" are left out, in line with the rebuild, which gives them no
        // allocated place.
        if (!j || AllocatedJobInBox(*j))
            continue;
        t.charge += j->chg;
        t.weight += j->wgt;
        t.pieces += j->pcs;
        t.deadWeight += j->dwgt;
        // Counts the dead weight of jobs picked up but not yet completed, as a part of deadWeight,
        // not in addition to it.
        if (j->time_p > 0 && j->time_c == 0)
            t.deadWeightOB += j->dwgt;
    }
    return t;
}

QString KilogramText(std::int64_t grams)
{
    // Rounds to the nearest kilogram with halves going up: 1499 gives 1 and 1500 gives 2.
    return QString::number(std::llround(double(grams) / 1000.0));
}

// Below 6 days the result is false and both colours are left untouched, so the caller must keep
// its own defaults.
bool DaysWorkedColours(int days, QColor &box, QColor &font)
{
    if (days == 6) {
        box = ColorToQColor(0xD0D9FB);
        font = Qt::black;
        return true;
    }
    if (days >= 7) {
        // These values hold blue in the high byte and red in the low one: 0x0000FF is red and
        // 0x00FFFF yellow.
        box = ColorToQColor(0x0000FF);
        font = ColorToQColor(0x00FFFF);
        return true;
    }
    return false;
}

int AllocatedRowHeight(int size)
{
    // Each division drops its remainder, so the order of the steps matters. Size 9 gives 100, then
    // 18; size 10 gives 111, then 199800 / 10000 = 19, where exact arithmetic would give 20.
    return ((size * 100) / 9 * 1800) / 10000;
}

QString TrayPrefix(double w, double l, double h)
{
    // The 'g' format drops trailing zeros: 1.2, 2 and 0.5 give "1.2W x 2L x 0.5H (m)", followed by
    // six spaces to set off the text after it.
    return QString::number(w, 'g') + QStringLiteral("W x ") + QString::number(l, 'g') + QStringLiteral("L x ")
        + QString::number(h, 'g') + QStringLiteral("H (m)") + QString(6, QLatin1Char(' '));
}

// ---------------------------------------------------------------------------
// Actions

QString DirectMessageText(const TListJob &j, int legno)
{
    const int n = int(j.stops.size());
    // Gives an empty text for an index outside the stops or an empty slot, so a job without stops
    // still yields a message.
    auto sub = [&](int i) -> QString {
        const TListJobStop *s = i >= 0 && i < n ? j.stops[size_t(i)].get() : nullptr;
        return s ? s->sub.str() : QString();
    };
    QString text;
    // Leg 0 is tested first, so a job with a single stop gets the pickup text. With three stops,
    // leg 1 names stop 1, leg 2 is the drop, and leg 3 reads "stop 3" with the suburb of the last
    // stop.
    if (legno == 0)
        text = QStringLiteral("Pickup Job %1 %2 to %3").arg(j.book).arg(sub(0), sub(n - 1));
    else if (legno == n - 1)
        text = QStringLiteral("Drop Job %1 %2 to %3").arg(j.book).arg(sub(0), sub(n - 1));
    else if (legno >= 1 && legno <= n)
        // The stop the menu item names: stop legno itself (the last stop's
        // when legno is n).
        text = QStringLiteral("Job %1 stop %2 %3").arg(j.book).arg(legno).arg(sub(legno < n ? legno : n - 1));
    else
        return QString();
    return PrefQuickDirectMessage + QLatin1Char(' ') + text;
}

// True means the job is left out when all jobs are completed together, because it lies in the
// future or one of the rules below asks for separate handling.
bool CompleteAllSkips(const TListJob &j, int today)
{
    if (j.bday > today)
        return true;
    // PrefDontAskForPOD lifts the 'P' flag's rule but not that of 'r'.
    if ((Flag(j, 'P') && !PrefDontAskForPOD) || Flag(j, 'r'))
        return true;
    // These two settings do not look at the job, so either one makes the function skip every job.
    if (PrefRequirePODOnAllJobs || PrefConfirmPriceAllJobs)
        return true;
    if (PrefPromptTimeBasedJobs && Flag(j, 'T') && !SameNoCase(j.boxstat, QStringLiteral("P")))
        return true;
    // The empty test matters: without it, an unset customer would match jobs whose client is
    // blank.
    const QString cc = CompleteCust;
    return !cc.isEmpty() && SameNoCase(cc, j.client);
}
