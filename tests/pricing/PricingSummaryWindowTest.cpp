// The pricing summary on the demo site after a demo log-in: the Open view
// from the pushed job list, the demo's jobs awaiting close with their waits,
// hours, legs, hand-set price, goods, lateness and notes, the details panel
// opened, moved and closed with the mouse, the notes list, sorting, filters,
// the Closed view read by the
// docket readers (re-applied mid-read, a failed page), a closed job's
// reload, edits priced by the server, F1, the pop-up menu's actions,
// uploads and a scan through SANE's test backend, the layout kept in the
// registry and the readability check with grabs of both views.
#include "DemoSeeds.h"
#include "GuiWait.h"
#include "SettingsUnwritten.h"
#include "TempRegistry.h"
#include "MainWindowFixture.h"
#include "FieldTyping.h"
#include "LoggedRequests.h"
#include "ModalDialogRun.h"
#include "SetTimeDialogSteps.h"
#include "Readability.h"
#include "core/Themes.h"
#include "SaneTestConfig.h"

#include "commands/CommandServices.h"
#include "commands/ScreenServices.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "frames/jobdetails/TframeJobDetails.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TQivJob.h"
#include "platform/FilePicker.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"
#include "screens/drivermods/TFDriverMods.h"
#include "screens/drivermods/TFDriverQuickSplit.h"
#include "screens/pricing/TClosedJobWorker.h"
#include "screens/pricing/TFPricingSummaryPardo2.h"
#include "screens/settime/SetTimeDialog.h"
#include "screens/settime/SetTimeEntries.h"
#include "screens/settime/SetTimeModel.h"
#include "core/DateHelpers.h"
#include "model/TStop.h"
#include "model/TCustomer.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <tuple>
#include <vector>

namespace {

int BookOf(const QString &text)
{
    static const QRegularExpression book(QStringLiteral("book=\"(\\d+)\""));
    return book.match(text).captured(1).toInt();
}

// The jobs whose rows the server pushed again (added or changed) while it
// lives, told after the windows registered before it were.
class TPushedJobs
{
public:
    TPushedJobs() { JobListHandler->AddJobListHandler(&Note, this, false); }
    ~TPushedJobs() { JobListHandler->RemoveJobListHandler(&Note, this); }
    TPushedJobs(const TPushedJobs &) = delete;
    TPushedJobs &operator=(const TPushedJobs &) = delete;
    // Whether every one of `books` has come.
    bool Came(const QList<int> &books) const
    {
        return std::all_of(books.begin(), books.end(), [this](int b) { return m_books.contains(b); });
    }

private:
    static bool Note(int code, void *self, int book, int, TListJob *)
    {
        if (code == 0 || code == 5)
            static_cast<TPushedJobs *>(self)->m_books.insert(book);
        return true;
    }
    QSet<int> m_books;
};

class PricingSummaryWindowTest : public MainWindowServerTest
{
protected:
    void SetUp() override
    {
        // Scanners: SANE's test backend only, before the first window looks.
        static SaneTestConfig sane;
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        // Every test starts from the demo dockets alone.
        server->query(QStringLiteral("DELETE FROM dockets WHERE doc >= 200001"));
        ScreenServices.clear();
        CommandServices.clear();
        RegisterJobDetailsFrame();
        RegisterPricingSummaryScreen();
        MakeMainWindow();
        ShowMainWindow(1400, 800);
        ASSERT_TRUE(WaitForPushedLists());
    }
    void TearDown() override
    {
        FreePricingSummary();
        ScreenServices.clear();
        CommandServices.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CloseMainWindow();
        // The seeded jobs' times stand where the seeding put them (shortly
        // after midnight on the day before): the next test starts without them.
        if (m_seeded)
            for (const QStringList &r : server->query(QStringLiteral("SELECT book, bday FROM bookings WHERE book BETWEEN 1900 AND 1929")))
                server->control(QStringLiteral("<deletejob book=\"%1\" bday=\"%2\"/>").arg(r.value(0), r.value(1)));
        MainWindowServerTest::TearDown();
    }
    TFPricingSummaryPardo2 *Open()
    {
        ScreenServices.ShowPricingSummary();
        TFPricingSummaryPardo2 *w = PricingSummaryWindow();
        if (w)
            (void)QTest::qWaitForWindowExposed(w);
        return w;
    }
    // The live jobs awaiting close, as the job list handler holds them.
    static QList<int> AwaitingClose()
    {
        QList<int> books;
        for (const auto &r : JobListHandler->_activeJobList)
            if (IsAwaitingClose(*r))
                books << r->book;
        std::sort(books.begin(), books.end());
        return books;
    }
    static QList<int> Shown(TFPricingSummaryPardo2 *w)
    {
        QList<int> books;
        for (const TListJob *r : w->filteredList)
            books << r->book;
        return books;
    }
    static void Click(TFPricingSummaryPardo2 *w, int row, Qt::KeyboardModifiers mods = {}, int column = 0)
    {
        const QRect r = w->ps_grid->visualRect(w->model->index(row - 1, column));
        QTest::mouseClick(w->ps_grid->viewport(), Qt::LeftButton, mods, QPoint(r.left() + 5, r.top() + 5));
        QTest::qWait(20);
    }
    static int ColumnOf(TFPricingSummaryPardo2 *w, const char *caption)
    {
        return int(w->gridColumns.indexOf(QLatin1String(caption)));
    }
    int Requests(const QString &module, const QString &part)
    {
        int n = 0;
        for (const auto &l : server->requests(module))
            n += l.text.contains(part) ? 1 : 0;
        return n;
    }
    static bool DemoJob(int book) { return book >= 1900 && book <= 1929; }
    // The demo's jobs awaiting close (1900 to 1914), seeded afresh. Earlier
    // copies leave the lists first, so that the wait sees the new ones.
    bool m_seeded = false;
    void SeedDemoJobsAwaitingClose(TFPricingSummaryPardo2 *w)
    {
        m_seeded = true;
        for (const QStringList &r : server->query(QStringLiteral("SELECT book, bday FROM bookings WHERE book BETWEEN 1900 AND 1929")))
            ASSERT_TRUE(server->control(QStringLiteral("<deletejob book=\"%1\" bday=\"%2\"/>").arg(r.value(0), r.value(1))));
        ASSERT_TRUE(WaitFor([] {
            for (const auto *list : {&JobListHandler->_activeJobList, &JobListHandler->_completedJobList})
                for (const auto &r : *list)
                    if (DemoJob(r->book))
                        return false;
            return true;
        }));
        ASSERT_TRUE(server->control(QStringLiteral("<pricingdemo/>")));
        ASSERT_TRUE(WaitFor([w] {
            int n = 0;
            for (const auto &r : w->finishedJobs)
                n += DemoJob(r->book) ? 1 : 0;
            return n == 15;
        }));
        // The jobs' times are set back from the moment of seeding: shortly
        // after midnight the earlier ones stand on the day before, which the
        // window's range is widened to take in.
        QDate first;
        for (const auto &r : w->finishedJobs)
            if (DemoJob(r->book) && (!first.isValid() || ToQDate(r->time) < first))
                first = ToQDate(r->time);
        if (!TFPricingSummaryPardo2::DateBlank(w->fromdate) && first.isValid() && first < w->fromdate->date()) {
            w->fromdate->setDate(first);
            w->refreshfilteredlist();
        }
    }
    // Opens the details of a job's row, scrolled into view.
    static void OpenRowOf(TFPricingSummaryPardo2 *w, int book)
    {
        const int at = int(Shown(w).indexOf(book)) + 1;
        ASSERT_GT(at, 0) << book;
        w->ps_grid->scrollTo(w->model->index(at - 1, 0), QAbstractItemView::PositionAtTop);
        Click(w, at);
        ASSERT_TRUE(WaitFor([&] { return w->rowDetails->isVisible() && w->OpenedJob() && w->OpenedJob()->book == book; }))
            << book;
    }
    // Books of the complete requests sent, in order.
    QList<int> CompletesSent()
    {
        QList<int> books;
        for (const auto &l : server->requests(QStringLiteral("despatch")))
            if (l.text.contains(QStringLiteral("command=\"complete\"")))
                books << BookOf(l.text);
        return books;
    }
    static bool Listed(const TJobListHandler::TRows &list, int book, int bday)
    {
        for (const auto &r : list)
            if (r->book == book && r->bday == bday)
                return true;
        return false;
    }
    // Switches to the Closed view and reads from `daysAgo` to yesterday.
    void ReadClosed(TFPricingSummaryPardo2 *w, int daysAgo)
    {
        w->psJobStatus->setCurrentIndex(1);
        ASSERT_TRUE(WaitFor([&] { return !w->ReadRunning(); }, 30000));
        w->fromdate->setDate(QDate::currentDate().addDays(-daysAgo));
        w->toDate->setDate(QDate::currentDate().addDays(-1));
        QTest::mouseClick(w->ApplyFilters, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return !w->ReadRunning(); }, 30000));
    }
    // Dockets the server holds for the booking days from `daysAgo` to
    // yesterday, linked ones left out.
    int DocketsBetween(int daysAgo)
    {
        auto dn = [](const QDate &d) { return (d.year() - 1900) * 10000 + d.month() * 100 + d.day(); };
        int n = 0;
        for (const QStringList &row : server->query(
                 QStringLiteral("SELECT xml FROM dockets WHERE day >= %1 AND day <= %2")
                     .arg(dn(QDate::currentDate().addDays(-daysAgo)))
                     .arg(dn(QDate::currentDate().addDays(-1)))))
            n += row.value(0).contains(QStringLiteral("d_blink=\"0\"")) || !row.value(0).contains(QStringLiteral("d_blink")) ? 1 : 0;
        return n;
    }
};

