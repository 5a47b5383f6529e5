#pragma once
// Projects as the server keeps them: the "project" requests of the module
// "despatch" (load, createproject, addjob, savenote), the primary job's note
// list, and the two notes a project keeps on its primary job: the project
// information ("PJI": name, target completion date, description) and the
// record of quantities drawn down for a new project job ("PJM").
//
// A request succeeds only when every section it sent comes back with STATUS
// "SUCCESS" (the one judgement of core/ReplyJudgement.h); a refusal of any
// word, no reply or a busy link fails, with the reason where one is asked.
#include "core/Money.h"
#include "core/SharedRecords.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TFQivP;
class TNote;
class TQivJob;

// The job of one row of a project job grid.
struct TRef {
    int book = 0;
    int bday = 0;  // day number
};

// One job row of a loaded project.
struct TProjectJob {
    QString book;  // as sent
    int bookNo = 0;
    int bday = 0;
    int projectid = 0;
    int reqday = 0;  // 0 or less: the job day
    QString frs, tos, rate, alloc, truck, trailer;
    TDateTime arrivepu = 0, leavepu = 0, arrivedel = 0, leavedel = 0;
    int mins = 0;
    bool hasFee = false;
    qint64 fee = 0;  // cents
    QList<QPair<QString, QString>> rates;  // "rate" children: rate code, quantity text
};

// One child node of the load reply's section, in order: a text node (the
// invoice description) or a job.
struct TProjectNode {
    bool text = false;
    QString value;    // text node
    TProjectJob job;  // job
};

struct TProjectLoad {
    bool ok = false;
    std::vector<TProjectNode> nodes;
    int JobCount() const;
};

// Day number of a date (as the requests write it).
int ProjectDayNumber(TDateTime date);

TProjectLoad LoadProject(TFQivP &link, int book, int bday);
// The project's changes. Each is false when the server did not take it, `why`
// (when given) learning the reason: the server's own, or that no reply came
// or the link was busy.
// createproject: true with projectid other than 0 (a project numbered 0 is
// none).
bool CreateProject(TFQivP &link, int book, int bday, int &projectid, QString *why = nullptr);
bool AddNewProjectJob(TFQivP &link, int book, int projectid, int bday, QString *why = nullptr);
bool AddExistingProjectJob(TFQivP &link, int projectid, int book, int bday, const QString &clno, QString &reason);
bool SaveProjectNote(TFQivP &link, int projectid, const QString &text, QString *why = nullptr);
// The job's notes (code, optr, stamp, text); false when no reply came or the
// server refused, `why` (when given) learning the reason. A reply without
// its section lists none.
bool ListProjectNotes(TFQivP &link, int book, int bday, std::vector<std::unique_ptr<TNote>> &notes,
                      QString *why = nullptr);

// Memo lines, each followed by CR LF.
QString MemoLinesText(const QStringList &lines);
// The project information note: "|name|…|completion|…|description|…|".
QString ProjectInfoNoteText(const QString &name, const QString &completion, const QString &description);
// The text whose length the new project dialog limits to 255:
// name:"…",completion:"…",description:"…".
QString ProjectInfoLimitText(const QString &name, const QString &completion, const QString &description);
// The latest "PJI" note (strictly greater stamp from 0, code without case).
const TNote *LatestProjectInfo(const std::vector<std::unique_ptr<TNote>> &notes);
// A field of a project information note (name, completion, description).
QString ProjectInfoField(const QString &note, const QString &field);

// One service line: rate code and quantity.
struct TServiceQty {
    QString rate;
    double qty = 0;
};
// Draws a new job's quantities down from the primary job's lines (each new
// line from the first primary line of its code, without case); returns the
// PJM lines "|rate:|%s|initialQty:|%.2f|NewQty:|%.2f|\r".
QString DrawDown(std::vector<TServiceQty> &primary, const std::vector<TServiceQty> &added);
// The PJM note text (trimmed as sent).
QString ProjectJobNoteText(int newBook, const QString &lines);

// The overview of one service.
struct TServiceProgress {
    int required = 0, complete = 0, remaining = 0;
    QString progress;  // "0.##", empty when required is 0
};
// left: the primary job's cell; others: the cells of the later jobs.
TServiceProgress ServiceProgress(const QString &left, const QStringList &others);
// " days remaining" text of a completion date text at `now`.
QString DaysRemainingText(const QString &completion, TDateTime now);

// A job loaded in full ("booking" STATUS, 10 s; the day written ddmmyyyy);
// null when no reply came, the reply has no job or reports an error.
std::unique_ptr<TQivJob> LoadFullJob(TFQivP &link, int book, int bday);
// Replaces a job with the booking written from it and, when given, a note
// ("job" replace). True when a reply came that refuses nothing (a reply
// without STATUS, or without its section, is the job replaced); otherwise
// reason holds why (the server's reason, or that no reply came).
bool ReplaceJob(TFQivP &link, const TQivJob &job, const QString &optr, const TNote *note, QString &reason);
// The service lines of a job's second stop (empty without one).
std::vector<TServiceQty> SecondStopServices(const TQivJob &job);
// Writes quantities back into the second stop's lines, in order.
void SetSecondStopQuantities(TQivJob &job, const std::vector<TServiceQty> &lines);
