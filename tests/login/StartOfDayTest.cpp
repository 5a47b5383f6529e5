// The start-of-day loading run by the log-in window's OK close, against the
// test server: the order of the requests, the roster failure, and what the
// companies, service areas, suburbs and configuration values leave behind.
#include "DemoLogin.h"
#include "QStringPrint.h"
#include "TestServer.h"

#include "core/Globals.h"
#include "core/LoginValues.h"
#include "core/Suburbs.h"
#include "core/TFQivP.h"
#include "model/TDriverListHandler.h"
#include "platform/MessageDialog.h"
#include "screens/login/TFLogin.h"
#include "shell/StartOfDay.h"

#include <QComboBox>
#include <QProcess>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Each test starts from the demo configuration, companies and service areas
// and puts back whatever it changed on the server.
class StartOfDayTest : public ServerTest
{
protected:
    // The base set-up must run first because it provides `server`. If it fails fatally, the
    // wrapper leaves this function before any line below uses it.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ServerTest::SetUp());
        registry = std::make_unique<TempRegistry>();
        link = std::make_unique<TFQivP>();
        serviceLink = std::make_unique<TFQivP>();
        // The globals are plain pointers into objects this fixture owns, so they are valid from
        // here until TearDown clears them.
        FQivP = link.get();
        FQivPService = serviceLink.get();
        // Takes a full copy of the four tables before the test body runs. `SELECT *` keeps the
        // column order, which the restoring INSERT relies on because it names no columns.
        for (const char *table : {"config", "companies", "servareas", "suburbs"})
            saved[table] = server->query(QStringLiteral("SELECT * FROM %1").arg(table));
    }
    void TearDown() override
    {
        // Restores table by table: empty it, then insert the saved rows. A table that had no rows
        // still has an entry here, so rows added by the test are removed from it too.
        for (auto it = saved.begin(); it != saved.end(); ++it) {
            server->query(QStringLiteral("DELETE FROM %1").arg(it->first));
            for (const QStringList &row : it->second) {
                // Values go back as quoted literals, numbers included, with inner quotes doubled:
                // O'Hara becomes 'O''Hara'.
                QStringList quoted;
                for (const QString &v : row)
                    quoted << "'" + QString(v).replace("'", "''") + "'";
                // Passing both texts to one arg() call fills them in a single pass, so a "%1"
                // inside the row data stays as it is.
                server->query(QStringLiteral("INSERT INTO %1 VALUES(%2)").arg(it->first, quoted.join(',')));
            }
        }
        // The globals are cleared before the links are destroyed, so they never point at a dead
        // object.
        FQivP = nullptr;
        FQivPService = nullptr;
        serviceLink.reset();
        link.reset();
        registry.reset();
    }
    // Replaces the value the demo has for this major/minor pair, or adds one. Call it before
    // LogIn(), since the values are read during the loading; TearDown puts the table back.
    static void Config(const QString &major, const QString &minor, const QString &value)
    {
        server->query(QStringLiteral("INSERT OR REPLACE INTO config(major, minor, result) VALUES('%1','%2','%3')")
                          .arg(major, minor, value));
    }
    // Logs sarah in; the loading must succeed.
    void LogIn()
    {
        QString error;
        // A failed ASSERT leaves just this helper, so callers wrap LogIn() in
        // ASSERT_NO_FATAL_FAILURE to stop as well. `status` receives the status text that a test
        // can check afterwards.
        ASSERT_TRUE(LogInDemoDespatcher(*server, QStringLiteral("sarah"), QStringLiteral("sarah"), &error, &status))
            << error.toStdString();
    }
    // (major, minor) of every getconfig sent, in order.
    static QStringList ConfigRequests()
    {
        QStringList out;
        // Takes the logged requests of the one module and reads the pair from the getconfig
        // element under the root. A request without that element would give "/", which shows up as
        // a mismatch instead of being dropped.
        for (const auto &r : server->requests(QStringLiteral("qivpconfig"))) {
            pugi::xml_document doc;
            doc.load_string(r.text.toUtf8().constData());
            const pugi::xml_node g = doc.document_element().child("getconfig");
            out << QString::fromUtf8(g.attribute("major").value()) + "/" + g.attribute("minor").value();
        }
        return out;
    }

    std::unique_ptr<TempRegistry> registry;
    std::unique_ptr<TFQivP> link;
    std::unique_ptr<TFQivP> serviceLink;
    // Table name to its rows as they were before the test, filled by SetUp and written back by
    // TearDown.
    std::map<QString, QList<QStringList>> saved;
    QString status;
};

