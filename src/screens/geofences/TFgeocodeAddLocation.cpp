/*
 * Edits one geofence record in a modal dialog and hands the result back through the caller's own
 * object. The constructor copies the record into the fields; accept checks the fields and writes
 * them back, so the record changes only when every check has passed. The dialog holds a reference,
 * so the record must outlive it; ShowLocation sees to this by running the dialog to its end before
 * it returns.
 */
#include "screens/geofences/TFgeocodeAddLocation.h"

#include "core/Themes.h"
#include "platform/MessageDialog.h"
#include "screens/common/TDialogFields.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFgeocodeAddLocation::TFgeocodeAddLocation(const QString &caption, TGeoFence &p, QWidget *parent)
    : QDialog(parent), m_p(p)
{
    setObjectName(QStringLiteral("FgeocodeAddLocation"));
    setWindowTitle(caption);
    auto *outer = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    const auto edit = [&](QLineEdit *&e, const char *name, const char *label, int max) {
        e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        if (max > 0)
            e->setMaxLength(max);
        form->addRow(QString::fromLatin1(label), e);
    };
    edit(Edit1, "Edit1", "Customer Code :", 8);
    edit(Edit2, "Edit2", "Description :", 0);
    edit(Radius, "Radius", "Radius :", 0);
    edit(email1, "email1", "Notification email 1 :", 80);
    edit(email2, "email2", "Notification email 2 :", 80);
    // textEdited fires for typing but not for setText, so this handler does not call itself.
    // setText moves the cursor to the end, so its place is put back; otherwise typing in the
    // middle of a code would jump.
    connect(Edit1, &QLineEdit::textEdited, this, [this](const QString &t) {
        const int at = Edit1->cursorPosition();
        Edit1->setText(t.toUpper());
        Edit1->setCursorPosition(at);
    });
    outer->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    OKButton->setAutoDefault(false);
    CancelButton->setAutoDefault(false);
    // accept is virtual, so OK runs the checks in the override below, while Cancel closes without
    // touching the record.
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    outer->addLayout(buttons);
    m_fields = new TDialogFields(this);
    m_fields->setCancelButton(CancelButton);
    resize(312, 245);
    // setText does not emit textEdited, so a stored code is put in upper case here.
    Edit1->setText(p.clno.toUpper());
    Edit2->setText(p.name);
    Radius->setText(QString::number(p.gradius));
    email1->setText(p.email1);
    email2->setText(p.email2);
    ApplyTheme(this);
}

void TFgeocodeAddLocation::accept()
{
    if (Edit1->text().trimmed().isEmpty()) {
        ShowErrorMessage(QStringLiteral("You must specifiy a customer code"));
        return;
    }
    if (Edit2->text().trimmed().isEmpty()) {
        ShowErrorMessage(QStringLiteral("You must specifiy a description of the point"));
        return;
    }
    bool ok = false;
    // The whole text must be a whole number above zero: 200 passes, while an empty field, 12.5, 0
    // and -5 are refused.
    const int radius = Radius->text().trimmed().toInt(&ok);
    if (!ok || radius <= 0) {
        ShowErrorMessage(QStringLiteral("You must specify a radius. 200 is a normal value"));
        return;
    }
    m_p.clno = Edit1->text().trimmed();
    m_p.name = Edit2->text().trimmed();
    m_p.gradius = radius;
    m_p.email1 = email1->text().trimmed();
    m_p.email2 = email2->text().trimmed();
    QDialog::accept();
}

namespace {

bool ShowLocation(const QString &caption, TGeoFence &p)
{
    TFgeocodeAddLocation d(caption, p, QApplication::activeWindow());
    return d.exec() == QDialog::Accepted;
}

} // namespace

bool ShowAddLocation(TGeoFence &p)
{
    return ShowLocation(QStringLiteral("Add Location"), p);
}

bool ShowModifyLocation(TGeoFence &p)
{
    return ShowLocation(QStringLiteral("Modify Location"), p);
}