TEST_F(PricingSummaryWindowTest, OpenViewListsFinishedJobsAndTheDetailsFollowTheRow)
{
    TFPricingSummaryPardo2 *w = Open();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Pricing Summary"));
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    const QList<int> expected = AwaitingClose();
    ASSERT_GE(expected.size(), 3) << "the demo day has jobs finished on the device";
    QList<int> shown = Shown(w);
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(w->resultCount->text(), QString::number(expected.size()));
    EXPECT_EQ(w->model->rowCount(), expected.size());
    EXPECT_EQ(w->gridColumns.size(), 20);

    // A click opens the panel under the row.
    server->clearRequests();
    Click(w, 2);
    ASSERT_TRUE(WaitFor([&] { return w->rowDetails->isVisible(); }));
    EXPECT_EQ(w->currentRow.row, 2);
    EXPECT_EQ(w->OpenedJob(), w->filteredList[1]);
    EXPECT_EQ(w->ps_grid->rowHeight(1), w->rowDetails->height() + w->defaultRowHeight);
    EXPECT_EQ(w->rowDetails->y(), w->ps_grid->rowViewportPosition(1) + w->defaultRowHeight);
    EXPECT_TRUE(w->btncloseJob->isVisible());
    EXPECT_FALSE(w->invoicedpaidlbl->isVisible());
    const TListJob *job = w->OpenedJob();
    EXPECT_EQ(w->baseCost->text(), MoneyText(job->baseCost));
    EXPECT_EQ(w->NettCost->text(), MoneyText(job->nettCost));
    EXPECT_EQ(w->fromadd[2]->text(), job->fromsub.str());
    ASSERT_TRUE(WaitFor([&] { return Requests(QStringLiteral("despatch"), QStringLiteral("<listnotes")) == 1; }));
    EXPECT_TRUE(server->requests(QStringLiteral("despatch")).last().text.contains(
        QStringLiteral("<listnotes book=\"%1\" bday=\"%2\"/>").arg(job->book).arg(job->bday)));

    // The window takes the theme: its grid in the theme's grid colours.
    for (const int theme : {0, 1}) {
        UseThemeEverywhere(theme);
        EXPECT_EQ(w->ps_grid->palette().color(QPalette::Base), ThemeColour(ThemeTagGrid)) << theme;
        EXPECT_EQ(w->palette().color(QPalette::Window), ThemeColour(0)) << theme;
    }
    ExpectReadable(w, QStringLiteral("pricing-open"));
    SaveGrab(w, QStringLiteral("pricing-open-details"));

    // Sorting by job number descending: the panel goes with its job.
    const int book = job->book;
    const int jobColumn = ColumnOf(w, "Job");
    QTest::mouseClick(w->ps_grid->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(w->ps_grid->columnViewportPosition(jobColumn) + 5, 5));
    EXPECT_FALSE(w->rowDetails->isVisible()) << "a header click closes the details";
    QList<int> up = Shown(w);
    EXPECT_TRUE(std::is_sorted(up.begin(), up.end()));
    QTest::mouseClick(w->ps_grid->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(w->ps_grid->columnViewportPosition(jobColumn) + 5, 5));
    QList<int> down = Shown(w);
    EXPECT_TRUE(std::is_sorted(down.rbegin(), down.rend()));
    const int at = int(down.indexOf(book)) + 1;
    Click(w, at);
    ASSERT_TRUE(WaitFor([&] { return w->rowDetails->isVisible(); }));
    EXPECT_EQ(w->OpenedJob()->book, book);
    // A click on the same row only moves the panel; Ctrl selects rows and closes it.
    Click(w, at);
    EXPECT_TRUE(w->rowDetails->isVisible());
    Click(w, 1, Qt::ControlModifier);
    EXPECT_FALSE(w->rowDetails->isVisible());
    EXPECT_TRUE(w->MultiSelect());
    EXPECT_EQ(w->currentRow.row, -1);
    Click(w, 1);
    EXPECT_FALSE(w->MultiSelect());
    EXPECT_TRUE(WaitFor([&] { return w->rowDetails->isVisible(); }));
}

// The opened row's panel is as wide as all the grid's columns; with columns
// wider than the window, its costs, charges, margin and "Close Job" still
// stand in the part of the grid that shows, in both themes, and follow a
// resized window.
TEST_F(PricingSummaryWindowTest, WithWideColumnsTheOpenedRowsCostsAndCloseJobShow)
{
    TFPricingSummaryPardo2 *w = Open();
    ASSERT_TRUE(w);
    ASSERT_NO_FATAL_FAILURE(SeedDemoJobsAwaitingClose(w));
    ASSERT_GE(w->model->rowCount(), 3);
    int columns = 0;
    for (int c = 0; c < w->model->columnCount(); ++c) {
        w->ps_grid->setColumnWidth(c, std::max(w->ps_grid->columnWidth(c), 160));
        columns += w->ps_grid->columnWidth(c);
    }
    ASSERT_GT(columns, w->ps_grid->viewport()->width() + 400);
    ASSERT_NO_FATAL_FAILURE(OpenRowOf(w, 1900));
    QWidget *viewport = w->ps_grid->viewport();
    auto inView = [&](QWidget *control) {
        QCoreApplication::processEvents();
        const QRect at(control->mapTo(viewport, QPoint(0, 0)), control->size());
        return viewport->rect().contains(at);
    };
    auto expectInView = [&](const char *when) {
        SCOPED_TRACE(when);
        EXPECT_GE(w->rowDetails->width(), columns - 40) << "the panel is as wide as the columns";
        for (QWidget *control : std::initializer_list<QWidget *>{w->baseCost, w->NettCost, w->baseCharge,
                                                                w->nettCharge, w->margincurrentRowLabel,
                                                                w->btncloseJob})
            EXPECT_TRUE(inView(control)) << control->objectName().toStdString() << " at "
                                         << control->mapTo(viewport, QPoint(0, 0)).x() << " in a grid showing "
                                         << viewport->width();
    };
    expectInView("opened");
    ExpectReadable(w, QStringLiteral("pricing-wide-columns"));
    SaveGrab(w, QStringLiteral("pricing-wide-columns"));
    w->resize(w->width() - 200, w->height());
    QCoreApplication::processEvents();
    expectInView("the window narrower");
    // a click on "Close Job" where it shows completes the job
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Yes;
    server->clearRequests();
    QTest::mouseClick(w->btncloseJob, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return CompletesSent().contains(1900); }));
}

TEST_F(PricingSummaryWindowTest, FiltersCompanyCustomerDriverAndDates)
{
    TFPricingSummaryPardo2 *w = Open();
    ASSERT_TRUE(w);
    ASSERT_FALSE(w->filteredList.isEmpty());
    const TListJob &first = *w->filteredList[0];
    const QString client = first.client, despno = first.despno.trimmed();
    const int drno = first.drno;
    auto count = [&](auto pred) {
        int n = 0;
        for (const auto &r : w->finishedJobs)
            n += pred(*r) ? 1 : 0;
        return n;
    };
    struct Case { QString cust, driver; std::function<bool(const TListJob &)> pred; } cases[] = {
        {client.toLower(), QString(), [&](const TListJob &r) { return r.client.str().compare(client, Qt::CaseInsensitive) == 0; }},
        {QString(), QStringLiteral(" %1 ").arg(despno.toLower()), [&](const TListJob &r) { return r.despno.trimmed().compare(despno, Qt::CaseInsensitive) == 0 || r.drno == despno.toInt(); }},
        {QString(), QString::number(drno), [&](const TListJob &r) { return r.drno == drno || r.despno.trimmed() == QString::number(drno); }},
        {QString(), QStringLiteral("NOSUCH"), [](const TListJob &) { return false; }},
    };
    for (const Case &c : cases) {
        w->psCustCode->setText(c.cust);
        w->psDriver->setText(c.driver);
        QTest::mouseClick(w->ApplyFilters, Qt::LeftButton);
        EXPECT_EQ(w->filteredList.size(), count(c.pred)) << c.cust.toStdString() << "/" << c.driver.toStdString();
        EXPECT_TRUE(w->ApplyFilters->isEnabled());
    }
    // Dates: tomorrow onwards hides today's work; Reset shows it all again.
    w->psCustCode->clear();
    w->psDriver->clear();
    w->fromdate->setDate(QDate::currentDate().addDays(1));
    EXPECT_FALSE(TFPricingSummaryPardo2::DateBlank(w->fromdate)) << "a chosen date is a limit";
    QTest::mouseClick(w->ApplyFilters, Qt::LeftButton);
    EXPECT_EQ(w->filteredList.size(), count([](const TListJob &r) { return ToQDate(r.time) > QDate::currentDate(); }));
    QTest::mouseClick(w->resetFilters, Qt::LeftButton);
    EXPECT_TRUE(TFPricingSummaryPardo2::DateBlank(w->fromdate));
    EXPECT_EQ(w->filteredList.size(), int(w->finishedJobs.size()));
    // Company: the empty entry shows every company, a named one its own.
    if (w->psCompany->count() > 1) {
        w->psCompany->setCurrentIndex(1);
        const int id = w->psCompany->currentData().toInt();
        QTest::mouseClick(w->ApplyFilters, Qt::LeftButton);
        EXPECT_EQ(w->filteredList.size(), count([&](const TListJob &r) { return r.company == id; }));
    }
}

