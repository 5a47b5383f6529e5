#pragma once
// The frame every despatch command is built on: one request under the root
// "qiv" to the module "despatch" on the main link (FQivP), 60 seconds, judged
// by the one judgement of core/ReplyJudgement.h.
//
// Building: attributes go out in the order they are added; an attribute
// added with AddIf is left out when its condition does not hold. Texts are
// trimmed; numbers are decimal. The job helpers write the usual forms:
//
//     TDCRequest r("job", "move");
//     r.Book(job).BdayText(job).Add("driver", job.drno).Add("driver2", drno).Optr();
//     return r.SendJudged(why);
//
// The request is built in a document of its own and handed to the link only
// by Send, which refuses at once (nothing sent, false) while the link waits
// for another request: a command started from a timer or a dialog during
// another command's wait can never spoil the waiting request. After a reply,
// the reply is copied into the request object, so it stays readable across
// later dialogs and requests.
//
// Judgement: by the request's contract (core/ReplyJudgement.h). Under the
// usual Status contract every section the request sent must come back with
// STATUS "SUCCESS" (without regard to case) and a command other than
// "ERROR"; a busy link, no reply, a missing section, a missing STATUS or any
// other word is a failure with a reason (the server's own where it gave
// one). Under RefusalOnly a missing section or STATUS is done. A command
// that fails tells its caller why through its `why` argument (and
// DCLastError); a command returning false with an empty reason sent nothing
// (the despatcher declined, or there was nothing to do).
#include "core/DateHelpers.h"
#include "core/ReplyJudgement.h"

#include <QString>
#include <pugixml.hpp>

#include <vector>

class TListJob;
class TQivJob;

// The reason of the last failure a command judged: the `ERROR` text of the
// refused section, else the server's other reason (its `message`, ...), else
// what went wrong (the link was busy, no reply came, no STATUS). Never
// cleared; read by callers after a false result.
extern QString DCLastError;

class TDCRequest {
public:
    // A request with one element (and its `command` when not empty).
    explicit TDCRequest(const char *element, const QString &command = QString());

    // Appends a further element (and its command) to the same root; the
    // following attributes go to it.
    TDCRequest &Element(const char *element, const QString &command = QString());

    // Appends an element under the request's first element (a list inside
    // one command); the following attributes go to it.
    TDCRequest &Child(const char *element);

    TDCRequest &Add(const char *name, const QString &value);   // trimmed text
    TDCRequest &Add(const char *name, const char *value);
    TDCRequest &Add(const char *name, qint64 value);
    TDCRequest &Add(const char *name, int value) { return Add(name, qint64(value)); }
    template <class T>
    TDCRequest &AddIf(bool condition, const char *name, const T &value)
    {
        return condition ? Add(name, value) : *this;
    }

    // ---- the usual attributes ----
    TDCRequest &Book(const TListJob &job);             // "book"
    TDCRequest &BdayText(const TListJob &job);         // "bday" as ddmmyyyy
    TDCRequest &BdayNumber(const TListJob &job);       // "bday" as the day number
    // "bday" as ddmmyyyy of the booking date when bookedAt > 0, else of the day number.
    TDCRequest &BdayBooked(TDateTime bookedAt, int dayNumber);
    TDCRequest &Area(const TListJob &job);             // "area": 0 for an advanced job, else servarea
    TDCRequest &Optr(const char *name = "optr");       // the despatcher's user name
    TDCRequest &Time(const char *name, TDateTime t);   // ddmmyyyyhhnn, no seconds

    // Sends to "despatch" on FQivP (60 s). False when there is no link, the
    // link is busy, or no reply came.
    bool Send(const QString &module = QStringLiteral("despatch"), int timeout = 60);

    // The request document (tests, traces).
    const pugi::xml_document &request() const { return m_request; }
    // The reply's section of that name (GetFirstNode): none without a reply,
    // without such a section, or when its command is "ERROR".
    pugi::xml_node Section(const char *name) const;
    // The reply root's first element child, whatever its name (or none).
    pugi::xml_node FirstSection() const;
    // Every reply section of that name in order, those whose command is
    // "ERROR" included (none without a reply).
    std::vector<pugi::xml_node> Sections(const char *name) const;
    bool Answered() const { return m_answered; }
    // True when the last Send found the link waiting for another request
    // (nothing was sent).
    bool LinkWasBusy() const { return m_linkBusy; }
    // The whole reply document (empty without a reply).
    const pugi::xml_document &reply() const { return m_reply; }
    // The one judgement of the last Send (see core/ReplyJudgement.h), by the
    // contract the last SendJudged was given (Status until then).
    TReplyJudgement Judge() const;
    // The judgement of each section sent, in order (JudgeEachSection), by
    // the same contract.
    QList<TReplyJudgement> JudgeEach() const;
    // The same of a request sent with Send, by the contract given.
    TReplyJudgement Judge(TReplyContract contract) const;
    QList<TReplyJudgement> JudgeEach(TReplyContract contract) const;
    // Sends and judges by `contract`: true when the reply is done under it
    // (under Status: every section came back "SUCCESS"). On a failure the
    // reason goes to `why` (when given), and DCLastError is written (the
    // section's ERROR text first, see above).
    bool SendJudged(QString *why = nullptr, const QString &module = QStringLiteral("despatch"), int timeout = 60,
                    TReplyContract contract = TReplyContract::Status);

private:
    pugi::xml_document m_request;
    pugi::xml_document m_reply;
    pugi::xml_node m_current;
    bool m_answered = false;
    bool m_linkBusy = false;
    // Why no reply was read, where the link knew ("the reply is too large").
    QString m_failure;
    TReplyContract m_contract = TReplyContract::Status;

    // A judgement of the last Send with the link's reason for a reply it
    // refused, in place of "no reply".
    TReplyJudgement WithFailure(TReplyJudgement j) const;
};

// The section's STATUS is "SUCCESS" (without regard to case); for reading
// the values of a section already judged, never as a judgement of its own.
bool IsSuccess(const pugi::xml_node &section);

// Why the last Send of `r` failed (Judge().reason): "the link to the server
// is busy", "no reply from the server", or the refusal's reason; empty when
// every section succeeded. `section` is kept for callers that name it.
QString FailureReason(const TDCRequest &r, const char *section = "job");
