/*
 * Lets the user edit one moment, kept as a whole day in _podDate and a fraction of a day in
 * _podTime. The constructor splits the start value and ties each box to its half; showEvent writes
 * the halves and the job's details into the window; leaving a box reads it back.
 */
#include "screens/jobtimes/TPodTimeDialog.h"

#include "core/Themes.h"
#include "model/TListJob.h"
#include "screens/common/TDialogFields.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QShowEvent>

#include <cmath>

TPodTimeDialog::TPodTimeDialog(const Design &design_, const TListJob &row, TDateTime start, QWidget *parent)
    : TJobSideDialog(design_.caption, design_.heading,
                     TStopDetailsPanel::Layout{QStringLiteral("Stop Details"), QStringLiteral("Stop Address"), true, {}},
                     parent),
      j(std::make_unique<TListJob>()), design(design_)
{
    // A small tool window with only a close box.
    setWindowFlags(Qt::Tool | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    // A copy, so the dialog does not depend on the caller's row while it is open.
    j->Assign(row);
    // A start of 46000.75 splits into day 46000 and 0.75, which is 18:00.
    _podDate = std::floor(start);
    _podTime = start - _podDate;
    PODDate = new QLineEdit(this);
    PODDate->setObjectName(QStringLiteral("PODDate"));
    PODTime = new QLineEdit(this);
    PODTime->setObjectName(QStringLiteral("PODTime"));
    Form->addRow(QStringLiteral("Date :"), PODDate);
    Form->addRow(QStringLiteral("Time :"), PODTime);
    setTabOrder(PODDate, PODTime);
    setTabOrder(PODTime, Button1);
    setTabOrder(Button1, Button2);
    Fields->setExit(PODDate, [this] { return ReadDateBox(PODDate, _podDate); });
    Fields->setExit(PODTime, [this] { return ReadTimeBox(PODTime, _podTime); });
    // Comes after the two rows, so the minimum size takes them into account.
    keepSize(461, design.height);
    ApplyTheme(this);
}

TPodTimeDialog::~TPodTimeDialog() = default;

void TPodTimeDialog::showEvent(QShowEvent *event)
{
    TJobSideDialog::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimised window is restored;
    // filling again would overwrite text not yet read.
    if (event->spontaneous())
        return;
    PODDate->setText(DateTextBlank(_podDate));
    PODTime->setText(TimeText(_podTime));
    Panel->clearValues();
    Panel->JobNumber->setText(QString::number(j->book));
    Panel->JobDate->setText(DayNumberShortText(j->bday));
    Panel->StopNumber->setText(design.stopNumber);
    // A stop the row does not have leaves the stop labels empty.
    if (design.stopIndex >= 0 && size_t(design.stopIndex) < j->stops.size()) {
        const TListJobStop &stop = *j->stops[size_t(design.stopIndex)];
        Panel->SuburbName->setText(stop.sub);
        TStopDetailsPanel::SetAddress(Panel->AddressDetails, stop.name);
    }
    QLineEdit *first = firstBox();
    first->setFocus(Qt::OtherFocusReason);
    // With the text selected, typing replaces the old value at once.
    first->selectAll();
}
