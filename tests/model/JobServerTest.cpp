// Jobs and customers against the despatch test server: a job read with
// STATUS and written back loses nothing; quotes, pay pricing, extra and return
// times; customer look-up with its reference lists.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QTimer>

#include <memory>
#include <sstream>

#include "JobFetch.h"
#include "GuiWait.h"
#include "ServerFixture.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "model/TCustomer.h"
#include "model/TQivJob.h"

namespace {

// Raw format adds no indentation or line breaks, so the result can be searched for in a logged
// request and compared as a plain string.
QString RenderSent(const pugi::xml_node &n)
{
    std::ostringstream os;
    n.print(os, "", pugi::format_raw);
    return QString::fromStdString(os.str());
}

// For expected amounts with decimals, given in currency units: a reply's 1850 cents are written
// "18.50" here.
Money ServerMoney(const char *text)
{
    Money m;
    EXPECT_TRUE(Money::TryParse(QString::fromLatin1(text), &m)) << text;
    return m;
}

// Tests here share one FQivP document for both directions. InitXML starts a request in it,
// MessageQiv sends it and leaves the reply in its place, so nodes of the request must not be used
// after sending. What the server saw is checked through its request log instead.
class JobServer : public LinkedServerTest
{
protected:
    // The base class sets up first, and a fatal failure there ends this method too. The
    // preferences are globals that outlive a test, and one test below switches a preference on, so
    // each test starts from the same values.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LinkedServerTest::SetUp());
        PrefAlwaysQuoteWithDPay = false;
        PrefTimeModPays = false;
        PrefShowDimNotes = false;
        ClientCode.clear();
        OperatorName = QStringLiteral("maria");
    }

    // Dates are doubles counted in days, so adding EncodeTime(7, 30) to this gives half past seven
    // today.
    static double Today() { return EncodeDate(QDate::currentDate().year(), QDate::currentDate().month(), QDate::currentDate().day()); }

    // Fetches a job the way the job windows do.
    std::unique_ptr<TQivJob> Fetch(int book, double day)
    {
        return FetchJob(*FQivP, book, day);
    }

    // The job as the writer puts it into a request (the comparison form).
    static QString Written(const TQivJob &j)
    {
        // Written into a document of its own, so the shared request document is left alone.
        // Comparing two such strings compares everything the writer puts out at once, without
        // listing fields.
        pugi::xml_document d;
        j.CreateXMLJob(d.append_child("booking"), true);
        return RenderSent(d.document_element());
    }

    // Sends the job as a replace command with the booking inside it. The result is true just when
    // a reply came and its job section reports SUCCESS; afterwards the shared document holds that
    // reply.
    bool Replace(const TQivJob &j)
    {
        FQivP->InitXML(QStringLiteral("qiv"));
        pugi::xml_node job = FQivP->xml.document_element().append_child("job");
        SetAttr(job, "command", "replace");
        SetAttr(job, "book", IntToAttr(j.book));
        SetAttr(job, "bday", DateToAttr(j.bday));
        SetAttr(job, "driver", IntToAttr(j.driver));
        SetAttr(job, "optr", OperatorName);
        j.CreateXMLJob(job.append_child("booking"), false);
        if (!FQivP->MessageQiv(QStringLiteral("despatch"), 1, 1, 10))
            return false;
        return GetAttrText(TFQivP::GetFirstNode(QStringLiteral("job"), FQivP->xml.document_element()), "STATUS")
            == "SUCCESS";
    }

};

} // namespace

// Fetches a job, changes it, saves it, fetches it again and compares both in written form. A field
// that the reader, the writer or the server drops on the way shows up as a difference, as long as
// the writer puts it out for one of the two.
TEST_F(JobServer, JobReadAndWrittenBackLosesNothing)
{
    auto job = Fetch(1003, Today());
    ASSERT_TRUE(job);
    ASSERT_EQ(job->book, 1003);
    ASSERT_EQ(job->Stops.size(), 2u);
    ASSERT_EQ(job->Stops[1]->SServices.size(), 3u);
    EXPECT_EQ(job->Stops[1]->SServices[2]->charge, Money(65));
    EXPECT_EQ(job->breaks[0], 30);

    // A despatcher changes the ready time and a reference, then saves.
    job->ref2 = QStringLiteral("CC-300");
    // A new ready time is not put into timeR directly. It goes out as a change request with a
    // reason, and the server then moves the ready time.
    job->reqTimeChanged = Today() + EncodeTime(7, 30);
    job->reqTimeChangeReason = QStringLiteral("Customer asked");
    ASSERT_TRUE(Replace(*job));

    auto again = Fetch(1003, Today());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->ref2.str(), "CC-300");
    // The tolerance is in days: 1e-6 of a day is about 0.09 seconds, enough for rounding in the
    // transferred time.
    EXPECT_NEAR(again->timeR, Today() + EncodeTime(7, 30), 1e-6);
    // Brings the local job to the state the server reached: the requested time has become the
    // ready time and the request is spent. Without these two lines the written forms would differ
    // for that reason alone.
    job->timeR = job->reqTimeChanged;
    job->reqTimeChanged = 0;
    EXPECT_EQ(Written(*again), Written(*job));
    EXPECT_EQ(again->Stops[1]->SServices[0]->desc.str(), "Hourly 1 tonne");
    EXPECT_EQ(again->Stops[1]->SStopTimes.size(), 1u);
    EXPECT_EQ(again->Stops[1]->sStopAddInfo.size(), 1u);
    EXPECT_EQ(again->notes.size(), job->notes.size());

    // The split lines keep their drivers on the server.
    const QString status = server->request(
        QStringLiteral("despatch"),
        QStringLiteral("<qiv><pricepay command=\"load\" book=\"1003\" bday=\"%1\"/></qiv>").arg(DateToDayNumberAttr(Today())));
    // Asked directly with pricepay, because these drivers have to survive in the server's store
    // even though a save rewrites the booking.
    EXPECT_TRUE(status.contains(QStringLiteral("drno=\"15\""))) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("drno=\"21\""))) << status.toStdString();
}

