/*
 * Shows the finished jobs of one chosen driver in a sortable grid, with caption rows between
 * groups for some sort orders. Job events and driver changes put job keys into allocatedList,
 * SortMe orders them, UpdateGrid resets the model, and PaintCell draws each cell from the job
 * looked up at that moment. Grid rows are counted from 1 (0 is the heading) and list indexes from
 * 0, so the code shifts by one between them. The chosen row and oldUnallocRow are positions, so
 * NoteChoice must run before rows change or are sorted and UpdateGrid afterwards. The free
 * functions hold the text, order and colour rules and need no frame.
 */
#include "frames/allocated/TFrameCompleted.h"
#include "frames/joblist/JobOrder.h"

#include "core/DateHelpers.h"
#include "core/GridLook.h"
#include "core/Globals.h"
#include "core/Highlights.h"
#include "core/LoginValues.h"
#include "core/Preferences.h"
#include "core/ReferenceLists.h"
#include "core/Themes.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TQivJob.h"
#include "platform/Colour.h"
#include "frames/joblist/ChosenRow.h"
#include "frames/joblist/FramePanels.h"
#include "frames/joblist/FrameSettings.h"
#include "frames/joblist/JobListHooks.h"
#include "frames/joblist/JobListStyle.h"
#include "frames/joblist/PageChoice.h"
#include "platform/Registry.h"
#include "commands/ScreenServices.h"
#include "shell/TFQivDespatch.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int CompletedTextOffset = 4;
// Also serves as the mark of an opened row: the frame compares row heights with this exact value
// and keeps no separate flag. Ordinary rows must not reach it; the detail sizes 7 to 20 give
// heights of 13 to 39.
constexpr int CompletedExpandedHeight = 95;
const QColor CompletedFixedColour(54, 65, 74);

using JobOrder::Cmp;
using JobOrder::CmpText;
// Three different values stand for "no colour set". Colour rules ask here first, so an unset
// preference leaves the colour chosen before it.
bool CompletedHasColour(TColor c) { return c != PrefNoColour && c != clNone && c != clDefault; }
QString ApplyLower(const TListJob &job, const QString &text)
{
    return PrefLowerCaseAdvanced && CompletedLowerCase(job) ? text.toLower() : text;
}
// Null for an index past the end; the entry itself may be null too, so callers test the pointer
// before use.
const TListJobStop *CompletedStopAt(const TListJob &job, size_t i)
{
    return i < job.stops.size() ? job.stops[i].get() : nullptr;
}

}  // namespace

// Whole-number arithmetic, so the division by 9 truncates before the scaling. Size 9 gives 100,
// then 18 pixels; size 10 gives 111, then 19.
int DetailRowHeight(int size)
{
    return ((size * 100) / 9 * 1800) / 10000;
}

// Turns a column id into a sort key. From and To share key 1, and columns without an order of
// their own here, such as the job number, give -1.
int CompletedHeadingKey(int columnId)
{
    switch (columnId) {
    case 3: return 2;
    case 4: case 5: return 1;
    case 6: return 5;
    case 9: return 3;
    case 10: return 6;
    case 11: return 8;
    case 19: return 19;
    default: return -1;
    }
}

// The column id goes along with the key, because the key alone does not tell From from To.
void CompletedHeadingClick(int columnId, int &sortorder, int &reverseSort)
{
    SortHeadingClick(CompletedHeadingKey(columnId), columnId, sortorder, reverseSort);
}

QString CompletedSortDescription(int sortorder, int reverseSort)
{
    return OrderDescription(sortorder, reverseSort, {{19, "Completed Time"}});
}

// The reverse way, from sort key to the column whose heading shows the order. It also takes keys 9
// and 10, which CompletedHeadingKey does not give; -1 means no column is marked.
int CompletedSortColumnId(int sortorder)
{
    switch (sortorder) {
    case 1: case 9: return 4;
    case 2: return 3;
    case 3: return 9;
    case 5: return 6;
    case 6: return 10;
    case 8: return 11;
    case 10: return 5;
    case 19: return 19;
    default: return -1;
    }
}

// Only the completed time is compared here; other keys go to the shared comparison. Equal values
// fall back to ReadyThenNumber in both paths, so jobs completed at the same time still get a
// settled order.
int CompletedCompare(const TListJob &a, const TListJob &b, int key)
{
    int c = 0;
    switch (key) {
    case 19: c = Cmp(a.time_c, b.time_c); break;
    default: return SharedOrderCompare(a, b, key, NoComparison, JobOrder::ReadyThenNumber);
    }
    return c ? c : JobOrder::ReadyThenNumber(a, b);
}

// An empty optional means the order has no groups, while an empty string is a real group with a
// blank caption. Only service area, client and rate make groups, so the starting order, key 19,
// gives a plain list.
std::optional<QString> CompletedGroupKey(const TListJob &job, int key)
{
    switch (key) {
    case 1:
        // An area outside the name table groups under the empty name.
        if (job.sa >= 0 && job.sa <= 100 && size_t(job.sa) < ServiceAreaNames.size())
            return ServiceAreaNames[size_t(job.sa)];
        return QString();
    case 2: return job.client.str();
    case 5: return job.rate.str();
    default: return std::nullopt;
    }
}

// Decides which jobs ApplyLower may show in small letters: any book number under 1000, or a job
// whose time lies more than five whole minutes from time_b, in either direction.
bool CompletedLowerCase(const TListJob &job)
{
    if (job.book < 1000)
        return true;
    // Times are in days, so 1440 turns the difference into minutes. The small addition keeps an
    // exact 6 minutes, computed as 5.99999999, from being cut to 5. A gap of 5 min 59 s floors to
    // 5 and does not count; 6 min does.
    const double minutes = std::fabs(job.time - job.time_b) * 1440.0;
    return std::floor(minutes + 1e-7) > 5;
}

