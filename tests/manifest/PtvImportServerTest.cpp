// The route-planner import against the demo site: tours of an SQLite
// transfer file become manifests in the builder, their jobs reach the
// server in one "ptv" "createmanifest" each, and the exports are marked as
// taken over only once the server took the jobs.
#include "GuiWait.h"
#include "LoggedRequests.h"
#include "MainWindowFixture.h"
#include "PtvTransferTables.h"
#include "ModalDialogRun.h"

#include "commands/ScreenServices.h"
#include "core/DateHelpers.h"
#include "core/LayoutOptions.h"
#include "platform/MessageDialog.h"
#include "screens/manifest/PTVImport.h"
#include "screens/manifest/TFManifestBuilder.h"
#include "screens/manifest/TFManifestBuilderPTVImport.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Each test writes a small transfer database, may damage it, points PtvServer at it and calls
// ImportPTV on the open manifest builder. The import dialog is modal, so its clicks are set up
// beforehand in a DialogRun or a timer, and message boxes are collected by a
// ScriptedMessageAnswerer. The outcome is read from four places: the message texts, the manifests
// added to ComboBox1, the requests logged by the server, and the export's process code in the
// file. That code is 20 while a tour is still open for import and 50 once it was taken over.
struct PtvStop {
    QString reference;
    int minutes; // after the tour's 06:00 start
    QString action = QStringLiteral("Delivery");
};

// An empty driver writes no resource row, and an empty stop list writes a tour header with an
// order count of 0.
struct Tour {
    QString id, name, driver;
    QList<PtvStop> stops;
};

