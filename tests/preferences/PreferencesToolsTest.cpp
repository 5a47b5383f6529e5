// The preferences dialog's tool pages against the test server's demo site:
// the radio channels, the driver reminders file, the auto-query file and the
// suburb coordinate tools with the web port's look-up service.
#include "RawXml.h"
#include "UnreadableCopies.h"
#include "Readability.h"
#include "PrefsDialogDriver.h"
#include "SettingsTestSupport.h"
#include "SuburbLoading.h"

#include "ServerFixture.h"

#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/ReferenceLists.h"
#include "core/ShellServices.h"
#include "core/SharedRecords.h"
#include "core/Suburbs.h"
#include "core/TFQivP.h"
#include "core/ZoneTables.h"
#include "commands/DespatchCommands.h"
#include "platform/InputPrompt.h"
#include "platform/MessageDialog.h"
#include "commands/ScreenServices.h"
#include "screens/preferences/TFPreferences.h"
#include "screens/zones/ZoneNamePrompt.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <QRegularExpression>
#include <QMap>

#include <gtest/gtest.h>

namespace {

using Dialog = TFPreferences;

// Builds the path from the compile-time macro DESPATCH_GRAB_DIR, which must be a string literal
// because it is joined to "/" by literal concatenation. mkpath also creates missing parent
// directories and succeeds when the directory is already there, so it can run before each picture.
// Its result is not looked at here; a directory that could not be made shows up as a failed save
// in Grab.
QString ToolsGrabPath(const QString &name)
{
    QDir().mkpath(QStringLiteral(DESPATCH_GRAB_DIR));
    return QStringLiteral(DESPATCH_GRAB_DIR "/") + name;
}

// Turns a flag list into the positions that are set, so {true, false, true} gives "0 2". Unset
// flags at the end leave no trace: lists of different lengths with the same ticks give the same
// text, and an empty list gives an empty string.
QString TickedNumbers(const QList<bool> &flags)
{
    QString s;
    for (int i = 0; i < flags.size(); ++i)
        if (flags[i])
            s += QString::number(i) + QLatin1Char(' ');
    return s.trimmed();
}

// Writes the channel list as text, one line per channel in list order, so that two states of the
// store can be compared as plain strings and a failure prints readable differences. A line looks
// like "West|secret|c:0|a:0 2 3|z:0 3|h:|in:VAN|ex:". The order of the channels counts in such a
// comparison.
QString ChannelText(const TStringObjectList<TRadioChannel> &list)
{
    QStringList out;
    for (int i = 0; i < list.count(); ++i) {
        const TRadioChannel &c = *list.object(i);
        // The texts go into one arg call, which fills the places in a single pass. With chained
        // calls, a password or name containing something like "%3" would itself be taken for a
        // place.
        out << QStringLiteral("%1|%2|c:%3|a:%4|z:%5|h:%6|in:%7|ex:%8")
                   .arg(list.text(i), c.passwd, TickedNumbers(c.companies), TickedNumbers(c.servarea), TickedNumbers(c.drzones),
                        TickedNumbers(c.hubs), c.IncVehicle.join(','), c.ExVehicle.join(','));
    }
    return out.join('\n');
}

// Fixture for the dialog tests. SetUp puts the globals, the server's stored files and the loaded
// lists into one known state, a test then opens the dialog and works it through clicks and typing,
// and the result is read from the store, from the server's request log or from its database. The
// preferences are loaded before a dialog exists, so a test that needs other globals, such as
// CompanyCount, sets them before it calls Open.
class PrefsTools : public LinkedServerTest , public PrefsDialogDriver {
public:
    void SetUp() override
    {
        // A fatal failure inside the base SetUp would merely return from that function. The macro
        // makes this one stop as well, before it uses the link.
        ASSERT_NO_FATAL_FAILURE(LinkedServerTest::SetUp());
        // A default-constructed QLocale is a copy of the current default, so it has to be taken
        // before setDefault on the next line; TearDown puts it back. Australian English writes
        // numbers with a decimal point, whatever the machine's own settings are.
        savedLocale = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::Australia));
        QString reason;
        ASSERT_TRUE(link->Login("sarah", "sarah", reason)) << reason.toStdString();
        OperatorName = QStringLiteral("admin");
        UsaSettings = false;
        // Emptied before the two names are set, because a test may have filled more entries (one
        // goes up to index 15) and TearDown resets CompanyCount but not the names.
        CompanyNames = {};
        CompanyCodes = {};
        CompanyNames[0] = QStringLiteral("Melbourne Couriers");
        CompanyNames[1] = QStringLiteral("Sydney Couriers");
        CompanyCodes[0] = QStringLiteral("DEMO");
        CompanyCodes[1] = QStringLiteral("DFRT");
        CompanyCount = 2;
        // Points the suburb look-ups at the test server's own web port on this machine. The same
        // text is expected later in the message about a failed look-up.
        WebServiceHost = QStringLiteral("http://127.0.0.1:%1").arg(server->webPort());
        // The server keeps stored files across resets: each test starts from
        // the demo's files again; the settings file gets a channel of
        // companies 0-2 and 15.
        for (const char *file : {"despatchPreferences.xml", "despatchUserPermissions.xml", "driverReminders.xml",
                                 "autoquery.xml"}) {
            pugi::xml_document demo;
            ASSERT_TRUE(ParseXml(demo, DemoFile(QLatin1String(file))));
            if (QLatin1String(file) == QLatin1String("despatchPreferences.xml")) {
                // Appended after the demo's channels, which makes "Country" the fourth one, at
                // index 3 of the channel box. The tests below choose it by that index, so a change
                // to the demo's number of channels moves it.
                pugi::xml_node area = demo.document_element().child("PrefDespatchChannel").append_child("area");
                area.append_attribute("name") = "Country";
                area.append_attribute("servareas") = "1.";
                area.append_attribute("companies") = "0-2,15.";
                area.append_attribute("passwd") = "c1";
                area.append_attribute("drzones") = "";
                area.append_attribute("hubs") = "";
            }
            // The files are stored before LoadPreferences below, so that the settings in memory
            // come from these files and not from what an earlier test saved.
            ASSERT_TRUE(SaveSettingsFile(QLatin1String(file), demo.document_element()));
        }
        ShellServices.clear();
        ScreenServices.clear();
        LoadVehicles();
        LoadRanks();
        LoadZoneNames();
        LoadAreaNames();
        LoadPrinterLists();
        ASSERT_TRUE(LoadPreferences());
        // Drops the log of the four saves above and of the loads. Saves counts whatever is in the
        // log, so a test that expects no save of a file depends on this.
        server->clearRequests();
    }
    // Undoes SetUp in reverse: the dialog goes first, while the services and the server link still
    // exist, and the base class takes its part down last.
    void TearDown() override
    {
        dialog.reset();
        ShellServices.clear();
        ScreenServices.clear();
        OperatorName = QStringLiteral("admin");
        UsaSettings = false;
        CompanyCount = 0;
        QLocale::setDefault(savedLocale);
        LinkedServerTest::TearDown();
    }

    // Toggles a row with a real mouse click, so the list handles it as it would a user's: a ticked
    // row becomes unticked, and a row the dialog does not allow to change stays as it is. The
    // scrolling must come before the rectangle is read, since it moves the row and a click outside
    // the viewport would miss it.
    void Tick(QListWidget *list, int row)
    {
        list->scrollToItem(list->item(row));
        const QRect r = list->visualItemRect(list->item(row));
        // The check box sits at the item's left edge.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 10, r.center().y()));
    }
    // Gives the ticked row numbers as texts in list order, ready to compare with a string list
    // such as {"0", "1", "2"}. Rows are counted from 0, which for these lists is the same number
    // as the position in a channel's flags.
    QStringList Ticked(QListWidget *list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                out << QString::number(i);
        return out;
    }
    // Clicks the middle of the row's first column, in viewport coordinates. It does not scroll, so
    // the row has to be in view. In the reminders grid row 0 is the heading row, which is part of
    // the model, and the first reminder is row 1.
    void ClickGridRow(QTableView *view, int row)
    {
        const QRect r = view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    }
    // Reads from the model and not from the screen, so rows scrolled out of view can be read too.
    QString GridText(QTableView *view, int row, int col)
    {
        return view->model()->index(row, col).data().toString();
    }
    // Counts the save requests for one file since the request log was last cleared. A request
    // counts when its text holds both "xmlsave" and the file name, so loads of the same file are
    // left out.
    int Saves(const char *file) const
    {
        int n = 0;
        for (const auto &r : server->requests(QStringLiteral("qivpsmallfiles")))
            if (r.text.contains(QLatin1String("xmlsave")) && r.text.contains(QLatin1String(file)))
                ++n;
        return n;
    }
    // A reminder "EXP" added, and a pick-up service "EXP".
    void AddReminderAndPickupService()
    {
        // The reminder fields are, by index, the code, the table, percentages 1 and 2, then
        // minutes 1 and 2. Filling 0 and 4 therefore makes a reminder for "EXP" that warns after
        // 10 minutes; the fields left empty are saved as 0, so the file gets table="0" perc1="0"
        // perc2="0" min1="10" min2="0". Both additions stay in the dialog until its OK.
        ShowPage(13);
        TypeInto(dialog->reminderFields[0], QStringLiteral("EXP"));
        TypeInto(dialog->reminderFields[4], QStringLiteral("10"));
        Click(QStringLiteral("Button36"));
        ShowPage(16);
        TypeInto(dialog->PickupCode, QStringLiteral("EXP"));
        Click(QStringLiteral("Button25"));
    }
    // Reads a stored file straight from the server's database, so that a check does not depend on
    // the program's own loading code. A file that does not exist gives an empty string, just as an
    // empty one does. The name goes into the SQL text as it is and must not contain a quote.
    QString ServerFile(const char *name)
    {
        const auto rows = server->query(QStringLiteral("SELECT content FROM files WHERE name = '%1'").arg(QLatin1String(name)));
        return rows.isEmpty() ? QString() : rows.first().value(0);
    }
    // Shows a page, lets pending layout and paint events run so the picture is complete, saves it
    // and checks the page's readability. A failure here is not fatal, so the rest of the test
    // still runs.
    void Grab(int page, const QString &name)
    {
        ShowPage(page);
        QApplication::processEvents();
        EXPECT_TRUE(dialog->grab().save(ToolsGrabPath(name)));
        ExpectReadable(dialog.get(), QStringLiteral("preferences_tools_") + name);
    }

    QLocale savedLocale;
};

