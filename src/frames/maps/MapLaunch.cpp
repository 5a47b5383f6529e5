/*
 * Runs a map frame as a modal dialog and gives it a local page server. MakeMapLaunch wraps the
 * frame in a window at its stored place, the caller then initialises the frame, and RunMapLaunch
 * shows the window and blocks in its own event loop until it closes. Both use the same registry
 * key, so the place written after one run is read at the next.
 */
#include "frames/maps/MapLaunch.h"

#include "core/LayoutOptions.h"
#include "core/WebHosts.h"
#include "frames/mapbridge/MapText.h"
#include "platform/LoopWait.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"
#include "platform/WindowPlace.h"
#include "shell/TFLaunch.h"
#include "shell/TFQivDespatch.h"

#include <QEvent>
#include <QEventLoop>
#include <QPointer>

namespace {

// Ends the loop when the window closes, keeping its geometry of that moment.
class TCloseWatch : public QObject
{
public:
    // Holds references to the caller's loop and rectangle, so both must outlive it; RunMapLaunch
    // declares them first.
    TCloseWatch(QEventLoop &loop, QRect &geometry) : m_loop(loop), m_geometry(geometry) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A Close event still sees the window in place, so its geometry is taken there; a Hide
        // just ends the loop. The event goes on to the window because the filter returns false.
        if (event->type() == QEvent::Close || event->type() == QEvent::Hide) {
            if (auto *w = qobject_cast<QWidget *>(watched); w && event->type() == QEvent::Close)
                m_geometry = w->geometry();
            m_loop.quit();
        }
        return false;
    }

private:
    QEventLoop &m_loop;
    QRect &m_geometry;
};

QString FullKey(const QString &ownKey)
{
    return TFQivDespatch::UserKey() + QLatin1Char('\\') + ownKey;
}

QByteArray MapFramePage(const TMapView &view, const TMapPageValues &values)
{
    const QString options = QStringLiteral("height: '100%', width: '100%', locate: true, lat: ") + MapNumber(view.lat, 2) +
                            QStringLiteral(", lon: ") + MapNumber(view.lng, 2) + QStringLiteral(", zoom: ") +
                            QString::number(view.zoom) + QStringLiteral(", channel: '") +
                            ScriptTextInAttribute(values.channelName) + QStringLiteral("'");
    return BuildMapPage(values.scriptBase, QStringLiteral("gmapd3.js"), options, false);
}

} // namespace

std::unique_ptr<TMapPageServer> StartMapFrameServer(QObject *frame)
{
    TMapPageServer::Config cfg;
    cfg.basePort = 8555;
    cfg.page = MapFramePage;
    cfg.batchLimit = 10;
    cfg.escape = false;
    cfg.clicks = false;
    auto server = std::make_unique<TMapPageServer>(frame, std::move(cfg));
    TMapView view;
    view.zoom = 10;
    server->SetView(view);
    TMapPageValues values;
    values.channelName = ChannelName;
    values.scriptBase = WebBaseUrl(MapScriptHost());
    server->SetPageValues(values);
    // A server that failed to start is still returned, so callers test Running() before they load
    // its page.
    if (!server->Start())
        ShowErrorMessage(QStringLiteral("The map could not be started: no free local port."));
    return server;
}

TFLaunch *MakeMapLaunch(QWidget *frame, const QString &ownKey)
{
    auto *launch = new TFLaunch(nullptr);
    launch->kind = 12;
    launch->SetFrame(frame);
    launch->callback = nullptr;
    launch->resize(800, 500);
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (reg.OpenKey(FullKey(ownKey), true)) {
        launch->setGeometry(ReadWindowPlace(reg, launch->geometry()));
    }
    return launch;
}

void RunMapLaunch(TFLaunch *launch, const QString &ownKey, const std::function<void()> &release)
{
    QPointer<TFLaunch> window(launch);
    QRect geometry = launch->geometry();
    QEventLoop loop;
    TCloseWatch watch(loop, geometry);
    launch->installEventFilter(&watch);
    launch->setWindowModality(Qt::ApplicationModal);
    launch->show();
    // A window already gone or hidden by now would send no further Close or Hide, and the loop
    // would never end.
    if (window && window->isVisible()) {
        // What closes meanwhile (the map window too) goes once this returns.
        const TLoopWait waiting;
        loop.exec();
    }
    // The loop can delete the window, hence the QPointer. One still visible has not closed, so its
    // present geometry replaces the one taken before the show.
    if (window) {
        window->removeEventFilter(&watch);
        if (window->isVisible())
            geometry = window->geometry();
    }
    if (release)
        release();
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (reg.OpenKey(FullKey(ownKey), true))
        WriteWindowPlace(reg, geometry);
    if (window && window->isVisible())
        window->close();
}
