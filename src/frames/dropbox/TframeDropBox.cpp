/*
 * Runs the drop box grid: it keeps joblist in step with the job events and turns clicks, drags,
 * keys and print entries into despatch commands. Events reach DropBoxJobListEvent, which changes
 * the rows and leaves the work on screen to the settle; that calls SortMe and then UpdateGrid, in
 * that order. DropBoxCreate sets the frame up and registers for events, and DropBoxDestroy undoes
 * this. Grid rows count from 1, so row r is joblist[r - 1]. Where a call may change the list, a
 * job is remembered by number and day, not by pointer.
 */
#include "frames/dropbox/TframeDropBox.h"

#include "commands/DespatchCommands.h"
#include "commands/ScreenServices.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/GridLook.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/ReferenceLists.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "frames/joblist/ChosenRow.h"
#include "frames/joblist/FrameSettings.h"
#include "frames/joblist/FramePanels.h"
#include "frames/joblist/ListDragDrop.h"
#include "frames/joblist/PageChoice.h"
#include "model/TDragDrop.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TdriverDetails.h"
#include "platform/Beep.h"
#include "platform/MessageDialog.h"
#include "shell/TFQivDespatch.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <optional>

namespace {

const QColor FixedColour(54, 65, 74);
constexpr int DesignWidths[DropBoxColumnCount] = {62, 51, 66, 88, 82, 64, 64, 64};
// A drag starts once the pointer has moved this far from the press.
constexpr int DragDistance = 30;
// A column with no stored width widens to its heading and texts up to this
// width (a suburb's or a depot's name); the client column to its own.
constexpr int ColumnMost = 240;
constexpr int ClientColumnMost = 160;
int WidestOf(int column) { return column == DropBoxColClient ? ClientColumnMost : ColumnMost; }

// The per-box sub-entries' names, by print entry.
struct TPrintEntry {
    const char *name;
    const char *caption;
    const char *subFormat;
};
// BuildControls pairs these with its `targets` by index, so both have to keep the same order.
const TPrintEntry PrintEntries[] = {
    {"PrintManifest1", "Print Manifest By Date", "pmd%1"},
    {"PrintManifestByCustomer1", "Print Manifest By Customer", "pmc%1"},
    {"PrintDGManifest1", "Print DG Manifest", "pdgm%1"},
    {"PrintManifestByDepot1", "Print Manifest By Depot", "dmd%1"},
    {"PrintConnotes1", "Print Connotes By Date", "pcd%1"},
    {"PrintConnotesByCustomer1", "Print Connotes By Customer", "pcc%1"},
};

} // namespace

// ---------------------------------------------------------------------------
// Construction

TframeDropBox::TframeDropBox(QWidget *owner) : QWidget(owner)
{
    resize(560, 260);
    BuildControls();
}

TframeDropBox::~TframeDropBox()
{
    // Still registered here only when DropBoxDestroy has not run. Left in place, the registration
    // would have the handler call a frame that no longer exists.
    if (JobListHandler && created)
        JobListHandler->RemoveJobListHandler(&TframeDropBox::DropBoxJobListEvent, this);
}

