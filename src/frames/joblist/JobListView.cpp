#include "frames/joblist/JobListView.h"

#include "frames/joblist/JobOrder.h"
#include "frames/joblist/RowEdits.h"
#include "core/CellInks.h"
#include "model/TJobListHandler.h"

#include <QApplication>
#include <QPainter>
#include <QTableView>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace {
// A text folded to its key text.
QString FoldText(const QString &text)
{
    const qsizetype n = text.size();
    const char16_t *from = reinterpret_cast<const char16_t *>(text.constData());
    qsizetype upper = -1;  // the first capital
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = from[i];
        if (c >= 0x80)
            return text.toCaseFolded();
        if (upper < 0 && c >= u'A' && c <= u'Z')
            upper = i;
    }
    if (upper < 0)
        return text;
    QString out(n, Qt::Uninitialized);
    char16_t *to = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = from[i];
        to[i] = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    }
    return out;
}
}  // namespace

QString SortKeyText(const QString &text)
{
    // The rows share their texts (a customer's name is one text held by each
    // of its jobs): the folding of a text is kept by where its characters
    // lie, so that a sort folds each shared text once and its rows' keys
    // share one folded text. An entry holds the text it folded, so its
    // characters stay where they are, unchanged, while it is kept.
    if (!text.data_ptr().isMutable())  // characters the text does not own (a literal, raw data)
        return FoldText(text);
    struct TFolded {
        QString from;
        QString to;
    };
    static thread_local std::array<TFolded, 1024> folded;
    TFolded &f = folded[size_t((quintptr(text.constData()) * 0x9E3779B97F4A7C15ull) >> 54)];
    if (f.from.constData() == text.constData() && f.from.size() == text.size() && f.from.data_ptr().isMutable())
        return f.to;
    f.to = FoldText(text);
    f.from = text;
    return f.to;
}

TListJob *JobOfKey(int book, int bday)
{
    if (!JobListHandler)
        return nullptr;
    return JobListHandler->GetJob(book, bday);
}

TListJob *SJob::JobOf() const
{
    if (group)
        return nullptr;
    return JobOfKey(book, bday);
}

const TListJob *SortJobOf(const SJob &row, const TListJob *fresh)
{
    if (fresh && !row.group && row.book == fresh->book && row.bday == fresh->bday)
        return fresh;
    return row.JobOf();
}

SJob MakeJobRow(const TListJob &job)
{
    return MakeJobRow(job.book, job.bday);
}

SJob MakeJobRow(int book, int bday)
{
    SJob r;
    r.book = book;
    r.bday = bday;
    return r;
}

void RemoveGroups(TJobRows &rows)
{
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](const SJob &r) { return r.group; }), rows.end());
}

namespace {
int Sign(int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); }
}  // namespace

