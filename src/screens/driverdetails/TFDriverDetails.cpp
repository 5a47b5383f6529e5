/*
 * Runs the driver details window: a panel of facts and commands about one driver beside a stack of
 * pages. ShowDriverDetails reuses the open window through SetDriver, or constructs one, shows it
 * and calls FormShow, which fills the lists and then loads the driver. SetDriver refills the panel
 * from the record in DriverListHandler and leaves reloading completed work to Timer1, where
 * runOption picks the task. Closing runs through closeEvent to FormClose, which saves preferences
 * and size, unhooks the window and schedules its deletion.
 */
#include "screens/driverdetails/TFDriverDetails.h"
#include "platform/WindowShowing.h"

#include "screens/driverdetails/DriverDetailsWidgets.h"
#include "screens/driverdetails/TFDriverFilesPage.h"
#include "screens/driverdetails/TFDriverFullDetails.h"
#include "screens/driverdetails/TFDriverGPSPage.h"
#include "screens/driverdetails/TFDriverHoursPage.h"

#include "commands/DespatchCommands.h"
#include "commands/ScreenServices.h"
#include "core/Format.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/LoginValues.h"
#include "core/Preferences.h"
#include "core/ReferenceLists.h"
#include "core/ShellServices.h"
#include "core/Suburbs.h"
#include "core/TFQivP.h"
#include "core/TextHelpers.h"
#include "core/Themes.h"
#include "core/Trace.h"
#include "core/XmlHelpers.h"
#include "frames/allocated/TFrameAllocated.h"
#include "frames/joblist/ElidedLabel.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "model/TdriverDetails.h"
#include "platform/InputPrompt.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"
#include "screens/common/TDialogFields.h"
#include "screens/notes/TFNote.h"
#include "screens/preferences/PrefFields.h"
#include "shell/TFQivDespatch.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDrag>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

QPointer<TFDriverDetails> FDriverDetails;

namespace {

using DriverDetailsWidgets::Button;
using DriverDetailsWidgets::ReportView;

// The driver asked for while the window is still being made. ShowDriverDetails sets it, and
// FormShow takes it and puts it back to 0, which means that none is waiting.
int pendingDriver = 0;
// The remembered size when there is no main window to keep it.
int rememberedWidth = -1, rememberedHeight = -1;

// Returns a reference, so the same call reads the size when the window opens and stores it when
// the window closes. A negative value means that no size is remembered, and the window then keeps
// the one it was built with.
int &RememberedWidth() { return FQivDespatch ? FQivDespatch->detailsWidth : rememberedWidth; }
int &RememberedHeight() { return FQivDespatch ? FQivDespatch->detailsHeight : rememberedHeight; }

// The texts are compared with the driver's stored colour, so renaming one breaks the match for
// drivers who have it. "- none -" must stay first, because SetDriver picks index 0 for a driver
// without a colour.
const char *const MapColours[] = {"- none -", "White", "Yellow", "Blue", "Magenta", "Cyan", "Orange", "Pink"};
const char *const NewMapColours[] = {"Maroon", "Pale Green", "Olive", "Steel Blue", "Coral", "Brown", "Teal", "Tomato"};

// A value beside its caption in the fixed-width panel: a long one (the
// compliance codes, an e-mail address) ends in an ellipsis where it is cut,
// and shows whole in its tooltip.
QLabel *ValueLabel(QWidget *parent, const char *name)
{
    auto *l = new TElidedLabel(parent);
    l->SetWholeInToolTip(true);
    l->setObjectName(QLatin1String(name));
    // ClearPanel finds the value labels by this property and blanks them. A caption lacks it and
    // so keeps its text; a value label made without it would still show the previous driver's
    // data.
    l->setProperty(ElidesTextProperty, true);
    l->setMinimumWidth(10);
    return l;
}

QToolButton *SmallButton(QWidget *parent, const char *name, const QString &hint, const QString &text)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    b->setText(text);
    b->setAutoRaise(true);
    return b;
}


} // namespace

// ---------------------------------------------------------------------------
// Creation

