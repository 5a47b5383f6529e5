// A page of a keyed record search: records, the range's end, or a refusal
// with why, whatever word the server ends its ranges with.
#include "core/KeyedSearch.h"
#include "core/ReplyJudgement.h"

#include <gtest/gtest.h>

// Runs JudgeKeyedPage over a table of replies, each parsed into its own document, and checks the
// state, the reason and, unless the page is refused, that its section was found. A last call
// outside the table has no reply but a busy link, and expects the busy reason instead of the
// no-reply one.
TEST(KeyedSearch, APageIsRecordsTheRangesEndOrARefusal)
{
    // Rows that mix signals fix which one wins: status "Success" beside STATUS "ERROR" is Refused,
    // and so is command "error" beside a Success. A word that is neither success nor failure, such
    // as "EOF", is End.
    const struct {
        const char *what;
        const char *reply;   // nullptr: no reply
        TKeyedPage::State state;
        const char *reason;  // Refused only
    } cases[] = {
        {"records", "<qiv><drhours status=\"Success\"><record start=\"1\"/></drhours></qiv>", TKeyedPage::Records, ""},
        {"names and words in any case", "<QIV><DRHOURS Status=\"SUCCESS\"/></QIV>", TKeyedPage::Records, ""},
        {"the end as \"Not found\"", "<qiv><drhours status=\"Not found\"/></qiv>", TKeyedPage::End, ""},
        {"the end as \"EOF\"", "<qiv><drhours status=\"EOF\"/></qiv>", TKeyedPage::End, ""},
        {"no status", "<qiv><drhours/></qiv>", TKeyedPage::End, ""},
        {"FAILURE with its description", "<qiv><drhours status=\"FAILURE\" description=\"File locked\"/></qiv>",
         TKeyedPage::Refused, "File locked"},
        {"ERROR with a message", "<qiv><drhours status=\"ERROR\" message=\"Not logged in\"/></qiv>",
         TKeyedPage::Refused, "Not logged in"},
        {"a failing word alone", "<qiv><drhours status=\"failed\"/></qiv>", TKeyedPage::Refused,
         "the server answered \"failed\""},
        {"FAIL, one of the judgement's refusal words", "<qiv><drhours status=\"Fail\"/></qiv>", TKeyedPage::Refused,
         "the server answered \"Fail\""},
        {"REFUSED", "<qiv><drhours status=\"REFUSED\"/></qiv>", TKeyedPage::Refused,
         "the server answered \"REFUSED\""},
        {"a failing STATUS beside a Success", "<qiv><drhours status=\"Success\" STATUS=\"ERROR\"><record/></drhours></qiv>",
         TKeyedPage::Refused, "the server answered \"ERROR\""},
        {"command ERROR", "<qiv><drhours command=\"ERROR\" reason=\"unknown command\"/></qiv>", TKeyedPage::Refused,
         "unknown command"},
        {"command ERROR without a reason", "<qiv><drhours command=\"error\" status=\"Success\"/></qiv>",
         TKeyedPage::Refused, "the server could not carry out \"drhours\""},
        {"another file's section only", "<qiv><docket status=\"Success\"/></qiv>", TKeyedPage::Refused,
         "the server's reply has no \"drhours\" section"},
        {"a root that is not the reply's", "<other><drhours status=\"Success\"/></other>", TKeyedPage::Refused,
         "no reply from the server"},
        {"no reply", nullptr, TKeyedPage::Refused, "no reply from the server"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh for each row, so the row with no reply is judged on an empty document and not on
        // the previous row's.
        pugi::xml_document doc;
        if (c.reply) {
            // A mistyped reply stops the test here; otherwise its broken document could be refused
            // and pass a Refused row for the wrong reason.
            ASSERT_TRUE(doc.load_string(c.reply));
        }
        const TKeyedPage page = JudgeKeyedPage(doc, "drhours", c.reply != nullptr);
        EXPECT_EQ(page.state, c.state);
        // Records and End must leave the reason empty, whatever the row holds.
        EXPECT_EQ(page.reason.toStdString(), c.state == TKeyedPage::Refused ? c.reason : "");
        if (c.state != TKeyedPage::Refused) {
            // End needs its section too: the "no status" row still has a drhours element.
            EXPECT_TRUE(page.section);
        }
    }
    // The temporary document is destroyed after this statement, so the checks below leave the
    // section alone.
    const TKeyedPage busy = JudgeKeyedPage(pugi::xml_document(), "drhours", false, true);
    EXPECT_EQ(busy.state, TKeyedPage::Refused);
    EXPECT_EQ(busy.reason, LinkBusyReason());
    EXPECT_FALSE(busy.answered);
}
