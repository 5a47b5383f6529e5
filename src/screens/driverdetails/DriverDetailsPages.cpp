// The driver details window's pages: completed work with its docket search
// and job actions, the work order, the message history and the paperwork
// check; and the driver panel's server commands.
#include "screens/driverdetails/TFDriverDetails.h"

#include "screens/driverdetails/DriverDetailsWidgets.h"
#include "screens/driverdetails/DriverExports.h"

#include "commands/CommandServices.h"
#include "commands/DriverMessage.h"
#include "commands/DespatchCommands.h"
#include "commands/DespatchRequest.h"
#include "commands/ScreenServices.h"
#include "core/ReplyJudgement.h"
#include "core/CellInks.h"
#include "core/Format.h"
#include "core/Globals.h"
#include "core/GridLook.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/ReferenceLists.h"
#include "core/ShellServices.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "frames/allocated/TFrameAllocated.h"
#include "frames/jobdetails/TframeJobDetails.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "model/TNote.h"
#include "model/TQivJob.h"
#include "model/TStop.h"
#include "model/TdriverDetails.h"
#include "platform/InputPrompt.h"
#include "platform/MessageDialog.h"
#include "screens/common/DocketSearch.h"
#include "screens/notes/TFNote.h"
#include "shell/TFQivDespatch.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

using DriverDetailsWidgets::Button;
using DriverDetailsWidgets::DayBar;
using DriverDetailsWidgets::PageColumn;
using DriverDetailsWidgets::ReportView;

// KeyBookRole and KeyBdayRole are set on column 0 and together form a job's key, which RowOf and
// FindCompletedItem read back. The paperwork list uses the same role number, Qt::UserRole, for an
// index into podJobs, so a role has its meaning here just in the completed and work order lists.
constexpr int KeyBookRole = Qt::UserRole;
constexpr int KeyBdayRole = Qt::UserRole + 1;
// The time as a plain number, which both item classes below compare. The order therefore does not
// depend on how a time is written in its cell.
constexpr int TimeRole = Qt::UserRole + 2;
// True on the rows LoadCompletedDate builds. RowOf then looks the job up in docketRows and not by
// its key in the live list.
constexpr int DocketRole = Qt::UserRole + 3;
// A completed row's rule colour, as the rules give it (Classic's).
constexpr int RowColourRole = Qt::UserRole + 4;

QColor InkFor(const QColor &background);

// Completed rows by completion time, latest first.
class TCompletedItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // The comparison is turned round, so an ascending sort puts the latest first: a time of 0.75
    // counts as "less" than 0.5. The sort column plays no part, so a sort on another column gives
    // the same order.
    bool operator<(const QTreeWidgetItem &other) const override
    {
        return data(0, TimeRole).toDouble() > other.data(0, TimeRole).toDouble();
    }
    // The row's rule colour in the theme in force, read at each paint so a
    // theme switch shows at once: a rule's white or cream is the theme's
    // list colour in Dark Mode, its text black or white, whichever reads.
    QVariant data(int column, int role) const override
    {
        // Both colours come from the one value kept on column 0, so a row is painted alike across
        // its columns and the text colour is worked out from the background actually shown.
        if (role == Qt::BackgroundRole || role == Qt::ForegroundRole) {
            const QVariant rule = QTreeWidgetItem::data(0, RowColourRole);
            // No rule colour: an invalid value leaves the cell to the view's own colours.
            // DisplayCompletedJob stores an invalid value for clNone to get this.
            if (!rule.isValid())
                return QVariant();
            const QColor back = ThemeListColour(rule.value<QColor>(), ThemeTagGrid);
            return role == Qt::BackgroundRole ? QVariant(back) : QVariant(InkFor(back));
        }
        return QTreeWidgetItem::data(column, role);
    }
};

// Work-order lines by time, earliest first.
class TWorkOrderItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // The plain sense here, so the ascending sort in LoadWorkOrder gives the earliest line first.
    bool operator<(const QTreeWidgetItem &other) const override
    {
        return data(0, TimeRole).toDouble() < other.data(0, TimeRole).toDouble();
    }
};

// Black or white, whichever reads better on the row's colour.
QColor InkFor(const QColor &background)
{
    // Brightness from 0 to 1, with green weighing most and blue least. Pure yellow gives 0.299 +
    // 0.587 = 0.886 and gets black text; pure red gives 0.299 and gets white.
    const double l = 0.299 * background.redF() + 0.587 * background.greenF() + 0.114 * background.blueF();
    return l > 0.55 ? QColor(Qt::black) : QColor(Qt::white);
}

// The workstation's long time format without its time-zone field: a line's
// time is the local wall-clock time of the job, which carries no zone, and a
// zone name written after it reads as if the time were given in that zone.
QString LongTimeFormatWithoutZone()
{
    // Copies the locale's format letter by letter and leaves out each t that stands outside
    // quotes, since t is Qt's time-zone field. "h:mm:ss AP t" becomes "h:mm:ss AP".
    const QString f = QLocale().timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (QChar c : f) {
        // The quote mark itself is still copied below, so literal text stays quoted in the result
        // and a t inside it is kept. A doubled quote flips the flag twice and changes nothing.
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u't')
            continue;
        out += c;
    }
    // Takes away the space the dropped zone field leaves at an end or between two other fields.
    return out.simplified();
}

