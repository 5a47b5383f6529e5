/*
 * Keeps three lists of free drivers: all live ones, the live ones this user may see, and those
 * free on a chosen day. Shown picks one of them by vacantDate and OnlyMine. Live events go through
 * AddClear and RemoveClear, while the dated list is built by ScanAdvancedJobs and then adjusted by
 * AdvancedClear and RemoveAdvancedClear. With driver ranks on, RankPass sorts the lists and mixes
 * heading rows in among the drivers, so a search has to step over rows marked `group`, and a row
 * index does not outlive a regrouping. Sorting after AddClear can be put off, and Shown settles it
 * before handing out a list.
 */
#include "frames/drivers/VacantCarLists.h"

#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/ZoneTables.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"

#include <algorithm>
#include <cmath>

namespace {

TDateTime DayOf(TDateTime t) { return std::floor(t); }

std::unique_ptr<TVacantCar> LiveEntry(const TdriverDetails &d)
{
    auto e = std::make_unique<TVacantCar>();
    e->drno = d.drNumber;
    e->despno = QString(d.despno).left(5);
    // A driver without a clear time is ordered by the time of the last update instead.
    e->time = d.drClearTime > 0 ? d.drClearTime : d.drUpdated;
    e->stat = d.drloggedon == 6 ? QStringLiteral("HLD") : QStringLiteral("CLR");
    e->location = d.drlocation.left(30);
    e->subno = d.drClearSub;
    e->comp = d.drClearComp;
    return e;
}

// Updates the row in place, keeping its number and despatch number. The fields must follow those
// of LiveEntry, or a refreshed row would differ from a new one.
void Refresh(TVacantCar &e, const TdriverDetails &d)
{
    e.location = d.drlocation.left(30);
    e.subno = d.drClearSub;
    e.comp = d.drClearComp;
    e.time = d.drClearTime > 0 ? d.drClearTime : d.drUpdated;
    e.stat = d.drloggedon == 6 ? QStringLiteral("HLD") : QStringLiteral("CLR");
}

// Returns the row index, or -1 when the driver is absent. Headings are skipped because they stand
// for no driver.
int FindDriver(const TVacantList &list, int drno)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (!list[i]->group && list[i]->drno == drno)
            return int(i);
    return -1;
}

// Erasing the row also frees its entry. A heading left with no drivers under it stays until the
// next rank pass, which is why callers regroup after a removal.
bool RemoveDriver(TVacantList &list, int drno)
{
    const int i = FindDriver(list, drno);
    if (i < 0)
        return false;
    list.erase(list.begin() + i);
    return true;
}

void SortByTime(TVacantList &list)
{
    std::sort(list.begin(), list.end(), [](const auto &a, const auto &b) {
        if (a->time != b->time)
            return a->time < b->time;
        // std::sort does not keep equal elements in order, so the driver number settles ties and
        // rows do not swap places between sorts.
        return a->drno < b->drno;
    });
}

void SortByRank(TVacantList &list)
{
    std::sort(list.begin(), list.end(), [](const auto &a, const auto &b) {
        const int ka = VacantRankKey(a->subno), kb = VacantRankKey(b->subno);
        if (ka != kb)
            return ka < kb;
        if (a->time != b->time)
            return a->time < b->time;
        return a->drno < b->drno;
    });
}

// Expects a list already sorted by rank and free of headings; unsorted, a rank would get several
// headings. Keys 3, 3, 5 become heading, row, row, heading, row. Entries are moved out, so `list`
// holds empty pointers until it is replaced at the end.
void InsertHeadings(TVacantList &list)
{
    TVacantList out;
    out.reserve(list.size() + 8);
    // The starting value must differ from the first key, or the first group would get no heading.
    int prev = -2;
    for (auto &e : list) {
        const int key = VacantRankKey(e->subno);
        if (key != prev) {
            prev = key;
            auto h = std::make_unique<TVacantCar>();
            h->group = true;
            h->location = VacantRankCaption(key);
            out.push_back(std::move(h));
        }
        out.push_back(std::move(e));
    }
    list = std::move(out);
}

} // namespace

