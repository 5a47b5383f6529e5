// The Create Docket window of a manifest against the demo site: the docket's
// start, finish and job built from the manifest's jobs, the layout each site
// setting gives, the line handlers and the server's prices, a deleted line
// and its refusal, OK pressed during a repricing, the docket request's form
// and the server's answers, and the billing window's "Create Docket".
#include "DemoLogin.h"
#include "FieldTyping.h"
#include "GuiWait.h"
#include "LoggedRequests.h"
#include "ModalDialogRun.h"
#include "Readability.h"
#include "SetTimeDialogSteps.h"

#include "core/ReplyJudgement.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/SharedRecords.h"
#include "core/TFQivP.h"
#include "model/TQivJob.h"
#include "model/TService.h"
#include "model/TStop.h"
#include "platform/MessageDialog.h"
#include "screens/manifest/ManifestHistoryEntries.h"
#include "screens/manifest/TFManifestBilling.h"
#include "screens/manifest/TFManifestDocket.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <pugixml.hpp>

#include <gtest/gtest.h>

using namespace SetTime;

namespace {

// TDateTime counts days, with the time of day as the fraction, so adding the encoded time to
// today's date gives that moment today.
TDateTime At(int h, int m)
{
    return Today() + EncodeTime(h, m, 0, 0);
}

// A time passed as 0 stands for a time that was not recorded. Job 1722 alone gets Moorabbin and
// sub 33, so the tests can tell the run's last job from the others by its suburb. The last digit
// of the book number goes into the instructions: 1720 gives "Dock 0".
std::shared_ptr<tmanjob> ManJob(int book, TDateTime arrivePU, TDateTime timeP, TDateTime arriveDel, TDateTime timeC)
{
    auto j = std::make_shared<tmanjob>();
    j->book = book;
    j->bday = DayNumber(Today());
    j->cust = QStringLiteral("ACME");
    j->fname = QStringLiteral("Acme Engineering %1").arg(book);
    j->faddr = QStringLiteral("12 Foundry Road");
    j->finstr = QStringLiteral("Dock %1").arg(book % 10);
    j->fromsub = book == 1722 ? QStringLiteral("Moorabbin") : QStringLiteral("Dandenong South");
    j->frs = book == 1722 ? 33 : 32;
    j->pcs = 2;
    j->arrivePU = arrivePU;
    j->time_p = timeP;
    j->arriveDel = arriveDel;
    j->time_c = timeC;
    return j;
}

// The demo's signed run: arrivals at pick-up 08:10, 07:55 and 09:00,
// deliveries up to 15:20.
tman SignedRun()
{
    // Each call makes new job objects. A copy of a tman would share its jobs through the pointers,
    // so a test that alters jobs starts from its own SignedRun() and leaves other runs as they
    // were.
    tman m;
    m.manid = 15600;
    m.manno = 1720;
    m.manDate = DayNumber(Today());
    m.manDriverNumber = 4;
    m.manJobs = {ManJob(1720, At(8, 10), At(8, 20), At(9, 15), At(9, 30)),
                 ManJob(1721, At(7, 55), At(8, 5), At(10, 45), At(11, 0)),
                 ManJob(1722, At(9, 0), At(9, 10), At(15, 0), At(15, 20))};
    return m;
}

// Searches the child labels at every depth for exactly this text, case included, and gives the
// first match or null. A hidden label counts as found too.
QLabel *LabelWithText(QWidget *w, const QString &text)
{
    for (QLabel *l : w->findChildren<QLabel *>())
        if (l->text() == text)
            return l;
    return nullptr;
}

} // namespace