namespace {
// SortRows answering each row's job in the new order (null when gone); the
// jobs are looked up once, before the sort.
void SortJobs(TJobRows &rows, int key, bool reverse, const TJobCompare &compare, const TListJob *fresh,
              std::vector<const TListJob *> &jobs)
{
    jobs.clear();
    jobs.reserve(rows.size());
    struct Keyed {
        const TListJob *job;
        SJob row;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(rows.size());
    for (auto &r : rows)
        keyed.push_back({SortJobOf(r, fresh), std::move(r)});
    // A key without a comparison leaves the order.
    bool sorts = key != -1 && bool(compare) && keyed.size() >= 2;
    for (size_t i = 0; sorts && i + 1 < keyed.size(); ++i) {
        if (keyed[i].job && keyed[i + 1].job) {
            sorts = compare(*keyed[i].job, *keyed[i + 1].job, key) != NoComparison;
            break;
        }
    }
    if (sorts) {
        // A total order: the list's comparison, then (book, bday); reversal
        // negates the whole result so the reversed list is the exact mirror.
        std::sort(keyed.begin(), keyed.end(), [&](const Keyed &a, const Keyed &b) {
            if (!a.job || !b.job) {
                if (a.job || b.job)
                    return a.job != nullptr;
                return Sign(a.row.book, b.row.book) < 0
                    || (a.row.book == b.row.book && a.row.bday < b.row.bday);
            }
            int c = compare(*a.job, *b.job, key);
            if (c == NoComparison)
                c = 0;
            c = c < 0 ? -1 : (c > 0 ? 1 : 0);
            if (c == 0)
                c = Sign(a.row.book, b.row.book);
            if (c == 0)
                c = Sign(a.row.bday, b.row.bday);
            if (reverse)
                c = -c;
            return c < 0;
        });
    }
    rows.clear();
    for (auto &k : keyed) {
        rows.push_back(std::move(k.row));
        jobs.push_back(k.job);
    }
}
}  // namespace

void SortRows(TJobRows &rows, int key, bool reverse, const TJobCompare &compare, const TListJob *fresh)
{
    if (key == -1 || !compare || rows.size() < 2)
        return;
    std::vector<const TListJob *> jobs;
    SortJobs(rows, key, reverse, compare, fresh, jobs);
}

void AddGroupRows(TJobRows &rows, int key, const TJobGroupOf &groupOf, const TListJob *fresh)
{
    if (!groupOf)
        return;
    QString last = QStringLiteral("ZZZZZZZZZZZZZ");
    TJobRows out;
    out.reserve(rows.size() + rows.size() / 4 + 1);
    size_t i = 0;
    for (; i < rows.size(); ++i) {
        SJob &r = rows[i];
        if (!r.group) {
            if (const TListJob *job = SortJobOf(r, fresh)) {
                const std::optional<TGroupValue> g = groupOf(*job, key);
                if (!g)
                    break;
                if (g->value.compare(last, Qt::CaseInsensitive) != 0) {
                    SJob head;
                    head.group = true;
                    head.caption = g->caption;
                    out.push_back(std::move(head));
                    last = g->value;
                }
            }
        }
        out.push_back(std::move(r));
    }
    for (; i < rows.size(); ++i)
        out.push_back(std::move(rows[i]));
    rows = std::move(out);
}

namespace {
// Inserts the group rows into job rows whose jobs are known (jobs[i] the job
// of rows[i], null when gone); AddGroupRows without the look-ups.
void AddGroupRowsOf(TJobRows &rows, const std::vector<const TListJob *> &jobs, int key, const TJobGroupOf &groupOf)
{
    if (!groupOf)
        return;
    QString last = QStringLiteral("ZZZZZZZZZZZZZ");
    // The buffers stay from sort to sort: a big list is not allocated (and
    // its pages faulted in) afresh every time.
    static thread_local TJobRows out;
    out.clear();
    out.reserve(rows.size() + rows.size() / 4 + 1);
    size_t i = 0;
    for (; i < rows.size(); ++i) {
        SJob &r = rows[i];
        if (const TListJob *job = jobs[i]) {
            std::optional<TGroupValue> g = groupOf(*job, key);
            if (!g)
                break;
            if (g->value.compare(last, Qt::CaseInsensitive) != 0) {
                SJob head;
                head.group = true;
                head.caption = std::move(g->caption);
                out.push_back(std::move(head));
                last = std::move(g->value);
            }
        }
        out.push_back(std::move(r));
    }
    for (; i < rows.size(); ++i)
        out.push_back(std::move(rows[i]));
    rows.swap(out);
}

// The keyed sort. Each job row's job is looked up once and its key made
// once, into flat arrays; the sort then moves small records holding only the
// numbers the keys use (a text, when there is one, stays in its own array);
// the rows are moved once, into their new order, the group rows made on the
// way.
struct TKeyedRows {
    std::vector<double> nums;              // six per job row, in row order (room for every row)
    std::vector<qint8> textAt;             // per job row
    std::vector<QString> texts;            // per job row (null when its key has none)
    std::vector<quint32> at;               // the job row's index among the rows
    std::vector<qint64> ties;              // per job row: its (book, bday) (TieOf)
    std::vector<const TListJob *> jobs;    // per job row
    std::vector<const TListJob *> found;   // per row, in row order (null: a group or gone)
    std::vector<std::optional<TGroupValue>> groups;  // per job row, when grouped
    std::vector<quint32> gone;             // rows whose job is gone (index among the rows)
    std::vector<quint32> order;            // the job rows' indices among `at`, sorted
    int used = 0;                          // the key positions any row sets
    bool anyText = false;
    bool lazyGroups = false;               // groups made while placing (TJobSameGroup)
};

// How many rows ahead a walk over the rows' jobs fetches the next job's
// leading fields (PrefetchListFields).
constexpr size_t FetchAhead = 8;

// One record of the sort: the first N numbers of a key and the job row's
// index in TKeyedRows (whose tie-break is looked at only when the keys tie).
template <int N>
struct TKeyRecord {
    double n[N];
    quint32 row;
    qint8 textAt;
};

// (book, bday) as one number ordered as the pair.
inline qint64 TieOf(const SJob &row)
{
    return qint64(quint64(quint32(row.book) ^ 0x80000000u) << 32 | quint64(quint32(row.bday) ^ 0x80000000u))
        ^ qint64(0x8000000000000000ull);
}

// a < b in the order of the records: the key's numbers in turn (equal when
// neither is less, as CompareSortKeys has it), the text at a's textAt when
// WithText, then (book, bday); Reverse mirrors the whole order.
template <int N, bool WithText, bool Reverse>
struct TRecordLess {
    const QString *texts;
    const qint64 *ties;
    bool operator()(const TKeyRecord<N> &a, const TKeyRecord<N> &b) const
    {
        for (int j = 0; j < N; ++j) {
            if (WithText && j == a.textAt) {
                const int t = texts[a.row].compare(texts[b.row], Qt::CaseSensitive);
                if (t != 0)
                    return (t < 0) != Reverse;
                continue;
            }
            if (a.n[j] < b.n[j])
                return !Reverse;
            if (b.n[j] < a.n[j])
                return Reverse;
        }
        const qint64 x = ties[a.row], y = ties[b.row];
        return x != y && (x < y) != Reverse;
    }
};

// Sorts the records. When every record's key leads with a whole number of
// a narrow range (a box, a driver or an area first), the records are first
// dealt out into one run per number, in the order's direction, and each run
// is sorted alone: the same order with far fewer comparisons. A key leading
// with its text, or with other numbers, is sorted whole.
template <int N, class Less>
void SortLeadingRuns(std::vector<TKeyRecord<N>> &recs, const Less &less, bool reverse, bool textFirst)
{
    constexpr double MaxSpan = 4096;  // numbers from the least to the greatest
    constexpr size_t MinRecords = 64;
    const size_t count = recs.size();
    if (textFirst || count < MinRecords) {
        std::sort(recs.begin(), recs.end(), less);
        return;
    }
    double low = recs[0].n[0], high = low;
    for (const TKeyRecord<N> &r : recs) {
        const double v = r.n[0];
        if (!(v == std::floor(v)) || !(v - low < MaxSpan) || !(high - v < MaxSpan)) {
            std::sort(recs.begin(), recs.end(), less);
            return;
        }
        low = std::min(low, v);
        high = std::max(high, v);
    }
    if (!(high - low < MaxSpan) || low == high) {
        std::sort(recs.begin(), recs.end(), less);
        return;
    }
    static thread_local std::vector<quint32> starts;
    static thread_local std::vector<TKeyRecord<N>> dealt;
    const size_t runs = size_t(high - low) + 1;
    const auto runOf = [low, high, reverse](double v) { return size_t(reverse ? high - v : v - low); };
    starts.assign(runs + 1, 0);
    for (const TKeyRecord<N> &r : recs)
        ++starts[runOf(r.n[0]) + 1];
    for (size_t i = 1; i <= runs; ++i)
        starts[i] += starts[i - 1];
    dealt.resize(count);
    {
        std::vector<quint32> &next = starts;  // each run's next free place, run by run
        for (const TKeyRecord<N> &r : recs)
            dealt[next[runOf(r.n[0])]++] = r;
    }
    // starts[i] now holds where run i ends; run 0 begins at 0.
    quint32 begin = 0;
    for (size_t i = 0; i < runs; ++i) {
        const quint32 end = starts[i];
        if (end - begin > 1)
            std::sort(dealt.begin() + begin, dealt.begin() + end, less);
        begin = end;
    }
    recs.swap(dealt);
}

// Sorts the job rows' indices into `k.order` by their keys.
template <int N>
void SortRecords(TKeyedRows &k, bool reverse)
{
    static thread_local std::vector<TKeyRecord<N>> recs;
    const size_t count = k.at.size();
    recs.resize(count);
    for (size_t i = 0; i < count; ++i) {
        TKeyRecord<N> &r = recs[i];
        const double *n = &k.nums[i * 6];
        for (int j = 0; j < N; ++j)
            r.n[j] = n[j];
        r.row = quint32(i);
        r.textAt = k.textAt[i];
    }
    const QString *texts = k.texts.data();
    const qint64 *ties = k.ties.data();
    const bool textFirst = k.anyText
        && std::any_of(k.textAt.begin(), k.textAt.end(), [](qint8 at) { return at == 0; });
    if (!k.anyText && !reverse)
        SortLeadingRuns(recs, TRecordLess<N, false, false>{texts, ties}, reverse, textFirst);
    else if (!k.anyText)
        SortLeadingRuns(recs, TRecordLess<N, false, true>{texts, ties}, reverse, textFirst);
    else if (!reverse)
        SortLeadingRuns(recs, TRecordLess<N, true, false>{texts, ties}, reverse, textFirst);
    else
        SortLeadingRuns(recs, TRecordLess<N, true, true>{texts, ties}, reverse, textFirst);
    k.order.resize(count);
    for (size_t i = 0; i < count; ++i)
        k.order[i] = recs[i].row;
}

// When every keyed row holds its text at one place, the texts are put in
// order once and each row's text is given as its number in that order (equal
// texts, equal numbers) in the key's numbers: the rows then sort on numbers
// alone, in the order the texts give. Rows share texts (a customer's name,
// a service code): each distinct text is put in order once, told by where
// its characters lie before it is compared.
void RankTexts(TKeyedRows &k)
{
    const size_t count = k.textAt.size();
    if (!k.anyText || count == 0 || k.texts.size() != count)
        return;
    const qint8 at = k.textAt.front();
    if (at < 0 || std::any_of(k.textAt.begin(), k.textAt.end(), [at](qint8 t) { return t != at; }))
        return;
    // The distinct texts by the place of their characters: an open-addressed
    // table of (characters, length) -> distinct number, grown as it fills.
    struct Slot {
        const QChar *chars = nullptr;
        qsizetype size = -1;
        quint32 distinct = 0;
    };
    static thread_local std::vector<Slot> table;
    static thread_local std::vector<quint32> distinctOf;  // per row
    static thread_local std::vector<quint32> firstRow;    // per distinct text: a row holding it
    size_t mask = 1023;
    table.assign(mask + 1, Slot{});
    distinctOf.resize(count);
    firstRow.clear();
    const auto home = [](const QChar *p, size_t m) { return size_t((quintptr(p) * 0x9E3779B97F4A7C15ull) >> 20) & m; };
    for (size_t r = 0; r < count; ++r) {
        const QString &text = k.texts[r];
        const QChar *chars = text.constData();
        const qsizetype size = text.size();
        size_t i = home(chars, mask);
        while (table[i].size >= 0 && (table[i].chars != chars || table[i].size != size))
            i = (i + 1) & mask;
        if (table[i].size < 0) {
            table[i] = Slot{chars, size, quint32(firstRow.size())};
            firstRow.push_back(quint32(r));
            if (firstRow.size() * 2 > mask) {
                // Twice the room, the texts placed again.
                std::vector<Slot> old;
                old.swap(table);
                mask = mask * 2 + 1;
                table.assign(mask + 1, Slot{});
                for (const Slot &s : old) {
                    if (s.size < 0)
                        continue;
                    size_t j = home(s.chars, mask);
                    while (table[j].size >= 0)
                        j = (j + 1) & mask;
                    table[j] = s;
                }
            }
            distinctOf[r] = quint32(firstRow.size() - 1);
        } else {
            distinctOf[r] = table[i].distinct;
        }
    }
    // The distinct texts in order; equal ones (held in different places)
    // take one number.
    static thread_local std::vector<quint32> sorted;
    static thread_local std::vector<double> rank;
    sorted.resize(firstRow.size());
    for (size_t d = 0; d < sorted.size(); ++d)
        sorted[d] = quint32(d);
    const QString *texts = k.texts.data();
    const quint32 *first = firstRow.data();
    std::sort(sorted.begin(), sorted.end(), [texts, first](quint32 a, quint32 b) {
        return texts[first[a]].compare(texts[first[b]], Qt::CaseSensitive) < 0;
    });
    rank.resize(sorted.size());
    double n = 0;
    for (size_t d = 0; d < sorted.size(); ++d) {
        if (d > 0 && texts[first[sorted[d]]].compare(texts[first[sorted[d - 1]]], Qt::CaseSensitive) != 0)
            ++n;
        rank[sorted[d]] = n;
    }
    for (size_t r = 0; r < count; ++r) {
        k.nums[r * 6 + size_t(at)] = rank[distinctOf[r]];
        k.textAt[r] = -1;
    }
    k.used = std::max(k.used, int(at) + 1);
    k.anyText = false;
}

// Makes the keys (and the group values, when groupOf) of the rows' jobs
// (group rows dropped when dropGroups, else taken as gone rows) and sorts
// them; false when the keys do not cover the order (the rows untouched).
bool SortKeys(TKeyedRows &k, const TJobRows &rows, int key, bool reverse, const TJobSortKey &keyOf,
              const TJobGroupOf &groupOf, const TListJob *fresh, bool dropGroups, TGroupRuns runs,
              const std::vector<TSortKey> *prepared)
{
    k.textAt.clear();
    k.texts.clear();
    k.at.clear();
    k.ties.clear();
    k.jobs.clear();
    k.groups.clear();
    k.gone.clear();
    k.used = 0;
    k.anyText = false;
    if (k.nums.size() < rows.size() * 6)
        k.nums.resize(rows.size() * 6);
    size_t made = 0;  // job rows keyed
    TSortKey key6;
    // The jobs are found first (the look-ups do not wait on each other),
    // then keyed in turn, the leading fields of the job a few rows on
    // fetched meanwhile: the keys are read from lines already at hand rather
    // than one memory wait per row, however many rows there are. Keys made
    // beforehand stand for the jobs' (rows without their job are none of
    // them: the jobs were at hand when the keys were made).
    const bool usePrepared = prepared && !fresh && prepared->size() == rows.size()
        && std::none_of(rows.begin(), rows.end(), [](const SJob &r) { return r.group; });
    std::vector<const TListJob *> &found = k.found;
    found.resize(usePrepared ? 0 : rows.size());
    for (size_t i = 0; i < found.size(); ++i) {
        const SJob &row = rows[i];
        found[i] = row.group && dropGroups ? nullptr : SortJobOf(row, fresh);
    }
    for (size_t i = 0; i < found.size() && i < FetchAhead; ++i)
        if (found[i])
            PrefetchListFields(found[i]);
    for (size_t i = 0; i < rows.size(); ++i) {
        const SJob &row = rows[i];
        if (!usePrepared && i + FetchAhead < found.size() && found[i + FetchAhead])
            PrefetchListFields(found[i + FetchAhead]);
        if (row.group && dropGroups)
            continue;
        const TListJob *job = usePrepared ? nullptr : found[i];
        // A key made beforehand is read where it stands, not copied.
        const TSortKey &from = usePrepared ? (*prepared)[i] : key6;
        if (!usePrepared && !job) {
            k.gone.push_back(quint32(i));
            continue;
        }
        if (!usePrepared) {
            key6.n.fill(0);
            key6.textAt = -1;
            if (!keyOf(*job, key, key6))
                return false;
        }
        double *n = &k.nums[made * 6];
        for (int j = 0; j < 6; ++j) {
            n[j] = from.n[size_t(j)];
            if (n[j] != 0 && j >= k.used)
                k.used = j + 1;
        }
        qint8 textAt = -1;
        if (from.textAt >= 0 && from.textAt < 6) {
            textAt = qint8(from.textAt);
            k.used = std::max(k.used, from.textAt + 1);
            k.anyText = true;
        }
        if (!from.text.isNull()) {
            // The texts follow the job rows (null for a key without one).
            k.texts.resize(made);
            k.texts.push_back(usePrepared ? from.text : std::exchange(key6.text, QString()));
        }
        k.textAt.push_back(textAt);
        k.at.push_back(quint32(i));
        k.ties.push_back(TieOf(row));
        k.jobs.push_back(job);
        // The group value is made while the job is at hand (it is looked at
        // in the sorted order afterwards); groups that follow the first
        // number are made in the sorted order, once per run, and lazy ones
        // (TJobSameGroup) only where a group may start, while placing.
        if (groupOf && runs == TGroupRuns::EveryRow && !k.lazyGroups) {
            const TListJob *of = job ? job : row.JobOf();
            k.groups.push_back(of ? groupOf(*of, key) : std::nullopt);
        }
        ++made;
    }
    // The texts are read only when a key places one (the records' compare).
    if (k.anyText)
        k.texts.resize(made);
    RankTexts(k);
    switch (std::max(k.used, 1)) {
    case 1: SortRecords<1>(k, reverse); break;
    case 2: SortRecords<2>(k, reverse); break;
    case 3: SortRecords<3>(k, reverse); break;
    case 4: SortRecords<4>(k, reverse); break;
    case 5: SortRecords<5>(k, reverse); break;
    default: SortRecords<6>(k, reverse); break;
    }
    // Rows whose job is gone go last, by (book, bday), whatever the direction.
    std::sort(k.gone.begin(), k.gone.end(), [&rows](quint32 x, quint32 y) {
        const SJob &a = rows[x], &b = rows[y];
        return a.book < b.book || (a.book == b.book && a.bday < b.bday);
    });
    return true;
}

// Moves the rows into the sorted order, once, with a group row in front of
// every job row whose group value differs (without regard to case) from the
// last one (AddGroupRows' rule). With runs FollowFirstKey the group is asked
// of the first row of each run of equal first numbers only: the others would
// answer the same. With sameGroup the group values are made here, only for a
// job that may start a group (the first, and any not in the last one's group).
void PlaceSorted(TJobRows &rows, TKeyedRows &k, const TJobGroupOf &groupOf, int key, TGroupRuns runs,
                 const TJobSameGroup *sameGroup = nullptr)
{
    static thread_local TJobRows out;
    out.clear();
    const bool grouped = bool(groupOf);
    out.reserve(k.at.size() + k.gone.size() + (grouped ? k.at.size() / 4 + 1 : 0));
    bool grouping = grouped;
    QString last = QStringLiteral("ZZZZZZZZZZZZZ");
    const bool byRuns = runs == TGroupRuns::FollowFirstKey;
    const bool lazy = !byRuns && sameGroup && *sameGroup;
    std::optional<TGroupValue> runGroup;
    bool runStarted = false;
    double runFirst = 0;
    const TListJob *before = nullptr;  // the last job placed (lazy groups)
    std::optional<TGroupValue> made;
    // Placing reads the jobs (their groups) in the new order: each is
    // fetched a few rows ahead.
    const bool readsJobs = grouping && lazy;
    const size_t placed = k.order.size();
    for (size_t at = 0; at < placed; ++at) {
        const quint32 i = k.order[at];
        if (readsJobs && at + FetchAhead < placed)
            if (const TListJob *ahead = k.jobs[k.order[at + FetchAhead]])
                PrefetchListFields(ahead);
        if (grouping && byRuns) {
            const double first = k.nums[size_t(i) * 6];
            if (!runStarted || first != runFirst) {
                runStarted = true;
                runFirst = first;
                const TListJob *job = k.jobs[i] ? k.jobs[i] : rows[k.at[i]].JobOf();
                runGroup = job ? groupOf(*job, key) : std::nullopt;
            } else {
                out.push_back(std::move(rows[k.at[i]]));
                continue;  // the run's group, already placed
            }
        }
        if (grouping) {
            std::optional<TGroupValue> *pick = &runGroup;
            if (lazy) {
                const TListJob *job = k.jobs[i] ? k.jobs[i] : rows[k.at[i]].JobOf();
                if (job && before && (*sameGroup)(*before, *job, key)) {
                    before = job;
                    out.push_back(std::move(rows[k.at[i]]));
                    continue;
                }
                made = job ? groupOf(*job, key) : std::nullopt;
                before = job;
                pick = &made;
            } else if (!byRuns) {
                pick = &k.groups[i];
            }
            std::optional<TGroupValue> &g = *pick;
            if (!g) {
                grouping = false;
            } else if (g->value != last && g->value.compare(last, Qt::CaseInsensitive) != 0) {
                SJob head;
                head.group = true;
                head.caption = std::move(g->caption);
                out.push_back(std::move(head));
                last = std::move(g->value);
            }
        }
        out.push_back(std::move(rows[k.at[i]]));
    }
    for (const quint32 i : k.gone)
        out.push_back(std::move(rows[i]));
    rows.swap(out);
}

TKeyedRows &KeyedBuffers()
{
    // The buffers stay from sort to sort: a big list is not allocated (and
    // its pages faulted in) afresh every time.
    static thread_local TKeyedRows k;
    return k;
}
}  // namespace

void SortRowsKeyed(TJobRows &rows, int key, bool reverse, const TJobSortKey &keyOf, const TJobCompare &compare,
                   const TListJob *fresh)
{
    if (key == -1 || rows.size() < 2)
        return;
    TKeyedRows &k = KeyedBuffers();
    k.lazyGroups = false;
    if (keyOf && SortKeys(k, rows, key, reverse, keyOf, {}, fresh, false, TGroupRuns::EveryRow, nullptr))
        PlaceSorted(rows, k, {}, key, TGroupRuns::EveryRow);
    else
        SortRows(rows, key, reverse, compare, fresh);
}

void SortAndGroupKeyed(TJobRows &rows, int key, bool reverse, const TJobSortKey &keyOf, const TJobCompare &compare,
                       const TJobGroupOf &groupOf, const TListJob *fresh, TGroupRuns runs,
                       const std::vector<TSortKey> *prepared, const TJobSameGroup &sameGroup)
{
    TKeyedRows &k = KeyedBuffers();
    k.lazyGroups = groupOf && sameGroup && runs == TGroupRuns::EveryRow;
    if (key != -1 && keyOf && SortKeys(k, rows, key, reverse, keyOf, groupOf, fresh, true, runs, prepared)
        && k.at.size() + k.gone.size() >= 2) {
        PlaceSorted(rows, k, groupOf, key, runs, k.lazyGroups ? &sameGroup : nullptr);
        return;
    }
    RemoveGroups(rows);
    SortRowsKeyed(rows, key, reverse, keyOf, compare, fresh);
    AddGroupRows(rows, key, groupOf, fresh);
}

TJobGroupOf GroupOfKey(TJobGroupKey groupKey)
{
    if (!groupKey)
        return {};
    return [groupKey = std::move(groupKey)](const TListJob &job, int k) -> std::optional<TGroupValue> {
        std::optional<QString> g = groupKey(job, k);
        if (!g)
            return std::nullopt;
        return TGroupValue{*g, *g};
    };
}

void AddGroups(TJobRows &rows, int key, const TJobGroupKey &groupKey, const TListJob *fresh)
{
    if (!groupKey)
        return;
    AddGroupRows(rows, key, GroupOfKey(groupKey), fresh);
}

void SortAndGroup(TJobRows &rows, int key, bool reverse, const TJobCompare &compare,
                  const TJobGroupKey &groupKey, const TListJob *fresh)
{
    SortAndGroupRows(rows, key, reverse, compare, GroupOfKey(groupKey), fresh);
}

void SortAndGroupRows(TJobRows &rows, int key, bool reverse, const TJobCompare &compare, const TJobGroupOf &groupOf,
                      const TListJob *fresh)
{
    RemoveGroups(rows);
    static thread_local std::vector<const TListJob *> jobs;
    SortJobs(rows, key, reverse, compare, fresh, jobs);
    AddGroupRowsOf(rows, jobs, key, groupOf);
}

int GroupCount(const TJobRows &rows, int index)
{
    int n = 0;
    for (size_t i = size_t(index) + 1; index >= 0 && i < rows.size() && !rows[i].group; ++i)
        ++n;
    return n;
}

int FindJobRow(const TJobRows &rows, int book, int bday)
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (!rows[i].group && rows[i].book == book && rows[i].bday == bday)
            return int(i);
    return -1;
}