TFDriverDetails::TFDriverDetails(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FDriverDetails"));
    setWindowTitle(QStringLiteral("Driver Details"));
    // Closing does not delete the window by itself: FormClose has work to do first and then calls
    // deleteLater.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(1207, 805);
    // Stays false while the constructor sets controls, and turns true once the preferences are
    // read and the allocated list has been set up.
    processEvents = false;
    busy = false;

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    BuildPanel();
    outer->addWidget(Panel1);
    auto *right = new QWidget(this);
    right->setObjectName(QStringLiteral("RightSide"));
    auto *rl = new QVBoxLayout(right);
    rl->setContentsMargins(4, 4, 4, 4);
    outer->addWidget(right, 1);
    // Must come before the loop below, which needs the page buttons, and before the preference
    // defaults, which need the controls and lists made on the pages.
    BuildPages();
    auto *bar = new QHBoxLayout;
    bar->setSpacing(2);
    for (QToolButton *b : pageButtons)
        if (b)
            bar->addWidget(b);
    bar->addStretch(1);
    rl->addLayout(bar);
    rl->addWidget(PageControl1, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    Button1 = Button(right, "Button1", QStringLiteral("Close"));
    bottom->addWidget(Button1);
    rl->addLayout(bottom);
    connect(Button1, &QPushButton::clicked, this, &QWidget::close);

    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(10);
    connect(Timer1, &QTimer::timeout, this, &TFDriverDetails::Timer1Timer);

    ApplyTheme(this);
    // Preference defaults, then the despatcher's own.
    for (TColourBox *b : {compWorkBGColour, compWorktextColour, messageHistBGColour, MessageHistTextColour})
        b->setColour(clNone);
    // The lists' own font sizes serve as defaults, so a despatcher without a saved size sees no
    // change. ReadPreferences runs afterwards and replaces only the values it finds.
    CompWorkTextSize->setValue(CompletedJobList->font().pointSize());
    MessageHistTextSize->setValue(HistView->font().pointSize());
    LocationsExportCSV->setChecked(false);
    locationsExportIncludeDistanceCalc->setChecked(false);
    viewChecklistBtn->setVisible(ViewChecklistBtn);
    ReadPreferences();
    // Applied explicitly as well as through the change signals: a control that is set to the value
    // it already holds sends no signal, so unchanged defaults would otherwise never reach the
    // lists.
    ApplyCompletedLook();
    ApplyMessageLook();
    PalletSpacesCaption->setVisible(PrefShowDriverPalletSpaces);
    DriverPalletSpaces->setVisible(PrefShowDriverPalletSpaces);
    SpeedButton8->setVisible(PrefShowDriverPalletSpaces);
    const bool vorta = ClientCode.compare(QLatin1String("vorta"), Qt::CaseInsensitive) == 0;
    // Exactly one of the two panels is put on view. SetDriver fills the labels of both regardless,
    // and later reads the hidden state of Panel10 to decide whether the equipment list is filled.
    Panel10->setVisible(vorta);
    PanelMiddle->setVisible(!vorta);

    // The allocated list of the Active Jobs page.
    TFrameMade made = TFrameAllocated::Make(PageControl1->widget(pgActive));
    globalAllocated = qobject_cast<TFrameAllocated *>(made.frame);
    // The active page was built with an empty layout for this frame, so BuildPages has to have run
    // already.
    PageControl1->widget(pgActive)->layout()->addWidget(globalAllocated);
    if (!DataTermLabel.isEmpty())
        dataTerminalCaption->setText(DataTermLabel + QStringLiteral(" :"));
    // The frame is driven through its hooks rather than by direct calls. They are copied into
    // callback here, and the key filter, moveEvent and FormClose test a hook before calling it.
    callback = TCallbackRegister();
    callback.obj = globalAllocated;
    callback.pCreate = made.hooks.pCreate;
    callback.pDestroy = made.hooks.pDestroy;
    callback.pKeypress = made.hooks.pKeypress;
    callback.pSelectDriver = made.hooks.pSelectDriver;
    callback.pFormMoved = made.hooks.pFormMoved;
    if (callback.pCreate)
        callback.pCreate(this, globalAllocated);
    globalAllocated->ShowAllDrivers->setChecked(false);
    // Called by hand because setChecked does not emit clicked.
    globalAllocated->ShowAllDriversClick();
    processEvents = true;
    // The extra colours go after the standard ones, which keeps "- none -" at index 0. They have
    // to be in the box before SetDriver looks for the driver's stored colour.
    if (UseNewMapIcons)
        for (const char *c : NewMapColours)
            mapOverrideColour->addItem(QLatin1String(c));

    // Made before the pages, since they receive this window as their host and can ask it for
    // Fields().
    fields = new TDialogFields(this);
    fields->setCancelButton(Button1);
    hoursPage = new TFDriverHoursPage(this);
    // Puts the real page in the place of the empty one and shows its button. The button is
    // connected only now because its handler belongs to the page.
    SetPageWidget(pgHours, hoursPage);
    connect(pageButtons[pgHours], &QToolButton::clicked, hoursPage, &TFDriverHoursPage::LMDSpeedButton6Click);
    gpsPage = new TFDriverGPSPage(this);
    SetPageWidget(pgGPS, gpsPage);
    connect(pageButtons[pgGPS], &QToolButton::clicked, gpsPage, &TFDriverGPSPage::LMDSpeedButton5Click);
    filesPage = new TFDriverFilesPage(this);
    SetPageWidget(pgFiles, filesPage);
    // Has to follow SetPageWidget, which shows the page's button without a condition; in the other
    // order a switched-off DriverFiles would have no effect.
    pageButtons[pgFiles]->setVisible(DriverFiles);
    connect(pageButtons[pgFiles], &QToolButton::clicked, filesPage, &TFDriverFilesPage::btnDriverFilesClick);
    // The pages made after the window took the theme take it too.
    for (QWidget *page : std::initializer_list<QWidget *>{hoursPage, gpsPage, filesPage})
        ApplyTheme(page);
    // The filter sits on the application so that keys reach the allocated list whichever control
    // has the focus. The destructor takes it off again.
    qApp->installEventFilter(this);
    Timer1->start();
}

TFDriverDetails::~TFDriverDetails()
{
    if (qApp)
        qApp->removeEventFilter(this);
    // The registration carries a plain pointer to this window, so it must not outlive it.
    // FormClose removes it too; this call covers a window that is destroyed without being closed.
    if (JobListHandler)
        JobListHandler->RemoveCompletedJobListHandler(&TFDriverDetails::CompletedListEvent, this);
}

void TFDriverDetails::BuildPanel()
{
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedWidth(250);
    auto *v = new QVBoxLayout(Panel1);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(2);
    auto *head = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Driver Details"), Panel1);
    title->setObjectName(QStringLiteral("DriverDetailsHeading"));
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    head->addWidget(title, 1);
    BtnCompleteInfo = new QPushButton(QStringLiteral("..."), Panel1);
    BtnCompleteInfo->setObjectName(QStringLiteral("BtnCompleteInfo"));
    BtnCompleteInfo->setToolTip(QStringLiteral("Show Complete Drivers Details"));
    BtnCompleteInfo->setFixedWidth(32);
    head->addWidget(BtnCompleteInfo);
    v->addLayout(head);

    QGridLayout *grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(1);
    grid->setColumnStretch(2, 1);
    int row = 0;
    // The helpers below capture grid and row by reference, so they write to whichever grid is
    // current. caption leaves row where it is, letting the caller put a value beside it; line and
    // section move on to the next row.
    auto caption = [&](const QString &text) {
        auto *l = new QLabel(text, Panel1);
        grid->addWidget(l, row, 0, 1, 2);
        return l;
    };
    // value is a reference to the member pointer, so the call both creates the label and stores it
    // in its field. An optional extra button shares the value's cell, to the left of it.
    auto line = [&](const QString &text, QLabel *&value, const char *name, QWidget *extra = nullptr) {
        QLabel *c = caption(text);
        value = ValueLabel(Panel1, name);
        if (extra) {
            auto *h = new QHBoxLayout;
            h->setSpacing(0);
            h->addWidget(extra);
            h->addWidget(value, 1);
            grid->addLayout(h, row, 2);
        } else {
            grid->addWidget(value, row, 2);
        }
        ++row;
        return c;
    };
    auto section = [&](const QString &text) {
        auto *l = new QLabel(text, Panel1);
        QFont bf = l->font();
        bf.setBold(true);
        l->setFont(bf);
        grid->addWidget(l, row++, 0, 1, 3);
        return l;
    };
    DespatchNumberCaption = line(QStringLiteral("Despatch No :"), DespatchNumber, "DespatchNumber");
    line(QStringLiteral("Driver Number :"), DriverNumber, "DriverNumber");
    line(QStringLiteral("Driver Name :"), DriverName, "DriverName");
    DriverPayCaption = line(QStringLiteral("Pay for today :"), DriverPay, "DriverPay");
    line(QStringLiteral("Consecutive Days :"), consecutiveDays, "consecutiveDays");
    line(QStringLiteral("Compliance :"), ComplianceInfo, "ComplianceInfo");
    v->addLayout(grid);
    // The contact, vehicle and driver sections: the alternative panel takes
    // their place for one client.
    PanelMiddle = new QWidget(Panel1);
    PanelMiddle->setObjectName(QStringLiteral("PanelMiddle"));
    // Pointing grid at the new layout and setting row to 0 sends the following lines into
    // PanelMiddle. Its layout takes over the widgets created with Panel1 as parent, so hiding
    // PanelMiddle hides them as well.
    grid = new QGridLayout(PanelMiddle);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(1);
    grid->setColumnStretch(2, 1);
    row = 0;
    section(QStringLiteral("Driver Contact Info"));
    btnCopyMobile = SmallButton(Panel1, "btnCopyMobile", QStringLiteral("Copy Mobile to Clipboard"), QStringLiteral("C"));
    btnSMS = SmallButton(Panel1, "btnSMS", QStringLiteral("SMS Driver"), QStringLiteral("S"));
    {
        QLabel *c = caption(QStringLiteral("Mobile :"));
        Q_UNUSED(c);
        DriverMobile = ValueLabel(Panel1, "DriverMobile");
        auto *h = new QHBoxLayout;
        h->setSpacing(0);
        h->addWidget(btnCopyMobile);
        h->addWidget(btnSMS);
        h->addWidget(DriverMobile, 1);
        grid->addLayout(h, row++, 2);
    }
    btnCopyPhone = SmallButton(Panel1, "btnCopyPhone", QStringLiteral("Copy Phone to Clipboard"), QStringLiteral("C"));
    line(QStringLiteral("Phone :"), DriverPhone, "DriverPhone", btnCopyPhone);
    line(QStringLiteral("E-Mail :"), DriverEmail, "DriverEmail");
    line(QStringLiteral("Address :"), DriverAddress, "DriverAddress");
    VehicleDetailsLabel = section(QStringLiteral("Vehicle Details"));
    line(QStringLiteral("Vehicle Make :"), DriverMake, "DriverMake");
    line(QStringLiteral("Vehicle Model :"), DriverModel, "DriverModel");
    line(QStringLiteral("Vehicle Year :"), DriverYear, "DriverYear");
    line(QStringLiteral("Rego Number :"), DriverRego, "DriverRego");
    line(QStringLiteral("Equipment :"), DriverEquipment, "DriverEquipment");
    dataTerminalCaption = line(QStringLiteral("Data Terminal :"), dataTerminal, "dataTerminal");
    line(QStringLiteral("Comms :"), DriverComms, "DriverComms");
    line(QStringLiteral("GVM / Tare :"), DriverGVMTare, "DriverGVMTare");
    line(QStringLiteral("Payload :"), DriverPayload, "DriverPayload");
    line(QStringLiteral("Volume :"), DriverVolume, "DriverVolume");
    line(QStringLiteral("Tray Size :"), DriverTraySize, "DriverTraySize");
    SpeedButton8 = SmallButton(Panel1, "SpeedButton8", QStringLiteral("Change Pallet Spaces"), QStringLiteral("E"));
    PalletSpacesCaption = line(QStringLiteral("Pallet Spaces :"), DriverPalletSpaces, "DriverPalletSpaces", SpeedButton8);
    section(QStringLiteral("Driver Info"));
    line(QStringLiteral("Business Name :"), DriverBusiness, "DriverBusiness");
    line(QStringLiteral("Started :"), DriverStarted, "DriverStarted");
    line(QStringLiteral("Finished :"), DriverFinished, "DriverFinished");
    line(QStringLiteral("Comment :"), DriverComment, "DriverComment");
    DriverComment->hide();
    line(QStringLiteral("Starting Suburb :"), DriverStartingSuburb, "DriverStartingSuburb");
    v->addWidget(PanelMiddle);

    // Has to run before the connections below, because it creates btnSMS_vorta.
    BuildAlternativePanel();
    v->addWidget(Panel10);

    auto *eq = new QHBoxLayout;
    equipmentlist = ReportView(Panel1, "equipmentlist", {QStringLiteral("Equipment")});
    equipmentlist->setMinimumHeight(60);
    eq->addWidget(equipmentlist, 1);
    auto *eqButtons = new QVBoxLayout;
    editSaveEquipment = SmallButton(Panel1, "editSaveEquipment", QStringLiteral("Edit Equipment"), QStringLiteral("Edit"));
    CancelEditEquipment = SmallButton(Panel1, "CancelEditEquipment", QStringLiteral("Cancel equipment edit."),
                                      QStringLiteral("X"));
    CancelEditEquipment->hide();
    eqButtons->addWidget(editSaveEquipment);
    eqButtons->addWidget(CancelEditEquipment);
    eqButtons->addStretch(1);
    eq->addLayout(eqButtons);
    v->addLayout(eq, 1);

    auto *buttons = new QGridLayout;
    buttons->setSpacing(2);
    btnAddDriverNote = Button(Panel1, "btnAddDriverNote", QStringLiteral("Driver Note"));
    Button9 = Button(Panel1, "Button9", QStringLiteral("Head to Sub"));
    Button4 = Button(Panel1, "Button4", QStringLiteral("Clear Sub"));
    Button5 = Button(Panel1, "Button5", QStringLiteral("Holding Sub"));
    Button3 = Button(Panel1, "Button3", QStringLiteral("Message"));
    LoggOnOff = Button(Panel1, "LoggOnOff", QStringLiteral("Log On"));
    Button11 = Button(Panel1, "Button11", QStringLiteral("Query PDA"));
    QPushButton *all[] = {btnAddDriverNote, Button9, Button4, Button5, Button3, LoggOnOff, Button11};
    // Three buttons to a row: index 4 lands in row 1, column 1, and index 6, the last, stands
    // alone at the start of row 2. The bound of 7 must change together with the array.
    for (int i = 0; i < 7; ++i)
        buttons->addWidget(all[i], i / 3, i % 3);
    v->addLayout(buttons);
    auto *combos = new QGridLayout;
    combos->setSpacing(2);
    combos->addWidget(new QLabel(QStringLiteral("Override Map Clr :"), Panel1), 0, 0);
    mapOverrideColour = new QComboBox(Panel1);
    mapOverrideColour->setObjectName(QStringLiteral("mapOverrideColour"));
    for (const char *c : MapColours)
        mapOverrideColour->addItem(QLatin1String(c));
    combos->addWidget(mapOverrideColour, 0, 1);
    // The vehicle type sits under its caption, across the panel: a type's
    // description ("Four tonne truck with tailgate") shows whole.
    combos->addWidget(new QLabel(QStringLiteral("Vehicle Type :"), Panel1), 1, 0, 1, 2);
    VehicleType = new QComboBox(Panel1);
    VehicleType->setObjectName(QStringLiteral("VehicleType"));
    combos->addWidget(VehicleType, 2, 0, 1, 2);
    combos->setColumnStretch(1, 1);
    v->addLayout(combos);

    // The handlers read currentDriver and the labels at the moment of the click, so they need no
    // reconnecting when the window moves on to another driver.
    connect(BtnCompleteInfo, &QPushButton::clicked, this, [this] {
        ShowDriverFullDetails(currentDriver);
    });
    connect(btnCopyMobile, &QToolButton::clicked, this, [this] { CopyWithoutBlanks(DriverMobile->text()); });
    connect(btnCopyPhone, &QToolButton::clicked, this, [this] { CopyWithoutBlanks(DriverPhone->text()); });
    // Shared by the SMS buttons of both panels. It can read DriverMobile in either case because
    // SetDriver writes the same number to both mobile labels.
    const auto sms = [this] {
        ScreenServices.SendSmsDialog(currentDriver, DriverMobile->text(), QString(),
                                     QStringLiteral("SMS Driver ") + DriverName->text(), 0, 0);
    };
    connect(btnSMS, &QToolButton::clicked, this, sms);
    connect(btnSMS_vorta, &QToolButton::clicked, this, sms);
    connect(Button3, &QPushButton::clicked, this, [this] {
        // An exception is stopped here because Qt does not support one passing out of a slot
        // through its event loop.
        try {
            ScreenServices.ShowMessageDriver(currentDriver, QString(), 0);
        } catch (...) {
        }
    });
    connect(Button4, &QPushButton::clicked, this, [this] {
        // The suburb calls get a screen position at the "Vehicle Details" caption, worked out at
        // the click because the window may have moved.
        const QPoint p = VehicleDetailsPoint();
        ScreenServices.SetDriverClearSuburb(currentDriver, p.x(), p.y());
    });
    connect(Button5, &QPushButton::clicked, this, [this] {
        const QPoint p = VehicleDetailsPoint();
        ScreenServices.SetDriverHoldSuburb(currentDriver, p.x(), p.y());
    });
    connect(Button9, &QPushButton::clicked, this, [this] {
        const QPoint p = VehicleDetailsPoint();
        ScreenServices.SetDriverHeadingSuburb(currentDriver, p.x(), p.y());
    });
    connect(btnAddDriverNote, &QPushButton::clicked, this, &TFDriverDetails::btnAddDriverNoteClick);
    connect(SpeedButton8, &QToolButton::clicked, this, &TFDriverDetails::SpeedButton8Click);
    connect(Button11, &QPushButton::clicked, this, &TFDriverDetails::Button11Click);
    connect(LoggOnOff, &QPushButton::clicked, this, &TFDriverDetails::LoggOnOffClick);
    connect(editSaveEquipment, &QToolButton::clicked, this, &TFDriverDetails::editSaveEquipmentClick);
    connect(CancelEditEquipment, &QToolButton::clicked, this, &TFDriverDetails::CancelEditEquipmentClick);
    // Only the despatcher's own choice acts: a selection made by SetDriver sends nothing.
    connect(mapOverrideColour, &QComboBox::activated, this, &TFDriverDetails::mapOverrideColourActivated);
    connect(VehicleType, &QComboBox::activated, this, &TFDriverDetails::VehicleTypeActivated);
}

void TFDriverDetails::BuildAlternativePanel()
{
    Panel10 = new QWidget(Panel1);
    Panel10->setObjectName(QStringLiteral("Panel10"));
    auto *grid = new QGridLayout(Panel10);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(1);
    grid->setColumnStretch(1, 1);
    int row = 0;
    // Separate helpers from those in BuildPanel: these have Panel10 as parent and use two columns,
    // with the caption in column 0 and the value in column 1.
    auto section = [&](const QString &text) {
        auto *l = new QLabel(text, Panel10);
        QFont bf = l->font();
        bf.setBold(true);
        l->setFont(bf);
        grid->addWidget(l, row++, 0, 1, 2);
    };
    auto line = [&](const QString &text, QLabel *&value, const char *name) {
        grid->addWidget(new QLabel(text, Panel10), row, 0);
        value = ValueLabel(Panel10, name);
        grid->addWidget(value, row++, 1);
    };
    section(QStringLiteral("Driver Contact Info"));
    line(QStringLiteral("Mobile :"), DriverMobile_vorta, "DriverMobile_vorta");
    btnSMS_vorta = SmallButton(Panel10, "btnSMS_vorta", QStringLiteral("SMS Driver"), QStringLiteral("S"));
    // line has already moved row on, so row - 1 is the mobile number's row. The button goes into a
    // third column beside it.
    grid->addWidget(btnSMS_vorta, row - 1, 2);
    section(QStringLiteral("Vehicle Details"));
    line(QStringLiteral("Vehicle Make :"), DriverMake_vorta, "DriverMake_vorta");
    line(QStringLiteral("Vehicle Model :"), DriverModel_vorta, "DriverModel_vorta");
    line(QStringLiteral("Vehicle Year :"), DriverYear_vorta, "DriverYear_vorta");
    line(QStringLiteral("Rego Number :"), DriverRego_vorta, "DriverRego_vorta");
    line(QStringLiteral("Rego Expiry :"), DriverRegoExpiry_vorta, "DriverRegoExpiry_vorta");
    line(QStringLiteral("GVM / Tare :"), DriverGVMTare_vorta, "DriverGVMTare_vorta");
    line(QStringLiteral("Payload :"), DriverPayload_vorta, "DriverPayload_vorta");
    line(QStringLiteral("Dims :"), DriverDims_vorta, "DriverDims_vorta");
    line(QStringLiteral("PLT Sp :"), DriverPLTSp_vorta, "DriverPLTSp_vorta");
    line(QStringLiteral("Comment :"), DriverComment_vorta, "DriverComment_vorta");
    line(QStringLiteral("Bearers :"), Driverbearers_vorta, "Driverbearers_vorta");
    line(QStringLiteral("Load Binders :"), DriverLoadBinders_vorta, "DriverLoadBinders_vorta");
    line(QStringLiteral("Angles :"), DriverAngles_vorta, "DriverAngles_vorta");
    line(QStringLiteral("Tailgate :"), DriverTailgate_vorta, "DriverTailgate_vorta");
    line(QStringLiteral("Starting Suburb :"), DriverStartingSuburb_vorta, "DriverStartingSuburb_vorta");
    section(QStringLiteral("Driver Driver Info"));
    line(QStringLiteral("Business Name :"), DriverBusinessName_vorta, "DriverBusinessName_vorta");
    line(QStringLiteral("Started :"), DriverStarted_vorta, "DriverStarted_vorta");
    line(QStringLiteral("Finished :"), DriverFinished_vorta, "DriverFinished_vorta");
    // Hidden until the constructor has compared the client code and chosen between this panel and
    // PanelMiddle.
    Panel10->hide();
}

void TFDriverDetails::BuildPages()
{
    PageControl1 = new QStackedWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    tabButtons = new QButtonGroup(this);
    tabButtons->setExclusive(true);
    // Captions, object names, buttons and stacked pages share one index, the TPage value. A new
    // page needs its entry at the same position in both arrays and its addWidget call in the same
    // order, or buttons will open the wrong page.
    const char *const captions[pgCount] = {"&Active Jobs", "&Completed Work", "&Work Order", "&Message History",
                                           "&GPS History", "Check &Paperwork", "Driver &Hours", "Driver Files",
                                           "Preferences"};
    const char *const names[pgCount] = {"LMDSpeedButton1", "SpeedButton6", "SpeedButton7", "LMDSpeedButton4",
                                        "btnGPSHistory", "btnCheckPaperwork", "btnDriverHours", "btnDriverFiles",
                                        "SpeedButton9"};
    for (int i = 0; i < pgCount; ++i) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(names[i]));
        b->setText(QString::fromLatin1(captions[i]));
        b->setCheckable(true);
        b->setAutoRaise(false);
        tabButtons->addButton(b, i);
        pageButtons[i] = b;
    }
    pageButtons[pgPreferences]->setToolTip(QStringLiteral("Driver Details Preferences"));
    auto *active = new QWidget(PageControl1);
    active->setObjectName(QStringLiteral("TabSheet1"));
    // The layout stays empty here; the constructor adds the allocated list to it later.
    auto *al = new QVBoxLayout(active);
    al->setContentsMargins(0, 0, 0, 0);
    PageControl1->addWidget(active);
    PageControl1->addWidget(BuildCompletedPage());
    PageControl1->addWidget(BuildWorkOrderPage());
    PageControl1->addWidget(BuildMessagePage());
    // The GPS history, driver hours and driver files pages come later: their
    // places hold empty pages and their buttons stay hidden.
    for (int page : {int(pgGPS), int(pgPaperwork), int(pgHours), int(pgFiles)}) {
        // The paperwork page is built inside this loop because its index, 5, lies between GPS at 4
        // and hours at 6. Adding it before or after the loop would shift the neighbouring pages.
        if (page == pgPaperwork) {
            PageControl1->addWidget(BuildPaperworkPage());
            continue;
        }
        auto *empty = new QWidget(PageControl1);
        empty->setObjectName(QStringLiteral("EmptyPage%1").arg(page));
        PageControl1->addWidget(empty);
        pageButtons[page]->hide();
    }
    PageControl1->addWidget(BuildPreferencesPage());

    // The buttons for GPS, hours and files are missing here on purpose: the constructor connects
    // them once their pages exist.
    connect(pageButtons[pgActive], &QToolButton::clicked, this, [this] { ShowPage(pgActive); });
    connect(pageButtons[pgCompleted], &QToolButton::clicked, this, &TFDriverDetails::SpeedButton6Click);
    connect(pageButtons[pgWorkOrder], &QToolButton::clicked, this, &TFDriverDetails::SpeedButton7Click);
    connect(pageButtons[pgMessages], &QToolButton::clicked, this, &TFDriverDetails::LMDSpeedButton4Click);
    connect(pageButtons[pgPaperwork], &QToolButton::clicked, this, &TFDriverDetails::btnCheckPaperworkClick);
    connect(pageButtons[pgPreferences], &QToolButton::clicked, this, [this] { ShowPage(pgPreferences); });
}