// Copies a fetched job into a new booking, sends it, and checks the stored result against what was
// sent.
TEST_F(JobServer, NewBookingIsStoredAndReadBack)
{
    auto source = Fetch(1002, Today());
    ASSERT_TRUE(source);
    TQivJob job;
    job.Assign(*source);
    // A new booking has no number yet; the server hands one out, which the test later expects
    // above 1005.
    job.book = 0;
    job.caller = QStringLiteral("New caller");
    FQivP->InitXML(QStringLiteral("qiv"));
    pugi::xml_node b = FQivP->xml.document_element().append_child("booking");
    SetAttr(b, "command", "ADD");
    SetAttr(b, "bday", DateToAttr(job.bday));
    SetAttr(b, "smartrating", "true");
    SetAttr(b, "operator", OperatorName);
    job.CreateXMLJob(b, true);
    // Rendered before sending, because MessageQiv puts the reply into the same document and b
    // would no longer be valid.
    const QString sent = RenderSent(b);
    ASSERT_TRUE(FQivP->MessageQiv(QStringLiteral("booking"), 1, 1, 10));
    const pugi::xml_node reply = FQivP->xml.document_element().first_child();
    ASSERT_EQ(GetAttrText(reply, "status"), "BOOKED");
    const int book = GetAttrInt(reply, "book");
    EXPECT_GT(book, 1005);

    // What the server received is the written element, byte for byte.
    const auto logged = server->requests(QStringLiteral("booking"));
    ASSERT_FALSE(logged.isEmpty());
    EXPECT_TRUE(logged.last().text.contains(sent)) << logged.last().text.toStdString();

    auto stored = Fetch(book, Today());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->book, book);
    EXPECT_EQ(stored->caller.str(), "New caller");
    ASSERT_EQ(stored->Stops.size(), 4u);
    EXPECT_TRUE(stored->Stops[2]->isPickup);
    EXPECT_EQ(stored->Stops[1]->SServices.size(), 2u);
    EXPECT_EQ(stored->Stops[1]->SServices[0]->desc.str(), "Express");
    EXPECT_EQ(stored->GetToSub(), "Melbourne");
    job.book = book;
    // Stop ids belong to the server: each stored stop has a fresh one, different from the source
    // job's. They are copied over, like the book number above, so that the final comparison is
    // left with real differences.
    for (size_t i = 0; i < job.Stops.size(); ++i) {
        EXPECT_GT(stored->Stops[i]->stopid, 0);
        EXPECT_NE(stored->Stops[i]->stopid, job.Stops[i]->stopid) << "a new booking's stops get ids of their own";
        job.Stops[i]->stopid = stored->Stops[i]->stopid;
    }
    EXPECT_EQ(Written(*stored), Written(job));
}

