#pragma once
// The records of a run sheet on screen: stops with their actions (job legs or
// points the server supplies) and the jobs put aside on the pre-allocation
// grid. A stop owns its actions and each action its leg or point; a
// pre-allocated job owns its legs. The lines of the grids (TrsDisplayLine)
// only point at them.
#include "model/TDragDrop.h"

#include <QString>

#include <memory>
#include <vector>

class TListJob;

// Action types of TrsAction.
constexpr int RsActionJob = 0;    // actionObject is a TrsJob
constexpr int RsActionPoint = 3;  // actionObject is a TrsSEMR
// Line types of TrsDisplayLine.
constexpr int RsLineStop = 1;     // LineObject is a TrsStop
constexpr int RsLineAction = 2;   // LineObject is a TrsAction
constexpr int RsLineLeg = 4;      // LineObject is a TrsJob

// One leg of a job: a run-sheet action or a pre-allocated line.
class TrsJob {
public:
    int id = 0;
    int seq = 0;
    int refNumber = 0;      // the job number
    QString custCode;       // the job's customer name
    QString address1;
    QString address2;
    QString address3;
    QString suburb;
    QString state;
    int suburbNo = 0;
    int postcode = 0;
    double starttime = 0;
    double stoptime = 0;
    int legSeq = 0;         // position of the stop in the job, from 1
    double Weight = 0;
    bool pickup = false;
};

// A point of a run sheet supplied by the server.
class TrsSEMR {
public:
    int id = 0;
    QString address;
    int postcode = 0;
    QString suburb;
};

// An action that owns its leg or point.
using TrsActionPtr = std::unique_ptr<TrsAction, void (*)(TrsAction *)>;
// A new action of a type owning `object` (a TrsJob for type 0, a TrsSEMR for
// type 3).
TrsActionPtr MakeRsAction(int actionType, void *object);
// The leg or point of an action (null when it is of the other type).
TrsJob *ActionJob(const TrsAction *action);
TrsSEMR *ActionPoint(const TrsAction *action);

// One stop of the run sheet on screen.
class TrsStop {
public:
    int id = 0;
    int sequence = 0;
    QString address1;
    QString address2;
    QString address3;
    QString suburb;
    QString state;
    int suburbNo = 0;
    int postcode = 0;
    int totalActions = 0;
    int totalJobs = 0;
    int totalBreaks = 0;
    int totalWaypoints = 0;
    int estimatedTime = 0;
    bool expanded = false;
    std::vector<TrsActionPtr> actionsList;
    QString name;

    // Sorts the actions by sequence, keeping the order of equal ones.
    void SortActions();
    // Takes an action out of the list without destroying it (null when it
    // is not this stop's).
    TrsActionPtr Detach(const TrsAction *action);
    // The stop's band text: the address of its first action (empty when it
    // has none).
    QString FirstActionAddress() const;
};

// A job dropped on the pre-allocation grid.
class TrsPreallocJob {
public:
    TrsPreallocJob();
    ~TrsPreallocJob();
    int jobNo = 0;
    QString custCode;
    int numStops = 0;
    std::unique_ptr<TListJob> lj;                  // a copy of the job's row
    std::vector<std::unique_ptr<TrsJob>> actionsList;
};

// The leg of a job for its stop at `index` (legSeq index + 1).
std::unique_ptr<TrsJob> MakeRsLeg(const TListJob &job, int index);
// A stop made from a dropped job: its pick-up address, one job-leg action
// per stop of the job in stop order, expanded; `sequence` the line count of
// the run-sheet grid at the drop.
std::unique_ptr<TrsStop> MakeStopFromJob(const TListJob &job, int lineCount);
// A pre-allocated job made from a job: a copy of the row and one leg per stop.
std::unique_ptr<TrsPreallocJob> MakePreallocFromJob(const TListJob &job);
// A postcode text as a whole number, 0 when it is not one.
int PostcodeNumber(const QString &text);
