// The authority-to-leave, cancel, futile and proof-of-delivery dialogs,
// headless against the demo site.
#include "DemoSeeds.h"
#include "DialogRun.h"
#include "LateCopy.h"

#include "core/Preferences.h"
#include "core/XmlHelpers.h"
#include "model/TStop.h"
#include "platform/Beep.h"
#include "platform/Clock.h"
#include "screens/geofences/TFGeofence.h"
#include "screens/jobstatus/TFCancelJob.h"
#include "screens/jobstatus/TFEventCodeEntry.h"
#include "screens/jobstatus/TFFutileJob.h"
#include "screens/jobstatus/TFSetATL.h"
#include "screens/jobstatus/TFSetPOD.h"
#include "screens/jobtimes/TFModifyStopTimes.h"
#include "screens/jobtimes/TStopDetailsPanel.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTreeWidget>

#include <cmath>

using StatusDialogs = DemoDialogTest;

// Each stop's suburb, name and address show whole in the list (their design
// widths showed "Dandenong S..." and "Acme Engineering Pt..."), every
// column within the list, the dialog on the screen.
TEST_F(StatusDialogs, AuthorityToLeaveShowsTheStopsWhole)
{
    // The job is this test's own copy, held by the unique_ptr. The long texts go in after the
    // fetch and before the dialog opens, because the list is filled from the job it is handed.
    auto job = Fetch(1010);
    ASSERT_TRUE(job);
    ASSERT_GE(job->Stops.size(), 2u);
    // One string holds both parts, the name before the line break and the street after it; the
    // list shows them in separate columns.
    job->Stops[0]->SAddress = QStringLiteral("Acme Engineering Pty Ltd\n12 Foundry Road");
    job->Stops[1]->SSuburb = QStringLiteral("Port Melbourne North");
    job->Stops[1]->SAddress = QStringLiteral("Northside Medical Centre Pty L\nUnit 14, 1187 Sydney Road Nth");
    // The run is set up before the call that opens the dialog. Its body works on the open dialog
    // and has to close it, as the opening call returns only then.
    DialogRun<TFSetATL> run([&](TFSetATL &d) {
        ASSERT_EQ(d.StopList->topLevelItemCount(), int(job->Stops.size()));
        EXPECT_EQ(d.StopList->topLevelItem(0)->text(1), QStringLiteral("Dandenong South"));
        // The cut cells are joined into one string so that a failure names each of them; an empty
        // string means that none is cut.
        EXPECT_EQ(CutCells(d.StopList).join(QStringLiteral(" | ")).toStdString(), "");
        // The widths are added up and held against the viewport, not the widget, since the list's
        // frame and any scroll bar take room from the columns.
        int columns = 0;
        for (int c = 0; c < d.StopList->columnCount(); ++c)
            columns += d.StopList->columnWidth(c);
        EXPECT_LE(columns, d.StopList->viewport()->width());
        if (const QScreen *on = d.screen())
            EXPECT_LE(d.frameGeometry().width(), on->availableGeometry().width());
        ExpectReadable(&d, QStringLiteral("authority-to-leave-whole"));
        QTest::mouseClick(d.DoneBtn, Qt::LeftButton);
    });
    EXPECT_TRUE(AdjustAuthorityToLeave(job.get()));
}

