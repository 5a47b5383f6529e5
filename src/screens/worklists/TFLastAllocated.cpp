/*
 * Lists today's recent allocations in a window that stays on top. LastAllocatedKeys picks and
 * sorts jobs from the handler's two lists, RefreshLastAllocated gives the keys to the model, and
 * the model looks each job up again when a cell is painted or a row clicked. Showing the window or
 * changing the minutes starts the one timer, whose tick does the rebuild and then stops it.
 * ShowLastAllocated reuses the window held in a file-level guarded pointer until closeEvent clears
 * it.
 */
#include "screens/worklists/TFLastAllocated.h"
#include "platform/WindowShowing.h"

#include "core/CellInks.h"
#include "core/GridLook.h"
#include "core/Preferences.h"
#include "core/Themes.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "model/TdriverDetails.h"
#include "commands/ScreenServices.h"
#include "shell/TFQivDespatch.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Becomes null by itself if the window is destroyed together with its parent, without closeEvent
// having run.
QPointer<TFLastAllocated> g_lastAllocatedWindow;

// The order must match the cases of LastAllocatedCellText and the entries of Widths; all three go
// by column number.
const char *const Headings[10] = {"Job No",      "Date",      "Cust Job#", "Customer",  "From Suburb",
                                  "To Suburb",   "Driver",    "Allocated", "Picked Up", "Completed"};
const int Widths[10] = {55, 56, 63, 88, 149, 118, 64, 64, 64, 64};

// Every row is painted alike: no selection colour, no focus frame.
class TPlainRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Only the painting changes: the view still has its current and selected row.
        option->state &= ~(QStyle::State_HasFocus | QStyle::State_Selected);
        option->displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    }
};

// A time of zero or below counts as not set and leaves the cell empty.
QString StampOrEmpty(TDateTime t) { return t > 0 ? ShortTimeStampText(t) : QString(); }

} // namespace

std::vector<TJobKey> LastAllocatedKeys(const TJobListHandler &handler, int minutes, TDateTime now)
{
    // 90 minutes give 1 h 30 min. The spin box's highest value, 999, gives 16 h 39 min, so the cap
    // matters only to other callers: 1500 minutes become 23 h 0 min.
    const int hours = std::min(minutes / 60, 23);
    const TDateTime cutoff = now - EncodeTime(hours, minutes % 60);
    const TDateTime today = DateOf(now);
    // Pointers borrowed from the handler for this call only; what outlives it are the keys copied
    // at the end.
    std::vector<const TListJob *> rows;
    auto take = [&](const TJobListHandler::TRows &list) {
        for (const auto &row : list) {
            const TListJob *j = row.get();
            // The date test ends the look-back at midnight: at 00:20 with 60 minutes the cutoff is
            // 23:20 yesterday, yet a job allocated at 23:50 is left out.
            if (j->time_a != 0 && DateOf(j->time_a) == today && j->time_a >= cutoff)
                rows.push_back(j);
        }
    };
    take(handler._activeJobList);
    take(handler._completedJobList);
    // One sort at the end: later allocation first, then later booking.
    std::stable_sort(rows.begin(), rows.end(), [](const TListJob *a, const TListJob *b) {
        if (a->time_a != b->time_a)
            return a->time_a > b->time_a;
        // Jobs equal in both times stay as they were taken, active list before completed, because
        // the sort is stable.
        return a->time_b > b->time_b;
    });
    std::vector<TJobKey> keys;
    keys.reserve(rows.size());
    for (const TListJob *j : rows)
        keys.push_back({j->book, j->bday});
    return keys;
}

QString LastAllocatedCellText(const TListJob &job, int column)
{
    switch (column) {
    case 0: return QString::number(job.book);
    case 1: return DayNumberShortText(job.bday);
    case 2: return job.userno.str();
    // The preference is read for each cell and not stored with the rows, so a repaint is enough to
    // follow it.
    case 3: return PrefCustomerName ? job.CustName.str() : job.client.str();
    case 4: return job.fromsub.str();
    case 5: return job.tosub.str();
    case 6: {
        // A job without a positive driver number, a missing handler or an unknown driver all end
        // in an empty cell.
        if (job.drno > 0 && DriverListHandler)
            if (const TdriverDetails *dd = DriverListHandler->GetDriverDetails(job.drno))
                return dd->despno.str();
        return QString();
    }
    case 7: return StampOrEmpty(job.time_a);
    case 8: return StampOrEmpty(job.time_p);
    case 9: return StampOrEmpty(job.time_c);
    default: return QString();
    }
}

// ---------------------------------------------------------------------------

int TLastAllocatedModel::rowCount(const QModelIndex &parent) const
{
    // One empty row under the heading while nothing is listed.
    return parent.isValid() ? 0 : std::max<int>(1, int(m_keys.size()));
}

int TLastAllocatedModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 10; }

TListJob *TLastAllocatedModel::JobAt(int row) const
{
    // The bounds test also catches the placeholder row: with no keys the view still shows row 0,
    // which has no job behind it.
    if (row < 0 || row >= int(m_keys.size()) || !JobListHandler)
        return nullptr;
    return JobListHandler->GetJob(m_keys[size_t(row)].book, m_keys[size_t(row)].bday);
}

QVariant TLastAllocatedModel::data(const QModelIndex &index, int role) const
{
    // Colours, font and alignment come from the view, its style sheet and the delegate, so other
    // roles get nothing.
    if (role != Qt::DisplayRole || !index.isValid())
        return QVariant();
    const TListJob *job = JobAt(index.row());
    return job ? LastAllocatedCellText(*job, index.column()) : QString();
}

QVariant TLastAllocatedModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 10)
        return QString::fromLatin1(Headings[section]);
    return QVariant();
}

void TLastAllocatedModel::SetKeys(std::vector<TJobKey> keys)
{
    // A full reset, as the new keys need not share a row with the old ones; the view drops its
    // selection and asks for the row count again.
    beginResetModel();
    m_keys = std::move(keys);
    endResetModel();
}

// ---------------------------------------------------------------------------

TFLastAllocated::TFLastAllocated(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    // The style sheet below selects the window by this name, so the two must change together.
    setObjectName(QStringLiteral("FLastAllocated"));
    setWindowTitle(QStringLiteral("Last Allocated Jobs"));
    resize(820, 300);
    setStyleSheet(QStringLiteral("#FLastAllocated { background: rgb(211, 227, 254); }"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(27);
    Panel1->setAutoFillBackground(true);
    Panel1->setStyleSheet(QStringLiteral("#Panel1 { background: rgb(79, 94, 107); } QLabel { color: white; }"));
    auto *strip = new QHBoxLayout(Panel1);
    strip->setContentsMargins(0, 0, 6, 0);
    auto *caption = new QLabel(QStringLiteral("    Matching Jobs"), Panel1);
    strip->addWidget(caption);
    strip->addStretch(1);
    Label1 = new QLabel(QStringLiteral("Jobs allocated in last"), Panel1);
    SpinEdit1 = new QSpinBox(Panel1);
    SpinEdit1->setRange(1, 999);
    // Set before valueChanged is connected, so the starting value does not start the timer.
    SpinEdit1->setValue(60);
    Label2 = new QLabel(QStringLiteral("minutes"), Panel1);
    strip->addWidget(Label1);
    strip->addWidget(SpinEdit1);
    strip->addWidget(Label2);
    outer->addWidget(Panel1);

    jl = new TLastAllocatedModel(this);
    JobList = new QTableView(this);
    JobList->setObjectName(QStringLiteral("JobList"));
    JobList->setModel(jl);
    JobList->setSelectionBehavior(QAbstractItemView::SelectRows);
    JobList->setSelectionMode(QAbstractItemView::SingleSelection);
    JobList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    JobList->verticalHeader()->hide();
    JobList->verticalHeader()->setDefaultSectionSize(18);
    JobList->horizontalHeader()->setHighlightSections(false);
    JobList->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    JobList->setItemDelegate(new TPlainRowDelegate(JobList));
    JobList->setWordWrap(false);
    JobList->setTextElideMode(Qt::ElideRight);
    JobList->setFont(QFont(QStringLiteral("Tahoma"), 8));
    JobList->setStyleSheet(ListStyleSheet());
    for (int c = 0; c < 10; ++c)
        JobList->setColumnWidth(c, Widths[c]);
    // Captions 4 pixels in, a 1-pixel divider at the right.
    JobList->horizontalHeader()->setProperty(HeadingPaddingProperty, 6);
    WidenToHeadings(JobList);
    WatchColumnSizing(JobList);
    outer->addWidget(JobList, 1);

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    // Key presses go to whichever control has the focus; the filter lets the window handle Escape
    // and Enter from both.
    JobList->installEventFilter(this);
    SpinEdit1->installEventFilter(this);
    connect(Timer1, &QTimer::timeout, this, &TFLastAllocated::Timer1Timer);
    connect(SpinEdit1, &QSpinBox::valueChanged, this, [this] { SpinEdit1Change(); });
    connect(JobList, &QTableView::clicked, this, [this](const QModelIndex &i) { JobListClick(i.row()); });
}

TFLastAllocated::~TFLastAllocated() = default;

QString TFLastAllocated::ListStyleSheet()
{
    const QColor paper = ThemeListColour(QColor(255, 251, 240), ThemeTagGrid);
    const QColor ink = ThemeListColour(QColor(Qt::black), ThemeTagGrid + 1);
    // The heading keeps its sky blue in either theme; white titles on it
    // could hardly be read, so they take the ink that reads there.
    const QColor heading(166, 202, 240);
    const QColor titles = LegibleOn(heading, QColor(Qt::white));
    // The selection takes the row's own colours and the grid lines take the paper's, so neither
    // shows. The heading's rgb repeats the colour above, from which the title ink was chosen;
    // change both together.
    return QStringLiteral("QTableView { background: %1; color: %2; selection-background-color: %1;"
                          " selection-color: %2; gridline-color: %1; }"
                          " QHeaderView::section { background: rgb(166, 202, 240); color: %3; padding-left: 4px;"
                          " padding-top: 2px; border: 0; border-right: 1px solid white; }")
        .arg(paper.name(), ink.name(), titles.name());
}

TFLastAllocated *TFLastAllocated::Instance() { return g_lastAllocatedWindow.data(); }

void TFLastAllocated::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    ApplyTheme(this);
    // A change of the minutes may have left the interval at two seconds.
    Timer1->setInterval(1000);
    Timer1->start();
}

// The timer repeats instead of firing once: a tick that finds the handler busy returns with it
// still running, so the next tick tries again. Only a finished rebuild stops it.
void TFLastAllocated::Timer1Timer()
{
    // While the handler applies a push the rebuild waits for the next tick.
    if (JobListHandler && JobListHandler->busy)
        return;
    RefreshLastAllocated();
    Timer1->setInterval(1000);
    Timer1->stop();
}

// Each change starts the two seconds afresh, so stepping quickly from 60 to 65 causes one rebuild,
// not five.
void TFLastAllocated::SpinEdit1Change()
{
    Timer1->stop();
    Timer1->setInterval(2000);
    Timer1->start();
}

void TFLastAllocated::RefreshLastAllocated()
{
    ++refreshCount;
    // The look-back counts from this moment; listed rows do not drop out as they age until the
    // next rebuild. Without a handler the list is emptied.
    jl->SetKeys(JobListHandler ? LastAllocatedKeys(*JobListHandler, SpinEdit1->value(), Now())
                               : std::vector<TJobKey>());
    // The customer and the suburbs whole (the design widths show "Acme
    // Engin..."), until the despatcher sizes the column.
    for (int c : {3, 4, 5})
        if (!ColumnSizedByHand(JobList, c))
            WidenToCells(JobList, c, 220);
}

void TFLastAllocated::JobListClick(int row)
{
    TListJob *job = jl->JobAt(row);
    if (!job || !FQivDespatch)
        return;
    // Copied before the main window is called, so the steps below do not depend on the job still
    // being in the lists.
    const int book = job->book, bday = job->bday, drno = job->drno;
    FQivDespatch->ShowJob(book, bday, false, false);
    FQivDespatch->SelectDriver(drno);
    FQivDespatch->SelectJob(book, bday);
}

// A palette change can arrive before the constructor has made the list, hence the null test.
// Comparing the sheets first avoids restyling the list when its colours stay the same.
void TFLastAllocated::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The theme applied to the window: the list's colours follow (a palette
    // does not reach under the list's style sheet).
    if (event->type() == QEvent::PaletteChange && JobList && JobList->styleSheet() != ListStyleSheet())
        JobList->setStyleSheet(ListStyleSheet());
}