void TframeDropBox::BuildControls()
{
    auto *outer = NewColumnLayout(this, 0);
    TitlePanel = new QWidget(this);
    TitlePanel->setObjectName(QStringLiteral("TitlePanel"));
    TitlePanel->setAutoFillBackground(true);
    SetTag(TitlePanel, ThemeTagFramePanel);
    auto *bar = new QHBoxLayout(TitlePanel);
    bar->setContentsMargins(0, 1, 2, 1);
    Title = new QLabel(QStringLiteral("  Drop Box"), TitlePanel);
    Title->setObjectName(QStringLiteral("Title"));
    SetTag(Title, ThemeTagFrameText);
    QFont tf = Title->font();
    tf.setBold(true);
    Title->setFont(tf);
    bar->addWidget(Title, 1);
    LMDPanelFill2 = new QLabel(TitlePanel);
    LMDPanelFill2->setObjectName(QStringLiteral("LMDPanelFill2"));
    LMDPanelFill2->setFixedWidth(39);
    LMDPanelFill2->setAlignment(Qt::AlignCenter);
    bar->addWidget(LMDPanelFill2);
    LMDButton1 = new QToolButton(TitlePanel);
    LMDButton1->setObjectName(QStringLiteral("LMDButton1"));
    LMDButton1->setText(QStringLiteral("Print"));
    LMDButton1->setToolTip(QStringLiteral("Print connote or manifest"));
    LMDButton1->setPopupMode(QToolButton::InstantPopup);
    LMDButton1->setAutoRaise(true);
    SetTag(LMDButton1, ThemeTagFrameText);  // white on the title panel
    bar->addWidget(LMDButton1);
    outer->addWidget(TitlePanel);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    QMenu **targets[] = {&PrintManifest1, &PrintManifestByCustomer1, &PrintDGManifest1,
                       &PrintManifestByDepot1, &PrintConnotes1, &PrintConnotesByCustomer1};
    for (int i = 0; i < 6; ++i) {
        // The separators set the depot menu, entry 3, apart from the other manifests and from the
        // connotes.
        if (i == 3 || i == 4)
            PopupMenu1->addSeparator();
        auto *m = new QMenu(QString::fromLatin1(PrintEntries[i].caption), PopupMenu1);
        m->setObjectName(QLatin1String(PrintEntries[i].name));
        m->menuAction()->setObjectName(QLatin1String(PrintEntries[i].name));
        PopupMenu1->addMenu(m);
        *targets[i] = m;
    }
    // The design entries print box 0 (or every row when there are no box
    // names) until per-box sub-entries take their place.
    auto design = [this](QMenu *m, std::function<void(int)> print) {
        // Once a menu has entries of its own they do the printing, and this action does nothing.
        connect(m->menuAction(), &QAction::triggered, this, [this, m, print] {
            if (m->actions().isEmpty())
                print(BoxNames.isEmpty() ? -1 : 0);
        });
    };
    // PrintManifestByDepot1 gets no such action: its entries are made from the listed jobs each
    // time the button is pressed.
    design(PrintManifest1, [this](int b) { PrintManifest(b, false); });
    design(PrintManifestByCustomer1, [this](int b) { PrintManifest(b, true); });
    design(PrintDGManifest1, [this](int b) { PrintDG(b); });
    design(PrintConnotes1, [this](int b) { PrintConnotes(b, false); });
    design(PrintConnotesByCustomer1, [this](int b) { PrintConnotes(b, true); });
    LMDButton1->setMenu(PopupMenu1);
    // The filter sees the press before the button opens its menu, which leaves time to rebuild the
    // depot entries.
    LMDButton1->installEventFilter(this);
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));

    TJobGrid *grid = NewJobGrid(this, QStringLiteral("BoxJobs"));
    BoxJobs = grid;
    // The model is given the address of the live rows, not a copy, so it has to be told through
    // RowsChanged when they change.
    model = new TJobListModel(&joblist.Rows(), [this](int id, const SJob &row) { return CellText(id, row); }, this);
    QFont gf(QStringLiteral("Tahoma"));
    gf.setPointSize(8);
    // The second callback turns the sort order back into its column, the reverse of
    // DropBoxOrderOfColumn: orders 0 and 1 give column 0, order 7 gives column 6.
    auto *header = SetUpJobGrid(BoxJobs, model, FixedColour, [](int id) { return DropBoxCaption(id); },
                                [this] { return sortorder <= 1 ? 0 : sortorder - 1; }, {gf, 18, 18, false});
    painter.view = BoxJobs;
    painter.model = model;
    painter.rows = &joblist.Rows();
    painter.resolve = [this](const TListJob *job, int id, const TRowState &state) {
        // The row's own `selected` is the pick mark set with Ctrl or Shift. The grid's single
        // selection is a separate thing and arrives in `state`.
        const SJob *row = model->RowAt(state.viewRow);
        TDropBoxStyleInput in{ThemeColour(ThemeTagGrid), ThemeColour(ThemeTagGrid + 1), ServerNow(),
                              row && row->selected};
        return DropBoxStyle(job, id, state, in);
    };
    painter.groupStyle = [] { return TGroupStyle{ThemeColour(ThemeTagGrid), ThemeColour(ThemeTagGrid + 1)}; };
    // A box's title alone over a grey rule.
    painter.groupCountShown = false;
    painter.groupRule = QColor(0x80, 0x80, 0x80);
    BoxJobs->setItemDelegate(MakeJobListDelegate(painter, BoxJobs));
    // The grid keeps one current row and starts no drags itself; picking several rows and starting
    // a drag are done in eventFilter and MouseDownAt.
    BoxJobs->setSelectionMode(QAbstractItemView::SingleSelection);
    BoxJobs->setDragEnabled(false);
    BoxJobs->setAcceptDrops(true);
    BoxJobs->viewport()->setAcceptDrops(true);
    WatchColumnSizing(BoxJobs);
    BoxJobs->viewport()->installEventFilter(this);
    BoxJobs->installEventFilter(this);
    SettleBeforeGridEvents(BoxJobs, joblist);
    connect(header, &QHeaderView::sectionClicked, this, [this](int section) { HeadingClick(model->ColumnId(section)); });
    connect(BoxJobs, &QTableView::clicked, this, [this] { BoxJobsClick(); });
    // The page follows the chosen row however it moves.
    TChosenRowHost chosenHost;
    chosenHost.model = model;
    chosenHost.frame = this;
    chosenHost.open = [this] { BoxJobsClick(); };
    chosenHost.chooseNone = [this] { ChooseNoGridRow(BoxJobs); };
    chosenRule = std::make_unique<TChosenRowRule>(grid, std::move(chosenHost));
    outer->addWidget(BoxJobs, 1);
    // Sorting comes first because UpdateGrid looks for the chosen job and places the group spans
    // by row number. replayPrepared is null except while a replay's end settles, and SortMe then
    // works without ready-made keys.
    joblist.SetSettle(this, [this] { SortMe(replayPrepared); UpdateGrid(0); });
}

// ---------------------------------------------------------------------------
// Settings

QString TframeDropBox::RegistryKey() const { return FrameSettingsKey(QStringLiteral("frmDropBox"), objectName()); }

void TframeDropBox::LoadSettings()
{
    // Cleared before anything can return, so that without stored settings no column counts as
    // having a stored width and WidenColumns may widen them.
    storedWidth.fill(false);
    TFrameSettingsReader reg(RegistryKey());
    if (!reg.Opened())
        return;
    if (auto v = reg.Int(QStringLiteral("width")))
        resize(*v, height());
    if (auto v = reg.Int(QStringLiteral("height")))
        resize(width(), *v);
    for (int c = 0; c < ColumnCount(); ++c)
        if (auto v = reg.Int(QStringLiteral("col%1").arg(c))) {
            BoxJobs->setColumnWidth(c, *v);
            storedWidth[size_t(c)] = true;
        }
}

void TframeDropBox::SaveSettings()
{
    TFrameSettingsWriter reg(RegistryKey());
    if (!reg.Opened())
        return;
    reg.Int(QStringLiteral("width"), width());
    reg.Int(QStringLiteral("height"), height());
    for (int c = 0; c < ColumnCount(); ++c)
        reg.Int(QStringLiteral("col%1").arg(c), BoxJobs->columnWidth(c));
}

// ---------------------------------------------------------------------------
// Hooks

