// The keyed sort and grouping of the job lists against the straightforward
// form it replaced (each row's whole key record sorted by index, the group
// rows added in a second pass): on a seeded table of jobs, with group rows
// and gone jobs among the rows, for numeric and text keys, both directions,
// a changed job given fresh, a group function that stops and keys that do
// not cover an order, the rows, their order and the group rows with their
// captions are the same.
#include "AllocatedTestSupport.h"

#include "frames/joblist/JobListView.h"

#include <algorithm>
#include <random>

namespace {

// The replaced keyed sort: false, rows untouched, when a key is missing.
bool ReferenceSortKeyed(TJobRows &rows, int key, bool reverse, const TJobSortKey &keyOf, const TListJob *fresh,
                        std::vector<const TListJob *> &jobs)
{
    struct Keyed {
        TSortKey k;
        const TListJob *job;
        int book;
        int bday;
        size_t index;
    };
    std::vector<Keyed> keyed(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        Keyed &e = keyed[i];
        e.job = SortJobOf(rows[i], fresh);
        e.book = rows[i].book;
        e.bday = rows[i].bday;
        e.index = i;
        if (e.job && !keyOf(*e.job, key, e.k))
            return false;
    }
    const auto sign = [](int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); };
    std::vector<size_t> order(keyed.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t x, size_t y) {
        const Keyed &a = keyed[x], &b = keyed[y];
        if (!a.job || !b.job) {
            if (a.job || b.job)
                return a.job != nullptr;
            return a.book < b.book || (a.book == b.book && a.bday < b.bday);
        }
        int c = CompareSortKeys(a.k, b.k);
        if (c == 0)
            c = sign(a.book, b.book);
        if (c == 0)
            c = sign(a.bday, b.bday);
        return reverse ? c > 0 : c < 0;
    });
    TJobRows sorted;
    jobs.clear();
    for (const size_t at : order) {
        sorted.push_back(rows[keyed[at].index]);
        jobs.push_back(keyed[at].job);
    }
    rows = sorted;
    return true;
}

void ReferenceSortAndGroup(TJobRows &rows, int key, bool reverse, const TJobSortKey &keyOf,
                           const TJobCompare &compare, const TJobGroupOf &groupOf, const TListJob *fresh)
{
    RemoveGroups(rows);
    std::vector<const TListJob *> jobs;
    if (key == -1 || rows.size() < 2 || !ReferenceSortKeyed(rows, key, reverse, keyOf, fresh, jobs)) {
        SortRows(rows, key, reverse, compare, fresh);
        AddGroupRows(rows, key, groupOf, fresh);
        return;
    }
    TJobRows out;
    QString last = QStringLiteral("ZZZZZZZZZZZZZ");
    size_t i = 0;
    for (; groupOf && i < rows.size(); ++i) {
        if (const TListJob *job = jobs[i]) {
            const std::optional<TGroupValue> g = groupOf(*job, key);
            if (!g)
                break;
            if (g->value.compare(last, Qt::CaseInsensitive) != 0) {
                SJob head;
                head.group = true;
                head.caption = g->caption;
                out.push_back(head);
                last = g->value;
            }
        }
        out.push_back(rows[i]);
    }
    for (; i < rows.size(); ++i)
        out.push_back(rows[i]);
    rows = out;
}

// Orders: 1 client (text first); 2 pieces, then client (text third, the
// second number unused); 3 pieces, then weight; 4 client, but no key for
// a job of 7 pieces (the comparison sorts); 5 every key equal (the
// tie-break alone); 9 and 10 as 1 and 2 with the lists' own folding (one
// folded text for every job of a client; 10's text second). Keys led by whole numbers of a narrow span are dealt
// out by that number before sorting (2, 3 and 6, whose least is negative);
// 7 leads with halves and 8 with numbers 11,000 apart, which are not.
int Compare(const TListJob &a, const TListJob &b, int key)
{
    const auto cmp = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
    const int text = cmp(a.client.str().toCaseFolded(), b.client.str().toCaseFolded());
    switch (key) {
    case 1: case 4: case 9: return text;
    case 2: case 10: return a.pcs != b.pcs ? cmp(a.pcs, b.pcs) : text;
    case 3: return a.pcs != b.pcs ? cmp(a.pcs, b.pcs) : cmp(a.wgt, b.wgt);
    default: return 0;
    }
}

