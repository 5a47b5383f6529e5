// The job-modify machinery without widgets: loading, the stop operations and
// their hand-over of service lines, address lines, the money and quantity
// rules, code entry, the change note, the save requests and their replies.
#include "screens/jobmodify/JobEditSession.h"

#include "core/XmlHelpers.h"
#include "model/TAddress.h"
#include "model/TCustomer.h"
#include "model/TDimensions.h"
#include "model/TNote.h"
#include "model/TQivJob.h"
#include "model/TRate.h"
#include "model/TService.h"
#include "model/TStop.h"
#include "screens/jobmodify/JobModVariant.h"
#include "screens/jobmodify/TQuelmTimes.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <sstream>

namespace {

// Turns an amount literal into Money for the rows below. The result of TryParse is not looked at,
// so a literal must be one that parses; a mistyped one does not stop the test, it only shows up as
// an odd expected value.
Money M(const char *text)
{
    Money m;
    Money::TryParse(QString::fromLatin1(text), &m);
    return m;
}

// Appends one line to the stop and derives its other amounts from the charge, so tests can work
// them out in their heads: "10" gives scharge 10, gst 1 and dpay 5, and the quantity is 1. The
// default charge leaves all four amounts at zero. The returned pointer belongs to the stop; it
// survives further lines being added, since the vector holds unique_ptrs, but not the removal of
// its own line.
TService *AddService(TStop &s, const QString &code, const char *charge = "0", char basis = 'F')
{
    auto svc = std::make_unique<TService>();
    svc->Code = code;
    svc->charge = M(charge);
    svc->scharge = M(charge);
    svc->gst = M(charge) / 10;
    svc->dpay = M(charge) / 2;
    svc->basis = basis;
    svc->qty = Money(1);
    s.SServices.push_back(std::move(svc));
    return s.SServices.back().get();
}

// A job of stops named A, B, C...; stop i (from 1) has the codes codes[i].
std::unique_ptr<TQivJob> MakeJob(const std::vector<QStringList> &codes)
{
    auto job = std::make_unique<TQivJob>();
    for (size_t i = 0; i < codes.size(); ++i) {
        auto s = std::make_unique<TStop>();
        // The letter names the stop through every move, insert and swap, which is how the stop
        // table tells where each one went. The letters run out after 26 stops, so the 45-stop job
        // gets other characters here; that test does not look at addresses.
        s->SAddress = QString(QChar('A' + int(i))) + QStringLiteral(" Street");
        // Counted from 0, unlike the stop numbers in the change note: the stop "B Street" is in
        // "Suburb 1" and has SCode 101 and stopid 501.
        s->SSuburb = QStringLiteral("Suburb %1").arg(i);
        s->SCode = int(100 + i);
        // The ids, the signature id, the done time and the name are all non-zero or non-empty on
        // purpose. A test that expects them cleared on a new or copied stop would prove nothing if
        // they started empty.
        s->stopid = int(500 + i);
        s->SSigId = 7;
        s->StopDone = 46000.5;
        s->SPODName = QStringLiteral("Signed");
        // Each line has a charge of 10, gst 1, dpay 5, basis 'F' and quantity 1. The basis does
        // not come from the customer's rate here, so a test that needs a time, piece or weight
        // line sets it by hand.
        for (const QString &c : codes[i])
            AddService(*s, c, "10");
        job->Stops.push_back(std::move(s));
    }
    return job;
}

// The codes of a stop's lines in order, with blank filler lines as empty strings, so a comparison
// also catches a gap or a shifted line.
QStringList CodesOf(const TStop &s)
{
    QStringList out;
    for (const auto &svc : s.SServices)
        out << QString(svc->Code);
    return out;
}

// The codes of every stop by its place in the job. It says nothing of which stop stands there, so
// the stop table compares the addresses as well.
std::vector<QStringList> Layout(const TQivJob &job)
{
    std::vector<QStringList> out;
    for (const auto &s : job.Stops)
        out.push_back(CodesOf(*s));
    return out;
}

// Builds the rates the code and add-stop tests lean on. STD and EXP name different add-drop rates,
// A2 and B2, and STD alone has a nextchg, FUEL, so a change from STD to EXP can be seen both on
// later drops and on the extra lines. The first letter of base becomes the basis of a line: "T1"
// gives 'T'. MAN, with an "E" base, is the rate whose amount is typed in.
std::unique_ptr<TCustomer> MakeCustomer()
{
    auto c = std::make_unique<TCustomer>();
    c->clno = QStringLiteral("DEMO");
    auto add = [&](const char *code, const char *base, const char *addrop = "", const char *nextchg = "") {
        auto r = std::make_unique<TRate>();
        r->code = QString::fromLatin1(code);
        r->desc = QStringLiteral("Rate %1").arg(QString::fromLatin1(code));
        r->base = QString::fromLatin1(base);
        r->addrop = QString::fromLatin1(addrop);
        r->nextchg = QString::fromLatin1(nextchg);
        // Read before the push, so the numbers run from 1 in the order of the add calls below: STD
        // is 1, FUEL is 7.
        r->rateno = int(c->rates.size()) + 1;
        c->rates.push_back(std::move(r));
    };
    add("STD", "F1", "A2", "FUEL");
    add("EXP", "F2", "B2");
    add("HOUR", "T1");
    add("MAN", "E1");
    add("A2", "F3");
    add("B2", "F3");
    add("FUEL", "F4");
    return c;
}

// Gives each test a new session that already has its customer but no job; a test calls Use before
// anything that touches myJob.
struct SessionFixture : ::testing::Test {
    void SetUp() override
    {
        session.SetCustomer(MakeCustomer());
    }
    // Replaces the job and the leg and nothing else. Settings, the stop cap, the rule flags and
    // the notes stay as an earlier step in the same test left them, and references into the
    // previous job dangle after this call.
    void Use(const std::vector<QStringList> &codes, int leg = 0)
    {
        session.myJob = MakeJob(codes);
        session.currentLeg = leg;
    }
    JobEditSession session{JobModSettings{}};
};

// ---- Loading ----

TEST(JobEditLoad, DayNumbersOfBothFormsAndInvalidDays)
{
    struct Row { int bday; bool ok; int y, m, d; };
    // Two forms are read. In the short one the part before the last four digits counts years from
    // 1900: 1261212 gives 126, so 2026, and 991231 gives 99, so 1999. The eight-digit form holds
    // the full year. Month 13, 30 February and 0 must be turned down rather than rolled over to a
    // nearby date.
    const Row rows[] = {
        {1261212, true, 2026, 12, 12},  {20261212, true, 2026, 12, 12}, {991231, true, 1999, 12, 31},
        {1261312, false, 0, 0, 0},      {0, false, 0, 0, 0},            {1260230, false, 0, 0, 0},
    };
    for (const Row &r : rows) {
        TDateTime d = 0;
        EXPECT_EQ(JobEditSession::DayNumberDate(r.bday, &d), r.ok) << r.bday;
        // The date is compared just for accepted numbers; what d holds after a refusal is not laid
        // down here.
        if (r.ok) {
            TDateTime want = 0;
            ASSERT_TRUE(TryEncodeDate(r.y, r.m, r.d, &want));
            EXPECT_EQ(d, want) << r.bday;
        }
    }
}

TEST(JobEditLoad, RequestAndReplies)
{
    TDateTime day = 0;
    ASSERT_TRUE(TryEncodeDate(2026, 12, 12, &day));
    pugi::xml_document doc;
    // The raw print below fixes the order of the attributes as well as their values, so a
    // reordered append in the builder fails here. The day goes out as eight digits with the year
    // last.
    JobEditSession::BuildLoadRequest(doc.append_child("qiv"), 1002, day);
    std::ostringstream out;
    doc.document_element().print(out, "", pugi::format_raw);
    EXPECT_EQ(out.str(), "<qiv><version version=\"1.0\" id=\"\"/><booking book=\"1002\" bday=\"12122026\" "
                         "cust=\"*\" command=\"STATUS\"/></qiv>");

    struct Row { const char *reply; bool job; };
    // A job comes out only when there is a booking section and it reports no error, either by
    // command "ERROR" or by a failing STATUS. An empty reply and one with another section give a
    // null pointer, which callers must test for.
    const Row rows[] = {
        {"<qiv/>", false},
        {"<qiv><booking command=\"ERROR\" message=\"no job\"/></qiv>", false},
        {"<qiv><booking STATUS=\"FAILURE\"/></qiv>", false},
        {"<qiv><other/></qiv>", false},
        {"<qiv><booking book=\"1002\"><puaddress/><stopaddress/></booking></qiv>", true},
    };
    for (const Row &r : rows) {
        pugi::xml_document reply;
        ASSERT_TRUE(reply.load_string(r.reply));
        auto job = JobEditSession::JobFromLoadReply(reply.document_element(), day);
        EXPECT_EQ(bool(job), r.job) << r.reply;
        if (job) {
            // The accepted reply has no day of its own, so the job's day must come from the
            // argument.
            EXPECT_EQ(job->bday, day);
        }
    }
}

TEST(JobEditLoad, NewBookingResetClearsProgressOfACopiedJob)
{
    JobEditSession s{JobModSettings{}};
    // Built with stop records, a completion time and drivers already filled in, as a copy of a
    // finished job would be. Each of these has to go, or the new booking would look partly done.
    s.myJob = MakeJob({{}, {"STD"}});
    s.myJob->book = 1008;
    s.myJob->timeC = 46000.7;
    s.myJob->driver = 12;
    s.myJob->multiDrno[3] = 44;
    s.myJob->pieces = 4;
    s.myJob->Stops[1]->NArrive = 46000.6;
    // A TDateTime counts days, with the time as the fraction. 46003.25 is 6:00 on day 46003, so
    // bday below must be the whole part, 46003, while timeB and timeR keep the fraction.
    const TDateTime now = 46003.25;
    s.ResetAsNewBooking(now, QStringLiteral("a very long operator name indeed"));
    const TQivJob &j = *s.myJob;
    EXPECT_EQ(j.book, 999929);
    EXPECT_EQ(j.bday, 46003.0);
    EXPECT_EQ(j.timeB, now);
    EXPECT_EQ(j.timeR, now);
    EXPECT_EQ(j.timeC, 0.0);
    EXPECT_EQ(j.driver, 0);
    EXPECT_EQ(j.pieces, 0);
    // The box is expected to hold one NUL character, which is not the same as an empty string.
    EXPECT_EQ(QString(j.box), QString(QChar(0)));
    // The operator name is cut to 20 characters: "a very long operator" is exactly that, and "
    // name indeed" is lost.
    EXPECT_EQ(QString(j.optrB), QStringLiteral("a very long operator"));
    EXPECT_EQ(j.multiDrno[3], 0);
    // The records are checked on both stops, the pickup included, because a reset that starts at
    // the first drop would miss stop 0.
    for (const auto &stop : j.Stops) {
        EXPECT_EQ(stop->stopid, 0);
        EXPECT_EQ(stop->SSigId, 0);
        EXPECT_EQ(stop->StopDone, 0.0);
        EXPECT_EQ(stop->NArrive, 0.0);
        EXPECT_TRUE(stop->SPODName.isEmpty());
    }
    // The reset clears progress but keeps what is to be carried: the codes of the copied job stay
    // on their stops.
    EXPECT_EQ(CodesOf(*j.Stops[1]), QStringList{"STD"});

    // A blank job has two stops, with one line waiting on the drop and none on the pickup, and the
    // reset must not change that.
    JobEditSession blank{JobModSettings{}};
    blank.MakeBlankJob();
    blank.ResetAsNewBooking(now, QStringLiteral("sarah"));
    ASSERT_EQ(blank.StopCount(), 2);
    EXPECT_EQ(blank.myJob->Stops[0]->SServices.size(), 0u);
    EXPECT_EQ(blank.myJob->Stops[1]->SServices.size(), 1u);
}

// ---- Stop operations ----

struct StopOpCase {
    const char *name;
    // The codes before and after are listed by place; place 0 is the pickup, which normally has no
    // lines.
    std::vector<QStringList> before;
    // Leg n runs from stop n, its left stop, to stop n + 1, its right one. All the operations work
    // on these two stops.
    int leg;
    int op;  // 0..3 add kinds, 4 delete left, 5 delete right, 6 swap left, 7 swap right
    JobEditSession::StopOpResult result;
    std::vector<QStringList> after;
    // The leg to show after the operation. It can differ even where the stops end up alike: on leg
    // 0 both swaps exchange A and B, but one moves on to leg 1 and the other stays.
    int legAfter;
    std::vector<char> origin;  // the stop each place now holds, by its first letter ('_' for a new stop)
};

// Joins the session fixture with the table parameter, so each row starts from a new session and
// its own job.
class StopOpTest : public SessionFixture, public ::testing::WithParamInterface<StopOpCase> {};

TEST_P(StopOpTest, StopsLinesAndLeg)
{
    const StopOpCase &c = GetParam();
    Use(c.before, c.leg);
    using R = JobEditSession::StopOpResult;
    // Starts at NotPossible, so a row with an op outside 0 to 7 does nothing and fails on its
    // expected result, unless that is NotPossible too.
    R r = R::NotPossible;
    switch (c.op) {
    case 0: r = session.AddStop(JobEditSession::AddStopKind::BeforeLeft); break;
    case 1: r = session.AddStop(JobEditSession::AddStopKind::BeforeRight); break;
    case 2: r = session.AddStop(JobEditSession::AddStopKind::AfterRight); break;
    case 3: r = session.AddStop(JobEditSession::AddStopKind::Return); break;
    // After a delete the service lines belong to the places, not to the stops that moved. Deleting
    // A from A, B, C with lines none, STD, A2 leaves B with none and C with STD; the A2 line of
    // the last place is what disappears.
    case 4: r = session.DeleteStop(true); break;
    case 5: r = session.DeleteStop(false); break;
    // A swap exchanges the stops but leaves the lines where they were: A, B, C with none, STD, A2
    // becomes B, A, C with the same three sets of lines. Otherwise the pickup would end up with
    // the lines of a drop.
    case 6: r = session.SwapStops(true); break;
    case 7: r = session.SwapStops(false); break;
    }
    EXPECT_EQ(r, c.result) << c.name;
    EXPECT_EQ(Layout(*session.myJob), c.after) << c.name;
    EXPECT_EQ(session.currentLeg, c.legAfter) << c.name;
    // Rows that leave the origin empty check just the codes and the leg, mostly where nothing is
    // expected to move.
    if (!c.origin.empty()) {
        std::string got;
        for (const auto &s : session.myJob->Stops)
            got += s->SAddress.isEmpty() ? '_' : char(s->SAddress.at(0).toLatin1());
        // Compared as one string, so a failure shows the whole order at a glance, such as "A_B"
        // for a new stop between two old ones.
        EXPECT_EQ(got, std::string(c.origin.begin(), c.origin.end())) << c.name;
    }
}

using R = JobEditSession::StopOpResult;
// Each row is a whole job before and after. A stop put between A and B takes over all of B's lines
// and leaves B its first one; a stop after B gets B's add-drop rate, A2 for STD. Adding needs a
// coded line on the second stop, but a return does not. The generated names are "Case" and an
// index because GoogleTest allows no blanks or punctuation in them; the readable text appears in
// the failure messages.
INSTANTIATE_TEST_SUITE_P(
    Table, StopOpTest,
    ::testing::Values(
        StopOpCase{"add before the left stop of leg 0", {{}, {"STD", "FUEL"}}, 0, 0, R::Done,
                   {{"STD", "FUEL"}, {}, {"STD", "FUEL"}}, 0, {'_', 'A', 'B'}},
        StopOpCase{"add between the stops of leg 0", {{}, {"STD", "FUEL"}}, 0, 1, R::Done,
                   {{}, {"STD", "FUEL"}, {"STD"}}, 0, {'A', '_', 'B'}},
        StopOpCase{"add after the right stop", {{}, {"STD", "FUEL"}}, 0, 2, R::Done,
                   {{}, {"STD", "FUEL"}, {"A2"}}, 1, {'A', 'B', '_'}},
        StopOpCase{"return stop: the first stop's address", {{}, {"STD"}}, 0, 3, R::Done,
                   {{}, {"STD"}, {"A2"}}, 1, {'A', 'B', 'A'}},
        StopOpCase{"no coded service on the second stop", {{}, {""}}, 0, 2, R::NeedsService, {{}, {""}}, 0, {}},
        StopOpCase{"no service at all on the second stop", {{}, {}}, 0, 0, R::NeedsService, {{}, {}}, 0, {}},
        StopOpCase{"a return needs no service", {{}, {}}, 0, 3, R::Done, {{}, {}, {}}, 1, {}},
        StopOpCase{"delete the left stop of leg 0", {{}, {"STD"}, {"A2"}}, 0, 4, R::Done,
                   {{}, {"STD"}}, 0, {'B', 'C'}},
        StopOpCase{"delete the right stop of leg 0", {{}, {"STD"}, {"A2"}}, 0, 5, R::Done,
                   {{}, {"STD"}}, 0, {'A', 'C'}},
        StopOpCase{"delete the left stop of a later leg: its lines go to the next", {{}, {"STD"}, {"A2"}, {"FUEL"}},
                   1, 4, R::Done, {{}, {"STD"}, {"FUEL"}}, 1, {'A', 'C', 'D'}},
        StopOpCase{"delete the right stop of the last leg", {{}, {"STD"}, {"A2"}, {"FUEL"}}, 2, 5, R::Done,
                   {{}, {"STD"}, {"A2"}}, 1, {'A', 'B', 'C'}},
        StopOpCase{"delete the left stop of the last leg", {{}, {"STD"}, {"A2"}, {"FUEL"}}, 2, 4, R::Done,
                   {{}, {"STD"}, {"A2"}}, 1, {'A', 'B', 'D'}},
        StopOpCase{"no deletes on two stops", {{}, {"STD"}}, 0, 4, R::NotPossible, {{}, {"STD"}}, 0, {}},
        StopOpCase{"swap on leg 0 keeps the lines in place", {{}, {"STD"}, {"A2"}}, 0, 6, R::Done,
                   {{}, {"STD"}, {"A2"}}, 1, {'B', 'A', 'C'}},
        StopOpCase{"swap to the left on leg 0", {{}, {"STD"}, {"A2"}}, 0, 7, R::Done,
                   {{}, {"STD"}, {"A2"}}, 0, {'B', 'A', 'C'}},
        StopOpCase{"swap to the right on the last leg", {{}, {"STD"}, {"A2"}}, 1, 6, R::Done,
                   {{}, {"STD"}, {"A2"}}, 1, {'A', 'C', 'B'}},
        StopOpCase{"swap to the left on a later leg", {{}, {"STD"}, {"A2"}}, 1, 7, R::Done,
                   {{}, {"STD"}, {"A2"}}, 0, {'A', 'C', 'B'}}),
    [](const ::testing::TestParamInfo<StopOpCase> &info) { return "Case" + std::to_string(info.index); });

TEST_F(SessionFixture, AddedStopsClearAmountsAndRecords)
{
    // Before the left stop of leg 0: charge, scharge and pay cleared, GST kept.
    Use({{}, {"STD", "FUEL"}});
    // The new pickup starts as a copy of the right stop, so its lines and suburb come from B,
    // while the ids and the done time are emptied because they belong to B's own record.
    ASSERT_EQ(session.AddStop(JobEditSession::AddStopKind::BeforeLeft), R::Done);
    const TService &l = *session.myJob->Stops[0]->SServices[0];
    EXPECT_EQ(l.charge, Money());
    EXPECT_EQ(l.scharge, Money());
    EXPECT_EQ(l.dpay, Money());
    // The 1 is a tenth of the line's 10. The GST surviving next to a zero charge is the expected
    // behaviour of this one kind of add, so a change that clears all amounts alike fails here.
    EXPECT_EQ(l.gst, M("1"));
    EXPECT_EQ(session.myJob->Stops[0]->stopid, 0);
    EXPECT_EQ(session.myJob->Stops[0]->SSigId, 0);
    EXPECT_EQ(session.myJob->Stops[0]->StopDone, 0.0);
    // "Suburb 1" is the suburb of the stop at index 1, which shows that the copy was taken from
    // the right stop and not from the pickup it is placed before.
    EXPECT_EQ(session.myJob->Stops[0]->SSuburb, QStringLiteral("Suburb 1"));

    // Between the stops: the new stop's first line has no amounts at all; the
    // old drop keeps its first line, a time line with no quantity.
    Use({{}, {"HOUR", "FUEL"}});
    // MakeJob gives every line basis 'F', so the HOUR line has to be made a time line by hand to
    // reach the rule about its quantity.
    session.myJob->Stops[1]->SServices[0]->basis = 'T';
    ASSERT_EQ(session.AddStop(JobEditSession::AddStopKind::BeforeRight), R::Done);
    const TService &m = *session.myJob->Stops[1]->SServices[0];
    // None of the amounts in this job is negative, so a zero sum means that each of the four is
    // zero.
    EXPECT_EQ(m.charge + m.scharge + m.gst + m.dpay, Money());
    // Just the first line of the new stop loses its amounts; the FUEL line that moved with it
    // keeps its 10.
    EXPECT_EQ(session.myJob->Stops[1]->SServices[1]->charge, M("10"));
    // The time now belongs to the new stop, so the old drop's time line goes back to a quantity of
    // zero. The client dialogs differ: they keep it, as the last tests of this file check.
    EXPECT_EQ(session.myJob->Stops[2]->SServices[0]->qty, Money());

    // After the right stop: the add-drop rate with no amounts; none at all
    // when adding legs clears the service.
    Use({{}, {"STD", "FUEL"}});
    ASSERT_EQ(session.AddStop(JobEditSession::AddStopKind::AfterRight), R::Done);
    const TService &a = *session.myJob->Stops[2]->SServices[0];
    EXPECT_EQ(a.charge + a.scharge + a.gst + a.dpay, Money());
    // The same add with one setting changed: the new last stop has no line at all instead of an
    // unpriced A2. The settings stay on the session, so they are put back before the return is
    // tested.
    JobModSettings clear;
    clear.addLegsClearService = true;
    session.setSettings(clear);
    Use({{}, {"STD"}});
    ASSERT_EQ(session.AddStop(JobEditSession::AddStopKind::AfterRight), R::Done);
    EXPECT_TRUE(session.myJob->Stops[2]->SServices.empty());

    // A return keeps the amounts of its line and takes the first stop's place.
    session.setSettings(JobModSettings{});
    // Starts from a new job, as the one above already has its third stop.
    Use({{}, {"STD"}});
    ASSERT_EQ(session.AddStop(JobEditSession::AddStopKind::Return), R::Done);
    EXPECT_EQ(session.myJob->Stops[2]->SServices[0]->charge, M("10"));
    // 100 is the SCode of the stop at index 0, so the code travels with the address and not just
    // the text.
    EXPECT_EQ(session.myJob->Stops[2]->SCode, 100);
    EXPECT_EQ(session.myJob->Stops[2]->SAddress, QStringLiteral("A Street"));
}

TEST_F(SessionFixture, AtMostTheStopCapAndNoDeletesOnACompletedJob)
{
    // 45 stops is the default cap. Each stop has a coded line, so the adds are refused because the
    // job is full and not for want of a service.
    std::vector<QStringList> full(45, QStringList{"STD"});
    Use(full, 3);
    for (auto kind : {JobEditSession::AddStopKind::BeforeLeft, JobEditSession::AddStopKind::BeforeRight,
                      JobEditSession::AddStopKind::AfterRight, JobEditSession::AddStopKind::Return})
        EXPECT_EQ(session.AddStop(kind), R::Full);
    EXPECT_EQ(session.StopCount(), 45);
    // The cap can be lowered on the session, and exactly 20 stops counts as full. It stays at 20
    // for the rest of this test, which then works with three stops.
    session.stopCap = 20;
    Use(std::vector<QStringList>(20, QStringList{"STD"}));
    EXPECT_EQ(session.AddStop(JobEditSession::AddStopKind::AfterRight), R::Full);

    Use({{}, {"STD"}, {"A2"}});
    // A completion time other than 0 is what bars the deletes. The job has three stops, so the
    // refusal cannot come from the rule that two must remain.
    session.myJob->timeC = 46000.5;
    EXPECT_FALSE(session.CanDeleteStops());
    EXPECT_EQ(session.DeleteStop(false), R::NotPossible);
}

// ---- Addresses ----

TEST_F(SessionFixture, AddressLinesKeepInnerBlanksAndUntouchedAddresses)
{
    struct Row { QStringList lines; const char *text; };
    // Lines that are blank at the end go, including one of two spaces; blank lines before a filled
    // one stay, so "B" on the second line is still there when the text is split again. Spaces
    // inside a kept line are left alone: "  A " is not trimmed.
    const Row rows[] = {
        {{"A", "", "C", "", ""}, "A\n\nC"},
        {{"  A ", "", "", "", ""}, "  A "},
        {{"", "", "", "", ""}, ""},
        {{"", "B", "", "", "  "}, "\nB"},
        {{"1", "2", "3", "4", "5"}, "1\n2\n3\n4\n5"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(JobEditSession::JoinAddressLines(r.lines), QString::fromLatin1(r.text)) << r.text;

    Use({{}, {"STD"}});
    // Longer than the box in both ways: the first line has more than 30 characters, and there are
    // six lines for five boxes.
    const QString longAddress = QStringLiteral("Level 12, The Very Long Building Name\nB\nC\nD\nE\nF");
    session.myJob->Stops[1]->SAddress = longAddress;
    // Saving what the box already shows must not touch the address. Without that comparison,
    // opening and closing the dialog would cut the first line and drop line F.
    session.SaveAddress(1, JobEditSession::AddressLines(longAddress));
    EXPECT_EQ(session.myJob->Stops[1]->SAddress, longAddress);
    QStringList typed = JobEditSession::AddressLines(longAddress);
    typed[1] = QStringLiteral("Bee");
    session.SaveAddress(1, typed);
    // Once a line has really been edited, the box's view wins: the first line is cut to the 30
    // characters "Level 12, The Very Long Buildi", "B" becomes "Bee", and F, which never fitted,
    // is gone.
    EXPECT_EQ(session.myJob->Stops[1]->SAddress, QStringLiteral("Level 12, The Very Long Buildi\nBee\nC\nD\nE"));
}

TEST_F(SessionFixture, AddressFillsFromTheCustomerAndFrequentAddresses)
{
    Use({{}, {"STD"}});
    auto c = MakeCustomer();
    c->name = QStringLiteral("Acme Engineering");
    // The third entry is null, which shows in the stored text below as a closing "\r": empty
    // entries are joined too, not skipped.
    c->daddr = {QStringLiteral("12 Foundry Road"), QStringLiteral("Dock 3"), QString()};
    c->dsuburb = QStringLiteral("Dandenong South");
    c->dsubno = 32;
    session.SetCustomer(std::move(c));
    // Set so that the fill can be seen to clear it. The customer's fill leaves the postcode at 0,
    // while the frequent address further down brings its own.
    session.myJob->Stops[1]->SPostcode = 3000;
    // Box and stop differ on purpose: the returned lines begin with the customer's name, the
    // stored address does not. They agree once the box is saved, as checked a few lines on.
    EXPECT_EQ(session.FillCustomerAddress(1), (QStringList{"Acme Engineering", "12 Foundry Road", "Dock 3", "", ""}));
    const TStop &s = *session.myJob->Stops[1];
    EXPECT_EQ(s.SAddress, QStringLiteral("12 Foundry Road\rDock 3\r"));
    EXPECT_EQ(s.SSuburb, QStringLiteral("Dandenong South"));
    EXPECT_EQ(s.SCode, 32);
    EXPECT_EQ(s.SPostcode, 0);
    // The box lines saved later replace the joined text.
    session.SaveAddress(1, {"Acme Engineering", "12 Foundry Road", "Dock 3", "", ""});
    EXPECT_EQ(s.SAddress, QStringLiteral("Acme Engineering\n12 Foundry Road\nDock 3"));

    TAddress a;
    a.name = QStringLiteral("Harbour Imports");
    a.addr1 = QStringLiteral("Shed 9");
    a.suburb = QStringLiteral("Port Melbourne");
    a.postcode = 3207;
    a.subno = 44;
    // Here the stop gets just the name and the box gets the name and the street, so the street
    // reaches the stop only when the box lines are saved.
    EXPECT_EQ(session.FillFrequentAddress(0, a), (QStringList{"Harbour Imports", "Shed 9", "", "", ""}));
    const TStop &p = *session.myJob->Stops[0];
    EXPECT_EQ(p.SAddress, QStringLiteral("Harbour Imports"));
    EXPECT_EQ(p.SSuburb, QStringLiteral("Port Melbourne"));
    EXPECT_EQ(p.SCode, 44);
    EXPECT_EQ(p.SPostcode, 3207);

    EXPECT_EQ(JobEditSession::FrequentAddressProblem(QString(), {"A"}),
              QStringLiteral("Please select a suburb before adding to frequent addresses"));
    EXPECT_EQ(JobEditSession::FrequentAddressProblem(QStringLiteral("Fitzroy"), {"", "B"}),
              QStringLiteral("Please enter an address name (line 1) before adding to frequent addresses"));
    EXPECT_TRUE(JobEditSession::FrequentAddressProblem(QStringLiteral("Fitzroy"), {"A"}).isEmpty());
}

// ---- Money and quantities ----

struct MoneyRow {
    const char *name;
    // True when the typed amount includes the GST, false when it is the bare charge.
    bool inclusive;
    const char *typed;
    const char *charge, *gst;  // the line before
    // Whether the entry counts as a change. Just the inclusive entry reports this, so the
    // exclusive rows all hold true.
    bool changed;
    // The charge and GST after the entry, then the inclusive amount the dialog shows, which is
    // their sum and may differ from what was typed.
    const char *newCharge, *newGst, *incShown;
};

TEST(JobEditMoney, WorkedExamples)
{
    // GST is a tenth of the charge, so 100 / 1.1 = 90.909 becomes a charge of 90.91, its GST 9.091
    // and the sum 100.001. The GST keeps its third decimal, which is why typing 100 again on that
    // line is still a change, though it ends in the same amounts, while 110 on 100 + 10 is none.
    const MoneyRow rows[] = {
        {"inc 100.00", true, "100", "0", "0", true, "90.91", "9.091", "100.001"},
        {"inc 12.34", true, "12.34", "0", "0", true, "11.22", "1.122", "12.342"},
        {"inc 110.00", true, "110", "0", "0", true, "100", "10", "110"},
        {"inc equal to charge + GST", true, "110", "100", "10", false, "100", "10", "110"},
        {"inc 100.00 on 90.91 + 9.091", true, "100", "90.91", "9.091", true, "90.91", "9.091", "100.001"},
        {"ex 90.91", false, "90.91", "0", "0", true, "90.91", "9.091", "100.001"},
        {"ex 0.05", false, "0.05", "1", "0.1", true, "0.05", "0.005", "0.055"},
    };
    JobEditSession s{JobModSettings{}};
    for (const MoneyRow &r : rows) {
        TService svc;
        svc.charge = M(r.charge);
        svc.scharge = M(r.charge);
        svc.gst = M(r.gst);
        // Set beforehand to see that a real change clears it; a row without a change makes no
        // claim about it.
        svc.f10 = true;
        bool changed = true;
        if (r.inclusive)
            changed = s.ApplyAmountInc(svc, M(r.typed));
        else
            s.ApplyAmountEx(svc, M(r.typed));
        EXPECT_EQ(changed, r.changed) << r.name;
        EXPECT_EQ(svc.charge, M(r.newCharge)) << r.name;
        EXPECT_EQ(svc.gst, M(r.newGst)) << r.name;
        EXPECT_EQ(s.IncShown(svc), M(r.incShown)) << r.name;
        // An entry writes both charge and scharge. A row that changes nothing says nothing about
        // them beyond the checks above.
        if (r.changed) {
            EXPECT_EQ(svc.scharge, svc.charge) << r.name;
            EXPECT_FALSE(svc.f10) << r.name;
        }
    }
}

TEST(JobEditMoney, QuantitiesTyped)
{
    // Fixes the decimal point, so that "1.5" reads the same on a machine set to a decimal comma.
    // This is the default for the whole process and is not put back.
    QLocale::setDefault(QLocale::c());
    struct Row { char basis; const char *text; const char *qty; };
    // For T, M and H a colon or a point parts hours from minutes, so "1.5" is 1 hour 5 minutes,
    // 65, and not an hour and a half; a plain "90" is minutes. Text that cannot be read gives 1,
    // but an empty box gives 0. Other bases take the leading number, "2.5 kg" as 2.5, rounded to
    // four decimals. The bases are case-sensitive: 't' is not a time, so "1:30" falls to 1.
    const Row rows[] = {
        {'T', "1:30", "90"}, {'T', "1.30", "90"}, {'M', "1.5", "65"},  {'H', "90", "90"},
        {'T', "a:30", "1"},  {'T', "1:x", "1"},   {'T', "", "0"},      {'W', "2.5 kg", "2.5"},
        {'W', "abc", "1"},   {'P', "1.23456", "1.2346"}, {'t', "1:30", "1"}, {'F', "  3  ", "3"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(JobEditSession::ParseQuantity(QString::fromLatin1(r.text), r.basis), M(r.qty))
            << r.basis << " " << r.text;
}

TEST(JobEditMoney, QuantityTextsByBasis)
{
    struct Row { char basis; const char *qty; const char *text; const char *usa; };
    // The usa flag changes the unit's name and never the number: 7.25 is "7.25 kg" or "7.25 lb".
    // Minutes and '$' quantities lose their fraction without rounding, 90.5 to "90 min" and 3.7 to
    // "3". 'E' shows nothing, and a letter without a unit, the small 'w' included, shows two plain
    // decimals.
    const Row rows[] = {
        {'$', "3.7", "3", "3"},           {'D', "12.5", "12.50 km", "12.50 ml"}, {'K', "1", "1.00 km", "1.00 ml"},
        {'E', "5", "", ""},               {'G', "2", "2.00 gm", "2.00 oz"},      {'H', "90.5", "90 min", "90 min"},
        {'M', "5", "5 min", "5 min"},     {'T', "65", "65 min", "65 min"},       {'P', "3", "3.00 pcs", "3.00 pcs"},
        {'W', "7.25", "7.25 kg", "7.25 lb"}, {'F', "1", "1.00", "1.00"},         {'w', "1", "1.00", "1.00"},
    };
    for (const Row &r : rows) {
        TService svc;
        svc.basis = r.basis;
        svc.qty = M(r.qty);
        EXPECT_EQ(JobEditSession::QuantityText(svc, false), QString::fromLatin1(r.text)) << r.basis;
        EXPECT_EQ(JobEditSession::QuantityText(svc, true), QString::fromLatin1(r.usa)) << r.basis;
    }
}

// ---- Code entry ----

TEST_F(SessionFixture, CodeExitRules)
{
    using C = JobEditSession::CodeExit;
    Use({{}, {"STD"}});
    // A code the customer has no rate for is refused before the line is touched; the line still
    // holds STD for the checks that follow.
    EXPECT_EQ(session.ApplyCode(0, QStringLiteral("NOPE")), C::UnknownRate);
    // Blanks on a line the stop does not have: there is nothing to delete, so the focus may simply
    // move on.
    EXPECT_EQ(session.ApplyCode(2, QStringLiteral("  ")), C::FocusOk);
    // Same code in other letter case: no reprice.
    EXPECT_EQ(session.ApplyCode(0, QStringLiteral("std")), C::Unchanged);
    // Line 3 of a stop with one service: blanks up to it.
    EXPECT_EQ(session.ApplyCode(3, QStringLiteral("exp")), C::Reprice);
    EXPECT_EQ(CodesOf(*session.myJob->Stops[1]), (QStringList{"STD", "", "", "EXP"}));
    // The basis is the first letter of the rate's base, "F2", and the description below comes from
    // the rate as well.
    EXPECT_EQ(session.myJob->Stops[1]->SServices[3]->basis, 'F');
    EXPECT_EQ(QString(session.myJob->Stops[1]->SServices[3]->desc), QStringLiteral("Rate EXP"));
    // An entered-amount rate asks for the amount, not a reprice; again the same.
    EXPECT_EQ(session.ApplyCode(1, QStringLiteral("MAN")), C::EnterAmount);
    // Unlike STD above, an unchanged code is not reported as Unchanged here: an entered-amount
    // rate asks for its amount at each exit.
    EXPECT_EQ(session.ApplyCode(1, QStringLiteral("man")), C::EnterAmount);
    // An emptied code deletes its line; the later ones move up.
    EXPECT_EQ(session.ApplyCode(2, QString()), C::Deleted);
    EXPECT_EQ(CodesOf(*session.myJob->Stops[1]), (QStringList{"STD", "MAN", "EXP"}));
}

TEST_F(SessionFixture, CodeChangeOfTheMainLineClearsExtrasAndRecodesLaterDrops)
{
    // Line 0 from STD (add-drop A2) to EXP (add-drop B2): later first lines
    // holding A2 become B2 without amounts; other codes stay.
    Use({{}, {"STD", "FUEL", "HOUR"}, {"A2"}, {"FUEL"}, {"A2", "FUEL"}});
    JobModSettings s;
    // With this setting the FUEL line goes, which is the nextchg of the old rate STD, while HOUR,
    // unrelated to STD, stays.
    s.clearExtras = true;
    session.setSettings(s);
    EXPECT_EQ(session.ApplyCode(0, QStringLiteral("EXP")), JobEditSession::CodeExit::Reprice);
    // The last stop shows the limits of the re-coding: its first line turns from A2 into B2, but
    // its second line is left alone, and so is the FUEL that stands first on the stop before it.
    EXPECT_EQ(Layout(*session.myJob),
              (std::vector<QStringList>{{}, {"EXP", "HOUR"}, {"B2"}, {"FUEL"}, {"B2", "FUEL"}}));
    const TService &recoded = *session.myJob->Stops[2]->SServices[0];
    // Quantity included, so the recoded line starts from nothing and the old A2 amounts cannot be
    // billed under the new code. The description is emptied along with them.
    EXPECT_EQ(recoded.charge + recoded.gst + recoded.dpay + recoded.qty, Money());
    EXPECT_TRUE(QString(recoded.desc).isEmpty());

    s.clearExtras = false;
    s.clearAllSecondary = true;
    session.setSettings(s);
    Use({{}, {"STD", "FUEL", "HOUR"}});
    EXPECT_EQ(session.ApplyCode(0, QStringLiteral("HOUR")), JobEditSession::CodeExit::Reprice);
    EXPECT_EQ(CodesOf(*session.myJob->Stops[1]), QStringList{"HOUR"});
    // The basis follows the new rate's base "T1"; a line that kept 'F' would read a later "1:30"
    // as something other than a time.
    EXPECT_EQ(session.myJob->Stops[1]->SServices[0]->basis, 'T');
}

TEST_F(SessionFixture, QuantityExitOnlyOnALineWithAService)
{
    Use({{}, {"HOUR"}});
    session.myJob->Stops[1]->SServices[0]->basis = 'T';
    QString shown;
    // "1:30" on a time line is 90 minutes. The return value says whether the quantity changed, and
    // shown gets the bare number without a unit.
    EXPECT_TRUE(session.ApplyQuantity(0, QStringLiteral("1:30"), &shown));
    EXPECT_EQ(shown, QStringLiteral("90"));
    // Other text but the same 90 minutes, so there is no change and no reason to price the job
    // again.
    EXPECT_FALSE(session.ApplyQuantity(0, QStringLiteral("1.30"), &shown));
    EXPECT_FALSE(session.ApplyQuantity(2, QStringLiteral("5"), &shown));
    EXPECT_EQ(session.myJob->Stops[1]->SServices.size(), 1u);
}

// ---- Saving ----

TEST_F(SessionFixture, ServiceCheckAndTotals)
{
    Use({{}, {"STD"}, {}, {"A2"}});
    // The index of the stop without a service. The pickup at index 0 needs none, so 0 is free to
    // mean that nothing is missing, as in the next check.
    EXPECT_EQ(session.MissingServiceStop(), 2);
    Use({{}, {"STD"}, {"A2", "FUEL"}}, 1);
    EXPECT_EQ(session.MissingServiceStop(), 0);
    // The one levy in the job; it must show in levyEx and stay out of the other totals.
    session.myJob->Stops[2]->SServices[0]->levy = M("2");
    const auto t = session.ComputeTotals();
    // Three lines at 10 with a GST of 1 each make 30 and 3 for the job. Leg 1 ends at stop 2,
    // whose two lines make 20 and 2. The pickup has no lines and adds nothing.
    EXPECT_EQ(t.jobEx, M("30"));
    EXPECT_EQ(t.jobGst, M("3"));
    EXPECT_EQ(t.legEx, M("20"));
    EXPECT_EQ(t.legGst, M("2"));
    EXPECT_EQ(t.levyEx, M("2"));
}

TEST_F(SessionFixture, ChangeNoteGoldens)
{
    Use({{}, {"STD"}});
    // The note is the difference between this copy and myJob, so the copy must be taken before the
    // edits. Taken after them, it would leave just the opening line, as for the untouched job
    // here.
    session.KeepLoadedCopy();
    EXPECT_EQ(session.ChangeNoteText(), QStringLiteral("Job modified from trevalo\r"));

    Use({{}, {"STD", "FUEL"}, {"A2"}});
    session.KeepLoadedCopy();
    TQivJob &j = *session.myJob;
    j.ref1 = QStringLiteral("new ref");
    j.ReturnJob = true;
    // The closing line feeds must not get into the note: the expected text quotes "1 New Road"
    // without them.
    j.Stops[1]->SAddress = QStringLiteral("1 New Road\n\n");
    j.Stops[1]->weight = 5;
    j.Stops[1]->SSuburb = QStringLiteral("Newtown");
    j.Stops[1]->SServices[1]->Code = QStringLiteral("HOUR");
    j.Stops[2]->SServices[0]->qty = M("2.5");
    AddService(*j.Stops[2], QStringLiteral("FUEL"));
    // Added stops are reported by their number alone. Their A2 lines do not appear in the note;
    // single services are compared on the stops both jobs have.
    for (int k = 0; k < 3; ++k) {
        auto s = std::make_unique<TStop>();
        AddService(*s, QStringLiteral("A2"));
        j.Stops.push_back(std::move(s));
    }
    // Gives the old address a closing line feed too, to show that both sides are shortened before
    // they are compared and quoted.
    session.oldjob->Stops[1]->SAddress = QStringLiteral("B Street\n");
    // Stops are numbered from 1 but legs by the stop they end at, so the stop at index 1 is "stop
    // 2" in one line and "leg 1" in another. The address and suburb entries end without "\r", so
    // the next entry runs straight on after them. Text and order must match character for
    // character.
    EXPECT_EQ(session.ChangeNoteText(),
              QStringLiteral("Job modified from trevalo\r"
                             "Reference 1 changed\r"
                             "Added 3 legs\r"
                             "Changed job to be a return\r"
                             "Changed address of stop 2\rFrom \"B Street\" to \"1 New Road\""
                             "Weight changed from 0 to 5\r"
                             "Changed suburb of stop 2\rFrom Suburb 1 to Newtown"
                             "Changed service on leg 1 from FUEL to HOUR\r"
                             "Changed quantity on leg 2 rate A2 from 1.00 to 2.50\r"
                             "Added service FUEL on leg 2 Qty 1.00\r"));
    // Both stops keep the shortened addresses.
    EXPECT_EQ(session.oldjob->Stops[1]->SAddress, QStringLiteral("B Street"));

    // One leg fewer, with a deleted extra charge.
    Use({{}, {"STD", "FUEL", "HOUR"}, {"A2"}});
    // A second copy of a new job, so the changes above do not count here.
    session.KeepLoadedCopy();
    session.myJob->Stops.pop_back();
    // Taking HOUR and FUEL off leg 1 gives one line with a count, not a line for each service. The
    // dropped last stop is likewise counted as "1 leg", in the singular.
    session.myJob->Stops[1]->SServices.pop_back();
    session.myJob->Stops[1]->SServices.pop_back();
    // Wraps the same text in a note of its own, with the code, operator and time that will be
    // saved. It is kept apart from the note the user types.
    session.CheckForChanges(QStringLiteral("sarah"), 46000.25);
    ASSERT_TRUE(session.autonote);
    EXPECT_EQ(QString(session.autonote->code), QStringLiteral("MOD"));
    EXPECT_EQ(QString(session.autonote->optr), QStringLiteral("sarah"));
    EXPECT_EQ(session.autonote->created, 46000.25);
    EXPECT_EQ(session.autonote->note, QStringLiteral("Job modified from trevalo\rDeleted 1 leg\r"
                                                     "2 extra charges deleted from leg 1\r"));
}

TEST_F(SessionFixture, SaveRequests)
{
    Use({{}, {"STD"}});
    TDateTime day = 0;
    ASSERT_TRUE(TryEncodeDate(2026, 12, 12, &day));
    session.myJob->book = 1002;
    session.myJob->bday = day;
    session.myJob->driver = 7;
    session.usernote = std::make_unique<TNote>();
    session.usernote->code = QStringLiteral("GEN");
    session.usernote->optr = QStringLiteral("sarah");
    session.usernote->note = QStringLiteral("call first");
    session.KeepLoadedCopy();
    // Nothing was edited, yet autonote is still filled with the opening line, so a plain save also
    // leaves a trace on the job.
    session.CheckForChanges(QStringLiteral("sarah"), day);

    pugi::xml_document replace;
    session.BuildReplaceRequest(replace.append_child("qiv"), QStringLiteral("sarah"), true);
    const pugi::xml_node job = replace.document_element().child("job");
    std::vector<std::string> names;
    for (pugi::xml_attribute a : job.attributes())
        names.push_back(a.name());
    // Attribute order is part of the check. overriderating is there because the last argument was
    // true.
    EXPECT_EQ(names, (std::vector<std::string>{"command", "book", "bday", "driver", "optr", "overriderating"}));
    EXPECT_STREQ(job.attribute("command").value(), "replace");
    EXPECT_STREQ(job.attribute("bday").value(), "12122026");
    const pugi::xml_node booking = job.child("booking");
    ASSERT_TRUE(booking);
    std::vector<std::string> notes;
    for (pugi::xml_node n : booking.children("note"))
        notes.push_back(std::string(n.attribute("code").value()) + ":" + n.attribute("note").value());
    // Both notes go out, the user's before the automatic one. The count is asserted first because
    // the lines below index into the vector.
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], "GEN:call first");
    EXPECT_EQ(notes[1], "MOD:Job modified from trevalo\r");

    pugi::xml_document add;
    session.BuildBookingRequest(add.append_child("qiv"), QStringLiteral("sarah"), false);
    const pugi::xml_node b = add.document_element().child("booking");
    names.clear();
    for (pugi::xml_attribute a : b.attributes())
        names.push_back(a.name());
    // Must come before the next check, which builds a range of the first four names and would run
    // past the end of a shorter list.
    ASSERT_GE(names.size(), 4u);
    // Just the start of the list is fixed, so attributes may be added after the fourth without
    // breaking this test.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
              (std::vector<std::string>{"command", "bday", "smartrating", "operator"}));
    // Optional attributes are left out rather than sent empty: there is no despatch note yet and
    // the override is off. The second request below turns both on.
    EXPECT_FALSE(b.attribute("despnote"));
    EXPECT_FALSE(b.attribute("overriderating"));
    session.myJob->despatchNote = QStringLiteral("9-5");
    pugi::xml_document add2;
    session.BuildBookingRequest(add2.append_child("qiv"), QStringLiteral("sarah"), true);
    EXPECT_STREQ(add2.document_element().child("booking").attribute("despnote").value(), "9-5");
    EXPECT_STREQ(add2.document_element().child("booking").attribute("overriderating").value(), "true");
}

TEST(JobEditReplies, Judgements)
{
    struct Row {
        // True for a new booking, false for a save of an existing job. The two are judged by
        // different rules: a booking must say it was booked, a save must merely not be refused.
        bool booking;
        // False when the link brought no reply; the XML in the row then plays no part.
        bool replied;
        const char *reply;
        bool ok;
        // The new job number, expected to be 0 for every refusal and for every save, even where
        // the reply holds a number.
        int book;
        const char *message;
        const char *failure = ""; // why no reply came (empty: the default)
    };
    // The messages take the server's own words first, from message or reason, then the status it
    // gave, then a fixed sentence. A save passes with no STATUS or even no job section, since just
    // an explicit refusal counts. A booking without any reply is worded "Failed to modify job.",
    // one with a reply that was judged "Failed to book job.". The warning that the job may exist
    // goes with a lost or unreadable reply, not with a busy link, as nothing was sent then.
    const Row rows[] = {
        {true, true, "<qiv><booking status=\"BOOKED\" book=\"1040\" message=\"\"/></qiv>", true, 1040, ""},
        {true, true, "<qiv><booking status=\"booked\" book=\"1041\"/></qiv>", true, 1041, ""},
        {true, true, "<qiv><booking status=\"REFUSED\" message=\"Account closed\"/></qiv>", false, 0,
         "Failed to book job.\rAccount closed"},
        // A refusal beside "BOOKED" is no booking.
        {true, true, "<qiv><booking status=\"BOOKED\" book=\"1042\" STATUS=\"FAILED\" message=\"Credit hold\"/></qiv>",
         false, 0, "Failed to book job.\rCredit hold"},
        {true, true, "<qiv><booking command=\"ERROR\" status=\"BOOKED\" book=\"1043\"/></qiv>", false, 0,
         "Failed to book job.\rthe server could not carry out \"booking\""},
        {true, true, "<qiv><booking book=\"1045\"/></qiv>", false, 0,
         "Failed to book job.\rthe server's reply to \"booking\" gave no status"},
        // Every word but "BOOKED" in its `status` is no booking, "SUCCESS"
        // too; a STATUS "SUCCESS" alone says nothing of it.
        {true, true, "<qiv><booking STATUS=\"SUCCESS\" book=\"1046\"/></qiv>", false, 0,
         "Failed to book job.\rthe server's reply to \"booking\" gave no status"},
        {true, true, "<qiv><booking STATUS=\"BOOKED\" book=\"1046\"/></qiv>", false, 0,
         "Failed to book job.\rthe server's reply to \"booking\" gave no status"},
        // The server's own SUCCESS beside "BOOKED": booked (pressing OK
        // again would book the job twice).
        {true, true, "<qiv><booking status=\"BOOKED\" STATUS=\"SUCCESS\" book=\"1050\"/></qiv>", true, 1050, ""},
        {true, true, "<qiv><booking STATUS=\"SUCCESS\" status=\"BOOKED\" book=\"1051\"/></qiv>", true, 1051, ""},
        {true, true, "<qiv><booking status=\"BOOKED\" STATUS=\"FAILED\" book=\"1052\"/></qiv>", false, 0,
         "Failed to book job.\rthe server answered \"FAILED\""},
        {true, true, "<qiv><booking status=\"success\" book=\"1046\"/></qiv>", false, 0,
         "Failed to book job.\rthe server answered \"success\""},
        // A further copy of the section that refuses is no booking.
        {true, true,
         "<qiv><booking status=\"BOOKED\" book=\"1047\"/><booking status=\"REFUSED\" message=\"Account closed\"/></qiv>",
         false, 0, "Failed to book job.\rAccount closed"},
        {true, true, "<qiv><booking status=\"BOOKED\" book=\"1048\"/><booking command=\"ERROR\"/></qiv>", false, 0,
         "Failed to book job.\rthe server could not carry out \"booking\""},
        {true, true, "<qiv><booking status=\"BOOKED\" book=\"1049\"/><booking status=\"BOOKED\" book=\"1049\"/></qiv>",
         true, 1049, ""},
        // No reply: why, and that the job may have been booked all the same;
        // nothing sent (a busy link): only why.
        {true, false, "<qiv/>", false, 0,
         "Failed to modify job.\rno reply from the server\r"
         "The job may have been booked; check the job lists before booking again."},
        {true, false, "<qiv/>", false, 0,
         "Failed to modify job.\rthe reply is too large\r"
         "The job may have been booked; check the job lists before booking again.",
         "the reply is too large"},
        {true, false, "<qiv/>", false, 0, "Failed to modify job.\rthe link to the server is busy",
         "the link to the server is busy"},
        // A reply that came but cannot be read (another root than "qiv", as
        // a gateway's error page): the job may have been booked too.
        {true, true, "<html><body>Bad gateway</body></html>", false, 0,
         "Failed to book job.\rno reply from the server\r"
         "The job may have been booked; check the job lists before booking again."},
        {false, true, "<qiv><job STATUS=\"SUCCESS\"/></qiv>", true, 0, ""},
        {false, true, "<qiv><job STATUS=\"FAILURE\" message=\"Job is locked\"/></qiv>", false, 0,
         "Failed to modify job.\rJob is locked"},
        {false, true, "<qiv><job STATUS=\"error\" message=\"Unknown job\"/></qiv>", false, 0,
         "Failed to modify job.\rUnknown job"},
        {false, true, "<qiv><job STATUS=\"FAILED\"/></qiv>", false, 0,
         "Failed to modify job.\rthe server answered \"FAILED\""},
        {false, true, "<qiv><job STATUS=\"LOCKED\" reason=\"In use by Ann\"/></qiv>", false, 0,
         "Failed to modify job.\rIn use by Ann"},
        {false, true, "<qiv><job/></qiv>", true, 0, ""},
        {false, true, "<qiv><job command=\"ERROR\" STATUS=\"SUCCESS\" reason=\"Bad stop\"/></qiv>", false, 0,
         "Failed to modify job.\rBad stop"},
        {false, true, "<qiv/>", true, 0, ""},
        {false, false, "<qiv/>", false, 0, "Failed to modify job.\rno reply from the server"},
    };
    for (const Row &r : rows) {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(r.reply));
        // An empty field means the usual reason. It is filled in here so that the table names a
        // reason just where it matters.
        const QString failure = *r.failure ? QString::fromLatin1(r.failure) : NoReplyReason();
        const auto v = r.booking ? JobEditSession::JudgeBooking(r.replied, doc.document_element(), failure)
                                 : JobEditSession::JudgeReplace(r.replied, {QStringLiteral("job")},
                                                                doc.document_element(), failure);
        EXPECT_EQ(v.ok, r.ok) << r.reply;
        EXPECT_EQ(v.book, r.book) << r.reply;
        // Rows that succeed leave their message empty and it is not compared.
        if (!r.ok) {
            EXPECT_EQ(v.message, QString::fromLatin1(r.message)) << r.reply;
        }
    }
}

// A Wyt or a Quelm site sends its job-times record after the job: the record
// refused leaves the job saved, and that is what is said.
TEST(JobEditReplies, ReplaceJudgesItsJobTimesRecordToo)
{
    // "%1" stands for the name of the times section, so the same replies can be tried under both
    // names.
    struct Row { const char *reply; bool ok; const char *message; };
    const Row rows[] = {
        {"<qiv><job STATUS=\"SUCCESS\"/><%1 command=\"add\" STATUS=\"SUCCESS\"/></qiv>", true, ""},
        {"<qiv><job STATUS=\"SUCCESS\"/><%1 command=\"add\" STATUS=\"FAILED\" reason=\"Times locked\"/></qiv>",
         false, "The job was saved but its job times were not.\r\nTimes locked"},
        {"<qiv><job STATUS=\"SUCCESS\"/><%1 command=\"ERROR\" error=\"No such job\"/></qiv>", false,
         "The job was saved but its job times were not.\r\nNo such job"},
        // The save reads no STATUS and no section: an answer without them is done.
        {"<qiv><job STATUS=\"SUCCESS\"/></qiv>", true, ""},
        {"<qiv><job/><%1 command=\"add\"/></qiv>", true, ""},
        {"<qiv><job STATUS=\"FAILURE\" message=\"Job is locked\"/><%1 STATUS=\"SUCCESS\"/></qiv>", false,
         "Failed to modify job.\rJob is locked"},
    };
    // The judgement goes by the section names the request sent, not by a fixed one, so both must
    // give the same verdicts.
    for (const char *name : {"Wytnote", "quelmnote"}) {
        const QString record = QString::fromLatin1(name);
        // The job comes first. When it is refused, its message wins even if the times record
        // reports success, as in the last row.
        const QStringList sent = {QStringLiteral("job"), record};
        for (const Row &r : rows) {
            const auto named = [&](const char *text) {
                return QString::fromLatin1(text).replace(QLatin1String("%1"), record);
            };
            const QString reply = named(r.reply);
            // Also decides the expected jobSaved below. For a save that went through, the message
            // is empty and the flag is expected to be false: it marks the half-done case, not
            // success.
            const QString message = named(r.message);
            SCOPED_TRACE(reply.toStdString());
            pugi::xml_document doc;
            ASSERT_TRUE(doc.load_string(reply.toUtf8().constData()));
            const auto v = JobEditSession::JudgeReplace(true, sent, doc.document_element());
            EXPECT_EQ(v.ok, r.ok);
            // Only a refused times record leaves the job itself saved.
            EXPECT_EQ(v.jobSaved, message.startsWith(QLatin1String("The job was saved")));
            if (!r.ok) {
                EXPECT_EQ(v.message, message);
            }
        }
    }
}

TEST_F(SessionFixture, PiecesAndWeightFeedTheirLines)
{
    Use({{}, {"STD", "PCS", "KGS"}});
    // A reference into the job in use, so it must not be touched after the second Use below, which
    // destroys that job.
    auto &lines = session.myJob->Stops[1]->SServices;
    lines[1]->basis = 'P';
    lines[2]->basis = 'W';
    // The typed 4 is stored on the stop and copied to the piece line, the one with basis 'P'. The
    // weight line keeps its 1. True means a line changed and the job needs a price.
    EXPECT_TRUE(session.ApplyPieces(QStringLiteral(" 4 "), true));
    EXPECT_EQ(session.myJob->Stops[1]->pieces, 4);
    EXPECT_EQ(lines[1]->qty, Money(4));
    EXPECT_EQ(lines[2]->qty, Money(1));
    // With the second argument false no line is fed: the result is false and the weight line stays
    // at 1.
    EXPECT_FALSE(session.ApplyWeight(QStringLiteral("12"), false));
    EXPECT_EQ(lines[2]->qty, Money(1));
    // The weight is a whole number, so "12.5" reads as 0. That 0 is fed to the line all the same,
    // which changes its quantity from 1 to 0 and makes the result true.
    EXPECT_TRUE(session.ApplyWeight(QStringLiteral("12.5"), true));
    EXPECT_EQ(session.myJob->Stops[1]->weight, 0);
    EXPECT_EQ(lines[2]->qty, Money());
    Use({{}, {"STD"}});
    // No line takes pieces, so nothing needs a new price, but the count is still stored on the
    // stop.
    EXPECT_FALSE(session.ApplyPieces(QStringLiteral("3"), true));
    EXPECT_EQ(session.myJob->Stops[1]->pieces, 3);
}

TEST(JobEditOpening, CreditStatusesAndJobNumbers)
{
    struct Row { const char *crstat; const char *text; };
    // The first character decides, as "5x" shows. An empty result means there is nothing to tell
    // the user, which covers no status, "1" and any value not in the list, such as "9" or "OK".
    const Row rows[] = {
        {"", ""},
        {"1", ""},
        {"2", "Customer is on \"Refer Accounts\""},
        {"3", "This account has been marked as No Business"},
        {"4", "This account has been flagged as No Credit"},
        {"5x", "This account has been closed"},
        {"6", "Credit is still pending for this account"},
        {"7", "Refer to the account manager"},
        {"9", ""},
        {"OK", ""},
    };
    for (const Row &r : rows)
        EXPECT_EQ(JobEditSession::CreditStatusText(QString::fromLatin1(r.crstat)), QString::fromLatin1(r.text))
            << r.crstat;
    // With the flag set the job's own reference comes first and the number follows in brackets.
    // Without a reference the number stands in for it, giving "4711 (4711)".
    EXPECT_EQ(JobEditSession::JobNumberText(4711, QStringLiteral("AB12"), true), QStringLiteral("AB12 (4711)"));
    EXPECT_EQ(JobEditSession::JobNumberText(4711, QString(), true), QStringLiteral("4711 (4711)"));
    EXPECT_EQ(JobEditSession::JobNumberText(4711, QStringLiteral("AB12"), false), QStringLiteral("4711"));
}

TEST(JobEditFrequentAddress, RequestAndReplies)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("common");
    // The first box line becomes the name and the other four address0 to address3, empty ones
    // included. Customer and name are trimmed, as the expected text shows.
    JobEditSession::BuildFrequentAddressRequest(root, QStringLiteral("ACME "),
                                                {QStringLiteral(" Dock 4 "), QStringLiteral("12 Foundry Road"),
                                                 QString(), QString(), QString()},
                                                32);
    std::ostringstream out;
    root.print(out, "", pugi::format_raw);
    EXPECT_EQ(out.str(), "<common customer=\"ACME\" command=\"ADD\" number=\"To be assigned\" name=\"Dock 4\" "
                         "address0=\"12 Foundry Road\" address1=\"\" address2=\"\" address3=\"\" suburb=\"32\"/>");

