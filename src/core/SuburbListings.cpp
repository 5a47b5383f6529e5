/*
 * Each later listing of a suburb overwrites where it is shown, so KeptWith gives its final answer
 * only once Read has taken in every entry.
 */
#include "core/SuburbListings.h"

#include <algorithm>
#include <unordered_set>

void TSuburbListings::Clear()
{
    entries_.clear();
    shownIn_.clear();
}

int TSuburbListings::Read(const std::vector<int> &codes, const TIsSuburb &isSuburb)
{
    const int number = int(entries_.size());
    TEntry entry;
    std::unordered_set<int> seen;
    for (int code : codes) {
        // Repeats within one entry are dropped here, so KeptWith can return each number once
        // without removing duplicates.
        if (!seen.insert(code).second)
            continue;
        if (isSuburb(code)) {
            entry.suburbs.push_back(code);
            shownIn_[code] = number;
        } else {
            entry.others.push_back(code);
        }
    }
    entries_.push_back(std::move(entry));
    return number;
}

int TSuburbListings::ShownIn(int code) const
{
    const auto it = shownIn_.find(code);
    return it == shownIn_.end() ? -1 : it->second;
}

std::vector<int> TSuburbListings::KeptWith(int entry, const TPlaces &now) const
{
    if (entry < 0 || entry >= int(entries_.size()))
        return {};
    const TEntry &e = entries_[size_t(entry)];
    std::vector<int> kept = e.others;
    for (int code : e.suburbs) {
        const int shown = ShownIn(code);
        if (shown == entry)
            continue;   // one of its own suburbs: written while it holds it
        const auto at = now.find(code);
        // With suburb 7 listed by entries 0 and 2, it is shown in 2: entry 0 keeps it while now
        // maps 7 to 2, and drops it once 7 maps to 1 or is absent.
        if (at != now.end() && at->second == shown)
            kept.push_back(code);
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}
