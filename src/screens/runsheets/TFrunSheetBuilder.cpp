/*
 * Runs the window in which unmanifested jobs are dragged onto a run sheet. Job list events go
 * through Place, which files a job as shown or held, adjusts the running totals and asks
 * refreshSettle for a refresh; RefreshUnallocatedNow then sorts if needed and updates grid, detail
 * panel and totals. The filter controls write into filter and call ApplyFilters, which files the
 * known jobs anew. The first show fills the list in slices, a later one filters again. The sheet
 * itself lives in rs, and a change to it must be followed by ConfigureDisplay, since the grid
 * paints from its line list.
 */
#include "screens/runsheets/TFrunSheetBuilder.h"
#include "platform/LoopWait.h"
#include "platform/WindowShowing.h"

#include "commands/DespatchCommands.h"
#include "commands/ScreenServices.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/LoginValues.h"
#include "core/Preferences.h"
#include "core/ReplyJudgement.h"
#include "core/ShellServices.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "model/TDragDrop.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "platform/Colour.h"
#include "platform/MessageDialog.h"
#include "screens/runsheets/AddressCheck.h"
#include "screens/runsheets/TFrsStopEdit.h"
#include "screens/runsheets/TFrunSheetSearch.h"
#include "shell/TFQivDespatch.h"

#include <QAbstractTableModel>
#include <cmath>
#include <limits>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Points to the one builder window: the constructor sets it, the destructor clears it, and
// ShowRunSheetBuilder makes a new window when it is null.
TFrunSheetBuilder *g_builder = nullptr;

const TDragDrop *AsDrag(const QMimeData *d)
{
    // Null for mime data that is not a TDragDrop, such as a drag from another program; the accepts
    // callbacks therefore test the pointer first.
    return qobject_cast<const TDragDrop *>(d);
}

// TWhiteHeader keeps the pointer and not a copy, so title arrays need static lifetime, and their
// lengths must match the counts passed with them.
const char *const RsTitles[15] = {"STOP", "TYPE", "#", "PU/DEL", "CONTACTED", "CUST", "OWN NO.", "REF 1",
                                   "REF 2", "CALLER", "RATE", "PCS", "WGT", "CHGQTY", "REQTIME"};
const char *const PreTitles[3] = {"JOB", "LEG", "ADDRESS"};
constexpr int RsColumns = 15;
constexpr TColor Separator = 10789024;

bool JobListEvent(int action, void *obj, int book, int bday, TListJob *item)
{
    // obj is the window pointer handed over at registration; removal has to pass the same function
    // and object pair.
    auto *w = static_cast<TFrunSheetBuilder *>(obj);
    return w ? w->RunSheetJobListEvent(action, book, bday, item) : true;
}

QFont GridFont(bool bold = false)
{
    QFont f(QStringLiteral("Calibri"));
    f.setPointSize(10);
    f.setBold(bold);
    return f;
}

// The ground and ink of the run sheet's lines: the workstation's button face
// and black, or in Dark Mode the theme's list colours.
QColor LineGround()
{
    return CurrentTheme == 0 ? ThemeColour(ThemeTagGrid) : QApplication::palette().color(QPalette::Button);
}

QColor LineInk()
{
    return CurrentTheme == 0 ? ThemeColour(ThemeTagGrid + 1) : QColor(Qt::black);
}

// Heading of the run-sheet and pre-allocation grids: white cells, black
// bold titles, black edges; in Dark Mode the theme's heading colour and its
// list text.
class TWhiteHeader : public QHeaderView {
public:
    TWhiteHeader(const char *const *titles, int count, QWidget *parent)
        : QHeaderView(Qt::Horizontal, parent), m_titles(titles), m_count(count)
    {
        setFont(GridFont(true));
        setSectionsClickable(false);
    }

protected:
    void paintSection(QPainter *p, const QRect &r, int section) const override
    {
        p->save();
        const bool dark = CurrentTheme == 0;
        p->fillRect(r, dark ? ThemeColour(ThemeTagGrid + 2) : QColor(Qt::white));
        p->setPen(Qt::black);
        p->drawRect(r.adjusted(0, 0, -1, -1));
        p->setPen(dark ? ThemeColour(ThemeTagGrid + 1) : QColor(Qt::black));
        p->setFont(GridFont(true));
        if (section >= 0 && section < m_count)
            p->drawText(r.adjusted(3, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                        QString::fromLatin1(m_titles[section]));
        p->restore();
    }

private:
    const char *const *m_titles;
    int m_count;
};

} // namespace

// The rows of a line grid: one per line, the painting is the window's.
class TFrunSheetBuilder::TLinesModel : public QAbstractTableModel {
public:
    // Holds a pointer to the window's own line vector, so rowCount follows its contents at once.
    // After the vector changes, Reset must run before the view relies on its row count again.
    TLinesModel(const std::vector<std::unique_ptr<TrsDisplayLine>> *lines, int columns, QObject *parent)
        : QAbstractTableModel(parent), m_lines(lines), m_columns(columns)
    {
    }
    void Reset()
    {
        // The vector has already changed by now; the empty reset makes the view read the count
        // again, and it also drops the selection.
        beginResetModel();
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_lines->size());
    }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_columns; }
    // The delegates paint straight from the lines, so the model has no data to give.
    QVariant data(const QModelIndex &, int) const override { return {}; }

private:
    const std::vector<std::unique_ptr<TrsDisplayLine>> *m_lines;
    int m_columns;
};

namespace {

class TPaintDelegate : public QStyledItemDelegate {
public:
    using TPaint = std::function<void(QPainter *, const QStyleOptionViewItem &, const QModelIndex &)>;
    // The callback replaces the default painting completely, so showing selection and frame is its
    // own business.
    TPaintDelegate(TPaint paint, QObject *parent) : QStyledItemDelegate(parent), m_paint(std::move(paint)) {}
    void paint(QPainter *p, const QStyleOptionViewItem &o, const QModelIndex &i) const override { m_paint(p, o, i); }

private:
    TPaint m_paint;
};

} // namespace

// ---------------------------------------------------------------------------
// TRsGrid

void TRsGrid::mousePressEvent(QMouseEvent *e)
{
    // A handler takes the place of the table's own press handling, so it must select the row
    // itself.
    if (onPress)
        onPress(e);
    else
        QTableView::mousePressEvent(e);
}

void TRsGrid::mouseMoveEvent(QMouseEvent *e)
{
    // The table's own move handling is left out, so moving with the button down does not extend a
    // selection and can start a drag instead.
    if (onMove)
        onMove(e);
}

void TRsGrid::mouseReleaseEvent(QMouseEvent *e)
{
    if (onRelease)
        onRelease(e);
}

void TRsGrid::keyPressEvent(QKeyEvent *e)
{
    // Enter does nothing here: the window moves the focus on.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // An ignored key event goes on to the parent widgets and so reaches the window's
        // keyPressEvent.
        e->ignore();
        return;
    }
    QTableView::keyPressEvent(e);
}

void TRsGrid::dragEnterEvent(QDragEnterEvent *e)
{
    dragMoveEvent(e);  // the same test and tracking
}

void TRsGrid::dragMoveEvent(QDragMoveEvent *e)
{
    // Acceptance is decided again for each move, since it can depend on the window's state, and
    // rows are tracked for accepted drags.
    if (accepts && accepts(AsDrag(e->mimeData()))) {
        e->acceptProposedAction();
        if (onDragMove)
            onDragMove(e->position().toPoint());
    } else {
        e->ignore();
    }
}

void TRsGrid::dragLeaveEvent(QDragLeaveEvent *)
{
    if (onDragLeave)
        onDragLeave();
}

void TRsGrid::dropEvent(QDropEvent *e)
{
    const TDragDrop *d = AsDrag(e->mimeData());
    if (!accepts || !accepts(d)) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    if (onDrop)
        onDrop(d, e->position().toPoint());
}

// ---------------------------------------------------------------------------
// The window

TFrunSheetBuilder::TFrunSheetBuilder(QWidget *parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Run Sheet Builder"));
    setObjectName(QStringLiteral("FrunSheetBuilder"));
    g_builder = this;
    BuildLayout();
    ApplyTheme(this);
    resize(1300, 860);
    // Both need the models and grids that BuildLayout creates.
    ConfigureDisplay();
    ConfigurepreAllocDisplay();
    refreshSettle.SetSettle(this, [this] { RefreshUnallocatedNow(); });
    SettleBeforeGridEvents(AvailableJobs, refreshSettle);
    // One observer for the window's life, told of every change from now on;
    // the day's jobs are put in the list as it is first shown.
    fillTimer = new QTimer(this);
    fillTimer->setSingleShot(true);
    // A zero interval lets the event loop handle waiting events between two slices.
    fillTimer->setInterval(0);
    connect(fillTimer, &QTimer::timeout, this, [this] { FillSlice(); });
    if (JobListHandler)
        JobListHandler->AddJobListHandler(JobListEvent, this, false);
}

