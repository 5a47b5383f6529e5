/*
 * Assigns a manifest and its jobs to a driver through a modal dialog that sends one
 * "allocateManifest" request. ShowAllocateManifestDialog builds the dialog, fills it through Load
 * and runs it; showEvent then totals the jobs Load stored, so Load has to come first. The exit
 * handlers check the driver and tidy the start time as the user moves between fields, and OKClick
 * checks again before sending. The dialog closes with Accepted only after the server's answer
 * passes; a failed check or a refusal leaves it open with the entries in place.
 */
#include "screens/manifest/TFManifestAllocate.h"

#include "commands/DespatchRequest.h"
#include "core/Preferences.h"
#include "core/Themes.h"
#include "model/TDriverListHandler.h"
#include "model/TdriverDetails.h"
#include "platform/MessageDialog.h"
#include "shell/TFQivDespatch.h"
#include "screens/common/TDialogFields.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Without a focus policy the Tab key passes over these boxes, so keyboard entry moves only between
// fields the user can change.
QLineEdit *ReadOnly(QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

// A missing driver list gives null just as an unknown number does, so callers have one failure
// case to handle.
TdriverDetails *LookUpDriver(const QString &text)
{
    return DriverListHandler ? DriverListHandler->ValidateDriverNumber(text.trimmed()) : nullptr;
}

} // namespace

TFManifestAllocate::TFManifestAllocate(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FManifestAllocate"));
    setWindowTitle(QStringLiteral("Allocate Manifest to Driver"));
    auto *form = new QFormLayout;
    DriverNumber = new QLineEdit(this);
    DriverNumber->setObjectName(QStringLiteral("DriverNumber"));
    driverName = new QLabel(this);
    driverName->setObjectName(QStringLiteral("driverName"));
    auto *driverRow = new QHBoxLayout;
    driverRow->addWidget(DriverNumber);
    driverRow->addWidget(driverName, 1);
    ManifestNumber = ReadOnly(this);
    ManifestDescription = ReadOnly(this);
    manifestDate = new QDateEdit(this);
    manifestDate->setCalendarPopup(true);
    totalStops = ReadOnly(this);
    totalPieces = ReadOnly(this);
    totalWeight = ReadOnly(this);
    StartTime = new QLineEdit(this);
    StartTime->setObjectName(QStringLiteral("StartTime"));
    startTimeLabel = new QLabel(QStringLiteral("Start Time :"), this);
    StartTimeSMS = new QCheckBox(QStringLiteral("SMS start time to driver"), this);
    form->addRow(QStringLiteral("Driver Number :"), driverRow);
    form->addRow(QStringLiteral("Manifest Number :"), ManifestNumber);
    form->addRow(QStringLiteral("Manifest Description :"), ManifestDescription);
    form->addRow(QStringLiteral("Manifest Date :"), manifestDate);
    form->addRow(QStringLiteral("Total Stops :"), totalStops);
    form->addRow(QStringLiteral("Total Pieces :"), totalPieces);
    form->addRow(QStringLiteral("Total Weight :"), totalWeight);
    form->addRow(startTimeLabel, StartTime);
    form->addRow(QString(), StartTimeSMS);
    OK = new QPushButton(QStringLiteral("OK"), this);
    OK->setDefault(true);
    Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OK);
    buttons->addWidget(Cancel);
    auto *root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addLayout(buttons);
    connect(OK, &QPushButton::clicked, this, &TFManifestAllocate::OKClick);
    connect(Cancel, &QPushButton::clicked, this, &TFManifestAllocate::reject);

    m_fields = new TDialogFields(this);
    m_fields->setCancelButton(Cancel);
    m_fields->setExit(DriverNumber, [this] { return DriverNumberExit(); });
    m_fields->setExit(StartTime, [this] { return StartTimeExit(); });

    ApplyTheme(this);
    DriverNumber->clear();
    driverName->clear();
    // The start time preference picks the layout once, at construction: 287 pixels high with the
    // time row, 256 without. OKClick reads the same preference again to decide whether a time is
    // required and sent.
    if (PrefManDriverStartTimeOnAlloc) {
        setFixedHeight(287);
        StartTime->show();
        startTimeLabel->show();
        StartTime->clear();
        StartTimeSMS->setVisible(PrefManSMSDriverStartEnabled);
        StartTimeSMS->setEnabled(PrefManSMSDriverStartEnabled);
        if (PrefManSMSDriverStartEnabled)
            StartTimeSMS->setChecked(PrefManSMSDriverStartChecked);
    } else {
        setFixedHeight(256);
        StartTime->hide();
        startTimeLabel->hide();
        StartTimeSMS->hide();
        StartTimeSMS->setEnabled(false);
    }
    setFixedWidth(430);
}

