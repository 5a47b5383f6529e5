/*
 * Builds and runs the plain dialog that shares a job with a second driver, moves it to him, or
 * assigns a driver to each extra service line. SplitJobDialog is the way in: it asks
 * AskSplitWithoutDialog first, then puts the driver text into Edit1 before exec, because showEvent
 * fills the second page from that text. The split page only collects values, which SplitJobDialog
 * reads back after the dialog closes, while the multi-driver page sends its own request before it
 * closes. Both action buttons have TDialogFields apply the focused field first.
 */
#include "screens/split/TFDriverSplitJob.h"

#include "commands/DespatchRequest.h"
#include "core/ReplyJudgement.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "model/TDriverListHandler.h"
#include "model/TListJob.h"
#include "model/TdriverDetails.h"
#include "platform/MessageDialog.h"
#include "screens/common/ScreenPlacement.h"
#include "screens/common/TDialogFields.h"
#include "screens/split/SplitDialogs.h"
#include "screens/jobtimes/TStopDetailsPanel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTabWidget>
#include <algorithm>

// The index is the id of the radio button and the place in PresetNames, so the two tables must
// keep the same order. The number is the pick-up driver's share: index 2, "Local -> Remote
// (30/70)", puts 30 into Edit2.
const std::array<int, TFDriverSplitJob::PresetCount> TFDriverSplitJob::PresetValues = {0, 50, 30, 70, 20, 80};

namespace {

const char *const PresetNames[TFDriverSplitJob::PresetCount] = {
    "Manual Split",           "Even Split (50/50)",      "Local -> Remote (30/70)",
    "Remote -> Local (70/30)", "Local -> Remote (20/80)", "Remote -> Local (80/20)"};

QLabel *Caption(QWidget *parent, const QString &text, int x, int y, int w = 95)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(x, y, w, 18);
    return l;
}

QLabel *Value(QWidget *parent, const char *name, int x, int y, int w, int h = 18)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(x, y, w, h);
    return l;
}

// Gives 0 without a driver list, which the callers treat as no driver, so a positive result also
// proves that DriverListHandler exists.
int DriverNumberOf(const QString &text)
{
    return DriverListHandler ? DriverListHandler->GetDriverNumber(text) : 0;
}

} // namespace

