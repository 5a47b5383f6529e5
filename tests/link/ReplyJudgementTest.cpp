// The one judgement of a writing request's reply: a table of replies, then
// the same judgement over the real link against the test server.
#include "ServerFixture.h"

#include "core/Globals.h"
#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"

#include <gtest/gtest.h>

#include <QTcpSocket>

#include <functional>

#include <poll.h>

namespace {

struct Case
{
    const char *what;
    const char *request;
    const char *reply;   // nullptr: no reply
    bool ok;
    const char *section; // first section not done ("" when none)
    const char *reason;  // "" when ok
};

} // namespace

TEST(ReplyJudgement, EverySectionSentMustComeBackSuccess)
{
    const char *two = "<qiv><job command=\"save\"/><note command=\"add\"/></qiv>";
    const Case cases[] = {
        {"success", "<qiv><job command=\"x\"/></qiv>", "<qiv><job STATUS=\"SUCCESS\"/></qiv>", true, "", ""},
        {"status words and names ignore case", "<qiv><job/></qiv>", "<QIV><JOB STATUS=\"success\"/></QIV>", true, "", ""},
        {"every section", two, "<qiv><job STATUS=\"SUCCESS\"/><note STATUS=\"SUCCESS\"/></qiv>", true, "", ""},
        {"extra sections do not matter", "<qiv><job/></qiv>",
         "<qiv><job STATUS=\"SUCCESS\"/><other STATUS=\"ERROR\"/></qiv>", true, "", ""},
        {"ERROR with the server's reason", "<qiv><job/></qiv>",
         "<qiv><job STATUS=\"ERROR\" ERROR=\"Job 7 not found\"/></qiv>", false, "job", "Job 7 not found"},
        {"FAILED with REASON", "<qiv><job/></qiv>", "<qiv><job STATUS=\"FAILED\" REASON=\"docket made\"/></qiv>",
         false, "job", "docket made"},
        {"LOCKED without a reason says the word", "<qiv><job/></qiv>", "<qiv><job STATUS=\"LOCKED\"/></qiv>", false,
         "job", "the server answered \"LOCKED\""},
        {"no STATUS", "<qiv><job/></qiv>", "<qiv><job command=\"x\"/></qiv>", false, "job",
         "the server's reply to \"job\" gave no status"},
        {"no section", "<qiv><job/></qiv>", "<qiv><other STATUS=\"SUCCESS\"/></qiv>", false, "job",
         "the server's reply has no \"job\" section"},
        {"empty reply root", "<qiv><job/></qiv>", "<qiv/>", false, "job", "the server's reply has no \"job\" section"},
        {"command ERROR even with SUCCESS", "<qiv><job/></qiv>",
         "<qiv><job command=\"ERROR\" STATUS=\"SUCCESS\" reason=\"unknown command\"/></qiv>", false, "job",
         "unknown command"},
        {"the second section refused", two,
         "<qiv><job STATUS=\"SUCCESS\"/><note STATUS=\"ERROR\" message=\"note too long\"/></qiv>", false, "note",
         "note too long"},
        {"the second section missing", two, "<qiv><job STATUS=\"SUCCESS\"/></qiv>", false, "note",
         "the server's reply has no \"note\" section"},
        {"two of one name: the n-th against the n-th", "<qiv><job/><job/></qiv>",
         "<qiv><job STATUS=\"SUCCESS\"/><job STATUS=\"ERROR\" reason=\"second\"/></qiv>", false, "job", "second"},
        {"two of one name, one came back", "<qiv><job/><job/></qiv>", "<qiv><job STATUS=\"SUCCESS\"/></qiv>", false,
         "job", "the server's reply has no \"job\" section"},
        {"the version header need not come back", "<qiv><version version=\"1.0\"/><setmask command=\"CUSTOMER\"/></qiv>",
         "<qiv><setmask command=\"CUSTOMER\" STATUS=\"SUCCESS\"/></qiv>", true, "", ""},
        {"a request of the version header alone asks nothing", "<qiv><version/></qiv>",
         "<qiv><version/></qiv>", false, "", "the request carried nothing to do"},
        {"no reply", "<qiv><job/></qiv>", nullptr, false, "", "no reply from the server"},
        {"a reply that is not under qiv", "<qiv><job/></qiv>", "<job STATUS=\"SUCCESS\"/>", false, "",
         "no reply from the server"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        pugi::xml_document request, reply;
        ASSERT_TRUE(request.load_string(c.request));
        if (c.reply)
            ASSERT_TRUE(reply.load_string(c.reply));
        const TReplyJudgement j = JudgeReply(RequestSections(request), reply, c.reply != nullptr);
        EXPECT_EQ(j.ok, c.ok);
        EXPECT_EQ(bool(j), c.ok);
        EXPECT_EQ(j.section, QString::fromUtf8(c.section));
        EXPECT_EQ(j.reason, QString::fromUtf8(c.reason));
    }
}

// Each form of reply under each contract: the refusal signals fail every
// request; a missing STATUS or section fails only a request that reads them.
TEST(ReplyJudgement, EachFormUnderEachContract)
{
    const char *one = "<qiv><job command=\"x\"/></qiv>";
    const char *two = "<qiv><job command=\"x\"/><note command=\"add\"/></qiv>";
    const QString noStatus = QStringLiteral("the server's reply to \"job\" gave no status");
    const QString noSection = QStringLiteral("the server's reply has no \"job\" section");
    const struct {
        const char *what;
        const char *request;
        const char *reply; // nullptr: no reply
        bool busy;
        QString status;      // the reason under Status ("" when done)
        QString refusalOnly; // the reason under RefusalOnly ("" when done)
    } cases[] = {
        {"SUCCESS", one, "<qiv><job STATUS=\"SUCCESS\"/></qiv>", false, "", ""},
        {"no STATUS", one, "<qiv><job command=\"x\"/></qiv>", false, noStatus, ""},
        {"an empty STATUS", one, "<qiv><job command=\"x\" STATUS=\" \"/></qiv>", false, noStatus, ""},
        {"no STATUS with a reason", one, "<qiv><job reason=\"hm\"/></qiv>", false, "hm", ""},
        {"no section", one, "<qiv><other STATUS=\"SUCCESS\"/></qiv>", false, noSection, ""},
        {"an empty reply root", one, "<qiv/>", false, noSection, ""},
        {"the second section without STATUS", two, "<qiv><job STATUS=\"SUCCESS\"/><note/></qiv>", false,
         "the server's reply to \"note\" gave no status", ""},
        {"STATUS ERROR", one, "<qiv><job STATUS=\"ERROR\" ERROR=\"gone\"/></qiv>", false, "gone", "gone"},
        {"STATUS FAILED", one, "<qiv><job STATUS=\"failed\"/></qiv>", false, "the server answered \"failed\"",
         "the server answered \"failed\""},
        {"STATUS LOCKED", one, "<qiv><job STATUS=\"LOCKED\" reason=\"held\"/></qiv>", false, "held", "held"},
        {"command ERROR without STATUS", one, "<qiv><job command=\"error\"/></qiv>", false,
         "the server could not carry out \"job\"", "the server could not carry out \"job\""},
        {"command ERROR with SUCCESS", one, "<qiv><job command=\"ERROR\" STATUS=\"SUCCESS\" reason=\"no\"/></qiv>",
         false, "no", "no"},
        {"the second section refused, the first without STATUS", two,
         "<qiv><job/><note STATUS=\"ERROR\" message=\"too long\"/></qiv>", false, noStatus, "too long"},
        {"no reply", one, nullptr, false, NoReplyReason(), NoReplyReason()},
        {"not a reply of the protocol", one, "<job STATUS=\"SUCCESS\"/>", false, NoReplyReason(), NoReplyReason()},
        {"a busy link", one, "<qiv><job STATUS=\"SUCCESS\"/></qiv>", true, LinkBusyReason(), LinkBusyReason()},
    };
    for (const auto &c : cases) {
        pugi::xml_document request, reply;
        ASSERT_TRUE(request.load_string(c.request));
        if (c.reply) {
            ASSERT_TRUE(reply.load_string(c.reply));
        }
        for (const TReplyContract contract : {TReplyContract::Status, TReplyContract::RefusalOnly}) {
            const QString reason = contract == TReplyContract::Status ? c.status : c.refusalOnly;
            SCOPED_TRACE(std::string(c.what) + (contract == TReplyContract::Status ? " / Status" : " / RefusalOnly"));
            const TReplyJudgement j = JudgeReply(RequestSections(request), reply, c.reply != nullptr, c.busy, contract);
            EXPECT_EQ(j.ok, reason.isEmpty());
            EXPECT_EQ(j.reason, reason);
            // Each section on its own agrees: the first failure is the whole one.
            QString first;
            for (const TReplyJudgement &e :
                 JudgeEachSection(RequestSections(request), reply, c.reply != nullptr, c.busy, contract))
                if (!e && first.isEmpty())
                    first = e.reason;
            EXPECT_EQ(first, reason);
        }
    }
}

// A refusal signal anywhere in the answer wins over a SUCCESS, and a section
// that answers another request is no answer of this one, under either
// contract.
TEST(ReplyJudgement, ConflictingSignalsAndAnswersToAnotherRequest)
{
    const char *job = "<qiv><job command=\"cancel\" book=\"1042\"/></qiv>";
    const char *twoJobs = "<qiv><job command=\"print\" book=\"7\"/><job command=\"print\" book=\"8\"/></qiv>";
    const QString other = QStringLiteral("the server's reply answered another request");
    const struct {
        const char *what;
        const char *request;
        const char *reply;
        QString reason;  // under both contracts; "" when done
        int index = -1;  // the section refused
    } cases[] = {
        {"both spellings of STATUS, the second refusing", job,
         "<qiv><job command=\"cancel\" book=\"1042\" STATUS=\"SUCCESS\" status=\"FAILED\"/></qiv>",
         QStringLiteral("the server answered \"FAILED\""), 0},
        {"both spellings of STATUS, the first refusing", job,
         "<qiv><job command=\"cancel\" status=\"LOCKED\" STATUS=\"SUCCESS\" reason=\"held\"/></qiv>",
         QStringLiteral("held"), 0},
        {"STATUS given twice", job, "<qiv><job command=\"cancel\" STATUS=\"SUCCESS\" STATUS=\"ERROR\"/></qiv>",
         QStringLiteral("the server answered \"ERROR\""), 0},
        {"command given twice, once ERROR", job,
         "<qiv><job command=\"cancel\" command=\"ERROR\" STATUS=\"SUCCESS\"/></qiv>",
         QStringLiteral("the server could not carry out \"job\""), 0},
        {"a second copy of the section refusing", job,
         "<qiv><job command=\"cancel\" book=\"1042\" STATUS=\"SUCCESS\"/>"
         "<job command=\"cancel\" book=\"1042\" STATUS=\"ERROR\" reason=\"docket made\"/></qiv>",
         QStringLiteral("docket made"), 0},
        {"a second copy of the section agreeing", job,
         "<qiv><job command=\"cancel\" STATUS=\"SUCCESS\"/><job command=\"cancel\" STATUS=\"SUCCESS\"/></qiv>", ""},
        {"a copy refusing another job's number is not this one's", job,
         "<qiv><job command=\"cancel\" book=\"1042\" STATUS=\"SUCCESS\"/>"
         "<job command=\"cancel\" book=\"99\" STATUS=\"ERROR\"/></qiv>", ""},
        {"a copy refusing refuses the section of its job number", twoJobs,
         "<qiv><job command=\"print\" book=\"7\" STATUS=\"SUCCESS\"/><job command=\"print\" book=\"8\" STATUS=\"SUCCESS\"/>"
         "<job command=\"print\" book=\"7\" STATUS=\"FAILED\" REASON=\"no printer\"/></qiv>",
         QStringLiteral("no printer"), 0},
        {"another request's command", job,
         "<qiv><job command=\"allocate\" book=\"1042\" STATUS=\"SUCCESS\"/></qiv>", other, 0},
        {"another job's number", job, "<qiv><job command=\"cancel\" book=\"1043\" STATUS=\"SUCCESS\"/></qiv>",
         other, 0},
        {"another request's refusal is not this one's reason", job,
         "<qiv><job command=\"allocate\" STATUS=\"ERROR\" reason=\"Driver 4 is off\"/></qiv>", other, 0},
        {"the second of two answers another job", twoJobs,
         "<qiv><job command=\"print\" book=\"7\" STATUS=\"SUCCESS\"/><job command=\"print\" book=\"9\" STATUS=\"SUCCESS\"/></qiv>",
         other, 1},
        {"the command echoed in another case, the number with blanks", job,
         "<qiv><job command=\"CANCEL\" book=\" 1042 \" STATUS=\"SUCCESS\"/></qiv>", ""},
        {"a section that echoes nothing", job, "<qiv><job STATUS=\"SUCCESS\"/></qiv>", ""},
    };
    for (const auto &c : cases) {
        pugi::xml_document request, reply;
        ASSERT_TRUE(request.load_string(c.request));
        ASSERT_TRUE(reply.load_string(c.reply));
        for (const TReplyContract contract : {TReplyContract::Status, TReplyContract::RefusalOnly}) {
            SCOPED_TRACE(std::string(c.what) + (contract == TReplyContract::Status ? " / Status" : " / RefusalOnly"));
            const TReplyJudgement j = JudgeReply(RequestSent(request), reply, true, false, contract);
            EXPECT_EQ(j.ok, c.reason.isEmpty());
            EXPECT_EQ(j.reason, c.reason);
            EXPECT_EQ(j.index, c.index);
            const QList<TReplyJudgement> each = JudgeEachSection(RequestSent(request), reply, true, false, contract);
            for (int i = 0; i < each.size(); ++i)
                EXPECT_EQ(each[i].ok, i != c.index) << i;
            // The link's reading of the reply: the same judgement, and
            // whether the reply is another request's answer (then left by
            // the link, which waits on for its own).
            bool another = false;
            const TReplyJudgement own = JudgeOwnReply(RequestSent(request), reply, contract, another);
            EXPECT_EQ(own.ok, j.ok);
            EXPECT_EQ(own.reason, j.reason);
            EXPECT_EQ(another, c.reason == other);
            EXPECT_EQ(AnswersAnotherRequest(RequestSent(request), reply), c.reason == other);
            // Sections made from names alone never tell.
            EXPECT_FALSE(AnswersAnotherRequest(RequestSections(request), reply));
        }
    }
}

// One section judged on its own by the contract; a null section is "no
// reply" unless a reply came without it.
TEST(ReplyJudgement, OneSectionUnderEachContract)
{
    pugi::xml_document reply;
    ASSERT_TRUE(reply.load_string("<qiv><job/><job STATUS=\"LOCKED\"/><job command=\"ERROR\"/></qiv>"));
    const pugi::xml_node bare = reply.child("qiv").first_child();
    EXPECT_FALSE(JudgeSection(bare));
    EXPECT_TRUE(JudgeSection(bare, TReplyContract::RefusalOnly));
    for (const TReplyContract contract : {TReplyContract::Status, TReplyContract::RefusalOnly}) {
        EXPECT_EQ(JudgeSection(bare.next_sibling(), contract).reason, QStringLiteral("the server answered \"LOCKED\""));
        EXPECT_FALSE(JudgeSection(bare.next_sibling().next_sibling(), contract));
        EXPECT_EQ(JudgeSection(pugi::xml_node(), contract).reason, NoReplyReason());
    }
    EXPECT_EQ(JudgeSection(pugi::xml_node(), TReplyContract::Status, true).reason,
              QStringLiteral("the server's reply has no section for the request"));
    EXPECT_TRUE(JudgeSection(pugi::xml_node(), TReplyContract::RefusalOnly, true));
}

TEST(ReplyJudgement, OneSectionOnItsOwn)
{
    pugi::xml_document reply;
    ASSERT_TRUE(reply.load_string("<qiv><job STATUS=\"SUCCESS\"/><job STATUS=\"LOCKED\" reason=\"In use\"/>"
                                  "<job command=\"ERROR\" STATUS=\"SUCCESS\"/><job/></qiv>"));
    pugi::xml_node j = reply.child("qiv").first_child();
    EXPECT_TRUE(JudgeSection(j));
    j = j.next_sibling();
    EXPECT_EQ(JudgeSection(j).reason, QStringLiteral("In use"));
    EXPECT_FALSE(JudgeSection(j.next_sibling()));
    EXPECT_EQ(JudgeSection(j.next_sibling().next_sibling()).reason,
              QStringLiteral("the server's reply to \"job\" gave no status"));
    EXPECT_EQ(JudgeSection(pugi::xml_node()).reason, QStringLiteral("no reply from the server"));
}

// A request whose own success word is not "SUCCESS" (a note's "ok", a
// booking's "BOOKED", both said in the lower-case `status`): that word, or
// "SUCCESS" unless the terms take the word alone, is done; a refusal signal
// beside it (a refusal word in the other spelling, a command "ERROR") still
// refuses. The word is the request's own: under another request's terms it
// is a word like any other.
TEST(ReplyJudgement, TheRequestsOwnSuccessWord)
{
    const TReplyTerms note = TReplyTerms(TReplyContract::Section, "ok").ReadFrom("status");
    const TReplyTerms booking = TReplyTerms(TReplyContract::Status, "BOOKED").ReadFrom("status");
    const TReplyTerms bookedAlone =
        TReplyTerms(TReplyContract::Status, "BOOKED", TSuccessWords::OwnOnly).ReadFrom("status");
    const struct {
        const char *what;
        TReplyTerms terms;
        const char *section;
        QString reason; // "" when done
    } cases[] = {
        {"a note's ok", note, "<notes command=\"add\" status=\"ok\"/>", ""},
        {"a note's OK in another case", note, "<notes command=\"add\" status=\"OK\"/>", ""},
        {"a note's SUCCESS", note, "<notes command=\"add\" STATUS=\"SUCCESS\"/>", ""},
        {"a note without status (its section is what it reads)", note, "<notes command=\"add\"/>", ""},
        {"a note's ok beside STATUS FAILED", note,
         "<notes command=\"add\" status=\"ok\" STATUS=\"FAILED\" reason=\"Notes locked\"/>", "Notes locked"},
        {"a note's STATUS FAILED before its ok", note, "<notes command=\"add\" STATUS=\"FAILED\" status=\"ok\"/>",
         "the server answered \"FAILED\""},
        {"a note failed", note, "<notes command=\"add\" status=\"failed\"/>", "the server answered \"failed\""},
        {"a note's ok beside command ERROR", note, "<notes command=\"ERROR\" status=\"ok\"/>",
         "the server could not carry out \"notes\""},
        {"a booking's BOOKED", booking, "<booking command=\"ADD\" status=\"BOOKED\" book=\"1040\"/>", ""},
        {"a booking's booked", booking, "<booking command=\"ADD\" status=\"booked\"/>", ""},
        {"a booking's BOOKED beside STATUS FAILED", booking,
         "<booking command=\"ADD\" status=\"BOOKED\" STATUS=\"FAILED\" message=\"Account closed\"/>",
         "Account closed"},
        {"a booking's BOOKED beside command ERROR", booking,
         "<booking command=\"ERROR\" status=\"BOOKED\" error=\"Bad stop\"/>", "Bad stop"},
        {"a booking without status", booking, "<booking command=\"ADD\"/>",
         "the server's reply to \"booking\" gave no status"},
        {"ok is no word of a booking", booking, "<booking command=\"ADD\" status=\"ok\"/>",
         "the server answered \"ok\""},
        {"BOOKED is no word of the plain contract", TReplyTerms(TReplyContract::Status).ReadFrom("status"),
         "<booking command=\"ADD\" status=\"BOOKED\"/>", "the server answered \"BOOKED\""},
        {"BOOKED in the other spelling is no status of the plain contract", TReplyContract::Status,
         "<booking command=\"ADD\" status=\"BOOKED\"/>", "the server's reply to \"booking\" gave no status"},
        // The own word alone: "SUCCESS" is a word like any other.
        {"BOOKED, the word alone", bookedAlone, "<booking command=\"ADD\" status=\"BOOKED\" book=\"1040\"/>", ""},
        {"SUCCESS in the other spelling where BOOKED alone is done", bookedAlone,
         "<booking command=\"ADD\" STATUS=\"SUCCESS\"/>", "the server's reply to \"booking\" gave no status"},
        {"success in lower case where BOOKED alone is done", bookedAlone,
         "<booking command=\"ADD\" status=\"success\" book=\"0\"/>", "the server answered \"success\""},
        // The server's own SUCCESS beside the booking's BOOKED: booked.
        {"SUCCESS beside BOOKED where BOOKED alone is done", bookedAlone,
         "<booking command=\"ADD\" status=\"BOOKED\" STATUS=\"SUCCESS\"/>", ""},
        {"BOOKED beside STATUS FAILED, the word alone", bookedAlone,
         "<booking command=\"ADD\" status=\"BOOKED\" STATUS=\"FAILED\" message=\"Account closed\"/>",
         "Account closed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        pugi::xml_document reply;
        ASSERT_TRUE(reply.load_string((std::string("<qiv>") + c.section + "</qiv>").c_str()));
        const pugi::xml_node section = reply.document_element().first_child();
        const TReplyJudgement one = JudgeSection(section, c.terms, true);
        EXPECT_EQ(one.ok, c.reason.isEmpty());
        EXPECT_EQ(one.reason, c.reason);
        const TReplyJudgement whole = JudgeReply(TSentSections{QString::fromUtf8(section.name())}, reply, true, false, c.terms);
        EXPECT_EQ(whole.ok, c.reason.isEmpty());
        EXPECT_EQ(whole.reason, c.reason);
        // A refusing copy beside the own word refuses too.
        pugi::xml_document copied;
        ASSERT_TRUE(copied.load_string((std::string("<qiv>") + c.section + c.section + "</qiv>").c_str()));
        EXPECT_EQ(JudgeReply(TSentSections{QString::fromUtf8(section.name())}, copied, true, false, c.terms).ok,
                  c.reason.isEmpty());
    }
}

// The words that refuse in the other spelling of the status: the ones this
// server refuses with, in any case and with blanks around them; no other.
TEST(ReplyJudgement, TheRefusalWords)
{
    for (const char *word : {"ERROR", "FAILED", "FAILURE", "FAIL", "REFUSED", "LOCKED", "error", " Failed ", "failure",
                             "fail", "Refused", "locked"}) {
        EXPECT_TRUE(IsRefusalWord(std::string_view(word))) << word;
        EXPECT_TRUE(IsRefusalWord(QString::fromLatin1(word))) << word;
    }
    for (const char *word : {"SUCCESS", "success", "ok", "BOOKED", "1", "0", "F", "O", "", " ", "Not found", "EOF",
                             "ERRORS", "FAILS", "UNLOCKED", "notfound", "confirmed"}) {
        EXPECT_FALSE(IsRefusalWord(std::string_view(word))) << word;
        EXPECT_FALSE(IsRefusalWord(QString::fromLatin1(word))) << word;
    }
}

// Each reply is read by the status attribute its request names, spelt
// exactly. In the other spelling only a refusal word refuses: neither a
// success word nor a value the request itself sent there (echoed back), nor
// any other word. Under every contract a refusal signal still wins, and a
// section that must say its status says it in its own spelling.
TEST(ReplyJudgement, EachReplyIsReadByTheStatusItsRequestNames)
{
    const TReplyTerms booking = TReplyTerms(TReplyContract::Status, "BOOKED", TSuccessWords::OwnOnly).ReadFrom("status");
    const TReplyTerms lower = TReplyTerms(TReplyContract::Status).ReadFrom("status");
    const TReplyTerms lowerIfSection = TReplyTerms(TReplyContract::StatusIfSection).ReadFrom("status");
    const TReplyTerms refusalOnly = TReplyContract::RefusalOnly;
    const TReplyTerms plain = TReplyContract::Status;
    const char *add = "<qiv><booking command=\"ADD\" bday=\"01012030\"/></qiv>";
    // The query raised after a proof of delivery sends `status` "1" as data.
    const char *podQuery = "<qiv><query command=\"newquery\" book=\"1042\" bday=\"1300101\" status=\"1\"/></qiv>";
    // A job status sent that happens to be a refusal word.
    const char *setLocked = "<qiv><job command=\"setstatus\" book=\"1042\" status=\"LOCKED\"/></qiv>";
    const char *resequence = "<qiv><drivermessage driver=\"4\"/></qiv>";
    const QString noBookingStatus = QStringLiteral("the server's reply to \"booking\" gave no status");
    const struct {
        const char *what;
        TReplyTerms terms;
        const char *request;
        const char *reply;
        QString reason; // "" when done
    } cases[] = {
        // A new booking, read by its lower-case `status`.
        {"booked, the server's SUCCESS beside", booking, add,
         "<qiv><booking command=\"ADD\" status=\"BOOKED\" STATUS=\"SUCCESS\" book=\"1050\"/></qiv>", ""},
        {"booked, the server's SUCCESS before", booking, add,
         "<qiv><booking STATUS=\"success\" status=\"BOOKED\" book=\"1050\"/></qiv>", ""},
        {"booked, FAILED beside", booking, add,
         "<qiv><booking status=\"BOOKED\" STATUS=\"FAILED\" book=\"1050\"/></qiv>", "the server answered \"FAILED\""},
        {"booked, REFUSED beside with a message", booking, add,
         "<qiv><booking status=\"BOOKED\" STATUS=\"REFUSED\" message=\"Credit hold\"/></qiv>", "Credit hold"},
        {"booked, a refusal word in a third spelling", booking, add,
         "<qiv><booking status=\"BOOKED\" Status=\"error\"/></qiv>", "the server answered \"error\""},
        {"booked, another word beside", booking, add, "<qiv><booking status=\"BOOKED\" STATUS=\"1\"/></qiv>", ""},
        {"BOOKED in the upper-case STATUS is no booking", booking, add,
         "<qiv><booking STATUS=\"BOOKED\" book=\"1050\"/></qiv>", noBookingStatus},
        {"SUCCESS alone is no booking", booking, add, "<qiv><booking STATUS=\"SUCCESS\" book=\"1050\"/></qiv>",
         noBookingStatus},
        {"REFUSED", booking, add, "<qiv><booking status=\"REFUSED\" STATUS=\"SUCCESS\"/></qiv>",
         "the server answered \"REFUSED\""},
        // The POD query: its `status` "1" echoed beside the STATUS.
        {"the sent status echoed beside SUCCESS", refusalOnly, podQuery,
         "<qiv><query command=\"newquery\" book=\"1042\" STATUS=\"SUCCESS\" status=\"1\"/></qiv>", ""},
        {"the sent status echoed before SUCCESS", plain, podQuery,
         "<qiv><query command=\"newquery\" status=\"1\" STATUS=\"SUCCESS\"/></qiv>", ""},
        {"another word than the one sent, not a refusal word", plain, podQuery,
         "<qiv><query command=\"newquery\" STATUS=\"SUCCESS\" status=\"2\"/></qiv>", ""},
        {"SUCCESS in the other spelling", plain, podQuery,
         "<qiv><query command=\"newquery\" STATUS=\"SUCCESS\" status=\"success\"/></qiv>", ""},
        {"FAILED in the other spelling", refusalOnly, podQuery,
         "<qiv><query command=\"newquery\" STATUS=\"SUCCESS\" status=\"FAILED\"/></qiv>", "the server answered \"FAILED\""},
        {"failure in the other spelling, with a reason", plain, podQuery,
         "<qiv><query command=\"newquery\" STATUS=\"SUCCESS\" status=\"failure\" reason=\"No such job\"/></qiv>",
         "No such job"},
        {"the echo alone has no STATUS", plain, podQuery, "<qiv><query command=\"newquery\" status=\"1\"/></qiv>",
         "the server's reply to \"query\" gave no status"},
        {"the echo alone refuses nothing", refusalOnly, podQuery,
         "<qiv><query command=\"newquery\" status=\"1\"/></qiv>", ""},
        {"the echo does not make the STATUS", plain, podQuery,
         "<qiv><query command=\"newquery\" STATUS=\"1\" status=\"1\"/></qiv>", "the server answered \"1\""},
        {"command ERROR beside the echo", refusalOnly, podQuery,
         "<qiv><query command=\"ERROR\" STATUS=\"SUCCESS\" status=\"1\"/></qiv>",
         "the server could not carry out \"query\""},
        // A refusal word the request itself sent, echoed: no refusal.
        {"a sent refusal word echoed", plain, setLocked,
         "<qiv><job command=\"setstatus\" book=\"1042\" STATUS=\"SUCCESS\" status=\"LOCKED\"/></qiv>", ""},
        {"a sent refusal word echoed in another case", refusalOnly, setLocked,
         "<qiv><job command=\"setstatus\" STATUS=\"SUCCESS\" status=\" locked \"/></qiv>", ""},
        {"another refusal word than the one sent", refusalOnly, setLocked,
         "<qiv><job command=\"setstatus\" STATUS=\"SUCCESS\" status=\"FAILED\"/></qiv>", "the server answered \"FAILED\""},
        {"the sent word in the STATUS itself", plain, setLocked,
         "<qiv><job command=\"setstatus\" STATUS=\"LOCKED\" status=\"LOCKED\"/></qiv>", "the server answered \"LOCKED\""},
        // A request read by its lower-case `status` (a driver's resequence).
        {"lower-case SUCCESS", lowerIfSection, resequence, "<qiv><drivermessage status=\"SUCCESS\"/></qiv>", ""},
        {"lower-case FAILED", lowerIfSection, resequence,
         "<qiv><drivermessage status=\"FAILED\" ERROR=\"Driver 4 not found\"/></qiv>", "Driver 4 not found"},
        {"lower-case, another word", lowerIfSection, resequence, "<qiv><drivermessage status=\"queued\"/></qiv>",
         "the server answered \"queued\""},
        {"the upper-case STATUS alone is no status of it", lowerIfSection, resequence,
         "<qiv><drivermessage STATUS=\"SUCCESS\"/></qiv>", "the server's reply to \"drivermessage\" gave no status"},
        {"a refusal word in the upper-case STATUS refuses it", lowerIfSection, resequence,
         "<qiv><drivermessage status=\"SUCCESS\" STATUS=\"LOCKED\"/></qiv>", "the server answered \"LOCKED\""},
        {"no section, none read", lowerIfSection, resequence, "<qiv/>", ""},
        {"no section, read", lower, resequence, "<qiv/>", "the server's reply has no \"drivermessage\" section"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        pugi::xml_document request, reply;
        ASSERT_TRUE(request.load_string(c.request));
        ASSERT_TRUE(reply.load_string(c.reply));
        const TReplyJudgement j = JudgeReply(RequestSent(request), reply, true, false, c.terms);
        EXPECT_EQ(j.ok, c.reason.isEmpty());
        EXPECT_EQ(j.reason, c.reason);
        // The link's reading of it says the same.
        bool another = true;
        const TReplyJudgement own = JudgeOwnReply(RequestSent(request), reply, c.terms, another);
        EXPECT_EQ(own.ok, j.ok);
        EXPECT_EQ(own.reason, j.reason);
        EXPECT_FALSE(another);
        // A further copy of the section agreeing with it changes nothing; a
        // copy that says a refusal word in the other spelling refuses.
        const pugi::xml_node section = reply.document_element().first_child();
        if (!section)
            continue;
        pugi::xml_document copied;
        copied.append_copy(reply.document_element());
        copied.document_element().append_copy(section);
        EXPECT_EQ(JudgeReply(RequestSent(request), copied, true, false, c.terms).ok, j.ok);
        pugi::xml_document refusing;
        refusing.append_copy(reply.document_element());
        pugi::xml_node copy = refusing.document_element().append_copy(section);
        const char *other = c.terms.statusName == std::string_view("status") ? "STATUS" : "status";
        copy.remove_attribute(other);
        copy.append_attribute(other) = "FAILED";
        EXPECT_FALSE(JudgeReply(RequestSent(request), refusing, true, false, c.terms));
    }
}

// A section judged on its own (the frequent address's reply root, read by
// its lower-case `status`): the same reading.
TEST(ReplyJudgement, OneSectionReadByItsLowerCaseStatus)
{
    const TReplyTerms terms = TReplyTerms(TReplyContract::Status).ReadFrom("status");
    const struct {
        const char *section;
        QString reason;
    } cases[] = {
        {"<common status=\"SUCCESS\"/>", ""},
        {"<common status=\"success\" STATUS=\"SUCCESS\"/>", ""},
        {"<common STATUS=\"SUCCESS\"/>", "the server's reply to \"common\" gave no status"},
        {"<common status=\"ERROR\" reason=\"Name in use\"/>", "Name in use"},
        {"<common status=\"SUCCESS\" STATUS=\"FAILED\"/>", "the server answered \"FAILED\""},
        {"<common status=\"SUCCESS\" STATUS=\"1\"/>", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.section);
        pugi::xml_document d;
        ASSERT_TRUE(d.load_string(c.section));
        const TReplyJudgement j = JudgeSection(d.document_element(), terms, true);
        EXPECT_EQ(j.ok, c.reason.isEmpty());
        EXPECT_EQ(j.reason, c.reason);
    }
}

// A body of two root elements is not one reply: whichever root a lenient
// parser offers first ("SUCCESS"), the other may refuse. It is no reply
// under every contract, and never another request's answer.
TEST(ReplyJudgement, ABodyOfTwoRootsIsNoReply)
{
    const char *request = "<qiv><job command=\"cancel\" book=\"1042\"/></qiv>";
    const char *bodies[] = {
        "<qiv><job command=\"cancel\" book=\"1042\" STATUS=\"SUCCESS\"/></qiv>"
        "<qiv><job command=\"cancel\" book=\"1042\" STATUS=\"ERROR\" reason=\"docketed\"/></qiv>",
        "<qiv><job command=\"cancel\" book=\"1042\" STATUS=\"SUCCESS\"/></qiv><error reason=\"docketed\"/>",
        "<other/><qiv><job command=\"cancel\" book=\"1042\" STATUS=\"SUCCESS\"/></qiv>",
    };
    pugi::xml_document sent;
    ASSERT_TRUE(sent.load_string(request));
    for (const char *body : bodies) {
        SCOPED_TRACE(body);
        pugi::xml_document reply;
        ASSERT_TRUE(reply.load_string(body)) << "the parser takes both roots";
        for (const TReplyContract contract : {TReplyContract::Status, TReplyContract::RefusalOnly,
                                              TReplyContract::Section, TReplyContract::StatusIfSection}) {
            const TReplyJudgement j = JudgeReply(RequestSent(sent), reply, true, false, contract);
            EXPECT_FALSE(j);
            EXPECT_EQ(j.reason, NoReplyReason());
            // From the document or from its first root alike.
            EXPECT_FALSE(JudgeReply(RequestSent(sent), reply.document_element(), true, false, contract));
            bool another = true;
            EXPECT_FALSE(JudgeOwnReply(RequestSent(sent), reply, contract, another));
            EXPECT_FALSE(another);
        }
        EXPECT_FALSE(AnswersAnotherRequest(RequestSent(sent), reply));
    }
}

// The judgement keeps the refused section's own ERROR text apart from its
// reason (which prefers a message): the ERROR attribute exactly, none from
// a section that answers another request.
TEST(ReplyJudgement, TheErrorTextOfTheRefusedSection)
{
    const char *request = "<qiv><job command=\"confirm\" book=\"1042\"/></qiv>";
    const struct {
        const char *reply;
        QString reason, error;
    } cases[] = {
        {"<job command=\"confirm\" STATUS=\"ERROR\" message=\"Driver 4 is off today\" ERROR=\"E417 off roster\"/>",
         "Driver 4 is off today", "E417 off roster"},
        {"<job command=\"confirm\" STATUS=\"LOCKED\" message=\"Held by ann\"/>", "Held by ann", ""},
        {"<job command=\"confirm\" STATUS=\"LOCKED\" error=\"held\"/>", "held", ""},
        {"<job command=\"confirm\" STATUS=\"FAILED\" ERROR=\" E9 \"/>", "E9", "E9"},
        {"<job command=\"allocate\" STATUS=\"ERROR\" ERROR=\"another's\"/>",
         "the server's reply answered another request", ""},
    };
    pugi::xml_document sent;
    ASSERT_TRUE(sent.load_string(request));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reply);
        pugi::xml_document reply;
        ASSERT_TRUE(reply.load_string((std::string("<qiv>") + c.reply + "</qiv>").c_str()));
        const TReplyJudgement j = JudgeReply(RequestSent(sent), reply, true);
        EXPECT_FALSE(j);
        EXPECT_EQ(j.reason, c.reason);
        EXPECT_EQ(j.error, c.error);
    }
}

TEST(ReplyJudgement, ABusyLinkSentNothing)
{
    pugi::xml_document reply;
    reply.load_string("<qiv><job STATUS=\"SUCCESS\"/></qiv>");
    const TReplyJudgement j = JudgeReply({QStringLiteral("job")}, reply, true, true);
    EXPECT_FALSE(j);
    EXPECT_EQ(j.reason, QStringLiteral("the link to the server is busy"));
}

// Each section judged on its own: a request of one section per job says
// which jobs were not done, each with its reason.
TEST(ReplyJudgement, EachSectionOnItsOwn)
{
    pugi::xml_document reply;
    reply.load_string("<qiv><job STATUS=\"SUCCESS\"/><job STATUS=\"FAILED\" REASON=\"Job 2 locked\"/>"
                      "<note command=\"ERROR\"/></qiv>");
    const QStringList sent{QStringLiteral("job"), QStringLiteral("job"), QStringLiteral("job"), QStringLiteral("note")};
    const QList<TReplyJudgement> each = JudgeEachSection(sent, reply, true);
    ASSERT_EQ(each.size(), 4);
    EXPECT_TRUE(each[0]);
    EXPECT_FALSE(each[1]);
    EXPECT_EQ(each[1].reason, QStringLiteral("Job 2 locked"));
    EXPECT_EQ(each[1].index, 1);
    EXPECT_FALSE(each[2]);
    EXPECT_EQ(each[2].reason, QStringLiteral("the server's reply has no \"job\" section"));
    EXPECT_FALSE(each[3]);
    EXPECT_EQ(each[3].reason, QStringLiteral("the server could not carry out \"note\""));
    // The whole request failed: every section with the same reason.
    for (const TReplyJudgement &j : JudgeEachSection(sent, reply, false))
        EXPECT_EQ(j.reason, QStringLiteral("no reply from the server"));
    for (const TReplyJudgement &j : JudgeEachSection(sent, reply, true, true))
        EXPECT_EQ(j.reason, QStringLiteral("the link to the server is busy"));
    // The first failure of the whole judgement is the first of these.
    EXPECT_EQ(JudgeReply(sent, reply, true).reason, QStringLiteral("Job 2 locked"));
}

class ReplyJudgementLinkTest : public LinkedServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LinkedServerTest::SetUp());
        DespatchBusy = false;
    }
    // A request of two sections the despatch module carries out.
    void TwoSections()
    {
        link->InitXML(QStringLiteral("qiv"));
        pugi::xml_node a = link->xml.document_element().append_child("job");
        a.append_attribute("command") = "logon";
        a.append_attribute("driver") = "8";
        a.append_attribute("logon") = "1";
        pugi::xml_node b = link->xml.document_element().append_child("job");
        b.append_attribute("command") = "logon";
        b.append_attribute("driver") = "9";
        b.append_attribute("logon") = "1";
    }
};

