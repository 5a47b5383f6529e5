// The driver modifications window against the demo site: the list of a day
// and of every day, paging, the job page with its signature, the pending
// display while the link is busy, deletes, the job-modify dialog and the
// printed list.
#include "DemoLogin.h"
#include "GuiWait.h"
#include "PageColours.h"
#include "Readability.h"
#include "ReportCapture.h"

#include "commands/ScreenServices.h"
#include "core/DateHelpers.h"
#include "core/LayoutOptions.h"
#include "core/TFQivP.h"
#include "model/TQivJob.h"
#include "platform/FilePicker.h"
#include "platform/MessageDialog.h"
#include "reports/Reports.h"
#include "screens/drivermods/DriverModsRules.h"
#include "screens/drivermods/TFDriverMods.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

// Fixture for tests that drive the real window against the demo server. SetUp puts the same 20
// modifications back, Open shows the window and waits for its first load, and the tests then
// compare three views of one action: the rows in the list, the requests the server logged, and the
// records it still stores through Stored. TearDown undoes the globals that the tests change.
class DriverModsServerTest : public LoggedInServerTest
{
protected:
    void SetUp() override
    {
        // A fatal assertion only leaves the function it stands in, so the wrapper is needed to
        // stop here too when the login fails.
        ASSERT_NO_FATAL_FAILURE(LoggedInServerTest::SetUp());
        ScreenServices.clear();
        RegisterDriverModsScreen();
        RegisterReports();
        // Every test starts from the demo week of modifications.
        server->query(QStringLiteral("CREATE TABLE IF NOT EXISTS drivmods_demo AS"
                                     " SELECT file, data FROM isam_records WHERE file='drivmods'"));
        // The copy is made only when drivmods_demo does not exist yet, so it has to be taken
        // before a test alters the records. Later runs of SetUp find the copy and refill from it;
        // ordering by rowid keeps the records in their first sequence.
        server->query(QStringLiteral("DELETE FROM isam_records WHERE file='drivmods'"));
        server->query(QStringLiteral("INSERT INTO isam_records(file, data) SELECT file, data FROM drivmods_demo ORDER BY rowid"));
        ASSERT_EQ(Stored().size(), 20);
        // The log starts empty, so the counts in a test cover only what its own window asks for.
        server->clearRequests();
    }
    void TearDown() override
    {
        if (FDriverMods)
            FDriverMods->close();
        // Deferred deletes otherwise wait for an event loop. Sending them now destroys a window
        // that was scheduled for deletion on closing while the services and the login it may use
        // still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Some tests set this global before opening the window; left true, it would make the next
        // test open with every date.
        DefaultAllDriverMods = false;
        ScreenServices.clear();
        LoggedInServerTest::TearDown();
    }
    // Opens the window and waits for its first load.
    TFDriverMods *Open()
    {
        ScreenServices.ShowDriverMods();
        TFDriverMods *w = FDriverMods.data();
        if (!w)
            return nullptr;
        // Waits for both a logged request and an idle link, because the link is also idle before
        // the first request goes out. It is an EXPECT since a fatal assertion cannot be used in a
        // function that returns a value; after a timeout the window is still returned.
        EXPECT_TRUE(WaitFor([&] { return !server->requests(QStringLiteral("qivpisam")).isEmpty() && !FQivP->busy; }));
        QTest::qWait(50);
        return w;
    }
    // The modifications the server holds, in (date, id) or id order.
    QList<QStringList> Stored(const QString &where = QString())
    {
        // The argument is joined straight onto the existing WHERE clause, so it must begin with a
        // space and carry the statement on, for example with AND or ORDER BY.
        return server->query(QStringLiteral("SELECT data FROM isam_records WHERE file='drivmods'") + where);
    }
    int Requests(const QString &module, const QString &part)
    {
        // Counts log entries, not occurrences: a request that holds the text twice adds one.
        int n = 0;
        for (const auto &l : server->requests(module))
            n += l.text.contains(part) ? 1 : 0;
        return n;
    }
    static QStringList Column(QTreeWidget *list, int column)
    {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(column);
        return out;
    }
};