std::vector<TColumnInfo> ActiveColumns(const std::vector<TColumnInfo> &table)
{
    std::vector<TColumnInfo> out;
    for (const auto &c : table) {
        if (c.id == -1)
            break;
        if (c.enabled)
            out.push_back(c);
    }
    return out;
}

// ---------------------------------------------------------------------------

TJobListModel::TJobListModel(const TJobRows *rows, TCellText text, QObject *parent)
    : QAbstractTableModel(parent), m_rows(rows), m_source(rows), m_text(std::move(text))
{
}

void TJobListModel::Reset(const std::vector<TColumnInfo> &active)
{
    beginResetModel();
    m_active = active;
    if (m_rows != m_source)
        m_own = *m_source;
    endResetModel();
}

void TJobListModel::RowsChanged()
{
    beginResetModel();
    if (m_rows != m_source)
        m_own = *m_source;
    endResetModel();
}

void TJobListModel::KeepOwnRows()
{
    if (m_rows == m_source) {
        m_own = *m_source;
        m_rows = &m_own;
    }
}

namespace {
bool SameValues(const SJob &a, const SJob &b)
{
    return a.book == b.book && a.bday == b.bday && a.group == b.group && a.visible == b.visible
        && a.selected == b.selected && a.caption == b.caption;
}
}  // namespace