// The text of one cell by column id; a null job (a caption row, or a job that has gone) gives an
// empty cell. multiServices is false for an opened row, where PaintCell lists the extra services
// on lines of their own.
QString CompletedJobText(int columnId, const TListJob *job, bool multiServices)
{
    if (!job)
        return QString();
    const TListJob &j = *job;
    switch (columnId) {
    // The customer's own number replaces the book number only when the preference is on and the
    // number is not blank.
    case 2:
        if (PrefShowOwnNo && !j.userno.trimmed().isEmpty())
            return ApplyLower(j, j.userno);
        return QString::number(j.book);
    case 3:
        // The customer name keeps its letters as they are; only the client code goes through
        // ApplyLower.
        return PrefCustomerName ? j.CustName.str() : ApplyLower(j, j.client);
    case 4:
        return ApplyLower(j, j.fromsub);
    case 5: {
        // A job with box status P and a box number inside the name table shows the drop box
        // instead of a suburb. The range test comes before the lookup, so a bad number falls
        // through to the suburb.
        if (j.boxstat.str().compare(QStringLiteral("P"), Qt::CaseInsensitive) == 0 && j.boxno >= 0
            && j.boxno < BoxNames.size())
            return ApplyLower(j, QStringLiteral("DROP BOX - %1").arg(BoxNames[j.boxno]));
        // With three or more stops the last stop's suburb takes the place of tosub, and the arrow
        // tells the despatcher that there are stops between.
        if (PrefShowFinalSuburb && j.stops.size() >= 3 && j.stops.back())
            return QStringLiteral(" -> ") + ApplyLower(j, j.stops.back()->sub);
        return ApplyLower(j, j.tosub);
    }
    case 6: {
        QString suffix;
        // The suffix is the first that fits: flag R gives " ret"; a three-stop job ending where it
        // began gives " rtn"; flag F gives " f". For " rtn" the third stop must match the first
        // stop's suburb and the job's own pickup name and address, ignoring case.
        const TListJobStop *s0 = CompletedStopAt(j, 0), *s2 = CompletedStopAt(j, 2);
        if (j.bflags.str().contains(QLatin1Char('R')))
            suffix = QStringLiteral(" ret");
        else if (PrefCheckReturnFlag && j.stops.size() == 3 && s0 && s2
                 && s0->sub.str().compare(s2->sub, Qt::CaseInsensitive) == 0
                 && j.fname.str().compare(s2->name, Qt::CaseInsensitive) == 0
                 && j.faddr.str().compare(s2->addr, Qt::CaseInsensitive) == 0)
            suffix = QStringLiteral(" rtn");
        else if (j.bflags.str().contains(QLatin1Char('F')))
            suffix = QStringLiteral(" f");
        // The plus sign stands in for the notes icon, so it is left out when the icon is in use.
        const QString marker =
            j.bflags.str().contains(QLatin1Char('N')) && !PrefUseNotesIcon ? QStringLiteral("+") : QString();
        // The parts join as rate, extra services, suffix, marker. Rate A with extra service B,
        // flagged R and N, reads "A/B ret+".
        QString text = j.rate;
        if (multiServices && PrefListMultipleServices) {
            for (const QString &e : ExtraServices(j))
                text += QLatin1Char('/') + e;
        }
        return text + suffix + marker;
    }
    case 9: {
        // An unset time leaves the cell blank, without prefix or DE. A ready time on the server's
        // current day shows hours and minutes alone; another day puts the date in front, month
        // first with the USA setting.
        if (!(j.time > 0))
            return QString();
        const QString prefix = PickupTimePrefix(j.pickupbat);
        QString t;
        if (DateOf(j.time) == DateOf(ServerNow()))
            t = FormatDateTime(QStringLiteral("hh:nn"), j.time);
        else if (UsaSettings)
            t = FormatDateTime(QStringLiteral("m/d hh:nn"), j.time);
        else
            t = FormatDateTime(QStringLiteral("d/mm hh:nn"), j.time);
        const QString del = j.deliverbat;
        // Only a letter in first place of deliverbat adds " DE"; a value that starts with a digit
        // does not.
        const bool de = !del.isEmpty() && del.at(0).isLetter();
        return prefix + t + (de ? QStringLiteral(" DE") : QString());
    }
    // This time and the pickup and completed times show no date, even for another day; a time of 0
    // leaves the cell blank.
    case 10: return j.time_a > 0 ? FormatDateTime(QStringLiteral("hh:nn"), j.time_a) : QString();
    case 11: return j.time_p > 0 ? FormatDateTime(QStringLiteral("hh:nn"), j.time_p) : QString();
    case 15: return j.pcs >= 1 ? QString::number(j.pcs) : QString();
    case 16: return j.dwgt >= 1 ? QString::number(j.dwgt / 1000) : QString();
    case 17: return j.wgt >= 1 ? QString::number(j.wgt) : QString();
    case 18: return j.pri ? QStringLiteral("Y") : QString();
    case 19: return j.time_c > 0 ? FormatDateTime(QStringLiteral("hh:nn"), j.time_c) : QString();
    default: return QString();
    }
}

// A job already picked up is not late. Otherwise the first letter of pickupbat decides: A is not
// counted as late, T and B are late as soon as the ready time has passed, and the rest first get
// an allowance that depends on the rate.
bool CompletedPickupLate(const TListJob &job)
{
    if (job.time_p > 0)
        return false;
    const QString bat = job.pickupbat;
    if (bat.startsWith(QLatin1Char('A')))
        return false;
    if (bat.startsWith(QLatin1Char('T')) || bat.startsWith(QLatin1Char('B')))
        return ServerNow() > job.time;
    return ServerNow() > job.time + LatePickupAllowance(job.rate);
}

// Later rules paint over earlier ones, so the order is the ranking: priority, highlight, flag A,
// internet booking, then the service's line colour on top. Moving a test changes which colour wins
// when a job meets several.
void CompletedRowColours(const TListJob &job, const QColor &grid, const QColor &gridText, QColor &bg, QColor &text)
{
    bg = grid;
    if (job.pri && CompletedHasColour(PrefPriorityColour))
        bg = ColorToQColor(PrefPriorityColour);
    if (job.highlight && CompletedHasColour(PrefHighlightColour))
        bg = ColorToQColor(PrefHighlightColour);
    if (job.bflags.str().contains(QLatin1Char('A')) && CompletedHasColour(PrefAdvancedAndPermJobsColour))
        bg = ColorToQColor(PrefAdvancedAndPermJobsColour);
    // With PrefHighlightInternetBookingJobNumber on, the row keeps its other colour and PaintCell
    // marks the job number cell alone.
    if (job.bflags.str().contains(QLatin1Char('i')) && !PrefHighlightInternetBookingJobNumber
        && CompletedHasColour(PrefInternetBookingColour))
        bg = ColorToQColor(PrefInternetBookingColour);
    if (job.svc && CompletedHasColour(job.svc->lineColour))
        bg = ColorToQColor(job.svc->lineColour);
    text = gridText;
    // The ink tells lateness apart from the background: the same colour is used when the time left
    // is below zero and when the pickup is late. mins counts only if MinutesLeft returns true.
    if (CompletedHasColour(PrefAllocatedColour)) {
        int mins = 0;
        if (job.MinutesLeft(mins) && mins < 0)
            text = ColorToQColor(PrefAllocatedColour);
        if (CompletedPickupLate(job))
            text = ColorToQColor(PrefAllocatedColour);
    }
}

