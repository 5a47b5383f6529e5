/*
 * Edits one stop of the run sheet in place: the constructor builds the form and copies the stop's
 * values into it, and saving writes them back to the same stop once the postcode has passed. The
 * dialog borrows the pointer and does not own it, so the stop must live until the dialog closes. A
 * null stop gives an empty form that saves nowhere.
 */
#include "screens/runsheets/TFrsStopEdit.h"

#include "model/RunSheetRecords.h"
#include "platform/MessageDialog.h"
#include "core/Themes.h"
#include "screens/common/TDialogFields.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFrsStopEdit::TFrsStopEdit(TrsStop *s, QWidget *parent) : QDialog(parent), stop(s)
{
    setWindowTitle(QStringLiteral("Run Sheet Stop Edit"));
    auto *lay = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    seID = edit("seID");
    seID->setReadOnly(true);
    seName = edit("seName");
    seAdd1 = edit("seAdd1");
    seAdd2 = edit("seAdd2");
    seAdd3 = edit("seAdd3");
    seSub = edit("seSub");
    sePcode = edit("sePcode");
    form->addRow(QStringLiteral("Stop ID :"), seID);
    form->addRow(QStringLiteral("Stop Name :"), seName);
    form->addRow(QStringLiteral("Address:"), seAdd1);
    form->addRow(QString(), seAdd2);
    form->addRow(QString(), seAdd3);
    form->addRow(QStringLiteral("Suburb :"), seSub);
    form->addRow(QStringLiteral("Postcode :"), sePcode);
    lay->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    SLoadEdit = new QPushButton(QStringLiteral("Save"), this);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    // Without this, Enter in a text field would press one of the buttons, as QDialog does with
    // auto-default buttons.
    SLoadEdit->setAutoDefault(false);
    Button2->setAutoDefault(false);
    buttons->addWidget(SLoadEdit);
    buttons->addWidget(Button2);
    lay->addLayout(buttons);
    connect(SLoadEdit, &QPushButton::clicked, this, &TFrsStopEdit::SaveClick);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    fields = new TDialogFields(this);
    fields->setCancelButton(Button2);
    ApplyTheme(this);
    if (stop) {
        seID->setText(QString::number(stop->id));
        seName->setText(stop->name);
        seAdd1->setText(stop->address1);
        seAdd2->setText(stop->address2);
        seAdd3->setText(stop->address3);
        seSub->setText(stop->suburb);
        sePcode->setText(QString::number(stop->postcode));
    }
    seName->setFocus();
}

void TFrsStopEdit::SaveClick()
{
    // The postcode is checked first, so a refused one stores nothing.
    const QString pc = sePcode->text().trimmed();
    // Blank text is stored as 0, which the form shows as "0" the next time; " 3000 " is trimmed
    // and stored as 3000.
    int postcode = 0;
    if (!pc.isEmpty()) {
        bool ok = false;
        postcode = pc.toInt(&ok);
        if (!ok) {
            ShowErrorMessage(QStringLiteral("Postcode must be a whole number"));
            sePcode->setFocus();
            // Leaving without accept keeps the dialog open with the typed texts.
            return;
        }
    }
    if (stop) {
        stop->name = seName->text();
        stop->address1 = seAdd1->text();
        stop->address2 = seAdd2->text();
        stop->address3 = seAdd3->text();
        stop->suburb = seSub->text();
        stop->postcode = postcode;
    }
    accept();
}

void ShowRsStopEdit(TrsStop *stop)
{
    // exec blocks until the dialog closes. Nothing reports whether the stop changed, so a caller
    // has to redraw in either case.
    TFrsStopEdit dlg(stop);
    dlg.exec();
}
