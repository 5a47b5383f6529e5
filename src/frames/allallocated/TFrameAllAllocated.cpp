/*
 * Builds the window of the job grid and wires it to the frame's methods. Job rows live in
 * allocatedList; the model reads them in place for the cell texts, and the painter reads the same
 * rows for colours and group headings. Both ask the rule functions of AllAllocatedRules.h afresh
 * on each call, so the current sort key, colours and tick boxes take effect at the next repaint. A
 * change of check view or of the date option goes through RefreshAdvancedWork instead, because it
 * alters which jobs show. The constructor does not join the job list handler, but the destructor
 * leaves it if the frame was marked created.
 */
#include "frames/allallocated/TFrameAllAllocated.h"
#include "frames/allallocated/TFrameAllAllocatedHelpers.h"
#include "core/GridLook.h"

// ---------------------------------------------------------------------------
// Construction

TFrameAllAllocated::TFrameAllAllocated(QWidget *owner) : QWidget(owner)
{
    resize(1100, 420);
    BuildControls();
    columns = ColumnTable();
}

TFrameAllAllocated::~TFrameAllAllocated()
{
    // The handler was given this frame as a bare pointer, so it must be dropped before the object
    // goes, or a later job event would reach a dead frame. A frame that was never marked created
    // skips the call, as does a run without a handler.
    if (JobListHandler && created)
        JobListHandler->RemoveJobListHandler(&TFrameAllAllocated::AllAllocatedJobListEvent, this);
}

