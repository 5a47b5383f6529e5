#pragma once
// The job being edited by a job-modify dialog, without any widget: the job and
// the copy it was loaded as, its customer, the leg on view, the stop
// operations (with the hand-over of service lists), the address lines, the
// money and quantity rules of the service lines, the change note, the
// requests that save the job and the judgement of their replies. The dialog
// shows what the session holds and hands every edit to it.
#include "core/DateHelpers.h"
#include "core/Money.h"
#include "core/ReplyJudgement.h"

#include <QString>
#include <QStringList>
#include <pugixml.hpp>

#include <memory>
#include <vector>

#include "model/TCubic.h"
#include "screens/jobmodify/JobModVariant.h"

class TAddress;
class TCustomer;
class TDimensions;
class TFQivP;
class TNote;
class TQivJob;
class TService;
class TStop;

// The site settings the session's rules read.
struct JobModSettings {
    double gstValue = 10;     // per cent
    double gstDivisor = 11;   // inc / divisor is the GST of an inclusive amount
    bool usa = false;
    bool clearExtras = false;
    bool clearAllSecondary = false;
    bool addLegsClearService = false;
    // The values of the workstation's preferences and log-in.
    static JobModSettings FromPreferences();
};

class JobEditSession {
public:
    explicit JobEditSession(JobModSettings settings = JobModSettings::FromPreferences());
    ~JobEditSession();
    JobEditSession(const JobEditSession &) = delete;
    JobEditSession &operator=(const JobEditSession &) = delete;

    const JobModSettings &settings() const { return settings_; }
    void setSettings(const JobModSettings &s) { settings_ = s; }

    // ---- The job ----
    std::unique_ptr<TQivJob> myJob;
    std::unique_ptr<TQivJob> oldjob;    // as loaded (modify), or the job a booking copies
    const TCustomer *customer = nullptr;
    std::unique_ptr<TCustomer> ownedCustomer; // set by SetCustomer
    bool NewJob = false;
    int currentLeg = 0;
    int stopCap = 45;
    std::unique_ptr<TNote> usernote;    // the despatcher's own note
    std::unique_ptr<TNote> autonote;    // the change note of the last OK
    // The cubic calculator's lines and the job's "DIM" notes, built on its
    // first use in the dialog (cubicsBuilt); sent with the job on OK.
    std::vector<TCubic> cubics;
    std::vector<const TNote *> cubicnotes;
    bool cubicsBuilt = false;
    // Rules of a client dialog (all off for the standard dialog):
    bool loadFromDocket = false;    // the load asks for the job's docket copy
    bool keepCopiedStops = false;   // added stops keep the copied amounts; no first-leg service needed
    bool addropRecode = true;       // a new rate re-codes the first line of later legs
    bool shortChangeNote = false;   // no required-time, weight, pieces or deleted-charges lines
    bool plainCubics = false;       // calculator lines gathered whenever empty; rows without
                                    // conversion and dangerous-goods attributes
    bool clientChangeNote = false;  // the client dialogs' shorter note (numbers from 1, no code)

    // The client sites' stop rules: a stop is added without a service on
    // the first drop, and its copied first line keeps its amounts unless
    // clientZeroesNewLine (then its levies are zeroed too).
    bool clientStops = false;
    bool clientZeroesNewLine = false;
    // How SaveAddress joins the typed lines.
    JobModVariant::AddressJoin addressJoin = JobModVariant::AddressJoin::LineFeeds;
    // The rules of a client dialog (Wyt, Daro, Jov) from its variant.
    void UseClientRules(const JobModVariant &variant);

    void SetCustomer(std::unique_ptr<TCustomer> c);
    // Takes a copy of myJob as the loaded job.
    void KeepLoadedCopy();

    // ---- Loading ----
    // The date of a day number; a "yyyymmdd" number (20000001 or more) is
    // read too. False for 0 or no valid date.
    static bool DayNumberDate(int bday, TDateTime *date);
    // The load request under the root "qiv".
    static void BuildLoadRequest(pugi::xml_node root, int book, TDateTime day, bool fromDocket = false);
    // The job of a load reply (its "booking" section), or null when the reply
    // holds no booking or an error.
    static std::unique_ptr<TQivJob> JobFromLoadReply(const pugi::xml_node &root, TDateTime day);
    // Loads the job into myJob over the link ("booking", 10 s).
    bool LoadJobByJobNo(TFQivP &link, int book, int bday);
    // A blank booking: a pick-up and a delivery with one empty service line.
    void MakeBlankJob();
    // Resets myJob as a new booking made now by the operator.
    void ResetAsNewBooking(TDateTime now, const QString &operatorName);

