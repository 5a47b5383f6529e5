// The split entry grammar, the load of a recorded split with its defaults,
// the place of a joining driver, totals, the over-100 test and the record
// request, on fixtures without a server.
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/ReferenceLists.h"
#include "core/XmlHelpers.h"
#include "model/TQivJob.h"
#include "model/TService.h"
#include "model/TStop.h"
#include "screens/split/SplitEntries.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <sstream>

namespace {

// One typed text, the three parts it must be read as, and the text that must replace it.
struct ParseCase {
    const char *typed;
    float amount;
    char kind;
    float fixed;
    const char *printed;
};

// A job of `lines` service lines per stop (the pick-up has none when
// `pickupLines` is 0).
std::unique_ptr<TQivJob> MakeJob(std::vector<int> lines, int driver = 12)
{
    // The first line of a stop is STD and the others are FUEL, so a rule that goes by service code
    // can be told from one that goes by line.
    auto job = std::make_unique<TQivJob>();
    job->book = 1030;
    job->bday = DayNumberToDate(1260512);
    job->driver = driver;
    for (int n : lines) {
        auto stop = std::make_unique<TStop>();
        for (int k = 0; k < n; ++k) {
            auto line = std::make_unique<TService>();
            line->Code = k == 0 ? QStringLiteral("STD") : QStringLiteral("FUEL");
            stop->SServices.push_back(std::move(line));
        }
        job->Stops.push_back(std::move(stop));
    }
    return job;
}

QString Render(const pugi::xml_node &n)
{
    // Raw format adds no indents or line breaks, so the result can be compared as one exact
    // string.
    std::ostringstream out;
    n.print(out, "", pugi::format_raw);
    return QString::fromStdString(out.str());
}

pugi::xml_node ParseInto(pugi::xml_document &doc, const char *text)
{
    // The returned node lives inside doc, so the caller has to keep the document for as long as
    // the node is used.
    doc.load_string(text);
    return doc.document_element();
}

TSplitEntry At(const TQivJob &job, int stop, int line, int slot)
{
    // A driver's entry is spread over three parallel arrays; slot is the same index that finds his
    // number in multiDrno.
    const TService &s = *job.Stops[size_t(stop)]->SServices[size_t(line)];
    return TSplitEntry{s.perc[size_t(slot)], s.kind[size_t(slot)], s.fixed[size_t(slot)]};
}

} // namespace

TEST(SplitEntries, TypedTextsReadAndPrintAsTheTableSays)
{
    // Percentages lose their fraction (50.7 gives 50) while money keeps it. Of several signed
    // parts the last one counts, so 50-10+5 ends with +5. A sign after a money amount leaves the
    // amount at 0, as in $10+5, and a number too large to hold also reads as 0.
    const ParseCase cases[] = {
        {"50", 50, '%', 0, "50%"},
        {"50.7%", 50, '%', 0, "50%"},
        {"abc", 0, '%', 0, "0%"},
        {"50+10", 50, '%', 10, "50%+10.00"},
        {"50-10", 50, '%', -10, "50%-10.00"},
        {"50-10+5", 50, '%', 5, "50%+5.00"},
        {"0-7.5", 0, '%', -7.5f, "0%-7.50"},
        {"$20", 20, '$', 0, "$20.00"},
        {"$10+5", 0, '$', 5, "$0.00+5.00"},
        {"  50  ", 50, '%', 0, "50%"},
        {"$1234.5", 1234.5f, '$', 0, "$1234.50"},
        {"$-5", 0, '$', -5, "$0.00-5.00"},
        {"99999999999", 0, '%', 0, "0%"},
    };
    for (const auto &c : cases) {
        // A variable of its own, because parseField rewrites the text it is given into the printed
        // form.
        QString text = QString::fromLatin1(c.typed);
        const TSplitEntry e = parseField(text);
        EXPECT_FLOAT_EQ(e.perc, c.amount) << c.typed;
        EXPECT_EQ(e.kind, QLatin1Char(c.kind)) << c.typed;
        EXPECT_FLOAT_EQ(e.fixed, c.fixed) << c.typed;
        EXPECT_EQ(text, QString::fromLatin1(c.printed)) << c.typed;
    }
    // Blanks only: the empty entry, the text left as typed.
    QString blanks = QStringLiteral("   ");
    const TSplitEntry empty = parseField(blanks);
    EXPECT_EQ(empty.kind, QLatin1Char(' '));
    EXPECT_EQ(blanks, QStringLiteral("   "));
}