// ---------------------------------------------------------------------------
// Radio Channels

TEST_F(PrefsTools, ChannelTicksFollowTheFileAndTheSixteenthCompanyIsNeverTicked)
{
    // Fills entries 2 to 15, which with the two from SetUp gives sixteen companies, so that
    // company 15, named in the "Country" channel, has a row in the list.
    for (int i = 2; i < 16; ++i)
        CompanyNames[size_t(i)] = QStringLiteral("Company %1").arg(i);
    CompanyCount = 16;
    Open();
    ShowPage(7);
    EXPECT_EQ(dialog->CheckListBox1->count(), 16);
    EXPECT_TRUE(dialog->CheckListBox1->isVisible());
    // The four tick lists of a channel are CheckListBox1 for companies, 5 for service areas, 2 for
    // zones and 3 for hubs. The last three have a row for each entry of the matching global list.
    EXPECT_EQ(dialog->CheckListBox5->count(), AreaNameList.count());
    EXPECT_EQ(dialog->CheckListBox2->count(), ZoneNameList.count());
    EXPECT_EQ(dialog->CheckListBox3->count(), BoxNames.size());
    ASSERT_EQ(dialog->ListBox2->count(), 4);
    dialog->ListBox2->setCurrentIndex(3);
    EXPECT_EQ(dialog->ListBox2->currentText(), QStringLiteral("Country"));
    EXPECT_EQ(dialog->Edit8->text(), QStringLiteral("c1"));
    // The stored text was "0-2,15.": the range opens out to 0, 1 and 2, and company 15 shows no
    // tick even though its row is there.
    EXPECT_EQ(Ticked(dialog->CheckListBox1), QStringList({"0", "1", "2"}));
    EXPECT_EQ(Ticked(dialog->CheckListBox5), QStringList({"1"}));
    // The sixteenth company cannot be ticked.
    Tick(dialog->CheckListBox1, 15);
    EXPECT_EQ(Ticked(dialog->CheckListBox1), QStringList({"0", "1", "2"}));
    Grab(7, QStringLiteral("radio-channels.png"));
}

// Follows one editing session through three stages: changes in the dialog leave the store alone,
// OK moves them to the store and the server, and a fresh load from the server gives the same
// channels again.
TEST_F(PrefsTools, ChannelEditsReachTheServerOnOkAndCancelKeepsTheStore)
{
    Open();
    ShowPage(7);
    const QString loaded = ChannelText(PrefDespatchChannel);
    // The answers are used up in order: Ok for the blank-name message, No for the first delete and
    // Yes for the second. The names below work the same way, so a further prompt anywhere in the
    // test would shift the later answers.
    ScriptedMessageAnswerer messages{MsgResult::Ok, MsgResult::No, MsgResult::Yes};
    ScriptedInputAnswerer names{QString("   "), QString("City"), QString("Depot Run")};

    // With no channel chosen a tick goes nowhere.
    ASSERT_EQ(dialog->ListBox2->currentIndex(), -1);
    Tick(dialog->CheckListBox5, 0);
    EXPECT_TRUE(Ticked(dialog->CheckListBox5).isEmpty());

    // Choose "West": tick service area 0, zone 0 and company 0 (already set),
    // change the password.
    dialog->ListBox2->setCurrentIndex(1);
    EXPECT_EQ(dialog->Edit8->text(), QStringLiteral("west1"));
    Tick(dialog->CheckListBox5, 0);
    Tick(dialog->CheckListBox2, 0);
    // Tick toggles, so company 1, which the file had set for "West", is taken out, leaving "c:0"
    // in the line expected at the end.
    Tick(dialog->CheckListBox1, 1); // untick company 1
    TypeInto(dialog->Edit8, QStringLiteral("secret"), true);

    // Add: a blank name is refused, then a repeated name is taken.
    Click(QStringLiteral("Button8"));
    // One click made two requests: the three spaces count as blank and the prompt came back after
    // the message.
    ASSERT_EQ(names.requests().size(), 2);
    EXPECT_EQ(names.requests()[0].caption, QStringLiteral("Zone Name"));
    EXPECT_EQ(names.requests()[0].prompt, QStringLiteral("Radio Channel Name To Add"));
    EXPECT_EQ(messages.texts().value(0), QStringLiteral("You must enter a name"));
    ASSERT_EQ(dialog->ListBox2->count(), 5);
    EXPECT_EQ(dialog->ListBox2->currentText(), QStringLiteral("City"));
    EXPECT_EQ(dialog->Edit8->text(), QString()); // the new channel is shown at once
    EXPECT_TRUE(Ticked(dialog->CheckListBox5).isEmpty());
    Tick(dialog->CheckListBox3, 1);
    // channelRows is the dialog's own working copy of the channels. The flag lists of a new
    // channel have one more entry than the lists they belong to, while the companies have a fixed
    // 16.
    const auto &added = dialog->channelRows.last();
    EXPECT_EQ(added->servarea.size(), AreaNameList.count() + 1);
    EXPECT_EQ(added->drzones.size(), ZoneNameList.count() + 1);
    EXPECT_EQ(added->hubs.size(), BoxNames.size() + 1);
    EXPECT_EQ(added->companies.size(), 16);

    // Modify the name of "Country", then delete it: No keeps it, Yes removes.
    dialog->ListBox2->setCurrentIndex(3);
    Click(QStringLiteral("Button9"));
    EXPECT_EQ(names.requests().last().prompt, QStringLiteral("Modify Channel Name"));
    // The prompt starts with the present name, so the user edits it and does not have to type it
    // again.
    EXPECT_EQ(names.requests().last().value, QStringLiteral("Country"));
    EXPECT_EQ(dialog->ListBox2->itemText(3), QStringLiteral("Depot Run"));
    Click(QStringLiteral("Button10"));
    EXPECT_EQ(dialog->ListBox2->count(), 5);
    EXPECT_EQ(messages.texts().last(), QStringLiteral("Are you sure you want to delete this area?"));
    // The confirmed delete is made on row 2, not on the row just renamed. The rows City, West, the
    // demo's third, Depot Run, City become City, West, Depot Run, City, which is the order checked
    // after the reload.
    dialog->ListBox2->setCurrentIndex(2);
    const QString deleted = dialog->ListBox2->currentText();
    Click(QStringLiteral("Button10"));
    EXPECT_EQ(dialog->ListBox2->count(), 4);

    // Nothing has reached the store yet.
    EXPECT_EQ(ChannelText(PrefDespatchChannel), loaded);
    Ok();
    EXPECT_FALSE(dialog->isVisible());
    // Takes the store as OK left it and compares it with a fresh load from the server. Equality
    // shows that what was written to the file can be read back without loss; the lines after that
    // check the values themselves.
    const QString saved = ChannelText(PrefDespatchChannel);
    ASSERT_TRUE(LoadPreferences());
    const QString reloaded = ChannelText(PrefDespatchChannel);
    EXPECT_EQ(reloaded, saved);
    const QStringList lines = reloaded.split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("City|")));
    EXPECT_EQ(lines[1], QStringLiteral("West|secret|c:0|a:0 2 3|z:0 3|h:|in:VAN|ex:"));
    // CompanyCount is 2 in this test, yet company 2 from the stored "0-2,15." is still there after
    // the save, so a company beyond the count is not lost. Company 15 is no longer in the channel.
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Depot Run|c1|c:0 1 2|a:1|")));
    EXPECT_EQ(lines[3], QStringLiteral("City||c:|a:|z:|h:1|in:|ex:"));
    // The name of the deleted channel must be gone, except when it was "City": two remaining
    // channels have that name, so finding it would prove nothing.
    EXPECT_FALSE(reloaded.contains(deleted + QLatin1Char('|')) && deleted != QLatin1String("City"));
}

