// Rank maintenance: the rank file read, edited and written without a window,
// and the window against the demo site (its "ranks.xml"), with a grab.
#include "Readability.h"
#include "UnreadableCopies.h"
#include "DemoLogin.h"

#include "core/Suburbs.h"
#include "core/TFQivP.h"
#include "core/ZoneTables.h"
#include "platform/InputPrompt.h"
#include "platform/MessageDialog.h"
#include "screens/ranks/RankFile.h"
#include "screens/ranks/TFRankMaint.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <functional>

namespace {

TSuburbPtr Sub(int code, const char *name, int postcode)
{
    auto s = std::make_shared<TSuburb>();
    s->code = code;
    s->name = QString::fromLatin1(name);
    s->postcode = postcode;
    return s;
}

QList<TSuburbPtr> Fixture()
{
    return {Sub(1, "Melbourne", 3000), Sub(2, "Southbank", 3006), Sub(3, "Docklands", 3008),
            Sub(4, "Carlton", 3053), Sub(5, "Abbotsford", 3067), Sub(10, "Richmond", 3121)};
}

QString Saved(const TRankFile &m)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("qiv");
    m.Save(root);
    std::ostringstream out;
    root.print(out, "", pugi::format_raw);
    return QString::fromStdString(out.str());
}

QStringList Names(const QList<TSuburbPtr> &l)
{
    QStringList out;
    for (const auto &s : l)
        out << QString(s->name);
    return out;
}

TEST(RankFile, RoundTripKeepsWhatItCannotShow)
{
    TRankFile m;
    m.SetSuburbs(Fixture());
    pugi::xml_document doc;
    // 7 is no suburb of the first company; 2000 is past the table (10 +
    // 1,000); 4 is named twice: the last rank shows it, and the earlier
    // listing is written back with its rank.
    doc.load_string(R"(<qiv><area code="0" name="City">1-4,7.</area><area code="1" name=" Inner ">4,2000.</area>
                       <area code="2" name="Empty"></area></qiv>)");
    m.Load(doc.document_element());
    ASSERT_EQ(m.ranks.size(), 3);
    EXPECT_EQ(Names(m.ranks[0].suburbs), (QStringList{"Docklands", "Melbourne", "Southbank"}));
    EXPECT_EQ(Names(m.ranks[1].suburbs), (QStringList{"Carlton"}));
    EXPECT_EQ(Names(m.available), (QStringList{"Abbotsford", "Richmond"}));
    EXPECT_EQ(Saved(m), QStringLiteral(R"(<qiv><area code="0" name="City">1-4,7.</area>)"
                                       R"(<area code="1" name=" Inner ">4,2000.</area><area code="2" name="Empty"/></qiv>)"));
}

