#pragma once
// The one holder of every driver record of the run: the records in load
// order, the table by driver number, the drivers the server reports per
// driver zone on this despatcher's channels, the driver-job table and the
// listeners that hear of driver changes; with the look-ups the whole console
// makes and the handlers of the seven pushed driver lists.
#include "core/Money.h"
#include "core/SharedRecords.h"
#include "model/DriverJobs.h"
#include "model/OwnedList.h"
#include "model/TdriverDetails.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <pugixml.hpp>

#include <array>
#include <memory>
#include <vector>

class TDListComms;

// One listener registration.
class TDriverHandlerListItem {
public:
    pDriverListHandler handler = nullptr;
    void *data = nullptr;
    bool removed = false;
};

constexpr int MaxDriverNumber = 9999;
constexpr int DriverZoneCount = 51; // driver zones 0..50

class TDriverListHandler {
public:
    TDriverListHandler();
    ~TDriverListHandler();
    TDriverListHandler(const TDriverListHandler &) = delete;
    TDriverListHandler &operator=(const TDriverListHandler &) = delete;

    // Every driver record, in the order of the driver file.
    TOwnedList<TdriverDetails> driverList;
    // The driver-job table, keyed by DriverJobKey; see DriverJobs.h.
    TDriverJobTable driverJobs;
    // Drivers per driver zone: key "%.4d" of the driver number.
    std::array<QMap<QString, TdriverDetails *>, DriverZoneCount> channels;

    // Listeners, in registration order. The same pair may be added twice.
    void AddDriverListHandler(pDriverListHandler handler, void *data);
    void RemoveDriverListHandler(pDriverListHandler handler, void *data);
    int ListenerCount() const { return int(listeners.size()); }
    // Tells every listener of a change of the record.
    void NotifyListeners(TdriverDetails *item, bool latlongchanged);

    // The record of a driver number 1..9999, or null.
    TdriverDetails *GetDriverDetails(int drno) const;
    QString GetDriverName(int drno) const;
    bool GetDriverVisible(int drno) const;
    QString GetDriverDisplayNumber(int drno) const;
    // The number of the first driver whose display number matches; 0 when none.
    int GetDriverNumber(const QString &despno) const;
    // The driver typed as a number (1..9999 by number only) or as a display number.
    TdriverDetails *ValidateDriverNumber(const QString &drno) const;
    // Adds to the completed-job charge total of a driver.
    void AddCompleted(int drno, Money amt);
    bool IsOnMyChannel(int drno) const;
    bool IsOnMyChannel(const TdriverDetails *dd) const;
    bool IsMyZone(int z) const;
    int CountVisibleDrivers() const;

    // The server-held equipment file: every listed driver's equipment and
    // pallet spaces. False when the file could not be read; `why` (when
    // given) then says why.
    bool LoadEquipment(QString *why = nullptr);
    // Writes every driver's equipment. Refuses (false, nothing written)
    // unless the last LoadEquipment read the file; false when the server
    // refused the file, `why` (when given) then holding the server's reason.
    bool SaveEquipment(QString *why = nullptr);
    bool EquipmentLoaded() const { return equipmentLoaded; }

    // Appends a record and puts it in its DriverTable slot. A number outside
    // 1..9999 cannot be looked up: such a record is dropped (false).
    bool AddDriver(std::unique_ptr<TdriverDetails> driver);

    // ---- state of the "mydrvs" replay ----
    bool myDriversReplaying = false;
    QSet<QString> myDriversResent; // "zone/key" of rows re-sent during the replay

private:
    std::vector<std::shared_ptr<TDriverHandlerListItem>> listeners;
    bool equipmentLoaded = false;
};

// The one handler; null until LoadDrivers creates it.
extern TDriverListHandler *DriverListHandler;
// Records by driver number 1..9999 (slot 0 is never used).
extern std::array<TdriverDetails *, MaxDriverNumber + 1> DriverTable;
// A replay of "mydrvs", "lastmess", "driver" or "drrego" is running.
extern bool DriverListsRefreshing;

// Handlers of the pushed driver lists (func 0 insert, 1 delete, 2 clear,
// 3 refreshing, 4 refreshed).
void DriverListLocHandler(int func, pugi::xml_node item, int id);   // "drloc"
void DriverListVacHandler(int func, pugi::xml_node item, int id);   // "drvac"
void CounterListHandler(int func, pugi::xml_node item, int id);     // "counter"
void MyDriversListHandler(int func, pugi::xml_node item, int id);   // "mydrvs"
void LastMessageListHandler(int func, pugi::xml_node item, int id); // "lastmess"
void DriverLogonListHandler(int func, pugi::xml_node item, int id); // "driver"
void DriverRegoListHandler(int func, pugi::xml_node item, int id);  // "drrego"

// Empties DriverTable and makes DriverListHandler a new, empty handler
// (freeing the previous one with its records).
TDriverListHandler *NewDriverListHandler();

// Gives the job lists' completed-charge hook to the driver records (done by
// NewDriverListHandler when JobListHandler exists already).
void ConnectJobListsToDrivers();

// Registers "drloc" and "drvac" on the positions module and "counter",
// "mydrvs", "lastmess", "driver" and "drrego" on the counters module, each
// with a full replay.
void RegisterDriverLists(TDListComms *positions, TDListComms *counters);

// Builds the handler and reads the driver file, vehicle classes, available
// drivers, pay top-ups and equipment. False when a page of the driver file
// got no reply.
bool LoadDrivers();
// Marks the first record of that number available.
void SetDriverAvailable(int drno);
