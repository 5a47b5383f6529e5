#include "frames/allocated/TFrameAllocated.h"
#include "frames/allocated/AllocatedPrinting.h"

#include "commands/DespatchCommands.h"
#include "commands/DriverMessage.h"
#include "commands/DespatchRequest.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/ShellServices.h"
#include "core/ReferenceLists.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "core/Trace.h"
#include "core/UserPermissions.h"
#include "frames/joblist/ColumnChooser.h"
#include "frames/joblist/FramePanels.h"
#include "frames/joblist/JobCompletion.h"
#include "frames/joblist/JobListHooks.h"
#include "frames/joblist/ElidedLabel.h"
#include "frames/joblist/JobListStyle.h"
#include "model/TDragDrop.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TNote.h"
#include "model/TQivJob.h"
#include "model/TStop.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"
#include "commands/ScreenServices.h"
#include "shell/TFQivDespatch.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDateEdit>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <climits>
#include <cmath>
#include <tuple>
#include <utility>

int TFrameAllocated::lastF3Book = 0;

namespace {

constexpr int ExpandedHeight = 95;
constexpr int TextOffset = 4;
const QColor FixedColour(54, 65, 74);

const char *const ExcelItems[] = {
    "Driver", "Split", "Job No.", "Customer", "Reference", "Reference 2", "From Address", "From Suburb",
    "To Address", "To Suburb", "Service", "Pcs", "cWeight", "dWeight", "Despatch Note", "Ready Time",
    "Allocated Date", "Allocated Time", "Arrive Pickup", "Picked Up", "Arrive Delivery", "Delivered", "Truck",
    "Trailer", "Equipment", "Price (Ex fuel, Ex GST)", "Fuel Levy (Ex GST)", "Price (Inc fuel, Ex GST)",
    "Price (Inc fuel, Inc GST)", "Extra Charge 1", "Extra Charge 2", "Extra Charge 3", "Extra Charge 4",
    "Extra Charge 5", "Dangerous Goods", "Dimensions of first item", "Dimensions of second item"};
constexpr int ExcelItemCount = 37;

TdriverDetails *Driver(int drno)
{
    return DriverListHandler && drno > 0 ? DriverListHandler->GetDriverDetails(drno) : nullptr;
}
bool SameText(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }
QToolButton *ToolButton(QWidget *parent, const QString &text, const QString &hint)
{
    auto *b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(hint);
    b->setAutoRaise(false);
    b->setFixedHeight(22);
    return b;
}
// Captions and options on the frame's dark panels: coloured by the theme.
void WhiteText(QWidget *w)
{
    SetTag(w, ThemeTagFrameText);
}
int TodayDayNumber() { return DayNumber(Now()); }
int ColumnOfId(const TJobListModel *m, int id)
{
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->ColumnId(c) == id)
            return c;
    return -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

TFrameAllocated::TFrameAllocated(QWidget *owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("FrameAllocated"));
    BuildControls();
    // Printing, box, routing and export controls.
    WireAllocatedPrinting(this);
}

TFrameAllocated::~TFrameAllocated()
{
    if (JobListHandler && created)
        JobListHandler->RemoveJobListHandler(&TFrameAllocated::AllocatedJobListEvent, this);
}

void TFrameAllocated::BuildControls()
{
    resize(1100, 420);
    SetTag(this, ThemeTagFramePanel);
    QFont hf(QStringLiteral("Tahoma"));
    hf.setPixelSize(13);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(3, 3, 3, 3);
    outer->setSpacing(2);

    // Heading: title cell, driver caption, entry, date selection.
    auto *headingPanel = new QWidget(this);
    headingPanel->setObjectName(QStringLiteral("AllocHeadingPanel"));
    auto *hv = new QVBoxLayout(headingPanel);
    hv->setContentsMargins(0, 0, 0, 0);
    hv->setSpacing(0);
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
    // ellipsis rather than drawn over the other when the frame is narrow.
    AllocHeading = new TElidedLabel(QStringLiteral("        Allocated Work"), Panel5);
    AllocHeading->setObjectName(QStringLiteral("AllocHeading"));
    AllocHeading->setFont(hf);
    WhiteText(AllocHeading);
    ManifestButton = new QPushButton(QStringLiteral("Optimise Allocated Jobs"), Panel5);
    ManifestButton->hide();
    p5->addWidget(SpeedButton2);
    p5->addWidget(AllocHeading);
    p5->addWidget(ManifestButton);
    DriverName = new TElidedLabel(bar);
    DriverName->setObjectName(QStringLiteral("DriverName"));
    DriverName->setFont(hf);
    WhiteText(DriverName);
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
    hb->addWidget(DriverName, 1);
    hb->addWidget(LMDPanelFill1);
    hb->addWidget(btnSMS);
    hb->addWidget(DateSelect);
    hv->addWidget(bar);
    DriverVehicleInfo = new QWidget(headingPanel);
    DriverVehicleInfo->setFixedHeight(25);
    auto *vi = new QHBoxLayout(DriverVehicleInfo);
    vi->setContentsMargins(6, 0, 6, 0);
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
    auto *inner = new QWidget(scroll);
    auto *og = new QGridLayout(inner);
    og->setContentsMargins(6, 6, 6, 6);
    og->setVerticalSpacing(2);
    int row = 0;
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
        auto *l = new QLabel(caption, inner);
        WhiteText(l);
        auto *b = new QPushButton(inner);
        b->setFixedSize(60, 18);
        og->addWidget(l, row, 0);
        og->addWidget(b, row++, 1);
        colourButtons.push_back({b, colour});
        connect(b, &QPushButton::clicked, this, [this, colour, shared] {
            const QColor c = QColorDialog::getColor(colour->isValid() ? *colour : CLBackground, this);
            if (!c.isValid())
                return;
            *colour = c;
            ColourChanged(shared);
        });
    };
    colourBox(QStringLiteral("Background :"), &CLBackground, false);
    colourBox(QStringLiteral("Text :"), &CLText, true);
    colourBox(QStringLiteral("Heading Bkgd :"), &CLHeading, false);
    colourBox(QStringLiteral("Preallocated Job Colour:"), &PreAllocColour, true);
    auto *sizeLabel = new QLabel(QStringLiteral("Detail Size :"), inner);
    WhiteText(sizeLabel);
    OptionFontSize = new QSpinBox(inner);
    OptionFontSize->setRange(7, 20);
    OptionFontSize->setValue(9);
    og->addWidget(sizeLabel, row, 0);
    og->addWidget(OptionFontSize, row++, 1);
    LMDButton7 = new QPushButton(QStringLiteral("Columns"), inner);
    og->addWidget(LMDButton7, row++, 0);
    auto *excelLabel = new QLabel(QStringLiteral("Excel Export Columns :"), inner);
    WhiteText(excelLabel);
    og->addWidget(excelLabel, row++, 0, 1, 2);
    excelColumns = new QListWidget(inner);
    for (const char *item : ExcelItems) {
        auto *it = new QListWidgetItem(QString::fromLatin1(item), excelColumns);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Unchecked);
    }
    excelColumns->setMinimumHeight(160);
    og->addWidget(excelColumns, row++, 0, 1, 2);
    og->setRowStretch(row, 1);
    scroll->setWidget(inner);
    auto *ol = new QVBoxLayout(OptionsPanel);
    ol->setContentsMargins(0, 0, 0, 0);
    ol->addWidget(scroll);
    OptionsPanel->setFixedWidth(0);
    body->addWidget(OptionsPanel);

    JobList = new QTableView(this);
    JobList->setObjectName(QStringLiteral("JobList"));
    SetTag(JobList, ThemeTagGrid);
    model = new TJobListModel(&rows, [](int id, const SJob &r) { return AllocatedJobText(id, r.JobOf()); }, this);
    QFont gf(QStringLiteral("Tahoma"));
    gf.setPointSize(9);
    auto *header = SetUpJobGrid(
        JobList, model, FixedColour, [](int id) { return AllocatedHeadingText(id); },
        [this] { return AllocatedSortColumnId(sortorder); }, {gf, defaultRowHeight, defaultRowHeight, false});
    JobList->setItemDelegate(new TJobListDelegate(
        [this](QPainter *p, const QStyleOptionViewItem &o, const QModelIndex &i) { PaintCell(p, o, i); }, JobList,
        [this](const QModelIndex &i) { return CellInks(i); }));
    JobList->installEventFilter(this);
    JobList->viewport()->installEventFilter(this);
    settle.SetSettle(this, [this] { SettleRows(); });
    SettleBeforeGridEvents(JobList, settle);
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
    auto box = [&](const QString &caption, QLabel **labelOut = nullptr) {
        auto *l = new QLabel(caption, TotalsPanel);
        WhiteText(l);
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
    boxes->setColumnStretch(2 * BoxesPerLine, 1);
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
    ControlPanel->setAutoFillBackground(true);
    auto *cp = new QHBoxLayout(ControlPanel);
    cp->setContentsMargins(2, 1, 2, 1);
    cp->setSpacing(1);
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
    for (QToolButton *b : {SpeedButton18, LMDSpeedButton4, btnSMSJob, btnChangeTime})
        cp->addWidget(b);
    // Flat buttons: their captions are drawn on the panel's band colour.
    for (QToolButton *b : ControlPanel->findChildren<QToolButton *>())
        b->setAutoRaise(true);
    ControlPanel->adjustSize();
    ControlPanel->hide();
    PickupMenu = new QMenu(this);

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
        if (!ToolbarShown())
            return;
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
            if (ToolbarShown() || HideIcons->isChecked())
                ShowToolbar(true, false);
        });
    for (QCheckBox *c : {ShowDriverVehicle, showMobileNumber, HideMapIcon})
        connect(c, &QCheckBox::toggled, this, [this] { ShowDriverVehicleClick(); });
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
        for (QWidget *w : {static_cast<QWidget *>(Panel5), static_cast<QWidget *>(DriverName),
                           static_cast<QWidget *>(DateTimePicker)}) {
            QFont f = w->font();
            f.setPixelSize(on ? 17 : 13);
            w->setFont(f);
        }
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
    for (const auto &[buttons, action] : actions)
        for (QToolButton *b : buttons)
            connect(b, &QToolButton::clicked, this, [this, action = action] { (this->*action)(); });
    connect(SpeedButton18, &QToolButton::clicked, this, [this] { FutileClick(); });
    connect(LMDSpeedButton4, &QToolButton::clicked, this, [this] { FeesClick(); });
    connect(btnSMSJob, &QToolButton::clicked, this, [this] { SMSJobClick(); });
    connect(btnChangeTime, &QToolButton::clicked, this, [this] { ChangeTimeClick(); });
}

// ---------------------------------------------------------------------------
// Settings

QString TFrameAllocated::RegistryKey() const
{
    return QStringLiteral("\\Software\\Calvane\\Despatch") + RegistrySuffix + QStringLiteral("\\frmAllocated")
        + objectName();
}

void TFrameAllocated::SaveGlobal()
{
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(QStringLiteral("\\Software\\Calvane\\Despatch") + RegistrySuffix, true))
        return;
    reg.WriteInteger(QStringLiteral("prealloccolour"), QColorToColor(PreAllocColour));
    reg.WriteBool(QStringLiteral("showprealloc"), PreAllocatedJobs->isChecked());
}

void TFrameAllocated::LoadGlobal()
{
    TRegistry reg(HKEY_CURRENT_USER);
    const QString key = QStringLiteral("\\Software\\Calvane\\Despatch") + RegistrySuffix;
    if (!reg.KeyExists(key) || !reg.OpenKey(key, false))
        return;
    if (reg.ValueExists(QStringLiteral("prealloccolour")))
        PreAllocColour = ColorToQColor(reg.ReadInteger(QStringLiteral("prealloccolour")));
    if (reg.ValueExists(QStringLiteral("showprealloc")))
        PreAllocatedJobs->setChecked(reg.ReadBool(QStringLiteral("showprealloc")));
}

