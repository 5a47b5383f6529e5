/*
 * Builds the frame of unallocated jobs and turns what the despatcher does on its grid into calls
 * on the frame. The grid handles presses, drags, drops and keys itself and leaves the chosen row
 * to the frame, which counts rows from 1. BuildControls creates the option controls, then the grid
 * with its model and painter, then the floating strip of buttons, and makes most connections last.
 * Colours live in fields of the frame that the option buttons change through pointers;
 * ApplyGridColours carries them to the grid, and the painter gets them through PaintOptions
 * whenever it resolves a cell.
 */
#include "frames/unallocated/TFrameUnallocated.h"
#include "frames/unallocated/TFrameUnallocatedHelpers.h"
#include "core/CellInks.h"
#include "core/GridLook.h"
#include "frames/joblist/ElidedLabel.h"

// ---------------------------------------------------------------------------
// The grid

TUnallocGrid::TUnallocGrid(TFrameUnallocated *frame) : TJobGrid(frame), m_frame(frame)
{
    setAcceptDrops(true);
    // DropOnly turns off the view's own item dragging; a drag out of the grid starts in
    // mouseMoveEvent through the frame's StartDrag.
    setDragDropMode(QAbstractItemView::DropOnly);
}

// Replaces the view's own press handling, which is not called: the row is chosen through
// SetSelectedRow, and JobListClick then acts on it. The refusal is kept in a member because the
// release that follows must be swallowed as well.
void TUnallocGrid::mousePressEvent(QMouseEvent *e)
{
    // The click gave the grid the focus, unless the ready-time filter's box
    // would not let it go (its text does not read, which it has said): then
    // the click goes no further, as its focus went nowhere.
    m_clickRefused = m_frame->readyLeavingRefused;
    if (m_clickRefused) {
        e->accept();
        return;
    }
    // A press ends the typing of a driver number and clears what was typed, even when it lands
    // below the last row.
    m_frame->driverEnterMode = false;
    m_frame->DriverNumberEntry->clear();
    const QModelIndex i = indexAt(e->pos());
    m_dragArmed = false;
    if (i.isValid()) {
        setFocus();
        // The model counts rows from 0 and the frame from 1, so the first row, index 0, is row 1
        // to the frame.
        const int gridRow = i.row() + 1;
        // A press with any button chooses another row and runs its click. On the row already
        // chosen only the left button runs the click again, so a right press there leaves things
        // as they are.
        if (gridRow != m_frame->SelectedRow()) {
            m_frame->SetSelectedRow(gridRow);
            m_frame->JobListClick();
        } else if (e->button() == Qt::LeftButton) {
            m_frame->JobListClick();
        }
        m_pressPos = e->pos();
        m_dragArmed = e->button() == Qt::LeftButton;
    }
    e->accept();
}

