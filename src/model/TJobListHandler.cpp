/*
 * Takes pushed events for the active and the completed job list and keeps rows, lookups, listeners
 * and counts in step. A push enters through one of the two push handlers, which pass it to Insert,
 * Delete, Clear or Refreshed with the List it concerns. A stored row's Held entry remembers what
 * it added to the driver and day counts, so Apply and Tally can take off exactly that. Notify may
 * run listeners that set off further events, so code that needs the row afterwards looks it up
 * again by key.
 */
#include "model/TJobListHandler.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/LoginValues.h"
#include "core/Preferences.h"
#include "core/ShellServices.h"
#include "core/XmlHelpers.h"

#include <algorithm>
#include <cmath>
#include <limits>

std::array<TDateTime, DriverTableSize> DriverStartTimes{};
TJobListHandler *JobListHandler = nullptr;

namespace {

// Bits, since one row can feed two counters: a picked-up job carries KAlloc and KPicked, 2 + 4 =
// 6, and Apply raises both.
enum ShareKind : quint8 { KPre = 1, KAlloc = 2, KPicked = 4, KDone = 8 };

// The handler that registered ReserviceJobs with the shell services.
TJobListHandler *reserviceOwner = nullptr;

bool IsToday(TDateTime t, TDateTime today)
{
    // A time of 0 is unset; with today 46200, a t of 46200.35 matches.
    return t > 0 && std::floor(t) == today;
}

void KeepEarliestToday(TDateTime &entry, TDateTime t, TDateTime today)
{
    // Relies on the caller passing a t of today. An unset entry, a later one or one from an
    // earlier day gives way; 8:00 today stays when t is 9:30 today.
    if (entry == 0 || entry > t || std::floor(entry) < today)
        entry = t;
}

bool ValidDriver(int drno)
{
    return drno >= 1 && drno < DriverTableSize;
}

} // namespace

// Counts a notification under way, so that listener removals during it only
// mark the registration; the list is compacted when the last walk ends.
class TJobListHandler::WalkGuard {
public:
    explicit WalkGuard(Listeners &l) : l(l) { ++l.walking; }
    ~WalkGuard()
    {
        // Nested walks share the counter and the last to end compacts, because moving entries
        // earlier would shift the indexes an outer walk still uses. With live 1, 0, 1 the third
        // entry moves to place 1.
        if (--l.walking == 0 && l.dirty) {
            size_t to = 0;
            for (size_t i = 0; i < l.items.size(); ++i) {
                if (!l.live[i])
                    continue;
                l.items[to] = l.items[i];
                l.live[to] = true;
                ++to;
            }
            l.items.resize(to);
            l.live.resize(to);
            l.dirty = false;
        }
    }
    WalkGuard(const WalkGuard &) = delete;
    WalkGuard &operator=(const WalkGuard &) = delete;

private:
    Listeners &l;
};

TJobListHandler::TJobListHandler()
    : _activeJobList(active.rows), _completedJobList(done.rows)
{
    done.completed = true;
    countedDay = Today();
    // The callback holds this, so the destructor must withdraw it. If a newer handler has taken
    // the registration over, reserviceOwner keeps the older one's destructor from clearing it.
    reserviceOwner = this;
    ShellServices.onReserviceJobs = [this] { ReserviceJobs(); };
}

TJobListHandler::~TJobListHandler()
{
    if (reserviceOwner == this) {
        ShellServices.onReserviceJobs = nullptr;
        reserviceOwner = nullptr;
    }
    if (JobListHandler == this)
        JobListHandler = nullptr;
}

quint64 TJobListHandler::Key(int book, int bday)
{
    // Each half goes through quint32 first, so a negative bday cannot spread its sign bits over
    // the book half. Book 5 and bday 7 give 5 * 4294967296 + 7 = 21474836487.
    return (quint64(quint32(book)) << 32) | quint32(bday);
}

TListJob *TJobListHandler::GetJob(int jobno, int jobdate) const
{
    if (jobno == 0 || jobdate == 0)
        return nullptr;
    const quint64 key = Key(jobno, jobdate);
    if (TListJob *row = active.where.Find(key))
        return row;
    return done.where.Find(key);
}

TListJob *TJobListHandler::GetActiveJob(int jobno, int jobdate) const
{
    if (jobno == 0 || jobdate == 0)
        return nullptr;
    return active.where.Find(Key(jobno, jobdate));
}

// ---------------------------------------------------------------------------
// Listeners

