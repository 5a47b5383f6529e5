/*
 * Lists the jobs that carry a given asset in a sortable grid and leads from a row to that job in
 * the main window. ShowJobAssetSearch creates or reuses the single window, stores the asset and
 * date in it, and has SelectJobs copy the matching jobs from the active list into the model.
 * Sorting then works on those copies and leaves the live list alone, while a click goes back to
 * the live job through its key. Closing the window deletes it, so the next request builds a new
 * one.
 */
#include "screens/assets/TFJobAssetSearch.h"
#include "platform/WindowShowing.h"

#include "core/GridLook.h"
#include "core/SharedRecords.h"
#include "core/Themes.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "commands/ScreenServices.h"
#include "screens/worklists/TFLastAllocated.h"
#include "shell/TFQivDespatch.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Becomes null by itself when the window is destroyed, for instance together with its parent, so
// it can be tested before each use.
QPointer<TFJobAssetSearch> g_assetSearchWindow;

// Headings, Widths, SharedColumn, the cases of CompareBy and the texts filled in JobAssetEntry all
// use the same column numbers; a column added or moved has to change in all of them.
const char *const Headings[JobAssetColumns] = {"Job No",    "Date",      "Required",    "Cust Job#", "Customer",
                                               "Ref",       "Ref",       "From Suburb", "To Suburb", "Driver",
                                               "Allocated", "Picked Up", "Completed"};
const int Widths[JobAssetColumns] = {38, 56, 86, 74, 69, 73, 79, 115, 104, 64, 64, 64, 64};
// The columns the last-allocated window shows alike (its column numbers).
const int SharedColumn[JobAssetColumns] = {0, 1, -1, 2, 3, -1, -1, 4, 5, 6, 7, 8, 9};

int CompareText(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive); }

// Three-way result (-1, 0 or 1), so that a tie can be told from "greater" and passed on to the
// next sort value.
template <class T>
int Compare(T a, T b)
{
    return a < b ? -1 : b < a ? 1 : 0;
}

// bday, book, time_b: the common tail of most orders.
int CompareDayBookBooked(const TJobAssetEntry &a, const TJobAssetEntry &b)
{
    if (int c = Compare(a.bday, b.bday))
        return c;
    if (int c = Compare(a.book, b.book))
        return c;
    return Compare(a.time_b, b.time_b);
}

// Returns a negative, zero or positive value for one column. Two jobs with the clients "Acme" and
// "ACME" tie on column 4, so the one with the lower bday comes first, then the lower book, then
// the earlier time_b.
int CompareBy(const TJobAssetEntry &a, const TJobAssetEntry &b, int column)
{
    // Keeps a decisive first comparison and falls back to the common tail on a tie.
    auto then = [&](int first) { return first ? first : CompareDayBookBooked(a, b); };
    switch (column) {
    // Sorts by book ahead of bday, unlike the common tail, so equal job numbers of different days
    // end up together.
    case 0: {
        if (int c = Compare(a.book, b.book))
            return c;
        return Compare(a.time_b, b.time_b);
    }
    case 1: return CompareDayBookBooked(a, b);
    // There is no second value here: jobs with equal times stay in the order they had before the
    // sort.
    case 2: return Compare(a.time, b.time);
    case 3: return then(CompareText(a.userno, b.userno));
    case 4: return then(CompareText(a.client, b.client));
    case 5: return then(CompareText(a.cref1, b.cref1));
    case 6: return then(CompareText(a.cref2, b.cref2));
    case 7: return then(CompareText(a.fromsub, b.fromsub));
    case 8: return then(CompareText(a.tosub, b.tosub));
    case 9: return then(Compare(a.drno, b.drno));
    // The three progress times break ties by time_b alone, not by day and job number.
    case 10: return Compare(a.time_a, b.time_a) ? Compare(a.time_a, b.time_a) : Compare(a.time_b, b.time_b);
    case 11: return Compare(a.time_p, b.time_p) ? Compare(a.time_p, b.time_p) : Compare(a.time_b, b.time_b);
    case 12: return Compare(a.time_c, b.time_c) ? Compare(a.time_c, b.time_c) : Compare(a.time_b, b.time_b);
    default: return 0;
    }
}

} // namespace

