/*
 * Keeps a non-modal list of completed jobs in step with the shared completed list, so that each
 * job can be opened, corrected and marked as costed. Showing the window subscribes it to the
 * list's events and fills it once; after that CompletedCheckJobListEvent adds, rewrites or drops
 * single rows. Rows store only the job's book and day, and sorting, clicks and buttons look the
 * job up again through JobListHandler. The button handlers run a dialog, ask for confirmation,
 * send the costed request and then rebuild the list. A file-wide pointer holds the one open window
 * and also tells the row comparison which sort order applies.
 */
#include "screens/allocated/TFCheckCompleted.h"
#include "platform/WindowShowing.h"

#include "core/ReplyJudgement.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/GridLook.h"
#include "core/Preferences.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "model/TJobListHandler.h"
#include "platform/MessageDialog.h"
#include "commands/ScreenServices.h"
#include "shell/TFQivDespatch.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A QPointer, so it turns null by itself if the window is destroyed with its parent. SortList also
// points it at the sorting window for the length of a sort.
QPointer<TFCheckCompleted> g_checkCompletedWindow;

// Role on column 0 under which a row keeps its key as a two-element list: book, then bday.
constexpr int KeyRole = Qt::UserRole + 1;

int Cmp(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }
// Reduces the case-insensitive comparison to -1, 0 or 1, the same results as Cmp, so CheckCompare
// can use either.
int CmpText(const QString &a, const QString &b)
{
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Resolves a row to the live job on every call instead of caching a pointer, so a job that has
// left the list gives null. The size check covers a row that has no key yet, as a new item has
// none until FillCheckItem runs.
TListJob *JobOfItem(const QTreeWidgetItem *item)
{
    if (!item || !JobListHandler)
        return nullptr;
    const QList<QVariant> key = item->data(0, KeyRole).toList();
    if (key.size() != 2)
        return nullptr;
    return JobListHandler->GetJob(key[0].toInt(), key[1].toInt());
}

class TCheckItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem &other) const override
    {
        const TListJob *a = JobOfItem(this), *b = JobOfItem(&other);
        // Rows whose job can no longer be found sort after those that have one. Two such rows
        // count as equal, which keeps the ordering consistent for the sort.
        if (!a || !b)
            return a && !b;
        const int ord = g_checkCompletedWindow ? g_checkCompletedWindow->order : 0;
        return CheckCompare(*a, *b, ord) < 0;
    }
};

}  // namespace

bool JobIsCosted(const TListJob &job)
{
    // The search is case-sensitive, so an upper-case "O" does not count as costed.
    return job.bflags.str().contains(QLatin1Char('o'));
}

// "F" is tested first and wins when both flags are present: a rate of 45 with "F" and "R" gives
// "45 f", not "45 ret".
QString CheckRateText(const TListJob &job)
{
    const QString f = job.bflags;
    if (f.contains(QLatin1Char('F')))
        return job.rate.str() + QStringLiteral(" f");
    if (f.contains(QLatin1Char('R')))
        return job.rate.str() + QStringLiteral(" ret");
    return job.rate;
}

// Order 1 and unknown orders leave c at 0, so the job key alone decides. Order 8 compares rates as
// text, which puts "100" before "20". Order 13 puts jobs not yet costed first.
int CheckCompare(const TListJob &a, const TListJob &b, int order)
{
    int c = 0;
    switch (order == 0 ? 12 : order) {
    case 1: break;
    case 2: c = CmpText(a.client, b.client); break;
    case 3: c = Cmp(a.drno, b.drno); break;
    case 4: c = CmpText(a.fname, b.fname); break;
    case 5: c = CmpText(a.fromsub, b.fromsub); break;
    case 6: c = CmpText(a.tname, b.tname); break;
    case 7: c = CmpText(a.tosub, b.tosub); break;
    case 8: c = CmpText(a.rate, b.rate); break;
    case 9: c = Cmp(a.time, b.time); break;
    case 10: c = Cmp(a.time_a, b.time_a); break;
    case 11: c = Cmp(a.time_p, b.time_p); break;
    case 12: c = Cmp(a.time_c, b.time_c); break;
    case 13: c = Cmp(JobIsCosted(a) ? 1 : 0, JobIsCosted(b) ? 1 : 0); break;
    default: break;
    }
    if (c)
        return c;
    // Ties fall back to the day and then the book number, so two different jobs never compare
    // equal and book 5 of an earlier day comes before book 2 of a later one.
    if (int d = Cmp(a.bday, b.bday))
        return d;
    return Cmp(a.book, b.book);
}

