/*
 * Runs the modal dialog that asks how long a job is delayed and why, and can text the customer
 * before it closes. GetJobDelay opens it and reads minutes and reason back once it was accepted;
 * the job itself is not given the delay here. FormShow fills the boxes according to the PrefDJS
 * settings, then TakeSmsNumbers fetches the job's numbers. Changes to the delay or the template
 * run UpdateMessageText, which rebuilds the preview that SendClick later sends. The shared flag
 * `updating` silences these handlers while code, not the user, is changing the boxes.
 */
#include "screens/messaging/TFDelayJob.h"

#include "screens/common/MessageWildCards.h"

#include "core/DateHelpers.h"
#include "core/Preferences.h"
#include "core/Themes.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "model/TQivJob.h"
#include "model/TStop.h"
#include "platform/Beep.h"
#include "platform/DialogOpening.h"
#include "platform/MessageDialog.h"
#include "screens/common/TDialogFields.h"
#include "screens/jobtimes/TStopDetailsPanel.h"
#include "shell/TFQivDespatch.h"

#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace {

const QString DefaultTemplate = QStringLiteral(
    "Unfortunately, your delivery from {CUSTOMER} has been delayed by {DELAY}. We apologise for the inconvenience.");

QLabel *Caption(const QString &text, QWidget *parent, const char *name)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

QFrame *Box(QWidget *parent, const char *name)
{
    auto *f = new QFrame(parent);
    f->setObjectName(QLatin1String(name));
    f->setFrameShape(QFrame::StyledPanel);
    return f;
}

// The character counter: bold dark red from 161 characters; on a dark theme
// the red is lightened so that it stays readable. The colour follows every
// palette change (a theme switch), as the theme sets the label's palette.
class TCharCount : public QLabel
{
public:
    using QLabel::QLabel;
    void setAlert(bool on)
    {
        alert_ = on;
        QFont f = font();
        f.setBold(on);
        setFont(f);
        recolour();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        QLabel::changeEvent(event);
        // Calling setPalette in recolour raises another PaletteChange; without busy_ the two would
        // call each other endlessly.
        if (event->type() == QEvent::PaletteChange && !busy_)
            recolour();
    }

private:
    void recolour()
    {
        // The colours are judged by the parent's palette, since the label's own may still hold the
        // alert red from an earlier call.
        const QPalette around = parentWidget() ? parentWidget()->palette() : palette();
        QPalette p = palette();
        if (alert_)
            p.setColor(QPalette::WindowText, around.color(QPalette::Window).lightness() < 128 ? QColor(255, 176, 176)
                                                                                             : QColor(139, 0, 0));
        else
            p.setColor(QPalette::WindowText, around.color(QPalette::WindowText));
        busy_ = true;
        setPalette(p);
        busy_ = false;
    }

    bool alert_ = false;
    bool busy_ = false;
};

} // namespace

const std::vector<std::pair<QString, QString>> &TFDelayJob::WildCards()
{
    return MessageWildCards();
}

// Splits the minutes into hours and a remainder and leaves out a part that is zero: 135 gives "2
// hours 15 minutes", 60 gives "1 hour", 61 gives "1 hour 1 minute". Zero or a negative number
// gives empty text.
QString TFDelayJob::DelayText(int minutes)
{
    const int h = minutes / 60;
    const int m = minutes - 60 * h;
    QString t;
    if (h > 0)
        t = QString::number(h) + (h == 1 ? QStringLiteral(" hour") : QStringLiteral(" hours"));
    if (m > 0) {
        if (h > 0)
            t += QLatin1Char(' ');
        t += QString::number(m) + (m == 1 ? QStringLiteral(" minute") : QStringLiteral(" minutes"));
    }
    return t;
}

