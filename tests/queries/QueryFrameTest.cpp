// The queries frame without a server: which queries it shows (each rule of
// its filter), its cells and row colours, its settings read from the
// registry and the site defaults, and the keys it leaves to the edits.
#include "Readability.h"
#include "TempRegistry.h"

#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "frames/queries/TFrameQueries.h"
#include "model/TListJob.h"
#include "model/TdriverDetails.h"
#include "platform/Clock.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace {

// Runs the frame against a small in-memory world, so each test can set up a case and ask the frame
// for its answer directly. Tests fill the maps and sets through Driver and Job, and the callbacks
// in the frame's source read them at each call, so a later change to a driver counts at once.
// Queries built by Query are passed straight to the frame's methods instead of going through a
// list. Preferences are globals that outlive a test, so TearDown puts back the query texts and the
// own-number switch.
class QueryFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The time column leaves out the date for today's queries, so CellTexts can expect a bare
        // "09:05" only while the clock stands on 12 December 2026.
        clock = std::make_unique<ScopedLocalClock>(QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
        ServerClockOffset = 0;
        Queries::ResetForTest();
        frame = std::make_unique<TFrameQueries>();
        // The settings test writes under a key ending in "frmQueryFrameQueries1", which ends in
        // this object name. Keep the two in step.
        frame->setObjectName(QStringLiteral("FrameQueries1"));
        frame->resize(900, 300);
        // The frame's world: a roster, the jobs and the main window's drivers.
        frame->source.driver = [this](int drno) -> const TdriverDetails * {
            // Looks up with find because operator[] would add an empty entry and turn an unknown
            // driver into a known one. The pointer leads into the map, whose nodes stay put as
            // others are added.
            const auto it = drivers.find(drno);
            return it == drivers.end() ? nullptr : &it->second;
        };
        frame->source.driverShown = [this](int drno) { return shownDrivers.contains(drno); };
        // The second argument is ignored: jobs here are told apart by book alone.
        frame->source.job = [this](int book, int) -> const TListJob * {
            const auto it = jobs.find(book);
            return it == jobs.end() ? nullptr : &it->second;
        };
        // The pair is company first, then area, and tests must insert it in that order.
        frame->source.channelCovers = [this](int company, int area) { return channels.contains({company, area}); };
        // Must be the same ten o'clock that Job counts back from, or the ages in the filter cases
        // shift.
        frame->source.now = [] { return EncodeDateTime(2026, 12, 12, 10, 0); };
    }
    void TearDown() override
    {
        // The frame goes first because its callbacks read the maps and sets below. Left to the
        // members' own order, those would be destroyed before it.
        frame.reset();
        Queries::ResetForTest();
        // The texts are used from index 1 to 3, not from 0.
        for (int i = 1; i <= 3; ++i)
            PrefQueryText[i].clear();
        PrefShowOwnNo = false;
        clock.reset();
    }
    void Driver(int drno, int loggedon)
    {
        // Creates the entry or updates it, so a second call for the same number replaces the login
        // state. The tests use 1 for logged on and 4 for logged off.
        TdriverDetails &d = drivers[drno];
        d.drNumber = drno;
        d.drloggedon = loggedon;
    }
    // A job: allocated (allocatedAgo >= 0) and completed (completedAgo >= 0) so
    // many minutes before ten o'clock.
    void Job(int book, int drno, int allocatedAgo, int completedAgo, int company = 0, int area = 0)
    {
        TListJob &j = jobs[book];
        j.book = book;
        j.drno = drno;
        const TDateTime ten = EncodeDateTime(2026, 12, 12, 10, 0);
        // A TDateTime counts in days, so minutes are divided by 1440: an age of 60 gives 09:00 and
        // 31 gives 09:29. A negative age stores 0, meaning it never happened, while an age of 0 is
        // ten o'clock itself.
        j.time_a = allocatedAgo >= 0 ? ten - allocatedAgo / 1440.0 : 0;
        j.time_c = completedAgo >= 0 ? ten - completedAgo / 1440.0 : 0;
        j.company = company;
        j.sa = area;
    }
    // The default destination of 2 is one that clearing ShowPending does not hide, and the default
    // text matches no exclusion, so a case meets those rules only when it asks for them.
    static TQuery Query(int jobno, int dno, int destination = 2, const QString &data = QStringLiteral("hello"))
    {
        TQuery q;
        q.id = 1;
        q.jobno = jobno;
        q.dno = dno;
        q.destination = destination;
        q.data = data;
        return q;
    }

    std::unique_ptr<ScopedLocalClock> clock;
    std::unique_ptr<TFrameQueries> frame;
    std::map<int, TdriverDetails> drivers;
    std::map<int, TListJob> jobs;
    QSet<int> shownDrivers;
    QSet<QPair<int, int>> channels;
};