void TJobListHandler::Add(Listeners &l, pHandler handler, void *data)
{
    l.items.push_back(TJobListItem{handler, data});
    l.live.push_back(true);
}

void TJobListHandler::Remove(Listeners &l, pHandler handler, void *data)
{
    for (size_t i = 0; i < l.items.size(); ++i) {
        if (!l.live[i] || l.items[i].handler != handler || l.items[i].data != data)
            continue;
        // During a walk the entry keeps its place, so the walk's index stays right, and live false
        // stops it from being called. Outside a walk it goes at once.
        if (l.walking > 0) {
            l.live[i] = false;
            l.dirty = true;
        } else {
            l.items.erase(l.items.begin() + qsizetype(i));
            l.live.erase(l.live.begin() + qsizetype(i));
        }
        return;
    }
}

void TJobListHandler::Notify(List &list, int action, int book, int bday, TListJob *item)
{
    Listeners &l = list.listeners;
    WalkGuard guard(l);
    // registrations added meanwhile lie past this end and miss this event
    const size_t end = l.items.size();
    for (size_t i = 0; i < end; ++i) {
        if (!l.live[i])
            continue;
        // A copy, because the handler may register listeners and so make items reallocate.
        const TJobListItem it = l.items[i];
        if (it.handler)
            it.handler(action, it.data, book, bday, item);
    }
}

void TJobListHandler::Replay(List &list, pHandler handler, void *data)
{
    if (!handler)
        return;
    handler(2, data, 0, 0, nullptr);
    if (!list.completed)
        handler(3, data, 0, 0, nullptr);
    // A few rows ahead are fetched while the listener handles one: the walk
    // does not wait on memory once per row.
    constexpr size_t ahead = 8;
    for (size_t i = 0; i < list.rows.size(); ++i) {
        if (i + ahead < list.rows.size())
            __builtin_prefetch(list.rows[i + ahead].get());
        TListJob *row = list.rows[i].get();
        handler(0, data, row->book, row->bday, row);
    }
    if (!list.completed)
        handler(4, data, 0, 0, nullptr);
}

void TJobListHandler::AddJobListHandler(pHandler handler, void *data, bool refreshme)
{
    Add(active.listeners, handler, data);
    if (refreshme)
        Replay(active, handler, data);
}

void TJobListHandler::AddCompletedJobListHandler(pHandler handler, void *data, bool refreshme)
{
    Add(done.listeners, handler, data);
    if (refreshme)
        Replay(done, handler, data);
}

void TJobListHandler::RemoveJobListHandler(pHandler handler, void *data)
{
    Remove(active.listeners, handler, data);
}

void TJobListHandler::RemoveCompletedJobListHandler(pHandler handler, void *data)
{
    Remove(done.listeners, handler, data);
}

static int LiveCount(const std::vector<bool> &live)
{
    return int(std::count(live.begin(), live.end(), true));
}

bool TJobListHandler::ActiveListLoaded() const { return active.mark > 0 && !active.refreshing; }

bool TJobListHandler::CompletedListLoaded() const { return done.mark > 0 && !done.refreshing; }

int TJobListHandler::ListenerCount() const
{
    return LiveCount(active.listeners.live);
}

int TJobListHandler::CompletedListenerCount() const
{
    return LiveCount(done.listeners.live);
}

// ---------------------------------------------------------------------------
// Counters

bool TJobListHandler::PassesDayTest(const TListJob &job) const
{
    // A time that is no number fails both comparisons. The limit is countedDay and not the clock,
    // so shares rest on one day until CheckCounterDay recounts: with countedDay 46200, 46200.9
    // passes and 46201.0 does not.
    const TDateTime day = std::floor(job.time);
    if (driverCounterDate > 0)
        return day == std::floor(driverCounterDate);
    return day <= countedDay;
}

TJobListHandler::Share TJobListHandler::ShareOf(const List &list, const TListJob &job) const
{
    Share s;
    if (!PassesDayTest(job))
        return s;
    if (list.completed) {
        s.kinds = KDone;
    } else {
        if (job.mobstat == u'F' || job.boxstat.str() == QLatin1String("B"))
            return s;
        if (job.time_a == 0)
            s.kinds = KPre;
        else
            s.kinds = KAlloc | (job.time_p > 0 ? KPicked : 0);
    }
    // Numbers outside the table are left out, since Apply uses them as indexes. The six places
    // hold drno and the five mdrno entries; a number named twice is entered, and counted, twice.
    if (ValidDriver(job.drno))
        s.drivers[s.count++] = qint16(job.drno);
    for (int i = 1; i <= 5; ++i)
        if (ValidDriver(job.mdrno[i]))
            s.drivers[s.count++] = qint16(job.mdrno[i]);
    return s;
}

