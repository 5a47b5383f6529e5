// The edits between two lists of display rows: applied to the first, they
// give the second; rows that stay keep their place, a moved row is one run
// out and one run in, and group rows that share a caption are told apart by
// their turn.
#include "frames/joblist/RowEdits.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

namespace {

// "3 [A] 1 2": job rows by book, group rows by caption.
TJobRows RowsOf(const std::string &text)
{
    TJobRows rows;
    size_t at = 0;
    while (at < text.size()) {
        // The last word has no space after it, so npos is capped to the text's size, and the next
        // start, end + 1, then ends the loop. An empty text gives no rows, and a double space
        // gives an empty word, which is skipped.
        const size_t end = std::min(text.find(' ', at), text.size());
        const std::string word = text.substr(at, end - at);
        if (!word.empty()) {
            SJob r;
            if (word.front() == '[') {
                r.group = true;
                // "[A]" has size 3, so this takes one character from index 1: "A".
                r.caption = QString::fromStdString(word.substr(1, word.size() - 2));
            } else {
                r.book = std::stoi(word);
                // The same bday on each job row leaves book as the one thing that tells jobs
                // apart, which is also all that TextOf prints.
                r.bday = 1261212;
            }
            rows.push_back(r);
        }
        at = end + 1;
    }
    return rows;
}

// Turns rows back into the form RowsOf reads, with single spaces, so a result can be compared with
// a case's text as written.
std::string TextOf(const TJobRows &rows)
{
    std::string out;
    for (const SJob &r : rows)
        out += (out.empty() ? "" : " ") + (r.group ? "[" + r.caption.toStdString() + "]" : std::to_string(r.book));
    return out;
}

// The edits applied as a view hears of them.
TJobRows Applied(TJobRows rows, const TJobRows &after, const TRowEdits &e)
{
    // Removed runs count rows in the old list. Taking them from the end leaves the rows below
    // untouched, so the smaller indexes still hold. Each run must end at or before the start of
    // the one handled just before it.
    int last = int(rows.size());
    for (const TRowRun &r : e.removed) {
        EXPECT_LE(r.first + r.count, last) << "removed runs come last first";
        last = r.first;
        rows.erase(rows.begin() + r.first, rows.begin() + r.first + r.count);
    }
    // Inserted runs count rows in the new list. Going upwards, everything above a run is already
    // final, so r.first serves both as the place to insert and as the place to copy from. Starting
    // at -1 lets a run begin at row 0.
    int first = -1;
    for (const TRowRun &r : e.inserted) {
        EXPECT_GT(r.first, first) << "inserted runs come first first";
        first = r.first + r.count - 1;
        rows.insert(rows.begin() + r.first, after.begin() + r.first, after.begin() + r.first + r.count);
    }
    return rows;
}

TEST(RowEdits, CasesGiveTheNewRowsWithTheFewestRuns)
{
    // The two numbers count runs, not rows. "[A] 1 2 [B] 3" to "[A] 1 [B] 3 [C] 2" takes out row 2
    // and puts in rows 4 and 5 together: one run each way. For "4 3 2 1", keeping 4 takes 1 2 3
    // out at row 0 and puts 3 2 1 in at row 1.
    struct TCase {
        const char *before;
        const char *after;
        int removedRuns, insertedRuns;
    } const cases[] = {
        {"1 2 3", "1 2 3", 0, 0},
        {"", "1 2", 0, 1},
        {"1 2", "", 1, 0},
        {"1 2 3 4 5", "1 2 9 3 4 5", 0, 1},
        {"1 2 3 4 5", "1 3 4 5", 1, 0},
        {"1 2 3 4 5", "2 3 4 5 1", 1, 1},          // the first row moved last
        {"1 2 3 4 5", "1 5 2 3 4", 1, 1},
        {"[A] 1 2 [B] 3", "[A] 1 [B] 3 [C] 2", 1, 1},
        {"[A] 1 [A] 2", "[A] 2 [A] 1", 1, 1},       // same captions, by their turn
        {"[A] 1 [B] 2 [A] 3", "[A] 1 [A] 3", 1, 0},
        {"1 2 3 4", "4 3 2 1", 1, 1},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
        const TJobRows before = RowsOf(c.before), after = RowsOf(c.after);
        const TRowEdits e = RowEditsBetween(before, after);
        ASSERT_TRUE(e.valid);
        EXPECT_EQ(TextOf(Applied(before, after, e)), c.after);
        EXPECT_EQ(int(e.removed.size()), c.removedRuns);
        EXPECT_EQ(int(e.inserted.size()), c.insertedRuns);
    }
}

TEST(RowEdits, ShuffledListsWithGroupsComeOutExactly)
{
    // A fixed seed, so a failing round number can be run again.
    std::mt19937 rng(77);
    for (int round = 0; round < 300; ++round) {
        auto make = [&] {
            TJobRows rows;
            std::vector<int> books(20 + rng() % 40);
            for (size_t i = 0; i < books.size(); ++i)
                books[i] = 3000 + int(rng() % 90);
            // unique drops only neighbouring duplicates, hence the sort first and the shuffle
            // after. Duplicates must go because a list holding a job twice gives no valid edits.
            std::sort(books.begin(), books.end());
            books.erase(std::unique(books.begin(), books.end()), books.end());
            std::shuffle(books.begin(), books.end(), rng);
            for (int b : books) {
                if (rng() % 4 == 0) {
                    SJob g;
                    g.group = true;
                    g.caption = QString(QChar(u'A' + int(rng() % 4)));
                    rows.push_back(g);
                }
                SJob j;
                j.book = b;
                j.bday = 1261212;
                rows.push_back(j);
            }
            return rows;
        };
        // Both lists draw from the same 90 books, so they share some jobs and not others: one
        // round mixes moves, additions and removals, with captions A to D repeating.
        const TJobRows before = make(), after = make();
        const TRowEdits e = RowEditsBetween(before, after);
        ASSERT_TRUE(e.valid);
        ASSERT_EQ(TextOf(Applied(before, after, e)), TextOf(after)) << "round " << round;
    }
}

// One pushed change to a long grouped list: the row moves (a group row
// coming or going beside it) as one run out and one run in, every other
// row kept, and the edits give the new rows exactly.
TEST(RowEdits, OneChangeToALongListIsOneRunOutAndOneIn)
{
    // 8 groups of 250 jobs: "[G0] 1000 1001 ... [G1] 1250 ...".
    auto longList = [] {
        TJobRows rows;
        for (int g = 0; g < 8; ++g) {
            SJob head;
            head.group = true;
            head.caption = QStringLiteral("G%1").arg(g);
            rows.push_back(head);
            for (int i = 0; i < 250; ++i) {
                SJob j;
                // Group g has its group row at 251 * g, and its jobs follow. Book 1003 is at row
                // 4, and 1900 (g = 3, i = 150) is at row 753 + 1 + 150 = 904.
                j.book = 1000 + g * 250 + i;
                j.bday = 1261212;
                rows.push_back(j);
            }
        }
        return rows;
    };
    // Gives the first row with that book. The callers use the result as an index unchecked, so
    // they must ask for a book that is in the list.
    auto at = [](const TJobRows &rows, int book) {
        for (size_t i = 0; i < rows.size(); ++i)
            if (!rows[i].group && rows[i].book == book)
                return int(i);
        return -1;
    };
    // The row is copied before the erase, and beforeBook is looked up after it, when the rows
    // below have shifted: 1003 put before 1900 lands at row 903, not 904. The two books must
    // differ.
    auto move = [&](TJobRows rows, int book, int beforeBook) {
        const SJob r = rows[size_t(at(rows, book))];
        rows.erase(rows.begin() + at(rows, book));
        rows.insert(rows.begin() + at(rows, beforeBook), r);
        return rows;
    };
    struct TCase {
        const char *name;
        std::function<TJobRows(TJobRows)> change;
        int removed, inserted;  // rows out and in
    };
    const TCase cases[] = {
        {"a row moved far down", [&](TJobRows r) { return move(r, 1003, 1900); }, 1, 1},
        {"a row moved far up", [&](TJobRows r) { return move(r, 1900, 1003); }, 1, 1},
        {"a row moved next to its neighbour", [&](TJobRows r) { return move(r, 1500, 1502); }, 1, 1},
        {"a row moved into a new group at the end",
         [&](TJobRows r) {
             const SJob j = r[size_t(at(r, 1200))];
             r.erase(r.begin() + at(r, 1200));
             SJob g;
             g.group = true;
             g.caption = QStringLiteral("G9");
             r.push_back(g);
             r.push_back(j);
             return r;
         },
         1, 2},
        {"the last row of a group leaves with its group row",
         [&](TJobRows r) {
             TJobRows out;
             for (const SJob &x : r)
                 if (!(x.group && x.caption == QLatin1String("G7")) && (x.group || x.book < 2750))
                     out.push_back(x);
             // 1003 is added at the end first, then the erase finds the earlier one, since at()
             // returns the first match. With G7's 251 rows that makes 252 rows out and one in, in
             // two separate runs out and one run in.
             out.push_back(r[size_t(at(r, 1003))]);
             out.erase(out.begin() + at(out, 1003));
             return out;
         },
         251 + 1, 1},
        {"a row added", [&](TJobRows r) { SJob j; j.book = 9999; j.bday = 1261212; r.insert(r.begin() + 700, j); return r; }, 0, 1},
        {"a row taken out", [&](TJobRows r) { r.erase(r.begin() + 700); return r; }, 1, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        const TJobRows before = longList(), after = c.change(longList());
        const TRowEdits e = RowEditsBetween(before, after);
        ASSERT_TRUE(e.valid);
        EXPECT_EQ(TextOf(Applied(before, after, e)), TextOf(after));
        // Sums rows over all runs, since the case table gives rows here, while the number of runs
        // is bounded separately below.
        int out = 0, in = 0;
        for (const TRowRun &r : e.removed)
            out += r.count;
        for (const TRowRun &r : e.inserted)
            in += r.count;
        EXPECT_EQ(in, c.inserted);
        EXPECT_EQ(out, c.removed);
        EXPECT_LE(e.Runs(), 3);
    }
    // A moved job put in a second time among the rows that differ is no
    // edit either.
    TJobRows movedTwice = move(longList(), 1003, 1900);
    // After the move 1003 is at row 903, so this list holds it at rows 903 and 1200.
    movedTwice.insert(movedTwice.begin() + 1200, movedTwice[size_t(at(movedTwice, 1003))]);
    EXPECT_FALSE(RowEditsBetween(longList(), movedTwice).valid);
}

TEST(RowEdits, AJobTwiceIsNoEdit)
{
    EXPECT_FALSE(RowEditsBetween(RowsOf("1 2"), RowsOf("2 2 1")).valid);
}

}  // namespace