void TFDriverDetails::SetPageWidget(int page, QWidget *w)
{
    if (page < 0 || page >= pgCount || !w)
        return;
    QWidget *old = PageControl1->widget(page);
    // Inserting first pushes the old page one place up, and removing it brings the later pages
    // back to their index. For page 6, the new page takes 6, the old one moves to 7 and the files
    // page to 8; after the removal files is at 7 again.
    PageControl1->insertWidget(page, w);
    if (old) {
        PageControl1->removeWidget(old);
        // removeWidget only takes the page out of the stack and leaves it alive, so it is deleted
        // separately.
        old->deleteLater();
    }
    pageButtons[page]->show();
}

void TFDriverDetails::ShowPage(int page)
{
    if (page < 0 || page >= pgCount)
        return;
    PageControl1->setCurrentIndex(page);
    // The button group is exclusive, so checking this button releases the previous one. setChecked
    // does not emit clicked, so a page's click handler can call ShowPage without starting itself
    // again.
    pageButtons[page]->setChecked(true);
}

int TFDriverDetails::ActivePage() const { return PageControl1->currentIndex(); }

TFQivP *TFDriverDetails::Link() const { return FQivPDriver; }

QString TFDriverDetails::DriverNumberText() const { return DriverNumber->text(); }

QString TFDriverDetails::DespatchNumberText() const { return DespatchNumber->text(); }

