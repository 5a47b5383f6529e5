// The client sites' job-modify rules without widgets: typed money under each
// site's rounding, the margin, team totals, the stop-time dates and leg
// times, the job-times record feeding the time-charged lines, the
// cancellation fee, the change note and the save requests.
#include "screens/jobmodify/ClientJobRules.h"

#include "core/XmlHelpers.h"
#include "model/TCustomer.h"
#include "model/TNote.h"
#include "model/TQivJob.h"
#include "model/TRate.h"
#include "model/TService.h"
#include "model/TStop.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace {

using namespace ClientJobRules;

// The result of TryParse is dropped, so a mistyped literal would not fail here but would show up
// as a wrong amount in a later comparison. Rows that leave shownInc as "" rely on that text never
// being compared.
Money RuleMoney(const char *text)
{
    Money m;
    Money::TryParse(QString::fromLatin1(text), &m);
    return m;
}

// The stop owns the new line. The returned pointer stays good while the line is in SServices, even
// if the vector grows, because the vector holds unique_ptrs. Quantity starts at 1, which later
// tests count on: the KM line that must stay at 1, and "from 1.00 to 3.00" in the change note.
TService *AddService(TStop &s, const char *code, char basis, const char *charge = "0")
{
    auto svc = std::make_unique<TService>();
    svc->Code = QString::fromLatin1(code);
    svc->basis = basis;
    svc->charge = RuleMoney(charge);
    svc->qty = Money(1);
    s.SServices.push_back(std::move(svc));
    return s.SServices.back().get();
}

// Two calls with the same count build equal jobs, which the change-note test needs. Addresses
// count from 1 and suburbs from 0, so stop index 1 is "2 Main Street" in "Suburb 1" with stopid
// 15001. The book number, day and driver reappear in the expected request texts.
std::unique_ptr<TQivJob> Job(int stops)
{
    auto job = std::make_unique<TQivJob>();
    job->book = 1600;
    job->bday = EncodeDate(2026, 6, 8);
    job->driver = 12;
    for (int i = 0; i < stops; ++i) {
        auto s = std::make_unique<TStop>();
        s->SAddress = QStringLiteral("%1 Main Street").arg(i + 1);
        s->SSuburb = QStringLiteral("Suburb %1").arg(i);
        s->stopid = 15000 + i;
        job->Stops.push_back(std::move(s));
    }
    return job;
}

// format_raw prints without indents or line breaks, so a whole element can be compared as one
// string. That also pins the order in which the attributes are written.
QString Xml(const pugi::xml_node &n)
{
    std::ostringstream s;
    n.print(s, "", pugi::format_raw);
    return QString::fromStdString(s.str());
}