TEST(SplitEntries, PrintThenParseGivesTheValuesBackInAGermanLocale)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Qt's default locale and the C library's are separate settings. Both go to German, so a
    // decimal comma would show up whichever of them a conversion used.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // Whole amounts only, since a percentage loses its fraction when read and could not come back
    // equal.
    for (float amount : {0.0f, 12.0f, 50.0f, 100.0f})
        for (float fixed : {-12.5f, 0.0f, 3.25f})
            for (char kind : {'%', '$'}) {
                // A money amount carries no fixed part that reads back.
                if (kind == '$' && fixed != 0)
                    continue;
                const TSplitEntry e{amount, QLatin1Char(kind), fixed};
                const QString printed = PrintField(e);
                EXPECT_FALSE(printed.contains(QLatin1Char(','))) << printed.toStdString();
                EXPECT_EQ(parseField(printed), e) << printed.toStdString();
            }
    // Both settings hold for the whole process and must be put back for the tests that follow.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(before);
}

TEST(SplitEntries, RecordedSplitIsReadPerLegAndSlot)
{
    // read tells whether the reply holds a leg that fits the job. An empty leg counts, and LEG in
    // capitals is accepted. Numbers 9 and -1 lie outside the two stops and count for nothing, and
    // an ERROR status rejects the reply even with a fitting leg.
    struct Case {
        const char *what;
        const char *reply;
        bool read;
    } cases[] = {
        {"none", "<qiv/>", false},
        {"error", "<qiv><advancedsplit command=\"loadadvancedsplit\" STATUS=\"ERROR\"><leg legno=\"1\"/>"
                  "</advancedsplit></qiv>", false},
        {"no legs", "<qiv><advancedsplit command=\"loadadvancedsplit\" STATUS=\"success\"/></qiv>", false},
        {"empty leg", "<qiv><advancedsplit command=\"loadadvancedsplit\" STATUS=\"SUCCESS\"><LEG legno=\"1\"/>"
                      "</advancedsplit></qiv>", true},
        {"bad legno", "<qiv><advancedsplit command=\"loadadvancedsplit\" STATUS=\"SUCCESS\"><leg legno=\"9\"/>"
                      "<leg legno=\"-1\"/></advancedsplit></qiv>", false},
    };
    for (const auto &c : cases) {
        // A new job for each case, because reading a reply writes into the job.
        auto job = MakeJob({0, 2});
        pugi::xml_document doc;
        EXPECT_EQ(ReadSplitReply(*job, ParseInto(doc, c.reply)), c.read) << c.what;
    }

    // Entries by seq; seq outside 0..50 skipped; every line of a long stop read.
    auto job = MakeJob({0, 7});
    pugi::xml_document doc;
    // The element name under a leg does not matter: the one called x is read like the others.
    // serv9 points past the seven lines and is ignored.
    ASSERT_TRUE(ReadSplitReply(*job, ParseInto(doc,
        "<qiv><advancedsplit command=\"loadadvancedsplit\" STATUS=\"SUCCESS\"><leg legno=\"1\">"
        "<driver driver=\"12\" seq=\"0\" serv0=\"60%\" serv6=\"$7.00\"/>"
        "<x driver=\"15\" seq=\"1\" serv0=\"40%+2.00\" serv9=\"10%\"/>"
        "<driver driver=\"21\" seq=\"51\" serv0=\"5%\"/><driver driver=\"22\" seq=\"-1\" serv0=\"5%\"/>"
        "</leg></advancedsplit></qiv>")));
    EXPECT_EQ(job->multiDrno[0], 12);
    EXPECT_EQ(job->multiDrno[1], 15);
    // Slot 2 still empty shows that the drivers with seq 51 and -1 were dropped and not moved to
    // the next free place.
    EXPECT_EQ(job->multiDrno[2], 0);
    EXPECT_EQ(At(*job, 1, 0, 0), (TSplitEntry{60, QLatin1Char('%'), 0}));
    EXPECT_EQ(At(*job, 1, 6, 0), (TSplitEntry{7, QLatin1Char('$'), 0}));
    EXPECT_EQ(At(*job, 1, 0, 1), (TSplitEntry{40, QLatin1Char('%'), 2}));

    // Nothing read: the job's driver at 100% of every line.
    auto fresh = MakeJob({1, 2});
    ApplyDefaultSplit(*fresh);
    EXPECT_EQ(fresh->multiDrno[0], 12);
    EXPECT_EQ(At(*fresh, 0, 0, 0), (TSplitEntry{100, QLatin1Char('%'), 0}));
    EXPECT_EQ(At(*fresh, 1, 1, 0), (TSplitEntry{100, QLatin1Char('%'), 0}));
}