TEST_F(StartOfDayTest, DemoSiteLoadsInOrder)
{
    // Must exist before the log-in starts, so that a message shown during the loading is collected
    // in texts() for the check below.
    ScriptedMessageAnswerer answers;
    ASSERT_NO_FATAL_FAILURE(LogIn());
    EXPECT_TRUE(answers.texts().isEmpty());

    QStringList modules;
    for (const auto &r : server->requests())
        modules << r.module;
    ASSERT_GE(modules.size(), 6);
    // Just the first six requests are fixed by position. Later ones are checked relative to each
    // other, so the number of roster pages in between does not matter.
    EXPECT_EQ(modules.mid(0, 6), (QStringList{"qivpsecurity", "authenticate", "despatch", "qivpsmallfiles",
                                              "qivpsmallfiles", "GetSuburbList"}));
    const auto suburbRequests = server->requests(QStringLiteral("GetSuburbList"));
    // One request for each of the two demo companies. This has to be an ASSERT because the lines
    // below index both entries.
    ASSERT_EQ(suburbRequests.size(), 2);
    EXPECT_TRUE(suburbRequests[0].text.startsWith(QLatin1String("<suburb ")));
    EXPECT_TRUE(suburbRequests[0].text.contains(QLatin1String("company=\"0\"")));
    EXPECT_TRUE(suburbRequests[1].text.contains(QLatin1String("company=\"1\"")));
    EXPECT_EQ(ConfigRequests(),
              (QStringList{"despatch/advancedsplit", "specific/usa", "booker/dontcountservices",
                           "booker/countcompany", "drivermaint/datatermlabel", "booking/followons_generated",
                           "booking/includelevy", "booking/colouredzones", "booking/colouredzonesred",
                           "first/bookno"}));
    // The configuration values come together after every loader (the roster
    // last among them); the job-count settings end the loading.
    const qsizetype firstConfig = modules.indexOf(QStringLiteral("qivpconfig"));
    // indexOf gives -1 when nothing matches, and the position checks below would then mean
    // nothing, so the test stops here.
    ASSERT_GT(firstConfig, 0);
    // Ten modules in a row, matching the ten pairs listed above: no other request comes between
    // the configuration values.
    EXPECT_EQ(modules.mid(firstConfig, 10), QStringList(10, "qivpconfig"));
    EXPECT_LT(modules.lastIndexOf(QStringLiteral("qivpisam")), firstConfig);
    EXPECT_EQ(modules.last(), QStringLiteral("qivpsmallfiles"));
    // The demo site uses the distance grid: its text replaces the dots.
    EXPECT_EQ(status, QStringLiteral("Loading Distances ....."));

    EXPECT_EQ(CompanyCount, 2);
    EXPECT_EQ(CompanyCodes[1], QStringLiteral("DFRT"));
    EXPECT_EQ(CompanyNames[0], QStringLiteral("Demo Couriers"));
    EXPECT_EQ(ServiceAreaNames[4], QStringLiteral("Airport"));
    EXPECT_GE(MaxServiceArea, 4);
    EXPECT_EQ(CompanySuburbs[0].size(), 48);
    EXPECT_EQ(CompanySuburbs[1].size(), 38);
    // Compares addresses, not contents: the lookup by code and the company's list do not hand out
    // the same suburb object.
    EXPECT_NE(GetSuburb(1, CompanySuburbs[1].first()->code), CompanySuburbs[1].first());  // separate objects
    EXPECT_EQ(FirstBookNo, 100001);
    EXPECT_EQ(CountCompanyCount, 2);
    EXPECT_EQ(CountCompanyIndexes[1], 1);
    EXPECT_EQ(NotCountedServiceList, QStringList{"RET"});
    EXPECT_TRUE(ColouredZones[3]);
    EXPECT_TRUE(ColouredZonesRed[7]);
    EXPECT_FALSE(UsaSettings);
    // With UsaSettings false the day comes before the month; the UsaInCapitals case below covers
    // the other order.
    EXPECT_EQ(ShortDateFormat, QStringLiteral("dd/mm/yy"));
    EXPECT_EQ(LongDateFormat, QStringLiteral("dd mmmm yyyy"));
    EXPECT_TRUE(FollowOnsGenerated);
    EXPECT_EQ(DataTermLabel, QStringLiteral("Data Terminal"));
}

