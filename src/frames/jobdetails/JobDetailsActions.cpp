// The job details frame's actions on the job it shows: depot boxes, toll
// authorisation, barcode look-up, notes, fees, files, assets, texts and
// e-mails, the driver split, labels, event codes, the contact marks, delays
// and ETDs, the despatch note, cancel and give back, queries, the time
// dialogs, attachments, the PDF document and the project.
#include "frames/jobdetails/TframeJobDetails.h"
#include "commands/DriverMessage.h"
#include "platform/LoopWait.h"

#include "commands/CommandServices.h"
#include "commands/DespatchCommands.h"
#include "commands/SignatureUpload.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/ReferenceLists.h"
#include "core/ReplyJudgement.h"
#include "core/RequestFailureNotice.h"
#include "core/ShellServices.h"
#include "core/TFQivP.h"
#include "core/Tools.h"
#include "core/XmlHelpers.h"
#include "frames/joblist/ActionRefusals.h"
#include "model/TDriverListHandler.h"
#include "model/TListJob.h"
#include "model/TNote.h"
#include "model/TQivJob.h"
#include "model/TService.h"
#include "model/TStop.h"
#include "model/TdriverDetails.h"
#include "platform/InputPrompt.h"
#include "platform/MessageDialog.h"
#include "platform/ShellOpen.h"
#include "commands/ScreenServices.h"
#include "shell/TFQivDespatch.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QDropEvent>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// A request on `link` to `module`: root "qiv", the "version" element when
// asked, then the command element.
pugi::xml_node Begin(TFQivP *link, const char *element, bool version)
{
    // Starts a fresh request document on the link, so callers that share a link test LinkBusy
    // first; building here while another request is under way would replace that request's
    // document.
    link->InitXML(QStringLiteral("qiv"));
    pugi::xml_node root = link->xml.document_element();
    if (version) {
        pugi::xml_node v = root.append_child("version");
        SetAttr(v, "version", "1.0");
        SetAttr(v, "id", "");
    }
    // The returned element sits in the link's own document. Fill it before sending, and don't use
    // it once the link has a reply or a new InitXML.
    return root.append_child(element);
}

// The first element child of the reply's root.
pugi::xml_node FirstSection(TFQivP *link)
{
    // Skips text and comment nodes, so the result is a real element. A reply with no element under
    // its root gives an empty node, which tests as false.
    pugi::xml_node root = link->xml.document_element();
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            return c;
    return {};
}

// The section named `name` among the root's children, whatever its command.
pugi::xml_node Section(TFQivP *link, const char *name)
{
    // The name is compared without regard to case, so a reply section "JOB" answers a search for
    // "job". The first match wins, and an empty node means the section did not come back.
    pugi::xml_node root = link->xml.document_element();
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && qstricmp(c.name(), name) == 0)
            return c;
    return {};
}

// No reply at all (or a busy link): the request as a whole failed.
bool NoReply(const TReplyJudgement &j)
{
    // A judgement that failed but names a section is a refusal by the server; one that failed with
    // no section means there was nothing to judge. Callers test this first to choose between the
    // two messages.
    return !j && j.section.isEmpty();
}

// The job, its driver and the operator, as the hub requests name them.
void SetHubJob(pugi::xml_node e, const TQivJob &job)
{
    // Shared by the "autobox", "box" and "movebox" requests, so a change here alters what is sent
    // for each of them. The "unbox" request in HubMenuClick writes its attributes itself because
    // it adds a time.
    SetAttrInt(e, "book", job.book);
    SetAttr(e, "bday", DateToAttr(job.bday));
    SetAttrInt(e, "driver", job.driver);
    SetAttrText(e, "optr", OperatorName);
}

// Sends the hub request made on `link`, judged by `contract`: true when the
// server did not refuse it. No reply: "Failed"; a refusal: "Failed to Mark
// Hub Job"; each with the reason.
bool SendHubRequest(TFQivP *link, TReplyContract contract)
{
    // The caller picks the contract because it decides how strict the judgement is: HubSelectClick
    // accepts whatever is not a refusal, while HubMenuClick also wants the status when a section
    // came back.
    const TReplyJudgement j = SendAndJudge(*link, QStringLiteral("despatch"), 60, 1, 1, contract);
    if (j)
        return true;
    if (NoReply(j))
        ShowMessage(RefusalText(QStringLiteral("Failed"), j.reason));
    else
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to Mark Hub Job"), j.reason));
    return false;
}

} // namespace

// A file name from the server or a note, cut to its last part, never a folder
// step.
QString SafeBaseName(const QString &name)
{
    // Backslashes become slashes first, so names written on Windows are cut the same way:
    // "C:\scans\pod.pdf" gives "pod.pdf". A name that ends in a slash leaves nothing and becomes
    // "attachment".
    QString base = name;
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    base = base.section(QLatin1Char('/'), -1).trimmed();
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        return QStringLiteral("attachment");
    // Leading dots go so that the saved file is not hidden: ".profile" becomes "profile". A name
    // made only of dots, such as "...", ends up empty here and takes the fallback name.
    while (base.startsWith(QLatin1Char('.')))
        base.remove(0, 1);
    return base.isEmpty() ? QStringLiteral("attachment") : base;
}

// A file the desktop would run rather than show.
bool RunsWhenOpened(const QString &path)
{
    // Three tests in turn, any of which is enough: the suffix, the file's execute permission, and
    // its first bytes. ListView1DblClick uses the answer to decide whether a download is opened or
    // only saved.
    const QFileInfo fi(path);
    static const QStringList risky = {QStringLiteral("desktop"), QStringLiteral("sh"), QStringLiteral("exe"),
                                      QStringLiteral("bat"), QStringLiteral("cmd"), QStringLiteral("com"),
                                      QStringLiteral("run"), QStringLiteral("bin"), QStringLiteral("appimage"),
                                      QStringLiteral("py"), QStringLiteral("pl"), QStringLiteral("jar"),
                                      QStringLiteral("msi"), QStringLiteral("scr"), QStringLiteral("vbs"),
                                      QStringLiteral("js")};
    // suffix() takes the part after the last dot, and it is lowered before the look-up, so
    // "invoice.pdf.EXE" is judged as "exe".
    if (risky.contains(fi.suffix().toLower()))
        return true;
    if (fi.isExecutable())
        return true;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        // The content counts as well as the name: a script saved as "scan.pdf" is still caught by
        // its "#!". The ELF mark is written as two literals because the hex escape would otherwise
        // swallow the letter E, and its length is given so that four bytes are compared.
        const QByteArray head = f.read(4);
        if (head.startsWith("#!") || head == QByteArray("\x7f" "ELF", 4))
            return true;
    }
    return false;
}

namespace {

int DayOf(TDateTime d)
{
    return DayNumber(d);
}

} // namespace

// Gives the widget's top left corner in screen coordinates, or the top right one when asked: for a
// button 80 wide that is local point (80, 0). The menus and dialogs opened from a button are
// placed with it. A null widget gives the point (0, 0).
QPoint TframeJobDetails::ScreenPointOf(QWidget *w, bool topRight) const
{
    if (!w)
        return {};
    return w->mapToGlobal(QPoint(topRight ? w->width() : 0, 0));
}