// Runs each test logged in to the demo server with eight site settings at known values, and puts
// the settings back afterwards. The settings are globals, so a test may change these eight freely,
// but any other setting it touches it must restore itself.
class ManifestDocketTest : public LoggedInServerTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base class would only return from the base SetUp. The macro makes
        // this one stop as well, so no test starts without its login.
        ASSERT_NO_FATAL_FAILURE(LoggedInServerTest::SetUp());
        // The order here is the order TearDown reads back by index. A setting added to one must be
        // added at the same place in the other, and the array's size raised.
        saved = {PrefTimeModPays, PrefNoBreakMins,      PrefmanualPricedTimeBasedJobs, PrefPaysFirst,
                 PrefAllowMultiDriver, PrefRepriceTimesOnOpen, PrefDefaultDriverTimes,     PrefForceDriverTimes};
        PrefTimeModPays = true;
        PrefNoBreakMins = false;
        PrefmanualPricedTimeBasedJobs = true;
        PrefPaysFirst = false;
        PrefAllowMultiDriver = false;
        PrefRepriceTimesOnOpen = false;
        PrefDefaultDriverTimes = false;
        PrefForceDriverTimes = false;
        // Forgets the requests sent while logging in, so that Count and Sent see just what the
        // test itself causes.
        server->clearRequests();
    }
    void TearDown() override
    {
        PrefTimeModPays = saved[0];
        PrefNoBreakMins = saved[1];
        PrefmanualPricedTimeBasedJobs = saved[2];
        PrefPaysFirst = saved[3];
        PrefAllowMultiDriver = saved[4];
        PrefRepriceTimesOnOpen = saved[5];
        PrefDefaultDriverTimes = saved[6];
        PrefForceDriverTimes = saved[7];
        // Emptied after every test, so that an entry put there by one test does not carry over
        // into the next.
        ManifestDocketEntry() = nullptr;
        LoggedInServerTest::TearDown();
    }
    QString Sent(const char *marker) const
    {
        // Gives the latest matching request sent to the despatch module. A test that means one
        // particular action clears the log before it.
        return LastRequestHolding(*server, QStringLiteral("despatch"), QLatin1String(marker));
    }
    int Count(const char *marker) const
    {
        return CountRequestsHolding(*server, QStringLiteral("despatch"), QLatin1String(marker));
    }
    // The docket window over the signed run, filled and shown.
    std::unique_ptr<TFManifestDocket> Open(const tman &m = SignedRun())
    {
        // The checks here are EXPECT because ASSERT cannot be used in a function that returns a
        // value. The default run is made anew at each call, and the caller owns the window.
        auto w = std::make_unique<TFManifestDocket>(m);
        EXPECT_TRUE(w->Built());
        EXPECT_TRUE(w->Prepare());
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }

    std::array<bool, 8> saved{};
};

TEST_F(ManifestDocketTest, StartFinishAndTheDocketJobComeFromTheManifest)
{
    struct Case {
        const char *name;
        tman manifest;
        TDateTime start, finish;
    };
    tman lateFirst = SignedRun();
    // The first job has only a pick-up time: the search starts there.
    lateFirst.manJobs[0] = ManJob(1720, 0, At(7, 30), 0, 0);
    // The loop below writes through the job pointers. That is harmless to the other cases, since
    // this run came from its own call of SignedRun().
    tman bare = SignedRun();
    for (auto &j : bare.manJobs)
        *j = *ManJob(j->book, 0, 0, 0, 0);
    const Case cases[] = {{"earliest and latest arrivals", SignedRun(), At(7, 55), At(15, 20)},
                          {"first job's pick-up time", lateFirst, At(7, 30), At(15, 20)},
                          {"no times at all", bare, 0, 0}};
    for (const Case &c : cases) {
        // Both start at -1, a value no case expects, so the zeros of the last case show that the
        // function really wrote its results.
        TDateTime start = -1, finish = -1;
        ManifestDocketTimes(c.manifest, &start, &finish);
        // The tolerance is in days: 1e-9 of a day is under a tenth of a millisecond, enough to
        // absorb the rounding of the time fractions.
        EXPECT_NEAR(start, c.start, 1e-9) << c.name;
        EXPECT_NEAR(finish, c.finish, 1e-9) << c.name;
    }

    tman run = SignedRun();
    // The times are handed in rather than worked out again, so the job can be checked apart from
    // ManifestDocketTimes.
    const auto job = ManifestDocketJob(run, At(7, 55), At(15, 20));
    ASSERT_TRUE(job);
    EXPECT_EQ(job->book, 999999);
    EXPECT_EQ(job->caller.str(), "Automatic");
    EXPECT_EQ(job->ref1.str(), "Manifest 1720");
    EXPECT_EQ(job->clno.str(), "ACME");
    EXPECT_EQ(job->driver, 4);
    EXPECT_EQ(job->bday, Today());
    ASSERT_EQ(job->Stops.size(), 2u);
    // Both stops from the jobs' pick-up fields, both marked as pick-ups.
    EXPECT_EQ(job->Stops[0]->SAddress, "Acme Engineering 1720\r12 Foundry Road\rDock 0");
    // The second stop comes from the last job of the run, 1722, the only one in Moorabbin; the
    // middle job gives no stop.
    EXPECT_EQ(job->Stops[1]->SSuburb, "Moorabbin");
    EXPECT_EQ(job->Stops[1]->SCode, 33);
    EXPECT_TRUE(job->Stops[0]->isPickup && job->Stops[1]->isPickup);
    // The docket's start becomes the arrival at the first stop and its finish the leaving of the
    // second.
    EXPECT_NEAR(job->Stops[0]->SArrive, At(7, 55), 1e-9);
    EXPECT_NEAR(job->Stops[1]->SLeave, At(15, 20), 1e-9);
    ASSERT_EQ(job->Stops[1]->SServices.size(), 1u);
    const TService &line = *job->Stops[1]->SServices[0];
    EXPECT_EQ(line.basis, 'T');
    EXPECT_TRUE(line.Code.str().isEmpty());
    // The manifest date as yyyymmdd gives the same day as its day number.
    const QDate d = ToQDate(Today());
    // For 5 January 2026 this gives 2026 * 10000 + 1 * 100 + 5 = 20260105.
    run.manDate = d.year() * 10000 + d.month() * 100 + d.day();
    EXPECT_EQ(ManifestDocketJob(run, 0, 0)->bday, Today());
    run.manJobs.clear();
    // A manifest with no jobs has nothing to build stops from, and the result is null, so a caller
    // must test it before use.
    EXPECT_FALSE(ManifestDocketJob(run, 0, 0));
}

