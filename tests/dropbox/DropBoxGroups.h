#pragma once
// The caption of the group a job's row sits under in a drop box ("" when the
// job is not listed).
#include "frames/dropbox/TframeDropBox.h"

#include <QString>

inline QString DropBoxGroupOf(const TframeDropBox &frame, int book)
{
    QString group;
    for (const SJob &r : frame.joblist) {
        if (r.group)
            group = r.caption;
        else if (r.book == book)
            return group;
    }
    return QString();
}
