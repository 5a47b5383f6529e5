#include "frames/maps/MapLaunch.h"

#include "platform/Registry.h"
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
    TCloseWatch(QEventLoop &loop, QRect &geometry) : m_loop(loop), m_geometry(geometry) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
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

} // namespace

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
        QRect g = launch->geometry();
        if (const auto v = reg.TryReadInteger(QStringLiteral("width")))
            g.setWidth(*v);
        if (const auto v = reg.TryReadInteger(QStringLiteral("height")))
            g.setHeight(*v);
        if (const auto v = reg.TryReadInteger(QStringLiteral("top")))
            g.moveTop(*v);
        if (const auto v = reg.TryReadInteger(QStringLiteral("left")))
            g.moveLeft(*v);
        launch->setGeometry(g);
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
    if (window && window->isVisible())
        loop.exec();
    if (window) {
        window->removeEventFilter(&watch);
        if (window->isVisible())
            geometry = window->geometry();
    }
    if (release)
        release();
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (reg.OpenKey(FullKey(ownKey), true)) {
        reg.WriteInteger(QStringLiteral("left"), geometry.x());
        reg.WriteInteger(QStringLiteral("top"), geometry.y());
        reg.WriteInteger(QStringLiteral("height"), geometry.height());
        reg.WriteInteger(QStringLiteral("width"), geometry.width());
    }
    if (window && window->isVisible())
        window->close();
}