TEST_F(ManifestDocketTest, LayoutFollowsTheSiteSettings)
{
    // A dfrom of -1 means the driver's column is hidden and its position is not checked. A null
    // grab means no picture is saved and readability is not checked for that case.
    struct Case {
        const char *name;
        bool pays, noBreak, manual, paysFirst;
        int from, dfrom, qty;  // left edges of line 1's customer from, driver from and customer quantity
        const char *grab;
    };
    // With pays first the two From columns change places, 158 and 548. Without breaks the customer
    // quantity moves left by 55, from 350 to 295, to close the gap the break box leaves. Without
    // driver pay the customer's side moves right, From going from 158 to 388.
    const Case cases[] = {
        {"reference", true, false, true, false, 158, 548, 350, "manifest-docket"},
        {"pays first", true, false, true, true, 548, 158, 739, "manifest-docket-paysfirst"},
        {"no driver pay", false, false, true, false, 388, -1, 580, nullptr},
        {"no breaks", true, true, false, false, 158, 548, 295, nullptr},
    };
    for (const Case &c : cases) {
        // The settings go in before Open(), so that the window is built from them. A new window is
        // made for each case.
        PrefTimeModPays = c.pays;
        PrefNoBreakMins = c.noBreak;
        PrefmanualPricedTimeBasedJobs = c.manual;
        PrefPaysFirst = c.paysFirst;
        auto w = Open();
        EXPECT_EQ(w->windowTitle(), "Create Docket") << c.name;
        EXPECT_EQ(w->edit(1, FFrom)->x(), c.from) << c.name;
        EXPECT_EQ(w->edit(1, FQty)->x(), c.qty) << c.name;
        if (c.dfrom >= 0) {
            EXPECT_EQ(w->edit(1, FDFrom)->x(), c.dfrom) << c.name;
        }
        EXPECT_EQ(w->edit(1, FDFrom)->isVisible(), c.pays) << c.name;
        EXPECT_EQ(w->edit(1, FBreak)->isVisible(), !c.noBreak) << c.name;
        EXPECT_TRUE(w->edit(1, FPriceInc)->isVisible()) << c.name;
        EXPECT_EQ(w->manualBox(1)->isVisible(), c.manual) << c.name;
        EXPECT_FALSE(w->manualBox(2)->isVisible()) << c.name;
        // Line 1: no code yet, the docket's start and finish, no quantity;
        // line 2 is the entry line.
        EXPECT_TRUE(w->edit(1, FCode)->text().isEmpty()) << c.name;
        EXPECT_EQ(w->edit(1, FFrom)->text(), "07:55") << c.name;
        EXPECT_EQ(w->edit(1, FTo)->text(), "15:20") << c.name;
        EXPECT_TRUE(w->edit(1, FQty)->text().isEmpty()) << c.name;
        EXPECT_TRUE(w->edit(2, FCode)->isVisible()) << c.name;
        EXPECT_FALSE(w->edit(2, FFrom)->isVisible()) << c.name;
        EXPECT_TRUE(LabelWithText(w.get(), "Manifest 1720")) << c.name;
        EXPECT_TRUE(LabelWithText(w.get(), "Moorabbin")) << c.name;
        if (c.paysFirst) {
            EXPECT_TRUE(LabelWithText(w.get(), "Customer Chg")) << c.name;
            // The Tab order: service, price (inc), then the driver's side.
            EXPECT_EQ(w->edit(1, FCode)->nextInFocusChain(), w->edit(1, FPriceInc)) << c.name;
            // This compares with the very next widget in the focus chain, so a widget added
            // between these two boxes breaks the check even if Tab would skip it.
            EXPECT_EQ(w->edit(1, FPriceInc)->nextInFocusChain(), w->edit(1, FDFrom)) << c.name;
        } else if (c.pays) {
            EXPECT_EQ(w->edit(1, FCode)->nextInFocusChain(), w->edit(1, FFrom)) << c.name;
        }
        if (c.grab) {
            ExpectReadable(w.get(), QString::fromLatin1(c.grab));
            SaveGrab(w.get(), QString::fromLatin1(c.grab));
        }
        w->reject();
    }
}

