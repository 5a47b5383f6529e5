// The preferences dialog against the test server's demo site: the pages
// generated from the settings vocabulary, every kind of field driven by keys
// and mouse, the list editors, OK saving on the server (read back from it),
// Cancel and Escape writing nothing, the refusals, and grabs of every page.
#include "Readability.h"
#include "PrefsDialogDriver.h"
#include "RawXml.h"
#include "SettingsTestSupport.h"

#include "ServerFixture.h"

#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/PrefsCaptions.h"
#include "core/ReferenceLists.h"
#include "core/ShellServices.h"
#include "core/TFQivP.h"
#include "core/UserPermissions.h"
#include "core/ZoneTables.h"
#include "model/TDriverListHandler.h"
#include "model/TdriverDetails.h"
#include "platform/InputPrompt.h"
#include "platform/MessageDialog.h"
#include "commands/ScreenServices.h"
#include "screens/preferences/PrefFields.h"
#include "screens/preferences/TFPreferences.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using Dialog = TFPreferences;

// Makes the grab directory first, because saving an image does not create missing folders.
// DESPATCH_GRAB_DIR has to be a string literal: the slash is joined to it by the compiler.
QString GrabPath(const QString &name)
{
    QDir().mkpath(QStringLiteral(DESPATCH_GRAB_DIR));
    return QStringLiteral(DESPATCH_GRAB_DIR "/") + name;
}

// Line breaks of stored texts compared as one kind (the dialog writes CR LF).
TPrefValue Normalised(TPrefValue v)
{
    // The value is a copy, so the caller's is left alone. Where it holds a single text the lines
    // are rejoined with LF, so "a\r\nb" equals "a\nb"; numbers, flags and lists pass unchanged.
    if (auto *s = std::get_if<QString>(&v))
        *s = SplitStoredLines(*s).join(QLatin1Char('\n'));
    return v;
}

// The same rule for a list snapshot, applied to each entry on its own, so the number and order of
// the entries still count in a comparison.
QStringList NormalisedLists(QStringList lists)
{
    for (QString &l : lists)
        l = SplitStoredLines(l).join(QLatin1Char('\n'));
    return lists;
}

// Joins the linked test server with the helpers that drive the dialog. SetUp puts the demo's files
// on the server and loads the globals from them; a test then opens the dialog, works it and
// presses OK or Cancel, and the helpers below judge the result by the requests the server logged
// and by the settings loaded back from it.
class PrefsDialog : public LinkedServerTest , public PrefsDialogDriver {
public:
    void SetUp() override
    {
        // A fatal failure in the base set-up returns from that function alone; the macro ends this
        // one too, before the link is used.
        ASSERT_NO_FATAL_FAILURE(LinkedServerTest::SetUp());
        // Has to be read before the default is changed, as TearDown puts this one back.
        savedLocale = QLocale();
        // Fixes the regional format, so the expected texts do not depend on the machine the test
        // runs on.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::Australia));
        QString reason;
        ASSERT_TRUE(link->Login("sarah", "sarah", reason)) << reason.toStdString();
        // Not the name logged in with. The administrators test counts on this operator being the
        // first row of the demo's administrator list.
        OperatorName = QStringLiteral("admin");
        // The server's reset keeps stored files: each test starts from the
        // demo's settings and permissions files again.
        for (const char *file : {"despatchPreferences.xml", "despatchUserPermissions.xml"}) {
            pugi::xml_document demo;
            ASSERT_TRUE(ParseXml(demo, DemoFile(QLatin1String(file))));
            ASSERT_TRUE(SaveSettingsFile(QLatin1String(file), demo.document_element()));
        }
        // No callback of an earlier test may stay registered: the service area test expects the
        // register of screens to start empty.
        ShellServices.clear();
        ScreenServices.clear();
        // The start-of-day loads the dialog relies on, as log-in runs them.
        LoadVehicles();
        LoadNoteCodes();
        LoadRanks();
        LoadZoneNames();
        LoadAreaNames();
        LoadPrinterLists();
        ASSERT_TRUE(LoadPreferences());
        ASSERT_TRUE(LoadDrivers());
        // Each callback notes the settings and ranks files sent before it.
        ShellServices.onReserviceJobs = [this] { calls << QStringLiteral("reservice after ") + SmallFileRequests().join(", "); };
        // The requests logged so far are written into the note itself, so a test can tell from the
        // text whether the callback ran before or after a save.
        ShellServices.onRefreshFrames = [this] { calls << QStringLiteral("refresh after ") + SmallFileRequests().join(", "); };
        // Drops the requests made by the loads above; what a test counts later starts from here.
        server->clearRequests();
    }
    void TearDown() override
    {
        // The dialog goes first, while the driver list and the server link it was opened on are
        // still there.
        dialog.reset();
        ShellServices.clear();
        ScreenServices.clear();
        NewDriverListHandler();
        // The default locale belongs to the whole process, so it would otherwise carry over into
        // the following tests.
        QLocale::setDefault(savedLocale);
        LinkedServerTest::TearDown();
    }

    // The page of a setting shown, then its control.
    template <class T> T *Field(const QString &key)
    {
        // The page numbers of the vocabulary are used as page indexes of the dialog. For an
        // unknown key, or one with a negative page, the page is left as it is and the control is
        // looked for all the same.
        const TPrefEntry *e = FindPrefEntry(key);
        if (e && int(e->page) >= 0)
            ShowPage(int(e->page));
        return Find<T>(key);
    }
    // OK by its mnemonic: the focus stays where it is (the button is
    // released a moment after the key).
    void AltO()
    {
        // Sent to the widget that has the focus, so some field must have it. A mouse click on OK
        // could take the focus away first and run the rule for leaving a field, which the callers
        // want to avoid.
        QTest::keySequence(QApplication::focusWidget(), QKeySequence(QStringLiteral("Alt+O")));
        // Waits with the event loop running, up to 2 seconds, because the button's release comes
        // from a timer.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 2000);
    }
    // Chooses a picker item by typing its text.
    void Pick(QComboBox *box, const QString &item)
    {
        // A picker without an edit line searches its items by the keys typed. The whole text is
        // typed so that items with the same beginning are told apart, and the check catches a
        // search that ended on another item.
        box->setFocus();
        QTest::keyClicks(box, item);
        EXPECT_EQ(box->currentText(), item);
    }
    // Scrolls first, since the item's rectangle is in viewport coordinates and a row out of view
    // would put the click outside. The click goes to the viewport, which is the widget that
    // receives an item view's mouse events.
    void ClickRow(QListWidget *list, int row)
    {
        list->scrollToItem(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    }
    // Counts the requests since the last clearRequests whose text holds both the save element and
    // the settings file's name; loads of that file and saves of other files do not count.
    int SettingsSaves() const
    {
        int n = 0;
        for (const auto &r : server->requests(QStringLiteral("qivpsmallfiles")))
            if (r.text.contains(QLatin1String("xmlsave")) && r.text.contains(QLatin1String("despatchPreferences.xml")))
                ++n;
        return n;
    }
    // Turns the request log into short texts in the order sent, such as "save
    // despatchPreferences.xml". Requests that name none of the three files leave no entry, and one
    // without the save element is written down as a load.
    QStringList SmallFileRequests() const
    {
        QStringList out;
        for (const auto &r : server->requests(QStringLiteral("qivpsmallfiles"))) {
            for (const char *file : {"despatchPreferences.xml", "despatchUserPermissions.xml", "ranks.xml"})
                if (r.text.contains(QLatin1String(file)))
                    out << (r.text.contains(QLatin1String("xmlsave")) ? QStringLiteral("save ") : QStringLiteral("load "))
                               + QLatin1String(file);
        }
        return out;
    }
    // Every setting reloaded from the server equals `before`, except the
    // given keys, which hold their expected values.
    void ExpectReloaded(const std::vector<TPrefValue> &before, const std::map<QString, TPrefValue> &changed)
    {
        // Overwrites the globals with the server's copy, so the comparison is with what was stored
        // and not with what the dialog left in memory. A test that looks at the globals after this
        // call sees the reloaded values.
        ASSERT_TRUE(LoadPreferences());
        const std::vector<TPrefValue> after = ScalarSnapshot();
        const auto &vocab = PrefVocabulary();
        // Both snapshots are in the order of the vocabulary, so index i is the same setting in all
        // three.
        for (size_t i = 0; i < vocab.size(); ++i) {
            const auto it = changed.find(vocab[i].key);
            // The expected value must be of the kind the setting is held in, as variants of
            // different kinds are unequal: 12.5f for a float setting, 2.5 for a double, true and
            // not 1 for a flag.
            const TPrefValue expected = it != changed.end() ? it->second : before[i];
            EXPECT_EQ(Normalised(after[i]), Normalised(expected))
                << vocab[i].key.toStdString() << ": " << ValueText(after[i]).toStdString() << " instead of "
                << ValueText(expected).toStdString();
        }
    }

    // Filled by the two ShellServices callbacks in the order they run. A test that wants the calls
    // of one OK clears it just before.
    QStringList calls;
    QLocale savedLocale;
};

} // namespace

