#include "screens/runsheets/TFrunSheetBuilder.h"

#include "model/TListJob.h"

#include <cmath>
#include <limits>

// The totals of the listed jobs kept as each job's share: a job's share goes
// in as it is listed and out as it leaves, so the totals never walk the list.

bool TFrunSheetBuilder::ShareOf(const TListJob &j, TTotalShare &share) const
{
    // As RunSheetTotals counts a job.
    share.pieces = j.pcs < 10000000 ? j.pcs : 0;
    share.weight = j.wgt < 10000000 ? j.wgt : 0;
    share.dead = j.dwgt;
    share.chargeQty = j.qty;
    const double vol = j.vol < 10000000 ? j.vol : 0;
    // A volume that is no whole number of thousandths (or below 0), or one
    // too big for a share, is summed as the rows stand.
    const double milli = std::round(vol * 1000.0);
    if (!(vol >= 0 && milli / 1000.0 == vol && milli <= double(std::numeric_limits<qint32>::max())))
        return false;
    share.milliVolume = qint32(milli);
    return true;
}

void TFrunSheetBuilder::AddShare(const TTotalShare &s, int sign)
{
    shareSum.pieces += sign * qint64(s.pieces);
    shareSum.weight += sign * qint64(s.weight);
    shareSum.milliVolume += sign * qint64(s.milliVolume);
    shareSum.dead += sign * qint64(s.dead);
    shareSum.chargeQty += sign * qint64(s.chargeQty);
}

void TFrunSheetBuilder::StartShares()
{
    // The pool keeps its room: it is filled again about as big.
    sharePool.clear();
    freeShares.clear();
    shareCount = 0;
    jobs.ClearTags();
    shareSum = {};
    sharesKept = true;
}

void TFrunSheetBuilder::ShareIn(const TListJob &job)
{
    if (!sharesKept)
        return;
    TTotalShare share;
    if (!ShareOf(job, share)) {
        sharesKept = false;
        return;
    }
    int at = jobs.TagOf(job.book, job.bday);
    if (at >= 0 && at < int(sharePool.size())) {
        AddShare(sharePool[size_t(at)], -1);
    } else if (!freeShares.empty()) {
        at = freeShares.back();
        freeShares.pop_back();
        ++shareCount;
    } else {
        at = int(sharePool.size());
        sharePool.push_back({});
        ++shareCount;
    }
    jobs.SetTag(job.book, job.bday, at);
    sharePool[size_t(at)] = share;
    AddShare(share, +1);
}

void TFrunSheetBuilder::ShareOut(int book, int bday)
{
    if (!sharesKept)
        return;
    const int at = jobs.TagOf(book, bday);
    if (at < 0 || at >= int(sharePool.size()))
        return;
    AddShare(sharePool[size_t(at)], -1);
    jobs.SetTag(book, bday, -1);
    freeShares.push_back(at);
    --shareCount;
}
