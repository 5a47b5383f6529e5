/*
 * Counts how many current jobs carry each asset and shows trucks, trailers and equipment with
 * those counts in three grids. A recount writes straight into the shared asset objects, which the
 * models read live, so repainting the grids is enough to show it. The selected row is the state
 * that ties the mouse work together: a press or a drag passing over sets it, and drags, drops and
 * double clicks read their asset from it. A job drop is checked first, then queued, and runs as a
 * server command after the drag has ended. Create must run after the constructor, since it shuts
 * the options panel, restores the settings and applies them.
 */
#include "frames/assets/TFrameAsset.h"
#include "frames/joblist/FramePanels.h"

#include "commands/DespatchCommands.h"
#include "commands/DespatchRequest.h"
#include "core/Globals.h"
#include "core/GridLook.h"
#include "core/TFQivP.h"
#include "core/TurnSlice.h"
#include "core/Themes.h"
#include "frames/joblist/FrameSettings.h"
#include "model/TListJob.h"
#include "platform/Colour.h"
#include "platform/MessageDialog.h"
#include "commands/ScreenServices.h"

#include <QApplication>
#include <QCheckBox>
#include <QDrag>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int ShownPanelWidth = 150;
constexpr int HiddenPanelWidth = 1;
constexpr int OptionsDesignWidth = 150;
// From shut to 150 the panel passes 40, 80, 120 and 150, so a slide takes four ticks.
constexpr int SlideStepPixels = 40;
constexpr int SlideTickMs = 10;
constexpr int CountIntervalMs = 10000;

// Gives null for null data and for a drag of any other kind, such as text from another program, so
// callers test the result before reading it.
const TDragDrop *AssetDrag(const QMimeData *data) { return qobject_cast<const TDragDrop *>(data); }

} // namespace

// ---------------------------------------------------------------------------
// Rules

void CountAssetUsage(const TJobListHandler::TRows &jobs, TDateTime currentDate, TDateTime today)
{
    // Each asset by its id, the first of that id as FindAssetById gives: a
    // table made once a pass, not a walk of the asset list (and a counted
    // reference) for each asset of each job.
    QHash<int, TAsset *> byId;
    byId.reserve(AllAssets.size());
    for (const TAssetPtr &a : std::as_const(AllAssets)) {
        // Every entry is set to zero, including a later one that repeats an id. Such a repeat then
        // stays at 0, because the table leads only to the first.
        a->count = 0;
        if (!byId.contains(a->id))
            byId.insert(a->id, a.get());
    }
    // The whole part of a date is the day and the fraction is the time, so 45000.25 and 45000.75
    // both compare as day 45000.
    const double chosen = std::floor(currentDate);
    const double now = std::floor(today);
    // The rows lie apart in memory: the places of a row the pass reads are
    // asked for a few rows ahead (a big day's pass waited on each in turn).
    constexpr size_t Ahead = 8;
    for (size_t i = 0; i < size_t(jobs.size()); ++i) {
        // The last eight rows have nothing that far ahead, and without this test the read would
        // run past the end of the list.
        if (i + Ahead < size_t(jobs.size()))
            if (const TListJob *next = jobs[i + Ahead].get()) {
                // A prefetch is only a hint and changes no result. The fields are named one by one
                // because they may lie in different cache lines.
                __builtin_prefetch(&next->time);
                __builtin_prefetch(&next->isCosted);
                __builtin_prefetch(&next->mobstat);
                __builtin_prefetch(&next->assets);
            }
        const TListJob *j = jobs[i].get();
        // These tests come before the date test, so an empty place in the list, a job with status
        // F or a costed job is dropped whatever its day.
        if (!j || j->mobstat == QLatin1Char('F') || j->isCosted)
            continue;
        const double day = std::floor(j->time);
        // With no date chosen (0) the day is not tested at all and jobs of all days count.
        if (chosen > 0) {
            // With today at 45000, a chosen day of 45002 counts only jobs of day 45002. A chosen
            // day of 45000 or 44990 gives the same result as each other: all jobs up to and
            // including day 45000.
            if (chosen > now) {
                if (day != chosen)
                    continue;
            } else if (day > now) {
                continue;
            }
        }
        // The count goes to the object held in AllAssets, found by id, because that is the one the
        // table was built from. An id that is not there looks up as null and adds nothing.
        for (const TAssetPtr &attached : j->assets)
            if (attached)
                if (TAsset *a = byId.value(attached->id))
                    ++a->count;
    }
}