bool TframeDropBox::DropBoxCreate(QWidget *form, QObject *obj)
{
    auto *f = qobject_cast<TframeDropBox *>(obj);
    if (!f)
        return false;
    f->parentForm = PageWindowOf(form);
    f->chosenRule->SetPage(f->parentForm);
    f->joblist.Clear();
    f->sortorder = 0;
    f->lastLeftClick = -1;
    f->depotColumn = DropBoxDepot;
    std::vector<TColumnInfo> active;
    for (int c = 0; c < f->ColumnCount(); ++c)
        active.push_back({DropBoxCaption(c), DropBoxCaption(c), c, true, DesignWidths[c]});
    f->model->Reset(active);
    for (int c = 0; c < f->ColumnCount(); ++c)
        f->BoxJobs->setColumnWidth(c, DesignWidths[c]);
    // With one box name or none, the print menus stay without entries and their own actions print
    // box 0 or every row.
    if (BoxNames.size() > 1)
        f->BuildBoxEntries();
    // `created` keeps a second create of the same frame from registering it twice.
    if (JobListHandler && !f->created)
        JobListHandler->AddJobListHandler(&TframeDropBox::DropBoxJobListEvent, f, true);
    f->created = true;
    // Comes after the design widths were set, so that stored widths replace them, and before the
    // first UpdateGrid, which must know which columns it may widen.
    f->LoadSettings();
    ApplyTheme(f);
    f->ThemeChanged();
    f->SortMe();
    f->UpdateGrid(0);
    return true;
}

bool TframeDropBox::DropBoxDestroy(QObject *obj)
{
    auto *f = qobject_cast<TframeDropBox *>(obj);
    if (!f)
        return false;
    // The events are stopped before the rows go. Clearing `created` then keeps the destructor from
    // removing the registration a second time.
    if (JobListHandler && f->created)
        JobListHandler->RemoveJobListHandler(&TframeDropBox::DropBoxJobListEvent, f);
    f->created = false;
    if (ShouldSaveFrameSettings(f, f->parentForm))
        f->SaveSettings();
    f->joblist.Clear();
    // The model reads the rows in place, so it is told at once that they are gone.
    f->model->RowsChanged();
    return true;
}

bool TframeDropBox::DropBoxRefresh(QObject *obj)
{
    auto *f = qobject_cast<TframeDropBox *>(obj);
    if (!f || !JobListHandler)
        return true;
    // Rows of boxes no longer shown leave; waiting jobs of boxes now shown
    // arrive. Rows of jobs that have left the list stay until their event.
    std::vector<TJobKey> leaving;
    // The keys are gathered first and removed afterwards, because removing inside the loop would
    // change the rows being walked.
    for (const SJob &r : f->joblist.RawRows()) {
        if (r.group)
            continue;
        const TListJob *j = r.JobOf();
        if (j && !IsBoxJob(*j, MyChannelHubs))
            leaving.push_back(r.Key());
    }
    for (const TJobKey &k : leaving)
        f->joblist.Remove(k.book, k.bday);
    // Jobs already listed are skipped, so their rows are left alone and only the missing ones are
    // put in.
    for (const auto &j : JobListHandler->_activeJobList)
        if (j && IsBoxJob(*j, MyChannelHubs) && !f->joblist.Has(j->book, j->bday))
            f->joblist.Put(j->book, j->bday, SectionShown);
    f->SortMe();
    f->UpdateGrid(0);
    return true;
}

bool TframeDropBox::DropBoxSelectJob(QObject *obj, int book, int bday)
{
    auto *f = qobject_cast<TframeDropBox *>(obj);
    if (!f)
        return true;
    const int i = f->joblist.IndexOf(book, bday);
    // The model's count may lag behind the rows, and a row that the grid does not have yet is not
    // chosen.
    if (i >= 0 && i + 1 <= f->model->rowCount()) {
        // The page shows the job before the grid takes the focus (which
        // keeps no row chosen on a job the page does not show).
        f->SetCurrentGridRow(i + 1);
        f->BoxJobsClick();
        f->BoxJobs->setFocus();
    }
    return true;
}

// The frame comes in `obj`, as the method is static. Code 0 lists a job, 1 removes one, 2 clears
// the list, 3 and 4 open and close a replay, and 5 reports a changed job. Cases that break go on
// to Relist; those that return have either asked for their own settle or need none before the
// replay ends.
bool TframeDropBox::DropBoxJobListEvent(int code, void *obj, int book, int bday, TListJob *job)
{
    auto *f = static_cast<TframeDropBox *>(obj);
    switch (code) {
    case 0:
        if (job && IsBoxJob(*job, MyChannelHubs)) {
            const int at = f->joblist.Put(job->book, job->bday, SectionShown);
            if (f->replaying && f->replayKeyed) {
                // The keys and the rows are parallel, so a key may be added only for a job that
                // landed at the end. With three keys, index 3 is keyed; index 1 would put the two
                // out of step, and the ready-made keys are given up for this replay.
                if (at == int(f->replayKeys.size())) {
                    DropBoxSortKey(*job, f->sortorder, f->replayKeys.emplace_back());
                    for (int c = 0; c < DropBoxColumnCount; ++c)
                        if (auto &texts = f->replayTexts[size_t(c)])
                            texts->Add(c == DropBoxColClient ? DropBoxClientText(*job)
                                                             : DropBoxText(*job, c, f->replayNow));
                } else {
                    f->replayKeyed = false;
                }
            }
        }
        if (f->replaying)
            return true;  // sorted once, as the replay ends
        break;
    case 1: f->joblist.Remove(book, bday); break;
    case 2:
        // The grid follows at the settle (a replay's end, or the end of the
        // turn): a replay resets it once, not once empty and once filled.
        // The selection goes with the rows.
        f->joblist.Clear();
        f->rowsCleared = true;
        f->joblist.SettleLater();
        return true;
    case 3:
        f->replaying = true;
        f->replayKeys.clear();
        // Keys can be gathered only from an empty list, since rows already there would have none.
        f->replayKeyed = f->joblist.RawRows().empty();
        for (auto &texts : f->replayTexts)
            texts.reset();
        // One clock reading serves the whole replay, so all its ready texts are measured against
        // the same date.
        f->replayNow = ServerNow();
        // Only columns that may widen get a measure; the others stay empty and cost nothing for
        // each job.
        for (int c = 0; f->replayKeyed && c < f->ColumnCount(); ++c)
            if (f->ColumnWidens(c))
                f->replayTexts[size_t(c)].emplace(f->BoxJobs->font(), WidestOf(c));
        return true;
    case 4:
        f->replaying = false;
        // A job removed during the replay leaves more keys than rows. Either this count or the
        // index test in code 0 notices it, and the ordinary sort is used.
        if (f->replayKeyed && f->replayKeys.size() == f->joblist.RawRows().size()) {
            // Settled now, while the keys still stand for the jobs.
            f->replayPrepared = &f->replayKeys;
            f->replayWidest = &f->replayTexts;
            // The settle is asked for and run on the spot, so SortMe and UpdateGrid find the keys
            // and the widths through the two pointers. These are set back to null before the data
            // they point at is thrown away.
            f->joblist.SettleLater();
            f->joblist.Settle();
            f->replayPrepared = nullptr;
            f->replayWidest = nullptr;
            for (auto &texts : f->replayTexts)
                texts.reset();
            f->replayKeys.clear();
            f->replayKeyed = false;
            return true;
        }
        // The replay's keys and widths could not be used; they are dropped, and Relist asks for a
        // sort at the end of the turn.
        for (auto &texts : f->replayTexts)
            texts.reset();
        f->replayKeys.clear();
        f->replayKeyed = false;
        break;
    case 5:
        if (job)
            f->UpdateJob(job);
        break;
    default: break;
    }
    f->Relist();
    return true;
}