int VacantRankKey(int subno)
{
    // Index 0 and anything outside the table fall into the unknown group instead of reading past
    // the array.
    if (subno < 1 || subno >= SuburbRankCount)
        return UnknownRankKey;
    return SuburbRanks[size_t(subno)];
}

QString VacantRankCaption(int key)
{
    if (key >= 0 && key < RankNames.size())
        return RankNames[key].left(30);
    return QStringLiteral("Unknown Rank");
}

int WholeMinutesBetween(TDateTime from, TDateTime to)
{
    // Whole minutes, rounded to the millisecond first so that exact minutes
    // are not lost to the fraction.
    const double ms = std::round((to - from) * MSecsPerDay);
    // Truncation goes toward zero: 90 seconds gives 1, and 90 seconds backwards gives -1.
    return int(std::trunc(ms / 60000.0));
}

// Below an hour the age is in minutes, below a day hours and minutes, then days as well: 75 gives
// "1:15" and 1500 gives "1d 1:00". Zero and negative ages, as from clocks that differ, read "now".
QString VacantAgeText(int m)
{
    if (m <= 0)
        return QStringLiteral("now");
    if (m == 1)
        return QStringLiteral("1 Min");
    if (m < 60)
        return QStringLiteral("%1 Mins").arg(m);
    if (m < 1440)
        return QString::asprintf("%d:%.2d", m / 60, m % 60);
    return QString::asprintf("%dd %d:%.2d", m / 1440, (m % 1440) / 60, m % 60);
}

TVacantCarLists::TVacantCarLists(THost host) : m_host(std::move(host))
{
    // Without a context object there is nothing to hang a delayed sort on, and AddClear then sorts
    // at once.
    if (m_host.context)
        m_turn.SetSettle(m_host.context, [this] { ResortAndRedraw(); });
}

const TVacantList &TVacantCarLists::Shown() const
{
    // AddClear may have appended rows whose sort is still pending; settling here keeps a reader
    // from seeing them out of order.
    m_turn.Settle();
    if (vacantDate != 0)
        return advvacantCars;
    return OnlyMine() ? myvacantcars : vacantCars;
}

void TVacantCarLists::UpdateGrid()
{
    if (!Showing())
        return;
    if (m_host.updateGrid)
        m_host.updateGrid();
}

// For changes that need no sort by time: with ranks off, the rows stay in their present order.
void TVacantCarLists::RegroupAndRedraw()
{
    if (Showing() && PrefDriverRanks)
        AddDriverRanks();
    UpdateGrid();
}

void TVacantCarLists::AddClear(TdriverDetails *d)
{
    if (!d)
        return;
    // Working hours are judged by the server's day, and a driver last updated on another day is
    // not taken in as vacant.
    const TDateTime today = DayOf(ServerNow());
    if (d->drfinish != 0 && today > d->drfinish)
        return;
    if (d->drstart != 0 && d->drstart > today)
        return;
    if (d->drstart == 0 && PrefDriverOnlyValidStart)
        return;
    if (DayOf(d->drUpdated) != today)
        return;
    // Both lists are searched before either is changed. They are kept apart, each with its own
    // entry per driver, so both need the refresh.
    const int inAll = FindDriver(vacantCars, d->drNumber);
    const int inMine = FindDriver(myvacantcars, d->drNumber);
    if (inAll >= 0)
        Refresh(*vacantCars[size_t(inAll)], *d);
    if (inMine >= 0)
        Refresh(*myvacantcars[size_t(inMine)], *d);
    if (inAll < 0)
        vacantCars.push_back(LiveEntry(*d));
    if (inMine < 0 && Visible(d->drNumber))
        myvacantcars.push_back(LiveEntry(*d));
    // The lists are kept up to date even when not showing; only the sorting and drawing are saved.
    if (!Showing())
        return;
    if (m_host.context)
        m_turn.SettleLater();
    else
        ResortAndRedraw();
}

// Ranks bring their own order, so the sort by time, longest waiting first, is for the ungrouped
// view only.
void TVacantCarLists::ResortAndRedraw()
{
    if (!Showing())
        return;
    if (PrefDriverRanks) {
        AddDriverRanks();
    } else {
        SortByTime(vacantCars);
        SortByTime(myvacantcars);
    }
    UpdateGrid();
}

