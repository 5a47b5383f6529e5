/*
 * Builds the pricing summary window: filter bar, grid, row details panel, stored layout and event
 * handling. The model holds no data: it reads cells from filteredList and headings from
 * gridColumns, so a change of either has to be followed by model->Reset(). The ticks in
 * columnManager decide the columns; ColumnsChanged turns them into gridColumns, and ps_gridWidths
 * carries the widths from one layout to the next and to the registry. The constructor builds the
 * form, then the panel inside the grid, reads the layout, lays out the columns and only then
 * registers for the job list.
 */
#include "screens/pricing/TFPricingSummaryPardo2.h"
#include "screens/pricing/TFPricingSummaryPardo2Helpers.h"
#include <QFutureWatcher>

// ---------------------------------------------------------------------------
// Model

TSummaryModel::TSummaryModel(TFPricingSummaryPardo2 *window) : QAbstractTableModel(window), m_window(window) {}

// The count comes straight from the window's list. A valid parent would be a cell, and cells of a
// table have no rows beneath them, hence 0.
int TSummaryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_window->filteredList.size());
}

int TSummaryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_window->gridColumns.size());
}

QVariant TSummaryModel::data(const QModelIndex &index, int role) const
{
    // The row is checked against the list as it is now, which may have become shorter before the
    // view heard of it through Reset().
    if (!index.isValid() || index.row() >= m_window->filteredList.size())
        return {};
    const int kind = m_window->KindOfColumn(index.column());
    if (role == Qt::DisplayRole) {
        // The list finds the job by its key at this moment, so the pointer is used at once and not
        // kept. It is null when the job has gone since the list was made, and the cell is then
        // empty.
        const TListJob *row = m_window->filteredList[index.row()];
        return row ? SummaryCellText(*row, kind) : QVariant();
    }
    // The font the delegate draws the cell in, so that what measures a
    // cell's text (a width that shows it whole) measures what is painted.
    if (role == Qt::FontRole && SummaryCellBold(kind, m_window->ps_grid->currentIndex().row() == index.row())) {
        // The grid's current row is one of the things passed in to decide this, so the answer for
        // a cell can change as the cursor moves, with no change of the data.
        QFont f = m_window->ps_grid->font();
        f.setBold(true);
        return f;
    }
    return {};
}

QVariant TSummaryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < m_window->gridColumns.size()) {
        if (role == Qt::DisplayRole)
            return m_window->gridColumns[section];
        if (role == Qt::FontRole) {
            QFont f = m_window->ps_grid->font();
            f.setBold(true);
            return f;
        }
    }
    return {};
}

Qt::ItemFlags TSummaryModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // IsEditableCell is given rows counted from one: the model's row 0 goes to it as 1. An
    // editable cell may open an editor, but setData refuses whatever that would store.
    if (index.isValid() && m_window->IsEditableCell(index.column(), index.row() + 1))
        f |= Qt::ItemIsEditable;
    return f;
}

bool TSummaryModel::setData(const QModelIndex &, const QVariant &, int)
{
    return false;  // the grid shows the rows' values, never typed text
}

void TSummaryModel::Reset()
{
    // A reset makes the view drop its selection and current cell and ask again for the row and
    // column counts. Whoever needs the selected jobs afterwards has to find them by key.
    beginResetModel();
    endResetModel();
}

// ---------------------------------------------------------------------------
// Creation

QString TFPricingSummaryPardo2::RegistryKey()
{
    return QStringLiteral("\\Software\\Calvane\\Despatch") + RegistrySuffix + QStringLiteral("\\FPricingSummaryPardo2");
}

bool TFPricingSummaryPardo2::DateBlank(const QDateEdit *picker)
{
    // SetBlank keeps the state in this property of the picker. A picker it was never called for
    // has no such property, which reads as false: not blank.
    return picker->property("blankDate").toBool();
}