TEST_F(StartOfDayTest, RosterFailureEndsTheLogInAndNothingAfterItRuns)
{
    ScriptedMessageAnswerer answers;
    // The roster is the driver file read through the keyed-file module: its
    // first page gets no answer.
    ASSERT_TRUE(server->control(R"(<close when="before" module="qivpisam"/>)"));
    QString error;
    EXPECT_FALSE(LogInDemoDespatcher(*server, QStringLiteral("sarah"), QStringLiteral("sarah"), &error));
    EXPECT_EQ(answers.texts(), QStringList{"Failed to load driver information from Qiv"});
    // The configuration values are requested after the roster, so an empty list here shows that
    // the loading stopped at the failure.
    EXPECT_TRUE(server->requests(QStringLiteral("qivpconfig")).isEmpty());
}

struct ConfigCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits or
    // underscores, as GoogleTest requires.
    const char *name;
    // Triples of major, minor and value, passed to Config() in this order before the log-in.
    QList<std::array<const char *, 3>> values;
    // Runs after a successful log-in. It captures nothing because the derived values are globals.
    std::function<void()> check;
};

// Inherits the save and restore of the tables, so a value written for one case does not reach the
// next.
class ConfigValueTest : public StartOfDayTest, public ::testing::WithParamInterface<ConfigCase>
{
};

TEST_P(ConfigValueTest, Derived)
{
    for (const auto &v : GetParam().values)
        Config(v[0], v[1], v[2]);
    ScriptedMessageAnswerer answers;
    ASSERT_NO_FATAL_FAILURE(LogIn());
    GetParam().check();
}

// Booking numbers: 1500 and "x" both give 2000, while 4000 is kept. Empty values differ by
// setting: an empty countcompany gives no entries, but an empty dontcountservices gives a list
// with one empty string.
INSTANTIATE_TEST_SUITE_P(
    Loading, ConfigValueTest,
    ::testing::Values(
        ConfigCase{"BookNoBelowLimit", {{"first", "bookno", "1500"}}, [] { EXPECT_EQ(FirstBookNo, 2000); }},
        ConfigCase{"BookNoNotANumber", {{"first", "bookno", "x"}}, [] { EXPECT_EQ(FirstBookNo, 2000); }},
        ConfigCase{"BookNo4000", {{"first", "bookno", "4000"}}, [] { EXPECT_EQ(FirstBookNo, 4000); }},
        ConfigCase{"ColouredZones",
                   {{"booking", "colouredzones", "3, 17 x 12000"}, {"booking", "colouredzonesred", "\"5\",9999"}},
                   [] {
                       // From "3, 17 x 12000" the flags 3 and 17 are set; "x" and the out-of-range
                       // 12000 set nothing. In the second list the quotes around 5 are dropped and
                       // 9999 is still in range. The counts rule out stray flags.
                       EXPECT_EQ(ColouredZones.count(), 2u);
                       EXPECT_TRUE(ColouredZones[3] && ColouredZones[17]);
                       EXPECT_EQ(ColouredZonesRed.count(), 2u);
                       EXPECT_TRUE(ColouredZonesRed[5] && ColouredZonesRed[9999]);
                   }},
        ConfigCase{"UsaInCapitals", {{"specific", "usa", "TRUE"}},
                   [] {
                       // "TRUE" is accepted in capitals, and the one setting switches both date
                       // formats to month first.
                       EXPECT_TRUE(UsaSettings);
                       EXPECT_EQ(ShortDateFormat, QStringLiteral("mm/dd/yy"));
                       EXPECT_EQ(LongDateFormat, QStringLiteral("mmmm dd yyyy"));
                   }},
        ConfigCase{"CountCompanyKnownAndUnknown", {{"booker", "countcompany", "DFRT,NOPE"}},
                   [] {
                       // DFRT is company 1, so its entry is 1. The unknown NOPE still takes a
                       // place in the count, with index 0, which is also the index of the first
                       // company.
                       EXPECT_EQ(CountCompanyCount, 2);
                       EXPECT_EQ(CountCompanyIndexes[0], 1);
                       EXPECT_EQ(CountCompanyIndexes[1], 0);
                   }},
        ConfigCase{"CountCompanyEmpty", {{"booker", "countcompany", ""}}, [] { EXPECT_EQ(CountCompanyCount, 0); }},
        ConfigCase{"EmptyDontCountServices", {{"booker", "dontcountservices", ""}},
                   [] { EXPECT_EQ(NotCountedServiceList, QStringList{QString()}); }},
        ConfigCase{"DontCountServicesKeepBlanks", {{"booker", "dontcountservices", "RET, CAN,"}},
                   [] { EXPECT_EQ(NotCountedServiceList, (QStringList{"RET", " CAN", ""})); }}),
    [](const ::testing::TestParamInfo<ConfigCase> &info) { return std::string(info.param.name); });

