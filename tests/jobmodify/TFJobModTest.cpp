// The job-modify dialog against the demo site: a multi-leg job modified and
// saved with its change note, OK while the server reprices, refused saves,
// bookings (blank, refused account, copied from a completed job), one dialog
// at a time, stop operations under way, and the frequent-address messages.
#include "screens/jobmodify/JobModEntries.h"
#include "screens/jobmodify/TFJobMod.h"
#include "screens/jobmodify/TStepAnimation.h"
#include "screens/jobmodify/TStopAddress.h"

#include "JobModifyFixture.h"
#include "GuiWait.h"
#include "MainWindowFixture.h"
#include "Readability.h"

#include "commands/CommandServices.h"
#include "commands/ScreenServices.h"
#include "core/Globals.h"
#include "core/Money.h"
#include "core/ShellServices.h"
#include "core/Preferences.h"
#include "core/Themes.h"
#include "core/TFQivP.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "model/TNote.h"
#include "model/TQivJob.h"
#include "model/TService.h"
#include "model/TStop.h"
#include "platform/MessageDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

using DialogDriver = JobModDialogDriver;

// Runs the general dialog tests. In each one that drives the dialog, the DialogDriver is set up
// before the ScreenServices entry is called, because the entry does not return until the dialog
// has closed. The driver's lambda therefore plays the user, and checks on the stored job come
// after the entry call. The entry's result tells the two endings apart: true after a save or a
// booking, false after a cancel.
class TFJobModTest : public JobModifyServerTest {
protected:
    // Counts the requests to a module whose text holds the needle. A test that measures one step
    // takes a count first and compares the difference, so requests sent while the dialog opened do
    // not disturb it.
    int CountRequests(const QString &module, const QString &needle) const
    {
        return CountRequestsHolding(*server, module, needle);
    }
};

// Walks one job through display, a leg change, two edits and a save. A leg joins two neighbouring
// stops, so four stops give legs 0 to 2, and the lines and weight shown belong to the current leg.
// The weight and the address are changed in different ways, and both must reach the stored job and
// its change note.
TEST_F(TFJobModTest, ShowsTheLegsOfADemoJobAndSavesWithItsChangeNote)
{
    auto row = Row(1002);
    DialogDriver driver([&](TFJobMod &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Modify Job Details"));
        ASSERT_EQ(d.stopBoxes().size(), 4u);
        EXPECT_EQ(d.stopBoxes()[0]->Title(), QStringLiteral("Fitzroy"));
        EXPECT_EQ(d.stopBoxes()[1]->lbl->text(), QStringLiteral("2/4"));
        EXPECT_EQ(d.Code[0]->text(), QStringLiteral("EXP"));
        EXPECT_FALSE(d.Button1->isEnabled());
        EXPECT_TRUE(d.Button8->isVisible());

        QTest::mouseClick(d.Button2, Qt::LeftButton);
        ASSERT_TRUE(WaitIdle(d));
        EXPECT_EQ(d.currentLeg(), 1);
        EXPECT_EQ(d.Code[0]->text(), QStringLiteral("STD"));
        // On leg 0, box i stands at 64 + 267 * i, which puts box 1 at 331. Moving to leg 1 shifts
        // the strip by one box width, so the leg's own first stop takes the place at 64.
        EXPECT_EQ(d.stopBoxes()[1]->left(), 64);
        EXPECT_EQ(d.Weight->text(), QStringLiteral("6"));
        SaveGrab(&d, QStringLiteral("jobmod-leg1"));
        ExpectReadable(&d, QStringLiteral("jobmod-leg1"));

        TypeAndLeaveSettled(d.Weight, QStringLiteral("9"));
        // The text is set without the box ever taking the focus, so no leaving of the field
        // carries it into the job. The save must still pick it up. Box index 2 is the "stop 3"
        // named in the change note.
        d.stopBoxes()[2]->edit[1]->setText(QStringLiteral("24 Lygon Street"));
        ASSERT_TRUE(WaitIdle(d));
        QTest::mouseClick(d.Button3, Qt::LeftButton);
        EXPECT_TRUE(WaitClosed(d));
    });
    ScriptedMessageAnswerer answers;
    EXPECT_TRUE(ScreenServices.ModifyListJob(row.get()));
    EXPECT_EQ(answers.count(), 0) << answers.texts().join(QLatin1Char('|')).toStdString();
    // FJobMod points at the open dialog and must be null again once the entry has returned.
    EXPECT_FALSE(FJobMod);

    const QString stored = Stored(1002);
    EXPECT_TRUE(stored.contains(QStringLiteral("24 Lygon Street")));
    EXPECT_TRUE(stored.contains(QStringLiteral("Weight changed from 6 to 9")));
    EXPECT_TRUE(stored.contains(QStringLiteral("code=\"MOD\"")));
    EXPECT_TRUE(stored.contains(QStringLiteral("Changed address of stop 3")));
    EXPECT_EQ(CountRequests(QStringLiteral("despatch"), QStringLiteral("command=\"replace\"")), 1);
}

TEST_F(TFJobModTest, OkDuringALateRepriceSavesOnceAfterIt)
{
    // The reprice is made slow on purpose so that OK falls inside it. RunPrice waits for the late
    // reply while timers still run, which lets the presser click during the call. The dialog must
    // remember the OK, let the price arrive, and then save and close without another click.
    auto row = Row(1015);
    DialogDriver driver([&](TFJobMod &d) {
        ASSERT_TRUE(WaitIdle(d));
        // Clears what opening the dialog sent, so the count of saves after the entry returns
        // covers just this step.
        server->clearRequests();
        ASSERT_TRUE(server->control(QStringLiteral("<late module=\"booking\" seconds=\"1\"/>")));
        // The quote waits inside the reprice: OK is pressed from a timer that
        // runs while the link waits.
        bool pressed = false;
        QTimer presser;
        QObject::connect(&presser, &QTimer::timeout, [&] {
            // The press must fall in a narrow window: pricing has begun and the link is waiting
            // for its reply. A tick that comes before that does nothing, and the pressed flag
            // stops later ticks from clicking again.
            if (pressed || !d.runningPrice || !FQivP->busy)
                return;
            pressed = true;
            // OK is clicked twice in a row. Both clicks may do no more than set closeWindow, since
            // the test ends by expecting a single "replace" request.
            QTest::mouseClick(d.Button3, Qt::LeftButton);
            QTest::mouseClick(d.Button3, Qt::LeftButton);
            EXPECT_TRUE(d.isVisible());
            EXPECT_TRUE(d.closeWindow);
        });
        presser.start(10);
        d.RunPrice();
        EXPECT_TRUE(WaitClosed(d));
        EXPECT_TRUE(pressed);
    });
    ScriptedMessageAnswerer answers;
    EXPECT_TRUE(ScreenServices.ModifyListJob(row.get()));
    EXPECT_EQ(CountRequests(QStringLiteral("despatch"), QStringLiteral("command=\"replace\"")), 1);
    EXPECT_EQ(answers.count(), 0);
}

