/*
 * Builds and sends the requests that put drivers into zones or take them out, and lists the
 * drivers a view does not show. The builders only read the current membership from
 * DriverListHandler and return requests; SendMyDrvsRequests then sends these one at a time over
 * FQivP. Order matters: a driver's deletes stand before his insert, because the sender drops his
 * remaining requests after a failure. Nothing here changes the local membership lists.
 */
#include "frames/drivers/DriverZoneMoves.h"

#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "core/ZoneTables.h"
#include "model/TDriverListHandler.h"
#include "platform/MessageDialog.h"

#include <QSet>

#include <cmath>

int OfferedZoneCount() { return std::min(int(ZoneNameList.count()), DriverZoneCount); }

// True as soon as one of the operator's own channels includes the zone. Empty channel entries and
// zone lists too short to hold the zone count as not including it.
bool IsZoneOnMyChannel(int zone)
{
    if (zone < 0)
        return false;
    const int channelCount = std::min(int(PrefDespatchChannel.count()), ChannelViewMaxChannel + 1);
    for (int i = 0; i < channelCount && i < ChannelSlots; ++i) {
        if (!MyChannels[size_t(i)])
            continue;
        const auto &channel = PrefDespatchChannel.object(i);
        if (channel && zone < channel->drzones.size() && channel->drzones.at(zone))
            return true;
    }
    return false;
}

bool DriverInZone(int drno, int zone)
{
    if (!DriverListHandler || zone < 0 || zone >= DriverZoneCount)
        return false;
    // Members are stored under the number padded to four digits, so driver 42 is looked up as
    // "0042".
    return DriverListHandler->channels[size_t(zone)].contains(QString::asprintf("%.4d", drno));
}

QList<TMyDrvsRequest> CopyDriverRequests(int drno, int zone)
{
    // Works as a toggle: a driver already in the zone is taken out, any other is added.
    return {{DriverInZone(drno, zone) ? QStringLiteral("delete") : QStringLiteral("insert"), drno, zone,
             QStringLiteral("from copy driver to channel click")}};
}

QList<TMyDrvsRequest> MoveDriverRequests(int drno, int target)
{
    const QString details = QStringLiteral("from move driver to channel click");
    QList<TMyDrvsRequest> out;
    bool already = false;
    for (int n = 0; n < OfferedZoneCount(); ++n) {
        // Zones outside the operator's channels are left alone, so the driver keeps his place
        // there.
        if (!IsZoneOnMyChannel(n) || !DriverInZone(drno, n))
            continue;
        if (n == target)
            already = true;
        else
            out.append({QStringLiteral("delete"), drno, n, details});
    }
    // With the driver in zones 2 and 5, both on the operator's channels, a move to 5 only deletes
    // 2. A negative target gives deletes and no insert.
    if (!already && target >= 0)
        out.append({QStringLiteral("insert"), drno, target, details});
    return out;
}

QList<TMyDrvsRequest> CopySelectedRequests(const QList<int> &drivers, int zone)
{
    QList<TMyDrvsRequest> out;
    // Unlike the single copy this does not look at membership, so it never takes a driver out.
    for (int drno : drivers)
        out.append({QStringLiteral("insert"), drno, zone, QStringLiteral("from copy selected drivers to channel click")});
    return out;
}

QList<TMyDrvsRequest> MoveSelectedRequests(const QList<int> &drivers, int target)
{
    const QString details = QStringLiteral("from move selected drivers to channel click");
    QList<TMyDrvsRequest> out;
    for (int drno : drivers) {
        // Covers all offered zones, on the operator's channels or not, and the target too: a
        // driver in 2 and 5 moved to 5 gets delete 2, delete 5, insert 5.
        for (int n = 0; n < OfferedZoneCount(); ++n)
            if (DriverInZone(drno, n))
                out.append({QStringLiteral("delete"), drno, n, details});
        out.append({QStringLiteral("insert"), drno, target, details});
    }
    return out;
}

