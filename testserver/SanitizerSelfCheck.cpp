#include "SanitizerSelfCheck.h"

#include <QByteArray>
#include <QTimer>

#include <climits>
#include <cstdio>

void PlantSanitizerFault()
{
#ifdef DESPATCH_SANITIZER_SELF_CHECK
    if (qgetenv("DESPATCH_PLANT_FAULT") != "server-ub")
        return;
    // Once the event loop runs, after the ready line: the test goes on.
    QTimer::singleShot(0, [] {
        volatile int most = INT_MAX;
        const int over = most + 1;   // signed overflow: undefined
        std::printf("despatch-testserver: planted %d\n", over);
        std::fflush(stdout);
    });
#endif
}