    struct Row { bool replied; const char *reply; bool ok; const char *message; };
    // Stricter than saving a job: the reply must give a status that says success, in any letter
    // case, and a bare "common" is a failure. A refusal elsewhere in the same section outweighs
    // that success.
    const Row rows[] = {
        {true, "<common status=\"success\"/>", true, "Add to Frequent Addresses successful"},
        {true, "<common status=\"ERROR\" reason=\"duplicate\"/>", false,
         "ERROR: Could not add frequent address: duplicate"},
        // A refusal beside "SUCCESS" is no address added.
        {true, "<common status=\"SUCCESS\" STATUS=\"FAILED\" reason=\"Customer closed\"/>", false,
         "ERROR: Could not add frequent address: Customer closed"},
        {true, "<common command=\"ERROR\" status=\"SUCCESS\" message=\"Unknown customer\"/>", false,
         "ERROR: Could not add frequent address: Unknown customer"},
        {true, "<common/>", false,
         "ERROR: Could not add frequent address: the server's reply to \"common\" gave no status"},
        // No reply: said with why.
        {false, "<common/>", false, "Failed to add frequent address.\r\nno reply from the server"},
    };
    for (const Row &r : rows) {
        pugi::xml_document reply;
        ASSERT_TRUE(reply.load_string(r.reply));
        QString message;
        EXPECT_EQ(JobEditSession::JudgeFrequentAddress(r.replied, reply.document_element(), &message), r.ok);
        // The message is set for success as well, because the dialog shows it either way.
        EXPECT_EQ(message, QString::fromLatin1(r.message));
    }
    QString busy;
    // A null node is allowed here, since with no reply there is nothing to read. The last argument
    // replaces the usual reason.
    EXPECT_FALSE(JobEditSession::JudgeFrequentAddress(false, pugi::xml_node(), &busy, LinkBusyReason()));
    EXPECT_EQ(busy, QStringLiteral("Failed to add frequent address.\r\nthe link to the server is busy"));
    // A reply that is not XML is no answer: said as not added.
    QString none = QStringLiteral("x");
    // The reply is said to have come but has no root. The text left in the variable must be
    // overwritten, so that the user does not see an older message.
    EXPECT_FALSE(JobEditSession::JudgeFrequentAddress(true, pugi::xml_node(), &none));
    EXPECT_EQ(none, QStringLiteral("Failed to add frequent address.\r\nno reply from the server"));
}

