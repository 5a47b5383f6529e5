#pragma once
// The late jobs window's scan timer: a thread that only keeps time. It waits
// until the next scan is due (the first `firstMs` after it starts, then
// `periodMs` after each cycle), woken early by SetModified or by
// termination; it then hands one cycle to the main thread (queued to a
// context object the timer owns) and waits until that cycle has run or
// termination is asked. It never touches the lists or a widget.
//
// A change scans at once, except within `changeGapMs` of the end of the last
// cycle: then the scan waits for the end of that gap, and every change
// arriving meanwhile is in that one scan. A steady stream of pushed changes
// so costs a scan per gap, not one per change. A change arriving while a
// cycle waits or runs makes another cycle (none is lost).
//
// Destruction (main thread) asks termination, wakes and joins the thread and
// then deletes the context object, so a cycle posted but not yet run is
// dropped and no cycle runs afterwards. The main thread never waits on the
// thread while the thread waits on it: the thread's waits give way to
// termination.
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class TLateJobThread {
public:
    // Starts at once; `cycle` runs on the thread of `owner`'s affinity (the
    // main thread).
    TLateJobThread(std::function<void()> cycle, int firstMs = 10000, int periodMs = 3000, int changeGapMs = 1000);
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

    std::function<void()> m_cycle;
    const int m_firstMs;
    const int m_periodMs;
    const int m_changeGapMs;
    std::unique_ptr<QObject> m_context;
    std::atomic<bool> modified{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_terminate = false;
    bool m_cycleDone = false;
    std::thread m_thread;
};
