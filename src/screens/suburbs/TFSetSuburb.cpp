/*
 * Lets the despatcher choose a suburb for one driver and, unless the dialog is in pick mode, sends
 * it to the server as clear, heading or hold. The functions filled in by Register go through
 * RunSetSuburb, which finds the driver in the roster and runs the dialog modally. Typing, leaving
 * the edit and the pop-up's callback all write the choice to selected; done does the sending, so a
 * sending dialog closes with OK only after the server call succeeded. processExits is off while
 * code rather than the user changes text or focus.
 */
#include "screens/suburbs/TFSetSuburb.h"

#include "commands/DespatchCommands.h"
#include "commands/DespatchRequest.h"
#include "commands/ScreenServices.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Themes.h"
#include "model/TDriverListHandler.h"
#include "model/TdriverDetails.h"
#include "platform/MessageDialog.h"
#include "screens/common/TDialogFields.h"
#include "screens/suburbs/TFSuburbSearch.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

namespace {

QLabel *PanelLabel(QWidget *parent, const QString &text, int x, int y, int w = 120)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(x, y, w, 17);
    return l;
}

} // namespace

// Nothing of dd is kept: its texts are copied into the labels and the time edit here, so the
// roster entry need not stay valid while the dialog runs.
TFSetSuburb::TFSetSuburb(int driver, const TdriverDetails &dd, int mode, const QString &heading, bool noSend,
                         QWidget *parent)
    : TSuburbPickDialog(parent), drno(driver), dontsend(noSend), setClear(mode)
{
    setObjectName(QStringLiteral("FSetSuburb"));
    setWindowTitle(QStringLiteral("Set Suburb"));
    setFixedSize(461, 173);

    auto *panel = new QGroupBox(QStringLiteral("Driver Details"), this);
    panel->setGeometry(8, 4, 262, 161);
    PanelLabel(panel, QStringLiteral("Driver Number :"), 8, 22, 104);
    PanelLabel(panel, QString(dd.drno), 114, 22, 142)->setObjectName(QStringLiteral("DriverNumber"));
    PanelLabel(panel, QStringLiteral("Driver Name :"), 8, 42, 104);
    PanelLabel(panel, QString(dd.drname), 114, 42, 142)->setObjectName(QStringLiteral("DriverName"));
    auto *contact = new QGroupBox(QStringLiteral("Driver Contact Info"), panel);
    contact->setGeometry(6, 64, 250, 90);
    PanelLabel(contact, QStringLiteral("Mobile :"), 8, 20, 50);
    PanelLabel(contact, QString(dd.drmobile), 60, 20, 186);
    PanelLabel(contact, QStringLiteral("Phone :"), 8, 42, 50);
    PanelLabel(contact, QString(dd.drphone), 60, 42, 186);
    PanelLabel(contact, QStringLiteral("E-Mail :"), 8, 64, 50);
    PanelLabel(contact, QString(dd.dremail), 60, 64, 186);

    HeadingLabel = PanelLabel(this, heading, 274, 8, 185);
    HeadingLabel->setObjectName(QStringLiteral("HeadingLabel"));
    TimeLabel = PanelLabel(this, QStringLiteral("Vacant Tiime"), 278, 32);
    ClearTime = new QLineEdit(this);
    ClearTime->setObjectName(QStringLiteral("ClearTime"));
    ClearTime->setGeometry(278, 49, 80, 21);
    SuburbLabel = PanelLabel(this, UsaSettings ? QStringLiteral("Suburb Name/Zipcode") : QStringLiteral("Suburb Name / Postcode"),
                        278, 77, 178);
    SuburbName = new QLineEdit(this);
    SuburbName->setObjectName(QStringLiteral("SuburbName"));
    SuburbName->setGeometry(278, 94, 175, 21);
    OkButton = new QPushButton(QStringLiteral("&Ok"), this);
    OkButton->setGeometry(296, 136, 75, 25);
    CancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    CancelButton->setGeometry(378, 136, 75, 25);
    // Otherwise QDialog would treat one of the two as the default button, and Return in an edit
    // would press it.
    OkButton->setAutoDefault(false);
    CancelButton->setAutoDefault(false);

    // Clear mode: the time the driver became vacant, else the last update.
    const bool clear = setClear == Clear;
    TimeLabel->setVisible(clear);
    ClearTime->setVisible(clear);
    if (clear) {
        // With neither time set the edit starts blank.
        const TDateTime t = dd.drClearTime > 0 ? dd.drClearTime : dd.drUpdated;
        ClearTime->setText(t > 0 ? FormatDateTime(QStringLiteral("hh:nn"), t) : QString());
    } else {
        // the suburb takes the place of the time
        SuburbLabel->move(SuburbLabel->x(), SuburbLabel->y() - 25);
        // Label and edit move by the same 25, the edit from y 94 to 69, which keeps their spacing.
        SuburbName->move(SuburbName->x(), SuburbName->y() - 25);
    }

    fields = new TDialogFields(this);
    fields->setCancelButton(CancelButton);
    fields->setExit(SuburbName, [this] { return SuburbExit(); });
    // In the other modes the time edit is hidden and blank, so it gets no check.
    if (clear)
        fields->setExit(ClearTime, [this] { return TimeExit(); });
    SuburbName->installEventFilter(this);
    // Each keystroke moves the pop-up's row and takes that row's suburb as the choice. Text set by
    // code must not search, hence the processExits test. If the pop-up stands on no row, the
    // earlier choice is kept.
    connect(SuburbName, &QLineEdit::textChanged, this, [this] {
        if (!processExits || !subsearch)
            return;
        subsearch->RunSearch(SuburbName);
        if (TSuburbPtr s = subsearch->currentSuburb())
            selected = s;
    });
    connect(OkButton, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

TFSetSuburb::~TFSetSuburb()
{
    // Covers a dialog destroyed without going through done.
    ReleaseSearch();
}

void TFSetSuburb::OpenSearch()
{
    // RunSearch gives the edit the focus, and the FocusIn can come back here through eventFilter.
    // As subsearch is set before that call, the nested call ends at this test.
    if (subsearch)
        return;
    subsearch = new TFSuburbSearch(this);
    subsearch->RunSearch(SuburbName);
    subsearch->InitSearch(0, true, [this](QLineEdit *edit, const TSuburbPtr &s) {
        if (!s)
            return;
        // The old value is put back rather than true, so a callback that runs while exits are off
        // does not turn them on. Without the switch, setText would start a new search and could
        // replace the suburb just picked.
        const bool was = processExits;
        processExits = false;
        if (edit)
            edit->setText(s->name.str());
        processExits = was;
        selected = s;
        accept();
    });
}

// Runs when the suburb edit is left: takes the pop-up's row as the choice, closes the pop-up and
// writes the full name over what was typed. It returns true on every path, so a missing suburb is
// left for done to deal with.
bool TFSetSuburb::SuburbExit()
{
    if (!processExits || !subsearch)
        return true;
    // Must come before ReleaseSearch, as the row is known only to the pop-up.
    if (TSuburbPtr s = subsearch->currentSuburb())
        selected = s;
    ReleaseSearch();
    if (selected) {
        processExits = false;
        SuburbName->setText(selected->name.str());
        processExits = true;
    }
    return true;
}

bool TFSetSuburb::TimeExit()
{
    if (!processExits)
        return true;
    // Only the verdict counts here; the parsed value is dropped, and done parses the text again
    // when it sends.
    TDateTime t = 0;
    return ParseTimeText(ClearTime, &t, true);
}

void TFSetSuburb::OkClick()
{
    // A blank edit chooses nothing, whatever row the pop-up stands on.
    if (SuburbName->text().trimmed().isEmpty())
        selected.reset();
    // Otherwise the pop-up's row is the choice; its callback closes with OK.
    else if (subsearch && subsearch->currentSuburb()) {
        // The callback set in OpenSearch stores the suburb and calls accept itself, so going on to
        // the accept below would run done twice.
        subsearch->AcceptSelection();
        return;
    }
    accept();
}

void TFSetSuburb::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The set-up below is for the first show only; a later show keeps the text and the choice.
    if (!PlaceOnFirstShow())
        return;
    processExits = false;
    fields->setEnabled(false);
    ApplyTheme(this);
    SuburbName->clear();
    // Has to come before the focus is set, because RunSearch moves the focus to the suburb edit.
    // In Clear mode the focus then goes on to the time, and since SuburbExit does nothing while
    // processExits is off, the pop-up stays up.
    OpenSearch();
    if (setClear == Clear) {
        ClearTime->setFocus();
        ClearTime->selectAll();
    } else {
        SuburbName->setFocus();
        SuburbName->selectAll();
    }
    fields->setEnabled(true);
    processExits = true;
}

// Coming back to the suburb edit opens the pop-up again after SuburbExit released it. FocusIn is
// not swallowed, as the edit still has to handle it; a key that DownIntoSearch takes is.
bool TFSetSuburb::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == SuburbName && processExits) {
        if (event->type() == QEvent::FocusIn)
            OpenSearch();
        else if (DownIntoSearch(event))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFSetSuburb::done(int r)
{
    // Cancel and pick mode close at once without any check, so a pick can end as accepted with no
    // suburb; the caller has to test for that.
    if (r != QDialog::Accepted || dontsend) {
        ReleaseSearch();
        QDialog::done(r);
        return;
    }
    if (SuburbName->text().trimmed().isEmpty())
        selected.reset();
    ReleaseSearch();
    // Nothing can be sent without a suburb: the dialog stays for one.
    if (!selected) {
        SuburbName->setFocus();
        return;
    }
    TDateTime time = 0;
    if (setClear == Clear) {
        if (!ParseTimeText(ClearTime, &time, true)) {
            ClearTime->setFocus();
            ClearTime->selectAll();
            return;
        }
        // Keeps the fraction of the day and drops the whole days: 2.75 becomes 0.75, which is
        // 18:00.
        time -= std::floor(time);
    }
    // Cleared first, so the message below cannot show the text of an earlier request.
    DCLastError.clear();
    bool ok = false;
    switch (setClear) {
    case Clear:
        ok = DCDriverClear(drno, selected.get(), time);
        break;
    case Heading:
        ok = DCDriverHeadTo(drno, selected.get());
        break;
    // Any mode other than Clear and Heading is sent as a hold. Only Clear sends a time.
    default:
        ok = DCDriverHold(drno, selected.get());
        break;
    }
    // Returning without QDialog::done keeps the dialog open, so the despatcher can try again or
    // cancel.
    if (!ok) {
        ShowMessage(QStringLiteral("The driver's suburb was not set: ")
                    + (DCLastError.isEmpty() ? QStringLiteral("no reply from the server") : DCLastError));
        return;
    }
    QDialog::done(r);
}

namespace {

// Opens the dialog for a driver of the roster at a screen point; nothing
// for a driver not in it.
bool RunSetSuburb(int drno, int x, int y, int mode, const QString &heading, bool dontsend, TSuburbPtr *chosen)
{
    const TdriverDetails *dd = DriverListHandler ? DriverListHandler->GetDriverDetails(drno) : nullptr;
    if (!dd)
        return false;
    TFSetSuburb dialog(drno, *dd, mode, heading, dontsend);
    // Has to be set before exec, whose showEvent places the dialog.
    dialog.place = QPoint(x, y);
    const bool ok = dialog.exec() == QDialog::Accepted;
    // Copied after a cancel too, so callers must look at the result before they use the suburb.
    if (chosen)
        *chosen = dialog.selected;
    return ok;
}

} // namespace

void TFSetSuburb::Register()
{
    ScreenServices.onSetDriverClearSuburb = [](int drno, int x, int y) {
        RunSetSuburb(drno, x, y, Clear, QStringLiteral("Set Driver: Clear Suburb"), false, nullptr);
    };
    ScreenServices.onSetDriverHeadingSuburb = [](int drno, int x, int y) {
        RunSetSuburb(drno, x, y, Heading, QStringLiteral("Set Driver: Heading To Suburb"), false, nullptr);
    };
    ScreenServices.onSetDriverHoldSuburb = [](int drno, int x, int y) {
        RunSetSuburb(drno, x, y, Hold, QStringLiteral("Set Driver: Hold Suburb"), false, nullptr);
    };
    // Hold is passed only for its layout without a time; with dontsend true nothing goes to the
    // server. name and code are left untouched unless the dialog was accepted with a suburb.
    ScreenServices.onPickDriverSuburb = [](int drno, int x, int y, const QString &caption, QString &name,
                                           int &code) {
        TSuburbPtr s;
        if (!RunSetSuburb(drno, x, y, Hold, caption, true, &s) || !s)
            return false;
        name = s->name.str();
        code = s->code;
        return true;
    };
}