TFPricingSummaryPardo2::TFPricingSummaryPardo2(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      finishedJobs([](int book, int bday) { return JobListHandler ? JobListHandler->GetActiveJob(book, bday) : nullptr; }),
      filteredList([this](int book, int bday) { return RowOfView(book, bday); })
{
    setWindowTitle(QStringLiteral("Pricing Summary"));
    setObjectName(QStringLiteral("FPricingSummaryPardo2"));
    // The form has to come first: BuildDetails puts its panel into the viewport of the grid made
    // here.
    BuildForm();
    BuildDetails();

    // Lists, columns and the order.
    ps_gridWidths = QList<int>(SummaryColumnKinds, 80);
    {
        // The columns are laid out once, after the stored choice is read.
        const QSignalBlocker hold(columnManager);
        // Each tick would otherwise emit itemChanged and run ColumnsChanged once per column.
        for (int i = 0; i < columnManager->count(); ++i)
            columnManager->item(i)->setCheckState(Qt::Checked);
    }
    // Companies with a code, each with its id.
    psCompany->addItem(QString(), -1);
    // The id is stored as the item's data because ids without a code are skipped, so position and
    // id differ. With codes for ids 0 and 3 only, the empty first item (-1) is at 0, id 0 at 1 and
    // id 3 at 2.
    for (int id = 0; id < 16 && id < int(CompanyCodes.size()); ++id)
        if (!CompanyCodes[id].isEmpty())
            psCompany->addItem(CompanyNames[id], id);
    // The size for a first use: ReadLayout leaves at once when no layout is stored, and then this
    // one stands.
    resize(1300, 900);
    ReadLayout();
    psJobStatus->setCurrentIndex(0);
    psCompany->setCurrentIndex(0);
    SetBlank(fromdate, true);
    SetBlank(toDate, true);
    fromdate->setDate(QDate::currentDate());
    toDate->setDate(QDate::currentDate());

    for (auto *link : {&FPSjobsQivP, &FPSNotesQivP}) {
        *link = std::make_unique<TFQivP>();
        // The id is copied once, from the main link as it is while the window is being made. With
        // no main link, the window's own links keep the one they start with.
        if (FQivP)
            (*link)->authid = FQivP->authid;
    }
    // The columns are laid out before the registration below, so that the rows it replays meet a
    // grid that already has its columns.
    ColumnsChanged();
    // One registration for the window's life; the replay fills the Open view.
    if (JobListHandler)
        JobListHandler->AddJobListHandler(&TFPricingSummaryPardo2::SummaryJobListObserver, this, true);
    // The window and its grid in the theme's colours (rows keep the colours
    // the site's rules give them).
    SetTag(ps_grid, ThemeTagGrid);
    // The grid needs its tag before this call. A palette change that reaches the grid is what
    // makes eventFilter set the style sheets of grid and panel.
    ApplyTheme(this);
}

TFPricingSummaryPardo2::~TFPricingSummaryPardo2()
{
    // The registration holds a plain pointer to this window, so it is ended first, before anything
    // the observer could touch is taken apart.
    if (JobListHandler)
        JobListHandler->RemoveJobListHandler(&TFPricingSummaryPardo2::SummaryJobListObserver, this);
    closedJobsThreadManager->stop();
    loadNotesTimer->stop();
    // The reader threads hand their rows over to this window, so they are dealt with while its
    // lists and grid still exist.
    terminateCloseJobThreads();
    WorkerThreads.clear();
    // The grid outlives the lists while the window's base part goes: it must
    // no longer ask for them. Its events stop coming here first: the filter
    // would otherwise be called from inside the grid's own destruction.
    ps_grid->viewport()->removeEventFilter(this);
    ps_grid->removeEventFilter(this);
    // The details panel goes with the grid, being a child of its viewport. The model is a child of
    // the window instead and outlives the grid.
    delete ps_grid;
    ps_grid = nullptr;
    filteredList.clear();
}

QString TFPricingSummaryPardo2::GridStyleSheet() const
{
    // Three theme colours in a row are used: the ground, the text (for the headings too) and the
    // ground of the headings. eventFilter compares this text with the sheet in force, so it must
    // come out the same as long as the theme does.
    return QStringLiteral("QTableView#ps_grid, QTreeWidget#notesList { background-color: %1; color: %2; } "
                          "QTreeWidget#notesList QHeaderView::section { background-color: %3; color: %2; }")
        .arg(ThemeColour(ThemeTagGrid).name(), ThemeColour(ThemeTagGrid + 1).name(),
             ThemeColour(ThemeTagGrid + 2).name());
}

// The row details panel: sky blue with black captions and dark red
// warnings; in Dark Mode the theme's panel colour and its text colour, the
// warnings in a light red that reads on it.
QString TFPricingSummaryPardo2::DetailsStyleSheet() const
{
    const bool dark = CurrentTheme == 0;
    // The two warning labels are reached by the object names BuildDetails gives them. A rule with
    // a name outranks the plain QLabel rule, so they keep their own colour; a renamed label would
    // silently fall back to the caption colour.
    return QStringLiteral("QFrame#rowDetails { background-color: %1; } QLabel { color: %2; } "
                          "QLabel#multilegLabel, QLabel#invoicedpaidlbl { color: %3; font-weight: bold; }")
        .arg(dark ? ThemeColour(12).name() : QStringLiteral("#87ceeb"),
             dark ? ThemeColour(13).name() : QStringLiteral("black"),
             dark ? QStringLiteral("#ff9090") : QStringLiteral("#8b0000"));
}

void TFPricingSummaryPardo2::PaintDatePickers()
{
    // The window's style sheet draws a picker with its calendar button in
    // the style's own white, whatever the palette says: its box takes the
    // theme's input colours by a sheet of its own.
    const QString sheet = QStringLiteral("QDateEdit { background-color: %1; color: %2; }")
                              .arg(ThemeColour(6).name(), ThemeColour(7).name());
    // The sheet is set only when it differs, since setting one makes Qt work out the widget's
    // style anew and this runs at each palette change of the grid.
    for (QDateEdit *d : {fromdate, toDate})
        if (d && d->styleSheet() != sheet)
            d->setStyleSheet(sheet);
}

void TFPricingSummaryPardo2::BuildForm()
{
    // The class name as selector keeps the colour to the window itself; a bare property would be
    // taken over by its children too.
    setStyleSheet(QStringLiteral("TFPricingSummaryPardo2 { background-color: %1; }")
                      .arg(ColorToQColor(7036495).name()));
    // Qt does not draw a style sheet's background for a subclass of QWidget unless this attribute
    // is set.
    setAttribute(Qt::WA_StyledBackground, true);
    auto *outer = new QVBoxLayout(this);
    auto *filters = new QHBoxLayout;
    auto label = [this](const QString &text) {
        auto *l = new QLabel(text, this);
        l->setStyleSheet(QStringLiteral("color: white;"));
        return l;
    };
    psJobStatus = new QComboBox(this);
    psJobStatus->setObjectName(QStringLiteral("psJobStatus"));
    psJobStatus->addItems({QStringLiteral("Open"), QStringLiteral("Closed")});
    filters->addWidget(label(QStringLiteral("Job Status")));
    filters->addWidget(psJobStatus);
    filters->addSpacing(12);
    filters->addWidget(label(QStringLiteral("Filters")));
    psCompany = new QComboBox(this);
    psCompany->setObjectName(QStringLiteral("psCompany"));
    psCompany->setMinimumWidth(140);
    filters->addWidget(label(QStringLiteral("Company")));
    filters->addWidget(psCompany);
    psCustCode = new QLineEdit(this);
    psCustCode->setObjectName(QStringLiteral("psCustCode"));
    psCustCode->setMaximumWidth(110);
    // textEdited comes only from the user's own editing, so the setText here does not call this
    // again. setText also moves the cursor to the end, which is why its position is put back:
    // without that, a letter typed in the middle would throw the cursor out of place.
    connect(psCustCode, &QLineEdit::textEdited, this, [this](const QString &t) {
        const int pos = psCustCode->cursorPosition();
        psCustCode->setText(t.toUpper());
        psCustCode->setCursorPosition(pos);
    });
    filters->addWidget(label(QStringLiteral("Customer")));
    filters->addWidget(psCustCode);
    filters->addWidget(label(QStringLiteral("(F5 Search)")));
    psDriver = new QLineEdit(this);
    psDriver->setObjectName(QStringLiteral("psDriver"));
    psDriver->setMaximumWidth(70);
    connect(psDriver, &QLineEdit::textEdited, this, [this](const QString &t) {
        const int pos = psDriver->cursorPosition();
        psDriver->setText(t.toUpper());
        psDriver->setCursorPosition(pos);
    });
    filters->addWidget(label(QStringLiteral("Driver")));
    filters->addWidget(psDriver);
    fromdate = new QDateEdit(this);
    fromdate->setObjectName(QStringLiteral("fromdate"));
    toDate = new QDateEdit(this);
    toDate->setObjectName(QStringLiteral("toDate"));
    PaintDatePickers();
    for (QDateEdit *d : {fromdate, toDate}) {
        d->setCalendarPopup(true);
        d->setMinimumWidth(110);
        d->installEventFilter(this);
        connect(d, &QDateEdit::userDateChanged, this, [this, d] { SetBlank(d, false); });
    }
    filters->addWidget(label(QStringLiteral("Date")));
    filters->addWidget(fromdate);
    filters->addWidget(label(QStringLiteral("to")));
    filters->addWidget(toDate);
    ClearDate = new QToolButton(this);
    ClearDate->setObjectName(QStringLiteral("ClearDate"));
    ClearDate->setText(QStringLiteral("X"));
    ClearDate->setToolTip(QStringLiteral("clear dates"));
    filters->addWidget(ClearDate);
    ApplyFilters = new QPushButton(QStringLiteral("Apply"), this);
    resetFilters = new QPushButton(QStringLiteral("Reset"), this);
    ManageColumns = new QPushButton(QStringLiteral("Manage Columns"), this);
    for (QPushButton *b : {ApplyFilters, resetFilters, ManageColumns})
        b->setAutoDefault(false);
    filters->addWidget(ApplyFilters);
    filters->addWidget(resetFilters);
    filters->addSpacing(12);
    filters->addWidget(ManageColumns);
    filters->addStretch(1);
    outer->addLayout(filters);

    columnManager = new QListWidget(this);
    columnManager->setObjectName(QStringLiteral("columnManager"));
    columnManager->setFlow(QListView::TopToBottom);
    columnManager->setWrapping(true);
    columnManager->setResizeMode(QListView::Adjust);
    // Seven rows of the 20 pixel grid set below, with 8 to spare: 148 pixels. The captions run
    // downwards and go on in a new column after the seventh, as long as no scroll bar takes room
    // away.
    columnManager->setFixedHeight(7 * 20 + 8);
    for (const QString &c : SummaryColumnCaptions()) {
        auto *item = new QListWidgetItem(c, columnManager);
        // The items can be ticked but not selected. These calls emit itemChanged as well, which is
        // one reason why that signal is connected only at the end of this method.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    }
    columnManager->setGridSize(QSize(150, 20));
    columnManager->viewport()->installEventFilter(this);
    columnManager->hide();
    outer->addWidget(columnManager);

    auto *countRow = new QHBoxLayout;
    countRow->addWidget(label(QStringLiteral("Result Count :")));
    resultCount = label(QStringLiteral("0"));
    resultCount->setObjectName(QStringLiteral("resultCount"));
    countRow->addWidget(resultCount);
    countRow->addStretch(1);
    outer->addLayout(countRow);

    ps_grid = new QTableView(this);
    ps_grid->setObjectName(QStringLiteral("ps_grid"));
    model = new TSummaryModel(this);
    // The selection model is made by setModel, so the connection to selectionChanged further down
    // has to come after it. Giving the grid another model would leave that connection on the old
    // one.
    ps_grid->setModel(model);
    ps_grid->setItemDelegate(new TSummaryDelegate(this));
    ps_grid->verticalHeader()->hide();
    ps_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // At least 20 pixels, or the font's height with 6 added: a font 12 high gives 20, one 17 high
    // gives 23.
    defaultRowHeight = qMax(20, ps_grid->fontMetrics().height() + 6);
    ps_grid->verticalHeader()->setDefaultSectionSize(defaultRowHeight);
    ps_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    ps_grid->horizontalHeader()->setSectionsClickable(true);
    ps_grid->horizontalHeader()->setHighlightSections(false);
    ps_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    ps_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Typing or the edit key opens an editor; a double click does not.
    ps_grid->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
    ps_grid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    ps_grid->setWordWrap(false);
    // Both need the filter: mouse, paint and resize events arrive at the viewport, while keys and
    // palette changes arrive at the grid itself.
    ps_grid->viewport()->installEventFilter(this);
    ps_grid->installEventFilter(this);
    // The jobs the despatcher selects, kept by key for the rebuilds of the rows.
    connect(ps_grid->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // While m_keepingSelection is set, the noted jobs stay as they are, whatever happens to
        // the grid's selection.
        if (!m_keepingSelection)
            NoteSelectedJobs();
    });
    outer->addWidget(ps_grid, 1);

    closedJobsThreadManager = new QTimer(this);
    // This timer repeats once it is started. The one for the notes fires once, and starting it
    // again before that begins its 100 ms anew, so a quick run of starts ends in a single load.
    // Neither is started here.
    closedJobsThreadManager->setInterval(100);
    loadNotesTimer = new QTimer(this);
    loadNotesTimer->setSingleShot(true);
    loadNotesTimer->setInterval(100);

    popup = new QMenu(this);
    popup->addAction(QStringLiteral("Close"), this, [this] { CloseSelected(); });
    popup->addAction(QStringLiteral("Zero all waiting time"), this, [this] { ZeroWaiting(TZeroWaits::All); });
    popup->addAction(QStringLiteral("Zero Pickup waiting time"), this, [this] { ZeroWaiting(TZeroWaits::Pickup); });
    popup->addAction(QStringLiteral("Zero delivery waiting time"), this,
                     [this] { ZeroWaiting(TZeroWaits::Delivery); });

    m_fields = new TDialogFields(this);
    m_fields->keepEnter(ps_grid);

    // The signals are connected only now that all the widgets, the model included, exist. Filling
    // the status box and the column list above has already emitted currentIndexChanged and
    // itemChanged, and ColumnsChanged could not run without the model and the grid.
    connect(psJobStatus, &QComboBox::currentIndexChanged, this, [this] { JobStatusChange(); });
    connect(ApplyFilters, &QPushButton::clicked, this, [this] { ApplyFiltersClick(); });
    connect(resetFilters, &QPushButton::clicked, this, [this] { resetFiltersClick(); });
    connect(ClearDate, &QToolButton::clicked, this, [this] { ClearDateClick(); });
    connect(ManageColumns, &QPushButton::clicked, this, [this] { columnManager->setVisible(!columnManager->isVisible()); });
    connect(columnManager, &QListWidget::itemChanged, this, [this] { ColumnsChanged(); });
    connect(ps_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { HeaderClick(c); });
    connect(ps_grid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { GridScrolled(); });
    connect(closedJobsThreadManager, &QTimer::timeout, this, [this] { closedJobsThreadManagerTimer(); });
    connect(loadNotesTimer, &QTimer::timeout, this, [this] { loadNotesTimerTimer(); });
    psCustCode->installEventFilter(this);
}

void TFPricingSummaryPardo2::BuildDetails()
{
    // As a child of the viewport the panel lies over the rows, and its geometry is in the
    // viewport's coordinates. eventFilter relies on that when it compares a mouse position with
    // the panel's geometry.
    rowDetails = new QFrame(ps_grid->viewport());
    rowDetails->setObjectName(QStringLiteral("rowDetails"));
    rowDetails->setFrameShape(QFrame::Box);
    rowDetails->setAutoFillBackground(true);
    rowDetails->setStyleSheet(DetailsStyleSheet());
    // The layout has rows 0 to 7 and these columns: 0 the tool buttons, 1 and 2 the addresses and
    // references, 3 the notes, 4 to 6 the money, with its captions in 4, costs in 5 and charges in
    // 6.
    auto *grid = new QGridLayout(rowDetails);
    grid->setContentsMargins(PanelMargins);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(2);

    auto *strip = new QVBoxLayout;
    auto tool = [this, strip](const QString &text, const QString &tip) {
        auto *b = new QToolButton(rowDetails);
        b->setText(text);
        b->setToolTip(tip);
        b->setMinimumWidth(28);
        strip->addWidget(b);
        return b;
    };
    closeDetailsBtn = tool(QStringLiteral("X"), QStringLiteral("Close"));
    editTimeBtn = tool(QStringLiteral("T"), QStringLiteral("Set times"));
    btneditjob = tool(QStringLiteral("M"), QStringLiteral("Modify job"));
    uploadbtn = tool(QStringLiteral("U"), QStringLiteral("Upload a document"));
    scanbtn = tool(QStringLiteral("S"), QStringLiteral("Scan a document"));
    quickSplitBtn = tool(QStringLiteral("Q"), QStringLiteral("Quick Split Job"));
    strip->addStretch(1);
    grid->addLayout(strip, 0, 0, 8, 1);

    auto caption = [this](const QString &text) {
        auto *l = new QLabel(text, rowDetails);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        return l;
    };
    grid->addWidget(caption(QStringLiteral("From :")), 0, 1);
    grid->addWidget(caption(QStringLiteral("To :")), 0, 2);
    // The four address lines take rows 1 to 4, between the captions in row 0 and the first
    // reference in row 5.
    for (int i = 0; i < 4; ++i) {
        fromadd[i] = new QLabel(rowDetails);
        toadd[i] = new QLabel(rowDetails);
        grid->addWidget(fromadd[i], 1 + i, 1);
        grid->addWidget(toadd[i], 1 + i, 2);
    }
    cref1 = new QLabel(rowDetails);
    cref2 = new QLabel(rowDetails);
    grid->addWidget(caption(QStringLiteral("Customer Reference 1 :")), 5, 1);
    grid->addWidget(cref1, 5, 2);
    grid->addWidget(caption(QStringLiteral("Customer Reference 2 :")), 6, 1);
    grid->addWidget(cref2, 6, 2);
    multilegLabel = new QLabel(QStringLiteral("*** Multileg Job ***"), rowDetails);
    multilegLabel->setObjectName(QStringLiteral("multilegLabel"));
    grid->addWidget(multilegLabel, 7, 1);

    notesList = new QTreeWidget(rowDetails);
    notesList->setObjectName(QStringLiteral("notesList"));
    notesList->setHeaderLabels({QStringLiteral("Code"), QStringLiteral("Created"), QStringLiteral("Creator"),
                                QStringLiteral("Note")});
    notesList->setRootIsDecorated(false);
    notesList->setColumnWidth(0, 40);
    // A note's stamp ("dd/MM/yyyy hh:mm") whole in the list's font, its
    // widest digit in every place.
    {
        const QFontMetrics fm = notesList->fontMetrics();
        QChar widest = QLatin1Char('0');
        // In a proportional font the digits may differ in width. If 8 is the widest, the text
        // measured below becomes "88/88/8888 88:88", and no real stamp is wider.
        for (char d = '1'; d <= '9'; ++d)
            if (fm.horizontalAdvance(QLatin1Char(d)) > fm.horizontalAdvance(widest))
                widest = QLatin1Char(d);
        QString stamp = QStringLiteral("00/00/0000 00:00");
        stamp.replace(QLatin1Char('0'), widest);
        // The space an item's text is given on each side, counted for both sides: a style margin
        // of 2 makes 2 * (2 + 1) = 6. With the 4 added below, a stamp 120 wide gets a column of
        // 130, while one 90 wide would need 100 and gets the minimum of 110.
        const int margin = 2 * (notesList->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, notesList) + 1);
        notesList->setColumnWidth(1, std::max(110, fm.horizontalAdvance(stamp) + margin + 4));
    }
    notesList->setColumnWidth(2, 80);
    notesList->setMinimumWidth(360);
    grid->addWidget(notesList, 0, 3, 7, 1);
    notesBtn = new QPushButton(QStringLiteral("Add Note"), rowDetails);
    notesBtn->setAutoDefault(false);
    grid->addWidget(notesBtn, 7, 3);

    auto money = [this](const QColor &back) {
        auto *e = new QLineEdit(rowDetails);
        e->setReadOnly(true);
        e->setMaximumWidth(90);
        PaintMoneyBox(e, back);
        return e;
    };
    const QColor grey = QColor(191, 205, 219), moneyGreen = QColor(192, 220, 192);
    grid->addWidget(caption(QStringLiteral("Cost")), 0, 5);
    grid->addWidget(caption(QStringLiteral("Charge")), 0, 6);
    grid->addWidget(new QLabel(QStringLiteral("Base :"), rowDetails), 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Fuel Levy :"), rowDetails), 2, 4);
    grid->addWidget(new QLabel(QStringLiteral("Nett :"), rowDetails), 3, 4);
    baseCost = money(grey);
    costFuel = money(grey);
    NettCost = money(moneyGreen);
    baseCharge = money(grey);
    chargefuel = money(grey);
    nettCharge = money(moneyGreen);
    grid->addWidget(baseCost, 1, 5);
    grid->addWidget(costFuel, 2, 5);
    grid->addWidget(NettCost, 3, 5);
    grid->addWidget(baseCharge, 1, 6);
    grid->addWidget(chargefuel, 2, 6);
    grid->addWidget(nettCharge, 3, 6);
    grid->addWidget(new QLabel(QStringLiteral("Margin :"), rowDetails), 4, 4);
    margincurrentRowLabel = new QLineEdit(rowDetails);
    margincurrentRowLabel->setReadOnly(true);
    PaintMoneyBox(margincurrentRowLabel, grey);
    // One box across both the cost and the charge column.
    grid->addWidget(margincurrentRowLabel, 4, 5, 1, 2);
    invoicedpaidlbl = new QLabel(rowDetails);
    invoicedpaidlbl->setObjectName(QStringLiteral("invoicedpaidlbl"));
    grid->addWidget(invoicedpaidlbl, 5, 4, 1, 3);
    btncloseJob = new QPushButton(QStringLiteral("Close Job"), rowDetails);
    btncloseJob->setAutoDefault(false);
    grid->addWidget(btncloseJob, 7, 5, 1, 2);
    grid->setColumnStretch(3, 1);

    // The height is taken once from the finished layout and fixed, so it does not follow the texts
    // put into the labels later.
    rowDetails->setFixedHeight(rowDetails->sizeHint().height());
    rowDetails->hide();
    rowDetails->setEnabled(false);

    connect(closeDetailsBtn, &QToolButton::clicked, this, [this] { CloseDetails(); });
    connect(editTimeBtn, &QToolButton::clicked, this, [this] { editTimeBtnClick(); });
    connect(btneditjob, &QToolButton::clicked, this, [this] { btneditjobClick(); });
    connect(uploadbtn, &QToolButton::clicked, this, [this] { uploadbtnClick(); });
    connect(scanbtn, &QToolButton::clicked, this, [this] { scanbtnClick(); });
    connect(quickSplitBtn, &QToolButton::clicked, this, [this] { quickSplitBtnClick(); });
    connect(notesBtn, &QPushButton::clicked, this, [this] { notesBtnClick(); });
    connect(btncloseJob, &QPushButton::clicked, this, [this] { btncloseJobClick(); });
    // Comes last because it needs scanbtn: it replaces the tip given above and turns the button
    // off until StartScannerSearch has its answer.
    SetScanHint();
}

void TFPricingSummaryPardo2::SetScanHint()
{
    // The look-up loads every scanner driver of the workstation: it runs on
    // a worker thread, and the button waits for its answer. It starts once
    // the window has been drawn (StartScannerSearch): the drivers' loading
    // would otherwise compete with the window's own build for the memory
    // allocator.
    m_scanner = false;
    scanbtn->setEnabled(false);
    scanbtn->setToolTip(QStringLiteral("Looking for a scanner"));
}

void TFPricingSummaryPardo2::StartScannerSearch()
{
    // The flag is not taken back when the search ends, so the look-up runs once for each window
    // however often this is called.
    if (m_scanStarted)
        return;
    m_scanStarted = true;
    auto *watch = new QFutureWatcher<TScannerSearch>(this);
    m_scannerSearch = watch;
    // Connected before setFuture, so that the end cannot be missed even if the search is done at
    // once. The window is the context of the call: once it is destroyed, the answer is no longer
    // delivered.
    connect(watch, &QFutureWatcherBase::finished, this, [this, watch] {
        const TScannerSearch found = watch->result();
        // Deleted later rather than now, because this code runs inside the watcher's own signal.
        watch->deleteLater();
        m_scannerSearch = nullptr;
        // The answer is kept in m_scanner even when the button is left alone below, so that it is
        // still known once the upload or scan is over.
        m_scanAnswered = true;
        m_scanner = !found.devices.isEmpty();
        // Not while an upload or a scan has both buttons off.
        if (uploadbtn->isEnabled())
            scanbtn->setEnabled(m_scanner);
        // The reason is added only when there is one: "No scanner is available", or the same
        // followed by a colon and the reason.
        scanbtn->setToolTip(m_scanner ? QStringLiteral("Scan a document")
                                      : QStringLiteral("No scanner is available") +
                                            (found.why.isEmpty() ? QString() : QStringLiteral(": ") + found.why));
    });
    watch->setFuture(FindScanners());
}

void TFPricingSummaryPardo2::SetBlank(QDateEdit *picker, bool blank)
{
    const QSignalBlocker hold(picker);  // not the despatcher's change of date
    // A blank picker keeps its date but shows none and sets no limit.
    picker->setProperty("blankDate", blank);
    // The date is hidden by the display format alone. The picker still holds a date while blank,
    // so code that reads it has to ask DateBlank first.
    picker->setDisplayFormat(blank ? QString::fromLatin1(BlankFormat) : QStringLiteral("d/MM/yyyy"));
    picker->setSpecialValueText(QString());
}

bool TFPricingSummaryPardo2::ClosedView() const
{
    // Position 1 is the "Closed" item, going by the order in which BuildForm adds the two. Another
    // order there has to be followed here.
    return psJobStatus->currentIndex() == 1;
}

void TFPricingSummaryPardo2::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Lays the columns out anew from ps_gridWidths. When the window was closed before, closeEvent
    // has put the dragged widths there through WriteLayout.
    ColumnsChanged();
}

