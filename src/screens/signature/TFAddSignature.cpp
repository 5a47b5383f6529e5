/*
 * Builds the signature form, looks the typed job up on the server and sends one file with the
 * form's values. SpeedButton1Click keeps the reply as myJob and ShowJob copies it into the labels;
 * an upload does not depend on it, since UploadTemp reads the fields directly. Both upload buttons
 * put a path in tempfilename, call UploadTemp and clear the path again. The signature's date and
 * time travel in _podDate and _podTime, which ResetScreen fills and the two exit handlers update.
 * The modal flag decides whether a successful file upload closes the dialog or readies it for
 * another.
 */
#include "screens/signature/TFAddSignature.h"

#include "commands/DespatchRequest.h"
#include "commands/SignatureUpload.h"
#include "core/Globals.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "model/TDriverListHandler.h"
#include "model/TQivJob.h"
#include "model/TService.h"
#include "model/TStop.h"
#include "model/TdriverDetails.h"
#include "platform/Clock.h"
#include "platform/FilePicker.h"
#include "platform/LoopWait.h"
#include "platform/MessageDialog.h"
#include "platform/Scanner.h"
#include "screens/common/TDialogFields.h"
#include "shell/TFQivDespatch.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTemporaryFile>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

QLabel *Value(QWidget *parent, const QString &name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// Line ends are first brought to one form, so CR LF, CR and LF give the same result: "12 High St",
// CR LF, "Leeds" becomes "12 High St". Text without a line end comes back whole.
QString FirstLine(const QString &address)
{
    QString a = address;
    a.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    a.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return a.section(QLatin1Char('\n'), 0, 0);
}

} // namespace

