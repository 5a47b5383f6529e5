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
// The window's parts (the current manifest's grid, the manifest maintenance
// buttons, the maps, the exports and the allocated mode's actions) see it
// only as the TManifestBuilderHost it implements and reach their buttons
// through its action hooks; an action nobody has provided yet says so in an
// information box. Settings and column widths are kept per user under
// "\Software\Calvane\Despatch" + RegistrySuffix + "\frmManifestBuilder".
#include "frames/joblist/JobEntries.h"
#include "screens/manifest/AvailableJobsGrid.h"
#include "screens/manifest/CurrentManifestGrid.h"
#include "screens/manifest/ManifestBuilderHost.h"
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

class TFManifestBuilder : public QWidget, public TManifestBuilderHost {
    Q_OBJECT
public:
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
    void SelectJob(int book, int bday) override;
    void AllocateCurrentJob() override;
    void OptionsMenuPopup();

    // ---- available jobs ----
    // The rest of the day's jobs into the lists now, shown sorted with
    // their totals: any input to the window (a click, a key, the wheel, a
    // drop) and every action run it first, so that nothing reads or acts on
    // a list still filling. While it fills the grid shows the jobs seen
    // first and the totals stay blank.
    void FinishFill();
    void RebuildUnallocatedList();
    // Sorts and shows the available jobs now; pushed changes ask for it once
    // at the end of the event-loop turn that brought them (availableSettle).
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
    const TListJob *SelectedAvailableJob() const override;
    const std::vector<TJobSnapshot> &AvailableJobsAsShown() override;

    // ---- manifests ----
    bool RefreshManifests();
    void ComboBox1Select() override;
    void RefreshScreenManifest(TListManifest &m);
    void SpeedButton1Click();
    void SpeedButton2Click();
    void LoadManifestID(int manid) override;
    TListManifest *CurrentManifest() const override;

    void RunAction(const QString &caption) override;

    int AJob = 0, AJobDate = 0;

    // Controls of the window's own that tests reach (the parts' controls
    // are the host's).
    QPushButton *btnNew = nullptr;
    QPushButton *btnAllocated = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QToolButton *SpeedButton2 = nullptr;
    QPushButton *btnOptions = nullptr;
    QMenu *OptionsMenu = nullptr;
    QToolButton *SpeedButton7 = nullptr;
    QDateEdit *DateTimePicker1 = nullptr;
    QToolButton *SpeedButton8 = nullptr;
    QCheckBox *todaysJobs = nullptr;
    QPushButton *btnRouteAll = nullptr;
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
    QPushButton *Button9 = nullptr; // "Add Stop"

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void RefreshUnallocatedNow();
    TTurnSettle availableSettle;
    void BuildLayout();
    void ApplySettings();
    void ReadLayout();
    void SaveLayout();
    void ReloadWithObserver();
    void DropOnAvailable(const QMimeData *data);
    void StartDragFrom(int row);
    void ShowTotals();
    // The filter controls into the lists.
    void TakeFilterChoices();

    TDialogFields *m_fields = nullptr;
    QLabel *m_note = nullptr;
};

// Opens the builder, or brings it forward in the "New Manifests" mode.
void ShowManifestBuilder();
// Fills the builder's entries of the screen services.
void RegisterManifestBuilder();