// A start time of zero or less means none is set and leaves the box blank. The id kept in manid
// goes into the request, while manno is only displayed.
void TFManifestAllocate::Load(const QList<std::shared_ptr<TListJob>> &rows, int manifestId, int manno, int manDate,
                              const QString &name, const QString &note, TDateTime startTime)
{
    ManifestNumber->setText(QString::number(manno));
    ManifestDescription->setText(name);
    StartTime->setText(startTime > 0 ? TimeText(startTime) : QString());
    manNote = note;
    // Two date forms arrive in the same integer, told apart by size: 45730 is converted as a day
    // number, 20250314 as year, month and day. Values up to and including 20140000 count as day
    // numbers.
    const TDateTime date = manDate <= 20140000 ? DayNumberToDate(manDate) : YMDIntToDate(manDate);
    manifestDate->setDate(ToQDate(date));
    manid = manifestId;
    joblist = rows;
}

void TFManifestAllocate::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    qint64 pieces = 0, weight = 0;
    for (const auto &j : joblist) {
        pieces += j->pcs;
        weight += j->wgt;
    }
    totalStops->setText(QString::number(joblist.size()));
    totalPieces->setText(QString::number(pieces));
    totalWeight->setText(QString::number(weight));
    DriverNumber->setFocus();
}

// Returns false, with the name cleared and the number selected for retyping, when the driver is
// unknown or has finished. On success it shows the name as confirmation; the driver itself is not
// kept, so OKClick looks it up again.
bool TFManifestAllocate::DriverNumberExit()
{
    const TdriverDetails *d = LookUpDriver(DriverNumber->text());
    if (!d) {
        driverName->clear();
        ShowErrorMessage(QStringLiteral("Not a valid driver number"));
        DriverNumber->selectAll();
        return false;
    }
    // Whole days are compared, so a driver who finished earlier today is still accepted: 45730.25
    // against 45730.75 gives 45730 on both sides, and the refusal begins at 45731. A finish of
    // zero skips the test.
    if (d->drfinish > 0 && std::floor(d->drfinish) < std::floor(Now())) {
        driverName->clear();
        ShowErrorMessage(QStringLiteral("Driver Finished Work on ") + DateText(d->drfinish));
        DriverNumber->selectAll();
        return false;
    }
    QString name = d->drname;
    if (d->drDaysWorked >= 1)
        name += QStringLiteral("(worked %1 days)").arg(d->drDaysWorked);
    driverName->setText(name);
    // Advice only: it appears from the seventh day on, and the driver is accepted all the same.
    if (!PrefManDisableDaysWorkedCheck && d->drDaysWorked > 6)
        ShowInformationMessage(QStringLiteral("WARNING: We believe the driver has worked %1 days").arg(d->drDaysWorked));
    return true;
}

// Rewrites a readable time in the standard TimeText form. Blank or unreadable text empties the box
// and returns false.
bool TFManifestAllocate::NormaliseStartTime()
{
    TDateTime t = 0;
    if (StartTime->text().trimmed().isEmpty() || !ParseTimeText(StartTime, &t, true)) {
        StartTime->clear();
        return false;
    }
    StartTime->setText(TimeText(t));
    return true;
}

// Returns true even when the time was unreadable, so the user can leave the field; the emptied box
// is then caught by OKClick.
bool TFManifestAllocate::StartTimeExit()
{
    NormaliseStartTime();
    return true;
}