// Writes one export row, an optional resource row, one tour header and a pair of rows per stop.
// Values are pasted into the SQL, so they must not contain quotes. A failed ASSERT leaves only
// this function, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE when the test must stop
// too.
void WriteToursFile(const QString &path, const QList<Tour> &tours)
{
    {
        // The inner block destroys the database handle and the query before removeDatabase is
        // called; Qt warns and breaks queries still in use when a connection is removed under
        // them.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "ptvfixture");
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const char *s : PtvTransferTables)
            ASSERT_TRUE(q.exec(s)) << s;
        // Tours are always dated today, so the expected requests and references are built from the
        // current date as well.
        const QDateTime start(QDate::currentDate(), QTime(6, 0));
        for (const Tour &t : tours) {
            // The second value is the process code that ProcessCode reads back; 20 makes the
            // export one to import.
            ASSERT_TRUE(q.exec(QString("insert into EXPH_EXPORT_HEADER values ('%1','20','NEW',null)").arg(t.id)));
            if (!t.driver.isEmpty()) {
                ASSERT_TRUE(q.exec(QString("insert into ETRE_TOUR_RESOURCE values ('%1','%2','')").arg(t.id, t.driver)));
            }
            ASSERT_TRUE(q.exec(QString("insert into ETPT_TOUR_HEADER values ('%1','%2','%3','VAN1','1.1',%4)")
                                   .arg(t.id, t.name, start.toString("yyyy-MM-dd'T'HH:mm:ss"))
                                   .arg(t.stops.size())));
            // The sequence number ties a stop to its action point, so both inserts of one pass
            // must use the same value.
            int seq = 1;
            for (const PtvStop &s : t.stops) {
                // Minutes count from the start: 60 gives 07:00 and 100 gives 07:40.
                const QString at = start.addSecs(s.minutes * 60).toString("yyyy-MM-dd'T'HH:mm:ss");
                ASSERT_TRUE(q.exec(QString("insert into ETPS_TOUR_STOP values ('%1',%2,'%3','%3',0,0,-33.5,151.25,120,"
                                           "900,2500,'%3',300,0)")
                                       .arg(t.id)
                                       .arg(seq)
                                       .arg(at)));
                // The order reference sits on the action point and not on the stop row, and the
                // service start repeats the stop's time.
                ASSERT_TRUE(q.exec(QString("insert into ETPA_TOUR_ACTIONPOINT values ('%1',%2,'%3','%4','1.5','',"
                                           "'%5','CUSTOMER')")
                                       .arg(t.id)
                                       .arg(seq)
                                       .arg(s.reference, s.action, at)));
                ++seq;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("ptvfixture");
}

// Changes a written transfer file as the planner might have left it.
void EditTransferFile(const QString &path, const QString &statement)
{
    {
        // A connection name of its own keeps this from replacing a connection opened by the other
        // helpers.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "edit");
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // EXPECT instead of ASSERT, so that a failing statement is reported and the database is
        // still closed and its connection removed.
        EXPECT_TRUE(q.exec(statement)) << statement.toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase("edit");
}

// Gives an empty string when the file does not open or has no such export, so a comparison with
// "20" or "50" then fails plainly.
QString ProcessCode(const QString &path, const QString &reference)
{
    // Declared outside the block because it must outlive the query and the database handle.
    QString code;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "ptvcheck");
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QString("select EXPH_PROCESS_CODE from EXPH_EXPORT_HEADER where EXPH_REFERENCE='%1'").arg(reference));
            if (q.next())
                code = q.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("ptvcheck");
    return code;
}

// Brings up the main window against the demo server, waits until the builder's lists are filled,
// and only then lets a test run. The transfer file itself is not created here: each test writes
// its own to `path`, or leaves it missing on purpose.
class PtvImportServerTest : public MainWindowServerTest {
protected:
    void SetUp() override
    {
        // A fatal failure in the base set-up would otherwise only leave that function, and the
        // lines below would go on without a working server.
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        ScreenServices.clear();
        RegisterManifestBuilder();
        MakeMainWindow();
        ShowMainWindow(1400, 800);
        ASSERT_TRUE(WaitForPushedLists());
        ScreenServices.ShowManifestBuilder();
        w = TFManifestBuilder::Instance();
        ASSERT_TRUE(w);
        // The day's jobs are in the builder's lists in slices.
        ASSERT_TRUE(WaitFor([&] { return !w->lists.Filling(); }));
        path = dir.path() + "/transfer.sqlite";
        // What the demo layout gives, before the tests use files of their own.
        demoServer = PtvServer;
        // The demo values must be saved before the next two lines overwrite them; the last test
        // puts them back to import the server's own file.
        demoState = PtvState;
        PtvServer = "sqlite:" + path;
        // With no state set, tours are offered whatever they are called.
        PtvState.clear();
    }
    void TearDown() override
    {
        PtvServer.clear();
        // Asks for the instance again instead of using `w`, since a test may have ended with the
        // builder already closed or never opened.
        if (TFManifestBuilder *b = TFManifestBuilder::Instance())
            b->close();
        // Lets events posted by the close run while the base class still has its window and
        // server.
        QCoreApplication::processEvents();
        MainWindowServerTest::TearDown();
    }
    // Available jobs with both stops, as order references.
    QList<std::pair<int, QString>> Jobs(int n)
    {
        // Pairs a job number with the reference the planner would send back, in the form
        // ORD_number_yyyymmdd. Fewer than n pairs come back when the list is short, so callers
        // check the size before indexing.
        QList<std::pair<int, QString>> out;
        for (const auto &j : w->lists.visibleManifestJobs)
            if (j->stops.size() >= 2 && out.size() < n)
                out.append({j->book, QString("ORD_%1_%2").arg(j->book).arg(FormatDateTime("yyyymmdd", DayNumberToDate(j->bday)))});
        return out;
    }
    QStringList CreateRequests()
    {
        // Searches everything logged since the last clearRequests, so a test that counts must be
        // sure that no earlier import is in the log.
        return RequestsHolding(*server, QStringLiteral("despatch"), QStringLiteral("createmanifest"));
    }
    TFManifestBuilder *w = nullptr;
    QTemporaryDir dir;
    QString path;
    QString demoServer, demoState;
};

TEST_F(PtvImportServerTest, SelectedToursBecomeManifestsAndExportsAreMarked)
{
    const auto jobs = Jobs(3);
    ASSERT_EQ(jobs.size(), 3);
    const QString unknown = QString("ORD_%1_%2").arg(99990).arg(QDate::currentDate().toString("yyyyMMdd"));
    // E2's six stops cover the ways a stop can go. The repeated job counts once, and ORD_1520
    // without a date is passed over without a word. ORD_x_20260101 and the unknown job are
    // reported, and the last job is imported. That job is also on E3, so the import has to cope
    // with a job named by two tours.
    WriteToursFile(path, {{"E1", "NORTH A", "", {{jobs[0].second, 60}}},
                             {"E2", "SOUTH B", "DRV2", {{jobs[1].second, 60}, {jobs[1].second, 70}, {"ORD_1520", 80},
                                                    {"ORD_x_20260101", 90}, {unknown, 95}, {jobs[2].second, 100}}},
                             {"E3", "WEST C", "DRV3", {{jobs[2].second, 60}}},
                             {"E4", "NOHEAD", "", {}}});
    // E4 has a header; drop it to check an export without one is not listed.
    ASSERT_NO_FATAL_FAILURE(EditTransferFile(path, "delete from ETPT_TOUR_HEADER where ETPT_EXPH_REFERENCE='E4'"));

    // Set-up traffic is dropped so that only requests of the import are counted.
    server->clearRequests();
    ScriptedMessageAnswerer answers;
    // New manifests are appended to the combo box, so this count is also the index of the first
    // new one.
    const int before = w->ComboBox1->count();
    {
        // Must exist before ImportPTV is called: that call blocks in the modal dialog, and the
        // steps given here run while it is open.
        DialogRun<TFManifestBuilderPTVImport> run([&](TFManifestBuilderPTVImport &d) {
            // Three rows for four exports: E4 has lost its header. An ASSERT in here leaves only
            // the lambda, not the test.
            ASSERT_EQ(d.StringGrid1->rowCount(), 3);
            // A tour without a resource: its name and a blank.
            EXPECT_EQ(d.StringGrid1->item(0, 2)->text(), "NORTH A ");
            EXPECT_EQ(d.StringGrid1->item(1, 2)->text(), "SOUTH B DRV2");
            // Rows 2 and 3, the second renamed.
            d.StringGrid1->setRangeSelected(QTableWidgetSelectionRange(1, 0, 2, 2), true);
            // The text of this column becomes the manifest's name, as the combo box entry further
            // down confirms.
            d.StringGrid1->item(2, 2)->setText("West renamed");
            EXPECT_FALSE(w->btnImportManifest->isEnabled()) << "no second import meanwhile";
            EXPECT_FALSE(w->btnCreateManifest->isEnabled());
            // Switches to size mode, in which the requests carry delivery windows; the value typed
            // below is its size.
            d.RadioButton3->click();
            d.Edit3->setFocus();
            // Without the selection the keys would be added to the text already there instead of
            // replacing it.
            d.Edit3->selectAll();
            QTest::keyClicks(d.Edit3, "60");
            QTest::mouseClick(d.Button3, Qt::LeftButton);
        });
        ImportPTV(*w);
    }
    EXPECT_TRUE(w->btnImportManifest->isEnabled());
    EXPECT_TRUE(w->ImportStatus->text().isEmpty());
    // Two tours were selected, so two manifests; E1 was left out. ASSERT, because the lines below
    // index the new entries.
    ASSERT_EQ(w->ComboBox1->count(), before + 2);
    EXPECT_TRUE(w->ComboBox1->itemText(before).contains("SOUTH B DRV2"));
    EXPECT_TRUE(w->ComboBox1->itemText(before + 1).contains("West renamed"));
    EXPECT_EQ(w->ComboBox1->currentIndex(), before + 1);

    // The export without a tour header is said before the dialog; tour E2's
    // stops that were not imported (the non-numeric reference and the
    // unknown job) are said in one message.
    const QStringList texts = answers.texts();
    ASSERT_EQ(texts.size(), 2) << texts.join("\n").toStdString();
    EXPECT_EQ(texts[0], "1 export of the route planner could not be read:\nE4: no tour header");
    EXPECT_EQ(texts[1], QString("WARNING: PTV Returned 2 job numbers on tour E2 that were not imported:\n"
                                "ORD_x_20260101 Not Importing Job\n"
                                "%1 Failed to find job in despatch 99990 %2")
                            .arg(unknown, QDate::currentDate().toString("yyyyMMdd")));

    const QStringList sent = CreateRequests();
    // One request per selected tour, in the order of the rows: E2 first, then E3.
    ASSERT_EQ(sent.size(), 2);
    // E2: the job twice in a row gives one element; the later job follows.
    EXPECT_EQ(sent[0].count("<job "), 2);
    EXPECT_TRUE(sent[0].contains(QString("book=\"%1\"").arg(jobs[1].first)));
    EXPECT_TRUE(sent[0].contains("manifestseq=\"1\""));
    EXPECT_TRUE(sent[0].contains("ptvdistance=\"2.5\""));
    EXPECT_TRUE(sent[0].contains("ptvvehicle=\"VAN1\""));
    EXPECT_FALSE(sent[0].contains("ptvweight"));
    EXPECT_TRUE(sent[0].contains("dws=\"")) << "size mode gives windows";
    // The first stop of E2 is 60 minutes after the 06:00 start.
    EXPECT_TRUE(sent[0].contains("routed_eta_time=\"" + QDate::currentDate().toString("yyyy-MM-dd") + " 07:00:00\""));

    // A tour that was not selected keeps its code and can be imported later.
    EXPECT_EQ(ProcessCode(path, "E1"), "20");
    EXPECT_EQ(ProcessCode(path, "E2"), "50");
    EXPECT_EQ(ProcessCode(path, "E3"), "50");
    const int manid = w->ComboBox1->itemData(before + 1).toInt();
    // The builder's own lists may follow the import with a delay, so this waits. The shared job
    // must end up on the manifest of E3, the later of the two tours that named it.
    ASSERT_TRUE(WaitFor([&] {
        const TListManifest *m = w->lists.FindManifest(manid);
        return m && m->jobs.size() == 1 && m->jobs[0]->book == jobs[2].first;
    }));
}

// The new manifest reads its answer and a refusing STATUS only, the tour's
// jobs no answer: both answered without STATUS import the tour, nothing said.
TEST_F(PtvImportServerTest, AnswersWithoutStatusImportTheTour)
{
    const auto jobs = Jobs(1);
    ASSERT_EQ(jobs.size(), 1);
    WriteToursFile(path, {{"N1", "NO STATUS", "D", {{jobs[0].second, 60}}}});
    // Makes the demo server leave STATUS out of both answers the import depends on: the one to the
    // new manifest and the one to its jobs.
    ASSERT_TRUE(server->control(QStringLiteral("<nostatus module=\"despatch\" element=\"manifest\" command=\"newManifest\"/>"
                                               "<nostatus module=\"despatch\" element=\"ptv\" command=\"createmanifest\"/>")));
    const int before = w->ComboBox1->count();
    {
        ScriptedMessageAnswerer answers;
        DialogRun<TFManifestBuilderPTVImport> run([&](TFManifestBuilderPTVImport &d) {
            // Selects all the tours offered, as the tests with several rows show; Button3 then
            // starts the import.
            d.Button1Click();
            QTest::mouseClick(d.Button3, Qt::LeftButton);
        });
        ImportPTV(*w);
        EXPECT_EQ(answers.texts(), QStringList{});
    }
    ASSERT_EQ(w->ComboBox1->count(), before + 1);
    // The missing STATUS must not be taken for a refusal, so the export is marked as taken over.
    EXPECT_EQ(ProcessCode(path, "N1"), "50");
    const int manid = w->ComboBox1->itemData(before).toInt();
    EXPECT_TRUE(WaitFor([&] {
        const TListManifest *m = w->lists.FindManifest(manid);
        return m && m->jobs.size() == 1 && m->jobs[0]->book == jobs[0].first;
    }));
}

TEST_F(PtvImportServerTest, RefusedJobsLeaveTheTourOfferedAndFailedConnectionsSaySo)
{
    const auto jobs = Jobs(1);
    ASSERT_EQ(jobs.size(), 1);
    WriteToursFile(path, {{"R1", "REFUSED", "D", {{jobs[0].second, 60}}}});
    // Tells the demo server to refuse the tour's jobs.
    server->request(QStringLiteral("testcontrol"), QStringLiteral("<qiv><ptvrefuse/></qiv>"));
    {
        ScriptedMessageAnswerer answers;
        DialogRun<TFManifestBuilderPTVImport> run([&](TFManifestBuilderPTVImport &d) {
            d.Button1Click();
            QTest::mouseClick(d.Button3, Qt::LeftButton);
        });
        ImportPTV(*w);
        // ASSERT, because last() below needs a message to look at.
        ASSERT_EQ(answers.count(), 1);
        EXPECT_TRUE(answers.last().text.startsWith("The jobs of tour R1 could not be put on manifest"));
    }
    // The code is written only after the server accepts the jobs, so a refused tour stays at 20
    // and can be tried again.
    EXPECT_EQ(ProcessCode(path, "R1"), "20");

    // A transfer file that is not there is named; a transfer database that
    // cannot be reached is said as a failed connection.
    const struct {
        QString server;
        QString said;
    } unreachable[] = {
        {"sqlite:" + dir.path() + "/missing.sqlite",
         "The route planner's transfer file \"" + dir.path() + "/missing.sqlite\" is not there."},
        {"sqlite:" + dir.path() + "/gone/transfer.sqlite",
         "The route planner's transfer file \"" + dir.path() + "/gone/transfer.sqlite\" is not there."},
        {"sqlite:", "The route planner's transfer file is not named."},
        {"127.0.0.1,1", "Failed to connect to the SQL Database"},
    };
    // The text before the colon chooses the kind of database. A "sqlite:" path is checked for a
    // name and for the file before it is opened, so a missing folder reads the same as a missing
    // file. The last case has no prefix and is treated as a database server's host and port, where
    // the connection fails.
    for (const auto &c : unreachable) {
        SCOPED_TRACE(c.server.toStdString());
        PtvServer = c.server;
        ScriptedMessageAnswerer answers;
        ImportPTV(*w);
        EXPECT_EQ(answers.texts(), QStringList{c.said});
        // The import disables both buttons while it runs, so its early exits have to enable them
        // again too.
        EXPECT_TRUE(w->btnImportManifest->isEnabled());
        EXPECT_TRUE(w->btnCreateManifest->isEnabled());
    }
}

// A transfer file with no tour to offer (none at all, rows of NULLs the
// planner left, tours of another state): said so, and no import dialog.
TEST_F(PtvImportServerTest, NoToursToOfferImportNothing)
{
    const auto jobs = Jobs(1);
    ASSERT_EQ(jobs.size(), 1);
    const struct {
        const char *name;
        QList<Tour> tours;
        QString state;
        QString edit;
        QString message;
    } cases[] = {
        {"no exports", {}, "", "", "The route planner's transfer database holds no tour to import."},
        {"rows of NULLs", {}, "",
         "insert into EXPH_EXPORT_HEADER values (null,null,null,null)",
         "The route planner's transfer database holds no tour to import."},
        {"another state", {{"S1", "NSW NORTH", "D1", {{jobs[0].second, 60}}}}, "VIC", "",
         "The route planner's transfer database holds no tour of \"VIC\" to import."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts every case from a new file; otherwise rows of the case before would still be in
        // it.
        ASSERT_TRUE(!QFile::exists(path) || QFile::remove(path));
        ASSERT_NO_FATAL_FAILURE(WriteToursFile(path, c.tours));
        if (!c.edit.isEmpty()) {
            ASSERT_NO_FATAL_FAILURE(EditTransferFile(path, c.edit));
            // The export row alone would not show how NULLs in the other four tables are handled,
            // so each of them gets a row of its defaults as well.
            for (const char *table : {"ETRE_TOUR_RESOURCE", "ETPT_TOUR_HEADER", "ETPS_TOUR_STOP", "ETPA_TOUR_ACTIONPOINT"})
                ASSERT_NO_FATAL_FAILURE(EditTransferFile(
                    path, QString("insert into %1 default values").arg(QLatin1String(table))));
        }
        // The tour named NSW NORTH does not fit the state VIC, so it is filtered out and the
        // message names the state.
        PtvState = c.state;
        server->clearRequests();
        ScriptedMessageAnswerer answers;
        const int before = w->ComboBox1->count();
        int dialogs = 0;
        QTimer watch;
        // A dialog that opens against expectation would block ImportPTV for good. The timer keeps
        // firing inside the dialog's own event loop, counts it and closes it, so the test fails
        // instead of hanging.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (auto *d = qobject_cast<TFManifestBuilderPTVImport *>(QApplication::activeModalWidget())) {
                ++dialogs;
                d->reject();
            }
        });
        watch.start(5);
        ImportPTV(*w);
        watch.stop();
        EXPECT_EQ(dialogs, 0);
        EXPECT_EQ(answers.texts(), QStringList{c.message});
        EXPECT_EQ(w->ComboBox1->count(), before);
        // No manifest may be created on the server before it is known that there is a tour to
        // import.
        for (const auto &r : server->requests())
            EXPECT_FALSE(r.text.contains("newManifest") || r.text.contains("createmanifest")) << r.text.toStdString();
        EXPECT_TRUE(w->btnImportManifest->isEnabled());
        EXPECT_TRUE(w->btnCreateManifest->isEnabled());
        for (const Tour &t : c.tours)
            EXPECT_EQ(ProcessCode(path, t.id), "20");
    }
}

