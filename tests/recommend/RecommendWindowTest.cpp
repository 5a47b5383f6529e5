// The recommendation window against the demo site: the tab rules while
// closed and open, the saved settings, the allocation's messages and
// commands, a listed job deleted by a push, and grabs of each tab.
#include "DemoSeeds.h"
#include "Readability.h"
#include "DemoLogin.h"
#include "PushedLists.h"

#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/TDListComms.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "platform/MessageDialog.h"
#include "screens/recommend/TFRecommend.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <algorithm>

namespace {

class RecommendWindow : public LoggedInServerTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LoggedInServerTest::SetUp());
        jobs = std::make_unique<TJobListHandler>();
        JobListHandler = jobs.get();
        comms = std::make_unique<TDListComms>();
        comms->RegisterList("joblist", [](int f, pugi::xml_node item, int id) { JobListPushHandler(f, item, id); },
                            true);
        RegisterDriverLists(comms.get(), comms.get());
        comms->StartComms();
        ASSERT_TRUE(WaitForReplays([this] { return std::vector<TDListComms *>{comms.get()}; }));
        ASSERT_GT(JobListHandler->_activeJobList.size(), 20u);
        recommendJob = {};
    }
    void TearDown() override
    {
        if (FRecommend)
            delete FRecommend.data();
        comms->FinishComms();
        comms.reset();
        JobListHandler = nullptr;
        jobs.reset();
        LoggedInServerTest::TearDown();
    }

    // An unallocated job with a pick-up suburb and, when asked, no driver.
    TListJob *Unallocated(bool noDriver)
    {
        for (const auto &j : JobListHandler->_activeJobList)
            if (!(j->time_a > 0) && j->frs > 0 && (!noDriver || j->drno == 0))
                return j.get();
        return nullptr;
    }

    std::unique_ptr<TJobListHandler> jobs;
    std::unique_ptr<TDListComms> comms;
};

TEST_F(RecommendWindow, TabRulesClosedAndOpen)
{
    TListJob *r = Unallocated(false);
    ASSERT_NE(r, nullptr);
    // Closed: the job is stored, nothing opens.
    RecommendForJob(r);
    EXPECT_TRUE(FRecommend.isNull());
    EXPECT_EQ(recommendJob.book, r->book);

    ShowRecommendForm();
    ASSERT_FALSE(FRecommend.isNull());
    TFRecommend *w = FRecommend;
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Recommend Job"));
    EXPECT_EQ(w->ActiveTab(), TFRecommend::VacantDriversTab);
    EXPECT_TRUE(w->vacantOnly->isChecked());
    EXPECT_FALSE(w->AllocateBtn->isEnabled());
    EXPECT_EQ(w->VCJobNumber->text(), QString()); // labels blank until a job is passed
    w->grab().save(QStringLiteral(GRAB_DIR "/recommend-vacant.png"));
    ExpectReadable(w, QStringLiteral("recommend_vacant"));

    // Open on "Vacant Drivers": the job stays there and refreshes the drivers.
    RecommendForJob(r);
    EXPECT_EQ(w->ActiveTab(), TFRecommend::VacantDriversTab);
    EXPECT_EQ(w->VCJobNumber->text(), QString::number(r->book));

    // On "Driver Search": a job goes to "Job Search" and clears the driver.
    TdriverDetails *d = DriverListHandler->driverList.front().get();
    for (auto &row : MyChannelServAreas)
        std::fill(std::begin(row), std::end(row), true);
    w->DriverMaxDist->setValue(100);
    RecommendForDriver(d->drNumber);
    EXPECT_GT(w->driverJobsModel->rowCount(), 0);
    EXPECT_EQ(w->ActiveTab(), TFRecommend::DriverSearchTab);
    EXPECT_EQ(w->currentDriver, d->drNumber);
    EXPECT_EQ(w->DriverNumber->text(), QString::number(d->drNumber));
    w->grab().save(QStringLiteral(GRAB_DIR "/recommend-driver.png"));
    ExpectReadable(w, QStringLiteral("recommend_driver"));
    RecommendForJob(r);
    EXPECT_EQ(w->ActiveTab(), TFRecommend::JobSearchTab);
    EXPECT_EQ(w->currentDriver, -1);
    EXPECT_FALSE(w->AllocateBtn->isEnabled());
    // No automatic search: the grid keeps its header only.
    EXPECT_EQ(w->matchingJobsModel->rowCount(), 0);
    w->MaxDist->setValue(100);
    QTest::mouseClick(w->Button2, Qt::LeftButton);
    EXPECT_GT(w->matchingJobsModel->rowCount(), 0);
    w->grab().save(QStringLiteral(GRAB_DIR "/recommend-jobs.png"));
    ExpectReadable(w, QStringLiteral("recommend_jobs"));

    // The automatic boxes exclude each other; with PU on a new job searches.
    w->AutoPUSearch->setChecked(true);
    w->AutoDELSearch->setChecked(true);
    EXPECT_FALSE(w->AutoPUSearch->isChecked());
    w->AutoPUSearch->setChecked(true);
    EXPECT_FALSE(w->AutoDELSearch->isChecked());
    RecommendForJob(r);
    EXPECT_GT(w->matchingJobsModel->rowCount(), 0);

    // A listed job deleted by a push leaves the grid.
    const TJobMatch first = w->matchingJobsModel->results.first();
    const int rows = w->matchingJobsModel->rowCount();
    pugi::xml_document doc;
    doc.load_string(QStringLiteral(R"(<item type="Delete" list="joblist"><job book="%1" bday="%2"/></item>)")
                        .arg(first.book)
                        .arg(first.bday)
                        .toUtf8()
                        .constData());
    JobListPushHandler(1, doc.document_element(), 0);
    EXPECT_EQ(w->matchingJobsModel->rowCount(), rows - 1);
}