// Goes through the vocabulary and looks for widgets whose object name is the setting's key. A
// setting that is off the dialog or hidden must have none; any other must have exactly one, on the
// page the vocabulary gives.
TEST_F(PrefsDialog, EveryShownSettingHasOneControlNamedByItsKeyOnItsPage)
{
    Dialog &d = Open();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Preferences"));
    EXPECT_EQ(d.size(), QSize(1405, 900));
    ASSERT_EQ(d.ListBox1->count(), 26);
    EXPECT_EQ(d.ListBox1->item(25)->text(), QStringLiteral("Delay Job Settings"));

    QMap<QString, int> bound;
    // Each pair is a setting's key and the page its control is on.
    for (const auto &k : d.BoundKeys())
        bound.insert(k.first, k.second);
    int shown = 0;
    for (const TPrefEntry &e : PrefVocabulary()) {
        // The members of this family share one check list named after the family, so that name is
        // searched for instead of the key, and the checks of a binding per key further down are
        // left out for them.
        const QString name = e.family == QLatin1String("PrefManifestServArea") ? e.family : e.key;
        const QList<QWidget *> named = d.findChildren<QWidget *>(name);
        const TFieldRule &rule = FieldRule(e);
        if (e.page == TPrefPage::NotOnDialog || rule.control == TFieldControl::Hidden) {
            EXPECT_TRUE(named.isEmpty()) << name.toStdString();
            EXPECT_FALSE(bound.contains(e.key)) << name.toStdString();
            continue;
        }
        ++shown;
        // Fatal, because the lines below take the first widget found and an empty list has none.
        ASSERT_EQ(named.size(), 1) << name.toStdString();
        EXPECT_TRUE(d.Page(int(e.page))->isAncestorOf(named.first())) << name.toStdString();
        if (e.family != QLatin1String("PrefManifestServArea")) {
            // The default of -1 makes a missing binding fail for page 0 too, where a default of 0
            // would pass.
            EXPECT_EQ(bound.value(e.key, -1), int(e.page)) << name.toStdString();
            EXPECT_EQ(d.BoundControl(e.key), named.first()) << name.toStdString();
        }
    }
    // Guards against a loop that passes because it skipped nearly everything.
    EXPECT_GT(shown, 400);
    // Captions: a Part's own text, else the setting's meaning.
    EXPECT_EQ(d.findChild<QLabel *>("PrefShowTodaysDocketsLabel")->text(),
              QStringLiteral("Drvs Completed work load today from dockets"));
    EXPECT_EQ(d.findChild<QLabel *>("PrefAdvancedNoticeLabel")->text(), QStringLiteral("Advanced Job Notice :"));
    EXPECT_EQ(d.findChild<QLabel *>("PrefWarnDGLabel")->text(),
              QStringLiteral("Warn DG on allocation to non DG drivers"));
}

// Pressing OK with nothing changed must still save, in a fixed order: one save of the settings,
// the two callbacks, then the load of the ranks, with each setting and list coming back as it was.
TEST_F(PrefsDialog, UntouchedOkSavesThenRefreshesThenLoadsRanksAndRoundTrips)
{
    // The load of ranks.xml expected below presumes that this flag is on in the demo's settings.
    ASSERT_TRUE(PrefDriverRanks);
    Open();
    const std::vector<TPrefValue> before = ScalarSnapshot();
    const QStringList lists = ListSnapshot();
    // Opening the dialog sends requests of its own; clearing here leaves just those made by OK.
    server->clearRequests();
    calls.clear();
    Ok();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // Compares the whole list, so a second save or an extra load of these files fails as well. The
    // notes of the callbacks do not mention ranks.xml, which shows that both ran before that load.
    EXPECT_EQ(SmallFileRequests(), (QStringList{"save despatchPreferences.xml", "load ranks.xml"}));
    EXPECT_EQ(calls, (QStringList{"reservice after save despatchPreferences.xml",
                                  "refresh after save despatchPreferences.xml"}));
    ExpectReloaded(before, {});
    // Relies on ExpectReloaded having loaded the settings again: the second snapshot is of the
    // server's lists.
    EXPECT_EQ(NormalisedLists(ListSnapshot()), NormalisedLists(lists));
}

