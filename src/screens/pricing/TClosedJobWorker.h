#pragma once
// One reader of closed dockets for the pricing summary: a thread with a
// request link of its own (made on the thread, without the despatcher's
// session, to the server address and request port copied when the worker is
// made, on the main thread) that pages through the docket file of "qivpisam" for a span of
// days, 200 records a page, and hands the span's rows to its window on the
// main thread, waiting until the window took them (and maybe gave it the
// next span) or until it is asked to stop. Once it has ended it tells the
// main thread too, so the window builds its list as soon as the last reader
// is done rather than at its watcher's next tick.
//
// The worker touches only its link, its rows, its span and `newDates`; the
// window's lists, dates and the driver list belong to the main thread.
// Freeing a worker stops it and waits for its end; a hand-over it posted but
// the main thread has not run yet then changes nothing.
#include "core/DateHelpers.h"
#include "model/OwnedList.h"
#include "model/TListJob.h"

#include <QString>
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
    // What the main thread runs once the worker has ended (Finished() is
    // true); not run when the worker was freed first.
    using TEnded = std::function<void()>;

    TClosedJobWorker(TDateTime from, TDateTime to, bool usePodTime, THandOver handOver, TEnded ended = TEnded());
    ~TClosedJobWorker() override;

    // Asks the worker to stop and wakes a hand-over it waits on; does not
    // wait for its end.
    void Terminate();
    bool Terminated() const;
    // True once the worker has ended its work: its rows, span,
    // `failedPages` and `failedReason` are final and may be read. (QThread::isFinished() says
    // the same a little later, but orders the worker's writes only inside Qt,
    // where the thread checker cannot see it.)
    bool Finished() const;

    // The span being read ("ddmmyyyy"), the rows read for it, and whether the
    // last hand-over gave another span. Written by the main thread only
    // inside a hand-over, which may take the rows (they are the worker's
    // until then, and are not looked at again).
    TDateTime fromDate = 0;
    TDateTime ToDate = 0;
    TOwnedList<TListJob> joblist;
    bool newDates = false;
    // Pages that ended the span early, judged as core/KeyedSearch.h says: a
    // failed send (no reply), a reply without its `docket` section, a
    // command "ERROR" or a status saying the read failed ("ERROR",
    // "FAILURE", ...). Another status is the range's normal end and is not
    // counted. `failedReason`: why the first of them failed.
    int failedPages = 0;
    QString failedReason;

protected:
    void run() override;

private:
    struct Shared;
    void ReadSpan(TFQivP &link);
    // Posts the hand-over to the main thread and waits for it or for a stop.
    void HandOver();
    // Posts `call` to the main thread's queue.
    static void PostToMainThread(std::function<void()> call);

    bool m_usePodTime;
    THandOver m_handOver;
    TEnded m_ended;
    QString m_server;
    int m_port;  // -1 when the console's port is not a number: no connection
    std::shared_ptr<Shared> m_shared;
};
