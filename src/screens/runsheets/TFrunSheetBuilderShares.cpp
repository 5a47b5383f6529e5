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
    // The pools keep their room: they are filled again about as big.
    smallShares.clear();
    freeSmallShares.clear();
    wideShares.clear();
    freeWideShares.clear();
    shareCount = 0;
    jobs.ClearTags();
    shareSum = {};
    sharesKept = true;
}

bool TFrunSheetBuilder::ShareAt(int tag, TTotalShare &share) const
{
    if (tag >= 0 && tag < int(smallShares.size())) {
        const TSmallShare &s = smallShares[size_t(tag)];
        share = TTotalShare{s.pieces, s.weight, s.milliVolume, s.dead, s.chargeQty};
        return true;
    }
    const int wide = -2 - tag;
    if (tag <= -2 && wide < int(wideShares.size())) {
        share = wideShares[size_t(wide)];
        return true;
    }
    return false;
}

int TFrunSheetBuilder::KeepShare(const TTotalShare &share)
{
    const auto small = [](qint32 v) { return v >= 0 && v <= 0xFFFF; };
    if (small(share.pieces) && small(share.weight) && small(share.milliVolume) && small(share.dead)
        && small(share.chargeQty)) {
        const TSmallShare s{quint16(share.pieces), quint16(share.weight), quint16(share.milliVolume),
                            quint16(share.dead), quint16(share.chargeQty)};
        if (!freeSmallShares.empty()) {
            const int at = freeSmallShares.back();
            freeSmallShares.pop_back();
            smallShares[size_t(at)] = s;
            return at;
        }
        smallShares.push_back(s);
        return int(smallShares.size()) - 1;
    }
    if (!freeWideShares.empty()) {
        const int at = freeWideShares.back();
        freeWideShares.pop_back();
        wideShares[size_t(at)] = share;
        return -2 - at;
    }
    wideShares.push_back(share);
    return -2 - (int(wideShares.size()) - 1);
}

void TFrunSheetBuilder::DropShare(int tag)
{
    if (tag >= 0)
        freeSmallShares.push_back(tag);
    else if (tag <= -2)
        freeWideShares.push_back(-2 - tag);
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
    const int at = jobs.TagOf(job.book, job.bday);
    TTotalShare was;
    if (ShareAt(at, was)) {
        AddShare(was, -1);
        DropShare(at);
    } else {
        ++shareCount;
    }
    jobs.SetTag(job.book, job.bday, KeepShare(share));
    AddShare(share, +1);
}

void TFrunSheetBuilder::ShareOut(int book, int bday)
{
    if (!sharesKept)
        return;
    const int at = jobs.TagOf(book, bday);
    TTotalShare was;
    if (!ShareAt(at, was))
        return;
    AddShare(was, -1);
    jobs.SetTag(book, bday, -1);
    DropShare(at);
    --shareCount;
}