// Runs a table of cases through one procedure: prepare the server's file, open, act on a field,
// press OK, reload, compare. Settings not named in a case's expected values must equal the
// snapshot taken after opening, so each case also proves that nothing else was disturbed.
TEST_F(PrefsDialog, EachKindOfFieldShowsAndStoresByItsRule)
{
    using Act = std::function<void(PrefsDialog &)>;
    // An empty `before` is skipped. With `altO` unset OK goes through the driver's Ok(); the two
    // ways are kept apart because some fields rewrite their text on being left.
    struct Case {
        const char *name;
        Act before; // on the server's file, before the dialog opens
        Act act;
        std::map<QString, TPrefValue> expected;
        bool altO = false; // OK by its key, which leaves no field
    };
    // Shows the field's page as well as finding it, since it goes through Field.
    auto line = [](PrefsDialog &t, const char *key) { return t.Field<QLineEdit>(QLatin1String(key)); };
    const QList<Case> cases{
        {"late pick-up empty stays", nullptr,
         [&](PrefsDialog &t) { t.TypeInto(line(t, "PrefLatePUDefault"), QString()); }, {}, true},
        {"late pick-up n/a", nullptr,
         [&](PrefsDialog &t) { t.TypeInto(line(t, "PrefLatePUDefault"), QStringLiteral("n/a")); },
         {{"PrefLatePUDefault", 0}}},
        {"late pick-up 0 shows N/A", [](PrefsDialog &) { PrefLatePUDefault = 0; },
         [&](PrefsDialog &t) { EXPECT_EQ(line(t, "PrefLatePUDefault")->text(), QStringLiteral("N/A")); },
         {{"PrefLatePUDefault", 0}}},
        {"advance notice letters at OK", nullptr,
         [&](PrefsDialog &t) { t.TypeInto(line(t, "PrefAdvancedNotice"), QStringLiteral("abc")); },
         {{"PrefAdvancedNotice", 60}}, true},
        {"advance notice letters left", nullptr,
         [&](PrefsDialog &t) {
             // The last argument makes TypeInto leave the field after typing. Leaving turns "abc"
             // into 0, which is then stored; in the case above, where OK comes by its key with the
             // focus still in the field, the same letters end as 60.
             t.TypeInto(line(t, "PrefAdvancedNotice"), QStringLiteral("abc"), true);
             EXPECT_EQ(line(t, "PrefAdvancedNotice")->text(), QStringLiteral("0"));
         },
         {{"PrefAdvancedNotice", 0}}},
        {"add-all limit empty", nullptr,
         [&](PrefsDialog &t) { t.TypeInto(line(t, "PrefManAddAllLimit"), QString()); },
         {{"PrefManAddAllLimit", -1}}},
        {"add-all limit letters complain once and keep the focus", nullptr,
         [&](PrefsDialog &t) {
             // Answers the dialog's messages in place of a user and keeps their texts. It must
             // exist before the field is left, because that is when the complaint comes.
             ScriptedMessageAnswerer answers;
             QLineEdit *f = line(t, "PrefManAddAllLimit");
             t.TypeInto(f, QStringLiteral("x1"), true);
             EXPECT_EQ(answers.texts(), QStringList{"Invalid input, please use integer numbers only"});
             // The focus comes back and the wrong text is selected, so the next typing replaces
             // it.
             EXPECT_TRUE(f->hasFocus());
             EXPECT_EQ(f->selectedText(), QStringLiteral("x1"));
             t.TypeInto(f, QStringLiteral("25"), true);
             // Still 1: the valid number was accepted without a second message.
             EXPECT_EQ(answers.count(), 1);
         },
         {{"PrefManAddAllLimit", 25}}},
        {"unallocated minutes with blanks", nullptr,
         [&](PrefsDialog &t) {
             // The blanks around a number are dropped when the field is left.
             t.TypeInto(line(t, "PrefUnallocatedMin1"), QStringLiteral(" 15 "), true);
             EXPECT_EQ(line(t, "PrefUnallocatedMin1")->text(), QStringLiteral("15"));
         },
         {{"PrefUnallocatedMin1", 15}}},
        {"selected job colour none", nullptr,
         [&](PrefsDialog &t) { t.Pick(t.Field<QComboBox>("PrefSelectedJobColour"), QStringLiteral("None")); },
         {{"PrefSelectedJobColour", 16749885}}},
        {"a named colour", nullptr,
         [&](PrefsDialog &t) { t.Pick(t.Field<QComboBox>("PrefPriorityColour"), QStringLiteral("Red")); },
         {{"PrefPriorityColour", 255}}},
        {"a custom colour", nullptr,
         [&](PrefsDialog &t) {
             // Supplies the answer to the prompt that choosing the last item brings up. The number
             // is typed in decimal: 1193046 is 0x123456, the value checked below.
             ScriptedInputAnswerer prompts{QStringLiteral("1193046")};
             auto *box = t.Field<QComboBox>("PrefDrvBFMFont");
             box->setFocus();
             QTest::keyClick(box, Qt::Key_End); // "Custom..."
             // Shown by its swatch, not its stored value.
             EXPECT_EQ(box->currentText(), QStringLiteral("Custom"));
             EXPECT_EQ(box->currentData().toLongLong(), 0x123456);
             EXPECT_EQ(prompts.requests().size(), 1);
         },
         {{"PrefDrvBFMFont", 1193046}}},
        {"clock time", nullptr,
         [&](PrefsDialog &t) {
             // Four digits are read as hours and minutes. The field shows them as a clock time,
             // while the setting keeps the plain number 1730.
             t.TypeInto(line(t, "PrefManifestDefaultStart"), QStringLiteral("1730"), true);
             EXPECT_EQ(line(t, "PrefManifestDefaultStart")->text(), QStringLiteral("5:30 pm"));
         },
         {{"PrefManifestDefaultStart", 1730}}},
        {"time of day with seconds", nullptr,
         [&](PrefsDialog &t) {
             auto *e = t.Field<QTimeEdit>("PrefManSMSStart");
             e->setFocus();
             // Typing has to start in the hours; the edit then moves on by itself after two
             // digits, so 081530 fills 08, 15 and 30.
             e->setSelectedSection(QDateTimeEdit::HourSection);
             QTest::keyClicks(e, QStringLiteral("081530"));
             // The setting keeps a time as a fraction of a day: 8 * 3600 + 15 * 60 + 30 is 29730
             // seconds, and divided by 86400 that is about 0.3441.
             EXPECT_EQ(e->time(), QTime(8, 15, 30));
         },
         {{"PrefManSMSStart", (8 * 3600 + 15 * 60 + 30) / 86400.0}}},
        {"label heading at most 50 characters", nullptr,
         [&](PrefsDialog &t) { t.TypeInto(line(t, "PrefLabelHeading1"), QString(60, QLatin1Char('h'))); },
         {{"PrefLabelHeading1", QString(50, QLatin1Char('h'))}}},
        {"mobile mark at most 3 characters", nullptr,
         [&](PrefsDialog &t) { t.TypeInto(line(t, "PrefMobileAck"), QStringLiteral("ABCD")); },
         {{"PrefMobileAck", QStringLiteral("ABC")}}},
        {"services to ignore rewritten on leaving", nullptr,
         [&](PrefsDialog &t) {
             // Blanks around a code and empty entries are dropped and letters raised, so the five
             // pieces between the commas' gaps shrink to three codes.
             t.TypeInto(line(t, "PrefMapIgnoreServices"), QStringLiteral("ret, dg ,,perm"), true);
             EXPECT_EQ(line(t, "PrefMapIgnoreServices")->text(), QStringLiteral("RET,DG,PERM"));
         },
         {{"PrefMapIgnoreServices", QStringLiteral("RET,DG,PERM")}}},
        {"multi-line box", nullptr,
         [&](PrefsDialog &t) {
             auto *box = t.Field<QPlainTextEdit>("PrefSMSOnto");
             box->setFocus();
             // Selects the old text so that the typing replaces it. The Return key below makes the
             // line break that is stored as CR LF.
             box->selectAll();
             QTest::keyClicks(box, QStringLiteral("Onto {DELSUBURB}"));
             QTest::keyClick(box, Qt::Key_Return);
             QTest::keyClicks(box, QStringLiteral("{DELADDRESS1}"));
         },
         {{"PrefSMSOnto", QStringLiteral("Onto {DELSUBURB}\r\n{DELADDRESS1}")}}},
        {"an empty SMS format shows the designed text", [](PrefsDialog &) { PrefSMSOnto.clear(); },
         [&](PrefsDialog &t) {
             // The case only looks, yet the text is among its expected values: an empty format is
             // filled with the designed text on show, and OK stores what is shown.
             EXPECT_TRUE(t.Field<QPlainTextEdit>("PrefSMSOnto")->toPlainText().startsWith(QLatin1String("Onto:{DELSUBURB}\n")));
         },
         {{"PrefSMSOnto", QStringLiteral("Onto:{DELSUBURB}\r\n{DELADDRESS1}\r\n{DELADDRESS2}\r\n{DELADDRESS3}")}}},
        {"delay times not whole numbers are dropped, the rest sorted",
         [](PrefsDialog &) { PrefDJSDelayTimes = QStringList{"30", "x", "15"}; }, [](PrefsDialog &) {},
         {{"PrefDJSDelayTimes", QStringList{"15", "30"}}}},
        {"vehicle picker", nullptr,
         [&](PrefsDialog &t) { t.Pick(t.Field<QComboBox>("PrefVehicleType1b"), QStringLiteral("Car")); },
         {{"PrefVehicleType1b", QStringLiteral("C")}}},
        {"untouched vehicle picker keeps an unknown code", [](PrefsDialog &) { PrefVehicleType2b = "ZZ"; },
         [&](PrefsDialog &t) { EXPECT_EQ(t.Field<QComboBox>("PrefVehicleType2b")->currentIndex(), -1); },
         {{"PrefVehicleType2b", QStringLiteral("ZZ")}}},
        {"name picker", nullptr,
         [&](PrefsDialog &t) { t.Pick(t.Field<QComboBox>("PrefVehicleMapColour5"), QStringLiteral("Cyan")); },
         {{"PrefVehicleMapColour5", QStringLiteral("Cyan")}}},
        {"vacant colour unknown shows and stores Blue", [](PrefsDialog &) { PrefDriverVacantColour = "Purple"; },
         [&](PrefsDialog &t) { EXPECT_EQ(t.Field<QComboBox>("PrefDriverVacantColour")->currentText(), "Blue"); },
         {{"PrefDriverVacantColour", QStringLiteral("Blue")}}},
        {"list picker", nullptr,
         [&](PrefsDialog &t) {
             // The item's text is typed, but what the setting keeps is a number, here 3.
             t.Pick(t.Field<QComboBox>("PrefDefaultDriverSplit"), QStringLiteral("Remote -> Local (70/30)"));
         },
         {{"PrefDefaultDriverSplit", 3}}},
        {"family members", nullptr,
         [&](PrefsDialog &t) {
             t.TypeInto(line(t, "PrefQR3"), QStringLiteral("  Ring again  "));
             // Colour values have red in the lowest byte and blue in the highest, so Navy is
             // 0x800000, while Red in the case above is 255.
             t.Pick(t.Field<QComboBox>("PrefVehicleColour2"), QStringLiteral("Navy"));
         },
         // The canned texts are written as held and read back trimmed.
         {{"PrefQR3", QStringLiteral("Ring again")}, {"PrefVehicleColour2", 0x800000}}},
        {"SMS job messages 8 to 12 keep their values", nullptr,
         [&](PrefsDialog &t) { EXPECT_EQ(t.dialog->findChild<QWidget *>("PrefSMSJMsg9"), nullptr); },
         {}},
        {"manifest SMS number boxes exclude each other", nullptr,
         [&](PrefsDialog &t) {
             // Brings the first box to ticked whatever the demo's settings say, then ticks the
             // second, which must clear the first.
             auto *a = t.Field<QCheckBox>("PrefManShowSMSNumber");
             auto *b = t.Field<QCheckBox>("PrefManShowSMSandOwnNumber");
             if (!a->isChecked())
                 QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(4, a->height() / 2));
             // Clicks 4 pixels from the left edge, on the tick square itself; the middle of a wide
             // box without text would miss it.
             QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(4, b->height() / 2));
             EXPECT_FALSE(a->isChecked());
         },
         {{"PrefManShowSMSNumber", false}, {"PrefManShowSMSandOwnNumber", true}}},
        {"a monitored manifest area", nullptr,
         [&](PrefsDialog &t) {
             // This family has one list for all its members and no control per key, so the page is
             // chosen by number instead of through Field.
             t.ShowPage(8);
             auto *list = t.Find<QListWidget>("PrefManifestServArea");
             // One row for each area name. Being fatal inside the lambda, it ends only this act;
             // the loop below goes on to OK.
             ASSERT_EQ(list->count(), AreaNameList.count());
             // Rows and members count alike from 0, so row 1 is PrefManifestServArea1.
             list->item(1)->setCheckState(Qt::Checked);
         },
         {{"PrefManifestServArea1", true}}},
    };
    // The server's file is not reset between cases: what one case stores is still there for the
    // next. That is why each takes its own snapshot and no case may count on the demo's value of a
    // setting an earlier one changed.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Changes a global and saves it, because opening the dialog loads the settings from the
        // server and would overwrite a change made in memory alone.
        if (c.before) {
            c.before(*this);
            ASSERT_TRUE(SavePreferences());
        }
        Open();
        // Taken after opening, which reloads the settings, and before the act.
        const std::vector<TPrefValue> before = ScalarSnapshot();
        c.act(*this);
        if (c.altO)
            AltO();
        else
            Ok();
        EXPECT_FALSE(dialog->isVisible());
        ExpectReloaded(before, c.expected);
        // The next case starts with a new dialog, so no page, selection or half-typed text carries
        // over.
        dialog.reset();
    }
}

