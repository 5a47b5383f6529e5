#pragma once
// The vacant-car lists of a driver list frame: the drivers free for work
// (live mode) or free on a later day (date mode). The frame calls these
// operations where its drivers, jobs and dates change; the lists themselves
// and the rank grouping are filled in by the vacant-car work.
#include "core/DateHelpers.h"

class TdriverDetails;

class TVacantCars {
public:
    virtual ~TVacantCars() = default;

    virtual void AddClear(TdriverDetails *d) { (void)d; }
    virtual void RemoveClear(TdriverDetails *d) { (void)d; }
    virtual void AdvancedClear(TdriverDetails *d) { (void)d; }
    virtual void RemoveAdvancedClear(TdriverDetails *d) { (void)d; }
    virtual void MyVacantDriversAdd(TdriverDetails *d) { (void)d; }
    virtual void CheckMyVacantDrivers(int drno) { (void)drno; }
    // 0: live mode; a day: the allocated jobs of that day decide.
    virtual void VacantCarLoadDate(TDateTime day) { (void)day; }
    virtual void ScanAdvancedJobs() {}
    virtual void RefigureClear() {}
    // Repaints the vacant-car grid (its age texts move with the clock).
    virtual void Repaint() {}
};
