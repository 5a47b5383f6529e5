#pragma once
// Copying and moving drivers between the server's driver-zone lists
// ("mydrvs"), and the roster's drivers offered in the "Drivers Not Currently
// Visible" panel. The frame changes nothing locally: every change is a
// "mydrvs" request and the frame sees the result when the server pushes the
// changed list.
#include <QList>
#include <QString>

#include <functional>

class TdriverDetails;

struct TMyDrvsRequest {
    QString command; // "insert" or "delete"
    int driver = 0;
    int list = 0;
    QString details;
    bool operator==(const TMyDrvsRequest &) const = default;
};

// A zone that a channel this despatcher selected covers (channels 0..200).
bool IsZoneOnMyChannel(int zone);
// The driver's number is in the zone's list.
bool DriverInZone(int drno, int zone);
// Number of zone lists offered: the zone names, at most 51.
int OfferedZoneCount();

// Copy of the selected driver: a toggle of one zone.
QList<TMyDrvsRequest> CopyDriverRequests(int drno, int zone);
// Move of the selected driver to a zone (-1: "Driver Unavailable"): deletes
// in this despatcher's zones other than the target, then an insert unless
// he is already in the target.
QList<TMyDrvsRequest> MoveDriverRequests(int drno, int target);
// The selection panel's Copy and Move for the ticked drivers.
QList<TMyDrvsRequest> CopySelectedRequests(const QList<int> &drivers, int zone);
QList<TMyDrvsRequest> MoveSelectedRequests(const QList<int> &drivers, int target);
// Sends each request in turn, awaiting each reply, judged by the one
// judgement: a driver whose request failed gets no further request, and the
// drivers not moved are said once with the reasons.
void SendMyDrvsRequests(const QList<TMyDrvsRequest> &requests);

// The panel's entry text "%5s %s".
QString AvailableDriverText(const TdriverDetails &d);
// Drivers of the roster that no view shows (`shown`) and that work today
// (server clock), in the panel's order.
QList<TdriverDetails *> DriversNotVisible(const std::function<bool(const TdriverDetails &)> &shown);
// The sorted insert of one driver into the panel's list.
void InsertAvailableDriver(QList<TdriverDetails *> &list, TdriverDetails *d);
