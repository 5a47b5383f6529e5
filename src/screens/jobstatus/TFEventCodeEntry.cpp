/*
 * Records an event code against one job or the jobs of a manifest. SetJob or SetManifest gives the
 * dialog its subject, then Prepare fetches the available codes and sorts them into lists by event
 * type; the entry points run exec only when it succeeds. Choosing a type fills the code box, and
 * choosing a code fills the descriptions and switches the dollar and reschedule fields. On OK,
 * accepted checks the entries, asks for confirmation and builds an element for each job to be
 * sent, and Send transmits them and reports refusals. The lists and the code box point into
 * events, which owns the codes.
 */
#include "screens/jobstatus/TFEventCodeEntry.h"

#include "core/ReplyJudgement.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Money.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "model/TListJob.h"
#include "model/TQivJob.h"
#include "model/TStop.h"
#include "platform/Clock.h"
#include "platform/MessageDialog.h"
#include "screens/common/TDialogFields.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <cmath>
#include <QApplication>

namespace {

constexpr int MemoLimit = 250;

const QString kNoRescheduleCodes =
    QStringLiteral("No reschedule event codes are available, Manifests can only have reschedule events applied");

QDate WorkstationToday()
{
    return LocalNow().date();
}

QString ShortDate(const QDate &d)
{
    return DateTextBlank(FromQDate(d));
}

// The day an event is recorded on: a completed job by the day of its booked
// time, any other by its job day.
int EventDay(TDateTime completed, TDateTime booked, int jobDay)
{
    // A completion time of 0 counts as not completed. The floor drops the time of day, so a booked
    // time of 45000.6 is taken as day 45000.
    return completed > 0 ? DayNumber(std::floor(booked)) : jobDay;
}

} // namespace

const QStringList &TFEventCodeEntry::EventTypes()
{
    // The order matters: ComboBox1Change chooses its list by index (1 pickup, 2 delivery, 3 POD),
    // and accepted treats index 0 as no choice.
    static const QStringList types{QStringLiteral("-- Unset --"), QStringLiteral("Pickup "),
                                   QStringLiteral("Delivery"), QStringLiteral("POD")};
    return types;
}