TEST(ClientJobMoney, TypedAmountsUnderEachSite)
{
    struct Row {
        const char *name;
        Site site;
        bool inc;
        const char *typed;
        const char *charge, *gst;
        const char *shownInc; // Jov's inc after an ex amount
    };
    // Jov splits a typed inc amount into whole cents that add up again: 9.10 + 0.90 = 10.00, where
    // plain rounding of 9.0909 would have given 9.09. Daro keeps four places: 10.00 x 10/11 =
    // 9.0909, and 0.9091 makes up the rest.
    const Row rows[] = {
        {"Wyt ex", Site::Wyt, false, "10.00", "10", "1", "0"},
        {"Jov ex", Site::Jov, false, "10.00", "10", "1", "11"},
        {"Daro ex keeps the GST", Site::Daro, false, "10.00", "10", "0.5", "0"},
        {"Jov inc 10", Site::Jov, true, "10.00", "9.10", "0.90", ""},
        {"Jov inc 11", Site::Jov, true, "11.00", "10", "1", ""},
        {"Jov inc 1", Site::Jov, true, "1.00", "0.91", "0.09", ""},
        {"Daro inc 10", Site::Daro, true, "10.00", "9.0909", "0.9091", ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        TService svc;
        // A starting GST that no calculation here produces: Daro's ex amount must leave it at 0.5,
        // while the other rows must overwrite it.
        svc.gst = RuleMoney("0.5");
        if (r.inc) {
            TypedInc(r.site, svc, false, RuleMoney(r.typed), 10, 11);
        } else {
            // TypedEx returns the amount for the inc box as well as changing the line. Jov gives
            // 10 + 1 = 11; the other two sites give zero.
            EXPECT_EQ(TypedEx(r.site, svc, false, RuleMoney(r.typed), 10), RuleMoney(r.shownInc));
        }
        EXPECT_EQ(svc.charge, RuleMoney(r.charge));
        EXPECT_EQ(svc.gst, RuleMoney(r.gst));
    }
    // Emptied boxes: Jov's inc clears both, Daro's leaves the GST, Wyt's ex
    // recomputes the GST of nothing.
    TService jov, daro, wyt;
    // Both amounts start non-zero, so that a cleared field can be told from one that was never
    // touched.
    jov.charge = daro.charge = wyt.charge = RuleMoney("5");
    jov.gst = daro.gst = wyt.gst = RuleMoney("0.5");
    // The true marks the box as emptied, which is passed apart from the amount; the amount is zero
    // in these calls.
    TypedInc(Site::Jov, jov, true, Money(), 10, 11);
    TypedInc(Site::Daro, daro, true, Money(), 10, 11);
    TypedEx(Site::Wyt, wyt, true, Money(), 10);
    EXPECT_EQ(jov.charge + jov.gst, Money());
    EXPECT_EQ(daro.charge, Money());
    EXPECT_EQ(daro.gst, RuleMoney("0.5"));
    EXPECT_EQ(wyt.gst, Money());
}

TEST(ClientJobMoney, Margin)
{
    // The margin is taken on the first amount: (100 - 80) / 100 = 20.00%. Dividing by the second
    // would give 25%. If either amount is zero the text is empty, so there is neither a division
    // by zero nor a 100% margin for a missing cost.
    EXPECT_EQ(MarginText(RuleMoney("100"), RuleMoney("80")), QStringLiteral("20.00%"));
    EXPECT_EQ(MarginText(RuleMoney("100"), Money()), QString());
    EXPECT_EQ(MarginText(Money(), RuleMoney("80")), QString());
}

TEST(ClientJobTimes, TeamTotals)
{
    const TDateTime d1 = EncodeDate(2026, 6, 8), d2 = EncodeDate(2026, 6, 9);
    // Builds one end of a team's set from a day and a clock time; the last argument says whether
    // it is the finish.
    auto at = [](TDateTime day, int h, int m, bool finish) { return TeamTime(day, EncodeTime(h, m), finish); };
    struct Row {
        const char *name;
        // Each set is a start and a finish. An empty set, or a 0 in place of the finish, stands
        // for a time not entered.
        TeamSet first, second;
        int break1, break2, total;
    };
    // Each set adds its span and the breaks come off the sum: 08:00 to 12:00 is 240, less 30 is
    // 210; a second set of 13:00 to 14:15 adds 75 for 315. A finish before its start counts as 0,
    // not as a negative span, but breaks are not capped: 20 minutes less 30 gives -10.
    const Row rows[] = {
        {"one set", {at(d1, 8, 0, false), at(d1, 12, 0, true)}, {}, 0, 0, 240},
        {"with a break", {at(d1, 8, 0, false), at(d1, 12, 0, true)}, {}, 30, 0, 210},
        {"two sets", {at(d1, 8, 0, false), at(d1, 12, 0, true)}, {at(d1, 13, 0, false), at(d1, 14, 15, true)}, 0, 0,
         315},
        {"across midnight", {at(d1, 22, 0, false), at(d2, 2, 0, true)}, {}, 0, 0, 240},
        {"finish before start", {at(d1, 22, 0, false), at(d1, 2, 0, true)}, {}, 0, 0, 0},
        {"start only", {at(d1, 8, 0, false), 0}, {}, 0, 0, 0},
        {"breaks over the span", {at(d1, 8, 0, false), at(d1, 8, 20, true)}, {}, 30, 0, -10},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(TeamTotalMinutes(r.first, r.second, r.break1, r.break2), r.total);
    }
}

TEST(ClientJobTimes, StopTimeDatesAndLegTimes)
{
    auto job = Job(3);
    job->timeR = EncodeDateTime(2026, 6, 8, 9, 0);
    // Far from the job's own dates, so a result that fell back to today by mistake cannot pass for
    // the ready time's day.
    const TDateTime today = EncodeDate(2026, 12, 13);
    // No stop times: the ready time's day, for every field.
    for (StopTimeField f : {StopTimeField::PUArrive, StopTimeField::PULeave, StopTimeField::DELArrive,
                            StopTimeField::DELLeave})
        EXPECT_EQ(StopTimeDate(f, *job->Stops[0], *job, today), EncodeDate(2026, 6, 8));
    // Stop 1 is both the delivery of leg 0 and the pick-up of leg 1, so the times set on it are
    // read from both sides below.
    TStop &drop = *job->Stops[1];
    // Arrival and completion fall on different days on purpose: DELArrive must take its day from
    // SArrive (the 10th) and DELLeave from StopDone (the 11th).
    drop.SArrive = EncodeDateTime(2026, 6, 10, 7, 0);
    drop.StopDone = EncodeDateTime(2026, 6, 11, 7, 0);
    EXPECT_EQ(StopTimeDate(StopTimeField::DELArrive, drop, *job, today), EncodeDate(2026, 6, 10));
    EXPECT_EQ(StopTimeDate(StopTimeField::DELLeave, drop, *job, today), EncodeDate(2026, 6, 11));
    // With neither a stop time nor a ready time left, the date passed in as today is the last
    // resort.
    job->timeR = 0;
    EXPECT_EQ(StopTimeDate(StopTimeField::PUArrive, *job->Stops[0], *job, today), today);

    // Leg 0: the pick-up leaves at the picked-up time; edited times win.
    job->timeP = EncodeDateTime(2026, 6, 8, 9, 30);
    // 09:05 to the picked-up time of 09:30 gives the "(25 mins)" below.
    job->Stops[0]->SArrive = EncodeDateTime(2026, 6, 8, 9, 5);
    // The delivery's leave time comes from SLeave, 07:45, and not from StopDone, which still says
    // 07:00 on the next day.
    drop.SLeave = EncodeDateTime(2026, 6, 10, 7, 45);
    LegTimes t = LegTimesOf(*job, 0);
    EXPECT_EQ(t.puArrive, QStringLiteral("09:05"));
    EXPECT_EQ(t.puLeave, QStringLiteral("09:30"));
    EXPECT_EQ(t.puTotal, QStringLiteral("(25 mins)"));
    EXPECT_EQ(t.delLeave, QStringLiteral("07:45"));
    // The edited 08:00 now hides SLeave's 07:45. With the arrival back at SArrive's 07:00, the
    // total becomes 60 minutes.
    drop.NLeave = EncodeDateTime(2026, 6, 10, 8, 0);
    drop.NArrive = -1; // cleared: the server's time shows again
    t = LegTimesOf(*job, 0);
    EXPECT_EQ(t.delArrive, QStringLiteral("07:00"));
    EXPECT_EQ(t.delTotal, QStringLiteral("(60 mins)"));
    // Later legs: the pick-up leaves when it was done.
    t = LegTimesOf(*job, 1);
    // The pick-up of leg 1 is stop 1, so its edited 08:00 shows here; the job's picked-up time of
    // 09:30 belongs to leg 0.
    EXPECT_EQ(t.puLeave, QStringLiteral("08:00"));
    // Three stops make legs 0 and 1. Asking for leg 2, which has no stop to deliver to, must give
    // an empty text.
    EXPECT_EQ(LegTimesOf(*job, 2).puArrive, QString());
}

TEST(ClientJobTimes, JobTimesFeedTheTimeChargedLines)
{
    auto job = Job(2);
    // One line has basis 'T' and one does not, so the test shows that the job times move the
    // quantity of the first and leave the second at 1.
    TService *t = AddService(*job->Stops[1], "T2", 'T');
    TService *k = AddService(*job->Stops[1], "KM", 'K');
    JobTimes times;
    times.drTravel = QStringLiteral("45");
    // A true result means something was changed. The customer's empty travel time is filled from
    // the driver's 45, and the totals follow from there.
    ASSERT_TRUE(FillJobTimes(times, *job));
    EXPECT_EQ(times.cTravel, QStringLiteral("45"));
    EXPECT_EQ(times.drTotal, QStringLiteral("45"));
    EXPECT_EQ(times.cTotal, QStringLiteral("45"));
    // The customer's total goes to qty and the driver's to dqty. They are equal here; the 60 and
    // 90 further down tell them apart.
    EXPECT_EQ(t->qty, Money(45));
    EXPECT_EQ(t->dqty, Money(45));
    EXPECT_EQ(k->qty, Money(1));
    // Nothing changed: no line and no reprice.
    t->qty = Money(7);
    EXPECT_FALSE(FillJobTimes(times, *job));
    EXPECT_EQ(t->qty, Money(7));
    // Durations above an hour are hours and minutes; the customer's own
    // travel time is kept.
    times.drTravel = QStringLiteral("90");
    times.cReturn = QStringLiteral("15");
    ASSERT_TRUE(FillJobTimes(times, *job));
    EXPECT_EQ(times.drTravel, QStringLiteral("1:30"));
    EXPECT_EQ(times.cTravel, QStringLiteral("45"));
    EXPECT_EQ(times.cTotal, QStringLiteral("60"));
    EXPECT_EQ(t->qty, Money(60));
    EXPECT_EQ(t->dqty, Money(90));
}

TEST(ClientJobRules, CancellationFee)
{
    TCustomer c;
    TService first;
    first.Code = QStringLiteral("T2");
    first.basis = 'T';
    first.rateno = 4;
    first.charge = RuleMoney("50");
    first.dpay = RuleMoney("30");
    first.qty = Money(60);
    TService fee;
    // Without a rate coded CC the customer has no cancellation fee, and the call says so by
    // returning false.
    EXPECT_FALSE(MakeCancellationFee(&c, &first, fee));
    auto cc = std::make_unique<TRate>();
    cc->code = QStringLiteral("CC");
    // Longer than a line's description holds: the fee keeps the first 20 characters, "Cancellation
    // fee cha".
    cc->desc = QStringLiteral("Cancellation fee charged");
    cc->base = QStringLiteral("F1");
    cc->rateno = 9;
    c.rates.push_back(std::move(cc));
    ASSERT_TRUE(MakeCancellationFee(&c, &first, fee));
    EXPECT_EQ(QString(fee.Code), QStringLiteral("CC"));
    EXPECT_EQ(QString(fee.desc), QStringLiteral("Cancellation fee cha"));
    // The fee starts with no charge and no quantity, yet keeps the driver's pay of 30 and the
    // basis 'T' of the job's first line.
    EXPECT_EQ(fee.charge, Money());
    EXPECT_EQ(fee.qty, Money());
    EXPECT_EQ(fee.dpay, RuleMoney("30"));
    EXPECT_EQ(fee.basis, 'T');
    // With no first line to copy from, the rate supplies the values: its number 9, and 'F' from
    // its base "F1".
    TService alone;
    ASSERT_TRUE(MakeCancellationFee(&c, nullptr, alone));
    EXPECT_EQ(alone.rateno, 9);
    EXPECT_EQ(alone.basis, 'F');
}

TEST(ClientJobRules, ChangeNoteGoldens)
{
    struct Row {
        const char *name;
        // Applied to the later job alone, so the note can report nothing but this edit.
        std::function<void(TQivJob &)> edit;
        const char *note;
    };
    // The first line is written even when nothing changed, and each line ends in \r. Stops are
    // numbered from 1. A difference in letter case or a trailing newline is no address change. A
    // changed service hides a changed quantity on the same line: T2 to T9 with 1 to 5 gives one
    // sentence, while KM, with its code unchanged, reports 1.00 to 3.00.
    const Row rows[] = {
        {"nothing", [](TQivJob &) {}, "Job modified from trevalo\r"},
        {"one stop added", [](TQivJob &j) { j.Stops.push_back(std::make_unique<TStop>()); },
         "Job modified from trevalo\rAdded 1 legs\r"},
        {"return and ready time",
         [](TQivJob &j) {
             j.ReturnJob = true;
             j.reqTimeChanged = 46000;
         },
         "Job modified from trevalo\rChanged job to be a return\rChanged the ready time of the job\r"},
        {"address case and suburb",
         [](TQivJob &j) {
             j.Stops[0]->SAddress = QStringLiteral("1 MAIN STREET");
             j.Stops[1]->SAddress += QStringLiteral("\n");
             j.Stops[1]->SSuburb = QStringLiteral("Elsewhere");
         },
         "Job modified from trevalo\rChanged address of stop 2\rChanged suburb of stop 2\r"},
        {"service and quantity",
         [](TQivJob &j) {
             j.Stops[1]->SServices[0]->Code = QStringLiteral("T9");
             j.Stops[1]->SServices[0]->qty = Money(5);
             j.Stops[1]->SServices[1]->qty = Money(3);
         },
         "Job modified from trevalo\rChanged service on leg 2 from T2 to T9\r"
         "Changed quantity on leg 2 rate KM from 1.00 to 3.00\r"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        auto before = Job(2), after = Job(2);
        for (auto *j : {before.get(), after.get()}) {
            AddService(*j->Stops[1], "T2", 'T');
            AddService(*j->Stops[1], "KM", 'K');
        }
        r.edit(*after);
        EXPECT_EQ(ChangeNoteText(*before, *after), QString::fromLatin1(r.note));
    }
}

TEST(ClientJobRules, SaveRequests)
{
    auto job = Job(3);
    // Edited from 10:00 to 10:20, the one real change among the three stops, so BuildStopTimes
    // must report a single element.
    job->Stops[1]->SLeave = EncodeDateTime(2026, 6, 8, 10, 0);
    job->Stops[1]->NLeave = EncodeDateTime(2026, 6, 8, 10, 20);
    job->Stops[1]->NArrive = -1;                            // cleared: never sent
    job->Stops[2]->SArrive = EncodeDateTime(2026, 6, 8, 11, 0);
    job->Stops[2]->NArrive = job->Stops[2]->SArrive;          // unchanged
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("qiv");
    ASSERT_EQ(BuildStopTimes(root, *job, QStringLiteral("sarah")), 1);
    // Times are sent as day, month, year, hour and minute run together: 080620261020 is 8 June
    // 2026, 10:20. stopno is the index from 0, so the second stop goes out as 1.
    EXPECT_EQ(Xml(root.first_child()),
              QStringLiteral("<stoptime command=\"stoptime\" kind=\"leavestop\" time=\"080620261020\" driver=\"12\" "
                             "stopno=\"1\" stopid=\"15001\" book=\"1600\" optr=\"sarah\" bday=\"08062026\"/>"));

    pugi::xml_document team;
    BuildTeamTimes(team.append_child("qiv"), *job,
                   {EncodeDateTime(2026, 6, 8, 8, 0), EncodeDateTime(2026, 6, 8, 12, 0), 0, 0}, true, 30, 0);
    // The unused second set is still sent. A TDateTime of 0 is 30 December 1899 at midnight, hence
    // 301218990000.
    EXPECT_EQ(Xml(team.document_element().first_child()),
              QStringLiteral("<job command=\"teamtimes\" book=\"1600\" bday=\"08062026\" driver=\"12\" "
                             "team0=\"080620260800\" team1=\"080620261200\" team2=\"301218990000\" "
                             "team3=\"301218990000\" break1=\"30\" break2=\"0\"/>"));

    // The values fill the fields in declaration order, the driver's three before the customer's.
    // The spaces around the first 45 must be gone in the request.
    JobTimes t{QStringLiteral(" 45 "), QString(), QStringLiteral("45"), QStringLiteral("45"), QString(),
               QStringLiteral("45")};
    pugi::xml_document add;
    // The day is passed in apart from the job: 7 June is sent although the job's own day is 8
    // June.
    BuildJobTimesAdd(add.append_child("qiv"), *job, EncodeDate(2026, 6, 7), QStringLiteral("sarah"), t);
    EXPECT_EQ(Xml(add.document_element().first_child()),
              QStringLiteral("<Wytnote command=\"add\" book=\"1600\" bday=\"07062026\" driver=\"12\" optr=\"sarah\" "
                             "drTravelTime=\"45\" drReturnTime=\"\" drTotalTime=\"45\" cTravelTime=\"45\" "
                             "cReturnTime=\"\" cTotalTime=\"45\"/>"));

    TNote note;
    note.note = QStringLiteral("Job modified from trevalo\r");
    note.optr = QStringLiteral("sarah");
    // The three flags are switched together, so this checks both settings but not which flag
    // writes which attribute.
    for (const bool wyt : {true, false}) {
        pugi::xml_document rep;
        BuildReplace(rep.append_child("qiv"), *job, QStringLiteral("sarah"), wyt, wyt, wyt, note);
        const pugi::xml_node booking = rep.document_element().child("job").child("booking");
        EXPECT_EQ(GetAttrText(booking, "noreprice"), wyt ? QStringLiteral("true") : QString());
        EXPECT_EQ(GetAttrText(booking, "overridepay"), wyt ? QStringLiteral("true") : QString());
        EXPECT_EQ(GetAttrText(booking.child("note"), "code"), QString());
        // An empty code must still be written as an attribute. The text comparison above cannot
        // tell an empty attribute from an absent one, so its presence is tested here.
        EXPECT_TRUE(booking.child("note").attribute("code"));
    }
}

} // namespace
