// The job-modify machinery against the test server: loading a job, saving a
// replaced job with its change note, new bookings and their refusals, the
// frequent-address request, and entered-amount lines kept by the quote.
#include "screens/jobmodify/JobEditSession.h"

#include "DayNumbers.h"
#include "ServerFixture.h"
#include "core/ReplyJudgement.h"
#include "core/XmlHelpers.h"
#include "model/TCustomer.h"
#include "model/TNote.h"
#include "model/TQivJob.h"
#include "model/TService.h"
#include "model/TStop.h"

#include <QDate>
#include <gtest/gtest.h>

namespace {

// Helpers around one server and one link. The requests go out through the session's own builders
// and come back through its own judges, while Query reads the server's tables directly, so a test
// can check what was stored apart from what the reply claimed.
class JobEditServerTest : public LinkedServerTest {
protected:
    // Gives the first column of the first row. No row and an empty value both come back as an
    // empty string, so a test that needs to tell them apart has to count rows.
    QString Query(const QString &sql) const
    {
        const auto rows = server->query(sql);
        return rows.isEmpty() || rows.first().isEmpty() ? QString() : rows.first().first();
    }
    // Sends the session's replace request; the verdict on its reply.
    JobEditSession::Verdict Replace(JobEditSession &s)
    {
        // Starts a fresh request document; nothing of an earlier request or reply may be left in
        // it.
        link->InitXML(QStringLiteral("qiv"));
        s.BuildReplaceRequest(link->xml.document_element(), QStringLiteral("sarah"), false);
        // Must be taken before sending. The link puts the reply into the same xml document, so
        // afterwards the request can no longer be read from it.
        const TSentSections sent = RequestSent(link->xml);
        const bool replied = SendForJudgement(*link, sent, QStringLiteral("despatch"));
        return JobEditSession::JudgeReplace(replied, sent, link->xml.document_element());
    }
    // A new booking of today for ACME with one standard line.
    static void NewBooking(JobEditSession &s)
    {
        // The job has to exist before it can be reset as a booking, and the fields are filled
        // after the reset.
        s.MakeBlankJob();
        // Day 0 of a TDateTime is 30 December 1899, so the count of days since then is today's
        // date, and 0.5 makes it noon. For 8 June 2026 that is 46181.5.
        s.ResetAsNewBooking(double(QDate(1899, 12, 30).daysTo(QDate::currentDate())) + 0.5, QStringLiteral("sarah"));
        s.NewJob = true;
        s.myJob->clno = QStringLiteral("ACME");
        s.myJob->cname = QStringLiteral("Acme Engineering Pty Ltd");
        // The result is used without a null check: asked with true, GetServNumber must give a line
        // even on a job that was blank a moment ago.
        s.myJob->Stops[1]->GetServNumber(0, true)->Code = QStringLiteral("STD");
    }
    JobEditSession::Verdict Book(JobEditSession &s)
    {
        // The request is built anew from the session on each call, so a test can change one field
        // and book again with the same session. The reply stays in link->xml after the return for
        // tests that look at it.
        link->InitXML(QStringLiteral("qiv"));
        s.BuildBookingRequest(link->xml.document_element(), QStringLiteral("sarah"), true);
        const bool replied = link->MessageQiv(QStringLiteral("booking"), 1, 1, 60);
        // The judge also gets the link's own reason for a failed request, which is what it can say
        // when there is no reply to read.
        return JobEditSession::JudgeBooking(replied, link->xml.document_element(), FailedRequestReason(link.get()));
    }
};

TEST_F(JobEditServerTest, LoadsADemoJobByEitherDayNumber)
{
    const int dn = TodayDayNumber();
    JobEditSession s{JobModSettings{}};
    ASSERT_TRUE(s.LoadJobByJobNo(*link, 1002, dn));
    EXPECT_EQ(s.myJob->book, 1002);
    EXPECT_EQ(s.StopCount(), 4);
    TDateTime day = 0;
    // The loaded job's day is compared with the session's own conversion of the day number, so the
    // two must agree on the date.
    ASSERT_TRUE(JobEditSession::DayNumberDate(dn, &day));
    EXPECT_EQ(s.myJob->bday, day);

    JobEditSession y{JobModSettings{}};
    // The same day with 19000000 added to its number must find the day's jobs as well.
    ASSERT_TRUE(y.LoadJobByJobNo(*link, 1015, dn + 19000000));
    EXPECT_EQ(y.StopCount(), 5);

    JobEditSession missing{JobModSettings{}};
    EXPECT_FALSE(missing.LoadJobByJobNo(*link, 9999, dn));
    // A failed load leaves the session without a job, so myJob may not be used until a load has
    // returned true.
    EXPECT_FALSE(missing.myJob);
    // Job 1002 exists today, so it is the day number 0 that makes this load fail.
    EXPECT_FALSE(missing.LoadJobByJobNo(*link, 1002, 0));
}

TEST_F(JobEditServerTest, ReplaceStoresTheJobAndItsNotes)
{
    JobEditSession s{JobModSettings{}};
    ASSERT_TRUE(s.LoadJobByJobNo(*link, 1002, TodayDayNumber()));
    // The copy has to be taken before the edits: CheckForChanges compares the job with it, and a
    // copy taken later would hold the new values and show no change.
    s.KeepLoadedCopy();
    s.SetCustomer(GetCustomer(QString(s.myJob->clno)));
    ASSERT_TRUE(s.customer);
    s.myJob->ref1 = QStringLiteral("PO-9");
    s.myJob->Stops[1]->weight = 12;
    // The session owns the user's note. It is sent with the job, next to the note that the session
    // writes about the changes.
    s.usernote = std::make_unique<TNote>();
    s.usernote->code = QStringLiteral("GEN");
    s.usernote->optr = QStringLiteral("sarah");
    s.usernote->note = QStringLiteral("Ring on arrival");
    // Called after the last edit and before the request is built, so that the weight change is in
    // the note that is sent.
    s.CheckForChanges(QStringLiteral("sarah"), 0);
    const auto v = Replace(s);
    ASSERT_TRUE(v.ok) << v.message.toStdString();

    // Read from the table rather than from the reply: the reference, the user's note and both
    // lines of the change note must have arrived in the stored job.
    const QString stored =
        Query(QStringLiteral("SELECT xml FROM bookings WHERE book=1002 AND bday=%1").arg(TodayDayNumber()));
    EXPECT_TRUE(stored.contains(QStringLiteral("PO-9"))) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("Ring on arrival")));
    EXPECT_TRUE(stored.contains(QStringLiteral("Job modified from trevalo")));
    EXPECT_TRUE(stored.contains(QStringLiteral("Weight changed from")));

    // A second session has no memory of the edits, so the values it shows can only have come from
    // the server.
    JobEditSession again{JobModSettings{}};
    ASSERT_TRUE(again.LoadJobByJobNo(*link, 1002, TodayDayNumber()));
    EXPECT_EQ(QString(again.myJob->ref1), QStringLiteral("PO-9"));
    EXPECT_EQ(again.myJob->Stops[1]->weight, 12);
}

