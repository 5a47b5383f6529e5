/*
 * Turns a job into position-history requests, the replies into one trail, and the trail into
 * answers for the map page. RouteDays says which days to ask for, BuildLocHistRequest writes the
 * request for one day, and RouteTrail cuts a reply to the job's working window, so the parts can
 * be joined in day order. RouteMapAnswer then serves the page and its polls from TRouteMapState; a
 * poll writes to that state, so the caller must hold the lock that guards it.
 */
#include "screens/routemap/TRouteMap.h"

#include "core/XmlHelpers.h"
#include "frames/mapbridge/MapText.h"
#include "model/TQivJob.h"
#include "screens/driversnail/TDriverSnailMap.h"

#include <cmath>

TRouteJob RouteJobOf(const TQivJob &job)
{
    TRouteJob r;
    r.driver = job.driver;
    r.pickup = job.timeP;
    r.start = job.GetJobStartTime();
    r.finish = job.GetJobFinishTime();
    return r;
}

std::vector<TDateTime> RouteDays(const TRouteJob &job)
{
    std::vector<TDateTime> days;
    // Without a pick-up there is no day to ask for, and the empty list leads to no request.
    if (job.pickup <= 0)
        return days;
    const double first = std::floor(job.pickup);
    // A finish that is unset or before the pick-up's day still leaves that one day. A pick-up at
    // 45000.9 with a finish at 45001.1 gives 45000 and 45001.
    const double last = job.finish > first ? std::floor(job.finish) : first;
    for (double d = first; d <= last && int(days.size()) < RouteMaxDays; d += 1)
        days.push_back(d);
    return days;
}

void BuildLocHistRequest(pugi::xml_node root, int driver, TDateTime day)
{
    const DateTimeParts p = DecodeDateTime(day);
    pugi::xml_node l = root.append_child("lochist");
    SetAttr(l, "command", "list");
    SetAttr(l, "drno", QString::number(driver));
    // The year is not padded: 5 March 2024 becomes 1240305.
    SetAttr(l, "date", QString::asprintf("%d%.2d%.2d", p.year - 1900, p.month, p.day));
}

std::vector<TLocation> RouteTrail(const pugi::xml_document &reply, TDateTime start, TDateTime finish, bool mph)
{
    const double factor = mph ? 1.15077945 : 1.852;
    std::vector<TLocation> trail;
    const pugi::xml_node section = FirstElement(FirstElement(reply));
    for (pugi::xml_node p = section.first_child(); p; p = p.next_sibling()) {
        if (p.type() != pugi::node_element)
            continue;
        const TDateTime t = GetAttrDateTime(p, "time");
        if (t < start || t > finish)
            continue;
        TLocation l;
        l.stamp = t;
        l.lat = GetAttrFloat(p, "lat");
        l.lon = GetAttrFloat(p, "long");
        l.direction = GetAttrInt(p, "heading");
        // Rounded down, so 10 knots become 18 km/h or 11 mph.
        l.speed = int(std::floor(GetAttrFloat(p, "speed") * factor));
        trail.push_back(l);
    }
    return trail;
}

QByteArray RouteMapPage(const TRouteMapState &state, const TMapPageValues &values)
{
    const bool pixels = state.pageSize.isValid();
    const QString height = pixels ? QStringLiteral("%1px").arg(state.pageSize.height()) : QStringLiteral("100%");
    const QString width = pixels ? QStringLiteral("%1px").arg(state.pageSize.width()) : QStringLiteral("100%");
    // The channel name goes in with the last arg call, so a percent sign and digit inside it are
    // not taken for a placeholder.
    const QString options = QStringLiteral("height: '%1', width: '%2', locate: true, nomouseover: true, lat: "
                                           "33.8600, lon: -151.2094, zoom: %3, token: '', control: 'normal', "
                                           "speedunits: '%4', channel: '%5'")
                                .arg(height, width)
                                .arg(state.view.zoom)
                                .arg(state.mph ? QStringLiteral("mph") : QStringLiteral("kph"),
                                     ScriptTextInAttribute(values.channelName));
    return BuildMapPage(values.scriptBase, QStringLiteral("gmap9.js"), options);
}

QByteArray RouteMapPoll(TRouteMapState &state, const QStringList &params)
{
    TMapPageServer::ApplyPollParameters(params, state.view);
    if (!state.plotSnail)
        return QByteArray();
    // Cleared before the size check, so a trail too short to draw also uses up the request; the
    // panel sets the flag again after a page has loaded.
    state.plotSnail = false;
    if (state.trail.size() < 2)
        return QByteArrayLiteral("var C = new Array();");
    const std::vector<QString> colours(state.trail.size(), QStringLiteral("orange"));
    return (QStringLiteral("var C = new Array( \"") + TDriverSnailMap::TrailCommand(state.trail, colours) +
            QStringLiteral("\" );"))
        .toUtf8();
}

QByteArray RouteMapAnswer(TRouteMapState &state, const QString &path, const QStringList &params,
                          const TMapPageValues &values)
{
    if (path.compare(QLatin1String("/zoomap.php"), Qt::CaseInsensitive) == 0)
        return RouteMapPage(state, values);
    if (path.compare(QLatin1String("/updates.php"), Qt::CaseInsensitive) == 0)
        return RouteMapPoll(state, params);
    return QByteArray();
}
