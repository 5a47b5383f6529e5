/*
 * Builds the driver list frame and connects its controls. The frame's `drivers` entries are the
 * one source for the tile grid and the row table: their models keep no copy but read the frame at
 * every request, and clicks are turned back into positions in `drivers`. Option changes end in one
 * of the refresh methods, and timers drive the periodic work. The painted buttons fit their own
 * captions and keep their tool tips in step with what they show. The heading's caption is hidden
 * when the buttons beside it leave too little room.
 */
#include "frames/drivers/TFrameDriverList.h"
#include "frames/drivers/TFrameDriverListHelpers.h"

#include <QRegularExpression>
#include <QStyle>
#include <QStyleOption>

// Static, so one value is shared by every instance of the frame.
bool TFrameDriverList::VacantFirstOrder = false;

// ---- button --------------------------------------------------------------

TDriverButton::TDriverButton(QWidget *parent) : QAbstractButton(parent)
{
    // Without tracking, Qt sends move events only while a mouse button is held down.
    setMouseTracking(true);
}

// Both the painting and the measuring in ShownCaption take their font from here, so a caption is
// judged cut by the same font it is drawn in.
QFont TDriverButton::CaptionFont() const
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(fontSize);
    f.setBold(bold);
    return f;
}

QRect TDriverButton::CaptionRect() const
{
    const QRect r = rect();
    int x = 3;
    // The icon's side is the smaller of 16 and the height less 4, the same sum as in paintEvent;
    // change both together or the caption will overlap the icon. A button 100 wide and 18 high
    // with an icon has a side of 14, so the caption starts at 23 and is 75 wide.
    if (glyph >= 0)
        x += qMin(16, r.height() - 4) + 6;
    return QRect(x, 0, r.width() - x - 2, r.height());
}

QString TDriverButton::ShownCaption(bool *cut) const
{
    return FittedButtonCaption(text(), QFontMetrics(CaptionFont()), CaptionRect().width(), cut);
}

// The hint is kept apart from the tool tip because paintEvent rebuilds the tip from it. Setting
// the tip here as well makes the new hint available before the next paint.
void TDriverButton::SetHint(const QString &hint)
{
    m_hint = hint;
    setToolTip(hint);
}

void TDriverButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = rect();
    // An invalid colour means none was set, and the palette's is used instead. The outline is
    // derived from the face, so it stays visible on any colour but the very darkest.
    p.fillRect(r, face.isValid() ? face : palette().color(QPalette::Button));
    p.setPen(face.isValid() ? face.darker(140) : palette().color(QPalette::Mid));
    // A one-pixel pen draws the right and bottom edges just outside the rectangle given, so it is
    // shrunk by one to keep them on the button.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    if (glyph >= 0) {
        const int sz = qMin(16, r.height() - 4);
        TFrameDriverList::DriverIcon(twoColourIcons, glyph).paint(&p, QRect(3, (r.height() - sz) / 2, sz, sz));
    }
    p.setFont(CaptionFont());
    p.setPen(textColour.isValid() ? textColour : palette().color(QPalette::ButtonText));
    bool cut = false;
    p.drawText(CaptionRect(), Qt::AlignLeft | Qt::AlignVCenter, ShownCaption(&cut));
    // Painted after every change of its caption, font or size: the tool tip
    // follows what the button shows. It holds the hint the despatcher asked
    // for and, while the caption is cut, the caption whole.
    QStringList tip;
    if (!m_hint.isEmpty())
        tip << m_hint;
    // A caption of several lines is added line by line, with padding and repeated blanks removed
    // from each.
    if (cut)
        for (const QString &line : text().split(QRegularExpression(QStringLiteral("[\r\n]"))))
            tip << line.simplified();
    const QString whole = tip.join(QLatin1Char('\n'));
    // Compared first, since setting a tool tip sends the widget a change event and this code runs
    // at every paint.
    if (toolTip() != whole)
        setToolTip(whole);
}

// ---- models --------------------------------------------------------------