// Makes three kinds of change before Cancel: a tick, a new password and a delete that is answered
// with Yes. Both the store in memory and the server must be untouched, which is why the save
// requests are counted as well.
TEST_F(PrefsTools, CancelLeavesTheChannelsAsLoaded)
{
    const QString loaded = ChannelText(PrefDespatchChannel);
    Open();
    ShowPage(7);
    ScriptedMessageAnswerer messages{MsgResult::Yes};
    dialog->ListBox2->setCurrentIndex(0);
    Tick(dialog->CheckListBox5, 3);
    TypeInto(dialog->Edit8, QStringLiteral("changed"), true);
    Click(QStringLiteral("Button10"));
    QTest::mouseClick(dialog->CancelButton, Qt::LeftButton);
    EXPECT_EQ(ChannelText(PrefDespatchChannel), loaded);
    EXPECT_EQ(Saves("despatchPreferences.xml"), 0);
}

TEST_F(PrefsTools, ATickBeyondAGrownListIsSavedAndNoCompaniesHideTheList)
{
    // Set before Open. Without companies the tick list and its label are both hidden.
    CompanyCount = 0;
    Open();
    ShowPage(7);
    EXPECT_FALSE(dialog->CheckListBox1->isVisible());
    EXPECT_FALSE(dialog->CompanyLabel->isVisible());
    // An editor of the Service Areas page added an area meanwhile.
    auto area = std::make_shared<TServAreaName>();
    area->name = QStringLiteral("New Area");
    // The area goes into the global list while the dialog is already open. Leaving page 7 and
    // coming back makes the page show the longer list, and the new area is its last row, at index
    // count - 1.
    AreaNameList.add(area->name, area);
    const int added = AreaNameList.count() - 1;
    ShowPage(0);
    ShowPage(7);
    dialog->ListBox2->setCurrentIndex(0);
    ASSERT_EQ(dialog->CheckListBox5->count(), added + 1);
    // The channel's flags were loaded for the shorter list, so they reach at most to the new row.
    // The tick there has to be kept even when the flags must grow for it.
    ASSERT_LE(PrefDespatchChannel.object(0)->servarea.size(), added + 1);
    Tick(dialog->CheckListBox5, added);
    Ok();
    ASSERT_TRUE(LoadPreferences());
    // Taken after LoadPreferences, so that the flags are those read back from the server and not
    // the ones the dialog left in memory.
    const QList<bool> &flags = PrefDespatchChannel.object(0)->servarea;
    ASSERT_GT(flags.size(), added);
    EXPECT_TRUE(flags[added]);
    // "New Area" was put into the list in memory only, so the names are loaded again before
    // another test uses them.
    LoadAreaNames();
}

// Needs no dialog or server: the prompt is called directly with scripted input. An empty name
// brings the message and a second prompt, and " x " is accepted with its spaces kept, so the blank
// check does not trim the result.
TEST(ZoneNamePrompt, BlankNamesAreRefusedAndCancelKeepsTheName)
{
    ScriptedMessageAnswerer messages;
    {
        ScriptedInputAnswerer names{QString(""), QString(" x ")};
        QString name = QStringLiteral("old");
        EXPECT_TRUE(AskZoneName(name, QStringLiteral("Zone Name to Add")));
        EXPECT_EQ(name, QStringLiteral(" x "));
        EXPECT_EQ(messages.texts(), QStringList({"You must enter a name"}));
    }
    // An empty optional stands for Cancel. The function then returns false and leaves the caller's
    // text alone. The first answerer ends with its block above, so the two sets of answers cannot
    // mix.
    ScriptedInputAnswerer names{std::nullopt};
    QString name = QStringLiteral("old");
    EXPECT_FALSE(AskZoneName(name, QStringLiteral("Modify Zone Name")));
    EXPECT_EQ(name, QStringLiteral("old"));
}

// ---------------------------------------------------------------------------
// Driver Late Job Queries

TEST_F(PrefsTools, ReminderGridTexts)
{
    Open();
    ShowPage(13);
    QTableView *grid = dialog->DriverReminders;
    // The expected grid includes the heading as row 0, which is why three reminders give four
    // rows.
    struct Row { int row; const char *code, *table, *warn1, *warn2; };
    const Row rows[] = {
        {0, "Code", "Table", "Warn 1", "Warn 2"},
        {1, "OVN", "2", "30 min", "60 min"},
        {2, "OVN", "3", "50%", "80%"},
        {3, "STD", "", "30 min", "90%"}, // minutes beat a percentage; table 0 is empty
    };
    ASSERT_EQ(grid->model()->rowCount(), 4);
    for (const Row &r : rows) {
        EXPECT_EQ(GridText(grid, r.row, 0), QLatin1String(r.code)) << r.row;
        EXPECT_EQ(GridText(grid, r.row, 1), QLatin1String(r.table)) << r.row;
        EXPECT_EQ(GridText(grid, r.row, 2), QLatin1String(r.warn1)) << r.row;
        EXPECT_EQ(GridText(grid, r.row, 3), QLatin1String(r.warn2)) << r.row;
    }
    // Clicking a reminder copies it into the fields. OVN with table 3 warns by percentage, so 50
    // goes to field 2 and the minutes field 4 stays empty instead of showing 0.
    ClickGridRow(grid, 2);
    EXPECT_EQ(dialog->reminderFields[0]->text(), QStringLiteral("OVN"));
    EXPECT_EQ(dialog->reminderFields[1]->text(), QStringLiteral("3"));
    EXPECT_EQ(dialog->reminderFields[2]->text(), QStringLiteral("50"));
    EXPECT_EQ(dialog->reminderFields[4]->text(), QString());
    Grab(13, QStringLiteral("driver-late-job-queries.png"));
    // The header row clears the fields.
    ClickGridRow(grid, 0);
    for (QLineEdit *f : dialog->reminderFields)
        EXPECT_TRUE(f->text().isEmpty());
    // OK without a reminder change writes no reminders file.
    Ok();
    EXPECT_EQ(Saves("driverReminders.xml"), 0);
}

