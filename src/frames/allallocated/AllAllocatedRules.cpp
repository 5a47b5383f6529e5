/*
 * Decides which jobs the all-allocated list holds, how they are ordered and grouped, and what each
 * cell shows. A job first has to belong to the list and pass the view filter; the compare and
 * group functions then place it, and AllAllocatedCellStyle builds each cell from the background,
 * text colour and text functions. Column ids and sort keys are two separate numberings, joined by
 * AllAllocatedKeyOfColumn and AllAllocatedBoldColumn. Nearly everything is computed from the job,
 * the preferences and the time passed in, so a cell must be built again when one of these changes.
 */
#include "frames/allallocated/AllAllocatedRules.h"
#include "frames/joblist/JobOrder.h"

#include "core/Globals.h"
#include "core/Highlights.h"
#include "core/TimeCompare.h"
#include "core/ZoneTables.h"
#include "core/LoginValues.h"
#include "core/Preferences.h"
#include "core/ReferenceLists.h"
#include "model/TDriverListHandler.h"
#include "model/TListJob.h"
#include "model/TdriverDetails.h"

#include <cmath>

namespace {

using JobOrder::Cmp;
using JobOrder::CmpText;
// Ready time, job number, then the day.
int Ties(const TListJob &a, const TListJob &b)
{
    // The day comes last because two jobs may share a number on different days; without it they
    // would compare as equal.
    if (int t = JobOrder::ReadyThenNumber(a, b))
        return t;
    return Cmp(a.bday, b.bday);
}
// Whole minutes between now and the job's deadline, without sign (days kept).
int OverdueMinutes(const TListJob &job, TDateTime serverNow)
{
    const TDateTime etd = job.GetETDTime();
    // Times count in days, so 1440 turns the difference into minutes. The small addition keeps a
    // difference stored as 4.99999999 minutes from being floored to 4.
    return int(std::floor(std::fabs(serverNow - etd) * 1440.0 + 1e-7));
}
bool LowerCaseRule(const TListJob &job)
{
    if (!PrefLowerCaseAdvanced)
        return false;
    if (job.book < 1000)
        return true;
    // Whole minutes must exceed 5: a gap of 5 minutes 59 seconds floors to 5 and keeps the
    // capitals, while 6 minutes gives lower case. The sign is dropped, so it does not matter which
    // time is earlier.
    return std::floor(std::fabs(job.time - job.time_b) * 1440.0 + 1e-7) > 5;
}
QString CaseRule(const TListJob &job, const QString &text) { return LowerCaseRule(job) ? text.toLower() : text; }
// Null for a position past the end; an entry inside the list may be null as well, so callers test
// the pointer and not the index.
const TListJobStop *StopAt(const TListJob &job, size_t i) { return i < job.stops.size() ? job.stops[i].get() : nullptr; }
bool InDropBox(const TListJob &job)
{
    // The range test on boxno is part of the answer because callers index BoxNames with it
    // straight after a true result.
    return job.boxstat.str().compare(QLatin1String("P"), Qt::CaseInsensitive) == 0 && job.boxno >= 0
        && job.boxno < BoxNames.size();
}
QString Stamp(TDateTime t) { return t > 0 ? FormatDateTime(QStringLiteral("hh:nn"), t) : QString(); }

// Allowance offset of the deadline: total minutes as a time of day, hours
// capped at 23.
TDateTime Offset(int total)
{
    if (total < 0)
        total = 0;
    // Only the hours are capped, the minutes stay: 135 gives 2:15, while 1470 is 24 hours 30 and
    // gives 23:30.
    const int hours = std::min(total / 60, 23);
    return EncodeTime(hours, total % 60);
}

} // namespace

bool AllAllocatedFinished(const TListJob &job) { return job.mobstat == QLatin1Char('F'); }
bool AllAllocatedAllocated(const TListJob &job) { return job.time_a > 0; }
bool AllAllocatedInBox(const TListJob &job)
{
    return job.boxstat.str().compare(QLatin1String("B"), Qt::CaseInsensitive) == 0;
}