bool KeyOf(const TListJob &j, int key, TSortKey &k)
{
    switch (key) {
    case 1:
        k.textAt = 0;
        k.text = j.client.str().toCaseFolded();
        return true;
    case 2:
        k.n[0] = j.pcs;
        k.textAt = 2;
        k.text = j.client.str().toCaseFolded();
        return true;
    case 3:
        k.n[0] = j.pcs;
        k.n[1] = j.wgt;
        return true;
    case 4:
        if (j.pcs == 7)
            return false;
        k.textAt = 0;
        k.text = j.client.str().toCaseFolded();
        return true;
    case 6:
        k.n[0] = j.pcs - 5;
        k.n[1] = j.wgt;
        return true;
    case 7:
        k.n[0] = j.pcs * 0.5;
        k.n[1] = j.wgt;
        return true;
    case 8:
        k.n[0] = j.pcs * 1000.0;
        k.n[1] = j.wgt;
        return true;
    case 9:  // the lists' own folding: rows of one client share one text
        k.textAt = 0;
        k.text = SortKeyText(j.client.str());
        return true;
    case 10:
        k.n[0] = j.pcs;
        k.textAt = 1;
        k.text = SortKeyText(j.client.str());
        return true;
    default:
        return true;
    }
}

// Groups by client, value and caption spelt as the job spells them.
std::optional<TGroupValue> ByClient(const TListJob &j, int)
{
    return TGroupValue{j.client.str(), QStringLiteral("Client ") + j.client.str()};
}
// The same, stopping at the first job of more than 8 pieces.
std::optional<TGroupValue> ByClientUpTo8(const TListJob &j, int k)
{
    if (j.pcs > 8)
        return std::nullopt;
    return ByClient(j, k);
}

// Groups by pieces (the first number of orders 2 and 3), and the same
// stopping at the first job of more than 8 pieces.
std::optional<TGroupValue> ByPieces(const TListJob &j, int)
{
    return TGroupValue{QString::number(j.pcs), QStringLiteral("%1 pieces").arg(j.pcs)};
}
std::optional<TGroupValue> ByPiecesUpTo8(const TListJob &j, int k)
{
    if (j.pcs > 8)
        return std::nullopt;
    return ByPieces(j, k);
}

std::string Text(const TJobRows &rows)
{
    std::string s;
    for (const SJob &r : rows) {
        if (r.group) {
            s += '[';
            s += r.caption.toStdString();
            s += "] ";
        } else {
            s += std::to_string(r.book);
            s += ' ';
        }
    }
    return s;
}

class KeyedSortTest : public HandlerTest
{
protected:
    // Pushes up to 300 jobs of distinct numbers with seeded clients (letter case
    // and empty ones among them), pieces and weights; their numbers in push order.
    std::vector<int> PushSeededJobs(std::mt19937 &rng)
    {
        const char *clients[] = {"ACME", "acme", "Beta", "cargo", ""};
        std::vector<int> books;
        for (int i = 0; i < 300; ++i) {
            const int book = 3000 + int(rng() % 5000);
            if (std::find(books.begin(), books.end(), book) != books.end())
                continue;
            books.push_back(book);
            const std::string attrs = std::string("client=\"") + clients[rng() % 5] + "\" pcs=\""
                + std::to_string(rng() % 12) + "\" wgt=\"" + std::to_string(rng() % 4) + '"';
            PushRow(*handler, 0, JobRow(book, attrs), false);
        }
        return books;
    }
};

TEST_F(KeyedSortTest, SameRowsAndGroupsAsTheReplacedSort)
{
    std::mt19937 rng(20261213);
    const char *clients[] = {"ACME", "acme", "Beta", "BETA", "cargo", "Delta", ""};
    std::vector<int> books;
    for (int i = 0; i < 400; ++i) {
        const int book = 3000 + int(rng() % 5000);
        if (std::find(books.begin(), books.end(), book) != books.end())
            continue;
        books.push_back(book);
        std::string attrs = "client=\"";
        attrs += clients[rng() % 7];
        attrs += "\" pcs=\"";
        attrs += std::to_string(rng() % 12);
        attrs += "\" wgt=\"";
        attrs += std::to_string(rng() % 4);
        attrs += '"';
        PushRow(*handler, 0, JobRow(book, attrs), false);
    }
    TJobRows start;
    for (const int book : books)
        start.push_back(MakeJobRow(book, TestDay));
    // Jobs that have left the lists, and group rows left by an earlier sort.
    start.push_back(MakeJobRow(9999, TestDay));
    start.insert(start.begin() + 17, MakeJobRow(1, TestDay));
    SJob head;
    head.group = true;
    head.caption = QStringLiteral("old group");
    start.insert(start.begin() + 5, head);
    start.push_back(head);
    // A job told of a change before its stored row takes it.
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(JobRow(books[3], "client=\"zulu\" pcs=\"11\" wgt=\"2\"").c_str()));
    const TListJob fresh(doc.document_element(), 0);

    const TJobGroupOf groupings[] = {{}, &ByClient, &ByClientUpTo8};
    for (const int key : {-1, 1, 2, 3, 4, 5, 6, 7, 8}) {
        for (const bool reverse : {false, true}) {
            for (size_t g = 0; g < std::size(groupings); ++g) {
                for (const TListJob *given : {static_cast<const TListJob *>(nullptr), &fresh}) {
                    SCOPED_TRACE("order " + std::to_string(key) + (reverse ? " reversed" : "") + ", grouping "
                                 + std::to_string(g) + (given ? ", fresh job" : ""));
                    TJobRows expected = start, got = start;
                    ReferenceSortAndGroup(expected, key, reverse, &KeyOf, &Compare, groupings[g], given);
                    SortAndGroupKeyed(got, key, reverse, &KeyOf, &Compare, groupings[g], given);
                    EXPECT_EQ(Text(got), Text(expected));
                    // Without grouping (group rows kept as rows whose job is gone).
                    TJobRows plainExpected = start, plainGot = start;
                    std::vector<const TListJob *> jobs;
                    if (key == -1 || !ReferenceSortKeyed(plainExpected, key, reverse, &KeyOf, given, jobs))
                        SortRows(plainExpected, key, reverse, &Compare, given);
                    SortRowsKeyed(plainGot, key, reverse, &KeyOf, &Compare, given);
                    EXPECT_EQ(Text(plainGot), Text(plainExpected));
                }
            }
        }
    }
}