TEST_F(PrefsTools, ReminderPairsSaveDeleteAndTheServersFile)
{
    Open();
    ShowPage(13);
    auto &f = dialog->reminderFields;
    // The pair rule: a warning is minutes or a percentage.
    TypeInto(f[4], QStringLiteral("20"), true);
    TypeInto(f[2], QStringLiteral("40"), true);
    EXPECT_EQ(f[4]->text(), QString());
    TypeInto(f[3], QStringLiteral("70"), true);
    TypeInto(f[5], QStringLiteral("15"), true);
    EXPECT_EQ(f[3]->text(), QString());

    // ovn with table 2 replaces OVN/2's warnings (its code keeps its case).
    TypeInto(f[0], QStringLiteral(" ovn "));
    TypeInto(f[1], QStringLiteral("2"));
    TypeInto(f[2], QStringLiteral("40"));
    TypeInto(f[3], QStringLiteral("x"));
    TypeInto(f[4], QString());
    TypeInto(f[5], QString());
    Click(QStringLiteral("Button36"));
    for (QLineEdit *e : f)
        EXPECT_TRUE(e->text().isEmpty());
    QTableView *grid = dialog->DriverReminders;
    EXPECT_EQ(grid->model()->rowCount(), 4);
    EXPECT_EQ(GridText(grid, 1, 0), QStringLiteral("OVN"));
    EXPECT_EQ(GridText(grid, 1, 2), QStringLiteral("40%"));
    EXPECT_EQ(GridText(grid, 1, 3), QString());
    // ovn with table 7 appends.
    TypeInto(f[0], QStringLiteral("ovn"));
    TypeInto(f[1], QStringLiteral("7"));
    TypeInto(f[4], QStringLiteral("25"));
    Click(QStringLiteral("Button36"));
    EXPECT_EQ(grid->model()->rowCount(), 5);
    EXPECT_EQ(GridText(grid, 4, 0), QStringLiteral("ovn"));
    // Delete STD (table 0).
    TypeInto(f[0], QStringLiteral("std"));
    Click(QStringLiteral("Button35"));
    EXPECT_EQ(grid->model()->rowCount(), 4);

    Ok();
    EXPECT_EQ(Saves("driverReminders.xml"), 1);
    pugi::xml_document file;
    ASSERT_TRUE(ParseXml(file, ServerFile("driverReminders.xml")));
    QStringList held;
    for (pugi::xml_node r = file.document_element().child("reminder"); r; r = r.next_sibling("reminder"))
        held << QStringLiteral("%1/%2/%3/%4/%5/%6")
                    .arg(QString::fromUtf8(r.attribute("code").value()), QString::fromUtf8(r.attribute("table").value()),
                         QString::fromUtf8(r.attribute("perc1").value()), QString::fromUtf8(r.attribute("perc2").value()),
                         QString::fromUtf8(r.attribute("min1").value()), QString::fromUtf8(r.attribute("min2").value()));
    // Read as code, table, two percentages, two minutes. A reminder that was changed from 30 and
    // 60 minutes to 40% has both minutes at 0, so the old warnings do not linger beside the new
    // one.
    EXPECT_EQ(held, QStringList({"OVN/2/40/0/0/0", "OVN/3/50/80/0/0", "ovn/7/0/0/25/0"}));
}

// The reminders and auto-query files keep what the dialog does not read (an
// element of another kind, another file's content stored under the name):
// changed and saved from the dialog, each file still holds it, as it was,
// in its place.
TEST_F(PrefsTools, ElementsTheDialogDoesNotReadAreKeptAtTheSave)
{
    // In the reminders file the new entry is a root element and comes last, so the order gains a
    // "reminder". In the auto-query file the new service goes inside the existing pickup element,
    // and the order of the root's elements stays the same.
    const struct {
        const char *file;
        const char *content;
        QStringList kept;   // the kept elements, in file order, as written raw
        QStringList order;  // the saved file's elements by name
    } cases[] = {
        {"driverReminders.xml",
         "<qiv><note text=\"from the old console\"/>"
         "<reminder code=\"OVN\" table=\"2\" perc1=\"0\" perc2=\"0\" min1=\"30\" min2=\"60\"/>"
         "<PrefAdminUsers><user name=\"tom\"/></PrefAdminUsers>"
         "<reminder code=\"STD\" table=\"0\" perc1=\"50\" perc2=\"90\" min1=\"30\" min2=\"0\"/></qiv>",
         {"<note text=\"from the old console\"/>", "<PrefAdminUsers><user name=\"tom\"/></PrefAdminUsers>"},
         {"note", "reminder", "PrefAdminUsers", "reminder", "reminder"}},
        {"autoquery.xml",
         "<qiv><pickup msg=\"Picked up?\"><serv code=\"STD\"/></pickup>"
         "<escalate after=\"30\"><serv code=\"OVN\"/></escalate>"
         "<drop msg=\"Delivered?\"><serv code=\"OVN\"/></drop><template title=\"Alpha\"/></qiv>",
         {"<escalate after=\"30\"><serv code=\"OVN\"/></escalate>", "<template title=\"Alpha\"/>"},
         {"pickup", "escalate", "drop", "template"}},
    };
    // The files must be on the server before Open, because the dialog reads them then and has to
    // carry the unknown elements from that moment to the save.
    for (const auto &c : cases) {
        pugi::xml_document file;
        ASSERT_TRUE(ParseXml(file, QString::fromLatin1(c.content)));
        ASSERT_TRUE(SaveSettingsFile(QLatin1String(c.file), file.document_element()));
    }
    Open();
    AddReminderAndPickupService();
    ExpectReadable(dialog.get(), QStringLiteral("preferences_tools_kept_elements"));
    Ok();
    EXPECT_FALSE(dialog->isVisible());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        pugi::xml_document saved;
        ASSERT_TRUE(ParseXml(saved, ServerFile(c.file)));
        QStringList order, kept;
        for (pugi::xml_node e = saved.document_element().first_child(); e; e = e.next_sibling()) {
            order << QString::fromUtf8(e.name());
            // An element is collected only when its raw text equals one of the expected texts. If
            // the save changed even one attribute it would be missing from the result, and the
            // comparison would fail.
            if (const QString raw = QString::fromStdString(RawXml(e)); c.kept.contains(raw))
                kept << raw;
        }
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(kept, c.kept);
    }
    // Shows that both files were really rewritten. Without this the order and kept elements of the
    // auto-query file would also match if nothing had been saved.
    EXPECT_TRUE(ServerFile("driverReminders.xml").contains(QLatin1String("code=\"EXP\"")));
    EXPECT_TRUE(ServerFile("autoquery.xml").contains(QLatin1String("<serv code=\"EXP\"")));
}

