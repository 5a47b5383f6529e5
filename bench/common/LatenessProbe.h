#pragma once
// What a despatcher feels of the main thread: a 1 ms timer on it noting how
// late each tick fires. A tick that comes n ms after the one before (or
// after Start, for the first) was held up n - 1 ms: the thread was blocked
// that long. Blocked() times one action the way a despatcher meets it, from
// the moment the action is asked for until its window has settled.
//
// The self-test (bench_latenessprobe) feeds the probe known busy waits and
// checks that it reads them.
#include "BenchStats.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <time.h>
#include <vector>

// The value at fraction `p` of the sorted values (0 for none).
inline double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * p))];
}

inline double MonotonicSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

class TLatenessProbe
{
public:
    TLatenessProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Note(); });
    }
    // From now on: the first tick is counted from this moment, so an action
    // that blocks the thread right after Start is read in full.
    void Start()
    {
        m_late.clear();
        m_at.clear();
        m_ran.clear();
        m_clock.start();
        m_last = 0;
        m_lastRan = ThreadSeconds();
        getrusage(RUSAGE_THREAD, &m_use);
        m_queued = QueuedNs();
        m_timer.start();
    }
    // The lateness of every tick since Start, with the tick that never came
    // while the thread was still blocked at the end.
    std::vector<double> Stop()
    {
        m_timer.stop();
        Note();
        return m_late;
    }
    // When the worst tick came (the system's monotonic clock, as a profiler
    // recording with that clock stamps its samples): where to look for what
    // blocked the thread.
    double WorstAt() const
    {
        const auto it = std::max_element(m_late.begin(), m_late.end());
        return it == m_late.end() ? 0 : m_at[size_t(it - m_late.begin())];
    }
    // One late tick: how late it came, when it ended (the monotonic clock)
    // and how much of its wait the main thread ran (its own clock): a block
    // that ran far less than its lateness was the thread kept off the
    // processor (a busy machine), not work of its own.
    struct TBlock {
        double late;
        double at;
        double ran;
    };
    // Told of every tick that came `ms` or more late, with when the wait
    // began and ended (the monotonic clock), as it comes: what held the
    // thread can still be looked up then.
    struct TLateTick {
        double late;    // ms
        double from;    // when the wait began and ended (monotonic seconds)
        double to;
        double ranMs;   // the thread's own time in the wait, of it in the kernel
        double kernelMs;
        long minorFaults;
        long majorFaults;
        long preempted;  // times the thread was taken off the processor against its will
        long slept;      // times it gave the processor up (a wait for events, a lock)
        double queuedMs; // time it was ready to run but waited for a processor
    };
    void OnLate(double ms, std::function<void(const TLateTick &)> told)
    {
        m_onLateMs = ms;
        m_onLate = std::move(told);
    }
    // The `n` worst ticks since Start, worst first.
    std::vector<TBlock> WorstBlocks(size_t n) const { return Largest(m_late, n); }
    // The `n` blocks since Start the thread itself ran longest in, longest
    // first: the console's own work, whatever else the machine did.
    std::vector<TBlock> LongestRun(size_t n) const { return Largest(m_ran, n); }
    // The most the thread ran in one block since Start (ms; 0 for none).
    double MostRun() const { return m_ran.empty() ? 0 : *std::max_element(m_ran.begin(), m_ran.end()); }
    // The `n` worst ticks since Start: (lateness, when it ended), worst first.
    std::vector<std::pair<double, double>> Worst(size_t n) const
    {
        std::vector<std::pair<double, double>> all;
        all.reserve(m_late.size());
        for (size_t i = 0; i < m_late.size(); ++i)
            all.push_back({m_late[i], m_at[i]});
        n = std::min(n, all.size());
        std::partial_sort(all.begin(), all.begin() + ptrdiff_t(n), all.end(),
                          [](const auto &a, const auto &b) { return a.first > b.first; });
        all.resize(n);
        return all;
    }