// The pick-up and delivery names and addresses of the job on both job pages
// show whole: the demo's longest ("Northside Medical Centre") was cut at the
// panel's edge.
TEST_F(RecommendWindow, TheJobsAddressesShowWhole)
{
    ShowRecommendForm();
    ASSERT_FALSE(FRecommend.isNull());
    TFRecommend *w = FRecommend;
    w->show();
    QCoreApplication::processEvents();
    // The unallocated job with the widest address line of the demo day.
    const QFontMetrics metrics(w->VCAddressDetails->font());
    auto widest = [&](const TListJob &j) {
        int most = 0;
        for (const QString &text : {RecommendAddressText(j.fname, j.faddr), RecommendAddressText(j.tname, j.taddr)})
            for (const QString &line : text.split(QLatin1Char('\n')))
                most = std::max(most, metrics.horizontalAdvance(line));
        return most;
    };
    TListJob *job = nullptr;
    for (const auto &j : JobListHandler->_activeJobList)
        if (!(j->time_a > 0) && j->frs > 0 && (!job || widest(*j) > widest(*job)))
            job = j.get();
    ASSERT_NE(job, nullptr);
    ASSERT_GT(widest(*job), w->VCAddressDetails->width()) << "the demo has an address wider than its box";

    auto showsWhole = [](QLabel *l) {
        const QFontMetrics m(l->font());
        const int room = l->contentsRect().width();
        const QStringList parts =
            l->wordWrap() ? l->text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)
                          : l->text().split(QLatin1Char('\n'));
        for (const QString &part : parts)
            if (m.horizontalAdvance(part) > room)
                return false;
        return !l->wordWrap() || l->height() >= l->heightForWidth(l->width());
    };
    // "Vacant Drivers" shows the job on its own page; then "Job Search".
    RecommendForJob(job);
    QCoreApplication::processEvents();
    for (QLabel *l : {w->VCAddressDetails, w->VCDAddressDetails})
        EXPECT_TRUE(showsWhole(l)) << l->text().toStdString() << " in " << l->width() << " px";
    w->pages->setCurrentIndex(TFRecommend::JobSearchTab);
    RecommendForJob(job);
    QCoreApplication::processEvents();
    for (QLabel *l : {w->AddressDetails, w->DAddressDetails})
        EXPECT_TRUE(showsWhole(l)) << l->text().toStdString() << " in " << l->width() << " px";
    ExpectReadable(w, QStringLiteral("recommend_long_address"));
}

