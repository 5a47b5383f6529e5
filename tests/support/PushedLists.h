#pragma once
// The rule of every test against the demo site: a test starts only when
// every pushed list it relies on has ended its replay. A list's rows arrive
// one push at a time on a connection of their own, and what the console does
// when a replay ends (counts, drivers shown, a view rebuilt, more lists
// subscribed) changes the windows under a test that acts before then: it
// picks a job of a half-loaded list, or its click is undone by a rebuild.
// A fixture waits for its links right after starting them (the main window
// and job-list fixtures give WaitForPushedLists() for theirs):
//
//     ASSERT_TRUE(WaitForReplays([&] { return std::vector<TDListComms *>{&link}; }));
#include "GuiWait.h"

#include "core/TDListComms.h"

#include <functional>
#include <vector>

// Whether every link runs and every list registered on it has ended its
// replay. A null link fails: the test's lists are not started yet.
inline bool ListsReplayed(const std::vector<TDListComms *> &links)
{
    if (links.empty())
        return false;
    for (const TDListComms *l : links)
        if (!l || !l->AllListsReplayed())
            return false;
    return true;
}

// Waits until ListsReplayed holds for the links `links` gives (asked again on
// each check: a reconnection replaces them); false after `ms` milliseconds.
inline bool WaitForReplays(const std::function<std::vector<TDListComms *>()> &links, int ms = 20000)
{
    return WaitFor([&] { return ListsReplayed(links()); }, ms);
}
