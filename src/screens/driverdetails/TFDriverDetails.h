#pragma once
// The "Driver Details" window: one driver at a time, a stay-on-top window
// that follows every driver selected in the main window. The left panel
// shows the driver's identity, contacts, vehicle and equipment with their
// actions; the pages on the right are the driver's active jobs (an embedded
// allocated list), completed work of today (live) or any day (dockets) with
// its job actions, today's work order, a day's messages, and the paperwork
// still expected, the driver's hours, GPS history and (with the site's
// "driverfiles" option) the driver's documents.
//
// Every request goes over the driver link (FQivPDriver); the despatch
// commands keep to link 1. Requests pump events, so after each one the
// window checks it still exists and finds its rows again by key.
#include "core/DateHelpers.h"
#include "core/SharedRecords.h"
#include "model/TJobKey.h"
#include "screens/driverdetails/DriverDetailsRules.h"
#include "screens/driverdetails/TDocketDateEdit.h"
#include "screens/driverdetails/TDriverDetailsHost.h"
#include "shell/FrameKeyFeed.h"

#include <QDate>
#include <QDateEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TColourBox;
class TDialogFields;
class TFrameAllocated;
class TFDriverFilesPage;
class TFDriverGPSPage;
class TFDriverHoursPage;
class TFQivP;
class TListJob;

// The pages of their own units (hours, GPS history, driver files) see the
// window through TDriverDetailsHost; its page indices are the window's.
class TFDriverDetails : public QWidget, public TDriverDetailsHost {
    Q_OBJECT
public:
    explicit TFDriverDetails(QWidget *parent = nullptr);
    ~TFDriverDetails() override;

    // ---- The window ----
    void SetDriver(int drno);
    void FormShow();
    void Timer1Timer();
    // The registry key of the window's preferences.
    static QString RegistryKey();
    // Shows page `page` and presses its button.
    void ShowPage(int page) override;
    int ActivePage() const;
    // A page of a later issue goes into its place; its button shows.
    void SetPageWidget(int page, QWidget *w);
    TFQivP *Link() const override;
    // The window's field exits (Close takes Cancel's place).
    TDialogFields *Fields() const override { return fields; }
    void ShowJobInMain(const TListJob &row, bool forceRefresh, bool fromDocket) override;

    // ---- What the pages read and call (TDriverDetailsHost) ----
    int CurrentDriver() const override { return currentDriver; }
    QString DriverNumberText() const override;
    QString DespatchNumberText() const override;
    QString DriverNameText() const override;
    QString PayBasis() const override { return currentBasis; }
    int HourlyRate() const override { return currentHourly; }
    bool Closing() const override { return closing; }
    bool ProcessingEvents() const override { return processEvents; }
    void SetProcessEvents(bool on) override { processEvents = on; }
    void SetBusy(bool on) override { busy = on; }
    void SetCloseEnabled(bool enabled) override;
    void ResetHoursSoon() override;
    bool ExportLocationsAsCsv() const override;
    bool ExportWithDistances() const override;

    // ---- Active and completed work ----
    void LoadActiveWork();
    void SpeedButton6Click();      // "&Completed Work"
    void SpeedButton4Click();      // "Display Jobs for this date"
    void DocketDateChange();
    void LoadCompletedWork();
    void LoadCompletedDate();
    // Widens the completed work's client and company columns to their names.
    void FitCompletedNames();
    void ReloadCompleted();        // by the date rule
    void DisplayCompletedJob(const TListJob &j, QTreeWidgetItem *li);
    void CompletedJobListClick();
    void CompletedJobListDblClick();
    bool FromDocket() const;       // the date rule's from-docket flag
    // The day the completed page shows. The picker keeps no date while it
    // reads "Todays Work", so the window keeps it.
    QDate DocketDay() const { return docketDay; }
    void SetDocketDay(const QDate &day);
    void SetDocketFormat(bool todaysWork);
    // The row of a list item (a live row found again by key, or the item's
    // docket row); null when it has gone.
    TListJob *RowOf(QTreeWidgetItem *li) const;
    TListJob *SelectedRow() const;
    QTreeWidgetItem *FindCompletedItem(int book, int bday) const;
    static bool CompletedListEvent(int action, void *obj, int book, int bday, TListJob *item);