bool TJobListModel::ApplyRows(int maxRuns, int alikeHead, int alikeTail)
{
    if (m_rows == m_source) {
        RowsChanged();
        return true;
    }
    const TJobRows &source = *m_source;
    // The rows alike in every value at both ends (most of a long list after
    // one change) need neither an edit nor another look.
    const size_t ownCount = m_own.size(), count = source.size();
    size_t head = std::min(size_t(std::max(alikeHead, 0)), std::min(ownCount, count));
    size_t tail = std::min(size_t(std::max(alikeTail, 0)), std::min(ownCount, count) - head);
    while (head < ownCount && head < count && SameValues(m_own[head], source[head]))
        ++head;
    while (tail < ownCount - head && tail < count - head
           && SameValues(m_own[ownCount - 1 - tail], source[count - 1 - tail]))
        ++tail;
    if (head == ownCount && head == count) {
        // The same rows: only their jobs' values may have changed.
        if (!m_own.empty())
            emit dataChanged(index(0, 0), index(int(m_own.size()) - 1, columnCount() - 1));
        return false;
    }
    const TRowEdits e = RowEditsBetween(m_own, source, int(head), int(tail));
    if (!e.valid || e.Runs() > maxRuns) {
        RowsChanged();
        return true;
    }
    for (const TRowRun &r : e.removed) {
        beginRemoveRows({}, r.first, r.first + r.count - 1);
        m_own.erase(m_own.begin() + r.first, m_own.begin() + r.first + r.count);
        endRemoveRows();
    }
    for (const TRowRun &r : e.inserted) {
        beginInsertRows({}, r.first, r.first + r.count - 1);
        m_own.insert(m_own.begin() + r.first, m_source->begin() + r.first, m_source->begin() + r.first + r.count);
        endInsertRows();
    }
    // The rows kept between may hold other values (their jobs changed; a
    // group's count): only a row that differs is written again.
    for (size_t i = head; i + tail < m_own.size(); ++i) {
        SJob &own = m_own[i];
        const SJob &now = source[i];
        if (!SameValues(own, now))
            own = now;
    }
    if (!m_own.empty())
        emit dataChanged(index(0, 0), index(int(m_own.size()) - 1, columnCount() - 1));
    return false;
}