TEST_F(QueryFrameTest, WhichQueriesShow)
{
    Driver(7, 1);     // logged on, not shown on the main window
    Driver(8, 4);     // logged off
    Driver(9, 1);     // shown
    shownDrivers << 9;
    // Jobs 500 and 501 sit on either side of the half-hour limit. Job 503 shows that age alone is
    // not enough, as its known driver is logged on and not shown.
    Job(500, 99, 60, 31);  // completed 31 minutes ago by a driver the roster lacks
    Job(501, 7, 60, 30);   // completed 30 minutes ago by driver 7
    Job(502, 9, 60, 30);   // the same, by a shown driver
    Job(503, 7, 60, 45);   // completed long ago by a logged-on driver not shown
    Job(504, 8, 20, -1);   // allocated to a logged-off driver
    Job(505, 7, 20, -1);   // allocated to a driver not shown
    Job(506, 0, -1, -1, 1, 12);  // unallocated in a covered area
    Job(507, 0, -1, -1, 1, 13);  // unallocated elsewhere
    channels << qMakePair(1, 12);
    // Stays in the list for the whole test. It matches inside a longer text, as in "Send the
    // INVOICE".
    frame->excludeList->addItem(QStringLiteral("invoice"));

    struct Case {
        const char *what;
        TQuery q;
        bool mine;      // "Show Only my queries"
        bool expected;
    };
    const Case cases[] = {
        {"exclusion ignores case", Query(0, 0, 2, QStringLiteral("Send the INVOICE")), false, false},
        {"awaiting a driver, pending shown", Query(0, 0, 0), false, true},
        {"not mine: shown", Query(501, 7), false, true},
        {"no job, nobody known", Query(0, 0), true, true},
        {"no job, driver 7 on, not shown", Query(0, 7), true, false},
        {"no job, driver 8 logged off", Query(0, 8), true, true},
        {"no job, driver 9 shown", Query(0, 9), true, true},
        {"no job, driver unknown to the roster", Query(0, 55), true, false},
        {"job not in the lists", Query(999, 0), true, true},
        {"completed 31 minutes ago, driver unknown", Query(500, 0), true, true},
        {"completed 30 minutes ago, driver not shown", Query(501, 0), true, false},
        {"completed 30 minutes ago, driver shown", Query(502, 0), true, true},
        {"completed long ago, driver on and not shown", Query(503, 0), true, false},
        {"allocated to a logged-off driver", Query(504, 0), true, true},
        {"allocated to a driver not shown", Query(505, 0), true, false},
        {"unallocated, area covered", Query(506, 0), true, true},
        {"unallocated, area not covered", Query(507, 0), true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Set for each case, so no case depends on the one before it.
        frame->MyQueries->setChecked(c.mine);
        EXPECT_EQ(frame->QueryVisible(c.q), c.expected);
    }
    // The driver of the no-job case logs off: it shows.
    frame->MyQueries->setChecked(true);
    // The table expected this same query to be hidden. Only the login state changes, which shows
    // that the filter asks the roster again each time.
    drivers[7].drloggedon = 4;
    EXPECT_TRUE(frame->QueryVisible(Query(0, 7)));

    // The first rules decide before "mine".
    frame->MyQueries->setChecked(false);
    // Each box is put back before the next is tried, so a hidden query can be blamed on one rule.
    frame->hideJobQueries->setChecked(true);
    EXPECT_FALSE(frame->QueryVisible(Query(5, 0)));
    EXPECT_TRUE(frame->QueryVisible(Query(0, 0)));
    frame->hideJobQueries->setChecked(false);
    frame->HideNonJobQueries->setChecked(true);
    EXPECT_FALSE(frame->QueryVisible(Query(0, 0)));
    // A negative job number counts as no job, just like 0.
    EXPECT_FALSE(frame->QueryVisible(Query(-1, 0)));
    frame->HideNonJobQueries->setChecked(false);
    frame->ShowPending->setChecked(false);
    // Destination 1 is hidden along with the pending ones, while 2 stays.
    EXPECT_FALSE(frame->QueryVisible(Query(0, 0, 1)));
    EXPECT_TRUE(frame->QueryVisible(Query(0, 0, 2)));
}

TEST_F(QueryFrameTest, CellTexts)
{
    TQuery q = Query(5123, 0);
    q.fromoptr = QStringLiteral("maria");
    q.drno = QStringLiteral("A7");
    q.userno = QStringLiteral("PO-9");
    q.time = EncodeDateTime(2026, 12, 12, 9, 5);
    EXPECT_EQ(TFrameQueries::MessageGetText(0, &q), QStringLiteral("09:05"));
    // The 12th of last month is not today.
    q.time = EncodeDateTime(2026, 11, 12, 9, 5);
    EXPECT_EQ(TFrameQueries::MessageGetText(0, &q), QStringLiteral("12/11 09:05"));
    // A zero time means none and gives an empty cell, not the date that zero stands for.
    q.time = 0;
    EXPECT_EQ(TFrameQueries::MessageGetText(0, &q), QString());
    struct Case {
        int destination;
        const char *from;
    };
    // Only destinations 0 and 1 add a suffix; the others show the sender alone.
    for (const Case c : {Case{0, "maria>Driver"}, Case{1, "maria>Bookings"}, Case{2, "maria"}, Case{3, "maria"}}) {
        q.destination = c.destination;
        EXPECT_EQ(TFrameQueries::MessageGetText(1, &q), QLatin1String(c.from));
    }
    EXPECT_EQ(TFrameQueries::MessageGetText(2, &q), QStringLiteral("5123"));
    // With the switch on, the customer's own number wins, then the job number if that is empty,
    // then nothing if the job number is 0. The next lines remove them one at a time.
    PrefShowOwnNo = true;
    EXPECT_EQ(TFrameQueries::MessageGetText(2, &q), QStringLiteral("PO-9"));
    q.userno = QString();
    EXPECT_EQ(TFrameQueries::MessageGetText(2, &q), QStringLiteral("5123"));
    q.jobno = 0;
    EXPECT_EQ(TFrameQueries::MessageGetText(2, &q), QString());
    EXPECT_EQ(TFrameQueries::MessageGetText(3, &q), QStringLiteral("A7"));
    EXPECT_EQ(TFrameQueries::MessageGetText(4, &q), QStringLiteral("hello"));
    // The spaces around the name are trimmed before it goes into the prefix.
    q.claimed = QStringLiteral(" tom ");
    EXPECT_EQ(TFrameQueries::MessageGetText(4, &q), QStringLiteral("Claimed by: tom... hello"));
    EXPECT_EQ(TFrameQueries::MessageGetText(4, nullptr), QString());
}

TEST_F(QueryFrameTest, RowColourPrecedence)
{
    // CLDriver is left unset on purpose, so a query to destination 0 falls back to this
    // background.
    frame->CLBackground->setColour(0x00FFFFFF);
    frame->CLText->setColour(0x00000000);
    frame->CLDespatch->setColour(0x00C0FFC0);
    frame->CLBooking->setColour(0x00FFC0C0);
    struct Case {
        const char *texts[3];
        int destination;
        const char *data;
        TColor background;
        TColor text;
    };
    // The three backgrounds all differ, so the result tells which text matched. Texts 1 and 3
    // share a text colour, so that alone would not.
    PrefQueryBG[1] = 0x000000FF;
    PrefQueryFG[1] = 0x00FFFFFF;
    PrefQueryBG[2] = 0x0000FFFF;
    PrefQueryFG[2] = 0x00000080;
    PrefQueryBG[3] = 0x00FF0000;
    PrefQueryFG[3] = 0x00FFFFFF;
    // In the "POD" row the empty second text is passed over: it neither matches everything nor
    // ends the search. In the row with "late" twice, the second text gives 0x0000FFFF before the
    // third could give 0x00FF0000.
    const Case cases[] = {
        {{"", "", ""}, 2, "plain", 0x00C0FFC0, 0x00000000},      // the destination's colour
        {{"", "", ""}, 1, "plain", 0x00FFC0C0, 0x00000000},
        {{"", "", ""}, 0, "plain", 0x00FFFFFF, 0x00000000},      // the driver box is none
        {{"URGENT", "", ""}, 2, "URGENT now", 0x000000FF, 0x00FFFFFF},
        {{"URGENT", "", ""}, 2, "urgent now", 0x00C0FFC0, 0x00000000},  // case counts
        {{"URGENT", "late", ""}, 1, "running late", 0x0000FFFF, 0x00000080},
        {{"URGENT", "late", "late"}, 1, "running late", 0x0000FFFF, 0x00000080},  // first match wins
        {{"x", "", "POD"}, 1, "need POD", 0x00FF0000, 0x00FFFFFF},
        {{"", "late", ""}, 1, "running late", 0x00FFC0C0, 0x00000000},  // nothing without the first
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.data);
        // The table counts from 0 and the preferences from 1. All three are written each time, so
        // no text is left from the row before.
        for (int i = 0; i < 3; ++i)
            PrefQueryText[i + 1] = QString::fromLatin1(c.texts[i]);
        const TQuery q = Query(0, 0, c.destination, QString::fromLatin1(c.data));
        EXPECT_EQ(frame->RowBackground(q), c.background);
        EXPECT_EQ(frame->RowText(q), c.text);
    }
}

