#pragma once
// Channel selection ("Channel Selection"): the despatcher ticks the channels
// this workstation works (asking each guarded channel's password through
// TFChannelSelectPasswd), orders the service areas and vehicle types as the
// lists show them, and sets three display options per service area. OK
// rebuilds the "mine" tables (MyChannelServAreas, MyChannelHubs), stores the
// selection and the orders under the workstation key (read back at the next
// start by LoadChannelSettings) and has the main window redraw its frames.
#include "core/SharedRecords.h"

#include <QDialog>
#include <QList>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// One vehicle row: the vehicle number (0 the unknown type, k entry k - 1 of
// VehicleTypeList) and its text.
struct TChannelVehicleRow {
    int num = 0;
    QString text;
};
// One area row: the area's options and its name.
struct TChannelAreaRow {
    TAreaOrder order;
    QString name;
};

// The area rows of the dialog: ids 1, 2, ... up to the first id without a
// ServiceAreaNames text (num = id - 1, flags from the Area* tables), put in
// the order of AreaOrder.
QList<TChannelAreaRow> ChannelAreaRows();
// The vehicle rows: "Unknown Vehicle Type" (0), then VehicleTypeList (1, 2,
// ...), put in the order of VehicleOrder.
QList<TChannelVehicleRow> ChannelVehicleRows();
// Whether a typed channel password matches the channel's: both trimmed of
// blanks, letters A to Z compared without regard to case, every other
// character exactly.
bool ChannelPasswordMatches(const QString &typed, const QString &passwd);
// Applies a selection closed with OK: ticks (one per channel), the area and
// vehicle rows in their display order. Rebuilds the tables, writes the
// workstation key (created when missing) and its "orders" key, then asks the
// main window to refresh its frames and available drivers.
void ApplyChannelSelection(const QList<bool> &ticked, const QList<TChannelAreaRow> &areas,
                           const QList<TChannelVehicleRow> &vehicles);

// The password dialog of one channel.
class TFChannelSelectPasswd : public QDialog
{
    Q_OBJECT
public:
    explicit TFChannelSelectPasswd(QWidget *parent = nullptr);

    TRadioChannel channel;   // the channel asked for
    QLabel *ChannelName = nullptr;
    QLineEdit *Passwd = nullptr;
    QPushButton *OkButton = nullptr;
    QPushButton *CancelButton = nullptr;

    void FormShow();
    // Refuses an OK close while the password does not match.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
};

class TFChannelSelect : public QDialog
{
    Q_OBJECT
public:
    explicit TFChannelSelect(QWidget *parent = nullptr);

    // Fills the rows from the current settings (run before showing).
    void FormShow();
    // The current rows, in display order.
    QList<bool> Ticks() const;
    QList<TChannelAreaRow> AreaRows() const;
    QList<TChannelVehicleRow> VehicleRows() const;

    QListWidget *CheckListBox = nullptr;
    QListWidget *AreaList = nullptr;
    QListWidget *VehicleList = nullptr;
    QCheckBox *ColourSuburbs = nullptr;
    QCheckBox *SortByZone = nullptr;
    QCheckBox *ShowAddress = nullptr;
    QPushButton *UnselectAll = nullptr;
    QPushButton *SelectAll = nullptr;
    QPushButton *AreaUp = nullptr;
    QPushButton *AreaDown = nullptr;
    QPushButton *VehicleUp = nullptr;
    QPushButton *VehicleDown = nullptr;
    QPushButton *OkButton = nullptr;
    QPushButton *CancelButton = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void channelChanged(QListWidgetItem *item);
    void channelClicked(QListWidgetItem *item);
    void askPassword(QListWidgetItem *item);
    void selectAllClick();
    void areaClick();
    void optionClick(QCheckBox *box);
    static void moveRow(QListWidget *list, int by);

    QList<TChannelAreaRow> m_areas;   // the rows' data, by row object index
    bool m_filling = false;
    QListWidgetItem *m_toggled = nullptr;   // row ticked by the current click
};

// Opens the dialog modally and applies it on OK; true when OK closed it.
bool ShowChannelSelect();
// True at once for a channel without a password (empty or blanks); otherwise
// asks for it and answers whether the dialog closed with OK.
bool CheckChannelPassword(const QString &name, const TRadioChannel &channel);
// Registers ShowChannelSelect and CheckChannelPassword in ScreenServices.
void RegisterChannelScreens();