    // ---- Completed-job actions ----
    void btnDeleteJobClick();
    void Button2Click();           // Uncomplete
    void Button15Click();          // Upload POD
    void Button20Click();          // Edit POD
    void EditPOD(int drop);
    void Button7Click();           // Modify
    void Button8Click();           // Job Times
    void btnAddNoteClick();

    // ---- Work order, messages, paperwork ----
    void SpeedButton7Click();
    void LoadWorkOrder();
    void LMDSpeedButton4Click();
    void HistDateChange();
    void histViewHideDeletedClick();
    void HistViewClick();
    void viewChecklistBtnClick();
    void btnCheckPaperworkClick();
    void Button6Click();           // Return Paperwork
    void lstPaperworkClick();
    // Exports of the completed work, message history and paperwork lists.
    void ExportCompletedJobs();    // "Export Excel" (Button14)
    void Button10Click();          // message history "Export Excel"
    void Button13Click();          // paperwork "Export Excel"

    // ---- Driver panel ----
    void VehicleTypeActivated(int index);
    void SpeedButton8Click();      // pallet spaces
    void Button11Click();          // Query PDA
    void LoggOnOffClick();
    void mapOverrideColourActivated(int index);
    void editSaveEquipmentClick();
    void CancelEditEquipmentClick();
    void FillEquipment();
    void btnAddDriverNoteClick();
    void CopyWithoutBlanks(const QString &text);
    QPoint VehicleDetailsPoint() const;

    // ---- Preferences ----
    void ApplyCompletedLook();
    void ApplyMessageLook();
    void ReadPreferences();
    void WritePreferences();

    // ---- State ----
    TCallbackRegister callback;
    int currentDriver = 0;
    bool processEvents = false;
    TFrameAllocated *globalAllocated = nullptr;
    QString currentBasis;
    int currentHourly = 0;
    int runOption = 0;
    bool busy = false;
    bool closing = false;
    // Rows of the docket file the completed list shows (the list's own).
    std::vector<std::unique_ptr<TListJob>> docketRows;
    std::vector<TPODJob> podJobs;

    // ---- Components ----
    QWidget *Panel1 = nullptr, *Panel10 = nullptr, *PanelMiddle = nullptr;
    QPushButton *BtnCompleteInfo = nullptr;
    QLabel *DespatchNumberCaption = nullptr, *DespatchNumber = nullptr, *DriverNumber = nullptr,
           *DriverName = nullptr, *DriverPayCaption = nullptr, *DriverPay = nullptr, *consecutiveDays = nullptr,
           *ComplianceInfo = nullptr, *DriverMobile = nullptr, *DriverPhone = nullptr, *DriverEmail = nullptr,
           *DriverAddress = nullptr, *VehicleDetailsLabel = nullptr, *DriverMake = nullptr, *DriverModel = nullptr,
           *DriverYear = nullptr, *DriverRego = nullptr, *DriverEquipment = nullptr, *dataTerminalCaption = nullptr,
           *dataTerminal = nullptr, *DriverComms = nullptr, *DriverGVMTare = nullptr, *DriverPayload = nullptr,
           *DriverVolume = nullptr, *DriverTraySize = nullptr, *PalletSpacesCaption = nullptr,
           *DriverPalletSpaces = nullptr, *DriverBusiness = nullptr, *DriverStarted = nullptr,
           *DriverFinished = nullptr, *DriverComment = nullptr, *DriverStartingSuburb = nullptr;
    // The alternative panel's values.
    QLabel *DriverMobile_vorta = nullptr, *DriverMake_vorta = nullptr, *DriverModel_vorta = nullptr,
           *DriverYear_vorta = nullptr, *DriverRego_vorta = nullptr, *DriverRegoExpiry_vorta = nullptr,
           *DriverGVMTare_vorta = nullptr, *DriverPayload_vorta = nullptr, *DriverDims_vorta = nullptr,
           *DriverPLTSp_vorta = nullptr, *DriverComment_vorta = nullptr, *Driverbearers_vorta = nullptr,
           *DriverLoadBinders_vorta = nullptr, *DriverAngles_vorta = nullptr, *DriverTailgate_vorta = nullptr,
           *DriverStartingSuburb_vorta = nullptr, *DriverBusinessName_vorta = nullptr,
           *DriverStarted_vorta = nullptr, *DriverFinished_vorta = nullptr;
    QToolButton *btnCopyMobile = nullptr, *btnSMS = nullptr, *btnSMS_vorta = nullptr, *btnCopyPhone = nullptr, *SpeedButton8 = nullptr;
    QTreeWidget *equipmentlist = nullptr;
    QToolButton *editSaveEquipment = nullptr, *CancelEditEquipment = nullptr;
    QPushButton *btnAddDriverNote = nullptr, *Button9 = nullptr, *Button4 = nullptr, *Button5 = nullptr,
                *Button3 = nullptr, *LoggOnOff = nullptr, *Button11 = nullptr;
    QComboBox *mapOverrideColour = nullptr, *VehicleType = nullptr;