// Copies everything the grid shows and sorts by, so the entry stays usable after the job itself
// has gone.
TJobAssetEntry JobAssetEntry(const TListJob &job)
{
    TJobAssetEntry e;
    e.key = {job.book, job.bday};
    e.book = job.book;
    e.bday = job.bday;
    e.drno = job.drno;
    e.time = job.time;
    e.time_b = job.time_b;
    e.time_a = job.time_a;
    e.time_p = job.time_p;
    e.time_c = job.time_c;
    e.userno = job.userno.str();
    e.client = job.client.str();
    e.cref1 = job.cref1.str();
    e.cref2 = job.cref2.str();
    e.fromsub = job.fromsub.str();
    e.tosub = job.tosub.str();
    // Columns marked -1 have no counterpart in the last-allocated window and are filled by the
    // lines below. Column 4, for example, takes that window's column 3.
    for (int c = 0; c < JobAssetColumns; ++c)
        if (SharedColumn[c] >= 0)
            e.texts[size_t(c)] = LastAllocatedCellText(job, SharedColumn[c]);
    e.texts[2] = TimeStampText(job.time, true);
    e.texts[5] = e.cref1;
    e.texts[6] = e.cref2;
    return e;
}

std::vector<TJobAssetEntry> SelectAssetJobs(const TJobListHandler &handler, const TAsset &asset,
                                            TDateTime selectedDate)
{
    std::vector<TJobAssetEntry> out;
    // The whole part of a TDateTime is the day and the fraction the time of day: 45000.75 and
    // 45000.25 both give 45000 and so match.
    const double day = std::floor(selectedDate);
    for (const auto &row : handler._activeJobList) {
        const TListJob &j = *row;
        // Compares ids rather than pointers, so a different object for the same asset still
        // counts; null entries are passed over. any_of stops at the first hit, which keeps a job
        // from being listed twice.
        const bool carries = std::any_of(j.assets.begin(), j.assets.end(),
                                         [&](const TAssetPtr &a) { return a && a->id == asset.id; });
        if (!carries)
            continue;
        if (selectedDate != 0 && std::floor(j.time) != day)
            continue;
        out.push_back(JobAssetEntry(j));
    }
    return out;
}

// Being stable, the sort leaves full ties in their previous order, so an earlier sort by another
// column still shows among them.
void SortAssetJobs(std::vector<TJobAssetEntry> &entries, int column)
{
    std::stable_sort(entries.begin(), entries.end(), [column](const TJobAssetEntry &a, const TJobAssetEntry &b) {
        return CompareBy(a, b, column) < 0;
    });
}

// ---------------------------------------------------------------------------

int TJobAssetModel::rowCount(const QModelIndex &parent) const
{
    // One empty row under the heading while nothing is listed.
    return parent.isValid() ? 0 : std::max<int>(1, int(m_entries.size()));
}

int TJobAssetModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : JobAssetColumns; }

QVariant TJobAssetModel::data(const QModelIndex &index, int role) const
{
    // The row check also covers the empty placeholder row that rowCount reports for an empty list.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= int(m_entries.size()))
        return {};
    return m_entries[size_t(index.row())].texts[size_t(index.column())];
}

QVariant TJobAssetModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < JobAssetColumns)
        return QString::fromLatin1(Headings[section]);
    return {};
}

void TJobAssetModel::SetEntries(std::vector<TJobAssetEntry> entries)
{
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

void TJobAssetModel::Sort(int column)
{
    // The rows change places under the view, so a reset is used: it drops the selection and
    // current index, which would otherwise point at another job.
    beginResetModel();
    SortAssetJobs(m_entries, column);
    endResetModel();
}

// ---------------------------------------------------------------------------

TFJobAssetSearch::TFJobAssetSearch(QWidget *parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FJobAssetSearch"));
    setWindowTitle(QStringLiteral("Job Asset Search"));
    resize(975, 300);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("Panel1"));
    strip->setFixedHeight(27);
    strip->setAutoFillBackground(true);
    strip->setStyleSheet(QStringLiteral("#Panel1 { background: rgb(79, 94, 107); } QLabel { color: white; }"));
    auto *h = new QHBoxLayout(strip);
    h->setContentsMargins(0, 0, 6, 0);
    h->addWidget(new QLabel(QStringLiteral("    Matching Jobs"), strip));
    h->addStretch(1);
    outer->addWidget(strip);

    jl = new TJobAssetModel(this);
    JobList = new QTableView(this);
    JobList->setObjectName(QStringLiteral("JobList"));
    JobList->setModel(jl);
    ApplyGridLook(JobList);
    JobList->setFont(QFont(QStringLiteral("Tahoma"), 8));
    JobList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    JobList->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    JobList->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Widths can be set only now, since the header has no sections before the model is attached.
    for (int c = 0; c < JobAssetColumns; ++c)
        JobList->setColumnWidth(c, Widths[c]);
    WidenToHeadings(JobList);
    outer->addWidget(JobList, 1);

    JobList->installEventFilter(this);
    // The header's mouse events arrive at its viewport, not at the header widget, so the filter
    // has to sit there.
    JobList->horizontalHeader()->viewport()->installEventFilter(this);
    connect(JobList, &QTableView::clicked, this, [this](const QModelIndex &i) { JobListClick(i.row()); });
}