// Gives the dialogs a job of their own, so that what they change does not touch myJob. Callers
// pass ShownJobCopy().get() straight into a call; the temporary owner lives until that full
// expression ends, so the dialog may use the job during the call but must not keep the pointer.
std::unique_ptr<TQivJob> TframeJobDetails::ShownJobCopy() const
{
    if (!myJob)
        return nullptr;
    // Read again from the reply's booking, as the shown job was: every field
    // the dialogs read, as the page shows it.
    auto copy = std::make_unique<TQivJob>(shownBooking.document_element(), false);
    // The delivery day is carried over from the live job instead of being left as the booking
    // gives it, so the copy agrees with myJob on this field.
    copy->dday = myJob->dday;
    return copy;
}

// Builds the three pop-up menus and wires the page's controls to their handlers. The widgets must
// exist already, and it must run once per frame: a second run would connect each button again and
// one click would run its handler twice.
void TframeJobDetails::ConnectActions()
{
    HubMenu = new QMenu(this);
    HubMenu->setObjectName(QStringLiteral("HubMenu"));
    // The items are built at the moment the menu opens, so that they match the job shown then.
    // Both ways of opening it, the button and the right click, pass through this signal.
    connect(HubMenu, &QMenu::aboutToShow, this, [this] { HubMenuPopup(); });
    // Without this policy Qt does not emit customContextMenuRequested, and a right click on the
    // button would not open the hub menu. This route works even when AutoBoxSelection makes the
    // left click box the job at once.
    HubSelect->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(HubSelect, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { HubMenu->popup(HubSelect->mapToGlobal(p)); });
    LabelPrinterList = new QMenu(this);
    LabelPrinterList->setObjectName(QStringLiteral("LabelPrinterList"));
    connect(LabelPrinterList, &QMenu::aboutToShow, this, [this] { LabelPrinterListPopup(); });
    delayMenu = new QMenu(this);
    delayMenu->setObjectName(QStringLiteral("delayMenu"));
    AddDelaytojob1 = delayMenu->addAction(QStringLiteral("Add Delay to job"));
    AddDelaytojob1->setObjectName(QStringLiteral("AddDelaytojob1"));
    AdjustETDTimes1 = delayMenu->addAction(QStringLiteral("Adjust ETD Time"));
    AdjustETDTimes1->setObjectName(QStringLiteral("AdjustETDTimes1"));
    DelayBtn->setMenu(delayMenu);
    // The button is split: its face emits clicked and runs DelayBtnClick, while the arrow opens
    // the menu, whose first item does the same and whose second adjusts the ETD.
    DelayBtn->setPopupMode(QToolButton::MenuButtonPopup);
    connect(AddDelaytojob1, &QAction::triggered, this, [this] { DelayBtnClick(); });
    connect(AdjustETDTimes1, &QAction::triggered, this, [this] { AdjustETDTimes1Click(); });

    // Serves handlers without arguments and drops the checked flag that clicked carries. The two
    // label buttons are connected by hand below because their shared handler has to know which of
    // them was pressed.
    auto on = [this](QToolButton *b, void (TframeJobDetails::*m)()) {
        connect(b, &QToolButton::clicked, this, [this, m] { (this->*m)(); });
    };
    on(HubSelect, &TframeJobDetails::HubSelectClick);
    on(TollAuthBtn, &TframeJobDetails::TollAuthBtnClick);
    on(barcodeSearchbtn, &TframeJobDetails::barcodeSearchbtnClick);
    // Enter goes through the button instead of calling the handler, so it does nothing while the
    // button is disabled.
    connect(barcodeSearch, &QLineEdit::returnPressed, this, [this] { barcodeSearchbtn->click(); });
    on(LMDSpeedButton3, &TframeJobDetails::LMDSpeedButton3Click);
    on(LMDSpeedButton4, &TframeJobDetails::LMDSpeedButton4Click);
    on(SpeedButton3, &TframeJobDetails::SpeedButton3Click);
    on(SpeedButton4, &TframeJobDetails::SpeedButton4Click);
    // The names are crossed here: btnSMS runs btnEmailClick, which opens the text message dialog,
    // and btnEmail runs SpeedButton5Click, which opens the e-mail dialog. Go by the handler's body
    // when changing either.
    on(btnSMS, &TframeJobDetails::btnEmailClick);
    on(btnEmail, &TframeJobDetails::SpeedButton5Click);
    on(sbSplitJob, &TframeJobDetails::sbSplitJobClick);
    connect(btnPrintLabel, &QToolButton::clicked, this, [this] { btnPrintLabelClick(btnPrintLabel); });
    connect(btnQuickPrintLabel, &QToolButton::clicked, this, [this] { btnPrintLabelClick(btnQuickPrintLabel); });
    on(eventCodeBtn, &TframeJobDetails::eventCodeBtnClick);
    on(CustomerBtn, &TframeJobDetails::CustomerBtnClick);
    on(DriverBtn, &TframeJobDetails::DriverBtnClick);
    on(actionBtn, &TframeJobDetails::actionBtnClick);
    on(DelayBtn, &TframeJobDetails::DelayBtnClick);
    on(DespatchNoteBtn, &TframeJobDetails::DespatchNoteBtnClick);
    on(LMDSpeedButton5, &TframeJobDetails::LMDSpeedButton5Click);
    on(btnGiveBack, &TframeJobDetails::btnGiveBackClick);
    on(LMDSpeedButton6, &TframeJobDetails::LMDSpeedButton6Click);
    on(btnJobQueries, &TframeJobDetails::btnJobQueriesClick);
    on(LMDSpeedButton7, &TframeJobDetails::LMDSpeedButton7Click);
    on(modifyStopTimes, &TframeJobDetails::modifyStopTimesClick);
    on(ATLButton, &TframeJobDetails::ATLButtonClick);
    on(SpeedButton1, &TframeJobDetails::SpeedButton1Click);
    on(btnPrintPdf, &TframeJobDetails::btnPrintPdfClick);
    on(btnManualEmail, &TframeJobDetails::btnManualEmailClick);
    on(LMDSpeedButton2, &TframeJobDetails::LMDSpeedButton2Click);
    on(btnProject, &TframeJobDetails::btnProjectClick);
    connect(ListView1, &QListWidget::itemDoubleClicked, this, [this] { ListView1DblClick(); });
    connect(ListView2, &QTreeWidget::itemSelectionChanged, this, [this] { ListView2SelectItem(); });
    // The filter sits on both the list and its viewport because Qt delivers key events to the list
    // itself but drag and drop events to the viewport. eventFilter sorts them out.
    ListView1->installEventFilter(this);
    ListView1->setAcceptDrops(true);
    ListView1->viewport()->installEventFilter(this);
}

// ---------------------------------------------------------------------------
// Boxes

void TframeJobDetails::HubSelectClick()
{
    // The click has two modes. With AutoBoxSelection the request names no box, leaving the choice
    // to the server; otherwise the hub menu opens and the request is made later, in HubMenuClick.
    if (AutoBoxSelection) {
        if (!FQivP || !myJob)
            return ShowMessage(QStringLiteral("Failed"));
        if (LinkBusy(FQivP, QStringLiteral("Failed to Mark Hub Job")))
            return;
        pugi::xml_node e = Begin(FQivP, "job", false);
        SetAttr(e, "command", "autobox");
        SetHubJob(e, *myJob);
        // A refusal is told; the answer's STATUS is not read.
        SendHubRequest(FQivP, TReplyContract::RefusalOnly);
        return;
    }
    // The button is released by hand before the menu takes over the mouse, so it does not stay
    // drawn as pressed. popup() returns at once, so nothing after it could rely on a choice having
    // been made.
    HubSelect->setDown(false);
    HubMenu->popup(ScreenPointOf(HubSelect, true));
}

