#include "commands/ScreenServices.h"
#include "core/Suburbs.h"
#include "core/TextHelpers.h"
#include "core/ZoneTables.h"
#include "platform/Beep.h"
#include "platform/InputPrompt.h"
#include "platform/MessageDialog.h"
#include "screens/preferences/PrefFields.h"
#include "screens/zones/TFServAreaMapping.h"
#include "screens/zones/TFServiceAreas.h"
#include "screens/zones/TFZoneColourDef.h"
#include "screens/zones/TFZoneDef.h"
#include "screens/zones/TFZoneMap.h"
#include "screens/zones/ZoneEditors.h"
#include "screens/zones/ZoneFiles.h"

#include "DemoLogin.h"
#include "UnreadableCopies.h"
#include "ModalDialogRun.h"
#include "Readability.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

const QStringList Files = {QStringLiteral("areanames.xml"), QStringLiteral("zonenames.xml"),
                           QStringLiteral("areazonemap.xml"), QStringLiteral("servarearedirect.xml"),
                           QStringLiteral("zonecolours.xml")};

class ZoneEditorsTest : public LoggedInServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LoggedInServerTest::SetUp());
        ScreenServices.clear();
        RegisterZoneEditors();
        // The demo files as they stand, put back after the test.
        for (const QString &f : Files)
            originals << FileText(f);
        server->clearRequests();
    }
    void TearDown() override
    {
        server->control(QStringLiteral("<reset/>"));
        for (int i = 0; i < Files.size(); ++i)
            if (!originals[i].isEmpty())
                server->request(QStringLiteral("qivpsmallfiles"),
                                QStringLiteral("<qiv><xmlsave filename=\"%1\">%2</xmlsave></qiv>").arg(Files[i], originals[i]));
        ScreenServices.clear();
        LoggedInServerTest::TearDown();
    }
    // The file's root element as the server holds it (empty when it has none).
    QString FileText(const QString &name)
    {
        const QString reply = server->request(QStringLiteral("qivpsmallfiles"),
                                              QStringLiteral("<qiv><xmlload filename=\"%1\"/></qiv>").arg(name));
        pugi::xml_document doc;
        doc.load_string(reply.toStdString().c_str());
        pugi::xml_node load = doc.document_element().child("xmlload");
        if (QString::fromUtf8(load.attribute("STATUS").value()) != QLatin1String("SUCCESS"))
            return QString();
        std::ostringstream out;
        load.first_child().print(out, "", pugi::format_raw);
        return QString::fromStdString(out.str());
    }
    // The elements of the server's file, each as "name attr=value ... : text".
    QStringList FileRows(const QString &name)
    {
        pugi::xml_document doc;
        doc.load_string(FileText(name).toStdString().c_str());
        QStringList rows;
        for (pugi::xml_node e = doc.document_element().first_child(); e; e = e.next_sibling()) {
            QString row = QString::fromUtf8(e.name());
            for (pugi::xml_attribute a : e.attributes())
                row += QStringLiteral(" %1=%2").arg(QString::fromUtf8(a.name()), QString::fromUtf8(a.value()));
            if (*e.child_value())
                row += QStringLiteral(" : ") + QString::fromUtf8(e.child_value());
            rows << row;
        }
        return rows;
    }
    bool Put(const QString &name, const QString &root)
    {
        return server->request(QStringLiteral("qivpsmallfiles"),
                               QStringLiteral("<qiv><xmlsave filename=\"%1\">%2</xmlsave></qiv>").arg(name, root))
            .contains(QStringLiteral("SUCCESS"));
    }
    // The codes of the first company's suburbs, lowest first.
    static std::vector<int> SortedSuburbCodes()
    {
        const TSuburbIndex &index = SuburbIndex[0];
        std::vector<int> codes;
        for (int i = 0; i < index.count(); ++i)
            codes.push_back(index.object(i)->code);
        std::sort(codes.begin(), codes.end());
        return codes;
    }
    static int CodeOfRow(const TZoneSuburbEditor &d, const QTableView *grid, int row)
    {
        const auto &list = grid == d.ZoneGrid ? d.zones[size_t(d.selected)].members : d.available;
        return list[size_t(row)].suburb->code;
    }
    // The file as the server stores it, comments and all, from its root.
    std::string StoredRaw(const QString &name)
    {
        pugi::xml_document doc;
        const QByteArray text =
            server->query(QStringLiteral("SELECT content FROM files WHERE name='%1'").arg(name)).value(0).value(0).toUtf8();
        doc.load_string(text.constData(), pugi::parse_default | pugi::parse_comments);
        std::ostringstream out;
        doc.document_element().print(out, "", pugi::format_raw);
        return out.str();
    }
    // The range texts of the file's elements, in order.
    QStringList FileTexts(const QString &name)
    {
        pugi::xml_document doc;
        doc.load_string(FileText(name).toStdString().c_str());
        QStringList texts;
        for (pugi::xml_node e = doc.document_element().first_child(); e; e = e.next_sibling())
            texts << QString::fromUtf8(e.child_value());
        return texts;
    }
    static void ClickRow(QTableWidget *grid, int row)
    {
        grid->scrollToItem(grid->item(row, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(row, 0)).center());
    }
    static void ClickRow(QTableView *grid, int row)
    {
        const QModelIndex at = grid->model()->index(row, 0);
        grid->scrollTo(at);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(at).center());
    }
    static void ClickRow(QListWidget *list, int row)
    {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    }
    static void Type(QLineEdit *box, const QString &text)
    {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, text);
    }
    static int RowOfCode(const std::vector<TZoneMember> &list, int code)
    {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].suburb && list[i].suburb->code == code)
                return int(i);
        return -1;
    }
    QStringList originals;
    ScriptedMessageAnswerer answers;
    ScriptedInputAnswerer inputs;
};

