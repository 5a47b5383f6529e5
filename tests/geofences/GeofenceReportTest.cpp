// The geofence report against the demo site: the day's visits, the two
// failures, the time texts and the spreadsheet export read back.
#include "DemoLogin.h"
#include "GuiWait.h"
#include "Readability.h"
#include "platform/XlsxRead.h"

#include "core/Globals.h"
#include "platform/MessageDialog.h"
#include "platform/SheetWriter.h"
#include "platform/ShellOpen.h"
#include "screens/geofences/TFGeofenceReport.h"

#include <QDateEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Runs the geofence report window against the demo server, either by clicking its buttons or by
// calling RunClick and ExportClick directly. A run asks the server for the chosen day's visits and
// fills both the window's items and its grid, so the tests check the two together. The export
// tests then take those fetched items through FillSheet, first into a sheet in memory and then
// into a file that is read back. A run has to come before any sheet check, because the sheet's
// rows come from the last run.
class GeofenceReportTest : public LoggedInServerTest
{
protected:
    void TearDown() override
    {
        // The export test switches this global; resetting it here covers an assertion that leaves
        // that test early, so the next test starts without US dates.
        UsaSettings = false;
        LoggedInServerTest::TearDown();
    }
    // Reads the seven columns of one row. A cell without an item gives an empty string, so a
    // missing item and a blank text compare the same.
    static QStringList Row(const TFGeofenceReport &w, int row)
    {
        QStringList out;
        for (int c = 0; c < 7; ++c)
            out << (w.grid->item(row, c) ? w.grid->item(row, c)->text() : QString());
        return out;
    }
};

