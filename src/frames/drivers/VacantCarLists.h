#pragma once
// The vacant-car lists of a driver list frame. Live mode follows the drivers'
// pushed status on the server clock: `vacantCars` holds every vacant car,
// `myvacantcars` its own entries for the drivers this despatcher sees. Date
// mode (vacantDate set) works the day's allocated jobs out on the workstation
// clock into `advvacantCars`. With the rank setting on, a one-pass-per-burst
// regrouping sorts the lists by rank and puts a heading above each rank.
//
// The frame gives the lists what they read of it through THost; tests give
// their own.
#include "frames/drivers/TVacantCars.h"
#include "frames/joblist/JobEntries.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TListJob;

// One vacant car, or a rank heading (group true, caption in location).
struct TVacantCar {
    bool group = false;
    int drno = 0;
    QString despno;    // at most 5 characters
    TDateTime time = 0;
    QString stat;      // "CLR" or "HLD"
    QString location;  // at most 30 characters
    int subno = 0;
    int comp = 0;
    // The live map's rank board: the rank's index (-1 none) and whether the
    // car is clear now (false: it comes free there later).
    int rank = -1;
    bool clear = false;
};

using TVacantList = std::vector<std::unique_ptr<TVacantCar>>;

constexpr int UnknownRankKey = 9999;

// The rank key of an entry's suburb: 9999 outside 1..25,009, else the
// suburb's rank (-1 without one).
int VacantRankKey(int subno);
// The heading caption of a key: the rank's name, or "Unknown Rank".
QString VacantRankCaption(int key);
// The panel's age text: "now", "1 Min", "%d Mins", "%d:%.2d", "%dd %d:%.2d".
QString VacantAgeText(int minutes);
// Whole minutes from `from` to `to`.
int WholeMinutesBetween(TDateTime from, TDateTime to);

class TVacantCarLists : public TVacantCars {
public:
    struct THost {
        std::function<bool()> showVacant;          // "Show Vacant / Holding Cars"
        std::function<bool()> onlyMine;            // "Only my Vacant Cars"
        std::function<bool(int drno)> driverVisible;
        std::function<void(const QString &)> setHeading;
        std::function<void()> updateGrid;          // rows to the shown list, repaint
        std::function<void()> requestRanks;        // AddDriverRanks: enable the one-shot timer
        std::function<void()> repaint;
        // Given, a burst of clears (the roster's replay) re-sorts and
        // redraws once, at the end of the event-loop turn; reading Shown()
        // settles first.
        QObject *context = nullptr;
    };
    explicit TVacantCarLists(THost host);

    void AddClear(TdriverDetails *d) override;
    void RemoveClear(TdriverDetails *d) override;
    void AdvancedClear(TdriverDetails *d) override;
    void RemoveAdvancedClear(TdriverDetails *d) override;
    void MyVacantDriversAdd(TdriverDetails *d) override;
    void CheckMyVacantDrivers(int drno) override;
    void VacantCarLoadDate(TDateTime day) override;
    void ScanAdvancedJobs() override;
    void RefigureClear() override;
    void Repaint() override { if (m_host.repaint) m_host.repaint(); }

    // The list the panel shows.
    const TVacantList &Shown() const;
    void UpdateGrid();
    // The rank regrouping pass (the frame's one-second timer runs it).
    void RankPass();
    // Regroup (when ranks are on) and redraw.
    void RegroupAndRedraw();

    TVacantList vacantCars;
    TVacantList myvacantcars;
    TVacantList advvacantCars;
    TDateTime vacantDate = 0;
    int rankPasses = 0; // passes run (tests)

private:
    bool Showing() const { return !m_host.showVacant || m_host.showVacant(); }
    bool OnlyMine() const { return m_host.onlyMine && m_host.onlyMine(); }
    bool Visible(int drno) const { return !m_host.driverVisible || m_host.driverVisible(drno); }
    bool CountsOn(const TListJob &job, TDateTime D, TDateTime T, TDateTime now) const;
    std::unique_ptr<TVacantCar> DateEntry(const TdriverDetails &d, bool today) const;
    void AddDriverRanks() { if (m_host.requestRanks) m_host.requestRanks(); }
    // The live lists in their order, the grid brought to them.
    void ResortAndRedraw();

    THost m_host;
    TTurnSettle m_turn;
    bool m_passRunning = false;
};