TEST(SplitEntries, JoiningDriversShareByTheSitesDefaultAndHalving)
{
    // first is the share left to the job's driver; the joining driver gets the rest. 0 acts like 1
    // (half each), and a value outside 0 to 5 leaves the first driver with 100.
    const struct {
        int pref;
        float first;
    } prefs[] = {{0, 50}, {1, 50}, {2, 30}, {3, 70}, {4, 20}, {5, 80}, {9, 100}, {-1, 100}};
    for (const auto &p : prefs) {
        auto job = MakeJob({1, 1});
        ApplyDefaultSplit(*job);
        // The result is the slot taken, counted from 0.
        EXPECT_EQ(PlaceNewDriver(*job, 34, p.pref), 1);
        EXPECT_EQ(job->multiDrno[1], 34);
        EXPECT_FLOAT_EQ(At(*job, 1, 0, 0).perc, p.first) << p.pref;
        EXPECT_FLOAT_EQ(At(*job, 1, 0, 1).perc, 100 - p.first) << p.pref;
    }
    // Third and fourth drivers halve the last share: 50/25/25, then 50/25/12/12.
    auto job = MakeJob({1, 1});
    ApplyDefaultSplit(*job);
    PlaceNewDriver(*job, 34, 1);
    EXPECT_EQ(PlaceNewDriver(*job, 35, 1), 2);
    EXPECT_FLOAT_EQ(At(*job, 1, 0, 1).perc, 25);
    EXPECT_FLOAT_EQ(At(*job, 1, 0, 2).perc, 25);
    EXPECT_EQ(PlaceNewDriver(*job, 36, 1), 3);
    // Half of 25 is 12.5, and both drivers get the whole part. The lost fractions are why the
    // total below is 50 + 25 + 12 + 12 = 99.
    EXPECT_FLOAT_EQ(At(*job, 1, 0, 2).perc, 12);
    EXPECT_FLOAT_EQ(At(*job, 1, 0, 3).perc, 12);
    QStringList row{PrintField(At(*job, 1, 0, 0)), PrintField(At(*job, 1, 0, 1)), PrintField(At(*job, 1, 0, 2)),
                    PrintField(At(*job, 1, 0, 3))};
    EXPECT_EQ(TotalText(row, false), QStringLiteral("99%"));
    // A driver already in the split keeps his slot and nobody's share changes.
    EXPECT_EQ(PlaceNewDriver(*job, 35, 1), 2);
    // The next slot is still free, so the driver was not entered a second time.
    EXPECT_EQ(job->multiDrno[4], 0);
    EXPECT_FLOAT_EQ(At(*job, 1, 0, 2).perc, 12);
    // The first driver of a job without one takes slot 0 at 100%.
    auto none = MakeJob({1, 1}, 0);
    ApplyDefaultSplit(*none);
    EXPECT_EQ(PlaceNewDriver(*none, 34, 1), 0);
    EXPECT_FLOAT_EQ(At(*none, 1, 0, 0).perc, 100);
}

