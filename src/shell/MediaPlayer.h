#pragma once
// The main window's hidden media player: plays a sound file once (open, then
// play). Tests replace the player with a recorder through SetMediaPlayerSeam.
#include <QString>

#include <functional>

void PlayMediaFile(const QString &path);
// Replaces the player (an empty function restores the real one).
void SetMediaPlayerSeam(std::function<void(const QString &path)> seam);
