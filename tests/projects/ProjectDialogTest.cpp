// The project dialogs on the demo site after a demo log-in: the demo
// project's jobs and invoice description, the description saved, jobs added
// by number and booked into the project (the booking scripted), the offer to
// make a job a project job, and a new project with its information note; the
// readability check with grabs.
#include "GuiWait.h"
#include "Readability.h"
#include "MainWindowFixture.h"
#include "ModalDialogRun.h"

#include "commands/CommandServices.h"
#include "commands/ScreenServices.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "model/TJobListHandler.h"
#include "model/TNote.h"
#include "platform/Clock.h"
#include "platform/MessageDialog.h"
#include "screens/projects/TFProjectInfo.h"
#include "screens/projects/TFProjectInfo2.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QTest>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <sstream>

namespace {

// Drives the project dialogs through real clicks and key presses, then checks three sides of each
// action: what the window shows, which requests the test server received and what its database
// holds afterwards. The fixture's helpers read those last two sides and build a known project for
// the overview tests. A test first sets its hooks and scripted faults, then creates a DialogRun
// whose lambda will act inside the dialog, and only then makes the blocking call that opens it.
// The lambda has to close the dialog so that this call returns and the checks after it can run.
// The server's data outlives a test, so tests rebuild, compare with or clean up the rows they
// depend on.
class ProjectDialogTest : public MainWindowServerTest
{
protected:
    // The fatal-failure wrapper is needed because an ASSERT that fails in the base class returns
    // from the base method alone; without it this method would carry on with no working server.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        MakeMainWindow();
        ShowMainWindow(1200, 800);
        ASSERT_TRUE(WaitForPushedLists());
        // Clearing has to come before registering. The other way round it would wipe the project
        // screens just registered, and the tests that open a dialog through ScreenServices would
        // have nothing to call.
        ScreenServices.clear();
        RegisterProjectScreens();
        // Job 1464 on the server's current day is what the tests build on, both as the demo
        // project's first job and as the template for the copies, so a missing one stops the test
        // here rather than deep inside a dialog.
        ASSERT_NE(JobListHandler->GetJob(1464, ServerDay()), nullptr);
    }
    void TearDown() override
    {
        // The booking hooks set by the tests capture their local variables by reference. They are
        // dropped first, before the window closes, because those locals no longer exist by this
        // time.
        ScreenServices.clear();
        CloseMainWindow();
        MainWindowServerTest::TearDown();
    }
    static int ServerDay() { return DayNumber(ServerToday()); }
    // The cells of a grid row.
    static QStringList Row(const QTableWidget *grid, int row)
    {
        // A cell without an item gives an empty string, so the list has one entry per column and
        // its positions match the column numbers.
        QStringList out;
        for (int c = 0; c < grid->columnCount(); ++c)
            out << (grid->item(row, c) ? grid->item(row, c)->text() : QString());
        return out;
    }
    static QStringList ServiceCells(const TFProjectInfo2 &d, int row)
    {
        // Cuts off the fixed columns. In a grid of 12 columns whose services start at column 10,
        // two cells are left, in the order of the headings.
        return Row(d.joblist, row).mid(TFProjectInfo2::FirstServiceColumn);
    }
    // The stored job's delivery-stop service lines as "code=units".
    QStringList StoredUnits(int book)
    {
        // A job that is missing or can't be parsed gives an empty list, the same as a job without
        // service lines. Comparing with a list that has entries therefore fails in both cases.
        QStringList out;
        pugi::xml_document doc;
        if (!StoredJob(book, doc))
            return out;
        const pugi::xml_node stop = doc.document_element().child("stopaddress");
        for (pugi::xml_node v = stop.child("service"); v; v = v.next_sibling("service"))
            out << QStringLiteral("%1=%2").arg(QString::fromUtf8(v.attribute("code").value()),
                                               QString::fromUtf8(v.attribute("units").value()));
        return out;
    }
    bool StoredJob(int book, pugi::xml_document &doc)
    {
        // Reads the XML straight from the database, so the result doesn't depend on anything the
        // client has cached. The caller owns the document and has to keep it alive while using
        // nodes from it, as pugixml nodes are only handles into their document.
        const auto rows = server->query(QStringLiteral("SELECT xml FROM bookings WHERE book=%1").arg(book));
        if (rows.isEmpty() || rows[0].isEmpty())
            return false;
        const QByteArray text = rows[0][0].toUtf8();
        return bool(doc.load_buffer(text.constData(), size_t(text.size())));
    }
    // The jobs of a project on the server, in its order.
    QStringList ProjectJobs(int projectid)
    {
        // An unknown project and a project without jobs both give an empty list. The order by seq
        // lets a test check that a new job was put at the end.
        QStringList out;
        for (const QStringList &r :
             server->query(QStringLiteral("SELECT book FROM projectjobs WHERE projectid=%1 ORDER BY seq").arg(projectid)))
            out << r.value(0);
        return out;
    }