TEST_F(TFJobModTest, RefusedOrUnansweredSavesKeepTheDialogOpen)
{
    struct Case {
        const char *name;
        const char *control;
        const char *message;
    };
    // The three refusals differ in status but lead to the same text: the fixed first line, a
    // carriage return and the server's reason. In the last case the link closes before a reply, so
    // there is no reason to quote and the dialog supplies its own.
    const Case cases[] = {
        {"failure", "<refuse module=\"despatch\" element=\"job\" command=\"replace\" status=\"FAILURE\" reason=\"Locked\"/>",
         "Failed to modify job.\rLocked"},
        {"error", "<refuse module=\"despatch\" element=\"job\" command=\"replace\" status=\"ERROR\" reason=\"Broken\"/>",
         "Failed to modify job.\rBroken"},
        {"locked", "<refuse module=\"despatch\" element=\"job\" command=\"replace\" status=\"LOCKED\" reason=\"In use by Ann\"/>",
         "Failed to modify job.\rIn use by Ann"},
        {"no reply", "<close module=\"despatch\" when=\"before\"/>", "Failed to modify job.\rno reply from the server"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto row = Row(1015);
        // Declared before the driver because the lambda refers to it, and made anew for each case
        // so that a count of 1 means this case's message alone.
        ScriptedMessageAnswerer answers;
        DialogDriver driver([&](TFJobMod &d) {
            ASSERT_TRUE(WaitIdle(d));
            ASSERT_TRUE(server->control(QString::fromLatin1(c.control)));
            // The control spoils one request. The first OK meets it and the second finds the
            // server answering normally, so the same dialog can finish with a real save and the
            // entry returns true.
            QTest::mouseClick(d.Button3, Qt::LeftButton);
            QTest::qWait(100);
            EXPECT_TRUE(d.isVisible());
            ASSERT_EQ(answers.count(), 1);
            EXPECT_EQ(answers.last().kind, MsgKind::Error);
            EXPECT_EQ(answers.last().text, QString::fromLatin1(c.message));
            // Corrected and pressed again, the save goes through.
            QTest::mouseClick(d.Button3, Qt::LeftButton);
            EXPECT_TRUE(WaitClosed(d));
        });
        EXPECT_TRUE(ScreenServices.ModifyListJob(row.get()));
    }
}

TEST_F(TFJobModTest, BlankBookingAsksForTheCustomerMarksRequiredFieldsAndBooks)
{
    // Stands in for the customer search. A booking with no job number to copy from asks for its
    // customer first, and returning true accepts the code and name filled in here.
    ScreenServices.onSearchCustomer = [](QLineEdit *, QString &clno, QString &name, int key) {
        EXPECT_EQ(key, 117);
        clno = QStringLiteral("KORU");
        name = QStringLiteral("Koru Freight Forwarding");
        return true;
    };
    // Supplies the note when Button12 is clicked. At that point the job has no number yet, so the
    // note has to be kept by the dialog and sent after the booking, under the number the server
    // gave.
    CommandServices.onAddJobNote = [](int, const QString &, const QString &) {
        auto n = std::make_unique<TNote>();
        n->code = QStringLiteral("GEN");
        n->optr = QStringLiteral("sarah");
        n->note = QStringLiteral("Call before delivery");
        return n;
    };
    // A book of 0 asks for a blank booking; a real number, as in the copy tests, names the job to
    // copy. Both variables are also outputs and carry the new job's number and day back.
    int book = 0, bday = 0;
    ScriptedMessageAnswerer answers;
    DialogDriver driver([&](TFJobMod &d) {
        // The customer arrives through the search after the dialog has opened, so the driver waits
        // for the code before it reads labels and marks that depend on the customer.
        ASSERT_TRUE(WaitFor([&] { return d.CustomerCode->text() == QStringLiteral("KORU"); }, 5000));
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Book Job"));
        EXPECT_EQ(d.Button3->text(), QStringLiteral("Book Job"));
        EXPECT_EQ(d.JobNumber->text(), QStringLiteral("NEW JOB"));
        EXPECT_TRUE(d.reqlbl1->isVisible());
        EXPECT_EQ(d.Ref1Label->text(), QStringLiteral("Air waybill :"));
        SaveGrab(&d, QStringLiteral("jobmod-booking"));
        ExpectReadable(&d, QStringLiteral("jobmod-booking"));

        d.stopBoxes()[0]->SetLines({QStringLiteral("Koru Freight"), QStringLiteral("1 Dock Road")});
        d.stopBoxes()[1]->SetLines({QStringLiteral("Harbour Store"), QStringLiteral("9 Pier Street")});
        TypeAndLeaveSettled(d.Code[0], QStringLiteral("STD"));
        ASSERT_TRUE(WaitIdle(d));
        // The new line is priced as the one unit it shows (STD: 18.50 flat).
        EXPECT_EQ(d.Qty[0]->text(), QStringLiteral("1.00"));
        EXPECT_EQ(d.AmountEx[0]->text(), QStringLiteral("18.50"));
        // This first OK is meant to fail: the caller and the first reference are still blank. The
        // dialog must stay open and paint those boxes yellow instead of sending the booking.
        QTest::mouseClick(d.Button3, Qt::LeftButton);
        QTest::qWait(50);
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(d.Caller->styleSheet().contains(QStringLiteral("#ffff00"))) << d.Caller->styleSheet().toStdString();
        EXPECT_TRUE(d.REF1->styleSheet().contains(QStringLiteral("#ffff00")));

        TypeAndLeaveSettled(d.Caller, QStringLiteral("ANA"));
        TypeAndLeaveSettled(d.REF1, QStringLiteral("AWB-1"));
        TypeAndLeaveSettled(d.REF2, QStringLiteral("Harbour"));
        TypeAndLeaveSettled(d.OWNNO, QStringLiteral("K-77"));
        QTest::mouseClick(d.Button12, Qt::LeftButton);
        ASSERT_TRUE(WaitIdle(d));
        QTest::mouseClick(d.Button3, Qt::LeftButton);
        EXPECT_TRUE(WaitClosed(d));
    });
    EXPECT_TRUE(ScreenServices.BookNewJob(book, bday));
    EXPECT_GT(book, 1000);
    // 999929 is the number an ended booking leaves behind, and it would pass the check above, so
    // it is ruled out by itself.
    EXPECT_NE(book, 999929);
    EXPECT_EQ(bday, TodayDayNumber());
    ASSERT_GE(answers.count(), 1);
    EXPECT_EQ(answers.last().text, QStringLiteral("Job Booked Job number %1").arg(book));
    const QString stored = Stored(book);
    EXPECT_TRUE(stored.contains(QStringLiteral("AWB-1"))) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("Harbour Store")));
    // The stored fee is in cents: the 18.50 shown in the line's amount box is held as 1850.
    EXPECT_TRUE(stored.contains(QStringLiteral("code=\"STD\"")) && stored.contains(QStringLiteral("fee=\"1850\"")))
        << stored.toStdString();
    // The job lists show the new job's customer by the name the server has.
    EXPECT_TRUE(stored.contains(QStringLiteral("name=\"Koru Freight Forwarding\""))) << stored.toStdString();
    const auto notes = server->query(QStringLiteral("SELECT note FROM notes WHERE book=%1").arg(book));
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes.first().first(), QStringLiteral("Call before delivery"));
}