// The first thirteen entries must keep the order of DesignWidths, which LoadSettings applies by
// position. The last entry, with id -1, gets no width there.
std::vector<TColumnInfo> CompletedColumnTable()
{
    return {
        {QStringLiteral("Ready Time"), QStringLiteral("Ready"), 9, true, 40},
        {QStringLiteral("Job Number"), QStringLiteral("Job No"), 2, true, 40},
        {QStringLiteral("Client"), QStringLiteral("Client"), 3, true, 40},
        {QStringLiteral("From Suburb"), QStringLiteral("From"), 4, true, 40},
        {QStringLiteral("To Suburb"), QStringLiteral("To"), 5, true, 40},
        {QStringLiteral("Service Code"), QStringLiteral("Serv"), 6, true, 40},
        {QStringLiteral("Priority"), QStringLiteral("Pri"), 18, false, 30},
        {QStringLiteral("Pieces"), QStringLiteral("Pcs"), 15, false, 40},
        {QStringLiteral("Dead Weight"), QStringLiteral("DWgt"), 16, false, 40},
        {QStringLiteral("Weight"), QStringLiteral("Wgt"), 17, false, 40},
        {QStringLiteral("Allocated Time"), QStringLiteral("Alloc"), 10, true, 40},
        {QStringLiteral("Pickup Time"), QStringLiteral("P/Up"), 11, true, 40},
        {QStringLiteral("Complete Time"), QStringLiteral("DEL"), 19, true, 40},
        {QString(), QString(), -1, false, 0},
    };
}

namespace {
// Captions for the grid's heading, kept apart from the names in CompletedColumnTable. A column
// added there needs its caption here as well, or its heading stays blank.
QString HeadingCaption(int id)
{
    switch (id) {
    case 2: return QStringLiteral("Job No");
    case 3: return QStringLiteral("Client");
    case 4: return QStringLiteral("From");
    case 5: return QStringLiteral("To");
    case 6: return QStringLiteral("Serv");
    case 9: return QStringLiteral("Ready");
    case 10: return QStringLiteral("Alloc");
    case 11: return QStringLiteral("P/Up");
    case 15: return QStringLiteral("PCS");
    case 16: return QStringLiteral("DWgt");
    case 17: return QStringLiteral("Wgt");
    case 18: return QStringLiteral("Pri");
    case 19: return QStringLiteral("Del");
    default: return QString();
    }
}
// Widths by position in CompletedColumnTable, not by column id: 55 is for Ready Time, 54 for Job
// Number, 53 for Complete Time. They are used when no settings are saved.
const int DesignWidths[13] = {55, 54, 58, 61, 151, 139, 74, 80, 86, 66, 46, 45, 53};
}  // namespace

// ---------------------------------------------------------------------------

TFrameCompleted::TFrameCompleted(QWidget *owner) : QWidget(owner)
{
    // Builds the controls and connections only. Subscribing to job events, loading the settings
    // and finding the page are left to CompletedCreate, so until then parentForm is not to be
    // counted on.
    resize(1461, 443);
    SetTag(this, ThemeTagFramePanel);

    auto *outer = NewColumnLayout(this, 5);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("Panel1"));
    bar->setFixedHeight(28);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 4, 0);
    SpeedButton2 = new QToolButton(bar);
    SpeedButton2->setFixedSize(23, 22);
    SpeedButton2->setAutoRaise(true);
    SpeedButton2->setCheckable(true);
    SpeedButton2->setText(QStringLiteral("..."));
    SetTag(SpeedButton2, ThemeTagFrameText);   // white on the heading, as its captions
    heading = new QLabel(QStringLiteral("        Completed Work"), bar);
    heading->setObjectName(QStringLiteral("LMDPanelFill7"));
    heading->setMinimumWidth(530);
    driverName = new QLabel(bar);
    driverName->setObjectName(QStringLiteral("driverName"));
    driverName->setFixedWidth(250);
    driverName->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont hf(QStringLiteral("Tahoma"));
    hf.setPixelSize(13);
    for (QLabel *l : {heading, driverName}) {
        l->setFont(hf);
        SetTag(l, ThemeTagFrameText);
    }
    barLayout->addWidget(SpeedButton2);
    barLayout->addWidget(heading, 1);
    barLayout->addWidget(driverName);
    outer->addWidget(bar);

    auto *body = new QHBoxLayout;
    body->setSpacing(0);
    OptionsPanel = new QWidget(this);
    OptionsPanel->setObjectName(QStringLiteral("OptionsPanel"));
    auto *opt = new QVBoxLayout(OptionsPanel);
    auto *l2 = new QLabel(QStringLiteral("Display Options"), OptionsPanel);
    LMDButton7 = new QPushButton(QStringLiteral("Columns"), OptionsPanel);
    auto *l4 = new QLabel(QStringLiteral("Detail Size :"), OptionsPanel);
    OptionFontSize = new QSpinBox(OptionsPanel);
    OptionFontSize->setRange(7, 20);
    OptionFontSize->setValue(9);
    for (QLabel *l : {l2, l4})
        SetTag(l, ThemeTagFrameText);
    opt->addWidget(l2);
    opt->addWidget(LMDButton7);
    opt->addWidget(l4);
    opt->addWidget(OptionFontSize);
    opt->addStretch(1);
    OptionsPanel->setFixedWidth(optionsPanelWidth);
    body->addWidget(OptionsPanel);

    TJobGrid *grid = NewJobGrid(this, QStringLiteral("JobList"));
    JobList = grid;
    // The model is given the address of the frame's own rows, so a change in their number or order
    // needs a model reset, as in UpdateGrid. Cell text is asked for by key through JobOf, so
    // changed job values need just a repaint.
    model = new TJobListModel(&allocatedList.Rows(), [](int id, const SJob &row) {
        return CompletedJobText(id, row.JobOf());
    }, this);
    QFont gf(QStringLiteral("Tahoma"));
    gf.setPixelSize(11);
    // The sort column is handed over as a function, so the heading reads the current sortorder
    // each time it asks; HeadingClick has to repaint it after a change.
    auto *header = SetUpJobGrid(
        JobList, model, CompletedFixedColour, [](int id) { return HeadingCaption(id); },
        [this] { return CompletedSortColumnId(sortorder); }, {gf, defaultRowHeight, defaultRowHeight, true});
    JobList->setItemDelegate(new TJobListDelegate(
        [this](QPainter *p, const QStyleOptionViewItem &o, const QModelIndex &i) { PaintCell(p, o, i); },
        JobList));
    JobList->installEventFilter(this);
    JobList->viewport()->installEventFilter(this);
    // The postponed half of a job event: CompletedJobListEvent changes the rows and leaves the
    // sort and the grid to this. The choice is noted first because sorting moves rows away from
    // their positions.
    allocatedList.SetSettle(this, [this] {
        NoteChoice();
        SortMe();
        UpdateGrid(allocatedList.empty() ? 0 : int(allocatedList.size()) + 1);
    });
    SettleBeforeGridEvents(JobList, allocatedList);
    body->addWidget(JobList, 1);
    outer->addLayout(body, 1);

    columns = CompletedColumnTable();

    // Sections count only the columns in use, so the model translates the section into a column id
    // before the sort key is looked up.
    connect(header, &QHeaderView::sectionClicked, this,
            [this](int section) { HeadingClick(model->ColumnId(section)); });
    connect(JobList, &QAbstractItemView::clicked, this, [this] { JobListClick(); });
    connect(JobList, &QAbstractItemView::doubleClicked, this, [this] { JobListDblClick(); });
    chooser = MakeColumnChooser(this);
    // The page follows the chosen row however it moves.
    TChosenRowHost chosenHost;
    chosenHost.model = model;
    chosenHost.frame = this;
    chosenHost.open = [this] { JobListClick(); };
    chosenHost.chooseNone = [this] { ChooseNoRow(); };
    chosenHost.forget = [this] { ForgetLastJob(this); };
    chosenRule = std::make_unique<TChosenRowRule>(grid, std::move(chosenHost));
    connect(OptionFontSize, &QSpinBox::valueChanged, this, [this](int v) { SetDetailSize(v); });
    // The options panel is closed by giving it width 0, not by hiding it, so its width is also the
    // test for whether it is open.
    connect(SpeedButton2, &QToolButton::clicked, this, [this] {
        const bool open = OptionsPanel->width() != 0;
        OptionsPanel->setFixedWidth(open ? 0 : optionsPanelWidth);
        SpeedButton2->setChecked(!open);
    });
}

