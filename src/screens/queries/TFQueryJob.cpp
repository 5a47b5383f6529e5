/*
 * Lets the despatcher write a query about one job and send it, log it or forward it to the job's
 * driver. ShowQueryJob prepares the dialog in a fixed order: the phrases, a copy of the job, the
 * window's place, then the fields. Function keys add ready phrases to the memo, some of them
 * opening a second list of phrases. The three actions build a "query" request from the job's copy
 * and the memo, and close the dialog only when the server's answer is judged good. Sending and
 * messages can let other events run, so the actions check that the dialog still exists before
 * going on.
 */
#include "screens/queries/TFQueryJob.h"

#include "commands/DespatchRequest.h"
#include "commands/DriverMessage.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "frames/queries/QueryRequests.h"
#include "model/TDriverListHandler.h"
#include "model/TQivJob.h"
#include "model/TStop.h"
#include "platform/LoopWait.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"
#include "platform/WindowPlace.h"
#include "screens/common/ScreenPlacement.h"
#include "screens/common/TDialogFields.h"
#include "screens/queries/QueryReplyJudgement.h"
#include "shell/TFQivDespatch.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

// Counted in QString characters; the memo's textChanged handler cuts whatever goes beyond it.
constexpr int MemoLimit = 1020;

// The constructor reads the window's place here and SavePosition writes it, so both must use the
// same key.
QString QueryJobKey()
{
    return QStringLiteral("\\Software\\Calvane\\Despatch") + RegistrySuffix + QStringLiteral("\\QueryJob");
}

// The list is shared and constant, so several top phrases can point to one list and copying a
// phrase copies only the pointer.
std::shared_ptr<const QStringList> Phrases(std::initializer_list<const char *> texts)
{
    auto list = std::make_shared<QStringList>();
    for (const char *t : texts)
        list->append(QString::fromLatin1(t));
    return list;
}

} // namespace

// Built-in phrases give way, position by position, to the texts in LayoutQueries. With
// LayoutQueries holding an empty text and then "Call base", F1 keeps its built-in phrase, F2
// becomes "Call base" and F3 to F12 stay built in. Entries past the twelfth are ignored.
TQueryPhrases BuildQueryPhrases()
{
    const auto pickOrDrop = Phrases({"At pickup ", "At dropoff "});
    const TQueryPhrases builtIn = {
        {QStringLiteral("No one home, CAN leave safe "),
         Phrases({"Under door ", "At door ", "In meterbox ", "In letterbox ", "With neighbour ", "Other ",
                  "Can confirm address", "Can not confirm address"})},
        {QStringLiteral("No one home, can NOT leave safe "), nullptr},
        {QStringLiteral("Ref Name required "), pickOrDrop},
        {QStringLiteral("Desc of goods required "), nullptr},
        {QStringLiteral("WRONG/CONFIRM address "), pickOrDrop},
        {QStringLiteral("Know nothing, need more info "), pickOrDrop},
        {QStringLiteral("Please ring and inform cust, drv on their way "), Phrases({"# Minutes till driver arrives "})},
        {QStringLiteral("No Pickup "),
         Phrases({"Job has been cancelled ", "Not ready till ", "Need larger vehicle ", "Wrong way around "})},
        {QStringLiteral("Ring for run "), nullptr},
        {QStringLiteral("Give To "), nullptr},
        {QStringLiteral("Nothing to go "), nullptr},
        {QStringLiteral("Other "), nullptr},
    };
    TQueryPhrases out;
    for (size_t n = 0; n < builtIn.size(); ++n) {
        const QString site = n < LayoutQueries.size() ? LayoutQueries[n] : QString();
        // A replaced phrase also loses its second list, because the built-in follow-ups belong to
        // the built-in wording.
        out.push_back(site.isEmpty() ? builtIn[n] : TQueryPhrase{site, nullptr});
    }
    return out;
}