TFEventCodeEntry::TFEventCodeEntry(QWidget *parent)
    : TJobSideDialog(QStringLiteral("Event Code Entry"), QStringLiteral("Set Job Code"), TStopDetailsPanel::Layout{},
                     parent)
{
    setObjectName(QStringLiteral("FEventCodeEntry"));
    setModal(true);
    auto pick = [this](const QString &name) {
        auto *c = new QComboBox(this);
        c->setObjectName(name);
        c->setEditable(false);
        return c;
    };
    ComboBox1 = pick(QStringLiteral("ComboBox1"));
    ComboBox1->addItems(EventTypes());
    eventCode = pick(QStringLiteral("eventCode"));
    JobCodeDescription = pick(QStringLiteral("JobCodeDescription"));
    // Sizing by a minimum length of 26 characters keeps a long code or description from widening
    // the dialog.
    for (QComboBox *c : {eventCode, JobCodeDescription}) {
        c->setMinimumContentsLength(26);
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    }
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setTabChangesFocus(true);
    Memo1->setMinimumHeight(Memo1->fontMetrics().lineSpacing() * 3 + 8);
    Form->addRow(QStringLiteral("Event Type :"), ComboBox1);
    Form->addRow(QStringLiteral("Event Code :"), eventCode);
    Form->addRow(QStringLiteral("Description :"), JobCodeDescription);
    Form->addRow(Memo1);

    rescheduleOptions = new QGroupBox(QStringLiteral("Reschedule Options"), this);
    rescheduleOptions->setObjectName(QStringLiteral("rescheduleOptions"));
    auto *g = new QGridLayout(rescheduleOptions);
    rescheduleTeam = new QRadioButton(QStringLiteral("CX team or Kivra Reschedule"), rescheduleOptions);
    rescheduleTeam->setObjectName(QStringLiteral("rescheduleTeam"));
    rescheduleDate = new QRadioButton(QStringLiteral("Reschedule to:"), rescheduleOptions);
    rescheduleDate->setObjectName(QStringLiteral("rescheduleDate"));
    rescheduleTeam->setChecked(true);
    rescheduleTo = new QDateEdit(this);
    rescheduleTo->setObjectName(QStringLiteral("rescheduleTo"));
    rescheduleTo->setCalendarPopup(true);
    rescheduleTo->setDisplayFormat(UsaSettings ? QStringLiteral("M/dd/yyyy") : QStringLiteral("d/MM/yyyy"));
    rescheduleTo->setDate(WorkstationToday());
    g->addWidget(rescheduleTeam, 0, 0, 1, 2);
    g->addWidget(rescheduleDate, 1, 0);
    g->addWidget(rescheduleTo, 1, 1);
    RightSide->addWidget(rescheduleOptions);

    auto *valueRow = new QHBoxLayout;
    valueLabel = new QLabel(QStringLiteral("Dollar Value :"), this);
    valueLabel->setObjectName(QStringLiteral("valueLabel"));
    valueEntry = new QLineEdit(this);
    valueEntry->setObjectName(QStringLiteral("valueEntry"));
    valueRow->addWidget(valueLabel);
    valueRow->addWidget(valueEntry, 1);
    RightSide->addLayout(valueRow);
    valueLabel->hide();
    valueEntry->hide();

    // Without configured rebook codes the reschedule controls are hidden. Otherwise they are
    // visible but disabled until eventCodeChange meets a reschedule code.
    const bool reschedules = !RebookEventCodes.isEmpty();
    rescheduleOptions->setVisible(reschedules);
    rescheduleTo->setVisible(reschedules);
    rescheduleOptions->setEnabled(false);
    rescheduleTo->setEnabled(false);

    setTabOrder(ComboBox1, eventCode);
    setTabOrder(eventCode, JobCodeDescription);
    setTabOrder(JobCodeDescription, Memo1);
    setTabOrder(Memo1, valueEntry);
    setTabOrder(valueEntry, Button1);
    setTabOrder(Button1, Button2);

    // Connected after ComboBox1 has been filled, so adding its entries does not run the handler.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
    connect(eventCode, &QComboBox::currentIndexChanged, this, [this] { eventCodeChange(); });
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = Memo1->toPlainText();
        // Setting the text emits textChanged again, but the text is then at the limit and the
        // second pass does nothing. A paste that makes 253 characters keeps the first 250, and the
        // cursor goes to the end because replacing the text resets it.
        if (text.size() > MemoLimit) {
            Memo1->setPlainText(text.left(MemoLimit));
            Memo1->moveCursor(QTextCursor::End);
        }
    });
    Fields->setExit(valueEntry, [this] { return valueEntryExit(); });
    keepSize(489, 363);
    ApplyTheme(this);
}

TFEventCodeEntry::~TFEventCodeEntry() = default;

// The job is borrowed, not copied: Prepare and accepted both read it, so the caller must keep it
// alive while the dialog is open.
void TFEventCodeEntry::SetJob(TQivJob *job)
{
    manifest = false;
    lj = job;
}

void TFEventCodeEntry::SetManifest(const QString &name, const QList<TListJob *> &rows)
{
    manifest = true;
    manifestname = name;
    jobs.clear();
    // The rows are copied, so the dialog does not depend on the originals while it is open.
    // Walking from the back means rows 1, 2, 3 are stored, and later sent, as 3, 2, 1. The
    // pointers are dereferenced unchecked, so none may be null.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        auto copy = std::make_unique<TListJob>();
        copy->Assign(**it);
        jobs.push_back(std::move(copy));
    }
    // The first copy, which is the last row given, stands for the whole manifest when Prepare asks
    // for codes. An empty manifest leaves lj null, and Prepare then returns false.
    ownJob = jobs.empty() ? nullptr : jobs.front()->CreateQivJob();
    lj = ownJob.get();
}

bool TFEventCodeEntry::IsRescheduleCode(const TQivEvent *e) const
{
    if (!e)
        return false;
    // The configured code is trimmed before the comparison, so an entry with blanks around it
    // still matches.
    for (const QString &c : RebookEventCodes)
        if (c.trimmed() == e->code)
            return true;
    return false;
}

