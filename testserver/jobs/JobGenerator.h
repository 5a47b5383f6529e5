#pragma once
// Makes realistic jobs of one day and stores them (with their row extras):
// the site's customers, suburbs, vehicle types, assets and rates; single and
// multi-leg jobs, jobs split between drivers, second drivers, fixed-price,
// return and despatcher-check ("D") jobs, boxed ("B") jobs and jobs the
// driver's device finished ("F"), notes, goods lines and assets. Times follow
// each job's state and the given "now". The same seed gives the same jobs.
#include <QDateTime>

class ServerContext;

namespace JobGenerator {

enum State { Unallocated, PreAllocated, Allocated, PickedUp, Completed, StateCount };

struct Options
{
    int count = 0;
    quint32 seed = 1;
    int firstBook = 0;  // 0: the store's next job number
    int dayNumber = 0;  // 0: today
    int advanced = 0;   // the first this many are numbered below firstBook and booked days before
    QDateTime now;      // invalid: the current time
    int shares[StateCount] = {20, 10, 25, 20, 25}; // relative weights of the states
    int drivers = 60;   // driver numbers 1..drivers
    int driver = 0;     // 1 or more: every job with a driver goes to this driver
};

struct Result
{
    int first = 0;
    int last = 0;
    int count = 0;
};

// Stores the jobs in one transaction; each stored job is announced (and so
// published on the job lists).
Result Generate(ServerContext &server, const Options &options);

// Books one new unallocated job now (the live demo); returns its number.
int BookOne(ServerContext &server, quint32 seed, int drivers);

} // namespace JobGenerator