// The booking's note refused in each form: the job stands (booked and said),
// and the note not added is said with the reason; the server holds no note.
TEST_F(TFJobModTest, ABookingsNoteRefusedIsSaidAfterTheBooking)
{
    ScreenServices.onSearchCustomer = [](QLineEdit *, QString &clno, QString &name, int) {
        clno = QStringLiteral("KORU");
        name = QStringLiteral("Koru Freight Forwarding");
        return true;
    };
    CommandServices.onAddJobNote = [](int, const QString &, const QString &) {
        auto n = std::make_unique<TNote>();
        n->code = QStringLiteral("GEN");
        n->optr = QStringLiteral("sarah");
        n->note = QStringLiteral("Call before delivery");
        return n;
    };
    struct Case { const char *refusal, *reason; };
    const Case cases[] = {
        {"status=\"LOCKED\" reason=\"Notes are full\"", "Notes are full"},
        {"status=\"FAILED\" reason=\"Notes are full\"", "Notes are full"},
        {"form=\"nosection\"", "the server's reply has no \"notes\" section"},
        {"form=\"commanderror\" reason=\"Notes are full\"", "Notes are full"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.refusal);
        int book = 0, bday = 0;
        ScriptedMessageAnswerer answers;
        DialogDriver driver([&](TFJobMod &d) {
            ASSERT_TRUE(WaitFor([&] { return d.CustomerCode->text() == QStringLiteral("KORU"); }, 5000));
            d.stopBoxes()[0]->SetLines({QStringLiteral("Koru Freight"), QStringLiteral("1 Dock Road")});
            d.stopBoxes()[1]->SetLines({QStringLiteral("Harbour Store"), QStringLiteral("9 Pier Street")});
            TypeAndLeaveSettled(d.Code[0], QStringLiteral("STD"));
            TypeAndLeaveSettled(d.Caller, QStringLiteral("ANA"));
            TypeAndLeaveSettled(d.REF1, QStringLiteral("AWB-1"));
            TypeAndLeaveSettled(d.REF2, QStringLiteral("Harbour"));
            TypeAndLeaveSettled(d.OWNNO, QStringLiteral("K-77"));
            QTest::mouseClick(d.Button12, Qt::LeftButton);
            ASSERT_TRUE(WaitIdle(d));
            // Armed just before OK, when all else is typed and idle. It names the "notes" module,
            // so the booking request itself goes through and the refusal meets the note that
            // follows it.
            ASSERT_TRUE(server->control(QStringLiteral("<refuse module=\"notes\" element=\"notes\" command=\"add\" %1/>")
                                            .arg(QLatin1String(c.refusal))));
            QTest::mouseClick(d.Button3, Qt::LeftButton);
            EXPECT_TRUE(WaitClosed(d));
        });
        // The entry still returns true with the new number: the note is sent after the job is
        // booked, and its refusal does not undo the booking.
        EXPECT_TRUE(ScreenServices.BookNewJob(book, bday));
        ASSERT_GT(book, 1000);
        // Comparing the whole list checks the order as well as the words: first the booked number,
        // then the failed note, and nothing else.
        EXPECT_EQ(answers.texts(), (QStringList{QStringLiteral("Job Booked Job number %1").arg(book),
                                                QStringLiteral("The note was not added to job %1.\r\n%2")
                                                    .arg(book)
                                                    .arg(QLatin1String(c.reason))}));
        EXPECT_TRUE(Stored(book).contains(QStringLiteral("AWB-1")));
        EXPECT_TRUE(server->query(QStringLiteral("SELECT note FROM notes WHERE book=%1").arg(book)).isEmpty());
    }
}

// A new booking's empty delivery stop shows its suburb as a box the
// despatcher sees and clicks; clicks in the address lines, and between
// them, stay with the address (the typing goes into the line), and only the
// suburb box or the box's head asks for a suburb.
TEST_F(TFJobModTest, BookingStopShowsItsSuburbBoxAndTheAddressLinesKeepTheirClicks)
{
    ScreenServices.onSearchCustomer = [](QLineEdit *, QString &clno, QString &name, int) {
        clno = QStringLiteral("KORU");
        name = QStringLiteral("Koru Freight Forwarding");
        return true;
    };
    int asked = 0;
    // Writes the choice into the stop, as a real pick would, and returns true for "chosen". The
    // counter is what tells a click that asks for a suburb from one that does not.
    ScreenServices.onPickStopSuburb = [&](TQivJob *, TStop *stop, int, int) {
        ++asked;
        stop->SSuburb = QStringLiteral("Richmond");
        return true;
    };
    int book = 0, bday = 0;
    DialogDriver driver([&](TFJobMod &d) {
        ASSERT_TRUE(WaitFor([&] { return d.CustomerCode->text() == QStringLiteral("KORU"); }, 5000));
        ASSERT_TRUE(WaitIdle(d));
        ASSERT_GE(d.stopBoxes().size(), 2u);
        TStopAddress *drop = d.stopBoxes()[1].get();
        EXPECT_TRUE(drop->Title().isEmpty());
        ASSERT_TRUE(drop->suburb->isVisible()) << "an empty stop shows its suburb box";
        EXPECT_GE(drop->suburb->width(), 100);
        EXPECT_GE(drop->suburb->height(), 18);
        // A click on a line, and one in the room between two lines.
        QTest::mouseClick(drop->edit[1], Qt::LeftButton, {}, QPoint(20, 10));
        // QRect's bottom() is the last row inside the line, so adding 2 lands just below it. The
        // two checks that follow make sure the point lies in neither line. The point is handed to
        // gb unchanged, which holds as long as the lines are direct children of gb, since
        // geometry() is in the parent's coordinates.
        const QPoint gap(drop->edit[1]->x() + 20, drop->edit[1]->geometry().bottom() + 2);
        ASSERT_FALSE(drop->edit[1]->geometry().contains(gap));
        ASSERT_FALSE(drop->edit[2]->geometry().contains(gap));
        QTest::mouseClick(drop->gb, Qt::LeftButton, {}, gap);
        EXPECT_EQ(asked, 0) << "the address lines are the address's";
        drop->edit[1]->setFocus();
        // The keys go to whatever widget has the focus, not to the line by name. If the focus had
        // gone elsewhere, the line would stay empty and the next check would fail.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("9 Pier Street"));
        EXPECT_EQ(drop->edit[1]->text(), QStringLiteral("9 Pier Street"));
        // A release alone (the end of a double click in a window that closed
        // above) is no click.
        QTest::mouseRelease(drop->suburb, Qt::LeftButton);
        EXPECT_EQ(asked, 0);
        // The suburb box asks, and shows what was chosen.
        QTest::mouseClick(drop->suburb, Qt::LeftButton);
        EXPECT_EQ(asked, 1);
        // The pick must show in two places: the box's title and the suburb box's own text.
        EXPECT_EQ(drop->Title(), QStringLiteral("Richmond"));
        EXPECT_EQ(drop->suburb->text(), QStringLiteral("Richmond"));
        ExpectReadable(&d, QStringLiteral("jobmod-booking-suburb-box"));
        ASSERT_TRUE(WaitIdle(d));
        d.reject();
    });
    EXPECT_FALSE(ScreenServices.BookNewJob(book, bday));
}

TEST_F(TFJobModTest, BookingRefusedForAClosedAccountOrACancelledSearch)
{
    // Two ways for a booking to end before it starts. "SHUT" is a customer whose account is
    // closed; the empty string makes the search return false, as a cancelled one does. A closed
    // account is explained in a message, while a cancelled search ends without one.
    for (const QString &code : {QStringLiteral("SHUT"), QString()}) {
        SCOPED_TRACE(code.toStdString());
        // The code is captured by copy because the hook stays in ScreenServices after this pass of
        // the loop, when the loop's own string is gone.
        ScreenServices.onSearchCustomer = [code](QLineEdit *, QString &clno, QString &, int) {
            clno = code;
            return !code.isEmpty();
        };
        ScriptedMessageAnswerer answers;
        int book = 0, bday = 0;
        // The dialog ends itself; one still open after a while fails.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] {
            ADD_FAILURE() << "the booking was not ended";
            if (auto *d = qobject_cast<QDialog *>(FJobMod.data()))
                d->reject();
        });
        watchdog.start(10000);
        EXPECT_FALSE(ScreenServices.BookNewJob(book, bday));
        // An ended booking still writes its outputs: 999929 as the number and today as the day.
        // Callers must go by the returned false, not by whether the number has changed.
        EXPECT_EQ(book, 999929);
        EXPECT_EQ(bday, TodayDayNumber());
        if (code.isEmpty()) {
            EXPECT_EQ(answers.count(), 0);
        } else {
            ASSERT_EQ(answers.count(), 1);
            EXPECT_EQ(answers.last().text,
                      QStringLiteral("You can not book jobs for this account\rThis account has been closed"));
        }
    }
}

