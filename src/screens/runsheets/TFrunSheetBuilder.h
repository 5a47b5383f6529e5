#pragma once
// "Run Sheet Builder": a stay-on-top window, made on first use and kept for
// the program's life (closing hides it), in which the despatcher puts a
// driver's run sheet together on screen. Its lower half lists the active
// jobs that are not on a manifest (filtered by day, company, service area
// and job filter, sorted by any heading, totalled, with a detail panel);
// its upper half is the run sheet (stop bands with their actions) and the
// pre-allocated jobs, built by dragging jobs in, or loaded from the server.
// Nothing is written back to the server.
//
// The list keeps job keys in two sections: the jobs held (not on a manifest,
// fit for the list) and, among them, those listed; the rows are read from
// the job list handler at each use.
#include "core/TurnSlice.h"
#include "frames/joblist/JobEntries.h"
#include "screens/runsheets/RunSheetJobs.h"
#include "screens/runsheets/TRunSheetLines.h"

#include <QHash>
#include <QTableView>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolButton;
class TJobListModel;
class TListJob;
class TDragDrop;

// A grid of the window that hands its mouse and drag events to the window.
class TRsGrid : public QTableView {
public:
    explicit TRsGrid(QWidget *parent) : QTableView(parent) {}
    std::function<void(QMouseEvent *)> onPress, onMove, onRelease;
    std::function<bool(const TDragDrop *)> accepts;
    std::function<void(QPoint)> onDragMove;
    std::function<void(const TDragDrop *, QPoint)> onDrop;
    std::function<void()> onDragLeave;

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dragLeaveEvent(QDragLeaveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
};

class TFrunSheetBuilder : public QWidget {
    Q_OBJECT
public:
    explicit TFrunSheetBuilder(QWidget *parent = nullptr);
    ~TFrunSheetBuilder() override;
    // The window, when it has been made.
    static TFrunSheetBuilder *Instance();

    // ---- the available-jobs list ----
    TJobEntries jobs{SectionShown};  // shown: listed; held: kept, not listed
    TRunSheetFilter filter;
    std::array<int, 101> areaNumber{};
    int sortOrder = -1;
    bool runningrefresh = false;
    bool processExits = false;
    int dragdroprow = 0;
    int AJob = 0;
    int AJobDate = 0;
    int currentRS = 1;

    // ---- the run sheet on screen ----
    TRunSheetLines rs;

    // The listed jobs in display order (rows of the handler).
    std::vector<const TListJob *> ListedJobs() const;
    // The job of a grid row of the list (row 1 the first), or null.
    TListJob *JobAtRow(int gridRow) const;

    bool RunSheetJobListEvent(int code, int book, int bday, TListJob *row);
    // Sorts the list and updates the grid, the shown job and the totals now.
    void RefreshUnallocated();
    // The refresh a pushed change makes, at the end of the event-loop turn:
    // a burst of changes sorts once. Every reading of the rows settles first.
    TTurnSettle refreshSettle;
    // Refreshes made so far (tests).
    int refreshes = 0;
    // The first show puts the day's jobs in the list in slices of at most
    // `fillSliceNs` of a turn (core/TurnSlice.h) across turns of the event
    // loop (changes meanwhile are placed as they come), and sorts once at
    // the end.
    bool Filling() const { return fillNext < fillKeys.size(); }
    static inline qint64 FillSliceNs = TTurnSlice::WorkNs;
    // Holds the first fill before it takes the job of this key, for as long
    // as it answers true (tests: a change that reaches the list part-way
    // through the fill, whatever the pace of the turns); none: never held.
    static inline std::function<bool(int book, int bday)> FillHeldAt;
    void ShowAvailableJob(TListJob *row);
    void SelectJob(int book, int bday);
    void ConfigureDisplay();
    void ConfigurepreAllocDisplay();
    // Re-runs the filter test over the held jobs and refreshes.
    void ApplyFilters();
    // Loads a run sheet chosen in the search dialog.
    void LoadRunSheet();
    // A mouse press on the run-sheet grid at a viewport point.
    void RsGridPress(QPoint pos, Qt::MouseButton button);
    void ValidateAddresses();
    void ValidateAddress();
    // The drops, as the grids hand them over.
    void DropOnRsGrid(const TDragDrop *d, int gridRow);
    void DropOnPreAlloc(const TDragDrop *d);
    void DropOnAvailable(const TDragDrop *d);
    // Starts a drag of a grid row (no drag when refused). Tests run the
    // checks through these without a drag loop: the drag object, or null.
    std::unique_ptr<TDragDrop> MakeAvailableDrag(int gridRow);
    std::unique_ptr<TDragDrop> MakeRsDrag(int gridRow);