// Each tick is a request of its own, sent while the dialog is open. The test walks through an
// accepted clear and set, a refusal with a reason, a lost reply and a refusal without a reason,
// then fetches the job again to see what the server kept.
TEST_F(StatusDialogs, AuthorityToLeaveIsSentPerTickAndTurnedBackWhenRefused)
{
    auto job = Fetch(1016);
    ASSERT_TRUE(job);
    // The first stop has its flag set although its row opens without a tick, and the flag is still
    // set in the fresh job at the end: the pickup's row does not mirror it.
    ASSERT_TRUE(job->Stops[0]->atl);
    ScriptedMessageAnswerer answers;
    const QString day = DateToAttr(Today());
    DialogRun<TFSetATL> run([&](TFSetATL &d) {
        ASSERT_EQ(d.StopList->topLevelItemCount(), 3);
        QTreeWidgetItem *pickup = d.StopList->topLevelItem(0);
        QTreeWidgetItem *last = d.StopList->topLevelItem(2);
        EXPECT_EQ(pickup->checkState(0), Qt::Unchecked);
        EXPECT_EQ(d.StopList->topLevelItem(1)->checkState(0), Qt::Unchecked);
        EXPECT_EQ(last->checkState(0), Qt::Checked);
        EXPECT_EQ(last->text(2), QStringLiteral("Lygon Grocer"));
        EXPECT_EQ(last->text(3), QStringLiteral("301 Lygon Street"));
        EXPECT_EQ(d.Panel->DSuburbName->text(), QStringLiteral("Carlton"));
        // Cleared here so that the empty list of requests below speaks for the pickup's tick
        // alone.
        server->clearRequests();
        // The pickup takes no tick: it is gone again by the time setCheckState returns, and
        // nothing was sent.
        pickup->setCheckState(0, Qt::Checked);
        EXPECT_EQ(pickup->checkState(0), Qt::Unchecked);
        EXPECT_TRUE(server->requests(QStringLiteral("despatch")).isEmpty());
        // Clearing sends mask="clear" with the stop's own id, and the request is already logged
        // when setCheckState returns. Setting, as on the middle row next, sends mask="set".
        last->setCheckState(0, Qt::Unchecked);
        EXPECT_EQ(LastDespatch(),
                  QStringLiteral("<qiv><job command=\"mask\" mask=\"clear\" stopid=\"5163\" "
                                 "mode=\"authtoleave\" sa=\"3\" driver=\"21\" book=\"1016\" bday=\"%1\"/></qiv>")
                      .arg(day));
        d.StopList->topLevelItem(1)->setCheckState(0, Qt::Checked);
        EXPECT_TRUE(LastDespatch().contains(QStringLiteral("mask=\"set\" stopid=\"5162\"")));
        // Refused: the tick goes back, said with the server's reason; with
        // no reply, said so.
        ASSERT_TRUE(server->control(QStringLiteral(
            "<refuse module=\"despatch\" element=\"job\" command=\"mask\" reason=\"Stop already delivered\"/>")));
        // This row was cleared with success above, so the refused tick has to fall back to
        // unchecked.
        last->setCheckState(0, Qt::Checked);
        EXPECT_EQ(last->checkState(0), Qt::Unchecked);
        EXPECT_EQ(answers.last().text, QStringLiteral("Failed to change the authority to leave\r\nStop already delivered"));
        // The request is now left without a reply. The middle row was ticked with success before,
        // so here going back means checked again: the old state is restored, not simply an empty
        // box.
        ASSERT_TRUE(server->control(QStringLiteral("<close module=\"despatch\"/>")));
        d.StopList->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        EXPECT_EQ(d.StopList->topLevelItem(1)->checkState(0), Qt::Checked);
        EXPECT_EQ(answers.last().text, QStringLiteral("Failed to change the authority to leave\r\nno reply from the server"));
        // Refused again, a late copy of an earlier answer ("SUCCESS") just
        // ahead of the refusal: the copy is not the mark's answer.
        answers.clear();
        ASSERT_NO_FATAL_FAILURE(LeaveLateCopy(*server, *FQivP));
        ASSERT_TRUE(server->control(QStringLiteral("<refuse module=\"despatch\" element=\"job\" command=\"mask\"/>")));
        last->setCheckState(0, Qt::Checked);
        EXPECT_EQ(last->checkState(0), Qt::Unchecked);
        // This refusal carries no reason, so the message quotes the status of the answer instead.
        // Comparing the whole list also shows that the late copy caused no message of its own.
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Failed to change the authority to leave\r\n"
                                                              "the server answered \"ERROR\"")});
        ExpectReadable(&d, QStringLiteral("authority-to-leave"));
        QTest::mouseClick(d.DoneBtn, Qt::LeftButton);
    });
    EXPECT_TRUE(AdjustAuthorityToLeave(job.get()));
    // Only a new fetch shows what the server holds. The middle stop's set was accepted and its
    // later clear lost, so it is true; the last stop's clear was accepted and both later sets
    // refused, so it is false.
    auto fresh = Fetch(1016);
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->Stops[0]->atl);
    EXPECT_TRUE(fresh->Stops[1]->atl);
    EXPECT_FALSE(fresh->Stops[2]->atl);
    // A stop that is not the job's is refused by the server.
    const QString reply = server->request(
        QStringLiteral("despatch"),
        QStringLiteral("<qiv><job command=\"mask\" mask=\"set\" stopid=\"1\" mode=\"authtoleave\" book=\"1016\" "
                       "bday=\"%1\"/></qiv>")
            .arg(day),
        link->authid);
    // Sent straight to the server, because the dialog lists only the job's own stops and could not
    // produce this request.
    EXPECT_TRUE(reply.contains(QStringLiteral("STATUS=\"ERROR\""))) << reply.toStdString();
}

