#include "frames/allallocated/TFrameAllAllocated.h"

#include "commands/DespatchCommands.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "frames/allallocated/AllAllocatedActions.h"
#include "frames/joblist/ColumnChooser.h"
#include "frames/joblist/FramePanels.h"
#include "frames/joblist/JobCompletion.h"
#include "frames/joblist/FrameSettings.h"
#include "frames/joblist/JobListHooks.h"
#include "model/TDragDrop.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TNote.h"
#include "model/TQivJob.h"
#include "model/TdriverDetails.h"
#include "platform/Colour.h"
#include "platform/MessageDialog.h"
#include "commands/ScreenServices.h"
#include "shell/TFQivDespatch.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QRadioButton>
#include <QColorDialog>
#include <QDateEdit>
#include <QDrag>
#include <QDropEvent>
#include <QMouseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

const QColor FixedColour(54, 65, 74);

QToolButton *ToolButton(QWidget *parent, const QString &text, const QString &hint, const char *name)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    // 26 pixels, or as wide as its caption needs.
    b->setFixedSize(std::max(26, b->sizeHint().width()), 22);
    return b;
}

QColor ColourOr(TColor c, const QColor &fallback)
{
    const QColor q = OptionalColour(c);
    return q.isValid() ? q : fallback;
}

std::vector<TColumnInfo> ColumnTable()
{
    std::vector<TColumnInfo> t;
    for (const TAllAllocatedColumn &c : AllAllocatedColumnTable())
        t.push_back({c.name, c.title, c.id, c.shown, c.width});
    t.push_back({QString(), QString(), -1, false, 0});
    return t;
}

} // namespace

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
    if (JobListHandler && created)
        JobListHandler->RemoveJobListHandler(&TFrameAllAllocated::AllAllocatedJobListEvent, this);
}

void TFrameAllAllocated::BuildControls()
{
    SetTag(this, ThemeTagFramePanel);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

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
    viewButtons->setExclusive(true);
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
            const QColor c = QColorDialog::getColor(colour->isValid() ? *colour : CLBackground, this);
            if (!c.isValid())
                return;
            *colour = c;
            ApplyColours();
        });
        if (colour == &CLHeading) {
            b->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(b, &QWidget::customContextMenuRequested, this, [this] {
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
    for (QWidget *w : OptionsPanel->findChildren<QWidget *>())
        if (qobject_cast<QLabel *>(w) || qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w))
            SetTag(w, ThemeTagFrameText);
    OptionsPanel->setFixedWidth(optionsPanelWidth);
    body->addWidget(OptionsPanel);

    JobList = new QTableView(this);
    JobList->setObjectName(QStringLiteral("JobList"));
    SetTag(JobList, ThemeTagGrid);
    model = new TJobListModel(&allocatedList.Rows(), [](int id, const SJob &row) {
        return AllAllocatedJobText(id, row.JobOf(), ServerNow());
    }, this);
    QFont gf(QStringLiteral("Tahoma"));
    gf.setPixelSize(11);
    auto *header = SetUpJobGrid(
        JobList, model, FixedColour, [](int id) { return AllAllocatedPaintedHeader(id); },
        [this] { return AllAllocatedBoldColumn(sortorder); }, {gf, defaultRowHeight, defaultRowHeight, true});
    allocatedList.SetSettle(this, [this] { SettleRows(); });
    SettleBeforeGridEvents(JobList, allocatedList);
    QPalette gp = JobList->palette();
    gp.setColor(QPalette::Base, CLBackground);
    gp.setColor(QPalette::Text, CLText);
    JobList->setPalette(gp);
    painter.view = JobList;
    painter.model = model;
    painter.rows = &allocatedList.Rows();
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
    painter.selectedColour = ColourOr(PrefSelectedJobColour, QColor(0x3D, 0x94, 0xFF));
    JobList->setItemDelegate(MakeJobListDelegate(painter, JobList));
    JobList->installEventFilter(this);
    JobList->viewport()->installEventFilter(this);
    JobList->setAcceptDrops(true);
    JobList->viewport()->setAcceptDrops(true);
    body->addWidget(JobList, 1);
    outer->addLayout(body, 1);

    // The floating toolbar over the selected row.
    ControlPanel = new QFrame(JobList->viewport());
    ControlPanel->setObjectName(QStringLiteral("ControlPanel"));
    ControlPanel->setAutoFillBackground(true);
    auto *tl = new QHBoxLayout(ControlPanel);
    tl->setContentsMargins(2, 1, 2, 1);
    tl->setSpacing(1);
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
    ControlPanel->adjustSize();
    ControlPanel->hide();
    PickupMenu = new QMenu(this);

    connect(header, &QHeaderView::sectionClicked, this, [this](int s) { HeadingClick(model->ColumnId(s)); });
    connect(JobList, &QAbstractItemView::clicked, this, [this] { JobListClick(); });
    connect(JobList, &QAbstractItemView::doubleClicked, this, [this] { JobListDblClick(); });
    connect(JobList->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (ToolbarShown())
            ShowToolbar(true, false);
    });
    chooser = MakeColumnChooser(this);
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { OptionsToggle(); });
    connect(OptionFontSize, &QSpinBox::valueChanged, this, [this](int v) { SetDetailSize(v); });
    connect(ShowJobsByDate, &QCheckBox::toggled, this, [this](bool on) {
        dateSelect->setVisible(on);
        RefreshAdvancedWork();
    });
    connect(HideIcons, &QCheckBox::toggled, this, [this] {
        if (ToolbarShown())
            ShowToolbar(true, false);
    });
    connect(ShowZoneColours, &QCheckBox::toggled, this, [this] { JobList->viewport()->update(); });
    connect(HideFinishedJobs, &QCheckBox::toggled, this,
            [this] { FinishedBoxClick(HideFinishedJobs, ShowOnlyFinishedJobs); });
    connect(ShowOnlyFinishedJobs, &QCheckBox::toggled, this,
            [this] { FinishedBoxClick(ShowOnlyFinishedJobs, HideFinishedJobs); });
    connect(viewButtons, &QButtonGroup::buttonClicked, this, [this] { RefreshAdvancedWork(); });
    connect(SpeedButton9, &QToolButton::clicked, this, [this] { DateStep(-1); });
    connect(SpeedButton10, &QToolButton::clicked, this, [this] { DateStep(1); });
    connect(DateTimePicker, &QDateEdit::dateChanged, this, [this] { DateTimePickerChange(); });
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

// ---------------------------------------------------------------------------
// Settings

bool TFrameAllAllocated::MainMode() const
{
    return parentForm && parentForm->IsOnMainScreen(const_cast<TFrameAllAllocated *>(this));
}

