#pragma once
// A job's key in the lists: its booking number and day. Windows keep keys,
// never list rows, and find the row again (Row) each time they need it, so a
// row removed by a push meanwhile is simply no job.
class TListJob;

struct TJobKey {
    int book = 0;
    int bday = 0;
    bool operator==(const TJobKey &o) const { return book == o.book && bday == o.bday; }
    bool operator!=(const TJobKey &o) const { return !(*this == o); }
    bool IsNone() const { return book == 0 && bday == 0; }
    bool IsSet() const { return !IsNone(); }
    // The job list handler's row of this job; null for no key, no handler or
    // a job that has left the lists.
    TListJob *Row() const;
};
