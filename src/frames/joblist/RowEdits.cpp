#include "frames/joblist/RowEdits.h"

#include <QHash>

#include <algorithm>
#include <utility>

namespace {

bool SameRow(const SJob &a, const SJob &b)
{
    if (a.group != b.group)
        return false;
    return a.group ? a.caption == b.caption : (a.book == b.book && a.bday == b.bday);
}

quint64 KeyOf(const SJob &r) { return (quint64(quint32(r.book)) << 32) | quint32(r.bday); }

// Positions (into `values`) of a longest strictly increasing subsequence of
// the values that are not -1.
std::vector<int> LongestIncreasing(const std::vector<int> &values)
{
    std::vector<int> tails;  // index into values of the smallest tail of each length
    std::vector<int> before(values.size(), -1);
    for (int i = 0; i < int(values.size()); ++i) {
        const int v = values[size_t(i)];
        if (v < 0)
            continue;
        const auto at = std::lower_bound(tails.begin(), tails.end(), v,
                                         [&](int t, int value) { return values[size_t(t)] < value; });
        if (at != tails.begin())
            before[size_t(i)] = *(at - 1);
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<int> out(tails.size());
    int i = tails.empty() ? -1 : tails.back();
    for (size_t k = out.size(); k-- > 0;) {
        out[k] = i;
        i = before[size_t(i)];
    }
    return out;
}

void AddRun(std::vector<TRowRun> &runs, int index, bool descending)
{
    if (!runs.empty()) {
        TRowRun &last = runs.back();
        if (!descending && last.first + last.count == index) {
            ++last.count;
            return;
        }
        if (descending && last.first == index + 1) {
            --last.first;
            ++last.count;
            return;
        }
    }
    runs.push_back({index, 1});
}

// A pushed change moves one row (with a group row coming or going beside
// it): past the rows alike at both ends, the old middle is a few rows and
// then a long stretch the new middle starts with, or the other way round.
// Found by comparing the stretches in place, without a table of the rows.
constexpr int MaxMovedRows = 8;

bool SameRun(const TJobRows &a, int fromA, const TJobRows &b, int fromB, int count)
{
    for (int k = 0; k < count; ++k)
        if (!SameRow(a[size_t(fromA + k)], b[size_t(fromB + k)]))
            return false;
    return true;
}

// Whether a job row among after[first, first + count) shows elsewhere in
// after[from, to) or twice among them (the rows that differ, as the table
// of the rows below looks at them).
bool JobShownTwice(const TJobRows &after, int first, int count, int from, int to)
{
    for (int i = first; i < first + count; ++i) {
        const SJob &r = after[size_t(i)];
        if (r.group)
            continue;
        for (int k = from; k < to; ++k)
            if (k != i && !after[size_t(k)].group && after[size_t(k)].book == r.book && after[size_t(k)].bday == r.bday)
                return true;
    }
    return false;
}

// The old middle [head, endB) as `lead` rows then a stretch S, the new
// middle [head, endA) as S then a few rows (dropFirst true), or the old as
// S then a few rows and the new as `lead` rows then S (dropFirst false):
// the rows apart from S go out and come in. False: not so.
bool MovedRows(const TJobRows &before, const TJobRows &after, int head, int endB, int endA, TRowEdits &e)
{
    const int nb = endB - head, na = endA - head;
    for (int lead = 1; lead <= MaxMovedRows && lead <= std::max(nb, na); ++lead) {
        for (const bool dropFirst : {true, false}) {
            // Rows of S: the old middle past `lead` rows (or the new).
            const int stretch = dropFirst ? nb - lead : na - lead;
            const int rest = dropFirst ? na - stretch : nb - stretch;
            if (stretch < 0 || rest < 0 || rest > MaxMovedRows)
                continue;
            const int fromB = dropFirst ? head + lead : head;
            const int fromA = dropFirst ? head : head + lead;
            if (!SameRun(before, fromB, after, fromA, stretch))
                continue;
            // The rows out and in. Rows kept in common with them would have
            // to leave S whole (they stand on its other side): S is the
            // most rows kept while it is no shorter than either.
            const int outFirst = dropFirst ? head : head + stretch, outCount = dropFirst ? lead : rest;
            const int inFirst = dropFirst ? head + stretch : head, inCount = dropFirst ? rest : lead;
            if (stretch < std::min(outCount, inCount))
                continue;
            if (JobShownTwice(after, inFirst, inCount, head, endA)) {
                e.valid = false;
                return true;
            }
            if (outCount > 0)
                e.removed.push_back({outFirst, outCount});
            if (inCount > 0)
                e.inserted.push_back({inFirst, inCount});
            return true;
        }
    }
    return false;
}

}  // namespace

TRowEdits RowEditsBetween(const TJobRows &before, const TJobRows &after, int alikeHead, int alikeTail)
{
    TRowEdits e;
    // The rows alike at both ends stay.
    const int nb = int(before.size()), na = int(after.size());
    int head = std::clamp(alikeHead, 0, std::min(nb, na));
    while (head < nb && head < na && SameRow(before[size_t(head)], after[size_t(head)]))
        ++head;
    const int tail = std::clamp(alikeTail, 0, std::min(nb, na) - head);
    int endB = nb - tail, endA = na - tail;
    while (endB > head && endA > head && SameRow(before[size_t(endB - 1)], after[size_t(endA - 1)]))
        --endB, --endA;
    if (head == endB && head == endA)
        return e;
    if (MovedRows(before, after, head, endB, endA, e))
        return e;

    // Where each old row of the middle stands among the new ones. Group
    // rows may share a caption: the n-th of a caption is the n-th.
    QHash<quint64, int> jobs;
    QHash<std::pair<QString, int>, int> groups;
    QHash<QString, int> seen;
    jobs.reserve(endA - head);
    for (int i = head; i < endA; ++i) {
        const SJob &r = after[size_t(i)];
        if (r.group) {
            groups.insert({r.caption, seen[r.caption]++}, i);
        } else if (!jobs.contains(KeyOf(r))) {
            jobs.insert(KeyOf(r), i);
        } else {
            e.valid = false;
            return e;
        }
    }
    seen.clear();
    std::vector<int> to(size_t(endB - head), -1);
    for (int i = head; i < endB; ++i) {
        const SJob &r = before[size_t(i)];
        to[size_t(i - head)] = r.group ? groups.value({r.caption, seen[r.caption]++}, -1) : jobs.value(KeyOf(r), -1);
    }
    std::vector<char> keptBefore(to.size(), 0), keptAfter(size_t(endA - head), 0);
    for (int k : LongestIncreasing(to)) {
        keptBefore[size_t(k)] = 1;
        keptAfter[size_t(to[size_t(k)] - head)] = 1;
    }
    for (int i = endB - 1; i >= head; --i)
        if (!keptBefore[size_t(i - head)])
            AddRun(e.removed, i, true);
    for (int i = head; i < endA; ++i)
        if (!keptAfter[size_t(i - head)])
            AddRun(e.inserted, i, false);
    return e;
}