void TFrameAllocated::LoadSettings()
{
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(RegistryKey(), true)) {
        DriverName->setVisible(!ShowAllDrivers->isChecked());
        configureColumns();
        return;
    }
    auto has = [&](const char *n) { return reg.ValueExists(QString::fromLatin1(n)); };
    auto readBool = [&](const char *n, QCheckBox *box, const char *site = nullptr) {
        if (has(n))
            box->setChecked(reg.ReadBool(QString::fromLatin1(n)));
        else if (site)
            box->setChecked(GetOptionBool(QString::fromLatin1(site), box->isChecked()));
    };
    // "width" and "height" are kept for the layout; the grid fills the frame.
    if (has("size"))
        OptionFontSize->setValue(reg.ReadInteger(QStringLiteral("size")));
    if (has("bgcolor"))
        CLBackground = ColorToQColor(reg.ReadInteger(QStringLiteral("bgcolor")));
    if (has("txtcolor"))
        CLText = ColorToQColor(reg.ReadInteger(QStringLiteral("txtcolor")));
    if (has("headingcolor"))
        CLHeading = ColorToQColor(reg.ReadInteger(QStringLiteral("headingcolor")));
    readBool("alldrivers", ShowAllDrivers);
    if (has("prealloccolour"))
        PreAllocColour = ColorToQColor(reg.ReadInteger(QStringLiteral("prealloccolour")));
    readBool("showprealloc", PreAllocatedJobs);
    readBool("showjobsbydate", ShowJobsByDate);
    readBool("useoldicons", UseOldIcons);
    readBool("hideicons", HideIcons);
    readBool("showmobile", showMobileNumber);
    readBool("optionDriverTray", optionDriverTray);
    readBool("optionDisplayDirectMsgresult", optionDisplayDirectMsgresult);
    readBool("hidemapicon", HideMapIcon);
    readBool("showdrivervehicle", ShowDriverVehicle, "allocated.showdrivervehicle");
    readBool("OptionIncreaseTopBarFont", OptionIncreaseTopBarFont);
    readBool("OptionMoveManSeqToFirst", OptionMoveManSeqToFirst);
    readBool("printpiecelabel", printPieceLabel);
    readBool("showunknownaddresses", ShowUnknownAddresses);
    readBool("printpujobs", PrintPUJobs);
    readBool("showmanifestbarcodes", ShowManifestBarcodes);
    readBool("columnAexcelExport", columnAexcelExport);
    readBool("hidefinishedwork", HideFinishedWork);
    readBool("showtotalcompleted", ShowTotalCompleted, "allocated.showtotalcompleted");
    readBool("showzonecolours", ShowZoneColours, "allocated.showzonecolours");
    readBool("displaytotals", DisplayTotals);
    DriverName->setVisible(!ShowAllDrivers->isChecked());
    configureColumns();
    for (auto &c : columns) {
        if (c.id == -1)
            break;
        const QString col = QStringLiteral("col%1").arg(c.id);
        const QString en = QStringLiteral("enabled%1").arg(c.id);
        if (reg.ValueExists(col))
            c.width = reg.ReadInteger(col);
        if (reg.ValueExists(en))
            c.enabled = reg.ReadBool(en);
        else
            c.enabled = GetOptionBool(QStringLiteral("alloc.colenabled%1").arg(c.id), c.enabled);
    }
    for (int i = 0; i < excelColumns->count(); ++i) {
        const QString n = QStringLiteral("ExcelColumns%1").arg(i);
        if (reg.ValueExists(n))
            excelColumns->item(i)->setCheckState(reg.ReadBool(n) ? Qt::Checked : Qt::Unchecked);
    }
}

void TFrameAllocated::SaveSettings()
{
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(RegistryKey(), true))
        return;
    auto b = [&](const char *n, QCheckBox *box) { reg.WriteBool(QString::fromLatin1(n), box->isChecked()); };
    reg.WriteInteger(QStringLiteral("width"), JobList->width());
    b("OptionIncreaseTopBarFont", OptionIncreaseTopBarFont);
    b("OptionMoveManSeqToFirst", OptionMoveManSeqToFirst);
    reg.WriteInteger(QStringLiteral("height"), JobList->height());
    reg.WriteInteger(QStringLiteral("size"), OptionFontSize->value());
    b("alldrivers", ShowAllDrivers);
    reg.WriteInteger(QStringLiteral("bgcolor"), QColorToColor(CLBackground));
    reg.WriteInteger(QStringLiteral("txtcolor"), QColorToColor(CLText));
    reg.WriteInteger(QStringLiteral("headingcolor"), QColorToColor(CLHeading));
    reg.WriteInteger(QStringLiteral("prealloccolour"), QColorToColor(PreAllocColour));
    b("showprealloc", PreAllocatedJobs);
    b("showjobsbydate", ShowJobsByDate);
    b("useoldicons", UseOldIcons);
    b("hideicons", HideIcons);
    b("showmobile", showMobileNumber);
    b("optionDriverTray", optionDriverTray);
    b("optionDisplayDirectMsgresult", optionDisplayDirectMsgresult);
    b("displaytotals", DisplayTotals);
    b("showdrivervehicle", ShowDriverVehicle);
    b("showzonecolours", ShowZoneColours);
    b("showtotalcompleted", ShowTotalCompleted);
    b("printpiecelabel", printPieceLabel);
    b("showunknownaddresses", ShowUnknownAddresses);
    b("printpujobs", PrintPUJobs);
    b("hidemapicon", HideMapIcon);
    b("showmanifestbarcodes", ShowManifestBarcodes);
    b("columnAexcelExport", columnAexcelExport);
    b("hidefinishedwork", HideFinishedWork);
    for (int i = 0; i < excelColumns->count(); ++i)
        reg.WriteBool(QStringLiteral("ExcelColumns%1").arg(i), excelColumns->item(i)->checkState() == Qt::Checked);
    for (const auto &c : columns) {
        if (c.id == -1)
            break;
        reg.WriteInteger(QStringLiteral("col%1").arg(c.id), c.width);
        reg.WriteBool(QStringLiteral("enabled%1").arg(c.id), c.enabled);
    }
    for (int s = 0; s < int(activecolumns.size()); ++s)
        reg.WriteInteger(QStringLiteral("col%1").arg(activecolumns[size_t(s)].id), JobList->columnWidth(s));
}

// ---------------------------------------------------------------------------
// Hooks

bool TFrameAllocated::AllocatedCreate(QWidget *form, QObject *obj)
{
    auto *f = qobject_cast<TFrameAllocated *>(obj);
    if (!f)
        return false;
    f->showDates = false;
    f->runningInDriverDetails = false;
    f->printConnotesButton->hide();
    f->processExits = false;
    f->activecolumns.clear();
    f->hostForm = form;
    f->parentForm = qobject_cast<TFQivDespatch *>(form);
    if (!f->parentForm)
        f->parentForm = qobject_cast<TFQivDespatch *>(f->window());
    f->allocatedList.clear();
    f->multiallocatedList.clear();
    f->preallocatedList.clear();
    f->advancedList.clear();
    f->sortorder = 3;
    f->reverseSort = 0;
    f->optionsPanelWidth = 484;
    f->OptionsPanel->setFixedWidth(0);
    f->dontUpdate = false;
    f->CLHeading = QColor();
    for (QCheckBox *c : {f->PreAllocatedJobs, f->ShowJobsByDate, f->UseOldIcons, f->HideIcons, f->showMobileNumber,
                         f->optionDriverTray, f->optionDisplayDirectMsgresult, f->DisplayTotals,
                         f->ShowDriverVehicle, f->printPieceLabel, f->ShowUnknownAddresses, f->PrintPUJobs})
        c->setChecked(false);
    f->TotalsPanel->hide();
    for (QLineEdit *e : {f->totalWeight, f->totalPieces, f->TotalCharge, f->daysWorked, f->totalDeadWeight,
                         f->totalDeadWeightOB, f->totalPrice})
        e->clear();
    if (JobListHandler && !f->created)
        JobListHandler->AddJobListHandler(&TFrameAllocated::AllocatedJobListEvent, f, true);
    f->created = true;
    f->ShowHeading();
    if (f->parentForm && f->parentForm->IsOnMainDespatchScreen(f) && f->parentWidget() != nullptr) {
        f->parentForm->allocatedData = f;
        f->parentForm->FocusAllocated = &TFrameAllocated::AllocatedFocus;
    }
    for (int i = 0; i < f->excelColumns->count(); ++i)
        f->excelColumns->item(i)->setCheckState(Qt::Checked);
    for (int i : {6, 8, 13, 14, 21, 22, 23, 24, 25, 26, 27, 34})
        f->excelColumns->item(i)->setCheckState(Qt::Unchecked);
    f->LoadSettings();
    ApplyTheme(f);
    f->LoadGlobal();
    f->FixActiveColumns();
    f->ThemeChanged();
    f->oldUnallocRow = -1;
    f->DateSelect->setVisible(f->ShowJobsByDate->isChecked());
    if (f->ShowJobsByDate->isChecked()) {
        f->dontUpdate = true;
        f->DateTimePicker->setDate(ToQDate(ServerNow()));
        f->dontUpdate = false;
    }
    NoteColumnWidths(f->columns, f->activecolumns, f->JobList);
    f->processExits = true;
    f->ShowDriverVehicleClick();
    f->btnDropBox->setVisible(!BoxNames.isEmpty() && !f->ShowAllDrivers->isChecked());
    return true;
}

bool TFrameAllocated::AllocatedDestroy(QObject *obj)
{
    auto *f = qobject_cast<TFrameAllocated *>(obj);
    if (!f)
        return false;
    if (JobListHandler && f->created)
        JobListHandler->RemoveJobListHandler(&TFrameAllocated::AllocatedJobListEvent, f);
    f->created = false;
    const bool onMain = f->parentForm ? f->parentForm->IsOnMainScreen(f) : false;
    if (onMain)
        f->SaveSettings();
    if (f->parentForm && f->parentForm->allocatedData == f) {
        f->parentForm->allocatedData = nullptr;
        f->parentForm->FocusAllocated = nullptr;
    }
    f->ShowToolbar(false, false);
    if (onMain)
        f->SaveGlobal();
    f->allocatedList.clear();
    f->multiallocatedList.clear();
    f->preallocatedList.clear();
    f->advancedList.clear();
    f->Compose();
    f->model->Reset(f->activecolumns);
    return true;
}

bool TFrameAllocated::AllocatedRefresh(QObject *obj)
{
    return JobListRefreshHook<TFrameAllocated>(obj);
}

bool TFrameAllocated::AllocatedSelectDriver(QObject *obj, int drno)
{
    auto *f = qobject_cast<TFrameAllocated *>(obj);
    if (!f || drno == f->currentDriver)
        return true;
    f->SpeedButton22->setVisible(PrefBulkCompleteAllocated && drno > 0
                                 && HasPermission(QStringLiteral("manifestAllocatedWork")));
    f->ManifestButton->setVisible(PrefAllowManifestAllocatedWork && HUBRouteEnabled);
    f->currentDriver = drno;
    if (f->oldUnallocRow > 0 && f->oldUnallocRow <= int(f->rows.size())) {
        f->ExpandRow(f->oldUnallocRow, false);
        f->oldUnallocRow = -1;
        int sb = 0, sd = 0;
        if (f->lastBook && ShellServices.SelectedJob(sb, sd) && sb == f->lastBook && sd == f->lastBday) {
            f->lastBook = f->lastBday = 0;
            if (f->parentForm)
                f->parentForm->ShowJob(nullptr, false, false);
        }
    }
    f->oldUnallocRow = -1;
    f->ShowToolbar(false, false);
    f->Rebuild();
    return true;
}

