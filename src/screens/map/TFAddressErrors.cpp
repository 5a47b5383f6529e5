/*
 * Shows the drivers flagged with an address error in a three-column list, filled once as the
 * dialog is built, so later changes to the roster do not appear in it.
 */
#include "screens/map/TFAddressErrors.h"

#include "core/Themes.h"
#include "model/TDriverListHandler.h"
#include "model/TdriverDetails.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TFAddressErrors::TFAddressErrors(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FAddressErrors"));
    setWindowTitle(QStringLiteral("Driver Address Errors"));
    auto *layout = new QVBoxLayout(this);
    ListView = new QTreeWidget(this);
    ListView->setObjectName(QStringLiteral("ListView"));
    ListView->setRootIsDecorated(false);
    ListView->setHeaderLabels({QStringLiteral("Driver Number"), QStringLiteral("Driver Name"), QStringLiteral("Address")});
    layout->addWidget(ListView);
    Close = new QPushButton(QStringLiteral("Close"), this);
    Close->setObjectName(QStringLiteral("Close"));
    connect(Close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(Close, 0, Qt::AlignRight);
    if (DriverListHandler)
        for (const auto &dd : DriverListHandler->driverList) {
            if (!dd->addressError)
                continue;
            // Trimmed only to test for blankness: a postcode of spaces adds nothing after the
            // address, while any other is appended as stored.
            const QString postcode = QString(dd->drpcode).trimmed();
            ListView->addTopLevelItem(new QTreeWidgetItem(
                {QString(dd->drno), QString(dd->drname),
                 postcode.isEmpty() ? dd->drAddress : dd->drAddress + QLatin1Char(' ') + QString(dd->drpcode)}));
        }
    for (int c = 0; c < 3; ++c)
        ListView->resizeColumnToContents(c);
    resize(560, 320);
    // Comes after the resize because rect() must have the new size: 560 by 320 has its centre at
    // (279, 159), so an owner centred on (800, 500) puts the corner at (521, 341).
    if (owner)
        move(owner->frameGeometry().center() - rect().center());
    ApplyTheme(this);
}