TEST_F(QueryFrameTest, SettingsFromTheRegistryAndTheSiteDefaults)
{
    TempRegistry registry;
    pugi::xml_document options;
    // No setting is given in both places, so this test does not say which would win. The
    // upper-case "TRUE" checks that case is ignored.
    options.load_string("<o><default key=\"queries.size\" value=\"14\"/><default key=\"queries.myqueries\" value=\"TRUE\"/>"
                        "<default key=\"queries.despatchcolor\" value=\"255\"/>"
                        "<default key=\"queries.showpending\" value=\"false\"/></o>");
    LoadOptionEntries(options.document_element().first_child());
    {
        // The inner scope closes the key before the frame reads it.
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Calvane\\Despatch") + RegistrySuffix +
                                    QStringLiteral("\\frmQueryFrameQueries1"),
                                true));
        reg.WriteBool(QStringLiteral("messagepreview"), true);
        reg.WriteInteger(QStringLiteral("bookingcolour"), 0x00FFC0C0);
        reg.WriteString(QStringLiteral("wavQueryAlert"), QStringLiteral("/sounds/q.wav"));
        reg.WriteString(QStringLiteral("excludeList0"), QStringLiteral("test"));
        reg.WriteString(QStringLiteral("excludeList1"), QStringLiteral("invoice"));
        // Number 2 is missing, so reading stops there and this entry is never listed.
        reg.WriteString(QStringLiteral("excludeList3"), QStringLiteral("after a gap"));
        reg.WriteInteger(QStringLiteral("col4"), 300);
    }
    frame->show();
    ASSERT_TRUE(frame->QueriesCreate(nullptr));
    // The size must reach both the spin box and the grid's font.
    EXPECT_EQ(frame->OptionFontSize->value(), 14);
    EXPECT_EQ(frame->MessageList->font().pointSize(), 14);
    EXPECT_TRUE(frame->MyQueries->isChecked());
    EXPECT_FALSE(frame->ShowPending->isChecked());
    EXPECT_EQ(frame->CLDespatch->colour(), TColor(255));
    EXPECT_EQ(frame->CLBooking->colour(), TColor(0x00FFC0C0));
    // Neither source names these two colours, so they stay at none.
    EXPECT_EQ(frame->CLDriver->colour(), clNone);
    EXPECT_EQ(frame->CLBackground->colour(), clNone);
    EXPECT_EQ(frame->QueryAlert->text(), QStringLiteral("/sounds/q.wav"));
    EXPECT_EQ(frame->wavQueryAlert, QStringLiteral("/sounds/q.wav"));
    ASSERT_EQ(frame->excludeList->count(), 2);  // up to the first gap
    EXPECT_EQ(frame->MessageList->columnWidth(4), 300);
    // The preview opened through its change handling; the options stay closed.
    EXPECT_TRUE(frame->ShowMessagePreview->isChecked());
    EXPECT_EQ(frame->MessagePanel->height(), frame->messagePanelHeight);
    EXPECT_EQ(frame->OptionsPanel->width(), 0);
    // Without a main window the frame stands in no main window: nothing is written.
    frame->OptionFontSize->setValue(8);
    frame->QueriesDestroy();
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Calvane\\Despatch") + RegistrySuffix +
                                QStringLiteral("\\frmQueryFrameQueries1"),
                            false));
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("size")));
    // The loaded defaults are held outside the frame and would otherwise carry over into later
    // tests.
    ResetLayoutOptions();
}