TEST_F(ManifestDocketTest, RepricedOnOpeningWhereTheSiteAsks)
{
    // The log is cleared on each pass. Otherwise price requests from one pass could be counted in
    // the next.
    for (const bool reprice : {false, true}) {
        PrefRepriceTimesOnOpen = reprice;
        server->clearRequests();
        auto w = Open();
        // The wait is made in both passes, so a repricing that should not have been started would
        // have its chance to show up in the checks below.
        WaitForPrices(*w);
        // 07:55 to 15:20 as if line 1's To Time had been left: 445 minutes.
        const TService *s = w->model().Service(1);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->qty, Money(reprice ? 445 : 0)) << reprice;
        EXPECT_EQ(w->edit(1, FQty)->text().isEmpty(), !reprice) << reprice;
        // The quantity alone could have been worked out in the window; the request shows that the
        // server was asked as well.
        EXPECT_EQ(Count("command=\"price\"") > 0, reprice) << reprice;
        w->reject();
    }
}

TEST_F(ManifestDocketTest, LinesAreWorkedOutAndPricedByTheServer)
{
    auto w = Open();
    // Records and answers the message boxes, which would otherwise hold up the test. It is cleared
    // after the expected one, so the check at the end covers all the typing that follows.
    ScriptedMessageAnswerer answers;
    // A code the customer has no rate for stays in the box.
    TypeAndLeave(w->edit(1, FCode), QStringLiteral("ZZZ"));
    EXPECT_EQ(answers.last().text, "Failed to find this rate.");
    answers.clear();
    TypeAndLeave(w->edit(1, FCode), QStringLiteral("t2"));
    WaitForPrices(*w);
    // The code was typed in small letters and is shown as the rate's own "T2", with the rate's
    // name on the caption's tooltip.
    EXPECT_EQ(w->edit(1, FCode)->text(), "T2");
    EXPECT_EQ(w->lineCaption(1)->toolTip(), "Time 2 tonne");

    struct Times {
        const char *from, *to, *brk, *qty;
    };
    // A finish earlier than the start falls on the next day: 22:00 to 02:00 is 4:00, less a 30
    // minute break is 3:30. Midnight as 0000 ends the day, giving 6:00 from 18:00. Equal times
    // leave the quantity empty instead of making 24 hours.
    const Times customer[] = {{"2200", "0200", "30", "3:30"}, {"1800", "0000", "", "6:00"}, {"0900", "0900", "", ""}};
    for (const Times &t : customer) {
        // The break is typed on every pass, empty too, because the 30 minutes of the first row
        // would otherwise stay and be taken off the next.
        TypeAndLeave(w->edit(1, FBreak), QString::fromLatin1(t.brk));
        TypeAndLeave(w->edit(1, FFrom), QString::fromLatin1(t.from));
        TypeAndLeave(w->edit(1, FTo), QString::fromLatin1(t.to));
        WaitForPrices(*w);
        EXPECT_EQ(w->edit(1, FQty)->text(), QString::fromLatin1(t.qty)) << t.from << "-" << t.to;
    }
    // 08:00 to 12:00 priced by the server: four hours of T2 at 82.00.
    TypeAndLeave(w->edit(1, FFrom), QStringLiteral("0800"));
    TypeAndLeave(w->edit(1, FTo), QStringLiteral("1200"));
    WaitForPrices(*w);
    EXPECT_EQ(w->edit(1, FQty)->text(), "4:00");
    EXPECT_EQ(w->edit(1, FPriceEx)->text(), MoneyText(Money(328)));
    // A driver break of 1.5 hours comes off the driver's time.
    TypeAndLeave(w->edit(1, FDFrom), QStringLiteral("0800"));
    TypeAndLeave(w->edit(1, FDTo), QStringLiteral("1200"));
    TypeAndLeave(w->edit(1, FDBreak), QStringLiteral("1.5"));
    WaitForPrices(*w);
    EXPECT_EQ(w->edit(1, FDBreak)->text(), "1:30");
    EXPECT_EQ(w->edit(1, FDQty)->text(), "2:30");

    // 1.5 typed as the customer's break: an hour and a half, or an hour and
    // five minutes where the site reads a dot as a colon.
    const bool dotIsColon = PrefTimesDotIsColon;
    struct Break {
        bool dotIsColon;
        const char *shown, *qty;
    };
    // The customer's line is still 08:00 to 12:00, so 4:00 less 1:30 gives 2:30 and 4:00 less 1:05
    // gives 2:55. The window stays open throughout, so the setting has to take effect at the
    // moment the box is read.
    for (const Break &b : {Break{false, "1:30", "2:30"}, Break{true, "1:05", "2:55"}}) {
        PrefTimesDotIsColon = b.dotIsColon;
        TypeAndLeave(w->edit(1, FBreak), QStringLiteral("1.5"));
        WaitForPrices(*w);
        EXPECT_EQ(w->edit(1, FBreak)->text(), b.shown);
        EXPECT_EQ(w->edit(1, FQty)->text(), b.qty);
    }
    PrefTimesDotIsColon = dotIsColon;

    // Priced by hand: 110.00 inclusive is 100.00 and 10.00 of GST, and the
    // repricing leaves the line as typed.
    QTest::mouseClick(w->manualBox(1), Qt::LeftButton);
    // Ticking the manual box is what opens the inclusive price to typing.
    EXPECT_FALSE(w->edit(1, FPriceInc)->isReadOnly());
    TypeAndLeave(w->edit(1, FPriceInc), QStringLiteral("110"));
    WaitForPrices(*w);
    EXPECT_EQ(w->edit(1, FPriceEx)->text(), MoneyText(Money(100)));
    EXPECT_EQ(w->edit(1, FPriceInc)->text(), MoneyText(Money(110)));
    const TService *s = w->model().Service(1);
    ASSERT_TRUE(s);
    // The tax is checked in the model's service, to which the boxes have been written back: 110
    // less 100 leaves 10.
    EXPECT_EQ(s->gst, Money(10));
    EXPECT_TRUE(answers.messages().isEmpty()) << answers.texts().join(" | ").toStdString();
    w->reject();
}

