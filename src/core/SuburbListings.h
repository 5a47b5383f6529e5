#pragma once
// The suburbs each entry of a file lists in its range text (the ranks of
// "ranks.xml", the zones of "zonenames.xml" and "zonecolours.xml"), as an
// editor of the file reads them and writes them back.
//
// A suburb listed by several entries is shown in the last of them (the
// start of day reads it so too). Its other listings are not shown, and each
// is written back with its entry (whatever that entry is renamed to or
// wherever it is moved) while the suburb stays in the entry it is shown in:
// once the despatcher moves it (out, into another entry, or with the entry
// that showed it deleted) the file lists it where the editor shows it and
// nowhere else. A number that is no suburb the editor shows stays with every
// entry that lists it.
#include <functional>
#include <unordered_map>
#include <vector>

class TSuburbListings {
public:
    // Whether a number is a suburb the editor shows.
    using TIsSuburb = std::function<bool(int code)>;
    // Where the editor's suburbs are at a save: a suburb's code -> the
    // number of the read entry it is in now. A suburb in no entry, or in an
    // entry made in the editor, is not in it.
    using TPlaces = std::unordered_map<int, int>;

    void Clear();
    // Reads the next entry of the file, in file order: the numbers its text
    // lists. Its number among the entries read, from 0.
    int Read(const std::vector<int> &codes, const TIsSuburb &isSuburb);
    // The entry a suburb is shown in: the last that lists it; -1 for none.
    int ShownIn(int code) const;
    // What the entry read as `entry` lists that it does not show and is
    // written back with it, beside the suburbs it holds now: every number
    // that is no suburb, and each suburb a later entry shows while it is
    // still there. Ascending, each once.
    std::vector<int> KeptWith(int entry, const TPlaces &now) const;

private:
    struct TEntry {
        std::vector<int> suburbs;   // the suburbs it lists, each once
        std::vector<int> others;    // the other numbers, each once
    };
    std::vector<TEntry> entries_;
    std::unordered_map<int, int> shownIn_;
};