// The handler holds a plain pointer to this frame, so it must be taken out before the frame goes.
// CompletedDestroy clears `created`, and then this step is skipped.
TFrameCompleted::~TFrameCompleted()
{
    if (JobListHandler && created)
        JobListHandler->RemoveCompletedJobListHandler(&TFrameCompleted::CompletedJobListEvent, this);
}

// The object name is part of the key, so it has to be set before settings are loaded and stay the
// same until they are saved.
QString TFrameCompleted::RegistryKey() const
{
    return FrameSettingsKey(QStringLiteral("frmCompleted"), objectName());
}

// Fills columns, the list colours and the detail size. It must run before FixActiveColumns, which
// carries the widths from columns to the grid.
void TFrameCompleted::LoadSettings()
{
    TFrameSettingsReader reg(RegistryKey());
    if (!reg.Opened()) {
        // No settings to open: the design widths replace the table's placeholder widths and the
        // other values stay as they are. The loop is bounded by both the table and the thirteen
        // widths.
        for (size_t i = 0; i < columns.size() && i < 13; ++i)
            if (columns[i].id != -1)
                columns[i].width = DesignWidths[i];
        return;
    }
    if (auto v = reg.Int(QStringLiteral("width")))
        JobList->setFixedWidth(*v);
    if (auto v = reg.Int(QStringLiteral("height")))
        JobList->setFixedHeight(*v);
    reg.Restore(OptionFontSize, QStringLiteral("size"));
    reg.RestoreListColours(CLBackground, CLText, CLHeading);
    reg.RestoreColumns(columns, QStringLiteral("alloc.colenabled"));
}

void TFrameCompleted::ThemeChanged()
{
    // The lists' design colour is cream; Dark Mode has its own.
    CLBackground = FollowThemeColour(CLBackground, ThemeTagGrid, QColor(255, 251, 240));
    CLText = FollowThemeColour(CLText, ThemeTagGrid + 1);
    // The palette is set besides the CL fields because PaintCell fills just the cells; the empty
    // ground below the last row comes from the palette.
    QPalette p = JobList->palette();
    p.setColor(QPalette::Base, CLBackground);
    p.setColor(QPalette::Text, CLText);
    JobList->setPalette(p);
    JobList->viewport()->update();
}

// Widths are read from the grid itself, since a column may have been dragged after activecolumns
// was last brought up to date.
void TFrameCompleted::SaveSettings()
{
    TFrameSettingsWriter reg(RegistryKey());
    if (!reg.Opened())
        return;
    reg.GridSize(JobList);
    reg.Int(QStringLiteral("size"), OptionFontSize->value());
    reg.ListColours(CLBackground, CLText, CLHeading);
    reg.Columns(columns, activecolumns, [this](int s) { return JobList->columnWidth(s); });
}

// Prepares the frame for use, and the order matters: the default columns come before LoadSettings,
// which overwrites them; the theme follows, as it works on the loaded colours; FixActiveColumns
// comes after the widths are known. processExits stays false until all of it is done. Returns
// false for an object of another type.
bool TFrameCompleted::CompletedCreate(QWidget *parent, QObject *obj)
{
    auto *f = qobject_cast<TFrameCompleted *>(obj);
    if (!f)
        return false;
    f->processExits = false;
    f->columns = CompletedColumnTable();
    f->parentForm = PageWindowOf(parent);
    f->chosenRule->SetPage(f->parentForm);
    f->allocatedList.Clear();
    // Starts on completed time, reversed, so the latest finished job is at the top.
    f->sortorder = 19;
    f->reverseSort = 1;
    f->optionsPanelWidth = 212;
    f->OptionsPanel->setFixedWidth(0);
    f->CLHeading = QColor();
    // `created` keeps a second call from subscribing the same frame twice.
    if (JobListHandler && !f->created)
        JobListHandler->AddCompletedJobListHandler(&TFrameCompleted::CompletedJobListEvent, f, false);
    f->created = true;
    f->ShowHeading();
    // On the main despatch screen the page keeps a pointer to this frame; CompletedDestroy has to
    // take it back.
    if (f->parentForm && f->parentForm->IsOnMainDespatchScreen(f))
        f->parentForm->allocatedData = f;
    f->LoadSettings();
    ApplyTheme(f);
    f->ThemeChanged();
    f->FixActiveColumns();
    f->oldUnallocRow = -1;
    NoteColumnWidths(f->columns, f->activecolumns, f->JobList);
    f->processExits = true;
    return true;
}

