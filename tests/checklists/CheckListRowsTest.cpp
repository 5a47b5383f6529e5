// The despatcher check list's rows: which jobs qualify, how the job list
// handler's events change the rows, the two orders with their group rows, and
// the cell texts and styles of a job row.
#include "AllocatedTestSupport.h"

#include "platform/Clock.h"
#include "screens/checklists/CheckListRows.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

// A row pushed into the handler (so it is a real row element) and returned.
class CheckListRowsTest : public HandlerTest
{
protected:
    const TListJob *Push(int book, const std::string &attrs, const std::string &stops = "", int func = 0)
    {
        PushRow(*handler, func, JobRow(book, attrs, stops), false);
        return handler->GetJob(book, TestDay);
    }
    // The rows as "g3" (group of driver 3) and "1001" (a job), in order.
    static std::vector<std::string> Shape(const TCheckListRows &rows)
    {
        std::vector<std::string> out;
        for (const auto &r : rows.Rows())
            out.push_back(r->group ? "g" + std::to_string(r->drno) : std::to_string(r->job->book));
        return out;
    }
    // Hands the handler's events to the rows, as the window's listener does.
    static bool Listen(int code, void *data, int book, int bday, TListJob *row)
    {
        static_cast<TCheckListRows *>(data)->Event(code, book, bday, row);
        return true;
    }
};

const std::string Alloc = "timea=\"121220260800\" ";

} // namespace

TEST_F(CheckListRowsTest, OnlyAllocatedJobsWithACapitalDQualify)
{
    struct Case {
        std::string attrs;
        bool listed;
    } cases[] = {
        {"bflags=\"D\" driver=\"3\" " + Alloc, true},
        {"bflags=\"XD\" driver=\"3\" " + Alloc, true},
        {"bflags=\"d\" driver=\"3\" " + Alloc, false},
        {"bflags=\"D\" driver=\"0\" " + Alloc, false},
        {"bflags=\"D\" driver=\"3\"", false},
        {"bflags=\"F\" driver=\"3\" " + Alloc, false},
    };
    int book = 1001;
    for (const Case &c : cases) {
        const TListJob *row = Push(book++, c.attrs);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(QualifiesForCheckList(*row), c.listed) << c.attrs;
    }
    TCheckListRows rows;
    rows.Fill(handler->_activeJobList);
    EXPECT_EQ(Shape(rows), (std::vector<std::string>{"g3", "1001", "1002"}));
}

TEST_F(CheckListRowsTest, EventsKeepTheRowsAndTheGroupsInOrder)
{
    TCheckListRows rows;
    handler->AddJobListHandler(&CheckListRowsTest::Listen, &rows, false);
    // Drivers 7, 3, 7: each driver's jobs by ready time under its group row.
    Push(1001, "bflags=\"D\" driver=\"7\" ready=\"121220261000\" " + Alloc);
    Push(1002, "bflags=\"D\" driver=\"3\" ready=\"121220261100\" " + Alloc);
    Push(1003, "bflags=\"D\" driver=\"7\" ready=\"121220260900\" " + Alloc);
    EXPECT_EQ(Shape(rows), (std::vector<std::string>{"g3", "1002", "g7", "1003", "1001"}));

    // Added again while listed: updated in place, not listed twice.
    Push(1002, "bflags=\"D\" driver=\"3\" ready=\"121220261100\" despnote=\"again\" " + Alloc);
    EXPECT_EQ(Shape(rows), (std::vector<std::string>{"g3", "1002", "g7", "1003", "1001"}));
    EXPECT_EQ(rows.At(1)->job->despnote.str(), QStringLiteral("again"));

    // Time order: no groups; equal ready times by driver, then number.
    rows.byDriver = false;
    rows.AddGroups();
    EXPECT_EQ(Shape(rows), (std::vector<std::string>{"1003", "1001", "1002"}));
    rows.byDriver = true;
    rows.AddGroups();

    // The mark cleared, and a job de-allocated: both leave on the change.
    Push(1003, "bflags=\"X\" driver=\"7\" ready=\"121220260900\" " + Alloc);
    EXPECT_EQ(Shape(rows), (std::vector<std::string>{"g3", "1002", "g7", "1001"}));
    Push(1002, "bflags=\"D\" driver=\"0\" ready=\"121220261100\"");
    EXPECT_EQ(Shape(rows), (std::vector<std::string>{"g7", "1001"}));
    // A removed job leaves; a cleared list leaves nothing.
    Push(1004, "bflags=\"D\" driver=\"2\" ready=\"121220261100\" " + Alloc);
    PushRow(*handler, 1, JobRow(1001, ""), false);
    EXPECT_EQ(Shape(rows), (std::vector<std::string>{"g2", "1004"}));
    PushRow(*handler, 2, "", false);
    EXPECT_TRUE(Shape(rows).empty());
    handler->RemoveJobListHandler(&CheckListRowsTest::Listen, &rows);
}

