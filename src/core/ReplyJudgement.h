#pragma once
// The one judgement of the reply to a writing request, for every request the
// console sends (despatch commands, windows, uploads).
//
// A request is one or more sections: the element children of its root, in
// order (<qiv><job command="..."/><note .../></qiv> carries "job" and
// "note"). The request was done only when every section it sent comes back
// as a section of the same name (the n-th sent of a name against the n-th
// returned of that name, names compared without regard to case) whose
// STATUS is "SUCCESS" (without regard to case) and whose command is not
// "ERROR". Anything else is a failure with a reason for the despatcher:
//   - the link was waiting for another request (nothing was sent);
//   - no reply came (not connected, timed out, connection lost, not XML);
//   - a sent section is missing from the reply;
//   - a section's command is "ERROR", it has no STATUS, or its STATUS is
//     another word ("ERROR", "FAILED", "LOCKED", ...).
// The reason is the server's own (RefusalReason) where it gave one, else a
// sentence saying which of the above it was.
//
//     const TReplyJudgement j = SendAndJudge(*FQivP, QStringLiteral("despatch"));
//     if (!j) {
//         MessageDialog(RefusalText(QStringLiteral("The job was not saved."), j.reason), ...);
//         return;
//     }
#include <QString>
#include <QList>
#include <QStringList>

#include <pugixml.hpp>

class TFQivP;

struct TReplyJudgement
{
    bool ok = false;
    // Why it failed: the server's reason, or what went wrong; empty on success.
    QString reason;
    // The first section that was not done (its element name) and its place
    // among the sections sent; empty and -1 when the request as a whole
    // failed (busy link, no reply) or succeeded.
    QString section;
    int index = -1;
    // The reply section judged not done (none when missing or no reply).
    pugi::xml_node node;
    // The server's own ERROR text of that section (empty when none).
    QString error;

    explicit operator bool() const { return ok; }
};

// The section names a request carries: its root's element children, in
// order, but for the "version" header (which asks nothing to be done).
QStringList RequestSections(const pugi::xml_node &requestRoot);

// Judges `reply` (a reply document or its root) against the sections sent.
// `answered`: a reply arrived; `linkBusy`: nothing was sent because the link
// was waiting for another request.
TReplyJudgement JudgeReply(const QStringList &sent, const pugi::xml_node &reply, bool answered, bool linkBusy = false);
// The same judgement of each section sent on its own, in the order sent (for
// a request that carries one section per job, to say which were not done).
// A failure of the request as a whole (busy link, no reply) fails each.
QList<TReplyJudgement> JudgeEachSection(const QStringList &sent, const pugi::xml_node &reply, bool answered,
                                        bool linkBusy = false);

// Judges one reply section on its own (a reply that answers each of many
// items in a section of its own, read one by one): done only when its
// STATUS is "SUCCESS" and its command not "ERROR". A null section is "no
// reply".
TReplyJudgement JudgeSection(const pugi::xml_node &section);

// Sends the link's request document (link.xml) to `module` and judges the
// reply with JudgeReply; the reply stays in link.xml for the caller to read.
TReplyJudgement SendAndJudge(TFQivP &link, const QString &module, int timeout = 60, int inType = 1, int outType = 1);
// The same for a request whose body is not the link's document (an upload):
// the sections the reply must carry are named.
TReplyJudgement SendAndJudge(TFQivP &link, const QStringList &sections, const QString &module, int timeout,
                             int inType, int outType);

// The server's reason for refusing a section: the first of its `message`,
// `reason`, `REASON`, `error` and `ERROR` attributes that is not empty
// (trimmed); empty when it gives none.
QString RefusalReason(const pugi::xml_node &section);

// A failure's message: the sentence naming what was not done, then the
// reason on a line of its own when there is one.
QString RefusalText(const QString &sentence, const QString &why);

// The reasons given for a request that failed as a whole.
QString LinkBusyReason();   // "the link to the server is busy"
QString NoReplyReason();    // "no reply from the server"
