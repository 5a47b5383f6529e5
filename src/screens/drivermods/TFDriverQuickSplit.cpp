/*
 * Shares a job's driver pay out in fixed amounts, held in DriverSplits with one entry for the
 * original driver. LoadJob runs once after the first show: it fetches the job, totals the pay of
 * its services, then fetches the stored split. SplitClick and DeleteClick move money between the
 * original driver's entry and another's, and RedrawSplitPayGrid rebuilds the list from
 * DriverSplits after each change. The original driver's share and AvailableSplit start equal and
 * change by the same amounts, so both must be updated together. Nothing reaches the server until
 * SaveClick sends the whole split.
 */
#include "screens/drivermods/TFDriverQuickSplit.h"

#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "core/Tools.h"
#include "core/XmlHelpers.h"
#include "model/TDriverListHandler.h"
#include "model/TListJob.h"
#include "model/TQivJob.h"
#include "model/TService.h"
#include "model/TStop.h"
#include "model/TdriverDetails.h"
#include "platform/DialogOpening.h"
#include "platform/MessageDialog.h"
#include "screens/common/TDialogFields.h"
#include "screens/jobmodify/JobEditSession.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Joins the parts as label lines. An empty part still takes its line, so "A", "" and "C" give
// three lines with a blank one in the middle.
QString Lines(std::initializer_list<QString> parts)
{
    QStringList out;
    for (const QString &p : parts)
        out << p.trimmed();
    return out.join(QLatin1Char('\n'));
}

// Fifteen significant digits hide the noise of summing doubles: 0.1 + 0.2 is held as
// 0.30000000000000004 and shows as 0.3. Whole quantities show without decimals.
QString QtyText(double qty)
{
    return QString::number(qty, 'g', 15);
}

} // namespace