private:
    // The `n` ticks with the largest `by` (the lateness or the time run).
    std::vector<TBlock> Largest(const std::vector<double> &by, size_t n) const
    {
        std::vector<size_t> order(by.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        n = std::min(n, order.size());
        std::partial_sort(order.begin(), order.begin() + ptrdiff_t(n), order.end(),
                          [&by](size_t a, size_t b) { return by[a] > by[b]; });
        std::vector<TBlock> out;
        for (size_t k = 0; k < n; ++k)
            out.push_back({m_late[order[k]], m_at[order[k]], m_ran[order[k]]});
        return out;
    }
    static double ThreadSeconds()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
    }
    // How long the thread has been ready to run but waited for a processor
    // (the kernel's scheduler statistics), in nanoseconds; 0 where the kernel
    // does not keep them.
    static long long QueuedNs()
    {
        long long run = 0, queued = 0;
        if (FILE *f = std::fopen("/proc/thread-self/schedstat", "r")) {
            if (std::fscanf(f, "%lld %lld", &run, &queued) != 2)
                queued = 0;
            std::fclose(f);
        }
        return queued;
    }
    void Note()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const double ran = ThreadSeconds();
        m_late.push_back(std::max(0.0, double(now - m_last) / 1e6 - 1.0));
        m_at.push_back(MonotonicSeconds());
        m_ran.push_back((ran - m_lastRan) * 1000.0);
        if (m_onLate) {
            rusage use{};
            getrusage(RUSAGE_THREAD, &use);
            const long long queued = QueuedNs();
            if (m_late.back() >= m_onLateMs)
                m_onLate({m_late.back(), m_at.back() - double(now - m_last) / 1e9, m_at.back(), m_ran.back(),
                          (double(use.ru_stime.tv_sec - m_use.ru_stime.tv_sec) * 1e3
                           + double(use.ru_stime.tv_usec - m_use.ru_stime.tv_usec) / 1e3),
                          use.ru_minflt - m_use.ru_minflt, use.ru_majflt - m_use.ru_majflt,
                          use.ru_nivcsw - m_use.ru_nivcsw, use.ru_nvcsw - m_use.ru_nvcsw,
                          double(queued - m_queued) / 1e6});
            m_use = use;
            m_queued = queued;
        }
        m_last = now;
        m_lastRan = ran;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    double m_lastRan = 0;
    std::vector<double> m_late;
    double m_onLateMs = 0;
    std::function<void(const TLateTick &)> m_onLate;
    rusage m_use{};
    long long m_queued = 0;
    std::vector<double> m_at;
    std::vector<double> m_ran;  // ms the thread ran between a tick and the one before
};

// The main thread's longest block from the call of `open` until `settled`
// holds (at most `ms`) and for a further 200 ms of turns of the event loop:
// the largest lateness of the probe, counted from before `open` runs.
// Negative when it did not settle. A block over 250 ms is printed with when
// it ended, unless `quiet`.
inline double Blocked(TLatenessProbe &probe, const std::function<void()> &open, const std::function<bool()> &settled,
                      int ms = 60000, bool quiet = false)
{
    probe.Start();
    open();
    const bool done = WaitFor(settled, ms);
    QElapsedTimer after;
    after.start();
    while (after.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    const std::vector<double> late = probe.Stop();
    const double worst = late.empty() ? 0 : *std::max_element(late.begin(), late.end());
    if (worst > 250 && !quiet)
        std::printf("  (a block of %.1f ms ended at %.3f s on the monotonic clock)\n", worst, probe.WorstAt());
    return done ? worst : -1;
}

// The main thread kept busy for `ms` milliseconds (no sleep: the thread runs
// on, as a long synchronous open does).
inline void BusyWait(double ms)
{
    QElapsedTimer t;
    t.start();
    volatile unsigned spin = 0;
    while (double(t.nsecsElapsed()) / 1e6 < ms)
        spin = spin + 1;
}

// The main thread kept busy until it has itself run `ms` milliseconds (a
// machine that keeps it off the processor meanwhile lengthens the wait,
// never shortens what it ran): a known cost read by the time the thread ran.
inline void BusyRun(double ms)
{
    auto ran = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
    };
    const double from = ran();
    while (ran() - from < ms) {
    }
}

// One reading of the self-test: a busy wait (or a sleep) of `ms` placed as
// `how` says, read through the probe: the worst lateness and the most the
// thread ran in one block.
struct TProbeReading {
    const char *how;
    double wait;
    double read;
    double ran;
    bool asleep = false;  // the thread slept: it was held that long but ran nothing of it
    bool Within(double fraction) const
    {
        const bool late = read >= wait * (1 - fraction) && read <= wait * (1 + fraction);
        return late && (asleep ? ran <= wait * fraction : ran >= wait * (1 - fraction) && ran <= wait * (1 + fraction));
    }
};

// Feeds the probe busy waits of 50, 300 and 1,000 ms in the three ways the
// big day meets a block: at the very call of an open (a synchronous open),
// a few turns of the event loop after the call (work the open queued), and
// in the middle of a long watched time (the live minute); and sleeps of the
// same lengths in the middle of a watched time (a block the machine makes,
// the thread kept off the processor), which must read as late but not run.
inline std::vector<TProbeReading> ProbeReadings()
{
    std::vector<TProbeReading> out;
    TLatenessProbe probe;
    for (const double wait : {50.0, 300.0, 1000.0}) {
        const double atCall = Blocked(probe, [wait] { BusyWait(wait); }, [] { return true; }, 60000, true);
        out.push_back({"at the call of the open", wait, atCall, probe.MostRun()});
        bool ran = false;
        const double queued = Blocked(
            probe,
            [&ran, wait] {
                QTimer::singleShot(20, [&ran, wait] {
                    BusyWait(wait);
                    ran = true;
                });
            },
            [&ran] { return ran; }, 60000, true);
        out.push_back({"queued by the open (20 ms later)", wait, queued, probe.MostRun()});
        for (const bool asleep : {false, true}) {
            probe.Start();
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 500)
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
            if (asleep)
                QThread::usleep((unsigned long)(wait * 1000));
            else
                BusyWait(wait);
            t.restart();
            while (t.elapsed() < 500)
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
            const std::vector<double> late = probe.Stop();
            out.push_back({asleep ? "asleep in the middle of 1 s watched" : "in the middle of 1 s watched", wait,
                           *std::max_element(late.begin(), late.end()), probe.MostRun(), asleep});
        }
    }
    return out;
}
