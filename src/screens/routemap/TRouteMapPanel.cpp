#include "screens/routemap/TRouteMapPanel.h"

#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/TFQivP.h"
#include "core/WebHosts.h"
#include "platform/MessageDialog.h"
#include "frames/mapbridge/ThemedBrowser.h"

#include <QAbstractButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <utility>

TRouteMapPanel::TRouteMapPanel(QWidget *owner, TRouteMapSettings settings)
    : QWidget(owner), owner_(owner), settings_(std::move(settings))
{
    setObjectName(QStringLiteral("RouteMap"));
    setGeometry(QRect(settings_.place, settings_.browserSize));
    Timer1.setSingleShot(true);
    Timer1.setInterval(settings_.openMs);
    connect(&Timer1, &QTimer::timeout, this, &TRouteMapPanel::Timer1Timer);
}

TRouteMapPanel::~TRouteMapPanel()
{
    // The server's thread reads the state: it stops first.
    if (server_)
        server_->Stop();
}

void TRouteMapPanel::EnsureBrowser()
{
    if (WebBrowser1)
        return;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    WebBrowser1 = NewThemedBrowser(this);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    layout->addWidget(WebBrowser1);
    connect(WebBrowser1, &QWebEngineView::loadFinished, this, [this](bool) { DocumentComplete(); });
}

quint16 TRouteMapPanel::Port() const { return server_ ? server_->Port() : 0; }

TRouteMapState TRouteMapPanel::State() const
{
    if (!server_)
        return state_;
    TRouteMapState copy;
    server_->WithLock([&] { copy = state_; });
    return copy;
}

void TRouteMapPanel::ResetPort()
{
    Timer1.stop();
    if (server_)
        server_->Stop();
    server_.reset();
    state_ = TRouteMapState{};
    initialLoad = false;
    trailLoaded_ = false;
}

void TRouteMapPanel::btnShowRouteClick(QAbstractButton *button, const TRouteJob &job)
{
    if (!owner_)
        return;
    if (owner_->width() != settings_.wideWidth) {
        LoadDriverGPS(job);
        // The request may have ended the owner meanwhile.
        if (!owner_)
            return;
        owner_->setFixedWidth(settings_.wideWidth);
        show();
        if (button)
            button->setText(settings_.hideCaption);
    } else {
        owner_->setFixedWidth(settings_.narrowWidth);
        hide();
        if (button)
            button->setText(settings_.showCaption);
    }
}

void TRouteMapPanel::LoadDriverGPS(const TRouteJob &job)
{
    EnsureBrowser();
    if (server_) {
        // The timer keeps its last interval: a page that was reloaded once
        // comes again after the reload's interval.
        server_->WithLock([this] { state_.plotSnail = true; });
        initialLoad = true;
        Timer1.start();
        return;
    }
    TMapPageServer::Config cfg;
    cfg.basePort = settings_.basePort;
    cfg.clicks = false;
    cfg.handler = [this](const QString &path, const QStringList &params, std::deque<QString> &,
                         const TMapPageValues &values) { return RouteMapAnswer(state_, path, params, values); };
    auto server = std::make_unique<TMapPageServer>(this, std::move(cfg));
    TMapPageValues values;
    values.channelName = ChannelName;
    values.scriptBase = WebBaseUrl(MapScriptHost());
    server->SetPageValues(values);
    state_ = TRouteMapState{};
    state_.mph = UsaSettings;
    if (!server->Start()) {
        ShowErrorMessage(QStringLiteral("The route map could not be started: no free local port."));
        return;
    }
    server_ = std::move(server);
    initialLoad = true;
    // A job without a driver or a pick-up has no trail to show.
    if (job.driver == 0 || job.pickup <= 0 || !FQivP)
        return;
    // One request per day: a job past midnight has positions on each.
    // Built aside and swapped in; the poll sees the trail before plotSnail.
    std::vector<TLocation> trail;
    QPointer<TRouteMapPanel> self(this);
    for (const TDateTime day : RouteDays(job)) {
        FQivP->InitXML(QStringLiteral("qiv"));
        BuildLocHistRequest(FQivP->xml.document_element(), job.driver, day);
        const bool replied = FQivP->MessageQiv(QStringLiteral("despatch"), 1, 1, 60);
        if (!self || !replied || !server_)
            return;
        const std::vector<TLocation> part = RouteTrail(FQivP->xml, job.start, job.finish, UsaSettings);
        trail.insert(trail.end(), part.begin(), part.end());
    }
    server_->WithLock([&] { state_.trail.swap(trail); });
    server_->WithLock([this] { state_.plotSnail = true; });
    trailLoaded_ = true;
    Timer1.setInterval(settings_.openMs);
    Timer1.start();
}

void TRouteMapPanel::Timer1Timer()
{
    Timer1.stop();
    if (!server_ || !WebBrowser1)
        return;
    // The page is told the browser's size before it is asked for.
    const QSize pageSize = settings_.pageInPixels ? size() : QSize();
    server_->WithLock([this, pageSize] {
        state_.view.zoom = 4;
        state_.pageSize = pageSize;
    });
    WebBrowser1->load(QUrl(server_->PageUrl(MapKey)));
}

void TRouteMapPanel::DocumentComplete()
{
    // Every page that has loaded draws the trail afresh at its next poll (the
    // reload after the first page would otherwise show an empty map). Only
    // now: until the new page has replaced the old one, the old page keeps
    // polling and would take the trail meant for the new one.
    if (trailLoaded_ && server_)
        server_->WithLock([this] { state_.plotSnail = true; });
    if (!initialLoad)
        return;
    initialLoad = false;
    if (settings_.reloadMs <= 0)
        return;
    Timer1.setInterval(settings_.reloadMs);
    Timer1.start();
}