TDriverTileModel::TDriverTileModel(TFrameDriverList *frame) : QAbstractTableModel(frame), m_frame(frame) {}
TDriverRowModel::TDriverRowModel(TFrameDriverList *frame) : QAbstractTableModel(frame), m_frame(frame) {}

// A flat table has no child rows, so a valid parent gets 0, as in the three counts below.
int TDriverTileModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : rows; }
int TDriverTileModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : cols; }
QVariant TDriverTileModel::data(const QModelIndex &index, int role) const
{
    // Entries fill the grid row by row: with 5 columns, row 2 and column 3 is entry 13. The last
    // row may reach past the end of `drivers`; those cells, and entries without a driver, come out
    // empty.
    const int entry = index.row() * cols + index.column();
    if (role == Qt::DisplayRole && entry < int(m_frame->drivers.size()) && m_frame->drivers[entry]->drv)
        return m_frame->drivers[entry]->drv->despno.str();
    return QVariant();
}

int TDriverRowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_frame->drivers.size());
}
int TDriverRowModel::columnCount(const QModelIndex &parent) const
{
    // The last entry of activecolumns is not shown as a column: six entries give five columns. The
    // list therefore needs at least one entry whenever the view asks.
    return parent.isValid() ? 0 : int(m_frame->activecolumns.size()) - 1;
}
QVariant TDriverRowModel::headerData(int section, Qt::Orientation o, int role) const
{
    // The range check goes by columnCount, so the last entry of activecolumns never supplies a
    // heading.
    if (o != Qt::Horizontal || section < 0 || section >= columnCount())
        return QVariant();
    if (role == Qt::DisplayRole)
        return m_frame->activecolumns[section].caption;
    if (role == Qt::ForegroundRole)
        return ThemeHeaderFontColour(77);
    return QVariant();
}
QVariant TDriverRowModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    // Checked against the frame's list as it is now, not against what the view last counted, so an
    // outdated index gives an empty cell instead of a read past the end.
    if (row < 0 || row >= int(m_frame->drivers.size()) || index.column() >= columnCount())
        return QVariant();
    const TdriverDetails *d = m_frame->drivers[row]->drv;
    if (!d)
        return QVariant();
    const int id = m_frame->activecolumns[index.column()].id;
    switch (role) {
    case Qt::DisplayRole:
        // The pay button's state is read at each request, so toggling it changes the text only
        // once the view asks again; that is why its handler refreshes the list.
        return DriverListCellText(id, *d, m_frame->CountersOf(*d), m_frame->hidePayInfo->isChecked());
    case Qt::BackgroundRole:
    case Qt::ForegroundRole:
    // The background, ink and bold flag come from one style so that they agree. The style,
    // including the compliance check, is worked out afresh for each role of each cell, so anything
    // added to it runs very often during painting.
    case Qt::UserRole + 1: {
        const TDriverCellStyle s = ListCellStyle(*d, row == m_frame->selected, m_frame->ColourOptions(), d->CheckCompliance(),
                                           m_frame->DriverList->palette().color(QPalette::Base));
        if (role == Qt::BackgroundRole)
            return s.brush;
        if (role == Qt::ForegroundRole)
            return LegibleVariant(s.brush, s.font);   // the ink the list draws
        return s.bold;
    }
    // Marks the column with id 0, the same one that gets the driver's icon below.
    case Qt::UserRole + 2:
        return id == 0;
    case Qt::DecorationRole:
        if (id == 0)
            return TFrameDriverList::DriverIcon(false, m_frame->GetImageIndexFromDriver(false, *d));
        return QVariant();
    default:
        return QVariant();
    }
}

// ---- frame ---------------------------------------------------------------

TFrameDriverList::TFrameDriverList(QWidget *owner) : QFrame(owner), vacant(std::make_unique<TVacantCars>())
{
    // The widgets must exist before the vacant cars are set up. The `vacant` object is already
    // made by the initialiser list, so the timer handler that uses it can never find it null.
    BuildComponents();
    SetUpVacantCars();
}

