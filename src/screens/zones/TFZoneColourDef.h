#pragma once
// The colour zone editor ("zonecolours.xml"): company 0's suburbs in ordered
// zones, each with a font and a background colour.
#include "screens/zones/ZoneSuburbEditor.h"

class TFZoneColourDef : public TZoneSuburbEditor {
    Q_OBJECT
public:
    explicit TFZoneColourDef(QWidget *parent = nullptr) : TZoneSuburbEditor(ColourZones, parent) {}
};