bool AllAllocatedDateFilter(const TListJob &job, TDateTime picked, TDateTime serverNow)
{
    const TDateTime p = DateOf(picked), t = DateOf(serverNow), d = DateOf(job.time);
    if (d == p)
        return true;
    // A picked day that is today or past lets in all jobs up to today, also those before the
    // picked day. Picked the 3rd with today the 5th: jobs of the 1st and the 5th pass, the 6th
    // does not. Picked the 8th: only jobs of the 8th pass.
    if (t >= p)
        return d <= t;
    return false;
}

// Applies the check settings first and the date last. Under double checks the view decides and the
// hideFinished and onlyFinished switches are not read; without them only those two switches count.
bool AllAllocatedIsVisible(const TListJob &job, const TAllAllocatedView &v, TDateTime serverNow)
{
    const bool finished = AllAllocatedFinished(job);
    if (v.doubleCheck) {
        if (v.view == TCheckView::Active && finished)
            return false;
        // With both checks on, the costed mark plays no part, and only the second-check view
        // demands a finished job. This returns before the date test, so byDate has no effect in
        // this mode.
        if (v.singleCheck)
            return !(v.view == TCheckView::SecondCheck && !finished);
        // Double checks alone sort jobs by state: unfinished ones are in the active view, finished
        // ones without a costed mark in the first check, finished and costed ones in the second.
        if (v.view != TCheckView::Active && !finished)
            return false;
        if (v.view == TCheckView::FirstCheck && job.isCosted)
            return false;
        if (v.view == TCheckView::SecondCheck && !job.isCosted)
            return false;
    } else {
        // With both switches on nothing is left, since each one removes what the other keeps.
        if (v.hideFinished && finished)
            return false;
        if (v.onlyFinished && !finished)
            return false;
    }
    if (!v.byDate)
        return true;
    return AllAllocatedDateFilter(job, v.picked, serverNow);
}

bool AllAllocatedInView(const TListJob &job, int currentDriver)
{
    // The current driver's jobs pass without a lookup, so they stay in view even when there is no
    // driver list or the driver is hidden.
    if (job.drno == currentDriver)
        return true;
    if (!DriverListHandler)
        return false;
    const TdriverDetails *dd = DriverListHandler->GetDriverDetails(job.drno);
    return dd && dd->visible && DriverListHandler->IsOnMyChannel(dd);
}

bool AllAllocatedBelongs(const TListJob &job, int currentDriver)
{
    // Driver 0 is ruled out first: if currentDriver were 0 as well, AllAllocatedInView would
    // otherwise accept a job without a driver.
    return job.drno != 0 && AllAllocatedInView(job, currentDriver) && AllAllocatedAllocated(job)
        && !AllAllocatedInBox(job);
}

TCheckButtons AllAllocatedCheckButtons(bool doubleCheck, bool singleCheck)
{
    if (!doubleCheck)
        return {};
    // The middle button is offered only when double checks run without single checks, the one mode
    // where the costed mark separates the views.
    return {true, !singleCheck, true};
}

// Works out the hints and enabled states from the job's state, following the same split of cases
// as AllAllocatedDeallocate. A change to the workflow there needs the matching hint here.
TAllAllocatedHints AllAllocatedButtons(const TListJob &job, bool doubleCheck, bool singleCheck, bool advancedSplit)
{
    TAllAllocatedHints h;
    const bool finished = AllAllocatedFinished(job), costed = job.isCosted;
    if (doubleCheck && !finished) {
        h.completeHint = QStringLiteral("Finish Job");
    } else if (singleCheck && finished) {
        h.completeHint = QStringLiteral("Complete (F3)");
    } else if (doubleCheck && finished && !costed) {
        // The hint is marked as not set, so the empty completeHint is not meant as a new text.
        h.setCompleteHint = false;
        h.completeEnabled = false;
    } else {
        h.completeHint = QStringLiteral("Complete (F3)");
    }
    if (doubleCheck && singleCheck)
        h.deallocateHint = finished ? QStringLiteral("Un-Finish Job") : QStringLiteral("Deallocate Job (F5)");
    else if (doubleCheck && finished && !costed)
        h.deallocateHint = QStringLiteral("Un-Finish Job");
    else if (doubleCheck && finished && costed)
        h.deallocateHint = QStringLiteral("Un-Clost Job");
    else
        h.deallocateHint = QStringLiteral("Deallocate Job (F5)");
    // No second driver means the job is not split yet, so splitting is open. For a split job the
    // advanced setting gives no enabled state at all, and otherwise the button is turned off.
    if (job.drno2 <= 0) {
        h.splitEnabled = true;
    } else if (advancedSplit) {
        h.setSplitEnabled = false;
    } else {
        h.splitEnabled = false;
    }
    return h;
}