void TFrunSheetBuilder::StartFill()
{
    filled = true;
    jobs.Clear();
    rowsInOrder = false;
    StartShares();
    // The keys are copied rather than the rows, because jobs may vanish between slices; FillSlice
    // looks each one up again.
    fillKeys.clear();
    fillNext = 0;
    if (JobListHandler) {
        const auto &rows = JobListHandler->_activeJobList;
        fillKeys.reserve(rows.size());
        for (const auto &row : rows)
            fillKeys.emplace_back(row->book, row->bday);
    }
    FillSlice();
}

void TFrunSheetBuilder::FillSlice()
{
    // A direct call may come while the timer is still due; stopping it avoids a second slice
    // straight after this one.
    fillTimer->stop();
    // At least one job a slice; the turn's other slices count too
    // (core/TurnSlice.h).
    TTurnSlice slice(FillSliceNs);
    bool held = false;
    while (fillNext < fillKeys.size()) {
        if (slice.Over())
            break;
        const auto [book, bday] = fillKeys[fillNext];
        // A hold stops before the job without advancing fillNext, so the next slice asks about the
        // same job again.
        if (FillHeldAt && FillHeldAt(book, bday)) {
            held = true;
            break;
        }
        ++fillNext;
        // A job a change has placed meanwhile stands as the change left it.
        if (jobs.SectionOf(book, bday) != -1)
            continue;
        const TListJob *row = JobListHandler ? JobListHandler->GetActiveJob(book, bday) : nullptr;
        // The section is known to be -1 from the test above. With modified false, Place goes
        // straight to the filter without the membership test.
        if (row && row->manid <= 0)
            Place(*row, false, -1);
    }
    if (held) {
        // Asked again from a timer of a millisecond, not at once each pass.
        TTurnSlice::NextTurn(this, [this] { FillSlice(); });
        return;
    }
    if (Filling()) {
        fillTimer->start();
        return;
    }
    fillKeys = {};
    fillNext = 0;
    // The pools grew job by job: their spare room goes (a window holds one
    // share a listed job).
    if (smallShares.capacity() > smallShares.size() + smallShares.size() / 8)
        smallShares.shrink_to_fit();
    if (wideShares.capacity() > wideShares.size() + wideShares.size() / 8)
        wideShares.shrink_to_fit();
    SortWholeList();
}

TFrunSheetBuilder::~TFrunSheetBuilder()
{
    // The settle reads the grids: none of their events during the
    // teardown may run it.
    refreshSettle.Stop();
    // Without this the handler would keep calling a window that no longer exists.
    if (JobListHandler)
        JobListHandler->RemoveJobListHandler(JobListEvent, this);
    if (g_builder == this)
        g_builder = nullptr;
}

TFrunSheetBuilder *TFrunSheetBuilder::Instance()
{
    return g_builder;
}