TFrameDriverList::~TFrameDriverList()
{
    // Closing may already have been done explicitly; the flag keeps it from running a second time
    // here.
    if (!closed)
        CloseDriverListFrame();
}

// Lays out the heading above a row holding, from left to right, the driver selection, the options,
// the three views and the vacant cars. Signals are connected last, so the starting values given to
// the controls while they are built set off no refresh.
void TFrameDriverList::BuildComponents()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(5, 5, 5, 5);
    outer->setSpacing(0);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(28);
    auto *head = new QHBoxLayout(Panel1);
    head->setContentsMargins(2, 1, 2, 1);
    SpeedButton2 = new QToolButton(Panel1);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setText(QStringLiteral("..."));
    SpeedButton2->setCheckable(true);
    head->addWidget(SpeedButton2);
    LMDSpeedButton1 = new QToolButton(Panel1);
    LMDSpeedButton1->setObjectName(QStringLiteral("LMDSpeedButton1"));
    LMDSpeedButton1->setToolTip(QStringLiteral("Display/Hide Driver Selection"));
    LMDSpeedButton1->setText(QStringLiteral("+"));
    LMDSpeedButton1->setCheckable(true);
    head->addWidget(LMDSpeedButton1);
    hidePayInfo = new QToolButton(Panel1);
    hidePayInfo->setObjectName(QStringLiteral("hidePayInfo"));
    hidePayInfo->setToolTip(QStringLiteral("Hide Pay information in driver grid"));
    hidePayInfo->setText(QStringLiteral("$"));
    hidePayInfo->setCheckable(true);
    head->addWidget(hidePayInfo);
    auto *caption = new TPanelCaption(QStringLiteral("               Driver List"), Panel1);
    HeadingCaption = caption;
    QFont cf = caption->font();
    cf.setBold(true);
    caption->setFont(cf);
    // With its size hint ignored the caption can be squeezed to nothing, so it never pushes the
    // buttons out of the heading. FitHeadingCaption then decides whether it is shown at all.
    caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    head->addWidget(caption, 1);
    // Holds the buttons at the right while the caption gives way to them.
    head->addStretch(0);
    LMDButton2 = new QPushButton(QStringLiteral("Copy"), Panel1);
    LMDButton2->setObjectName(QStringLiteral("LMDButton2"));
    LMDButton1 = new QPushButton(QStringLiteral("Move"), Panel1);
    LMDButton1->setObjectName(QStringLiteral("LMDButton1"));
    MessageAll = new QPushButton(QStringLiteral("Message"), Panel1);
    MessageAll->setObjectName(QStringLiteral("MessageAll"));
    AvailableChannels = new QMenu(this);
    // Copy and Move open the same menu object, so an entry cannot tell from the menu alone which
    // of the two was meant.
    LMDButton2->setMenu(AvailableChannels);
    LMDButton1->setMenu(AvailableChannels);
    MessageDrivers = new QMenu(this);
    MessageDrivers->addAction(QStringLiteral("All My Drivers"), this, [this] {
        // The position passed is the button's top left corner in screen coordinates. The last
        // argument tells the two entries apart: 0 for all of the despatcher's drivers, 1 for those
        // logged on.
        ScreenServices.ShowMessageAllDrivers(MessageAll->mapToGlobal(QPoint(0, 0)), 0);
    });
    MessageDrivers->addAction(QStringLiteral("All Logged On Drivers"), this, [this] {
        ScreenServices.ShowMessageAllDrivers(MessageAll->mapToGlobal(QPoint(0, 0)), 1);
    });
    MessageAll->setMenu(MessageDrivers);
    LMDButton2->setVisible(false);
    LMDButton1->setVisible(false);
    // The style's least width for a push button would have the three drop-
    // down buttons outgrow the frame's default width once Copy and Move show:
    // each is as wide as its caption and drop-down mark need.
    head->setSpacing(2);
    for (QPushButton *b : {LMDButton2, LMDButton1, MessageAll}) {
        // The drop-down mark's width comes from the style, so it has to be asked for with an
        // option filled from the button. A caption 30 wide with a mark of 12 gives a button of 50,
        // the last 8 being margin.
        QStyleOptionButton opt;
        opt.initFrom(b);
        const int mark = b->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &opt, b);
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(b->text()) + mark + 8);
        head->addWidget(b);
    }
    for (QPushButton *b : {LMDButton2, MessageAll})
        b->installEventFilter(this);
    outer->addWidget(Panel1);

    auto *body = new QHBoxLayout;
    body->setSpacing(0);
    outer->addLayout(body, 1);

    DriversPanel = new QFrame(this);
    DriversPanel->setObjectName(QStringLiteral("DriversPanel"));
    auto *dl = new QVBoxLayout(DriversPanel);
    dl->addWidget(new QLabel(QStringLiteral("Drivers Not Currently Visible"), DriversPanel));
    dl->addStretch(1);
    DriversPanel->setFixedWidth(204);
    body->addWidget(DriversPanel);

    OptionsPanel = new QFrame(this);
    OptionsPanel->setObjectName(QStringLiteral("OptionsPanel"));
    OptionsPanel->setFixedWidth(202);
    auto *ol = new QVBoxLayout(OptionsPanel);
    ol->setContentsMargins(4, 4, 4, 4);
    ol->addWidget(new QLabel(QStringLiteral("Display Options"), OptionsPanel));
    LMDCheckBox2 = MakeBox(OptionsPanel, ol, "Show Vacant / Holding Cars", "LMDCheckBox2");
    LMDCheckBox3 = MakeBox(OptionsPanel, ol, "Vacant Cars At Bottom", "LMDCheckBox3");
    OnlyMyVacantCars = MakeBox(OptionsPanel, ol, "Only my Vacant Cars", "OnlyMyVacantCars");
    VacantIgnoreAdvanced = MakeBox(OptionsPanel, ol, "Ignore Advanced Jobs", "VacantIgnoreAdvanced");
    LoggedOnDriversOnly = MakeBox(OptionsPanel, ol, "Logged on Drivers Only", "LoggedOnDriversOnly");
    showDriverMapColour = MakeBox(OptionsPanel, ol, "Set driver text colour to override map colour", "showDriverMapColour");
    HighlightDriverMapColour =
        MakeBox(OptionsPanel, ol, "Highlight driver in override map colour", "HighlightDriverMapColour");
    for (QCheckBox *b : {showDriverMapColour, HighlightDriverMapColour})
        b->setStyleSheet(QString());
    PageControl1 = new QTabWidget(OptionsPanel);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto *grouped = new QWidget;
    auto *gl = new QVBoxLayout(grouped);
    FontSize = Spin(grouped, gl, "Font Size:", "FontSize", 8, 15, 8);
    HideVehicleGroup = MakeBox(grouped, gl, "Hide Vehicle Groups", "HideVehicleGroup");
    ShowName = MakeBox(grouped, gl, "Show Name", "ShowName");
    ShowPreallocJobs = MakeBox(grouped, gl, "Show Prealloc Jobs", "ShowPreallocJobs");
    ShowDriverNameAsHint = MakeBox(grouped, gl, "Show Dr Names as a hint", "ShowDriverNameAsHint");
    groupedShowSuburb = MakeBox(grouped, gl, "Show Suburb", "groupedShowSuburb");
    groupedShowGPSSuburb = MakeBox(grouped, gl, "Show GPS Suburb", "groupedShowGPSSuburb");
    groupedShowDestinationSuburb = MakeBox(grouped, gl, "Show Destination Sub", "groupedShowDestinationSuburb");
    groupedShowDestinationState = MakeBox(grouped, gl, "Show Destination State", "groupedShowDestinationState");
    gl->addStretch(1);
    auto *detailed = new QWidget;
    auto *tl = new QVBoxLayout(detailed);
    detailViewFontSize = Spin(detailed, tl, "Font Size:", "detailViewFontSize", 3, 15, 9);
    ShowGPSSuburb = MakeBox(detailed, tl, "Show GPS Suburb", "ShowGPSSuburb");
    VacantDriversFirst = MakeBox(detailed, tl, "Vacant Drivers First", "VacantDriversFirst");
    CLDSelectedButton = new QPushButton(QStringLiteral("Selected Dr:"), detailed);
    tl->addWidget(CLDSelectedButton);
    tl->addStretch(1);
    auto *list = new QWidget;
    auto *ll = new QVBoxLayout(list);
    detailFontSize = Spin(list, ll, "Font Size:", "detailFontSize", 3, 15, 9);
    detailRowHeight = Spin(list, ll, "Row Spacing:", "detailRowHeight", 5, 50, 19);
    driverlist2columns = new QPushButton(QStringLiteral("Columns"), list);
    driverlist2columns->setObjectName(QStringLiteral("driverlist2columns"));
    // Left empty here; the Columns button fills it at each click.
    AvailableColumns = new QMenu(this);
    ll->addWidget(driverlist2columns);
    ll->addStretch(1);
    PageControl1->addTab(grouped, QStringLiteral("Grouped"));
    PageControl1->addTab(detailed, QStringLiteral("Detailed"));
    PageControl1->addTab(list, QStringLiteral("List"));
    ol->addWidget(PageControl1, 1);
    // The design width, or wider when this font needs it for whole captions.
    OptionsPanel->setFixedWidth(std::max(202, ol->sizeHint().width()));
    body->addWidget(OptionsPanel);

    panel22 = new QFrame(this);
    panel22->setObjectName(QStringLiteral("panel22"));
    auto *cl = new QVBoxLayout(panel22);
    cl->setContentsMargins(0, 0, 0, 0);
    ScrollBox1 = new QScrollArea(panel22);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    // The buttons wrap at the box's width; a box narrower than one button
    // (the vacant-car or driver selection panel open in a narrow frame)
    // scrolls sideways to it rather than cut it.
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The scroll area will not size its content, so the code that places the buttons has to set
    // ScrollContent's size itself.
    ScrollBox1->setWidgetResizable(false);
    ScrollContent = new QWidget;
    ScrollContent->setAutoFillBackground(true);
    ScrollContent->setAcceptDrops(true);
    // The content and the viewport are both watched because the content may cover only part of the
    // box; events on the bare part go to the viewport.
    ScrollContent->installEventFilter(this);
    ScrollBox1->setWidget(ScrollContent);
    ScrollBox1->viewport()->installEventFilter(this);
    SetTag(ScrollBox1, 77);
    DriverGrid = new QTableView(panel22);
    DriverGrid->setObjectName(QStringLiteral("DriverGrid"));
    tileModel = new TDriverTileModel(this);
    DriverGrid->setModel(tileModel);
    DriverGrid->setItemDelegate(new TTileDelegate(this));
    DriverGrid->horizontalHeader()->hide();
    DriverGrid->verticalHeader()->hide();
    DriverGrid->setShowGrid(false);
    // Qt's selection is switched off in both tables because the frame keeps its own in `selected`,
    // and the list's model colours the row from that. Turning it on would give two selections that
    // can disagree.
    DriverGrid->setSelectionMode(QAbstractItemView::NoSelection);
    DriverGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DriverGrid->horizontalHeader()->setDefaultSectionSize(90);
    DriverGrid->verticalHeader()->setDefaultSectionSize(48);
    // Lets tiles and rows become smaller than the minimum Qt would otherwise take from the style
    // and font.
    DriverGrid->horizontalHeader()->setMinimumSectionSize(1);
    DriverGrid->verticalHeader()->setMinimumSectionSize(1);
    // A table's mouse and drop events arrive at its viewport, not at the view, so both the drop
    // setting and the event filter belong there.
    DriverGrid->viewport()->setAcceptDrops(true);
    DriverGrid->viewport()->installEventFilter(this);
    SetTag(DriverGrid, 77);
    DriverList = new QTableView(panel22);
    DriverList->setObjectName(QStringLiteral("DriverList"));
    rowModel = new TDriverRowModel(this);
    DriverList->setModel(rowModel);
    DriverList->setItemDelegate(new TListDelegate(this));
    DriverList->verticalHeader()->hide();
    DriverList->setSelectionMode(QAbstractItemView::NoSelection);
    DriverList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The header reports clicks only for clickable sections, and sorting by column depends on
    // those reports.
    DriverList->horizontalHeader()->setSectionsClickable(true);
    DriverList->horizontalHeader()->setHighlightSections(false);
    DriverList->horizontalHeader()->setStretchLastSection(false);
    // Column widths are the despatcher's (stored per workstation).
    DriverList->horizontalHeader()->setProperty(ElidesTextProperty, true);
    DriverList->verticalHeader()->setMinimumSectionSize(1);
    DriverList->viewport()->setAcceptDrops(true);
    DriverList->viewport()->installEventFilter(this);
    SetTag(DriverList, 77);
    // The casts give the braced list one common element type; without them the loop would not
    // compile.
    for (QWidget *w : {static_cast<QWidget *>(ScrollBox1), static_cast<QWidget *>(DriverGrid),
                       static_cast<QWidget *>(DriverList)})
        cl->addWidget(w);
    body->addWidget(panel22, 1);

    VacantCarPanel = new QFrame(this);
    VacantCarPanel->setObjectName(QStringLiteral("VacantCarPanel"));
    VacantCarPanel->setFixedWidth(320);
    auto *vl = new QVBoxLayout(VacantCarPanel);
    vl->setContentsMargins(0, 0, 0, 0);
    vl->addWidget(new QLabel(QStringLiteral("   Vacant Cars"), VacantCarPanel));
    VacantCarList = new QTableView(VacantCarPanel);
    VacantCarList->setObjectName(QStringLiteral("VacantCarList"));
    vl->addWidget(VacantCarList, 1);
    body->addWidget(VacantCarPanel);

    // The timers are only given their intervals and handlers here. None is started in this method.
    refreshTimer = new QTimer(this);
    refreshTimer->setInterval(500);
    RefreshDriverStatusTimer = new QTimer(this);
    RefreshDriverStatusTimer->setInterval(500);
    RefreshDriverRanksTimer = new QTimer(this);
    RefreshDriverRanksTimer->setInterval(1000);
    LateJobCheck = new QTimer(this);
    LateJobCheck->setInterval(60000);
    LaunchMessageDriver = new QTimer(this);
    LaunchMessageDriver->setInterval(50);
    connect(refreshTimer, &QTimer::timeout, this, &TFrameDriverList::refreshTimerTimer);
    connect(RefreshDriverStatusTimer, &QTimer::timeout, this, &TFrameDriverList::RefreshDriverStatusTimerTimer);
    connect(RefreshDriverRanksTimer, &QTimer::timeout, this, [this] { vacant->RefigureClear(); });
    connect(LateJobCheck, &QTimer::timeout, this, [this] { TimedLateJobCheck(); });
    connect(LaunchMessageDriver, &QTimer::timeout, this, &TFrameDriverList::LaunchMessageDriverTimer);

    // option handlers
    connect(detailRowHeight, &QSpinBox::valueChanged, this, [this](int v) {
        // The default size is what rows not resized one by one take, so a single call changes the
        // spacing of the whole list.
        DriverList->verticalHeader()->setDefaultSectionSize(v);
        RequestRefresh();
    });
    connect(detailFontSize, &QSpinBox::valueChanged, this, [this](int v) {
        // The font is copied, changed and set again, because a widget's own font cannot be altered
        // in place.
        QFont f = DriverList->font();
        f.setPointSize(v);
        DriverList->setFont(f);
        RequestRefresh();
    });
    connect(detailViewFontSize, &QSpinBox::valueChanged, this, [this](int v) {
        QFont f = DriverGrid->font();
        f.setPointSize(v);
        DriverGrid->setFont(f);
        RequestRefresh();
    });
    connect(FontSize, &QSpinBox::valueChanged, this, [this] { RequestRefresh(); });
    connect(HideVehicleGroup, &QCheckBox::toggled, this, [this] { RequestRefresh(); });
    connect(LoggedOnDriversOnly, &QCheckBox::toggled, this, [this] { RequestRefresh(); });
    connect(ShowName, &QCheckBox::toggled, this, [this] { RefreshDrivers(); });
    // This option and the next exclude each other, though both may be off. Ticking this one while
    // the other is on unticks the other, whose handler then runs with false and so leaves this one
    // alone; that stops the two from calling each other without end. The drivers are refreshed
    // twice in that case.
    connect(showDriverMapColour, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            HighlightDriverMapColour->setChecked(false);
        RefreshDrivers();
    });
    connect(HighlightDriverMapColour, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            showDriverMapColour->setChecked(false);
        RefreshDrivers();
    });
    connect(ShowPreallocJobs, &QCheckBox::toggled, this, [this] { RefreshDriverStatusInfo(); });
    connect(ShowDriverNameAsHint, &QCheckBox::toggled, this, [this] { ShowDriverNameAsHintChange(); });
    // The six boxes share one handler, which is told which of them changed.
    for (QCheckBox *b : {groupedShowSuburb, groupedShowGPSSuburb, groupedShowDestinationSuburb,
                         groupedShowDestinationState, ShowGPSSuburb, VacantDriversFirst})
        connect(b, &QCheckBox::toggled, this, [this, b] { VacantDriversFirstChange(b); });
    connect(LMDCheckBox2, &QCheckBox::toggled, this, [this](bool on) { VacantCarPanel->setVisible(on); });
    connect(PageControl1, &QTabWidget::currentChanged, this, &TFrameDriverList::PageControl1Change);
    connect(SpeedButton2, &QToolButton::clicked, this, [this] {
        // Whether to open is decided by the panel, not by the button: a width of 0 or a hidden
        // panel both count as closed. The button has already toggled itself by the time of the
        // click, so its state is then set to match. When opening, a stored width of 202 with
        // captions needing 230 gives 230.
        const bool open = OptionsPanel->width() == 0 || !OptionsPanel->isVisible();
        SpeedButton2->setChecked(open);
        // The design width, or what the options' captions need in the font
        // the frame has now.
        OptionsPanel->setFixedWidth(open ? std::max(optionsPanelWidth, OptionsPanel->layout()->sizeHint().width()) : 0);
        OptionsPanel->setVisible(open);
    });
    connect(LMDSpeedButton1, &QToolButton::clicked, this, [this] {
        // Works as for the options panel, except that the width is always the stored one and does
        // not grow with the font.
        const bool open = DriversPanel->width() == 0 || !DriversPanel->isVisible();
        LMDSpeedButton1->setChecked(open);
        DriversPanel->setFixedWidth(open ? driversPanelWidth : 0);
        DriversPanel->setVisible(open);
    });
    connect(hidePayInfo, &QToolButton::toggled, this, [this] { RefreshLongDriverList(); });
    connect(driverlist2columns, &QPushButton::clicked, this, [this] {
        // Runs before the menu is filled, so that the ticks are taken from the columns as this
        // call leaves them.
        driverlist2columnsClick();
        // Clearing deletes the actions the menu owns, and their connections go with them, so
        // repeated clicks do not pile up handlers.
        AvailableColumns->clear();
        // An entry with a negative id ends the list; it and whatever follows get no menu entry.
        for (int i = 0; i < columns.size() && columns[i].id >= 0; ++i) {
            QAction *a = AvailableColumns->addAction(columns[i].name);
            a->setCheckable(true);
            a->setChecked(columns[i].enabled);
            connect(a, &QAction::triggered, this, [this] {
                // Every tick is read back, not just the one changed, and matched to its column by
                // position. This holds only while the menu and `columns` keep the same order.
                // Columns without a menu entry keep their setting.
                const auto acts = AvailableColumns->actions();
                for (int k = 0; k < acts.size() && k < columns.size(); ++k)
                    columns[k].enabled = acts[k]->isChecked();
                FixActiveColumns();
            });
        }
        AvailableColumns->popup(driverlist2columns->mapToGlobal(QPoint(0, driverlist2columns->height())));
    });
    // The same row by row sum as in the tile model. A click on a blank cell in the last row gives
    // a number past the end of `drivers`, so GridClick must not take it as valid.
    connect(DriverGrid, &QTableView::clicked, this, [this](const QModelIndex &i) {
        GridClick(i.row() * tileModel->cols + i.column());
    });
    connect(DriverGrid, &QTableView::doubleClicked, this, [this](const QModelIndex &i) {
        const int e = i.row() * tileModel->cols + i.column();
        // Blank tiles and entries without a driver are passed over, and the selection then stays
        // as it was.
        if (e >= 0 && e < int(drivers.size()) && drivers[e]->drv) {
            selected = e;
            ScreenServices.ShowDriverDetails(drivers[e]->drv->drNumber);
        }
    });
    connect(DriverList, &QTableView::clicked, this, [this](const QModelIndex &i) {
        // Shift is read as the click is handled, since the clicked signal carries no modifiers.
        ListClick(i.row(), QApplication::keyboardModifiers() & Qt::ShiftModifier);
    });
    // A double click's second press comes as a double click, and its release
    // is no click of its own: the row's double click opens the details here,
    // and the two-second pair starts afresh.
    connect(DriverList, &QTableView::doubleClicked, this, [this](const QModelIndex &i) {
        const int e = i.row();
        if (e >= 0 && e < int(drivers.size()) && drivers[e]->drv) {
            dblClickDrno.clear();
            dblClickDrTime = 0;
            ScreenServices.ShowDriverDetails(drivers[e]->drv->drNumber);
        }
    });
    connect(DriverList->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { SelectSortColumn(section); });
}

