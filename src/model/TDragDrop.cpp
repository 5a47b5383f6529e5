/*
 * Turns the keys kept by a drag or a stop-sequence row back into live job rows and stops. Nothing
 * found is cached: each look-up asks the job list handler again, and a job that has left the lists
 * comes back as null or is left out.
 */
#include "model/TDragDrop.h"

#include "model/TJobListHandler.h"

void SStop::Assign(const SStop &obj)
{
    book = obj.book;
    bday = obj.bday;
    stopid = obj.stopid;
    seq = obj.seq;
    stopno = obj.stopno;
}

TListJob *SStop::Job(const TJobListHandler &handler) const
{
    return handler.GetJob(book, bday);
}

TListJobStop *SStop::Stop(const TJobListHandler &handler) const
{
    TListJob *job = Job(handler);
    if (!job)
        return nullptr;
    // The remembered index is tried first, but counts only if the id there still matches; after
    // stops were inserted or reordered, the scan below finds the stop by id.
    if (stopno >= 0 && size_t(stopno) < job->stops.size() && job->stops[size_t(stopno)]
        && job->stops[size_t(stopno)]->stopid == stopid)
        return job->stops[size_t(stopno)].get();
    for (const auto &s : job->stops)
        if (s && s->stopid == stopid)
            return s.get();
    return nullptr;
}

QString TDragDrop::MimeType()
{
    return QStringLiteral("application/x-despatch-drag");
}

TDragDrop::TDragDrop()
{
    // The payload is empty because the format name alone marks the drag; the data travels in the
    // members.
    setData(MimeType(), QByteArray());
}

void TDragDrop::SetLj(const TListJob *job)
{
    ljKey = job ? TMultijob{job->book, job->bday} : TMultijob{};
}

void TDragDrop::SetStop(const TListJob *job, int index)
{
    stopKey = job ? TMultijob{job->book, job->bday} : TMultijob{};
    // Without a job the index becomes -1, which stop() rejects before it converts the index to an
    // unsigned type.
    stopIndex = job ? index : -1;
}

void TDragDrop::AddMultiple(const TListJob *job)
{
    if (job)
        multipleKeys.append(TMultijob{job->book, job->bday});
}

TListJob *TDragDrop::lj(const TJobListHandler &handler) const
{
    return handler.GetJob(ljKey.book, ljKey.bday);
}

TListJobStop *TDragDrop::stop(const TJobListHandler &handler) const
{
    const TListJob *job = handler.GetJob(stopKey.book, stopKey.bday);
    if (!job || stopIndex < 0 || size_t(stopIndex) >= job->stops.size())
        return nullptr;
    return job->stops[size_t(stopIndex)].get();
}

QList<TListJob *> TDragDrop::multiple(const TJobListHandler &handler) const
{
    QList<TListJob *> rows;
    for (const TMultijob &k : multipleKeys)
        if (TListJob *r = handler.GetJob(k.book, k.bday))
            rows.append(r);
    return rows;
}
