/*
 * Asks the despatcher to accept or reject a driver's request and sends the decision with an
 * optional reply. AnswerAcceptRejectFor() sets the request text, places the dialog, sets the
 * driver and calls FormShow() before running it. Buttons and Escape go through Answer(), which
 * closes the dialog only once the message is sent, or at once when there is no driver. The caller
 * gets the `answer` field, not the dialog's own result code.
 */
#include "screens/messages/TFAcceptReject.h"

#include "commands/DriverMessage.h"
#include "commands/ScreenServices.h"
#include "core/Format.h"
#include "core/Globals.h"
#include "core/ReplyJudgement.h"
#include "core/Themes.h"
#include "frames/messages/TDriverQuery.h"
#include "model/TDriverListHandler.h"
#include "platform/MessageDialog.h"
#include "screens/messages/DriverMessageMemo.h"
#include "screens/messages/MessagePlacement.h"
#include "shell/TFQivDespatch.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

TFAcceptReject::TFAcceptReject(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AcceptReject"));
    setWindowTitle(QStringLiteral("Accept / Reject"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *outer = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    outer->addLayout(left);
    left->addWidget(new QLabel(QStringLiteral("Request From Driver"), this));
    left->addLayout(MakeDriverIdentity(this, DriverNumber, DriverName));
    left->addWidget(new QLabel(QStringLiteral("Quick Messages"), this));
    for (const char *t : {"F1: Thanks, have a good evening", "F2: Can't do it sorry ...", "F3: Head To ...",
                          "F4: Continue to ..."})
        left->addWidget(new QLabel(QString::fromLatin1(t), this));
    left->addStretch();
    auto *right = new QVBoxLayout;
    outer->addLayout(right, 1);
    right->addWidget(new QLabel(QStringLiteral("Driver Request :"), this));
    Label11 = new QLabel(this);
    Label11->setObjectName(QStringLiteral("Label11"));
    Label11->setWordWrap(true);
    right->addWidget(Label11);
    DriverMessage = AddMessageMemo(
        this, right, QStringLiteral("Message To Driver \r\n(Control-Enter to force a new line)"), 500, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    AcceptButton = new QPushButton(QStringLiteral("&Accept"), this);
    RejectButton = new QPushButton(QStringLiteral("&Reject"), this);
    for (QPushButton *b : {AcceptButton, RejectButton}) {
        // With auto-default off and no default button set, Enter in the reply box answers nothing,
        // so a half-written reply is not sent by accident.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    right->addLayout(buttons);
    connect(AcceptButton, &QPushButton::clicked, this, [this] { Answer(1); });
    connect(RejectButton, &QPushButton::clicked, this, [this] { Answer(2); });
    resize(560, 300);
}

QString TFAcceptReject::QuickReply(int n)
{
    switch (n) {
    case 1: return QStringLiteral("Thanks, have a good evening");
    case 2: return QStringLiteral("Can't do it sorry ... ");
    case 3: return QStringLiteral("Head to ... ");
    case 4: return QStringLiteral("Continue to ... ");
    default: return {};
    }
}

void TFAcceptReject::FormShow()
{
    ApplyTheme(this);
    if (DriverListHandler)
        DriverName->setText(DriverListHandler->GetDriverName(currentDriver));
    // Pads to four digits: driver 57 shows as 0057.
    DriverNumber->setText(Format("%.4d", currentDriver));
    DriverMessage->clear();
    DriverMessage->setFocus();
}

void TFAcceptReject::keyPressEvent(QKeyEvent *event)
{
    // These keys arrive here from the reply box because TDriverMessageMemo ignores them. A quick
    // reply replaces whatever was written before.
    const int n = FunctionKeyNumber(event->key());
    if (n >= 1 && n <= 4) {
        DriverMessage->SetTextAtEnd(QuickReply(n));
        DriverMessage->setFocus();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // Reject is the cancel button: Escape answers with it.
        Answer(2);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFAcceptReject::Answer(int result)
{
    // Driver -1 stands for no driver: nothing is sent and the dialog just closes with the answer.
    if (currentDriver != -1) {
        const QString text = (result == 1 ? QStringLiteral("!accept!") : QStringLiteral("!reject!")) +
                             DriverMessage->toPlainText();
        // The dialog can be destroyed while the send is running. The pointer then turns null, and
        // no member may be touched after that.
        QPointer<TFAcceptReject> self(this);
        QString why;
        const bool sent = DCSendMessage(currentDriver, text, OperatorName, nullptr, &why);
        if (!self)
            return;
        // After a refusal the dialog stays open with the reply intact and `answer` unchanged, so
        // the despatcher can try again.
        if (!sent) {
            ShowErrorMessage(RefusalText(QStringLiteral("Message could not be sent to the driver"), why));
            return;
        }
    }
    // Set only after a successful send, and before done() ends the exec() whose caller reads it.
    answer = result;
    done(result);
}

void TFAcceptReject::closeEvent(QCloseEvent *event)
{
    // The close box answers nothing.
    answer = 0;
    QDialog::closeEvent(event);
}

int AnswerAcceptRejectFor(int drno, QPoint pt, const QString &request)
{
    TFAcceptReject dialog(FQivDespatch);
    dialog.Label11->setText(request);
    // The request text decides the dialog's height, so it is sized after the text is set and
    // before the position is worked out from that size.
    dialog.adjustSize();
    dialog.move(PlaceAtMonitorEdge(dialog.frameGeometry().size(), pt, MonitorBounds()));
    dialog.currentDriver = drno;
    // Needs currentDriver already set, since it looks up the name and number from it.
    dialog.FormShow();
    dialog.exec();
    return dialog.answer;
}

int AnswerAcceptReject(const TDriverQuery &message, QPoint pt, const QString &request)
{
    return AnswerAcceptRejectFor(message.drno, pt, request);
}