void TFrameAllocated::Rebuild()
{
    allocatedList.clear();
    multiallocatedList.clear();
    preallocatedList.clear();
    advancedList.clear();
    int firstBook = 0, firstBday = 0;
    const TAllocatedView v = View();
    if (JobListHandler) {
        // The in-view test once per driver number (0 unknown, 1 out, 2 in).
        std::vector<quint8> inView(size_t(DriverTableSize), 0);
        for (const auto &row : JobListHandler->_activeJobList) {
            bool in = false;
            if (row->drno > 0 && row->drno < DriverTableSize) {
                quint8 &known = inView[size_t(row->drno)];
                if (!known)
                    known = AllocatedJobInView(*row, v, DriverListHandler) ? 2 : 1;
                in = known == 2;
            }
            const TAllocatedPlace p = AllocatedRebuildPlace(*row, v, in);
            PlaceRow(*row, p);
            if (!firstBook && (p == TAllocatedPlace::Allocated || p == TAllocatedPlace::Prealloc)) {
                firstBook = row->book;
                firstBday = row->bday;
            }
        }
    }
    SortMe();
    ShowHeading();
    ShowDriverPanel(ShowAllDrivers->isChecked() ? nullptr : Driver(currentDriver));
    UpdateGrid(RowCountRule());
    if (ShowAllDrivers->isChecked() && currentDriver > 0) {
        for (size_t i = 0; i < allocatedList.size(); ++i) {
            const SJob &r = allocatedList[i];
            const TListJob *j = r.group ? nullptr : r.JobOf();
            if (j && j->drno == currentDriver) {
                SetCurrentGridRow(int(i) + 1);
                JobList->scrollTo(model->index(std::max(0, int(i) - 1), 0), QAbstractItemView::PositionAtTop);
                JobListClick();
                break;
            }
        }
    }
    ShowJobKey(firstBook, firstBday);
}

void TFrameAllocated::ShowDriverName(const TdriverDetails &d)
{
    QString caption = d.GetDriverDescription();
    if (showMobileNumber->isChecked())
        caption += d.drmobile.str();
    if (optionDriverTray->isChecked())
        caption = TrayPrefix(d.drTrayW, d.drTrayL, d.drTrayH) + caption;
    DriverName->setText(caption);
    VehicleRego->setText(d.drrego);
    TrailerRego->setText(d.drtrego);
}

void TFrameAllocated::ShowDriverPanel(const TdriverDetails *d)
{
    DriverName->setVisible(!ShowAllDrivers->isChecked());
    printConnotesButton->hide();
    if (!d) {
        for (QLabel *l : {DriverName, VehicleRego, vehicleType, VehiclePayload, GVMTare, TrailerRego})
            l->clear();
        SpeedButton19->hide();
        btnSMS->hide();
        return;
    }
    ShowDriverName(*d);
    vehicleType->setText(d->drclass);
    printConnotesButton->setVisible(ZTLPrintConnotes);
    VehiclePayload->setText(d->gvm > 0 && d->tare > 0 ? QStringLiteral("%1 kgs").arg(d->gvm - d->tare) : QString());
    GVMTare->setText(d->gvm > 0 || d->tare > 0 ? QStringLiteral("%1 / %2").arg(d->gvm).arg(d->tare) : QString());
    SpeedButton19->setVisible(!PrefDisableVehicleChange);
    btnSMS->setVisible(d->drmobile.str().length() > 6);
}

bool TFrameAllocated::AllocatedSelectJob(QObject *obj, int book, int bday)
{
    auto *f = qobject_cast<TFrameAllocated *>(obj);
    if (!f)
        return true;
    auto find = [&](const TJobRows &list, int offset) {
        for (size_t i = 0; i < list.size(); ++i)
            if (!list[i].group && list[i].book == book && list[i].bday == bday)
                return offset + int(i) + 1;
        return -1;
    };
    const int a = int(f->allocatedList.size()), m = int(f->multiallocatedList.size());
    int row = find(f->allocatedList, 0);
    if (row < 0)
        row = find(f->multiallocatedList, a);
    if (row < 0 && f->PreAllocatedJobs->isChecked())
        row = find(f->preallocatedList, a + m);
    if (row < 1 || row > int(f->rows.size()))
        return true;
    f->SetCurrentGridRow(row);
    f->ShowToolbar(true, true);
    f->JobList->setFocus();
    return true;
}

bool TFrameAllocated::AllocatedDriversRefresh(QObject *obj, int nvisible)
{
    auto *f = qobject_cast<TFrameAllocated *>(obj);
    if (!f)
        return true;
    if (f->ShowAllDrivers->isChecked() != f->oldCheckedState || nvisible != f->oldDriverCount) {
        f->oldCheckedState = f->ShowAllDrivers->isChecked();
        f->oldDriverCount = nvisible;
        const int previous = f->currentDriver;
        f->currentDriver = -1;
        AllocatedSelectDriver(f, previous);
    }
    return true;
}

bool TFrameAllocated::AllocatedDateChange(QObject *obj, TDateTime date)
{
    return JobListDateChangeHook<TFrameAllocated>(obj, date);
}

void TFrameAllocated::AllocatedFocus(QObject *obj)
{
    auto *f = qobject_cast<TFrameAllocated *>(obj);
    if (!f)
        return;
    f->JobList->setFocus();
    if (!f->rows.empty() && !f->allocatedList.empty()) {
        const int r = f->allocatedList.front().group && f->rows.size() >= 2 ? 2 : 1;
        f->SetCurrentGridRow(r);
    }
    f->JobList->viewport()->update();
    const int cur = f->CurrentGridRow();
    if (cur >= 1 && cur <= int(f->allocatedList.size()) && !f->allocatedList[size_t(cur - 1)].group)
        f->ShowJobKey(f->allocatedList[size_t(cur - 1)].book, f->allocatedList[size_t(cur - 1)].bday, true);
}

void TFrameAllocated::ShowAllDriversClick()
{
    if (!processExits)
        return;
    const int previous = currentDriver;
    currentDriver = -1;
    DriverName->setVisible(!ShowAllDrivers->isChecked());
    AllocatedSelectDriver(this, previous);
    SaveGlobal();
    btnDropBox->setVisible(!ShowAllDrivers->isChecked() && !BoxNames.isEmpty());
}

// ---------------------------------------------------------------------------
// Keys

bool TFrameAllocated::AllocatedKeypress(QObject *obj, QChar &key, quint16 &fkey, Qt::KeyboardModifiers)
{
    auto *f = qobject_cast<TFrameAllocated *>(obj);
    if (!f || !f->JobList->hasFocus())
        return false;
    const SJob *cur = f->GetCurrentJob();
    const TListJob *job = cur && !cur->group ? cur->JobOf() : nullptr;
    const int book = job ? job->book : 0, bday = job ? job->bday : 0;
    auto clearEntry = [f] {
        f->LMDPanelFill1->clear();
        f->driverEnterMode = false;
    };
    TFQivDespatch *main = f->parentForm;
    if (key.isNull() && fkey != 0) {
        switch (fkey) {
        case 0x76:  // F7
            if (main && main->selectPrevDriver) {
                clearEntry();
                main->selectPrevDriver(main->selectDriverData);
                return true;
            }
            return false;
        case 0x77:  // F8
            if (main && main->selectNextDriver) {
                clearEntry();
                main->selectNextDriver(main->selectDriverData);
                return true;
            }
            return false;
        case 0x71:  // F2
            if (job && job->time_a == 0) {
                clearEntry();
                auto copy = CopyOf(*job);
                DCConfirm(copy.get(), false);
                return true;
            }
            return false;
        case 0x74:  // F5
            if (job) {
                clearEntry();
                auto copy = CopyOf(*job);
                DCDeallocate(copy.get());
                return true;
            }
            return false;
        case 0x72:  // F3
            if (job) {
                clearEntry();
                return f->F3Complete(book, bday);
            }
            return false;
        case 0x7A:  // F11
            if (job && job->drno2 == 0) {
                f->SplitClick();
                return true;
            }
            return false;
        default:
            return false;
        }
    }
    if (key.isNull())
        return false;
    const QChar c = key;
    if (c == QLatin1Char('.')) {
        if (f->driverEnterMode)
            f->LMDPanelFill1->clear();
        f->driverEnterMode = !f->driverEnterMode;
        return false;
    }
    if (c.isLetter() && c.unicode() < 128 && f->driverEnterMode) {
        f->LMDPanelFill1->setText(f->LMDPanelFill1->text() + c.toUpper());
        return true;
    }
    const QPoint cellPoint6 = [&] {
        const int col = ColumnOfId(f->model, 6);
        const QRect r = f->JobList->visualRect(f->model->index(std::max(0, f->CurrentGridRow() - 1), std::max(0, col)));
        return f->JobList->viewport()->mapToGlobal(r.topLeft());
    }();
    switch (c.unicode()) {
    case '=':
        ScreenServices.ShowDriverDetails(f->currentDriver);
        return true;
    case '^':
    case '/':
        if (job) {
            if (f->ToolbarShown())
                f->PickupClick();
            else {
                auto copy = CopyOf(*job);
                DCPickup(copy.get(), 0);
            }
            clearEntry();
        }
        return true;
    case 'V':
    case 'v':
        if (job) {
            // Dialogs get a copy: a push may free the row while they wait.
            if (TListJob *live = JobOfKey(book, bday)) {
                auto copy = CopyOf(*live);
                ScreenServices.ChangeVehicleType(cellPoint6, copy.get());
            }
        }
        return true;
    case 'D':
    case 'd':
    case 'N':
    case 'n':
        if (job) {
            const int col = ColumnOfId(f->model, 12);
            const QRect r = f->JobList->visualRect(
                f->model->index(std::max(0, f->CurrentGridRow() - 1), std::max(0, col)));
            if (TListJob *live = JobOfKey(book, bday)) {
                auto copy = CopyOf(*live);
                ScreenServices.EditDespatchNote(f->JobList->viewport()->mapToGlobal(r.topLeft()), copy.get());
            }
        }
        return true;
    case 'c':
    case 'C': {
        const QPoint p = f->AllocHeading->mapToGlobal(QPoint(0, 0));
        ScreenServices.SetDriverClearSuburb(f->currentDriver, p.x(), p.y());
        return true;
    }
    case 'h':
    case 'H': {
        if (PrefAWDisableHShortcut && !f->btnDropBox->isHidden()) {
            f->btnDropBox->click();
        } else {
            const QPoint p = f->AllocHeading->mapToGlobal(QPoint(0, 0));
            ScreenServices.SetDriverHoldSuburb(f->currentDriver, p.x(), p.y());
        }
        return true;
    }
    case 'M':
    case 'm':
        if (!f->LMDSpeedButton4->isHidden()) {
            f->FeesClick();
            return true;
        }
        return false;
    case 'J':
    case 'j':
        ScreenServices.SearchJobs();
        return true;
    case 's':
    case 'S':
        if (job && job->drno > 0) {
            ScreenServices.ShowMessageDriver(job->drno, QString(), 0);
            return true;
        }
        return false;
    case '\r':
    case '\n': {
        const QString entry = f->LMDPanelFill1->text();
        const int drno = DriverListHandler ? DriverListHandler->GetDriverNumber(entry) : 0;
        f->LMDPanelFill1->clear();
        if (drno != 0 && main)
            main->SelectDriver(drno);
        return true;
    }
    case '\b': {
        QString t = f->LMDPanelFill1->text();
        t.chop(1);
        f->LMDPanelFill1->setText(t);
        return true;
    }
    case 'R':
    case 'r':
        f->LMDPanelFill1->setText(f->LMDPanelFill1->text() + QLatin1Char('R'));
        return true;
    default:
        if (c.isDigit() && c.unicode() < 128) {
            f->LMDPanelFill1->setText(f->LMDPanelFill1->text() + c);
            return true;
        }
        return false;
    }
}

bool TFrameAllocated::F3Complete(int book, int bday)
{
    if (lastF3Book == book) {
        lastF3Book = -1;
        return false;
    }
    TListJob *live = JobOfKey(book, bday);
    if (!live)
        return true;
    if (FutureCompletionRefused(*live, true))
        return false;
    lastF3Book = book;
    auto copy = CopyOf(*live);
    if (!AskCompletionPOD(copy.get()))
        return !copy->bflags.str().contains(QLatin1Char('r'));
    if (AskCompletionTimes(copy.get()))
        DCComplete(copy.get());
    return true;
}

// ---------------------------------------------------------------------------
// Rows