TEST_F(TFJobModTest, CopiedCompletedJobIsBookedAsANewJob)
{
    // Both variables work in two directions. Going in they name the completed job to copy; coming
    // out they hold the new booking, which is why the test checks that the number is no longer
    // 1008.
    int book = 1008, bday = TodayDayNumber();
    ScriptedMessageAnswerer answers;
    DialogDriver driver([&](TFJobMod &d) {
        EXPECT_EQ(d.JobNumber->text(), QStringLiteral("NEW JOB"));
        // The copy must start as fresh work: no completion time, no stop marked done, and no
        // server stop id carried over from the job it was copied from.
        EXPECT_EQ(d.session.myJob->timeC, 0);
        for (const auto &s : d.session.myJob->Stops) {
            EXPECT_EQ(s->StopDone, 0);
            EXPECT_EQ(s->stopid, 0);
        }
        ASSERT_TRUE(WaitIdle(d));
        // The customer asks for a caller and a first reference.
        TypeAndLeaveSettled(d.Caller, QStringLiteral("ANA"));
        TypeAndLeaveSettled(d.REF1, QStringLiteral("PO-1"));
        QTest::mouseClick(d.Button3, Qt::LeftButton);
        EXPECT_TRUE(WaitClosed(d));
    });
    EXPECT_TRUE(ScreenServices.BookNewJob(book, bday));
    EXPECT_NE(book, 1008);
    EXPECT_GT(book, 1000);
    EXPECT_FALSE(Stored(book).isEmpty());
}

// The server books the copy and answers its own "BOOKED" with a STATUS
// "SUCCESS" beside it: the job is booked, said once with its number, and
// the dialog closes; the server holds the one job.
TEST_F(TFJobModTest, ABookingAnsweredBookedBesideSuccessIsBookedOnce)
{
    // Counts the rows in the server's bookings table. Taken before and after, it shows a second
    // booking even if the dialog reported just one.
    const auto count = [this] { return server->query(QStringLiteral("SELECT COUNT(*) FROM bookings")).value(0).value(0).toInt(); };
    const int held = count();
    int book = 1008, bday = TodayDayNumber();
    ScriptedMessageAnswerer answers;
    DialogDriver driver([&](TFJobMod &d) {
        ASSERT_TRUE(WaitIdle(d));
        TypeAndLeaveSettled(d.Caller, QStringLiteral("ANA"));
        TypeAndLeaveSettled(d.REF1, QStringLiteral("PO-ONCE"));
        // Adds a STATUS of "SUCCESS" to the reply that already says "BOOKED". A dialog that took
        // the extra word for a failure would stay open and invite the user to book the job again.
        ASSERT_TRUE(server->control(QStringLiteral("<annotate module=\"booking\" element=\"booking\" command=\"ADD\" "
                                                   "name=\"STATUS\" value=\"SUCCESS\" word=\"BOOKED\"/>")));
        QTest::mouseClick(d.Button3, Qt::LeftButton);
        EXPECT_TRUE(WaitClosed(d));
    });
    EXPECT_TRUE(ScreenServices.BookNewJob(book, bday));
    EXPECT_NE(book, 1008);
    EXPECT_GT(book, 1000);
    // The message, the request count and the table count check different things: what the user was
    // told, what the dialog sent and what the server kept. All three must say one booking.
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Job Booked Job number %1").arg(book)});
    EXPECT_EQ(CountRequests(QStringLiteral("booking"), QStringLiteral("command=\"ADD\"")), 1);
    EXPECT_EQ(count(), held + 1);
    EXPECT_TRUE(Stored(book).contains(QStringLiteral("PO-ONCE"))) << Stored(book).toStdString();
}

// A booking that got no reply, one too large, or one that came but cannot be
// read (not XML, another root than "qiv") says why and that the job may have
// been booked; the dialog stays open with what was typed.
TEST_F(TFJobModTest, ABookingWithoutAReplySaysWhyAndStaysOpen)
{
    // Follows the reason in every case below. Without a readable reply the dialog cannot tell
    // whether the server took the booking, so the user is told to look before trying again.
    const QString advice = QStringLiteral("\rThe job may have been booked; check the job lists before booking again.");
    // In the first two cases no whole reply is received, and the message opens with "Failed to
    // modify job."; in the last two a reply comes but cannot be read, and it opens with "Failed to
    // book job.". The oversized case announces 2 to the power 40 bytes and sends no body, so the
    // length in the header alone must be enough to turn it down.
    const struct {
        const char *control;
        QString message;
    } cases[] = {
        {"<close module=\"booking\" when=\"before\"/>", QStringLiteral("Failed to modify job.\rno reply from the server") + advice},
        {"<raw module=\"booking\">QivP/1.0 200 OK\nContent-Length: 1099511627776\n\n</raw>",
         QStringLiteral("Failed to modify job.\rthe reply is too large") + advice},
        {"<nonxml module=\"booking\" body=\"Internal error\"/>",
         QStringLiteral("Failed to book job.\rno reply from the server") + advice},
        {"<reply module=\"booking\"><html><body>Gateway error</body></html></reply>",
         QStringLiteral("Failed to book job.\rno reply from the server") + advice},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.control);
        int book = 1008, bday = TodayDayNumber();
        ScriptedMessageAnswerer answers;
        DialogDriver driver([&](TFJobMod &d) {
            ASSERT_TRUE(WaitIdle(d));
            TypeAndLeaveSettled(d.Caller, QStringLiteral("ANA"));
            TypeAndLeaveSettled(d.REF1, QStringLiteral("PO-LOST"));
            ASSERT_TRUE(server->control(QString::fromLatin1(c.control)));
            QTest::mouseClick(d.Button3, Qt::LeftButton);
            // The checks follow the click without a wait, because the booking and its error
            // message are both finished by the time the click returns.
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(d.REF1->currentText(), QStringLiteral("PO-LOST"));
            ASSERT_EQ(answers.count(), 1);
            EXPECT_EQ(answers.last().kind, MsgKind::Error);
            EXPECT_EQ(answers.last().text, c.message);
            ExpectReadable(&d, QStringLiteral("job-mod-booking-no-reply"));
            d.reject();
        });
        EXPECT_FALSE(ScreenServices.BookNewJob(book, bday));
    }
}

TEST_F(TFJobModTest, EveryEntryRefusesWhileADialogIsOpen)
{
    auto row = Row(1003);
    DialogDriver driver([&](TFJobMod &d) {
        auto other = Row(1002);
        TQivJob job;
        // Marker values. A refused entry must leave them alone, unlike a booking that was opened
        // and then ended, which overwrites both.
        int book = 5, bday = 6;
        EXPECT_TRUE(ShellServices.JobModifyOpen());
        EXPECT_FALSE(ScreenServices.ModifyListJob(other.get()));
        EXPECT_FALSE(ScreenServices.ModifyLoadedJob(&job));
        EXPECT_FALSE(ScreenServices.BookNewJob(book, bday));
        EXPECT_FALSE(ScreenServices.BookProjectJob(book, bday));
        EXPECT_EQ(book, 5);
        EXPECT_EQ(bday, 6);
        QTest::mouseClick(d.Button4, Qt::LeftButton);
        EXPECT_TRUE(WaitClosed(d));
    });
    // This is the outer call, whose dialog the driver closes with Button4, so false here means
    // cancelled. The calls made inside the driver return false because a dialog was already open.
    EXPECT_FALSE(ScreenServices.ModifyListJob(row.get()));
    EXPECT_FALSE(ShellServices.JobModifyOpen());
}

