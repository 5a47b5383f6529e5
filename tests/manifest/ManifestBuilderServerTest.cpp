// The manifest builder on the demo site after a demo log-in: opened through
// its entry, the active manifests in the chooser, Enter putting a job on the
// chosen manifest through the server's push, a pushed unknown manifest
// becoming a placeholder, one manifest read with its jobs (and a refused
// one), the job filter editor with its templates, the manifest search, and
// the readability check with grabs of both themes.
#include "ServerFileScope.h"
#include "DemoSeeds.h"
#include "ManifestBuilderFixture.h"
#include "GuiWait.h"
#include "RawXml.h"
#include "ModalDialogRun.h"
#include "Readability.h"
#include "SettingsUnwritten.h"
#include "TempRegistry.h"
#include "UnreadableCopies.h"

#include "commands/DespatchCommands.h"
#include "commands/ScreenServices.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "model/JobFilterMatch.h"
#include "model/TListJob.h"
#include "platform/InputPrompt.h"
#include "platform/MessageDialog.h"
#include "screens/jobfilter/TFManifestJobFilter.h"
#include "screens/manifest/TFManifestBuilder.h"
#include "screens/manifest/TFManifestSearch.h"

#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>


namespace {


TEST_F(ManifestBuilderServerTest, OpensWithActiveManifestsAndEnterAddsTheJob)
{
    ManTrackRtnJobs = false;
    TFManifestBuilder *w = Open();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Manifest Builder"));
    // The four manifests of today and 501; the allocated ones are not listed.
    EXPECT_GE(ChooserIndex(*w, 5320), 0);
    EXPECT_GE(ChooserIndex(*w, 501), 0);
    EXPECT_LT(ChooserIndex(*w, 702), 0);
    EXPECT_EQ(w->ComboBox1->currentIndex(), -1);
    EXPECT_EQ(w->ComboBox1->itemText(ChooserIndex(*w, 5320)).section(QLatin1Char(' '), 0, 2),
              QStringLiteral("1060 North run"));
    EXPECT_EQ(Sent(QStringLiteral("listnotes")), 0) << "return tracking is off";
    ASSERT_FALSE(w->lists.visibleManifestJobs.empty());

    // Enter with no manifest chosen sends nothing.
    server->clearRequests();
    w->AvailableJobs->setFocus();
    w->AvailableJobs->setCurrentIndex(w->availableModel->index(0, 1));
    QTest::keyClick(w->AvailableJobs, Qt::Key_Return);
    EXPECT_EQ(Sent(QStringLiteral("manifestmanifest")), 0);

    w->ComboBox1->setCurrentIndex(ChooserIndex(*w, 5320));
    const int book = w->lists.visibleManifestJobs[0]->book;
    const int bday = w->lists.visibleManifestJobs[0]->bday;
    QTest::keyClick(w->AvailableJobs, Qt::Key_Return);
    EXPECT_TRUE(w->AvailableJobs->hasFocus()) << "the grid keeps the focus";
    EXPECT_EQ(Sent(QStringLiteral("manifestid=\"5320\"")), 1);
    ASSERT_TRUE(WaitFor([&] {
        const TListManifest *m = w->lists.FindManifest(5320);
        return m && m->IndexOf(book, bday) >= 0;
    }));
    for (const auto &j : w->lists.visibleManifestJobs)
        EXPECT_FALSE(j->book == book && j->bday == bday) << "the job left the available list";

    // A second ShowManifestBuilder brings the window forward without reloading.
    server->clearRequests();
    w->btnAllocatedClick();
    ScreenServices.ShowManifestBuilder();
    EXPECT_EQ(TFManifestBuilder::Instance(), w);
    EXPECT_FALSE(w->AllocatedMode());
    EXPECT_EQ(Sent(QStringLiteral("listactive")), 0);
}

TEST_F(ManifestBuilderServerTest, PushedUnknownManifestMakesAPlaceholder)
{
    TFManifestBuilder *w = Open();
    ASSERT_TRUE(w);
    ASSERT_FALSE(w->lists.visibleManifestJobs.empty());
    auto copy = CopyListJob(*w->lists.visibleManifestJobs[0]);
    DCManifestJob(copy.get(), 5377, -1, 0);
    ASSERT_TRUE(WaitFor([&] { return ChooserIndex(*w, 5377) >= 0; }));
    EXPECT_EQ(w->ComboBox1->itemText(ChooserIndex(*w, 5377)), QStringLiteral("--- New Manifest please reload ---"));
    const TListManifest *m = w->lists.FindManifest(5377);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->man.manno, 5377);
    EXPECT_EQ(m->jobs.size(), 1);
    // Off the manifest again: back among the available jobs.
    DCUnmanifest(copy.get());
    ASSERT_TRUE(WaitFor([&] { return w->lists.FindManifest(5377)->jobs.isEmpty(); }));
}

TEST_F(ManifestBuilderServerTest, ReadsOneManifestAndReportsAMissingOne)
{
    TFManifestBuilder *w = Open();
    ASSERT_TRUE(w);
    ASSERT_FALSE(w->lists.visibleManifestJobs.empty());
    auto copy = CopyListJob(*w->lists.visibleManifestJobs[0]);
    DCManifestJob(copy.get(), 5321, -1, 0);
    auto held = std::make_unique<TListManifest>();
    held->man.manid = 5321;
    w->aManifests.push_back(std::move(held));
    w->selectedManifest = 5321;
    {
        ScriptedMessageAnswerer answers;
        w->LoadManifestID(5321);
        EXPECT_EQ(answers.count(), 0);
    }
    const tman &read = w->aManifests[0]->man;
    EXPECT_EQ(read.manDescription, QStringLiteral("South run"));
    ASSERT_EQ(read.manJobs.size(), 1);
    EXPECT_EQ(read.manJobs[0]->book, copy->book);
    EXPECT_EQ(w->allocatedJobs->rowCount(), 2);

    // A reply with no manifest: "Failed to load jobs" once, the server's
    // reason on its own line when it gave one; the manifests shown stay as
    // they were read.
    struct Case {
        const char *name;
        int manid;
        const char *control;  // scripted before the request ("" none)
        const char *said;
    };
    const Case cases[] = {
        {"an unknown manifest", 99999, "", "Failed to load jobs\r\nManifest 99999 not found"},
        {"a FAILED section with a reason", 5321,
         "<refuse module=\"despatch\" element=\"manifest\" status=\"FAILED\" reason=\"Manifest locked\"/>",
         "Failed to load jobs\r\nManifest locked"},
        {"a FAILED section without a reason", 5321,
         "<refuse module=\"despatch\" element=\"manifest\" status=\"FAILED\" reason=\"\"/>",
         "Failed to load jobs\r\nthe server answered \"FAILED\""},
        {"a SUCCESS section without a manifest", 5321,
         "<reply><qiv><manifest command=\"listManifest\" STATUS=\"SUCCESS\"/></qiv></reply>", "Failed to load jobs"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.control) {
            ASSERT_TRUE(server->control(QString::fromLatin1(c.control)));
        }
        ScriptedMessageAnswerer answers;
        w->LoadManifestID(c.manid);
        EXPECT_EQ(answers.texts(), QStringList{QString::fromLatin1(c.said)});
        ASSERT_EQ(w->aManifests.size(), 1u);
        EXPECT_EQ(w->aManifests[0]->man.manid, 5321);
        EXPECT_EQ(w->aManifests[0]->man.manDescription, QStringLiteral("South run"));
    }
}

