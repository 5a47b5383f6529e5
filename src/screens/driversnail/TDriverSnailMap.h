#pragma once
// What the driver trail map's page server answers, without widgets: the map
// page, the poll answer (the trail once, then the window's queued commands),
// the trail's colours from the day's pick-ups and completions, and the
// message dots. One handler (path and raw query parameters -> reply text)
// answered under the object's lock, so any server thread may call it; it
// never touches widgets.
#include "core/DateHelpers.h"
#include "screens/driverdetails/TFDriverGPSPage.h"

#include <QMutex>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

// The pick-up and completion times of one of the day's jobs (0: none, or used).
struct TJobTimes {
    TDateTime time_p = 0, time_c = 0;
};

// "orange" for each point, "green" within 3 whole minutes of a pick-up,
// "blue" within 3 of a completion; each time colours one point at most (the
// first in trail order) and is cleared in `jobs` when used.
std::vector<QString> TrailColours(const std::vector<TLocation> &points, std::vector<TJobTimes> &jobs);

// A message dot's title and its plotDot command.
struct TMessageDot {
    TDateTime stamp = 0;
    int book = 0, fromdrno = 0;
    QString text;
};
QString MessageDotTitle(const TMessageDot &m, const TLocation &at);
QString MessageDotCommand(const TMessageDot &m, const TLocation &at);
// The first point within 3 whole minutes of `stamp`; -1 for none.
int PointNear(const std::vector<TLocation> &points, TDateTime stamp);

class TDriverSnailMap
{
public:
    static constexpr int MaxCommands = 1000;

    // The page; `scriptHost` is host[:port] of the two scripts.
    QString Page(const QString &scriptHost) const;
    // One request: "/zoomap.php" the page, "/updates.php" the poll (its raw
    // "name=value" parameters in order), any other path nothing.
    QString Answer(const QString &path, const QStringList &params, const QString &scriptHost);
    QString Poll(const QStringList &params);

    // A new trail (with its colours) to send once.
    void SetTrail(std::vector<TLocation> points, std::vector<QString> colours);
    void Queue(const QString &command);
    void SetSpeedUnitsMph(bool mph);
    void SetChannel(const QString &channel);
    void SetControl(int tool);
    void SetView(double lat, double lon, int zoom);
    double LastLat() const;
    double LastLong() const;
    int Zoom() const;
    bool TrailPending() const;
    std::vector<TLocation> Points() const;

    // Called (under the lock) for every poll parameter taken: the window
    // stores its view.
    std::function<void(double lat, double lon, int zoom)> viewTaken;

    // The trail's script line, as the poll sends it.
    static QString TrailCommand(const std::vector<TLocation> &points, const std::vector<QString> &colours);

private:
    mutable QMutex lock;
    std::vector<TLocation> points;
    std::vector<QString> colours;
    bool plotSnail = false;
    std::deque<QString> pending;
    double lastlat = 0, lastlong = 0;
    int zoom = 4;
    int control = 0;
    bool mph = false;
    QString channel;
};