TEST_F(ReplyJudgementLinkTest, SendAndJudgeOverTheLink)
{
    TwoSections();
    EXPECT_TRUE(SendAndJudge(*link, QStringLiteral("despatch"), 10));

    // The second section refused with LOCKED and a reason.
    TwoSections();
    ASSERT_TRUE(server->control(QStringLiteral(
        "<reply module=\"despatch\"><qiv><job command=\"logon\" STATUS=\"SUCCESS\"/>"
        "<job command=\"logon\" STATUS=\"LOCKED\" reason=\"held\"/></qiv></reply>")));
    TReplyJudgement j = SendAndJudge(*link, QStringLiteral("despatch"), 10);
    EXPECT_FALSE(j);
    EXPECT_EQ(j.index, 1);
    EXPECT_EQ(j.reason, QStringLiteral("held"));

    // No reply: the server closes the connection.
    ASSERT_TRUE(server->control(QStringLiteral("<close module=\"despatch\"/>")));
    TwoSections();
    j = SendAndJudge(*link, QStringLiteral("despatch"), 10);
    EXPECT_FALSE(j);
    EXPECT_EQ(j.reason, QStringLiteral("no reply from the server"));

    // A busy link sends nothing.
    TwoSections();
    link->busy = true;
    j = SendAndJudge(*link, QStringLiteral("despatch"), 10);
    link->busy = false;
    EXPECT_FALSE(j);
    EXPECT_EQ(j.reason, QStringLiteral("the link to the server is busy"));
}