TEST(JobModVariants, ClientCodesChooseTheDialog)
{
    using K = JobModVariantKind;
    struct Row { const char *client; const char *company; K kind; };
    // Letter case does not matter in either code. The company counts for "zandor" alone, which
    // gets the Wyt dialog with "rvq" and the standard one otherwise. "quelm" has a times record
    // but no dialog of its own, and an unknown or empty client falls back to the standard one too.
    const Row rows[] = {
        {"daro", "", K::Daro},       {"DARO", "RVQ", K::Daro},   {"ZANDOR", "rvq", K::Wyt},
        {"zandor", "ABC", K::Standard}, {"Wyt", "", K::Wyt},     {"jov", "", K::Jov},
        {"ombrel", "", K::Ombrel},   {"quelm", "", K::Standard}, {"", "", K::Standard},
    };
    for (const Row &r : rows)
        EXPECT_EQ(ChooseJobModVariant(QString::fromLatin1(r.client), QString::fromLatin1(r.company)), r.kind)
            << r.client << " " << r.company;
}

// ---- The priced-save rules of the Ombrel dialog ----

TEST(JobEditPricedRules, LoadAsksForTheDocketCopyBeforeTheCommand)
{
    TDateTime day = 0;
    ASSERT_TRUE(TryEncodeDate(2026, 12, 12, &day));
    pugi::xml_document doc;
    // The fourth argument adds fromdocket, and its place before command is part of the expected
    // text.
    JobEditSession::BuildLoadRequest(doc.append_child("qiv"), 1620, day, true);
    std::ostringstream out;
    doc.document_element().print(out, "", pugi::format_raw);
    EXPECT_EQ(out.str(), "<qiv><version version=\"1.0\" id=\"\"/><booking book=\"1620\" bday=\"12122026\" "
                         "cust=\"*\" fromdocket=\"true\" command=\"STATUS\"/></qiv>");
}

