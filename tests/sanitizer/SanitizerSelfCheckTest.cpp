// The sanitizer run's self-check (scripts/sanitize.sh): with
// DESPATCH_PLANT_FAULT set, the program plants one fault of the kind it
// names, for the run to show that its count finds the report:
//   ub         undefined behaviour in the test program (a signed overflow),
//              which stops it
//   asan       a write past the end of a heap block in the test program
//   leak       memory the test program never frees, told at its exit
//   server-ub  undefined behaviour in the test server once it is ready,
//              while this program's test passes (testserver/SanitizerSelfCheck.h)
//   killed     the program killed (SIGKILL) in the middle of its test, with
//              no report
//   live-server-leak
//              a block the live demo server loses, told by its leak check
//              when the server is ended as the tests end their live demos,
//              while this program's test passes
//   hung-server
//              a block the test server loses, its leak check never run: the
//              server does not end by its stop signal and its test kills it
//              (which fails the test)
// Unset, nothing is planted and the test passes.
#include "GuiWait.h"
#include "TestServer.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

QByteArray Planted() { return qgetenv("DESPATCH_PLANT_FAULT"); }

// A block whose address is dropped when it returns.
__attribute__((noinline)) void Lose()
{
    void *volatile block = std::malloc(77);
    std::printf("planted a lost block at %p\n", block);
    block = nullptr;
}

} // namespace

TEST(SanitizerSelfCheck, PlantsTheFaultItIsAskedFor)
{
    const QByteArray kind = Planted();
    if (kind == "ub") {
        volatile int most = INT_MAX;
        const int over = most + 1;   // signed overflow: undefined
        std::printf("planted %d\n", over);
    } else if (kind == "asan") {
        int *block = new int[4];
        volatile int past = 4;
        block[past] = 1;   // past the block's end
        std::printf("planted %d\n", block[0]);
        delete[] block;
    } else if (kind == "leak") {
        Lose();
    } else if (kind == "killed") {
        std::fflush(stdout);
        std::raise(SIGKILL);
    } else if (kind == "live-server-leak") {
        TestServer live;
        ASSERT_TRUE(live.startLive()) << live.errorText().toStdString();
        // The server's leak check fails its end; the test passes all the same.
        live.stop();
    } else if (kind == "hung-server") {
        TestServer hung;
        ASSERT_TRUE(hung.start()) << hung.errorText().toStdString();
        // It stays on past its stop signal and is killed.
        hung.stop();
    } else if (kind == "server-ub") {
        TestServer server;
        ASSERT_TRUE(server.start()) << server.errorText().toStdString();
        // The server stops at its planted fault; the test passes all the same.
        EXPECT_TRUE(WaitFor([&] { return !server.running(); }, 60000));
    } else {
        EXPECT_TRUE(kind.isEmpty()) << "no fault of the kind " << kind.constData();
    }
}