// Turns the configured list into sorted numbers. An entry that is no whole number counts as 0
// instead of being dropped, so "30", "x", "15" gives 0, 15, 30; duplicates stay.
std::vector<int> TFDelayJob::DelayMinutes(const QStringList &entries)
{
    std::vector<int> out;
    for (const QString &e : entries) {
        bool ok = false;
        const int n = e.trimmed().toInt(&ok);
        out.push_back(ok ? n : 0);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Builds three columns: the job panel, the delay and SMS boxes, and the wildcard buttons. Values
// are left to FormShow; the signals are connected last, so that building the widgets does not set
// off the handlers. The job pointer is kept without a null check, so callers must pass a valid job
// that outlives the dialog.
TFDelayJob::TFDelayJob(TQivJob *job, QWidget *parent) : QDialog(parent), j(job)
{
    setObjectName(QStringLiteral("FDelayJob"));
    setWindowTitle(QStringLiteral("Delay Job"));
    setModal(true);
    QFont bold = font();
    bold.setBold(true);

    auto *outer = new QHBoxLayout(this);
    TStopDetailsPanel::Layout panelLayout;
    Panel = new TStopDetailsPanel(panelLayout, this);
    outer->addWidget(Panel);

    auto *middle = new QVBoxLayout;
    QFrame *delayBox = Box(this, "DelayDetails");
    auto *dg = new QGridLayout(delayBox);
    QLabel *delayTitle = Caption(QStringLiteral("Delay Details"), delayBox, "DelayTitle");
    delayTitle->setFont(bold);
    dg->addWidget(delayTitle, 0, 0, 1, 4);
    Label5 = Caption(QStringLiteral("Minutes to add to ETA :"), delayBox, "Label5");
    DelayTime = new QSpinBox(delayBox);
    DelayTime->setObjectName(QStringLiteral("DelayTime"));
    // The spin box's default range of 0 to 99 would cut off longer delays; this one also admits
    // negative minutes.
    DelayTime->setRange(INT_MIN / 2, INT_MAX / 2);
    DelayTime->setSingleStep(5);
    delayTimeCombo = new QComboBox(delayBox);
    delayTimeCombo->setObjectName(QStringLiteral("delayTimeCombo"));
    delayTimeCombo->setMinimumWidth(150);
    dg->addWidget(Label5, 1, 0);
    dg->addWidget(DelayTime, 1, 1);
    dg->addWidget(delayTimeCombo, 1, 2);
    dg->addWidget(Caption(QStringLiteral("Delay Reason"), delayBox, "ReasonCaption"), 2, 0);
    Reason = new QLineEdit(delayBox);
    Reason->setObjectName(QStringLiteral("Reason"));
    ReasonsCombo = new QComboBox(delayBox);
    ReasonsCombo->setObjectName(QStringLiteral("ReasonsCombo"));
    ReasonsCombo->setMinimumWidth(180);
    dg->addWidget(Reason, 2, 1, 1, 2);
    // Shares its grid cell with Reason; FormShow shows one of the two and hides the other.
    dg->addWidget(ReasonsCombo, 2, 1, 1, 2);
    AddDelayOnly = new QPushButton(QStringLiteral("Add Delay Only"), delayBox);
    AddDelayOnly->setObjectName(QStringLiteral("AddDelayOnly"));
    CancelDelay = new QPushButton(QStringLiteral("&Cancel"), delayBox);
    CancelDelay->setObjectName(QStringLiteral("CancelDelay"));
    auto *db = new QHBoxLayout;
    db->addStretch(1);
    db->addWidget(AddDelayOnly);
    db->addWidget(CancelDelay);
    dg->addLayout(db, 4, 0, 1, 4);
    dg->setColumnStretch(3, 1);
    middle->addWidget(delayBox);

    QFrame *smsBox = Box(this, "SmsDetails");
    auto *sg = new QGridLayout(smsBox);
    sg->addWidget(Caption(QStringLiteral("SMS Phone Number "), smsBox, "Label1"), 0, 0);
    Edit1 = new QLineEdit(smsBox);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Combo1 = new QComboBox(smsBox);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    // The chosen number's entry shows whole: the dialog widens rather than cut it.
    Combo1->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    Combo1->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    Edit1->setMinimumWidth(130);
    sg->addWidget(Edit1, 0, 1);
    sg->addWidget(Combo1, 0, 2);
    sg->addWidget(Caption(QStringLiteral("SMS Reply To E-Mail Address"), smsBox, "Label12"), 1, 0);
    replyTo = new QLineEdit(smsBox);
    replyTo->setObjectName(QStringLiteral("replyTo"));
    sg->addWidget(replyTo, 1, 1, 1, 2);
    sg->addWidget(Caption(QStringLiteral("Message Format"), smsBox, "FormatCaption"), 2, 0, Qt::AlignTop);
    MessageFormat = new QPlainTextEdit(smsBox);
    MessageFormat->setObjectName(QStringLiteral("MessageFormat"));
    // Tab moves on to the next field instead of putting a tab character into the message.
    MessageFormat->setTabChangesFocus(true);
    sg->addWidget(MessageFormat, 2, 1, 1, 2);
    sg->addWidget(Caption(QStringLiteral("Message"), smsBox, "MessageCaption"), 3, 0, Qt::AlignTop);
    MessageText = new QPlainTextEdit(smsBox);
    MessageText->setObjectName(QStringLiteral("MessageText"));
    MessageText->setReadOnly(true);
    MessageText->setTabChangesFocus(true);
    sg->addWidget(MessageText, 3, 1, 1, 2);
    charcount = new TCharCount(QStringLiteral("0 Chars"), smsBox);
    charcount->setObjectName(QStringLiteral("charcount"));
    sg->addWidget(charcount, 4, 1);
    SendSMS = new QPushButton(QStringLiteral("Send SMS and Set Delay"), smsBox);
    SendSMS->setObjectName(QStringLiteral("SendSMS"));
    CancelSMS = new QPushButton(QStringLiteral("Cancel"), smsBox);
    CancelSMS->setObjectName(QStringLiteral("CancelSMS"));
    auto *sb = new QHBoxLayout;
    sb->addStretch(1);
    sb->addWidget(SendSMS);
    sb->addWidget(CancelSMS);
    sg->addLayout(sb, 5, 0, 1, 3);
    sg->setColumnStretch(1, 1);
    middle->addWidget(smsBox, 1);
    outer->addLayout(middle, 1);

    QFrame *cardBox = Box(this, "WildCards");
    auto *cg = new QGridLayout(cardBox);
    cg->setVerticalSpacing(1);
    QLabel *cardTitle = Caption(QStringLiteral("Message WildCards"), cardBox, "WildCardTitle");
    cardTitle->setFont(bold);
    cg->addWidget(cardTitle, 0, 0, 1, 2);
    int row = 1;
    for (const auto &[card, description] : WildCards()) {
        auto *b = new QPushButton(card, cardBox);
        b->setObjectName(QStringLiteral("WildCard") + QString::number(row));
        b->setFlat(true);
        // A button that took the focus on a click would take it from MessageFormat, and
        // WildCardClick inserts only while that box has it.
        b->setFocusPolicy(Qt::NoFocus);
        WildCardButtons.push_back(b);
        auto *d = new QLabel(description, cardBox);
        d->setObjectName(QStringLiteral("WildCardText") + QString::number(row));
        cg->addWidget(b, row, 0);
        cg->addWidget(d, row, 1);
        // A plain copy for the lambda: structured bindings cannot be captured before C++20, and
        // each button needs its own text after the loop has moved on.
        const QString caption = card;
        connect(b, &QPushButton::clicked, this, [this, caption] { WildCardClick(caption); });
        ++row;
    }
    cg->setRowStretch(row, 1);
    outer->addWidget(cardBox);

    fields = new TDialogFields(this);
    fields->setCancelButton(CancelDelay);

    connect(DelayTime, qOverload<int>(&QSpinBox::valueChanged), this, [this] { UpdateMessageText(); });
    connect(delayTimeCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { UpdateMessageText(); });
    connect(MessageFormat, &QPlainTextEdit::textChanged, this, [this] { UpdateMessageText(); });
    connect(Reason, &QLineEdit::textChanged, this, [this] { ExpandReasonText(); });
    // Only a choice by the user raises activated, not setCurrentIndex. The item's data is the bare
    // number, while its visible text also holds the description.
    connect(Combo1, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        if (i >= 0)
            Edit1->setText(Combo1->itemData(i).toString());
    });
    connect(AddDelayOnly, &QPushButton::clicked, this, &TFDelayJob::AddDelayClick);
    connect(SendSMS, &QPushButton::clicked, this, &TFDelayJob::SendClick);
    connect(CancelDelay, &QPushButton::clicked, this, &QDialog::reject);
    connect(CancelSMS, &QPushButton::clicked, this, &QDialog::reject);

    resize(904, 504);
    ApplyTheme(this);
}

void TFDelayJob::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window; filling the form again then would wipe what the user typed.
    if (!event->spontaneous())
        FormShow();
}

