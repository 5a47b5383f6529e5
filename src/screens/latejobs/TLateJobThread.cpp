#include "screens/latejobs/TLateJobThread.h"

#include <QMetaObject>

#include <chrono>

TLateJobThread::TLateJobThread(std::function<void()> cycle, int firstMs, int periodMs)
    : m_cycle(std::move(cycle)), m_firstMs(firstMs), m_periodMs(periodMs), m_context(std::make_unique<QObject>())
{
    m_thread = std::thread([this] { Run(); });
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
    std::unique_lock lock(m_mutex);
    while (!m_terminate) {
        m_wake.wait_until(lock, due, [this] { return m_terminate || modified.load(); });
        if (m_terminate)
            break;
        m_cycleDone = false;
        ++cyclesPosted;
        QObject *context = m_context.get();
        QMetaObject::invokeMethod(
            context,
            [this] {
                m_cycle();
                ++cyclesRun;
                {
                    std::lock_guard done(m_mutex);
                    m_cycleDone = true;
                }
                m_wake.notify_all();
            },
            Qt::QueuedConnection);
        m_wake.wait(lock, [this] { return m_terminate || m_cycleDone; });
        if (m_terminate)
            break;
        due = Clock::now() + std::chrono::milliseconds(m_periodMs);
        modified.store(false);
    }
}