TEST_F(QueryFrameTest, PanelsSlideAndKeysInTheEditsAreLeftAlone)
{
    frame->show();
    ASSERT_TRUE(frame->QueriesCreate(nullptr));
    // The options panel starts at width 0, so this click opens it.
    frame->SpeedButton2Click();
    EXPECT_EQ(frame->OptionsPanel->width(), frame->optionsPanelWidth);
    frame->ShowMessagePreview->setChecked(true);
    EXPECT_EQ(frame->MessagePanel->height(), frame->messagePanelHeight);
    frame->ShowMessagePreview->setChecked(false);
    EXPECT_EQ(frame->MessagePanel->height(), 0);
    // Ctrl+H in an edit is not the frame's; on the grid it clears the preview.
    frame->Memo1->setPlainText(QStringLiteral("old"));
    frame->activateWindow();
    // A widget reports focus only in the active window, so the hasFocus checks below must wait for
    // it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    for (QWidget *edit : {static_cast<QWidget *>(frame->addexclude), static_cast<QWidget *>(frame->QueryAlert),
                          static_cast<QWidget *>(frame->DriverMessageAlert)}) {
        edit->setFocus();
        ASSERT_TRUE(edit->hasFocus()) << edit->objectName().toStdString();
        // False means the key was not taken and is left to the edit. The memo still holding "old"
        // after the loop confirms that nothing ran.
        EXPECT_FALSE(frame->QueriesKeypress(QChar(), 'H', Qt::ControlModifier));
        EXPECT_FALSE(frame->QueriesKeypress(QLatin1Char('s'), 0, Qt::NoModifier));
    }
    EXPECT_EQ(frame->Memo1->toPlainText(), QStringLiteral("old"));
    frame->MessageList->setFocus();
    EXPECT_TRUE(frame->QueriesKeypress(QChar(), 'H', Qt::ControlModifier));
    EXPECT_TRUE(frame->Memo1->toPlainText().isEmpty());
    EXPECT_TRUE(frame->QueriesKeypress(QChar(), 'R', Qt::ControlModifier));
    // The modifiers must match exactly: adding Shift makes it a different key.
    EXPECT_FALSE(frame->QueriesKeypress(QChar(), 'R', Qt::ControlModifier | Qt::ShiftModifier));
    // With no queries the grid keeps only its header and no current row.
    EXPECT_EQ(frame->RowCount(), 1);
    // Row 0 is the header, so a current row of 0 means no query is selected.
    EXPECT_EQ(frame->CurrentRow(), 0);
    frame->QueriesDestroy();
}

} // namespace
