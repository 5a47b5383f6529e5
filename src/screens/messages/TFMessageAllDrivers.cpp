/*
 * Sends one typed text to the ticked drivers of a list, either as a single broadcast request or as
 * one SMS element per driver. FormShow sets up the quick messages and the company ticks first,
 * then ListDrivers filters the roster into rows whose ticks say who gets the text. Both send
 * methods build their request in the document of the shared link FQivP and judge the reply from
 * that same document, so they refuse to start while the link is busy. A send that is refused or
 * gets no answer leaves the dialog open with its text, so the operator can try again.
 */
#include "screens/messages/TFMessageAllDrivers.h"

#include "commands/DespatchRequest.h"
#include "core/ReplyJudgement.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "model/TDriverListHandler.h"
#include "model/TdriverDetails.h"
#include "platform/MessageDialog.h"
#include "screens/messages/DriverMessageMemo.h"
#include "screens/messages/MessagePlacement.h"
#include "shell/TFQivDespatch.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

TFMessageAllDrivers::TFMessageAllDrivers(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MessageAllDrivers"));
    setWindowTitle(QStringLiteral("Message All Drivers"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *outer = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    outer->addLayout(left, 2);
    left->addWidget(new QLabel(QStringLiteral("Send Message To Drivers"), this));
    auto *note = new QLabel(
        QStringLiteral("This will send a message to all drivers logged on this channel with handheld devices."), this);
    note->setWordWrap(true);
    left->addWidget(note);
    DriverList = new QListWidget(this);
    DriverList->setObjectName(QStringLiteral("DriverList"));
    left->addWidget(DriverList, 1);
    auto *selects = new QHBoxLayout;
    Button3 = new QPushButton(QStringLiteral("Deselect All"), this);
    Button5 = new QPushButton(QStringLiteral("Select All"), this);
    Button6 = new QPushButton(QStringLiteral("Reload Drivers"), this);
    // With auto-default on, a focused button would take Enter for itself; switched off here and
    // below, Enter stays with the one default button, Button1.
    for (QPushButton *b : {Button3, Button5, Button6}) {
        b->setAutoDefault(false);
        selects->addWidget(b);
    }
    left->addLayout(selects);

    auto *middle = new QVBoxLayout;
    outer->addLayout(middle, 2);
    DriverMessage = AddMessageMemo(
        this, middle, QStringLiteral("Message To Drivers\r\n(Control-Enter to force a new line)"), 240, 1);
    auto *buttons = new QHBoxLayout;
    Button4 = new QPushButton(QStringLiteral("&Send as SMS"), this);
    Button1 = new QPushButton(QStringLiteral("&Send"), this);
    Button2 = new QPushButton(QStringLiteral("&Cancel"), this);
    for (QPushButton *b : {Button4, Button1, Button2}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    Button1->setDefault(true);
    middle->addLayout(buttons);
    companyCaption = new QLabel(QStringLiteral("Limit to these Companies"), this);
    middle->addWidget(companyCaption);
    companyList = new QListWidget(this);
    companyList->setObjectName(QStringLiteral("companyList"));
    companyList->setMaximumHeight(90);
    middle->addWidget(companyList);

    auto *quick = new QVBoxLayout;
    outer->addLayout(quick, 1);
    FMsg = AddQuickMessages(this, quick);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { done(2); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
    connect(Button6, &QPushButton::clicked, this, [this] { ListDrivers(); });
    setFixedSize(875, 321);
}

// The device kind is read from marks inside the id, matched anywhere in it and with case counting.
// An empty id holds none of them, so that driver can be reached by SMS alone.
bool TFMessageAllDrivers::HasDevice(const TdriverDetails &d)
{
    const QString id = d.drmobid;
    return id.contains(QLatin1String("HH")) || id.contains(QLatin1String("TTH")) || id.contains(QLatin1String("BB"));
}

// The driver's number must stay first with a space after it, because Button1Click reads it back
// from the row up to the first space: "42 Smith" gives "42". left(11) cuts a long number but does
// not pad a short one.
QString TFMessageAllDrivers::RowText(const TdriverDetails &d, bool &ticked)
{
    const QString text = (QString(d.drno) + QLatin1Char(' ')).left(11) + QString(d.drname);
    const QString mobile = QString(d.drmobile).trimmed();
    QString suffix;
    ticked = false;
    // The device test comes before the logged-off test, so a logged-off driver without a device
    // shows as SMS ONLY. Just the drivers with a device who are not logged off start ticked.
    if (!HasDevice(d))
        suffix = QStringLiteral(" (SMS ONLY ") + mobile + QLatin1Char(')');
    else if (d.drloggedon == 4)
        suffix = QStringLiteral(" (logged off SMS ") + mobile + QLatin1Char(')');
    else
        ticked = true;
    // The number and name are cut to 51 characters before the suffix is added, so a long name
    // cannot push the mobile number out of the row.
    return text.left(51) + suffix;
}

// The company list has to be filled before ListDrivers runs, since that reads its ticks to decide
// which drivers to show.
void TFMessageAllDrivers::FormShow()
{
    ApplyTheme(this);
    // The preference texts are counted from 1 like the function keys, the labels from 0, hence
    // FMsg[n - 1].
    for (int n = 1; n <= 12; ++n)
        FMsg[n - 1]->setText(QuickMessageCaption(n, PrefBulkDriverMsg[n]));
    if (CompanyCount >= 2) {
        companyList->clear();
        // At most 16 companies are offered, all ticked at first, so the first fill leaves out no
        // driver of a listed company.
        for (int i = 0; i < std::min(CompanyCount, 16); ++i) {
            auto *item = new QListWidgetItem(CompanyNames[size_t(i)], companyList);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Checked);
        }
    } else {
        // With fewer than two companies there is nothing to filter by. The reload button goes too:
        // its use is to fill the list again after company ticks change, as a tick alone does not
        // do that.
        companyCaption->hide();
        companyList->hide();
        Button6->hide();
    }
    ListDrivers();
    DriverMessage->clear();
    DriverMessage->setFocus();
}

// Rebuilds the rows from the roster, so ticks the operator set by hand are lost and each row
// starts again with the tick RowText gives it. A driver must pass every test in the loop to be
// listed.
void TFMessageAllDrivers::ListDrivers()
{
    DriverList->clear();
    if (!DriverListHandler)
        return;
    const TDateTime today = ServerToday();
    const TDateTime y1950 = EncodeDate(1950, 1, 1);
    for (const auto &dp : DriverListHandler->driverList) {
        const TdriverDetails &d = *dp;
        // A finish date up to the start of 1950 counts as not set. Otherwise the driver is still
        // listed on his finishing day: a finish of 3 March drops him from 4 March on.
        if (d.drfinish > y1950 && today > DateOf(d.drfinish))
            continue;
        // A logged-off driver can be reached by SMS alone, so without SMS there is no way to send
        // to him.
        if (d.drloggedon == 4 && !SMSConfigured)
            continue;
        if (CompanyCount >= 2) {
            // item() gives null for an index outside the list, so a driver whose company has no
            // row here is left out, just like one whose company is unticked.
            const QListWidgetItem *c = companyList->item(GetCompanyIndex(d.drcompany));
            if (!c || c->checkState() != Qt::Checked)
                continue;
        }
        // Fewer than five characters is taken as no mobile number: "1234" drops a driver without a
        // device. One with a device stays listed whatever his number.
        if (!HasDevice(d) && QString(d.drmobile).size() < 5)
            continue;
        if (!all && !DriverListHandler->IsOnMyChannel(d.drNumber))
            continue;
        bool ticked = false;
        auto *item = new QListWidgetItem(RowText(d, ticked), DriverList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
        // The internal number travels with the row so that Button4Click can find the driver's
        // details again; the row text holds just the display number.
        item->setData(Qt::UserRole, d.drNumber);
    }
}

// Quick message keys are tried first. A key that is not one of them goes on to QDialog, which
// handles Escape and Enter.
void TFMessageAllDrivers::keyPressEvent(QKeyEvent *event)
{
    if (QuickMessageKey(event->key(), FMsg, DriverMessage)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}


// Puts all ticked drivers into one broadcast, each as a driver element beside the one shared text,
// and closes the dialog with 1 if the reply refuses nothing.
void TFMessageAllDrivers::Button1Click()
{
    // Nothing sent, or not taken by the server: said, and the dialog stays
    // open with the message, as for one driver.
    const QString failed = QStringLiteral("Message could not be sent to the drivers");
    TFQivP *link = FQivP;
    // InitXML below starts a new document in the shared link, which would destroy a request still
    // waiting for its reply.
    if (!link || link->busy) {
        ShowErrorMessage(RefusalText(failed, LinkBusyReason()));
        return;
    }
    link->InitXML(QStringLiteral("qiv"));
    // The request nests two elements of the same name; the text, the user and the drivers all
    // belong to the inner one.
    pugi::xml_node inner =
        link->xml.document_element().append_child("broadcastmessage").append_child("broadcastmessage");
    SetAttr(inner, "message", TextToAttr(DriverMessage->toPlainText()));
    SetAttr(inner, "username", TextToAttr(OperatorName));
    for (int i = 0; i < DriverList->count(); ++i) {
        const QListWidgetItem *item = DriverList->item(i);
        if (item->checkState() == Qt::Checked)
            SetAttr(inner.append_child("driver"), "drno", item->text().section(QLatin1Char(' '), 0, 0).trimmed());
    }
    // If the dialog is destroyed while the send is running, this pointer turns null, and after
    // that no member may be touched.
    QPointer<TFMessageAllDrivers> self(this);
    // Must be taken before the send: afterwards the link's document is read as the reply, and the
    // list of what was asked could no longer be made from it.
    const TSentSections sections = RequestSent(link->xml);
    const bool sent = SendForJudgement(*link, sections, QStringLiteral("zenkmobile"));
    if (!self)
        return;
    // Its own `broadcastmessage` section answers it; the window reads no
    // STATUS, so only a refusal there (or no reply) keeps it open.
    const bool answered = sent && link->xmlActive;
    const TReplyJudgement j = JudgeReply(sections, link->xml, answered, false, TReplyContract::RefusalOnly);
    if (!j) {
        // When a reply came, its own refusal is shown; without one the judgement has nothing to
        // quote, so the reason comes from the link.
        ShowErrorMessage(RefusalText(failed, answered ? j.reason : FailedRequestReason(link)));
        return;
    }
    done(1);
}

// Builds one sms element for each ticked driver and judges each answer by its position. Drivers
// who were accepted lose their tick, so a second click reaches just those who were refused.
void TFMessageAllDrivers::Button4Click()
{
    if (!SMSConfigured) {
        ShowErrorMessage(QStringLiteral("SMS Sending has not been configured on your system\rPlease contact Calvane "
                                        "to enable"));
        done(1);
        return;
    }
    const QString failed = QStringLiteral("SMS could not be sent to the drivers");
    TFQivP *link = FQivP;
    if (!link || link->busy) {
        ShowErrorMessage(RefusalText(failed, LinkBusyReason()));
        return;
    }
    link->InitXML(QStringLiteral("qiv"));
    const QString text = DriverMessage->toPlainText();
    QStringList drivers; // display numbers, one per `sms` element
    QList<int> rows;     // their rows in the list
    for (int i = 0; i < DriverList->count(); ++i) {
        const QListWidgetItem *item = DriverList->item(i);
        if (item->checkState() != Qt::Checked)
            continue;
        // The details are looked up afresh, so the phone number is the one the roster holds now. A
        // driver no longer found gets no element and no entry in drivers or rows, which keeps both
        // lists in step with the elements sent.
        const TdriverDetails *d =
            DriverListHandler ? DriverListHandler->GetDriverDetails(item->data(Qt::UserRole).toInt()) : nullptr;
        if (!d)
            continue;
        pugi::xml_node s = link->xml.document_element().append_child("sms");
        SetAttr(s, "phone", QString(d->drmobile));
        SetAttr(s, "text", text);
        SetAttr(s, "driver", QString(d->drno).trimmed());
        SetAttr(s, "optr", OperatorName.trimmed());
        drivers << QString(d->drno).trimmed();
        rows << i;
    }
    QPointer<TFMessageAllDrivers> self(this);
    const TSentSections sections = RequestSent(link->xml);
    const bool sent = SendForJudgement(*link, sections, QStringLiteral("despatch"));
    if (!self)
        return;
    // Without a reply nobody can be told apart, so all ticks stay and the next try goes to the
    // same drivers.
    if (!sent || !link->xmlActive) {
        ShowErrorMessage(RefusalText(failed, FailedRequestReason(link)));
        return;
    }
    // The n-th `sms` section answers the n-th driver. The window reads no
    // STATUS: a driver's message is not sent only when its section refuses it.
    const QList<TReplyJudgement> each =
        JudgeEachSection(sections, link->xml, true, false, TReplyContract::RefusalOnly);
    QStringList notSent;
    QString reason;
    for (qsizetype i = 0; i < drivers.size(); ++i) {
        // A driver with no judgement of his own counts as sent. Example: of three drivers the
        // second is refused; rows one and three are unticked, the message names the second, and
        // the dialog stays open with him still ticked.
        if (i >= each.size() || each[i].ok) {
            // Sent: unticked, so that sending again reaches only the others.
            if (QListWidgetItem *item = DriverList->item(rows[i]))
                item->setCheckState(Qt::Unchecked);
            continue;
        }
        // Several refusals share one message, which names every refused driver but gives the
        // reason of the first.
        if (notSent.isEmpty())
            reason = each[i].reason;
        notSent << drivers[i];
    }
    if (!notSent.isEmpty()) {
        ShowErrorMessage(RefusalText(QStringLiteral("SMS could not be sent to %1 %2")
                                         .arg(notSent.size() == 1 ? QStringLiteral("driver") : QStringLiteral("drivers"),
                                              notSent.join(QStringLiteral(", "))),
                                     reason));
        return;
    }
    done(1);
}

// The button's caption is its state and names what the next click does: "Deselect All" clears the
// ticks and turns into "Select All". A caption changed in the constructor must be changed here
// too.
void TFMessageAllDrivers::Button3Click()
{
    const bool select = Button3->text() != QLatin1String("Deselect All");
    Button3->setText(select ? QStringLiteral("Deselect All") : QStringLiteral("Select All"));
    for (int i = 0; i < DriverList->count(); ++i)
        DriverList->item(i)->setCheckState(select ? Qt::Checked : Qt::Unchecked);
}

// Also ticks the rows that RowText left unticked, the drivers without a device or logged off. The
// caption of Button3 is not touched, so its next click still does what it says.
void TFMessageAllDrivers::Button5Click()
{
    for (int i = 0; i < DriverList->count(); ++i)
        DriverList->item(i)->setCheckState(Qt::Checked);
    // Only "&Send as SMS" and "&Cancel" remain from here on.
    Button1->setEnabled(false);
}

// The channel choice must be set before FormShow, because the list is filled there and not again
// by exec().
void ShowMessageAllDrivers(QPoint at, bool all)
{
    TFMessageAllDrivers dialog(FQivDespatch);
    dialog.move(PlaceOnPrimaryAbove30(dialog.frameGeometry().size(), at, PrimaryScreenRect()));
    dialog.all = all;
    dialog.FormShow();
    dialog.exec();
}