void TframeJobDetails::HubMenuPopup()
{
    // clear() deletes the old actions along with their connections, so rebuilding on each opening
    // does not pile up items or handlers.
    HubMenu->clear();
    // With no job shown the text is empty, which counts as unmarked: the boxes stay enabled,
    // removal is disabled, and HubMenuClick then answers "Failed".
    const QString box = myJob ? QString(myJob->box) : QString();
    const bool boxed = box == QLatin1String("B");
    const bool marked = box == QLatin1String("P") || boxed;
    for (int i = 0; i < BoxNames.size(); ++i) {
        QAction *a = HubMenu->addAction(BoxNames.at(i));
        a->setObjectName(QStringLiteral("item%1").arg(i));
        a->setData(i);
        // An unmarked job can go into any box. A job marked "P" has the boxes disabled. A job
        // marked "B" can move to any box but its own: with boxno 2, item 2 is disabled and the
        // others are enabled.
        a->setEnabled(boxed && myJob && i != myJob->boxno ? true : !marked);
        connect(a, &QAction::triggered, this, [this, i] { HubMenuClick(i); });
    }
    HubMenu->addSeparator();
    QAction *remove = HubMenu->addAction(QStringLiteral("Remove From Hub"));
    remove->setObjectName(QStringLiteral("removehub"));
    // 99 stands for removal in HubMenuClick, where the other numbers are positions in BoxNames, so
    // box positions have to stay below it.
    remove->setData(99);
    remove->setEnabled(marked);
    connect(remove, &QAction::triggered, this, [this] { HubMenuClick(99); });
}

// Turns the menu choice into one of three requests, by the job's present mark: 99 sends "unbox", a
// job not in a box gets "box", and a boxed job gets "movebox".
void TframeJobDetails::HubMenuClick(int n)
{
    if (!myJob || !FQivP)
        return ShowMessage(QStringLiteral("Failed"));
    // Tested before Begin, which would otherwise overwrite the document of a request still waiting
    // on this link.
    if (LinkBusy(FQivP, QStringLiteral("Failed to Mark Hub Job")))
        return;
    const bool boxed = QString(myJob->box) == QLatin1String("B");
    pugi::xml_node e = Begin(FQivP, "job", false);
    if (n == 99) {
        SetAttr(e, "command", "unbox");
        SetAttrInt(e, "book", myJob->book);
        SetAttr(e, "bday", DateToAttr(myJob->bday));
        SetAttrText(e, "optr", OperatorName);
        SetAttrInt(e, "driver", myJob->driver);
        SetAttr(e, "time", DateTimeToAttr(ServerNow()));
    } else if (!boxed) {
        SetAttr(e, "command", "box");
        SetAttrInt(e, "boxno", n);
        SetHubJob(e, *myJob);
    } else {
        SetAttr(e, "command", "movebox");
        // A move names both ends: a job in box 2 sent to box 5 goes out with boxno 2 and newboxno
        // 5. With "box", boxno is the target instead.
        SetAttrInt(e, "boxno", myJob->boxno);
        SetAttrInt(e, "newboxno", n);
        SetHubJob(e, *myJob);
    }
    // An answer that came back must say "SUCCESS"; a reply without one
    // refuses nothing, and nothing more is done (the job is completed only
    // once the server said the box took it).
    if (!SendHubRequest(FQivP, TReplyContract::StatusIfSection) || !Section(FQivP, "job"))
        return;
    // Reached only after the server accepted the change. Removal is left out by the test on n, so
    // boxing and moving both complete the job when PrefForceDropBox is set. myJob is tested again
    // because events may run while the request waits.
    if (n < 99 && PrefForceDropBox && myJob) {
        // DCComplete works on a list row, so one is made here from the shown job with just the
        // fields below; the rest keep their defaults. A refusal is reported by SayIfRefused with
        // its reason.
        TListJob row;
        row.book = myJob->book;
        row.bday = DayOf(myJob->bday);
        row.time = myJob->timeB;
        row.drno = myJob->driver;
        row.time_a = myJob->timeA;
        row.time_p = myJob->timeP;
        QString why;
        SayIfRefused(DCComplete(&row, &why), row.book, QStringLiteral("completed"), why);
    }
}

// ---------------------------------------------------------------------------
// Toll, barcode, notes, fees, files, assets, texts

void TframeJobDetails::TollAuthBtnClick()
{
    // Stores the code as a note on the job first, then tries to text it to the driver. A missing
    // or logged off driver only brings up a question: on Yes the note is still added and the text
    // is left out.
    if (currentDriver < 1 &&
        !ConfirmYesNo(QStringLiteral("Job not allocated to a driver, Driver message will not be sent to the device.")))
        return;
    TdriverDetails *driver = DriverListHandler ? DriverListHandler->GetDriverDetails(currentDriver) : nullptr;
    // An unknown driver and one whose drloggedon is 4 are treated alike. A job without a driver
    // can therefore bring up both questions, one after the other.
    if (!driver || driver->drloggedon == 4) {
        if (!ConfirmYesNo(QStringLiteral("Driver not currently logged on, Toll authorisation message will not be sent "
                                         "to the device. Are you sure you want to add a toll authorisation?")))
            return;
    }
    // The questions above let events run, so the page may have changed meanwhile. The handler
    // stops without a word if the shown job no longer belongs to the driver who was asked about.
    if (!myJob || myJob->driver != currentDriver)
        return;
    if (currentBook == 0)
        return ShowErrorMessage(QStringLiteral("No job selected"));
    QString answer;
    if (!InputQuery(QStringLiteral("Job %1: Toll Authorisation").arg(currentBook),
                    QStringLiteral("Toll Authorisation Code: "), answer))
        return;
    // A code of blanks only is treated as a cancelled entry. The trimming is just for this test;
    // the note and the text carry the answer as it was typed.
    if (answer.trimmed().isEmpty())
        return;
    TNote note;
    note.code = QStringLiteral("TOL");
    note.optr = OperatorName.left(20);
    note.created = ServerNow();
    note.note = QStringLiteral("Toll Code: ") + answer;
    // currentBookday is preferred when it is set, and currentBDay stands in when it is zero.
    // LMDSpeedButton3Click picks the day of its note by the same rule.
    const TDateTime day = currentBookday > 0 ? currentBookday : currentBDay;
    if (!qivp || !qivp->AddQivPNote(currentBook, DayOf(day), &note)) {
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to add Toll Authorisation to job"), NoteRefusalOf(qivp)));
        return;
    }
    // Job and driver are copied before the reload, which may change what the frame shows; the text
    // below must still name the job that received the note.
    const int book = currentBook;
    const int drno = currentDriver;
    if (OptionNotes->isChecked())
        RefreshCurrentJob();
    // The driver record is looked up again: the reload pumps events.
    driver = DriverListHandler ? DriverListHandler->GetDriverDetails(drno) : nullptr;
    // The note is already stored at this point, so leaving here skips only the text to the driver,
    // as the user agreed above.
    if (!driver || driver->drloggedon == 4 || drno < 1)
        return;
    QString why;
    const bool sent = DCSendMessage(
        drno, QStringLiteral("Job %1, Toll authorisation for this trip is: ").arg(book) + answer, OperatorName, nullptr,
        &why);
    // The driver's messages are cleared only once the text went out.
    if (sent) {
        // With a main window the call goes through it; without one the ShellServices hook takes
        // its place.
        if (FQivDespatch)
            FQivDespatch->SendMessageToDriver(nullptr, drno);
        else
            ShellServices.SendMessageToDriver(drno);
    }
    if (sent)
        ShowInformationMessage(QStringLiteral("Toll authorisation sent to drivers device"));
    else
        ShowErrorMessage(RefusalText(QStringLiteral("Message could not be sent to the driver"), why));
}