// Quotes a fixed-price job against the server's own rates, then a second job that has lost a line.
// It shows which fields a quote may overwrite, depending on the line's place, its basis and
// whether it was priced by hand.
TEST_F(JobServer, QuoteFromTheRateTable)
{
    auto job = Fetch(1005, Today());
    ASSERT_TRUE(job);
    ASSERT_TRUE(job->IsFixedPrice());
    TStop &drop = *job->Stops[1];
    ASSERT_EQ(drop.SServices.size(), 2u);
    drop.SServices[1]->f10 = true;
    drop.SServices[1]->charge = Money(99);
    // Makes PriceJob ask with QUOTEWITHDPAY, without which this job's quote would be no proof of
    // how driver pay is handled.
    PrefAlwaysQuoteWithDPay = true;
    ASSERT_TRUE(job->PriceJob());

    const auto sent = server->requests(QStringLiteral("booking"));
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_TRUE(sent.last().text.contains(QStringLiteral("command=\"QUOTEWITHDPAY\" book=\"1005\" quotebook=\"1005\" bday=\"%1\" smartrating=\"true\"")
                                              .arg(DateToAttr(Today()))))
        << sent.last().text.toStdString();

    // Fixed price: line 0 keeps its charges and pay, but an E line takes the
    // quoted tax, worked out on the amount entered (4000 cents, 10%).
    const TService &kg = *drop.SServices[0];
    EXPECT_EQ(kg.charge, Money(40));
    EXPECT_EQ(kg.scharge, Money(41));
    EXPECT_EQ(kg.dpay, Money(24));
    EXPECT_EQ(kg.gst, ServerMoney("4.00"));
    EXPECT_EQ(kg.qty, Money(30));
    // A hand-priced line keeps its charge; pay and tax are quoted.
    const TService &std = *drop.SServices[1];
    EXPECT_EQ(std.charge, Money(99));
    EXPECT_EQ(std.scharge, ServerMoney("18.50"));
    EXPECT_EQ(std.gst, ServerMoney("1.85"));
    EXPECT_EQ(std.dpay, ServerMoney("12.02"));

    // A quote grows the service list: the express rate adds its fuel line.
    auto multi = Fetch(1002, Today());
    ASSERT_TRUE(multi);
    // The drop of this job has two lines. Taking off the last leaves one, and the quote has to
    // bring it back.
    multi->Stops[1]->SServices.pop_back();
    // A completion time makes the job ask for driver pay even with the preference off, as it is
    // from the next line on.
    multi->timeC = Today() + EncodeTime(12, 0);
    PrefAlwaysQuoteWithDPay = false;
    ASSERT_TRUE(multi->PriceJob());
    EXPECT_TRUE(server->requests(QStringLiteral("booking")).last().text.contains(QStringLiteral("QUOTEWITHDPAY")))
        << "a completed job is quoted with driver pay";
    ASSERT_EQ(multi->Stops[1]->SServices.size(), 2u);
    EXPECT_EQ(multi->Stops[1]->SServices[1]->Code.str(), "FUEL");
    EXPECT_EQ(multi->Stops[1]->SServices[1]->charge, ServerMoney("3.50"));
    EXPECT_EQ(multi->Stops[1]->SServices[1]->qty, Money(1)) << "the charge a rate brings along comes once";
}

TEST_F(JobServer, QuoteReplyIsAppliedLineByLine)
{
    TQivJob job;
    job.flags = QStringLiteral("F");
    for (int i = 0; i < 3; ++i)
        job.Stops.push_back(std::make_unique<TStop>());
    auto line0 = std::make_unique<TService>();
    line0->charge = Money(40);
    line0->scharge = Money(41);
    line0->gst = Money(4);
    line0->dpay = Money(24);
    line0->levy = Money(1);
    job.Stops[1]->SServices.push_back(std::move(line0));
    ASSERT_TRUE(server->control(QStringLiteral(
        "<reply module=\"booking\"><qiv><booking command=\"QUOTE\">"
        "<puaddress stopno=\"0\"><service servno=\"0\" code=\"X\"/></puaddress>"
        "<stopaddress stopno=\"1\"><service servno=\"0\" number=\"3\" code=\"KGLONGERCODE\" name=\"Per kilo\" basis=\"e\""
        " fee=\"4100\" schfee=\"4200\" gst=\"410.5\" pay=\"2460\" levy=\"99\" levygst=\"9\" units=\"0\" dunits=\"2.5\"/>"
        "<service servno=\"3\" number=\"1\" code=\"STD\" name=\"Standard\" basis=\"F\" fee=\"1850\" schfee=\"1850\""
        " gst=\"185\" pay=\"1202\" levy=\"0\" levygst=\"0\" units=\"0\"/>"
        "<service servno=\"51\" code=\"FAR\"/><service servno=\"-1\" code=\"NEG\"/></stopaddress>"
        "<stopaddress stopno=\"3\"><service servno=\"0\" code=\"ZZ\"/></stopaddress>"
        "<stopaddress stopno=\"2\"><service servno=\"0\" code=\"NOTREAD\"/></stopaddress>"
        "</booking></qiv></reply>")));
    ASSERT_TRUE(job.PriceJob());

    const TStop &drop = *job.Stops[1];
    ASSERT_EQ(drop.SServices.size(), 4u)
        << "line 3 is created with empty lines 1 and 2; lines outside the driver slots are not";
    const TService &l0 = *drop.SServices[0];
    // Rate number and code follow the quote even where the prices are kept; the code is cut to ten
    // characters as usual.
    EXPECT_EQ(l0.rateno, 3);
    EXPECT_EQ(l0.Code.str(), "KGLONGERCO");
    EXPECT_EQ(l0.charge, Money(40));
    EXPECT_EQ(l0.scharge, Money(41));
    EXPECT_EQ(l0.dpay, Money(24));
    EXPECT_EQ(l0.levy, Money(1));
    EXPECT_EQ(l0.gst, ServerMoney("4.1050")) << "basis e takes the quoted tax even on fixed-price line 0";
    // Quoted units of 0 are taken as 1. The driver's units are read as given, here 2.5.
    EXPECT_EQ(l0.qty, Money(1));
    EXPECT_EQ(l0.dqty, ServerMoney("2.5"));
    EXPECT_EQ(drop.SServices[1]->Code.str(), "");
    EXPECT_EQ(drop.SServices[3]->charge, ServerMoney("18.50"));
    EXPECT_EQ(drop.SServices[3]->dpay, ServerMoney("12.02"));
    EXPECT_TRUE(job.Stops[0]->SServices.empty()) << "a puaddress section is not read";
    EXPECT_TRUE(job.Stops[2]->SServices.empty()) << "reading ends at a stop number past the last stop";
}