void TJobListHandler::Apply(const Share &share, int sign)
{
    if (!share.kinds)
        return;
    for (int i = 0; i < share.count; ++i) {
        TDriverJobCounts &c = driverCounters[size_t(share.drivers[size_t(i)])];
        if (share.kinds & KPre)
            c.preAllocated += sign;
        if (share.kinds & KAlloc)
            c.allocated += sign;
        if (share.kinds & KPicked)
            c.pickedUp += sign;
        if (share.kinds & KDone)
            c.completed += sign;
    }
}

void TJobListHandler::Tally(List &list, Held &held, int sign)
{
    // The answer and the day are remembered with the row. Taking it off later uses them, even if
    // the row or the settings have changed since.
    if (sign > 0) {
        const TListJob &j = *held.row;
        held.counted = !NotCountedServiceList.contains(j.rate.str()) && j.countThisCompany();
        // A NaN key would break the map's ordering, so such a row is filed under infinity, after
        // every real day.
        held.countedOn = std::isnan(j.time) ? std::numeric_limits<double>::infinity() : std::floor(j.time);
    }
    if (!held.counted)
        return;
    const auto it = list.countedByDay.try_emplace(held.countedOn, 0).first;
    it->second += sign;
    if (it->second == 0)
        list.countedByDay.erase(it);
    if (sign < 0)
        held.counted = false;
}

QString TJobListHandler::CountSettings()
{
    QString s = QString::number(CompanyCount) + u'|' + QString::number(CountCompanyCount);
    for (const int c : CountCompanyIndexes)
        s += u'|' + QString::number(c);
    // The number of entries first: no entries and one empty entry differ.
    s += u'|' + QString::number(NotCountedServiceList.size());
    // The length before each name keeps a separator inside a name from blurring two lists: AB and
    // C give |2|2:AB|1:C.
    for (const QString &service : NotCountedServiceList)
        s += u'|' + QString::number(service.size()) + u':' + service;
    return s;
}

const TJobListHandler::TDayCounts &TJobListHandler::CountedByDay(bool completed)
{
    const QString settings = CountSettings();
    // countedSettings starts empty and CountSettings does not return an empty string, so the first
    // call counts afresh. Both lists are recounted because they share this one record of the
    // settings.
    if (settings != countedSettings) {
        countedSettings = settings;
        for (List *list : {&active, &done}) {
            list->countedByDay.clear();
            for (auto &[key, held] : list->index) {
                held.counted = false;
                Tally(*list, held, +1);
            }
        }
    }
    return completed ? done.countedByDay : active.countedByDay;
}

void TJobListHandler::ResetDriverCounters(TDateTime d)
{
    driverCounters.fill(TDriverJobCounts());
    // Both day fields are set before the loop because ShareOf reads them through PassesDayTest.
    // Old shares are overwritten, not taken off, as the counters start from 0 again.
    driverCounterDate = d;
    countedDay = Today();
    for (List *list : {&active, &done}) {
        for (auto &[key, held] : list->index) {
            held.share = ShareOf(*list, *held.row);
            Apply(held.share, +1);
        }
    }
}

void TJobListHandler::CheckCounterDay(TDateTime today)
{
    if (today != countedDay)
        ResetDriverCounters(driverCounterDate);
}

// ---------------------------------------------------------------------------

void TJobListHandler::ReserviceJobs()
{
    for (const auto &row : active.rows)
        row->ReService();
    for (const auto &row : done.rows)
        row->ReService();
}

void TJobListHandler::NoteDriverStartTimes(const TListJob &job)
{
    NoteDriverStartTimes(job, Today());
}

void TJobListHandler::NoteDriverStartTimes(const TListJob &job, TDateTime today)
{
    if (job.drno <= 0)
        return;
    if (ValidDriver(job.drno))
        for (const TDateTime t : {job.time_ap, job.time_p, job.time_c})
            if (IsToday(t, today))
                KeepEarliestToday(DriverStartTimes[size_t(job.drno)], t, today);
    if (ValidDriver(job.drno2))
        for (const TDateTime t : {job.time_ap, job.time_p})
            if (IsToday(t, today))
                KeepEarliestToday(DriverStartTimes[size_t(job.drno2)], t, today);
}