// Inverse of AllAllocatedBoldColumn for this list's own four columns: column 22 gives key 16, and
// key 16 gives column 22. Change both together, or a click sorts by one column and another is
// shown bold.
int AllAllocatedKeyOfColumn(int id)
{
    switch (id) {
    case 22: return 16;
    case 31: return 17;
    case 32: return 18;
    case 33: return 19;
    default: return SharedHeadingKey(id);
    }
}

int AllAllocatedBoldColumn(int key)
{
    switch (key) {
    case 16: return 22;
    case 17: return 31;
    case 18: return 32;
    case 19: return 33;
    default: return SharedOrderColumn(key);
    }
}

void AllAllocatedHeaderClick(int columnId, int &sortorder, int &reverseSort)
{
    SortHeadingClick(AllAllocatedKeyOfColumn(columnId), columnId, sortorder, reverseSort);
}

QString AllAllocatedSortDescription(int sortorder, int reverseSort)
{
    // Handled apart because the table below names key 19 "Equip", while the reverse order is to be
    // spelled out.
    if (reverseSort == 1 && sortorder == 19)
        return QStringLiteral("Equipment Reverse Order");
    return OrderDescription(sortorder, reverseSort,
                            {{0, "Overdue Time"}, {14, "ETD Time"}, {15, "Mobile Status"}, {16, "Driver"},
                             {17, "Truck"}, {18, "Trailer"}, {19, "Equip"}});
}

// Three-way comparison for one sort key, always in ascending sense; the reverse flag is not seen
// here. Keys this list does not define go to the shared comparison, with Ties handed over so that
// equal jobs are settled the same way.
int AllAllocatedCompare(const TListJob &a, const TListJob &b, int key, TDateTime serverNow)
{
    int c = 0;
    switch (key) {
    case 0:
        // Minutes carry no sign, so a job 10 minutes early and one 10 minutes late count as equal
        // and fall to the job number. This key and key 3 return directly and do not use Ties.
        c = Cmp(OverdueMinutes(a, serverNow), OverdueMinutes(b, serverNow));
        return c ? c : Cmp(a.book, b.book);
    case 3:
        c = Cmp(a.time, b.time);
        return c ? c : Cmp(a.book, b.book);
    case 14: c = Cmp(a.GetETDTime(), b.GetETDTime()); break;
    case 15: c = Cmp(MobileStatusRank(a.mobstat), MobileStatusRank(b.mobstat)); break;
    case 16: c = Cmp(a.drno, b.drno); break;
    case 17:
    case 18:
    case 19: {
        // Compares slot 0 only, the one shown on the row's first line. Jobs with the same text,
        // such as several without a truck, are grouped by driver before Ties applies.
        auto asset = [key](const TListJob &j) {
            return key == 17 ? j.truck(0) : key == 18 ? j.trailer(0) : j.equip(0);
        };
        c = CmpText(asset(a), asset(b));
        if (!c)
            c = Cmp(a.drno, b.drno);
        break;
    }
    default: return SharedOrderCompare(a, b, key, AllAllocatedNoComparison, Ties);
    }
    return c ? c : Ties(a, b);
}

// The two kinds of empty result differ: nullopt says the key has no group text here, while an
// empty string is the text of a group without a name.
std::optional<QString> AllAllocatedGroupText(const TListJob &job, int key)
{
    auto dateText = [](TDateTime t) {
        if (t == 0)
            return QStringLiteral("No Time");
        return FormatDateTime(UsaSettings ? QStringLiteral("ddd m/d/yyyy") : QStringLiteral("ddd d/m/yyyy"), t);
    };
    switch (key) {
    case 1:
        // The lower bound is tested before the cast, as a negative area turned into size_t would
        // become a huge index. The table's size is tested too because it may hold fewer than 101
        // names.
        if (job.sa >= 0 && job.sa <= 100 && size_t(job.sa) < ServiceAreaNames.size())
            return ServiceAreaNames[size_t(job.sa)];
        return QString(); // no name for an area outside the table
    case 2: return job.client.str();
    case 5: return job.rate.str();
    case 6: return dateText(job.time_a);
    case 8: return dateText(job.time_p);
    default: return std::nullopt;
    }
}