// A job awaiting close that the applied filters hide shows as soon as a
// change makes it meet them, and leaves again when a change takes it out:
// the shown rows are always those the filters pass.
TEST_F(PricingSummaryWindowTest, AChangeThatMeetsTheFiltersShowsTheJob)
{
    TFPricingSummaryPardo2 *w = Open();
    ASSERT_TRUE(w);
    ASSERT_FALSE(w->filteredList.isEmpty());
    const QString client = w->filteredList[0]->client;
    w->psCustCode->setText(client);
    QTest::mouseClick(w->ApplyFilters, Qt::LeftButton);
    TListJob *hidden = nullptr;
    for (const auto &r : JobListHandler->_activeJobList)
        if (IsAwaitingClose(*r) && r->client.str().compare(client, Qt::CaseInsensitive) != 0)
            hidden = r.get();
    ASSERT_TRUE(hidden) << "the demo has jobs awaiting close of another customer";
    ASSERT_FALSE(Shown(w).contains(hidden->book));
    const QString own = hidden->client;
    // The stored row takes the new values, then the handler tells its listeners.
    hidden->client = client;
    w->Observe(5, hidden->book, hidden->bday, hidden);
    EXPECT_TRUE(Shown(w).contains(hidden->book)) << "now the customer's";
    EXPECT_EQ(w->resultCount->text(), QString::number(w->filteredList.size()));
    hidden->client = own;
    w->Observe(5, hidden->book, hidden->bday, hidden);
    EXPECT_FALSE(Shown(w).contains(hidden->book)) << "another customer's again";
    EXPECT_EQ(w->resultCount->text(), QString::number(w->filteredList.size()));
}

TEST_F(PricingSummaryWindowTest, ObserverEventsTwiceLeaveTheListsAsOnce)
{
    TFPricingSummaryPardo2 *w = Open();
    ASSERT_TRUE(w);
    const int before = int(w->finishedJobs.size());
    const int rebuilds = w->rebuilds;
    // A replay rebuilds the view once, at its end.
    JobListHandler->AddJobListHandler(&TFPricingSummaryPardo2::SummaryJobListObserver, w, true);
    EXPECT_EQ(w->rebuilds, rebuilds + 1);
    EXPECT_EQ(int(w->finishedJobs.size()), before);
    JobListHandler->RemoveJobListHandler(&TFPricingSummaryPardo2::SummaryJobListObserver, w);
    // Each code twice: the same lists as once.
    TListJob *live = nullptr;
    for (const auto &r : JobListHandler->_activeJobList)
        if (IsAwaitingClose(*r))
            live = r.get();
    ASSERT_TRUE(live);
    TListJob changed;
    changed.Assign(*live);
    changed.wtpu = 42;
    for (int i = 0; i < 2; ++i)
        w->Observe(5, changed.book, changed.bday, &changed);
    EXPECT_EQ(int(w->finishedJobs.size()), before);
    changed.time_c = ServerNow();  // completed: leaves
    for (int i = 0; i < 2; ++i)
        w->Observe(5, changed.book, changed.bday, &changed);
    EXPECT_EQ(int(w->finishedJobs.size()), before - 1);
    EXPECT_FALSE(Shown(w).contains(changed.book));
    changed.time_c = 0;
    for (int i = 0; i < 2; ++i)
        w->Observe(0, changed.book, changed.bday, &changed);
    EXPECT_EQ(int(w->finishedJobs.size()), before);
    EXPECT_EQ(Shown(w).count(changed.book), 1);
    for (int i = 0; i < 2; ++i)
        w->Observe(1, changed.book, changed.bday, nullptr);
    EXPECT_EQ(int(w->finishedJobs.size()), before - 1);
}

// A long random script of changes to the live rows (finished by the
// driver or not, completed or not, new waits), each told to the open window
// as the handler tells it: the window then holds the same jobs awaiting close,
// with the same values, and shows the same rows as a window opened afresh on
// the rows as they ended.
TEST_F(PricingSummaryWindowTest, ChangesKeepTheSameRowsAsAFreshOpen)
{
    TFPricingSummaryPardo2 *w = Open();
    ASSERT_TRUE(w);
    std::vector<TListJob *> live;
    for (const auto &r : JobListHandler->_activeJobList)
        live.push_back(r.get());
    ASSERT_GE(live.size(), 5u);
    std::mt19937 random(31);
    for (int step = 0; step < 400; ++step) {
        TListJob *r = live[random() % live.size()];
        r->mobstat = random() % 2 ? QLatin1Char('F') : QLatin1Char(' ');
        r->time_c = random() % 4 == 0 ? ServerNow() : 0;
        r->wtpu = int(random() % 90);
        w->Observe(random() % 5 == 0 ? 0 : 5, r->book, r->bday, r);
    }
    const auto keys = [](const TFPricingSummaryPardo2 *v) {
        std::vector<std::tuple<int, int, int>> out;
        for (const auto &r : v->finishedJobs)
            out.emplace_back(r->book, r->bday, r->wtpu);
        std::sort(out.begin(), out.end());
        return out;
    };
    const auto shown = [](const TFPricingSummaryPardo2 *v) {
        std::vector<int> out;
        for (const TListJob *r : v->filteredList)
            out.push_back(r->book);
        std::sort(out.begin(), out.end());
        return out;
    };
    const auto changed = keys(w);
    const auto changedShown = shown(w);
    int awaiting = 0;
    for (const TListJob *r : live)
        awaiting += IsAwaitingClose(*r) ? 1 : 0;
    EXPECT_EQ(int(changed.size()), awaiting);
    FreePricingSummary();
    TFPricingSummaryPardo2 *fresh = Open();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(changed, keys(fresh));
    EXPECT_EQ(changedShown, shown(fresh));
    ExpectReadable(fresh, QStringLiteral("pricing-after-changes"));
}

TEST_F(PricingSummaryWindowTest, EditsAreRepricedByTheServerAndTheRowFollowsThePush)
{
    TFPricingSummaryPardo2 *w = Open();
    ASSERT_TRUE(w);
    ASSERT_FALSE(w->filteredList.isEmpty());
    Click(w, 1);
    ASSERT_TRUE(WaitFor([&] { return w->rowDetails->isVisible(); }));
    const int book = w->OpenedJob()->book, bday = w->OpenedJob()->bday;
    const QString flags = w->OpenedJob()->bflags;
    server->clearRequests();
    // Not editable: Nett Cost; editable: Pickup Wait.
    EXPECT_FALSE(w->IsEditableCell(ColumnOf(w, "Nett Cost"), 1));
    ASSERT_TRUE(w->IsEditableCell(ColumnOf(w, "Pickup Wait"), 1));
    w->ps_grid->setCurrentIndex(w->model->index(0, ColumnOf(w, "Pickup Wait")));
    w->ps_grid->setFocus();
    ScriptedMessageAnswerer answers{MsgResult::Yes};
    // The first key opens the cell's editor, the rest go into it.
    QTest::keyClick(w->ps_grid, Qt::Key_1);
    auto *editor = w->ps_grid->viewport()->findChild<QLineEdit *>();
    ASSERT_TRUE(editor);
    QTest::keyClick(editor, Qt::Key_5);
    ASSERT_EQ(editor->text(), QStringLiteral("15"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return Requests(QStringLiteral("despatch"), QStringLiteral("<instantprice")) == 1; }));
    QString sent;
    for (const auto &l : server->requests(QStringLiteral("despatch")))
        if (l.text.contains(QStringLiteral("<instantprice")))
            sent = l.text;
    EXPECT_TRUE(sent.contains(QStringLiteral("<instantprice command=\"pardoprice\" book=\"%1\" bday=\"%2\" puwt=\"15\"")
                                  .arg(book)
                                  .arg(bday)))
        << sent.toStdString();
    // A hand-set price asked and answered Yes: the server prices it (no override).
    EXPECT_FALSE(sent.contains(QStringLiteral("override")));
    EXPECT_EQ(answers.count(), flags.contains(QLatin1Char('B')) || flags.contains(QLatin1Char('b')) ? 1 : 0);
    // The server stores the wait and pushes the job; the Open row follows.
    ASSERT_TRUE(WaitFor([&] {
        for (const auto &r : w->finishedJobs)
            if (r->book == book && r->bday == bday)
                return r->wtpu == 15;
        return false;
    }));
    EXPECT_TRUE(answers.texts().filter(QStringLiteral("Error")).isEmpty()) << answers.texts().join('|').toStdString();

    // A bad time and an unknown job.
    w->ps_grid->setCurrentIndex(w->model->index(0, ColumnOf(w, "Start")));
    answers.clear();
    w->CommitEdit(book, bday, QStringLiteral("Start"), QStringLiteral("zz"));
    EXPECT_EQ(answers.last().text, QStringLiteral("Please enter a valid time (e.g. HHMM)"));

    // F1: one request with both waits zero; a second while the first waits does nothing.
    server->clearRequests();
    w->ps_grid->setFocus();
    QTest::keyClick(w->ps_grid, Qt::Key_F1);
    EXPECT_FALSE(w->F1Refreshing);
    ASSERT_EQ(Requests(QStringLiteral("despatch"), QStringLiteral("<instantprice")), 1);
    // The window's own link sends it; another link's request may be logged after it.
    EXPECT_EQ(Requests(QStringLiteral("despatch"), QStringLiteral("puwt=\"0\" delwt=\"0\"")), 1);
    w->F1Refreshing = true;
    QTest::keyClick(w->ps_grid, Qt::Key_F1);
    EXPECT_EQ(Requests(QStringLiteral("despatch"), QStringLiteral("<instantprice")), 1);
    w->F1Refreshing = false;
}