bool TJobListHandler::OnMyChannels(const TListJob &job)
{
    return job.company >= 0 && job.company < ChannelViewCompanies && job.servarea >= 0 &&
           job.servarea <= ChannelViewMaxArea && MyChannelServAreas[job.company][job.servarea];
}

// ---------------------------------------------------------------------------
// Pushed events

void TJobListHandler::Insert(List &list, const pugi::xml_node &row)
{
    const TDateTime today = Today();
    // Before any share is worked out: after midnight the old rows must be recounted, or old and
    // new shares would rest on different days.
    CheckCounterDay(today);
    auto j = std::make_unique<TListJob>(row, 0, today);
    // A row whose key cannot be a job (no number, no day, or a day that is no
    // date) is not stored: nothing could find, show or act on it.
    if (j->book <= 0 || j->bday <= 0 || DayNumberToDate(j->bday) == 0)
        return;
    NoteDriverStartTimes(*j, today);
    const int book = j->book;
    const int bday = j->bday;
    const quint64 key = Key(book, bday);
    auto found = list.index.find(key);

    if (found == list.index.end()) {
        TListJob *r = j.get();
        list.rows.push_back(std::move(j));
        ++list.rowsSerial;
        // The current mark lets the row pass the sweep in Refreshed. Lookups and counters are
        // complete before Notify, so listeners already find the job.
        Held held{r, ShareOf(list, *r), list.mark};
        Apply(held.share, +1);
        Tally(list, held, +1);
        list.index.emplace(key, held);
        list.where.Insert(key, r);
        if (!list.completed) {
            if (ShellServices.HasLiveMap() && OnMyChannels(*r))
                ShellServices.PlotJob(*r);
            Notify(list, 0, book, bday, r);
            ShellServices.RefreshDriverStatus();
        } else {
            // Told before Notify, as a listener may set off a removal that frees r.
            if (AddCompleted)
                AddCompleted(r->drno, r->chg);
            Notify(list, 0, book, bday, r);
        }
        return;
    }

    // Stamped before the listeners run, so that a sweep one of them sets off spares this row.
    found->second.mark = list.mark;
    int oldDriver = 0;
    Money oldCharge;
    if (!list.completed) {
        found->second.row->AssignPushed(*j);
        if (ShellServices.HasLiveMap() && OnMyChannels(*j))
            ShellServices.PlotJob(*j);
        Notify(list, 5, book, bday, j.get());
    } else {
        Notify(list, 5, book, bday, j.get());
    }
    // listeners may have run events meanwhile: find the row again
    found = list.index.find(key);
    // The job was removed meanwhile, and that removal already took its counts and charge off.
    if (found == list.index.end())
        return;
    Held &held = found->second;
    if (list.completed) {
        // Read after Notify, right before the overwrite: a nested push may have replaced the row
        // and reported its charges, so earlier values could be taken off twice.
        oldDriver = held.row->drno;
        oldCharge = held.row->chg;
        held.row->AssignPushed(*j);
    }
    // Off by the stored share, on by a fresh one. An allocated job now picked up by the same
    // driver goes from kinds 2 to 6: allocated ends unchanged, pickedUp rises by 1.
    Apply(held.share, -1);
    held.share = ShareOf(list, *held.row);
    Apply(held.share, +1);
    // Off the day it was filed under, then filed anew: a counted row moved from 46200.5 to 46201.2
    // lowers 46200 and raises 46201.
    Tally(list, held, -1);
    Tally(list, held, +1);
    if (!list.completed) {
        ShellServices.RefreshDriverStatus();
    } else if (AddCompleted) {
        const int newDriver = held.row->drno;
        const Money newCharge = held.row->chg;
        // Two calls because the driver may change: driver 12 at 30 replaced by driver 15 at 35
        // gives 12 minus 30 and 15 plus 35.
        AddCompleted(oldDriver, -oldCharge);
        AddCompleted(newDriver, newCharge);
    }
}

