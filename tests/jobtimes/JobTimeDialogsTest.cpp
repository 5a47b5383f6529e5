// The ready-time, advance-time, stop-time, ETD and completion-time dialogs,
// headless against the demo site: what they show, what they send (checked on
// the server and in the pushed lists) and what they hand back.
#include "DemoSeeds.h"
#include "DialogRun.h"
#include "LoggedRequests.h"

#include "commands/ScreenServices.h"
#include "core/GridLook.h"
#include "core/Themes.h"
#include "frames/joblist/JobListStyle.h"
#include "core/LoginValues.h"
#include "core/Preferences.h"
#include "core/XmlHelpers.h"
#include "model/TStop.h"
#include "platform/Beep.h"
#include "platform/Clock.h"
#include "screens/jobtimes/JobTimeRules.h"
#include "screens/jobtimes/TFModifyStopTimes.h"
#include "screens/jobtimes/TFSetCompleteTime.h"
#include "screens/jobtimes/TFSetJobETD.h"
#include "screens/jobtimes/TFSetPickupTime.h"
#include "screens/jobtimes/TFSetPickupTimeV2.h"
#include "screens/jobtimes/TFSetadvanceTime.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTableView>
#include <QLineEdit>
#include <QTableView>
#include <QTimeEdit>
#include <QTreeWidget>

#include <cmath>
#include <functional>

namespace {

// A TDateTime counts days as a floating-point number with the time of day as its fraction, so a
// date and a time are simply added: TodayAt(12, 0) is Today() + 0.5. The tests rely on the same
// arithmetic when they write now + 4 for four days ahead.
TDateTime TodayAt(int h, int n)
{
    return Today() + EncodeTime(h, n);
}

// A box that only shows a text shows all of it, from its first character.
void ExpectShowsWhole(QLineEdit *box)
{
    const QString text = box->text();
    // A failed ASSERT returns from this helper alone; the test that called it carries on with its
    // next line.
    ASSERT_FALSE(text.isEmpty());
    // A line edit scrolls to keep its cursor in view, so with the cursor at the end of a long text
    // the start would be pushed out of sight.
    EXPECT_EQ(box->cursorPosition(), 0) << text.toStdString();
    // The style is asked for the contents rectangle as it would be for painting, so frame and
    // padding of the style in force are taken off. The box's own text margins come off after that.
    QStyleOptionFrame option;
    option.initFrom(box);
    const QRect room = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box)
                           .marginsRemoved(box->textMargins());
    // Four pixels of the room must stay free: in a room of 100 pixels the text may be at most 96
    // wide.
    EXPECT_LE(box->fontMetrics().horizontalAdvance(text), room.width() - 4)
        << text.toStdString() << " in a box of " << room.width() << " pixels";
}

} // namespace

using ReadyTimeDialogs = DemoDialogTest;

// The job is built by hand with a booking time of 10:00, and ChangeReadyTime runs once per case.
// Typing 0959 is refused with one message and gives 0, unless PrefAllowAnyPickupTime is set, when
// 09:59 comes back. Typing 1000 passes because the booking time itself is allowed.
TEST_F(ReadyTimeDialogs, OlderDialogChecksTheBookingTime)
{
    TQivJob job;
    job.book = 4100;
    job.bday = Today();
    job.timeB = TodayAt(10, 0);
    job.timeR = TodayAt(11, 0);
    job.Stops.push_back(std::make_unique<TStop>());
    job.Stops[0]->SSuburb = QStringLiteral("Fitzroy");
    job.Stops[0]->SAddress = QStringLiteral("Bluegum Florists\n4/88 Brunswick Street");
    struct Case {
        const char *typed;
        bool allowAny;
        bool cancel;
        // The moment ChangeReadyTime must return; 0 stands for no new time, both after Cancel and
        // after a refusal.
        TDateTime result;
        int errors;
    } cases[] = {
        {"1000", false, false, TodayAt(10, 0), 0},
        {"0959", false, false, 0, 1},
        {"0959", true, false, TodayAt(9, 59), 0},
        {"1200", false, true, 0, 0},
    };
    for (const Case &c : cases) {
        PrefAllowAnyPickupTime = c.allowAny;
        // Made anew for each case, so that the count below starts from zero.
        ScriptedMessageAnswerer answers;
        // Preset to a known word, so that Cancel can be shown to leave the caller's reason alone.
        QString reason = QStringLiteral("unchanged");
        // The script must be in place before ChangeReadyTime is called: that call opens the dialog
        // and returns only when it has closed, so the steps in this lambda happen inside it.
        DialogRun<TFSetPickupTime> run([&](TFSetPickupTime &d) {
            EXPECT_EQ(d.Panel->JobNumber->text(), QStringLiteral("4100"));
            EXPECT_EQ(d.Label12->text(), QStringLiteral("New Pickup Time : HHMM DDMMYY"));
            ExpectShowsWhole(d.OldPuTime);
            // Four digits without a date are enough: the label allows HHMM DDMMYY, and the
            // expected results all lie on today.
            QTest::keyClicks(d.PUTime, QString::fromLatin1(c.typed));
            QTest::keyClick(d.PUTime, Qt::Key_Return);   // on to the reason
            QTest::keyClicks(d.Reason, QStringLiteral("  late  "));
            if (&c == &cases[0])
                ExpectReadable(&d, QStringLiteral("ready-time-job"));
            QTest::mouseClick(c.cancel ? d.Button2 : d.Button1, Qt::LeftButton);
        });
        const TDateTime got = ChangeReadyTime(10, 10, &job, reason);
        // The tolerance is in days: 1e-9 of a day is under a tenth of a millisecond, which absorbs
        // rounding but no real difference in time.
        EXPECT_NEAR(got, c.result, 1e-9) << c.typed;
        EXPECT_EQ(answers.count(), c.errors) << c.typed;
        if (c.errors) {
            EXPECT_EQ(answers.last().text, QStringLiteral("Time cannot be before booking time"));
        }
        // The reason comes back as typed, with its blanks, and it does so even in the case where
        // the time was refused. Cancel is the one case that leaves it unchanged.
        EXPECT_EQ(reason, c.cancel ? QStringLiteral("unchanged") : QStringLiteral("  late  ")) << c.typed;
    }
    // The preference is a global, so it goes back to false for the tests that run after this one.
    PrefAllowAnyPickupTime = false;
}

