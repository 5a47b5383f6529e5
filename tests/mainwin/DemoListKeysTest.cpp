// The keys of the job lists, docked and in windows of their own, as the
// server hears them: one key is one action, on the page's job, whether the
// box or dialog the action asks is answered with Return or with the mouse;
// and a driver number typed in a list, mended with Backspace, pre-allocates
// the page's job with Enter.
#include "DemoChosenRowFixture.h"

#include "frames/joblist/JobCompletion.h"

#include <tuple>

#include <gtest/gtest.h>

namespace {

// The key pressed on the job the despatcher chose.
enum class TListKey { F5, F3 };

// The despatcher clicks a row of a list, presses Down (the page shows the
// next job) and then F5 on that picked-up job (the de-allocation asks
// whether he is sure) or F3 (the completion asks the proof of delivery in a
// dialog), and answers with Return or with the mouse: exactly one request,
// naming the page's job (the chosen row's in the driver details window,
// which has no page). A Return pressed in the box and released over the
// list is no second key for the list.
using TOneKeyCase = std::tuple<TWalkedList, TListKey, TAnswer>;
class DemoOneKeyTest : public DemoWalkTest, public ::testing::WithParamInterface<TOneKeyCase>
{
};

TEST_P(DemoOneKeyTest, OneKeyIsOneRequestOnThePagesJob)
{
    const TWalkedList list = std::get<0>(GetParam());
    const TListKey key = std::get<1>(GetParam());
    const TAnswer how = std::get<2>(GetParam());
    TFrameAllocated::lastF3Book = 0;
    TWalk w;
    ASSERT_NO_FATAL_FAILURE(Prepare(list, w));
    // A row whose next row is a job the key acts on. F5 asks its question
    // for a job picked up only: with none such below another job, the job
    // below one is picked up first (on the server, its row pushed again).
    auto acted = [&](const TListJob &j) { return w.fit(j) && (key != TListKey::F5 || j.time_p > 0); };
    int row = RowAbove(w, acted);
    if (row == 0 && key == TListKey::F5) {
        const int under = RowAbove(w, w.fit);
        ASSERT_GT(under, 0) << "no two jobs in a row: " << RowsText(w);
        const TJobKey job = w.rows()[size_t(under)].Key();
        auto copy = CopyOf(*w.rows()[size_t(under)].JobOf());
        QString why;
        ASSERT_TRUE(DCPickup(copy.get(), 0, &why)) << why.toStdString();
        ASSERT_TRUE(WaitFor([&] {
            const TListJob *j = ActiveJobOf(job.book);
            return j && j->time_p > 0;
        }));
        Settle();
        row = RowAbove(w, acted);
    }
    ASSERT_GT(row, 0) << "no job the key acts on below another: " << RowsText(w);
    const TJobKey next = w.rows()[size_t(row)].Key();
    ClickRow(w.grid, row);
    QTest::keyClick(w.grid, Qt::Key_Down);
    Settle();
    ASSERT_EQ(Text(ChosenOf(w)), Text(next));
    if (w.page) {
        ASSERT_EQ(Text(PageJob()), Text(next));
    }

    TBoxesAnswered answered(how);
    ScreenServices.onGetPodDetails = [&answered](TListJob *, int, TDateTime &t, QString &name) {
        answered.Dialog();
        t = ServerNow();
        name = QStringLiteral("A RECEIVER");
        return true;
    };
    server->clearRequests();
    const QString command = key == TListKey::F5 ? QStringLiteral("command=\"deallocate\"")
                                                : QStringLiteral("command=\"complete\"");
    QTest::keyClick(w.grid, key == TListKey::F5 ? Qt::Key_F5 : Qt::Key_F3);
    Settle();
    EXPECT_EQ(answered.asked, 1) << "the action asked nothing, or asked again";
    const QList<TestServer::Logged> sent = LoggedHolding(*server, QStringLiteral("despatch"), command);
    ASSERT_EQ(sent.size(), 1) << "one key, " << sent.size() << " requests"
                              << (sent.size() > 1 ? ", the second on job " + std::to_string(BookOf(sent[1])) : "");
    EXPECT_EQ(BookOf(sent.front()), next.book) << "the key acted on another job than the page's";
}

std::string OneKeyName(const ::testing::TestParamInfo<TOneKeyCase> &i)
{
    const auto [list, key, how] = i.param;
    return WalkedListName(::testing::TestParamInfo<TWalkedList>(list, i.index)) + (key == TListKey::F5 ? "_F5" : "_F3")
        + (how == TAnswer::Return ? "_Return" : "_Mouse");
}

INSTANTIATE_TEST_SUITE_P(AllocatedLists, DemoOneKeyTest,
                         ::testing::Combine(::testing::Values(TWalkedList::Allocated, TWalkedList::AllocatedWindow,
                                                              TWalkedList::AllAllocated, TWalkedList::DriverDetails),
                                            ::testing::Values(TListKey::F5, TListKey::F3),
                                            ::testing::Values(TAnswer::Return, TAnswer::Mouse)),
                         &OneKeyName);

// The despatcher chooses a job of a list that takes a driver's number, types
// the number with a wrong last digit, takes it back with Backspace and
// presses Enter: the job the page shows is pre-allocated to that driver, in
// one request. The unallocated list and the drop box, docked and in windows
// of their own.
class DemoTypedDriverTest : public DemoWalkedListTest
{
};

TEST_P(DemoTypedDriverTest, BackspaceAndEnterPreallocateThePagesJob)
{
    const TWalkedList list = GetParam();
    TWalk w;
    ASSERT_NO_FATAL_FAILURE(Prepare(list, w));
    const bool box = DockedKin(list) == TWalkedList::DropBox;
    std::function<QString()> typed;
    if (auto *u = qobject_cast<TFrameUnallocated *>(w.frame))
        typed = [u] { return u->DriverNumberEntry->text(); };
    else if (auto *b = qobject_cast<TframeDropBox *>(w.frame))
        typed = [b] { return b->TypedNumber(); };
    ASSERT_TRUE(typed);
    // A job no driver has yet, and a driver the allocation rules let through.
    int row = 0;
    for (size_t i = 0; i < w.rows().size() && !row; ++i)
        if (const TListJob *j = w.rows()[i].group ? nullptr : w.rows()[i].JobOf();
            j && w.fit(*j) && (box ? j->drno2 <= 0 : j->drno <= 0))
            row = int(i) + 1;
    ASSERT_GT(row, 0);
    const std::vector<int> drivers = BusyDrivers();
    ASSERT_FALSE(drivers.empty());
    const TdriverDetails *d = DriverListHandler->GetDriverDetails(drivers.front());
    ASSERT_TRUE(d);
    const QString number = d->despno.str().trimmed();
    ASSERT_FALSE(number.isEmpty());
    ASSERT_EQ(DriverListHandler->GetDriverNumber(number), d->drNumber);
    ClickRow(w.grid, row);
    const TJobKey job = w.rows()[size_t(row - 1)].Key();
    ASSERT_EQ(Text(ChosenOf(w)), Text(job));
    ASSERT_EQ(Text(PageJob()), Text(job));

    const QChar wrong = number.endsWith(QLatin1Char('9')) ? QLatin1Char('8') : QLatin1Char('9');
    QTest::keyClicks(w.grid, number + wrong);
    EXPECT_EQ(typed(), number + wrong) << "the digits did not go to the number";
    QTest::keyClick(w.grid, Qt::Key_Backspace);
    EXPECT_EQ(typed(), number) << "Backspace took back no digit";
    EXPECT_EQ(Text(ChosenOf(w)), Text(job)) << "a typed key chose another row";

    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Yes;
    server->clearRequests();
    QTest::keyClick(w.grid, Qt::Key_Return);
    Settle();
    const QString command =
        box ? QStringLiteral("command=\"boxpreallocate\"") : QStringLiteral("command=\"preallocate\"");
    const QList<TestServer::Logged> sent = LoggedHolding(*server, QStringLiteral("despatch"), command);
    ASSERT_EQ(sent.size(), 1) << "Enter sent " << sent.size() << " pre-allocations (boxes: "
                              << answers.texts().join(QStringLiteral(" | ")).toStdString() << ")";
    EXPECT_EQ(BookOf(sent.front()), job.book) << "another job than the page's";
    EXPECT_EQ(RequestAttr(sent.front().text, QStringLiteral("/qiv/job"), QStringLiteral("driver")).toInt(), d->drNumber);
    EXPECT_TRUE(typed().isEmpty()) << "the number stayed typed";
}

INSTANTIATE_TEST_SUITE_P(ListsTakingADriverNumber, DemoTypedDriverTest,
                         ::testing::Values(TWalkedList::Unallocated, TWalkedList::UnallocatedWindow,
                                           TWalkedList::DropBox, TWalkedList::HubWork),
                         &WalkedListName);

// A key pressed while a box over the list has the focus, the box then
// closed with the mouse, and let up over the list, is no key of the list's:
// F5 there de-allocates nothing and asks nothing. Pressed and let up over
// the list, the same F5 de-allocates the chosen job once. The windows that
// act on a key's release.
class DemoKeyFromABoxTest : public DemoWalkedListTest
{
};

TEST_P(DemoKeyFromABoxTest, AKeyPressedInABoxAndLetUpOverTheListIsNoKeyOfTheList)
{
    TWalk w;
    ASSERT_NO_FATAL_FAILURE(Prepare(GetParam(), w));
    const int row = RowAbove(w, w.fit);
    ASSERT_GT(row, 0) << RowsText(w);
    ClickRow(w.grid, row);
    const TJobKey job = ChosenOf(w);
    ASSERT_GT(job.book, 0);

    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Yes;
    server->clearRequests();
    MessageRequest r;
    r.kind = MsgKind::Information;
    r.text = QStringLiteral("A message for the despatcher");
    const std::unique_ptr<QMessageBox> box = MakeMessageBox(r);
    QWidget *under = QApplication::focusWidget();
    ASSERT_EQ(under, w.grid);
    box->show();
    box->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(box.get()));
    QTest::keyPress(box.get(), Qt::Key_F5);
    QTest::mouseClick(box->defaultButton(), Qt::LeftButton);
    ASSERT_FALSE(box->isVisible());
    under->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(under->window()));
    under->setFocus();
    QTest::keyRelease(under, Qt::Key_F5);
    Settle();
    EXPECT_EQ(answers.count(), 0) << answers.texts().join(u'|').toStdString();
    EXPECT_TRUE(LoggedHolding(*server, QStringLiteral("despatch"), QStringLiteral("command=\"deallocate\"")).isEmpty())
        << "a key let up over the list, pressed in a box, de-allocated";

    QTest::keyClick(w.grid, Qt::Key_F5);
    Settle();
    const QList<TestServer::Logged> sent =
        LoggedHolding(*server, QStringLiteral("despatch"), QStringLiteral("command=\"deallocate\""));
    ASSERT_EQ(sent.size(), 1) << "F5 over the list";
    EXPECT_EQ(BookOf(sent.front()), job.book);
}

INSTANTIATE_TEST_SUITE_P(ListsActingOnARelease, DemoKeyFromABoxTest,
                         ::testing::Values(TWalkedList::AllocatedWindow, TWalkedList::DriverDetails), &WalkedListName);

} // namespace