TEST_F(ZoneEditorsTest, ServiceAreasAddRenumberAndSave)
{
    ASSERT_TRUE(Put(QStringLiteral("areanames.xml"),
                    QStringLiteral("<areas><area name=\"A1\" coloursort=\"Yes\"/><area name=\"A2\"/><area name=\"A3\"/>"
                                   "<area name=\"A4\" coloursort=\"True\"/><zz name=\"A5\"/></areas>")));
    inputs.push(QStringLiteral("   "));      // blank: refused, asked again
    inputs.push(QStringLiteral("Harbour"));
    inputs.push(QStringLiteral("Renamed"));
    answers.push(MsgResult::Ok);             // "You must enter a name"
    answers.push(MsgResult::No);
    answers.push(MsgResult::Yes);
    bool saved = false;
    DialogRun<TFServiceAreas> run([&](TFServiceAreas &d) {
        ASSERT_EQ(d.AreaList->count(), 5);  // any element name (written back under it)
        ExpectReadable(&d, QStringLiteral("service_areas"));
        d.AddButton->click();
        ASSERT_EQ(d.AreaList->count(), 6);
        EXPECT_EQ(d.AreaList->currentRow(), 5);
        d.AreaList->setCurrentRow(0);
        d.ModifyButton->click();
        d.AreaList->setCurrentRow(1);
        d.DeleteButton->click();  // No
        EXPECT_EQ(d.AreaList->count(), 6);
        d.DeleteButton->click();  // Yes: areas 3.. move up one number
        EXPECT_EQ(d.AreaList->count(), 5);
        d.SaveButton->click();
    });
    saved = ScreenServices.ShowServiceAreas();
    EXPECT_TRUE(saved);
    // The renamed area's flag, not changed, is written as it was read.
    ASSERT_GE(answers.count(), 3);
    EXPECT_EQ(answers.messages()[0].text, QStringLiteral("You must enter a name"));
    EXPECT_EQ(answers.messages()[1].text, QStringLiteral("Are you sure you want to delete this Service Area?"));
    ASSERT_GE(inputs.requests().size(), 3);
    EXPECT_EQ(inputs.requests()[0].caption, QStringLiteral("Zone Name"));
    EXPECT_EQ(inputs.requests()[0].prompt, QStringLiteral("Service Area Name to add"));
    EXPECT_EQ(inputs.requests()[2].prompt, QStringLiteral("Modify Service Area Name"));
    EXPECT_EQ(FileRows(QStringLiteral("areanames.xml")),
              (QStringList{"area name=Renamed coloursort=Yes", "area name=A3 coloursort=False",
                           "area name=A4 coloursort=True", "zz name=A5 coloursort=False",
                           "area name=Harbour coloursort=False"}));
}

// A file the server could not read (here not XML) starts the editor empty;
// its save keeps the file beside first, as it was, and says where.
TEST_F(ZoneEditorsTest, AnUnreadableFileIsKeptBesideBeforeTheSaveReplacesIt)
{
    const QString garbled = QStringLiteral("A1;Yes A2;No");
    server->query(QStringLiteral("INSERT OR REPLACE INTO files(name, content) VALUES('areanames.xml', '%1')").arg(garbled));
    inputs.push(QStringLiteral("Harbour"));
    DialogRun<TFServiceAreas> run([&](TFServiceAreas &d) {
        EXPECT_EQ(d.AreaList->count(), 0);
        d.AddButton->click();
        d.SaveButton->click();
    });
    EXPECT_TRUE(ScreenServices.ShowServiceAreas());
    EXPECT_EQ(FileRows(QStringLiteral("areanames.xml")), (QStringList{"area name=Harbour coloursort=False"}));
    ASSERT_EQ(answers.count(), 1) << answers.texts().join(QLatin1Char('\n')).toStdString();
    const QString keptAs = KeptCopyName(answers.texts()[0], QStringLiteral("The changes to areanames.xml were saved. The "
                                                                           "file the server could not read is kept on "
                                                                           "the server as \""));
    EXPECT_TRUE(IsUnreadableCopyOf(keptAs, QStringLiteral("areanames.xml"))) << answers.texts()[0].toStdString();
    EXPECT_EQ(ServerFileContent(*server, keptAs), garbled);
}

