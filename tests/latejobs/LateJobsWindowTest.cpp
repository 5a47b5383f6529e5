// The late jobs window on the demo site after a demo log-in: its lists
// against the job list handler, the driver panel, the options, the settings
// kept per user, the marks and delays against the test server (requests,
// pushed changes, refusals, a busy link), the job buttons' entries and the
// readability check with grabs of both themes.
#include "DemoSeeds.h"
#include "Readability.h"
#include "MainWindowFixture.h"
#include "ModalDialogRun.h"
#include "SettingsUnwritten.h"
#include "TempRegistry.h"

#include "commands/CommandServices.h"
#include "commands/ScreenServices.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "frames/jobdetails/TframeJobDetails.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TdriverDetails.h"
#include "model/TNote.h"
#include "model/TQivJob.h"
#include "platform/Clock.h"
#include "platform/InputPrompt.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"
#include "screens/jobfilter/TFManifestJobFilter.h"
#include "screens/latejobs/TFLateJobs.h"
#include "screens/latejobs/TLateJobThread.h"
#include "shell/TFLaunch.h"

#include <QCheckBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <mutex>

namespace {

class LateJobsWindowTest : public MainWindowServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        // Work of yesterday allocated and not yet picked up, or picked up and
        // still on board: late pick-ups and drops whatever the time of day the
        // tests run at (just after midnight the demo day itself has nothing
        // due yet).
        const QString yesterday = QDate::currentDate().addDays(-1).toString(QStringLiteral("ddMMyyyy"));
        ASSERT_TRUE(server->control(QStringLiteral("<generatejobs count=\"8\" seed=\"7\" first=\"700001\" day=\"%1\" "
                                                   "unallocated=\"0\" preallocated=\"0\" allocated=\"1\" "
                                                   "pickedup=\"1\" completed=\"0\"/>")
                                        .arg(yesterday)));
        ScreenServices.clear();
        CommandServices.clear();
        RegisterJobDetailsFrame();
        RegisterLateJobsScreen();
        MakeMainWindow();
        ShowMainWindow(1400, 800);
        ASSERT_TRUE(WaitForPushedLists());
        // The test runs the cycles itself: the timer's only cycle is the one
        // the window's first look at the lists asks for, and a pushed change
        // after it waits an hour, however long the test takes to get there.
        TFLateJobs::FirstScanMs = 3600000;
        TFLateJobs::ScanPeriodMs = 3600000;
        TFLateJobs::ChangeGapMs = 3600000;
    }
    void TearDown() override
    {
        delete TFLateJobs::Instance();
        TFLateJobs::FirstScanMs = 10000;
        TFLateJobs::ScanPeriodMs = 3000;
        TFLateJobs::ChangeGapMs = 1000;
        ScreenServices.clear();
        CommandServices.clear();
        // The job-details windows go first, each with its own pop-ups.
        QList<QPointer<TFLaunch>> floating;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *l = qobject_cast<TFLaunch *>(top))
                floating << l;
        for (const QPointer<TFLaunch> &l : floating)
            if (l)
                l->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CloseMainWindow();
        MainWindowServerTest::TearDown();
    }
    // `count` jobs of yesterday, numbered from `first`, allocated and not
    // picked up (late for pick-up), come to the console's list.
    void LatePickupsOfYesterday(int count, int seed, int first)
    {
        const QDate yesterday = QDate::currentDate().addDays(-1);
        ASSERT_TRUE(server->control(QStringLiteral("<generatejobs count=\"%1\" seed=\"%2\" first=\"%3\" day=\"%4\" "
                                                   "unallocated=\"0\" preallocated=\"0\" allocated=\"1\" "
                                                   "pickedup=\"0\" completed=\"0\"/>")
                                        .arg(count)
                                        .arg(seed)
                                        .arg(first)
                                        .arg(yesterday.toString(QStringLiteral("ddMMyyyy")))));
        const int day = DayNumber(FromQDate(yesterday));
        ASSERT_TRUE(WaitFor([&] { return JobListHandler->GetJob(first + count - 1, day); }));
    }
    TFLateJobs *Open()
    {
        ScreenServices.ShowLateJobs();
        TFLateJobs *w = TFLateJobs::Instance();
        if (w) {
            (void)QTest::qWaitForWindowExposed(w);
            // The timer's cycle for the lists as they were at the opening
            // has run (after it, none comes but the test's own).
            EXPECT_TRUE(WaitFor([w] { return w->thread && w->thread->cyclesRun.load() >= 1; }));
            w->RunCycle();
        }
        return w;
    }
    // Clicks a data row of a grid with the mouse.
    static void ClickRow(QTableView *grid, int row, bool twice = false)
    {
        const QRect r = grid->visualRect(grid->model()->index(row, 2));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
        if (twice)
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    }
    // The first row of lp whose job satisfies `pred`, or -1.
    template <class P>
    static int RowWhere(TFLateJobs *w, TLateList list, P pred)
    {
        for (int i = 0; i < w->engine.Count(list); ++i)
            if (pred(*w->engine.RowAt(list, i)))
                return i;
        return -1;
    }
    QList<TestServer::Logged> Sent(const QString &module) { return server->requests(module); }
    static QString AttrOf(const QString &xmlText, const char *element, const char *name)
    {
        pugi::xml_document d;
        const QByteArray b = xmlText.toUtf8();
        d.load_buffer(b.constData(), size_t(b.size()));
        return QString::fromUtf8(d.document_element().child(element).attribute(name).value());
    }
    TempRegistry registry;
};

// The note the despatcher's note entry gives back in these tests.
std::unique_ptr<TNote> CalledTheCustomer()
{
    auto n = std::make_unique<TNote>();
    n->note = QStringLiteral("Called the customer");
    n->code = QStringLiteral("GEN");
    n->optr = OperatorName;
    n->created = ServerNow();
    return n;
}

} // namespace

