#include "SanitizerSelfCheck.h"

#include <QByteArray>
#include <QTimer>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

#ifdef DESPATCH_SANITIZER_SELF_CHECK
// A block whose address is dropped when it returns.
__attribute__((noinline)) void Lose()
{
    void *volatile block = std::malloc(53);
    std::printf("despatch-testserver: planted a lost block at %p\n", block);
    std::fflush(stdout);
    block = nullptr;
}
#endif

} // namespace

void PlantSanitizerFault(bool live)
{
#ifdef DESPATCH_SANITIZER_SELF_CHECK
    const QByteArray kind = qgetenv("DESPATCH_PLANT_FAULT");
    if ((kind == "live-server-leak" && live) || kind == "hung-server")
        Lose();
    if (kind != "server-ub")
        return;
    // Once the event loop runs, after the ready line: the test goes on.
    QTimer::singleShot(0, [] {
        volatile int most = INT_MAX;
        const int over = most + 1;   // signed overflow: undefined
        std::printf("despatch-testserver: planted %d\n", over);
        std::fflush(stdout);
    });
#else
    (void)live;
#endif
}

void HangIfPlanted()
{
#ifdef DESPATCH_SANITIZER_SELF_CHECK
    if (qgetenv("DESPATCH_PLANT_FAULT") != "hung-server")
        return;
    std::printf("despatch-testserver: planted a hang at the end\n");
    std::fflush(stdout);
    // A stop signal only wakes it (its handler writes to a pipe nobody reads
    // now); only a kill ends it.
    for (;;)
        ::pause();
#endif
}