QString TFrameAllAllocated::RegistryKey() const
{
    return FrameSettingsKey(MainMode() ? QStringLiteral("frmAllAllocated") : QStringLiteral("Child.frmAllAllocated"),
                            objectName());
}

void TFrameAllAllocated::LoadSettings()
{
    const bool main = MainMode();
    TFrameSettingsReader reg(RegistryKey());
    if (!reg.Opened()) {
        for (size_t i = 0; i < activecolumns.size() && i < columns.size(); ++i)
            if (columns[i].id != -1)
                columns[i].width = JobList->columnWidth(int(i));
        return;
    }
    if (!main && hostForm) {
        QRect g = hostForm->geometry();
        if (auto v = reg.Int(QStringLiteral("windowWidth")))
            g.setWidth(*v);
        if (auto v = reg.Int(QStringLiteral("windowHeight")))
            g.setHeight(*v);
        if (auto v = reg.Int(QStringLiteral("windowTop")))
            g.moveTop(*v);
        if (auto v = reg.Int(QStringLiteral("windowLeft")))
            g.moveLeft(*v);
        hostForm->setGeometry(g);
    }
    if (auto v = reg.Int(QStringLiteral("width")))
        JobList->resize(*v, JobList->height());
    if (auto v = reg.Int(QStringLiteral("height")))
        JobList->resize(JobList->width(), *v);
    reg.Restore(OptionFontSize, QStringLiteral("size"));
    if (auto v = reg.Int(QStringLiteral("bgcolor")))
        CLBackground = ColorToQColor(*v);
    if (auto v = reg.Int(QStringLiteral("txtcolor")))
        CLText = ColorToQColor(*v);
    if (auto v = reg.Int(QStringLiteral("headingcolor")))
        CLHeading = OptionalColour(*v);
    reg.Restore(ShowJobsByDate, QStringLiteral("showjobsbydate"));
    reg.Restore(HideIcons, QStringLiteral("hideicons"));
    if (main) {
        reg.Restore(HideFinishedJobs, QStringLiteral("hidefinishedjobs"));
        reg.Restore(ShowOnlyFinishedJobs, QStringLiteral("showonlyfinishedjobs"));
    }
    reg.Restore(ShowZoneColours, QStringLiteral("showzonecolours"), QStringLiteral("allocated.showzonecolours"));
    reg.RestoreColumns(columns, QStringLiteral("alloc.colenabled"));
}

void TFrameAllAllocated::SaveSettings()
{
    const bool main = MainMode();
    TFrameSettingsWriter reg(RegistryKey());
    if (!reg.Opened())
        return;
    reg.Int(QStringLiteral("width"), JobList->width());
    reg.Int(QStringLiteral("height"), JobList->height());
    if (!main && hostForm) {
        reg.Int(QStringLiteral("windowWidth"), hostForm->width());
        reg.Int(QStringLiteral("windowHeight"), hostForm->height());
        reg.Int(QStringLiteral("windowTop"), hostForm->y());
        reg.Int(QStringLiteral("windowLeft"), hostForm->x());
    }
    reg.Int(QStringLiteral("size"), OptionFontSize->value());
    reg.Int(QStringLiteral("bgcolor"), QColorToColor(CLBackground));
    reg.Int(QStringLiteral("txtcolor"), QColorToColor(CLText));
    reg.Int(QStringLiteral("headingcolor"), CLHeading.isValid() ? QColorToColor(CLHeading) : TColor(clNone));
    reg.Bool(QStringLiteral("showjobsbydate"), ShowJobsByDate->isChecked());
    reg.Bool(QStringLiteral("hideicons"), HideIcons->isChecked());
    if (main) {
        reg.Bool(QStringLiteral("showonlyfinishedjobs"), ShowOnlyFinishedJobs->isChecked());
        reg.Bool(QStringLiteral("hidefinishedjobs"), HideFinishedJobs->isChecked());
    }
    reg.Bool(QStringLiteral("showzonecolours"), ShowZoneColours->isChecked());
    reg.Columns(columns, activecolumns, [this](int s) { return JobList->columnWidth(s); });
}

// ---------------------------------------------------------------------------
// Hooks

bool TFrameAllAllocated::AllAllocatedCreate(QWidget *form, QObject *obj)
{
    auto *f = qobject_cast<TFrameAllAllocated *>(obj);
    if (!f)
        return false;
    f->processExits = false;
    f->columns = ColumnTable();
    f->parentForm = qobject_cast<TFQivDespatch *>(form);
    if (!f->parentForm)
        f->parentForm = FQivDespatch;
    f->hostForm = form;
    f->allocatedList.Clear();
    f->sortorder = 16;
    f->reverseSort = 0;
    f->OptionsPanel->setFixedWidth(0);
    f->dontUpdate = false;
    f->CLBackground = f->JobList->palette().color(QPalette::Base);
    f->CLText = f->JobList->palette().color(QPalette::Text);
    f->CLHeading = QColor();
    f->DateTimePicker->setDate(ToQDate(ServerToday()));
    f->ShowJobsByDate->setChecked(false);
    f->HideIcons->setChecked(false);
    const TCheckButtons b = AllAllocatedCheckButtons(PrefDoubleCheckJobs, PrefSingleCheckJobs);
    f->btnActiveJobs->setVisible(b.active);
    f->btnFirstCheck->setVisible(b.first);
    f->btnSecondCheck->setVisible(b.second);
    f->FixActiveColumns();
    if (JobListHandler && !f->created)
        JobListHandler->AddJobListHandler(&TFrameAllAllocated::AllAllocatedJobListEvent, f, true);
    f->created = true;
    f->ShowHeading();
    if (f->parentForm && f->parentForm->IsOnMainDespatchScreen(f)) {
        f->parentForm->allocatedData = f;
        f->parentForm->FocusAllocated = &TFrameAllAllocated::AllAllocatedFocus;
    }
    f->LoadSettings();
    ApplyTheme(f);
    f->FixActiveColumns();
    f->ThemeChanged();
    f->oldUnallocRow = -1;
    f->dateSelect->setVisible(f->ShowJobsByDate->isChecked());
    f->DateTimePicker->setDate(ToQDate(ServerToday()));
    NoteColumnWidths(f->columns, f->activecolumns, f->JobList);
    f->processExits = true;
    return true;
}

bool TFrameAllAllocated::AllAllocatedDestroy(QObject *obj)
{
    auto *f = qobject_cast<TFrameAllAllocated *>(obj);
    if (!f)
        return false;
    if (JobListHandler && f->created)
        JobListHandler->RemoveJobListHandler(&TFrameAllAllocated::AllAllocatedJobListEvent, f);
    f->created = false;
    f->SaveSettings();
    if (f->parentForm && f->parentForm->allocatedData == f) {
        f->parentForm->allocatedData = nullptr;
        f->parentForm->FocusAllocated = nullptr;
    }
    if (f->ToolbarShown())
        f->ControlPanel->hide();
    f->allocatedList.Clear();
    f->model->Reset(f->activecolumns);
    return true;
}