TEST_F(CheckListRowsTest, CellTextsOfAJobRow)
{
    ScopedLocalClock clock(QDateTime(QDate(2026, 12, 12), QTime(11, 50)));
    ServerClockOffset = 0;
    BoxNames = QStringList{"Dock", "North", "South"};
    PrefMobileRcv = QStringLiteral("Rcv");
    PrefMobileAck = QStringLiteral("Ack");
    PrefShowFinalSuburb = false;
    PrefCheckReturnFlag = true;
    struct Case {
        const char *what;
        std::string attrs;
        int column;
        QString text;
    } cases[] = {
        {"past the time-up point", "ready=\"121220261000\" timesup=\"90\" delay=\"15\"", 0, "-5"},
        {"before it", "ready=\"121220261000\" timesup=\"90\" delay=\"25\"", 0, "5"},
        {"no allowance", "ready=\"121220261000\" timesup=\"0\"", 0, ""},
        {"the allowance over hours", "ready=\"121220260300\" timesup=\"1000\"", 0, "470"},
        // The wire numbers boxes from 1: box 2 is wire number 3.
        {"drop box p", "box=\"p\" boxno=\"3\" tos=\"Richmond\"", 4, "DROP BOX - South"},
        {"box beyond the names", "box=\"P\" boxno=\"4\" tos=\"Richmond\"", 4, "Richmond"},
        {"split of a boxed job", "box=\"P\" boxno=\"3\" driver2=\"9\" despno2=\"9\"", 12, "*ZENK*"},
        {"split driver", "driver2=\"9\" despno2=\"9\"", 12, "    9"},
        {"return and notes", "serv=\"VAN\" bflags=\"RN\"", 5, "VAN ret+"},
        {"flat", "serv=\"VAN\" bflags=\"F\"", 5, "VAN f"},
        {"received", "mstat=\"A\"", 6, "Rcv"},
        {"acknowledged", "mstat=\"R\"", 6, "Ack"},
        {"driver", "driver=\"12\" despno=\"12\"", 8, "   12"},
        {"ready today", "ready=\"121220260930\" pickupbat=\"A\" deliverbat=\"D\"", 9, "AF 09:30 DE"},
        {"ready on this day of last month", "ready=\"121120260930\"", 9, "12/11 09:30"},
        {"allocated", "timea=\"121220260805\"", 10, "08:05"},
    };
    int book = 3001;
    for (const Case &c : cases) {
        const TListJob *row = Push(book++, c.attrs);
        ASSERT_NE(row, nullptr) << c.what;
        EXPECT_EQ(CheckListCellText(c.column, row), c.text) << c.what;
    }
    // A return trip found from the stops: back where it started.
    const std::string stops = "<stop sub=\"Fitzroy\" name=\"Acme\" addr=\"1 Main St\"/>"
                              "<stop sub=\"Carlton\" name=\"B\" addr=\"2 Side St\"/>"
                              "<stop sub=\"FITZROY\" name=\"acme\" addr=\"1 MAIN ST\"/>";
    const TListJob *rtn = Push(3100, "serv=\"VAN\" fname=\"Acme\" faddr=\"1 Main St\"", stops);
    ASSERT_NE(rtn, nullptr);
    ASSERT_EQ(rtn->stops.size(), 3u);
    EXPECT_EQ(CheckListCellText(5, rtn), QStringLiteral("VAN rtn"));
    EXPECT_EQ(CheckListCellText(5, nullptr), QString());
    // A delay that eats more than the allowance: a deadline before the ready time.
    TListJob early;
    early.time = EncodeDateTime(2026, 12, 12, 12, 0);
    early.timesup = 10;
    early.delay = -40;
    EXPECT_EQ(CheckListCellText(0, &early), QStringLiteral("-20"));
    PrefMobileRcv.clear();
    PrefMobileAck.clear();
    PrefCheckReturnFlag = false;
    BoxNames.clear();
}

TEST_F(CheckListRowsTest, StylesOfTheExpandedRow)
{
    PrefAllowMultiDriver = true;
    PrefPermanentBold = true;
    const TListJob *j = Push(2500, "serv=\"VAN\" serv0=\"A\" serv1=\" \" serv2=\"C\" mdrno1=\"8\" driver=\"5\" "
                                   "despno=\"5\" remotebook=\"77\" lineinfo=\" line \" colour=\"R\" "
                                   "fname=\"Acme\" faddr=\"1 Main St\" finstr=\"" + std::string(35, 'x') + "\"");
    ASSERT_NE(j, nullptr);
    const TCellStyle serv = CheckListCellStyle(5, *j);
    EXPECT_EQ(serv.lines, QStringList{"A"});  // stops at the blank one
    EXPECT_EQ(serv.rightLines, QStringList{"0008"});
    EXPECT_EQ(serv.rightText, QStringLiteral("0005"));
    EXPECT_FALSE(serv.bold);
    const TCellStyle no = CheckListCellStyle(1, *j);
    EXPECT_EQ(no.secondLine, QStringLiteral("RJ# 77"));
    EXPECT_FALSE(no.bold);  // not a permanent job
    const TCellStyle client = CheckListCellStyle(2, *j);
    EXPECT_EQ(client.secondLine, QStringLiteral("line"));
    EXPECT_TRUE(client.bold);
    EXPECT_EQ(client.foreground, QColor(Qt::red));
    EXPECT_EQ(CheckListCellStyle(3, *j).block,
              QStringLiteral("Acme\n1 Main St\n") + QString(30, 'x') + QStringLiteral("\nxxxxx"));
    const TListJob *perm = Push(1200, "serv=\"VAN\"");
    EXPECT_TRUE(CheckListCellStyle(1, *perm).bold);
    PrefAllowMultiDriver = false;
    PrefPermanentBold = false;
}