void TFPricingSummaryPardo2::closeEvent(QCloseEvent *event)
{
    // The widths are read from the grid while it still stands as the despatcher left it, before
    // the panel is closed.
    WriteLayout();
    CloseDetails();
    event->accept();
}

// ---------------------------------------------------------------------------
// Columns and layout

int TFPricingSummaryPardo2::KindOfColumn(int column) const
{
    // The grid shows only the ticked columns, so a column's position is not enough to tell what it
    // holds; its caption is. A column outside the grid gives -1, for instance the -1 of an invalid
    // index.
    return column >= 0 && column < gridColumns.size() ? SummaryColumnKind(gridColumns[column]) : -1;
}

void TFPricingSummaryPardo2::StoreShownWidths()
{
    // Counts the ticked captions passed so far, which is the grid column the next ticked one
    // stands in. With items 0 and 2 ticked and 1 not, item 2 is grid column 1.
    int shown = 0;
    for (int i = 0; i < columnManager->count() && i < ps_gridWidths.size(); ++i)
        if (columnManager->item(i)->checkState() == Qt::Checked) {
            const int kind = SummaryColumnKind(columnManager->item(i)->text());
            // The width is taken only when the grid column really bears this caption. If a tick
            // has changed since the grid was laid out, the columns that no longer match keep the
            // width stored earlier instead of getting a neighbour's.
            if (shown < model->columnCount() && kind >= 0 && shown < gridColumns.size() &&
                gridColumns[shown] == columnManager->item(i)->text())
                ps_gridWidths[kind] = ps_grid->columnWidth(shown);
            ++shown;
        }
}