// PricePay matches a reply line by its number and then by its code, ignoring case. Unlike PriceJob
// it does not create lines. The same reply body is used for both commands, so any difference in
// the outcome comes from the command alone.
TEST_F(JobServer, PricePayReplyIsAppliedToExistingLinesOnly)
{
    TQivJob job;
    job.book = 1003;
    job.bday = Today();
    job.Stops.push_back(std::make_unique<TStop>());
    job.Stops.push_back(std::make_unique<TStop>());
    // One line for each situation: HR matches in another case, STD is answered with a different
    // code, MAN is marked as hand-priced below, and KG matches exactly. The charge of 10 shows
    // which lines were touched.
    for (const char *code : {"HR", "STD", "MAN", "KG"}) {
        auto l = std::make_unique<TService>();
        l->Code = QString::fromLatin1(code);
        l->charge = Money(10);
        job.Stops[1]->SServices.push_back(std::move(l));
    }
    job.Stops[1]->SServices[2]->f10 = true;
    // The %1 is filled with "price" and later with "load". Clock times are written as hours and
    // minutes without a separator, so 700 is 7:00 and 1015 is 10:15.
    const QString reply = QStringLiteral(
        "<reply module=\"despatch\"><qiv><pricepay command=\"%1\"><stopaddress stopno=\"1\">"
        "<service servno=\"0\" number=\"4\" code=\"hr\" name=\"Hourly\" basis=\"H\" fee=\"19500\" schfee=\"19600\""
        " gst=\"1950\" dpay=\"0\" pay=\"1500\" units=\"3\" dunits=\"3.25\" cstart=\"700\" cfinish=\"1000\""
        " dstart=\"645\" dfinish=\"1015\" cbreak=\"5\" dbreak=\"15\" creturn=\"10\" preturn=\"20\" dreturn=\"30\"/>"
        "<service servno=\"1\" number=\"8\" code=\"EXP\" fee=\"9999\" pay=\"1\"/>"
        "<service servno=\"2\" number=\"9\" code=\"MAN\" fee=\"9999\"/>"
        "<service servno=\"3\" number=\"3\" code=\"KG\" basis=\"F\" fee=\"4100\" dpay=\"1200\" pay=\"1500\""
        " units=\"0\" drno=\"21\"/>"
        "<service servno=\"9\" code=\"NEW\"/></stopaddress>"
        "<stopaddress stopno=\"5\"><service servno=\"0\" code=\"HR\"/></stopaddress></pricepay></qiv></reply>");

    ASSERT_TRUE(server->control(reply.arg(QStringLiteral("price"))));
    ASSERT_TRUE(job.PricePay());
    // A reference to the job's own list, so the checks after the load below see the updated lines.
    const auto &lines = job.Stops[1]->SServices;
    ASSERT_EQ(lines.size(), 4u) << "pricing pay never adds lines";
    EXPECT_EQ(lines[0]->rateno, 4);
    EXPECT_EQ(lines[0]->Code.str(), "hr");
    EXPECT_EQ(lines[0]->dpay, Money(15)) << "dpay 0: pay is used";
    EXPECT_EQ(lines[0]->charge, Money(195));
    EXPECT_EQ(lines[0]->scharge, Money(196));
    EXPECT_EQ(lines[0]->dqty, ServerMoney("3.25"));
    EXPECT_EQ(lines[0]->cstart, 0.0) << "price reads no times";
    EXPECT_EQ(lines[1]->rateno, 8) << "a code mismatch updates only the rate number";
    EXPECT_EQ(lines[1]->Code.str(), "STD");
    EXPECT_EQ(lines[1]->charge, Money(10));
    EXPECT_EQ(lines[2]->rateno, 0) << "a hand-priced line is skipped entirely";
    EXPECT_EQ(lines[2]->charge, Money(10));
    EXPECT_EQ(lines[3]->dpay, Money(12)) << "dpay wins over pay";
    // Units of 0 count as 1 here too.
    EXPECT_EQ(lines[3]->qty, Money(1));
    // The reply names driver 21 for this line, but pricing leaves drivers alone; the load below
    // does take it.
    EXPECT_EQ(lines[3]->drno, 0);
    const auto sent = server->requests(QStringLiteral("despatch"));
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_TRUE(sent.last().text.contains(
        QStringLiteral("<pricepay command=\"price\" book=\"1003\" bday=\"%1\" cust=").arg(DateToDayNumberAttr(Today()))))
        << sent.last().text.toStdString();

    // "load" carries no job and reads the times and drivers.
    ASSERT_TRUE(server->control(reply.arg(QStringLiteral("load"))));
    ASSERT_TRUE(job.LoadExtraPayInfo());
    // The times that "price" left at zero are now read from the same attributes. The customer's
    // and the driver's sides are stored separately: cbreak 5 and dbreak 15.
    EXPECT_DOUBLE_EQ(lines[0]->cstart, EncodeTime(7, 0));
    EXPECT_DOUBLE_EQ(lines[0]->dfinish, EncodeTime(10, 15));
    EXPECT_EQ(lines[0]->cbreak, 5);
    EXPECT_EQ(lines[0]->dbreak, 15);
    EXPECT_EQ(lines[0]->creturn, 10);
    EXPECT_EQ(lines[0]->preturn, 20);
    EXPECT_EQ(lines[0]->dreturn, 30);
    EXPECT_EQ(lines[0]->drno, 0);
    EXPECT_EQ(lines[3]->drno, 21);
    EXPECT_FALSE(server->requests(QStringLiteral("despatch")).last().text.contains(QStringLiteral("<stopaddress")));
}

