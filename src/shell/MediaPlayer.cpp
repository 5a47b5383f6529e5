#include "shell/MediaPlayer.h"

#include "shell/TFQivDespatch.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>

namespace {

std::function<void(const QString &)> &Seam()
{
    static std::function<void(const QString &)> seam;
    return seam;
}

} // namespace

void SetMediaPlayerSeam(std::function<void(const QString &path)> seam)
{
    Seam() = std::move(seam);
}

void PlayMediaFile(const QString &path)
{
    if (Seam()) {
        Seam()(path);
        return;
    }
    // One player, owned by the main window (or the application when there
    // is none), made on first use.
    static QPointer<QMediaPlayer> player;
    if (!player) {
        QObject *owner = FQivDespatch ? static_cast<QObject *>(FQivDespatch) : nullptr;
        player = new QMediaPlayer(owner);
        player->setAudioOutput(new QAudioOutput(player));
    }
    player->stop();
    player->setSource(QUrl::fromLocalFile(path));
    player->play();
}