TAllocatedView TFrameAllocated::View() const
{
    TAllocatedView v;
    v.currentDriver = currentDriver;
    v.allDrivers = ShowAllDrivers->isChecked();
    v.hideFinished = HideFinishedWork->isChecked();
    v.byDate = ShowJobsByDate->isChecked();
    v.inDriverDetails = runningInDriverDetails;
    v.picked = FromQDate(DateTimePicker->date());
    return v;
}

bool TFrameAllocated::IsVisibleJob(const TListJob &job) const { return AllocatedVisibleJob(job, View()); }
bool TFrameAllocated::IsPreallocDriver(const TListJob &job) const
{
    return AllocatedPreallocDriver(job, currentDriver);
}

void TFrameAllocated::PlaceRow(const TListJob &job, TAllocatedPlace place)
{
    switch (place) {
    case TAllocatedPlace::Allocated: allocatedList.push_back(MakeJobRow(job)); break;
    case TAllocatedPlace::Hidden: advancedList.push_back(MakeJobRow(job)); break;
    case TAllocatedPlace::Prealloc: preallocatedList.push_back(MakeJobRow(job)); break;
    case TAllocatedPlace::Multi: multiallocatedList.push_back(MakeJobRow(job)); break;
    case TAllocatedPlace::None: break;
    }
}

void TFrameAllocated::RemoveKey(TJobRows &list, int book, int bday)
{
    const int i = FindJobRow(list, book, bday);
    if (i >= 0)
        list.erase(list.begin() + i);
}

int TFrameAllocated::RowCountRule() const
{
    int n = 0;
    for (const SJob &r : allocatedList)
        (void)r, ++n;
    n += int(multiallocatedList.size());
    if (PreAllocatedJobs->isChecked())
        n += int(preallocatedList.size());
    return n > 0 ? n + 1 : 0;
}

void TFrameAllocated::Compose()
{
    rows.clear();
    rows.reserve(allocatedList.size() + multiallocatedList.size() + preallocatedList.size());
    rows.insert(rows.end(), allocatedList.begin(), allocatedList.end());
    rows.insert(rows.end(), multiallocatedList.begin(), multiallocatedList.end());
    if (PreAllocatedJobs->isChecked())
        rows.insert(rows.end(), preallocatedList.begin(), preallocatedList.end());
}

const SJob *TFrameAllocated::RowAt(int gridRow) const
{
    settle.Settle();
    const int a = int(allocatedList.size()), m = int(multiallocatedList.size());
    const int p = PreAllocatedJobs->isChecked() ? int(preallocatedList.size()) : 0;
    if (gridRow < 1)
        return nullptr;
    if (gridRow <= a)
        return &allocatedList[size_t(gridRow - 1)];
    if (gridRow <= a + m)
        return &multiallocatedList[size_t(gridRow - a - 1)];
    if (gridRow <= a + m + p)
        return &preallocatedList[size_t(gridRow - a - m - 1)];
    return nullptr;
}

const SJob *TFrameAllocated::GetCurrentJob() const { return RowAt(CurrentGridRow()); }

TListJob *TFrameAllocated::LastJob() const { return JobOfKey(lastBook, lastBday); }

std::vector<const TListJob *> TFrameAllocated::AllocatedJobs() const
{
    std::vector<const TListJob *> out;
    for (const SJob &r : allocatedList)
        if (!r.group)
            if (const TListJob *j = r.JobOf())
                out.push_back(j);
    return out;
}

void TFrameAllocated::SortMe()
{
    if (dontsort)
        return;
    RemoveGroups(allocatedList);
    RemoveGroups(preallocatedList);
    const bool rev = reverseSort == 1;
    if (sortorder == 3) {
        const bool dates = showDates;
        SortAndGroup(
            preallocatedList, 3, rev, [](const TListJob &a, const TListJob &b, int) { return ManifestOrder(a, b); },
            [dates](const TListJob &j, int k) { return AllocatedGroupCaption(k, j, dates, true); });
    }
    if (ShowAllDrivers->isChecked()) {
        // The driver order on keys taken once: driver, then the manifest
        // order (jobs on no manifest by ready time first), then the key;
        // reversal mirrors the whole order. Jobs gone meanwhile go last.
        struct Keyed {
            std::tuple<int, int, int, int, double, int, int, int> key;
            size_t index;
        };
        std::vector<Keyed> keyed;
        keyed.reserve(allocatedList.size());
        for (size_t i = 0; i < allocatedList.size(); ++i) {
            const SJob &r = allocatedList[i];
            const TListJob *j = r.JobOf();
            if (!j) {
                keyed.push_back({{INT_MAX, 0, 0, 0, 0, 0, r.book, r.bday}, i});
                continue;
            }
            const bool man = j->manid > 0;
            keyed.push_back({{j->drno, man ? 1 : 0, man ? j->manid : 0, man ? j->manseq : 0, man ? 0.0 : j->time,
                              man ? j->bday : 0, j->book, j->bday},
                             i});
        }
        std::sort(keyed.begin(), keyed.end(), [rev](const Keyed &a, const Keyed &b) {
            const bool goneA = std::get<0>(a.key) == INT_MAX, goneB = std::get<0>(b.key) == INT_MAX;
            if (goneA != goneB)
                return goneB;
            return rev ? b.key < a.key : a.key < b.key;
        });
        TJobRows sorted;
        sorted.reserve(allocatedList.size());
        for (const Keyed &k : keyed)
            sorted.push_back(std::move(allocatedList[k.index]));
        allocatedList.swap(sorted);
        jobCount = int(allocatedList.size());
        AddDriverGroups();
    } else {
        jobCount = int(allocatedList.size());
        const bool dates = showDates;
        SortAndGroup(allocatedList, sortorder, rev, &AllocatedCompare, [dates](const TListJob &j, int k) {
            return AllocatedGroupCaption(k, j, dates, false);
        });
    }
}

void TFrameAllocated::AddDriverGroups()
{
    TJobRows out;
    out.reserve(allocatedList.size() * 2);
    int previous = -1;
    const TVacantWalk walk = DriverListHandler ? AllocatedVacantWalk(*DriverListHandler, Now()) : TVacantWalk();
    for (const SJob &r : allocatedList) {
        const TListJob *j = r.JobOf();
        const int drno = j ? j->drno : 0;
        if (j && drno != previous) {
            if (previous > 0)
                for (const QString &cap : AllocatedVacantCaptions(previous, drno, walk)) {
                    SJob g;
                    g.group = true;
                    g.caption = cap;
                    out.push_back(g);
                }
            SJob g;
            g.group = true;
            g.caption = AllocatedDriverCaption(Driver(drno));
            out.push_back(g);
            previous = drno;
        }
        out.push_back(r);
    }
    allocatedList.swap(out);
}

void TFrameAllocated::UpdateGrid(int rowCount)
{
    (void)rowCount;  // the view's rows follow the lists
    for (int s = 0; s < int(activecolumns.size()) && s < model->columnCount(); ++s)
        activecolumns[size_t(s)].width = JobList->columnWidth(s);
    const int cur = CurrentGridRow();
    // A reset forgets row heights: the expanded row keeps its height.
    const bool wasExpanded = oldUnallocRow >= 1 && oldUnallocRow <= model->rowCount()
        && JobList->rowHeight(oldUnallocRow - 1) == ExpandedHeight;
    Compose();
    model->Reset(activecolumns);
    for (int s = 0; s < int(activecolumns.size()); ++s)
        JobList->setColumnWidth(s, activecolumns[size_t(s)].width);
    ResetSpans();
    if (cur >= 1 && cur <= int(rows.size()))
        SetCurrentGridRow(cur);
    if (wasExpanded && oldUnallocRow <= int(rows.size()))
        JobList->setRowHeight(oldUnallocRow - 1, ExpandedHeight);
    JobList->viewport()->update();
}

void TFrameAllocated::ResetSpans()
{
    SpanGroupRows(JobList, rows);
}

QString TFrameAllocated::GetSortDescription() const { return AllocatedSortDescription(sortorder, reverseSort); }

void TFrameAllocated::ShowHeading()
{
    jobCount = int(allocatedList.size()) + (PreAllocatedJobs->isChecked() ? int(preallocatedList.size()) : 0);
    const TdriverDetails *d = ShowAllDrivers->isChecked() ? nullptr : Driver(currentDriver);
    if (!d) {
        for (QLabel *l : {DriverName, VehicleRego, TrailerRego})
            l->clear();
        SpeedButton19->hide();
        btnSMS->hide();
    } else {
        ShowDriverName(*d);
        if (!PrefDisableVehicleChange)
            SpeedButton19->show();
        btnSMS->setVisible(d->drmobile.str().length() >= 7);
    }
    AllocHeading->setText(
        AllocatedHeadingCaption(currentDriver > 0 || ShowAllDrivers->isChecked(), sortorder, reverseSort));
    if (!TotalsPanel->isHidden()) {
        const TAllocatedTotals t = AllocatedSumTotals(AllocatedJobs());
        totalWeight->setText(QString::number(t.weight));
        totalPieces->setText(QString::number(t.pieces));
        totalPrice->setText(MoneyText(t.charge));
        totalDeadWeight->setText(KilogramText(t.deadWeight));
        totalDeadWeightOB->setText(KilogramText(t.deadWeightOB));
        const TdriverDetails *rec = Driver(currentDriver);
        if (rec) {
            TotalCharge->setText(MoneyText(rec->drCharge));
            SetDaysWorked(rec->drDaysWorked);
        } else {
            TotalCharge->clear();
            SetDaysWorked(0);
        }
    }
}

void TFrameAllocated::DisplayTotalsClick()
{
    TotalsPanel->setVisible(DisplayTotals->isChecked());
    for (QLineEdit *e : {totalWeight, totalPieces, totalDeadWeight, totalDeadWeightOB})
        e->clear();
    if (DisplayTotals->isChecked())
        ShowHeading();  // the same sums as every rebuild
}

void TFrameAllocated::SetDaysWorked(int days)
{
    QPalette p = daysWorked->palette();
    if (days <= 0) {
        // No stale count from the previous driver.
        daysWorked->clear();
        daysWorked->setPalette(QPalette());
        ApplyThemeToControl(daysWorked);
        return;
    }
    QColor box, font;
    if (DaysWorkedColours(days, box, font)) {
        p.setColor(QPalette::Base, box);
        p.setColor(QPalette::Text, font);
        daysWorked->setPalette(p);
    } else {
        daysWorked->setPalette(QPalette());
        ApplyThemeToControl(daysWorked);
    }
    daysWorked->setText(QString::number(days));
}

void TFrameAllocated::ShowDriverVehicleClick()
{
    const bool on = ShowDriverVehicle->isChecked();
    DriverVehicleInfo->setVisible(on);
    if (processExits)
        JobList->viewport()->update();
}

void TFrameAllocated::ShowJobsByDateClick()
{
    DateSelect->setVisible(ShowJobsByDate->isChecked());
    if (ShowJobsByDate->isChecked()) {
        DriverName->hide();
        DriverName->setVisible(!ShowAllDrivers->isChecked());
    }
    RefreshAdvancedWork();
}

void TFrameAllocated::DateTimePickerChange()
{
    if (dontUpdate)
        return;
    if (DateTimePicker->date() < ToQDate(ServerNow())) {
        dontUpdate = true;
        DateTimePicker->setDate(ToQDate(ServerNow()));
        dontUpdate = false;
    }
    dontUpdate = true;
    if (parentForm && parentForm->IsOnMainDespatchScreen(this))
        parentForm->SetAllocatedDate(FromQDate(DateTimePicker->date()));
    RefreshAdvancedWork();
    dontUpdate = false;
}

