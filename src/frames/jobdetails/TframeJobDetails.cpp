/*
 * Shows one job as a web page, with options, action buttons, attachments and assets around it, and
 * keeps that page up to date. Requests to show a job meet in ShowJobOnDate, which drops them, puts
 * them off in the pending fields for the RefreshJob timer, clears the page, or asks the server.
 * RenderJobDetails turns a booking document into the shown state, both for the server's reply and
 * for the preliminary page ShowBasicJob makes from the live job list. SetContent then hands the
 * page to the browser and sets the buttons. currentBook and currentBDay tell which job is shown,
 * qivpbusy holds off new requests while one is under way, and one table of options drives the
 * check boxes from creation to saving.
 */
#include "frames/jobdetails/TframeJobDetails.h"

#include "commands/ScreenServices.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/ReferenceLists.h"
#include "core/ShellServices.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "frames/jobdetails/JobPageView.h"
#include "frames/jobdetails/TJobPageView.h"
#include "frames/joblist/FramePanels.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "model/TQivJob.h"
#include "platform/LoopWait.h"
#include "platform/Registry.h"
#include "shell/TFQivDespatch.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMutex>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyle>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <cmath>

namespace {

// How a display option acts when it changes.
enum class TOptionAction { Reload, ReloadNoPre, SlideFiles, SlideAssets, SlideButtons };

// One row ties a check box to everything done with it. The pointer to member lets the same table
// create the boxes, connect them, load and save their values and pick their action, so a new page
// option needs a row here and its use in PageOptions. BuildLayout fills the members; before that
// the pointers lead to nothing usable.
struct TOptionRow {
    QCheckBox *TframeJobDetails::*box;
    const char *caption;
    const char *reg;
    const char *site;
    TOptionAction action;
};

// The order of the rows is the order of the boxes in the options panel. The third column is the
// registry value under which a user's choice is stored, the fourth the key of the site default.
// The two don't follow one pattern ("vertical" goes with "jobdetails.displayvertical", "jobonmap"
// with "jobdetails.jobsonmap"), so tidying either would lose settings already stored.
const TOptionRow kOptions[] = {
    {&TframeJobDetails::OptionReferences, "References", "ref", "jobdetails.ref", TOptionAction::Reload},
    {&TframeJobDetails::OptionShowChecklists, "Show Checklists", "showchecklist", "jobdetails.showchecklist", TOptionAction::Reload},
    {&TframeJobDetails::OptionShowBarcodes, "Show barcodes", "showbarcodes", "jobdetails.showbarcodes", TOptionAction::Reload},
    {&TframeJobDetails::OptionNotes, "Notes", "notes", "jobdetails.notes", TOptionAction::ReloadNoPre},
    {&TframeJobDetails::OptionShowAssets, "Show Assets", "showassets", "jobdetails.showassets", TOptionAction::SlideAssets},
    {&TframeJobDetails::OptionPricing, "Pricing Details", "pricing", "jobdetails.pricing", TOptionAction::Reload},
    {&TframeJobDetails::OptionShowBadRatings, "Only Show Bad Driver Ratings", "badratings", "jobdetails.badratings", TOptionAction::Reload},
    {&TframeJobDetails::OptionBiggerPrice, "Bigger Price", "biggerprice", "jobdetails.biggerprice", TOptionAction::Reload},
    {&TframeJobDetails::OptionBiggerDims, "Bigger Dims", "biggerdims", "jobdetails.biggerdims", TOptionAction::Reload},
    {&TframeJobDetails::OptionBiggerAddress, "Bigger Address", "biggeraddress", "jobdetails.biggeraddress", TOptionAction::Reload},
    {&TframeJobDetails::OptionBiggerPhone, "Bigger Phone #", "biggerphone", "jobdetails.biggerphone", TOptionAction::Reload},
    {&TframeJobDetails::OptionBiggerDriver, "Bigger Dr No", "biggerdriver", "jobdetails.biggerdriver", TOptionAction::Reload},
    {&TframeJobDetails::OptionDisplayVertical, "Show Vertical", "vertical", "jobdetails.displayvertical", TOptionAction::Reload},
    {&TframeJobDetails::OptionTimes, "Job Times", "times", "jobdetails.times", TOptionAction::ReloadNoPre},
    {&TframeJobDetails::OptionSignatures, "Signatures", "sigs", "jobdetails.sigs", TOptionAction::Reload},
    {&TframeJobDetails::OptionWeightPieces, "Wgt and Pcs", "weight", "jobdetails.weight", TOptionAction::Reload},
    {&TframeJobDetails::OptionModButtons, "Mod Buttons", "modbuttons", "jobdetails.modbuttons", TOptionAction::SlideButtons},
    {&TframeJobDetails::jobsOnMap, "Jobs on a Map", "jobonmap", "jobdetails.jobsonmap", TOptionAction::Reload},
    {&TframeJobDetails::OptionShowFiles, "Show Files", "showfiles", "jobdetails.showfiles", TOptionAction::SlideFiles},
    {&TframeJobDetails::OptionAllocDetails, "Alloc Details", "allocdetails", "jobdetails.allocdetails", TOptionAction::Reload},
    {&TframeJobDetails::OptionShowQty, "Show Quantity", "showqty", "jobdetails.showqty", TOptionAction::Reload},
};

// Held only around the preliminary page's lookup and copy of the live row.
QMutex FCriticalSection;

} // namespace