void TframeJobDetails::barcodeSearchbtnClick()
{
    const QString text = barcodeSearch->text();
    if (text.isEmpty()) {
        ShowErrorMessage(QStringLiteral("Please enter a barcode before searching."));
        barcodeSearch->setFocus();
        return;
    }
    bool found = false;
    int book = 0, bday = 0;
    // Without a link, or when the request fails, found stays false and the user gets the same
    // message as for an unknown barcode.
    if (FQivP) {
        pugi::xml_node e = Begin(FQivP, "track", false);
        SetAttr(e, "command", "query");
        SetAttrText(e, "item", text.trimmed());
        if (FQivP->MessageQiv(QStringLiteral("despatch"), 1, 1, 60)) {
            const pugi::xml_node t = Section(FQivP, "track");
            // Success alone is not enough: the reply must also repeat the barcode that was asked
            // for, compared without regard to case, before its job number and day are used.
            if (t && GetAttrText(t, "status").compare(QLatin1String("success"), Qt::CaseInsensitive) == 0 &&
                GetAttrText(t, "item").compare(text, Qt::CaseInsensitive) == 0) {
                found = true;
                book = GetAttrInt(t, "book");
                bday = GetAttrInt(t, "bday");
            }
        }
    }
    if (found) {
        ShowJob(book, bday, 0, QString(), nullptr, true, true, false, false);
        return;
    }
    ShowErrorMessage(QStringLiteral("Failed to find a job with barcode: ") + text);
    // The text is selected so that the next scan or typing replaces it instead of being added to
    // it.
    barcodeSearch->selectAll();
    barcodeSearch->setFocus();
}

void TframeJobDetails::LMDSpeedButton3Click()
{
    if (currentBook == 0)
        return ShowErrorMessage(QStringLiteral("No job selected"));
    // Book and day are taken before the note dialog opens, so the note goes to the job it was
    // opened for even if the frame moves to another one meanwhile.
    const int book = currentBook;
    const TDateTime day = currentBookday > 0 ? currentBookday : currentBDay;
    std::unique_ptr<TNote> note =
        CommandServices.AddJobNote(book, myJob ? QString(myJob->cname) : QString(), QString());
    // A null note means that there is nothing to store, so the handler leaves without a message.
    if (!note)
        return;
    if (!qivp || !qivp->AddQivPNote(book, DayOf(day), note.get())) {
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to create note"), NoteRefusalOf(qivp)));
        return;
    }
    // Reloading matters only while the page shows notes, so it is skipped when OptionNotes is off.
    if (OptionNotes->isChecked())
        RefreshCurrentJob();
}

void TframeJobDetails::LMDSpeedButton4Click()
{
    if (!myJob)
        return;
    // Kept before the dialog because the reload below needs them and myJob may have been replaced
    // by then.
    const int book = myJob->book;
    const int day = DayOf(myJob->bday);
    if (!ScreenServices.ModifyLoadedJob(ShownJobCopy().get(), false, false))
        return;
    // The main window reloads the job when there is one; otherwise the frame reloads it itself,
    // keeping the mask it had.
    if (FQivDespatch)
        FQivDespatch->ShowJob(book, day, true, false);
    else
        ShowJob(book, day, currentSa, currentMask, nullptr, true, false, false, false);
}

void TframeJobDetails::SpeedButton3Click()
{
    // A job counts as remote when its remoteInfo is not empty, and only PrefNoModifyRemoteJobs
    // makes that a bar. LMDFMDrop1FMDragDrop applies the same test, so both ways of adding a file
    // should change together.
    if (PrefNoModifyRemoteJobs && myJob && !QString(myJob->remoteInfo).isEmpty()) {
        ShowErrorMessage(QStringLiteral("Job booked by remote system. You can not modify this job.") +
                         QLatin1Char('\r') + QStringLiteral("Contact original booking company."));
        return;
    }
    ScreenServices.ShowAddSignatureForJob(currentBook, currentBDay);
}

void TframeJobDetails::SpeedButton4Click()
{
    QTreeWidgetItem *item = ListView2->currentItem();
    if (!item || !item->isSelected() || !myJob || !FQivP)
        return;
    // The server's asset number is kept on the row under Qt::UserRole in column 0. A row without
    // one reads as 0 and cannot be removed.
    const int asset = item->data(0, Qt::UserRole).toInt();
    if (asset <= 0)
        return;
    if (LinkBusy(FQivP, QStringLiteral("Failed to remove the asset")))
        return;
    pugi::xml_node e = Begin(FQivP, "asset", false);
    SetAttr(e, "command", "remove");
    SetAttrText(e, "optr", OperatorName);
    SetAttrInt(e, "book", myJob->book);
    SetAttr(e, "bday", DateToDayNumberAttr(myJob->bday));
    SetAttrInt(e, "asset", asset);
    // Without a reply the server may still hold the asset: the row stays. An
    // answer without the "asset" section removed it.
    const TReplyJudgement j = SendAndJudge(*FQivP, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::StatusIfSection);
    if (!j) {
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to remove the asset"), j.reason));
        return;
    }
    // Found again: the request pumped events.
    for (QTreeWidgetItemIterator it(ListView2); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toInt() == asset) {
            // Deleting the item takes it out of the tree. The search ends with the first match and
            // does not step on from a row that has gone.
            delete *it;
            break;
        }
    // Removing the row may change the current item, so the state of the remove button is worked
    // out again.
    ListView2SelectItem();
}

void TframeJobDetails::btnEmailClick()
{
    if (!myJob)
        return;
    // The message text comes from the job and the two SMS preferences, and is handed to the dialog
    // as a starting text together with the job's number and day.
    const QString text = myJob->GetJobSMSText(PrefSMSFormat, PrefSMSOnto);
    ScreenServices.SendSmsDialog(0, QString(), text, QString::asprintf("SMS Job %d", currentBook), myJob->book,
                                 DayOf(myJob->bday));
}

void TframeJobDetails::SpeedButton5Click()
{
    ScreenServices.SendEmailDialog(currentDriver, currentBDay, currentBook, QString(), myJob ? myJob->timeR : 0);
}

void TframeJobDetails::sbSplitJobClick()
{
    int percent = 0;
    bool move = false;
    ScreenServices.AdvancedSplitDialogByNumber(ScreenPointOf(sbSplitJob), currentBook, currentBDay, percent, move,
                                               QString(), 0);
}

void TframeJobDetails::btnPrintLabelClick(QToolButton *sender)
{
    // The busy flag keeps a second press out while a print call is still running, since such a
    // call may let events through.
    if (!sender || busy)
        return;
    busy = true;
    const bool quick = sender == btnQuickPrintLabel;
    // This case only opens the printer list and returns at once; the request is sent later by
    // printLabelsButtonClick, when busy is already false again. The other two cases do their work
    // inside the call, with quick telling the two buttons apart.
    if (ZTLPrintConnotes)
        LabelPrinterList->popup(ScreenPointOf(sender, true));
    else if (prefVersion2OfLabel)
        ScreenServices.PrintJobLabelV2(myJob.get(), quick);
    else
        ScreenServices.PrintJobLabel(myJob.get(), quick);
    busy = false;
}

void TframeJobDetails::eventCodeBtnClick()
{
    ScreenServices.EnterEventCode(ShownJobCopy().get());
}

// ---------------------------------------------------------------------------
// Marks, delay, ETD, despatch note, cancel, give back, queries, times