TEST_F(StatusDialogs, CancelReasonIsAskedAndTheDialogLiftedIntoTheWorkArea)
{
    // A top of 900 with a height of 240 would end at 1140, past the work area's 1000, so the top
    // becomes 1000 - 240 = 760. A top of 700 ends at 940, which fits, and is left alone.
    EXPECT_EQ(TFCancelJob::LiftedTop(900, 240, 1000), 760);
    EXPECT_EQ(TFCancelJob::LiftedTop(700, 240, 1000), 700);
    auto job = Fetch(1002);
    ASSERT_TRUE(job);
    const int workHeight = QGuiApplication::primaryScreen()->availableGeometry().height();
    // A global setting, shared with whatever runs later in the same process; it is switched on for
    // the second half and put back to false at the end.
    prefCancelWithoutReason = false;
    // Counted before the dialog opens; the check after it wants exactly one more, from the OK with
    // an empty reason.
    const int beeps = BeepCount();
    QString reason = QStringLiteral("unchanged");
    DialogRun<TFCancelJob> run([&](TFCancelJob &d) {
        // Lifted to the work area's bottom edge (with room for a window
        // manager's frame, which the offscreen screen does not draw).
        EXPECT_LE(d.frameGeometry().bottom() + 1, workHeight);
        // QRect's bottom() is top + height - 1, hence the + 1. With the check above, the lower
        // edge must lie within the last 32 pixels of the work area, so a dialog lifted too far
        // fails as well.
        EXPECT_GE(d.frameGeometry().bottom() + 1, workHeight - 32);
        EXPECT_EQ(d.x(), 30);
        EXPECT_EQ(d.Panel->DSuburbName->text(), job->Stops[1]->SSuburb);
        EXPECT_EQ(QApplication::focusWidget(), d.Reason);
        QTest::mouseClick(d.Button1, Qt::LeftButton);   // empty: a beep
        EXPECT_TRUE(d.isVisible());
        d.Reason->setFocus();
        QTest::keyClicks(d.Reason, QStringLiteral("Customer rang"));
        QTest::keyClick(d.Reason, Qt::Key_Return);   // no new line
        EXPECT_EQ(d.Reason->toPlainText(), QStringLiteral("Customer rang"));
        ExpectReadable(&d, QStringLiteral("cancel"));
        QTest::mouseClick(d.Button1, Qt::LeftButton);
    });
    // Asked for only 20 pixels above the bottom of the work area, so the dialog has to be lifted;
    // the left position of 30 is kept.
    EXPECT_TRUE(GetCancelReason(30, workHeight - 20, job.get(), reason));
    EXPECT_EQ(reason, QStringLiteral("Customer rang"));
    EXPECT_EQ(BeepCount(), beeps + 1);

    // With the setting on, OK takes an empty box. The reason starts as "unchanged" to prove that
    // the empty text is really written back and not just left out.
    prefCancelWithoutReason = true;
    reason = QStringLiteral("unchanged");
    DialogRun<TFCancelJob> empty([](TFCancelJob &d) { QTest::mouseClick(d.Button1, Qt::LeftButton); });
    EXPECT_TRUE(GetCancelReason(30, 30, job.get(), reason));
    EXPECT_TRUE(reason.isEmpty());
    prefCancelWithoutReason = false;
}

