/*
 * Shows a modal dialog in which a typed name or postcode drives a suburb pop-up, and the picked
 * suburb ends up in the stop. Each edit of the text goes to the pop-up search, whose current
 * suburb is kept in `selected`; choosing in the pop-up accepts the dialog at once. The stop stays
 * untouched until `done` receives Accepted, so Cancel discards whatever was selected.
 * `processExits` is off while code fills the edit itself, which keeps those changes from being
 * handled as typing.
 */
#include "screens/jobmodify/TFJobModSetSuburb.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Themes.h"
#include "model/TQivJob.h"
#include "model/TStop.h"
#include "screens/jobmodify/JobModEntries.h"
#include "screens/jobmodify/TFJobMod.h"
#include "screens/suburbs/TFSuburbSearch.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The parent owns the label. The constructor keeps the returned pointer only for labels that are
// changed after creation.
QLabel *SetSuburbLabel(QWidget *parent, const char *name, const QString &text, QRect r)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(r);
    return l;
}

} // namespace

TFJobModSetSuburb::TFJobModSetSuburb(TQivJob *job, TStop *stop, QWidget *parent)
    : TSuburbPickDialog(parent), stp(stop), j(job)
{
    setObjectName(QStringLiteral("FJobModSetSuburb"));
    setWindowTitle(QStringLiteral("Set Suburb"));
    setFixedSize(461, 173);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setGeometry(6, 6, 225, 161);
    SetSuburbLabel(panel, "Title1", QStringLiteral("Stop Information"), QRect(8, 4, 200, 18));
    SetSuburbLabel(panel, "Label1", QStringLiteral("Job Number :"), QRect(8, 24, 90, 18));
    JobNumber = SetSuburbLabel(panel, "JobNumber", QString(), QRect(100, 24, 118, 18));
    SetSuburbLabel(panel, "Label2", QStringLiteral("Job Date :"), QRect(8, 42, 90, 18));
    JobDate = SetSuburbLabel(panel, "JobDate", QString(), QRect(100, 42, 118, 18));
    SetSuburbLabel(panel, "Label3", QStringLiteral("Address Details"), QRect(8, 62, 200, 18));
    StopAddress = SetSuburbLabel(panel, "StopAddress", QString(), QRect(20, 82, 185, 72));
    StopAddress->setWordWrap(true);
    StopAddress->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    StopAddress->setProperty("elidesText", true);

    SetSuburbLabel(this, "Title2", QStringLiteral("Set Suburb"), QRect(242, 8, 200, 18));
    Label5 = SetSuburbLabel(this, "Label5", QStringLiteral("Suburb Name / Postcode"), QRect(242, 48, 210, 18));
    SuburbName = new QLineEdit(this);
    SuburbName->setObjectName(QStringLiteral("SuburbName"));
    SuburbName->setGeometry(242, 68, 210, 22);
    SuburbName->installEventFilter(this);
    Button1 = new QPushButton(QStringLiteral("&Ok"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(290, 138, 75, 25);
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("&Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(374, 138, 75, 25);
    // Without this, Cancel would become the default button while it has the focus, and Enter would
    // press it instead of Ok.
    Button2->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(SuburbName, &QLineEdit::textChanged, this, [this] { SuburbNameChange(); });
}

TFJobModSetSuburb::~TFJobModSetSuburb()
{
    ReleaseSearch();
}

// Only ASCII digits count: "2000" and "+2000" give true, while "+", "20a" and "2+0" give false and
// lead to a name search.
bool TFJobModSetSuburb::IsPostcodeText(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (int i = 0; i < text.length(); ++i) {
        const QChar c = text.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            continue;
        if (i == 0 && c == QLatin1Char('+') && text.length() > 1)
            continue;
        return false;
    }
    return true;
}

namespace {

// Whether `job` is the new booking of the open job-modify dialog: it has no
// number yet (it holds the booking's placeholder), and shows as the dialog
// shows it.
bool BookingBeingMade(const TQivJob *job)
{
    const auto *dialog = qobject_cast<const TFJobMod *>(FJobMod.data());
    return job && dialog && dialog->NewJob && dialog->session.myJob.get() == job;
}

} // namespace

void TFJobModSetSuburb::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The rest is set-up for the first show; running it again would overwrite the typed text and
    // drop the selection.
    if (!PlaceOnFirstShow())
        return;
    ApplyTheme(this);
    // Stays off until the end of the set-up, so filling in the stop's present suburb and moving
    // the focus start no search.
    processExits = false;
    // A null job shows number 0 and a blank date here, and the search below gets company 0.
    JobNumber->setText(BookingBeingMade(j) ? QStringLiteral("NEW JOB") : QString::number(j ? j->book : 0));
    JobDate->setText(j ? DateTextBlank(j->bday) : QString());
    StopAddress->setText(stp ? stp->SAddress : QString());
    selected.reset();
    if (UsaSettings)
        Label5->setText(QStringLiteral("Suburb Name/Zipcode"));
    SuburbName->setText(stp ? stp->SSuburb : QString());
    subsearch = new TFSuburbSearch(this);
    subsearch->InitSearch(j ? j->company : 0, true,
                          [this](QLineEdit *, const TSuburbPtr &s) { SuburbChosen(s); });
    SuburbName->setFocus();
    SuburbName->selectAll();
    processExits = true;
}

// Serves a return to the edit when no search exists. Unlike the set-up on first show, it runs the
// search at once on the text already there.
void TFJobModSetSuburb::MakeSearch()
{
    subsearch = new TFSuburbSearch(this);
    subsearch->RunSearch(SuburbName);
    subsearch->InitSearch(j ? j->company : 0, true,
                          [this](QLineEdit *, const TSuburbPtr &s) { SuburbChosen(s); });
}

void TFJobModSetSuburb::SuburbNameChange()
{
    if (!processExits || !subsearch)
        return;
    // The mode is chosen anew on every change, before the search runs, so going from "200" to
    // "200a" switches from postcode to name.
    if (IsPostcodeText(SuburbName->text()))
        subsearch->SetPostcodeSearch();
    else
        subsearch->SetNameSearch();
    subsearch->RunSearch(SuburbName);
    if (TSuburbPtr s = subsearch->currentSuburb())
        selected = s;
}

void TFJobModSetSuburb::SuburbNameExit()
{
    // A pop-up that is not visible contributes nothing: its current suburb is not taken over.
    if (!subsearch || !subsearch->isVisible())
        return;
    if (TSuburbPtr s = subsearch->currentSuburb())
        selected = s;
    ReleaseSearch();
}

void TFJobModSetSuburb::SuburbChosen(const TSuburbPtr &sub)
{
    if (!sub)
        return;
    // Writing the name fires textChanged; with the flag on, that would start a new search, which
    // could replace the suburb just chosen.
    processExits = false;
    SuburbName->setText(sub->name.str());
    selected = sub;
    processExits = true;
    // Leads to `done` with Accepted, which writes `selected` into the stop, so `selected` must be
    // set before this call.
    accept();
}

bool TFJobModSetSuburb::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == SuburbName) {
        switch (event->type()) {
        case QEvent::FocusIn:
            // Focus that arrives during set-up or while a search exists must not create a second
            // one.
            if (processExits && !subsearch)
                MakeSearch();
            break;
        case QEvent::FocusOut: {
            // The pop-up taking the focus (Down arrow) is not leaving the edit.
            QWidget *to = QApplication::focusWidget();
            if (!(subsearch && to && (to == subsearch || subsearch->isAncestorOf(to))))
                SuburbNameExit();
            break;
        }
        case QEvent::KeyPress:
            // Returning true consumes the key, so the edit does not handle it as well.
            if (DownIntoSearch(event))
                return true;
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Ok, Cancel and a choice in the pop-up all close through here. The current suburb of a visible
// pop-up is read before the search is released, so Ok works without an explicit choice in the
// list.
void TFJobModSetSuburb::done(int r)
{
    if (subsearch) {
        if (subsearch->isVisible())
            if (TSuburbPtr s = subsearch->currentSuburb())
                selected = s;
        ReleaseSearch();
    }
    if (r == QDialog::Accepted) {
        // Name, postcode and code are written together so that they describe the same suburb. With
        // no suburb or no stop, Ok turns into Rejected, and the caller does not take it for a
        // change.
        if (selected && stp) {
            stp->SSuburb = selected->name.str();
            stp->SPostcode = selected->postcode;
            stp->SCode = selected->code;
        } else {
            r = QDialog::Rejected;
        }
    }
    QDialog::done(r);
}

bool PickStopSuburb(TQivJob *job, TStop *stop, int left, int top)
{
    if (!stop)
        return false;
    TFJobModSetSuburb dialog(job, stop, QApplication::activeWindow());
    // Must be set before `exec`, which shows the dialog and so triggers the one-time placement.
    dialog.place = QPoint(left, top);
    return dialog.exec() == QDialog::Accepted;
}