TEST_F(ManifestDocketTest, DeletingALineRepricesTheRestAndARefusalCancels)
{
    auto w = Open();
    ScriptedMessageAnswerer answers;
    // Each code is followed by a wait for its prices, so the new entry line is there before the
    // next code is typed into it.
    TypeAndLeave(w->edit(1, FCode), QStringLiteral("T2"));
    WaitForPrices(*w);
    TypeAndLeave(w->edit(2, FCode), QStringLiteral("HR"));
    WaitForPrices(*w);
    TypeAndLeave(w->edit(3, FCode), QStringLiteral("FUEL"));
    WaitForPrices(*w);
    EXPECT_EQ(w->edit(3, FCode)->text(), "FUEL");
    // From here the log holds only what the deletion causes, which the checks on Sent and Count
    // below rely on.
    server->clearRequests();
    // Emptying the code of a filled line and leaving the box is how a line is deleted.
    TypeAndLeave(w->edit(2, FCode), QString());
    WaitForPrices(*w);
    // Lines 1 and 2 show the first and third services; line 3 is the entry line.
    EXPECT_EQ(w->edit(1, FCode)->text(), "T2");
    EXPECT_EQ(w->edit(2, FCode)->text(), "FUEL");
    EXPECT_TRUE(w->edit(3, FCode)->isVisible());
    EXPECT_TRUE(w->edit(3, FCode)->text().isEmpty());
    EXPECT_FALSE(w->edit(3, FFrom)->isVisible());
    EXPECT_FALSE(w->manualBox(3)->isVisible());
    const QString deletion = Sent("abbrev=");
    EXPECT_EQ(RequestAttr(deletion, "//pricepay", "book"), "999999");
    EXPECT_EQ(RequestAttr(deletion, "//pricepay/service[1]", "rateno"), "0");
    EXPECT_EQ(RequestAttr(deletion, "//pricepay/service[2]", "abbrev"), "T2");
    EXPECT_EQ(RequestAttr(deletion, "//pricepay/service[3]", "abbrev"), "FUEL");
    EXPECT_EQ(RequestAttr(deletion, "//pricepay/service[3]", "rateno"), "2");
    EXPECT_GE(Count("command=\"price\""), 1) << "a repricing follows";
    EXPECT_TRUE(answers.messages().isEmpty()) << answers.texts().join(" | ").toStdString();

    // Refused: the window closes as cancelled.
    ASSERT_TRUE(server->control(QStringLiteral(
        "<refuse element=\"pricepay\" command=\"\" status=\"FAILURE\" reason=\"Job is locked\"/>")));
    QPointer<TFManifestDocket> guard(w.get());
    TypeAndLeave(w->edit(2, FCode), QString());
    EXPECT_EQ(answers.last().text, "Failed to modify job.\rJob is locked");
    // Closing may come a little after the message, so it is waited for. The test still owns the
    // window, so its result can be read once it is hidden.
    EXPECT_TRUE(WaitFor([&] { return !w->isVisible(); }));
    EXPECT_EQ(w->result(), QDialog::Rejected);
}

