#pragma once
// The job-modify dialogs of the client sites: which one a site's client code
// opens for a job, and what each of them does differently. One dialog class
// reads everything that differs from the variant's table entry.
#include <QSize>
#include <QString>

#include <vector>

enum class JobModVariantKind { Standard, Daro, Wyt, Jov, Ombrel, Quelm };

// The variant for the site's client code and the code of the job's company
// (CompanyCodes at the job's company index), letter case ignored. The Quelm
// dialog is not opened by the modify entries.
JobModVariantKind ChooseJobModVariant(const QString &clientCode, const QString &companyCode);
// The variant for a job of company index `company` on this site; an index
// outside 0..15 has no company code.
JobModVariantKind ChooseJobModVariantForCompany(int company);
// The caption of the variant's dialog.
QString JobModVariantCaption(JobModVariantKind kind);

// One step row of an animation: `count` moves of `pixels`, `waitMs` apart.
struct AnimationStep {
    int pixels = 0;
    int count = 0;
    int waitMs = 0;
};
using AnimationTable = std::vector<AnimationStep>;

// The pixels an animation table moves in all.
int AnimationDistance(const AnimationTable &table);

struct JobModVariant {
    // How the typed address lines of a stop box are joined into the stop:
    // by line feeds with the trailing empty lines dropped, or as all five
    // lines each ended by a line feed, empty ones too.
    enum class AddressJoin { LineFeeds, EveryLineEnded };
    // The fields of a service line besides code and description.
    enum class LineFields { QtyExInc, QtyExIncPay, QtyEx };
    // How typed amounts become charges.
    enum class MoneyRule { ExAndInc, ExOnly };
    // The request that reprices the job.
    enum class RepriceCall { PriceJob, PriceOmbrelJob, QuoteWithPay };
    // How OK sends the job.
    enum class SaveBuilder { BookingOrReplace, ReplaceWithTimes, OmbrelReplace };
    // The change note's wording.
    enum class ChangeNote { Mod, ModWithTimes };

    JobModVariantKind kind = JobModVariantKind::Standard;
    QString caption;
    QSize size;
    bool themed = true;              // theme colours, else the variant's fixed colours
    int stopCap = 45;
    int firstBoxLeft = 64;
    int boxPitch = 267;              // box width 257 and 10 pixels apart
    AnimationTable moveRight;        // the strip moves left: the next leg comes into view
    AnimationTable moveLeft;
    AnimationTable shuffleRight;     // boxes open a gap
    AnimationTable shuffleLeft;      // boxes close a gap
    AnimationTable flip;             // the left box's moves when two boxes change places
    int shuffleLeftEachMs = 15;      // the wait after each far box closes up
    AddressJoin addressJoin = AddressJoin::LineFeeds;
    LineFields lineFields = LineFields::QtyExInc;
    QString timeQuantityText = QStringLiteral("min");
    MoneyRule moneyRule = MoneyRule::ExAndInc;
    RepriceCall repriceCall = RepriceCall::PriceJob;
    int repriceTimerMs = 5;
    bool overrideBox = true;         // "Manually Override Pricing"
    bool repriceAfterDelete = true;
    // A rate picked in the pop-up moves the focus on at once, not after the
    // next-field timer.
    bool rateChosenAtOnce = false;
    SaveBuilder saveBuilder = SaveBuilder::BookingOrReplace;
    ChangeNote changeNote = ChangeNote::Mod;
    // Panels a variant adds.
    bool timesPanel = false;
    bool registrationsPanel = false;
    bool waitingTimesPanel = false;
    bool routeMapPanel = false;
    // The Ombrel dialog's own rules: driver pay on every line with its
    // totals, the "WP"/"WD" waiting-time fields, the override box always
    // offered (amount ex and driver pay), the inc amount recomputed at every
    // exit, the job's own lines and description only (no reference lists,
    // required marks, levy row or re-coding of other legs), every completed
    // job locked, "Set Return" a plain toggle, added stops keeping their
    // copied amounts, and the save sent as priced ("noreprice").
    bool ombrelRules = false;
    // The Quelm dialog's own rules: the job-times panel (its own record
    // beside the job, whose totals set the first leg's time lines), lines
    // with the metric texts and an editable inc on "$" and "E" lines, inc
    // amounts split with the GST cut down to the cent, and the save with the
    // driver times and the times record.
    bool quelmRules = false;
    // No reference lists, required marks, levy row, change of customer or
    // address buttons on the stop boxes (the Ombrel and Quelm dialogs).
    bool plainJobFields = false;
};

// The table entry of a variant.
const JobModVariant &JobModVariantOf(JobModVariantKind kind);