void TFrameAllocated::RefreshAdvancedWork()
{
    if (!created)
        return;
    if (!DateSelect->isHidden() && !runningInDriverDetails) {
        // Today (the earliest date that can be picked) reads "Current Work".
        const QDate today = ToQDate(ServerNow());
        const bool was = dontUpdate;
        dontUpdate = true;
        DateTimePicker->setMinimumDate(today);
        DateTimePicker->setSpecialValueText(DateTimePicker->date() <= today ? QStringLiteral("Current Work")
                                                                             : QString());
        dontUpdate = was;
    }
    const TAllocatedView v = View();
    int sel = CurrentGridRow();
    // Rows that no longer pass move to the hidden rows.
    for (size_t i = 0; i < allocatedList.size();) {
        const SJob &r = allocatedList[i];
        const TListJob *j = r.group ? nullptr : r.JobOf();
        if (j && !AllocatedVisibleJob(*j, v)) {
            if (int(i) + 1 < sel)
                --sel;
            advancedList.push_back(r);
            allocatedList.erase(allocatedList.begin() + long(i));
            continue;
        }
        ++i;
    }
    // Hidden rows that pass move back, each followed by a sort.
    for (size_t i = 0; i < advancedList.size();) {
        const TListJob *j = advancedList[i].JobOf();
        if (j && AllocatedVisibleJob(*j, v)) {
            const SJob r = advancedList[i];
            advancedList.erase(advancedList.begin() + long(i));
            allocatedList.push_back(r);
            SortMe();
            const int at = FindJobRow(allocatedList, r.book, r.bday) + 1;
            if (at <= sel && sel < int(rows.size()))
                ++sel;
            continue;
        }
        ++i;
    }
    multiallocatedList.clear();
    preallocatedList.clear();
    if (!v.allDrivers && JobListHandler)
        for (const auto &row : JobListHandler->_activeJobList)
            PlaceRow(*row, AllocatedRefreshPlace(*row, v));
    SortMe();
    UpdateGrid(RowCountRule());
    if (sel >= 1 && sel <= int(rows.size()))
        SetCurrentGridRow(sel);
    if (ToolbarShown())
        ShowToolbar(true, false);
}

// ---------------------------------------------------------------------------
// Observer

bool TFrameAllocated::AllocatedJobListEvent(int code, void *obj, int book, int bday, TListJob *job)
{
    auto *f = static_cast<TFrameAllocated *>(obj);
    // A change waits for one re-sort at the end of the event-loop turn when
    // that cannot move the selection (nothing or another job row selected,
    // found again by key) and no row is opened, no toolbar shown and the
    // grid has not the focus.
    f->deferral.Begin(f->rows, f->settle, GridRowOf(f->JobList), {book, bday}, true,
                      (code == 0 || code == 1 || code == 5) && f->oldUnallocRow <= 0 && !f->ToolbarShown()
                          && !f->JobList->hasFocus());
    struct Done {
        TTurnDeferral &d;
        ~Done() { d.End(); }
    } done{f->deferral};
    if (!f->deferral.deferring)
        f->settle.Settle();
    // The row under the selection, noted before anything moves.
    const SJob *noted = f->deferral.deferring ? nullptr : f->GetCurrentJob();
    const int selBook = noted ? noted->book : 0, selBday = noted ? noted->bday : 0;
    const bool selGroup = noted ? noted->group : false;
    const TAllocatedView v = f->View();
    bool tail = true;
    switch (code) {
    case 0: {
        if (!job)
            break;
        const TAllocatedPlace p = AllocatedAddedPlace(*job, v, DriverListHandler);
        if (p == TAllocatedPlace::Multi) {
            f->PlaceRow(*job, p);
            tail = false;  // shows from the next refresh
        } else if (job->drno != 0 && AllocatedJobInView(*job, v, DriverListHandler)) {
            f->PlaceRow(*job, p);
            f->ShowHeading();
        } else {
            tail = false;
        }
        break;
    }
    case 1:
        f->RemoveKey(f->allocatedList, book, bday);
        f->ShowHeading();
        f->RemoveKey(f->preallocatedList, book, bday);
        f->RemoveKey(f->multiallocatedList, book, bday);
        f->RemoveKey(f->advancedList, book, bday);
        if (f->lastBook == book && f->lastBday == bday)
            f->lastBook = f->lastBday = 0;
        break;
    case 2:
        f->allocatedList.clear();
        f->preallocatedList.clear();
        f->multiallocatedList.clear();
        f->advancedList.clear();
        f->lastBook = f->lastBday = 0;
        f->ShowHeading();
        break;
    case 3:
    case 4:
        break;
    case 5: {
        if (!job)
            return true;
        const bool single = !v.allDrivers;
        const bool shown = AllocatedJobAllocated(*job) && !AllocatedJobInBox(*job)
            && (v.allDrivers || job->drno == f->currentDriver);
        bool handled = false;
        if (!shown) {
            const int at = FindJobRow(f->allocatedList, book, bday);
            if (at >= 0) {
                f->allocatedList.erase(f->allocatedList.begin() + at);
                handled = true;
                f->ShowHeading();
            }
            if (single) {
                const int m = FindJobRow(f->multiallocatedList, book, bday);
                if (m >= 0) {
                    if (!(AllocatedJobAllocated(*job) && job->MultiDriverAlloc(f->currentDriver)))
                        f->multiallocatedList.erase(f->multiallocatedList.begin() + m);
                    handled = true;
                }
                const int p = FindJobRow(f->preallocatedList, book, bday);
                if (p >= 0) {
                    if (!f->IsPreallocDriver(*job))
                        f->preallocatedList.erase(f->preallocatedList.begin() + p);
                    handled = true;
                } else if (f->IsPreallocDriver(*job)) {
                    f->preallocatedList.push_back(MakeJobRow(*job));
                    handled = true;
                }
            }
            // A hidden row of a job that left the view goes too.
            f->RemoveKey(f->advancedList, book, bday);
            if (!handled)
                return true;
        } else {
            if (single)
                f->RemoveKey(f->preallocatedList, book, bday);
            const int at = FindJobRow(f->allocatedList, book, bday);
            if (at >= 0) {
                if (f->IsVisibleJob(*job)) {
                    handled = true;
                    f->ShowHeading();
                } else {
                    f->allocatedList.erase(f->allocatedList.begin() + at);
                }
            }
            if (v.byDate && !v.inDriverDetails) {
                const int h = FindJobRow(f->advancedList, book, bday);
                if (h >= 0) {
                    if (f->IsVisibleJob(*job))
                        f->advancedList.erase(f->advancedList.begin() + h);
                    else
                        handled = true;
                }
            }
            if (!handled && job->drno != 0 && AllocatedJobInView(*job, v, DriverListHandler)) {
                if (f->IsVisibleJob(*job))
                    f->allocatedList.push_back(MakeJobRow(*job));
                else
                    f->advancedList.push_back(MakeJobRow(*job));
                f->ShowHeading();
            }
        }
        break;
    }
    default:
        return true;
    }
    if (tail && f->deferral.deferring)
        f->settle.SettleLater();
    else if (tail)
        f->RefreshTail(selBook, selBday, selGroup);
    return true;
}

void TFrameAllocated::SettleRows()
{
    const TNotedRow keep = deferral.Selection(rows, GridRowOf(JobList));
    RefreshTail(keep.valid && !keep.group ? keep.key.book : 0, keep.valid && !keep.group ? keep.key.bday : 0,
                keep.valid && keep.group);
}

void TFrameAllocated::RefreshTail(int selBook, int selBday, bool selGroup)
{
    const int selBefore = CurrentGridRow();
    if (oldUnallocRow > 0 && oldUnallocRow <= int(rows.size()) && oldUnallocRow != selBefore) {
        ExpandRow(oldUnallocRow, false);
        oldUnallocRow = -1;
    }
    SortMe();
    UpdateGrid(RowCountRule());
    // The selection stays on its job (found again by key); a job that left
    // above the selection moves it up, one that left at it selects the row
    // above.
    if (selBook && !selGroup) {
        int now = 0;
        for (int r = 1; r <= int(rows.size()); ++r) {
            const SJob *s = RowAt(r);
            if (s && !s->group && s->book == selBook && s->bday == selBday) {
                now = r;
                break;
            }
        }
        dontUpdate = true;
        if (now > 0)
            SetCurrentGridRow(now);
        else if (selBefore > 1)
            SetCurrentGridRow(std::min(selBefore - 1, int(rows.size())));
        dontUpdate = false;
    }
    const int sel = CurrentGridRow();
    if (sel > 0 && sel != oldUnallocRow && sel <= int(rows.size()) && ToolbarShown()) {
        JobList->setRowHeight(sel - 1, ExpandedHeight);
        oldUnallocRow = sel;
    }
    if (ToolbarShown())
        ShowToolbar(true, false);
    if (JobList->hasFocus()) {
        const SJob *r = GetCurrentJob();
        if (r && !r->group) {
            ShowJobKey(r->book, r->bday);
            Recommend(r->book, r->bday);
        } else if (parentForm) {
            parentForm->ShowJob(nullptr, false, false);
        }
    }
}

// ---------------------------------------------------------------------------
// Columns

void TFrameAllocated::configureColumns()
{
    columns = AllocatedConfigureColumns(OptionMoveManSeqToFirst->isChecked(), activecolumns);
}

void TFrameAllocated::FixActiveColumns()
{
    activecolumns = ActiveColumns(columns);
    Compose();
    model->Reset(activecolumns);
    for (int s = 0; s < int(activecolumns.size()); ++s)
        JobList->setColumnWidth(s, activecolumns[size_t(s)].width);
    ResetSpans();
}

void TFrameAllocated::HeadingClick(int columnId)
{
    AllocatedHeadingClick(columnId, sortorder, reverseSort);
    SortMe();
    UpdateGrid(RowCountRule());
    JobList->horizontalHeader()->viewport()->update();
    ShowHeading();
}

void TFrameAllocated::SetDetailSize(int size)
{
    defaultRowHeight = AllocatedRowHeight(size);
    SetJobGridDetail(JobList, size, defaultRowHeight, true);
    JobList->viewport()->update();
}

void TFrameAllocated::ThemeChanged()
{
    // The lists' design colour is cream; Dark Mode has its own.
    CLBackground = FollowThemeColour(CLBackground, ThemeTagGrid, QColor(255, 251, 240));
    CLText = FollowThemeColour(CLText, ThemeTagGrid + 1);
    ApplyColours();
    JobList->viewport()->update();
}

void TFrameAllocated::ApplyColours()
{
    QPalette p = JobList->palette();
    p.setColor(QPalette::Base, CLBackground);
    p.setColor(QPalette::Text, CLText);
    JobList->setPalette(p);
    for (const auto &[button, colour] : colourButtons)
        button->setStyleSheet(colour->isValid() ? QStringLiteral("background-color: %1").arg(colour->name())
                                                : QString());
}

void TFrameAllocated::ColourChanged(bool shared)
{
    ApplyColours();
    JobList->viewport()->update();
    if (shared && processExits)
        SaveGlobal();
}

// ---------------------------------------------------------------------------
// Grid, selection and toolbar

int TFrameAllocated::CurrentGridRow() const
{
    settle.Settle();
    return GridRowOf(JobList);
}

void TFrameAllocated::SetCurrentGridRow(int gridRow)
{
    SelectGridRow(JobList, gridRow);
}

void TFrameAllocated::ExpandRow(int gridRow, bool expand)
{
    SetGridRowOpen(JobList, gridRow, expand, ExpandedHeight, defaultRowHeight);
}

void TFrameAllocated::ShowJobKey(int book, int bday, bool force)
{
    if (!parentForm)
        return;
    parentForm->ShowJob(JobOfKey(book, bday), force, false);
}

void TFrameAllocated::Recommend(int book, int bday)
{
    if (TListJob *job = JobOfKey(book, bday))
        ScreenServices.RecommendForJob(job);
}

bool TFrameAllocated::ToolbarShown() const { return !ControlPanel->isHidden(); }