// The folder is made on the first call and shared by the whole process: Qt replaces the XXXXXX by
// random characters, so two running programs get different ones. If it can't be made, the system's
// temporary folder itself is returned, and callers get a usable path either way.
QString ProcessFolder()
{
    static QTemporaryDir *dir = nullptr;
    if (!dir) {
        dir = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/despatch-XXXXXX"));
        if (dir->isValid())
            QFile::setPermissions(dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Removed at exit with its contents.
        qAddPostRoutine([] {
            // Deleting the QTemporaryDir is what removes the folder from the disk. The lambda can
            // reach `dir` without a capture because it is static, and the pointer is set to null
            // so that nothing uses the deleted object afterwards.
            delete dir;
            dir = nullptr;
        });
    }
    return dir->isValid() ? dir->path() : QDir::tempPath();
}

// The permissions are set just once, when the folder is new. Lying inside the process folder, it
// goes away together with it at exit.
QString OpenedFilesFolder()
{
    const QString folder = ProcessFolder() + QStringLiteral("/opened");
    if (!QFileInfo::exists(folder)) {
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return folder;
}

namespace {

QToolButton *Button(QWidget *parent, const char *name, const QString &hint, const QString &text = QString())
{
    return JobDetailsButton(parent, name, hint, text);
}

// A side panel of the page (attachments, assets): a caption with room for the
// panel's button, above the panel's list.
QFrame *SidePanel(QWidget *parent, const char *name, const QString &caption)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setFixedWidth(156);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    auto *heading = new QHBoxLayout;
    heading->addWidget(new QLabel(caption, panel));
    column->addLayout(heading);
    return panel;
}

// The caption row of a side panel.
QHBoxLayout *SidePanelHeading(QFrame *panel)
{
    // Item 0 is the heading layout SidePanel put there. The static cast checks nothing, so this
    // may be called on panels made by SidePanel alone.
    return static_cast<QHBoxLayout *>(panel->layout()->itemAt(0)->layout());
}

QIcon GenericFileIcon()
{
    return QApplication::style()->standardIcon(QStyle::SP_FileIcon);
}

// The image is painted on white first, so that transparent parts come out white in the RGB32 copy,
// which has no transparency. The proportions are not kept: a picture of 128 by 64 is squeezed to
// 64 by 64. The unnamed painter ends with its statement, before the scaling reads the image.
QImage Thumb64(const QImage &source)
{
    QImage flat(source.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter(&flat).drawImage(0, 0, source);
    return flat.scaled(64, 64, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

// BuildLayout has to run first, since the loop and the connections below use the widgets it
// creates. It also sets the starting values of the two size boxes before they are connected, so
// these cause no reload. Settings and the link to the server come later, in JobDetailsCreate.
TframeJobDetails::TframeJobDetails(QWidget *owner)
    : QWidget(owner)
{
    BuildLayout();
    RefreshJob = new QTimer(this);
    RefreshJob->setSingleShot(false);
    connect(RefreshJob, &QTimer::timeout, this, [this] { RefreshJobTimer(); });
    // The lambda captures the box and not the row; OptionChanged finds the row again from the box.
    for (const TOptionRow &row : kOptions) {
        QCheckBox *box = this->*row.box;
        connect(box, &QCheckBox::toggled, this, [this, box] { OptionChanged(box); });
    }
    connect(OptionFontSize, qOverload<int>(&QSpinBox::valueChanged), this, [this] { Reload(false); });
    connect(OptionPhotoSize, qOverload<int>(&QSpinBox::valueChanged), this, [this] { Reload(false); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(LMDSpeedButton1, &QToolButton::clicked, this, [this] { LMDSpeedButton1Click(); });
    connect(btnShowImages, &QToolButton::clicked, this, [this] { btnShowImagesClick(); });
    // Gathers a burst of pushed changes into one reload, as each start() sets the 250 ms running
    // anew: changes at 0, 100 and 200 ms lead to a single request at 450 ms. If the job was asked
    // for again in the meantime, ShowJobOnDate has cleared shownJobChanged and the timer does
    // nothing.
    m_pushedChange = new QTimer(this);
    m_pushedChange->setSingleShot(true);
    m_pushedChange->setInterval(250);
    connect(m_pushedChange, &QTimer::timeout, this, [this] {
        if (shownJobChanged && currentBook != 0)
            ShowJobOnDate(currentBook, currentBDay, currentSa, currentMask, nullptr, false, currentShowDriver, true,
                          currentFromDocket);
    });
    ConnectActions();
}

// Other objects hold plain pointers to this frame, its job and its browser, so these are taken
// back before the members go. The shared pointers are cleared just when they still point here,
// because another frame may have put its own there since.
TframeJobDetails::~TframeJobDetails()
{
    if (m_listening && JobListHandler)
        JobListHandler->RemoveJobListHandler(&TframeJobDetails::ShownJobListEvent, this);
    if (FQivDespatch && myJob && FQivDespatch->currentJob == myJob.get())
        FQivDespatch->currentJob = nullptr;
    if (FQivDespatch && FQivDespatch->WB == WB)
        FQivDespatch->WB = nullptr;
    // The two links were made with plain new, in JobDetailsCreate or ShowJobOnDate, and are owned
    // by the frame. Deleting a null pointer does nothing, so a frame that never made them needs no
    // test.
    delete qivp;
    delete qivpphoto;
    if (!m_folder.isEmpty())
        QDir(m_folder).removeRecursively();
}

// Creates the widgets and places them; which buttons show is settled later by JobDetailsCreate,
// SetContent and RenderJobDetails. Below the title bar the body runs from left to right: options,
// action strip, page, attachments, assets. The side parts are opened and closed by changing their
// fixed width, while the page has the stretch and takes what is left.
void TframeJobDetails::BuildLayout()
{
    resize(1219, 493);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    Panel9 = new QFrame(this);
    Panel9->setObjectName(QStringLiteral("Panel9"));
    auto *title = new QHBoxLayout(Panel9);
    title->setContentsMargins(2, 1, 2, 1);
    SpeedButton2 = Button(Panel9, "SpeedButton2", QStringLiteral("Options"), QStringLiteral("\u2630"));
    SpeedButton2->setCheckable(true);
    title->addWidget(SpeedButton2);
    auto *caption = new QLabel(QStringLiteral("        Job Details"), Panel9);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    title->addWidget(caption);
    // The title's buttons: what does not fit goes into the bar's "»" menu.
    auto *buttons = new TButtonBar(Panel9);
    buttons->setObjectName(QStringLiteral("TitleButtons"));
    title->addWidget(buttons, 1);
    btnEmail = Button(Panel9, "btnEmail", QStringLiteral("Email Customer"));
    btnSMS = Button(Panel9, "btnSMS", QStringLiteral("SMS Job"));
    HubSelect = Button(Panel9, "HubSelect", QStringLiteral("Mark job as going to hub"));
    sbSplitJob = Button(Panel9, "sbSplitJob", QStringLiteral("Show Driver Split Information"));
    TollAuthBtn = Button(Panel9, "TollAuthBtn", QStringLiteral("Toll Authorisation"));
    btnShowImages = Button(Panel9, "btnShowImages", QStringLiteral("Show Images"));
    btnPrintPdf = Button(Panel9, "btnPrintPdf", QStringLiteral("Download PDF Document"));
    btnProject = Button(Panel9, "btnProject", QStringLiteral("View Other Jobs in this Project"));
    btnJobQueries = Button(Panel9, "btnJobQueries", QStringLiteral("View Job Queries"));
    // Both print the label: the quick one straight to the printer, so it says so.
    btnQuickPrintLabel = Button(Panel9, "btnQuickPrintLabel", QStringLiteral("Quick Print Label"));
    btnPrintLabel = Button(Panel9, "btnPrintLabel", QStringLiteral("Print Label"));
    for (QToolButton *b : {btnEmail, btnSMS, HubSelect, sbSplitJob, TollAuthBtn, btnShowImages, btnPrintPdf, btnProject,
                           btnJobQueries, btnQuickPrintLabel, btnPrintLabel})
        buttons->addButton(b);
    // These two stay out of sight until a job calls for them: SetContent decides on the first,
    // RenderJobDetails on the second.
    TollAuthBtn->hide();
    btnShowImages->hide();
    outer->addWidget(Panel9);

    QHBoxLayout *body = AddFrameBody(outer);

    // Options panel.
    OptionsPanel = NewOptionsPanel(this, 256);
    auto *optLayout = new QVBoxLayout(OptionsPanel);
    optLayout->setContentsMargins(4, 2, 4, 2);
    optLayout->setSpacing(1);
    auto *tools = new QHBoxLayout;
    LMDSpeedButton1 = Button(OptionsPanel, "LMDSpeedButton1", QStringLiteral("Print job details"), QStringLiteral("Print"));
    LMDSpeedButton2 = Button(OptionsPanel, "LMDSpeedButton2", QStringLiteral("Email Job Details"), QStringLiteral("Email"));
    btnManualEmail = Button(OptionsPanel, "btnManualEmail", QStringLiteral("Manual E-Mail"));
    tools->addWidget(LMDSpeedButton1);
    tools->addWidget(LMDSpeedButton2);
    tools->addWidget(btnManualEmail);
    optLayout->addLayout(tools);
    auto *numRow = new QHBoxLayout;
    numRow->addWidget(new QLabel(QStringLiteral("Job Number :"), OptionsPanel));
    Edit1 = new QLineEdit(OptionsPanel);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    numRow->addWidget(Edit1);
    SpeedButton1 = Button(OptionsPanel, "SpeedButton1", QStringLiteral("Search for thie job"), QStringLiteral("Go"));
    numRow->addWidget(SpeedButton1);
    optLayout->addLayout(numRow);
    auto *dayRow = new QHBoxLayout;
    dayRow->addWidget(new QLabel(QStringLiteral("Job Date :"), OptionsPanel));
    Edit2 = new QDateEdit(OptionsPanel);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setCalendarPopup(true);
    dayRow->addWidget(Edit2);
    optLayout->addLayout(dayRow);
    auto *barRow = new QHBoxLayout;
    barRow->addWidget(new QLabel(QStringLiteral("Barcode Search :"), OptionsPanel));
    barcodeSearch = new QLineEdit(OptionsPanel);
    barcodeSearch->setObjectName(QStringLiteral("barcodeSearch"));
    // textEdited is sent for the user's typing and not for setText, so setting the text here
    // doesn't call the lambda again. setText moves the cursor to the end, hence the saved
    // position: typing x between A and B gives "AxB" with the cursor at 2, and it is still at 2
    // after the text became "AXB".
    connect(barcodeSearch, &QLineEdit::textEdited, barcodeSearch, [this](const QString &t) {
        const int pos = barcodeSearch->cursorPosition();
        barcodeSearch->setText(t.toUpper());
        barcodeSearch->setCursorPosition(pos);
    });
    barRow->addWidget(barcodeSearch);
    barcodeSearchbtn = Button(OptionsPanel, "barcodeSearchbtn", QStringLiteral("Search for thie job"), QStringLiteral("Go"));
    barRow->addWidget(barcodeSearchbtn);
    optLayout->addLayout(barRow);
    // Fills the box members the table points to. Until this loop has run, nothing may go through
    // `this->*row.box`.
    for (const TOptionRow &row : kOptions) {
        auto *box = new QCheckBox(QString::fromUtf8(row.caption), OptionsPanel);
        box->setObjectName(QLatin1String(row.reg));
        this->*row.box = box;
        optLayout->addWidget(box);
    }
    // Replaces the name "ref" the loop above has just given this box. The registry value is still
    // read and written as "ref", since that comes from the table and not from the object name.
    OptionReferences->setObjectName(QStringLiteral("OptionReferences"));
    // The range is set before the value, because a spin box cuts a value to its range and starts
    // with 0 to 99: the photo size of 130 would otherwise become 99.
    auto spin = [&](const QString &label, int lo, int hi, int step, int value) {
        auto *r = new QHBoxLayout;
        r->addWidget(new QLabel(label, OptionsPanel));
        auto *s = new QSpinBox(OptionsPanel);
        s->setRange(lo, hi);
        s->setSingleStep(step);
        s->setValue(value);
        r->addWidget(s);
        optLayout->addLayout(r);
        return s;
    };
    OptionFontSize = spin(QStringLiteral("Detail Size :"), 9, 20, 1, 9);
    OptionPhotoSize = spin(QStringLiteral("Photo Size :"), 90, 500, 10, 130);
    optLayout->addStretch(1);
    auto *optScroll = new QScrollArea(this);
    optScroll->setWidget(OptionsPanel);
    optScroll->setWidgetResizable(true);
    optScroll->setFrameShape(QFrame::NoFrame);
    optScroll->setObjectName(QStringLiteral("OptionsScroll"));
    body->addWidget(optScroll);
    // The panel sits inside this scroll area, so opening and closing it means changing the width
    // of the scroll area, not of the panel. The other methods find it through this property, which
    // holds it as a QObject and is cast back to a widget there.
    OptionsPanel->setProperty("scroll", QVariant::fromValue<QObject *>(optScroll));

    // Action strip.
    ModButtonPanel = new QFrame(this);
    ModButtonPanel->setObjectName(QStringLiteral("ModButtonPanel"));
    ModButtonPanel->setFixedWidth(30);
    auto *strip = new QVBoxLayout(ModButtonPanel);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(1);
    CustomerBtn = Button(ModButtonPanel, "CustomerBtn", QStringLiteral("Customer Contacted"), QStringLiteral("C"));
    DriverBtn = Button(ModButtonPanel, "DriverBtn", QStringLiteral("Driver Contacted"), QStringLiteral("D"));
    actionBtn = Button(ModButtonPanel, "actionBtn", QStringLiteral("Job Actioned"), QStringLiteral("A"));
    DelayBtn = Button(ModButtonPanel, "DelayBtn", QStringLiteral("Delay Job"), QStringLiteral("L"));
    LMDSpeedButton6 = Button(ModButtonPanel, "LMDSpeedButton6", QStringLiteral("Create a query on this job"), QStringLiteral("?"));
    DespatchNoteBtn = Button(ModButtonPanel, "DespatchNoteBtn", QStringLiteral("Despatch Note"), QStringLiteral("N"));
    eventCodeBtn = Button(ModButtonPanel, "eventCodeBtn", QStringLiteral("Event Code"), QStringLiteral("E"));
    LMDSpeedButton7 = Button(ModButtonPanel, "LMDSpeedButton7", QStringLiteral("Change Job Times"), QStringLiteral("T"));
    modifyStopTimes = Button(ModButtonPanel, "modifyStopTimes", QStringLiteral("Modify stop arrive and depart times."), QStringLiteral("S"));
    ATLButton = Button(ModButtonPanel, "ATLButton", QStringLiteral("Alter ATL Flag on each stop"), QStringLiteral("@"));
    LMDSpeedButton5 = Button(ModButtonPanel, "LMDSpeedButton5", QStringLiteral("Cancel Current Job"), QStringLiteral("X"));
    btnGiveBack = Button(ModButtonPanel, "btnGiveBack", QStringLiteral("Send job back to remote system"), QStringLiteral("<"));
    LMDSpeedButton3 = Button(ModButtonPanel, "LMDSpeedButton3", QStringLiteral("Add notes to this job"), QStringLiteral("+"));
    LMDSpeedButton4 = Button(ModButtonPanel, "LMDSpeedButton4", QStringLiteral("Change Job Fee's"), QStringLiteral("$"));
    for (QToolButton *b : {CustomerBtn, DriverBtn, actionBtn, DelayBtn, LMDSpeedButton6, DespatchNoteBtn, eventCodeBtn,
                           LMDSpeedButton7, modifyStopTimes, ATLButton, LMDSpeedButton5, btnGiveBack, LMDSpeedButton3,
                           LMDSpeedButton4})
        strip->addWidget(b);
    strip->addStretch(1);
    body->addWidget(ModButtonPanel);

    WB = NewJobPageView(this);
    body->addWidget(WB, 1);

    Panel5 = SidePanel(this, "Panel5", QStringLiteral("Attachments"));
    SpeedButton3 = Button(Panel5, "SpeedButton3", QStringLiteral("Add file to this job"), QStringLiteral("+"));
    SidePanelHeading(Panel5)->addWidget(SpeedButton3);
    ListView1 = new QListWidget(Panel5);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setViewMode(QListView::IconMode);
    ListView1->setIconSize(QSize(64, 64));
    ListView1->setResizeMode(QListView::Adjust);
    ListView1->setWordWrap(true);
    SetTag(ListView1, ThemeTagGrid);   // the attachments in the theme's list colours
    Panel5->layout()->addWidget(ListView1);
    body->addWidget(Panel5);

    Panel7 = SidePanel(this, "Panel7", QStringLiteral("Assets"));
    SpeedButton4 = Button(Panel7, "SpeedButton4", QStringLiteral("Delete Selected Asset"), QStringLiteral("-"));
    SpeedButton4->setEnabled(false);
    SidePanelHeading(Panel7)->addWidget(SpeedButton4);
    ListView2 = new QTreeWidget(Panel7);
    ListView2->setObjectName(QStringLiteral("ListView2"));
    ListView2->setColumnCount(2);
    ListView2->setHeaderHidden(true);
    Panel7->layout()->addWidget(ListView2);
    body->addWidget(Panel7);
}

// Each frame keeps its page's image files in a folder of its own, so two frames showing the same
// job don't delete each other's files. It is made on first use. The counter is shared by all
// frames, giving frame1, frame2 and so on, and a name already on the disk is passed over. The
// destructor removes the folder.
QString TframeJobDetails::PrivateFolder()
{
    if (m_folder.isEmpty()) {
        static int counter = 0;
        const QString base = ProcessFolder();
        QString name;
        do {
            name = base + QStringLiteral("/frame%1").arg(++counter);
        } while (QDir(name).exists());
        QDir().mkpath(name);
        QFile::setPermissions(name, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_folder = name;
    }
    return m_folder;
}

// The object name is the last part of the key, so frames with different names keep separate
// settings. The name must therefore be set before JobDetailsCreate reads them, and be the same
// when JobDetailsDestroy writes them.
QString TframeJobDetails::RegistryKey() const
{
    return QStringLiteral("\\Software\\Calvane\\Despatch") + RegistrySuffix + QStringLiteral("\\frmJobDetails") +
           objectName();
}

bool TframeJobDetails::IsOnMainScreen() const
{
    return FQivDespatch && FQivDespatch->IsOnMainScreen(const_cast<TframeJobDetails *>(this));
}

// Brings the frame into its starting state. The order counts: first the built-in defaults are set
// on the boxes, then the stored values or site defaults are laid over them, with the state of the
// box as the last fallback. m_creating is true throughout, as otherwise each changed box or size
// could ask the server for the job again.
void TframeJobDetails::JobDetailsCreate(QWidget *parent)
{
    (void)parent;
    m_creating = true;
    // m_listening keeps a second call from registering the frame twice, and tells the destructor
    // that there is a registration to take back.
    if (JobListHandler && !m_listening) {
        JobListHandler->AddJobListHandler(&TframeJobDetails::ShownJobListEvent, this, false);
        m_listening = true;
    }
    // 1. Glyph colours of the four contact buttons.
    const std::pair<QToolButton *, QColor> glyphs[] = {
        {CustomerBtn, QColor(0, 160, 0)}, {DriverBtn, QColor(0, 0, 139)}, {actionBtn, QColor(230, 200, 0)},
        {DelayBtn, QColor(200, 0, 0)}};
    for (const auto &[b, c] : glyphs) {
        QPixmap pm(24, 24);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(c);
        p.setPen(Qt::NoPen);
        p.drawEllipse(2, 2, 20, 20);
        // Painting has to be finished before the pixmap is handed to the icon, as a pixmap should
        // not be copied while a painter is still at work on it.
        p.end();
        b->setIcon(QIcon(pm));
    }
    // 3. Panels collapsed.
    OptionsPanelWidth = 256;
    // A width of 0 is what "closed" means for the options; SpeedButton2Click reads the width to
    // tell whether they are open. OptionsPanelWidth is the width they are opened to.
    auto *scroll = qobject_cast<QWidget *>(OptionsPanel->property("scroll").value<QObject *>());
    if (scroll)
        scroll->setFixedWidth(0);
    ModButtonPanel->setFixedWidth(0);
    Panel5->setFixedWidth(0);
    Panel7->setFixedWidth(0);
    // 4. Starting states.
    OptionReferences->setChecked(true);
    OptionTimes->setChecked(true);
    OptionWeightPieces->setChecked(true);
    for (QCheckBox *b : {OptionBiggerPrice, OptionBiggerDims, OptionBiggerAddress, OptionBiggerPhone, OptionBiggerDriver,
                         OptionShowChecklists, OptionShowBarcodes, OptionShowBadRatings, OptionShowQty,
                         OptionDisplayVertical, OptionAllocDetails})
        b->setChecked(false);
    // With prices hidden the box is both cleared and disabled, so the user can't turn it on again.
    // The loading of stored values below keeps to this as well.
    if (PrefHidePrices) {
        OptionPricing->setChecked(false);
        OptionPricing->setEnabled(false);
    } else {
        OptionPricing->setEnabled(true);
        OptionPricing->setChecked(true);
    }
    // 5. Buttons hidden.
    for (QToolButton *b : {btnJobQueries, btnPrintPdf, btnProject, btnSMS, btnEmail, btnPrintLabel, btnQuickPrintLabel,
                           CustomerBtn, DriverBtn, actionBtn, DelayBtn, LMDSpeedButton6, LMDSpeedButton5,
                           LMDSpeedButton7, btnGiveBack, LMDSpeedButton4, ATLButton, LMDSpeedButton3, DespatchNoteBtn,
                           eventCodeBtn, modifyStopTimes, SpeedButton3, HubSelect, sbSplitJob})
        b->hide();
    barcodeSearch->clear();
    // 6. The frame's own links act for the logged-in despatcher.
    if (!qivp) {
        qivp = new TFQivP;
        qivpphoto = new TFQivP;
    }
    if (FQivP) {
        qivp->authid = FQivP->authid;
        qivpphoto->authid = FQivP->authid;
    }
    // 7. Per-user values, else site defaults.
    TRegistry reg(HKEY_CURRENT_USER);
    // A value that isn't stored leaves the default set above, since the TryRead calls then give an
    // empty optional.
    if (reg.OpenKey(RegistryKey(), true)) {
        if (auto w = reg.TryReadInteger(QStringLiteral("width")))
            resize(*w, height());
        if (auto h = reg.TryReadInteger(QStringLiteral("height")))
            resize(width(), *h);
        if (auto s = reg.TryReadInteger(QStringLiteral("size")))
            OptionFontSize->setValue(*s);
        if (auto s = reg.TryReadInteger(QStringLiteral("photosize")))
            OptionPhotoSize->setValue(*s);
        for (const TOptionRow &row : kOptions) {
            QCheckBox *box = this->*row.box;
            const QString name = QLatin1String(row.reg);
            const std::optional<bool> stored = reg.TryReadBool(name);
            bool value;
            // The user's own choice counts first, then the site default, then the state of the
            // box. With nothing stored and prices allowed, the site default is asked with true as
            // its fallback; with "pricing" stored as false the result is false. If prices are
            // hidden the result is false whatever was found.
            if (box == OptionPricing) {
                value = (!stored || PrefHidePrices) ? GetOptionBool(QLatin1String(row.site), box->isChecked()) : *stored;
                if (PrefHidePrices)
                    value = false;  // prices stay hidden whatever the site default says
            } else {
                value = stored ? *stored : GetOptionBool(QLatin1String(row.site), box->isChecked());
            }
            // Changing the box runs OptionChanged at once. Reloads are held back by m_creating,
            // and the sliding actions do nothing while the frame isn't visible.
            box->setChecked(value);
        }
        reg.CloseKey();
    }
    // 8. The main window's arrow-key routing.
    if (IsOnMainScreen())
        FQivDespatch->WB = WB;
    // 9.
    btnProject->setVisible(PrefProjectsEnabled);
    // 10.
    ApplyTheme(this);
    // From here on a changed option reloads the shown job.
    m_creating = false;
}

// Size and options are saved for a frame on the main screen alone, so the same frame used
// elsewhere doesn't overwrite them. Listening to the job list and the private folder outlast this
// call; the destructor ends both.
void TframeJobDetails::JobDetailsDestroy()
{
    if (!IsOnMainScreen())
        return;
    if (FQivDespatch->WB == WB)
        FQivDespatch->WB = nullptr;
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(RegistryKey(), true))
        return;
    reg.WriteInteger(QStringLiteral("width"), width());
    reg.WriteInteger(QStringLiteral("height"), height());
    reg.WriteInteger(QStringLiteral("size"), OptionFontSize->value());
    reg.WriteInteger(QStringLiteral("photosize"), OptionPhotoSize->value());
    for (const TOptionRow &row : kOptions)
        reg.WriteBool(QLatin1String(row.reg), (this->*row.box)->isChecked());
    reg.CloseKey();
}

// Follows a change of the price preference while the frame is open. Clearing a checked box
// triggers a reload, which takes the prices off the shown page. When prices are allowed again the
// box is just enabled, and its state is left to the user.
void TframeJobDetails::JobDetailsRefresh()
{
    if (PrefHidePrices) {
        OptionPricing->setEnabled(false);
        OptionPricing->setChecked(false);
    } else {
        OptionPricing->setEnabled(true);
    }
}

// Returns true when the key was used up. The shortcuts are plain letters, so they are given up
// while an input field has the focus; otherwise typing an N into the job number would press a
// button instead.
bool TframeJobDetails::JobDetailsKeypress(QChar &key, quint16 &fkey, Qt::KeyboardModifiers shift)
{
    (void)fkey;
    (void)shift;
    QWidget *focus = QApplication::focusWidget();
    if (focus && (focus == Edit1 || focus == barcodeSearch || qobject_cast<QLineEdit *>(focus) ||
                  qobject_cast<QAbstractSpinBox *>(focus) || qobject_cast<QTextEdit *>(focus)))
        return false;
    const QChar k = key.toUpper();
    // A hidden button refuses the key, so it can't do what the user isn't offered. isHidden looks
    // at the button itself and not at its parents, so the key still works while the action strip
    // is collapsed. A disabled button uses up the key without acting, because click() does nothing
    // on it.
    auto press = [](QToolButton *b) {
        if (b->isHidden())
            return false;
        b->click();
        return true;
    };
    if (k == u'M')
        return press(LMDSpeedButton4);
    if (k == u'J') {
        ScreenServices.SearchJobs();
        return true;
    }
    if (k == u'N')
        return press(LMDSpeedButton3);
    if (k == u'D')
        return press(DespatchNoteBtn);
    return false;
}

// No job means clearing the page, which ShowJob does for the number 0. The day is normally the
// row's own bday.
void TframeJobDetails::JobDetailsShowJob(TListJob *ljp, bool forceRefresh, bool fromDocket)
{
    if (!ljp) {
        ShowJob(0, 0, 0, QString(), nullptr, forceRefresh, false, false, fromDocket);
        return;
    }
    TDateTime day = DayNumberToDate(ljp->bday);
    // From a docket the day can differ from bday. A time_c that is set and lies on an earlier day
    // than `time` gives the day: with time 45001.4 and time_c 45000.6 it is 45000. Failing that, a
    // time_b on an earlier day selects the day of `time`. Zero means not set, and floor drops the
    // time of day so that whole days are compared.
    if (fromDocket) {
        if (std::floor(ljp->time) > std::floor(ljp->time_c) && ljp->time_c != 0)
            day = std::floor(ljp->time_c);
        else if (std::floor(ljp->time) > std::floor(ljp->time_b) && ljp->time_b != 0)
            day = std::floor(ljp->time);
    }
    ShowJobOnDate(ljp->book, day, ljp->sa, QString(ljp->bflags), nullptr, forceRefresh, false, false, fromDocket);
}

void TframeJobDetails::JobDetailsShowJobByNo(int book, int bday, bool forceRefresh)
{
    ShowJob(book, bday, 0, QString(), nullptr, forceRefresh, false, false, false);
}

// Takes the day as a number, turns it into a date and passes the request on to ShowJobOnDate. A
// job number or day that is zero or negative, or a day that is no real date, clears the page.
void TframeJobDetails::ShowJob(int jobno, int jobday, int servArea, const QString &mask, TFQivP *connection,
                               bool force, bool showdriver, bool nopredisplay, bool fromdocket)
{
    if (!isVisible()) {
        SpeedButton2->setChecked(false);
        if (auto *scroll = qobject_cast<QWidget *>(OptionsPanel->property("scroll").value<QObject *>()))
            scroll->setFixedWidth(0);
    }
    HubSelect->setToolTip(PrefDepotToHub ? QStringLiteral("Mark job as going to depot")
                                         : QStringLiteral("Mark job as going to hub"));
    TDateTime date = 0;
    if (jobno > 0 && jobday > 0) {
        // Two forms of the number are taken. 20240315 is above 20000000 and is reduced to 1240315;
        // from that, 124 + 1900 gives the year 2024, 12403 % 100 the month 3 and 1240315 % 100 the
        // day 15. Passing 1240315 directly gives the same date. An impossible date such as month
        // 13 leaves `date` at 0.
        int n = jobday > 20000000 ? jobday - 19000000 : jobday;
        const QDate d(n / 10000 + 1900, (n / 100) % 100, n % 100);
        if (d.isValid())
            date = FromQDate(d);
    }
    if (date > 0) {
        ShowJobOnDate(jobno, date, servArea, mask, connection, force, showdriver, nopredisplay, fromdocket);
        return;
    }
    // No job, or a day that is no date: clear.
    ShowJobOnDate(0, 0, servArea, mask, connection, force, showdriver, nopredisplay, fromdocket);
    // ShowJobOnDate writes "0" into the number field, and returns before its own clearing when no
    // job was shown already, as 0 then equals currentBook. The fields are therefore reset here
    // too.
    Edit1->clear();
    Edit2->setDate(ToQDate(ServerNow()));
    currentBook = 0;
    currentFromDocket = false;
}

// The checks run in a fixed order: an open edit dialog puts the request off, a request for the job
// already shown is dropped, a busy link puts it off, number 0 clears the page, and the rest goes
// to the server. The call returns before the reply; RenderJobDetails does the rest when it
// arrives.
void TframeJobDetails::ShowJobOnDate(int jobno, TDateTime jobday, int servArea, const QString &mask,
                                     TFQivP *connection, bool force, bool showdriver, bool nopredisplay,
                                     bool fromdocket)
{
    (void)connection;
    // There is one pending request, and a later one replaces it, so after quick moves through a
    // list the last job wins. The flags force, showdriver and nopredisplay are not kept; the
    // replay runs with them false. A forced reload still gets through because its callers set
    // currentBook to 0 first, and the job no longer counts as the one shown.
    auto defer = [&](int ms) {
        pendingJobno = jobno;
        pendingDate = jobday;
        pendingServarea = servArea;
        pendingMask = mask;
        pendingFromDocket = fromdocket;
        RefreshJob->setInterval(ms);
        RefreshJob->start();
    };
    // 1.
    if (!isVisible()) {
        SpeedButton2->setChecked(false);
        if (auto *scroll = qobject_cast<QWidget *>(OptionsPanel->property("scroll").value<QObject *>()))
            scroll->setFixedWidth(0);
    }
    // 2.
    if (ShellServices.JobModifyOpen() || ShellServices.VortaSetTimeOpen()) {
        defer(editDialogReplayMs);
        return;
    }
    // 3.
    if (btnProject->isHidden() && PrefProjectsEnabled)
        btnProject->show();
    // This request is newer than a waiting one, which is dropped. The RefreshJob timer may still
    // be running; it stops by itself when it finds number 0.
    pendingJobno = 0;
    pendingDate = 0;
    pendingServarea = 0;
    pendingMask.clear();
    pendingFromDocket = false;
    Edit1->setText(QString::number(jobno));
    if (jobday > 0)
        Edit2->setDate(ToQDate(jobday));
    // 4. The same job again keeps its page, unless the server pushed a change to it.
    if (!force && !shownJobChanged && jobno == currentBook && std::floor(jobday) == std::floor(currentBDay)) {
        // The page stays, but the mask can differ between two requests for the same job.
        // RenderJobDetails uses it to choose between the give-back and cancel buttons.
        currentMask = mask;
        return;
    }
    // 5. A request still outstanding (its link waiting too) defers.
    if (Now() < qivpbusy || (qivp && qivp->busy)) {
        // qivpbusy is a point in time and not a flag, so a reply that doesn't come can't block the
        // frame for good. The link's own busy state is tested besides, as a request may outlast
        // that time.
        defer(busyReplayMs);
        return;
    }
    // 6.
    if (jobno == 0) {
        // Clearing asks nothing of the server, so the hold set here is lifted again at the end of
        // the block. SetContent with an empty text hides the action buttons; the title's buttons
        // are hidden here because SetContent doesn't touch them.
        qivpbusy = Now() + 10.0 / 86400.0;
        Edit1->clear();
        barcodeSearch->clear();
        Edit2->setDate(ToQDate(ServerNow()));
        for (QToolButton *b : {btnPrintPdf, btnProject, btnSMS, btnEmail, btnJobQueries, btnPrintLabel, btnQuickPrintLabel})
            b->hide();
        ListView1->clear();
        attachments.clear();
        currentBook = 0;
        currentBDay = 0;
        currentMask.clear();
        currentFromDocket = false;
        SetContent(QString());
        if (jobsOnMap->isChecked())
            ShellServices.ShowJobOnMap(nullptr);
        qivpbusy = 0;
        return;
    }
    // 7.
    if (!nopredisplay && !PrefNoPreDisplay)
        ShowBasicJob(jobno, jobday);
    // Times are counted in days, so 10 / 86400 is ten seconds. This comes after ShowBasicJob, and
    // RenderJobDetails lifts the hold once the real reply is shown.
    qivpbusy = Now() + 10.0 / 86400.0;
    // Cleared when the request goes out and not when the reply is shown. A change pushed while the
    // reply is on its way sets it again and so leads to another request.
    shownJobChanged = false;
    currentBook = jobno;
    // The time of day is dropped, as the shown day is compared by whole days.
    currentBDay = std::floor(jobday);
    currentFromDocket = fromdocket;
    // Covers a frame that is asked for a job before JobDetailsCreate has made the links.
    if (!qivp) {
        qivp = new TFQivP;
        qivpphoto = new TFQivP;
        if (FQivP) {
            qivp->authid = FQivP->authid;
            qivpphoto->authid = FQivP->authid;
        }
    }
    // Starts a new message in the same document that later receives the reply. The booking shown
    // before is gone from it, which is why RenderJobDetails keeps a copy in shownBooking.
    qivp->InitXML(QStringLiteral("qiv"));
    pugi::xml_node root = qivp->xml.document_element();
    pugi::xml_node version = root.append_child("version");
    version.append_attribute("version").set_value("1.0");
    version.append_attribute("id").set_value("");
    pugi::xml_node booking = root.append_child("booking");
    booking.append_attribute("book").set_value(QString::number(jobno).toUtf8().constData());
    booking.append_attribute("bday").set_value(DateToAttr(jobday).toUtf8().constData());
    booking.append_attribute("cust").set_value("*");
    if (fromdocket)
        booking.append_attribute("fromdocket").set_value("true");
    if (OptionSignatures->isChecked())
        booking.append_attribute("siginline").set_value("true");
    booking.append_attribute("command").set_value("STATUS");
    // Kept for the methods that ask for the same job again: Reload, RefreshCurrentJob and the
    // timer for pushed changes.
    currentSa = servArea;
    currentShowDriver = showdriver;
    currentMask = mask;
    // The frame can be destroyed before the reply comes. The QPointer then turns null and the
    // reply is ignored, where a plain `this` would lead to a deleted object. The null argument
    // tells RenderJobDetails to read the reply from qivp.
    QPointer<TframeJobDetails> self(this);
    qivp->MessageQiv(QStringLiteral("booking"), 1, 1, 60, [self](void *, pugi::xml_document *) {
        if (self)
            self->RenderJobDetails(nullptr);
    }, this);
}

// Sends the request that was put off. While the link is busy the timer keeps running and tries
// again after busyReplayMs; once it is free the timer stops, whether or not something is still
// pending. ShowJobOnDate may put the request off again, which restarts it.
void TframeJobDetails::RefreshJobTimer()
{
    if (Now() < qivpbusy || (qivp && qivp->busy)) {
        RefreshJob->setInterval(busyReplayMs);
        return;
    }
    RefreshJob->stop();
    if (pendingJobno == 0)
        return;
    // Thumbnails of the previous job go.
    const int jobno = pendingJobno;
    const TDateTime day = pendingDate;
    const int sa = pendingServarea;
    // This has to be a copy: ShowJobOnDate takes the mask by reference and clears pendingMask
    // before it uses the mask, so passing the member itself would lose the text.
    const QString mask = pendingMask;
    const bool docket = pendingFromDocket;
    pendingJobno = 0;
    pendingDate = 0;
    pendingServarea = 0;
    pendingMask.clear();
    pendingFromDocket = false;
    ShowJobOnDate(jobno, day, sa, mask, qivp, false, false, false, docket);
}

// Called by the job list for its changes, with the frame handed back in `obj` as it was
// registered. It just notes the change and starts the short timer, so no request is sent from
// inside the list's own call. It returns true whether or not the change concerned this frame.
bool TframeJobDetails::ShownJobListEvent(int action, void *obj, int book, int bday, TListJob *item)
{
    (void)item;
    auto *f = static_cast<TframeJobDetails *>(obj);
    // Actions other than 0 and 5 are passed over, and so are changes while no job or a docket's
    // booking is shown. The day is compared as well as the number, so the same number on another
    // day doesn't reload the page.
    if ((action != 0 && action != 5) || f->currentBook == 0 || f->currentFromDocket || book != f->currentBook
        || std::floor(DayNumberToDate(bday)) != std::floor(f->currentBDay))
        return true;
    f->shownJobChanged = true;
    f->m_pushedChange->start();
    return true;
}

// Asks for the shown job again, with the preliminary page if that is allowed. The number is set to
// 0 first so that the request still counts as a new one if it is put off and replayed without
// force. With no job shown this clears the page, where Reload would do nothing.
void TframeJobDetails::RefreshCurrentJob()
{
    const int book = currentBook;
    const TDateTime day = currentBDay;
    currentBook = 0;
    currentBDay = 0;
    ShowJobOnDate(book, day, currentSa, currentMask, nullptr, true, false, false, currentFromDocket);
}

void TframeJobDetails::ThemeChanged()
{
    // The shown page is built from the shown booking (a job's own number or
    // none, as a docket's booking may have): built again in the new theme,
    // as its own colours are the theme's.
    const pugi::xml_node booking = shownBooking.document_element();
    if (booking && myJob && !m_content.isEmpty()) {
        // Just the page's lines are taken from the new build. The lists of image files and
        // attachments stay as RenderJobDetails set them, because the booking is the same.
        sl = BuildJobPage(booking, *myJob, PageOptions(), PrivateFolder()).sl;
        SetContent(sl.join(QLatin1Char('\n')));
        return;
    }
    // A page without a booking kept: shown again on the new theme's ground.
    if (!m_content.isEmpty())
        ShowJobPage(WB, m_content, [this] { return PrivateFolder(); });
}

// Does nothing while the frame is being created or shows no job. nopredisplay skips the
// preliminary page, so the old page stays until the reply arrives. currentBook is set to 0 for the
// same reason as in RefreshCurrentJob.
void TframeJobDetails::Reload(bool nopredisplay)
{
    if (m_creating || currentBook == 0)
        return;
    const int book = currentBook;
    const TDateTime day = currentBDay;
    currentBook = 0;
    ShowJobOnDate(book, day, currentSa, currentMask, nullptr, true, false, nopredisplay, currentFromDocket);
}

// Finds the box in the table and acts by its row. Some options need a new page from the server,
// others just open or close a part of the frame.
void TframeJobDetails::OptionChanged(QCheckBox *box)
{
    for (const TOptionRow &row : kOptions) {
        if (this->*row.box != box)
            continue;
        switch (row.action) {
        case TOptionAction::Reload: Reload(false); break;
        case TOptionAction::ReloadNoPre: Reload(true); break;
        case TOptionAction::SlideFiles: Slide(Panel5, box->isChecked() ? 150 : 0, 20); break;
        case TOptionAction::SlideAssets: Slide(Panel7, box->isChecked() ? 150 : 0, 20); break;
        case TOptionAction::SlideButtons: {
            if (!isVisible())
                break;
            // Emptying the page makes SetContent reset the number, day and docket mark of the
            // shown job. They are kept aside and put back after the slide, or later reloads and
            // pushed changes would find no job.
            const int book = currentBook;
            const TDateTime day = currentBDay;
            const bool docket = currentFromDocket;
            const QStringList lines = sl;
            SetContent(QString());
            Slide(ModButtonPanel, box->isChecked() ? 30 : 0, 5);
            SetContent(lines.join(QLatin1Char('\n')));
            currentBook = book;
            currentBDay = day;
            currentFromDocket = docket;
            break;
        }
        }
        return;
    }
}

// Moves the width step by step and cuts the last step to fit: from 0 to 150 by 20 it goes 20, 40
// and so on to 140, then 150. `step` must be above 0, or the loop wouldn't end. Events run between
// the steps so that each width is drawn, which means that other handlers can run before this
// returns. An invisible panel keeps its width.
void TframeJobDetails::Slide(QWidget *panel, int target, int step)
{
    if (!isVisible())
        return;
    int w = panel->width();
    while (w != target) {
        w = w < target ? qMin(w + step, target) : qMax(w - step, target);
        panel->setFixedWidth(w);
        RunPendingEvents();
    }
}

// Opens or closes the options. The page is empty during the slide, and the shown job is kept aside
// and put back as in OptionChanged.
void TframeJobDetails::SpeedButton2Click()
{
    const int book = currentBook;
    const TDateTime day = currentBDay;
    const bool docket = currentFromDocket;
    const QStringList lines = sl;
    SetContent(QString());
    auto *scroll = qobject_cast<QWidget *>(OptionsPanel->property("scroll").value<QObject *>());
    // The width decides and not the button's checked state, because the click has already switched
    // that. Both branches then set the button to match the panel.
    const bool open = scroll && scroll->width() > 0;
    if (open) {
        SpeedButton2->setChecked(false);
        if (scroll)
            Slide(scroll, 0, 40);
    } else {
        Edit1->clear();
        SpeedButton2->setChecked(true);
        if (scroll) {
            if (isVisible())
                Slide(scroll, OptionsPanelWidth, 40);
        }
    }
    SetContent(lines.join(QLatin1Char('\n')));
    currentBook = book;
    currentBDay = day;
    currentFromDocket = docket;
    Edit2->setDate(QDate::currentDate());
}

void TframeJobDetails::LMDSpeedButton1Click()
{
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    WB->print(&printer);
}

void TframeJobDetails::btnShowImagesClick()
{
    if (currentBook == 0)
        return;
    // Good for one page: PageOptions passes it on and RenderJobDetails clears it after building.
    // The preliminary page goes through RenderJobDetails too and would use it up before the real
    // reply, hence Reload(true), which skips that page.
    forceSignatures = true;
    btnShowImages->setEnabled(false);
    Reload(true);
}

// Text that ParseDateText doesn't turn into a date above 0 leaves the field as it was.
void TframeJobDetails::Edit2UserInput(const QString &text)
{
    const TDateTime d = ParseDateText(text);
    if (d > 0)
        Edit2->setDate(ToQDate(d));
}

void TframeJobDetails::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    KeepFrameUsable(this);
}

// A snapshot of the options that shape the page itself. The boxes for the map, assets, files and
// the action strip are left out, since they act on other parts of the window. The photo size is
// used by LoadSignatures when it asks for the photos.
TJobPageOptions TframeJobDetails::PageOptions() const
{
    TJobPageOptions o;
    o.references = OptionReferences->isChecked();
    o.showChecklists = OptionShowChecklists->isChecked();
    o.showBarcodes = OptionShowBarcodes->isChecked();
    o.notes = OptionNotes->isChecked();
    o.pricing = OptionPricing->isChecked();
    o.badRatings = OptionShowBadRatings->isChecked();
    o.biggerPrice = OptionBiggerPrice->isChecked();
    o.biggerDims = OptionBiggerDims->isChecked();
    o.biggerAddress = OptionBiggerAddress->isChecked();
    o.biggerPhone = OptionBiggerPhone->isChecked();
    o.biggerDriver = OptionBiggerDriver->isChecked();
    o.vertical = OptionDisplayVertical->isChecked();
    o.times = OptionTimes->isChecked();
    o.signatures = OptionSignatures->isChecked();
    o.weightPieces = OptionWeightPieces->isChecked();
    o.allocDetails = OptionAllocDetails->isChecked();
    o.showQty = OptionShowQty->isChecked();
    o.fontSize = OptionFontSize->value();
    o.forceSignatures = forceSignatures;
    o.showDriver = currentShowDriver;
    return o;
}

// A null document means the server's reply in qivp->xml; otherwise it is the preliminary document
// from ShowBasicJob. Both take the same way through the buttons, page and assets, but just the
// real one fetches images and lifts the hold on new requests. Nothing of the shown job is touched
// until a booking has been found.
void TframeJobDetails::RenderJobDetails(pugi::xml_document *document)
{
    const bool real = document == nullptr;
    // 2. The document.
    pugi::xml_node root;
    if (real) {
        root = qivp ? qivp->xml.document_element() : pugi::xml_node();
        if (!root) {
            // Without a document there is nothing to show. The old page stays, and new requests
            // are held off for another ten seconds.
            qivpbusy = Now() + 10.0 / 86400.0;
            return;
        }
    } else {
        root = document->document_element();
    }
    pugi::xml_node booking;
    // Takes the first element below the root with this name, in upper or lower case; later ones
    // are ignored.
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && qstricmp(c.name(), "booking") == 0) {
            booking = c;
            break;
        }
    // A reply without "booking" leaves the shown job, its buttons and page.
    if (!booking) {
        if (real)
            qivpbusy = 0;
        return;
    }
    // 1. The previous job's images.
    DeleteSigFiles();
    // 3. The job, built aside then swapped in.
    auto job = std::make_unique<TQivJob>(booking, false);
    job->dday = FromQDate(Edit2->date());
    // The old job is kept alive until the shared pointer to it has been cleared, and freed after
    // that. Freeing it straight away would leave FQivDespatch->currentJob pointing at a deleted
    // job. The new job is put there further down.
    std::unique_ptr<TQivJob> old = std::move(myJob);
    myJob = std::move(job);
    if (FQivDespatch && (FQivDespatch->currentJob == old.get() || !FQivDespatch->currentJob))
        FQivDespatch->currentJob = nullptr;
    old.reset();
    if (jobsOnMap->isChecked())
        ShellServices.ShowJobOnMap(myJob.get());
    // 4. Fee and time buttons.
    if (QString(myJob->box) == QLatin1String("P")) {
        LMDSpeedButton4->setEnabled(false);
        LMDSpeedButton7->setEnabled(false);
    } else {
        if (!PrefDisableMods)
            LMDSpeedButton4->setEnabled(true);
        if (ClientCode.compare(QLatin1String("daro"), Qt::CaseInsensitive) == 0 ||
            ClientCode.compare(QLatin1String("jov"), Qt::CaseInsensitive) == 0) {
            LMDSpeedButton7->hide();
        } else {
            // The time button needs both the preference and a driver number of at least 1, so it
            // goes away for a job without a driver.
            LMDSpeedButton7->setVisible(PrefTimeMods && myJob->driver >= 1);
            LMDSpeedButton7->setEnabled(true);
        }
    }
    // 5.
    if (FQivDespatch)
        FQivDespatch->currentJob = myJob.get();
    // 7.
    currentBook = GetAttrInt(booking, "book");
    currentBDay = GetAttrDate(booking, "bday");
    currentBookday = GetAttrYMDDateTime(booking, "btime");
    currentFromDocket = GetAttrText(booking, "fromdocket").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    // 8.
    HubSelect->setEnabled(myJob->driver2 < 1 || AdvancedSplit);
    // The list and the array are emptied together, as row i of the one belongs to entry i of the
    // other.
    ListView1->clear();
    attachments.clear();
    // 9. The page.
    shownBooking.reset();
    // A deep copy, because the source doesn't last: the reply's document is started anew by the
    // next request, and the preliminary one is local to ShowBasicJob. ThemeChanged builds the page
    // again from this copy without asking the server.
    shownBooking.append_copy(booking);
    TJobPage page = BuildJobPage(booking, *myJob, PageOptions(), PrivateFolder());
    sl = page.sl;
    // DeleteSigFiles removes files by these lists, so they may be replaced just after it has run
    // for the previous job, as it has above.
    sigfiles = page.sigfiles;
    photofiles = page.photofiles;
    imageCount = page.imageCount;
    currentDriver = page.currentDriver;
    if (page.remoteNoModsOff)
        LMDSpeedButton4->setEnabled(false);
    for (const TAttachDetail &a : page.attachments)
        AddAttachmentItem(a);
    btnPrintPdf->setVisible(!PdfDocument.isEmpty());
    btnSMS->show();
    btnEmail->show();
    btnProject->setVisible(PrefProjectsEnabled);
    btnJobQueries->setVisible(myJob->queriesExist);
    // The label buttons need a heading of at least two characters after trimming: "AB" shows them,
    // while "A" or blanks hide them.
    const bool labels = PrefLabelHeading1.trimmed().size() >= 2;
    btnPrintLabel->setVisible(labels);
    btnQuickPrintLabel->setVisible(labels);
    // 10.
    if (real)
        LoadSignatures();
    // 11.
    if (OptionSignatures->isChecked() || imageCount == 0 || forceSignatures) {
        // The request to show the images is used up here, by the page just built. The button is
        // offered again when a later page has images that it doesn't show.
        forceSignatures = false;
        btnShowImages->hide();
    } else {
        btnShowImages->show();
        btnShowImages->setEnabled(true);
    }
    // 12.
    SetContent(sl.join(QLatin1Char('\n')));
    // 13.
    const QString remoteId = GetAttrText(booking, "remoteId").left(40);
    const QString remoteSite = GetAttrText(booking, "remoteSite").left(40);
    // An id of "0" counts as none. Id "0" with an empty site is no remote job; id "0" with a site
    // name is one, and so is id "17" without a site.
    const bool remote = (!remoteId.trimmed().isEmpty() && remoteId.trimmed() != QLatin1String("0")) ||
                        !remoteSite.trimmed().isEmpty();
    // This must come after SetContent, which hides the give-back button each time. Just one of
    // give back and cancel is offered, and an "l" in the mask rules out giving back.
    if (PrefGiveBackButtonForRemoteJobs && remote && !currentMask.contains(u'l')) {
        btnGiveBack->show();
        LMDSpeedButton5->hide();
    } else {
        btnGiveBack->hide();
        LMDSpeedButton5->setVisible(!PrefNoDeleteJob);
    }
    LMDSpeedButton5->setEnabled(!(myJob->driver >= 1 && PrefNoCancelAllocated));
    // 14. Assets.
    ListView2->clear();
    SpeedButton4->setEnabled(false);
    QTreeWidgetItem *group = nullptr;
    QString lastCat;
    bool first = true;
    // A new group starts when the category differs from that of the asset before, so the order of
    // the list decides: categories A, A, B, A make three groups. `first` is needed because lastCat
    // starts empty, and a first asset with an empty category would otherwise have no group.
    for (const auto &asset : myJob->assets) {
        const QString cat = QString(asset->acat);
        if (first || cat != lastCat) {
            group = new QTreeWidgetItem(ListView2, QStringList{cat});
            group->setExpanded(true);
            lastCat = cat;
            first = false;
        }
        auto *item = new QTreeWidgetItem(group, QStringList{QString(), QString(asset->code)});
        item->setData(0, Qt::UserRole, asset->id);
    }
    // 15.
    if (real)
        qivpbusy = 0;
}

// Gives the user something to read before the server answers. The row of the live job list is
// written out as a booking element like that of a reply, so that RenderJobDetails can draw it. If
// there is no list or no such row, the old page stays until the reply comes.
void TframeJobDetails::ShowBasicJob(int jobno, TDateTime jobday)
{
    std::unique_ptr<TListJob> copy;
    {
        QMutexLocker lock(&FCriticalSection);
        if (!JobListHandler)
            return;
        TListJob *row = JobListHandler->GetJob(jobno, DayNumber(jobday));
        if (!row)
            return;
        // The row belongs to the job list and may change, so a copy is made under the lock.
        // Building and drawing the page then work on the copy, with the lock already released.
        copy = std::make_unique<TListJob>();
        copy->Assign(*row);
    }
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("qiv");
    pugi::xml_node b = root.append_child("booking");
    auto set = [](pugi::xml_node n, const char *name, const QString &value) {
        n.append_attribute(name).set_value(value.toUtf8().constData());
    };
    // The day is written as day, month and year without separators: 15 March 2024 becomes
    // "15032024".
    const QDate d = ToQDate(DayNumberToDate(copy->bday));
    set(b, "book", QString::number(copy->book));
    set(b, "bday", QString::asprintf("%.2d%.2d%.4d", d.day(), d.month(), d.year()));
    set(b, "cust", QString(copy->client));
    set(b, "name", QString(copy->CustName));
    set(b, "userno", QString(copy->userno));
    set(b, "company", QString::number(copy->company));
    set(b, "ref1", QString(copy->cref1));
    set(b, "ref2", QString(copy->cref2));
    set(b, "fee", QString::number(copy->chg.ToDouble(), 'f', 2));
    set(b, "reqtime", DateTimeToYMDText(copy->time));
    set(b, "fortime", DateTimeToYMDText(copy->time));
    set(b, "btime", DateTimeToYMDText(copy->time_b));
    set(b, "atime", DateTimeToYMDText(copy->time_a));
    set(b, "ptime", DateTimeToYMDText(copy->time_p));
    set(b, "pieces", QString::number(copy->pcs));
    set(b, "weight", QString::number(copy->wgt));
    set(b, "allocatedTo", QString::number(copy->drno));
    // Joins name, address and instructions into one text, separated by carriage returns and cut at
    // fixed totals: 32 after the name, 63 after the address, 64 with the second return, 155 at the
    // end. "ACME" and "1 High St" give 4 + 1 + 9 + 1 = 15 characters, and up to 140 of the
    // instructions follow. Short parts are not padded.
    auto cut = [](const QString &name, const QString &addr, const QString &instr) {
        QString t = (name + QLatin1Char('\r')).left(32);
        t = (t + addr).left(63);
        t = (t + QLatin1Char('\r')).left(64);
        return (t + instr).left(155);
    };
    for (size_t i = 0; i < copy->stops.size(); ++i) {
        const TListJobStop &s = *copy->stops[i];
        // Stop 0 has an element name of its own. The texts of stops 0 and 1 come from fields of
        // the job itself, those of later stops from the stop, without instructions.
        pugi::xml_node stop = b.append_child(i == 0 ? "puaddress" : "stopaddress");
        set(stop, "stopno", QString::number(i));
        set(stop, "subno", QString::number(s.subno));
        set(stop, "suburb", QString(s.sub));
        QString text;
        if (i == 0)
            text = cut(QString(copy->fname), QString(copy->faddr), QString(copy->finstr));
        else if (i == 1)
            text = cut(QString(copy->tname), QString(copy->taddr), QString(copy->tinstr));
        else
            text = (QString(s.name) + QLatin1Char('\r')).left(32) + QString(s.addr);
        stop.append_child(pugi::node_pcdata).set_value(text.toUtf8().constData());
        // The rate and basis hang on stop 1, so a job with a single stop gets no service element.
        if (i == 1) {
            pugi::xml_node serv = stop.append_child("service");
            set(serv, "servno", QStringLiteral("1"));
            set(serv, "code", QString(copy->rate));
            set(serv, "basis", QString(copy->basis));
        }
    }
    RenderJobDetails(&doc);
}

// The way to the browser for a new page. An empty text also means that no job is shown: the shown
// number, day and docket mark are reset and the action buttons hidden. A caller that blanks the
// page for a moment must therefore keep those values and put them back.
void TframeJobDetails::SetContent(const QString &str)
{
    btnGiveBack->hide();
    if (str.isEmpty()) {
        currentBook = 0;
        currentBDay = 0;
        currentFromDocket = false;
        for (QToolButton *b : {CustomerBtn, DriverBtn, actionBtn, DelayBtn, LMDSpeedButton4, SpeedButton3, HubSelect,
                               sbSplitJob, LMDSpeedButton5, LMDSpeedButton6, LMDSpeedButton3, ATLButton,
                               DespatchNoteBtn, eventCodeBtn, modifyStopTimes, LMDSpeedButton7, TollAuthBtn})
            b->hide();
    } else {
        for (QToolButton *b : {CustomerBtn, DriverBtn, actionBtn, DelayBtn})
            b->show();
        TollAuthBtn->setVisible(PrefShowTollAuthorisation);
        LMDSpeedButton4->setVisible(!PrefDisableMods);
        for (QToolButton *b : {SpeedButton3, LMDSpeedButton6, LMDSpeedButton3, ATLButton, DespatchNoteBtn, modifyStopTimes})
            b->show();
        if (PrefEnableEventCodes)
            eventCodeBtn->show();
        const bool allocated = myJob && myJob->timeA != 0;
        // The hub button needs box names and a job whose timeA is set. The preference below can
        // still take it away while timeP is not set.
        HubSelect->setVisible(!BoxNames.isEmpty() && allocated);
        if (PrefJDDisableSendToHubIfNotPickedUp && !(myJob && myJob->timeP != 0))
            HubSelect->hide();
        if (AdvancedSplit && allocated && myJob->driver2 >= 1)
            sbSplitJob->show();
    }
    // Kept so that ThemeChanged can show the page again when no booking is held. The folder is
    // passed as a function, so it is made when it is asked for and not before.
    m_content = str;
    ShowJobPage(WB, str, [this] { return PrivateFolder(); });
}

// Removes the image files of the previous job and empties both lists. The names are built from the
// ids by the same functions LoadSignatures uses, so the two must stay in step. A file that was
// never fetched does no harm, as remove then just returns false. Thumbnail files are not in these
// lists and go with the private folder.
void TframeJobDetails::DeleteSigFiles()
{
    for (const QString &id : std::as_const(sigfiles))
        QFile::remove(SignatureFileName(PrivateFolder(), id.toInt()));
    sigfiles.clear();
    for (const QString &id : std::as_const(photofiles))
        QFile::remove(PhotoFileName(PrivateFolder(), id.toInt()));
    photofiles.clear();
}

// Fetches one after the other the signatures, the photos and the attachments' thumbnails into the
// private folder. RenderJobDetails calls it before SetContent, so the files are there when the
// page is shown. The first failure, or a request for another job, ends the whole run; what is
// still missing is left out.
void TframeJobDetails::LoadSignatures()
{
    if (!qivpphoto)
        return;
    auto fetch = [this](const QString &file, const char *element, const QString &id, int maxwidth,
                        const QString &module, int outType, int timeout) {
        if (qivpphoto->busy)
            return false;
        qivpphoto->InitXML(QStringLiteral("qiv"));
        pugi::xml_node e = qivpphoto->xml.document_element().append_child(element);
        e.append_attribute("id").set_value(id.toUtf8().constData());
        if (maxwidth > 0)
            e.append_attribute("maxwidth").set_value(QString::number(maxwidth).toUtf8().constData());
        QString fetched = file;
        const bool ok = qivpphoto->MessageQivFile(module, outType, timeout, fetched,
                                                  outType == 2 ? QStringLiteral("a signature") : QStringLiteral("a photo"));
        // A pending number means that another job was asked for during the fetch. The result is
        // then false even if the file arrived, so that the remaining images of the old job don't
        // hold up the new one.
        return ok && pendingJobno <= 0;
    };
    for (const QString &id : std::as_const(sigfiles))
        if (!fetch(SignatureFileName(PrivateFolder(), id.toInt()), "signature", id, 0, QStringLiteral("signature"), 2, 60))
            return;
    for (const QString &id : std::as_const(photofiles))
        if (!fetch(PhotoFileName(PrivateFolder(), id.toInt()), "photo", id, OptionPhotoSize->value(),
                   QStringLiteral("photo"), 3, 30))
            return;
    // Thumbnails the server keeps for attachments.
    for (int i = 0; i < attachments.size(); ++i) {
        TAttachDetail &a = attachments[i];
        // Entries without a thumbnail on the server are left to the last loop, and one that
        // already has its picture isn't fetched twice.
        if (a.thumbID <= 0 || !a.thumbnail.isNull())
            continue;
        const QString file = ThumbnailFileName(PrivateFolder(), currentBook, a.thumbID);
        const bool ok = fetch(file, "photo", QString::number(a.thumbID), 120, QStringLiteral("signature"), 2, 120);
        QImage img;
        // The file is looked at before the result of the fetch, so a picture that did arrive is
        // still used when the run is about to stop because another job is waiting.
        if (QFile::exists(file) && img.load(file, "PNG")) {
            a.thumbnail = Thumb64(img);
            if (QListWidgetItem *item = ListView1->item(i))
                item->setIcon(QIcon(QPixmap::fromImage(a.thumbnail)));
        }
        if (!ok)
            return;
    }
    // Thumbnails from the fetched photos.
    for (int i = 0; i < attachments.size(); ++i) {
        TAttachDetail &a = attachments[i];
        if (!a.thumbnail.isNull())
            continue;
        QImage img;
        // An attachment without a fetched photo under its sigid keeps the generic file icon.
        if (!img.load(PhotoFileName(PrivateFolder(), a.sigid), "JPEG"))
            continue;
        a.thumbnail = Thumb64(img);
        if (QListWidgetItem *item = ListView1->item(i))
            item->setIcon(QIcon(QPixmap::fromImage(a.thumbnail)));
    }
}

// Adds to the list and the array in one step, so that both have the same index. LoadSignatures
// relies on this when it sets the icon of row i from entry i. The sigid is stored with the item as
// well.
void TframeJobDetails::AddAttachmentItem(TAttachDetail detail)
{
    auto *item = new QListWidgetItem(GenericFileIcon(), detail.filename, ListView1);
    item->setData(Qt::UserRole, detail.sigid);
    attachments << detail;
}

// ---------------------------------------------------------------------------

namespace {

// Gives null for an object of another class, and the hooks below then do nothing.
TframeJobDetails *Frame(QObject *obj)
{
    return qobject_cast<TframeJobDetails *>(obj);
}

} // namespace

// One table serves all frames of this class, as the functions get their frame in `obj` and hold no
// state. They return true even when the object isn't such a frame; the key hook is the exception
// and returns whether the key was used.
const TCallbackRegister &TframeJobDetails::Hooks()
{
    static const TCallbackRegister hooks{
        .pCreate = [](QWidget *parent, QObject *obj) {
            if (auto *f = Frame(obj))
                f->JobDetailsCreate(parent);
            return true;
        },
        .pDestroy = [](QObject *obj) {
            if (auto *f = Frame(obj))
                f->JobDetailsDestroy();
            return true;
        },
        .pRefresh = [](QObject *obj) {
            if (auto *f = Frame(obj))
                f->JobDetailsRefresh();
            return true;
        },
        .pKeypress = [](QObject *obj, QChar &key, quint16 &fkey, Qt::KeyboardModifiers shift) {
            auto *f = Frame(obj);
            return f ? f->JobDetailsKeypress(key, fkey, shift) : false;
        },
        .pShowJob = [](QObject *obj, TListJob *ljp, bool force, bool fromDocket) {
            if (auto *f = Frame(obj))
                f->JobDetailsShowJob(ljp, force, fromDocket);
            return true;
        },
        .pShowJobByNo = [](QObject *obj, int book, int bday, bool force) {
            if (auto *f = Frame(obj))
                f->JobDetailsShowJobByNo(book, bday, force);
            return true;
        },
    };
    return hooks;
}

// Must run before a frame is asked for by the name "jobdetails". What is registered is a function
// that makes the frame, so none is created here.
void RegisterJobDetailsFrame()
{
    FrameRegistry.Register(QStringLiteral("jobdetails"), &MakeWithHooks<TframeJobDetails>);
}