    // The server keeps its state from test to test of this program, and the
    // tests before change the demo project. The overview tests therefore make
    // a project of their own: copies of the demo's primary job under numbers
    // from 1780 with the delivery-stop service lines given ("code=units"),
    // the first carrying a project information note; those marked in the
    // project make up project 15900 in the order given.
    struct OwnJob {
        // The first entry of a list of these plays the primary job. With inProject false the
        // booking exists on the server but belongs to no project, ready to be handed out by a
        // booking hook or opened as a job without a project.
        int book;
        QStringList services;
        bool inProject = true;
    };
    static constexpr int OwnProject = 15900;
    void MakeOwnProject(const std::vector<OwnJob> &own)
    {
        // Removes what an earlier call left before inserting again, so the method can run several
        // times in one test. Project rows are deleted by project and by job number, which also
        // catches a copy that was put into some other project.
        for (const char *sql : {"DELETE FROM projectjobs WHERE projectid=15900 OR book BETWEEN 1780 AND 1799",
                                "DELETE FROM projects WHERE projectid=15900",
                                "DELETE FROM bookings WHERE book BETWEEN 1780 AND 1799",
                                "INSERT INTO projects(projectid, note) VALUES(15900, '')"})
            server->query(QString::fromLatin1(sql));
        const auto rows = server->query(QStringLiteral("SELECT bday, xml FROM bookings WHERE book=1464"));
        ASSERT_EQ(rows.size(), 1);
        // The copies are stored under today's day number while their XML comes from this row. A
        // template of another day would leave the two disagreeing, so the setup stops instead.
        ASSERT_EQ(rows[0].value(0).toInt(), ServerDay());
        // Counts up twice for each job, once for the pickup and once for the delivery: the first
        // copy gets 15900 and 15901, the second 15902 and 15903. No two stops of the copies share
        // a number.
        int stopid = 15900;
        for (const OwnJob &j : own) {
            pugi::xml_document doc;
            const QByteArray text = rows[0].value(1).toUtf8();
            ASSERT_TRUE(doc.load_buffer(text.constData(), size_t(text.size())));
            pugi::xml_node b = doc.document_element();
            b.attribute("book").set_value(j.book);
            while (pugi::xml_node n = b.child("note"))
                b.remove_child(n);
            b.child("puaddress").attribute("stopid").set_value(stopid++);
            pugi::xml_node stop = b.child("stopaddress");
            stop.attribute("stopid").set_value(stopid++);
            // The template's service lines are copied into a document of their own because the
            // next loop removes them from the stop, and a removed pugixml node can no longer be
            // read.
            pugi::xml_document lines;
            for (pugi::xml_node v = stop.child("service"); v; v = v.next_sibling("service"))
                lines.append_copy(v);
            while (pugi::xml_node v = stop.child("service"))
                stop.remove_child(v);
            int servno = 0;
            for (const QString &service : j.services) {
                const QString code = service.section(QLatin1Char('='), 0, 0);
                const QByteArray codeText = code.toUtf8();
                // A code that the template has starts from a copy of its own line; another code
                // borrows the first line for its remaining attributes. Code, servno and units are
                // then overwritten either way. The lookup is case-sensitive, so "box" does not
                // find a line "BOX".
                pugi::xml_node like = lines.find_child_by_attribute("service", "code", codeText.constData());
                pugi::xml_node v = stop.append_copy(like ? like : lines.first_child());
                v.attribute("code").set_value(codeText.constData());
                v.attribute("servno").set_value(servno++);
                v.attribute("units").set_value(service.section(QLatin1Char('='), 1).toUtf8().constData());
            }
            // Compares addresses, not job numbers, to find the first entry. That works because the
            // loop variable is a reference into the vector; with a copy the test would never be
            // true and no job would get the note.
            if (&j == &own.front()) {
                pugi::xml_node note = b.append_child("note");
                note.append_attribute("code") = "PJI";
                note.append_attribute("name") = "maria";
                note.append_attribute("time") =
                    (ToQDate(ServerToday()).toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("070500")).toUtf8().constData();
                note.text().set("|name|Shed extension|completion|28/02/2027|description|Slab and frame\r\nCladding\r\n|");
            }
            std::ostringstream out;
            b.print(out, "", pugi::format_raw);
            QString xmlText = QString::fromStdString(out.str());
            // Line ends go in as SQL, the control request would turn them into blanks.
            xmlText.replace(QLatin1Char('\''), QStringLiteral("''"));
            // This has to follow the doubling of the quotes. The quotes put in here end and reopen
            // the SQL string around char(13, 10), and doubling them would turn the expression into
            // plain text.
            xmlText.replace(QStringLiteral("\r\n"), QStringLiteral("' || char(13, 10) || '"));
            // The XML is filled in last, so a percent sign followed by a digit inside it can't be
            // taken for a place marker by a later arg call.
            server->query(QStringLiteral("INSERT INTO bookings(book, bday, xml) VALUES(%1, %2, '%3')")
                              .arg(j.book)
                              .arg(ServerDay())
                              .arg(xmlText));
            // The rows go in one by one in the order of the list, which is the order ProjectJobs
            // later reads back through seq.
            if (j.inProject)
                server->query(QStringLiteral("INSERT INTO projectjobs(projectid, book, bday) VALUES(15900, %1, %2)")
                                  .arg(j.book)
                                  .arg(ServerDay()));
        }
        // Reads the primary job back through the helper the tests use, so an insert that failed or
        // XML that was damaged on the way shows up as a setup failure and not as a wrong quantity
        // in a dialog.
        ASSERT_EQ(StoredUnits(own.front().book), own.front().services);
    }
    // The project of the overview tests: 6 pallets and 10 cartons still to
    // do on the primary job; two jobs done, one with a service the primary
    // lacks and a quantity that is no whole number; 1783 booked outside.
    void MakeOverviewProject()
    {
        // The lower-case "box" of 1783 is deliberate: its one carton has to be drawn from the
        // primary's "BOX" line, which shows that the codes are matched without regard to case. CRT
        // has no line on the primary and so gets neither a column nor an overview row.
        MakeOwnProject({{1780, {"PAL=6", "BOX=10"}},
                        {1781, {"PAL=2", "BOX=3"}},
                        {1782, {"PAL=2", "CRT=4", "BOX=2.5"}},
                        {1783, {"PAL=2", "box=1"}, false}});
    }
    // Looks for plain text in the recorded requests of one module and keeps their order. Callers
    // put quotes into the text, as in "\"replace\"", to match a whole attribute value and not part
    // of a longer word.
    QStringList Sent(const QString &module, const QString &what)
    {
        QStringList out;
        for (const auto &r : server->requests(module))
            if (r.text.contains(what))
                out << r.text;
        return out;
    }
};

} // namespace