// With German settings the comma is the decimal sign, both for what is typed and for what is
// shown. The locale is changed before the dialog opens, and TearDown restores the old one.
TEST_F(PrefsDialog, MoneyAndNumbersFollowTheRegionalFormat)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Open();
    const std::vector<TPrefValue> before = ScalarSnapshot();
    QLineEdit *gst = Field<QLineEdit>("PrefGSTValue");
    TypeInto(gst, QStringLiteral("12,5"), true);
    // Money is shown with two decimals, so 12,5 becomes 12,50. Only a part of the text is
    // compared, which leaves room for a currency sign.
    EXPECT_TRUE(gst->text().contains(QLatin1String("12,50"))) << gst->text().toStdString();
    QLineEdit *heavy = Field<QLineEdit>("PrefOverWeightTrigger");
    // A number is shown as it is kept: the regional decimal comma, no grouping.
    TypeInto(heavy, QStringLiteral("1500,5"), true);
    EXPECT_EQ(heavy->text(), QStringLiteral("1500,5"));
    // The sign is dropped on leaving the field: -2,5 is shown as 2,5 and stored as 2.5.
    TypeInto(heavy, QStringLiteral("-2,5"), true);
    EXPECT_EQ(heavy->text(), QStringLiteral("2,5"));
    // A divisor of 0 is not kept; the reloaded setting is expected to be 11.
    TypeInto(Field<QLineEdit>("PrefGSTDivisor"), QStringLiteral("0"));
    Ok();
    ExpectReloaded(before, {{"PrefGSTValue", 12.5f}, {"PrefOverWeightTrigger", 2.5}, {"PrefGSTDivisor", 11.0f}});
}

// Clicks each bound check box once, page by page, and expects each flag to come back from the
// server inverted. A box bound to the wrong setting shows up as two failures, one for each setting
// involved.
TEST_F(PrefsDialog, ClickingEveryCheckBoxInvertsEveryFlag)
{
    Open();
    const std::vector<TPrefValue> before = ScalarSnapshot();
    std::map<QString, TPrefValue> expected;
    for (int page = 0; page < Dialog::PageCount; ++page) {
        ShowPage(page);
        // The keys of all pages come in one list, so those of other pages are passed over: a box
        // has to be on the page shown to be clicked.
        for (const auto &k : dialog->BoundKeys()) {
            if (k.second != page)
                continue;
            // Controls of other kinds give null here and are skipped.
            auto *box = qobject_cast<QCheckBox *>(dialog->BoundControl(k.first));
            if (!box)
                continue;
            const bool was = box->isChecked();
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
            // The two manifest SMS boxes clear each other, so "the opposite of before" does not
            // hold for them; their expected values are read from the boxes after the loop.
            if (!k.first.startsWith(QLatin1String("PrefManShowSMS")))
                expected[k.first] = !was;
        }
    }
    // Makes sure that the loop really found the boxes; with none found the rest would pass on
    // unchanged settings.
    EXPECT_GT(expected.size(), 180u);
    // The two that exclude each other: the one clicked last stays ticked.
    expected["PrefManShowSMSandOwnNumber"] =
        qobject_cast<QCheckBox *>(dialog->BoundControl("PrefManShowSMSandOwnNumber"))->isChecked();
    expected["PrefManShowSMSNumber"] =
        qobject_cast<QCheckBox *>(dialog->BoundControl("PrefManShowSMSNumber"))->isChecked();
    Ok();
    ExpectReloaded(before, expected);
}

// The vertical extent, in the coordinates of `in`, of the first line of a
// caption's text as the label draws it.
std::pair<int, int> FirstLine(const QLabel *label, const QWidget *in)
{
    const QRect cr = label->contentsRect();
    // The flags must be the ones the label draws with. Without the wrap flag a caption of two
    // lines would be measured as one, and the centring below would come out wrong.
    const int flags = int(label->alignment()) | (label->wordWrap() ? int(Qt::TextWordWrap) : 0);
    const int block = label->fontMetrics().boundingRect(cr, flags, label->text()).height();
    // Starts from a caption aligned to the top. For a centred one half the spare height is added:
    // in a label 60 high with a text block of 32, the first line begins 14 lower.
    int top = cr.top();
    if (label->alignment() & Qt::AlignVCenter)
        top += (cr.height() - block) / 2;
    else if (label->alignment() & Qt::AlignBottom)
        top = cr.bottom() - block;
    // Here `in` has to be an ancestor of the label, as mapTo requires.
    top = label->mapTo(in, QPoint(0, top)).y();
    return {top, top + label->fontMetrics().height()};
}