// Fills the dialog's own TListJob from the row, then builds the widgets without any job data;
// showEvent fills them. The second page is built even where it is hidden later, so the other
// methods can use its boxes without a null check.
TFDriverSplitJob::TFDriverSplitJob(const TListJob &row, QWidget *parent)
    : QDialog(parent), j(std::make_unique<TListJob>())
{
    j->Assign(row);
    setObjectName(QStringLiteral("FDriverSplitJob"));
    setWindowTitle(QStringLiteral("Split Job"));
    setFixedSize(560, 287);
    fields = new TDialogFields(this);

    auto *panel = new QFrame(this);
    panel->setGeometry(0, 0, 200, 287);
    panel->setFrameShape(QFrame::StyledPanel);
    auto *title = Caption(panel, QStringLiteral("Split / Move Job"), 8, 6, 180);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    Caption(panel, QStringLiteral("Job Number :"), 6, 30, 106);
    JobNumber = Value(panel, "JobNumber", 114, 30, 82);
    Caption(panel, QStringLiteral("Job Date :"), 6, 50, 106);
    JobDate = Value(panel, "JobDate", 114, 50, 82);
    Caption(panel, QStringLiteral("Customer Code :"), 6, 70, 106);
    CustomerCode = Value(panel, "CustomerCode", 114, 70, 82);
    Caption(panel, QStringLiteral("Name :"), 6, 90, 46);
    CustomerName = Value(panel, "CustomerName", 54, 90, 142);
    Label4 = Value(panel, "Label4", 8, 114, 186);
    Label4->setFont(bold);
    PickupAddress = Value(panel, "PickupAddress", 8, 132, 186, 48);
    PickupAddress->setWordWrap(true);
    PickupAddress->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label7 = Value(panel, "Label7", 8, 186, 186);
    Label7->setFont(bold);
    DeliveryAddress = Value(panel, "DeliveryAddress", 8, 204, 186, 48);
    DeliveryAddress->setWordWrap(true);
    DeliveryAddress->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(206, 4, 350, 246);

    // Page "Split Work".
    auto *split = new QWidget;
    Caption(split, QStringLiteral("Driver Number to split / move with"), 8, 8, 220);
    Edit1 = new QLineEdit(split);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(232, 6, 80, 21);
    MoveJob = new QCheckBox(QStringLiteral("&Move Job"), split);
    MoveJob->setObjectName(QStringLiteral("MoveJob"));
    MoveJob->setGeometry(8, 32, 120, 20);
    RadioGroup1 = new QGroupBox(QStringLiteral("Split Percentage"), split);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    RadioGroup1->setGeometry(8, 56, 330, 90);
    presets = new QButtonGroup(this);
    // Two columns of presets as wide as their captions need; the page and
    // the dialog widen with them.
    int column = 158;
    for (int i = 0; i < PresetCount; ++i) {
        auto *b = new QRadioButton(QLatin1String(PresetNames[i]), RadioGroup1);
        b->setObjectName(QStringLiteral("Preset%1").arg(i));
        column = std::max(column, b->sizeHint().width());
        presets->addButton(b, i);
    }
    for (int i = 0; i < PresetCount; ++i)
        presets->button(i)->setGeometry(8 + (i % 2) * (column + 2), 20 + (i / 2) * 22, column, 20);
    // Only growth counts. A column of 180 needs 8 + 2 * 182 + 4 = 376 against the group's 330, so
    // the group, the tabs and the dialog each gain 46 and the dialog becomes 606 wide.
    const int wider = std::max(0, 8 + 2 * (column + 2) + 4 - RadioGroup1->width());
    RadioGroup1->resize(RadioGroup1->width() + wider, RadioGroup1->height());
    PageControl1->resize(PageControl1->width() + wider, PageControl1->height());
    setFixedSize(width() + wider, height());
    connect(presets, &QButtonGroup::idClicked, this, &TFDriverSplitJob::ApplyPreset);
    PercentLabel = Caption(split, QStringLiteral("Pickup Driver Percentage :"), 8, 154, 170);
    Edit2 = new QLineEdit(split);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setGeometry(182, 152, 60, 21);
    // Beside the "Split Job" button, on two lines where it needs them.
    ErrorDetails = Value(split, "ErrorDetails", 8, 178, 226, 36);
    ErrorDetails->setWordWrap(true);
    ErrorDetails->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont errorFont = ErrorDetails->font();
    errorFont.setBold(true);
    ErrorDetails->setFont(errorFont);
    ErrorDetails->setStyleSheet(QStringLiteral("color: #800000"));
    Button1 = new QPushButton(QStringLiteral("Split Job"), split);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(240, 190, 95, 25);
    PageControl1->addTab(split, QStringLiteral("Split Work"));

    // Page "Multiple Driver Allocation".
    auto *multi = new QWidget;
    Caption(multi, QStringLiteral("Service"), 8, 4);
    Caption(multi, QStringLiteral("Driver"), 120, 4, 85);
    AddDriverHeading = Caption(multi, QStringLiteral("Add Driver"), 210, 4);
    const int serviceNames[6] = {3, 6, 9, 12, 15, 18};
    const int driverNames[6] = {5, 8, 11, 14, 17, 20};
    for (int r = 0; r < 6; ++r) {
        const int y = 24 + 26 * r;
        serviceBoxes[size_t(r)] = new QLineEdit(multi);
        serviceBoxes[size_t(r)]->setObjectName(QStringLiteral("Edit%1").arg(serviceNames[r]));
        serviceBoxes[size_t(r)]->setGeometry(8, y, 100, 21);
        serviceBoxes[size_t(r)]->setEnabled(false);
        driverBoxes[size_t(r)] = new QLineEdit(multi);
        driverBoxes[size_t(r)]->setObjectName(QStringLiteral("Edit%1").arg(driverNames[r]));
        driverBoxes[size_t(r)]->setGeometry(120, y, 80, 21);
        // Row 0 shows the job's main service with its driver, which can't be changed here. It gets
        // no button, so drNoButtons[0] stays null and the loops over the buttons start at 1.
        if (r == 0) {
            driverBoxes[0]->setReadOnly(true);
            continue;
        }
        drNoButtons[size_t(r)] = new QPushButton(QStringLiteral("DrNo"), multi);
        drNoButtons[size_t(r)]->setObjectName(QStringLiteral("Button%1").arg(4 + r));
        drNoButtons[size_t(r)]->setGeometry(210, y, 70, 21);
        drNoButtons[size_t(r)]->setFocusPolicy(Qt::NoFocus);
        drNoButtons[size_t(r)]->setAutoDefault(false);
        connect(drNoButtons[size_t(r)], &QPushButton::clicked, this, [this, r] { DrNoClicked(r); });
    }
    Button3 = new QPushButton(QStringLiteral("Assign Multi Driver"), multi);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->setGeometry(200, 186, 135, 25);
    PageControl1->addTab(multi, QStringLiteral("Multiple Driver Allocation"));

    Button2 = new QPushButton(QStringLiteral("&Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(width() - 90, 256, 80, 25);
    // Push buttons in a QDialog are auto-default, and Enter in a field would press one of them
    // without this.
    for (QPushButton *b : {Button1, Button2, Button3})
        b->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, &TFDriverSplitJob::SplitJobClicked);
    connect(Button3, &QPushButton::clicked, this, &TFDriverSplitJob::AssignClicked);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(MoveJob, &QCheckBox::clicked, this, &TFDriverSplitJob::MoveJobClicked);
    fields->setCancelButton(Button2);
    fields->setExit(Edit1, [this] { return SplitWithExit(); });
    fields->setExit(driverBoxes[1], [this] { return RowOneExit(); });
    ApplyTheme(this);
}

// Defined here because the header only forward-declares TListJob, and the unique_ptr needs the
// complete type to delete it.
TFDriverSplitJob::~TFDriverSplitJob() = default;

// Fills the dialog the first time it is shown; a later show keeps what was typed. The field exits
// are off until the end, so that filling and focusing run no checks.
void TFDriverSplitJob::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (shownOnce)
        return;
    shownOnce = true;
    fields->setEnabled(false);
    const QString cr(QLatin1Char('\r'));
    JobNumber->setText(QString::number(j->book));
    JobDate->setText(DateTextBlank(j->bday > 0 ? DayNumberToDate(j->bday) : 0));
    CustomerCode->setText(j->client.str());
    CustomerName->setText(j->CustName.str());
    Label4->setText(QStringLiteral("From ") + j->fromsub.str().trimmed() + QLatin1Char(' '));
    TStopDetailsPanel::SetAddress(PickupAddress, j->fname.str() + cr + j->faddr.str() + cr + j->finstr.str());
    Label7->setText(QStringLiteral("To ") + j->tosub.str().trimmed() + QLatin1Char(' '));
    TStopDetailsPanel::SetAddress(DeliveryAddress, j->tname.str() + cr + j->taddr.str() + cr + j->tinstr.str());
    ErrorDetails->clear();

    int preset = 0;
    if (PrefAllowMultiDriver) {
        PageControl1->setCurrentIndex(1);
    } else {
        PageControl1->setCurrentIndex(0);
        PageControl1->setTabVisible(1, false);
        // The preference is an index into the presets, not a percentage. Edit2 is cleared as well,
        // so an index outside 0 to 5 leaves no preset chosen and the percentage blank.
        preset = PrefDefaultDriverSplit;
        Edit2->clear();
        Edit1->setFocus(Qt::OtherFocusReason);
    }
    if (preset >= 0 && preset < PresetCount) {
        presets->button(preset)->setChecked(true);
    } else {
        // An exclusive group doesn't let its checked button be unchecked, so exclusiveness is
        // lifted for the loop.
        presets->setExclusive(false);
        for (QAbstractButton *b : presets->buttons())
            b->setChecked(false);
        presets->setExclusive(true);
    }

    serviceBoxes[0]->setText(j->rate.str());
    for (int r = 1; r < 6; ++r)
        serviceBoxes[size_t(r)]->setText(j->extra[size_t(r)].str());
    const QString despno = j->despno.str();
    const QString rowDriver =
        !despno.isEmpty() && despno.compare(QLatin1String("0"), Qt::CaseInsensitive) != 0 ? despno : Edit1->text();
    driverBoxes[0]->setText(rowDriver);
    for (int r = 1; r < 6; ++r) {
        // A recorded driver is shown by his display number, or by his plain number without a
        // driver list; a value below 1 means none is recorded and the row falls back to row 0's
        // driver.
        const int m = j->mdrno[size_t(r)];
        driverBoxes[size_t(r)]->setText(
            m >= 1 && DriverListHandler ? DriverListHandler->GetDriverDisplayNumber(m)
                                        : (m >= 1 ? QString::number(m) : rowDriver));
    }
    // The caption doubles as the value that DrNoClicked copies into the driver box, so it must
    // hold the driver's text exactly.
    if (!Edit1->text().isEmpty())
        for (int r = 1; r < 6; ++r)
            drNoButtons[size_t(r)]->setText(Edit1->text());
    for (int r = 1; r < 6; ++r)
        if (serviceBoxes[size_t(r)]->text().isEmpty()) {
            serviceBoxes[size_t(r)]->hide();
            driverBoxes[size_t(r)]->hide();
            drNoButtons[size_t(r)]->hide();
        }
    if (AdvancedSplit) {
        RadioGroup1->hide();
        PercentLabel->hide();
        Edit2->hide();
    }
    if (Edit1->text().isEmpty()) {
        AddDriverHeading->hide();
        for (int r = 1; r < 6; ++r)
            drNoButtons[size_t(r)]->hide();
    }
    // setChecked doesn't raise idClicked, so the chosen preset is written into Edit2 by hand; with
    // none chosen checkedId gives -1 and nothing is written.
    ApplyPreset(presets->checkedId());
    fields->setEnabled(true);
}