bool TFrameAllAllocated::AllAllocatedRefresh(QObject *obj)
{
    return JobListRefreshHook<TFrameAllAllocated>(obj);
}

bool TFrameAllAllocated::AllAllocatedKeypress(QObject *obj, QChar &key, quint16 &fkey, Qt::KeyboardModifiers)
{
    auto *f = qobject_cast<TFrameAllAllocated *>(obj);
    if (!f || !f->JobList->hasFocus())
        return false;
    const SJob *row = f->GetCurrentJob();
    TListJob *job = row && !row->group ? row->JobOf() : nullptr;
    const int book = job ? job->book : 0, bday = job ? job->bday : 0;
    if (fkey != 0) {
        switch (fkey) {
        case 0x76: // F7
            if (!f->parentForm || !f->parentForm->selectPrevDriver)
                return false;
            f->parentForm->selectPrevDriver(f->parentForm->selectDriverData);
            return true;
        case 0x77: // F8
            if (!f->parentForm || !f->parentForm->selectNextDriver)
                return false;
            f->parentForm->selectNextDriver(f->parentForm->selectDriverData);
            return true;
        case 0x74: // F5
            if (!job)
                return false;
            DCDeallocate(job);
            return true;
        case 0x72: // F3
            if (!job)
                return false;
            return f->F3Complete(book, bday);
        case 0x7A: // F11
            if (!job || job->drno2 != 0)
                return false;
            f->SplitClick();
            return true;
        default: return false;
        }
    }
    const char16_t c = key.unicode();
    auto cellPoint = [&](int column) {
        const int r = f->CurrentGridRow() - 1;
        const QRect rc = f->JobList->visualRect(f->model->index(std::max(0, r), column));
        return f->JobList->viewport()->mapToGlobal(rc.topLeft());
    };
    switch (c) {
    case u'^':
    case u'/':
        if (job) {
            if (f->ToolbarShown())
                f->PickupClick();
            else
                DCPickup(job, 0);
        }
        return true;
    case u'V':
    case u'v':
        if (job)
            ScreenServices.ChangeVehicleType(cellPoint(6), job);
        return true;
    case u'D':
    case u'd':
    case u'N':
    case u'n':
        // The despatch note takes the key; the grid's own "d" does not run too.
        if (job)
            ScreenServices.EditDespatchNote(cellPoint(12), job);
        return true;
    case u'C':
    case u'c': {
        const QPoint at = f->Allocheading->mapToGlobal(QPoint(0, 0));
        ScreenServices.SetDriverClearSuburb(f->currentDriver, at.x(), at.y());
        return true;
    }
    case u'H':
    case u'h': {
        const QPoint at = f->Allocheading->mapToGlobal(QPoint(0, 0));
        ScreenServices.SetDriverHoldSuburb(f->currentDriver, at.x(), at.y());
        return true;
    }
    default: return false;
    }
}

bool TFrameAllAllocated::F3Complete(int book, int bday)
{
    TListJob *live = JobOfKey(book, bday);
    if (!live)
        return true;
    if (FutureCompletionRefused(*live, true))
        return false;
    auto copy = CopyOf(*live);
    if (!AskCompletionPOD(copy.get()))
        return !copy->bflags.str().contains(QLatin1Char('r'));
    if (AskCompletionTimes(copy.get()))
        DCComplete(copy.get());
    return true;
}

bool TFrameAllAllocated::AllAllocatedSelectDriver(QObject *obj, int drno)
{
    auto *f = qobject_cast<TFrameAllAllocated *>(obj);
    if (!f || drno == f->currentDriver || f->sortorder != 16)
        return true;
    f->currentDriver = drno;
    f->allocatedList.Clear();
    if (f->oldUnallocRow >= 0 && f->oldUnallocRow <= f->model->rowCount()) {
        f->ExpandRow(f->oldUnallocRow, false);
        f->oldUnallocRow = -1;
        const TQivJob *shown = f->parentForm ? f->parentForm->currentJob : nullptr;
        if (shown && shown->book == f->lastBook && shown->bday == f->lastBday) {
            f->lastBook = f->lastBday = 0;
            f->parentForm->ShowJob(nullptr, false, false);
        }
    } else {
        f->oldUnallocRow = -1;
    }
    if (f->ToolbarShown())
        f->ControlPanel->hide();
    if (JobListHandler)
        for (const auto &r : JobListHandler->_activeJobList)
            if (AllAllocatedBelongs(*r, f->currentDriver))
                f->allocatedList.Put(r->book, r->bday, f->IsVisibleJob(*r) ? SectionShown : SectionHeld);
    f->SortMe();
    f->ShowHeading();
    f->UpdateGrid(int(f->allocatedList.size()) + 1);
    if (f->currentDriver > 0) {
        for (size_t i = 0; i < f->allocatedList.size(); ++i) {
            const SJob &r = f->allocatedList[i];
            const TListJob *j = r.group ? nullptr : r.JobOf();
            if (j && j->drno == f->currentDriver) {
                f->JobList->scrollTo(f->model->index(i == 0 ? 0 : int(i) - 1, 0), QAbstractItemView::PositionAtTop);
                f->SetCurrentGridRow(int(i) + 1);
                f->JobListClick();
                break;
            }
        }
    }
    return true;
}

bool TFrameAllAllocated::AllAllocatedSelectJob(QObject *obj, int book, int bday)
{
    auto *f = qobject_cast<TFrameAllAllocated *>(obj);
    if (!f)
        return true;
    const int i = f->allocatedList.IndexOf(book, bday);
    if (i < 0 || i + 1 > f->model->rowCount())
        return true;
    f->ShowToolbar(true, true);
    f->SetCurrentGridRow(i + 1);
    f->JobList->setFocus();
    if (f->ToolbarShown())
        f->ShowToolbar(true, false);
    return true;
}

bool TFrameAllAllocated::AllAllocatedDriversRefresh(QObject *obj, int count)
{
    auto *f = qobject_cast<TFrameAllAllocated *>(obj);
    if (!f || count == f->oldDriverCount)
        return true;
    f->oldDriverCount = count;
    const int previous = f->currentDriver;
    f->currentDriver = -1;
    AllAllocatedSelectDriver(f, previous);
    return true;
}

bool TFrameAllAllocated::AllAllocatedDateChange(QObject *obj, TDateTime date)
{
    return JobListDateChangeHook<TFrameAllAllocated>(obj, date);
}

