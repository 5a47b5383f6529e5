/*
 * Asks for an e-mail address and has the server send a job's details to it. EmailJobDetails looks
 * up the driver's address and the job's addresses, runs the dialog modally and, once it is
 * accepted, sends one "email" request with the command "send". The dialog only settles the
 * address: the despatch and driver buttons write theirs into the combo and click Send, so the
 * caller reads the combo whichever button was used. The combo is filled and PlaceAt called before
 * exec, because the position is applied when the dialog is shown.
 */
#include "screens/messaging/TFFrmJobDetailsEMail.h"

#include "core/ReplyJudgement.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "model/TDriverListHandler.h"
#include "model/TdriverDetails.h"
#include "platform/MessageDialog.h"
#include "screens/messaging/EmailRequest.h"
#include "screens/messaging/SmsMessage.h"
#include "shell/TFQivDespatch.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

// The address is trimmed so that one made only of blanks counts as empty, which is what showEvent
// tests before it offers the driver row and button.
TFFrmJobDetailsEMail::TFFrmJobDetailsEMail(const QString &driverAddress, QWidget *parent)
    : QDialog(parent), dremail(driverAddress.trimmed())
{
    setObjectName(QStringLiteral("FrmJobDetailsEMail"));
    setWindowTitle(QStringLiteral("E-Mail Job Details"));
    setModal(true);
    auto *grid = new QGridLayout(this);
    auto *l1 = new QLabel(QStringLiteral("E-Mail Address :"), this);
    l1->setObjectName(QStringLiteral("Label1"));
    email = new QComboBox(this);
    email->setObjectName(QStringLiteral("email"));
    email->setEditable(true);
    // Without NoInsert, Enter would add the typed text to the list, and the default completer
    // would turn a half-typed address into one of those offered.
    email->setInsertPolicy(QComboBox::NoInsert);
    email->setCompleter(nullptr);
    email->setMinimumWidth(220);
    grid->addWidget(l1, 0, 0);
    grid->addWidget(email, 0, 1, 1, 2);
    driverEMailLbl = new QLabel(QStringLiteral("Driver E-Mail :"), this);
    driverEMailLbl->setObjectName(QStringLiteral("driverEMailLbl"));
    driverEmail = new QLabel(this);
    driverEmail->setObjectName(QStringLiteral("driverEmail"));
    grid->addWidget(driverEMailLbl, 1, 0);
    grid->addWidget(driverEmail, 1, 1, 1, 2);
    Label2 = new QLabel(QStringLiteral("Despatch E-Mail :"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    despatchEmail = new QLabel(this);
    despatchEmail->setObjectName(QStringLiteral("despatchEmail"));
    grid->addWidget(Label2, 2, 0);
    grid->addWidget(despatchEmail, 2, 1, 1, 2);
    auto *buttons = new QHBoxLayout;
    despatchBtn = new QPushButton(QStringLiteral("&E-Mail Despatch"), this);
    despatchBtn->setObjectName(QStringLiteral("despatchBtn"));
    driverBtn = new QPushButton(QStringLiteral("&E-Mail Driver"), this);
    driverBtn->setObjectName(QStringLiteral("driverBtn"));
    Button1 = new QPushButton(QStringLiteral("&Send"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("&Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    // Buttons in a QDialog are auto-default, so the focused one would take over the Enter key;
    // with that off, Send stays the default.
    for (QPushButton *b : {despatchBtn, driverBtn, Button1, Button2}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    grid->addLayout(buttons, 3, 0, 1, 3);

    // The text has to be set before the click: click() accepts the dialog at once, and the caller
    // then takes whatever the combo holds.
    connect(despatchBtn, &QPushButton::clicked, this, [this] {
        email->setEditText(DespatchEmail);
        Button1->click();
    });
    connect(driverBtn, &QPushButton::clicked, this, [this] {
        email->setEditText(dremail);
        Button1->click();
    });
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    resize(348, 114);
    ApplyTheme(this);
}

// Only remembers the position. The height of the frame is needed to keep the dialog on the screen,
// so the move waits for showEvent.
void TFFrmJobDetailsEMail::PlaceAt(int x, int y)
{
    left_ = x;
    top_ = y;
    place_ = true;
}

void TFFrmJobDetailsEMail::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as restoring a minimised window, and
    // must not put the dialog back at its first position.
    if (event->spontaneous())
        return;
    const bool driver = !dremail.isEmpty();
    driverEMailLbl->setVisible(driver);
    driverEmail->setVisible(driver);
    driverBtn->setVisible(driver);
    driverEmail->setText(dremail);
    const bool despatch = !DespatchEmail.isEmpty();
    despatchEmail->setVisible(despatch);
    Label2->setVisible(despatch);
    despatchBtn->setVisible(despatch);
    despatchEmail->setText(DespatchEmail);
    if (place_) {
        QScreen *screen = QGuiApplication::screenAt(QPoint(left_, top_));
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        // bottom is one past the last pixel row, as QRect::bottom() is top + height - 1. On a
        // screen 1080 high at 0, a dialog 150 high asked for at 1000 would end at 1150, so it goes
        // to 1080 - 150 = 930. With no screen at all, bottom equals the dialog's own end and top_
        // is kept.
        const int bottom = screen ? screen->geometry().bottom() + 1 : top_ + frameGeometry().height();
        const int h = frameGeometry().height();
        move(left_, top_ + h > bottom ? bottom - h : top_);
    }
}

// Driver 0, or a driver without details in the list, leaves the address empty, and the dialog then
// hides its driver row and button.
void EmailJobDetails(int left, int top, int book, TDateTime bday, int driver)
{
    QString dremail;
    if (driver != 0 && DriverListHandler)
        if (TdriverDetails *dd = DriverListHandler->GetDriverDetails(driver))
            dremail = dd->dremail;
    QStringList addresses;
    QString why;
    // With the preference on, the query also names the operator and asks for "useremail"; the
    // other three kinds are asked for either way.
    const bool read = prefUserEmailInSendPOD
                          ? QueryEmailAddresses(book, bday, OperatorName.trimmed(),
                                                {"oemail", "aemail", "eemail", "useremail"}, addresses, &why)
                          : QueryEmailAddresses(book, bday, QString(), {"oemail", "aemail", "eemail"}, addresses, &why);
    // Not read is said; an address can still be typed.
    if (!read && !why.isEmpty())
        ShowErrorMessage(EmailAddressesUnreadText(why));
    TFFrmJobDetailsEMail form(dremail, FQivDespatch);
    form.email->addItems(addresses);
    form.PlaceAt(left, top);
    // Nothing is put into the request before this point, so a cancel leaves FQivP as it was after
    // the address query.
    if (form.exec() != QDialog::Accepted || !FQivP)
        return;
    FQivP->InitXML(QStringLiteral("qiv"));
    pugi::xml_node n = FQivP->xml.document_element().append_child("email");
    SetAttr(n, "command", "send");
    SetAttr(n, "book", IntToAttr(book));
    SetAttr(n, "bday", DateToDayNumberAttr(bday));
    SetAttr(n, "email", form.email->currentText().trimmed());
    // A refusal or no reply is said, with the reason; the answer's STATUS is
    // not read.
    const TReplyJudgement j = SendAndJudge(*FQivP, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::RefusalOnly);
    if (j)
        return;
    ShowErrorMessage(QStringLiteral("Failed to send e-mail\r") + j.reason);
}