// Company 0's suburbs are requested even when the company table is empty, and there is no second
// request because no other company exists.
TEST_F(StartOfDayTest, NoCompaniesStillLoadsCompanyZerosSuburbs)
{
    server->query(QStringLiteral("DELETE FROM companies"));
    ScriptedMessageAnswerer answers;
    ASSERT_NO_FATAL_FAILURE(LogIn());
    EXPECT_EQ(CompanyCount, 0);
    const auto suburbRequests = server->requests(QStringLiteral("GetSuburbList"));
    ASSERT_EQ(suburbRequests.size(), 1);
    EXPECT_TRUE(suburbRequests[0].text.contains(QLatin1String("company=\"0\"")));
    EXPECT_EQ(CompanySuburbs[0].size(), 48);
}

// Ids 16 and -1 leave the company count at 2. Service area 7 is taken and 101 is not, so the
// maximum is 7. The suburb named with three blanks is missing from both the list and the lookup by
// code.
TEST_F(StartOfDayTest, BlankNamesAndIdsOutsideTheTablesAreSkipped)
{
    server->query(QStringLiteral("INSERT INTO companies(id, code, name) VALUES(16, 'BIG', 'Too big'),"
                                 " (-1, 'NEG', 'Negative')"));
    server->query(QStringLiteral("INSERT INTO servareas(id, name) VALUES(101, 'Beyond'), (7, 'Seven')"));
    server->query(QStringLiteral("INSERT INTO suburbs(company, code, uses, name, abbrev, postcode, zone, siteid,"
                                 " lat, long) VALUES(0, 900, 0, '   ', 'BLK', 3000, 1, 0, 0, 0)"));
    ScriptedMessageAnswerer answers;
    ASSERT_NO_FATAL_FAILURE(LogIn());
    EXPECT_EQ(CompanyCount, 2);
    EXPECT_EQ(MaxServiceArea, 7);
    EXPECT_EQ(ServiceAreaNames[7], QStringLiteral("Seven"));
    EXPECT_EQ(CompanySuburbs[0].size(), 48);
    EXPECT_EQ(GetSuburb(0, 900), nullptr);
}

// The plain-text reply meets the first suburb request, company 0's, whose list stays empty.
// Company 1 then loads its 38 suburbs and the log-in succeeds, unlike after a roster failure.
TEST_F(StartOfDayTest, SuburbReplyWithoutRootShowsItAndGoesOn)
{
    ASSERT_TRUE(server->control(R"(<nonxml module="GetSuburbList" body="no suburbs"/>)"));
    ScriptedMessageAnswerer answers;
    ASSERT_NO_FATAL_FAILURE(LogIn());
    EXPECT_EQ(answers.texts(), QStringList{"Unknown message [no suburbs]"});
    EXPECT_TRUE(CompanySuburbs[0].isEmpty());
    EXPECT_EQ(CompanySuburbs[1].size(), 38);
}