int TJobListModel::ColumnOf(int columnId) const
{
    for (size_t i = 0; i < m_active.size(); ++i)
        if (m_active[i].id == columnId)
            return int(i);
    return -1;
}

const SJob *TJobListModel::RowAt(int viewRow) const
{
    return viewRow >= 0 && viewRow < int(m_rows->size()) ? &(*m_rows)[size_t(viewRow)] : nullptr;
}

int TJobListModel::ColumnId(int column) const
{
    return column >= 0 && column < int(m_active.size()) ? m_active[size_t(column)].id : -1;
}

int TJobListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows->size());
}

int TJobListModel::columnCount(const QModelIndex &parent) const
{
    // With every column unticked the grid keeps one empty column.
    return parent.isValid() ? 0 : std::max(1, int(m_active.size()));
}

QVariant TJobListModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= int(m_rows->size()))
        return {};
    const int id = ColumnId(index.column());
    if (id < 0)
        return QString();
    return m_text(id, (*m_rows)[size_t(index.row())]);
}

QVariant TJobListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section < int(m_active.size()) ? m_active[size_t(section)].shortCaption : QString();
}

// ---------------------------------------------------------------------------

TJobListHeader::TJobListHeader(QColor fixedColour, TCaption caption, TBold bold, QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent), m_fixed(fixedColour), m_caption(std::move(caption)),
      m_bold(std::move(bold))
{
    setSectionsClickable(true);
    setHighlightSections(false);
    // The heading row is the fixed colour beyond the last column too.
    QPalette p = palette();
    for (QPalette::ColorRole r : {QPalette::Window, QPalette::Button, QPalette::Base})
        p.setColor(r, fixedColour);
    setPalette(p);
    setAutoFillBackground(true);
    viewport()->setPalette(p);
    viewport()->setAutoFillBackground(true);
}

