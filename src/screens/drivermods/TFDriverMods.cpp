/*
 * Shows the driver modifications of one day or of all dates in a list, with the selected one's
 * details and job page beside it, and deletes, prints or exports them. Requests go over the shared
 * link FQivP, which serves one at a time: the list is read page by page, and picking a row fetches
 * the signature image first and then the job. A job picked while the link is busy is parked in the
 * pending fields, and the RefreshJob timer sends it once the link is free. The user can act or
 * close the window during a wait, so the code after one checks a QPointer to the window and works
 * from copies rather than list rows.
 */
#include "screens/drivermods/TFDriverMods.h"
#include "screens/drivermods/TFDriverQuickSplit.h"
#include "platform/WindowShowing.h"

#include "commands/DespatchRequest.h"
#include "commands/ScreenServices.h"
#include "core/KeyedSearch.h"
#include "core/LayoutOptions.h"
#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "frames/jobdetails/JobPageView.h"
#include "frames/jobdetails/TJobPageView.h"
#include "frames/jobdetails/TframeJobDetails.h"
#include "model/TQivJob.h"
#include "platform/MessageDialog.h"
#include "screens/drivermods/DriverModsRules.h"
#include "screens/jobmodify/JobEditSession.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <algorithm>

// The one open window, or null. The QPointer also turns null by itself when the window is
// destroyed.
QPointer<TFDriverMods> FDriverMods;

// The row keeps its own copy of the record, so it stays valid after the page it was read from is
// gone. The texts must come in the order of the header labels set in the window's constructor.
TDriverModItem::TDriverModItem(const TDrivMods &m) : mod(m)
{
    const QStringList texts = DriverModRowTexts(m);
    for (int i = 0; i < texts.size(); ++i)
        setText(i, texts.at(i));
}

