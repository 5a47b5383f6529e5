#pragma once
// The one judgement of the reply to a writing request, for every request the
// console sends (despatch commands, windows, uploads).
//
// A request is one or more sections: the element children of its root, in
// order (<qiv><job command="..."/><note .../></qiv> carries "job" and
// "note"). Each sent section is matched with the section of the same name in
// the reply (the n-th sent of a name against the n-th returned of that name,
// names compared without regard to case).
//
// Each request is judged by its contract (TReplyContract), the condition of
// success its own screen or command reads. Under every contract a reply is
// refused when it says so or when nothing came:
//   - the link was waiting for another request (nothing was sent);
//   - no reply came (not connected, timed out, connection lost, not XML,
//     or a body of more than one root element: not one XML document, of
//     which no root may be taken for the whole answer);
//   - the reply was too large for any real answer (the link refused it:
//     TFQivP::FailureReason, said as ReplyTooLargeReason);
//   - a section's command is "ERROR" (without regard to case);
//   - a section's status says a word other than "SUCCESS" ("ERROR",
//     "FAILED", "LOCKED", ...; words compared without regard to case), or
//     than the request's own success word where it has one (TReplyTerms);
//   - a section answers another request: its `command`, or its job number
//     (`book`) where the request sent one, is not the one sent.
// A section's status is the attribute its request's success is read from,
// spelt exactly: `STATUS` for most requests, the lower-case `status` for
// those whose answer says it there (a new booking's "BOOKED", a note's
// "ok", a keyed record's "SUCCESS"); TReplyTerms::statusName. The same
// name in another spelling (`status` beside `STATUS`, or the other way
// round) is not the request's status: a server may echo there what the
// console sent (a query's `status` "1") or say its own success, and only a
// refusal word there (IsRefusalWord: "FAILED", "ERROR", ...) refuses, unless
// it is the very value the section sent in that attribute (an echo).
// A refusal signal wins over a SUCCESS: every status and every command of a
// section is read (the other spelling beside the status, an attribute given
// twice), and a further copy of a sent section (more sections of its name
// than were sent) that carries a refusal refuses the section it copies (the
// sent one of its job number, else the last of its name).
// Under the Status contract a reply is also refused when
//   - a sent section is missing from the reply;
//   - a section has no status (in its own spelling: a `status` "SUCCESS"
//     is no answer of a request read by its `STATUS`).
// Under RefusalOnly those two are done: the request's screen reads neither.
// Section reads only the first (a section without STATUS is done),
// StatusIfSection only the second (a reply without the section is done).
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

#include <initializer_list>
#include <string_view>

#include <pugixml.hpp>

class TFQivP;

// What a request's reply must carry to count as done (see above). A request
// that reads values from a section of its reply looks for that section
// itself; the judgement says only whether the server refused. "Status" is
// the request's status attribute (TReplyTerms::statusName).
enum class TReplyContract {
    // Each section sent comes back with its status "SUCCESS" (the rule of
    // most writing requests).
    Status,
    // Only a refusal signal fails it: a status present with another word,
    // command "ERROR", no reply, not XML, a busy link. A missing status or a
    // missing section is done.
    RefusalOnly,
    // Each section sent must come back (its presence is the condition of
    // success), but a status is read only where the server gave one: a
    // section without status is done.
    Section,
    // A section that came back must say status "SUCCESS", but a reply
    // without the section is done (the request reads the status of an
    // answer it finds, and nothing when there is none).
    StatusIfSection,
};

// The words that say a request was refused, in whichever spelling of the
// status attribute they come (compared without regard to case and blanks
// around them). In the request's own status any word but its success word
// refuses; in the other spelling, where a server may echo what was sent or
// say its success its own way, only these do. They are the words this
// server is known to refuse with: "ERROR" (the despatch commands), "FAILED"
// (pricing, stop sequences, the hours records, a note's "failed"),
// "FAILURE" (keyed records, a changed job), "FAIL" (a log-in, the security
// check), "REFUSED" (a new booking), "LOCKED" (a locked docket). No other
// word refuses there: a word of some other meaning (a query's "1", a job's
// status letter, a module's "ok" or "BOOKED") cannot be told from an echo
// or a success, and refusing on it would have the despatcher send again
// what the server already did.
bool IsRefusalWord(std::string_view word);
bool IsRefusalWord(const QString &word);