void TFPricingSummaryPardo2::ColumnsChanged()
{
    // The flags set below emit itemChanged, which is connected to this very method: without the
    // block it would call itself.
    const QSignalBlocker hold(columnManager);
    gridColumns.clear();
    gridColumnsWidths.clear();
    int checked = 0;
    for (int i = 0; i < columnManager->count(); ++i)
        if (columnManager->item(i)->checkState() == Qt::Checked) {
            gridColumns << columnManager->item(i)->text();
            gridColumnsWidths << ps_gridWidths.value(i, 80);
            ++checked;
        }
    for (int i = 0; i < columnManager->count(); ++i) {
        QListWidgetItem *item = columnManager->item(i);
        // The only ticked column is greyed out so that it cannot be unticked and leave an empty
        // grid. As soon as a second one is ticked, all of them can be changed again.
        const bool lastOne = checked == 1 && item->checkState() == Qt::Checked;
        if (lastOne)
            item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
        else if (checked >= 2)
            item->setFlags(item->flags() | Qt::ItemIsEnabled);
    }
    // The reset comes before the widths, because the header learns the new number of columns from
    // it; a width set for a column it does not have yet would be lost.
    model->Reset();
    for (int c = 0; c < gridColumns.size(); ++c)
        ps_grid->setColumnWidth(c, gridColumnsWidths[c]);
    WidenToHeadings(ps_grid);
    refreshRowDetails();
}