bool TFDriverSplitJob::onMultiDriverPage() const
{
    return PageControl1->currentIndex() == 1;
}

void TFDriverSplitJob::ApplyPreset(int index)
{
    if (index >= 0 && index < PresetCount)
        Edit2->setText(QString::number(PresetValues[size_t(index)]));
}

void TFDriverSplitJob::MoveJobClicked()
{
    const bool move = MoveJob->isChecked();
    RadioGroup1->setEnabled(!move);
    PercentLabel->setEnabled(!move);
    Edit2->setEnabled(!move);
    Button1->setText(move ? QStringLiteral("Move Job") : QStringLiteral("Split Job"));
}

// Checks the other driver when Edit1 is left. An empty text passes, so the field can be left
// before a driver is chosen; an unknown driver, or one not visible, puts a reason into
// ErrorDetails and returns false.
bool TFDriverSplitJob::SplitWithExit()
{
    const QString text = Edit1->text().trimmed();
    if (text.isEmpty())
        return true;
    const int drno = DriverNumberOf(text);
    const TdriverDetails *d = drno != 0 && DriverListHandler ? DriverListHandler->GetDriverDetails(drno) : nullptr;
    if (!d) {
        ErrorDetails->setText(QStringLiteral("Driver doesn't exist"));
        return false;
    }
    if (!d->visible) {
        ErrorDetails->setText(QStringLiteral("Driver Not available"));
        return false;
    }
    ErrorDetails->clear();
    return true;
}