void TJobListHeader::paintSection(QPainter *p, const QRect &rect, int logicalIndex) const
{
    p->save();
    p->fillRect(rect, m_fixed);
    QFont f = font();
    f.setBold(m_bold && m_bold(logicalIndex));
    p->setFont(f);
    p->setPen(Qt::white);
    const QRect tr = rect.adjusted(4, 2, 0, 0);
    const QString text = m_caption ? m_caption(logicalIndex) : QString();
    p->drawText(tr, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                p->fontMetrics().elidedText(text, Qt::ElideRight, tr.width()));
    p->setPen(Qt::white);
    p->drawLine(rect.bottomLeft(), rect.topLeft());
    p->drawLine(rect.topLeft(), rect.topRight());
    p->setPen(QApplication::palette().color(QPalette::Dark));
    p->drawLine(rect.left() + 1, rect.bottom() - 1, rect.right() - 1, rect.bottom() - 1);
    p->drawLine(rect.right() - 1, rect.bottom() - 1, rect.right() - 1, rect.top() + 1);
    p->restore();
}

TJobListHeader *SetUpJobGrid(QTableView *grid, TJobListModel *model, QColor fixedColour,
                             std::function<QString(int columnId)> caption, std::function<int()> sortColumnId,
                             const TJobGridLook &look)
{
    grid->setModel(model);
    auto *header = new TJobListHeader(
        fixedColour, [model, caption = std::move(caption)](int s) { return caption(model->ColumnId(s)); },
        [model, sortColumnId = std::move(sortColumnId)](int s) {
            const int id = model->ColumnId(s);
            return id >= 0 && id == sortColumnId();
        },
        grid);
    grid->setFont(look.font);
    header->setFont(look.font);
    // Column widths are the despatcher's (stored per workstation, 40 px by
    // default): a heading wider than its column is cut with an ellipsis.
    header->setProperty(ElidesTextProperty, true);
    grid->setHorizontalHeader(header);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(look.rowHeight);
    grid->horizontalHeader()->setFixedHeight(look.headingHeight);
    if (look.movableColumns)
        grid->horizontalHeader()->setSectionsMovable(true);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setShowGrid(false);
    grid->setWordWrap(false);
    return header;
}