void TFrameAllAllocated::AllAllocatedFocus(QObject *obj)
{
    auto *f = qobject_cast<TFrameAllAllocated *>(obj);
    if (!f)
        return;
    f->JobList->setFocus();
    if (f->model->rowCount() > 0 && !f->allocatedList.empty()) {
        if (!f->allocatedList[0].group)
            f->SetCurrentGridRow(1);
        else if (f->model->rowCount() >= 2)
            f->SetCurrentGridRow(2);
    }
    f->JobList->viewport()->update();
    const SJob *row = f->GetCurrentJob();
    if (row && !row->group && f->parentForm)
        f->ShowJobKey(row->book, row->bday, true);
}

// ---------------------------------------------------------------------------
// List events

TNotedRow TFrameAllAllocated::NoteSelected() const { return NoteRow(allocatedList.Rows(), CurrentGridRow()); }

bool TFrameAllAllocated::AllAllocatedJobListEvent(int code, void *obj, int book, int bday, TListJob *job)
{
    auto *f = static_cast<TFrameAllAllocated *>(obj);
    if (f->replaying && code == 0) {
        // The replay places the rows and sorts once at its end (code 4).
        if (job && job->drno != 0 && AllAllocatedAllocated(*job) && !AllAllocatedInBox(*job)
            && AllAllocatedInView(*job, f->currentDriver))
            f->allocatedList.Put(job->book, job->bday,
                                 AllAllocatedIsVisible(*job, f->replayView, f->replayNow) ? SectionShown : SectionHeld);
        return true;
    }
    // A change waits for one re-sort at the end of the event-loop turn while
    // nothing is selected or opened (this list keeps the selection by row).
    f->deferral.Begin(f->allocatedList.RawRows(), f->allocatedList.Turn(), GridRowOf(f->JobList), {book, bday}, false,
                      (code == 0 || code == 1 || code == 5) && f->oldUnallocRow <= 0 && !f->ToolbarShown());
    struct Done {
        TTurnDeferral &d;
        ~Done() { d.End(); }
    } done{f->deferral};
    const TNotedRow noted = f->deferral.deferring ? TNotedRow() : f->NoteSelected();
    switch (code) {
    case 0:
        if (!job || job->drno == 0 || !AllAllocatedInView(*job, f->currentDriver))
            return true;
        if (AllAllocatedAllocated(*job) && !AllAllocatedInBox(*job))
            f->allocatedList.Put(job->book, job->bday, f->IsVisibleJob(*job) ? SectionShown : SectionHeld);
        f->ShowHeading();
        break;
    case 1:
        f->allocatedList.Remove(book, bday);
        f->ShowHeading();
        break;
    case 2:
        f->allocatedList.Clear();
        f->ShowHeading();
        break;
    case 3:
        f->replaying = true;
        f->replayView = f->View();
        f->replayNow = ServerNow();
        break;
    case 4:
        f->replaying = false;
        f->ShowHeading();
        break;
    case 5: {
        if (!job)
            return true;
        const int section = f->allocatedList.SectionOf(book, bday);
        if (!AllAllocatedAllocated(*job) || AllAllocatedInBox(*job)) {
            // A job that stops belonging loses its row, shown or hidden.
            if (section == -1)
                return true;
            const int index = f->allocatedList.Remove(book, bday);
            if (section == SectionShown) {
                const int sel = f->deferral.deferring ? 0 : f->CurrentGridRow();
                if (index >= 0 && index + 1 <= sel && sel > 1) {
                    f->dontUpdate = true;
                    f->SetCurrentGridRow(sel - 1);
                    f->dontUpdate = false;
                }
                f->ShowHeading();
            }
            break;
        }
        bool handled = false;
        const bool visible = f->IsVisibleJob(*job);
        if (section == SectionShown) {
            if (visible) {
                f->ShowHeading();
                handled = true;
            } else {
                f->allocatedList.Remove(book, bday);
            }
        } else if (section == SectionHeld) {
            // The hidden row is looked up whatever the options (one row per job).
            if (visible)
                f->allocatedList.Remove(book, bday);
            else
                handled = true;
        }
        if (!handled && job->drno != 0 && AllAllocatedInView(*job, f->currentDriver)) {
            f->allocatedList.Put(book, bday, visible ? SectionShown : SectionHeld);
            f->ShowHeading();
        }
        break;
    }
    default: return true;
    }
    if (f->deferral.deferring) {
        f->allocatedList.SettleLater();
        return true;
    }
    f->RefreshTail(noted);
    return true;
}

void TFrameAllAllocated::SettleRows()
{
    RefreshTail(NoteRow(allocatedList.RawRows(), GridRowOf(JobList)));
}

void TFrameAllAllocated::RefreshTail(const TNotedRow &noted)
{
    // The replay sorts once, at its end.
    if (replaying)
        return;
    const int sel = CurrentGridRow();
    if (oldUnallocRow > 0 && oldUnallocRow <= model->rowCount() && oldUnallocRow != sel) {
        ExpandRow(oldUnallocRow, false);
        oldUnallocRow = -1;
    }
    SortMe();
    UpdateGrid(allocatedList.empty() ? 0 : int(allocatedList.size()) + 1);
    const int now = CurrentGridRow();
    if (now > 0 && now != oldUnallocRow && now <= int(allocatedList.size()) && ToolbarShown()) {
        ExpandRow(now, true);
        oldUnallocRow = now;
    }
    if (ToolbarShown())
        ShowToolbar(true, false);
    if (GridActive() && parentForm) {
        if (noted.valid && !noted.group) {
            TListJob *j = JobOfKey(noted.key.book, noted.key.bday);
            parentForm->ShowJob(j, false, false);
            if (TListJob *again = JobOfKey(noted.key.book, noted.key.bday))
                ScreenServices.RecommendForJob(again);
        } else {
            parentForm->ShowJob(nullptr, false, false);
        }
    }
}

// ---------------------------------------------------------------------------
// Rows

TAllAllocatedView TFrameAllAllocated::View() const
{
    TAllAllocatedView v;
    v.doubleCheck = PrefDoubleCheckJobs;
    v.singleCheck = PrefSingleCheckJobs;
    v.view = btnFirstCheck->isChecked()    ? TCheckView::FirstCheck
        : btnSecondCheck->isChecked()      ? TCheckView::SecondCheck
                                           : TCheckView::Active;
    v.hideFinished = HideFinishedJobs->isChecked();
    v.onlyFinished = ShowOnlyFinishedJobs->isChecked();
    v.byDate = ShowJobsByDate->isChecked();
    v.picked = FromQDate(DateTimePicker->date());
    return v;
}