TEST_F(ProjectDialogTest, TheDemoProjectItsDescriptionAndAddedJobs)
{
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Yes;
    server->clearRequests();
    int booked = 0;
    // Both parameters go in and out: they arrive holding the template job and leave holding the
    // job that was booked. Returning true tells the dialog to go on and add that job to the
    // project.
    ScreenServices.onBookProjectJob = [&](int &book, int &bday) {
        ++booked;
        EXPECT_EQ(book, 1465);  // the selected row's job is the template
        book = 1463;
        bday = ServerDay();
        return true;
    };
    DialogRun<TFProjectInfo> run([&](TFProjectInfo &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Project Info"));
        EXPECT_EQ(d.joblist->columnCount(), 15);
        EXPECT_EQ(d.width(), 1322);
        ASSERT_EQ(d.jobs.size(), 3u);
        EXPECT_EQ(d.projectID, 13800);
        EXPECT_EQ(d.joblist->item(0, 0)->text(), QStringLiteral("1464"));
        EXPECT_EQ(d.joblist->item(0, 2)->text(), DayNumberShortText(ServerDay()));
        EXPECT_EQ(d.joblist->item(0, 3)->text(), QStringLiteral("Dandenong South"));
        // 19200 cents is 192.00. The expected text comes from the same formatting function, so the
        // check is about the amount and not about how money is written.
        EXPECT_EQ(d.joblist->item(0, 14)->text(), MoneyText(Money::FromCents(19200)));
        EXPECT_EQ(d.InvoiceDescription->toPlainText(), QStringLiteral("Fit-out of the Dandenong warehouse"));
        EXPECT_FALSE(d.btnApply->isEnabled());
        ExpectReadable(&d, QStringLiteral("project-info"));

        // The description: typing enables Apply, a save disables it again.
        d.InvoiceDescription->moveCursor(QTextCursor::End);
        // The cursor was moved to the end first, so the typed text follows the stored description
        // and the saved note reads "warehouse stage 2".
        QTest::keyClicks(d.InvoiceDescription, QStringLiteral(" stage 2"));
        EXPECT_TRUE(d.btnApply->isEnabled());
        QTest::mouseClick(d.btnApply, Qt::LeftButton);
        EXPECT_FALSE(d.btnApply->isEnabled());
        ASSERT_EQ(Sent("despatch", "savenote").size(), 1);
        EXPECT_TRUE(Sent("despatch", "savenote")[0].contains(QStringLiteral("warehouse stage 2")));

        // Add Existing Job: an unreadable number; another customer's job; then one of ACME.
        QTest::keyClicks(d.Edit1, QStringLiteral("12a"));
        // The field is emptied even though the number was refused. Otherwise the next number typed
        // would be appended to "12a".
        QTest::mouseClick(d.Button2, Qt::LeftButton);
        EXPECT_TRUE(d.Edit1->text().isEmpty());
        // The blanks around the number are accepted. The confirmation is answered by the Yes
        // fallback, and the project grows from 3 to 4 jobs.
        QTest::keyClicks(d.Edit1, QStringLiteral(" 1460 "));
        QTest::mouseClick(d.Button2, Qt::LeftButton);
        EXPECT_EQ(d.jobs.size(), 4u);
        EXPECT_EQ(d.jobs.back().book, 1460);
        // Adds nothing, which the later count shows: 4 jobs before, 5 after the booking below. The
        // message names just 4321, so the field was also emptied after the successful add.
        QTest::keyClicks(d.Edit1, QStringLiteral("4321"));
        QTest::mouseClick(d.Button2, Qt::LeftButton);

        // Add New Job from the selected row: booked, added, reloaded.
        d.joblist->selectRow(1);
        // Row 1 holds job 1465, which is the template the hook expects. The hook answers with
        // 1463, and that is the job that has to appear last.
        QTest::mouseClick(d.Button1, Qt::LeftButton);
        EXPECT_EQ(booked, 1);
        ASSERT_EQ(d.jobs.size(), 5u);
        EXPECT_EQ(d.jobs.back().book, 1463);
        d.accept();
    });
    ScreenServices.ShowProjectInfo(1464, ServerToday());
    const QStringList texts = answers.texts();
    ASSERT_GE(texts.size(), 3);
    EXPECT_EQ(texts[0], QStringLiteral("Failed to understand job number 12a"));
    EXPECT_EQ(texts[1], QStringLiteral("Confirm: Are you sure you want to add job 1460 for %1 customer ACME to this project?")
                            .arg(DayNumberShortText(ServerDay())));
    EXPECT_EQ(texts[2], QStringLiteral("Job 4321 is not in the active job list"));
    const QStringList added = Sent("despatch", "addjob");
    ASSERT_EQ(added.size(), 2);
    EXPECT_TRUE(added[0].contains(QStringLiteral("<project command=\"addjob\" projectid=\"13800\" book=\"1460\" bday=\"%1\" clno=\"ACME\"/>")
                                      .arg(ServerDay())))
        << added[0].toStdString();
    // The two ways of adding a job send different requests: a typed number carries the customer in
    // clno, a booked job doesn't, and the attributes come in another order. As the text is
    // compared literally, each form needs its own expectation.
    EXPECT_TRUE(added[1].contains(QStringLiteral("<project command=\"addjob\" book=\"1463\" projectid=\"13800\" bday=\"%1\"/>")
                                      .arg(ServerDay())))
        << added[1].toStdString();
}

