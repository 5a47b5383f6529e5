/*
 * Drives the geocode address dialog against a scripted test server and checks what the dialog
 * shows, what it sends and what the pushed job row holds afterwards. The first test uses no server
 * and checks only which stop of a job gets chosen. The others share a fixture that flags two stops
 * of one job as failed. They set up a DialogRun callback before calling Open(), because that call
 * comes back only once the dialog has closed. Requests are counted from the server's log since its
 * last clear, so checks after Open() see the finished exchange.
 */
#include "commands/ScreenServices.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "platform/MessageDialog.h"
#include "screens/suburbs/TFGeocodeAddress.h"

#include "LoggedRequests.h"
#include "MainWindowFixture.h"
#include "ModalDialogRun.h"
#include "Readability.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(GeocodeStopChoice, FirstFailedStopElseTheLast)
{
    struct Case { std::vector<bool> failed; int expected; };  // -1: none
    // Three good stops give index 2, the last; failures at 1 and 2 give 1, the earlier one; a
    // failure at 0 wins over the good stop after it; a job without stops gives a null pointer.
    const Case cases[] = {{{}, -1}, {{false, false, false}, 2}, {{false, true, true}, 1}, {{true, false}, 0}};
    for (const Case &c : cases) {
        TListJob job;
        for (size_t i = 0; i < c.failed.size(); ++i) {
            job.stops.push_back(std::make_unique<TListJobStop>());
            job.stops.back()->geocode_failed = c.failed[i];
        }
        const TListJobStop *s = TFGeocodeAddress::ChooseStop(job);
        if (c.expected < 0) {
            EXPECT_EQ(s, nullptr);
        } else {
            // Compares addresses, not contents: the result must point at the job's own stop, so it
            // is valid only as long as the job is.
            EXPECT_EQ(s, job.stops[size_t(c.expected)].get()) << c.expected;
        }
    }
    // No stops: nothing opens.
    ScreenServices.clear();
    // Registered first so that the call below reaches the dialog's code and the check is about the
    // empty job. There is no DialogRun here to close a dialog if one did open.
    TFGeocodeAddress::Register();
    TListJob empty;
    ScreenServices.ShowGeocodeAddress(&empty);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ScreenServices.clear();
}

// Picks one pushed job, flags its stops 1 and 2 as failed and keeps only its book, bday and
// stopid. The row itself is looked up again through Row() whenever it is needed, since pushes
// change the list while a test runs.
class GeocodeAddressTest : public MainWindowServerTest
{
protected:
    void SetUp() override
    {
        // A fatal failure inside the base SetUp returns only from that function; the macro ends
        // this one too, before it uses a server that may not be there.
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        ScreenServices.clear();
        TFGeocodeAddress::Register();
        MakeMainWindow();
        ShowMainWindow(1200, 700);
        ASSERT_TRUE(WaitForPushedLists());
        // A job of three stops or more with distinct stop ids; its first two
        // drops failed to geocode.
        for (const auto &r : JobListHandler->_activeJobList) {
            if (r->stops.size() < 3)
                continue;
            QSet<int> ids;
            for (const auto &s : r->stops)
                ids.insert(s->stopid);
            // The set drops duplicates, so equal sizes mean distinct ids: 5, 5, 7 gives 2 against
            // 3 stops and the job is passed over. An id of 0 is refused as well, because the tests
            // identify the stop by its id in the request.
            if (ids.size() == int(r->stops.size()) && !ids.contains(0)) {
                book = r->book;
                bday = r->bday;
                break;
            }
        }
        // book is still 0 when no pushed job qualified; stopping here keeps the code below from
        // using a null row.
        ASSERT_GT(book, 0);
        QString stops;
        // Each stop gets an explicit flag, True for 1 and 2 and False for the rest, so stop 1 is
        // certain to be the first failed one whatever the job held before.
        for (size_t i = 0; i < Row()->stops.size(); ++i)
            stops += QStringLiteral("<stop index=\"%1\" geocode_failed=\"%2\"/>").arg(i).arg(i == 1 || i == 2 ? "True" : "False");
        ASSERT_TRUE(server->control(QStringLiteral("<jobextras book=\"%1\" bday=\"%2\">%3</jobextras>").arg(book).arg(bday).arg(stops)));
        // The change comes back as a push after control() has returned, so the flags are polled
        // rather than read once.
        ASSERT_TRUE(WaitFor([this] { return Row() && Row()->stops[1]->geocode_failed && Row()->stops[2]->geocode_failed; }));
        stopid = Row()->stops[1]->stopid;
        // Forgets the requests made during set-up; the tests count from here.
        server->clearRequests();
    }
    void TearDown() override
    {
        // One test switches the default locale to German. The default belongs to the whole process
        // and would otherwise change how later tests read and write numbers.
        QLocale::setDefault(QLocale::c());
        CloseMainWindow();
        ScreenServices.clear();
        MainWindowServerTest::TearDown();
    }
    // Null once the job has left the list, which the last test waits for; other callers need the
    // job to be there.
    TListJob *Row() const { return JobListHandler->GetJob(book, bday); }
    // The geocode requests of one command sent since the last clear.
    QStringList Sent(const char *command) const
    {
        // The closing quote is part of the searched text, so a command is matched by its whole
        // name and not as the start of a longer one.
        return RequestsHolding(*server, QStringLiteral("despatch"),
                               QStringLiteral("command=\"%1\"").arg(QLatin1String(command)));
    }
    // Sends real key events, one per character, so the dialog reacts after each of them as it does
    // to a user.
    static void Type(TFGeocodeAddress &d, const QString &text) { QTest::keyClicks(d.FixedAddress->lineEdit(), text); }
    static void Retype(TFGeocodeAddress &d, const QString &text)
    {
        // The box opens with the booked address in it; without the clear the typed text would be
        // added to that.
        d.FixedAddress->lineEdit()->clear();
        Type(d, text);
    }
    void Open() { ScreenServices.ShowGeocodeAddress(Row()); }
    // Zero stands for no job found yet, which SetUp checks before going on.
    int book = 0, bday = 0, stopid = 0;
    ScriptedMessageAnswerer answers;
};

