#include "frames/joblist/JobSplitSteps.h"

#include "commands/DespatchCommands.h"
#include "commands/ScreenServices.h"
#include "core/Globals.h"
#include "model/TListJob.h"

void SplitJobCopy(TListJob *copy, QPoint at, bool advancedSplits)
{
    int percent = 0;
    bool move = false;
    const int d = ScreenServices.SplitJobDialog(at, copy, percent, move, QString(), 0);
    if (d <= 0 || d == copy->drno)
        return;
    if (move) {
        DCMoveJob(d, copy);
        return;
    }
    if (AdvancedSplit) {
        const int a = ScreenServices.AdvancedSplitDialog(at, copy, percent, move, QString::number(d), d);
        if (a <= 0)
            return;
        if (move)
            DCMoveJob(a, copy);
        else if (advancedSplits)
            DCSplitJob(a, copy, percent);
        return;
    }
    DCSplitJob(d, copy, percent);
}
