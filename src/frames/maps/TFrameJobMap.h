#pragma once
// The job map frame: an allocated manifest as a grid and as a numbered route
// on a map page served by the frame's own local map page server. "Rough
// routing" draws each leg between two drawn jobs along a road route from the
// routing web service ("/nominatim/osrm"), kept per pair of job numbers.
// Opened modally in a floating window of kind 12 by ShowJobMap.
#include "shell/FrameRegister.h"
#include "core/SharedRecords.h"
#include "frames/mapbridge/TMapPageServer.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QTableView;
class QTimer;
class QWebEngineView;
class TJobMapDelegate;
class TJobMapGridModel;

// One road leg between two jobs (their job numbers).
struct TRsPath {
    int stopID1 = 0;
    int StopID2 = 0;
    QString geometry;   // escaped for the element's single quotes
};

class TFrameJobMap : public QWidget, public TFrameCalls
{
public:
    explicit TFrameJobMap(QWidget *parent = nullptr);
    ~TFrameJobMap() override;

    static constexpr quint16 BasePort = 8555;
    static constexpr int PollLimit = 10;

    QWidget *itemsPanel = nullptr;
    QLabel *itemPanelCaption = nullptr;
    QCheckBox *estimateRouteCheck = nullptr;
    QTableView *itemPanelGrid = nullptr;
    QWidget *MapPanel = nullptr;
    QWidget *runPanel = nullptr;
    QWebEngineView *EdgeBrowser1 = nullptr;
    QTimer *Timer1 = nullptr;

    int MapType = 0;
    QString MapID;
    tman Manifest;
    std::vector<TRsPath> cachedPaths;
    bool LoadingJobMap = false;

    // Map type 0: the caption, the grid's painter and the manifest.
    void SetAllocatedManifest(const QString &mapId, const tman &manifest);
    // Starts the server, fills the grid and sends the browser to the page.
    void InitJobMapFrame(bool navigate = true);
    void PlotJobMapAllocMan();
    void PlotManifestDriver();
    // Stops the server and drops the requests still out.
    void ReleaseJobMapFrame();

    // The route command of the current state (no request is sent).
    QString RouteCommand();
    // The legs a plot would ask for, as pairs of job numbers.
    std::vector<std::pair<int, int>> MissingLegs() const;
    int LegsUnderWay() const { return int(m_underWay.size()); }

    TMapPageServer *Server() const { return m_server.get(); }
    // Asks the routing service for the leg between two jobs unless it is
    // under way already.
    void RequestLeg(const tmanjob &from, const tmanjob &to);
    // Restarts Timer1 with `ms`.
    void Restart(int ms);

    // The theme switch: the frame's ground follows it.
    void ThemeChanged() override { FollowTheme(); }

private:
    // The frame's light blue in Classic, the theme's list colours in Dark Mode.
    void FollowTheme();
    void BuildControls();
    void Tick();
    void LegFinished(QNetworkReply *reply);
    const TRsPath *CachedLeg(int from, int to) const;
    // The drawn jobs' indexes in manifest order.
    std::vector<int> DrawnJobs() const;

    std::unique_ptr<TMapPageServer> m_server;
    TJobMapGridModel *m_model = nullptr;
    TJobMapDelegate *m_delegate = nullptr;
    QNetworkAccessManager *m_http = nullptr;
    QSet<QNetworkReply *> m_replies;
    QSet<std::pair<int, int>> m_underWay;
};

// Map type 0: one allocated manifest, `mapId` its manid. Returns when the
// despatcher has closed the window.
void ShowJobMap(int mapType, const QString &mapId, const tman &manifest);

// The leg's geometry in a routing reply, escaped for the route element;
// empty when the reply carries none that can be drawn.
QString LegGeometry(const QByteArray &body);
