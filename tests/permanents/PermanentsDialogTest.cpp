// The two dialogs that force the generation of permanent jobs, on the demo
// site after a demo log-in: the day limits, the question and its No, Cancel
// and Escape, the request as sent, the server's generation arriving on the
// job list, refusals, and the readability check with grabs.
#include "Readability.h"
#include "MainWindowFixture.h"
#include "ModalDialogRun.h"

#include "commands/ScreenServices.h"
#include "core/Globals.h"
#include "model/TJobListHandler.h"
#include "platform/Clock.h"
#include "platform/MessageDialog.h"
#include "screens/permanents/TFGeneratePermanents.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace {

// Fixture for tests that open the dialogs through ScreenServices, with the main window shown and
// the job list already filled from the server.
class PermanentsDialogTest : public MainWindowServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        MakeMainWindow();
        ShowMainWindow(1200, 800);
        // The tests count jobs before and after a generation, so the first lists must have arrived
        // before any count is taken.
        ASSERT_TRUE(WaitForPushedLists());
        // Emptied first, so that what is registered here comes from RegisterPermanentsScreens
        // alone.
        ScreenServices.clear();
        RegisterPermanentsScreens();
    }
    void TearDown() override
    {
        ScreenServices.clear();
        CloseMainWindow();
        MainWindowServerTest::TearDown();
    }
    // Year since 1900, month and day as one number: 6 May 2026 gives 126 * 10000 + 5 * 100 + 6 =
    // 1260506.
    static int DayNumberOf(const QDate &d) { return (d.year() - 1900) * 10000 + d.month() * 100 + d.day(); }
    // Counts in the client's own job list, so a change in the result shows that the server's jobs
    // have arrived there.
    static int JobsOn(int dayNumber)
    {
        int n = 0;
        for (const auto &r : JobListHandler->_activeJobList)
            if (r->bday == dayNumber)
                ++n;
        return n;
    }
    // The attributes of the one "genpermanent" request sent, as name=value.
    QStringList SentAttributes()
    {
        const auto sent = server->requests(QStringLiteral("despatch"));
        // With no request, or several, the count is returned as text, for example "2 requests", so
        // the caller's comparison fails with a useful message.
        if (sent.size() != 1)
            return {QStringLiteral("%1 requests").arg(sent.size())};
        pugi::xml_document d;
        // load_string() copies the text, so the temporary UTF-8 buffer may go at the end of this
        // statement.
        d.load_string(sent[0].text.toUtf8().constData());
        QStringList out;
        // The attributes come in document order, so the expected lists depend on that order too.
        // Without a genpermanent element the loop does nothing and the list is empty.
        for (pugi::xml_attribute a : d.document_element().child("genpermanent").attributes())
            out << QStringLiteral("%1=%2").arg(a.name(), QString::fromUtf8(a.value()));
        return out;
    }
};

// Compared as a whole with the last message shown, so its spelling and the carriage return count.
const QString Done = QStringLiteral("Permenants have been generated and will be appearing\rin despatch shortely.");

} // namespace