void TFrameAllocated::JobListClick()
{
    if (dontUpdate)
        return;
    const int cur = CurrentGridRow();
    const SJob *p = RowAt(cur);
    if (p && model->rowCount() > 0 && cur == oldUnallocRow) {
        if (JobList->rowHeight(cur - 1) != ExpandedHeight && !p->group && PrefShowAddr)
            ExpandRow(cur, true);
        const TListJob *j = p->group ? nullptr : p->JobOf();
        if (!ToolbarShown() && j && j->time_a > 0) {
            ShowToolbar(true, false);
            SetCurrentGridRow(cur);
        }
        if (!p->group) {
            const int book = p->book, bday = p->bday;
            ShowJobKey(book, bday);
            Recommend(book, bday);
            return;
        }
    }
    if (cur > 0) {
        if (oldUnallocRow >= 1 && oldUnallocRow <= model->rowCount())
            ExpandRow(oldUnallocRow, false);
        if (!p)
            return;
        const TListJob *j = p->group ? nullptr : p->JobOf();
        if (j) {
            const int book = p->book, bday = p->bday;
            const bool expand = PrefShowAddr && j->time_a > 0;
            if (expand)
                ExpandRow(cur, true);
            oldUnallocRow = cur;
            ShowJobKey(book, bday);
            Recommend(book, bday);
            lastBook = book;
            lastBday = bday;
            if (expand) {
                const QRect r = JobList->visualRect(model->index(cur - 1, 0));
                if (r.top() + ExpandedHeight > JobList->viewport()->height())
                    JobList->verticalScrollBar()->setValue(JobList->verticalScrollBar()->value() + 2);
            }
        } else {
            if (parentForm)
                parentForm->ShowJob(nullptr, false, false);
            lastBook = lastBday = 0;
        }
        const TListJob *again = RowAt(cur) && !RowAt(cur)->group ? RowAt(cur)->JobOf() : nullptr;
        if (again && again->time_a > 0)
            ShowToolbar(true, false);
        else if (ToolbarShown())
            ShowToolbar(false, false);
        return;
    }
    if (oldUnallocRow >= 1 && oldUnallocRow <= model->rowCount()) {
        if (PrefShowAddr && JobList->rowHeight(oldUnallocRow - 1) == ExpandedHeight)
            ShowToolbar(false, false);
        ExpandRow(oldUnallocRow, false);
    }
    oldUnallocRow = -1;
    if (parentForm)
        parentForm->ShowJob(nullptr, false, false);
}

void TFrameAllocated::JobListDblClick()
{
    JobListRowDoubleClick(*this);
}

void TFrameAllocated::ShowToolbar(bool vis, bool loosefocus)
{
    if (HideIcons->isChecked()) {
        ControlPanel->hide();
        return;
    }
    const QColor selColour = ColorToQColor(PrefSelectedJobColour).isValid() ? ColorToQColor(PrefSelectedJobColour)
                                                                           : QColor(0x3D, 0x94, 0xFF);
    if (vis) {
        const bool old = UseOldIcons->isChecked();
        for (QToolButton *b : {SpeedButton1, SpeedButton3, SpeedButton4, SpeedButton5, SpeedButton6, SpeedButton7,
                               SpeedButton8})
            b->setVisible(!old);
        for (QToolButton *b : {SpeedButton11, SpeedButton12, SpeedButton13, SpeedButton14, SpeedButton15,
                               SpeedButton16, SpeedButton17})
            b->setVisible(old);
        LMDSpeedButton4->setVisible(!PrefDisableMods);
        btnSMSJob->setVisible(!btnSMS->isHidden());
        PaintRowToolbar(ControlPanel, selColour);
    }
    const int sel = JobListToolbarRow(*this, vis, loosefocus);
    if (sel == 0)
        return;
    const SJob *r = RowAt(sel);
    if (!r || r->group) {
        ControlPanel->hide();
        return;
    }
    const QRect rc = JobList->visualRect(model->index(sel - 1, 0));
    int top, left;
    if (PrefShowAddr) {
        top = rc.top() + ExpandedHeight - ControlPanel->height() - 2;
        left = rc.left() + 3;
    } else {
        top = rc.bottom() + 1;
        if (rc.bottom() + ControlPanel->height() > JobList->viewport()->height())
            top = rc.top() - ControlPanel->height() + 2;
        left = rc.left();
    }
    ControlPanel->move(std::max(0, left), top);
    ControlPanel->show();
    ControlPanel->raise();
    SetButtons(r->JobOf());
}

void TFrameAllocated::SetButtons(const TListJob *j)
{
    if (!j)
        return;
    if (j->drno2 <= 0) {
        SplitButton()->setEnabled(true);
    } else if (!AdvancedSplit) {
        SpeedButton7->setEnabled(false);
        SpeedButton16->setEnabled(false);
    }
    lastBook = j->book;
    lastBday = j->bday;
}

QToolButton *TFrameAllocated::SplitButton() const { return UseOldIcons->isChecked() ? SpeedButton16 : SpeedButton7; }
QToolButton *TFrameAllocated::PickupButton() const { return UseOldIcons->isChecked() ? SpeedButton14 : SpeedButton5; }
QToolButton *TFrameAllocated::CompleteButton() const
{
    return UseOldIcons->isChecked() ? SpeedButton11 : SpeedButton1;
}

QPoint TFrameAllocated::ButtonPoint(QWidget *button) const
{
    return button->mapToGlobal(QPoint(0, 0));
}

void TFrameAllocated::OptionsToggle()
{
    ShowToolbar(false, false);
    const bool open = OptionsPanel->width() != 0;
    const int target = open ? 0 : optionsPanelWidth;
    SpeedButton2->setChecked(!open);
    int w = OptionsPanel->width();
    while (w != target) {
        w = open ? std::max(0, w - 40) : std::min(target, w + 40);
        OptionsPanel->setFixedWidth(w);
        QCoreApplication::processEvents();
        if (!created && !processExits)
            break;
    }
    OptionsPanel->setFixedWidth(target);
}

// ---------------------------------------------------------------------------
// Painting

TAllocatedCellStyle TFrameAllocated::CellStyle(const TListJob &job, int id, bool selected, bool expanded,
                                               bool active) const
{
    TAllocatedCellInput in;
    in.columnId = id;
    in.grid = CLBackground;
    in.gridText = CLText;
    in.selected = selected;
    in.toolbarShown = ToolbarShown();
    in.showUnknown = ShowUnknownAddresses->isChecked();
    in.showZones = ShowZoneColours->isChecked();
    in.hideMapIcon = HideMapIcon->isChecked();
    in.preallocColour = PreAllocColour;
    TAllocatedCellStyle s = AllocatedCellStyle(job, in);
    if (expanded) {
        const QColor selColour = ColorToQColor(PrefSelectedJobColour).isValid()
            ? ColorToQColor(PrefSelectedJobColour)
            : QColor(0x3D, 0x94, 0xFF);
        s.background = active ? selColour : CLBackground;
        s.text = active ? QColor(255, 255, 0) : CLText;
        if (job.time_a == 0 && PreAllocColour.isValid())
            s.text = PreAllocColour;
        s.selectionLines = false;
    }
    s.text = ReadableText(s.background, s.text);
    return s;
}

QList<TCellInk> TFrameAllocated::CellInks(const QModelIndex &index) const
{
    QList<TCellInk> inks;
    const SJob *row = RowAt(index.row() + 1);
    if (!row)
        return inks;
    if (row->group) {
        const QColor band = CLHeading.isValid() ? CLHeading : CLBackground;
        inks.append({row->caption, ReadableText(band, CLText), band, QStringLiteral("group")});
        return inks;
    }
    const TListJob *job = row->JobOf();
    if (!job)
        return inks;
    const int id = model->ColumnId(index.column());
    const QString text = AllocatedJobText(id, job);
    if (text.trimmed().isEmpty())
        return inks;
    struct Variant {
        const char *name;
        bool selected, expanded, active;
    };
    static const Variant variants[] = {{"plain", false, false, false},
                                       {"selected", true, false, true},
                                       {"opened", false, true, false},
                                       {"opened and selected", true, true, true}};
    for (const Variant &v : variants) {
        const TAllocatedCellStyle s = CellStyle(*job, id, v.selected, v.expanded, v.active);
        inks.append({text, s.text, s.background, QString::fromLatin1(v.name)});
    }
    return inks;
}

void TFrameAllocated::PaintCell(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    p->save();
    const QRect rc = option.rect;
    const int gridRow = index.row() + 1;
    const SJob *row = RowAt(gridRow);
    QFont font = JobList->font();
    font.setBold(false);
    font.setItalic(false);
    if (row && row->group) {
        const QRect band(0, rc.top(), JobList->viewport()->width(), rc.height());
        const QColor bandColour = CLHeading.isValid() ? CLHeading : CLBackground;
        p->fillRect(band, bandColour);
        font.setBold(true);
        p->setFont(font);
        p->setPen(ReadableText(bandColour, CLText));
        const QRect tr = band.adjusted(TextOffset, 0, 0, 0);
        p->drawText(tr, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                    p->fontMetrics().elidedText(row->caption, Qt::ElideRight, tr.width()));
        p->setPen(Qt::black);
        p->drawLine(4, rc.bottom() - 3, band.right() - 1, rc.bottom() - 3);
        p->restore();
        return;
    }
    const TListJob *job = row ? row->JobOf() : nullptr;
    const int id = model->ColumnId(index.column());
    const bool selected = CurrentGridRow() == gridRow;
    const bool expanded = JobList->rowHeight(index.row()) == ExpandedHeight;
    const QColor selColour = ColorToQColor(PrefSelectedJobColour).isValid() ? ColorToQColor(PrefSelectedJobColour)
                                                                           : QColor(0x3D, 0x94, 0xFF);
    if (!job) {
        p->fillRect(rc, selected && ToolbarShown() ? selColour : CLBackground);
        p->restore();
        return;
    }
    const TAllocatedCellStyle s = CellStyle(*job, id, selected, expanded, selected && JobList->hasFocus());
    p->fillRect(rc, s.background);
    font.setBold(s.bold);
    font.setItalic(s.italic);
    p->setFont(font);
    p->setPen(s.text);
    const int lineH = expanded ? defaultRowHeight : rc.height();
    const QRect first(rc.left() + TextOffset, rc.top(), rc.width() - TextOffset, lineH);
    // Contact balls, measured from the grid's left edge.
    static const QColor balls[] = {QColor(0, 160, 0), QColor(0, 80, 220), QColor(220, 0, 0), QColor(), QColor(240, 220, 0)};
    for (int img : s.contactIcons) {
        const int x = img == 4 ? 48 : img * 16 + 1;
        const int d = std::max(4, std::min(14, lineH - 4));
        p->setBrush(balls[img]);
        p->setPen(Qt::NoPen);
        p->drawEllipse(QRect(x + 1, rc.top() + (lineH - d) / 2, d, d));
    }
    p->setPen(s.text);
    QString text = AllocatedJobText(id, job);
    if (id == 6 && PrefListMultipleServices && !expanded)
        text = AllocatedServicesText(*job);
    QString number;
    if (id == 6 && PrefAllowMultiDriver && !job->extra[1].trimmed().isEmpty()) {
        text = text.trimmed();
        if (!job->despno.trimmed().isEmpty())
            number = QString::asprintf("%.4d", job->drno);
    }
    // Icons: project (Job No), notes/map/DG (Serv), as small marks.
    auto icon = [&](int x, const QColor &c, const QString &mark) {
        const QRect r(x, rc.top() + 2, 14, std::min(14, lineH - 4));
        p->fillRect(r, c);
        p->setPen(Qt::black);
        p->drawText(r, Qt::AlignCenter, mark);
        p->setPen(s.text);
    };
    if (s.projectIcon)
        icon(rc.right() - 24, QColor(200, 170, 90), QStringLiteral("P"));
    int ix = rc.right() - 24;
    for (int img : s.serviceIcons) {
        icon(ix, img == 3 ? QColor(230, 230, 230) : img == 5 ? QColor(120, 180, 240) : QColor(250, 210, 0),
             img == 3 ? QStringLiteral("N") : img == 5 ? QStringLiteral("M") : QStringLiteral("!"));
        ix -= 24;
    }
    DrawTextBesideRight(p, first, Qt::AlignVCenter, text, number);
    if (expanded) {
        QFont nf = JobList->font();
        p->setFont(nf);
        const int th = p->fontMetrics().height();
        auto block = [&](const QString &name, const QString &addr, const QString &instr) {
            const QRect area(rc.left() + TextOffset, rc.top() + defaultRowHeight - 4, rc.width() - TextOffset,
                             rc.height() - defaultRowHeight + 2);
            p->drawText(area, Qt::AlignLeft | Qt::AlignTop, AddressBlockText(name, addr, instr));
        };
        if (id == 6) {
            for (int i = 1; i <= 5; ++i) {
                const QString e = job->extra[size_t(i)].trimmed();
                if (e.isEmpty())
                    break;
                const QRect lr(rc.left() + TextOffset, rc.top() + i * (th + 2), rc.width() - TextOffset, th);
                QString lineNumber;
                if (PrefAllowMultiDriver) {
                    const int d = job->mdrno[size_t(i)] > 0 && job->mdrno[size_t(i)] != job->drno
                        ? job->mdrno[size_t(i)] : job->drno;
                    lineNumber = QString::asprintf("%.4d", d);
                }
                DrawTextBesideRight(p, lr, 0, e, lineNumber);
            }
        } else if (id == 2) {
            int y = rc.top() + th;
            if (job->remotebook > 0) {
                p->drawText(QRect(rc.left() + TextOffset, y, rc.width() - TextOffset, th), Qt::AlignLeft,
                            QStringLiteral("RJ# %1").arg(job->remotebook));
                y += th;
            }
            if (job->manid > 0)
                p->drawText(QRect(rc.left() + TextOffset, y, rc.width() - TextOffset, th), Qt::AlignLeft,
                            QStringLiteral("Seq# %1").arg(qint64(job->manseq) + 1));
        } else if (id == 3 && !job->lineinfo.trimmed().isEmpty()) {
            p->drawText(QRect(rc.left() + TextOffset, rc.top() + th, rc.width() - TextOffset, th), Qt::AlignLeft,
                        job->lineinfo.trimmed());
        } else if (id == 4) {
            block(job->fname, job->faddr, job->finstr);
        } else if (id == 5) {
            if (PrefShowFinalSuburb && job->stops.size() > 2 && job->stops.back())
                block(job->stops.back()->name, QString(), QString());
            else
                block(job->tname, job->taddr, job->tinstr);
        }
    }
    if (s.selectionLines && !expanded) {
        p->setPen(QApplication::palette().color(QPalette::Dark));
        p->drawLine(rc.left() - 1, rc.top(), rc.right() - 1, rc.top());
        p->drawLine(rc.left() - 1, rc.bottom() - 1, rc.right() - 1, rc.bottom() - 1);
        if (index.column() == 0)
            p->drawLine(rc.left(), rc.top(), rc.left(), rc.bottom() - 1);
        if (index.column() == model->columnCount() - 1)
            p->drawLine(rc.right(), rc.top(), rc.right(), rc.bottom() - 1);
    }
    p->restore();
}

