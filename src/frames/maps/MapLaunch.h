#pragma once
// The modal run of a map frame in a floating window of kind 12: the window
// (800 x 500, no callback) takes the frame, applies the frame's own stored
// geometry, then shows application-modal (the kind's own stored geometry
// wins at show) in a local event loop that ends when the window closes.
// After the run `release` frees the frame's server and requests (before the
// window's deferred delete), and the geometry goes back to the own key.
#include "frames/mapbridge/TMapPageServer.h"

#include <QString>

#include <functional>
#include <memory>

class QWidget;
class TFLaunch;

// The local map page server of a map frame (job map, run sheet): from port
// 8555 up, the page with "/gmap/gmapd3.js" and no loader line, polls of at
// most 10 commands taken as queued, no clicks; view 0, 0 at zoom 10. Started;
// a port that cannot be found is reported.
std::unique_ptr<TMapPageServer> StartMapFrameServer(QObject *frame);

// Made before the frame is initialised, so the frame can be placed in it.
TFLaunch *MakeMapLaunch(QWidget *frame, const QString &ownKey);
void RunMapLaunch(TFLaunch *launch, const QString &ownKey, const std::function<void()> &release);