QString TFrameDriverList::OptionsKey() const
{
    // The suffix is joined straight onto the preceding name with no separator, while the frame's
    // object name forms the last level. Frames with different object names thus keep separate
    // options, and renaming one would cut it off from those it has stored.
    return QStringLiteral("\\Software\\Calvane\\Despatch") + RegistrySuffix + QStringLiteral("\\frmDriverList\\") +
           objectName();
}

// The heading's caption shows its words whole or gives way: where the Copy,
// Move and Message buttons leave it less room than "Driver List" needs, it is
// hidden rather than covered by them.
void TFrameDriverList::FitHeadingCaption()
{
    // Does nothing until BuildComponents has made the caption and the heading's layout.
    if (!HeadingCaption || !Panel1->layout())
        return;
    // The nearest button on the right is Copy when it shows, otherwise Message. Move is not
    // considered by itself, so it has to be shown and hidden together with Copy.
    const QWidget *right = LMDButton2->isVisible() ? static_cast<QWidget *>(LMDButton2) : MessageAll;
    const int spacing = Panel1->layout()->spacing();
    // QRect's right() is the last pixel inside the rectangle, hence the 1 added; the two spacings
    // are the gaps on either side of the caption. With Message at 200, the pay button ending at
    // pixel 70 and a spacing of 2, the room is 200 - 71 - 4 = 125.
    const int room = right->x() - (hidePayInfo->geometry().right() + 1) - 2 * spacing;
    // The blanks leading the caption only place it, so they are not counted in the width it needs.
    const bool fits =
        HeadingCaption->fontMetrics().horizontalAdvance(HeadingCaption->text().trimmed()) <= room;
    // Asks whether the caption would show if the panel did, so the answer is right even while the
    // frame itself is hidden. Acting only on a difference avoids needless new layouts of the
    // heading.
    if (HeadingCaption->isVisibleTo(Panel1) != fits)
        HeadingCaption->setVisible(fits);
}