// With the clock held at 10:15 both limits can be tried to the minute. Four days ahead at 10:16 is
// refused and at 10:15 accepted, so the upper limit is inclusive; today at 10:14 is refused as
// past. The dialog stays open after each refusal, which lets one run try all three.
TEST_F(ReadyTimeDialogs, NewerDialogSendsTheChosenMomentWithinFourDays)
{
    const QDateTime fixed(ToQDate(Today()), QTime(10, 15));
    ScopedLocalClock clock(fixed);
    TListJob *row = Row(1002);
    ASSERT_TRUE(row);
    ScriptedMessageAnswerer answers;
    // The same held moment as a TDateTime, so that now + 4 is exactly four days after 10:15.
    const TDateTime now = FromQDateTime(fixed);
    DialogRun<TFSetPickupTimeV2> run([&](TFSetPickupTimeV2 &d) {
        EXPECT_EQ(d.Panel->JobDate->text(), DateTextBlank(Today()));
        EXPECT_EQ(d.OldPuTime->text(), TimeStampText(row->time, true));
        ExpectShowsWhole(d.OldPuTime);
        // One minute too far: refused, Cancel works again.
        d.DateTimePicker1->setDate(ToQDate(now + 4));
        d.DateTimePicker2->setTime(QTime(10, 16));
        QTest::mouseClick(d.Button1, Qt::LeftButton);
        EXPECT_TRUE(d.isVisible());
        // The refusal must hand the dialog back in a usable state, with Cancel enabled, since
        // nothing was sent.
        EXPECT_TRUE(d.Button2->isEnabled());
        EXPECT_EQ(answers.last().text, QStringLiteral("Can not set date to more then 4 days ahead"));
        // One minute ago: refused.
        d.DateTimePicker1->setDate(ToQDate(now));
        d.DateTimePicker2->setTime(QTime(10, 14));
        QTest::mouseClick(d.Button1, Qt::LeftButton);
        EXPECT_EQ(answers.last().text, QStringLiteral("Can not set date to the past"));
        // Exactly four days ahead passes.
        d.DateTimePicker1->setDate(ToQDate(now + 4));
        d.DateTimePicker2->setTime(QTime(10, 15));
        // The blanks round the text are there to be dropped: the request below carries "Customer
        // closed". The older dialog hands its reason back untrimmed.
        d.Reason->setText(QStringLiteral("  Customer closed  "));
        ExpectReadable(&d, QStringLiteral("ready-time"));
        QTest::mouseClick(d.Button1, Qt::LeftButton);
    });
    // This call sends the request itself, whereas ChangeReadyTime only returns the chosen moment
    // to its caller. That is why the result is looked for at the server.
    ChangeReadyTimeV2(20, 20, row);
    // Two messages for the two refusals; the accepted time is sent without any message.
    EXPECT_EQ(answers.count(), 2);
    const QString day = DayNumberToDateAttr(TodayNumber());
    // The request is compared as one whole string, so a changed order of attributes or an added
    // one fails here as well as a wrong value.
    EXPECT_EQ(LastDespatch(),
              QStringLiteral("<qiv><job command=\"setreqtime\" optr=\"sarah\" book=\"1002\" "
                             "bday=\"%1\" newtime=\"%2\" reason=\"Customer closed\" area=\"2\"/></qiv>")
                  .arg(day, DateTimeToAttr(now + 4)));
    // The pushed row carries the new ready time.
    EXPECT_TRUE(WaitFor([&] { return Row(1002) && std::fabs(Row(1002)->time - (now + 4)) < 1e-6; }));
}

TEST_F(ReadyTimeDialogs, ReadyNowSendsTheServersTime)
{
    const QDateTime fixed(ToQDate(Today()), QTime(9, 0));
    ScopedLocalClock clock(fixed);
    const double offset = ServerClockOffset;
    ServerClockOffset = 90.0 / 1440.0;
    TListJob *row = Row(1002);
    ASSERT_TRUE(row);
    DialogRun<TFSetPickupTimeV2> run([](TFSetPickupTimeV2 &d) {
        // A date long past is put in the picker to show that this button ignores it: neither the
        // date nor the check against the past may play a part.
        d.DateTimePicker1->setDate(QDate(2001, 1, 1));
        QTest::mouseClick(d.Button3, Qt::LeftButton);
    });
    ChangeReadyTimeV2(20, 20, row);
    // The offset is a global and is put back before the checks, which no longer need it.
    ServerClockOffset = offset;
    const QString sent = LastDespatch();
    // The attribute now="true" follows the time directly. It sets this request apart from one for
    // a chosen moment, where the reason comes next.
    EXPECT_TRUE(sent.contains(QStringLiteral("newtime=\"%1\" now=\"true\"").arg(DateTimeToAttr(TodayAt(10, 30)))))
        << sent.toStdString();
}

