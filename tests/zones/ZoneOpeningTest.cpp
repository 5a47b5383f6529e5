// The zone editors read their files as they open, once their own loop runs:
// closed while the first read waits, by the close box, the Cancel button or
// Escape, each ends, and so does the action that opened it, whether the
// reply then comes, is refused or times out; nothing more is read and the
// link is free. Left open, each is modal meanwhile and edits and saves
// nothing until its files are read (a save then would write rows not read
// over the file); read, it takes edits and the focus as it opens.
#include "ClosedWhileOpening.h"
#include "QStringPrint.h"
#include "DemoLogin.h"
#include "ModalDialogRun.h"
#include "Readability.h"

#include "commands/ScreenServices.h"
#include "core/TFQivP.h"
#include "platform/DialogOpening.h"
#include "platform/MessageDialog.h"
#include "screens/zones/TFServAreaMapping.h"
#include "screens/zones/TFServiceAreas.h"
#include "screens/zones/TFZoneColourDef.h"
#include "screens/zones/TFZoneDef.h"
#include "screens/zones/TFZoneMap.h"
#include "screens/zones/ZoneEditors.h"

#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

// Both kinds of test hand this description of the editor's first request to their helper. The file
// name goes in with double quotes round it, so a longer name such as myareanames.xml does not
// contain the text for areanames.xml.
TOpeningRequest FirstRead(const QString &file)
{
    return {QStringLiteral("qivpsmallfiles"), QStringLiteral("\"%1\"").arg(file),
            QStringLiteral("<refuse module=\"qivpsmallfiles\" element=\"xmlload\" reason=\"the disk is busy\"/>"), 60};
}

// How a test opens, closes, reads and saves one editor.
template <class T>
struct TZoneEditor {
    // Names the case in a failure trace; HeldUntilRead also builds the name it gives
    // ExpectReadable from it.
    const char *name;
    // Has to be the file the editor asks for first, not just one it reads: the helpers hold that
    // request.
    QString firstFile;
    // Returns only when the dialog it opened has ended, so the tests act on the dialog from
    // callbacks.
    std::function<void()> open;
    // Must be false before anything is read and true afterwards; HeldUntilRead checks both sides.
    std::function<bool(T &)> rows;          // it shows the rows it read
    std::function<QPushButton *(T &)> save; // its Save or OK
    std::function<QWidget *(T &)> edits;    // a control that edits the rows
};

// AreaList must have at least one item after reading, so the server's data needs a service area or
// the test fails.
TZoneEditor<TFServiceAreas> ServiceAreas()
{
    return {"Service Area Definition", QStringLiteral("areanames.xml"), [] { ScreenServices.ShowServiceAreas(); },
            [](TFServiceAreas &d) { return d.AreaList->count() > 0; },
            [](TFServiceAreas &d) { return d.SaveButton; }, [](TFServiceAreas &d) { return d.AddButton; }};
}

// This editor and Zones both start with zonenames.xml; here the rows are counted in a grid, there
// in a list.
TZoneEditor<TFZoneMap> ZoneMap()
{
    return {"Zone Map", QStringLiteral("zonenames.xml"), [] { ScreenServices.ShowZoneMap(); },
            [](TFZoneMap &d) { return d.Grid->rowCount() > 0; }, [](TFZoneMap &d) { return d.OkButton; },
            [](TFZoneMap &d) { return d.AreaNumber; }};
}

// The save control is OkButton, and MapTo stands for the controls that must stay disabled until
// the rows are there.
TZoneEditor<TFServAreaMapping> AreaMapping()
{
    return {"Area Mapping", QStringLiteral("servarearedirect.xml"), [] { ScreenServices.ShowServAreaMapping(); },
            [](TFServAreaMapping &d) { return d.Grid->rowCount() > 0; },
            [](TFServAreaMapping &d) { return d.OkButton; }, [](TFServAreaMapping &d) { return d.MapTo; }};
}