bool TFrameAllAllocated::IsVisibleJob(const TListJob &job) const
{
    return AllAllocatedIsVisible(job, View(), ServerNow());
}

bool TFrameAllAllocated::IsPreallocDriver(const TListJob &job) const
{
    return JobOfDriver(job, currentDriver);
}

void TFrameAllAllocated::RefreshAdvancedWork()
{
    JobList->setUpdatesEnabled(false);
    dontUpdate = true;
    if (oldUnallocRow > 0 && oldUnallocRow <= model->rowCount()) {
        if (PrefShowAddr && JobList->rowHeight(oldUnallocRow - 1) == ExpandedRowHeight)
            ShowToolbar(false, false);
        ExpandRow(oldUnallocRow, false);
    }
    oldUnallocRow = -1;
    if (ToolbarShown())
        ShowToolbar(false, false);
    if (dateSelect->isVisible() || ShowJobsByDate->isChecked()) {
        // Today and earlier read "Current Work"; earlier dates cannot be picked.
        const bool was = dontUpdate;
        dontUpdate = true;
        const QDate today = ToQDate(ServerToday());
        DateTimePicker->setMinimumDate(today);
        DateTimePicker->setSpecialValueText(QStringLiteral("Current Work"));
        if (DateTimePicker->date() < today)
            DateTimePicker->setDate(today);
        dontUpdate = was;
    }
    const TNotedRow noted = NoteSelected();
    const int sel = CurrentGridRow();
    std::vector<TJobKey> leave, enter;
    for (const SJob &r : allocatedList)
        if (!r.group) {
            const TListJob *j = r.JobOf();
            if (!j || !IsVisibleJob(*j))
                leave.push_back(r.Key());
        }
    for (const TJobKey &k : allocatedList.Held(SectionHeld))
        if (const TListJob *j = JobOfKey(k.book, k.bday); j && IsVisibleJob(*j))
            enter.push_back(k);
    int above = 0;
    for (const TJobKey &k : leave) {
        const int index = allocatedList.Put(k.book, k.bday, SectionHeld);
        (void)index;
    }
    for (const TJobKey &k : enter)
        allocatedList.Put(k.book, k.bday, SectionShown);
    // One sort at the end; the selected job keeps the selection when it stays.
    SortMe();
    UpdateGrid(allocatedList.empty() ? 0 : int(allocatedList.size()) + 1);
    int target = FindNotedRow(allocatedList.Rows(), noted);
    if (target == 0 && sel > 0)
        target = std::min(sel - above, int(allocatedList.size()));
    if (target > 0)
        SetCurrentGridRow(target);
    dontUpdate = false;
    JobList->setUpdatesEnabled(true);
    JobList->viewport()->update();
    ShowHeading();
}

void TFrameAllAllocated::SortMe(const TListJob *fresh)
{
    if (dontsort)
        return;
    const TDateTime now = ServerNow();
    allocatedList.Sort(
        sortorder, reverseSort == 1,
        [now](const TListJob &a, const TListJob &b, int key) {
            const int c = AllAllocatedCompare(a, b, key, now);
            return c == AllAllocatedNoComparison ? NoComparison : c;
        },
        sortorder == 16 ? TJobGroupOf() : GroupOfKey(&AllAllocatedGroupText), fresh);
    jobCount = 0;
    for (const SJob &r : allocatedList)
        jobCount += !r.group;
}

void TFrameAllAllocated::UpdateGrid(int)
{
    for (int s = 0; s < int(activecolumns.size()) && s < model->columnCount(); ++s)
        activecolumns[size_t(s)].width = JobList->columnWidth(s);
    const int cur = JobList->currentIndex().row();
    std::vector<int> heights;
    model->Reset(activecolumns);
    for (int s = 0; s < int(activecolumns.size()); ++s)
        JobList->setColumnWidth(s, activecolumns[size_t(s)].width);
    ResetSpans();
    if (cur >= 0 && cur < model->rowCount()) {
        const bool was = dontUpdate;
        dontUpdate = true;
        JobList->setCurrentIndex(model->index(cur, 0));
        dontUpdate = was;
    }
    if (oldUnallocRow > 0 && oldUnallocRow <= model->rowCount())
        JobList->setRowHeight(oldUnallocRow - 1, ExpandedRowHeight);
    JobList->viewport()->update();
}

void TFrameAllAllocated::ResetSpans()
{
    SpanGroupRows(JobList, allocatedList.Rows());
}

QString TFrameAllAllocated::GetSortDescription() const { return AllAllocatedSortDescription(sortorder, reverseSort); }

void TFrameAllAllocated::ShowHeading()
{
    jobCount = int(allocatedList.RawRows().size());
    Allocheading->setText(AllAllocatedHeading(sortorder, reverseSort));
}

void TFrameAllAllocated::FixActiveColumns()
{
    activecolumns = ActiveColumns(columns);
    model->Reset(activecolumns);
    for (int s = 0; s < int(activecolumns.size()); ++s)
        JobList->setColumnWidth(s, activecolumns[size_t(s)].width);
    ResetSpans();
}

void TFrameAllAllocated::HeadingClick(int columnId)
{
    if (oldUnallocRow > 0 && oldUnallocRow <= model->rowCount()
        && JobList->rowHeight(oldUnallocRow - 1) == ExpandedRowHeight) {
        ShowToolbar(false, false);
        ExpandRow(oldUnallocRow, false);
        // The grid is rebuilt below: the collapsed row must not be expanded again.
        oldUnallocRow = -1;
    }
    AllAllocatedHeaderClick(columnId, sortorder, reverseSort);
    SortMe();
    UpdateGrid(allocatedList.empty() ? 0 : int(allocatedList.size()) + 1);
    JobList->horizontalHeader()->viewport()->update();
    ShowHeading();
}

void TFrameAllAllocated::SetDetailSize(int size)
{
    defaultRowHeight = AllAllocatedRowHeight(size);
    SetJobGridDetail(JobList, size, defaultRowHeight, true);
    JobList->viewport()->update();
    ShowToolbar(false, false);
}

const SJob *TFrameAllAllocated::RowAt(int gridRow) const
{
    return gridRow >= 1 && gridRow <= int(allocatedList.size()) ? &allocatedList[size_t(gridRow - 1)] : nullptr;
}

const SJob *TFrameAllAllocated::GetCurrentJob() const { return RowAt(CurrentGridRow()); }

TListJob *TFrameAllAllocated::LastJob() const { return lastBook ? JobOfKey(lastBook, lastBday) : nullptr; }

// ---------------------------------------------------------------------------
// Grid

int TFrameAllAllocated::CurrentGridRow() const
{
    allocatedList.Settle();
    return GridRowOf(JobList);
}

