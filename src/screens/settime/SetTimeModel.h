#pragma once
// The set-time machinery without widgets: the loaded job, a snapshot of the
// list row taken at entry, the customer, the six lines bound to the delivery
// stop's services and the texts and states of their boxes. Each box handler
// is a function of (line, field, focus destination) that rewrites box texts
// and states, writes the line's service and says what follows (focus back,
// reprice, ...); the dialog mirrors the boxes onto its widgets. A variant is
// a description (SetTimeVariant) that the model and the dialog read.
#include "core/DateHelpers.h"
#include "core/Money.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <pugixml.hpp>

class TCustomer;
class TFQivP;
class TListJob;
class TQivJob;
class TService;
class TStop;
struct TReplyJudgement;

namespace SetTime {

// The fields of a line. A variant shows some of them.
enum Field {
    FCode,
    FFrom,
    FTo,
    FBreak,
    FQty,
    FPriceEx,
    FDFrom,
    FDTo,
    FDBreak,
    FDQty,
    FDPay,
    FDriver,
    FPriceInc,
    FDelReturn,  // return minutes attached to the delivery
    FPuReturn,   // return minutes attached to the pick-up
    FRate,       // the customer rate's cost
    FDReturn,    // the driver's return minutes
    FChargeRate, // the line's hourly charge rate
    FPayRate,    // the line's hourly pay rate
    FieldCount
};
constexpr int Lines = 6;

// Where the focus goes when a box is left.
enum class Dest { Other, Cancel, AddNote, ClearButton /* the same line's clear button */ };

// The button that pressed OK: OK itself (or the repricing timer pressing it
// again), "Mark as Costed" / "Save", "E-Mail and Costed".
enum class Sender { Ok, Costed, Email };

struct Box {
    QString text;
    bool visible = true;
    bool enabled = true;
    bool readOnly = false;
    bool tabStop = true;
    QColor colour;  // invalid: the window colour
};

// Colours of the line boxes.
QColor LightRed();     // start after finish; pay at or over the charge
QColor LightOrange();  // pay over 70 % of the charge
QColor MoneyGreen();
QColor Salmon();       // a fixed-price job's first line

struct Settings {
    bool timeModPays = false;
    bool noBreakMins = false;
    bool allowMultiDriver = false;
    bool manualPricedTimeBased = false;
    bool paysFirst = false;
    bool defaultDriverTimes = false;
    bool allowTimesOnEnterRates = false;
    bool showOwnNo = false;
    bool repriceTimesOnOpen = false;
    bool forceDriverTimes = false;
    bool defaultTimes = false;
    bool singleCheck = false;
    bool doubleCheck = false;
    QString clientCode;
    float gstValue = 10;
    float gstDivisor = 11;
    QStringList noteCodes;
    static Settings FromPreferences();
};

// What the dialog keeps of the caller's list row: never the row itself, which
// a push can free during any request.
struct RowSnapshot {
    bool present = false;
    int book = 0;
    int bday = 0;
    int drno = 0;
    std::array<int, 5> mdrno{};  // the row's further drivers 1..5
    TDateTime time_p = 0;
    TDateTime time_mc = 0;
    static RowSnapshot Of(const TListJob *row);
};

// The dialog the entry routines open for a site.
enum class Choice { Vorta, Kesh, Daro, Jov, Quelm, Wyt, WithReturn, Reference };
// `companyCode`: the code of the job's company, empty when the company lies
// outside 0..15.
Choice ChooseDialog(const QString &clientCode, const QString &companyCode, bool withReturn);
QString CompanyCodeOf(int company);

// Money rules of typed prices (four-decimal amounts, halves to even).
Money GstOfCharge(Money charge, float percent);            // price ex typed
void SplitInclusive(Money inc, float divisor, Money *charge, Money *gst);  // price inc typed
// The colour of the money boxes of a line: pay at or over the charge (pay > 0)
// red, pay over 70 % of the charge orange; `forPay` asks for the pay box,
// else for the price boxes (green when the charge and the quantity are > 0).
QColor MoneyColour(Money charge, Money dpay, Money qty, bool forPay);
// Minutes charged for a span and a break: a finish of 00:00 is midnight at
// the end of the day, an earlier finish wraps past midnight.
int SpanMinutes(TDateTime start, TDateTime finish, int breakMins);
// A time of day read from a box: false for a blank or unreadable text.
bool ReadBoxTime(const QString &text, TDateTime *time);

class SetTimeModel;

// How OK ends: the dialog closes, stays open, waits for the link, or closes
// as cancelled.
enum class OkResult { Close, Stay, Defer, Cancel };

// Captions and visibility of the closing buttons of the dialog with return
// legs, by the site's checking settings.
struct ClosingButtons {
    QString okCaption = QStringLiteral("OK");
    QString costedCaption = QStringLiteral("Mark as Costed");
    bool costedShown = false;
    QString emailCaption = QStringLiteral("E-Mail and Costed");
    bool emailShown = false;
};
ClosingButtons ClosingButtonsFor(bool singleCheck, bool doubleCheck, bool completed, bool costed, bool fromComplete,
                                 const QString &clientCode);

// A variant of the dialog: what differs between the members of the family.
struct SetTimeVariant {
    QString name;
    std::array<bool, FieldCount> hasField{};
    // The field rules of one line (FigureLineRequirements).
    std::function<void(SetTimeModel &, int line)> figureLine;
    // The save request of OK, built into the request root.
    std::function<void(const SetTimeModel &, pugi::xml_node root)> buildSave;
    bool totals = true;
    bool notesGrid = true;
    bool driverColumns = true;  // driver times, pay and line drivers
    bool returnLegs = false;    // return legs count as charged time; durations in minutes or hours
    bool rateColumn = false;    // the rate's cost and description per line
    bool editableReferences = false;
    // No line-deletion request while a line is under manual override.
    bool deletionWithheldOnOverride = false;
    // Customer and driver return minutes on every line, counted in the
    // quantities and saved with each line; money saved taken down to the cent.
    bool returnMinutes = false;
    bool lineManual = false;     // a "Manual" box per line in place of the one override box
    bool hourlyRates = false;    // hourly charge and pay rates per line, kept with the delivery stop
    bool depotTimes = false;     // depot leaving and arrival times with return choices
    bool functionKeys = false;   // F1-F3 copy the stops' on-site times into a line
    bool costingNote = false;    // the costing notes in place of the notes grid
    bool themeColours = false;   // boxes go back to their theme colour, not the window colour
    bool waitForLink = false;    // loading waits while the link is busy
    bool buttonsOffWhileSaving = false;  // OK and Cancel disabled while the save is sent
    int loadTimeout = 60;        // seconds the job load waits for its reply
    // The job is a manifest's docket built by the caller, not loaded: it has
    // no job number of its own, its lines take no default times and no
    // driver-times question, start and finish keep their dates after a line
    // deletion (whose refusal may also read "FAILED"), and the details show
    // the manifest.
    bool fromManifest = false;
    // The Tab order of a line's fields (empty: the family's own orders), and
    // with driver pay first.
    std::vector<int> tabOrder;
    std::vector<int> tabOrderPaysFirst;
    // The save's reply (replied false: none came); unset, a reply that is not
    // a success keeps the dialog open with "Failed to save job times.".
    std::function<OkResult(SetTimeModel &, const TReplyJudgement &j, pugi::xml_node first)> readSave;
    static const SetTimeVariant &Reference();
    static const SetTimeVariant &WithReturn();
    static const SetTimeVariant &Kesh();
    static const SetTimeVariant &Vorta();
    static const SetTimeVariant &Docket();
};

// What a handler asks of the dialog.
struct Outcome {
    bool focusBack = false;   // keep the focus in the box, its text selected
    bool reprice = false;     // a repricing was queued (RunPrice)
    bool closeCancel = false; // the dialog ends with Cancel
    bool hidePopup = false;   // the rate pop-up goes
    bool refilled = false;
};

class SetTimeModel {
public:
    SetTimeModel(const SetTimeVariant &variant, Settings settings = Settings::FromPreferences());
    ~SetTimeModel();