QString TFDriverDetails::DriverNameText() const { return DriverName->text(); }

void TFDriverDetails::SetCloseEnabled(bool enabled) { Button1->setEnabled(enabled); }

void TFDriverDetails::ResetHoursSoon()
{
    // The option must be set before the timer fires. There is one timer and one option, so a
    // second request within the 10 ms replaces the first and restarts the wait.
    runOption = 1;
    Timer1->start();
}

bool TFDriverDetails::ExportLocationsAsCsv() const { return LocationsExportCSV->isChecked(); }

bool TFDriverDetails::ExportWithDistances() const { return locationsExportIncludeDistanceCalc->isChecked(); }

QPoint TFDriverDetails::VehicleDetailsPoint() const { return VehicleDetailsLabel->mapToGlobal(QPoint(0, 0)); }

void TFDriverDetails::CopyWithoutBlanks(const QString &text)
{
    QString t = text;
    // Phone numbers are shown in groups; "12 345" is copied as "12345". Only the blank character
    // is removed, and brackets or dashes stay.
    t.remove(QLatin1Char(' '));
    QApplication::clipboard()->setText(t);
}

// ---------------------------------------------------------------------------
// Showing a driver

void TFDriverDetails::ClearPanel()
{
    // The search goes through nested children, so it reaches the value labels in PanelMiddle and
    // in Panel10, including the one that is hidden.
    for (QLabel *l : Panel1->findChildren<QLabel *>()) {
        if (l->property(ElidesTextProperty).toBool())
            l->clear();
    }
    equipmentlist->clear();
    // Stands until SetDriver has found a record, so it stays on view for a number that
    // DriverListHandler does not know.
    DriverName->setText(QStringLiteral("Unknown Driver"));
    // Index -1 leaves the box without a selection, so the previous driver's choice cannot be taken
    // for this one's.
    mapOverrideColour->setCurrentIndex(-1);
    VehicleType->setCurrentIndex(-1);
    DriverPayCaption->setVisible(PrefShowDriverPay);
    DriverPay->setVisible(PrefShowDriverPay);
    currentBasis.clear();
    currentHourly = 0;
}