// Returns true once the codes have been read, even when none could be kept: the operator sees a
// message and the dialog still opens. It returns false without a job or when the request fails,
// and the entry points then do not open the dialog.
bool TFEventCodeEntry::Prepare()
{
    if (!lj)
        return false;
    Panel->clearValues();
    if (manifest) {
        // For a manifest the job fields are relabelled to hold the manifest's name and the number
        // of jobs, and the address part is hidden, since the jobs share no single stop.
        if (auto *t = Panel->findChild<QLabel *>(QStringLiteral("PanelTitle")))
            t->setText(QStringLiteral("Manifest Details"));
        if (auto *c = Panel->findChild<QLabel *>(QStringLiteral("JobNumberCaption")))
            c->setText(QStringLiteral("Manifest"));
        if (auto *c = Panel->findChild<QLabel *>(QStringLiteral("JobDateCaption")))
            c->setText(QStringLiteral("Job Count"));
        Panel->JobNumber->setText(manifestname);
        Panel->JobDate->setText(QString::number(jobs.size()));
        for (const char *name : {"StopHeading", "SuburbNameCaption", "SuburbName", "AddressDetailsCaption",
                                 "AddressDetails"})
            if (auto *l = Panel->findChild<QLabel *>(QLatin1String(name)))
                l->hide();
    } else {
        Panel->JobNumber->setText(QString::number(lj->book));
        Panel->JobDate->setText(DateTextBlank(lj->bday));
        if (!lj->Stops.empty()) {
            // The last stop is shown, so a job with three stops shows the third.
            const TStop &last = *lj->Stops[lj->Stops.size() - 1];
            Panel->SuburbName->setText(last.SSuburb);
            TStopDetailsPanel::SetAddress(Panel->AddressDetails, last.SAddress);
        }
    }

    // This local flag hides the member function of the same name within Prepare.
    bool accepted = false;
    if (FQivP) {
        FQivP->InitXML(QStringLiteral("qiv"));
        pugi::xml_node e = FQivP->xml.document_element().append_child("eventcode");
        SetAttr(e, "command", "available");
        SetAttrInt(e, "book", lj->book);
        SetAttrInt(e, "bday", DayNumber(lj->bday));
        if (FQivP->MessageQiv(QStringLiteral("despatch"), 1, 1, 60))
            accepted = ReadEventCodes(FQivP->xml.document_element(), events);
    }
    if (!accepted) {
        events.clear();
        ShowErrorMessage(QStringLiteral("Failed to get event codes for this job"));
        return false;
    }
    int kept = 0;
    for (const auto &e : events) {
        // A manifest takes reschedule codes alone, so the others are skipped before they are
        // sorted or counted.
        if (manifest && !IsRescheduleCode(e.get()))
            continue;
        // The event's "when" text selects the list, ignoring case; a code with an unknown text
        // goes into none and is not counted. The lists hold bare pointers into events, so events
        // must keep its contents while they are in use.
        std::vector<const TQivEvent *> *list = nullptr;
        const QString when = e->when;
        if (when.compare(QLatin1String("Delivery"), Qt::CaseInsensitive) == 0)
            list = &code_del;
        else if (when.compare(QLatin1String("Pickup"), Qt::CaseInsensitive) == 0)
            list = &code_pu;
        else if (when.compare(QLatin1String("Any Time"), Qt::CaseInsensitive) == 0)
            list = &code_any;
        else if (when.compare(QLatin1String("POD"), Qt::CaseInsensitive) == 0)
            list = &code_pod;
        if (list) {
            list->push_back(e.get());
            ++kept;
        }
    }
    if (kept == 0)
        ShowErrorMessage(manifest ? kNoRescheduleCodes
                                  : QStringLiteral("No event codes are available for this job"));
    else
        Memo1->clear();
    // The type box has not changed, so no signal would fill the code box; this call does. While
    // the type is still unset, it offers the "Any Time" codes.
    ComboBox1Change();
    return true;
}

