#pragma once
// Small types the job views share with the data model: the drag object
// TDragDrop, the stop-sequence row SStop, the job key TMultijob and the two
// run-sheet records TrsAction and TrsDisplayLine. They hold values only; the
// views that create and read them decide what a drop does.
#include <QList>
#include <QMimeData>
#include <QObject>

class TListJob;
class TListJobStop;
class TdriverDetails;
class TAsset;
class tmanjob;
class TJobListHandler;

// One line of the run-sheet builder's grid.
class TrsDisplayLine {
public:
    int Linetype = 0;
    void *LineObject = nullptr;
};

// One action of the run-sheet builder.
class TrsAction {
public:
    int stopSequence = 0;
    int sequence = 0;
    int actionType = 0;
    void *actionObject = nullptr;
};

// The key of one job (number and day number).
class TMultijob {
public:
    int book = 0;
    int bday = 0;
};

// One row of the driver stop-sequence view. It keeps its job and stop as
// values (job number, day number, stop id and the stop's index), never the
// rows themselves: a pushed change can free a job row at any time, so the
// view finds the row and stop again (Job, Stop) whenever it paints, sorts or
// sends.
class SStop {
public:
    int book = 0;
    int bday = 0;
    int stopid = 0;
    int seq = 0;     // position in the device sequence; 9999 unsequenced
    int stopno = 0;  // index of the stop within its job, from 0 (the pick-up)

    // Copies every value.
    void Assign(const SStop &obj);
    // The job's stored row, or null when the job has left the lists.
    TListJob *Job(const TJobListHandler &handler) const;
    // The stop of that row: the stop at stopno when its id matches, else the
    // first with the id; null when the job or the stop is gone.
    TListJobStop *Stop(const TJobListHandler &handler) const;
};

// What a drag carries from the view where it starts to the view where it is
// dropped. It travels as the QMimeData of a QDrag, which frees it when the
// drag ends. The view that starts a drag sets its own flag (all others
// false) and fills the reference that fits.
//
// Job rows are carried as keys, not pointers: a pushed change arriving while
// QDrag::exec runs its event loop can free a row, so the drop finds the rows
// again through the job list handler (lj, stop, multiple). Drivers, assets,
// manifest jobs and run-sheet records stay references: their owners do not
// free them during a drag.
class TDragDrop : public QMimeData {
    Q_OBJECT
public:
    // The format name that marks a drag of the console's own.
    static QString MimeType();

    TDragDrop();

    bool fromUnalloc = false;   // the unallocated job list
    bool fromBox = false;       // the drop-box job list
    bool fromAlloc = false;     // the all-allocated job list and the allocated stop list
    bool fromMUnalloc = false;  // the manifest builder's jobs not yet in a manifest
    bool fromRsUnalloc = false; // the run-sheet builder's available jobs
    bool fromRSAlloc = false;   // the run-sheet builder's pre-allocation and run-sheet grids
    bool fromRS = false;        // tested by the run-sheet builder's drop targets
    bool fromMAlloc = false;    // the manifest builder's allocated jobs
    bool fromAsset = false;     // the asset panel

    TrsDisplayLine *dispLine = nullptr;
    TrsAction *rsAction = nullptr;
    tmanjob *mj = nullptr;
    TdriverDetails *drv = nullptr;
    TAsset *asset = nullptr;
    int fromRow = 0;            // grid row where the drag started

    // ---- the dragged job, stop and rows, as keys ----
    void SetLj(const TListJob *job);
    // The dragged stop: its job and its position in the job's stops.
    void SetStop(const TListJob *job, int stopIndex);
    void AddMultiple(const TListJob *job);
    bool HasLj() const { return ljKey.book != 0; }
    bool HasStop() const { return stopKey.book != 0; }
    bool HasMultiple() const { return !multipleKeys.isEmpty(); }
    TMultijob LjKey() const { return ljKey; }
    TMultijob StopJobKey() const { return stopKey; }
    int StopIndex() const { return stopIndex; }
    QList<TMultijob> MultipleKeys() const { return multipleKeys; }

    // The dragged row as it stands now, or null when it has gone.
    TListJob *lj(const TJobListHandler &handler) const;
    // The dragged stop as it stands now, or null when its job or the stop
    // has gone.
    TListJobStop *stop(const TJobListHandler &handler) const;
    // The dragged rows that still exist, in drag order.
    QList<TListJob *> multiple(const TJobListHandler &handler) const;

private:
    TMultijob ljKey;
    TMultijob stopKey;
    int stopIndex = -1;
    QList<TMultijob> multipleKeys;
};