// Starts a drag once the pointer has moved far enough from the press, across and down added
// together: with a start distance of 10, 6 across and 4 down is enough. The view's own handler is
// not called, so moving with the button held does not select rows.
void TUnallocGrid::mouseMoveEvent(QMouseEvent *e)
{
    if (m_dragArmed && (e->buttons() & Qt::LeftButton)
        && (e->pos() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        // Disarmed before StartDrag, so that further moves of the same press cannot start a second
        // drag, and a refused drag is not asked for again until the next press.
        m_dragArmed = false;
        if (m_frame->CanStartDrag())
            m_frame->StartDrag();
    }
}

void TUnallocGrid::mouseReleaseEvent(QMouseEvent *e)
{
    m_dragArmed = false;
    // Reads and clears the flag in one step, so a refused press costs only its own release and the
    // next click works as usual.
    if (std::exchange(m_clickRefused, false))
        return;
    m_frame->MouseRelease(e->button(), e->pos());
}

// Qt sends the second press of a double click here and not to mousePressEvent, so the ready-time
// box has to be asked again whether it kept the focus.
void TUnallocGrid::mouseDoubleClickEvent(QMouseEvent *)
{
    if (m_frame->readyLeavingRefused || m_frame->readytimefilter->hasFocus())
        return;
    m_frame->JobListDblClick();
}

void TUnallocGrid::dragEnterEvent(QDragEnterEvent *e)
{
    if (m_frame->AcceptsDrop(e->mimeData()))
        e->acceptProposedAction();
    else
        e->ignore();
}

// Answers for itself at every move, as the view's own handler would ask the model whether it takes
// the data. The test is the one used on entering and on dropping, so the pointer shows what a drop
// would do.
void TUnallocGrid::dragMoveEvent(QDragMoveEvent *e)
{
    if (m_frame->AcceptsDrop(e->mimeData()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void TUnallocGrid::dropEvent(QDropEvent *e)
{
    if (!m_frame->AcceptsDrop(e->mimeData())) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    // The drop runs after the drag's own loop has returned; the drag object
    // lives as long as the QDrag, so its values are copied now.
    auto *copy = new TDragDrop;
    const TDragDrop *d = AsDrag(e->mimeData());
    copy->fromUnalloc = d->fromUnalloc;
    copy->fromBox = d->fromBox;
    copy->fromAsset = d->fromAsset;
    copy->drv = d->drv;
    copy->asset = d->asset;
    // The job is set only when the drag carries one, and is found through the job list handler;
    // with no handler it is set to null.
    if (d->HasLj())
        copy->SetLj(JobListHandler ? d->lj(*JobListHandler) : nullptr);
    // The position is read now because the event is gone by the time the timer runs.
    const QPoint pos = e->position().toPoint();
    QPointer<TFrameUnallocated> frame(m_frame);
    QTimer::singleShot(0, m_frame, [frame, copy, pos] {
        if (frame)
            frame->DropAt(copy, pos);
        delete copy;
    });
}

// Keeps for the grid only a plain "f" and the keys that move through the rows. Everything else is
// ignored, so that it goes on to the parent widget instead of starting the view's search by typed
// text.
void TUnallocGrid::keyPressEvent(QKeyEvent *e)
{
    // Compared without regard to case because Caps Lock gives "F" with no modifier; with Shift,
    // Ctrl or Alt held the key is not taken here. The key counts as used even when there is no
    // current job.
    if (e->text().compare(QLatin1String("f"), Qt::CaseInsensitive) == 0 && e->modifiers() == Qt::NoModifier) {
        if (TListJob *j = m_frame->CurrentJob())
            ScreenServices.ShowGeocodeAddress(j);
        return;
    }
    if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down || e->key() == Qt::Key_PageUp
        || e->key() == Qt::Key_PageDown || e->key() == Qt::Key_Home || e->key() == Qt::Key_End) {
        TJobGrid::keyPressEvent(e);
        return;
    }
    e->ignore();
}

// Acts on the release of Right and Ctrl+F, which keyPressEvent passes on unused. Right hands the
// focus to the allocated work only if there is a main form and it has set FocusAllocated;
// otherwise the view gets the key.
void TUnallocGrid::keyReleaseEvent(QKeyEvent *e)
{
    TFQivDespatch *main = m_frame->parentForm;
    if (e->key() == Qt::Key_Right && main && main->FocusAllocated) {
        main->FocusAllocated(main->allocatedData);
        return;
    }
    if (e->key() == Qt::Key_F && e->modifiers() == Qt::ControlModifier) {
        ScreenServices.SearchJobs();
        return;
    }
    TJobGrid::keyReleaseEvent(e);
}

// Keeps the strip of buttons with its row while the grid scrolls: hidden when the row has left the
// view, placed again when it is still there. The null test covers scrolling before BuildControls
// has made the strip.
void TUnallocGrid::scrollContentsBy(int dx, int dy)
{
    TJobGrid::scrollContentsBy(dx, dy);
    if (!m_frame->ControlPanel || !m_frame->ControlPanel->isVisible())
        return;
    const int top = rowAt(0) + 1;
    // rowAt gives -1 where there is no row, so bottom is 0 when the rows end above the lower edge,
    // and then there is no lower limit. With rows 5 to 14 in view, a strip on row 3 is hidden and
    // one on row 9 is moved.
    const int bottom = rowAt(viewport()->height() - 1) + 1;
    const int old = m_frame->oldUnallocRow;
    if (old < top || (bottom > 0 && old > bottom))
        m_frame->ShowToolbar(false, false);
    else
        m_frame->ShowToolbar(true, false);
}

// ---------------------------------------------------------------------------
// Construction

TFrameUnallocated::TFrameUnallocated(QWidget *owner) : QWidget(owner)
{
    BuildControls();
}

TFrameUnallocated::~TFrameUnallocated()
{
    // The controls going next move the focus: no exit of a frame that goes.
    disconnect(m_focusWatch);
    // The handler was registered with this object's address, so it must be taken out before the
    // object goes; a frame that was built but never created has nothing to remove.
    if (JobListHandler && created)
        JobListHandler->RemoveJobListHandler(&TFrameUnallocated::UnallocatedJobListEvent, this);
}

// Called once, from the constructor. First values such as the detail size are set before the
// signals are connected, so setting them runs no handler; a value set after the connections does.
// The widgets have Qt parents, which delete them.
void TFrameUnallocated::BuildControls()
{
    auto *outer = NewColumnLayout(this, 0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("UnallocHeadingPanel"));
    bar->setFixedHeight(28);
    SetTag(bar, ThemeTagFramePanel);
    auto *bl = new QHBoxLayout(bar);
    bl->setContentsMargins(2, 0, 4, 0);
    SpeedButton2 = new QToolButton(bar);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setText(QStringLiteral("..."));
    SpeedButton2->setCheckable(true);
    SpeedButton2->setAutoRaise(true);
    // The heading names the sort and the count: in a window of its own at
    // its first size ("Client Code Reverse Order" and the count) it is cut
    // with an ellipsis, its whole text in its tooltip.
    auto *heading = new TElidedLabel(QStringLiteral("        Unallocated Work"), bar);
    heading->SetWholeInToolTip(true);
    heading->setProperty(ElidesTextProperty, true);
    UnallocHeading = heading;
    UnallocHeading->setObjectName(QStringLiteral("UnallocHeading"));
    currentChannelLabel = new QLabel(QStringLiteral("Current Channel :"), bar);
    ChannelSelect = new QComboBox(bar);
    ChannelSelect->setObjectName(QStringLiteral("ChannelSelect"));
    ChannelSelect->setMinimumWidth(140);
    Label5 = new QLabel(QStringLiteral("Show Jobs For Date :"), bar);
    SpeedButton7 = ToolButton(bar, QStringLiteral("<"), QStringLiteral("Previous Day"), "SpeedButton7");
    DateTimePicker1 = new QDateEdit(bar);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setCalendarPopup(true);
    SpeedButton8 = ToolButton(bar, QStringLiteral(">"), QString(), "SpeedButton8");
    exportExcel = ToolButton(bar, QStringLiteral("XLS"), QStringLiteral("Export to Excel"), "exportExcel");
    DriverNumberEntry = new QLabel(bar);
    DriverNumberEntry->setObjectName(QStringLiteral("DriverNumberEntry"));
    DriverNumberEntry->setMinimumWidth(60);
    DriverNumberEntry->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont hf(QStringLiteral("Tahoma"));
    hf.setPointSize(10);
    for (QLabel *l : {UnallocHeading, currentChannelLabel, Label5, DriverNumberEntry}) {
        l->setFont(hf);
        SetTag(l, ThemeTagFrameText);
    }
    // The options button is drawn flat on the heading: white as its captions.
    QPalette sp = SpeedButton2->palette();
    sp.setColor(QPalette::ButtonText, Qt::white);
    SpeedButton2->setPalette(sp);
    bl->addWidget(SpeedButton2);
    bl->addWidget(UnallocHeading, 1);
    bl->addWidget(currentChannelLabel);
    bl->addWidget(ChannelSelect);
    bl->addWidget(Label5);
    bl->addWidget(SpeedButton7);
    bl->addWidget(DateTimePicker1);
    bl->addWidget(SpeedButton8);
    bl->addWidget(exportExcel);
    bl->addWidget(DriverNumberEntry);
    outer->addWidget(bar);
    // These are in the layout from the start but hidden, and a hidden widget takes no room, so the
    // heading stretches over the space until they are shown.
    for (QWidget *w : std::initializer_list<QWidget *>{currentChannelLabel, ChannelSelect, Label5, SpeedButton7,
                                                       DateTimePicker1, SpeedButton8, exportExcel})
        w->hide();

    auto *body = new QHBoxLayout;
    body->setSpacing(0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    OptionsPanel = scroll;
    OptionsPanel->setObjectName(QStringLiteral("OptionsPanel"));
    auto *opt = new QWidget;
    auto *ol = new QVBoxLayout(opt);
    ShowAdvanced = new QCheckBox(QStringLiteral("Show Advanced Jobs (CTL-A)"), opt);
    RadioButton2 = new QRadioButton(opt);
    TrackBar1 = new QSlider(Qt::Horizontal, opt);
    TrackBar1->setRange(0, 16);
    CheckBox1 = new QCheckBox(QStringLiteral("Show only advanced Jobs"), opt);
    RadioButton5 = new QRadioButton(QStringLiteral("All jobs for a date"), opt);
    // Neither radio button may be checked: they are not auto-exclusive.
    RadioButton2->setAutoExclusive(false);
    RadioButton5->setAutoExclusive(false);
    Button1 = new QPushButton(QStringLiteral("Apply"), opt);
    ReadyTimeFilterEnabled = new QCheckBox(QStringLiteral("Only show jobs Ready before:"), opt);
    readytimefilter = new QLineEdit(opt);
    readytimefilter->setObjectName(QStringLiteral("readytimefilter"));
    readytimefilter->setEnabled(false);
    ShowName = new QCheckBox(QStringLiteral("Display Name in place of suburb"), opt);
    // Adds a caption and a button to the options and ties the button to one colour field. The
    // pointer must be to a field that lives as long as the frame, since the click handler and
    // colourButtons both keep it.
    auto colourButton = [&](const QString &caption, TColor *value) {
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(caption, opt));
        auto *b = new QPushButton(opt);
        b->setFixedWidth(60);
        row->addWidget(b);
        ol->addLayout(row);
        // The button and the pointer are captured by value: the handler runs long after this
        // function's own variables are gone.
        connect(b, &QPushButton::clicked, this, [this, b, value] {
            const QColor chosen = QColorDialog::getColor(OptionalColour(*value), this, QString(),
                                                         QColorDialog::ShowAlphaChannel);
            // A cancelled dialog returns an invalid colour, which leaves the field as it was.
            if (!chosen.isValid())
                return;
            *value = QColorToColor(chosen);
            PaintColourButton(b, *value);
            ApplyGridColours();
        });
        colourButtons.push_back({b, value});
        return b;
    };
    ol->addWidget(new QLabel(QStringLiteral("Display Options"), opt));
    ol->addWidget(ShowAdvanced);
    ol->addWidget(RadioButton2);
    ol->addWidget(TrackBar1);
    ol->addWidget(CheckBox1);
    ol->addWidget(RadioButton5);
    ol->addWidget(Button1);
    ol->addWidget(ReadyTimeFilterEnabled);
    ol->addWidget(readytimefilter);
    ol->addWidget(ShowName);
    colourButton(QStringLiteral("Background :"), &CLBackground);
    colourButton(QStringLiteral("Text :"), &CLText);
    colourButton(QStringLiteral("Heading Bkgd :"), &CLHeading);
    colourButton(QStringLiteral("Adv Job Bkgd :"), &AdvJobBk);
    colourButton(QStringLiteral("Perm Job Bkgd :"), &PermJobBk);
    ol->addWidget(new QLabel(QStringLiteral("Detail Size :"), opt));
    OptionFontSize = new QSpinBox(opt);
    OptionFontSize->setRange(7, 20);
    // Matches the 9 points of the grid's font below; SetDetailSize is not connected yet, so the
    // two first values have to agree here.
    OptionFontSize->setValue(9);
    ol->addWidget(OptionFontSize);
    OptionLargeTopbarFont = new QCheckBox(QStringLiteral("Increase font in top bar"), opt);
    UseOldIcons = new QCheckBox(QStringLiteral("Use Old Icons"), opt);
    HideIcons = new QCheckBox(QStringLiteral("Hide Icons"), opt);
    ShowUnknownAddresses = new QCheckBox(QStringLiteral("Show Unknown addresses"), opt);
    ScrollChannels = new QCheckBox(QStringLiteral("Scroll Channels"), opt);
    HideMapIcon = new QCheckBox(QStringLiteral("Hide the customer map icon if enabled"), opt);
    NewJobSound = new QCheckBox(
        QStringLiteral("Play a windows system sound when a job is added to the unallocated work list"), opt);
    NewJobSound->setStyleSheet(QString());
    for (QCheckBox *c : {OptionLargeTopbarFont, UseOldIcons, HideIcons, ShowUnknownAddresses, ScrollChannels,
                         HideMapIcon, NewJobSound})
        ol->addWidget(c);
    ol->addWidget(new QLabel(QStringLiteral("Excel Export Columns :"), opt));
    excelColumns = new QListWidget(opt);
    excelColumns->setObjectName(QStringLiteral("excelColumns"));
    // Each caption becomes a row with its own tick box, ticked at first.
    for (const QString &c : ExportItemCaptions()) {
        auto *it = new QListWidgetItem(c, excelColumns);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Checked);
    }
    excelColumns->setMinimumHeight(160);
    ol->addWidget(excelColumns);
    LMDButton7 = new QPushButton(QStringLiteral("Columns"), opt);
    ol->addWidget(LMDButton7);
    ol->addStretch(1);
    scroll->setWidget(opt);
    // Closed by having no width instead of being hidden, so it stays in the layout.
    OptionsPanel->setFixedWidth(0);
    body->addWidget(OptionsPanel);

    JobList = new TUnallocGrid(this);
    JobList->setObjectName(QStringLiteral("JobList"));
    // A column the despatcher sizes keeps his width (FitServiceColumn).
    WatchColumnSizing(JobList);
    SetTag(JobList, ThemeTagGrid);
    // The model reads the rows of the shared unallocated list and makes a cell's text when it is
    // asked for, with the time from PaintNow.
    model = new TJobListModel(&unallocatedList.Rows(), [this](int id, const SJob &row) {
        return UnallocJobText(id, row.JobOf(), false, PaintNow());
    }, this);
    QFont gf(QStringLiteral("Tahoma"));
    gf.setPointSize(9);
    // The leading :: is needed because the member UnallocHeading, the label, hides the function of
    // the same name. The sort column is asked for through a function, so a changed sortorder needs
    // no new header.
    auto *header = SetUpJobGrid(
        JobList, model, FixedColour, [](int id) { return ::UnallocHeading(id); },
        [this] { return UnallocSortColumnId(sortorder); }, {gf, defaultRowHeight, defaultRowHeight + 2, false});
    painter.view = JobList;
    painter.model = model;
    // The grid keeps the rows it shows and hears of their changes once a turn.
    model->KeepOwnRows();
    // The painter must read the very rows the model keeps, so that a row number means the same job
    // to both; reading the shared list could differ until the model has caught up.
    painter.rows = &model->Rows();
    // Options and time are fetched at each call, so a changed tick box or colour needs only a
    // repaint to show.
    painter.resolve = [this](const TListJob *job, int id, const TRowState &state) {
        return UnallocCellStyle(job, id, state, PaintOptions(), PaintNow());
    };
    painter.groupStyle = [this] {
        return TGroupStyle{OptionalColour(CLHeading), Colour(CLText, Qt::black)};
    };
    painter.defaultRowHeight = [this] { return defaultRowHeight; };
    painter.toolbarShown = [this] { return ControlPanel && ControlPanel->isVisible(); };
    painter.selectedColour = Colour(PrefSelectedJobColour, QColor(0x3D, 0x94, 0xFF));
    JobList->setItemDelegate(MakeJobListDelegate(painter, JobList));
    body->addWidget(JobList, 1);
    outer->addLayout(body, 1);

    // The row toolbar floats over the grid.
    ControlPanel = new QFrame(JobList->viewport());
    ControlPanel->setObjectName(QStringLiteral("ControlPanel"));
    ControlPanel->setFrameShape(QFrame::Box);
    ControlPanel->setAutoFillBackground(true);
    auto *tl = new QHBoxLayout(ControlPanel);
    tl->setContentsMargins(2, 1, 2, 1);
    tl->setSpacing(1);
    // Six commands have two buttons each, captioned in capitals and in small letters, with the
    // same hint and the same effect: SpeedButton1 and SpeedButton10 both run SpeedButton1Click. A
    // change to one of a pair belongs in the other too.
    SpeedButton1 = ToolButton(ControlPanel, QStringLiteral("A"), QStringLiteral("Allocate"), "SpeedButton1");
    SpeedButton6 = ToolButton(ControlPanel, QStringLiteral("V"), QStringLiteral("Change Vehicle (V)"), "SpeedButton6");
    const QString bulkHint = QStringLiteral("Allocate multiple jobs preallocated \nto this driver to the drivers screen.");
    SpeedButton5 = ToolButton(ControlPanel, QStringLiteral("B"), bulkHint, "SpeedButton5");
    SpeedButton3 = ToolButton(ControlPanel, QStringLiteral("D"), QStringLiteral("Deallocate Job"), "SpeedButton3");
    SpeedButton4 = ToolButton(ControlPanel, QStringLiteral("O"),
                              QStringLiteral("Override Allocate (Don't send to data terminal)"), "SpeedButton4");
    LMDButton1 = ToolButton(ControlPanel, QStringLiteral("SA"), QStringLiteral("Move Job to new service area"),
                            "LMDButton1");
    SpeedButton10 = ToolButton(ControlPanel, QStringLiteral("a"), QStringLiteral("Allocate"), "SpeedButton10");
    SpeedButton11 = ToolButton(ControlPanel, QStringLiteral("v"), QStringLiteral("Change Vehicle (V)"), "SpeedButton11");
    SpeedButton12 = ToolButton(ControlPanel, QStringLiteral("b"), bulkHint, "SpeedButton12");
    SpeedButton13 = ToolButton(ControlPanel, QStringLiteral("d"), QStringLiteral("Deallocate Job"), "SpeedButton13");
    SpeedButton14 = ToolButton(ControlPanel, QStringLiteral("o"),
                               QStringLiteral("Override Allocate (Don't send to data terminal)"), "SpeedButton14");
    LMDButton2 = ToolButton(ControlPanel, QStringLiteral("sa"), QStringLiteral("Move Job to new service area"),
                            "LMDButton2");
    SpeedButton9 = ToolButton(ControlPanel, QStringLiteral("GB"), QStringLiteral("Send job back to remote system"),
                              "SpeedButton9");
    LMDSpeedButton4 = ToolButton(ControlPanel, QStringLiteral("$"), QStringLiteral("Change Job Fee's"), "LMDSpeedButton4");
    btnChangeTime = ToolButton(ControlPanel, QStringLiteral("T"), QStringLiteral("Change Ready Time"), "btnChangeTime");
    btnSMSJob = ToolButton(ControlPanel, QStringLiteral("SMS"), QStringLiteral("SMS Driver"), "btnSMSJob");
    quickeventCodeBtn = ToolButton(ControlPanel, QStringLiteral("E"), QStringLiteral("Quick Event Code"),
                                   "quickeventCodeBtn");
    // One menu serves both service area buttons. They open it at once when pressed, so neither has
    // a click handler in the wiring below.
    SAMenu = new QMenu(ControlPanel);
    LMDButton1->setMenu(SAMenu);
    LMDButton1->setPopupMode(QToolButton::InstantPopup);
    // Room for the menu's mark beside the caption.
    LMDButton1->setFixedWidth(std::max(LMDButton1->width(), LMDButton1->sizeHint().width()));
    LMDButton2->setMenu(SAMenu);
    LMDButton2->setPopupMode(QToolButton::InstantPopup);
    for (QToolButton *b : {SpeedButton1, SpeedButton6, SpeedButton5, SpeedButton3, SpeedButton4, LMDButton1,
                           SpeedButton10, SpeedButton11, SpeedButton12, SpeedButton13, SpeedButton14, LMDButton2,
                           SpeedButton9, LMDSpeedButton4, btnChangeTime, btnSMSJob, quickeventCodeBtn})
        tl->addWidget(b);
    tl->addStretch(1);
    ControlPanel->setFixedHeight(28);
    ControlPanel->hide();
    // The page and the strip follow the chosen row however it moves; the
    // frame's exit ends the driver-number entry.
    chosenRule = StripListRule(this, JobList, [this] { driverEnterMode = false; });

    RefreshJob = new QTimer(this);
    // 60000 milliseconds is one minute. Only the interval is set here; the timer is not started.
    RefreshJob->setInterval(60000);

    // ---- wiring ----
    connect(header, &QHeaderView::sectionClicked, this, [this](int s) { HeadingClick(model->ColumnId(s)); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(ShowAdvanced, &QCheckBox::toggled, this, [this] { ShowAdvancedChange(); });
    // As the buttons are not auto-exclusive, each handler sets both states itself, and checks its
    // own again because a click on a checked button unchecks it. It listens to clicked, which
    // setChecked does not send, so the two cannot set each other off.
    connect(RadioButton2, &QRadioButton::clicked, this, [this] {
        RadioButton5->setChecked(false);
        RadioButton2->setChecked(true);
        RadioButton5Click();
    });
    connect(RadioButton5, &QRadioButton::clicked, this, [this] {
        RadioButton2->setChecked(false);
        RadioButton5->setChecked(true);
        RadioButton5Click();
    });
    connect(TrackBar1, &QSlider::valueChanged, this, [this] { TrackBar1Change(); });
    connect(Button1, &QPushButton::clicked, this, [this] { RefreshAdvancedWork(); });
    connect(ReadyTimeFilterEnabled, &QCheckBox::toggled, this, [this] { ReadyTimeFilterEnabledClick(); });
    // Leaving the filter's box for another control of the window reads it;
    // another window (a message box, a menu) taking the focus does not.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        // The new widget is null when the focus leaves the application, so that is tested before
        // its window is compared.
        if (old == readytimefilter && now && now->window() == window())
            ReadyTimeFilterExit();
    });
    readytimefilter->installEventFilter(this);
    connect(OptionFontSize, &QSpinBox::valueChanged, this, [this](int v) { SetDetailSize(v); });
    // Font, bar height and channel width change together so the larger text fits. The values for
    // off, 10 points, 28 and 140, are those the bar was built with and must stay equal to them.
    connect(OptionLargeTopbarFont, &QCheckBox::toggled, this, [this](bool on) {
        QFont f = UnallocHeading->font();
        f.setPointSize(on ? 13 : 10);
        for (QWidget *w : std::initializer_list<QWidget *>{UnallocHeading, currentChannelLabel, ChannelSelect,
                                                           DriverNumberEntry, Label5, DateTimePicker1})
            w->setFont(f);
        UnallocHeading->parentWidget()->setFixedHeight(on ? 33 : 28);
        ChannelSelect->setMinimumWidth(on ? 160 : 140);
    });
    for (QCheckBox *c : {UseOldIcons, HideIcons})
        connect(c, &QCheckBox::toggled, this, [this] {
            // Refreshes the strip after a change of icons. With the strip hidden and HideIcons not
            // ticked there is nothing to redraw, and it must not appear just because a box was
            // clicked.
            if (ControlPanel->isVisible() || HideIcons->isChecked())
                ShowToolbar(true, false);
        });
    for (QCheckBox *c : {ShowUnknownAddresses, ShowName, HideMapIcon})
        connect(c, &QCheckBox::toggled, this, [this] { JobList->viewport()->update(); });
    connect(ScrollChannels, &QCheckBox::toggled, this, [this] { ScrollChannelsClick(); });
    // Activated is sent only for a choice made by the user, so filling the list or setting its
    // entry in code does not run ChannelSelectChange.
    connect(ChannelSelect, &QComboBox::activated, this, [this] {
        ChannelSelectChange();
        JobList->setFocus();  // the grid takes the focus back when the list closes
    });
    connect(DateTimePicker1, &QDateEdit::dateChanged, this, [this] { DateTimePicker1Change(); });
    // The arrows only move the date; the dateChanged connection above then does the work, so a
    // picked date and a stepped one take the same path.
    connect(SpeedButton7, &QToolButton::clicked, this,
            [this] { DateTimePicker1->setDate(DateTimePicker1->date().addDays(-1)); });
    connect(SpeedButton8, &QToolButton::clicked, this,
            [this] { DateTimePicker1->setDate(DateTimePicker1->date().addDays(1)); });
    connect(exportExcel, &QToolButton::clicked, this, [this] { exportExcelClick(); });
    connect(RefreshJob, &QTimer::timeout, this, [this] { TimedRefreshAdvancedWork(); });
    chooser = MakeColumnChooser(this);
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton10, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton4, &QToolButton::clicked, this, [this] { SpeedButton4Click(); });
    connect(SpeedButton14, &QToolButton::clicked, this, [this] { SpeedButton4Click(); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });
    connect(SpeedButton13, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });
    connect(SpeedButton5, &QToolButton::clicked, this, [this] { SpeedButton5Click(); });
    connect(SpeedButton12, &QToolButton::clicked, this, [this] { SpeedButton5Click(); });
    connect(SpeedButton6, &QToolButton::clicked, this, [this] { SpeedButton6Click(); });
    connect(SpeedButton11, &QToolButton::clicked, this, [this] { SpeedButton6Click(); });
    connect(SpeedButton9, &QToolButton::clicked, this, [this] { SpeedButton9Click(); });
    connect(LMDSpeedButton4, &QToolButton::clicked, this, [this] { LMDSpeedButton4Click(); });
    connect(btnChangeTime, &QToolButton::clicked, this, [this] { btnChangeTimeClick(); });
    connect(btnSMSJob, &QToolButton::clicked, this, [this] { btnSMSJobClick(); });
    connect(quickeventCodeBtn, &QToolButton::clicked, this, [this] { quickeventCodeBtnClick(); });
    // Both are watched because Qt sends keys and focus changes to the view but mouse events to its
    // viewport.
    JobList->installEventFilter(this);
    JobList->viewport()->installEventFilter(this);
    // Rows come into view: their texts widen the columns of no stored width.
    connect(JobList->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { WidenUnstoredColumns(); });
    unallocatedList.SetSettle(this, [this] { SettleRows(); });
    SettleBeforeGridEvents(JobList, unallocatedList, TGridRows::OwnCopy);
}

