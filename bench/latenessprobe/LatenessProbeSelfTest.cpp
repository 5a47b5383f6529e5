// The self-test of the lateness probe the big day is measured with
// (bench/common/LatenessProbe.h): busy waits of 50, 300 and 1,000 ms on the
// main thread, at the call of an open, queued a few turns later by it and in
// the middle of a watched second, must each be read within 10 %, both as
// lateness and as the time the thread ran in the block; sleeps of the same
// lengths in a watched second must read as that late but run under 10 % of
// it (a block the thread did not run in). Beside them
// the reading of an open that does nothing (no goal: the machine's own
// jitter).
//
//   bench_latenessprobe      exit 0 when every reading is within 10 %,
//                            1 when one is not ("missed")
#include "LatenessProbe.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    TLatenessProbe probe;
    const double idle = Blocked(probe, [] {}, [] { return true; });
    std::printf("an open that does nothing: read %.1f ms\n", idle);
    bool all = true;
    for (const TProbeReading &r : ProbeReadings()) {
        const bool ok = r.Within(0.10);
        all = all && ok;
        std::printf("  %-9s %6.0f ms %-37s read %8.1f ms, ran %8.1f ms   within 10 %%   %s\n",
                    r.asleep ? "sleep" : "busy wait", r.wait, r.how, r.read, r.ran, ok ? "met" : "missed");
    }
    std::printf("lateness probe self-test: %s\n", all ? "met" : "missed");
    return all ? 0 : 1;
}
