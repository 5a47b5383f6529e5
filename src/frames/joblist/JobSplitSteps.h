#pragma once
// The Split button's steps that the allocated and all-allocated lists take
// alike, on the frame's copy of the job (CopyOf), never on the list's row.
#include <QPoint>

class TListJob;

// The split dialog at a screen point: no driver, or the job's own driver,
// does nothing; a move moves the job to the chosen driver. With
// AdvancedSplit the advanced split dialog follows: its move moves the job to
// its driver, and with `advancedSplits` its driver otherwise takes the
// split. Without AdvancedSplit the chosen driver takes the split.
void SplitJobCopy(TListJob *copy, QPoint at, bool advancedSplits);