// Measures the layout of each page. A tick box must lie just left of its caption and level with
// the caption's first line; a one-line field must have that first line at its own height. Captions
// of several lines are the reason for measuring the first line and not the label's middle.
TEST_F(PrefsDialog, EveryBoxAndFieldSitsBesideTheFirstLineOfItsCaption)
{
    Open();
    int boxes = 0, fields = 0;
    for (int page = 0; page < Dialog::PageCount; ++page) {
        ShowPage(page);
        QWidget *in = dialog->Page(page);
        for (const auto &k : dialog->BoundKeys()) {
            if (k.second != page)
                continue;
            QWidget *control = dialog->BoundControl(k.first);
            // A caption is found by the key with "Label" added and taken into account only if it
            // is the buddy of that very control; settings without such a pair are not measured.
            auto *label = dialog->findChild<QLabel *>(k.first + QStringLiteral("Label"));
            if (!control || !label || label->buddy() != control)
                continue;
            // Both rectangles are converted to the page's coordinates, since control and caption
            // may have different parents.
            const QRect c(control->mapTo(in, QPoint(0, 0)), control->size());
            const QRect l(label->mapTo(in, QPoint(0, 0)), label->size());
            const auto [lineTop, lineBottom] = FirstLine(label, in);
            const std::string name = k.first.toStdString();
            if (qobject_cast<QCheckBox *>(control)) {
                ++boxes;
                // The box just left of its caption, level with its first line.
                EXPECT_LE(c.right(), l.left()) << name;
                // At most 16 pixels between them. QRect::right() is the last column inside the
                // box, so a box at 10 that is 16 wide ends at 25, and a caption at 30 is 5 away.
                EXPECT_LE(l.left() - c.right(), 16) << name;
                EXPECT_GE(c.center().y(), lineTop) << name;
                EXPECT_LE(c.center().y(), lineBottom) << name;
            } else if (control->height() <= 2 * label->fontMetrics().height()) {
                // Up to two text lines in height counts as a one-line field. Taller controls, such
                // as lists and multi-line boxes, are not checked.
                ++fields;
                // The caption's first line level with a one-line field.
                const int middle = (lineTop + lineBottom) / 2;
                // The test is turned round here: the middle of the text line must fall within the
                // field, where for a box the middle of the box must fall within the line.
                EXPECT_GE(middle, c.top()) << name;
                EXPECT_LE(middle, c.bottom()) << name;
            }
        }
    }
    // Lower limits, so that a renamed caption or a lost buddy cannot empty the test unnoticed.
    EXPECT_GT(boxes, 180);
    EXPECT_GT(fields, 80);
}

TEST_F(PrefsDialog, ClickingACaptionTicksItsBox)
{
    Open();
    auto *label = dialog->findChild<QLabel *>("PrefShowTodaysDocketsLabel");
    // Read after Open, which loads the settings, so it is the state the box was filled from.
    const bool was = PrefShowTodaysDockets;
    QTest::mouseClick(label, Qt::LeftButton);
    Ok();
    ASSERT_TRUE(LoadPreferences());
    EXPECT_EQ(PrefShowTodaysDockets, !was);
}

// Edits four lists on different pages in one sitting and checks them together after one OK, each
// against its own rule for duplicates, blanks and length.
TEST_F(PrefsDialog, CodeAndNameListsFollowTheirRules)
{
    Open();
    // One answer for the one question expected: No, when this operator is about to delete himself.
    // The administrator therefore stays in the final list.
    ScriptedMessageAnswerer answers{MsgResult::No};
    // Include note codes: duplicates kept, at most 3 characters.
    ShowPage(4);
    auto *codes = Find<QListWidget>("PrefNoteColCodes");
    const QStringList noteCodes = PrefNoteColCodes;
    // The same four letters go in twice. Each time the entry keeps "abc", and both copies stay, so
    // the list grows by two.
    for (int i = 0; i < 2; ++i) {
        TypeInto(Find<QLineEdit>("PrefNoteColCodesEntry"), QStringLiteral("abcd"));
        Click("PrefNoteColCodesAdd");
    }
    EXPECT_EQ(codes->count(), noteCodes.size() + 2);
    EXPECT_EQ(codes->item(codes->count() - 1)->text(), QStringLiteral("abc"));
    // Block allocation: vehicle names.
    ShowPage(23);
    Pick(Find<QComboBox>("PrefBlockAllocVehicleEntry"), QStringLiteral("Car"));
    Click("PrefBlockAllocVehicleAdd");
    // After Add the picker is empty again, with no item chosen.
    EXPECT_EQ(Find<QComboBox>("PrefBlockAllocVehicleEntry")->currentIndex(), -1);
    // Late jobs: a listed service in other letters adds nothing; blanks go.
    ShowPage(17);
    // "dg" matches the listed DG regardless of case and adds nothing, whereas "  SVC1 " below is
    // trimmed and added. The stored list ends DG, PERM, RET, SVC1.
    TypeInto(Find<QLineEdit>("PrefIgnoreServicesField"), QStringLiteral("dg"));
    Click("PrefIgnoreServicesAdd");
    TypeInto(Find<QLineEdit>("PrefIgnoreServicesField"), QStringLiteral("  SVC1 "));
    Click("PrefIgnoreServicesAdd");
    // Administrators: bob modified to a listed name goes; deleting oneself asks.
    ShowPage(18);
    auto *admins = Find<QListWidget>("PrefAdminUsers");
    TypeInto(Find<QLineEdit>("PrefAdminUsersField"), QStringLiteral("bob"));
    Click("PrefAdminUsersAdd");
    // The added name is the last row. Modifying it to QDM, which is listed already as qdm, removes
    // the row instead of making a double.
    ClickRow(admins, admins->count() - 1);
    TypeInto(Find<QLineEdit>("PrefAdminUsersField"), QStringLiteral("QDM"));
    Click("PrefAdminUsersModify");
    ClickRow(admins, 0); // admin: this operator
    // Another name is typed over the selected one before Delete. The question still comes, so the
    // selected row decides what is deleted and not the text in the field.
    TypeInto(Find<QLineEdit>("PrefAdminUsersField"), QStringLiteral("someone else"));
    Click("PrefAdminUsersDelete");
    EXPECT_EQ(answers.texts(), QStringList{"You are about to delete your self from having access to preferences!\r"
                                           "Are you sure you want to do this?"});
    Ok();
    ASSERT_TRUE(LoadPreferences());
    EXPECT_EQ(PrefNoteColCodes, (noteCodes + QStringList{"abc", "abc"}));
    EXPECT_EQ(PrefBlockAllocVehicle, (QStringList{"Bike", "Semi-trailer", "Car"}));
    EXPECT_EQ(PrefIgnoreServices, (QStringList{"DG", "PERM", "RET", "SVC1"}));
    EXPECT_EQ(PrefAdminUsers, (QStringList{"admin", "qdm"}));
}

