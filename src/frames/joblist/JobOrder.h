#pragma once
// The comparisons the job-list orders are built from: -1, 0 or 1 for two
// numbers, two texts (case-insensitive) and, as the last tie-break of the
// allocated and completed lists, the earlier ready time and then the lower
// job number.
#include "model/TListJob.h"

#include <QString>

namespace JobOrder {

inline int Cmp(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

inline int CmpText(const QString &a, const QString &b)
{
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

inline int ReadyThenNumber(const TListJob &a, const TListJob &b)
{
    if (int c = Cmp(a.time, b.time))
        return c;
    return Cmp(a.book, b.book);
}

} // namespace JobOrder