// Builds the widgets and connects them, but sends no request: the first read waits for showEvent
// to start the Startup timer.
TFDriverMods::TFDriverMods(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FDriverMods"));
    setWindowTitle(QStringLiteral("Driver Modifications"));
    // Closing deletes the object, so it must be created with new and never touched after a wait
    // without a check that it still exists.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1100, 650);

    auto *options = new QGroupBox(QStringLiteral("Driver Modifications"), this);
    options->setObjectName(QStringLiteral("OptionsPanel"));
    ShowAllDates = new QCheckBox(QStringLiteral("Show All Dates"), options);
    ShowAllDates->setObjectName(QStringLiteral("ShowAllDates"));
    auto *dateLabel = new QLabel(QStringLiteral("Select Date :"), options);
    ModDate = new QDateEdit(options);
    ModDate->setObjectName(QStringLiteral("ModDate"));
    ModDate->setCalendarPopup(true);
    ModDate->setDisplayFormat(QStringLiteral("d/MM/yyyy"));
    ReloadButton = new QToolButton(options);
    ReloadButton->setObjectName(QStringLiteral("ReloadButton"));
    ReloadButton->setText(QStringLiteral("Reload"));
    ReloadButton->setToolTip(QStringLiteral("Reload Driver Modifications List"));
    DeleteSelected = new QPushButton(QStringLiteral("Delete Selected"), options);
    DeleteSelected->setObjectName(QStringLiteral("DeleteSelected"));
    PrintButton = new QToolButton(options);
    PrintButton->setObjectName(QStringLiteral("PrintButton"));
    PrintButton->setText(QStringLiteral("Print"));
    PrintButton->setToolTip(QStringLiteral("Print list of modifications"));
    ExportButton = new QToolButton(options);
    ExportButton->setObjectName(QStringLiteral("ExportButton"));
    ExportButton->setText(QStringLiteral("Export"));
    ExportButton->setToolTip(QStringLiteral("Export list of modifications as text or CSV"));
    ListView1 = new QTreeWidget(options);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setHeaderLabels({QStringLiteral("Drno"), QStringLiteral("Date"), QStringLiteral("Job No"),
                                QStringLiteral("Change Type"), QStringLiteral("Qty"), QStringLiteral("From Sub"),
                                QStringLiteral("To Sub")});
    // One width for each of the seven header labels; a new column needs a label, a width and a
    // higher loop bound.
    const int widths[] = {40, 80, 60, 90, 50, 80, 80};
    for (int i = 0; i < 7; ++i)
        ListView1->setColumnWidth(i, widths[i]);
    auto *ol = new QGridLayout(options);
    ol->addWidget(ShowAllDates, 0, 0, 1, 2);
    ol->addWidget(dateLabel, 1, 0);
    ol->addWidget(ModDate, 1, 1);
    ol->addWidget(ReloadButton, 1, 2);
    ol->addWidget(DeleteSelected, 1, 3);
    ol->addWidget(PrintButton, 1, 4);
    ol->addWidget(ExportButton, 1, 5);
    ol->addWidget(ListView1, 2, 0, 1, 6);

    auto *details = new QWidget(this);
    details->setObjectName(QStringLiteral("DetailsPanel"));
    AuthHeading = new QLabel(details);
    AuthHeading->setObjectName(QStringLiteral("AuthHeading"));
    QFont hf = AuthHeading->font();
    hf.setBold(true);
    hf.setPointSize(hf.pointSize() + 2);
    AuthHeading->setFont(hf);
    ModChangeType = new QLabel(details);
    ModChangeType->setObjectName(QStringLiteral("ModChangeType"));
    ModDescLabel = new QLabel(QStringLiteral("Description :"), details);
    ModAmountLabel = new QLabel(QStringLiteral("Value :"), details);
    ModDesc = new QLineEdit(details);
    ModDesc->setObjectName(QStringLiteral("ModDesc"));
    ModDesc->setReadOnly(true);
    ModAmount = new QLineEdit(details);
    ModAmount->setObjectName(QStringLiteral("ModAmount"));
    ModAmount->setReadOnly(true);
    driverModButton = new QPushButton(QStringLiteral("Change Job Fee's"), details);
    driverModButton->setObjectName(QStringLiteral("driverModButton"));
    driverModButton->setToolTip(QStringLiteral("Change Job Fee's"));
    DeleteButton = new QPushButton(QStringLiteral("&Delete"), details);
    DeleteButton->setObjectName(QStringLiteral("DeleteButton"));
    auto *jobLabel = new QLabel(QStringLiteral("Job Details"), details);
    auto *view = NewJobPageView(details);
    // A theme switch draws the shown job again in the new colours.
    view->SetThemeRedraw([this] { SetContent(pageHtml); });
    WB = view;
    auto *dl = new QGridLayout(details);
    dl->addWidget(AuthHeading, 0, 0, 1, 3);
    dl->addWidget(ModChangeType, 1, 0, 1, 3);
    dl->addWidget(ModDescLabel, 2, 0);
    dl->addWidget(ModDesc, 2, 1, 1, 2);
    dl->addWidget(ModAmountLabel, 3, 0);
    dl->addWidget(ModAmount, 3, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(driverModButton);
    buttons->addWidget(DeleteButton);
    buttons->addStretch(1);
    dl->addLayout(buttons, 4, 0, 1, 3);
    dl->addWidget(jobLabel, 5, 0, 1, 3);
    dl->addWidget(WB, 6, 0, 1, 3);
    dl->setRowStretch(6, 1);
    dl->setColumnStretch(2, 1);

    auto *split = new QSplitter(this);
    split->addWidget(options);
    split->addWidget(details);
    split->setStretchFactor(1, 1);
    split->setSizes({480, 620});
    auto *top = new QVBoxLayout(this);
    top->addWidget(split);

    // Single shot: half a second after the window is shown it reads the list, so the window can be
    // drawn before the first wait. RefreshJob below repeats instead, because it polls until the
    // link is free.
    Startup = new QTimer(this);
    Startup->setSingleShot(true);
    Startup->setInterval(500);
    RefreshJob = new QTimer(this);
    RefreshJob->setInterval(500);

    connect(Startup, &QTimer::timeout, this, &TFDriverMods::StartupTimer);
    connect(RefreshJob, &QTimer::timeout, this, &TFDriverMods::RefreshJobTimer);
    connect(ReloadButton, &QToolButton::clicked, this, &TFDriverMods::ReloadClick);
    connect(DeleteSelected, &QPushButton::clicked, this, &TFDriverMods::DeleteSelectedClick);
    connect(DeleteButton, &QPushButton::clicked, this, &TFDriverMods::DeleteClick);
    connect(PrintButton, &QToolButton::clicked, this, &TFDriverMods::PrintClick);
    connect(ExportButton, &QToolButton::clicked, this, &TFDriverMods::ExportClick);
    connect(driverModButton, &QPushButton::clicked, this, &TFDriverMods::DriverModButtonClick);
    // The clicked signal comes from the user's clicks, not from setChecked, which is why showEvent
    // disables the date itself when it ticks this box.
    connect(ShowAllDates, &QCheckBox::clicked, this, &TFDriverMods::ShowAllDatesClick);
    // The current item is null when no row is current, which shows the empty details. The pointer
    // handed on leads into the row, so it is good only as long as the row lives. The cast holds
    // because StartupTimer adds nothing but TDriverModItem rows.
    connect(ListView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current) {
        auto *item = static_cast<TDriverModItem *>(current);
        ShowMod(item ? &item->mod : nullptr);
    });
    ApplyTheme(this);
    // With no job parked, the first tick blanks the job page and stops the timer.
    RefreshJob->start();
}

