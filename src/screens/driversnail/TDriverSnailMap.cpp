#include "screens/driversnail/TDriverSnailMap.h"

#include "commands/CommandSupport.h"
#include "core/Format.h"
#include "core/Tools.h"

#include <QLocale>

#include <cmath>

namespace {

bool Within3(TDateTime a, TDateTime b) { return a > 0 && std::abs(WholeMinutes(a, b)) < 3; }

QString Fixed6(double v) { return QString::number(v, 'f', 6); }

QString JsString(const QString &s)
{
    QString out = s;
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    out.replace(QLatin1Char('\''), QLatin1String("\\'"));
    out.replace(QLatin1Char('"'), QLatin1String("\\x22"));
    out.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    out.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    out.replace(QLatin1Char('<'), QLatin1String("\\x3c"));
    return out;
}

// A queued command inside the poll's array: quotes, brackets and
// backslashes become blanks.
QString Escaped(QString c)
{
    for (QChar ch : {QChar(u'"'), QChar(u'['), QChar(u']'), QChar(u'\\')})
        c.replace(ch, QLatin1Char(' '));
    return c;
}

} // namespace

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

int PointNear(const std::vector<TLocation> &points, TDateTime stamp)
{
    for (size_t i = 0; i < points.size(); ++i)
        if (std::abs(WholeMinutes(points[i].stamp, stamp)) < 3)
            return int(i);
    return -1;
}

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
    return QStringLiteral("plotDot('%1', {lat:%2,lon:%3,title:'<h2>Message</h2>',name:' ',color:'red'});")
        .arg(MessageDotTitle(m, at), Fixed6(at.lat), Fixed6(at.lon));
}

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

QString TDriverSnailMap::Page(const QString &scriptHost) const
{
    QMutexLocker l(&lock);
    const QString controlText =
        control == 1 ? QStringLiteral("small") : control == 2 ? QStringLiteral("normal") : QStringLiteral("tiny");
    QStringList lines;
    lines << QStringLiteral("<html xmlns=\"http://www.w3.org/1999/xhtml\">") << QStringLiteral("<head>")
          << QStringLiteral("<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\" />")
          << QStringLiteral("<title>Calvane Maps</title>")
          << QStringLiteral("<script type=\"text/javascript\" src=\"http://%1/jsapi\"></script>").arg(scriptHost)
          << QStringLiteral("<script type=\"text/javascript\" src=\"http://%1/gmap/gmap19.js\"></script>").arg(scriptHost)
          << QStringLiteral("</head>")
          << QStringLiteral("<body style=\"overflow: hidden\" onload=\"javascript:createMap({height: '100%', width: "
                            "'100%', locate: true, nomouseover: true, lat: 33.8600, lon: -151.2094, zoom: %1, token: "
                            "'', control: '%2', speedunits: '%3', channel: '%4'});\"><div id=\"mapview\" "
                            "style=\"float: left; width: 1px; height: 1px; position: relative; overflow: hidden; "
                            "border: 0px solid black;\"></div></body>")
                 .arg(zoom)
                 .arg(controlText, mph ? QStringLiteral("mph") : QStringLiteral("kph"), JsString(channel));
    lines << QStringLiteral("</html>");
    return lines.join(QLatin1Char('\r'));
}

QString TDriverSnailMap::Answer(const QString &path, const QStringList &params, const QString &scriptHost)
{
    if (path.compare(QLatin1String("/zoomap.php"), Qt::CaseInsensitive) == 0)
        return Page(scriptHost);
    if (path.compare(QLatin1String("/updates.php"), Qt::CaseInsensitive) == 0)
        return Poll(params);
    return QString();
}

QString TDriverSnailMap::Poll(const QStringList &params)
{
    QMutexLocker l(&lock);
    for (const QString &p : params) {
        const QString head = p.left(4).toLower();
        QString value;
        if (head.startsWith(QLatin1String("lat")) || head.startsWith(QLatin1String("lon")))
            value = p.mid(4);
        else if (head == QLatin1String("zoom"))
            value = p.mid(5);
        if (value == QLatin1String("null"))
            continue;
        bool ok = false;
        if (head.startsWith(QLatin1String("lat"))) {
            lastlat = value.toDouble(&ok);
            if (!ok)
                lastlat = 0;
        } else if (head.startsWith(QLatin1String("lon"))) {
            lastlong = value.toDouble(&ok);
            if (!ok)
                lastlong = 0;
        } else if (head == QLatin1String("zoom")) {
            zoom = value.toInt(&ok);
            if (!ok)
                zoom = 0;
        }
        if (viewTaken)
            viewTaken(lastlat, lastlong, zoom);
    }
    QStringList elements;
    const bool trail = plotSnail;
    if (plotSnail) {
        plotSnail = false;
        if (points.size() > 1)
            elements << QLatin1Char('"') + TrailCommand(points, colours) + QLatin1Char('"');
    }
    for (int n = 0; n < MaxCommands && !pending.empty(); ++n) {
        elements << QLatin1Char('"') + Escaped(pending.front()) + QLatin1Char('"');
        pending.pop_front();
    }
    if (elements.isEmpty())
        return trail ? QStringLiteral("var C = new Array();") : QString();
    return QStringLiteral("var C = new Array( ") + elements.join(QLatin1Char(',')) + QStringLiteral(" );");
}

void TDriverSnailMap::SetTrail(std::vector<TLocation> p, std::vector<QString> c)
{
    QMutexLocker l(&lock);
    points = std::move(p);
    colours = std::move(c);
    plotSnail = true;
}

void TDriverSnailMap::Queue(const QString &command)
{
    QMutexLocker l(&lock);
    pending.push_back(command);
}

void TDriverSnailMap::SetSpeedUnitsMph(bool on)
{
    QMutexLocker l(&lock);
    mph = on;
}

void TDriverSnailMap::SetChannel(const QString &c)
{
    QMutexLocker l(&lock);
    channel = c;
}

void TDriverSnailMap::SetControl(int tool)
{
    QMutexLocker l(&lock);
    control = tool;
}

void TDriverSnailMap::SetView(double lat, double lon, int z)
{
    QMutexLocker l(&lock);
    lastlat = lat;
    lastlong = lon;
    zoom = z;
}

double TDriverSnailMap::LastLat() const
{
    QMutexLocker l(&lock);
    return lastlat;
}

double TDriverSnailMap::LastLong() const
{
    QMutexLocker l(&lock);
    return lastlong;
}

int TDriverSnailMap::Zoom() const
{
    QMutexLocker l(&lock);
    return zoom;
}

bool TDriverSnailMap::TrailPending() const
{
    QMutexLocker l(&lock);
    return plotSnail;
}

std::vector<TLocation> TDriverSnailMap::Points() const
{
    QMutexLocker l(&lock);
    return points;
}
