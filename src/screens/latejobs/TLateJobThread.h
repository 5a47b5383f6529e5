#pragma once
// The late jobs window's scan timer: a thread that only keeps time. It waits
// until the next scan is due (the first `firstMs` after it starts, then
// `periodMs` after each cycle), woken early by SetModified or by
// termination; it then hands one cycle to the main thread and waits until
// that cycle has run (a cycle may run in slices over several turns of the
// main thread's event loop and tell when it is done) or termination is
// asked. It never touches the lists or a widget.
//
// The hand-over is a flag under the timer's own lock and a write to an event
// descriptor that a socket notifier of the timer watches on the main thread
// (no Qt event is made or posted by the thread, so ThreadSanitizer sees the
// whole hand-over, as with the pushed lists).
//
// A change scans at once, except within `changeGapMs` of the end of the last
// cycle: then the scan waits for the end of that gap, and every change
// arriving meanwhile is in that one scan. A steady stream of pushed changes
// so costs a scan per gap, not one per change. A change arriving while a
// cycle waits or runs makes another cycle (none is lost).
//
// The timer is made and destroyed on the main thread. Destruction asks
// termination, wakes and joins the thread and then closes the descriptor, so
// a cycle handed over but not yet run is dropped and no cycle runs
// afterwards. The main thread never waits on the
// thread while the thread waits on it: the thread's waits give way to
// termination.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QSocketNotifier;

class TLateJobThread {
public:
    // Starts at once; `cycle` runs on the main thread and has run when it
    // returns.
    TLateJobThread(std::function<void()> cycle, int firstMs = 10000, int periodMs = 3000, int changeGapMs = 1000);
    // A cycle that may go on over later turns of the event loop: it calls
    // `done` (on the main thread, once) when it has run.
    using TCycleDone = std::function<void()>;
    TLateJobThread(std::function<void(TCycleDone done)> cycle, int firstMs = 10000, int periodMs = 3000,
                   int changeGapMs = 1000);
    ~TLateJobThread();
    TLateJobThread(const TLateJobThread &) = delete;
    TLateJobThread &operator=(const TLateJobThread &) = delete;

    // The job list changed: scan soon.
    void SetModified();
    bool Modified() const { return modified.load(); }

    // Scan settings the window hands over (its amount box and rule).
    std::atomic<int> amount{80};
    std::atomic<int> filtertype{0};

    // Cycles handed to the main thread and cycles run (tests).
    std::atomic<int> cyclesPosted{0};
    std::atomic<int> cyclesRun{0};

private:
    void Run();

    // Main thread: the descriptor was written; runs the cycle handed over.
    void RunHandedCycle();
    void CycleDone();

    std::function<void(TCycleDone)> m_cycle;
    const int m_firstMs;
    const int m_periodMs;
    const int m_changeGapMs;
    int m_wakeFd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::atomic<bool> modified{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_terminate = false;
    bool m_cycleHanded = false;  // a cycle waits for the main thread
    bool m_cycleDone = false;
    std::thread m_thread;
};