// F1 and the menu's zero-waiting reprices read the reply: a refused job is
// said with the server's reason and its row keeps the server's values.
TEST_F(PricingSummaryWindowTest, RefusedRepricesAreSaidAndRowsKeepTheServersValues)
{
    TFPricingSummaryPardo2 *w = Open();
    ASSERT_TRUE(w);
    ASSERT_GE(w->filteredList.size(), 3);
    Click(w, 1);
    ASSERT_TRUE(WaitFor([&] { return w->rowDetails->isVisible(); }));
    QList<int> books, pickupWaits;
    for (int i = 0; i < 3; ++i) {
        books << w->filteredList[i]->book;
        pickupWaits << w->filteredList[i]->wtpu;
    }
    QString expected; // a text known only once the case runs
    const QString refuse = QStringLiteral("<refuse element=\"instantprice\" command=\"pardoprice\" status=\"%1\" "
                                          "reason=\"Rate card closed\" count=\"%2\"/>");
    const struct {
        const char *name;
        QString control;
        std::function<void()> act;
        QString said;
        QList<int> repriced;  // the jobs the server reprices and pushes back
    } cases[] = {
        {"F1 refused", refuse.arg(QStringLiteral("ERROR")).arg(1),
         [&] {
             w->ps_grid->setFocus();
             QTest::keyClick(w->ps_grid, Qt::Key_F1);
         },
         QStringLiteral("Job %1 was not repriced with zero waiting time.\r\nRate card closed").arg(books[0]),
         {}},
        {"one of three refused", refuse.arg(QStringLiteral("FAILED")).arg(1),
         [&] {
             Click(w, 1);
             Click(w, 3, Qt::ShiftModifier);
             ASSERT_EQ(w->SelectedRows(), (QList<int>{1, 2, 3}));
             w->ZeroWaiting(TFPricingSummaryPardo2::TZeroWaits::Pickup);
         },
         QStringLiteral("Zero Pickup waiting time: job %1 was not repriced.\r\nRate card closed").arg(books[0]),
         {books[1], books[2]}},
        {"all three refused", refuse.arg(QStringLiteral("LOCKED")).arg(3),
         [&] {
             // The rows repriced above are back (waited for below): the
             // selection's jobs are read now.
             Click(w, 1);
             Click(w, 3, Qt::ShiftModifier);
             QStringList selected;
             for (int i = 0; i < 3; ++i)
                 selected << QString::number(w->filteredList[i]->book);
             expected = QStringLiteral("Zero all waiting time: jobs %1 were not repriced.\r\nRate card closed")
                            .arg(selected.join(QStringLiteral(", ")));
             w->ZeroWaiting(TFPricingSummaryPardo2::TZeroWaits::All);
         },
         QString(), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WaitFor([&] { return !w->FPSjobsQivP->busy; }));
        ASSERT_TRUE(server->control(c.control));
        ScriptedMessageAnswerer answers;
        expected.clear();
        const TPushedJobs pushed;
        c.act();
        EXPECT_EQ(answers.texts(), QStringList{c.said.isEmpty() ? expected : c.said});
        EXPECT_FALSE(w->F1Refreshing);
        // The refused first row keeps what the server holds.
        for (const auto &r : w->finishedJobs) {
            if (r->book == books[0]) {
                EXPECT_EQ(r->wtpu, pickupWaits[0]);
            }
        }
        // The repriced rows come back on the job list, each in a push of its
        // own, some time after the reply: the next case picks its rows once
        // they are in.
        ASSERT_TRUE(WaitFor([&] { return pushed.Came(c.repriced); }));
    }
    server->control(QStringLiteral("<reset/>"));
    ExpectReadable(w, QStringLiteral("pricing-refused-reprices"));
}

// A reprice or an edit that failed as a whole (no reply, a reply too large,
// the window's link waiting for another request) says why on a line of its
// own; the rows keep the server's values.
TEST_F(PricingSummaryWindowTest, RepricesThatFailedAsAWholeSayWhy)
{
    TFPricingSummaryPardo2 *w = Open();
    ASSERT_TRUE(w);
    ASSERT_TRUE(WaitFor([&] { return !w->filteredList.isEmpty() && !w->FPSjobsQivP->busy; }));
    Click(w, 1);
    ASSERT_TRUE(WaitFor([&] { return w->rowDetails->isVisible() && !w->FPSjobsQivP->busy; }));
    const int book = w->filteredList[0]->book, bday = w->filteredList[0]->bday, wait = w->filteredList[0]->wtpu;
    const struct {
        const char *name;
        std::function<void()> act;
        QString sentence;
    } actions[] = {
        {"F1",
         [&] {
             w->ps_grid->setFocus();
             QTest::keyClick(w->ps_grid, Qt::Key_F1);
         },
         QStringLiteral("Error contacting server")},
        {"Zero Pickup waiting time",
         [&] {
             Click(w, 1);
             Click(w, 2, Qt::ShiftModifier);
             ASSERT_EQ(w->SelectedRows(), (QList<int>{1, 2}));
             w->ZeroWaiting(TFPricingSummaryPardo2::TZeroWaits::Pickup);
         },
         QStringLiteral("Error contacting server")},
        {"an edited wait", [&] { w->CommitEdit(book, bday, QStringLiteral("Pickup Wait"), QString::number(wait + 7)); },
         QStringLiteral("Error updating job")},
    };
    const struct {
        const char *control; // empty: the window's link busy
        QString reason;
    } failures[] = {
        {"<close module=\"despatch\" when=\"before\"/>", NoReplyReason()},
        {"<raw module=\"despatch\">QivP/1.0 200 OK\nContent-Length: 1099511627776\n\n</raw>", ReplyTooLargeReason()},
        {"", LinkBusyReason()},
    };
    for (const auto &a : actions)
        for (const auto &f : failures) {
            SCOPED_TRACE(std::string(a.name) + " / " + (*f.control ? f.control : "busy link"));
            ASSERT_TRUE(WaitFor([&] { return !w->FPSjobsQivP->busy; }));
            if (*f.control) {
                ASSERT_TRUE(server->control(QLatin1String(f.control)));
            }
            server->clearRequests();
            ScriptedMessageAnswerer answers;
            answers.fallback = MsgResult::Yes; // a hand-set price: reprice it
            w->FPSjobsQivP->busy = !*f.control;
            a.act();
            w->FPSjobsQivP->busy = false;
            QStringList errors;
            for (const MessageRequest &m : answers.messages())
                if (m.buttons == MsgButtons::Ok)
                    errors << m.text;
            EXPECT_EQ(errors, QStringList{a.sentence + QStringLiteral("\r\n") + f.reason});
            EXPECT_FALSE(w->F1Refreshing);
            EXPECT_EQ(Requests(QStringLiteral("despatch"), QStringLiteral("<instantprice")), *f.control ? 1 : 0);
            for (const auto &r : w->finishedJobs)
                if (r->book == book && r->bday == bday) {
                    EXPECT_EQ(r->wtpu, wait);
                }
            ASSERT_TRUE(server->control(QStringLiteral("<reset/>")));
        }
    ExpectReadable(w, QStringLiteral("pricing-reprices-failed-as-a-whole"));
}

// Rows picked for the menu stay picked when the server pushes a change
// meanwhile, of a picked job or of another (the rows are rebuilt and
// re-sorted): the menu then works on the jobs the despatcher picked.
TEST_F(PricingSummaryWindowTest, PickedRowsStayWithTheirJobsWhenAChangeIsPushed)
{
    TFPricingSummaryPardo2 *w = Open();
    ASSERT_TRUE(w);
    ASSERT_GE(w->filteredList.size(), 4);
    Click(w, 1);
    Click(w, 3, Qt::ShiftModifier);
    ASSERT_TRUE(w->MultiSelect());
    ASSERT_EQ(w->SelectedRows(), (QList<int>{1, 2, 3}));
    QSet<int> picked;
    for (int i = 0; i < 3; ++i)
        picked << w->filteredList[i]->book;
    // A picked job and one not picked change on the server.
    QList<int> changed;
    {
        const TPushedJobs pushed;
        for (const int i : {1, 3}) {
            const TListJob *r = w->filteredList[i];
            changed << r->book;
            ASSERT_TRUE(server->control(
                QStringLiteral("<jobextras book=\"%1\" bday=\"%2\" wtpu=\"%3\"/>").arg(r->book).arg(r->bday).arg(17 + i)));
        }
        ASSERT_TRUE(WaitFor([&] { return pushed.Came(changed); }));
    }
    ASSERT_TRUE(WaitFor([&] {
        return std::any_of(w->filteredList.begin(), w->filteredList.end(),
                           [&](const TListJob *r) { return r->book == changed[1] && r->wtpu == 20; });
    })) << "the change is shown";
    QSet<int> stillPicked;
    for (int r : w->SelectedRows())
        stillPicked << w->filteredList[r - 1]->book;
    EXPECT_EQ(stillPicked, picked);

    server->clearRequests();
    w->ZeroWaiting(TFPricingSummaryPardo2::TZeroWaits::All);
    const auto sent = server->requests(QStringLiteral("despatch"));
    ASSERT_EQ(sent.size(), 1);
    QSet<int> repriced;
    static const QRegularExpression book(QStringLiteral("<instantprice[^>]* book=\"(\\d+)\""));
    for (auto m = book.globalMatch(sent[0].text); m.hasNext();)
        repriced << m.next().captured(1).toInt();
    EXPECT_EQ(repriced, picked);
    ASSERT_TRUE(WaitFor([&] { return !w->FPSjobsQivP->busy; }));
    ExpectReadable(w, QStringLiteral("pricing-picked-rows-after-a-push"));
}