// Undoes CompletedCreate but leaves the widget alive. `created` is cleared so that the destructor
// does not unsubscribe again. Settings are saved before the columns and rows are touched, and only
// for a frame on the main screen.
bool TFrameCompleted::CompletedDestroy(QObject *obj)
{
    auto *f = qobject_cast<TFrameCompleted *>(obj);
    if (!f)
        return false;
    if (JobListHandler && f->created)
        JobListHandler->RemoveCompletedJobListHandler(&TFrameCompleted::CompletedJobListEvent, f);
    f->created = false;
    if (f->parentForm && f->parentForm->IsOnMainScreen(f))
        f->SaveSettings();
    // Another frame may have taken the page's place since, so the pointers are cleared only while
    // they still belong to this one.
    if (f->parentForm && f->parentForm->IsOnMainDespatchScreen(f) && f->parentForm->allocatedData == f) {
        f->parentForm->allocatedData = nullptr;
        f->parentForm->FocusAllocated = nullptr;
    }
    // The model is reset straight after the rows go, so the grid does not keep a row count for
    // rows that are no longer there.
    f->allocatedList.Clear();
    f->model->Reset(f->activecolumns);
    return true;
}

bool TFrameCompleted::CompletedRefresh(QObject *obj)
{
    return JobListRefreshHook<TFrameCompleted>(obj);
}

// The driver keys work only while this grid has the focus and the frame has a page. F7 and F8
// return true even if the page has set no function for them.
bool TFrameCompleted::CompletedKeypress(QObject *obj, QChar &, quint16 &fkey, Qt::KeyboardModifiers)
{
    auto *f = qobject_cast<TFrameCompleted *>(obj);
    if (!f || !f->JobList->hasFocus() || !f->parentForm)
        return false;
    if (fkey == 0x76) {  // F7
        if (f->parentForm->selectPrevDriver)
            f->parentForm->selectPrevDriver(f->parentForm->selectDriverData);
        return true;
    }
    if (fkey == 0x77) {  // F8
        if (f->parentForm->selectNextDriver)
            f->parentForm->selectNextDriver(f->parentForm->selectDriverData);
        return true;
    }
    return false;
}

// Choosing the same driver again does nothing, so the list is not reloaded. For a new one the
// choice is noted before LoadCompletedWork empties the rows, then the list is sorted and the grid
// brought up to date.
bool TFrameCompleted::CompletedSelectDriver(QObject *obj, int drno)
{
    auto *f = qobject_cast<TFrameCompleted *>(obj);
    if (!f || drno == f->currentDriver)
        return true;
    f->currentDriver = drno;
    f->NoteChoice();
    f->LoadCompletedWork();
    f->SortMe();
    f->ShowHeading();
    f->UpdateGrid(int(f->allocatedList.size()) + 1);
    return true;
}

bool TFrameCompleted::CompletedSelectJob(QObject *obj, int book, int bday)
{
    auto *f = qobject_cast<TFrameCompleted *>(obj);
    if (!f)
        return true;
    // IndexOf counts from 0 and grid rows from 1, so index 4 becomes row 5. The focus is taken
    // first, since a chosen row is painted as selected only in a focused grid.
    const int r = f->allocatedList.IndexOf(book, bday);
    if (r >= 0) {
        f->JobList->setFocus();
        f->SetCurrentGridRow(r + 1);
    } else {
        // A job this list does not hold: no other job stays chosen beside
        // the page's.
        ChooseNoGridRow(f->JobList);
    }
    return true;
}

// Action 0 adds a job, 1 removes one, 2 empties the list and 5 brings a changed job in or out;
// other codes leave rows and grid alone. `obj` must be the TFrameCompleted pointer that was
// registered, as it comes back through a void pointer without a check.
bool TFrameCompleted::CompletedJobListEvent(int action, void *obj, int book, int bday, TListJob *job)
{
    auto *f = static_cast<TFrameCompleted *>(obj);
    // A change waits for one re-sort at the end of the event-loop turn while
    // nothing is selected and the grid has not the focus (this list keeps
    // the selection by row and shows a new row to a focused grid).
    f->deferral.Begin(f->allocatedList.RawRows(), f->allocatedList.Turn(), GridRowOf(f->JobList), {book, bday}, false,
                      (action == 0 || action == 1 || action == 5) && !f->JobList->hasFocus()
                          && f->oldUnallocRow <= 0);
    // Ends the deferral on every way out; the switch and the lines after it return from several
    // places.
    struct Done {
        TTurnDeferral &d;
        ~Done() { d.End(); }
    } done{f->deferral};
    // A change handled at once must start from settled rows, so a sort still waiting from earlier
    // events is run before the choice is noted.
    if (!f->deferral.deferring)
        f->allocatedList.Settle();
    // The chosen and the opened row stay on their jobs wherever the change
    // puts them (UpdateGrid), never on the row that comes to their place.
    f->NoteChoice();
    // The key of a row put in by this event. It stays 0 for a removal or a clearing, and then a
    // focused grid shows no job and chooses no row at the end.
    int madeBook = 0, madeBday = 0;
    auto removeRow = [&] {
        f->allocatedList.Remove(book, bday);
        f->ShowHeading();
    };
    switch (action) {
    case 0:
        if (job && f->IsVisibleJob(*job)) {
            f->allocatedList.Put(job->book, job->bday, SectionShown);
            madeBook = job->book;
            madeBday = job->bday;
        }
        break;
    case 1:
        removeRow();
        break;
    case 2:
        f->allocatedList.Clear();
        f->ShowHeading();
        break;
    case 5:
        // A changed job belongs here only while it is allocated, completed and still with the
        // chosen driver. One that was reopened or moved to another driver, or that comes as null,
        // is taken out.
        if (job && job->time_a > 0 && job->time_c > 0 && job->drno == f->currentDriver) {
            if (f->allocatedList.Has(book, bday)) {
                // Already listed: repaint with the new values, no resort.
                f->JobList->viewport()->update();
                return true;
            }
            f->allocatedList.Put(job->book, job->bday, SectionShown);
            madeBook = job->book;
            madeBday = job->bday;
        } else {
            removeRow();
        }
        break;
    default:
        return true;
    }
    // The rows are already changed; the sort and the grid update wait for the function given to
    // SetSettle, so a burst of events costs one sort.
    if (f->deferral.deferring) {
        f->allocatedList.SettleLater();
        return true;
    }
    f->SortMe(action == 5 ? job : nullptr);
    f->UpdateGrid(f->allocatedList.empty() ? 0 : int(f->allocatedList.size()) + 1);
    // Only a focused grid moves the page to the new job, so an event does not pull the despatcher
    // away from work in another list.
    if (f->JobList->hasFocus()) {
        f->ShowJobRow(madeBook, madeBday);
        f->ChooseWithPage(madeBook, madeBday);
    }
    return true;
}