TEST(JobEditPricedRules, IncIsRecomputedAtEveryExit)
{
    struct Row { const char *typed, *charge, *gst, *shown; };
    // The 1000 row shows how the charge is rounded: 1000 / 1.1 = 909.0909 gives 909.10, the next
    // cent up, and not the nearest, 909.09. Its GST is 90.91 and the sum shown 1000.01.
    const Row rows[] = {
        {"110", "100", "10", "110"},
        {"100.01", "90.92", "9.092", "100.012"},
        {"1000", "909.10", "90.91", "1000.01"},
    };
    JobEditSession s{JobModSettings{}};
    for (const Row &r : rows) {
        TService svc;
        // The amount already shown is recomputed all the same.
        for (int pass = 0; pass < 2; ++pass) {
            // The third argument drops the comparison with the amount already shown, so the second
            // pass must return true again. With 110 on 100 + 10 the usual rule would say that
            // nothing changed. Two passes also show that the result does not drift.
            EXPECT_TRUE(s.ApplyAmountInc(svc, M(r.typed), true)) << r.typed;
            EXPECT_EQ(svc.charge, M(r.charge)) << r.typed;
            EXPECT_EQ(svc.gst, M(r.gst)) << r.typed;
            EXPECT_EQ(s.IncShown(svc), M(r.shown)) << r.typed;
        }
    }
}