// The window is modal: it opens in the theme in force and keeps it. Its
// stop boxes take that theme too: their own light blue with black text in
// Classic, the theme's panel, text and input colours in Dark Mode.
TEST_F(TFJobModTest, StopBoxesTakeTheThemeInForceWhenTheWindowOpens)
{
    const int before = CurrentTheme;
    // Theme 1 is Classic and 0 is Dark Mode. The theme is set before the entry is called, since
    // the window takes its colours when it opens.
    for (int theme : {1, 0}) {
        CurrentTheme = theme;
        auto row = Row(1002);
        DialogDriver driver([&](TFJobMod &d) {
            ASSERT_FALSE(d.stopBoxes().empty());
            TStopAddress *box = d.stopBoxes()[0].get();
            // Colours are read from a picture of the widget as well as from its palette, because a
            // style sheet can paint something other than what the palette says. The line is
            // sampled close to its top right corner and the box close to its bottom edge.
            const QImage shot = box->gb->grab().toImage();
            const QColor ground = shot.pixelColor(shot.width() / 2, shot.height() - 4);
            const QColor line = box->edit[0]->grab().toImage().pixelColor(box->edit[0]->width() - 4, 4);
            if (theme == 1) {
                EXPECT_EQ(box->gb->palette().color(QPalette::Window), QColor(211, 227, 254))
                    << "Classic keeps the box's own colour";
                EXPECT_GT(ground.lightness(), 200) << ground.name().toStdString();
                EXPECT_EQ(line, QColor(Qt::white));
            } else {
                EXPECT_LT(ground.lightness(), 128) << ground.name().toStdString();
                EXPECT_LT(line.lightness(), 128) << line.name().toStdString();
                EXPECT_EQ(box->edit[0]->palette().color(QPalette::Text), ThemeColour(7));
                EXPECT_EQ(box->gb->palette().color(QPalette::WindowText), ThemeColour(13));
            }
            // The search covers the whole dialog, but just the findings that name a stop box count
            // here.
            const QStringList findings = ReadabilityFindings(&d);
            EXPECT_TRUE(findings.filter(QStringLiteral("StopBox")).isEmpty()) << findings.join('\n').toStdString();
            QTest::mouseClick(d.Button4, Qt::LeftButton);
            EXPECT_TRUE(WaitClosed(d));
        });
        ScriptedMessageAnswerer answers;
        EXPECT_FALSE(ScreenServices.ModifyListJob(row.get())) << "cancelled";
    }
    // A failed ASSERT in the driver leaves the lambda, not the test body, so the theme is put back
    // for later tests in that case too.
    CurrentTheme = before;
}

// A changed ready time shows in red: a red that reads on the panel under it,
// in either theme and after a theme switch (the pure red reads at 2.5:1 on
// Dark Mode's grey).
TEST_F(TFJobModTest, AChangedReadyTimeReadsInEitherTheme)
{
    // Times are counted in days, so 1.0 / 24 moves the ready time one hour later. The hook returns
    // the new time and leaves the job itself unchanged.
    ScreenServices.onChangeReadyTime = [](int, int, TQivJob *job, QString &reason) {
        reason = QStringLiteral("Customer asked");
        return job->timeR + 1.0 / 24;
    };
    auto row = Row(1002);
    DialogDriver driver([&](TFJobMod &d) {
        const QString before = d.ReadyTime->text();
        QTest::mouseClick(d.Button10, Qt::LeftButton);
        ASSERT_TRUE(WaitIdle(d));
        EXPECT_NE(d.ReadyTime->text(), before);
        EXPECT_TRUE(d.ReadyTime->styleSheet().contains(QStringLiteral("color")));
        ExpectReadable(&d, QStringLiteral("jobmod-ready-time-changed"));
        QTest::mouseClick(d.Button4, Qt::LeftButton);
        EXPECT_TRUE(WaitClosed(d));
    });
    ScriptedMessageAnswerer answers;
    EXPECT_FALSE(ScreenServices.ModifyListJob(row.get())) << "cancelled";
}

// Opened with Dark Mode in force, a changed ready time keeps the red mark
// Classic gives it: a red, lightened only as far as reading on the dark
// panel needs, never washed out to white or pink.
TEST_F(TFJobModTest, AChangedReadyTimeStaysRedWhenOpenedInDarkMode)
{
    ScreenServices.onChangeReadyTime = [](int, int, TQivJob *job, QString &reason) {
        reason = QStringLiteral("Customer asked");
        return job->timeR + 1.0 / 24;
    };
    const int inForce = CurrentTheme;
    for (const int theme : {1, 0}) {
        SCOPED_TRACE(theme == 0 ? "Dark Mode" : "Classic");
        UseThemeEverywhere(theme);
        auto row = Row(1002);
        DialogDriver driver([&](TFJobMod &d) {
            // Taken before the change, as the colour the mark has to differ from at the end.
            const QColor plain = d.ReadyTime->palette().color(d.ReadyTime->foregroundRole());
            QTest::mouseClick(d.Button10, Qt::LeftButton);
            ASSERT_TRUE(WaitIdle(d));
            QCoreApplication::processEvents();
            // the mark as painted: the ink of the label's text
            const QImage painted = d.ReadyTime->grab().toImage();
            // The corner pixel stands for the background. The loops then look for the pixel
            // furthest from it, because the soft edges of letters are blends and would give a
            // weaker colour than the text really has.
            const QColor ground = painted.pixelColor(0, 0);
            QColor ink = ground;
            int strongest = 0;
            for (int y = 0; y < painted.height(); ++y)
                for (int x = 0; x < painted.width(); ++x) {
                    const QColor c = painted.pixelColor(x, y);
                    // Distance is the sum of the differences in red, green and blue. On a ground
                    // of (40, 40, 40) a pixel of (255, 90, 90) scores 215 + 50 + 50 = 315, and an
                    // edge pixel halfway between them about half that, so the full colour wins.
                    const int far = std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green())
                                    + std::abs(c.blue() - ground.blue());
                    if (far > strongest) {
                        strongest = far;
                        ink = c;
                    }
                }
            const int hue = ink.hslHue();
            // Hue is an angle with red at 0, so reds lie on both sides of the wrap: 0 to 12 or 348
            // to 359. Qt gives -1 for a grey, which the first test turns away.
            EXPECT_TRUE(hue >= 0 && (hue <= 12 || hue >= 348)) << ink.name().toStdString();
            // Qt measures saturation from 0 to 255, so 160 asks for a little under two thirds of
            // full strength.
            EXPECT_GE(ink.hslSaturation(), 160) << ink.name().toStdString();
            EXPECT_NE(ink.rgb(), plain.rgb()) << "marked, not the plain text colour";
            ExpectReadable(&d, QStringLiteral("jobmod-ready-time-changed-opened"));
            QTest::mouseClick(d.Button4, Qt::LeftButton);
            EXPECT_TRUE(WaitClosed(d));
        });
        ScriptedMessageAnswerer answers;
        EXPECT_FALSE(ScreenServices.ModifyListJob(row.get()));
    }
    UseThemeEverywhere(inForce);
}

TEST_F(TFJobModTest, LegClickAndOkDuringADeleteAnimationWaitForItsEnd)
{
    // Animations run at their real speed here, because the test needs to click while one is under
    // way. With Instant set there would be no such moment.
    TStepAnimation::Instant = false;
    auto row = Row(1015);
    DialogDriver driver([&](TFJobMod &d) {
        ASSERT_EQ(d.session.StopCount(), 5);
        QTest::mouseClick(d.Button2, Qt::LeftButton);
        // A second click while the strip moves jumps on at once.
        QTest::mouseClick(d.Button2, Qt::LeftButton);
        ASSERT_TRUE(WaitIdle(d));
        EXPECT_EQ(d.currentLeg(), 2);
        EXPECT_EQ(d.stopBoxes()[2]->left(), 64);

        // The delete starts on leg 2 and its animation is still running when the leg button and OK
        // are clicked. Neither may act at once: the leg stays at 2 and the window stays open. The
        // OK is kept and carried out when the animation ends, so the dialog closes without a
        // further click, after one save.
        QTest::mouseClick(d.Button9, Qt::LeftButton);
        ASSERT_TRUE(d.Animating());
        QTest::mouseClick(d.Button1, Qt::LeftButton);
        QTest::mouseClick(d.Button3, Qt::LeftButton);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.currentLeg(), 2);
        EXPECT_TRUE(WaitClosed(d));
    });
    ScriptedMessageAnswerer answers;
    EXPECT_TRUE(ScreenServices.ModifyListJob(row.get()));
    const QString stored = Stored(1015);
    EXPECT_TRUE(stored.contains(QStringLiteral("Deleted 1 leg"))) << stored.toStdString();
    EXPECT_EQ(CountRequests(QStringLiteral("despatch"), QStringLiteral("command=\"replace\"")), 1);
}