TEST_F(PermanentsDialogTest, ForADayAsksOnceSendsTheDayAndTheJobsArrive)
{
    const QDate today = LocalNow().date();
    // The search starts tomorrow, so the Monday lies one to seven days ahead, within the dialog's
    // limit of twenty. From Wednesday 6 May 2026 it is 11 May; from a Monday it is the next one.
    QDate monday = today.addDays(1);
    while (monday.dayOfWeek() != 1)
        monday = monday.addDays(1);
    // Jobs may already stand on that day, so the test checks the increase and not the total.
    const int before = JobsOn(DayNumberOf(monday));
    // One answer for each of the two questions, in order. The third message is the report that the
    // jobs were generated.
    ScriptedMessageAnswerer answers{MsgResult::No, MsgResult::Yes};
    server->clearRequests();
    {
        DialogRun<TFGeneratePermanents> run([&](TFGeneratePermanents &d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Generate Permanents"));
            EXPECT_EQ(d.GenerateDate->date(), today);
            EXPECT_EQ(d.GenerateDate->minimumDate(), today);
            EXPECT_EQ(d.GenerateDate->maximumDate(), today.addDays(20));
            // A day before the minimum is not taken, and the date stays at today.
            d.GenerateDate->setDate(today.addDays(-1));
            EXPECT_EQ(d.GenerateDate->date(), today);
            d.GenerateDate->setDate(monday);
            ExpectReadable(&d, QStringLiteral("generate-permanents"));
            // No keeps the dialog and its values; Generate asks again.
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(d.GenerateDate->date(), monday);
            EXPECT_TRUE(server->requests(QStringLiteral("despatch")).isEmpty());
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            EXPECT_FALSE(d.isVisible());
        });
        // Returns once the dialog has closed; the lambda given to DialogRun works on the dialog
        // during this call.
        ScreenServices.ShowGeneratePermanents();
    }
    ASSERT_EQ(answers.count(), 3);
    const QString question =
        QStringLiteral("Are you sure you want to generate permanents for ") + QLocale().toString(monday, QLocale::ShortFormat);
    EXPECT_EQ(answers.messages()[0].text, question);
    EXPECT_EQ(answers.messages()[0].kind, MsgKind::Confirmation);
    EXPECT_EQ(answers.messages()[1].text, question);
    EXPECT_EQ(answers.last().text, Done);
    EXPECT_EQ(SentAttributes(), (QStringList{"from=" + OperatorName, QStringLiteral("date=%1").arg(DayNumberOf(monday))}));
    // Monday's three permanents; the disabled Saturday one is not among them.
    EXPECT_TRUE(WaitFor([&] { return JobsOn(DayNumberOf(monday)) == before + 3; })) << JobsOn(DayNumberOf(monday));

    // Cancel, Escape and the close box ask and send nothing.
    answers.clear();
    server->clearRequests();
    // Each closer gets a fresh dialog, since closing ends it. The message and request counts are
    // checked once, after all three.
    const std::vector<std::function<void(TFGeneratePermanents &)>> closers = {
        [](TFGeneratePermanents &d) { QTest::mouseClick(d.Button2, Qt::LeftButton); },
        [](TFGeneratePermanents &d) { QTest::keyClick(&d, Qt::Key_Escape); },
        [](TFGeneratePermanents &d) { d.close(); },
    };
    for (const auto &close : closers) {
        DialogRun<TFGeneratePermanents> run([&](TFGeneratePermanents &d) {
            close(d);
            EXPECT_FALSE(d.isVisible());
        });
        ScreenServices.ShowGeneratePermanents();
    }
    EXPECT_EQ(answers.count(), 0);
    EXPECT_TRUE(server->requests(QStringLiteral("despatch")).isEmpty());
}

