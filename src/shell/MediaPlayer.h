#pragma once
// The main window's hidden media player: plays a sound file once (open, then
// play). Tests replace the player with a recorder through SetMediaPlayerSeam.
#include <QString>

#include <functional>

// False when the file could not be played (missing, unreadable, or refused
// by the player); the sound is not waited for.
bool PlayMediaFile(const QString &path);
// Replaces the player (an empty function restores the real one); the
// recorder of the first form always plays, the second answers for itself.
void SetMediaPlayerSeam(std::function<void(const QString &path)> seam);
void SetMediaPlayerCheckSeam(std::function<bool(const QString &path)> seam);