    QButtonGroup *tabButtons = nullptr;
    QToolButton *pageButtons[pgCount] = {};
    QStackedWidget *PageControl1 = nullptr;
    QPushButton *Button1 = nullptr;   // Close
    QTimer *Timer1 = nullptr;

    QTreeWidget *CompletedJobList = nullptr;
    TDocketDateEdit *DocketDate = nullptr;
    QPushButton *SpeedButton4 = nullptr, *btnDeleteJob = nullptr, *Button2 = nullptr, *Button15 = nullptr,
                *Button20 = nullptr, *Button7 = nullptr, *Button8 = nullptr, *btnAddNote = nullptr;
    QMenu *PickupMenu = nullptr;

    QTreeWidget *WorkOrderList = nullptr;

    QDateEdit *HistDate = nullptr;
    QPushButton *SpeedButton2 = nullptr, *viewChecklistBtn = nullptr;
    QCheckBox *histViewHideDeleted = nullptr;
    QTreeWidget *HistView = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QLabel *Image2 = nullptr;

    QTreeWidget *lstPaperwork = nullptr;
    QPushButton *Button6 = nullptr;
    QPushButton *Button10 = nullptr, *Button13 = nullptr, *Button14 = nullptr;
    // The driver hours and GPS history pages.
    TFDriverHoursPage *hoursPage = nullptr;
    TFDriverGPSPage *gpsPage = nullptr;
    TFDriverFilesPage *filesPage = nullptr;

    TColourBox *compWorkBGColour = nullptr, *compWorktextColour = nullptr, *messageHistBGColour = nullptr,
               *MessageHistTextColour = nullptr;
    QSpinBox *CompWorkTextSize = nullptr, *MessageHistTextSize = nullptr;
    QCheckBox *LocationsExportCSV = nullptr, *locationsExportIncludeDistanceCalc = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildPanel();
    void BuildAlternativePanel();
    void BuildPages();
    QWidget *BuildCompletedPage();
    QWidget *BuildWorkOrderPage();
    QWidget *BuildMessagePage();
    QWidget *BuildPaperworkPage();
    QWidget *BuildPreferencesPage();
    void ClearPanel();
    void FormClose();
    TDialogFields *fields = nullptr;
    bool shownOnce = false;
    QDate docketDay;
    bool settingDocketFormat = false;
    // The keys typed in the window, handed to its allocated list.
    TFrameKeyFeed keys{this};
};

// The one window while it is open.
extern QPointer<TFDriverDetails> FDriverDetails;
// Opens the window for a driver, or re-targets and raises the open one.
void ShowDriverDetails(int drno);
// Registers the window's entry with the screen register.
void RegisterDriverDetailsScreen();