const std::vector<TAllAllocatedColumn> &AllAllocatedColumnTable()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    // The third value is the column id that the switches in this file use; it is not the position.
    // Titles cannot serve as keys, since "Postcode" and "State" both occur twice.
    static const std::vector<TAllAllocatedColumn> table = {
        {"Contact Status", "", 0, false, 40, ""},
        {"Minutes Left On Job", "Times Up", 1, false, 40, "Times Up"},
        {"Driver", "Driver", 22, true, 40, "Driver"},
        {"Driver Name", "Driver Name", 34, false, 40, "Driver"},
        {"Job Number", "Job No", 2, true, 40, "Job No"},
        {"Reference 1", "Ref1", 23, false, 40, "Reference 1"},
        {"Reference 2", "Ref2", 24, false, 40, "Reference 2"},
        {"Own Number", "OwnNo", 25, false, 40, "Own Number"},
        {"Client", "Client", 3, true, 40, "Client"},
        {"From Company", "From Company", 19, false, 40, "From Company"},
        {"From Address", "From Address", 20, false, 40, "From Addr"},
        {"From Suburb", "From", 4, true, 40, "From"},
        {"From Postcode", "Postcode", 27, false, 30, "Postcode"},
        {"From State", "State", 28, false, 30, "State"},
        {"From Instructions", "From Instructions", 21, false, 40, "From Instr"},
        {"To Suburb", "To", 5, true, 40, "To"},
        {"To Postcode", "Postcode", 29, false, 30, "Postcode"},
        {"To State", "State", 30, false, 30, "State"},
        {"Service Code", "Serv", 6, true, 40, "Serv"},
        {"Priority", "Pri", 18, false, 30, "Pri"},
        {"Pieces", "Pcs", 15, false, 40, "PCS"},
        {"Dead Weight", "DWgt", 16, false, 40, "DWgt"},
        {"Weight", "Wgt", 17, false, 40, "Wgt"},
        {"Volume", "Vol", 26, false, 40, "Volume"},
        {"Mobile Data Status", "St", 7, true, 40, "St"},
        {"Vehicle", "Veh", 8, true, 40, "Veh"},
        {"Truck", "Truck", 31, false, 40, "Truck"},
        {"Trailer", "Trailer", 32, false, 40, "Trailer"},
        {"Equip", "Equip", 33, false, 40, "Equip"},
        {"Ready Time", "Ready", 9, true, 40, "Ready"},
        {"Allocated Time", "Alloc", 10, true, 40, "Alloc"},
        {"ETD Time", "ETD", 14, false, 40, "ETD"},
        {"Pickup Time", "P/Up", 11, true, 40, "P/Up"},
        {"Split Driver Number", "Split", 12, true, 40, "Split"},
        {"Despatch Note", "Despatch Note", 13, false, 40, "Despatch Note"},
        {"Finished Time", "Finished", 35, false, 40, "Finished"},
    };
    return table;
}

QString AllAllocatedPaintedHeader(int columnId)
{
    for (const TAllAllocatedColumn &c : AllAllocatedColumnTable())
        if (c.id == columnId)
            return c.painted;
    return QString();
}

QString AllAllocatedETDText(const TListJob &job)
{
    // Only a positive delay lengthens the allowance. With 90 minutes allowed and a delay of 15 the
    // total is 105, so a start at 9:00 shows 10:45.
    const int total = job.timesup + (job.delay > 0 ? job.delay : 0);
    // Three bases in order of preference: the allocation time plus allowance, the ready time plus
    // allowance, or the bare ready time. The first two show nothing when no allowance is set.
    if (PrefETDTimeFromAllocation) {
        if (job.time_a == 0 || job.timesup <= 0)
            return QString();
        return TimeText(job.time_a + Offset(total));
    }
    if (PrefShowUnallocETD) {
        if (job.timesup <= 0)
            return QString();
        return TimeText(job.time + Offset(total));
    }
    return TimeText(job.time);
}

