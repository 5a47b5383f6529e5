#pragma once
// What the driver details window gives its pages of their own units (driver
// hours, GPS history, driver files): the driver on view, the driver link,
// the page control and the few window settings and controls a page reads or
// holds while it works. TFDriverDetails implements it; a page knows the
// window only through it, so the window includes its pages and never the
// reverse.
#include <QString>

class TDialogFields;
class TFQivP;
class TListJob;

class TDriverDetailsHost {
public:
    // Page indices of the window's page control.
    enum TPage { pgActive, pgCompleted, pgWorkOrder, pgMessages, pgGPS, pgPaperwork, pgHours, pgFiles,
                 pgPreferences, pgCount };

    virtual ~TDriverDetailsHost() = default;

    // ---- The driver on view ----
    virtual int CurrentDriver() const = 0;
    // The panel's driver number, despatch number and name as shown.
    virtual QString DriverNumberText() const = 0;
    virtual QString DespatchNumberText() const = 0;
    virtual QString DriverNameText() const = 0;
    // The driver's pay basis ("H" for hourly) and hourly rate.
    virtual QString PayBasis() const = 0;
    virtual int HourlyRate() const = 0;

    // ---- The window ----
    // The driver link every request goes over; null when there is none.
    virtual TFQivP *Link() const = 0;
    // Shows page `page` and presses its button.
    virtual void ShowPage(int page) = 0;
    // The window's field exits.
    virtual TDialogFields *Fields() const = 0;
    // True once the window has begun to close: a page stops after a request.
    virtual bool Closing() const = 0;
    // Off while a page sets its own controls: their change handlers do nothing.
    virtual bool ProcessingEvents() const = 0;
    virtual void SetProcessEvents(bool on) = 0;
    // A page's long task under way: the window keeps its state and its
    // "Close" button stays off meanwhile.
    virtual void SetBusy(bool busy) = 0;
    virtual void SetCloseEnabled(bool enabled) = 0;
    // The hours page reset on the window's next timer turn.
    virtual void ResetHoursSoon() = 0;
    // Selects the job in the main window's lists.
    virtual void ShowJobInMain(const TListJob &row, bool forceRefresh, bool fromDocket) = 0;

    // ---- The window's preferences ----
    // The window's exports as CSV rather than a workbook; the GPS export
    // with the distances worked out.
    virtual bool ExportLocationsAsCsv() const = 0;
    virtual bool ExportWithDistances() const = 0;
};
