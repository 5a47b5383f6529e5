#include "screens/latejobs/TLateJobThread.h"

#include <QMetaObject>

#include <algorithm>
#include <chrono>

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
    : m_cycle(std::move(cycle)), m_firstMs(firstMs), m_periodMs(periodMs), m_changeGapMs(std::max(0, changeGapMs)),
      m_context(std::make_unique<QObject>())
{
    m_thread = std::thread([this] { Run(); });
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
    m_context.reset();  // drops a cycle posted but not yet run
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
        ++cyclesPosted;
        QObject *context = m_context.get();
        QMetaObject::invokeMethod(
            context,
            [this] { m_cycle([this] { CycleDone(); }); },
            Qt::QueuedConnection);
        m_wake.wait(lock, [this] { return m_terminate || m_cycleDone; });
        if (m_terminate)
            break;
        cycled = true;
        lastEnd = Clock::now();
        due = lastEnd + std::chrono::milliseconds(m_periodMs);
    }
}
