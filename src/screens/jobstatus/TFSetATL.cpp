/*
 * Lists a job's stops with a tick box each and sends a stop's authority-to-leave flag to the
 * server as soon as its box changes. showEvent fills the list from the job with signals blocked;
 * after that a tick runs StopListItemChecked, which calls SendMask and turns the box back if that
 * fails. A row's position in the list is its index in the job's Stops, so the two must stay in the
 * same order while the dialog is open. The job is held by plain pointer and must outlive the
 * dialog.
 */
#include "screens/jobstatus/TFSetATL.h"

#include "core/DateHelpers.h"
#include "core/GridLook.h"
#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"
#include "core/TextHelpers.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "model/TQivJob.h"
#include "model/TStop.h"
#include "platform/MessageDialog.h"
#include "screens/common/TDialogFields.h"
#include "screens/jobtimes/TStopDetailsPanel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QStyle>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QApplication>

namespace {

// Address lines may be parted by CR LF, a lone CR or LF, and all become LF before line n is taken.
// CR LF must be replaced first: otherwise "A\r\nB" would turn into "A", an empty line and "B", and
// the address column would show nothing.
QString AddressLine(const QString &address, int n)
{
    QString text = address;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return GetTextLine(text, n);
}

} // namespace

TFSetATL::TFSetATL(const TQivJob *job, QWidget *parent) : QDialog(parent), myJob(job)
{
    setObjectName(QStringLiteral("FSetATL"));
    setWindowTitle(QStringLiteral("Adjust Authority to Leave"));
    setModal(true);
    auto *outer = new QHBoxLayout(this);
    Panel = new TStopDetailsPanel({QStringLiteral("Job Details"), QStringLiteral("Pickup Address"), false,
                                   QStringLiteral("Deliovery Address")},
                                  this);
    outer->addWidget(Panel);
    auto *right = new QVBoxLayout;
    auto *heading = new QLabel(QStringLiteral("Job Stops"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    right->addWidget(heading);
    StopList = new QTreeWidget(this);
    StopList->setObjectName(QStringLiteral("StopList"));
    StopList->setRootIsDecorated(false);
    StopList->setSelectionBehavior(QAbstractItemView::SelectRows);
    StopList->setHeaderLabels({QStringLiteral("ATL"), QStringLiteral("Suburb"), QStringLiteral("Name"),
                               QStringLiteral("Address")});
    const int widths[] = {40, 100, 150, 150};
    for (int c = 0; c < 4; ++c)
        StopList->setColumnWidth(c, widths[c]);
    StopList->setFixedSize(460, 380);
    right->addWidget(StopList);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    DoneBtn = new QPushButton(QStringLiteral("&Done"), this);
    DoneBtn->setObjectName(QStringLiteral("DoneBtn"));
    DoneBtn->setAutoDefault(false);
    buttons->addWidget(DoneBtn);
    right->addLayout(buttons);
    right->addStretch(1);
    outer->addLayout(right);
    new TDialogFields(this);
    connect(DoneBtn, &QPushButton::clicked, this, &QDialog::accept);
    // itemChanged fires for changes made by code as well as by the user, so code that sets a tick
    // blocks the list's signals first.
    connect(StopList, &QTreeWidget::itemChanged, this, &TFSetATL::StopListItemChecked);
    resize(747, 478);
    ApplyTheme(this);
}

void TFSetATL::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only a show asked for by the program refills the list; a restore from minimised keeps the
    // rows as they are.
    if (event->spontaneous())
        return;
    Panel->clearValues();
    Panel->JobNumber->setText(QString::number(myJob->book));
    Panel->JobDate->setText(DateTextBlank(myJob->bday));
    if (!myJob->Stops.empty()) {
        const TStop &first = *myJob->Stops.front();
        const TStop &last = *myJob->Stops.back();
        Panel->SuburbName->setText(first.SSuburb);
        TStopDetailsPanel::SetAddress(Panel->AddressDetails, first.SAddress);
        Panel->DSuburbName->setText(last.SSuburb);
        TStopDetailsPanel::SetAddress(Panel->DAddressDetails, last.SAddress);
    }
    // Filled with the tick handler off: the flags are the job's own.
    const QSignalBlocker quiet(StopList);
    StopList->clear();
    for (size_t i = 0; i < myJob->Stops.size(); ++i) {
        const TStop &s = *myJob->Stops[i];
        auto *item = new QTreeWidgetItem(StopList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // The first stop is the pick-up and starts unticked even if its atl flag is set.
        item->setCheckState(0, i > 0 && s.atl ? Qt::Checked : Qt::Unchecked);
        item->setText(1, s.SSuburb);
        item->setText(2, AddressLine(s.SAddress, 0));
        item->setText(3, AddressLine(s.SAddress, 1));
    }
    ShowStopsWhole();
}

void TFSetATL::ShowStopsWhole()
{
    // The suburbs, names and addresses whole (their design widths show
    // "Dandenong S..." and "Acme Engineering Pt..."): each column widens to
    // its texts, and the list (the dialog with it) to its columns.
    for (int c = 1; c < StopList->columnCount(); ++c)
        WidenToCells(StopList, c, 260);
    // Sums both frame edges and the column widths, to compare with the list's outer width.
    int columns = 2 * StopList->frameWidth();
    for (int c = 0; c < StopList->columnCount(); ++c)
        columns += StopList->columnWidth(c);
    // Room for the scroll bar when the stops run past the list's foot.
    const int rows = StopList->topLevelItemCount();
    // The first row's height stands for every row. The header takes its share of the list's
    // height, so only the rest counts as room for rows.
    if (rows > 0 && rows * StopList->sizeHintForRow(0) > StopList->height() - StopList->header()->height())
        columns += StopList->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, StopList);
    // The list is only ever widened here, never narrowed. Activating the layout applies the new
    // width at once instead of waiting for the posted layout event.
    if (columns > StopList->width()) {
        StopList->setFixedWidth(columns);
        layout()->activate();
    }
}

void TFSetATL::StopListItemChecked(QTreeWidgetItem *item, int column)
{
    // Only column 0 carries the tick box; changes to the text columns send nothing.
    if (column != 0 || !item)
        return;
    const int index = StopList->indexOfTopLevelItem(item);
    const bool ticked = item->checkState(0) == Qt::Checked;
    // A tick on the pick-up is undone without a request. Signals are blocked so that the undo does
    // not call this handler again.
    if (index == 0) {
        if (ticked) {
            const QSignalBlocker quiet(StopList);
            item->setCheckState(0, Qt::Unchecked);
        }
        return;
    }
    QString why;
    if (!SendMask(index, ticked, why)) {
        {
            // Without the blocker, turning the box back would raise itemChanged and send the
            // opposite request: a refused "set" on stop 2 would be followed by a "clear" for it.
            // The inner scope ends the blocking before the message is shown.
            const QSignalBlocker quiet(StopList);
            item->setCheckState(0, ticked ? Qt::Unchecked : Qt::Checked);
        }
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to change the authority to leave"), why));
    }
}

bool TFSetATL::SendMask(int stopIndex, bool set, QString &why)
{
    // Returns with `why` untouched, so the message then has no reason from a reply to give.
    if (!FQivP || stopIndex < 0 || stopIndex >= int(myJob->Stops.size()))
        return false;
    FQivP->InitXML(QStringLiteral("qiv"));
    pugi::xml_node e = FQivP->xml.document_element().append_child("job");
    SetAttr(e, "command", "mask");
    SetAttr(e, "mask", set ? "set" : "clear");
    // The server is told the stop's own stopid, not its position in the list; the position serves
    // only to find the stop.
    SetAttr(e, "stopid", IntToAttr(myJob->Stops[size_t(stopIndex)]->stopid));
    SetAttr(e, "mode", "authtoleave");
    SetAttr(e, "sa", IntToAttr(myJob->servarea));
    SetAttr(e, "driver", IntToAttr(myJob->driver));
    SetAttr(e, "book", IntToAttr(myJob->book));
    SetAttr(e, "bday", DateToAttr(myJob->bday));
    const TReplyJudgement j = SendAndJudge(*FQivP, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::RefusalOnly);
    why = j.reason;
    return j.ok;
}

bool AdjustAuthorityToLeave(TQivJob *job)
{
    if (!job)
        return false;
    // Over the window it is opened from, as the other job dialogs.
    TFSetATL dialog(job, QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted;
}
