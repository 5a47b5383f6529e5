/*
 * Shows the chosen manifest's jobs as a table and turns keys, clicks, drags and drops into calls
 * of the builder's callbacks. The model holds no jobs: it fetches the manifest through its source
 * function whenever it is asked, and answers by role with text, colours and flags. The delegate
 * paints each cell from those roles and lets selection, warning and drag state override the
 * colours. View and delegate share dragdroprow, which counts rows from 1 and is 0 when no drag is
 * marked, while the current row counts from 0. The view changes no manifest itself; a drop only
 * reaches onDrop.
 */
#include "screens/manifest/CurrentManifestGrid.h"

#include "core/Globals.h"
#include "core/GridLook.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/Themes.h"
#include "core/ToolTipText.h"
#include "frames/joblist/JobListStyle.h"
#include "model/TDragDrop.h"
#include "platform/Colour.h"
#include "platform/LoopWait.h"
#include "screens/manifest/CurrentManifest.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Three values stand for "no colour". A rule whose colour is one of them leaves the result of the
// earlier rules as it was.
bool IsSet(TColor c) { return c != clNone && c != clDefault && c != PrefNoColour; }

bool HasBookingFlag(const TListJob &j, char f) { return QString(j.bflags).contains(QLatin1Char(f)); }

// Minutes read as a time of day: (m div 60) mod 24 hours and m mod 60 minutes.
double DayFractionOf(int minutes) { return ((minutes / 60) % 24) / 24.0 + (minutes % 60) / 1440.0; }

bool Usable(int minutes) { return minutes != -9999 && minutes >= 0; }

} // namespace

// The rules run from weakest to strongest, and each match overwrites the one before. A priority
// job whose service also has a line colour therefore shows the line colour. Background and text
// are settled separately, so one job can take them from different rules. Reordering the lines
// changes which rule wins.
TManifestRowStyle CurrentManifestRowStyle(const TListJob &j, TDateTime now)
{
    TManifestRowStyle s;
    auto back = [&](bool when, TColor c) {
        if (when && IsSet(c))
            s.back = ColorToQColor(c);
    };
    auto text = [&](bool when, TColor c) {
        if (when && IsSet(c))
            s.text = ColorToQColor(c);
    };
    // An empty code switches this rule off.
    back(!PrefCustomNoteHighlightCode.isEmpty() && j.noteList.contains(PrefCustomNoteHighlightCode),
         PrefCustomNoteHighlightColour);
    back(j.pri, PrefPriorityColour);
    back(HasBookingFlag(j, '!'), PrefPriorityNoteHighlight);
    back(j.highlight, PrefHighlightColour);
    back(HasBookingFlag(j, 'A'), PrefAdvancedAndPermJobsColour);
    // The null test is repeated inside the argument because arguments are evaluated before back()
    // looks at its condition.
    back(j.svc != nullptr, j.svc ? j.svc->lineColour : clNone);
    // Job times count in days, so the limit is added as a fraction: 90 minutes gives 1/24 +
    // 30/1440 = 0.0625. The second limit is tested later and wins once both have passed. With
    // limits 30 and 60 and a job at 10:00, the first colour shows after 10:30 and the second after
    // 11:00.
    text(Usable(PrefUnallocatedMin1) && now > j.time + DayFractionOf(PrefUnallocatedMin1), PrefUnallocatedColour);
    text(Usable(PrefUnallocatedMin2) && now > j.time + DayFractionOf(PrefUnallocatedMin2), PrefUnallocatedColour2);
    // An advanced job is measured back from its time, with the two colours swapped. With limits 60
    // and 30 and a job at 10:00, PrefUnallocatedColour2 shows after 9:00 and PrefUnallocatedColour
    // after 9:30. A limit of -9999 on either side turns off both lines, while another negative
    // value turns off just its own.
    if (j.advanced && PrefUnallocatedMin1 != -9999 && PrefUnallocatedMin2 != -9999) {
        text(PrefUnallocatedMin1 >= 0 && now > j.time - DayFractionOf(PrefUnallocatedMin1), PrefUnallocatedColour2);
        text(PrefUnallocatedMin2 >= 0 && now > j.time - DayFractionOf(PrefUnallocatedMin2), PrefUnallocatedColour);
    }
    // Set directly and last, so this fixed green replaces whatever background the preferences
    // chose.
    if (QString(j.vemoCode).compare(QLatin1String("RTG"), Qt::CaseInsensitive) == 0)
        s.back = QColor(130, 236, 162);
    return s;
}

bool WindowOutOfOrder(const TListJob &job, const TListJob *next)
{
    // The comparison is strict, so equal starts are in order. A start of 0 or less counts as
    // unset, and the last row has no next job; neither raises the warning. A start of 1400 above
    // one of 930 does.
    return next && job.mandws > 0 && next->mandws > 0 && job.mandws > next->mandws;
}

