/*
 * Shows one or two dialogs that share the same percent and move variables, turns the last answer
 * into a move or split command, and hands its result, the job number and the reason to
 * SayIfRefused.
 */
#include "frames/joblist/JobSplitSteps.h"

#include "commands/DespatchCommands.h"
#include "commands/ScreenServices.h"
#include "core/Globals.h"
#include "frames/joblist/ActionRefusals.h"
#include "model/TListJob.h"

void SplitJobCopy(TListJob *copy, QPoint at, bool advancedSplits)
{
    int percent = 0;
    bool move = false;
    const int d = ScreenServices.SplitJobDialog(at, copy, percent, move, QString(), 0);
    if (d <= 0 || d == copy->drno)
        return;
    QString why;
    if (move) {
        SayIfRefused(DCMoveJob(d, copy, &why), copy->book, QStringLiteral("moved"), why);
        return;
    }
    // No command has gone out yet, so an answer of 0 or less here drops the first choice d as
    // well.
    if (AdvancedSplit) {
        const int a = ScreenServices.AdvancedSplitDialog(at, copy, percent, move, QString::number(d), d);
        if (a <= 0)
            return;
        if (move)
            SayIfRefused(DCMoveJob(a, copy, &why), copy->book, QStringLiteral("moved"), why);
        else if (advancedSplits)
            SayIfRefused(DCSplitJob(a, copy, percent, &why), copy->book, QStringLiteral("split"), why);
        return;
    }
    SayIfRefused(DCSplitJob(d, copy, percent, &why), copy->book, QStringLiteral("split"), why);
}
