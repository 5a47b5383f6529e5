/*
 * Decides which job-modify dialog a site gets and holds the settings that make each one different.
 * The choice compares the site's client code, and for one client also the company code, and yields
 * a kind; JobModVariantOf turns that kind into its table entry. The table is built once: each
 * entry starts from Base, the three client dialogs then pass through a shared set of overrides,
 * and each entry sets its own differences last. Later assignments win, so the order inside
 * MakeTable matters.
 */
#include "screens/jobmodify/JobModVariant.h"

#include "core/Globals.h"

namespace {

bool Is(const QString &a, const char *b) { return QString::compare(a, QLatin1String(b), Qt::CaseInsensitive) == 0; }

// The step tables of the standard dialog, which the variants start from.
const AnimationTable kMoveRight{{-20, 10, 1}, {-8, 9, 1}, {-1, 3, 2}, {2, 4, 15}};
// Mirrors kMoveRight in distance and differs only in the last wait. The rows add up to 200 + 72 +
// 3 - 8 = 267 pixels, exactly one boxPitch: the strip overshoots to 275 and settles back by 8. A
// changed row must keep that sum, or the boxes stop beside their places.
const AnimationTable kMoveLeft{{20, 10, 1}, {8, 9, 1}, {1, 3, 2}, {-2, 4, 3}};
const AnimationTable kShuffleRight{{10, 27, 1}, {1, 5, 1}, {-1, 8, 5}};
const AnimationTable kShuffleLeft{{-10, 27, 1}, {-1, 5, 1}, {1, 8, 2}};
// 260 + 15 - 8 = 267, so the left box ends exactly one pitch further on, where its neighbour
// stood.
const AnimationTable kFlip{{10, 26, 5}, {1, 15, 5}, {-1, 8, 10}};

// Fills in the kind, the caption and the standard animations; everything else keeps the defaults
// of the struct. The size has no useful default, so each entry has to set its own.
JobModVariant Base(JobModVariantKind kind)
{
    JobModVariant v;
    v.kind = kind;
    v.caption = JobModVariantCaption(kind);
    v.moveRight = kMoveRight;
    v.moveLeft = kMoveLeft;
    v.shuffleRight = kShuffleRight;
    v.shuffleLeft = kShuffleLeft;
    v.flip = kFlip;
    return v;
}

// The standard entry must stay first, because JobModVariantOf falls back on the front of the
// table. The order of the others matters only where one entry copies from another.
std::vector<JobModVariant> MakeTable()
{
    std::vector<JobModVariant> t;

    JobModVariant standard = Base(JobModVariantKind::Standard);
    standard.size = QSize(898, 660);
    t.push_back(standard);

    // The client dialogs: 20 stops, the strip starting further right, the
    // five address lines each ended by a line feed, no reprice after a delete,
    // the client change note and save, and the panel of each site.
    auto client = [](JobModVariantKind kind) {
        JobModVariant v = Base(kind);
        v.size = QSize(1240, 660);
        v.stopCap = 20;
        v.firstBoxLeft = 111;
        v.addressJoin = JobModVariant::AddressJoin::EveryLineEnded;
        v.lineFields = JobModVariant::LineFields::QtyExInc;
        v.repriceCall = JobModVariant::RepriceCall::PriceJob;
        v.repriceTimerMs = 100;
        // Wyt switches this back on below; Daro and Jov keep it off.
        v.overrideBox = false;
        v.repriceAfterDelete = false;
        v.rateChosenAtOnce = true;
        v.saveBuilder = JobModVariant::SaveBuilder::ReplaceWithTimes;
        v.changeNote = JobModVariant::ChangeNote::ModWithTimes;
        v.timesPanel = true;
        return v;
    };
    // Daro and Jov move their boxes at the slower pace with a settle back.
    auto slowSteps = [](JobModVariant &v) {
        v.moveRight = {{-5, 40, 2}, {-2, 30, 2}, {-1, 15, 5}, {1, 8, 15}};
        v.moveLeft = {{5, 40, 2}, {2, 30, 2}, {1, 15, 5}, {-1, 8, 15}};
        v.shuffleRight = {{10, 26, 2}, {1, 15, 2}, {-1, 8, 10}};
        v.shuffleLeft = {{-10, 26, 2}, {-1, 15, 2}, {1, 8, 5}};
    };
    JobModVariant daro = client(JobModVariantKind::Daro);
    daro.size = QSize(963, 485);
    // Replaces the 100 ms that the shared client settings gave.
    daro.repriceTimerMs = 1;
    // Has to follow client(), whose Base call fills in the standard tables that this overwrites.
    slowSteps(daro);
    t.push_back(daro);
    JobModVariant wyt = client(JobModVariantKind::Wyt);
    wyt.size = QSize(945, 625);
    wyt.lineFields = JobModVariant::LineFields::QtyExIncPay;
    wyt.repriceCall = JobModVariant::RepriceCall::QuoteWithPay;
    wyt.overrideBox = true;
    wyt.routeMapPanel = true;
    // Wyt moves in a few long steps; the far boxes close up at once.
    wyt.moveRight = {{-20, 13, 1}, {-1, 7, 1}};
    wyt.moveLeft = {{20, 13, 1}, {1, 7, 1}};
    // A different split of the same pitch: 5 x 40 + 40 + 27 = 267, without an overshoot.
    wyt.shuffleRight = {{40, 5, 1}, {40, 1, 3}, {27, 1, 1}};
    wyt.shuffleLeft = {{-40, 5, 1}, {-40, 1, 3}, {-27, 1, 1}};
    wyt.shuffleLeftEachMs = 0;
    t.push_back(wyt);
    JobModVariant jov = client(JobModVariantKind::Jov);
    jov.size = QSize(963, 485);
    jov.registrationsPanel = true;
    slowSteps(jov);
    t.push_back(jov);

    // Starts from Base and not from the client settings, so it keeps the limit of 45 stops, the 5
    // ms reprice timer, the override box and the reprice after a delete.
    JobModVariant ombrel = Base(JobModVariantKind::Ombrel);
    ombrel.size = QSize(908, 568);
    ombrel.themed = false;
    ombrel.lineFields = JobModVariant::LineFields::QtyExIncPay;
    ombrel.repriceCall = JobModVariant::RepriceCall::PriceOmbrelJob;
    ombrel.moveRight = {{-5, 40, 2}, {-2, 30, 2}, {-1, 15, 5}, {1, 8, 15}};
    ombrel.moveLeft = {{5, 40, 2}, {2, 30, 2}, {1, 15, 5}, {-1, 8, 15}};
    ombrel.shuffleRight = {{10, 26, 2}, {1, 15, 2}, {-1, 8, 10}};
    ombrel.shuffleLeft = {{-10, 26, 2}, {-1, 15, 2}, {1, 8, 5}};
    ombrel.saveBuilder = JobModVariant::SaveBuilder::OmbrelReplace;
    ombrel.ombrelRules = true;
    ombrel.plainJobFields = true;
    t.push_back(ombrel);

    // Repeats several client settings by hand, but the address lines keep the default LineFeeds
    // join and timesPanel stays off. A change to the client lambda does not reach this entry.
    JobModVariant quelm = Base(JobModVariantKind::Quelm);
    quelm.size = QSize(974, 584);
    quelm.stopCap = 20;
    quelm.firstBoxLeft = 111;
    quelm.lineFields = JobModVariant::LineFields::QtyExIncPay;
    quelm.repriceCall = JobModVariant::RepriceCall::QuoteWithPay;
    quelm.repriceTimerMs = 100;
    quelm.overrideBox = false;
    quelm.repriceAfterDelete = false;
    quelm.rateChosenAtOnce = true;
    // Copies Ombrel's tables, so the ombrel entry must be filled in before this point; a change to
    // its steps changes these too.
    quelm.moveRight = ombrel.moveRight;
    quelm.moveLeft = ombrel.moveLeft;
    quelm.shuffleRight = ombrel.shuffleRight;
    quelm.shuffleLeft = ombrel.shuffleLeft;
    quelm.saveBuilder = JobModVariant::SaveBuilder::ReplaceWithTimes;
    quelm.changeNote = JobModVariant::ChangeNote::ModWithTimes;
    quelm.quelmRules = true;
    quelm.plainJobFields = true;
    t.push_back(quelm);
    return t;
}

} // namespace