void TFDriverDetails::SetDriver(int drno)
{
    // Stored before anything else, since the handlers and FillEquipment look the driver up by this
    // number. If there is no record, the method ends with an otherwise blank panel and does not
    // load the job list.
    currentDriver = drno;
    ClearPanel();
    // Padded to four digits: driver 42 reads "0042". DriverNumberText hands the pages this padded
    // text.
    DriverNumber->setText(Format("%.4d", drno));
    TdriverDetails *d = DriverListHandler ? DriverListHandler->GetDriverDetails(drno) : nullptr;
    if (!d)
        return;
    // A state of -1 turns the button off. State 4 offers "Log On", and the remaining states offer
    // "Log Off", so the caption names the action and not the present state.
    if (d->drloggedon == -1) {
        LoggOnOff->setText(QStringLiteral("Log On"));
        LoggOnOff->setEnabled(false);
    } else {
        LoggOnOff->setEnabled(true);
        LoggOnOff->setText(d->drloggedon == 4 ? QStringLiteral("Log On") : QStringLiteral("Log Off"));
    }
    // The derived texts are worked out once, while the record is certainly there. t is a copy of
    // its own and is still used at the end, after the job list has loaded and d may have gone.
    const TDriverPanelText t = DriverPanelText(*d);
    DespatchNumber->setText(t.despatchNumber);
    DespatchNumber->setVisible(t.showDespatchNumber);
    DespatchNumberCaption->setVisible(t.showDespatchNumber);
    DriverName->setText(d->drname);
    consecutiveDays->setText(QString::number(d->drDaysWorked));
    const QString mobile = FormatPhoneNumber(d->drmobile, true);
    DriverMobile->setText(mobile);
    DriverMobile_vorta->setText(mobile);
    DriverPhone->setText(FormatPhoneNumber(d->drphone, false));
    DriverEmail->setText(d->dremail);
    // Each entry names the label in the usual panel, its twin in the alternative panel and the
    // shared text. The fields are wrapped in QString because a braced list needs elements of one
    // type.
    for (auto [a, b, v] : {std::tuple{DriverMake, DriverMake_vorta, QString(d->drmake)},
                           std::tuple{DriverModel, DriverModel_vorta, QString(d->drmodel)},
                           std::tuple{DriverYear, DriverYear_vorta, QString(d->dryear)},
                           std::tuple{DriverRego, DriverRego_vorta, QString(d->drrego)},
                           std::tuple{DriverBusiness, DriverBusinessName_vorta, QString(d->drbname)},
                           std::tuple{DriverComment, DriverComment_vorta, d->drComment},
                           std::tuple{DriverPayload, DriverPayload_vorta, t.payload},
                           std::tuple{DriverGVMTare, DriverGVMTare_vorta, t.gvmTare},
                           std::tuple{DriverStarted, DriverStarted_vorta, t.started},
                           std::tuple{DriverFinished, DriverFinished_vorta, t.finished}}) {
        a->setText(v);
        b->setText(v);
    }
    DriverEquipment->setText(d->drequip);
    dataTerminal->setText(d->drmob);
    DriverComms->setText(d->drcomm);
    DriverAddress->setText(d->drAddress);
    DriverPay->setText(Format("%m", d->drPay));
    ComplianceInfo->setText(d->ShowComplianceInfo());
    DriverVolume->setText(t.volume);
    DriverTraySize->setText(t.traySize);
    const QString starting = GetSuburbNamePostcode(GetCompanyIndex(d->drcompany), d->drloginsub);
    DriverStartingSuburb->setText(starting);
    DriverStartingSuburb_vorta->setText(starting);
    DriverRegoExpiry_vorta->setText(t.regoExpiry);
    DriverDims_vorta->setText(d->drDims);
    DriverPLTSp_vorta->setText(d->drPLTSp);
    Driverbearers_vorta->setText(d->drBearers);
    DriverLoadBinders_vorta->setText(d->drLoadBinders);
    DriverAngles_vorta->setText(d->drAngles);
    DriverTailgate_vorta->setText(d->drTailGate);
    currentBasis = d->payBasis;
    currentHourly = d->payQty;
    // A newly shown driver starts on today's dockets and not on the day last picked for the
    // previous driver.
    SetDocketDay(ToQDate(Now()));
    const QString colour = QString(d->droverridecolour).trimmed();
    // No stored colour selects "- none -". A colour that is not in the box leaves it without a
    // selection, so an unknown value is not presented as none. The comparison ignores case.
    if (colour.isEmpty()) {
        mapOverrideColour->setCurrentIndex(0);
    } else {
        mapOverrideColour->setCurrentIndex(-1);
        for (int i = 0; i < mapOverrideColour->count(); ++i)
            if (mapOverrideColour->itemText(i).compare(colour, Qt::CaseInsensitive) == 0) {
                mapOverrideColour->setCurrentIndex(i);
                break;
            }
    }
    const QString vclass = QString(d->drclass).trimmed();
    VehicleType->setCurrentIndex(-1);
    if (!vclass.isEmpty())
        for (int i = 0; i < VehicleTypeList.count() && i < VehicleType->count(); ++i)
            if (QString(VehicleTypeList.object(i)->code).compare(QString(d->drclass), Qt::CaseInsensitive) == 0) {
                VehicleType->setCurrentIndex(i);
                break;
            }
    LoadActiveWork();
    // The driver may have gone while the active list loaded.
    d = DriverListHandler ? DriverListHandler->GetDriverDetails(drno) : nullptr;
    // The completed page stays open and is reloaded by the timer, after this call has returned to
    // the event loop. Any other page still holds the previous driver's data, so the window goes
    // back to the active jobs.
    const int page = ActivePage();
    if (page == pgCompleted) {
        runOption = 2;
        Timer1->start();
    } else if (page != pgActive) {
        ShowPage(pgActive);
    }
    DriverPalletSpaces->setText(t.palletSpaces);
    // isHidden asks about the panel's own setting. isVisible would also be false while the window
    // itself is not yet shown, and would give the wrong answer then.
    if (Panel10->isHidden())
        FillEquipment();
}

