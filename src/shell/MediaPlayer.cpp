/*
 * Plays a local sound file through one reused Qt player, unless a replacement function is set,
 * which then gets the path unchecked. Both setters fill the same slot, so the later call wins.
 */
#include "shell/MediaPlayer.h"

#include "shell/TFQivDespatch.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>

namespace {

std::function<bool(const QString &)> &Seam()
{
    static std::function<bool(const QString &)> seam;
    return seam;
}

} // namespace

void SetMediaPlayerSeam(std::function<void(const QString &path)> seam)
{
    // Wrapping an empty function would give a non-empty seam that throws when called, so the slot
    // is cleared instead.
    if (!seam) {
        Seam() = nullptr;
        return;
    }
    Seam() = [seam = std::move(seam)](const QString &path) {
        seam(path);
        return true;
    };
}

void SetMediaPlayerCheckSeam(std::function<bool(const QString &path)> seam)
{
    Seam() = std::move(seam);
}

bool PlayMediaFile(const QString &path)
{
    if (Seam())
        return Seam()(path);
    const QFileInfo file(path);
    if (path.trimmed().isEmpty() || !file.isFile() || !file.isReadable())
        return false;
    // One player, owned by the main window (or the application when there
    // is none), made on first use.
    static QPointer<QMediaPlayer> player;
    // The QPointer turns null when its owner deletes the player, and a new one is then made.
    if (!player) {
        QObject *owner = FQivDespatch ? static_cast<QObject *>(FQivDespatch) : nullptr;
        player = new QMediaPlayer(owner);
        player->setAudioOutput(new QAudioOutput(player));
    }
    player->stop();
    player->setSource(QUrl::fromLocalFile(path));
    player->play();
    return player->error() == QMediaPlayer::NoError;
}