void TframeDropBox::Relist()
{
    // A replay sorts once, at its end; pushed changes wait for one sort at
    // the end of the event-loop turn.
    if (replaying)
        return;
    joblist.SettleLater();
}

// Brings only the job's membership up to date and answers whether a row came or went. The event
// handler relists whatever the answer, because a job that stays may now sort elsewhere.
bool TframeDropBox::UpdateJob(TListJob *job)
{
    const bool has = joblist.Has(job->book, job->bday);
    const bool belongs = IsBoxJob(*job, MyChannelHubs);
    if (has && !belongs) {
        joblist.Remove(job->book, job->bday);
        return true;
    }
    if (!has && belongs) {
        joblist.Put(job->book, job->bday, SectionShown);
        return true;
    }
    return false;  // a listed job stays (its row shows the new values)
}

// ---------------------------------------------------------------------------
// Rows

void TframeDropBox::SortMe(const std::vector<TSortKey> *prepared)
{
    // Picks are kept by key through the sort: the rows carry them.
    // A box's group (its number and caption) is made once per sort, not
    // once per row: the keys lead with the box number, so the sort asks for
    // it once per box.
    std::array<std::optional<TGroupValue>, DropBoxMaxBox + 1> groups;
    joblist.SortKeyed(
        sortorder, false, &DropBoxSortKey,
        [](const TListJob &a, const TListJob &b, int key) { return DropBoxCompare(a, b, key); },
        [&groups](const TListJob &j, int) {
            // The array has places for boxes 0 to 100; another number must not index it and gets
            // its group made on the spot.
            if (j.boxno < 0 || j.boxno > DropBoxMaxBox)
                return DropBoxGroup(j);
            std::optional<TGroupValue> &g = groups[size_t(j.boxno)];
            if (!g)
                g = DropBoxGroup(j);
            return g;
        },
        nullptr, TGroupRuns::FollowFirstKey, prepared);
}

void TframeDropBox::UpdateGrid(int)
{
    // The job chosen as the grid shows it (the rows may have changed under
    // the grid since: its row number may stand for another job now); none
    // when the rows were cleared since the last update.
    const TJobKey chosen = rowsCleared || !chosenRule ? TJobKey{} : chosenRule->Chosen();
    rowsCleared = false;
    // The widths are noted before the model's reset, which may lose them.
    std::array<int, DropBoxColumnCount> widths{};
    const int columns = std::min(model->columnCount(), int(widths.size()));
    for (int c = 0; c < columns; ++c)
        widths[size_t(c)] = BoxJobs->columnWidth(c);
    model->RowsChanged();
    // Only a width the reset lost is given back (setting one lays the
    // heading out again).
    for (int c = 0; c < columns; ++c)
        if (BoxJobs->columnWidth(c) != widths[size_t(c)])
            BoxJobs->setColumnWidth(c, widths[size_t(c)]);
    // Comes after the widths are restored, because widening starts from the width a column has
    // now.
    WidenColumns();
    // The spans stay through the reset: only the group rows that moved
    // change theirs (a replay of the same jobs changes none).
    groupSpans.Apply(BoxJobs, joblist.RawRows());
    // Its row chosen again wherever it stands now; when it has gone, none
    // (never the row that came to stand in its place).
    if (chosen.IsSet()) {
        const int i = FindJobRow(joblist.RawRows(), chosen.book, chosen.bday);
        if (i >= 0)
            SelectGridRow(BoxJobs, i + 1);
        else
            ChooseNoGridRow(BoxJobs);
    }
    BoxJobs->viewport()->update();
}

bool TframeDropBox::ColumnWidens(int c) const
{
    // Asked when a replay begins, to decide what to measure, and again when the columns are
    // widened. The second asking respects a column that was sized by hand in between.
    return c >= 0 && c < ColumnCount() && model->ColumnId(c) == c && !storedWidth[size_t(c)]
        && !ColumnSizedByHand(BoxJobs, c) && MayWidenToTexts(BoxJobs, c, WidestOf(c));
}