TEST_F(PtvImportServerTest, ABrokenRowEndsItsTourAndTheNextGoesOn)
{
    const auto jobs = Jobs(2);
    ASSERT_EQ(jobs.size(), 2);
    // B1 has a good first stop and a bad second one, which tells a tour given up as a whole from
    // one imported up to the bad row.
    ASSERT_NO_FATAL_FAILURE(WriteToursFile(path, {{"B1", "BROKEN", "D1", {{jobs[0].second, 60}, {jobs[1].second, 70}}},
                                                     {"B2", "GOOD", "D2", {{jobs[1].second, 60}}}}));
    // The second stop of B1 has a service start that is no date and time.
    ASSERT_NO_FATAL_FAILURE(EditTransferFile(path, "update ETPA_TOUR_ACTIONPOINT set ETPA_START_SERVICE_TIME='soon' "
                                                   "where ETPA_ETPS_EXPH_REFERENCE='B1' and ETPA_ETPS_TOURPOINT_SEQUENCE=2"));
    server->clearRequests();
    ScriptedMessageAnswerer answers;
    const int before = w->ComboBox1->count();
    {
        DialogRun<TFManifestBuilderPTVImport> run([&](TFManifestBuilderPTVImport &d) {
            ASSERT_EQ(d.StringGrid1->rowCount(), 2);
            d.Button1Click();
            QTest::mouseClick(d.Button3, Qt::LeftButton);
        });
        ImportPTV(*w);
    }
    EXPECT_EQ(answers.texts(), QStringList{"Failed to read tour B1 from the SQL Database"});
    // Both manifests were made; only the good tour's jobs were sent.
    ASSERT_EQ(w->ComboBox1->count(), before + 2);
    // B1's readable first stop must not be sent either: a tour goes to the server whole or not at
    // all.
    const QStringList sent = CreateRequests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].count("<job "), 1);
    EXPECT_TRUE(sent[0].contains(QString("book=\"%1\"").arg(jobs[1].first)));
    // Ties the request to the second new manifest, so B2's job cannot have landed on the empty one
    // made for B1.
    EXPECT_TRUE(sent[0].contains(QString("manifestid=\"%1\"").arg(w->ComboBox1->itemData(before + 1).toInt())));
    // The failed tour keeps 20 and stays open for another import, while its neighbour is finished.
    EXPECT_EQ(ProcessCode(path, "B1"), "20");
    EXPECT_EQ(ProcessCode(path, "B2"), "50");
    EXPECT_TRUE(w->btnImportManifest->isEnabled());
}