TEST(JobEditPricedRules, WaitingTimeFindsItsLine)
{
    using K = JobEditSession::WaitingTimeStep::Kind;
    struct Row { const char *name; QStringList codes; const char *code; int value; K kind; int line; };
    const Row rows[] = {
        {"first free line", {"STD", "KG", "", "", "", ""}, "WP", 15, K::AddCode, 2},
        {"line already coded", {"STD", "wp", "", "", "", ""}, "WP", 20, K::SetQuantity, 1},
        {"coded line takes 0 too", {"STD", "WD", "", "", "", ""}, "WD", 0, K::SetQuantity, 1},
        {"a later coded line after a gap is not looked at", {"STD", "", "WP", "", "", ""}, "WP", 5, K::AddCode, 1},
        {"five used: the sixth", {"A", "B", "C", "D", "E", ""}, "WD", 3, K::AddCode, 5},
        {"six used", {"A", "B", "C", "D", "E", "F"}, "WD", 3, K::Nothing, -1},
        {"0 adds nothing", {"STD", "", "", "", "", ""}, "WP", 0, K::Nothing, -1},
    };
    for (const Row &r : rows) {
        const auto step = JobEditSession::WaitingTimeLine(r.codes, QString::fromLatin1(r.code), r.value);
        EXPECT_EQ(step.kind, r.kind) << r.name;
        EXPECT_EQ(step.line, r.line) << r.name;
    }
    struct Value { const char *text; int value; };
    // Text that is not a whole number counts as 0, "1.5" included, and by the rule above a 0 adds
    // no line.
    for (const Value &v : {Value{"15", 15}, Value{" 7 ", 7}, Value{"", 0}, Value{"abc", 0}, Value{"1.5", 0}})
        EXPECT_EQ(JobEditSession::WholeNumberOf(QString::fromLatin1(v.text)), v.value) << v.text;
}

