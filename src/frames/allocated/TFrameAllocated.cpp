/*
 * Builds the allocated-work frame and connects its controls to the frame's handlers. The
 * constructor creates the widgets from top to bottom: heading bar, vehicle line, options panel
 * beside the job grid, totals bar, and a tool strip floating over the grid. The grid's model,
 * header and delegate hold callbacks into the frame, so they read its rows, sort order and colours
 * when asked instead of keeping copies. Signals are connected after the widgets have their
 * starting values, and printing is wired once everything exists. The destructor takes the frame
 * off the job list handler.
 */
#include "frames/allocated/TFrameAllocated.h"
#include "frames/allocated/TFrameAllocatedHelpers.h"
#include "core/GridLook.h"

// One value shared by all instances of the frame, not one for each.
int TFrameAllocated::lastF3Book = 0;

// ---------------------------------------------------------------------------
// Construction

TFrameAllocated::TFrameAllocated(QWidget *owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("FrameAllocated"));
    // Has to run before the printing is wired: the export, print, box and manifest buttons are
    // created in here but get no click handler here.
    BuildControls();
    // Printing, box, routing and export controls.
    WireAllocatedPrinting(this);
}

TFrameAllocated::~TFrameAllocated()
{
    // The handler was given this frame's address along with the callback, so the same pair is
    // withdrawn before the frame goes; otherwise a later job event would reach a destroyed object.
    // Nothing is withdrawn if there is no handler or created is not set.
    if (JobListHandler && created)
        JobListHandler->RemoveJobListHandler(&TFrameAllocated::AllocatedJobListEvent, this);
}