TEST_F(GeocodeAddressTest, CandidateChosenFromTheListSetsTheStopsLocation)
{
    const TListJobStop &stop = *Row()->stops[1];
    // Expected first line: the suburb, followed by the postcode only when that is above zero.
    // Suburb Carlton with 3053 gives "Carlton 3053", with 0 just "Carlton". The combo box text
    // puts the street address and a comma in front of it.
    QString line1 = stop.sub.str();
    if (stop.pcode > 0)
        line1 += QLatin1Char(' ') + QString::number(stop.pcode);
    const QString booked = stop.addr.str() + QStringLiteral(", ") + line1;
    DialogRun<TFGeocodeAddress> run([&](TFGeocodeAddress &d) {
        // The first failed stop, as booked; nothing looked up yet.
        EXPECT_EQ(d.AddressLine[0]->text(), line1);
        EXPECT_EQ(d.AddressLine[2]->text(), stop.addr.str());
        EXPECT_EQ(d.FixedAddress->currentText(), booked);
        EXPECT_TRUE(d.FixedAddress->lineEdit()->hasFocus());
        EXPECT_TRUE(Sent("geocode").isEmpty());
        // Nine characters look nothing up, the tenth does.
        Retype(d, QStringLiteral("Foundry R"));
        EXPECT_TRUE(Sent("geocode").isEmpty());
        Type(d, QStringLiteral("o"));
        // Read without a wait: the look-up runs inside the key press, so the reply has been
        // handled by the time Type() returns.
        ASSERT_EQ(Sent("geocode").size(), 1);
        EXPECT_TRUE(Sent("geocode")[0].contains(QStringLiteral("address=\"Foundry Ro\"")));
        ASSERT_EQ(d.FixedAddress->count(), 3);
        EXPECT_EQ(d.FixedAddress->itemText(1), QStringLiteral("12 Foundry Road, Dandenong South VIC 3175"));
        // The list is down; the text, the caret and the focus stay in the box.
        EXPECT_TRUE(d.CandidateList->isVisible());
        EXPECT_EQ(d.FixedAddress->currentText(), QStringLiteral("Foundry Ro"));
        EXPECT_EQ(d.FixedAddress->lineEdit()->cursorPosition(), 10);
        EXPECT_TRUE(d.FixedAddress->lineEdit()->hasFocus());
        EXPECT_EQ(d.GPSLocation->text(), QString());
        // Down walks the list: a candidate's text comes without a further look-up.
        QTest::keyClick(d.FixedAddress->lineEdit(), Qt::Key_Down);
        QTest::keyClick(d.FixedAddress->lineEdit(), Qt::Key_Down);
        // The first Down lands on entry 0 and the second on entry 1. The label pads the position
        // to six decimals, while the request further down carries -37.9821 without the trailing
        // zeros.
        EXPECT_EQ(d.GPSLocation->text(), QStringLiteral("Selected GPS Location: -37.982100, 145.215300"));
        EXPECT_EQ(d.FixedAddress->currentText(), d.FixedAddress->itemText(1));
        // The candidate's text is far longer than ten characters, so this shows that text set from
        // the list does not count as typing.
        EXPECT_EQ(Sent("geocode").size(), 1);
        {
            QPixmap shot = d.grab();
            QPainter p(&shot);
            // The candidate list is a window of its own and is missing from the dialog's grab. It
            // is painted in at its screen position, converted to the dialog's coordinates.
            p.drawPixmap(d.mapFromGlobal(d.CandidateList->pos()), d.CandidateList->grab());
            // The painter has to let go of the pixmap before it is saved.
            p.end();
            EXPECT_TRUE(shot.save(QStringLiteral(GRAB_DIR "/geocode-address.png")));
        }
        ExpectReadable(&d, QStringLiteral("geocode_address"));
        // With the list down, Return belongs to the list; the dialog must stay open for the Update
        // click.
        QTest::keyClick(d.FixedAddress->lineEdit(), Qt::Key_Return);  // closes the list
        EXPECT_FALSE(d.CandidateList->isVisible());
        EXPECT_TRUE(d.isVisible());
        d.UpdateButton->click();
    });
    Open();
    const QStringList set = Sent("setlocation");
    ASSERT_EQ(set.size(), 1);
    // Fixes the order of the attributes as well as their values. The three numbers are captured
    // and compared with the fixture's ids, and optr may be anything but empty.
    static const QRegularExpression order(QStringLiteral(
        "command=\"setlocation\" lat=\"-37\\.9821\" lon=\"145\\.2153\" book=\"(\\d+)\" bday=\"(\\d+)\" stopid=\"(\\d+)\" "
        "address=\"12 Foundry Road, Dandenong South VIC 3175\" optr=\"[^\"]+\""));
    const auto m = order.match(set[0]);
    ASSERT_TRUE(m.hasMatch()) << set[0].toStdString();
    EXPECT_EQ(m.captured(1).toInt(), book);
    EXPECT_EQ(m.captured(2).toInt(), bday);
    EXPECT_EQ(m.captured(3).toInt(), stopid);
    // The server's pushed row carries the place; the second failed stop stays failed.
    ASSERT_TRUE(WaitFor([this] { return Row() && std::abs(Row()->stops[1]->slat + 37.9821) < 1e-6; }));
    EXPECT_FALSE(Row()->stops[1]->geocode_failed);
    EXPECT_TRUE(Row()->stops[2]->geocode_failed);
    EXPECT_EQ(answers.count(), 0);
}