TEST_F(SessionFixture, PricedSaveRequestCarriesNoRepriceAndOverridePay)
{
    Use({{}, {"STD"}});
    TDateTime day = 0;
    ASSERT_TRUE(TryEncodeDate(2026, 12, 12, &day));
    session.myJob->book = 1620;
    session.myJob->bday = day;
    for (bool overridePay : {false, true}) {
        // A new document for each pass, since the builder appends and a second "qiv" would leave
        // the first one as the root.
        pugi::xml_document doc;
        session.BuildPricedReplaceRequest(doc.append_child("qiv"), QStringLiteral("sarah"), overridePay);
        const pugi::xml_node job = doc.document_element().child("job");
        EXPECT_STREQ(job.attribute("command").value(), "replace");
        EXPECT_FALSE(job.attribute("overriderating"));
        const pugi::xml_node booking = job.child("booking");
        // noreprice must stand first in the booking, before the attributes that every save sends.
        // It tells the prices entered here apart from ones to be worked out again.
        EXPECT_STREQ(booking.first_attribute().name(), "noreprice");
        EXPECT_STREQ(booking.attribute("noreprice").value(), "true");
        EXPECT_EQ(bool(booking.attribute("overridepay")), overridePay);
        // pugixml gives an empty string for a missing attribute too, so this holds for an empty
        // cust as well as for none.
        EXPECT_STREQ(booking.attribute("cust").value(), "");
    }
}