// Sets every input to its starting state, then begins the number lookup. The same PrefDJS settings
// that choose between list and free entry here are read again by Minutes, ReasonText and
// CurrentDelayText, so all of them must agree on which widget is in use.
void TFDelayJob::FormShow()
{
    fields->setEnabled(false);
    if (FQivDespatch)
        move(FQivDespatch->geometry().center() - rect().center());
    Panel->JobNumber->setText(QString::number(j->book));
    Panel->JobDate->setText(DateTextBlank(j->bday));
    // The panel shows the job's first stop; a job without stops leaves suburb and address as they
    // are.
    if (!j->Stops.empty()) {
        Panel->SuburbName->setText(j->Stops[0]->SSuburb);
        TStopDetailsPanel::SetAddress(Panel->AddressDetails, j->Stops[0]->SAddress);
    }
    // From here the handlers return at once, so the preview is not rebuilt from half-filled boxes.
    updating = true;
    if (PrefDJSTimeDropDown) {
        DelayTime->hide();
        delayTimeCombo->show();
        SetDelayTimeCombo();
        // An empty list selects nothing, which Minutes reads as 0.
        delayTimeCombo->setCurrentIndex(delayTimeCombo->count() > 0 ? 0 : -1);
        Label5->setText(QStringLiteral("Add to ETA :"));
        delayTimeCombo->setFocus();
    } else {
        delayTimeCombo->hide();
        DelayTime->show();
        DelayTime->setValue(5);
        Label5->setText(QStringLiteral("Minutes to add to ETA :"));
        DelayTime->setFocus();
        DelayTime->selectAll();
    }
    if (PrefDJSReasonDropDown) {
        Reason->hide();
        ReasonsCombo->show();
        ReasonsCombo->clear();
        ReasonsCombo->addItems(PrefDJSReasons);
        ReasonsCombo->setCurrentIndex(ReasonsCombo->count() > 0 ? 0 : -1);
    } else {
        ReasonsCombo->hide();
        Reason->show();
        Reason->clear();
    }
    replyTo->setText(ReadSmsReplyTo());
    Combo1->clear();
    Edit1->clear();
    MessageFormat->setPlainText(PrefDJSSMSDefault.isEmpty() ? DefaultTemplate : PrefDJSSMSDefault);
    MessageFormat->setReadOnly(PrefDJSLockSMSWording);
    updating = false;
    // One rebuild makes up for the changes that were held back above.
    UpdateMessageText();
    // Stays hidden until the lookup has found a number to offer.
    Combo1->hide();
    fields->setEnabled(true);
    // Comes last, as the lookup adds to Combo1 and looks at Edit1, both of which must be cleared
    // first.
    RunOpeningWork(this, [this] { TakeSmsNumbers(); });
}