// Only sends the request; neither the job nor the list is changed here. Without FQivP nothing is
// sent, ok stays false and the no-reply reason goes into the error box.
bool MarkJobCosted(const TListJob &job)
{
    bool ok = false;
    QString why = NoReplyReason();
    if (FQivP) {
        FQivP->InitXML(QStringLiteral("qiv"));
        pugi::xml_node n = FQivP->xml.document_element().append_child("job");
        // The UTF-8 buffer is a temporary that lives only to the end of this statement; that is
        // enough because pugixml copies the attribute value.
        auto attr = [&n](const char *name, const QString &v) { n.append_attribute(name) = v.toUtf8().constData(); };
        attr("command", QStringLiteral("mask"));
        attr("book", IntToAttr(job.book));
        attr("bday", DayNumberToDateAttr(job.bday));
        attr("driver", IntToAttr(job.drno));
        attr("optr", TextToAttr(OperatorName));
        attr("mask", QStringLiteral("set"));
        attr("mode", QStringLiteral("jobcosted"));
        const TReplyJudgement j = SendAndJudge(*FQivP, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::RefusalOnly);
        ok = j.ok;
        why = j.reason;
    }
    if (!ok)
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to mark the job as checked"), why));
    return ok;
}

TFCheckCompleted::TFCheckCompleted(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FCheckCompleted"));
    setWindowTitle(QStringLiteral("Completed Job Check"));
    setModal(false);
    resize(1058, 604);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(79, 94, 107));
    setPalette(pal);

    auto *v = new QVBoxLayout(this);
    ShowAllJobs = new QCheckBox(QStringLiteral("Show All Jobs"), this);
    v->addWidget(ShowAllJobs);
    CompletedJobList = new QTreeWidget(this);
    CompletedJobList->setRootIsDecorated(false);
    CompletedJobList->setSelectionBehavior(QAbstractItemView::SelectRows);
    CompletedJobList->setSelectionMode(QAbstractItemView::SingleSelection);
    CompletedJobList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CompletedJobList->setUniformRowHeights(true);
    CompletedJobList->setHeaderLabels({QStringLiteral("JobNo"), QStringLiteral("Client"), QStringLiteral("Driver"),
                                       QStringLiteral("From Company"), QStringLiteral("From"),
                                       QStringLiteral("To Company"), QStringLiteral("To"), QStringLiteral("Rate"),
                                       QStringLiteral("Qty"), QStringLiteral("Ready"), QStringLiteral("Alloc"),
                                       QStringLiteral("Pickup"), QStringLiteral("Complete"),
                                       QStringLiteral("Costed")});
    // One width per header label, in the same order. A new column must also be reflected in the
    // loop bound, FillCheckItem, the order table in ColumnClick and the CheckCol constants.
    const int widths[14] = {60, 70, 50, 100, 100, 100, 100, 40, 50, 70, 80, 80, 80, 50};
    for (int i = 0; i < 14; ++i)
        CompletedJobList->setColumnWidth(i, widths[i]);
    CompletedJobList->headerItem()->setTextAlignment(13, Qt::AlignCenter);
    CompletedJobList->header()->setSectionsClickable(true);
    CompletedJobList->header()->setSortIndicatorShown(false);
    WatchColumnSizing(CompletedJobList);
    v->addWidget(CompletedJobList, 1);
    auto *h = new QHBoxLayout;
    Button7 = new QPushButton(QStringLiteral("Modify"), this);
    Button8 = new QPushButton(QStringLiteral("Job Times"), this);
    Button1 = new QPushButton(QStringLiteral("Mark As Costed"), this);
    Button1->hide();
    h->addWidget(Button7);
    h->addWidget(Button8);
    h->addWidget(Button1);
    h->addStretch(1);
    v->addLayout(h);

    // The clicked signal answers the user only; setting the box from code with setChecked does not
    // refill the list.
    connect(ShowAllJobs, &QCheckBox::clicked, this, [this] { RefillCheckList(); });
    connect(CompletedJobList, &QTreeWidget::itemClicked, this, [this] { ListClick(); });
    connect(CompletedJobList, &QTreeWidget::itemDoubleClicked, this, [this] { ListDblClick(); });
    connect(CompletedJobList->header(), &QHeaderView::sectionClicked, this, [this](int c) { ColumnClick(c); });
    connect(Button7, &QPushButton::clicked, this, [this] { Button7Click(); });
    connect(Button8, &QPushButton::clicked, this, [this] { Button8Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

// The handler holds a raw pointer to this window, so it must be unsubscribed before the object
// goes, also when the parent deletes it without a close.
TFCheckCompleted::~TFCheckCompleted()
{
    StopListening();
}

TFCheckCompleted *TFCheckCompleted::Instance()
{
    return g_checkCompletedWindow.data();
}

// May be called repeatedly: closing and then destroying the window both come here, and m_listening
// lets only the first call unsubscribe.
void TFCheckCompleted::StopListening()
{
    if (m_listening && JobListHandler)
        JobListHandler->RemoveCompletedJobListHandler(&TFCheckCompleted::CompletedCheckJobListEvent, this);
    m_listening = false;
}

void TFCheckCompleted::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window can be shown many times, but it subscribes and fills only once. If there is no
    // handler yet, the flag stays false and the next show tries again.
    if (!m_listening && JobListHandler) {
        JobListHandler->AddCompletedJobListHandler(&TFCheckCompleted::CompletedCheckJobListEvent, this, false);
        m_listening = true;
        RefillCheckList();
    }
}

void TFCheckCompleted::closeEvent(QCloseEvent *event)
{
    StopListening();
    // Cleared before the deferred deletion, so that ShowCompletedCheck builds a new window instead
    // of raising one that is about to be deleted.
    if (g_checkCompletedWindow == this)
        g_checkCompletedWindow = nullptr;
    QDialog::closeEvent(event);
    // Deferred because the window is still inside its own event handler.
    deleteLater();
}

bool TFCheckCompleted::Shows(const TListJob &job) const
{
    return ShowAllJobs->isChecked() || !JobIsCosted(job);
}

// Rebuilds every row in the completed list's own order, dropping the current selection; the chosen
// column order is applied only by SortList. Without a handler the list is left empty.
void TFCheckCompleted::RefillCheckList()
{
    CompletedJobList->clear();
    if (!JobListHandler)
        return;
    for (const auto &row : JobListHandler->_completedJobList) {
        if (!Shows(*row))
            continue;
        auto *item = new TCheckItem(CompletedJobList);
        FillCheckItem(*row, item);
    }
    FitNames();
}

void TFCheckCompleted::FitNames()
{
    // The client, the companies, the suburbs and the rate whole (their
    // design widths show a few letters of a company's name), until the
    // despatcher sizes the column.
    bool widened = false;
    for (int c : {CheckColClient, CheckColFromCompany, CheckColFrom, CheckColToCompany, CheckColTo, CheckColRate})
        if (!ColumnSizedByHand(CompletedJobList, c))
            widened = WidenToCells(CompletedJobList, c, 220) || widened;
    if (!widened)
        return;
    // The window grows with them, to the screen's width at most.
    int columns = 2 * CompletedJobList->frameWidth()
                  + CompletedJobList->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, CompletedJobList);
    for (int c = 0; c < CompletedJobList->columnCount(); ++c)
        columns += CompletedJobList->columnWidth(c);
    // The second term is what the window needs around the list. With a window of 1058 and a list
    // of 1036 that is 22, so columns totalling 1200 need 1222.
    const int needed = columns + (width() - CompletedJobList->width());
    if (needed <= width())
        return;
    // It grows about its middle, so that it stays over the window it was
    // opened from, and its frame stays on the screen.
    const QScreen *on = screen();
    // The usable screen width less the window's frame. With no screen known, the room equals the
    // need and sets no limit.
    const int room = on ? on->availableGeometry().width() - (frameGeometry().width() - width()) : needed;
    // Taken before the resize, which would otherwise move the centre.
    const QPoint middle = frameGeometry().center();
    // Never narrower than now: a need of 1500 with room for 1270 gives 1270, but with room for
    // only 1000 a window of 1058 stays at 1058.
    resize(std::min(needed, std::max(width(), room)), height());
    CentreFrameAt(this, middle);
}