TEST_F(PricingSummaryWindowTest, MenuZeroesWaitsOfTheSelectionAndClosesRowsFromCopies)
{
    TFPricingSummaryPardo2 *w = Open();
    ASSERT_TRUE(w);
    ASSERT_GE(w->filteredList.size(), 3);
    Click(w, 1);
    Click(w, 3, Qt::ShiftModifier);
    ASSERT_TRUE(w->MultiSelect());
    ASSERT_EQ(w->SelectedRows(), (QList<int>{1, 2, 3}));
    QList<int> books;
    for (int i = 0; i < 3; ++i)
        books << w->filteredList[i]->book;
    server->clearRequests();
    const int rebuilds = w->rebuilds;
    w->ZeroWaiting(TFPricingSummaryPardo2::TZeroWaits::Pickup);
    const auto sent = server->requests(QStringLiteral("despatch"));
    ASSERT_EQ(sent.size(), 1);
    int from = 0;
    for (int i = 0; i < 3; ++i) {
        const int at = int(sent[0].text.indexOf(QStringLiteral("book=\"%1\"").arg(books[i]), from));
        EXPECT_GT(at, from - 1) << "top to bottom";
        from = at;
    }
    EXPECT_EQ(sent[0].text.count(QStringLiteral("<instantprice")), 3);


    // Close: three rows completed bottom-up from copies. The server pushes
    // each repriced row, which rebuilds the list: wait for the three, then
    // select again.
    ASSERT_TRUE(WaitFor([&] { return !w->FPSjobsQivP->busy && w->rebuilds >= rebuilds + 3; }));
    Click(w, 1, Qt::ControlModifier);
    Click(w, 3, Qt::ShiftModifier);
    ASSERT_EQ(w->SelectedRows(), (QList<int>{1, 2, 3}));
    books.clear();
    for (int i = 0; i < 3; ++i)
        books << w->filteredList[i]->book;
    server->clearRequests();
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Yes;
    w->CloseSelected();
    int completes = 0, last = INT_MAX;
    bool bottomUp = true;
    for (const auto &l : server->requests(QStringLiteral("despatch")))
        if (l.text.contains(QStringLiteral("complete"))) {
            const int at = int(books.indexOf(BookOf(l.text)));
            bottomUp = bottomUp && at < last;
            last = at;
            ++completes;
        }
    EXPECT_EQ(completes, 3);
    EXPECT_TRUE(bottomUp);
    ASSERT_TRUE(WaitFor([&] {
        for (int b : books)
            if (Shown(w).contains(b))
                return false;
        return true;
    }));
}

TEST_F(PricingSummaryWindowTest, TheDemoJobsAwaitingCloseShowTheirWaitsHoursLegsPriceGoodsLatenessAndNotes)
{
    TFPricingSummaryPardo2 *w = Open();
    ASSERT_TRUE(w);
    ASSERT_NO_FATAL_FAILURE(SeedDemoJobsAwaitingClose(w));
    // Fifteen jobs over both companies, several customers and drivers.
    QSet<int> companies, drivers;
    QSet<QString> customers;
    for (const TListJob *r : w->filteredList)
        if (DemoJob(r->book)) {
            companies << r->company;
            drivers << r->drno;
            customers << r->client.str();
        }
    EXPECT_EQ(std::count_if(w->filteredList.begin(), w->filteredList.end(), [](const TListJob *r) { return DemoJob(r->book); }), 15);
    EXPECT_EQ(companies, (QSet<int>{0, 1}));
    EXPECT_GE(customers.size(), 4);
    EXPECT_GE(drivers.size(), 5);

    // Each feature on its job: a cell's text, the cell's background at the
    // server's time, the multi-leg mark and the creators of the notes listed.
    const TColor none = PrefNoColour;
    struct Case
    {
        int book;
        const char *caption;
        QString text;
        TColor background;  // none: neither late colour
        bool multileg;
        QStringList creators;  // notes listed; empty: not looked at
    } cases[] = {
        {1900, "Pickup Wait", QStringLiteral("8"), none, false, {QStringLiteral("maria")}},
        {1900, "Delivery Wait", QStringLiteral("10"), none, false, {}},
        {1901, "Charging Service", QStringLiteral("EXP/FUEL"), none, false, {QStringLiteral("sam")}},
        {1902, "Hours", QLocale().toString(2.5), none, false, {QStringLiteral("maria")}},
        {1903, "Delivery Wait", QStringLiteral("12"), none, true, {QStringLiteral("maria")}},
        {1904, "Base Charge", MoneyText(Money(45)), none, false, {QStringLiteral("sam")}},
        {1905, "Weight", QStringLiteral("40"), PrefDangerousGoodsColour, false, {}},
        {1906, "Start", QString(), PrefLatePickupColour, false, {QStringLiteral("maria")}},
        {1907, "Delivery Wait", QStringLiteral("20"), PrefLateDeliveryColour, false, {QStringLiteral("sam")}},
        {1911, "Pickup Wait", QStringLiteral("0"), none, false, {}},
    };
    ASSERT_NE(PrefLatePickupColour, none) << "the demo paints late pick-ups";
    ASSERT_NE(PrefLateDeliveryColour, none) << "the demo paints late deliveries";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.book);
        const int at = int(Shown(w).indexOf(c.book));
        ASSERT_GE(at, 0);
        const TListJob &row = *w->filteredList[at];
        EXPECT_EQ(SummaryCellText(row, int(SummaryColumnCaptions().indexOf(QLatin1String(c.caption)))), c.text) << c.caption;
        TColor background = none, font = none;
        SummaryCellColours(row, TSummaryCellState{0, false, false}, ServerNow(), background, font);
        if (c.background != none)
            EXPECT_EQ(background, c.background);
        else
            EXPECT_TRUE(background != PrefLatePickupColour && background != PrefLateDeliveryColour) << background;
        OpenRowOf(w, c.book);
        EXPECT_EQ(w->multilegLabel->isVisible(), c.multileg);
        if (!c.creators.isEmpty()) {
            ASSERT_TRUE(WaitFor([&] { return w->notesList->topLevelItemCount() > 0; }));
            QStringList creators;
            for (int i = 0; i < w->notesList->topLevelItemCount(); ++i)
                creators << w->notesList->topLevelItem(i)->text(2);
            EXPECT_EQ(creators, c.creators) << "signatures, pictures, dimensions, Auto and unknown writers are left out";
        }
    }
    // The hand-set price asks before a wait is priced again.
    const int hand = int(Shown(w).indexOf(1904));
    ASSERT_GE(hand, 0);
    EXPECT_TRUE(HasManualPrice(*w->filteredList[hand]));
    // The main window's job display may wait on the server longer than the
    // notes take to start: the notes still fill the panel.
    ASSERT_TRUE(server->control(QStringLiteral("<late module=\"booking\" seconds=\"0.5\"/>")));
    OpenRowOf(w, 1900);
    ASSERT_TRUE(WaitFor([&] { return w->notesList->topLevelItemCount() > 0; }));
    SaveGrab(w, QStringLiteral("pricing-open-demo"));
    // The rows in the colours of their states (the demo's red rows among
    // them), with one opened, read in both themes.
    ExpectReadable(w, QStringLiteral("pricing-open-demo"));
}

TEST_F(PricingSummaryWindowTest, CloseCompletesOneRowAndThreeBottomUpWhileAPushDeletesOne)
{
    TFPricingSummaryPardo2 *w = Open();
    ASSERT_TRUE(w);
    ASSERT_NO_FATAL_FAILURE(SeedDemoJobsAwaitingClose(w));
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Yes;

    // One selected row is completed.
    Click(w, 1, Qt::ControlModifier);
    ASSERT_TRUE(w->MultiSelect());
    ASSERT_EQ(w->SelectedRows(), (QList<int>{1}));
    const int one = w->filteredList[0]->book, oneDay = w->filteredList[0]->bday;
    server->clearRequests();
    w->CloseSelected();
    EXPECT_EQ(CompletesSent(), (QList<int>{one}));
    // The window follows the job list handler as each push is handled.
    ASSERT_TRUE(WaitFor([&] {
        return Listed(JobListHandler->_completedJobList, one, oneDay) && !Listed(JobListHandler->_activeJobList, one, oneDay);
    }));
    EXPECT_FALSE(Shown(w).contains(one));

    // Three rows; when the server takes the first completion it deletes the
    // middle job and pushes its removal while the others are still to come.
    ASSERT_GE(w->filteredList.size(), 3);
    Click(w, 1, Qt::ControlModifier);
    Click(w, 3, Qt::ShiftModifier);
    ASSERT_EQ(w->SelectedRows(), (QList<int>{1, 2, 3}));
    QList<QPair<int, int>> jobs;
    for (int i = 0; i < 3; ++i)
        jobs << qMakePair(w->filteredList[i]->book, w->filteredList[i]->bday);
    const int gone = jobs[1].first, goneDay = jobs[1].second;
    ASSERT_TRUE(server->control(QStringLiteral("<deletejob book=\"%1\" bday=\"%2\" onmodule=\"despatch\" onelement=\"job\" "
                                               "oncommand=\"complete\"/>")
                                    .arg(gone)
                                    .arg(goneDay)));
    server->clearRequests();
    w->CloseSelected();
    // Bottom-up from the copies: the deleted job's request is refused by the server.
    EXPECT_EQ(CompletesSent(), (QList<int>{jobs[2].first, gone, jobs[0].first}));
    ASSERT_TRUE(WaitFor([&] {
        for (const auto &job : jobs)
            if (Listed(JobListHandler->_activeJobList, job.first, job.second))
                return false;
        return Listed(JobListHandler->_completedJobList, jobs[0].first, jobs[0].second)
            && Listed(JobListHandler->_completedJobList, jobs[2].first, jobs[2].second);
    }));
    EXPECT_FALSE(Listed(JobListHandler->_completedJobList, gone, goneDay)) << "the deleted job is not brought back";
    EXPECT_TRUE(server->query(QStringLiteral("SELECT book FROM bookings WHERE book=%1 AND bday=%2").arg(gone).arg(goneDay)).isEmpty());
    for (const auto &job : jobs) {
        EXPECT_FALSE(Shown(w).contains(job.first)) << job.first;
        for (const auto &r : w->finishedJobs)
            EXPECT_FALSE(r->book == job.first && r->bday == job.second) << job.first;
    }
    EXPECT_EQ(w->resultCount->text(), QString::number(w->filteredList.size()));
}