TEST_F(TFJobModTest, AddDeleteAndSwapStopsRebuildTheStrip)
{
    auto row = Row(1003);
    DialogDriver driver([&](TFJobMod &d) {
        // The expected counts are worked out from n, the number of stops at opening. Adding gives
        // n + 1 and moves to leg 1, the swap puts the former second stop third and returns to leg
        // 0, and the delete brings the count back to n.
        const int n = d.session.StopCount();
        QTest::mouseClick(d.Button6, Qt::LeftButton);
        ASSERT_TRUE(WaitIdle(d));
        EXPECT_EQ(d.session.StopCount(), n + 1);
        EXPECT_EQ(d.currentLeg(), 1);
        ASSERT_EQ(int(d.stopBoxes().size()), n + 1);
        EXPECT_EQ(d.stopBoxes()[2]->lbl->text(), QStringLiteral("3/%1").arg(n + 1));
        // Kept as a copy of the text, because after the swap StopAt(1) answers for a different
        // stop.
        const QString second = d.session.StopAt(1)->SAddress;
        QTest::mouseClick(d.SpeedButton2, Qt::LeftButton);
        ASSERT_TRUE(WaitIdle(d));
        EXPECT_EQ(d.session.StopAt(2)->SAddress, second);
        EXPECT_EQ(d.currentLeg(), 0);
        QTest::mouseClick(d.Button9, Qt::LeftButton);
        ASSERT_TRUE(WaitIdle(d));
        EXPECT_EQ(d.session.StopCount(), n);
        // After the delete the strip must close up with no gap: the boxes stand at 64, 331, 598
        // and so on, 267 apart, with leg 0 at the left.
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(d.stopBoxes()[size_t(i)]->left(), 64 + 267 * i);
        QTest::mouseClick(d.Button4, Qt::LeftButton);
        EXPECT_TRUE(WaitClosed(d));
    });
    ScriptedMessageAnswerer answers;
    EXPECT_FALSE(ScreenServices.ModifyListJob(row.get()));
    EXPECT_EQ(answers.count(), 0);
}

TEST_F(TFJobModTest, FrequentAddressMessages)
{
    struct Case {
        const char *name;
        QString title;
        QStringList lines;
        const char *message;
    };
    // The order matters: "twice" fails just because "added" has already stored the same name. The
    // first two cases stop at the dialog's own checks, for a missing suburb and a missing first
    // line.
    const Case cases[] = {
        {"no suburb", QString(), {QStringLiteral("Dock")}, "Please select a suburb before adding to frequent addresses"},
        {"no name", QStringLiteral("Fitzroy"), {QString(), QStringLiteral("1 Road")},
         "Please enter an address name (line 1) before adding to frequent addresses"},
        {"added", QStringLiteral("Fitzroy"), {QStringLiteral("Dock 4"), QStringLiteral("1 Road")},
         "Add to Frequent Addresses successful"},
        {"twice", QStringLiteral("Fitzroy"), {QStringLiteral("Dock 4"), QStringLiteral("1 Road")},
         "ERROR: Could not add frequent address: ACME already has a frequent address named Dock 4"},
    };
    auto row = Row(1003);
    ScriptedMessageAnswerer answers;
    // Adding an address asks for confirmation first, and Yes lets the request go ahead. That
    // question is also a message, so the tests look at the last one for the outcome.
    answers.fallback = MsgResult::Yes;
    DialogDriver driver([&](TFJobMod &d) {
        ASSERT_TRUE(WaitIdle(d));
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            answers.clear();
            TStopAddress *box = d.stopBoxes()[0].get();
            box->SetTitle(c.title);
            box->SetLines(c.lines);
            QTest::mouseClick(box->addToFreq, Qt::LeftButton);
            ASSERT_FALSE(answers.messages().isEmpty());
            EXPECT_EQ(answers.last().text, QString::fromLatin1(c.message));
        }
        QTest::mouseClick(d.Button4, Qt::LeftButton);
        EXPECT_TRUE(WaitClosed(d));
    });
    ScreenServices.ModifyListJob(row.get());
}

// An address that could not be added is said with why: the link busy with
// another request (nothing was sent), a reply too large, none, or one that is
// not XML; the server holds no such address.
TEST_F(TFJobModTest, AFrequentAddressNotAddedSaysWhy)
{
    const struct {
        const char *name;
        const char *control;   // none: the link is busy
        const char *reason;
    } cases[] = {
        {"busy link", nullptr, "the link to the server is busy"},
        {"too large", "<raw module=\"FrequentAddressMaintenance\">QivP/1.0 200 OK\nContent-Length: 1099511627776\n\n</raw>",
         "the reply is too large"},
        {"no reply", "<close module=\"FrequentAddressMaintenance\" when=\"before\"/>", "no reply from the server"},
        {"not XML", "<nonxml module=\"FrequentAddressMaintenance\" body=\"Internal error\"/>", "no reply from the server"},
    };
    auto row = Row(1003);
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Yes;
    DialogDriver driver([&](TFJobMod &d) {
        ASSERT_TRUE(WaitIdle(d));
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            answers.clear();
            TStopAddress *box = d.stopBoxes()[0].get();
            box->SetTitle(QStringLiteral("Fitzroy"));
            box->SetLines({QStringLiteral("Gate 7"), QStringLiteral("1 Road")});
            // A case without a control marks the link itself as busy. The flag is cleared right
            // after the click in every case, since a link left busy would hold up the requests
            // that follow.
            if (c.control)
                ASSERT_TRUE(server->control(QString::fromLatin1(c.control)));
            else
                FQivP->busy = true;
            QTest::mouseClick(box->addToFreq, Qt::LeftButton);
            FQivP->busy = false;
            ASSERT_EQ(answers.count(), 2);   // the question, then the answer
            EXPECT_EQ(answers.last().kind, MsgKind::Error);
            EXPECT_EQ(answers.last().text,
                      QStringLiteral("Failed to add frequent address.\r\n") + QString::fromLatin1(c.reason));
        }
        QTest::mouseClick(d.Button4, Qt::LeftButton);
        EXPECT_TRUE(WaitClosed(d));
    });
    ScreenServices.ModifyListJob(row.get());
    // "Gate 7" is a name of this test's own, so an address stored by the other frequent-address
    // test cannot be mistaken for it.
    EXPECT_TRUE(server->query(QStringLiteral("SELECT name FROM freqaddresses WHERE name = 'Gate 7'")).isEmpty());
}

} // namespace

namespace {

// The completed-job check window modifies with both flags set: a completed
// job held as a docket keeps its stops, ready time and return.
TEST_F(TFJobModTest, CompletedDocketJobFromTheCheckWindowKeepsItsStops)
{
    auto row = Row(1008);
    DialogDriver driver([&](TFJobMod &d) {
        EXPECT_TRUE(d.fromCompletedWork);
        EXPECT_TRUE(d.fromDocket);
        // Makes sure the job really is completed; for an open job the hidden buttons below would
        // prove nothing about this case.
        ASSERT_GT(d.session.myJob->timeC, 0);
        // These include the buttons that change the ready time and that add, delete and swap
        // stops. isHidden() is asked because it tells whether the button itself was hidden,
        // whereas isVisible() is also false when just a parent is not shown.
        for (QWidget *w : std::initializer_list<QWidget *>{d.Button10, d.Button11, d.Button7, d.Button8,
                                                           d.SpeedButton1, d.Button5, d.SpeedButton2, d.Button9,
                                                           d.Button6, d.SpeedButton4})
            EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
        QTest::mouseClick(d.Button4, Qt::LeftButton);
        EXPECT_TRUE(WaitClosed(d));
    });
    EXPECT_FALSE(ScreenServices.ModifyListJob(row.get(), true, true));
}

} // namespace