TEST_F(DriverModsServerTest, ListsTheDayOrEveryDayAndPagesOn)
{
    TFDriverMods *w = Open();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Driver Modifications"));
    EXPECT_EQ(w->ModDate->date(), ToQDateTime(ServerNow()).date());
    EXPECT_FALSE(w->driverModButton->isEnabled());
    EXPECT_EQ(w->AuthHeading->text(), QStringLiteral("Modification Details"));
    // Today's: ids 13600, 13607, 13614 (every seventh of the demo week).
    EXPECT_EQ(Column(w->ListView1, 2), (QStringList{"1012", "1012", "1012"}));
    const auto sent = server->requests(QStringLiteral("qivpisam"));
    // Three rows are a short page, so the window must not ask for another one.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].text.contains(QStringLiteral("key=\"date\"")));
    EXPECT_TRUE(sent[0].text.contains(QStringLiteral("<id value=\"9999999\"/>")));

    // All dates: by id; a full page reads on until a short page.
    server->clearRequests();
    w->ShowAllDates->click();
    EXPECT_FALSE(w->ModDate->isEnabled());
    EXPECT_TRUE(server->requests(QStringLiteral("qivpisam")).isEmpty()) << "ticking does not reload";
    // The rows are checked right after the click without a wait, so the reload has to run to its
    // end inside the button's handler.
    QTest::mouseClick(w->ReloadButton, Qt::LeftButton);
    ASSERT_EQ(w->ListView1->topLevelItemCount(), 20);
    EXPECT_EQ(w->Item(0)->mod.id, 13600);
    EXPECT_EQ(w->Item(19)->mod.id, 13619);
    // The ids run from 13600 in list order, so row 12 is modification 13612. Its kind has no
    // wording and the text column stays empty, while the next column is still filled.
    EXPECT_EQ(w->ListView1->topLevelItem(12)->text(3), QString()) << "kind 15 has no text";
    EXPECT_EQ(w->ListView1->topLevelItem(12)->text(4), QStringLiteral("2"));
    EXPECT_EQ(Requests(QStringLiteral("qivpisam"), QStringLiteral("seek=\"first\"")), 1);
    EXPECT_EQ(Requests(QStringLiteral("qivpisam"), QStringLiteral("seek=\"next\"")), 0);

    // 1,030 records: two full pages and a short one.
    server->query(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1009)"
        " INSERT INTO isam_records(file, data) SELECT 'drivmods', '[[\"id\",\"' || (20000 + i) || '\"],[\"drno\",\"3\"]]' FROM n"));
    server->clearRequests();
    QTest::mouseClick(w->ReloadButton, Qt::LeftButton);
    // The recursion yields i from 0 to 1009, which is 1,010 records with ids 20000 to 21009; with
    // the 20 demo records that makes 1,030. One "first" request and two "next" requests fetch
    // them.
    EXPECT_EQ(w->ListView1->topLevelItemCount(), 1030);
    EXPECT_EQ(Requests(QStringLiteral("qivpisam"), QStringLiteral("seek=\"next\"")), 2);
}