TEST_F(ManifestBuilderServerTest, FilterEditorTemplatesAndGrab)
{
    TFManifestBuilder *w = Open();
    ASSERT_TRUE(w);
    // The demo's two templates, and a round trip of a third.
    QList<TJFtemplate> templates = TFManifestJobFilter::LoadTemplates(TFManifestJobFilter::TemplateFile(false));
    ASSERT_EQ(templates.size(), 2);
    EXPECT_EQ(templates[0].Name, QStringLiteral("Acme heavy"));
    TJFtemplate t;
    t.Name = QStringLiteral("Heavy");
    t.filters = {TJobFilter{QStringLiteral(" 100 "), 11}};
    templates.append(t);
    // Refused, the server's reason comes back with the answer.
    {
        ASSERT_TRUE(server->control(QStringLiteral(
            "<refuse module=\"qivpsmallfiles\" element=\"xmlsave\" reason=\"Templates are locked\"/>")));
        QString why;
        EXPECT_FALSE(TFManifestJobFilter::SaveTemplates(TFManifestJobFilter::TemplateFile(false), templates, &why));
        EXPECT_EQ(why, QStringLiteral("Templates are locked"));
    }
    ASSERT_TRUE(TFManifestJobFilter::SaveTemplates(TFManifestJobFilter::TemplateFile(false), templates));
    const QList<TJFtemplate> again = TFManifestJobFilter::LoadTemplates(TFManifestJobFilter::TemplateFile(false));
    ASSERT_EQ(again.size(), 3);
    EXPECT_EQ(again[2].filters[0].value, QStringLiteral("100"));
    EXPECT_EQ(again[2].filters[0].filter, 11);

    // The editor: a minimum weight typed and added, then Escape applies it.
    const size_t before = w->lists.visibleManifestJobs.size();
    DialogRun<TFManifestJobFilter> run([](TFManifestJobFilter &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Manifest Job Filter"));
        EXPECT_EQ(d.filterTemplate->count(), 4); // the empty choice and three templates
        {
            ScriptedMessageAnswerer answers;
            QTest::mouseClick(d.btnAdd, Qt::LeftButton);
            EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("You must define a selection type")});
        }
        d.selectionType->setCurrentIndex(10); // "Min Weight"
        QTest::keyClicks(d.value, QStringLiteral("5"));
        QTest::mouseClick(d.btnAdd, Qt::LeftButton);
        EXPECT_EQ(d.currentFilters->count(), 1);
        EXPECT_EQ(d.currentFilters->item(0)->text(), QStringLiteral("Min Weight = \"5\""));
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    QTest::mouseClick(w->Button6, Qt::LeftButton);
    ASSERT_EQ(w->lists.jobFilter.size(), 1);
    EXPECT_EQ(w->currentFilter->text(), QStringLiteral("Min Weight = \"5\""));
    for (const auto &j : w->lists.visibleManifestJobs)
        EXPECT_GE(j->wgt, 5);
    EXPECT_LE(w->lists.visibleManifestJobs.size(), before);

    // Sorted by weight from its heading, then the grabs.
    QTest::mouseClick(w->AvailableJobs->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(w->AvailableJobs->horizontalHeader()->sectionViewportPosition(12) + 5, 5));
    EXPECT_EQ(w->lists.sortOrder, 11);
    for (size_t i = 1; i < w->lists.visibleManifestJobs.size(); ++i)
        EXPECT_LE(w->lists.visibleManifestJobs[i - 1]->wgt, w->lists.visibleManifestJobs[i]->wgt);
    w->resize(1500, 860);
    // With a job selected, as a despatcher looks at it.
    w->AvailableJobs->selectRow(0);
    ExpectReadable(w, QStringLiteral("manifest-builder"));
}

// In the job filter editor: a criterion "Min Weight" 5 added and saved as
// the template "Heavy", with no message.
static void SaveMinWeightAsHeavy(TFManifestJobFilter &d)
{
    d.selectionType->setCurrentIndex(10); // "Min Weight"
    QTest::keyClicks(d.value, QStringLiteral("5"));
    QTest::mouseClick(d.btnAdd, Qt::LeftButton);
    ScriptedInputAnswerer names({QStringLiteral("Heavy")});
    ScriptedMessageAnswerer answers;
    QTest::mouseClick(d.btnSaveTemplate, Qt::LeftButton);
    EXPECT_EQ(answers.count(), 0) << answers.texts().join(QLatin1Char('\n')).toStdString();
}