// A suburb listed by two ranks is shown in the later one; the earlier
// listing goes back with its rank, wherever that rank is moved and whatever
// it is called, while the suburb stays in the rank that shows it. Once the
// despatcher moves the suburb (out, into another rank, or with its rank
// deleted) the file lists it only where the window shows it. A rank's text
// the window did not change is written as it was read.
TEST(RankFile, AnEarlierListingStaysUntilTheSuburbIsMoved)
{
    const char *const file = R"(<qiv><area code="0" name="City">10,1-2.</area><area code="1" name="Inner">3.</area>)"
                             R"(<area code="2" name="North">4,10.</area></qiv>)";
    const struct {
        const char *name;
        std::function<void(TRankFile &)> edit;
        const char *saved;
    } cases[] = {
        {"nothing changed", [](TRankFile &) {}, file},
        {"the earlier rank renamed and moved",
         [](TRankFile &m) {
             m.Rename(0, QStringLiteral("Town"));
             ASSERT_TRUE(m.MoveDown(0));
         },
         R"(<qiv><area code="0" name="Inner">3.</area><area code="1" name="Town">10,1-2.</area>)"
         R"(<area code="2" name="North">4,10.</area></qiv>)"},
        {"another suburb moved",
         [](TRankFile &m) { ASSERT_GE(m.MoveIn(1, 0), 0); },   // Abbotsford (5) into Inner
         R"(<qiv><area code="0" name="City">10,1-2.</area><area code="1" name="Inner">3,5.</area>)"
         R"(<area code="2" name="North">4,10.</area></qiv>)"},
        {"moved out of the rank that shows it",
         [](TRankFile &m) { ASSERT_GE(m.MoveOut(2, 1), 0); },
         R"(<qiv><area code="0" name="City">1-2.</area><area code="1" name="Inner">3.</area>)"
         R"(<area code="2" name="North">4.</area></qiv>)"},
        {"moved into another rank",
         [](TRankFile &m) {
             const int at = m.MoveOut(2, 1);
             ASSERT_GE(at, 0);
             ASSERT_GE(m.MoveIn(1, at), 0);
         },
         R"(<qiv><area code="0" name="City">1-2.</area><area code="1" name="Inner">3,10.</area>)"
         R"(<area code="2" name="North">4.</area></qiv>)"},
        {"the rank that shows it deleted", [](TRankFile &m) { m.Delete(2); },
         R"(<qiv><area code="0" name="City">1-2.</area><area code="1" name="Inner">3.</area></qiv>)"},
        {"the earlier rank deleted", [](TRankFile &m) { m.Delete(0); },
         R"(<qiv><area code="0" name="Inner">3.</area><area code="1" name="North">4,10.</area></qiv>)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TRankFile m;
        m.SetSuburbs(Fixture());
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(file));
        m.Load(doc.document_element());
        ASSERT_EQ(Names(m.ranks[0].suburbs), (QStringList{"Melbourne", "Southbank"}));
        ASSERT_EQ(Names(m.ranks[2].suburbs), (QStringList{"Carlton", "Richmond"}));
        ASSERT_NO_FATAL_FAILURE(c.edit(m));
        EXPECT_EQ(Saved(m), QString::fromLatin1(c.saved));
    }
}

// A rank's code and name the window did not change are written as read, in
// a form of their own ("00", "+1", blanks around the name); a rank moved
// is numbered by its new place.
TEST(RankFile, WhatItDidNotChangeIsWrittenAsRead)
{
    TRankFile m;
    m.SetSuburbs(Fixture());
    pugi::xml_document doc;
    const char *const file = R"(<qiv><area code="00" name=" City">1-3.</area><area code="+1" name="Inner ">4.</area>)"
                             R"(<area code="02" name="Outer">5.</area></qiv>)";
    doc.load_string(file);
    m.Load(doc.document_element());
    EXPECT_EQ(Saved(m), QString::fromLatin1(file));
    ASSERT_TRUE(m.MoveUp(2));
    EXPECT_EQ(Saved(m), QStringLiteral(R"(<qiv><area code="00" name=" City">1-3.</area><area code="1" name="Outer">5.</area>)"
                                       R"(<area code="2" name="Inner ">4.</area></qiv>)"));
}

TEST(RankFile, EditsAddModifyDeleteMove)
{
    TRankFile m;
    m.SetSuburbs(Fixture());
    const int a = m.Add(QStringLiteral("North"));
    EXPECT_EQ(m.MoveIn(a, 4), 0);             // Richmond
    EXPECT_EQ(m.MoveIn(a, 0), 0);             // Abbotsford, kept in name order
    EXPECT_EQ(Names(m.ranks[a].suburbs), (QStringList{"Abbotsford", "Richmond"}));
    EXPECT_EQ(m.MoveIn(-1, 0), -1);           // no rank selected
    const int b = m.Add(QStringLiteral("South"));
    m.Rename(b, QStringLiteral("Far South"));
    EXPECT_FALSE(m.MoveDown(b));
    EXPECT_FALSE(m.MoveUp(0));
    EXPECT_TRUE(m.MoveUp(b));
    EXPECT_EQ(m.ranks[0].name, QStringLiteral("Far South"));
    // Ordered by postcode, then a suburb comes back by postcode.
    m.OrderAvailable(true);
    EXPECT_EQ(Names(m.available), (QStringList{"Melbourne", "Southbank", "Docklands", "Carlton"}));
    EXPECT_EQ(m.MoveOut(1, 1), 4);            // Richmond 3121 goes last
    m.OrderAvailable(false);
    EXPECT_EQ(m.MoveOut(1, 0), 0);            // Abbotsford by name
    // Deleting a rank returns its suburbs and removes exactly that rank.
    m.MoveIn(1, 0);
    m.Delete(1);
    EXPECT_EQ(m.ranks.size(), 1);
    EXPECT_EQ(m.available.size(), 6);
    // An empty rank is written with empty text; no ranks: an empty root.
    EXPECT_EQ(Saved(m), QStringLiteral(R"(<qiv><area code="0" name="Far South"/></qiv>)"));
    m.Delete(0);
    EXPECT_EQ(Saved(m), QStringLiteral("<qiv/>"));
    EXPECT_EQ(TRankFile::RangeText({5, 1, 2, 3, 9}), QStringLiteral("1-3,5,9."));
}