TEST_F(RecommendWindow, SettingsSurviveAndVacantMaximumIsNeverRestored)
{
    ShowRecommendForm();
    FRecommend->MaxDist->setValue(15);
    FRecommend->DriverMaxDist->setValue(12);
    FRecommend->VCMaxDist->setValue(44);
    FRecommend->AutoDELSearch->setChecked(true);
    FRecommend->close();
    QCoreApplication::processEvents();
    QTest::qWait(10);
    EXPECT_TRUE(FRecommend.isNull());
    ShowRecommendForm();
    EXPECT_EQ(FRecommend->MaxDist->value(), 15);
    EXPECT_EQ(FRecommend->DriverMaxDist->value(), 12);
    EXPECT_EQ(FRecommend->VCMaxDist->value(), 30);
    EXPECT_TRUE(FRecommend->AutoDELSearch->isChecked());
    EXPECT_FALSE(FRecommend->AutoPUSearch->isChecked());
}

// Each page's results show whole: job numbers, earlier days' times, long
// suburbs and drivers' names.
TEST_F(RecommendWindow, ResultsShowTheirTextsWhole)
{
    ShowRecommendForm();
    TFRecommend *w = FRecommend;
    QList<TJobMatch> jobs;
    for (const auto &j : JobListHandler->_activeJobList)
        if (jobs.size() < 40)
            jobs.append({j->book, j->bday, 12, j->time});
    QList<TDriverMatch> drivers;
    for (const auto &d : DriverListHandler->driverList)
        if (drivers.size() < 40)
            drivers.append({d->drNumber, 7, 0});
    ASSERT_GE(jobs.size(), 20);
    ASSERT_GE(drivers.size(), 10);
    w->matchingJobsModel->Set(jobs);
    w->driverJobsModel->Set(jobs);
    w->driversModel->Set(drivers);
    EXPECT_EQ(CutCells(w->MatchingJobs).join(QStringLiteral("; ")).toStdString(), "");
    EXPECT_EQ(CutCells(w->DriverJobList).join(QStringLiteral("; ")).toStdString(), "");
    EXPECT_EQ(CutCells(w->matchingDrivers).join(QStringLiteral("; ")).toStdString(), "");
}

// The results' columns widen to their texts; the grid has no horizontal
// scroll bar, so the window widens with them (staying on the screen) and
// every column, "Dist" the last, stays in view. It kept its width and
// "Dist" lay past the grid's edge, out of reach.
TEST_F(RecommendWindow, EveryColumnOfTheResultsStaysInView)
{
    ShowRecommendForm();
    TFRecommend *w = FRecommend;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // As the demo workstation places it: near the screen's right edge.
    w->move(860, 440);
    QList<TJobMatch> jobs;
    for (const auto &j : JobListHandler->_activeJobList)
        if (jobs.size() < 60)
            jobs.append({j->book, j->bday, 12, j->time});
    QList<TDriverMatch> drivers;
    for (const auto &d : DriverListHandler->driverList)
        if (drivers.size() < 40)
            drivers.append({d->drNumber, 7, 0});
    ASSERT_GE(jobs.size(), 40);
    w->matchingJobsModel->Set(jobs);
    w->driverJobsModel->Set(jobs);
    w->driversModel->Set(drivers);
    const QRect screen = w->screen()->availableGeometry();
    for (QTableView *grid : {w->MatchingJobs, w->DriverJobList, w->matchingDrivers}) {
        SCOPED_TRACE(w->pages->tabText(w->pages->indexOf(grid->parentWidget())).toStdString());
        w->pages->setCurrentWidget(grid->parentWidget());
        QCoreApplication::processEvents();
        const int last = grid->model()->columnCount() - 1;
        EXPECT_LE(grid->columnViewportPosition(last) + grid->columnWidth(last), grid->viewport()->width())
            << "the last column, \"" << grid->model()->headerData(last, Qt::Horizontal).toString().toStdString()
            << "\", lies past the grid's edge";
        EXPECT_EQ(CutCells(grid).join(QStringLiteral("; ")).toStdString(), "");
        EXPECT_TRUE(screen.contains(w->frameGeometry())) << "the window stays on the screen";
    }
    ExpectReadable(w, QStringLiteral("recommend_columns_in_view"));

    // The despatcher's own search: a job chosen, "Jobs Near DEL" pressed.
    w->matchingJobsModel->Set({});
    QTest::mouseClick(w->pages->tabBar(), Qt::LeftButton, {},
                      w->pages->tabBar()->tabRect(TFRecommend::JobSearchTab).center());
    TListJob *r = Unallocated(false);
    ASSERT_NE(r, nullptr);
    RecommendForJob(r);
    w->MaxDist->setValue(100);
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    ASSERT_GT(w->matchingJobsModel->rowCount(), 0);
    const int last = w->MatchingJobs->model()->columnCount() - 1;
    EXPECT_LE(w->MatchingJobs->columnViewportPosition(last) + w->MatchingJobs->columnWidth(last),
              w->MatchingJobs->viewport()->width());
    EXPECT_TRUE(screen.contains(w->frameGeometry()));
}