// A filter template file that holds more than templates keeps the rest at a
// save from the editor: each element as it was, after as many templates as
// were before it, the last one last.
TEST_F(ManifestBuilderServerTest, FilterTemplateFileKeepsWhatIsNotATemplate)
{
    TServerFileScope file(*server, TFManifestJobFilter::TemplateFile(false));
    file.Store(QStringLiteral("<qiv><JFtemplate name=\"Acme heavy\"><filter type=\"1\" value=\"ACME\"/></JFtemplate>"
                                                "<JFHighlight field=\"3\" textMatch=\"URGENT\" colour=\"255\"/>"
                                                "<JFtemplate name=\"Small parcels\"><filter type=\"12\" value=\"5\"/></JFtemplate>"
                                                "<note text=\"kept\"/></qiv>"));
    {
        TJobFilterList filter;
        TFManifestJobFilter d(filter, false);
        d.show();
        ASSERT_EQ(d.filterTemplate->count(), 3);
        ASSERT_TRUE(d.btnSaveTemplate->isEnabled());
        SaveMinWeightAsHeavy(d);
        ExpectReadable(&d, QStringLiteral("manifest-job-filter"));
    }
    pugi::xml_document saved;
    ASSERT_TRUE(saved.load_string(file.Content().toUtf8().constData()));
    QStringList order;
    for (pugi::xml_node e = saved.document_element().first_child(); e; e = e.next_sibling())
        order << QString::fromUtf8(e.name()) + QLatin1Char(' ') + QString::fromUtf8(e.first_attribute().value());
    EXPECT_EQ(order, (QStringList{"JFtemplate Acme heavy", "JFHighlight 3", "JFtemplate Small parcels",
                                  "JFtemplate Heavy", "note kept"}));
    EXPECT_STREQ(saved.document_element().child("JFHighlight").attribute("textMatch").value(), "URGENT");
}

// What a newer console added to a filter template or to one of its
// criteria, an element of its own in a template that is no criterion, and a
// comment, come back from a save of another template as they were: the
// template byte for byte, its text outside the code page too. The element
// that is no criterion is not read as one.
TEST_F(ManifestBuilderServerTest, FilterTemplatesKeepTheirForeignParts)
{
    TServerFileScope file(*server, TFManifestJobFilter::TemplateFile(false));
    const QString acme = QString::fromUtf8(
        R"(<JFtemplate name="Acme 中" owner="tom"><filter type="1" value="ACME 中" note="from the depot"/>)"
        R"(<later kind="route"/><!-- by tom --></JFtemplate>)");
    file.Store(QStringLiteral("<qiv><!-- from the west depot -->") + acme + QStringLiteral("</qiv>"));
    {
        TJobFilterList filter;
        TFManifestJobFilter d(filter, false);
        d.show();
        ASSERT_EQ(d.filterTemplate->count(), 2);   // the blank entry and the template
        const QList<TJFtemplate> read = TFManifestJobFilter::LoadTemplates(TFManifestJobFilter::TemplateFile(false));
        ASSERT_EQ(read.size(), 1);
        EXPECT_EQ(read[0].filters.size(), 1);
        SaveMinWeightAsHeavy(d);
    }
    pugi::xml_document saved;
    ASSERT_TRUE(saved.load_string(file.Content().toUtf8().constData(), pugi::parse_default | pugi::parse_comments));
    const pugi::xml_node root = saved.document_element();
    EXPECT_EQ(root.first_child().type(), pugi::node_comment);
    EXPECT_EQ(RawXml(root.child("JFtemplate")), acme.toStdString());
    EXPECT_STREQ(root.child("JFtemplate").next_sibling("JFtemplate").attribute("name").value(), "Heavy");
}

// An element of a template whose type is not a criterion kind (a sort
// order another tool keeps there, a kind this console does not know, one
// with no type) is no criterion: the template's real criteria are read and
// still match, and the element is written back at the next save as it was,
// in its place.
TEST_F(ManifestBuilderServerTest, AnElementOfATemplateThatIsNoCriterionIsKeptNotRead)
{
    const char *const others[] = {R"(<sort type="date" order="desc"/>)", R"(<filter type="0" value="ACME"/>)",
                                  R"(<filter type="23" value="X"/>)", R"(<filter value="ACME"/>)",
                                  R"(<filter type="-1" value="ACME"/>)"};
    for (const char *other : others) {
        SCOPED_TRACE(other);
        TServerFileScope file(*server, TFManifestJobFilter::TemplateFile(false));
        const QString acme = QStringLiteral(R"(<JFtemplate name="Acme"><filter type="1" value="ACME"/>%1)"
                                            R"(<filter type="12" value="50"/></JFtemplate>)")
                                 .arg(QString::fromLatin1(other));
        file.Store(QStringLiteral("<qiv>") + acme + QStringLiteral("</qiv>"));
        {
            TJobFilterList filter;
            TFManifestJobFilter d(filter, false);
            d.show();
            ASSERT_EQ(d.templates.size(), 1);
            TJobFilterList criteria = d.templates[0].filters;
            ASSERT_EQ(criteria.size(), 2);
            EXPECT_EQ(criteria[0].filter, 1);
            EXPECT_EQ(criteria[1].filter, 12);
            TListJob job;
            job.client = QStringLiteral("ACME");
            job.wgt = 20;
            EXPECT_TRUE(JobMatchesFilter(job, criteria));
            job.client = QStringLiteral("BOLT");
            EXPECT_FALSE(JobMatchesFilter(job, criteria));
            // Chosen, the template shows its two criteria.
            d.filterTemplate->setCurrentIndex(1);
            d.TemplateChange();
            EXPECT_EQ(d.currentFilters->count(), 2);
            SaveMinWeightAsHeavy(d);
        }
        pugi::xml_document saved;
        ASSERT_TRUE(saved.load_string(file.Content().toUtf8().constData()));
        EXPECT_EQ(RawXml(saved.document_element().child("JFtemplate")), acme.toStdString());
    }
}

