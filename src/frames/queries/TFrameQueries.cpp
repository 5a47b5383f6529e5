/*
 * Shows the shared query list as a grid with an options panel beside it and a message preview
 * below, and turns clicks and keys into dialogs and server requests. The constructor builds the
 * widgets; QueriesCreate must follow, as it joins the frame to the live list, reads the settings
 * and fills the grid. From then on UpdateGrid asks QueryVisible about each query and ends in
 * ShowRows, while the model and the painter read their rows from mymessages through QueryAt.
 * Deleting only asks the server, and the rows change when the server pushes the result.
 * QueriesDestroy undoes the joining and saves the settings.
 */
#include "frames/queries/TFrameQueries.h"

#include "commands/DespatchRequest.h"
#include "commands/ScreenServices.h"
#include "core/CellInks.h"
#include "core/Globals.h"
#include "core/GridLook.h"
#include "core/Preferences.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "frames/joblist/FramePanels.h"
#include "frames/joblist/FrameSettings.h"
#include "frames/joblist/ListTimeText.h"
#include "frames/queries/QueryRequests.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "model/TdriverDetails.h"
#include "platform/FilePicker.h"
#include "platform/LoopWait.h"
#include "platform/MessageDialog.h"
#include "shell/MediaPlayer.h"
#include "shell/TFQivDespatch.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <cmath>

namespace {

const char *const QueryHeaders[] = {"Time", "From", "Jobno", "Drno", "Message"};
// The headings, the designed widths, the cell texts and the saved settings col0 to col4 all go by
// this count and order.
constexpr int Columns = 5;
const int DesignedWidths[Columns] = {63, 39, 43, 45, 471};
// The selected row of the active grid.
constexpr TColor SelectedBackground = 0x00FF963D;  // red 61, green 150, blue 255

// The space is part of the test, so "Driver" does not match while "drv 12" does. Callers rely on
// the four characters when they cut the number out with mid(4).
bool StartsDrv(const QString &fromoptr)
{
    return fromoptr.left(4).compare(QLatin1String("Drv "), Qt::CaseInsensitive) == 0;
}

// The main window's "View Queries" on a layout without a queries frame
// subscribes the list itself, once per main window.
QPointer<TFQivDespatch> &SubscribedThrough()
{
    // The pointer becomes null when the window is destroyed, so a later main window compares as
    // different and gets its own subscription.
    static QPointer<TFQivDespatch> window;
    return window;
}

} // namespace

// ---------------------------------------------------------------------------
class TQueryListModel : public QAbstractTableModel
{
public:
    // Keeps no rows of its own. Model row 0 is grid row 1, since the frame counts the heading as
    // row 0; hence the + 1 wherever a model row is handed to QueryAt.
    explicit TQueryListModel(TFrameQueries *frame) : QAbstractTableModel(frame), m_frame(frame) {}
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_frame->mymessages.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : Columns; }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < Columns)
            return QString::fromLatin1(QueryHeaders[section]);
        return {};
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // The tip gives the whole text of a cell, which the painter may have shortened with dots.
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return TFrameQueries::MessageGetText(index.column(), m_frame->QueryAt(index.row() + 1));
        return {};
    }
    // By this time mymessages already holds the new rows. The reset makes the view read them again
    // and drops its current index, which ShowRows puts back.
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }
    void Repaint()
    {
        // An empty list has no last row to build an index from, so nothing is announced then.
        if (rowCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, Columns - 1));
    }

private:
    TFrameQueries *m_frame;
};

// Paints the rows as one band each: the selected row of the active grid in
// blue, else the destination's colour, then the highlight texts.
class TQueryListDelegate : public QStyledItemDelegate, public TCellInkSource
{
public:
    explicit TQueryListDelegate(TFrameQueries *frame) : QStyledItemDelegate(frame), m_frame(frame) {}

    // The one place where a cell's colours are settled: paint draws with them and CellInks reports
    // them, so the two cannot drift apart.
    struct Ink {
        QColor background, text;
    };
    // The selection colour goes before everything else, even the highlight texts. A row without a
    // query takes the grid's palette.
    Ink InkOf(const TQuery *q, bool selectedActive) const
    {
        if (selectedActive)
            // Dark text: yellow on the blue falls below a readable contrast.
            return {ColorToQColor(SelectedBackground), QColor(Qt::black)};
        if (!q)
            return {m_frame->MessageList->palette().color(QPalette::Base),
                    m_frame->MessageList->palette().color(QPalette::Text)};
        // A site's text colour on its row colour, in a shade that reads on it
        // (white on a pure red reads at 4:1: black there).
        const QColor back = ColorToQColor(m_frame->RowBackground(*q));
        return {back, LegibleVariant(back, ColorToQColor(m_frame->RowText(*q)))};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const TQuery *q = m_frame->QueryAt(index.row() + 1);
        // The selection is taken from the frame's current row and not from the cell's state, so
        // the whole row is marked. Without the focus the row keeps its own colours and shows the
        // selection by its outline alone.
        const bool selected = index.row() + 1 == m_frame->CurrentRow();
        const Ink ink = InkOf(q, selected && m_frame->GridIsActive());
        p->save();
        p->fillRect(option.rect, ink.background);
        p->setPen(ink.text);
        p->setFont(m_frame->MessageList->font());
        // These 4 and 2 pixels are the 6 that FitContents adds to a text's width. Changed here
        // alone, texts that were fitted would be cut short.
        const QRect text = option.rect.adjusted(4, 0, -2, 0);
        const QString s = p->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, text.width());
        p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, s);
        if (selected) {
            p->setPen(QApplication::palette().color(QPalette::Dark));
            // One pixel in from the right and bottom edges, so that the lines fall inside the cell
            // and the next cell does not paint over them.
            const QRect r = option.rect.adjusted(0, 0, -1, -1);
            p->drawLine(r.topLeft(), r.topRight());
            p->drawLine(r.bottomLeft(), r.bottomRight());
            // Only the outer cells draw an upright line, so the five cells together make one frame
            // round the row.
            if (index.column() == 0)
                p->drawLine(r.topLeft(), r.bottomLeft());
            if (index.column() == Columns - 1)
                p->drawLine(r.topRight(), r.bottomRight());
        }
        p->restore();
    }

    QList<TCellInk> CellInks(const QModelIndex &index) const override
    {
        const TQuery *q = m_frame->QueryAt(index.row() + 1);
        const QString text = index.data().toString();
        // Both looks are reported whatever is selected at the moment, so each pair of colours can
        // be examined without changing the selection.
        const Ink plain = InkOf(q, false), selected = InkOf(q, true);
        return {{text, plain.text, plain.background, QStringLiteral("plain")},
                {text, selected.text, selected.background, QStringLiteral("selected")}};
    }

private:
    TFrameQueries *m_frame;
};