    const SetTimeVariant &variant() const { return *variant_; }
    const Settings &settings() const { return settings_; }
    Settings &settings() { return settings_; }

    // ---- Loading ----
    // The load request of LoadJob under the root "qiv".
    static void BuildLoadRequest(pugi::xml_node root, int book, TDateTime day);
    // Loads the job over the link ("booking" STATUS); false when no reply or no job.
    bool LoadJob(TFQivP &link);
    // Takes a job as loaded (tests; LoadJob ends here).
    void SetJob(std::unique_ptr<TQivJob> job, TDateTime day);
    bool LoadCustomer();
    void SetCustomer(std::unique_ptr<TCustomer> customer);
    // The notes (code, text) the grid shows.
    QList<QPair<QString, QString>> NoteRows() const;

    // ---- Lines ----
    // Fills the lines from the job (DisplayServicesFromMyJob).
    void Display();
    void FigureLine(int line);
    // The manual override ticked or not (man0Click).
    void SetOverride(bool on);
    // A line's own "Manual" box ticked or not.
    void SetLineManual(int line, bool on);
    bool lineManual(int line) const { return manual[size_t(line)]; }
    // Whether a line shows its "Manual" box.
    bool manualShown(int line) const;
    bool override() const { return manoverride; }
    TStop *DeliveryStop() const;
    TService *Service(int line) const { return line >= 1 && line <= Lines ? servPointer[size_t(line)] : nullptr; }
    Box &box(int line, int field) { return boxes[size_t(line)][size_t(field)]; }
    const Box &box(int line, int field) const { return boxes[size_t(line)][size_t(field)]; }
    QString caption(int line) const { return captions[size_t(line)]; }
    bool columnShown(int field) const;

