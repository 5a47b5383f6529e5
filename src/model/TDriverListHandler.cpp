/*
 * Keeps driver records current from pushed list frames and answers look-ups by number, display
 * number, zone and channel. driverList owns the records; DriverTable and the zone maps in channels
 * hold plain pointers to them. The pushed handlers find a record through the global
 * DriverListHandler, write its fields and then, where needed, update the live map, the
 * available-driver count or the listeners. Until NewDriverListHandler has run they find no driver
 * and change no record. Channel membership comes from the "mydrvs" list, whose replay is
 * reconciled when it ends.
 */
#include "model/TDriverListHandler.h"

#include "core/Format.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/ShellServices.h"
#include "core/Suburbs.h"
#include "core/TDListComms.h"
#include "core/Trace.h"
#include "core/XmlHelpers.h"
#include "core/ZoneTables.h"
#include "model/TJobListHandler.h"

#include <cmath>

TDriverListHandler *DriverListHandler = nullptr;
std::array<TdriverDetails *, MaxDriverNumber + 1> DriverTable{};
bool DriverListsRefreshing = false;

namespace {

// Owns the handler; DriverListHandler is only a plain pointer to the same object, so it must never
// be deleted through that pointer.
std::unique_ptr<TDriverListHandler> g_handler;

// Pads to four digits, so driver 12 becomes "0012". The zone maps and the replay bookkeeping both
// depend on this exact form.
QString ChannelKey(int drno)
{
    return Format("%.4d", drno);
}

bool SameText(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A replay of a driver list sets DriverListsRefreshing from its start (3)
// to its end (4); true for a frame that carries a row (0).
bool RowFrame(int func)
{
    if (func == 3)
        DriverListsRefreshing = true;
    else if (func == 4)
        DriverListsRefreshing = false;
    return func == 0;
}

TdriverDetails *Driver(int drno)
{
    return DriverListHandler ? DriverListHandler->GetDriverDetails(drno) : nullptr;
}

bool UpdatedToday(const TdriverDetails &d)
{
    return std::floor(d.drUpdated) == std::floor(ServerNow());
}

// Repeats the last known count, to have the available drivers redrawn when their details changed
// but their number did not.
void RefreshAvailable()
{
    ShellServices.RefreshAvailableDrivers(ShellServices.lastDriverCount());
}

// Draws, moves or removes the driver's marker on the live map, when there is one.
void UpdateLiveMap(TdriverDetails &d)
{
    if (!ShellServices.HasLiveMap())
        return;
    // Status 4 is what DriverLogonListHandler sets for a driver reported with lon 0; his marker
    // goes whatever his position or update time.
    if (d.drloggedon == 4) {
        ShellServices.DeleteDriver(d.drNumber);
        return;
    }
    // A latitude of 0 means no position is known. In that case, or when the last update is from
    // another day, the map is left as it is: a marker is neither drawn nor removed.
    if (d.drlat == 0 || !UpdatedToday(d))
        return;
    // DriverListHandler is used without a test here, because callers obtain the record through
    // Driver(), which yields null when there is no handler.
    if (!ShellServices.ShowAllDrivers() && !DriverListHandler->IsOnMyChannel(&d))
        ShellServices.DeleteDriver(d.drNumber);
    else
        ShellServices.SetDriverLocation(d.drNumber, d.drlat, d.drlong, d.drname, d.drgpsupdated, d.drJobs == 0);
}

// Joins zone and driver key, as in "3/0012", because one driver may be listed in several zones and
// each of those rows has to be tracked by itself.
QString ResentKey(int zone, const QString &key)
{
    return QString::number(zone) + QLatin1Char('/') + key;
}

// The record is on some channel list.
bool OnAnyChannel(const TDriverListHandler &h, const QString &key)
{
    for (const auto &zone : h.channels)
        if (zone.contains(key))
            return true;
    return false;
}

} // namespace

TDriverListHandler::TDriverListHandler() = default;
TDriverListHandler::~TDriverListHandler() = default;

TDriverListHandler *NewDriverListHandler()
{
    // The table and the global pointer are emptied before the old handler is replaced, since
    // replacing it frees the records they point to. During the change look-ups find nothing
    // instead of reaching freed memory.
    DriverTable.fill(nullptr);
    DriverListsRefreshing = false;
    DriverListHandler = nullptr;
    g_handler = std::make_unique<TDriverListHandler>();
    DriverListHandler = g_handler.get();
    ConnectJobListsToDrivers();
    return DriverListHandler;
}

void ConnectJobListsToDrivers()
{
    // The hook reads the global each time it is called and captures no handler, so it stays valid
    // after NewDriverListHandler has put another one in place.
    if (JobListHandler)
        JobListHandler->AddCompleted = [](int drno, Money amount) {
            if (DriverListHandler)
                DriverListHandler->AddCompleted(drno, amount);
        };
}

bool TDriverListHandler::AddDriver(std::unique_ptr<TdriverDetails> driver)
{
    // The table holds drivers 1..9999 only; others could never be looked up.
    if (!driver || driver->drNumber < 1 || driver->drNumber > MaxDriverNumber)
        return false;
    // The pointer is taken before the move, which leaves driver empty. If a number occurs twice,
    // the later record takes the slot; the earlier one stays in driverList, where the walks over
    // the list still meet it.
    DriverTable[size_t(driver->drNumber)] = driver.get();
    driverList.push_back(std::move(driver));
    return true;
}

void TDriverListHandler::AddDriverListHandler(pDriverListHandler handler, void *data)
{
    // Registrations are shared objects, so that a notification in progress can hold on to one that
    // is removed from the list meanwhile.
    auto item = std::make_shared<TDriverHandlerListItem>();
    item->handler = handler;
    item->data = data;
    listeners.push_back(std::move(item));
}

// Takes out the first matching pair only; a pair that was added twice needs two removals.
void TDriverListHandler::RemoveDriverListHandler(pDriverListHandler handler, void *data)
{
    for (auto it = listeners.begin(); it != listeners.end(); ++it)
        if ((*it)->handler == handler && (*it)->data == data) {
            (*it)->removed = true;
            // The mark set just before reaches a notification walk already running on its own copy
            // of the list. The erase invalidates the iterator, so the loop must end here.
            listeners.erase(it);
            return;
        }
}

void TDriverListHandler::NotifyListeners(TdriverDetails *item, bool latlongchanged)
{
    if (!item)
        return;
    // The registrations of the moment of the event, each called once; one
    // removed during the walk is not called, one added during it misses
    // this event.
    const auto snapshot = listeners;
    for (const auto &l : snapshot)
        if (!l->removed && l->handler)
            l->handler(l->data, item, latlongchanged);
}

// The record stays owned by driverList, so callers must not delete it. The range test comes before
// the conversion to an unsigned index, and a number in range without a driver gives null as well.
TdriverDetails *TDriverListHandler::GetDriverDetails(int drno) const
{
    if (drno < 1 || drno > MaxDriverNumber)
        return nullptr;
    return DriverTable[size_t(drno)];
}

QString TDriverListHandler::GetDriverName(int drno) const
{
    const TdriverDetails *d = GetDriverDetails(drno);
    return d ? d->drname.str() : QString();
}

// Reads drAvailable, which is a different flag from the visible one that the "mydrvs" list sets
// and CountVisibleDrivers counts.
bool TDriverListHandler::GetDriverVisible(int drno) const
{
    const TdriverDetails *d = GetDriverDetails(drno);
    return d && d->drAvailable;
}

// A display number whose numeric value equals the driver number is shown as the plain number.
// Otherwise the display text is used if there is one. An unknown driver still gets the number that
// was passed in, so the result is never empty.
QString TDriverListHandler::GetDriverDisplayNumber(int drno) const
{
    const TdriverDetails *d = GetDriverDetails(drno);
    if (d && d->despnono == d->drNumber)
        return QString::number(d->drNumber);
    if (d && !d->despno.isEmpty())
        return d->despno;
    return QString::number(drno);
}

namespace {
// Returns 0 for text that does not begin with a digit, such as "A7" or "-5"; GetDriverNumber takes
// 0 as a sign to compare the text instead.
int DisplayNumberValue(const QString &text)
{
    if (text.isEmpty() || text.at(0).unicode() < '0' || text.at(0).unicode() > '9')
        return 0;
    return ReadIntDef(text, 0);
}
} // namespace

int TDriverListHandler::GetDriverNumber(const QString &despno) const
{
    if (despno.isEmpty())
        return 0;
    const int n = DisplayNumberValue(despno);
    for (const auto &d : driverList) {
        const int m = DisplayNumberValue(d->despno);
        // Two numeric forms are compared by value, so "0012" finds a driver shown as "12". If
        // either is not a positive number, the texts must agree apart from case. The first match
        // in load order wins.
        const bool match = (n > 0 && m > 0) ? n == m : SameText(d->despno, despno);
        if (match)
            return d->drNumber;
    }
    return 0;
}

TdriverDetails *TDriverListHandler::ValidateDriverNumber(const QString &drno) const
{
    const QString text = drno.trimmed();
    if (text.isEmpty())
        return nullptr;
    const int v = ReadIntDef(text, 0);
    // A number in range is settled by the table alone: typing 12 gives null when there is no
    // driver 12, even if another driver's display number is "12". Text, zero and numbers above
    // 9999 go on to the display numbers below.
    if (v >= 1 && v <= MaxDriverNumber)
        return DriverTable[size_t(v)];
    for (const auto &d : driverList)
        if (SameText(d->despno, text))
            return d.get();
    return nullptr;
}

void TDriverListHandler::AddCompleted(int drno, Money amt)
{
    // A charge for an unknown driver number is dropped silently.
    if (TdriverDetails *d = GetDriverDetails(drno))
        d->drCharge += amt;
}

bool TDriverListHandler::IsOnMyChannel(int drno) const
{
    return IsOnMyChannel(GetDriverDetails(drno));
}

// A driver is on my channel when three things meet: a channel is selected in MyChannels, that
// channel includes a zone, and the server has listed the driver in that same zone. One such zone
// is enough.
bool TDriverListHandler::IsOnMyChannel(const TdriverDetails *dd) const
{
    if (!dd)
        return false;
    // The zone lists are keyed by the four-digit form of the driver's number,
    // so the key is made from the number (`drNumber`), not taken from the
    // record's `drno` text: a driver file that stores "12" rather than "0012"
    // still finds the driver on his channels.
    const QString key = ChannelKey(dd->drNumber);
    const int channelCount = qMin(PrefDespatchChannel.count(), ChannelSlots);
    const int zones = qMin(ZoneNameList.count(), DriverZoneCount);
    for (int i = 0; i < channelCount; ++i) {
        if (!MyChannels[size_t(i)])
            continue;
        const auto &channel = PrefDespatchChannel.object(i);
        if (!channel)
            continue;
        // A channel's zone list may be shorter than the zone table, so its own size is tested
        // before it is read.
        for (int j = 0; j < zones && j < channel->drzones.size(); ++j)
            if (channel->drzones.at(j) && channels[size_t(j)].contains(key))
                return true;
    }
    return false;
}

// Asks only whether a selected channel includes the zone; unlike IsOnMyChannel, it does not look
// at which drivers are listed there.
bool TDriverListHandler::IsMyZone(int z) const
{
    if (z < 0 || z >= DriverZoneCount || z > ZoneNameList.count())
        return false;
    const int channelCount = qMin(PrefDespatchChannel.count(), ChannelSlots);
    for (int i = 0; i < channelCount; ++i) {
        if (!MyChannels[size_t(i)])
            continue;
        const auto &channel = PrefDespatchChannel.object(i);
        if (channel && z < channel->drzones.size() && channel->drzones.at(z))
            return true;
    }
    return false;
}

int TDriverListHandler::CountVisibleDrivers() const
{
    int n = 0;
    for (const auto &d : driverList)
        if (d->visible)
            ++n;
    return n;
}

// ---------------------------------------------------------------------------
// Pushed lists

void DriverListLocHandler(int func, pugi::xml_node item, int)
{
    if (func != 0)
        return;
    const pugi::xml_node row = ChildElement(item, "drloc");
    if (!row)
        return;
    TdriverDetails *d = Driver(GetAttrInt(row, "drno"));
    if (!d)
        return;
    bool changed = false;
    bool moved = false;

    const int s = GetAttrInt(row, "status");
    // Status 7 is not accepted from this list; DriverListVacHandler sets it when a vacancy is
    // deleted. A driver without a mobile id keeps his status unless PrefLogOffNonMobileDrivers is
    // on.
    if (s != d->drloggedon && ((s >= 1 && s <= 6) || s == 8)
        && (PrefLogOffNonMobileDrivers || !d->drmobid.str().trimmed().isEmpty())) {
        d->drloggedon = s;
        changed = true;
    }

    // The old suburb is kept for the comparison below, so that the available drivers are redrawn
    // only when the name differs in more than case.
    const QString old = d->drfromsub;
    d->drfromsub = GetAttrText(row, "lastsub");
    d->drfromsubno = GetAttrInt(row, "lastsubno");
    d->drfromsubcomp = GetAttrInt(row, "company");
    d->drFromSubAbbrev = GetSuburbAbbrev(d->drfromsubcomp, d->drfromsubno).left(20);
    d->droverridecolour = GetAttrText(row, "colour").left(20);
    if (!SameText(d->drfromsub, old))
        RefreshAvailable();

    const QString name = GetAttrText(row, "name");
    if (!SameText(name, d->drlocation)) {
        d->drlocation = name;
        changed = true;
    }
    d->drgpslocation = GetAttrText(row, "gpsname");
    d->drHeading = GetAttrInt(row, "heading");

    const TDateTime started = GetAttrDateTime(row, "started");
    if (started > 0)
        NoteDriverStartTime(d->drNumber, started);
    const TDateTime updated = GetAttrDateTime(row, "updated");
    // A row without a usable time keeps the earlier ones. This has to come before the map update
    // and the notification, because both test drUpdated against today.
    if (updated > 0) {
        d->drUpdated = updated;
        d->drgpsupdated = updated;
    }

    const double lng = GetAttrFloat(row, "long");
    const double lat = GetAttrFloat(row, "lat");
    // Must be worked out before the new position overwrites the old one. Listeners receive it as
    // latlongchanged.
    moved = lng != d->drlong || lat != d->drlat;
    d->drlong = lng;
    d->drlat = lat;

    d->drBreak = GetAttrInt(row, "totalbreaks");
    d->drBreakStart = GetAttrText(row, "startbreak").isEmpty() ? 0 : GetAttrDateTime(row, "startbreak");

    UpdateLiveMap(*d);
    // Only a new status, location name or position is announced, and only for a driver updated
    // today. A change of heading or breaks alone is stored without telling the listeners.
    if ((changed || moved) && UpdatedToday(*d))
        DriverListHandler->NotifyListeners(d, moved);
}

void DriverListVacHandler(int func, pugi::xml_node item, int)
{
    if (func == 0) {
        Trace("driverHandler", __LINE__, QStringLiteral("DriverListVacHandler Insert"), 1);
        const pugi::xml_node row = ChildElement(item, "drvac");
        if (!row)
            return;
        Trace("driverHandler", __LINE__, QStringLiteral("DriverListVacHandler"), 1);
        const int drno = GetAttrInt(row, "drno");
        Trace("driverHandler", __LINE__, Format("DriverListVacHandler Driver:%d", drno), 1);
        TdriverDetails *d = Driver(drno);
        if (!d)
            return;
        d->drlocation = GetAttrText(row, "suburb");
        d->drClearSub = GetAttrInt(row, "subno");
        d->drClearComp = GetAttrInt(row, "comp");
        d->drClearTime = GetAttrDateTime(row, "updated");
        // A vacancy moves the driver to status 3, but does not bring back one in status 4.
        if (d->drloggedon != 4)
            d->drloggedon = 3;
        DriverListHandler->NotifyListeners(d, false);
        Trace("driverHandler", __LINE__, QStringLiteral("DriverListVacHandler Exit"), 1);
    } else if (func == 1) {
        Trace("driverHandler", __LINE__, QStringLiteral("DriverListVacHandler Delete"), 1);
        const pugi::xml_node row = ChildElement(item, "drvac");
        if (!row)
            return;
        const int drno = GetAttrInt(row, "drno");
        Trace("driverHandler", __LINE__, Format("DriverListVacHandler Delete Drno:%d", drno), 1);
        TdriverDetails *d = Driver(drno);
        if (!d)
            return;
        // Only a driver still in status 3 moves on to 7. If another list has changed his status
        // since the vacancy arrived, the delete leaves him alone and nobody is notified.
        if (d->drloggedon == 3) {
            d->drloggedon = 7;
            DriverListHandler->NotifyListeners(d, false);
        }
        Trace("driverHandler", __LINE__, QStringLiteral("DriverListVacHandler Delete Exit"), 1);
    }
}

void CounterListHandler(int func, pugi::xml_node item, int)
{
    if (func != 0)
        return;
    const pugi::xml_node row = ChildElement(item, "counter");
    // Rows of another kind are ignored, as their id need not be a driver number.
    if (!row || GetAttrInt(row, "kind") != 6)
        return;
    TdriverDetails *d = Driver(GetAttrInt(row, "id"));
    if (!d)
        return;
    d->drRevenue = GetAttrCurr(row, "count3");
    d->drPay = GetAttrCurr(row, "count2");
    d->drDocCount = GetAttrInt(row, "count1");
}

// Maintains the zone maps and the visible flag. A replay (3 to 4) does not empty the maps first:
// it records which rows arrive again and drops the others at the end, so look-ups keep working
// meanwhile. If zone 3 holds 0012 and 0045 and only 12 is sent again, "3/0012" is recorded and
// 0045 is removed.
void MyDriversListHandler(int func, pugi::xml_node item, int)
{
    TDriverListHandler *h = DriverListHandler;
    if (!h)
        return;
    const int drno = GetAttrInt(item, "id");
    const int subid = GetAttrInt(item, "subid");
    const QString key = ChannelKey(drno);
    const bool zoneOk = subid >= 0 && subid < DriverZoneCount;
    switch (func) {
    case 0: {
        TdriverDetails *d = h->GetDriverDetails(drno);
        if (!d)
            return;
        // A zone outside 0..50 cannot index the maps; such a row just hides the driver and leaves
        // his existing zone entries in place.
        if (!zoneOk) {
            d->visible = false;
            return;
        }
        h->channels[size_t(subid)].insert(key, d);
        d->visible = true;
        if (h->myDriversReplaying)
            h->myDriversResent.insert(ResentKey(subid, key));
        // During a replay the count is not pushed row by row; the end of the replay sends it once.
        if (!DriverListsRefreshing)
            ShellServices.RefreshAvailableDrivers(h->CountVisibleDrivers());
        break;
    }
    case 1:
        // Acts only if the row was really there, so a repeated delete causes no refresh.
        if (zoneOk && h->channels[size_t(subid)].remove(key) > 0) {
            h->myDriversResent.remove(ResentKey(subid, key));
            TdriverDetails *d = h->GetDriverDetails(drno);
            // Still on another zone's list: still visible.
            if (d && !OnAnyChannel(*h, key))
                d->visible = false;
            ShellServices.RefreshAvailableDrivers(h->CountVisibleDrivers());
        }
        break;
    case 2:
        for (auto &zone : h->channels)
            zone.clear();
        h->myDriversResent.clear();
        ShellServices.RefreshAvailableDrivers(0);
        break;
    case 3:
        DriverListsRefreshing = true;
        h->myDriversReplaying = true;
        h->myDriversResent.clear();
        break;
    case 4:
        if (!item)
            return;
        // Without a preceding start frame nothing has been recorded, and the sweep would empty all
        // zones; it therefore runs only for a replay that was seen to begin.
        if (h->myDriversReplaying) {
            // Rows the replay did not send again are gone from the server.
            for (int z = 0; z < DriverZoneCount; ++z) {
                auto &zone = h->channels[size_t(z)];
                for (auto it = zone.begin(); it != zone.end();) {
                    if (h->myDriversResent.contains(ResentKey(z, it.key()))) {
                        ++it;
                        continue;
                    }
                    TdriverDetails *d = it.value();
                    // The key is copied because the erase destroys the entry it belongs to. The
                    // channel test must follow the erase, or it would find this very row. A driver
                    // with stale rows in zones 3 and 7 stays visible after the first and is hidden
                    // at the second.
                    const QString gone = it.key();
                    it = zone.erase(it);
                    if (d && !OnAnyChannel(*h, gone))
                        d->visible = false;
                }
            }
            h->myDriversReplaying = false;
            h->myDriversResent.clear();
        }
        DriverListsRefreshing = false;
        ShellServices.RefreshAvailableDrivers(h->CountVisibleDrivers());
        ShellServices.AfterDriversHaveLoaded();
        break;
    default:
        break;
    }
}

void LastMessageListHandler(int func, pugi::xml_node item, int)
{
    if (func == 3) {
        DriverListsRefreshing = true;
        return;
    }
    if (func != 0)
        return;
    // The driver number stands on the frame element itself, while the message and its time are on
    // the first child; both must be present.
    TdriverDetails *d = Driver(GetAttrInt(item, "id"));
    const pugi::xml_node row = FirstElement(item);
    if (!d || !row)
        return;
    d->drLastMessage = GetAttrText(row, "msg");
    d->drLastMessageTime = GetAttrDateTime(row, "timestamp");
}

void DriverLogonListHandler(int func, pugi::xml_node item, int)
{
    if (!RowFrame(func))
        return;
    const pugi::xml_node row = FirstElement(item);
    if (!row)
        return;
    TdriverDetails *d = Driver(GetAttrInt(row, "number"));
    if (!d)
        return;
    const int lon = GetAttrInt(row, "lon");
    bool changed = false;
    // A driver whose status was still 0 is set to 4 quietly, without a map or list refresh. Coming
    // from any other status, such as 3, the change is shown.
    if (lon == 0 && d->drloggedon != 4) {
        changed = d->drloggedon != 0;
        // lon 1 matters only for a driver in status 4, who moves to 5; a status set by another
        // list, such as 3, is not overwritten.
        d->drloggedon = 4;
    } else if (lon == 1 && d->drloggedon == 4) {
        d->drloggedon = 5;
        changed = true;
    }
    if (changed) {
        UpdateLiveMap(*d);
        RefreshAvailable();
    }
}

void DriverRegoListHandler(int func, pugi::xml_node item, int)
{
    if (!RowFrame(func))
        return;
    const pugi::xml_node row = FirstElement(item);
    TdriverDetails *d = row ? Driver(GetAttrInt(row, "number")) : nullptr;
    if (!d)
        return;
    // Both texts are cut to ten characters. No listener is told and no view refreshed, so the new
    // values show when a view next reads the record.
    d->drtrego = GetAttrText(row, "trego").left(10);
    d->drrego = GetAttrText(row, "rego").left(10);
}

// Either module may be null, and its lists are then simply not registered. The handlers look up
// the global DriverListHandler for each frame, so they need no new registration when the handler
// is replaced.
void RegisterDriverLists(TDListComms *positions, TDListComms *counters)
{
    if (positions) {
        positions->RegisterList(QStringLiteral("drloc"), DriverListLocHandler, true);
        positions->RegisterList(QStringLiteral("drvac"), DriverListVacHandler, true);
    }
    if (counters) {
        counters->RegisterList(QStringLiteral("counter"), CounterListHandler, true);
        counters->RegisterList(QStringLiteral("mydrvs"), MyDriversListHandler, true);
        counters->RegisterList(QStringLiteral("lastmess"), LastMessageListHandler, true);
        counters->RegisterList(QStringLiteral("driver"), DriverLogonListHandler, true);
        counters->RegisterList(QStringLiteral("drrego"), DriverRegoListHandler, true);
    }
}