void TFrameAllAllocated::SetCurrentGridRow(int gridRow)
{
    SelectGridRow(JobList, gridRow);
}

void TFrameAllAllocated::ExpandRow(int gridRow, bool expand)
{
    SetGridRowOpen(JobList, gridRow, expand, ExpandedRowHeight, defaultRowHeight);
}

void TFrameAllAllocated::ShowJobKey(int book, int bday, bool force)
{
    if (!parentForm)
        return;
    TListJob *job = book ? JobOfKey(book, bday) : nullptr;
    parentForm->ShowJob(job, force, false);
}

void TFrameAllAllocated::Recommend(int book, int bday)
{
    if (TListJob *job = JobOfKey(book, bday))
        ScreenServices.RecommendForJob(job);
}

void TFrameAllAllocated::OpenProjectWindow(int book, int bday)
{
    const TDateTime date = DayNumberToDate(bday);
    if (ProjectInfo2)
        ScreenServices.ShowProjectInfo2(book, date);
    else
        ScreenServices.ShowProjectInfo(book, date);
}

void TFrameAllAllocated::JobListClick()
{
    if (dontUpdate)
        return;
    const int cur = CurrentGridRow();
    const SJob *p = RowAt(cur);
    if (p && model->rowCount() > 0 && cur == oldUnallocRow) {
        const int book = p->book, bday = p->bday;
        const bool group = p->group;
        TListJob *job = group ? nullptr : p->JobOf();
        if (!group && JobList->rowHeight(cur - 1) != ExpandedRowHeight && PrefShowAddr)
            ExpandRow(cur, true);
        if (!ToolbarShown() && job && job->time_a > 0) {
            ShowToolbar(true, false);
            SetCurrentGridRow(cur);
        }
        if (!group) {
            ShowJobKey(book, bday);
            Recommend(book, bday);
            return;
        }
    } else if (cur > 0) {
        if (oldUnallocRow > 0 && oldUnallocRow <= model->rowCount())
            ExpandRow(oldUnallocRow, false);
        if (!p)
            return;
        const int book = p->book, bday = p->bday;
        TListJob *job = p->group ? nullptr : p->JobOf();
        const bool allocated = job && job->time_a > 0;
        const bool project = job && job->isProjectJob;
        if (job) {
            const bool expand = PrefShowAddr && allocated;
            if (expand)
                ExpandRow(cur, true);
            oldUnallocRow = cur;
            ShowJobKey(book, bday);
            if (prefShowProjectScreenOnSelect && project)
                OpenProjectWindow(book, bday);
            Recommend(book, bday);
            lastBook = book;
            lastBday = bday;
            if (expand) {
                const QRect r = JobList->visualRect(model->index(cur - 1, 0));
                if (r.top() + ExpandedRowHeight > JobList->viewport()->height())
                    JobList->verticalScrollBar()->setValue(JobList->verticalScrollBar()->value() + 2);
            }
        } else {
            oldUnallocRow = cur;
            ShowJobKey(0, 0);
            lastBook = lastBday = 0;
        }
        if (allocated && JobOfKey(book, bday))
            ShowToolbar(true, false);
        else if (ToolbarShown())
            ShowToolbar(false, false);
        return;
    } else {
        if (oldUnallocRow > 0 && oldUnallocRow <= model->rowCount()) {
            if (PrefShowAddr && JobList->rowHeight(oldUnallocRow - 1) == ExpandedRowHeight)
                ShowToolbar(false, false);
            ExpandRow(oldUnallocRow, false);
        }
        oldUnallocRow = -1;
    }
    ShowJobKey(0, 0);
}

void TFrameAllAllocated::JobListDblClick()
{
    JobListRowDoubleClick(*this);
}

bool TFrameAllAllocated::ToolbarShown() const { return ControlPanel && !ControlPanel->isHidden(); }

void TFrameAllAllocated::ShowToolbar(bool vis, bool loosefocus)
{
    if (HideIcons->isChecked()) {
        ControlPanel->hide();
        return;
    }
    const QColor colour = ColourOr(PrefSelectedJobColour, QColor(0x3D, 0x94, 0xFF));
    if (vis) {
        LMDSpeedButton4->setVisible(!PrefDisableMods);
        PaintRowToolbar(ControlPanel, colour);
    }
    const int sel = JobListToolbarRow(*this, vis, loosefocus);
    if (sel == 0)
        return;
    const SJob *row = RowAt(sel);
    if (sel > model->rowCount())
        return;
    const QRect cell = JobList->visualRect(model->index(sel - 1, JobList->horizontalHeader()->logicalIndexAt(0)));
    QPoint pos;
    if (PrefShowAddr) {
        pos = QPoint(cell.left() + 3, cell.top() + ExpandedRowHeight - ControlPanel->height() - 2);
    } else {
        int top = cell.bottom() + 1;
        if (top + ControlPanel->height() > JobList->viewport()->height())
            top = cell.top() - ControlPanel->height() + 2;
        pos = QPoint(cell.left(), top);
    }
    const TListJob *job = row && !row->group ? row->JobOf() : nullptr;
    if (!job) {
        ControlPanel->hide();
        return;
    }
    ControlPanel->move(pos);
    ControlPanel->show();
    ControlPanel->raise();
    SetButtons(job);
    PaintRowToolbar(ControlPanel, colour);
}

void TFrameAllAllocated::SetButtons(const TListJob *job)
{
    if (!job)
        return;
    SpeedButton1->setEnabled(true);
    const TAllAllocatedHints h = AllAllocatedButtons(*job, PrefDoubleCheckJobs, PrefSingleCheckJobs, AdvancedSplit);
    if (h.setCompleteHint)
        SpeedButton1->setToolTip(h.completeHint);
    SpeedButton1->setEnabled(h.completeEnabled);
    SpeedButton3->setToolTip(h.deallocateHint);
    if (h.setSplitEnabled)
        SpeedButton7->setEnabled(h.splitEnabled);
    lastBook = job->book;
    lastBday = job->bday;
}

void TFrameAllAllocated::OptionsToggle()
{
    if (ToolbarShown())
        ShowToolbar(false, false);
    const bool open = OptionsPanel->width() != 0;
    const int target = open ? 0 : optionsPanelWidth;
    SpeedButton2->setChecked(!open);
    if (open) {
        for (int w = OptionsPanel->width() - 40; w > target; w -= 40) {
            OptionsPanel->setFixedWidth(std::max(0, w));
            QCoreApplication::processEvents();
        }
    } else {
        for (int w = 0; w < target; w += 40) {
            OptionsPanel->setFixedWidth(w);
            QCoreApplication::processEvents();
        }
    }
    OptionsPanel->setFixedWidth(target);
}

