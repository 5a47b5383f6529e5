#pragma once
// The demo drivers' pre-start check lists: each driver's device sends one as
// he logs on ("Pre-start check done. Checklist ID: n" in his message log),
// and "driverchecklist" answers it with the lines of his check.

// The number of a driver's pre-start check list.
inline int PreStartChecklistId(int drno)
{
    return 90000 + drno;
}