static void ToggleMark(TframeJobDetails *f, QChar letter, const QString &command)
{
    // A mark is one letter in currentMask, and its presence decides the request. With "ac", the
    // letter c is found at 1, "clearmask" is sent and the mask becomes "a"; with "a", "setmask" is
    // sent and it becomes "ac". New letters go to the end, so the order follows the clicks.
    const int at = f->currentMask.indexOf(letter);
    if (at >= 0) {
        // The letter goes only when the server took the change.
        if (f->SendContactedMessage(QStringLiteral("clearmask"), command))
            f->currentMask.remove(at, 1);
    } else {
        if (f->SendContactedMessage(QStringLiteral("setmask"), command))
            f->currentMask.append(letter);
    }
}

void TframeJobDetails::CustomerBtnClick()
{
    ToggleMark(this, u'c', QStringLiteral("CUSTOMER"));
}

void TframeJobDetails::DriverBtnClick()
{
    ToggleMark(this, u'd', QStringLiteral("DRIVER"));
}

void TframeJobDetails::actionBtnClick()
{
    ToggleMark(this, u'a', QStringLiteral("JOBACTIONED"));
    // With this preference the despatch note opens after the mark is toggled, whether it was being
    // set or cleared, and the job is then reloaded to show the edited note.
    if (PrefLinkJAToDN && myJob) {
        ScreenServices.EditDespatchNoteForJob(ScreenPointOf(actionBtn), ShownJobCopy().get());
        RefreshCurrentJob();
    }
}

// Answers true only when a reply came back and did not refuse the change; ToggleMark relies on
// that to keep currentMask in step with the server. The failures below report themselves, so
// callers need no message of their own.
bool TframeJobDetails::SendContactedMessage(const QString &kind, const QString &name)
{
    if (!myJob || !FQivP)
        return false;
    // Handling the waiting events once may let a request that is just ending finish, so a quick
    // second click is less often turned away by the test below.
    if (FQivP->busy)
        RunPendingEvents();
    if (LinkBusy(FQivP, QStringLiteral("Failed to send request to QIV")))
        return false;
    const int book = myJob->book;
    pugi::xml_node e = Begin(FQivP, kind.toUtf8().constData(), true);
    SetAttrInt(e, "book", myJob->book);
    SetAttr(e, "bday", DateToAttr(myJob->bday));
    // kind names the element and name its command: the customer mark goes out as a "setmask" or
    // "clearmask" element whose command is "CUSTOMER".
    SetAttr(e, "command", name);
    // The mark is taken unless the server refuses it (command "ERROR" or a
    // STATUS other than "SUCCESS"); the "version" beside it is not answered.
    const TReplyJudgement j = SendAndJudge(*FQivP, QStringLiteral("latejobs"), 10, 1, 1, TReplyContract::RefusalOnly);
    if (NoReply(j)) {
        ShowMessage(RefusalText(QStringLiteral("Failed to send request to QIV"), j.reason));
        return false;
    }
    if (!j) {
        ShowMessage(RefusalText(QStringLiteral("The contact mark of job %1 was not changed.").arg(book), j.reason));
        return false;
    }
    return true;
}

// Runs three steps in order: the delay on the server, a note about it, and with
// PrefAutoQueryOnDelay a query. A refused delay stops everything, while a failed note is only
// reported and the query is still raised.
void TframeJobDetails::DelayBtnClick()
{
    if (!myJob || !qivp)
        return;
    int minutes = 0;
    QString reason;
    // Copied before the dialog, since all three steps must name the same job even if myJob changes
    // while the dialog is open.
    const int book = myJob->book;
    const TDateTime bday = myJob->bday;
    if (!ScreenServices.GetJobDelay(0, 0, ShownJobCopy().get(), minutes, reason))
        return;
    // Asked after the dialog has closed, because the link may have been taken while the user was
    // typing.
    if (LinkBusy(qivp, QStringLiteral("Failed to send request to QIV")))
        return;
    pugi::xml_node e = Begin(qivp, "delayjob", true);
    SetAttrInt(e, "book", book);
    SetAttr(e, "bday", DateToAttr(bday));
    SetAttrInt(e, "minutes", minutes);
    // A delay the server did not refuse goes on to its note and query.
    const TReplyJudgement j = SendAndJudge(*qivp, QStringLiteral("latejobs"), 10, 1, 1, TReplyContract::RefusalOnly);
    if (NoReply(j)) {
        ShowMessage(RefusalText(QStringLiteral("Failed to send request to QIV"), j.reason));
        return;
    }
    if (!j) {
        ShowMessage(RefusalText(QStringLiteral("The delay of job %1 was not set.").arg(book), j.reason));
        return;
    }
    TNote note;
    note.code = QStringLiteral("DA");
    note.optr = OperatorName.left(20);
    note.created = ServerNow();
    // asprintf reads %s as UTF-8, hence the conversion of the reason. A delay of 15 with the
    // reason "Traffic" gives "Delay Added 15 Mins : Traffic".
    note.note = QString::asprintf("Delay Added %d Mins : %s", minutes, reason.toUtf8().constData());
    if (!qivp->AddQivPNote(book, DayOf(bday), &note))
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to create note"), NoteRefusalOf(qivp)));
    else if (OptionNotes->isChecked())
        RefreshCurrentJob();
    // The query travels on FQivP, not on the link used for the delay and the note, so that link
    // gets its own test. LinkBusy stands last so that its message appears only when a query is
    // wanted.
    if (PrefAutoQueryOnDelay && FQivP && !LinkBusy(FQivP, QStringLiteral("The delay query was not raised."))) {
        FQivP->InitXML(QStringLiteral("qiv"));
        pugi::xml_node q = FQivP->xml.document_element().append_child("query");
        SetAttr(q, "command", "newquery");
        SetAttrInt(q, "book", book);
        // This request writes the day with DateToYMDAttr, where the delay request above uses
        // DateToAttr; the two are not interchangeable.
        SetAttr(q, "bday", DateToYMDAttr(bday));
        SetAttr(q, "status", "1");
        SetAttr(q, "tooptr", "");
        SetAttrText(q, "fromoptr", OperatorName);
        SetAttr(q, "raised", "2");
        SetAttr(q, "destination", "1");
        SetAttr(q, "msg", QString::asprintf("Delay added %d Mins : %s", minutes, reason.toUtf8().constData()));
        const TReplyJudgement raised = SendAndJudge(*FQivP, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::RefusalOnly);
        if (!raised)
            ShowErrorMessage(RefusalText(QStringLiteral("The delay query was not raised."), raised.reason));
    }
}