// A completion the server does not do is said, once per action: "Close Job"
// names its job, the menu's Close lists every job not closed. A job not
// closed keeps its row and stays active on the server; the others close.
TEST_F(PricingSummaryWindowTest, ClosesNotDoneAreSaidAndTheirRowsStay)
{
    TFPricingSummaryPardo2 *w = Open();
    ASSERT_TRUE(w);
    ASSERT_NO_FATAL_FAILURE(SeedDemoJobsAwaitingClose(w));
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Yes;
    // "Close Job" of the opened row, refused in two forms.
    ASSERT_GE(w->filteredList.size(), 4);
    const int book = w->filteredList[0]->book, bday = w->filteredList[0]->bday;
    ASSERT_NO_FATAL_FAILURE(OpenRowOf(w, book));
    struct Form { const char *refusal, *reason; };
    const Form forms[] = {{"status=\"LOCKED\" reason=\"Job is being priced\"", "Job is being priced"},
                          {"form=\"nostatus\" reason=\"Job is being priced\"", "Job is being priced"}};
    for (const Form &f : forms) {
        SCOPED_TRACE(f.refusal);
        answers.clear();
        server->clearRequests();
        ASSERT_TRUE(server->control(QStringLiteral("<refuse module=\"despatch\" element=\"job\" command=\"complete\" %1/>")
                                        .arg(QLatin1String(f.refusal))));
        QTest::mouseClick(w->btncloseJob, Qt::LeftButton);
        EXPECT_EQ(CompletesSent(), (QList<int>{book}));
        EXPECT_EQ(answers.texts(),
                  QStringList{QStringLiteral("Job %1 was not closed.\r\n%2").arg(book).arg(QLatin1String(f.reason))});
        QTest::qWait(100);
        EXPECT_TRUE(Shown(w).contains(book));
        EXPECT_TRUE(Listed(JobListHandler->_activeJobList, book, bday));
        EXPECT_FALSE(Listed(JobListHandler->_completedJobList, book, bday));
    }
    // Close of three rows, the second refused: one message names it; the
    // other two close, it stays.
    Click(w, 1, Qt::ControlModifier);
    Click(w, 3, Qt::ShiftModifier);
    ASSERT_EQ(w->SelectedRows(), (QList<int>{1, 2, 3}));
    QList<QPair<int, int>> jobs;
    for (int i = 0; i < 3; ++i)
        jobs << qMakePair(w->filteredList[i]->book, w->filteredList[i]->bday);
    answers.clear();
    server->clearRequests();
    ASSERT_TRUE(server->control(
        QStringLiteral("<refuse module=\"despatch\" element=\"job\" command=\"complete\" nth=\"2\" form=\"nosection\"/>")));
    w->CloseSelected();
    // Bottom-up: the second sent is the middle row.
    EXPECT_EQ(CompletesSent(), (QList<int>{jobs[2].first, jobs[1].first, jobs[0].first}));
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("These jobs were not closed: %1\r\n"
                                                          "the server's reply has no \"job\" section")
                                               .arg(jobs[1].first)});
    // A closed job joins the completed list and leaves the active one in
    // pushes of their own, which may come in either order.
    ASSERT_TRUE(WaitFor([&] {
        for (int i : {0, 2})
            if (!Listed(JobListHandler->_completedJobList, jobs[i].first, jobs[i].second)
                || Listed(JobListHandler->_activeJobList, jobs[i].first, jobs[i].second))
                return false;
        return true;
    }));
    EXPECT_TRUE(Listed(JobListHandler->_activeJobList, jobs[1].first, jobs[1].second));
    EXPECT_TRUE(Shown(w).contains(jobs[1].first));
    EXPECT_FALSE(Shown(w).contains(jobs[0].first));
    EXPECT_FALSE(Shown(w).contains(jobs[2].first));
}

// "Quick Split Job" from the opened row's details: the program's dialog loads
// that job from the server with its driver listed first.
TEST_F(PricingSummaryWindowTest, QuickSplitOfTheOpenedRow)
{
    RegisterDriverModsScreen();
    TFPricingSummaryPardo2 *w = Open();
    ASSERT_TRUE(w);
    SeedDemoJobsAwaitingClose(w);
    OpenRowOf(w, 1900);
    ASSERT_GT(w->OpenedJob()->drno, 0);
    const int driver = w->OpenedJob()->drno;
    ASSERT_TRUE(DriverListHandler->GetDriverDetails(driver));
    EXPECT_EQ(w->quickSplitBtn->toolTip(), QStringLiteral("Quick Split Job"));
    server->clearRequests();
    bool shown = false;
    DialogRun<TFDriverQuickSplit> run([&](TFDriverQuickSplit &d) {
        shown = true;
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Quick Split Job"));
        EXPECT_EQ(d.JobNumber->text(), QStringLiteral("1900"));
        ASSERT_TRUE(d.QivJob);
        EXPECT_EQ(d.QivJob->book, 1900);
        ASSERT_GE(d.ListView1->topLevelItemCount(), 1);
        EXPECT_EQ(d.originalDriver, driver);
        EXPECT_EQ(d.ListView1->topLevelItem(0)->text(0), DriverListHandler->GetDriverDetails(driver)->GetDriverDisplayNumber());
        ExpectReadable(&d, QStringLiteral("pricing-quick-split"));
        QTest::mouseClick(d.CancelButton, Qt::LeftButton);
    });
    QTest::mouseClick(w->quickSplitBtn, Qt::LeftButton);
    EXPECT_TRUE(shown);
    EXPECT_EQ(Requests(QStringLiteral("booking"), QStringLiteral("book=\"1900\"")), 1);
    EXPECT_EQ(Requests(QStringLiteral("despatch"), QStringLiteral("savequicksplit")), 0);
    EXPECT_TRUE(w->quickSplitBtn->isEnabled());
    ExpectReadable(w, QStringLiteral("pricing-open-row"));
}

TEST_F(PricingSummaryWindowTest, ClosedViewReadsTheRangeAndReappliesCleanly)
{
    ASSERT_TRUE(server->control(QStringLiteral("<generatedockets count=\"1200\" days=\"20\" seed=\"3\" blink=\"5\" "
                                               "invoiced=\"30\" paid=\"30\"/>")));
    TFPricingSummaryPardo2 *w = Open();
    ASSERT_TRUE(w);
    w->psJobStatus->setCurrentIndex(1);
    EXPECT_EQ(w->fromdate->date(), QDate::currentDate()) << "blank pickers read today";
    EXPECT_FALSE(TFPricingSummaryPardo2::DateBlank(w->fromdate));
    ASSERT_TRUE(WaitFor([&] { return !w->ReadRunning(); }, 30000));
    // Re-applying mid-read: the old readers stop, none of their rows stays.
    // The first read's first page is held at the server for three seconds,
    // so the read is under way when Apply comes again, however quickly or
    // slowly the machine reads.
    w->fromdate->setDate(QDate::currentDate().addDays(-20));
    w->toDate->setDate(QDate::currentDate().addDays(-1));
    const qsizetype pages = server->requests(QStringLiteral("qivpisam")).size();
    ASSERT_TRUE(server->control(QStringLiteral("<late module=\"qivpisam\" seconds=\"3\"/>")));
    QTest::mouseClick(w->ApplyFilters, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return server->requests(QStringLiteral("qivpisam")).size() > pages; }));
    EXPECT_TRUE(w->ReadRunning());
    QTest::mouseClick(w->ApplyFilters, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !w->ReadRunning(); }, 30000));
    const int expected = DocketsBetween(20);
    EXPECT_EQ(w->filteredList.size(), expected);
    QList<QPair<int, int>> keys;
    for (const TListJob *r : w->filteredList)
        keys << qMakePair(r->book, r->bday);
    const QSet<QPair<int, int>> unique(keys.begin(), keys.end());
    EXPECT_EQ(unique.size(), expected) << "each docket once";
    EXPECT_EQ(w->resultCount->text(), QString::number(expected));

    // Details of a closed row: invoiced/paid marks and locked buttons.
    int paidRow = -1;
    for (int i = 0; i < w->filteredList.size() && paidRow < 0; ++i)
        if (w->filteredList[i]->invoiced && w->filteredList[i]->paid)
            paidRow = i + 1;
    ASSERT_GT(paidRow, 0);
    w->ps_grid->scrollTo(w->model->index(paidRow - 1, 0), QAbstractItemView::PositionAtTop);
    Click(w, paidRow);
    ASSERT_TRUE(WaitFor([&] { return w->rowDetails->isVisible(); }));
    EXPECT_EQ(w->invoicedpaidlbl->text(), QStringLiteral("*** INVOICED AND PAID ***"));
    EXPECT_FALSE(w->btneditjob->isEnabled());
    EXPECT_FALSE(w->editTimeBtn->isEnabled());
    EXPECT_FALSE(w->btncloseJob->isVisible());
    ExpectReadable(w, QStringLiteral("pricing-closed"));
    SaveGrab(w, QStringLiteral("pricing-closed-read"));
}

