// The route-planner import: statements, connection strings, date-times,
// order references, delivery windows, the break rules of the tour-stop
// statement on an SQLite transfer file, and the tour selection dialog.
#include "PtvTransferTables.h"
#include "core/DateHelpers.h"
#include "screens/manifest/PTVImport.h"
#include "screens/manifest/TFManifestBuilderPTVImport.h"
#include "screens/manifest/TransferDatabase.h"
#include "Readability.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Adjacent literals join into one text, so the double spaces after "from" and "JOIN" belong to the
// comparison. Any change of spacing in a statement has to be repeated here.
TEST(PtvStatementsTest, TextsAreSentCharacterForCharacter)
{
    EXPECT_EQ(PtvStatements::ExportHeaders(),
              "Select EXPH_REFERENCE, EXPH_PROCESS_CODE, EXPH_ACTION_CODE, ETRE_EXTID1 from  dbo.EXPH_EXPORT_HEADER "
              "LEFT JOIN  dbo.ETRE_TOUR_RESOURCE ON ETRE_EXPH_REFERENCE = EXPH_REFERENCE where EXPH_PROCESS_CODE='20' "
              "and EXPH_ACTION_CODE = 'NEW'");
    EXPECT_EQ(PtvStatements::TourHeader("X1"), "Select * from dbo.ETPT_TOUR_HEADER where ETPT_EXPH_REFERENCE = 'X1'");
    EXPECT_EQ(PtvStatements::MarkTakenOver("X1"),
              "Update dbo.EXPH_EXPORT_HEADER set EXPH_PROCESS_CODE='50', EXPH_PROCESS_TIME=GETDATE() where "
              "EXPH_REFERENCE = 'X1'");
    // A quote in a reference cannot end the literal.
    EXPECT_EQ(PtvStatements::TourHeader("O'K"), "Select * from dbo.ETPT_TOUR_HEADER where ETPT_EXPH_REFERENCE = 'O''K'");

    const QStringList lines = PtvStatements::TourStops("T9").split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 19);
    EXPECT_EQ(lines[6], lines[11]);
    EXPECT_TRUE(lines[9].endsWith(QLatin1String("=1 and ")));
    EXPECT_EQ(lines[17], "and ETPS_TOURPOINT_SEQUENCE = ETPA_ETPS_TOURPOINT_SEQUENCE where "
                         "ETPA_LOCATION_FUNCTION='CUSTOMER' and ETPA_ETPS_EXPH_REFERENCE IN(('T9'))");
    EXPECT_EQ(lines[18], "ORDER BY ETPS_EXPH_REFERENCE, ETPS_TOURPOINT_SEQUENCE");
    // The 465 minutes are 7 h 45 min: for a 06:00 start they give 13:45, the later of the two
    // times expected in the break test. Replacing the "T" and keeping 16 characters leaves
    // "2026-12-13 06:00".
    EXPECT_EQ(lines[13], "dateadd(minute,465,left(Replace(ETPT_START_DATETIME,'T',' '),16) ),null)))as latest_break_time");
}