// ---------------------------------------------------------------------------
// Actions

void TFrameAllocated::CompleteClick()
{
    QToolButton *button = CompleteButton();
    button->setEnabled(false);
    struct Enable {
        QToolButton *b;
        ~Enable() { b->setEnabled(true); }
    } enable{button};
    TListJob *live = LastJob();
    if (!live || live->book == 0)
        return;
    auto copy = CopyOf(*live);
    if (PrefCheckCompWhenJobNotPickedup && !(copy->time_p > 0)) {
        if (MessageDialog(MsgKind::Warning,
                          QStringLiteral("Job has NOT been marked as picked up, Are you sure you want to complete it?"),
                          MsgButtons::YesCancel)
            != MsgResult::Yes)
            return;
    }
    if (FutureCompletionRefused(*copy, false))
        return;
    if (!AskCompletionPOD(copy.get()))
        return;
    if (PrefAllowManualFinishJobs && copy->mobstat != QLatin1Char('F')) {
        DCSetStatus(copy.get(), QStringLiteral("F"));
        return;
    }
    if (AskCompletionTimes(copy.get()))
        DCComplete(copy.get());
}

void TFrameAllocated::CompleteAllClick()
{
    if (MessageDialog(MsgKind::Warning, QStringLiteral("Are you sure you would like to complete all jobs for this driver?"),
                      MsgButtons::OkCancel)
            != MsgResult::Ok
        || allocatedList.empty())
        return;
    const int today = TodayDayNumber();
    std::unique_ptr<TDCRequest> r;
    for (const SJob &row : allocatedList) {
        if (row.group)
            continue;
        const TListJob *j = row.JobOf();
        if (!j || CompleteAllSkips(*j, today))
            continue;
        if (!r)
            r = std::make_unique<TDCRequest>("job", QStringLiteral("complete"));
        else
            r->Element("job", QStringLiteral("complete"));
        r->Book(*j).BdayText(*j).Add("driver", j->drno).Optr();
        if (PrefOverridePickupAndDropTimes) {
            r->Add("usetimes", "true");
            r->Time("basetime", PrefOverrideBasedOnAllocate ? j->time_a : j->time);
        }
    }
    if (!r)
        return;
    if (!r->Send())
        return;
    // An explicit refusal is shown with the refused sections' messages.
    QStringList refused;
    pugi::xml_node root = r->FirstSection().parent();
    for (pugi::xml_node s = root.first_child(); s; s = s.next_sibling()) {
        const QString status = QString::fromUtf8(s.attribute("STATUS").value());
        const QString cmd = QString::fromUtf8(s.attribute("command").value());
        if (SameText(cmd, QStringLiteral("ERROR")) || SameText(status, QStringLiteral("ERROR"))
            || SameText(status, QStringLiteral("FAILED"))) {
            QString msg = QString::fromUtf8(s.attribute("ERROR").value());
            if (msg.isEmpty())
                msg = QString::fromUtf8(s.attribute("message").value());
            if (msg.isEmpty())
                msg = QString::fromUtf8(s.attribute("reason").value());
            refused << msg;
        }
    }
    if (!refused.isEmpty())
        MessageDialog(MsgKind::Error, refused.join(QLatin1Char('\n')));
}

void TFrameAllocated::DeallocateClick()
{
    if (TListJob *live = LastJob()) {
        auto copy = CopyOf(*live);
        DCDeallocate(copy.get());
    }
}

void TFrameAllocated::PODClick()
{
    if (!LastJob())
        return;
    TQivJob *cj = parentForm ? parentForm->currentJob : nullptr;
    if (cj && cj->Stops.size() > 2) {
        PickupMenu->clear();
        for (size_t i = 1; i < cj->Stops.size(); ++i) {
            const TStop *s = cj->Stops[i].get();
            QString cap = s ? s->SSuburb : QString();
            if (s && s->SPostcode > 0)
                cap += QLatin1Char(' ') + QString::number(s->SPostcode);
            QAction *a = PickupMenu->addAction(cap);
            const int drop = int(i) - 1;
            connect(a, &QAction::triggered, this, [this, drop] {
                if (parentForm && parentForm->currentJob)
                    PODSteps(drop);
            });
        }
        QWidget *b = UseOldIcons->isChecked() ? SpeedButton13 : SpeedButton4;
        PickupMenu->popup(b->mapToGlobal(QPoint(0, b->height())));
        return;
    }
    PODSteps(0);
}

void TFrameAllocated::PODSteps(int drop)
{
    const int book = lastBook, bday = lastBday;
    TListJob *job = JobOfKey(book, bday);
    if (!job)
        return;
    TDateTime t = 0;
    QString name;
    auto copy = CopyOf(*job);
    const bool ok = copy->bflags.str().contains(QLatin1Char('r'))
        ? ScreenServices.GetPodReference(copy.get(), drop, t, name)
        : ScreenServices.GetPodDetails(copy.get(), drop, t, name);
    if (!ok)
        return;
    if (!name.trimmed().isEmpty())
        DCSetPOD(copy.get(), drop, t, name);
    if (PrefAutoQueryOnPOD)
        ScreenServices.RaisePodQuery(copy.get(), drop, t, name);
    ShowJobKey(book, bday, true);
    Recommend(book, bday);
}

void TFrameAllocated::PickupClick()
{
    const int book = lastBook, bday = lastBday;
    TListJob *job = JobOfKey(book, bday);
    if (!job)
        return;
    TQivJob *cj = parentForm ? parentForm->currentJob : nullptr;
    if (!cj || cj->Stops.size() <= 2) {
        auto copy = CopyOf(*job);
        if (copy->time_p > 0) {
            if (MessageDialog(MsgKind::Confirmation,
                              QStringLiteral("Job has already been marked as picked up. Would you like to un-pickup the job?"),
                              MsgButtons::YesNo)
                != MsgResult::Yes)
                return;
            DCUnpickup(copy.get(), 0);
        } else {
            DCPickup(copy.get(), 0);
        }
        ShowJobKey(book, bday, true);
        Recommend(book, bday);
        return;
    }
    PickupMenu->clear();
    const bool picked = job->time_p > 0;
    for (size_t i = 0; i + 1 < cj->Stops.size(); ++i) {
        const TStop *s = cj->Stops[i].get();
        QString cap = s ? s->SSuburb : QString();
        if (s && s->SPostcode > 0)
            cap += QLatin1Char(' ') + QString::number(s->SPostcode);
        QAction *a = PickupMenu->addAction(cap);
        a->setCheckable(true);
        a->setChecked((i == 0 && picked) || (s && s->StopDone > 0));
        const int leg = int(i);
        connect(a, &QAction::triggered, this, [this, leg, book, bday] {
            if (!parentForm || !parentForm->currentJob)
                return;
            TListJob *j = JobOfKey(book, bday);
            if (!j)
                return;
            auto copy = CopyOf(*j);
            DCPickup(copy.get(), leg);
            ShowJobKey(book, bday, true);
            Recommend(book, bday);
        });
    }
    QWidget *b = UseOldIcons->isChecked() ? SpeedButton13 : SpeedButton4;
    PickupMenu->popup(b->mapToGlobal(QPoint(0, b->height())));
}

void TFrameAllocated::ChangeVehicleClick()
{
    if (TListJob *job = LastJob()) {
        QWidget *b = UseOldIcons->isChecked() ? SpeedButton15 : SpeedButton6;
        auto copy = CopyOf(*job);
        ScreenServices.ChangeVehicleType(b->mapToGlobal(QPoint(0, 0)), copy.get());
    }
}

void TFrameAllocated::SplitClick()
{
    TListJob *job = LastJob();
    if (!job)
        return;
    auto copy = CopyOf(*job);
    const QPoint pt = ButtonPoint(SplitButton());
    int percent = 0;
    bool move = false;
    if (copy->drno2 > 0 && AdvancedSplit) {
        const int d = ScreenServices.AdvancedSplitDialog(pt, copy.get(), percent, move, QString());
        if (d > 0 && move)
            DCMoveJob(d, copy.get());
        return;
    }
    const int d = ScreenServices.SplitJobDialog(pt, copy.get(), percent, move, QString(), 0);
    if (d <= 0 || d == copy->drno)
        return;
    if (move) {
        DCMoveJob(d, copy.get());
        return;
    }
    if (AdvancedSplit) {
        const int a = ScreenServices.AdvancedSplitDialog(pt, copy.get(), percent, move, QString::number(d), d);
        if (a > 0) {
            if (move)
                DCMoveJob(a, copy.get());
            else
                DCSplitJob(a, copy.get(), percent);
        }
        return;
    }
    DCSplitJob(d, copy.get(), percent);
}

bool TFrameAllocated::MessageDriver(int book, int bday, int legno)
{
    TListJob *job = JobOfKey(book, bday);
    if (!job)
        return false;
    const QString text = DirectMessageText(*job, legno);
    const int drno = job->drno;
    if (text.isEmpty() || drno <= 0)
        return false;
    const bool ok = DCSendMessage(drno, text, OperatorName);
    if (ok)
        ShellServices.SendMessageToDriver(drno);
    return ok;
}

