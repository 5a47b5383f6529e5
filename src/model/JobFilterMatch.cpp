/*
 * Decides whether a job passes a list of filter criteria, and words the same list as readable
 * text. Criteria of one kind are alternatives, while different kinds must all hold. Both the
 * wording and the match read this from neighbouring entries, so the list has to be sorted by kind
 * first. JobMatchesFilter and DescribeJobFilter sort the caller's list in place;
 * JobMatchesSortedFilter takes a const list and relies on an earlier sort, such as SortJobFilter,
 * so many jobs can be tested after sorting once.
 */
#include "model/JobFilterMatch.h"

#include "core/Globals.h"
#include "core/NaturalDateTime.h"
#include "core/TextHelpers.h"
#include "model/TListJob.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

// Indexed by kind minus 1, so the order must follow the case numbers in JobMatchesCriterion: kind
// 9 takes entry 8, the minimum job number.
const char *const Descriptions[22] = {
    "Customer = \"%1\"",        "Service = \"%1\"",         "Pickup Suburb = \"%1\"", "Delivery Suburb = \"%1\"",
    "Reference 1 = \"%1\"",     "Reference 2 = \"%1\"",     "Own Number = \"%1\"",    "Company = \"%1\"",
    "Minimum Job# = \"%1\"",    "Maximum Job# = \"%1\"",    "Min Weight = \"%1\"",    "Max Weight = \"%1\"",
    "Min Dead Weight = \"%1\"", "Max Dead Weight = \"%1\"", "Min Pieces = \"%1\"",    "Max Pieces = \"%1\"",
    "Min Volume = \"%1\"",      "Max Volume = \"%1\"",      "Min Time = \"%1\"",      "Max Time = \"%1\"",
    "Caller = \"%1\"",          "Customer Group = \"%1\"",
};

// Blanks and control characters off both ends.
QString Clean(const QString &s)
{
    qsizetype a = 0, b = s.size();
    while (a < b && s[a].unicode() <= 32)
        ++a;
    while (b > a && s[b - 1].unicode() <= 32)
        --b;
    return s.mid(a, b - a);
}

bool TextEqual(const QString &field, const QString &value)
{
    return CompareFolded(Clean(field), Clean(value)) == 0;
}

// Text that is not a whole number, blank included, gives -1. As a minimum that lets through every
// value from 0 up; as a maximum it rejects them all.
qint64 IntBound(const QString &value)
{
    bool ok = false;
    const qint64 v = Clean(value).toLongLong(&ok);
    return ok ? v : -1;
}

double FloatBound(const QString &value)
{
    bool ok = false;
    const double v = QLocale().toDouble(Clean(value), &ok);
    return ok ? v : -1;
}

// Brings equal kinds together, which the OR grouping depends on; the order of values within a kind
// affects only the wording.
void SortFilter(TJobFilterList &filter)
{
    std::stable_sort(filter.begin(), filter.end(), [](const TJobFilter &a, const TJobFilter &b) {
        if (a.filter != b.filter)
            return a.filter < b.filter;
        return CompareFolded(a.value, b.value) < 0;
    });
}

} // namespace

QString DescribeFilterCriterion(const TJobFilter &criterion)
{
    if (criterion.filter < 1 || criterion.filter > 22)
        return QString();
    return QString::fromLatin1(Descriptions[criterion.filter - 1]).arg(criterion.value);
}

QString DescribeJobFilter(TJobFilterList &filter)
{
    SortFilter(filter);
    QString out;
    for (qsizetype i = 0; i < filter.size(); ++i) {
        if (i > 0)
            out += filter[i].filter == filter[i - 1].filter ? QStringLiteral(" OR ") : QStringLiteral(" AND ");
        out += DescribeFilterCriterion(filter[i]);
    }
    return out;
}

bool JobMatchesCriterion(const TListJob &job, const TJobFilter &c)
{
    switch (c.filter) {
    case 1: return TextEqual(job.client, c.value);
    case 2: return TextEqual(job.rate, c.value);
    case 3: return TextEqual(job.fromsub, c.value);
    case 4: return TextEqual(job.tosub, c.value);
    case 5: return TextEqual(job.cref1, c.value);
    case 6: return TextEqual(job.cref2, c.value);
    case 7: return TextEqual(job.userno, c.value);
    case 8:
        // A company the site does not have (at or past the company count,
        // outside 0..15 or past the code table) passes.
        if (CompanyCount < 2 || job.company >= CompanyCount || job.company < 0 || job.company > 15
            || job.company >= int(CompanyCodes.size()))
            return true;
        return TextEqual(CompanyCodes[size_t(job.company)], c.value);
    case 9: return job.book >= IntBound(c.value);
    case 10: return IntBound(c.value) >= job.book;
    case 11: return job.wgt >= IntBound(c.value);
    case 12: return IntBound(c.value) >= job.wgt;
    case 13: return job.dwgt / 1000 >= IntBound(c.value);
    case 14: return IntBound(c.value) >= job.dwgt / 1000;
    case 15: return job.pcs >= IntBound(c.value);
    case 16: return IntBound(c.value) >= job.pcs;
    case 17: return job.vol >= FloatBound(c.value);
    case 18: return FloatBound(c.value) >= job.vol;
    case 19:
    case 20: {
        const TDateTime t = ParseNaturalDateTime(c.value, false);
        // Date values count days, so the factor turns the difference into milliseconds. Times less
        // than 1 ms apart count as equal, which makes both the minimum and the maximum inclusive
        // despite rounding.
        const double msec = (t - job.time_b) * 86400000.0;
        if (std::fabs(msec) < 1)
            return true;
        return c.filter == 19 ? t < job.time_b : t > job.time_b;
    }
    case 21: return TextEqual(job.caller, c.value);
    case 22: return TextEqual(job.customerGroup, c.value);
    // An unknown kind matches no job, so a group of that kind fails the whole filter.
    default: return false;
    }
}

void SortJobFilter(TJobFilterList &filter)
{
    SortFilter(filter);
}

bool JobMatchesFilter(const TListJob &job, TJobFilterList &filter)
{
    SortFilter(filter);
    return JobMatchesSortedFilter(job, filter);
}

// Needs equal kinds side by side. With customers X and Z and service Y, a job for Z on Y fails X,
// passes Z, then passes Y. In the order X, Y, Z it would be rejected on reaching Y.
bool JobMatchesSortedFilter(const TListJob &job, const TJobFilterList &filter)
{
    if (filter.isEmpty())
        return true;
    bool result = false;
    int kind = 0;
    for (qsizetype i = 0; i < filter.size(); ++i) {
        const TJobFilter &c = filter[i];
        if (i == 0) {
            result = JobMatchesCriterion(job, c);
        } else if (c.filter != kind) {
            // The kind changes here, so the previous group is complete; without a match in it the
            // job is out.
            if (!result)
                return false;
            result = JobMatchesCriterion(job, c);
        } else if (!result) {
            result = JobMatchesCriterion(job, c);
        }
        kind = c.filter;
    }
    return result;
}
