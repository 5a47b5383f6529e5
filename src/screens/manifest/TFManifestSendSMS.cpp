/*
 * Composes a text message from a template with wildcards, previews it job by job and sends it for
 * one job or for the jobs of a manifest. Open copies the jobs in and must run before exec; from
 * then on edits and job changes refresh the example and the counts. SendSMSClick asks for
 * confirmation and calls SendOne for each job, which sends one request over the shared link and
 * judges the reply. The template list and the combo box keep the same order, so an index in one is
 * valid in the other.
 */
#include "screens/manifest/TFManifestSendSMS.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "model/TListJob.h"
#include "platform/DataFolders.h"
#include "platform/FilePicker.h"
#include "platform/InputPrompt.h"
#include "platform/MessageDialog.h"
#include "platform/SheetWriter.h"
#include "platform/ShellOpen.h"
#include "platform/XlsxRead.h"
#include "screens/manifest/ManifestSMSRules.h"
#include "screens/messaging/SmsMessage.h"
#include "shell/TFQivDespatch.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// Compares the operator's name with each listed one, ignoring case and blanks around the listed
// name. An empty list makes nobody an administrator.
bool IsAdministrator()
{
    for (const QString &u : PrefAdminUsers)
        if (u.trimmed().compare(OperatorName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A count label: "%d Chars", maroon and bold above 160.
void ShowCount(QLabel *label, int count)
{
    label->setText(QStringLiteral("%1 Chars").arg(count));
    QFont f = label->font();
    f.setBold(count > 160);
    label->setFont(f);
    QPalette p = label->palette();
    // A count of 160 still looks normal and 161 turns maroon. The normal colour comes from the
    // parent, because the label's own palette may still hold the maroon of an earlier call.
    p.setColor(QPalette::WindowText, count > 160 ? QColor(128, 0, 0)
                                                 : label->parentWidget()->palette().color(QPalette::WindowText));
    label->setPalette(p);
}

// Memo text (line feeds) from a stored text (CR LF).
QString MemoText(const QString &stored)
{
    // The pairs have to be replaced first: "a", CR, LF, "b" becomes two lines, whereas replacing
    // single CRs first would leave an empty line between them.
    QString t = stored;
    return t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

QString NowStamp()
{
    return FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn"), Now());
}

} // namespace

// Only builds the controls and their connections. Jobs, templates and the operator's rights are
// filled in by Open.
TFManifestSendSMS::TFManifestSendSMS(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFManifestSendSMS"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto *top = new QVBoxLayout(this);
    description = new QLabel(this);
    QFont bold = description->font();
    bold.setBold(true);
    description->setFont(bold);
    top->addWidget(description);

    auto *tl = new QHBoxLayout;
    templateList = new QComboBox(this);
    templateList->setObjectName(QStringLiteral("templateList"));
    templateList->setMinimumWidth(220);
    btnSaveTemplate = new QPushButton(QStringLiteral("Save New Template"), this);
    btnDeleteTemplate = new QPushButton(QStringLiteral("Delete This Template"), this);
    btnExport = new QPushButton(QStringLiteral("Export Templates"), this);
    btnImport = new QPushButton(QStringLiteral("Import Templates"), this);
    tl->addWidget(new QLabel(QStringLiteral("Template :"), this));
    tl->addWidget(templateList, 1);
    for (QPushButton *b : {btnSaveTemplate, btnDeleteTemplate, btnExport, btnImport})
        tl->addWidget(b);
    top->addLayout(tl);

    auto *body = new QHBoxLayout;
    auto *left = new QGridLayout;
    replyTo = new QLineEdit(this);
    subjectLine = new QLineEdit(this);
    left->addWidget(new QLabel(QStringLiteral("Reply To E-Mail Address :"), this), 0, 0);
    left->addWidget(replyTo, 0, 1, 1, 2);
    left->addWidget(new QLabel(QStringLiteral("Subject Line :"), this), 1, 0);
    left->addWidget(subjectLine, 1, 1, 1, 2);
    left->addWidget(new QLabel(QStringLiteral("SMS Template"), this), 2, 0);
    TLength = new QLabel(this);
    left->addWidget(TLength, 2, 2, Qt::AlignRight);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    left->addWidget(Memo1, 3, 0, 1, 3);
    left->addWidget(new QLabel(QStringLiteral("Example Text"), this), 4, 0);
    ELength = new QLabel(this);
    left->addWidget(ELength, 4, 2, Qt::AlignRight);
    exampleText = new QPlainTextEdit(this);
    exampleText->setObjectName(QStringLiteral("exampleText"));
    exampleText->setReadOnly(true);
    left->addWidget(exampleText, 5, 0, 1, 3);
    auto *jobs = new QGridLayout;
    btnPrev = new QPushButton(QStringLiteral("Test Prev Job"), this);
    btnNext = new QPushButton(QStringLiteral("Test Next Job"), this);
    jobLbl = new QLabel(this);
    suburbLbl = new QLabel(this);
    ref1Lbl = new QLabel(this);
    ref2Lbl = new QLabel(this);
    jobs->addWidget(btnPrev, 0, 0);
    jobs->addWidget(btnNext, 1, 0);
    jobs->addWidget(new QLabel(QStringLiteral("Job :"), this), 0, 1);
    jobs->addWidget(jobLbl, 0, 2);
    jobs->addWidget(new QLabel(QStringLiteral("Suburb :"), this), 1, 1);
    jobs->addWidget(suburbLbl, 1, 2);
    jobs->addWidget(new QLabel(QStringLiteral("Ref 1 :"), this), 0, 3);
    jobs->addWidget(ref1Lbl, 0, 4);
    jobs->addWidget(new QLabel(QStringLiteral("Ref 2 :"), this), 1, 3);
    jobs->addWidget(ref2Lbl, 1, 4);
    left->addLayout(jobs, 6, 0, 1, 3);
    body->addLayout(left, 3);

    auto *right = new QGridLayout;
    right->addWidget(new QLabel(QStringLiteral("Wildcards that can be used in your text"), this), 0, 0, 1, 2);
    int row = 1;
    for (const TSmsPlaceholder &p : SmsPlaceholders()) {
        const QString name = QString::fromLatin1(p.name);
        // One reference 4 button, named for the site's use of it.
        if (name == QLatin1String("{TRACKINGNO}"))
            continue;
        QString caption = name, text = QString::fromLatin1(p.description);
        // The caption is also the text the button inserts, so at a site that uses reference 4 for
        // tracking the memo receives {TRACKINGNO}.
        if (name == QLatin1String("{REFERENCE4}") && Ref4IsTracking) {
            caption = QStringLiteral("{TRACKINGNO}");
            text = QStringLiteral("Tracking number");
        }
        auto *b = new QPushButton(caption, this);
        b->setObjectName(caption);
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QPushButton::clicked, this, [this, caption] { InsertWildcard(caption); });
        wildcards << b;
        auto *d = new QLabel(text, this);
        d->setWordWrap(true);
        right->addWidget(b, row, 0);
        right->addWidget(d, row, 1);
        ++row;
    }
    body->addLayout(right, 2);
    top->addLayout(body);

    auto *bottom = new QHBoxLayout;
    chkPickups = new QCheckBox(QStringLiteral("SMS Pickups As Well"), this);
    chkSendAt = new QCheckBox(QStringLiteral("Send at :"), this);
    sendDate = new QDateEdit(this);
    sendDate->setCalendarPopup(true);
    sendTime = new QTimeEdit(this);
    sendTime->setDisplayFormat(QStringLiteral("HH:mm"));
    sendDate->setEnabled(false);
    sendTime->setEnabled(false);
    sendtimelbl = new QLabel(this);
    sendtimelbl->setObjectName(QStringLiteral("sendtimelbl"));
    sendtimelbl->setAutoFillBackground(true);
    sendtimelbl->setMargin(3);
    btnSend = new QPushButton(QStringLiteral("Send SMS"), this);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    for (QWidget *w : std::initializer_list<QWidget *>{chkPickups, chkSendAt, sendDate, sendTime})
        bottom->addWidget(w);
    bottom->addWidget(sendtimelbl, 1);
    bottom->addWidget(btnSend);
    bottom->addWidget(btnCancel);
    top->addLayout(bottom);

    // activated fires only when the user picks an entry. Setting the index in code, as
    // SaveNewTemplate does, therefore does not load the template over the fields.
    connect(templateList, &QComboBox::activated, this, &TFManifestSendSMS::TemplateChosen);
    connect(btnSaveTemplate, &QPushButton::clicked, this, &TFManifestSendSMS::SaveNewTemplate);
    connect(btnDeleteTemplate, &QPushButton::clicked, this, &TFManifestSendSMS::DeleteTemplate);
    connect(btnExport, &QPushButton::clicked, this, &TFManifestSendSMS::ExportTemplates);
    connect(btnImport, &QPushButton::clicked, this, &TFManifestSendSMS::ImportTemplates);
    connect(Memo1, &QPlainTextEdit::textChanged, this, &TFManifestSendSMS::MemoChanged);
    connect(exampleText, &QPlainTextEdit::textChanged, this,
            [this] { ShowCount(ELength, SmsLength(exampleText->toPlainText())); });
    connect(btnPrev, &QPushButton::clicked, this, [this] {
        if (currentJob > 0) {
            --currentJob;
            ShowCurrentJob();
        }
    });
    connect(btnNext, &QPushButton::clicked, this, [this] {
        // The size is signed, so for an empty list the limit is -1 and the index stays at 0.
        if (currentJob < myJobList.size() - 1) {
            ++currentJob;
            ShowCurrentJob();
        }
    });
    connect(chkSendAt, &QCheckBox::toggled, this, [this](bool on) {
        sendDate->setEnabled(on);
        sendTime->setEnabled(on);
        UpdateSendTime();
    });
    connect(sendDate, &QDateEdit::dateChanged, this, [this] { UpdateSendTime(); });
    connect(sendTime, &QTimeEdit::timeChanged, this, [this] { UpdateSendTime(); });
    connect(btnSend, &QPushButton::clicked, this, [this] {
        SendSMSClick();
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(980, 560);
}

TFManifestSendSMS::~TFManifestSendSMS() = default;

// A single job takes precedence when both arguments are given, and oneJob then decides between the
// two modes throughout the window.
void TFManifestSendSMS::Open(const QList<std::shared_ptr<TListJob>> *jobs, const TListJob *job,
                             const QString &text)
{
    if (job) {
        oneJob = std::make_unique<TListJob>();
        oneJob->Assign(*job);
    } else if (jobs) {
        // Missing rows are dropped here, which lets the later loops use the entries of myJobList
        // without testing them. The copies keep the window independent of changes to the caller's
        // rows.
        for (const auto &r : *jobs)
            if (r) {
                auto copy = std::make_shared<TListJob>();
                copy->Assign(*r);
                myJobList << copy;
            }
    }
    description->setText(text);
    ApplyTheme(this);
    // Times count in days, so adding 1 proposes tomorrow, at eight in the morning. The proposal
    // takes effect only once "Send at" is ticked.
    sendDate->setDate(ToQDate(Now() + 1));
    sendTime->setTime(QTime(8, 0));
    m_admin = IsAdministrator();
    btnSaveTemplate->setEnabled(m_admin);
    // Other operators can pick a template but cannot type in its text, and the export and import
    // buttons are hidden from them.
    Memo1->setReadOnly(!m_admin);
    btnExport->setVisible(m_admin);
    btnImport->setVisible(m_admin);
    replyTo->clear();
    subjectLine->clear();
    // Clearing the memo can fire textChanged and so run MemoChanged, which reads the jobs; they
    // have to be copied before this point.
    Memo1->clear();
    exampleText->clear();
    ShowCount(TLength, 0);
    ShowCount(ELength, 0);
    currentJob = 0;
    btnDeleteTemplate->setEnabled(false);
    setWindowTitle(oneJob ? QStringLiteral("SMS Customer") : QStringLiteral("SMS Customers for Manifest"));
    QString problem;
    templateList->clear();
    templateList->setPlaceholderText(QString());
    templateList->setToolTip(QString());
    const bool read = LoadSmsTemplates(templates, &problem);
    m_templatesFile.Read(read ? QString() : problem);
    if (!read) {
        // Said in the list itself; a save asks before it replaces the file.
        const QString text = QStringLiteral("The SMS templates could not be read: %1").arg(problem);
        templateList->setPlaceholderText(text);
        templateList->setToolTip(text);
    }
    for (const ttemplate &t : templates)
        templateList->addItem(t.Title);
    // Filling a combo box can select its first entry by itself. Without a selection the
    // placeholder shows, and no template appears chosen while the fields are empty.
    templateList->setCurrentIndex(-1);
    // A single job has nothing to step through. Its example stays empty until the memo gets a
    // text, when MemoChanged expands it.
    if (oneJob) {
        jobLbl->setText(QString::number(oneJob->book));
        ref1Lbl->setText(oneJob->cref1);
        ref2Lbl->setText(oneJob->cref2);
        suburbLbl->setText(oneJob->tosub);
        btnPrev->setEnabled(false);
        btnNext->setEnabled(false);
    } else {
        ShowCurrentJob();
    }
    UpdateSendTime();
    if (FQivDespatch) {
        // The size must be settled first, since the centring over the main window uses width and
        // height.
        adjustSize();
        move(FQivDespatch->frameGeometry().center() - QPoint(width() / 2, height() / 2));
    }
}

void TFManifestSendSMS::ShowCurrentJob()
{
    if (myJobList.isEmpty())
        return;
    // The empty list has been dealt with above; clamping with an upper limit of -1 would be
    // undefined.
    currentJob = std::clamp(currentJob, 0, int(myJobList.size()) - 1);
    const TListJob &j = *myJobList[currentJob];
    jobLbl->setText(QString::number(j.book));
    ref1Lbl->setText(j.cref1);
    ref2Lbl->setText(j.cref2);
    suburbLbl->setText(j.tosub);
    ShowExample(ExpandSMSTemplate(Memo1->toPlainText(), j));
    // At the first of three jobs only Next is enabled, at the third only Prev.
    btnPrev->setEnabled(currentJob > 0);
    btnNext->setEnabled(currentJob < myJobList.size() - 1);
}

void TFManifestSendSMS::ShowExample(const QString &text)
{
    // The text is set only when it differs, which spares the view a reset of its scroll position.
    // As no signal comes for an unchanged text, the count is refreshed explicitly.
    if (exampleText->toPlainText() != text)
        exampleText->setPlainText(text);
    ShowCount(ELength, SmsLength(text));
}

// Keeps the example and the template's count in step with the memo, also when a template or a
// wildcard put the text there. Without any job the example is left alone but the count still
// follows.
void TFManifestSendSMS::MemoChanged()
{
    if (oneJob)
        ShowExample(ExpandSMSTemplate(Memo1->toPlainText(), *oneJob));
    else
        ShowCurrentJob();
    ShowCount(TLength, SmsLength(Memo1->toPlainText()));
}

void TFManifestSendSMS::InsertWildcard(const QString &name)
{
    // The buttons take no focus: the subject line keeps it when it had it.
    if (subjectLine->hasFocus())
        subjectLine->insert(name);
    else
        Memo1->textCursor().insertText(name);
}

// Brings the label in line with the chosen time. PrefSendTime is shared beyond this window:
// ticking "Send at" overwrites it, and unticking leaves the last value standing.
void TFManifestSendSMS::UpdateSendTime()
{
    bool instant = false;
    if (chkSendAt->isChecked()) {
        // The date is a whole number of days and the time a fraction of one, so their sum is the
        // moment: day 45000 at 06:00 is 45000.25.
        PrefSendTime = FromQDate(sendDate->date()) + FromQTime(sendTime->time());
    } else {
        // Without a chosen time the message counts as instant unless the stored time still holds
        // it back, judged by the server's clock and not the workstation's.
        instant = !ManifestSmsHeld(ServerNow(), PrefSendTime);
    }
    sendtimelbl->setText(SmsSendTimeText(PrefSendTime, instant));
    // White on red marks a time outside the permitted hours; it is a warning only and does not
    // disable sending.
    const bool red = OutsideSmsHours(PrefSendTime);
    QPalette p = sendtimelbl->palette();
    p.setColor(QPalette::Window, red ? QColor(Qt::red) : QColor(Qt::white));
    p.setColor(QPalette::WindowText, red ? QColor(Qt::white) : QColor(Qt::black));
    sendtimelbl->setPalette(p);
}

// Applies the same rule as the loop in SendSMSClick. The two have to change together, or the
// number in the question and the messages no longer matches what is sent.
int TFManifestSendSMS::SendCount() const
{
    int n = 0;
    for (const auto &j : myJobList)
        if (!IsPickupOnly(*j) || chkPickups->isChecked())
            ++n;
    return n;
}

// Sends one message and returns whether the reply confirms it. On failure error holds the reason,
// which the caller shows next to the job.
bool TFManifestSendSMS::SendOne(const TListJob &job, QString &error)
{
    // Set before anything else so that leaving early for want of a link still gives a reason.
    error = NoReplyReason();
    if (!FQivP)
        return false;
    // Stays 0 when no time was chosen and nothing holds the message back. A ticked "Send at" wins
    // over the stored time and replaces it.
    TDateTime earliest = 0;
    if (chkSendAt->isChecked()) {
        earliest = FromQDate(sendDate->date()) + FromQTime(sendTime->time());
        PrefSendTime = earliest;
    } else if (ManifestSmsHeld(ServerNow(), PrefSendTime)) {
        earliest = PrefSendTime;
    }
    // The link and its xml document are shared, so this test must come before InitXML touches the
    // document.
    if (FQivP->busy) {
        error = LinkBusyReason();
        return false;
    }
    FQivP->InitXML(QStringLiteral("qiv"));
    AppendManifestSms(FQivP->xml.document_element(), job,
                      {Memo1->toPlainText(), replyTo->text(), subjectLine->text()}, earliest);
    // Noted from the request before it goes out, so the reply can be judged by what was asked.
    const TSentSections sent = RequestSent(FQivP->xml);
    if (!SendForJudgement(*FQivP, sent, QStringLiteral("despatch"))) {
        error = FailedRequestReason(FQivP);
        return false;
    }
    // A request that got through is not yet a message sent; the reply decides, and a refusal puts
    // its reason into error.
    return SmsReplySent(sent, error);
}

void TFManifestSendSMS::SendSMSClick()
{
    QString error;
    if (oneJob) {
        if (!ConfirmYesNo(QStringLiteral("Are you sure you want to send this one text message to ") +
                          oneJob->sms.str()))
            return;
        if (SendOne(*oneJob, error))
            ShowInformationMessage(QStringLiteral("Your SMS has been sent"));
        else
            ShowErrorMessage(RefusalText(QStringLiteral("Your SMS could not be sent."), error));
        return;
    }
    // Leaves out jobs that are pick-ups only unless their box is ticked, so the question names the
    // number of messages and not of jobs.
    const int count = SendCount();
    if (!ConfirmYesNo(QStringLiteral("Are you sure you want to send %1 SMS messages out for this manifest?").arg(count)))
        return;
    // The rows are this window's own copies; the request's wait may run
    // anything else meanwhile, but nothing else holds them.
    const auto rows = myJobList;
    // Read once before the loop, so a change of the box during a wait cannot alter which jobs are
    // included halfway through.
    const bool pickups = chkPickups->isChecked();
    // Each message not sent is named by its job, with the server's reason.
    QStringList failed;
    // The test on the left decides first, so SendOne is not called for a job left out. A failure
    // does not end the loop: of five jobs with one pick-up left out four are tried, and one
    // refusal reads "1 of 4".
    for (const auto &j : rows)
        if ((!IsPickupOnly(*j) || pickups) && !SendOne(*j, error))
            failed << QStringLiteral("Job %1: %2").arg(j->book).arg(error);
    if (!failed.isEmpty())
        ShowErrorMessage(RefusalText(
            QStringLiteral("%1 of %2 SMS messages could not be sent.").arg(failed.size()).arg(count),
            failed.join(QStringLiteral("\r\n"))));
    else if (count >= 2)
        ShowInformationMessage(QStringLiteral("%1 Messages have been sent").arg(count));
    else
        ShowInformationMessage(QStringLiteral("Your Message has been sent"));
}

// ---------------------------------------------------------------- templates

bool TFManifestSendSMS::SaveTemplates()
{
    // The server's file was not read: what it holds would be replaced by
    // this window's list alone.
    if (!m_templatesFile.BeforeSave())
        return false;
    // The whole list is written each time, not just the changed entry. The first argument after it
    // names the file on the server, which lets the import use the same call for its backup.
    if (QString why; !SaveSmsTemplates(templates, QString::fromLatin1(SmsTemplatesFile), &why)) {
        ShowErrorMessage(RefusalText(QStringLiteral("The SMS templates could not be saved on the server."), why));
        return false;
    }
    // Reached only after the server accepted the list; a refused save leaves the record of the
    // file's state as it was.
    m_templatesFile.Saved();
    return true;
}

void TFManifestSendSMS::TemplateChosen(int index)
{
    // The index is checked against templates because it comes from the combo box, where -1 means
    // no selection.
    if (index < 0 || index >= templates.size())
        return;
    const ttemplate &t = templates[index];
    replyTo->setText(t.replyTo);
    subjectLine->setText(t.subjectLine);
    // Setting the text fires textChanged, so the example and the count follow without a further
    // call.
    Memo1->setPlainText(MemoText(t.Text));
    btnDeleteTemplate->setEnabled(m_admin);
}

void TFManifestSendSMS::SaveNewTemplate()
{
    if (!m_admin)
        return;
    QString name;
    if (!InputQuery(QStringLiteral("Save Template"), QStringLiteral("Enter the name of this template"), name) ||
        name.isEmpty())
        return;
    ttemplate t;
    t.replyTo = replyTo->text();
    t.subjectLine = subjectLine->text();
    // Stored in the wire form; TemplateChosen turns the line ends back for the memo.
    t.Text = SmsWireText(Memo1->toPlainText());
    t.Title = name;
    t.createdby = SmsTemplateAuthor();
    t.created = NowStamp();
    // The returned position is used for the combo box as well. If it is 2, both lists move their
    // entries from 2 onwards down by one and stay in step.
    const int at = InsertSmsTemplate(templates, t);
    templateList->insertItem(at, t.Title);
    templateList->setCurrentIndex(at);
    btnDeleteTemplate->setEnabled(true);
    SaveTemplates();
}

void TFManifestSendSMS::DeleteTemplate()
{
    const int at = templateList->currentIndex();
    // The rights are tested again here and not left to the state of the button.
    if (!m_admin || at < 0 || at >= templates.size())
        return;
    if (MessageDialog(MsgKind::Confirmation,
                      QStringLiteral("Are you sure you want to delete the currently SMS Template?"),
                      MsgButtons::YesNo) != MsgResult::Yes)
        return;
    templates.removeAt(at);
    templateList->removeItem(at);
    // Removing the current entry makes the combo box select a neighbour. Dropping that selection,
    // with the button disabled below, keeps a second click from deleting a template the user did
    // not pick.
    templateList->setCurrentIndex(-1);
    btnDeleteTemplate->setEnabled(false);
    SaveTemplates();
}

void TFManifestSendSMS::ExportTemplates()
{
    if (!m_admin)
        return;
    btnExport->setEnabled(false);
    btnImport->setEnabled(false);
    TSheetWriter sheet;
    FillSmsTemplatesSheet(sheet, templates);
    // The name carries the time to the second, so an earlier export that is still open in the
    // spreadsheet program does not block this one.
    const QString path = QDir(GetTempFolder()).filePath(
        QStringLiteral("SMSTemplates%1.xlsx").arg(FormatDateTime(QStringLiteral("yyyymmddhhnnss"), Now())));
    QString error;
    if (sheet.Save(path, &error))
        ShellOpenFile(path);
    else
        ShowErrorMessage(error);
    // Reached after success and failure alike, so the buttons never stay disabled.
    btnExport->setEnabled(true);
    btnImport->setEnabled(true);
}

void TFManifestSendSMS::ImportTemplates()
{
    if (!m_admin)
        return;
    btnExport->setEnabled(false);
    btnImport->setEnabled(false);
    // Each way out from here on has to call this, or both buttons would stay disabled until the
    // window is opened again.
    const auto enable = [this] {
        btnExport->setEnabled(true);
        btnImport->setEnabled(true);
    };
    QString file;
    if (!PromptOpenFile(QStringLiteral("Import Templates"), file, QString(),
                        QStringLiteral("Excel workbook (*.xlsx)"))) {
        ShowErrorMessage(QStringLiteral("Could not open excel"));
        enable();
        return;
    }
    const TXlsxContent sheet = ReadXlsx(file);
    if (!sheet.ok) {
        enable();
        return;
    }
    // The conditions run from left to right: with no templates nothing is asked, and the second
    // question follows only a Yes to the first. Any other answer keeps the templates, and the
    // imported ones are added to them.
    if (!templates.isEmpty() &&
        MessageDialog(MsgKind::Warning,
                      QStringLiteral("Would you like to delete all current templates before importing? It is "
                                     "suggested to export a backup of the templates before continuing"),
                      MsgButtons::YesNo) == MsgResult::Yes &&
        MessageDialog(MsgKind::Warning,
                      QStringLiteral("ARE YOU SURE YOU WANT TO DELETE ALL CURRENT TEMPLATES, THIS CANNOT BE UNDONE"),
                      MsgButtons::YesNo) == MsgResult::Yes) {
        // The backup goes to the server under a name of its own before anything is cleared. When
        // it cannot be saved the import ends with the list unchanged.
        if (QString why; !SaveSmsTemplates(templates, SmsTemplatesBackupName(Now()), &why)) {
            ShowErrorMessage(RefusalText(
                QStringLiteral("The template backup could not be saved; no templates were deleted."), why));
            enable();
            return;
        }
        templates.clear();
        templateList->clear();
        btnDeleteTemplate->setEnabled(false);
    }
    // Row 1 is left for the headings. The first empty title ends the import, so titles in A2, A3
    // and A5 bring in two templates.
    for (int row = 2;; ++row) {
        const QString title = sheet.Cell(QStringLiteral("A%1").arg(row));
        if (title.isEmpty())
            break;
        ttemplate t;
        t.Title = title;
        t.replyTo = sheet.Cell(QStringLiteral("B%1").arg(row));
        t.subjectLine = sheet.Cell(QStringLiteral("C%1").arg(row));
        t.Text = sheet.Cell(QStringLiteral("D%1").arg(row));
        t.created = NowStamp() + QStringLiteral(" (imported)");
        t.createdby = SmsTemplateAuthor() + QStringLiteral(" (imported)");
        const int at = InsertSmsTemplate(templates, t);
        templateList->insertItem(at, t.Title);
        // Saved after each row, so a refusal stops the import there while the rows before it are
        // already on the server.
        if (!SaveTemplates()) {
            enable();
            return;
        }
    }
    MessageDialog(MsgKind::Confirmation, QStringLiteral("Templates Imported."), MsgButtons::Ok);
    enable();
}

// ---------------------------------------------------------------- entry

void ShowManifestSMS(const QList<std::shared_ptr<TListJob>> *jobs, const TListJob *job, const QString &description)
{
    // One of the two must be given. The window lives on the stack and exec returns when it closes,
    // so its copies of the jobs go with it.
    if (!jobs && !job)
        return;
    TFManifestSendSMS window;
    window.Open(jobs, job, description);
    window.exec();
}