void SendMyDrvsRequests(const QList<TMyDrvsRequest> &requests)
{
    // A driver whose request failed gets no further one (a move whose
    // delete failed does not insert him into a second zone); every driver
    // not moved is said once, with the reason.
    QSet<int> failed;
    QStringList lines;
    for (const TMyDrvsRequest &r : requests) {
        if (failed.contains(r.driver))
            continue;
        QString why;
        // Tested anew for each request, as the link's state may change while the earlier ones are
        // being sent.
        if (!FQivP)
            why = NoReplyReason();
        else if (FQivP->busy)
            why = LinkBusyReason();
        if (!why.isEmpty()) {
            failed.insert(r.driver);
            lines << QStringLiteral("%1: %2").arg(r.driver).arg(why);
            continue;
        }
        FQivP->InitXML(QStringLiteral("qiv"));
        pugi::xml_node e = FQivP->xml.document_element().append_child("mydrvs");
        // pugixml copies the text on assignment, so the temporary UTF-8 buffer need only live to
        // the end of the statement.
        e.append_attribute("command") = r.command.toUtf8().constData();
        e.append_attribute("driver") = IntToAttr(r.driver).toUtf8().constData();
        e.append_attribute("list") = IntToAttr(r.list).toUtf8().constData();
        e.append_attribute("details") = r.details.toUtf8().constData();
        e.append_attribute("optr") = TextToAttr(OperatorName).toUtf8().constData();
        const TReplyJudgement j = SendAndJudge(*FQivP, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::RefusalOnly);
        // Requests already accepted for this driver are not undone; only his later ones are
        // skipped.
        if (!j) {
            failed.insert(r.driver);
            lines << QStringLiteral("%1: %2").arg(r.driver).arg(j.reason);
        }
    }
    // The line is split at its first colon only, so "12: Refused: zone full" gives driver 12 and
    // the reason "Refused: zone full".
    if (lines.size() == 1)
        ShowErrorMessage(RefusalText(QStringLiteral("Driver %1 was not moved between the zones.")
                                         .arg(lines.front().section(QLatin1Char(':'), 0, 0)),
                                     lines.front().section(QLatin1Char(':'), 1).trimmed()));
    else if (!lines.isEmpty())
        ShowErrorMessage(QStringLiteral("These drivers were not moved between the zones:\r\n") + lines.join(QStringLiteral("\r\n")));
}

QString AvailableDriverText(const TdriverDetails &d)
{
    return QStringLiteral("%1 %2").arg(QString(d.despno), 5).arg(QString(d.drname));
}

// Keeps numbered drivers first in rising order, then those with despnono 0 by their text, ignoring
// case. The list must already be in this order.
void InsertAvailableDriver(QList<TdriverDetails *> &list, TdriverDetails *d)
{
    // Shortcut for input that arrives sorted: a number above the last one goes straight to the
    // end.
    if (!list.isEmpty() && d->despnono > 0 && list.last()->despnono > 0 && list.last()->despnono < d->despnono) {
        list.append(d);
        return;
    }
    for (int i = 0; i < list.size(); ++i) {
        const TdriverDetails *e = list[i];
        // Stops at the first entry the driver belongs before. In 3, 7, "A1" a 5 goes before 7, and
        // a 9 passes 7 but stops before "A1", which has no number.
        if ((d->despnono > 0 && e->despnono < 1) || (d->despnono > 0 && e->despnono > 0 && e->despnono >= d->despnono)
            || (d->despnono == 0 && e->despnono == 0
                && QString::compare(d->despno, e->despno, Qt::CaseInsensitive) <= 0)) {
            list.insert(i, d);
            return;
        }
    }
    list.append(d);
}

// The pointers still belong to driverList and are valid only while its entries live. An empty
// shown function excludes nobody.
QList<TdriverDetails *> DriversNotVisible(const std::function<bool(const TdriverDetails &)> &shown)
{
    QList<TdriverDetails *> out;
    if (!DriverListHandler)
        return out;
    // Cut to midnight so that a driver whose last day is today is still offered in the afternoon.
    const TDateTime today = std::floor(ServerNow());
    for (const auto &dp : DriverListHandler->driverList) {
        TdriverDetails *d = dp.get();
        if (shown && shown(*d))
            continue;
        if (d->drfinish != 0 && today > d->drfinish)
            continue;
        if (d->drstart != 0 && d->drstart > today)
            continue;
        // A zero start means none is set; such drivers are left out only when the preference
        // demands a valid start.
        if (d->drstart == 0 && PrefDriverOnlyValidStart)
            continue;
        InsertAvailableDriver(out, d);
    }
    return out;
}