// An empty ZoneList counts as not read, so the server's data needs at least one zone.
TZoneEditor<TFZoneDef> Zones()
{
    return {"Zones", QStringLiteral("zonenames.xml"), [] { ScreenServices.ShowZoneDef(); },
            [](TFZoneDef &d) { return d.ZoneList->count() > 0; }, [](TFZoneDef &d) { return d.SaveButton; },
            [](TFZoneDef &d) { return d.AddButton; }};
}

TZoneEditor<TFZoneColourDef> ColourZones()
{
    return {"Colour Zones", QStringLiteral("zonecolours.xml"), [] { ScreenServices.ShowZoneColourDef(); },
            [](TFZoneColourDef &d) { return d.ZoneList->count() > 0; },
            [](TFZoneColourDef &d) { return d.SaveButton; }, [](TFZoneColourDef &d) { return d.AddButton; }};
}

// Logs in, registers the zone editors and offers the two checks that every editor goes through:
// closed during its first read, and left open until it has read. The checks are templates because
// each editor is a class of its own with its own controls.
class ZoneOpeningTest : public LoggedInServerTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base leaves SetUp here, so nothing is registered without a login.
        ASSERT_NO_FATAL_FAILURE(LoggedInServerTest::SetUp());
        // Emptied before registering, so that the Show calls reach the editors registered on the
        // next line and no earlier entries.
        ScreenServices.clear();
        RegisterZoneEditors();
    }
    void TearDown() override
    {
        // Sent before the base class tears down, while the fixture still has its server. gtest
        // calls TearDown after a failed test too, so the reset is not skipped then.
        server->control(QStringLiteral("<reset/>"));
        ScreenServices.clear();
        LoggedInServerTest::TearDown();
    }
    // Opens the editor with its first read held, closes it the way `goes` says and lets the reply
    // do what `then` says. It then checks that dialog and action ended in silence, and opens the
    // same editor again to prove that the link still works.
    template <class T>
    void CloseWhileTheFirstReadWaits(const TZoneEditor<T> &editor, DialogGoes goes, ReplyThen then)
    {
        SCOPED_TRACE(std::string(editor.name) + ": " + CaseName(goes, then));
        // Stands before the first open and lasts to the end, so it collects the messages of both
        // openings.
        ScriptedMessageAnswerer answers;
        const TClosedWhileOpening r = CloseWhileOpening<T>(
            *server, FirstRead(editor.firstFile), goes, then, [](T &d) { return d.CancelButton; }, editor.open);
        EXPECT_TRUE(r.closed);
        EXPECT_TRUE(r.returned) << "the action hung on the dialog it opened";
        // Holds for a refused read as well: its reason, "the disk is busy", must not pop up for a
        // dialog the user has already closed.
        EXPECT_EQ(answers.texts(), QStringList()) << "said after the close";
        // Exactly one: none would mean the editor never asked, two that it went on to another
        // file. Has to be checked before the second opening, which sends requests of its own.
        EXPECT_EQ(server->requests(QStringLiteral("qivpsmallfiles")).size(), 1) << "read on after the close";
        EXPECT_FALSE(FQivP->busy);
        // The link free: the next open shows the rows.
        bool read = false;
        {
            // The callback gets the opened editor, notes whether rows are shown and clicks Cancel;
            // without that click open() below would not return.
            DialogRun<T> run([&](T &d) {
                read = editor.rows(d);
                d.CancelButton->click();
            });
            editor.open();
        }
        // Stays false when the second dialog never appears, so that fails here too.
        EXPECT_TRUE(read);
        EXPECT_EQ(answers.texts(), QStringList());
    }
    // Runs three ways of closing against two outcomes, six cases an editor. The timeout is not
    // among them; it has a test of its own.
    template <class T>
    void CloseWhileTheFirstReadWaits(const TZoneEditor<T> &editor)
    {
        for (DialogGoes goes : {DialogGoes::CloseBox, DialogGoes::CancelButton, DialogGoes::Escape})
            for (ReplyThen then : {ReplyThen::Comes, ReplyThen::Refused})
                CloseWhileTheFirstReadWaits(editor, goes, then);
    }
    // Leaves the editor open with its first read held. The first callback checks the waiting
    // state, the second tells when reading is over, and the third checks the editor once it is
    // usable and closes it.
    template <class T>
    void HeldUntilRead(const TZoneEditor<T> &editor)
    {
        SCOPED_TRACE(editor.name);
        ScriptedMessageAnswerer answers;
        ShowsWhatItReads<T>(
            *server, FirstRead(editor.firstFile),
            [&](T &d) {
                EXPECT_EQ(QApplication::activeModalWidget(), &d) << "the main window takes keys under the dialog";
                EXPECT_TRUE(OpeningWorkPending(&d));
                // Shows that these checks really run before the read; otherwise the disabled
                // buttons would prove nothing.
                EXPECT_FALSE(editor.rows(d));
                EXPECT_FALSE(editor.save(d)->isEnabled()) << "a save would write rows not read";
                EXPECT_FALSE(editor.edits(d)->isEnabled());
                // Cancel is the one button that must work during the wait, or the user could not
                // leave.
                EXPECT_TRUE(d.CancelButton->isEnabled());
                // Clicks the disabled button all the same: the dialog must stay up, and the
                // request log at the end shows whether anything was written.
                QTest::mouseClick(editor.save(d), Qt::LeftButton);
                EXPECT_TRUE(d.isVisible());
            },
            [&](T &d) { return editor.rows(d) && !OpeningWorkPending(&d); },
            [&](T &d) {
                EXPECT_TRUE(editor.save(d)->isEnabled());
                EXPECT_TRUE(editor.edits(d)->isEnabled());
                // Cancel is enabled during the wait while the editing controls are not, so the
                // focus could have settled there; it must not remain there once they are usable.
                EXPECT_NE(d.focusWidget(), d.CancelButton);
                // Spaces become hyphens and capitals small letters: "Zone Map" gives
                // zone-editor-read-zone-map.
                ExpectReadable(&d, QStringLiteral("zone-editor-read-") + QString::fromLatin1(editor.name).replace(QLatin1Char(' '), QLatin1Char('-')).toLower());
                d.CancelButton->click();
            },
            editor.open);
        EXPECT_EQ(answers.texts(), QStringList());
        // Nothing is edited here, so an xmlsave anywhere in the log is wrong, whether sent during
        // the wait, after the read or on closing.
        bool saved = false;
        for (const TestServer::Logged &l : server->requests(QStringLiteral("qivpsmallfiles")))
            saved = saved || l.text.contains(QStringLiteral("xmlsave"));
        EXPECT_FALSE(saved) << "written before it was read";
    }
};