// Transfer files the import cannot read: what is wrong is said, and no
// dialog offers an empty row; nothing reaches the server.
TEST_F(PtvImportServerTest, UnreadableTransferFilesSayWhatIsWrong)
{
    const auto jobs = Jobs(1);
    ASSERT_EQ(jobs.size(), 1);
    const struct {
        const char *name;
        bool tables;           // the fixture's tables and one good tour T1
        QString edit;          // then this statement
        QString message;       // the start of the one message
        bool dialog;           // the good tour is still offered
        QByteArray text = {};  // without tables: the file's bytes
        // The two cut lengths fail at different depths: 60 bytes end inside SQLite's 100-byte file
        // header, while 12000 leave the header whole and lose later pages.
        int keep = 0;          // with tables: the bytes of the file kept (0 all)
    } cases[] = {
        {"an empty file", false, "", "The route planner's transfer database could not be read: ", false},
        {"a text file", false, "", "The route planner's transfer file is not a transfer database: ", false,
         "EXPH_REFERENCE;EXPH_PROCESS_CODE\nT1;20\n"},
        {"a file cut short", true, "", "The route planner's transfer file is not a transfer database: ", false, {},
         12000},
        {"a file cut in its header", true, "", "The route planner's transfer file is not a transfer database: ", false,
         {}, 60},
        {"no export table", true, "drop table EXPH_EXPORT_HEADER",
         "The route planner's transfer database could not be read: ", false},
        {"no tour header table", true, "drop table ETPT_TOUR_HEADER",
         "1 export of the route planner could not be read:\nT1: ", false},
        {"an export row of NULLs", true, "insert into EXPH_EXPORT_HEADER values (null,'20','NEW',null)",
         "1 export of the route planner could not be read:\nan export without a reference", true},
        {"an export header only", true, "insert into EXPH_EXPORT_HEADER values ('H1','20','NEW',null)",
         "1 export of the route planner could not be read:\nH1: no tour header", true},
        {"a start that is no date", true, "update ETPT_TOUR_HEADER set ETPT_START_DATETIME=12345",
         "1 export of the route planner could not be read:\nT1: the start is not a date and time", false},
        {"an order count that is no number", true, "update ETPT_TOUR_HEADER set ETPT_ORDER_COUNT='many'",
         "1 export of the route planner could not be read:\nT1: the order count is not a whole number", false},
    };
    // The file is built in a fixed order: tables and tour, then the statement, then the cut. The
    // statement needs a working database, so it cannot come after the cut.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(!QFile::exists(path) || QFile::remove(path));
        if (c.tables) {
            ASSERT_NO_FATAL_FAILURE(WriteToursFile(path, {{"T1", "GOOD", "D1", {{jobs[0].second, 60}}}}));
        } else {
            // The case without text writes zero bytes. SQLite opens such a file as an empty
            // database, so its message is that the database could not be read, not that the file
            // is no database.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.text);
        }
        if (!c.edit.isEmpty())
            ASSERT_NO_FATAL_FAILURE(EditTransferFile(path, c.edit));
        if (c.keep > 0) {
            // Resizing a smaller file would lengthen it, and the case would no longer test a file
            // cut short.
            ASSERT_GT(QFileInfo(path).size(), c.keep);
            ASSERT_TRUE(QFile::resize(path, c.keep));
        }
        server->clearRequests();
        ScriptedMessageAnswerer answers;
        int dialogs = 0;
        // Any import dialog is counted and closed.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (auto *d = qobject_cast<TFManifestBuilderPTVImport *>(QApplication::activeModalWidget())) {
                ++dialogs;
                // Only the good tour may be offered; the bad export is named in the message and
                // gets no row. Column 1 holds the bare tour name, column 2 the name with its
                // resource.
                EXPECT_EQ(d->StringGrid1->rowCount(), 1);
                EXPECT_EQ(d->StringGrid1->item(0, 1) ? d->StringGrid1->item(0, 1)->text() : QString(), "GOOD");
                d->reject();
            }
        });
        watch.start(5);
        ImportPTV(*w);
        watch.stop();
        // One message whatever is wrong, and ASSERT because last() is read next.
        ASSERT_EQ(answers.count(), 1) << answers.texts().join("\n").toStdString();
        EXPECT_TRUE(answers.last().text.startsWith(c.message)) << answers.last().text.toStdString();
        // When a good tour remains, the bad export is only a warning and the dialog still opens;
        // otherwise the import ends with the message.
        EXPECT_EQ(dialogs, c.dialog ? 1 : 0);
        for (const auto &r : server->requests())
            EXPECT_FALSE(r.text.contains("newManifest") || r.text.contains("createmanifest")) << r.text.toStdString();
        EXPECT_TRUE(w->btnImportManifest->isEnabled());
        EXPECT_TRUE(w->btnCreateManifest->isEnabled());
    }
}

