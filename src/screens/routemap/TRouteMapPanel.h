#pragma once
// The route-map panel of a job dialog: a browser beside the dialog's normal
// area that shows the trail the job's driver reported while doing the job.
// The owner dialog makes the panel (a child placed right of its normal
// area, hidden until the dialog widens) and hands its "Show Route >>"
// button's presses to btnShowRouteClick with the job, and calls ResetPort
// when it is shown:
//
//     routeMap = new TRouteMapPanel(this, TRouteMapSettings{});
//     connect(btnShowRoute, &QPushButton::clicked, this,
//             [this] { routeMap->btnShowRouteClick(btnShowRoute, RouteJobOf(*myJob)); });
//
// The first press of a dialog starts the page server on the bridge (first
// free port from the base port) and fetches the trail of the driver's
// pick-up day (`lochist`); later presses only reload the page, which gets the
// same trail again. The page and its polls are answered on the server's
// thread from the map's state under the server's lock; they touch no widget.
#include "screens/routemap/TRouteMap.h"

#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>

class QAbstractButton;
class QWebEngineView;

// What differs between the dialogs that show a route map.
struct TRouteMapSettings {
    int narrowWidth = 945;     // the owner's width with the map hidden
    int wideWidth = 1297;      // ... and shown
    QString showCaption = QStringLiteral("Show Route >>");
    QString hideCaption = QStringLiteral("Hide Route <<");
    QPoint place{945, 0};      // the browser's top-left corner in the owner
    QSize browserSize{345, 609};
    quint16 basePort = 8553;
    int openMs = 500;          // from the press to the page
    int reloadMs = 200;        // from the first completed page to its reload; 0: no reload
    // The page's map takes the browser's size in pixels (else the whole page).
    bool pageInPixels = false;
};

class TRouteMapPanel : public QWidget {
    Q_OBJECT
public:
    TRouteMapPanel(QWidget *owner, TRouteMapSettings settings);
    ~TRouteMapPanel() override;

    const TRouteMapSettings &settings() const { return settings_; }

    // Shows or hides the map: widens the owner and loads the trail (first
    // press), or narrows it; the button's caption follows.
    void btnShowRouteClick(QAbstractButton *button, const TRouteJob &job);
    // Starts the server (once per dialog) and loads the trail.
    void LoadDriverGPS(const TRouteJob &job);
    // The owner was shown: its next "Show Route" starts afresh.
    void ResetPort();

    // The server's port, 0 before the first "Show Route".
    quint16 Port() const;
    // A copy of the map's state (taken under the server's lock).
    TRouteMapState State() const;
    bool initialLoad = false;

    QWebEngineView *WebBrowser1 = nullptr;
    QTimer Timer1;

private:
    void Timer1Timer();
    void DocumentComplete();
    void EnsureBrowser();

    QPointer<QWidget> owner_;
    TRouteMapSettings settings_;
    // Read and written under the server's lock once the server exists.
    TRouteMapState state_;
    std::unique_ptr<TMapPageServer> server_;
    bool trailLoaded_ = false;   // this dialog's trail has come
};