void TVacantCarLists::RemoveClear(TdriverDetails *d)
{
    if (!d)
        return;
    // Two separate statements on purpose: joined directly with ||, a hit in the first list would
    // skip the removal from the second.
    const bool a = RemoveDriver(vacantCars, d->drNumber);
    const bool b = RemoveDriver(myvacantcars, d->drNumber);
    if ((a || b) && Showing()) {
        if (PrefDriverRanks)
            AddDriverRanks();
        UpdateGrid();
    }
}

void TVacantCarLists::MyVacantDriversAdd(TdriverDetails *d)
{
    if (!d || !Showing())
        return;
    // The user's own list stays a subset of the full one: a driver must already be in vacantCars
    // and is not added twice.
    if (FindDriver(vacantCars, d->drNumber) < 0 || FindDriver(myvacantcars, d->drNumber) >= 0)
        return;
    if (Visible(d->drNumber))
        myvacantcars.push_back(LiveEntry(*d));
    RegroupAndRedraw();
}

void TVacantCarLists::RefigureClear()
{
    if (!Showing())
        return;
    myvacantcars.clear();
    // The numbers are copied first because each MyVacantDriversAdd can lead to a regrouping that
    // reorders vacantCars, which would break a loop running over it.
    std::vector<int> numbers;
    for (const auto &e : vacantCars)
        numbers.push_back(e->drno);
    for (int drno : numbers)
        if (TdriverDetails *d = DriverListHandler ? DriverListHandler->GetDriverDetails(drno) : nullptr)
            MyVacantDriversAdd(d);
}

// Takes the driver out of the user's own list only. It returns straight after the erase, since the
// regrouping can change the list under the loop.
void TVacantCarLists::CheckMyVacantDrivers(int drno)
{
    for (size_t i = 0; i < myvacantcars.size(); ++i)
        if (myvacantcars[i]->drno == drno) {
            myvacantcars.erase(myvacantcars.begin() + long(i));
            RegroupAndRedraw();
            return;
        }
}

void TVacantCarLists::VacantCarLoadDate(TDateTime day)
{
    if (!Showing())
        return;
    // Must be set before the scan below, which reads the day from it. When the lists are not
    // showing, the mode does not change at all.
    vacantDate = day;
    if (m_host.setHeading) {
        if (day == 0)
            m_host.setHeading(QStringLiteral("Vacant Cars"));
        else
            m_host.setHeading(QStringLiteral("Vacant Cars for - ")
                              + FormatDateTime(UsaSettings ? QStringLiteral("m/d") : QStringLiteral("d/m"), day));
    }
    if (day != 0) {
        ScanAdvancedJobs();
        if (PrefDriverRanks)
            AddDriverRanks();
    } else {
        UpdateGrid();
    }
}

// Tells whether a job keeps its driver from being free on day D, with T as today. For a later day
// only jobs of that day count. For today, a job counts when due within 30 minutes or overdue: at
// 14:00 one for 14:30 counts and one for 14:31 does not. For a past day, every job with a time_a
// counts.
bool TVacantCarLists::CountsOn(const TListJob &job, TDateTime D, TDateTime T, TDateTime now) const
{
    if (job.time_a == 0)
        return false;
    if (D > T)
        return DayOf(job.time) == D;
    if (D == T)
        return WholeMinutesBetween(now, job.time) <= 30;
    return true;
}

std::unique_ptr<TVacantCar> TVacantCarLists::DateEntry(const TdriverDetails &d, bool today) const
{
    auto e = std::make_unique<TVacantCar>();
    e->drno = d.drNumber;
    e->despno = QString(d.despno).left(5);
    e->time = d.drClearTime > 0 ? d.drClearTime : d.drUpdated;
    e->stat = QStringLiteral("CLR");
    e->comp = d.drClearComp;
    // The present place and rank mean something only for today; for another day they are not
    // filled in.
    if (today) {
        e->location = d.drlocation.left(30);
        e->subno = d.drClearSub;
    }
    return e;
}