void TFrunSheetBuilder::BuildLayout()
{
    auto *root = new QVBoxLayout(this);
    auto *split = new QSplitter(Qt::Vertical, this);
    root->addWidget(split);

    // ---- upper half: the run sheet and the pre-allocated jobs ----
    auto *upper = new QWidget(split);
    auto *ul = new QVBoxLayout(upper);
    ul->setContentsMargins(0, 0, 0, 0);
    auto *head = new QHBoxLayout;
    auto value = [upper](const char *name) {
        auto *l = new QLabel(upper);
        l->setObjectName(QString::fromLatin1(name));
        l->setMinimumWidth(90);
        return l;
    };
    auto *title = new QLabel(QStringLiteral("Run Sheet"), upper);
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPointSize(tf.pointSize() + 2);
    title->setFont(tf);
    head->addWidget(title);
    SpeedButton2 = new QToolButton(upper);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setText(QStringLiteral("..."));
    SpeedButton2->setToolTip(QStringLiteral("Run sheet search"));
    head->addWidget(SpeedButton2);
    rsNameLbl = value("rsNameLbl");
    rsDateLbl = value("rsDateLbl");
    rsDriverLbl = value("rsDriverLbl");
    rslastChangedlbl = value("rslastChangedlbl");
    head->addWidget(new QLabel(QStringLiteral("Name"), upper));
    head->addWidget(rsNameLbl);
    head->addWidget(new QLabel(QStringLiteral("Date"), upper));
    head->addWidget(rsDateLbl);
    head->addWidget(new QLabel(QStringLiteral("Driver"), upper));
    head->addWidget(rsDriverLbl);
    head->addWidget(new QLabel(QStringLiteral("Notes"), upper));
    head->addWidget(rslastChangedlbl, 1);
    ul->addLayout(head);
    auto *grids = new QHBoxLayout;
    rsGrid = new TRsGrid(upper);
    rsGrid->setObjectName(QStringLiteral("rsGrid"));
    // The model keeps the address of displayList, so rs may refill that vector but must not move
    // it elsewhere.
    rsModel = new TLinesModel(&rs.displayList, RsColumns, this);
    rsGrid->setModel(rsModel);
    rsGrid->setHorizontalHeader(new TWhiteHeader(RsTitles, RsColumns, rsGrid));
    rsGrid->horizontalHeader()->setDefaultSectionSize(100);
    rsGrid->horizontalHeader()->setMinimumSectionSize(20);
    rsGrid->verticalHeader()->hide();
    rsGrid->setShowGrid(false);
    rsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    rsGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    rsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rsGrid->setFont(GridFont());
    rsGrid->setAcceptDrops(true);
    // Drag events of a scroll area arrive at its viewport, so that has to accept drops too.
    rsGrid->viewport()->setAcceptDrops(true);
    // setItemDelegate does not take ownership, so the grid is made the delegate's parent.
    rsGrid->setItemDelegate(new TPaintDelegate(
        [this](QPainter *p, const QStyleOptionViewItem &o, const QModelIndex &i) { PaintRsCell(p, o, i); }, rsGrid));
    grids->addWidget(rsGrid, 4);
    auto *preBox = new QVBoxLayout;
    auto *preTitle = new QLabel(QStringLiteral("PreAllocated Jobs"), upper);
    preTitle->setFont(tf);
    preBox->addWidget(preTitle);
    preAllocGrid = new TRsGrid(upper);
    preAllocGrid->setObjectName(QStringLiteral("preAllocGrid"));
    preModel = new TLinesModel(&rs.preAllocatedDisplayList, 3, this);
    preAllocGrid->setModel(preModel);
    preAllocGrid->setHorizontalHeader(new TWhiteHeader(PreTitles, 3, preAllocGrid));
    preAllocGrid->horizontalHeader()->setStretchLastSection(true);
    preAllocGrid->horizontalHeader()->resizeSection(0, 70);
    preAllocGrid->horizontalHeader()->resizeSection(1, 40);
    preAllocGrid->verticalHeader()->hide();
    preAllocGrid->verticalHeader()->setDefaultSectionSize(20);
    preAllocGrid->setShowGrid(false);
    preAllocGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    preAllocGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    preAllocGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    preAllocGrid->setFont(GridFont());
    preAllocGrid->setAcceptDrops(true);
    preAllocGrid->viewport()->setAcceptDrops(true);
    preAllocGrid->setItemDelegate(new TPaintDelegate(
        [this](QPainter *p, const QStyleOptionViewItem &o, const QModelIndex &i) { PaintPreAllocCell(p, o, i); },
        preAllocGrid));
    preBox->addWidget(preAllocGrid);
    grids->addLayout(preBox, 2);
    ul->addLayout(grids);

    // ---- lower half: filters, the available jobs, the detail panel ----
    auto *lower = new QWidget(split);
    auto *ll = new QHBoxLayout(lower);
    ll->setContentsMargins(0, 0, 0, 0);
    auto *filters = new QVBoxLayout;
    DateTimePicker1 = new QDateEdit(lower);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setCalendarPopup(true);
    filters->addWidget(DateTimePicker1);
    todaysJobs = new QCheckBox(QStringLiteral("Only show Todays Jobs"), lower);
    todaysJobs->setObjectName(QStringLiteral("todaysJobs"));
    filters->addWidget(todaysJobs);
    ShowCompanyLabel = new QLabel(QStringLiteral("Show Only Company"), lower);
    ShowCompanyList = new QComboBox(lower);
    ShowCompanyList->setObjectName(QStringLiteral("ShowCompanyList"));
    filters->addWidget(ShowCompanyLabel);
    filters->addWidget(ShowCompanyList);
    filters->addWidget(new QLabel(QStringLiteral("Service Areas"), lower));
    serviceArea = new QListWidget(lower);
    serviceArea->setObjectName(QStringLiteral("serviceArea"));
    filters->addWidget(serviceArea, 1);
    Button6 = new QPushButton(QStringLiteral("Filter Jobs"), lower);
    Button6->setObjectName(QStringLiteral("Button6"));
    filters->addWidget(Button6);
    currentFilter = new QLabel(lower);
    currentFilter->setObjectName(QStringLiteral("currentFilter"));
    currentFilter->setWordWrap(true);
    currentFilter->setMaximumWidth(200);
    filters->addWidget(currentFilter);
    ll->addLayout(filters);

    auto *centre = new QVBoxLayout;
    AvailableJobs = new TRsGrid(lower);
    AvailableJobs->setObjectName(QStringLiteral("AvailableJobs"));
    availModel = new TJobListModel(&jobs.RawRows(), [](int column, const SJob &row) {
        const TListJob *j = row.JobOf();
        return j ? RunSheetCellText(*j, column, ServerNow()) : QString();
    }, this);
    std::vector<TColumnInfo> cols;
    // Column 0 is wider to hold the balls and the pin, which takes x 48 to 60.
    for (int c = 0; c < RsColumnCount; ++c)
        cols.push_back({RunSheetHeading(c), RunSheetHeading(c), c, true, c == 0 ? 66 : 60});
    availModel->Reset(cols);
    TJobGridLook look;
    look.font = QFont(QStringLiteral("Tahoma"), 8);
    look.rowHeight = 18;
    look.headingHeight = 20;
    TJobListHeader *hdr = SetUpJobGrid(AvailableJobs, availModel, QColor(0x87, 0xCE, 0xEB), RunSheetHeading,
                                       [] { return -1; }, look);
    connect(hdr, &QHeaderView::sectionClicked, this, [this](int section) {
        // Clicks are taken as sorting with no button or the left one down, so other buttons do not
        // change the order.
        if (QApplication::mouseButtons() == Qt::NoButton || QApplication::mouseButtons() == Qt::LeftButton)
            HeadingClick(availModel->ColumnId(section));
    });
    // Both delegate callbacks hold their own copy of this painter, so it outlives BuildLayout. It
    // points to the grid, the model and the rows, which must live as long.
    TJobListPainter painter;
    painter.view = AvailableJobs;
    painter.model = availModel;
    painter.rows = &jobs.RawRows();
    painter.resolve = [](const TListJob *job, int column, const TRowState &state) {
        // The clock is read at painting, so a row's late colour appears when it is next repainted,
        // without a change to the job.
        return RunSheetCellStyle(job, column, state, PrefManBackground, PrefManFont, ServerNow());
    };
    painter.selectedColour = ColorToQColor(RunSheetSelectedColour);
    AvailableJobs->setItemDelegate(new TJobListDelegate(
        [painter](QPainter *p, const QStyleOptionViewItem &o, const QModelIndex &i) {
            painter(p, o, i);
            // The "y" mark: a pick-up pin at x 48.
            const SJob *row = painter.model->RowAt(i.row());
            const TListJob *j = row ? row->JobOf() : nullptr;
            if (i.column() == 0 && j && j->bflags.str().contains(QLatin1Char('y'))) {
                p->save();
                p->setRenderHint(QPainter::Antialiasing);
                // In a row 18 high the pin is 12 high and starts 3 below the top: the circle spans
                // 8 pixels from x 50 and the needle hangs at x 54.
                const QRect r(o.rect.left() + 48, o.rect.top() + 3, 12, qMax(6, o.rect.height() - 6));
                p->setPen(QPen(QColor(0x80, 0x00, 0x80), 1));
                p->setBrush(QColor(0xC0, 0x60, 0xC0));
                p->drawEllipse(QRect(r.left() + 2, r.top(), 8, 8));
                p->drawLine(r.left() + 6, r.top() + 8, r.left() + 6, r.bottom());
                p->restore();
            }
        },
        AvailableJobs, [painter](const QModelIndex &i) { return painter.Inks(i); }));
    AvailableJobs->setAcceptDrops(true);
    AvailableJobs->viewport()->setAcceptDrops(true);
    centre->addWidget(AvailableJobs, 1);
    auto *totals = new QHBoxLayout;
    auto total = [lower, totals](const char *name, const char *caption) {
        auto *box = new QVBoxLayout;
        box->addWidget(new QLabel(QString::fromLatin1(caption), lower));
        auto *e = new QLineEdit(lower);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        e->setMaximumWidth(110);
        box->addWidget(e);
        totals->addLayout(box);
        return e;
    };
    utotalChargeQty = total("utotalChargeQty", "Total Charge Qty");
    UTotalPieces = total("UTotalPieces", "Total Pieces");
    UTotalWeight = total("UTotalWeight", "Total Weight");
    UTotalDWeight = total("UTotalDWeight", "Total Dead Weight");
    UTotalVol = total("UTotalVol", "Total Vol");
    UTotalStops = total("UTotalStops", "Total Stops");
    totals->addStretch();
    btnValidateAddresses = new QPushButton(QStringLiteral("Validate Addresses"), lower);
    btnValidateAddresses->setObjectName(QStringLiteral("btnValidateAddresses"));
    totals->addWidget(btnValidateAddresses, 0, Qt::AlignBottom);
    centre->addLayout(totals);
    ll->addLayout(centre, 1);

    auto *detail = new QVBoxLayout;
    AJobNO = new QLabel(lower);
    AJobNO->setObjectName(QStringLiteral("AJobNO"));
    QFont big = AJobNO->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 3);
    AJobNO->setFont(big);
    AService = new QLabel(lower);
    AService->setObjectName(QStringLiteral("AService"));
    AService->setFont(big);
    detail->addWidget(AJobNO);
    detail->addWidget(AService);
    PageControl2 = new QTabWidget(lower);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    // A panel filled in the theme's colours (the tab pane's own is not).
    auto *page = new QFrame(PageControl2);
    page->setAutoFillBackground(true);
    auto *pl = new QVBoxLayout(page);
    auto label = [page, pl](const char *name) {
        auto *l = new QLabel(page);
        l->setObjectName(QString::fromLatin1(name));
        pl->addWidget(l);
        return l;
    };
    ASuburb = label("ASuburb");
    QFont sb = ASuburb->font();
    sb.setBold(true);
    ASuburb->setFont(sb);
    // Names count from 1 while the array counts from 0. The temporary byte array lives until the
    // call returns, which is long enough because label copies the name.
    for (int i = 0; i < 5; ++i)
        AAddress[size_t(i)] = label(QStringLiteral("AAddress%1").arg(i + 1).toLatin1().constData());
    AHandling = label("AHandling");
    ALocation = label("ALocation");
    pl->addStretch();
    SpeedButton3 = new QToolButton(page);
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    SpeedButton3->setText(QStringLiteral("Validate"));
    SpeedButton3->setToolTip(QStringLiteral("Validate Address"));
    pl->addWidget(SpeedButton3, 0, Qt::AlignRight);
    PageControl2->addTab(page, QStringLiteral("Job"));
    PageControl2->setMinimumWidth(260);
    detail->addWidget(PageControl2, 1);
    ll->addLayout(detail);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);

    // ---- behaviour ----
    connect(SpeedButton2, &QToolButton::clicked, this, &TFrunSheetBuilder::LoadRunSheet);
    connect(SpeedButton3, &QToolButton::clicked, this, &TFrunSheetBuilder::ValidateAddress);
    connect(btnValidateAddresses, &QPushButton::clicked, this, &TFrunSheetBuilder::ValidateAddresses);
    connect(Button6, &QPushButton::clicked, this, &TFrunSheetBuilder::FilterJobsClick);
    connect(serviceArea, &QListWidget::itemChanged, this, [this] { AreaTicked(); });
    connect(ShowCompanyList, &QComboBox::currentIndexChanged, this, [this] { CompanyChosen(); });
    auto dayChanged = [this] {
        // The filter takes the values even while FormShow is setting the controls; the costly
        // filtering waits until processExits is true.
        filter.pickerDay = FromQDate(DateTimePicker1->date());
        filter.todaysOnly = todaysJobs->isChecked();
        filter.today = Today();
        if (processExits)
            ApplyFilters();
    };
    connect(DateTimePicker1, &QDateEdit::dateChanged, this, dayChanged);
    connect(todaysJobs, &QCheckBox::toggled, this, dayChanged);

    AvailableJobs->onPress = [this](QMouseEvent *e) {
        // rowAt gives -1 beside the rows, so + 1 yields grid rows from 1, with 0 for none.
        const int row = AvailableJobs->rowAt(e->position().toPoint().y()) + 1;
        TListJob *job = JobAtRow(row);
        if (job) {
            SelectGridRow(AvailableJobs, row);
            ShowAvailableJob(job);
        } else if (jobs.empty()) {
            ShowAvailableJob(nullptr);
        }
        // A press merely arms the drag; the move handler starts it once the pointer has gone the
        // system's drag distance. The job is needed so that empty space cannot arm it.
        dragArmed = job && e->button() == Qt::LeftButton;
        armedGrid = AvailableJobs;
        pressPos = e->position().toPoint();
    };
    auto move = [this](QMouseEvent *e) {
        // Shared by both grids: armedGrid tells which one was pressed, and so which kind of drag
        // to build.
        if (!dragArmed || !(e->buttons() & Qt::LeftButton)
            || (e->position().toPoint() - pressPos).manhattanLength() < QApplication::startDragDistance())
            return;
        // Disarmed first, because the drag runs its own event loop and a further move must not
        // start a second one.
        dragArmed = false;
        if (armedGrid == AvailableJobs)
            StartDrag(AvailableJobs, MakeAvailableDrag(GridRowOf(AvailableJobs)));
        else if (armedGrid == rsGrid)
            StartDrag(rsGrid, MakeRsDrag(GridRowOf(rsGrid)));
    };
    auto release = [this](QMouseEvent *) {
        dragArmed = false;
        // Back at 0, which lets PaintRsCell frame the selected line again.
        dragdroprow = 0;
    };
    AvailableJobs->onMove = move;
    AvailableJobs->onRelease = release;
    AvailableJobs->accepts = [](const TDragDrop *d) { return d && d->fromMAlloc; };
    AvailableJobs->onDragMove = [this](QPoint pos) {
        const int row = AvailableJobs->rowAt(pos.y()) + 1;
        if (JobAtRow(row))
            SelectGridRow(AvailableJobs, row);
    };
    AvailableJobs->onDrop = [this](const TDragDrop *d, QPoint) {
        // The unmanifest request runs after the drag's own loop has ended.
        if (!d->HasLj())
            return;
        // d belongs to the drag that is ending, so the timer gets a copy; the shared pointer held
        // by the lambda keeps it alive until the call.
        auto copy = std::make_shared<TDragDrop>();
        copy->fromMAlloc = true;
        copy->SetLj(JobListHandler ? d->lj(*JobListHandler) : nullptr);
        QPointer<TFrunSheetBuilder> self(this);
        QTimer::singleShot(0, this, [self, copy] {
            if (self)
                self->DropOnAvailable(copy.get());
        });
    };

    rsGrid->onPress = [this](QMouseEvent *e) { RsGridPress(e->position().toPoint(), e->button()); };
    rsGrid->onMove = move;
    rsGrid->onRelease = release;
    // Takes available jobs and lines of the sheet itself, and nothing until a run sheet is
    // current.
    rsGrid->accepts = [this](const TDragDrop *d) { return d && (d->fromRsUnalloc || d->fromRSAlloc) && currentRS > 0; };
    rsGrid->onDragMove = [this](QPoint pos) { TrackDragRow(rsGrid, pos, int(rs.displayList.size())); };
    rsGrid->onDragLeave = [this] { rsGrid->viewport()->update(); };
    rsGrid->onDrop = [this](const TDragDrop *d, QPoint pos) {
        const int row = rsGrid->rowAt(pos.y());
        // Grid rows count from 1: with 5 lines the third gives 3, above the first gives 0 and
        // below the last gives 6.
        DropOnRsGrid(d, row < 0 ? (pos.y() < 0 ? 0 : int(rs.displayList.size()) + 1) : row + 1);
    };
    preAllocGrid->onPress = [this](QMouseEvent *e) {
        const int row = preAllocGrid->rowAt(e->position().toPoint().y()) + 1;
        SelectGridRow(preAllocGrid, row);
    };
    preAllocGrid->accepts = [this](const TDragDrop *d) { return d && (d->fromRsUnalloc || d->fromRS) && currentRS > 0; };
    preAllocGrid->onDragMove = [this](QPoint pos) {
        TrackDragRow(preAllocGrid, pos, int(rs.preAllocatedDisplayList.size()));
    };
    preAllocGrid->onDrop = [this](const TDragDrop *d, QPoint) { DropOnPreAlloc(d); };
}