TEST_F(DriverModsServerTest, SelectingShowsTheJobWithItsSignatureAndOpensItsFees)
{
    // Must be set before Open, because the window takes its starting state from it: the box is
    // ticked and all 20 rows are loaded without a click.
    DefaultAllDriverMods = true;
    TFDriverMods *w = Open();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->ShowAllDates->isChecked());
    ASSERT_EQ(w->ListView1->topLevelItemCount(), 20);
    TQivJob *modified = nullptr;
    bool flags = true;
    // The hook holds references to locals of this test, so it must not outlive the test; TearDown
    // clears the services. The variable flags starts as true so that the later check for false
    // also proves that the hook ran and was given false for both arguments.
    ScreenServices.onModifyLoadedJob = [&](TQivJob *job, bool completed, bool docket) {
        modified = job;
        flags = completed || docket;
        return false;
    };
    // 13600 is signed by "J. Smith": the image comes first, then the job.
    w->ListView1->setCurrentItem(w->ListView1->topLevelItem(0));
    // The button is enabled only once the job is there, which makes it the signal that the
    // signature and booking requests are both in the log.
    ASSERT_TRUE(WaitFor([&] { return w->driverModButton->isEnabled(); }));
    EXPECT_EQ(w->AuthHeading->text(), QStringLiteral("Confirmation No 13600"));
    EXPECT_EQ(w->ModChangeType->text(), QStringLiteral("Extra Weight Charge"));
    EXPECT_EQ(w->ModDesc->text(), QStringLiteral("Extra 25 kg on the second pallet"));
    EXPECT_EQ(w->ModAmount->text(), QStringLiteral("25"));
    const auto all = server->requests();
    int sig = -1, job = -1;
    // Finds the first entry of each module. The tests for a negative index keep later entries from
    // overwriting it, and the log's order then shows which request came first.
    for (int i = 0; i < all.size(); ++i) {
        if (all[i].module == QLatin1String("signature") && sig < 0)
            sig = i;
        if (all[i].module == QLatin1String("booking") && job < 0)
            job = i;
    }
    // Without this check a missing signature request would go unnoticed: sig would stay -1, and -1
    // is less than the index of the booking.
    ASSERT_GE(sig, 0);
    EXPECT_LT(sig, job);
    EXPECT_TRUE(all[job].text.contains(QStringLiteral("book=\"1012\"")));
    EXPECT_TRUE(all[job].text.contains(QStringLiteral("cust=\"*\"")));
    EXPECT_TRUE(all[job].text.contains(QStringLiteral("command=\"STATUS\"")));
    EXPECT_TRUE(w->pageHtml.contains(QStringLiteral("<B>Authorised By: </B>J. Smith")));
    EXPECT_TRUE(w->pageHtml.contains(QStringLiteral("<FONT size=6><B>1012</B></FONT>")));
    EXPECT_TRUE(QFile::exists(DriverModSignatureFile(w->PrivateFolder(), 7001)));
    QTest::mouseClick(w->driverModButton, Qt::LeftButton);
    // Compares pointers: the hook gets the window's own job object, not a copy. The window keeps
    // ownership through myJob.
    ASSERT_EQ(modified, w->myJob.get());
    EXPECT_EQ(modified->book, 1012);
    EXPECT_FALSE(flags);

    // An unsigned one has no signature block; no row: an empty page.
    w->ListView1->setCurrentItem(w->ListView1->topLevelItem(1));
    ASSERT_TRUE(WaitFor([&] { return w->pageHtml.contains(QStringLiteral("<B>1013</B>")); }));
    EXPECT_FALSE(w->pageHtml.contains(QStringLiteral("Authorised By")));
    ExpectReadable(w, QStringLiteral("driver-mods"));
    // A null modification stands for no selection and has to clear everything the last one showed:
    // page, button and description.
    w->ShowMod(nullptr);
    EXPECT_TRUE(w->pageHtml.isEmpty());
    EXPECT_FALSE(w->driverModButton->isEnabled());
    EXPECT_FALSE(w->ModDesc->isVisible());
}

TEST_F(DriverModsServerTest, OneJobRequestPerJobAndTheLastSelectionWinsWhileTheLinkIsBusy)
{
    TFDriverMods *w = Open();
    ASSERT_TRUE(w);
    // Builds modifications that are in neither the list nor the server's records. ShowMod is
    // called with them directly, so the test controls exactly which job, day and driver follow
    // each other.
    auto mod = [](int id, int doc, int drno) {
        TDrivMods m;
        m.id = id;
        m.doc = doc;
        m.drno = drno;
        m.docday = ServerToday();
        return m;
    };
    // The same job, day and driver twice: asked once.
    server->clearRequests();
    const TDrivMods a1 = mod(1, 1015, 12), a2 = mod(2, 1015, 12);
    w->ShowMod(&a1);
    w->ShowMod(&a2);
    // The two differ only in id, 1 and 2, so a new id alone must not cause a second booking
    // request.
    EXPECT_EQ(server->requests(QStringLiteral("booking")).size(), 1);
    EXPECT_EQ(w->currentBook, 1015);

    // While job 1013 is on its way, 1014 then 1016 are chosen: 1016 follows.
    server->clearRequests();
    // Holds the booking reply back for a second, which leaves time for further selections while
    // the link is busy.
    server->control(QStringLiteral("<late module=\"booking\" seconds=\"1\"/>"));
    const TDrivMods b = mod(3, 1013, 12), c = mod(4, 1014, 12), d = mod(5, 1016, 12);
    // Has to be set up before ShowMod is called with b, because that call does not return until
    // its reply is in. The step runs during that wait, as soon as the request for 1013 is logged.
    // There is one pending number, so 1016 replaces 1014.
    StepWhen meanwhile([&] { return !server->requests(QStringLiteral("booking")).isEmpty(); }, [&] {
        w->ShowMod(&c);
        w->ShowMod(&d);
    });
    w->ShowMod(&b);
    // The pending job is still waiting when ShowMod returns; it is fetched afterwards from the
    // event loop, which is why the next line has to wait.
    EXPECT_EQ(w->pendingJobNo, 1016);
    ASSERT_TRUE(WaitFor([&] { return w->currentBook == 1016 && w->pageHtml.contains(QStringLiteral("<B>1016</B>")); }));
    QStringList asked;
    // Cuts the job number out of each request: the text after the first book=" and then up to the
    // next quote, so book="1013" gives 1013.
    for (const auto &l : server->requests(QStringLiteral("booking")))
        asked << l.text.section(QStringLiteral("book=\""), 1, 1).section(QLatin1Char('"'), 0, 0);
    EXPECT_EQ(asked, (QStringList{"1013", "1016"}));
    EXPECT_EQ(w->pendingJobNo, 0);
    // Later selections are shown as usual.
    w->ShowMod(&c);
    // Job 1014 was passed over while the link was busy and never fetched, so choosing it again
    // must load it and not be taken for a repeat.
    EXPECT_EQ(w->currentBook, 1014);
}