void TframeDropBox::WidenColumns()
{
    // Each text whole (the design widths show "Dandenong ..." and a few
    // letters of a client), until the despatcher sizes the column; a width
    // the workstation keeps stays as it is.
    QHeaderView *header = BoxJobs->horizontalHeader();
    const TJobRows &rows = joblist.RawRows();
    for (int c = 0; c < ColumnCount(); ++c) {
        if (!ColumnWidens(c))
            continue;
        const int most = WidestOf(c);
        // The heading sets the least width but is itself held to the column's limit. Since only a
        // narrower column is changed, this step never shrinks one.
        const int heading = std::min(HeadingWidth(header, c), most);
        if (BoxJobs->columnWidth(c) < heading)
            BoxJobs->setColumnWidth(c, heading);
        if (replayWidest && (*replayWidest)[size_t(c)]) {
            // A replay measured its rows' texts as it listed them.
            WidenToWidest(BoxJobs, c, most, *(*replayWidest)[size_t(c)]);
            continue;
        }
        // The texts straight from the rows the model shows; a group row's
        // title spans the row and widens nothing.
        WidenToTexts(BoxJobs, c, most, int(rows.size()), [this, &rows, c](int r) {
            const SJob &row = rows[size_t(r)];
            return row.group ? QString() : CellText(c, row);
        });
    }
}

const SJob *TframeDropBox::RowAt(int gridRow) const
{
    // Row 0 and rows past the end give null, so callers may pass a row number without checking it.
    return gridRow >= 1 && gridRow <= int(joblist.size()) ? &joblist[size_t(gridRow - 1)] : nullptr;
}

const SJob *TframeDropBox::GetCurrentJob() const { return RowAt(CurrentGridRow()); }

TListJob *TframeDropBox::CurrentJob() const
{
    // A box heading can be the current row too; it counts as no job.
    const SJob *r = GetCurrentJob();
    return r && !r->group ? r->JobOf() : nullptr;
}

int TframeDropBox::CurrentGridRow() const
{
    // Waiting changes are settled first, because the grid's row number means the right job only
    // once the grid matches the rows.
    joblist.Settle();
    return GridRowOf(BoxJobs);
}

void TframeDropBox::SetCurrentGridRow(int gridRow) { SelectGridRow(BoxJobs, gridRow); }

void TframeDropBox::HeadingClick(int column)
{
    const int order = DropBoxOrderOfColumn(column);
    // A click on the heading already sorted by does nothing; it does not reverse the order. From
    // the starting order 0, a click on the first column gives 1, which sorts alike.
    if (order < 0 || order == sortorder)
        return;
    sortorder = order;
    // Sorted and shown at once, without waiting for the end of the turn.
    SortMe();
    UpdateGrid(0);
    BoxJobs->horizontalHeader()->viewport()->update();
}

QString TframeDropBox::CellText(int column, const SJob &row) const
{
    if (row.group)
        return column == 0 ? row.caption : QString();
    const TListJob *j = row.JobOf();
    // Only the ready column reads the clock (a column's texts are asked of
    // every row when the column is widened to them).
    return j ? DropBoxText(*j, column, column == DropBoxColReady ? ServerNow() : TDateTime(0)) : QString();
}

void TframeDropBox::ThemeChanged()
{
    QPalette p = BoxJobs->palette();
    p.setColor(QPalette::Base, ThemeColour(ThemeTagGrid));
    p.setColor(QPalette::Text, ThemeColour(ThemeTagGrid + 1));
    BoxJobs->setPalette(p);
    BoxJobs->viewport()->update();
}

// ---------------------------------------------------------------------------
// Picks, clicks and drags

void TframeDropBox::BoxJobsClick()
{
    const SJob *r = GetCurrentJob();
    if (!r || r->group)
        return;
    // Showing the job may change the job list, so only the key is kept and the job is looked up
    // again before it is used for the recommendation.
    const TJobKey key = r->Key();
    if (parentForm)
        parentForm->ShowJob(JobOfKey(key.book, key.bday), false, false);
    if (TListJob *again = JobOfKey(key.book, key.bday))
        ScreenServices.RecommendForJob(again);
}

// `r` is the grid row, 0 for the heading and one past the last row for the empty space below.
// `pressed` is set only when the press may grow into a drag.
void TframeDropBox::MouseDownAt(int r, Qt::KeyboardModifiers mods)
{
    pressed = false;
    if (r == 0)
        return;
    const int rows = int(joblist.size());
    const bool ctrl = mods & Qt::ControlModifier, shift = mods & Qt::ShiftModifier;
    if (!ctrl && !shift) {
        const SJob *row = RowAt(r);
        // A plain press on a picked row keeps all the picks, so that the drag it may start can
        // carry them together. A press on any other row, or below the last one, clears them.
        if (r > rows || !row || !row->selected) {
            // The marks are written straight into the rows. They play no part in the order, so a
            // repaint is enough and no sort is needed.
            for (size_t i = 0; i < joblist.size(); ++i)
                const_cast<SJob &>(joblist[i]).selected = false;
            BoxJobs->viewport()->update();
        }
        lastLeftClick = r;
        pressed = true;
        return;
    }
    // Rows can be picked with Ctrl or Shift only while PrefNoSplitHub is on. Without it the press
    // ends here and starts no drag.
    if (!PrefNoSplitHub)
        return;
    if (r < 1 || r > rows)
        return;
    if (ctrl) {
        SJob &row = const_cast<SJob &>(joblist[size_t(r - 1)]);
        row.selected = !row.selected;
    } else if (lastLeftClick >= 1 && lastLeftClick <= rows) {
        for (int i = std::min(lastLeftClick, r); i <= std::max(lastLeftClick, r); ++i)
            const_cast<SJob &>(joblist[size_t(i - 1)]).selected = true;
    } else {
        return;
    }
    BoxJobs->viewport()->update();
    lastLeftClick = r;
    pressed = true;
}

bool TframeDropBox::CanStartDrag() const
{
    const Qt::MouseButton main = Qt::LeftButton;
    // The button may have been let go by the time the move is handled, so its present state is
    // asked.
    if (!(QApplication::mouseButtons() & main))
        return false;
    if (DespatchBusy || PrefNoDragDrop)
        return false;
    const TListJob *j = CurrentJob();
    // A job whose box state is "B" may be dragged out; a pending one, "P", may not.
    return j && IsBoxWaiting(*j);
}