// Serves new and existing rows alike. The key is always the book and day, even when the first
// column shows the user's own number, so lookups do not depend on that preference.
void TFCheckCompleted::FillCheckItem(const TListJob &job, QTreeWidgetItem *item)
{
    item->setData(0, KeyRole, QList<QVariant>{job.book, job.bday});
    item->setText(0, PrefShowOwnNo ? job.userno.str() : QString::number(job.book));
    item->setText(1, job.client);
    item->setText(2, QString::number(job.drno));
    item->setText(3, job.fname);
    item->setText(4, job.fromsub);
    item->setText(5, job.tname);
    item->setText(6, job.tosub);
    item->setText(7, CheckRateText(job));
    // A quantity of zero or less shows as blank.
    item->setText(8, job.qty > 0 ? job.GetQTY() : QString());
    item->setText(9, ShortTimeStampText(job.time));
    item->setText(10, ShortTimeStampText(job.time_a));
    item->setText(11, ShortTimeStampText(job.time_p));
    item->setText(12, ShortTimeStampText(job.time_c));
    item->setText(13, JobIsCosted(job) ? QStringLiteral("*") : QString());
    item->setTextAlignment(13, Qt::AlignCenter);
}

// Linear search by key. Null also means that the job is in the completed list but filtered out by
// Shows.
QTreeWidgetItem *TFCheckCompleted::ItemOf(int book, int bday) const
{
    for (int i = 0; i < CompletedJobList->topLevelItemCount(); ++i) {
        QTreeWidgetItem *it = CompletedJobList->topLevelItem(i);
        const QList<QVariant> key = it->data(0, KeyRole).toList();
        if (key.size() == 2 && key[0].toInt() == book && key[1].toInt() == bday)
            return it;
    }
    return nullptr;
}