TEST(SplitEntries, BikeRidersOfTheBorvelSiteTakeTheBikeRate)
{
    const QString client = ClientCode;
    // Mixed case on purpose: the site has to be recognised whatever the capitals.
    ClientCode = QStringLiteral("BorVel");
    pugi::xml_document rates;
    // Rates come in hundredths, so 650 is 6.50 for STD; a code without a rate of its own takes the
    // default of 4.00.
    LoadBikeRates(ParseInto(rates, "<borvelbikes default=\"400\"><service code=\"STD\" value=\"650\"/></borvelbikes>"));
    // The range takes in both ends, 500 and 515.
    EXPECT_TRUE(IsBorvelBikeRider(500));
    EXPECT_TRUE(IsBorvelBikeRider(515));
    EXPECT_FALSE(IsBorvelBikeRider(516));
    EXPECT_FALSE(IsBorvelBikeRider(499));

    // Bike rider 507 joins driver 12's unsplit job: 12 keeps 100% and gets the
    // rate on the first line of the first two stops; 507 has minus it.
    auto job = MakeJob({2, 2, 2});
    ApplyDefaultSplit(*job);
    EXPECT_EQ(PlaceNewDriver(*job, 507, 1), 1);
    for (int s = 0; s < 3; ++s)
        for (int k = 0; k < 2; ++k) {
            const float rate = k == 0 ? 6.5f : 4.0f;
            EXPECT_EQ(At(*job, s, k, 0), (TSplitEntry{100, QLatin1Char('%'), k == 0 && s < 2 ? rate : 0.0f}))
                << s << k;
            EXPECT_EQ(At(*job, s, k, 1), (TSplitEntry{0, QLatin1Char('%'), -rate})) << s << k;
        }
    // A driver joining after the bike rider: the rider's share goes to him.
    EXPECT_EQ(PlaceNewDriver(*job, 34, 1), 2);
    EXPECT_FLOAT_EQ(At(*job, 0, 0, 2).perc, 0);   // half of the rider's 0
    // The newcomer gets the same +6.50 on the first line of stop 0 that driver 12 got, and none at
    // stop 2, while the rider keeps his own -6.50.
    EXPECT_FLOAT_EQ(At(*job, 0, 0, 2).fixed, 6.5f);
    EXPECT_FLOAT_EQ(At(*job, 2, 0, 2).fixed, 0);
    EXPECT_FLOAT_EQ(At(*job, 0, 0, 1).fixed, -6.5f);

    // Without the site the same numbers are ordinary drivers.
    ClientCode = QStringLiteral("other");
    EXPECT_FALSE(IsBorvelBikeRider(507));
    // The client code and the rates are globals, so they are reset here for the other tests.
    ClientCode = client;
    BikeRates.clear();
    DefaultBikeRate = Money();
}

TEST(SplitEntries, TotalsAndTheOverHundredTest)
{
    QStringList row{QStringLiteral("50%"), QStringLiteral("30%+5.00"), QStringLiteral("$10")};
    EXPECT_EQ(TotalText(row, false), QStringLiteral("80%+5.00"));
    // TotalText also rewrites the entries it is given, as parseField does.
    EXPECT_EQ(row[2], QStringLiteral("$10.00"));
    QStringList negative{QStringLiteral("50"), QStringLiteral("50-7.5"), QStringLiteral("  ")};
    // 50 and 50-7.5 make 100%-7.50; the blank entry adds nothing.
    EXPECT_EQ(TotalText(negative, false), QStringLiteral("100%-7.50"));
    // With true as the second argument the total is empty, whatever the row holds.
    EXPECT_EQ(TotalText(row, true), QString());

    auto job = MakeJob({0, 2, 1});
    ApplyDefaultSplit(*job);
    auto stops = StopSplitsOf(*job);
    stops[1].rows[0][0] = TSplitEntry{60, QLatin1Char('%'), 0};
    stops[1].rows[0][1] = TSplitEntry{50, QLatin1Char('%'), 0};
    EXPECT_FLOAT_EQ(*OverHundred(stops, 2, -1), 110);
    // The last argument is a column to leave out, with -1 for none. Without column 1 only the 60%
    // is left, and there is nothing to report.
    EXPECT_FALSE(OverHundred(stops, 2, 1));
    EXPECT_EQ(OverHundredText(110), QStringLiteral("Split information pays the drivers more than 100% (110%)\r"
                                                   "You can't pay the drivers more than the job is worth"));
    // A later stop's offending sum replaces the earlier one.
    stops[2].rows[0][1] = TSplitEntry{20.5f, QLatin1Char('%'), 0};
    // The default 100% in column 0 of stop 2 and the added 20.5% make 120.5%.
    EXPECT_FLOAT_EQ(*OverHundred(stops, 2, -1), 120.5f);
}