// The rules run in order and later ones win: a heading settles everything at once, then the
// asset's own colours or the grid's, then the selection.
TAssetCellStyle AssetCellStyle(const TAssetCellInput &in)
{
    TAssetCellStyle s;
    if (in.heading) {
        s.back = in.fixedColour;
        s.text = Qt::white;
        s.indentY = 2;
        return s;
    }
    // An asset brings both of its colours or neither: with clNone as its colour, its font colour
    // is ignored too and the grid's pair is used.
    if (in.asset && in.asset->colour != clNone) {
        s.back = ColorToQColor(in.asset->colour);
        s.text = ColorToQColor(in.asset->fontcolour);
    } else {
        s.back = in.gridColour;
        s.text = in.gridText;
    }
    // Only the active grid fills its selected row. In the other grids the row keeps its asset
    // colours and the outline alone marks it.
    if (in.selected && in.activeGrid) {
        s.back = GridSelectedColour();
        s.text = in.windowText;
    }
    s.outline = in.selected;
    return s;
}

// ---------------------------------------------------------------------------
// Grid model, painting and mouse

TAssetGridModel::TAssetGridModel(const QList<TAssetPtr> *list, QObject *parent)
    : QAbstractTableModel(parent), m_list(list)
{
}

// A table has no child rows, hence 0 for a valid parent. The one row shown for an empty list has
// no asset behind it, so whoever takes a row from the view must be ready for null from AssetAt.
int TAssetGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : std::max(1, AssetCount());
}

// The list belongs to someone else and is read as it is now, so the row is tested against its
// present length and not against what the view last heard. The pointer is borrowed from the list's
// reference; -1 for no selection also ends here as null.
TAsset *TAssetGridModel::AssetAt(int row) const
{
    if (!m_list || row < 0 || row >= int(m_list->size()))
        return nullptr;
    return m_list->at(row).get();
}

QVariant TAssetGridModel::data(const QModelIndex &index, int role) const
{
    const TAsset *a = AssetAt(index.row());
    if (!a)
        return {};
    if (role == Qt::DisplayRole) {
        if (index.column() == 0)
            return a->code.str();
        // A count of 0 is shown as an empty cell, so only assets in use carry a number.
        return a->count > 0 ? QString::number(a->count) : QString();
    }
    if (role == Qt::ToolTipRole)
        return a->name.str();
    return {};
}

QVariant TAssetGridModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == 0 ? QStringLiteral("Code") : section == 1 ? QStringLiteral("Jobs") : QVariant();
}

TAssetGridDelegate::TAssetGridDelegate(TFrameAsset *frame, QTableView *grid)
    : QStyledItemDelegate(grid), m_frame(frame), m_grid(grid)
{
}