// ---------------------------------------------------------------------------
TFrameQueries::TFrameQueries(QWidget *parent) : QFrame(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(25);
    SetTag(Panel1, ThemeTagFramePanel);
    auto *heading = new QHBoxLayout(Panel1);
    heading->setContentsMargins(2, 0, 2, 0);
    SpeedButton2 = new QToolButton(Panel1);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setAutoRaise(true);
    SpeedButton2->setText(QStringLiteral("..."));
    SetTag(SpeedButton2, ThemeTagFrameText);
    heading->addWidget(SpeedButton2);
    Title = new QLabel(QStringLiteral("        Queries"), Panel1);
    Title->setObjectName(QStringLiteral("Title"));
    SetTag(Title, ThemeTagFrameText);
    heading->addWidget(Title, 1);
    outer->addWidget(Panel1);

    QHBoxLayout *body = AddFrameBody(outer);

    OptionsPanel = NewOptionsPanel(this, optionsPanelWidth);
    QWidget *optionsBody = AddOptionsScroll(OptionsPanel);
    auto *opts = new QVBoxLayout(optionsBody);
    opts->setContentsMargins(4, 2, 4, 2);
    opts->setSpacing(2);
    const auto heading2 = [&](const char *text) {
        auto *l = new QLabel(QString::fromLatin1(text), optionsBody);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        opts->addWidget(l);
    };
    const auto box = [&](QCheckBox *&b, const char *name, const char *caption) {
        b = new QCheckBox(QString::fromLatin1(caption), optionsBody);
        b->setObjectName(QString::fromLatin1(name));
        opts->addWidget(b);
    };
    heading2("Display Options");
    box(ShowMessagePreview, "ShowMessagePreview", "Show Message Preview");
    box(ShowPending, "ShowPending", "Show queries awaiting response");
    box(MyQueries, "MyQueries", "Show Only my queries");
    box(hideJobQueries, "hideJobQueries", "Hide Job Queries");
    box(HideNonJobQueries, "HideNonJobQueries", "Hide Non Job Queries");
    box(sortmostrecent, "sortmostrecent", "Sort most recent first");
    // Ticked before the signals are connected further down, so no rebuild starts from a half-built
    // frame.
    ShowPending->setChecked(true);
    auto *sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(QStringLiteral("Detail Size :"), optionsBody));
    OptionFontSize = new QSpinBox(optionsBody);
    OptionFontSize->setObjectName(QStringLiteral("OptionFontSize"));
    OptionFontSize->setRange(7, 20);
    OptionFontSize->setValue(9);
    sizeRow->addWidget(OptionFontSize);
    sizeRow->addStretch();
    opts->addLayout(sizeRow);
    heading2("Query Colours");
    auto *grid = new QGridLayout;
    int gridRow = 0;
    // Label and box share one grid row, so the row number moves on with the second of them; the
    // sound fields below continue the same count.
    const auto colour = [&](TColourBox *&c, const char *name, const char *caption) {
        grid->addWidget(new QLabel(QString::fromLatin1(caption), optionsBody), gridRow, 0);
        c = new TColourBox(optionsBody);
        c->setObjectName(QString::fromLatin1(name));
        // clNone stands for no choice of one's own: the row then keeps the grid's colour, and the
        // grid the theme's.
        c->setColour(clNone);
        grid->addWidget(c, gridRow++, 1);
    };
    colour(CLBackground, "CLBackground", "Background :");
    colour(CLText, "CLText", "Text :");
    colour(CLDespatch, "CLDespatch", "Despatch :");
    colour(CLDriver, "CLDriver", "Driver :");
    colour(CLBooking, "CLBooking", "Booking :");
    const auto sound = [&](QLineEdit *&edit, QToolButton *&button, const char *name, const char *buttonName,
                           const char *caption) {
        grid->addWidget(new QLabel(QString::fromLatin1(caption), optionsBody), gridRow, 0);
        auto *row = new QHBoxLayout;
        edit = new QLineEdit(optionsBody);
        edit->setObjectName(QString::fromLatin1(name));
        row->addWidget(edit, 1);
        button = new QToolButton(optionsBody);
        button->setObjectName(QString::fromLatin1(buttonName));
        button->setText(QStringLiteral("..."));
        button->setToolTip(QStringLiteral("Select a sound file"));
        row->addWidget(button);
        grid->addLayout(row, gridRow++, 1);
    };
    sound(DriverMessageAlert, SpeedButton1, "DriverMessageAlert", "SpeedButton1", "Driver Message Alert :");
    sound(QueryAlert, SpeedButton3, "QueryAlert", "SpeedButton3", "Query Alert :");
    opts->addLayout(grid);
    Button1 = new QPushButton(QStringLiteral("DELETE ALL VISIBLE QUERIES"), optionsBody);
    Button1->setObjectName(QStringLiteral("Button1"));
    opts->addWidget(Button1);
    heading2("Do NOT show queries containing the following:");
    excludeList = new QListWidget(optionsBody);
    excludeList->setObjectName(QStringLiteral("excludeList"));
    excludeList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    excludeList->setMinimumHeight(60);
    opts->addWidget(excludeList);
    auto *excludeRow = new QHBoxLayout;
    DeleteExcludeBtn = new QPushButton(QStringLiteral("Delete"), optionsBody);
    DeleteExcludeBtn->setObjectName(QStringLiteral("DeleteExcludeBtn"));
    excludeRow->addWidget(DeleteExcludeBtn);
    addexclude = new QLineEdit(optionsBody);
    addexclude->setObjectName(QStringLiteral("addexclude"));
    excludeRow->addWidget(addexclude, 1);
    addExcludeBtn = new QPushButton(QStringLiteral("Add"), optionsBody);
    addExcludeBtn->setObjectName(QStringLiteral("addExcludeBtn"));
    excludeRow->addWidget(addExcludeBtn);
    opts->addLayout(excludeRow);
    opts->addStretch();
    body->addWidget(OptionsPanel);

    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    body->addLayout(right, 1);
    MessageList = new QTableView(this);
    MessageList->setObjectName(QStringLiteral("MessageList"));
    m_model = new TQueryListModel(this);
    MessageList->setModel(m_model);
    MessageList->setItemDelegate(new TQueryListDelegate(this));
    SetTag(MessageList, ThemeTagGrid);
    MessageList->verticalHeader()->hide();
    MessageList->setSelectionBehavior(QAbstractItemView::SelectRows);
    MessageList->setSelectionMode(QAbstractItemView::SingleSelection);
    MessageList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MessageList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MessageList->setWordWrap(false);
    MessageList->setShowGrid(false);
    for (int c = 0; c < Columns; ++c)
        MessageList->setColumnWidth(c, DesignedWidths[c]);
    FitHeadings();
    // The despatcher sizing the sender's column gives it its width anew.
    connect(MessageList->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section) {
        // FitContents raises fittingSender while it sets the width itself. A resize from elsewhere
        // makes the new width the given one, so nothing counts as borrowed any more.
        if (section == 1 && !fittingSender)
            senderRoomTaken = 0;
    });
    // A frame in a small layout cell still shows its options and preview.
    MessageList->setMinimumSize(0, 0);
    // Brings key releases and focus changes of the grid to eventFilter: the first for the Delete
    // key, the second for the selected row's colour.
    MessageList->installEventFilter(this);
    right->addWidget(MessageList, 1);
    MessagePanel = new QFrame(this);
    MessagePanel->setObjectName(QStringLiteral("MessagePanel"));
    MessagePanel->setFixedHeight(messagePanelHeight);
    auto *preview = new QVBoxLayout(MessagePanel);
    preview->setContentsMargins(0, 0, 0, 0);
    preview->setSpacing(0);
    Panel3 = new QLabel(QStringLiteral("Current Msg"), MessagePanel);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    preview->addWidget(Panel3);
    Memo1 = new QPlainTextEdit(MessagePanel);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setMinimumSize(0, 0);
    MessagePanel->setMinimumWidth(0);
    preview->addWidget(Memo1, 1);
    right->addWidget(MessagePanel);

    // Gathers bursts of driver changes: the first starts the half second, the rest fall into it,
    // and one rebuild serves them all. The timer stops itself after that rebuild.
    ScheduleUpdate = new QTimer(this);
    ScheduleUpdate->setInterval(500);
    connect(ScheduleUpdate, &QTimer::timeout, this, [this] {
        UpdateGrid();
        ScheduleUpdate->stop();
    });

    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(ShowMessagePreview, &QCheckBox::toggled, this, [this] { ShowMessagePreviewClick(); });
    connect(OptionFontSize, &QSpinBox::valueChanged, this, [this] { FontSizeChange(); });
    // These two go into the grid's palette. The three destination colours below are read while
    // painting, so a redraw is enough for them.
    for (TColourBox *c : {CLBackground, CLText})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { ApplyGridColours(); });
    for (TColourBox *c : {CLDespatch, CLDriver, CLBooking})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { Redraw(); });
    // Each of these decides which queries are shown or in what order, so the rows must be
    // collected again and not just repainted.
    for (QCheckBox *b : {ShowPending, MyQueries, hideJobQueries, HideNonJobQueries, sortmostrecent})
        connect(b, &QCheckBox::toggled, this, [this] { UpdateGrid(); });
    connect(addExcludeBtn, &QPushButton::clicked, this, [this] {
        // Every text contains the empty text, so an empty entry would hide all queries.
        if (addexclude->text().isEmpty())
            return;
        excludeList->addItem(addexclude->text());
        addexclude->clear();
        UpdateGrid();
    });
    connect(DeleteExcludeBtn, &QPushButton::clicked, this, [this] {
        // Destroying a list item also takes it out of its list widget, so the rebuild that follows
        // filters without it.
        qDeleteAll(excludeList->selectedItems());
        UpdateGrid();
    });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { PickSound(false); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { PickSound(true); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(MessageList, &QTableView::clicked, this, [this] { MessageListClick(); });
    connect(MessageList, &QTableView::doubleClicked, this, [this] { MessageListDblClick(); });
    // The row's band and outline span all columns, so the whole view is redrawn when the current
    // cell moves.
    connect(MessageList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { MessageList->viewport()->update(); });

    // The live data QueryVisible consults.
    source.driverShown = [](int drno) { return FQivDespatch && FQivDespatch->DriverVisible(drno); };
    // These functions look at the global handlers on each call, so they give a plain "unknown"
    // while a handler does not exist and follow one that is made later.
    source.driver = [](int drno) -> const TdriverDetails * {
        return DriverListHandler ? DriverListHandler->GetDriverDetails(drno) : nullptr;
    };
    source.job = [](int book, int bday) -> const TListJob * {
        return JobListHandler ? JobListHandler->GetJob(book, bday) : nullptr;
    };
    // The bounds are tested before the table is read, and the highest area number is itself
    // allowed. A company or area outside them counts as not covered.
    source.channelCovers = [](int company, int area) {
        return company >= 0 && company < ChannelViewCompanies && area >= 0 && area <= ChannelViewMaxArea &&
               MyChannelServAreas[company][area];
    };
    source.now = [] { return ServerNow(); };
}

TFrameQueries::~TFrameQueries()
{
    // Must happen here, while the child widgets still exist: saving the settings reads them, and
    // the base class destroys them after this body.
    if (m_registered)
        QueriesDestroy();
}

const TCallbackRegister &TFrameQueries::Hooks()
{
    // Made once and handed out by reference. Each entry turns the plain object back into this
    // frame type before calling its method.
    static const TCallbackRegister hooks{
        .pCreate = [](QWidget *parent, QObject *o) { return HookFrame<TFrameQueries>(o)->QueriesCreate(parent); },
        .pDestroy = [](QObject *o) { return HookFrame<TFrameQueries>(o)->QueriesDestroy(); },
        .pKeypress = [](QObject *o, QChar &key, quint16 &fkey, Qt::KeyboardModifiers shift) {
            return HookFrame<TFrameQueries>(o)->QueriesKeypress(key, fkey, shift);
        },
        .pDrivAvailableRefresh = [](QObject *o, int) { return HookFrame<TFrameQueries>(o)->QueriesAvailableDriverRefresh(); },
    };
    return hooks;
}

void TFrameQueries::RegisterFrame()
{
    // QueriesCreate looks for this same element name to learn whether the layout already has a
    // queries frame.
    FrameRegistry.Register(QStringLiteral("queries"), &MakeWithHooks<TFrameQueries>);
}

// ---- Set-up and closing -----------------------------------------------------

bool TFrameQueries::QueriesCreate(QWidget *parent)
{
    parentForm = parent;
    // The open width is kept before the panel is closed, as SpeedButton2Click slides back to it. A
    // width of 0 keeps the value already held.
    optionsPanelWidth = OptionsPanel->width() > 0 ? OptionsPanel->width() : optionsPanelWidth;
    OptionsPanel->setFixedWidth(0);
    messagePanelHeight = MessagePanel->height() > 0 ? MessagePanel->height() : messagePanelHeight;
    // Height 0 is what ShowMessagePreviewClick takes for closed, so the first toggle after this
    // opens the preview.
    MessagePanel->setFixedHeight(0);
    CLBackground->setColour(clNone);
    CLText->setColour(clNone);
    mymessages.clear();
    DriverMessageAlert->clear();
    QueryAlert->clear();
    // A second call must not list the frame twice, or it would be rebuilt twice for each change.
    // The place in this list also decides whose alert sound is tried first.
    if (!Queries::QueriesFrames().contains(this))
        Queries::QueriesFrames().append(this);
    m_registered = true;
    // The main window subscribes "query" for a layout with a queries frame;
    // a floating window on a layout without one subscribes it through the
    // main window, once.
    if (FQivDespatch && !FQivDespatch->IsOnMainScreen(this) && SubscribedThrough() != FQivDespatch) {
        bool layoutHasQueries = false;
        for (QWidget *f : FQivDespatch->frameList)
            layoutHasQueries = layoutHasQueries || FrameElementOf(f) == QLatin1String("queries");
        if (!layoutHasQueries) {
            // Marked before the subscription is made, so that a second floating frame on the same
            // main window finds it done.
            SubscribedThrough() = FQivDespatch;
            FQivDespatch->SubscribeList(1, QStringLiteral("query"), &Queries::QueryListHandler, true);
        }
    }
    // ApplyGridColours and FontSizeChange read the option widgets, so the settings have to be in
    // them first.
    ReadSettings();
    ApplyTheme(this);
    ApplyGridColours();
    FontSizeChange();
    // The static handler gets the frame back through the second argument. QueriesDestroy must
    // remove the same pair, or events would reach a frame that is gone.
    if (DriverListHandler)
        DriverListHandler->AddDriverListHandler(&TFrameQueries::QueriesDriverListEvent, this);
    ScheduleUpdate->start();
    UpdateGrid();
    return true;
}

bool TFrameQueries::QueriesDestroy()
{
    // Both the closing hook and the destructor may come here; the flag makes the second call do
    // nothing, so the settings are written once at most.
    if (!m_registered)
        return true;
    m_registered = false;
    if (DriverListHandler)
        DriverListHandler->RemoveDriverListHandler(&TFrameQueries::QueriesDriverListEvent, this);
    if (ShouldSaveFrameSettings(this))
        WriteSettings();
    // From here on the pushed list no longer rebuilds this frame or restores its selection.
    Queries::QueriesFrames().removeAll(this);
    return true;
}

void TFrameQueries::ReadSettings()
{
    const TFrameSettingsReader reg(FrameSettingsKey(QStringLiteral("frmQuery"), objectName()));
    // Without saved settings the frame keeps the values that the constructor and QueriesCreate
    // gave it.
    if (!reg.Opened())
        return;
    if (auto v = reg.Text(QStringLiteral("wavMessageAlert"))) {
        DriverMessageAlert->setText(*v);
        // The edit shows the file and the field is what the alert plays, so both are filled.
        wavMessageAlert = *v;
    }
    if (auto v = reg.Text(QStringLiteral("wavQueryAlert"))) {
        QueryAlert->setText(*v);
        wavQueryAlert = *v;
    }
    // A size is used only when both numbers were saved.
    const auto w = reg.Int(QStringLiteral("width")), h = reg.Int(QStringLiteral("height"));
    if (w && h)
        MessageList->resize(*w, *h);
    reg.Restore(OptionFontSize, QStringLiteral("size"), QStringLiteral("queries.size"));
    const auto colour = [&](TColourBox *box, const char *name, const char *site) {
        reg.RestoreColour(QString::fromLatin1(name), site ? QString::fromLatin1(site) : QString(), box->colour(),
                          [box](TColor c) { box->setColour(c); });
    };
    colour(CLBackground, "bgcolor", nullptr);
    colour(CLText, "txtcolor", nullptr);
    reg.Restore(MyQueries, QStringLiteral("myqueries"), QStringLiteral("queries.myqueries"));
    reg.Restore(sortmostrecent, QStringLiteral("sortmostrecent"));
    reg.Restore(hideJobQueries, QStringLiteral("hidejobqueries"));
    reg.Restore(HideNonJobQueries, QStringLiteral("hidenonjobqueries"));
    colour(CLDespatch, "despatchcolour", "queries.despatchcolor");
    colour(CLBooking, "bookingcolour", "queries.bookingcolor");
    colour(CLDriver, "drivercolour", nullptr);
    reg.Restore(ShowMessagePreview, QStringLiteral("messagepreview"));
    reg.Restore(ShowPending, QStringLiteral("showpending"), QStringLiteral("queries.showpending"));
    // Entries are numbered from 0 without gaps, and the first missing number ends the list.
    // WriteSettings keeps to the same numbering.
    for (int i = 0;; ++i) {
        const auto text = reg.Text(QStringLiteral("excludeList%1").arg(i));
        if (!text)
            break;
        excludeList->addItem(*text);
    }
    // A column without a saved width keeps the one it has.
    for (int c = 0; c < Columns; ++c)
        if (auto width = reg.Int(QStringLiteral("col%1").arg(c)))
            MessageList->setColumnWidth(c, *width);
}

void TFrameQueries::WriteSettings()
{
    TFrameSettingsWriter reg(FrameSettingsKey(QStringLiteral("frmQuery"), objectName()));
    if (!reg.Opened())
        return;
    reg.Int(QStringLiteral("width"), MessageList->width());
    reg.Int(QStringLiteral("height"), MessageList->height());
    reg.Int(QStringLiteral("size"), OptionFontSize->value());
    reg.Int(QStringLiteral("bgcolor"), int(CLBackground->colour()));
    reg.Int(QStringLiteral("txtcolor"), int(CLText->colour()));
    reg.Int(QStringLiteral("despatchcolour"), int(CLDespatch->colour()));
    reg.Int(QStringLiteral("bookingcolour"), int(CLBooking->colour()));
    reg.Int(QStringLiteral("drivercolour"), int(CLDriver->colour()));
    reg.Bool(QStringLiteral("hidejobqueries"), hideJobQueries->isChecked());
    reg.Bool(QStringLiteral("hidenonjobqueries"), HideNonJobQueries->isChecked());
    reg.Text(QStringLiteral("wavQueryAlert"), QueryAlert->text());
    reg.Text(QStringLiteral("wavMessageAlert"), DriverMessageAlert->text());
    reg.Bool(QStringLiteral("myqueries"), MyQueries->isChecked());
    reg.Bool(QStringLiteral("sortmostrecent"), sortmostrecent->isChecked());
    reg.Bool(QStringLiteral("showpending"), ShowPending->isChecked());
    reg.Bool(QStringLiteral("messagepreview"), ShowMessagePreview->isChecked());
    // The old entries go first. If five were saved and three remain, numbers 3 and 4 would
    // otherwise come back at the next reading. The loop ends at the first number that cannot be
    // deleted.
    for (int i = 0; reg.Delete(QStringLiteral("excludeList%1").arg(i)); ++i) {
    }
    for (int i = 0; i < excludeList->count(); ++i)
        reg.Text(QStringLiteral("excludeList%1").arg(i), excludeList->item(i)->text());
    for (int c = 0; c < Columns; ++c)
        reg.Int(QStringLiteral("col%1").arg(c), MessageList->columnWidth(c));
}

// ---- Grid --------------------------------------------------------------------

void TFrameQueries::ShowRows()
{
    // Read before the reset, which clears the view's current index.
    const int current = CurrentRow();
    m_model->Reset();
    // With no rows there is nothing to measure or select, and the current row stays 0.
    if (mymessages.empty())
        return;
    FitContents();
    // Keeps the position where the query is not known yet: row 9 with six rows left becomes row 6.
    // The list handler then corrects it by the query's id.
    if (current >= 1)
        SetCurrentRow(std::min(current, int(mymessages.size())));
}

int TFrameQueries::CurrentRow() const
{
    // The view counts from 0 and has no heading row, hence the + 1; without a current cell the
    // answer is 0.
    const QModelIndex i = MessageList->currentIndex();
    return i.isValid() ? i.row() + 1 : 0;
}

void TFrameQueries::SetCurrentRow(int row)
{
    // Any number outside the shown rows, 0 included, clears the selection.
    if (row >= 1 && row <= int(mymessages.size()))
        MessageList->setCurrentIndex(m_model->index(row - 1, 0));
    else
        MessageList->setCurrentIndex(QModelIndex());
}

bool TFrameQueries::SortMostRecentFirst() const
{
    return sortmostrecent->isChecked();
}

bool TFrameQueries::GridIsActive() const
{
    // Focus decides more than the colour of the selected row: a click moves the main window's
    // driver and job, and the S key works, only while the grid has it.
    return MessageList->hasFocus();
}

void TFrameQueries::Redraw()
{
    // For changes of colour or font. The rows are neither filtered nor sorted again, and the
    // selection stays.
    m_model->Repaint();
    MessageList->viewport()->update();
}

void TFrameQueries::ApplyGridColours()
{
    // RowBackground and RowText start from this palette, so a chosen colour reaches every row that
    // no destination colour or highlight text overrides.
    QPalette p = MessageList->palette();
    const TColor bg = CLBackground->colour(), fg = CLText->colour();
    p.setColor(QPalette::Base, bg != clNone ? ColorToQColor(bg) : ThemeColour(ThemeTagGrid));
    p.setColor(QPalette::Text, fg != clNone ? ColorToQColor(fg) : ThemeColour(ThemeTagGrid + 1));
    MessageList->setPalette(p);
    Redraw();
}

void TFrameQueries::FontSizeChange()
{
    // The font is set first because the fitting below measures texts in it.
    SetGridFontSize(MessageList, OptionFontSize->value());
    FitHeadings();
    FitContents();
    Redraw();
}

void TFrameQueries::FitHeadings()
{
    // A column is never narrower than its heading in the grid's font.
    const QFontMetrics fm(MessageList->horizontalHeader()->font());
    // Widths only grow here: going back to a smaller font leaves the columns as wide as they are.
    // A heading of 40 pixels asks for at least 56.
    for (int c = 0; c < Columns; ++c)
        MessageList->setColumnWidth(
            c, std::max(MessageList->columnWidth(c), fm.horizontalAdvance(QString::fromLatin1(QueryHeaders[c])) + 16));
}

void TFrameQueries::FitContents()
{
    // What the row painter leaves of a cell for its text: 4 pixels before
    // it and 2 after.
    constexpr int Margins = 6;
    // The text's whole width, its fraction of a pixel included: the painter
    // shortens a text wider than its room by any part of a pixel.
    const QFontMetricsF fm(MessageList->font());
    const auto width = [&](const QString &text) { return int(std::ceil(fm.horizontalAdvance(text))); };
    // Only the widest texts are measured whole: the job with the highest
    // number (digits are alike wide) and the longest own number. A sender
    // (at most ten characters of the code page) is summed from its
    // characters' advances, each measured once, and the party it writes to.
    std::array<qreal, 256> advance;
    // -1 marks a character not measured yet; 0 would not do, since a character can really have no
    // width.
    advance.fill(-1);
    const auto charWidth = [&](QChar c) {
        // Characters beyond the table are measured each time, which also keeps the index within
        // its 256 places.
        if (c.unicode() > 255)
            return fm.horizontalAdvance(c);
        qreal &a = advance[c.unicode()];
        if (a < 0)
            a = fm.horizontalAdvance(c);
        return a;
    };
    const qreal toDriver = fm.horizontalAdvance(QStringLiteral(">Driver"));
    const qreal toBookings = fm.horizontalAdvance(QStringLiteral(">Bookings"));
    const TQuery *highest = nullptr, *longestOwn = nullptr, *widestSender = nullptr;
    qreal sender = 0;
    for (int r = 1; r <= int(mymessages.size()); ++r) {
        const TQuery *q = QueryAt(r);
        // Follows the choice MessageGetText makes for the job number column. If the two differed,
        // the column would be fitted to texts that it does not show.
        if (PrefShowOwnNo && !q->userno.isEmpty()) {
            if (!longestOwn || q->userno.length() > longestOwn->userno.length())
                longestOwn = q;
        } else if (q->jobno != 0 && (!highest || q->jobno > highest->jobno)) {
            highest = q;
        }
        // Destinations 0 and 1 have a party added to the sender's text, so its width counts as
        // well. With other destinations the sender stands alone.
        qreal w = q->destination == 0 ? toDriver : q->destination == 1 ? toBookings : 0;
        for (const QChar c : q->fromoptr.str())
            w += charWidth(c);
        if (w > sender) {
            sender = w;
            widestSender = q;
        }
    }
    int job = 0;
    // Either may be null, for instance when no shown query has a job; with both null the column
    // keeps its width.
    for (const TQuery *q : {highest, longestOwn})
        if (q)
            job = std::max(job, width(MessageGetText(2, q)));
    // The widest sender measured whole too; a pixel more for the kerning
    // its characters' sum leaves out.
    const int from = widestSender ? std::max(width(MessageGetText(1, widestSender)), int(std::ceil(sender))) + 1 : 0;
    // A job number cut short ("100...") names no job: its column always
    // shows the widest whole.
    if (job + Margins > MessageList->columnWidth(2))
        MessageList->setColumnWidth(2, job + Margins);
    // The senders ("sarah>Driver") as whole as the room allows: the message
    // keeps at least a quarter of the grid's width in view (its whole text
    // shows in the preview and the cell's tip). The sender's column
    // takes its room afresh each time from the width it was given (by design,
    // or by the despatcher), so a job number widened since takes it back.
    const int given = MessageList->columnWidth(1) - senderRoomTaken;
    // The grid's width as its rows show it with the scroll bar beside them
    // (the bar comes and goes with the rows: the room does not).
    const int room = MessageList->contentsRect().width() - MessageList->verticalScrollBar()->sizeHint().width();
    // The time, job number and driver number columns take their width first; the message column is
    // left out because the sender may borrow from it.
    int others = 0;
    for (int c = 0; c < Columns - 1; ++c)
        if (c != 1)
            others += MessageList->columnWidth(c);
    // With 800 pixels of room, 151 in the other columns and 39 given, 800 - 200 - 151 - 39 leaves
    // 410 to spare, so a sender needing 96 gets 96. With a room of 300 only 35 are spare and it
    // gets 74. The column is not made narrower than it was given.
    const int spare = std::max(0, room - room / 4 - others - given);
    const int shown = std::max(given, std::min(from + Margins, given + spare));
    // Remembered so that the next fitting starts from the given width again: 96 shown less 57
    // taken is 39. Without it the column would keep what it once borrowed.
    senderRoomTaken = shown - given;
    if (shown != MessageList->columnWidth(1)) {
        // Tells the resize handler that this change is not the despatcher's; it would set
        // senderRoomTaken back to 0 otherwise.
        fittingSender = true;
        MessageList->setColumnWidth(1, shown);
        fittingSender = false;
    }
}

bool TFrameQueries::QueriesAvailableDriverRefresh()
{
    // With "Show Only my queries" the filter asks which drivers are shown, so a change there may
    // bring in or drop queries.
    UpdateGrid();
    return false;
}

bool TFrameQueries::QueriesDriverListEvent(void *obj, TdriverDetails *, bool latlongchanged)
{
    auto *f = static_cast<TFrameQueries *>(obj);
    // A mere change of position cannot alter what is shown and is passed over. A running timer is
    // left alone because starting it again would begin the half second anew, and a steady stream
    // of events could put the rebuild off without end.
    if (!latlongchanged && !f->ScheduleUpdate->isActive())
        f->ScheduleUpdate->start();
    return false;
}

// ---- Visibility, cells, colours ----------------------------------------------

bool TFrameQueries::QueryVisible(const TQuery &q) const
{
    // The option filters come first and can only hide. What passes them is shown unless MyQueries
    // is ticked; the driver and the job are looked up only then.
    if (hideJobQueries->isChecked() && q.jobno > 0)
        return false;
    // Negative job numbers count as no job here. With both job filters ticked nothing is left to
    // show.
    if (HideNonJobQueries->isChecked() && q.jobno <= 0)
        return false;
    // Destination 2 is the despatcher's side, so any other one is a query still waiting for
    // somebody else.
    if (!ShowPending->isChecked() && q.destination != 2)
        return false;
    // One entry found anywhere in the text is enough, in capitals or not.
    for (int i = 0; i < excludeList->count(); ++i)
        if (q.data.contains(excludeList->item(i)->text(), Qt::CaseInsensitive))
            return false;
    if (!MyQueries->isChecked())
        return true;
    // A driver that is not known counts as not logged off; where that matters, known() is asked
    // separately.
    const auto loggedOff = [this](int drno) {
        const TdriverDetails *d = source.driver ? source.driver(drno) : nullptr;
        return d && d->drloggedon == 4;
    };
    const auto known = [this](int drno) { return source.driver && source.driver(drno); };
    const auto shown = [this](int drno) { return source.driverShown && source.driverShown(drno); };
    if (q.jobno == 0) {
        // Without a job the driver decides. A message that names no driver, or one who has logged
        // off, is shown to everybody, so that it is not lost between despatchers.
        if (q.dno <= 0)
            return true;
        if (shown(q.dno))
            return true;
        return loggedOff(q.dno);
    }
    // A job that the list does not hold gives nothing to judge by, so its query stays visible.
    const TListJob *j = source.job ? source.job(q.jobno, q.date) : nullptr;
    if (!j)
        return true;
    if (j->time_c > 0) {
        const TDateTime now = source.now ? source.now() : ServerNow();
        // Times are in days, so the difference is turned into milliseconds and rounded, which
        // keeps a tiny error in the fraction from costing a minute. The division then drops
        // seconds: 30 minutes 59 seconds is 1859000 ms and gives 30.
        const qint64 minutes = std::llround((now - j->time_c) * 86400000.0) / 60000;
        // Past the half hour the job's driver can settle it at once: unknown or logged off shows
        // the query, not among the shown drivers hides it. A shown driver goes on to the tests
        // below.
        if (minutes > 30) {
            if (!known(j->drno) || loggedOff(j->drno))
                return true;
            if (!shown(j->drno))
                return false;
        }
    }
    // From here the driver decides for such a job, and the channels are not consulted.
    if (j->time_a > 0)
        return loggedOff(j->drno) || shown(j->drno);
    // The last resort for a job that the driver tests did not settle: its company and area must be
    // covered by this console's channels.
    return source.channelCovers && source.channelCovers(j->company, j->sa);
}

QString TFrameQueries::MessageGetText(int column, const TQuery *q)
{
    if (!q)
        return {};
    switch (column) {
    case 0:
        return ListTimeText(q->time);
    case 1:
        if (q->destination == 0)
            return q->fromoptr.str() + QStringLiteral(">Driver");
        if (q->destination == 1)
            return q->fromoptr.str() + QStringLiteral(">Bookings");
        return q->fromoptr.str();
    case 2:
        // Job number 0 leaves the cell empty. The own number replaces the job number only in the
        // text; clicks and requests still use jobno.
        if (q->jobno == 0)
            return {};
        if (PrefShowOwnNo && !q->userno.isEmpty())
            return q->userno.str();
        return QString::number(q->jobno);
    case 3:
        return q->drno.str();
    case 4:
        // The claim stands in front of the text in the grid and its tip only. The preview takes
        // the query's data directly and shows it without the claim.
        if (!q->claimed.trimmed().isEmpty())
            return QStringLiteral("Claimed by: ") + q->claimed.trimmed() + QStringLiteral("... ") + q->data;
        return q->data;
    default:
        return {};
    }
}

namespace {

// The first of the three query texts (PrefQueryText 1..3) a query's data
// holds, case-sensitively; 0 for none, or when the first text is unset.
int MatchedQueryText(const QString &data)
{
    if (PrefQueryText[1].trimmed().isEmpty())
        return 0;
    // The lowest number wins: a text holding the second and the third query text takes the colours
    // of the second.
    for (int i = 1; i <= 3; ++i) {
        const QString t = PrefQueryText[i].trimmed();
        if (!t.isEmpty() && data.contains(t, Qt::CaseSensitive))
            return i;
    }
    return 0;
}

} // namespace

// The background and the text colour use the same match, so a highlighted row gets both from one
// entry; without a match the colour passed in comes back.
TColor TFrameQueries::GetQueryBGColor(const QString &data, TColor chosen)
{
    const int i = MatchedQueryText(data);
    return i ? PrefQueryBG[i] : chosen;
}

TColor TFrameQueries::GetQueryFGColor(const QString &data, TColor chosen)
{
    const int i = MatchedQueryText(data);
    return i ? PrefQueryFG[i] : chosen;
}

TColor TFrameQueries::RowBackground(const TQuery &q) const
{
    const QColor base = MessageList->palette().color(QPalette::Base);
    // A TColor keeps red in its lowest byte. Red 61, green 150, blue 255 become 0x00FF963D.
    TColor c = TColor(base.red() | (base.green() << 8) | (base.blue() << 16));
    const TColourBox *box = q.destination == 2 ? CLDespatch : q.destination == 0 ? CLDriver
                                                          : q.destination == 1 ? CLBooking : nullptr;
    // Colours are laid over each other: the grid's own, then the destination's if one was chosen,
    // then that of a highlight text found in the message.
    if (box && box->colour() != clNone)
        c = box->colour();
    return GetQueryBGColor(q.data, c);
}

TColor TFrameQueries::RowText(const TQuery &q) const
{
    // Destinations have no text colour of their own, so only a highlight text changes what the
    // grid's palette gives.
    const QColor text = MessageList->palette().color(QPalette::Text);
    return GetQueryFGColor(q.data, TColor(text.red() | (text.green() << 8) | (text.blue() << 16)));
}

// ---- Clicks and keys ---------------------------------------------------------

int TFrameQueries::QueryDriver(const TQuery &q)
{
    if (!DriverListHandler)
        return 0;
    // The sender goes before the driver number field: a query sent by a driver leads to that
    // driver. The result 0 means none, and callers act only on numbers above 0.
    if (StartsDrv(q.fromoptr))
        return DriverListHandler->GetDriverNumber(q.fromoptr.str().mid(4));
    if (!q.drno.isEmpty())
        return DriverListHandler->GetDriverNumber(q.drno.str());
    return 0;
}

void TFrameQueries::MessageListClick()
{
    const TQuery *row = QueryAt(CurrentRow());
    if (!row) {
        Memo1->clear();
        return;
    }
    TQuery q;
    {
        // Works on a copy from here on, because selecting a driver and showing a job reach into
        // the main window, and the row may change meanwhile.
        QMutexLocker lock(&FCriticalSection);
        q.Assign(*row);
    }
    Memo1->setPlainText(q.data);
    // Only the main window's own grid, while it is the active control.
    if (!GridIsActive() || !FQivDespatch || !FQivDespatch->IsOnMainDespatchScreen(this))
        return;
    if (const int drv = QueryDriver(q); drv > 0)
        FQivDespatch->SelectDriver(drv);
    // The job is asked for by number and date together, and only for queries that have one.
    if (q.jobno > 0)
        FQivDespatch->ShowJob(q.jobno, q.date, false, false);
}

void TFrameQueries::MessageListDblClick()
{
    const TQuery *row = QueryAt(CurrentRow());
    if (!row)
        return;
    // The dialogs pump events: they work on a copy, the frame deletes by id.
    TQuery q;
    q.Assign(*row);
    const QPoint pt = MessageList->mapToGlobal(QPoint(0, 0));
    // The frame can be closed while a dialog is open. The pointer is then null, and DeleteQuery is
    // not called on a frame that is gone.
    QPointer<TFrameQueries> self(this);
    if (q.flgDriverRequest) {
        // Deleted only once answered: a closed box leaves it for another despatcher.
        const int answer = ScreenServices.ShowAcceptRejectForQuery(q, pt, QStringLiteral("Driver Requests Log Off"));
        if (self && answer != TScreenServices::arClosed)
            DeleteQuery(q.id);
        return;
    }
    // The order of these cases matters: the two flags are looked at before the text and the
    // sender, so a flagged query does not reach the general windows below.
    if (q.flgNotify) {
        if (ScreenServices.ShowQueryHandleNotify(pt.x(), pt.y(), q) && self)
            DeleteQuery(q.id);
        return;
    }
    const bool fromDriver = StartsDrv(q.fromoptr);
    // The 12 characters are the length of "Unit Status:", so the text must begin with it.
    if (q.jobno == 0 && fromDriver && q.data.left(12).compare(QLatin1String("Unit Status:"), Qt::CaseInsensitive) == 0) {
        // By the display text, so a display number that is not a number works.
        if (ScreenServices.ShowMobileInfo(0, q.fromoptr.str().mid(4).trimmed(), q.data) && self)
            DeleteQuery(q.id);
        return;
    }
    // Anything about a job or from someone other than a driver goes to the query window, and
    // nothing is deleted here afterwards.
    if (q.jobno != 0 || !fromDriver) {
        ScreenServices.ShowQueryHandler(pt.x(), pt.y(), q);
        return;
    }
    const QString shown = q.fromoptr.str().mid(4).trimmed();
    bool ok = false;
    int drv = shown.toInt(&ok);
    if (!ok)
        drv = 0;
    // The driver list's answer replaces the number read from the text, since what is displayed
    // need not be the driver's real number. If "12" is listed as driver 312, 312 is used; if it is
    // not listed, 12 stays.
    if (DriverListHandler)
        if (const int d = DriverListHandler->GetDriverNumber(shown); d > 0)
            drv = d;
    // A blank message is handed over as a dot, which sets it apart from the empty text that
    // QueriesKeypress passes for a new message.
    const QString text = q.data.trimmed().isEmpty() ? QStringLiteral(".") : q.data;
    if (ScreenServices.ShowMessageDriver(drv, text, q.blobid) && self)
        DeleteQuery(q.id);
}

void TFrameQueries::DeleteQuery(int id)
{
    // Leaves the grid as it is: the row goes when the server pushes the change, and a refusal is
    // shown to the despatcher while the row stays.
    TDCRequest r("query", QStringLiteral("handlequery"));
    r.Add("book", 0).Add("bday", 0).Add("status", 1).Add("fromoptr", OperatorName).Add("tooptr", QString())
        .Add("id", id).Add("raised", 2).Add("destination", 3)
        .Add("msg", QStringLiteral("**** DELETED BY %1 ****").arg(OperatorName));
    r.Send();
    ReportQueryReply(r);
}

void TFrameQueries::MessageListKeyUp(int key)
{
    if (key != Qt::Key_Delete || PrefDisableQueryDelete)
        return;
    const TQuery *row = QueryAt(CurrentRow());
    if (!row)
        return;
    // Copied before any message box opens, as the list may change while one is on the screen.
    const TQuery q = *row;
    // These restrictions hold for today's queries only, by the server's date; an older one can be
    // deleted whatever its state. Button1Click is stricter and leaves out all of today's.
    if (PrefRestrictDeletes && DateOf(q.time) == DateOf(ServerNow())) {
        if ((q.raised == 2 && q.destination == 2 && q.subid == 0) || (q.raised == 1 && q.subid == 0)) {
            ShowErrorMessage(QStringLiteral("You cannot delete this query, must be replied to."));
            return;
        }
        if (q.destination == 1) {
            ShowErrorMessage(QStringLiteral("You cannot delete this query, it's not for you"));
            return;
        }
    }
    DeleteQuery(q.id);
}

void TFrameQueries::Button1Click()
{
    if (PrefDisableQueryDelete || mymessages.empty())
        return;
    std::vector<int> ids;
    const TDateTime today = DateOf(ServerNow());
    // Goes through the shown rows alone, so a query hidden by a filter is not deleted. With
    // PrefRestrictDeletes today's queries are left out, and older ones as well when they still
    // need a reply or have destination 1.
    for (const TQueryPtr &q : mymessages) {
        if (PrefRestrictDeletes &&
            (DateOf(q->time) == today || (q->raised == 2 && q->destination == 2 && q->subid == 0) ||
             (q->raised == 1 && q->subid == 0) || q->destination == 1))
            continue;
        ids.push_back(q->id);
    }
    // When every row was left out, no request is sent.
    if (ids.empty())
        return;
    TDCRequest r("query", QStringLiteral("handlequery"));
    for (size_t i = 0; i < ids.size(); ++i) {
        // The request is made with its first section open, so a new one is begun from the second
        // id on: three ids give three sections in one request.
        if (i > 0)
            r.Element("query", QStringLiteral("handlequery"));
        r.Add("book", 0).Add("bday", 0).Add("status", 1).Add("fromoptr", OperatorName).Add("tooptr", QString())
            .Add("id", ids[i]).Add("raised", 2).Add("destination", 3)
            .Add("msg", QStringLiteral("**** DELETED BY %1 ****").arg(OperatorName));
    }
    // Every deletion judged, though no answer is read: one the server
    // refused is said (the list keeps what the server pushes).
    r.Send();
    ReportQueryReply(r, TReplyContract::RefusalOnly);
}

bool TFrameQueries::QueriesKeypress(QChar key, quint16 fkey, Qt::KeyboardModifiers shift)
{
    // While one of these fields is being typed in, the keys belong to it; an S would otherwise not
    // reach the text.
    for (QWidget *edit : {static_cast<QWidget *>(addexclude), static_cast<QWidget *>(DriverMessageAlert),
                          static_cast<QWidget *>(QueryAlert)})
        if (edit->hasFocus())
            return false;
    if ((key == QLatin1Char('S') || key == QLatin1Char('s')) && MessageList->hasFocus()) {
        const TQuery *row = QueryAt(CurrentRow());
        if (!row)
            return false;
        // The driver is found as for a click, from the sender or the driver number. Without one
        // the key is left to others.
        const int drv = QueryDriver(*row);
        if (drv <= 0)
            return false;
        ScreenServices.ShowMessageDriver(drv, QString(), 0);
        return true;
    }
    // Only Shift, Ctrl and Alt are compared, so another modifier such as the keypad's does not get
    // in the way, while Ctrl together with Shift or Alt does not count.
    const bool ctrlOnly = (shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == Qt::ControlModifier;
    if (key.isNull() && ctrlOnly && (fkey == 'R' || fkey == 'r'))
        return true;
    if (key.isNull() && ctrlOnly && (fkey == 'H' || fkey == 'h')) {
        const int r = CurrentRow();
        if (r == 0 || r > int(Queries::AllQueries().size()))
            Memo1->clear();
        return true;
    }
    return false;
}

// ---- Options -----------------------------------------------------------------

namespace {

// Opens or closes a panel in steps of 40 pixels, letting the window redraw.
void Slide(const std::function<int()> &get, const std::function<void(int)> &set, int target)
{
    int v = get();
    while (v != target) {
        // Each step stops at the target: from 0 to 172 the sizes are 40, 80, 120, 160 and 172. The
        // size is counted in v and not read back, so the loop ends even if an event changes the
        // panel.
        v = v < target ? std::min(v + 40, target) : std::max(v - 40, target);
        set(v);
        // Other handlers can run here, so callers should have nothing half done when they start a
        // slide.
        RunPendingEvents();
    }
    set(target);
}

} // namespace

void TFrameQueries::SpeedButton2Click()
{
    // Any width above 0 counts as open, so a click closes a panel that is only partly open.
    const int target = OptionsPanel->width() != 0 ? 0 : optionsPanelWidth;
    Slide([this] { return OptionsPanel->width(); }, [this](int w) { OptionsPanel->setFixedWidth(w); }, target);
}

void TFrameQueries::ShowMessagePreviewClick()
{
    // The panel's height decides and not the tick, so each toggle turns the preview to its other
    // state.
    const int target = MessagePanel->height() == 0 ? messagePanelHeight : 0;
    Slide([this] { return MessagePanel->height(); }, [this](int h) { MessagePanel->setFixedHeight(h); }, target);
}

void TFrameQueries::PickSound(bool queryAlert)
{
    QLineEdit *edit = queryAlert ? QueryAlert : DriverMessageAlert;
    // The chooser starts in the folder of the present file. Cancelling it leaves the edit and the
    // alert as they were.
    QString file = edit->text();
    const QString folder = file.isEmpty() ? QString() : QFileInfo(file).absolutePath();
    if (!PromptOpenFile(QStringLiteral("Select a sound file"), file, folder, QStringLiteral("Wave Files (*.wav)")))
        return;
    (queryAlert ? wavQueryAlert : wavMessageAlert) = file;
    // The edit is what WriteSettings saves. An alert that cannot be played empties the field but
    // not the edit, so the choice is still there at the next start.
    edit->setText(file);
    // Played at once as a trial. A file that fails is reported but stays chosen.
    if (!PlayMediaFile(file))
        ShowErrorMessage(QStringLiteral("The sound file \"%1\" could not be played.").arg(file));
}

bool TFrameQueries::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == MessageList && event->type() == QEvent::KeyRelease) {
        auto *k = static_cast<QKeyEvent *>(event);
        // A key held down sends repeated releases; without this test a held Delete would ask for
        // one query after another.
        if (!k->isAutoRepeat())
            MessageListKeyUp(k->key());
    }
    // The selected row is blue only while the grid has the focus, so both gaining and losing it
    // need a redraw.
    if (watched == MessageList && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        MessageList->viewport()->update();
    // The event is looked at and not used up, so the grid still handles its keys and focus as
    // usual.
    return QFrame::eventFilter(watched, event);
}

void TFrameQueries::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // Only the side below 10 is changed: 5 by 300 becomes 12 by 300. As 12 is above the limit, the
    // resize event this causes does not lead to another.
    if (height() < 10 || width() < 10)
        resize(width() < 10 ? 12 : width(), height() < 10 ? 12 : height());
}