TFAddSignature::TFAddSignature(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FAddSignature"));
    setWindowTitle(QStringLiteral("Add Signature"));
    setModal(true);
    auto *outer = new QVBoxLayout(this);
    auto *columns = new QHBoxLayout;
    outer->addLayout(columns, 1);

    auto *left = new QGridLayout;
    int row = 0;
    auto caption = [&](const QString &text, QWidget *field, QWidget *extra = nullptr) {
        left->addWidget(new QLabel(text, this), row, 0, Qt::AlignRight);
        if (extra) {
            auto *h = new QHBoxLayout;
            h->addWidget(field, 1);
            h->addWidget(extra);
            left->addLayout(h, row, 1);
        } else {
            left->addWidget(field, row, 1);
        }
        ++row;
    };
    Edit2 = new QDateEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setCalendarPopup(true);
    Edit2->setDisplayFormat(UsaSettings ? QStringLiteral("M/d/yyyy") : QStringLiteral("d/MM/yyyy"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("..."));
    SpeedButton1->setToolTip(QStringLiteral("Search for thie job"));
    legNo = new QSpinBox(this);
    legNo->setObjectName(QStringLiteral("legNo"));
    legNo->setRange(1, 55);
    printedName = new QLineEdit(this);
    printedName->setObjectName(QStringLiteral("printedName"));
    PODDate = new QLineEdit(this);
    PODDate->setObjectName(QStringLiteral("PODDate"));
    PODTime = new QLineEdit(this);
    PODTime->setObjectName(QStringLiteral("PODTime"));
    caption(QStringLiteral("Job Date :"), Edit2);
    caption(QStringLiteral("Job Number :"), Edit1, SpeedButton1);
    caption(QStringLiteral("Leg No :"), legNo);
    caption(QStringLiteral("Printed Name :"), printedName);
    caption(QStringLiteral("Date :"), PODDate);
    caption(QStringLiteral("Time :"), PODTime);
    columns->addLayout(left, 2);

    auto *right = new QGridLayout;
    JobNoCaption = Value(this, QStringLiteral("JobNoCaption"));
    QFont bold = JobNoCaption->font();
    bold.setBold(true);
    JobNoCaption->setFont(bold);
    ServiceCaption = Value(this, QStringLiteral("ServiceCaption"));
    CustomerLabel = new QLabel(QStringLiteral("Customer : "), this);
    custcodeCaption = Value(this, QStringLiteral("custcodeCaption"));
    DriverLabel = new QLabel(QStringLiteral("Driver :"), this);
    DriverCaption = Value(this, QStringLiteral("DriverCaption"));
    pickupTimeCaption = Value(this, QStringLiteral("pickupTimeCaption"));
    deliveryTimeCaption = Value(this, QStringLiteral("deliveryTimeCaption"));
    pickupSuburb = Value(this, QStringLiteral("pickupSuburb"));
    pickupaddress1 = Value(this, QStringLiteral("pickupaddress1"));
    deliverySuburb = Value(this, QStringLiteral("deliverySuburb"));
    deliveryaddress1 = Value(this, QStringLiteral("deliveryaddress1"));
    right->addWidget(JobNoCaption, 0, 0, 1, 2);
    right->addWidget(ServiceCaption, 0, 2);
    right->addWidget(CustomerLabel, 1, 0, Qt::AlignRight);
    right->addWidget(custcodeCaption, 1, 1, 1, 2);
    right->addWidget(DriverLabel, 2, 0, Qt::AlignRight);
    right->addWidget(DriverCaption, 2, 1, 1, 2);
    right->addWidget(pickupTimeCaption, 3, 0, 1, 2);
    right->addWidget(deliveryTimeCaption, 3, 2);
    right->addWidget(pickupSuburb, 4, 0, 1, 2);
    right->addWidget(deliverySuburb, 4, 2);
    right->addWidget(pickupaddress1, 5, 0, 1, 2);
    right->addWidget(deliveryaddress1, 5, 2);
    right->setColumnStretch(1, 1);
    right->setColumnStretch(2, 1);
    right->setRowStretch(6, 1);
    columns->addLayout(right, 3);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button1 = new QPushButton(QStringLiteral("Upload File"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button3 = new QPushButton(QStringLiteral("Scan Image"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    // A push button in a QDialog is auto-default unless told otherwise, and Enter in a text field
    // could then press one and start an upload.
    for (QPushButton *b : {Button1, Button3, Button2}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);

    setTabOrder(Edit2, Edit1);
    setTabOrder(Edit1, SpeedButton1);
    setTabOrder(SpeedButton1, legNo);
    setTabOrder(legNo, printedName);
    setTabOrder(printedName, PODDate);
    setTabOrder(PODDate, PODTime);
    setTabOrder(PODTime, Button1);
    setTabOrder(Button1, Button3);
    setTabOrder(Button3, Button2);

    Fields = new TDialogFields(this);
    Fields->setCancelButton(Button2);
    Fields->setExit(PODDate, [this] { return PODDateExit(); });
    Fields->setExit(PODTime, [this] { return PODTimeExit(); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    QString why;
    // The scanner check is made once, here. EnableButtons combines its result with later requests,
    // so the scan button stays off if none was found.
    m_scanner = !ScannerDevices(&why).isEmpty();
    Button3->setEnabled(m_scanner);
    if (!m_scanner)
        Button3->setToolTip(QStringLiteral("No scanner is available on this workstation (%1)").arg(why));

    tempfilename.clear();
    resize(772, 191);
    setMinimumSize(sizeHint().boundedTo(QSize(772, 191)));
    Edit2->setDate(LocalNow().date());
    ApplyTheme(this);
}

// Defined here, where TQivJob is a complete type: the header only forward-declares it, and the
// unique_ptr in myJob needs the full class to delete it.
TFAddSignature::~TFAddSignature() = default;

// Locking the fields has a second effect: showEvent takes a disabled Edit2 as the sign of a given
// job and leaves the form as it was filled.
void TFAddSignature::SetJob(int book, TDateTime day)
{
    Edit2->setDate(ToQDate(day));
    Edit1->setText(QString::number(book));
    Edit2->setEnabled(false);
    Edit1->setEnabled(false);
    modal = true;
}

// With full false the job number and date stay, which the given-job path relies on because SetJob
// has already filled them.
void TFAddSignature::ResetScreen(bool full)
{
    for (QLabel *l : {JobNoCaption, ServiceCaption, custcodeCaption, DriverCaption, pickupTimeCaption,
                      deliveryTimeCaption, pickupSuburb, pickupaddress1, deliverySuburb, deliveryaddress1})
        l->clear();
    CustomerLabel->hide();
    DriverLabel->hide();
    // The clock is read once so that the texts and the stored values describe the same moment. The
    // whole part of a TDateTime is the day and the fraction the time: 45000.75 is split into
    // _podDate 45000 and _podTime 0.75, which is 18:00.
    const TDateTime now = FromQDateTime(LocalNow());
    PODDate->setText(DateTextBlank(now));
    PODTime->setText(TimeText(now));
    _podDate = std::floor(now);
    _podTime = now - std::floor(now);
    printedName->clear();
    if (full) {
        Edit1->clear();
        Edit2->setDate(LocalNow().date());
    }
    legNo->setValue(1);
}

void TFAddSignature::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Treating them as a first opening would wipe what the user has typed.
    if (event->spontaneous())
        return;
    if (parentWidget())
        move(parentWidget()->frameGeometry().center() - QPoint(width() / 2, height() / 2));
    if (Edit2->isEnabled()) {
        Edit2->setDate(LocalNow().date());
        Edit1->clear();
        legNo->setValue(1);
        Edit1->setFocus(Qt::OtherFocusReason);
        ResetScreen(true);
    }
}

void TFAddSignature::EnableButtons(bool upload, bool cancel, bool scan)
{
    Button1->setEnabled(upload);
    Button2->setEnabled(cancel);
    Button3->setEnabled(scan && m_scanner);
}

void TFAddSignature::SpeedButton1Click()
{
    TDCRequest r("version");
    r.Add("version", "1.0").Add("id", "");
    r.Element("booking").Add("book", Edit1->text().trimmed()).Add("bday", DateToAttr(FromQDate(Edit2->date())));
    r.Add("cust", "*").Add("command", "STATUS");
    if (!r.Send(QStringLiteral("booking"), 10)) {
        ShowErrorMessage(QStringLiteral("Failed to locate this job"));
        return;
    }
    // A read (locating the job): only a booking, not an error reply, is a job
    // (the server echoes the version element before it).
    pugi::xml_node first = r.FirstSection();
    while (first && (first.type() != pugi::node_element || qstricmp(first.name(), "version") == 0))
        first = first.next_sibling();
    const QString status = GetAttrText(first, "STATUS");
    // A reply without STATUS counts as accepted; one that has it must say SUCCESS, in upper or
    // lower case. The test below also wants a booking element whose command is not ERROR.
    const bool refused = !status.isEmpty() && status.compare(QLatin1String("SUCCESS"), Qt::CaseInsensitive) != 0;
    if (!first || qstricmp(first.name(), "booking") != 0 || refused ||
        GetAttrText(first, "command").compare(QLatin1String("ERROR"), Qt::CaseInsensitive) == 0) {
        myJob.reset();
        ShowErrorMessage(QStringLiteral("Failed to locate this job"));
        return;
    }
    myJob = std::make_unique<TQivJob>(first, false);
    if (FQivDespatch)
        FQivDespatch->ShowJob(myJob->book, DayNumber(myJob->bday), false, false);
    ShowJob();
}

// Takes stop 0 as the pickup and stop 1 as the delivery; further stops are not shown. The service
// caption comes from the first service of stop 1.
void TFAddSignature::ShowJob()
{
    if (!myJob)
        return;
    const TQivJob &j = *myJob;
    CustomerLabel->show();
    DriverLabel->show();
    JobNoCaption->setText(QString::number(j.book));
    custcodeCaption->setText(j.clno.str() + QStringLiteral(" : ") + j.cname.str());
    const TdriverDetails *d = DriverListHandler ? DriverListHandler->GetDriverDetails(j.driver) : nullptr;
    DriverCaption->setText(d ? d->despno.str() + QStringLiteral(" : ") + d->drname.str() : QString());
    pickupTimeCaption->setText(QStringLiteral("P/U : ") + TimeStampText(j.timeP));
    deliveryTimeCaption->setText(QStringLiteral("DEL : ") + TimeStampText(j.timeC));
    if (!j.Stops.empty()) {
        pickupSuburb->setText(j.Stops[0]->SSuburb);
        pickupaddress1->setText(FirstLine(j.Stops[0]->SAddress));
    } else {
        pickupSuburb->clear();
        pickupaddress1->clear();
    }
    if (j.Stops.size() >= 2) {
        const TStop &s = *j.Stops[1];
        deliverySuburb->setText(s.SSuburb);
        deliveryaddress1->setText(FirstLine(s.SAddress));
        ServiceCaption->setText(s.SServices.empty() ? QString() : s.SServices[0]->Code.str());
    } else {
        deliverySuburb->clear();
        deliveryaddress1->clear();
    }
}

// Registered as the exit check of PODDate. A zero from ParseDateText means unreadable text, and
// _podDate then keeps the last good date.
bool TFAddSignature::PODDateExit()
{
    const TDateTime d = ParseDateText(PODDate->text());
    if (d == 0) {
        ShowErrorMessage(QStringLiteral("Unknown date format"));
        PODDate->selectAll();
        return false;
    }
    _podDate = std::floor(d);
    return true;
}

// Keeping just the fraction matters because UploadTemp adds it to _podDate: a whole day left in it
// would move the signature to another date.
bool TFAddSignature::PODTimeExit()
{
    TDateTime t = 0;
    if (!ParseTimeText(PODTime, &t, true))
        return false;
    _podTime = t - std::floor(t);
    return true;
}

// Expects tempfilename to hold the path. Failed is reported to the user here, while Refused
// returns without a message of this method's own. Date and time come from the stored values, not
// from the text now in the fields.
TFAddSignature::Upload TFAddSignature::UploadTemp()
{
    TSignatureUpload sig;
    sig.remoteId = Edit1->text();
    sig.remoteDay = FromQDate(Edit2->date());
    sig.stop = legNo->value();
    // Leg 1 is sent as -1 and later legs as their zero-based index: leg 2 gives 1, leg 3 gives 2.
    sig.realstopno = sig.stop == 1 ? -1 : sig.stop - 1;
    sig.name = printedName->text();
    sig.timestamp = DateTimeToAttr(_podDate + _podTime);
    switch (UploadSignatureFile(sig, tempfilename)) {
    case TUploadResult::Sent:
        return Upload::Sent;
    case TUploadResult::Refused:
        return Upload::Refused;
    case TUploadResult::Failed:
        break;
    }
    ShowErrorMessage(QStringLiteral("Failed to upload file"));
    return Upload::Failed;
}

void TFAddSignature::Button1Click()
{
    // The buttons stay off while the file box and the upload run, so a second upload can't be
    // started in between. A path that leaves the dialog open has to switch them on again.
    EnableButtons(false, false, false);
    QString file;
    if (!PromptOpenFile(QStringLiteral("Open"), file)) {
        EnableButtons(true, true, true);
        return;
    }
    // This is the user's own file, so afterwards only the path is forgotten; the file is not
    // deleted, unlike the scan in Button3Click.
    tempfilename = file;
    const Upload result = UploadTemp();
    tempfilename.clear();
    if (result != Upload::Sent) {
        EnableButtons(true, true, result == Upload::Failed);
        return;
    }
    // The form is made ready for the next job before the message appears. The job date and the
    // signature's date and time are kept from one upload to the next.
    if (!modal) {
        legNo->setValue(1);
        printedName->clear();
        Edit1->clear();
        Edit1->setFocus(Qt::OtherFocusReason);
        Edit1->selectAll();
        EnableButtons(true, true, true);
    }
    ShowInformationMessage(QStringLiteral("Signature uploaded successfully"));
    if (modal)
        accept();
}

void TFAddSignature::Button3Click()
{
    EnableButtons(false, false, false);
    tempfilename.clear();
    QString device;
    QImage page;
    // If no scanner is chosen the scan is skipped, and a failed scan saves nothing. Either way
    // tempfilename stays empty, which is the test used below.
    if (ChooseScanner(ScannerDevices(), device) && ScanPage(device, page, this))
        tempfilename = SaveScanAsTempJpeg(page);
    RunPendingEvents();
    if (tempfilename.isEmpty()) {
        ShowErrorMessage(QStringLiteral("Unable to scan the image"));
    } else {
        UploadTemp();
        // The temporary JPEG is deleted whatever UploadTemp returned. The name is cleared last
        // because the removal still needs it.
        QFile::remove(tempfilename);
        tempfilename.clear();
    }
    // Reached after success and failure alike, so one scan ends the dialog in both modes.
    accept();
}

void ShowAddSignature()
{
    TFAddSignature dialog(FQivDespatch);
    dialog.modal = false;
    dialog.exec();
}

void ShowAddSignatureForJob(int book, TDateTime day)
{
    TFAddSignature dialog(FQivDespatch);
    // The order matters. SetJob comes first because the look-up reads the number and date from the
    // fields. ResetScreen comes before the look-up because it clears and hides labels that ShowJob
    // fills. The dialog opens even when the look-up fails.
    dialog.SetJob(book, day);
    dialog.legNo->setValue(1);
    dialog.ResetScreen(false);
    dialog.SpeedButton1Click();
    dialog.exec();
}