// The demo served with a configuration string of its own ("--config", as a
// site that runs advanced splits is configured): sarah's log-in over
// loopback takes it; without it the demo's own value holds; a string not of
// the form major.minor=value stops the server before it listens.
TEST(DemoSiteConfiguration, AServedConfigurationStringReachesTheLogIn)
{
    // The third case repeats the second in other capitals, so neither the key nor the value may
    // depend on case.
    struct Case
    {
        QStringList arguments;
        bool advancedSplit;
    } cases[] = {
        {{}, false},
        {{QStringLiteral("--config"), QStringLiteral("despatch.advancedsplit=true")}, true},
        {{QStringLiteral("--config"), QStringLiteral("DESPATCH.AdvancedSplit=TRUE")}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        QProcess server;
        // Port 0 lets the system pick free ports; waitForReady fills `ports` with the real ones,
        // which the company entry below needs.
        server.start(DefaultTestServerProgram(), c.arguments + QStringList{"--request-port", "0", "--list-port", "0",
                                                                          "--web-port", "0"});
        ASSERT_TRUE(server.waitForStarted(10000));
        TestServer::ReadyPorts ports;
        QByteArray ready;
        ASSERT_TRUE(TestServer::waitForReady(server, ports, &ready))
            << ready.toStdString() << server.readAllStandardError().toStdString();

        TempRegistry registry;
        TFQivP link, serviceLink;
        FQivP = &link;
        FQivPService = &serviceLink;
        // Starts at the opposite of the expected value, so the check after the log-in can pass
        // only if the loading wrote it. The first case expects false and therefore starts from
        // true.
        AdvancedSplit = !c.advancedSplit;
        {
            // The window has a block of its own so that it is destroyed while the global links
            // still point at live objects.
            TFLogin window;
            tcompany company;
            company.name = QStringLiteral("Demo Couriers");
            company.ip = QStringLiteral("127.0.0.1");
            company.qivp = ports.request;
            company.fipm = ports.list;
            // The company list and the combo box are filled by hand with the same single entry.
            // The first item added to an empty combo box becomes the current one.
            window.companies = {company};
            window.CompanyName->clear();
            window.CompanyName->addItem(company.name);
            RegistrySuffix.clear();
            window.uname = QStringLiteral("sarah");
            window.passwd = QStringLiteral("sarah");
            QString message;
            ScriptedMessageAnswerer answers;
            EXPECT_TRUE(window.AttemptLogin(message)) << message.toStdString();
            // Set before done(), because that close is what runs the start-of-day loading.
            OperatorName = QStringLiteral("sarah");
            window.done(QDialog::Accepted);
            EXPECT_EQ(window.result(), QDialog::Accepted);
            EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join('|').toStdString();
        }
        EXPECT_EQ(AdvancedSplit, c.advancedSplit);
        // The links are locals of this pass, so the globals must be cleared before it ends.
        FQivP = nullptr;
        FQivPService = nullptr;
        server.terminate();
        server.waitForFinished(5000);
    }
    // The last case leaves this global true; it is put back for tests that run later in the same
    // process.
    AdvancedSplit = false;

    QProcess refused;
    refused.start(DefaultTestServerProgram(), {"--config", "advancedsplit=true", "--request-port", "0",
                                               "--list-port", "0", "--web-port", "0"});
    // "advancedsplit=true" has no major part. The process must end by itself within ten seconds; a
    // server that went on to listen would fail here.
    ASSERT_TRUE(refused.waitForFinished(10000));
    EXPECT_EQ(refused.exitCode(), 2);
    EXPECT_TRUE(refused.readAllStandardError().contains("--config wants major.minor=value"));
    EXPECT_TRUE(refused.readAllStandardOutput().isEmpty());
}

TEST(LoginValuesTest, CommaFieldsAndZoneLists)
{
    // Empty text gives one empty field, not an empty list. Blanks after a comma are kept, and a
    // trailing comma adds an empty last field.
    EXPECT_EQ(CommaFields(QString()), QStringList{QString()});
    EXPECT_EQ(CommaFields(QStringLiteral("a, b,")), (QStringList{"a", " b", ""}));
    std::bitset<ZoneFlagCount> flags;
    // Just 4 and 0 set flags. The quoted "1 2" sets neither 1 nor 2, the empty field is passed
    // over, the signed -3 and +5 are not taken, and 10000 is one past the highest zone, 9999.
    SetZoneFlags(QStringLiteral("\"1 2\", 4,,-3 +5 10000 0"), flags);
    EXPECT_EQ(flags.count(), 2u);
    EXPECT_TRUE(flags[4] && flags[0]);
}

} // namespace

namespace {

// The shared fixture of later tests: sarah logged in on the demo site with the
// day loaded, without typing.
class FixtureTest : public LoggedInServerTest
{
};

TEST_F(FixtureTest, LogsADemoDespatcherInAndLoadsTheDay)
{
    EXPECT_EQ(OperatorName, QStringLiteral("sarah"));
    EXPECT_EQ(UserProfile, QStringLiteral("Despatcher"));
    // Both links must carry an authid after the log-in, not just the main one.
    EXPECT_FALSE(FQivP->authid.isEmpty());
    EXPECT_FALSE(FQivPService->authid.isEmpty());
    EXPECT_EQ(CompanyCount, 2);
    EXPECT_FALSE(CompanySuburbs[0].isEmpty());
    // An ASSERT, because the next line reads through the handler.
    ASSERT_TRUE(DriverListHandler);
    EXPECT_GT(DriverListHandler->driverList.size(), 0u);
    EXPECT_TRUE(server->requests().isEmpty());  // the log is empty for the test
}

} // namespace