// Gives null when no job is current. Otherwise the new object goes to the caller, which passes it
// to ExecJobDrag.
TDragDrop *TframeDropBox::MakeDrag() const
{
    const SJob *cur = GetCurrentJob();
    const TListJob *j = CurrentJob();
    if (!cur || !j)
        return nullptr;
    auto *dd = new TDragDrop;
    dd->fromUnalloc = false;
    dd->fromBox = true;
    dd->SetLj(j);
    dd->fromRow = CurrentGridRow();
    // The picks go along only when the dragged row is one of them; a drag from an unpicked row
    // carries that job alone. Box headings that fell inside a Shift range are left out.
    if (cur->selected)
        for (const SJob &r : joblist)
            if (r.selected && !r.group)
                if (const TListJob *pj = r.JobOf())
                    dd->AddMultiple(pj);
    return dd;
}

bool TframeDropBox::AcceptsDrop(const QMimeData *data)
{
    const auto *dd = qobject_cast<const TDragDrop *>(data);
    // A drag from the unallocated list or from a drop box itself is turned away.
    return dd && !dd->fromUnalloc && !dd->fromBox;
}

// Handles two kinds of drop. A job that has a driver is put into a box, while a dropped driver is
// pre-allocated to the job under the pointer.
void TframeDropBox::DropAt(const TDragDrop &dd, const QPoint &pos)
{
    if (dd.fromUnalloc || dd.fromBox || !JobListHandler)
        return;
    TListJob *lj = dd.HasLj() ? dd.lj(*JobListHandler) : nullptr;
    if (dd.HasLj() && !lj)
        return;  // the dragged job has gone meanwhile
    // A job without a driver is not boxed; the drop then counts only if it also carries a driver.
    if (lj && lj->drno > 0) {
        DragJobToBox(lj, pos);
        return;
    }
    if (!dd.drv)
        return;
    const int driver = dd.drv->drNumber;
    TDespatchBusyHold busy;
    const QModelIndex i = BoxJobs->indexAt(pos);
    // The row is looked up when the drop is handled. A drop on a box heading or below the rows has
    // no job and does nothing.
    const SJob *r = i.isValid() ? model->RowAt(i.row()) : nullptr;
    TListJob *job = r && !r->group ? r->JobOf() : nullptr;
    if (!job)
        return;
    // Copied before the command runs, so that the message does not depend on the job still being
    // there.
    const int book = job->book;
    QString why;
    const bool ok = DCBoxPreallocate(driver, job, &why);
    Refused(ok, book, QStringLiteral("pre-allocated"), why);
}

void TframeDropBox::DragJobToBox(TListJob *job, const QPoint &pos)
{
    // The menu returns at once and the choice comes later, so the job is kept by its key for
    // ForceDroppedJobToBox.
    droppedBook = job->book;
    droppedBday = job->bday;
    // With one box or none there is nothing to choose, and the job goes to box 0.
    if (BoxNames.size() <= 1) {
        ForceDroppedJobToBox(0);
        return;
    }
    PopupMenu2->clear();
    for (int i = 0; i < BoxNames.size(); ++i) {
        QAction *a = PopupMenu2->addAction(BoxNames.at(i));
        // The tooltip carries the box number, which the action reads back when it is chosen. Other
        // text here would make toInt give 0 and send the job to the first box.
        a->setToolTip(QString::number(i));
        connect(a, &QAction::triggered, this, [this, a] { ForceDroppedJobToBox(a->toolTip().toInt()); });
    }
    PopupMenu2->popup(BoxJobs->viewport()->mapToGlobal(pos));
}

void TframeDropBox::ForceDroppedJobToBox(int boxno)
{
    TListJob *job = JobOfKey(droppedBook, droppedBday);
    // The job may have gone while the menu was open; the choice is then dropped without a message.
    if (!job)
        return;
    const int book = job->book;
    QString why;
    const bool ok = DCForceToBox(job, boxno, &why);
    Refused(ok, book, QStringLiteral("put in the box"), why);
}

void TframeDropBox::Refused(bool ok, int book, const QString &what, const QString &why)
{
    if (!ok)
        ShowErrorMessage(DropBoxRefusalText(book, what, why));
}

// ---------------------------------------------------------------------------
// Keys

QString TframeDropBox::TypedNumber() const { return LMDPanelFill2->text(); }

void TframeDropBox::AllocateOnward(bool override, bool &cancelled)
{
    cancelled = false;
    TListJob *job = CurrentJob();
    if (!job)
        return;
    const int driver = job->drno2;
    // Copied before the dialogs open, as the job may change or go while one is up; the command
    // below works from the numbers.
    const int book = job->book, bday = job->bday;
    const QPoint pos = BoxJobs->mapToGlobal(QPoint(0, 0));
    int percent = 0, dperc = 0;
    bool move = false;
    // The split is asked for only while PrefNoSplitHub is off. Otherwise the job is allocated
    // straight away with a percentage of 0.
    if (!PrefNoSplitHub) {
        int r = 0;
        if (AdvancedSplit) {
            r = ScreenServices.AdvancedSplitDialog(pos, job, percent, move, QString::number(driver), driver);
        } else if (TdriverDetails *d = DriverListHandler ? DriverListHandler->GetDriverDetails(driver) : nullptr) {
            r = ScreenServices.SplitJobDialog(pos, job, percent, move, d->despno.str(), driver);
            // Only this dialog's percentage reaches DCBoxAllocate; after the advanced dialog dperc
            // is still 0.
            dperc = percent;
        }
        // A closed dialog ends the allocation. So does a driver who is not in the driver list,
        // because no dialog opens and r stays 0.
        if (r <= 0) {
            DespatchBusy = false;
            cancelled = true;
            return;
        }
    }
    QString why;
    const bool ok = DCBoxAllocate(driver, book, bday, override, dperc, &why);
    Refused(ok, book, QStringLiteral("allocated from the drop box"), why);
}

