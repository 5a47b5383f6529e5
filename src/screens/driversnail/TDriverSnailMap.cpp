/*
 * Builds the trail map page and answers its polls with script commands. SetTrail stores points and
 * colours and raises plotSnail; the next Poll sends them once as a drawRoute call, followed by
 * queued commands such as those of MessageDotCommand. The trail, view and display settings are
 * shared between callers, so the class's methods take the lock before touching them. Free
 * functions colour the trail and word the message dots without shared state.
 */
#include "screens/driversnail/TDriverSnailMap.h"

#include "commands/CommandSupport.h"
#include "core/Format.h"
#include "core/Tools.h"
#include "frames/mapbridge/MapText.h"

#include <QLocale>

#include <cmath>

namespace {

// A zero time means unset or already used and never matches. Otherwise the two times may differ by
// up to two whole minutes either way.
bool Within3(TDateTime a, TDateTime b) { return a > 0 && std::abs(WholeMinutes(a, b)) < 3; }

// QString::number ignores the user's locale, so the script gets a decimal point and never a comma
// or an exponent.
QString Fixed6(double v) { return QString::number(v, 'f', 6); }

} // namespace

// Returns one colour for each point, in the same order. Each job time marks only the first point
// near it and is then set to zero in the caller's jobs, so pass a copy if the times are still
// needed. With time_p at 10:00 and points at 9:58 and 10:00, the first turns green and the second
// stays orange. If several times match one point, the last one tested decides its colour.
std::vector<QString> TrailColours(const std::vector<TLocation> &points, std::vector<TJobTimes> &jobs)
{
    std::vector<QString> out;
    for (const TLocation &p : points) {
        QString colour = QStringLiteral("orange");
        for (TJobTimes &j : jobs) {
            if (Within3(j.time_p, p.stamp)) {
                colour = QStringLiteral("green");
                j.time_p = 0;
            }
            if (Within3(j.time_c, p.stamp)) {
                colour = QStringLiteral("blue");
                j.time_c = 0;
            }
        }
        out.push_back(colour);
    }
    return out;
}

// Returns the first point less than three whole minutes from the stamp, not the closest one, or -1
// when there is none.
int PointNear(const std::vector<TLocation> &points, TDateTime stamp)
{
    for (size_t i = 0; i < points.size(); ++i)
        if (std::abs(WholeMinutes(points[i].stamp, stamp)) < 3)
            return int(i);
    return -1;
}

// Builds the dot's HTML title. The heading depends on two tests, whether fromdrno is 1 and whether
// there is a book number, so the case with both must be tested first.
QString MessageDotTitle(const TMessageDot &m, const TLocation &at)
{
    QString t;
    if (m.book > 0 && m.fromdrno == 1)
        t = QStringLiteral("<b>Dr Query</b><br>");
    else if (m.fromdrno == 1)
        t = QStringLiteral("<b>Dr Message</b><br>");
    else if (m.book > 0)
        t = QStringLiteral("<b>Job Sent</b><br>");
    else
        t = QStringLiteral("<b>Message Sent</b><br>");
    if (m.book > 0)
        t += QStringLiteral("<b>Job</b> ") + QString::number(m.book) + QStringLiteral("<br>");
    QString text = m.text;
    // Characters that would break the page's markup or the script's string.
    for (QChar c : {QChar(u'<'), QChar(u'>'), QChar(u'!'), QChar(u'\\'), QChar(u'&'), QChar(u'/'), QChar(u'\''),
                    QChar(u'"'), QChar(u'\r'), QChar(u'\n')})
        text.replace(c, QLatin1Char(' '));
    t += QStringLiteral("<b>Time</b> ") + FormatDateTime(QStringLiteral("hh:nn:ss"), m.stamp) + QStringLiteral("<br>") +
         text;
    if (at.speed > 0)
        t += QStringLiteral("<br><b>Speed</b> ") + QString::number(at.speed);
    if (at.direction > 0)
        t += QStringLiteral("<br><b>Heading</b> ") + CompassDirection(at.direction);
    return t;
}

QString MessageDotCommand(const TMessageDot &m, const TLocation &at)
{
    // All three values go into one arg call, which replaces the markers in a single pass. With
    // chained calls, a "%2" typed in a message would be taken for a marker.
    return QStringLiteral("plotDot('%1', {lat:%2,lon:%3,title:'<h2>Message</h2>',name:' ',color:'red'});")
        .arg(MessageDotTitle(m, at), Fixed6(at.lat), Fixed6(at.lon));
}

// Writes the points as one drawRoute call. Its own strings use single quotes, because Poll puts
// the command between double quotes without escaping it. A point with no matching colour is drawn
// orange.
QString TDriverSnailMap::TrailCommand(const std::vector<TLocation> &points, const std::vector<QString> &colours)
{
    QStringList parts;
    for (size_t i = 0; i < points.size(); ++i) {
        const TLocation &p = points[i];
        parts << QStringLiteral("{lat:%1, lon:%2, speed:%3, heading:'%4', time:'%5', colour:'%6' }")
                     .arg(Fixed6(p.lat), Fixed6(p.lon))
                     .arg(p.speed)
                     .arg(CompassDirection(p.direction), FormatDateTime(QStringLiteral("hh:nn:ss"), p.stamp),
                          i < colours.size() ? colours[i] : QStringLiteral("orange"));
    }
    return QStringLiteral("drawRoute( [") + parts.join(QStringLiteral(", ")) + QStringLiteral(" ] );");
}