// Two kinds of failure are told apart by their wording. When no usable reply came, the text is
// "failed to contact server" and the cause; when the server refused the job, it is "Failed to
// change the ready time" and the server's reason. The script never closes the dialog, so each case
// also shows that it closes by itself after the answer.
TEST_F(ReadyTimeDialogs, NewerDialogReportsNoReplyAndRefusalAndCloses)
{
    // How the link stands when the dialog sends.
    enum class Link { Idle, Busy, None };
    struct Case {
        // The instruction given to the demo server before the dialog sends; a null string means
        // the server is left as it is and the link state makes the failure.
        QString fault;
        // The single message expected, or a null string when the change must go through without
        // one.
        QString message;
        Link link = Link::Idle;
    } cases[] = {
        {QStringLiteral("<close module=\"despatch\"/>"), QStringLiteral("failed to contact server\r\nno reply from the server")},
        {QStringLiteral("<raw module=\"despatch\">QivP/1.0 200 OK\nContent-Length: 1099511627776\n\n</raw>"),
         QStringLiteral("failed to contact server\r\nthe reply is too large")},
        {QString(), QStringLiteral("failed to contact server\r\nthe link to the server is busy"), Link::Busy},
        {QString(), QStringLiteral("failed to contact server\r\nno reply from the server"), Link::None},
        {QStringLiteral("<refuse module=\"despatch\" element=\"job\" command=\"setreqtime\" reason=\"Job locked\"/>"),
         QStringLiteral("Failed to change the ready time\rJob locked")},
        {QStringLiteral("<refuse module=\"despatch\" element=\"job\" command=\"setreqtime\" reason=\"In use\" status=\"LOCKED\"/>"),
         QStringLiteral("Failed to change the ready time\rIn use")},
        // Its STATUS is not read: an answer without one changed the time.
        {QStringLiteral("<reply module=\"despatch\"><qiv><job command=\"setreqtime\"/></qiv></reply>"), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        if (!c.fault.isEmpty()) {
            ASSERT_TRUE(server->control(c.fault));
        }
        ScriptedMessageAnswerer answers;
        DialogRun<TFSetPickupTimeV2> run([&c](TFSetPickupTimeV2 &d) {
            // FQivP may be set to null just below, so the pointer is kept here both to reach the
            // busy flag and to put the link back.
            TFQivP *const link = FQivP;
            if (c.link == Link::None)
                FQivP = nullptr;
            link->busy = c.link == Link::Busy;
            // Button3 sends at once, with no date or time to fill in, so the whole exchange takes
            // place inside this click.
            QTest::mouseClick(d.Button3, Qt::LeftButton);
            // The link is restored while the script still runs, so that the reset after the dialog
            // and the next case find it whole.
            link->busy = false;
            FQivP = link;
        });
        ChangeReadyTimeV2(20, 20, Row(1002));
        // The list of texts is compared as a whole, so a second message for the same failure would
        // show up too.
        EXPECT_EQ(answers.texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        // Takes back the fault of this case, so that the next one starts with a server that
        // answers normally.
        server->control(QStringLiteral("<reset/>"));
    }
}

using AdvanceTimeDialog = DemoDialogTest;

// Builds a filter from the parts a case needs. Those left out do not narrow the rows, and the date
// counts only when byDate is true, so its default of 0 is not taken for a day to match.
TFSetadvanceTime::Filter F(const QString &area, const QString &customer = {}, const QString &service = {},
                           bool byDate = false, TDateTime date = 0)
{
    TFSetadvanceTime::Filter f;
    f.areaName = area;
    f.customer = customer;
    f.service = service;
    f.byDate = byDate;
    f.date = date;
    return f;
}

// Calls the row rule directly, with no dialog and no server. A row is taken only if it has no
// allocation time and no driver and its displayed area, sa, has the filter's name; customer, date
// and service narrow it further when given.
TEST(AdvanceTimeRules, RowsAreTakenByAreaCustomerDateAndService)
{
    // Indexed by area number, so 100 is the highest that has a place. The last case uses 101 to
    // show that such a row is turned down instead of being looked up.
    std::array<QString, 101> names;
    names[1] = QStringLiteral("CITY");
    names[2] = QStringLiteral("NORTH");
    const TDateTime day = EncodeDate(2026, 3, 3);
    TListJob row;
    // The two area numbers differ on purpose. Asking for NORTH, the name of servarea, must not
    // take this row, while "city" must, since the name of sa is compared without regard to case.
    row.sa = 1;
    row.servarea = 2;
    // The stored code and the service below carry blanks, as the typed " std" does. Both sides
    // must be trimmed and compared without regard to case for "STD " to match it.
    row.client = QStringLiteral(" AB ");
    row.CustName = QStringLiteral("Abbott Logistics");
    row.rate = QStringLiteral("STD ");
    // Nine in the morning, so that the date filter has to compare days: day + 0.375 belongs to day
    // and not to day + 1.
    row.time = day + EncodeTime(9, 0);
    struct Case {
        const char *what;
        TFSetadvanceTime::Filter filter;
        int drno, sa;
        TDateTime allocated;
        bool taken;
    } cases[] = {
        {"area by displayed number", F(QStringLiteral("city")), 0, 1, 0, true},
        {"own area is not the displayed one", F(QStringLiteral("NORTH")), 0, 1, 0, false},
        {"allocated", F(QStringLiteral("CITY")), 0, 1, day, false},
        {"with a driver", F(QStringLiteral("CITY")), 12, 1, 0, false},
        {"start of the name", F(QStringLiteral("CITY"), QStringLiteral("abb")), 0, 1, 0, true},
        {"the code exactly", F(QStringLiteral("CITY"), QStringLiteral("AB")), 0, 1, 0, true},
        {"neither", F(QStringLiteral("CITY"), QStringLiteral("XY")), 0, 1, 0, false},
        {"ready date", F(QStringLiteral("CITY"), {}, {}, true, day), 0, 1, 0, true},
        {"other ready date", F(QStringLiteral("CITY"), {}, {}, true, day + 1), 0, 1, 0, false},
        {"service code", F(QStringLiteral("CITY"), {}, QStringLiteral(" std")), 0, 1, 0, true},
        {"other service", F(QStringLiteral("CITY"), {}, QStringLiteral("EXP")), 0, 1, 0, false},
        {"area out of range", F(QString()), 0, 101, 0, false},
    };
    for (const Case &c : cases) {
        // One row serves all cases, so each case sets all three fields that vary; otherwise a
        // driver or an allocation from the case before would linger.
        row.drno = c.drno;
        row.sa = c.sa;
        row.time_a = c.allocated;
        EXPECT_EQ(TFSetadvanceTime::Takes(row, c.filter, names), c.taken) << c.what;
    }
}

TEST_F(AdvanceTimeDialog, FiltersSortsTicksAndMovesTheReadyTimes)
{
    // The area box is searched for number 2 below, which needs that area to have a name.
    ASSERT_FALSE(ServiceAreaNames[2].isEmpty());
    ScriptedMessageAnswerer answers;
    // Filled in by the script and used after the dialog is gone, when its rows can no longer be
    // asked.
    std::vector<int> moved;
    TDateTime chosen = 0;
    DialogRun<TFSetadvanceTime> run([&](TFSetadvanceTime &d) {
        // Index -1 is a combo box with nothing chosen; the proposed new time is 08:00 tomorrow.
        EXPECT_EQ(d.saBox->currentIndex(), -1);
        EXPECT_EQ(d.DateTimePicker2->time(), QTime(8, 0));
        EXPECT_EQ(d.DateTimePicker1->date(), ToQDate(Today()).addDays(1));
        // The area named for number 2.
        int entry = -1;
        // The position in the box is not the area number, so AreaOfEntry is asked for each entry
        // until one stands for area 2.
        for (int i = 0; i < d.saBox->count(); ++i)
            if (d.AreaOfEntry(i) == 2)
                entry = i;
        ASSERT_GE(entry, 0);
        d.saBox->setCurrentIndex(entry);
        // Setting the index from code does not emit activated, which Qt keeps for a choice by the
        // user, so it is emitted by hand to make the dialog fill its list.
        emit d.saBox->activated(entry);
        // Three rows are needed for the selection of three further down.
        ASSERT_GE(d.ListView1->topLevelItemCount(), 3);
        for (int i = 0; i < d.ListView1->topLevelItemCount(); ++i) {
            EXPECT_EQ(d.RowJob(i)->sa, 2);
            EXPECT_EQ(d.RowJob(i)->drno, 0);
        }
        // Every text whole: the requested time showed "13/12/2026 0...".
        for (int c = TFSetadvanceTime::ColCustomer; c < TFSetadvanceTime::ColumnCount; ++c)
            EXPECT_EQ(CutCells(d.ListView1, c).join(QStringLiteral(" | ")).toStdString(), "");
        // The window grew with its columns: the last shows without scrolling.
        QCoreApplication::processEvents();
        int columns = 0;
        for (int c = 0; c < TFSetadvanceTime::ColumnCount; ++c)
            columns += d.ListView1->columnWidth(c);
        EXPECT_LE(columns, d.ListView1->viewport()->width());
        // Sorting: "Job" ascending, again descending, then "Customer" descending.
        QTest::mouseClick(d.ListView1->header()->viewport(), Qt::LeftButton, {},
                          QPoint(d.ListView1->header()->sectionViewportPosition(0) + 5, 5));
        EXPECT_LT(d.RowJob(0)->book, d.RowJob(1)->book);
        // A second click on the same column turns the order round.
        d.ListView1ColumnClick(TFSetadvanceTime::ColJob);
        EXPECT_GT(d.RowJob(0)->book, d.RowJob(1)->book);
        // Changing to another column keeps the direction, here descending, so the first customer
        // code must not sort before the last one.
        d.ListView1ColumnClick(TFSetadvanceTime::ColCustomer);
        const int n = d.ListView1->topLevelItemCount();
        EXPECT_GE(d.RowJob(0)->client.str().compare(d.RowJob(n - 1)->client.str(), Qt::CaseInsensitive), 0);
        // Coming back to "Job" keeps the descending order, and the second call on the same column
        // turns it to ascending.
        d.ListView1ColumnClick(TFSetadvanceTime::ColJob);
        d.ListView1ColumnClick(TFSetadvanceTime::ColJob);
        EXPECT_LT(d.RowJob(0)->book, d.RowJob(1)->book);
        // Enter on a selection of three, one ticked: all three ticked; again: none.
        d.ListView1->setFocus();
        // Ticks and selection are separate: Enter acts on the selected rows, and the counter shows
        // the ticked ones. Starting with one of three ticked shows that a mixed selection becomes
        // fully ticked instead of each row being flipped.
        d.ListView1->topLevelItem(1)->setCheckState(0, Qt::Checked);
        for (int i = 0; i < 3; ++i)
            d.ListView1->topLevelItem(i)->setSelected(true);
        QTest::keyClick(d.ListView1, Qt::Key_Return);
        EXPECT_EQ(d.selectedCount->text(), QStringLiteral("Selected 3 of %1").arg(n));
        QTest::keyClick(d.ListView1, Qt::Key_Return);
        EXPECT_EQ(d.selectedCount->text(), QStringLiteral("Selected 0 of %1").arg(n));
        // Nothing ticked: said, nothing sent.
        QTest::mouseClick(d.Button2, Qt::LeftButton);
        EXPECT_EQ(answers.last().text, QStringLiteral("Please select at least one job to update"));
        d.ListView1->topLevelItem(0)->setCheckState(0, Qt::Checked);
        d.ListView1->topLevelItem(1)->setCheckState(0, Qt::Checked);
        // The numbers are noted before the update, because afterwards the rows may stand elsewhere
        // or be gone from the list.
        moved = {d.RowJob(0)->book, d.RowJob(1)->book};
        EXPECT_EQ(d.selectedCount->text(), QStringLiteral("Selected 2 of %1").arg(n));
        ExpectReadable(&d, QStringLiteral("advance-time"));
        // The two pickers each give one part of the moment: whole days from the date and a
        // fraction from the time, so 08:00 adds a third of a day.
        chosen = FromQDate(d.DateTimePicker1->date()) + FromQTime(d.DateTimePicker2->time());
        QTest::mouseClick(d.Button2, Qt::LeftButton);
        // The ticks are gone after the update. The total is read from the list again, so the check
        // does not depend on whether the update changed the number of rows.
        EXPECT_EQ(d.selectedCount->text(), QStringLiteral("Selected 0 of %1").arg(d.ListView1->topLevelItemCount()));
        // An update leaves the window open for further jobs, so the script has to close it.
        d.reject();
    });
    ShowSetAdvanceTime();
    ASSERT_GE(answers.count(), 3);
    // The earlier press with nothing ticked has already added to the messages, so the question
    // asked before this update stands at index 2.
    EXPECT_EQ(answers.messages()[2].text, QStringLiteral("Are you sure you want to update the time to %1 ?")
                                              .arg(FormatDateTime(QStringLiteral("dd/mm/yyyy HH:nn"), chosen)));
    EXPECT_EQ(answers.last().text, QStringLiteral("Jobs updated, 2 successful, 0 failed."));
    const QString sent = LastDespatch();
    ASSERT_EQ(moved.size(), 2u);
    // Both jobs travel in one request, side by side and in the order of the rows. The first is
    // compared in full and the second as far as its number.
    EXPECT_TRUE(sent.contains(QStringLiteral("<job command=\"setreqtime\" book=\"%1\" bday=\"%2\" newtime=\"%3\" area=\"2\"/>"
                                             "<job command=\"setreqtime\" book=\"%4\"")
                                  .arg(moved[0])
                                  .arg(DayNumberToDateAttr(TodayNumber()), DateTimeToAttr(chosen))
                                  .arg(moved[1])))
        << sent.toStdString();
    for (int book : moved)
        EXPECT_TRUE(WaitFor([&] {
            // The change must also reach the main job list by way of the server's push, hence the
            // wait. The tolerance of 1e-6 days is about a tenth of a second.
            for (const auto &r : JobListHandler->_activeJobList)
                if (r->book == book && std::fabs(r->time - chosen) < 1e-6)
                    return true;
            return false;
        })) << book;
}

// As its Part has it, the window opens with no service area chosen and so an
// empty list, whatever work tomorrow holds; the area box and the list say
// what fills it, and an area chosen with the keys lists that area's jobs.
TEST_F(AdvanceTimeDialog, OpensWithNoAreaAndSaysWhatFillsTheList)
{
    ASSERT_FALSE(ServiceAreaNames[2].isEmpty());
    ScriptedMessageAnswerer answers;
    DialogRun<TFSetadvanceTime> run([&](TFSetadvanceTime &d) {
        EXPECT_EQ(d.saBox->currentIndex(), -1);
        EXPECT_EQ(d.ListView1->topLevelItemCount(), 0);
        EXPECT_EQ(d.saBox->placeholderText(), QStringLiteral("Choose a service area"));
        // Stops the script here if there is no hint label, since the next lines use the pointer.
        ASSERT_TRUE(d.listHint);
        EXPECT_TRUE(d.listHint->isVisible());
        EXPECT_EQ(d.listHint->text(), QStringLiteral("Choose a service area to list its jobs"));
        EXPECT_TRUE(d.ListView1->viewport()->rect().contains(d.listHint->geometry()));
        ExpectReadable(&d, QStringLiteral("advance-time-opened-empty"));
        // the area box's hint reads on the box in either theme (the
        // toolkit's grey hardly showed on Dark Mode's box)
        const int inForce = CurrentTheme;
        // Both themes are applied to the open dialog in turn, and the palette is read again after
        // each, because the earlier copy keeps the old colours.
        for (const int theme : {1, 0}) {
            UseThemeEverywhere(theme);
            const QPalette pal = d.saBox->palette();
            EXPECT_GE(ContrastRatio(pal.color(QPalette::PlaceholderText), pal.color(QPalette::Button)), 4.5)
                << theme << ": " << pal.color(QPalette::PlaceholderText).name().toStdString() << " on "
                << pal.color(QPalette::Button).name().toStdString();
        }
        // The theme is shared by the whole program, so the one that was in force is put back.
        UseThemeEverywhere(inForce);
        // the area named for number 2, chosen with the arrow key
        d.saBox->setFocus();
        // From no choice the first Down lands on entry 0. The loop presses on until area 2 is
        // current and gives up after as many presses as there are entries. No signal is emitted by
        // hand here, as keys count as a choice by the user.
        for (int i = 0; i < d.saBox->count() && d.AreaOfEntry(d.saBox->currentIndex()) != 2; ++i)
            QTest::keyClick(d.saBox, Qt::Key_Down);
        ASSERT_EQ(d.AreaOfEntry(d.saBox->currentIndex()), 2);
        EXPECT_GE(d.ListView1->topLevelItemCount(), 1);
        EXPECT_FALSE(d.listHint->isVisible());
        // "Clear Filters" takes the area away again: the hint is back over
        // the rows the list keeps
        QTest::mouseClick(d.clearFilters, Qt::LeftButton);
        EXPECT_EQ(d.saBox->currentIndex(), -1);
        // The hint depends on the list and not on the area box: with rows kept from the last area
        // it stays hidden although no area is chosen.
        EXPECT_EQ(d.listHint->isVisible(), d.ListView1->topLevelItemCount() == 0);
        d.reject();
    });
    ShowSetAdvanceTime();
    EXPECT_EQ(answers.count(), 0);
}

// Opened with either theme in force, its jobs list takes the theme's list
// colours like the rest of the window.
TEST_F(AdvanceTimeDialog, OpenedInEitherThemeItsListTakesTheTheme)
{
    ExpectReadableAsOpened(
        QStringLiteral("advance-time-opened"),
        [](const QString &) -> QWidget * {
            // Made and shown directly instead of through ShowSetAdvanceTime, which would not
            // return until the window closed. The short wait lets the event loop lay it out and
            // paint it.
            auto *d = new TFSetadvanceTime;
            d->show();
            QTest::qWait(100);
            return d;
        },
        [](QWidget *d) { delete d; });
}

TEST_F(AdvanceTimeDialog, F5SearchesCustomersAndLeavingTheBoxFilters)
{
    int key = 0;
    // Stands in for the customer search window: it fills the box, the code and the name as a
    // finished search would, and returns true for a customer found.
    ScreenServices.onSearchCustomer = [&](QLineEdit *edit, QString &clno, QString &name, int k) {
        key = k;
        edit->setText(QStringLiteral("ACME"));
        clno = QStringLiteral("ACME");
        name = QStringLiteral("Acme Engineering Pty Ltd");
        return true;
    };
    ScriptedMessageAnswerer answers;
    DialogRun<TFSetadvanceTime> run([&](TFSetadvanceTime &d) {
        for (int i = 0; i < d.saBox->count(); ++i)
            if (d.AreaOfEntry(i) == 1) {
                d.saBox->setCurrentIndex(i);
                emit d.saBox->activated(i);
            }
        // The number of rows for the area alone, as a measure for the customer filter below.
        const int all = d.ListView1->topLevelItemCount();
        d.custCode->setFocus();
        QTest::keyClick(d.custCode, Qt::Key_F5);
        // The search hook is given the key as the plain number 117, not as Qt's value for F5.
        EXPECT_EQ(key, 117);
        EXPECT_EQ(d.custName, QStringLiteral("Acme Engineering Pty Ltd"));
        // The focus must have left the box after the search, for it is leaving the box that
        // applies the customer to the list.
        EXPECT_NE(QApplication::focusWidget(), d.custCode);
        ASSERT_GT(d.ListView1->topLevelItemCount(), 0);
        // Fewer rows than before and at least one left: the filter has to drop other customers'
        // jobs without emptying the list.
        EXPECT_LT(d.ListView1->topLevelItemCount(), all);
        for (int i = 0; i < d.ListView1->topLevelItemCount(); ++i)
            EXPECT_EQ(d.RowJob(i)->client.trimmed(), QStringLiteral("ACME"));
        // Clear Filters keeps the rows.
        const int shown = d.ListView1->topLevelItemCount();
        QTest::mouseClick(d.clearFilters, Qt::LeftButton);
        EXPECT_EQ(d.ListView1->topLevelItemCount(), shown);
        EXPECT_TRUE(d.custCode->text().isEmpty());
        EXPECT_EQ(d.saBox->currentIndex(), -1);
        d.reject();
    });
    ShowSetAdvanceTime();
    EXPECT_EQ(answers.count(), 0);
    // The hook holds a reference to the local variable key, so it must not outlive this test.
    ScreenServices.onSearchCustomer = nullptr;
}

// Each ticked job is answered by its own section: the count says how many
// were set, and each job not set is named with the server's reason.
TEST_F(AdvanceTimeDialog, CountsMissingAnswersAsFailedNamesThemAndReportsNoReply)
{
    using Books = QList<int>;
    struct Case {
        QString fault;
        // A function and not a text, because the job numbers in the message are known only once
        // the dialog has listed its rows.
        std::function<QString(const Books &)> message; // of the three ticked jobs' numbers
        bool busy = false; // the link waits for another request: nothing is sent
    } cases[] = {
        {QStringLiteral("<refuse module=\"despatch\" element=\"job\" command=\"setreqtime\" nth=\"2\" "
                        "reason=\"Job is on a closed manifest\"/>"),
         [](const Books &b) {
             // The server refuses the second job of the request, nth="2", which is b[1] since the
             // list counts from 0.
             return QStringLiteral("Jobs updated, 2 successful, 1 failed.\r\nJob %1: Job is on a closed manifest").arg(b[1]);
         }},
        {QStringLiteral("<reply module=\"despatch\"><qiv><job command=\"setreqtime\" STATUS=\"SUCCESS\"/>"
                        "<job command=\"setreqtime\" STATUS=\"ERROR\"/><job command=\"setreqtime\" STATUS=\"SUCCESS\"/>"
                        "</qiv></reply>"),
         [](const Books &b) {
             return QStringLiteral("Jobs updated, 2 successful, 1 failed.\r\nJob %1: the server answered \"ERROR\"").arg(b[1]);
         }},
        {QStringLiteral("<reply module=\"despatch\"><qiv><job command=\"setreqtime\" STATUS=\"SUCCESS\"/></qiv></reply>"),
         [](const Books &b) {
             // Sections are matched to jobs by their place in the reply. With one section for
             // three jobs, the first is set and the other two count as failed, each named with the
             // missing section as its reason.
             return QStringLiteral("Jobs updated, 1 successful, 2 failed.\r\n"
                                   "Job %1: the server's reply has no \"job\" section\r\n"
                                   "Job %2: the server's reply has no \"job\" section")
                 .arg(b[1])
                 .arg(b[2]);
         }},
        // A request that failed as a whole says why.
        {QStringLiteral("<close module=\"despatch\"/>"),
         [](const Books &) { return QStringLiteral("failed to contact server\r\nno reply from the server"); }},
        {QStringLiteral("<raw module=\"despatch\">QivP/1.0 200 OK\nContent-Length: 1099511627776\n\n</raw>"),
         [](const Books &) { return QStringLiteral("failed to contact server\r\nthe reply is too large"); }},
        {QString(), [](const Books &) { return QStringLiteral("failed to contact server\r\nthe link to the server is busy"); },
         true},
    };
    for (const Case &c : cases) {
        // The busy case has no fault text, so it gets a name of its own in the failure output.
        SCOPED_TRACE(c.busy ? std::string("busy link") : c.fault.toStdString());
        if (!c.fault.isEmpty()) {
            ASSERT_TRUE(server->control(c.fault));
        }
        // Empties the server's log, so that the count for the busy link covers this case alone.
        server->clearRequests();
        ScriptedMessageAnswerer answers;
        Books books;
        DialogRun<TFSetadvanceTime> run([&](TFSetadvanceTime &d) {
            for (int i = 0; i < d.saBox->count(); ++i)
                if (d.AreaOfEntry(i) == 1) {
                    d.saBox->setCurrentIndex(i);
                    emit d.saBox->activated(i);
                }
            ASSERT_GE(d.ListView1->topLevelItemCount(), 3);
            for (int i = 0; i < 3; ++i) {
                d.ListView1->topLevelItem(i)->setCheckState(0, Qt::Checked);
                // Noted in row order, which is the order the jobs take in the request and so in
                // the message.
                books << d.RowJob(i)->book;
            }
            // The link is busy only while the update is pressed; the list has been filled before
            // that.
            FQivP->busy = c.busy;
            QTest::mouseClick(d.Button2, Qt::LeftButton);
            FQivP->busy = false;
            // After any outcome the dialog must be ready for another try: the update button
            // enabled again and the progress text hidden.
            EXPECT_TRUE(d.Button2->isEnabled());
            EXPECT_TRUE(d.progressLabel->isHidden());
            d.reject();
        });
        ShowSetAdvanceTime();
        // If the script stopped early, books would be short and the message functions would read
        // past its end.
        ASSERT_EQ(books.size(), 3);
        // Only the last message is compared, since the question whether to update comes before it.
        EXPECT_EQ(answers.last().text, c.message(books));
        if (c.busy) {
            EXPECT_EQ(CountRequestsHolding(*server, QStringLiteral("despatch"), QStringLiteral("setreqtime")), 0);
        }
        server->control(QStringLiteral("<reset/>"));
    }
}

using StopTimeEditor = DemoDialogTest;

// Every column whole in the opened editor, the last ("CLEAR DEPART")
// included: within the grid's view, as wide as its heading, its cells' texts
// whole.
TEST_F(StopTimeEditor, EveryColumnShowsWholeInTheOpenedEditor)
{
    auto job = Fetch(1016);
    ASSERT_TRUE(job);
    // The dialog works on the job through a plain pointer, so the job is declared first and
    // thereby destroyed last.
    TFModifyStopTimes d(job.get());
    d.show();
    // Column widths and the view's width mean something only once the window is on screen and laid
    // out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    QTableView *grid = d.modTimeGrid;
    // Faults are collected and compared once at the end, so a failure lists every column concerned
    // and not just the first.
    QStringList cut;
    for (int c = 0; c < TFModifyStopTimes::ColumnCount; ++c) {
        // The heading's line breaks, if any, become single blanks, which keeps each fault on one
        // line.
        const QString heading = grid->model()->headerData(c, Qt::Horizontal).toString().simplified();
        if (grid->columnViewportPosition(c) + grid->columnWidth(c) > grid->viewport()->width())
            cut << heading + QStringLiteral(": past the grid's edge");
        if (grid->columnWidth(c) < HeadingWidth(grid->horizontalHeader(), c))
            cut << heading + QStringLiteral(": narrower than its heading");
    }
    EXPECT_EQ(cut.join(QStringLiteral("; ")).toStdString(), "");
    EXPECT_EQ(CutCells(grid).join(QStringLiteral("; ")).toStdString(), "");
    EXPECT_LE(d.frameGeometry().width(), QGuiApplication::primaryScreen()->availableGeometry().width());
    // Grown only by what the grid lacked: no empty band beside the columns.
    int columns = 0;
    for (int c = 0; c < TFModifyStopTimes::ColumnCount; ++c)
        columns += grid->columnWidth(c);
    EXPECT_LE(grid->viewport()->width() - columns, 4);
}

TEST_F(StopTimeEditor, TypedTimesAndDatesApplyToTheStop)
{
    auto job = Fetch(1016);
    ASSERT_TRUE(job);
    ASSERT_EQ(job->Stops.size(), 3u);
    TFModifyStopTimes d(job.get());
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    // Kept as the value that a refused entry and the discard button must leave or bring back.
    const TDateTime arrive1 = job->Stops[1]->SArrive;   // 08:30 today
    ASSERT_NEAR(arrive1, TodayAt(8, 30), 1e-9);
    struct Case {
        const char *typed;
        int column, row;
        TDateTime expected;   // of the stop's time after; 0: unchanged
        QString error;
    } cases[] = {
        {"930", TFModifyStopTimes::ColArriveTime, 1, TodayAt(9, 30), {}},
        {"9:30", TFModifyStopTimes::ColArriveTime, 1, TodayAt(9, 30), {}},
        {"9.30pm", TFModifyStopTimes::ColArriveTime, 1, TodayAt(21, 30), {}},
        {"1405", TFModifyStopTimes::ColDepartTime, 1, TodayAt(14, 5), {}},
        // A typing mistake is refused and leaves the time alone (it must not
        // become midnight today).
        {"9;3O", TFModifyStopTimes::ColArriveTime, 1, 0,
         QStringLiteral("Invalid time format please enter a valid format such as HH:MM")},
        {"tomorow", TFModifyStopTimes::ColArriveDate, 1, 0,
         QStringLiteral("Invalid date format please enter a valid format such as DD/MM/YYYY")},
    };
    for (const Case &c : cases) {
        // Discarding first gives each case the stop's original times and no marks, so a case does
        // not build on the one before.
        QTest::mouseClick(d.discardBtn, Qt::LeftButton);
        ScriptedMessageAnswerer answers;
        d.editValidation(c.column, c.row, QString::fromLatin1(c.typed));
        // The row is the index into displayList, counted from 0, so row 1 is the second stop.
        const TStop &s = *d.displayList[size_t(c.row)];
        const bool arrive =
            c.column == TFModifyStopTimes::ColArriveTime || c.column == TFModifyStopTimes::ColArriveDate;
        const TDateTime t = arrive ? s.SArrive : s.SLeave;
        // With 0 expected, the arrival must still be the original one. After "9;3O" that is 08:30,
        // and not midnight, which a failed conversion read as time 0 would give.
        EXPECT_NEAR(t, c.expected ? c.expected : arrive ? arrive1 : 0, 1e-6) << c.typed;
        EXPECT_EQ(answers.texts(), c.error.isEmpty() ? QStringList() : QStringList{c.error}) << c.typed;
        // A cell is marked as changed exactly when its entry was accepted.
        EXPECT_EQ(d.Changed(c.column, c.row), c.error.isEmpty()) << c.typed;
    }
    // A date typed keeps the time of day; the date cell is marked, the time is not.
    QTest::mouseClick(d.discardBtn, Qt::LeftButton);
    d.editValidation(TFModifyStopTimes::ColArriveDate, 1, DateText(Today() + 1));
    EXPECT_NEAR(d.displayList[1]->SArrive, arrive1 + 1, 1e-6);
    EXPECT_TRUE(d.Changed(TFModifyStopTimes::ColArriveDate, 1));
    EXPECT_FALSE(d.Changed(TFModifyStopTimes::ColArriveTime, 1));
    // A date on a time of 0 is midnight of that date.
    d.editValidation(TFModifyStopTimes::ColDepartDate, 2, DateText(Today()));
    // The stop had no departure, so the stored value was 0 with no time of day to keep, and the
    // result is Today() + 0.
    EXPECT_NEAR(d.displayList[2]->SLeave, Today(), 1e-6);
    QTest::mouseClick(d.discardBtn, Qt::LeftButton);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < TFModifyStopTimes::ColumnCount; ++c)
            EXPECT_FALSE(d.Changed(c, r));
    d.reject();
}

TEST_F(StopTimeEditor, KeysEditAndClearAndSaveReachesTheBooking)
{
    auto job = Fetch(1016);
    ASSERT_TRUE(job);
    // The pick-up's arrival has seconds: re-typing its shown time is a change.
    ASSERT_GT(ToQTime(job->Stops[0]->SArrive).second(), 0);
    DialogRun<TFModifyStopTimes> run([&](TFModifyStopTimes &d) {
        QTableView *grid = d.modTimeGrid;
        grid->setFocus();
        // Arrive time of stop 2 typed as 930.
        grid->setCurrentIndex(grid->model()->index(1, TFModifyStopTimes::ColArriveTime));
        // The first digit opens the cell's editor and is its first character. The focus is then on
        // that editor, so the remaining keys go to whatever widget holds the focus.
        QTest::keyClick(grid, Qt::Key_9);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("30"));
        // Enter moves on (a Tab would step onto the CLEAR cell and clear it).
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_NEAR(d.displayList[1]->SArrive, TodayAt(9, 30), 1e-6);
        // The pick-up's depart cleared by moving onto its CLEAR cell with the arrow key.
        grid->setCurrentIndex(grid->model()->index(0, TFModifyStopTimes::ColDepartTime));
        QTest::keyClick(grid, Qt::Key_Right);
        // Reaching the CLEAR cell is enough; neither Enter nor a click is needed, and the mark
        // goes on the depart time cell beside it.
        EXPECT_EQ(d.displayList[0]->SLeave, 0);
        EXPECT_TRUE(d.Changed(TFModifyStopTimes::ColDepartTime, 0));
        EXPECT_EQ(grid->model()->data(grid->model()->index(1, TFModifyStopTimes::ColArriveTime), Qt::BackgroundRole)
                      .value<QColor>(),
                  QColor(Qt::yellow));
        ExpectReadable(&d, QStringLiteral("stop-times"));
        // A successful save closes the dialog, so the script ends here without closing it.
        QTest::mouseClick(d.saveBtn, Qt::LeftButton);
    });
    ShowModifyStopTimes(job.get());
    const QString day = DateToDayNumberAttr(Today());
    // Only the two changed times are sent, in stop order, although the second stop was edited
    // first. The stop number counts from 1 while grid rows count from 0, and a cleared time is
    // sent as an empty time attribute.
    EXPECT_EQ(LastDespatch(),
              QStringLiteral("<qiv><stoptime command=\"stoptime\" book=\"1016\" bday=\"%1\" "
                             "stopno=\"1\" stopid=\"5161\" driver=\"21\" time=\"\" kind=\"leavestop\" optr=\"sarah\"/>"
                             "<stoptime command=\"stoptime\" book=\"1016\" bday=\"%1\" stopno=\"2\" stopid=\"5162\" "
                             "driver=\"21\" time=\"%2\" kind=\"arrivestop\" optr=\"sarah\"/></qiv>")
                  .arg(day, DateTimeToAttr(TodayAt(9, 30))));
    // The booking is read from the server again, so these checks cover what was stored and not
    // what the dialog held.
    auto fresh = Fetch(1016);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->Stops[0]->SLeave, 0);
    EXPECT_NEAR(fresh->Stops[1]->SArrive, TodayAt(9, 30), 1e-6);
    // The arrival that was not edited keeps its seconds; saving must not round it to the minutes
    // the grid shows.
    EXPECT_NEAR(fresh->Stops[0]->SArrive, job->Stops[0]->SArrive, 1e-6);
}