// ---- the list ----------------------------------------------------------------

std::vector<const TListJob *> TFrunSheetBuilder::ListedJobs() const
{
    // Waiting changes are settled first, so the caller gets the rows in the order and number the
    // list is about to show. Rows whose job is gone are left out.
    refreshSettle.Settle();
    std::vector<const TListJob *> out;
    for (const SJob &r : jobs)
        if (const TListJob *j = r.JobOf())
            out.push_back(j);
    return out;
}

TListJob *TFrunSheetBuilder::JobAtRow(int gridRow) const
{
    // A waiting refresh could move rows, so it runs before the row number is read. The result can
    // be null even inside the range, when the row has no job.
    refreshSettle.Settle();
    if (gridRow < 1 || gridRow > int(jobs.size()))
        return nullptr;
    return jobs[size_t(gridRow - 1)].JobOf();
}

void TFrunSheetBuilder::Place(const TListJob &job, bool modified)
{
    Place(job, modified, jobs.SectionOf(job.book, job.bday));
}

void TFrunSheetBuilder::Place(const TListJob &job, bool modified, int section)
{
    // section must be the job's present one: SectionShown, SectionHeld, or -1 when the list does
    // not know the job. The two flags, listed before and passing now, give the cases below.
    const bool listed = section == SectionShown;
    // A manifested job can pass ShouldDisplayRunSheetJob, so manid is tested as well to take it
    // off this list.
    if (modified && !(ShouldDisplayRunSheetJob(&job) && job.manid <= 0)) {
        if (listed)
            ShareOut(job.book, job.bday);  // while its entry holds the share
        if (section != -1)
            jobs.Remove(job.book, job.bday);
        // A job that was merely held leaves without a trace in the grid, so it needs no unplotting
        // and no refresh.
        if (listed) {
            rowCountChanged = true;
            ShellServices.UnPlotJob(job, true);
            if (!Quiet())
                refreshSettle.SettleLater();
        }
        return;
    }
    const bool passes = RunSheetJobPassesFilters(job, filter);
    if (passes && !listed) {
        // The key goes in before the share, because the share is kept with the job's entry.
        jobs.Put(job.book, job.bday, SectionShown);
        PlaceListed(job.book, job.bday);
        ShareIn(job);
        ShellServices.PlotJob(job);
    } else if (passes && listed) {
        // Already listed and still passing: its sort value or its figures may have changed, so
        // place and share are renewed, while the plot is left alone.
        PlaceListed(job.book, job.bday);
        ShareIn(job);
    } else if (!passes && listed) {
        // The share goes out while the job is still in the shown section. The key is then held
        // rather than dropped, so a later ApplyFilters can list the job again.
        ShareOut(job.book, job.bday);
        jobs.Put(job.book, job.bday, SectionHeld);
        rowCountChanged = true;
        ShellServices.UnPlotJob(job, true);
    } else if (!passes && section == -1) {
        jobs.Put(job.book, job.bday, SectionHeld);
    }
    // A job held before and after changes nothing on screen. Under Quiet() no refresh is asked for
    // either; the fill and the bulk refresh end with a sort of the whole list.
    if ((passes || listed) && !Quiet())
        refreshSettle.SettleLater();
}

