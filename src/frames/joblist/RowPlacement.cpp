#include "frames/joblist/RowPlacement.h"

#include <algorithm>

namespace {

int SignOf(int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); }

const QString &StartValue()
{
    // AddGroupRows' last value before the first job.
    static const QString start = QStringLiteral("ZZZZZZZZZZZZZ");
    return start;
}

// A row as the sorts see it: its job (null when gone) and, when the order is
// keyed, its sort key.
struct TProbe {
    const TListJob *job = nullptr;
    int book = 0;
    int bday = 0;
    TSortKey k;
};

class TPlacer
{
public:
    TPlacer(TJobRows &rows, const TRowOrder &order) : m_rows(rows), m_order(order) {}

    // Whether the order sorts `job` by keys, by the comparison, or not at all.
    bool Ready(const TListJob &job)
    {
        if (m_order.key == -1)
            return false;
        if (m_order.keyOf) {
            TSortKey k;
            m_keyed = m_order.keyOf(job, m_order.key, k);
        }
        if (!m_keyed && (!m_order.compare || m_order.compare(job, job, m_order.key) == NoComparison))
            return false;
        if (m_order.groupOf) {
            m_grouped = m_order.groupOf(job, m_order.key).has_value();
            if (!m_grouped)
                for (const SJob &r : m_rows)
                    if (r.group)
                        return false;
        }
        return true;
    }

    TProbe Probe(const SJob &row, const TListJob *job) const
    {
        TProbe p;
        p.job = job;
        p.book = row.book;
        p.bday = row.bday;
        if (job && m_keyed)
            m_order.keyOf(*job, m_order.key, p.k);
        return p;
    }

    // The sorts' strict order (SortKeyedJobs / SortJobs).
    bool Less(const TProbe &a, const TProbe &b) const
    {
        if (!a.job || !b.job) {
            if (a.job || b.job)
                return a.job != nullptr;
            return a.book < b.book || (a.book == b.book && a.bday < b.bday);
        }
        int c = 0;
        if (m_keyed) {
            c = CompareSortKeys(a.k, b.k);
        } else {
            c = m_order.compare(*a.job, *b.job, m_order.key);
            if (c == NoComparison)
                c = 0;
            c = c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        if (c == 0)
            c = SignOf(a.book, b.book);
        if (c == 0)
            c = SignOf(a.bday, b.bday);
        return m_order.reverse ? c > 0 : c < 0;
    }

    // Index of the first row (a group row standing for the job row after it)
    // that does not sort before `p`.
    int LowerBound(const TProbe &p) const
    {
        int lo = 0, hi = int(m_rows.size());
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            int at = mid;
            while (at < int(m_rows.size()) && m_rows[size_t(at)].group)
                ++at;
            const bool before = at < int(m_rows.size()) && Less(Probe(m_rows[size_t(at)], m_rows[size_t(at)].JobOf()), p);
            if (before)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }

    // Makes the group row in front of the job row at x what AddGroupRows
    // makes it; returns the job row's index afterwards.
    int FixGroupRow(int x)
    {
        if (!m_grouped || x < 0 || x >= int(m_rows.size()) || m_rows[size_t(x)].group)
            return x;
        const TListJob *job = m_rows[size_t(x)].JobOf();
        if (!job)
            return x;
        const std::optional<TGroupValue> g = m_order.groupOf(*job, m_order.key);
        if (!g)
            return x;
        QString last = StartValue();
        for (int p = x - 1; p >= 0; --p) {
            if (m_rows[size_t(p)].group)
                continue;
            if (const TListJob *before = m_rows[size_t(p)].JobOf()) {
                if (const std::optional<TGroupValue> pg = m_order.groupOf(*before, m_order.key))
                    last = pg->value;
                break;
            }
        }
        const bool want = g->value.compare(last, Qt::CaseInsensitive) != 0;
        const bool has = x > 0 && m_rows[size_t(x - 1)].group;
        if (want && has) {
            m_rows[size_t(x - 1)].caption = g->caption;
        } else if (want) {
            SJob head;
            head.group = true;
            head.caption = g->caption;
            m_rows.insert(m_rows.begin() + x, std::move(head));
            Touch(x);
            return x + 1;
        } else if (has) {
            m_rows.erase(m_rows.begin() + (x - 1));
            Touch(x - 1);
            return x - 1;
        }
        return x;
    }

    // The first job row at or after x (rows.size() when none).
    int NextJobRow(int x) const
    {
        while (x < int(m_rows.size()) && m_rows[size_t(x)].group)
            ++x;
        return x;
    }

    // Takes the row at j out with its group row when that heads nothing
    // else; the group row of the job that follows is made again.
    void Take(int j)
    {
        m_rows.erase(m_rows.begin() + j);
        Touch(j);
        if (m_grouped && j > 0 && m_rows[size_t(j - 1)].group
            && (j == int(m_rows.size()) || m_rows[size_t(j)].group || !m_rows[size_t(j)].JobOf())) {
            m_rows.erase(m_rows.begin() + (j - 1));
            --j;
            Touch(j);
        }
        FixGroupRow(NextJobRow(j));
    }

    // Puts the job's row at its place.
    void Put(const SJob &row, const TProbe &p)
    {
        int at = LowerBound(p);
        m_rows.insert(m_rows.begin() + at, row);
        Touch(at);
        at = FixGroupRow(at);
        FixGroupRow(NextJobRow(at + 1));
    }

    void Touch(int i)
    {
        m_low = std::min(m_low, i);
        m_high = std::max(m_high, i);
    }

    TRowPlacement Result(int sizeBefore) const
    {
        TRowPlacement r;
        r.placed = true;
        r.sizeBefore = sizeBefore;
        if (m_low <= m_high) {
            // A group row made or dropped beside a touched row.
            r.first = std::max(0, m_low - 1);
            r.last = std::min(int(m_rows.size()) - 1, m_high + 1);
        }
        return r;
    }

private:
    TJobRows &m_rows;
    const TRowOrder &m_order;
    bool m_keyed = false;
    bool m_grouped = false;
    int m_low = INT_MAX;
    int m_high = -1;
};

}  // namespace