// Keys count only while the grid has the focus, and true means the key was dealt with. Digits
// gather in the title panel until Enter reads them as a driver for the current job. F2 and O
// allocate the job onward, and F5 takes it off its pre-allocation. For these three, `consume` also
// blanks the key for the caller.
bool TframeDropBox::DropBoxKeypress(QObject *obj, QChar &key, quint16 &fkey, Qt::KeyboardModifiers)
{
    auto *f = qobject_cast<TframeDropBox *>(obj);
    if (!f || !f->BoxJobs->hasFocus())
        return false;
    auto consume = [&] { key = QChar(0); fkey = 0; };
    auto clearTyped = [f] { f->LMDPanelFill2->clear(); };
    TListJob *job = f->CurrentJob();
    if (fkey != 0) {
        if (fkey == 113 && job) {  // F2
            clearTyped();
            // Onward allocation needs a job that already has a driver in drno and a next one in
            // drno2. Without the next one it beeps and leaves the key unconsumed.
            if (job->drno > 0) {
                if (job->drno2 <= 0) {
                    Beep();
                    return false;
                }
                bool cancelled = false;
                f->AllocateOnward(false, cancelled);
                if (cancelled)
                    return false;
                consume();
                return true;
            }
            return false;
        }
        if (fkey == 116 && job) {  // F5
            clearTyped();
            const int book = job->book;
            QString why;
            const bool ok = DCBoxUnpreallocate(job, &why);
            f->Refused(ok, book, QStringLiteral("taken off its pre-allocation"), why);
            consume();
            return true;
        }
        return false;
    }
    const ushort c = key.unicode();
    if (c == 'O' || c == 'o') {
        clearTyped();
        if (!job || job->drno <= 0)
            return false;
        if (job->drno2 <= 0) {
            Beep();
            return false;
        }
        bool cancelled = false;
        // The same steps as F2, except that `override` is true.
        f->AllocateOnward(true, cancelled);
        if (cancelled)
            return false;
        consume();
        return true;
    }
    // Enter pre-allocates the current job to the typed driver. With no job or nothing typed it is
    // still taken, but nothing is done.
    if (c == 13) {
        if (!job) {
            clearTyped();
            return true;
        }
        const QString typed = f->TypedNumber().trimmed();
        if (typed.isEmpty())
            return true;
        const int driver = DriverListHandler ? DriverListHandler->GetDriverNumber(typed) : 0;
        clearTyped();
        // An unknown driver number ends quietly with the typed digits cleared. This also covers a
        // missing driver list, so DriverListHandler can be used below without a test.
        if (driver == 0)
            return true;
        TdriverDetails *d = DriverListHandler->GetDriverDetails(driver);
        // A driver this despatcher does not see is accepted only with PrefManualAlloc on;
        // otherwise it beeps.
        if (d && (PrefManualAlloc || d->visible)) {
            const int book = job->book;
            QString why;
            const bool ok = DCBoxPreallocate(driver, job, &why);
            f->Refused(ok, book, QStringLiteral("pre-allocated"), why);
        } else {
            Beep();
        }
        return true;
    }
    if (c == 8) {
        QString t = f->TypedNumber();
        // Backspace on an empty number leaves it empty and is still taken.
        t.chop(1);
        f->LMDPanelFill2->setText(t);
        return true;
    }
    if (c >= '0' && c <= '9') {
        f->LMDPanelFill2->setText(f->TypedNumber() + key);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Printing

void TframeDropBox::BuildBoxEntries()
{
    struct Kind {
        QMenu *menu;
        const char *format;
        std::function<void(int)> print;
    };
    const Kind kinds[] = {
        {PrintManifest1, "pmd%1", [this](int b) { PrintManifest(b, false); }},
        {PrintManifestByCustomer1, "pmc%1", [this](int b) { PrintManifest(b, true); }},
        {PrintDGManifest1, "pdgm%1", [this](int b) { PrintDG(b); }},
        {PrintConnotes1, "pcd%1", [this](int b) { PrintConnotes(b, false); }},
        {PrintConnotesByCustomer1, "pcc%1", [this](int b) { PrintConnotes(b, true); }},
    };
    for (const Kind &k : kinds) {
        // Skipping a filled menu keeps a second create of the frame from doubling its entries.
        if (!k.menu->actions().isEmpty())
            continue;  // built once
        for (int i = 0; i < BoxNames.size(); ++i) {
            QAction *a = k.menu->addAction(BoxNames.at(i));
            // The box number completes the name, so box 3 of the first menu is "pmd3".
            a->setObjectName(QString::fromLatin1(k.format).arg(i));
            a->setData(i);
            // The action gets its own copy of the function, because `kinds` ends with this method
            // while the action lives on.
            auto print = k.print;
            connect(a, &QAction::triggered, this, [print, i] { print(i); });
        }
    }
}

void TframeDropBox::RebuildDepotEntries()
{
    // The entries carry an index into _depotList, so menu and list are always replaced together.
    PrintManifestByDepot1->clear();
    std::vector<const TListJob *> jobs = ChosenRows(-1);
    _depotList = DropBoxDepots(jobs);
    // With no depot among the rows, the menu and the entry that opens it are both disabled.
    PrintManifestByDepot1->setEnabled(!_depotList.isEmpty());
    PrintManifestByDepot1->menuAction()->setEnabled(!_depotList.isEmpty());
    for (int i = 0; i < _depotList.size(); ++i) {
        QAction *a = PrintManifestByDepot1->addAction(_depotList.at(i));
        a->setObjectName(QStringLiteral("dmd%1").arg(i));
        a->setToolTip(_depotList.at(i));
        a->setData(i);
        connect(a, &QAction::triggered, this, [this, i] { PrintDepot(i); });
    }
}

// Picks rows by box and depot, in grid order; the despatcher's pick marks play no part. A negative
// box means every box and an empty depot every depot. The pointers are to the live jobs, which is
// why the print methods copy them before use.
std::vector<const TListJob *> TframeDropBox::ChosenRows(int box, const QString &depot) const
{
    std::vector<const TListJob *> out;
    for (const SJob &r : joblist) {
        if (r.group)
            continue;
        const TListJob *j = r.JobOf();
        if (!j || (box >= 0 && j->boxno != box))
            continue;
        if (!depot.isEmpty() && j->todepot.str().compare(depot, Qt::CaseInsensitive) != 0)
            continue;
        out.push_back(j);
    }
    return out;
}

namespace {
// The documents get copies of the rows, freed when they return.
struct TRowCopies {
    std::vector<std::unique_ptr<TListJob>> owned;
    std::vector<const TListJob *> list;
    explicit TRowCopies(const std::vector<const TListJob *> &rows)
    {
        for (const TListJob *j : rows) {
            auto c = std::make_unique<TListJob>();
            c->Assign(*j);
            // The plain pointer is taken before the owner moves into the vector. It stays good as
            // `owned` grows, because the vector moves the owning pointers and not the jobs.
            list.push_back(c.get());
            owned.push_back(std::move(c));
        }
    }
};
} // namespace

void TframeDropBox::PrintManifest(int box, bool byCustomer)
{
    TRowCopies copies(ChosenRows(box));
    // The flag is passed turned round here, while PrintConnotes passes it as it stands.
    ScreenServices.PrintDropBoxManifest(box, copies.list, !byCustomer, QString());
}

void TframeDropBox::PrintConnotes(int box, bool byCustomer)
{
    TRowCopies copies(ChosenRows(box));
    ScreenServices.PrintConnotes(box, copies.list, byCustomer, false);
}

void TframeDropBox::PrintDG(int box)
{
    // When every row is printed, or the box has no name, the title is "Depot".
    const QString title = box >= 0 && box < BoxNames.size() ? BoxNames.at(box) : QStringLiteral("Depot");
    TRowCopies copies(ChosenRows(box));
    ScreenServices.PrintDropBoxDGManifest(title, copies.list);
}

void TframeDropBox::PrintDepot(int index)
{
    // The index refers to the list made at the last press of the print button.
    if (index < 0 || index >= _depotList.size())
        return;
    const QString depot = _depotList.at(index);
    TRowCopies copies(ChosenRows(-1, depot));
    // The first argument here is the depot's place in the list, where PrintManifest passes a box
    // number.
    ScreenServices.PrintDropBoxManifest(index, copies.list, true, depot);
}

// ---------------------------------------------------------------------------
// Events

bool TframeDropBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == LMDButton1) {
        if (event->type() == QEvent::MouseButtonPress)
            RebuildDepotEntries();
        else if (event->type() == QEvent::FocusIn)
            BoxJobsClick();
    }
    if (watched == BoxJobs->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *m = static_cast<QMouseEvent *>(event);
            if (m->button() != Qt::LeftButton)
                break;
            pressAt = m->pos();
            const QModelIndex i = BoxJobs->indexAt(m->pos());
            // Empty space below the rows counts as one past the last row, which MouseDownAt takes
            // as a reason to clear the picks.
            const int r = i.isValid() ? i.row() + 1 : int(joblist.size()) + 1;
            MouseDownAt(r, m->modifiers());
            if ((m->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) && !PrefNoSplitHub)
                return true;  // neither picks nor drags
            break;
        }
        case QEvent::MouseButtonRelease: pressed = false; break;
        case QEvent::MouseMove: {
            auto *m = static_cast<QMouseEvent *>(event);
            // The distance is the sum of both directions, so 18 across and 12 down is enough.
            // `pressed` is cleared before the drag starts, so one press starts at most one drag.
            if (pressed && (m->buttons() & Qt::LeftButton) && (m->pos() - pressAt).manhattanLength() >= DragDistance) {
                pressed = false;
                if (CanStartDrag()) {
                    if (TDragDrop *dd = MakeDrag())
                        ExecJobDrag(BoxJobs, dd);
                }
                return true;
            }
            break;
        }
        default: break;
        }
        auto drop = [this](const QMimeData *data, QPoint pos) {
            // The drop runs after the drag's own loop has returned, on a
            // copy of what the drag carried (keys, the driver's number).
            const auto *src = qobject_cast<const TDragDrop *>(data);
            auto copy = std::make_shared<TDragDrop>();
            copy->fromUnalloc = src->fromUnalloc;
            copy->fromBox = src->fromBox;
            if (JobListHandler && src->HasLj())
                if (const TListJob *j = src->lj(*JobListHandler))
                    copy->SetLj(j);
            copy->drv = src->drv;
            // The copy is shared with the queued call and lives until that has run. Because the
            // frame is the call's target, Qt drops the call if the frame is destroyed first.
            QMetaObject::invokeMethod(this, [this, copy, pos] { DropAt(*copy, pos); }, Qt::QueuedConnection);
            return true;
        };
        if (HandleListDragEvent(event, &TframeDropBox::AcceptsDrop, drop))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TframeDropBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A side under 10 pixels is set to 12. This brings another resize event, which passes the test
    // and ends the matter.
    if (width() < 10 || height() < 10)
        resize(width() < 10 ? 12 : width(), height() < 10 ? 12 : height());
}

// ---------------------------------------------------------------------------

const TCallbackRegister &TframeDropBox::Hooks()
{
    // Built on the first call and shared afterwards. It holds static methods that are each handed
    // their frame, so one register serves every drop box.
    static const TCallbackRegister hooks{
        .pCreate = &DropBoxCreate,
        .pDestroy = &DropBoxDestroy,
        .pRefresh = &DropBoxRefresh,
        .pKeypress = &DropBoxKeypress,
        .pSelectJob = &DropBoxSelectJob,
    };
    return hooks;
}

void TframeDropBox::RegisterFrame() { FrameRegistry.Register(QStringLiteral("dropbox"), &MakeWithHooks<TframeDropBox>); }