TEST_F(StopTimeEditor, NothingChangedSendsNothingAndARefusalKeepsTheEdits)
{
    auto job = Fetch(1016);
    ASSERT_TRUE(job);
    // Clears away the request that fetched the job and others, so that any despatch request found
    // below comes from the save.
    server->clearRequests();
    // Save with nothing changed simply closes the dialog.
    DialogRun<TFModifyStopTimes> quiet([](TFModifyStopTimes &d) { QTest::mouseClick(d.saveBtn, Qt::LeftButton); });
    ShowModifyStopTimes(job.get());
    EXPECT_TRUE(server->requests(QStringLiteral("despatch")).isEmpty());

    struct Case {
        QString fault;
        QString message;
    } cases[] = {
        {QStringLiteral("<refuse module=\"despatch\" element=\"stoptime\" command=\"stoptime\" reason=\"Job locked\"/>"),
         QStringLiteral("Failed to save the stop times\rJob locked")},
        {QStringLiteral("<close module=\"despatch\"/>"), QStringLiteral("Failed to save the stop times\rno reply from the server")},
        {QStringLiteral("<reply module=\"despatch\"><qiv><stoptime command=\"stoptime\" STATUS=\"LOCKED\"/></qiv></reply>"),
         QStringLiteral("Failed to save the stop times\rthe server answered \"LOCKED\"")},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(server->control(c.fault));
        ScriptedMessageAnswerer answers;
        DialogRun<TFModifyStopTimes> refused([&](TFModifyStopTimes &d) {
            // The same job serves all three cases. That 10:00 counts as a change each time also
            // shows that a refused edit does not reach the caller's job.
            d.editValidation(TFModifyStopTimes::ColArriveTime, 1, QStringLiteral("1000"));
            QTest::mouseClick(d.saveBtn, Qt::LeftButton);
            EXPECT_TRUE(d.isVisible());
            EXPECT_TRUE(d.Changed(TFModifyStopTimes::ColArriveTime, 1));
            // Unlike a save that went through, a refused one leaves the dialog open, so the script
            // closes it. Giving up the edits this way asks no question, as the one expected
            // message shows.
            d.reject();
        });
        ShowModifyStopTimes(job.get());
        EXPECT_EQ(answers.texts(), QStringList{c.message});
    }
}