// What a newer console added to a reminder, to a list of services or to a
// service (an attribute, a comment, an element of its own that is no
// service) comes back from the dialog's OK in its place, the entry byte for
// byte; the element that is no service is not listed as one.
TEST_F(PrefsTools, PartsOfEntriesTheDialogDoesNotReadAreKeptAtTheSave)
{
    // The unknown attribute stands between known ones, not at the end, so a save that wrote the
    // known attributes afresh and added the rest after them would be noticed.
    const char *const reminder =
        "<reminder code=\"OVN\" table=\"2\" perc1=\"0\" perc2=\"0\" by=\"tom\" min1=\"30\" min2=\"60\">"
        "<!-- the night run --></reminder>";
    // The whole saved file is given here. The new service "EXP" belongs straight after the last
    // service of its list, so it comes before the comment that ended the pickup element and not
    // after it.
    const struct {
        const char *file;
        QString content;
        std::string saved;
    } cases[] = {
        {"driverReminders.xml", QStringLiteral("<qiv>%1</qiv>").arg(QLatin1String(reminder)),
         std::string("<qiv>") + reminder + "<reminder code=\"EXP\" table=\"0\" perc1=\"0\" perc2=\"0\" min1=\"10\" min2=\"0\"/></qiv>"},
        {"autoquery.xml",
         QStringLiteral("<qiv><pickup msg=\"Picked up?\" escalate=\"30\"><serv code=\"STD\" urgent=\"1\"/><!-- more to come --></pickup>"
                        "<drop msg=\"Delivered?\"><later kind=\"sms\"/><serv code=\"OVN\"/></drop></qiv>"),
         "<qiv><pickup msg=\"Picked up?\" escalate=\"30\"><serv code=\"STD\" urgent=\"1\"/><serv code=\"EXP\"/>"
         "<!-- more to come --></pickup><drop msg=\"Delivered?\"><later kind=\"sms\"/><serv code=\"OVN\"/></drop></qiv>"},
    };
    for (const auto &c : cases) {
        pugi::xml_document file;
        // pugixml drops comments with its default options, so they are asked for here and again
        // when the saved file is read. Otherwise the test could neither store them nor see whether
        // they were kept.
        ASSERT_TRUE(file.load_string(c.content.toUtf8().constData(), pugi::parse_default | pugi::parse_comments));
        ASSERT_TRUE(SaveSettingsFile(QLatin1String(c.file), file.document_element()));
    }
    Open();
    AddReminderAndPickupService();
    Ok();
    EXPECT_FALSE(dialog->isVisible());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        pugi::xml_document saved;
        ASSERT_TRUE(saved.load_string(ServerFile(c.file).toUtf8().constData(),
                                      pugi::parse_default | pugi::parse_comments));
        EXPECT_EQ(RawXml(saved.document_element()), c.saved);
    }
}

// A reminders or auto-query file the server could not read (not XML, XML of
// another kind) is not lost at the dialog's OK: the server
// keeps it beside, as it was, before the dialog's lists replace it, and the
// despatcher is told where; when it cannot be kept, nothing is replaced.
TEST_F(PrefsTools, AnUnreadableRemindersOrAutoQueryFileIsKeptBesideBeforeTheSave)
{
    const struct {
        const char *name;
        QString reminders;
        QString autoquery;
    } cases[] = {
        {"not XML", QStringLiteral("OVN;2;0;0;30;60"), QStringLiteral("pickup: Picked up?")},
        {"another root", QStringLiteral("<preferences><reminder code=\"OVN\" table=\"2\"/></preferences>"),
         QStringLiteral("not XML <either")},
        {"a web page", QStringLiteral("<html><body><p>reminders</p></body></html>"),
         QStringLiteral("<html><body><p>queries</p></body></html>")},
    };
    // Writes directly into the server's database, because SaveSettingsFile takes an XML element
    // and some of these contents are not XML. Quotes are doubled for the SQL text, and a file
    // already stored under the name is replaced.
    const auto store = [](const char *name, const QString &text) {
        server->query(QStringLiteral("INSERT OR REPLACE INTO files(name, content) VALUES('%1', '%2')")
                          .arg(QLatin1String(name), QString(text).replace(QLatin1Char('\''), QStringLiteral("''"))));
    };
    const QString keptPrefix[] = {
        QStringLiteral("The driver reminders were saved. The reminders file the server could not read is kept on "
                       "the server as \""),
        QStringLiteral("The auto-query messages were saved. The auto-query file the server could not read is kept "
                       "on the server as \"")};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The refused copy comes first. It leaves both files as they were, and each pass stores
        // the unreadable contents again before it opens a new dialog.
        for (const bool keepRefused : {true, false}) {
            SCOPED_TRACE(keepRefused ? "the copy refused" : "the copy made");
            store("driverReminders.xml", c.reminders);
            store("autoquery.xml", c.autoquery);
            ScriptedMessageAnswerer answers;
            Open();
            AddReminderAndPickupService();
            // The refusal is set up after the dialog has loaded and the entries are made, so that
            // it meets the copy requested by OK.
            if (keepRefused)
                ASSERT_TRUE(server->control(QStringLiteral(
                    "<refuse module=\"qivpsmallfiles\" element=\"xmlcopy\" reason=\"disk full\"/>")));
            Ok();
            if (keepRefused) {
                // The auto-query file (saved with the settings) cannot be
                // kept: it is not replaced, which is said, and the OK stops
                // there, before the reminders.
                EXPECT_EQ(ServerFile("driverReminders.xml"), c.reminders);
                EXPECT_EQ(ServerFile("autoquery.xml"), c.autoquery);
                // The name of the copy is not known beforehand, so it is taken out of the message
                // itself, as the text between the first two quotes. This comparison therefore
                // checks the words around the name, and the next check covers how the name begins.
                EXPECT_EQ(answers.texts(),
                          QStringList{QStringLiteral("The preferences could not be saved on the server.\r\nthe "
                                                     "server's auto-query file could not be kept as \"%1\" first "
                                                     "(disk full)")
                                          .arg(answers.count() ? answers.texts()
                                                                     .value(0)
                                                                     .section(QLatin1Char('"'), 1, 1)
                                                               : QString())});
                EXPECT_TRUE(answers.texts().value(0).contains(QStringLiteral("\"autoquery.unreadable.")));
                // The dialog is still there after the failed OK. It is dropped here so that the
                // next pass starts with a fresh one.
                dialog.reset();
                continue;
            }
            EXPECT_TRUE(ServerFile("driverReminders.xml").contains(QLatin1String("code=\"EXP\"")));
            EXPECT_TRUE(ServerFile("autoquery.xml").contains(QLatin1String("<serv code=\"EXP\"")));
            // In the same order as keptPrefix, reminders first, because the loop below uses one
            // index for both.
            const QString original[] = {c.reminders, c.autoquery};
            for (int f = 0; f < 2; ++f) {
                QString keptAs;
                // Searches the messages for the one that names this file's copy, so the test does
                // not depend on which of the two files is reported first.
                for (const QString &text : answers.texts())
                    if (keptAs.isEmpty())
                        keptAs = KeptCopyName(text, keptPrefix[f]);
                EXPECT_TRUE(IsUnreadableCopyOf(keptAs, QLatin1String(f == 0 ? "driverReminders.xml" : "autoquery.xml")))
                    << answers.texts().join(QLatin1Char('\n')).toStdString();
                // The copy must hold the unreadable text exactly, including what could not be
                // parsed.
                EXPECT_EQ(ServerFileContent(*server, keptAs), original[f]);
            }
            dialog.reset();
        }
    }
}

