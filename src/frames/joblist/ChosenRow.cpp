#include "frames/joblist/ChosenRow.h"

#include "frames/joblist/PageChoice.h"
#include "shell/TFQivDespatch.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTimer>

TChosenRowRule::TChosenRowRule(TJobGrid *grid, TChosenRowHost host)
    : m_grid(grid), m_host(std::move(host))
{
    // The despatcher's own choice opens the row as a click does.
    connect(grid, &TJobGrid::RowChosenByHand, this, [this] {
        if (m_host.open)
            m_host.open();
    });
    // The chosen row's job, noted as the grid shows it (a list's rows may
    // change before its grid hears of them).
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { NoteChosen(current); });
    // The rows reset, re-sorted, regrouped: the strip is placed again.
    QAbstractItemModel *model = grid->model();
    const auto changed = [this] {
        NoteChosen(m_grid->currentIndex());
        PlaceStripSoon();
    };
    connect(model, &QAbstractItemModel::modelReset, this, changed);
    connect(model, &QAbstractItemModel::layoutChanged, this, changed);
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] { PlaceStripSoon(); });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { PlaceStripSoon(); });
    connect(model, &QAbstractItemModel::rowsMoved, this, [this] { PlaceStripSoon(); });
    connect(grid->verticalHeader(), &QHeaderView::sectionResized, this, [this] { PlaceStripSoon(); });
    connect(qApp, &QApplication::focusChanged, this, &TChosenRowRule::FocusChanged);
    grid->installEventFilter(this);
    grid->SetPlace([rule = QPointer<TChosenRowRule>(this)] { return rule ? rule->PlaceRow() : 0; });
    NoteChosen(grid->currentIndex());
}

void TChosenRowRule::SetPage(TFQivDespatch *main)
{
    if (m_main == main)
        return;
    disconnect(m_pageConnection);
    m_main = main;
    if (main)
        m_pageConnection = connect(main, &TFQivDespatch::PageJobChanged, this, &TChosenRowRule::PageChanged);
}

TJobKey TChosenRowRule::Chosen(bool *heading) const
{
    if (heading)
        *heading = m_heading;
    return m_chosen;
}

void TChosenRowRule::NoteChosen(const QModelIndex &current)
{
    const SJob *row = current.isValid() && m_host.model ? m_host.model->RowAt(current.row()) : nullptr;
    m_heading = row && row->group;
    m_chosen = row && !row->group ? row->Key() : TJobKey{};
    if (m_chosen.IsSet())
        m_place = m_chosen;
}

int TChosenRowRule::PlaceRow() const
{
    if (!m_place.IsSet() || !m_host.model)
        return 0;
    for (int r = 0; r < m_host.model->rowCount(); ++r)
        if (const SJob *row = m_host.model->RowAt(r); row && !row->group && row->Key() == m_place)
            return r + 1;
    return 0;
}

void TChosenRowRule::PageChanged()
{
    // The page shows the chosen row's job: nothing changes.
    if (m_chosen.IsSet() && AgreesWithPage(m_main, m_chosen))
        return;
    // Otherwise a job row chosen on another job is chosen no more, and the
    // job the list acted on last is forgotten with it.
    if (m_chosen.IsSet() && m_host.chooseNone)
        m_host.chooseNone();
    if (m_host.forget)
        m_host.forget();
}

void TChosenRowRule::FocusIn(Qt::FocusReason reason)
{
    // The strip reopens only over the page's job; a row chosen on another
    // job is chosen no more, unless a click brings the focus (it chooses its
    // own row).
    if (AgreesWithPage(m_main, m_chosen)) {
        if (m_host.strip && m_host.showStrip)
            m_host.showStrip(true, true);
    } else if (reason != Qt::MouseFocusReason) {
        if (m_host.chooseNone)
            m_host.chooseNone();
        if (m_host.forget)
            m_host.forget();
    }
}

void TChosenRowRule::FocusChanged(QWidget *old, QWidget *now)
{
    // The frame's exit: the focus goes from the frame to another control of
    // its window (not to a pop-up menu nor to another window).
    QWidget *frame = m_host.frame;
    if (!frame || !old || !now || now->window() != frame->window())
        return;
    if (!(old == frame || frame->isAncestorOf(old)) || now == frame || frame->isAncestorOf(now))
        return;
    if (m_host.strip && m_host.showStrip)
        m_host.showStrip(false, true);
    if (m_host.exit)
        m_host.exit();
}

void TChosenRowRule::PlaceStripSoon()
{
    if (m_placing || !m_host.strip || m_host.strip->isHidden())
        return;
    m_placing = true;
    QTimer::singleShot(0, this, [this] {
        m_placing = false;
        PlaceStrip();
    });
}

void TChosenRowRule::PlaceStrip()
{
    // The rows moved under the open strip: it stands on the chosen row as
    // the grid shows it now, or closes when that is no job on the page.
    if (!m_host.strip || m_host.strip->isHidden() || !m_host.showStrip)
        return;
    m_host.showStrip(m_chosen.IsSet() && AgreesWithPage(m_main, m_chosen), false);
}

bool TChosenRowRule::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid && event->type() == QEvent::FocusIn)
        FocusIn(static_cast<QFocusEvent *>(event)->reason());
    return QObject::eventFilter(watched, event);
}