// A template deleted and another saved under its name within one opening of
// the editor starts with nothing of the deleted one's own (its owner, a note,
// an element that is no criterion, what a criterion held beside its kind and
// value).
TEST_F(ManifestBuilderServerTest, ATemplateSavedUnderADeletedOnesNameGetsNothingOfIt)
{
    TServerFileScope file(*server, TFManifestJobFilter::TemplateFile(false));
    file.Store(QStringLiteral(R"(<qiv><JFtemplate name="Heavy" owner="tom" note="old"><filter type="11" value="5" )"
                              R"(by="tom"/><later kind="route"/></JFtemplate><JFtemplate name="Light"/></qiv>)"));
    {
        TJobFilterList filter;
        TFManifestJobFilter d(filter, false);
        d.show();
        ASSERT_EQ(d.filterTemplate->count(), 3);
        ASSERT_EQ(d.filterTemplate->itemText(1), QStringLiteral("Heavy"));
        d.filterTemplate->setCurrentIndex(1);
        d.TemplateChange();
        ASSERT_EQ(d.currentFilters->count(), 1);
        {
            ScriptedMessageAnswerer answers({MsgResult::Yes});
            QTest::mouseClick(d.btnDeleteTemplate, Qt::LeftButton);
            ASSERT_EQ(answers.count(), 1);
            EXPECT_EQ(answers.messages()[0].text,
                      QStringLiteral("Are you sure you want to delete the currently selected Filter Template?"));
        }
        EXPECT_EQ(file.Content().indexOf(QStringLiteral("Heavy")), -1) << file.Content().toStdString();
        // A list of the deleted one's criterion (Min Weight 5), saved under
        // its name.
        d.currentFilters->clear();
        SaveMinWeightAsHeavy(d);
    }
    pugi::xml_document saved;
    ASSERT_TRUE(saved.load_string(file.Content().toUtf8().constData()));
    EXPECT_EQ(RawXml(saved.document_element()),
              R"(<qiv><JFtemplate name="Light"/><JFtemplate name="Heavy"><filter type="11" value="5"/></JFtemplate></qiv>)");
}

// A filter template file the editor could not read (not XML, XML of another
// kind, a read the server refused) is said at the template list, and a save
// replaces it only when the despatcher agrees, after the server has kept it
// as it was beside it: the same guard as the SMS templates'.
TEST_F(ManifestBuilderServerTest, AnUnreadableFilterTemplateFileIsReplacedOnlyWhenAgreed)
{
    const QStringList admins = PrefAdminUsers;
    PrefAdminUsers = {OperatorName};
    for (const bool lateJobs : {false, true}) {
        const QString name = TFManifestJobFilter::TemplateFile(lateJobs);
        SCOPED_TRACE(name.toStdString());
        const auto content = [&name] {
            return server->query(QStringLiteral("SELECT content FROM files WHERE name='%1'").arg(name)).value(0).value(0);
        };
        const auto store = [&name](const QString &text) {
            server->query(QStringLiteral("INSERT OR REPLACE INTO files(name, content) VALUES('%1', '%2')")
                              .arg(name, QString(text).replace(QLatin1Char('\''), QStringLiteral("''"))));
        };
        const QString before = content();
        const QString demo = QStringLiteral("<qiv><JFtemplate name=\"Acme heavy\"><filter type=\"1\" value=\"ACME\"/>"
                                            "</JFtemplate></qiv>");
        const struct {
            const char *name;
            QString content;
            QString refuseRead; // a test-control section refusing the read
            const char *problem;  // in what the editor says
        } cases[] = {
            {"not XML", QStringLiteral("Acme heavy;ACME"), QString(), "is not XML"},
            {"truncated", QStringLiteral("<qiv><JFtemplate name=\"Acme heavy\"><filter type=\"1\""), QString(),
             "is not XML"},
            {"another root", QStringLiteral("<preferences><JFtemplate name=\"Acme\"/></preferences>"), QString(),
             "its root element is \"preferences\", not \"qiv\""},
            {"a refused read", demo,
             QStringLiteral("<refuse module=\"qivpsmallfiles\" element=\"xmlload\" reason=\"Files are locked\"/>"),
             "Files are locked"},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            store(c.content);
            ASSERT_EQ(content(), c.content);
            if (!c.refuseRead.isEmpty())
                ASSERT_TRUE(server->control(c.refuseRead));
            TJobFilterList filter;
            TFManifestJobFilter d(filter, lateJobs);
            d.show();
            EXPECT_EQ(d.filterTemplate->count(), 1); // the empty choice alone
            EXPECT_TRUE(d.filterTemplate->placeholderText().startsWith(
                QStringLiteral("The filter templates could not be read: ")))
                << d.filterTemplate->placeholderText().toStdString();
            EXPECT_TRUE(d.filterTemplate->placeholderText().contains(QString::fromLatin1(c.problem)))
                << d.filterTemplate->placeholderText().toStdString();
            if (c.name == std::string("not XML") && !lateJobs)
                ExpectReadable(&d, QStringLiteral("manifest-job-filter-unread"));
            d.selectionType->setCurrentIndex(10); // "Min Weight"
            QTest::keyClicks(d.value, QStringLiteral("5"));
            QTest::mouseClick(d.btnAdd, Qt::LeftButton);
            {
                // Not agreed: the file stays as it is, and so does the list.
                ScriptedInputAnswerer names({QStringLiteral("Gamma")});
                ScriptedMessageAnswerer answers({MsgResult::No, MsgResult::Ok});
                QTest::mouseClick(d.btnSaveTemplate, Qt::LeftButton);
                ASSERT_EQ(answers.count(), 2) << answers.texts().join(QLatin1Char('\n')).toStdString();
                EXPECT_TRUE(answers.messages()[0].text.startsWith(
                    QStringLiteral("The filter templates could not be read from the server (")))
                    << answers.messages()[0].text.toStdString();
                EXPECT_EQ(answers.messages()[1].text, QStringLiteral("The filter templates were not saved."));
            }
            EXPECT_EQ(content(), c.content);
            EXPECT_EQ(d.filterTemplate->count(), 1);
            {
                // Agreed, but the server does not keep its file first:
                // nothing is replaced.
                ASSERT_TRUE(server->control(
                    QStringLiteral("<refuse module=\"qivpsmallfiles\" element=\"xmlcopy\" reason=\"disk full\"/>")));
                ScriptedInputAnswerer names({QStringLiteral("Delta")});
                ScriptedMessageAnswerer answers({MsgResult::Yes, MsgResult::Ok});
                QTest::mouseClick(d.btnSaveTemplate, Qt::LeftButton);
                ASSERT_EQ(answers.count(), 2) << answers.texts().join(QLatin1Char('\n')).toStdString();
                EXPECT_TRUE(answers.messages()[1].text.startsWith(
                    QStringLiteral("The filter templates were not saved: the server's template file could not be "
                                   "kept as \"%1.unreadable.")
                        .arg(name.chopped(4))))
                    << answers.messages()[1].text.toStdString();
                EXPECT_TRUE(answers.messages()[1].text.endsWith(QStringLiteral("(disk full).")));
            }
            EXPECT_EQ(content(), c.content);
            EXPECT_EQ(d.filterTemplate->count(), 1);
            {
                // Agreed once: the old content is kept beside the file, as
                // it was, under the name said; the next save does not ask.
                ScriptedInputAnswerer names({QStringLiteral("Beta"), QStringLiteral("Zeta")});
                ScriptedMessageAnswerer answers({MsgResult::Yes, MsgResult::Ok});
                QTest::mouseClick(d.btnSaveTemplate, Qt::LeftButton);
                QTest::mouseClick(d.btnSaveTemplate, Qt::LeftButton);
                ASSERT_EQ(answers.count(), 2) << answers.texts().join(QLatin1Char('\n')).toStdString();
                const QString keptAs = KeptCopyName(
                    answers.messages()[1].text, QStringLiteral("The filter templates were saved. The template file "
                                                               "the server could not read is kept on the server as \""));
                EXPECT_TRUE(IsUnreadableCopyOf(keptAs, name)) << answers.messages()[1].text.toStdString();
                EXPECT_EQ(ServerFileContent(*server, keptAs), c.content);
            }
            QString problem;
            QStringList names;
            for (const TJFtemplate &t : TFManifestJobFilter::LoadTemplates(name, &problem))
                names << t.Name;
            EXPECT_EQ(problem, QString());
            EXPECT_EQ(names, (QStringList{"Beta", "Zeta"}));
        }
        store(before);
    }
    PrefAdminUsers = admins;
}

