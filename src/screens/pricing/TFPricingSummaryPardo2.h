#pragma once
// "Pricing Summary": the stay-on-top window (created once, hidden on close)
// in which the despatcher reviews what finished jobs cost and earn. The
// "Open" view shows the live jobs their drivers have finished and that are
// not completed yet: it keeps their keys (from the job list handler's
// events) and reads each job's stored row when it draws or acts; the
// "Closed" view holds the closed dockets of a range of booking days, read by
// up to nine TClosedJobWorker threads. Rows are filtered, sorted on a chosen
// column and shown in chosen columns; a click opens a details panel under
// the row with the addresses, notes and money, and buttons that re-time,
// modify, note, complete or reload the job and attach a file or a scanned
// page. While the panel is open some cells take edits that the server
// prices again at once; F1 and the pop-up menu zero waiting times or
// complete several jobs.
//
// Column choice and widths and the window's size are kept per user under
// "\Software\Calvane\Despatch" + RegistrySuffix + "\FPricingSummaryPardo2".
#include "core/DateHelpers.h"
#include "model/OwnedList.h"
#include "model/TListJob.h"
#include "screens/pricing/PricingRows.h"
#include "screens/pricing/SummaryRows.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QStringList>
#include <QSet>
#include <QWidget>

#include <memory>
#include <unordered_map>
#include <vector>

class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTableView;
class QTimer;
class QTreeWidget;
class QToolButton;
class TClosedJobWorker;
class TDialogFields;
class TFPricingSummaryPardo2;
class TFQivP;

class TSummaryModel : public QAbstractTableModel
{
public:
    explicit TSummaryModel(TFPricingSummaryPardo2 *window);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    // The rows and columns as the window now has them.
    void Reset();

private:
    TFPricingSummaryPardo2 *m_window;
};

class TFPricingSummaryPardo2 : public QWidget
{
    Q_OBJECT
public:
    explicit TFPricingSummaryPardo2(QWidget *parent = nullptr);
    ~TFPricingSummaryPardo2() override;

    static QString RegistryKey();
    // A date picker shows no date (and sets no limit) while its format is blank.
    static bool DateBlank(const QDateEdit *picker);
    bool ClosedView() const;

    // ---- lists ----
    void UpdatefilteredList();
    void refreshfilteredlist();
    void refreshGrid();
    bool filtered(const TListJob &row) const;
    // The filters as the controls hold them now: read once for a pass over
    // many rows, each then tested against them.
    struct TRowFilter {
        bool closed = false;
        bool anyCompany = true;
        int company = 0;
        QString customer;  // empty: every customer
        QString driver;    // trimmed; empty: every driver
        bool driverIsNumber = false;
        int driverNumber = 0;
        bool fromSet = false, toSet = false;
        QDate from, to;
    };
    TRowFilter CurrentFilter() const;
    static bool Passes(const TRowFilter &filter, const TListJob &row);
    static bool SummaryJobListObserver(int code, void *frame, int book, int bday, TListJob *job);
    void Observe(int code, int book, int bday, TListJob *job);

    // ---- closed read ----
    void StartClosedRead();
    void HandOverClosedJobs(TClosedJobWorker &worker);
    void closedJobsThreadManagerTimer();
    // A reader of the read has ended: once the range is used up and every
    // reader is done, the list is built now, not at the watcher's next tick.
    void ClosedReaderEnded();
    // Every reader of WorkerThreads has ended (true when there is none).
    bool ClosedReadersFinished() const;
    void terminateCloseJobThreads();
    void reloadClosedJob(int book, int bday);
    bool ReadRunning() const;

    // ---- columns ----
    void ColumnsChanged();
    void StoreShownWidths();
    void HeaderClick(int column);
    void ReadLayout();
    void WriteLayout();
    int KindOfColumn(int column) const;

    // ---- details ----
    void ps_gridClick(int row, Qt::KeyboardModifiers modifiers);
    void refreshRowDetails();
    void CloseDetails();
    void loadNotesTimerTimer();
    void GridScrolled();
    // The panel as wide as the grid's columns, its contents within the part
    // of the grid that shows.
    void FitPanelWidth();
    // The panel's own margins round its contents.
    static constexpr QMargins PanelMargins{6, 4, 6, 4};
    void editTimeBtnClick();
    void btneditjobClick();
    void notesBtnClick();
    void btncloseJobClick();
    void uploadbtnClick();
    void scanbtnClick();
    // True once the look-up for scanners has answered (it starts after the
    // window's first paint).
    bool ScannersKnown() const { return m_scanAnswered; }
    void quickSplitBtnClick();
    bool UploadFile(const QString &filename);
    bool MultiSelect() const;

    // ---- repricing ----
    bool IsEditableCell(int column, int row) const;
    void CommitEdit(int book, int bday, const QString &caption, const QString &text);
    void F1Reprice();
    enum class TZeroWaits { All, Pickup, Delivery };
    void ZeroWaiting(TZeroWaits which);
    void CloseSelected();
    // Grid rows (from 1) selected in multi-select mode, top to bottom.
    QList<int> SelectedRows() const;

    // ---- filter handlers ----
    void JobStatusChange();
    void ApplyFiltersClick();
    void resetFiltersClick();
    void ClearDateClick();
    void CustCodeKey(int key);

