#pragma once
// The driver stop-sequence frame: the selected driver's stops twice, side by
// side. On the right the device sequence (the order the driver's mobile
// device holds, pushed by the server on the list "seq"); on the left the
// despatch sequence (every stop of the driver's allocated jobs: those the
// device sequenced first, in device order, then the others by allocation and
// stop order). The despatcher reorders the despatch sequence by dragging
// rows, sends it to the device ("Update Drv") or asks the server to optimise
// the route ("Sort Jobs"); jobs dragged onto the frame from the unallocated
// or drop-box lists are allocated to its driver.
//
// Rows (SStop) hold job keys and stop ids, found again with the job list
// handler whenever they are painted, sorted or sent; a row whose job or stop
// has gone leaves the lists at the next job event.
//
// DeviceSequences: the last device order of every driver per set (0..2),
// process-wide. Set 0 rebuilds a driver's lists; set 1 places the stops of
// single job events. The first frame subscribes "seq" on the first list-push
// module (through the main window, which subscribes it again after a
// reconnection); the last one to close unsubscribes it.
#include "model/TDragDrop.h"
#include "model/TListJob.h"
#include "shell/FrameRegister.h"

#include <QFontMetrics>
#include <QPointer>
#include <QTableView>
#include <QWidget>

#include <pugixml.hpp>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class TFQivDespatch;
class TFrameAllocatedStops;

// ---- Device sequences ----
const std::vector<int> &DeviceSequence(int set, int drno);
void SetDeviceSequence(int set, int drno, std::vector<int> stopids);
void ClearDeviceSequences();
// The "seq" list handler: insert events store the sequence and the driver's
// battery, carrier and device, and rebuild the frames showing that driver.
void AllocatedStopsSeqListEvent(int func, pugi::xml_node item, int id);

// ---- Rows ----
// The row of a stop (see MakeStop in the frame's notes): sequenced stops
// always, unsequenced ones (seq 9999) only when wanted and not done.
std::optional<SStop> MakeStop(int set, const TListJob &job, const TListJobStop &stop, int driver, int stopno,
                              bool wantUnsequenced);
// Strict weak order: seq, the job's time_a, book, bday, stopno.
bool StopLess(const SStop &a, const SStop &b);
// Stable sort by StopLess.
void SortStops(std::vector<SStop> &rows);
// Both lists of a driver built from the active list (set 0).
void BuildDriverStops(int drno, std::vector<SStop> &despatch, std::vector<SStop> &device);
// "%d stops %dkms" over the rows.
QString StopRunDetails(const std::vector<SStop> &rows);
// Where a stop card's stop texts start, from the card's left edge: beside
// the job's column (the job number and service in `big`, the pieces and
// weight in `small`), 60 pixels in at least, a gap clear of the widest of them.
int StopCardTextLeft(const QFontMetrics &big, const QFontMetrics &small, const QString &book, const QString &rate,
                     const QString &pieces);
// Request bodies (under the request's root element).
void BuildResequenceRequest(pugi::xml_node root, int driver, const std::vector<SStop> &rows);
void BuildOptimiseRequest(pugi::xml_node root, int driver);

// One of the two grids.
class TStopGrid : public QTableView
{
    Q_OBJECT
public:
    TStopGrid(TFrameAllocatedStops *frame, bool despatch, QWidget *parent);
    void SetRowCount(int n);
    int RowCount() const { return m_rows; }
    int RowAt(QPoint pos) const;  // -1 outside the rows
    int current = -1;             // the grid's current row

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    TFrameAllocatedStops *m_frame;
    bool m_despatch;
    int m_rows = 0;
    QPoint m_pressPos;
    bool m_pressed = false;
};

class TFrameAllocatedStops : public QWidget, public TFrameCalls
{
    Q_OBJECT
public:
    explicit TFrameAllocatedStops(QWidget *owner);
    ~TFrameAllocatedStops() override;

    static bool AllocatedStopsCreate(QWidget *parent, QObject *obj);
    static bool AllocatedStopsDestroy(QObject *obj);
    static bool AllocatedStopsSelectDriver(QObject *obj, int drno);
    static bool AllocatedStopsJobListEvent(int code, void *obj, int book, int bday, TListJob *job);
    // The hooks the frame answers (FrameRegister.h); Make gives them to a new frame.
    static const TCallbackRegister &Hooks();
    static TFrameMade Make(QWidget *owner) { return MakeWithHooks<TFrameAllocatedStops>(owner); }
    static void RegisterFrame();
    // The open frames, in creation order (not owned).
    static QList<QPointer<TFrameAllocatedStops>> &Frames();

    void RefreshDriver(int drno);
    void UpdateDriverDetails();
    void ShowDriverRunDetails();
    void ShowDespatchRunDetails();
    static QColor DarkenColorBy(const QColor &base, int amount);
    void PaintShadow(QPainter *c, const QRect &r);

    // Clicks on a grid row.
    void GridClick(bool despatch, int row);
    // Drags (despatch: reorder; device: carries the job elsewhere).
    TDragDrop *despListStartDrag();
    TDragDrop *drLIstStartDrag();
    bool despListDragOver(const QMimeData *data, QPoint pos);
    bool drLIstDragOver(const QMimeData *data);
    // A drop on either grid; job drops are queued to run after the drag ends.
    bool despListDragDrop(const QMimeData *data);
    void despListEndDrag();
    void CommitResequence();
    // The job drop itself (book/bday of the dragged job).
    void RunJobDrop(int book, int bday, bool fromBox);
    void btnUpdateClick();
    void btnSortJobsClick();

    // ---- State ----
    int currentDriver = 0;
    int optionsPanelWidth = 217;
    TFQivDespatch *parentForm = nullptr;
    bool processExits = false;
    int currDrBook = 0, currDrBDay = 0;
    int currDespBook = 0, currDespBDay = 0;
    std::vector<SStop> allocatedList;
    std::vector<SStop> stopsList;
    std::unique_ptr<std::vector<SStop>> _allocatedList;
    int _draggedStopID = -1;
    bool created = false;

    // ---- Controls ----
    QLabel *AllocHeading = nullptr;
    QPushButton *btnSMS = nullptr;
    QWidget *OptionsPanel = nullptr;
    QLabel *DriverNumber = nullptr;
    QLabel *lhdriverName = nullptr;
    QLabel *despRunDetails = nullptr;
    QPushButton *btnSortJobs = nullptr;
    QPushButton *btnUpdate = nullptr;
    QLabel *driverRunDetails = nullptr;
    QLabel *drBattery = nullptr;
    QLabel *drCarrier = nullptr;
    QLabel *driverDevice = nullptr;
    TStopGrid *despList = nullptr;
    TStopGrid *drLIst = nullptr;
    QString devicePicture;  // "A", "I", "W" or empty

    void PaintRow(QPainter *p, const QRect &rect, bool despatch, int row, bool selected);

private:
    const std::vector<SStop> &DespatchShown() const { return _allocatedList ? *_allocatedList : allocatedList; }
    void RemoveJobRows(std::vector<SStop> &rows, int book, int bday, std::vector<int> *removedAt = nullptr);
    void DropGoneRows();
    void AppendJobRows(const TListJob &job, int set);
};
