#pragma once
// Entry routines of the dialogs and windows that other windows open. Each
// screen area registers its routines here when the program starts; until one
// is registered its call does nothing and answers as Cancel would, so a window
// can be built and tested without the screens it opens.
#include <functional>

class TScreenServices {
public:
    // ---- Registration ----
    std::function<void()> onShowPreferences;
    std::function<bool()> onShowRankMaint;
    std::function<bool()> onShowServiceAreas;
    std::function<bool()> onShowZoneDef;
    std::function<void()> onShowZoneMap;
    std::function<bool()> onShowServAreaMapping;
    std::function<bool()> onShowZoneColourDef;

    // ---- Calls ----
    // The preferences dialog, modal.
    void ShowPreferences() const { if (onShowPreferences) onShowPreferences(); }
    // Rank maintenance ("ranks.xml"); true when closed with OK.
    bool ShowRankMaint() const { return onShowRankMaint ? onShowRankMaint() : false; }
    // Service-area names ("areanames.xml"); true when closed with OK.
    bool ShowServiceAreas() const { return onShowServiceAreas ? onShowServiceAreas() : false; }
    // Zone definitions ("zonenames.xml"); true when closed with OK.
    bool ShowZoneDef() const { return onShowZoneDef ? onShowZoneDef() : false; }
    // The zone-to-zone service-area table.
    void ShowZoneMap() const { if (onShowZoneMap) onShowZoneMap(); }
    // Service-area redirects ("servarearedirect.xml"); true when closed with OK.
    bool ShowServAreaMapping() const { return onShowServAreaMapping ? onShowServAreaMapping() : false; }
    // Colour zones ("zonecolours.xml"); true when closed with OK.
    bool ShowZoneColourDef() const { return onShowZoneColourDef ? onShowZoneColourDef() : false; }

    // Forgets every registration (tests, shut-down).
    void clear() { *this = TScreenServices(); }
};

// The one register of screen entry routines.
inline TScreenServices ScreenServices;