TEST_F(LateJobsWindowTest, ListsMatchTheHandlerDriverPanelOptionsAndGrabs)
{
    TFLateJobs *w = Open();
    ASSERT_NE(w, nullptr);
    ScreenServices.ShowLateJobs();  // a second opening brings the same window forward
    EXPECT_EQ(TFLateJobs::Instance(), w);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Late Jobs"));

    // The demo day has jobs late for pick-up and for delivery; every listed
    // row is the handler's own and passes the rule it is listed under.
    ASSERT_GT(w->engine.Count(LatePickupList), 0);
    ASSERT_GT(w->engine.Count(LateDeliveryList), 0);
    EXPECT_EQ(w->LatePickupCount->text(), QStringLiteral("%1 jobs").arg(w->engine.Count(LatePickupList)));
    const TDateTime now = ServerNow();
    for (int i = 0; i < w->engine.Count(LatePickupList); ++i) {
        TListJob *r = w->engine.RowAt(LatePickupList, i);
        EXPECT_EQ(JobListHandler->GetJob(r->book, r->bday), r);
        EXPECT_LE(r->time_p, 0);
        EXPECT_GE(now, r->GetETPSortTimePerc(80));
        EXPECT_FALSE(PrefIgnoreServices.contains(r->rate.str()));
        EXPECT_FALSE(PrefIgnoreDrivers.contains(QString::number(r->drno)));
    }
    // Shown in order of the ETP sort time, the job number in "Job No".
    const int jobNoColumn = 3;  // marks, minutes, "ETD" (site option), job number
    EXPECT_EQ(w->LatePUList->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("ETD"));
    EXPECT_EQ(w->LatePUList->model()->index(0, jobNoColumn).data().toString(),
              QString::number(w->engine.RowAt(LatePickupList, 0)->book));
    // The delivery list hides "Notes" (site option), the pick-up list shows it.
    bool dropNotes = false;
    for (const TLateColumn &c : w->activeDropcolumns)
        dropNotes |= c.id == 16;
    EXPECT_FALSE(dropNotes);

    // A click shows the job's driver and the driver's allocated jobs.
    const int withDriver = RowWhere(w, LateDeliveryList, [](const TListJob &j) {
        return j.drno > 0 && j.time_a > 0 && DriverListHandler->GetDriverDetails(j.drno);
    });
    ASSERT_GE(withDriver, 0);
    ClickRow(w->LateDropList, withDriver);
    const TListJob *picked = w->engine.RowAt(LateDeliveryList, withDriver);
    EXPECT_EQ(w->DrName->text(), DriverListHandler->GetDriverDetails(picked->drno)->drname.str());
    ASSERT_GT(w->engine.Count(LateDriverList), 0);
    for (int i = 0; i < w->engine.Count(LateDriverList); ++i)
        EXPECT_EQ(w->engine.RowAt(LateDriverList, i)->drno, picked->drno);
    EXPECT_EQ(w->DriverJobs->model()->rowCount(), w->engine.Count(LateDriverList));

    // Header clicks: "Job No" twice sorts by job number, highest first.
    const QRect h = w->LatePUList->horizontalHeader()->geometry();
    (void)h;
    QHeaderView *header = w->LatePUList->horizontalHeader();
    const QPoint jobNoAt(header->sectionViewportPosition(jobNoColumn) + 5, 5);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, jobNoAt);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, jobNoAt);
    EXPECT_EQ(w->Label2->text(), QStringLiteral("Late Pickups - by Job Number Descending"));
    QTest::mouseClick(header->viewport(), Qt::RightButton, {}, jobNoAt);
    EXPECT_EQ(w->Label2->text(), QStringLiteral("Late Pickups - by Job Number Descending"));
    for (int i = 1; i < w->engine.Count(LatePickupList); ++i)
        EXPECT_GT(w->engine.RowAt(LatePickupList, i - 1)->book, w->engine.RowAt(LatePickupList, i)->book);

    // Double-click: a floating job-details window for the job.
    ClickRow(w->LatePUList, 0, true);
    TframeJobDetails *details = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *l = qobject_cast<TFLaunch *>(top))
            if (auto *f = qobject_cast<TframeJobDetails *>(l->frame.data()))
                details = f;
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->window()->size(), QSize(800, 500));

    // Options open, colours on, action panels shown.
    w->DisplayHideOptionsClick();
    EXPECT_EQ(w->OptionsPanel->width(), 265);
    EXPECT_EQ(w->slideWidths.last(), QStringLiteral("265"));
    EXPECT_EQ(w->slideWidths.first(), QStringLiteral("40"));
    QCoreApplication::processEvents();
    auto *scroll = w->findChild<QScrollArea *>(QStringLiteral("OptionsScroll"));
    ASSERT_NE(scroll, nullptr);
    scroll->ensureWidgetVisible(w->JobsInColour);
    QCoreApplication::processEvents();
    QTest::mouseClick(w->JobsInColour, Qt::LeftButton);
    w->modbtns->click();
    EXPECT_TRUE(w->JobsInColour->isChecked());
    EXPECT_TRUE(w->modbtns->isChecked());
    EXPECT_TRUE(w->lpmodbuttonpanel->isVisible() && w->ldModButtonPanel->isVisible());
    w->RunCycle();
    ClickRow(w->LateDropList, withDriver);
    QCoreApplication::processEvents();
    w->grab().save(QStringLiteral(GRAB_DIR "/late_jobs_demo.png"));
    ExpectReadable(w, QStringLiteral("late_jobs_demo"));
}