// A note the server refuses for a project's job is said with its reason.
TEST_F(ProjectDialogTest, ARefusedJobNoteIsSaidWithTheServersReason)
{
    // Stands in for the note entry and hands over a finished note, so no further dialog opens. The
    // returned pointer gives the note to the caller.
    CommandServices.onAddJobNote = [](int, const QString &, const QString &) {
        auto n = std::make_unique<TNote>();
        n->code = QStringLiteral("GEN");
        n->note = QStringLiteral("Fit-out booked");
        n->optr = OperatorName;
        return n;
    };
    ScriptedMessageAnswerer answers;
    DialogRun<TFProjectInfo> run([&](TFProjectInfo &d) {
        d.joblist->selectRow(0);
        // The refusal is scripted only once the dialog is open and just before the click, so that
        // it meets the note this button sends.
        ASSERT_TRUE(server->control(
            QStringLiteral("<refuse module=\"notes\" element=\"notes\" command=\"add\" reason=\"Notes are read-only\"/>")));
        d.actions->JobNoteBtn->click();
        d.accept();
    });
    ScreenServices.ShowProjectInfo(1464, ServerToday());
    // TearDown clears ScreenServices but not CommandServices, so this hook has to be removed here
    // or later tests would get the ready-made note.
    CommandServices.onAddJobNote = nullptr;
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Failed to create note\r\nNotes are read-only")});
}

TEST_F(ProjectDialogTest, AJobWithoutAProjectAndTheNewProjectDialog)
{
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Yes;
    PrefRemoveTimesColumnsFromProjectJobs = true;
    // The server creates the project with number 0: refused, nothing booked.
    ScreenServices.onBookProjectJob = [](int &, int &) {
        ADD_FAILURE() << "booked";
        return false;
    };
    ASSERT_TRUE(server->control(
        QStringLiteral("<annotate element=\"project\" command=\"createproject\" name=\"projectid\" value=\"0\"/>")));
    {
        DialogRun<TFProjectInfo> run([&](TFProjectInfo &d) {
            // With the preference set the grid has 11 columns instead of 15 and the dialog is 1000
            // wide instead of 1322.
            EXPECT_EQ(d.joblist->columnCount(), 11);
            EXPECT_EQ(d.width(), 1000);
            EXPECT_TRUE(d.jobs.empty());
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            d.accept();
        });
        ScreenServices.ShowProjectInfo(1462, ServerToday());
    }
    PrefRemoveTimesColumnsFromProjectJobs = false;
    // Project number 0 in an otherwise accepted reply counts as a failure: after the question
    // comes one message with the reason, and the list of jobs is not filled.
    EXPECT_EQ(answers.texts(), (QStringList{"This job is not currently a project\rAre you sure you want to make it a project job?",
                                            "Problems adding job 1462 to this project\r\n"
                                            "the server gave the project no number"}));

    // A new project: the information text is limited, then created with its note.
    answers.clear();
    // The attempt above also sent a createproject request. Without clearing it the count of one
    // further down would be wrong.
    server->clearRequests();
    bool created = false;
    {
        DialogRun<TFCreateNewProject> run([&](TFCreateNewProject &d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("New Project"));
            EXPECT_EQ(d.custcode->text(), QStringLiteral("ACME"));
            EXPECT_EQ(d.Job->text(), QStringLiteral("1461 - %1").arg(DayNumberText(ServerDay())));
            EXPECT_EQ(d.ProjectName->text(), QStringLiteral("PO-1461"));
            d.CompletionDate->setDate(QDate(2027, 2, 28));
            ExpectReadable(&d, QStringLiteral("new-project"));
            // The description stays at 107 characters throughout. With a name of 101 the text is
            // refused, and with "Racking", 7 characters, the same description passes. The refusal
            // comes before anything is sent, as just one createproject request is counted
            // afterwards.
            d.ProjectName->setText(QString(101, QLatin1Char('n')));
            QTest::keyClicks(d.projectDesc, QString(107, QLatin1Char('d')));
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            EXPECT_TRUE(d.isVisible());
            EXPECT_TRUE(d.Button1->isEnabled());
            d.ProjectName->setText(QStringLiteral("Racking"));
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            EXPECT_FALSE(d.isVisible());
        });
        created = ShowCreateNewProject(1461, ServerToday());
    }
    EXPECT_TRUE(created);
    EXPECT_EQ(answers.texts(), QStringList{"Project information to long, try shortening name or description"});
    ASSERT_EQ(Sent("despatch", "createproject").size(), 1);
    const QStringList notes = Sent("notes", "PJI");
    ASSERT_EQ(notes.size(), 1);
    // The note holds names and values in turn between bars, with the date as dd/MM/yyyy. The
    // overview tests store their information note in this same layout.
    EXPECT_TRUE(notes[0].contains(QStringLiteral("|name|Racking|completion|28/02/2027|description|") + QString(107, QLatin1Char('d'))))
        << notes[0].toStdString();
    // A job not in the active list: no dialog.
    answers.clear();
    // No DialogRun is active here because no dialog should open; the call has to return false on
    // its own after the message.
    EXPECT_FALSE(ShowCreateNewProject(4321, ServerToday()));
    EXPECT_EQ(answers.texts(), QStringList{"Cannot create project, job not found"});
}