// The sum is signed, so steps that settle back are subtracted and a table that moves left gives a
// negative result: kMoveRight yields -200 - 72 - 3 + 8 = -267. An empty table gives 0.
int AnimationDistance(const AnimationTable &table)
{
    int d = 0;
    for (const AnimationStep &s : table)
        d += s.pixels * s.count;
    return d;
}

// The table is built on the first call and never changed afterwards, so the returned reference
// stays valid while the program runs and callers may keep it.
const JobModVariant &JobModVariantOf(JobModVariantKind kind)
{
    static const std::vector<JobModVariant> table = MakeTable();
    for (const JobModVariant &v : table)
        if (v.kind == kind)
            return v;
    return table.front();
}

JobModVariantKind ChooseJobModVariant(const QString &clientCode, const QString &companyCode)
{
    if (Is(clientCode, "daro"))
        return JobModVariantKind::Daro;
    // This client code needs the company code as well. With another company no later test matches
    // it, and the job falls through to the standard dialog.
    if (Is(clientCode, "zandor") && Is(companyCode, "RVQ"))
        return JobModVariantKind::Wyt;
    if (Is(clientCode, "wyt"))
        return JobModVariantKind::Wyt;
    if (Is(clientCode, "jov"))
        return JobModVariantKind::Jov;
    if (Is(clientCode, "ombrel"))
        return JobModVariantKind::Ombrel;
    return JobModVariantKind::Standard;
}

JobModVariantKind ChooseJobModVariantForCompany(int company)
{
    // The size is cast to int so that the comparison stays signed, and the range is tested before
    // indexing. An index out of range gives an empty code, which matters only to the one client
    // whose choice depends on the company.
    const QString code = company >= 0 && company < int(CompanyCodes.size()) ? CompanyCodes[size_t(company)] : QString();
    return ChooseJobModVariant(ClientCode, code);
}

QString JobModVariantCaption(JobModVariantKind kind)
{
    // There is no default label, so a compiler that checks enum switches can point out a kind
    // added without a caption. Standard breaks out to the final return, which also serves any
    // value outside the enum.
    switch (kind) {
    case JobModVariantKind::Daro:
        return QStringLiteral("Daro Job Modify");
    case JobModVariantKind::Wyt:
        return QStringLiteral("Wyt Transport Job Modify");
    case JobModVariantKind::Jov:
        return QStringLiteral("Jov Job Modify");
    case JobModVariantKind::Ombrel:
        return QStringLiteral("Ombrel Mods");
    case JobModVariantKind::Quelm:
        return QStringLiteral("Quelm Job Modify");
    case JobModVariantKind::Standard:
        break;
    }
    return QStringLiteral("Modify Job Details");
}
