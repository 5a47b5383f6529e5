/*
 * Implements one dialog class that serves both permanents screens, with a constructor flag
 * deciding whether there is a numbers field and whether the day is limited. Each real showing
 * resets the inputs to today; the Generate button then confirms, builds one request from the
 * fields, sends it and reports the outcome before closing. The two show routines run the dialog
 * modally and are reached through hooks in ScreenServices, which have to be registered first.
 */
#include "screens/permanents/TFGeneratePermanents.h"

#include "commands/DespatchRequest.h"
#include "commands/ScreenServices.h"
#include "core/ReplyJudgement.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "platform/Clock.h"
#include "platform/MessageDialog.h"
#include "shell/TFQivDespatch.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

const char *const DayText =
    "This option will force the generation of a permanents for a specific day. Make sure you select the right date "
    "as this option can not be undone!\n\n";
const char *const NumbersText =
    "This option will force the generation of a permanent or multiple permanents for a specific day. When entering "
    "multiple permanent numbers separate them with commas.\n\nWARNING: It ignores any restrictions so if the "
    "permanent has been disabled or isn't normally scheduled for a day this will override it.";

// Follows the default locale, whereas the date field's own format follows UsaSettings.
QString ShortDate(const QDate &d) { return QLocale().toString(d, QLocale::ShortFormat); }

}  // namespace

TPermanentsDialog::TPermanentsDialog(bool withNumbers, QWidget *parent) : QDialog(parent), m_numbers(withNumbers)
{
    setObjectName(withNumbers ? QStringLiteral("FGeneratePermanent") : QStringLiteral("FGeneratePermanents"));
    setWindowTitle(withNumbers ? QStringLiteral("Generate a Permanent") : QStringLiteral("Generate Permanents"));
    auto *layout = new QVBoxLayout(this);
    Text = new QLabel(QString::fromLatin1(withNumbers ? NumbersText : DayText), this);
    Text->setObjectName(QStringLiteral("Text"));
    Text->setWordWrap(true);
    Text->setFixedWidth(380);
    layout->addWidget(Text);
    auto *form = new QFormLayout;
    // Without numbers the field is never created and its pointer stays null, so later code tests
    // m_numbers before touching it.
    if (withNumbers) {
        GenerateNumbers = new QLineEdit(this);
        GenerateNumbers->setObjectName(QStringLiteral("GenerateNumbers"));
        form->addRow(QStringLiteral("Permanent Numbers :"), GenerateNumbers);
    }
    GenerateDate = new QDateEdit(this);
    GenerateDate->setObjectName(QStringLiteral("GenerateDate"));
    GenerateDate->setCalendarPopup(true);
    GenerateDate->setDisplayFormat(UsaSettings ? QStringLiteral("MM/dd/yyyy") : QStringLiteral("dd/MM/yyyy"));
    form->addRow(QStringLiteral("Generate for Day :"), GenerateDate);
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button1 = new QPushButton(QStringLiteral("Generate"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    // Push buttons in a QDialog are auto-default unless told otherwise. Turning that off keeps
    // Enter in a field from pressing Generate by accident.
    Button1->setAutoDefault(false);
    Button2->setAutoDefault(false);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    layout->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, &TPermanentsDialog::GenerateClick);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    // The dialog keeps to the layout's size hint and cannot be resized. The text's fixed width of
    // 380 decides how it wraps and thereby the height.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    ApplyTheme(this);
}

void TPermanentsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A restore by the window system is no new showing; going on would reset the day and numbers
    // already entered.
    if (event->spontaneous())
        return;
    const QDate today = LocalNow().date();
    if (m_numbers) {
        GenerateNumbers->clear();
        GenerateDate->clearMinimumDate();
        GenerateDate->clearMaximumDate();
    } else {
        // Today and the 20 days after it can be chosen, 21 days in all: from 1 March up to 21
        // March.
        GenerateDate->setDateRange(today, today.addDays(20));
    }
    // Set after the range, so that the day is applied to the limits of this showing.
    GenerateDate->setDate(today);
}

QString TPermanentsDialog::Question() const
{
    if (m_numbers)
        return QStringLiteral("Are you sure you want to generate pemermanents\r") + GenerateNumbers->text()
               + QStringLiteral("for ") + ShortDate(GenerateDate->date());
    return QStringLiteral("Are you sure you want to generate permanents for ") + ShortDate(GenerateDate->date());
}

void TPermanentsDialog::GenerateClick()
{
    // Any answer but Yes returns before anything is sent and leaves the dialog open with its
    // fields intact.
    if (MessageDialog(MsgKind::Confirmation, Question(), MsgButtons::YesNo) != MsgResult::Yes)
        return;
    // Stays false when there is no FQivP object, so that case ends in the error message too.
    bool ok = false;
    QString reason;
    if (FQivP) {
        // The document has to be started first, because the request is appended to its root
        // element.
        FQivP->InitXML(QStringLiteral("qiv"));
        pugi::xml_node e = FQivP->xml.document_element().append_child("genpermanent");
        SetAttr(e, "from", OperatorName.trimmed());
        // The numbers go out as typed apart from outer spaces; commas and digits are not checked
        // here. The day dialog leaves the attribute out, which is how its request differs.
        if (m_numbers)
            SetAttr(e, "permanents", GenerateNumbers->text().trimmed());
        SetAttr(e, "date", DateToDayNumberAttr(FromQDate(GenerateDate->date())));
        // Generated unless the server refuses (its answer is not read for a
        // STATUS or a section).
        const TReplyJudgement j = SendAndJudge(*FQivP, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::RefusalOnly);
        // The verdict and its reason are kept for the messages below. An empty reason is replaced
        // there by the general no-reply text.
        ok = j.ok;
        reason = j.reason;
    }
    if (ok)
        ShowInformationMessage(
            QStringLiteral("Permenants have been generated and will be appearing\rin despatch shortely."));
    else
        ShowErrorMessage(QStringLiteral("Permanent jobs were not generated.\r")
                         + (reason.isEmpty() ? NoReplyReason() : reason));
    // Closes after a failure as well as after success, so another try means opening the dialog
    // again.
    accept();
}

void ShowGeneratePermanents()
{
    // The dialog lives on the stack for one showing. The result of exec is not needed, because
    // GenerateClick has already sent the request and told the user.
    TFGeneratePermanents d(FQivDespatch);
    d.exec();
}

void ShowGeneratePermanent()
{
    TFGeneratePermanent d(FQivDespatch);
    d.exec();
}

void RegisterPermanentsScreens()
{
    // Until this has run, the hooks do not lead to these dialogs.
    ScreenServices.onShowGeneratePermanents = ShowGeneratePermanents;
    ScreenServices.onShowGeneratePermanent = ShowGeneratePermanent;
}