// Tells apart two cases that could look alike: no answer from the server, where the page is
// disabled and nothing may be written, and an answer that there is no file, where the page can be
// used and the first save creates it.
TEST_F(PrefsTools, RemindersWithoutAnswerDisableThePageAndAMissingFileStartsEmpty)
{
    Open();
    // The connection is closed before the request is answered, so LoadReminders cannot know what
    // the server holds. Saving the dialog's list after that could replace reminders nobody has
    // seen, which is why SaveReminders returns false and the log shows no save.
    ASSERT_TRUE(server->control(QStringLiteral("<close module=\"qivpsmallfiles\" when=\"before\"/>")));
    dialog->LoadReminders();
    ShowPage(13);
    EXPECT_FALSE(dialog->DriverReminders->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(QStringLiteral("Button36"))->isEnabled());
    EXPECT_TRUE(Find<QLabel>(QStringLiteral("Page13Note"))->isVisible());
    EXPECT_FALSE(dialog->SaveReminders());
    Ok();
    EXPECT_EQ(Saves("driverReminders.xml"), 0);
    dialog.reset();

    // A new site: no file. The page starts empty; a save creates the file.
    server->query(QStringLiteral("DELETE FROM files WHERE name = 'driverReminders.xml'"));
    Open();
    ShowPage(13);
    // The heading and one empty row, so an empty file still gives a row to look at.
    EXPECT_EQ(dialog->DriverReminders->model()->rowCount(), 2);
    EXPECT_EQ(GridText(dialog->DriverReminders, 1, 0), QString());
    TypeInto(dialog->reminderFields[0], QStringLiteral("EXP"));
    TypeInto(dialog->reminderFields[4], QStringLiteral("10"));
    Click(QStringLiteral("Button36"));
    Ok();
    EXPECT_TRUE(ServerFile("driverReminders.xml").contains(QLatin1String("code=\"EXP\"")));
}

// ---------------------------------------------------------------------------
// Auto Query Services

TEST_F(PrefsTools, AutoQueryListsAndMessagesRoundTrip)
{
    Open();
    // The hook is set while the dialog exists and has to be empty again once it is destroyed, as
    // checked further down. Otherwise a later settings load could call into a dialog that is gone.
    EXPECT_EQ(PreferencesDialogHooks.LoadAutoQuery != nullptr, true);
    ShowPage(16);
    EXPECT_EQ(dialog->PickupMessage->text(), QStringLiteral("Has the freight been picked up?"));
    EXPECT_EQ(dialog->DropServices->count(), 1);
    ASSERT_EQ(dialog->PickupServices->count(), 2);
    // A click copies the row; save trims, refuses a repeat, takes one empty row.
    QTest::mouseClick(dialog->PickupServices->viewport(), Qt::LeftButton, {},
                      dialog->PickupServices->visualItemRect(dialog->PickupServices->item(1)).center());
    EXPECT_EQ(dialog->PickupCode->text(), QStringLiteral("EXP"));
    // The code is trimmed but keeps its case. "OVN" then counts as a repeat of "ovn" and is not
    // added, though the field is emptied all the same. An empty code is accepted once and refused
    // the second time as a repeat, so the list ends as STD, EXP, ovn and an empty row.
    TypeInto(dialog->PickupCode, QStringLiteral("  ovn  "));
    Click(QStringLiteral("Button25"));
    TypeInto(dialog->PickupCode, QStringLiteral("OVN"));
    Click(QStringLiteral("Button25"));
    EXPECT_EQ(dialog->PickupCode->text(), QString());
    Click(QStringLiteral("Button25"));
    Click(QStringLiteral("Button25"));
    QStringList rows;
    for (int i = 0; i < dialog->PickupServices->count(); ++i)
        rows << dialog->PickupServices->item(i)->text();
    EXPECT_EQ(rows, QStringList({"STD", "EXP", "ovn", ""}));
    // Delete the drop list's only row; a new message.
    QTest::mouseClick(dialog->DropServices->viewport(), Qt::LeftButton, {},
                      dialog->DropServices->visualItemRect(dialog->DropServices->item(0)).center());
    Click(QStringLiteral("Button22"));
    EXPECT_EQ(dialog->DropServices->count(), 0);
    TypeInto(dialog->DropMessage, QStringLiteral("  Delivered?  "));
    TypeInto(dialog->DropCode, QStringLiteral("RET"));
    Click(QStringLiteral("Button21"));
    Grab(16, QStringLiteral("auto-query-services.png"));
    Ok();
    EXPECT_FALSE(dialog->isVisible());
    dialog.reset();
    // Checked after the dialog has been destroyed, not merely closed by OK.
    EXPECT_FALSE(PreferencesDialogHooks.LoadAutoQuery);

    pugi::xml_document file;
    ASSERT_TRUE(ParseXml(file, ServerFile("autoquery.xml")));
    const pugi::xml_node root = file.document_element();
    EXPECT_STREQ(root.first_child().name(), "pickup");
    EXPECT_STREQ(root.first_child().next_sibling().name(), "drop");
    EXPECT_STREQ(root.child("drop").attribute("msg").value(), "Delivered?");
    EXPECT_STREQ(root.child("drop").child("serv").attribute("code").value(), "RET");
    int serv = 0;
    for (pugi::xml_node s = root.child("pickup").child("serv"); s; s = s.next_sibling("serv"))
        ++serv;
    // The empty row is written as a service too, so four elements are expected, and the list shows
    // four again when the dialog is next opened.
    EXPECT_EQ(serv, 4);
    // Shown again: read back from the server.
    Open();
    EXPECT_EQ(dialog->DropMessage->text(), QStringLiteral("Delivered?"));
    EXPECT_EQ(dialog->PickupServices->count(), 4);
}

// The page shows the first list of each name; OK writes each list back as
// it was read (a later one of a name, one of another name space, in its
// place) with the despatcher's change in the shown one, and no list the
// file did not have unless the despatcher entered one.
TEST_F(PrefsTools, AutoQueryListsAreWrittenBackAsRead)
{
    // The file has two pickup lists and a drop list with a prefix. The page shows the first pickup
    // list, while "x:drop" is a different name from "drop", so the page's delivery part starts
    // empty.
    const char *const file =
        R"(<qiv><pickup msg="Picked up?" by="tom"><serv code="STD"/></pickup>)"
        R"(<pickup msg="Collected?" by="ann"><serv code="OVN"/></pickup><x:drop msg="Delivered?"><serv code="RET"/></x:drop></qiv>)";
    const struct {
        const char *name;
        const char *dropMessage;   // typed on the page; null: none
        const char *saved;
    } cases[] = {
        {"a pickup service added", nullptr,
         R"(<qiv><pickup msg="Picked up?" by="tom"><serv code="STD"/><serv code="EXP"/></pickup>)"
         R"(<pickup msg="Collected?" by="ann"><serv code="OVN"/></pickup><x:drop msg="Delivered?"><serv code="RET"/></x:drop></qiv>)"},
        // Written after the shown pickup list, before what the file held
        // after that list.
        {"a delivery message entered", "Handed over?",
         R"(<qiv><pickup msg="Picked up?" by="tom"><serv code="STD"/><serv code="EXP"/></pickup><drop msg="Handed over?"/>)"
         R"(<pickup msg="Collected?" by="ann"><serv code="OVN"/></pickup><x:drop msg="Delivered?"><serv code="RET"/></x:drop></qiv>)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Read again while the dialog is open (a settings load): the page
        // keeps nothing of the file read before (the demo's delivery list).
        Open();
        pugi::xml_document stored;
        ASSERT_TRUE(ParseXml(stored, QString::fromLatin1(file)));
        ASSERT_TRUE(SaveSettingsFile(QStringLiteral("autoquery.xml"), stored.document_element()));
        // Replaces what Open had read with the file stored just above. The checks that follow
        // would find the demo's delivery message and service if anything of the first load were
        // left.
        ASSERT_TRUE(dialog->LoadAutoQuery());
        ShowPage(16);
        EXPECT_EQ(dialog->PickupMessage->text(), QStringLiteral("Picked up?"));
        ASSERT_EQ(dialog->PickupServices->count(), 1);
        EXPECT_EQ(dialog->PickupServices->item(0)->text(), QStringLiteral("STD"));
        EXPECT_EQ(dialog->DropMessage->text(), QString());
        EXPECT_EQ(dialog->DropServices->count(), 0);
        TypeInto(dialog->PickupCode, QStringLiteral("EXP"));
        Click(QStringLiteral("Button25"));
        if (c.dropMessage)
            TypeInto(dialog->DropMessage, QString::fromLatin1(c.dropMessage), true);
        ExpectReadable(dialog.get(), QStringLiteral("preferences_tools_auto_query_as_read"));
        Ok();
        EXPECT_FALSE(dialog->isVisible());
        dialog.reset();
        pugi::xml_document saved;
        ASSERT_TRUE(ParseXml(saved, ServerFile("autoquery.xml")));
        // Without a delivery message or service no drop element may appear in the file, as in the
        // first case. In the second case the message alone is enough to create one.
        EXPECT_EQ(RawXml(saved.document_element()), c.saved);
    }
}

// The other settings must still be saved when the auto-query file could not be read. The page is
// disabled with a note, OK closes the dialog, and the log shows one save of the preferences and
// none of this file.
TEST_F(PrefsTools, AnAutoQueryFileWithoutAnswerIsNeverWritten)
{
    Open();
    ASSERT_TRUE(server->control(QStringLiteral("<close module=\"qivpsmallfiles\" when=\"before\"/>")));
    EXPECT_FALSE(dialog->LoadAutoQuery());
    ShowPage(16);
    EXPECT_FALSE(dialog->PickupServices->isEnabled());
    EXPECT_TRUE(Find<QLabel>(QStringLiteral("Page16Note"))->isVisible());
    // Cleared just before OK, so that the counts below cover what OK itself sends.
    server->clearRequests();
    Ok();
    EXPECT_FALSE(dialog->isVisible()); // the settings themselves were saved
    EXPECT_EQ(Saves("despatchPreferences.xml"), 1);
    EXPECT_EQ(Saves("autoquery.xml"), 0);
}

// ---------------------------------------------------------------------------
// Suburb coordinate tools

class SuburbTools : public PrefsTools {
public:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(PrefsTools::SetUp());
        InitSuburbTable();
        ASSERT_GT(LoadCompanySuburbsForTest(0), 40);
        // The coordinate tools are shown for this login alone, so it replaces the "admin" set by
        // the base fixture, whose TearDown puts "admin" back.
        OperatorName = QStringLiteral("QDM");
    }
    void TearDown() override
    {
        InitSuburbTable();
        PrefsTools::TearDown();
    }
    // The grid lists the suburbs in code order without gaps, so the row of a code is the number of
    // lower codes in use. With codes 1, 2, 3 and 200 in use, for example, 200 is in row 3. The
    // code asked for is taken to exist; it is not checked.
    int RowOfCode(int code)
    {
        int r = 0;
        for (int c = 1; c < code; ++c)
            if (SuburbTable[0][size_t(c)])
                ++r;
        return r;
    }
    QString Cell(int code, int col) { return GridText(dialog->SuburbGrid, RowOfCode(code), col); }
    // Showing the page does not fill the grid; the click on Button31 does, and it also reads the
    // suburbs afresh after a change of settings.
    void LoadGrid()
    {
        ShowPage(6);
        Click(QStringLiteral("Button31"));
    }
    QList<TestServer::Logged> Lookups() const { return server->requests(QStringLiteral("web")); }
};