TEST_F(SessionFixture, PricedRulesKeepCopiedStopsAndShortenTheNote)
{
    session.keepCopiedStops = true;
    session.shortChangeNote = true;
    // No service on the first leg is needed; the copy keeps its amounts but
    // not the server's stop id.
    Use({{}, {}, {"STD"}}, 1);
    // On leg 1 the right stop is at index 2, so the new one lands at 3. The empty first drop would
    // stop the standard rules with NeedsService.
    ASSERT_EQ(session.AddStop(JobEditSession::AddStopKind::AfterRight), R::Done);
    const TStop &added = *session.myJob->Stops[3];
    EXPECT_EQ(added.stopid, 0);
    ASSERT_FALSE(added.SServices.empty());
    // The 10 and the pay of 5 are copied as they were, where the standard rules start the new last
    // stop without amounts.
    EXPECT_EQ(added.SServices[0]->charge, M("10"));
    EXPECT_EQ(added.SServices[0]->dpay, M("5"));
    Use({{}, {"STD"}});
    ASSERT_EQ(session.AddStop(JobEditSession::AddStopKind::BeforeRight), R::Done);
    // The same for a stop put between two others, whose first line the standard rules would empty.
    EXPECT_EQ(session.myJob->Stops[1]->SServices[0]->charge, M("10"));

    Use({{}, {"STD", "FUEL"}});
    session.KeepLoadedCopy();
    TQivJob &j = *session.myJob;
    // The time, the weight, the pieces and the removed FUEL line are all changed and none may show
    // in the short note; the suburb alone is reported.
    j.timeR = 46000.5;
    j.Stops[1]->weight = 5;
    j.Stops[1]->pieces = 3;
    j.Stops[1]->SSuburb = QStringLiteral("Newtown");
    j.Stops[1]->SServices.pop_back();
    EXPECT_EQ(session.ChangeNoteText(), QStringLiteral("Job modified from trevalo\r"
                                                       "Changed suburb of stop 2\rFrom Suburb 1 to Newtown"));
}

TEST_F(SessionFixture, PlainCubicsComeFromTheDimensionsWheneverEmpty)
{
    session.plainCubics = true;
    Use({{}, {"STD"}});
    TDateTime day = 0;
    ASSERT_TRUE(TryEncodeDate(2026, 12, 12, &day));
    session.myJob->bday = day;
    auto dim = std::make_unique<TDimensions>();
    // x, y and z become length, width and height in that order; three different sizes make a
    // mix-up visible.
    dim->items = 2;
    dim->x = 120;
    dim->y = 80;
    dim->z = 50;
    dim->kg = 40;
    dim->dgclass = QStringLiteral("3");
    session.myJob->dimensions.push_back(std::move(dim));
    session.BuildCubics();
    ASSERT_EQ(session.cubics.size(), 1u);
    EXPECT_EQ(session.cubics[0].length, 120);
    EXPECT_EQ(session.cubics[0].width, 80);
    EXPECT_EQ(session.cubics[0].height, 50);
    // Emptied in the calculator, the lines come back at its next opening.
    session.cubics.clear();
    // The lines are built whenever the list is empty, not just once for the job. A user who clears
    // them and opens the calculator again therefore gets the job's dimensions back.
    session.BuildCubics();
    ASSERT_EQ(session.cubics.size(), 1u);

    pugi::xml_document doc;
    session.BuildCubicRequest(doc.append_child("qiv"));
    const pugi::xml_node row = doc.document_element().child("job").child("cubic");
    // Asserted before the absences are checked: on a missing row every attribute would count as
    // absent and the loop below would pass for nothing.
    ASSERT_TRUE(row);
    EXPECT_TRUE(row.attribute("length"));
    // The dimension above has a dgclass of "3", so its absence here shows that the plain form
    // leaves it out, not that there was nothing to send.
    for (const char *absent : {"cconv", "dgclass", "dgun", "dgqty"})
        EXPECT_FALSE(row.attribute(absent)) << absent;
}

// ---- The client dialogs' rules and the job-times record ----

TEST(JobEditClientRules, InclusiveAmountsKeepTheGstToTheCent)
{
    struct Row { bool inc; const char *typed, *charge, *gst; };
    // With the GST held to the cent the parts add up to what was typed: 90.91 + 9.09 = 100.00 and
    // 11.22 + 1.12 = 12.34, where the standard rule shows 100.001 and 12.342. The exclusive entry
    // is the shared one and still gives 9.091.
    const Row rows[] = {
        {true, "100", "90.91", "9.09"},
        {true, "12.34", "11.22", "1.12"},
        {true, "110", "100", "10"},
        {false, "90.91", "90.91", "9.091"},
    };
    JobEditSession s{JobModSettings{}};
    for (const Row &r : rows) {
        TService svc;
        if (r.inc)
            s.ApplyAmountIncCents(svc, M(r.typed));
        else
            s.ApplyAmountEx(svc, M(r.typed));
        EXPECT_EQ(svc.charge, M(r.charge)) << r.typed;
        EXPECT_EQ(svc.gst, M(r.gst)) << r.typed;
    }
}

TEST(JobEditClientRules, QuantityTextsAreMetricWithHoursAndMinutes)
{
    struct Row { char basis; const char *qty, *text; };
    // Minutes are shown as hours and two-digit minutes, with the fraction dropped first: 125.7 is
    // 125 minutes, "2:05". Pieces are whole, and none at all shows as empty. 'E' and '$' have no
    // rule of their own here and fall to two decimals, unlike in the standard text.
    const Row rows[] = {
        {'T', "90", "1:30"}, {'H', "5", "0:05"}, {'M', "125.7", "2:05"}, {'P', "3", "3 pcs"}, {'P', "0", ""},
        {'D', "12.5", "12.50 km"}, {'W', "7", "7.00 kg"}, {'G', "2", "2.00 gm"}, {'E', "1", "1.00"},
        {'$', "4", "4.00"}, {'F', "1", "1.00"},
    };
    for (const Row &r : rows) {
        TService svc;
        svc.basis = r.basis;
        svc.qty = M(r.qty);
        EXPECT_EQ(JobEditSession::ClientQuantityText(svc), QString::fromLatin1(r.text)) << r.basis << " " << r.qty;
    }
}

TEST_F(SessionFixture, ClientChangeNoteNumbersFromOne)
{
    // Switches to the other wording: legs count one higher than in the standard note, so the
    // service on the stop at index 1 is on "leg 2". Addresses and suburbs are named without old
    // and new text, every line ends in "\r", and the count reads "1 legs".
    session.clientChangeNote = true;
    Use({{}, {"STD", "FUEL"}, {"A2"}});
    session.KeepLoadedCopy();
    TQivJob &j = *session.myJob;
    j.Stops[1]->SAddress = QStringLiteral("1 New Road\n");
    j.Stops[1]->SSuburb = QStringLiteral("Newtown");
    j.Stops[1]->SServices[1]->Code = QStringLiteral("HOUR");
    j.Stops[2]->SServices[0]->qty = M("2.5");
    j.Stops.push_back(std::make_unique<TStop>());
    session.CheckForChanges(QStringLiteral("sarah"), 46000.25);
    ASSERT_TRUE(session.autonote);
    // The automatic note has no code here, where the standard one is marked "MOD".
    EXPECT_EQ(QString(session.autonote->code), QString());
    EXPECT_EQ(session.autonote->note, QStringLiteral("Job modified from trevalo\r"
                                                     "Added 1 legs\r"
                                                     "Changed address of stop 2\r"
                                                     "Changed suburb of stop 2\r"
                                                     "Changed service on leg 2 from FUEL to HOUR\r"
                                                     "Changed quantity on leg 3 rate A2 from 1.00 to 2.50\r"));
}

TEST(QuelmTimes, FillTimesCopiesDriverValuesAndTotals)
{
    using T = TQuelmTimes;
    struct Row {
        const char *name;
        // The first six values are the driver's, the last six the customer's, each as arrive,
        // loading, travel, unloading, return, total. So index 1 is copied to 7, and 5 and 11 are
        // the totals.
        std::array<const char *, 12> in;
        std::array<const char *, 12> out;
        bool changed;
    };
    // A driver's value fills the customer's field where that is empty; then both totals are added
    // up anew. In the second row 30 + 10 gives the driver 40, and the customer's typed 15 plus the
    // copied 10 gives 25. A driver's "0" is not copied, nor is "ab", and arrive times are neither
    // copied nor added.
    const Row rows[] = {
        {"driver loading 30 fills the customer's",
         {"", "30", "", "", "", "", "", "", "", "", "", ""},
         {"", "30", "", "", "", "30", "", "30", "", "", "", "30"}, true},
        {"a typed customer value is kept",
         {"", "30", "10", "", "", "30", "", "15", "", "", "", "30"},
         {"", "30", "10", "", "", "40", "", "15", "10", "", "", "25"}, true},
        {"unchanged totals",
         {"07:00", "20", "10", "0", "5", "35", "08:00", "20", "10", "", "5", "35"},
         {"07:00", "20", "10", "0", "5", "35", "08:00", "20", "10", "", "5", "35"}, false},
        {"letters count as 0, arrive times not at all",
         {"99", "ab", "5", "", "", "", "7", "", "", "", "", ""},
         {"99", "ab", "5", "", "", "5", "7", "", "5", "", "", "5"}, true},
    };
    for (const Row &r : rows) {
        T t;
        for (size_t i = 0; i < 12; ++i)
            t.values[i] = QString::fromLatin1(r.in[i]);
        // Changed means that at least one field got another text. The third row already has the
        // right totals and must come back as it was.
        EXPECT_EQ(t.FillTimes().changed, r.changed) << r.name;
        for (size_t i = 0; i < 12; ++i)
            EXPECT_EQ(t.values[i], QString::fromLatin1(r.out[i])) << r.name << " " << T::Names[i];
    }
}