// Prices pay with real rates rather than a canned reply, then loads the stored details of a split
// job.
TEST_F(JobServer, PricePayFromTheRateTable)
{
    auto job = Fetch(1004, Today());
    ASSERT_TRUE(job);
    ASSERT_TRUE(job->PricePay());
    const TService &kg = *job->Stops[1]->SServices[0];
    EXPECT_EQ(kg.charge, ServerMoney("305"));  // 500 + 250 x 120 cents
    EXPECT_EQ(kg.dpay, ServerMoney("183"));    // 60%
    EXPECT_EQ(kg.gst, ServerMoney("30.50"));
    // Uses the same despatch module as PricePay and differs in the command sent, which is what is
    // checked.
    ASSERT_TRUE(job->PriceOmbrelJob());
    EXPECT_TRUE(server->requests(QStringLiteral("despatch")).last().text.contains(QStringLiteral("priceombrel")));

    // The stored pay details of the split job, with times and drivers.
    auto split = Fetch(1003, Today());
    ASSERT_TRUE(split);
    ASSERT_TRUE(split->LoadExtraPayInfo());
    const auto &lines = split->Stops[1]->SServices;
    // Customer and driver times differ on the same line: the customer's start is 7:00, the
    // driver's 6:45. The three lines belong to three drivers, 12, 15 and 21.
    EXPECT_DOUBLE_EQ(lines[0]->cstart, EncodeTime(7, 0));
    EXPECT_DOUBLE_EQ(lines[0]->dstart, EncodeTime(6, 45));
    EXPECT_EQ(lines[0]->dbreak, 15);
    EXPECT_EQ(lines[0]->dpay, ServerMoney("136.50"));
    EXPECT_EQ(lines[0]->drno, 12);
    EXPECT_EQ(lines[1]->drno, 15);
    EXPECT_EQ(lines[2]->drno, 21);
}