void TFDelayJob::TakeSmsNumbers()
{
    // The dialog can be closed while the request waits for its reply, so a guarded pointer tells
    // whether it still exists before its members are used.
    QPointer<TFDelayJob> self(this);
    std::vector<TSmsNumber> numbers;
    QString why;
    const bool read = FetchSmsNumbers(j->book, DayNumber(j->bday), numbers, &why);
    // Closed meanwhile, the numbers are no longer wanted.
    if (!StillOpen(self))
        return;
    // Not read is said; the phone can still be typed.
    if (!read && !why.isEmpty())
        ShowErrorMessage(SmsNumbersUnreadText(why));
    // The error message waits for the user too, so the dialog is checked again before its widgets
    // are touched.
    if (!self)
        return;
    // Only numbers of type "job" are offered; those of the driver are passed over, as this message
    // is for the customer.
    for (const TSmsNumber &n : numbers)
        if (n.type.compare(QLatin1String("job"), Qt::CaseInsensitive) == 0)
            Combo1->addItem(n.desc + QLatin1Char(' ') + n.number, n.number);
    Combo1->setVisible(Combo1->count() > 0);
    // A phone the despatcher typed meanwhile stays.
    if (Combo1->count() > 0 && PrefDJSDefaultToFirstSMSNo && Edit1->text().isEmpty()) {
        // Selecting by code does not raise activated, so the phone box has to be filled here as
        // well.
        Combo1->setCurrentIndex(0);
        Edit1->setText(Combo1->itemData(0).toString());
    } else {
        // No number taken: the list must not show one the phone box does not hold.
        Combo1->setCurrentIndex(-1);
    }
}

void TFDelayJob::SetDelayTimeCombo()
{
    delayTimeCombo->clear();
    // Each entry shows the worded delay and carries the minutes as data: 90 appears as "1 hour 30
    // minutes", and Minutes reads back 90.
    for (int m : DelayMinutes(PrefDJSDelayTimes))
        delayTimeCombo->addItem(DelayText(m), m);
}

int TFDelayJob::Minutes() const
{
    if (PrefDJSTimeDropDown)
        return delayTimeCombo->currentIndex() >= 0 ? delayTimeCombo->currentData().toInt() : 0;
    return DelayTime->value();
}

QString TFDelayJob::ReasonText() const
{
    return PrefDJSReasonDropDown ? ReasonsCombo->currentText() : Reason->text();
}

