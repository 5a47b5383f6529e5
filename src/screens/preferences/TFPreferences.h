#pragma once
// The preferences dialog ("Preferences"): every site setting on one of 26
// category pages, the list editors, and OK that writes the controls back,
// saves the settings on the server and has the console pick them up.
//
// The pages of the settings groups are generated from the settings
// vocabulary: one control per shown setting, chosen by its kind or by the
// field rules (PrefFields.h), named by its key (a family member: family name
// + n). Show and OK walk the same bindings; no setting has code of its own.
// List editors are named by their list setting (e.g. "PrefNoteColCodes" with
// "PrefNoteColCodesEntry", "PrefNoteColCodesAdd", "PrefNoteColCodesDelete").
#include "core/Preferences.h"
#include "core/UnreadFileGuard.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTableView;
class QTreeWidget;
class QWidget;
struct TFieldRule;
class TAvailableUserPermissions;
class TUserPermissions;
class TColourBox;
class TRadioChannel;
class TReminderService;
class TReminderGridModel;
class TSuburbGridModel;

class TFPreferences : public QDialog
{
    Q_OBJECT
public:
    static constexpr int PageCount = 26;
    static const QStringList &CategoryNames();

    explicit TFPreferences(QWidget *parent = nullptr);
    ~TFPreferences() override;

    // Fills every page from the store (reloading it from the server first).
    // ShowPreferences calls it before the window appears.
    void FormShow();
    // Shows and prepares the page of the category list's selection.
    void ListBox1Click();
    // OK: writes the controls into the settings and saves them.
    void Button2Click();

    // The control bound to a setting key; null when the key has none.
    QWidget *BoundControl(const QString &key) const;
    // Every bound key with the page that holds its control.
    QList<QPair<QString, int>> BoundKeys() const;
    // The page of a category.
    QWidget *Page(int index) const;

    QListWidget *ListBox1 = nullptr;        // categories
    QStackedWidget *PageControl1 = nullptr; // one page per category
    QPushButton *OkButton = nullptr;        // "&Ok"
    QPushButton *CancelButton = nullptr;    // "&Cancel"

    // ---- Radio Channels: the channel picker carries copies of the store's
    // channels; OK puts them back in picker order ----
    void ListBox2Click();  // a channel chosen: its password and ticks
    void Button8Click();   // "&Add"
    void Button9Click();   // "&Modify"
    void Button10Click();  // "&Delete"
    void Edit8Exit();      // the password field left
    QComboBox *ListBox2 = nullptr;      // "Channel Name :"
    QLineEdit *Edit8 = nullptr;         // "Optional Password"
    QListWidget *CheckListBox1 = nullptr; // companies
    QListWidget *CheckListBox2 = nullptr; // driver zones
    QListWidget *CheckListBox5 = nullptr; // service areas
    QListWidget *CheckListBox3 = nullptr; // drop boxes
    QLabel *CompanyLabel = nullptr;
    // The channel records behind the picker's items, in picker order.
    QList<std::shared_ptr<TRadioChannel>> channelRows;

    // ---- Driver Late Job Queries ----
    void DriverRemindersClick(int row);
    void Button36Click();  // save a reminder
    void Button35Click();  // delete a reminder
    // Reads "driverReminders.xml" into dRemind (FormShow's last step).
    void LoadReminders();
    // Writes dRemind to "driverReminders.xml"; the transfer's result.
    bool SaveReminders(QString *why = nullptr);
    QTableView *DriverReminders = nullptr;
    std::array<QLineEdit *, 6> reminderFields{}; // code, table, perc1, perc2, min1, min2
    std::vector<std::unique_ptr<TReminderService>> dRemind;
    bool remindersChanged = false;
    bool remindersUnavailable = false; // the file's transfer got no answer
    // Why the server could not read the file (not XML, XML of another kind,
    // a refused read): a save keeps it beside first and says where.
    TUnreadFileGuard remindersFile{QStringLiteral("driverReminders.xml"), QStringLiteral("driver reminders"),
                                   QStringLiteral("reminders file"), QStringLiteral("reminders listed here"),
                                   TUnreadFileGuard::TMode::KeepAndTell};

    // ---- Auto Query Services (the store's dialog hooks while the dialog exists) ----
    bool LoadAutoQuery();
    bool SaveAutoQuery(QString *why = nullptr);
    QLineEdit *PickupMessage = nullptr;
    QLineEdit *DropMessage = nullptr;
    QListWidget *PickupServices = nullptr;
    QListWidget *DropServices = nullptr;
    QLineEdit *PickupCode = nullptr;
    QLineEdit *DropCode = nullptr;
    bool autoQueryUnavailable = false; // the file's transfer got no answer
    bool autoQueryHadPickup = false, autoQueryHadDrop = false; // the file read had the list
    // As remindersFile, for "autoquery.xml".
    TUnreadFileGuard autoQueryFile{QStringLiteral("autoquery.xml"), QStringLiteral("auto-query messages"),
                                   QStringLiteral("auto-query file"), QStringLiteral("messages and services shown"),
                                   TUnreadFileGuard::TMode::KeepAndTell};

    // ---- Suburb coordinate tools (Service Areas page, maintenance log-in) ----
    void Button31Click();  // "Load Suburbs"
    void Button32Click();  // "Get Lat Long"
    void Button33Click();  // "Clear All"
    void Button34Click();  // "UpdateQiv"
    QTableView *SuburbGrid = nullptr;
    std::array<QPushButton *, 4> suburbButtons{};
    bool SuburbWalkRunning() const { return walking; }

protected:
    void done(int result) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override;

private:
    struct Binding {
        const TPrefEntry *entry = nullptr;
        const TFieldRule *rule = nullptr;
        QWidget *control = nullptr;
        int page = -1;
        QString heldCode;     // vehicle picker: a loaded code that matched no vehicle
        bool touched = false; // vehicle picker: chosen by the despatcher
    };
    struct CodeList;
    struct NameList;
    struct HighlightPage;