// Opened with Dark Mode already in force, the builder colours its grids from
// the site's list colours after the theme: the site's cream and black are
// the theme's list colours there, never a cream grid with the theme's light
// text on it. Both grids hold rows, one of them selected.
TEST_F(ManifestBuilderServerTest, OpenedInEitherThemeItsGridsTakeTheTheme)
{
    ManTrackRtnJobs = false;
    ExpectReadableAsOpened(
        QStringLiteral("manifest-builder-opened"),
        [&](const QString &) -> QWidget * {
            TFManifestBuilder *w = Open();
            if (!w || ChooserIndex(*w, 5321) < 0)
                return w;
            w->ComboBox1->setCurrentIndex(ChooserIndex(*w, 5321));
            w->ComboBox1Select();
            w->resize(1500, 860);
            w->AvailableJobs->selectRow(0);
            return w;
        },
        [](QWidget *w) {
            w->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });
    EXPECT_FALSE(TFManifestBuilder::Instance());
}

TEST_F(ManifestBuilderServerTest, ReturnTrackingFollowsRbkNotes)
{
    ASSERT_NO_FATAL_FAILURE(MakeReturnPair());
    ManTrackRtnJobs = true;
    server->clearRequests();
    TFManifestBuilder *w = Open();
    ASSERT_TRUE(w);
    EXPECT_EQ(Sent(QStringLiteral("listnotes")), 1) << "one request for the replay";
    const TListJob *tracked = Tracked(*w);
    ASSERT_TRUE(tracked);
    EXPECT_EQ(tracked->rtnJobNo, back->book);
    EXPECT_EQ(tracked->rtnJobBday, back->bday);
    EXPECT_FALSE(tracked->rtnJobComplete);
    EXPECT_EQ(AvailableCellText(*tracked, 23), QString::number(back->book));

    // A pushed change comes without the return fields and while the request
    // link still waits for the command's reply: once the link is free the
    // builder asks for the job's notes and links the return again.
    server->clearRequests();
    DCManifestDeliveryWindow(rbk.get(), 600, 900);
    ASSERT_TRUE(WaitFor([&] {
        for (const auto &j : w->lists.manifestJobs)
            if (j->book == rbk->book && j->bday == rbk->bday)
                return j->mandws == 600 && j->rtnJobNo == back->book && j->rtnJobBday == back->bday;
        return false;
    }));
    EXPECT_GE(Sent(QStringLiteral("listnotes")), 1);
    for (const auto &j : w->lists.visibleManifestJobs)
        if (j->book == rbk->book && j->bday == rbk->bday)
            EXPECT_EQ(AvailableCellText(*j, 23), QString::number(back->book)) << "the grid shows the return again";
    ManTrackRtnJobs = false;
}