// The shown list is built as the last reader ends, not at the next tick of
// the watcher that polls for the readers' end: with its tick an hour away
// the read still ends, every docket shown.
TEST_F(PricingSummaryWindowTest, TheClosedListIsBuiltAsTheLastReaderEnds)
{
    ASSERT_TRUE(server->control(QStringLiteral("<generatedockets count=\"900\" days=\"20\" seed=\"6\"/>")));
    TFPricingSummaryPardo2 *w = Open();
    ASSERT_TRUE(w);
    w->closedJobsThreadManager->setInterval(3600 * 1000);
    w->psJobStatus->setCurrentIndex(1);
    ASSERT_TRUE(WaitFor([&] { return !w->ReadRunning(); }, 30000)) << "today's read";
    w->fromdate->setDate(QDate::currentDate().addDays(-20));
    w->toDate->setDate(QDate::currentDate().addDays(-1));
    QTest::mouseClick(w->ApplyFilters, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !w->ReadRunning(); }, 30000));
    EXPECT_EQ(w->filteredList.size(), DocketsBetween(20));
    EXPECT_EQ(w->model->rowCount(), DocketsBetween(20));
    EXPECT_EQ(w->resultCount->text(), QString::number(DocketsBetween(20)));
}

// A page not read (without its section, refused) warns once the read ends,
// with why; a page of another status is the end of its span, not a loss.
TEST_F(PricingSummaryWindowTest, AFailedPageWarnsOnceTheReadEnds)
{
    ASSERT_TRUE(server->control(QStringLiteral("<generatedockets count=\"300\" days=\"6\" seed=\"4\"/>")));
    TFPricingSummaryPardo2 *w = Open();
    ASSERT_TRUE(w);
    w->psJobStatus->setCurrentIndex(1);
    ASSERT_TRUE(WaitFor([&] { return !w->ReadRunning(); }, 30000));
    const QString unread = QStringLiteral("Some days could not be read from the server; the list is incomplete.\r\n");
    const struct {
        const char *control;
        QStringList said;
    } cases[] = {
        {"<docketpage nosection=\"1\"/>", {unread + QStringLiteral("the server's reply has no \"docket\" section")}},
        {"<docketpage fail=\"1\"/>", {unread + QStringLiteral("the server answered \"ERROR\"")}},
        {"<refuse module=\"qivpisam\" element=\"docket\" status=\"Not found\"/>", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.control);
        ScriptedMessageAnswerer answers;
        ASSERT_TRUE(server->control(QString::fromLatin1(c.control)));
        ReadClosed(w, 6);
        EXPECT_EQ(answers.texts(), c.said);
        EXPECT_LT(w->filteredList.size(), DocketsBetween(6));
    }
    // Read whole, the range ends without a warning.
    ScriptedMessageAnswerer answers;
    ReadClosed(w, 6);
    EXPECT_TRUE(answers.texts().isEmpty());
    EXPECT_EQ(w->filteredList.size(), DocketsBetween(6));
}

TEST_F(PricingSummaryWindowTest, ReloadingAClosedJobFindsItsRowAgainOrReportsTheProblem)
{
    ASSERT_TRUE(server->control(QStringLiteral("<generatedockets count=\"30\" days=\"3\" seed=\"9\"/>")));
    TFPricingSummaryPardo2 *w = Open();
    ASSERT_TRUE(w);
    ReadClosed(w, 3);
    ASSERT_FALSE(w->filteredList.isEmpty());
    Click(w, 1);
    ASSERT_TRUE(WaitFor([&] { return w->rowDetails->isVisible(); }));
    const int book = w->OpenedJob()->book, bday = w->OpenedJob()->bday;
    // The server's docket changes; the reload takes the new values.
    server->query(QStringLiteral("UPDATE dockets SET xml = replace(xml, 'wtpu=\"', 'wtpu=\"9') WHERE doc=%1").arg(book));
    const int oldWait = w->OpenedJob()->wtpu;
    w->reloadClosedJob(book, bday);
    ASSERT_TRUE(w->OpenedJob());
    EXPECT_EQ(w->OpenedJob()->book, book);
    EXPECT_NE(w->OpenedJob()->wtpu, oldWait);
    EXPECT_TRUE(w->rowDetails->isVisible());
    const QString day = QDate(1900 + bday / 10000, bday / 100 % 100, bday % 100).toString(QStringLiteral("ddMMyyyy"));
    EXPECT_TRUE(server->requests(QStringLiteral("qivpisam")).last().text.contains(
        QStringLiteral("<d_fromdate value=\"%1\"/>").arg(day)));

    // E1 busy link, E3 a refused page: each reloads the whole view.
    struct Case { std::function<void()> arrange; const char *message; } cases[] = {
        {[&] { w->FPSjobsQivP->busy = true; }, "(E1) Problem reloading closed job, screen will be refreshed"},
        {[&] { ASSERT_TRUE(server->control(QStringLiteral("<docketpage fail=\"1\"/>"))); },
         "(E3) Problem reloading closed job, screen will be refreshed"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(WaitFor([&] { return !w->ReadRunning(); }, 30000));
        ScriptedMessageAnswerer answers;
        c.arrange();
        w->reloadClosedJob(book, bday);
        w->FPSjobsQivP->busy = false;
        ASSERT_GE(answers.count(), 1);
        EXPECT_EQ(answers.messages().first().text, QLatin1String(c.message));
        EXPECT_EQ(answers.messages().first().kind, MsgKind::Error);
        EXPECT_TRUE(w->ReadRunning() || w->filteredList.size() > 0) << "the view reads again";
    }
    ASSERT_TRUE(WaitFor([&] { return !w->ReadRunning(); }, 30000));
}

TEST_F(PricingSummaryWindowTest, UploadsGoWithTheirTypeAndRefusalsAreShown)
{
    TFPricingSummaryPardo2 *w = Open();
    ASSERT_TRUE(w);
    Click(w, 1);
    ASSERT_TRUE(WaitFor([&] { return w->rowDetails->isVisible(); }));
    const int book = w->OpenedJob()->book;
    QTemporaryDir dir;
    auto file = [&](const QString &name, qint64 size) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.resize(size);
        return f.fileName();
    };
    struct Case { QString name; qint64 size; int type; const char *flag; const char *message; } cases[] = {
        {QStringLiteral("scan.JPG"), 1000, 8, "photo=\"true\"", "File uploaded successfully"},
        {QStringLiteral("doc.pdf"), 5000000, 9, "pdf=\"true\"", "File uploaded successfully"},
        {QStringLiteral("pic.gif"), 10, 7, nullptr, "File uploaded successfully"},
        {QStringLiteral("big.pdf"), 5000001, 0, nullptr,
         "Maximum file size is 5 meg,\r\rPlease scale the image smaller to be below this limit"},
        {QStringLiteral("pic.png"), 10, 0, nullptr, "You must select either a JPG, PDF or a GIF file"},
    };
    for (const Case &c : cases) {
        server->clearRequests();
        ScriptedFileAnswerer files{file(c.name, c.size)};
        ScriptedMessageAnswerer answers;
        QTest::mouseClick(w->uploadbtn, Qt::LeftButton);
        EXPECT_EQ(answers.texts(), (QStringList{QLatin1String(c.message)})) << c.name.toStdString();
        const auto sent = server->requests(QStringLiteral("addsig"));
        EXPECT_EQ(sent.size(), c.type ? 1 : 0) << c.name.toStdString();
        if (!sent.isEmpty()) {
            EXPECT_EQ(sent[0].contentType, c.type);
            EXPECT_TRUE(sent[0].text.contains(QStringLiteral("<sig remoteId=\"%1\"").arg(book)));
            EXPECT_TRUE(sent[0].text.contains(QStringLiteral("stop=\"1\" realstopno=\"-1\" name=\"\" filename=\"%1\"").arg(c.name)));
            if (c.flag)
                EXPECT_TRUE(sent[0].text.contains(QLatin1String(c.flag)));
            else
                EXPECT_FALSE(sent[0].text.contains(QStringLiteral("=\"true\"")));
        }
        EXPECT_TRUE(w->uploadbtn->isEnabled());
    }
    // A refusal by the server is no success.
    ASSERT_TRUE(server->control(QStringLiteral("<refuse module=\"addsig\" element=\"sig\" reason=\"No such job\"/>")));
    ScriptedFileAnswerer files{file(QStringLiteral("again.jpg"), 100)};
    ScriptedMessageAnswerer answers;
    QTest::mouseClick(w->uploadbtn, Qt::LeftButton);
    ASSERT_EQ(answers.count(), 1);
    EXPECT_TRUE(answers.last().text.startsWith(QStringLiteral("Failed to send file\r")));
}

TEST_F(PricingSummaryWindowTest, LayoutIsKeptPerUser)
{
    {
        TFPricingSummaryPardo2 *w = Open();
        ASSERT_TRUE(w);
        EXPECT_EQ(w->size(), QSize(1300, 900)) << "defaults without stored values";
        // Uncheck every column but two, then one: the last one cannot be unchecked.
        for (int i = 2; i < w->columnManager->count(); ++i)
            w->columnManager->item(i)->setCheckState(Qt::Unchecked);
        EXPECT_EQ(w->gridColumns, (QStringList{QStringLiteral("Job"), QStringLiteral("Booked Date")}));
        w->columnManager->item(1)->setCheckState(Qt::Unchecked);
        EXPECT_FALSE(w->columnManager->item(0)->flags() & Qt::ItemIsEnabled);
        w->columnManager->item(19)->setCheckState(Qt::Checked);
        EXPECT_TRUE(w->columnManager->item(0)->flags() & Qt::ItemIsEnabled);
        w->ps_grid->setColumnWidth(1, 133);
        w->resize(1500, 950);
        w->close();
    }
    FreePricingSummary();
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(TFPricingSummaryPardo2::RegistryKey(), false));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("colMargin %width")), 133);
    EXPECT_FALSE(reg.ReadBool(QStringLiteral("col1Active"), true));
    {
        TFPricingSummaryPardo2 *w = Open();
        ASSERT_TRUE(w);
        EXPECT_EQ(w->gridColumns, (QStringList{QStringLiteral("Job"), QStringLiteral("Margin %")}));
        EXPECT_EQ(w->ps_grid->columnWidth(1), 133);
        EXPECT_EQ(w->size(), QSize(1500, 950));
    }
    FreePricingSummary();
    // Without "col0Active" the column choice is not read; without kind 0's width no width is.
    reg.DeleteValue(QStringLiteral("col0Active"));
    reg.DeleteValue(QStringLiteral("colJobwidth"));
    TFPricingSummaryPardo2 *w = Open();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->gridColumns.size(), 20);
    EXPECT_EQ(w->ps_grid->columnWidth(19), 80);
}

