/*
 * Plots queued passes from the front, with Start, Finish and a zero-interval timer all going
 * through RunSlice. Each pass holds job keys rather than pointers, so jobs may go between slices,
 * and its own index of the next key. The timer is rearmed only while a pass is left.
 */
#include "screens/map/MapPlotPasses.h"

#include "core/TurnSlice.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"

TMapPlotPasses::TMapPlotPasses(Host host) : m_host(std::move(host))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { RunSlice(sliceNs); });
}

void TMapPlotPasses::Start(Kind kind, const TPlotOptions &options, TDateTime now)
{
    if (!JobListHandler)
        return;
    Pass pass{kind, options, now, {}, 0};
    const auto &rows = JobListHandler->_activeJobList;
    pass.keys.reserve(rows.size());
    for (const auto &row : rows)
        pass.keys.emplace_back(row->book, row->bday);
    m_passes.push_back(std::move(pass));
    if (m_passes.size() == 1)
        RunSlice(sliceNs);
}

void TMapPlotPasses::Finish()
{
    RunSlice(-1);
}

void TMapPlotPasses::Stop()
{
    m_passes.clear();
    m_timer.stop();
}

void TMapPlotPasses::RunSlice(qint64 budgetNs)
{
    // Finish may come while a timeout is pending; the timer is armed again at the end only if work
    // remains.
    m_timer.stop();
    if (m_passes.empty())
        return;
    ++m_slices;
    // The turn's other slices count too (core/TurnSlice.h); at least one
    // job a slice.
    TTurnSlice slice(budgetNs);
    if (m_host.sliceBegins)
        m_host.sliceBegins();
    while (!m_passes.empty()) {
        Pass &pass = m_passes.front();
        while (pass.next < pass.keys.size()) {
            if (slice.Over())
                break;
            const auto [book, bday] = pass.keys[pass.next++];
            if (const TListJob *job = JobListHandler ? JobListHandler->GetActiveJob(book, bday) : nullptr)
                m_host.plot(pass.kind, *job, pass.options, pass.now);
        }
        // Out of time mid-pass: with 5 keys and next at 3, the pass stays in front and the
        // following slice resumes at the fourth key.
        if (pass.next < pass.keys.size())
            break;
        m_passes.pop_front();
    }
    if (m_host.sliceEnds)
        m_host.sliceEnds();
    if (!m_passes.empty())
        m_timer.start();
}
