/*
 * Keeps the run sheet as a tree of stops and their actions, and flattens it into the lines the
 * grid shows. The stops own the actions, while the display lines hold plain pointers into that
 * tree. A method that adds, removes or moves something must therefore rebuild the lines with
 * ConfigureDisplay before they are read again. The pre-allocated jobs have a separate list and
 * display, rebuilt in the same way.
 */
#include "screens/runsheets/TRunSheetLines.h"

#include "model/TListJob.h"

#include <algorithm>

namespace {

std::unique_ptr<TrsDisplayLine> Line(int type, void *object)
{
    auto l = std::make_unique<TrsDisplayLine>();
    l->Linetype = type;
    l->LineObject = object;
    return l;
}

} // namespace

void TRunSheetLines::ConfigureDisplay()
{
    // Stable, so stops with equal sequence numbers keep the order they had.
    std::stable_sort(stops.begin(), stops.end(),
                     [](const std::unique_ptr<TrsStop> &a, const std::unique_ptr<TrsStop> &b) {
                         return a->sequence < b->sequence;
                     });
    displayList.clear();
    for (const auto &s : stops) {
        displayList.push_back(Line(RsLineStop, s.get()));
        s->SortActions();
        // A collapsed stop adds its own line only, so line indexes shift whenever a stop opens or
        // closes.
        if (!s->expanded)
            continue;
        for (const auto &a : s->actionsList)
            displayList.push_back(Line(RsLineAction, a.get()));
    }
}

void TRunSheetLines::ConfigurepreAllocDisplay()
{
    preAllocatedDisplayList.clear();
    for (const auto &p : preAllocatedList)
        for (const auto &leg : p->actionsList)
            preAllocatedDisplayList.push_back(Line(RsLineLeg, leg.get()));
}

void TRunSheetLines::Clear()
{
    // The lines go first because they point into the stops.
    displayList.clear();
    stops.clear();
}

void TRunSheetLines::Load(std::vector<std::unique_ptr<TrsStop>> loaded)
{
    Clear();
    stops = std::move(loaded);
    ConfigureDisplay();
}

TrsStop *TRunSheetLines::AddJobStop(const TListJob &job)
{
    std::unique_ptr<TrsStop> s = MakeStopFromJob(job, int(displayList.size()));
    // Sorting moves the owning pointers, not the stop itself, so this address stays good after
    // ConfigureDisplay.
    TrsStop *raw = s.get();
    stops.push_back(std::move(s));
    ConfigureDisplay();
    return raw;
}

void TRunSheetLines::AddPreallocJob(const TListJob &job)
{
    preAllocatedList.push_back(MakePreallocFromJob(job));
    ConfigurepreAllocDisplay();
}

TrsDisplayLine *TRunSheetLines::LineAtRow(int gridRow) const
{
    // Grid row 1 is displayList[0]; row 0 and rows past the last line give null.
    if (gridRow < 1 || gridRow > int(displayList.size()))
        return nullptr;
    return displayList[size_t(gridRow - 1)].get();
}

TrsStop *TRunSheetLines::StopOfLine(int lineIndex) const
{
    // Walks back to the nearest stop line. With lines stop, action, action, stop, index 2 gives
    // the first stop. An index past the end counts as the last line; a negative one gives null.
    for (int i = std::min(lineIndex, int(displayList.size()) - 1); i >= 0; --i)
        if (displayList[size_t(i)]->Linetype == RsLineStop)
            return static_cast<TrsStop *>(displayList[size_t(i)]->LineObject);
    return nullptr;
}

int TRunSheetLines::StopNumber(int lineIndex) const
{
    // Counts the stop lines up to and including this one: for stop, action, stop, index 1 gives 1
    // and index 2 gives 2.
    int n = 0;
    for (int i = 0; i <= lineIndex && i < int(displayList.size()); ++i)
        if (displayList[size_t(i)]->Linetype == RsLineStop)
            ++n;
    return n;
}

int TRunSheetLines::IndexOfStop(const TrsStop *stop) const
{
    for (size_t i = 0; i < stops.size(); ++i)
        if (stops[i].get() == stop)
            return int(i);
    return -1;
}

void TRunSheetLines::ToggleExpanded(int lineIndex)
{
    if (TrsStop *s = StopOfLine(lineIndex))
        s->expanded = !s->expanded;
    ConfigureDisplay();
}

void TRunSheetLines::DeleteStop(int lineIndex)
{
    if (lineIndex < 0 || lineIndex >= int(displayList.size()) || displayList[size_t(lineIndex)]->Linetype != RsLineStop)
        return;
    // The stop is looked up by address, since action lines make line indexes differ from indexes
    // in stops.
    const int i = IndexOfStop(static_cast<TrsStop *>(displayList[size_t(lineIndex)]->LineObject));
    if (i >= 0)
        stops.erase(stops.begin() + i);
    ConfigureDisplay();
}

bool TRunSheetLines::DropLine(int lineType, const void *lineObject, int gridRow)
{
    if (lineType != RsLineAction || !lineObject)
        return false;
    // The dragged action's line and the target, both before anything moves.
    int from = -1;
    // The dragged pointer is only compared here, so an object no longer on display is refused
    // before it is used.
    for (size_t i = 0; i < displayList.size(); ++i)
        if (displayList[i]->Linetype == lineType && displayList[i]->LineObject == lineObject) {
            from = int(i);
            break;
        }
    const TrsDisplayLine *target = LineAtRow(gridRow);
    if (from < 0 || !target || target->LineObject == lineObject)
        return false;
    TrsStop *source = StopOfLine(from);
    TrsStop *dest = StopOfLine(gridRow - 1);
    if (!source || !dest)
        return false;
    TrsActionPtr moved = source->Detach(static_cast<const TrsAction *>(lineObject));
    if (!moved)
        return false;
    // Sorted first, because the renumbering below goes by position in the list.
    dest->SortActions();
    auto &list = dest->actionsList;
    if (target->Linetype == RsLineAction) {
        const auto *after = static_cast<const TrsAction *>(target->LineObject);
        auto it = std::find_if(list.begin(), list.end(), [after](const TrsActionPtr &a) { return a.get() == after; });
        if (it == list.end())
            it = list.end() - 1;
        // Makes room after the target: dropped on the first of 0, 1, 2, the later two become 2 and
        // 3 and the moved action takes 1.
        for (auto rest = it + 1; rest != list.end(); ++rest)
            ++(*rest)->sequence;
        moved->stopSequence = after->stopSequence;
        moved->sequence = after->sequence + 1;
        list.insert(it + 1, std::move(moved));
    } else {
        // Dropped on the stop line, the action goes first: before 4, 5 it takes 4 and the others
        // become 5 and 6. The stop is opened so that the action shows.
        moved->stopSequence = dest->sequence;
        moved->sequence = list.empty() ? 0 : list.front()->sequence;
        for (auto &a : list)
            ++a->sequence;
        list.insert(list.begin(), std::move(moved));
        dest->expanded = true;
    }
    ConfigureDisplay();
    return true;
}
