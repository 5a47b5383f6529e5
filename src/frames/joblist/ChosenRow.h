#pragma once
// A job list's chosen row, the page and the row strip: one rule for every
// list (unallocated, allocated, all-allocated, completed, drop box, and the
// driver details window's allocated list).
//
// The despatcher chooses a row with the mouse or with the keys (Up, Down,
// PgUp, PgDn, Home, End; a typed character no list key takes chooses none);
// either way the list opens the row as a click does: the page (the main
// window's job details) shows its job and an open strip moves under it. So the strip, the list's keys and the
// page's menus act on one job, the one the despatcher reads. Around that:
//   * the page given another job (another list, the job search, a drag):
//     a job row chosen here on another job is chosen no more, its strip
//     closes with it: at most one strip is open, on the page's job; and the
//     list forgets the job its strip and keys acted on last (a key such as
//     "q" acts on that job: it would act on a job neither the list nor the
//     page shows);
//   * the frame losing the focus to another control of its window closes
//     its strip (a pop-up menu or another window taking the focus does not);
//     the grid taking it back reopens the strip only over the page's job,
//     and chooses no row by itself (a row chosen on another job is chosen no
//     more unless a click brings the focus, which chooses its own row);
//   * a row chosen no more leaves the despatcher's place on its job: the
//     keys that move the choice (Up, Down, PgUp, PgDn) go on from that job's
//     row, so coming back to the list and pressing Down opens the row after
//     it (TJobGrid::SetPlace);
//   * the rows reset, re-sorted or regrouped under the strip: it is placed
//     again from the chosen row as the grid now shows it (at the end of the
//     turn, once the list has chosen its row again by its job).
// A list without a main window (the driver details window's) has no page:
// its chosen row and strip simply go together.
//
// No loops: showing the page is never a choice of a row (a row chosen by
// the list itself, after a change or a pushed list, opens nothing here), and
// a pushed change that keeps the chosen job shows the page nothing again.
#include "frames/joblist/JobGrid.h"
#include "frames/joblist/JobListView.h"
#include "model/TJobKey.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class TFQivDespatch;

// What a list gives the rule.
struct TChosenRowHost {
    TJobListModel *model = nullptr;  // the rows as the grid shows them
    QWidget *frame = nullptr;        // the list's frame
    QWidget *strip = nullptr;        // its row strip (none for a list without)
    // The list's click: opens the grid's chosen row, shows its job on the
    // page, places the strip under it.
    std::function<void()> open;
    // The list chooses no row: the opened row closes, the strip hides.
    std::function<void()> chooseNone;
    // The list forgets the job its strip and keys acted on last.
    std::function<void()> forget;
    // Shows and places the strip on the chosen row, or hides it (`focus`:
    // the list gains or loses the focus).
    std::function<void(bool shown, bool focus)> showStrip;
    // The frame left (the strip is hidden first): the list's own clearing.
    std::function<void()> exit;
};

// The frame owns its rule and ends it before anything of the frame goes
// (declared after every other member): no focus change nor page change
// reaches a frame being taken down.
class TChosenRowRule : public QObject
{
public:
    TChosenRowRule(TJobGrid *grid, TChosenRowHost host);
    // The main window whose page the list agrees with (none: no page).
    void SetPage(TFQivDespatch *main);
    // The job of the row the grid shows chosen: none for no row or a
    // heading (`heading` tells which).
    TJobKey Chosen(bool *heading = nullptr) const;

private:
    void NoteChosen(const QModelIndex &current);
    int PlaceRow() const;
    void PageChanged();
    void FocusIn(Qt::FocusReason reason);
    void FocusChanged(QWidget *old, QWidget *now);
    void PlaceStripSoon();
    void PlaceStrip();
    bool eventFilter(QObject *watched, QEvent *event) override;

    TJobGrid *m_grid;
    TChosenRowHost m_host;
    QPointer<TFQivDespatch> m_main;
    QMetaObject::Connection m_pageConnection;
    TJobKey m_chosen;        // the chosen row's job (none for none or a heading)
    bool m_heading = false;  // the chosen row is a heading
    TJobKey m_place;         // the job of the job row chosen last
    bool m_placing = false;  // a placement of the strip waits for the end of the turn
};

// The job a list frame's strip and keys acted on last, forgotten: the
// unallocated list keeps it by key (lastJob), the lists of one design by
// book and day (TJobListFrameState).
template <class Frame>
void ForgetLastJob(Frame *f)
{
    if constexpr (requires { f->lastJob = TJobKey{}; })
        f->lastJob = TJobKey{};
    else
        f->lastBook = f->lastBday = 0;
}

// The rule of a list frame with a row strip, by the members those frames
// share: its click handler JobListClick, ChooseNoRow, ShowToolbar, its
// model, its strip ControlPanel and its last job; `exit` is its own
// clearing on the frame's exit.
template <class Frame>
std::unique_ptr<TChosenRowRule> StripListRule(Frame *f, TJobGrid *grid, std::function<void()> exit = {})
{
    TChosenRowHost host;
    host.model = f->model;
    host.frame = f;
    host.strip = f->ControlPanel;
    host.open = [f] { f->JobListClick(); };
    host.chooseNone = [f] { f->ChooseNoRow(); };
    host.forget = [f] { ForgetLastJob(f); };
    host.showStrip = [f](bool shown, bool focus) { f->ShowToolbar(shown, focus); };
    host.exit = std::move(exit);
    return std::make_unique<TChosenRowRule>(grid, std::move(host));
}