// Stores keys in the handler's order, so the caller must sort and update the grid afterwards.
// Without a handler the list is left empty.
void TFrameCompleted::LoadCompletedWork()
{
    allocatedList.Clear();
    if (!JobListHandler)
        return;
    for (const auto &row : JobListHandler->_completedJobList)
        if (row->drno == currentDriver)
            allocatedList.Put(row->book, row->bday, SectionShown);
}

// Driver 0 means that none is chosen. The last test keeps completed jobs without a driver from
// matching it.
bool TFrameCompleted::IsVisibleJob(const TListJob &job) const
{
    return job.time_c > 0 && job.drno == currentDriver && currentDriver != 0;
}

// Groups come from the same key as the order, so the jobs of one group stand together. Row
// positions held before this call are stale after it.
void TFrameCompleted::SortMe(const TListJob *fresh)
{
    allocatedList.Sort(sortorder, reverseSort == 1, &CompletedCompare, GroupOfKey(&CompletedGroupKey), fresh);
}

void TFrameCompleted::NoteChoice()
{
    // The rows as the grid shows them (no settle: this runs before one).
    const TJobRows &rows = allocatedList.RawRows();
    noted.Note(rows, GridRowOf(JobList), oldUnallocRow);
    // The remembered row may be closed, as a double-click closes it without forgetting it. Its
    // height is therefore noted separately, so UpdateGrid does not open a row the despatcher has
    // closed.
    notedOpen = oldUnallocRow >= 1 && oldUnallocRow <= model->rowCount()
        && JobList->rowHeight(oldUnallocRow - 1) == CompletedExpandedHeight;
}

void TFrameCompleted::UpdateGrid(int count)
{
    // Rows follow the list; the heading row is the view's header.
    (void)count;
    // Keep the widths the despatcher gave the columns.
    for (int s = 0; s < int(activecolumns.size()); ++s)
        activecolumns[size_t(s)].width = JobList->columnWidth(s);
    model->Reset(activecolumns);
    for (int s = 0; s < int(activecolumns.size()); ++s)
        JobList->setColumnWidth(s, activecolumns[size_t(s)].width);
    // The reset puts captions on other rows, so the cells joined for them are worked out again.
    ResetSpans();
    // The chosen and the opened row noted before the change stand on their
    // jobs (a heading on its caption) wherever the new rows put them; a job
    // gone takes its choice with it. A reset forgets row heights: the
    // opened row is opened again.
    const TJobRows &rows = allocatedList.RawRows();
    ChooseNotedRow(JobList, rows, noted.selected);
    if (oldUnallocRow > 0) {
        const int opened = noted.OpenedNow(rows);
        oldUnallocRow = opened > 0 ? opened : -1;
        if (notedOpen && opened > 0)
            JobList->setRowHeight(opened - 1, CompletedExpandedHeight);
    }
    // A note serves one update. Left in place, it could bring an old choice back at a later update
    // that noted nothing.
    noted = TSelectionKeeper();
    notedOpen = false;
    JobList->viewport()->update();
}

void TFrameCompleted::ResetSpans()
{
    SpanGroupRows(JobList, allocatedList.Rows());
}

QString TFrameCompleted::GetSortDescription() const
{
    return CompletedSortDescription(sortorder, reverseSort);
}

// The driver's name stays blank when there is no driver, no driver list or no details for the
// number. The sort order is named only once a driver is chosen.
void TFrameCompleted::ShowHeading()
{
    TdriverDetails *d = DriverListHandler && currentDriver ? DriverListHandler->GetDriverDetails(currentDriver) : nullptr;
    if (currentDriver != 0 && d)
        driverName->setText(d->drno.str() + QStringLiteral("   ") + d->drname.str() + QStringLiteral("    "));
    else
        driverName->setText(QString());
    if (currentDriver == 0)
        heading->setText(QStringLiteral("        Completed Work"));
    else
        heading->setText(QStringLiteral("        Completed Work by %1 %2").arg(GetSortDescription(), QString()));
}

// Takes widths from columns, where UpdateGrid takes them from the grid. That is how loaded or
// design widths reach the screen, and why it must not stand in for UpdateGrid after a job event.
void TFrameCompleted::FixActiveColumns()
{
    activecolumns = ActiveColumns(columns);
    model->Reset(activecolumns);
    for (int s = 0; s < int(activecolumns.size()); ++s)
        JobList->setColumnWidth(s, activecolumns[size_t(s)].width);
    ResetSpans();
}

// Clicking may change the column or the direction. The heading strip is repainted to move its
// mark, and ShowHeading names the new order.
void TFrameCompleted::HeadingClick(int columnId)
{
    CompletedHeadingClick(columnId, sortorder, reverseSort);
    NoteChoice();
    SortMe();
    UpdateGrid(allocatedList.empty() ? 0 : int(allocatedList.size()) + 1);
    JobList->horizontalHeader()->viewport()->update();
    ShowHeading();
}

// defaultRowHeight is kept as well as applied, because PaintCell gives the first line of an opened
// row this height.
void TFrameCompleted::SetDetailSize(int size)
{
    detailSize = size;
    defaultRowHeight = DetailRowHeight(size);
    SetJobGridDetail(JobList, size, defaultRowHeight, true);
    JobList->viewport()->update();
}

// Settles first, so the number fits the sorted rows and may be used on allocatedList at once.
// NoteChoice asks GridRowOf directly instead, as it runs inside the settling itself.
int TFrameCompleted::CurrentGridRow() const
{
    allocatedList.Settle();
    return GridRowOf(JobList);
}

// The job is looked up by key at the time of showing. Key 0, or a job that has gone, passes null
// and leaves the page without a job.
void TFrameCompleted::ShowJobRow(int book, int bday)
{
    if (!parentForm)
        return;
    TListJob *job = book && JobListHandler ? JobListHandler->GetJob(book, bday) : nullptr;
    parentForm->ShowJob(job, false, false);
}

