#pragma once
// Frame hooks that the job-list frames answer alike. Each is a template over
// the frame class and uses only the members the list frames share by name
// (JobList, DateTimePicker, dontUpdate, RefreshAdvancedWork); a frame's
// static hook forwards to it.
#include "core/DateHelpers.h"
#include "core/Preferences.h"
#include "frames/joblist/ColumnChooser.h"
#include "frames/joblist/JobListView.h"

#include <QAbstractItemView>
#include <QDateEdit>
#include <QTableView>
#include <QToolButton>
#include <QWidget>
#include <QObject>

// The hook "refresh": repaints the grid.
template <class Frame>
bool JobListRefreshHook(QObject *obj)
{
    if (auto *f = qobject_cast<Frame *>(obj))
        f->JobList->viewport()->update();
    return true;
}

// The hook "date change": the date box takes the day without reacting to
// it, then the list takes its advanced work again.
template <class Frame>
bool JobListDateChangeHook(QObject *obj, TDateTime date)
{
    auto *f = qobject_cast<Frame *>(obj);
    if (!f)
        return true;
    const bool was = f->dontUpdate;
    f->dontUpdate = true;
    f->DateTimePicker->setDate(ToQDate(DateOf(date)));
    f->dontUpdate = was;
    f->RefreshAdvancedWork();
    return true;
}

// A double click on the selected row (the row last clicked): an opened row
// closes with its toolbar; a job row opens and, when no toolbar shows, the
// toolbar appears over it and the job is shown and recommended. Uses the
// frame's ExpandRow, ShowJobKey and Recommend (a frame befriends this).
template <class Frame>
void JobListRowDoubleClick(Frame &f)
{
    const int cur = f.CurrentGridRow();
    if (cur != f.oldUnallocRow || cur < 1)
        return;
    if (f.JobList->rowHeight(cur - 1) == ExpandedRowHeight) {
        f.ShowToolbar(false, false);
        f.ExpandRow(cur, false);
        return;
    }
    const SJob *p = f.RowAt(cur);
    if (p && !p->group)
        f.ExpandRow(cur, true);
    if (p && !f.ToolbarShown() && cur - 1 < int(f.allocatedList.size()) && !p->group) {
        const int book = p->book, bday = p->bday;
        f.ShowToolbar(true, false);
        f.ShowJobKey(book, bday);
        f.Recommend(book, bday);
    }
}

// The part of ShowToolbar the list frames share: the futile button follows
// its setting and the toolbar takes its size; with no selected row, or when
// hiding, the toolbar hides (on losing focus an opened row closes unless
// PrefLeaveAddressExpanded). Answers the selected grid row the toolbar is to
// be placed over, or 0 when it was hidden.
template <class Frame>
int JobListToolbarRow(Frame &f, bool vis, bool loosefocus)
{
    f.SpeedButton18->setVisible(PrefEnableFutile);
    f.ControlPanel->adjustSize();
    const int sel = f.CurrentGridRow();
    if (sel <= 0) {
        f.ControlPanel->hide();
        return 0;
    }
    if (!vis) {
        f.ControlPanel->hide();
        if (loosefocus && f.JobList->rowHeight(sel - 1) != f.defaultRowHeight && !PrefLeaveAddressExpanded)
            f.ExpandRow(sel, false);
        return 0;
    }
    return sel;
}

// The "Columns" chooser of a list frame on its column table: a change fixes
// the active columns and repaints; no change while the frame is not yet
// taking them (processExits false).
template <class Frame>
TColumnChooser *MakeColumnChooser(Frame *f)
{
    return new TColumnChooser(
        f->LMDButton7, f->JobList, &f->columns, &f->activecolumns,
        [f] {
            f->FixActiveColumns();
            f->JobList->viewport()->update();
        },
        [f] { return f->processExits; });
}