// Gives the plain text of one cell by column id. AllAllocatedCellStyle relies on column 6
// beginning with the service code exactly as stored, because it cuts off that many characters to
// put a list of services in its place.
QString AllAllocatedJobText(int columnId, const TListJob *job, TDateTime serverNow)
{
    if (!job)
        return QString();
    const TListJob &j = *job;
    switch (columnId) {
    case 1: {
        if (j.timesup <= 0)
            return QString();
        // Without an allocation time there is no base to count from, and the deadline would come
        // out as a time near day zero.
        if (PrefETDTimeFromAllocation && j.time_a <= 0)
            return QString();
        // A job flagged 'E' shows its clock time in this column in place of the minutes.
        if (PrefHighlightETDTime && j.bflags.str().contains(QLatin1Char('E')))
            return AllAllocatedETDText(j);
        TDateTime allowance;
        // From 2880 minutes, two days, the allowance is a flat 23:00; Offset would keep the odd
        // minutes and give 23:30 for 2910.
        if (j.timesup >= 2880)
            allowance = EncodeTime(23, 0);
        else
            allowance = Offset(j.timesup + j.delay);
        const TDateTime deadline = (PrefETDTimeFromAllocation ? j.time_a : j.time) + allowance;
        // The count is unsigned and the sign is added below. With a deadline of 10:30, 10:00 gives
        // "30" and 10:45 gives "-15", or nothing if negative times are cleared.
        const int n = int(std::floor(std::fabs(serverNow - deadline) * 1440.0 + 1e-7));
        if (serverNow > deadline)
            return PrefClearNegativeETDTime ? QString() : QStringLiteral("-%1").arg(n);
        return QString::number(n);
    }
    case 22: {
        // Falls back to the plain driver number when there is no driver list, no such driver or a
        // blank despatch number.
        if (DriverListHandler)
            if (const TdriverDetails *dd = DriverListHandler->GetDriverDetails(j.drno))
                if (!dd->despno.trimmed().isEmpty())
                    return dd->despno.str();
        return QString::number(j.drno);
    }
    case 34: return j.drno != 0 && DriverListHandler ? DriverListHandler->GetDriverName(j.drno) : QString();
    case 2:
        if (PrefShowOwnNo && !j.userno.trimmed().isEmpty())
            return CaseRule(j, j.userno);
        return QString::number(j.book);
    case 23: return j.cref1.str();
    case 24: return j.cref2.str();
    case 25: return j.userno.str();
    case 3: return PrefCustomerName ? j.CustName.str() : CaseRule(j, j.client);
    case 19: return j.fname.str();
    case 20: return j.faddr.str();
    case 4: return CaseRule(j, j.fromsub);
    case 27: return j.fpcode.str();
    case 28: return j.fstate.str();
    // Skips the first 29 characters and shows up to 60 of the rest; instructions of 29 characters
    // or fewer leave the cell empty.
    case 21: return j.finstr.str().mid(29, 60);
    case 5:
        // A box takes precedence over the suburbs, as the job's goods are shown by where they
        // wait.
        if (InDropBox(j))
            return CaseRule(j, QStringLiteral("DROP BOX - %1").arg(BoxNames[j.boxno]));
        // Needs at least three stops, as with two the last stop is the ordinary destination. The
        // arrow tells the final suburb from tosub.
        if (PrefShowFinalSuburb && j.stops.size() > 2 && j.stops.back())
            return QStringLiteral(" -> ") + CaseRule(j, j.stops.back()->sub);
        return CaseRule(j, j.tosub);
    case 29: return j.tpcode.str();
    case 30: return j.tstate.str();
    case 6: {
        QString mark;
        const TListJobStop *s0 = StopAt(j, 0), *s2 = StopAt(j, 2);
        // At most one mark is added, in this order: the 'R' flag, then a detected round trip, then
        // 'F'. A round trip is exactly three stops with the third back at the pick-up's suburb,
        // name and address, letter case ignored.
        if (j.bflags.str().contains(QLatin1Char('R')))
            mark = QStringLiteral(" ret");
        else if (PrefCheckReturnFlag && j.stops.size() == 3 && s0 && s2
                 && s0->sub.str().compare(s2->sub, Qt::CaseInsensitive) == 0
                 && j.fname.str().compare(s2->name, Qt::CaseInsensitive) == 0
                 && j.faddr.str().compare(s2->addr, Qt::CaseInsensitive) == 0)
            mark = QStringLiteral(" rtn");
        else if (j.bflags.str().contains(QLatin1Char('F')))
            mark = QStringLiteral(" f");
        const bool plus = j.bflags.str().contains(QLatin1Char('N')) && !PrefUseNotesIcon;
        return j.rate.str() + mark + (plus ? QStringLiteral("+") : QString());
    }
    case 18: return j.pri ? QStringLiteral("Y") : QString();
    case 15: return j.pcs > 0 ? QString::number(j.pcs) : QString();
    case 16: return j.dwgt > 0 ? QString::number(j.dwgt / 1000) : QString();
    case 17: return j.wgt > 0 ? QString::number(j.wgt) : QString();
    case 26: return j.vol > 0 ? QString::asprintf("%.2f", j.vol) : QString();
    case 7:
        switch (j.mobstat.unicode()) {
        case 'A': return PrefMobileRcv;
        case 'R': return PrefMobileAck;
        case 'E': return PrefMobileEnroute;
        case 'P': return PrefMobilePup;
        // Without a text of its own, the finished state borrows PrefMobileDrp.
        case 'F': return PrefMobileFinished.isEmpty() ? PrefMobileDrp : PrefMobileFinished;
        default: return QString();
        }
    case 8: return CaseRule(j, j.vehicle);
    case 31: return j.truck(0);
    case 32: return j.trailer(0);
    case 33: return j.equip(0);
    case 9: {
        if (j.time <= 0)
            return QString();
        const QString prefix = PickupTimePrefix(j.pickupbat);
        // Whole dates are compared (not only the day of the month).
        QString t;
        // Today's jobs show the time alone unless full dates are forced; other days get the date
        // in front, month first under UsaSettings.
        if (DateOf(j.time) == DateOf(serverNow) && !PrefForceFullDateTime)
            t = FormatDateTime(QStringLiteral("hh:nn"), j.time);
        else
            t = FormatDateTime(UsaSettings ? QStringLiteral("m/d hh:nn") : QStringLiteral("d/mm hh:nn"), j.time);
        const bool de = DeliverByTime(j.deliverbat);
        return prefix + t + (de ? QStringLiteral(" DE") : QString());
    }
    case 10: return Stamp(j.time_a);
    case 14: return Stamp(j.GetETDTime());
    case 11: return Stamp(j.time_p);
    case 12:
        if (InDropBox(j))
            return QStringLiteral("*HUB*");
        // drno2 decides whether the job is split, but the text is despno2, padded on the left to
        // five characters so that short numbers line up on the right.
        if (j.drno2 > 0)
            return QString::asprintf("%5s", j.despno2.str().toLatin1().constData());
        return QString();
    case 13: return CaseRule(j, j.despnote);
    case 35: return j.time_mc > 0 ? ShortTimeStampText(j.time_mc) : QString();
    default: return QString();
    }
}

