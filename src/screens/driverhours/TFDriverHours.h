#pragma once
// The "Driver Hours" window: every driver who has started work with his
// jobs, pay, breaks and hours against a maximum, a bar that turns red past
// the warning hours, and by site settings the available work time and the
// first pick-up and last delivery. Made once, shown non-modally; closing
// hides it and its one-minute rebuild keeps running.
#include "screens/driverhours/DriverHours.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QComboBox;
class QMenu;
class QPushButton;
class QSpinBox;
class QTableView;
class QTimer;
class TFDriverHours;

class TDriverHoursModel : public QAbstractTableModel {
public:
    explicit TDriverHoursModel(TFDriverHours *w);
    int rowCount(const QModelIndex & = {}) const override;
    int columnCount(const QModelIndex & = {}) const override { return int(columns.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    void Begin() { beginResetModel(); }
    void End() { endResetModel(); }
    QStringList columns;

private:
    TFDriverHours *m_w;
};

class TFDriverHours : public QWidget {
    Q_OBJECT
public:
    explicit TFDriverHours(QWidget *parent = nullptr);

    void RecalcDriverHours();
    void ReadVehicleTicks();
    void SaveVehicleTicks();
    void VehicleFilterClick();
    void ToggleVehicle(int type);
    QString CellText(int row, int column) const;
    QString DriverHoursKey() const;
    // The hours bar of a cell of the "Hours" column: a face over a shadow
    // two pixels right and down, red past the warning hours, else green.
    struct THoursBar {
        bool shown = false;
        QRect shadow, face;
        QColor shadowColour, faceColour;
    };
    THoursBar HoursBar(const QRect &cell, const QModelIndex &index) const;

    std::vector<TDriverHours> drivers;
    QList<bool> selectedVehicle;
    QSpinBox *MaxHours = nullptr;
    QSpinBox *WarnHours = nullptr;
    QComboBox *SortOrder = nullptr;
    QPushButton *VehicleFilter = nullptr;
    QMenu *VehicleMenu = nullptr;
    QTableView *DriverList = nullptr;
    QTimer *Timer1 = nullptr;
    TDriverHoursModel *model = nullptr;
    int rebuilds = 0;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Widens the window, the first time it shows, until its columns fit.
    void WidenToColumns();
    bool widenedToColumns = false;
};

// The one window, made on first use.
extern QPointer<TFDriverHours> FDriverHours;
void ShowDriverHours();
void RegisterDriverHoursScreen();