TFQueryJob::TFQueryJob(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Query Job"));
    setObjectName(QStringLiteral("FQueryJob"));
    resize(657, 259);

    auto *outer = new QVBoxLayout(this);
    auto *details = new QGridLayout;
    const auto label = [this](const char *name) {
        auto *l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    details->addWidget(new QLabel(QStringLiteral("Job :"), this), 0, 0);
    details->addWidget(JobNumber = label("JobNumber"), 0, 1);
    details->addWidget(JobDate = label("JobDate"), 0, 2);
    details->addWidget(new QLabel(QStringLiteral("Pickup :"), this), 1, 0);
    details->addWidget(SuburbName = label("SuburbName"), 1, 1);
    details->addWidget(AddressDetails = label("AddressDetails"), 1, 2);
    details->addWidget(new QLabel(QStringLiteral("Delivery :"), this), 2, 0);
    details->addWidget(DSuburbName = label("DSuburbName"), 2, 1);
    details->addWidget(DAddressDetails = label("DAddressDetails"), 2, 2);
    details->setColumnStretch(2, 1);
    outer->addLayout(details);

    auto *keys = new QGridLayout;
    const char *const names[12] = {"Label5",  "Label7",  "Label13", "Label14", "Label16", "Label17",
                                   "Label18", "Label19", "Label20", "Label21", "Label22", "Label23"};
    // The keys run down the columns: n from 0 to 5 (F1 to F6) fills the left one, 6 to 11 (F7 to
    // F12) the right. F8 has n = 7, so it stands in row 1, column 1.
    for (int n = 0; n < 12; ++n) {
        labels[size_t(n)] = label(names[n]);
        keys->addWidget(labels[size_t(n)], n % 6, n / 6);
    }
    outer->addLayout(keys);

    query = new QPlainTextEdit(this);
    query->setObjectName(QStringLiteral("query"));
    query->setFixedHeight(60);
    outer->addWidget(query);
    // Typing, pasting and AddPhrase all come through here. setPlainText raises textChanged again,
    // but the nested call finds exactly MemoLimit characters and stops. The cut is made at the
    // end, so an insertion in the middle of a full memo pushes out the last characters.
    connect(query, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = query->toPlainText();
        if (text.length() > MemoLimit) {
            query->setPlainText(text.left(MemoLimit));
            query->moveCursor(QTextCursor::End);
        }
    });

    auto *buttons = new QHBoxLayout;
    const auto button = [this, buttons](QPushButton *&b, const char *name, const char *caption) {
        b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        // Otherwise Enter pressed in the dialog could click a button and send an unfinished query.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    };
    button(Button1, "Button1", "&Send");
    button(Button3, "Button3", "&Just Log");
    button(Button4, "Button4", "&Forward");
    button(Button5, "Button5", "&Forward");
    button(Button2, "Button2", "&Cancel");
    outer->addLayout(buttons);

    m_fields = std::make_unique<TDialogFields>(this);
    m_fields->setCancelButton(Button2);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { ForwardClick(false); });
    connect(Button5, &QPushButton::clicked, this, [this] { ForwardClick(true); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    TRegistry reg(HKEY_CURRENT_USER);
    if (reg.OpenKey(QueryJobKey(), true)) {
        PutWindowAt(this, ReadWindowPlace(reg, WindowPlaceOf(this)));
    }
    ApplyTheme(this);
}

TFQueryJob::~TFQueryJob() = default;

// Works on its own copy, so the caller's row may change while the dialog is open. pstop and dstop
// point into that copy and must not outlive j. Only the first two stops are used; a job with fewer
// gives false, and the dialog must then not be shown.
bool TFQueryJob::SetJob(const TQivJob &job)
{
    j = std::make_unique<TQivJob>();
    j->Assign(job);
    if (j->Stops.size() < 2)
        return false;
    pstop = j->Stops[0].get();
    dstop = j->Stops[1].get();
    return true;
}

// A point on no screen falls back to the primary screen, and with no screen at all to a 1600 by
// 1000 area. The bottom 30 pixels are kept out of the area: on a 1920 by 1080 screen the window is
// fitted into 1920 by 1050.
void TFQueryJob::Place(int x, int y)
{
    QScreen *s = QApplication::screenAt(QPoint(x, y));
    if (!s)
        s = QApplication::primaryScreen();
    const QRect screen = s ? s->geometry() : QRect(0, 0, 1600, 1000);
    move(PulledInside(frameGeometry().size(), QPoint(x, y), screen.adjusted(0, 0, 0, -30)));
}

// Needs a successful SetJob first, since j is used without a check. A job with no driver (zero or
// less) has nobody to forward to, so both forward buttons are hidden.
void TFQueryJob::FormShow()
{
    ShowFunctionKeys(&queries);
    JobNumber->setText(QString::number(j->book));
    JobDate->setText(DateTextBlank(j->bday));
    SuburbName->setText(pstop ? pstop->SSuburb : QString());
    AddressDetails->setText(pstop ? pstop->SAddress : QString());
    DSuburbName->setText(dstop ? dstop->SSuburb : QString());
    DAddressDetails->setText(dstop ? dstop->SAddress : QString());
    query->clear();
    if (j->driver <= 0) {
        Button4->hide();
        Button5->hide();
    } else {
        const QString d = DriverListHandler ? DriverListHandler->GetDriverDisplayNumber(j->driver)
                                            : QString::number(j->driver);
        Button4->setText(QStringLiteral("Forward Drv %1").arg(d));
        Button5->setText(QStringLiteral("Fwd %1 and Close").arg(d));
    }
    query->setFocus();
}

// Keeps a pointer to the list, not a copy, so the list must live as long as it is shown. A null
// list only blanks the labels: showTop and showSecond stay as they were, and FunctionKey still
// answers to the last list.
void TFQueryJob::ShowFunctionKeys(const TQueryPhrases *list)
{
    if (!list) {
        for (QLabel *l : labels)
            l->clear();
        return;
    }
    showTop = list;
    showSecond.clear();
    for (size_t n = 0; n < labels.size(); ++n)
        labels[n]->setText(n < list->size() ? QStringLiteral("F%1: %2").arg(n + 1).arg((*list)[n].text) : QString());
}

// Clearing showTop is what tells FunctionKey that the second level is up. After F1 with the
// built-in phrases, F1 to F8 carry the follow-ups and F9 to F12 are blank.
void TFQueryJob::ShowFunctionKeys(const QStringList &list)
{
    showTop = nullptr;
    showSecond = list;
    for (size_t n = 0; n < labels.size(); ++n)
        labels[n]->setText(int(n) < list.size() ? QStringLiteral("F%1: %2").arg(n + 1).arg(list[int(n)]) : QString());
}

// Puts each phrase on a line of its own and leaves the cursor after it, so typing carries on from
// there. "Ref Name required " followed by "At pickup " gives two lines.
void TFQueryJob::AddPhrase(const QString &phrase)
{
    QString text = query->toPlainText();
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    query->setPlainText(text + phrase);
    query->moveCursor(QTextCursor::End);
}

// Takes the key's number from 1; numbers beyond the current list do nothing. A top phrase with
// follow-ups switches to them, while a phrase without any, or one from the second list, blanks the
// labels.
void TFQueryJob::FunctionKey(int n)
{
    const int count = showTop ? int(showTop->size()) : int(showSecond.size());
    if (n < 1 || n > 12 || count < n || (!showTop && showSecond.isEmpty()))
        return;
    // Set by the key's number, once the range check has passed; Button1Click then sends the
    // customer mark ahead of the query.
    if (n == 7)
        f7option = true;
    if (showTop) {
        const TQueryPhrase phrase = (*showTop)[size_t(n - 1)];
        AddPhrase(phrase.text);
        if (phrase.next)
            ShowFunctionKeys(*phrase.next);
        else
            ShowFunctionKeys(static_cast<const TQueryPhrases *>(nullptr));
    } else {
        AddPhrase(showSecond[n - 1]);
        ShowFunctionKeys(static_cast<const TQueryPhrases *>(nullptr));
    }
}

// The day of timeB when there is one, even if it is earlier than bday; otherwise bday's.
TDateTime TFQueryJob::SendDay() const
{
    return j->timeB > 0 ? DateOf(j->timeB) : DateOf(j->bday);
}

// The later of the two days. With bday on the 10th and timeB on the 9th, SendDay gives the 9th and
// LogDay the 10th; with timeB on the 11th both give the 11th.
TDateTime TFQueryJob::LogDay() const
{
    return j->timeB > 0 && DateOf(j->timeB) > DateOf(j->bday) ? DateOf(j->timeB) : DateOf(j->bday);
}

QString TFQueryJob::Memo() const
{
    return query->toPlainText();
}

// Sends up to two requests, in order: the customer mark if F7 was used, then the query. A refused
// mark stops the query too.
void TFQueryJob::Button1Click()
{
    QPointer<TFQueryJob> self(this);
    Button1->setEnabled(false);
    // The button is disabled first, so a second click already waiting is dropped here instead of
    // sending twice. These events may also destroy the dialog, hence the check after them.
    RunPendingEvents();
    if (!self)
        return;
    if (f7option) {
        // The late-jobs monitor's customer mark, on the job's own day.
        TDCRequest mark("version");
        mark.Add("version", "1.0").Add("id", QString());
        mark.Element("setmask").Add("book", j->book).Add("bday", DateToAttr(j->bday)).Add("command", "CUSTOMER");
        mark.Send(QStringLiteral("latejobs"), 10);
        if (!self)
            return;
        // Marked unless the server refuses it: the answer's STATUS, and
        // whether it answers at all, are not read.
        if (const TReplyJudgement marked = mark.Judge(TReplyContract::RefusalOnly); !marked) {
            ShowErrorMessage(RefusalText(QStringLiteral("The job was not marked as customer contacted; the query "
                                                        "was not sent."),
                                         marked.reason));
            // The text stays for another try, and as f7option is still set, the next Send makes
            // the mark again before the query.
            Button1->setEnabled(true);
            return;
        }
    }
    TDCRequest r("query", QStringLiteral("newquery"));
    r.Add("book", j->book).Add("bday", DateToYMDAttr(SendDay())).Add("status", 1);
    AddReplyTo(r);
    r.Add("fromoptr", OperatorName).Add("raised", 2).Add("destination", 1).Add("msg", Memo());
    SendAndClose(r, Button1);
}

// Unlike Send, this dates the query by LogDay and sends no customer mark, even after F7.
void TFQueryJob::Button3Click()
{
    QPointer<TFQueryJob> self(this);
    Button3->setEnabled(false);
    RunPendingEvents();
    if (!self)
        return;
    TDCRequest r("query", QStringLiteral("logquery"));
    r.Add("book", j->book).Add("bday", DateToYMDAttr(LogDay())).Add("status", 1).Add("fromoptr", OperatorName);
    AddReplyTo(r);
    r.Add("raised", 2).Add("destination", 3).Add("msg", Memo());
    SendAndClose(r, Button3);
}

// A reply names the operator who raised the earlier query and carries its id. A new query sends an
// empty tooptr and no id.
void TFQueryJob::AddReplyTo(TDCRequest &r) const
{
    r.Add("tooptr", replyQuery ? replyQuery->fromoptr.str() : QString());
    if (replyQuery)
        r.Add("id", replyQuery->id);
}

// The last step of Send and Just Log. The dialog may go away during the request or the failure
// message, so the button, which is its child, is touched only after both checks.
void TFQueryJob::SendAndClose(TDCRequest &r, QPushButton *button)
{
    QPointer<TFQueryJob> self(this);
    r.Send();
    if (!self)
        return;
    // The answer comes in a section `job` (one that came must say
    // "SUCCESS"); a refusal in the `query` section beside it is one too.
    const bool done = ReportQueryJudgement(JudgeQueryRequest(r));
    if (!self)
        return;
    button->setEnabled(true);
    // A refused query stays on the screen with its text, to send again.
    if (done)
        accept();
}

// Both forward buttons close the dialog on success; `close` changes only the status sent, 0 or 1.
// The driver goes in tooptr, so AddReplyTo is not used and no earlier query's id is sent.
void TFQueryJob::ForwardClick(bool close)
{
    QPointer<TFQueryJob> self(this);
    Button4->setEnabled(false);
    Button5->setEnabled(false);
    RunPendingEvents();
    if (!self)
        return;
    const QString day = DateToYMDAttr(LogDay());
    TDCRequest r("query", QStringLiteral("newquery"));
    r.Add("book", j->book).Add("bday", day).Add("status", close ? 0 : 1).Add("tooptr", j->driver)
        .Add("fromoptr", OperatorName).Add("raised", 2).Add("destination", 0).Add("msg", Memo());
    r.Send();
    if (!self)
        return;
    // Stays 0 when the query was refused or its answer has no number, and then no text goes to the
    // device.
    int id = 0;
    // The forward's answer is its `query` section, which carries the new
    // query's number.
    const bool done = ReportQueryJudgement(JudgeQueryRequest(r, "query"));
    if (done) {
        if (const pugi::xml_node s = r.Section("query"))
            id = GetAttrInt(s, "id");
    }
    if (!self)
        return;
    // The device's answer is matched by the query number in the prefix: a
    // text without one could never be matched, so it is not sent.
    if (id > 0) {
        QString why;
        // Job 412 and query 57 give "![412:day:57]" with the memo straight after it. The day here
        // is bday, not the LogDay used in the request. The memo is joined on after the arg calls,
        // so a "%1" typed in it is left alone.
        const bool texted = DCSendMessage(
            j->driver, QStringLiteral("![%1:%2:%3]").arg(j->book).arg(DateToYMDAttr(j->bday)).arg(id) + Memo(),
            OperatorName, nullptr, &why);
        if (!self)
            return;
        if (!texted) {
            // The query stands on the server; only the device's copy is missing.
            ShowErrorMessage(RefusalText(QStringLiteral("The query was forwarded, but its text was not sent to "
                                                        "driver %1's device.")
                                             .arg(j->driver),
                                         why));
            if (!self)
                return;
        }
    } else if (done) {
        // Forwarded, but with no number to match the device's answer by: the
        // despatcher is told the driver was not texted.
        ShowErrorMessage(RefusalText(QStringLiteral("The query was forwarded, but its text was not sent to "
                                                    "driver %1's device.")
                                         .arg(j->driver),
                                     QStringLiteral("the server's reply gave no query number")));
        if (!self)
            return;
    }
    // A failed text does not keep the dialog open: the query already stands on the server, and
    // forwarding again would ask for another new one.
    Button4->setEnabled(true);
    Button5->setEnabled(true);
    if (done)
        accept();
}

// Qt numbers the function keys in sequence, so F3 gives 3. Repeats from a held key are left out,
// so one press adds one phrase.
void TFQueryJob::keyReleaseEvent(QKeyEvent *event)
{
    const int n = event->key() - Qt::Key_F1 + 1;
    if (n >= 1 && n <= 12 && !event->isAutoRepeat()) {
        FunctionKey(n);
        event->accept();
        return;
    }
    QDialog::keyReleaseEvent(event);
}

void TFQueryJob::SavePosition()
{
    // The place is written once per dialog, however often this is called.
    if (m_saved)
        return;
    m_saved = true;
    TRegistry reg(HKEY_CURRENT_USER);
    if (reg.OpenKey(QueryJobKey(), true))
        WriteWindowPlace(reg, WindowPlaceOf(this));
}

// QDialog's accept and reject both end here, so the place is saved whether the query was sent or
// cancelled.
void TFQueryJob::done(int result)
{
    SavePosition();
    QDialog::done(result);
}

// `query` is the one being answered, or null for a new query. Only the pointer is kept, so it must
// stay valid until the dialog closes. Nothing opens without a job or for a job with fewer than two
// stops.
void ShowQueryJob(int x, int y, TQivJob *job, TQuery *query)
{
    if (!job)
        return;
    TFQueryJob dialog(FQivDespatch);
    dialog.replyQuery = query;
    dialog.queries = BuildQueryPhrases();
    dialog.ShowFunctionKeys(&dialog.queries);
    if (!dialog.SetJob(*job))
        return;
    dialog.Place(x, y);
    dialog.FormShow();
    dialog.exec();
}