TEST_F(SuburbTools, ShownOnlyToTheMaintenanceLogin)
{
    // The login name is compared without regard to case. It is set before Open, and a new dialog
    // is made for each name.
    for (const auto &[name, shown] : {std::pair{"QDM", true}, std::pair{"qdm", true}, std::pair{"admin", false}}) {
        OperatorName = QLatin1String(name);
        Open();
        ShowPage(6);
        EXPECT_EQ(dialog->SuburbGrid->isVisible(), shown) << name;
        EXPECT_EQ(Find<QPushButton>(QStringLiteral("Button34"))->isVisible(), shown) << name;
        dialog.reset();
    }
}

TEST_F(SuburbTools, LoadShowsCompanyZeroInCodeOrder)
{
    // German writes a decimal comma. The expected coordinates still have a point and eight
    // decimals, so the grid's texts must not follow the locale; they are later sent to the server
    // in the same form.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Open();
    LoadGrid();
    QTableView *grid = dialog->SuburbGrid;
    EXPECT_EQ(grid->model()->rowCount(), 48);
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Postcode"));
    EXPECT_EQ(Cell(1, 0), QStringLiteral("Melbourne"));
    EXPECT_EQ(Cell(1, 1), QStringLiteral("3000"));
    EXPECT_EQ(Cell(1, 2), QStringLiteral("-37.81360000"));
    EXPECT_EQ(Cell(1, 3), QStringLiteral("144.96310000"));
    EXPECT_EQ(Cell(202, 1), QString()); // postcode 0
    EXPECT_EQ(Cell(200, 2), QString()); // no coordinates
    EXPECT_EQ(GridText(grid, 47, 0), QStringLiteral("Torquay"));
    // Changed while the dialog is open, so the new heading and the other postcode column appear
    // when the grid is loaded again.
    UsaSettings = true;
    Click(QStringLiteral("Button31"));
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("ZipCode"));
    EXPECT_EQ(Cell(1, 1), QStringLiteral("MEL"));
    EXPECT_EQ(Cell(202, 1), QString());
}

TEST_F(SuburbTools, LookUpRetriesOnceReportsTwoFailuresAndSkipsLowCodes)
{
    Open();
    LoadGrid();
    ScriptedMessageAnswerer messages;
    // Lara: refused twice (message, row unchanged); Ballarat: refused once
    // (retried silently); Bendigo: two places, the last wins.
    ASSERT_TRUE(server->control(QStringLiteral("<webfail path=\"/locate-suburb\" how=\"503\" count=\"3\"/>")));
    server->clearRequests();
    Click(QStringLiteral("Button32"));
    EXPECT_TRUE(Find<QPushButton>(QStringLiteral("Button32"))->isEnabled());
    const auto lookups = Lookups();
    ASSERT_EQ(lookups.size(), 6); // 200 twice, 201 twice, 202, 203: nothing below 200
    EXPECT_EQ(lookups[0].path, QStringLiteral("/locate-suburb"));
    EXPECT_EQ(lookups[0].fields, (QList<QPair<QString, QString>>{{"suburb", "Lara"}, {"postcode", "3212"}}));
    // Index 4 is the look-up for code 202, after two tries each for 200 and 201. Its postcode is
    // 0, which is sent as an empty field.
    EXPECT_EQ(lookups[4].fields, (QList<QPair<QString, QString>>{{"suburb", "Bendigo"}, {"postcode", ""}}));
    EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("Could not resolve host for %1, request failed").arg(WebServiceHost)}));
    EXPECT_EQ(Cell(200, 2), QString());
    EXPECT_EQ(Cell(201, 2), QStringLiteral("-37.56220000"));
    EXPECT_EQ(Cell(201, 3), QStringLiteral("143.85030000"));
    EXPECT_EQ(Cell(202, 2), QStringLiteral("-36.75900000"));
    EXPECT_EQ(Cell(202, 3), QStringLiteral("144.28200000"));
    EXPECT_EQ(Cell(203, 2), QStringLiteral("-38.33110000"));
    EXPECT_EQ(Cell(1, 2), QStringLiteral("-37.81360000")); // below 200: untouched

    // A closed connection is tried again without a message.
    messages.clear();
    // Clears the grid's coordinates first, so that a value seen afterwards must come from the new
    // look-up.
    Click(QStringLiteral("Button33"));
    ASSERT_TRUE(server->control(QStringLiteral("<webfail path=\"/locate-suburb\" how=\"close\"/>")));
    Click(QStringLiteral("Button32"));
    EXPECT_EQ(messages.count(), 0);
    EXPECT_EQ(Cell(200, 2), QStringLiteral("-38.02340000"));

    // A reply that is not XML leaves the row as it is.
    ASSERT_TRUE(server->control(QStringLiteral("<webreply path=\"/locate-suburb\" count=\"4\">not xml at all</webreply>")));
    Click(QStringLiteral("Button33"));
    EXPECT_EQ(Cell(1, 2), QString());
    Click(QStringLiteral("Button32"));
    EXPECT_EQ(Cell(201, 2), QString());
    EXPECT_EQ(Cell(203, 2), QString());
    Click(QStringLiteral("Button33"));
    EXPECT_EQ(Cell(202, 2), QString());
}