QString AllAllocatedHeading(int sortorder, int reverseSort)
{
    return QStringLiteral("        All Allocated Work by %1 %2").arg(AllAllocatedSortDescription(sortorder, reverseSort), QString());
}

// Integer division at each step sets the result: size 9 gives 100, then 180000, then 18; size 10
// gives 111, then 199800, then 19. Regrouping the terms changes the rounding.
int AllAllocatedRowHeight(int size) { return ((size * 100) / 9 * 1800) / 10000; }

// ---------------------------------------------------------------------------
// Painting

namespace {

bool Has(const TListJob &j, char c) { return j.bflags.str().contains(QLatin1Char(c)); }

// Zone colour of the "From" (4) or "To" (5) suburb: text or background.
QColor ZoneColour(const TListJob &j, int id, bool background)
{
    if (id != 4 && id != 5)
        return {};
    // Area numbers start at 1 and the array at 0, hence the shift. An invalid colour is returned
    // for areas switched off there, and callers leave such a colour unused.
    if (j.sa < 1 || j.sa > int(AreaColourSuburb.size()) || !AreaColourSuburb[size_t(j.sa - 1)])
        return {};
    // Areas above 49 get zone text colours but no zone background.
    if (background && j.sa > 49)
        return {};
    const int suburb = id == 4 ? j.frs : j.tos;
    // Kept within the bounds of ZoneColourTable, so the index below is valid; suburb 0 counts as
    // none.
    if (suburb < 1 || suburb > 24999)
        return {};
    const TZoneColour &z = ZoneColourTable[size_t(suburb)];
    return OptionalColour(background ? z.bcolour : z.colour);
}

} // namespace