void TFDriverDetails::FillEquipment()
{
    equipmentlist->clear();
    // Fetched afresh instead of taking a pointer from SetDriver, because the record may have gone
    // since.
    TdriverDetails *d = DriverListHandler ? DriverListHandler->GetDriverDetails(currentDriver) : nullptr;
    if (!d)
        return;
    for (const auto &e : d->equipmentList) {
        // An item is listed only if it is fitted and also appears in the
        // PrefAvailableDriverEquipment preference; empty entries are passed over.
        if (!e || !e->equipped)
            continue;
        if (!PrefAvailableDriverEquipment.contains(e->equipment))
            continue;
        // The tree owns the new row, and clear() above deletes it at the next filling.
        new QTreeWidgetItem(equipmentlist, {e->equipment});
    }
}

void TFDriverDetails::FormShow()
{
    // Filled before SetDriver runs below, since SetDriver can select a vehicle type only if the
    // box has its entries.
    VehicleType->clear();
    for (int i = 0; i < VehicleTypeList.count(); ++i)
        VehicleType->addItem(VehicleTypeList.object(i)->name);
    // Both settings are made before LoadGlobal so that the first load already works with them.
    globalAllocated->showDates = PrefDDGroupByDate;
    globalAllocated->runningInDriverDetails = true;
    globalAllocated->LoadGlobal();
    btnAddDriverNote->setVisible(PrefDriverNotes);
    // With the active page in front, the SetDriver call below neither starts the timer nor changes
    // the page.
    ShowPage(pgActive);
    if (pendingDriver > 0) {
        // Taken and cleared before the call, so a later FormShow does not go back to this driver
        // but stays with currentDriver.
        const int d = pendingDriver;
        pendingDriver = 0;
        SetDriver(d);
    } else {
        SetDriver(currentDriver);
    }
    // Registered only after the driver has been set, so the event does not arrive at a window
    // without one. FormClose and the destructor undo it with the same method and object.
    if (JobListHandler)
        JobListHandler->AddCompletedJobListHandler(&TFDriverDetails::CompletedListEvent, this, false);
    pageButtons[pgPaperwork]->setVisible(PrefReturnPaperwork);
    pageButtons[pgGPS]->setEnabled(Mapping);
    btnDeleteJob->setVisible(PrefAllowDeleteComplete);
    histViewHideDeleted->setChecked(PrefHideDriverDeletedMessages);
    editSaveEquipment->setText(QStringLiteral("Edit"));
    editSaveEquipment->setToolTip(QStringLiteral("Edit Equipment"));
    editSaveEquipment->setEnabled(true);
    editSaveEquipment->setAutoRaise(true);
    // The hours page is closed to this one user profile; the comparison ignores case.
    pageButtons[pgHours]->setEnabled(UserProfile.compare(QLatin1String("HelpDeskBasic"), Qt::CaseInsensitive) != 0);
}

