#pragma once
// What each demo driver did on the demo day, made from his jobs of that day
// so that the driver details pages have something to show for every driver:
//
//   completed work  a driver without a completed job gets one (made by the
//                   job generator for him, numbered after the day's jobs)
//   message log     his log-on, his pre-start check list a few minutes
//                   later ("Checklist ID: n", PreStartChecklist.h), every
//                   job sent to him, every pick-up and delivery he reported
//                   ("mobmess")
//   hours           one record from his log-on to his log-off (open while
//                   he still has work or the day is not over)
//   GPS fixes       a fix a minute from his log-on: standing at each pick-up
//                   and delivery, driving between the demo suburbs along the
//                   street grid (north-south, then east-west), until his
//                   last stop or now ("lochist")
//
// A driver who already has a message log, hours or GPS fixes for the day
// keeps them (the hand-made demo drivers); the drivers with a hand-made GPS
// day (1 to 10 and 12) get no stored fixes.
#include <QDateTime>

class ServerContext;

namespace DemoHistory {

// Makes the history of drivers 1..drivers for the day (a day number) as it
// stands at `now`; `seed` makes the added completed jobs.
void Make(ServerContext &server, int dayNumber, int drivers, quint32 seed, const QDateTime &now);

} // namespace DemoHistory