// Saves four moments as stop times and loads them into another copy of the job. The job has four
// stops: the start is filed under the first, stopno 0, and the driver's finish under the last,
// stopno 3.
TEST_F(JobServer, ExtraJobTimesAreSavedAndLoaded)
{
    auto job = Fetch(1002, Today());
    ASSERT_TRUE(job);
    // Four different moments, so that a mix-up between start and finish or between customer and
    // driver would be seen.
    job->startJob = Today() + EncodeTime(8, 5);
    job->finishJob = Today() + EncodeTime(11, 40);
    job->startJobDriver = Today() + EncodeTime(7, 50);
    job->finishJobDriver = Today() + EncodeTime(12, 0);
    // A driver number set just for this test, so that its place in the request can be recognised.
    job->driver = 33;
    ASSERT_TRUE(job->SaveExtraJobTimes());
    const QString sent = server->requests(QStringLiteral("despatch")).last().text;
    const QString day = DateToDayNumberAttr(Today());
    EXPECT_TRUE(sent.contains(QStringLiteral("<stoptime command=\"stoptime\" kind=\"startjob\" stopid=\"5011\" stopno=\"0\" "
                                             "book=\"1002\" bday=\"%1\" driver=\"33\" optr=\"maria\" time=\"%2\"/>")
                                  .arg(day, DateTimeToAttr(job->startJob))))
        << sent.toStdString();
    EXPECT_TRUE(sent.contains(QStringLiteral("<stoptime command=\"stoptime\" stopid=\"5014\" kind=\"finishjobdriver\" "
                                             "stopno=\"3\"")))
        << sent.toStdString();

    auto fresh = Fetch(1002, Today());
    ASSERT_TRUE(fresh);
    // Loaded into a freshly fetched job: the values must come from the server, not from the object
    // that saved them.
    ASSERT_TRUE(fresh->LoadExtraJobTimes());
    EXPECT_NEAR(fresh->startJob, job->startJob, 1e-6);
    EXPECT_NEAR(fresh->finishJob, job->finishJob, 1e-6);
    EXPECT_NEAR(fresh->startJobDriver, job->startJobDriver, 1e-6);
    EXPECT_NEAR(fresh->finishJobDriver, job->finishJobDriver, 1e-6);

    TQivJob single;
    single.Stops.push_back(std::make_unique<TStop>());
    // Emptying the log first makes the check below cover just the two calls on the one-stop job.
    // Start and finish need a first and a last stop, so both calls return false before anything
    // goes out.
    server->clearRequests();
    EXPECT_FALSE(single.SaveExtraJobTimes());
    EXPECT_FALSE(single.LoadExtraJobTimes());
    EXPECT_TRUE(server->requests().isEmpty()) << "nothing is sent for a job with one stop";
}

// Saves return times by line and loads them back. In the request preturn is called pickup and
// creturn is called drop.
TEST_F(JobServer, ReturnTimesAreSavedAndLoaded)
{
    auto job = Fetch(1003, Today());
    ASSERT_TRUE(job);
    auto &lines = job->Stops[1]->SServices;
    lines[0]->basis = 'T';
    lines[0]->preturn = 15;
    lines[0]->creturn = 20;
    lines[2]->basis = 'T';
    lines[2]->preturn = 5;
    lines[2]->creturn = 0;
    ASSERT_TRUE(job->SaveReturnTimes());
    EXPECT_TRUE(server->requests(QStringLiteral("despatch")).last().text.contains(
        QStringLiteral("<returntime command=\"save\" book=\"1003\" bday=\"%1\"><serv line=\"0\" pickup=\"15\" drop=\"20\"/>"
                       "<serv line=\"2\" pickup=\"5\" drop=\"0\"/></returntime>")
            .arg(DateToDayNumberAttr(Today()))));

    auto fresh = Fetch(1003, Today());
    ASSERT_TRUE(fresh);
    ASSERT_TRUE(fresh->LoadReturnTimes());
    EXPECT_EQ(fresh->Stops[1]->SServices[0]->preturn, 15);
    EXPECT_EQ(fresh->Stops[1]->SServices[0]->creturn, 20);
    EXPECT_EQ(fresh->Stops[1]->SServices[2]->preturn, 5);
    EXPECT_EQ(fresh->Stops[1]->SServices[1]->preturn, 0);

    // Calculated values fill in where no stored value is given; other line
    // numbers are ignored.
    ASSERT_TRUE(server->control(QStringLiteral(
        "<reply module=\"despatch\"><qiv><returntime command=\"load\">"
        "<line line=\"1\" dropcalc=\"12\" pickupcalc=\"7\"/><x line=\"2\" drop=\"3\" dropcalc=\"99\"/>"
        "<line line=\"9\" drop=\"1\"/></returntime></qiv></reply>")));
    ASSERT_TRUE(fresh->LoadReturnTimes());
    EXPECT_EQ(fresh->Stops[1]->SServices[1]->creturn, 12);
    EXPECT_EQ(fresh->Stops[1]->SServices[1]->preturn, 7);
    // A stored drop of 3 wins over the calculated 99. No pickup was given for this line, so the 5
    // loaded earlier stays. The element was called x, which shows that its name is not checked.
    EXPECT_EQ(fresh->Stops[1]->SServices[2]->creturn, 3);
    EXPECT_EQ(fresh->Stops[1]->SServices[2]->preturn, 5);
    EXPECT_EQ(fresh->Stops[1]->SServices.size(), 3u);

    // A save the server answers with an error section is not saved.
    ASSERT_TRUE(server->control(QStringLiteral(
        "<reply module=\"despatch\"><qiv><returntime command=\"ERROR\" reason=\"locked\"/></qiv></reply>")));
    EXPECT_FALSE(fresh->SaveReturnTimes());

    TQivJob single;
    single.Stops.push_back(std::make_unique<TStop>());
    EXPECT_FALSE(single.SaveReturnTimes());
}