// Rewrites row 1's entry instead of refusing it: an unknown or empty number turns back into row
// 0's driver, a known one into his display number. DriverListHandler needs no test in the second
// case, since a number above 0 can only come from it.
bool TFDriverSplitJob::RowOneExit()
{
    const int drno = DriverNumberOf(driverBoxes[1]->text());
    if (drno <= 0)
        driverBoxes[1]->setText(driverBoxes[0]->text());
    else
        driverBoxes[1]->setText(DriverListHandler->GetDriverDisplayNumber(drno));
    return true;
}

// Toggles one row by its button's caption. With "12" in Edit1 the first press puts 12 into the
// driver box and turns the caption to "Clear"; the next puts the job's despno back and the caption
// returns to the text of Edit1.
void TFDriverSplitJob::DrNoClicked(int row)
{
    QPushButton *b = drNoButtons[size_t(row)];
    if (b->text().compare(QLatin1String("Clear"), Qt::CaseInsensitive) != 0) {
        driverBoxes[size_t(row)]->setText(b->text());
        b->setText(QStringLiteral("Clear"));
    } else {
        driverBoxes[size_t(row)]->setText(j->despno.str());
        b->setText(Edit1->text());
    }
}

// Takes whole numbers only: "30" gives 30, while "30%", "33.5" and a blank text give 0.
int TFDriverSplitJob::Percentage() const
{
    bool ok = false;
    const int v = Edit2->text().trimmed().toInt(&ok);
    return ok ? v : 0;
}