TEST_F(ZoneOpeningTest, ClosedWhileTheirFilesAreReadTheyEndWhateverTheReplyDoes)
{
    // Each call has a different editor type, so the five are written out and cannot go through a
    // loop over one list.
    CloseWhileTheFirstReadWaits(ServiceAreas());
    CloseWhileTheFirstReadWaits(ZoneMap());
    CloseWhileTheFirstReadWaits(AreaMapping());
    CloseWhileTheFirstReadWaits(Zones());
    CloseWhileTheFirstReadWaits(ColourZones());
}

TEST_F(ZoneOpeningTest, ClosedWhileTheirFilesAreReadTheyEndWhenTheRequestTimesOut)
{
    // One editor and one way of closing stand for the timeout case.
    CloseWhileTheFirstReadWaits(ZoneMap(), DialogGoes::CancelButton, ReplyThen::TimesOut);
}

TEST_F(ZoneOpeningTest, TheyEditAndSaveNothingUntilTheirFilesAreRead)
{
    // Every editor goes through the same wait, and each call ends with its dialog closed by Cancel
    // before the next one opens.
    HeldUntilRead(ServiceAreas());
    HeldUntilRead(ZoneMap());
    HeldUntilRead(AreaMapping());
    HeldUntilRead(Zones());
    HeldUntilRead(ColourZones());
}

} // namespace