// The two saves of a job's times fail only on what says so: a refused
// section (any STATUS but "SUCCESS"), no reply, and for the return times a
// reply whose first section is not theirs; a reply without STATUS is done.
TEST_F(JobServer, TimesSavesAreRefusedOnlyWhenTheServerSaysSo)
{
    auto job = Fetch(1003, Today());
    ASSERT_TRUE(job);
    // Gives the return-time save a line to send, since lines of another basis are left out of that
    // request.
    job->Stops[1]->SServices[0]->basis = 'T';
    // Each case names the save to call, the answer the server gives, whether that counts as saved,
    // and the exact reason text. An empty qiv is enough for the job times but not for the return
    // times, which need their own section. For the job times one refused section among several
    // fails the save.
    const struct {
        bool returnTimes;
        const char *control;
        bool saved;
        const char *why;
    } cases[] = {
        {true, "<reply module=\"despatch\"><qiv><returntime command=\"save\"/></qiv></reply>", true, ""},
        {true, "<reply module=\"despatch\"><qiv><returntime STATUS=\"LOCKED\" reason=\"Return times locked\"/></qiv></reply>",
         false, "Return times locked"},
        {true, "<reply module=\"despatch\"><qiv><other/></qiv></reply>", false,
         "the server's reply has no \"returntime\" section"},
        {false, "<reply module=\"despatch\"><qiv/></reply>", true, ""},
        {false,
         "<reply module=\"despatch\"><qiv><stoptime/><stoptime STATUS=\"FAILED\" reason=\"Depot times locked\"/></qiv>"
         "</reply>",
         false, "Depot times locked"},
        {false, "<nonxml module=\"despatch\" body=\"oops\"/>", false, "no reply from the server"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.control);
        ASSERT_TRUE(server->control(QString::fromLatin1(c.control)));
        // A new string for each case, so that a reason left from the case before cannot pass as
        // this one's; a successful save must leave it empty.
        QString why;
        EXPECT_EQ(c.returnTimes ? job->SaveReturnTimes(&why) : job->SaveExtraJobTimes(&why), c.saved);
        EXPECT_EQ(why, QString::fromLatin1(c.why));
    }
}

// An override belongs to the first drop and is found by key and sequence number. The third
// argument is the amount returned when none applies.
TEST_F(JobServer, RateOverridesOfTheFirstDrop)
{
    auto job = Fetch(1003, Today());
    ASSERT_TRUE(job);
    // The key matches in any case, and the stored 4550 is in cents, giving 45.50. In the next two
    // checks the sequence and then the key differ, so the 7 passed in comes back.
    EXPECT_EQ(job->GetRateOverrideRate(QStringLiteral("HOURLYPAY"), 1, Money(7)), ServerMoney("45.50"));
    EXPECT_EQ(job->GetRateOverrideRate(QStringLiteral("hourlyPay"), 2, Money(7)), Money(7));
    EXPECT_EQ(job->GetRateOverrideRate(QStringLiteral("hourlyCharge"), 1, Money(7)), Money(7));
    // An override that is not a number is treated like a missing one, though the entry stays in
    // the list until it is cleared.
    job->Stops[1]->sStopAddInfo[0]->value = QStringLiteral("n/a");
    EXPECT_EQ(job->GetRateOverrideRate(QStringLiteral("hourlyPay"), 1, Money(7)), Money(7));
    // Clearing removes the entry and reports whether there was one, so a second call returns
    // false.
    EXPECT_TRUE(job->ClearRateOverrideRate(QStringLiteral("hourlypay"), 1));
    EXPECT_FALSE(job->ClearRateOverrideRate(QStringLiteral("hourlypay"), 1));
    EXPECT_TRUE(job->Stops[1]->sStopAddInfo.empty());
}

// Talks to the test server without any model class: the two labels of job 1001 must come back side
// by side and in order.
TEST_F(JobServer, TrackingLabelsAreListed)
{
    const QString reply = server->request(
        QStringLiteral("despatch"),
        QStringLiteral("<qiv><track command=\"listbarcodes\" book=\"1001\" bday=\"%1\"/></qiv>").arg(DateToDayNumberAttr(Today())));
    EXPECT_TRUE(reply.contains(QStringLiteral("<barcode item=\"ACM0001001\"/><barcode item=\"ACM0001002\"/>")))
        << reply.toStdString();
}