// Static callback; obj is the window given at registration. Codes 0 and 5 add or rewrite a row, 1
// removes it and 2 empties the list.
bool TFCheckCompleted::CompletedCheckJobListEvent(int code, void *obj, int book, int bday, TListJob *job)
{
    auto *w = static_cast<TFCheckCompleted *>(obj);
    if (!w)
        return true;
    QTreeWidgetItem *item = w->ItemOf(book, bday);
    switch (code) {
    case 0:
    case 5:
        // Only a job with an allocation time is written. Otherwise code 0 leaves an existing row
        // alone, while code 5 removes it.
        if (job && job->time_a > 0) {
            if (item) {
                // A job that has just become costed drops out here unless all jobs are shown.
                // Deleting a tree item also takes it out of the widget, and deleting null does
                // nothing.
                if (!w->Shows(*job))
                    delete item;
                else
                    w->FillCheckItem(*job, item);
            } else if (w->Shows(*job)) {
                w->FillCheckItem(*job, new TCheckItem(w->CompletedJobList));
            }
            w->FitNames();
        } else if (code == 5) {
            delete item;
        }
        break;
    case 1:
        delete item;
        break;
    case 2:
        w->CompletedJobList->clear();
        break;
    default:
        break;
    }
    return true;
}

TListJob *TFCheckCompleted::SelectedJob() const
{
    return JobOfItem(CompletedJobList->currentItem());
}

void TFCheckCompleted::ListClick()
{
    TListJob *job = SelectedJob();
    if (!job)
        return;
    // Invoiced or paid jobs can be looked at but not changed. The buttons keep this state until
    // another row with a live job is clicked.
    const bool editable = !job->invoiced && !job->paid;
    Button7->setEnabled(editable);
    Button8->setEnabled(editable);
    if (FQivDespatch)
        FQivDespatch->ShowJob(job, false, true);
}

