#pragma once
// The geofence set-up: the site's geofences (records of the keyed file
// "geofence") in a grid and on a map page served by the window's own local
// map page server; add, modify and delete with the buttons, move and resize
// by dragging on the map (reported by the page as "/updateFence").
#include "core/KeyedFile.h"
#include "core/SharedRecords.h"
#include "frames/mapbridge/TMapPageServer.h"

#include <QDialog>

#include <map>
#include <set>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;
class QWebEngineView;

class TFGeofence : public QDialog
{
public:
    explicit TFGeofence(QWidget *parent = nullptr);
    ~TFGeofence() override;

    static constexpr quint16 BasePort = 8553;

    QLabel *browserVersion = nullptr;
    QTableWidget *fences = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnModify = nullptr;
    QPushButton *btnDelete = nullptr;
    QWebEngineView *EdgeBrowser1 = nullptr;
    QTimer *Timer1 = nullptr;

    std::vector<TGeoFence> geo;
    bool initialLoad = true;
    TKeyedFile gtable{QStringLiteral("geofence")};

    // Reads the file, fills the grid, restores the view and sends the
    // browser to the page (`navigate`).
    void FormShow(bool navigate = true);
    void RefreshList();
    void btnAddClick();
    void btnModifyClick();
    void btnDeleteClick();
    bool SaveLocation(TGeoFence &fence);
    // A fence moved or resized on the map ("/updateFence" parameters): held
    // for the next tick's save. A value that is no number or out of range
    // refuses the change and the map gets the fence back.
    void FenceChanged(const QStringList &params);
    // The ids of the fences moved on the map and not yet saved, in order.
    std::vector<int> MovesToSave() const;
    static constexpr int MaxFenceRadius = 1000000;   // metres
    void Tick();
    static QString PlotFenceCommand(const TGeoFence &fence);

    TMapPageServer *Server() const { return m_server.get(); }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildControls();
    // The file's fences; the number of records that are no fence (no
    // whole-number id within the id range, or a place or radius no map can
    // show) and were left out. `takenIds` gets the id of every record with
    // one, left out or not. When the file could not be read to its end,
    // `gtable.error` says why (empty when it was read whole).
    int ReadFences(std::vector<TGeoFence> &into, std::set<int> *takenIds = nullptr);
    void ShowRow(int row);
    void ShowAllColumns();
    int SelectedFence() const;
    void ViewTaken(const TMapView &view);
    void FirstPageLoaded();

    void SaveMapMoves();

    std::unique_ptr<TMapPageServer> m_server;
    // The fences moved on the map since the last save, by id: each as the
    // file held it before the map changed it.
    std::map<int, TGeoFence> m_mapMoves;
    bool m_closed = false;
};

void ShowGeofenceSetup();
