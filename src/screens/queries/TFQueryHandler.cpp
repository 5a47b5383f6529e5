/*
 * Shows one query with its job, its history and a photo if it has one, and lets the despatcher
 * reply to it, forward it, delete it or email its text. The constructor copies the query and the
 * job's row and restores the window's place; FormShow then fills the window, decides from the
 * query's raised value what the buttons do, and loads the history. The button handlers switch the
 * buttons off and pass their request to SendJudged, and Finish closes the window only after the
 * server has done it. Requests wait with the window open, so a QPointer is checked after them
 * before members are used again.
 */
#include "screens/queries/TFQueryHandler.h"

#include "commands/DespatchRequest.h"
#include "commands/DriverMessage.h"
#include "commands/ScreenServices.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/RequestFailureNotice.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "core/Tools.h"
#include "core/XmlHelpers.h"
#include "frames/queries/QueryRequests.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "platform/DataFolders.h"
#include "platform/LoopWait.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"
#include "platform/ShellOpen.h"
#include "platform/WindowPlace.h"
#include "screens/common/TDialogFields.h"
#include "screens/queries/QueryReplyJudgement.h"
#include "shell/TFQivDespatch.h"
#include "screens/common/ClientFolder.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTextCursor>

#include <algorithm>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Read in the constructor and written in SavePosition; both have to use this one path, or the
// remembered place is not found again.
QString RegistryKey()
{
    return QStringLiteral("\\Software\\Calvane\\Despatch") + RegistrySuffix + QStringLiteral("\\QueryHandler");
}

// N of a sender "Drv N" (0 when the sender is no driver or N no number).
int SenderNumber(const QString &fromoptr)
{
    // The prefix is matched without regard to case and includes the blank: "Drv 1463" gives 1463
    // and "drv 7" gives 7, while "Drv 12a" and "Driver 5" give 0.
    if (fromoptr.left(4).compare(QLatin1String("Drv "), Qt::CaseInsensitive) != 0)
        return 0;
    bool ok = false;
    const int n = fromoptr.mid(4, 95).trimmed().toInt(&ok);
    return ok ? n : 0;
}

// Without a driver list the plain number is shown.
QString DisplayNumber(int drno)
{
    return DriverListHandler ? DriverListHandler->GetDriverDisplayNumber(drno) : QString::number(drno);
}

} // namespace

