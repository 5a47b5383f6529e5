// The two contracts between the usual rule and "refusal only": a request
// whose screen reads its answer's presence but no STATUS (Section), and one
// that reads the STATUS of an answer it finds but nothing when there is none
// (StatusIfSection).
#include "core/ReplyJudgement.h"

#include <gtest/gtest.h>

// Runs one table of replies under both contracts, judging each reply as a whole and section by
// section. An empty expected reason doubles as the expectation that the judgement is ok, so a row
// needs no separate flag. The rows without a STATUS or without a section are where the two
// contracts part; refusals, a lost reply and a busy link fail both.
TEST(ReplyContract, SectionAndStatusIfSectionReadOneOfTheTwo)
{
    const char *one = "<qiv><job command=\"x\"/></qiv>";
    const QString noStatus = QStringLiteral("the server's reply to \"job\" gave no status");
    const QString noSection = QStringLiteral("the server's reply has no \"job\" section");
    const struct {
        const char *what;
        const char *reply; // nullptr: no reply
        bool busy;
        QString section;         // the reason under Section ("" when done)
        QString statusIfSection; // the reason under StatusIfSection ("" when done)
    } cases[] = {
        {"SUCCESS", "<qiv><job STATUS=\"success\"/></qiv>", false, "", ""},
        {"no STATUS", "<qiv><job command=\"x\"/></qiv>", false, "", noStatus},
        {"no section", "<qiv><other STATUS=\"SUCCESS\"/></qiv>", false, noSection, ""},
        {"an empty reply root", "<qiv/>", false, noSection, ""},
        {"STATUS FAILED", "<qiv><job STATUS=\"FAILED\" REASON=\"bad address\"/></qiv>", false, "bad address",
         "bad address"},
        {"command ERROR", "<qiv><job command=\"ERROR\" error=\"no\"/></qiv>", false, "no", "no"},
        {"no reply", nullptr, false, NoReplyReason(), NoReplyReason()},
        {"a busy link", "<qiv><job STATUS=\"SUCCESS\"/></qiv>", true, LinkBusyReason(), LinkBusyReason()},
    };
    pugi::xml_document request;
    ASSERT_TRUE(request.load_string(one));
    for (const auto &c : cases) {
        pugi::xml_document reply;
        // With no reply the document stays empty, and the judgement learns of it from the flag
        // passed beside the document.
        if (c.reply) {
            ASSERT_TRUE(reply.load_string(c.reply));
        }
        for (const TReplyContract contract : {TReplyContract::Section, TReplyContract::StatusIfSection}) {
            const bool section = contract == TReplyContract::Section;
            // For "no section", Section expects the missing "job" reason, while StatusIfSection
            // expects "" and so ok.
            const QString reason = section ? c.section : c.statusIfSection;
            SCOPED_TRACE(std::string(c.what) + (section ? " / Section" : " / StatusIfSection"));
            // The busy row carries a SUCCESS reply, which shows that a busy link outranks whatever
            // the document holds.
            const TReplyJudgement j = JudgeReply(RequestSections(request), reply, c.reply != nullptr, c.busy, contract);
            EXPECT_EQ(j.ok, reason.isEmpty());
            EXPECT_EQ(j.reason, reason);
            const QList<TReplyJudgement> each =
                JudgeEachSection(RequestSections(request), reply, c.reply != nullptr, c.busy, contract);
            // One section was sent, so one judgement must come back; stopping here keeps front()
            // off an empty list.
            ASSERT_EQ(each.size(), 1);
            EXPECT_EQ(each.front().reason, reason);
        }
    }
}

TEST(ReplyContract, OneSectionOnItsOwn)
{
    pugi::xml_document reply;
    ASSERT_TRUE(reply.load_string("<qiv><job/></qiv>"));
    // The node is only a handle into reply, which must outlive it.
    const pugi::xml_node bare = reply.child("qiv").first_child();
    EXPECT_TRUE(JudgeSection(bare, TReplyContract::Section));
    EXPECT_FALSE(JudgeSection(bare, TReplyContract::StatusIfSection));
    // The last argument says a reply came without this section; left out, as in the final check, a
    // null node means no reply and fails even StatusIfSection.
    EXPECT_FALSE(JudgeSection(pugi::xml_node(), TReplyContract::Section, true));
    EXPECT_TRUE(JudgeSection(pugi::xml_node(), TReplyContract::StatusIfSection, true));
    EXPECT_EQ(JudgeSection(pugi::xml_node(), TReplyContract::StatusIfSection).reason, NoReplyReason());
}
