/*
 * Builds the input widgets shared by the new-manifest dialogs and turns what they hold into
 * values. The constructor parents the widgets to the dialog and wraps the two suburb boxes in
 * suburb fields; the Add methods then only place the finished widgets in a form. The codes come
 * from the suburb chosen in those fields, not from the typed text, so Acceptable closes the
 * pop-ups before a dialog reads them.
 */
#include "screens/manifest/ManifestHeaderFields.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Suburbs.h"
#include "platform/MessageDialog.h"
#include "screens/manifest/ManifestSuburbField.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

TManifestHeaderFields::TManifestHeaderFields(QDialog *dialog)
{
    ManifestName = new QLineEdit(dialog);
    DateTimePicker1 = new QDateEdit(dialog);
    DateTimePicker1->setCalendarPopup(true);
    const QDate today = ToQDate(Today());
    DateTimePicker1->setMinimumDate(today);
    DateTimePicker1->setMaximumDate(today.addDays(14));
    DateTimePicker1->setDate(today);
    companyLabel = new QLabel(QStringLiteral("Company :"), dialog);
    Company = new QComboBox(dialog);
    StartSuburb = new QLineEdit(dialog);
    FinishSuburb = new QLineEdit(dialog);

    const bool many = CompanyCount > 1;
    Company->setVisible(many);
    companyLabel->setVisible(many);
    if (many)
        for (int i = 0; i < CompanyCount && i < 16; ++i)
            Company->addItem(CompanyNames[size_t(i)]);
    // An empty combo has index -1, as on a site with one company; that counts as company 0.
    auto chosen = [this] { return std::max(0, Company->currentIndex()); };
    start = new TManifestSuburbField(StartSuburb, chosen, false);
    finish = new TManifestSuburbField(FinishSuburb, chosen, false);
    // Connected after the items are added, since the first addItem moves the index from -1 to 0
    // and would run CompanyChange.
    QObject::connect(Company, &QComboBox::currentIndexChanged, dialog, [this] { CompanyChange(); });
}

void TManifestHeaderFields::AddNameAndDate(QFormLayout *form) const
{
    form->addRow(QStringLiteral("Manifest Name :"), ManifestName);
    form->addRow(QStringLiteral("Manifest Date :"), DateTimePicker1);
}

void TManifestHeaderFields::AddCompanyAndSuburbs(QFormLayout *form) const
{
    form->addRow(companyLabel, Company);
    form->addRow(QStringLiteral("Manifest Start Suburb :"), StartSuburb);
    form->addRow(QStringLiteral("Manifest Finish Suburb :"), FinishSuburb);
}

void TManifestHeaderFields::CompanyChange()
{
    start->Clear();
    finish->Clear();
    FillSuburbList(std::max(0, Company->currentIndex()), false);
}

void TManifestHeaderFields::SuburbExit(bool isStart)
{
    (isStart ? start : finish)->Exit();
    // A finish that has text or a chosen suburb is left alone, so the user's own entry is not
    // overwritten.
    if (isStart && !StartSuburb->text().isEmpty() && FinishSuburb->text().isEmpty() && !finish->selected) {
        finish->Set(start->selected);
        FinishSuburb->setText(StartSuburb->text());
    }
}

bool TManifestHeaderFields::Acceptable()
{
    start->Close();
    finish->Close();
    if (ManifestName->text().trimmed().isEmpty()) {
        ManifestName->setFocus();
        ShowErrorMessage(QStringLiteral("You must specify a Manifest name"));
        return false;
    }
    return true;
}

int TManifestHeaderFields::Day() const { return DayNumber(FromQDateTime(DateTimePicker1->date().startOfDay())); }

int TManifestHeaderFields::StartCode() const { return start->selected ? start->selected->code : 0; }

int TManifestHeaderFields::FinishCode() const { return finish->selected ? finish->selected->code : 0; }