void TFEventCodeEntry::ComboBox1Change()
{
    {
        // Blocking the signal keeps eventCodeChange from running on a half-reset form. That is why
        // the fields it normally resets are reset by hand below.
        const QSignalBlocker quiet(eventCode);
        eventCode->clear();
    }
    JobCodeDescription->clear();
    Memo1->clear();
    valueLabel->hide();
    valueEntry->hide();
    rescheduleOptions->setEnabled(false);
    rescheduleTo->setEnabled(false);
    const std::vector<const TQivEvent *> *list = nullptr;
    switch (ComboBox1->currentIndex()) {
    case 1: list = &code_pu; break;
    case 2: list = &code_del; break;
    case 3: list = &code_pod; break;
    default: break;
    }
    // The first item added to an empty combo box becomes current by itself. Signals stay blocked
    // to the end of the function, so neither that nor the reset to -1 passes for a choice by the
    // operator.
    const QSignalBlocker quiet(eventCode);
    if (list)
        for (const TQivEvent *e : *list)
            eventCode->addItem(e->ListName(), QVariant::fromValue(static_cast<const void *>(e)));
    // Codes for any time follow those of the chosen type, whatever the type is.
    for (const TQivEvent *e : code_any)
        eventCode->addItem(e->ListName(), QVariant::fromValue(static_cast<const void *>(e)));
    eventCode->setCurrentIndex(-1);
}

const TQivEvent *TFEventCodeEntry::chosenCode() const
{
    if (eventCode->currentIndex() < 0)
        return nullptr;
    // The items carry their event as a const void pointer, so it must be read back as that same
    // type before the cast.
    return static_cast<const TQivEvent *>(eventCode->currentData().value<const void *>());
}

void TFEventCodeEntry::eventCodeChange()
{
    const TQivEvent *e = chosenCode();
    JobCodeDescription->clear();
    if (e)
        JobCodeDescription->addItems(e->msg);
    // Adding items selects the first one. Clearing the selection makes the operator choose, which
    // accepted insists on when the code has descriptions.
    JobCodeDescription->setCurrentIndex(-1);
    Memo1->clear();
    const bool value = e && e->valueReq;
    valueLabel->setVisible(value);
    valueEntry->setVisible(value);
    valueEntry->clear();
    const bool reschedule = IsRescheduleCode(e);
    rescheduleOptions->setEnabled(reschedule);
    rescheduleTo->setEnabled(reschedule);
    // Each newly chosen reschedule code starts from the team option and today's date, so a date
    // picked for an earlier code is not carried over.
    if (reschedule) {
        rescheduleTeam->setChecked(true);
        rescheduleTo->setDate(WorkstationToday());
    }
}

bool TFEventCodeEntry::valueEntryExit()
{
    const QString text = valueEntry->text();
    // An empty box may be left, so the operator can move on and return; accepted makes the final
    // check.
    if (text.isEmpty())
        return true;
    const Money amount = MoneyTextToCurr(text);
    // A valid amount is rewritten in the standard money form. Anything not above zero is refused,
    // with the text selected for retyping.
    if (amount > Money(0)) {
        valueEntry->setText(MoneyText(amount));
        return true;
    }
    ShowErrorMessage(QStringLiteral("Please enter a valid dollar value"));
    valueEntry->selectAll();
    return false;
}

// Appends the "set" element for one job. The book, day and flags come from the caller and the rest
// from the event and the form, so the jobs of a manifest get the same code, message and value.
void TFEventCodeEntry::AddJobElement(pugi::xml_node root, int book, int bday, const TQivEvent &e, bool autocomplete,
                                     bool forManifest) const
{
    pugi::xml_node x = root.append_child("eventcode");
    SetAttr(x, "command", "set");
    SetAttrInt(x, "book", book);
    SetAttrInt(x, "bday", bday);
    SetAttr(x, "code", eventCode->currentText().trimmed());
    SetAttr(x, "name", e.name.trimmed());
    SetAttr(x, "autocomplete", autocomplete ? "True" : "False");
    const QString description = JobCodeDescription->currentIndex() >= 0 ? JobCodeDescription->currentText()
                                                                       : QString();
    const QString notes = Memo1->toPlainText();
    // Description "Damaged" with notes "left side" gives "Damaged - left side". If one of them is
    // empty the other is sent alone, without the dash.
    QString msg = description;
    if (!description.isEmpty() && !notes.isEmpty())
        msg = description + QStringLiteral(" - ") + notes;
    else if (description.isEmpty())
        msg = notes;
    SetAttr(x, "msg", msg.trimmed());
    // isVisibleTo tells whether the field would show with the dialog, so it is true for a code
    // that requires a value even if the dialog itself is not on screen. An amount of 12.5 is sent
    // as 12.50.
    if (valueEntry->isVisibleTo(const_cast<TFEventCodeEntry *>(this)))
        SetAttr(x, "value", QString::number(MoneyTextToCurr(valueEntry->text()).ToDouble(), 'f', 2));
    SetAttr(x, "optr", OperatorName.trimmed());
    if (IsRescheduleCode(&e)) {
        SetAttr(x, "reschedule", "true");
        // The team option sends no date. For 5 March 2024 the date option sends rescheduleDate as
        // 05/03/2024, and rdate as a day number for a manifest or as 2024-03-05 for a single job.
        if (rescheduleDate->isChecked()) {
            const QDate d = rescheduleTo->date();
            SetAttr(x, "rescheduleDate", d.toString(QStringLiteral("dd/MM/yyyy")));
            if (forManifest)
                SetAttrInt(x, "rdate", DayNumber(FromQDate(d)));
            else
                SetAttr(x, "rdate", d.toString(QStringLiteral("yyyy-MM-dd")));
        }
    }
}

