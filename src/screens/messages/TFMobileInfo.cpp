/*
 * Shows a driver's contact details beside a status text and reports whether the window was
 * answered. ShowMobileInfo finds the driver through MobileInfoDriver, hands his details and the
 * text to the window, and calls FormShow before exec() because nothing else fills the fields. Both
 * buttons and Escape set the answered flag, while closing from the title bar does not.
 */
#include "screens/messages/TFMobileInfo.h"

#include "core/Themes.h"
#include "model/TDriverListHandler.h"
#include "model/TdriverDetails.h"
#include "shell/TFQivDespatch.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFMobileInfo::TFMobileInfo(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MobileInfo"));
    setWindowTitle(QStringLiteral("Mobile Information"));
    auto *outer = new QHBoxLayout(this);
    auto *left = new QGridLayout;
    outer->addLayout(left);
    left->addWidget(new QLabel(QStringLiteral("Driver Details"), this), 0, 0, 1, 2);
    // Adds one caption and value row. The label is passed as a reference to the member pointer, so
    // the call itself sets the member that FormShow writes to later.
    auto value = [&](int row, const char *caption, QLabel *&label, const char *name) {
        left->addWidget(new QLabel(QString::fromLatin1(caption), this), row, 0);
        label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(name));
        left->addWidget(label, row, 1);
    };
    value(1, "Driver Number :", DriverNumber, "DriverNumber");
    value(2, "Driver Name :", DriverName, "DriverName");
    left->addWidget(new QLabel(QStringLiteral("Driver Contact Info"), this), 3, 0, 1, 2);
    value(4, "Mobile :", DriverMobile, "DriverMobile");
    value(5, "Phone :", DriverPhone, "DriverPhone");
    value(6, "E-Mail :", DriverEmail, "DriverEmail");
    // The empty last row takes up the spare height, which keeps the detail rows together at the
    // top.
    left->setRowStretch(7, 1);
    auto *right = new QVBoxLayout;
    outer->addLayout(right, 1);
    right->addWidget(new QLabel(QStringLiteral("PDA Query Results"), this));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    right->addWidget(Memo1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    ClearInfo = new QPushButton(QStringLiteral("Clear Info"), this);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    ClearInfo->setDefault(true);
    buttons->addWidget(ClearInfo);
    buttons->addWidget(CancelButton);
    right->addLayout(buttons);
    // Both buttons give the same answer, so the caller cannot tell them apart.
    for (QPushButton *b : {ClearInfo, CancelButton})
        connect(b, &QPushButton::clicked, this, [this] {
            answered = true;
            done(1);
        });
    resize(600, 280);
}

// Copies the driver's details into the labels, so the window does not read dd again while it is
// open. Without a driver the labels stay blank and the status text is still shown.
void TFMobileInfo::FormShow()
{
    ApplyTheme(this);
    if (dd) {
        DriverNumber->setText(dd->despno);
        DriverName->setText(dd->drname);
        DriverMobile->setText(dd->drmobile);
        DriverPhone->setText(dd->drphone);
        DriverEmail->setText(dd->dremail);
    }
    Memo1->setPlainText(str);
}

// Left to QDialog, Escape would reject the dialog without setting the flag.
void TFMobileInfo::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Cancel is a button too: Escape answers like it.
        answered = true;
        done(1);
        return;
    }
    QDialog::keyPressEvent(event);
}

// Finds the driver by the first key that applies. A drno above 0 decides alone, even if it finds
// nobody. Otherwise the trimmed text is tried as a display number, then as an internal number: "
// 57 " not known as a display number is looked up as driver 57, while "12A" gives null.
const TdriverDetails *MobileInfoDriver(int drno, const QString &displayText)
{
    if (!DriverListHandler)
        return nullptr;
    if (drno > 0)
        return DriverListHandler->GetDriverDetails(drno);
    const QString text = displayText.trimmed();
    if (text.isEmpty())
        return nullptr;
    const int d = DriverListHandler->GetDriverNumber(text);
    if (d > 0)
        return DriverListHandler->GetDriverDetails(d);
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? DriverListHandler->GetDriverDetails(n) : nullptr;
}

// False can mean two things: no driver was found and no window appeared, or the window was closed
// without an answer.
bool ShowMobileInfo(int drno, const QString &displayText, const QString &status)
{
    const TdriverDetails *d = MobileInfoDriver(drno, displayText);
    if (!d)
        return false;
    TFMobileInfo window(FQivDespatch);
    window.dd = d;
    window.str = status;
    window.FormShow();
    window.exec();
    return window.answered;
}