void TFrameAllAllocated::FinishedBoxClick(QCheckBox *ticked, QCheckBox *other)
{
    // The two boxes exclude each other; the other box's handler runs too.
    if (ticked->isChecked() && other->isChecked())
        other->setChecked(false);
    RefreshAdvancedWork();
}

void TFrameAllAllocated::DateStep(int days)
{
    const bool was = dontUpdate;
    dontUpdate = true;
    DateTimePicker->setDate(DateTimePicker->date().addDays(days));
    dontUpdate = was;
    RefreshAdvancedWork();
    DateTimePickerChange();
}

void TFrameAllAllocated::DateTimePickerChange()
{
    if (dontUpdate)
        return;
    dontUpdate = true;
    if (FromQDate(DateTimePicker->date()) < ServerToday())
        DateTimePicker->setDate(ToQDate(ServerToday()));
    if (parentForm)
        parentForm->SetAllocatedDate(FromQDate(DateTimePicker->date()));
    dontUpdate = false;
    RefreshAdvancedWork();
}

bool TFrameAllAllocated::GridActive() const { return JobList->hasFocus(); }

void TFrameAllAllocated::ThemeChanged()
{
    // The lists' design colour is cream; Dark Mode has its own.
    CLBackground = FollowThemeColour(CLBackground, ThemeTagGrid, QColor(255, 251, 240));
    CLText = FollowThemeColour(CLText, ThemeTagGrid + 1);
    ApplyColours();
}

void TFrameAllAllocated::ApplyColours()
{
    QPalette gp = JobList->palette();
    gp.setColor(QPalette::Base, CLBackground);
    gp.setColor(QPalette::Text, CLText);
    JobList->setPalette(gp);
    for (const auto &[button, colour] : colourButtons) {
        button->setStyleSheet(colour->isValid() ? QStringLiteral("background: %1;").arg(colour->name())
                                                : QStringLiteral("background: white; color: black;"));
        button->setText(colour->isValid() ? QString() : QStringLiteral("None"));
    }
    JobList->viewport()->update();
}

// ---------------------------------------------------------------------------
// Toolbar actions (each on lastJob, found again by its key)

void TFrameAllAllocated::CompleteClick()
{
    TListJob *job = LastJob();
    if (!job || job->book == 0)
        return;
    auto copy = CopyOf(*job);
    if (FutureCompletionRefused(*copy, false))
        return;
    if (!AskCompletionPOD(copy.get()))
        return;
    // On a check site an unfinished job is first marked finished ("F").
    if (PrefDoubleCheckJobs && copy->mobstat != QLatin1Char('F')) {
        DCSetStatus(copy.get(), QStringLiteral("F"));
        return;
    }
    if (AskCompletionTimes(copy.get()))
        DCComplete(copy.get());
}

void TFrameAllAllocated::DeallocateClick()
{
    if (lastBook)
        AllAllocatedDeallocate(lastBook, lastBday);
}

void TFrameAllAllocated::PODClick()
{
    TListJob *job = LastJob();
    if (!job)
        return;
    const int book = job->book, bday = job->bday;
    auto steps = [this, book, bday](int drop) {
        TListJob *j = JobOfKey(book, bday);
        if (!j)
            return;
        TDateTime t = 0;
        QString name;
        const bool ok = j->bflags.str().contains(QLatin1Char('r')) ? ScreenServices.GetPodReference(j, drop, t, name)
                                                                   : ScreenServices.GetPodDetails(j, drop, t, name);
        if (!ok || !(j = JobOfKey(book, bday)))
            return;
        if (!name.trimmed().isEmpty())
            DCSetPOD(j, drop, t, name);
        if (PrefAutoQueryOnPOD && (j = JobOfKey(book, bday)))
            ScreenServices.RaisePodQuery(j, drop, t, name);
        ShowJobKey(book, bday, true);
        Recommend(book, bday);
    };
    const TQivJob *current = parentForm ? parentForm->currentJob : nullptr;
    if (current && current->Stops.size() > 2) {
        PickupMenu->clear();
        for (int i = 1; i < int(current->Stops.size()); ++i) {
            const auto &s = current->Stops[i];
            QString caption = s->SSuburb;
            if (s->SPostcode > 0)
                caption += QLatin1Char(' ') + QString::number(s->SPostcode);
            QAction *a = PickupMenu->addAction(caption);
            const int drop = i - 1;
            connect(a, &QAction::triggered, this, [this, steps, drop] {
                if (parentForm && parentForm->currentJob)
                    steps(drop);
            });
        }
        PickupMenu->popup(SpeedButton4->mapToGlobal(QPoint(0, SpeedButton4->height())));
        return;
    }
    steps(0);
}

void TFrameAllAllocated::PickupClick()
{
    TListJob *job = LastJob();
    if (!job)
        return;
    const int book = job->book, bday = job->bday;
    const TQivJob *current = parentForm ? parentForm->currentJob : nullptr;
    if (!current || current->Stops.size() <= 2) {
        if (job->time_p > 0) {
            if (MessageDialog(MsgKind::Confirmation,
                              QStringLiteral("Job has already been marked as picked up. Would you like to un-pickup the job?"),
                              MsgButtons::YesNo) != MsgResult::Yes)
                return;
            if (TListJob *j = JobOfKey(book, bday))
                DCUnpickup(j, 0);
        } else {
            DCPickup(job, 0);
        }
        ShowJobKey(book, bday, true);
        Recommend(book, bday);
        return;
    }
    PickupMenu->clear();
    for (int i = 0; i + 1 < int(current->Stops.size()); ++i) {
        const auto &s = current->Stops[i];
        QString caption = s->SSuburb;
        if (s->SPostcode > 0)
            caption += QLatin1Char(' ') + QString::number(s->SPostcode);
        QAction *a = PickupMenu->addAction(caption);
        a->setCheckable(true);
        a->setChecked((i == 0 && job->time_p > 0) || s->StopDone > 0);
        connect(a, &QAction::triggered, this, [this, book, bday, i] {
            if (!parentForm || !parentForm->currentJob)
                return;
            if (TListJob *j = JobOfKey(book, bday))
                DCPickup(j, i);
            ShowJobKey(book, bday, true);
            Recommend(book, bday);
        });
    }
    PickupMenu->popup(SpeedButton4->mapToGlobal(QPoint(0, SpeedButton4->height())));
}

void TFrameAllAllocated::ChangeVehicleClick()
{
    if (TListJob *job = LastJob())
        ScreenServices.ChangeVehicleType(SpeedButton6->mapToGlobal(QPoint(0, 0)), job);
}