void TFrameAllocated::DirectDriverClick()
{
    const int book = lastBook, bday = lastBday;
    TListJob *job = JobOfKey(book, bday);
    if (!job)
        return;
    if (job->time_p > 0 && job->stops.size() > 2) {
        PickupMenu->clear();
        TQivJob *cj = parentForm ? parentForm->currentJob : nullptr;
        for (size_t i = 1; i < job->stops.size(); ++i) {
            const TListJobStop *s = job->stops[i].get();
            QAction *a = PickupMenu->addAction(s ? s->sub.str() : QString());
            a->setCheckable(true);
            a->setChecked(s && s->time_p > 0);
            const int leg = int(i);
            connect(a, &QAction::triggered, this, [this, leg, book, bday] {
                if (!parentForm || !parentForm->currentJob)
                    return;
                const bool ok = MessageDriver(book, bday, leg);
                if (optionDisplayDirectMsgresult->isChecked()) {
                    if (ok)
                        MessageDialog(MsgKind::Plain, QStringLiteral("Message sent"));
                    else
                        MessageDialog(MsgKind::Error,
                                      QStringLiteral("Failed to send direct message to driver, please try again"));
                }
            });
        }
        (void)cj;
        QWidget *b = UseOldIcons->isChecked() ? SpeedButton13 : SpeedButton4;
        PickupMenu->popup(b->mapToGlobal(QPoint(0, b->height())));
        return;
    }
    QToolButton *b = UseOldIcons->isChecked() ? SpeedButton17 : SpeedButton8;
    b->setEnabled(false);
    const bool ok = MessageDriver(book, bday, job->time_p > 0 ? 1 : 0);
    b->setEnabled(true);
    if (optionDisplayDirectMsgresult->isChecked()) {
        if (ok)
            MessageDialog(MsgKind::Information, QStringLiteral("Message sent"));
        else
            MessageDialog(MsgKind::Error, QStringLiteral("Failed to send direct message to driver, please try again"));
    }
}

void TFrameAllocated::FutileClick()
{
    if (!PrefEnableFutile)
        return;
    TListJob *job = LastJob();
    if (!job)
        return;
    MarkJobFutile(*job, ButtonPoint(SpeedButton18));
}

void TFrameAllocated::FeesClick()
{
    const int book = lastBook, bday = lastBday;
    TListJob *job = JobOfKey(book, bday);
    if (!job)
        return;
    auto copy = CopyOf(*job);
    if (ScreenServices.ModifyListJob(copy.get(), false, false) && parentForm)
        parentForm->ShowJob(book, bday, true, false);
}

void TFrameAllocated::SMSJobClick()
{
    TListJob *job = LastJob();
    const TdriverDetails *d = Driver(currentDriver);
    if (!job || !d)
        return;
    if (PrefAWSMSbtnOpensDriverMessage) {
        ScreenServices.ShowMessageDriver(d->drNumber, QString(), 0);
        return;
    }
    ScreenServices.SendSmsDialog(d->drNumber, d->drmobile, job->GetJobSMSText(PrefSMSFormat, PrefSMSOnto),
                                 QStringLiteral("SMS Job %1").arg(job->book), job->book, job->bday);
}

void TFrameAllocated::ChangeTimeClick()
{
    const QPoint p = btnChangeTime->mapToGlobal(QPoint(0, 0));
    if (TListJob *job = LastJob()) {
        auto copy = CopyOf(*job);
        ScreenServices.ChangeReadyTimeV2(p.x(), p.y(), copy.get());
    }
}

void TFrameAllocated::MessageDeviceClick() { ScreenServices.ShowMessageDriver(currentDriver, QString(), 0); }

void TFrameAllocated::SMSDriverClick()
{
    if (const TdriverDetails *d = Driver(currentDriver))
        ScreenServices.SendSmsDialog(d->drNumber, d->drmobile, QString(),
                                     QStringLiteral("SMS Driver ") + d->drname.str(), 0, 0);
}

void TFrameAllocated::DriverNameClick()
{
    if (ShowAllDrivers->isChecked())
        return;
    TdriverDetails *d = Driver(currentDriver);
    if (d && d->drlat != 0 && d->drlong != 0)
        ScreenServices.MapMoveTo(d->drlat, d->drlong, d, true);
}

void TFrameAllocated::AlterVehicleClick()
{
    TdriverDetails *d = Driver(currentDriver);
    if (!d)
        return;
    if (ScreenServices.ChangeVehicleInfo(d, TrailerRego->mapToGlobal(QPoint(0, 0)))) {
        if (TdriverDetails *again = Driver(currentDriver)) {
            VehicleRego->setText(again->drrego);
            TrailerRego->setText(again->drtrego);
        }
    }
}

// ---------------------------------------------------------------------------
// Drag and drop

bool TFrameAllocated::StartDrag()
{
    if (DespatchBusy || PrefNoDragDrop || !(QApplication::mouseButtons() & Qt::LeftButton))
        return false;
    const SJob *r = GetCurrentJob();
    const TListJob *j = r && !r->group ? r->JobOf() : nullptr;
    if (!j || !(j->time_a > 0) || j->drno != currentDriver)
        return false;
    auto *dd = new TDragDrop;
    dd->fromUnalloc = false;
    dd->fromBox = false;
    dd->SetLj(j);
    dd->fromRow = CurrentGridRow();
    auto *drag = new QDrag(JobList);
    drag->setMimeData(dd);
    drag->exec(Qt::MoveAction | Qt::CopyAction);
    return true;
}

void TFrameAllocated::DropJob(bool fromBox, int book, int bday)
{
    TDespatchBusyHold busy;
    TListJob *job = JobOfKey(book, bday);
    const int drno = currentDriver;
    if (!job || drno <= 0)
        return;
    if (!fromBox) {
        if (job->drno != 0 && job->drno != drno) {
            // Refused: it is another driver's pre-allocated job.
            MessageDialog(MsgKind::Error, QStringLiteral("Job is preallocated to driver %1, ").arg(job->despno.str())
                                              + QLatin1Char('\r')
                                              + QStringLiteral("if you want to allocate it to this driver deallocate it first"));
            return;
        }
        if (job->drno == 0) {
            Trace(__FILE__, __LINE__, QStringLiteral("Drop job:drno:%1 job:%2").arg(drno).arg(book), 1);
            auto copy = CopyOf(*job);
            if (!DCPreallocate(drno, copy.get())) {
                Trace(__FILE__, __LINE__, QStringLiteral("FAILED Drop job:drno:%1 job:%2").arg(drno).arg(book), 1);
                return;
            }
            Trace(__FILE__, __LINE__, QStringLiteral("SUCCESS Drop job:drno:%1 job:%2").arg(drno).arg(book), 1);
            job = JobOfKey(book, bday);
            if (!job)
                return;  // gone meanwhile: not confirmed
            job->drno = drno;
        }
        Trace(__FILE__, __LINE__, QStringLiteral("Confirm Drop job:drno:%1 job:%2").arg(drno).arg(book), 1);
        auto copy = CopyOf(*job);
        DCConfirm(copy.get(), false);
        Trace(__FILE__, __LINE__, QStringLiteral("Confirm Drop job:drno:%1 job:%2").arg(drno).arg(book), 1);
        return;
    }
    if (job->drno2 > 0 && job->drno2 != drno) {
        MessageDialog(MsgKind::Error, QStringLiteral("Job is preallocated to driver %1, ").arg(job->despno2.str())
                                          + QLatin1Char('\r')
                                          + QStringLiteral("if you want to allocate it to this driver deallocate it first"));
        return;
    }
    int target = drno;
    if (!PrefNoSplitHub) {
        const QPoint pt = JobList->mapToGlobal(QPoint(0, 0));
        int percent = 0;
        bool move = false;
        auto copy = CopyOf(*job);
        if (AdvancedSplit) {
            if (drno == copy->drno) {
                DCBoxAllocate(drno, book, bday, false, 0);
                return;
            }
            target = ScreenServices.AdvancedSplitDialog(pt, copy.get(), percent, move, QString::number(drno), drno);
        } else if (lastBook) {
            const TdriverDetails *d = Driver(drno);
            target = ScreenServices.SplitJobDialog(pt, copy.get(), percent, move, d ? d->despno.str() : QString(), 0);
        }
        if (target < 1)
            return;
    }
    DCBoxAllocate(target, book, bday, false, 0);
}

// ---------------------------------------------------------------------------
// Events

bool TFrameAllocated::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DriverName && event->type() == QEvent::MouseButtonRelease) {
        DriverNameClick();
        return false;
    }
    if (watched == JobList && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        const QString t = k->text();
        if (t == QLatin1String("f") || t == QLatin1String("F")) {
            const SJob *r = GetCurrentJob();
            if (TListJob *j = r && !r->group ? r->JobOf() : nullptr) {
                auto copy = CopyOf(*j);
                ScreenServices.ShowGeocodeAddress(copy.get());
            }
        } else if (t == QLatin1String("q") || t == QLatin1String("Q")) {
            if (TListJob *job = LastJob()) {
                std::unique_ptr<TQivJob> q = job->CreateQivJob();
                const QPoint pt = JobList->mapToGlobal(QPoint(100, JobList->height() / 2 - 145));
                ScreenServices.ShowQueryJob(pt.x(), pt.y(), q.get(), nullptr);
            }
        }
    }
    if (watched == JobList && event->type() == QEvent::KeyRelease) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (k->key() == Qt::Key_Left && parentForm && parentForm->FocusUnallocated) {
            parentForm->FocusUnallocated(parentForm->unallocatedData);
            return true;
        }
    }
    if (watched == JobList && event->type() == QEvent::FocusIn)
        ShowToolbar(true, true);
    if (watched == JobList && event->type() == QEvent::FocusOut) {
        auto *fe = static_cast<QFocusEvent *>(event);
        QWidget *to = QApplication::focusWidget();
        if (fe->reason() != Qt::PopupFocusReason && !(to && isAncestorOf(to))) {
            LMDPanelFill1->clear();
            ShowToolbar(false, true);
        }
    }
    if (watched == JobList->viewport()) {
        static QPoint pressAt;
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *m = static_cast<QMouseEvent *>(event);
            pressAt = m->pos();
            break;
        }
        case QEvent::MouseMove: {
            auto *m = static_cast<QMouseEvent *>(event);
            if ((m->buttons() & Qt::LeftButton) && ToolbarShown()
                && (m->pos() - pressAt).manhattanLength() >= QApplication::startDragDistance()) {
                StartDrag();
                return true;
            }
            break;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *d = static_cast<QDragMoveEvent *>(event);
            const auto *dd = qobject_cast<const TDragDrop *>(d->mimeData());
            if (dd && (dd->fromUnalloc || dd->fromBox) && currentDriver > 0)
                d->acceptProposedAction();
            else
                d->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto *d = static_cast<QDropEvent *>(event);
            const auto *dd = qobject_cast<const TDragDrop *>(d->mimeData());
            if (!dd || !(dd->fromUnalloc || dd->fromBox) || currentDriver <= 0 || !dd->HasLj()) {
                d->ignore();
                return true;
            }
            d->acceptProposedAction();
            const bool fromBox = dd->fromBox;
            const TMultijob key = dd->LjKey();
            // Run after the drag's own loop has returned.
            QMetaObject::invokeMethod(
                this, [this, fromBox, key] { DropJob(fromBox, key.book, key.bday); }, Qt::QueuedConnection);
            return true;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFrameAllocated::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    KeepFrameUsable(this);
    if (ToolbarShown())
        ShowToolbar(true, false);
}

// ---------------------------------------------------------------------------
// Registration

TFrameMade TFrameAllocated::Make(QWidget *owner)
{
    auto *f = new TFrameAllocated(owner);
    TFrameMade made{f, {}};
    made.hooks.obj = f;
    made.hooks.pCreate = &TFrameAllocated::AllocatedCreate;
    made.hooks.pDestroy = &TFrameAllocated::AllocatedDestroy;
    made.hooks.pRefresh = &TFrameAllocated::AllocatedRefresh;
    made.hooks.pKeypress = &TFrameAllocated::AllocatedKeypress;
    made.hooks.pSelectDriver = &TFrameAllocated::AllocatedSelectDriver;
    made.hooks.pSelectJob = &TFrameAllocated::AllocatedSelectJob;
    made.hooks.pFormMoved = [](QObject *) {};
    made.hooks.pDrivAvailableRefresh = &TFrameAllocated::AllocatedDriversRefresh;
    made.hooks.pAllocateDateChange = &TFrameAllocated::AllocatedDateChange;
    return made;
}

void TFrameAllocated::RegisterFrame()
{
    FrameRegistry.Register(QStringLiteral("allocated"), &TFrameAllocated::Make);
}