// A site with no late-jobs filter templates yet (the demo has none): Options
// > "Filter Jobs" lists none and says nothing of a file it could not read,
// and the first template saved makes the file without asking to replace
// what the server holds, and without keeping a copy of nothing beside it.
TEST_F(LateJobsWindowTest, FilterJobsOnASiteWithNoTemplatesYet)
{
    const QString file = TFManifestJobFilter::TemplateFile(true);
    server->query(QStringLiteral("DELETE FROM files WHERE name = '%1'").arg(file));
    const QStringList admins = PrefAdminUsers;
    PrefAdminUsers = {OperatorName};  // may edit the templates
    RegisterJobFilterEditor();
    TFLateJobs *w = Open();
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w->DisplayHideOptions, Qt::LeftButton);
    auto *scroll = w->findChild<QScrollArea *>(QStringLiteral("OptionsScroll"));
    ASSERT_NE(scroll, nullptr);
    scroll->ensureWidgetVisible(w->Button6);
    QCoreApplication::processEvents();
    DialogRun<TFManifestJobFilter> run([&](TFManifestJobFilter &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Late Jobs Filter"));
        EXPECT_EQ(d.filterTemplate->count(), 1);  // the empty choice alone
        EXPECT_TRUE(d.filterTemplate->placeholderText().isEmpty()) << d.filterTemplate->placeholderText().toStdString();
        EXPECT_TRUE(d.filterTemplate->toolTip().isEmpty()) << d.filterTemplate->toolTip().toStdString();
        ExpectReadable(&d, QStringLiteral("late-jobs-filter-no-templates"));
        d.selectionType->setCurrentIndex(10);  // "Min Weight"
        QTest::keyClicks(d.value, QStringLiteral("5"));
        QTest::mouseClick(d.btnAdd, Qt::LeftButton);
        ASSERT_EQ(d.currentFilters->count(), 1);
        ScriptedInputAnswerer names({QStringLiteral("Heavy late")});
        ScriptedMessageAnswerer answers;
        QTest::mouseClick(d.btnSaveTemplate, Qt::LeftButton);
        EXPECT_EQ(answers.count(), 0) << answers.texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(d.filterTemplate->count(), 2);
        EXPECT_EQ(d.filterTemplate->currentText(), QStringLiteral("Heavy late"));
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    QTest::mouseClick(w->Button6, Qt::LeftButton);
    EXPECT_EQ(w->currentFilter->text(), QStringLiteral("Min Weight = \"5\""));
    // On the server: the new file with the template, and no kept copy.
    const QString stored =
        server->query(QStringLiteral("SELECT content FROM files WHERE name = '%1'").arg(file)).value(0).value(0);
    EXPECT_TRUE(stored.contains(QStringLiteral("<JFtemplate name=\"Heavy late\">"))) << stored.toStdString();
    EXPECT_TRUE(server->query(QStringLiteral("SELECT name FROM files WHERE name LIKE '%unreadable%'")).isEmpty());
    PrefAdminUsers = admins;
}

TEST_F(LateJobsWindowTest, MarksDelaysAndRefusalsThroughTheServer)
{
    TFLateJobs *w = Open();
    ASSERT_NE(w, nullptr);
    w->modbtns->setChecked(true);
    w->modbtnsClick();
    const int row = RowWhere(w, LatePickupList, [](const TListJob &j) { return !j.bflags.str().contains(u'c'); });
    ASSERT_GE(row, 0);
    const int book = w->engine.RowAt(LatePickupList, row)->book;
    const int bday = w->engine.RowAt(LatePickupList, row)->bday;
    const TDateTime booked = DateOf(w->engine.RowAt(LatePickupList, row)->time_b);
    ClickRow(w->LatePUList, row);
    server->clearRequests();

    // Set, pushed back, then cleared.
    QTest::mouseClick(w->ActionButton(LatePickupList, QStringLiteral("CustomerBtn")), Qt::LeftButton);
    auto sent = Sent(QStringLiteral("latejobs"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(AttrOf(sent[0].text, "setmask", "command"), QStringLiteral("CUSTOMER"));
    EXPECT_EQ(AttrOf(sent[0].text, "setmask", "bday"), DateToAttr(booked));
    EXPECT_EQ(AttrOf(sent[0].text, "version", "version"), QStringLiteral("1.0"));
    ASSERT_TRUE(WaitFor([&] { return JobListHandler->GetJob(book, bday)->bflags.str().contains(u'c'); }));
    w->RunCycle();
    int again = RowWhere(w, LatePickupList, [&](const TListJob &j) { return j.book == book; });
    ASSERT_GE(again, 0);
    w->LatePUList->setCurrentIndex(w->LatePUList->model()->index(again, 0));
    QTest::mouseClick(w->ActionButton(LatePickupList, QStringLiteral("CustomerBtn")), Qt::LeftButton);
    sent = Sent(QStringLiteral("latejobs"));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_TRUE(sent[1].text.contains(QStringLiteral("<clearmask")));
    ASSERT_TRUE(WaitFor([&] { return !JobListHandler->GetJob(book, bday)->bflags.str().contains(u'c'); }));

    // A refusal and a busy link.
    ScriptedMessageAnswerer answers;
    server->control(QStringLiteral("<refuse module=\"latejobs\" element=\"setmask\" reason=\"Job is locked\"/>"));
    QTest::mouseClick(w->ActionButton(LatePickupList, QStringLiteral("ActionBtn")), Qt::LeftButton);
    w->latejobsQivP->busy = true;
    QTest::mouseClick(w->ActionButton(LatePickupList, QStringLiteral("DriverBtn")), Qt::LeftButton);
    w->latejobsQivP->busy = false;
    EXPECT_EQ(answers.texts(),
              (QStringList{QStringLiteral("The mark of job %1 was not changed.\r\nJob is locked").arg(book),
                           QStringLiteral("Failed to send request to Qiv\r\nthe link to the server is busy")}));
    answers.clear();

    // A delay: request, note "DA", query, and the pushed delay.
    ScreenServices.onGetJobDelay = [](int, int, TQivJob *, int &minutes, QString &reason) {
        minutes = 15;
        reason = QStringLiteral("Traffic");
        return true;
    };
    server->clearRequests();
    QTest::mouseClick(w->ActionButton(LatePickupList, QStringLiteral("DelayBtn")), Qt::LeftButton);
    EXPECT_EQ(answers.count(), 0);
    sent = Sent(QStringLiteral("latejobs"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(AttrOf(sent[0].text, "delayjob", "minutes"), QStringLiteral("15"));
    const auto notes = Sent(QStringLiteral("notes"));
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(AttrOf(notes[0].text, "notes", "code"), QStringLiteral("DA"));
    EXPECT_EQ(AttrOf(notes[0].text, "notes", "note"), QStringLiteral("Delay Added 15 Mins : Traffic"));
    EXPECT_EQ(AttrOf(notes[0].text, "notes", "date"), DateToAttr(booked));
    QString query;
    for (const auto &r : Sent(QStringLiteral("despatch")))
        if (r.text.contains(QStringLiteral("newquery")))
            query = r.text;
    ASSERT_FALSE(query.isEmpty());
    EXPECT_EQ(AttrOf(query, "query", "bday"), DateToYMDAttr(booked));
    EXPECT_EQ(AttrOf(query, "query", "msg"), QStringLiteral("Delay added 15 Mins : Traffic"));
    ASSERT_TRUE(WaitFor([&] { return JobListHandler->GetJob(book, bday)->delay == 15; }));

    // A refused delay: no note, no query; a cancelled one sends nothing.
    server->clearRequests();
    server->control(QStringLiteral("<refuse module=\"latejobs\" element=\"delayjob\" reason=\"Too late\"/>"));
    w->RunCycle();
    again = RowWhere(w, LatePickupList, [&](const TListJob &j) { return j.book == book; });
    if (again < 0)
        again = 0;
    w->LatePUList->setCurrentIndex(w->LatePUList->model()->index(again, 0));
    w->DelayClick(LatePickupList);
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Job %1 was not delayed.\r\nToo late").arg(book)});
    EXPECT_TRUE(Sent(QStringLiteral("notes")).isEmpty());
    ScreenServices.onGetJobDelay = nullptr;
    server->clearRequests();
    w->DelayClick(LatePickupList);
    EXPECT_TRUE(Sent(QStringLiteral("latejobs")).isEmpty());
}

// A job whose customer and driver were contacted, that was delayed and
// actioned shows its four marks in the "Contacted" column; each stands out
// from the list in both themes (Dark Mode's dark list took the dark blue
// "Driver Contacted" disc with its black outline as a dim disc, 1.1:1), on
// a row that is not selected as on the selected one.
TEST_F(LateJobsWindowTest, ContactMarksStandOutInBothThemes)
{
    TFLateJobs *w = Open();
    ASSERT_NE(w, nullptr);
    w->modbtns->setChecked(true);
    w->modbtnsClick();
    ASSERT_GE(w->engine.Count(LatePickupList), 2);
    const TListJob *first = w->engine.RowAt(LatePickupList, 0);
    const int book = first->book, bday = first->bday;
    ClickRow(w->LatePUList, 0);
    ScreenServices.onGetJobDelay = [](int, int, TQivJob *, int &minutes, QString &reason) {
        minutes = 10;
        reason = QStringLiteral("Traffic");
        return true;
    };
    ScriptedMessageAnswerer answers;
    // Each mark the job lacks is set by its button, once the server's
    // change of the job before it came back to the list.
    const struct {
        const char *button;
        char16_t flag;
    } marks[] = {{"CustomerBtn", u'c'}, {"DriverBtn", u'd'}, {"ActionBtn", u'a'}};
    for (const auto &m : marks) {
        if (JobListHandler->GetJob(book, bday)->bflags.str().contains(m.flag))
            continue;
        const int row = RowWhere(w, LatePickupList, [&](const TListJob &j) { return j.book == book; });
        ASSERT_GE(row, 0);
        w->LatePUList->setCurrentIndex(w->LatePUList->model()->index(row, 0));
        QTest::mouseClick(w->ActionButton(LatePickupList, QString::fromLatin1(m.button)), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return JobListHandler->GetJob(book, bday)->bflags.str().contains(m.flag); }))
            << m.button;
        w->RunCycle();
    }
    if (JobListHandler->GetJob(book, bday)->delay <= 0) {
        const int row = RowWhere(w, LatePickupList, [&](const TListJob &j) { return j.book == book; });
        ASSERT_GE(row, 0);
        w->LatePUList->setCurrentIndex(w->LatePUList->model()->index(row, 0));
        QTest::mouseClick(w->ActionButton(LatePickupList, QStringLiteral("DelayBtn")), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return JobListHandler->GetJob(book, bday)->delay > 0; }));
    }
    ScreenServices.onGetJobDelay = nullptr;
    EXPECT_EQ(answers.count(), 0) << answers.texts().join('\n').toStdString();
    w->RunCycle();
    const int marked = RowWhere(w, LatePickupList, [&](const TListJob &j) { return j.book == book; });
    ASSERT_GE(marked, 0);
    // Another row chosen: the marked row stands on the list's own colour.
    ClickRow(w->LatePUList, marked == 0 ? 1 : 0);
    QCoreApplication::processEvents();
    ExpectReadable(w, QStringLiteral("late_jobs_marks"));
    // Chosen, on the selection's blue.
    ClickRow(w->LatePUList, marked);
    QCoreApplication::processEvents();
    ExpectReadable(w, QStringLiteral("late_jobs_marks_chosen"));
}

// The marks and delays read no STATUS: a server that records them and
// answers without one has done them (the mark shows, the delay goes on to its
// "DA" note and query); only a refusal stops them. The window's notes go
// under the day the job was booked, where the server lists them with the job,
// and a refused note is said with the server's reason.
TEST_F(LateJobsWindowTest, AnswersWithoutStatusAreDoneAndNotesGoUnderTheBookedDay)
{
    // Jobs of yesterday booked a few days before it (booked in advance,
    // they are numbered below `first`: 709995 to 710000), come to the
    // console's list before the window scans it.
    const QString yesterday = QDate::currentDate().addDays(-1).toString(QStringLiteral("ddMMyyyy"));
    ASSERT_TRUE(server->control(QStringLiteral("<generatejobs count=\"6\" seed=\"11\" first=\"710001\" day=\"%1\" "
                                               "advanced=\"6\" unallocated=\"0\" preallocated=\"0\" allocated=\"1\" "
                                               "pickedup=\"1\" completed=\"0\"/>")
                                    .arg(yesterday)));
    const int yesterdayNumber = DayNumber(FromQDate(QDate::currentDate().addDays(-1)));
    ASSERT_TRUE(WaitFor([&] { return JobListHandler->GetJob(710000, yesterdayNumber); }));
    const bool savedAutoQuery = PrefAutoQueryOnDelay;
    PrefAutoQueryOnDelay = true;
    TFLateJobs *w = Open();
    ASSERT_NE(w, nullptr);
    w->modbtns->setChecked(true);
    w->modbtnsClick();
    TLateList list = LatePickupList;
    int row = -1;
    for (const TLateList l : {LatePickupList, LateDeliveryList}) {
        row = RowWhere(w, l, [](const TListJob &j) {
            return j.time_b > 0 && DayNumber(j.time_b) != j.bday && !j.bflags.str().contains(u'c');
        });
        if (row >= 0) {
            list = l;
            break;
        }
    }
    ASSERT_GE(row, 0) << "no late job booked on another day than its own";
    QTableView *grid = list == LatePickupList ? w->LatePUList : w->LateDropList;
    const TListJob *job = w->engine.RowAt(list, row);
    const int book = job->book, bday = job->bday;
    const TDateTime booked = DateOf(job->time_b);
    ClickRow(grid, row);
    ScriptedMessageAnswerer answers;

    // A mark answered without STATUS: set, nothing said.
    server->control(QStringLiteral("<nostatus module=\"latejobs\"/>"));
    QTest::mouseClick(w->ActionButton(list, QStringLiteral("CustomerBtn")), Qt::LeftButton);
    EXPECT_EQ(answers.texts(), QStringList());
    EXPECT_TRUE(WaitFor([&] { return JobListHandler->GetJob(book, bday)->bflags.str().contains(u'c'); }));

    // A delay answered without STATUS: recorded, its note and query follow.
    ScreenServices.onGetJobDelay = [](int, int, TQivJob *, int &minutes, QString &reason) {
        minutes = 20;
        reason = QStringLiteral("Road works");
        return true;
    };
    w->RunCycle();
    int again = RowWhere(w, list, [&](const TListJob &j) { return j.book == book; });
    ASSERT_GE(again, 0);
    grid->setCurrentIndex(grid->model()->index(again, 0));
    server->clearRequests();
    server->control(QStringLiteral("<nostatus module=\"latejobs\"/>"));
    QTest::mouseClick(w->ActionButton(list, QStringLiteral("DelayBtn")), Qt::LeftButton);
    EXPECT_EQ(answers.texts(), QStringList());
    const auto notes = Sent(QStringLiteral("notes"));
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(AttrOf(notes[0].text, "notes", "code"), QStringLiteral("DA"));
    EXPECT_EQ(AttrOf(notes[0].text, "notes", "date"), DateToAttr(booked));
    bool queried = false;
    for (const auto &r : Sent(QStringLiteral("despatch")))
        queried = queried || r.text.contains(QStringLiteral("Delay added 20 Mins : Road works"));
    EXPECT_TRUE(queried);
    EXPECT_TRUE(WaitFor([&] { return JobListHandler->GetJob(book, bday)->delay == 20; }));
    // The server files the note with the job, on the job's own day.
    EXPECT_EQ(server->query(QStringLiteral("SELECT bday FROM notes WHERE book = %1 AND code = 'DA'").arg(book))
                  .value(0)
                  .value(0),
              DayNumberToDateAttr(bday));

    // The note button: under the booked day too; a refusal with its reason.
    CommandServices.onAddJobNote = [](int, const QString &, const QString &) {
        return CalledTheCustomer();
    };
    w->RunCycle();
    again = RowWhere(w, list, [&](const TListJob &j) { return j.book == book; });
    ASSERT_GE(again, 0);
    grid->setCurrentIndex(grid->model()->index(again, 0));
    server->clearRequests();
    QTest::mouseClick(w->ActionButton(list, QStringLiteral("Notebtn")), Qt::LeftButton);
    EXPECT_EQ(answers.texts(), QStringList());
    const auto added = Sent(QStringLiteral("notes"));
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(AttrOf(added[0].text, "notes", "date"), DateToAttr(booked));
    EXPECT_EQ(server->query(QStringLiteral("SELECT bday FROM notes WHERE book = %1 AND code = 'GEN'").arg(book))
                  .value(0)
                  .value(0),
              DayNumberToDateAttr(bday));
    server->control(QStringLiteral("<refuse module=\"notes\" reason=\"Notes are locked\"/>"));
    QTest::mouseClick(w->ActionButton(list, QStringLiteral("Notebtn")), Qt::LeftButton);
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Failed to create note\r\nNotes are locked")});
    answers.clear();

    // A mark the server refuses is still said, and changes nothing.
    server->control(QStringLiteral("<refuse module=\"latejobs\" element=\"setmask\" status=\"LOCKED\" reason=\"Job is locked\"/>"));
    QTest::mouseClick(w->ActionButton(list, QStringLiteral("DriverBtn")), Qt::LeftButton);
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("The mark of job %1 was not changed.\r\nJob is locked").arg(book)});
    EXPECT_FALSE(JobListHandler->GetJob(book, bday)->bflags.str().contains(u'd'));
    ScreenServices.onGetJobDelay = nullptr;
    PrefAutoQueryOnDelay = savedAutoQuery;
}