void TframeJobDetails::AdjustETDTimes1Click()
{
    if (!myJob || !qivp)
        return;
    int minutes = 0;
    QString reason;
    TDateTime etd = 0;
    const QPoint pt = ScreenPointOf(DelayBtn);
    const int book = currentBook;
    const TDateTime day = currentBDay;
    const int jobBook = myJob->book;
    const TDateTime jobDay = myJob->bday;
    // The dialog hands back minutes, reason and the new time. The server is sent only the minutes;
    // the reason and the time go into the note.
    if (!ScreenServices.GetNewETD(pt.x(), pt.y(), ShownJobCopy().get(), minutes, reason, etd))
        return;
    if (LinkBusy(qivp, QStringLiteral("Failed to send request to QIV")))
        return;
    pugi::xml_node e = Begin(qivp, "setetd", true);
    SetAttrInt(e, "book", jobBook);
    SetAttr(e, "bday", DateToAttr(jobDay));
    SetAttrInt(e, "minutes", minutes);
    // The server answers an ETD in a "delayjob" section (or its own
    // "setetd"); taken unless that section refuses it.
    const TSentSections sent = RequestSent(qivp->xml);
    // The sections sent were recorded beforehand because the reply takes the place of the request
    // in the same document, and the judgement below needs both.
    if (!SendForJudgement(*qivp, sent, QStringLiteral("latejobs"), 10) || !qivp->xmlActive) {
        ShowMessage(RefusalText(QStringLiteral("Failed to send request to QIV"), FailedRequestReason(qivp)));
        return;
    }
    // When a "delayjob" section came back, the request is judged as if it had been sent under that
    // name; otherwise the answer is looked for under "setetd".
    const bool answeredAsDelay = Section(qivp, "delayjob");
    const TReplyJudgement j = JudgeReply(answeredAsDelay ? AnsweredAs(sent, QStringLiteral("delayjob")) : sent,
                                         qivp->xml, true, false, TReplyContract::RefusalOnly);
    if (!j) {
        ShowMessage(RefusalText(QStringLiteral("The ETD of job %1 was not changed.").arg(jobBook),
                                j.reason));
        return;
    }
    TNote note;
    note.code = QString();
    note.optr = OperatorName.left(20);
    note.created = ServerNow();
    // Both values go in through one arg() call, so a "%1" typed in the reason stays as text
    // instead of being filled in.
    note.note = QStringLiteral("ETD Changed to %1 : %2").arg(TimeStampText(etd, true), reason);
    if (!qivp->AddQivPNote(book, DayOf(day), &note))
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to create note"), NoteRefusalOf(qivp)));
    else if (OptionNotes->isChecked())
        RefreshCurrentJob();
}

void TframeJobDetails::DespatchNoteBtnClick()
{
    if (!myJob)
        return;
    ScreenServices.EditDespatchNoteForJob(ScreenPointOf(DespatchNoteBtn), ShownJobCopy().get());
    // The page is reloaded whatever the editor was closed with, because its result is not looked
    // at here.
    RefreshCurrentJob();
}

void TframeJobDetails::LMDSpeedButton5Click()
{
    if (!myJob)
        return;
    // The button stays disabled while the dialog and the request run, so the job cannot be
    // cancelled twice. Each way out below must enable it again.
    LMDSpeedButton5->setEnabled(false);
    const int book = myJob->book;
    const TDateTime day = myJob->bday;
    const int driver = myJob->driver;
    QString reason;
    const QPoint pt = ScreenPointOf(LMDSpeedButton5);
    if (!ScreenServices.GetCancelReason(pt.x(), pt.y(), ShownJobCopy().get(), reason)) {
        LMDSpeedButton5->setEnabled(true);
        return;
    }
    bool declined = false;
    QString why;
    // declined marks a cancellation that was called off instead of failing, and in that case no
    // error is shown. The job is reloaded after either result.
    if (!DCCancelJob(book, day, driver, currentSa, reason, false, &declined, &why) && !declined)
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to cancel Job"), why));
    RefreshCurrentJob();
    LMDSpeedButton5->setEnabled(true);
}

void TframeJobDetails::btnGiveBackClick()
{
    if (!myJob)
        return;
    const int book = myJob->book;
    const TDateTime day = myJob->bday;
    const int driver = myJob->driver;
    // Giving back uses the same DCCancelJob call as a cancellation, with the fixed reason "Given
    // Back". That is why the question warns that the job may end up cancelled.
    if (!ConfirmYesNo(QString::asprintf("Are you sure you want to give job %d back to the remote system?", book) +
                      QLatin1Char('\r') + QStringLiteral("If the system that sent this job is not capable of handling this") +
                      QLatin1Char('\r') + QStringLiteral("request the job will be cancelled.")))
        return;
    bool declined = false;
    QString why;
    if (!DCCancelJob(book, day, driver, currentSa, QStringLiteral("Given Back"), false, &declined, &why) && !declined)
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to Give Back Job"), why));
}

void TframeJobDetails::LMDSpeedButton6Click()
{
    if (!myJob)
        return;
    const QPoint pt = ScreenPointOf(LMDSpeedButton6);
    ScreenServices.ShowQueryJob(pt.x(), pt.y(), ShownJobCopy().get(), nullptr);
}

void TframeJobDetails::btnJobQueriesClick()
{
    const QPoint pt = ScreenPointOf(btnJobQueries);
    // The condition covers both tests: timeB is used only when a job is shown and its timeC is
    // set, and currentBDay in the other cases.
    const TDateTime date = myJob && myJob->timeC > 0 ? myJob->timeB : currentBDay;
    ScreenServices.ShowQueryList(pt.x(), pt.y(), currentBook, date);
}

void TframeJobDetails::LMDSpeedButton7Click()
{
    if (!myJob)
        return;
    const int book = myJob->book;
    const int day = DayOf(myJob->bday);
    TDateTime from = 0, to = 0;
    // The dialog is called first, so it opens even without a main window; only the reload depends
    // on one. ATLButtonClick is built the same way.
    if (ScreenServices.ShowSetTimeForJob(ShownJobCopy().get(), from, to, false) && FQivDespatch)
        FQivDespatch->ShowJob(book, day, true, false);
}

void TframeJobDetails::modifyStopTimesClick()
{
    if (!myJob)
        return;
    ScreenServices.ShowModifyStopTimes(ShownJobCopy().get());
    // This dialog's result is not tested, so the job is reloaded each time, even when nothing was
    // changed.
    RefreshCurrentJob();
}

void TframeJobDetails::ATLButtonClick()
{
    if (!myJob)
        return;
    const int book = myJob->book;
    const int day = DayOf(myJob->bday);
    if (ScreenServices.AdjustAuthorityToLeave(ShownJobCopy().get()) && FQivDespatch)
        FQivDespatch->ShowJob(book, day, true, false);
}

void TframeJobDetails::SpeedButton1Click()
{
    bool ok = false;
    // Blanks around the number are allowed, but text such as "12a" fails the conversion and the
    // click is ignored. The day comes from the date box beside it.
    const int book = Edit1->text().trimmed().toInt(&ok);
    if (!ok)
        return;
    ShowJob(book, DayOf(FromQDate(Edit2->date())), 0, QString(), nullptr, true, true, false, currentFromDocket);
}

// ---------------------------------------------------------------------------
// Labels, attachments, uploads, PDF, e-mail, project

void TframeJobDetails::LabelPrinterListPopup()
{
    // Rebuilt on each opening so that it follows PrinterNames. Each item carries its position in
    // that list, which printLabelsButtonClick uses to find the name again.
    LabelPrinterList->clear();
    for (int i = 0; i < PrinterNames.size(); ++i) {
        QAction *a = LabelPrinterList->addAction(PrinterNames.at(i));
        a->setObjectName(QStringLiteral("item%1").arg(i));
        a->setToolTip(PrinterNames.at(i));
        a->setData(i);
        connect(a, &QAction::triggered, this, [this, i] { printLabelsButtonClick(i); });
    }
}