// An invalid colour means none is chosen: the button says "None" and loses its style. Otherwise
// the colour is its whole face, drawn opaque because name() leaves out the alpha the dialog lets
// the user choose.
void TFrameUnallocated::PaintColourButton(QPushButton *b, TColor c)
{
    const QColor q = OptionalColour(c);
    b->setText(q.isValid() ? QString() : QStringLiteral("None"));
    b->setStyleSheet(q.isValid() ? QStringLiteral("background:%1").arg(q.name()) : QString());
}

// Passes the grid's background and text through FollowThemeColour and stores the results. The
// fields have to change first, since ApplyGridColours reads them. The heading, advanced and
// permanent job colours are left as chosen.
void TFrameUnallocated::ThemeChanged()
{
    CLBackground = QColorToColor(FollowThemeColour(OptionalColour(CLBackground), ThemeTagGrid));
    CLText = QColorToColor(FollowThemeColour(OptionalColour(CLText), ThemeTagGrid + 1));
    ApplyGridColours();
    RepaintRowToolbar(ControlPanel);
}

void TFrameUnallocated::ApplyGridColours()
{
    // "Background :" and "Text :" are the grid's own colours; the others are
    // read by the painters.
    QPalette p = JobList->palette();
    p.setColor(QPalette::Base, Colour(CLBackground, Qt::white));
    p.setColor(QPalette::Text, Colour(CLText, Qt::black));
    JobList->setPalette(p);
    // Every button is painted again, not just a clicked one, because a change of theme alters the
    // fields without a click.
    for (const auto &[button, value] : colourButtons)
        PaintColourButton(button, *value);
    // The job and heading colours are not in the palette, so a change to one of them shows only
    // through this repaint.
    JobList->viewport()->update();
}