// Works in the order of the layout, and the order carries dependencies: a widget must exist before
// it is used as a parent or connected, and the column table is filled before the chooser is made.
// Most connections stand at the end, so starting values set on the way do not run the handlers.
void TFrameAllocated::BuildControls()
{
    resize(1100, 420);
    SetTag(this, ThemeTagFramePanel);
    QFont hf(QStringLiteral("Tahoma"));
    // The same 13 pixels that the top bar font option returns to when it is switched off, so the
    // two have to be changed together.
    hf.setPixelSize(13);

    auto *outer = NewColumnLayout(this, 3, 2);

    // Heading: title cell, driver caption, entry, date selection.
    auto *headingPanel = new QWidget(this);
    headingPanel->setObjectName(QStringLiteral("AllocHeadingPanel"));
    auto *hv = NewColumnLayout(headingPanel, 0);
    auto *bar = new QWidget(headingPanel);
    bar->setFixedHeight(25);
    auto *hb = new QHBoxLayout(bar);
    hb->setContentsMargins(0, 0, 4, 0);
    hb->setSpacing(4);
    Panel5 = new QWidget(bar);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    Panel5->setMinimumWidth(206);  // grows with the caption
    auto *p5 = new QHBoxLayout(Panel5);
    p5->setContentsMargins(0, 0, 0, 0);
    SpeedButton2 = new QToolButton(Panel5);
    SpeedButton2->setText(QStringLiteral("..."));
    SpeedButton2->setCheckable(true);
    SpeedButton2->setFixedSize(23, 22);
    // The heading and the driver caption share the bar: each is cut with an
    // ellipsis rather than drawn over the other when the frame is narrow (a
    // list in a window of its own), its whole text in its tooltip. The
    // title cell gives way to its own width first, the driver caption takes
    // what the bar has beyond it.
    auto *heading = new TElidedLabel(QStringLiteral("        Allocated Work"), Panel5);
    heading->SetWholeInToolTip(true);
    AllocHeading = heading;
    AllocHeading->setObjectName(QStringLiteral("AllocHeading"));
    AllocHeading->setFont(hf);
    AllocHeading->setProperty(ElidesTextProperty, true);
    WhiteText(AllocHeading);
    ManifestButton = new QPushButton(QStringLiteral("Optimise Allocated Jobs"), Panel5);
    ManifestButton->hide();
    p5->addWidget(SpeedButton2);
    p5->addWidget(AllocHeading);
    p5->addWidget(ManifestButton);
    auto *driverCaption = new TElidedLabel(bar);
    driverCaption->SetWholeInToolTip(true);
    DriverName = driverCaption;
    DriverName->setObjectName(QStringLiteral("DriverName"));
    DriverName->setFont(hf);
    DriverName->setProperty(ElidesTextProperty, true);
    DriverName->setSizePolicy(QSizePolicy::Expanding, DriverName->sizePolicy().verticalPolicy());
    WhiteText(DriverName);
    // Events of the caption pass through this frame's eventFilter first, since a label has no
    // click signal of its own.
    DriverName->installEventFilter(this);
    LMDPanelFill1 = new QLabel(bar);
    LMDPanelFill1->setObjectName(QStringLiteral("LMDPanelFill1"));
    LMDPanelFill1->setFixedWidth(60);
    LMDPanelFill1->setFont(hf);
    WhiteText(LMDPanelFill1);
    btnSMS = ToolButton(bar, QStringLiteral("SMS"), QStringLiteral("SMS Driver"));
    menuMessageDriver = new QMenu(btnSMS);
    QAction *dev = menuMessageDriver->addAction(QStringLiteral("Send to Device"));
    QAction *sms = menuMessageDriver->addAction(QStringLiteral("SMS Driver"));
    btnSMS->setMenu(menuMessageDriver);
    // A press opens the menu at once, so the button itself needs no click handler; its two actions
    // are connected at the end of the method.
    btnSMS->setPopupMode(QToolButton::InstantPopup);
    btnSMS->hide();
    DateSelect = new QWidget(bar);
    auto *ds = new QHBoxLayout(DateSelect);
    ds->setContentsMargins(0, 0, 0, 0);
    SpeedButton9 = ToolButton(DateSelect, QStringLiteral("<"), QStringLiteral("Previous Day"));
    DateTimePicker = new QDateEdit(DateSelect);
    DateTimePicker->setCalendarPopup(true);
    DateTimePicker->setDisplayFormat(QStringLiteral("d/MM/yyyy"));
    SpeedButton10 = ToolButton(DateSelect, QStringLiteral(">"), QStringLiteral("Next Day"));
    ds->addWidget(SpeedButton9);
    ds->addWidget(DateTimePicker);
    ds->addWidget(SpeedButton10);
    DateSelect->hide();
    hb->addWidget(Panel5);
    hb->addWidget(DriverName);
    hb->addWidget(LMDPanelFill1);
    hb->addWidget(btnSMS);
    hb->addWidget(DateSelect);
    hv->addWidget(bar);
    DriverVehicleInfo = new QWidget(headingPanel);
    DriverVehicleInfo->setFixedHeight(25);
    auto *vi = new QHBoxLayout(DriverVehicleInfo);
    vi->setContentsMargins(6, 0, 6, 0);
    // Makes a caption and an empty value label side by side and returns the value label alone, as
    // the caption never changes. The parent owns both.
    auto label = [this](QWidget *parent, const QString &caption, QHBoxLayout *l) {
        auto *c = new QLabel(caption, parent);
        WhiteText(c);
        auto *v = new QLabel(parent);
        WhiteText(v);
        l->addWidget(c);
        l->addWidget(v);
        l->addSpacing(12);
        (void)this;
        return v;
    };
    GVMTare = label(DriverVehicleInfo, QStringLiteral("GVM / Tare :"), vi);
    VehiclePayload = label(DriverVehicleInfo, QStringLiteral("Payload :"), vi);
    vehicleType = label(DriverVehicleInfo, QStringLiteral("Vehicle :"), vi);
    VehicleRego = label(DriverVehicleInfo, QStringLiteral("Vehicle Rego :"), vi);
    TrailerRego = label(DriverVehicleInfo, QStringLiteral("Trailer Rego :"), vi);
    SpeedButton19 = ToolButton(DriverVehicleInfo, QStringLiteral("Alter"), QStringLiteral("Alter Vehicle Details"));
    vi->addWidget(SpeedButton19);
    vi->addStretch(1);
    DriverVehicleInfo->hide();
    hv->addWidget(DriverVehicleInfo);
    outer->addWidget(headingPanel);

    // Body: options panel and grid.
    auto *body = new QHBoxLayout;
    body->setSpacing(0);
    OptionsPanel = new QWidget(this);
    OptionsPanel->setObjectName(QStringLiteral("OptionsPanel"));
    auto *scroll = new QScrollArea(OptionsPanel);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The options sit on a widget inside a scroll area, so the long list stays reachable when the
    // frame is low.
    auto *inner = new QWidget(scroll);
    auto *og = new QGridLayout(inner);
    og->setContentsMargins(6, 6, 6, 6);
    og->setVerticalSpacing(2);
    // The next free grid row, shared by reference between the two helpers below. Each use advances
    // it: the 22 check boxes take rows 0 to 21 and the four colour boxes rows 22 to 25.
    int row = 0;
    // Adds a check box across both grid columns. It starts unticked, and no handler is connected
    // yet.
    auto check = [&](const QString &caption) {
        auto *c = new QCheckBox(caption, inner);
        WhiteText(c);
        og->addWidget(c, row++, 0, 1, 2);
        return c;
    };
    ShowAllDrivers = check(QStringLiteral("Show All Drivers"));
    PreAllocatedJobs = check(QStringLiteral("Show Preallocated Jobs"));
    ShowJobsByDate = check(QStringLiteral("Show jobs for certain dates"));
    HideFinishedWork = check(QStringLiteral("Hide Finished Work"));
    UseOldIcons = check(QStringLiteral("Use Old Icons"));
    HideIcons = check(QStringLiteral("Hide Icons"));
    showMobileNumber = check(QStringLiteral("Show Drivers Mobile Number"));
    optionDriverTray = check(QStringLiteral("show driver tray size next to name"));
    optionDisplayDirectMsgresult = check(QStringLiteral("Display confirmation of direct message sent"));
    HideMapIcon = check(QStringLiteral("Hide the customer map icon if enabled"));
    ShowDriverVehicle = check(QStringLiteral("Show Drivers Vehicle"));
    OptionIncreaseTopBarFont = check(QStringLiteral("Increase top bar font size"));
    OptionMoveManSeqToFirst = check(QStringLiteral("Move manifest sequence to  first column"));
    ShowZoneColours = check(QStringLiteral("Show Suburbs in Zone Colours"));
    ShowUnknownAddresses = check(QStringLiteral("Show Unknown addresses"));
    DisplayTotals = check(QStringLiteral("Display totals at bottom"));
    ShowTotalCompleted = check(QStringLiteral("Show total completed charge"));
    ShowTotalPrice = check(QStringLiteral("Show total price (Ex. GST)"));
    printPieceLabel = check(QStringLiteral("Print 1 Label Per Piece"));
    PrintPUJobs = check(QStringLiteral("Print PU Jobs Only"));
    ShowManifestBarcodes = check(QStringLiteral("Show barcodes on manifest"));
    columnAexcelExport = check(QStringLiteral("Start data in column A instead of column B in the excel export"));
    // Colour boxes: a button showing the colour; a click picks another.
    auto colourBox = [&](const QString &caption, QColor *colour, bool shared) {
        // The label uses the current row and the button advances it, which puts them side by side.
        auto *l = new QLabel(caption, inner);
        WhiteText(l);
        auto *b = new QPushButton(inner);
        b->setFixedSize(60, 18);
        og->addWidget(l, row, 0);
        og->addWidget(b, row++, 1);
        // Keeps each button with the address of the colour it stands for. The addresses are those
        // of frame members, so they stay good however often the colour changes.
        colourButtons.push_back({b, colour});
        connect(b, &QPushButton::clicked, this, [this, colour, shared] {
            // The dialog opens on the present colour, or on the background colour if none is set.
            // Cancelling returns an invalid colour, and then the old one stays and ColourChanged
            // is not called.
            const QColor c = QColorDialog::getColor(colour->isValid() ? *colour : CLBackground, this);
            if (!c.isValid())
                return;
            *colour = c;
            ColourChanged(shared);
        });
    };
    // The last argument goes unchanged to ColourChanged; it is true for the text and preallocated
    // colours and false for the background and heading colours.
    colourBox(QStringLiteral("Background :"), &CLBackground, false);
    colourBox(QStringLiteral("Text :"), &CLText, true);
    colourBox(QStringLiteral("Heading Bkgd :"), &CLHeading, false);
    colourBox(QStringLiteral("Preallocated Job Colour:"), &PreAllocColour, true);
    auto *sizeLabel = new QLabel(QStringLiteral("Detail Size :"), inner);
    WhiteText(sizeLabel);
    OptionFontSize = new QSpinBox(inner);
    OptionFontSize->setRange(7, 20);
    // Matches the 9 point font given to the grid further down. The spin box is not connected yet,
    // so this does not call SetDetailSize.
    OptionFontSize->setValue(9);
    og->addWidget(sizeLabel, row, 0);
    og->addWidget(OptionFontSize, row++, 1);
    LMDButton7 = new QPushButton(QStringLiteral("Columns"), inner);
    og->addWidget(LMDButton7, row++, 0);
    auto *excelLabel = new QLabel(QStringLiteral("Excel Export Columns :"), inner);
    WhiteText(excelLabel);
    og->addWidget(excelLabel, row++, 0, 1, 2);
    excelColumns = new QListWidget(inner);
    // List row i is entry i of ExcelItems, so the order of that array is the order on the screen.
    // The texts are read as Latin-1, and each item needs the checkable flag as well as a state to
    // show its box.
    for (const char *item : ExcelItems) {
        auto *it = new QListWidgetItem(QString::fromLatin1(item), excelColumns);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Unchecked);
    }
    excelColumns->setMinimumHeight(160);
    og->addWidget(excelColumns, row++, 0, 1, 2);
    // The row is now one past the last control. Giving it the stretch sends spare height there and
    // keeps the options together at the top.
    og->setRowStretch(row, 1);
    // Handed over after its layout is in place, because a scroll area does not show a widget
    // properly whose layout is added later.
    scroll->setWidget(inner);
    auto *ol = new QVBoxLayout(OptionsPanel);
    ol->setContentsMargins(0, 0, 0, 0);
    ol->addWidget(scroll);
    // The panel starts closed by having no width; it is not hidden.
    OptionsPanel->setFixedWidth(0);
    body->addWidget(OptionsPanel);

    TJobGrid *grid = NewJobGrid(this, QStringLiteral("JobList"));
    JobList = grid;
    // The model keeps the address of the rows member, so the vector may be refilled but must not
    // be replaced by another object. For a heading row JobOf gives null, so AllocatedJobText has
    // to be ready for a null job.
    model = new TJobListModel(&rows, [](int id, const SJob &r) { return AllocatedJobText(id, r.JobOf()); }, this);
    QFont gf(QStringLiteral("Tahoma"));
    gf.setPointSize(9);
    // The sort column is asked for through a callback that reads sortorder each time, so the bold
    // heading follows a new sort order without being told; a repaint is enough.
    auto *header = SetUpJobGrid(
        JobList, model, AllocatedFixedColour, [](int id) { return AllocatedHeadingText(id); },
        [this] { return AllocatedSortColumnId(sortorder); }, {gf, defaultRowHeight, defaultRowHeight, false});
    WatchColumnSizing(JobList);
    // The delegate passes painting back to the frame, where PaintCell has the options and colours
    // at hand.
    JobList->setItemDelegate(new TJobListDelegate(
        [this](QPainter *p, const QStyleOptionViewItem &o, const QModelIndex &i) { PaintCell(p, o, i); }, JobList,
        [this](const QModelIndex &i) { return CellInks(i); }));
    // Both need the filter: key presses go to the view itself, while mouse, wheel and drag events
    // arrive at its viewport.
    JobList->installEventFilter(this);
    JobList->viewport()->installEventFilter(this);
    // The action is given to settle before the grid's events are tied to it, so no event can find
    // it without one.
    settle.SetSettle(this, [this] { SettleRows(); });
    SettleBeforeGridEvents(JobList, settle);
    // Drops are switched on at the viewport because that is the widget under the pointer.
    JobList->viewport()->setAcceptDrops(true);
    body->addWidget(JobList, 1);
    outer->addLayout(body, 1);

    // Totals bar: the boxes on two lines of four, so a list of half the
    // screen's width still holds every caption beside its box; the buttons
    // on the line below.
    TotalsPanel = new QWidget(this);
    auto *tv = new QVBoxLayout(TotalsPanel);
    tv->setContentsMargins(4, 2, 4, 2);
    tv->setSpacing(2);
    auto *boxes = new QGridLayout;
    boxes->setHorizontalSpacing(4);
    boxes->setVerticalSpacing(2);
    auto *tb = new QHBoxLayout;
    tv->addLayout(boxes);
    tv->addLayout(tb);
    constexpr int BoxesPerLine = 4;
    int boxCount = 0;
    // Adds a caption and a read-only box in the next free place and returns the box. Callers that
    // must hide the caption later ask for it through labelOut.
    auto box = [&](const QString &caption, QLabel **labelOut = nullptr) {
        auto *l = new QLabel(caption, TotalsPanel);
        WhiteText(l);
        // Taken after WhiteText, so the width is that of the caption as styled, and a narrow frame
        // cannot squeeze it.
        l->setMinimumWidth(l->sizeHint().width());
        auto *e = new QLineEdit(TotalsPanel);
        e->setReadOnly(true);
        e->setMinimumWidth(44);
        e->setMaximumWidth(70);
        const int line = boxCount / BoxesPerLine, column = 2 * (boxCount % BoxesPerLine);
        boxes->addWidget(l, line, column);
        boxes->addWidget(e, line, column + 1);
        ++boxCount;
        if (labelOut)
            *labelOut = l;
        return e;
    };
    daysWorked = box(QStringLiteral("Days Worked:"));
    totalWeight = box(QStringLiteral("Charge Weight :"));
    totalDeadWeight = box(QStringLiteral("Dead Weight :"));
    totalDeadWeightOB = box(QStringLiteral("Dead Weight O/B :"));
    totalPieces = box(QStringLiteral("Pieces :"));
    TotalCharge = box(QStringLiteral("Charge :"), &Label11);
    totalPrice = box(QStringLiteral("Price (Ex) :"), &Label18);
    // Column 8 lies past the four pairs in columns 0 to 7 and takes the spare width, so the boxes
    // stay packed to the left.
    boxes->setColumnStretch(2 * BoxesPerLine, 1);
    // The stretch comes before the buttons and so pushes them to the right-hand end.
    tb->addStretch(1);
    auto button = [&](const QString &caption) {
        auto *b = new QPushButton(caption, TotalsPanel);
        tb->addWidget(b);
        return b;
    };
    SpeedButton20 = button(QStringLiteral("Export to Excel"));
    printConnotesButton = button(QStringLiteral("Print Connotes"));
    printManifestButton = button(QStringLiteral("Print Manifest"));
    SpeedButton21 = button(QStringLiteral("Print Labels"));
    btnDropBox = button(QStringLiteral("Send all work to the Box"));
    btnDGManifest = button(QStringLiteral("DG Manifest"));
    SpeedButton22 = button(QStringLiteral("Complete All"));
    SpeedButton22->hide();
    TotalsPanel->hide();
    outer->addWidget(TotalsPanel);

    // Floating toolbar over the selected row.
    ControlPanel = new QWidget(JobList->viewport());
    ControlPanel->setObjectName(QStringLiteral("ControlPanel"));
    // Without a filled background the rows beneath would show between the buttons.
    ControlPanel->setAutoFillBackground(true);
    auto *cp = new QHBoxLayout(ControlPanel);
    cp->setContentsMargins(2, 1, 2, 1);
    cp->setSpacing(1);
    // The table holds the addresses of the button members, since the buttons themselves are
    // created in the loop below and assigned through these pointers.
    struct B { QToolButton **flat; QToolButton **old; const char *text; const char *hint; };
    const B bs[] = {
        {&SpeedButton1, &SpeedButton11, "Complete", "Complete (F3)"},
        {&SpeedButton3, &SpeedButton12, "Deallocate", "Deallocate Job (F5)"},
        {&SpeedButton4, &SpeedButton13, "POD", "Add Job POD"},
        {&SpeedButton5, &SpeedButton14, "Pickup", "Pickup (/)"},
        {&SpeedButton6, &SpeedButton15, "Vehicle", "Change Vehicle (V)"},
        {&SpeedButton7, &SpeedButton16, "Split", "Split Job (F11)"},
        {&SpeedButton8, &SpeedButton17, "Direct", "Direct Driver to this job."},
    };
    // The two buttons of a pair are neighbours in the layout, and a hidden widget takes no room
    // there, so whichever is shown stands in the same place. The old set starts hidden, with
    // captions cut to three letters: "Deallocate" becomes "Dea".
    for (const B &b : bs) {
        *b.flat = ToolButton(ControlPanel, QString::fromLatin1(b.text), QString::fromLatin1(b.hint));
        *b.old = ToolButton(ControlPanel, QString::fromLatin1(b.text).left(3), QString::fromLatin1(b.hint));
        (*b.old)->hide();
        cp->addWidget(*b.flat);
        cp->addWidget(*b.old);
    }
    SpeedButton18 = ToolButton(ControlPanel, QStringLiteral("Futile"), QStringLiteral("Mark this job as futile"));
    LMDSpeedButton4 = ToolButton(ControlPanel, QStringLiteral("Fees"), QStringLiteral("Change Job Fee's"));
    btnSMSJob = ToolButton(ControlPanel, QStringLiteral("SMS"), QStringLiteral("SMS Driver"));
    btnChangeTime = ToolButton(ControlPanel, QStringLiteral("Time"), QStringLiteral("Change Ready Time"));
    // These four have no counterpart in the old set.
    for (QToolButton *b : {SpeedButton18, LMDSpeedButton4, btnSMSJob, btnChangeTime})
        cp->addWidget(b);
    // Flat buttons: their captions are drawn on the panel's band colour.
    for (QToolButton *b : ControlPanel->findChildren<QToolButton *>())
        b->setAutoRaise(true);
    // No layout sizes the strip from outside, so it takes its size from its buttons here, once
    // they have all been added.
    ControlPanel->adjustSize();
    ControlPanel->hide();
    PickupMenu = new QMenu(this);
    // The page and the strip follow the chosen row however it moves; the
    // frame's exit empties the driver-number entry.
    chosenRule = StripListRule(this, grid, [this] { LMDPanelFill1->clear(); });

    // Filled before the chooser is made, which builds its menu on this table. The chooser is given
    // the addresses of both column lists, so they have to remain the same members.
    columns = AllocatedColumnTable(false);
    // The "Columns" button: widths taken on its press, one item per slot.
    auto *chooser = new TColumnChooser(
        LMDButton7, JobList, &columns, &activecolumns,
        [this] {
            FixActiveColumns();
            JobList->viewport()->update();
        },
        [this] { return processExits; });
    AvailableCols = chooser->Menu();

    // Wiring.
    connect(header, &QHeaderView::sectionClicked, this, [this](int s) { HeadingClick(model->ColumnId(s)); });
    connect(JobList, &QAbstractItemView::clicked, this, [this] { JobListClick(); });
    connect(JobList, &QAbstractItemView::doubleClicked, this, [this] { JobListDblClick(); });
    connect(JobList->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // Rows come into view: their texts widen the columns of no stored
        // width.
        WidenUnstoredColumns();
        // Widening the columns comes before this test because newly visible texts matter whether
        // or not the strip is open.
        if (!ToolbarShown())
            return;
        // Rows are counted from 1 here, with the heading as row 0. With 20 pixel rows, a viewport
        // 200 high and grid row 5 at the top, top is 6 and visible is 10, so the strip is kept for
        // rows 6 to 16 and closed outside them.
        const int top = JobList->rowAt(0) + 1;
        const int visible = JobList->viewport()->height() / std::max(1, defaultRowHeight);
        if (oldUnallocRow < top || oldUnallocRow > top + visible)
            ShowToolbar(false, false);
        else
            ShowToolbar(true, false);
    });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { OptionsToggle(); });
    connect(ShowAllDrivers, &QCheckBox::toggled, this, [this] { ShowAllDriversClick(); });
    connect(PreAllocatedJobs, &QCheckBox::toggled, this, [this] { ShowAllDriversClick(); });
    connect(ShowJobsByDate, &QCheckBox::toggled, this, [this] { ShowJobsByDateClick(); });
    for (QCheckBox *c : {UseOldIcons, HideIcons})
        connect(c, &QCheckBox::toggled, this, [this] {
            // A closed strip is left alone unless icons are being hidden, so switching the icon
            // set does not open it by itself.
            if (ToolbarShown() || HideIcons->isChecked())
                ShowToolbar(true, false);
        });
    for (QCheckBox *c : {ShowDriverVehicle, showMobileNumber, HideMapIcon})
        connect(c, &QCheckBox::toggled, this, [this] { ShowDriverVehicleClick(); });
    // These two change just how cells are painted, so a repaint does and the rows are not built
    // again.
    for (QCheckBox *c : {ShowZoneColours, ShowUnknownAddresses})
        connect(c, &QCheckBox::toggled, this, [this] { JobList->viewport()->update(); });
    connect(DisplayTotals, &QCheckBox::toggled, this, [this] { DisplayTotalsClick(); });
    connect(ShowTotalCompleted, &QCheckBox::toggled, this, [this](bool on) {
        Label11->setVisible(on);
        TotalCharge->setVisible(on);
    });
    connect(ShowTotalPrice, &QCheckBox::toggled, this, [this](bool on) {
        Label18->setVisible(on);
        totalPrice->setVisible(on);
    });
    connect(OptionIncreaseTopBarFont, &QCheckBox::toggled, this, [this](bool on) {
        // The casts give the list a single element type; the three pointers have different classes
        // and the braces would not compile without them.
        for (QWidget *w : {static_cast<QWidget *>(Panel5), static_cast<QWidget *>(DriverName),
                           static_cast<QWidget *>(DateTimePicker)}) {
            QFont f = w->font();
            f.setPixelSize(on ? 17 : 13);
            w->setFont(f);
        }
        // The title cell's minimum grows with the font, and 206 is the width set when the bar was
        // built.
        Panel5->setMinimumWidth(on ? 236 : 206);
    });
    connect(OptionMoveManSeqToFirst, &QCheckBox::toggled, this, [this] {
        configureColumns();
        FixActiveColumns();
        JobList->viewport()->update();
    });
    connect(OptionFontSize, &QSpinBox::valueChanged, this, [this](int v) {
        SetDetailSize(v);
        ShowToolbar(false, false);
    });
    connect(SpeedButton9, &QToolButton::clicked, this, [this] {
        // Setting the date already emits dateChanged, which is connected below, so
        // DateTimePickerChange runs before RefreshAdvancedWork as well as after it. The date
        // arithmetic crosses month ends: a day before 1 May is 30 April.
        DateTimePicker->setDate(DateTimePicker->date().addDays(-1));
        RefreshAdvancedWork();
        DateTimePickerChange();
    });
    connect(SpeedButton10, &QToolButton::clicked, this, [this] {
        DateTimePicker->setDate(DateTimePicker->date().addDays(1));
        RefreshAdvancedWork();
        DateTimePickerChange();
    });
    connect(DateTimePicker, &QDateEdit::dateChanged, this, [this] { DateTimePickerChange(); });
    connect(dev, &QAction::triggered, this, [this] { MessageDeviceClick(); });
    connect(sms, &QAction::triggered, this, [this] { SMSDriverClick(); });
    connect(SpeedButton19, &QToolButton::clicked, this, [this] { AlterVehicleClick(); });
    connect(SpeedButton22, &QPushButton::clicked, this, [this] { CompleteAllClick(); });
    // Each of these actions has a button in the flat set and one in the
    // old-icons set.
    const std::pair<std::array<QToolButton *, 2>, void (TFrameAllocated::*)()> actions[] = {
        {{SpeedButton1, SpeedButton11}, &TFrameAllocated::CompleteClick},
        {{SpeedButton3, SpeedButton12}, &TFrameAllocated::DeallocateClick},
        {{SpeedButton4, SpeedButton13}, &TFrameAllocated::PODClick},
        {{SpeedButton5, SpeedButton14}, &TFrameAllocated::PickupClick},
        {{SpeedButton6, SpeedButton15}, &TFrameAllocated::ChangeVehicleClick},
        {{SpeedButton7, SpeedButton16}, &TFrameAllocated::SplitClick},
        {{SpeedButton8, SpeedButton17}, &TFrameAllocated::DirectDriverClick},
    };
    // Makes fourteen connections, two for each of the seven actions. The member pointer is copied
    // into the lambda because the table is local and gone by the time a button is clicked.
    for (const auto &[buttons, action] : actions)
        for (QToolButton *b : buttons)
            connect(b, &QToolButton::clicked, this, [this, action = action] { (this->*action)(); });
    // The four buttons without an old-icons twin are connected one by one.
    connect(SpeedButton18, &QToolButton::clicked, this, [this] { FutileClick(); });
    connect(LMDSpeedButton4, &QToolButton::clicked, this, [this] { FeesClick(); });
    connect(btnSMSJob, &QToolButton::clicked, this, [this] { SMSJobClick(); });
    connect(btnChangeTime, &QToolButton::clicked, this, [this] { ChangeTimeClick(); });
}