// The selected modification's job page is drawn in the theme in force, and
// a theme switch draws it again at once from the page the window holds,
// without asking for the job again.
TEST_F(DriverModsServerTest, TheJobPageFollowsTheThemeWithoutAskingAgain)
{
    DefaultAllDriverMods = true;
    TFDriverMods *w = Open();
    ASSERT_TRUE(w);
    ASSERT_EQ(w->ListView1->topLevelItemCount(), 20);
    bool loaded = false;
    // Connected before the row is selected so that the signal cannot be missed. The flag keeps its
    // value once a load has succeeded, even if a later one fails.
    QObject::connect(w->WB, &QWebEngineView::loadFinished, w, [&](bool ok) { loaded = loaded || ok; });
    w->ListView1->setCurrentItem(w->ListView1->topLevelItem(0));
    ASSERT_TRUE(WaitFor([&] { return w->pageHtml.contains(QStringLiteral("<B>1012</B>")); }));
    // The HTML string is set before the web view has finished drawing it, so the string and the
    // view need a wait each. The view gets up to 20 seconds.
    ASSERT_TRUE(WaitFor([&] { return loaded; }, 20000));
    // The helper receives the log as two callbacks, one that empties it and one that counts it.
    // The count covers requests to every module, so a repeated signature request would show up as
    // well as a repeated booking.
    ExpectPageFollowsTheTheme(
        w->WB, [&] { server->clearRequests(); }, [&] { return int(server->requests().size()); });
    EXPECT_TRUE(w->pageHtml.contains(QStringLiteral("<B>Authorised By: </B>J. Smith")));
}

// A job page that cannot be loaded is said in a sentence with the reason,
// never as the reply's XML: a job the server does not know, a refusal, and
// no reply.
TEST_F(DriverModsServerTest, AJobThatCannotBeLoadedIsSaidInASentence)
{
    TFDriverMods *w = Open();
    ASSERT_TRUE(w);
    // A null control leaves the server to answer normally. A null reason means that only the start
    // of the message is compared, because the rest is the server's own wording.
    const struct {
        const char *name;
        int doc;
        const char *control;
        const char *reason; // null: whatever the server says
    } cases[] = {
        {"unknown job", 999991, nullptr, nullptr},
        {"refused", 1015, "<refuse module=\"booking\" element=\"booking\" reason=\"Booking file closed\"/>", "Booking file closed"},
        {"no reply", 1014, "<close module=\"booking\" when=\"before\"/>", "no reply from the server"},
    };
    int id = 100;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.control) {
            // If the server did not accept the instruction, the job would load normally and the
            // round would test nothing.
            ASSERT_TRUE(server->control(QString::fromLatin1(c.control)));
        }
        TDrivMods m;
        m.id = ++id;
        m.doc = c.doc;
        m.drno = 12;
        m.docday = ServerToday();
        // Created anew in each round, so that the count starts at zero and exactly one message is
        // expected per failed job.
        ScriptedMessageAnswerer answers;
        w->ShowMod(&m);
        ASSERT_TRUE(WaitFor([&] { return answers.count() == 1; }));
        const QString said = answers.last().text;
        const QString sentence = QStringLiteral("Job %1 could not be loaded.").arg(c.doc);
        if (c.reason)
            EXPECT_EQ(said, sentence + QStringLiteral("\r\n") + QString::fromLatin1(c.reason));
        else
            EXPECT_TRUE(said.startsWith(sentence)) << said.toStdString();
        EXPECT_FALSE(said.contains(QLatin1Char('<'))) << said.toStdString();
        EXPECT_EQ(answers.last().kind, MsgKind::Error);
        EXPECT_FALSE(w->driverModButton->isEnabled());
        EXPECT_TRUE(w->pageHtml.isEmpty());
    }
    ExpectReadable(w, QStringLiteral("driver-mods-load-failed"));
}

