#pragma once
// "Device Access": the mobile devices allowed to use the driver, sales and
// despatch apps, as the device service lists them for the site, on three
// pages (Drivers, Sales Reps, Despatch). A device's driver number, name,
// configuration and status are changed through the service, its history
// shown, the driver devices exported to a spreadsheet; a fourth page keeps
// the server-held despatch users file.
#include "core/DateHelpers.h"
#include "core/DeviceService.h"
#include "core/KeptElements.h"
#include "core/UnreadFileGuard.h"

#include <QDialog>
#include <QNetworkProxy>
#include <QString>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTreeWidget;
class TSheetWriter;

struct TDevice {
    QString id;
    QString t;  // app type
    int number = 0;
    QString name;
    QString deviceName;
    QString unitID;
    QString config;  // configuration name
    QString status;
    TDateTime lastUsed = 0;  // 0: never
    QString ver;
    QString LastModified;
    QString release;
};

struct TUser {
    QString user, password, customers, drivers;
    TKeptEntry kept;   // what its element held beside these
};

using TDeviceList = std::vector<std::unique_ptr<TDevice>>;

// Pages of the window, in their order.
enum TDevicePage { DevDrivers = 0, DevSalesReps = 1, DevDespatch = 2, DevUsers = 3, DevNone = -1 };

// The page of a device type (DevNone for the warehouse types) and the
// configuration list (1 driver app, 2 sales app, 3 despatch app) its
// configuration names come from; both ignore case.
TDevicePage DevicePageOf(const QString &type);
int DeviceConfigListOf(const QString &type);
// The configuration name of a file in list n, and the file of a name.
QString DeviceConfigName(int list, const QString &file);
QString DeviceConfigFile(int list, const QString &name);
// "Last used": the workstation's date and time reading; "00/00/0000 00:00"
// and unreadable text mean never (0).
TDateTime ReadLastUsed(const QString &text);
// Sorts the driver devices by the key of column `sortBy` (stable).
void SortDriverDevices(TDeviceList &devices, int sortBy);

// The proxy of the service's requests: the workstation's own, else the
// window's boxes when both hold text (a port that is no number gives 8080).
// `showServer` and `showPort` get the proxy in use when the server box was
// empty (else they are left as they are).
QNetworkProxy ChooseDeviceProxy(const QNetworkProxy &system, const QString &serverBox, const QString &portBox,
                                 QString *showServer, QString *showPort);

// The driver devices' sheet as the export writes it.
void BuildDeviceSheet(TSheetWriter &sheet, const QTableWidget *grid, const TDeviceList &devices);

class TFDeviceAccess : public QDialog
{
    Q_OBJECT
public:
    explicit TFDeviceAccess(QWidget *parent = nullptr);
    ~TFDeviceAccess() override;

    // Fills the window; false when it is to close at once (no list).
    bool FormShow();
    // The list from the service; false when the window is to close.
    bool RunRefresh();
    void ShowDevices();
    void SelectDevice();
    void PageChanged(int page);
    void SaveClick();
    void HistoryClick();
    void HeaderClick(int column);
    void ExportClick();
    void UserClick();
    void AddClick();
    void ModifyClick();
    void DeleteClick();

    TDeviceList devices, repdevices, despdevices;
    int sortBy = 0;
    std::vector<TUser> users;  // the list box's entries, in order
    // Why the server's users file could not be read (not XML, XML of another
    // kind, a refused read): the next save keeps it beside first and says
    // where.
    TUnreadFileGuard usersFile{QStringLiteral("despatchUsers.xml"), QStringLiteral("despatch users"),
                               QStringLiteral("users file"), QStringLiteral("users listed here"),
                               TUnreadFileGuard::TMode::KeepAndTell};
    TDeviceService service;
    bool closing = false;

    QTabWidget *Pages = nullptr;
    QTableWidget *devs = nullptr, *RepDevs = nullptr, *DespDevs = nullptr;
    QLabel *companyNumber = nullptr, *NumberLabel = nullptr, *UsersNote = nullptr;
    QLineEdit *Drivernumber = nullptr, *driverName = nullptr, *ProxyServer = nullptr, *ProxyPort = nullptr;
    QComboBox *drConfig = nullptr, *drStatus = nullptr;
    QPushButton *SaveBtn = nullptr, *HistoryBtn = nullptr, *RefreshBtn = nullptr, *ExportBtn = nullptr;
    QCheckBox *showDeleted = nullptr;
    QListWidget *ListBox1 = nullptr;
    QLineEdit *username = nullptr, *password = nullptr, *customers = nullptr, *driverNumbers = nullptr;
    QPushButton *AddBtn = nullptr, *ModifyBtn = nullptr, *DeleteBtn = nullptr;
    QWidget *SideBox = nullptr, *ProxyBox = nullptr;

private:
    int Page() const;
    QTableWidget *GridOf(int page) const;
    TDeviceList &ListOf(int page);
    TDevice *CurrentDevice();
    void FillConfigBox(int list);
    void ClearSideBoxes();
    void ReadUsers();
    void WriteUsers();
    void ClearUserEdits();
    void Close();
};

class TFDeviceAccessHistory : public QDialog
{
    Q_OBJECT
public:
    explicit TFDeviceAccessHistory(QWidget *parent = nullptr);
    QTreeWidget *ListView1 = nullptr;
};

void ShowDeviceAccess();