using EtdAndCompletion = DemoDialogTest;

TEST_F(EtdAndCompletion, NewETDIsOnTheServersDay)
{
    auto one = Fetch(1017);
    ASSERT_TRUE(one);
    int minutes = -1;
    QString reason;
    TDateTime etd = 0;
    // A job with a single stop is answered with false straight away. No script is set up for it,
    // as no dialog may open.
    EXPECT_FALSE(GetNewETD(5, 5, one.get(), minutes, reason, etd)) << "one stop: no dialog";

    auto job = Fetch(1001);
    ASSERT_TRUE(job);
    // The server's day is one ahead of the workstation's.
    const QDateTime fixed(ToQDate(Today()), QTime(23, 0));
    ScopedLocalClock clock(fixed);
    const double offset = ServerClockOffset;
    // Two hours in days. The workstation's 23:00 is 01:00 tomorrow on the server, so a typed 10:30
    // must come back as 10:30 tomorrow.
    ServerClockOffset = 2.0 / 24.0;
    // The beep counter runs on through the whole program, so the starting value is kept and one
    // more is expected.
    const int beeps = BeepCount();
    DialogRun<TFSetJobETD> run([&](TFSetJobETD &d) {
        // The first two arguments of GetNewETD are the dialog's position on the screen.
        EXPECT_EQ(d.pos(), QPoint(140, 160));
        EXPECT_EQ(d.currentETDTime->text(), job->timeE > 0 ? TimeText(job->timeE) : QStringLiteral("NOT SET"));
        QTest::keyClicks(d.newtime, QStringLiteral("10:30"));
        QTest::mouseClick(d.Button1, Qt::LeftButton);   // no reason: a beep
        EXPECT_TRUE(d.isVisible());
        d.Reason->setText(QStringLiteral("Traffic"));
        ExpectReadable(&d, QStringLiteral("etd"));
        QTest::mouseClick(d.Button1, Qt::LeftButton);
    });
    EXPECT_TRUE(GetNewETD(140, 160, job.get(), minutes, reason, etd));
    ServerClockOffset = offset;
    EXPECT_EQ(BeepCount(), beeps + 1);
    EXPECT_EQ(reason, QStringLiteral("Traffic"));
    EXPECT_NEAR(etd, Today() + 1 + EncodeTime(10, 30), 1e-6);
    // The minutes run from the job's ready time to the new ETD: ready at 10:00 today and due at
    // 10:30 tomorrow makes 1470.
    EXPECT_EQ(minutes, MinutesBetween(job->timeR, etd));
}

