#pragma once
// The driver details window's rules that need no window: the driver panel's
// value texts, the completed-work row (texts, colour, order), the remote-job
// test, today's work order, the message history's columns and markers, and
// the paperwork records with their question.
#include "core/DateHelpers.h"
#include "model/TJobKey.h"
#include "platform/Colour.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include <pugixml.hpp>

class TListJob;
class TdriverDetails;

// ---- Driver panel ----
struct TDriverPanelText {
    QString despatchNumber;   // despno, a blank and drcompany
    bool showDespatchNumber = false;
    QString gvmTare;          // "%d / %d", empty when neither is above 0
    QString payload;          // "%d kgs", only when both are above 0
    QString volume;           // "%.1f" when above 0
    QString traySize;         // "1.2W x 2.4L x 0.5H (m)"
    QString started, finished;
    QString regoExpiry;       // the day number as d/m/yyyy (m/d/yyyy on a US site)
    QString palletSpaces;     // empty below 1
};
TDriverPanelText DriverPanelText(const TdriverDetails &d);
// A number in its shortest decimal form ("1.5", "2", "0.25").
QString ShortestDecimal(double value);

// ---- Completed work ----
enum TCompletedColumn { ccJobNo, ccClient, ccFromCompany, ccFrom, ccToCompany, ccTo, ccRate, ccQty, ccReady,
                        ccAlloc, ccPickup, ccComplete, ccColumnCount };
QStringList CompletedColumnCaptions();
QString CompletedCellText(const TListJob &job, int column);
// The row's own background, or clNone for the list's colour (first rule wins:
// invoiced or paid, lower-case "f" flag, dangerous goods, service highlight).
TColor CompletedRowColour(const TListJob &job);
inline constexpr TColor InvoicedRowColour = 8421631;
inline constexpr TColor FutileRowColour = 4202961;
// A job booked by a remote system that the site does not let the console change.
bool IsRemoteJob(const TListJob &job);
// The live completed list applies (not the docket file) for a chosen day.
bool LiveListApplies(TDateTime chosen, TDateTime today);

// ---- Work order ----
struct TWorkOrderLine {
    TDateTime t = 0;
    QString suburb;
    QString description;
    TJobKey key;
};
// Today's work of a driver from the completed rows, then the active rows, in
// the order found; lines not on `serverNow`'s date are left out. The caller
// sorts by time.
std::vector<TWorkOrderLine> WorkOrderLines(const std::vector<const TListJob *> &completed,
                                           const std::vector<const TListJob *> &active, int drno,
                                           TDateTime serverNow);

// ---- Message history ----
QString MessageDetails(int book, int fromdrno);
QString MessageJobDate(int bday);
// The number after "Signature ID:" (blanks, then digits); 0 when there is none.
int SignatureIdIn(const QString &text);
// The run of digits 14 characters after "Checklist ID:"; -1 without the marker.
int ChecklistIdIn(const QString &text);
inline const QString DeletedMarker = QStringLiteral("** DELETED **");

// ---- Paperwork ----
class TPODJob {
public:
    explicit TPODJob(const pugi::xml_node &n);
    TPODJob() = default;
    int jobno = 0;
    TDateTime jobdate = 0;
    int docday = 0;
    QString client, sfrom, sto, srate;
    TDateTime ptime = 0, ctime = 0;
    QStringList Texts() const;
};
QString PaperworkQuestion(const TPODJob &job);