void TFManifestAllocate::OKClick()
{
    // Pressing Enter triggers the default button while focus stays in the edit, so no field exit
    // has come first. A false result stops here, before anything is read or sent.
    if (!m_fields->applyFocused())
        return;
    if (PrefManDriverStartTimeOnAlloc) {
        if (StartTime->text().trimmed().isEmpty()) {
            ShowErrorMessage(QStringLiteral("Please enter a start time"));
            return;
        }
        if (!NormaliseStartTime()) {
            StartTime->setFocus();
            return;
        }
    }
    const TdriverDetails *d = LookUpDriver(DriverNumber->text());
    if (!d) {
        ShowErrorMessage(QStringLiteral("Failed to find driver details"));
        return;
    }
    // Copied now so that the driver record is not read again after the question box or the
    // request, both of which can wait.
    const int drNumber = d->drNumber;
    // Either sign is enough: the removal text in the manifest's note, matched with exact case, or
    // one job flagged as modified.
    bool modified = manNote.contains(QLatin1String("Removed from manifest"));
    if (!modified)
        for (const auto &j : joblist)
            if (j->manifestMod) {
                modified = true;
                break;
            }
    // The question appears only for a modified manifest, and any answer but Yes abandons the
    // allocation with the dialog still open.
    if (modified
        && MessageDialog(MsgKind::Warning,
                         QStringLiteral("Warning! Jobs on this manifest were modified and/or removed. Have you "
                                        "reviewed these modifications and made all necessary changes?"),
                         MsgButtons::YesNo)
               != MsgResult::Yes)
        return;
    const bool withStart = PrefManDriverStartTimeOnAlloc;
    TDCRequest r("manifest", QStringLiteral("allocateManifest"));
    // "modsAccepted" can only go out after a Yes above. The date is sent as a day number whichever
    // form Load received, and includes any change the user made. The SMS flag needs its box both
    // visible and ticked.
    r.Optr("user")
        .Add("manid", manid)
        .Add("driver", drNumber)
        .Add("allocationDate", DayNumber(FromQDate(manifestDate->date())))
        .AddIf(modified, "modsAccepted", "true")
        .AddIf(withStart, "starttime", StartTime->text())
        .AddIf(withStart && StartTimeSMS->isVisible() && StartTimeSMS->isChecked(), "starttimeSMS", "True");
    // Each job carries its own window times where they are above zero; a job with mandws 0 is sent
    // with PrefManifestDefaultStart instead, and mandwf falls back in the same way.
    for (const auto &j : joblist)
        r.Child("job")
            .Add("book", j->book)
            .Add("bday", j->bday)
            .Add("seq", j->manseq)
            .Add("dws", j->mandws > 0 ? j->mandws : PrefManifestDefaultStart)
            .Add("dwf", j->mandwf > 0 ? j->mandwf : PrefManifestDefaultFinish);
    // The dialog may be destroyed while Send waits, so the guard is tested before any member is
    // touched again.
    QPointer<TFManifestAllocate> self(this);
    const bool sent = r.Send();
    if (!self)
        return;
    // Allocated when its answer came back and does not refuse it (a STATUS,
    // where given, of "SUCCESS"); otherwise the dialog stays open.
    const TReplyJudgement j = r.Judge(TReplyContract::Section);
    // No answer at all is reported separately from a refusal, and has to be tested first because
    // the judgement below matters only once a reply exists.
    if (!sent || !r.Answered()) {
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to allocate a manifest number"), j.reason));
        return;
    }
    if (!j) {
        ShowErrorMessage(QStringLiteral("E168MA Failed to allocate manifest ") + j.reason);
        return;
    }
    accept();
}

// True means the server accepted the allocation; cancelling gives false.
bool ShowAllocateManifestDialog(const QList<std::shared_ptr<TListJob>> &rows, int manifestId, int manno, int manDate,
                                const QString &name, const QString &note, TDateTime startTime)
{
    TFManifestAllocate d(QApplication::activeWindow());
    d.Load(rows, manifestId, manno, manDate, name, note, startTime);
    // Centres the dialog on the main window: with that centre at (960, 540) and a size of 430 by
    // 287, the top left corner goes to (745, 397).
    if (FQivDespatch)
        d.move(FQivDespatch->frameGeometry().center() - QPoint(d.width() / 2, d.height() / 2));
    return d.exec() == QDialog::Accepted;
}
