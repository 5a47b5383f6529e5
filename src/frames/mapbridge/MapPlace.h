#pragma once
// What a map window keeps of itself in its registry key each time its page
// reports the view: "lat" and "long" (texts with a point), "zoom", and the
// window's "left", "top", "height" and "width".
#include "frames/mapbridge/TMapPageServer.h"

#include <QRect>

class TRegistry;

void WriteMapPlace(TRegistry &reg, const TMapView &view, const QRect &place);
