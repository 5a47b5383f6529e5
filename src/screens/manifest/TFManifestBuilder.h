#pragma once
// "Manifest Builder": the stay-on-top window (one at a time) in which the
// despatcher builds manifests. The upper half holds the manifest chooser and
// the current manifest; the lower half the jobs available for manifesting
// (filtered by company, service area, date and a job filter, sorted by any
// column, totalled) with the selected job's details beside them; the
// "Allocated Manifests" mode covers the upper half with the manifests already
// allocated to drivers. The working lists live in a TManifestBuilderLists
// kept in step with the live job list by its observer.
//
// The current manifest's grid, the manifest maintenance buttons, the maps,
// the exports and the allocated mode's actions are reached through the
// action hooks below; an action nobody has provided yet says so in an
// information box. Settings and column widths are kept per user under
// "\Software\Calvane\Despatch" + RegistrySuffix + "\frmManifestBuilder".
#include "screens/manifest/AvailableJobsGrid.h"
#include "screens/manifest/CurrentManifestGrid.h"
#include "screens/manifest/ManifestBuilderLists.h"

#include <QPointer>
#include <QTableView>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QLineEdit;
class TDialogFields;
class TFQivP;

// The grid of available jobs: Enter adds the selected job to the chosen
// manifest; drags carry the job out; drops of jobs from the current manifest
// take them off it.
class TAvailableJobsView : public QTableView {
public:
    using QTableView::QTableView;
    std::function<void()> onEnter;
    std::function<void(int row)> onStartDrag;
    std::function<void(const QMimeData *)> onDrop;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void startDrag(Qt::DropActions actions) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
};

class TFManifestBuilder : public QWidget {
    Q_OBJECT
public:
    // The map hooks of the manifest job map (no-ops until it exists).
    struct MapHooks {
        std::function<void()> open;
        std::function<void(const TListJob &)> plotJob;
        std::function<void(const TListJob &)> unplotJob;
        std::function<void()> close;
        std::function<void(const tman &)> plotManifest;
    };
    static MapHooks Maps;
    // Actions of buttons and menu items built elsewhere, by caption
    // ("New Manifest", "Print Labels", ...). The window and the caption's
    // action are passed.
    using Action = std::function<void(TFManifestBuilder &)>;
    static std::map<QString, Action> &Actions();
    // Repaint of the current manifest (with or without its stops) and the
    // manifest job panel, provided by the current manifest's grid.
    static std::function<void(TFManifestBuilder &, bool withStops)> RepaintManifest;
    static std::function<void(TFManifestBuilder &, const TListJob *)> ShowManifestJob;
    // Reads the current manifest's stops into the stops list.
    static std::function<void(TFManifestBuilder &)> LoadStops;

    explicit TFManifestBuilder(QWidget *parent = nullptr);
    ~TFManifestBuilder() override;

    static TFManifestBuilder *Instance();
    static QString RegistryKey();

    // ---- window ----
    void FormShow();
    void btnNewClick();
    void btnAllocatedClick();
    bool AllocatedMode() const;
    void DateTimePicker1Change();
    void SpeedButton7Click();
    void SpeedButton8Click();
    void SelectJob(int book, int bday);
    void AllocateCurrentJob();
    void OptionsMenuPopup();

    // ---- available jobs ----
    void RebuildUnallocatedList();
    void RefreshUnallocated();
    void FillServiceAreas();
    void FillCompanies();
    void ServiceAreaClick();
    void btnSelectAllClick();
    void Button6Click();
    void AvailJobsIncAllocClick();
    void HeaderClick(int gridColumn);
    void AvailableClick();
    void ShowAvailableJob(const TListJob *job);
    void PageControl2Change(int tab);
    const TListJob *SelectedAvailableJob() const;

    // ---- manifests ----
    bool RefreshManifests();
    void ComboBox1Select();
    void RefreshScreenManifest(TListManifest &m);
    void SpeedButton1Click();
    void SpeedButton2Click();
    // Reads one manifest by "listManifest" into aManifests (the allocated mode).
    void LoadManifestID(int manid);
    // The current manifest, or null.
    TListManifest *CurrentManifest() const;

    // Runs a hooked action, or names it in an information box.
    void RunAction(const QString &caption);

    TManifestBuilderLists lists;
    std::vector<std::unique_ptr<TListManifest>> aManifests;
    int selectedManifest = 0; // manid of the allocated mode's manifest, 0 none
    bool processExits = false;
    int dragdroprow = 0;
    int AJob = 0, AJobDate = 0;