// Asks the server to print the shown job's labels on the printer at this position in PrinterNames.
void TframeJobDetails::printLabelsButtonClick(int printer)
{
    if (!myJob || !FQivP)
        return ShowMessage(QStringLiteral("Failed"));
    if (LinkBusy(FQivP, QStringLiteral("Failed")))
        return;
    const int book = myJob->book;
    pugi::xml_node e = Begin(FQivP, "job", false);
    SetAttr(e, "command", "printconnote");
    SetAttr(e, "printtype", "label");
    SetAttrInt(e, "book", myJob->book);
    SetAttrInt(e, "bday", DayOf(myJob->bday));
    // The position is checked again because the list may have changed since the menu was built.
    // One that is out of range, such as 3 with three names, sends the request without a printer.
    if (printer >= 0 && printer < PrinterNames.size())
        SetAttrText(e, "printer", PrinterNames.at(printer));
    // No reply is said as before, a refusal with the server's reason; the
    // answer's STATUS is not read.
    const TReplyJudgement j = SendAndJudge(*FQivP, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::RefusalOnly);
    if (NoReply(j))
        ShowMessage(RefusalText(QStringLiteral("Failed"), j.reason));
    else if (!j)
        ShowErrorMessage(RefusalText(QStringLiteral("The labels of job %1 were not printed.").arg(book), j.reason));
}