// Collects the state of the cell, lets AssetCellStyle decide, adjusts the result to the theme and
// then draws. The base class paints nothing here, so whatever a cell should show must be drawn
// below.
void TAssetGridDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The cast holds because this delegate is installed only by TAssetGrid, whose model is a
    // TAssetGridModel. A proxy model put between them would break it.
    const auto *model = static_cast<const TAssetGridModel *>(index.model());
    const QPalette &pal = m_grid->palette();
    TAssetCellInput in;
    in.asset = model->AssetAt(index.row());
    in.selected = option.state & QStyle::State_Selected;
    in.activeGrid = m_frame->IsActiveGrid(m_grid);
    in.gridColour = pal.color(QPalette::Base);
    in.gridText = pal.color(QPalette::Text);
    in.windowText = pal.color(QPalette::WindowText);
    TAssetCellStyle s = AssetCellStyle(in);
    // A white or cream cell takes the theme's list colour, its text a shade
    // that reads there.
    if (const QColor themed = ThemeListColour(s.back, ThemeTagGrid); themed != s.back) {
        s.back = themed;
        s.text = LegibleVariant(themed, ThemeListColour(s.text, ThemeTagGrid + 1));
    }
    const QRect cell = option.rect;
    // The same painter goes on to other cells, so the font and pen set here must be undone by the
    // restore at the end.
    p->save();
    p->fillRect(cell, s.back);
    const QString text = index.data(Qt::DisplayRole).toString();
    if (!text.isEmpty()) {
        p->setFont(option.font);
        p->setPen(s.text);
        // The text is shortened to the width left after the indent, so a long code ends in an
        // ellipsis instead of being cut at the cell's edge.
        const QRect tr = cell.adjusted(s.indentX, s.indentY, 0, 0);
        p->drawText(tr, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    QFontMetrics(option.font).elidedText(text, Qt::ElideRight, tr.width()));
    }
    // Each cell draws its part of one frame around the whole row: top and bottom in both columns,
    // the left side only in the first and the right side only in the last.
    if (s.outline) {
        p->setPen(pal.color(QPalette::Dark));
        p->drawLine(cell.topLeft(), cell.topRight());
        p->drawLine(cell.bottomLeft(), cell.bottomRight());
        if (index.column() == 0)
            p->drawLine(cell.topLeft(), cell.bottomLeft());
        if (index.column() == model->columnCount() - 1)
            p->drawLine(cell.topRight(), cell.bottomRight());
    }
    p->restore();
}

TAssetGrid::TAssetGrid(TFrameAsset *frame, const QList<TAssetPtr> *list, QWidget *parent)
    : QTableView(parent), m_frame(frame)
{
    m_model = new TAssetGridModel(list, this);
    setModel(m_model);
    setFrameShape(QFrame::NoFrame);
    // A view does not delete a delegate that is replaced, so the one from ApplyGridLook is deleted
    // by hand, and only after the new one is in place, so that the view never points to a deleted
    // object.
    TGridLookDelegate *plain = ApplyGridLook(this);
    setItemDelegate(new TAssetGridDelegate(frame, this));
    delete plain;
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The code column takes what the fixed 40 pixels of the count column leave, about 110 in a
    // panel of 150.
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
    setColumnWidth(1, 40);
    setMouseTracking(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // The view itself starts no drags; mouseMoveEvent builds them, with a payload the view could
    // not make.
    setDragDropMode(QAbstractItemView::DropOnly);
}

TAsset *TAssetGrid::SelectedAsset() const { return m_model->AssetAt(SelectedRow()); }

// The current cell can outlive the selection, for instance after the selection is cleared, so a
// row counts only when it is both current and selected.
int TAssetGrid::SelectedRow() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() && selectionModel()->isRowSelected(i.row(), {}) ? i.row() : -1;
}

void TAssetGrid::mousePressEvent(QMouseEvent *e)
{
    // The base class goes first so that the pressed row is already selected when a drag starts and
    // asks for the selected asset.
    QTableView::mousePressEvent(e);
    m_armed = e->button() == Qt::LeftButton && indexAt(e->pos()).isValid();
    m_pressAt = e->pos();
}