QString TFrameUnallocated::RegistryKey() const
{
    // The frame's object name is part of the key, so it has to be set before settings are read or
    // written; frames with different names keep their own.
    return FrameSettingsKey(QStringLiteral("frmUnallocated"), objectName());
}

// The server's time for painting, fetched at most once in 200 milliseconds, as it is asked for
// with cell after cell. A time fetched at 1000 serves calls up to 1200, and one at 1201 fetches
// anew. The clock is shared by all frames while the kept time is each frame's own; a negative
// m_paintNowAt means none has been fetched.
TDateTime TFrameUnallocated::PaintNow() const
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    const qint64 at = clock.elapsed();
    if (m_paintNowAt < 0 || at - m_paintNowAt > 200) {
        m_paintNow = ServerNow();
        m_paintNowAt = at;
    }
    return m_paintNow;
}

// Gathers the present options for one call of the painter. White and black must stay the same
// fallbacks as in ApplyGridColours, or painted cells would differ from the empty part of the grid.
// The two job colours go through as stored, with no fallback applied here.
TUnallocPaintOptions TFrameUnallocated::PaintOptions() const
{
    TUnallocPaintOptions o;
    o.grid = Colour(CLBackground, Qt::white);
    o.text = Colour(CLText, Qt::black);
    o.advJobBk = AdvJobBk;
    o.permJobBk = PermJobBk;
    o.showName = ShowName->isChecked();
    o.showUnknown = ShowUnknownAddresses->isChecked();
    o.hideMapIcon = HideMapIcon->isChecked();
    o.detailSize = OptionFontSize->value();
    return o;
}