    // ---- construction ----
    QWidget *BuildGeneratedPage(int page, QWidget *extras, bool extrasBelow = false);
    QWidget *CreateControl(Binding &b, QWidget *parent);
    QWidget *CustomControl(const TPrefEntry &entry, QWidget *parent);
    QWidget *BuildCodeList(CodeList &c, QWidget *parent);
    QWidget *BuildNameList(NameList &n, QWidget *parent);
    QWidget *BuildHighlightPage(HighlightPage &h);
    QWidget *BuildServiceAreasPage();
    QWidget *BuildAvailableDriversPage();
    QWidget *BuildUserPermissionsPage();
    QWidget *BuildJobFieldPage();
    QWidget *BuildDelayExtras();
    QWidget *BuildSMSFormatExtras();
    QWidget *BuildEmailPage();
    QWidget *BuildEquipmentExtras();
    QWidget *BuildManifestExtras();
    QWidget *PlaceholderGrid(const QStringList &placeholders, const QString &heading,
                             const std::function<void(const QString &)> &insert, bool delayTexts,
                             bool legTexts = false);

    // ---- show and OK of the generated controls ----
    void ShowBinding(Binding &b);
    void StoreBinding(Binding &b);
    void FieldLeft(QLineEdit *field, const Binding &b);
    void ManAddAllLimitExit(QLineEdit *field);

    // ---- editors ----
    void FillEditors();
    void StoreEditors();
    void CodeListAdd(CodeList &c);
    void NameListClick(NameList &n);
    void NameListAdd(NameList &n);
    void NameListModify(NameList &n);
    void NameListDelete(NameList &n);
    void HighlightClick(HighlightPage &h);
    void HighlightSave(HighlightPage &h);
    void HighlightDelete(HighlightPage &h);
    void ClearHighlightFields(HighlightPage &h, bool noChoice);
    void JFHAddClick();
    void JFHMove(int delta);
    void AddToDelayTimes(int minutes);
    void DJSAddTimeClick();
    void DJSAddReasonClick();
    void driverEquipmentAddClick();
    void DriverEquipmentDeleteClick();
    void userPermissionsListSelect();
    void addNewUserPermissionsClick();
    void EditUserPermissionsClick();
    void deleteUserPermissionsClick();
    void UPSaveClick();
    void resetPermissionsTab();
    void FillPermissionPicker();
    void FillAvailableDrivers();
    void HighlightAllDrivers(bool sel);
    void PrepareManifestAreas();
    void RunEditor(const std::function<bool()> &editor, const std::function<void()> &after);
    QWidget *BuildChannelsPage();
    QWidget *BuildRemindersPage();
    QWidget *BuildAutoQueryPage();
    QWidget *BuildSuburbTools(QWidget *parent);
    void FillChannels();
    void FillChannelLists();
    void StoreChannels();
    void ChannelTicked(QListWidget *list, QListWidgetItem *item);
    void PrepareReminders();
    void ClearReminderFields();
    void ReminderPairExit(int field);
    void ServiceListClick(QListWidget *list, QLineEdit *code);
    void ServiceListSave(QListWidget *list, QLineEdit *code);
    void ServiceListDelete(QListWidget *list, QLineEdit *code);
    void SetPageUnavailable(int page, const QString &note);
    void ShowSuburbTools();
    void SetSuburbButtonsEnabled(bool enabled);
    void EndWalk();

    std::vector<Binding> bindings;
    std::vector<std::unique_ptr<CodeList>> codeLists;
    std::vector<std::unique_ptr<NameList>> nameLists;
    std::vector<std::unique_ptr<HighlightPage>> highlightPages;
    QList<std::shared_ptr<TAvailableUserPermissions>> availablePermissions;
    std::array<bool, 101> tmpManifestServAreas{};

    QListWidget *manifestAreas = nullptr;
    QListWidget *delayTimes = nullptr;
    QLineEdit *delayHours = nullptr;
    QLineEdit *delayMins = nullptr;
    QTreeWidget *delayReasons = nullptr;
    QLineEdit *delayReasonEntry = nullptr;
    QPlainTextEdit *delaySMS = nullptr;
    std::array<QPlainTextEdit *, 9> emailMessages{};
    QListWidget *equipmentList = nullptr;
    QLineEdit *equipmentEntry = nullptr;
    QPushButton *equipmentAdd = nullptr;
    QTreeWidget *jfhList = nullptr;
    QComboBox *jfhField = nullptr;
    QLineEdit *jfhText = nullptr;
    TColourBox *jfhColour = nullptr;
    QComboBox *profilePicker = nullptr;
    QListWidget *permissionChecks = nullptr;
    QListWidget *availableDrivers = nullptr;
    TReminderGridModel *reminderModel = nullptr;
    TSuburbGridModel *suburbModel = nullptr;
    bool walking = false;        // "Get Lat Long" or "UpdateQiv" runs
    bool stopWalk = false;       // the dialog closes: stop after the current row
    std::optional<int> pendingDone; // the close asked for during a walk
    bool leaving = false; // a leave rule is running (its message must not cause another)
    bool saveFailed = false;
};

// Creates the dialog, fills it, shows it modally and releases it.
void ShowPreferences();
// Registers ShowPreferences in ScreenServices.
void RegisterPreferencesScreen();