TEST_F(GeofenceReportTest, VisitsOfADay)
{
    TFGeofenceReport w;
    w.show();
    EXPECT_EQ(w.reportDate->date(), QDate::currentDate());
    EXPECT_EQ(w.reportDate->maximumDate(), QDate::currentDate());
    // The date edit holds its value within its maximum, so tomorrow falls back to today.
    w.reportDate->setDate(QDate::currentDate().addDays(1));
    EXPECT_EQ(w.reportDate->date(), QDate::currentDate()) << "no day after today";
    EXPECT_EQ(w.grid->rowCount(), 1);

    QTest::mouseClick(w.btnRun, Qt::LeftButton);
    EXPECT_TRUE(w.btnRun->isEnabled());
    // The date goes out as eight digits: 5 March 2025 would be 20250305.
    EXPECT_TRUE(server->requests(QStringLiteral("despatch")).last().text.contains(
        QStringLiteral("<geofence date=\"%1\"").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")))));
    ASSERT_EQ(w.items.size(), 4u);
    // 08:10 to 09:25 is 75 minutes, shown as 1:15. The vehicle class is compared with the item's
    // own value, so the next check is needed to show that it is not blank.
    EXPECT_EQ(Row(w, 0), (QStringList{"3", "ACME", "Acme Port Melbourne depot", w.items[0].drVehicleClass, "08:10", "09:25", "1:15"}));
    EXPECT_FALSE(w.items[0].drVehicleClass.isEmpty()) << "the roster's vehicle class";
    EXPECT_EQ(Row(w, 1)[6], QStringLiteral("0:05"));
    EXPECT_EQ(Row(w, 2)[5], QString()) << "no departure";
    EXPECT_EQ(Row(w, 3)[3], QString()) << "a driver outside the roster";
    ExpectReadable(&w, QStringLiteral("geofence report"));

    // Yesterday replaces the list.
    w.reportDate->setDate(QDate::currentDate().addDays(-1));
    QTest::mouseClick(w.btnRun, Qt::LeftButton);
    ASSERT_EQ(w.items.size(), 2u);
    EXPECT_EQ(w.grid->rowCount(), 2);
    EXPECT_EQ(Row(w, 0)[6], QStringLiteral("1:12"));
    // A day without visits shows one empty row.
    w.reportDate->setDate(QDate::currentDate().addDays(-5));
    QTest::mouseClick(w.btnRun, Qt::LeftButton);
    // The row count alone cannot tell no visits from one visit; the items can.
    EXPECT_TRUE(w.items.empty());
    EXPECT_EQ(w.grid->rowCount(), 1);
}

TEST_F(GeofenceReportTest, Failures)
{
    TFGeofenceReport w;
    ScriptedMessageAnswerer answers;
    // Each fault is scripted just before the run that meets it. The refusal's reason is added to
    // the message on a second line, while the closed connection has no reason to show.
    ASSERT_TRUE(server->control(QStringLiteral("<refuse element=\"geofence\" reason=\"no table\"/>")));
    w.RunClick();
    ASSERT_TRUE(server->control(QStringLiteral("<close when=\"before\" module=\"despatch\"/>")));
    w.RunClick();
    EXPECT_EQ(answers.texts(), (QStringList{"There was an error getting the data from the server\r\nno table",
                                            "Data was not received from the server in time"}));
    EXPECT_TRUE(w.items.empty());
    EXPECT_TRUE(w.btnRun->isEnabled());
}

TEST_F(GeofenceReportTest, Export)
{
    TFGeofenceReport w;
    w.reportDate->setDate(QDate::currentDate());
    w.RunClick();
    ASSERT_EQ(w.items.size(), 4u);
    // Titles: US and not, month names of the workstation.
    w.reportDate->setDate(QDate(2025, 3, 5));
    // The date has changed without a new run: the title follows the date edit, while the four
    // fetched visits stay for the row checks below.
    const QString mar = QLocale().monthName(3, QLocale::ShortFormat);
    for (const bool usa : {true, false}) {
        UsaSettings = usa;
        TSheetWriter s;
        w.FillSheet(s);
        EXPECT_EQ(s.Text(1, 1), usa ? QStringLiteral("Geofence Report for %1 05 2025").arg(mar)
                                    : QStringLiteral("Geofence Report for 05 %1 2025").arg(mar));
    }
    TSheetWriter s;
    w.FillSheet(s);
    EXPECT_EQ(s.Text(2, 7), QStringLiteral("Time on site"));
    EXPECT_EQ(s.Text(3, 7), QStringLiteral("1:15"));
    EXPECT_EQ(s.Text(4, 7), QStringLiteral("0:05"));
    // Title in row 1, headings in row 2, then four visits: 2 + 4 = 6.
    EXPECT_EQ(s.LastRow(), 6);
    EXPECT_TRUE(s.Bold(2, 7));
    EXPECT_FALSE(s.Bold(3, 1));
    EXPECT_EQ(s.Size(1, 1), 12);
    EXPECT_TRUE(s.Centred(1, 1));

    // The file: written to the folder, opened, read back.
    QTemporaryDir dir;
    w.exportFolder = dir.path();
    QString opened;
    // Stands in for the desktop's opener and notes the path. It refers to a local variable, so the
    // previous opener goes back before any assertion can leave the test.
    const ShellOpener previous = SetShellOpener([&](const QUrl &url) {
        opened = url.toLocalFile();
        return true;
    });
    QTest::mouseClick(w.btnExport, Qt::LeftButton);
    SetShellOpener(previous);
    ASSERT_FALSE(opened.isEmpty());
    EXPECT_TRUE(opened.endsWith(QStringLiteral(".xlsx")));
    const TXlsxContent x = ReadXlsx(opened);
    ASSERT_TRUE(x.ok) << x.error.toStdString();
    EXPECT_TRUE(x.Cell(QStringLiteral("A1")).startsWith(QStringLiteral("Geofence Report for ")));
    EXPECT_EQ(x.Cell(QStringLiteral("B3")), QStringLiteral("ACME"));
    EXPECT_TRUE(x.merges.contains(QStringLiteral("A1:G1")));
    EXPECT_TRUE(x.Bold(QStringLiteral("G2")));
    EXPECT_FALSE(x.Bold(QStringLiteral("A3")));
    EXPECT_TRUE(w.btnExport->isEnabled());

    // A folder that cannot be written: reported, the button usable again.
    ScriptedMessageAnswerer answers;
    // The parent folder "missing" does not exist, so the file cannot be created there.
    w.exportFolder = dir.filePath(QStringLiteral("missing/deeper"));
    w.ExportClick();
    EXPECT_EQ(answers.texts(), QStringList{"The spreadsheet could not be written."});
    EXPECT_TRUE(w.btnExport->isEnabled());
}

} // namespace