TEST_F(LateJobsWindowTest, JobButtonsOpenTheirEntriesAtTheirButtons)
{
    TFLateJobs *w = Open();
    ASSERT_NE(w, nullptr);
    w->modbtns->setChecked(true);
    w->modbtnsClick();
    ASSERT_GT(w->engine.Count(LateDeliveryList), 0);
    w->LateDropList->setCurrentIndex(w->LateDropList->model()->index(0, 0));
    const int book = w->engine.RowAt(LateDeliveryList, 0)->book;
    QStringList calls;
    QPoint queryAt, noteAt;
    ScreenServices.onShowQueryJob = [&](int x, int y, TQivJob *job, TQuery *) {
        calls << QStringLiteral("query %1").arg(job->book);
        queryAt = QPoint(x, y);
    };
    bool confirm = false;
    ScreenServices.onShowSetTimeForJob = [&](TQivJob *job, TDateTime &, TDateTime &, bool) {
        calls << QStringLiteral("settime %1").arg(job->book);
        return confirm;
    };
    ScreenServices.onModifyLoadedJob = [&](TQivJob *job, bool completed, bool) {
        calls << QStringLiteral("modify %1 %2").arg(job->book).arg(completed);
        return confirm;
    };
    ScreenServices.onEnterEventCode = [&](TQivJob *job) { calls << QStringLiteral("event %1").arg(job->book); };
    ScreenServices.onEditDespatchNoteForJob = [&](QPoint pt, TQivJob *job) {
        calls << QStringLiteral("despatchnote %1").arg(job->book);
        noteAt = pt;
    };
    CommandServices.onAddJobNote = [&](int b, const QString &, const QString &heading) {
        calls << QStringLiteral("note %1 %2").arg(b).arg(heading.isEmpty());
        return CalledTheCustomer();
    };
    int shown = 0;
    const auto showJobs = [&] { return Sent(QStringLiteral("despatch")).size(); };
    (void)showJobs;
    server->clearRequests();
    for (const char *name : {"Querybtn", "SetTimeBtn", "ModJobbtn", "EventCodeBtn", "DespatchNoteBtn", "Notebtn"})
        QTest::mouseClick(w->ActionButton(LateDeliveryList, QString::fromLatin1(name)), Qt::LeftButton);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("query %1").arg(book), QStringLiteral("settime %1").arg(book),
                                  QStringLiteral("modify %1 0").arg(book), QStringLiteral("event %1").arg(book),
                                  QStringLiteral("despatchnote %1").arg(book),
                                  QStringLiteral("note %1 1").arg(book)}));
    // At the delivery panel's own buttons.
    QToolButton *qb = w->ActionButton(LateDeliveryList, QStringLiteral("Querybtn"));
    EXPECT_EQ(queryAt, w->ldModButtonPanel->mapToGlobal(qb->pos()));
    QToolButton *db = w->ActionButton(LateDeliveryList, QStringLiteral("DespatchNoteBtn"));
    EXPECT_EQ(noteAt, w->ldModButtonPanel->mapToGlobal(db->pos()));
    const auto notes = Sent(QStringLiteral("notes"));
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(AttrOf(notes[0].text, "notes", "note"), QStringLiteral("Called the customer"));
    (void)shown;

    // Confirmed set-time shows the job again in the main window.
    confirm = true;
    window->ShowJob(static_cast<TListJob *>(nullptr), false, false);
    QTest::mouseClick(w->ActionButton(LateDeliveryList, QStringLiteral("SetTimeBtn")), Qt::LeftButton);
    const TListJob *selected = window->SelectedJob();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->book, book);

    // An empty list: the buttons do nothing.
    calls.clear();
    w->LateDropList->setCurrentIndex(QModelIndex());
    for (const char *name : {"Querybtn", "Notebtn", "CustomerBtn"})
        QTest::mouseClick(w->ActionButton(LateDeliveryList, QString::fromLatin1(name)), Qt::LeftButton);
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(LateJobsWindowTest, SettingsComeBackRuleAndDatesDoNot)
{
    TFLateJobs *w = Open();
    ASSERT_NE(w, nullptr);
    // Rule change: minutes, 10, the lists rebuilt at once.
    const int before = w->scans;
    w->filtertype->setCurrentIndex(2);
    EXPECT_EQ(w->units->text(), QStringLiteral("minutes"));
    EXPECT_EQ(w->SpinEdit1->value(), 10);
    EXPECT_EQ(w->thread->filtertype.load(), 2);
    EXPECT_EQ(w->scans, before + 1);
    w->filtertype->setCurrentIndex(0);
    EXPECT_EQ(w->units->text(), QStringLiteral("%"));
    EXPECT_EQ(w->SpinEdit1->value(), 80);
    // A To date before every job's day (the oldest are yesterday's) empties
    // both lists; "Clear" brings them back.
    ASSERT_GT(w->engine.Count(LatePickupList), 0);
    w->ToDate->setDate(QDate::currentDate().addDays(-2));
    EXPECT_FALSE(TFLateJobs::DateUnset(w->ToDate));
    EXPECT_EQ(w->engine.Count(LatePickupList), 0);
    EXPECT_EQ(w->LatePUList->model()->rowCount(), 1);  // one blank row
    QTest::mouseClick(w->dateClearbtn, Qt::LeftButton);
    EXPECT_TRUE(TFLateJobs::DateUnset(w->ToDate));
    EXPECT_GT(w->engine.Count(LatePickupList), 0);
    // Code grids: Add, Delete, trimmed capitals on leaving.
    w->DisplayHideOptionsClick();
    w->addCBtnClick();
    w->custCodes->item(0, 0)->setText(QStringLiteral("  acme "));
    w->addCBtnClick();
    EXPECT_EQ(w->custCodes->rowCount(), 2);
    w->custCodes->item(1, 0)->setText(QStringLiteral("bfc"));
    w->custCodesExit();
    EXPECT_EQ(w->custCodes->item(0, 0)->text(), QStringLiteral("ACME"));
    w->delCBtnClick();
    EXPECT_EQ(w->custCodes->rowCount(), 1);
    w->DelBtnClick();
    EXPECT_EQ(w->ServCodes->rowCount(), 1);
    // Settings to keep.
    w->SpinEdit1->setValue(95);
    w->SpinEdit2->setValue(7);
    EXPECT_EQ(AdvancedMinutesOff, 7);
    w->showArrived->setChecked(true);
    w->filterLateReadyTimeMins->setValue(45);
    w->AvailableColumnsPopup();
    int custColumn = -1;
    for (size_t i = 0; i < w->activePUcolumns.size(); ++i)
        if (w->activePUcolumns[i].id == 5)
            custColumn = int(i);
    ASSERT_GE(custColumn, 0);
    w->LatePUList->setColumnWidth(custColumn, 140);
    w->LMDButton7Click();  // width capture
    QList<QAction *> items = w->AvailablePUColumns->actions();
    ASSERT_EQ(items.size(), 17);
    items[4]->setChecked(false);  // "Own No" off
    w->PUColumnClick();
    int custAt = -1;
    for (size_t i = 0; i < w->activePUcolumns.size(); ++i)
        if (w->activePUcolumns[i].id == 5)
            custAt = int(i);
    ASSERT_GE(custAt, 0);
    EXPECT_EQ(w->LatePUList->columnWidth(custAt), w->PUcolumns[7].width);
    w->ToDate->setDate(QDate::currentDate());
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(TFLateJobs::Instance(), nullptr);
    {
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKeyReadOnly(TFLateJobs::RegistryKey()));
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("custcount")), 1);
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("ratecount")), 0);  // one blank row
        EXPECT_FALSE(reg.ReadBool(QStringLiteral("puenabled3"), true));
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("pucol5")), 140);
        reg.CloseKey();
        TRegistry wr(HKEY_CURRENT_USER);
        ASSERT_TRUE(wr.OpenKey(TFLateJobs::RegistryKey(), true));
        wr.WriteInteger(QStringLiteral("left"), -5000);  // a monitor no longer attached
    }

    // Reopened: the values come back, the rule and the dates do not.
    TFLateJobs *v = Open();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->SpinEdit1->value(), 95);
    EXPECT_EQ(v->SpinEdit2->value(), 7);
    EXPECT_TRUE(v->showArrived->isChecked());
    EXPECT_EQ(v->filterLateReadyTimeMins->value(), 45);
    EXPECT_EQ(v->filtertype->currentIndex(), 0);
    EXPECT_TRUE(TFLateJobs::DateUnset(v->ToDate));
    EXPECT_EQ(v->custCodes->rowCount(), 1);
    EXPECT_EQ(v->custCodes->item(0, 0)->text(), QStringLiteral("ACME"));
    EXPECT_EQ(v->ServCodes->rowCount(), 1);
    EXPECT_FALSE(v->PUcolumns[4].enabled);
    EXPECT_EQ(v->PUcolumns[7].width, 140);
    EXPECT_TRUE(TFQivDespatch::checkWindowVisibility(v->frameGeometry()));  // centred
    // A stored amount above 100 opens as 100.
    v->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    {
        TRegistry wr(HKEY_CURRENT_USER);
        ASSERT_TRUE(wr.OpenKey(TFLateJobs::RegistryKey(), true));
        wr.WriteInteger(QStringLiteral("perc"), 500);
    }
    TFLateJobs *u = Open();
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->SpinEdit1->value(), 100);
}