TEST_F(PermanentsDialogTest, ByNumberSendsTheTrimmedListAndReportsRefusals)
{
    const QDate today = LocalNow().date();
    const int before = JobsOn(DayNumberOf(today));
    // typed and sent are kept apart because blanks at the ends are removed before sending, while
    // those inside stay: "  1, 4 " is sent as "1, 4".
    struct Case {
        QString typed;
        QString sent;
        QString message;  // the last message shown
        int newJobs;
    } cases[] = {
        // The disabled permanent 4 is generated when asked for by number.
        {QStringLiteral("  1, 4 "), QStringLiteral("1, 4"), Done, 2},
        {QStringLiteral("1,x"), QStringLiteral("1,x"),
         QStringLiteral("Permanent jobs were not generated.\r\"1,x\" is not a list of permanent numbers"), 0},
        {QStringLiteral("99"), QStringLiteral("99"),
         QStringLiteral("Permanent jobs were not generated.\rPermanent 99 does not exist"), 0},
        {QString(), QString(), QStringLiteral("Permanent jobs were not generated.\r\"\" is not a list of permanent numbers"), 0},
    };
    // A running total, because jobs made by an earlier case stay on the list. The first case adds
    // two and the refused ones add none.
    int expected = before;
    for (const Case &c : cases) {
        // One Yes for the question. The report that follows makes the second of the two messages
        // counted below.
        ScriptedMessageAnswerer answers{MsgResult::Yes};
        // SentAttributes expects exactly one request, so those of the previous case have to go
        // first.
        server->clearRequests();
        {
            DialogRun<TFGeneratePermanent> run([&](TFGeneratePermanent &d) {
                EXPECT_EQ(d.windowTitle(), QStringLiteral("Generate a Permanent"));
                EXPECT_TRUE(d.GenerateNumbers->text().isEmpty());
                // Any day may be chosen.
                d.GenerateDate->setDate(today.addDays(-400));
                EXPECT_EQ(d.GenerateDate->date(), today.addDays(-400));
                d.GenerateDate->setDate(today);
                QTest::keyClicks(d.GenerateNumbers, c.typed);
                // True for the first case alone, so the readability check runs once with a list of
                // numbers filled in.
                if (c.newJobs)
                    ExpectReadable(&d, QStringLiteral("generate-a-permanent"));
                QTest::mouseClick(d.Button1, Qt::LeftButton);
            });
            ScreenServices.ShowGeneratePermanent();
        }
        ASSERT_EQ(answers.count(), 2) << c.typed.toStdString();
        // The question repeats the text as it was typed, before the blanks are removed.
        EXPECT_EQ(answers.messages()[0].text, QStringLiteral("Are you sure you want to generate pemermanents\r") + c.typed
                                                  + QStringLiteral("for ")
                                                  + QLocale().toString(today, QLocale::ShortFormat));
        EXPECT_EQ(answers.last().text, c.message);
        EXPECT_EQ(SentAttributes(), (QStringList{"from=" + OperatorName, "permanents=" + c.sent,
                                                 QStringLiteral("date=%1").arg(DayNumberOf(today))}));
        expected += c.newJobs;
        EXPECT_TRUE(WaitFor([&] { return JobsOn(DayNumberOf(today)) == expected; })) << c.typed.toStdString();
    }
    // No reply at all: told so.
    ScriptedMessageAnswerer answers{MsgResult::Yes};
    // Makes the test server close the connection instead of answering the next request to this
    // module.
    ASSERT_TRUE(server->control(QStringLiteral("<close when=\"before\" module=\"despatch\"/>")));
    {
        DialogRun<TFGeneratePermanent> run([&](TFGeneratePermanent &d) {
            QTest::keyClicks(d.GenerateNumbers, QStringLiteral("1"));
            QTest::mouseClick(d.Button1, Qt::LeftButton);
        });
        ScreenServices.ShowGeneratePermanent();
    }
    EXPECT_EQ(answers.last().text, QStringLiteral("Permanent jobs were not generated.\rno reply from the server"));

    // The request reads no STATUS and no section: an answer without either
    // generated them; a STATUS other than "SUCCESS" is a refusal, said with
    // its reason.
    const struct {
        const char *name;
        const char *control;
        QString said;
    } replies[] = {
        {"done without STATUS", "<nostatus module=\"despatch\" element=\"genpermanent\"/>", Done},
        {"no section", "<reply module=\"despatch\"><qiv><other/></qiv></reply>", Done},
        {"LOCKED", "<refuse module=\"despatch\" element=\"genpermanent\" status=\"LOCKED\" reason=\"Generation running\"/>",
         QStringLiteral("Permanent jobs were not generated.\rGeneration running")},
    };
    for (const auto &c : replies) {
        SCOPED_TRACE(c.name);
        // A new answerer for each reply, so last() below can be read from this round's messages.
        ScriptedMessageAnswerer more{MsgResult::Yes};
        ASSERT_TRUE(server->control(QString::fromLatin1(c.control)));
        {
            DialogRun<TFGeneratePermanent> run([&](TFGeneratePermanent &d) {
                QTest::keyClicks(d.GenerateNumbers, QStringLiteral("1"));
                // The case name becomes part of the report's name, with hyphens for blanks: "no
                // section" gives "generate-a-permanent-no-section".
                ExpectReadable(&d, QStringLiteral("generate-a-permanent-") + QString::fromLatin1(c.name).replace(u' ', u'-'));
                QTest::mouseClick(d.Button1, Qt::LeftButton);
            });
            ScreenServices.ShowGeneratePermanent();
        }
        EXPECT_EQ(more.last().text, c.said);
    }
}