void SetJobGridDetail(QTableView *grid, int size, int rowHeight, bool headingToo)
{
    QFont f = grid->font();
    f.setPointSize(size);
    grid->setFont(f);
    grid->verticalHeader()->setDefaultSectionSize(rowHeight);
    if (headingToo)
        grid->horizontalHeader()->setFixedHeight(rowHeight);
}

void NoteColumnWidths(std::vector<TColumnInfo> &table, const std::vector<TColumnInfo> &active,
                      const QTableView *grid)
{
    for (auto &c : table)
        for (int s = 0; s < int(active.size()); ++s)
            if (c.id != -1 && c.id == active[size_t(s)].id)
                c.width = grid->columnWidth(s);
}

void SortHeadingClick(int key, int columnId, int &sortorder, int &reverseSort)
{
    if (key != -1 && key != sortorder)
        reverseSort = 0;
    else if (key == 1)
        key = columnId == 4 ? 9 : 10;
    else
        reverseSort = 1 - reverseSort;
    sortorder = key;
}

int SharedHeadingKey(int columnId)
{
    switch (columnId) {
    case 1: return 0;
    case 3: return 2;
    case 4: case 5: return 1;
    case 6: return 5;
    case 7: return 15;
    case 9: return 3;
    case 10: return 6;
    case 11: return 8;
    case 14: return 14;
    default: return -1;
    }
}

int SharedOrderColumn(int sortorder)
{
    switch (sortorder) {
    case 0: return 1;
    case 1: case 9: return 4;
    case 10: return 5;
    case 2: return 3;
    case 3: return 9;
    case 5: return 6;
    case 6: return 10;
    case 8: return 11;
    case 14: return 14;
    case 15: return 7;
    default: return -1;
    }
}

