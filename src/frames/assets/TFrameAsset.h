#pragma once
// The asset panel (layout element "assetlist"): the trucks, trailers and
// equipment of the reference lists in three grids side by side ("Code",
// "Jobs"), each asset with the number of current jobs that carry it. The
// counts are made again every 10 s (skipped while the job list handler
// applies a push) and when the main window changes the allocation date.
//
// A job dragged from the unallocated list, an allocated list or the box and
// dropped on an asset row attaches the asset to the job on the server; an
// asset dragged from a grid travels as an asset drop to the job lists. A
// double click opens the asset's jobs in the job asset search window
// (ScreenServices.ShowJobAssetSearch).
//
// The heading button slides out the display options: font size (5 to 15,
// rows twice as high) and a tick per grid that hides it. The options and the
// frame's size are kept per user under "\frmAsset" + the frame's name.
#include "core/DateHelpers.h"
#include "core/ReferenceLists.h"
#include "model/TDragDrop.h"
#include "model/TJobListHandler.h"
#include "shell/FrameRegister.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

class QCheckBox;
class QLabel;
class QSpinBox;
class QScrollArea;
class QTimer;
class QToolButton;
class TFrameAsset;

// ---- Rules without a window ----

// Sets every count of AllAssets from the jobs: jobs with mobile status "F"
// or costed add nothing; with currentDate after today only jobs required on
// that day count, otherwise jobs required after today do not; each attached
// asset found in AllAssets by id adds 1 (an asset twice on one job adds 2).
// `today` is the server's date.
void CountAssetUsage(const TJobListHandler::TRows &jobs, TDateTime currentDate, TDateTime today);

// How one cell of an asset grid is painted.
struct TAssetCellStyle {
    QColor back;
    QColor text;
    bool outline = false;  // the selected row's frame in the button-shadow colour
    int indentX = 4;
    int indentY = 0;
};
struct TAssetCellInput {
    bool heading = false;
    const TAsset *asset = nullptr;  // null: a row without an asset
    bool selected = false;
    bool activeGrid = false;        // the grid is the main window's active control
    QColor gridColour;              // the grid's own colours
    QColor gridText;
    QColor fixedColour;             // heading colour
    QColor windowText;
};
TAssetCellStyle AssetCellStyle(const TAssetCellInput &in);

// ---- The grids ----

// The rows of one grid: entry n of the list is view row n (the heading is
// the view's header); an empty list shows one empty row.
class TAssetGridModel : public QAbstractTableModel {
public:
    TAssetGridModel(const QList<TAssetPtr> *list, QObject *parent);
    int rowCount(const QModelIndex & = {}) const override;
    int columnCount(const QModelIndex & = {}) const override { return 2; }
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    // The asset of a view row, or null.
    TAsset *AssetAt(int row) const;
    int AssetCount() const { return m_list ? int(m_list->size()) : 0; }
    void Reset() { beginResetModel(); endResetModel(); }

private:
    const QList<TAssetPtr> *m_list;
};

class TAssetGridDelegate : public QStyledItemDelegate {
public:
    TAssetGridDelegate(TFrameAsset *frame, QTableView *grid);
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    TFrameAsset *m_frame;
    QTableView *m_grid;
};

class TAssetGrid : public QTableView {
    Q_OBJECT
public:
    TAssetGrid(TFrameAsset *frame, const QList<TAssetPtr> *list, QWidget *parent);
    TAssetGridModel *assets() const { return m_model; }
    // The asset of the selected row, or null.
    TAsset *SelectedAsset() const;
    int SelectedRow() const;  // view row, -1 none

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    TFrameAsset *m_frame;
    TAssetGridModel *m_model;
    QPoint m_pressAt;
    bool m_armed = false;
};

// ---- The frame ----

class TFrameAsset : public QFrame, public TFrameCalls {
    Q_OBJECT
public:
    explicit TFrameAsset(QWidget *owner);
    ~TFrameAsset() override;

    // Hooks.
    bool Create();
    bool Destroy();
    bool AllocateDateChange(TDateTime date);

    // Sets the counts from the active job list and repaints the grids.
    void CountUsage();
    // The 10-second tick: a recount unless the job list handler is busy.
    void AssetCountUpdate();
    // The tick's AssetCountUpdate, in a turn of the event loop with room for
    // it (core/TurnSlice.h).
    void TimedAssetCountUpdate();
    QString RegistryKey() const;

    // Font size of the three grids (trailers, trucks, equipment), rows twice
    // as high.
    void FontSizeChange(int size);
    // A hide tick: the grid's panel 1 pixel wide when ticked, 150 when not.
    void HideChanged(QCheckBox *box);
    // The heading button: slides the options panel open or shut in 40-pixel
    // steps on a short timer, ending exactly at optionsPanelWidth or 0.
    void ToggleOptions();

    // Drag and drop. The drag object of an asset row (null while a request
    // waits or when the row has no asset; the caller owns it).
    TDragDrop *MakeAssetDrag(TAssetGrid *grid) const;
    // Whether `grid` takes the drag at view point `pos`; the selection
    // follows the mouse onto an asset row.
    bool AcceptsDrop(TAssetGrid *grid, const QMimeData *data, const QPoint &pos);
    // Queues the drop of the dragged job onto the grid's selected asset: it
    // runs once the drag's own loop has returned.
    void QueueDrop(TAssetGrid *grid, const QMimeData *data);
    // Attaches the selected asset of `grid` to the job (found again by key;
    // gone: nothing), holding DespatchBusy around the command.
    void DropJob(TAssetGrid *grid, TMultijob job);
    // Opens the job asset search for the selected asset.
    void GridDoubleClick(TAssetGrid *grid);
    // Whether `grid` is the main window's active control.
    bool IsActiveGrid(const QTableView *grid) const;

    TDateTime currentDate = 0;
    int optionsPanelWidth = 0;
    int selected = -1;
    bool running = false;
    int countRuns = 0;  // recounts made (tests)

    QWidget *heading = nullptr;
    QLabel *headingLabel = nullptr;
    QToolButton *optionsButton = nullptr;
    QWidget *truckPanel = nullptr;
    QWidget *trailerPanel = nullptr;
    QWidget *miscPanel = nullptr;
    TAssetGrid *truckList = nullptr;
    TAssetGrid *trailerList = nullptr;
    TAssetGrid *miscList = nullptr;
    QWidget *optionsPanel = nullptr;
    QSpinBox *FontSize = nullptr;
    QCheckBox *hideTrucks = nullptr;
    QCheckBox *hideTrailers = nullptr;
    QCheckBox *hideMisc = nullptr;
    QTimer *countTimer = nullptr;
    QTimer *slideTimer = nullptr;

    // The hooks the frame answers (FrameRegister.h); Make gives them to a new frame.
    static const TCallbackRegister &Hooks();
    static TFrameMade Make(QWidget *owner) { return MakeWithHooks<TFrameAsset>(owner); }
    static void RegisterFrame();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SlideStep();
    // The grids' panels side by side from the left of their strip, each at
    // its own width; when the options panel, open, leaves the area narrower
    // than the strip, the area scrolls sideways to the last ones.
    void PlaceGrids();
    QScrollArea *gridArea = nullptr;
    QWidget *gridStrip = nullptr;
    QList<TAssetGrid *> Grids() const { return {trailerList, truckList, miscList}; }
    int m_slideTarget = 0;
};
