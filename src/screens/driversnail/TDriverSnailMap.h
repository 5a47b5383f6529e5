#pragma once
// What the driver trail map answers on the map-page bridge, without widgets:
// the map page, the poll answer (the trail once, then the window's queued
// commands), the trail's colours from the day's pick-ups and completions,
// and the message dots. One handler (path and raw query parameters, plus the
// bridge's command queue -> reply text): the bridge calls it on its own
// thread under its lock; the object's own lock guards what the window sets.
#include "core/DateHelpers.h"
#include "frames/mapbridge/TMapPageServer.h"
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

    // The page: the scripts from `values.scriptBase`, the channel of
    // `values.channelName`.
    QString Page(const TMapPageValues &values) const;
    // One request: "/zoomap.php" the page, "/updates.php" the poll (its raw
    // "name=value" parameters in order, then the trail and at most
    // MaxCommands of `queue`, oldest first), any other path nothing.
    QString Answer(const QString &path, const QStringList &params, std::deque<QString> &queue,
                   const TMapPageValues &values);
    QString Poll(const QStringList &params, std::deque<QString> &queue);

    // A new trail (with its colours) to send once.
    void SetTrail(std::vector<TLocation> points, std::vector<QString> colours);
    void SetSpeedUnitsMph(bool mph);
    void SetControl(int tool);
    void SetView(double lat, double lon, int zoom);
    double LastLat() const;
    double LastLong() const;
    int Zoom() const;
    bool TrailPending() const;
    std::vector<TLocation> Points() const;

    // Called (under the lock, on the caller's thread) once for a poll that
    // gave a value of the view, with the view after it: the window hands it
    // to its page server, which stores changes at most once a second.
    std::function<void(const TMapView &view)> viewTaken;

    // The trail's script line, as the poll sends it.
    static QString TrailCommand(const std::vector<TLocation> &points, const std::vector<QString> &colours);

private:
    mutable QMutex lock;
    std::vector<TLocation> points;
    std::vector<QString> colours;
    bool plotSnail = false;
    TMapView view;
    int control = 0;
    bool mph = false;
};