QString SharedOrderName(int sortorder)
{
    switch (sortorder) {
    case 1: return QStringLiteral("Service Area");
    case 2: return QStringLiteral("Client Code");
    case 3: return QStringLiteral("Ready Time");
    case 5: return QStringLiteral("Service Code");
    case 6: return QStringLiteral("Allocated Time");
    case 8: return QStringLiteral("Pickup Time");
    case 9: return QStringLiteral("From Suburb");
    case 10: return QStringLiteral("To Suburb");
    default: return QString();
    }
}

int SharedOrderCompare(const TListJob &a, const TListJob &b, int sortorder, int none,
                       int (*ties)(const TListJob &, const TListJob &))
{
    using JobOrder::Cmp;
    using JobOrder::CmpText;
    int c = 0;
    switch (sortorder) {
    case 1: c = Cmp(a.sa, b.sa); break;
    case 2: c = CmpText(a.client, b.client); break;
    case 3: break;
    case 5: c = CmpText(a.rate, b.rate); break;
    case 6: c = Cmp(a.time_a, b.time_a); break;
    case 8: c = Cmp(a.time_p, b.time_p); break;
    case 9: c = CmpText(a.fromsub, b.fromsub); break;
    case 10: c = CmpText(a.tosub, b.tosub); break;
    default: return none;
    }
    return c ? c : ties(a, b);
}

QString OrderDescription(int sortorder, int reverseSort, std::initializer_list<TOrderName> own)
{
    QString d;
    for (const TOrderName &o : own)
        if (o.order == sortorder)
            d = QString::fromLatin1(o.name);
    if (d.isEmpty())
        d = SharedOrderName(sortorder);
    if (d.isEmpty())
        d = QStringLiteral("Job Number");
    if (reverseSort == 1)
        d += QStringLiteral(" Reverse Order");
    return d;
}

int MobileStatusRank(QChar s)
{
    switch (s.unicode()) {
    case 'A': return 1;
    case 'R': return 2;
    case 'E': return 5;
    case 'P': return 6;
    case 'F': return 7;
    default: return 0;
    }
}

void SpanGroupRows(QTableView *grid, const TJobRows &rows)
{
    grid->clearSpans();
    const int cols = grid->model() ? grid->model()->columnCount() : 0;
    if (cols < 2)
        return;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].group)
            grid->setSpan(int(i), 0, 1, cols);
}

void TGroupSpans::Apply(QTableView *grid, const TJobRows &rows, bool moved)
{
    // One walk finds the group rows; a big list is walked once per update.
    std::vector<int> groupRows;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].group)
            groupRows.push_back(int(i));
    if (moved) {
        // The rows were inserted and removed: a span went with its row.
        std::vector<int> spanned;
        if (m_columns >= 2)
            for (int r : groupRows)
                if (grid->columnSpan(r, 0) > 1)
                    spanned.push_back(r);
        m_rows = std::move(spanned);
    }
    const int cols = grid->model() ? grid->model()->columnCount() : 0;
    std::vector<int> want;
    if (cols >= 2)
        want = std::move(groupRows);
    if (cols == m_columns && want == m_rows)
        return;
    std::vector<int> gone, added;
    if (cols == m_columns) {
        std::set_difference(m_rows.begin(), m_rows.end(), want.begin(), want.end(), std::back_inserter(gone));
        std::set_difference(want.begin(), want.end(), m_rows.begin(), m_rows.end(), std::back_inserter(added));
    }
    if (cols != m_columns || gone.size() + added.size() > 32) {
        grid->clearSpans();
        added = want;
        gone.clear();
    }
    for (int r : gone)
        grid->setSpan(r, 0, 1, 1);
    for (int r : added)
        grid->setSpan(r, 0, 1, cols);
    m_rows = std::move(want);
    m_columns = cols;
}

int GridRowOf(const QTableView *grid)
{
    const QModelIndex i = grid->currentIndex();
    return i.isValid() ? i.row() + 1 : 0;
}

void SelectGridRow(QTableView *grid, int gridRow)
{
    if (!grid->model() || gridRow < 1 || gridRow > grid->model()->rowCount())
        return;
    grid->setCurrentIndex(grid->model()->index(gridRow - 1, 0));
    grid->selectRow(gridRow - 1);
}

void ChooseNoGridRow(QTableView *grid)
{
    if (!grid->selectionModel())
        return;
    grid->setCurrentIndex(QModelIndex());
    grid->clearSelection();
}

QPoint RowStripPoint(const QTableView *grid, int gridRow, int column, int stripHeight, int openHeight, int inset)
{
    if (!grid->model() || gridRow < 1 || gridRow > grid->model()->rowCount())
        return {};
    const QRect cell = grid->visualRect(grid->model()->index(gridRow - 1, std::max(0, column)));
    if (cell.height() >= openHeight)
        return {cell.left() + inset, cell.bottom() + 1 - stripHeight - 2};
    if (cell.bottom() + stripHeight > grid->viewport()->height() && cell.top() - stripHeight + 2 >= 0)
        return {cell.left(), cell.top() - stripHeight + 2};
    return {cell.left(), cell.bottom() + 1};
}

void SetGridRowOpen(QTableView *grid, int gridRow, bool open, int openHeight, int rowHeight)
{
    if (!grid->model() || gridRow < 1 || gridRow > grid->model()->rowCount())
        return;
    grid->setRowHeight(gridRow - 1, open ? openHeight : rowHeight);
}