    // ---- Legs and stops ----
    int StopCount() const;
    int LegCount() const { return StopCount() - 1; }
    bool IsLastLeg() const { return currentLeg + 2 >= StopCount(); }
    TStop *DropStop() const;  // stop currentLeg + 1
    TStop *StopAt(int i) const;

    enum class AddStopKind {
        BeforeLeft,   // "+" on the left box: a copy of the leg's drop before the left stop
        BeforeRight,  // "+" on the right box: a copy of the right stop between the two
        AfterRight,   // "+" after the right box: the right stop's first line only
        Return        // a return to the first stop's address after the right stop
    };
    enum class StopOpResult { Done, Full, NeedsService, NotPossible };
    // The stop operations; on Done currentLeg is the leg to show.
    StopOpResult AddStop(AddStopKind kind);
    StopOpResult DeleteStop(bool leftStop);
    StopOpResult SwapStops(bool leftStop);
    // Delete is offered while the job has more than two stops and is not completed.
    bool CanDeleteStops() const;

    // The address text of five typed lines: trailing empty lines dropped, inner
    // ones kept, lines untrimmed, joined by line feeds.
    static QString JoinAddressLines(const QStringList &lines);
    // The five lines a stop box shows for an address text.
    static QStringList AddressLines(const QString &address);
    // Writes typed lines into stop i, unless they are what the box was given
    // for the stop's text (an untouched address keeps its long or extra lines):
    // joined as above, or as the five lines each ended by a line feed.
    void SaveAddress(int i, const QStringList &lines);

    // The suburb title of a stop box: the suburb, on a US site followed by a
    // blank and the suburb's abbreviation.
    QString SuburbTitle(const QString &suburb, int subno) const;
    // "Fill In Customers Address" into stop i: the stop takes the customer's
    // delivery address (lines joined by carriage returns until the box lines
    // are saved); the five lines the box shows afterwards.
    QStringList FillCustomerAddress(int i);
    // A chosen frequent address into stop i; the five lines the box shows.
    QStringList FillFrequentAddress(int i, const TAddress &address);
    // Why a box's address cannot be added to the frequent addresses (error
    // box), empty when it can.
    static QString FrequentAddressProblem(const QString &title, const QStringList &lines);

    // ---- Service lines ----
    struct Totals {
        Money jobEx, jobGst, legEx, legGst, levyEx, levyGst;
    };
    Totals ComputeTotals() const;

    // The quantity typed for a line of the basis.
    static Money ParseQuantity(const QString &text, char basis);
    // The quantity a line shows.
    static QString QuantityText(const TService &svc, bool usa);
    // An amount typed excluding GST.
    void ApplyAmountEx(TService &svc, Money ex) const;
    // An amount typed including GST; false when it equals charge + GST,
    // unless `always` (then it is recomputed whatever it was).
    bool ApplyAmountInc(TService &svc, Money inc, bool always = false) const;
    // An amount typed including GST, the GST cut down to the cent of
    // inc / divisor (the client dialogs' rule); the inc shown is charge + GST.
    void ApplyAmountIncCents(TService &svc, Money inc) const;
    // The quantity a client dialog's line shows: always metric, times as
    // hours and minutes.
    static QString ClientQuantityText(const TService &svc);
    // What the inc box shows after ApplyAmountInc.
    Money IncShown(const TService &svc) const;
    // The service of line n of the drop stop that an amount typed there goes
    // to: the line's own, or, when the line has none and `typed` holds more
    // than blanks, a new one (blank ones added up to it, as a code typed on
    // the line adds them). Null when nothing was typed on a line without a
    // service, or there is no drop stop.
    TService *AmountLine(int line, const QString &typed);

    enum class CodeExit {
        FocusOk,      // empty code on a line without a service: on to OK
        Deleted,      // the line was removed: reprice, focus back on the code
        UnknownRate,  // "Failed to find this rate."
        NoDrop,       // no drop stop
        Unchanged,    // the same code: no reprice
        EnterAmount,  // an entered-amount rate: the amount box takes the focus
        Reprice       // a new rate: reprice
    };
    // The code typed on line n of the leg's drop stop.
    CodeExit ApplyCode(int line, const QString &text);
    // The quantity typed on line n; true when it changed (reprice). `shown`
    // receives the text the box shows afterwards. Nothing for a line without
    // a service.
    bool ApplyQuantity(int line, const QString &text, QString *shown);

    // The pieces or weight typed for the drop stop (0 when not a whole
    // number); with the site's setting on, the stop's piece-based (weight-based)
    // lines take it as their quantity. True when such a line exists (reprice).
    bool ApplyPieces(const QString &text, bool updateLines);
    bool ApplyWeight(const QString &text, bool updateLines);