    // Controls that tests and later parts reach.
    QPushButton *btnNew = nullptr;
    QPushButton *btnAllocated = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QToolButton *SpeedButton2 = nullptr;
    QPushButton *btnOptions = nullptr;
    QMenu *OptionsMenu = nullptr;
    TCurrentManifestView *currentManifest = nullptr;
    TCurrentManifestModel *currentModel = nullptr;
    QLabel *manifestNote = nullptr;
    // The current manifest's totals row and driver panel.
    QLineEdit *MTotalPieces = nullptr, *MTotalWeight = nullptr, *MTotalDWeight = nullptr, *MTotalVol = nullptr,
              *MTotalChgUnits = nullptr, *MTotalStops = nullptr, *MTotalKMS = nullptr, *TotalTime = nullptr;
    QLabel *lblDriverDetails = nullptr, *lblGVM = nullptr, *lblVolume = nullptr;
    QWidget *AllocatedPanel = nullptr;
    QTableWidget *activeManifests = nullptr;
    QTableWidget *allocatedJobs = nullptr;
    QPushButton *btnLoad = nullptr;
    QToolButton *SpeedButton7 = nullptr;
    QDateEdit *DateTimePicker1 = nullptr;
    QToolButton *SpeedButton8 = nullptr;
    QCheckBox *todaysJobs = nullptr;
    QPushButton *btnCreateManifest = nullptr;
    QPushButton *btnImportManifest = nullptr;
    QLabel *ImportStatus = nullptr; // the route-planner import's progress text
    QPushButton *addAllbtn = nullptr;
    QPushButton *btnRouteAll = nullptr;
    TAvailableJobsView *AvailableJobs = nullptr;
    TAvailableJobsModel *availableModel = nullptr;
    QListWidget *serviceArea = nullptr;
    QLabel *companyLabel = nullptr;
    QComboBox *ShowCompanyList = nullptr;
    QCheckBox *AvailJobsIncAlloc = nullptr;
    QPushButton *Button6 = nullptr;
    QPushButton *btnSelectAll = nullptr;
    QLabel *currentFilter = nullptr;
    QLineEdit *UTotalPieces = nullptr, *utotalChargeQty = nullptr, *UTotalWeight = nullptr, *UTotalDWeight = nullptr,
              *UTotalVol = nullptr, *UTotalStops = nullptr;
    // The available job panel.
    QLabel *AJobNo = nullptr;
    QLabel *AService = nullptr;
    QTabWidget *PageControl2 = nullptr;
    QLabel *ASuburb = nullptr;
    QLabel *AAddress[5] = {};
    QLabel *AHandling = nullptr;
    QLabel *ALocation = nullptr;
    QPushButton *btnPickupAvailable = nullptr;
    QPlainTextEdit *ANotes = nullptr;
    QPlainTextEdit *AExtra = nullptr;
    // The manifest job panel.
    QLabel *MJobNo = nullptr;
    QLabel *MService = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QLabel *MSuburb = nullptr;
    QLabel *MAddress[5] = {};
    QLabel *Label7 = nullptr;
    QLineEdit *DWS = nullptr, *DWF = nullptr;
    QLabel *MHandling = nullptr;
    QLabel *MLocation = nullptr;
    QPushButton *CustomerBtn = nullptr, *DriverBtn = nullptr, *actionBtn = nullptr, *btnPickupOnly = nullptr,
                *btnSMSJob = nullptr;
    QPlainTextEdit *MNotes = nullptr;
    QPlainTextEdit *MExtra = nullptr;
    int MJob = 0, MJobDate = 0;
    // The current manifest's stops.
    QListWidget *currentStopsList = nullptr;
    QPushButton *Button9 = nullptr;  // "Add Stop"
    QPushButton *Button10 = nullptr; // "Del Stop"
    std::vector<std::shared_ptr<TListJob>> stopRows; // one per item of currentStopsList

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void BuildLayout();
    void ApplySettings();
    void ReadLayout();
    void SaveLayout();
    void ReloadWithObserver();
    void DropOnAvailable(const QMimeData *data);
    void StartDragFrom(int row);
    void ShowTotals();

    TDialogFields *m_fields = nullptr;
    QLabel *m_note = nullptr;
};

// Opens the builder, or brings it forward in the "New Manifests" mode.
void ShowManifestBuilder();
// Fills the builder's entries of the screen services.
void RegisterManifestBuilder();

// The address block of a job panel: the suburb line and five address lines
// (pick-up side for a pick-up-only job); stopIndex is the stop whose
// handling and location are shown (-1 none).
struct TPanelAddress {
    QString suburb;
    QString lines[5];
    int stopIndex = -1;
};
TPanelAddress PanelAddressOf(const TListJob &job);
// The notes of a job read from the server: "***" notes into extra, the
// others into notes with a "Code:" line (for every note, or only for a note
// with a code). False (both empty) without a reply or a job.
bool FetchJobNotes(int book, int bday, bool everyCodeLine, QString &notes, QString &extra);
// "Handling Time: ..." of the available job panel.
QString AvailableHandlingText(int handletime, int handletimemod);