TEST_F(ManifestDocketTest, OkDuringARepricingCreatesTheDocketOnceAfterIt)
{
    // Set before the window is opened, so that the docket request carries the multidriver element
    // checked below.
    PrefAllowMultiDriver = true;
    int doc = -1;
    TDateTime docday = -1;
    ScriptedMessageAnswerer answers;
    // ShowManifestDocket does not return until the window closes, so the steps are handed over
    // beforehand and run while it is open. They must end by closing it.
    DialogRun<TFManifestDocket> run([&](TFManifestDocket &d) {
        TypeAndLeave(d.edit(1, FCode), QStringLiteral("T2"));
        WaitForPrices(d);
        server->clearRequests();
        // The box is filled by hand here because TypeAndLeave would leave it, and the test needs
        // the click on OK to be what takes the focus away.
        EXPECT_TRUE(FocusBox(d.edit(1, FTo)));
        d.edit(1, FTo)->selectAll();
        QTest::keyClicks(d.edit(1, FTo), QStringLiteral("1530"));
        // OK takes the focus: the To Time is left, a repricing is queued,
        // and the docket waits for it.
        QTest::mouseClick(d.okButton(), Qt::LeftButton);
        EXPECT_TRUE(WaitFor([&] { return !d.isVisible(); }));
    });
    // The server's day in its yyyymmdd form reads as the same day.
    ASSERT_TRUE(server->control(QStringLiteral("<annotate element=\"manifest\" command=\"manifestCreateDocket\" "
                                               "name=\"docday\" value=\"%1\"/>")
                                    .arg(ToQDate(Today()).toString("yyyyMMdd"))));
    EXPECT_TRUE(ShowManifestDocket(SignedRun(), doc, docday));
    EXPECT_TRUE(answers.messages().isEmpty()) << answers.texts().join(" | ").toStdString();
    EXPECT_EQ(Count("manifestCreateDocket"), 1);
    const QString sent = Sent("manifestCreateDocket");
    // The whole despatch log is looked at, not just the docket requests, since the order is the
    // point: no price request may come after the docket.
    const auto requests = server->requests(QStringLiteral("despatch"));
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_TRUE(requests.last().text.contains("manifestCreateDocket")) << "sent after the repricing";
    // The request's form.
    EXPECT_TRUE(sent.contains(QStringLiteral("<manifest command=\"manifestCreateDocket\" manifestid=\"15600\" "
                                             "manifestno=\"1720\" cust=\"ACME\" drno=\"4\" date=\"%1\" optr=")
                                  .arg(DayNumber(Today()))))
        << sent.toStdString();
    // The docket's own times stay those of the manifest. Only the service line takes the typed
    // 15:30, so finishtime ends in 1520 while cfinish is 1530.
    EXPECT_EQ(RequestAttr(sent, "//manifest", "starttime"), FormatDateTime("ddmmyyyy", Today()) + "0755");
    EXPECT_EQ(RequestAttr(sent, "//manifest", "finishtime"), FormatDateTime("ddmmyyyy", Today()) + "1520");
    EXPECT_EQ(RequestAttr(sent, "//manifest/puaddress", "subno"), "32");
    EXPECT_EQ(RequestAttr(sent, "//manifest/stopaddress", "stopno"), "1");
    EXPECT_EQ(RequestAttr(sent, "//manifest/stopaddress", "subno"), "33");
    EXPECT_EQ(RequestAttr(sent, "//stopaddress/service", "code"), "T2");
    EXPECT_EQ(RequestAttr(sent, "//stopaddress/service", "servno"), "0");
    // The line's times are sent as plain numbers, so 07:55 loses its leading zero, unlike in
    // starttime.
    EXPECT_EQ(RequestAttr(sent, "//stopaddress/service", "cstart"), "755");
    EXPECT_EQ(RequestAttr(sent, "//stopaddress/service", "cfinish"), "1530");
    // 07:55 to 15:30: 455 minutes of T2 at 82.00 an hour, taken down to the cent.
    EXPECT_EQ(RequestAttr(sent, "//stopaddress/service", "units"), "455");
    // The fee is in cents: 455 / 60 * 82.00 = 621.833..., sent as 62183.
    EXPECT_EQ(RequestAttr(sent, "//stopaddress/service", "fee"), "62183");
    EXPECT_EQ(RequestAttr(sent, "//multidriver", "book"), "999999");
    EXPECT_EQ(RequestAttr(sent, "//multidriver", "bday"), FormatDateTime("ddmmyyyy", Today()));
    // The manifest's driver is put in the first and the fifth place alike, although nobody was
    // picked for them.
    for (const char *name : {"mdrno1", "mdrno5"})
        EXPECT_EQ(RequestAttr(sent, "//multidriver", name), "4") << name;

    EXPECT_EQ(doc, 88100);
    EXPECT_EQ(docday, Today());
    // Reads the demo site's own table, to show that the docket was stored and not merely answered.
    const auto stored = server->query(QStringLiteral("SELECT bill_doc, bill_optr FROM manifests WHERE id=15600"));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].value(0), "88100");
    EXPECT_EQ(stored[0].value(1), OperatorName.trimmed());
    EXPECT_EQ(server->query(QStringLiteral("SELECT count(*) FROM manifestdockets WHERE drivers LIKE '%mdrno5%'"))
                  .value(0)
                  .value(0),
              "1");

    // A second docket for the run is refused: the window stays for another try.
    answers.clear();
    // The demo site still holds the docket made above, so the same run is refused. The steps press
    // Cancel at the end, as the window stays open after a refusal and the call below would never
    // return.
    DialogRun<TFManifestDocket> again([&](TFManifestDocket &d) {
        TypeAndLeave(d.edit(1, FCode), QStringLiteral("T2"));
        WaitForPrices(d);
        QTest::mouseClick(d.okButton(), Qt::LeftButton);
        EXPECT_EQ(answers.last().text, "Failed to save job.\rManifest 15600 already has docket 88100");
        EXPECT_TRUE(d.isVisible());
        QTest::mouseClick(d.cancelButton(), Qt::LeftButton);
    });
    EXPECT_FALSE(ShowManifestDocket(SignedRun(), doc, docday));
    // The number 88100 from the first call is cleared, so a caller cannot take the old docket for
    // a new one.
    EXPECT_EQ(doc, 0);
}

