#pragma once
// The zone editor ("zonenames.xml"): company 0's suburbs in named zones, each
// with an advance notice and a check-list e-mail address.
#include "screens/zones/ZoneSuburbEditor.h"

class TFZoneDef : public TZoneSuburbEditor {
    Q_OBJECT
public:
    explicit TFZoneDef(QWidget *parent = nullptr) : TZoneSuburbEditor(Zones, parent) {}
};