namespace {

// Modify on a job of the live lists: the saved job comes back as a pushed
// row with its new stops.
class JobModifyListTest : public MainWindowServerTest {
protected:
    void SetUp() override
    {
        // A fatal failure in the base set-up returns from that function alone. The macro passes it
        // on, so no window is built on a server that did not start.
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        RegisterJobModify();
        TStepAnimation::Instant = true;
        MakeMainWindow();
        ShowMainWindow(1400, 800);
        ASSERT_TRUE(WaitForPushedLists());
    }
    // Undoes the set-up with the window going first, while the hooks and the server are still
    // there. Instant is shared by all dialogs in the process, so it is reset for the tests that
    // come after.
    void TearDown() override
    {
        CloseMainWindow();
        TStepAnimation::Instant = false;
        ScreenServices.clear();
        CommandServices.clear();
        MainWindowServerTest::TearDown();
    }
};

TEST_F(JobModifyListTest, SavedJobReplacesItsListRow)
{
    const TListJob *listed = JobListHandler->GetJob(1002, TodayDayNumber());
    ASSERT_TRUE(listed);
    // The count is copied now because the save makes the server push a new row, and the row found
    // here need not outlive that. The wait at the end looks the job up again for the same reason.
    const int before = int(listed->stops.size());
    ASSERT_GE(before, 3);
    // Just the number and the day are filled in. They are enough for the entry, which gets the job
    // itself from the server.
    TListJob row;
    row.book = 1002;
    row.bday = TodayDayNumber();
    DialogDriver driver([&](TFJobMod &d) {
        QTest::mouseClick(d.Button9, Qt::LeftButton);
        ASSERT_TRUE(WaitIdle(d));
        QTest::mouseClick(d.Button3, Qt::LeftButton);
        EXPECT_TRUE(WaitClosed(d));
    });
    ScriptedMessageAnswerer answers;
    EXPECT_TRUE(ScreenServices.ModifyListJob(&row));
    // The entry's return does not mean the list is up to date: the changed row is pushed
    // separately. The null check lets the wait go on if the job is missing from the list for a
    // moment.
    EXPECT_TRUE(WaitFor([&] {
        const TListJob *j = JobListHandler->GetJob(1002, TodayDayNumber());
        return j && int(j->stops.size()) == before - 1;
    }));
    EXPECT_TRUE(StoredBooking(*server, 1002).contains(QStringLiteral("Deleted 1 leg")));
}

} // namespace

namespace {

// A changed quantity reprices the job and the line takes the server's
// charge for it: by the hour, 1:30 costs an hour and a half; a fixed-fee
// rate ("STD", basis F, no charge per unit in the site's rate table) costs
// the same for any quantity.
TEST_F(TFJobModTest, AChangedQuantityTakesTheServersChargeForIt)
{
    struct Case {
        const char *code, *first, *second;
        qint64 firstCents, secondCents;
    };
    // HR costs 65.00 an hour, so 1:30 gives 1.5 x 65.00 = 97.50. T2 costs 82.00, so 2:15 gives
    // 2.25 x 82.00 = 184.50; reading 2:15 as 2.15 would give 176.30. STD stays at 18.50, yet its
    // new quantity must still send a quote.
    const Case cases[] = {
        {"HR", "1:00", "1:30", 6500, 9750},
        {"T2", "1:00", "2:15", 8200, 18450},
        {"STD", "1", "2", 1850, 1850},
    };
    auto row = Row(1003);
    ScriptedMessageAnswerer answers;
    DialogDriver driver([&](TFJobMod &d) {
        ASSERT_TRUE(WaitIdle(d));
        for (const Case &c : cases) {
            SCOPED_TRACE(c.code);
            // The same second line is used for each case, so from the second pass on this also
            // replaces one code with another.
            TypeAndLeaveSettled(d.Code[1], QString::fromLatin1(c.code));
            ASSERT_TRUE(WaitIdle(d));
            ASSERT_EQ(answers.count(), 0) << answers.last().text.toStdString();
            ASSERT_EQ(d.Code[1]->text(), QString::fromLatin1(c.code));
            ASSERT_GT(d.session.DropStop()->SServices.size(), 1u);
            EXPECT_EQ(QString(d.session.DropStop()->SServices[1]->Code), QString::fromLatin1(c.code));
            // Looks the line up afresh at each call, since a reprice may change the lines. A
            // missing line gives zero, which fails the comparison instead of reading past the end.
            const auto charge = [&] {
                const TStop *drop = d.session.DropStop();
                return drop && drop->SServices.size() > 1 ? drop->SServices[1]->charge : Money();
            };
            TypeAndLeaveSettled(d.Qty[1], QString::fromLatin1(c.first));
            ASSERT_TRUE(WaitIdle(d));
            EXPECT_EQ(charge(), Money::FromCents(c.firstCents));
            const int before = CountRequests(QStringLiteral("booking"), QStringLiteral("QUOTE"));
            TypeAndLeaveSettled(d.Qty[1], QString::fromLatin1(c.second));
            ASSERT_TRUE(WaitIdle(d));
            EXPECT_EQ(CountRequests(QStringLiteral("booking"), QStringLiteral("QUOTE")), before + 1);
            EXPECT_EQ(charge(), Money::FromCents(c.secondCents));
            EXPECT_EQ(d.AmountEx[1]->text(), MoneyText(Money::FromCents(c.secondCents)));
        }
        QTest::mouseClick(d.Button4, Qt::LeftButton);
        EXPECT_TRUE(WaitClosed(d));
    });
    EXPECT_FALSE(ScreenServices.ModifyListJob(row.get()));
}

// The code, quantity and amount boxes of the lines, and when they reprice.
TEST_F(TFJobModTest, LineExitsAndTheRatePopup)
{
    auto row = Row(1015);
    ScriptedMessageAnswerer answers;
    DialogDriver driver([&](TFJobMod &d) {
        ASSERT_TRUE(WaitIdle(d));
        auto quotes = [&] { return CountRequests(QStringLiteral("booking"), QStringLiteral("QUOTE")); };
        // The quote count to which the later steps are compared. Each expected number is this
        // start plus the reprices that should have happened so far, so an extra quote in an
        // earlier step shows up too.
        const int start = quotes();

        // The same code in other letters: no reprice.
        TypeAndLeaveSettled(d.Code[0], QStringLiteral("std"));
        ASSERT_TRUE(WaitIdle(d));
        EXPECT_EQ(quotes(), start);
        EXPECT_FALSE(d.rateSearchPopup());

        // A code the customer has no rate for: the box keeps the focus.
        TypeAndLeaveSettled(d.Code[1], QStringLiteral("NOPE"));
        ASSERT_EQ(answers.count(), 1);
        EXPECT_EQ(answers.last().text, QStringLiteral("Failed to find this rate."));
        // The unknown code is left in its box and the focus comes back to it, after a short delay,
        // so the user can correct it.
        ASSERT_TRUE(WaitFor([&] { return d.Code[1]->hasFocus(); }, 2000));

        // Typing opens the rate pop-up; Down gives it the focus, Enter picks
        // the rate and the focus moves on, which codes the line and reprices.
        d.Code[1]->clear();
        QTest::keyClicks(d.Code[1], QStringLiteral("E"));
        ASSERT_TRUE(d.rateSearchPopup());
        EXPECT_TRUE(d.rateSearchPopup()->isVisible());
        // Down is sent to the code box, which still has the focus while the user types. Return is
        // sent to the pop-up's grid, because Down has moved the focus there.
        QTest::keyClick(d.Code[1], Qt::Key_Down);
        QTest::keyClick(d.rateSearchPopup()->grid(), Qt::Key_Return);
        ASSERT_TRUE(WaitFor([&] { return !d.Code[1]->hasFocus() && !d.rateSearchPopup(); }, 3000));
        ASSERT_TRUE(WaitIdle(d));
        EXPECT_EQ(d.Code[1]->text(), QStringLiteral("EXP"));
        // Looks in the job's own lines instead of the boxes, so it shows that leaving the code box
        // changed the job and not just the screen.
        auto hasExp = [&] {
            for (const auto &svc : d.session.DropStop()->SServices)
                if (QString(svc->Code) == QStringLiteral("EXP"))
                    return true;
            return false;
        };
        EXPECT_TRUE(hasExp());
        // One quote in all since the start: the same code in small letters and the unknown code
        // asked for none, and the picked rate asked for one.
        EXPECT_EQ(quotes(), start + 1);

        // A changed quantity reprices; the same quantity does not.
        TypeAndLeaveSettled(d.Qty[1], QStringLiteral("2"));
        ASSERT_TRUE(WaitIdle(d));
        EXPECT_EQ(quotes(), start + 2);
        TypeAndLeaveSettled(d.Qty[1], QStringLiteral("2"));
        ASSERT_TRUE(WaitIdle(d));
        EXPECT_EQ(quotes(), start + 2);

        // An emptied code removes the line; on an empty line the focus goes to OK.
        TypeAndLeaveSettled(d.Code[1], QString());
        ASSERT_TRUE(WaitIdle(d));
        EXPECT_FALSE(hasExp());
        // Index 5 is the last line, and it holds no service. Leaving it blank means the user has
        // finished with the lines.
        TypeAndLeaveSettled(d.Code[5], QString());
        EXPECT_TRUE(WaitFor([&] { return d.Button3->hasFocus(); }, 2000));
        QTest::mouseClick(d.Button4, Qt::LeftButton);
        EXPECT_TRUE(WaitClosed(d));
    });
    EXPECT_FALSE(ScreenServices.ModifyListJob(row.get()));
}

} // namespace