void TFrameCompleted::ChooseWithPage(int book, int bday)
{
    if (!parentForm)
        return;
    const int r = book ? allocatedList.IndexOf(book, bday) : -1;
    if (r >= 0)
        SetCurrentGridRow(r + 1);
    else
        ChooseNoGridRow(JobList);
}

// The opened row is closed while its number is still known. The number is checked against the row
// count because the list may have become shorter since.
void TFrameCompleted::ChooseNoRow()
{
    if (oldUnallocRow > 0 && oldUnallocRow <= model->rowCount())
        ExpandRow(oldUnallocRow, false);
    oldUnallocRow = -1;
    ChooseNoGridRow(JobList);
}

void TFrameCompleted::Recommend(int book, int bday)
{
    // The key is kept across the calls: each may pump events.
    TListJob *job = JobListHandler ? JobListHandler->GetJob(book, bday) : nullptr;
    if (job)
        ScreenServices.RecommendForJob(job);
}

// Three cases: a click on the remembered row opens it if it is closed and shows its job again; no
// current row closes the old one and empties the page; another row closes the old one, opens the
// new and remembers it.
void TFrameCompleted::JobListClick()
{
    const int cur = CurrentGridRow();
    // Null when the current row is outside the list. CurrentGridRow has just settled the rows, so
    // the index fits.
    const SJob *row = cur > 0 && cur <= int(allocatedList.size()) ? &allocatedList[size_t(cur - 1)] : nullptr;
    if (oldUnallocRow == cur && model->rowCount() > 0 && row) {
        // The key is copied first: the calls below may change the list, and `row` points into it.
        const int book = row->book, bday = row->bday;
        if (!row->group) {
            if (JobList->rowHeight(cur - 1) != CompletedExpandedHeight && PrefShowAddr)
                ExpandRow(cur, true);
            ShowJobRow(book, bday);
            Recommend(book, bday);
        } else {
            ShowJobRow(0, 0);
        }
        return;
    }
    if (cur <= 0) {
        if (oldUnallocRow > 0 && oldUnallocRow <= model->rowCount())
            ExpandRow(oldUnallocRow, false);
        oldUnallocRow = -1;
        ShowJobRow(0, 0);
        return;
    }
    // The old row is closed before the new one opens, so clicking leaves at most one row open.
    if (oldUnallocRow > 0 && oldUnallocRow <= model->rowCount())
        ExpandRow(oldUnallocRow, false);
    TListJob *job = row ? row->JobOf() : nullptr;
    if (row && !row->group && job) {
        const int book = row->book, bday = row->bday;
        // A job without an allocated time is shown and remembered but its row stays closed.
        const bool expand = PrefShowAddr && job->time_a > 0;
        if (expand)
            ExpandRow(cur, true);
        oldUnallocRow = cur;
        // Remembered for the Q key in eventFilter, which looks the job up again by this key.
        lastBook = book;
        lastBday = bday;
        ShowJobRow(book, bday);
        Recommend(book, bday);
        if (expand) {
            // An opened row may reach below the visible part. In a view 300 high a row at 220
            // would end at 315, so the scroll bar moves on by 2.
            const QRect r = JobList->visualRect(model->index(cur - 1, 0));
            if (r.top() + CompletedExpandedHeight > JobList->viewport()->height())
                JobList->verticalScrollBar()->setValue(JobList->verticalScrollBar()->value() + 2);
        }
    } else {
        // A caption, or a row whose job has gone, is still remembered as the clicked row, but the
        // page is emptied and the Q key has no job to show.
        oldUnallocRow = cur;
        ShowJobRow(0, 0);
        lastBook = lastBday = 0;
    }
}

// Works only on the row that JobListClick has remembered: an open one is closed, a closed one is
// opened and shown. Unlike a single click, it opens the row whatever PrefShowAddr says. Captions
// do nothing.
void TFrameCompleted::JobListDblClick()
{
    const int cur = CurrentGridRow();
    if (cur != oldUnallocRow || cur < 1 || cur > int(allocatedList.size()))
        return;
    if (JobList->rowHeight(cur - 1) == CompletedExpandedHeight) {
        ExpandRow(cur, false);
        return;
    }
    const SJob &row = allocatedList[size_t(cur - 1)];
    if (row.group)
        return;
    const int book = row.book, bday = row.bday;
    ExpandRow(cur, true);
    ShowJobRow(book, bday);
    Recommend(book, bday);
}

bool TFrameCompleted::GridActive() const
{
    return JobList->hasFocus();
}

// Installed on the grid and its viewport, but acts only on key events of the grid itself. Q shows
// the last clicked job and returns false, so the grid still gets the key; D and the release of the
// left arrow are used up here.
bool TFrameCompleted::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == JobList && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        const QString t = k->text();
        if (t == QLatin1String("q") || t == QLatin1String("Q")) {
            TListJob *job = lastBook && JobListHandler ? JobListHandler->GetJob(lastBook, lastBday) : nullptr;
            if (job) {
                // The TQivJob belongs to this block and is freed at its end, so ShowQueryJob must
                // not keep the pointer after it returns.
                std::unique_ptr<TQivJob> q = job->CreateQivJob();
                const QPoint pt = JobList->mapToGlobal(QPoint(100, JobList->height() / 2 - 145));
                ScreenServices.ShowQueryJob(pt.x(), pt.y(), q.get(), nullptr);
            }
            return false;
        }
        if (t == QLatin1String("d") || t == QLatin1String("D")) {
            bool flag = false;
            ScreenServices.ShowDirectDriver(currentDriver, nullptr, JobList->mapToGlobal(QPoint(0, 0)), flag);
            return true;
        }
    }
    if (watched == JobList && event->type() == QEvent::KeyRelease) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (k->key() == Qt::Key_Left && parentForm && parentForm->FocusUnallocated) {
            parentForm->FocusUnallocated(parentForm->unallocatedData);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFrameCompleted::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    KeepFrameUsable(this);
}