class RankMaintServer : public LoggedInServerTest {};

TEST_F(RankMaintServer, WindowLoadsEditsAndSavesTheDemoRanks)
{
    TFRankMaint w;
    w.LoadRanks();
    ASSERT_EQ(w.ListBox1->count(), 5);
    EXPECT_EQ(w.ListBox1->item(0)->text(), QStringLiteral("City"));
    w.show();
    QTest::mouseClick(w.ListBox1->viewport(), Qt::LeftButton, {},
                      w.ListBox1->visualItemRect(w.ListBox1->item(0)).center());
    EXPECT_EQ(w.rankModel->rowCount(), 10);
    w.grab().save(QStringLiteral(GRAB_DIR "/rank-maint.png"));
    ExpectReadable(&w, QStringLiteral("rank_maint"));

    // Add through the name prompt, then move a suburb in with Enter.
    ScriptedInputAnswerer names{QStringLiteral("Airport")};
    w.AddClick();
    ASSERT_EQ(w.ListBox1->count(), 6);
    EXPECT_EQ(names.requests().value(0).prompt, QStringLiteral("Rank Name to Add"));
    const int before = w.availableModel->rowCount();
    ASSERT_GT(before, 0);
    w.StringGrid1->setFocus();
    w.StringGrid1->setCurrentIndex(w.availableModel->index(0, 0));
    QTest::keyClick(w.StringGrid1, Qt::Key_Return);
    EXPECT_EQ(w.availableModel->rowCount(), before - 1);
    EXPECT_EQ(w.rankModel->rowCount(), 1);

    // A refused save is reported and the window stays open.
    ASSERT_TRUE(server->control(QStringLiteral("<refuse module=\"qivpsmallfiles\" reason=\"no\"/>")));
    {
        ScriptedMessageAnswerer answers{MsgResult::Ok};
        w.SaveClick();
        EXPECT_EQ(answers.count(), 1);
        EXPECT_EQ(w.result(), 0);
    }
    // Saved: the server holds the six ranks in the form the loader reads.
    w.SaveClick();
    EXPECT_EQ(w.result(), int(QDialog::Accepted));
    const auto rows = server->query(QStringLiteral("SELECT content FROM files WHERE name='ranks.xml'"));
    ASSERT_EQ(rows.size(), 1);
    const QString text = rows[0][0];
    EXPECT_TRUE(text.contains(QStringLiteral(R"(<area code="5" name="Airport">)"))) << text.toStdString();
}