// Covers typing that overtakes a reply: keys pressed during a look-up must not start one each, but
// lead to a single further look-up with the text as it stands at the end.
TEST_F(GeocodeAddressTest, TypingDuringALateLookUpLooksUpOnceMoreWithTheFinalText)
{
    DialogRun<TFGeocodeAddress> run([&](TFGeocodeAddress &d) {
        // Nine characters, one short of a look-up, so the late reply can be arranged before the
        // first request goes out.
        Retype(d, QStringLiteral("Bourke St"));
        ASSERT_TRUE(server->control(QStringLiteral("<late module=\"despatch\" seconds=\"1\"/>")));
        // Fires once the first request is in the log, when its reply is still held back for a
        // second. The three keys therefore arrive inside the running look-up.
        StepWhen meanwhile([&] { return !Sent("geocode").isEmpty(); }, [&d] { Type(d, QStringLiteral("eet")); });
        Type(d, QStringLiteral("r"));  // waits for the late reply, typing goes on meanwhile
        // Two requests in the log are not enough: busy and pending must both be down, so that the
        // second reply has been handled and no further look-up is waiting.
        EXPECT_TRUE(WaitFor([&] { return Sent("geocode").size() >= 2 && !d.busy && !d.pending; }));
        // Leaves time for a surplus third request to turn up before the count is taken.
        QTest::qWait(100);
        const QStringList sent = Sent("geocode");
        // "Bourke Str" is sent by the tenth character and "Bourke Street" after the late reply;
        // "Bourke Stre" and "Bourke Stree" are never sent.
        ASSERT_EQ(sent.size(), 2);
        EXPECT_TRUE(sent[0].contains(QStringLiteral("address=\"Bourke Str\"")));
        EXPECT_TRUE(sent[1].contains(QStringLiteral("address=\"Bourke Street\""))) << sent[1].toStdString();
        EXPECT_EQ(d.FixedAddress->count(), 2);
        EXPECT_EQ(d.FixedAddress->currentText(), QStringLiteral("Bourke Street"));
        // A reply without candidates: an empty list, and Update has nothing to send.
        Type(d, QStringLiteral(" Nowhere"));
        EXPECT_EQ(d.FixedAddress->count(), 0);
        d.UpdateButton->click();
        // Without a chosen candidate Update answers in the label alone and leaves the dialog open.
        EXPECT_EQ(d.GPSLocation->text(), QStringLiteral("NO LOCATION SELECTED"));
        EXPECT_TRUE(d.isVisible());
        d.CancelButton->click();
    });
    Open();
    EXPECT_TRUE(Sent("setlocation").isEmpty());
    EXPECT_TRUE(Row()->stops[1]->geocode_failed);
}