    // ---- Opening ----
    // The refusal text of a customer's credit status, empty when bookings are taken.
    static QString CreditStatusText(const QString &crstat);
    // The job number the panel shows (with the own number when asked).
    static QString JobNumberText(int book, const QString &ownno, bool showOwnNo);

    // ---- Frequent addresses ----
    // The "Add To Frequent Addresses" request of a stop box's five lines: the
    // attributes of the root "common".
    static void BuildFrequentAddressRequest(pugi::xml_node root, const QString &clno, const QStringList &lines,
                                            int subno);
    // The box the reply shows: true for success (information), false for an
    // error box; an empty message shows nothing. The reply's root is judged
    // as its one section by the one judgement. `failure`: why no reply came,
    // or none that was XML (FailedRequestReason of its link).
    static bool JudgeFrequentAddress(bool replied, const pugi::xml_node &root, QString *message,
                                     const QString &failure = NoReplyReason());

    // ---- Job fields ----
    // The pick-up note of a time: "*** P/U hh:nn dd mmm yy ***" (month
    // before day on a US site), 27 characters, English month names.
    static QString PickupNoteText(TDateTime time, bool usa);
    // Rewrites the pick-up note in the first stop's address, or the second
    // stop's when the first has none; the stop index changed, -1 for none.
    int RewritePickupNote(TDateTime time, bool firstStopOnly = false);
    // The calculator's lines and "DIM" notes from the job (once per dialog).
    void BuildCubics();
    // The cubic line of one dimension line of the job.
    static TCubic CubicOf(const TDimensions &d);
    // The "cubic" job element of the lines under the root (nothing when
    // there are none).
    void BuildCubicRequest(pugi::xml_node root) const;

    // ---- Saving ----
    // The index of the first stop after the pick-up without any service, 0 when none.
    int MissingServiceStop() const;
    // The change note text between the loaded copy and the job (trailing line
    // feeds of both stops' addresses are cut).
    QString ChangeNoteText();
    // The client dialogs' note: legs added or deleted, then per stop the
    // changed address, suburb, services and quantities (stops and legs
    // numbered from 1).
    QString ClientChangeNoteText() const;
    // Makes autonote ("MOD") afresh.
    void CheckForChanges(const QString &operatorName, TDateTime now);
    // The new booking request under the root "qiv".
    void BuildBookingRequest(pugi::xml_node root, const QString &operatorName, bool overrideRating) const;
    // The replace request under the root "qiv", with the despatcher's note and
    // the change note.
    void BuildReplaceRequest(pugi::xml_node root, const QString &operatorName, bool overrideRating) const;

    // The replace request of a job saved as priced: "noreprice" always,
    // "overridepay" when the despatcher's amounts stand, never "overriderating".
    void BuildPricedReplaceRequest(pugi::xml_node root, const QString &operatorName, bool overridePay) const;
    // The same written with the driver times and only the change note.
    void BuildTimesReplaceRequest(pugi::xml_node root, const QString &operatorName) const;

    // A box's whole number (a waiting time, minutes): its trimmed text, 0
    // when empty or not a whole number.
    static int WholeNumberOf(const QString &text);
    // Where a waiting time goes among the leg's six code boxes: the line that
    // already holds the code takes the value as its quantity; else the first
    // empty line gets the code (only for a value other than 0).
    struct WaitingTimeStep {
        enum Kind { SetQuantity, AddCode, Nothing } kind = Nothing;
        int line = -1;
    };
    static WaitingTimeStep WaitingTimeLine(const QStringList &codes, const QString &code, int value);

    struct Verdict {
        bool ok = false;
        int book = 0;        // a booking's new number
        QString message;     // the error box text when not ok
        // Not ok, yet the job itself was replaced: only a record sent with
        // it (the job times) was not kept.
        bool jobSaved = false;
    };
    // replied: a reply arrived; root: the reply's root element; sent: the
    // sections the replace carried (its job, and any record sent with it,
    // RequestSent), none of which the server may refuse, nor answer as
    // another request's. A booking is judged by the one judgement with its
    // own success word alone: the root's first section's lower-case
    // `status` says "BOOKED", and nothing beside it or in a further copy of
    // it refuses. `failure`: why no reply came to the booking or the
    // replace, when none did (FailedRequestReason of its link).
    static Verdict JudgeBooking(bool replied, const pugi::xml_node &root, const QString &failure = NoReplyReason());
    static Verdict JudgeReplace(bool replied, const TSentSections &sent, const pugi::xml_node &root,
                                const QString &failure = NoReplyReason());

private:
    pugi::xml_node AppendReplaceJob(pugi::xml_node root, const QString &operatorName, bool overrideRating) const;
    void AppendNotes(pugi::xml_node booking) const;
    bool ApplyStopCount(int TStop::*field, char basis, const QString &text, bool updateLines);

    JobModSettings settings_;
};