TEST_F(JobEditServerTest, ReplaceRefusedForUnknownCancelledAndDocketLockedJobs)
{
    JobEditSession s{JobModSettings{}};
    ASSERT_TRUE(s.LoadJobByJobNo(*link, 1003, TodayDayNumber()));
    s.KeepLoadedCopy();
    s.CheckForChanges(QStringLiteral("sarah"), 0);

    // The job is sent under a number the server does not hold, then gets its own number back for
    // the steps below.
    s.myJob->book = 9999;
    auto v = Replace(s);
    EXPECT_FALSE(v.ok);
    EXPECT_EQ(v.message, QStringLiteral("Failed to modify job.\rJob 9999 not found"));
    s.myJob->book = 1003;

    // The test server is told to lock the job's docket. Of the refusal, just the opening words are
    // compared.
    ASSERT_TRUE(server->control(QStringLiteral("<docketlock book=\"1003\"/>")));
    v = Replace(s);
    EXPECT_FALSE(v.ok);
    EXPECT_TRUE(v.message.startsWith(QStringLiteral("Failed to modify job.\r"))) << v.message.toStdString();
    ASSERT_TRUE(server->control(QStringLiteral("<docketlock book=\"1003\" locked=\"0\"/>")));
    // The same session saves once the lock is lifted, which shows that the lock alone stood in the
    // way and that a refused save leaves the session usable.
    EXPECT_TRUE(Replace(s).ok);

    // The cancellation goes out as a plain job section over the same link. It comes last because
    // the job stays cancelled, and no later replace in this test could succeed.
    link->InitXML(QStringLiteral("qiv"));
    pugi::xml_node cancel = link->xml.document_element().append_child("job");
    SetAttr(cancel, "command", "cancel");
    SetAttr(cancel, "book", "1003");
    SetAttr(cancel, "bday", DateToAttr(s.myJob->bday));
    SetAttr(cancel, "reason", "test");
    SetAttr(cancel, "optr", "sarah");
    ASSERT_TRUE(link->MessageQiv(QStringLiteral("despatch"), 1, 1, 10));
    v = Replace(s);
    EXPECT_FALSE(v.ok);
    EXPECT_EQ(v.message, QStringLiteral("Failed to modify job.\rJob 1003 is cancelled"));
}

