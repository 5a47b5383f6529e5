/*
 * Runs one dialog for both creating a manifest header and modifying an existing one, with isModify
 * telling the two apart. For a modification LoadForModify must fill the fields before exec;
 * afterwards Values overlays the fields on the header it is given, so whatever the dialog does not
 * edit is carried through. The chosen driver is held in selectedDriver rather than read from the
 * text box: LoadForModify sets it first and DriverExit replaces it whenever the driver field is
 * left.
 */
#include "screens/manifest/TFNewManifest.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Themes.h"
#include "model/TDriverListHandler.h"
#include "model/TdriverDetails.h"
#include "platform/MessageDialog.h"
#include "screens/common/TDialogFields.h"
#include "screens/manifest/ManifestSuburbField.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QApplication>

TFNewManifest::TFNewManifest(QWidget *parent) : QDialog(parent), TManifestHeaderFields(this)
{
    setObjectName(QStringLiteral("frmNewManifest"));
    setWindowTitle(QStringLiteral("New Manifest"));
    auto *form = new QFormLayout;
    Driver = new QLineEdit(this);
    lblDriver = new QLabel(this);
    lblWorked = new QLabel(this);
    // A label does not paint its own background by default; without this the red warning colour
    // set in DriverExit would not show.
    lblWorked->setAutoFillBackground(true);
    auto *driverRow = new QHBoxLayout;
    driverRow->addWidget(Driver);
    driverRow->addWidget(lblDriver);
    driverRow->addWidget(lblWorked);
    ChargeJobNumber = new QLineEdit(this);
    dontbill = new QCheckBox(QStringLiteral("Don't bill this manifest"), this);
    additionalInfo = new QPlainTextEdit(this);
    AddNameAndDate(form);
    form->addRow(QStringLiteral("Driver :"), driverRow);
    AddCompanyAndSuburbs(form);
    form->addRow(QStringLiteral("Charge Job Number :"), ChargeJobNumber);
    form->addRow(QString(), dontbill);
    form->addRow(QStringLiteral("Additional Info"), additionalInfo);
    OK = new QPushButton(QStringLiteral("OK"), this);
    Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OK);
    buttons->addWidget(Cancel);
    auto *root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addLayout(buttons);
    connect(OK, &QPushButton::clicked, this, &TFNewManifest::accept);
    connect(Cancel, &QPushButton::clicked, this, &TFNewManifest::reject);
    setTabOrder(ManifestName, DateTimePicker1);
    setTabOrder(DateTimePicker1, Driver);
    setTabOrder(Driver, Company);
    setTabOrder(Company, StartSuburb);
    setTabOrder(StartSuburb, FinishSuburb);
    // OK and Cancel come straight after the finish suburb, so the usual fields can be completed
    // from the keyboard without passing through the charge job, billing and info fields.
    setTabOrder(FinishSuburb, OK);
    setTabOrder(OK, Cancel);
    setTabOrder(Cancel, ChargeJobNumber);
    setTabOrder(ChargeJobNumber, dontbill);
    setTabOrder(dontbill, additionalInfo);

    auto *fields = new TDialogFields(this);
    fields->setCancelButton(Cancel);
    fields->setExit(Driver, [this] { DriverExit(); return true; });
    fields->setExit(StartSuburb, [this] { SuburbExit(true); return true; });
    fields->setExit(FinishSuburb, [this] { SuburbExit(false); return true; });
    ApplyTheme(this);
    ManifestName->setFocus();
}