void TFCheckCompleted::ListDblClick()
{
    // A disabled "Modify" is not pressed by a double click either.
    if (Button7->isEnabled())
        Button7Click();
}

void TFCheckCompleted::Button7Click()
{
    TListJob *job = SelectedJob();
    if (!job)
        return;
    // The key is copied before any dialog opens, because the list can change while one is up and
    // the job pointer may then no longer hold.
    const int book = job->book, bday = job->bday;
    const QString remote = job->remoteId.trimmed();
    // A blank remote id or "0" counts as a local job, so only other values are refused, and only
    // with the preference on.
    if (PrefNoModifyRemoteJobs && !remote.isEmpty() && remote != QLatin1String("0")) {
        ShowErrorMessage(QStringLiteral("Job booked by remote system. You can not modify this job.\rContact "
                                        "original booking company."));
        return;
    }
    if (!ScreenServices.ModifyListJob(job, true, true))
        return;
    if (!ConfirmYesNo(QStringLiteral("Do you want to mark this job as checked?")))
        return;
    // Looked up afresh after the dialogs; if the job has gone meanwhile, nothing is marked.
    job = JobListHandler ? JobListHandler->GetJob(book, bday) : nullptr;
    if (!job)
        return;
    MarkJobCosted(*job);
    if (g_checkCompletedWindow == this || !g_checkCompletedWindow)
        RefillCheckList();
}

// Same course as Button7Click, with the set-time dialog in place of the modify dialog. The two
// times are not read here; only the dialog's result decides whether to go on.
void TFCheckCompleted::Button8Click()
{
    TListJob *job = SelectedJob();
    if (!job)
        return;
    const int book = job->book, bday = job->bday;
    TDateTime fromTime = 0, toTime = 0;
    if (!ScreenServices.ShowSetTime(job, fromTime, toTime, false))
        return;
    if (!ConfirmYesNo(QStringLiteral("Do you want to mark this job as checked?")))
        return;
    job = JobListHandler ? JobListHandler->GetJob(book, bday) : nullptr;
    if (!job)
        return;
    MarkJobCosted(*job);
    RefillCheckList();
}

// Marks without asking first. The list is refilled even when the job can no longer be found, which
// clears a stale row.
void TFCheckCompleted::Button1Click()
{
    TListJob *job = SelectedJob();
    if (!job)
        return;
    const int book = job->book, bday = job->bday;
    if (TListJob *again = JobListHandler ? JobListHandler->GetJob(book, bday) : nullptr)
        MarkJobCosted(*again);
    RefillCheckList();
}

void TFCheckCompleted::ColumnClick(int column)
{
    // Sort order per column, for CheckCompare. The quantity column (index 8) has none, so clicking
    // it sorts again by the previous order; from there on index and order match, for example 9 for
    // "Ready".
    static const int orders[14] = {1, 2, 3, 4, 5, 6, 7, 8, -1, 9, 10, 11, 12, 13};
    if (column >= 0 && column < 14 && orders[column] != -1)
        order = orders[column];
    SortList();
}

void TFCheckCompleted::SortList()
{
    QPointer<TFCheckCompleted> keep = g_checkCompletedWindow;
    g_checkCompletedWindow = this;  // the items compare by this window's order
    // The column argument has no effect because TCheckItem compares whole jobs by the window's
    // order. The direction is always ascending, so a second click on a heading does not reverse
    // it.
    CompletedJobList->sortItems(0, Qt::AscendingOrder);
    g_checkCompletedWindow = keep;
}

void ShowCompletedCheck()
{
    if (!g_checkCompletedWindow) {
        g_checkCompletedWindow = new TFCheckCompleted(FQivDespatch);
        // closeEvent schedules the deletion itself, so Qt must not delete the window on close as
        // well.
        g_checkCompletedWindow->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    BringToFront(g_checkCompletedWindow);
}

void RegisterCompletedCheckScreen()
{
    // Must run before other windows call ScreenServices.ShowCompletedCheck, which does nothing
    // until then.
    ScreenServices.onShowCompletedCheck = ShowCompletedCheck;
}