TEST_F(EtdAndCompletion, CompletionTimeStartsAtTheServersTimeAndTakesTheTyped)
{
    TDateTime when = 123;
    // Without a row the answer is true, no dialog opens and the caller's time stays as it was.
    EXPECT_TRUE(GetCompleteTime(nullptr, when));
    EXPECT_EQ(when, 123);

    TListJob *row = Row(1001);
    ASSERT_TRUE(row);
    const QDateTime fixed(ToQDate(Today()), QTime(15, 40));
    ScopedLocalClock clock(fixed);
    struct Case {
        const char *time;
        TDateTime expected;
    } cases[] = {{"1415", TodayAt(14, 15)}, {"", Today()}};
    for (const Case &c : cases) {
        when = 0;
        DialogRun<TFSetCompleteTime> run([&](TFSetCompleteTime &d) {
            EXPECT_EQ(d.PODDate->text(), DateTextBlank(Today()));
            EXPECT_EQ(d.PODTime->text(), QStringLiteral("15:40"));
            EXPECT_EQ(d.Panel->StopNumber->text(), QStringLiteral("1 of 2"));
            // The time box has the focus from the start, so a time can be typed at once over the
            // one proposed.
            EXPECT_EQ(QApplication::focusWidget(), d.PODTime);
            // Replaces the proposed 15:40 completely, so the result can come only from this text
            // and the date box.
            d.PODTime->setText(QString::fromLatin1(c.time));
            if (!*c.time)
                ExpectReadable(&d, QStringLiteral("complete-time"));
            QTest::mouseClick(d.Button1, Qt::LeftButton);
        });
        EXPECT_TRUE(GetCompleteTime(row, when));
        EXPECT_NEAR(when, c.expected, 1e-6) << c.time;
    }
}
