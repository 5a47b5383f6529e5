#include "screens/latejobs/TLateJobThread.h"

#include <QSocketNotifier>

#include <algorithm>
#include <chrono>
#include <cstdint>

#include <sys/eventfd.h>
#include <unistd.h>

TLateJobThread::TLateJobThread(std::function<void()> cycle, int firstMs, int periodMs, int changeGapMs)
    : TLateJobThread(
          [cycle = std::move(cycle)](TCycleDone done) {
              cycle();
              done();
          },
          firstMs, periodMs, changeGapMs)
{
}

TLateJobThread::TLateJobThread(std::function<void(TCycleDone)> cycle, int firstMs, int periodMs, int changeGapMs)
    : m_cycle(std::move(cycle)), m_firstMs(firstMs), m_periodMs(periodMs), m_changeGapMs(std::max(0, changeGapMs))
{
    // Without a descriptor (none left to the process) nothing could wake the
    // main thread: the timer does not start, and only the cycles the
    // despatcher starts run.
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd < 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(qintptr(m_wakeFd), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { RunHandedCycle(); });
    m_thread = std::thread([this] { Run(); });
}

void TLateJobThread::RunHandedCycle()
{
    std::uint64_t count;
    [[maybe_unused]] const auto read = ::read(m_wakeFd, &count, sizeof count);
    {
        std::lock_guard lock(m_mutex);
        if (!m_cycleHanded || m_terminate)
            return;
        m_cycleHanded = false;
    }
    m_cycle([this] { CycleDone(); });
}

void TLateJobThread::CycleDone()
{
    ++cyclesRun;
    {
        std::lock_guard done(m_mutex);
        m_cycleDone = true;
    }
    m_wake.notify_all();
}

TLateJobThread::~TLateJobThread()
{
    {
        std::lock_guard lock(m_mutex);
        m_terminate = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    // The thread has ended: nothing writes the descriptor any more, and a
    // cycle handed over but not yet run is dropped with it.
    m_notifier.reset();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void TLateJobThread::SetModified()
{
    {
        std::lock_guard lock(m_mutex);
        modified.store(true);
    }
    m_wake.notify_all();
}

void TLateJobThread::Run()
{
    using Clock = std::chrono::steady_clock;
    auto due = Clock::now() + std::chrono::milliseconds(m_firstMs);
    bool cycled = false;
    Clock::time_point lastEnd;
    std::unique_lock lock(m_mutex);
    while (!m_terminate) {
        m_wake.wait_until(lock, due, [this] { return m_terminate || modified.load(); });
        if (m_terminate)
            break;
        // Woken by a change soon after a cycle: the rest of the burst joins it.
        if (cycled && Clock::now() < due) {
            const auto earliest = lastEnd + std::chrono::milliseconds(m_changeGapMs);
            if (earliest > due)
                m_wake.wait_until(lock, due, [this] { return m_terminate; });
            else if (Clock::now() < earliest)
                m_wake.wait_until(lock, earliest, [this] { return m_terminate; });
            if (m_terminate)
                break;
        }
        // Cleared before the cycle: a change from now on makes another one.
        modified.store(false);
        m_cycleDone = false;
        m_cycleHanded = true;
        ++cyclesPosted;
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_wakeFd, &one, sizeof one);
        m_wake.wait(lock, [this] { return m_terminate || m_cycleDone; });
        if (m_terminate)
            break;
        cycled = true;
        lastEnd = Clock::now();
        due = lastEnd + std::chrono::milliseconds(m_periodMs);
    }
}
