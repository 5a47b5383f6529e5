// One job's row re-placed in a sorted (and grouped) list against sorting the
// whole list: after every insert, change and removal of a table of cases,
// and of a long seeded run, the rows, their order and the group rows with
// their captions are those of the full sort.
#include "AllocatedTestSupport.h"

#include "frames/joblist/JobEntries.h"
#include "frames/joblist/RowPlacement.h"

#include <map>

namespace {

// Order 1: client without regard to case; 2: pieces; 3: no comparison.
int PlacementCompare(const TListJob &a, const TListJob &b, int key)
{
    if (key == 3)
        return NoComparison;
    if (key == 2)
        return a.pcs < b.pcs ? -1 : (a.pcs > b.pcs ? 1 : 0);
    const int c = a.client.str().compare(b.client.str(), Qt::CaseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The same orders as keys (order 1 by its folded text).
bool PlacementKeyOf(const TListJob &j, int key, TSortKey &k)
{
    if (key == 2) {
        k.n = {double(j.pcs), 0, 0, 0, 0, 0};
        return true;
    }
    if (key == 1) {
        k.textAt = 0;
        k.text = j.client.str().toCaseFolded();
        return true;
    }
    return false;
}

// Groups by client; the caption keeps the client as the group's first job
// spells it.
std::optional<TGroupValue> GroupOf(const TListJob &j, int)
{
    return TGroupValue{j.client.str(), QStringLiteral("Client ") + j.client.str()};
}

struct TRowView {
    std::vector<int> books;  // -1 for a group row
    QStringList captions;
    bool operator==(const TRowView &o) const { return books == o.books && captions == o.captions; }
};

TRowView View(const TJobRows &rows)
{
    TRowView v;
    for (const SJob &r : rows) {
        v.books.push_back(r.group ? -1 : r.book);
        if (r.group)
            v.captions << r.caption;
    }
    return v;
}

std::string PlacementText(const TRowView &v)
{
    std::string s;
    int g = 0;
    for (int b : v.books)
        s += b < 0 ? "[" + v.captions.value(g++).toStdString() + "] " : std::to_string(b) + " ";
    return s;
}

struct TOrderCase {
    const char *name;
    int key;
    bool reverse;
    bool keyed;
    bool grouped;
};

const TOrderCase Orders[] = {
    {"client, compared, grouped", 1, false, false, true},
    {"client, keyed, grouped", 1, false, true, true},
    {"client, keyed, grouped, reversed", 1, true, true, true},
    {"pieces, keyed, grouped by client (groups repeat)", 2, false, true, true},
    {"pieces, compared, reversed, grouped by client", 2, true, false, true},
    {"pieces, compared, no groups", 2, false, false, false},
};

class RowPlacementTest : public HandlerTest
{
protected:
    void Set(int book, const std::string &client, int pcs)
    {
        PushRow(*handler, 0, JobRow(book, "client=\"" + client + "\" pcs=\"" + std::to_string(pcs) + "\""), false);
    }
    void Drop(int book) { PushRow(*handler, 1, JobRow(book, ""), false); }

    TRowOrder OrderOf(const TOrderCase &c) const
    {
        TRowOrder o;
        o.key = c.key;
        o.reverse = c.reverse;
        o.compare = &PlacementCompare;
        if (c.keyed)
            o.keyOf = &PlacementKeyOf;
        if (c.grouped)
            o.groupOf = &GroupOf;
        return o;
    }

    // The rows sorting every shown job gives.
    TRowView FullSort(const TOrderCase &c)
    {
        TJobRows rows;
        for (const auto &[book, shown] : listed)
            if (shown)
                rows.push_back(MakeJobRow(book, TestDay));
        const TRowOrder o = OrderOf(c);
        SortAndGroupKeyed(rows, o.key, o.reverse, o.keyOf, o.compare, o.groupOf);
        return View(rows);
    }

    // A fresh handler and list for the case; its order.
    TRowOrder Begin(const TOrderCase &c)
    {
        handler = std::make_unique<TJobListHandler>();
        JobListHandler = handler.get();
        listed.clear();
        return OrderOf(c);
    }
    // A job set (added or changed) and placed; a job taken out and removed.
    TRowPlacement SetAndPlace(TJobEntries &e, int book, const std::string &client, int pcs, const TRowOrder &o)
    {
        Set(book, client, pcs);
        listed[book] = true;
        e.Put(book, TestDay, SectionShown);
        return e.Place(book, TestDay, o);
    }
    TRowPlacement TakeAndDrop(TJobEntries &e, int book, const TRowOrder &o)
    {
        const TRowPlacement p = e.Take(book, TestDay, o);
        Drop(book);
        listed.erase(book);
        return p;
    }

    std::map<int, bool> listed;
};

// A repeatable run of numbers below n.
struct TSeeded {
    quint32 seed;
    quint32 operator()(quint32 n)
    {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    }
};

// One step of a case: a job set (added or changed) or removed.
struct TStep {
    char op;  // 's' set, 'r' remove
    int book;
    const char *client;
    int pcs;
};

}  // namespace

TEST_F(RowPlacementTest, EachChangeLeavesTheRowsOfAFullSort)
{
    // Start: acme x2, beta, zeta. Then the cases at the edges: a job before
    // the first, after the last, into a group of its own, a group's first
    // job leaving (its caption passes on), the last job of a group leaving
    // (the group row goes, the groups around may join), a job moving
    // between groups, a value that differs only by case, a change that
    // leaves the job where it was, removal down to an empty list.
    const std::vector<TStep> table = {
        {'s', 3001, "acme", 5}, {'s', 3002, "ACME", 1}, {'s', 3003, "beta", 9}, {'s', 3004, "zeta", 3},
        {'s', 3000, "aaa", 7},  {'s', 3010, "zzz", 2},  {'s', 3005, "mid", 4},  {'s', 3001, "acme", 8},
        {'s', 3002, "Acme", 1}, {'r', 3005, "", 0},     {'s', 3006, "beta", 0}, {'s', 3003, "zeta", 9},
        {'s', 3003, "zeta", 6}, {'r', 3006, "", 0},     {'s', 3007, "acme", 3}, {'r', 3001, "", 0},
        {'s', 3004, "aaa", 10}, {'s', 3008, "ZZZZZZZZZZZZZ", 4}, {'r', 3000, "", 0},
        {'r', 3002, "", 0},     {'r', 3003, "", 0},     {'r', 3004, "", 0},     {'r', 3007, "", 0},
        {'r', 3008, "", 0},     {'s', 3011, "solo", 1}, {'r', 3010, "", 0},     {'r', 3011, "", 0},
    };
    for (const TOrderCase &c : Orders) {
        SCOPED_TRACE(c.name);
        const TRowOrder o = Begin(c);
        TJobEntries e;
        for (size_t i = 0; i < table.size(); ++i) {
            const TStep &s = table[i];
            SCOPED_TRACE("step " + std::to_string(i));
            TRowPlacement p;
            p = s.op == 's' ? SetAndPlace(e, s.book, s.client, s.pcs, o) : TakeAndDrop(e, s.book, o);
            ASSERT_TRUE(p.placed);
            EXPECT_FALSE(e.Has(s.book, TestDay) && s.op == 'r');
            const TRowView want = FullSort(c);
            ASSERT_EQ(View(e.Rows()), want) << "got  " << PlacementText(View(e.Rows())) << "\nwant " << PlacementText(want);
        }
    }
}

TEST_F(RowPlacementTest, SeededRunOfChangesMatchesTheFullSort)
{
    const char *clients[] = {"acme", "ACME", "beta", "Beta", "gamma", "delta", "zeta"};
    for (const TOrderCase &c : Orders) {
        SCOPED_TRACE(c.name);
        const TRowOrder o = Begin(c);
        TJobEntries e;
        TSeeded next{77u};
        for (int i = 0; i < 400; ++i) {
            const int book = 4000 + int(next(40));
            TRowPlacement p;
            if (listed.count(book) && next(4) == 0)
                p = TakeAndDrop(e, book, o);
            else
                p = SetAndPlace(e, book, clients[next(7)], int(next(6)), o);
            ASSERT_TRUE(p.placed) << "step " << i;
            ASSERT_LE(p.first, p.last + 1);
            const TRowView want = FullSort(c);
            ASSERT_EQ(View(e.Rows()), want) << "step " << i << "\ngot  " << PlacementText(View(e.Rows())) << "\nwant "
                                            << PlacementText(want);
        }
    }
}

// The list's own keeping: after a sort, every Put, Touch (a changed job) and
// Remove leaves the rows of a full sort, and the next sort by that order has
// nothing to do; a move to the held section takes the row out.
TEST_F(RowPlacementTest, EntriesKeptInOrderThroughPutTouchAndRemove)
{
    const char *clients[] = {"acme", "ACME", "beta", "Beta", "gamma", "zeta"};
    for (const TOrderCase &c : Orders) {
        SCOPED_TRACE(c.name);
        const TRowOrder o = Begin(c);
        TJobEntries e;
        e.SortKeyed(o.key, o.reverse, o.keyOf, o.compare, o.groupOf);
        e.KeepInOrder(o);
        TSeeded next{11u};
        for (int i = 0; i < 300; ++i) {
            const int book = 5000 + int(next(30));
            const quint32 what = next(6);
            if (listed.count(book) && what == 0) {
                e.Remove(book, TestDay);
                Drop(book);
                listed.erase(book);
            } else if (listed.count(book) && what == 1) {
                e.Put(book, TestDay, SectionHeld);
                listed[book] = false;
            } else {
                Set(book, clients[next(6)], int(next(5)));
                const bool had = listed.count(book) && listed[book];
                listed[book] = true;
                if (had)
                    e.Touch(book, TestDay);
                else
                    e.Put(book, TestDay, SectionShown);
            }
            ASSERT_TRUE(e.KeptInOrder(o.key, o.reverse)) << "step " << i;
            const TRowView want = FullSort(c);
            ASSERT_EQ(View(e.Rows()), want) << "step " << i << "\ngot  " << PlacementText(View(e.Rows())) << "\nwant "
                                            << PlacementText(want);
        }
        EXPECT_FALSE(e.KeptInOrder(o.key, !o.reverse)) << "another order sorts";
        e.Clear();
        EXPECT_FALSE(e.KeptInOrder(o.key, o.reverse)) << "a cleared list is filled again and sorted";
    }
}

TEST_F(RowPlacementTest, WantsTheFullSortWhereItCannotStandForIt)
{
    Set(3001, "b", 1);
    Set(3002, "a", 2);
    TJobEntries e;
    e.Put(3001, TestDay, SectionShown);
    e.Put(3002, TestDay, SectionShown);
    TRowOrder o;
    o.compare = &PlacementCompare;
    o.key = -1;
    EXPECT_FALSE(e.Place(3002, TestDay, o).placed) << "no order";
    o.key = 3;
    EXPECT_FALSE(e.Place(3002, TestDay, o).placed) << "an order without comparisons";
    o.key = 1;
    e.Put(3003, TestDay, SectionShown);
    EXPECT_FALSE(e.Place(3003, TestDay, o).placed) << "a job that does not resolve";
    e.Put(3004, TestDay, SectionHeld);
    Set(3004, "c", 1);
    EXPECT_FALSE(e.Place(3004, TestDay, o).placed) << "a held job has no row";
    EXPECT_EQ(View(e.Rows()).books, (std::vector<int>{3001, 3002, 3003}));
}