TEST_F(JobEditServerTest, BookingsAndTheirRefusals)
{
    JobEditSession s{JobModSettings{}};
    NewBooking(s);
    auto v = Book(s);
    ASSERT_TRUE(v.ok) << v.message.toStdString();
    // The job number is the server's and comes back through the verdict; the query below uses it
    // to find the stored booking.
    EXPECT_GT(v.book, 1000);
    const QString stored =
        Query(QStringLiteral("SELECT xml FROM bookings WHERE book=%1 AND bday=%2").arg(v.book).arg(TodayDayNumber()));
    EXPECT_TRUE(stored.contains(QStringLiteral("overriderating=\"true\""))) << stored.toStdString();

    // Just the account changes, so the refusal must come from its credit status. The server's
    // sentence follows the session's own first line after a \r.
    s.myJob->clno = QStringLiteral("SHUT");
    v = Book(s);
    EXPECT_FALSE(v.ok);
    EXPECT_EQ(v.message, QStringLiteral("Failed to book job.\rAccount SHUT is on credit status 5"));

    // The good account is put back first; otherwise the credit refusal could hide the one for the
    // day.
    s.myJob->clno = QStringLiteral("ACME");
    // A TDateTime counts in days, so this moves the booking to three days ago.
    s.myJob->bday -= 3;
    v = Book(s);
    EXPECT_FALSE(v.ok);
    EXPECT_EQ(v.message, QStringLiteral("Failed to book job.\rJobs cannot be booked for a past day"));
}

// A booking refused beside its own word "BOOKED" (a STATUS "FAILED" after
// it, a command "ERROR", a further copy of the section that refuses), or
// answered without "BOOKED" in its `status` (a STATUS "SUCCESS" alone too),
// is no booking: said with the server's message, and the server holds no
// new job.
TEST_F(JobEditServerTest, ABookingRefusedBesideBookedIsNotBooked)
{
    JobEditSession s{JobModSettings{}};
    NewBooking(s);
    // Each control makes the server give one kind of answer to the next booking, and the message
    // is compared whole. The second case even carries a job number, 4242, which must not reach the
    // verdict.
    const struct {
        const char *control;
        const char *message;
    } cases[] = {
        {"<refuse module=\"booking\" element=\"booking\" command=\"ADD\" form=\"ownword\" word=\"BOOKED\" "
         "status=\"FAILED\" reason=\"Account ACME is on hold\"/>",
         "Failed to book job.\rAccount ACME is on hold"},
        {"<reply module=\"booking\"><qiv><booking command=\"ERROR\" status=\"BOOKED\" book=\"4242\"/></qiv></reply>",
         "Failed to book job.\rthe server could not carry out \"booking\""},
        {"<refuse module=\"booking\" element=\"booking\" command=\"ADD\" form=\"secondcopy\" word=\"BOOKED\" "
         "status=\"REFUSED\" reason=\"Account ACME is on hold\"/>",
         "Failed to book job.\rAccount ACME is on hold"},
        {"<refuse module=\"booking\" element=\"booking\" command=\"ADD\" status=\"SUCCESS\" reason=\"\"/>",
         "Failed to book job.\rthe server's reply to \"booking\" gave no status"},
        // No reply: said with its reason, and that the job may have been
        // booked all the same.
        {"<close module=\"booking\" when=\"before\"/>",
         "Failed to modify job.\rno reply from the server\r"
         "The job may have been booked; check the job lists before booking again."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.control);
        // Counted again for each case, before the booking is tried, so each case is measured on
        // its own.
        const QString held = Query(QStringLiteral("SELECT count(*) FROM bookings"));
        ASSERT_TRUE(server->control(QString::fromLatin1(c.control)));
        const auto v = Book(s);
        EXPECT_FALSE(v.ok);
        // A refused booking gives number 0, even where the reply names one.
        EXPECT_EQ(v.book, 0);
        EXPECT_EQ(v.message, QString::fromLatin1(c.message));
        EXPECT_EQ(Query(QStringLiteral("SELECT count(*) FROM bookings")), held);
    }
}

