#pragma once
// Two small work frames over the drivers on duty on this despatcher's
// channels: where each driver last reported from (TframeDriverLocation,
// "  Driver Locations") and what each earns today and this week
// (TframeDriverEarnings, "  Driver Earnings"). They share one model and the
// grid look of the roster's grids; the main window's "location" and
// "earnings" layout elements make them, the heading menu opens them in
// floating windows.
#include "core/DateHelpers.h"
#include "shell/FrameRegister.h"

#include <QAbstractTableModel>
#include <QFrame>

#include <vector>

class QLabel;
class QTableView;
class QTimer;
class TdriverDetails;
class TframeDriverRoster;

class TDriverRosterModel : public QAbstractTableModel {
public:
    explicit TDriverRosterModel(TframeDriverRoster *frame);
    int rowCount(const QModelIndex & = {}) const override;
    int columnCount(const QModelIndex & = {}) const override { return 3; }
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    void Begin() { beginResetModel(); }
    void End() { endResetModel(); }

private:
    TframeDriverRoster *m_frame;
};

// The shared machinery of the two frames.
class TframeDriverRoster : public QFrame, public TFrameCalls {
    Q_OBJECT
public:
    enum Kind { Location, Earnings };
    TframeDriverRoster(QWidget *owner, Kind kind);
    ~TframeDriverRoster() override;

    // Hooks.
    bool Create();
    bool Destroy();
    bool SelectDriver(int drno);
    bool DrivAvailableRefresh(int nvisible);
    // Who is listed: serverClock for a reload, the workstation clock and (for
    // the location frame) no visibility and channel tests on the first fill.
    void ReloadDrivers(bool firstFill);
    // The earnings pass (every 15 s).
    void EarningsTimer();
    void RowClick(int row);
    QString CellText(int row, int column) const;
    QString RegistryKey() const;

    Kind kind;
    std::vector<TdriverDetails *> listed;
    int oldDriverCount = 0;
    int reloads = 0;
    int earningsPasses = 0;
    int repaints = 0;
    bool created = false;
    QLabel *title = nullptr;
    QTableView *drList = nullptr;
    TDriverRosterModel *model = nullptr;
    QTimer *Timer1 = nullptr;

    // The hooks the frame answers (FrameRegister.h); Make gives them to a new frame of `kind`.
    static const TCallbackRegister &Hooks();
    static TFrameMade Make(QWidget *owner, Kind kind);
    static void Register();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    static bool DriverChanged(void *obj, TdriverDetails *item, bool latlongchanged);
    bool observing = false;
};

class TframeDriverLocation : public TframeDriverRoster {
    Q_OBJECT
public:
    explicit TframeDriverLocation(QWidget *owner) : TframeDriverRoster(owner, Location) {}
};

class TframeDriverEarnings : public TframeDriverRoster {
    Q_OBJECT
public:
    explicit TframeDriverEarnings(QWidget *owner) : TframeDriverRoster(owner, Earnings) {}
};

// The "Updated" and "Location" texts of a driver on the workstation clock.
QString LocationUpdatedText(const TdriverDetails &d, TDateTime now);
QString LocationText(const TdriverDetails &d, TDateTime now);