TEST_F(StatusDialogs, CancelForAListJobShowsTheBookingDate)
{
    // A bare row with no stops: the panel has to be filled from the row's flat from and to fields.
    TListJob row;
    row.book = 1015;
    row.bday = TodayNumber();
    // The booking time is two days before the job's day, so the date check below can tell which of
    // the two the panel shows.
    row.time_b = Today() - 2 + EncodeTime(6, 0);
    row.fromsub = QStringLiteral("Fitzroy");
    row.fname = QStringLiteral("Bluegum Florists");
    row.faddr = QStringLiteral("4/88 Brunswick Street");
    row.tosub = QStringLiteral("Carlton");
    row.tname = QStringLiteral("Reception Hall");
    QString reason;
    DialogRun<TFCancelJob> run([&](TFCancelJob &d) {
        EXPECT_EQ(d.Panel->JobDate->text(), DateTextBlank(Today() - 2));
        EXPECT_EQ(d.Panel->AddressDetails->text(), QStringLiteral("Bluegum Florists\n4/88 Brunswick Street\n"));
        EXPECT_EQ(d.Panel->DSuburbName->text(), QStringLiteral("Carlton"));
        QTest::mouseClick(d.Button2, Qt::LeftButton);
    });
    // Cancel returns false. So does a null row in the next call, and without a dialog, as no run
    // is waiting to close one.
    EXPECT_FALSE(GetCancelReasonForListJob(10, 10, &row, reason));
    EXPECT_FALSE(GetCancelReasonForListJob(10, 10, nullptr, reason));
}

TEST_F(StatusDialogs, FutileNumberIsAllocatedOrTheDialogCloses)
{
    TListJob *row = Row(1001);
    ASSERT_TRUE(row);
    // A marker no allocation gives: it shows later whether the variable was written.
    int futile = -1;
    QString reason;
    DialogRun<TFFutileJob> run([&](TFFutileJob &d) {
        // The number is already in when the body runs, so the checks and the OK below need no wait
        // of their own.
        EXPECT_FALSE(d.FutileNumber->text().isEmpty());
        // Put at the point, pulled inside the screen: against its right and
        // bottom edges, nothing cut.
        const QRect area = d.screen()->availableGeometry();
        const QRect frame = d.frameGeometry();
        EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y();
        // (the frame allowed for a window manager's is at least as wide as
        // the offscreen screen's)
        EXPECT_GE(frame.right(), area.right() - 8);
        EXPECT_GE(frame.bottom(), area.bottom() - 32);
        d.Reason->setText(QStringLiteral("Closed"));
        ExpectReadable(&d, QStringLiteral("futile"));
        QTest::mouseClick(d.Button1, Qt::LeftButton);
    });
    // The point lies so near the lower right corner that the dialog would stick out there, which
    // is what the edge checks in the body rely on.
    EXPECT_TRUE(GetFutileReason(1500, 950, row, futile, reason));
    EXPECT_GT(futile, 0);
    EXPECT_EQ(reason, QStringLiteral("Closed"));
    // One opening takes one number: the table holds a single row after it.
    EXPECT_EQ(server->query(QStringLiteral("SELECT count(*) FROM futilenumbers")).value(0).value(0),
              QStringLiteral("1"));

    // Three ways of getting no number. The first reports SUCCESS, yet with number 0, which counts
    // as a failure just as a refusal does.
    struct Case {
        const char *what;
        QString fault;
    } cases[] = {
        {"failno 0", QStringLiteral("<reply module=\"despatch\"><qiv><job command=\"futileno\" STATUS=\"SUCCESS\" "
                                    "failno=\"0\"/></qiv></reply>")},
        {"refused", QStringLiteral("<refuse module=\"despatch\" element=\"job\" command=\"futileno\"/>")},
        {"busy link", QString()},
    };
    for (const Case &c : cases) {
        if (!c.fault.isEmpty()) {
            ASSERT_TRUE(server->control(c.fault));
        }
        // The case without a fault is the busy one: the link is marked busy so that the number
        // cannot be asked for.
        link->busy = c.fault.isEmpty();
        ScriptedMessageAnswerer answers;
        futile = -1;
        // No run is set up here, so nothing would press a button: the dialog has to end by itself,
        // with one message and the marker untouched.
        EXPECT_FALSE(GetFutileReason(10, 10, row, futile, reason)) << c.what;
        // Released before the checks, as the link is shared with everything that follows.
        link->busy = false;
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Failed to allocate a futile number")}) << c.what;
        EXPECT_EQ(futile, -1) << c.what;
    }
}