// The active jobs' grid on its page: every shown column at least as wide as
// its caption and its widest text (at most a third of the page, so one long
// text cannot push the others out), and the last column takes the rest, so
// the grid fills the page. Widths only grow: the despatcher's own widening
// stays, and the frame keeps the widths through its later rebuilds.
void FitActiveJobsGrid(QTableView *grid)
{
    if (!grid)
        return;
    QHeaderView *header = grid->horizontalHeader();
    header->setStretchLastSection(true);
    // A page 900 pixels wide allows 300 for a column. The floor of 80 keeps columns usable while
    // the viewport is still very narrow: at 120 pixels a third would be just 40.
    const int cap = std::max(80, grid->viewport()->width() / 3);
    const int margin = 2 * grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 8;
    QFont bold = grid->font();
    bold.setBold(true);  // some cells are drawn bold
    const QFontMetrics fm(bold);
    const QAbstractItemModel *model = grid->model();
    // The model is tested in the loop condition because a view may have none yet; the columns then
    // keep their widths. Hidden columns are passed over.
    for (int c = 0; c < header->count() && model; ++c) {
        if (header->isSectionHidden(c))
            continue;
        // Starts from what the caption needs, then takes the widest cell text measured in bold.
        // With a cap of 300, a column now at 90 whose text needs 140 becomes 140, and one whose
        // text needs 500 becomes 300.
        int want = header->sectionSizeHint(c);
        for (int r = 0; r < model->rowCount(); ++r)
            want = std::max(want, fm.horizontalAdvance(model->index(r, c).data().toString()) + margin);
        grid->setColumnWidth(c, std::min(cap, std::max(grid->columnWidth(c), want)));
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Pages

QWidget *TFDriverDetails::BuildCompletedPage()
{
    // The page is a child of PageControl1, which therefore owns it and the widgets placed on it.
    // The buttons under the list act on the list's current row, which each handler looks up for
    // itself when pressed.
    auto *page = new QWidget(PageControl1);
    auto *v = PageColumn(page, "TabSheet2", 0);
    CompletedJobList = ReportView(page, "CompletedJobList", CompletedColumnCaptions());
    // One width for each completed column, in column order. The loop runs to ccColumnCount, so a
    // column added to that enumeration needs a width here too, or the loop reads past the end of
    // the array.
    const int widths[] = {70, 120, 110, 90, 110, 90, 60, 45, 75, 75, 75, 75};
    for (int i = 0; i < ccColumnCount; ++i)
        CompletedJobList->setColumnWidth(i, widths[i]);
    // Begun after the design widths have been set, so that setting them comes before the watch.
    // FitCompletedNames later asks whether a column was sized by hand.
    WatchColumnSizing(CompletedJobList);
    v->addWidget(CompletedJobList, 1);
    DocketDate = new TDocketDateEdit(page);
    DocketDate->setMinimumWidth(120);
    SpeedButton4 = Button(page, "SpeedButton4", QStringLiteral("Display Jobs for this date"));
    auto *bar = DayBar(page, QStringLiteral("Selected Date :"), DocketDate, "DocketDate", SpeedButton4);
    bar->addStretch(1);
    btnDeleteJob = Button(page, "btnDeleteJob", QStringLiteral("Delete"));
    Button2 = Button(page, "Button2", QStringLiteral("Uncomplete"));
    Button15 = Button(page, "Button15", QStringLiteral("Upload POD"));
    Button20 = Button(page, "Button20", QStringLiteral("Edit POD"));
    Button7 = Button(page, "Button7", QStringLiteral("Modify"));
    Button8 = Button(page, "Button8", QStringLiteral("Job Times"));
    btnAddNote = Button(page, "btnAddNote", QStringLiteral("Add Note"));
    for (QPushButton *b : {btnDeleteJob, Button2, Button15, Button20, Button7, Button8, btnAddNote})
        bar->addWidget(b);
    v->addLayout(bar);
    auto *exportBar = new QHBoxLayout;
    exportBar->addStretch(1);
    Button14 = Button(page, "Button14", QStringLiteral("Export Excel"));
    exportBar->addWidget(Button14);
    v->addLayout(exportBar);
    connect(Button14, &QPushButton::clicked, this, &TFDriverDetails::ExportCompletedJobs);
    PickupMenu = new QMenu(this);
    PickupMenu->setObjectName(QStringLiteral("PickupMenu"));

    connect(SpeedButton4, &QPushButton::clicked, this, &TFDriverDetails::SpeedButton4Click);
    // Picking a day changes docketDay and the look of the date box but loads nothing; the list is
    // read when SpeedButton4 is pressed. SetDocketDay and SetDocketFormat raise the flag while
    // they set the date, as otherwise their own changes could come back here as if the despatcher
    // had picked a day.
    connect(DocketDate, &QDateEdit::dateChanged, this, [this](const QDate &day) {
        if (settingDocketFormat)
            return;
        docketDay = day;
        DocketDateChange();
    });
    connect(CompletedJobList, &QTreeWidget::itemClicked, this, [this] { CompletedJobListClick(); });
    connect(CompletedJobList, &QTreeWidget::itemDoubleClicked, this, [this] { CompletedJobListDblClick(); });
    connect(btnDeleteJob, &QPushButton::clicked, this, &TFDriverDetails::btnDeleteJobClick);
    connect(Button2, &QPushButton::clicked, this, &TFDriverDetails::Button2Click);
    connect(Button15, &QPushButton::clicked, this, &TFDriverDetails::Button15Click);
    connect(Button20, &QPushButton::clicked, this, &TFDriverDetails::Button20Click);
    connect(Button7, &QPushButton::clicked, this, &TFDriverDetails::Button7Click);
    connect(Button8, &QPushButton::clicked, this, &TFDriverDetails::Button8Click);
    connect(btnAddNote, &QPushButton::clicked, this, &TFDriverDetails::btnAddNoteClick);
    return page;
}

QWidget *TFDriverDetails::BuildWorkOrderPage()
{
    auto *page = new QWidget(PageControl1);
    auto *v = PageColumn(page, "TabSheet3", 0);
    WorkOrderList = ReportView(page, "WorkOrderList",
                               {QStringLiteral("Time"), QStringLiteral("Suburb"), QStringLiteral("Description")});
    WorkOrderList->setColumnWidth(0, 110);
    WorkOrderList->setColumnWidth(1, 220);
    v->addWidget(WorkOrderList);
    return page;
}

QWidget *TFDriverDetails::BuildMessagePage()
{
    auto *page = new QWidget(PageControl1);
    auto *v = PageColumn(page, "TabSheet4", 0);
    HistDate = new QDateEdit(page);
    HistDate->setMinimumWidth(120);
    SpeedButton2 = Button(page, "SpeedButton2", QStringLiteral("Display messages for this date"));
    auto *bar = DayBar(page, QStringLiteral("View Date :"), HistDate, "HistDate", SpeedButton2);
    histViewHideDeleted = new QCheckBox(QStringLiteral("Hide messages containing ** DELETED **"), page);
    histViewHideDeleted->setObjectName(QStringLiteral("histViewHideDeleted"));
    bar->addWidget(histViewHideDeleted);
    bar->addStretch(1);
    viewChecklistBtn = Button(page, "viewChecklistBtn", QStringLiteral("View Checklist"));
    // Stays disabled until HistViewClick finds a checklist marker in the selected message.
    viewChecklistBtn->setEnabled(false);
    bar->addWidget(viewChecklistBtn);
    v->addLayout(bar);
    auto *exportBar = new QHBoxLayout;
    exportBar->addStretch(1);
    Button10 = Button(page, "Button10", QStringLiteral("Export Excel"));
    exportBar->addWidget(Button10);
    connect(Button10, &QPushButton::clicked, this, &TFDriverDetails::Button10Click);
    v->addLayout(exportBar);
    HistView = ReportView(page, "HistView",
                          {QStringLiteral("Time"), QStringLiteral("Details"), QStringLiteral("From Optr"),
                           QStringLiteral("Job No"), QStringLiteral("Job Date"), QStringLiteral("Message")});
    // Five widths for six columns: the last one, Message, is given none here. HistViewClick and
    // the deleted-message filter read the message back from that column, index 5, so the column
    // order matters beyond the display.
    const int widths[] = {70, 100, 90, 70, 75};
    for (int i = 0; i < 5; ++i)
        HistView->setColumnWidth(i, widths[i]);
    v->addWidget(HistView, 1);
    auto *low = new QHBoxLayout;
    auto *memoBox = new QVBoxLayout;
    memoBox->addWidget(new QLabel(QStringLiteral("Current Message :"), page));
    Memo1 = new QPlainTextEdit(page);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFixedHeight(110);
    memoBox->addWidget(Memo1);
    low->addLayout(memoBox, 1);
    Image2 = new QLabel(page);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setFixedSize(260, 130);
    // The label has a fixed size and the picture is stretched to fill it, so a signature of
    // another shape is shown out of proportion.
    Image2->setScaledContents(true);
    Image2->hide();
    low->addWidget(Image2);
    v->addLayout(low);
    connect(SpeedButton2, &QPushButton::clicked, this, &TFDriverDetails::HistDateChange);
    connect(histViewHideDeleted, &QCheckBox::clicked, this, &TFDriverDetails::histViewHideDeletedClick);
    // Tied to the selection and not to a click, so moving with the arrow keys and losing the
    // selection update the memo and the picture as well.
    connect(HistView, &QTreeWidget::itemSelectionChanged, this, &TFDriverDetails::HistViewClick);
    connect(viewChecklistBtn, &QPushButton::clicked, this, &TFDriverDetails::viewChecklistBtnClick);
    return page;
}

QWidget *TFDriverDetails::BuildPaperworkPage()
{
    auto *page = new QWidget(PageControl1);
    auto *v = PageColumn(page, "tabCheckPaperwork", 0);
    lstPaperwork = ReportView(page, "lstPaperwork",
                              {QStringLiteral("JobNo"), QStringLiteral("Date"), QStringLiteral("Client"),
                               QStringLiteral("From"), QStringLiteral("To"), QStringLiteral("Rate"),
                               QStringLiteral("Pickup"), QStringLiteral("Complete")});
    // Seven widths for eight columns; the last one, Complete, is given none here.
    const int widths[] = {70, 60, 90, 160, 160, 60, 70};
    for (int i = 0; i < 7; ++i)
        lstPaperwork->setColumnWidth(i, widths[i]);
    v->addWidget(lstPaperwork, 1);
    auto *bar = new QHBoxLayout;
    bar->addStretch(1);
    Button6 = Button(page, "Button6", QStringLiteral("Return Paperwork"));
    bar->addWidget(Button6);
    Button13 = Button(page, "Button13", QStringLiteral("Export Excel"));
    bar->addWidget(Button13);
    connect(Button13, &QPushButton::clicked, this, &TFDriverDetails::Button13Click);
    v->addLayout(bar);
    connect(Button6, &QPushButton::clicked, this, &TFDriverDetails::Button6Click);
    connect(lstPaperwork, &QTreeWidget::itemClicked, this, [this] { lstPaperworkClick(); });
    return page;
}

// ---------------------------------------------------------------------------
// Active and completed work

void TFDriverDetails::LoadActiveWork()
{
    // The frame is filled for the driver first and fitted afterwards, because the fit measures the
    // texts then in the grid. Without the callback or the frame nothing happens.
    if (callback.pSelectDriver && globalAllocated) {
        callback.pSelectDriver(globalAllocated, currentDriver);
        FitActiveJobsGrid(globalAllocated->JobList);
    }
}

// Says where the completed list comes from: true for dockets searched on the server, false for the
// live completed list. Loading, reloading, opening a job and live updates all ask here, so they
// agree on the source. The answer follows docketDay, not the rows now listed.
bool TFDriverDetails::FromDocket() const
{
    return !LiveListApplies(FromQDate(docketDay), Today());
}

// docketDay is the day the code works with and the date box follows it. The flag keeps the box's
// change signal from running the handler for a picked day.
void TFDriverDetails::SetDocketDay(const QDate &day)
{
    docketDay = day;
    settingDocketFormat = true;
    DocketDate->setDate(day);
    settingDocketFormat = false;
}

// Switches the look of the date box between today's work and a plain date. The date is set again
// after the switch, so the box holds docketDay whatever the switch did to it.
void TFDriverDetails::SetDocketFormat(bool todaysWork)
{
    settingDocketFormat = true;
    DocketDate->setTodaysWork(todaysWork);
    DocketDate->setDate(docketDay);
    settingDocketFormat = false;
}

// Opens the page on the workstation's current day and loads it at once. The look is first set from
// the server's day; SpeedButton4Click then sets it again from the source it picks, unless a load
// is already running and it returns early.
void TFDriverDetails::SpeedButton6Click()
{
    ShowPage(pgCompleted);
    Button8->setVisible(PrefTimeMods);
    SetDocketDay(ToQDate(Now()));
    SetDocketFormat(std::floor(ServerNow()) >= FromQDate(docketDay));
    SpeedButton4Click();
}

// Today and later days are shown as today's work, earlier days as a plain date. The rows already
// listed are left alone until the day is loaded.
void TFDriverDetails::DocketDateChange()
{
    SetDocketFormat(FromQDate(docketDay) >= Today());
}

// Loads the chosen day from the live list or from the dockets. The busy flag turns away a second
// press while a docket search is waiting; otherwise the second load would clear the list the first
// is still filling.
void TFDriverDetails::SpeedButton4Click()
{
    if (busy)
        return;
    busy = true;
    QPointer<TFDriverDetails> self(this);
    if (!FromDocket()) {
        SetDocketFormat(true);
        LoadCompletedWork();
    } else {
        SetDocketFormat(false);
        LoadCompletedDate();
    }
    // The window can be gone when the search returns, and busy is one of its members, so it is
    // reset only if the window still exists.
    if (self)
        busy = false;
}

// Reads the list again after a job was cancelled, modified or had its times set. It picks the
// source as SpeedButton4Click does, but leaves the date box and the busy flag alone.
void TFDriverDetails::ReloadCompleted()
{
    if (FromDocket())
        LoadCompletedDate();
    else
        LoadCompletedWork();
}

// Writes a job into a row, new or already listed, so the loaders and the live updates show it
// alike. It does not touch DocketRole; the docket loader sets that itself afterwards.
void TFDriverDetails::DisplayCompletedJob(const TListJob &j, QTreeWidgetItem *li)
{
    li->setData(0, KeyBookRole, j.book);
    li->setData(0, KeyBdayRole, j.bday);
    li->setData(0, TimeRole, double(j.time_c));
    for (int c = 0; c < ccColumnCount; ++c)
        li->setText(c, CompletedCellText(j, c));
    const TColor colour = CompletedRowColour(j);
    // An empty value for clNone also clears the colour an updated row had before.
    li->setData(0, RowColourRole, colour == clNone ? QVariant() : QVariant(ColorToQColor(colour)));
}

void TFDriverDetails::LoadCompletedWork()
{
    // Sorting is off while rows are added, so the list is not put in order again for each one. It
    // stays off when the preference is not set, which leaves the rows in the order of the live
    // list.
    CompletedJobList->setSortingEnabled(false);
    CompletedJobList->clear();
    docketRows.clear();
    if (JobListHandler)
        for (const auto &row : JobListHandler->_completedJobList)
            if (row && row->drno == currentDriver)
                DisplayCompletedJob(*row, new TCompletedItem(CompletedJobList));
    FitCompletedNames();
    if (PrefSortCompletedWork) {
        CompletedJobList->setSortingEnabled(true);
        // Ascending is right for latest first, because TCompletedItem turns its comparison round.
        CompletedJobList->sortItems(ccComplete, Qt::AscendingOrder);
    }
}

// Searches the server for the driver's dockets of the chosen day. Each docket becomes a job record
// kept in docketRows, with a list row that holds only its key, because such a job need not be in
// the live list. Without a link the list is left empty.
void TFDriverDetails::LoadCompletedDate()
{
    CompletedJobList->setSortingEnabled(false);
    CompletedJobList->clear();
    docketRows.clear();
    TFQivP *link = Link();
    if (!link)
        return;
    QPointer<TFDriverDetails> self(this);
    const QString day = DateToAttr(FromQDate(docketDay));
    const QString driver = DriverNumber->text();
    QString why;
    // The search calls the first function for each docket as it is read and the second to learn
    // whether the window still exists. A search that breaks off leaves the rows read so far in the
    // list.
    const TDocketSearchEnd end = SearchDriverDayDockets(
        *link, driver, day,
        [this](const pugi::xml_node &r) {
            // A docket that gives no job record is passed over without a row.
            std::unique_ptr<TListJob> row = ListJobFromDocket(r);
            if (!row)
                return;
            auto *li = new TCompletedItem(CompletedJobList);
            DisplayCompletedJob(*row, li);
            // Set after the row is filled, and needed by RowOf: without it the job would be looked
            // for in the live list.
            li->setData(0, DocketRole, true);
            docketRows.push_back(std::move(row));
        },
        [&self] { return !self.isNull(); }, &why);
    // Not read is not a day without jobs: said, the jobs read before kept.
    if (self && (end == TDocketSearchEnd::Lost || end == TDocketSearchEnd::Refused))
        ShowErrorMessage(DriverDocketsUnreadText(why));
    // Asked again, as the window may have been closed while the error message was open. The rows
    // of a broken-off search are fitted and sorted too.
    if (self)
        FitCompletedNames();
    if (self && PrefSortCompletedWork) {
        CompletedJobList->setSortingEnabled(true);
        CompletedJobList->sortItems(ccComplete, Qt::AscendingOrder);
    }
}

void TFDriverDetails::FitCompletedNames()
{
    // The client and the companies whole (their design widths show a few
    // letters of a name), until the despatcher sizes the column.
    for (int c : {ccClient, ccFromCompany, ccToCompany})
        if (!ColumnSizedByHand(CompletedJobList, c))
            WidenToCells(CompletedJobList, c, 220);
}

// Finds the job of a list row by its key each time, as rows hold no pointers. The result is
// borrowed: a docket record lasts until the next load clears docketRows, and a live one belongs to
// the job list. Callers that open a dialog or send a request therefore copy the key or the record
// first.
TListJob *TFDriverDetails::RowOf(QTreeWidgetItem *li) const
{
    // A row without a key, or no row at all, gives null, which the button handlers take as nothing
    // to do.
    if (!li || !li->data(0, KeyBookRole).isValid())
        return nullptr;
    const int book = li->data(0, KeyBookRole).toInt(), bday = li->data(0, KeyBdayRole).toInt();
    if (li->data(0, DocketRole).toBool()) {
        for (const auto &r : docketRows)
            if (r->book == book && r->bday == bday)
                return r.get();
        // A docket row whose record is gone gives null and does not fall back on the live list.
        return nullptr;
    }
    return TJobKey{book, bday}.Row();
}

TListJob *TFDriverDetails::SelectedRow() const
{
    return RowOf(CompletedJobList->currentItem());
}

// Needs both parts of the key to match, as RowOf does. Null means the job is not listed.
QTreeWidgetItem *TFDriverDetails::FindCompletedItem(int book, int bday) const
{
    for (int i = 0; i < CompletedJobList->topLevelItemCount(); ++i) {
        QTreeWidgetItem *li = CompletedJobList->topLevelItem(i);
        if (li->data(0, KeyBookRole).toInt() == book && li->data(0, KeyBdayRole).toInt() == bday)
            return li;
    }
    return nullptr;
}

// Only the key of the given row is used. A job in the live list is handed over as its live record,
// unless the caller asks for the docket; otherwise the main window gets the number and day to find
// the job itself.
void TFDriverDetails::ShowJobInMain(const TListJob &row, bool forceRefresh, bool fromDocket)
{
    if (!FQivDespatch)
        return;
    TListJob *live = JobListHandler ? JobListHandler->GetJob(row.book, row.bday) : nullptr;
    if (live && !fromDocket)
        FQivDespatch->ShowJob(live, forceRefresh, false);
    else
        FQivDespatch->ShowJob(row.book, row.bday, forceRefresh, fromDocket);
}

void TFDriverDetails::CompletedJobListClick()
{
    TListJob *row = SelectedRow();
    if (!row)
        return;
    // An invoiced or paid job can not be uncompleted, modified or have its times changed. Delete,
    // the POD buttons and Add Note are not touched here, and the three buttons keep this state
    // until another row is clicked.
    const bool open = !row->invoiced && !row->paid;
    for (QPushButton *b : {Button2, Button7, Button8})
        b->setEnabled(open);
    ShowJobInMain(*row, false, FromDocket());
}

void TFDriverDetails::CompletedJobListDblClick()
{
    TListJob *row = SelectedRow();
    if (!row)
        return;
    const bool open = !row->invoiced && !row->paid;
    for (QPushButton *b : {Button2, Button7, Button8})
        b->setEnabled(open);
    // Unlike the single click this does not ask for the docket, so the live record is shown when
    // there is one. The row pointer is not used after this call; Button7Click looks the selection
    // up again.
    ShowJobInMain(*row, false, false);
    // The button's state stands for the invoiced and paid test above, so a closed job is shown but
    // not opened for changes.
    if (Button7->isEnabled())
        Button7Click();
}

// Called for changes in the live completed list, with the window passed as obj. The job is given
// by its key and, for some actions, its record, which may be null. Each path returns true,
// including those that ignore the change.
bool TFDriverDetails::CompletedListEvent(int action, void *obj, int book, int bday, TListJob *item)
{
    auto *w = static_cast<TFDriverDetails *>(obj);
    // A list of an earlier day is not altered by what completes now, and a window that is closing
    // is left alone.
    if (!w || w->closing || FromQDate(w->docketDay) < Today())
        return true;
    if (w->FromDocket())
        return true; // the list shows dockets of today, not the live list
    QTreeWidget *list = w->CompletedJobList;
    // The row is looked for first, so a job reported twice updates its row and is not listed
    // twice. A new row is a TCompletedItem, which it must be for the sort and the colours.
    auto upsert = [&](const TListJob &j) {
        QTreeWidgetItem *li = w->FindCompletedItem(j.book, j.bday);
        if (!li)
            li = new TCompletedItem(list);
        w->DisplayCompletedJob(j, li);
        w->FitCompletedNames();
    };
    // Deleting an item takes it out of the list, and deleting null, when the job is not listed,
    // does nothing.
    auto remove = [&] { delete w->FindCompletedItem(book, bday); };
    switch (action) {
    case 0:
        // Only a job of the driver on show that has its time_a set is added. Anything else is
        // ignored, as there is no row to correct.
        if (item && item->time_a != 0 && item->drno == w->currentDriver)
            upsert(*item);
        break;
    case 1: remove(); break;
    case 2: list->clear(); break;
    case 5:
        // Here a job that no longer fits loses its row. If a job of driver 12 is changed to driver
        // 15, a window showing 12 removes it and a window showing 15 adds it.
        if (item && item->time_a != 0 && item->drno == w->currentDriver)
            upsert(*item);
        else
            remove();
        break;
    default: break;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Completed-job actions

void TFDriverDetails::btnDeleteJobClick()
{
    TListJob *row = SelectedRow();
    if (!row)
        return;
    if (IsRemoteJob(*row)) {
        ShowErrorMessage(QStringLiteral("Job booked by remote system. You can not delete this job.\r"
                                        "Contact original booking company."));
        return;
    }
    // Copied now, because the record may be gone by the time the reason dialog closes.
    const int book = row->book, bday = row->bday, drno = row->drno;
    QPointer<TFDriverDetails> self(this);
    // The dialog is shown from a copy: the list may be redrawn while it is open.
    TListJob shown;
    shown.Assign(*row);
    const QPoint at = btnDeleteJob->mapToGlobal(QPoint(0, 0));
    QString reason;
    // The dialog gets the button's top left corner in screen coordinates. Giving no reason, or
    // closing the window meanwhile, ends here with nothing sent.
    if (!ScreenServices.GetCancelReasonForListJob(at.x(), at.y(), &shown, reason) || !self)
        return;
    bool declined = false;
    QString why;
    // The key holds a day number while this call takes a date, hence the conversion. A cancel that
    // comes back as declined is not reported as a failure.
    const bool ok = DCCancelJob(book, DayNumberToDate(bday), drno, 0, reason, true, &declined, &why);
    if (!self)
        return;
    if (!ok && !declined)
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to cancel Job"), why));
    // Reloaded after a failure as well, so the list shows how things stand now.
    if (self)
        ReloadCompleted();
}

void TFDriverDetails::Button2Click()
{
    TListJob *row = SelectedRow();
    if (!row)
        return;
    // Key and docket mark are read before the question is shown; while it is open the list may be
    // rebuilt and the current row may be another.
    const TJobKey key{row->book, row->bday};
    const bool docket = CompletedJobList->currentItem()->data(0, DocketRole).toBool();
    if (!ConfirmYesNo(Format("Are you sure you want to uncomplete Job %d\rfrom %s to %s?", row->book,
                             QString(row->fromsub), QString(row->tosub))))
        return;
    QPointer<TFDriverDetails> self(this);
    // Finds the record again after each wait, null once the window or the record is gone. A docket
    // no longer in docketRows is then looked up by its key, a fallback RowOf does not have.
    auto again = [&]() -> TListJob * {
        if (!self)
            return nullptr;
        if (docket)
            for (const auto &r : docketRows)
                if (r->book == key.book && r->bday == key.bday)
                    return r.get();
        return key.Row();
    };
    row = again();
    if (!row)
        return;
    QString why;
    bool locked = false;
    // The lock is tested before anything is changed, and a docket that could not be tested is
    // treated as a refusal too.
    if (!DCDocketLockTest(row, &why, &locked)) {
        // "Being modified" only when the server says the docket is locked.
        if (self)
            ShowErrorMessage(RefusalText(locked ? QStringLiteral("Docket is currently being modified so cannot be uncompleted")
                                                : QStringLiteral("Docket could not be checked so cannot be uncompleted"),
                                         why));
        return;
    }
    row = again();
    if (!row)
        return;
    // Emptied so that a failure below is not explained with text left by the lock test.
    why.clear();
    if (!DCUncomplete(row, &why) && self)
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to uncomplete Job"), why));
    // Goes through the button's handler and not ReloadCompleted, so the busy guard and the date
    // box's look apply. It runs after a failure too.
    if (self && SpeedButton4->isEnabled())
        SpeedButton4Click();
}

void TFDriverDetails::Button15Click()
{
    TListJob *row = SelectedRow();
    if (!row)
        return;
    if (IsRemoteJob(*row)) {
        ShowErrorMessage(QStringLiteral("Job booked by remote system. You can not modify this job.\r"
                                        "Contact original booking company."));
        return;
    }
    // The job is named by its number and its day; floor takes off the time of day, so 45000.4
    // becomes 45000.
    ScreenServices.ShowAddSignatureForJob(row->book, std::floor(row->time));
}

// Asks which drop the POD is for when the job has more than one, then hands over to EditPOD. If no
// full job can be built, it goes straight to the first drop.
void TFDriverDetails::Button20Click()
{
    TListJob *row = SelectedRow();
    if (!row)
        return;
    std::unique_ptr<TQivJob> full = row->CreateQivJob();
    if (IsRemoteJob(*row)) {
        ShowErrorMessage(QStringLiteral("Job booked by remote system. You can not modify this job.\r"
                                        "Contact original booking company."));
        return;
    }
    // The first stop is not offered, so a job with two stops has a single drop and needs no menu.
    // With three stops the menu lists stops 1 and 2, which are drops 0 and 1.
    if (full && full->Stops.size() > 2) {
        PickupMenu->clear();
        for (int i = 1; i < int(full->Stops.size()); ++i) {
            const TStop *s = full->Stops[size_t(i)].get();
            QString caption = s->SSuburb;
            if (s->SPostcode > 0)
                caption += QLatin1Char(' ') + QString::number(s->SPostcode);
            QAction *a = PickupMenu->addAction(caption);
            // The drop number travels in the tooltip, which the handler below reads back. Changing
            // this text for display would change which drop is edited.
            a->setToolTip(QString::number(i - 1));
            connect(a, &QAction::triggered, this, [this, a] {
                const QString hint = a->toolTip().trimmed();
                if (!hint.isEmpty())
                    EditPOD(hint.toInt());
            });
        }
        // The menu is only put up here and the method returns at once. The choice arrives later,
        // so EditPOD looks up the selected row anew.
        PickupMenu->popup(Button20->mapToGlobal(QPoint(0, 2)));
        return;
    }
    EditPOD(0);
}

// Asks for the POD of one drop, counted from 0, stores it on the server and shows the job again.
// Each dialog and request may let the list be redrawn or the window close, so the record is found
// again after each of them.
void TFDriverDetails::EditPOD(int drop)
{
    TListJob *row = SelectedRow();
    if (!row)
        return;
    QTreeWidgetItem *li = CompletedJobList->currentItem();
    const TJobKey key{row->book, row->bday};
    QPointer<TFDriverDetails> self(this);
    // Looks for the job's row in the present list first, so a docket is found in docketRows, and
    // falls back on the key when the job is no longer listed.
    auto again = [&]() -> TListJob * {
        if (!self)
            return nullptr;
        QTreeWidgetItem *now = FindCompletedItem(key.book, key.bday);
        return now ? RowOf(now) : key.Row();
    };
    Q_UNUSED(li);
    TDateTime podTime = 0;
    QString name;
    // The letter r among the job's flags selects the dialog that asks for a reference; the POD is
    // stored in the same way afterwards.
    const bool reference = QString(row->bflags).contains(QLatin1Char('r'));
    const bool ok = reference ? ScreenServices.GetPodReference(row, drop, podTime, name)
                              : ScreenServices.GetPodDetails(row, drop, podTime, name);
    row = again();
    if (!ok || !row)
        return;
    // Becomes true only when the server took the POD. A blank name sends nothing, so no query is
    // raised, yet the job is still shown again below.
    bool recorded = false;
    if (!name.trimmed().isEmpty()) {
        QString why;
        recorded = DCSetPOD(row, drop, podTime, name, &why);
        if (!self)
            return;
        if (!recorded)
            ShowErrorMessage(RefusalText(QStringLiteral("Failed to set POD"), why));
        row = again();
        if (!row)
            return;
    }
    if (recorded && PrefAutoQueryOnPOD) {
        ScreenServices.RaisePodQuery(row, drop, podTime, name);
        row = again();
        if (!row)
            return;
    }
    // Refresh is forced so that the main window does not go on showing the job as it was before
    // the POD.
    ShowJobInMain(*row, true, false);
    row = again();
    if (row)
        ScreenServices.RecommendForJob(row);
}

void TFDriverDetails::Button7Click()
{
    TListJob *row = SelectedRow();
    if (!row)
        return;
    if (IsRemoteJob(*row)) {
        ShowErrorMessage(QStringLiteral("Job booked by remote system. You can not modify this job.\r"
                                        "Contact original booking company."));
        return;
    }
    // The dialog works on a copy, since the list and its records may be replaced while it is open.
    // The source is noted beforehand as well, because docketDay may change meanwhile.
    TListJob copy;
    copy.Assign(*row);
    const bool fromDocket = FromDocket();
    QPointer<TFDriverDetails> self(this);
    if (ScreenServices.ModifyListJob(&copy, true, fromDocket) && self)
        ReloadCompleted();
}

void TFDriverDetails::Button8Click()
{
    TListJob *row = SelectedRow();
    if (!row)
        return;
    TDateTime from = 0, to = 0;
    QPointer<TFDriverDetails> self(this);
    // The two times are not read afterwards; only the result decides whether the list is loaded
    // again.
    if (ScreenServices.ShowSetTime(row, from, to, false) && self)
        ReloadCompleted();
}

void TFDriverDetails::btnAddNoteClick()
{
    TListJob *row = SelectedRow();
    if (!row)
        return;
    // Key values are taken before the note dialog opens, as the record may not outlast it. Without
    // a note nothing is sent.
    const int book = row->book, bday = row->bday;
    QPointer<TFDriverDetails> self(this);
    std::unique_ptr<TNote> note = CommandServices.AddJobNote(book, row->CustName, QString());
    if (!note || !self)
        return;
    TFQivP *link = Link();
    // No link counts as a failure like a refusal by the server, so a note that was written is not
    // dropped without a word.
    if ((!link || !link->AddQivPNote(book, bday, note.get())) && self)
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to create note"), NoteRefusalOf(link)));
}

// ---------------------------------------------------------------------------
// Work order

void TFDriverDetails::SpeedButton7Click()
{
    ShowPage(pgWorkOrder);
    LoadWorkOrder();
}

// Builds the lines from completed and active jobs together. Jobs of all drivers are collected, and
// WorkOrderLines is given the driver and the server's time to work from. The pointers are borrowed
// from the job list and used at once.
void TFDriverDetails::LoadWorkOrder()
{
    WorkOrderList->setSortingEnabled(false);
    WorkOrderList->clear();
    if (!JobListHandler)
        return;
    std::vector<const TListJob *> completed, active;
    for (const auto &r : JobListHandler->_completedJobList)
        completed.push_back(r.get());
    for (const auto &r : JobListHandler->_activeJobList)
        active.push_back(r.get());
    for (const TWorkOrderLine &l : WorkOrderLines(completed, active, currentDriver, ServerNow())) {
        auto *li = new TWorkOrderItem(WorkOrderList);
        li->setText(0, ToQTime(l.t).toString(LongTimeFormatWithoutZone()));
        li->setText(1, l.suburb);
        li->setText(2, l.description);
        // The sort needs the number: as text, "10:15" would come before "9:30".
        li->setData(0, TimeRole, double(l.t));
        li->setData(0, KeyBookRole, l.key.book);
        li->setData(0, KeyBdayRole, l.key.bday);
    }
    WorkOrderList->setSortingEnabled(true);
    WorkOrderList->sortItems(0, Qt::AscendingOrder);
}

// ---------------------------------------------------------------------------
// Message history

void TFDriverDetails::LMDSpeedButton4Click()
{
    ShowPage(pgMessages);
    // Opens on the server's day, which can differ from the workstation's around midnight. Setting
    // the date loads nothing by itself, hence the call that follows.
    HistDate->setDate(ToQDate(ServerNow()));
    HistDateChange();
}

// Reads the driver's messages of the chosen day. The old ones are cleared before the request, so a
// failed read does not leave another day's messages under the new date.
void TFDriverDetails::HistDateChange()
{
    HistView->clear();
    Memo1->clear();
    viewChecklistBtn->setEnabled(false);
    TFQivP *link = Link();
    if (!link)
        return;
    const QDate day = HistDate->date();
    link->InitXML(QStringLiteral("qiv"));
    pugi::xml_node m = link->xml.document_element().append_child("mobmess");
    SetAttr(m, "command", "list");
    SetAttr(m, "drno", QString::number(currentDriver));
    // The day is written as years since 1900, then month and day with two digits each: 5 March
    // 2024 becomes 1240305.
    SetAttr(m, "bday", Format("%d%.2d%.2d", day.year() - 1900, day.month(), day.day()));
    QPointer<TFDriverDetails> self(this);
    const TReplyJudgement j = SendAndJudge(*link, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::RefusalOnly);
    // The window may have been closed while the request waited; its widgets must not be touched
    // then.
    if (!self)
        return;
    // A day that could not be read is not a day without messages.
    if (!j) {
        ShowErrorMessage(RefusalText(QStringLiteral("The driver's messages could not be read."), j.reason));
        return;
    }
    // Finds the reply's first element, stepping over text and comments. If there is none the node
    // is null, and the loop below simply has nothing to go through.
    pugi::xml_node list = link->xml.document_element().first_child();
    while (list && list.type() != pugi::node_element)
        list = list.next_sibling();
    for (pugi::xml_node e = list.first_child(); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element)
            continue;
        const QString text = GetNodeText(e);
        // Hidden messages get no row at all, which is why showing them again needs a new read.
        if (histViewHideDeleted->isChecked() && text.contains(DeletedMarker))
            continue;
        const int book = GetAttrInt(e, "book"), bday = GetAttrInt(e, "bday");
        auto *li = new QTreeWidgetItem(HistView);
        li->setText(0, FormatDateTime(QStringLiteral("hh:nn:ss"), GetAttrDateTime(e, "stamp")));
        li->setText(1, MessageDetails(book, GetAttrInt(e, "fromdrno")));
        li->setText(2, GetAttrText(e, "optr"));
        // Number 0 means the message belongs to no job, and the cell is left blank.
        li->setText(3, book != 0 ? QString::number(book) : QString());
        li->setText(4, MessageJobDate(bday));
        li->setText(5, text);
    }
}

// Ticking the box takes the marked rows out of the list at hand. Unticking asks the server again,
// because those rows were not kept.
void TFDriverDetails::histViewHideDeletedClick()
{
    if (!histViewHideDeleted->isChecked()) {
        HistDateChange();
        return;
    }
    // Runs from the end, so removing a row does not shift the ones still to be looked at.
    for (int i = HistView->topLevelItemCount() - 1; i >= 0; --i)
        if (HistView->topLevelItem(i)->text(5).contains(DeletedMarker))
            delete HistView->takeTopLevelItem(i);
    HistView->viewport()->update();
}

// Shows the selected message in full, enables the checklist button when the text names one, and
// fetches the signature picture a message refers to.
void TFDriverDetails::HistViewClick()
{
    QTreeWidgetItem *li = HistView->currentItem();
    // An item can stay current after its selection is lost. It then counts as no message, which
    // empties the memo and hides the picture.
    const QString text = li && li->isSelected() ? li->text(5) : QString();
    Memo1->setPlainText(text);
    if (ViewChecklistBtn)
        viewChecklistBtn->setEnabled(text.contains(QLatin1String("Checklist ID:")));
    const int id = SignatureIdIn(text);
    if (id <= 0) {
        Image2->hide();
        return;
    }
    TFQivP *link = Link();
    if (!link)
        return;
    // Selections can follow each other quickly, and a request already under way on this link must
    // not be disturbed by a new one.
    if (link->busy)
        return;
    // The signature passes through a file named after its number, which is deleted at the end
    // whether or not it could be shown and even if the window has closed. The picture is in memory
    // by then.
    QString file = ProcessFolder() + QStringLiteral("/spysignature%1.gif").arg(id);
    link->InitXML(QStringLiteral("qiv"));
    SetAttr(link->xml.document_element().append_child("signature"), "id", QString::number(id));
    QPointer<TFDriverDetails> self(this);
    const bool ok = link->MessageQivFile(QStringLiteral("signature"), 2, 30, file, QStringLiteral("the signature"));
    if (self) {
        QPixmap picture;
        if (ok && picture.load(file) && !picture.isNull()) {
            Image2->setPixmap(picture);
            Image2->show();
        } else {
            // Not another message's picture.
            Image2->hide();
        }
    }
    QFile::remove(file);
}

// Works on the text HistViewClick put in the memo. The button is off while the checklist is
// fetched and comes back on only if it could be shown; otherwise it waits for another selection.
void TFDriverDetails::viewChecklistBtnClick()
{
    viewChecklistBtn->setEnabled(false);
    const QString text = Memo1->toPlainText();
    const int id = ChecklistIdIn(text);
    // Below 0 the text holds no checklist; 0 means there is one but its number is not usable. Each
    // has its own message.
    if (id < 0) {
        ShowErrorMessage(QStringLiteral("Selected message does not contain a checklist. Please select a message "
                                        "with a valid checklist"));
        return;
    }
    if (id < 1) {
        ShowErrorMessage(QStringLiteral("Cannot find a valid checklist ID in selected message. Please select a "
                                        "message with a valid checklist ID"));
        return;
    }
    QPointer<TFDriverDetails> self(this);
    if (ScreenServices.ShowDriverChecklist(id, currentDriver, FromQDate(HistDate->date())) && self)
        viewChecklistBtn->setEnabled(true);
}

// ---------------------------------------------------------------------------
// Paperwork

void TFDriverDetails::btnCheckPaperworkClick()
{
    ShowPage(pgPaperwork);
    lstPaperwork->clear();
    // Cleared together with the list, since each row holds an index into podJobs and would
    // otherwise point at the wrong job.
    podJobs.clear();
    TFQivP *link = Link();
    if (!link)
        return;
    link->InitXML(QStringLiteral("qiv"));
    pugi::xml_node p = link->xml.document_element().append_child("paperwork");
    SetAttr(p, "command", "paperwork");
    SetAttr(p, "drno", QString::number(currentDriver));
    QPointer<TFDriverDetails> self(this);
    const TReplyJudgement j = SendAndJudge(*link, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::RefusalOnly);
    if (!self)
        return;
    // Not read is not "nothing outstanding".
    if (!j) {
        ShowErrorMessage(RefusalText(QStringLiteral("The driver's outstanding paperwork could not be read."), j.reason));
        return;
    }
    pugi::xml_node list = link->xml.document_element().first_child();
    while (list && list.type() != pugi::node_element)
        list = list.next_sibling();
    for (pugi::xml_node e = list.first_child(); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element)
            continue;
        podJobs.emplace_back(e);
        auto *li = new QTreeWidgetItem(lstPaperwork, podJobs.back().Texts());
        // The index of the entry just added: with one entry it is 0. Rows keep this number for
        // good, so entries must not be taken out of podJobs while rows refer to them.
        li->setData(0, Qt::UserRole, int(podJobs.size()) - 1);
    }
}

void TFDriverDetails::Button6Click()
{
    QTreeWidgetItem *li = lstPaperwork->currentItem();
    if (!li || !li->data(0, Qt::UserRole).isValid())
        return;
    // A copy, because the question and the request may take a while and the list may be filled
    // again meanwhile.
    const TPODJob job = podJobs.at(size_t(li->data(0, Qt::UserRole).toInt()));
    if (!ConfirmYesNo(PaperworkQuestion(job)))
        return;
    TFQivP *link = Link();
    if (!link)
        return;
    link->InitXML(QStringLiteral("qiv"));
    pugi::xml_node p = link->xml.document_element().append_child("paperwork");
    SetAttr(p, "command", "setpaperwork");
    SetAttr(p, "drno", QString::number(currentDriver));
    SetAttr(p, "doc", QString::number(job.jobno));
    SetAttr(p, "docday", QString::number(job.docday));
    SetAttr(p, "name", OperatorName);
    QPointer<TFDriverDetails> self(this);
    // Noted before sending, because afterwards the link's document holds the reply, which is
    // judged against what was asked.
    const TSentSections sent = RequestSent(link->xml);
    const bool ok = SendForJudgement(*link, sent, QStringLiteral("despatch"));
    if (!self)
        return;
    // Not marked: said in a sentence, with the server's description (or
    // another reason it gives) on a line of its own.
    const QString notMarked = QStringLiteral("The paperwork of job %1 was not marked as returned.").arg(job.jobno);
    // No usable reply at all, as distinct from a reply that refuses, which is handled further
    // down.
    if (!ok || !link->xmlActive) {
        ShowErrorMessage(RefusalText(notMarked, FailedRequestReason(link)));
        return;
    }
    pugi::xml_node first = link->xml.document_element().first_child();
    while (first && first.type() != pugi::node_element)
        first = first.next_sibling();
    // Matched on job number and docket day. Only the row is deleted and its entry stays in
    // podJobs, which keeps the indexes of the other rows right.
    if (JudgeReply(sent, link->xml, true)) {
        // The row is found again: the list may have changed while the request waited.
        for (int i = 0; i < lstPaperwork->topLevelItemCount(); ++i) {
            QTreeWidgetItem *it = lstPaperwork->topLevelItem(i);
            const TPODJob &p2 = podJobs.at(size_t(it->data(0, Qt::UserRole).toInt()));
            if (p2.jobno == job.jobno && p2.docday == job.docday) {
                delete it;
                // The job has one row to remove, and the deleted item must not be used again.
                break;
            }
        }
    } else {
        // The server's own description is preferred; a general reason is used when it gave none.
        const QString description = GetAttrText(first, "DESCRIPTION");
        ShowErrorMessage(RefusalText(notMarked, description.isEmpty() ? RefusalReason(first) : description));
    }
}

void TFDriverDetails::lstPaperworkClick()
{
    QTreeWidgetItem *li = lstPaperwork->currentItem();
    if (!li || !li->data(0, Qt::UserRole).isValid() || !FQivDespatch)
        return;
    const TPODJob &job = podJobs.at(size_t(li->data(0, Qt::UserRole).toInt()));
    // The job's date is turned into the day number that forms the second half of its key.
    FQivDespatch->ShowJob(job.jobno, DayNumber(job.jobdate), false, false);
}

// ---------------------------------------------------------------------------
// Driver panel commands

void TFDriverDetails::VehicleTypeActivated(int index)
{
    TFQivP *link = Link();
    TdriverDetails *d = DriverListHandler ? DriverListHandler->GetDriverDetails(currentDriver) : nullptr;
    if (currentDriver <= 0 || !d || !link)
        return;
    // Kept for the rest of the method, as the window may show another driver by the time the reply
    // comes.
    const int drno = currentDriver;
    QString code;
    // An index outside the list leaves the code empty, and the request then carries an empty
    // vehicle type.
    if (index >= 0 && index < VehicleTypeList.count())
        code = VehicleTypeList.object(index)->code;
    link->InitXML(QStringLiteral("qiv"));
    pugi::xml_node j = link->xml.document_element().append_child("job");
    SetAttr(j, "command", "drivervehicle");
    SetAttr(j, "drno", QString::number(drno));
    SetAttr(j, "vehicle", code);
    SetAttr(j, "optr", OperatorName);
    QPointer<TFDriverDetails> self(this);
    const TReplyJudgement judged = SendAndJudge(*link, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::RefusalOnly);
    const bool ok = judged.ok;
    // Looked up again after the wait, since the driver list may have been rebuilt and the earlier
    // pointer with it.
    d = DriverListHandler ? DriverListHandler->GetDriverDetails(drno) : nullptr;
    // Done before asking whether this window still exists: the server has taken the change, so the
    // driver's record and the main window must follow even if this one was closed.
    if (ok && d) {
        d->drclass = code;
        if (FQivDespatch) {
            FQivDespatch->RefreshFrames();
            FQivDespatch->RefreshAvailableDrivers(FQivDespatch->lastDriverCount);
        }
        return;
    }
    if (!self)
        return;
    ShowErrorMessage(RefusalText(QStringLiteral("Could not update driver vehicle type on server"), judged.reason));
    // The box is put back only if it still belongs to the driver the request was for.
    if (!self || currentDriver != drno)
        return;
    // Blank first, then the entry whose code matches the record, ignoring case. A type that is not
    // in the list leaves the box blank.
    VehicleType->setCurrentIndex(-1);
    if (d && !QString(d->drclass).trimmed().isEmpty())
        for (int i = 0; i < VehicleTypeList.count() && i < VehicleType->count(); ++i)
            if (QString(VehicleTypeList.object(i)->code).compare(QString(d->drclass), Qt::CaseInsensitive) == 0)
                VehicleType->setCurrentIndex(i);
}

void TFDriverDetails::SpeedButton8Click()
{
    if (currentDriver <= 0)
        return;
    SpeedButton8->setEnabled(false);
    QPointer<TFDriverDetails> self(this);
    const int drno = currentDriver;
    // Each way out with the window still open runs this, or the button would stay disabled.
    auto done = [&] {
        if (self)
            SpeedButton8->setEnabled(true);
    };
    QString answer = DriverPalletSpaces->text();
    if (!InputQuery(QStringLiteral("Change Pallet Spaces"), QStringLiteral("Pallet spaces :"), answer) || !self) {
        done();
        return;
    }
    // An empty answer means no pallet spaces and is not an error.
    if (answer.trimmed().isEmpty())
        answer = QStringLiteral("0");
    bool isNumber = false;
    const int spaces = answer.trimmed().toInt(&isNumber);
    if (!isNumber) {
        ShowErrorMessage(QStringLiteral("Please enter a valid integer value"));
        done();
        return;
    }
    if (!DriverListHandler || !DriverListHandler->GetDriverDetails(drno)) {
        done();
        return;
    }
    QString why;
    // The equipment is read afresh before the change, because SaveEquipment is not told which
    // driver changed. The new number is thus laid over what the server holds now.
    bool saved = DriverListHandler->LoadEquipment(&why);
    if (saved) {
        // Fetched after the load, which may have replaced the records.
        if (TdriverDetails *d = DriverListHandler->GetDriverDetails(drno)) {
            const int held = d->palletSpaces;
            d->palletSpaces = spaces;
            saved = DriverListHandler->SaveEquipment(&why);
            // Not stored: the record keeps what the server holds.
            if (!saved)
                if (TdriverDetails *again = DriverListHandler->GetDriverDetails(drno))
                    again->palletSpaces = held;
        }
    }
    if (!self)
        return;
    if (saved)
        DriverPalletSpaces->setText(QString::number(spaces));
    else
        ShowErrorMessage(RefusalText(QStringLiteral("Could not save the driver's equipment on the server"), why));
    done();
}

void TFDriverDetails::Button11Click()
{
    TFQivP *link = Link();
    if (currentDriver <= 0 || !link)
        return;
    const int drno = currentDriver;
    QPointer<TFDriverDetails> self(this);
    QString why;
    // The query goes out as an ordinary message with a fixed text. Success means it was sent; the
    // device's answer is not waited for here.
    const bool ok = DCSendMessage(drno, QStringLiteral("QUERYPDA"), OperatorName, link, &why);
    if (!self)
        return;
    if (ok)
        ShowInformationMessage(Format("Query has been sent to driver %d's PDA", drno));
    else
        ShowErrorMessage(RefusalText(Format("Query could not be sent to driver %d's PDA", drno), why));
}

// Switches the driver between logged on and off. A driver whose drloggedon is -1 is left alone.
void TFDriverDetails::LoggOnOffClick()
{
    TdriverDetails *d = DriverListHandler ? DriverListHandler->GetDriverDetails(currentDriver) : nullptr;
    if (currentDriver <= 0 || !d || d->drloggedon == -1)
        return;
    // The value 4 makes this a log on, any other a log off. After success the button names the
    // opposite step: from 4 the driver is logged on and the caption becomes "Log Off".
    const bool on = d->drloggedon == 4;
    QPointer<TFDriverDetails> self(this);
    QString why;
    const bool ok = DCDriverLogon(currentDriver, on, &why);
    if (!self)
        return;
    if (ok)
        LoggOnOff->setText(on ? QStringLiteral("Log Off") : QStringLiteral("Log On"));
    else
        ShowErrorMessage(RefusalText(on ? QStringLiteral("Failed to log driver on") : QStringLiteral("Failed to log driver off"),
                                     why));
}

void TFDriverDetails::mapOverrideColourActivated(int index)
{
    TFQivP *link = Link();
    if (!link || index < 0)
        return;
    QString colour = mapOverrideColour->itemText(index);
    // The entry containing "none" is sent as an empty colour, which takes the override away.
    if (colour.contains(QLatin1String("none")))
        colour.clear();
    link->InitXML(QStringLiteral("qiv"));
    pugi::xml_node j = link->xml.document_element().append_child("job");
    SetAttr(j, "command", "mapcolour");
    SetAttr(j, "drno", QString::number(currentDriver));
    SetAttr(j, "colour", colour);
    const int drno = currentDriver;
    QPointer<TFDriverDetails> self(this);
    const TReplyJudgement judged = SendAndJudge(*link, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::RefusalOnly);
    // On success the box already shows the chosen colour, so there is nothing more to do. The
    // driver's record is not changed here.
    if (judged || !self)
        return;
    ShowErrorMessage(RefusalText(QStringLiteral("Could not update driver colour on server"), judged.reason));
    if (!self || currentDriver != drno)
        return;
    // Refused: the colour the driver's record still has.
    const TdriverDetails *d = DriverListHandler ? DriverListHandler->GetDriverDetails(drno) : nullptr;
    const QString held = d ? QString(d->droverridecolour).trimmed() : QString();
    // With no colour held the first entry is selected. Otherwise the box is blank until the loop
    // finds the held colour, and stays blank if the list lacks it.
    mapOverrideColour->setCurrentIndex(held.isEmpty() ? 0 : -1);
    for (int i = 0; i < mapOverrideColour->count() && !held.isEmpty(); ++i)
        if (mapOverrideColour->itemText(i).compare(held, Qt::CaseInsensitive) == 0)
            mapOverrideColour->setCurrentIndex(i);
}

// One button with two jobs, told apart by the list's "editing" property: the first press turns the
// list into tick boxes, the second stores the ticks on the server. The button is off while either
// runs, and each way out that leaves the window open enables it again.
void TFDriverDetails::editSaveEquipmentClick()
{
    editSaveEquipment->setEnabled(false);
    QPointer<TFDriverDetails> self(this);
    const bool editing = equipmentlist->property("editing").toBool();
    if (!editing) {
        // Outside edit mode the list shows what the driver has, so those entries start ticked. The
        // site's other equipment is added unticked, compared without regard to case so that
        // nothing appears twice.
        for (int i = 0; i < equipmentlist->topLevelItemCount(); ++i)
            equipmentlist->topLevelItem(i)->setCheckState(0, Qt::Checked);
        for (const QString &name : PrefAvailableDriverEquipment) {
            bool have = false;
            for (int i = 0; i < equipmentlist->topLevelItemCount() && !have; ++i)
                have = equipmentlist->topLevelItem(i)->text(0).compare(name, Qt::CaseInsensitive) == 0;
            if (!have)
                (new QTreeWidgetItem(equipmentlist, {name}))->setCheckState(0, Qt::Unchecked);
        }
        equipmentlist->setProperty("editing", true);
        editSaveEquipment->setText(QStringLiteral("Save"));
        editSaveEquipment->setToolTip(QStringLiteral("Save Equipment Changes"));
        CancelEditEquipment->show();
        editSaveEquipment->setEnabled(true);
        return;
    }
    const int drno = currentDriver;
    // The ticks and the driver number are taken down before the server is asked, as both the list
    // and the current driver may change during the wait.
    std::vector<std::pair<QString, bool>> items;
    for (int i = 0; i < equipmentlist->topLevelItemCount(); ++i)
        items.emplace_back(equipmentlist->topLevelItem(i)->text(0),
                           equipmentlist->topLevelItem(i)->checkState(0) == Qt::Checked);
    // Set beforehand so that there is a reason to show even when no driver list exists and no
    // request is made.
    QString why = NoReplyReason();
    bool saved = DriverListHandler && DriverListHandler->LoadEquipment(&why);
    if (saved) {
        TdriverDetails *d = DriverListHandler->GetDriverDetails(drno);
        if (d) {
            // Items the list does not show (names outside the site's
            // equipment) stay as they were rather than being lost.
            TOwnedList<TDriverEquipment> kept;
            // Entries to be kept are moved out, which leaves empty pointers behind in the driver's
            // list. It is cleared straight after and must not be read in between.
            for (auto &e : d->equipmentList) {
                bool listed = false;
                for (const auto &item : items)
                    listed = listed || item.first.compare(e->equipment, Qt::CaseInsensitive) == 0;
                if (!listed)
                    kept.push_back(std::move(e));
            }
            d->equipmentList.clear();
            for (const auto &[name, on] : items) {
                auto e = std::make_unique<TDriverEquipment>();
                e->equipment = name;
                // Unticked items are stored too, marked as not equipped, rather than left out.
                e->equipped = on;
                d->equipmentList.push_back(std::move(e));
            }
            for (auto &e : kept)
                d->equipmentList.push_back(std::move(e));
        }
        saved = DriverListHandler->SaveEquipment(&why);
    }
    if (!self)
        return;
    if (!saved) {
        // Still in edit mode: nothing of the despatcher's choice is lost.
        ShowErrorMessage(RefusalText(QStringLiteral("Could not save the driver's equipment on the server"), why));
        if (self)
            editSaveEquipment->setEnabled(true);
        return;
    }
    // Back to the plain view: the unticked rows go, from the end so that the indexes still to come
    // hold.
    for (int i = equipmentlist->topLevelItemCount() - 1; i >= 0; --i)
        if (equipmentlist->topLevelItem(i)->checkState(0) != Qt::Checked)
            delete equipmentlist->takeTopLevelItem(i);
    // An empty value takes the tick box away altogether; an unchecked state would still draw one.
    for (int i = 0; i < equipmentlist->topLevelItemCount(); ++i)
        equipmentlist->topLevelItem(i)->setData(0, Qt::CheckStateRole, QVariant());
    equipmentlist->setProperty("editing", false);
    editSaveEquipment->setText(QStringLiteral("Edit"));
    editSaveEquipment->setToolTip(QStringLiteral("Edit Equipment"));
    CancelEditEquipment->hide();
    editSaveEquipment->setEnabled(true);
}

// Leaves edit mode with nothing sent; the list is filled again, which discards the ticks.
void TFDriverDetails::CancelEditEquipmentClick()
{
    equipmentlist->setProperty("editing", false);
    FillEquipment();
    editSaveEquipment->setText(QStringLiteral("Edit"));
    editSaveEquipment->setToolTip(QStringLiteral("Edit Equipment"));
    editSaveEquipment->setEnabled(true);
    CancelEditEquipment->hide();
}

void TFDriverDetails::btnAddDriverNoteClick()
{
    QPointer<TFDriverDetails> self(this);
    std::unique_ptr<TNote> note = AddDriverNote(DespatchNumber->text(), DriverName->text(), currentDriver);
    if (!note || !self)
        return;
    TFQivP *link = Link();
    // Number 0 and day 0 store the note without a job, where btnAddNoteClick passes the job's key.
    if ((!link || !link->AddQivPNote(0, 0, note.get())) && self)
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to create note"), NoteRefusalOf(link)));
}

// ---------------------------------------------------------------------------
// Exports of the completed work, the message history and the paperwork

namespace {
// Takes the cells as they are shown, in the list's present order, so an export matches the screen:
// sorted rows stay sorted and messages hidden as deleted are left out.
std::vector<QStringList> RowTexts(QTreeWidget *list, int columns)
{
    std::vector<QStringList> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList r;
        for (int c = 0; c < columns; ++c)
            r << list->topLevelItem(i)->text(c);
        rows.push_back(r);
    }
    return rows;
}
} // namespace

// The title carries docketDay while the rows are those now in the list. The CSV choice is a single
// box, LocationsExportCSV, which all three exports here share.
void TFDriverDetails::ExportCompletedJobs()
{
    const TListExport e = CompletedJobsExport(
        ExportTitle(QStringLiteral("Completed Jobs for Driver"), DespatchNumber->text(), DriverName->text(),
                    FromQDate(docketDay)),
        RowTexts(CompletedJobList, ccColumnCount));
    RunDriverExport(Button14, e, LocationsExportCSV->isChecked(), QStringLiteral("CompletedJobs"));
}

void TFDriverDetails::Button10Click()
{
    const TListExport e = MessageHistoryExport(
        ExportTitle(QStringLiteral("Driver Messages for Driver"), DespatchNumber->text(), DriverName->text(),
                    FromQDate(HistDate->date())),
        RowTexts(HistView, 6));
    RunDriverExport(Button10, e, LocationsExportCSV->isChecked(), QStringLiteral("DriverMessages"));
}

// Outstanding paperwork is not tied to a chosen day, so the title carries today's date.
void TFDriverDetails::Button13Click()
{
    const TListExport e = PaperworkExport(ExportTitle(QStringLiteral("Check Paperwork for Driver"),
                                                      DespatchNumber->text(), DriverName->text(), Today()),
                                          RowTexts(lstPaperwork, 8));
    RunDriverExport(Button13, e, LocationsExportCSV->isChecked(), QStringLiteral("CheckPaperwork"));
}