QString TDriverSnailMap::Page(const TMapPageValues &values) const
{
    // Zoom, control and speed units are read under one lock, so the page gets a consistent set.
    // They are written into the page as it is built.
    QMutexLocker l(&lock);
    const QString controlText =
        control == 1 ? QStringLiteral("small") : control == 2 ? QStringLiteral("normal") : QStringLiteral("tiny");
    const QString options = QStringLiteral("height: '100%', width: '100%', locate: true, nomouseover: true, lat: "
                                           "33.8600, lon: -151.2094, zoom: %1, token: '', control: '%2', "
                                           "speedunits: '%3', channel: '%4'")
                                .arg(view.zoom)
                                .arg(controlText, mph ? QStringLiteral("mph") : QStringLiteral("kph"),
                                     ScriptTextInAttribute(values.channelName));
    return QString::fromUtf8(BuildMapPage(values.scriptBase, QStringLiteral("gmap19.js"), options));
}

// Chooses the reply by path, in any case. An unknown path gives a null string.
QString TDriverSnailMap::Answer(const QString &path, const QStringList &params, std::deque<QString> &queue,
                                const TMapPageValues &values)
{
    if (path.compare(QLatin1String("/zoomap.php"), Qt::CaseInsensitive) == 0)
        return Page(values);
    if (path.compare(QLatin1String("/updates.php"), Qt::CaseInsensitive) == 0)
        return Poll(params, queue);
    return QString();
}

// Builds one poll's reply and uses up what it sends: the trail flag is cleared and queued commands
// are removed. viewTaken runs with the lock held and is handed the view, so it needs none of the
// getters, which take the same lock.
QString TDriverSnailMap::Poll(const QStringList &params, std::deque<QString> &queue)
{
    QMutexLocker l(&lock);
    // The bridge's rule for the view's values, each read once; the view is
    // reported once per poll that gave one.
    if (TMapPageServer::ApplyPollParameters(params, view) && viewTaken)
        viewTaken(view);
    QStringList elements;
    // Remembered before the flag is cleared, so that a new trail too short to draw still gets an
    // answer below.
    const bool trail = plotSnail;
    if (plotSnail) {
        plotSnail = false;
        if (points.size() > 1)
            elements << QLatin1Char('"') + TrailCommand(points, colours) + QLatin1Char('"');
    }
    // At most MaxCommands queued commands go out per poll, oldest first, and the rest wait for the
    // next one. The trail does not count towards the limit.
    for (int n = 0; n < MaxCommands && !queue.empty(); ++n) {
        elements << QLatin1Char('"') + EscapeMapCommand(queue.front()) + QLatin1Char('"');
        queue.pop_front();
    }
    // With nothing to send, a trail of fewer than two points is answered with an empty array, and
    // a poll without a new trail with a null string.
    if (elements.isEmpty())
        return trail ? QStringLiteral("var C = new Array();") : QString();
    return QStringLiteral("var C = new Array( ") + elements.join(QLatin1Char(',')) + QStringLiteral(" );");
}

// Points and colours are replaced under one lock, so a poll cannot pair new points with old
// colours. Setting a trail again before a poll replaces the one waiting.
void TDriverSnailMap::SetTrail(std::vector<TLocation> p, std::vector<QString> c)
{
    QMutexLocker l(&lock);
    points = std::move(p);
    colours = std::move(c);
    plotSnail = true;
}

void TDriverSnailMap::SetSpeedUnitsMph(bool on)
{
    QMutexLocker l(&lock);
    mph = on;
}

void TDriverSnailMap::SetControl(int tool)
{
    QMutexLocker l(&lock);
    control = tool;
}

// Replaces the whole view without calling viewTaken, which reports only values that came from the
// page.
void TDriverSnailMap::SetView(double lat, double lon, int z)
{
    QMutexLocker l(&lock);
    view = TMapView{lat, lon, z};
}

double TDriverSnailMap::LastLat() const
{
    QMutexLocker l(&lock);
    return view.lat;
}

double TDriverSnailMap::LastLong() const
{
    QMutexLocker l(&lock);
    return view.lng;
}

int TDriverSnailMap::Zoom() const
{
    QMutexLocker l(&lock);
    return view.zoom;
}

// True from SetTrail until a poll has taken the trail, even if it was too short to draw.
bool TDriverSnailMap::TrailPending() const
{
    QMutexLocker l(&lock);
    return plotSnail;
}

// Returns a copy, so the caller can go through the points after the lock is released while another
// trail is being set.
std::vector<TLocation> TDriverSnailMap::Points() const
{
    QMutexLocker l(&lock);
    return points;
}