TEST(SplitEntries, RecordRequestsLeaveOutTheMovedDriversColumn)
{
    auto job = MakeJob({0, 1, 1});
    ApplyDefaultSplit(*job);
    auto stops = StopSplitsOf(*job);
    stops[1].rows[0][1] = TSplitEntry{30, QLatin1Char('%'), 2.5f};
    stops[2].rows[0][1] = TSplitEntry{10, QLatin1Char('$'), 0};

    // Move Job with two columns: only the second, at seq 0.
    TSplitRecord r;
    r.book = 1030;
    r.dayNumber = 1260512;
    r.driver = 12;
    r.newdriver = 34;
    // The blanks around the name must not reach the request.
    r.optr = QStringLiteral(" sarah ");
    r.columnDrivers = {12, 34};
    r.skip = MoveJobSkippedColumn(r.columnDrivers, 12);
    EXPECT_EQ(r.skip, 0);
    pugi::xml_document doc;
    BuildSplitRecordRequest(doc.append_child("qiv"), r, stops);
    // Driver 34 keeps the values of column 1 although he is now seq 0. Stop 0 has no service lines
    // and so gets no leg.
    EXPECT_EQ(Render(doc.document_element()),
              QStringLiteral("<qiv><advancedsplit command=\"advancedsplit\" book=\"1030\" bday=\"20260512\" "
                             "driver=\"12\" newdriver=\"34\" optr=\"sarah\"><leg legno=\"1\"><driver driver=\"34\" "
                             "seq=\"0\" serv0=\"30%+2.50\"/></leg><leg legno=\"2\"><driver driver=\"34\" seq=\"0\" "
                             "serv0=\"$10.00\"/></leg></advancedsplit></qiv>"));

    // Three columns, the job's driver first, a box job: no newdriver, driver 12 left out.
    r.columnDrivers = {12, 15, 34};
    r.box = QStringLiteral("B");
    r.skip = MoveJobSkippedColumn(r.columnDrivers, 12);
    pugi::xml_document three;
    BuildSplitRecordRequest(three.append_child("qiv"), r, stops);
    const QString text = Render(three.document_element());
    EXPECT_FALSE(text.contains(QStringLiteral("newdriver")));
    // The two drivers left are numbered 0 and 1 without a gap. Nothing was entered in column 2, so
    // driver 34 is sent with 0%.
    EXPECT_TRUE(text.contains(QStringLiteral("<leg legno=\"1\"><driver driver=\"15\" seq=\"0\" serv0=\"30%+2.50\"/>"
                                             "<driver driver=\"34\" seq=\"1\" serv0=\"0%\"/></leg>")))
        << text.toStdString();
    // No column of the job's driver: the second-to-last.
    EXPECT_EQ(MoveJobSkippedColumn({15, 34, 40}, 12), 1);
    // A single column has no second-to-last, so -1 comes back and nobody is left out.
    EXPECT_EQ(MoveJobSkippedColumn({15}, 12), -1);

    // No service lines anywhere: attributes only.
    auto bare = MakeJob({0, 0});
    pugi::xml_document empty;
    BuildSplitRecordRequest(empty.append_child("qiv"), r, StopSplitsOf(*bare));
    EXPECT_FALSE(empty.document_element().first_child().first_child());
}

TEST(SplitEntries, DeletingAColumnKeepsEachDriversValuesOnEveryLeg)
{
    auto job = MakeJob({0, 1, 1, 1});
    auto stops = StopSplitsOf(*job);
    for (auto &s : stops)
        for (int i = 0; i < 3; ++i)
            s.rows[0][size_t(i)] = TSplitEntry{float(10 * (i + 1)), QLatin1Char('%'), 0};
    for (auto &s : stops)
        s.RemovePosition(1);
    // Starts at 1 because stop 0 was made without service lines.
    for (size_t s = 1; s < stops.size(); ++s) {
        EXPECT_FLOAT_EQ(stops[s].rows[0][0].perc, 10);
        EXPECT_FLOAT_EQ(stops[s].rows[0][1].perc, 30);
        EXPECT_FLOAT_EQ(stops[s].rows[0][2].perc, 0);
    }
}