// A booking the server took, answered with its own "BOOKED" and a STATUS
// "SUCCESS" beside it, is booked, with the job number the server gave; the
// server holds it once.
TEST_F(JobEditServerTest, ABookingAnsweredBookedBesideSuccessIsBooked)
{
    JobEditSession s{JobModSettings{}};
    NewBooking(s);
    const QString held = Query(QStringLiteral("SELECT count(*) FROM bookings"));
    ASSERT_TRUE(server->control(QStringLiteral("<annotate module=\"booking\" element=\"booking\" command=\"ADD\" "
                                               "name=\"STATUS\" value=\"SUCCESS\" word=\"BOOKED\"/>")));
    const auto v = Book(s);
    // The answer carried both spellings.
    const pugi::xml_node section = link->xml.document_element().child("booking");
    // XML attribute names are case-sensitive, so status and STATUS are two attributes of one
    // element. Checking both proves that the reply had the mix this test is about, before the
    // verdict is looked at.
    EXPECT_STREQ(section.attribute("status").value(), "BOOKED");
    EXPECT_STREQ(section.attribute("STATUS").value(), "SUCCESS");
    ASSERT_TRUE(v.ok) << v.message.toStdString();
    EXPECT_GT(v.book, 1000);
    // One more row in total and, below, one row under the returned number: the booking was stored
    // once and under the number that was reported.
    EXPECT_EQ(Query(QStringLiteral("SELECT count(*) FROM bookings")).toInt(), held.toInt() + 1);
    EXPECT_EQ(Query(QStringLiteral("SELECT count(*) FROM bookings WHERE book=%1").arg(v.book)), QStringLiteral("1"));
}

// A booking whose reply was too large for any real answer says so, and that
// the job may have been booked (a server may have booked it before its
// answer went wrong).
TEST_F(JobEditServerTest, ABookingWhoseReplyWasTooLargeSaysWhy)
{
    JobEditSession s{JobModSettings{}};
    NewBooking(s);
    const QString held = Query(QStringLiteral("SELECT count(*) FROM bookings"));
    // The header announces 1099511627776 bytes (2 to the power 40) and no body follows, so the
    // reply has to be turned down on the announced length.
    ASSERT_TRUE(server->control(
        QStringLiteral("<raw module=\"booking\">QivP/1.0 200 OK\nContent-Length: 1099511627776\n\n</raw>")));
    const auto v = Book(s);
    EXPECT_FALSE(v.ok);
    EXPECT_EQ(v.message, QStringLiteral("Failed to modify job.\rthe reply is too large\r"
                                        "The job may have been booked; check the job lists before booking again."));
    // This canned answer stands in place of a booking, so the count does not move, though the
    // message must still warn that the job may exist.
    EXPECT_EQ(Query(QStringLiteral("SELECT count(*) FROM bookings")), held);
}