// A tour of 10,000 stops of jobs the site does not have: one message that
// lists the first of them and counts the rest, not a message box each.
TEST_F(PtvImportServerTest, StopsNotFoundAreSaidInOneMessage)
{
    // The tour is written without stops, which are then added in bulk below; its order count stays
    // 0.
    ASSERT_NO_FATAL_FAILURE(WriteToursFile(path, {{"U1", "UNKNOWN", "D1", {}}}));
    const QString day = QDate::currentDate().toString("yyyyMMdd");
    const QString at = QDate::currentDate().toString("yyyy-MM-dd") + "T07:00:00";
    // Counts from 1 to 10000 inside SQLite, so each table is filled by one statement instead of
    // thousands of single inserts.
    const QString series = "with recursive c(n) as (select 1 union all select n + 1 from c where n < 10000) ";
    ASSERT_NO_FATAL_FAILURE(EditTransferFile(
        path, series + QString("insert into ETPS_TOUR_STOP select 'U1', n, '%1', '%1', 0, 0, -33.5, 151.25, 120, 900, "
                               "2500, '%1', 300, 0 from c").arg(at)));
    // The numbers run from 900001 to 910000, and n matches the stop rows inserted above.
    ASSERT_NO_FATAL_FAILURE(EditTransferFile(
        path, series + QString("insert into ETPA_TOUR_ACTIONPOINT select 'U1', n, 'ORD_' || (900000 + n) || '_%1', "
                               "'Delivery', '1.5', '', '%2', 'CUSTOMER' from c").arg(day, at)));
    ScriptedMessageAnswerer answers;
    {
        DialogRun<TFManifestBuilderPTVImport> run([&](TFManifestBuilderPTVImport &d) {
            d.Button1Click();
            QTest::mouseClick(d.Button3, Qt::LeftButton);
        });
        ImportPTV(*w);
    }
    const QStringList texts = answers.texts();
    ASSERT_EQ(texts.size(), 1) << texts.mid(0, 3).join("\n").toStdString();
    const QStringList lines = texts[0].split('\n');
    // The heading, 20 stops, the count of the rest and the line that no job was found: 1 + 20 + 1
    // + 1 = 23. The rest is 10000 - 20 = 9980.
    ASSERT_EQ(lines.size(), 23);
    EXPECT_EQ(lines[0], "WARNING: PTV Returned 10000 job numbers on tour U1 that were not imported:");
    EXPECT_EQ(lines[1], QString("ORD_900001_%1 Failed to find job in despatch 900001 %1").arg(day));
    EXPECT_EQ(lines[21], "... and 9980 more.");
    EXPECT_EQ(lines[22], "WARNING: PTV Import failed to find any jobs on tourid U1");
}

