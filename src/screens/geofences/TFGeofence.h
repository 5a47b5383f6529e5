#pragma once
// The geofence set-up: the site's geofences (records of the keyed file
// "geofence") in a grid and on a map page served by the window's own local
// map page server; add, modify and delete with the buttons, move and resize
// by dragging on the map (reported by the page as "/updateFence").
#include "core/KeyedFile.h"
#include "core/SharedRecords.h"
#include "frames/mapbridge/TMapPageServer.h"

#include <QDialog>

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
    int saveItem = -1;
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
    // A fence moved or resized on the map ("/updateFence" parameters).
    void FenceChanged(const QStringList &params);
    void Tick();
    static QString PlotFenceCommand(const TGeoFence &fence);

    TMapPageServer *Server() const { return m_server.get(); }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildControls();
    void ReadFences(std::vector<TGeoFence> &into);
    void ShowRow(int row);
    int SelectedFence() const;
    void ViewTaken(const TMapView &view);
    void FirstPageLoaded();

    std::unique_ptr<TMapPageServer> m_server;
    TGeoFence m_beforeMapEdit;   // the waiting fence as it was before the map changed it
    bool m_closed = false;
};

void ShowGeofenceSetup();