TEST_F(SuburbTools, UpdateQivSendsFilledRowsOnlyAndTheServerKeepsThem)
{
    Open();
    LoadGrid();
    // Fills the four suburbs that had no coordinates. Now the whole grid has them, and the update
    // sends one request for each of the 48 rows.
    Click(QStringLiteral("Button32"));
    EXPECT_EQ(Cell(200, 2), QStringLiteral("-38.02340000"));
    Grab(6, QStringLiteral("service-areas-maintenance.png"));
    server->clearRequests();
    Click(QStringLiteral("Button34"));
    int sent = 0;
    QString lara;
    for (const auto &r : server->requests(QStringLiteral("despatch")))
        if (r.text.contains(QLatin1String("addsublatlong"))) {
            ++sent;
            if (r.text.contains(QLatin1String("subno=\"200\"")))
                lara = r.text;
        }
    EXPECT_EQ(sent, 48);
    EXPECT_TRUE(lara.contains(QLatin1String("lat=\"-38.02340000\""))) << lara.toStdString();
    EXPECT_TRUE(lara.contains(QLatin1String("long=\"144.40550000\"")));
    EXPECT_TRUE(lara.contains(QLatin1String("company=\"DEMO\"")));
    // Looks at the database as well as the request, to show that the server stored the numbers and
    // not just that they were sent.
    const auto rows = server->query(QStringLiteral("SELECT lat, long FROM suburbs WHERE company = 0 AND code = 200"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_NEAR(rows[0].value(0).toDouble(), -38.0234, 1e-9);
    EXPECT_NEAR(rows[0].value(1).toDouble(), 144.4055, 1e-9);

    // After "Clear All" nothing is sent: the server's coordinates stay.
    Click(QStringLiteral("Button33"));
    server->clearRequests();
    Click(QStringLiteral("Button34"));
    EXPECT_TRUE(server->requests(QStringLiteral("despatch")).isEmpty());
    EXPECT_EQ(server->query(QStringLiteral("SELECT lat FROM suburbs WHERE company = 0 AND code = 200")).value(0).value(0).toDouble(),
              rows[0].value(0).toDouble());
}

// Suburbs whose coordinates the server does not take are said in one
// message with its reason; the server keeps their coordinates, the others
// are saved.
TEST_F(SuburbTools, CoordinatesNotSavedAreSaidWithTheReason)
{
    Open();
    LoadGrid();
    Click(QStringLiteral("Button32"));
    const QString held = QStringLiteral("SELECT lat FROM suburbs WHERE company = 0 AND code = %1");
    struct Case { const char *refusal, *reason; };
    const Case cases[] = {
        {"count=\"2\" status=\"LOCKED\" reason=\"Suburb locked\"", "Suburb locked"},
        // (The coordinates read no STATUS and no section: only a refusal is one.)
        {"nth=\"3\" form=\"commanderror\" reason=\"Suburb locked\"", "Suburb locked"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.refusal);
        // The server's coordinates before, of every suburb.
        QMap<int, QString> before;
        // Read anew for each case, because the first case changes the server's coordinates and
        // they are set to 0 after it.
        for (const QStringList &r : server->query(QStringLiteral("SELECT code, lat FROM suburbs WHERE company = 0")))
            before[r.value(0).toInt()] = r.value(1);
        server->clearRequests();
        ScriptedMessageAnswerer answers;
        ASSERT_TRUE(server->control(
            QStringLiteral("<refuse module=\"despatch\" element=\"job\" command=\"addsublatlong\" %1/>").arg(QLatin1String(c.refusal))));
        Click(QStringLiteral("Button34"));
        QList<int> sent;
        // The codes are gathered in the order they were sent. The refusal works by position, so
        // this order tells which suburbs it hit, whatever their codes are.
        for (const auto &r : server->requests(QStringLiteral("despatch")))
            if (r.text.contains(QLatin1String("addsublatlong"))) {
                static const QRegularExpression subno(QStringLiteral("subno=\"(\\d+)\""));
                sent << subno.match(r.text).captured(1).toInt();
            }
        ASSERT_EQ(sent.size(), 48);
        // With "count" the first two requests are refused; with "nth" it is the third, at index 2.
        const QList<int> refused = QString::fromLatin1(c.refusal).startsWith(QLatin1String("count")) ? sent.mid(0, 2) : sent.mid(2, 1);
        QStringList codes;
        for (int code : refused)
            codes << QString::number(code);
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("The coordinates of these suburbs were not saved on the server: ")
                                               + codes.join(QStringLiteral(", ")) + QStringLiteral("\r\n")
                                               + QLatin1String(c.reason)});
        for (int code : refused)
            EXPECT_EQ(server->query(held.arg(code)).value(0).value(0), before.value(code)) << code;
        // The fourth request is accepted in both cases, so it stands for the suburbs that are
        // saved. Its stored value must match the grid.
        const int taken = sent.value(3);
        EXPECT_NEAR(server->query(held.arg(taken)).value(0).value(0).toDouble(),
                    Cell(taken, 2).toDouble(), 1e-9) << taken;
        // Cleared on the server between the cases, so that a kept value shows.
        server->query(QStringLiteral("UPDATE suburbs SET lat = '0' WHERE company = 0"));
        ASSERT_EQ(server->query(held.arg(taken)).value(0).value(0).toDouble(), 0.0);
    }
}

TEST_F(SuburbTools, ClosingDuringAWalkStopsItAfterTheCurrentRowAndTheOtherButtonsWait)
{
    Open();
    LoadGrid();
    Click(QStringLiteral("Button32"));
    server->clearRequests();
    // Both flags start with the value that fails the test, so it also fails if the timer's
    // function never runs.
    bool othersEnabled = true;
    bool closedAtOnce = true;
    // Cancel while "UpdateQiv" walks: the first row's pause runs it.
    QTimer::singleShot(0, dialog.get(), [&] {
        othersEnabled = Find<QPushButton>(QStringLiteral("Button31"))->isEnabled()
                        || Find<QPushButton>(QStringLiteral("Button33"))->isEnabled();
        QTest::mouseClick(dialog->CancelButton, Qt::LeftButton);
        closedAtOnce = !dialog->isVisible();
    });
    // Returns when the walk has ended, so the checks after it see the final state. All rows have
    // coordinates here, and a walk that ignored the Cancel would send 48 requests instead of at
    // most one.
    Click(QStringLiteral("Button34"));
    EXPECT_FALSE(othersEnabled);
    EXPECT_FALSE(closedAtOnce);      // not while the walk runs
    EXPECT_FALSE(dialog->isVisible()); // but once it has ended
    EXPECT_FALSE(dialog->SuburbWalkRunning());
    EXPECT_LE(server->requests(QStringLiteral("despatch")).size(), 1);
}

TEST_F(SuburbTools, TheCompanyGoesOnlyWithTwoCompanies)
{
    // Calls the command directly, without the dialog. With one company the request has no company
    // attribute, and with two it has. The coordinate's surrounding spaces are removed before it is
    // sent.
    for (const int count : {1, 2}) {
        CompanyCount = count;
        server->clearRequests();
        EXPECT_TRUE(DCAddSuburbLatLong(203, QStringLiteral(" -38.5 "), QStringLiteral("144.25")));
        const auto sent = server->requests(QStringLiteral("despatch"));
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].text.contains(QLatin1String("company=")), count > 1) << sent[0].text.toStdString();
        EXPECT_TRUE(sent[0].text.contains(QLatin1String("lat=\"-38.5\"")));
    }
    // The server's suburb list returns the new coordinates.
    InitSuburbTable();
    LoadCompanySuburbsForTest(0);
    EXPECT_DOUBLE_EQ(SuburbTable[0][203]->slat, -38.5);
    EXPECT_DOUBLE_EQ(SuburbTable[0][203]->slong, 144.25);
}

} // namespace