// The demo workstation opens Late Jobs with the widths it has stored: both
// lists show their customers, times and job numbers whole.
TEST_F(LateJobsWindowTest, TheDemoWorkstationsStoredWidthsShowWholeCells)
{
    const QList<QPair<int, int>> widths = DemoSeeds(QStringLiteral("latejobs"), QStringLiteral("pucol"));
    ASSERT_EQ(widths.size(), 17) << "the demo stores a width for every column";
    {
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(TFLateJobs::RegistryKey(), true));
        for (const QString prefix : {QStringLiteral("pucol"), QStringLiteral("dropcol")})
            for (const auto &[id, width] : DemoSeeds(QStringLiteral("latejobs"), prefix))
                reg.WriteInteger(prefix + QString::number(id), width);
    }
    TFLateJobs *w = Open();
    ASSERT_NE(w, nullptr);
    ASSERT_GT(w->engine.Count(LatePickupList), 0);
    ASSERT_GT(w->engine.Count(LateDeliveryList), 0);
    for (const TLateColumn &c : w->activePUcolumns)
        if (c.id == 5)
            EXPECT_EQ(c.width, widths.at(5).second) << "the stored width is the one in use";
    for (const QTableView *grid : {w->LatePUList, w->LateDropList})
        EXPECT_TRUE(CutCells(grid).isEmpty()) << grid->objectName().toStdString() << ": "
                                              << CutCells(grid).join(QStringLiteral("; ")).toStdString();
    ExpectReadable(w, QStringLiteral("late_jobs_demo_widths"));
}

