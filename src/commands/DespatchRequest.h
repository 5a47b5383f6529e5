#pragma once
// The frame every despatch command is built on: one request under the root
// "qiv" to the module "despatch" on the main link (FQivP), 60 seconds, and
// the five ways a command judges its reply.
//
// Building: attributes go out in the order they are added; an attribute
// added with AddIf is left out when its condition does not hold. Texts are
// trimmed; numbers are decimal. The job helpers write the usual forms:
//
//     TDCRequest r("job", "move");
//     r.Book(job).BdayText(job).Add("driver", job.drno).Add("driver2", drno).Optr();
//     const bool sent = r.Send();
//     return JudgeStatus(r, sent);
//
// The request is built in a document of its own and handed to the link only
// by Send, which refuses at once (nothing sent, false) while the link waits
// for another request: a command started from a timer or a dialog during
// another command's wait can never spoil the waiting request. After a reply,
// the reply is copied into the request object, so it stays readable across
// later dialogs and requests.
//
// Judgements (the command picks one; status words compare without regard to
// case):
//   JudgeStatus    the section's STATUS is "SUCCESS"; a refusal keeps its
//                  ERROR (empty when absent) in DCLastError; no reply, no
//                  section or a section whose command is "ERROR": false,
//                  DCLastError unchanged.
//   JudgeEveryStatus  JudgeStatus over every section of that name, in order
//                  (a request of several elements): the first section that
//                  is not a success decides.
//   JudgeLenient   false only when the section carries a STATUS other than
//                  "SUCCESS" (optionally kept in DCLastError); no reply or no
//                  section counts as success.
//   JudgeLocked    false only when the section's STATUS is "LOCKED".
//   JudgeAnswered  true when a reply arrived.
//   JudgeAlways    true.
#include "core/DateHelpers.h"
#include "core/ReplyJudgement.h"

#include <QString>
#include <pugixml.hpp>

#include <vector>

class TListJob;
class TQivJob;

// The ERROR text of the last reply a command judged as refused (status rule
// and the commands that say so). Never cleared; read by callers after a
// false result.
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
    // The one judgement of the last Send (every section sent came back
    // "SUCCESS"; see core/ReplyJudgement.h).
    TReplyJudgement Judge() const;

private:
    pugi::xml_document m_request;
    pugi::xml_document m_reply;
    pugi::xml_node m_current;
    bool m_answered = false;
    bool m_linkBusy = false;
};

// The five judgements; `section` names the reply section judged ("job").
bool JudgeStatus(const TDCRequest &r, bool sent, const char *section = "job");
bool JudgeEveryStatus(const TDCRequest &r, bool sent, const char *section = "job");
bool JudgeLenient(const TDCRequest &r, bool sent, const char *section = "job", bool keepError = false);
bool JudgeLocked(const TDCRequest &r, bool sent, const char *section = "job");
inline bool JudgeAnswered(bool sent) { return sent; }
inline bool JudgeAlways() { return true; }

// The section's STATUS is "SUCCESS" (without regard to case).
bool IsSuccess(const pugi::xml_node &section);

// Why a request judged as failed did not succeed, for a message after the
// action's name: "the link to the server is busy" when nothing could be
// sent, "no reply from the server" when none came, else the refusal's reason
// (RefusalReason of `section`, or of the reply's first section when there is
// no section of that name); empty when the server gave no reason.
QString FailureReason(const TDCRequest &r, const char *section = "job");