bool AllAllocatedLatePickup(const TListJob &job, TDateTime now)
{
    const QString bat = job.pickupbat;
    // The first letter of pickupbat picks the rule: 'A' is never late, 'T' and 'B' are late as
    // soon as the ready time passes, and others get the allowance of their service first.
    if (bat.startsWith(QLatin1Char('A')))
        return false;
    if (bat.startsWith(QLatin1Char('T')) || bat.startsWith(QLatin1Char('B')))
        return LaterThan(now, job.time);
    return LaterThan(now, job.time, LatePickupAllowance(job.rate));
}

// Layers colours from weakest to strongest: each valid one replaces those before it, so the order
// of the steps is the order of precedence. A priority job whose service has a line colour ends
// with the service's colour.
QColor AllAllocatedBackground(const TListJob &job, int id, bool zoneColours)
{
    QColor bg;
    // Ignoring invalid colours is what lets an unset preference leave the weaker layer showing.
    auto set = [&](const QColor &c) {
        if (c.isValid())
            bg = c;
    };
    set(OptionalColour(JobFieldHighlightColour(&job)));
    if (job.pri)
        set(OptionalColour(PrefPriorityColour));
    if (job.highlight)
        set(OptionalColour(PrefHighlightColour));
    if (Has(job, 'A'))
        set(OptionalColour(PrefAdvancedAndPermJobsColour));
    if (Has(job, '!'))
        set(OptionalColour(PrefPriorityNoteHighlight));
    // Left out when only the job number is to be highlighted; AllAllocatedCellStyle then colours
    // that single cell.
    if (Has(job, 'i') && !PrefHighlightInternetBookingJobNumber)
        set(OptionalColour(PrefInternetBookingColour));
    if (job.svc)
        set(OptionalColour(job.svc->lineColour));
    if (zoneColours)
        set(ZoneColour(job, id, true));
    // Comes last, so in the status column yellow beats even a zone background. A null status and
    // 'O' both count as no status.
    if (id == 7 && PrefHighlightJobsWithNoMobileStatus && (job.mobstat.isNull() || job.mobstat == QLatin1Char('O')))
        set(QColor(255, 255, 0));
    return bg;
}

QColor AllAllocatedTextColour(const TListJob &job, const QColor &gridText, TDateTime now)
{
    QColor fg = gridText;
    // PrefAllocatedColour is the switch for both warnings: unset, the grid's text colour stays.
    // Either too little time left or a late pick-up is enough to trigger it.
    if (HasColourValue(PrefAllocatedColour)) {
        int mins = 0;
        if (job.MinutesLeft(mins) && mins < 0)
            fg = OptionalColour(PrefAllocatedColour);
        // Only a job not yet picked up can be late for pick-up.
        if (job.time_p == 0 && AllAllocatedLatePickup(job, now))
            fg = OptionalColour(PrefAllocatedColour);
    }
    return fg;
}