TEST_F(ManifestDocketTest, RequestFormsAndRepliesRead)
{
    auto w = Open();
    // From here the model is driven directly, with requests and replies built in the test, so
    // forms the demo server does not give can be tried.
    SetTimeModel &m = w->model();
    TStop *drop = m.DeliveryStop();
    ASSERT_TRUE(drop);
    // The first line has no code; the second is sent with servno 1.
    auto second = std::make_unique<TService>();
    second->Code = QStringLiteral("HR");
    // Raw money has four decimals, while the request carries whole cents with the rest cut off:
    // 12.3456 gives 1234 and 1.2399 gives 123. The driver's pay of 9.9999 gives 999, where
    // rounding would give 1000.
    second->charge = Money::FromRaw(123456);  // 12.3456
    second->gst = Money::FromRaw(12399);      // 1.2399
    second->dpay = Money::FromRaw(99999);
    second->cstart = EncodeTime(7, 5, 0, 0);
    second->cfinish = EncodeTime(15, 30, 0, 0);
    drop->SServices.push_back(std::move(second));
    for (bool multi : {false, true}) {
        m.settings().allowMultiDriver = multi;
        pugi::xml_document doc;
        m.BuildDocketRequest(doc.append_child("qiv"));
        const pugi::xml_node s = doc.select_node("//stopaddress/service").node();
        // The line with no code is left out but still counts for the numbering: servno is the
        // place on the stop from 0, so the only service sent has number 1.
        EXPECT_EQ(doc.select_nodes("//stopaddress/service").size(), 1u);
        EXPECT_STREQ(s.attribute("servno").value(), "1");
        EXPECT_STREQ(s.attribute("fee").value(), "1234");
        EXPECT_STREQ(s.attribute("gst").value(), "123");
        EXPECT_STREQ(s.attribute("dpay").value(), "999");
        EXPECT_STREQ(s.attribute("cstart").value(), "705");
        EXPECT_STREQ(s.attribute("cfinish").value(), "1530");
        EXPECT_EQ(bool(doc.child("qiv").child("multidriver")), multi);
    }

    // The docket's day in its three forms.
    const QDate d = ToQDate(Today());
    // For 5 January 2026 the first form is 260105 and the last 20260105; the middle one is the
    // plain day number.
    const QString forms[] = {d.toString("yyMMdd"), QString::number(DayNumber(Today())), d.toString("yyyyMMdd")};
    for (const QString &form : forms) {
        pugi::xml_document reply;
        pugi::xml_node r = reply.append_child("qiv").append_child("manifest");
        r.append_attribute("STATUS") = "SUCCESS";
        r.append_attribute("doc") = "88200";
        r.append_attribute("docday") = form.toUtf8().constData();
        EXPECT_EQ(m.ReadDocketReply(JudgeReply({QStringLiteral("manifest")}, reply, true), r), OkResult::Close)
            << form.toStdString();
        EXPECT_EQ(m.doc, 88200);
        EXPECT_EQ(m.docday, Today()) << form.toStdString();
    }
    // No reply: said so, and the window closes with no docket.
    ScriptedMessageAnswerer answers;
    // The false says that no reply came, and the node handed over is empty, so reading it must not
    // depend on any attribute being there.
    EXPECT_EQ(m.ReadDocketReply(JudgeReply({QStringLiteral("manifest")}, pugi::xml_node(), false), pugi::xml_node()),
              OkResult::Close);
    EXPECT_EQ(answers.last().text, "No reply from the server while creating the docket.");
    // The model still held 88200 from the loop above, so this shows that the old number is
    // cleared.
    EXPECT_EQ(m.doc, 0);
    // Refused in any word, or with no STATUS: no docket, the window stays.
    const QStringList sent = {QStringLiteral("manifest"), QStringLiteral("multidriver")};
    // The second reply carries a docket number but no STATUS, and the number must not be believed.
    // The success of multidriver does not make up for a failed manifest in either one.
    for (const char *refused : {"<qiv><manifest STATUS=\"LOCKED\" reason=\"Docket in use\"/><multidriver STATUS=\"SUCCESS\"/></qiv>",
                                "<qiv><manifest doc=\"88201\"/><multidriver STATUS=\"SUCCESS\"/></qiv>"}) {
        pugi::xml_document reply;
        ASSERT_TRUE(reply.load_string(refused));
        const pugi::xml_node r = reply.child("qiv").child("manifest");
        EXPECT_EQ(m.ReadDocketReply(JudgeReply(sent, reply, true), r), OkResult::Stay) << refused;
        EXPECT_TRUE(answers.last().text.startsWith(QStringLiteral("Failed to save job.\r"))) << refused;
        EXPECT_EQ(m.doc, 0) << refused;
    }
    EXPECT_EQ(answers.last().text, QStringLiteral("Failed to save job.\rthe server's reply to \"manifest\" gave no status"));
    // The docket made but its other drivers refused: the docket is kept and
    // the part not done is said.
    {
        pugi::xml_document reply;
        ASSERT_TRUE(reply.load_string("<qiv><manifest STATUS=\"SUCCESS\" doc=\"88202\" docday=\"20260101\"/>"
                                      "<multidriver STATUS=\"FAILED\" reason=\"Driver 9 unknown\"/></qiv>"));
        // Closing matters here: the docket exists, and a window left open would invite a second
        // one.
        EXPECT_EQ(m.ReadDocketReply(JudgeReply(sent, reply, true), reply.child("qiv").child("manifest")),
                  OkResult::Close);
        EXPECT_EQ(m.doc, 88202);
        EXPECT_EQ(answers.last().text,
                  QStringLiteral("The docket was made but the job's other drivers were not.\r\nDriver 9 unknown"));
    }
    w->reject();
}

