#pragma once
// The console's own map script for the trail map page ("/gmap/gmap19.js"
// when no map-script host is set): createMap, drawRoute, plotDot and
// relocateMap over a drawing of the trail, the page's poll of
// "/updates.php", and `mapModel`, which holds what the commands drew.
#include <QByteArray>

QByteArray DriverSnailScript();
