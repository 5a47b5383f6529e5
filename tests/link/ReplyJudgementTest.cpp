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
// booking's "BOOKED"): that word, or "SUCCESS" unless the terms take the
// word alone, is done; a refusal signal
// beside it (a STATUS of another word in either spelling, a command "ERROR")
// still refuses. The word is the request's own: under another request's
// terms it is a word like any other.
TEST(ReplyJudgement, TheRequestsOwnSuccessWord)
{
    const TReplyTerms note(TReplyContract::Section, "ok");
    const TReplyTerms booking(TReplyContract::Status, "BOOKED");
    const TReplyTerms bookedAlone(TReplyContract::Status, "BOOKED", TSuccessWords::OwnOnly);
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
        {"BOOKED is no word of the plain contract", TReplyContract::Status, "<booking command=\"ADD\" status=\"BOOKED\"/>",
         "the server answered \"BOOKED\""},
        // The own word alone: "SUCCESS" is a word like any other.
        {"BOOKED, the word alone", bookedAlone, "<booking command=\"ADD\" status=\"BOOKED\" book=\"1040\"/>", ""},
        {"SUCCESS where BOOKED alone is done", bookedAlone, "<booking command=\"ADD\" STATUS=\"SUCCESS\"/>",
         "the server answered \"SUCCESS\""},
        {"success in lower case where BOOKED alone is done", bookedAlone,
         "<booking command=\"ADD\" status=\"success\" book=\"0\"/>", "the server answered \"success\""},
        {"SUCCESS beside BOOKED where BOOKED alone is done", bookedAlone,
         "<booking command=\"ADD\" status=\"BOOKED\" STATUS=\"SUCCESS\"/>", "the server answered \"SUCCESS\""},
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