// The returned job's notes the server did not give are said, once in the
// builder's life and after the lists have told their change; no return is
// shown for it. A reply without STATUS or without the job's section is no
// notes, unsaid.
TEST_F(ManifestBuilderServerTest, ReturnNotesNotReadAreSaidOnce)
{
    ASSERT_NO_FATAL_FAILURE(MakeReturnPair());
    ManTrackRtnJobs = true;
    const QString unread = QStringLiteral("The notes of job %1 could not be read; its return job is not shown.\r\n")
                               .arg(rbk->book);
    // The replay's one request for every job's notes.
    const struct {
        const char *control;
        QString said;
    } cases[] = {
        {"<refuse module=\"despatch\" element=\"listnotes\" reason=\"Notes locked\"/>", unread + "Notes locked"},
        {"<refuse module=\"despatch\" element=\"listnotes\" reason=\"Notes locked\" form=\"commanderror\"/>",
         unread + "Notes locked"},
        {"<refuse module=\"despatch\" element=\"listnotes\" status=\"FAILED\"/>",
         unread + "the server answered \"FAILED\""},
        {"<refuse module=\"despatch\" element=\"listnotes\" reason=\"Notes locked\" form=\"nostatus\"/>", {}},
        {"<refuse module=\"despatch\" element=\"listnotes\" form=\"nosection\"/>", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.control);
        ScriptedMessageAnswerer answers;
        ASSERT_TRUE(server->control(QString::fromLatin1(c.control)));
        TFManifestBuilder *w = Open();
        ASSERT_TRUE(w);
        const TListJob *tracked = Tracked(*w);
        ASSERT_TRUE(tracked);
        EXPECT_EQ(tracked->rtnJobNo, 0) << "no return shown for notes not read";
        if (c.said.isEmpty()) {
            // A box would be on its way: posted as the replay ended.
            QCoreApplication::processEvents();
            EXPECT_EQ(answers.texts().join(QLatin1Char('|')).toStdString(), "");
        } else {
            EXPECT_TRUE(WaitFor([&] { return answers.count() > 0; }));
            EXPECT_EQ(answers.texts().join(QLatin1Char('|')).toStdString(), c.said.toStdString());
        }
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(server->control(QStringLiteral("<reset/>")));
    }

    // Read whole at the opening; then a pushed change whose job's notes are
    // refused twice: said the first time only.
    TFManifestBuilder *w = Open();
    ASSERT_TRUE(w);
    ASSERT_TRUE(Tracked(*w));
    EXPECT_EQ(Tracked(*w)->rtnJobNo, back->book);
    ScriptedMessageAnswerer answers;
    for (int mandws : {600, 700}) {
        ASSERT_TRUE(server->control(
            QStringLiteral("<refuse module=\"despatch\" element=\"listnotes\" reason=\"Notes locked\"/>")));
        server->clearRequests();
        DCManifestDeliveryWindow(rbk.get(), mandws, 900);
        ASSERT_TRUE(WaitFor([&] {
            const TListJob *t = Tracked(*w);
            return t && t->mandws == mandws && Sent(QStringLiteral("listnotes")) > 0 && !FQivP->busy;
        }));
        EXPECT_EQ(Tracked(*w)->rtnJobNo, 0);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(answers.texts().join(QLatin1Char('|')).toStdString(), (unread + "Notes locked").toStdString());
    ManTrackRtnJobs = false;
}

TEST_F(ManifestBuilderServerTest, TheManifestsStopsNotReadAreSaid)
{
    ManTrackRtnJobs = false;
    // Two stops of manifest 5322, for this test only.
    server->query(QStringLiteral("INSERT INTO manifeststops(manid, sequence, subsequence, name, address1, address2,"
                                 " suburb, subno, swindow, fwindow) VALUES(5322,1,0,'Depot','1 Dock Rd','','',0,730,800),"
                                 " (5322,2,0,'Fuel stop','Main Rd','','',0,1200,1215)"));
    TFManifestBuilder *w = Open();
    ASSERT_TRUE(w);
    ASSERT_GE(ChooserIndex(*w, 5322), 0);
    const QString unread = QStringLiteral("The manifest's stops could not be read.\r\n");
    const struct {
        const char *control;
        QString said;
    } cases[] = {
        {"", {}},
        {"<refuse module=\"despatch\" element=\"manifest\" command=\"listManifestStops\" reason=\"Stops locked\"/>",
         unread + "Stops locked"},
        {"<refuse module=\"despatch\" element=\"manifest\" command=\"listManifestStops\" reason=\"Stops locked\" "
         "form=\"commanderror\"/>",
         unread + "Stops locked"},
        {"<close module=\"despatch\" when=\"before\"/>", unread + "no reply from the server"},
        {"<refuse module=\"despatch\" element=\"manifest\" command=\"listManifestStops\" form=\"nostatus\"/>", {}},
        {"<refuse module=\"despatch\" element=\"manifest\" command=\"listManifestStops\" form=\"nosection\"/>", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.control);
        // Another manifest first: the stops are read as 5322 is chosen.
        w->ComboBox1->setCurrentIndex(ChooserIndex(*w, 5323));
        w->ComboBox1Select();
        ScriptedMessageAnswerer answers;
        if (*c.control) {
            ASSERT_TRUE(server->control(QString::fromLatin1(c.control)));
        }
        server->clearRequests();
        w->ComboBox1->setCurrentIndex(ChooserIndex(*w, 5322));
        w->ComboBox1Select();
        EXPECT_EQ(Sent(QStringLiteral("listManifestStops")), 1);
        EXPECT_EQ(answers.texts().join(QLatin1Char('|')).toStdString(), c.said.toStdString());
        EXPECT_EQ(w->currentStopsList->count(), *c.control ? 0 : 2);
        EXPECT_EQ(w->Button10->isEnabled(), !*c.control);
        ASSERT_TRUE(server->control(QStringLiteral("<reset/>")));
    }
    server->query(QStringLiteral("DELETE FROM manifeststops WHERE manid=5322"));
}

TEST_F(ManifestBuilderServerTest, SearchSortsAndChooses)
{
    TFManifestBuilder *w = Open();
    ASSERT_TRUE(w);
    QList<tman *> all;
    for (auto &m : w->lists.manifests)
        all << &m->man;
    ASSERT_GE(all.size(), 5);
    const int firstBefore = all[0]->manid;
    TFManifestSearch search(all);
    search.HeaderClick(1);
    for (qsizetype i = 1; i < search.manlist.size(); ++i)
        EXPECT_LE(search.manlist[i - 1]->manDescription.compare(search.manlist[i]->manDescription, Qt::CaseInsensitive),
                  0);
    EXPECT_EQ(all[0]->manid, firstBefore) << "the caller's order stays";
    search.HeaderClick(2);
    search.HeaderClick(2);
    for (qsizetype i = 1; i < search.manlist.size(); ++i)
        EXPECT_LE(search.manlist[i - 1]->manDate, search.manlist[i]->manDate);
    search.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&search));
    ExpectReadable(&search, QStringLiteral("manifest-search"));
    search.devs->setCurrentCell(0, 0);
    search.devsDblClick();
    ASSERT_TRUE(search.selected);
    EXPECT_EQ(search.selected, search.manlist[0]);

    TFManifestSearch empty({});
    EXPECT_EQ(empty.devs->rowCount(), 1);
    empty.devs->setCurrentCell(0, 0);
    empty.devsDblClick();
    EXPECT_EQ(empty.selected, nullptr);
    EXPECT_EQ(empty.result(), 0) << "the pop-up stays open";
}

} // namespace

// ---- the available jobs: pushed changes shown once per turn ----

namespace {

// What the available grid shows: every cell's text and colours, and the totals.
QList<QVariant> AvailableLook(TFManifestBuilder &w)
{
    QList<QVariant> out;
    const QAbstractItemModel *m = w.availableModel;
    // The grid's own idea of its rows, besides the model's.
    out << m->rowCount() << m->columnCount() << w.AvailableJobs->verticalHeader()->count();
    for (int r = 0; r < m->rowCount(); ++r)
        for (int c = 0; c < m->columnCount(); ++c)
            for (int role : {int(Qt::DisplayRole), int(Qt::BackgroundRole), int(Qt::ForegroundRole)})
                out << m->index(r, c).data(role);
    for (QLineEdit *e : {w.UTotalPieces, w.utotalChargeQty, w.UTotalWeight, w.UTotalDWeight, w.UTotalVol, w.UTotalStops})
        out << e->text();
    return out;
}

} // namespace