// Opening the window reads its stored settings and writes nothing: its key
// is not made and the settings files keep their bytes.
TEST_F(LateJobsWindowTest, OpeningWritesNoSettings)
{
    {
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Calvane\\Despatch\\Other"), true));
        ASSERT_TRUE(reg.WriteInteger(QStringLiteral("kept"), 1));
    }
    const TSettingsFiles before;
    TFLateJobs *w = Open();
    ASSERT_TRUE(w);
    QCoreApplication::processEvents();
    EXPECT_FALSE(TRegistry(HKEY_CURRENT_USER).KeyExists(TFLateJobs::RegistryKey()));
    EXPECT_EQ(before.Changed(), "");
}

// The window comes back where the despatcher left it: opened, moved, closed
// and opened again five times, its own area and its frame stay put. (It kept
// its own area and put it back as the frame's corner, so it crept by the
// frame on every open.)
TEST_F(LateJobsWindowTest, OpenedAgainItComesUpWhereItWasLeft)
{
    TFLateJobs *w = Open();
    ASSERT_TRUE(w);
    w->setGeometry(QRect(QPoint(180, 140), w->size()));
    QCoreApplication::processEvents();
    const QRect own = w->geometry();
    const QRect frame = w->frameGeometry();
    ASSERT_NE(frame.topLeft(), own.topLeft()) << "the window has a frame round its own area";
    for (int open = 1; open <= 5; ++open) {
        SCOPED_TRACE(open);
        w->close();
        delete TFLateJobs::Instance();
        w = Open();
        ASSERT_TRUE(w);
        QCoreApplication::processEvents();
        EXPECT_EQ(w->geometry(), own);
        EXPECT_EQ(w->frameGeometry(), frame);
    }
}

