/*
 * Opens the set-time dialog that fits a job and carries two times back to the caller. Both entry
 * routines run through Guarded into ShowForRow or ShowForJob, which ask ChooseDialog for the
 * variant. Four of the choices are handed to ScreenServices with a job number and day; the rest
 * are built here, their model is filled and loaded, and then RunDialog shows them. The model, not
 * the dialog result, holds the times, so they are copied out once the dialog has closed.
 * RegisterSetTime has to run before other screens can reach these routines through the service
 * tables.
 */
#include "screens/settime/SetTimeEntries.h"

#include "commands/ScreenServices.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/ShellServices.h"
#include "core/TFQivP.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "model/TQivJob.h"
#include "platform/MessageDialog.h"
#include "screens/settime/SetTimeDialog.h"

#include <QApplication>

#include <exception>
#include <memory>

using namespace SetTime;

namespace {

// A dialog no routine is registered for: said so, and Cancel.
bool NotAvailable(const QString &name)
{
    ShowInformationMessage(QStringLiteral("The %1 dialog is not available.").arg(name));
    return false;
}

// The client variants that take a job number and day.
bool ByNumber(Choice choice, int book, int bday, TDateTime &fromTime, TDateTime &toTime, bool completeJob)
{
    // Each hook is tested before its call, so an unset one ends in a message and false. Both
    // callers send just these four choices here.
    switch (choice) {
    case Choice::Daro:
        return ScreenServices.onShowSetTimeDaro ? ScreenServices.ShowSetTimeDaro(book, bday, fromTime, toTime, completeJob)
                                                : NotAvailable(QStringLiteral("Set Time (Daro)"));
    case Choice::Jov:
        return ScreenServices.onShowSetTimeJov ? ScreenServices.ShowSetTimeJov(book, bday, fromTime, toTime, completeJob)
                                               : NotAvailable(QStringLiteral("Set Time (Jov)"));
    case Choice::Quelm:
        return ScreenServices.onShowSetTimeQuelm
                   ? ScreenServices.ShowSetTimeQuelm(book, bday, fromTime, toTime, completeJob)
                   : NotAvailable(QStringLiteral("Set Time (Quelm)"));
    case Choice::Wyt:
        return ScreenServices.onShowSetTimeWyt ? ScreenServices.ShowSetTimeWyt(book, bday, fromTime, toTime, completeJob)
                                               : NotAvailable(QStringLiteral("Set Time (Wyt)"));
    default:
        return false;
    }
}

QString VariantName(Choice choice)
{
    switch (choice) {
    case Choice::Vorta:
        return QStringLiteral("Set Time (Vorta)");
    case Choice::Kesh:
        return QStringLiteral("Set Time (Kesh)");
    case Choice::WithReturn:
        return QStringLiteral("Set Time with return legs");
    default:
        return QStringLiteral("Set Time");
    }
}

// Runs the reference dialog on a prepared model; true on OK.
bool RunDialog(SetTimeDialog &dialog)
{
    // When Prepare refuses, the dialog is not shown and the caller gets the same false as for
    // Cancel.
    if (!dialog.Prepare())
        return false;
    return dialog.exec() == QDialog::Accepted;
}

// The active window is the Qt parent, but the unique_ptr owns the dialog and destroys it when the
// calling routine returns.
std::unique_ptr<SetTimeDialog> MakeDialog(Choice choice)
{
    switch (choice) {
    case Choice::WithReturn:
        return std::make_unique<TFSetTimeWithReturn>(QApplication::activeWindow());
    case Choice::Kesh:
        return std::make_unique<TFSetTimeKesh>(QApplication::activeWindow());
    case Choice::Vorta: {
        auto d = std::make_unique<TFSetTimeVorta>(QApplication::activeWindow());
        // Three client codes share this dialog and differ here in the title alone: " ORLEND " is
        // trimmed and lowered to "orlend" and gives "Set Times Orlend".
        const QString c = ClientCode.trimmed().toLower();
        d->setWindowTitle(c == QLatin1String("orlend")   ? QStringLiteral("Set Times Orlend")
                          : c == QLatin1String("pevrin") ? QStringLiteral("Set Times Pevrin Group")
                                                         : QStringLiteral("Set Time Vorta"));
        return d;
    }
    default:
        return std::make_unique<TFSetTime>(QApplication::activeWindow());
    }
}

// The dialogs this unit opens itself.
bool OwnDialog(Choice choice)
{
    return choice == Choice::Reference || choice == Choice::WithReturn || choice == Choice::Kesh
           || choice == Choice::Vorta;
}

bool ShowForRow(TListJob *row, TDateTime &fromTime, TDateTime &toTime, bool completeJob)
{
    const Choice choice = ChooseDialog(ClientCode, CompanyCodeOf(row->company), SetTimeWithReturn);
    if (choice == Choice::Daro || choice == Choice::Jov || choice == Choice::Quelm || choice == Choice::Wyt)
        return ByNumber(choice, row->book, row->bday, fromTime, toTime, completeJob);
    if (!OwnDialog(choice))
        return NotAvailable(VariantName(choice));
    // Cleared before the load can fail, so a failed load hands back 0 and 0 instead of the
    // caller's old values. The by-number dialogs above receive the references as they came.
    fromTime = 0;
    toTime = 0;
    const std::unique_ptr<SetTimeDialog> dialog = MakeDialog(choice);
    SetTimeModel &m = dialog->model();
    m.fromComplete = completeJob;
    // The load key and the starting times are read from this copy, because LoadJob may process
    // events.
    m.row = RowSnapshot::Of(row);
    m.loadBook = m.row.book;
    m.loadbday = m.row.bday;
    m.fromtime = m.row.time_p;
    m.tootime = m.row.time_mc;
    // From here on the row may be freed by a push: only the snapshot is used.
    row = nullptr;
    if (!FQivP || !m.LoadJob(*FQivP) || !m.job)
        return false;
    bool result = false;
    // A loaded job numbered 0 or below opens no dialog: the result is false and the times go back
    // as the row had them.
    if (m.job->book > 0)
        result = RunDialog(*dialog);
    // Copied after Cancel too, so a caller must test the result before using the times.
    fromTime = m.fromtime;
    toTime = m.tootime;
    return result;
}

bool ShowForJob(TQivJob *job, TDateTime &fromTime, TDateTime &toTime, bool completeJob)
{
    if (!job)
        return false;
    // The by-number dialogs, the row lookup and the load all take this day number, not job->bday
    // itself.
    const int dayNumber = DayNumber(job->bday);
    const Choice choice = ChooseDialog(ClientCode, CompanyCodeOf(job->company), SetTimeWithReturn);
    if (choice == Choice::Daro || choice == Choice::Jov || choice == Choice::Quelm || choice == Choice::Wyt)
        return ByNumber(choice, job->book, dayNumber, fromTime, toTime, completeJob);
    if (!OwnDialog(choice))
        return NotAvailable(VariantName(choice));
    // With fewer than two stops no dialog opens; the answer is true and the caller's times stay
    // untouched.
    if (job->Stops.size() < 2)
        return true;
    fromTime = 0;
    toTime = 0;
    const std::unique_ptr<SetTimeDialog> dialog = MakeDialog(choice);
    SetTimeModel &m = dialog->model();
    m.fromComplete = completeJob;
    // The row may be missing; the snapshot then lacks its present mark, and Display takes line
    // drivers from the services instead. Unlike in ShowForRow, the model's times are not seeded
    // from the row.
    const TListJob *row = JobListHandler ? JobListHandler->GetJob(job->book, dayNumber) : nullptr;
    m.row = RowSnapshot::Of(row);
    m.loadBook = job->book;
    m.loadbday = dayNumber;
    if (!FQivP || !m.LoadJob(*FQivP) || !m.job)
        return false;
    const bool result = RunDialog(*dialog);
    fromTime = m.fromtime;
    toTime = m.tootime;
    return result;
}

// Errors inside a dialog end it as Cancel.
template <class F>
bool Guarded(F &&run)
{
    // Unwinding destroys the dialog through its unique_ptr before the message appears. Times
    // already written to the caller's references are not rolled back.
    try {
        return run();
    } catch (const std::exception &e) {
        ShowErrorMessage(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowErrorMessage(QStringLiteral("The set-time dialog failed."));
    }
    return false;
}

} // namespace

bool ShowSetTime(TListJob *job, TDateTime &fromTime, TDateTime &toTime, bool completeJob)
{
    // ShowForRow reads the row without a null test, so it is made here; ShowForJob makes its own.
    if (!job)
        return false;
    return Guarded([&] { return ShowForRow(job, fromTime, toTime, completeJob); });
}

bool ShowSetTimeForJob(TQivJob *job, TDateTime &fromTime, TDateTime &toTime, bool completeJob)
{
    return Guarded([&] { return ShowForJob(job, fromTime, toTime, completeJob); });
}

void RegisterSetTime()
{
    // The four by-number hooks are not set here; ByNumber reports any of them that is still empty.
    ScreenServices.onShowSetTime = ShowSetTime;
    ScreenServices.onShowSetTimeForJob = ShowSetTimeForJob;
    ShellServices.onVortaSetTimeOpen = TFSetTimeVorta::Open;
}