TEST_F(StatusDialogs, PodDialogStartsFromTheRowsPodAndReturnsTheTyped)
{
    TListJob *done = nullptr;
    // Takes the first completed row with enough in it: a time and a name to compare with the
    // boxes, and a stop after the pickup, because drop 0 is read from stops[1].
    for (const auto &r : JobListHandler->_completedJobList)
        if (r->time_pod > 0 && !r->podname.isEmpty() && r->stops.size() >= 2) {
            done = r.get();
            break;
        }
    ASSERT_TRUE(done);
    TDateTime when = 0;
    QString name;
    DialogRun<TFSetPOD> run([&](TFSetPOD &d) {
        EXPECT_EQ(d.PODName->text(), done->podname.str());
        EXPECT_EQ(d.PODTime->text(), TimeText(done->time_pod));
        // The pickup is not counted: a row with three stops reads "1 of 2" for drop 0.
        EXPECT_EQ(d.Panel->StopNumber->text(), QStringLiteral("1 of %1").arg(done->stops.size() - 1));
        EXPECT_EQ(d.Panel->SuburbName->text(), done->stops[1]->sub.str());
        EXPECT_EQ(QApplication::focusWidget(), d.PODName);
        d.PODName->selectAll();
        // The spaces at both ends are typed on purpose; the name has to come back with them,
        // untrimmed.
        QTest::keyClicks(d.PODName, QStringLiteral(" A Lee "));
        // Back to the time, typed: Enter there moves on to the name.
        QTest::keyClick(d.PODName, Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_EQ(QApplication::focusWidget(), d.PODTime);
        d.PODTime->selectAll();
        // Four digits without a colon are read as hours and minutes, here 11:20.
        QTest::keyClicks(d.PODTime, QStringLiteral("1120"));
        QTest::keyClick(d.PODTime, Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), d.PODName);
        EXPECT_TRUE(d.isVisible());
        ExpectReadable(&d, QStringLiteral("pod"));
        QTest::mouseClick(d.Button1, Qt::LeftButton);
    });
    EXPECT_TRUE(GetPodDetails(done, 0, when, name));
    EXPECT_EQ(name, QStringLiteral(" A Lee "));
    // The whole part of a TDateTime is the day and the fraction the time. The row's day is kept
    // and only the time replaced: 11:20 is 680 of 1440 minutes, about 0.4722. The tolerance of
    // 1e-6 day is under a tenth of a second.
    EXPECT_NEAR(when, std::floor(done->time_pod) + EncodeTime(11, 20), 1e-6);

    // A drop the row does not have: true without a dialog, values untouched.
    when = 0;
    name.clear();
    // Drop 0 is stops[1], so an index equal to the number of stops is past the end. These calls,
    // and the one with a null row, must return without opening anything, as no run is there to
    // close a dialog.
    EXPECT_TRUE(GetPodDetails(done, int(done->stops.size()), when, name));
    EXPECT_TRUE(GetPodReference(done, int(done->stops.size()), when, name));
    EXPECT_TRUE(GetPodDetails(nullptr, 0, when, name));
    EXPECT_EQ(when, 0);

    // Reference form with the operator's name offered and the server's time.
    TListJob *open = Row(1016);
    ASSERT_TRUE(open);
    // Also a global setting; it is put back once the dialog has closed.
    PrefDefaultPODName = true;
    DialogRun<TFSetPOD> reference([&](TFSetPOD &d) {
        EXPECT_EQ(d.Heading->text(), QStringLiteral("Customer Reference Info"));
        EXPECT_EQ(d.PODName->text(), OperatorName);
        EXPECT_EQ(d.PODDate->text(), DateTextBlank(ServerToday()));
        QTest::mouseClick(d.Button2, Qt::LeftButton);
    });
    // Left by Cancel, so the answer is false even though a name and a date were on offer.
    EXPECT_FALSE(GetPodReference(open, 1, when, name));
    PrefDefaultPODName = false;
}