// A burst of pushed changes in one turn (an addition, changes that move rows,
// a removal) reaches the grid once, at the end of the turn, and shows what a
// full refresh shows; a look at the grid in the meantime shows it at once.
TEST_F(ManifestBuilderServerTest, BurstOfPushedChangesShowsOnceAsAFullRefresh)
{
    ManTrackRtnJobs = false;
    TFManifestBuilder *w = Open();
    ASSERT_TRUE(w);
    ASSERT_TRUE(WaitFor([&] { return w->lists.visibleManifestJobs.size() >= 3; }));
    for (const int order : {-1, 1, 10}) {
        SCOPED_TRACE("order " + std::to_string(order));
        w->lists.sortOrder = order;
        w->RefreshUnallocated();
        QSignalSpy resets(w->availableModel, &QAbstractItemModel::modelReset);
        QSignalSpy changes(w->availableModel, &QAbstractItemModel::dataChanged);
        const auto row = [&](size_t i) { return CopyListJob(*w->lists.visibleManifestJobs[i]); };
        auto moved = row(0), removed = row(1), grown = row(2);
        auto added = row(2);
        added->book += 100000 + order;
        added->client = QStringLiteral("Burst Client");
        moved->client = QStringLiteral("zz burst");
        moved->pcs += 40;
        grown->pcs += 3;
        grown->vol += 0.125;
        w->lists.JobListEvent(5, moved->book, moved->bday, moved.get());
        w->lists.JobListEvent(1, removed->book, removed->bday, nullptr);
        w->lists.JobListEvent(0, added->book, added->bday, added.get());
        w->lists.JobListEvent(5, grown->book, grown->bday, grown.get());
        EXPECT_EQ(resets.count() + changes.count(), 0) << "nothing shown before the turn ends";
        QCoreApplication::processEvents();
        EXPECT_EQ(resets.count() + changes.count(), 1) << "one refresh for the burst";
        const QList<QVariant> settled = AvailableLook(*w);
        w->RebuildUnallocatedList();
        w->RefreshUnallocated();
        EXPECT_EQ(settled, AvailableLook(*w));

        // Reading the selection before the turn ends shows the burst first,
        // and only then.
        resets.clear();
        changes.clear();
        w->AvailableJobs->setCurrentIndex(w->availableModel->index(0, 1));
        auto gone = CopyListJob(*w->lists.visibleManifestJobs[0]);
        w->lists.JobListEvent(1, gone->book, gone->bday, nullptr);
        EXPECT_EQ(resets.count() + changes.count(), 0);
        const TListJob *chosen = w->SelectedAvailableJob();
        EXPECT_EQ(resets.count() + changes.count(), 1);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen, w->lists.visibleManifestJobs[0].get());
        EXPECT_EQ(w->AJobNo->text(), QString::number(chosen->book));
        QCoreApplication::processEvents();
        EXPECT_EQ(resets.count() + changes.count(), 1);
    }
    ExpectReadable(w, QStringLiteral("manifest-builder-burst"));
}

// Opening the builder reads its stored layout and writes nothing: its key
// is not made and the settings files keep their bytes.
TEST_F(ManifestBuilderServerTest, OpeningWritesNoSettings)
{
    TempRegistry registry;
    {
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Calvane\\Despatch\\Other"), true));
        ASSERT_TRUE(reg.WriteInteger(QStringLiteral("kept"), 1));
    }
    const TSettingsFiles before;
    TFManifestBuilder *w = Open();
    ASSERT_TRUE(w);
    QCoreApplication::processEvents();
    EXPECT_FALSE(TRegistry(HKEY_CURRENT_USER).KeyExists(TFManifestBuilder::RegistryKey()));
    EXPECT_EQ(before.Changed(), "");
}

// The demo workstation opens the builder with the column widths it has
// stored: a manifest of six-digit jobs shows each job number with its place
// on the manifest whole, and the available jobs their job numbers,
// customers, suburbs and times.
TEST_F(ManifestBuilderServerTest, TheDemoWorkstationsStoredWidthsShowWholeJobNumbers)
{
    TempRegistry registry;
    const QString today = QDate::currentDate().toString(QStringLiteral("ddMMyyyy"));
    ASSERT_TRUE(server->control(QStringLiteral("<generatejobs count=\"3\" seed=\"11\" first=\"100340\" day=\"%1\" "
                                               "unallocated=\"3\" preallocated=\"0\" allocated=\"0\" "
                                               "pickedup=\"0\" completed=\"0\"/>")
                                    .arg(today)));
    const QString key = QStringLiteral("frmManifestBuilder");
    const QList<QPair<int, int>> current = DemoSeeds(key, QStringLiteral("currentManifestcol"));
    const QList<QPair<int, int>> available = DemoSeeds(key, QStringLiteral("availableJobscol"));
    ASSERT_FALSE(current.isEmpty());
    ASSERT_FALSE(available.isEmpty());
    {
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(TFManifestBuilder::RegistryKey(), true));
        for (const auto &[id, width] : current)
            reg.WriteInteger(QStringLiteral("currentManifestcol%1").arg(id), width);
        for (const auto &[id, width] : available)
            reg.WriteInteger(QStringLiteral("availableJobscol%1").arg(id), width);
    }
    TFManifestBuilder *w = Open();
    ASSERT_TRUE(w);
    ASSERT_TRUE(WaitFor([&] {
        for (const auto &j : w->lists.visibleManifestJobs)
            if (j->book >= 100340 && j->book <= 100342)
                return true;
        return false;
    })) << "the six-digit jobs are available";
    // The six-digit jobs first, then onto the manifest.
    for (int n = 0; n < 3; ++n) {
        int row = -1;
        for (int i = 0; i < int(w->lists.visibleManifestJobs.size()) && row < 0; ++i)
            if (w->lists.visibleManifestJobs[i]->book >= 100340 && w->lists.visibleManifestJobs[i]->book <= 100342)
                row = i;
        if (row < 0)
            break;
        const int book = w->lists.visibleManifestJobs[row]->book, bday = w->lists.visibleManifestJobs[row]->bday;
        w->ComboBox1->setCurrentIndex(w->ComboBox1->findData(5321));
        w->ComboBox1Select();
        // The grid's row of that job (the grid may not show the lists' order
        // yet while pushed changes settle).
        int gridRow = -1;
        ASSERT_TRUE(WaitFor([&] {
            for (int r = 0; r < w->availableModel->rowCount() && gridRow < 0; ++r)
                for (int c = 0; c < w->availableModel->columnCount() && gridRow < 0; ++c)
                    if (w->availableModel->index(r, c).data().toString() == QString::number(book))
                        gridRow = r;
            return gridRow >= 0;
        })) << book;
        ASSERT_TRUE(EnterOnManifest(*w, 5321, gridRow, book, bday)) << book;
    }
    QCoreApplication::processEvents();
    const QStringList cutCurrent = CutCells(w->currentManifest, 1);
    EXPECT_TRUE(cutCurrent.isEmpty()) << cutCurrent.join(QStringLiteral("; ")).toStdString();
    for (const int column : {1, 2, 8, 9, 16, 17}) {
        const QStringList cut = CutCells(w->AvailableJobs, column);
        EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("; ")).toStdString();
    }
}