// Gives a path in the opened files folder where nothing exists at that moment. An earlier copy is
// deleted to reuse its name; if it cannot be deleted, a numbered name is chosen instead.
QString TframeJobDetails::AttachmentLocalPath(const QString &filename)
{
    const QString path = OpenedFilesFolder() + QLatin1Char('/') + SafeBaseName(filename);
    if (!QFileInfo::exists(path) || QFile::remove(path))
        return path;
    const QFileInfo fi(path);
    const QString suffix = fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix();
    // completeBaseName() cuts only the last suffix, so "a.tar.gz" becomes "a.tar(1).gz", and then
    // "a.tar(2).gz" if that one exists too.
    const QString stem = fi.path() + QLatin1Char('/') + fi.completeBaseName();
    for (int i = 1;; ++i) {
        const QString candidate = stem + QStringLiteral("(%1)").arg(i) + suffix;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

void TframeJobDetails::ListView1DblClick()
{
    // The row is used as an index into attachments, so the list and that vector must be filled in
    // the same order.
    const int row = ListView1->currentRow();
    if (row < 0 || row >= attachments.size() || !FQivP)
        return;
    // A link waiting for another request (a download another window
    // started) keeps that request, its document and its file.
    if (LinkBusy(FQivP, QStringLiteral("Unable to download file")))
        return;
    // Disabled while the download runs, so a second double click cannot start another one; it is
    // enabled again at the end on success and on failure.
    ListView1->setEnabled(false);
    // A copy, not a reference: attachments may be refilled if events run during the download.
    const TAttachDetail detail = attachments.at(row);
    const QString local = AttachmentLocalPath(detail.filename);
    FQivP->InitXML(QStringLiteral("qiv"));
    pugi::xml_node e = FQivP->xml.document_element().append_child("photo");
    SetAttrInt(e, "id", detail.sigid);
    // Goes in as the wanted path and is read back after the call, so the tests below use the path
    // the download left in it.
    QString file = local;
    const bool ok =
        FQivP->MessageQivFile(QStringLiteral("signature"), 2, 120, file, QStringLiteral("the attachment"));
    if (ok && QFileInfo::exists(file)) {
        // A file that the desktop would run is kept on disk and its path is shown, but it is not
        // opened.
        if (RunsWhenOpened(file))
            ShowErrorMessage(QStringLiteral("The attachment was saved but will not be opened:") + QLatin1Char('\r') +
                             file);
        else
            ShellOpenFile(file);
    } else if (!ok) {
        // Cancelled, refused, too large: said with the reason.
        SayRequestFailed(FQivP, QStringLiteral("Unable to download file"));
    }
    ListView1->setEnabled(true);
}

void TframeJobDetails::ListView1KeyUp(int key)
{
    if (key != Qt::Key_Delete)
        return;
    const int row = ListView1->currentRow();
    // The current row can be unselected in Qt, so both are required before the Delete key removes
    // anything.
    if (row < 0 || row >= attachments.size() || !ListView1->currentItem() || !ListView1->currentItem()->isSelected())
        return;
    if (!ConfirmYesNo(QStringLiteral("Are you sure you want to delete this photo?")))
        return;
    if (!FQivP)
        return ShowMessage(QStringLiteral("Failed to delete"));
    if (LinkBusy(FQivP, QStringLiteral("Failed to delete")))
        return;
    const int sigid = attachments.at(row).sigid;
    pugi::xml_node e = Begin(FQivP, "photo", false);
    SetAttr(e, "command", "delete");
    SetAttrInt(e, "book", currentBook);
    SetAttrInt(e, "bday", DayOf(currentBDay));
    SetAttrText(e, "optr", OperatorName);
    SetAttrInt(e, "photoid", sigid);
    // The server answers the deletion in a "job" section, which must come
    // back "SUCCESS"; anything else is said and the attachment stays listed.
    const TReplyJudgement j =
        SendAndJudge(*FQivP, AnsweredAs(RequestSent(FQivP->xml), QStringLiteral("job")), QStringLiteral("despatch"), 60, 1, 1);
    if (NoReply(j)) {
        ShowMessage(RefusalText(QStringLiteral("Failed to delete"), j.reason));
        return;
    }
    if (!j) {
        ShowErrorMessage(RefusalText(QStringLiteral("The photo was not deleted."), j.reason));
        return;
    }
    const int book = currentBook;
    // The number is copied and then cleared, so the frame holds no current job when the reload
    // starts. The drop handler below does the same after its uploads.
    currentBook = 0;
    ShowJobOnDate(book, currentBDay, currentSa, currentMask, nullptr, true, false, false, currentFromDocket);
}

// Ties the file to the job currently shown, so currentBook must be set before the call; the drop
// handler checks that. UploadFileOrSayWhy reports a failure, which is why the result may be
// ignored.
bool TframeJobDetails::UploadFile(const QString &filename)
{
    TSignatureUpload sig;
    sig.remoteId = QString::number(currentBook);
    sig.remoteDay = currentBDay;
    sig.stop = 2;
    sig.realstopno = 1;
    return UploadFileOrSayWhy(sig, filename);
}

void TframeJobDetails::LMDFMDrop1FMDragDrop(const QStringList &fileList)
{
    if (currentBook == 0) {
        ShowErrorMessage(QStringLiteral("No job selected"));
        return;
    }
    if (PrefNoModifyRemoteJobs && myJob && !QString(myJob->remoteInfo).isEmpty()) {
        ShowErrorMessage(QStringLiteral("Job booked by remote system. You can not modify this job.") +
                         QLatin1Char('\r') + QStringLiteral("Contact original booking company."));
        return;
    }
    const int book = currentBook;
    const TDateTime day = currentBDay;
    // Each file is tried even when an earlier one failed, and the job is reloaded once at the end
    // instead of after each file.
    for (const QString &file : fileList)
        UploadFile(file);
    currentBook = 0;
    ShowJobOnDate(book, day, currentSa, currentMask, nullptr, true, false, false, currentFromDocket);
}

void TframeJobDetails::ListView2SelectItem()
{
    QTreeWidgetItem *item = ListView2->currentItem();
    SpeedButton4->setEnabled(item && item->isSelected());
}

void TframeJobDetails::btnPrintPdfClick()
{
    // Takes two requests: the first asks for the document and gets a file name back, the second
    // downloads that file. PdfDocument must hold at least one entry, as its first is sent as the
    // command.
    if (PdfDocument.isEmpty() || !myJob || !FQivP)
        return;
    if (LinkBusy(FQivP, QStringLiteral("Unable to download file")))
        return;
    btnPrintPdf->setEnabled(false);
    pugi::xml_node e = Begin(FQivP, "pdf", false);
    SetAttr(e, "command", PdfDocument.first());
    SetAttrInt(e, "book", myJob->book);
    SetAttr(e, "bday", DateToDayNumberAttr(myJob->bday));
    const TReplyJudgement j = SendAndJudge(*FQivP, QStringLiteral("despatch"));
    const pugi::xml_node first = j ? FirstSection(FQivP) : pugi::xml_node();
    if (!j) {
        ShowErrorMessage(RefusalText(QStringLiteral("Unable to download file"), j.reason));
        btnPrintPdf->setEnabled(true);
        return;
    }
    // The name is copied out while the reply is still in the link; the InitXML below starts the
    // next request in the same document, and first must not be used after it.
    QString name = GetAttrText(first, "filename");
    // Only a leading "/tmp/" is cut: "/tmp/job12.pdf" is asked for as "job12.pdf". A name with any
    // other start is sent as it came.
    if (name.left(5).compare(QLatin1String("/tmp/"), Qt::CaseInsensitive) == 0)
        name = name.mid(5);
    FQivP->InitXML(QStringLiteral("qiv"));
    pugi::xml_node l = FQivP->xml.document_element().append_child("loadfile");
    SetAttr(l, "delete", "true");
    SetAttr(l, "filename", name);
    // A new temporary file of this request's own.
    QString file;
    const bool got =
        FQivP->MessageQivFile(QStringLiteral("qivpbinaryfiles"), 5, 600, file, QStringLiteral("the PDF document"));
    // The path is empty going in and is filled by the download, so it is tested as well as the
    // result. A failed download is reported with its reason, and the button is enabled again
    // either way.
    if (got && !file.isEmpty())
        ShellOpenFile(file);
    else if (!got)
        SayRequestFailed(FQivP, QStringLiteral("Unable to download file"));
    btnPrintPdf->setEnabled(true);
}

QString TframeJobDetails::ManualEmailSubject() const
{
    if (!myJob)
        return QString();
    // timeR is used when it is set and timeB otherwise. ManualEmailBody chooses the same way, so
    // the subject and the text show the same time.
    const TDateTime t = myJob->timeR != 0 ? myJob->timeR : myJob->timeB;
    return QStringLiteral("Job #%1 for %2").arg(myJob->book).arg(TimeStampText(t, true));
}

// Builds the text in a fixed order: opening, references, vehicle, pickup, deliveries, despatch
// note, and the notes with code "O". Nothing is sent from here.
QString TframeJobDetails::ManualEmailBody() const
{
    if (!myJob)
        return QString();
    const QString br = QStringLiteral("\r\n");
    const TDateTime t = myJob->timeR != 0 ? myJob->timeR : myJob->timeB;
    QString body;
    // A custom message replaces the whole opening, including the job number, time and customer
    // code, so those appear in the text only if the message itself holds them.
    if (CustomEmailMessage.isEmpty()) {
        body += QStringLiteral("Please respond with the drivers name and mobile number.") + br +
                QStringLiteral("Kindly send the POD including any additional paperwork once the job is complete ") +
                QStringLiteral("Job #%1 for %2 ").arg(myJob->book).arg(TimeStampText(t, true)) +
                QStringLiteral("Customer Code: %1").arg(QString(myJob->clno)) + br;
    } else {
        body += CustomEmailMessage + br;
    }
    body += br + QStringLiteral("Reference 1: ") + QString(myJob->ref1);
    body += br + QStringLiteral("Reference 2: ") + QString(myJob->ref2);
    const auto &stops = myJob->Stops;
    // The vehicle is the first service of stop 1, the first delivery, so the line is left out when
    // there is only a pickup or when that stop has no services.
    if (stops.size() > 1 && !stops[1]->SServices.empty()) {
        const TService &s = *stops[1]->SServices[0];
        body += br + QStringLiteral("Vehicle: ") + QString(s.desc) + QStringLiteral(" (") + QString(s.Code) +
                QStringLiteral(")");
    }
    auto address = [](const QString &a) {
        QString t = a;
        // Line ends at the end of an address are dropped so that the suburb follows on the next
        // line: "1 High St\r\n" becomes "1 High St". Breaks inside the address stay.
        while (t.endsWith(QLatin1Char('\r')) || t.endsWith(QLatin1Char('\n')))
            t.chop(1);
        return t;
    };
    if (!stops.empty()) {
        const TStop &p = *stops[0];
        body += br + br + QStringLiteral("Pickup Address: ") + br + address(p.SAddress) + br + p.SSuburb +
                QStringLiteral(" ") + QString::number(p.SPostcode);
    }
    const int n = int(stops.size());
    for (int i = 1; i < n; ++i) {
        const TStop &s = *stops[i];
        body += br + br;
        // Stop 0 is the pickup and is not counted. Four stops give "Stop 1 of 3" to "Stop 3 of 3",
        // while two stops give a single "Delivery Address".
        if (n > 2)
            body += QString::asprintf("Stop %d of %d: ", i, n - 1);
        else
            body += QStringLiteral("Delivery Address: ");
        body += br + address(s.SAddress) + br + s.SSuburb + QStringLiteral(" ") + QString::number(s.SPostcode);
    }
    if (!QString(myJob->despnote).isEmpty())
        body += br + QString(myJob->despnote);
    for (const auto &note : myJob->notes) {
        // Notes with any other code are left out of the mail, among them the "TOL" and "DA" notes
        // that this frame adds itself.
        if (QString(note->code) != QLatin1String("O"))
            continue;
        body += br + QStringLiteral("Note - ") + QString(note->code) + QStringLiteral("created at ") +
                ShortTimeStampText(note->created) + QStringLiteral(" by ") + QString(note->optr) + br + note->note +
                br;
    }
    return body;
}

void TframeJobDetails::btnManualEmailClick()
{
    if (!myJob)
        return;
    SendMapiMail(ManualEmailSubject(), ManualEmailBody(), QString(), QString(), QString(), QString(), QString());
}

void TframeJobDetails::LMDSpeedButton2Click()
{
    const QPoint pt = ScreenPointOf(LMDSpeedButton2);
    ScreenServices.EmailJobDetails(pt.x(), pt.y(), currentBook, currentBDay, currentDriver);
}

void TframeJobDetails::btnProjectClick()
{
    if (ProjectInfo2)
        ScreenServices.ShowProjectInfo2(currentBook, currentBDay);
    else
        ScreenServices.ShowProjectInfo(currentBook, currentBDay);
}

// Handles the Delete key and file drops for the attachment list; whatever it does not take goes on
// to the base class.
bool TframeJobDetails::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ListView1 && event->type() == QEvent::KeyRelease) {
        ListView1KeyUp(static_cast<QKeyEvent *>(event)->key());
        // False lets the list handle the key release as well.
        return false;
    }
    if (watched == ListView1->viewport() || watched == ListView1) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            // The enter and move events derive from QDropEvent in Qt, so one cast serves both.
            // Both have to be accepted, or Qt will not deliver the drop that follows.
            auto *e = static_cast<QDropEvent *>(event);
            if (e->mimeData() && e->mimeData()->hasUrls()) {
                e->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto *e = static_cast<QDropEvent *>(event);
            // Only addresses of local files are collected, so a link dragged from a browser is
            // accepted while it hovers but uploads nothing when dropped.
            QStringList files;
            if (e->mimeData())
                for (const QUrl &u : e->mimeData()->urls())
                    if (u.isLocalFile())
                        files << u.toLocalFile();
            if (!files.isEmpty()) {
                // Accepted before the uploads start, as these may take a while. Returning true
                // then keeps the list from handling the drop itself.
                e->acceptProposedAction();
                LMDFMDrop1FMDragDrop(files);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