void TFDriverDetails::Timer1Timer()
{
    Timer1->stop();
    // runOption tells what the timer was started for: 1 resets the hours page, 2 reloads the
    // completed work, and any other value only writes the trace line. The 10 ms wait lets the
    // caller finish first.
    if (runOption == 1 && hoursPage)
        hoursPage->ResetDriverHours();
    if (runOption == 2) {
        // The preference chooses between loading the picked date and the general completed list.
        if (PrefShowTodaysDockets)
            LoadCompletedDate();
        else
            LoadCompletedWork();
    }
    Trace(__FILE__, __LINE__, QStringLiteral("Refresh driver details"), 1);
}

// ---------------------------------------------------------------------------
// Keys, moves, closing

bool TFDriverDetails::eventFilter(QObject *watched, QEvent *event)
{
    // Returning false lets the event go on to its control. Without the frame or its key hook there
    // is nothing to feed, and keys behave as usual.
    if (!callback.pKeypress || !globalAllocated)
        return false;
    return keys.Feed(watched, event, [this](TFrameKeyFeed::TKeyStep step, const QKeyEvent &ke) {
        if (step == TFrameKeyFeed::TKeyStep::Press) {
            if (ke.key() == Qt::Key_Return || ke.key() == Qt::Key_Enter)
                return false; // the dialog fields move the focus on
            // A key without text, such as an arrow or F3, has no character to pass on here; it
            // reaches the list through the key code branch below.
            if (ke.text().isEmpty())
                return false;
            QChar key = ke.text().at(0);
            quint16 code = 0;
            callback.pKeypress(globalAllocated, key, code, Qt::NoModifier);
            // The hook marks a character as used by setting key to null. Only then is the press
            // swallowed; otherwise the focused control receives it too.
            return key.isNull();
        }
        // The list reads the workstation's key codes (F3 0x72), as the main
        // window gives them.
        QChar key;
        quint16 code = WindowsKeyCode(ke.key());
        callback.pKeypress(globalAllocated, key, code, Qt::NoModifier);
        // Key codes are never swallowed, so the list and the focused control both see them.
        return false;
    });
}

void TFDriverDetails::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // The frame is told about moves through its hook. The test is needed because a move can come
    // before the hooks have been copied.
    if (callback.pFormMoved && globalAllocated)
        callback.pFormMoved(globalAllocated);
}

void TFDriverDetails::closeEvent(QCloseEvent *event)
{
    // A page's long task is still using the window, so the close is refused outright and nothing
    // has been saved or unhooked yet.
    if (busy) {
        event->ignore();
        return;
    }
    event->accept();
    FormClose();
}

void TFDriverDetails::FormClose()
{
    // Lets the clean-up run once even if a second close arrives before the deferred deletion.
    if (closing)
        return;
    // Set first, because ShowDriverDetails tests it: a request that arrives from here on opens a
    // new window instead of reusing this one.
    closing = true;
    // Reads the colours, sizes and check boxes straight from the controls, so it has to run while
    // they exist.
    WritePreferences();
    RememberedHeight() = height();
    RememberedWidth() = width();
    if (callback.pDestroy && globalAllocated)
        callback.pDestroy(globalAllocated);
    if (JobListHandler)
        JobListHandler->RemoveCompletedJobListHandler(&TFDriverDetails::CompletedListEvent, this);
    // Cleared only if it still points here; a newer window may have taken the pointer already.
    if (FDriverDetails == this)
        FDriverDetails = nullptr;
    // Deferred because this runs inside the window's own close event, and deleting at once would
    // pull the object from under its caller.
    deleteLater();
}

// ---------------------------------------------------------------------------
// Preferences

QString TFDriverDetails::RegistryKey()
{
    // Reading and writing both build their path here, so they cannot drift apart. Changing it
    // leaves the saved preferences behind under the old key.
    return QStringLiteral("\\Software\\Calvane\\Despatch") + RegistrySuffix + QStringLiteral("\\driverDetails");
}

void TFDriverDetails::ReadPreferences()
{
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (!reg.OpenKey(RegistryKey(), true))
        return;
    // A value that is missing leaves the control at the default the constructor gave it, so a
    // first start and a partly filled key both work.
    auto colour = [&](const char *name, TColourBox *box) {
        if (const auto v = reg.TryReadInteger(QLatin1String(name)))
            box->setColour(TColor(*v));
    };
    colour("compworkbgcolor", compWorkBGColour);
    colour("compworktextcolor", compWorktextColour);
    if (const auto v = reg.TryReadInteger(QStringLiteral("compworktextsize")))
        CompWorkTextSize->setValue(*v);
    colour("messagehisttextcolor", MessageHistTextColour);
    colour("messagehistbgcolor", messageHistBGColour);
    if (const auto v = reg.TryReadInteger(QStringLiteral("messagehistsize")))
        MessageHistTextSize->setValue(*v);
    if (const auto v = reg.TryReadBool(QStringLiteral("locationsexportcsv")))
        LocationsExportCSV->setChecked(*v);
    if (const auto v = reg.TryReadBool(QStringLiteral("locationsexportincludedistancecalc")))
        locationsExportIncludeDistanceCalc->setChecked(*v);
    reg.CloseKey();
}

void TFDriverDetails::WritePreferences()
{
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (!reg.OpenKey(RegistryKey(), true))
        return;
    // The value names must match those in ReadPreferences. Colours are stored as plain integers,
    // and clNone is stored like the rest, so "no colour chosen" survives a restart.
    reg.WriteInteger(QStringLiteral("compworkbgcolor"), int(compWorkBGColour->colour()));
    reg.WriteInteger(QStringLiteral("compworktextcolor"), int(compWorktextColour->colour()));
    reg.WriteInteger(QStringLiteral("compworktextsize"), CompWorkTextSize->value());
    reg.WriteInteger(QStringLiteral("messagehisttextcolor"), int(MessageHistTextColour->colour()));
    reg.WriteInteger(QStringLiteral("messagehistbgcolor"), int(messageHistBGColour->colour()));
    reg.WriteInteger(QStringLiteral("messagehistsize"), MessageHistTextSize->value());
    reg.WriteBool(QStringLiteral("locationsexportcsv"), LocationsExportCSV->isChecked());
    reg.WriteBool(QStringLiteral("locationsexportincludedistancecalc"), locationsExportIncludeDistanceCalc->isChecked());
    reg.CloseKey();
}