bool TFEventCodeEntry::accepted()
{
    const TQivEvent *e = chosenCode();
    if (ComboBox1->currentIndex() <= 0) {
        ShowErrorMessage(QStringLiteral("You must select a type of event"));
        return false;
    }
    if (!e) {
        ShowErrorMessage(QStringLiteral("You must select an event code"));
        return false;
    }
    if (!e->msg.isEmpty() && JobCodeDescription->currentIndex() < 0) {
        ShowErrorMessage(QStringLiteral("You must select a description"));
        return false;
    }
    // Checked again here because valueEntryExit lets an empty box pass.
    if (valueEntry->isVisibleTo(this) && !(MoneyTextToCurr(valueEntry->text()) > Money(0))) {
        ShowErrorMessage(QStringLiteral("You must enter a valid dollar value"));
        valueEntry->setFocus();
        return false;
    }
    const QString cr(QLatin1Char('\r'));
    const bool reschedule = IsRescheduleCode(e);
    bool autocomplete = false;
    if (manifest) {
        // No question is asked at this point: Prepare kept reschedule codes alone for a manifest,
        // and those are confirmed further down.
        autocomplete = e->complete;
    } else if (!reschedule && e->complete) {
        // The wording turns on timeA: above 0 the job is allocated and will be completed,
        // otherwise it will be cancelled.
        QString q = lj->timeA > 0
                        ? QStringLiteral("Using this event code will complete the allocated job.\r\r"
                                         "Are you sure you want to proceed?")
                        : QStringLiteral("Using this event code will result in the cancellation of the job.\r\r"
                                         "Are you sure you want to proceed?");
        if (IsUvqCompany())
            q += cr + QStringLiteral("The CX Team will reschedule if applicable");
        if (!ConfirmYesNo(q)) {
            // Answering no closes the dialog, while the failed checks above leave it open for
            // correction.
            reject();
            return false;
        }
        autocomplete = true;
    }
    if (reschedule) {
        // A single job with a reschedule code skipped the question above, so its completing flag
        // is taken up here.
        if (e->complete)
            autocomplete = true;
        QString q;
        if (rescheduleTeam->isChecked()) {
            q = QStringLiteral("Using this event code will result in the cancellation of the job(s).");
            if (IsUvqCompany())
                q += cr + QStringLiteral("For Kivra clients, the customer will reschedule via Self Service. "
                                         "Otherwise, the CX team will contact the customer.");
            q += cr + QStringLiteral("Are you sure you want to proceed?");
        } else {
            // Today is accepted; yesterday is the first date refused.
            if (rescheduleTo->date() < WorkstationToday()) {
                ShowErrorMessage(QStringLiteral("Can not reshedule to a date in the past"));
                return false;
            }
            q = QStringLiteral("Using this event code will result in the cancellation of the job(s) to the "
                               "following date: ") +
                ShortDate(rescheduleTo->date()) + QStringLiteral(".") + cr +
                QStringLiteral("Are you sure you want to proceed?");
        }
        // Answering no here keeps the dialog open, so another date or code can be chosen.
        if (!ConfirmYesNo(q))
            return false;
    }

    // The request is built in a document of its own, so giving up halfway through a manifest
    // leaves the link's document untouched.
    pugi::xml_document request;
    pugi::xml_node root = request.append_child("qiv");
    if (!manifest) {
        // A pickup and a delivery make two stops and pass; a third stop makes the job multi-leg,
        // and it is turned away.
        if (reschedule && lj->Stops.size() > 2) {
            ShowWarningMessage(QStringLiteral("Cannot reschedule multi-leg jobs, please manually cancel and rebook "
                                              "if a reschedule is needed"));
            reject();
            return false;
        }
        AddJobElement(root, lj->book, EventDay(lj->timeC, lj->timeB, DayNumber(lj->bday)), *e, autocomplete, false);
    } else {
        for (const auto &row : jobs) {
            if (reschedule && row->stops.size() > 2) {
                const QString w = QStringLiteral("Cannot reschedule multi-leg jobs, job ") + QString::number(row->book) +
                                  QStringLiteral(" will not be rescheduled. Do you want to continue to reschedule "
                                                 "the manifest?");
                // Yes leaves this job out and goes on with the next. Any other answer drops the
                // whole request, including the elements already added, as nothing has been sent
                // yet.
                if (MessageDialog(MsgKind::Warning, w, MsgButtons::YesNo) == MsgResult::Yes)
                    continue;
                reject();
                return false;
            }
            AddJobElement(root, row->book, EventDay(row->time_c, row->time_b, row->bday), *e, autocomplete, true);
        }
    }
    return Send(request);
}

