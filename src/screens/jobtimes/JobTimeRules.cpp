/*
 * Works out the limits and starting values of the time dialogs from TDateTime numbers, whose whole
 * part counts days and whose fraction is the time of day.
 */
#include "screens/jobtimes/JobTimeRules.h"

#include "core/ReplyJudgement.h"
#include "core/XmlHelpers.h"
#include "model/TListJob.h"

#include <cmath>

namespace {

qint64 Millis(TDateTime value)
{
    // Rounded to whole milliseconds so that tiny floating-point differences do not decide a
    // comparison; 0.5 gives 43200000.
    return qint64(std::llround(value * 86400000.0));
}

TDateTime DatePart(TDateTime value)
{
    return std::floor(value);
}

} // namespace

QString ChosenMomentRefusal(TDateTime chosen, TDateTime now)
{
    const qint64 ahead = Millis(chosen) - Millis(now);
    if (ahead < 0)
        return QStringLiteral("Can not set date to the past");
    if (ahead > qint64(96) * 3600 * 1000)
        return QStringLiteral("Can not set date to more then 4 days ahead");
    return QString();
}

QString SectionRefusal(const pugi::xml_node &root, const TSentSections &sent, TReplyContract contract)
{
    const TReplyJudgement j = JudgeReply(sent, root, true, false, contract);
    return j ? QString() : j.reason;
}

int MinutesBetween(TDateTime a, TDateTime b)
{
    // Part minutes are dropped: 90 seconds apart gives 1.
    return int(std::llabs(Millis(a) - Millis(b)) / 60000);
}

TNewETD NewETD(TDateTime t, TDateTime R, TDateTime B, TDateTime today)
{
    TNewETD r;
    const TDateTime day = DatePart(today);
    // Whole days are compared, so a ready time later today still uses today. With R 45001.375,
    // today 45000 and t 0.5, the ETD is 45001.5 and minutes is 180.
    if (R > 0 && DatePart(R) > day)
        r.etd = DatePart(R) + t;
    else
        r.etd = day + t;
    r.minutes = MinutesBetween(R > 0 ? R : B, r.etd);
    return r;
}

TDateTime CompleteTimeStart(TDateTime v, const TListJob &row, TDateTime serverNow)
{
    TDateTime start = v > 0 ? v : serverNow;
    if (v == 0 && row.time_c > 0)
        start = row.time_pod;
    return start;
}

TPodStart PodStart(TDateTime given, const QString &name, const TListJob &row, TDateTime serverNow)
{
    const TDateTime start = given > 0 ? given : serverNow;
    TPodStart p;
    p.date = DatePart(start);
    p.time = start - p.date;
    p.name = name;
    // A given name, or a moment other than 0, keeps the caller's values even when the row has its
    // own proof of delivery.
    if (given == 0 && name.isEmpty() && row.time_pod > 0) {
        p.date = DatePart(row.time_pod);
        p.time = row.time_pod - p.date;
        p.name = row.podname;
    }
    return p;
}