TEST_F(ProjectDialogTest, TheOverviewShowsItsProjectAndDrawsANewJobDown)
{
    ASSERT_NO_FATAL_FAILURE(MakeOverviewProject());
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Yes;
    server->clearRequests();
    int booked = 0;
    // Only the job number is changed. The day stays as it came in, which is right here because
    // 1783 is stored under today as well.
    ScreenServices.onBookProjectJob = [&](int &book, int &bday) {
        ++booked;
        EXPECT_EQ(book, 1780);  // the primary job is the template
        EXPECT_EQ(bday, ServerDay());
        book = 1783;
        return true;
    };
    const QString today = DayNumberShortText(ServerDay());
    DialogRun<TFProjectInfo2> run([&](TFProjectInfo2 &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Project Info"));
        EXPECT_EQ(d.projectID, OwnProject);
        ASSERT_EQ(d.jobs.size(), 3u);
        // Ten fixed columns and one for each service of the primary job, PAL and BOX. The primary
        // decides the columns, not the other jobs.
        ASSERT_EQ(d.joblist->columnCount(), 12);
        EXPECT_EQ(d.joblist->horizontalHeaderItem(10)->text(), QStringLiteral("PAL"));
        EXPECT_EQ(d.joblist->horizontalHeaderItem(11)->text(), QStringLiteral("BOX"));
        EXPECT_EQ(d.width(), 1171);  // the columns add up to less
        EXPECT_EQ(Row(d.joblist, 0).mid(0, 6), (QStringList{"1780", today, today, "Dandenong South", "Fitzroy", "0"}));
        // The crates of 1782 have no column; its 2.5 cartons are shown but not counted.
        EXPECT_EQ(ServiceCells(d, 0), (QStringList{"6", "10"}));
        EXPECT_EQ(ServiceCells(d, 1), (QStringList{"2", "3"}));
        EXPECT_EQ(ServiceCells(d, 2), (QStringList{"2", "2.5"}));
        ASSERT_EQ(d.overviewGrid->rowCount(), 2);
        // The cells after the code are total, done, remaining and percent done. Pallets: 6 + 2 + 2
        // = 10, of which the 4 on the other jobs are done, 40 percent. Cartons: 10 + 3 = 13 with 3
        // done, and 3 / 13 is 23.08 percent.
        EXPECT_EQ(Row(d.overviewGrid, 0), (QStringList{"PAL", "10", "4", "6", "40"}));
        EXPECT_EQ(Row(d.overviewGrid, 1), (QStringList{"BOX", "13", "3", "10", "23.08"}));
        // The overall figure is taken from the summed units, not from the average of the two rows:
        // 4 + 3 = 7 done of 10 + 13 = 23 is 30.4, shown as 30. Averaging 40 and 23.08 would give
        // about 32.
        EXPECT_EQ(d.totalcomp->text(), QStringLiteral("30%"));  // 7 of 23
        EXPECT_EQ(d.ProgressBar1->value(), 30);
        EXPECT_EQ(d.projname->text(), QStringLiteral("Shed extension"));
        EXPECT_EQ(d.projcompletion->text(), QStringLiteral("28/02/2027"));
        // The note was stored with carriage return and line feed; the text widget gives back a
        // single line feed for each break.
        EXPECT_EQ(d.ProjDesc->toPlainText(), QStringLiteral("Slab and frame\nCladding\n"));
        EXPECT_EQ(d.daysremaining->text(), DaysRemainingText(QStringLiteral("28/02/2027"), Now()));
        EXPECT_TRUE(d.daysremaining->text().endsWith(QStringLiteral(" days remaining")));
        EXPECT_TRUE(d.Button1->isEnabled());
        ExpectReadable(&d, QStringLiteral("project-overview"));

        // 2 pallets and 1 carton booked: drawn from the primary's 6 and 10.
        QTest::mouseClick(d.Button1, Qt::LeftButton);
        EXPECT_EQ(booked, 1);
        ASSERT_EQ(d.jobs.size(), 4u);
        EXPECT_EQ(d.jobs.back().book, 1783);
        EXPECT_EQ(ServiceCells(d, 0), (QStringList{"4", "9"}));
        EXPECT_EQ(ServiceCells(d, 3), (QStringList{"2", "1"}));
        // Booking moves units from the primary to the new job, so the totals stay at 10 and 13
        // while the done part grows: 4 + 2 = 6 pallets, 60 percent, and 3 + 1 = 4 cartons, 4 / 13
        // or 30.77 percent.
        EXPECT_EQ(Row(d.overviewGrid, 0), (QStringList{"PAL", "10", "6", "4", "60"}));
        EXPECT_EQ(Row(d.overviewGrid, 1), (QStringList{"BOX", "13", "4", "9", "30.77"}));
        EXPECT_EQ(d.totalcomp->text(), QStringLiteral("43%"));  // 10 of 23
        EXPECT_EQ(d.ProgressBar1->value(), 43);
        SaveGrab(&d, QStringLiteral("project-overview-added"));
        d.accept();
    });
    ScreenServices.ShowProjectInfo2(1780, ServerToday());
    // The Yes fallback would hide an unexpected question, so the test checks that none was asked
    // and no failure was reported.
    EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join(QLatin1Char('|')).toStdString();

    const QStringList added = Sent("despatch", "addjob");
    ASSERT_EQ(added.size(), 1);
    EXPECT_TRUE(added[0].contains(
        QStringLiteral("<project command=\"addjob\" book=\"1783\" projectid=\"15900\" bday=\"%1\"/>").arg(ServerDay())))
        << added[0].toStdString();
    const QStringList loads = Sent("booking", "command=\"STATUS\"");
    // The primary job and the new one are each loaded once, the primary first. Both are needed to
    // work out the lowered quantities.
    ASSERT_EQ(loads.size(), 2);
    EXPECT_TRUE(loads[0].contains(QStringLiteral("book=\"1780\"")) && loads[1].contains(QStringLiteral("book=\"1783\"")));
    const QStringList replaced = Sent("despatch", "\"replace\"");
    // Just the primary job is rewritten. Its request writes the day as ddMMyyyy, unlike addjob,
    // which sends the day number.
    ASSERT_EQ(replaced.size(), 1);
    EXPECT_TRUE(replaced[0].contains(QStringLiteral("<job command=\"replace\" book=\"1780\" bday=\"%1\"")
                                         .arg(ToQDate(ServerToday()).toString(QStringLiteral("ddMMyyyy")))))
        << replaced[0].toStdString();

    // On the server: the job in the project, the primary's quantities lowered
    // and the project job note on it.
    EXPECT_EQ(ProjectJobs(OwnProject), (QStringList{"1780", "1781", "1782", "1783"}));
    EXPECT_EQ(StoredUnits(1780), (QStringList{"PAL=4", "BOX=9"}));
    EXPECT_EQ(StoredUnits(1783), (QStringList{"PAL=2", "box=1"}));
    pugi::xml_document stored;
    ASSERT_TRUE(StoredJob(1780, stored));
    const pugi::xml_node note = stored.document_element().find_child_by_attribute("note", "code", "PJM");
    ASSERT_TRUE(note);
    QString text = QString::fromUtf8(note.text().get());
    // Turns a carriage return into a line feed so that either character passes as the break
    // between the lines of the note.
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // One line names the new job, then one line for each service gives the quantity before and
    // after with two decimals. The code is the primary's own "BOX", although the new job says
    // "box".
    EXPECT_EQ(text, QStringLiteral("|newProjectJob:|1783|\n|rate:|PAL|initialQty:|6.00|NewQty:|4.00|\n"
                                   "|rate:|BOX|initialQty:|10.00|NewQty:|9.00|"));
}