// Builds the window without the query's texts; FormShow has to be called before exec to fill it.
TFQueryHandler::TFQueryHandler(const TQuery &q, QWidget *parent) : QDialog(parent)
{
    replyQuery.Assign(q);
    setWindowTitle(QStringLiteral("Query Handler"));
    setObjectName(QStringLiteral("FQueryHandler"));
    resize(787, 396);
    // The row's values are copied, so the window can still show the job after the row has left the
    // list. When the job is not found, hasJob stays false, which rules out the history and
    // forwarding to a driver.
    if (const TListJob *j = JobListHandler ? JobListHandler->GetJob(q.jobno, q.date) : nullptr) {
        hasJob = true;
        jobBook = j->book;
        jobBday = j->bday;
        jobDriver = j->drno;
        fromsub = j->fromsub.str();
        faddr = j->faddr.str();
        tosub = j->tosub.str();
        taddr = j->taddr.str();
        jobTime = j->time;
    }

    auto *outer = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    outer->addLayout(top);
    auto *jobBox = new QGroupBox(QStringLiteral("Job Details"), this);
    auto *jobGrid = new QGridLayout(jobBox);
    int row = 0;
    // Adds a caption and its value on the next row of the job grid and stores the new label
    // through the reference; row carries on from call to call.
    const auto label = [&](QLabel *&l, const char *name, const char *caption, bool wrap = false) {
        jobGrid->addWidget(new QLabel(QString::fromLatin1(caption), jobBox), row, 0, Qt::AlignTop);
        l = new QLabel(jobBox);
        l->setObjectName(QString::fromLatin1(name));
        l->setWordWrap(wrap);
        jobGrid->addWidget(l, row++, 1);
    };
    label(JobNumber, "JobNumber", "Job Number :");
    label(JobDate, "JobDate", "Job Date :");
    label(DriverNo, "DriverNo", "Driver No :");
    label(RequiredPickup, "RequiredPickup", "Required Pickup :");
    label(SuburbName, "SuburbName", "Pickup Suburb :");
    label(AddressDetails, "AddressDetails", "Address :", true);
    label(DSuburbName, "DSuburbName", "Delivery Suburb :");
    label(DAddressDetails, "DAddressDetails", "Address :", true);
    jobBox->setFixedWidth(250);
    top->addWidget(jobBox);

    auto *middle = new QVBoxLayout;
    top->addLayout(middle, 1);
    StringGrid1 = new QTableWidget(1, 4, this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setHorizontalHeaderLabels({QStringLiteral("Time"), QStringLiteral("From"), QStringLiteral("To"),
                                            QStringLiteral("Query")});
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setDefaultSectionSize(17);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->horizontalHeader()->setStretchLastSection(true);
    middle->addWidget(StringGrid1, 1);
    auto *fromRow = new QHBoxLayout;
    fromRow->addWidget(new QLabel(QStringLiteral("From :"), this));
    FromName = new QLabel(this);
    FromName->setObjectName(QStringLiteral("FromName"));
    FromName->setTextFormat(Qt::PlainText);   // the sender as the server names him
    fromRow->addWidget(FromName, 1);
    middle->addLayout(fromRow);
    OriginalQuery = new QPlainTextEdit(this);
    OriginalQuery->setObjectName(QStringLiteral("OriginalQuery"));
    OriginalQuery->setReadOnly(true);
    OriginalQuery->setFixedHeight(54);
    middle->addWidget(OriginalQuery);
    middle->addWidget(new QLabel(QStringLiteral("Reply :"), this));
    query = new QPlainTextEdit(this);
    query->setObjectName(QStringLiteral("query"));
    query->setFixedHeight(54);
    middle->addWidget(query);

    auto *right = new QVBoxLayout;
    top->addLayout(right);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(122, 87);
    Image1->setAlignment(Qt::AlignCenter);
    // A QLabel has no signal for a double click, so eventFilter picks it up for the photo.
    Image1->installEventFilter(this);
    right->addWidget(Image1);
    btnEmail = new QToolButton(this);
    btnEmail->setObjectName(QStringLiteral("btnEmail"));
    // Worded and drawn as the button it is: a flat one-word caption beside
    // the query read as a stray label.
    btnEmail->setText(QStringLiteral("Email Customer"));
    btnEmail->setToolTip(QStringLiteral("Email Customer"));
    btnEmail->setAutoRaise(false);
    right->addWidget(btnEmail);
    right->addStretch();

    auto *canned = new QGridLayout;
    for (int n = 0; n < 12; ++n) {
        FN[n] = new QLabel(this);
        FN[n]->setObjectName(QStringLiteral("FN%1").arg(n + 1));
        // Two columns of six: n = 7, the label for F8, lands in row 1 of column 1.
        canned->addWidget(FN[n], n % 6, n / 6);
    }
    outer->addLayout(canned);

    auto *buttons = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("&Send"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button4 = new QPushButton(QStringLiteral("&Forward"), this);
    Button4->setObjectName(QStringLiteral("Button4"));
    Button5 = new QPushButton(QStringLiteral("&Forward"), this);
    Button5->setObjectName(QStringLiteral("Button5"));
    Button3 = new QPushButton(QStringLiteral("&Delete"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button2 = new QPushButton(QStringLiteral("&Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    // This list sets the order on screen. With auto-default off, Enter does not press one of these
    // buttons merely because it has the focus.
    for (QPushButton *b : {Button1, Button4, Button5, Button3, Button2}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);

    m_fields = std::make_unique<TDialogFields>(this);
    m_fields->setCancelButton(Button2);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    // Both forward buttons share one handler; the argument tells whether the query is closed as
    // well.
    connect(Button4, &QPushButton::clicked, this, [this] { ForwardClick(false); });
    connect(Button5, &QPushButton::clicked, this, [this] { ForwardClick(true); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnEmail, &QToolButton::clicked, this, [this] { btnEmailClick(); });
    // The grid counts its rows from 0, while the two history handlers take 1 for the first row.
    connect(StringGrid1, &QTableWidget::cellClicked, this, [this](int r, int) { HistoryClick(r + 1); });
    connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this](int r, int) { HistoryDblClick(r + 1); });

    // The remembered height and position (never the width).
    TRegistry reg(HKEY_CURRENT_USER);
    if (reg.OpenKey(RegistryKey(), true)) {
        if (auto h = reg.TryReadInteger(QStringLiteral("height")))
            resize(width(), *h);
        const auto t = reg.TryReadInteger(QStringLiteral("top"));
        const auto l = reg.TryReadInteger(QStringLiteral("left"));
        // If only one coordinate was remembered, the other stays as it is; with neither, the
        // window is not moved here.
        if (t || l)
            PutWindowAt(this, QPoint(l ? *l : x(), t ? *t : y()));
    }
    ApplyTheme(this);
}

TFQueryHandler::~TFQueryHandler() = default;

// Prefers the live row, since the job may have been given to another driver while the window is
// open; the number copied at opening serves once the row is gone.
int TFQueryHandler::JobDriver() const
{
    if (const TListJob *j = JobListHandler ? JobListHandler->GetJob(jobBook, jobBday) : nullptr)
        return j->drno;
    return jobDriver;
}

// Fills the window from the query and the copied job, and settles where Button4 and Button5
// forward to. The original text is set first, because fillReply copies it into the reply box.
void TFQueryHandler::FormShow()
{
    const TQuery &q = replyQuery;
    const int widths[] = {90, 40, 40, 220};
    for (int c = 0; c < 4; ++c)
        StringGrid1->setColumnWidth(c, widths[c]);
    JobNumber->setText(QString::number(q.jobno));
    JobDate->setText(DayNumberShortText(q.date));
    for (QLabel *l : {SuburbName, AddressDetails, DSuburbName, DAddressDetails, DriverNo, RequiredPickup})
        l->clear();
    OriginalQuery->setPlainText(q.data);
    FromName->setText(q.fromoptr);
    Button4->setVisible(true);
    toDriver = false;

    if (q.blobid > 0) {
        const QString file = QueryPhotoFile();
        // The download waits for the server and the window may be destroyed meanwhile, so nothing
        // of it is touched before this check.
        QPointer<TFQueryHandler> self(this);
        const bool fetched = FetchPhoto(file);
        if (!self)
            return;
        if (fetched) {
            LoadImageOriented(file, Image1);
            // Centred and in proportion inside the box.
            const QPixmap picture = Image1->pixmap();
            // The picture is fitted to the 122 by 87 box without distortion: one of 1200 by 1600
            // is limited by its height and comes out about 65 by 87.
            if (!picture.isNull())
                Image1->setPixmap(picture.scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
    }

    // The copied words are left selected, so the first key typed replaces them, while forwarding
    // without typing sends them on as they are.
    const auto fillReply = [this] {
        query->setPlainText(OriginalQuery->toPlainText());
        query->selectAll();
    };
    const int driver = JobDriver();
    // Three cases: raised 0 or 2 forwards to bookings and has no closing variant; another value
    // with a known job and driver forwards to that driver; without such a job or driver there is
    // nobody to forward to, and both buttons are hidden.
    if (q.raised == 0 || q.raised == 2) {
        Button4->setText(QStringLiteral("Fwd to Bookings"));
        Button5->setVisible(false);
        fillReply();
    } else if (hasJob && driver > 0) {
        const QString shown = DisplayNumber(driver);
        Button4->setText(QStringLiteral("Fwd to Drv %1").arg(shown));
        Button5->setText(QStringLiteral("Fwd %1 and Close").arg(shown));
        Button5->setVisible(true);
        // ForwardClick goes by this flag, so it has to agree with the captions set here.
        toDriver = true;
        fillReply();
    } else {
        Button4->setVisible(false);
        Button5->setVisible(false);
        query->clear();
    }
    Button1->setText(q.raised == 0   ? QStringLiteral("Reply to Drv")
                     : q.raised == 2 ? QStringLiteral("Reply to Desp")
                                     : QStringLiteral("Reply to Optr"));
    if (hasJob) {
        JobNumber->setText(QString::number(jobBook));
        JobDate->setText(DayNumberShortText(jobBday));
        SuburbName->setText(fromsub);
        AddressDetails->setText(faddr);
        DSuburbName->setText(tosub);
        DAddressDetails->setText(taddr);
        DriverNo->setText(DisplayNumber(driver));
        RequiredPickup->setText(TimeStampText(jobTime, false));
        // If the job belongs to driver 12 but the sender is "Drv 15", the label shows driver 15
        // and stands out, as the reply will go to the one who asked.
        const int n = SenderNumber(q.fromoptr);
        if (n > 0 && n != driver) {
            DriverNo->setText(DisplayNumber(n));
            // Maroon on a light ground of its own, readable in either theme.
            DriverNo->setStyleSheet(QStringLiteral("color: #800000; background-color: #ffffff; font-weight: bold;"));
        }
    }
    // PrefQR is used from index 1 to 12 and FN from 0 to 11; a phrase that is not set leaves its
    // label blank.
    for (int n = 1; n <= 12; ++n)
        FN[n - 1]->setText(PrefQR[n].isEmpty() ? QString() : QStringLiteral("F%1: %2").arg(n).arg(PrefQR[n]));
    LoadHistory();
    // The despatcher types his reply at once: over the selected driver's
    // words, not into the history grid that comes first in the tab order.
    query->setFocus(Qt::OtherFocusReason);
}

// Reads the earlier messages of the query into queryList and the grid, entry i of the list
// standing in grid row i. The click handlers and BuildDriverMessage rely on the list.
void TFQueryHandler::LoadHistory()
{
    // Emptied before the request, so that a refused or empty read leaves one blank row and no
    // entry a click could pick.
    queryList.clear();
    StringGrid1->setRowCount(1);
    for (int c = 0; c < 4; ++c)
        StringGrid1->setItem(0, c, new QTableWidgetItem);
    if (!hasJob)
        return;
    TDCRequest r("query", QStringLiteral("history"));
    r.Add("book", jobBook).Add("bday", DayNumberToDateAttr(jobBday)).Add("id", replyQuery.id);
    QPointer<TFQueryHandler> self(this);
    r.Send();
    if (!self)
        return;
    // Not read is not a query without history.
    if (const TReplyJudgement j = JudgeQueryHistory(r); !j) {
        ShowErrorMessage(RefusalText(QStringLiteral("The query's history could not be read."), j.reason));
        return;
    }
    const pugi::xml_node list = r.FirstSection();
    for (pugi::xml_node e = list.first_child(); e; e = e.next_sibling()) {
        // Text and comments between the elements are nodes too and would otherwise become empty
        // entries.
        if (e.type() != pugi::node_element)
            continue;
        TQuery h;
        h.id = GetAttrInt(e, "id");
        h.subid = GetAttrInt(e, "subid");
        h.fromoptr = GetAttrText(e, "fromoptr");
        h.tooptr = GetAttrText(e, "tooptr");
        h.time = GetAttrDateTime(e, "created");
        h.data = GetAttrText(e, "msg");
        h.raised = GetAttrInt(e, "raised");
        h.destination = GetAttrInt(e, "destination");
        queryList.push_back(h);
    }
    if (queryList.empty())
        return;
    StringGrid1->setRowCount(int(queryList.size()));
    for (int i = 0; i < int(queryList.size()); ++i) {
        const TQuery &h = queryList[size_t(i)];
        const QString cells[] = {TimeStampText(h.time, false), h.fromoptr, h.tooptr, h.data};
        for (int c = 0; c < 4; ++c)
            StringGrid1->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
    // The sender and receiver columns keep their width where it shows who
    // wrote ("Drv 1463", an operator's name) and widen where it does not.
    for (const int c : {1, 2}) {
        const int given = StringGrid1->columnWidth(c);
        // From a width of 40, contents needing 62 widen the column to 62, while contents needing
        // 31 put it back to 40.
        StringGrid1->resizeColumnToContents(c);
        if (StringGrid1->columnWidth(c) < given)
            StringGrid1->setColumnWidth(c, given);
    }
}

// The text for the driver's device: the reply, or the original words when the reply is blank.
// Unless PrefMinQuerySend is set, the operator's name goes in front and the history follows, so
// the driver sees what is being answered.
QString TFQueryHandler::BuildDriverMessage() const
{
    QString r = query->toPlainText().trimmed();
    if (r.isEmpty())
        r = OriginalQuery->toPlainText().trimmed();
    if (PrefMinQuerySend)
        return r;
    QString s = OperatorName + QStringLiteral(": ") + r;
    // Each earlier message gets a line of its own after a CR, in the order of queryList, such as
    // "Drv 15: gate is locked".
    for (const TQuery &h : queryList)
        s += QChar(13) + h.fromoptr.trimmed() + QStringLiteral(": ") + h.data.trimmed();
    return s;
}

// Cancel is switched along with the others, so it cannot be clicked while a request waits. Each
// path that leaves the window open has to switch the buttons on again.
void TFQueryHandler::SetButtonsEnabled(bool enabled)
{
    for (QPushButton *b : {Button1, Button2, Button3, Button4, Button5})
        b->setEnabled(enabled);
    RunPendingEvents();
}

// The tag in front of a driver's text, naming job, day and query. Job 512, day 1240315 and id 7
// give "![512:20240315:7]", as 1240315 + 19000000 = 20240315. A reply gets ">>" after it, but a
// forwarded query or PrefMinQuerySend leaves that off.
QString TFQueryHandler::Prefix(bool forwardForm) const
{
    const QString p = QStringLiteral("![%1:%2:%3]")
                          .arg(replyQuery.jobno)
                          .arg(replyQuery.date + 19000000)
                          .arg(replyQuery.id);
    return forwardForm || PrefMinQuerySend ? p : p + QStringLiteral(">>");
}

// Sends the request and returns true only if the window still exists and the server did what was
// asked. On false the caller must return at once without touching members, because the window may
// be gone.
bool TFQueryHandler::SendJudged(TDCRequest &r)
{
    QPointer<TFQueryHandler> self(this);
    r.Send();
    if (!self)
        return false;
    // Only a request the server did carries on; a refused one keeps the
    // window open with its text, to send again.
    const bool done = ReportQueryJudgement(JudgeQueryRequest(r));
    // The guard is checked again, since reporting a failure may also wait for the user while the
    // window goes away.
    if (self && !done)
        SetButtonsEnabled(true);
    return self && done;
}

void TFQueryHandler::Finish()
{
    SetButtonsEnabled(true);
    accept();
}

// Sends a text to a driver's device. An empty, non-numeric or non-positive number sends nothing
// and says nothing, which is how callers pass "no device known". A failed send is shown but not
// returned, so the caller still finishes: the query store already has its entry, or gets it next.
void TFQueryHandler::SendToDriver(const QString &driver, const QString &message)
{
    bool ok = false;
    const int drno = driver.trimmed().toInt(&ok);
    QString why;
    if (ok && drno > 0 && !DCSendMessage(drno, message, OperatorName, nullptr, &why))
        ShowErrorMessage(RefusalText(QStringLiteral("Message could not be sent to the driver"), why));
}

// Replies to whoever raised the query. For a raised value other than 0 the query store alone gets
// the reply; for 0, a driver's query, his device gets a text as well, after the store has accepted
// the reply.
void TFQueryHandler::Button1Click()
{
    const TQuery &q = replyQuery;
    if (query->toPlainText().trimmed().isEmpty()) {
        ShowErrorMessage(QStringLiteral("You must enter text in the query"));
        query->setFocus();
        return;
    }
    QPointer<TFQueryHandler> self(this);
    SetButtonsEnabled(false);
    if (q.raised != 0) {
        TDCRequest r("query", QStringLiteral("replyquery"));
        // The query's time goes along only when raised is 2; ForwardClick keeps to the same rule
        // when forwarding to bookings.
        if (q.raised == 2)
            r.Add("time", DateTimeToAttr(q.time, false));
        r.Add("book", q.jobno).Add("bday", q.date).Add("status", 1).Add("tooptr", q.fromoptr.str()).Add("id", q.id)
            .Add("fromoptr", OperatorName).Add("raised", 2).Add("destination", 1).Add("msg", query->toPlainText());
        if (!SendJudged(r))
            return;
    } else {
        // The driver who asked: "Drv N" names him whether or not the job is
        // still in the lists; else the job's driver, only logged.
        const int n = SenderNumber(q.fromoptr);
        const int driver = JobDriver();
        QString tooptr;
        QString device;
        int unknownSender = 0;
        // The sender's number wins over the job's driver, who may have changed since the question
        // was asked.
        if (n >= 1) {
            // A sender the roster does not know gets the reply in the query
            // store but no device text: driver number n may be someone else.
            const int d = DriverListHandler ? DriverListHandler->GetDriverNumber(QString::number(n)) : 0;
            unknownSender = d <= 0 ? n : 0;
            // The store gets the number as the sender wrote it, while the device gets the roster's
            // number d, and the two may differ.
            tooptr = QString::number(n);
            if (hasJob && n != driver)
                DriverNo->setText(DisplayNumber(n));
            if (d > 0)
                device = QString::number(d);
        } else if (hasJob) {
            tooptr = QString::number(driver);
            device = QString::number(driver);
        }
        // The preference only picks the command: the reply is stored either way, and the query may
        // be closed along with it.
        TDCRequest r("query", PrefDeleteDriverQueryOnReply ? QStringLiteral("replyandclosequery")
                                                           : QStringLiteral("replyquery"));
        // The destination is 0 when the sender names a driver and 3 when the reply goes by the job
        // alone.
        r.Add("book", q.jobno).Add("bday", q.date).Add("status", 1).Add("fromoptr", OperatorName).Add("tooptr", tooptr)
            .Add("id", q.id).Add("raised", 2).Add("destination", n >= 1 ? 0 : 3).Add("msg", query->toPlainText());
        if (!SendJudged(r))
            return;
        if (unknownSender > 0) {
            // The reply is already stored at this point, so this is a warning and the window still
            // closes.
            ShowWarningMessage(QStringLiteral("Driver %1 is not on the driver roster: the reply was kept with the "
                                              "query, and no text was sent to a device.")
                                   .arg(unknownSender));
            if (!self)
                return;
        } else {
            // Sent only after the store took the reply, so a refused request can be repeated
            // without the driver getting the text twice. With no driver known, device is empty and
            // nothing is sent.
            SendToDriver(device, Prefix(false) + BuildDriverMessage());
            if (!self)
                return;
        }
    }
    Finish();
}

// Forwards to the job's driver or to bookings, as FormShow decided. The close argument matters
// only for the driver, because Button5, which passes true, is hidden when forwarding to bookings.
void TFQueryHandler::ForwardClick(bool close)
{
    const TQuery &q = replyQuery;
    QPointer<TFQueryHandler> self(this);
    // Disabled while the request waits: a second click forwarded twice.
    SetButtonsEnabled(false);
    if (toDriver) {
        // Asked for again rather than taken from the caption, so a job reassigned while the window
        // was open goes to its present driver.
        const int driver = JobDriver();
        TDCRequest r("query", QStringLiteral("forwardquery"));
        // Status 0 closes the query with the forwarding, 1 keeps it open.
        r.Add("book", q.jobno).Add("bday", q.date).Add("status", close ? 0 : 1).Add("fromoptr", OperatorName)
            .Add("tooptr", QString::number(driver)).Add("id", q.id).Add("raised", 2).Add("destination", 0)
            .Add("msg", !query->toPlainText().isEmpty() ? query->toPlainText() : OriginalQuery->toPlainText());
        if (!SendJudged(r))
            return;
        SendToDriver(QString::number(driver), Prefix(true) + BuildDriverMessage());
        if (!self)
            return;
    } else {
        // Only a driver's own query, raised 0, brings him this notice, and only with the
        // preference set.
        if (PrefInformDriverOfQueryForward && q.raised == 0) {
            // The number on the query comes first, then the roster's number for drno. If neither
            // is found the result is 0, for which SendToDriver sends nothing.
            const int drno = q.dno > 0 ? q.dno
                             : DriverListHandler ? DriverListHandler->GetDriverNumber(q.drno.str())
                                                 : 0;
            SendToDriver(QString::number(drno),
                         PrefforwardQueryMessage.isEmpty()
                             ? QStringLiteral("Your query has been forwarded on, we will get back to you shortly")
                             : PrefforwardQueryMessage);
            if (!self)
                return;
        }
        TDCRequest r("query", QStringLiteral("forwardquery"));
        r.Add("book", q.jobno).Add("bday", q.date);
        if (q.raised == 2)
            r.Add("time", DateTimeToAttr(q.time, false));
        // A reply of blanks alone counts as empty here, and the text in the original box goes
        // instead.
        r.Add("status", 1).Add("tooptr", QString()).Add("id", q.id).Add("fromoptr", OperatorName).Add("raised", 2)
            .Add("destination", 1)
            .Add("msg", !query->toPlainText().trimmed().isEmpty() ? query->toPlainText() : OriginalQuery->toPlainText());
        if (!SendJudged(r))
            return;
    }
    Finish();
}

// Deletes the query by a "handlequery" request. With PrefRestrictDeletes set, two checks come
// first, and failing either closes the window without a request.
void TFQueryHandler::Button3Click()
{
    const TQuery &q = replyQuery;
    if (PrefRestrictDeletes) {
        // Under the restriction only queries with destination 2 may be deleted, and of those, one
        // with raised 1 and subid 0 has to be answered instead.
        if (q.destination != 2) {
            ShowErrorMessage(QStringLiteral("You cannot delete this query, it's not for you"));
            accept();
            return;
        }
        if (q.raised == 1 && q.subid == 0) {
            ShowErrorMessage(QStringLiteral("You cannot delete this query, must be replied to."));
            accept();
            return;
        }
    }
    SetButtonsEnabled(false);
    TDCRequest r("query", QStringLiteral("handlequery"));
    // If the reply box holds only blanks, a marker with the operator's name is stored, so the
    // history shows who removed the query.
    r.Add("book", q.jobno).Add("bday", q.date).Add("status", 1).Add("fromoptr", OperatorName)
        .Add("tooptr", q.fromoptr.str()).Add("id", q.id).Add("raised", 2).Add("destination", 3)
        .Add("msg", !query->toPlainText().trimmed().isEmpty()
                        ? query->toPlainText()
                        : QStringLiteral("**** DELETED BY %1 ****").arg(OperatorName));
    if (SendJudged(r))
        Finish();
}

// The mail starts from the text in the original box, which may be a history entry clicked last.
// Without a job both the day and the job number are 0.
void TFQueryHandler::btnEmailClick()
{
    const TDateTime day = hasJob ? DayNumberToDate(jobBday) : 0;
    ScreenServices.SendEmailDialog(0, day, hasJob ? jobBook : 0, OriginalQuery->toPlainText(), 0);
}

// Downloads the query's photo to the given file and returns true only if the file is there
// afterwards. Having no photo, no link or a busy link returns false and leaves failed as it was,
// so a caller sets it to false beforehand.
bool TFQueryHandler::FetchPhoto(const QString &file, bool *failed)
{
    if (replyQuery.blobid <= 0 || !FQivP || FQivP->busy)
        return false;
    FQivP->InitXML(QStringLiteral("qiv"));
    SetAttr(FQivP->xml.document_element().append_child("photo"), "id", IntToAttr(replyQuery.blobid));
    // The call gets a copy of the name, while the test below looks for the very name the caller is
    // going to open.
    QString fetched = file;
    const bool ok = FQivP->MessageQivFile(QStringLiteral("signature"), 2, 120, fetched, QStringLiteral("the photo"));
    if (failed)
        *failed = !ok;
    return ok && QFileInfo::exists(file);
}

// Downloads the photo again into a file of its own and opens it with the program the system has
// for it, at full size rather than scaled to the box.
void TFQueryHandler::Image1DblClick()
{
    if (replyQuery.blobid <= 0)
        return;
    // Asked for by the despatcher: a busy link or a failed download is said
    // (the photo shown on opening comes without a word when it fails).
    if (LinkBusy(FQivP, QStringLiteral("Unable to download file")))
        return;
    const QString file = GetTempFolder() + QStringLiteral("/driverPhoto.jpg");
    bool failed = false;
    const bool fetched = FetchPhoto(file, &failed);
    if (fetched)
        ShellOpenFile(file);
    else if (failed)
        SayRequestFailed(FQivP, QStringLiteral("Unable to download file"));
}

// Puts an earlier message and its sender on view. The reply still belongs to replyQuery; but with
// an empty reply box, forwarding and the driver's text use the words shown here.
void TFQueryHandler::HistoryClick(int row)
{
    // The grid keeps one blank row even without history, so a click can come in for a row that has
    // no entry.
    if (row < 1 || row > int(queryList.size()))
        return;
    FromName->setText(queryList[size_t(row - 1)].fromoptr);
    OriginalQuery->setPlainText(queryList[size_t(row - 1)].data);
}

// Takes an earlier message over as the reply, replacing what was typed.
void TFQueryHandler::HistoryDblClick(int row)
{
    if (row < 1 || row > int(queryList.size()))
        return;
    query->setPlainText(queryList[size_t(row - 1)].data);
}

void TFQueryHandler::keyReleaseEvent(QKeyEvent *event)
{
    // Qt numbers the function keys in sequence, so F1 gives 1 and F12 gives 12, matching the
    // indexes of PrefQR; other keys fall outside that range and go on to QDialog.
    const int n = event->key() - Qt::Key_F1 + 1;
    // A held key also produces repeated releases; leaving those out inserts the phrase once per
    // key press.
    if (n >= 1 && n <= 12 && !event->isAutoRepeat()) {
        const QString reply = PrefQR[n];
        const QString text = query->toPlainText();
        // The phrase goes on a new line after text already there, so several phrases can be strung
        // together.
        query->setPlainText(text.isEmpty() ? reply : text + QLatin1Char('\n') + reply);
        // Typing goes on after the phrase, not before the first line.
        query->moveCursor(QTextCursor::End);
        event->accept();
        return;
    }
    QDialog::keyReleaseEvent(event);
}

bool TFQueryHandler::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Image1 && event->type() == QEvent::MouseButtonDblClick) {
        Image1DblClick();
        // Returning true ends the handling of the double click here; the rest goes on to the base
        // class.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFQueryHandler::SavePosition()
{
    // Closing by the window's frame runs closeEvent and, through QDialog, done as well; the flag
    // lets only the first of them write.
    if (m_saved)
        return;
    m_saved = true;
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(RegistryKey(), true))
        return;
    WriteWindowPlace(reg, WindowPlaceOf(this));
}

void TFQueryHandler::closeEvent(QCloseEvent *event)
{
    SavePosition();
    QDialog::closeEvent(event);
}

// QDialog's accept and reject both end here, so the place is also kept when a button closes the
// window and no close event comes.
void TFQueryHandler::done(int result)
{
    SavePosition();
    QDialog::done(result);
}

// The position handed in is not used: the constructor takes it from the registry, or leaves it to
// the window system.
void ShowQueryHandler(int, int, const TQuery &query)
{
    TFQueryHandler dialog(query, FQivDespatch);
    // Filled (history and photo fetched) before it shows, modally.
    dialog.FormShow();
    dialog.exec();
}