// Selecting a row copies it into the fields, but Save looks the row up by the code typed. With STD
// selected and " exp " typed, the EXP row is the one that changes.
TEST_F(PrefsDialog, HighlightListsSaveUpdateAndKeepThePendingEntry)
{
    Open();
    ShowPage(9);
    auto *list = Find<QListWidget>("PrefHighlightService");
    // A click on a grouping of 0 shows 50.
    ClickRow(list, 2);
    EXPECT_EQ(Find<QLineEdit>("PrefHighlightServiceCode")->text(), QStringLiteral("STD"));
    EXPECT_EQ(Find<QLineEdit>("PrefHighlightServiceGrouping")->text(), QStringLiteral("50"));
    EXPECT_EQ(Find<QLineEdit>("PrefHighlightServiceMinutes")->text(), QString());
    // Saving "exp" updates EXP: empty grouping 50, "x" minutes 0.
    TypeInto(Find<QLineEdit>("PrefHighlightServiceCode"), QStringLiteral(" exp "));
    Pick(Find<QComboBox>("PrefHighlightServiceColour"), QStringLiteral("Lime"));
    TypeInto(Find<QLineEdit>("PrefHighlightServiceGrouping"), QString());
    TypeInto(Find<QLineEdit>("PrefHighlightServiceMinutes"), QStringLiteral("x"));
    // Save must leave this count as it is, which tells an update from an added row.
    const int rows = list->count();
    Click("PrefHighlightServiceSave");
    EXPECT_EQ(list->count(), rows);
    EXPECT_TRUE(list->selectedItems().isEmpty());
    // A new code typed and not saved goes in with OK.
    TypeInto(Find<QLineEdit>("PrefHighlightServiceCode"), QStringLiteral("NEW"));
    Ok();
    ASSERT_TRUE(LoadPreferences());
    // One row more than before: the code typed but not saved. Fatal, since the lines below index
    // into the list.
    ASSERT_EQ(PrefHighlightService.size(), rows + 1);
    EXPECT_EQ(PrefHighlightService[0]->code, QStringLiteral("EXP"));
    EXPECT_EQ(PrefHighlightService[0]->color, 0x00FF00);
    EXPECT_EQ(PrefHighlightService[0]->grouping, 50);
    EXPECT_EQ(PrefHighlightService[0]->puminutes, 0);
    // This is STD, which was clicked but not saved with the button; its grouping of 0 is expected
    // to come back as 50 all the same.
    EXPECT_EQ(PrefHighlightService[2]->grouping, 50);
    EXPECT_EQ(PrefHighlightService.last()->code, QStringLiteral("NEW"));
}

// Works the two most involved list editors: the rules with their order and colours, and the delay
// times with their sorting and the placeholders for the SMS text.
TEST_F(PrefsDialog, JobFieldRulesAndDelayListsEditCopies)
{
    Open();
    ShowPage(24);
    auto *rules = Find<QTreeWidget>("PrefJFHighlights");
    ASSERT_EQ(rules->topLevelItemCount(), 2);
    EXPECT_EQ(rules->topLevelItem(1)->text(0), QStringLiteral("From Address"));
    EXPECT_EQ(rules->topLevelItem(1)->text(2), QStringLiteral("Custom"));
    // Samples the middle of the 14 by 14 swatch, away from its edge. The colour is 0x80FF80, which
    // is the 8454016 expected after the reload.
    EXPECT_EQ(rules->topLevelItem(1)->icon(2).pixmap(14, 14).toImage().pixelColor(7, 7), QColor(0x80, 0xFF, 0x80));
    Pick(Find<QComboBox>("JFHField"), QStringLiteral("Notecode"));
    TypeInto(Find<QLineEdit>("JFHText"), QStringLiteral("DG"));
    Pick(Find<QComboBox>("JFHColour"), QStringLiteral("Red"));
    Click("JFHAdd");
    ASSERT_EQ(rules->topLevelItemCount(), 3);
    rules->setCurrentItem(rules->topLevelItem(0));
    Click("JFHMoveUp"); // the first row stays
    // The new rule was added as the third row; one move up makes it the second and pushes "From
    // Address" to third, the order checked after the reload.
    rules->setCurrentItem(rules->topLevelItem(2));
    Click("JFHMoveUp");

    ShowPage(25);
    auto *times = Find<QListWidget>("PrefDJSDelayTimes");
    // Empties the list first, so that what it shows afterwards comes from the entries below alone.
    Click("DJSDeleteAllTimes");
    // Pairs of hours and minutes, either of which may be empty: "2" alone is 120 minutes, "1" and
    // "30" are 90. Zero time adds nothing, a second 45 is kept, and the list is sorted by length
    // and not by the order of entry.
    for (const auto &hm : {std::pair{"2", ""}, std::pair{"", "45"}, std::pair{"1", "30"}, std::pair{"0", "0"},
                           std::pair{"", "45"}}) {
        TypeInto(Find<QLineEdit>("DJSHours"), QLatin1String(hm.first));
        TypeInto(Find<QLineEdit>("DJSMins"), QLatin1String(hm.second));
        Click("DJSAddTime");
    }
    QStringList shown;
    for (int i = 0; i < times->count(); ++i)
        shown << times->item(i)->text();
    EXPECT_EQ(shown, (QStringList{"45 minutes", "45 minutes", "1 hour 30 minutes", "2 hours"}));
    // A placeholder goes into the SMS text only while it has the focus.
    auto *sms = Find<QPlainTextEdit>("PrefDJSSMSDefault");
    const QString text = sms->toPlainText();
    Find<QLineEdit>("DJSHours")->setFocus();
    // With the focus in the hours field the button must change nothing, so the text is compared
    // with the copy taken before.
    Click("DJSPlaceholderDELAY");
    EXPECT_EQ(sms->toPlainText(), text);
    sms->setFocus();
    // The placeholder goes in at the cursor; moving it to the end lets the result be compared as
    // the old text plus {DELAY}.
    sms->moveCursor(QTextCursor::End);
    Click("DJSPlaceholderDELAY");
    EXPECT_EQ(sms->toPlainText(), text + QStringLiteral("{DELAY}"));
    EXPECT_TRUE(sms->hasFocus());
    Ok();
    ASSERT_TRUE(LoadPreferences());
    ASSERT_EQ(PrefJFHighlights.size(), 3);
    EXPECT_EQ(PrefJFHighlights[1]->JFHField, 7);
    EXPECT_EQ(PrefJFHighlights[1]->JFHColour, 255);
    EXPECT_EQ(PrefJFHighlights[2]->JFHColour, 8454016);
    // Stored as whole minutes in order of size; sorted as text, 120 would come first.
    EXPECT_EQ(PrefDJSDelayTimes, (QStringList{"45", "45", "90", "120"}));
    EXPECT_TRUE(PrefDJSSMSDefault.endsWith(QLatin1String("{DELAY}")));
}

