#pragma once
// The manifest job maps: the un-manifested jobs map, on which the manifest
// builder plots its available jobs one dot per job, and the manifest map, on
// which whole manifests are drawn as numbered routes. Each window serves its
// page from a local page server (frames/mapbridge) on the first free port
// from 8555; the page polls it for the queued drawing commands, ten at a
// time, and reports its centre and zoom, which go to the registry key
// "\manifestMap" of the workstation. A click on a job's dot shows the job in
// the main window, selects it in the builder and, with "Allocate Jobs On
// Click" ticked, allocates it to the builder's current manifest.
//
// The dots and the colours live on the main thread; the queue and the page's
// centre and zoom are shared with the page server's thread under the
// bridge's one lock. A changed view is stored, with the window's place, on
// the main thread at most once a second.
#include "frames/mapbridge/TMapPageServer.h"
#include "model/TListJob.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

#include <atomic>
#include <map>
#include <memory>

class QCheckBox;
class QLabel;
class QTimer;
class QWebEngineView;

using TManifestMapRows = QList<std::shared_ptr<TListJob>>;

// One job's dot on the map.
struct Tdot {
    double slat = 0;
    double slong = 0;
    QString details;
    int book = 0;
    int bday = 0;
    QString colour;
};

// The route colour given to a manifest.
struct TManColours {
    int manid = 0;
    QString colour;
};

class TFManifestMapJobs : public QWidget {
    Q_OBJECT
public:
    static constexpr quint16 BasePort = 8555;
    static constexpr int PollLimit = 10;

    explicit TFManifestMapJobs(bool mappingmanifest, QWidget *parent = nullptr);
    ~TFManifestMapJobs() override;

    // The two windows while they exist.
    static TFManifestMapJobs *JobsMap();
    static TFManifestMapJobs *ManifestMap();
    // Tests that speak to the page server themselves keep the browser from
    // loading the page (and taking the queued commands).
    static bool BrowserOff;

    // The job's dot id "%6.6d%7.7d" (a stop's: + "%2.2d").
    static QString DotId(int book, int bday);
    static QString StopDotId(int book, int bday, int stop);
    // Colour of a job's dot and of a manifest row by the time of day.
    static QString JobColour(TDateTime time);
    static QString RouteRowColour(TDateTime time);
    // Where a job is drawn: its pick-up while it waits to be picked up ("y"
    // in its booking flags), else its delivery; the stop's position, else
    // its suburb's. False when the stop or the suburb is missing, or the
    // suburb has no coordinates.
    static bool JobPosition(const TListJob &job, double &lat, double &lon);
    // The page for a centre and zoom (lines joined by CR).
    static QByteArray PageText(double lat, double lon, int zoom, const TMapPageValues &values);

    void PlotJob(const TListJob &job);
    void UnPlotJob(const TListJob &job, bool onlyStops);
    void PlotManifest(const TManifestMapRows &rows, const QString &route, int manid);
    void UnPlotManifest(const TManifestMapRows &rows, const QString &route, int manid);
    void RemoveAllDots();
    // Keep the dots only (queue nothing); PlotDot may lower the latitude
    // by 0.003 degrees until no other dot sits on the same place.
    void PlotDot(double &lat, double lon, const QString &id, int book, int bday, const QString &info,
                 const QString &colour);
    void UnPlotDot(const QString &id);
    QString GetNextColour();

    bool mappingmanifest = false;
    const std::map<QString, Tdot> &Dots() const { return dots; }
    quint16 Port() const;
    QString PageUrl() const;
    QStringList Pending() const;
    // The page's last centre and zoom.
    TMapView LastView() const;
    // Registry writes of the views the polls reported (each writes all seven
    // values), at most one a second.
    int RegistryWrites() const { return registryWrites.load(); }
    // The stored click waiting for the main-thread action (0 none).
    int pendingJobNo = 0;
    int pendingJobDate = 0;

    QCheckBox *AllocateOnClick = nullptr; // "Allocate Jobs On Click"
    QLabel *browserVersion = nullptr;
    QWebEngineView *EdgeBrowser1 = nullptr;
    QTimer *Timer1 = nullptr;             // the click's 50 ms hand-off

    // Shows the window (restoring its place and view from the registry) and
    // brings it to the front.
    void FormShow();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // What the page server's thread reads and writes under the lock.
    struct Shared {
        TMapView view;
    };
    QByteArray Answer(const QString &path, const QStringList &params, std::deque<QString> &queue,
                      const TMapPageValues &values);
    void StoreView(const TMapView &view);
    void Click(const QStringList &params);
    void Timer1Timer();
    void SavePlace();
    void Queue(const QString &command);

    std::unique_ptr<TMapPageServer> server;
    Shared shared;                      // under the bridge's lock
    std::atomic<int> registryWrites{0};
    std::map<QString, Tdot> dots;       // sorted by id
    QList<TManColours> manifestColours;
    int currentColourIndex = 0;
};

// The manifest builder's map hooks and the route windows' entries.
void RegisterManifestMaps();