    // ---- state ----
    // The live jobs awaiting close, in the order the list told of them; each
    // row is the job list handler's stored row, found again at each use.
    TSummaryRows finishedJobs;
    // The Closed view's rows, the window's own, and each by its key.
    TOwnedList<TListJob> CompleteJobs;
    std::unordered_map<qint64, TListJob *> CompleteByKey;
    // The rows shown, in the grid's order: the Open view's live rows, found
    // by key at each use; the Closed view's own rows (kept until the view
    // reads again: the list is emptied first).
    TSummaryRows filteredList;
    // The opened row: its grid row and the job's key, by which it is found
    // again whenever the list is rebuilt.
    struct {
        int row = -1;
        bool open = false;
        int book = 0;
        int bday = 0;
    } currentRow;
    // The opened row's job as it stands now; null when no row is open or its
    // job has left the shown rows.
    TListJob *OpenedJob() const;
    QStringList gridColumns;
    QList<int> gridColumnsWidths;
    QList<int> ps_gridWidths;
    int sortint = -1;
    bool sortAscending = true;
    bool runningRefresh = false;
    QString custid, custName;
    std::unique_ptr<TFQivP> FPSjobsQivP, FPSNotesQivP;
    bool F1Refreshing = false;
    std::vector<std::unique_ptr<TClosedJobWorker>> WorkerThreads;
    TDateTime closedJobToDate = 0;
    TDateTime closedJobCurrDate = 0;
    int defaultRowHeight = 20;
    // The server clock as the grid's current paint began (the colour rules
    // of every cell compare with it).
    TDateTime paintNow = 0;
    quint64 paintSerial = 0;  // counts the grid's paints
    int rebuilds = 0;  // refreshfilteredlist runs (tests)

    // ---- controls ----
    QComboBox *psJobStatus = nullptr, *psCompany = nullptr;
    QLineEdit *psCustCode = nullptr, *psDriver = nullptr;
    QDateEdit *fromdate = nullptr, *toDate = nullptr;
    QPushButton *ApplyFilters = nullptr, *resetFilters = nullptr, *ManageColumns = nullptr;
    QToolButton *ClearDate = nullptr;
    QListWidget *columnManager = nullptr;
    QLabel *resultCount = nullptr;
    QTableView *ps_grid = nullptr;
    TSummaryModel *model = nullptr;
    QTimer *closedJobsThreadManager = nullptr, *loadNotesTimer = nullptr;
    QMenu *popup = nullptr;

    QFrame *rowDetails = nullptr;
    QLabel *fromadd[4] = {}, *toadd[4] = {};
    QLabel *cref1 = nullptr, *cref2 = nullptr, *multilegLabel = nullptr, *invoicedpaidlbl = nullptr;
    QTreeWidget *notesList = nullptr;
    QLineEdit *baseCost = nullptr, *costFuel = nullptr, *NettCost = nullptr;
    QLineEdit *baseCharge = nullptr, *chargefuel = nullptr, *nettCharge = nullptr;
    QLineEdit *margincurrentRowLabel = nullptr;
    QPushButton *btncloseJob = nullptr, *notesBtn = nullptr;
    QToolButton *closeDetailsBtn = nullptr, *editTimeBtn = nullptr, *btneditjob = nullptr, *uploadbtn = nullptr,
                *scanbtn = nullptr, *quickSplitBtn = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildForm();
    // The grid's and the notes list's style sheet in the theme's list
    // colours (under the window's style sheet a palette alone does not hold).
    QString GridStyleSheet() const;
    QString DetailsStyleSheet() const;
    void BuildDetails();
    void SetBlank(QDateEdit *picker, bool blank);
    // The date pickers in the theme's input colours.
    void PaintDatePickers();
    // The shown row of a job, found by (book, bday); null when not shown.
    TListJob *FindShown(int book, int bday) const;
    // The row the view shows for a job key: the live row (Open), the
    // window's own (Closed).
    TListJob *RowOfView(int book, int bday) const;
    std::unique_ptr<TListJob> CopyOf(const TListJob &row) const;
    void FillDisplayNumbers(TListJob &row) const;
    // Sends the request document of FPSjobsQivP to "despatch"; false when the
    // link is busy (nothing built) or the send failed.
    bool BeginJobsRequest();
    void ShowJobInMain(int book, int bday);
    void DropFromShown(int book, int bday);
    void SetScanHint();
    void StartScannerSearch();
    // The selected rows' jobs, read while the grid shows filteredList.
    void NoteSelectedJobs();
    // Selects again the rows of the jobs selected before a rebuild of the
    // rows (multi-select mode).
    void SelectNotedJobs();

    TDialogFields *m_fields = nullptr;
    Qt::KeyboardModifiers m_pressModifiers;
    bool m_readWarned = false;
    int m_scanLeft = 0;
    int m_scrollTop = 0;
    bool m_scanner = false;
    QObject *m_scannerSearch = nullptr;  // the look-up under way, if any
    bool m_scanQueued = false, m_scanStarted = false, m_scanAnswered = false;
    // The jobs of the multi-select selection by key (book << 32 | bday): a
    // pushed change rebuilds the rows, and the selection stays with its jobs.
    QSet<qint64> m_selectedJobs;
    bool m_keepingSelection = false;
};

// The window, created on first use and kept until the program ends; null
// before.
TFPricingSummaryPardo2 *PricingSummaryWindow();
void ShowPricingSummary();
// Fills ScreenServices.onShowPricingSummary.
void RegisterPricingSummaryScreen();
// Frees the window (the program's end, tests).
void FreePricingSummary();