namespace {

// Waits (up to `ms`) until bytes the console has not asked for wait on the
// link: read into its buffer, or still in the socket. The socket is watched
// without running the event loop, so what arrives stays in the socket.
bool StrayWaiting(TFQivP &l, int ms)
{
    if (!l.TCPSocket || l.TCPSocket->bytesAvailable() > 0)
        return l.TCPSocket != nullptr;
    pollfd p{int(l.TCPSocket->socketDescriptor()), POLLIN, 0};
    return ::poll(&p, 1, ms) == 1;
}

} // namespace

// A reply the server sends twice waits on the link when the next request
// goes: it is dropped, and the next request is judged by its own reply.
// The copy of the job's cancellation says "SUCCESS"; the next cancellation
// of the same job is refused, and must be taken as refused.
TEST_F(ReplyJudgementLinkTest, AStraySecondReplyDoesNotJudgeTheNextRequest)
{
    const auto cancel = [this] {
        link->InitXML(QStringLiteral("qiv"));
        pugi::xml_node j = link->xml.document_element().append_child("job");
        j.append_attribute("command") = "cancel";
        j.append_attribute("book") = "1001";
    };
    const char *twice[] = {"<twice module=\"despatch\"/>", "<twice module=\"despatch\" seconds=\"0.2\"/>"};
    for (const char *control : twice) {
        SCOPED_TRACE(control);
        ASSERT_TRUE(server->control(
            QStringLiteral("<reply module=\"despatch\"><qiv><job command=\"cancel\" book=\"1001\" STATUS=\"SUCCESS\"/>"
                           "</qiv></reply>")
            + QLatin1String(control)));
        cancel();
        ASSERT_TRUE(SendAndJudge(*link, QStringLiteral("despatch"), 10));
        ASSERT_TRUE(StrayWaiting(*link, 10000)) << "the second copy never came";

        ASSERT_TRUE(server->control(QStringLiteral("<refuse module=\"despatch\" reason=\"Job 1001 is docketed\"/>")));
        cancel();
        const TReplyJudgement j = SendAndJudge(*link, QStringLiteral("despatch"), 10);
        EXPECT_FALSE(j);
        EXPECT_EQ(j.reason, QStringLiteral("Job 1001 is docketed"));

        // Nothing is left over for the request after it.
        EXPECT_FALSE(StrayWaiting(*link, 0));
        TwoSections();
        EXPECT_TRUE(SendAndJudge(*link, QStringLiteral("despatch"), 10));
    }
}