bool TFrunSheetBuilder::RunSheetJobListEvent(int code, int book, int bday, TListJob *row)
{
    // Codes as used here: 0 a job given, 1 a job removed, 2 the list emptied, 3 and 4 the start
    // and end of a bulk refresh, 5 a job changed. An unknown code is ignored.
    switch (code) {
    case 0:
        if (!row || row->manid > 0)
            break;
        {
            // The job's figures are read for the totals after the tests:
            // fetched now, while its key is looked up.
            __builtin_prefetch(&row->qty);
            __builtin_prefetch(&row->pcs);
            __builtin_prefetch(&row->vol);
            const int section = jobs.SectionOf(book, bday);
            // A job already known gets the membership test too, since it may have stopped
            // qualifying; a new one goes straight to the filter.
            Place(*row, section != -1, section);
        }
        break;
    case 1: {
        const int section = jobs.SectionOf(book, bday);
        if (section == -1)
            break;
        // Unplotting needs the job itself, so it is skipped when the handler no longer has it.
        if (section == SectionShown)
            if (TListJob *j = JobListHandler ? JobListHandler->GetJob(book, bday) : nullptr)
                ShellServices.UnPlotJob(*j, true);
        // Before the removal, because the share is found through the entry.
        if (section == SectionShown)
            ShareOut(book, bday);
        jobs.Remove(book, bday);
        if (section == SectionShown && !Quiet()) {
            // Taking a row out leaves the others in order.
            rowCountChanged = true;
            refreshSettle.SettleLater();
        }
        break;
    }
    case 2:
        jobs.Clear();
        rowsInOrder = false;
        // The running sums no longer match the list, so the next refresh adds them up again.
        sharesKept = false;
        if (!Quiet())
            refreshSettle.SettleLater();
        break;
    case 3:
        runningrefresh = true;
        // A list refilled from empty (a replay) keeps its totals as the
        // jobs come; any other is totalled afresh at the end.
        if (jobs.RawRows().empty())
            StartShares();
        else
            sharesKept = false;
        break;
    case 4:
        runningrefresh = false;
        // A fill under way sorts once, at its end.
        if (!Filling())
            SortWholeList();
        break;
    case 5:
        // modified is true, so a job that has been manifested leaves the list here, whereas code 0
        // passes over it.
        if (row)
            Place(*row, true);
        break;
    default:
        break;
    }
    return true;
}

void TFrunSheetBuilder::ApplyFilters()
{
    // Every held job is tested again and the sections are refilled at once
    // (moving keys one by one between sections would shift the listed rows
    // for every change).
    std::vector<std::pair<TJobKey, bool>> keys;  // key, listed before
    keys.reserve(jobs.RawRows().size() + size_t(jobs.Count(SectionHeld)));
    for (const SJob &r : jobs.RawRows())
        keys.push_back({r.Key(), true});
    for (const TJobKey &k : jobs.Held(SectionHeld))
        keys.push_back({k, false});
    // The jobs are found first; the fields the tests and the totals read are
    // then fetched a few jobs ahead, so their memory waits overlap.
    std::vector<const TListJob *> found(keys.size(), nullptr);
    // A job the handler no longer has stays null here and so drops out of both sections after the
    // Clear below.
    if (JobListHandler)
        for (size_t i = 0; i < keys.size(); ++i)
            found[i] = JobListHandler->GetJob(keys[i].first.book, keys[i].first.bday);
    jobs.Clear();
    rowsInOrder = false;
    StartShares();
    for (size_t i = 0; i < keys.size(); ++i) {
        // Mere hints to the processor, eight jobs ahead; the outcome is the same without them.
        if (i + 8 < found.size())
            if (const TListJob *ahead = found[i + 8]) {
                __builtin_prefetch(ahead);
                __builtin_prefetch(&ahead->servarea);
                __builtin_prefetch(&ahead->qty);
                __builtin_prefetch(&ahead->pcs);
                __builtin_prefetch(&ahead->vol);
            }
        const TListJob *j = found[i];
        if (!j)
            continue;
        const auto &[k, wasListed] = keys[i];
        const bool passes = RunSheetJobPassesFilters(*j, filter);
        jobs.Put(k.book, k.bday, passes ? SectionShown : SectionHeld);
        if (passes)
            ShareIn(*j);
        // Plots just the difference: a job listed both before and after is left as it is on the
        // plot.
        if (passes && !wasListed)
            ShellServices.PlotJob(*j);
        else if (!passes && wasListed)
            ShellServices.UnPlotJob(*j, true);
    }
    SortWholeList();
}

TRowOrder TFrunSheetBuilder::ListOrder() const
{
    TRowOrder o;
    // The default order travels as key 17, one past the last column order, and both callbacks turn
    // 17 back into -1. Column orders pass unchanged, so 4 stays 4.
    o.key = sortOrder < 0 ? 17 : sortOrder;
    o.keyOf = [](const TListJob &j, int k, TSortKey &key) { return RunSheetSortKey(j, k == 17 ? -1 : k, key); };
    o.compare = [](const TListJob &a, const TListJob &b, int k) { return CompareRunSheetJobs(a, b, k == 17 ? -1 : k); };
    return o;
}

void TFrunSheetBuilder::PlaceListed(int book, int bday)
{
    // One job can be put in its place only among rows already sorted by the current key. Otherwise
    // the flag is dropped and the next refresh sorts everything.
    if (!rowsInOrder || Quiet() || orderedKey != ListOrder().key) {
        rowsInOrder = false;
        return;
    }
    const TRowPlacement p = jobs.Place(book, bday, ListOrder());
    if (!p.placed) {
        rowsInOrder = false;
        return;
    }
    if (p.sizeBefore != int(jobs.RawRows().size()))
        rowCountChanged = true;
    if (p.first <= p.last) {
        // Widens the range of rows to redraw; first above last means none yet. A range of 5 to 7
        // with a new 3 to 4 becomes 3 to 7.
        placedFirst = placedFirst <= placedLast ? std::min(placedFirst, p.first) : p.first;
        placedLast = std::max(placedLast, p.last);
    }
}

void TFrunSheetBuilder::RefreshUnallocated()
{
    // A refresh waiting for the end of the turn is this one; asked for, it
    // sorts the whole list.
    rowsInOrder = false;
    // Unlike SortWholeList this also has the totals added up afresh.
    sharesKept = false;
    // Marking a refresh and settling at once runs it now and leaves none waiting.
    refreshSettle.SettleLater();
    refreshSettle.Settle();
}

void TFrunSheetBuilder::SortWholeList()
{
    // Leaves sharesKept as it is, so totals kept up during a fill or filtering are used without
    // another pass.
    rowsInOrder = false;
    refreshSettle.SettleLater();
    refreshSettle.Settle();
}

void TFrunSheetBuilder::RefreshUnallocatedNow()
{
    ++refreshes;
    // The selection is remembered by key, because sorting and inserting change row numbers. An
    // empty key means nothing was selected.
    const TJobKey selected = [this] {
        const int r = GridRowOf(AvailableJobs);
        return r >= 1 && r <= int(jobs.RawRows().size()) ? jobs.RawRows()[size_t(r - 1)].Key() : TJobKey{};
    }();
    // Rows placed one by one as their changes came need no sort; the grid
    // shows again only the rows that moved while their count stays.
    const TRowOrder order = ListOrder();
    const bool sorted = !rowsInOrder || orderedKey != order.key;
    if (sorted)
        jobs.SortKeyed(order.key, false, order.keyOf, order.compare, {});
    rowsInOrder = true;
    orderedKey = order.key;
    // A full reset is needed after a sort or when the count differs from what the model last knew;
    // otherwise the moved rows alone are announced.
    const bool reset = sorted || rowCountChanged || availModel->rowCount() != int(jobs.RawRows().size());
    if (reset) {
        availModel->RowsChanged();
    } else if (placedFirst <= placedLast) {
        const int last = std::min(placedLast, availModel->rowCount() - 1);
        if (placedFirst <= last)
            emit availModel->dataChanged(availModel->index(placedFirst, 0),
                                         availModel->index(last, std::max(0, availModel->columnCount() - 1)));
    }
    // 0 and -1 form the empty range PlaceListed starts from.
    placedFirst = 0;
    placedLast = -1;
    rowCountChanged = false;
    if (selected.IsSet()) {
        const int i = jobs.IndexOf(selected.book, selected.bday);
        if (i >= 0)
            SelectGridRow(AvailableJobs, i + 1);
    }
    if (reset)
        AvailableJobs->viewport()->update();
    const int row = GridRowOf(AvailableJobs);
    TListJob *shown = JobAtRow(row);
    // The panel is rewritten when the selected job's number differs from the one it shows, so
    // repeated refreshes leave it alone.
    if (shown && shown->book != AJob)
        ShowAvailableJob(shown);
    else if (!shown && AJob != 0)
        ShowAvailableJob(nullptr);
    TRunSheetTotals t;
    // The kept sums save a pass over the listed jobs. Volume is summed in thousandths, so 1250
    // reads 1.25; dead weight is divided after summing, as RunSheetTotals does.
    if (sharesKept) {
        t.pieces = shareSum.pieces;
        t.weight = shareSum.weight;
        t.volume = double(shareSum.milliVolume) / 1000.0;
        t.deadWeight = shareSum.dead / 1000;
        t.chargeQty = shareSum.chargeQty;
        t.stops = shareCount;
    } else {
        const std::vector<const TListJob *> listed = ListedJobs();
        t = RunSheetTotals(listed);
        // The shares for the changes to come.
        StartShares();
        for (const TListJob *j : listed)
            if (sharesKept)
                ShareIn(*j);
    }
    UTotalPieces->setText(QString::number(t.pieces));
    UTotalWeight->setText(QString::number(t.weight));
    UTotalVol->setText(t.VolumeText());
    UTotalDWeight->setText(QString::number(t.deadWeight));
    utotalChargeQty->setText(QString::number(t.chargeQty));
    UTotalStops->setText(QString::number(t.stops));
}

