/*
 * Lets the despatcher write a text message, to a driver or about a job, and passes it to
 * SendSmsAsked. SendSmsDialog checks that SMS is set up, fills the controls and runs the dialog;
 * on show, FormShow completes them and, for a job, starts TakeSmsNumbers, which offers the job's
 * numbers in a combo. Edit1 holds the number that is sent to: the combo only copies a chosen
 * number into it. The quick message labels are both display and store, as QuickMessage takes its
 * text from them.
 */
#include "screens/messaging/TFSendSMS.h"

#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/Themes.h"
#include "platform/DialogOpening.h"
#include "platform/MessageDialog.h"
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

namespace {

// Stand in only until the dialog is shown: FormShow replaces each caption with the preference
// text, or with nothing.
const char *const DesignCaptions[7] = {
    "F1: Stand By", "F2: Good Morning", "F3: Good Night", "F4: Where Are you?", "F5: Where will your run finish?",
    "F6: No work where you are - Move?", "F6: No work where you are - Move?"};

// Returns the label it was given, so that creating, naming and assigning it fit in one expression.
QLabel *Named(QLabel *l, const char *name)
{
    l->setObjectName(QLatin1String(name));
    return l;
}

} // namespace

TFSendSMS::TFSendSMS(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FSendSMS"));
    setWindowTitle(QStringLiteral("Send SMS"));
    setModal(true);

    auto *outer = new QHBoxLayout(this);
    auto *left = new QGridLayout;
    Label1 = Named(new QLabel(QStringLiteral("SMS Phone Number "), this), "Label1");
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    // The number typed or chosen, and the chosen entry, show whole: the
    // dialog widens rather than cut them.
    Combo1->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The combo sizes itself to its widest number on a timer of its own, outside
    // the layout; the layout never gives it less, so that sizing moves nothing.
    Combo1->setSizePolicy(QSizePolicy::Fixed, Combo1->sizePolicy().verticalPolicy());
    Edit1->setMinimumWidth(130);
    Label2 = Named(new QLabel(QStringLiteral("Message"), this), "Label2");
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setTabChangesFocus(true);
    charcount = Named(new QLabel(QStringLiteral("0 Characters"), this), "charcount");
    SMSDescription = Named(new QLabel(this), "SMSDescription");
    QFont bold = SMSDescription->font();
    bold.setBold(true);
    SMSDescription->setFont(bold);
    Label12 = Named(new QLabel(QStringLiteral("SMS Reply To E-Mail Address"), this), "Label12");
    replyTo = new QLineEdit(this);
    replyTo->setObjectName(QStringLiteral("replyTo"));
    Button1 = new QPushButton(QStringLiteral("Send SMS"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));

    left->addWidget(SMSDescription, 0, 0, 1, 3);
    left->addWidget(Label1, 1, 0);
    left->addWidget(Edit1, 1, 1);
    left->addWidget(Combo1, 1, 2);
    left->addWidget(Label2, 2, 0, Qt::AlignTop);
    left->addWidget(Memo1, 2, 1, 1, 2);
    left->addWidget(charcount, 3, 1);
    left->addWidget(Label12, 4, 0);
    left->addWidget(replyTo, 4, 1, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    left->addLayout(buttons, 5, 0, 1, 3);
    left->setColumnStretch(1, 1);
    left->setRowStretch(2, 1);
    outer->addLayout(left, 1);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    auto *quick = new QVBoxLayout(Panel1);
    auto *title = Named(new QLabel(QStringLiteral("Quick Messages"), Panel1), "Panel1Caption");
    title->setFont(bold);
    quick->addWidget(title);
    for (int i = 0; i < 7; ++i) {
        FMsg[i] = new QLabel(QLatin1String(DesignCaptions[i]), Panel1);
        FMsg[i]->setObjectName(QStringLiteral("F%1Msg").arg(i + 1));
        quick->addWidget(FMsg[i]);
    }
    quick->addStretch(1);
    Panel1->setMinimumWidth(230);
    outer->addWidget(Panel1);

    setTabOrder(Edit1, Combo1);
    setTabOrder(Combo1, Memo1);
    setTabOrder(Memo1, replyTo);
    setTabOrder(replyTo, Button1);
    setTabOrder(Button1, Button2);

    // activated comes only from a choice by the user, not from changes made in code. Filling the
    // list in TakeSmsNumbers therefore cannot overwrite the number in Edit1, as
    // currentIndexChanged would.
    connect(Combo1, qOverload<int>(&QComboBox::activated), this, &TFSendSMS::Combo1Select);
    connect(Memo1, &QPlainTextEdit::textChanged, this, &TFSendSMS::Memo1Change);
    connect(Button1, &QPushButton::clicked, this, &TFSendSMS::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    // The memo receives the key events while it has the focus, so F1 to F7 are caught by watching
    // it.
    Memo1->installEventFilter(this);

    resize(780, 260);
    ApplyTheme(this);
}

void TFSendSMS::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

// Runs on each show that is not spontaneous, after SendSmsDialog has filled the controls. The
// quick messages are set before FitToContents measures, and the number look-up comes last because
// it sizes the dialog once more.
void TFSendSMS::FormShow()
{
    replyTo->setText(ReadSmsReplyTo());
    Combo1->clear();
    Combo1->hide();
    numbers.clear();
    // For a driver message the reply address box is not offered; its label stays and tells where
    // the reply will appear.
    if (_driver > 0) {
        replyTo->hide();
        Label12->setText(QStringLiteral("Reply will come in as driver message"));
    }
    // The focus goes to the first thing still missing: the phone number, or the message when the
    // caller gave a number.
    if (Edit1->text().isEmpty())
        Edit1->setFocus();
    else
        Memo1->setFocus();
    for (int i = 0; i < 7; ++i) {
        // The label becomes "F2: " and the text, or wholly empty when the preference is empty.
        // QuickMessage relies on this form, so the prefix must stay four characters long.
        const QString text = PrefSMSJMsg[i + 1];
        FMsg[i]->setText(text.isEmpty() ? QString() : QStringLiteral("F%1: ").arg(i + 1) + text);
    }
    Memo1Change();
    FitToContents(true);
    // Numbers belong to a job, so both its number and its day must be above 0; a message without
    // them has only the typed phone.
    if (_book > 0 && _bday > 0)
        RunOpeningWork(this, [this] { TakeSmsNumbers(); });
}

void TFSendSMS::TakeSmsNumbers()
{
    // Turns null if the dialog is destroyed during the look-up or while the error message is up,
    // which is why it is tested after both.
    QPointer<TFSendSMS> self(this);
    // A failed look-up offers no numbers (said); the phone can still be
    // typed.
    QString why;
    const bool read = FetchSmsNumbers(_book, _bday, numbers, &why);
    // Closed meanwhile, the numbers are no longer wanted.
    if (!StillOpen(self))
        return;
    if (!read && !why.isEmpty())
        ShowErrorMessage(SmsNumbersUnreadText(why));
    if (!self)
        return;
    // The entry shows description and number together, while the bare number is kept as item data
    // for Combo1Select to copy.
    for (const TSmsNumber &n : numbers)
        Combo1->addItem(n.desc + QLatin1Char(' ') + n.number, n.number);
    // No number is chosen until the despatcher picks one: the list must
    // not show a number the phone box does not hold.
    Combo1->setCurrentIndex(-1);
    // FormShow hid the combo; it appears only if there is a number to choose, and the dialog is
    // then fitted again because the visible combo needs room.
    Combo1->setVisible(Combo1->count() > 0);
    FitToContents(false);
}

void TFSendSMS::FitToContents(bool centre)
{
    // Sized from the layout now that the numbers and quick messages are in, not
    // when the queued relayout comes: everything at least as wide as it asks.
    layout()->activate();
    // Never narrows the dialog. At 780 wide with a hint of 860 it grows to 860 and is centred;
    // with a hint of 700 it keeps 780 and moves only if the caller asked for centring.
    const int wants = qMax(width(), sizeHint().width());
    // Widened, it stays centred; otherwise it stays where the despatcher has it.
    centre = centre || wants != width();
    resize(wants, height());
    // Has to follow the resize, as rect() must already have the new width for the centre to be
    // right.
    if (centre && FQivDespatch)
        move(FQivDespatch->geometry().center() - rect().center());
}

void TFSendSMS::Combo1Select(int index)
{
    if (index >= 0)
        Edit1->setText(Combo1->itemData(index).toString());
}

void TFSendSMS::Memo1Change()
{
    // The count comes from SmsLength, not from the length of the string, so the two may differ.
    charcount->setText(QStringLiteral("%1 Characters").arg(SmsLength(Memo1->toPlainText())));
}

// n counts from 0. The first four characters are the key prefix: "F3: On my way" gives "On my
// way", and an empty label gives an empty text and inserts nothing. The text goes in at the cursor
// and replaces a selection; after that the cursor jumps to the end of the message.
void TFSendSMS::QuickMessage(int n)
{
    const QString text = FMsg[n]->text().mid(4);
    if (text.isEmpty())
        return;
    QTextCursor c = Memo1->textCursor();
    c.insertText(text);
    c.movePosition(QTextCursor::End);
    Memo1->setTextCursor(c);
}

bool TFSendSMS::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Memo1 && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // F5 gives Key_F5 - Key_F1 = 4, the label of the fifth message. The upper limit of F7
        // keeps the index within the seven labels.
        if (key >= Qt::Key_F1 && key <= Qt::Key_F7) {
            QuickMessage(key - Qt::Key_F1);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFSendSMS::Button1Click()
{
    TSmsFields f;
    f.phone = Edit1->text();
    f.text = Memo1->toPlainText();
    f.replyTo = replyTo->text();
    f.driver = _driver;
    f.book = _book;
    f.bday = _bday;
    // Only Sent closes the dialog. Without a phone number the focus goes to its box, and on other
    // results the dialog stays open with the message kept.
    switch (SendSmsAsked(f)) {
    case TSmsSendResult::Sent:
        accept();
        break;
    case TSmsSendResult::NoPhone:
        Edit1->setFocus();
        break;
    default:
        break;
    }
}

bool SendSmsDialog(int driver, const QString &phone, const QString &text, const QString &description, int book,
                   int bday)
{
    // Tested before the dialog is built, so nobody writes a message that could not be sent.
    if (!SMSConfigured) {
        ShowErrorMessage(QStringLiteral("Sending of SMS's from despatch requires an account to be set up for "
                                        "SMSing\r\rPlease contact your manager to setup an account with Calvane"));
        return false;
    }
    TFSendSMS form(FQivDespatch);
    form._book = book;
    form._bday = bday;
    form._driver = driver;
    // Set before exec, because FormShow looks at Edit1 to place the focus. The reply address
    // cleared below is filled by FormShow from ReadSmsReplyTo.
    form.Edit1->setText(phone);
    form.Memo1->setPlainText(text);
    form.SMSDescription->setText(description);
    form.replyTo->clear();
    return form.exec() == QDialog::Accepted;
}
