#pragma once
// A server-held file the console could not read (not XML, XML of another
// kind, a read the server refused) is not replaced silently by a save of
// what the console holds: the save first asks the despatcher, then has the
// server keep the file as it is under another name, and says where it is.
//
//     TUnreadFileGuard guard(fileName, QStringLiteral("filter templates"), ...);
//     guard.Read(problem);             // after each read; empty: it was read
//     if (!guard.BeforeSave()) return; // asked and kept (or said why not)
//     if (!save(...)) { ...; return; }
//     guard.Saved();                   // says where the old file is kept
#include "core/Preferences.h"

#include <QString>

// The name the server keeps a file it could not read under, before the file
// is replaced: the file's name without ".xml", then ".unreadable.",
// "ddmmyyyyhhnnss" of `now` and ".xml"; the `n`th name tried after one that
// was taken (n 2 and on) has "." and n before ".xml".
QString UnreadableCopyName(const QString &fileName, double now, int n = 1);

// True when the server's reason for not reading a file says it has no such
// file ("file "x" not found", "no such file", "file does not exist"): the
// site has none yet.
bool ReasonSaysNoFile(const QString &reason);

// Why a read through LoadSettingsFile did not read the file: "the server did
// not answer", the server's `reason` (or "the server could not read it"); empty
// when it was read, and when the server has no such file: a file that is not
// there yet is an empty one, which a save creates without asking or keeping.
QString ReadProblem(TSettingsFileRead read, const QString &reason);

// Why a file read as XML of another kind is not the console's: "its root
// element is "<name>", not "<expected>"" (a long name cut short).
QString ForeignRootProblem(const QString &rootName, const QString &expected);

// Asks the server to keep the file `fileName` as it is (read or not) under
// `as`: Kept, NoFile when the server has none, Taken when it holds a file
// named `as` already (which a copy never replaces), or Refused; with the
// server's reason (or why there was no answer) in `reason` but for Kept.
enum class TServerFileKeep { Kept, NoFile, Taken, Refused };
TServerFileKeep KeepServerFile(const QString &fileName, const QString &as, QString *reason);
// KeepServerFile under the first of the names UnreadableCopyName gives for
// `now` that is not taken (at most kUnreadableCopyTries of them), that name
// in `keptAs`.
constexpr int kUnreadableCopyTries = 100;
TServerFileKeep KeepUnreadableCopy(const QString &fileName, double now, QString *keptAs, QString *reason);

class TUnreadFileGuard {
public:
    // Ask: the despatcher is asked before the save. KeepAndTell: no question
    // (a save among others, as a dialog's OK makes): the file is kept
    // beside, and the despatcher told where.
    enum class TMode { Ask, KeepAndTell };
    // `what` names the file's content in sentences ("SMS templates"),
    // `fileNoun` the file ("template file"), `listed` what a save writes
    // ("templates listed here").
    TUnreadFileGuard(QString fileName, QString what, QString fileNoun, QString listed, TMode mode = TMode::Ask);

    // The outcome of a read: why the file could not be read, or empty.
    void Read(const QString &problem);
    bool unread() const { return !m_problem.isEmpty(); }
    const QString &problem() const { return m_problem; }

    // Before a save: after a failed read, asks the despatcher (Ask) and has
    // the server keep its file first. False when the save must not go on
    // (the despatcher said no, or the file could not be kept): said in a
    // box, or put in `why` when given.
    bool BeforeSave(QString *why = nullptr);
    // After a stored save: the file counts as read, and where the unread
    // file is kept (if it was) is said.
    void Saved();

private:
    QString m_fileName;
    QString m_what;
    QString m_fileNoun;
    QString m_listed;
    TMode m_mode;
    QString m_problem;
    QString m_keptAs;
};