void TFPricingSummaryPardo2::HeaderClick(int column)
{
    const int kind = KindOfColumn(column);
    if (!SummaryKindSorts(kind))
        return;
    // The rows are about to change places, so a panel opened at one of them would end up over
    // another.
    CloseDetails();
    // Uses the old sortint, so it has to stand before the next line. A second click on the same
    // heading turns the order round; a click on another one starts ascending again, whatever the
    // last order was.
    sortAscending = kind == sortint ? !sortAscending : true;
    sortint = kind;
    QList<TListJob *> rows;
    rows.reserve(filteredList.size());
    // The rows are gathered in a list of their own, since SetRows empties filteredList before it
    // fills it. Jobs that have gone meanwhile come out as null and are left out, so the list may
    // get shorter by sorting.
    for (TListJob *row : filteredList)
        if (row)
            rows.append(row);
    SortSummaryRows(rows, kind, sortAscending);
    // In the Closed view the rows themselves are kept and must live as long as the list holds
    // them; in the Open view only their keys are kept and each row is found again when used.
    filteredList.SetRows(rows, ClosedView());
    model->Reset();
}

void TFPricingSummaryPardo2::ReadLayout()
{
    // Read only: an open writes nothing (the layout is stored on close).
    TRegistry reg;
    // With nothing stored, the values set by the constructor stay: all columns ticked, each 80
    // wide, and the window 1300 by 900.
    if (!reg.OpenKeyReadOnly(RegistryKey()))
        return;
    const QSignalBlocker hold(columnManager);  // the caller lays the columns out
    // The first value tells whether ticks were stored at all. After that each is read by itself,
    // and a column whose value is missing or unreadable keeps its default.
    if (reg.ValueExists(QStringLiteral("col0Active")))
        for (int i = 0; i < columnManager->count(); ++i)
            if (auto on = reg.TryReadBool(QStringLiteral("col%1Active").arg(i)))
                columnManager->item(i)->setCheckState(*on ? Qt::Checked : Qt::Unchecked);
    const QStringList &captions = SummaryColumnCaptions();
    auto widthName = [](const QString &c) { return QStringLiteral("col") + c + QStringLiteral("Width"); };
    if (reg.ValueExists(widthName(captions[0])))
        for (int k = 0; k < captions.size(); ++k)
            if (auto w = reg.TryReadInteger(widthName(captions[k])))
                ps_gridWidths[k] = *w;
    // Width and height fall back separately, so one missing value does not discard the other.
    resize(reg.TryReadInteger(QStringLiteral("FPricingSummaryPardo2Width")).value_or(1300),
           reg.TryReadInteger(QStringLiteral("FPricingSummaryPardo2Height")).value_or(900));
}