// Works from top to bottom: heading, options panel, grid, floating strip, then the signals. The
// option and view signals are connected last on purpose: the starting values set on the way, such
// as the detail size of 9, must not call methods that need a grid not yet made.
void TFrameAllAllocated::BuildControls()
{
    SetTag(this, ThemeTagFramePanel);
    auto *outer = NewColumnLayout(this, 0);

    auto *head = new QWidget(this);
    head->setObjectName(QStringLiteral("AllocheadingPanel"));
    head->setFixedHeight(28);
    SetTag(head, ThemeTagFramePanel);
    auto *hl = new QHBoxLayout(head);
    hl->setContentsMargins(2, 0, 4, 0);
    hl->setSpacing(2);
    SpeedButton2 = new QToolButton(head);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setText(QStringLiteral("..."));
    SetTag(SpeedButton2, ThemeTagFrameText);   // white on the heading, as its captions
    SpeedButton2->setCheckable(true);
    SpeedButton2->setAutoRaise(true);
    Allocheading = new QLabel(QStringLiteral("        All Allocated Work"), head);
    Allocheading->setObjectName(QStringLiteral("Allocheading"));
    QFont hf(QStringLiteral("Tahoma"));
    hf.setPixelSize(13);
    hf.setBold(true);
    Allocheading->setFont(hf);
    SetTag(Allocheading, ThemeTagFrameText);
    hl->addWidget(SpeedButton2);
    hl->addWidget(Allocheading, 1);
    viewButtons = new QButtonGroup(this);
    // One view at most is checked at a time; checking one button releases the others, so no slot
    // has to do it.
    viewButtons->setExclusive(true);
    // Buttons join the heading in the order of the calls. The lambda captures by reference and is
    // for use inside this method only.
    auto viewButton = [&](const QString &text, const char *name) {
        auto *b = new QToolButton(head);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setCheckable(true);
        viewButtons->addButton(b);
        hl->addWidget(b);
        return b;
    };
    btnActiveJobs = viewButton(QStringLiteral("Show Active Jobs"), "btnActiveJobs");
    btnFirstCheck = viewButton(QStringLiteral("First Check"), "btnFirstCheck");
    btnSecondCheck = viewButton(QStringLiteral("Second Check"), "btnSecondCheck");
    // An exclusive group starts with nothing checked, so one view has to be chosen here; it agrees
    // with the default view of TAllAllocatedView.
    btnActiveJobs->setChecked(true);
    dateSelect = new QWidget(head);
    dateSelect->setObjectName(QStringLiteral("dateSelect"));
    auto *dl = new QHBoxLayout(dateSelect);
    dl->setContentsMargins(0, 0, 0, 0);
    SpeedButton9 = new QToolButton(dateSelect);
    SpeedButton9->setText(QStringLiteral("<"));
    SpeedButton9->setToolTip(QStringLiteral("Previous Day"));
    DateTimePicker = new QDateEdit(dateSelect);
    DateTimePicker->setObjectName(QStringLiteral("DateTimePicker"));
    DateTimePicker->setCalendarPopup(true);
    DateTimePicker->setMinimumWidth(110);
    DateTimePicker->setDisplayFormat(QStringLiteral("d/MM/yyyy"));
    SpeedButton10 = new QToolButton(dateSelect);
    SpeedButton10->setText(QStringLiteral(">"));
    dl->addWidget(SpeedButton9);
    dl->addWidget(DateTimePicker);
    dl->addWidget(SpeedButton10);
    hl->addWidget(dateSelect);
    // Stays hidden until "Show jobs for certain dates" is ticked; that box's slot shows it.
    dateSelect->hide();
    outer->addWidget(head);

    auto *body = new QHBoxLayout;
    body->setSpacing(0);
    OptionsPanel = new QWidget(this);
    OptionsPanel->setObjectName(QStringLiteral("OptionsPanel"));
    // Slate with white captions, through the theme like the frame's heading.
    SetTag(OptionsPanel, ThemeTagFramePanel);
    auto *og = new QVBoxLayout(OptionsPanel);
    // Narrow margins: the longest caption fits the panel's width.
    og->setContentsMargins(4, 4, 4, 4);
    auto *title = new QLabel(QStringLiteral("Display Options"), OptionsPanel);
    auto check = [&](const QString &text, const char *name) {
        auto *c = new QCheckBox(text, OptionsPanel);
        c->setObjectName(QLatin1String(name));
        og->addWidget(c);
        return c;
    };
    og->addWidget(title);
    ShowJobsByDate = check(QStringLiteral("Show jobs for certain dates"), "ShowJobsByDate");
    HideIcons = check(QStringLiteral("Hide Icons"), "HideIcons");
    ShowZoneColours = check(QStringLiteral("Show Suburbs in Zone Colours"), "ShowZoneColours");
    HideFinishedJobs = check(QStringLiteral("Hide Finished Jobs"), "HideFinishedJobs");
    ShowOnlyFinishedJobs = check(QStringLiteral("Show Only Finished Jobs"), "ShowOnlyFinishedJobs");
    // "Background :", "Text :" and "Heading Bkgd :" (the last may be none:
    // a right click clears it).
    auto colourBox = [&](const QString &caption, QColor *colour, const char *name) {
        // The colour pointer leads to a member of the frame, so a pick is written straight into
        // the member. The click slot copies the pointer, since the parameter itself is gone once
        // this lambda returns.
        auto *rowWidget = new QWidget(OptionsPanel);
        auto *rl = new QHBoxLayout(rowWidget);
        rl->setContentsMargins(0, 0, 0, 0);
        rl->addWidget(new QLabel(caption, rowWidget));
        auto *b = new QPushButton(rowWidget);
        b->setObjectName(QLatin1String(name));
        b->setFixedSize(60, 18);
        rl->addWidget(b);
        og->addWidget(rowWidget);
        colourButtons.push_back({b, colour});
        connect(b, &QPushButton::clicked, this, [this, colour] {
            // A cancelled dialog returns an invalid colour, which leaves the old one in place.
            // When the heading colour is none, the dialog opens on the grid background instead.
            const QColor c = QColorDialog::getColor(colour->isValid() ? *colour : CLBackground, this);
            if (!c.isValid())
                return;
            *colour = c;
            ApplyColours();
        });
        // Compares addresses, not colours: only the heading box gets the right click, even if two
        // boxes hold the same colour.
        if (colour == &CLHeading) {
            b->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(b, &QWidget::customContextMenuRequested, this, [this] {
                // An invalid colour stands for "none"; the group style below then falls back to
                // the grid background.
                CLHeading = QColor();
                ApplyColours();
            });
        }
    };
    colourBox(QStringLiteral("Background :"), &CLBackground, "CLBackground");
    colourBox(QStringLiteral("Text :"), &CLText, "CLText");
    colourBox(QStringLiteral("Heading Bkgd :"), &CLHeading, "CLHeading");
    auto *sizeLabel = new QLabel(QStringLiteral("Detail Size :"), OptionsPanel);
    OptionFontSize = new QSpinBox(OptionsPanel);
    OptionFontSize->setObjectName(QStringLiteral("OptionFontSize"));
    OptionFontSize->setRange(7, 20);
    OptionFontSize->setValue(9);
    LMDButton7 = new QPushButton(QStringLiteral("Columns"), OptionsPanel);
    og->addWidget(sizeLabel);
    og->addWidget(OptionFontSize);
    og->addWidget(LMDButton7);
    og->addStretch(1);
    // The search goes down into the colour rows too, so it must run after every caption has been
    // added; a label made later would miss the theme tag.
    for (QWidget *w : OptionsPanel->findChildren<QWidget *>())
        if (qobject_cast<QLabel *>(w) || qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w))
            SetTag(w, ThemeTagFrameText);
    OptionsPanel->setFixedWidth(optionsPanelWidth);
    body->addWidget(OptionsPanel);

    TJobGrid *grid = NewJobGrid(this, QStringLiteral("JobList"));
    JobList = grid;
    // The model keeps a pointer to the rows and not a copy, so changes to allocatedList must be
    // announced to the model by whoever makes them. The server time is asked for on each call, so
    // texts that depend on it are current when painted.
    model = new TJobListModel(&allocatedList.Rows(), [](int id, const SJob &row) {
        return AllAllocatedJobText(id, row.JobOf(), ServerNow());
    }, this);
    QFont gf(QStringLiteral("Tahoma"));
    gf.setPixelSize(11);
    auto *header = SetUpJobGrid(
        JobList, model, FixedColour, [](int id) { return AllAllocatedPaintedHeader(id); },
        [this] { return AllAllocatedBoldColumn(sortorder); }, {gf, defaultRowHeight, defaultRowHeight, true});
    WatchColumnSizing(JobList);
    // Pushed changes can wait for one shared re-sort, so the list needs to know how to bring its
    // rows up to date when something wants them before that.
    allocatedList.SetSettle(this, [this] { SettleRows(); });
    SettleBeforeGridEvents(JobList, allocatedList);
    QPalette gp = JobList->palette();
    gp.setColor(QPalette::Base, CLBackground);
    gp.setColor(QPalette::Text, CLText);
    JobList->setPalette(gp);
    painter.view = JobList;
    painter.model = model;
    painter.rows = &allocatedList.Rows();
    // The options are gathered again for each cell, which is why a new colour or zone setting
    // needs a repaint and no new delegate.
    painter.resolve = [this](const TListJob *job, int id, const TRowState &state) {
        TAllAllocatedPaintOptions o;
        o.grid = CLBackground;
        o.text = CLText;
        o.zoneColours = ShowZoneColours->isChecked();
        return AllAllocatedCellStyle(job, id, state, o, ServerNow());
    };
    painter.groupStyle = [this] { return TGroupStyle{CLHeading.isValid() ? CLHeading : CLBackground, CLText}; };
    painter.defaultRowHeight = [this] { return defaultRowHeight; };
    painter.toolbarShown = [this] { return ToolbarShown(); };
    // Read once here, unlike the lambdas above: a later change of the preference does not reach
    // the painter by itself.
    painter.selectedColour = ColourOr(PrefSelectedJobColour, QColor(0x3D, 0x94, 0xFF));
    // The painter must be filled in before the delegate is made from it.
    JobList->setItemDelegate(MakeJobListDelegate(painter, JobList));
    JobList->installEventFilter(this);
    // Qt sends keys to the view but mouse and drag events to its viewport, so eventFilter has to
    // watch both.
    JobList->viewport()->installEventFilter(this);
    JobList->setAcceptDrops(true);
    JobList->viewport()->setAcceptDrops(true);
    body->addWidget(JobList, 1);
    outer->addLayout(body, 1);

    // The floating toolbar over the selected row.
    ControlPanel = new QFrame(JobList->viewport());
    ControlPanel->setObjectName(QStringLiteral("ControlPanel"));
    // The strip lies over the rows as a child of the viewport; without its own background the
    // cells would show through between the buttons.
    ControlPanel->setAutoFillBackground(true);
    auto *tl = new QHBoxLayout(ControlPanel);
    tl->setContentsMargins(2, 1, 2, 1);
    tl->setSpacing(1);
    // These hints are only the starting ones; AllAllocatedButtons works out the complete and
    // deallocate hints from the job and the check preferences.
    SpeedButton1 = ToolButton(ControlPanel, QStringLiteral("C"), QStringLiteral("Complete (F3)"), "SpeedButton1");
    SpeedButton3 = ToolButton(ControlPanel, QStringLiteral("D"), QStringLiteral("Deallocate Job (F5)"), "SpeedButton3");
    SpeedButton4 = ToolButton(ControlPanel, QStringLiteral("POD"), QStringLiteral("Add Job POD"), "SpeedButton4");
    SpeedButton5 = ToolButton(ControlPanel, QStringLiteral("/"), QStringLiteral("Pickup (/)"), "SpeedButton5");
    SpeedButton6 = ToolButton(ControlPanel, QStringLiteral("V"), QStringLiteral("Change Vehicle (V)"), "SpeedButton6");
    SpeedButton7 = ToolButton(ControlPanel, QStringLiteral("S"), QStringLiteral("Split Job (F11)"), "SpeedButton7");
    SpeedButton8 = ToolButton(ControlPanel, QStringLiteral("M"), QStringLiteral("Direct Driver to this job."),
                              "SpeedButton8");
    SpeedButton18 = ToolButton(ControlPanel, QStringLiteral("F"), QStringLiteral("Mark this job as futile"),
                               "SpeedButton18");
    LMDSpeedButton4 = ToolButton(ControlPanel, QStringLiteral("$"), QStringLiteral("Change Job Fee's"),
                                 "LMDSpeedButton4");
    for (QToolButton *b : {SpeedButton1, SpeedButton3, SpeedButton4, SpeedButton5, SpeedButton6, SpeedButton7,
                           SpeedButton8, SpeedButton18, LMDSpeedButton4})
        tl->addWidget(b);
    // No layout manages the strip, so it has to take its size from its buttons itself.
    ControlPanel->adjustSize();
    ControlPanel->hide();
    PickupMenu = new QMenu(this);
    // The page and the strip follow the chosen row however it moves.
    chosenRule = StripListRule(this, grid);

    // The signal gives a section number, while sorting goes by column id, so the model translates
    // first.
    connect(header, &QHeaderView::sectionClicked, this, [this](int s) { HeadingClick(model->ColumnId(s)); });
    connect(JobList, &QAbstractItemView::clicked, this, [this] { JobListClick(); });
    connect(JobList, &QAbstractItemView::doubleClicked, this, [this] { JobListDblClick(); });
    // The strip belongs to a row, so it is placed again whenever the grid scrolls; a hidden strip
    // stays hidden.
    connect(JobList->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (ToolbarShown())
            ShowToolbar(true, false);
    });
    chooser = MakeColumnChooser(this);
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { OptionsToggle(); });
    connect(OptionFontSize, &QSpinBox::valueChanged, this, [this](int v) { SetDetailSize(v); });
    // toggled also fires when code changes the box, so the date controls and the rows follow in
    // that case too.
    connect(ShowJobsByDate, &QCheckBox::toggled, this, [this](bool on) {
        dateSelect->setVisible(on);
        RefreshAdvancedWork();
    });
    connect(HideIcons, &QCheckBox::toggled, this, [this] {
        if (ToolbarShown())
            ShowToolbar(true, false);
    });
    // Zone colours change only how cells look, so a repaint is enough and the rows stay as they
    // are.
    connect(ShowZoneColours, &QCheckBox::toggled, this, [this] { JobList->viewport()->update(); });
    // Each box passes itself first and its counterpart second, so one method serves both.
    connect(HideFinishedJobs, &QCheckBox::toggled, this,
            [this] { FinishedBoxClick(HideFinishedJobs, ShowOnlyFinishedJobs); });
    connect(ShowOnlyFinishedJobs, &QCheckBox::toggled, this,
            [this] { FinishedBoxClick(ShowOnlyFinishedJobs, HideFinishedJobs); });
    // buttonClicked answers the user's clicks only; code that checks a view button must refresh
    // the list itself.
    connect(viewButtons, &QButtonGroup::buttonClicked, this, [this] { RefreshAdvancedWork(); });
    connect(SpeedButton9, &QToolButton::clicked, this, [this] { DateStep(-1); });
    connect(SpeedButton10, &QToolButton::clicked, this, [this] { DateStep(1); });
    // Fires for typing, the calendar popup and dates set by code alike.
    connect(DateTimePicker, &QDateEdit::dateChanged, this, [this] { DateTimePickerChange(); });
    // The strip's clicks carry no job, so each action has to find the current one for itself.
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { CompleteClick(); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { DeallocateClick(); });
    connect(SpeedButton4, &QToolButton::clicked, this, [this] { PODClick(); });
    connect(SpeedButton5, &QToolButton::clicked, this, [this] { PickupClick(); });
    connect(SpeedButton6, &QToolButton::clicked, this, [this] { ChangeVehicleClick(); });
    connect(SpeedButton7, &QToolButton::clicked, this, [this] { SplitClick(); });
    connect(SpeedButton8, &QToolButton::clicked, this, [this] { DirectDriverClick(); });
    connect(SpeedButton18, &QToolButton::clicked, this, [this] { FutileClick(); });
    connect(LMDSpeedButton4, &QToolButton::clicked, this, [this] { FeesClick(); });
}