// A list whose groups follow the first number of its keys asks for the
// group once per run of equal first numbers: the rows and group rows are
// those of asking every row, in both directions, with a changed job given
// fresh, gone jobs and old group rows among the rows, and a group function
// that stops.
TEST_F(KeyedSortTest, GroupsAskedOncePerRunOfTheFirstNumberAreTheSame)
{
    std::mt19937 rng(77);
    const std::vector<int> books = PushSeededJobs(rng);
    TJobRows start;
    for (const int book : books)
        start.push_back(MakeJobRow(book, TestDay));
    start.push_back(MakeJobRow(9999, TestDay));
    SJob head;
    head.group = true;
    head.caption = QStringLiteral("old group");
    start.insert(start.begin() + 5, head);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(JobRow(books[3], "client=\"zulu\" pcs=\"11\" wgt=\"2\"").c_str()));
    const TListJob fresh(doc.document_element(), 0);

    int groupRows = 0;
    const TJobGroupOf groupings[] = {&ByPieces, &ByPiecesUpTo8};
    for (const int key : {2, 3}) {
        for (const bool reverse : {false, true}) {
            for (size_t g = 0; g < std::size(groupings); ++g) {
                for (const TListJob *given : {static_cast<const TListJob *>(nullptr), &fresh}) {
                    SCOPED_TRACE("order " + std::to_string(key) + (reverse ? " reversed" : "") + ", grouping "
                                 + std::to_string(g) + (given ? ", fresh job" : ""));
                    TJobRows expected = start, got = start;
                    ReferenceSortAndGroup(expected, key, reverse, &KeyOf, &Compare, groupings[g], given);
                    SortAndGroupKeyed(got, key, reverse, &KeyOf, &Compare, groupings[g], given,
                                      TGroupRuns::FollowFirstKey);
                    EXPECT_EQ(Text(got), Text(expected));
                    groupRows += int(std::count_if(got.begin(), got.end(), [](const SJob &r) { return r.group; }));
                }
            }
        }
    }
    EXPECT_GT(groupRows, 8 * 10);  // the runs made group rows
}

// Keys made beforehand for every row (as a replay makes them while its jobs
// are at hand) sort the rows as keying them in the sort does; keys that do
// not cover exactly the rows are not taken.
TEST_F(KeyedSortTest, KeysMadeBeforehandSortAsTheSortsOwn)
{
    std::mt19937 rng(2026);
    const std::vector<int> books = PushSeededJobs(rng);
    TJobRows start;
    for (const int book : books)
        start.push_back(MakeJobRow(book, TestDay));
    for (const int key : {1, 2, 3}) {
        std::vector<TSortKey> keys;
        for (const SJob &r : start)
            ASSERT_TRUE(KeyOf(*r.JobOf(), key, keys.emplace_back()));
        for (const bool reverse : {false, true}) {
            struct Grouping {
                TJobGroupOf groupOf;
                TGroupRuns runs;
            };
            const Grouping groupings[] = {{{}, TGroupRuns::EveryRow},
                                          {&ByClient, TGroupRuns::EveryRow},
                                          {&ByPieces, key == 1 ? TGroupRuns::EveryRow : TGroupRuns::FollowFirstKey}};
            for (size_t g = 0; g < std::size(groupings); ++g) {
                SCOPED_TRACE("order " + std::to_string(key) + (reverse ? " reversed" : "") + ", grouping "
                             + std::to_string(g));
                TJobRows expected = start, got = start;
                SortAndGroupKeyed(expected, key, reverse, &KeyOf, &Compare, groupings[g].groupOf, nullptr,
                                  groupings[g].runs);
                SortAndGroupKeyed(got, key, reverse, &KeyOf, &Compare, groupings[g].groupOf, nullptr,
                                  groupings[g].runs, &keys);
                EXPECT_EQ(Text(got), Text(expected));
            }
            // One key short: the sort keys the rows itself.
            std::vector<TSortKey> fewer(keys.begin(), keys.end() - 1);
            fewer.front().n.fill(-1000);  // wrong, and not taken
            TJobRows expected = start, got = start;
            SortAndGroupKeyed(expected, key, reverse, &KeyOf, &Compare, &ByClient);
            SortAndGroupKeyed(got, key, reverse, &KeyOf, &Compare, &ByClient, nullptr, TGroupRuns::EveryRow, &fewer);
            EXPECT_EQ(Text(got), Text(expected));
        }
    }
}