    // ---- Handlers (run when the focus leaves a box) ----
    Outcome Exit(int line, int field, Dest dest);
    // Copies the boxes into the services (StoreFieldsToMyJob).
    void Store();
    // Queues a repricing: the caller arms the 1 ms timer.
    void RunPrice();
    // The repricing of the timer; true when OK is to be pressed again.
    bool Reprice();
    // The line-deletion request; closes the dialog with Cancel on a refusal.
    Outcome PriceScreen();

    // ---- Return minutes, depot times, rates and fuel levy ----
    enum Depot { StartJob, FinishJob, StartJobDriver, FinishJobDriver, DepotCount };
    Box depot[DepotCount];
    int customerReturn = -1;  // the chosen return item, -1 none
    int driverReturn = -1;
    // A depot box left: its time takes the job's day and the returns follow.
    Outcome DepotExit(int which, Dest dest);
    // A return list changed.
    Outcome ReturnChoice(bool driver, int choice);
    void CustomerReturnCalculate();
    void DriverReturnCalculate();
    // Applies the kept hourly rates and the rates' costs when the dialog opens.
    void TakeHourlyRates();
    // "Calculate": the fuel levy line from a percentage.
    Outcome FuelLevy(const QString &percentText);
    // F1-F3 released in a line's code, from or to box.
    Outcome FunctionKey(int line, int key);
    // The on-site text of a stop.
    static QString OnSiteText(const TStop *stop);
    // The costing notes, each ending in CR LF.
    QString CostingNote() const;
    // Sum of the charges (and of charge + levy) of the lines and of every
    // service of the stops after the delivery.
    void ChargeTotals(Money *ex, Money *inc) const;
    // Whether "Mark as Costed" is offered.
    bool CostedOffered() const;
    void BuildKeshUpdateRequest(pugi::xml_node root) const;
    void BuildVortaUpdateRequest(pugi::xml_node root) const;

    struct Totals {
        Money costEx, costInc, fuelEx, fuelInc, totalEx, totalInc, drvPay;
    };
    Totals ComputeTotals() const;