// The frequent address's reply is its root "common": a refusal beside its
// "SUCCESS" is no address added, said with the reason.
TEST_F(JobEditServerTest, AFrequentAddressRefusedBesideSuccessIsNotAdded)
{
    // The first line is the name the address is stored under, which the query at the end looks
    // for; the rest is the address, padded with empty lines.
    const QStringList lines{QStringLiteral("Acme Gate 9"), QStringLiteral("14 Foundry Road"), QString(), QString(),
                            QString()};
    // Both replies say "SUCCESS" in status. The first is overruled by its STATUS, the second by
    // its command "ERROR", and in both the reason ends the message.
    const struct {
        const char *reply;
        const char *message;
    } cases[] = {
        {"<common status=\"SUCCESS\" STATUS=\"FAILED\" reason=\"Customer ACME is closed\"/>",
         "ERROR: Could not add frequent address: Customer ACME is closed"},
        {"<common command=\"ERROR\" status=\"SUCCESS\" reason=\"Unknown command\"/>",
         "ERROR: Could not add frequent address: Unknown command"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reply);
        ASSERT_TRUE(server->control(QStringLiteral("<reply module=\"FrequentAddressMaintenance\">%1</reply>")
                                        .arg(QString::fromLatin1(c.reply))));
        // This module takes and answers with a root named "common", not "qiv", so the root itself
        // is judged rather than a section below it.
        link->InitXML(QStringLiteral("common"));
        JobEditSession::BuildFrequentAddressRequest(link->xml.document_element(), QStringLiteral("ACME"), lines, 32);
        const bool replied = link->MessageQiv(QStringLiteral("FrequentAddressMaintenance"), 1, 1, 60);
        QString message;
        EXPECT_FALSE(JobEditSession::JudgeFrequentAddress(replied, link->xml.document_element(), &message));
        EXPECT_EQ(message, QString::fromLatin1(c.message));
    }
    EXPECT_EQ(Query(QStringLiteral("SELECT count(*) FROM freqaddresses WHERE name='Acme Gate 9'")),
              QStringLiteral("0"));
}

TEST_F(JobEditServerTest, FrequentAddressAddedOnceThenRefused)
{
    const QStringList lines{QStringLiteral("Acme Dock 4"), QStringLiteral("12 Foundry Road"), QString(), QString(),
                            QString()};
    // The order matters: the first round stores the address, the second meets it as a duplicate,
    // and the third gets an answer that cannot be read.
    for (const char *expected : {"Add to Frequent Addresses successful",
                                 "ERROR: Could not add frequent address: ACME already has a frequent address "
                                 "named Acme Dock 4",
                                 "Failed to add frequent address.\r\nno reply from the server"}) {
        // The third answer is not XML.
        if (QLatin1String(expected).startsWith(QLatin1String("Failed")))
            ASSERT_TRUE(server->control(
                QStringLiteral("<nonxml module=\"FrequentAddressMaintenance\" body=\"Internal error\"/>")));
        link->InitXML(QStringLiteral("common"));
        JobEditSession::BuildFrequentAddressRequest(link->xml.document_element(), QStringLiteral("ACME"), lines, 32);
        const bool replied = link->MessageQiv(QStringLiteral("FrequentAddressMaintenance"), 1, 1, 60);
        QString message;
        // The outcome is read from the message, which is filled on success as well as on refusal.
        // The link's reason is passed for the third round, where there is no reply to judge.
        JobEditSession::JudgeFrequentAddress(replied, link->xml.document_element(), &message,
                                             FailedRequestReason(link.get()));
        EXPECT_EQ(message, QString::fromLatin1(expected));
    }
    // Three requests, one row: neither the duplicate nor the unreadable round added another.
    EXPECT_EQ(Query(QStringLiteral("SELECT count(*) FROM freqaddresses WHERE customer='ACME' AND name='Acme Dock 4'")),
              QStringLiteral("1"));
}

TEST_F(JobEditServerTest, QuoteKeepsTheAmountOfAnEnteredAmountLine)
{
    JobEditSession s{JobModSettings{}};
    ASSERT_TRUE(s.LoadJobByJobNo(*link, 1003, TodayDayNumber()));
    TService *line = s.myJob->Stops[1]->GetServNumber(0, true);
    // Turns the job's first delivery line into an entered-amount one. The basis 'E' is set before
    // the amount, so the line is already of that kind when the amount is applied.
    line->Code = QStringLiteral("KG");
    line->basis = 'E';
    s.ApplyAmountEx(*line, Money(42));
    ASSERT_TRUE(s.myJob->PriceJob());
    // Fetched again after pricing, so the checks look at the line the job holds now and not at the
    // earlier pointer. The false asks for an existing line, which is why the result is tested for
    // null.
    const TService *priced = s.myJob->Stops[1]->GetServNumber(0, false);
    ASSERT_TRUE(priced);
    EXPECT_EQ(priced->charge, Money(42));
    // The GST is a tenth of the kept amount: 42.00 gives 4.20, or 420 cents.
    EXPECT_EQ(priced->gst, Money::FromCents(420));
}

} // namespace