void TFNewManifest::LoadForModify(const TManifestHeader &h)
{
    isModify = true;
    setWindowTitle(QStringLiteral("Modify Manifest"));
    ManifestName->setText(h.name);
    dontbill->setChecked(h.dontBill);
    // A charge job below 1 leaves the field blank, which Values reads as "keep the old number" for
    // a modification.
    if (h.chargeJob >= 1)
        ChargeJobNumber->setText(QString::number(h.chargeJob));
    // A header without a day number (0 or less) opens on today.
    const QDate date = ToQDate(DayNumberToDate(h.date > 0 ? h.date : DayNumber(Today())));
    // The range has to be widened before setDate, because the picker forces a date outside it to
    // the nearest limit. With a minimum of 10 March, a manifest of 3 March moves the minimum to 24
    // February.
    if (date < DateTimePicker1->minimumDate())
        DateTimePicker1->setMinimumDate(date.addDays(-7));
    // A manifest dated further ahead than the picker allows keeps its date.
    if (date > DateTimePicker1->maximumDate())
        DateTimePicker1->setMaximumDate(date);
    DateTimePicker1->setDate(date);
    // Signals are held back so that selecting the company here sets off no change handling; the
    // suburb list is filled explicitly below. The company of an existing manifest cannot be
    // changed, hence the disabling.
    Company->blockSignals(true);
    Company->setCurrentIndex(h.company);
    Company->blockSignals(false);
    Company->setEnabled(false);
    start->Set(h.startSuburb > 0 ? GetSuburb(h.company, h.startSuburb) : nullptr);
    finish->Set(h.finishSuburb > 0 ? GetSuburb(h.company, h.finishSuburb) : nullptr);
    FillSuburbList(std::max(0, h.company), true);
    // Set before the lookup, so a driver missing from the list is still returned by Values as long
    // as DriverExit has not run.
    selectedDriver = h.driver;
    additionalInfo->setPlainText(h.info);
    if (h.driver > 0 && DriverListHandler)
        if (TdriverDetails *d = DriverListHandler->GetDriverDetails(h.driver)) {
            Driver->setText(QString(d->drno));
            lblDriver->setText(d->drname);
            lblWorked->setText(QStringLiteral("Worked %1 days").arg(d->drDaysWorked));
        }
}

// Clears the previous driver first, so a number that fails validation leaves a blank field and
// selectedDriver at 0, meaning no driver.
void TFNewManifest::DriverExit()
{
    lblDriver->clear();
    lblWorked->clear();
    selectedDriver = 0;
    TdriverDetails *d = DriverListHandler ? DriverListHandler->ValidateDriverNumber(Driver->text().trimmed()) : nullptr;
    if (!d) {
        Driver->clear();
        return;
    }
    Driver->setText(d->despno);
    lblDriver->setText(d->drname);
    QPalette p = lblWorked->palette();
    // Five days worked still shows normally; six or more shows yellow on red.
    if (d->drDaysWorked > 5) {
        p.setColor(QPalette::Window, QColor(255, 0, 0));
        p.setColor(QPalette::WindowText, QColor(255, 255, 0));
    } else {
        // Goes back to the dialog's palette, since the label may still be red from the driver
        // entered before.
        p = palette();
    }
    lblWorked->setPalette(p);
    lblWorked->setText(QStringLiteral("Worked %1 days").arg(d->drDaysWorked));
    selectedDriver = d->drNumber;
}

void TFNewManifest::accept()
{
    if (Acceptable())
        QDialog::accept();
}

TManifestHeader TFNewManifest::Values(const TManifestHeader &was) const
{
    TManifestHeader h = was;
    h.name = ManifestName->text();
    h.date = Day();
    // A modification keeps the company already in the header.
    if (!isModify)
        h.company = CompanyCount > 1 ? Company->currentIndex() : -1; // one company: none named
    h.startSuburb = StartCode();
    h.finishSuburb = FinishCode();
    h.dontBill = dontbill->isChecked();
    h.driver = selectedDriver;
    h.info = additionalInfo->toPlainText();
    const QString charge = ChargeJobNumber->text().trimmed();
    // When modifying, a blank field leaves the stored charge job alone: 5120 stays 5120, and
    // typing 0 is what removes it. For a new manifest blank gives 0, and in both cases text that
    // is not a whole number gives 0.
    if (!isModify || !charge.isEmpty()) {
        bool ok = false;
        const int n = charge.toInt(&ok);
        h.chargeJob = ok ? n : 0;
    }
    return h;
}

bool ShowNewManifestDialog(TManifestHeader &out)
{
    TFNewManifest d(QApplication::activeWindow());
    if (d.exec() != QDialog::Accepted)
        return false;
    out = d.Values(TManifestHeader{});
    return true;
}

// The two int arguments are ignored. The header is both the starting point and the result, and it
// stays untouched when the dialog is cancelled.
bool ShowModifyManifestDialog(int, int, TManifestHeader &inOut)
{
    TFNewManifest d(QApplication::activeWindow());
    d.LoadForModify(inOut);
    if (d.exec() != QDialog::Accepted)
        return false;
    inOut = d.Values(inOut);
    return true;
}