void TVacantCarLists::ScanAdvancedJobs()
{
    if (!DriverListHandler)
        return;
    const TDateTime now = Now();
    const TDateTime T = DayOf(now);
    const TDateTime D = DayOf(vacantDate);
    auto &roster = DriverListHandler->driverList;
    // drTempCount sits on the shared driver records, so it must be cleared before counting or an
    // earlier scan's jobs would still make drivers look occupied.
    for (const auto &d : roster)
        d->drTempCount = 0;
    advvacantCars.clear();
    if (JobListHandler) {
        for (const auto &row : JobListHandler->_activeJobList) {
            const TListJob &j = *row;
            if (j.drno > 0 && CountsOn(j, D, T, now))
                if (TdriverDetails *d = DriverListHandler->GetDriverDetails(j.drno))
                    ++d->drTempCount;
        }
    }
    const bool mine = OnlyMine();
    for (const auto &dp : roster) {
        const TdriverDetails &d = *dp;
        if (!d.visible || !DriverListHandler->IsOnMyChannel(&d))
            continue;
        if (mine && !Visible(d.drNumber))
            continue;
        // For today, a driver must also have been updated today; a later day has no such test.
        if (D == T && DayOf(d.drUpdated) != T)
            continue;
        if (d.drTempCount == 0)
            advvacantCars.push_back(DateEntry(d, D == T));
    }
    if (PrefDriverRanks && Showing())
        AddDriverRanks();
    UpdateGrid();
}

void TVacantCarLists::AdvancedClear(TdriverDetails *dd)
{
    if (!dd || !Showing())
        return;
    const TDateTime now = Now();
    const TDateTime T = DayOf(now);
    const TDateTime D = DayOf(vacantDate);
    // Working dates are compared with the chosen day, not with today, and 0 again means no limit.
    if (dd->drfinish != 0 && D > dd->drfinish)
        return;
    if (dd->drstart != 0 && dd->drstart > D)
        return;
    if (!dd->visible)
        return;
    if (OnlyMine() && !Visible(dd->drNumber))
        return;
    const int at = FindDriver(advvacantCars, dd->drNumber);
    if (at >= 0) {
        TVacantCar &e = *advvacantCars[size_t(at)];
        e.location = D == T ? dd->drlocation.left(30) : QString();
        // Number 0 lies outside the rank table, so on another day the row falls into the unknown
        // group.
        e.subno = D == T ? dd->drClearSub : 0;
        e.comp = dd->drClearComp;
        e.stat = QStringLiteral("CLR");
        RegroupAndRedraw();
        return;
    }
    // For today, a driver who still has a job that counts is not added.
    if (D == T && JobListHandler) {
        for (const auto &row : JobListHandler->_activeJobList)
            if (row->drno == dd->drNumber && CountsOn(*row, D, T, now))
                return;
    }
    advvacantCars.push_back(DateEntry(*dd, D == T));
    RegroupAndRedraw();
}

void TVacantCarLists::RemoveAdvancedClear(TdriverDetails *dd)
{
    if (!dd || !Showing())
        return;
    if (RemoveDriver(advvacantCars, dd->drNumber)) {
        if (PrefDriverRanks)
            AddDriverRanks();
        UpdateGrid();
    }
}

void TVacantCarLists::RankPass()
{
    if (!Showing())
        return;
    // A pass that is already running is not entered again; the request is handed back to
    // AddDriverRanks.
    if (m_passRunning) {
        AddDriverRanks();
        return;
    }
    m_passRunning = true;
    ++rankPasses;
    // Old headings go first, so that repeated passes do not pile them up and the sort sees drivers
    // only.
    for (TVacantList *l : {&vacantCars, &myvacantcars, &advvacantCars})
        l->erase(std::remove_if(l->begin(), l->end(), [](const auto &e) { return e->group; }), l->end());
    // Grouping applies to the live mode and to today. For another day the headings are removed and
    // the rows keep their order.
    if (vacantDate == 0 || DayOf(vacantDate) == DayOf(Now())) {
        for (TVacantList *l : {&vacantCars, &myvacantcars, &advvacantCars}) {
            SortByRank(*l);
            InsertHeadings(*l);
        }
    }
    // Cleared before the redraw, so that a pass requested from there is not taken for a nested
    // one.
    m_passRunning = false;
    // The headings change the row count: bring the grid to the list.
    UpdateGrid();
}