bool TFEventCodeEntry::Send(const pugi::xml_document &request)
{
    // The copy is kept before the link is tested, so m_sent holds the request even when it could
    // not be sent.
    m_sent.reset(request);
    if (!FQivP) {
        ShowErrorMessage(QStringLiteral("Failed to record the event code"));
        return false;
    }
    // A busy link refuses before the request is built over the document of
    // the request it waits on.
    if (FQivP->busy) {
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to record the event code"), LinkBusyReason()));
        return false;
    }
    FQivP->InitXML(QStringLiteral("qiv"));
    pugi::xml_node root = FQivP->xml.document_element();
    // A pugixml node belongs to its document, so the elements are copied into the link's document.
    for (pugi::xml_node n : request.document_element().children())
        root.append_copy(n);
    // The sections must be noted before sending, because the reply is read from the same document
    // afterwards.
    const TSentSections sent = RequestSent(FQivP->xml);
    if (!SendForJudgement(*FQivP, sent, QStringLiteral("despatch"))) {
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to record the event code"), FailedRequestReason(FQivP)));
        return false;
    }
    // Each job's answer, in the order the jobs were sent. Recorded unless
    // the server refuses it: the answer's STATUS is not read, and a job the
    // reply does not answer was recorded; a reply that is no XML recorded
    // none.
    QStringList refused;
    const QList<TReplyJudgement> each =
        JudgeEachSection(sent, FQivP->xml, FQivP->xmlActive, false, TReplyContract::RefusalOnly);
    // The judgements line up with the sent sections by index, which is how a refusal finds its job
    // number.
    for (qsizetype i = 0; i < each.size(); ++i)
        if (!each[i])
            refused << QStringLiteral("Job %1: %2").arg(sent.at(i).book).arg(each[i].reason);
    if (!refused.isEmpty())
        ShowErrorMessage(QStringLiteral("The event code was not recorded for:") + QLatin1Char('\r') +
                         refused.join(QLatin1Char('\r')));
    // True even when some jobs were refused: the request went through, and the message has named
    // those jobs.
    return true;
}

void EnterEventCode(TQivJob *job)
{
    if (!job)
        return;
    // Over the window it is opened from, as the other job dialogs.
    TFEventCodeEntry dialog(QApplication::activeWindow());
    dialog.SetJob(job);
    if (!dialog.Prepare())
        return;
    dialog.exec();
}

void EnterManifestEventCode(const QString &name, const QList<TListJob *> &jobs)
{
    // Tested before the dialog is built, since without reschedule codes Prepare would drop each
    // code the server offers for a manifest.
    if (RebookEventCodes.isEmpty()) {
        ShowErrorMessage(kNoRescheduleCodes);
        return;
    }
    if (jobs.isEmpty()) {
        ShowErrorMessage(QStringLiteral("No jobs found on manifest"));
        return;
    }
    TFEventCodeEntry dialog(QApplication::activeWindow());
    dialog.SetManifest(name, jobs);
    if (!dialog.Prepare())
        return;
    dialog.exec();
}
