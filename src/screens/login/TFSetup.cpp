/*
 * Lets the user edit three connection settings that live both in global strings and in the
 * registry. Showing the dialog copies the globals into the edits; Ok writes the edits to the
 * registry and then back to the globals, while Cancel leaves both alone. ShowSetup runs the dialog
 * modally and publishes the open instance through a static pointer.
 */
#include "screens/login/TFSetup.h"

#include "core/Globals.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TFSetup *TFSetup::Current = nullptr;

TFSetup::TFSetup(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Setup"));
    setFixedSize(319, 176);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto label = [this](const QString &text, int y) {
        auto *l = new QLabel(text, this);
        l->setGeometry(16, y, 100, 21);
        return l;
    };
    Label1 = label(QStringLiteral("Server Address"), 16);
    Label2 = label(QStringLiteral("FIPM Port"), 48);
    Label3 = label(QStringLiteral("QivP Port"), 80);
    ServerAddress = new QLineEdit(this);
    ServerAddress->setGeometry(120, 16, 183, 23);
    FIPMPort = new QLineEdit(this);
    FIPMPort->setGeometry(120, 48, 80, 23);
    QivPPort = new QLineEdit(this);
    QivPPort->setGeometry(120, 80, 80, 23);
    Button1 = new QPushButton(QStringLiteral("&Ok"), this);
    Button1->setGeometry(120, 130, 85, 27);
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("&Cancel"), this);
    Button2->setGeometry(218, 130, 85, 27);
    Button2->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, [this] {
        Button1Click();
        accept();
    });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    // Key preview: Enter in an edit moves on as Tab does.
    for (QWidget *w : {static_cast<QWidget *>(ServerAddress), static_cast<QWidget *>(FIPMPort),
                       static_cast<QWidget *>(QivPPort)})
        w->installEventFilter(this);
}

void TFSetup::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFSetup::FormShow()
{
    // The leading :: is needed because the edit members have the same names as the global strings
    // and hide them inside the class.
    ServerAddress->setText(::ServerAddress);
    FIPMPort->setText(::FIPMPort);
    QivPPort->setText(::QivPPort);
}

bool TFSetup::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Returning true swallows the key, which would otherwise reach the dialog and press
            // the default Ok button while the user is still filling in the edits.
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The writes are chained with &&, so the first failure skips the rest, and the globals change only
// after all three have succeeded.
void TFSetup::Button1Click()
{
    TRegistry reg(RegistryRoot);
    // Nothing stored means nothing changes: the message comes whether the key
    // could not be opened or a value could not be written.
    const bool stored = reg.OpenKey(WorkstationKey(), true)
        && reg.WriteString(QStringLiteral("ServerAddress"), ServerAddress->text())
        && reg.WriteString(QStringLiteral("FIPMPort"), FIPMPort->text())
        && reg.WriteString(QStringLiteral("QivPPort"), QivPPort->text());
    // Done ahead of the test so that the key is closed on both paths, as the failure branch
    // returns early.
    reg.CloseKey();
    if (!stored) {
        ShowErrorMessage(QStringLiteral("Unable to save setup"));
        return;
    }
    ::ServerAddress = ServerAddress->text();
    ::FIPMPort = FIPMPort->text();
    ::QivPPort = QivPPort->text();
}

void ShowSetup()
{
    // The dialog lives on the stack, so Current has to go back to null before the function ends,
    // or it would dangle.
    TFSetup dialog;
    TFSetup::Current = &dialog;
    dialog.exec();
    TFSetup::Current = nullptr;
}