// The pointer is cleared here rather than left to the destructor, as the deletion comes later and
// ShowDriverMods would otherwise raise a window that is going away. The comparison keeps a closing
// old window from clearing the pointer to a newer one.
void TFDriverMods::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // A closed window goes (deleted on close, once a request it waits for
    // has returned): the next opening makes a new one.
    if (FDriverMods == this)
        FDriverMods = nullptr;
}

// Takes the fetched signature images away with the folder. An empty name means that no folder was
// made, and must not reach QDir, which would take it as the current directory.
TFDriverMods::~TFDriverMods()
{
    if (!folder.isEmpty())
        QDir(folder).removeRecursively();
}

// Makes the window's own folder on first use and returns the same one afterwards. The counter is
// shared by all windows of the process and names already on disk are skipped: if drivermods1
// exists, the next one tried is drivermods2. The permissions leave the folder to its owner.
QString TFDriverMods::PrivateFolder()
{
    if (folder.isEmpty()) {
        static int counter = 0;
        QString name;
        do {
            name = ProcessFolder() + QStringLiteral("/drivermods%1").arg(++counter);
        } while (QDir(name).exists());
        QDir().mkpath(name);
        QFile::setPermissions(name, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        folder = name;
    }
    return folder;
}

void TFDriverMods::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. Without this return they would set the date back to today and read the list a
    // second time.
    if (event->spontaneous())
        return;
    ModDate->setDate(ToQDateTime(ServerNow()).date());
    driverModButton->setEnabled(false);
    if (DefaultAllDriverMods) {
        ShowAllDates->setChecked(true);
        ModDate->setEnabled(false);
    }
    ShowMod(nullptr);
    Startup->start();
}

// Ticking the box does not read the list again; it takes effect at the next reload. The enabled
// state of the date field is what StartupTimer reads as the choice, so the two must change
// together.
void TFDriverMods::ShowAllDatesClick()
{
    ModDate->setEnabled(!ShowAllDates->isChecked());
}

// Gives null for a row outside the list, so callers that use the result directly must keep the row
// between 0 and the row count.
TDriverModItem *TFDriverMods::Item(int row) const
{
    return static_cast<TDriverModItem *>(ListView1->topLevelItem(row));
}