void TFrameAllAllocated::SplitClick()
{
    TListJob *job = LastJob();
    if (!job)
        return;
    auto copy = CopyOf(*job);
    const QPoint pt = SpeedButton7->mapToGlobal(QPoint(0, 0));
    int percent = 0;
    bool move = false;
    const int d = ScreenServices.SplitJobDialog(pt, copy.get(), percent, move, QString(), 0);
    if (d <= 0 || d == copy->drno)
        return;
    if (move) {
        DCMoveJob(d, copy.get());
        return;
    }
    if (AdvancedSplit) {
        bool advMove = false;
        const int a = ScreenServices.AdvancedSplitDialog(pt, copy.get(), percent, advMove, QString::number(d), d);
        if (a > 0 && advMove)
            DCMoveJob(a, copy.get());
        return;
    }
    DCSplitJob(d, copy.get(), percent);
}

void TFrameAllAllocated::DirectDriverClick()
{
    TListJob *job = LastJob();
    if (!job)
        return;
    bool flag = false;
    ScreenServices.ShowDirectDriver(job->drno, nullptr, SpeedButton8->mapToGlobal(QPoint(0, 0)), flag);
}

void TFrameAllAllocated::FutileClick()
{
    if (!PrefEnableFutile)
        return;
    TListJob *job = LastJob();
    if (!job)
        return;
    MarkJobFutile(*job, SpeedButton18->mapToGlobal(QPoint(0, 0)));
}

void TFrameAllAllocated::FeesClick()
{
    if (TListJob *job = LastJob())
        ScreenServices.ModifyListJob(job, false, false);
}

// ---------------------------------------------------------------------------
// Events

bool TFrameAllAllocated::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == JobList && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        const QString t = k->text();
        if (t == QLatin1String("q") || t == QLatin1String("Q")) {
            if (TListJob *job = LastJob()) {
                std::unique_ptr<TQivJob> q = job->CreateQivJob();
                const QPoint pt = JobList->mapToGlobal(QPoint(100, JobList->height() / 2 - 145));
                ScreenServices.ShowQueryJob(pt.x(), pt.y(), q.get(), nullptr);
            }
            return false;
        }
        if (t == QLatin1String("d") || t == QLatin1String("D")) {
            // One window for "d": the key hook's despatch note takes the key
            // (the main window hands it to the hook before the grid sees it;
            // elsewhere the grid hands it on here) and nothing else opens.
            QChar ch = t.at(0);
            quint16 code = 0;
            AllAllocatedKeypress(this, ch, code, k->modifiers());
            return true;
        }
    }
    if (watched == JobList->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            pressAt = static_cast<QMouseEvent *>(event)->pos();
            break;
        case QEvent::MouseMove: {
            auto *m = static_cast<QMouseEvent *>(event);
            if ((m->buttons() & Qt::LeftButton)
                && (m->pos() - pressAt).manhattanLength() >= QApplication::startDragDistance() && StartDrag())
                return true;
            break;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *d = static_cast<QDragMoveEvent *>(event);
            if (AcceptsDrop(d->mimeData()))
                d->acceptProposedAction();
            else
                d->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto *d = static_cast<QDropEvent *>(event);
            if (!AcceptsDrop(d->mimeData())) {
                d->ignore();
                return true;
            }
            d->acceptProposedAction();
            // The drop runs after the drag's own loop has returned.
            TAsset *asset = qobject_cast<const TDragDrop *>(d->mimeData())->asset;
            const QPoint pos = d->position().toPoint();
            QMetaObject::invokeMethod(this, [this, asset, pos] { DropAsset(asset, pos); }, Qt::QueuedConnection);
            return true;
        }
        default: break;
        }
    }
    if (watched == JobList && event->type() == QEvent::FocusOut && ToolbarShown()) {
        auto *fe = static_cast<QFocusEvent *>(event);
        if (fe->reason() != Qt::PopupFocusReason && !ControlPanel->isAncestorOf(QApplication::focusWidget()))
            ShowToolbar(false, true);
    }
    return QWidget::eventFilter(watched, event);
}

bool TFrameAllAllocated::StartDrag()
{
    if (DespatchBusy || PrefNoDragDrop || !(QApplication::mouseButtons() & Qt::LeftButton))
        return false;
    const SJob *r = GetCurrentJob();
    const TListJob *j = r && !r->group ? r->JobOf() : nullptr;
    if (!j || !(j->time_a > 0))
        return false;
    auto *dd = new TDragDrop;
    dd->fromUnalloc = false;
    dd->fromBox = false;
    dd->fromAlloc = true;
    dd->SetLj(j);
    dd->fromRow = CurrentGridRow();
    auto *drag = new QDrag(JobList);
    drag->setMimeData(dd);
    drag->exec(Qt::MoveAction | Qt::CopyAction);
    return true;
}

bool TFrameAllAllocated::AcceptsDrop(const QMimeData *data) const
{
    const auto *dd = qobject_cast<const TDragDrop *>(data);
    return dd && dd->fromAsset && !dd->fromUnalloc && !dd->fromBox;
}

void TFrameAllAllocated::DropAsset(TAsset *asset, const QPoint &pos)
{
    TDespatchBusyHold busy;
    const QModelIndex i = JobList->indexAt(pos);
    if (!i.isValid() || !asset)
        return;
    const SJob *r = model->RowAt(i.row());
    if (!r || r->group)
        return;
    if (TListJob *j = r->JobOf())
        DCAddJobAsset(j, asset);
}

void TFrameAllAllocated::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    KeepFrameUsable(this);
    if (ToolbarShown())
        ShowToolbar(true, false);
}

// ---------------------------------------------------------------------------

TFrameMade TFrameAllAllocated::Make(QWidget *owner)
{
    auto *f = new TFrameAllAllocated(owner);
    TFrameMade made{f, {}};
    made.hooks.obj = f;
    made.hooks.pCreate = &TFrameAllAllocated::AllAllocatedCreate;
    made.hooks.pDestroy = &TFrameAllAllocated::AllAllocatedDestroy;
    made.hooks.pRefresh = &TFrameAllAllocated::AllAllocatedRefresh;
    made.hooks.pKeypress = &TFrameAllAllocated::AllAllocatedKeypress;
    made.hooks.pSelectDriver = &TFrameAllAllocated::AllAllocatedSelectDriver;
    made.hooks.pSelectJob = &TFrameAllAllocated::AllAllocatedSelectJob;
    made.hooks.pDrivAvailableRefresh = &TFrameAllAllocated::AllAllocatedDriversRefresh;
    made.hooks.pAllocateDateChange = &TFrameAllAllocated::AllAllocatedDateChange;
    made.hooks.pFormMoved = [](QObject *) {};
    return made;
}

void TFrameAllAllocated::RegisterFrame()
{
    FrameRegistry.Register(QStringLiteral("allallocated"), &TFrameAllAllocated::Make);
}