    // ---- controls ----
    TRsGrid *AvailableJobs = nullptr;
    TJobListModel *availModel = nullptr;
    QDateEdit *DateTimePicker1 = nullptr;
    QCheckBox *todaysJobs = nullptr;
    QLabel *ShowCompanyLabel = nullptr;
    QComboBox *ShowCompanyList = nullptr;
    QListWidget *serviceArea = nullptr;
    QPushButton *Button6 = nullptr;
    QLabel *currentFilter = nullptr;
    QLabel *AJobNO = nullptr;
    QLabel *AService = nullptr;
    QTabWidget *PageControl2 = nullptr;
    QLabel *ASuburb = nullptr;
    std::array<QLabel *, 5> AAddress{};
    QLabel *AHandling = nullptr;
    QLabel *ALocation = nullptr;
    QToolButton *SpeedButton3 = nullptr;
    QLineEdit *utotalChargeQty = nullptr;
    QLineEdit *UTotalPieces = nullptr;
    QLineEdit *UTotalWeight = nullptr;
    QLineEdit *UTotalDWeight = nullptr;
    QLineEdit *UTotalVol = nullptr;
    QLineEdit *UTotalStops = nullptr;
    QPushButton *btnValidateAddresses = nullptr;
    TRsGrid *rsGrid = nullptr;
    TRsGrid *preAllocGrid = nullptr;
    QToolButton *SpeedButton2 = nullptr;
    QLabel *rsNameLbl = nullptr;
    QLabel *rsDateLbl = nullptr;
    QLabel *rsDriverLbl = nullptr;
    QLabel *rslastChangedlbl = nullptr;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void BuildLayout();
    void FormShow();
    void AreaTicked();
    void CompanyChosen();
    void FilterJobsClick();
    void HeadingClick(int column);
    // Puts a job into the list's sections by the tests (added or modified).
    void Place(const TListJob &job, bool modified);
    void Place(const TListJob &job, bool modified, int section);  // its section known
    void RefreshUnallocatedNow();
    void StartFill();
    void FillSlice();
    // No sort or refresh for each change: a replay or the first fill is
    // under way and sorts at its end.
    bool Quiet() const { return runningrefresh || Filling(); }
    // RefreshUnallocated for rows refilled as a whole: the totals' shares,
    // kept as the rows came, stay.
    void SortWholeList();
    // The list's order as the sort and the placement of one job use it.
    TRowOrder ListOrder() const;
    // A pushed change's job put where the sort would put it; the grid rows
    // to show again are noted for the turn's refresh.
    void PlaceListed(int book, int bday);
    void RefreshRsGrid();
    void RefreshPreAllocGrid();
    void StartDrag(TRsGrid *grid, std::unique_ptr<TDragDrop> d);
    void TrackDragRow(TRsGrid *grid, QPoint pos, int lineCount);
    void PaintRsCell(QPainter *p, const QStyleOptionViewItem &o, const QModelIndex &i) const;
    void PaintPreAllocCell(QPainter *p, const QStyleOptionViewItem &o, const QModelIndex &i) const;

    class TLinesModel;
    TLinesModel *rsModel = nullptr;
    TLinesModel *preModel = nullptr;
    QPoint pressPos;
    bool dragArmed = false;
    TRsGrid *armedGrid = nullptr;
    std::unique_ptr<TrsDisplayLine> dragLine;  // the line a run-sheet drag carries
    bool dragging = false;
    // The rows stand sorted by orderedKey, every change since placed; the
    // grid rows placed since the last refresh (first > last: none) and
    // whether the row count changed.
    std::vector<std::pair<int, int>> fillKeys;
    size_t fillNext = 0;
    bool filled = false;
    QTimer *fillTimer = nullptr;
    bool rowsInOrder = false;
    int orderedKey = -1;
    int placedFirst = 0;
    int placedLast = -1;
    bool rowCountChanged = false;
    // The totals kept as listed jobs come, change and go: each listed job's
    // share (volumes in whole thousandths, so that their sum does not hang
    // on the order of the rows), kept where the job's list entry's tag
    // says. A list refilled from empty or by the filters keeps them as its
    // jobs come; they are made afresh from the rows after a refill over
    // rows already listed, or once a volume is no whole number of
    // thousandths or a figure does not fit a share.
    struct TTotalShare {
        qint32 pieces = 0;
        qint32 weight = 0;
        qint32 milliVolume = 0;
        qint32 dead = 0;
        qint32 chargeQty = 0;
    };
    // Most jobs' figures are small: a share whose figures all fit 16 bits
    // is kept in a pool of those (the tag its index), any other whole in a
    // pool of its own (the tag -2 less its index; -1: no share).
    struct TSmallShare {
        quint16 pieces = 0;
        quint16 weight = 0;
        quint16 milliVolume = 0;
        quint16 dead = 0;
        quint16 chargeQty = 0;
    };
    bool ShareOf(const TListJob &job, TTotalShare &share) const;
    // Empties the shares and keeps them from now on.
    void StartShares();
    void ShareIn(const TListJob &job);
    void ShareOut(int book, int bday);
    void AddShare(const TTotalShare &s, int sign);
    // The share a tag stands for (false: none); a share kept, its tag; a
    // share's room given back.
    bool ShareAt(int tag, TTotalShare &share) const;
    int KeepShare(const TTotalShare &share);
    void DropShare(int tag);
    std::vector<TSmallShare> smallShares;
    std::vector<int> freeSmallShares;  // pool entries of jobs gone
    std::vector<TTotalShare> wideShares;
    std::vector<int> freeWideShares;
    int shareCount = 0;           // listed jobs with a share
    struct TTotalSum {
        qint64 pieces = 0;
        qint64 weight = 0;
        qint64 milliVolume = 0;
        qint64 dead = 0;
        qint64 chargeQty = 0;
    } shareSum;
    bool sharesKept = false;
};

// Shows the builder (made on first use).
void ShowRunSheetBuilder();
// Fills the builder's entry of the screen register.
void RegisterRunSheetBuilder();