// The selection stays with the job the despatcher chose. A pushed change
// that re-sorts the late pick-ups moves the highlight with its job, the
// driver panel keeps showing that job's driver and a press acts on it; a job
// that leaves the list (no longer late, or removed by the server) leaves
// nothing selected and the panel cleared, and a press then acts on nothing.
// (The highlight stayed on its grid row: after a re-sort the next press acted
// on whichever job had moved into it.)
TEST_F(LateJobsWindowTest, TheSelectionFollowsItsJobAcrossAReSortAndLeavesWithIt)
{
    // More work of yesterday allocated and not picked up: late pick-ups enough.
    ASSERT_NO_FATAL_FAILURE(LatePickupsOfYesterday(6, 23, 720001));
    const QDate yesterday = QDate::currentDate().addDays(-1);
    TFLateJobs *w = Open();
    ASSERT_NE(w, nullptr);
    w->modbtns->setChecked(true);
    w->modbtnsClick();
    ASSERT_GE(w->engine.Count(LatePickupList), 3);
    const auto indexOf = [w](int book) {
        return RowWhere(w, LatePickupList, [book](const TListJob &j) { return j.book == book; });
    };
    const auto selectedBook = [w] {
        std::lock_guard lock(w->engine.FCriticalSection);
        const TListJob *job = w->SelectedJob(LatePickupList);
        return job ? job->book : 0;
    };
    const auto despnoOf = [](int drno) {
        const TdriverDetails *d = DriverListHandler->GetDriverDetails(drno);
        return d ? d->despno.str() : QString();
    };

    // The second late pick-up with a driver the driver list knows, and a job
    // below it whose ready time a pushed change moves before every other.
    const int chosen = RowWhere(w, LatePickupList, [&](const TListJob &j) {
        return j.drno > 0 && !despnoOf(j.drno).isEmpty() && j.book != w->engine.RowAt(LatePickupList, 0)->book;
    });
    ASSERT_GE(chosen, 1);
    ASSERT_LT(chosen, w->engine.Count(LatePickupList) - 1);
    const TListJob *c = w->engine.RowAt(LatePickupList, chosen);
    const int book = c->book, bday = c->bday, drno = c->drno;
    const TListJob *d = w->engine.RowAt(LatePickupList, w->engine.Count(LatePickupList) - 1);
    const int movedBook = d->book, movedDay = d->bday;
    const TDateTime movedReady = d->time;
    ClickRow(w->LatePUList, chosen);
    ASSERT_EQ(selectedBook(), book);
    EXPECT_EQ(w->DrNumber->text(), despnoOf(drno));

    const QString early = yesterday.addDays(-1).toString(QStringLiteral("ddMMyyyy")) + QStringLiteral("000100");
    ASSERT_TRUE(server->control(QStringLiteral("<jobextras book=\"%1\" bday=\"%2\" ready=\"%3\"/>")
                                    .arg(movedBook)
                                    .arg(movedDay)
                                    .arg(early)));
    ASSERT_TRUE(WaitFor([&] {
        const TListJob *m = JobListHandler->GetJob(movedBook, movedDay);
        return m && m->time != movedReady;
    }));
    w->RunCycle();
    const int now = indexOf(book);
    ASSERT_GT(now, chosen) << "the change moved a job above the chosen one";
    ASSERT_LT(indexOf(movedBook), now);
    EXPECT_EQ(selectedBook(), book);
    EXPECT_EQ(w->LatePUList->currentIndex().row(), now);
    EXPECT_EQ(w->LatePUList->selectionModel()->selectedRows().size(), 1);
    EXPECT_TRUE(w->LatePUList->selectionModel()->isRowSelected(now, QModelIndex()));
    EXPECT_EQ(w->DrNumber->text(), despnoOf(drno));
    // A press acts on the chosen job.
    server->clearRequests();
    const char *mark = JobListHandler->GetJob(book, bday)->bflags.str().contains(u'd') ? "clearmask" : "setmask";
    QTest::mouseClick(w->ActionButton(LatePickupList, QStringLiteral("DriverBtn")), Qt::LeftButton);
    auto sent = Sent(QStringLiteral("latejobs"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(AttrOf(sent[0].text, mark, "book"), QString::number(book));
    EXPECT_EQ(AttrOf(sent[0].text, mark, "command"), QStringLiteral("DRIVER"));

    // The moved job, chosen, delayed by days by a pushed change: no longer
    // late, it leaves the list at the next scan, and the selection with it.
    ClickRow(w->LatePUList, indexOf(movedBook));
    ASSERT_EQ(selectedBook(), movedBook);
    ASSERT_TRUE(server->control(
        QStringLiteral("<jobextras book=\"%1\" bday=\"%2\" delay=\"9000\"/>").arg(movedBook).arg(movedDay)));
    ASSERT_TRUE(WaitFor([&] { return JobListHandler->GetJob(movedBook, movedDay)->delay == 9000; }));
    w->RunCycle();
    ASSERT_LT(indexOf(movedBook), 0);
    EXPECT_EQ(selectedBook(), 0);
    EXPECT_FALSE(w->LatePUList->currentIndex().isValid());
    EXPECT_TRUE(w->LatePUList->selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(w->DrNumber->text(), QString());
    EXPECT_EQ(w->DrName->text(), QString());
    EXPECT_EQ(w->DriverJobs->model()->rowCount(), 0);
    server->clearRequests();
    QTest::mouseClick(w->ActionButton(LatePickupList, QStringLiteral("CustomerBtn")), Qt::LeftButton);
    EXPECT_TRUE(Sent(QStringLiteral("latejobs")).isEmpty());

    // The chosen job again, then removed by the server: the list loses it at
    // once, before any scan (the timer is stopped), and the selection and
    // the panel go with it.
    ClickRow(w->LatePUList, indexOf(book));
    ASSERT_EQ(selectedBook(), book);
    ASSERT_EQ(w->DrNumber->text(), despnoOf(drno));
    w->thread.reset();
    const int scans = w->scans;
    ASSERT_TRUE(server->control(QStringLiteral("<deletejob book=\"%1\" bday=\"%2\"/>").arg(book).arg(bday)));
    ASSERT_TRUE(WaitFor([&] { return !w->LatePUList->selectionModel()->hasSelection(); }));
    EXPECT_EQ(JobListHandler->GetJob(book, bday), nullptr);
    EXPECT_EQ(w->scans, scans);
    EXPECT_LT(indexOf(book), 0);
    EXPECT_EQ(selectedBook(), 0);
    EXPECT_FALSE(w->LatePUList->currentIndex().isValid());
    EXPECT_EQ(w->LatePUList->model()->rowCount(), w->engine.Count(LatePickupList));
    EXPECT_EQ(w->DrNumber->text(), QString());
    EXPECT_EQ(w->DriverJobs->model()->rowCount(), 0);
    server->clearRequests();
    QTest::mouseClick(w->ActionButton(LatePickupList, QStringLiteral("CustomerBtn")), Qt::LeftButton);
    EXPECT_TRUE(Sent(QStringLiteral("latejobs")).isEmpty());
}

namespace {
// Counts the paints of the widgets it watches.
class TPaintCount : public QObject
{
public:
    void Watch(QWidget *w) { w->installEventFilter(this); }
    int Of(QObject *w) const { return counts.value(w); }
    QHash<QObject *, int> counts;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++counts[o];
        return false;
    }
};
} // namespace

TEST_F(LateJobsWindowTest, AScanPaintsAListOnceWhenItsRowsInViewChangeAndItsHeadingsOnlyWhenTheyChange)
{
    // More work late for pick-up, so that the list scrolls in a small window.
    ASSERT_NO_FATAL_FAILURE(LatePickupsOfYesterday(40, 31, 740001));
    TFLateJobs *w = Open();
    ASSERT_NE(w, nullptr);
    w->resize(w->width(), 420);
    QTableView *pu = w->LatePUList;
    ASSERT_TRUE(QTest::qWaitFor([&] { return pu->verticalScrollBar()->maximum() > 2; }));
    pu->verticalScrollBar()->setValue(2);
    const auto settle = [] {
        for (int i = 0; i < 5; ++i)
            QTest::qWait(20);
    };
    settle();
    TPaintCount paints;
    for (QTableView *g : {pu, w->LateDropList}) {
        paints.Watch(g->viewport());
        paints.Watch(g->horizontalHeader()->viewport());
    }
    // The paints of the pick-up and delivery lists and of their headings.
    const auto expectPaints = [&](const char *what, int pickups, int deliveries) {
        for (QTableView *g : {pu, w->LateDropList}) {
            SCOPED_TRACE(what + (' ' + g->objectName().toStdString()));
            EXPECT_EQ(paints.Of(g->viewport()), g == pu ? pickups : deliveries);
            EXPECT_EQ(paints.Of(g->horizontalHeader()->viewport()), 0);
        }
        paints.counts.clear();
    };

    // Scans that find the same rows, in the same minute (the lists show how
    // late each job is in minutes): the lists show nothing new.
    {
        const ScopedLocalClock minute(QDateTime::currentDateTime());
        w->RunCycle();
        settle();
        paints.counts.clear();
        w->RunCycle();
        settle();
        expectPaints("the same rows", 0, 0);
    }

    // A scan after a late pick-up was delayed past now: a row fewer, the
    // list where the despatcher scrolled it.
    const int rows = w->engine.Count(LatePickupList);
    const TListJob *last = w->engine.RowAt(LatePickupList, rows - 1);
    const int book = last->book, bday = last->bday;
    ASSERT_TRUE(server->control(QStringLiteral("<jobextras book=\"%1\" bday=\"%2\" delay=\"9000\"/>").arg(book).arg(bday)));
    ASSERT_TRUE(WaitFor([&] { return JobListHandler->GetJob(book, bday)->delay == 9000; }));
    settle();
    paints.counts.clear();
    w->RunCycle();
    settle();
    ASSERT_EQ(w->engine.Count(LatePickupList), rows - 1);
    EXPECT_EQ(pu->model()->rowCount(), rows - 1);
    // the delivery list is painted again only when a minute went by meanwhile
    const int deliveryPaints = paints.Of(w->LateDropList->viewport());
    EXPECT_LE(deliveryPaints, 1);
    expectPaints("a row fewer", 1, deliveryPaints);
    EXPECT_EQ(pu->verticalScrollBar()->value(), 2);

    // Columns changed: the headings show them.
    const QString before = pu->model()->headerData(0, Qt::Horizontal).toString();
    std::swap(w->activePUcolumns[0], w->activePUcolumns[1]);
    w->RunCycle();
    settle();
    EXPECT_NE(pu->model()->headerData(0, Qt::Horizontal).toString(), before);
    EXPECT_GE(paints.Of(pu->horizontalHeader()->viewport()), 1);
}