// Forty tours of jobs the site does not have: one message for the whole
// import, the first tours' messages whole and the rest counted.
TEST_F(PtvImportServerTest, ToursOfUnknownJobsAreSaidInOneMessageForTheImport)
{
    const QString day = QDate::currentDate().toString("yyyyMMdd");
    QList<Tour> tours;
    // Padding to two digits gives U01 to U40, so sorting by text and by number gives the same
    // order and the first message is surely that of U01.
    for (int i = 1; i <= 40; ++i)
        tours.append({QString("U%1").arg(i, 2, 10, QChar('0')), QString("UNKNOWN %1").arg(i), "D1",
                      {{QString("ORD_%1_%2").arg(900000 + i).arg(day), 60}}});
    ASSERT_NO_FATAL_FAILURE(WriteToursFile(path, tours));
    ScriptedMessageAnswerer answers;
    const int before = w->ComboBox1->count();
    {
        DialogRun<TFManifestBuilderPTVImport> run([&](TFManifestBuilderPTVImport &d) {
            ASSERT_EQ(d.StringGrid1->rowCount(), 40);
            d.Button1Click();
            QTest::mouseClick(d.Button3, Qt::LeftButton);
        });
        ImportPTV(*w);
    }
    // The manifest is made before its jobs are looked up, so a tour without a known job still
    // leaves one.
    EXPECT_EQ(w->ComboBox1->count(), before + 40);
    const QStringList texts = answers.texts();
    ASSERT_EQ(texts.size(), 1) << texts.mid(0, 3).join("\n").toStdString();
    const QStringList lines = texts[0].split('\n');
    // The shown part is 14 x 3 + 2 = 44 lines, plus the closing count. Each tour has two messages,
    // 80 in all; 14 x 2 + 1 = 29 are shown, which leaves 51.
    EXPECT_LE(lines.size(), 45);
    EXPECT_EQ(lines[0], "WARNING: PTV Returned 1 job number on tour U01 that was not imported:");
    EXPECT_EQ(lines[1], QString("ORD_900001_%1 Failed to find job in despatch 900001 %1").arg(day));
    EXPECT_EQ(lines[2], "WARNING: PTV Import failed to find any jobs on tourid U01");
    EXPECT_EQ(lines[3], "WARNING: PTV Returned 1 job number on tour U02 that was not imported:");
    // 14 tours of three lines each and the first message of the 15th, then
    // the other 51 messages counted.
    EXPECT_EQ(lines.last(), "... and 51 more messages of the import.");
    EXPECT_TRUE(w->btnImportManifest->isEnabled());
}