// Reads the list into the window, for the timer and for ReloadClick. Rows are added after those
// already there, so a caller that wants a fresh list has to clear it first.
void TFDriverMods::StartupTimer()
{
    Startup->stop();
    if (!FQivP)
        return;
    // The choice and the day are taken once before the loop, so that a change made during a wait
    // cannot mix two searches in one list.
    const bool all = !ModDate->isEnabled();
    const TDateTime day = FromQDate(ModDate->date());
    QPointer<TFDriverMods> self(this);
    const QString unread = QStringLiteral("The driver modifications could not be read.");
    // The first round sends the search and later rounds ask for the next page. With 1200 records
    // the pages hold 500, 500 and 200, and the short one ends the loop. With exactly 1000 the
    // second page is full too, so a third request is sent and ends it by bringing no further
    // records.
    for (bool next = false;; next = true) {
        // The link's document belongs to a request it waits for.
        if (FQivP->busy) {
            ShowErrorMessage(RefusalText(unread, LinkBusyReason()));
            return;
        }
        FQivP->InitXML(QStringLiteral("qiv"));
        BuildDriverModsSearch(FQivP->xml.document_element(), all, day, next);
        const TKeyedPage reply = SendKeyedPage(*FQivP, "drivmods");
        if (!self)
            return;
        // Refused is not a list without modifications: said, the rows read
        // before kept.
        if (reply.state == TKeyedPage::Refused) {
            ShowErrorMessage(RefusalText(unread, reply.reason));
            return;
        }
        std::vector<TDrivMods> page;
        if (reply.state == TKeyedPage::End || !ReadDriverModsReply(FQivP->xml.document_element(), &page))
            return;
        for (const TDrivMods &m : page)
            ListView1->addTopLevelItem(new TDriverModItem(m));
        // A full page may have more behind it.
        if (int(page.size()) < DriverModsPageSize)
            return;
    }
}

// The list is emptied before the read because StartupTimer only appends; without that each reload
// would show the same records once more.
void TFDriverMods::ReloadClick()
{
    ShowMod(nullptr);
    ListView1->clear();
    StartupTimer();
}

// Fills the details for a record, or with null puts them in the empty state: general heading,
// value fields hidden, no job. Both ways end in ShowJob, which keeps the job page in step with the
// details.
void TFDriverMods::ShowMod(const TDrivMods *dr)
{
    if (dr) {
        AuthHeading->setText(QStringLiteral("Confirmation No %1").arg(dr->id));
        ModDesc->setText(dr->desc);
        ModAmount->setText(dr->value);
        for (QWidget *w : {static_cast<QWidget *>(ModDesc), static_cast<QWidget *>(ModAmount),
                           static_cast<QWidget *>(ModDescLabel), static_cast<QWidget *>(ModAmountLabel)})
            w->show();
        ModChangeType->setText(DrivModDetailsCaption(dr->kind));
        // ShowJob waits for replies, and a reload or delete in that time destroys the row that
        // `dr` points into, so it is given a copy.
        const TDrivMods copy = *dr;
        ShowJob(&copy, copy.doc, copy.docday);
        return;
    }
    AuthHeading->setText(QStringLiteral("Modification Details"));
    ModDesc->clear();
    ModAmount->clear();
    for (QWidget *w : {static_cast<QWidget *>(ModDesc), static_cast<QWidget *>(ModAmount),
                       static_cast<QWidget *>(ModDescLabel), static_cast<QWidget *>(ModAmountLabel)})
        w->hide();
    ModChangeType->clear();
    ShowJob(nullptr, 0, 0);
}