// ---------------------------------------------------------------- model

TCurrentManifestModel::TCurrentManifestModel(std::function<TListManifest *()> source, QObject *parent)
    : TManifestJobsModel(24, parent), m_source(std::move(source))
{
}

int TCurrentManifestModel::JobCount() const
{
    // Both a missing source and a source that returns null count as an empty manifest.
    const TListManifest *m = m_source ? m_source() : nullptr;
    return m ? int(m->jobs.size()) : 0;
}

int TCurrentManifestModel::ColumnCount() const { return CurrentManifestColumnCount(); }

QString TCurrentManifestModel::ColumnCaption(int section) const
{
    return CurrentManifestTitle(CurrentManifestLogicalColumn(section));
}

// Rows out of range give null instead of failing. The next-row test in data() and the counting
// loop in Follow() rely on this when they step past the last job.
const TListJob *TCurrentManifestModel::JobAt(int row) const
{
    const TListManifest *m = m_source ? m_source() : nullptr;
    return m && row >= 0 && row < m->jobs.size() ? m->jobs[row].get() : nullptr;
}

QVariant TCurrentManifestModel::data(const QModelIndex &index, int role) const
{
    const TListJob *job = JobAt(index.row());
    if (!job)
        return QVariant();
    // The site's options decide which column stands where, so the numbers tested below are logical
    // columns, not visible positions.
    const int c = CurrentManifestLogicalColumn(index.column());
    switch (role) {
    case Qt::DisplayRole: return CurrentManifestCellText(*job, c);
    case Qt::BackgroundRole:
    case Qt::ForegroundRole: {
        // Worked out again at each request with the server's time, so a job's age colour moves on
        // at the next repaint without the job having changed.
        const TManifestRowStyle s = CurrentManifestRowStyle(*job, ServerNow());
        // Needed for the text role too, because the ink is adjusted to be readable on this
        // background.
        const QColor back = ThemeListColour(s.back.isValid() ? s.back : gridBack, ThemeTagGrid);
        if (role == Qt::BackgroundRole)
            return back;
        // The site's colour pairs are drawn in an ink that reads on them.
        return ReadableText(back, s.text.isValid() ? s.text : ThemeListColour(gridInk, ThemeTagGrid + 1));
    }
    case WarningRole: {
        // A return job that is not yet complete warns in these two columns whatever the window
        // order is.
        if ((c == 27 || c == 28) && job->rtnJobNo > 0 && !job->rtnJobComplete)
            return true;
        return (c == 19 || c == 20) && WindowOutOfOrder(*job, JobAt(index.row() + 1));
    }
    case FlagsRole: return c == 0 ? QVariant(QString(job->bflags)) : QVariant();
    case DelayRole: return c == 0 && job->delay > 0;
    case ModifiedRole: return c == 22 && job->manifestMod;
    default: return QVariant();
    }
}

// ---------------------------------------------------------------- painting

TCurrentManifestDelegate::TCurrentManifestDelegate(TCurrentManifestView *view)
    : QStyledItemDelegate(view), m_view(view)
{
}

namespace {

// The contact icons: a disc with a letter in its slot of column 0, on a
// cell of colour `ground`. Dark Mode lifts a disc its dark rows would
// swallow to a lighter shade of its hue, and letters it in the ink that
// reads better on that shade; Classic keeps its colours.
void Icon(QPainter *p, const QRect &cell, int x0, int x1, const QColor &colour, const QColor &ground,
          const QString &letter)
{
    const QColor c = ThemeMarkColour(colour, ground);
    // An unchanged disc colour keeps the white letter; a colour lifted for the theme gets an ink
    // chosen for it.
    const QColor ink = c == colour ? QColor(Qt::white) : SelectedRowInk(c);
    const int h = std::max(4, cell.height() - 4);
    // The disc must fit both its slot and the row. In a cell 18 high, h is 14, so the slot from 1
    // to 16 gets a disc of 14 and a letter of 9 pixels.
    const int d = std::min(x1 - x0, h);
    const QRect r(cell.left() + x0, cell.top() + 2, d, d);
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(c);
    p->drawEllipse(r);
    QFont f = p->font();
    f.setPixelSize(std::max(6, d - 5));
    f.setBold(true);
    p->setFont(f);
    p->setPen(ink);
    p->drawText(r, Qt::AlignCenter, letter);
}

// The modified sign: a yellow triangle with "!".
void WarningSign(QPainter *p, const QRect &cell)
{
    const int w = 16;
    const QRect r(cell.left() + (cell.width() - w) / 2, cell.top() + 2, w, std::max(4, cell.height() - 4));
    QPainterPath path;
    path.moveTo(r.center().x(), r.top());
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(QColor(120, 80, 0), 1));
    p->setBrush(QColor(255, 200, 0));
    p->drawPath(path);
    QFont f = p->font();
    f.setPixelSize(std::max(6, r.height() - 5));
    f.setBold(true);
    p->setFont(f);
    p->setPen(Qt::black);
    p->drawText(r.adjusted(0, 2, 0, 0), Qt::AlignCenter, QStringLiteral("!"));
}

} // namespace

void TCurrentManifestDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QPalette &pal = m_view->palette();
    const bool dragging = m_view->dragdroprow != 0;
    const int current = m_view->currentRow();
    const bool selected = index.row() == current;
    QColor back, text;
    ManifestCellColours(option, index, back, text);
    // While a drag is marked the selected row only follows the pointer, so it loses its highlight
    // and the insertion bar shows the place instead.
    if (selected && !dragging) {
        back = QColor(61, 149, 255);
        text = SelectedRowInk(back);
    }
    bool bold = false;
    // Tested after the selection, so a warning cell stays yellow on red even in the selected row.
    if (index.data(TCurrentManifestModel::WarningRole).toBool()) {
        back = Qt::red;
        text = Qt::yellow;
        bold = true;
    }
    // The icon helpers change the pen, brush, font and render hint without putting them back; this
    // save and the restore at the end keep that out of the next cell.
    p->save();
    const QRect cell = option.rect;
    p->fillRect(cell, back);
    if (dragging && selected && index.column() == 0) {
        // The insertion bar: above the row when the pointer is on it or above.
        p->setPen(QPen(Qt::black, 3));
        // With five jobs, a pointer on the last one gives dragdroprow 5 and current 4, so the bar
        // is at the top. Below the last row dragdroprow is 6, and the bar moves to the bottom.
        const int y = m_view->dragdroprow <= current + 1 ? cell.top() + 4 : cell.bottom() - 4;
        p->drawLine(cell.left(), y, cell.right() - 10, y);
    }
    if (index.column() == 0) {
        const QString flags = index.data(TCurrentManifestModel::FlagsRole).toString();
        if (flags.contains(QLatin1Char('c')))
            Icon(p, cell, 1, 16, QColor(40, 150, 60), back, QStringLiteral("C"));
        if (flags.contains(QLatin1Char('d')))
            Icon(p, cell, 16, 32, QColor(40, 90, 220), back, QStringLiteral("D"));
        if (index.data(TCurrentManifestModel::DelayRole).toBool())
            Icon(p, cell, 32, 48, QColor(220, 110, 0), back, QStringLiteral("L"));
        if (flags.contains(QLatin1Char('a')))
            Icon(p, cell, 48, 64, QColor(150, 60, 170), back, QStringLiteral("A"));
    }
    if (index.data(TCurrentManifestModel::ModifiedRole).toBool())
        WarningSign(p, cell);
    QFont f = option.font;
    f.setBold(bold);
    DrawManifestCellText(p, cell, f, back, text, index.data(Qt::DisplayRole).toString());
    if (selected && !dragging)
        DrawManifestRowOutline(p, pal, cell, index);
    p->restore();
}

// ---------------------------------------------------------------- view

TCurrentManifestView::TCurrentManifestView(QWidget *parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(18);
    horizontalHeader()->setDefaultSectionSize(64);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // setItemDelegate does not take ownership; the delegate is freed as a child of this view.
    setItemDelegate(new TCurrentManifestDelegate(this));
    WatchColumnSizing(this);
}

void TCurrentManifestView::setModel(QAbstractItemModel *m)
{
    if (model())
        disconnect(model(), nullptr, this, nullptr);
    QTableView::setModel(m);
    if (!m)
        return;
    connect(m, &QAbstractItemModel::modelReset, this, &TCurrentManifestView::FitColumnsToTexts);
    connect(m, &QAbstractItemModel::dataChanged, this, &TCurrentManifestView::FitColumnsToTexts);
}

// Needs a model to be set. Hidden columns and those the user sized by hand are left alone.
void TCurrentManifestView::FitColumnsToTexts()
{
    // A suburb of ten letters showed "Heidelb..." in a column its heading's
    // width, with the grid's room beside it.
    for (int c = 0; c < model()->columnCount(); ++c)
        if (!isColumnHidden(c) && !ColumnSizedByHand(this, c))
            WidenToCells(this, c, WidestFitted);
}

bool TCurrentManifestView::viewportEvent(QEvent *e)
{
    // The cells' texts stand 4 pixels in, drawn bold on some rows: measured
    // bold, a cut one shows whole in its tool tip.
    if (AnswerCutCellToolTip(this, e, [this](const QModelIndex &) {
            QFont f = font();
            f.setBold(true);
            return f;
        }, 4))
        return true;
    return QTableView::viewportEvent(e);
}

