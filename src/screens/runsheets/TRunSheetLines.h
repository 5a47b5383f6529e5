#pragma once
// The run sheet on screen and the pre-allocated jobs, with the lines of the
// two grids: the run-sheet grid shows a band per stop followed, when the
// stop is expanded, by its actions in sequence order; the pre-allocation
// grid one line per leg of every pre-allocated job. Grid row N + 1 shows
// line N (row 0 is the heading). The lines point at stops, actions and legs
// that this object owns.
#include "model/RunSheetRecords.h"

#include <memory>
#include <vector>

class TRunSheetLines {
public:
    std::vector<std::unique_ptr<TrsStop>> stops;
    std::vector<std::unique_ptr<TrsDisplayLine>> displayList;
    std::vector<std::unique_ptr<TrsPreallocJob>> preAllocatedList;
    std::vector<std::unique_ptr<TrsDisplayLine>> preAllocatedDisplayList;

    // Rebuilds the run-sheet lines: stops by ascending sequence (equal ones
    // in the order they came), each stop's actions by ascending sequence.
    void ConfigureDisplay();
    // Rebuilds the pre-allocation lines.
    void ConfigurepreAllocDisplay();

    // Empties the run sheet (stops and lines).
    void Clear();
    // Replaces the run sheet by loaded stops.
    void Load(std::vector<std::unique_ptr<TrsStop>> loaded);
    // Appends the stop made from a dropped job.
    TrsStop *AddJobStop(const TListJob &job);
    // Appends a pre-allocated job made from a dropped job.
    void AddPreallocJob(const TListJob &job);

    // The line at a grid row (null for the heading and beyond the lines).
    TrsDisplayLine *LineAtRow(int gridRow) const;
    // The stop a line belongs to: its own, or the nearest stop line above
    // an action line (null when none).
    TrsStop *StopOfLine(int lineIndex) const;
    // The number of a stop line, counting stop lines from the top from 1.
    int StopNumber(int lineIndex) const;
    // Toggles `expanded` of the stop of a line.
    void ToggleExpanded(int lineIndex);
    // Deletes the stop of a stop line with its actions.
    void DeleteStop(int lineIndex);

    // A line of the run-sheet grid (type and object) dropped on a grid row:
    // an action dropped on an action line goes after it in that line's stop
    // (the actions after it move one on); on a stop line it goes first in
    // that stop, which is expanded. Anything else (itself, the heading,
    // below the last row, a stop line dragged) changes nothing. Answers
    // whether the run sheet changed.
    bool DropLine(int lineType, const void *lineObject, int gridRow);

    // Height of a grid row of a line.
    static int RowHeight(const TrsDisplayLine &line) { return line.Linetype == RsLineStop ? 28 : 20; }

private:
    int IndexOfStop(const TrsStop *stop) const;
};