// The current manifest's columns show their texts whole: a job to
// Heidelberg showed "Heidelb..." in a suburb column as wide as its heading,
// beside the grid's room. A column widens to its texts as jobs join the
// manifest, to a point; a text wider still (a long despatch note) is cut
// with "..." and shows whole in its cell's tool tip, and a text shown whole
// has none.
TEST_F(ManifestBuilderServerTest, TheCurrentManifestShowsItsTextsWholeOrInATip)
{
    TempRegistry registry;
    const QDate today = QDate::currentDate();
    const int day = (today.year() - 1900) * 10000 + today.month() * 100 + today.day();
    ASSERT_TRUE(server->control(QStringLiteral("<generatejobs count=\"6\" seed=\"17\" first=\"100360\" day=\"%1\" "
                                               "unallocated=\"6\" preallocated=\"0\" allocated=\"0\" "
                                               "pickedup=\"0\" completed=\"0\"/>")
                                    .arg(today.toString(QStringLiteral("ddMMyyyy")))));
    {
        // The demo workstation's stored widths.
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(TFManifestBuilder::RegistryKey(), true));
        for (const auto &[id, width] : DemoSeeds(QStringLiteral("frmManifestBuilder"), QStringLiteral("currentManifestcol")))
            reg.WriteInteger(QStringLiteral("currentManifestcol%1").arg(id), width);
    }
    TFManifestBuilder *w = Open();
    ASSERT_TRUE(w);
    // Two of the new jobs the builder lists, one to Heidelberg and one to a
    // delivery point of a long name.
    auto rowOf = [&](int book) {
        for (int r = 0; r < w->availableModel->rowCount(); ++r)
            if (const TListJob *j = w->availableModel->JobAt(r); j && j->book == book)
                return r;
        return -1;
    };
    QList<int> books;
    ASSERT_TRUE(WaitFor([&] {
        books.clear();
        for (int book = 100360; book < 100366; ++book)
            if (rowOf(book) >= 0)
                books << book;
        return books.size() >= 2;
    })) << "two of the new jobs are available";
    const QString longest = QStringLiteral("Ring the rear lane bell twice, dock 4 takes pallets to 1.2m");
    const struct {
        const char *attr;
        QString text;
    } extras[] = {{"tos", QStringLiteral("Heidelberg")}, {"despnote", longest}};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(server->control(QStringLiteral("<jobextras book=\"%1\" bday=\"%2\" %3=\"%4\"/>")
                                        .arg(books[i])
                                        .arg(day)
                                        .arg(QLatin1String(extras[i].attr), extras[i].text)));
        ASSERT_TRUE(WaitFor([&] {
            const TListJob *j = JobListHandler->GetJob(books[i], day);
            return j && (QString(j->tosub) == extras[i].text || QString(j->despnote) == extras[i].text);
        })) << books[i];
    }
    w->ComboBox1->setCurrentIndex(w->ComboBox1->findData(5321));
    w->ComboBox1Select();
    for (const int book : {books[0], books[1]}) {
        int gridRow = -1;
        ASSERT_TRUE(WaitFor([&] { return (gridRow = rowOf(book)) >= 0; })) << book;
        ASSERT_TRUE(EnterOnManifest(*w, 5321, gridRow, book, day)) << book;
    }
    QCoreApplication::processEvents();
    TCurrentManifestView *grid = w->currentManifest;
    auto columnOf = [&](const char *heading) {
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (grid->model()->headerData(c, Qt::Horizontal).toString() == QLatin1String(heading))
                return c;
        return -1;
    };
    const int suburb = columnOf("Suburb"), note = columnOf("Despatch Note");
    ASSERT_GE(suburb, 0);
    ASSERT_GE(note, 0);
    auto rowOfText = [&](int column, const QString &text) {
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            if (grid->model()->index(r, column).data().toString() == text)
                return r;
        return -1;
    };
    const int heidelberg = rowOfText(suburb, QStringLiteral("Heidelberg")), long_ = rowOfText(note, longest);
    ASSERT_GE(heidelberg, 0);
    ASSERT_GE(long_, 0);
    // Only the text wider than the widest a column takes is cut.
    const QStringList cut = CutCells(grid);
    EXPECT_EQ(cut, QStringList{QStringLiteral("%1, Despatch Note: %2").arg(long_).arg(longest)})
        << cut.join(QStringLiteral("; ")).toStdString();
    auto tipAt = [&](int row, int column) {
        QToolTip::hideText();
        if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 10000))
            ADD_FAILURE() << "the tooltip before did not go";
        const QModelIndex cell = grid->model()->index(row, column);
        grid->scrollTo(cell);
        const QRect r = grid->visualRect(cell).intersected(grid->viewport()->rect());
        const QPoint at(r.left() + 10, r.center().y());
        QHelpEvent help(QEvent::ToolTip, at, grid->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(grid->viewport(), &help);
        QCoreApplication::processEvents();
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tipAt(long_, note).replace(QLatin1Char('\n'), QLatin1Char(' ')), longest);
    EXPECT_EQ(tipAt(heidelberg, suburb), QString()) << "a suburb shown whole";
    QToolTip::hideText();
    ExpectReadable(w, QStringLiteral("manifest-builder-long-suburbs"));
}