// GetCustomer makes two requests: one for the details, then one for the reference lists. The text
// typed is trimmed but keeps its case in the first request, while the second uses the client
// number from the reply, so "acme" is followed by "ACME".
TEST_F(JobServer, CustomerWithReferenceLists)
{
    auto c = GetCustomer(QStringLiteral(" acme "));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->clno.str(), "ACME");
    EXPECT_EQ(c->name, "Acme Engineering Pty Ltd");
    EXPECT_EQ(c->cbal[3], ServerMoney("12.50"));
    EXPECT_EQ(c->cbal[5], Money());
    // Three separate lists are filled; the second and third hold text with blanks inside, which
    // must not split an entry.
    EXPECT_EQ(c->references, QStringList({"PO-4410", "PO-4411", "PO-4412"}));
    EXPECT_EQ(c->references2, QStringList({"CC-100 Workshop", "CC-200 Stores"}));
    EXPECT_EQ(c->references3, QStringList({"Dock 1", "Dock 3"}));
    ASSERT_TRUE(c->GetRate(QStringLiteral("std ")));
    EXPECT_EQ(c->GetRate(QStringLiteral("std "))->addrop.str(), "STDD");
    const auto sent = server->requests(QStringLiteral("customer"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].text.contains(QStringLiteral("<customer type=\"details\" clno=\"acme\" despatch=\"true\"/>")))
        << sent[0].text.toStdString();
    const auto info = server->requests(QStringLiteral("GetCustomerInfo"));
    ASSERT_EQ(info.size(), 1);
    EXPECT_TRUE(info[0].text.contains(QStringLiteral("<custinfo customer=\"ACME\"/>"))) << info[0].text.toStdString();

    // A client number the server does not know gives null, not an empty customer.
    EXPECT_FALSE(GetCustomer(QStringLiteral("NOBODY")));

    // A failed reference-list request keeps the details reply's list.
    ASSERT_TRUE(server->control(QStringLiteral("<close when=\"before\" module=\"GetCustomerInfo\"/>")));
    // The link is closed when the second request comes in. By then the details have arrived, so
    // the customer is still returned with the references found there, and the second list stays
    // empty.
    auto kept = GetCustomer(QStringLiteral("KORU"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->references, QStringList({"AWB 081-1234 5675"}));
    EXPECT_TRUE(kept->references2.isEmpty());
}

// A client number of blanks counts as none even though a name is given. The look-up ends there and
// does not go on to ask for reference lists.
TEST_F(JobServer, CustomerWithoutClientNumberIsNone)
{
    ASSERT_TRUE(server->control(QStringLiteral(
        "<reply module=\"customer\"><qiv><other/><customer clno=\"  \" cname=\"Nobody\"/></qiv></reply>")));
    EXPECT_FALSE(GetCustomer(QStringLiteral("X")));
    EXPECT_TRUE(server->requests(QStringLiteral("GetCustomerInfo")).isEmpty());
}

// While one request waits for its reply the event loop runs, so other code can ask for a customer
// on the same link. Such a look-up must give up at once: waiting inside the callback would nest
// one wait within another.
TEST_F(JobServer, CustomerWhileTheLinkIsBusyIsNoneAtOnce)
{
    ASSERT_TRUE(server->control(QStringLiteral("<late seconds=\"1\" module=\"booking\"/>")));
    bool called = false;
    // This and waited start with the wrong answer, so the test cannot pass unless the callback has
    // really set them.
    bool gotCustomer = true;
    bool waited = true;
    TCustomer refs;
    refs.clno = QStringLiteral("ACME");
    refs.references << QStringLiteral("kept");
    // While the job's request waits at the server.
    const qsizetype before = server->requests(QStringLiteral("booking")).size();
    // The first function is the condition, true once the booking request has reached the server
    // and is held there; the second then runs in the middle of that wait. Comparing with the
    // earlier count ignores requests logged before.
    StepWhen meanwhile([&] { return server->requests(QStringLiteral("booking")).size() > before; }, [&] {
        called = true;
        // At once: a look-up that waited would run the event loop, and this
        // call with it.
        const auto pumped = std::make_shared<bool>(false);
        // A queued call runs just when an event loop does. The flag is shared rather than local
        // because the call may run after this callback has returned.
        QMetaObject::invokeMethod(qApp, [pumped] { *pumped = true; }, Qt::QueuedConnection);
        gotCustomer = GetCustomer(QStringLiteral("ACME")) != nullptr;
        // With the link busy the existing list must be kept, not emptied.
        refs.LoadReferences();
        // Read straight after the look-ups: if neither ran the event loop, the queued call is
        // still pending and the flag is false.
        waited = *pumped;
    });
    auto job = Fetch(1001, Today());  // waits a second for the late reply
    // Checked first, since the results below mean nothing if the callback never ran.
    ASSERT_TRUE(called);
    EXPECT_FALSE(gotCustomer);
    EXPECT_FALSE(waited) << "the look-ups waited for the link";
    EXPECT_EQ(refs.references, QStringList({"kept"}));
    EXPECT_TRUE(server->requests(QStringLiteral("customer")).isEmpty());
    EXPECT_TRUE(server->requests(QStringLiteral("GetCustomerInfo")).isEmpty());
    // The interrupted fetch must still get its own late reply, unharmed by the look-ups made in
    // between.
    ASSERT_TRUE(job);
    EXPECT_EQ(job->book, 1001);
    EXPECT_TRUE(GetCustomer(QStringLiteral("ACME"))) << "once idle the link serves the look-up";
}