// Builds the widgets and fills in what the list row already knows. The row is only read here: its
// book and day number are copied for LoadJob, so the dialog does not depend on the row afterwards.
TFDriverQuickSplit::TFDriverQuickSplit(const TListJob &row, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FDriverQuickSplit"));
    setWindowTitle(QStringLiteral("Quick Split Job"));
    book = row.book;
    rowDay = row.bday;

    auto *job = new QGroupBox(QStringLiteral("Split Job"), this);
    job->setObjectName(QStringLiteral("JobPanel"));
    auto *jl = new QGridLayout(job);
    // Adds a caption and an empty value label on grid row r and returns the value label, whose
    // text can be selected with the mouse for copying.
    auto label = [&](const QString &caption, int r) {
        jl->addWidget(new QLabel(caption, job), r, 0, Qt::AlignTop);
        auto *value = new QLabel(job);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        jl->addWidget(value, r, 1);
        return value;
    };
    JobNumber = label(QStringLiteral("Job Number :"), 0);
    JobDate = label(QStringLiteral("Job Date :"), 1);
    CustomerCode = label(QStringLiteral("Customer Code :"), 2);
    CustomerName = label(QStringLiteral("Name :"), 3);
    FromHeading = new QLabel(job);
    FromAddress = new QLabel(job);
    ToHeading = new QLabel(job);
    ToAddress = new QLabel(job);
    for (QLabel *h : {FromHeading, ToHeading}) {
        QFont f = h->font();
        f.setBold(true);
        h->setFont(f);
    }
    jl->addWidget(FromHeading, 4, 0, 1, 2);
    jl->addWidget(FromAddress, 5, 0, 1, 2);
    jl->addWidget(ToHeading, 6, 0, 1, 2);
    jl->addWidget(ToAddress, 7, 0, 1, 2);
    jl->setRowStretch(8, 1);

    auto *right = new QWidget(this);
    auto *rl = new QGridLayout(right);
    rl->addWidget(new QLabel(QStringLiteral("Service Tally (All legs combined)"), right), 0, 0, 1, 5);
    ListView2 = new QTreeWidget(right);
    ListView2->setObjectName(QStringLiteral("ListView2"));
    ListView2->setRootIsDecorated(false);
    ListView2->setHeaderLabels({QStringLiteral("Code"), QStringLiteral("Name"), QStringLiteral("Qty"), QStringLiteral("Amount")});
    const int tallyWidths[] = {100, 200, 80, 90};
    for (int i = 0; i < 4; ++i)
        ListView2->setColumnWidth(i, tallyWidths[i]);
    rl->addWidget(ListView2, 1, 0, 1, 5);
    rl->addWidget(new QLabel(QStringLiteral("Driver Pays"), right), 2, 0, 1, 5);
    ListView1 = new QTreeWidget(right);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setHeaderLabels({QStringLiteral("Driver"), QStringLiteral("Driver Name"), QStringLiteral("Pay")});
    const int payWidths[] = {100, 210, 160};
    for (int i = 0; i < 3; ++i)
        ListView1->setColumnWidth(i, payWidths[i]);
    rl->addWidget(ListView1, 3, 0, 1, 5);
    rl->addWidget(new QLabel(QStringLiteral("Split To Driver :"), right), 4, 0);
    Edit1 = new QLineEdit(right);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    rl->addWidget(Edit1, 4, 1);
    DeleteButton = new QPushButton(QStringLiteral("Delete"), right);
    DeleteButton->setObjectName(QStringLiteral("DeleteButton"));
    rl->addWidget(DeleteButton, 4, 4);
    DriverName = new QLabel(right);
    DriverName->setObjectName(QStringLiteral("DriverName"));
    rl->addWidget(DriverName, 4, 2, 1, 2);
    rl->addWidget(new QLabel(QStringLiteral("Amount :"), right), 5, 0);
    amount = new QLineEdit(right);
    amount->setObjectName(QStringLiteral("amount"));
    rl->addWidget(amount, 5, 1);
    SplitButton = new QPushButton(QStringLiteral("Split"), right);
    SplitButton->setObjectName(QStringLiteral("SplitButton"));
    rl->addWidget(SplitButton, 5, 2);
    rl->addWidget(new QLabel(QStringLiteral("Available to split :"), right), 6, 0);
    Available = new QLabel(right);
    Available->setObjectName(QStringLiteral("Available"));
    rl->addWidget(Available, 6, 1);
    SaveButton = new QPushButton(QStringLiteral("Save"), right);
    SaveButton->setObjectName(QStringLiteral("SaveButton"));
    CancelButton = new QPushButton(QStringLiteral("Cancel"), right);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(SaveButton);
    buttons->addWidget(CancelButton);
    rl->addLayout(buttons, 7, 0, 1, 5);
    rl->setColumnStretch(3, 1);

    auto *top = new QHBoxLayout(this);
    top->addWidget(job);
    top->addWidget(right, 1);
    resize(1000, 560);

    // The exit checks are tied to the two edits here, after the edits and the Cancel button exist.
    // Both handlers accept an empty field, so a user can move through the dialog without entering
    // a split.
    fields = new TDialogFields(this);
    fields->setCancelButton(CancelButton);
    fields->setExit(Edit1, [this] { return Edit1Exit(); });
    fields->setExit(amount, [this] { return AmountExit(); });
    connect(SplitButton, &QPushButton::clicked, this, &TFDriverQuickSplit::SplitClick);
    connect(DeleteButton, &QPushButton::clicked, this, &TFDriverQuickSplit::DeleteClick);
    connect(SaveButton, &QPushButton::clicked, this, &TFDriverQuickSplit::SaveClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    // The job as the row shows it.
    JobNumber->setText(QString::number(row.book));
    CustomerCode->setText(QString(row.client));
    CustomerName->setText(QString(row.CustName));
    FromHeading->setText(QStringLiteral("From ") + QString(row.fromsub).trimmed() + QLatin1Char(' '));
    ToHeading->setText(QStringLiteral("To ") + QString(row.tosub) + QLatin1Char(' '));
    FromAddress->setText(Lines({row.fname, row.faddr, row.finstr}));
    ToAddress->setText(Lines({row.tname, row.taddr, row.tinstr}));
    ApplyTheme(this);
}

// Defined here, where TQivJob is a complete type: the header only declares it, and the unique_ptr
// needs the full class to delete it.
TFDriverQuickSplit::~TFDriverQuickSplit() = default;

void TFDriverQuickSplit::showEvent(QShowEvent *event)
{
    // A show event can come again, for instance when the window is restored, and a second load
    // would throw away splits not yet saved. The loaded flag and the spontaneous check keep the
    // load to the first show by the program.
    QDialog::showEvent(event);
    if (loaded || event->spontaneous())
        return;
    loaded = true;
    RunOpeningWork(this, [this] {
        // Tracks whether the dialog still exists, since LoadJob waits on the server and returns
        // false both for a failed load and for a dialog closed during the wait.
        QPointer<TFDriverQuickSplit> self(this);
        // Not loaded, the dialog has nothing to split: it closes (the error
        // told) unless the despatcher closed it meanwhile.
        if (!LoadJob() && StillOpen(self))
            reject();
    });
}

// Works in a fixed order: reset, job request, tally, stored split, then the original driver's
// remainder. Both requests and their replies use the one document in FQivP, so the job has to be
// read out of the first reply before the second request is built. The window can be closed during
// each wait, which is why StillOpen is tested before members are touched again.
bool TFDriverQuickSplit::LoadJob()
{
    DriverName->clear();
    Available->clear();
    Edit1->clear();
    amount->clear();
    Edit1->setFocus();
    // Lists and totals are emptied together, because the loops below add to them and a second load
    // would otherwise count the pay twice.
    ListView1->clear();
    ListView2->clear();
    ServiceTallies.clear();
    DriverSplits.clear();
    totalDriverPay = Money();
    // The row carries its day as a number. It is turned into a date first, since both requests and
    // the later save identify the job by book and day.
    if (!JobEditSession::DayNumberDate(rowDay, &day)) {
        ShowErrorMessage(QStringLiteral("Error loading job details"));
        return false;
    }
    JobDate->setText(DateText(day));
    QPointer<TFDriverQuickSplit> self(this);
    if (!FQivP)
        return false;
    FQivP->InitXML(QStringLiteral("qiv"));
    JobEditSession::BuildLoadRequest(FQivP->xml.document_element(), book, day);
    const bool sent = FQivP->MessageQiv(QStringLiteral("booking"), 1, 1, 10);
    // Closed meanwhile: nothing more is asked or said.
    if (!StillOpen(self))
        return false;
    // A request that failed and a reply without a usable job both end up as a null job, so one
    // error message covers them.
    std::unique_ptr<TQivJob> job = sent ? JobEditSession::JobFromLoadReply(FQivP->xml.document_element(), day) : nullptr;
    if (!job) {
        ShowErrorMessage(QStringLiteral("Error loading job details"));
        return false;
    }
    QivJob = std::move(job);
    // The extra pay is loaded before the tally loop reads each service's dpay. The window may have
    // closed by the time it returns, so that is checked again.
    QivJob->LoadExtraPayInfo();
    if (!StillOpen(self))
        return false;
    originalDriver = QivJob->driver;

    // The tally, by code in any case, in order of first appearance.
    for (const auto &stop : QivJob->Stops) {
        for (const auto &svc : stop->SServices) {
            // The total is summed from the same dpay values as the tally rows, so the Amount
            // column adds up to the pay that can be split.
            totalDriverPay += svc->dpay;
            const QString code = QString(svc->Code);
            // A linear search keeps the order of first appearance, which a sorted map would lose.
            // Codes "ab" and "AB" share one row, which keeps the spelling, name and basis of the
            // first one met.
            auto it = std::find_if(ServiceTallies.begin(), ServiceTallies.end(), [&](const TServiceTally &t) {
                return t.code.compare(code, Qt::CaseInsensitive) == 0;
            });
            if (it == ServiceTallies.end()) {
                ServiceTallies.push_back({code, QString(svc->desc), QString(QChar::fromLatin1(svc->basis)), 0, Money()});
                // push_back may move the vector's storage and leaves the old end iterator invalid,
                // so the iterator is taken again before the sums are added.
                it = ServiceTallies.end() - 1;
            }
            it->amount += svc->dpay;
            it->qty += svc->qty.ToDouble();
        }
    }
    for (const TServiceTally &t : ServiceTallies)
        new QTreeWidgetItem(ListView2, {t.code, t.name, QtyText(t.qty) + QLatin1Char(' ') + BasisUnitText(t.basis),
                                        MoneyText(t.amount)});

    // The stored split: leg 1's other drivers with fixed amounts.
    AvailableSplit = totalDriverPay;
    // Starts the second request in the same document. AvailableSplit holds the full pay at this
    // point and goes down by each stored share as it is read.
    FQivP->InitXML(QStringLiteral("qiv"));
    pugi::xml_node e = FQivP->xml.document_element().append_child("advancedsplit");
    SetAttr(e, "command", "loadadvancedsplit");
    SetAttrInt(e, "book", QivJob->book);
    SetAttr(e, "bday", DateToYMDAttr(day));
    const bool stored = FQivP->MessageQiv(QStringLiteral("despatch"), 1, 1, 10);
    if (!StillOpen(self))
        return false;
    // A failed request is not an error here: the dialog opens with no stored shares and the whole
    // pay with the original driver.
    if (stored) {
        pugi::xml_node first;
        // Finds the first element under the root, stepping over other node types. With none, the
        // node stays null, and the loop below then has no children to visit.
        for (pugi::xml_node c = FQivP->xml.document_element().first_child(); c && !first; c = c.next_sibling())
            if (c.type() == pugi::node_element)
                first = c;
        for (pugi::xml_node leg = first.first_child(); leg; leg = leg.next_sibling()) {
            // Only leg 1 is read. Element names are compared without regard to case.
            if (leg.type() != pugi::node_element || qstricmp(leg.name(), "leg") != 0 || GetAttrInt(leg, "legno") != 1)
                continue;
            for (pugi::xml_node d = leg.first_child(); d; d = d.next_sibling()) {
                if (d.type() != pugi::node_element || qstricmp(d.name(), "driver") != 0)
                    continue;
                const int drno = GetAttrInt(d, "driver");
                // The original driver is skipped because that share is worked out below as the
                // remainder. A driver the list does not know is skipped too, and the amount stays
                // in the original driver's share.
                if (drno == originalDriver || !DriverListHandler || !DriverListHandler->GetDriverDetails(drno))
                    continue;
                Money share;
                // A missing or unreadable amount counts as zero: the driver is still listed, but
                // takes nothing from the original driver.
                if (!Money::TryParse(GetAttrText(d, "fixed0"), &share))
                    share = Money();
                DriverSplits.push_back({drno, share});
                AvailableSplit -= share;
            }
        }
    }
    Money others;
    for (const TDriverSplitDetails &s : DriverSplits)
        others += s.splitAmount;
    // The original driver gets what the others leave, so the shares add up to the total. With
    // 120.00 in all and stored shares of 30.00 and 20.00, the entry is 70.00, the same as
    // AvailableSplit. It is added last here, and the redraw moves it to the top row.
    DriverSplits.push_back({originalDriver, totalDriverPay - others});
    RedrawSplitPayGrid();
    return true;
}

// Looks the share up on each call instead of keeping a copy. Before a load DriverSplits is empty
// and the result is zero.
Money TFDriverQuickSplit::OriginalAmount() const
{
    for (const TDriverSplitDetails &s : DriverSplits)
        if (s.drno == originalDriver)
            return s.splitAmount;
    return Money();
}

// Rebuilds the rows from DriverSplits without changing it, so row order and vector order can
// differ. Rows must therefore be matched to entries by driver number, never by position.
void TFDriverQuickSplit::RedrawSplitPayGrid()
{
    ListView1->clear();
    for (const TDriverSplitDetails &s : DriverSplits) {
        // Details are looked up on each redraw. A driver missing from the list still gets a row,
        // with the plain number and no name.
        const TdriverDetails *dd = DriverListHandler ? DriverListHandler->GetDriverDetails(s.drno) : nullptr;
        auto *item = new QTreeWidgetItem({dd ? dd->GetDriverDisplayNumber() : QString::number(s.drno),
                                          dd ? QString(dd->drname) : QString(), MoneyText(s.splitAmount)});
        // The first column shows a display number, which need not be the plain one, so DeleteClick
        // reads the driver number from here.
        item->setData(0, Qt::UserRole, s.drno);
        ListView1->addTopLevelItem(item);
        if (s.drno == originalDriver && ListView1->topLevelItemCount() > 1) {
            // The original driver always stands first: it changes places
            // with the first row.
            const int last = ListView1->topLevelItemCount() - 1;
            // The last row is taken out before row 0, so that its index is still right, and the
            // rows go back in the opposite order. Entries A, B and original come out as original,
            // B, A.
            QTreeWidgetItem *orig = ListView1->takeTopLevelItem(last);
            QTreeWidgetItem *first = ListView1->takeTopLevelItem(0);
            ListView1->insertTopLevelItem(0, orig);
            ListView1->insertTopLevelItem(last, first);
        }
    }
    Available->setText(MoneyText(AvailableSplit));
}

// Turns the typed text into a driver number greater than zero. It returns 0 when no driver matches
// and -1 when the driver already has a share, the original driver included, so callers must test
// for a result above zero.
int TFDriverQuickSplit::CheckedDriver(bool showErrors)
{
    const QString text = Edit1->text().trimmed();
    TdriverDetails *dd = DriverListHandler && !text.isEmpty() ? DriverListHandler->ValidateDriverNumber(text) : nullptr;
    if (!dd) {
        if (showErrors) {
            ShowErrorMessage(QStringLiteral("Invalid driver"));
            Edit1->setFocus();
            Edit1->selectAll();
        }
        return 0;
    }
    // The edit and the name label are filled before the duplicate test, so the user can see which
    // driver the refusal is about.
    Edit1->setText(dd->GetDriverDisplayNumber());
    DriverName->setText(QString(dd->drname));
    const int drno = dd->drNumber;
    // One entry per driver matters because DeleteClick finds the entry by number and takes the
    // first match.
    if (std::any_of(DriverSplits.begin(), DriverSplits.end(), [drno](const TDriverSplitDetails &s) { return s.drno == drno; })) {
        if (showErrors) {
            ShowErrorMessage(QStringLiteral("Can not use driver that job is already split too"));
            Edit1->setFocus();
            Edit1->selectAll();
        }
        return -1;
    }
    return drno;
}

bool TFDriverQuickSplit::Edit1Exit()
{
    // Cleared first, so that the name of an earlier driver does not stay beside an empty or
    // unknown number.
    DriverName->clear();
    if (Edit1->text().trimmed().isEmpty())
        return true;
    return CheckedDriver(true) > 0;
}

// Accepts an amount above zero and up to AvailableSplit inclusive, so the original driver can be
// left with nothing but not with less. On failure it tells the error, selects the text and leaves
// *out untouched.
bool TFDriverQuickSplit::CheckAmount(Money *out)
{
    Money value;
    if (!Money::TryParse(amount->text().trimmed(), &value) || value <= Money()) {
        ShowErrorMessage(QStringLiteral("Please enter a valid amount"));
        amount->setFocus();
        amount->selectAll();
        return false;
    }
    if (value > AvailableSplit) {
        ShowErrorMessage(QStringLiteral("Can not split more then the available amount: $") + AvailableSplit.ToWireText());
        amount->setFocus();
        amount->selectAll();
        return false;
    }
    if (out)
        *out = value;
    return true;
}

bool TFDriverQuickSplit::AmountExit()
{
    if (amount->text().trimmed().isEmpty())
        return true;
    Money value;
    if (!CheckAmount(&value))
        return false;
    // Puts the parsed amount back in the edit, so the user sees the value as it was understood.
    amount->setText(value.ToWireText());
    return true;
}

void TFDriverQuickSplit::SplitClick()
{
    // The checks of the two fields run again: a direct click skips their exits.
    const int drno = CheckedDriver(true);
    // Covers both the unknown driver (0) and the one already in the split (-1); CheckedDriver has
    // told the error.
    if (drno <= 0)
        return;
    // AmountExit lets an empty amount pass, so it has to be refused here.
    if (amount->text().trimmed().isEmpty()) {
        ShowErrorMessage(QStringLiteral("Invalid amount"));
        amount->setFocus();
        return;
    }
    Money value;
    if (!CheckAmount(&value))
        return;
    // The amount is moved, not added: the new entry gets it, and the original driver's share and
    // AvailableSplit both lose it. With 100.00 available, splitting off 30.00 leaves 70.00 in
    // both, and the shares still add up to 100.00.
    DriverSplits.push_back({drno, value});
    for (TDriverSplitDetails &s : DriverSplits)
        if (s.drno == originalDriver)
            s.splitAmount -= value;
    AvailableSplit -= value;
    Edit1->clear();
    amount->clear();
    DriverName->clear();
    RedrawSplitPayGrid();
}

// Undoes one split by giving its amount back to the original driver. The change is local until
// Save.
void TFDriverQuickSplit::DeleteClick()
{
    if (MessageDialog(MsgKind::Confirmation, QStringLiteral("Are you sure you want to delete the selected driver split entry?"),
                      MsgButtons::OkCancel) != MsgResult::Ok)
        return;
    QTreeWidgetItem *selected = nullptr;
    for (int i = 0; i < ListView1->topLevelItemCount() && !selected; ++i)
        if (ListView1->topLevelItem(i)->isSelected())
            selected = ListView1->topLevelItem(i);
    if (!selected)
        return;
    // Row 0 is the original driver, as RedrawSplitPayGrid keeps it there. That entry takes back
    // the deleted amounts, so it has to stay.
    if (ListView1->indexOfTopLevelItem(selected) == 0) {
        ShowErrorMessage(QStringLiteral("Cannot delete original driver"));
        return;
    }
    const int drno = selected->data(0, Qt::UserRole).toInt();
    auto it = std::find_if(DriverSplits.begin(), DriverSplits.end(), [drno](const TDriverSplitDetails &s) { return s.drno == drno; });
    if (it == DriverSplits.end())
        return;
    // Copied before the erase, which makes the iterator invalid.
    const Money back = it->splitAmount;
    DriverSplits.erase(it);
    for (TDriverSplitDetails &s : DriverSplits)
        if (s.drno == originalDriver)
            s.splitAmount += back;
    AvailableSplit += back;
    selected->setSelected(false);
    RedrawSplitPayGrid();
}

// Sends every share, the original driver's included, as one complete split. It does nothing before
// a job has been loaded.
void TFDriverQuickSplit::SaveClick()
{
    if (!QivJob || !FQivP)
        return;
    FQivP->InitXML(QStringLiteral("qiv"));
    pugi::xml_node e = FQivP->xml.document_element().append_child("quicksplit");
    SetAttr(e, "command", "savequicksplit");
    SetAttrInt(e, "book", QivJob->book);
    SetAttr(e, "bday", DateToYMDAttr(day));
    SetAttrInt(e, "originaldriver", originalDriver);
    for (const TDriverSplitDetails &s : DriverSplits) {
        pugi::xml_node sp = e.append_child("split");
        SetAttrInt(sp, "drno", s.drno);
        SetAttr(sp, "amount", CurrToCentsAttr(s.splitAmount));
    }
    QPointer<TFDriverQuickSplit> self(this);
    // Saved unless the server refuses it: the answer's STATUS is not read.
    const TReplyJudgement j = SendAndJudge(*FQivP, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::RefusalOnly);
    // The dialog may have been destroyed while the request waited, so no member may be touched
    // before this test.
    if (!self)
        return;
    // A negative index marks a save message that could not be sent, which gets its own wording.
    // Other failures show the server's reason below. In both cases the dialog stays open with its
    // entries, so the user can try again.
    if (!j && j.index < 0) {
        ShowErrorMessage(RefusalText(QStringLiteral("failed to send save message to server"), j.reason));
        return;  // the split stays on screen
    }
    if (!j) {
        ShowErrorMessage(QStringLiteral("The split was not saved: ") + j.reason);
        return;
    }
    reject();
}

// Runs the dialog modally on the stack and returns once it is closed. The row has to stay valid
// only while the constructor runs.
void ShowDriverQuickSplit(const TListJob *row)
{
    if (!row || row->drno <= 0)
        return;
    TFDriverQuickSplit dialog(*row);
    dialog.exec();
}
