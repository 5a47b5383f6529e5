// The project dialogs on the demo site after a demo log-in: the demo
// project's jobs and invoice description, the description saved, jobs added
// by number and booked into the project (the booking scripted), the offer to
// make a job a project job, and a new project with its information note; the
// readability check with grabs.
#include "Readability.h"
#include "MainWindowFixture.h"
#include "ModalDialogRun.h"

#include "commands/ScreenServices.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "model/TJobListHandler.h"
#include "platform/MessageDialog.h"
#include "screens/projects/TFProjectInfo.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextCursor>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ProjectDialogTest : public MainWindowServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        MakeMainWindow();
        ShowMainWindow(1200, 800);
        ASSERT_TRUE(WaitForPushedLists());
        ScreenServices.clear();
        RegisterProjectScreens();
        ASSERT_NE(JobListHandler->GetJob(1464, ServerDay()), nullptr);
    }
    void TearDown() override
    {
        ScreenServices.clear();
        CloseMainWindow();
        MainWindowServerTest::TearDown();
    }
    static int ServerDay() { return DayNumber(ServerToday()); }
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
        EXPECT_EQ(d.joblist->item(0, 14)->text(), MoneyText(Money::FromCents(19200)));
        EXPECT_EQ(d.InvoiceDescription->toPlainText(), QStringLiteral("Fit-out of the Dandenong warehouse"));
        EXPECT_FALSE(d.btnApply->isEnabled());
        ExpectReadable(&d, QStringLiteral("project-info"));

        // The description: typing enables Apply, a save disables it again.
        d.InvoiceDescription->moveCursor(QTextCursor::End);
        QTest::keyClicks(d.InvoiceDescription, QStringLiteral(" stage 2"));
        EXPECT_TRUE(d.btnApply->isEnabled());
        QTest::mouseClick(d.btnApply, Qt::LeftButton);
        EXPECT_FALSE(d.btnApply->isEnabled());
        ASSERT_EQ(Sent("despatch", "savenote").size(), 1);
        EXPECT_TRUE(Sent("despatch", "savenote")[0].contains(QStringLiteral("warehouse stage 2")));

        // Add Existing Job: an unreadable number; another customer's job; then one of ACME.
        QTest::keyClicks(d.Edit1, QStringLiteral("12a"));
        QTest::mouseClick(d.Button2, Qt::LeftButton);
        EXPECT_TRUE(d.Edit1->text().isEmpty());
        QTest::keyClicks(d.Edit1, QStringLiteral(" 1460 "));
        QTest::mouseClick(d.Button2, Qt::LeftButton);
        EXPECT_EQ(d.jobs.size(), 4u);
        EXPECT_EQ(d.jobs.back().book, 1460);
        QTest::keyClicks(d.Edit1, QStringLiteral("4321"));
        QTest::mouseClick(d.Button2, Qt::LeftButton);

        // Add New Job from the selected row: booked, added, reloaded.
        d.joblist->selectRow(1);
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
    EXPECT_TRUE(added[1].contains(QStringLiteral("<project command=\"addjob\" book=\"1463\" projectid=\"13800\" bday=\"%1\"/>")
                                      .arg(ServerDay())))
        << added[1].toStdString();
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
            EXPECT_EQ(d.joblist->columnCount(), 11);
            EXPECT_EQ(d.width(), 1000);
            EXPECT_TRUE(d.jobs.empty());
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            d.accept();
        });
        ScreenServices.ShowProjectInfo(1462, ServerToday());
    }
    PrefRemoveTimesColumnsFromProjectJobs = false;
    EXPECT_EQ(answers.texts(), (QStringList{"This job is not currently a project\rAre you sure you want to make it a project job?",
                                            "Problems adding job 1462 to this project"}));

    // A new project: the information text is limited, then created with its note.
    answers.clear();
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
    EXPECT_TRUE(notes[0].contains(QStringLiteral("|name|Racking|completion|28/02/2027|description|") + QString(107, QLatin1Char('d'))))
        << notes[0].toStdString();
    // A job not in the active list: no dialog.
    answers.clear();
    EXPECT_FALSE(ShowCreateNewProject(4321, ServerToday()));
    EXPECT_EQ(answers.texts(), QStringList{"Cannot create project, job not found"});
}