// Through the window against the server: suburb 10 listed by "City" and by
// "North" stays listed by both after a save of a rename, and goes from both
// once the despatcher takes it out of North, where the window shows it.
TEST_F(RankMaintServer, ASuburbListedByTwoRanksKeepsBothListingsUntilItIsMoved)
{
    const QString demo = ServerFileContent(*server, QStringLiteral("ranks.xml"));
    const QString file = QStringLiteral(R"(<qiv><area code="0" name="City">1-10.</area>)"
                                        R"(<area code="1" name="Inner South">11-13,27-29.</area>)"
                                        R"(<area code="2" name="North">21-26,10.</area></qiv>)");
    server->query(QStringLiteral("INSERT OR REPLACE INTO files(name, content) VALUES('ranks.xml', '%1')").arg(file));
    const auto texts = [this] {
        pugi::xml_document saved;
        saved.load_string(ServerFileContent(*server, QStringLiteral("ranks.xml")).toUtf8().constData());
        QStringList out;
        for (pugi::xml_node n = saved.document_element().first_child(); n; n = n.next_sibling())
            out << QStringLiteral("%1: %2").arg(QString::fromUtf8(n.attribute("name").value()),
                                                QString::fromUtf8(n.child_value()));
        return out;
    };
    const auto click = [](QListWidget *list, int row) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    };
    const auto rowOf = [](const QList<TSuburbPtr> &list, int code) {
        for (int i = 0; i < list.size(); ++i)
            if (list[i]->code == code)
                return i;
        return -1;
    };
    {
        TFRankMaint w;
        w.LoadRanks();
        w.show();
        ASSERT_EQ(w.ListBox1->count(), 3);
        click(w.ListBox1, 0);
        EXPECT_EQ(w.rankModel->rowCount(), 9);   // 10 is shown in North
        ExpectReadable(&w, QStringLiteral("rank_maint_listed_twice"));
        click(w.ListBox1, 1);
        ScriptedInputAnswerer names{QStringLiteral("South")};
        QTest::mouseClick(w.ModifyBtn, Qt::LeftButton);
        ScriptedMessageAnswerer answers;
        QTest::mouseClick(w.SaveBtn, Qt::LeftButton);
        EXPECT_EQ(answers.count(), 0) << answers.texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(w.result(), int(QDialog::Accepted));
    }
    EXPECT_EQ(texts(), (QStringList{"City: 1-10.", "South: 11-13,27-29.", "North: 21-26,10."}));
    {
        TFRankMaint w;
        w.LoadRanks();
        w.show();
        click(w.ListBox1, 2);
        const int row = rowOf(w.model.ranks[2].suburbs, 10);
        ASSERT_GE(row, 0);
        const QModelIndex at = w.rankModel->index(row, 0);
        w.StringGrid2->scrollTo(at);
        QTest::mouseClick(w.StringGrid2->viewport(), Qt::LeftButton, {}, w.StringGrid2->visualRect(at).center());
        QTest::keyClick(w.StringGrid2, Qt::Key_Return);
        EXPECT_GE(rowOf(w.model.available, 10), 0);
        ScriptedMessageAnswerer answers;
        QTest::mouseClick(w.SaveBtn, Qt::LeftButton);
        EXPECT_EQ(w.result(), int(QDialog::Accepted));
    }
    EXPECT_EQ(texts(), (QStringList{"City: 1-9.", "South: 11-13,27-29.", "North: 21-26."}));
    server->query(QStringLiteral("INSERT OR REPLACE INTO files(name, content) VALUES('ranks.xml', '%1')")
                      .arg(QString(demo).replace(QLatin1Char('\''), QStringLiteral("''"))));
}

// A ranks file the server could not read (not XML, XML of another kind)
// opens the window with no ranks; its save keeps the file beside first, as
// it was, and says where.
TEST_F(RankMaintServer, AnUnreadableRanksFileIsKeptBesideBeforeTheSave)
{
    const QString demo = ServerFileContent(*server, QStringLiteral("ranks.xml"));
    for (const QString &content : {QStringLiteral("City;1-4,7."), QStringLiteral("<ranks><area code=\"0\" name=\"City\">1-4.</area></ranks>")}) {
        SCOPED_TRACE(content.toStdString());
        server->query(QStringLiteral("INSERT OR REPLACE INTO files(name, content) VALUES('ranks.xml', '%1')").arg(content));
        TFRankMaint w;
        w.LoadRanks();
        EXPECT_EQ(w.ListBox1->count(), 0);
        ScriptedInputAnswerer names{QStringLiteral("Airport")};
        w.AddClick();
        ScriptedMessageAnswerer answers{MsgResult::Ok};
        w.SaveClick();
        EXPECT_EQ(w.result(), int(QDialog::Accepted));
        EXPECT_TRUE(ServerFileContent(*server, QStringLiteral("ranks.xml")).contains(QStringLiteral("name=\"Airport\"")));
        ASSERT_EQ(answers.count(), 1);
        const QString keptAs = KeptCopyName(answers.texts()[0], QStringLiteral("The ranks were saved. The ranks file the "
                                                                               "server could not read is kept on the "
                                                                               "server as \""));
        EXPECT_TRUE(IsUnreadableCopyOf(keptAs, QStringLiteral("ranks.xml"))) << answers.texts()[0].toStdString();
        EXPECT_EQ(ServerFileContent(*server, keptAs), content);
    }
    server->query(QStringLiteral("INSERT OR REPLACE INTO files(name, content) VALUES('ranks.xml', '%1')")
                      .arg(QString(demo).replace(QLatin1Char('\''), QStringLiteral("''"))));
}

