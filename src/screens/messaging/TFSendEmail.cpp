/*
 * Lets the despatcher write an e-mail about a job and hands it to the server as an "emailcustomer"
 * request. SendEmailDialog sets the job fields and runs the dialog; on show, FormShow fills the
 * controls from them and then starts TakeAddresses, which adds the job's addresses to the combo.
 * F1 to F8 released in the message box append canned responses through the event filter. The
 * address look-up and the sending share the link FQivP, so Button1Click refuses to send while it
 * is busy.
 */
#include "screens/messaging/TFSendEmail.h"

#include "core/ReplyJudgement.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "platform/DialogOpening.h"
#include "platform/MessageDialog.h"
#include "screens/messaging/EmailRequest.h"
#include "screens/messaging/SmsMessage.h"
#include "shell/TFQivDespatch.h"

#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTextCursor>
#include <QVBoxLayout>

TFSendEmail::TFSendEmail(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FSendEmail"));
    setWindowTitle(QStringLiteral("Send Email"));
    setModal(true);
    QFont bold = font();
    bold.setBold(true);

    auto *outer = new QHBoxLayout(this);
    auto *grid = new QGridLayout;
    auto *title = new QLabel(QStringLiteral("Email"), this);
    title->setObjectName(QStringLiteral("Label2"));
    title->setFont(bold);
    SMSDescription = new QLabel(this);
    SMSDescription->setObjectName(QStringLiteral("SMSDescription"));
    grid->addWidget(title, 0, 0);
    grid->addWidget(SMSDescription, 0, 1);
    auto *to = new QLabel(QStringLiteral("To :"), this);
    to->setObjectName(QStringLiteral("Label1"));
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setEditable(true);
    // Keeps the combo to the addresses looked up: typed text is neither added to the list nor
    // completed to an entry the despatcher did not mean.
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    Combo1->setCompleter(nullptr);
    grid->addWidget(to, 1, 0);
    grid->addWidget(Combo1, 1, 1);
    auto *subj = new QLabel(QStringLiteral("Subject :"), this);
    subj->setObjectName(QStringLiteral("Label3"));
    subject = new QLineEdit(this);
    subject->setObjectName(QStringLiteral("subject"));
    grid->addWidget(subj, 2, 0);
    grid->addWidget(subject, 2, 1);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // Tab moves on to the next control instead of putting a tab character in the message.
    Memo1->setTabChangesFocus(true);
    grid->addWidget(Memo1, 3, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button1 = new QPushButton(QStringLiteral("Send Email"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    grid->addLayout(buttons, 4, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(3, 1);
    outer->addLayout(grid, 1);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto *pg = new QGridLayout(panel);
    auto *ptitle = new QLabel(QStringLiteral("Canned Responses"), panel);
    ptitle->setObjectName(QStringLiteral("Panel1Caption"));
    ptitle->setFont(bold);
    pg->addWidget(ptitle, 0, 0, 1, 2);
    // The labels count from 0 and the keys from 1: ce[0] is named "ce1", belongs to F1 and sits in
    // row 1, below the title. The eighth lands in row 8, so the stretch goes in row 9.
    for (int i = 0; i < 8; ++i) {
        auto *key = new QLabel(QStringLiteral("F%1:").arg(i + 1), panel);
        key->setObjectName(QStringLiteral("KeyF%1").arg(i + 1));
        ce[i] = new QLabel(panel);
        ce[i]->setObjectName(QStringLiteral("ce%1").arg(i + 1));
        ce[i]->setMaximumWidth(380);
        ce[i]->setWordWrap(true);
        pg->addWidget(key, i + 1, 0, Qt::AlignTop);
        pg->addWidget(ce[i], i + 1, 1);
    }
    pg->setRowStretch(9, 1);
    pg->setColumnStretch(1, 1);
    panel->setMinimumWidth(300);
    outer->addWidget(panel);

    connect(Button1, &QPushButton::clicked, this, &TFSendEmail::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    // Key events go to the focused memo, not to the dialog, so the dialog has to watch it to see
    // F1 to F8.
    Memo1->installEventFilter(this);
    resize(1016, 383);
    ApplyTheme(this);
}

void TFSendEmail::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

// Overwrites subject, message and address on each show that is not spontaneous, so text for the
// message has to come through _text; anything put in Memo1 beforehand is lost.
void TFSendEmail::FormShow()
{
    // Subtracting the dialog's own centre turns the main window's centre into a top left corner.
    // For a main window of 1600 x 900 at (0, 0) and a dialog of 1016 x 383 that is (799 - 507, 449
    // - 191) = (292, 258).
    if (FQivDespatch)
        move(FQivDespatch->geometry().center() - rect().center());
    for (int i = 0; i < 8; ++i) {
        ce[i]->setText(PrefEmailMsg[i + 1]);
        ce[i]->setToolTip(PrefEmailMsg[i + 1]);
    }
    SMSDescription->clear();
    Combo1->clear();
    // Both the number and the day are needed to identify the job; without them the subject stays
    // empty and no addresses are looked up.
    const bool job = _book > 0 && _bday > 0;
    subject->setText(job ? EmailSubject(_book, PrefJDEmailUseForDate ? _timeR : _bday) : QString());
    Memo1->setPlainText(_text);
    Combo1->setEditText(QString());
    Combo1->setFocus();
    // Started last, because TakeAddresses judges by the combo's text and the focus whether the
    // despatcher has already typed or moved on.
    if (job)
        RunOpeningWork(this, [this] { TakeAddresses(); });
}

void TFSendEmail::TakeAddresses()
{
    // The dialog may be closed while the query waits for its answer. The guarded pointer turns
    // null if the dialog is destroyed, so it is tested before a member is used again.
    QPointer<TFSendEmail> self(this);
    QStringList addresses;
    QString why;
    // The preference narrows the offer to the "despatchextra" addresses; otherwise the job's three
    // other kinds are asked for as well.
    const bool read = prefSendEmailDespatchOnly
                          ? QueryEmailAddresses(_book, _bday, QString(), {"despatchextra"}, addresses, &why)
                          : QueryEmailAddresses(_book, _bday, QString(), {"oemail", "aemail", "eemail", "despatchextra"},
                                                addresses, &why);
    // Closed meanwhile, the addresses are no longer wanted.
    if (!StillOpen(self))
        return;
    // Not read is said; an address can still be typed.
    if (!read && !why.isEmpty())
        ShowErrorMessage(EmailAddressesUnreadText(why));
    // Tested again because the dialog may also go while the error message is up. With no
    // addresses, the typed text and the focus stay as they are.
    if (!self || addresses.isEmpty())
        return;
    // An address the despatcher typed meanwhile stays; else the first one
    // offered is taken and the message is next.
    const QString typed = Combo1->currentText();
    // Adding to an empty combo makes the first entry current and replaces the edit text, so the
    // typed text is read before this. Choosing index -1 clears the box, so the text is put back
    // after that.
    Combo1->addItems(addresses);
    if (!typed.isEmpty()) {
        Combo1->setCurrentIndex(-1);
        Combo1->setEditText(typed);
        return;
    }
    Combo1->setCurrentIndex(0);
    // The focus moves on only if it is still in the combo or its inner line edit; a despatcher
    // already in the subject or the message is not pulled away.
    if (QWidget *f = focusWidget(); f == Combo1 || (f && Combo1->isAncestorOf(f)))
        Memo1->setFocus();
}

bool TFSendEmail::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Memo1 && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // The preference texts count from 1: F3 gives Key_F3 - Key_F1 + 1 = 3, so PrefEmailMsg[3].
        if (key >= Qt::Key_F1 && key <= Qt::Key_F8) {
            // Appended as a line of its own after the last line.
            QString text = Memo1->toPlainText();
            if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
                text += QLatin1Char('\n');
            Memo1->setPlainText(text + PrefEmailMsg[key - Qt::Key_F1 + 1]);
            // setPlainText leaves the cursor at the start, so it is moved to the end for typing to
            // go on after the added line.
            Memo1->moveCursor(QTextCursor::End);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFSendEmail::Button1Click()
{
    if (!FQivP)
        return;
    // Nothing goes on a waiting link (its addresses still coming): even
    // without confirmation the message is not taken for sent.
    if (FQivP->busy) {
        ShowErrorMessage(QStringLiteral("Failed to send e-mail\r") + LinkBusyReason());
        return;
    }
    // The request is built in the shared FQivP, so the busy test has to stay ahead of this call.
    FQivP->InitXML(QStringLiteral("qiv"));
    pugi::xml_node n = FQivP->xml.document_element().append_child("email");
    SetAttr(n, "command", "emailcustomer");
    SetAttr(n, "address", Combo1->currentText());
    SetAttr(n, "subject", subject->text());
    SetAttr(n, "msg", EmailMessageText(Memo1->toPlainText()));
    SetAttr(n, "book", IntToAttr(_book));
    SetAttr(n, "bday", DateToDayNumberAttr(_bday));
    SetAttr(n, "optr", OperatorName.trimmed());
    const bool quick = PrefJDEmailNoConfirmation;
    const TReplyJudgement j = SendAndJudge(*FQivP, QStringLiteral("despatch"), quick ? 1 : 60, 1, 1,
                                           TReplyContract::RefusalOnly);
    // Without confirmation the despatcher does not wait for the answer.
    if (!quick && !j) {
        // After a refusal the dialog stays open with its text, so the despatcher can change it or
        // try again.
        ShowErrorMessage(QStringLiteral("Failed to send e-mail\r") + j.reason);
        return;
    }
    // With quick set this is reached whatever the judgement was, so a true result from
    // SendEmailDialog then means asked for, not confirmed.
    accept();
}

bool SendEmailDialog(int driver, TDateTime bday, int book, const QString &text, TDateTime timeR)
{
    if (book < 1 || bday < 1) {
        ShowErrorMessage(QStringLiteral("Cannot create email, do not have booking information"));
        return false;
    }
    TFSendEmail form(FQivDespatch);
    // The fields are set before exec, since FormShow reads them while the dialog is being shown.
    form._book = book;
    form._bday = bday;
    form._driver = driver;
    form._text = text;
    form._timeR = timeR;
    return form.exec() == QDialog::Accepted;
}