// Whether a request with a success word of its own also takes "SUCCESS".
enum class TSuccessWords {
    // Its own word or "SUCCESS" (a note's "ok": the notes module says either).
    OwnOrSuccess,
    // Its own word alone: its screen reads every other word as a refusal (a
    // new booking is booked only when it says "BOOKED"; a "SUCCESS" carries
    // no job number).
    OwnOnly,
};

// The terms a reply is judged by: the request's contract, the attribute its
// success is read from (`STATUS`, or the lower-case `status` where the
// request's answer says it there), and the word its section says on success
// where the request's own word is not "SUCCESS" (a booking's "BOOKED", a
// note's "ok"). A status of the own word is done, and of "SUCCESS" too
// unless the terms take the own word alone; any other word refuses, and a
// refusal signal beside the own word (a `STATUS` "FAILED" beside `status`
// "BOOKED") still wins. A contract alone (the usual case) converts to terms
// read from `STATUS` without a word of its own.
//
//     TReplyTerms(TReplyContract::Status, "BOOKED", TSuccessWords::OwnOnly).ReadFrom("status")
struct TReplyTerms
{
    TReplyContract contract = TReplyContract::Status;
    // The request's own success word (compared without regard to case);
    // empty: none, "SUCCESS" alone is done. A text that outlives the terms
    // (a literal).
    std::string_view successWord;
    // With an own word: whether "SUCCESS" is done too.
    TSuccessWords words = TSuccessWords::OwnOrSuccess;
    // The name of the section's status attribute, spelt exactly ("STATUS"
    // or "status"); another spelling of it refuses only with a refusal word
    // (IsRefusalWord). A text that outlives the terms (a literal).
    std::string_view statusName = "STATUS";

    TReplyTerms(TReplyContract c = TReplyContract::Status, std::string_view word = {},
                TSuccessWords w = TSuccessWords::OwnOrSuccess)
        : contract(c), successWord(word), words(w)
    {
    }
    // The same terms, the status read from the attribute `name`.
    TReplyTerms ReadFrom(std::string_view name) const
    {
        TReplyTerms t = *this;
        t.statusName = name;
        return t;
    }
    // Whether "SUCCESS" says done under these terms.
    bool TakesSuccess() const { return successWord.empty() || words == TSuccessWords::OwnOrSuccess; }
};

// Whether a missing section, and a section without status, fail a request
// of this contract.
inline bool ContractReadsSection(TReplyContract c)
{
    return c == TReplyContract::Status || c == TReplyContract::Section;
}
inline bool ContractReadsStatus(TReplyContract c)
{
    return c == TReplyContract::Status || c == TReplyContract::StatusIfSection;
}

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
    // The server's own `ERROR` text of that section (the attribute of that
    // name exactly; empty when none, or when the section answers another
    // request).
    QString error;
    // That section answers another request (its command or job number is
    // not the one sent).
    bool another = false;

    explicit operator bool() const { return ok; }
};

// The section names a request carries: its root's element children, in
// order, but for the "version" header (which asks nothing to be done).
QStringList RequestSections(const pugi::xml_node &requestRoot);

// What a request sent, as its reply is judged against: each section's name
// and, when read from the request itself (RequestSent), its `command` and job
// number (`book`), which the reply must not contradict, and the `status` it
// sent as data (a query's "1"), which the reply may echo. Made from names
// alone, only the names are checked.
class TSentSections
{
public:
    struct Section
    {
        QString name;
        QString command; // empty: not checked
        qint64 book = 0; // 0: not checked
        // The value the section sent in a status attribute (any spelling;
        // trimmed), empty when none: the same value in the reply's other
        // spelling of the status is an echo, never a refusal.
        QString status = {};
    };

    TSentSections() = default;
    TSentSections(const QStringList &names);
    TSentSections(std::initializer_list<QString> names);

    qsizetype size() const { return m_sections.size(); }
    bool isEmpty() const { return m_sections.isEmpty(); }
    const Section &at(qsizetype i) const { return m_sections.at(i); }
    void append(const Section &s) { m_sections.append(s); }
    void reserve(qsizetype n) { m_sections.reserve(n); }

private:
    QList<Section> m_sections;
};

// The sections of a request (as RequestSections) with their command and job
// number.
TSentSections RequestSent(const pugi::xml_node &requestRoot);
// One element sent as the request's only section (an upload whose root is
// its section): its name, command and job number.
TSentSections SectionSent(const pugi::xml_node &element);

// Judges `reply` (a reply document or its root) against the sections sent,
// by the request's contract. `answered`: a reply arrived; `linkBusy`:
// nothing was sent because the link was waiting for another request.
TReplyJudgement JudgeReply(const TSentSections &sent, const pugi::xml_node &reply, bool answered, bool linkBusy = false,
                           const TReplyTerms &terms = TReplyContract::Status);