TEST_F(GeocodeAddressTest, ManualEntryReadsTheWorkstationsNumbersAndSendsThemWithAPoint)
{
    // Set before the dialog opens, so it works with a decimal comma from the start.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Answers the confirmation at the end; the location is sent after that Ok.
    answers.push(MsgResult::Ok);
    DialogRun<TFGeocodeAddress> run([&](TFGeocodeAddress &d) {
        d.manualEntry->click();
        EXPECT_TRUE(d.latentry->isVisible());
        EXPECT_FALSE(d.FixedAddress->isEnabled());
        // A pasted pair fills both edits.
        d.latlonstring->setFocus();
        QTest::keyClicks(d.latlonstring, QStringLiteral("-37.5, 144.5"));
        EXPECT_EQ(d.latentry->text(), QStringLiteral("-37.5"));
        EXPECT_EQ(d.lonentry->text(), QStringLiteral("144.5"));
        // Out of range and not a number: the Part's messages, the dialog stays.
        struct Case { const char *lat, *lon, *message; };
        // Each case has just one bad half, so the message shows which edit was rejected: 95 is
        // beyond the 90 degrees of latitude, "1x" is no number, and an empty edit is not taken as
        // 0.
        const Case bad[] = {{"95", "144", "Please enter a valid Lat coordinate"},
                            {"-37", "1x", "Please enter a valid Lon coordinate"},
                            {"", "144", "Please enter a valid Lat coordinate"}};
        for (const Case &c : bad) {
            d.latentry->setText(QString::fromLatin1(c.lat));
            d.lonentry->setText(QString::fromLatin1(c.lon));
            // Makes the count of one below belong to this case alone.
            answers.clear();
            d.UpdateButton->click();
            ASSERT_EQ(answers.count(), 1) << c.lat;
            EXPECT_EQ(answers.last().text, QString::fromLatin1(c.message));
            EXPECT_TRUE(d.isVisible());
        }
        answers.clear();
        d.latentry->setFocus();
        d.latentry->clear();
        QTest::keyClicks(d.latentry, QStringLiteral("-37,81"));
        d.lonentry->setFocus();
        d.lonentry->clear();
        QTest::keyClicks(d.lonentry, QStringLiteral("144,96"));
        // The pair box mirrors both edits joined by a comma, which with decimal commas gives an
        // ambiguous text. It must not be split back into the edits: the values sent further down
        // are still -37.81 and 144.96.
        EXPECT_EQ(d.latlonstring->text(), QStringLiteral("-37,81,144,96"));
        d.UpdateButton->click();
    });
    Open();
    ASSERT_EQ(answers.count(), 1);
    EXPECT_EQ(answers.last().text, QStringLiteral("Are you sure you want to update the address location to lat:-37.81 lon: 144.96?"));
    const QStringList set = Sent("setlocation");
    ASSERT_EQ(set.size(), 1);
    EXPECT_TRUE(set[0].contains(QStringLiteral("lat=\"-37.81\" lon=\"144.96\""))) << set[0].toStdString();
    // Read without a wait: the flag is expected to be down already when Open() returns.
    EXPECT_FALSE(Row()->stops[1]->geocode_failed);
}

