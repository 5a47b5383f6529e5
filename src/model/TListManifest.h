#pragma once
// A manifest as the manifest windows keep it with the live rows of its jobs:
// the manifest record and its own copies of the job rows, in manifest order
// (manseq). The copies belong to the manifest: its totals and legs are
// written on them.
#include "core/SharedRecords.h"
#include "model/TListJob.h"

#include <QList>

#include <memory>

class TListManifest {
public:
    tman man;
    QList<std::shared_ptr<TListJob>> jobs;

    // The position of the job (book, bday) in jobs, or -1.
    qsizetype IndexOf(int book, int bday) const
    {
        for (qsizetype i = 0; i < jobs.size(); ++i)
            if (jobs[i]->book == book && jobs[i]->bday == bday)
                return i;
        return -1;
    }
};