// Unlike the rest of the dialog, the equipment list and the permission profiles take effect on
// their own buttons. The test changes both, leaves by Cancel and expects the changes to remain.
TEST_F(PrefsDialog, EquipmentAndProfilesActAtOnce)
{
    // Set before Open, so that the profiles applying to this operator are in force when the dialog
    // reads them.
    OperatorName = QStringLiteral("tom"); // a workstation with a profile of its own
    Open();
    ScriptedMessageAnswerer answers{MsgResult::Ok, MsgResult::Ok, MsgResult::Ok};
    // The two names are used in turn: the one with a dot is refused with a message, and the second
    // press of the button gets the valid one.
    ScriptedInputAnswerer prompts{QStringLiteral("john.smith"), QStringLiteral("dispatch2")};
    ShowPage(21);
    TypeInto(Find<QLineEdit>("PrefAvailableDriverEquipmentEntry"), QStringLiteral("TROLLEY"));
    Click("PrefAvailableDriverEquipmentAdd");
    EXPECT_EQ(answers.last().text, QStringLiteral("Equipment already exists"));
    TypeInto(Find<QLineEdit>("PrefAvailableDriverEquipmentEntry"), QStringLiteral("Straps"));
    Click("PrefAvailableDriverEquipmentAdd");
    // Already in the global list, without OK having been pressed.
    EXPECT_TRUE(PrefAvailableDriverEquipment.contains(QStringLiteral("Straps")));

    ShowPage(20);
    auto *picker = Find<QComboBox>("userPermissionsList");
    EXPECT_EQ(picker->count(), UserPermissionSets.size());
    EXPECT_EQ(picker->currentIndex(), -1);
    Click("addNewUserPermissions");
    EXPECT_EQ(answers.last().text, QStringLiteral("Invalid characters in username"));
    Click("addNewUserPermissions");
    // Fatal, because the tick and the save below act on the profile chosen in the picker.
    ASSERT_EQ(picker->currentText(), QStringLiteral("dispatch2"));
    auto *checks = Find<QListWidget>("UserPermissions");
    checks->item(0)->setCheckState(Qt::Checked);
    Click("UPSave");
    // On the server at once.
    {
        // Reads the file from the server again instead of looking at the globals, which would show
        // the new profile even if nothing had been sent.
        pugi::xml_document holder;
        pugi::xml_node root;
        ASSERT_EQ(LoadSettingsFile(QStringLiteral("despatchUserPermissions.xml"), holder, root),
                  TSettingsFileRead::Read);
        bool saved = false;
        for (pugi::xml_node u = root.first_child(); u; u = u.next_sibling())
            saved = saved || QString::fromUtf8(u.attribute("username").value()) == QLatin1String("dispatch2");
        EXPECT_TRUE(saved);
    }
    // Deleting this workstation's own profile leaves its grants at once.
    ASSERT_EQ(MyPermissionSets.size(), 1);
    // Copied before the deletion, as the profile it comes from may not outlive it.
    const QString mine = MyPermissionSets[0]->username;
    picker->setCurrentIndex(picker->findText(mine));
    Click("deleteUserPermissions");
    EXPECT_TRUE(MyPermissionSets.isEmpty());
    EXPECT_EQ(picker->findText(mine), -1);
    // Cancel does not undo them.
    QTest::mouseClick(dialog->CancelButton, Qt::LeftButton);
    EXPECT_TRUE(PrefAvailableDriverEquipment.contains(QStringLiteral("Straps")));
    // Loads the profiles from the server once more after Cancel: the deleted one must be absent
    // and the new one present.
    LoadUserPermissions();
    bool found = false;
    for (const auto &s : UserPermissionSets) {
        EXPECT_NE(s->username, mine);
        found = found || s->username == QLatin1String("dispatch2");
    }
    EXPECT_TRUE(found);
}

TEST_F(PrefsDialog, RefusedProfileSaveIsReported)
{
    Open();
    ShowPage(20);
    auto *picker = Find<QComboBox>("userPermissionsList");
    // UPSave needs a chosen profile, and the picker opens with none.
    Pick(picker, picker->itemText(0));
    // Tells the test server to refuse saves from now on. The reason given here must come back as
    // the second line of the message.
    ASSERT_TRUE(server->control(QStringLiteral("<refuse element=\"xmlsave\" reason=\"read only\"/>")));
    ScriptedMessageAnswerer answers;
    Click("UPSave");
    EXPECT_EQ(answers.texts(), QStringList{"The user permissions could not be saved on the server.\r\nread only"});
}

TEST_F(PrefsDialog, AvailableDriversShowsTodaysDriversTickedWithoutStoring)
{
    ASSERT_TRUE(DriverListHandler);
    // Plain pointers into objects the handler owns; they are good as long as its list is not
    // rebuilt. The two drivers are changed in memory before the dialog opens, so that the page is
    // filled from the changed values.
    TdriverDetails *first = DriverListHandler->driverList.at(0).get();
    TdriverDetails *second = DriverListHandler->driverList.at(1).get();
    first->drfinish = ServerToday() - 1; // finished before today
    second->drAvailable = true;
    Open();
    ShowPage(14);
    auto *list = Find<QListWidget>("AvailableDrivers");
    // neither the driver finished here nor demo driver 25 (finished yesterday) is offered
    EXPECT_EQ(list->count(), int(DriverListHandler->driverList.size()) - 2);
    for (int i = 0; i < list->count(); ++i) {
        // The row's text begins with the driver's number, so "0025 ..." gives 25.
        const int drno = list->item(i)->text().section(QLatin1Char(' '), 0, 0).toInt();
        EXPECT_TRUE(drno != first->drNumber && drno != 25) << drno;
    }
    // The number is padded with zeros to four places, so 7 becomes 0007. The second driver is in
    // the first row because the first one is no longer offered.
    EXPECT_EQ(list->item(0)->text(),
              QStringLiteral("%1 %2").arg(second->drNumber, 4, 10, QLatin1Char('0')).arg(QString(second->drname)));
    EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
    // This button ticks all rows and the next one clears them; the ticks live in the list alone.
    Click("Button13");
    for (int i = 0; i < list->count(); ++i)
        EXPECT_EQ(list->item(i)->checkState(), Qt::Checked);
    Click("Button14");
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
    // After OK no request may name the file of available drivers, neither to load nor to save it.
    server->clearRequests();
    Ok();
    for (const auto &r : server->requests(QStringLiteral("qivpsmallfiles")))
        EXPECT_FALSE(r.text.contains(QLatin1String("despatchAvailableDrivers.xml")));
}

TEST_F(PrefsDialog, ServiceAreaButtonsOpenRegisteredEditors)
{
    int zoneDefs = 0;
    // Stands in for the zone editor and counts its openings. Returning true reports that it was
    // shown, after which the dialog is expected to load the zone names again.
    ScreenServices.onShowZoneDef = [&] { ++zoneDefs; return true; };
    Open();
    ShowPage(6);
    // No editor for the ranks is registered in this test, and its button is disabled.
    EXPECT_FALSE(Find<QPushButton>("DriverRanks")->isEnabled());
    // The zone names were loaded earlier too; clearing makes sure that the load found below
    // follows the click.
    server->clearRequests();
    Click("ZoneMaint");
    EXPECT_EQ(zoneDefs, 1);
    bool reloaded = false;
    for (const auto &r : server->requests(QStringLiteral("qivpsmallfiles")))
        reloaded = reloaded || r.text.contains(QLatin1String("zonenames.xml"));
    EXPECT_TRUE(reloaded);
    // Other windows reach this dialog through the same register.
    EXPECT_FALSE(ScreenServices.onShowPreferences);
    RegisterPreferencesScreen();
    EXPECT_TRUE(ScreenServices.onShowPreferences);
}

TEST_F(PrefsDialog, RefusedLoadAtShowDisablesOk)
{
    // The refusal has to be in place before Open, as the dialog loads the settings when it is
    // shown. The answerer below is created before it for the same reason.
    ASSERT_TRUE(server->control(QStringLiteral("<refuse element=\"xmlload\" reason=\"disk error\"/>")));
    ScriptedMessageAnswerer answers;
    Open();
    EXPECT_EQ(answers.texts(),
              QStringList{"The preferences could not be loaded from the server, so they cannot be saved."});
    // Saving settings that were not loaded would write stale values over the server's, so OK is
    // barred.
    EXPECT_FALSE(dialog->OkButton->isEnabled());
}