// A copy that comes on the heels of the next request, ahead of its answer,
// is read while that request waits: it echoes another command or job, so it
// is not taken for this one's answer. The link leaves it and waits on for the
// request's own reply, which judges it: done when the server did it, refused
// in the server's own words when it refused it. Nothing is left over for the
// request after.
TEST_F(ReplyJudgementLinkTest, AStrayReplyAheadOfTheAnswerIsNotTakenForIt)
{
    const auto cancel = [this](const char *book) {
        link->InitXML(QStringLiteral("qiv"));
        pugi::xml_node j = link->xml.document_element().append_child("job");
        j.append_attribute("command") = "cancel";
        j.append_attribute("book") = book;
    };
    const auto leaveStrayCopy = [&] {
        // Request A, answered "SUCCESS"; its copy follows the next reply's
        // request, just ahead of that reply.
        ASSERT_TRUE(server->control(
            QStringLiteral("<reply module=\"despatch\"><qiv><job command=\"cancel\" book=\"1001\" STATUS=\"SUCCESS\"/>"
                           "</qiv></reply><twice module=\"despatch\" when=\"next\"/>")));
        cancel("1001");
        ASSERT_TRUE(SendAndJudge(*link, QStringLiteral("despatch"), 10));
    };
    const struct {
        const char *what;
        std::function<void()> request; // request B, built on the link
        const char *control;           // how the server answers B (none: it does it)
        bool done;
        const char *why;
    } cases[] = {
        {"another job's refusal", [&] { cancel("1002"); },
         "<refuse module=\"despatch\" reason=\"Job 1002 is docketed\"/>", false, "Job 1002 is docketed"},
        {"another command, done", [&] { TwoSections(); }, nullptr, true, ""},
        {"another command, refused", [&] { TwoSections(); },
         "<refuse module=\"despatch\" nth=\"2\" status=\"LOCKED\" reason=\"Driver 9 is held\"/>", false,
         "Driver 9 is held"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(leaveStrayCopy());
        if (c.control) {
            ASSERT_TRUE(server->control(QString::fromLatin1(c.control)));
        }
        c.request();
        const TReplyJudgement j = SendAndJudge(*link, QStringLiteral("despatch"), 10);
        EXPECT_EQ(j.ok, c.done);
        EXPECT_EQ(j.reason, QString::fromLatin1(c.why));
        // The server's own answer was read: nothing waits for the next.
        EXPECT_FALSE(StrayWaiting(*link, 0));
    }
    // B done on the server: both drivers logged on.
    TwoSections();
    EXPECT_TRUE(SendAndJudge(*link, QStringLiteral("despatch"), 10));
}

// The link's own wait: the late copy of an earlier answer is read and left,
// and the document holds the request's own reply.
TEST_F(ReplyJudgementLinkTest, AStrayReplyAheadOfTheAnswerWaitsForTheRequestsOwn)
{
    ASSERT_TRUE(server->control(
        QStringLiteral("<reply module=\"despatch\"><qiv><job command=\"cancel\" book=\"1001\" STATUS=\"SUCCESS\"/>"
                       "</qiv></reply><twice module=\"despatch\" when=\"next\"/>")));
    link->InitXML(QStringLiteral("qiv"));
    pugi::xml_node a = link->xml.document_element().append_child("job");
    a.append_attribute("command") = "cancel";
    a.append_attribute("book") = "1001";
    ASSERT_TRUE(SendAndJudge(*link, QStringLiteral("despatch"), 10));

    TwoSections();
    const TSentSections sent = RequestSent(link->xml);
    int read = 0;
    const TReplyIsAnswer isAnswer = [&](const pugi::xml_document &reply) {
        ++read;
        return !AnswersAnotherRequest(sent, reply);
    };
    ASSERT_TRUE(link->MessageQivAnswering(isAnswer, QStringLiteral("despatch"), 1, 1, 10));
    EXPECT_EQ(read, 2) << "the copy, then the request's own reply";
    EXPECT_FALSE(AnswersAnotherRequest(sent, link->xml));
    EXPECT_TRUE(JudgeReply(sent, link->xml, true));
    EXPECT_FALSE(StrayWaiting(*link, 0));

    // A request whose own reply does not come within its time-out, the copy
    // come meanwhile: no reply (never the copy's "SUCCESS"), and the next
    // request is answered in step.
    ASSERT_TRUE(server->control(
        QStringLiteral("<reply module=\"despatch\"><qiv><job command=\"cancel\" book=\"1001\" STATUS=\"SUCCESS\"/>"
                       "</qiv></reply><twice module=\"despatch\" seconds=\"0.3\"/>")));
    link->InitXML(QStringLiteral("qiv"));
    a = link->xml.document_element().append_child("job");
    a.append_attribute("command") = "cancel";
    a.append_attribute("book") = "1001";
    ASSERT_TRUE(SendAndJudge(*link, QStringLiteral("despatch"), 10));
    ASSERT_TRUE(server->control(QStringLiteral("<late module=\"despatch\" seconds=\"4\"/>")));
    TwoSections();
    const TReplyJudgement j = SendAndJudge(*link, QStringLiteral("despatch"), 1);
    EXPECT_FALSE(j);
    EXPECT_EQ(j.reason, NoReplyReason());
    TwoSections();
    EXPECT_TRUE(SendAndJudge(*link, QStringLiteral("despatch"), 10));
}

// Over the link: a body of two roots, the first saying "SUCCESS" and the
// second refusing, whether the second follows at once or after a NUL (which
// ends what the parser reads), is no reply under every contract: never the
// first root's "SUCCESS". A NUL that only ends the body (blanks and NULs
// after it) leaves the reply as it is.
TEST_F(ReplyJudgementLinkTest, ABodyOfTwoRootsOrOneHiddenAfterANulIsNoReply)
{
    const auto cancel = [this] {
        link->InitXML(QStringLiteral("qiv"));
        pugi::xml_node j = link->xml.document_element().append_child("job");
        j.append_attribute("command") = "cancel";
        j.append_attribute("book") = "1001";
    };
    // "@" is sent as a NUL byte.
    const QString done = QStringLiteral("<qiv><job command=\"cancel\" book=\"1001\" STATUS=\"SUCCESS\"/></qiv>");
    const QString refused =
        QStringLiteral("<qiv><job command=\"cancel\" book=\"1001\" STATUS=\"ERROR\" reason=\"Job 1001 is docketed\"/></qiv>");
    const struct {
        const char *what;
        QString body;
        bool ok;
    } cases[] = {
        {"two roots", done + refused, false},
        {"the second root after a NUL", done + QStringLiteral("@") + refused, false},
        {"the second root after a NUL and a line end", done + QStringLiteral("\n@\n") + refused, false},
        {"a NUL that ends the body", done + QStringLiteral("@@\n"), true},
        {"one root", done, true},
    };
    for (const auto &c : cases) {
        for (const TReplyContract contract : {TReplyContract::Status, TReplyContract::RefusalOnly,
                                              TReplyContract::Section, TReplyContract::StatusIfSection}) {
            SCOPED_TRACE(std::string(c.what) + " / contract " + std::to_string(int(contract)));
            const QByteArray body = c.body.toLatin1();
            const QString raw = QStringLiteral("QivP/1.0 200 OK\nContent-Type: text/xml\nContent-Length: %1\n\n")
                                    .arg(body.size())
                                + c.body;
            ASSERT_TRUE(server->control(QStringLiteral("<raw module=\"despatch\" nul=\"@\">%1</raw>").arg(raw.toHtmlEscaped())));
            cancel();
            const TReplyJudgement j = SendAndJudge(*link, QStringLiteral("despatch"), 10, 1, 1, contract);
            EXPECT_EQ(j.ok, c.ok);
            EXPECT_EQ(j.reason, c.ok ? QString() : NoReplyReason());
            EXPECT_EQ(link->xmlActive, c.ok);
            // The link is in step for the next request.
            EXPECT_FALSE(StrayWaiting(*link, 0));
            TwoSections();
            EXPECT_TRUE(SendAndJudge(*link, QStringLiteral("despatch"), 10));
        }
    }
}
