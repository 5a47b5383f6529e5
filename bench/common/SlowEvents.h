#pragma once
// What held the main thread: when BENCH_SLOW_EVENT_MS is set, an application
// that notes every event it delivers on the main thread (receiver class and
// its parents' classes, which for a timer name the timer's owner; event type;
// how deep in other deliveries; start and end on the monotonic clock) in a
// ring of the latest deliveries. Told by the lateness probe of a tick that
// came that many ms late, it prints what ran in the wait: the deliveries
// gathered by receiver and type, longest first. A block can be one long
// delivery or many short ones in one turn; this tells which. Unasked, it only
// delivers.
#include "LatenessProbe.h"

#include <QApplication>
#include <QEvent>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

class TSlowEventApplication : public QApplication
{
public:
    TSlowEventApplication(int &argc, char **argv)
        : QApplication(argc, argv), m_thresholdMs(qEnvironmentVariableIntValue("BENCH_SLOW_EVENT_MS"))
    {
    }

    int thresholdMs() const { return m_thresholdMs; }

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_thresholdMs <= 0 || receiver == nullptr || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        // Described before delivery: the receiver may be gone after.
        TDelivery d;
        d.type = int(event->type());
        d.depth = m_depth;
        d.cls[0] = receiver->metaObject()->className();
        if (const auto *timer = qobject_cast<const QTimer *>(receiver))
            d.interval = timer->interval();
        const QObject *p = receiver->parent();
        for (int i = 1; i < 5 && p != nullptr; ++i, p = p->parent())
            d.cls[i] = p->metaObject()->className();
        d.start = MonotonicSeconds();
        ++m_depth;
        m_open.push_back(d);
        const bool done = QApplication::notify(receiver, event);
        m_open.pop_back();
        --m_depth;
        d.end = MonotonicSeconds();
        m_ring[m_next++ % m_ring.size()] = d;
        return done;
    }

    // The deliveries that ended between `from` and `to`, gathered: outer
    // ones (depth 0) and those inside them apart.
    void PrintWait(const TLatenessProbe::TLateTick &t) const
    {
        const double from = t.from, to = t.to;
        struct TSum {
            double ms = 0;
            int count = 0;
        };
        std::map<std::string, TSum> sums;
        double outer = 0;
        const size_t n = std::min(m_next, m_ring.size());
        for (size_t k = 0; k < n; ++k) {
            const TDelivery &d = m_ring[(m_next - 1 - k) % m_ring.size()];
            if (d.end < from)
                break;
            if (d.end > to)
                continue;
            std::string key = "depth " + std::to_string(d.depth) + " type " + std::to_string(d.type) + " ";
            if (d.interval >= 0)
                key += "(a timer of " + std::to_string(d.interval) + " ms) ";
            for (int i = 0; i < 5 && d.cls[i] != nullptr; ++i)
                key += std::string(i ? " < " : "") + d.cls[i];
            TSum &s = sums[key];
            s.ms += (d.end - d.start) * 1000.0;
            ++s.count;
            if (d.depth == 0)
                outer += (d.end - d.start) * 1000.0;
        }
        std::vector<std::pair<std::string, TSum>> order(sums.begin(), sums.end());
        std::sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.second.ms > b.second.ms; });
        std::printf("  a block of %.1f ms ended at %.3f s: deliveries at depth 0 took %.1f ms of it; the thread ran %.1f ms, "
                    "%.1f in the kernel, %ld minor and %ld major page faults, taken off the processor %ld times, gave it up %ld "
                    "times, waited %.1f ms for a processor\n",
                    t.late, to, outer, t.ranMs, t.kernelMs, t.minorFaults, t.majorFaults, t.preempted, t.slept,
                    t.queuedMs);
        // Deliveries still running round the tick that told (a wait that
        // runs the event loop inside them): their time is not in the sums.
        for (const TDelivery &d : m_open) {
            std::printf("    open since %.3f s, depth %d type %d ", d.start, d.depth, d.type);
            for (int i = 0; i < 5 && d.cls[i] != nullptr; ++i)
                std::printf("%s%s", i ? " < " : "", d.cls[i]);
            std::printf("\n");
        }
        for (size_t i = 0; i < order.size() && i < 10; ++i)
            std::printf("    %6.1f ms in %5d: %s\n", order[i].second.ms, order[i].second.count, order[i].first.c_str());
    }

private:
    struct TDelivery {
        double start = 0;
        double end = 0;
        int depth = 0;
        int type = 0;
        int interval = -1;  // a timer's
        std::array<const char *, 5> cls{};
    };

    const int m_thresholdMs;
    int m_depth = 0;
    std::vector<TDelivery> m_open;
    size_t m_next = 0;
    std::array<TDelivery, 1 << 16> m_ring{};
};
