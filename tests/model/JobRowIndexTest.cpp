#include "model/TJobRowIndex.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>
#include <vector>

namespace {

TListJob *RowOf(quint64 key) { return reinterpret_cast<TListJob *>(quintptr(key * 16)); }

// Keys as the job lists pack them: (book << 32) | bday.
quint64 KeyOf(int book, int bday) { return (quint64(quint32(book)) << 32) | quint32(bday); }

} // namespace

// Inserts, erases and clears in a random mix, growing through several sizes,
// and after every step finds exactly what a plain map holds: a hole left by
// an erase never hides a key placed past it.
TEST(JobRowIndexTest, FindsWhatAMapHoldsThroughInsertsErasesAndGrowth)
{
    std::mt19937 rng(77);
    TJobRowIndex index;
    std::unordered_map<quint64, TListJob *> reference;
    std::vector<quint64> held;
    // Few distinct days and close book numbers: many keys share probe runs.
    auto randomKey = [&] { return KeyOf(10000 + int(rng() % 3000), 9000 + int(rng() % 3)); };
    for (int step = 0; step < 40000; ++step) {
        const unsigned what = rng() % 10;
        if (what < 6 || held.empty()) {
            const quint64 key = randomKey();
            if (!reference.count(key)) {
                index.Insert(key, RowOf(key));
                reference[key] = RowOf(key);
                held.push_back(key);
            }
        } else if (what < 9) {
            const size_t at = rng() % held.size();
            const quint64 key = held[at];
            index.Erase(key);
            reference.erase(key);
            held[at] = held.back();
            held.pop_back();
        } else {
            index.Erase(randomKey() + (quint64(1) << 62));  // never held: nothing changes
        }
        if (step == 25000) {
            index.Clear();
            reference.clear();
            held.clear();
        }
        ASSERT_EQ(index.size(), reference.size()) << "step " << step;
        if (step % 97 == 0) {
            for (const quint64 key : held)
                ASSERT_EQ(index.Find(key), reference[key]) << "step " << step;
            for (int k = 0; k < 50; ++k) {
                const quint64 key = randomKey();
                const auto it = reference.find(key);
                ASSERT_EQ(index.Find(key), it == reference.end() ? nullptr : it->second) << "step " << step;
            }
        }
    }
}

TEST(JobRowIndexTest, AnEmptyIndexFindsNothingAndErasesNothing)
{
    TJobRowIndex index;
    EXPECT_EQ(index.Find(KeyOf(1, 1)), nullptr);
    index.Erase(KeyOf(1, 1));
    index.Clear();
    EXPECT_EQ(index.size(), 0u);
    index.Insert(KeyOf(5, 6), RowOf(1));
    EXPECT_EQ(index.Find(KeyOf(5, 6)), RowOf(1));
    EXPECT_EQ(index.Find(KeyOf(6, 5)), nullptr);
}
