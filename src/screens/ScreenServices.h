#pragma once
// Entry routines of the dialogs and windows that other windows open. Each
// screen area registers its routines here when the program starts; until one
// is registered its call does nothing and answers as Cancel would, so a window
// can be built and tested without the screens it opens.
#include "core/DateHelpers.h"

#include <QPoint>
#include <QString>

#include <functional>

class TListJob;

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

    // ---- Driver list frame ----
    // Split dialogs: the driver to split or move the job to, 0 when cancelled;
    // percent and move are outputs.
    std::function<int(QPoint at, TListJob &job, int &percent, bool &move, const QString &driverName,
                      int drno)> onSplitJobDialog;
    std::function<int(QPoint at, TListJob &job, int &percent, bool &move, const QString &driverName,
                      int drno)> onAdvancedSplitDialog;
    // The set-time dialog for the job; false when cancelled or not loaded.
    std::function<bool(TListJob &job, TDateTime &from, TDateTime &to, bool flag)> onShowSetTime;
    std::function<void(int drno)> onShowDriverDetails;
    std::function<void(int drno, const QString &text, int msgid)> onShowMessageDriver;
    std::function<void(QPoint at, int all)> onShowMessageAllDrivers;
    // Loads the driver into the recommendation window when it is open.
    std::function<void(int drno)> onRecommendForDriver;

    int SplitJobDialog(QPoint at, TListJob &job, int &percent, bool &move, const QString &driverName,
                       int drno) const
    {
        return onSplitJobDialog ? onSplitJobDialog(at, job, percent, move, driverName, drno) : 0;
    }
    int AdvancedSplitDialog(QPoint at, TListJob &job, int &percent, bool &move, const QString &driverName,
                            int drno) const
    {
        return onAdvancedSplitDialog ? onAdvancedSplitDialog(at, job, percent, move, driverName, drno) : 0;
    }
    bool ShowSetTime(TListJob &job, TDateTime &from, TDateTime &to, bool flag) const
    {
        return onShowSetTime ? onShowSetTime(job, from, to, flag) : false;
    }
    void ShowDriverDetails(int drno) const { if (onShowDriverDetails) onShowDriverDetails(drno); }
    void ShowMessageDriver(int drno, const QString &text, int msgid) const
    {
        if (onShowMessageDriver)
            onShowMessageDriver(drno, text, msgid);
    }
    void ShowMessageAllDrivers(QPoint at, int all) const
    {
        if (onShowMessageAllDrivers)
            onShowMessageAllDrivers(at, all);
    }
    void RecommendForDriver(int drno) const { if (onRecommendForDriver) onRecommendForDriver(drno); }

    // ---- Vacant cars, recommendation, location and earnings ----
    // The "Set Driver: Clear Suburb" dialog at a screen point (nothing for a
    // number that names no driver).
    std::function<void(int drno, QPoint at)> onSetDriverClearSuburb;
    // The live map window moves to a position (unset while there is no map).
    std::function<void(double latitude, double longitude, int drno, bool centreMap)> onMapMoveTo;
    void SetDriverClearSuburb(int drno, QPoint at) const
    {
        if (onSetDriverClearSuburb)
            onSetDriverClearSuburb(drno, at);
    }
    void MapMoveTo(double latitude, double longitude, int drno, bool centreMap) const
    {
        if (onMapMoveTo)
            onMapMoveTo(latitude, longitude, drno, centreMap);
    }

    // Forgets every registration (tests, shut-down).
    void clear() { *this = TScreenServices(); }
};

// The one register of screen entry routines.
inline TScreenServices ScreenServices;