void TFrunSheetBuilder::ShowAvailableJob(TListJob *row)
{
    PageControl2->setCurrentIndex(0);
    // The row passed in just supplies the key; the texts come from the handler's present job.
    // Without one the panel is emptied and AJob is 0, the value the refresh tests.
    TListJob *handlerRow = row && JobListHandler ? JobListHandler->GetJob(row->book, row->bday) : nullptr;
    const TRunSheetDetail d = RunSheetDetail(handlerRow);
    AJobNO->setText(d.jobNo);
    AService->setText(d.service);
    ASuburb->setText(d.suburb);
    for (size_t i = 0; i < 5; ++i)
        AAddress[i]->setText(d.address[i]);
    AHandling->setText(d.handling);
    ALocation->setText(d.location);
    AJob = handlerRow ? handlerRow->book : 0;
    AJobDate = handlerRow ? handlerRow->bday : 0;
    if (FQivDespatch)
        FQivDespatch->ShowJob(handlerRow, false, false);
}

void TFrunSheetBuilder::SelectJob(int book, int bday)
{
    refreshSettle.Settle();
    // A job that is not listed leaves the selection unchanged.
    const int i = jobs.IndexOf(book, bday);
    if (i >= 0)
        SelectGridRow(AvailableJobs, i + 1);
}

void TFrunSheetBuilder::HeadingClick(int column)
{
    // Columns 17 and 18 have no order of their own and bring back the default one. A second click
    // on a heading does not reverse it.
    sortOrder = RunSheetSortOrderOfColumn(column);
    RefreshUnallocated();
}

// ---- showing and the filter controls ----------------------------------------

void TFrunSheetBuilder::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Spontaneous shows come from the window system, for instance on restoring a minimised window,
    // and must not reset the filters.
    if (!e->spontaneous())
        FormShow();
}

void TFrunSheetBuilder::FormShow()
{
    dragdroprow = 0;
    // While this is false the control signals raised below do not filter; the list is filled or
    // tested once at the end instead.
    processExits = false;
    ShowAvailableJob(nullptr);
    currentFilter->clear();
    filter.jobFilter.clear();
    ApplyTheme(this);
    QPalette pal = AvailableJobs->palette();
    // The site's list colours as the theme in force shows them.
    pal.setColor(QPalette::Base, ThemeListColour(ColorToQColor(PrefManBackground), ThemeTagGrid));
    pal.setColor(QPalette::Text, ThemeListColour(ColorToQColor(PrefManFont), ThemeTagGrid + 1));
    AvailableJobs->setPalette(pal);
    // Companies.
    filter.companyCount = CompanyCount;
    ShowCompanyList->clear();
    // With one company the box stays empty and hidden. Entry 0 is the "all" entry, so company i
    // sits at i + 1; at most 16 are offered.
    const bool companies = CompanyCount >= 2;
    ShowCompanyLabel->setVisible(companies);
    ShowCompanyList->setVisible(companies);
    if (companies) {
        ShowCompanyList->addItem(QStringLiteral("-- All Companies --"));
        for (int i = 0; i < CompanyCount && i < 16; ++i)
            ShowCompanyList->addItem(CompanyNames[size_t(i)]);
        ShowCompanyList->setCurrentIndex(0);
    }
    filter.companyIndex = 0;
    // Service areas and the day.
    serviceArea->clear();
    // Maps a row of the area list to its area, as only monitored areas get a row: with areas 3 and
    // 7, rows 0 and 1 map to 3 and 7.
    areaNumber.fill(0);
    filter.areaVisible.fill(false);
    DateTimePicker1->setDate(QDate::currentDate());
    for (int n = 1; n <= 100; ++n) {
        // This array starts at area 1, while the names and areaVisible are indexed by the area
        // number itself.
        if (!PrefManifestServArea[n - 1])
            continue;
        auto *item = new QListWidgetItem(ServiceAreaNames[size_t(n)], serviceArea);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        areaNumber[size_t(serviceArea->count() - 1)] = n;
        filter.areaVisible[size_t(n)] = true;
    }
    filter.showOldJobs = PrefManShowOldJobs;
    filter.todaysOnly = todaysJobs->isChecked();
    // Read from the control directly, because setting it to the date it already has raises no
    // signal.
    filter.pickerDay = FromQDate(DateTimePicker1->date());
    filter.today = Today();
    // The first show fills the list from the day's jobs in slices; a later
    // one tests the jobs held again.
    if (!filled)
        StartFill();
    else
        ApplyFilters();
    processExits = true;
}

void TFrunSheetBuilder::AreaTicked()
{
    if (!processExits)
        return;
    for (int i = 0; i < serviceArea->count() && i <= 100; ++i)
        filter.areaVisible[size_t(areaNumber[size_t(i)])] = serviceArea->item(i)->checkState() == Qt::Checked;
    // Rows without an area number map to 0, and area 0 must stay hidden.
    filter.areaVisible[0] = false;
    ApplyFilters();
}

void TFrunSheetBuilder::CompanyChosen()
{
    if (!processExits)
        return;
    // An empty box has index -1, which becomes 0, no company filter.
    filter.companyIndex = std::max(0, ShowCompanyList->currentIndex());
    ApplyFilters();
}

void TFrunSheetBuilder::FilterJobsClick()
{
    if (!processExits)
        return;
    // The dialog is given the filter list itself; the jobs are tested again whether or not it
    // changed.
    ScreenServices.ShowJobFilter(filter.jobFilter, false);
    currentFilter->setText(DescribeJobFilter(filter.jobFilter));
    ApplyFilters();
}

void TFrunSheetBuilder::closeEvent(QCloseEvent *e)
{
    // The lines refer to the sheet's stops, so the grid is rebuilt right after they are cleared.
    // The jobs stay held, which is why a later show need not fill again.
    rs.Clear();
    ConfigureDisplay();
    QWidget::closeEvent(e);
}

void TFrunSheetBuilder::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QWidget::keyPressEvent(e);
}

// ---- the run sheet -----------------------------------------------------------

void TFrunSheetBuilder::ConfigureDisplay()
{
    // rs builds the line list first, because the grid takes its row count and heights from it.
    rs.ConfigureDisplay();
    RefreshRsGrid();
}

void TFrunSheetBuilder::RefreshRsGrid()
{
    // The reset below loses the selection, so its row number is kept and restored if the sheet is
    // still that long.
    const int sel = GridRowOf(rsGrid);
    rsModel->Reset();
    // Spans stick to row numbers and would be wrong once lines have moved.
    rsGrid->clearSpans();
    for (size_t i = 0; i < rs.displayList.size(); ++i) {
        const TrsDisplayLine &l = *rs.displayList[i];
        rsGrid->verticalHeader()->resizeSection(int(i), TRunSheetLines::RowHeight(l));
        // A stop line is one cell across the 15 columns, which lets PaintRsCell place its parts by
        // pixel. A point's address spans 15 - 3 = 12 columns.
        if (l.Linetype == RsLineStop)
            rsGrid->setSpan(int(i), 0, 1, RsColumns);
        else if (ActionPoint(static_cast<const TrsAction *>(l.LineObject)))
            rsGrid->setSpan(int(i), 3, 1, RsColumns - 3);  // the point's address runs on
    }
    if (sel >= 1 && sel <= int(rs.displayList.size()))
        SelectGridRow(rsGrid, sel);
    rsGrid->viewport()->update();
}

void TFrunSheetBuilder::ConfigurepreAllocDisplay()
{
    rs.ConfigurepreAllocDisplay();
    RefreshPreAllocGrid();
}

void TFrunSheetBuilder::RefreshPreAllocGrid()
{
    preModel->Reset();
    preAllocGrid->viewport()->update();
}