TEST_F(GeocodeAddressTest, EveryFormOfRefusalIsSaidAndTheStopKeepsWhatTheServerHolds)
{
    const QString stored = QStringLiteral("SELECT xml FROM bookings WHERE book = %1 AND bday = %2").arg(book).arg(bday);
    const QString heldBefore = server->query(stored).value(0).value(0);
    // Two empty results would compare equal and make the check after each case worthless.
    ASSERT_FALSE(heldBefore.isEmpty());
    const QString sentence = QStringLiteral("The address location was not updated.\r\n");
    struct Case { const char *control, *reason; };
    // Three ways for the server to say no, with the same reason in each, and a connection closed
    // before any reply, for which the dialog supplies its own reason.
    const Case cases[] = {
        {"<refuse module=\"despatch\" element=\"geocode\" command=\"setlocation\" status=\"LOCKED\" reason=\"Stop locked\"/>",
         "Stop locked"},
        // (Its STATUS and section are not read: only a refusal is one.)
        {"<refuse module=\"despatch\" element=\"geocode\" command=\"setlocation\" status=\"FAILED\" reason=\"Stop locked\"/>",
         "Stop locked"},
        {"<refuse module=\"despatch\" element=\"geocode\" command=\"setlocation\" form=\"commanderror\" reason=\"Stop locked\"/>",
         "Stop locked"},
        {"<close module=\"despatch\" when=\"before\"/>", "no reply from the server"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.control);
        answers.clear();
        server->clearRequests();
        DialogRun<TFGeocodeAddress> run([&](TFGeocodeAddress &d) {
            Retype(d, QStringLiteral("Foundry Ro"));
            QTest::keyClick(d.FixedAddress->lineEdit(), Qt::Key_Down);
            QTest::keyClick(d.FixedAddress->lineEdit(), Qt::Key_Down);
            // Given only after the candidate is chosen: the close rule names no command, so any
            // earlier it would hit the address look-up instead of the update.
            ASSERT_TRUE(server->control(QLatin1String(c.control)));
            d.UpdateButton->click();
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(d.GPSLocation->text(), QStringLiteral("FAILED TO UPDATE LOCATION"));
            d.CancelButton->click();
        });
        Open();
        // One request even when the connection is closed, so a failed update is not repeated by
        // itself.
        EXPECT_EQ(Sent("setlocation").size(), 1);
        EXPECT_EQ(answers.texts(), QStringList{sentence + QLatin1String(c.reason)});
        // Nothing moved on the server; the row keeps its failed stop.
        EXPECT_EQ(server->query(stored).value(0).value(0), heldBefore);
        ASSERT_TRUE(Row());
        EXPECT_TRUE(Row()->stops[1]->geocode_failed);
        // Drops this case's scripted answer; otherwise it would still be in force during the next
        // round.
        ASSERT_TRUE(server->control(QStringLiteral("<reset/>")));
    }
}

TEST_F(GeocodeAddressTest, RefusedOrDeletedJobKeepsTheDialogOpenAndTheFlag)
{
    ASSERT_TRUE(server->control(
        QStringLiteral("<refuse module=\"despatch\" element=\"geocode\" command=\"setlocation\" reason=\"No\"/>")));
    DialogRun<TFGeocodeAddress> run([&](TFGeocodeAddress &d) {
        Retype(d, QStringLiteral("Foundry Ro"));
        // A single Down is enough here, as it already selects entry 0.
        QTest::keyClick(d.FixedAddress->lineEdit(), Qt::Key_Down);
        d.UpdateButton->click();
        EXPECT_EQ(d.GPSLocation->text(), QStringLiteral("FAILED TO UPDATE LOCATION"));
        EXPECT_TRUE(d.isVisible());
        // The job goes while the dialog is open: the server refuses, nothing breaks.
        ASSERT_TRUE(server->control(QStringLiteral("<deletejob book=\"%1\" bday=\"%2\"/>").arg(book).arg(bday)));
        // From here on the list no longer holds the row the dialog was opened for, yet Update has
        // to work.
        ASSERT_TRUE(WaitFor([this] { return Row() == nullptr; }));
        // The label still shows the first failure, in the same words; without the clear the next
        // check would pass on the old text.
        d.GPSLocation->clear();
        d.UpdateButton->click();
        EXPECT_EQ(d.GPSLocation->text(), QStringLiteral("FAILED TO UPDATE LOCATION"));
        d.CancelButton->click();
    });
    Open();
    // The second request went out although the job was gone from the list: the refusal comes from
    // the server, not from a check in the dialog.
    EXPECT_EQ(Sent("setlocation").size(), 2);
}

} // namespace