TEST_F(ManifestDocketTest, BillingCreatesTheDocketAndRewritesTheRow)
{
    // Done before the billing window is used, as its button opens the docket window through what
    // is registered here. TearDown takes the entry out again.
    RegisterManifestHistoryWindows();
    TFManifestBilling billing;
    billing.show();
    QTest::mouseClick(billing.btnRefresh, Qt::LeftButton);
    // Finds manifest 1721 by its text in either of the first two columns and makes its row
    // current, which the Create Docket button works on. Gives the row, or -1 when it is not
    // listed.
    auto select = [&] {
        for (int r = 0; r < billing.manList->rowCount(); ++r)
            for (int c = 0; c < 2; ++c)
                if (billing.manList->item(r, c) && billing.manList->item(r, c)->text() == "1721") {
                    billing.manList->setCurrentCell(r, 2);
                    return r;
                }
        return -1;
    };
    int row = select();
    ASSERT_GE(row, 0);
    ASSERT_TRUE(billing.btnCreateDocket->isEnabled());
    // Presses Create Docket and works through the window it opens. The log is cleared just before
    // OK, so the counts after each call cover only the saving and what the billing window does
    // next.
    auto makeDocket = [&](bool lost) {
        DialogRun<TFManifestDocket> run([&](TFManifestDocket &d) {
            TypeAndLeave(d.edit(1, FCode), QStringLiteral("STD"));
            WaitForPrices(d);
            server->clearRequests();
            if (lost) {
                // Told to the server after the prices have come, so that the docket request is the
                // one whose connection is closed. The closing comes before the docket is made,
                // which is why the second attempt below can succeed.
                ASSERT_TRUE(server->control(QStringLiteral("<close when=\"before\" module=\"despatch\"/>")));
            }
            QTest::mouseClick(d.okButton(), Qt::LeftButton);
            EXPECT_TRUE(WaitFor([&] { return !d.isVisible(); }));
        });
        QTest::mouseClick(billing.btnCreateDocket, Qt::LeftButton);
    };

    // The answer is lost: said so, and the list is read again rather than
    // offering a docket that may have been made.
    ScriptedMessageAnswerer answers;
    makeDocket(true);
    EXPECT_TRUE(answers.texts().contains("No reply from the server while creating the docket."))
        << answers.texts().join(" | ").toStdString();
    EXPECT_EQ(Count("listManifestRange"), 1) << "the list is read again";

    // Made: the row is rewritten in place and offers no second docket.
    row = select();
    // The row is looked up again because the list was read anew and the old row number and
    // selection may no longer hold.
    ASSERT_GE(row, 0);
    answers.clear();
    makeDocket(false);
    EXPECT_TRUE(answers.messages().isEmpty()) << answers.texts().join(" | ").toStdString();
    // Column 6 is filled once the docket is made, and column 8 shows the operator's name cut to 20
    // characters.
    EXPECT_FALSE(billing.manList->item(row, 6)->text().isEmpty());
    EXPECT_EQ(billing.manList->item(row, 8)->text(), OperatorName.left(20));
    EXPECT_FALSE(billing.btnCreateDocket->isEnabled());
    // No list request since OK means the row was filled from the docket's own answer.
    EXPECT_EQ(Count("listManifestRange"), 0);
}