TRowPlacement PlaceJobRow(TJobRows &rows, int book, int bday, const TRowOrder &order)
{
    const TListJob *job = JobOfKey(book, bday);
    TPlacer placer(rows, order);
    if (!job || !placer.Ready(*job))
        return {};
    const int sizeBefore = int(rows.size());
    SJob row = MakeJobRow(book, bday);
    const int was = FindJobRow(rows, book, bday);
    if (was >= 0) {
        row = rows[size_t(was)];
        placer.Take(was);
    }
    placer.Put(row, placer.Probe(row, job));
    return placer.Result(sizeBefore);
}

TRowPlacement TakeJobRow(TJobRows &rows, int book, int bday, const TRowOrder &order)
{
    TPlacer placer(rows, order);
    const int was = FindJobRow(rows, book, bday);
    const int sizeBefore = int(rows.size());
    if (was < 0) {
        TRowPlacement r;
        r.placed = true;
        r.sizeBefore = sizeBefore;
        return r;
    }
    // The order is judged by the job that follows (the taken one may be
    // gone already); a list without other jobs has nothing to order.
    const TListJob *other = nullptr;
    for (size_t i = 0; i < rows.size() && !other; ++i)
        if (int(i) != was && !rows[i].group)
            other = rows[i].JobOf();
    if (!other) {
        // Nothing left to order: the job's row and its group row were all.
        if (rows.size() > 2 || (rows.size() == 2 && !rows[0].group))
            return {};
        rows.clear();
        TRowPlacement r;
        r.placed = true;
        r.sizeBefore = sizeBefore;
        r.last = sizeBefore - 1;
        return r;
    }
    if (!placer.Ready(*other))
        return {};
    placer.Take(was);
    return placer.Result(sizeBefore);
}