// Accepts the split page once its values hold; nothing is sent here. A move skips the range check,
// as the percentage controls are greyed out then.
void TFDriverSplitJob::SplitJobClicked()
{
    if (!fields->applyFocused())
        return;
    if (!MoveJob->isChecked()) {
        const int p = Percentage();
        if (p < 0 || p > 100) {
            ErrorDetails->setText(QStringLiteral("Split percentage must be from 0 to 100"));
            if (!Edit2->isHidden())
                Edit2->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    accept();
}

void TFDriverSplitJob::AssignClicked()
{
    if (!fields->applyFocused())
        return;
    // The assignment goes before the dialog closes: one the server does not
    // take is said with its reason, and the entries stay for another try.
    // The button waits with the request, so a second press sends nothing.
    QString why;
    Button3->setEnabled(false);
    const bool sent = SendMultiDriver(&why);
    Button3->setEnabled(true);
    if (!sent) {
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to assign drivers to the job"), why));
        return;
    }
    accept();
}

// Sends one driver for each of the five extra service lines, mdrno1 to mdrno5, whether or not the
// line is in use. Without FQivP it fails with the no-reply reason.
bool TFDriverSplitJob::SendMultiDriver(QString *why)
{
    if (!FQivP) {
        if (why)
            *why = NoReplyReason();
        return false;
    }
    FQivP->InitXML(QStringLiteral("qiv"));
    pugi::xml_node e = FQivP->xml.document_element().append_child("multidriver");
    SetAttr(e, "book", IntToAttr(j->book));
    SetAttr(e, "bday", DayNumberToDateAttr(j->bday));
    for (int r = 1; r < 6; ++r) {
        QLineEdit *box = driverBoxes[size_t(r)];
        // isHidden tells whether the row itself was hidden, while isVisible would also be false
        // when only the page or dialog around it isn't shown.
        const int n = !box->isHidden() && !box->text().isEmpty() ? DriverNumberOf(box->text()) : 0;
        const QByteArray name = QStringLiteral("mdrno%1").arg(r).toLatin1();
        // A hidden or empty row, or one whose text finds no driver, gets the job's own driver:
        // with drno 7 and only row 1 set to driver 12, the request carries 12, 7, 7, 7, 7.
        SetAttr(e, name.constData(), IntToAttr(n >= 1 ? n : j->drno));
    }
    // From here on j is the judgement of the reply and hides the member j, the job row, so the
    // request must be complete before this line.
    const TReplyJudgement j = SendAndJudge(*FQivP, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::RefusalOnly);
    if (!j && why)
        *why = j.reason;
    return j.ok;
}

// Returns the driver to share with or move to, and 0 when nothing is left for the caller to do.
// The dialog's percent and moveJob are taken over only when it is accepted on the split page.
int SplitJobDialog(QPoint pt, TListJob *job, int &percent, bool &moveJob, const QString &driverText,
                   int driverNumber)
{
    moveJob = false;
    int asked = 0;
    if (AskSplitWithoutDialog(driverText, driverNumber, percent, moveJob, asked))
        return asked;
    if (!job)
        return 0;
    TFDriverSplitJob dialog(*job);
    PlaceAtScreenPoint(&dialog, pt, false, 10);
    dialog.Edit1->setText(driverText);
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    // "Assign Multi Driver" closes the dialog only once the server took the
    // assignment; nothing more is to be done.
    if (dialog.onMultiDriverPage())
        return 0;
    percent = dialog.Percentage();
    moveJob = dialog.MoveJob->isChecked();
    return DriverNumberOf(dialog.Edit1->text().trimmed());
}