TEST_F(DriverModsServerTest, DeletesRemoveRowsAndSelectTheRowAtTheOldPlace)
{
    DefaultAllDriverMods = true;
    TFDriverMods *w = Open();
    ASSERT_TRUE(w);
    ASSERT_EQ(w->ListView1->topLevelItemCount(), 20);
    // Each delete asks once, naming how many; No deletes nothing.
    ScriptedMessageAnswerer asked{MsgResult::No};
    // The first question is answered No and all later ones Yes, so the same click is tried first
    // as a refusal and then as a real delete.
    asked.fallback = MsgResult::Yes;
    // "&Delete": the focused one only, though two are selected.
    w->ListView1->setCurrentItem(w->ListView1->topLevelItem(3));
    // Adds row 4 to the selection while row 3 stays the current one, which sets the two delete
    // buttons apart: this one must take row 3 alone.
    w->ListView1->topLevelItem(4)->setSelected(true);
    server->clearRequests();
    QTest::mouseClick(w->DeleteButton, Qt::LeftButton);
    EXPECT_EQ(asked.texts(), QStringList{QStringLiteral("Delete this driver modification?")});
    EXPECT_EQ(asked.last().kind, MsgKind::Confirmation);
    EXPECT_TRUE(server->requests(QStringLiteral("qivpisam")).isEmpty());
    EXPECT_EQ(w->ListView1->topLevelItemCount(), 20);
    EXPECT_EQ(Stored().size(), 20);
    QTest::mouseClick(w->DeleteButton, Qt::LeftButton);
    EXPECT_EQ(asked.count(), 2);
    EXPECT_EQ(server->requests(QStringLiteral("qivpisam")).size(), 1);
    EXPECT_EQ(w->ListView1->topLevelItemCount(), 19);
    // Row 3 held 13603; with it gone, 13604 moves up into its place and becomes the current row.
    EXPECT_EQ(w->Item(3)->mod.id, 13604);
    EXPECT_EQ(w->ListView1->currentItem(), w->ListView1->topLevelItem(3));
    EXPECT_EQ(Stored().size(), 19);

    // "Delete Selected" of the last two rows: one request, the new last row.
    w->ListView1->clearSelection();
    // The 19 rows have indexes 0 to 18. Once 17 and 18 are deleted the old place no longer exists,
    // so the selection falls back to 16, the new last row.
    w->ListView1->setCurrentItem(w->ListView1->topLevelItem(18));
    w->ListView1->topLevelItem(17)->setSelected(true);
    server->clearRequests();
    asked.clear();
    QTest::mouseClick(w->DeleteSelected, Qt::LeftButton);
    EXPECT_EQ(asked.texts(), QStringList{QStringLiteral("Delete these 2 driver modifications?")});
    const auto sent = server->requests(QStringLiteral("qivpisam"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].text.count(QStringLiteral("command=\"delete\"")), 2);
    EXPECT_EQ(w->ListView1->topLevelItemCount(), 17);
    EXPECT_EQ(w->ListView1->currentItem(), w->ListView1->topLevelItem(16));
    EXPECT_EQ(Stored().size(), 17);

    // Refused (already gone on the server): a message naming why; rows stay.
    server->query(QStringLiteral("DELETE FROM isam_records WHERE file='drivmods' AND instr(CAST(data AS TEXT), '\"13601\"') > 0"));
    // The record is removed behind the window's back: the list still shows 17 rows while the
    // server has 16, and row 1 is the stale 13601.
    ASSERT_EQ(Stored().size(), 16);
    w->ListView1->setCurrentItem(w->ListView1->topLevelItem(1));
    ScriptedMessageAnswerer answers{MsgResult::Yes};
    QTest::mouseClick(w->DeleteButton, Qt::LeftButton);
    // Two boxes are expected: the question, answered Yes, and then the message about the failure.
    ASSERT_EQ(answers.count(), 2);
    EXPECT_EQ(answers.last().text, QStringLiteral("Failed to Delete this modification Modification 13601 not found"));
    EXPECT_EQ(w->ListView1->topLevelItemCount(), 17);
    // Refused in other words, or not answered as asked: the reason is said.
    const struct {
        const char *control, *why;
    } refusals[] = {
        {"<reply module=\"qivpisam\"><qiv><drivmods status=\"Failure\" reason=\"Signed modifications stay\"/></qiv></reply>",
         "Signed modifications stay"},
        {"<reply module=\"qivpisam\"><qiv/></reply>", "the server's reply has no \"drivmods\" section"},
        // A refusal beside "Success" in either spelling, as command "ERROR",
        // or in a further "drivmods" section (one for each sent) refuses.
        {"<reply module=\"qivpisam\"><qiv><drivmods status=\"Success\" STATUS=\"FAILED\" description=\"Payroll has it\"/>"
         "</qiv></reply>",
         "Payroll has it"},
        {"<reply module=\"qivpisam\"><qiv><drivmods command=\"ERROR\" status=\"Success\" reason=\"Bad request\"/>"
         "</qiv></reply>",
         "Bad request"},
        {"<reply module=\"qivpisam\"><qiv><drivmods status=\"Success\"/>"
         "<drivmods status=\"Failure\" description=\"Modification 13602 is signed\"/></qiv></reply>",
         "Modification 13602 is signed"},
        {"<nonxml module=\"qivpisam\" body=\"Internal error\"/>", "no reply from the server"},
    };
    for (const auto &r : refusals) {
        SCOPED_TRACE(r.control);
        // Each control sets the reply to the next delete, so the outcome depends on how the window
        // reads that reply and not on the stored records.
        ASSERT_TRUE(server->control(QString::fromLatin1(r.control)));
        w->ListView1->setCurrentItem(w->ListView1->topLevelItem(2));
        ScriptedMessageAnswerer refused{MsgResult::Yes};
        QTest::mouseClick(w->DeleteButton, Qt::LeftButton);
        ASSERT_EQ(refused.count(), 2);
        EXPECT_EQ(refused.last().text, QStringLiteral("Failed to Delete this modification ") + QLatin1String(r.why));
        EXPECT_EQ(w->ListView1->topLevelItemCount(), 17);
    }

    // Every row gone: no selection.
    w->ListView1->selectAll();
    // NoUpdate moves the current row without touching the selection; a plain setCurrentItem would
    // reduce it to this single row.
    w->ListView1->setCurrentItem(w->ListView1->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
    // Row 1 is 13601, which the server no longer has, and a delete that included it would be
    // refused. With it left out, 16 of the 17 rows go and one stays.
    w->ListView1->topLevelItem(1)->setSelected(false);
    QTest::mouseClick(w->DeleteSelected, Qt::LeftButton);
    EXPECT_EQ(w->ListView1->topLevelItemCount(), 1);
}

TEST_F(DriverModsServerTest, PrintsEveryRowOfTheList)
{
    DefaultAllDriverMods = true;
    TFDriverMods *w = Open();
    ASSERT_TRUE(w);
    TReportCapture capture;
    const QString pdf = QStringLiteral(GRAB_DIR "/driver-mods-list.pdf");
    // The previous target is put back straight after the click and before the first assertion,
    // since a failed one would leave the test with the target still changed.
    const QString previous = SetReportPdfTarget(pdf);
    QTest::mouseClick(w->PrintButton, Qt::LeftButton);
    SetReportPdfTarget(previous);
    ASSERT_EQ(capture.count, 1);
    EXPECT_EQ(capture.title, QStringLiteral("Driver Modifications"));
    // The report places one Detail band for each row, so 20 bands mean that no row was dropped at
    // a page break.
    EXPECT_EQ(capture.document.Places(QStringLiteral("Detail")).size(), 20u);
    EXPECT_TRUE(capture.text.contains(QStringLiteral("Hand Load/Unload")));
    EXPECT_TRUE(TReportCapture::IsPdf(pdf));
    capture.SaveFirstPage(QStringLiteral(GRAB_DIR "/driver-mods-list.png"));
}

TEST_F(DriverModsServerTest, ExportsEveryRowOfTheListAsCsvOrText)
{
    DefaultAllDriverMods = true;
    TFDriverMods *w = Open();
    ASSERT_TRUE(w);
    ASSERT_EQ(w->ListView1->topLevelItemCount(), 20);
    QTemporaryDir dir;
    // The folders in this path do not exist, so opening the file for writing fails and the error
    // message can be tested.
    const QString blocked = dir.filePath(QStringLiteral("no/such/folder/mods.csv"));
    struct Case {
        QString chosen;   // empty: the dialog is cancelled
        QString written;  // the file expected (empty: none)
        bool csv;
        QString box;
    } const cases[] = {
        {dir.filePath(QStringLiteral("mods.csv")), dir.filePath(QStringLiteral("mods.csv")), true, {}},
        {dir.filePath(QStringLiteral("mods.txt")), dir.filePath(QStringLiteral("mods.txt")), false, {}},
        {dir.filePath(QStringLiteral("plain")), dir.filePath(QStringLiteral("plain.txt")), false, {}},
        {QString(), QString(), false, {}},
        {blocked, QString(), false, QStringLiteral("Could not write the file ") + blocked},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        ScriptedMessageAnswerer answers;
        answers.fallback = MsgResult::Ok;
        ScriptedFileAnswerer files;
        // An empty optional makes the file dialog answer as cancelled. That case must end without
        // a message and without a file.
        files.push(c.chosen.isEmpty() ? std::optional<QString>() : std::optional<QString>(c.chosen));
        QTest::mouseClick(w->ExportButton, Qt::LeftButton);
        ASSERT_EQ(files.requests().size(), 1);
        EXPECT_TRUE(files.requests()[0].filter.contains(QLatin1String("*.csv")));
        EXPECT_TRUE(files.requests()[0].filter.contains(QLatin1String("*.txt")));
        // A successful export is silent; only the blocked path brings up a box.
        ASSERT_EQ(answers.texts().size(), c.box.isEmpty() ? 0 : 1);
        if (!c.box.isEmpty()) {
            EXPECT_TRUE(answers.texts()[0].startsWith(c.box)) << answers.texts()[0].toStdString();
        }
        if (c.written.isEmpty())
            continue;
        QFile f(c.written);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The file ends its lines with CR LF. Skipping empty parts drops the piece after a final
        // line break, which leaves one heading and 20 rows, 21 lines.
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // The headings, then every row of the list in its order.
        ASSERT_EQ(lines.size(), 21);
        // In CSV the heading with a space in it is quoted and the single words are not; the text
        // form uses tabs and no quotes.
        EXPECT_TRUE(lines[0].startsWith(c.csv ? QStringLiteral("\"Job No\",Date,Driver") : QStringLiteral("Job No\tDate\tDriver")));
        for (int row = 0; row < 20; ++row) {
            const TDrivMods &m = w->Item(row)->mod;
            const QString id = QString::number(m.id);
            EXPECT_TRUE(lines[row + 1].startsWith(QString::number(m.doc) + (c.csv ? QLatin1Char(',') : QLatin1Char('\t'))))
                << lines[row + 1].toStdString();
            // The id is looked for with a separator on both sides, so that 13600 cannot match
            // inside a longer number.
            EXPECT_TRUE(lines[row + 1].contains(c.csv ? QLatin1Char(',') + id + QLatin1Char(',') : QLatin1Char('\t') + id + QLatin1Char('\t')))
                << lines[row + 1].toStdString();
        }
        // The kind is exported in words, as the list shows it, and not as its number.
        EXPECT_TRUE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("Hand Load/Unload")));
    }
}

} // namespace