// The cast is unchecked, so this view must be given no other kind of model.
TCurrentManifestModel *TCurrentManifestView::jobs() const { return static_cast<TCurrentManifestModel *>(model()); }

void TCurrentManifestView::selectJobRow(int row)
{
    // Keeps the current column. With no current cell the column is -1, which would make an invalid
    // index, so 0 is used.
    setCurrentIndex(model()->index(row, std::max(0, currentIndex().column())));
}

void TCurrentManifestView::keyPressEvent(QKeyEvent *e)
{
    // Enter stops here even when onEnter is unset, and the row passed may be -1.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (onEnter)
            onEnter(currentRow());
        return;
    }
    QTableView::keyPressEvent(e);
}

void TCurrentManifestView::mousePressEvent(QMouseEvent *e)
{
    // The base class runs first so that the pressed row is already current when it is marked for
    // dragging.
    QTableView::mousePressEvent(e);
    const QModelIndex at = indexAt(e->position().toPoint());
    if (e->button() == Qt::LeftButton && at.isValid() && jobs()->JobAt(at.row()) && canDrag && canDrag())
        dragdroprow = at.row() + 1;
}

void TCurrentManifestView::mouseReleaseEvent(QMouseEvent *e)
{
    dragdroprow = 0;
    QTableView::mouseReleaseEvent(e);
    viewport()->update();
}

void TCurrentManifestView::startDrag(Qt::DropActions)
{
    // Lets waiting events run first, so that a button release among them is noticed by the test
    // below and no drag starts. The manifest may change meanwhile, which is why canDrag and the
    // job are tested again.
    RunPendingEvents();
    const Qt::MouseButton main = Qt::LeftButton;
    if (!(QGuiApplication::mouseButtons() & main) || !canDrag || !canDrag() || !jobs()->JobAt(currentRow())) {
        dragdroprow = 0;
        return;
    }
    if (onStartDrag)
        onStartDrag(currentRow());
    // The release that ends a drag normally does not reach mouseReleaseEvent, so the mark is
    // cleared here as well.
    dragdroprow = 0;
    viewport()->update();
}

bool TCurrentManifestView::Follow(QDropEvent *e)
{
    // The cast succeeds just for drags begun inside this program; data from elsewhere is not a
    // TDragDrop and is ignored.
    const auto *d = qobject_cast<const TDragDrop *>(e->mimeData());
    if (!d || !(d->fromMAlloc || d->fromMUnalloc) || !accepts || !accepts(*d)) {
        e->ignore();
        return false;
    }
    const QModelIndex at = indexAt(e->position().toPoint());
    const int was = dragdroprow;
    if (at.isValid()) {
        dragdroprow = at.row() + 1;
        if (jobs()->JobAt(at.row()))
            selectJobRow(at.row());
    } else {
        // Below the rows the last job is selected and the mark goes one past it. An empty manifest
        // has nothing to select, yet the drag is still accepted, so a first job can be dropped.
        int count = 0;
        while (jobs()->JobAt(count))
            ++count;
        if (count > 0) {
            selectJobRow(count - 1);
            dragdroprow = count + 1;
        }
    }
    // Move events come in quick succession, so the whole viewport is repainted only when the
    // target row changes.
    if (dragdroprow != was)
        viewport()->update();
    e->acceptProposedAction();
    return true;
}

void TCurrentManifestView::dragEnterEvent(QDragEnterEvent *e) { Follow(e); }

void TCurrentManifestView::dragMoveEvent(QDragMoveEvent *e) { Follow(e); }

void TCurrentManifestView::dragLeaveEvent(QDragLeaveEvent *e)
{
    dragdroprow = 0;
    viewport()->update();
    QTableView::dragLeaveEvent(e);
}

void TCurrentManifestView::dropEvent(QDropEvent *e)
{
    const auto *d = qobject_cast<const TDragDrop *>(e->mimeData());
    const QModelIndex at = indexAt(e->position().toPoint());
    // Counted from 0, unlike dragdroprow; -1 covers both the space below the rows and an empty
    // manifest.
    const int row = at.isValid() && jobs()->JobAt(at.row()) ? at.row() : -1;
    dragdroprow = 0;
    // Asked again at the drop, since the answer may have changed since the last move. The base
    // class is not called, so Qt does not move rows itself.
    if (d && (d->fromMAlloc || d->fromMUnalloc) && accepts && accepts(*d)) {
        e->acceptProposedAction();
        if (onDrop)
            onDrop(*d, row);
    } else {
        e->ignore();
    }
    viewport()->update();
}