// The wording that replaces {DELAY}. The list gives its entry as shown, such as "1 hour 30
// minutes"; the spin box gives the plain count, "90 minutes".
QString TFDelayJob::CurrentDelayText() const
{
    if (PrefDJSTimeDropDown)
        return delayTimeCombo->currentText();
    return DelayTime->text() + QStringLiteral(" minutes");
}

// Rebuilds the preview from the template every time instead of editing the old preview, so the
// placeholders are still there to be filled when the delay changes. The job fills in its wildcards
// first, then {DELAY} and {BRAND} are replaced here.
void TFDelayJob::UpdateMessageText()
{
    if (updating)
        return;
    QString text = j->GetJobSMSText(MessageFormat->toPlainText(), QString());
    text.replace(QStringLiteral("{DELAY}"), CurrentDelayText());
    // The brand is taken from the job's row in the list; with no handler or no such row this step
    // leaves {BRAND} in the text.
    if (JobListHandler)
        if (TListJob *row = JobListHandler->GetJob(j->book, DayNumber(j->bday)))
            text.replace(QStringLiteral("{BRAND}"), row->brand);
    MessageText->blockSignals(true);
    MessageText->setPlainText(text);
    MessageText->blockSignals(false);
    const int length = SmsLength(text);
    charcount->setText(QStringLiteral("%1 Chars").arg(length));
    // The cast holds because the constructor creates charcount as a TCharCount; the two places
    // must change together. The limit matches ConfirmSmsLength, so the counter turns red exactly
    // when sending will ask.
    static_cast<TCharCount *>(charcount)->setAlert(length > 160);
}

// Replaces wildcards in the reason as soon as they are complete: with 5 in the spin box, "Late by
// {DELAY}" turns into "Late by 5 minutes".
void TFDelayJob::ExpandReasonText()
{
    if (updating)
        return;
    QString text = j->GetJobSMSText(Reason->text(), QString());
    text.replace(QStringLiteral("{DELAY}"), CurrentDelayText());
    // setText moves the cursor to the end, so unchanged text is left alone and the user can go on
    // typing in the middle.
    if (text == Reason->text())
        return;
    // The new text raises textChanged again; the flag stops this handler from calling itself.
    updating = true;
    Reason->setText(text);
    updating = false;
}

void TFDelayJob::WildCardClick(const QString &caption)
{
    // The wildcard goes in at the cursor, so the template must hold the focus, and locked wording
    // takes no insertions at all.
    if (!MessageFormat->hasFocus() || PrefDJSLockSMSWording)
        return;
    MessageFormat->textCursor().insertText(caption);
    UpdateMessageText();
}

// Checks only the free-text box, and puts the focus there when it is empty; a reason picked from
// the list passes unchecked.
bool TFDelayJob::ReasonGiven()
{
    if (!PrefDJSReasonDropDown && Reason->text().isEmpty()) {
        Beep();
        Reason->setFocus();
        return false;
    }
    return true;
}

// Accepts without sending anything; GetJobDelay then reads the delay from the widgets.
void TFDelayJob::AddDelayClick()
{
    if (!fields->applyFocused() || !ReasonGiven())
        return;
    accept();
}

// Sends the preview, and accepts the dialog only when the message went out. After any other result
// it stays open with the input intact, so the user can correct it, try again or add the delay
// alone.
void TFDelayJob::SendClick()
{
    if (!fields->applyFocused() || !ReasonGiven())
        return;
    TSmsFields f;
    f.phone = Edit1->text();
    f.text = MessageText->toPlainText();
    f.replyTo = replyTo->text();
    f.book = j->book;
    f.bday = DayNumber(j->bday);
    // This message goes to the customer, so it carries the reply-to address; driver keeps its
    // default of 0.
    f.alwaysReplyTo = true;
    switch (SendSmsAsked(f)) {
    case TSmsSendResult::Sent:
        accept();
        break;
    case TSmsSendResult::NoPhone:
        Edit1->setFocus();
        break;
    // SendSmsAsked has already shown the failure, or the user declined the length question, so
    // nothing more is said.
    default:
        break;
    }
}

// Returns true for both ways of accepting, with or without a text message. On cancel or a null job
// it returns false and leaves minutes and reason untouched. The position arguments go unused, as
// FormShow centres the dialog on the main window.
bool GetJobDelay(int, int, TQivJob *job, int &minutes, QString &reason)
{
    if (!job)
        return false;
    TFDelayJob form(job, FQivDespatch);
    if (form.exec() != QDialog::Accepted)
        return false;
    // The form is a local object, so its widgets still hold their values after exec has returned.
    reason = form.ReasonText();
    minutes = form.Minutes();
    return true;
}
