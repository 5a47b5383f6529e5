// The one judgement of a writing request's reply: a table of replies, then
// the same judgement over the real link against the test server.
#include "ServerFixture.h"

#include "core/Globals.h"
#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"

#include <gtest/gtest.h>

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
