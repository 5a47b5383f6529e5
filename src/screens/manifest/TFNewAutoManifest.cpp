/*
 * Runs a modal form and turns what was entered into a TAutoManifest. ShowAutoManifestDialog waits
 * for the dialog to close and reads Values only after an accepted OK. The name, date, company and
 * suburb fields come from the TManifestHeaderFields base, and the weight field is added here.
 * WholeWeightText serves both the weight field's exit handler and Values, so the figure shown
 * after leaving the field is the one returned.
 */
#include "screens/manifest/TFNewAutoManifest.h"

#include "core/Themes.h"
#include "screens/common/TDialogFields.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

QString WholeWeightText(const QString &typed)
{
    const QString t = typed.trimmed();
    if (t.isEmpty())
        return t;
    bool ok = false;
    // A number too big for an int also fails here and becomes 0. A sign is accepted, so "-5" stays
    // "-5", and "007" becomes "7".
    const int n = t.toInt(&ok);
    return QString::number(ok ? n : 0);
}

TFNewAutoManifest::TFNewAutoManifest(int jobs, QWidget *parent) : QDialog(parent), TManifestHeaderFields(this)
{
    setObjectName(QStringLiteral("frmNewAutoManifest"));
    setWindowTitle(QStringLiteral("New Automatic Manifest"));
    auto *root = new QVBoxLayout(this);
    root->addWidget(new QLabel(QStringLiteral("Automatically create manifests for the currently showing jobs."), this));
    status = new QLabel(QStringLiteral("Are you sure you want to manifest %1 jobs?").arg(jobs), this);
    root->addWidget(status);
    auto *form = new QFormLayout;
    maxWeight = new QLineEdit(this);
    AddNameAndDate(form);
    AddCompanyAndSuburbs(form);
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

    m_fields = new TDialogFields(this);
    m_fields->setCancelButton(Cancel);
    m_fields->setExit(StartSuburb, [this] { SuburbExit(true); return true; });
    m_fields->setExit(FinishSuburb, [this] { SuburbExit(false); return true; });
    m_fields->setExit(maxWeight, [this] {
        maxWeight->setText(WholeWeightText(maxWeight->text()));
        return true;
    });
    ApplyTheme(this);
    ManifestName->setFocus();
}

void TFNewAutoManifest::accept()
{
    if (Acceptable())
        QDialog::accept();
}

TAutoManifest TFNewAutoManifest::Values() const
{
    TAutoManifest a;
    a.name = ManifestName->text();
    a.date = Day();
    // The index is -1 when no company is selected; that is returned as 0.
    a.company = std::max(0, Company->currentIndex());
    a.startSuburb = StartCode();
    a.finishSuburb = FinishCode();
    // Cleaned again so the result does not depend on the exit handler having run. An empty field
    // gives 0, the same as a typed 0.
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
