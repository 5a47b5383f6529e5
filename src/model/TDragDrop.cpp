#include "model/TDragDrop.h"

#include "model/TJobListHandler.h"

void SStop::Assign(const SStop &obj)
{
    job = obj.job;
    stop = obj.stop;
    seq = obj.seq;
    stopno = obj.stopno;
}

QString TDragDrop::MimeType()
{
    return QStringLiteral("application/x-despatch-drag");
}

TDragDrop::TDragDrop()
{
    setData(MimeType(), QByteArray());
}

void TDragDrop::SetLj(const TListJob *job)
{
    ljKey = job ? TMultijob{job->book, job->bday} : TMultijob{};
}

void TDragDrop::SetStop(const TListJob *job, int index)
{
    stopKey = job ? TMultijob{job->book, job->bday} : TMultijob{};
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