// A refused save leaves the dialog open with the new value already in the globals. Cancel must
// then bring the old values back, so that the program does not go on with settings the server does
// not have.
TEST_F(PrefsDialog, RefusedSaveKeepsTheDialogAndCancelTakesTheServersValues)
{
    Open();
    const std::vector<TPrefValue> before = ScalarSnapshot();
    TypeInto(Field<QLineEdit>("PrefAdvancedNotice"), QStringLiteral("5"));
    ASSERT_TRUE(server->control(QStringLiteral("<refuse element=\"xmlsave\" reason=\"read only\"/>")));
    ScriptedMessageAnswerer answers;
    Ok();
    EXPECT_EQ(answers.texts(), QStringList{"The preferences could not be saved on the server.\r\nread only"});
    EXPECT_TRUE(dialog->isVisible());
    // The typed value reached the global although the server refused it; this is what Cancel has
    // to undo.
    EXPECT_EQ(PrefAdvancedNotice, 5);
    QTest::mouseClick(dialog->CancelButton, Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(ScalarSnapshot(), before);
}

// Runs once with the Cancel button and once with Escape. Both passes type into a field and add a
// row to a list, so there is something to throw away.
TEST_F(PrefsDialog, CancelEscapeAndEnterWriteNothing)
{
    for (const bool escape : {false, true}) {
        Open();
        const std::vector<TPrefValue> before = ScalarSnapshot();
        const QStringList lists = ListSnapshot();
        QLineEdit *f = Field<QLineEdit>("PrefAdvancedNotice");
        TypeInto(f, QStringLiteral("7"));
        QTest::keyClick(f, Qt::Key_Return); // presses no button
        EXPECT_TRUE(dialog->isVisible());
        ShowPage(4);
        TypeInto(Find<QLineEdit>("PrefNoteColCodesEntry"), QStringLiteral("ZZ"));
        // Enter in an entry line must not work as its Add button: the text stays until Add is
        // clicked below.
        QTest::keyClick(Find<QLineEdit>("PrefNoteColCodesEntry"), Qt::Key_Enter);
        EXPECT_EQ(Find<QLineEdit>("PrefNoteColCodesEntry")->text(), QStringLiteral("ZZ"));
        Click("PrefNoteColCodesAdd");
        if (escape)
            QTest::keyClick(dialog.get(), Qt::Key_Escape);
        else
            QTest::mouseClick(dialog->CancelButton, Qt::LeftButton);
        EXPECT_FALSE(dialog->isVisible());
        // The requests are not cleared between the passes, so this covers everything since SetUp.
        EXPECT_EQ(SettingsSaves(), 0);
        EXPECT_EQ(ScalarSnapshot(), before);
        EXPECT_EQ(ListSnapshot(), lists);
        dialog.reset();
    }
}

// What a newer console wrote into the site settings (a setting, an
// attribute or a child of a channel, a highlight or a vehicle code, an entry
// of a list, a comment) outlives OK, in its place and byte for byte.
TEST_F(PrefsDialog, OkKeepsWhatANewerConsoleWroteInTheSettings)
{
    pugi::xml_document file;
    ASSERT_TRUE(ParseXml(file, DemoFile(QStringLiteral("despatchPreferences.xml"))));
    pugi::xml_node settings = file.document_element();
    // A place in the middle of the known attributes, so that the test can tell "kept in its place"
    // from "kept at the end".
    const pugi::xml_attribute third = settings.first_attribute().next_attribute().next_attribute();
    ASSERT_TRUE(FindPrefEntry(QString::fromUtf8(third.name())));
    settings.insert_attribute_after("PrefFutureSetting", third) = "7";
    settings.prepend_child(pugi::node_comment).set_value(" the west depot's settings ");
    pugi::xml_node city = settings.child("PrefDespatchChannel").child("area");
    ASSERT_STREQ(city.attribute("name").value(), "City");
    // Strange attributes and children are put between known ones at several depths: on the
    // channel, inside it, and on one of its vehicle entries.
    city.insert_attribute_after("colour", city.attribute("passwd")) = "red";
    city.insert_child_after("note", city.child("incvehicle")).text() = "keep me";
    city.child("incvehicle").append_attribute("seats") = "1";
    pugi::xml_node express = settings.child("PrefHighlightService").child("serv");
    ASSERT_STREQ(express.attribute("code").value(), "EXP");
    express.insert_attribute_after("flash", express.attribute("code")) = "1";
    // An unknown element ahead of the known entries of the list, where rewriting the list from the
    // names alone would lose it.
    pugi::xml_node group = settings.child("PrefAdminUsers").prepend_child("group");
    group.append_attribute("name") = "operations";
    ASSERT_TRUE(SaveSettingsFile(QStringLiteral("despatchPreferences.xml"), settings));
    // The globals must come from the file with the additions before the dialog is opened and
    // saved.
    ASSERT_TRUE(LoadPreferences());

    Open();
    Ok();
    EXPECT_FALSE(dialog->isVisible());
    pugi::xml_document saved;
    // Takes the stored text straight from the server's table, first row and first column, so no
    // loading code of the program stands between the file and the checks.
    const QByteArray stored =
        server->query(QStringLiteral("SELECT content FROM files WHERE name='despatchPreferences.xml'"))
            .value(0)
            .value(0)
            .toUtf8();
    // The parser drops comments by default; the extra flag keeps them, and without it the first
    // child below would not be the comment.
    ASSERT_TRUE(saved.load_string(stored.constData(), pugi::parse_default | pugi::parse_comments));
    const pugi::xml_node root = saved.document_element();
    const pugi::xml_attribute future = root.attribute("PrefFutureSetting");
    ASSERT_TRUE(future);
    EXPECT_STREQ(future.value(), "7");
    // Fatal, so that the name compared next belongs to an attribute that exists. The new setting
    // must still follow the one it was put after.
    ASSERT_TRUE(future.previous_attribute());
    EXPECT_STREQ(future.previous_attribute().name(), third.name());
    // Compares the raw text of the added comment, then of the channel, the highlight and the
    // group, so changed order or spelling fails as well as a lost node.
    EXPECT_EQ(RawXml(root.first_child()), RawXml(settings.first_child()));
    EXPECT_EQ(RawXml(root.child("PrefDespatchChannel").child("area")), RawXml(city));
    EXPECT_EQ(RawXml(root.child("PrefHighlightService").child("serv")), RawXml(express));
    EXPECT_EQ(RawXml(root.child("PrefAdminUsers").first_child()), RawXml(group));
}

TEST_F(PrefsDialog, ReopeningShowsTheFirstPage)
{
    Open();
    ShowPage(12);
    QTest::mouseClick(dialog->CancelButton, Qt::LeftButton);
    Open();
    // Both the page and the row in the list of pages must be back at the start; one without the
    // other would show a page under the wrong heading.
    EXPECT_EQ(dialog->PageControl1->currentIndex(), 0);
    EXPECT_EQ(dialog->ListBox1->currentRow(), 0);
}

TEST_F(PrefsDialog, GrabsOfEveryPage)
{
    Open();
    for (int page = 0; page < Dialog::PageCount; ++page) {
        ShowPage(page);
        // The page number has two digits, as in preferences-07.png, which keeps the files in page
        // order.
        EXPECT_TRUE(dialog->grab().save(GrabPath(QStringLiteral("preferences-%1.png").arg(page, 2, 10, QLatin1Char('0')))));
        ExpectReadable(dialog.get(), QStringLiteral("preferences_%1").arg(page, 2, 10, QLatin1Char('0')));
    }
}

TEST(ColourBoxTest, ShowsTheColourNotItsValue)
{
    // A stored colour without a name ("$00404080" in the settings file).
    TColourBox box;
    // With red in the lowest byte this is red 0x80, green 0x40 and blue 0x40; ColorToQColor makes
    // the same conversion for the comparison with the swatch.
    const TColor unnamed = 0x00404080;
    box.setColour(unnamed);
    EXPECT_EQ(box.currentText(), QStringLiteral("Custom"));
    const QImage swatch = box.itemIcon(box.currentIndex()).pixmap(14, 14).toImage();
    ASSERT_FALSE(swatch.isNull());
    EXPECT_EQ(QColor(swatch.pixel(7, 7)), ColorToQColor(unnamed));
    // The value survives although the box shows just "Custom", so an untouched colour without a
    // name can be stored unchanged.
    EXPECT_EQ(box.colour(), unnamed);
    // Named colours keep their names, each with its swatch; none has none.
    box.setColour(0x0000FF);
    EXPECT_EQ(box.currentText(), QStringLiteral("Red"));
    EXPECT_FALSE(box.itemIcon(box.currentIndex()).isNull());
    EXPECT_TRUE(ColourSwatch(clNone).isNull());
}
