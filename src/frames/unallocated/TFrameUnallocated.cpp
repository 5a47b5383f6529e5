#include "frames/unallocated/TFrameUnallocated.h"

#include "commands/CommandServices.h"
#include "commands/DespatchCommands.h"
#include "commands/DespatchRequest.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/LoginValues.h"
#include "core/Preferences.h"
#include "core/TFQivP.h"
#include "core/UserPermissions.h"
#include "core/Themes.h"
#include "core/ZoneTables.h"
#include "frames/joblist/FramePanels.h"
#include "frames/joblist/FrameSettings.h"
#include "frames/joblist/JobListHooks.h"
#include "frames/joblist/SelectionKeeper.h"
#include "model/TDragDrop.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TQivJob.h"
#include "platform/Beep.h"
#include "platform/DataFolders.h"
#include "platform/MessageDialog.h"
#include "platform/SheetWriter.h"
#include "platform/ShellOpen.h"
#include "commands/ScreenServices.h"
#include "shell/TFQivDespatch.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDateEdit>
#include <QDrag>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>

#include <algorithm>
#include <cmath>

namespace {

bool IsAdministrator()
{
    for (const QString &u : PrefAdminUsers)
        if (u.trimmed().compare(OperatorName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
// The override buttons (and "O") are off for this despatcher.
bool OverrideDisabled()
{
    return !IsAdministrator() && HasPermission(QStringLiteral("disableOverrideAllocateBtn"));
}

const QColor FixedColour(54, 65, 74);
const TDragDrop *AsDrag(const QMimeData *d) { return qobject_cast<const TDragDrop *>(d); }

QToolButton *ToolButton(QWidget *parent, const QString &text, const QString &hint, const char *name)
{
    auto *b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(hint);
    b->setObjectName(QLatin1String(name));
    b->setAutoRaise(true);
    b->setFixedSize(30, 24);
    return b;
}

QColor Colour(TColor c, const QColor &fallback)
{
    const QColor q = OptionalColour(c);
    return q.isValid() ? q : fallback;
}

}  // namespace

// ---------------------------------------------------------------------------
// The grid

TUnallocGrid::TUnallocGrid(TFrameUnallocated *frame) : QTableView(frame), m_frame(frame)
{
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
}

void TUnallocGrid::mousePressEvent(QMouseEvent *e)
{
    m_frame->driverEnterMode = false;
    m_frame->DriverNumberEntry->clear();
    const QModelIndex i = indexAt(e->pos());
    m_dragArmed = false;
    if (i.isValid()) {
        setFocus();
        const int gridRow = i.row() + 1;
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

void TUnallocGrid::mouseMoveEvent(QMouseEvent *e)
{
    if (m_dragArmed && (e->buttons() & Qt::LeftButton)
        && (e->pos() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        m_dragArmed = false;
        if (m_frame->CanStartDrag())
            m_frame->StartDrag();
    }
}

void TUnallocGrid::mouseReleaseEvent(QMouseEvent *e)
{
    m_dragArmed = false;
    m_frame->MouseRelease(e->button(), e->pos());
}

void TUnallocGrid::mouseDoubleClickEvent(QMouseEvent *)
{
    m_frame->JobListDblClick();
}

void TUnallocGrid::dragEnterEvent(QDragEnterEvent *e)
{
    if (m_frame->AcceptsDrop(e->mimeData()))
        e->acceptProposedAction();
    else
        e->ignore();
}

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
    if (d->HasLj())
        copy->SetLj(JobListHandler ? d->lj(*JobListHandler) : nullptr);
    const QPoint pos = e->position().toPoint();
    QPointer<TFrameUnallocated> frame(m_frame);
    QTimer::singleShot(0, m_frame, [frame, copy, pos] {
        if (frame)
            frame->DropAt(copy, pos);
        delete copy;
    });
}

void TUnallocGrid::keyPressEvent(QKeyEvent *e)
{
    if (e->text().compare(QLatin1String("f"), Qt::CaseInsensitive) == 0 && e->modifiers() == Qt::NoModifier) {
        if (TListJob *j = m_frame->CurrentJob())
            ScreenServices.ShowGeocodeAddress(j);
        return;
    }
    if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down || e->key() == Qt::Key_PageUp
        || e->key() == Qt::Key_PageDown || e->key() == Qt::Key_Home || e->key() == Qt::Key_End) {
        QTableView::keyPressEvent(e);
        m_frame->JobListClick();
        return;
    }
    e->ignore();
}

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
    QTableView::keyReleaseEvent(e);
}

void TUnallocGrid::focusInEvent(QFocusEvent *e)
{
    QTableView::focusInEvent(e);
    m_frame->ShowToolbar(true, true);
}

void TUnallocGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    if (!m_frame->ControlPanel || !m_frame->ControlPanel->isVisible())
        return;
    const int top = rowAt(0) + 1;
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
    if (JobListHandler && created)
        JobListHandler->RemoveJobListHandler(&TFrameUnallocated::UnallocatedJobListEvent, this);
}

void TFrameUnallocated::BuildControls()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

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
    UnallocHeading = new QLabel(QStringLiteral("        Unallocated Work"), bar);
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
    auto colourButton = [&](const QString &caption, TColor *value) {
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(caption, opt));
        auto *b = new QPushButton(opt);
        b->setFixedWidth(60);
        row->addWidget(b);
        ol->addLayout(row);
        connect(b, &QPushButton::clicked, this, [this, b, value] {
            const QColor chosen = QColorDialog::getColor(OptionalColour(*value), this, QString(),
                                                         QColorDialog::ShowAlphaChannel);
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
    OptionsPanel->setFixedWidth(0);
    body->addWidget(OptionsPanel);

    JobList = new TUnallocGrid(this);
    JobList->setObjectName(QStringLiteral("JobList"));
    SetTag(JobList, ThemeTagGrid);
    model = new TJobListModel(&unallocatedList.Rows(), [this](int id, const SJob &row) {
        return UnallocJobText(id, row.JobOf(), false, PaintNow());
    }, this);
    QFont gf(QStringLiteral("Tahoma"));
    gf.setPointSize(9);
    auto *header = SetUpJobGrid(
        JobList, model, FixedColour, [](int id) { return ::UnallocHeading(id); },
        [this] { return UnallocSortColumnId(sortorder); }, {gf, defaultRowHeight, defaultRowHeight + 2, false});
    painter.view = JobList;
    painter.model = model;
    painter.rows = &unallocatedList.Rows();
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

    RefreshJob = new QTimer(this);
    RefreshJob->setInterval(60000);

    // ---- wiring ----
    connect(header, &QHeaderView::sectionClicked, this, [this](int s) { HeadingClick(model->ColumnId(s)); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(ShowAdvanced, &QCheckBox::toggled, this, [this] { ShowAdvancedChange(); });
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
    connect(readytimefilter, &QLineEdit::editingFinished, this, [this] { RefreshAdvancedWork(); });
    connect(OptionFontSize, &QSpinBox::valueChanged, this, [this](int v) { SetDetailSize(v); });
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
            if (ControlPanel->isVisible() || HideIcons->isChecked())
                ShowToolbar(true, false);
        });
    for (QCheckBox *c : {ShowUnknownAddresses, ShowName, HideMapIcon})
        connect(c, &QCheckBox::toggled, this, [this] { JobList->viewport()->update(); });
    connect(ScrollChannels, &QCheckBox::toggled, this, [this] { ScrollChannelsClick(); });
    connect(ChannelSelect, &QComboBox::activated, this, [this] {
        ChannelSelectChange();
        JobList->setFocus();  // the grid takes the focus back when the list closes
    });
    connect(DateTimePicker1, &QDateEdit::dateChanged, this, [this] { DateTimePicker1Change(); });
    connect(SpeedButton7, &QToolButton::clicked, this,
            [this] { DateTimePicker1->setDate(DateTimePicker1->date().addDays(-1)); });
    connect(SpeedButton8, &QToolButton::clicked, this,
            [this] { DateTimePicker1->setDate(DateTimePicker1->date().addDays(1)); });
    connect(exportExcel, &QToolButton::clicked, this, [this] { exportExcelClick(); });
    connect(RefreshJob, &QTimer::timeout, this, [this] { RefreshAdvancedWork(); });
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
    JobList->installEventFilter(this);
    unallocatedList.SetSettle(this, [this] { SettleRows(); });
    SettleBeforeGridEvents(JobList, unallocatedList);
}

void TFrameUnallocated::PaintColourButton(QPushButton *b, TColor c)
{
    const QColor q = OptionalColour(c);
    b->setText(q.isValid() ? QString() : QStringLiteral("None"));
    b->setStyleSheet(q.isValid() ? QStringLiteral("background:%1").arg(q.name()) : QString());
}

void TFrameUnallocated::ThemeChanged()
{
    CLBackground = QColorToColor(FollowThemeColour(OptionalColour(CLBackground), ThemeTagGrid));
    CLText = QColorToColor(FollowThemeColour(OptionalColour(CLText), ThemeTagGrid + 1));
    ApplyGridColours();
}

void TFrameUnallocated::ApplyGridColours()
{
    // "Background :" and "Text :" are the grid's own colours; the others are
    // read by the painters.
    QPalette p = JobList->palette();
    p.setColor(QPalette::Base, Colour(CLBackground, Qt::white));
    p.setColor(QPalette::Text, Colour(CLText, Qt::black));
    JobList->setPalette(p);
    for (const auto &[button, value] : colourButtons)
        PaintColourButton(button, *value);
    JobList->viewport()->update();
}

QString TFrameUnallocated::RegistryKey() const
{
    return FrameSettingsKey(QStringLiteral("frmUnallocated"), objectName());
}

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

// ---------------------------------------------------------------------------
// Creation, settings, closing

void TFrameUnallocated::LoadSettings()
{
    TFrameSettingsReader reg(RegistryKey());
    if (!reg.Opened()) {
        TrackBar1Change();
        for (int s = 0; s < int(columns.size()) && s < model->columnCount(); ++s)
            if (columns[size_t(s)].id != -1)
                columns[size_t(s)].width = JobList->columnWidth(s);
        ShowAdvancedChange();
        return;
    }
    reg.Restore(ReadyTimeFilterEnabled, QStringLiteral("ReadyTimeFilterEnabled"));
    readytimefilter->setEnabled(ReadyTimeFilterEnabled->isChecked());
    reg.Restore(readytimefilter, QStringLiteral("ReadyTimeFilter1"));
    reg.Restore(OptionFontSize, QStringLiteral("size"), QStringLiteral("unalloc.detailsize"));
    reg.Restore(ShowAdvanced, QStringLiteral("advanced"), QStringLiteral("unalloc.showadvanced"));
    reg.Restore(OptionLargeTopbarFont, QStringLiteral("LargeTopbarFont"));
    reg.Restore(UseOldIcons, QStringLiteral("useoldicons"));
    reg.Restore(ShowUnknownAddresses, QStringLiteral("showunknownaddresses"));
    reg.Restore(HideIcons, QStringLiteral("hideicons"));
    reg.Restore(ScrollChannels, QStringLiteral("scrollchannels"));
    reg.Restore(ShowName, QStringLiteral("suburb"));
    reg.RestoreColour(QStringLiteral("bgcolor"), QStringLiteral("unalloc.bgcolor"), CLBackground,
                      [this](TColor c) { CLBackground = c; });
    reg.RestoreColour(QStringLiteral("advjobbkg"), QStringLiteral("unalloc.advjobbkg"), AdvJobBk,
                      [this](TColor c) { AdvJobBk = c; });
    reg.RestoreColour(QStringLiteral("permjobbkg"), QStringLiteral("unalloc.permjobbkg"), PermJobBk,
                      [this](TColor c) { PermJobBk = c; });
    reg.RestoreColour(QStringLiteral("txtcolor"), QStringLiteral("unalloc.txtcolor"), CLText,
                      [this](TColor c) { CLText = c; });
    reg.RestoreColour(QStringLiteral("headingcolor"), QStringLiteral("unalloc.headingcolor"), CLHeading,
                      [this](TColor c) { CLHeading = c; });
    if (auto v = reg.Int(QStringLiteral("advanceoption"))) {
        if (*v == 5)
            DateTimePicker1->setDate(ToQDate(Today()));
        SetAdvanceOption(*v);
    } else {
        const int site = GetOptionInt(QStringLiteral("unalloc.advanceoption"), 0);
        if (site == 2 || site == 5)
            SetAdvanceOption(site);
    }
    reg.Restore(HideMapIcon, QStringLiteral("hidemapicon"));
    reg.Restore(NewJobSound, QStringLiteral("NewJobSound"));
    reg.Restore(CheckBox1, QStringLiteral("onlyadvanced"));
    reg.Restore(TrackBar1, QStringLiteral("advancenotice"), QStringLiteral("unalloc.advnotice"));
    TrackBar1Change();
    reg.RestoreColumns(columns, QStringLiteral("unalloc.colenabled"));
    for (int i = 0; i < excelColumns->count(); ++i)
        if (auto v = reg.Bool(QStringLiteral("ExcelColumns%1").arg(i)))
            excelColumns->item(i)->setCheckState(*v ? Qt::Checked : Qt::Unchecked);
    ShowAdvancedChange();
}

void TFrameUnallocated::SaveSettings()
{
    TFrameSettingsWriter reg(RegistryKey());
    if (!reg.Opened())
        return;
    reg.Int(QStringLiteral("width"), JobList->width());
    reg.Int(QStringLiteral("height"), JobList->height());
    reg.Int(QStringLiteral("size"), OptionFontSize->value());
    reg.Bool(QStringLiteral("LargeTopbarFont"), OptionLargeTopbarFont->isChecked());
    reg.Bool(QStringLiteral("advanced"), ShowAdvanced->isChecked());
    reg.Bool(QStringLiteral("useoldicons"), UseOldIcons->isChecked());
    reg.Bool(QStringLiteral("showunknownaddresses"), ShowUnknownAddresses->isChecked());
    reg.Bool(QStringLiteral("hideicons"), HideIcons->isChecked());
    reg.Bool(QStringLiteral("scrollchannels"), ScrollChannels->isChecked());
    reg.Bool(QStringLiteral("suburb"), ShowName->isChecked());
    reg.Int(QStringLiteral("bgcolor"), CLBackground);
    reg.Int(QStringLiteral("advjobbkg"), AdvJobBk);
    reg.Int(QStringLiteral("permjobbkg"), PermJobBk);
    reg.Int(QStringLiteral("txtcolor"), CLText);
    reg.Int(QStringLiteral("headingcolor"), CLHeading);
    reg.Int(QStringLiteral("advanceoption"), GetAdvanceOption());
    reg.Int(QStringLiteral("advancenotice"), TrackBar1->value());
    reg.Bool(QStringLiteral("onlyadvanced"), CheckBox1->isChecked());
    reg.Bool(QStringLiteral("hidemapicon"), HideMapIcon->isChecked());
    reg.Bool(QStringLiteral("NewJobSound"), NewJobSound->isChecked());
    reg.Bool(QStringLiteral("ReadyTimeFilterEnabled"), ReadyTimeFilterEnabled->isChecked());
    reg.Text(QStringLiteral("ReadyTimeFilter1"), readytimefilter->text());
    for (int i = 0; i < excelColumns->count(); ++i)
        reg.Bool(QStringLiteral("ExcelColumns%1").arg(i), excelColumns->item(i)->checkState() == Qt::Checked);
    reg.Columns(columns, activecolumns, [this](int s) { return JobList->columnWidth(s); });
}

bool TFrameUnallocated::UnallocatedCreate(QWidget *form, QObject *obj)
{
    auto *f = qobject_cast<TFrameUnallocated *>(obj);
    if (!f)
        return false;
    f->processExits = false;
    f->driverEnterMode = false;
    f->columns = UnallocColumnTable();
    ApplyTheme(f);
    f->dontUpdate = false;
    f->JobExpandedHeight = ExpandedRowHeight;
    f->hostForm = form;
    f->parentForm = qobject_cast<TFQivDespatch *>(form);
    if (!f->parentForm)
        f->parentForm = FQivDespatch;
    f->unallocatedList.Clear();
    f->sortorder = 1;
    f->reverseSort = 0;
    f->optionsPanelWidth = 300;
    f->OptionsPanel->setFixedWidth(0);
    f->ControlPanel->hide();
    f->CLBackground = QColorToColor(f->JobList->palette().color(QPalette::Base));
    f->CLText = QColorToColor(f->JobList->palette().color(QPalette::Text));
    f->CLHeading = f->AdvJobBk = f->PermJobBk = clNone;
    f->DateTimePicker1->blockSignals(true);
    f->DateTimePicker1->setDate(ToQDate(Today()));
    f->DateTimePicker1->blockSignals(false);
    for (int i = 0; i < f->excelColumns->count(); ++i)
        f->excelColumns->item(i)->setCheckState(ExportItemDefault(i) ? Qt::Checked : Qt::Unchecked);
    f->LoadSettings();
    f->ThemeChanged();
    f->FixActiveColumns();
    if (JobListHandler && !f->created)
        JobListHandler->AddJobListHandler(&TFrameUnallocated::UnallocatedJobListEvent, f, true);
    f->created = true;
    if (f->parentForm) {
        f->parentForm->unallocatedData = f;
        f->parentForm->FocusUnallocated = &TFrameUnallocated::UnallocatedFocus;
    }
    f->RefreshJob->start();
    f->processExits = true;
    if (f->ScrollChannels->isChecked())
        f->ChannelSelectChange();
    f->SortMe();
    f->UpdateGrid(f->unallocatedList.empty() ? 0 : f->RowCount());
    return true;
}

bool TFrameUnallocated::UnallocatedDestroy(QObject *obj)
{
    auto *f = qobject_cast<TFrameUnallocated *>(obj);
    if (!f)
        return false;
    if (ShouldSaveFrameSettings(f, f->parentForm))
        f->SaveSettings();
    if (f->parentForm) {
        f->parentForm->unallocatedData = nullptr;
        f->parentForm->FocusUnallocated = nullptr;
    }
    if (JobListHandler && f->created)
        JobListHandler->RemoveJobListHandler(&TFrameUnallocated::UnallocatedJobListEvent, f);
    f->created = false;
    f->RefreshJob->stop();
    f->unallocatedList.Clear();
    f->lastJob = {};
    f->model->RowsChanged();
    return true;
}

// ---------------------------------------------------------------------------
// Selection and rows

int TFrameUnallocated::SelectedRow() const
{
    unallocatedList.Settle();
    return GridRowOf(JobList);
}

void TFrameUnallocated::SetSelectedRow(int gridRow)
{
    if (gridRow < 1 || gridRow > int(unallocatedList.size()))
        return;
    const bool was = dontUpdate;
    dontUpdate = true;
    JobList->setCurrentIndex(model->index(gridRow - 1, std::max(0, JobList->currentIndex().column())));
    dontUpdate = was;
}

void TFrameUnallocated::MoveSelectionDown()
{
    const int r = SelectedRow();
    if (r >= 1 && r + 1 < RowCount())
        SetSelectedRow(r + 1);
}

void TFrameUnallocated::MoveSelectionUp()
{
    const int r = SelectedRow();
    if (r - 1 >= 1)
        SetSelectedRow(r - 1);
}

const SJob *TFrameUnallocated::GetCurrentJob() const
{
    const int r = SelectedRow();
    if (r >= 1 && r <= int(unallocatedList.size()))
        return &unallocatedList[size_t(r - 1)];
    return nullptr;
}

TListJob *TFrameUnallocated::CurrentJob() const
{
    const SJob *r = GetCurrentJob();
    return r && !r->group ? r->JobOf() : nullptr;
}

bool TFrameUnallocated::IsExpanded(int gridRow) const
{
    return gridRow >= 1 && gridRow <= model->rowCount() && JobList->rowHeight(gridRow - 1) == JobExpandedHeight;
}

void TFrameUnallocated::ExpandRow(int gridRow, bool expand)
{
    if (gridRow < 1 || gridRow > model->rowCount())
        return;
    JobList->setRowHeight(gridRow - 1, expand ? JobExpandedHeight : defaultRowHeight);
    if (expand)
        m_expandedRow = gridRow;
    else if (m_expandedRow == gridRow)
        m_expandedRow = 0;
}

void TFrameUnallocated::ReapplyHeights()
{
    if (m_expandedRow >= 1 && m_expandedRow <= model->rowCount())
        JobList->setRowHeight(m_expandedRow - 1, JobExpandedHeight);
    else
        m_expandedRow = 0;
}

// The rows changed under the view: the model reads them again; the selected
// grid row number and the expanded row stay as they were.
void TFrameUnallocated::UpdateGrid(int rowCount)
{
    (void)rowCount;
    const int cur = SelectedRow();
    const int col = std::max(0, JobList->currentIndex().column());
    std::vector<int> widths;
    for (int s = 0; s < model->columnCount(); ++s)
        widths.push_back(JobList->columnWidth(s));
    model->RowsChanged();
    for (int s = 0; s < int(widths.size()); ++s)
        JobList->setColumnWidth(s, widths[size_t(s)]);
    groupSpans.Apply(JobList, unallocatedList.Rows());
    if (cur >= 1 && cur <= int(unallocatedList.size())) {
        const bool was = dontUpdate;
        dontUpdate = true;
        JobList->setCurrentIndex(model->index(cur - 1, col));
        dontUpdate = was;
    }
    ReapplyHeights();
    JobList->viewport()->update();
}

// ---------------------------------------------------------------------------
// Pushed job list changes: rows come, change and go

bool TFrameUnallocated::UnallocatedJobListEvent(int code, void *obj, int book, int bday, TListJob *job)
{
    auto *f = static_cast<TFrameUnallocated *>(obj);
    // A change that cannot move the selection waits for one re-sort at the
    // end of this event-loop turn; any other first brings the rows up to date.
    f->deferral.Begin(f->unallocatedList.RawRows(), f->unallocatedList.Turn(), GridRowOf(f->JobList), {book, bday},
                      true, code == 0 || code == 1 || code == 5);
    if (!f->deferral.deferring)
        f->unallocatedList.Settle();
    struct Done {
        TTurnDeferral &d;
        ~Done() { d.End(); }
    } done{f->deferral};
    // A selected job row that the change is not about stays selected,
    // wherever the new order puts it and whatever group rows come or go.
    TNotedRow keep;
    if (!f->deferral.deferring) {
        keep = NoteRow(f->unallocatedList.RawRows(), GridRowOf(f->JobList));
        if (keep.group || keep.key == TJobKey{book, bday})
            keep = {};
    }
    switch (code) {
    case 0: {
        if (!job || !UnallocEligible(*job))
            return true;
        if (!f->GetChannelsSelected(job->company, UnallocSa(*job) - 1))
            return true;
        if (!f->IsVisibleJob(*job)) {
            f->unallocatedList.Put(book, bday, SectionHeld);
            return true;
        }
        f->unallocatedList.Put(book, bday, SectionShown);
        if (f->NewJobSound->isChecked() && !f->replaying)
            Beep();
        // The replay sorts once, at its end.
        if (f->replaying)
            return true;
        if (f->deferral.deferring)
            break;
        f->SortMe();
        const int i = f->unallocatedList.IndexOf(book, bday);
        if (i >= 0 && i < f->SelectedRow())
            f->MoveSelectionDown();
        break;
    }
    case 1: {
        const int sel = f->deferral.deferring ? 0 : f->SelectedRow();
        if (f->unallocatedList.SectionOf(book, bday) == SectionShown) {
            const int i = f->unallocatedList.Remove(book, bday);
            // The row was the selected one or lay above it: the job above is selected.
            if (i >= 0 && i < sel && sel - 1 >= 1)
                f->SetSelectedRow(sel - 1);
        } else if (f->unallocatedList.SectionOf(book, bday) == SectionHeld) {
            f->unallocatedList.Remove(book, bday);
        } else {
            return true;
        }
        if (f->lastJob == TJobKey{book, bday})
            f->lastJob = {};
        break;
    }
    case 2:
        f->unallocatedList.Clear();
        if (f->replaying)
            return true;
        break;
    case 3:
        f->replaying = true;
        break;
    case 4:
        f->replaying = false;
        f->SortMe();
        break;
    case 5:
        if (!job || !f->ModifyJob(book, bday, *job))
            return true;
        break;
    default:
        return true;
    }
    if (f->deferral.deferring) {
        f->unallocatedList.SettleLater();
        return true;
    }
    if (keep.valid) {
        const int r = FindNotedRow(f->unallocatedList.RawRows(), keep);
        if (r > 0 && r != f->SelectedRow())
            f->SetSelectedRow(r);
    }
    f->CommonTail();
    return true;
}

// The end-of-turn re-sort: the rows are sorted and grouped, the grid shows
// them and the noted job stays selected.
void TFrameUnallocated::SettleRows()
{
    const bool was = deferral.deferring;
    deferral.deferring = false;
    const int now = GridRowOf(JobList);
    const TNotedRow keep = deferral.Selection(unallocatedList.RawRows(), now);
    SortMe();
    TailFor(keep, now, false);
    deferral.deferring = was;
}

void TFrameUnallocated::CommonTail()
{
    const int sel = SelectedRow();
    TailFor(NoteRow(unallocatedList.Rows(), sel), sel, true);
}

void TFrameUnallocated::TailFor(const TNotedRow &noted, int sel, bool sort)
{
    if (noted.valid && !noted.group) {
        if (sort)
            SortMe();
        const int i = unallocatedList.IndexOf(noted.key.book, noted.key.bday);
        UpdateGrid(unallocatedList.empty() ? 0 : RowCount());
        if (i >= 0) {
            if (i + 1 <= int(unallocatedList.size()))
                SetSelectedRow(i + 1);
            if (oldUnallocRow > 0 && oldUnallocRow < RowCount())
                ExpandRow(oldUnallocRow, false);
            if (PrefShowAddr && ControlPanel->isVisible() && SelectedRow() > 0)
                ExpandRow(SelectedRow(), true);
            oldUnallocRow = SelectedRow();
        }
    } else if (noted.valid && noted.group) {
        if (FindNotedRow(unallocatedList.Rows(), noted) > 0) {
            if (oldUnallocRow > 0 && oldUnallocRow < RowCount())
                ExpandRow(oldUnallocRow, false);
            oldUnallocRow = sel;
        }
        SortMe();
        UpdateGrid(unallocatedList.empty() ? 0 : RowCount());
    } else {
        UpdateGrid(unallocatedList.empty() ? 0 : RowCount());
    }
    if (ControlPanel->isVisible())
        ShowToolbar(true, false);
    const int r = SelectedRow();
    if (r > 0 && IsExpanded(r)) {
        const QRect rect = JobList->visualRect(model->index(r - 1, 0));
        const int sb = JobList->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        if (rect.top() + JobExpandedHeight > JobList->viewport()->height()) {
            const int rows = (JobExpandedHeight - (JobList->viewport()->height() - rect.top() - sb)) / defaultRowHeight;
            JobList->verticalScrollBar()->setValue(JobList->verticalScrollBar()->value() + rows * defaultRowHeight);
        }
    }
}

bool TFrameUnallocated::ModifyJob(int book, int bday, const TListJob &lj)
{
    const int sa = UnallocSa(lj);
    const bool boxed = lj.time_a > 0 && NoBoxUseServArea && lj.boxstat.str() == QLatin1String("B");
    const bool channel = GetChannelsSelected(lj.company, sa - 1);
    const bool belongs = UnallocEligible(lj) && (boxed || channel);
    const int section = unallocatedList.SectionOf(book, bday);
    // The shown row goes; the selection stays on its job.
    auto removeShown = [&] {
        const int sel = deferral.deferring ? 0 : SelectedRow();
        const int i = unallocatedList.Remove(book, bday);
        if (i >= 0 && i < sel - 1 && sel - 1 >= 1)
            SetSelectedRow(sel - 1);
    };
    // The job takes a shown row; the selection stays on its job.
    auto putShown = [&] {
        unallocatedList.Put(book, bday, SectionShown);
        if (deferral.deferring)
            return;
        SortMe();
        const int i = unallocatedList.IndexOf(book, bday);
        if (i >= 0 && i < SelectedRow())
            MoveSelectionDown();
    };
    if (!belongs) {
        if (section == SectionShown) {
            removeShown();
            return true;
        }
        if (section == SectionHeld) {
            unallocatedList.Remove(book, bday);
            return true;
        }
        return false;
    }
    if (section == SectionShown) {
        // The handler's row takes the new values itself; the view keeps the key.
        if (!channel) {
            removeShown();
            return true;
        }
        if (deferral.deferring) {
            if (!IsVisibleJob(lj))
                unallocatedList.Put(book, bday, SectionHeld);
            return true;
        }
        const int sel = SelectedRow();
        SortMe();
        // Where the job stands now, after its new values took their place.
        const int before = unallocatedList.IndexOf(book, bday);
        if (!IsVisibleJob(lj)) {
            unallocatedList.Put(book, bday, SectionHeld);
            if (before >= 0 && before < sel)
                MoveSelectionUp();
        }
        return true;
    }
    if (section == SectionHeld) {
        if (!channel) {
            unallocatedList.Remove(book, bday);
            return true;
        }
        if (IsVisibleJob(lj))
            putShown();
        return true;
    }
    if (!channel)
        return false;
    if (IsVisibleJob(lj)) {
        putShown();
        return true;
    }
    unallocatedList.Put(book, bday, SectionHeld);
    return false;
}

bool TFrameUnallocated::UnallocatedRefresh(QObject *obj)
{
    auto *f = qobject_cast<TFrameUnallocated *>(obj);
    if (!f)
        return true;
    f->JobList->setUpdatesEnabled(false);
    f->RefigureChannelSelect();
    if (JobListHandler) {
        const bool was = f->dontsort;
        f->dontsort = true;
        for (const auto &row : JobListHandler->_activeJobList)
            if (row && UnallocEligible(*row))
                f->ModifyJob(row->book, row->bday, *row);
        f->dontsort = was;
    }
    f->SortMe();
    f->UpdateGrid(f->unallocatedList.empty() ? 0 : f->RowCount());
    if (f->ControlPanel->isVisible())
        f->ShowToolbar(true, false);
    f->JobList->setUpdatesEnabled(true);
    f->JobList->viewport()->update();
    return true;
}

bool TFrameUnallocated::UnallocatedSelectJob(QObject *obj, int book, int bday)
{
    auto *f = qobject_cast<TFrameUnallocated *>(obj);
    if (!f)
        return true;
    if (f->ScrollChannels->isChecked() && JobListHandler) {
        const TListJob *job = nullptr;
        for (const auto &row : JobListHandler->_activeJobList)
            if (row && row->book == book && row->bday == bday) {
                job = row.get();
                break;
            }
        if (job) {
            const int c = job->company, sa = UnallocSa(*job) - 1;
            const bool covered = c >= 0 && c < 16 && sa >= 0 && sa <= 200 && MyChannelServAreas[c][sa];
            if (!covered || job->time_a > 0) {
                if (f->oldUnallocRow > 0 && f->oldUnallocRow < f->RowCount())
                    f->ExpandRow(f->oldUnallocRow, false);
                f->oldUnallocRow = -1;
                f->JobList->viewport()->update();
                return true;
            }
            for (int i = 0; i < f->chooserChannels.size(); ++i) {
                const int ch = f->chooserChannels[i];
                const TRadioChannel *rc = PrefDespatchChannel.object(ch).get();
                if (!rc || c >= rc->companies.size() || job->servarea - 1 < 0
                    || job->servarea - 1 >= rc->servarea.size())
                    break;
                if (rc->companies[c] && rc->servarea[job->servarea - 1]) {
                    f->ChannelSelect->setCurrentIndex(i);
                    f->ChannelSelectChange();
                    break;
                }
            }
        }
    }
    const int i = f->unallocatedList.IndexOf(book, bday);
    if (i >= 0) {
        f->SetSelectedRow(i + 1);
        f->JobListClick();
        f->JobList->setFocus();
    }
    return true;
}

void TFrameUnallocated::UnallocatedFormMoved(QObject *obj)
{
    if (auto *f = qobject_cast<TFrameUnallocated *>(obj))
        if (f->ControlPanel->isVisible())
            f->ShowToolbar(true, false);
}

bool TFrameUnallocated::UnallocatedDateChange(QObject *obj, TDateTime date)
{
    auto *f = qobject_cast<TFrameUnallocated *>(obj);
    if (!f)
        return true;
    const bool was = f->dontUpdate;
    f->dontUpdate = true;
    if (date > 0)
        f->DateTimePicker1->setDate(ToQDate(date));
    f->dontUpdate = was;
    f->RefreshAdvancedWork();
    return true;
}

void TFrameUnallocated::UnallocatedFocus(QObject *obj)
{
    auto *f = qobject_cast<TFrameUnallocated *>(obj);
    if (!f)
        return;
    f->JobList->setFocus();
    f->JobListClick();
    if (f->model->rowCount() > 0 && !f->unallocatedList.empty()) {
        const SJob *r = f->GetCurrentJob();
        if (r && !r->group && f->parentForm)
            f->parentForm->ShowJob(r->JobOf(), true, false);
    }
}

// ---------------------------------------------------------------------------
// Keys: the typed driver number, selection moves and shortcuts

void TFrameUnallocated::ClearEntry()
{
    driverEnterMode = false;
    DriverNumberEntry->clear();
}

void TFrameUnallocated::AppendEntry(const QString &text)
{
    DriverNumberEntry->setText(DriverNumberEntry->text() + text);
}

bool TFrameUnallocated::ConfirmTimesFirst(int book, int bday)
{
    TListJob *job = JobOfKey(book, bday);
    if (!job)
        return false;
    if (PrefConfirmTimesOnAlloc && job->bflags.str().contains(QLatin1Char('T'))) {
        TDateTime from = 0, to = 0;
        if (!ScreenServices.ShowSetTime(job, from, to, false))
            return false;
    }
    return JobOfKey(book, bday) != nullptr;
}

bool TFrameUnallocated::UnallocatedKeypress(QObject *obj, QChar &key, quint16 &fkey, Qt::KeyboardModifiers shift)
{
    auto *f = qobject_cast<TFrameUnallocated *>(obj);
    if (!f || f->readytimefilter->hasFocus() || !f->JobList->hasFocus())
        return false;
    const SJob *cur = f->GetCurrentJob();
    const bool hasRow = cur && !cur->group && cur->JobOf();
    const TJobKey k = hasRow ? cur->Key() : TJobKey{};
    auto consume = [&] {
        key = QChar(0);
        fkey = 0;
    };
    if (fkey != 0) {
        const bool scroll = f->ScrollChannels->isChecked();
        const int n = f->ChannelSelect->count();
        if (fkey == 0x76 && scroll) {  // F7
            const int i = f->ChannelSelect->currentIndex();
            f->ChannelSelect->setCurrentIndex(i <= 0 ? n - 1 : i - 1);
            f->ChannelSelectChange();
            return false;
        }
        if (fkey == 0x77 && scroll) {  // F8
            const int i = f->ChannelSelect->currentIndex();
            f->ChannelSelect->setCurrentIndex(i < 0 || i >= n - 1 ? 0 : i + 1);
            f->ChannelSelectChange();
            return false;
        }
        if (fkey == 0x78 && scroll) {  // F9
            f->ChannelSelect->setFocus();
            f->ChannelSelect->showPopup();
            return false;
        }
        if (!hasRow)
            return false;
        if (fkey == 0x71) {  // F2
            f->ClearEntry();
            if (!f->ConfirmTimesFirst(k.book, k.bday)) {
                consume();
                return true;
            }
            if (TListJob *j = JobOfKey(k.book, k.bday))
                DCConfirm(j, false);
            QApplication::processEvents();
            consume();
            return true;
        }
        if (fkey == 0x74) {  // F5
            f->ClearEntry();
            if (TListJob *j = JobOfKey(k.book, k.bday))
                DCDeallocate(j);
            consume();
            return true;
        }
        if (fkey == 0x7B && f->LMDButton1->isVisible()) {  // F12
            f->LMDButton1->showMenu();
            return false;
        }
        if (key.isNull())
            return false;
    }
    const QChar ch = key;
    if (ch == QLatin1Char('.')) {
        if (f->driverEnterMode)
            f->DriverNumberEntry->clear();
        f->driverEnterMode = !f->driverEnterMode;
        return false;
    }
    const bool letter = (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z')) || (ch >= QLatin1Char('a') && ch <= QLatin1Char('z'));
    if (letter && f->driverEnterMode) {
        f->AppendEntry(ch.toUpper());
        return true;
    }
    if (ch.unicode() == 16) {  // Ctrl+P
        if (hasRow)
            if (TListJob *j = JobOfKey(k.book, k.bday))
                DCSwitchArea(j, MaxServiceArea);
        return true;
    }
    if (ch == QLatin1Char('V') || ch == QLatin1Char('v')) {
        if (hasRow) {
            const int col = std::min(5, f->model->columnCount() - 1);
            const QRect r = f->JobList->visualRect(f->model->index(f->SelectedRow() - 1, std::max(0, col)));
            ScreenServices.ChangeVehicleType(f->JobList->viewport()->mapToGlobal(r.topLeft()), JobOfKey(k.book, k.bday));
            f->ClearEntry();
        }
        return true;
    }
    if (ch == QLatin1Char('D') || ch == QLatin1Char('d') || ch == QLatin1Char('N') || ch == QLatin1Char('n')) {
        if (!hasRow)
            return true;
        const int col = std::min(12, f->model->columnCount() - 1);
        const QRect r = f->JobList->visualRect(f->model->index(f->SelectedRow() - 1, std::max(0, col)));
        const QPoint p = f->JobList->viewport()->mapToGlobal(r.topLeft());
        TListJob *j = JobOfKey(k.book, k.bday);
        if (PrefNShortcutNoteMaitenance && (ch == QLatin1Char('N') || ch == QLatin1Char('n'))) {
            if (!j || j->book == 0) {
                ShowErrorMessage(QStringLiteral("No job selected"));
                return true;
            }
            std::unique_ptr<TNote> note = CommandServices.AddJobNote(k.book, j->CustName.str(), QString());
            if (note) {
                if (!FQivP || !FQivP->AddQivPNote(k.book, k.bday, note.get()))
                    ShowErrorMessage(QStringLiteral("Failed to create note"));
                else if (f->parentForm)
                    f->parentForm->ShowJob(k.book, k.bday, true, false);
            }
            return true;
        }
        if (j)
            ScreenServices.EditDespatchNote(p, j);
        return true;
    }
    if (ch == QLatin1Char('O') || ch == QLatin1Char('o')) {
        if (hasRow && !OverrideDisabled()) {
            if (!f->ConfirmTimesFirst(k.book, k.bday)) {
                consume();
                return true;
            }
            if (TListJob *j = JobOfKey(k.book, k.bday))
                DCConfirm(j, true);
        }
        f->ClearEntry();
        return true;
    }
    if (ch == QLatin1Char('M') || ch == QLatin1Char('m')) {
        if (!f->LMDSpeedButton4->isVisibleTo(f->ControlPanel))
            return false;
        f->LMDSpeedButton4Click();
        return true;
    }
    if (ch == QLatin1Char('J') || ch == QLatin1Char('j')) {
        ScreenServices.SearchJobs();
        return true;
    }
    if (ch == QLatin1Char('B') || ch == QLatin1Char('b')) {
        // Guarded by the bulk setting (the fee button's guard is not what this key is about).
        if (PrefNoBulkAlloc)
            return false;
        f->SpeedButton5Click();
        return true;
    }
    if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) {
        f->driverEnterMode = false;
        if (!hasRow) {
            f->DriverNumberEntry->clear();
            return true;
        }
        const QString text = f->DriverNumberEntry->text().trimmed();
        if (text.isEmpty())
            return true;
        const int drno = DriverListHandler ? DriverListHandler->GetDriverNumber(text) : 0;
        f->ClearEntry();
        if (drno == 0)
            return true;
        TdriverDetails *d = DriverListHandler->GetDriverDetails(drno);
        if (d && (PrefManualAlloc || d->visible)) {
            if (TListJob *j = JobOfKey(k.book, k.bday))
                DCPreallocate(drno, j);
            if (PrefAutoNextLinePreAlloc && f->SelectedRow() < f->RowCount() - 1)
                f->SetSelectedRow(f->SelectedRow() + 1);
        } else {
            Beep();
        }
        return true;
    }
    if (ch == QLatin1Char('\b')) {
        QString t = f->DriverNumberEntry->text();
        t.chop(1);
        f->DriverNumberEntry->setText(t);
        return true;
    }
    if (ch.isDigit() || ch == QLatin1Char('R')) {
        f->AppendEntry(ch);
        return true;
    }
    if (ch == QLatin1Char('r')) {
        f->AppendEntry(QStringLiteral("R"));
        return true;
    }
    if ((ch == QLatin1Char('A') || ch == QLatin1Char('a') || ch.unicode() == 1) && shift == Qt::ControlModifier) {
        f->ShowAdvanced->setChecked(!f->ShowAdvanced->isChecked());
        return true;
    }
    if ((ch == QLatin1Char('q') || ch == QLatin1Char('Q')) && shift == Qt::NoModifier && !f->lastJob.IsNone()) {
        if (TListJob *j = JobOfKey(f->lastJob.book, f->lastJob.bday)) {
            std::unique_ptr<TQivJob> q = j->CreateQivJob();
            const QPoint pt = f->JobList->mapToGlobal(QPoint(100, f->JobList->height() / 2 - 145));
            ScreenServices.ShowQueryJob(pt.x(), pt.y(), q.get(), nullptr);
        }
        return true;
    }
    return false;
}

bool TFrameUnallocated::eventFilter(QObject *watched, QEvent *event)
{
    // Ctrl+A and Ctrl+P reach the hook with their character and the modifier.
    if (watched == JobList && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (k->modifiers() == Qt::ControlModifier && (k->key() == Qt::Key_A || k->key() == Qt::Key_P)) {
            QChar ch = k->key() == Qt::Key_A ? QLatin1Char('A') : QChar(16);
            quint16 code = 0;
            if (UnallocatedKeypress(this, ch, code, Qt::ControlModifier))
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Visibility, channels and advanced work

TUnallocVisibility TFrameUnallocated::Visibility() const
{
    TUnallocVisibility v;
    v.readyFilter = ReadyTimeFilterEnabled->isChecked();
    if (v.readyFilter) {
        TDateTime t = 0;
        if (ReadTimeText(readytimefilter->text(), &t))
            v.readyBefore = t;
    }
    v.showAdvanced = ShowAdvanced->isChecked();
    v.advanceOption = GetAdvanceOption();
    v.horizon = TrackBar1->value();
    v.onlyAdvanced = CheckBox1->isChecked();
    v.pickedDate = FromQDate(DateTimePicker1->date());
    return v;
}

bool TFrameUnallocated::IsVisibleJob(const TListJob &lj) const
{
    return UnallocVisible(lj, Visibility(), ServerNow());
}

bool TFrameUnallocated::GetChannelsSelected(int c, int sa) const
{
    return UnallocChannelSelected(c, sa, ScrollChannels->isChecked(), SpecialChannelsSelected);
}

void TFrameUnallocated::RefreshAdvancedWork()
{
    const int selBefore = SelectedRow();
    (void)selBefore;
    // Shown rows that stop passing go back; held rows that pass come in.
    std::vector<TJobKey> shown;
    for (const SJob &r : unallocatedList)
        if (!r.group)
            shown.push_back(r.Key());
    for (const TJobKey &k : shown) {
        TListJob *j = JobOfKey(k.book, k.bday);
        if (!j || IsVisibleJob(*j))
            continue;
        const int sel = SelectedRow();
        const int i = unallocatedList.IndexOf(k.book, k.bday);
        unallocatedList.Put(k.book, k.bday, SectionHeld);
        // Only rows strictly above the selection move it up: the job below takes the place.
        if (i >= 0 && i < sel - 1)
            MoveSelectionUp();
    }
    for (const TJobKey &k : unallocatedList.Held(SectionHeld)) {
        TListJob *j = JobOfKey(k.book, k.bday);
        if (j && IsVisibleJob(*j))
            unallocatedList.Put(k.book, k.bday, SectionShown);
    }
    CommonTail();
}

void TFrameUnallocated::RefigureChannelSelect()
{
    const QList<int> checked = CheckedChannels();
    // Rebuilt whenever the entries differ, surplus entries included.
    if (checked == chooserChannels && ChannelSelect->count() == checked.size())
        return;
    ChannelSelect->clear();
    chooserChannels = checked;
    for (int i : checked)
        ChannelSelect->addItem(PrefDespatchChannel.text(i));
    if (!checked.isEmpty())
        ChannelSelect->setCurrentIndex(0);
}

void TFrameUnallocated::turnOffChannels()
{
    for (auto &c : SpecialChannelsSelected)
        c.fill(false);
}

void TFrameUnallocated::ScrollChannelsClick()
{
    if (ScrollChannels->isChecked()) {
        RefigureChannelSelect();
        if (ChannelSelect->count() > 0)
            ChannelSelect->setCurrentIndex(0);
        ChannelSelect->show();
        currentChannelLabel->show();
        ChannelSelectChange();
    } else {
        ChannelSelect->hide();
        currentChannelLabel->hide();
        UnallocatedRefresh(this);
    }
}

void TFrameUnallocated::ChannelSelectChange()
{
    if (!ScrollChannels->isChecked() || ChannelSelect->currentIndex() < 0
        || ChannelSelect->currentIndex() >= chooserChannels.size())
        return;
    turnOffChannels();
    FillChannelAreas(SpecialChannelsSelected, chooserChannels[ChannelSelect->currentIndex()]);
    if (IsExpanded(oldUnallocRow)) {
        ShowToolbar(false, false);
        ExpandRow(oldUnallocRow, false);
    }
    // Rows of areas the channel no longer covers leave; the rebuild brings the others.
    std::vector<TJobKey> keys;
    for (const SJob &r : unallocatedList)
        if (!r.group)
            keys.push_back(r.Key());
    for (const TJobKey &k : unallocatedList.Held(SectionHeld))
        keys.push_back(k);
    for (const TJobKey &k : keys) {
        TListJob *j = JobOfKey(k.book, k.bday);
        if (!j || !GetChannelsSelected(j->company, UnallocSa(*j) - 1))
            unallocatedList.Remove(k.book, k.bday);
    }
    UnallocatedRefresh(this);
}

void TFrameUnallocated::ShowAdvancedChange()
{
    const bool on = ShowAdvanced->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{RadioButton2, RadioButton5, TrackBar1, CheckBox1})
        w->setEnabled(on);
    if (on && !RadioButton2->isChecked() && !RadioButton5->isChecked()) {
        RadioButton2->setChecked(true);
        RadioButton5Click();
    }
    const bool dates = on && RadioButton5->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{Label5, SpeedButton7, DateTimePicker1, SpeedButton8, exportExcel})
        w->setVisible(dates);
    RefreshAdvancedWork();
}

void TFrameUnallocated::RadioButton5Click()
{
    const bool dates = RadioButton5->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{Label5, SpeedButton7, DateTimePicker1, SpeedButton8, exportExcel})
        w->setVisible(dates);
    const bool was = dontUpdate;
    dontUpdate = true;
    DateTimePicker1->setDate(ToQDate(ServerToday()));
    CheckBox1->setEnabled(!dates && ShowAdvanced->isChecked());
    if (parentForm)
        parentForm->SetAllocatedDate(dates ? FromQDate(DateTimePicker1->date()) : 0);
    dontUpdate = was;
}

void TFrameUnallocated::TrackBar1Change()
{
    RadioButton2->setText(HorizonCaption(TrackBar1->value()));
}

void TFrameUnallocated::SetAdvanceOption(int num)
{
    if (num == 2) {
        RadioButton5->setChecked(false);
        RadioButton2->setChecked(true);
    } else if (num == 5) {
        RadioButton2->setChecked(false);
        RadioButton5->setChecked(true);
    }
    RadioButton5Click();
}

int TFrameUnallocated::GetAdvanceOption() const
{
    if (RadioButton2->isChecked())
        return 2;
    if (RadioButton5->isChecked())
        return 5;
    return 1;
}

void TFrameUnallocated::DateTimePicker1Change()
{
    if (dontUpdate)
        return;
    const TDateTime today = ServerToday();
    if (FromQDate(DateTimePicker1->date()) < today) {
        DateTimePicker1->blockSignals(true);
        DateTimePicker1->setDate(ToQDate(today));
        DateTimePicker1->blockSignals(false);
    }
    RefreshAdvancedWork();
    dontUpdate = true;
    if (parentForm)
        parentForm->SetAllocatedDate(FromQDate(DateTimePicker1->date()));
    dontUpdate = false;
}

void TFrameUnallocated::ReadyTimeFilterEnabledClick()
{
    readytimefilter->setEnabled(ReadyTimeFilterEnabled->isChecked());
    UnallocatedRefresh(this);
    RefreshAdvancedWork();
}

// ---------------------------------------------------------------------------
// Sorting and columns

void TFrameUnallocated::SortMe()
{
    if (dontsort || deferral.deferring)
        return;
    ++sorts;
    const TDateTime now = ServerNow();
    unallocatedList.SortKeyed(
        sortorder, reverseSort == 1,
        [now](const TListJob &j, int k, TSortKey &key) { return UnallocSortKey(j, k, now, key); },
        [now](const TListJob &a, const TListJob &b, int k) { return UnallocCompare(a, b, k, now); },
        [now](const TListJob &j, int k) { return UnallocGroup(j, k, now); });
    jobCount = 0;
    for (const SJob &r : unallocatedList)
        if (!r.group)
            ++jobCount;
    UnallocHeading->setText(QStringLiteral("        Unallocated Work by ") + GetSortDescription()
                            + QString::asprintf(": %d Jobs", jobCount));
}

void TFrameUnallocated::HeadingClick(int columnId)
{
    UnallocHeadingClick(columnId, sortorder, reverseSort);
    SortMe();
    UpdateGrid(RowCount());
    JobList->horizontalHeader()->viewport()->update();
}

void TFrameUnallocated::FixActiveColumns()
{
    activecolumns = ActiveColumns(columns);
    model->Reset(activecolumns);
    for (int s = 0; s < int(activecolumns.size()); ++s)
        JobList->setColumnWidth(s, activecolumns[size_t(s)].width);
    UpdateGrid(RowCount());
}

void TFrameUnallocated::SetDetailSize(int size)
{
    defaultRowHeight = JobListRowHeight(size);
    SetJobGridDetail(JobList, size, defaultRowHeight, false);
    ReapplyHeights();
    JobList->viewport()->update();
    ShowToolbar(false, false);
}

// ---------------------------------------------------------------------------
// Actions: clicks, drops, menus and the allocation commands

void TFrameUnallocated::JobListClick()
{
    if (dontUpdate)
        return;
    const int cur = SelectedRow();
    const SJob *row = GetCurrentJob();
    for (int r = 1; r < RowCount(); ++r)
        if (r != cur && IsExpanded(r) && r != oldUnallocRow)
            ExpandRow(r, false);
    if (model->rowCount() > 0 && cur == oldUnallocRow && cur > 0) {
        if (row && !row->group && !IsExpanded(cur) && PrefShowAddr)
            ExpandRow(cur, true);
        if (!ControlPanel->isVisible() && row && !row->group)
            ShowToolbar(true, false);
        if (row && !row->group) {
            const TJobKey k = row->Key();
            if (parentForm)
                parentForm->ShowJob(JobOfKey(k.book, k.bday), false, false);
            if (TListJob *j = JobOfKey(k.book, k.bday))
                ScreenServices.RecommendForJob(j);
        } else if (parentForm) {
            parentForm->ShowJob(nullptr, false, false);
        }
        return;
    }
    if (cur <= 0) {
        if (oldUnallocRow > 0 && oldUnallocRow < RowCount()) {
            if (PrefShowAddr && IsExpanded(oldUnallocRow))
                ShowToolbar(false, false);
            ExpandRow(oldUnallocRow, false);
        }
        oldUnallocRow = -1;
        if (parentForm)
            parentForm->ShowJob(nullptr, false, false);
        return;
    }
    if (oldUnallocRow > 0 && oldUnallocRow < RowCount()) {
        if (IsExpanded(oldUnallocRow))
            ShowToolbar(false, false);
        ExpandRow(oldUnallocRow, false);
    }
    if (!row)
        return;
    if (row->group) {
        if (parentForm)
            parentForm->ShowJob(nullptr, false, false);
    } else {
        const TJobKey k = row->Key();
        if (PrefShowAddr)
            ExpandRow(cur, true);
        if (parentForm)
            parentForm->ShowJob(JobOfKey(k.book, k.bday), false, false);
        if (TListJob *j = JobOfKey(k.book, k.bday))
            ScreenServices.RecommendForJob(j);
        if (PrefShowAddr) {
            const QRect r = JobList->visualRect(model->index(cur - 1, 0));
            if (r.top() + JobExpandedHeight > JobList->viewport()->height())
                JobList->verticalScrollBar()->setValue(JobList->verticalScrollBar()->value() + 2 * defaultRowHeight);
        }
    }
    oldUnallocRow = cur;
    ShowToolbar(true, false);
}

void TFrameUnallocated::JobListDblClick()
{
    const int cur = SelectedRow();
    if (model->rowCount() < 1 || cur != oldUnallocRow || cur < 1)
        return;
    const SJob *row = GetCurrentJob();
    if (IsExpanded(cur)) {
        ShowToolbar(false, false);
        ExpandRow(cur, false);
        return;
    }
    if (PrefShowAddr && row && !row->group)
        ExpandRow(cur, true);
    if (!ControlPanel->isVisible() && row) {
        ShowToolbar(true, false);
        const TJobKey k = row->Key();
        if (parentForm)
            parentForm->ShowJob(JobOfKey(k.book, k.bday), false, false);
        if (!row->group)
            if (TListJob *j = JobOfKey(k.book, k.bday))
                ScreenServices.RecommendForJob(j);
        if (parentForm)
            parentForm->setFocus();
    }
}

void TFrameUnallocated::ShowToolbar(bool vis, bool loosefocus)
{
    if (HideIcons->isChecked()) {
        ControlPanel->hide();
        return;
    }
    if (vis) {
        const bool old = UseOldIcons->isChecked();
        for (QToolButton *b : {SpeedButton10, SpeedButton11, SpeedButton12, SpeedButton13, SpeedButton14, LMDButton2})
            b->setVisible(old);
        for (QToolButton *b : {SpeedButton1, SpeedButton3, SpeedButton4, SpeedButton5, SpeedButton6, LMDButton1})
            b->setVisible(!old);
        btnSMSJob->setVisible(true);
        LMDSpeedButton4->setVisible(!PrefDisableMods);
        btnChangeTime->setVisible(!PrefDisableMods);
        if (PrefNoBulkAlloc) {
            SpeedButton5->hide();
            SpeedButton12->hide();
        }
        quickeventCodeBtn->setVisible(UnallocQuickEventCode);
        if (UnallocQuickEventCode)
            quickeventCodeBtn->setToolTip(UnallocQuickEventCodeHint);
        ControlPanel->setFixedWidth(UnallocQuickEventCode ? 328 : 296);
    }
    const int cur = SelectedRow();
    if (cur <= 0) {
        ControlPanel->hide();
        return;
    }
    if (!vis) {
        ControlPanel->hide();
        if (loosefocus && IsExpanded(cur) && !PrefLeaveAddressExpanded)
            ExpandRow(cur, false);
        return;
    }
    const SJob *row = GetCurrentJob();
    const QRect r = JobList->visualRect(model->index(cur - 1, 0));
    const int h = ControlPanel->height();
    QPoint at;
    if (PrefShowAddr)
        at = QPoint(r.left() + 4, r.top() + JobExpandedHeight - h - 2);
    else if (r.bottom() + h > JobList->viewport()->height())
        at = QPoint(r.left(), r.top() - (h - 2));
    else
        at = QPoint(r.left(), r.bottom() + 1);
    if (!row || row->group || !row->JobOf()) {
        ControlPanel->hide();
        return;
    }
    ControlPanel->move(at);
    ControlPanel->show();
    ControlPanel->raise();
    lastJob = row->Key();
    SetButtons(*row->JobOf());
    PaintRowToolbar(ControlPanel, Colour(PrefSelectedJobColour, QColor(0x3D, 0x94, 0xFF)));
}

void TFrameUnallocated::SetButtons(const TListJob &j)
{
    const bool old = UseOldIcons->isChecked();
    const bool pre = j.drno > 0;
    if (old) {
        for (QToolButton *b : {SpeedButton10, SpeedButton13, SpeedButton14})
            b->setVisible(pre);
        SpeedButton12->setVisible(pre && !PrefNoBulkAlloc);
    } else {
        for (QToolButton *b : {SpeedButton1, SpeedButton4, SpeedButton3})
            b->setEnabled(pre);
        SpeedButton5->setEnabled(pre && !PrefNoBulkAlloc);
    }
    btnSMSJob->setEnabled(pre);
    if (PrefDisableMods) {
        LMDSpeedButton4->hide();
        btnChangeTime->hide();
    }
    SpeedButton9->setVisible(PrefGiveBackButtonForRemoteJobs && !j.remoteId.str().trimmed().isEmpty()
                             && !j.bflags.str().contains(QLatin1Char('l')));
    if (!SAMenu->isVisible()) {
        SAMenu->clear();
        for (int n = 1; n <= 100 && n < int(ServiceAreaNames.size()); ++n) {
            if (ServiceAreaNames[size_t(n)].trimmed().isEmpty())
                break;
            if (n == j.sa)
                continue;
            QAction *a = SAMenu->addAction(ServiceAreaNames[size_t(n)]);
            a->setToolTip(QString::number(n));
            connect(a, &QAction::triggered, this, [this, n] { SwitchArea(n); });
        }
    }
    // "disableOverrideAllocateBtn" hides both override buttons (and stops "O").
    if (OverrideDisabled()) {
        SpeedButton4->hide();
        SpeedButton14->hide();
    }
}

void TFrameUnallocated::SwitchArea(int area)
{
    if (lastJob.IsNone() || area <= 0)
        return;
    if (TListJob *j = JobOfKey(lastJob.book, lastJob.bday))
        DCSwitchArea(j, area);
}

void TFrameUnallocated::SpeedButton1Click()
{
    SpeedButton1->setEnabled(false);
    const TJobKey k = lastJob;
    if (!k.IsNone() && ConfirmTimesFirst(k.book, k.bday))
        if (TListJob *j = JobOfKey(k.book, k.bday))
            DCConfirm(j, false);
    SpeedButton1->setEnabled(true);
}

void TFrameUnallocated::SpeedButton4Click()
{
    const TJobKey k = lastJob;
    if (OverrideDisabled())
        return;
    if (!k.IsNone() && ConfirmTimesFirst(k.book, k.bday))
        if (TListJob *j = JobOfKey(k.book, k.bday))
            DCConfirm(j, true);
}

void TFrameUnallocated::SpeedButton3Click()
{
    SpeedButton3->setEnabled(false);
    const TJobKey k = lastJob;
    if (TListJob *j = k.IsNone() ? nullptr : JobOfKey(k.book, k.bday))
        DCDeallocate(j);
    SpeedButton3->setEnabled(true);
}

void TFrameUnallocated::SpeedButton5Click()
{
    SpeedButton5->setEnabled(false);
    const SJob *cur = GetCurrentJob();
    TListJob *first = cur && !cur->group ? cur->JobOf() : nullptr;
    if (!first || first->drno <= 0) {
        SpeedButton5->setEnabled(true);
        return;
    }
    const int d = first->drno;
    // Keys first: the checks may ask the despatcher and the lists may change.
    std::vector<TJobKey> keys;
    for (size_t i = unallocatedList.size(); i-- > 0;) {
        const SJob &r = unallocatedList[i];
        if (r.group)
            continue;
        const TListJob *j = r.JobOf();
        if (j && j->drno == d)
            keys.push_back(r.Key());
    }
    std::vector<TJobKey> collected;
    for (const TJobKey &k : keys) {
        TListJob *j = JobOfKey(k.book, k.bday);
        if (j && j->drno == d && CanAllocateJob(j))
            collected.push_back(k);
    }
    if (collected.empty()) {
        SpeedButton5->setEnabled(true);
        return;
    }
    if (!UseNewBulkAlloc) {
        for (const TJobKey &k : collected)
            if (TListJob *j = JobOfKey(k.book, k.bday))
                DCConfirm(j, false);
        if (PrefAutoSelectDriverOnAllocate && parentForm)
            parentForm->SelectDriver(d);
        SpeedButton5->setEnabled(true);
        return;
    }
    TDCRequest r("job", PrefForceAllocation ? QStringLiteral("bulkconfirmoroverride") : QStringLiteral("bulkconfirm"));
    r.Optr().Time("time", ServerNow());
    pugi::xml_node parent = r.request().document_element().last_child();
    int sent = 0;
    for (const TJobKey &k : collected) {
        TListJob *j = JobOfKey(k.book, k.bday);
        if (!j)
            continue;  // gone meanwhile: not acted on
        pugi::xml_node c = parent.append_child("job");
        c.append_attribute("book") = j->book;
        c.append_attribute("bday") = FormatDateTime(QStringLiteral("ddmmyyyy"), DayNumberToDate(j->bday)).toUtf8().constData();
        c.append_attribute("area") = j->advanced ? 0 : j->servarea;
        c.append_attribute("driver") = j->drno;
        c.append_attribute("time") = FormatDateTime(QStringLiteral("ddmmyyyyhhnn"), ServerNow()).toUtf8().constData();
        ++sent;
    }
    if (sent > 0 && r.Send()) {
        const pugi::xml_node s = r.Section("job");
        if (s && IsSuccess(s)) {
            if (parentForm)
                parentForm->SendMessageToDriver(nullptr, d);
            const QString alert = QString::fromUtf8(s.attribute("ALERT").value());
            if (!alert.isEmpty())
                ShowInformationMessage(alert);
        } else {
            DCLastError = QString::fromUtf8(s ? s.attribute("ERROR").value() : "");
            if (!s) {
                const pugi::xml_node any = r.FirstSection();
                DCLastError = QString::fromUtf8(any.attribute("ERROR").value());
            }
            ShowErrorMessage(QStringLiteral("Failed to bulk allocate") + DCLastError);
        }
        if (PrefAutoSelectDriverOnAllocate && parentForm)
            parentForm->SelectDriver(d);
    }
    SpeedButton5->setEnabled(true);
}

void TFrameUnallocated::SpeedButton6Click()
{
    if (TListJob *j = lastJob.IsNone() ? nullptr : JobOfKey(lastJob.book, lastJob.bday))
        ScreenServices.ChangeVehicleType(ControlPanel->mapToGlobal(SpeedButton6->pos()), j);
}

void TFrameUnallocated::SpeedButton9Click()
{
    const TJobKey k = lastJob;
    if (k.IsNone() || !JobOfKey(k.book, k.bday))
        return;
    if (!ConfirmYesNo(QStringLiteral("Are you sure you want to give this job back to the remote system?\r"
                                     "If the system that sent this job is not capable of handling this\r"
                                     "request the job will be cancelled.")))
        return;
    TListJob *j = JobOfKey(k.book, k.bday);
    if (!j)
        return;
    if (!DCCancelJob(j->book, DayNumberToDate(j->bday), 0, j->servarea, QStringLiteral("Given Back"), false))
        ShowErrorMessage(QStringLiteral("Failed to Give Back Job"));
}

void TFrameUnallocated::LMDSpeedButton4Click()
{
    const TJobKey k = lastJob;
    TListJob *j = k.IsNone() ? nullptr : JobOfKey(k.book, k.bday);
    if (!j)
        return;
    if (ScreenServices.ModifyListJob(j, false, false) && parentForm)
        parentForm->ShowJob(k.book, k.bday, true, false);
}

void TFrameUnallocated::btnChangeTimeClick()
{
    const QPoint p = OptionsPanel->mapToGlobal(btnChangeTime->pos());
    if (TListJob *j = lastJob.IsNone() ? nullptr : JobOfKey(lastJob.book, lastJob.bday))
        ScreenServices.ChangeReadyTimeV2(p.x(), p.y(), j);
}

void TFrameUnallocated::btnSMSJobClick()
{
    TListJob *j = lastJob.IsNone() ? nullptr : JobOfKey(lastJob.book, lastJob.bday);
    if (!j || j->drno <= 0 || !DriverListHandler)
        return;
    TdriverDetails *d = DriverListHandler->GetDriverDetails(j->drno);
    if (!d)
        return;
    ScreenServices.SendSmsDialog(d->drNumber, d->drmobile.str(), j->GetJobSMSText(PrefSMSFormat, PrefSMSOnto),
                                 QStringLiteral("SMS Job %1").arg(j->book), j->book, j->bday);
}

void TFrameUnallocated::quickeventCodeBtnClick()
{
    const TJobKey k = lastJob;
    TListJob *j = k.IsNone() ? nullptr : JobOfKey(k.book, k.bday);
    if (!j)
        return;
    std::unique_ptr<TQivJob> q = j->CreateQivJob();
    const int day = q && q->timeC > 0 ? DayNumber(q->timeB) : k.bday;
    TDCRequest r("eventcode", QStringLiteral("set"));
    r.Add("book", k.book).Add("bday", day).Add("code", QuickEventCode).Add("name", QuickEventType)
        .Add("msg", QuickEventDescription).Optr();
    const bool sent = r.Send();
    // An explicit refusal is shown; no reply shows nothing.
    const pugi::xml_node s = sent ? r.FirstSection() : pugi::xml_node();
    if (s) {
        const QString status = QString::fromUtf8(s.attribute("STATUS").value()).toUpper();
        if (status == QLatin1String("ERROR") || status == QLatin1String("FAILED"))
            ShowErrorMessage(QString::fromUtf8(s.attribute("ERROR").value()));
    }
    if (parentForm)
        parentForm->ShowJob(k.book, k.bday, true, false);
}

void TFrameUnallocated::UnallocatedPreallocateJob(const SJob &row)
{
    if (row.group || !parentForm || parentForm->selectedDriver <= 0)
        return;
    if (TListJob *j = row.JobOf())
        DCPreallocate(parentForm->selectedDriver, j);
}

void TFrameUnallocated::MouseRelease(Qt::MouseButton button, const QPoint &pos)
{
    const QModelIndex i = JobList->indexAt(pos);
    const int gridRow = i.isValid() ? i.row() + 1 : -1;
    const int id = i.isValid() ? model->ColumnId(i.column()) : -1;
    const SJob *cur = GetCurrentJob();
    if (ControlPanel->isVisible() && cur && !cur->group && id == 11 && gridRow > 0) {
        const TJobKey k = cur->Key();
        for (int n = 0; n < 3; ++n) {
            const QRect r = (*painter.buttons)[size_t(n)];
            TListJob *j = JobOfKey(k.book, k.bday);
            if (!j || r.left() <= 0 || !r.contains(pos) || j->sd[size_t(n + 1)] <= 0)
                continue;
            const int drv = j->sd[size_t(n + 1)];
            if (button == Qt::LeftButton && parentForm)
                parentForm->SelectDriver(drv);
            else if (button == Qt::RightButton)
                DCPreallocate(drv, j);
            return;
        }
    }
    if (button == Qt::RightButton) {
        if (PrefDisableRightClickPreAlloc)
            return;
        if (cur && !cur->group)
            UnallocatedPreallocateJob(*cur);
    }
}

bool TFrameUnallocated::CanStartDrag() const
{
    return ControlPanel->isVisible() && !DespatchBusy && !PrefNoDragDrop && GetCurrentJob() != nullptr;
}

void TFrameUnallocated::StartDrag()
{
    const SJob *cur = GetCurrentJob();
    if (!cur || DespatchBusy || PrefNoDragDrop)
        return;
    auto *d = new TDragDrop;
    d->fromUnalloc = true;
    d->fromBox = false;
    d->fromRow = SelectedRow();
    if (!cur->group)
        d->SetLj(cur->JobOf());
    auto *drag = new QDrag(JobList);
    drag->setMimeData(d);
    drag->exec(Qt::MoveAction | Qt::CopyAction);
}

bool TFrameUnallocated::AcceptsDrop(const QMimeData *data) const
{
    const TDragDrop *d = AsDrag(data);
    return d && !d->fromUnalloc && !d->fromBox;
}

void TFrameUnallocated::DropAt(const QMimeData *data, const QPoint &pos)
{
    const TDragDrop *s = AsDrag(data);
    if (!s || !JobListHandler)
        return;
    TDespatchBusyHold busy;
    if (s->HasLj()) {
        TListJob *j = s->lj(*JobListHandler);
        if (j && j->drno > 0) {
            DCDeallocate(j);
            return;
        }
    }
    auto rowAt = [&]() -> const SJob * {
        const QModelIndex i = JobList->indexAt(pos);
        if (!i.isValid())
            return nullptr;
        const SJob *r = model->RowAt(i.row());
        return r && !r->group ? r : nullptr;
    };
    if (s->fromAsset) {
        if (const SJob *r = rowAt())
            if (TListJob *j = r->JobOf())
                DCAddJobAsset(j, s->asset);
        return;
    }
    if (s->HasLj())
        return;
    if (!s->drv)
        return;
    const SJob *r = rowAt();
    if (!r)
        return;
    const TJobKey k = r->Key();
    const int n = s->drv->drNumber;
    TListJob *j = JobOfKey(k.book, k.bday);
    if (!j)
        return;
    const QPoint at = JobList->mapToGlobal(QPoint(0, JobList->height()));
    if (j->drno == 0) {
        if (PrefAllowMultiDriver && !j->extra[1].str().isEmpty()) {
            int perc = 0;
            bool flag = false;
            const QString text = QString::asprintf("%.4d", n);
            const int answer = AdvancedSplit ? ScreenServices.AdvancedSplitDialog(at, j, perc, flag, text)
                                             : ScreenServices.SplitJobDialog(at, j, perc, flag, text, n);
            // A cancelled split dialog stops the pre-allocation.
            if (answer == 0)
                return;
        }
        if (TListJob *again = JobOfKey(k.book, k.bday))
            DCPreallocate(n, again);
    } else if (j->drno != n && PrefAllowMultiDriver) {
        int perc = 0;
        bool flag = false;
        if (AdvancedSplit)
            ScreenServices.AdvancedSplitDialog(at, j, perc, flag, QString());
        else
            ScreenServices.SplitJobDialog(at, j, perc, flag, QString(), 0);
    }
}

void TFrameUnallocated::SpeedButton2Click()
{
    ShowToolbar(false, false);
    const bool open = OptionsPanel->width() == 0;
    SpeedButton2->setChecked(open);
    const int target = open ? optionsPanelWidth : 0;
    int w = OptionsPanel->width();
    while (w != target) {
        w = open ? std::min(target, w + 40) : std::max(0, w - 40);
        OptionsPanel->setFixedWidth(w);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    if (!open)
        RefreshAdvancedWork();
}

void TFrameUnallocated::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    KeepFrameUsable(this);
    if (ControlPanel && ControlPanel->isVisible())
        ShowToolbar(true, false);
}

// ---------------------------------------------------------------------------
// Export of the shown rows to a spreadsheet

void TFrameUnallocated::BuildExportSheet(TSheetWriter &sheet) const
{
    const TDateTime now = ServerNow();
    const TDateTime shown = FromQDate(DateTimePicker1->date());
    sheet.SetText(1, 1, QStringLiteral("Jobs In Despatch As At ") + TimeStampText(Now()) + QStringLiteral(" For ")
                            + DateTextBlank(shown));
    sheet.SetBold(1, 1);
    sheet.SetSize(1, 1, 12);
    QList<int> items;
    for (int i = 0; i < excelColumns->count(); ++i)
        if (excelColumns->item(i)->checkState() == Qt::Checked)
            items << i;
    // Row 2 is merged from A to J, but never over a dimension caption of
    // row 2 (a merge would hide it): the merge then ends before it.
    int mergeEnd = 10, probe = 1;
    for (int i : items) {
        if ((i == 35 || i == 36) && probe <= mergeEnd) {
            mergeEnd = probe - 1;
            break;
        }
        probe += (i == 35 || i == 36) ? 3 : 1;
    }
    if (mergeEnd >= 2)
        sheet.MergeAcross(2, 1, 2, mergeEnd);
    int col = 1;
    for (int i : items) {
        if (i == 35 || i == 36) {
            sheet.SetText(2, col, i == 35 ? QStringLiteral("Dimensions of first item")
                                          : QStringLiteral("Dimensions of second item"));
            sheet.SetText(3, col, QStringLiteral("X"));
            sheet.SetText(3, col + 1, QStringLiteral("Y"));
            sheet.SetText(3, col + 2, QStringLiteral("Z"));
            col += 3;
        } else {
            sheet.SetText(3, col, ExportItemCaptions()[i]);
            ++col;
        }
    }
    sheet.SetBoldRange(2, 1, 3, 41);
    int row = 4;
    auto writeJob = [&](const TListJob &j, int firstCol, bool allocated) {
        int c = firstCol;
        for (int i : items) {
            if (allocated && i == 0)
                continue;
            if (i > 4 && j.stops.size() < 2)
                break;
            if (i == 35 || i == 36) {
                const double x = i == 35 ? j.cubeX : j.cube2X, y = i == 35 ? j.cubeY : j.cube2Y,
                             z = i == 35 ? j.cubeZ : j.cube2Z;
                sheet.SetNumber(row, c, x);
                sheet.SetNumber(row, c + 1, y);
                sheet.SetNumber(row, c + 2, z);
                c += 3;
            } else {
                sheet.SetText(row, c, ExportItemText(i, j, now));
                ++c;
            }
        }
    };
    for (const SJob &r : unallocatedList) {
        if (r.group)
            continue;
        if (const TListJob *j = r.JobOf()) {
            writeJob(*j, 1, false);
            ++row;
        }
    }
    if (PrefUWExportExcludeDrivers || !JobListHandler)
        return;
    std::vector<const TListJob *> taken;
    const TDateTime today = std::floor(now), day = std::floor(shown);
    for (const auto &j : JobListHandler->_activeJobList) {
        if (!j || j->drno == 0 || j->time_a == 0)
            continue;
        if (!DriverListHandler || !DriverListHandler->GetDriverDetails(j->drno))
            continue;
        const TDateTime ready = std::floor(j->time);
        if (ready == day || (day <= today && ready <= today))
            taken.push_back(j.get());
    }
    std::sort(taken.begin(), taken.end(),
              [](const TListJob *a, const TListJob *b) { return DriverManifestCompare(*a, *b) < 0; });
    // Allocated rows follow the heading's columns: the driver text sits in
    // the "Driver" item's place (column A when ticked).
    const bool driverTicked = items.contains(0);
    for (const TListJob *j : taken) {
        const TdriverDetails *d = DriverListHandler->GetDriverDetails(j->drno);
        const QString text = (d->despno.str() + QLatin1Char(' ') + d->drname.str()).left(46);
        if (driverTicked) {
            sheet.SetText(row, 1, text);
            writeJob(*j, 2, true);
        } else {
            writeJob(*j, 1, true);
        }
        row += 2;
    }
}

void TFrameUnallocated::exportExcelClick()
{
    TSheetWriter sheet;
    BuildExportSheet(sheet);
    const QString path = QDir(GetTempFolder()).filePath(
        QStringLiteral("Unallocated-%1.xlsx").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmsszzz"))));
    QString error;
    if (!sheet.Save(path, &error)) {
        ShowErrorMessage(QStringLiteral("The export could not be written: ") + error);
        return;
    }
    ShellOpenFile(path);
}

// ---------------------------------------------------------------------------

TFrameMade TFrameUnallocated::Make(QWidget *owner)
{
    auto *f = new TFrameUnallocated(owner);
    TFrameMade made{f, {}};
    made.hooks.obj = f;
    made.hooks.pCreate = &TFrameUnallocated::UnallocatedCreate;
    made.hooks.pDestroy = &TFrameUnallocated::UnallocatedDestroy;
    made.hooks.pRefresh = &TFrameUnallocated::UnallocatedRefresh;
    made.hooks.pKeypress = &TFrameUnallocated::UnallocatedKeypress;
    made.hooks.pSelectJob = &TFrameUnallocated::UnallocatedSelectJob;
    made.hooks.pFormMoved = &TFrameUnallocated::UnallocatedFormMoved;
    made.hooks.pAllocateDateChange = &TFrameUnallocated::UnallocatedDateChange;
    return made;
}

void TFrameUnallocated::RegisterFrame()
{
    FrameRegistry.Register(QStringLiteral("unallocated"), &TFrameUnallocated::Make);
}