TEST(QuelmTimes, RequestsAndTheirDay)
{
    TDateTime day = 0;
    ASSERT_TRUE(TryEncodeDate(2026, 12, 12, &day));
    pugi::xml_document load;
    TQuelmTimes::BuildLoadRequest(load.append_child("qiv"), 1622, day);
    std::ostringstream out;
    load.document_element().print(out, "", pugi::format_raw);
    EXPECT_EQ(out.str(), "<qiv><version version=\"1.0\" id=\"\"/><quelmnote book=\"1622\" bday=\"12122026\" "
                         "command=\"load\"/></qiv>");

    pugi::xml_document reply;
    ASSERT_TRUE(reply.load_string("<qiv><quelmnote drArriveTime=\" 07:45 \" cTotalTime=\"105\"/></qiv>"));
    TQuelmTimes t;
    // Values are trimmed as they are read, and a field the reply does not have becomes empty, as
    // the check of the loading time shows.
    t.ReadLoadReply(reply.document_element());
    EXPECT_EQ(t.values[TQuelmTimes::DrArrive], QStringLiteral("07:45"));
    EXPECT_EQ(t.values[TQuelmTimes::CTotal], QStringLiteral("105"));
    EXPECT_EQ(t.values[1], QString());

    t.values[1] = QStringLiteral(" 20 ");
    pugi::xml_document add;
    // The arrive time sent comes from the last argument and not from the values: the request has
    // "08:05", the clock part of it. With 0 given before it there is no drArriveTime at all,
    // although the loaded "07:45" is still in the values.
    t.BuildAddRequest(add.append_child("qiv"), 1622, day, 5, QStringLiteral("sarah"), 0, day + EncodeTime(8, 5));
    std::vector<std::string> names;
    for (pugi::xml_attribute a : add.document_element().child("quelmnote").attributes())
        names.push_back(a.name());
    // Unlike the arrive time, empty fields such as drTravelTime are sent, so the list has all the
    // others in fixed order.
    EXPECT_EQ(names, (std::vector<std::string>{"command", "book", "bday", "driver", "optr", "drLoadingTime",
                                               "drTravelTime", "drUnloadingTime", "drReturnTime", "drTotalTime",
                                               "cArriveTime", "cLoadingTime", "cTravelTime", "cUnloadingTime",
                                               "cReturnTime", "cTotalTime"}));
    const pugi::xml_node q = add.document_element().child("quelmnote");
    EXPECT_STREQ(q.attribute("drLoadingTime").value(), "20");
    EXPECT_STREQ(q.attribute("cArriveTime").value(), "08:05");

    // Kept under the booked day when the job has one, else the job day.
    TQivJob job;
    job.bday = day;
    EXPECT_EQ(TQuelmTimes::RecordDay(job), day);
    // 17:00 on the day before the job. RecordDay must drop the time, because the record is looked
    // up by its day.
    job.timeB = day - 1 + EncodeTime(17, 0);
    EXPECT_EQ(TQuelmTimes::RecordDay(job), day - 1);
}

} // namespace

namespace {

TEST_F(SessionFixture, ClientSitesAddStopsWithoutAServiceCheckAndWytZeroesTheNewLine)
{
    using K = JobEditSession::AddStopKind;
    using V = JobModVariantKind;
    // One row is one add on a four-stop job. Rows on legs 1 and 2 are there because the rule for a
    // stop before the left one depends on the leg.
    struct Case {
        V variant;
        K kind;
        int leg;
        bool zeroed; // the new stop's first line starts at nothing
    };
    // Wyt zeroes the new stop's first line, before the first stop only on
    // the first leg; Daro and Jov keep the copied amounts. The drop a stop
    // is added before keeps its first line as it was, a time line too.
    const Case cases[] = {
        {V::Wyt, K::BeforeRight, 0, true},   {V::Daro, K::BeforeRight, 0, false}, {V::Jov, K::BeforeRight, 1, false},
        {V::Wyt, K::BeforeRight, 1, true},   {V::Wyt, K::AfterRight, 1, true},    {V::Jov, K::AfterRight, 0, false},
        {V::Wyt, K::BeforeLeft, 0, true},    {V::Wyt, K::BeforeLeft, 1, false},   {V::Wyt, K::BeforeLeft, 2, false},
        {V::Daro, K::BeforeLeft, 0, false},  {V::Jov, K::BeforeLeft, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << JobModVariantCaption(c.variant).toStdString() << ", kind "
                                        << int(c.kind) << ", leg " << c.leg);
        Use({{}, {"HOUR", "FUEL"}, {"HOUR"}, {"HOUR"}}, c.leg);
        // Each drop's first line gets a quantity and a levy besides its amounts, so that both a
        // wrongly cleared and a wrongly kept value would show, whichever stop is copied.
        for (int i = 1; i < 4; ++i) {
            TService &first = *session.StopAt(i)->SServices[0];
            first.basis = 'T';
            first.qty = Money(45);
            first.levy = M("1.5");
        }
        // Called for each row on the same session, so the rules of one client must fully replace
        // those of the client before.
        session.UseClientRules(JobModVariantOf(c.variant));
        const int right = c.leg + 1;
        ASSERT_EQ(session.AddStop(c.kind), JobEditSession::StopOpResult::Done);
        // The new stop takes the place of the stop it is put before and comes one after the right
        // stop otherwise. On leg 1 that is place 1, 2 or 3. Worked out from the row's leg, because
        // an add can move currentLeg.
        const int added = c.kind == K::BeforeLeft ? c.leg : c.kind == K::BeforeRight ? c.leg + 1 : c.leg + 2;
        // An added stop pushes the old drop one place down, unless it was added behind it.
        const int drop = c.kind == K::AfterRight ? right : right + 1; // the old drop's place now
        const TService &line = *session.StopAt(added)->SServices[0];
        EXPECT_EQ(line.charge, c.zeroed ? Money() : M("10"));
        EXPECT_EQ(line.scharge, c.zeroed ? Money() : M("10"));
        EXPECT_EQ(line.dpay, c.zeroed ? Money() : M("5"));
        EXPECT_EQ(line.levy, c.zeroed ? Money() : M("1.5"));
        const TService &kept = *session.StopAt(drop)->SServices[0];
        EXPECT_EQ(kept.charge, M("10"));
        // The 45 minutes stay with the old drop. The standard rules would have emptied this
        // quantity for a stop added between the two.
        EXPECT_EQ(kept.qty, Money(45));
        // The new stop took over the other lines, so on leg 0 FUEL has left the old drop, which is
        // down to its HOUR line.
        if (c.kind == K::BeforeRight)
            EXPECT_EQ(session.StopAt(drop)->SServices.size(), 1u);
    }
    // No line on the first drop: the standard dialog asks for a service first.
    Use({{}, {}, {"STD"}});
    // Sets the flag by hand so that the same job goes through both rules: first refused for want
    // of a service on the first drop, then accepted.
    session.clientStops = false;
    EXPECT_EQ(session.AddStop(JobEditSession::AddStopKind::AfterRight), JobEditSession::StopOpResult::NeedsService);
    session.clientStops = true;
    EXPECT_EQ(session.AddStop(JobEditSession::AddStopKind::AfterRight), JobEditSession::StopOpResult::Done);
}

// A new rate on a client dialog's line changes that line only; the
// standard dialog re-codes the later legs' add-drop lines (above).
TEST_F(SessionFixture, ClientSitesChangeOnlyTheLineOfANewRate)
{
    for (const JobModVariantKind v : {JobModVariantKind::Wyt, JobModVariantKind::Daro, JobModVariantKind::Jov}) {
        SCOPED_TRACE(JobModVariantCaption(v).toStdString());
        // Put back before each client, so that UseClientRules itself has to turn the client
        // behaviour on and cannot pass on what the previous round left.
        session.clientStops = false;
        Use({{}, {"STD", "FUEL"}, {"A2"}, {"A2", "FUEL"}});
        session.UseClientRules(JobModVariantOf(v));
        EXPECT_EQ(session.ApplyCode(0, QStringLiteral("EXP")), JobEditSession::CodeExit::Reprice);
        EXPECT_EQ(Layout(*session.myJob),
                  (std::vector<QStringList>{{}, {"EXP", "FUEL"}, {"A2"}, {"A2", "FUEL"}}));
        const TService &later = *session.myJob->Stops[2]->SServices[0];
        // The later A2 lines keep their amounts and quantity too. A re-coded line would have come
        // back at zero.
        EXPECT_EQ(later.charge, M("10"));
        EXPECT_EQ(later.qty, Money(1));
    }
}

// A client dialog's stop takes the five lines of its box, each ended by a
// line feed, empty ones too; an untouched address stays as it was.
TEST_F(SessionFixture, ClientSitesSaveFiveLinesEachEndedByALineFeed)
{
    struct Row { QStringList lines; const char *text; };
    // Nothing is dropped at the end here, so an empty box is five line feeds and not an empty
    // text. A list shorter than five is filled up: two lines still end in five line feeds.
    const Row rows[] = {
        {{"A", "", "C", "", ""}, "A\n\nC\n\n\n"},
        {{"", "", "", "", ""}, "\n\n\n\n\n"},
        {{"1", "2", "3", "4", "5"}, "1\n2\n3\n4\n5\n"},
        {{"  A ", "B"}, "  A \nB\n\n\n\n"},
    };
    for (const JobModVariantKind v : {JobModVariantKind::Wyt, JobModVariantKind::Daro, JobModVariantKind::Jov}) {
        SCOPED_TRACE(JobModVariantCaption(v).toStdString());
        Use({{}, {"STD"}});
        session.UseClientRules(JobModVariantOf(v));
        for (const Row &r : rows) {
            // Another address each time, so that the row's lines differ from it and are really
            // written.
            session.myJob->Stops[1]->SAddress = QStringLiteral("Somewhere else");
            session.SaveAddress(1, r.lines);
            EXPECT_EQ(session.myJob->Stops[1]->SAddress, QString::fromLatin1(r.text)) << r.text;
        }
        session.myJob->Stops[1]->SAddress = QStringLiteral("A Street\nB");
        // Saves what the box shows for this address. It must stay "A Street\nB"; writing it anew
        // would add the closing line feeds and report a change nobody made.
        session.SaveAddress(1, JobEditSession::AddressLines(QStringLiteral("A Street\nB")));
        EXPECT_EQ(session.myJob->Stops[1]->SAddress, QStringLiteral("A Street\nB"));
    }
}

} // namespace