void TJobListHandler::RemoveRow(List &list, int book, int bday)
{
    const quint64 key = Key(book, bday);
    auto found = list.index.find(key);
    if (found == list.index.end())
        return;
    if (!list.completed && ShellServices.HasLiveMap())
        ShellServices.UnPlotJob(*found->second.row, false);
    // The row is still stored here, so GetJob finds it for listeners. One of them may remove it,
    // hence the second lookup before anything is taken off.
    Notify(list, 1, book, bday, nullptr);
    found = list.index.find(key);
    if (found == list.index.end())
        return;
    TListJob *r = found->second.row;
    Apply(found->second.share, -1);
    Tally(list, found->second, -1);
    const int driver = r->drno;
    const Money charge = r->chg;
    list.index.erase(found);
    list.where.Erase(key);
    // The lookups have lost the key by now; erasing the unique_ptr frees the row and moves later
    // rows down one place.
    const auto pos = std::find_if(list.rows.begin(), list.rows.end(),
                                  [r](const std::unique_ptr<TListJob> &p) { return p.get() == r; });
    if (pos != list.rows.end())
        list.rows.erase(pos);
    ++list.rowsSerial;
    if (!list.completed)
        ShellServices.RefreshDriverStatus();
    else if (AddCompleted)
        AddCompleted(driver, -charge);
}

void TJobListHandler::Delete(List &list, const pugi::xml_node &row)
{
    const int book = GetAttrInt(row, "book");
    const int bday = GetAttrInt(row, "bday");
    if (book == 0)
        return;
    RemoveRow(list, book, bday);
}

void TJobListHandler::Clear(List &list)
{
    Notify(list, 2, 0, 0, nullptr);
    TRows rows;
    // The list is emptied first, yet the rows live in the local vector until the end, since
    // AddCompleted needs their drivers and charges.
    rows.swap(list.rows);
    ++list.rowsSerial;
    // The driver counters serve both lists, so each share is taken off; countedByDay belongs to
    // this list and can be cleared whole.
    for (auto &[key, held] : list.index)
        Apply(held.share, -1);
    list.index.clear();
    list.countedByDay.clear();
    list.where.Clear();
    if (list.completed && AddCompleted)
        for (const auto &r : rows)
            AddCompleted(r->drno, -r->chg);
    // rows are freed here
}

void TJobListHandler::Refreshed(List &list)
{
    if (!list.refreshing)
        return;
    list.refreshing = false;
    // rows not sent again since "refreshing" have gone on the server
    std::vector<std::pair<int, int>> gone;
    // Keys are collected first because RemoveRow changes rows and runs listeners. If "refreshing"
    // raised mark from 3 to 4, rows sent again carry 4 and those still at 3 go.
    for (const auto &r : list.rows) {
        const auto it = list.index.find(Key(r->book, r->bday));
        if (it != list.index.end() && it->second.mark != list.mark)
            gone.emplace_back(r->book, r->bday);
    }
    for (const auto &[book, bday] : gone)
        RemoveRow(list, book, bday);
}

void TJobListHandler::JobListPushHandler(int func, const pugi::xml_node &item)
{
    struct Busy {
        bool &flag;
        explicit Busy(bool &f) : flag(f) { flag = true; }
        ~Busy() { flag = false; }
    } busyGuard(busy);

    switch (func) {
    case 0:
        Insert(active, item.first_child());
        break;
    case 1:
        Delete(active, item.first_child());
        break;
    case 2:
        Clear(active);
        break;
    case 3:
        active.refreshing = true;
        // Rows stay in place during the replay; those sent again get the new mark in Insert.
        ++active.mark;
        break;
    case 4: {
        // without an item the link is closing the list: no sweep, no check list
        if (!item) {
            active.refreshing = false;
            break;
        }
        Refreshed(active);
        if (!PrefDespatcherCheckList)
            break;
        for (const auto &r : active.rows) {
            // One matching row is enough, and leaving the loop at once means no iterator is used
            // after the call.
            if (r->bflags.str().contains(u'D') && r->drno > 0 && r->time_a > 0) {
                ShellServices.ShowDespatcherCheckList();
                break;
            }
        }
        break;
    }
    default:
        break;
    }
}

void TJobListHandler::CompletedListPushHandler(int func, const pugi::xml_node &item)
{
    switch (func) {
    case 0:
        Insert(done, item.first_child());
        break;
    case 1:
        Delete(done, item.first_child());
        break;
    case 2:
        Clear(done);
        break;
    case 3:
        done.refreshing = true;
        ++done.mark;
        break;
    case 4:
        // Without an item the replay ends without a sweep, so rows not sent again stay.
        if (!item)
            done.refreshing = false;
        else
            Refreshed(done);
        break;
    default:
        break;
    }
}

void JobListPushHandler(int func, pugi::xml_node item, int)
{
    if (JobListHandler)
        JobListHandler->JobListPushHandler(func, item);
}

void CompletedListPushHandler(int func, pugi::xml_node item, int)
{
    if (JobListHandler)
        JobListHandler->CompletedListPushHandler(func, item);
}