namespace {

// "Manually Override Pricing": amounts typed into the lines are kept, no
// reprice is asked of the server, and the job is saved marked as overridden.
TEST_F(TFJobModTest, OverrideBoxKeepsTypedAmounts)
{
    const bool saved = PrefAllowPriceOverride;
    // The preference is set before the dialog opens, and the driver then requires the override box
    // to be there. It is a global, so its old value is put back after the entry returns.
    PrefAllowPriceOverride = true;
    auto row = Row(1015);
    ScriptedMessageAnswerer answers;
    DialogDriver driver([&](TFJobMod &d) {
        ASSERT_TRUE(WaitIdle(d));
        ASSERT_TRUE(d.man0->isVisible());
        // Until the override box is ticked, Tab skips the amount that includes tax. Ticking the
        // box enables it and makes it writable.
        EXPECT_FALSE(d.AmountInc[0]->focusPolicy() & Qt::TabFocus);
        QTest::mouseClick(d.man0, Qt::LeftButton);
        EXPECT_TRUE(d.AmountInc[0]->isEnabled());
        EXPECT_FALSE(d.AmountInc[0]->isReadOnly());
        const int quotes = CountRequests(QStringLiteral("booking"), QStringLiteral("QUOTE"));
        // The typed amount includes tax of a tenth, so the line holds 100.00 / 1.1 = 90.91 as its
        // charge and 9.091 as tax. Together they make 100.001, which shows again as the 100.00
        // that was typed.
        TypeAndLeaveSettled(d.AmountInc[0], QStringLiteral("100.00"));
        ASSERT_TRUE(WaitIdle(d));
        const TService *line = d.session.DropStop()->GetServNumber(0, false);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->charge, Money::FromDouble(90.91));
        // Tax is a tenth of the amount ex, to four places.
        EXPECT_EQ(line->gst, Money::FromDouble(90.91 / 10));
        EXPECT_EQ(d.AmountInc[0]->text(), QStringLiteral("100.00"));
        EXPECT_EQ(CountRequests(QStringLiteral("booking"), QStringLiteral("QUOTE")), quotes);
        QTest::mouseClick(d.Button3, Qt::LeftButton);
        EXPECT_TRUE(WaitClosed(d));
    });
    EXPECT_TRUE(ScreenServices.ModifyListJob(row.get()));
    // Put back before the ASSERT below, which would leave the test at once if it failed and so
    // skip anything after it.
    PrefAllowPriceOverride = saved;
    const auto replaces = server->requests(QStringLiteral("despatch"));
    ASSERT_FALSE(replaces.isEmpty());
    EXPECT_TRUE(replaces.last().text.contains(QStringLiteral("overriderating=\"true\"")));
}

// With the override box ticked every line's amounts are open: an amount typed
// on a line that holds no service adds the line (and blank ones before it, as
// a code typed there does) and the job is saved with it; a box left blank
// adds nothing. (The lines are counted from those the job has when opened.)
TEST_F(TFJobModTest, AnAmountTypedOnALineWithoutAServiceAddsTheLine)
{
    const bool saved = PrefAllowPriceOverride;
    PrefAllowPriceOverride = true;
    const auto ex = &TFJobMod::AmountEx, inc = &TFJobMod::AmountInc;
    // The first number is how far past the lines the job holds at that moment the amount is typed,
    // and the last is how many lines have been added since opening. "25.00" one line past the next
    // adds a blank line and its own, making 2. "11.00" then goes on the next free line, making 3.
    const std::vector<AmountPastTheLines> cases = {
        {"blank ex box", ex, 1, "", 0},
        {"blank inc box", inc, 2, "", 0},
        {"ex a line past the next", ex, 1, "25.00", 2},
        {"inc on the next", inc, 0, "11.00", 3},
    };
    auto row = Row(1015);
    ScriptedMessageAnswerer answers;
    // Filled in by the helper while the dialog is open and read again after the entry returns,
    // when the stored lines are checked, so it has to live outside the lambda.
    int held = 0;
    DialogDriver driver([&](TFJobMod &d) {
        ASSERT_NO_FATAL_FAILURE(TypeAmountsPastTheLines(d, cases, &held));
        const TStop *drop = d.session.DropStop();
        // The two boxes are read differently. The 25.00 typed as amount ex is the charge itself,
        // with 2.50 tax on top; the 11.00 typed as amount inc is split into a charge of 10.00 and
        // tax of 1.00.
        EXPECT_EQ(drop->SServices[size_t(held + 1)]->charge, Money(25));
        EXPECT_EQ(drop->SServices[size_t(held + 1)]->gst, Money::FromCents(250));
        EXPECT_EQ(drop->SServices[size_t(held + 2)]->charge, Money(10));
        EXPECT_EQ(drop->SServices[size_t(held + 2)]->gst, Money(1));
        EXPECT_EQ(answers.count(), 0) << answers.texts().join(QLatin1Char('|')).toStdString();
        ExpectReadable(&d, QStringLiteral("jobmod-amount-on-empty-line"));
        QTest::mouseClick(d.Button3, Qt::LeftButton);
        EXPECT_TRUE(WaitClosed(d));
    });
    EXPECT_TRUE(ScreenServices.ModifyListJob(row.get()));
    PrefAllowPriceOverride = saved;
    const QStringList lines = StoredLines(Stored(1015), 1);
    ASSERT_EQ(lines.size(), held + 3) << lines.join(QLatin1Char('|')).toStdString();
    // The stored figures are the charge and the tax in cents, then a third amount that is zero
    // here. The blank line in between must be stored as well, or the 25.00 would move up a line
    // when the job is next opened.
    EXPECT_EQ(lines.mid(held), (QStringList{QStringLiteral(" 0 0 0"), QStringLiteral(" 2500 250 0"),
                                            QStringLiteral(" 1000 100 0")}));
}

} // namespace
