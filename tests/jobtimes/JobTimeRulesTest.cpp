// The rules of the time dialogs without a window: the checks of a chosen
// moment, reading an answer, the new ETD and the first values of the
// completion and proof-of-delivery dialogs.
#include "core/DateHelpers.h"
#include "model/TListJob.h"
#include "screens/jobtimes/JobTimeRules.h"

#include <QDate>

#include <gtest/gtest.h>

namespace {

// Builds a moment by adding a time to a date, since a TDateTime counts days and holds the hour as
// a fraction; the minute is n because m is already the month.
TDateTime At(int y, int m, int d, int h, int n, int s = 0)
{
    return EncodeDate(y, m, d) + EncodeTime(h, n, s, 0);
}

} // namespace

// Both ends of the allowed span are inclusive: with now at 10:15 on 3 March, 10:15 on 7 March
// passes and 10:16 is refused, as is 10:14 on 3 March.
TEST(JobTimeRules, ChosenMomentMustLieWithinTheNextFourDays)
{
    const TDateTime now = At(2026, 3, 3, 10, 15);
    const TDateTime minute = EncodeTime(0, 1, 0, 0);
    struct Case {
        TDateTime chosen;
        QString refusal;
    } cases[] = {
        {now, QString()},
        {now + 4, QString()},
        {now + 4 + minute, QStringLiteral("Can not set date to more then 4 days ahead")},
        {now - minute, QStringLiteral("Can not set date to the past")},
        {now + 1, QString()},
    };
    // An accepted moment is expected as an empty text; QString equality treats null and empty
    // alike, so this check does not tell them apart.
    for (const Case &c : cases)
        EXPECT_EQ(ChosenMomentRefusal(c.chosen, now), c.refusal) << TimeStampText(c.chosen, true).toStdString();
}

TEST(JobTimeRules, AnswerSectionsReadAsTakenOrRefused)
{
    struct Case {
        const char *reply;
        bool taken;
        QString text;
    } cases[] = {
        {"<qiv><job command=\"x\" STATUS=\"SUCCESS\"/></qiv>", true, QString()},
        {"<qiv><job command=\"x\" STATUS=\"ERROR\" error=\"Job 1 not found\"/></qiv>", false,
         QStringLiteral("Job 1 not found")},
        {"<qiv><job command=\"x\" STATUS=\"FAILURE\" message=\"Locked\"/></qiv>", false, QStringLiteral("Locked")},
        {"<qiv><job command=\"x\" STATUS=\"LOCKED\"/></qiv>", false, QStringLiteral("the server answered \"LOCKED\"")},
        {"<qiv><job command=\"x\"/></qiv>", false, QStringLiteral("the server's reply to \"job\" gave no status")},
        {"<qiv><job command=\"ERROR\" STATUS=\"SUCCESS\" error=\"Bad\"/></qiv>", false, QStringLiteral("Bad")},
        {"<qiv><other/></qiv>", false, QStringLiteral("the server's reply has no \"job\" section")},
        // An answer to another request (its command, or another job) is
        // not this one's.
        {"<qiv><job command=\"y\" STATUS=\"SUCCESS\"/></qiv>", false,
         QStringLiteral("the server's reply answered another request")},
        {"<qiv><job command=\"x\" book=\"8\" STATUS=\"SUCCESS\"/></qiv>", false,
         QStringLiteral("the server's reply answered another request")},
        {"<qiv><job command=\"X\" book=\"7\" STATUS=\"SUCCESS\"/></qiv>", true, QString()},
    };
    // Every reply below is judged against this one request. The command matches regardless of
    // case, and a book number counts only if the reply carries one: book 8 is refused, no book is
    // taken. A reply whose command is ERROR yields its own error text rather than the mismatch
    // text.
    pugi::xml_document request;
    ASSERT_TRUE(request.load_string("<qiv><job command=\"x\" book=\"7\"/></qiv>"));
    for (const Case &c : cases) {
        // The document must outlive the call, because a pugixml node is only a handle into it.
        pugi::xml_document d;
        ASSERT_TRUE(d.load_string(c.reply));
        const QString r = SectionRefusal(d.document_element(), RequestSent(request));
        // Acceptance is a null string, not merely an empty one, so a refusal without text would
        // still count as refused.
        EXPECT_EQ(r.isNull(), c.taken) << c.reply;
        if (!c.taken) {
            EXPECT_EQ(r, c.text) << c.reply;
        }
    }
}