TEST_F(ProjectDialogTest, TheOverviewReportsWhatItCouldNotDo)
{
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Yes;
    struct Case {
        const char *name;
        bool booked;          // what the booking of the new job answers
        QString control;      // the scripted fault
        QStringList messages; // what the despatcher reads
        QStringList project;  // the project's jobs afterwards
        int replaces;         // replace requests sent
    };
    const QStringList before{"1780", "1781", "1782"};
    const QStringList withNew{"1780", "1781", "1782", "1783"};
    // The rows fail one step later each time: booking, adding the job, loading the primary,
    // replacing it. Once the adding has succeeded the job stays in the project even if the
    // quantities can't be lowered, which is why the last two rows expect 1783 in the list.
    const Case cases[] = {
        {"booking cancelled", false, {}, {}, before, 0},
        {"addjob refused", true, "<refuse element=\"project\" command=\"addjob\" reason=\"Closed project\"/>",
         {"Problems adding job 1783 to this project\r\nClosed project"}, before, 0},
        {"primary job not loaded", true, "<close module=\"booking\"/>",
         {"The project quantities were not updated.\rJob 1780 could not be loaded."}, withNew, 0},
        {"replace refused", true, "<refuse element=\"job\" command=\"replace\" reason=\"Job 1780 is locked\"/>",
         {"The project quantities were not updated.\rJob 1780 is locked"}, withNew, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Built again for each case, because a case that got past the adding leaves 1783 in the
        // project.
        ASSERT_NO_FATAL_FAILURE(MakeOverviewProject());
        answers.clear();
        server->clearRequests();
        // Set again in each round because it captures the current case by reference. It fills in a
        // job number even when it answers false, so the cancelled case also shows that the dialog
        // goes by the answer and not by the number.
        ScreenServices.onBookProjectJob = [&](int &book, int &) {
            book = 1783;
            return c.booked;
        };
        if (!c.control.isEmpty()) {
            ASSERT_TRUE(server->control(c.control));
        }
        DialogRun<TFProjectInfo2> run([&](TFProjectInfo2 &d) {
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            // Reloaded whatever happened: the project as the server holds it.
            EXPECT_EQ(d.jobs.size(), size_t(c.project.size()));
            // None of these cases lowers anything, so the primary still shows 6 and 10, also where
            // the new job was added.
            EXPECT_EQ(ServiceCells(d, 0), (QStringList{"6", "10"}));
            d.accept();
        });
        ShowProjectInfo2(1780, ServerToday());
        EXPECT_EQ(answers.texts(), c.messages);
        // A refused addjob still counts as sent; only the cancelled booking sends none.
        EXPECT_EQ(Sent("despatch", "addjob").size(), c.booked ? 1 : 0);
        EXPECT_EQ(Sent("despatch", "\"replace\"").size(), c.replaces);
        EXPECT_EQ(ProjectJobs(OwnProject), c.project);
        EXPECT_EQ(StoredUnits(1780), (QStringList{"PAL=6", "BOX=10"}));
    }
}

// The primary job's replacement reads only that a reply came: answered
// without STATUS (the server lowered the quantities), it is done and said
// as nothing; the overview shows the quantities the server now holds.
TEST_F(ProjectDialogTest, TheDrawDownAnsweredWithoutStatusIsDone)
{
    ASSERT_NO_FATAL_FAILURE(MakeOverviewProject());
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Yes;
    server->clearRequests();
    ScreenServices.onBookProjectJob = [](int &book, int &) {
        book = 1783;
        return true;
    };
    ASSERT_TRUE(server->control(QStringLiteral("<nostatus module=\"despatch\" element=\"job\" command=\"replace\"/>")));
    DialogRun<TFProjectInfo2> run([&](TFProjectInfo2 &d) {
        QTest::mouseClick(d.Button1, Qt::LeftButton);
        ASSERT_EQ(d.jobs.size(), 4u);
        EXPECT_EQ(ServiceCells(d, 0), (QStringList{"4", "9"}));
        d.accept();
    });
    ShowProjectInfo2(1780, ServerToday());
    EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join(QLatin1Char('|')).toStdString();
    // One replace request means that the reply without a status was not taken for a failure and
    // tried again. The stored quantities then show that the units were drawn once: 6 - 2 = 4 and
    // 10 - 1 = 9.
    EXPECT_EQ(Sent("despatch", "\"replace\"").size(), 1);
    EXPECT_EQ(StoredUnits(1780), (QStringList{"PAL=4", "BOX=9"}));
}

TEST_F(ProjectDialogTest, TheOverviewWithoutNotesOrWithoutAProject)
{
    ASSERT_NO_FATAL_FAILURE(MakeOverviewProject());
    // The note list lost or refused: said with why, and the information
    // shown stays; answered without STATUS or without its section, it is a
    // list without notes, unsaid.
    const QString unread =
        QStringLiteral("Failed to load primary job notes, project information could not be loaded\r\n");
    // An empty text in the second field means that no message may appear. The first three faults
    // have to be reported with a reason, the last two pass as a list without notes.
    const struct {
        const char *control;
        QString said;
    } lost[] = {
        {"<close module=\"despatch\"/>", unread + "no reply from the server"},
        {"<refuse module=\"despatch\" element=\"listnotes\" reason=\"Notes locked\"/>", unread + "Notes locked"},
        {"<refuse module=\"despatch\" element=\"listnotes\" reason=\"Notes locked\" form=\"commanderror\"/>",
         unread + "Notes locked"},
        {"<refuse module=\"despatch\" element=\"listnotes\" reason=\"Notes locked\" form=\"nostatus\"/>", {}},
        {"<refuse module=\"despatch\" element=\"listnotes\" form=\"nosection\"/>", {}},
    };
    for (const auto &c : lost) {
        SCOPED_TRACE(c.control);
        ScriptedMessageAnswerer answers;
        DialogRun<TFProjectInfo2> run([&](TFProjectInfo2 &d) {
            // The fault is set after the dialog has opened and loaded once. The explicit reload
            // below is then the one that fails, and the name and percentage checked after it can
            // only be those of the first load.
            ASSERT_TRUE(server->control(QString::fromLatin1(c.control)));
            d.LoadProjectSummary();
            EXPECT_EQ(d.projname->text(), QStringLiteral("Shed extension"));
            EXPECT_EQ(d.totalcomp->text(), QStringLiteral("30%"));
            d.accept();
        });
        ShowProjectInfo2(1780, ServerToday());
        EXPECT_EQ(answers.texts().join(QLatin1Char('|')).toStdString(), c.said.toStdString());
    }
    ScriptedMessageAnswerer answers;

    // A job in no project: No closes everything; Yes goes to the new project
    // dialog, which refuses a job not in the active list. No overview either way.
    const QString offer = QStringLiteral("There is no project for this job, would you like to create a new project?");
    const struct {
        MsgResult answer;
        QStringList messages;
    } cases[] = {
        {MsgResult::No, {offer}},
        {MsgResult::Yes, {offer, "Cannot create project, job not found"}},
    };
    for (const auto &c : cases) {
        answers.clear();
        answers.fallback = c.answer;
        server->clearRequests();
        bool shown = false;
        // If an overview did open, its modal loop would block the call below for good. The timer
        // looks every 5 ms for such a window, records it and rejects it, so the test ends with a
        // failed check instead of hanging.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (auto *d = qobject_cast<TFProjectInfo2 *>(QApplication::activeModalWidget())) {
                shown = true;
                d->reject();
            }
        });
        watch.start(5);
        // 1783 is the copy that was stored outside the project, so the offer of a new project has
        // to come up.
        ShowProjectInfo2(1783, ServerToday());
        EXPECT_FALSE(shown);
        EXPECT_EQ(answers.texts(), c.messages);
        EXPECT_EQ(Sent("despatch", "createproject").size(), 0);
    }
}