TFJobAssetSearch::~TFJobAssetSearch() = default;

TFJobAssetSearch *TFJobAssetSearch::Instance() { return g_assetSearchWindow.data(); }

void TFJobAssetSearch::SelectJobs()
{
    // Without a job list or an asset the grid is emptied rather than left showing the previous
    // jobs.
    jl->SetEntries(JobListHandler && asset ? SelectAssetJobs(*JobListHandler, *asset, selectedDate)
                                           : std::vector<TJobAssetEntry>());
}

void TFJobAssetSearch::JobListClick(int row)
{
    // Also turns away a click on the placeholder row, where row 0 is not below a size of 0.
    if (row < 0 || row >= int(jl->Entries().size()) || !FQivDespatch)
        return;
    // A copy, so the key stays valid even if the entries are replaced during the calls below.
    const TJobKey key = jl->Entries()[size_t(row)].key;
    TListJob *job = key.Row();
    if (!job)
        return;
    // Read before ShowJob, so that the job pointer is not needed after that call.
    const int drno = job->drno;
    FQivDespatch->ShowJob(job, false, false);
    FQivDespatch->SelectDriver(drno);
    FQivDespatch->SelectJob(key.book, key.bday);
}

void TFJobAssetSearch::HeadingClick(int column)
{
    if (column >= 0 && column < JobAssetColumns)
        jl->Sort(column);
}

bool TFJobAssetSearch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == JobList->horizontalHeader()->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto *m = static_cast<QMouseEvent *>(event);
        // The position is turned into a logical column with scrolling taken into account; right of
        // the last heading it is -1, which HeadingClick ignores. The release is not swallowed, so
        // the header still finishes its own handling, such as a column resize.
        if (m->button() == Qt::LeftButton)
            HeadingClick(JobList->horizontalHeader()->logicalIndexAt(m->position().toPoint()));
    }
    if (watched == JobList && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFJobAssetSearch::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // Enter moves the focus on; it does not open the current job.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The deletion is deferred because close() can be called from the window's own key handling, which
// still has to return. The pointer is cleared at once, so a request arriving before the deletion
// creates a new window instead of reusing this one.
void TFJobAssetSearch::closeEvent(QCloseEvent *event)
{
    event->accept();
    deleteLater();
    g_assetSearchWindow.clear();
}

void ShowJobAssetSearch(TAsset *asset, TDateTime date)
{
    if (!asset)
        return;
    if (!g_assetSearchWindow) {
        g_assetSearchWindow = new TFJobAssetSearch(FQivDespatch);
        ApplyTheme(g_assetSearchWindow);
        if (FQivDespatch) {
            // Centres a new window over the main window: around a centre of (960, 540) a 975 by
            // 300 window goes to (473, 390). A reused window stays where the user has put it.
            const QRect r = FQivDespatch->frameGeometry();
            g_assetSearchWindow->move(r.center() - QPoint(g_assetSearchWindow->width() / 2, g_assetSearchWindow->height() / 2));
        }
    }
    // SelectJobs reads both fields, so they have to be set before it runs.
    g_assetSearchWindow->asset = asset;
    g_assetSearchWindow->selectedDate = date;
    g_assetSearchWindow->SelectJobs();
    BringToFront(g_assetSearchWindow);
}

void RegisterJobAssetSearch() { ScreenServices.onShowJobAssetSearch = ShowJobAssetSearch; }