void TFPricingSummaryPardo2::WriteLayout()
{
    // Has to come first: widths the despatcher dragged exist only in the grid until this copies
    // them into ps_gridWidths, from which they are written below.
    StoreShownWidths();
    TRegistry reg;
    if (!reg.OpenKey(RegistryKey(), true))
        return;
    const QStringList &captions = SummaryColumnCaptions();
    for (int i = 0; i < columnManager->count(); ++i)
        reg.WriteBool(QStringLiteral("col%1Active").arg(i), columnManager->item(i)->checkState() == Qt::Checked);
    // Widths are written for hidden columns too, so a column ticked again later returns with the
    // width it had.
    for (int k = 0; k < captions.size(); ++k)
        reg.WriteInteger(QStringLiteral("col") + captions[k] + QStringLiteral("width"), ps_gridWidths[k]);
    reg.WriteInteger(QStringLiteral("FPricingSummaryPardo2Width"), width());
    reg.WriteInteger(QStringLiteral("FPricingSummaryPardo2Height"), height());
}

// ---------------------------------------------------------------------------
// Events

bool TFPricingSummaryPardo2::eventFilter(QObject *watched, QEvent *event)
{
    // The theme applied to the grid: its style sheet follows.
    if (watched == ps_grid && event->type() == QEvent::PaletteChange && ps_grid->styleSheet() != GridStyleSheet())
        ps_grid->setStyleSheet(GridStyleSheet());
    // The grid has this filter before BuildDetails makes the panel, hence the test for rowDetails.
    // The comparison also keeps an unchanged sheet from being set again and again, as setting one
    // can bring a new palette change.
    if (watched == ps_grid && event->type() == QEvent::PaletteChange && rowDetails
        && rowDetails->styleSheet() != DetailsStyleSheet())
        rowDetails->setStyleSheet(DetailsStyleSheet());
    // The money boxes and the date pickers take the theme in force too.
    if (watched == ps_grid && event->type() == QEvent::PaletteChange) {
        // The search also finds line edits that are no money boxes. Only those that carry their
        // classic colour as a property are painted, and they start from that colour each time, not
        // from the one the last theme gave them.
        if (rowDetails)
            for (QLineEdit *box : rowDetails->findChildren<QLineEdit *>())
                if (const QVariant classic = box->property(MoneyColourProperty); classic.isValid())
                    PaintMoneyBox(box, classic.value<QColor>());
        PaintDatePickers();
    }
    if (watched == ps_grid->viewport()) {
        if (event->type() == QEvent::Paint) {
            paintNow = ServerNow();  // one reading of the clock for every cell of this paint
            ++paintSerial;
            // The first paint done, the look-up for scanners starts.
            if (!m_scanStarted && !m_scanQueued) {
                // StartScannerSearch sets its own flag only when it runs, and more paints may come
                // before that; this flag keeps them from queuing it again. The filter sees the
                // event before the grid has drawn, so the search is put off until control is back
                // in the event loop.
                m_scanQueued = true;
                QTimer::singleShot(0, this, [this] { StartScannerSearch(); });
            }
        }
        if (event->type() == QEvent::MouseButtonPress) {
            auto *m = static_cast<QMouseEvent *>(event);
            // Kept for the release, by which time the key may have been let go: the click counts
            // with the keys held when it began.
            m_pressModifiers = m->modifiers();
            const bool multi = m_pressModifiers & (Qt::ShiftModifier | Qt::ControlModifier);
            if (m->button() == Qt::RightButton) {
                const QModelIndex at = ps_grid->indexAt(m->position().toPoint());
                // The menu opens only over a row, in the multiple selection mode and with
                // something selected.
                if (MultiSelect() && at.isValid() && !SelectedRows().isEmpty())
                    popup->popup(ps_grid->viewport()->mapToGlobal(m->position().toPoint()));
                // The grid never sees a right press, so the selection the menu is to work on is
                // not replaced by the row under the mouse.
                return true;
            }
            // The mode changes before the grid handles this press, so the press itself already
            // selects in the new way: with Shift or Ctrl whole rows, several at a time; without
            // either, back to a single cell.
            if (multi && !MultiSelect()) {
                ps_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
                ps_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
            } else if (!multi && MultiSelect()) {
                ps_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
                ps_grid->setSelectionMode(QAbstractItemView::SingleSelection);
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto *m = static_cast<QMouseEvent *>(event);
            if (m->button() == Qt::LeftButton) {
                const QModelIndex at = ps_grid->indexAt(m->position().toPoint());
                // A mouse event the panel does not use is passed on to its parent, the viewport.
                // Without this test, a click on the panel's background would count as a click on
                // the row hidden under it.
                const bool onPanel = rowDetails->isVisible() && rowDetails->geometry().contains(m->position().toPoint());
                if (at.isValid() && !onPanel) {
                    const Qt::KeyboardModifiers mods = m_pressModifiers;
                    // Runs once the grid has dealt with the release itself, so selection and
                    // current cell are up to date by then. The row is copied into the call,
                    // counted from one: the top row goes as 1.
                    QTimer::singleShot(0, this, [this, row = at.row() + 1, mods] { ps_gridClick(row, mods); });
                }
            }
            FitPanelWidth();
        } else if (event->type() == QEvent::Resize && rowDetails) {
            // The window resized: the panel's contents keep to what shows.
            FitPanelWidth();
        }
    } else if (watched == ps_grid && event->type() == QEvent::KeyPress) {
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_F1) {
            F1Reprice();
            // The key stops here and does not reach the grid; the same holds for F5 in the
            // customer box below.
            return true;
        }
    } else if (watched == psCustCode && event->type() == QEvent::KeyPress) {
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5) {
            CustCodeKey(Qt::Key_F5);
            return true;
        }
    } else if ((watched == fromdate || watched == toDate) && event->type() == QEvent::MouseButtonPress) {
        auto *d = static_cast<QDateEdit *>(watched);
        // The date behind a blank picker may be an old one, so the first click starts it from
        // today. A picker that already shows a date keeps it, and in both cases the click goes on
        // to the picker.
        if (DateBlank(d)) {
            SetBlank(d, false);
            d->setDate(QDate::currentDate());
        }
    } else if (watched == columnManager->viewport() && event->type() == QEvent::MouseButtonPress) {
        // The press comes before the tick changes, while the grid's columns still agree with the
        // list. ColumnsChanged lays the grid out from ps_gridWidths, so a width dragged since the
        // last layout would be lost if it were not stored now.
        StoreShownWidths();
    }
    // Whatever was only watched above, such as paints and left clicks, goes on to its widget as
    // usual.
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Entry

TFPricingSummaryPardo2 *PricingSummaryWindow()
{
    return g_pricingSummaryWindow.data();
}

void ShowPricingSummary()
{
    // One window serves all calls: it is made by the first one, and made again only after it has
    // been freed.
    if (!g_pricingSummaryWindow)
        g_pricingSummaryWindow = new TFPricingSummaryPardo2;
    BringToFront(g_pricingSummaryWindow);
}

void FreePricingSummary()
{
    // Deleting null does nothing, so this may be called when no window was ever opened.
    delete g_pricingSummaryWindow.data();
}

void RegisterPricingSummaryScreen()
{
    // Callers open the screen through this hook, so it has to be set before the first of them uses
    // it. No window is made here.
    ScreenServices.onShowPricingSummary = [] { ShowPricingSummary(); };
}