// Draws one cell in layers: row colours, selection, the column's own colours, theme, text, then
// the extra lines of an opened row and the outline. A later layer wins, so a client's colour
// replaces even the yellow ink of the selected row.
void TFrameCompleted::PaintCell(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    p->save();
    const QRect rc = option.rect;
    const int r = index.row();
    // A postponed change may leave the grid with more rows than the list for a moment; such a row
    // is drawn without text.
    const SJob *row = r >= 0 && r < int(allocatedList.size()) ? &allocatedList[size_t(r)] : nullptr;
    QFont font = JobList->font();
    font.setBold(false);
    font.setItalic(false);
    if (row && row->group) {
        const TGroupStyle band{ThemeListColour(CLHeading.isValid() ? CLHeading : CLBackground, ThemeTagGrid),
                               CLText};
        PaintGroupCell(p, rc, rc.right() + 1, font, band, row->caption, -1);
        p->restore();
        return;
    }
    const TListJob *job = row ? row->JobOf() : nullptr;
    const int id = model->ColumnId(index.column());
    // A row counts as selected only in a focused grid and only if it is the current one, so the
    // colour disappears when the focus moves to another list.
    const bool selected = (option.state & QStyle::State_Selected) && GridActive()
        && JobList->currentIndex().row() == r;
    const bool expanded = JobList->rowHeight(r) == CompletedExpandedHeight;
    QColor bg = CLBackground, fg = CLText;
    // An opened row keeps the plain list colours, without the row and column rules, so that its
    // address lines stand on an even ground.
    if (job && !expanded)
        CompletedRowColours(*job, CLBackground, CLText, bg, fg);
    if (selected) {
        bg = ColorToQColor(PrefSelectedJobColour);
        if (!bg.isValid())
            bg = QColor(0x3D, 0x94, 0xFF);
        fg = QColor(255, 255, 0);
    }
    if (job && !expanded) {
        // White as the client's colour counts as none, as it would hardly show on a light list.
        if (id == 3 && job->colour != 0xFFFFFF && CompletedHasColour(job->colour)) {
            font.setBold(true);
            fg = ColorToQColor(job->colour);
        } else if (id == 2 && job->book < FirstBookNo) {
            // This test comes before the internet booking one, so a low book number keeps its bold
            // or italic style even when the job carries flag i.
            font.setBold(PrefPermanentBold);
            font.setItalic(PrefPermanentItalic);
        } else if (id == 2 && job->bflags.str().contains(QLatin1Char('i')) && CompletedHasColour(PrefInternetBookingColour)
                   && PrefHighlightInternetBookingJobNumber) {
            font.setBold(true);
            bg = ColorToQColor(PrefInternetBookingColour);
        } else if (id == 6 && job->svc) {
            font.setBold(job->svc->Bold);
            font.setItalic(job->svc->Italic);
            if (CompletedHasColour(job->svc->color))
                fg = ColorToQColor(job->svc->color);
        }
    }
    // A site's or a row rule's white or cream shows the theme's list colour in
    // Dark Mode; a colour that tells a state stays, its text one that reads.
    bg = ThemeListColour(bg, ThemeTagGrid);
    p->fillRect(rc, bg);
    // Anti-aliased glyphs read lighter than their colour: a pair that only
    // just stands out takes a shade of its ink that does (a late row's pink
    // on the Dark Mode ground; on the selected-job colour the yellow where it
    // reads at 4.5:1, else black or white), as in the other lists.
    fg = LegibleVariant(bg, ReadableText(bg, fg));
    p->setFont(font);
    p->setPen(fg);
    // In an opened row the first line keeps the height of a normal row, which leaves the rest of
    // the 95 pixels for the details below.
    const int lineH = expanded ? defaultRowHeight : rc.height();
    const QRect first(rc.left() + CompletedTextOffset, rc.top(), rc.width() - CompletedTextOffset, lineH);
    QString text = CompletedJobText(id, job, !expanded);
    // A job with a second entry in `extra` shows its driver number at the right of the service,
    // padded to four digits: driver 57 reads 0057. Without a despno the number is left out.
    const bool multi = id == 6 && job && PrefAllowMultiDriver && !job->extra[1].trimmed().isEmpty();
    QString number;
    if (multi) {
        text = text.trimmed();
        if (!job->despno.trimmed().isEmpty())
            number = QString::asprintf("%.4d", job->drno);
    }
    DrawTextBesideRight(p, first, Qt::AlignVCenter, text, number);
    if (job && expanded) {
        const int th = p->fontMetrics().height();
        QStringList lines;
        if (id == 6) {
            const QStringList extras = ExtraServices(*job);
            for (int i = 1; i <= int(extras.size()); ++i) {
                const QString &e = extras[i - 1];
                p->drawText(CellTextLine(rc, rc.top() + i * (2 + th), th), Qt::AlignLeft | Qt::TextSingleLine, e);
            }
        } else if (id == 2 && job->remotebook > 0) {
            p->drawText(CellTextLine(rc, rc.top() + th, th), Qt::AlignLeft,
                        QStringLiteral("RJ# %1").arg(job->remotebook));
        } else if (id == 3 && !job->lineinfo.trimmed().isEmpty()) {
            p->drawText(CellTextLine(rc, rc.top() + th, th), Qt::AlignLeft, job->lineinfo.trimmed());
        } else if (id == 4 || id == 5) {
            DrawAddressBlock(p, rc, defaultRowHeight, PickupDeliveryBlock(*job, id));
        }
    }
    // The outline is drawn cell by cell: top and bottom start one pixel to the left to join the
    // neighbour's line, and the sides are drawn only in the first and last column, so the row
    // looks like one box.
    if (selected && !expanded) {
        p->setPen(QApplication::palette().color(QPalette::Dark));
        p->drawLine(rc.left() - 1, rc.top(), rc.right() - 1, rc.top());
        p->drawLine(rc.left() - 1, rc.bottom() - 1, rc.right() - 1, rc.bottom() - 1);
        if (index.column() == 0)
            p->drawLine(rc.left(), rc.top(), rc.left(), rc.bottom());
        if (index.column() == model->columnCount() - 1)
            p->drawLine(rc.right(), rc.top(), rc.right(), rc.bottom());
    }
    p->restore();
}

// One table for all frames of this kind, built at the first call. The hooks are static and get
// their frame as a QObject, so each must cast it back before use. A moved window needs no work
// here, so that hook is empty.
const TCallbackRegister &TFrameCompleted::Hooks()
{
    static const TCallbackRegister hooks{
        .pCreate = &CompletedCreate,
        .pDestroy = &CompletedDestroy,
        .pRefresh = &CompletedRefresh,
        .pKeypress = &CompletedKeypress,
        .pSelectDriver = &CompletedSelectDriver,
        .pSelectJob = &CompletedSelectJob,
        .pFormMoved = [](QObject *) {},
    };
    return hooks;
}

// The name "completed" is what the register finds this frame by, so changing it breaks whatever
// asks for the frame under that name.
void TFrameCompleted::RegisterFrame()
{
    FrameRegistry.Register(QStringLiteral("completed"), &MakeWithHooks<TFrameCompleted>);
}