bool TFLastAllocated::eventFilter(QObject *watched, QEvent *event)
{
    // The window sees the keys before its controls.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Reported as handled, so the spin box or the table does not act on the same key as
            // well.
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFLastAllocated::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter moves the focus on as Tab would.
        focusNextChild();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TFLastAllocated::closeEvent(QCloseEvent *event)
{
    Timer1->stop();
    event->accept();
    // Deferred, because the close may come from a key press still being handled by the window and
    // its event filter.
    deleteLater();
    // Cleared at once: a request to show the list before the deferred delete runs then makes a new
    // window instead of raising the one about to go.
    g_lastAllocatedWindow.clear();
}

void ShowLastAllocated()
{
    if (!g_lastAllocatedWindow) {
        // The main window becomes the owner and destroys this one with itself; the Qt::Window flag
        // keeps it a separate window all the same.
        g_lastAllocatedWindow = new TFLastAllocated(FQivDespatch);
        if (FQivDespatch) {
            const QRect r = FQivDespatch->frameGeometry();
            // Centred over the main window when created: at 820 by 300 the corner lies 410 left of
            // and 150 above the centre. A window already open keeps its place.
            g_lastAllocatedWindow->move(r.center() - QPoint(g_lastAllocatedWindow->width() / 2, g_lastAllocatedWindow->height() / 2));
        }
    }
    BringToFront(g_lastAllocatedWindow);
}

void RegisterLastAllocatedScreen() { ScreenServices.onShowLastAllocated = ShowLastAllocated; }