// Opening the window reads its layout and writes nothing: neither the
// window's key nor any value is made, and the settings files keep their
// bytes, whether a layout is stored or not.
TEST_F(PricingSummaryWindowTest, OpeningWritesNoSettings)
{
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "a layout stored" : "no layout stored");
        TempRegistry registry;
        {
            TRegistry reg;
            ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Calvane\\Despatch\\Other"), true));
            ASSERT_TRUE(reg.WriteInteger(QStringLiteral("kept"), 1));
            if (stored) {
                ASSERT_TRUE(reg.OpenKey(TFPricingSummaryPardo2::RegistryKey(), true));
                ASSERT_TRUE(reg.WriteInteger(QStringLiteral("FPricingSummaryPardo2Width"), 1500));
            }
        }
        const TSettingsFiles before;
        TFPricingSummaryPardo2 *w = Open();
        ASSERT_TRUE(w);
        EXPECT_EQ(w->width(), stored ? 1500 : 1300);
        QCoreApplication::processEvents();
        EXPECT_EQ(TRegistry().KeyExists(TFPricingSummaryPardo2::RegistryKey()), stored);
        EXPECT_EQ(before.Changed(), "");
        FreePricingSummary();
    }
}

TEST_F(PricingSummaryWindowTest, AScannedPageIsUploadedAsAPhotoAndDeleted)
{
    SaneTestConfig sane;
    TFPricingSummaryPardo2 *w = Open();
    ASSERT_TRUE(w);
    Click(w, 1);
    ASSERT_TRUE(WaitFor([&] { return w->rowDetails->isVisible(); }));
    // The window looks for scanners on a worker thread as it opens.
    ASSERT_TRUE(WaitFor([&] { return w->ScannersKnown(); }, 30000));
    if (!w->scanbtn->isEnabled())
        GTEST_SKIP() << "SANE's test backend is not installed";
    server->clearRequests();
    const QStringList before = QDir::temp().entryList({QStringLiteral("despatch-scan-*")});
    ScriptedMessageAnswerer answers;
    QTest::mouseClick(w->scanbtn, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return w->uploadbtn->isEnabled(); }, 30000));
    const auto sent = server->requests(QStringLiteral("addsig"));
    ASSERT_EQ(sent.size(), 1) << answers.texts().join('|').toStdString();
    EXPECT_EQ(sent[0].contentType, 8);
    EXPECT_TRUE(sent[0].text.contains(QStringLiteral("photo=\"true\"")));
    EXPECT_TRUE(answers.texts().isEmpty()) << "a scan shows no success message";
    EXPECT_EQ(QDir::temp().entryList({QStringLiteral("despatch-scan-*")}), before) << "the page's file is deleted";
}

} // namespace

// Set times from the details panel of an Open row: the dialog's save reaches
// the server, and the row shows the new finish once the server pushes the
// job again.
TEST_F(PricingSummaryWindowTest, SetTimeSavedFromTheDetailsShowsTheServersNewFinish)
{
    RegisterSetTime();
    TFPricingSummaryPardo2 *w = Open();
    ASSERT_TRUE(w);
    // A job whose rate its customer offers: the dialog opens with the focus
    // in line 1's rate code, and leaving a code the customer lacks (the
    // demo's generated jobs may carry one) rightly stops on "Failed to find
    // this rate." whenever that first focus lands before the test's own.
    const auto offersItsRates = [](const TListJob &r) {
        const std::unique_ptr<TCustomer> customer = GetCustomer(r.client.str());
        return TCustomer::GetRate(customer.get(), r.rate.str()) != nullptr;
    };
    int book = 0, bday = 0;
    for (const TListJob *r : w->filteredList)
        if (r->stops.size() == 2 && book == 0 && offersItsRates(*r)) {
            book = r->book;
            bday = r->bday;
        }
    ASSERT_GT(book, 0) << "a two-stop job awaiting close whose rates its customer offers";
    ASSERT_NO_FATAL_FAILURE(OpenRowOf(w, book));
    const int finish = ColumnOf(w, "Finish");
    auto shownFinish = [&] {
        const int at = int(Shown(w).indexOf(book));
        return at < 0 ? QString() : w->model->index(at, finish).data().toString();
    };
    ASSERT_NE(shownFinish(), QStringLiteral("23:47"));
    ScriptedMessageAnswerer answers;
    DialogRun<SetTimeDialog> run([&](SetTimeDialog &d) {
        TypeAndLeave(d.edit(1, SetTime::FTo), QStringLiteral("2347"));
        EXPECT_EQ(d.edit(1, SetTime::FTo)->text(), QStringLiteral("23:47"));
        WaitForPrices(d);
        QPointer<SetTimeDialog> guard(&d);
        QTest::mouseClick(d.okButton(), Qt::LeftButton);
        EXPECT_TRUE(WaitFor([&] { return !guard || !guard->isVisible(); }));
    });
    server->clearRequests();
    QTest::mouseClick(w->editTimeBtn, Qt::LeftButton);
    EXPECT_FALSE(LastRequestHolding(*server, QStringLiteral("despatch"), QStringLiteral("command=\"update\"")).isEmpty());
    ASSERT_TRUE(WaitFor([&] { return shownFinish() == QStringLiteral("23:47"); })) << shownFinish().toStdString();
    for (const auto &r : JobListHandler->_activeJobList)
        if (r->book == book && r->bday == bday) {
            ASSERT_FALSE(r->stops.empty());
            EXPECT_EQ(ToQTime(r->stops.back()->time_ld).toString(QStringLiteral("hh:mm")), QStringLiteral("23:47"));
        }
    EXPECT_TRUE(answers.texts().filter(QStringLiteral("Error")).isEmpty()) << answers.texts().join('|').toStdString();
    ExpectReadable(w, QStringLiteral("pricing-open-after-set-time"));
}

// The cells of a list whose text needs more room than their column gives
// it, as "row, heading: text".
static QStringList CutListCells(const QTreeWidget *list)
{
    QStringList cut;
    const int margin = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    for (int r = 0; r < list->topLevelItemCount(); ++r) {
        const QTreeWidgetItem *item = list->topLevelItem(r);
        for (int c = 0; c < list->columnCount() - 1; ++c)   // the last column runs to the list's edge
            if (!item->text(c).isEmpty() &&
                QFontMetrics(item->font(c)).horizontalAdvance(item->text(c)) + margin > list->columnWidth(c))
                cut << QStringLiteral("%1, %2: %3").arg(r).arg(list->headerItem()->text(c), item->text(c));
    }
    return cut;
}

// The demo workstation opens the summary with the widths it has stored:
// every row's job number, dates and customer name are whole, in the bold
// the customer's name and the opened row are drawn in, in both themes; the
// opened row's notes show their times whole.
TEST_F(PricingSummaryWindowTest, TheDemoWorkstationsStoredWidthsShowTheCustomerNames)
{
    TempRegistry registry;
    const QList<QPair<QString, int>> widths = DemoSeedValues(QStringLiteral("FPricingSummaryPardo2"), QStringLiteral("col"));
    ASSERT_FALSE(widths.isEmpty());
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(TFPricingSummaryPardo2::RegistryKey(), true));
        for (const auto &[name, width] : widths)
            reg.WriteInteger(QStringLiteral("col") + name, width);
    }
    TFPricingSummaryPardo2 *w = Open();
    ASSERT_TRUE(w);
    ASSERT_NO_FATAL_FAILURE(SeedDemoJobsAwaitingClose(w));
    ASSERT_GE(w->model->rowCount(), 3);
    const int name = ColumnOf(w, "Customer Name");
    ASSERT_GE(name, 0);
    QStringList names;
    for (int r = 0; r < w->model->rowCount(); ++r)
        names << w->model->index(r, name).data().toString();
    // The demo's longest customer name, as a row holds it (20 characters).
    ASSERT_TRUE(names.contains(QStringLiteral("Acme Engineering Pty"))) << names.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(w->model->index(0, name).data(Qt::FontRole).value<QFont>().bold()) << "the name is measured as drawn";
    // Every column the demo stores a width for, with the Acme row opened
    // (its cells all bold).
    QList<int> seeded;
    for (const auto &[value, width] : widths) {
        const int c = int(w->gridColumns.indexOf(value.chopped(int(qstrlen("Width")))));
        ASSERT_GE(c, 0) << value.toStdString();
        seeded << c;
    }
    ASSERT_NO_FATAL_FAILURE(OpenRowOf(w, 1900));
    ASSERT_EQ(w->model->index(w->ps_grid->currentIndex().row(), name).data().toString(),
              QStringLiteral("Acme Engineering Pty"));
    ASSERT_TRUE(WaitFor([&] { return w->notesList->topLevelItemCount() > 0; })) << "the demo's job 1900 carries a note";
    const int inForce = CurrentTheme;
    for (const int theme : {1, 0}) {
        UseThemeEverywhere(theme);
        SCOPED_TRACE(theme);
        for (const int c : seeded) {
            const QStringList cut = CutCells(w->ps_grid, c);
            EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("; ")).toStdString();
        }
        const QStringList cutNotes = CutListCells(w->notesList);
        EXPECT_TRUE(cutNotes.isEmpty()) << cutNotes.join(QStringLiteral("; ")).toStdString();
    }
    UseThemeEverywhere(inForce);
}