TEST_F(RecommendWindow, AllocationMessagesAndCommands)
{
    ShowRecommendForm();
    TFRecommend *w = FRecommend;
    TListJob *j = Unallocated(true);
    ASSERT_NE(j, nullptr);
    const int book = j->book, bday = j->bday;
    // A driver of the roster that is logged on.
    int drno = 0;
    for (const auto &d : DriverListHandler->driverList)
        if (d->drloggedon != 4 && d->visible) {
            drno = d->drNumber;
            break;
        }
    ASSERT_GT(drno, 0);
    w->LoadDriver(drno);
    w->driverJobsModel->Set({{book, bday, 3, j->time}});
    w->DriverJobListClick(0);
    EXPECT_TRUE(w->AllocateBtn->isEnabled());

    // No: nothing is sent.
    server->clearRequests();
    {
        ScriptedMessageAnswerer answers{MsgResult::No};
        w->AllocateBtnClick();
        ASSERT_EQ(answers.count(), 1);
        EXPECT_EQ(answers.last().text,
                  QStringLiteral("Are you sure you want to allocate job %1 to driver %2?").arg(book).arg(drno));
    }
    EXPECT_TRUE(server->requests(QStringLiteral("despatch")).isEmpty());
    EXPECT_FALSE(w->AllocateBtn->isEnabled());

    // Pre-allocated to another driver: the refusal names the chosen driver first.
    w->DriverJobListClick(0);
    JobListHandler->GetJob(book, bday)->drno = drno + 1;
    {
        ScriptedMessageAnswerer answers{MsgResult::Ok};
        w->AllocateBtnClick();
        ASSERT_EQ(answers.count(), 1);
        EXPECT_EQ(answers.last().text, QStringLiteral("This job cannot be allocated to driver %1\ras it is already "
                                                      "preallocated to driver %2")
                                           .arg(drno)
                                           .arg(drno + 1));
    }
    EXPECT_TRUE(server->requests(QStringLiteral("despatch")).isEmpty());
    JobListHandler->GetJob(book, bday)->drno = 0;

    // Yes: pre-allocation, then confirmation.
    w->DriverJobListClick(0);
    QStringList shown;
    {
        ScriptedMessageAnswerer answers;
        answers.fallback = MsgResult::Yes;
        w->AllocateBtnClick();
        for (const auto &m : answers.messages())
            shown << m.text;
    }
    QStringList commands;
    for (const auto &r : server->requests(QStringLiteral("despatch")))
        commands << r.text;
    int pre = -1, confirm = -1;
    for (int i = 0; i < commands.size(); ++i) {
        if (pre < 0 && commands[i].contains(QStringLiteral("command=\"preallocate\"")))
            pre = i;
        if (commands[i].contains(QStringLiteral("command=\"confirm")))
            confirm = i;
    }
    EXPECT_GE(pre, 0) << commands.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(confirm, pre) << commands.join(QLatin1Char('\n')).toStdString() << "\n"
                            << shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        TListJob *row = JobListHandler->GetJob(book, bday);
        return row && row->time_a > 0 && row->drno == drno;
    }, 10000)) << commands.join(QLatin1Char('\n')).toStdString() << "\n" << shown.join(QLatin1Char('\n')).toStdString();
}

} // namespace
