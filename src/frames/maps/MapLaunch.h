#pragma once
// The modal run of a map frame in a floating window of kind 12: the window
// (800 x 500, no callback) takes the frame, applies the frame's own stored
// geometry, then shows application-modal (the kind's own stored geometry
// wins at show) in a local event loop that ends when the window closes.
// After the run `release` frees the frame's server and requests (before the
// window's deferred delete), and the geometry goes back to the own key.
#include <QString>

#include <functional>

class QWidget;
class TFLaunch;

// Made before the frame is initialised, so the frame can be placed in it.
TFLaunch *MakeMapLaunch(QWidget *frame, const QString &ownKey);
void RunMapLaunch(TFLaunch *launch, const QString &ownKey, const std::function<void()> &release);
