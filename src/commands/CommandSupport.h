#pragma once
// Helpers the despatch commands share: the copy of a row taken at entry, the
// driver's values copied at entry, the question and refusal dialogs, and the
// listing of service codes and notes that need attention.
#include "core/DateHelpers.h"
#include "platform/MessageDialog.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class TListJob;

// A copy of the row (TListJob::Assign), or null for no row.
std::unique_ptr<TListJob> CopyRow(const TListJob *job);

// What the commands read of a driver record, copied when a command begins.
struct TDriverFacts {
    bool exists = false;
    int number = 0;
    QString despno;       // display number (the number when the record has none)
    QString drname;
    QString drcompany;
    QString draffil;
    QString drclass;
    QString drrego;
    TDateTime drfinish = 0;
    TDateTime drlexpires = 0;
    TDateTime drBreakStart = 0;
    int drregoExp = 0;
    int drDaysWorked = 0;
    int drMaxCarryWeight = 0;
    int gvm = 0;
    int tare = 0;
    bool isdg = false;
    QList<int> compliance;
};
// The driver's record values; exists false when the roster has no such driver.
TDriverFacts DriverFacts(int drno);
// The driver's display number, or the number itself without a record.
QString DriverDisplayNumber(int drno);

// A question of that kind with Yes and No; true on Yes.
bool AskYesNo(MsgKind kind, const QString &text, MsgResult defaultButton = MsgResult::None);
// A confirmation with OK and Cancel; true on OK.
bool AskOkCancel(const QString &text);
// An error dialog with OK.
void Refuse(const QString &text);

// The job's rate, then each of its extra services 1..5, that are in the list
// (letter case ignored).
QStringList ListedServiceCodes(const TListJob &job, const QStringList &list);
// "Job N contains the following service code(s) "A, B". Are you sure you want
// to <verb> to driver D?"
QString ServiceCodesQuestion(int book, const QStringList &codes, const QString &verb, const QString &despno);
// The notes of the job (listnotes) whose codes are in the list, one warning
// each; false only when one is answered No. An empty list or no reply passes.
bool CheckNoteCodes(const TListJob &job, const QStringList &codes);
// Whole minutes from `from` to `to` (negative when to is earlier).
int WholeMinutes(TDateTime from, TDateTime to);
// Signed hours and minutes, hours not wrapped: "02:00", "26:10", "-01:30".
QString SignedDurationText(int minutes);