// A change to a project that the server does not take is said with the
// server's reason, or that no reply came; the window keeps what the server
// holds and what the despatcher typed, and the server holds what it held.
TEST_F(ProjectDialogTest, ProjectChangesNotTakenAreSaidWithTheReason)
{
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Yes;
    const auto heldNote = [this] {
        return server->query(QStringLiteral("SELECT note FROM projects WHERE projectid=13800")).value(0).value(0);
    };
    // The starting values are read, not written down as constants, because earlier tests may
    // already have changed the note and jobs of project 13800.
    const QString noteBefore = heldNote();
    const QStringList jobsBefore = ProjectJobs(13800);
    ScreenServices.onBookProjectJob = [&](int &book, int &bday) {
        book = 1463;
        bday = ServerDay();
        return true;
    };
    DialogRun<TFProjectInfo> run([&](TFProjectInfo &d) {
        // The invoice description: Apply stays enabled and the text typed stays.
        d.InvoiceDescription->moveCursor(QTextCursor::End);
        QTest::keyClicks(d.InvoiceDescription, QStringLiteral(" and mezzanine"));
        const QString typed = d.InvoiceDescription->toPlainText();
        ASSERT_TRUE(server->control(
            QStringLiteral("<refuse element=\"project\" command=\"savenote\" reason=\"Invoice already sent\"/>")));
        // Two failures in a row without retyping: first a refusal with a reason, then a closed
        // connection. Apply has to be enabled after the first for the second click to send
        // anything.
        QTest::mouseClick(d.btnApply, Qt::LeftButton);
        EXPECT_TRUE(d.btnApply->isEnabled());
        ASSERT_TRUE(server->control(QStringLiteral("<close module=\"despatch\"/>")));
        QTest::mouseClick(d.btnApply, Qt::LeftButton);
        EXPECT_TRUE(d.btnApply->isEnabled());
        EXPECT_EQ(d.InvoiceDescription->toPlainText(), typed);
        // A job booked for the project, its adding refused: the grid is
        // loaded again from the server.
        const size_t listed = d.jobs.size();
        d.joblist->selectRow(0);
        ASSERT_TRUE(server->control(
            QStringLiteral("<refuse element=\"project\" command=\"addjob\" reason=\"Project closed for billing\"/>")));
        QTest::mouseClick(d.Button1, Qt::LeftButton);
        // The booking itself succeeded, so job 1463 exists, but it must not be listed as part of
        // the project when the server refused to add it.
        EXPECT_EQ(d.jobs.size(), listed);
        ExpectReadable(&d, QStringLiteral("project-info-refused"));
        d.accept();
    });
    ScreenServices.ShowProjectInfo(1464, ServerToday());
    // Joining the messages checks their number, order and wording at once; an additional message
    // would break the comparison too.
    EXPECT_EQ(answers.texts().join(QLatin1Char('|')).toStdString(),
              "Problems updating the invoice details for this project\r\nInvoice already sent|"
              "Problems updating the invoice details for this project\r\nno reply from the server|"
              "Problems adding job 1463 to this project\r\nProject closed for billing");
    EXPECT_EQ(heldNote(), noteBefore);
    EXPECT_EQ(ProjectJobs(13800), jobsBefore);

    // A job of no project made one, the creation refused. (A test before
    // may have made job 1462 a project on the server: it leaves it.)
    server->query(QStringLiteral("DELETE FROM projectjobs WHERE book=1462"));
    // Drops the three messages of the first part, so that the comparison below sees just those of
    // job 1462.
    answers.clear();
    ScreenServices.onBookProjectJob = [](int &, int &) {
        ADD_FAILURE() << "booked";
        return false;
    };
    {
        DialogRun<TFProjectInfo> run([&](TFProjectInfo &d) {
            EXPECT_TRUE(d.jobs.empty());
            ASSERT_TRUE(server->control(QStringLiteral(
                "<refuse element=\"project\" command=\"createproject\" reason=\"Customer has no project billing\"/>")));
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            EXPECT_TRUE(d.jobs.empty());
            d.accept();
        });
        ScreenServices.ShowProjectInfo(1462, ServerToday());
    }
    EXPECT_EQ(answers.texts().join(QLatin1Char('|')).toStdString(),
              "This job is not currently a project\rAre you sure you want to make it a project job?|"
              "Problems adding job 1462 to this project\r\nCustomer has no project billing");
    EXPECT_EQ(server->query(QStringLiteral("SELECT COUNT(*) FROM projectjobs WHERE book=1462")).value(0).value(0),
              QStringLiteral("0"));

    // The new project dialog: the creation refused keeps the dialog and its
    // entries for another try; the project made, its information note
    // refused, the dialog reports the project made.
    const auto inProject = [this] {
        return server->query(QStringLiteral("SELECT COUNT(*) FROM projectjobs WHERE book=1461")).value(0).value(0);
    };
    // The test of the new project dialog may already have put 1461 into a project. The count has
    // to start from 0 for the later 0 and 1 to mean anything.
    server->query(QStringLiteral("DELETE FROM projectjobs WHERE book=1461"));
    answers.clear();
    bool created = false;
    {
        DialogRun<TFCreateNewProject> run([&](TFCreateNewProject &d) {
            // The name field comes filled in, so its text is selected first and the typing
            // replaces it instead of adding to it.
            d.ProjectName->selectAll();
            QTest::keyClicks(d.ProjectName, QStringLiteral("Racking stage 2"));
            QTest::keyClicks(d.projectDesc, QStringLiteral("Bays 4 and 5"));
            ASSERT_TRUE(server->control(QStringLiteral(
                "<refuse element=\"project\" command=\"createproject\" reason=\"Primary job is invoiced\"/>")));
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            EXPECT_TRUE(d.isVisible());
            EXPECT_TRUE(d.Button1->isEnabled());
            EXPECT_EQ(d.ProjectName->text(), QStringLiteral("Racking stage 2"));
            EXPECT_EQ(d.projectDesc->toPlainText(), QStringLiteral("Bays 4 and 5"));
            // Asked while the dialog is still open, so it shows that the refused creation left
            // nothing behind on the server before the second try.
            EXPECT_EQ(inProject(), QStringLiteral("0"));
            ExpectReadable(&d, QStringLiteral("new-project-refused"));
            ASSERT_TRUE(server->control(
                QStringLiteral("<refuse module=\"notes\" element=\"notes\" command=\"add\" reason=\"Notes are read-only\"/>")));
            // The same button now gets its project made, as the scripted refusal was used up by
            // the first click. Only the note that follows the creation is refused this time.
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            EXPECT_FALSE(d.isVisible());
        });
        created = ShowCreateNewProject(1461, ServerToday());
    }
    // The result tells whether the project was made, not whether its note was saved. The caller
    // gets true although the second message reports the note as lost.
    EXPECT_TRUE(created);
    EXPECT_EQ(answers.texts().join(QLatin1Char('|')).toStdString(),
              "Problems creating project, could not add job 1461 to new project\r\nPrimary job is invoiced|"
              "Failed to save project information\r\nNotes are read-only");
    EXPECT_EQ(inProject(), QStringLiteral("1"));
    // Searches for "stage 2" and not for any note of the job, because an earlier test may have
    // stored one for 1461 under the name "Racking".
    EXPECT_EQ(server->query(QStringLiteral("SELECT COUNT(*) FROM notes WHERE book=1461 AND note LIKE '%stage 2%'"))
                  .value(0)
                  .value(0),
              QStringLiteral("0"));
    // Job 1461 leaves the project again.
    server->query(QStringLiteral("DELETE FROM projectjobs WHERE book=1461"));
}
