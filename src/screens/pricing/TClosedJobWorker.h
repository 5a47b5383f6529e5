#pragma once
// One reader of closed dockets for the pricing summary: a thread with a
// request link of its own (made on the thread, without the despatcher's
// session) that pages through the docket file of "qivpisam" for a span of
// days, 200 records a page, and hands the span's rows to its window on the
// main thread, waiting until the window took them (and maybe gave it the
// next span) or until it is asked to stop.
//
// The worker touches only its link, its rows, its span and `newDates`; the
// window's lists, dates and the driver list belong to the main thread.
// Freeing a worker stops it and waits for its end; a hand-over it posted but
// the main thread has not run yet then changes nothing.
#include "core/DateHelpers.h"
#include "model/OwnedList.h"
#include "model/TListJob.h"

#include <QThread>

#include <functional>
#include <memory>

class TFQivP;

class TClosedJobWorker : public QThread
{
public:
    // What the main thread runs for a hand-over: takes the rows and, when
    // days are left, sets the next span and `newDates`.
    using THandOver = std::function<void(TClosedJobWorker &)>;

    TClosedJobWorker(TDateTime from, TDateTime to, bool usePodTime, THandOver handOver);
    ~TClosedJobWorker() override;

    // Asks the worker to stop and wakes a hand-over it waits on; does not
    // wait for its end.
    void Terminate();
    bool Terminated() const;

    // The span being read ("ddmmyyyy"), the rows read for it, and whether the
    // last hand-over gave another span. Written by the main thread only
    // inside a hand-over.
    TDateTime fromDate = 0;
    TDateTime ToDate = 0;
    TOwnedList<TListJob> joblist;
    bool newDates = false;
    // Pages read that ended the span early (a failed send, no section or a
    // status other than "Success" before the end of the range).
    int failedPages = 0;

protected:
    void run() override;

private:
    struct Shared;
    void ReadSpan(TFQivP &link);
    // Posts the hand-over to the main thread and waits for it or for a stop.
    void HandOver();

    bool m_usePodTime;
    THandOver m_handOver;
    std::shared_ptr<Shared> m_shared;
};