// Loads the job of a modification and shows its page. Job number 0 blanks the page; a job that
// cannot be sent now is parked for RefreshJobTimer. Otherwise the signature is fetched, then the
// job, each with its own wait on the link.
void TFDriverMods::ShowJob(const TDrivMods *dr, int jobno, TDateTime jobday)
{
    if (jobno == 0) {
        driverModButton->setEnabled(false);
        // Forgetting the job makes a later selection of the same one load it again instead of
        // passing for already shown.
        currentBook = 0;
        SetContent(QString());
        return;
    }
    // A job is already parked and the timer is running, so the newer choice just takes its place.
    // If 101 is parked and the user picks 102 and then 103, only 103 is loaded.
    if (pendingJobNo >= 1 && pendingJobNo != jobno) {
        pendingJobNo = jobno;
        pendingDate = jobday;
        pendingDr = dr ? *dr : TDrivMods();
        return;
    }
    if (currentBook == jobno && currentBDay == jobday && dr && currentDr.drno == dr->drno)
        return;
    const TDrivMods mod = dr ? *dr : TDrivMods();
    // The button stays off until BuildDriverModJobHtml has a new job, since myJob still holds the
    // previous one during the load.
    driverModButton->setEnabled(false);
    SetContent(QString());
    if (!FQivP)
        return;
    // The link serves another request: shown once it is free.
    auto defer = [&] {
        pendingJobNo = jobno;
        pendingDate = jobday;
        pendingDr = mod;
        RefreshJob->setInterval(1000);
        RefreshJob->start();
    };
    if (FQivP->busy) {
        defer();
        return;
    }
    QPointer<TFDriverMods> self(this);
    // This has to come before the job request, because BuildDriverModJobHtml puts sigLine at the
    // top of the page. An id below 1 means no signature, and the empty text then replaces the
    // block of the job before.
    sigLine = mod.sig < 1 ? QString() : ShowSignature(mod.sig, mod.signame);
    if (!self)
        return;
    if (FQivP->busy) {
        // A selection made while the signature came took the link.
        defer();
        return;
    }
    FQivP->InitXML(QStringLiteral("qiv"));
    JobEditSession::BuildLoadRequest(FQivP->xml.document_element(), jobno, jobday);
    ++jobRequests;
    // The callback runs before MessageQiv returns.
    bool built = false;
    QString why; // the refusal's reason, when a reply came
    const bool ok = FQivP->MessageQiv(QStringLiteral("booking"), 1, 1, 10,
                                      [self, &built, &why](void *, pugi::xml_document *doc) {
                                          // The reply is the link's own document.
                                          if (!self || !FQivP)
                                              return;
                                          pugi::xml_document *reply = doc ? doc : &FQivP->xml;
                                          built = self->BuildDriverModJobHtml(reply);
                                          if (!built) {
                                              // The `booking` section's reason (after the `version` one).
                                              pugi::xml_node refused;
                                              // Takes the first element and lets any `booking`
                                              // element replace it. A reply of `version` and
                                              // `booking` gives the `booking` one; a reply with
                                              // `version` alone keeps that, so its reason can
                                              // still be shown.
                                              for (pugi::xml_node c = reply->document_element().first_child(); c;
                                                   c = c.next_sibling())
                                                  if (c.type() == pugi::node_element
                                                      && (!refused || qstricmp(c.name(), "booking") == 0))
                                                      refused = c;
                                              why = RefusalReason(refused);
                                          }
                                      },
                                      nullptr);
    if (!self)
        return;
    // `ok` tells that the request went through and `built` that the reply held a usable job. Only
    // both together record the job as shown; otherwise the reason comes from the reply if there
    // was one, and from the link if not.
    if (ok && built) {
        currentBook = jobno;
        currentBDay = jobday;
        currentDr = mod;
    } else {
        ShowErrorMessage(
            RefusalText(QStringLiteral("Job %1 could not be loaded.").arg(jobno), ok ? why : FailedRequestReason(FQivP)));
    }
}