// Enter in the name box, the last before OK, presses OK: the name as typed
// is read and the dialog closes with it; so does Enter on OK. Enter in the
// time box moves on, the time read, and an unreadable time is said there and
// keeps the dialog open until it reads.
TEST_F(StatusDialogs, EnterInTheNameBoxOrOnOkPressesOk)
{
    TListJob *open = Row(1016);
    ASSERT_TRUE(open);
    TDateTime when = 0;
    QString name;
    ScriptedMessageAnswerer answers;
    DialogRun<TFSetPOD> run([&](TFSetPOD &d) {
        ASSERT_EQ(QApplication::focusWidget(), d.PODName);
        QTest::keyClick(d.PODName, Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_EQ(QApplication::focusWidget(), d.PODTime);
        d.PODTime->selectAll();
        QTest::keyClicks(d.PODTime, QStringLiteral("xyz"));
        // "xyz" cannot be read as a time, so this Enter must bring one message and leave the
        // dialog open.
        QTest::keyClick(d.PODTime, Qt::Key_Return);
        // Said, and back in the time box once the move has settled (the
        // return into the box is posted behind the move that refused).
        EXPECT_EQ(answers.count(), 1) << answers.texts().join(QLatin1Char('|')).toStdString();
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), d.PODTime);
        EXPECT_TRUE(d.isVisible());
        d.PODTime->selectAll();
        QTest::keyClicks(d.PODTime, QStringLiteral("0945"));
        QTest::keyClick(d.PODTime, Qt::Key_Return);
        ASSERT_EQ(QApplication::focusWidget(), d.PODName);
        EXPECT_TRUE(d.isVisible());
        d.PODName->selectAll();
        QTest::keyClicks(d.PODName, QStringLiteral("R. Singh"));
        QTest::keyClick(d.PODName, Qt::Key_Return);
        // The dialog is already closed when the key press returns, with no click on OK.
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_TRUE(GetPodDetails(open, 0, when, name));
    EXPECT_EQ(name, QStringLiteral("R. Singh"));
    // Only the time of day is compared: 09:45 is 585 of 1440 minutes, 0.40625. The day is left out
    // of this check.
    EXPECT_NEAR(when - std::floor(when), EncodeTime(9, 45), 1e-6);
    // Still the one message, from "xyz": the corrected time and the closing said nothing more.
    EXPECT_EQ(answers.count(), 1);

    // Tabbed on to OK, Enter presses it.
    DialogRun<TFSetPOD> onOk([&](TFSetPOD &d) {
        d.PODName->selectAll();
        QTest::keyClicks(d.PODName, QStringLiteral("M. Chen"));
        QTest::keyClick(d.PODName, Qt::Key_Tab);
        // Tab from the name goes straight to OK. Were another widget between them, the Enter below
        // would not be testing the button.
        ASSERT_EQ(QApplication::focusWidget(), d.Button1);
        QTest::keyClick(d.Button1, Qt::Key_Return);
        EXPECT_FALSE(d.isVisible());
    });
    when = 0;
    EXPECT_TRUE(GetPodDetails(open, 0, when, name));
    EXPECT_EQ(name, QStringLiteral("M. Chen"));
}

TEST_F(StatusDialogs, PodQueryIsRaisedForANameOnly)
{
    TListJob *row = Row(1001);
    ASSERT_TRUE(row);
    server->clearRequests();
    // A name of spaces alone counts as no name, and nothing is sent.
    RaisePodQuery(row, Today() + EncodeTime(14, 5), QStringLiteral("   "));
    EXPECT_TRUE(server->requests(QStringLiteral("despatch")).isEmpty());
    // The space at the end is kept in the message, which is why the expected text has two spaces
    // before "at": the test for an empty name ignores spaces, the text sent does not.
    RaisePodQuery(row, Today() + EncodeTime(14, 5), QStringLiteral("J. Lee "));
    EXPECT_EQ(LastDespatch(),
              QStringLiteral("<qiv><query command=\"newquery\" book=\"1001\" bday=\"%1\" "
                             "status=\"1\" tooptr=\"\" fromoptr=\"sarah\" raised=\"2\" destination=\"1\" "
                             "msg=\"POD Taken, please notify customer. Signed for by J. Lee  at 14:05\"/></qiv>")
                  .arg(TodayNumber()));
    // Highest id first, so the first row is the query just raised; both of its columns are
    // compared at once.
    EXPECT_EQ(server->query(QStringLiteral("SELECT raised, destination FROM queries WHERE book=1001 ORDER BY id DESC")).value(0),
              (QStringList{QStringLiteral("2"), QStringLiteral("1")}));
    // Refused, or no reply: said with the server's reason, or that none came.
    const QString queries = QStringLiteral("SELECT COUNT(*) FROM queries WHERE book=1001");
    // Counted after the query that succeeded, so the same count at the end proves that neither
    // failed call left a row behind.
    const QString before = server->query(queries).value(0).value(0);
    ScriptedMessageAnswerer answers;
    ASSERT_TRUE(server->control(QStringLiteral(
        "<refuse module=\"despatch\" element=\"query\" command=\"newquery\" reason=\"Queries are closed for the day\"/>")));
    RaisePodQuery(row, Today(), QStringLiteral("Sam"));
    ASSERT_TRUE(server->control(QStringLiteral("<close module=\"despatch\"/>")));
    RaisePodQuery(row, Today(), QStringLiteral("Sam"));
    EXPECT_EQ(answers.texts(),
              (QStringList{QStringLiteral("Failed to raise the POD query\r\nQueries are closed for the day"),
                           QStringLiteral("Failed to raise the POD query\r\nno reply from the server")}));
    EXPECT_EQ(server->query(queries).value(0).value(0), before);
}

// The job's dialogs opened from a window (the job details in the main
// window, a floating window) come up over that window, not in the screen's
// top-left corner over the driver list; so does Geo Fence Setup the first
// time (later where the despatcher last left it).
TEST_F(StatusDialogs, TheDialogsComeUpOverTheWindowTheyAreOpenedFrom)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget opener;
    opener.setWindowTitle(QStringLiteral("opener"));
    // Well away from the screen's corner: the window's middle is about 860 across and 540 down
    // from the corner of the work area, so a dialog put in the corner cannot pass for one centred
    // on the window.
    opener.setGeometry(QRect(area.topLeft() + QPoint(360, 180), QSize(1000, 720)));
    opener.show();
    opener.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&opener));
    auto job = Fetch(1016);
    ASSERT_TRUE(job);
    ScriptedMessageAnswerer answers;
    // Any message box that comes up without a scripted answer is cancelled, so it cannot hold up
    // the loop.
    answers.fallback = MsgResult::Cancel;
    const struct {
        const char *name;
        const char *objectName;
        std::function<void()> open;
    } cases[] = {
        {"Event Code Entry", "FEventCodeEntry", [&] { EnterEventCode(job.get()); }},
        {"Modify stop times", nullptr, [&] { ShowModifyStopTimes(job.get()); }},
        {"Authority to Leave", nullptr, [&] { AdjustAuthorityToLeave(job.get()); }},
        {"Geo Fence Setup", "FGeofence", [] { ShowGeofenceSetup(); }},
    };
    // None of these calls is given a window to open over, so the opener has to be the active one
    // each time. It is activated anew in every round, as the dialog before it had taken the focus.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        opener.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&opener));
        QRect shown;
        QString title;
        // The run is typed as plain QDialog so that one body serves all four dialogs.
        DialogRun<QDialog> run([&](QDialog &d) {
            // The place is read only once the window is on screen and the waiting events are
            // handled, so a late move is included.
            QTest::qWaitForWindowExposed(&d);
            QCoreApplication::processEvents();
            shown = d.frameGeometry();
            title = d.windowTitle();
            // Ends the dialog without accepting it, which lets the opening call return.
            d.reject();
        });
        c.open();
        // A default QRect is not valid, so a dialog that never came up fails here rather than in
        // the distance check.
        ASSERT_TRUE(shown.isValid());
        EXPECT_FALSE(title.isEmpty());
        const QPoint offset = shown.center() - opener.frameGeometry().center();
        // The distance is the sum of the sideways and the up and down offset between the two
        // centres: 40 and 20 just pass, 40 and 30 do not.
        EXPECT_LE(offset.manhattanLength(), 60)
            << title.toStdString() << " at " << shown.x() << "," << shown.y() << " " << shown.width() << "x"
            << shown.height() << ", the opener's centre " << opener.frameGeometry().center().x() << ","
            << opener.frameGeometry().center().y();
        EXPECT_NE(shown.topLeft(), area.topLeft()) << "in the screen's top-left corner";
    }
}