    // ---- OK ----
    using OkResult = SetTime::OkResult;
    OkResult Ok(TFQivP &link, Sender sender = Sender::Ok);
    // The with-return save: pricepay "update" with the references and legs.
    void BuildReturnUpdateRequest(pugi::xml_node root) const;
    void BuildCostedRequest(pugi::xml_node root) const;
    void BuildEmailRequest(pugi::xml_node root) const;
    // A reference box left: the job and the delivery stop take its text.
    void SetReference(int which, const QString &text);
    // The reference save: pricepay "update" (and multidriver).
    void BuildUpdateRequest(pugi::xml_node root) const;
    void BuildPriceScreenRequest(pugi::xml_node root) const;
    // The docket of a manifest: "manifestCreateDocket" (and "multidriver"),
    // and its reply, which gives `doc` and `docday`.
    void BuildDocketRequest(pugi::xml_node root) const;
    OkResult ReadDocketReply(const TReplyJudgement &j, pugi::xml_node first);

    // ---- State ----
    std::unique_ptr<TQivJob> job;
    std::unique_ptr<TCustomer> customer;
    RowSnapshot row;
    int loadBook = 0;
    int loadbday = 0;
    TDateTime fromtime = 0;
    TDateTime tootime = 0;
    bool processExits = false;
    bool runningPrice = false;
    bool closeWindow = false;
    bool repricing = false;
    bool armedDuringPrice = false;
    std::optional<int> changeFocus;  // the line whose driver box takes the focus at OK
    std::optional<int> focusTo;      // a field of the line just exited that takes the focus
    bool fromComplete = false;
    bool markAsCostedSelected = false;
    bool sendEmail = false;
    std::optional<int> focusReference;  // the reference box (1, 2; 3: own number) that takes the focus
    QString operatorName;
    QString originalValue;
    // A manifest's docket: the manifest, and the docket the server made
    // (0 and 0 until one is made).
    int manifestId = 0;
    int manifestNo = 0;
    int doc = 0;
    TDateTime docday = 0;

private:
    Outcome ReturnExit(int line, bool driver);
    // A timed line's quantity again from its from and to boxes less
    // `breakMins`, plus `returned` minutes: stored, shown and priced.
    Outcome RecountTimedLine(int line, bool driver, TService &s, int breakMins, int returned);
    Outcome HourlyRateExit(int line, int field);
    void ApplyHourlyRates();
    void ReturnCalculate(bool driver);
    void NewLineLayout(int line);
    OkResult OkKeptRates(TFQivP &link, Sender sender);
    Outcome CodeExit(int line);
    Outcome TimeReformat(int line, int field, bool *ok);
    Outcome FinishExit(int line, bool driver);
    Outcome BreakExit(int line, bool driver);
    // False, with an error, when `breakMins` is longer than the time from
    // start to finish: the quantity would come out negative.
    bool BreakFits(int line, TDateTime start, TDateTime finish, int breakMins) const;
    Outcome DriverExit(int line);
    Outcome ExitWithReturn(int line, int field, Dest dest);
    Outcome LegExit(int line, int field);
    Outcome MoneyExit(int line, int field);
    Outcome QtyExit(int line, int field);
    // A line's two times as stored: a blank box is 0; if either cannot be read, both are 0.
    void StoredTimes(int line, int fromField, int toField, double *from, double *to) const;
    int ChargedMinutes(const TService &s, TDateTime start, TDateTime finish) const;
    void StoreWithReturn();
    OkResult OkWithReturn(TFQivP &link, Sender sender);
    QString DurationText(int minutes, bool timed) const;
    void DefaultTimes(TService &s) const;
    bool LineTimes(int line, int fromField, int toField, TDateTime *from, TDateTime *to) const;

    const SetTimeVariant *variant_;
    Settings settings_;
    std::array<TService *, Lines + 1> servPointer{};
    std::array<std::array<Box, FieldCount>, Lines + 1> boxes{};
    std::array<QString, Lines + 1> captions{};
    bool manoverride = false;
    std::array<bool, Lines + 1> manual{};
    // Services that showed a kept hourly rate (0 charge, 1 pay) at opening.
    std::vector<std::pair<const TService *, int>> keptShown;
};

} // namespace SetTime