// Sends the parked job when the link is free. While the link is busy it returns with the timer
// still running, so the next tick tries again.
void TFDriverMods::RefreshJobTimer()
{
    if (pendingJobNo < 1) {
        RefreshJob->stop();
        if (currentBook == 0)
            SetContent(QString());
        return;
    }
    if (FQivP && FQivP->busy)
        return;
    RefreshJob->stop();
    const int jobno = pendingJobNo;
    const TDateTime day = pendingDate;
    const TDrivMods dr = pendingDr;
    // Cleared before ShowJob, which may park a job again. Were it left set while the timer is
    // stopped, a later pick of another job would only be parked, with no tick to send it.
    pendingJobNo = 0;
    ShowJob(&dr, jobno, day);
}

// Returns the signature block for the page and fetches the image that it names. The block is
// returned whether or not the fetch succeeds. After the wait only local values are used, as the
// window may be gone by then; ShowJob makes that check.
QString TFDriverMods::ShowSignature(int id, const QString &name)
{
    const QString file = DriverModSignatureFile(PrivateFolder(), id);
    const QString block = DriverModSignatureBlock(name, file);
    if (FQivP && !FQivP->busy) {
        // Removing an earlier copy keeps a failed fetch from showing an old image under this id.
        QFile::remove(file);
        FQivP->InitXML(QStringLiteral("qiv"));
        SetAttrInt(FQivP->xml.document_element().append_child("signature"), "id", id);
        QString fetched = file;
        FQivP->MessageQivFile(QStringLiteral("signature"), 2, 30, fetched, QStringLiteral("the signature"));
    }
    return block;
}

// Remembers the page so that a theme switch can draw it again without a request. PrivateFolder is
// passed as a function, so the folder is not made just by setting a page.
void TFDriverMods::SetContent(const QString &html)
{
    pageHtml = html;
    ShowJobPage(WB, html, [this] { return PrivateFolder(); });
}

// Turns a reply into the shown page and the job behind the button. False means that the reply has
// no `booking` element (name in any case) or that its job number is not positive; nothing of the
// window has changed then.
bool TFDriverMods::BuildDriverModJobHtml(pugi::xml_document *document)
{
    if (!document)
        return false;
    pugi::xml_node booking;
    for (pugi::xml_node c = document->document_element().first_child(); c && !booking; c = c.next_sibling())
        if (c.type() == pugi::node_element && qstricmp(c.name(), "booking") == 0)
            booking = c;
    if (!booking)
        return false;
    auto job = std::make_unique<TQivJob>(booking, false);
    if (job->book <= 0)
        return false;
    // The previous job is released here, after the checks, and the button is enabled along with
    // the new one.
    myJob = std::move(job);
    driverModButton->setEnabled(true);
    SetContent(BuildDriverModJobPage(booking, sigLine).join(QLatin1Char('\n')));
    return true;
}

// The window goes on owning the job and only lends it to the modify screen.
void TFDriverMods::DriverModButtonClick()
{
    if (myJob)
        ScreenServices.ModifyLoadedJob(myJob.get(), false, false);
}