TEST_F(PtvImportServerTest, TheDemoSiteImportsTheServersTransferFile)
{
    // The demo layout points the planner at the server's own transfer file.
    ASSERT_TRUE(demoServer.startsWith("sqlite:")) << demoServer.toStdString();
    // Seven characters are the length of "sqlite:", so the rest is the plain file path.
    EXPECT_TRUE(QFile::exists(demoServer.mid(7)));
    EXPECT_EQ(demoState, "VIC");
    EXPECT_TRUE(w->btnImportManifest->isVisible());
    // SetUp pointed the import at a temporary file; these two lines return it to the demo layout's
    // own file and state.
    PtvServer = demoServer;
    PtvState = demoState;
    server->clearRequests();
    ScriptedMessageAnswerer answers;
    const int before = w->ComboBox1->count();
    {
        DialogRun<TFManifestBuilderPTVImport> run([&](TFManifestBuilderPTVImport &d) {
            // The tour of another state is not offered.
            ASSERT_EQ(d.StringGrid1->rowCount(), 2);
            EXPECT_EQ(d.StringGrid1->item(0, 2)->text(), "VIC NORTH DRV12");
            EXPECT_EQ(d.StringGrid1->item(1, 2)->text(), "VIC SOUTH DRV21");
            SaveGrab(&d, "ptv-import-demo");
            d.Button1Click();
            QTest::mouseClick(d.Button3, Qt::LeftButton);
        });
        ImportPTV(*w);
    }
    const QString ymd = QDate::currentDate().toString("yyyyMMdd");
    // The stops of a tour that were not imported, in one message.
    EXPECT_EQ(answers.texts(),
              QStringList{QString("WARNING: PTV Returned 2 job numbers on tour DEMO-PTV-2 that were not imported:\n"
                                  "ORD_99990_%1 Failed to find job in despatch 99990 %1\n"
                                  "ORD_x_%1 Not Importing Job")
                              .arg(ymd)});
    // Stops that could not be imported do not hold back the tour's manifest or its other jobs.
    ASSERT_EQ(w->ComboBox1->count(), before + 2);
    EXPECT_TRUE(w->ComboBox1->itemText(before).contains("VIC NORTH DRV12"));
    const QStringList sent = CreateRequests();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].count("<job "), 3);
    EXPECT_EQ(sent[0].count("routed_startbreak=\""), 2) << "two breaks";
    EXPECT_EQ(sent[1].count("<job "), 2);
    for (const char *book : {"1006", "1010", "1011"})
        EXPECT_TRUE(sent[0].contains(QString("book=\"%1\"").arg(book))) << book;
    for (const char *book : {"1002", "1008"})
        EXPECT_TRUE(sent[1].contains(QString("book=\"%1\"").arg(book))) << book;
    // The codes are read from the server's file, where the import wrote them.
    const QString file = demoServer.mid(7);
    EXPECT_EQ(ProcessCode(file, "DEMO-PTV-1"), "50");
    EXPECT_EQ(ProcessCode(file, "DEMO-PTV-2"), "50");
    // The tour of the other state was never offered, so its export must be untouched.
    EXPECT_EQ(ProcessCode(file, "DEMO-PTV-3"), "20");
}

} // namespace