// The zone map's rows are the zones of "zonenames.xml", the redirects' the
// areas of "areanames.xml". When that file could not be read (not XML, or
// the server refused it) the editor shows no rows, and its save would
// write the edited file with nothing: the save is off, the editor says why,
// and the edited file stays as it was, byte for byte.
TEST_F(ZoneEditorsTest, AnEditorWhoseRowsCouldNotBeReadSavesNothing)
{
    const QString pairs = QStringLiteral(R"(<m><zm frm="0" to="1" sa="2"/><zm frm="1" to="0" sa="3"/></m>)");
    const QString redirects = QStringLiteral(R"(<maps><map from="2" to="1"/><map from="3" to="1"/></maps>)");
    const struct {
        const char *name;
        QString rows;      // the file that gives the rows
        QString rowsContent;   // as the server holds it
        QString edited;    // the file the editor saves
        QString content;
        int refusedRead;   // the read refused (the editor reads its own file first, or last)
    } cases[] = {
        {"zone map, zones not XML", QStringLiteral("zonenames.xml"), QStringLiteral("North;South"),
         QStringLiteral("areazonemap.xml"), pairs, 0},
        {"zone map, zones refused", QStringLiteral("zonenames.xml"), QString(), QStringLiteral("areazonemap.xml"),
         pairs, 1},
        {"redirects, areas not XML", QStringLiteral("areanames.xml"), QStringLiteral("A1;Yes A2;No"),
         QStringLiteral("servarearedirect.xml"), redirects, 0},
        {"redirects, areas refused", QStringLiteral("areanames.xml"), QString(),
         QStringLiteral("servarearedirect.xml"), redirects, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto store = [this](const QString &name, const QString &content) {
            server->query(QStringLiteral("INSERT OR REPLACE INTO files(name, content) VALUES('%1', '%2')")
                              .arg(name, QString(content).replace(QLatin1Char('\''), QStringLiteral("''"))));
        };
        store(c.rows, c.rowsContent);
        store(c.edited, c.content);
        if (c.refusedRead > 0) {
            ASSERT_TRUE(server->control(QStringLiteral("<refuse module=\"qivpsmallfiles\" element=\"xmlload\" "
                                                       "reason=\"disk error\" nth=\"%1\"/>").arg(c.refusedRead)));
        }
        answers.clear();
        const auto check = [&](QPushButton *ok, QPushButton *cancel, QLabel *note) {
            EXPECT_FALSE(ok->isEnabled());
            EXPECT_TRUE(note->isVisible());
            EXPECT_TRUE(note->text().contains(c.rows)) << note->text().toStdString();
            ExpectReadable(ok->window(), c.rows == QLatin1String("zonenames.xml") ? QStringLiteral("zone_map_unread")
                                                                                     : QStringLiteral("area_mapping_unread"));
            ok->click();
            if (cancel->isVisible())
                cancel->click();
        };
        if (c.edited == QLatin1String("areazonemap.xml")) {
            DialogRun<TFZoneMap> run([&](TFZoneMap &d) { check(d.OkButton, d.CancelButton, d.Note); });
            ScreenServices.ShowZoneMap();
        } else {
            DialogRun<TFServAreaMapping> run([&](TFServAreaMapping &d) { check(d.OkButton, d.CancelButton, d.Note); });
            EXPECT_FALSE(ScreenServices.ShowServAreaMapping());
        }
        server->control(QStringLiteral("<reset/>"));
        EXPECT_EQ(ServerFileContent(*server, c.edited).toStdString(), c.content.toStdString());
        EXPECT_EQ(answers.count(), 0) << answers.texts().join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(ZoneEditorsTest, NoReplyDisablesSaveARefusedSaveStaysOpenAndOneAnsweredWithoutStatusIsDone)
{
    // No reply to the load: nothing may be saved.
    ASSERT_TRUE(server->control(QStringLiteral("<close module=\"qivpsmallfiles\" when=\"before\"/>")));
    DialogRun<TFServiceAreas> run([&](TFServiceAreas &d) {
        EXPECT_FALSE(d.SaveButton->isEnabled());
        EXPECT_TRUE(d.Note->text().contains(QStringLiteral("areanames.xml")));
        d.CancelButton->click();
    });
    EXPECT_FALSE(ScreenServices.ShowServiceAreas());
    // A save the server refuses keeps the editor open. (The redirect of an
    // area past the count is left out of the file the editor saves.)
    ASSERT_TRUE(Put(QStringLiteral("areanames.xml"),
                    QStringLiteral("<areas><area name=\"A\"/><area name=\"B\"/><area name=\"C\"/><area name=\"D\"/><area name=\"E\"/></areas>")));
    ASSERT_TRUE(Put(QStringLiteral("servarearedirect.xml"),
                    QStringLiteral("<maps><map from=\"2\" to=\"5\"/><map from=\"400\" to=\"1\"/></maps>")));
    DialogRun<TFServAreaMapping> run2([&](TFServAreaMapping &d) {
        ASSERT_TRUE(d.OkButton->isEnabled());
        ASSERT_TRUE(server->control(QStringLiteral("<refuse module=\"qivpsmallfiles\" element=\"xmlsave\" reason=\"full\"/>")));
        answers.clear();
        d.OkButton->click();
        EXPECT_TRUE(d.isVisible());
        ASSERT_EQ(answers.count(), 1);
        EXPECT_EQ(answers.last().text,
                  QStringLiteral("The file servarearedirect.xml could not be saved on the server.\r\nfull"));
        // The same save answered without a STATUS: the server stored it.
        ASSERT_TRUE(server->control(QStringLiteral("<nostatus module=\"qivpsmallfiles\" element=\"xmlsave\"/>")));
        answers.clear();
        d.OkButton->click();
        EXPECT_EQ(answers.count(), 0);
        EXPECT_FALSE(d.isVisible());
        if (d.isVisible())
            d.CancelButton->click();
    });
    EXPECT_TRUE(ScreenServices.ShowServAreaMapping());
    const QStringList stored = FileRows(QStringLiteral("servarearedirect.xml"));
    EXPECT_TRUE(stored.contains(QStringLiteral("map from=2 to=5")));
    EXPECT_FALSE(stored.contains(QStringLiteral("map from=400 to=1"))) << "the save was not stored";
}

TEST_F(ZoneEditorsTest, RedirectsTakeNumbersUpToTheAreaCount)
{
    ASSERT_TRUE(Put(QStringLiteral("areanames.xml"),
                    QStringLiteral("<areas><area name=\"A\"/><area name=\"B\"/><area name=\"C\"/><area name=\"D\"/><area name=\"E\"/></areas>")));
    ASSERT_TRUE(Put(QStringLiteral("servarearedirect.xml"),
                    QStringLiteral("<maps><map from=\"2\" to=\"5\"/><map from=\"400\" to=\"1\"/></maps>")));
    ResetBeepCount();
    DialogRun<TFServAreaMapping> run([&](TFServAreaMapping &d) {
        ASSERT_EQ(d.Grid->rowCount(), 5);
        EXPECT_EQ(d.Grid->item(0, 0)->text(), QStringLiteral("1 - A"));
        EXPECT_EQ(d.Grid->item(0, 1)->text(), QString());
        EXPECT_EQ(d.Grid->item(1, 1)->text(), QStringLiteral("5"));
        EXPECT_TRUE(d.MapTo->hasFocus());
        ExpectReadable(&d, QStringLiteral("area_mapping"));
        struct Step { const char *typed; int row, beeps; const char *cell; int rowAfter; };
        const Step steps[] = {
            {"6", 0, 1, "", 0},     // above the area count
            {"x", 0, 2, "", 0},     // not a number
            {"3", 0, 2, "3", 1},    // stored, on to area 2
            {"", 1, 2, "", 1},      // blank: back to itself, the row stays
            {"-2", 1, 2, "-2", 2},  // passes, shown, not written
            {"0", 2, 2, "", 3},
            {"5", 4, 2, "5", 4},    // the last row stays
        };
        for (const Step &s : steps) {
            d.Grid->setCurrentCell(s.row, 1);
            d.MapTo->setText(QString::fromLatin1(s.typed));
            QTest::keyClick(d.MapTo, Qt::Key_Return);
            EXPECT_EQ(BeepCount(), s.beeps) << s.typed;
            EXPECT_EQ(d.Grid->item(s.row, 1)->text(), QString::fromLatin1(s.cell)) << s.typed;
            EXPECT_EQ(d.Grid->currentRow(), s.rowAfter) << s.typed;
            EXPECT_TRUE(d.MapTo->hasFocus());
        }
        d.OkButton->click();
    });
    EXPECT_TRUE(ScreenServices.ShowServAreaMapping());
    EXPECT_EQ(FileRows(QStringLiteral("servarearedirect.xml")),
              (QStringList{"map from=1 to=3", "map from=4 to=4", "map from=5 to=5"}));
}

// Only the pair elements of "areazonemap.xml" are pairs: an element a newer
// console wrote there (before the first pair, with a comment, and after the
// last) is no pair of zones 0 and 0. The zone map shows every pair's own
// area, and a save of one pair edited writes the others as read and each
// foreign element whole in its place.
TEST_F(ZoneEditorsTest, AForeignElementAmongThePairsIsKeptWholeInItsPlace)
{
    ASSERT_TRUE(Put(QStringLiteral("zonenames.xml"),
                    QStringLiteral("<zones><area name=\"North\"/><area name=\"South\"/></zones>")));
    ASSERT_TRUE(Put(QStringLiteral("areazonemap.xml"),
                    QStringLiteral("<zonemap><!-- from the depot console --><version number=\"7.2\">build 14</version>"
                                   "<zm frm=\"0\" to=\"0\" sa=\"3\"/><zm frm=\"0\" to=\"1\" sa=\"2\"/>"
                                   "<zm frm=\"1\" to=\"0\" sa=\"1\"/><zm frm=\"1\" to=\"1\" sa=\"4\"/>"
                                   "<audit by=\"tom\" at=\"2026-12-01\"/></zonemap>")));
    DialogRun<TFZoneMap> run([&](TFZoneMap &d) {
        ASSERT_EQ(d.Grid->rowCount(), 4);
        const char *const areas[] = {"3", "2", "1", "4"};
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ(d.Grid->item(row, 2)->text(), QString::fromLatin1(areas[row])) << row;
        EXPECT_EQ(d.AreaNumber->text(), QStringLiteral("3"));
        ExpectReadable(&d, QStringLiteral("zone_map_foreign"));
        ClickRow(d.Grid, 1);
        EXPECT_EQ(d.PairLabel->text(), QStringLiteral("North -> South"));
        Type(d.AreaNumber, QStringLiteral("5"));
        QTest::keyClick(d.AreaNumber, Qt::Key_Return);
        EXPECT_EQ(d.Grid->item(1, 2)->text(), QStringLiteral("5"));
        QTest::mouseClick(d.OkButton, Qt::LeftButton);
    });
    ScreenServices.ShowZoneMap();
    EXPECT_EQ(answers.count(), 0) << answers.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(StoredRaw(QStringLiteral("areazonemap.xml")),
              R"(<qiv><!-- from the depot console --><version number="7.2">build 14</version>)"
              R"(<zm frm="0" to="0" sa="3"/><zm frm="0" to="1" sa="5"/><zm frm="1" to="0" sa="1"/>)"
              R"(<zm frm="1" to="1" sa="4"/><audit by="tom" at="2026-12-01"/></qiv>)");
}

// Only the redirect elements of "servarearedirect.xml" are redirects: a
// foreign element (one that names an area it comes from, but no area to go
// to) redirects nothing, at the start of day as in the editor, and the
// editor's save keeps it whole in its place with the file's comment.
TEST_F(ZoneEditorsTest, AForeignElementAmongTheRedirectsIsKeptWholeInItsPlace)
{
    // The demo's areas: Metro, Country, Interstate, Airport.
    ASSERT_TRUE(Put(QStringLiteral("servarearedirect.xml"),
                    QStringLiteral("<maps><!-- set by the depot --><version number=\"7.2\"/>"
                                   "<map from=\"2\" to=\"3\"/><map from=\"4\" to=\"1\"/>"
                                   "<note from=\"2\">ring the depot first</note></maps>")));
    LoadServiceAreaRedirects();
    EXPECT_EQ(ServiceAreaRedirect[2], 3);
    EXPECT_EQ(ServiceAreaRedirect[4], 1);
    EXPECT_EQ(ServiceAreaRedirect[1], 1);
    DialogRun<TFServAreaMapping> run([&](TFServAreaMapping &d) {
        ASSERT_EQ(d.Grid->rowCount(), 4);
        const char *const mapped[] = {"", "3", "", "1"};
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ(d.Grid->item(row, 1)->text(), QString::fromLatin1(mapped[row])) << row;
        ExpectReadable(&d, QStringLiteral("area_mapping_foreign"));
        ClickRow(d.Grid, 2);
        EXPECT_TRUE(d.MapTo->hasFocus());
        QTest::keyClicks(d.MapTo, QStringLiteral("1"));
        QTest::keyClick(d.MapTo, Qt::Key_Return);
        EXPECT_EQ(d.Grid->item(2, 1)->text(), QStringLiteral("1"));
        QTest::mouseClick(d.OkButton, Qt::LeftButton);
    });
    EXPECT_TRUE(ScreenServices.ShowServAreaMapping());
    EXPECT_EQ(answers.count(), 0) << answers.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(StoredRaw(QStringLiteral("servarearedirect.xml")),
              R"(<qiv><!-- set by the depot --><version number="7.2"/><map from="1" to="1"/><map from="2" to="3"/>)"
              R"(<map from="3" to="1"/>)"
              R"(<map from="4" to="1"/><note from="2">ring the depot first</note></qiv>)");
    LoadServiceAreaRedirects();
    EXPECT_EQ(ServiceAreaRedirect[2], 3);
    EXPECT_EQ(ServiceAreaRedirect[3], 1);
}

// The demo's zones list suburb 10 twice: under "Central" and under "North".
// The editor shows it in North, the later zone; a save of a change to
// another zone writes both listings back (each zone's text as it was read),
// and once the despatcher takes suburb 10 out of North, the file lists it
// nowhere: what the editor showed.
TEST_F(ZoneEditorsTest, ASuburbListedByTwoZonesKeepsBothListingsUntilItIsMoved)
{
    const QStringList texts = FileTexts(QStringLiteral("zonenames.xml"));
    ASSERT_EQ(texts, (QStringList{"1-5,9-10.", "6-8,24.", "11-16.", "17-23,10,99999", "25-26,36.", "27-35,37-38."}));
    DialogRun<TFZoneDef> change([&](TFZoneDef &d) {
        ASSERT_EQ(d.ZoneList->count(), 6);
        ASSERT_EQ(d.ZoneList->item(0)->text(), QStringLiteral("Central"));
        ASSERT_EQ(d.ZoneList->item(3)->text(), QStringLiteral("North"));
        EXPECT_EQ(RowOfCode(d.zones[0].members, 10), -1);
        EXPECT_GE(RowOfCode(d.zones[3].members, 10), 0);
        EXPECT_EQ(RowOfCode(d.available, 10), -1);
        ClickRow(d.ZoneList, 2);   // West: its advance notice
        EXPECT_EQ(d.AdvNotice->text(), QStringLiteral("60"));
        Type(d.AdvNotice, QStringLiteral("75"));
        QTest::keyClick(d.AdvNotice, Qt::Key_Tab);
        ExpectReadable(&d, QStringLiteral("zone_definitions_demo"));
        QTest::mouseClick(d.SaveButton, Qt::LeftButton);
    });
    EXPECT_TRUE(ScreenServices.ShowZoneDef());
    EXPECT_EQ(answers.count(), 0) << answers.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(FileTexts(QStringLiteral("zonenames.xml")), texts);
    EXPECT_TRUE(FileRows(QStringLiteral("zonenames.xml")).value(2).contains(QStringLiteral(" adv=75 ")));
    LoadZoneNames();
    EXPECT_EQ(ZoneOfSuburb[10], 3);

    DialogRun<TFZoneDef> remove([&](TFZoneDef &d) {
        ASSERT_EQ(d.ZoneList->count(), 6);
        ClickRow(d.ZoneList, 3);   // North
        const int row = RowOfCode(d.zones[3].members, 10);
        ASSERT_GE(row, 0);
        ClickRow(d.ZoneGrid, row);
        QTest::keyClick(d.ZoneGrid, Qt::Key_Return);
        EXPECT_EQ(RowOfCode(d.zones[3].members, 10), -1);
        EXPECT_GE(RowOfCode(d.available, 10), 0);
        QTest::mouseClick(d.SaveButton, Qt::LeftButton);
    });
    EXPECT_TRUE(ScreenServices.ShowZoneDef());
    EXPECT_EQ(FileTexts(QStringLiteral("zonenames.xml")),
              (QStringList{"1-5,9.", "6-8,24.", "11-16.", "17-23,99999.", "25-26,36.", "27-35,37-38."}));
    DialogRun<TFZoneDef> reopened([&](TFZoneDef &d) {
        EXPECT_GE(RowOfCode(d.available, 10), 0);
        d.CancelButton->click();
    });
    EXPECT_FALSE(ScreenServices.ShowZoneDef());
}

TEST_F(ZoneEditorsTest, ZoneMapWritesEveryPairFromOuter)
{
    ASSERT_TRUE(Put(QStringLiteral("zonenames.xml"),
                    QStringLiteral("<zones><area name=\"Z0\"/><area name=\"Z1\"/><area name=\"Z2\"/></zones>")));
    ASSERT_TRUE(Put(QStringLiteral("areazonemap.xml"),
                    QStringLiteral("<m><zm frm=\"0\" to=\"1\" sa=\"2\"/><zm frm=\"5\" to=\"5\" sa=\"9\"/></m>")));
    ResetBeepCount();
    DialogRun<TFZoneMap> run([&](TFZoneMap &d) {
        ASSERT_EQ(d.Grid->rowCount(), 9);
        EXPECT_EQ(d.PairLabel->text(), QStringLiteral("Z0 -> Z0"));
        EXPECT_EQ(d.Grid->item(1, 2)->text(), QStringLiteral("2"));
        EXPECT_EQ(d.AvailableAreas->count(), 4);  // the demo's areas
        // The zone names stay in sight: the pair columns fit the grid.
        EXPECT_EQ(d.Grid->visualRect(d.Grid->model()->index(0, 0)).left(), 0);
        ExpectReadable(&d, QStringLiteral("zone_map"));
        d.AreaNumber->setText(QStringLiteral("7"));
        QTest::keyClick(d.AreaNumber, Qt::Key_Return);
        EXPECT_EQ(d.Grid->currentRow(), 1);
        EXPECT_EQ(d.AreaNumber->text(), QStringLiteral("2"));
        EXPECT_EQ(d.PairLabel->text(), QStringLiteral("Z0 -> Z1"));
        d.AreaNumber->setText(QString());
        QTest::keyClick(d.AreaNumber, Qt::Key_Return);  // blank beeps
        EXPECT_EQ(BeepCount(), 1);
        EXPECT_EQ(d.Grid->currentRow(), 1);
        d.Grid->setCurrentCell(8, 0);
        d.AreaNumber->setText(QStringLiteral("4"));
        QTest::keyClick(d.AreaNumber, Qt::Key_Return);  // the last pair keeps its row
        EXPECT_EQ(d.Grid->currentRow(), 8);
        EXPECT_EQ(d.Grid->item(8, 2)->text(), QStringLiteral("4"));
        d.OkButton->click();
    });
    ScreenServices.ShowZoneMap();
    const QStringList rows = FileRows(QStringLiteral("areazonemap.xml"));
    ASSERT_EQ(rows.size(), 9);
    EXPECT_EQ(rows[0], QStringLiteral("zm frm=0 to=0 sa=7"));
    EXPECT_EQ(rows[1], QStringLiteral("zm frm=0 to=1 sa=2"));
    EXPECT_EQ(rows[3], QStringLiteral("zm frm=1 to=0 sa=0"));
    EXPECT_EQ(rows[8], QStringLiteral("zm frm=2 to=2 sa=4"));
}

// What a newer console added to a territory file (an attribute or a child
// of an entry, an attribute of the root, a comment) comes back from each
// editor's save in its place, byte for byte; an area keeps its own when it
// is renamed.
TEST_F(ZoneEditorsTest, EachEditorsSaveKeepsWhatItDoesNotRead)
{
    ASSERT_TRUE(Put(QStringLiteral("areanames.xml"),
                    QStringLiteral("<areas sorted=\"by hand\"><!-- checked --><area name=\"A1\" coloursort=\"True\" "
                                   "colour=\"red\"><note>keep me</note></area><area name=\"A2\" coloursort=\"False\"/></areas>")));
    inputs.push(QStringLiteral("Harbour"));
    DialogRun<TFServiceAreas> areas([&](TFServiceAreas &d) {
        ASSERT_EQ(d.AreaList->count(), 2);
        d.AreaList->setCurrentRow(0);
        d.ModifyButton->click();
        d.SaveButton->click();
    });
    EXPECT_TRUE(ScreenServices.ShowServiceAreas());
    EXPECT_EQ(StoredRaw(QStringLiteral("areanames.xml")),
              R"(<qiv sorted="by hand"><!-- checked --><area name="Harbour" coloursort="True" colour="red">)"
              R"(<note>keep me</note></area><area name="A2" coloursort="False"/></qiv>)");

    ASSERT_TRUE(Put(QStringLiteral("servarearedirect.xml"),
                    QStringLiteral("<maps><map from=\"2\" to=\"1\" why=\"closed\"/><!-- until May --></maps>")));
    DialogRun<TFServAreaMapping> redirects([&](TFServAreaMapping &d) { d.OkButton->click(); });
    EXPECT_TRUE(ScreenServices.ShowServAreaMapping());
    EXPECT_EQ(StoredRaw(QStringLiteral("servarearedirect.xml")),
              R"(<qiv><map from="1" to="1"/><map from="2" to="1" why="closed"/><!-- until May --></qiv>)");

    ASSERT_TRUE(Put(QStringLiteral("zonenames.xml"),
                    QStringLiteral("<zones><area code=\"0\" name=\"Z0\" adv=\"30\" email=\"\" colour=\"red\">99990.<!-- far --></area>"
                                   "<!-- depot --><area code=\"1\" name=\"Z1\" adv=\"0\" email=\"\"/></zones>")));
    ASSERT_TRUE(Put(QStringLiteral("areazonemap.xml"),
                    QStringLiteral("<m><zm frm=\"0\" to=\"1\" sa=\"2\" checked=\"yes\"/></m>")));
    DialogRun<TFZoneMap> pairs([&](TFZoneMap &d) {
        ASSERT_EQ(d.Grid->rowCount(), 4);
        d.OkButton->click();
    });
    ScreenServices.ShowZoneMap();
    EXPECT_EQ(StoredRaw(QStringLiteral("areazonemap.xml")),
              R"(<qiv><zm frm="0" to="0" sa="0"/><zm frm="0" to="1" sa="2" checked="yes"/>)"
              R"(<zm frm="1" to="0" sa="0"/><zm frm="1" to="1" sa="0"/></qiv>)");

    DialogRun<TFZoneDef> zones([&](TFZoneDef &d) {
        ASSERT_EQ(d.ZoneList->count(), 2);
        d.SaveButton->click();
    });
    EXPECT_TRUE(ScreenServices.ShowZoneDef());
    EXPECT_EQ(StoredRaw(QStringLiteral("zonenames.xml")),
              R"(<qiv><area code="0" name="Z0" adv="30" email="" colour="red">99990.<!-- far --></area>)"
              R"(<!-- depot --><area code="1" name="Z1" adv="0" email=""/></qiv>)");
}

// A zone's number is its place among the elements of the file, whatever
// their names and attributes: an element between two zones that names no
// zone is a zone (of no name) and keeps its place, so the start of day, the
// zone editor and the zone map give the zones after it the same numbers (a
// suburb of zone 2 is in zone 2 for each); the colour zones likewise.
TEST_F(ZoneEditorsTest, ZonesAreNumberedByTheirPlaceAlike)
{
    const std::vector<int> codes = SortedSuburbCodes();
    ASSERT_GT(codes.size(), 4u);
    const int north = codes[1], south = codes[3];
    ASSERT_TRUE(Put(QStringLiteral("zonenames.xml"),
                    QStringLiteral("<zones><area name=\"North\" adv=\"10\">%1.</area><depot kind=\"hub\"/>"
                                   "<area name=\"South\" adv=\"20\">%2.</area></zones>")
                        .arg(north)
                        .arg(south)));
    ASSERT_TRUE(Put(QStringLiteral("areazonemap.xml"),
                    QStringLiteral("<m><zm frm=\"2\" to=\"0\" sa=\"3\"/></m>")));

    LoadZoneNames();
    ASSERT_EQ(ZoneNameList.count(), 3);
    EXPECT_EQ(ZoneNameList.text(2), QStringLiteral("South"));
    EXPECT_EQ(ZoneNameList.object(2)->advNotice, 20);
    EXPECT_EQ(ZoneOfSuburb[size_t(north)], 0);
    EXPECT_EQ(ZoneOfSuburb[size_t(south)], 2);

    DialogRun<TFZoneMap> pairs([&](TFZoneMap &d) {
        ASSERT_EQ(d.Grid->rowCount(), 9);
        // Pair (2, 0): South to North, the area the file gives it.
        EXPECT_EQ(d.Grid->item(6, 0)->text(), QStringLiteral("South"));
        EXPECT_EQ(d.Grid->item(6, 1)->text(), QStringLiteral("North"));
        EXPECT_EQ(d.Grid->item(6, 2)->text(), QStringLiteral("3"));
        EXPECT_EQ(d.Grid->item(3, 0)->text(), QString());
        d.CancelButton->click();
    });
    ScreenServices.ShowZoneMap();

    DialogRun<TFZoneDef> zones([&](TFZoneDef &d) {
        ASSERT_EQ(d.ZoneList->count(), 3);
        EXPECT_EQ(d.ZoneList->item(2)->text(), QStringLiteral("South"));
        ASSERT_EQ(d.zones.size(), 3u);
        ASSERT_EQ(d.zones[2].members.size(), 1u);
        EXPECT_EQ(d.zones[2].members[0].suburb->code, south);
        EXPECT_TRUE(d.zones[1].members.empty());
        d.SaveButton->click();
    });
    EXPECT_TRUE(ScreenServices.ShowZoneDef());
    EXPECT_EQ(FileRows(QStringLiteral("zonenames.xml")),
              (QStringList{QStringLiteral("area code=0 name=North adv=10 email= : %1.").arg(north),
                           QStringLiteral("depot kind=hub code=1 name= adv=0 email="),
                           QStringLiteral("area code=2 name=South adv=20 email= : %1.").arg(south)}));

    ASSERT_TRUE(Put(QStringLiteral("zonecolours.xml"),
                    QStringLiteral("<zones><area name=\"Red\" color=\"255\" bcolor=\"0\">%1.</area><later/>"
                                   "<area name=\"Blue\" color=\"16711680\" bcolor=\"0\">%2.</area></zones>")
                        .arg(north)
                        .arg(south)));
    LoadZoneColours();
    EXPECT_EQ(ZoneColourTable[size_t(south)].zone, 2);
    EXPECT_EQ(ZoneColourTable[size_t(south)].colour, 16711680);
    DialogRun<TFZoneColourDef> colours([&](TFZoneColourDef &d) {
        ASSERT_EQ(d.ZoneList->count(), 3);
        EXPECT_EQ(d.ZoneList->item(2)->text(), QStringLiteral("Blue"));
        d.CancelButton->click();
    });
    EXPECT_FALSE(ScreenServices.ShowZoneColourDef());
}

TEST_F(ZoneEditorsTest, ZonesLoadMoveAndSaveTheirSuburbs)
{
    const TSuburbIndex &index = SuburbIndex[0];
    ASSERT_GT(index.count(), 20);
    // Codes of the index to build the file from.
    const std::vector<int> codes = SortedSuburbCodes();
    const int a = codes[2], c = codes[4], shared = codes[7];
    ASSERT_EQ(c, a + 2);  // the demo numbers its suburbs one after another
    const int unknown = codes.back() + 5;
    ASSERT_TRUE(Put(QStringLiteral("zonenames.xml"),
                    QStringLiteral("<zones><area name=\"First\" adv=\"15\" email=\"f@x\">%1-%2,%3.</area>"
                                   "<area name=\"Second\" adv=\"20\">%4,%5</area></zones>")
                        .arg(a).arg(c).arg(shared).arg(shared).arg(unknown)));
    inputs.push(QStringLiteral("Third"));
    QString firstAfter;
    DialogRun<TFZoneDef> run([&](TFZoneDef &d) {
        ASSERT_EQ(d.ZoneList->count(), 2);
        EXPECT_EQ(d.selected, -1);
        EXPECT_EQ(int(d.available.size()), index.count() - 4);
        d.ZoneList->setCurrentRow(0);
        ASSERT_EQ(d.zones[0].members.size(), 3u);  // the shared suburb went to the later zone
        EXPECT_EQ(d.AdvNotice->text(), QStringLiteral("15"));
        EXPECT_EQ(d.ZoneEmail->text(), QStringLiteral("f@x"));
        ExpectReadable(&d, QStringLiteral("zone_definitions"));
        // Not a number: 0 minutes.
        d.AdvNotice->setFocus();
        d.AdvNotice->setText(QStringLiteral("abc"));
        d.ZoneEmail->setFocus();
        EXPECT_EQ(d.zones[0].advNotice, 0);
        // Out of the zone, back in postcode order, and its place.
        d.SetPostcodeOrder(true);
        const int moved = CodeOfRow(d, d.ZoneGrid, 1);
        d.ZoneGrid->setFocus();
        d.ZoneGrid->selectRow(1);
        QTest::keyClick(d.ZoneGrid, Qt::Key_Return);
        const int at = d.AvailableGrid->currentIndex().row();
        EXPECT_EQ(CodeOfRow(d, d.AvailableGrid, at), moved);
        EXPECT_TRUE(std::is_sorted(d.available.begin(), d.available.end(), [](const TZoneMember &x, const TZoneMember &y) {
            return x.suburb->postcode < y.suburb->postcode;
        }));
        // The second zone loses its one member; a new third zone takes one.
        d.ZoneList->setCurrentRow(1);
        ASSERT_EQ(d.zones[1].members.size(), 1u);
        d.ZoneGrid->selectRow(0);
        QTest::keyClick(d.ZoneGrid, Qt::Key_Return);
        EXPECT_TRUE(d.zones[1].members.empty());
        d.AddButton->click();
        EXPECT_EQ(d.selected, 2);
        d.AvailableGrid->setFocus();
        d.AvailableGrid->selectRow(0);
        const int taken = CodeOfRow(d, d.AvailableGrid, 0);
        QTest::keyClick(d.AvailableGrid, Qt::Key_Return);
        ASSERT_EQ(d.zones[2].members.size(), 1u);
        EXPECT_EQ(d.zones[2].members[0].suburb->code, taken);
        std::vector<int> first;
        for (const TZoneMember &m : d.zones[0].members)
            first.push_back(m.suburb->code);
        std::sort(first.begin(), first.end());
        EXPECT_EQ(first.size(), 2u);
        firstAfter = ListToRangeText(first.data(), int(first.size()));
        d.SaveButton->click();
    });
    EXPECT_TRUE(ScreenServices.ShowZoneDef());
    const QStringList rows = FileRows(QStringLiteral("zonenames.xml"));
    ASSERT_EQ(rows.size(), 3);
    // Two of the three are left, written in code order.
    EXPECT_EQ(rows[0], QStringLiteral("area code=0 name=First adv=0 email=f@x : ") + firstAfter);
    // The suburb moved out is gone from the first zone; an unknown code stays with its zone.
    EXPECT_EQ(rows[1], QStringLiteral("area code=1 name=Second adv=20 email= : %1.").arg(unknown));
    EXPECT_TRUE(rows[2].startsWith(QStringLiteral("area code=2 name=Third adv=0 email= : "))) << rows[2].toStdString();
}

TEST_F(ZoneEditorsTest, ColourZonesKeepTheirColoursAndReloadTheTable)
{
    ASSERT_TRUE(Put(QStringLiteral("zonecolours.xml"),
                    QStringLiteral("<zones><area name=\"Red\" color=\"255\" bcolor=\"-16777211\">1-2.</area>"
                                   "<area name=\"Blue\" color=\"16711680\" bcolor=\"0\">3.</area></zones>")));
    inputs.push(QStringLiteral("New"));
    DialogRun<TFZoneColourDef> run([&](TFZoneColourDef &d) {
        ASSERT_EQ(d.ZoneList->count(), 2);
        d.ZoneList->setCurrentRow(0);
        EXPECT_EQ(d.FontColour->colour(), 255);
        EXPECT_EQ(d.BackColour->colour(), -16777211);
        ExpectReadable(&d, QStringLiteral("colour_zones"));
        d.MoveDownButton->click();  // Red after Blue
        EXPECT_EQ(d.ZoneList->currentRow(), 1);
        EXPECT_EQ(d.ZoneList->item(0)->text(), QStringLiteral("Blue"));
        d.MoveDownButton->click();  // already last
        EXPECT_EQ(d.ZoneList->currentRow(), 1);
        d.AddButton->click();
        EXPECT_EQ(d.FontColour->colour(), clNone);
        EXPECT_EQ(d.BackColour->colour(), 0);
        d.SaveButton->click();
    });
    EXPECT_TRUE(ScreenServices.ShowZoneColourDef());
    EXPECT_EQ(FileRows(QStringLiteral("zonecolours.xml")),
              (QStringList{"area code=0 name=Blue color=16711680 bcolor=0 : 3.",
                           "area code=1 name=Red color=255 bcolor=-16777211 : 1-2.",
                           "area code=2 name=New color=536870911 bcolor=0"}));
    // The table was loaded again from the saved file.
    EXPECT_EQ(ZoneColourTable[3].colour, 16711680);
    EXPECT_EQ(ZoneColourTable[1].colour, 255);
}

} // namespace