// Deletes the given modifications after a question, and returns true once the server has confirmed
// and the rows are gone. The items must be rows of the list. All of them go in one request that is
// judged as a whole: on a refusal no row is removed.
bool TFDriverMods::Delete(const std::vector<TDriverModItem *> &items)
{
    if (items.empty() || !FQivP)
        return false;
    // Each modification is a charge the driver is paid: nothing goes
    // without the despatcher's word.
    const QString question = items.size() == 1
                                 ? QStringLiteral("Delete this driver modification?")
                                 : QStringLiteral("Delete these %1 driver modifications?").arg(items.size());
    if (!ConfirmYesNo(question))
        return false;
    // Started only after the user has agreed, so a "no" leaves the link's document as it was.
    FQivP->InitXML(QStringLiteral("qiv"));
    pugi::xml_node root = FQivP->xml.document_element();
    for (const TDriverModItem *i : items) {
        pugi::xml_node e = root.append_child("drivmods");
        SetAttr(e, "command", "delete");
        SetAttrInt(e, "id", i->mod.id);
    }
    const int oldRow = ListView1->indexOfTopLevelItem(ListView1->currentItem());
    // The rows are found again by id after the wait.
    std::vector<int> ids;
    for (const TDriverModItem *i : items)
        ids.push_back(i->mod.id);
    QPointer<TFDriverMods> self(this);
    const bool replied = FQivP->MessageQiv(QStringLiteral("qivpisam"), 1, 1, 60);
    if (!self)
        return false;
    if (!replied) {
        // The reason said as a sentence ("No reply from the server.").
        QString why = FailedRequestReason(FQivP);
        why[0] = why[0].toUpper();
        ShowErrorMessage(QStringLiteral("Failed to Delete this modification ") + why + QLatin1Char('.'));
        return false;
    }
    QString description;
    if (!DriverModsDeleted(FQivP->xml.document_element(), &description)) {
        ShowErrorMessage(QStringLiteral("Failed to Delete this modification ") + description);
        return false;
    }
    // Goes from the last row up, as taking a row out moves those below it. takeTopLevelItem hands
    // the row over to the caller, hence the delete.
    for (int row = ListView1->topLevelItemCount() - 1; row >= 0; --row)
        if (std::find(ids.begin(), ids.end(), Item(row)->mod.id) != ids.end())
            delete ListView1->takeTopLevelItem(row);
    const int count = ListView1->topLevelItemCount();
    if (count > 0) {
        // Stays at the old position, where the following record has moved up, or goes to the last
        // row. With five rows, deleting row 1 selects the new row 1; deleting row 4 leaves four
        // rows, so row 3 is selected.
        const int row = oldRow >= 0 && oldRow < count ? oldRow : count - 1;
        ListView1->setCurrentItem(ListView1->topLevelItem(row));
    } else {
        ShowMod(nullptr);
    }
    return true;
}

// Works on the current row, the one whose details are shown, even if more rows are selected.
void TFDriverMods::DeleteClick()
{
    auto *current = static_cast<TDriverModItem *>(ListView1->currentItem());
    if (!current)
        return;
    Delete({current});
}

void TFDriverMods::DeleteSelectedClick()
{
    if (!ListView1->currentItem())
        return;
    std::vector<TDriverModItem *> items;
    // A row can be current without being selected. If none is selected the vector stays empty, and
    // Delete returns without asking.
    for (int row = 0; row < ListView1->topLevelItemCount(); ++row)
        if (Item(row)->isSelected())
            items.push_back(Item(row));
    Delete(items);
}

// Copies all rows in list order, selected or not, so printing and exporting do not depend on rows
// that a reload may destroy.
std::vector<TDrivMods> TFDriverMods::ListedMods() const
{
    std::vector<TDrivMods> rows;
    for (int row = 0; row < ListView1->topLevelItemCount(); ++row)
        rows.push_back(Item(row)->mod);
    return rows;
}

void TFDriverMods::PrintClick()
{
    ScreenServices.PreviewDriverMods(ListedMods());
}

void TFDriverMods::ExportClick()
{
    ScreenServices.ExportDriverMods(ListedMods());
}

// Keeps to one window: a second call brings the open one to the front without reading the list
// again. The window has no parent and deletes itself when closed.
void ShowDriverMods()
{
    if (!FDriverMods) {
        FDriverMods = new TFDriverMods(nullptr);
        FDriverMods->show();
    }
    BringToFront(FDriverMods);
}

// Has to run before either screen is asked for through ScreenServices, since it fills in the two
// hooks that open them.
void RegisterDriverModsScreen()
{
    ScreenServices.onShowDriverMods = [] { ShowDriverMods(); };
    ScreenServices.onShowDriverQuickSplit = ShowDriverQuickSplit;
}