void TAssetGrid::mouseMoveEvent(QMouseEvent *e)
{
    // Mouse tracking also delivers moves with no button down, so the button is tested along with
    // the armed flag. The distance is the sum of both directions: with a start distance of 10, 6
    // across and 4 down starts a drag.
    if (m_armed && (e->buttons() & Qt::LeftButton)
        && (e->pos() - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
        // Disarmed before exec, which runs an event loop of its own. It also means that a press
        // which yields no payload is tried once and not again at every further move.
        m_armed = false;
        // While a request waits, or on a row without an asset, there is no drag.
        if (TDragDrop *payload = m_frame->MakeAssetDrag(this)) {
            auto *drag = new QDrag(this);
            // The drag object takes ownership of the payload here, so it is not deleted in this
            // method.
            drag->setMimeData(payload);
            drag->exec(Qt::MoveAction | Qt::CopyAction);
        }
        return;
    }
    QTableView::mouseMoveEvent(e);
}

void TAssetGrid::mouseReleaseEvent(QMouseEvent *e)
{
    m_armed = false;
    QTableView::mouseReleaseEvent(e);
}

void TAssetGrid::mouseDoubleClickEvent(QMouseEvent *e)
{
    QTableView::mouseDoubleClickEvent(e);
    m_frame->GridDoubleClick(this);
}

void TAssetGrid::dragEnterEvent(QDragEnterEvent *e)
{
    if (m_frame->AcceptsDrop(this, e->mimeData(), e->position().toPoint()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void TAssetGrid::dragMoveEvent(QDragMoveEvent *e)
{
    // Asked again at each move, because the answer depends on the row under the mouse and the call
    // also moves the selection there.
    if (m_frame->AcceptsDrop(this, e->mimeData(), e->position().toPoint()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void TAssetGrid::dropEvent(QDropEvent *e)
{
    // The check is repeated for the final position, which also selects the row dropped on. DropJob
    // later reads its asset from that selection.
    if (!m_frame->AcceptsDrop(this, e->mimeData(), e->position().toPoint())) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    m_frame->QueueDrop(this, e->mimeData());
}

// ---------------------------------------------------------------------------
// The frame

namespace {

// Puts a caption above a grid and makes the resulting panel the grid's parent. The panel gets a
// fixed width because PlaceGrids reads that width back to lay the panels out.
QWidget *GridPanel(const QString &caption, TAssetGrid *grid, QWidget *parent)
{
    auto *panel = new QWidget(parent);
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto *label = new QLabel(QStringLiteral(" ") + caption, panel);
    label->setObjectName(QStringLiteral("caption"));
    v->addWidget(label);
    grid->setParent(panel);
    v->addWidget(grid, 1);
    panel->setFixedWidth(ShownPanelWidth);
    return panel;
}

} // namespace

// Builds the controls with their designed values only. Saved settings, font size and hidden grids
// are applied in Create.
TFrameAsset::TFrameAsset(QWidget *owner) : QFrame(owner)
{
    setObjectName(QStringLiteral("FrameAsset"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    heading = new QWidget(this);
    heading->setObjectName(QStringLiteral("heading"));
    heading->setFixedHeight(24);
    heading->setAutoFillBackground(true);
    heading->setStyleSheet(QStringLiteral("#heading { background: rgb(79, 94, 107); } QLabel { color: white; }"));
    auto *strip = new QHBoxLayout(heading);
    strip->setContentsMargins(4, 0, 2, 0);
    headingLabel = new QLabel(QStringLiteral("Asset List"), heading);
    strip->addWidget(headingLabel);
    strip->addStretch(1);
    optionsButton = new QToolButton(heading);
    optionsButton->setObjectName(QStringLiteral("optionsButton"));
    optionsButton->setCheckable(true);
    optionsButton->setText(QStringLiteral("\u2261"));
    optionsButton->setToolTip(QStringLiteral("Display Options"));
    optionsButton->setAutoRaise(true);
    strip->addWidget(optionsButton);
    outer->addWidget(heading);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    // The grids sit side by side in an area that the options panel narrows:
    // the grids keep their widths and the area scrolls sideways to the last
    // ones when they no longer fit.
    gridArea = new QScrollArea(this);
    gridArea->setObjectName(QStringLiteral("gridArea"));
    gridArea->setMinimumWidth(1);
    gridArea->setFrameShape(QFrame::NoFrame);
    gridArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gridArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The area must not resize the strip, because PlaceGrids sets its size; a strip wider than the
    // area is what makes it scroll.
    gridArea->setWidgetResizable(false);
    gridArea->viewport()->setAutoFillBackground(false);
    gridStrip = new QWidget;
    gridStrip->setObjectName(QStringLiteral("gridStrip"));
    // The area takes ownership of the strip, which is why it was made without a parent. This call
    // also turns on the strip's background fill, so the fill can be switched off only afterwards.
    gridArea->setWidget(gridStrip);
    // The frame's own ground shows between the grids, as before they scrolled.
    gridStrip->setAutoFillBackground(false);
    // The viewport is watched, not the frame, because its size also changes when the options panel
    // slides or the sideways scroll bar appears while the frame keeps its size.
    gridArea->viewport()->installEventFilter(this);
    truckList = new TAssetGrid(this, &TruckAssets, this);
    truckList->setObjectName(QStringLiteral("truckList"));
    trailerList = new TAssetGrid(this, &TrailerAssets, this);
    trailerList->setObjectName(QStringLiteral("trailerList"));
    miscList = new TAssetGrid(this, &OtherAssets, this);
    miscList->setObjectName(QStringLiteral("miscList"));
    // The panels go into the strip without a layout; their positions come only from PlaceGrids.
    truckPanel = GridPanel(QStringLiteral("Trucks"), truckList, gridStrip);
    trailerPanel = GridPanel(QStringLiteral("Trailers"), trailerList, gridStrip);
    miscPanel = GridPanel(QStringLiteral("Equipment"), miscList, gridStrip);
    body->addWidget(gridArea, 1);

    optionsPanel = new QWidget(this);
    optionsPanel->setObjectName(QStringLiteral("optionsPanel"));
    auto *opts = new QVBoxLayout(optionsPanel);
    opts->setContentsMargins(6, 4, 4, 4);
    opts->addWidget(new QLabel(QStringLiteral("Display Options"), optionsPanel));
    auto *sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(QStringLiteral("Font Size:"), optionsPanel));
    FontSize = new QSpinBox(optionsPanel);
    FontSize->setObjectName(QStringLiteral("FontSize"));
    FontSize->setRange(5, 15);
    FontSize->setValue(9);
    sizeRow->addWidget(FontSize);
    sizeRow->addStretch(1);
    opts->addLayout(sizeRow);
    hideTrailers = new QCheckBox(QStringLiteral("Hide Trailers"), optionsPanel);
    hideTrucks = new QCheckBox(QStringLiteral("Hide Trucks"), optionsPanel);
    hideMisc = new QCheckBox(QStringLiteral("Hide Equipment"), optionsPanel);
    opts->addWidget(hideTrailers);
    opts->addWidget(hideTrucks);
    opts->addWidget(hideMisc);
    opts->addStretch(1);
    optionsPanel->setFixedWidth(OptionsDesignWidth);
    body->addWidget(optionsPanel);
    outer->addLayout(body, 1);

    // Bound to clicked and not to toggled, because ToggleOptions sets the button's tick itself and
    // would otherwise call itself again.
    connect(optionsButton, &QToolButton::clicked, this, [this] { ToggleOptions(); });
    connect(FontSize, &QSpinBox::valueChanged, this, [this](int v) { FontSizeChange(v); });
    for (QCheckBox *box : {hideTrailers, hideTrucks, hideMisc})
        connect(box, &QCheckBox::toggled, this, [this, box] { HideChanged(box); });

    slideTimer = new QTimer(this);
    slideTimer->setInterval(SlideTickMs);
    connect(slideTimer, &QTimer::timeout, this, [this] { SlideStep(); });
    countTimer = new QTimer(this);
    countTimer->setInterval(CountIntervalMs);
    connect(countTimer, &QTimer::timeout, this, [this] { TimedAssetCountUpdate(); });
    countTimer->start();
}

TFrameAsset::~TFrameAsset()
{
    countTimer->stop();
    slideTimer->stop();
}

QString TFrameAsset::RegistryKey() const { return FrameSettingsKey(QStringLiteral("frmAsset"), objectName()); }

bool TFrameAsset::Create()
{
    running = false;
    selected = -1;
    // The open width is noted before the panel is shut on the next line. A panel already at 0
    // falls back to the designed width, since otherwise ToggleOptions would have nothing to open
    // to.
    optionsPanelWidth = optionsPanel->width() > 0 ? optionsPanel->width() : OptionsDesignWidth;
    optionsPanel->setFixedWidth(0);
    currentDate = std::floor(ServerNow());
    running = true;
    const TFrameSettingsReader reader(RegistryKey());
    if (reader.Opened()) {
        // Starts from the present size, so a width or height missing from the settings leaves that
        // side as it is.
        QSize s = size();
        if (auto w = reader.Int(QStringLiteral("width")))
            s.setWidth(*w);
        if (auto h = reader.Int(QStringLiteral("height")))
            s.setHeight(*h);
        resize(s);
        reader.Restore(FontSize, QStringLiteral("fontsize"));
        reader.Restore(hideTrucks, QStringLiteral("hideTrucks"));
        reader.Restore(hideTrailers, QStringLiteral("hideTrailers"));
        reader.Restore(hideMisc, QStringLiteral("hideMisc"));
    }
    // Called directly because a box whose tick does not change sends no signal, and without stored
    // settings nothing would have been applied. The font size below is applied by hand for the
    // same reason.
    for (QCheckBox *box : {hideTrucks, hideTrailers, hideMisc})
        HideChanged(box);
    FontSizeChange(FontSize->value());
    for (TAssetGrid *g : Grids())
        g->assets()->Reset();
    ApplyTheme(this);
    return true;
}

bool TFrameAsset::Destroy()
{
    // The names must match those Create reads; a name changed on one side only loses that setting.
    // Whether the options panel was open is not kept, and Create starts with it shut.
    TFrameSettingsWriter w(RegistryKey());
    w.Int(QStringLiteral("width"), width());
    w.Int(QStringLiteral("height"), height());
    w.Int(QStringLiteral("fontsize"), FontSize->value());
    w.Bool(QStringLiteral("hideTrucks"), hideTrucks->isChecked());
    w.Bool(QStringLiteral("hideTrailers"), hideTrailers->isChecked());
    w.Bool(QStringLiteral("hideMisc"), hideMisc->isChecked());
    return true;
}

bool TFrameAsset::AllocateDateChange(TDateTime date)
{
    // Kept with any time of day it carries, as CountAssetUsage cuts it down to the day.
    currentDate = date;
    CountUsage();
    return true;
}

void TFrameAsset::CountUsage()
{
    // Without a job list handler the old counts stay, and the grids are still repainted.
    if (JobListHandler)
        CountAssetUsage(JobListHandler->_activeJobList, currentDate, ServerToday());
    ++countRuns;
    // Only the numbers changed, not the rows, so a repaint is enough. A model reset would also
    // drop the selection that drops and double clicks rely on.
    for (TAssetGrid *g : Grids())
        g->viewport()->update();
}

// A skipped recount is not made up for later: the counts shown stay until the next tick or a
// change of date.
void TFrameAsset::AssetCountUpdate()
{
    // The lists are changing while the handler applies a push.
    if (!JobListHandler || JobListHandler->busy)
        return;
    CountUsage();
}

void TFrameAsset::TimedAssetCountUpdate()
{
    // A pass over every job: in a turn of its own when this one is taken.
    if (!TTurnSlice::RoomOrRetry(this, [this] { TimedAssetCountUpdate(); }))
        return;
    AssetCountUpdate();
}

void TFrameAsset::FontSizeChange(int size)
{
    for (TAssetGrid *g : Grids()) {
        QFont f = g->font();
        f.setPointSize(size);
        g->setFont(f);
        g->horizontalHeader()->setFont(f);
        // The point size is doubled into pixels: 9 gives rows of 18, and 15 gives rows of 30.
        g->verticalHeader()->setDefaultSectionSize(size * 2);
        g->viewport()->update();
    }
}

void TFrameAsset::HideChanged(QCheckBox *box)
{
    // A box that is neither of the first two is taken as the equipment box, so a fourth box would
    // need a case of its own.
    QWidget *panel = box == hideTrucks ? truckPanel : box == hideTrailers ? trailerPanel : miscPanel;
    panel->setFixedWidth(box->isChecked() ? HiddenPanelWidth : ShownPanelWidth);
    // No layout watches the panels, so without this call the neighbours would keep their old
    // places after a width change.
    PlaceGrids();
}

// Each panel is followed by a gap of 2. With all three shown they start at 0, 152 and 304 and the
// strip needs 454; with trailers hidden they start at 0, 152 and 155 and it needs 305.
void TFrameAsset::PlaceGrids()
{
    const int height = gridArea->viewport()->height();
    int x = 0;
    for (QWidget *panel : {truckPanel, trailerPanel, miscPanel}) {
        panel->setGeometry(x, 0, panel->width(), height);
        x += panel->width() + 2;
    }
    // The gap after the last panel is taken off again. The strip is never narrower than the
    // viewport, so it fills the area when the panels need less.
    gridStrip->resize(std::max(x - 2, gridArea->viewport()->width()), height);
}

bool TFrameAsset::eventFilter(QObject *watched, QEvent *event)
{
    if (gridArea && watched == gridArea->viewport() && event->type() == QEvent::Resize)
        PlaceGrids();
    // The event is only observed: the base class gives the answer, so the viewport still handles
    // its own resize.
    return QFrame::eventFilter(watched, event);
}

void TFrameAsset::ToggleOptions()
{
    // Open (or opening): shut it; shut: open it.
    const bool open = m_slideTarget == 0 && optionsPanel->width() == 0;
    // The target alone sets the direction, so a click at width 80 on the way to 150 turns the
    // panel back to 0. A click while it is shutting leaves it shutting, since opening needs a
    // width of 0.
    m_slideTarget = open ? optionsPanelWidth : 0;
    // The click has already flipped the checkable button by itself; this puts the tick in line
    // with the direction really taken.
    optionsButton->setChecked(open);
    slideTimer->start();
}

void TFrameAsset::SlideStep()
{
    int w = optionsPanel->width();
    // Clamping to the target keeps the last step from overshooting: shutting from 150 goes 110,
    // 70, 30, 0. The test for equality below relies on this, or the timer would never stop.
    w = w < m_slideTarget ? std::min(m_slideTarget, w + SlideStepPixels)
                          : std::max(m_slideTarget, w - SlideStepPixels);
    optionsPanel->setFixedWidth(w);
    if (w == m_slideTarget)
        slideTimer->stop();
}

bool TFrameAsset::IsActiveGrid(const QTableView *grid) const
{
    const QWidget *w = grid->window();
    // Asks the window for its focus widget instead of asking the grid whether it has the focus, so
    // the grid still counts as active while another window is in front.
    return w && w->focusWidget() == grid;
}

TDragDrop *TFrameAsset::MakeAssetDrag(TAssetGrid *grid) const
{
    TAsset *asset = grid->SelectedAsset();
    // DropJob holds the busy state during its command, so no asset drag can start until that has
    // finished.
    if (DespatchBusy || !asset)
        return nullptr;
    auto *d = new TDragDrop;
    d->fromAsset = true;
    d->fromUnalloc = false;
    d->fromBox = false;
    d->asset = asset;
    // The row travels counted from 1, so view row 0 is sent as 1.
    d->fromRow = grid->SelectedRow() + 1;
    return d;
}

bool TFrameAsset::AcceptsDrop(TAssetGrid *grid, const QMimeData *data, const QPoint &pos)
{
    const TDragDrop *d = AssetDrag(data);
    // Only drags marked as coming from a job list or the box are taken.
    if (!d || !(d->fromUnalloc || d->fromAlloc || d->fromBox))
        return false;
    const QModelIndex i = grid->indexAt(pos);
    // The second test refuses the blank row of an empty list: it is a valid row 0, but the asset
    // count is 0.
    if (!i.isValid() || i.row() >= grid->assets()->AssetCount())
        return false;
    // The selection is how the target row reaches DropJob. It is set only when the row changes,
    // not at each mouse move.
    if (grid->SelectedRow() != i.row())
        grid->selectRow(i.row());
    return true;
}

void TFrameAsset::QueueDrop(TAssetGrid *grid, const QMimeData *data)
{
    const TDragDrop *d = AssetDrag(data);
    if (!d || !d->HasLj())
        return;
    // The drop runs after the drag's own loop has returned; the job travels
    // by key and is found again then.
    const TMultijob key = d->LjKey();
    // The frame or the grid may be gone before the queued call runs; the guarded pointers then
    // read as null and the drop is dropped.
    QPointer<TFrameAsset> frame(this);
    QPointer<TAssetGrid> target(grid);
    QTimer::singleShot(0, this, [frame, target, key] {
        if (frame && target)
            frame->DropJob(target, key);
    });
}

void TFrameAsset::DropJob(TAssetGrid *grid, TMultijob job)
{
    if (!JobListHandler)
        return;
    TListJob *row = JobListHandler->GetJob(job.book, job.bday);
    // Read when the queued call runs, so this is the row selected at that moment. A job no longer
    // found, or a selection without an asset, ends the drop quietly.
    TAsset *asset = grid->SelectedAsset();
    if (!row || !asset)
        return;
    TDespatchBusyHold busy;
    // The count follows the server's push; a failure is said with its reason.
    const int book = row->book;
    // Taken before the command, so the message below needs neither the row nor the asset again.
    const QString code = asset->code.str().trimmed();
    QString why;
    if (!DCAddJobAsset(row, asset, &why))
        ShowErrorMessage(RefusalText(QStringLiteral("Job %1 was not added to asset %2.").arg(book).arg(code), why));
}

void TFrameAsset::GridDoubleClick(TAssetGrid *grid)
{
    // Works from the selected row, so a double click that leaves no asset selected opens nothing.
    // The search gets the date the counts are based on.
    if (TAsset *asset = grid->SelectedAsset())
        ScreenServices.ShowJobAssetSearch(asset, currentDate);
}

void TFrameAsset::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    KeepFrameUsable(this);
}

const TCallbackRegister &TFrameAsset::Hooks()
{
    // One table is built at the first call and shared by all asset frames, so the entries keep no
    // state and find their frame from the object passed in. Designated entries must stay in the
    // order in which the struct declares them.
    static const TCallbackRegister hooks{
        .pCreate = [](QWidget *, QObject *o) { return HookFrame<TFrameAsset>(o)->Create(); },
        .pDestroy = [](QObject *o) { return HookFrame<TFrameAsset>(o)->Destroy(); },
        .pKeypress = [](QObject *, QChar &, quint16 &, Qt::KeyboardModifiers) { return false; },
        .pSelectDriver = [](QObject *, int) { return false; },
        .pAllocateDateChange = [](QObject *o, TDateTime d) { return HookFrame<TFrameAsset>(o)->AllocateDateChange(d); },
    };
    return hooks;
}

void TFrameAsset::RegisterFrame()
{
    FrameRegistry.Register(QStringLiteral("assetlist"), [](QWidget *owner) { return Make(owner); });
}