// An element of ranks.xml that names no rank, and what a rank's element holds
// beside its code, name and suburbs (a newer console's attribute and child,
// a comment), are written back in their places by a save from the window:
// the ranks keep their codes, and a renamed and moved rank keeps its own.
TEST_F(RankMaintServer, ASaveKeepsWhatIsNoRankAndWhatARankHolds)
{
    const QString demo = ServerFileContent(*server, QStringLiteral("ranks.xml"));
    const QString file = QStringLiteral(
        R"(<qiv><!-- depot ranks --><area code="0" name="City" colour="red">1-10.<note>keep me</note></area>)"
        R"(<zone number="7"/><area code="1" name="Inner South">11-13,27-29.</area></qiv>)");
    server->query(QStringLiteral("INSERT OR REPLACE INTO files(name, content) VALUES('ranks.xml', '%1')").arg(file));
    LoadRanks();
    EXPECT_EQ(RankNames, (QStringList{"City", "Inner South"}));
    EXPECT_EQ(SuburbRanks[12], 1);

    TFRankMaint w;
    w.LoadRanks();
    w.show();
    ASSERT_EQ(w.ListBox1->count(), 2);
    EXPECT_EQ(w.ListBox1->item(1)->text(), QStringLiteral("Inner South"));
    QTest::mouseClick(w.ListBox1->viewport(), Qt::LeftButton, {},
                      w.ListBox1->visualItemRect(w.ListBox1->item(0)).center());
    {
        ScriptedInputAnswerer names{QStringLiteral("Central")};
        QTest::mouseClick(w.ModifyBtn, Qt::LeftButton);
    }
    QTest::mouseClick(w.MoveDownBtn, Qt::LeftButton);
    ASSERT_EQ(w.ListBox1->item(1)->text(), QStringLiteral("Central"));
    ScriptedMessageAnswerer answers;
    QTest::mouseClick(w.SaveBtn, Qt::LeftButton);
    EXPECT_EQ(answers.count(), 0) << answers.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(w.result(), int(QDialog::Accepted));

    pugi::xml_document saved;
    ASSERT_TRUE(saved.load_string(ServerFileContent(*server, QStringLiteral("ranks.xml")).toUtf8().constData(),
                                  pugi::parse_default | pugi::parse_comments));
    std::string raw;
    for (pugi::xml_node n = saved.document_element().first_child(); n; n = n.next_sibling()) {
        std::ostringstream out;
        n.print(out, "", pugi::format_raw);
        raw += out.str() + "\n";
    }
    EXPECT_EQ(raw, "<!-- depot ranks -->\n"
                   "<area code=\"0\" name=\"Inner South\">11-13,27-29.</area>\n"
                   "<zone number=\"7\"/>\n"
                   "<area code=\"1\" name=\"Central\" colour=\"red\">1-10.<note>keep me</note></area>\n");
    server->query(QStringLiteral("INSERT OR REPLACE INTO files(name, content) VALUES('ranks.xml', '%1')")
                      .arg(QString(demo).replace(QLatin1Char('\''), QStringLiteral("''"))));
    LoadRanks();
}

} // namespace