// Builds a cell in layers: grid defaults, row colours, column styling, zone text colour, icons,
// text, and the extra lines of an expanded row. Later layers overwrite earlier ones, so moving a
// step changes which colour wins. A null job gives a plain empty cell.
TCellStyle AllAllocatedCellStyle(const TListJob *job, int id, const TRowState &state,
                                 const TAllAllocatedPaintOptions &o, TDateTime now)
{
    TCellStyle st = GridCellStyle(o.grid, o.text);
    if (!job)
        return st;
    const TListJob &j = *job;
    const bool exp = state.expanded;
    st.selectionLines = true;
    // An expanded row takes no job background or warning colour; its text only turns yellow while
    // it is selected in the active list.
    if (!exp) {
        const QColor bg = AllAllocatedBackground(j, id, o.zoneColours);
        if (bg.isValid())
            st.background = bg;
        st.foreground = AllAllocatedTextColour(j, o.text, now);
        if (id == 1 && PrefHighlightETDTime && Has(j, 'E')) {
            // The whole value must be "T" or "B", ignoring letter case: red for T, blue for B and
            // green for anything else, with yellow text on each. This replaces the background
            // chosen above.
            const QString d = j.deliverbat.str().toUpper();
            st.background = d == QLatin1String("T") ? QColor(255, 0, 0)
                : d == QLatin1String("B")           ? QColor(0, 0, 255)
                                                    : QColor(0, 128, 0);
            st.foreground = QColor(255, 255, 0);
        }
    } else if (state.selected && state.active) {
        st.foreground = QColor(255, 255, 0);
    }
    // Shared by service and vehicle. The bold argument can only hold back the service's own
    // setting, and an unset colour keeps the text colour chosen so far.
    auto highlight = [&](const std::shared_ptr<THighlightService> &h, bool bold) {
        st.bold = bold && h->Bold;
        st.italic = h->Italic;
        if (HasColourValue(h->color))
            st.foreground = OptionalColour(h->color);
    };
    // White is passed over as a client colour, so such a client keeps the normal text and is not
    // made bold.
    if (id == 3 && j.colour != 0xFFFFFF && HasColourValue(j.colour)) {
        st.bold = true;
        st.foreground = OptionalColour(j.colour);
    } else if (id == 2 && j.book < FirstBookNo) {
        st.bold = PrefPermanentBold;
        st.italic = PrefPermanentItalic;
    } else if (id == 2 && !exp && Has(j, 'i') && HasColourValue(PrefInternetBookingColour)
               && PrefHighlightInternetBookingJobNumber) {
        st.bold = true;
        if (!(state.selected && state.toolbar))
            st.background = OptionalColour(PrefInternetBookingColour);
    } else if (id == 6 && j.svc) {
        highlight(j.svc, !exp); // the expanded row's first line is never bold here
    } else if (id == 8 && j.veh) {
        highlight(j.veh, true);
    }
    // Runs after the warning colours, so a zone colour in the "From" and "To" columns hides the
    // late colour there.
    if (o.zoneColours) {
        const QColor zt = ZoneColour(j, id, false);
        if (zt.isValid())
            st.foreground = zt;
    }
    if (id == 0)
        SetContactBalls(st, j, false); // green, blue and red balls only
    if (id == 2 && j.isProjectJob)
        st.icons.push_back(TCellIcon::Project);
    if (id == 6)
        AddServiceIcons(st, j, false); // no map icon on this list
    st.text = AllAllocatedJobText(id, &j, now);
    if (id == 6 && !exp && PrefListMultipleServices) {
        const QString t = ServicesListText(j);
        const QString base = j.rate.str();
        // Swaps the single service code for the list and keeps the marks behind it. With rate "AB"
        // and text "AB ret+", the cut leaves " ret+" to follow the list.
        st.text = t + st.text.mid(base.size());
    }
    // Comes after the swap so that the final text is trimmed. The driver number is padded to four
    // digits on the right side: 42 shows as "0042".
    if (id == 6 && PrefAllowMultiDriver && !j.extra[1].str().trimmed().isEmpty()) {
        st.text = st.text.trimmed();
        if (!j.despno.trimmed().isEmpty())
            st.rightText = QString::asprintf("%.4d", j.drno);
    }
    if (exp) {
        const auto block = AddressBlockText;
        switch (id) {
        case 2:
            if (j.remotebook > 0)
                st.lines << QStringLiteral("RJ# %1").arg(j.remotebook);
            if (j.manid > 0)
                st.lines << QStringLiteral("Seq# %1").arg(qint64(j.manseq) + 1);
            break;
        case 3:
            if (!j.lineinfo.trimmed().isEmpty())
                st.secondLine = j.lineinfo.trimmed();
            break;
        case 4: st.block = block(j.fname, j.faddr, j.finstr); break;
        case 5:
            // Same test as for the suburb in AllAllocatedJobText, so the name below belongs to the
            // suburb shown above it.
            if (PrefShowFinalSuburb && j.stops.size() > 2 && j.stops.back())
                st.block = j.stops.back()->name.str();
            else
                st.block = block(j.tname, j.taddr, j.tinstr);
            break;
        case 6:
            st.lines << ExtraServices(j);
            break;
        case 31:
        case 32:
        case 33:
            // Starts at 1 because slot 0 is already the cell's text, and stops at the first empty
            // slot, so an entry behind a gap is not shown.
            for (int i = 1; i <= 5; ++i) {
                const QString a = id == 31 ? j.truck(i) : id == 32 ? j.trailer(i) : j.equip(i);
                if (a.isEmpty())
                    break;
                st.lines << a;
            }
            break;
        default: break;
        }
    }
    return st;
}