// Text keys sort as the replaced sort does, however the rows' texts are
// held: one text shared by every job of a client (the lists' pooled texts,
// folded once), equal texts held apart (folded anew for each row), and more
// distinct texts than a thousand; in both directions, grouped or not.
TEST_F(KeyedSortTest, TextKeysSortAsTheReplacedSortHoweverTheirTextsAreHeld)
{
    std::mt19937 rng(98);
    const char *shared[] = {"ACME", "acme", "Beta", "BETA", "cargo", ""};
    TJobRows start;
    for (int i = 0; i < 3000; ++i) {
        const int book = 3000 + i;
        const std::string client = i % 3 == 0 ? "Client " + std::to_string(rng() % 1500) : shared[rng() % 6];
        PushRow(*handler, 0,
                JobRow(book, "client=\"" + client + "\" pcs=\"" + std::to_string(rng() % 12) + "\" wgt=\""
                                 + std::to_string(rng() % 4) + '"'),
                false);
        start.push_back(MakeJobRow(book, TestDay));
    }
    std::shuffle(start.begin(), start.end(), rng);
    const TJobGroupOf groupings[] = {{}, &ByClient};
    for (const int key : {1, 2, 9, 10}) {
        for (const bool reverse : {false, true}) {
            for (size_t g = 0; g < std::size(groupings); ++g) {
                SCOPED_TRACE("order " + std::to_string(key) + (reverse ? " reversed" : "") + ", grouping "
                             + std::to_string(g));
                TJobRows expected = start, got = start;
                ReferenceSortAndGroup(expected, key, reverse, &KeyOf, &Compare, groupings[g], nullptr);
                SortAndGroupKeyed(got, key, reverse, &KeyOf, &Compare, groupings[g], nullptr);
                EXPECT_EQ(Text(got), Text(expected));
            }
        }
    }
}

// A key's text folds as QString::toCaseFolded does, plain ASCII included.
TEST(SortKeyTextTest, FoldsAsCaseFolding)
{
    for (const QString &t : {QString(), QStringLiteral("acme print"), QStringLiteral("ACME Print 2"),
                             QStringLiteral("Zed@[`{]"), QStringLiteral("Caf\u00C9 Stra\u00DFe"),
                             QStringLiteral("\u03A3\u03B9\u03C3"), QStringLiteral("AbC\u00E9")}) {
        EXPECT_EQ(SortKeyText(t), t.toCaseFolded()) << t.toStdString();
    }
}

// A text folded again gives its folding as it now reads: a text changed
// after it was folded, one whose characters were given back and taken by
// another, and characters the text does not own that changed in place.
TEST(SortKeyTextTest, FoldsATextAsItNowReads)
{
    QString text = QStringLiteral("ACME Print");
    text.detach();
    EXPECT_EQ(SortKeyText(text), QStringLiteral("acme print"));
    EXPECT_EQ(SortKeyText(text), QStringLiteral("acme print"));
    text[0] = u'X';
    EXPECT_EQ(SortKeyText(text), QStringLiteral("xcme print"));
    for (int i = 0; i < 200; ++i) {
        QString other = QStringLiteral("Other %1 NAME").arg(i);
        EXPECT_EQ(SortKeyText(other), other.toCaseFolded());
    }
    char16_t chars[] = u"BETA";
    const QString raw = QString::fromRawData(reinterpret_cast<const QChar *>(chars), 4);
    EXPECT_EQ(SortKeyText(raw), QStringLiteral("beta"));
    chars[0] = u'Z';
    EXPECT_EQ(SortKeyText(raw), QStringLiteral("zeta"));
}

} // namespace