TEST(PtvConnectionTest, OdbcConnectionStrings)
{
    struct Case { const char *server, *password, *expected; };
    // A port after a comma becomes its own PORT entry. A password holding ";" or "}" is wrapped in
    // braces with each "}" doubled, so a;b}c is sent as {a;b}}c} and does not end the PWD entry
    // early.
    const Case cases[] = {
        {"sql1", "pw", "DRIVER={FreeTDS};SERVER=sql1;DATABASE=db;UID=u;PWD=pw;TDS_Version=7.4"},
        {"sql1,1433", "pw", "DRIVER={FreeTDS};SERVER=sql1;PORT=1433;DATABASE=db;UID=u;PWD=pw;TDS_Version=7.4"},
        {"sql1", "a;b}c", "DRIVER={FreeTDS};SERVER=sql1;DATABASE=db;UID=u;PWD={a;b}}c};TDS_Version=7.4"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OdbcConnectionString(c.server, "u", c.password, "db"), QString::fromLatin1(c.expected)) << c.server;
}

TEST(PtvConnectionTest, RefusedConnectionsFail)
{
    TransferDatabase db;
    // A closed loopback port (or no ODBC driver here at all), and a missing transfer file.
    EXPECT_FALSE(db.Open("127.0.0.1,1", "u", "p", "db"));
    // The "sqlite:" prefix selects a file instead of a server. The directory is missing too,
    // because SQLite by default creates a missing file where it can and the open would then
    // succeed. This second attempt runs on the object whose first Open failed.
    EXPECT_FALSE(db.Open("sqlite:/nonexistent/transfer.sqlite", "", "", ""));
}

TEST(PtvDateTimeTest, ReadsDateAndTime)
{
    TDateTime t = 0;
    ASSERT_TRUE(ParsePTVDateTime("2026-12-13T07:40:05", &t));
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", t), "2026-12-13 07:40:05");
    ASSERT_TRUE(ParsePTVDateTime("2026-12-13 07:40:05.000", &t));
    // These are an empty text, month 13, a date without a time, hour 25, and letters with the
    // separators in the right places. The last one shows that matching the shape is not enough.
    for (const char *bad : {"", "2026-13-01T00:00:00", "2026-12-13", "2026-12-13T25:00:00", "abcd-ef-ghTij:kl:mn"})
        EXPECT_FALSE(ParsePTVDateTime(bad, &t)) << bad;
}

TEST(PtvImportRulesTest, OrderReferences)
{
    struct Case { const char *ref; bool kept; int job, day; };
    const Case cases[] = {
        {"ORD_1520_20261213", true, 1520, 20261213},
        {"ORD_1520", false, 0, 0},          // no second "_": skipped silently
        {"ORD_ab_20261213", true, 0, 0},    // not a number: both 0
        {"ORD_1520_2026x", true, 0, 0},
        {"1520_20261213", false, 0, 0},     // the text after the first "_" has none
    };
    for (const Case &c : cases) {
        // Starting from -1 proves that a kept reference with a bad number has 0 written to both
        // outputs: "ORD_1520_2026x" loses its readable 1520 as well. For a skipped reference the
        // outputs are not checked.
        int job = -1, day = -1;
        EXPECT_EQ(ParsePtvOrderReference(c.ref, &job, &day), c.kept) << c.ref;
        if (c.kept) {
            EXPECT_EQ(job, c.job) << c.ref;
            EXPECT_EQ(day, c.day) << c.ref;
        }
    }
}

TEST(PtvImportRulesTest, DeliveryWindows)
{
    struct Case { const char *name; TPtvWindowRules rules; const char *rate; int h, m; bool window; int dws, dwf; };
    // Times are hhmm numbers. With a size in the first field, the fourth and fifth are opening and
    // closing and the sixth is the rounding in minutes. With size 0 there are two fixed windows,
    // and the sixth is the cut-off between them.
    const TPtvWindowRules size{60, 0, 0, 800, 1800, 60, "TRK,RTS"};
    const TPtvWindowRules sizeNoRound{60, 0, 0, 800, 1800, 0, ""};
    const TPtvWindowRules cut{0, 800, 1200, 1200, 1800, 1130, "trk, rts"};
    const TPtvWindowRules none{0, 0, 0, 0, 0, 60, ""};
    const TPtvWindowRules day{1440, 0, 0, 0, 2359, 0, ""};
    // In size mode 17:50 rounds down to 17:00 and gives 1700 to 1800. Unrounded, 17:30 plus 60
    // minutes would end at 18:30, so the end becomes 1800 and the start moves back to 1700. The
    // ignored services match in either case and with a space after the comma.
    const Case cases[] = {
        {"early is moved to opening", size, "STD", 7, 40, true, 800, 900},
        {"late rounds down", size, "STD", 17, 50, true, 1700, 1800},
        {"close moves back", sizeNoRound, "STD", 17, 30, true, 1700, 1800},
        {"before cut-off", cut, "STD", 11, 29, true, 800, 1200},
        {"at cut-off", cut, "STD", 11, 30, true, 1200, 1800},
        {"ignored in size mode", size, "trk", 10, 0, false, 0, 0},
        {"ignored list in lower case", cut, "RTS", 10, 0, false, 0, 0},
        {"no windows", none, "STD", 10, 0, false, 0, 0},
        {"a day is refused", day, "STD", 10, 0, false, 0, 0},
    };
    for (const Case &c : cases) {
        int dws = 0, dwf = 0;
        EXPECT_EQ(PtvDeliveryWindow(c.rules, c.rate, EncodeDateTime(2026, 12, 13, c.h, c.m), &dws, &dwf), c.window)
            << c.name;
        if (c.window) {
            EXPECT_EQ(dws, c.dws) << c.name;
            EXPECT_EQ(dwf, c.dwf) << c.name;
        }
    }
}

// A transfer file with one tour: stops at the given minutes after a 06:00
// start, each with its break period at the stop (seconds).
QString WriteTransferFile(const QString &dir, const QList<std::pair<int, int>> &stops)
{
    const QString path = dir + "/transfer.sqlite";
    {
        // The connection and the query live in this inner block because Qt wants no object using a
        // named connection left when removeDatabase is called below.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fixture");
        db.setDatabaseName(path);
        // The function returns a QString, so the ASSERT macros, which return without a value,
        // cannot be used here. A failed step is reported and the filling goes on.
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        for (const char *s : PtvTransferTables)
            EXPECT_TRUE(q.exec(s)) << s;
        for (const char *s : {
                 "insert into EXPH_EXPORT_HEADER values ('T1','20','NEW',null)",
                 "insert into ETRE_TOUR_RESOURCE values ('T1','DRV7','Driver')",
                 "insert into ETPT_TOUR_HEADER values ('T1','NORTH 1','2026-12-13T06:00:00','V1','1.0',3)"})
            EXPECT_TRUE(q.exec(s)) << s;
        int seq = 1;
        // Sequence numbers follow the order of the list and order numbers follow the sequence: the
        // stop at 344 minutes, second in the break test, is at 11:44 with reference
        // ORD_1522_20261213.
        for (const auto &[minutes, breakSeconds] : stops) {
            const QString at = QDateTime(QDate(2026, 12, 13), QTime(6, 0)).addSecs(minutes * 60).toString("yyyy-MM-dd'T'HH:mm:ss");
            // One arg() call replaces each occurrence of its marker, so the stop's time lands in
            // three columns.
            EXPECT_TRUE(q.exec(QString("insert into ETPS_TOUR_STOP values ('T1',%1,'%2','%2',%3,0,-33.8,151.2,60,1000,"
                                       "2500,'%2',300,0)")
                                   .arg(seq)
                                   .arg(at)
                                   .arg(breakSeconds)));
            EXPECT_TRUE(q.exec(QString("insert into ETPA_TOUR_ACTIONPOINT values ('T1',%1,'ORD_%2_20261213','Delivery',"
                                       "'1','2','%3','CUSTOMER')")
                                   .arg(seq)
                                   .arg(1520 + seq)
                                   .arg(at)));
            ++seq;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("fixture");
    return path;
}

TEST(PtvTransferFileTest, BreakRulesOfTheTourStopStatement)
{
    // Declared first so that it is destroyed last: the directory is removed after the database and
    // query objects that use the file in it.
    QTemporaryDir dir;
    // minutes after the start, break at stop (seconds)
    const QString path = WriteTransferFile(dir.path(), {{100, 0}, {344, 1800}, {345, 2700}, {346, 3600}, {400, 1800}});
    TransferDatabase db;
    ASSERT_TRUE(db.Open("sqlite:" + path, "", "", ""));
    QSqlQuery exports = db.Query();
    ASSERT_TRUE(exports.exec(PtvStatements::ExportHeaders()));
    ASSERT_TRUE(exports.next());
    EXPECT_EQ(exports.value(0).toString(), "T1");
    EXPECT_EQ(exports.value(3).toString(), "DRV7");

    QSqlQuery q = db.Query();
    // The statement uses SQL Server functions such as dateadd, which SQLite does not have, so it
    // goes through Dialect first. The two shorter statements in this test run as they are.
    ASSERT_TRUE(q.exec(db.Dialect(PtvStatements::TourStops("T1"))));
    // From the 06:00 start, 11:15 is 315 minutes and 13:45 is 465. An empty expected text also
    // matches a NULL, which reads as a null QString and compares equal to "".
    struct Row { int breakMinutes; const char *latest; };
    // 30-minute breaks at 344 and 400 are numbered 1 and 2 together; 45 and
    // 60 minutes are first breaks of their own lengths.
    const Row expected[] = {{0, ""},
                            {30, "2026-12-13T11:15:00"},
                            {45, ""},
                            {60, "2026-12-13T13:45:00"},
                            {30, "2026-12-13T13:45:00"}};
    int i = 0;
    while (q.next()) {
        // Stops before reading past the five expected rows; the count after the loop catches too
        // few.
        ASSERT_LT(i, 5);
        EXPECT_EQ(q.record().value("Breaktime_in_minutes").toInt(), expected[i].breakMinutes) << i;
        EXPECT_EQ(q.record().value("latest_break_time").toString(), QString::fromLatin1(expected[i].latest)) << i;
        ++i;
    }
    EXPECT_EQ(i, 5);

    // Marking sets the process code to '50' while the header statement selects '20', so a tour
    // taken over is not offered a second time.
    QSqlQuery mark = db.Query();
    ASSERT_TRUE(mark.exec(PtvStatements::MarkTakenOver("T1")));
    QSqlQuery again = db.Query();
    ASSERT_TRUE(again.exec(PtvStatements::ExportHeaders()));
    EXPECT_FALSE(again.next());
}

TEST(PtvDialogTest, DefaultsModesAndLeaveRules)
{
    TFManifestBuilderPTVImport d;
    d.SetTours({{"13/12/2026", "NORTH 1", "NORTH 1 DRV7"}, {"13/12/2026", "SOUTH", "SOUTH "}, {"13/12/2026", "EAST", "EAST X"}});
    d.show();
    // The checks below depend on keyboard focus, which needs a window that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    EXPECT_TRUE(d.RadioButton1->isChecked());
    for (QLineEdit *e : {d.Edit1, d.Edit2, d.Edit3, d.Edit4, d.Edit5, d.Edit6})
        EXPECT_FALSE(e->isEnabled()) << e->objectName().toStdString();
    for (QLineEdit *e : {d.Edit7, d.Edit8, d.Edit9})
        EXPECT_TRUE(e->isEnabled()) << e->objectName().toStdString();
    EXPECT_EQ(d.ignoreServices->text(), "TRK,RTS");
    EXPECT_EQ(d.cutofftime, 1130);

    d.RadioButton3->click();
    EXPECT_TRUE(d.Edit3->isEnabled());
    EXPECT_FALSE(d.Edit1->isEnabled());
    d.RadioButton2->click();
    EXPECT_TRUE(d.Edit1->isEnabled());
    EXPECT_FALSE(d.Edit6->isEnabled());
    // Back to the mode in which Edit3 is enabled, since a disabled edit would not take the focus
    // needed below.
    d.RadioButton3->click();

    // "Minutes": not a number, negative or a day or more give no size.
    for (const char *typed : {"abc", "-5", "1440"}) {
        // The check runs when the field is left, not when its text is set from code. Edit3
        // therefore needs the focus first, and moving to Edit6 triggers the check. 1440 minutes is
        // a full day, which PtvDeliveryWindow refuses as well.
        d.Edit3->setFocus();
        d.Edit3->setText(typed);
        d.Edit6->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(d.stoptime, 0) << typed;
        EXPECT_TRUE(d.Edit3->text().isEmpty()) << typed;
    }
    // Edit6 still has the focus from the loop, so moving to Edit4 is what makes it take the empty
    // text as 0.
    d.Edit6->setText("");
    d.Edit4->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(d.roundTo, 0);

    // Only the import names are edited; Select All takes every tour.
    d.StringGrid1->setCurrentCell(0, 1);
    EXPECT_EQ(d.StringGrid1->editTriggers(), QAbstractItemView::NoEditTriggers);
    d.StringGrid1->setCurrentCell(0, 2);
    EXPECT_NE(d.StringGrid1->editTriggers(), QAbstractItemView::NoEditTriggers);
    QTest::mouseClick(d.Button1, Qt::LeftButton);
    // Tours are numbered from 1, so ImportName(2) below is SOUTH. Its trailing space has to
    // survive.
    EXPECT_EQ(d.SelectedRows(), (QList<int>{1, 2, 3}));
    EXPECT_EQ(d.ImportName(2), "SOUTH ");
    ExpectReadable(&d, "ptv-import");
}

} // namespace