namespace {

void ApplyListLook(QTreeWidget *list, TColor text, TColor background, int size)
{
    // The theme comes first and the palette is copied after it, so the despatcher's colours lie on
    // top. In the other order the theme could overwrite them. A colour of clNone leaves the
    // theme's own in place.
    ApplyThemeToTree(list);
    QPalette p = list->palette();
    // A white or cream ground (and black text) takes the theme's list colours.
    if (text != clNone)
        p.setColor(QPalette::Text, ThemeListColour(ColorToQColor(text), ThemeTagGrid + 1));
    if (background != clNone)
        p.setColor(QPalette::Base, ThemeListColour(ColorToQColor(background), ThemeTagGrid));
    list->setPalette(p);
    // The font is set only when the size really differs, which avoids a needless new layout of the
    // list. Zero or less means that the size is left alone.
    if (size > 0 && list->font().pointSize() != size) {
        QFont f = list->font();
        f.setPointSize(size);
        list->setFont(f);
    }
    list->viewport()->update();
}

} // namespace

void TFDriverDetails::ApplyCompletedLook()
{
    ApplyListLook(CompletedJobList, compWorktextColour->colour(), compWorkBGColour->colour(), CompWorkTextSize->value());
}

void TFDriverDetails::ApplyMessageLook()
{
    ApplyListLook(HistView, MessageHistTextColour->colour(), messageHistBGColour->colour(),
                  MessageHistTextSize->value());
}

QWidget *TFDriverDetails::BuildPreferencesPage()
{
    auto *page = new QWidget(PageControl1);
    page->setObjectName(QStringLiteral("driverDetailsPreferences"));
    auto *v = new QVBoxLayout(page);
    auto *heading = new QLabel(QStringLiteral("Driver Details Preferences"), page);
    QFont f = heading->font();
    f.setBold(true);
    heading->setFont(f);
    v->addWidget(heading);
    // Builds one box of look settings for a list. The reference parameters store the new controls
    // in the window's fields, so both groups share this code and differ only in fields, titles and
    // object names.
    auto group = [&](const QString &title, TColourBox *&bg, TColourBox *&text, QSpinBox *&size, const char *bgName,
                     const char *textName, const char *sizeName) {
        auto *g = new QGroupBox(title, page);
        auto *grid = new QGridLayout(g);
        bg = new TColourBox(g);
        bg->setObjectName(QLatin1String(bgName));
        text = new TColourBox(g);
        text->setObjectName(QLatin1String(textName));
        size = new QSpinBox(g);
        size->setObjectName(QLatin1String(sizeName));
        size->setRange(6, 30);
        grid->addWidget(new QLabel(QStringLiteral("Background colour :"), g), 0, 0);
        grid->addWidget(bg, 0, 1);
        grid->addWidget(new QLabel(QStringLiteral("Text colour :"), g), 1, 0);
        grid->addWidget(text, 1, 1);
        grid->addWidget(new QLabel(QStringLiteral("Font Size :"), g), 2, 0);
        grid->addWidget(size, 2, 1);
        grid->setColumnStretch(2, 1);
        v->addWidget(g);
    };
    group(QStringLiteral("Completed Work Tab"), compWorkBGColour, compWorktextColour, CompWorkTextSize,
          "compWorkBGColour", "compWorktextColour", "CompWorkTextSize");
    group(QStringLiteral("Message History Tab"), messageHistBGColour, MessageHistTextColour, MessageHistTextSize,
          "messageHistBGColour", "MessageHistTextColour", "MessageHistTextSize");
    auto *g = new QGroupBox(QStringLiteral("Driver Locations Export Settings"), page);
    auto *gl = new QVBoxLayout(g);
    gl->addWidget(new QLabel(QStringLiteral("Excel Export Options"), g));
    LocationsExportCSV = new QCheckBox(
        QStringLiteral("Export to simple csv file instead of excel (faster, does not require excel to be installed) "), g);
    LocationsExportCSV->setObjectName(QStringLiteral("LocationsExportCSV"));
    locationsExportIncludeDistanceCalc =
        new QCheckBox(QStringLiteral("Include distance calculations in driver locations export"), g);
    locationsExportIncludeDistanceCalc->setObjectName(QStringLiteral("locationsExportIncludeDistanceCalc"));
    gl->addWidget(LocationsExportCSV);
    gl->addWidget(locationsExportIncludeDistanceCalc);
    v->addWidget(g);
    v->addStretch(1);
    // These connections are already live when ReadPreferences sets the controls, so the lists have
    // to exist by then. BuildPages makes the completed and message pages before this one.
    for (TColourBox *b : {compWorkBGColour, compWorktextColour})
        connect(b, &QComboBox::currentIndexChanged, this, [this] { ApplyCompletedLook(); });
    for (TColourBox *b : {messageHistBGColour, MessageHistTextColour})
        connect(b, &QComboBox::currentIndexChanged, this, [this] { ApplyMessageLook(); });
    connect(CompWorkTextSize, &QSpinBox::valueChanged, this, [this] { ApplyCompletedLook(); });
    connect(MessageHistTextSize, &QSpinBox::valueChanged, this, [this] { ApplyMessageLook(); });
    return page;
}

// ---------------------------------------------------------------------------
// Opening

void ShowDriverDetails(int drno)
{
    // A drag in progress ends here.
    QDrag::cancel();
    // Only one window is kept. A window that has begun to close is not reused, since it has
    // already saved its state and waits for deletion.
    if (FDriverDetails && !FDriverDetails->closing) {
        BringToFront(FDriverDetails);
        FDriverDetails->SetDriver(drno);
        return;
    }
    // Set before the window is made and picked up by FormShow, which loads this driver after it
    // has filled the vehicle types.
    pendingDriver = drno;
    auto *w = new TFDriverDetails(nullptr);
    FDriverDetails = w;
    if (FQivDespatch) {
        // Both functions capture nothing and read the global pointer on each call. They can
        // therefore stay in the main window after this one is gone: the pointer is null then, and
        // the first does nothing.
        FQivDespatch->driverDetailsSetDriver = [](int d) {
            if (FDriverDetails && !FDriverDetails->closing)
                FDriverDetails->SetDriver(d);
        };
        FQivDespatch->driverDetailsWindow = []() -> QWidget * { return FDriverDetails.data(); };
        // Centred on the main window.
        const QRect g = FQivDespatch->frameGeometry();
        // For a main window centred at (960, 540) and a size of 1207 by 805, the corner goes to
        // (960 - 603, 540 - 402) = (357, 138). A remembered size is applied later from this same
        // corner.
        w->move(g.center() - QPoint(w->width() / 2, w->height() / 2));
    }
    w->show();
    w->FormShow();
    QPointer<TFDriverDetails> self(w);
    if (!self)
        return;
    // Width and height are applied separately, each only when it is remembered, and each keeps the
    // other as it is.
    if (RememberedWidth() >= 0)
        w->resize(RememberedWidth(), w->height());
    if (RememberedHeight() >= 0)
        w->resize(w->width(), RememberedHeight());
    // A remembered size from a larger screen still fits this one.
    FitOnScreen(w);
    w->currentDriver = drno;
    BringToFront(w);
}

void RegisterDriverDetailsScreen()
{
    // Puts the window behind a ScreenServices hook, so a screen can open it by driver number
    // without knowing its class.
    ScreenServices.onShowDriverDetails = [](int drno) { ShowDriverDetails(drno); };
}
