#include "screens/manifest/TFNewAutoManifest.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Suburbs.h"
#include "core/Themes.h"
#include "platform/MessageDialog.h"
#include "screens/common/TDialogFields.h"
#include "screens/manifest/ManifestSuburbField.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QString WholeWeightText(const QString &typed)
{
    const QString t = typed.trimmed();
    if (t.isEmpty())
        return t;
    bool ok = false;
    const int n = t.toInt(&ok);
    return QString::number(ok ? n : 0);
}

TFNewAutoManifest::TFNewAutoManifest(int jobs, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmNewAutoManifest"));
    setWindowTitle(QStringLiteral("New Automatic Manifest"));
    auto *root = new QVBoxLayout(this);
    root->addWidget(new QLabel(QStringLiteral("Automatically create manifests for the currently showing jobs."), this));
    status = new QLabel(QStringLiteral("Are you sure you want to manifest %1 jobs?").arg(jobs), this);
    root->addWidget(status);
    auto *form = new QFormLayout;
    ManifestName = new QLineEdit(this);
    DateTimePicker1 = new QDateEdit(this);
    DateTimePicker1->setCalendarPopup(true);
    const QDate today = ToQDate(Today());
    DateTimePicker1->setMinimumDate(today);
    DateTimePicker1->setMaximumDate(today.addDays(14));
    DateTimePicker1->setDate(today);
    companyLabel = new QLabel(QStringLiteral("Company :"), this);
    Company = new QComboBox(this);
    StartSuburb = new QLineEdit(this);
    FinishSuburb = new QLineEdit(this);
    maxWeight = new QLineEdit(this);
    form->addRow(QStringLiteral("Manifest Name :"), ManifestName);
    form->addRow(QStringLiteral("Manifest Date :"), DateTimePicker1);
    form->addRow(companyLabel, Company);
    form->addRow(QStringLiteral("Manifest Start Suburb :"), StartSuburb);
    form->addRow(QStringLiteral("Manifest Finish Suburb :"), FinishSuburb);
    form->addRow(QStringLiteral("Max Weight :"), maxWeight);
    root->addLayout(form);
    OK = new QPushButton(QStringLiteral("OK"), this);
    Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OK);
    buttons->addWidget(Cancel);
    root->addLayout(buttons);
    connect(OK, &QPushButton::clicked, this, &TFNewAutoManifest::accept);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);

    const bool many = CompanyCount > 1;
    Company->setVisible(many);
    companyLabel->setVisible(many);
    if (many)
        for (int i = 0; i < CompanyCount && i < 16; ++i)
            Company->addItem(CompanyNames[size_t(i)]);
    auto company = [this] { return std::max(0, Company->currentIndex()); };
    start = new TManifestSuburbField(StartSuburb, company, false);
    finish = new TManifestSuburbField(FinishSuburb, company, false);
    connect(Company, &QComboBox::currentIndexChanged, this, [this] {
        start->Clear();
        finish->Clear();
        FillSuburbList(std::max(0, Company->currentIndex()), false);
    });
    m_fields = new TDialogFields(this);
    m_fields->setCancelButton(Cancel);
    m_fields->setExit(StartSuburb, [this] {
        start->Exit();
        if (!StartSuburb->text().isEmpty() && FinishSuburb->text().isEmpty() && !finish->selected) {
            finish->Set(start->selected);
            FinishSuburb->setText(StartSuburb->text());
        }
        return true;
    });
    m_fields->setExit(FinishSuburb, [this] { finish->Exit(); return true; });
    m_fields->setExit(maxWeight, [this] {
        maxWeight->setText(WholeWeightText(maxWeight->text()));
        return true;
    });
    ApplyTheme(this);
    ManifestName->setFocus();
}

void TFNewAutoManifest::accept()
{
    start->Close();
    finish->Close();
    if (ManifestName->text().trimmed().isEmpty()) {
        ManifestName->setFocus();
        ShowErrorMessage(QStringLiteral("You must specify a Manifest name"));
        return;
    }
    QDialog::accept();
}

TAutoManifest TFNewAutoManifest::Values() const
{
    TAutoManifest a;
    a.name = ManifestName->text();
    a.date = DayNumber(FromQDateTime(DateTimePicker1->date().startOfDay()));
    a.company = std::max(0, Company->currentIndex());
    a.startSuburb = start->selected ? start->selected->code : 0;
    a.finishSuburb = finish->selected ? finish->selected->code : 0;
    a.maxWeight = WholeWeightText(maxWeight->text()).toInt();
    return a;
}

bool ShowAutoManifestDialog(int jobs, TAutoManifest &out)
{
    TFNewAutoManifest d(jobs, QApplication::activeWindow());
    if (d.exec() != QDialog::Accepted)
        return false;
    out = d.Values();
    return true;
}