// The time of day is put on the day of the ready time, or of the booked time when the ready time
// is zero, but not on a day before today. Ready at 09:00 yesterday with 09:00 chosen gives 09:00
// today, hence 1440 minutes. The minutes carry no sign: 07:30 against 08:00 gives 30.
TEST(JobTimeRules, NewETDCountsFromTheReadyTimeElseTheBookedTime)
{
    const TDateTime today = EncodeDate(2026, 3, 3);
    const TDateTime tomorrow = today + 1;
    struct Case {
        const char *what;
        TDateTime t, R, B;
        TDateTime etd;
        int minutes;
    } cases[] = {
        {"ready tomorrow", EncodeTime(9, 30, 0, 0), tomorrow + EncodeTime(8, 0, 0, 0), 0,
         tomorrow + EncodeTime(9, 30, 0, 0), 90},
        {"before the ready time", EncodeTime(7, 30, 0, 0), today + EncodeTime(8, 0, 0, 0), 0,
         today + EncodeTime(7, 30, 0, 0), 30},
        {"no ready time", EncodeTime(10, 0, 0, 0), 0, today + EncodeTime(6, 0, 0, 0), today + EncodeTime(10, 0, 0, 0),
         240},
        {"ready on an earlier day", EncodeTime(9, 0, 0, 0), today - 1 + EncodeTime(9, 0, 0, 0), 0,
         today + EncodeTime(9, 0, 0, 0), 1440},
    };
    for (const Case &c : cases) {
        // The clock stands at 14:00, later than the three results that fall today, so a time
        // already past is not moved to tomorrow.
        const TNewETD r = NewETD(c.t, c.R, c.B, today + EncodeTime(14, 0, 0, 0));
        // The moments are sums of day fractions, so they are compared within 1e-9 day, under a
        // tenth of a millisecond.
        EXPECT_NEAR(r.etd, c.etd, 1e-9) << c.what;
        EXPECT_EQ(r.minutes, c.minutes) << c.what;
    }
}

TEST(JobTimeRules, CompletionAndPodDialogsStartFromTheRightMoment)
{
    const TDateTime now = At(2026, 3, 3, 14, 20);
    const TDateTime pod = At(2026, 3, 3, 9, 45);
    const TDateTime given = At(2026, 3, 2, 16, 5);
    TListJob done;
    done.time_c = pod;
    done.time_pod = pod;
    done.podname = QStringLiteral("J. Lee");
    TListJob open;

    // A given time wins over the row's own, and the current moment is used only when both are
    // missing.
    EXPECT_EQ(CompleteTimeStart(0, done, now), pod);
    EXPECT_EQ(CompleteTimeStart(0, open, now), now);
    EXPECT_EQ(CompleteTimeStart(given, done, now), given);

    // The row's proof of delivery is used only when neither time nor name is given: a name alone
    // starts from now, and a time alone leaves the name empty.
    struct Case {
        const char *what;
        TDateTime given;
        QString name;
        const TListJob *row;
        TDateTime moment;
        QString shownName;
    } cases[] = {
        {"no time, no name: the row's POD", 0, QString(), &done, pod, QStringLiteral("J. Lee")},
        {"no time, a name: now", 0, QStringLiteral("Sam"), &done, now, QStringLiteral("Sam")},
        {"a time given", given, QString(), &done, given, QString()},
        {"no POD on the row", 0, QString(), &open, now, QString()},
    };
    for (const Case &c : cases) {
        const TPodStart s = PodStart(c.given, c.name, *c.row, now);
        EXPECT_NEAR(s.date + s.time, c.moment, 1e-9) << c.what;
        // The date half must be a whole day, so it is compared exactly with a date rebuilt from
        // year, month and day; any leftover hour would fail here though the sum above still
        // matched.
        EXPECT_EQ(s.date, EncodeDate(ToQDate(c.moment).year(), ToQDate(c.moment).month(), ToQDate(c.moment).day()))
            << c.what;
        EXPECT_EQ(s.name, c.shownName) << c.what;
    }
}