void TFrunSheetBuilder::LoadRunSheet()
{
    // A cancelled search returns nothing and leaves the present sheet as it is.
    const std::optional<TRunSheet> chosen = ShowRunSheetSearch();
    if (!chosen)
        return;
    rs.Clear();
    rsNameLbl->clear();
    rsDateLbl->setText(FormatDateTime(QStringLiteral("dd/mm/yyyy"), chosen->date));
    rsDriverLbl->setText(chosen->driver);
    rslastChangedlbl->setText(QStringLiteral("Last Changed: ")
                              + FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn"), chosen->lastUpdate));
    // Loaded aside and moved in on success, so a failed request shows a sheet with its headings
    // and no stops rather than part of one.
    std::vector<std::unique_ptr<TrsStop>> loaded;
    if (FQivP && RequestRunSheetStops(*FQivP, chosen->ID, loaded))
        rs.stops = std::move(loaded);
    ConfigureDisplay();
}

void TFrunSheetBuilder::RsGridPress(QPoint pos, Qt::MouseButton button)
{
    const int row = rsGrid->rowAt(pos.y()) + 1;
    const int x = pos.x();
    TrsDisplayLine *line = rs.LineAtRow(row);
    if (line && line->Linetype == RsLineStop) {
        // The hit areas are the marks that PaintRsCell draws, with 3 or 4 pixels around them: 20
        // to 30 for expanding, 54 to 66 for editing, 79 to 91 for deleting. Move both together.
        if (x >= 16 && x <= 34) {
            rs.ToggleExpanded(row - 1);
        } else if (x >= 51 && x <= 69) {
            ShowRsStopEdit(static_cast<TrsStop *>(line->LineObject));
        } else if (x >= 76 && x <= 94) {
            if (MessageDialog(MsgKind::Warning, QStringLiteral("Are you sure you want to delete this stop?"),
                              MsgButtons::OkCancel)
                == MsgResult::Ok)
                rs.DeleteStop(row - 1);
        }
    } else if (line && line->Linetype == RsLineAction && x >= 16 && x <= 34) {
        rs.ToggleExpanded(row - 1);
    }
    // Looked up again, because expanding, editing or deleting may have replaced the lines and left
    // the old pointer invalid.
    line = rs.LineAtRow(row);
    dragArmed = false;
    if (button == Qt::LeftButton && line) {
        SelectGridRow(rsGrid, row);
        // While this is above 0, PaintRsCell draws the insertion bar in place of the selection
        // frame.
        dragdroprow = row;
        dragArmed = true;
        armedGrid = rsGrid;
        pressPos = pos;
    }
    // Runs after every press, since the actions above change rs without touching the grid.
    ConfigureDisplay();
}

// ---- drags -------------------------------------------------------------------

std::unique_ptr<TDragDrop> TFrunSheetBuilder::MakeAvailableDrag(int gridRow)
{
    TListJob *job = JobAtRow(gridRow);
    // No drag while a despatch request is running, or from empty space; StartDrag takes null to
    // mean just that.
    if (DespatchBusy || !job)
        return nullptr;
    auto d = std::make_unique<TDragDrop>();
    d->fromRsUnalloc = true;
    d->fromBox = false;
    d->fromRow = gridRow;
    d->SetLj(job);
    return d;
}

std::unique_ptr<TDragDrop> TFrunSheetBuilder::MakeRsDrag(int gridRow)
{
    const TrsDisplayLine *line = rs.LineAtRow(gridRow);
    if (DespatchBusy || !line) {
        dragdroprow = 0;
        return nullptr;
    }
    // The drag gets a raw pointer, and the display list may be rebuilt before the drop, so the
    // line is copied into a member that lives on. Its LineObject still points to the stop or
    // action in rs.
    dragLine = std::make_unique<TrsDisplayLine>(*line);
    auto d = std::make_unique<TDragDrop>();
    d->fromRSAlloc = true;
    d->dispLine = dragLine.get();
    // The cast is valid for action lines only; a stop line leaves rsAction as it was.
    if (line->Linetype == RsLineAction)
        d->rsAction = static_cast<TrsAction *>(line->LineObject);
    d->fromRow = gridRow;
    return d;
}

void TFrunSheetBuilder::StartDrag(TRsGrid *grid, std::unique_ptr<TDragDrop> d)
{
    if (!d) {
        dragdroprow = 0;
        return;
    }
    auto *drag = new QDrag(grid);
    // QDrag takes ownership of the mime data, hence the release.
    drag->setMimeData(d.release());
    dragging = true;
    // exec returns when the drag has ended; drop handlers run inside it, with dragging true.
    drag->exec(Qt::MoveAction | Qt::CopyAction);
    dragging = false;
    dragdroprow = 0;
    if (rsGrid)
        rsGrid->viewport()->update();
}

void TFrunSheetBuilder::TrackDragRow(TRsGrid *grid, QPoint pos, int lineCount)
{
    const int r = grid->rowAt(pos.y());
    int now = dragdroprow;
    if (r >= 0) {
        now = r + 1;
        SelectGridRow(grid, now);
    } else if (lineCount > 0 && pos.y() >= 0) {
        SelectGridRow(grid, lineCount);
        now = lineCount + 1;
    }
    if (now != dragdroprow || grid == rsGrid) {
        dragdroprow = now;
        grid->viewport()->update();
    }
}

void TFrunSheetBuilder::DropOnRsGrid(const TDragDrop *d, int gridRow)
{
    if (!d || currentRS <= 0)
        return;
    if (d->fromRsUnalloc) {
        // The job may have gone since the drag began; then no stop is added.
        if (const TListJob *job = JobListHandler ? d->lj(*JobListHandler) : nullptr)
            rs.AddJobStop(*job);
        dragdroprow = 0;
    } else if (d->fromRSAlloc && d->dispLine) {
        rs.DropLine(d->dispLine->Linetype, d->dispLine->LineObject, gridRow);
    }
    ConfigureDisplay();
}

void TFrunSheetBuilder::DropOnPreAlloc(const TDragDrop *d)
{
    if (!d || currentRS <= 0 || !d->fromRsUnalloc)
        return;
    const TListJob *job = JobListHandler ? d->lj(*JobListHandler) : nullptr;
    if (!job)
        return;
    rs.AddPreallocJob(*job);
    dragdroprow = 0;
    RefreshPreAllocGrid();
}

void TFrunSheetBuilder::DropOnAvailable(const TDragDrop *d)
{
    if (!d || !d->fromMAlloc)
        return;
    TListJob *job = JobListHandler ? d->lj(*JobListHandler) : nullptr;
    if (!job)
        return;
    // The request pumps events: the row may go meanwhile, its number stays.
    const int book = job->book;
    QPointer<TFrunSheetBuilder> self(this);
    QString why;
    bool taken = false;
    {
        // The inner block ends the busy hold before a message box opens.
        TDespatchBusyHold hold;
        dragdroprow = 0;
        taken = DCUnmanifest(job, &why);
    }
    if (!taken)
        ShowErrorMessage(RefusalText(QStringLiteral("Job %1 was not taken off the manifest.").arg(book), why));
    // Checked last, because the window may have been destroyed during the request or the message.
    if (self)
        rsGrid->viewport()->update();
}

// ---- addresses ---------------------------------------------------------------

void TFrunSheetBuilder::ValidateAddresses()
{
    btnValidateAddresses->setEnabled(false);
    btnValidateAddresses->repaint();
    // Paints the disabled button before the request blocks, while leaving clicks and keys
    // unhandled.
    RunPendingEvents(QEventLoop::ExcludeUserInputEvents);
    // The send shows its own failure, so its result is not used here.
    if (FQivP)
        SendBulkAddressCheck(*FQivP, ListedJobs());
    else
        ShowErrorMessage(QStringLiteral("Failed to validate addresses"));
    btnValidateAddresses->setEnabled(true);
}

void TFrunSheetBuilder::ValidateAddress()
{
    const TListJob *job = JobAtRow(GridRowOf(AvailableJobs));
    // A job with fewer than 2 stops has none a single check would send.
    if (!job || job->stops.size() < 2)
        return;
    if (FQivP)
        SendSingleAddressCheck(*FQivP, *job);
    else
        ShowErrorMessage(QStringLiteral("Failed to validate addresses"));
}

// ---- painting ----------------------------------------------------------------

void TFrunSheetBuilder::PaintRsCell(QPainter *p, const QStyleOptionViewItem &o, const QModelIndex &i) const
{
    const int lineIndex = i.row();
    // The sheet may have fewer lines than the grid still paints, so the row is checked before the
    // index is used.
    if (lineIndex < 0 || lineIndex >= int(rs.displayList.size()))
        return;
    const TrsDisplayLine &line = *rs.displayList[size_t(lineIndex)];
    const QPalette &pal = SystemPalette();
    const QColor frame = pal.color(QPalette::WindowText);
    const QColor face = LineGround();
    const QColor ink = LineInk();
    // A stop's line: the ground's colour on the frame's, or the list text in
    // Dark Mode.
    const QColor stopInk = CurrentTheme == 0 ? ink : face;
    const QColor shadow = pal.color(QPalette::Dark);
    const QRect r = o.rect;
    const bool selected = GridRowOf(rsGrid) == lineIndex + 1;
    p->save();
    QFont regular = GridFont(), bold = GridFont(true);
    if (line.Linetype == RsLineStop) {
        const auto *stop = static_cast<const TrsStop *>(line.LineObject);
        // This cell spans the row, so the parts are placed from its left edge rather than by
        // column.
        p->fillRect(r, frame);
        p->setPen(stopInk);
        p->setFont(bold);
        const int x0 = r.left();
        p->drawText(QRect(x0 + 3, r.top() + 3, 14, r.height() - 3), Qt::AlignLeft | Qt::AlignTop,
                    QString::number(rs.StopNumber(lineIndex)));
        // Expand / collapse, edit and delete marks.
        p->setPen(QPen(stopInk, 1));
        const QRect box(x0 + 20, r.top() + 10, 10, 10);
        p->drawRect(box);
        p->drawLine(box.left() + 2, box.center().y(), box.right() - 2, box.center().y());
        // The line drawn above makes a minus; the second stroke turns it into a plus for a
        // collapsed stop.
        if (!stop->expanded)
            p->drawLine(box.center().x(), box.top() + 2, box.center().x(), box.bottom() - 2);
        const QRect edit(x0 + 54, r.top() + 8, 12, 12);
        p->drawLine(edit.bottomLeft(), edit.topRight());
        p->drawLine(edit.left(), edit.bottom(), edit.left() + 3, edit.bottom());
        const QRect del(x0 + 79, r.top() + 8, 12, 12);
        p->drawLine(del.topLeft(), del.bottomRight());
        p->drawLine(del.bottomLeft(), del.topRight());
        p->setFont(regular);
        p->drawText(QRect(x0 + 110, r.top() + 3, 490, r.height() - 3), Qt::AlignLeft | Qt::AlignTop,
                    p->fontMetrics().elidedText(stop->FirstActionAddress(), Qt::ElideRight, 490));
        p->drawText(QRect(x0 + 610, r.top() + 5, 190, r.height() - 5), Qt::AlignLeft | Qt::AlignTop,
                    QStringLiteral("Actions: %1").arg(stop->totalActions));
        p->drawText(QRect(x0 + 810, r.top() + 5, 190, r.height() - 5), Qt::AlignLeft | Qt::AlignTop,
                    QStringLiteral("DW: "));
        p->drawText(QRect(x0 + 1010, r.top() + 5, 190, r.height() - 5), Qt::AlignLeft | Qt::AlignTop,
                    QStringLiteral("Dist from last: "));
        p->drawText(QRect(x0 + 1210, r.top() + 5, 190, r.height() - 5), Qt::AlignLeft | Qt::AlignTop,
                    QStringLiteral("Dist from start: "));
    } else {
        const auto *action = static_cast<const TrsAction *>(line.LineObject);
        if (i.column() == 0) {
            p->fillRect(r, frame);
        } else {
            p->fillRect(r, face);
            p->setPen(ColorToQColor(Separator));
            p->drawLine(r.bottomLeft(), r.bottomRight());
            p->drawLine(r.topLeft(), r.bottomLeft());
            QString text;
            bool isBold = false;
            // The action is tried as a job first and as a point when that gives null; each kind
            // fills its own columns.
            if (const TrsJob *j = ActionJob(action)) {
                switch (i.column()) {
                case 1: text = QStringLiteral("JOB"); isBold = true; break;
                case 2: text = QString::number(j->refNumber); break;
                case 5: text = j->custCode; break;
                case 12: text = QString::number(j->Weight); break;
                default: break;
                }
            } else if (const TrsSEMR *pt = ActionPoint(action)) {
                switch (i.column()) {
                case 1: text = QStringLiteral("STOP"); isBold = true; break;
                case 2: text = QString::number(pt->id); break;
                default: break;
                }
                if (i.column() == 3) {
                    QString addr = pt->address;
                    // Empty suburbs and postcodes of 0 are left out together with their comma.
                    if (!pt->suburb.isEmpty())
                        addr += QStringLiteral(", ") + pt->suburb;
                    if (pt->postcode > 0)
                        addr += QStringLiteral(", ") + QString::number(pt->postcode);
                    p->setPen(ink);
                    p->setFont(bold);
                    const QString cap = QStringLiteral("ADDRESS : ");
                    p->drawText(r.adjusted(3, 3, 0, 0), Qt::AlignLeft | Qt::AlignTop, cap);
                    // Measured in bold, as the caption is drawn: a width of 70 starts the address
                    // at left + 73 and leaves it the cell's width less 75.
                    const int w = QFontMetrics(bold).horizontalAdvance(cap);
                    p->setFont(regular);
                    p->drawText(QRect(r.left() + 3 + w, r.top() + 3, r.width() - 5 - w, r.height() - 3),
                                Qt::AlignLeft | Qt::AlignTop, addr);
                }
            }
            if (!text.isEmpty()) {
                p->setPen(ink);
                p->setFont(isBold ? bold : regular);
                p->drawText(r.adjusted(3, 3, -2, 0), Qt::AlignLeft | Qt::AlignTop,
                            p->fontMetrics().elidedText(text, Qt::ElideRight, r.width() - 5));
            }
        }
    }
    if (selected) {
        // The frame is put together from the row's cells: each draws top and bottom, the first
        // adds the left edge and the last the right. A stop line's single cell draws both.
        if (!dragging && dragdroprow == 0) {
            p->setPen(shadow);
            p->drawLine(r.topLeft(), r.topRight());
            p->drawLine(r.bottomLeft(), r.bottomRight());
            if (i.column() == 0)
                p->drawLine(r.topLeft(), r.bottomLeft());
            if (i.column() == RsColumns - 1 || line.Linetype == RsLineStop)
                p->drawLine(r.topRight(), r.bottomRight());
        } else if (i.column() == 0 && dragdroprow > 0) {
            const int bar = lineIndex + 1 >= dragdroprow ? r.top() : r.bottom() - 2;
            p->fillRect(QRect(r.left(), bar, line.Linetype == RsLineStop ? 100 : r.width(), 3), Qt::black);
        }
    }
    p->restore();
}

void TFrunSheetBuilder::PaintPreAllocCell(QPainter *p, const QStyleOptionViewItem &o, const QModelIndex &i) const
{
    if (i.row() < 0 || i.row() >= int(rs.preAllocatedDisplayList.size()))
        return;
    // The cast holds only while this list contains nothing but TrsJob lines.
    const auto *leg = static_cast<const TrsJob *>(rs.preAllocatedDisplayList[size_t(i.row())]->LineObject);
    const QRect r = o.rect;
    p->save();
    p->fillRect(r, LineGround());
    p->setPen(ColorToQColor(Separator));
    p->drawRect(r.adjusted(0, 0, -1, -1));
    QString text;
    switch (i.column()) {
    case 0: text = QString::number(leg->refNumber); break;
    case 1: text = QString::number(leg->legSeq); break;
    default:
        text = leg->address1 + QStringLiteral(", ") + leg->address2 + QStringLiteral(", ") + leg->suburb
               + QStringLiteral(", ") + QString::number(leg->postcode);
        break;
    }
    p->setPen(LineInk());
    p->setFont(GridFont());
    p->drawText(r.adjusted(3, 3, -2, 0), Qt::AlignLeft | Qt::AlignTop,
                p->fontMetrics().elidedText(text, Qt::ElideRight, r.width() - 5));
    p->restore();
}

// ---------------------------------------------------------------------------
// Entry

void ShowRunSheetBuilder()
{
    // The constructor stores the window in g_builder, so the result of new is not needed.
    if (!g_builder)
        new TFrunSheetBuilder(nullptr);
    BringToFront(g_builder);
}

void RegisterRunSheetBuilder()
{
    // Lets other code open the builder through ScreenServices without knowing this window's class.
    ScreenServices.onShowRunSheetBuilder = ShowRunSheetBuilder;
}
