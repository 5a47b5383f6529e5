/*
 * Passes the selecting and opening of rows in JobList to the shared grid helpers.
 */
#include "frames/joblist/JobListFrameState.h"

void TJobListFrameState::SetCurrentGridRow(int gridRow)
{
    SelectGridRow(JobList, gridRow);
}

void TJobListFrameState::ExpandRow(int gridRow, bool expand)
{
    SetGridRowOpen(JobList, gridRow, expand, ExpandedRowHeight, defaultRowHeight);
}