// The same judgement of each section sent on its own, in the order sent (for
// a request that carries one section per job, to say which were not done).
// A failure of the request as a whole (busy link, no reply) fails each.
QList<TReplyJudgement> JudgeEachSection(const TSentSections &sent, const pugi::xml_node &reply, bool answered,
                                        bool linkBusy = false, const TReplyTerms &terms = TReplyContract::Status);

// Whether `reply` is recognisably the answer to another request than the one
// sent: a section of it that answers a sent section (the n-th of its name)
// gives a command other than the one sent (but "ERROR") or another job
// number. The request link drops such a reply and waits on for its own
// (TFQivP::MessageQivAnswering); sections made from names alone never tell.
bool AnswersAnotherRequest(const TSentSections &sent, const pugi::xml_node &reply);
// JudgeReply of a reply that came, telling in the same pass whether it is
// another request's answer (`answersAnother`, as AnswersAnotherRequest): the
// one reading SendAndJudge makes of each reply the link reads.
TReplyJudgement JudgeOwnReply(const TSentSections &sent, const pugi::xml_node &reply, const TReplyTerms &terms,
                              bool &answersAnother);

// Judges one reply section on its own (a reply that answers each of many
// items in a section of its own, read one by one), by the contract. A null
// section is "no reply" unless `answered` says a reply came without it: then
// it is a missing section (refused under Status and Section, done under
// RefusalOnly and StatusIfSection).
TReplyJudgement JudgeSection(const pugi::xml_node &section, const TReplyTerms &terms = TReplyContract::Status,
                             bool answered = false);

// Sends the link's request document (link.xml) to `module` and judges the
// reply with JudgeReply against what it sent (RequestSent); the reply stays
// in link.xml for the caller to read. A reply that answers another request
// (a late copy of an earlier one) is left by the link, which waits on for
// this request's own within the time-out.
TReplyJudgement SendAndJudge(TFQivP &link, const QString &module, int timeout = 60, int inType = 1, int outType = 1,
                             const TReplyTerms &terms = TReplyContract::Status);
// The same for a request whose body is not the link's document (an upload):
// the sections the reply must carry are named.
TReplyJudgement SendAndJudge(TFQivP &link, const TSentSections &sections, const QString &module, int timeout,
                             int inType, int outType, const TReplyTerms &terms = TReplyContract::Status);

// Sends the link's request document (or upload) as TFQivP::MessageQiv does,
// for a request its caller judges against `sent` (JudgeReply,
// JudgeEachSection, made with RequestSent): a reply that answers another
// request (AnswersAnotherRequest) is left by the link, which waits on for
// this request's own within the time-out. True when a reply was read.
// `failure`, when given, receives why no reply was read where the link knows
// more than that none came (TFQivP::FailureReason: "the reply is too large").
bool SendForJudgement(TFQivP &link, const TSentSections &sent, const QString &module, int timeout = 60,
                      int inType = 1, int outType = 1, QString *failure = nullptr);

// The sections sent, each answered in a section of another name (a "job"
// section for each "query" sent): their commands and job numbers are kept,
// the name is `answerName`.
TSentSections AnsweredAs(const TSentSections &sent, const QString &answerName);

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
QString ReplyTooLargeReason(); // "the reply is too large"
QString DownloadCancelledReason(); // "the download was cancelled"
QString ConsoleClosingReason();    // "the console is closing"
// A file reply whose body began but stopped short (the server gone, or its
// bytes too slow to earn more time), and one that came but could not be
// written where it was to go (no such folder, a folder of its name, the disk
// full): neither is "no reply".
QString DownloadCutShortReason();  // "the download was cut short"
QString FileNotWrittenReason();    // "the file could not be written"

// Why a request sent on `link` failed as a whole (MessageQiv, LoadFile or
// SendForJudgement false, or a reply that was not XML): the link busy with
// another request (nothing was sent), else what the link knows of its last
// request (TFQivP::FailureReason: "the reply is too large", "the download
// was cancelled", "the download was cut short", "the file could not be
// written"), else no reply;
// no reply too when there is no link. Read while the link still lives. The
// one way every sender of a request that failed says the reason.
QString FailedRequestReason(const TFQivP *link);
// Whether the last request on `link` failed because the console is closing
// (TFQivP::EndWaitingRequests): a window then says nothing of it, and its box
// would hold the close up.
bool EndedByClosing(const TFQivP *link);
