// The manifest builder on the demo site after a demo log-in: opened through
// its entry, the active manifests in the chooser, Enter putting a job on the
// chosen manifest through the server's push, a pushed unknown manifest
// becoming a placeholder, one manifest read with its jobs (and a refused
// one), the job filter editor with its templates, the manifest search, and
// the readability check with grabs of both themes.
#include "DemoSeeds.h"
#include "ManifestBuilderFixture.h"
#include "GuiWait.h"
#include "LoggedRequests.h"
#include "MainWindowFixture.h"
#include "ModalDialogRun.h"
#include "Readability.h"
#include "SettingsUnwritten.h"
#include "TempRegistry.h"
#include "UnreadableCopies.h"

#include "commands/DespatchCommands.h"
#include "commands/ScreenServices.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/DateHelpers.h"
#include "core/TFQivP.h"
#include "model/ManifestListReply.h"
#include "model/TJobListHandler.h"
#include "platform/InputPrompt.h"
#include "platform/MessageDialog.h"
#include "screens/jobfilter/TFManifestJobFilter.h"
#include "screens/manifest/TFManifestBuilder.h"
#include "screens/manifest/TFManifestSearch.h"
#include "core/Suburbs.h"
#include "screens/manifest/CurrentManifest.h"
#include "screens/manifest/CurrentManifestGrid.h"
#include "screens/manifest/ManifestSuburbField.h"
#include "screens/manifest/TFNewAutoManifest.h"
#include "screens/manifest/TFNewManifest.h"
#include "screens/manifest/TFNewManifestStop.h"

#include <QCheckBox>
#include <QDate>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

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

// A filter template file that holds more than templates keeps the rest at a
// save from the editor: each element as it was, after as many templates as
// were before it, the last one last.
TEST_F(ManifestBuilderServerTest, FilterTemplateFileKeepsWhatIsNotATemplate)
{
    const QStringList admins = PrefAdminUsers;
    PrefAdminUsers = {OperatorName};
    const QString name = TFManifestJobFilter::TemplateFile(false);
    const auto content = [&name] {
        return server->query(QStringLiteral("SELECT content FROM files WHERE name='%1'").arg(name)).value(0).value(0);
    };
    const QString before = content();
    server->query(QStringLiteral("INSERT OR REPLACE INTO files(name, content) VALUES('%1', '%2')")
                      .arg(name, QStringLiteral("<qiv><JFtemplate name=\"Acme heavy\"><filter type=\"1\" value=\"ACME\"/></JFtemplate>"
                                                "<JFHighlight field=\"3\" textMatch=\"URGENT\" colour=\"255\"/>"
                                                "<JFtemplate name=\"Small parcels\"><filter type=\"12\" value=\"5\"/></JFtemplate>"
                                                "<note text=\"kept\"/></qiv>")));
    {
        TJobFilterList filter;
        TFManifestJobFilter d(filter, false);
        d.show();
        ASSERT_EQ(d.filterTemplate->count(), 3);
        ASSERT_TRUE(d.btnSaveTemplate->isEnabled());
        d.selectionType->setCurrentIndex(10); // "Min Weight"
        QTest::keyClicks(d.value, QStringLiteral("5"));
        QTest::mouseClick(d.btnAdd, Qt::LeftButton);
        ScriptedInputAnswerer names({QStringLiteral("Heavy")});
        ScriptedMessageAnswerer answers;
        QTest::mouseClick(d.btnSaveTemplate, Qt::LeftButton);
        EXPECT_EQ(answers.count(), 0) << answers.texts().join(QLatin1Char('\n')).toStdString();
        ExpectReadable(&d, QStringLiteral("manifest-job-filter"));
    }
    pugi::xml_document saved;
    ASSERT_TRUE(saved.load_string(content().toUtf8().constData()));
    QStringList order;
    for (pugi::xml_node e = saved.document_element().first_child(); e; e = e.next_sibling())
        order << QString::fromUtf8(e.name()) + QLatin1Char(' ') + QString::fromUtf8(e.first_attribute().value());
    EXPECT_EQ(order, (QStringList{"JFtemplate Acme heavy", "JFHighlight 3", "JFtemplate Small parcels",
                                  "JFtemplate Heavy", "note kept"}));
    EXPECT_STREQ(saved.document_element().child("JFHighlight").attribute("textMatch").value(), "URGENT");
    server->query(QStringLiteral("INSERT OR REPLACE INTO files(name, content) VALUES('%1', '%2')")
                      .arg(name, QString(before).replace(QLatin1Char('\''), QStringLiteral("''"))));
    PrefAdminUsers = admins;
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

// ---- the current manifest: New, Modify and Delete Manifest ----

namespace {

// Puts the first available job on the manifest through the server's push.
bool PutFirstJobOn(TFManifestBuilder &w, int manid)
{
    if (w.lists.visibleManifestJobs.empty())
        return false;
    w.ComboBox1->setCurrentIndex(w.ComboBox1->findData(manid));
    w.ComboBox1Select();
    const int book = w.lists.visibleManifestJobs[0]->book, bday = w.lists.visibleManifestJobs[0]->bday;
    w.AvailableJobs->setFocus();
    w.AvailableJobs->setCurrentIndex(w.availableModel->index(0, 1));
    QTest::keyClick(w.AvailableJobs, Qt::Key_Return);
    return WaitFor([&] {
        const TListManifest *m = w.lists.FindManifest(manid);
        return m && m->IndexOf(book, bday) >= 0;
    });
}

struct Answers {
    QStringList shown;
    MsgResult confirm = MsgResult::Yes;
    Answers()
    {
        SetMessageAnswerer([this](const MessageRequest &r) {
            shown << r.text;
            return MessageButtonsInclude(r.buttons, MsgResult::Yes) ? confirm : MsgResult::Ok;
        });
    }
    ~Answers() { SetMessageAnswerer(nullptr); }
};

} // namespace

TEST_F(ManifestBuilderServerTest, NewModifyAndDeleteManifest)
{
    ManTrackRtnJobs = false;
    TFManifestBuilder *w = Open();
    ASSERT_TRUE(w);
    Answers answers;
    server->clearRequests();
    // A site of one company: the list is hidden and the manifest has no company.
    const int companies = CompanyCount;
    CompanyCount = 1;
    {
        // An empty name is refused and the dialog stays open.
        DialogRun<TFNewManifest> run([&](TFNewManifest &d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("New Manifest"));
            EXPECT_FALSE(d.Company->isVisible());
            QTest::mouseClick(d.OK, Qt::LeftButton);
            EXPECT_TRUE(d.isVisible());
            QTest::keyClicks(d.ManifestName, QStringLiteral("Harbour run"));
            d.ChargeJobNumber->setText(QStringLiteral("12a"));
            d.dontbill->setChecked(true);
            d.additionalInfo->setPlainText(QStringLiteral("back by four"));
            ExpectReadable(&d, QStringLiteral("new-manifest"));
            QTest::mouseClick(d.OK, Qt::LeftButton);
        });
        w->RunAction(QStringLiteral("New Manifest"));
    }
    CompanyCount = companies;
    EXPECT_EQ(answers.shown, QStringList{QStringLiteral("You must specify a Manifest name")});
    const QString sent = LastSent(QStringLiteral("newManifest"));
    EXPECT_TRUE(sent.contains(QStringLiteral(" company=\"-1\" "))) << sent.toStdString();
    EXPECT_TRUE(sent.contains(QStringLiteral("command=\"newManifest\" user=")));
    EXPECT_TRUE(sent.contains(QStringLiteral("description=\"Harbour run\" driver=\"0\" billingdoc=\"0\" "
                                             "note=\"back by four\" dontbill=\"true\"")))
        << sent.toStdString();
    TListManifest *made = w->CurrentManifest();
    ASSERT_TRUE(made) << "New selects the new manifest";
    const int manid = made->man.manid;
    EXPECT_GE(manid, 5530);
    EXPECT_EQ(made->man.manDescription, QStringLiteral("Harbour run"));
    EXPECT_EQ(w->ComboBox1->currentIndex(), w->ComboBox1->count() - 1);

    // Modify: refused by the server, the manifest keeps its values.
    server->control(QStringLiteral("<reply module=\"despatch\"><qiv><manifest STATUS=\"failed\"/></qiv></reply>"));
    answers.shown.clear();
    {
        DialogRun<TFNewManifest> run([&](TFNewManifest &d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Modify Manifest"));
            EXPECT_FALSE(d.Company->isEnabled());
            d.ManifestName->setText(QStringLiteral("Harbour late run"));
            QTest::mouseClick(d.OK, Qt::LeftButton);
        });
        w->RunAction(QStringLiteral("Modify Manifest"));
    }
    EXPECT_EQ(answers.shown, QStringList{QStringLiteral("Failed to modify manifest\r\nthe server answered \"failed\"")});
    EXPECT_EQ(w->lists.FindManifest(manid)->man.manDescription, QStringLiteral("Harbour run"));
    // Accepted: the record and the chooser's caption change.
    answers.shown.clear();
    {
        DialogRun<TFNewManifest> run([&](TFNewManifest &d) {
            d.ManifestName->setText(QStringLiteral("Harbour late run"));
            QTest::mouseClick(d.OK, Qt::LeftButton);
        });
        w->RunAction(QStringLiteral("Modify Manifest"));
    }
    EXPECT_TRUE(answers.shown.isEmpty()) << answers.shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(w->lists.FindManifest(manid)->man.manDescription, QStringLiteral("Harbour late run"));
    EXPECT_TRUE(w->ComboBox1->currentText().contains(QStringLiteral("Harbour late run")));
    const QString modified = LastSent(QStringLiteral("modifyManifest"));
    EXPECT_TRUE(modified.contains(QStringLiteral("command=\"modifyManifest\" manid=\"%1\" user=").arg(manid)));

    // Delete: a manifest with jobs is refused before the question.
    ASSERT_TRUE(PutFirstJobOn(*w, 5321));
    ASSERT_FALSE(w->CurrentManifest()->jobs.isEmpty());
    answers.shown.clear();
    server->clearRequests();
    w->RunAction(QStringLiteral("Delete Manifest"));
    EXPECT_EQ(answers.shown,
              QStringList{QStringLiteral("You can'nt delete a manifest while there are jobs assigned to it")});
    EXPECT_EQ(Sent(QStringLiteral("deleteManifest")), 0);
    // No keeps it; Yes deletes it on the server and in the chooser.
    w->ComboBox1->setCurrentIndex(ChooserIndex(*w, manid));
    answers.confirm = MsgResult::No;
    w->RunAction(QStringLiteral("Delete Manifest"));
    EXPECT_EQ(Sent(QStringLiteral("deleteManifest")), 0);
    answers.confirm = MsgResult::Yes;
    answers.shown.clear();
    w->RunAction(QStringLiteral("Delete Manifest"));
    EXPECT_EQ(answers.shown.value(1), QStringLiteral("Manifest Deleted"));
    EXPECT_LT(ChooserIndex(*w, manid), 0);
    EXPECT_FALSE(w->lists.FindManifest(manid));
    EXPECT_TRUE(server->query(QStringLiteral("SELECT id FROM manifests WHERE id=%1").arg(manid)).isEmpty());
    EXPECT_EQ(w->ComboBox1->currentIndex(), w->ComboBox1->count() - 1);
}

TEST_F(ManifestBuilderServerTest, CurrentManifestGridAndTotals)
{
    ManTrackRtnJobs = false;
    TFManifestBuilder *w = Open();
    ASSERT_TRUE(w);
    ASSERT_TRUE(PutFirstJobOn(*w, 5321));
    ASSERT_TRUE(PutFirstJobOn(*w, 5321));
    const TListManifest *m = w->CurrentManifest();
    ASSERT_TRUE(m);
    const QAbstractItemModel *grid = w->currentManifest->model();
    ASSERT_EQ(grid->rowCount(), m->jobs.size());
    for (int r = 0; r < m->jobs.size(); ++r)
        EXPECT_EQ(grid->index(r, 1).data().toString(),
                  QStringLiteral("%1 (%2)").arg(m->jobs[r]->book).arg(m->jobs[r]->manseq));
    EXPECT_EQ(w->MTotalStops->text(), QString::number(m->jobs.size()));
    EXPECT_EQ(grid->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Job No"));

    // Enter takes the selected job off the manifest at once.
    const int book = m->jobs[1]->book, bday = m->jobs[1]->bday;
    const int before = int(m->jobs.size());
    w->currentManifest->setFocus();
    w->currentManifest->setCurrentIndex(grid->index(1, 1));
    QTest::keyClick(w->currentManifest, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] {
        const TListManifest *now = w->lists.FindManifest(5321);
        return now && now->IndexOf(book, bday) < 0;
    }));
    EXPECT_EQ(grid->rowCount(), before - 1);
    EXPECT_EQ(w->MTotalStops->text(), QString::number(before - 1));
    EXPECT_TRUE(w->findChild<QPushButton *>(QStringLiteral("Modify Manifest"))->isEnabled());
    w->ComboBox1->setCurrentIndex(-1);
    w->ComboBox1Select();
    EXPECT_FALSE(w->findChild<QPushButton *>(QStringLiteral("Modify Manifest"))->isEnabled());
    EXPECT_TRUE(w->MTotalStops->text().isEmpty());
}

// ---- the current manifest: drags, stops, many jobs at once, windows and marks ----

namespace {

// The jobs of a manifest, A, B, C ... in the grid's order.
QList<int> Books(const TListManifest &m)
{
    QList<int> books;
    for (const auto &j : m.jobs)
        books << j->book;
    return books;
}

// A dialog owned by the builder counts as active while the builder holds the
// focus (one transient chain); keys typed for Tab need it to be the focus
// window itself.
bool FocusInto(QWidget &dialog)
{
    dialog.activateWindow();
    return WaitFor([&] { return QApplication::activeWindow() == &dialog; });
}

QPoint RowCentre(TFManifestBuilder &w, int row)
{
    return w.currentManifest->visualRect(w.currentManifest->model()->index(row, 1)).center();
}

void Drop(TFManifestBuilder &w, TDragDrop &d, QPoint at)
{
    QDragEnterEvent enter(at, Qt::MoveAction, &d, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.currentManifest->viewport(), &enter);
    QDragMoveEvent move(at, Qt::MoveAction, &d, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.currentManifest->viewport(), &move);
    QDropEvent drop(QPointF(at), Qt::MoveAction, &d, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.currentManifest->viewport(), &drop);
}


} // namespace

TEST_F(ManifestBuilderServerTest, DragsReorderTheManifestAndDropAvailableJobs)
{
    ManTrackRtnJobs = false;
    TFManifestBuilder *w = Open();
    ASSERT_TRUE(w);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(PutFirstJobOn(*w, 5322));
    const TListManifest *m = w->lists.FindManifest(5322);
    ASSERT_EQ(m->jobs.size(), 3);
    const QList<int> abc = Books(*m);
    // No drag starts while a request waits.
    EXPECT_TRUE(w->currentManifest->canDrag());
    {
        TDespatchBusyHold hold;
        EXPECT_FALSE(w->currentManifest->canDrag());
    }

    // A dropped on C: B, A, C, sent as one order with sequences 0, 1, 2.
    server->clearRequests();
    {
        TDragDrop d;
        d.fromMAlloc = true;
        d.SetLj(m->jobs[0].get());
        Drop(*w, d, RowCentre(*w, 2));
    }
    ASSERT_TRUE(WaitFor([&] { return Sent(QStringLiteral("createmanifest")) == 1; }));
    const QString order = server->requests(QStringLiteral("despatch")).last().text;
    EXPECT_EQ(SentBooks(order), (QList<int>{abc[1], abc[0], abc[2]}));
    EXPECT_TRUE(order.contains(QStringLiteral("manifestid=\"5322\" manifestseq=\"0\"")));
    EXPECT_TRUE(order.contains(QStringLiteral("manifestid=\"5322\" manifestseq=\"2\"")));
    EXPECT_EQ(Books(*w->lists.FindManifest(5322)), (QList<int>{abc[1], abc[0], abc[2]}));
    // The server keeps that order: pushed back, the grid reads the same.
    ASSERT_TRUE(WaitFor([&] {
        const TListJob *a = JobListHandler->GetJob(abc[0], m->jobs[1]->bday);
        return a && a->manseq == 1;
    }));
    EXPECT_EQ(Books(*w->lists.FindManifest(5322)), (QList<int>{abc[1], abc[0], abc[2]}));

    // Below the last row nothing changes and nothing is sent.
    server->clearRequests();
    {
        TDragDrop d;
        d.fromMAlloc = true;
        d.SetLj(w->lists.FindManifest(5322)->jobs[0].get());
        const QRect last = w->currentManifest->visualRect(w->currentManifest->model()->index(2, 1));
        Drop(*w, d, QPoint(last.center().x(), last.bottom() + 30));
    }
    QTest::qWait(100);
    EXPECT_EQ(Sent(QStringLiteral("createmanifest")), 0);

    // An available job dropped on the second row asks for that row's sequence;
    // below the last row for -1 (append).
    ASSERT_GE(w->lists.visibleManifestJobs.size(), 2u);
    const int second = w->lists.FindManifest(5322)->jobs[1]->manseq;
    struct {
        bool below;
        int seq;
    } drops[] = {{false, second}, {true, -1}};
    for (const auto &c : drops) {
        server->clearRequests();
        TDragDrop d;
        d.fromMUnalloc = true;
        d.SetLj(w->lists.visibleManifestJobs[0].get());
        const int book = w->lists.visibleManifestJobs[0]->book;
        const QRect r = w->currentManifest->visualRect(w->currentManifest->model()->index(c.below ? 2 : 1, 1));
        Drop(*w, d, c.below ? QPoint(r.center().x(), r.bottom() + 30) : r.center());
        ASSERT_TRUE(WaitFor([&] { return Sent(QStringLiteral("manifestmanifest")) == 1; }));
        const QString sent = server->requests(QStringLiteral("despatch")).last().text;
        EXPECT_TRUE(sent.contains(QStringLiteral("book=\"%1\"").arg(book)));
        EXPECT_TRUE(sent.contains(QStringLiteral("manifestid=\"5322\" manifestseq=\"%1\"").arg(c.seq))) << sent.toStdString();
        ASSERT_TRUE(WaitFor([&] { return w->lists.FindManifest(5322)->IndexOf(book, d.LjKey().bday) >= 0; }));
    }
}

// A new manifest the server does not make is said with the reason, and the
// chooser lists only the manifests the server holds.
TEST_F(ManifestBuilderServerTest, NewManifestRefusedAddsNoManifest)
{
    ManTrackRtnJobs = false;
    TFManifestBuilder *w = Open();
    ASSERT_TRUE(w);
    Answers answers;
    const QString heldCount = QStringLiteral("SELECT COUNT(*) FROM manifests");
    struct Case { const char *refusal, *reason; };
    const Case cases[] = {
        {"status=\"LOCKED\" reason=\"Numbers in use\"", "Numbers in use"},
        // (An answer without STATUS made it: the request reads only FAILED.)
        {"form=\"commanderror\" reason=\"Numbers in use\"", "Numbers in use"},
        {"form=\"nosection\"", "the server's reply has no \"manifest\" section"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.refusal);
        const int listed = w->ComboBox1->count();
        const QString held = server->query(heldCount).value(0).value(0);
        answers.shown.clear();
        server->clearRequests();
        ASSERT_TRUE(server->control(QStringLiteral("<refuse module=\"despatch\" element=\"manifest\" command=\"newManifest\" %1/>")
                                        .arg(QLatin1String(c.refusal))));
        {
            DialogRun<TFNewManifest> run([&](TFNewManifest &d) {
                QTest::keyClicks(d.ManifestName, QStringLiteral("Refused run"));
                QTest::mouseClick(d.OK, Qt::LeftButton);
            });
            w->RunAction(QStringLiteral("New Manifest"));
        }
        EXPECT_EQ(Sent(QStringLiteral("newManifest")), 1);
        EXPECT_EQ(answers.shown, QStringList{QStringLiteral("Failed to create manifest\r\n") + QLatin1String(c.reason)});
        EXPECT_EQ(w->ComboBox1->count(), listed);
        EXPECT_EQ(server->query(heldCount).value(0).value(0), held);
    }
}

TEST_F(ManifestBuilderServerTest, StopsAreAddedListedAndDeleted)
{
    TFManifestBuilder *w = Open();
    ASSERT_TRUE(w);
    w->ComboBox1->setCurrentIndex(ChooserIndex(*w, 5323));
    w->ComboBox1Select();
    EXPECT_EQ(w->currentStopsList->count(), 0);
    EXPECT_FALSE(w->Button10->isEnabled());
    Answers answers;
    server->clearRequests();
    {
        DialogRun<TFNewManifestStop> run([&](TFNewManifestStop &d) {
            ASSERT_TRUE(FocusInto(d));
            EXPECT_EQ(d.windowTitle(), QStringLiteral("New Manifest Stop"));
            EXPECT_EQ(d.JobNumber->text(), QStringLiteral("1"));
            QTest::keyClicks(d.StopName, QStringLiteral("Depot"));
            QTest::keyClick(d.StopName, Qt::Key_Return);
            QTest::keyClicks(d.stopAddress1, QStringLiteral("1 Dock Rd"));
            d.startTime->setFocus();
            QTest::keyClicks(d.startTime, QStringLiteral("09:15"));
            QTest::keyClick(d.startTime, Qt::Key_Tab);
            // A duration that is not a whole number is refused on leaving.
            QTest::keyClicks(d.Duration, QStringLiteral("4x"));
            QTest::keyClick(d.Duration, Qt::Key_Tab);
            QTest::qWait(20);
            EXPECT_TRUE(d.Duration->hasFocus());
            d.Duration->setText(QStringLiteral("45"));
            QTest::mouseClick(d.Add, Qt::LeftButton);
        });
        w->RunAction(QStringLiteral("Add Stop"));
    }
    EXPECT_EQ(answers.shown, QStringList{QStringLiteral("Please enter a valid whole number")});
    const QString created = server->requests(QStringLiteral("despatch")).value(0).text;
    EXPECT_TRUE(created.contains(QStringLiteral("command=\"createstop\" manid=\"5323\" name=\"Depot\" "
                                                "address1=\"1 Dock Rd\" address2=\"\" swindow=\"915\" "
                                                "fwindow=\"1000\" sequence=\"1\" subsequence=\"0\"")))
        << created.toStdString();
    ASSERT_EQ(w->currentStopsList->count(), 1);
    EXPECT_TRUE(w->currentStopsList->item(0)->text().startsWith(QStringLiteral("Depot - ")));
    EXPECT_TRUE(w->Button10->isEnabled());
    // The stop in the panel.
    w->currentStopsList->setCurrentRow(0);
    EXPECT_EQ(w->MJobNo->text(), QStringLiteral("STOP"));
    EXPECT_EQ(w->Label7->text(), QStringLiteral("Stop Time"));
    EXPECT_FALSE(w->btnSMSJob->isVisibleTo(w));

    // A refused delete keeps it and says why.
    answers.shown.clear();
    server->control(QStringLiteral("<reply module=\"despatch\"><qiv><manifest STATUS=\"Failed\" REASON=\": locked\"/></qiv></reply>"));
    w->RunAction(QStringLiteral("Del Stop"));
    ASSERT_EQ(answers.shown.size(), 2);
    EXPECT_TRUE(answers.shown[0].startsWith(QStringLiteral("Are you sure you want to delete stop: '")));
    EXPECT_TRUE(answers.shown[0].endsWith(QStringLiteral("  Depot'?")));
    EXPECT_EQ(answers.shown[1], QStringLiteral("Failed to delete stop\r\n: locked"));
    EXPECT_EQ(w->currentStopsList->count(), 1);
    // No answer section: not deleted, said so.
    answers.shown.clear();
    server->control(QStringLiteral("<refuse module=\"despatch\" element=\"manifest\" command=\"deletestop\" "
                                   "form=\"nosection\"/>"));
    w->RunAction(QStringLiteral("Del Stop"));
    ASSERT_EQ(answers.shown.size(), 2);
    EXPECT_EQ(answers.shown[1], QStringLiteral("Failed to delete stop\r\nthe server's reply has no \"manifest\" section"));
    EXPECT_EQ(w->currentStopsList->count(), 1);
    // Accepted, its answer without STATUS (the stop's delete reads only a
    // refusing one): gone here and on the server.
    answers.shown.clear();
    server->control(QStringLiteral("<nostatus module=\"despatch\" element=\"manifest\" command=\"deletestop\"/>"));
    w->RunAction(QStringLiteral("Del Stop"));
    EXPECT_EQ(answers.shown.size(), 1) << answers.shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(w->currentStopsList->count(), 0);
    EXPECT_FALSE(w->Button10->isEnabled());
    EXPECT_TRUE(server->query(QStringLiteral("SELECT * FROM manifeststops WHERE manid=5323")).isEmpty());
    answers.shown.clear();
    w->RunAction(QStringLiteral("Del Stop"));
    EXPECT_EQ(answers.shown, QStringList{QStringLiteral("No stop currently selected")});
}

// While the day's jobs still fill the builder's lists (one job a slice
// here), the grid shows the job the whole list starts with and no totals;
// Add All, a click in the grid and a key each finish the fill first, and
// act on the whole list, shown with its totals.
TEST_F(ManifestBuilderServerTest, WhileTheListFillsNothingActsOnAHalfList)
{
    ManTrackRtnJobs = false;
    QList<int> whole;
    QString stops, pieces;
    {
        TFManifestBuilder *w = Open();
        ASSERT_TRUE(w);
        for (const auto &j : w->lists.visibleManifestJobs)
            whole << j->book;
        stops = w->UTotalStops->text();
        pieces = w->UTotalPieces->text();
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ASSERT_GE(whole.size(), 3);
    ASSERT_EQ(stops, QString::number(whole.size()));
    struct TSlices {
        qint64 kept = TManifestBuilderLists::FillSliceNs;
        int limit = PrefManAddAllLimit;
        TSlices()
        {
            TManifestBuilderLists::FillSliceNs = 0;
            PrefManAddAllLimit = -1;
        }
        ~TSlices()
        {
            TManifestBuilderLists::FillSliceNs = kept;
            PrefManAddAllLimit = limit;
        }
    } oneJobASlice;
    QStringList asked;
    SetMessageAnswerer([&](const MessageRequest &r) {
        asked << r.text;
        return MsgResult::Cancel;
    });
    for (const char *act : {"Add All", "click", "key"}) {
        SCOPED_TRACE(act);
        ScreenServices.ShowManifestBuilder();
        TFManifestBuilder *w = TFManifestBuilder::Instance();
        ASSERT_TRUE(w);
        ASSERT_TRUE(w->lists.Filling());
        EXPECT_EQ(w->UTotalStops->text(), QString()) << "no total of a list still filling";
        EXPECT_EQ(w->UTotalPieces->text(), QString());
        const TListJob *top = w->availableModel->rowCount() > 0 ? w->availableModel->JobAt(0) : nullptr;
        ASSERT_TRUE(top) << "a row shows";
        EXPECT_EQ(top->book, whole.first()) << "the whole list's first row shows first";
        asked.clear();
        if (QLatin1String(act) == QLatin1String("Add All")) {
            {
                const QSignalBlocker hold(w->ComboBox1);
                w->ComboBox1->setCurrentIndex(ChooserIndex(*w, 5320));
            }
            w->RunAction(QStringLiteral("Add All"));
            EXPECT_EQ(asked.join(QLatin1Char('|')).toStdString(),
                      QStringLiteral("Are you sure you want to add %1 jobs to the current manifest?")
                          .arg(whole.size())
                          .toStdString());
        } else if (QLatin1String(act) == QLatin1String("click")) {
            const QRect r = w->AvailableJobs->visualRect(w->availableModel->index(0, 1));
            QTest::mouseClick(w->AvailableJobs->viewport(), Qt::LeftButton, {}, r.center());
        } else {
            w->AvailableJobs->setFocus();
            QTest::keyClick(w->AvailableJobs, Qt::Key_Down);
        }
        EXPECT_FALSE(w->lists.Filling());
        EXPECT_EQ(w->availableModel->rowCount(), whole.size());
        EXPECT_EQ(w->UTotalStops->text(), stops);
        EXPECT_EQ(w->UTotalPieces->text(), pieces);
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    SetMessageAnswerer(nullptr);
}

TEST_F(ManifestBuilderServerTest, AddAllAndRemoveAllJobs)
{
    ManTrackRtnJobs = false;
    TFManifestBuilder *w = Open();
    ASSERT_TRUE(w);
    w->ComboBox1->setCurrentIndex(ChooserIndex(*w, 5320));
    w->ComboBox1Select();
    const int count = int(w->lists.visibleManifestJobs.size());
    ASSERT_GE(count, 3);
    const int held = int(w->lists.FindManifest(5320)->jobs.size()); // left by earlier tests
    QStringList shown;
    SetMessageAnswerer([&](const MessageRequest &r) {
        shown << r.text;
        return MsgResult::Cancel;
    });
    const QString refused = QStringLiteral("You can not add more then %1 jobs to a manifest at a time (%2 jobs selected)");
    const QString ask = QStringLiteral("Are you sure you want to add %1 jobs to the current manifest?").arg(count);
    struct {
        int limit;
        QString text;
    } limits[] = {{-1, ask}, {count, ask}, {count - 1, refused.arg(count - 1).arg(count)}, {0, refused.arg(0).arg(count)}};
    const int savedLimit = PrefManAddAllLimit;
    server->clearRequests();
    for (const auto &c : limits) {
        PrefManAddAllLimit = c.limit;
        shown.clear();
        w->RunAction(QStringLiteral("Add All"));
        EXPECT_EQ(shown, QStringList{c.text}) << c.limit;
        EXPECT_TRUE(w->addAllbtn->isEnabled());
    }
    EXPECT_EQ(Sent(QStringLiteral("manifestmanifest")), 0);

    // OK sends every visible job in one request, appended.
    PrefManAddAllLimit = -1;
    SetMessageAnswerer([&](const MessageRequest &r) {
        shown << r.text;
        return MsgResult::Ok;
    });
    QList<int> visible;
    for (const auto &j : w->lists.visibleManifestJobs)
        visible << j->book;
    w->RunAction(QStringLiteral("Add All"));
    EXPECT_EQ(Sent(QStringLiteral("manifestmanifest")), 1);
    EXPECT_EQ(SentBooks(server->requests(QStringLiteral("despatch")).last().text), visible);
    ASSERT_TRUE(WaitFor([&] { return w->lists.FindManifest(5320)->jobs.size() == held + count; }));

    // Remove All: last job first.
    QList<int> reversed = Books(*w->lists.FindManifest(5320));
    std::reverse(reversed.begin(), reversed.end());
    w->RunAction(QStringLiteral("Remove All Jobs"));
    EXPECT_EQ(SentBooks(server->requests(QStringLiteral("despatch")).last().text), reversed);
    ASSERT_TRUE(WaitFor([&] { return w->lists.FindManifest(5320)->jobs.isEmpty(); }));
    // On an empty manifest it asks nothing.
    shown.clear();
    server->clearRequests();
    w->RunAction(QStringLiteral("Remove All Jobs"));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(Sent(QStringLiteral("manifestunmanifest")), 0);
    PrefManAddAllLimit = savedLimit;
    SetMessageAnswerer(nullptr);
}

TEST_F(ManifestBuilderServerTest, CreateManifestShowsPlaceholdersUntilTheListIsRead)
{
    ManTrackRtnJobs = false;
    TFManifestBuilder *w = Open();
    ASSERT_TRUE(w);
    const int count = int(w->lists.visibleManifestJobs.size());
    ASSERT_GE(count, 3);
    server->clearRequests();
    {
        DialogRun<TFNewAutoManifest> run([&](TFNewAutoManifest &d) {
            ASSERT_TRUE(FocusInto(d));
            EXPECT_EQ(d.status->text(), QStringLiteral("Are you sure you want to manifest %1 jobs?").arg(count));
            QTest::keyClicks(d.ManifestName, QStringLiteral("Auto"));
            d.maxWeight->setFocus();
            QTest::keyClicks(d.maxWeight, QStringLiteral("1500.5"));
            QTest::keyClick(d.maxWeight, Qt::Key_Tab);
            EXPECT_EQ(d.maxWeight->text(), QStringLiteral("0"));
            QTest::mouseClick(d.OK, Qt::LeftButton);
        });
        w->RunAction(QStringLiteral("Create Manifest"));
    }
    const QString calc = server->requests(QStringLiteral("despatch")).last().text;
    EXPECT_TRUE(calc.contains(QStringLiteral("command=\"calculateManifest\" user=")));
    EXPECT_TRUE(calc.contains(QStringLiteral("description=\"Auto\"")));
    EXPECT_TRUE(calc.contains(QStringLiteral("finishsuburb=\"0\" weight=\"0\"><job book=")));
    EXPECT_EQ(SentBooks(calc).size(), count);
    ASSERT_TRUE(WaitFor([&] {
        return w->ComboBox1->findText(QString::fromLatin1(TManifestBuilderLists::PlaceholderDescription)) >= 0;
    }));
    w->SpeedButton1Click();
    EXPECT_LT(w->ComboBox1->findText(QString::fromLatin1(TManifestBuilderLists::PlaceholderDescription)), 0);
    bool named = false;
    for (int i = 0; i < w->ComboBox1->count(); ++i)
        named = named || w->ComboBox1->itemText(i).contains(QStringLiteral("Auto 1"));
    EXPECT_TRUE(named);
    // The jobs go back to the available list for the tests that follow. The
    // list's own reads after the pushed changes may hold the link a moment
    // (a request on a busy link is refused): each job is tried until the
    // server has taken it off.
    // The new manifests' jobs come with the pushed changes: all of them are
    // taken, not those come so far.
    std::vector<std::shared_ptr<TListJob>> autoJobs;
    const auto takeAutoJobs = [&] {
        autoJobs.clear();
        for (const auto &m : w->lists.manifests)
            if (m->man.manDescription.startsWith(QStringLiteral("Auto ")))
                for (const auto &j : m->jobs)
                    autoJobs.push_back(CopyListJob(*j));
        return int(autoJobs.size()) == count;
    };
    EXPECT_TRUE(WaitFor(takeAutoJobs)) << autoJobs.size() << " of " << count << " jobs on the new manifests";
    for (const auto &job : autoJobs) {
        QString why;
        EXPECT_TRUE(WaitFor([&] { return DCUnmanifest(job.get(), &why); })) << why.toStdString();
    }
    ASSERT_TRUE(WaitFor([&] { return int(w->lists.visibleManifestJobs.size()) == count; }))
        << w->lists.visibleManifestJobs.size() << " shown of " << count << ", " << autoJobs.size() << " taken off";
}

TEST_F(ManifestBuilderServerTest, WindowsMarksAndSortByTime)
{
    ManTrackRtnJobs = false;
    TFManifestBuilder *w = Open();
    ASSERT_TRUE(w);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(PutFirstJobOn(*w, 5323));
    TListManifest *m = w->lists.FindManifest(5323);
    const QList<int> abc = Books(*m);
    const int savedLength = PrefManifestDefaultDeliveryWindow;
    PrefManifestDefaultDeliveryWindow = 60;
    // The first job's start typed, Tab to the finish: 0930 + 60.
    w->currentManifest->selectJobRow(0);
    CurrentManifestClick(*w);
    EXPECT_EQ(w->MJobNo->text(), QString::number(abc[0]));
    w->DWS->setFocus();
    server->clearRequests();
    w->DWS->setText(QStringLiteral("0930"));
    QTest::keyClick(w->DWS, Qt::Key_Tab);
    ASSERT_TRUE(WaitFor([&] { return Sent(QStringLiteral("manifestdeliverywindow")) == 1; }));
    EXPECT_TRUE(server->requests(QStringLiteral("despatch")).last().text.contains(QStringLiteral("dws=\"930\" dwf=\"1030\"")));
    EXPECT_EQ(w->DWF->text(), HHMMTo12HourText(1030));
    // Leaving the finish unchanged sends nothing; Tab on to "SMS This Job"
    // goes to the next job's start.
    ASSERT_TRUE(w->DWF->hasFocus());
    QTest::keyClick(w->DWF, Qt::Key_Tab);
    EXPECT_EQ(Sent(QStringLiteral("manifestdeliverywindow")), 1);
    EXPECT_EQ(w->currentManifest->currentRow(), 1);
    EXPECT_TRUE(w->DWS->hasFocus());
    EXPECT_EQ(w->MJobNo->text(), QString::number(abc[1]));
    PrefManifestDefaultDeliveryWindow = savedLength;

    // Windows 1400, none, 0900 sorted by time: none, 0900, 1400.
    const int windows[] = {1400, 0, 900};
    for (int i = 0; i < 3; ++i) {
        auto copy = CopyListJob(*m->jobs[i]);
        DCManifestDeliveryWindow(copy.get(), windows[i], 0);
    }
    ASSERT_TRUE(WaitFor([&] {
        const TListManifest *now = w->lists.FindManifest(5323);
        return now->jobs[0]->mandws == 1400 && now->jobs[2]->mandws == 900;
    }));
    Answers answers;
    server->clearRequests();
    w->RunAction(QStringLiteral("Sort By Time"));
    EXPECT_EQ(answers.shown.value(0), QStringLiteral("Are you sure you want to resort this manifest in time window order?"));
    QList<int> sent;
    for (const auto &r : server->requests(QStringLiteral("despatch")))
        if (r.text.contains(QStringLiteral("manifestforcesequence")))
            sent << SentBooks(r.text);
    EXPECT_EQ(sent, (QList<int>{abc[1], abc[2], abc[0]}));
    ASSERT_TRUE(WaitFor([&] { return Books(*w->lists.FindManifest(5323)) == QList<int>({abc[1], abc[2], abc[0]}); }));

    // Marks: a click sets the customer mark (or clears the one the demo gave
    // the job), the change comes back pushed, and a second click undoes it.
    w->currentManifest->selectJobRow(0);
    CurrentManifestClick(*w);
    const int book = abc[1];
    auto marked = [&] { return QString(w->lists.FindManifest(5323)->jobs[0]->bflags).contains(QLatin1Char('c')); };
    const bool wasMarked = marked();
    for (const bool set : {!wasMarked, wasMarked}) {
        SCOPED_TRACE(set ? "set" : "clear");
        QTest::mouseClick(w->CustomerBtn, Qt::LeftButton);
        const auto late = server->requests(QStringLiteral("latejobs"));
        ASSERT_FALSE(late.isEmpty());
        EXPECT_TRUE(late.last().text.contains(QStringLiteral("<version version=\"1.0\" id=\"\"/><%1 book=\"%2\"")
                                                  .arg(set ? QStringLiteral("setmask") : QStringLiteral("clearmask"))
                                                  .arg(book)))
            << late.last().text.toStdString();
        EXPECT_TRUE(late.last().text.contains(QStringLiteral("command=\"CUSTOMER\"")));
        ASSERT_TRUE(WaitFor([&] { return marked() == set; }));
    }
    // A mark the server refuses is said with its reason, and the job keeps
    // the mark it has.
    for (const char *form : {"status=\"LOCKED\" reason=\"Job is locked\"",
                             "form=\"commanderror\" reason=\"Job is locked\""}) {
        SCOPED_TRACE(form);
        answers.shown.clear();
        ASSERT_TRUE(server->control(QStringLiteral("<refuse module=\"latejobs\" %1/>").arg(QLatin1String(form))));
        QTest::mouseClick(w->CustomerBtn, Qt::LeftButton);
        EXPECT_EQ(answers.shown,
                  QStringList{QStringLiteral("The mark of job %1 was not changed.\r\nJob is locked").arg(book)});
        QTest::qWait(100);
        EXPECT_EQ(marked(), wasMarked);
        ASSERT_TRUE(server->control(QStringLiteral("<reset/>")));
    }
    // The mark reads no STATUS: one answered without it is changed, nothing
    // said; the second click puts it back.
    for (const bool set : {!wasMarked, wasMarked}) {
        SCOPED_TRACE(set ? "set without STATUS" : "clear without STATUS");
        answers.shown.clear();
        ASSERT_TRUE(server->control(QStringLiteral("<nostatus module=\"latejobs\"/>")));
        QTest::mouseClick(w->CustomerBtn, Qt::LeftButton);
        EXPECT_EQ(answers.shown, QStringList{});
        ASSERT_TRUE(WaitFor([&] { return marked() == set; }));
    }
    QTest::mouseClick(w->btnPickupOnly, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return QString(w->lists.FindManifest(5323)->jobs[0]->bflags).contains(QLatin1Char('y')); }));
}

TEST_F(ManifestBuilderServerTest, OverloadedManifestAndTheDialogsAreReadable)
{
    ManTrackRtnJobs = false;
    ASSERT_TRUE(server->control(QStringLiteral("<manifestdemo/>")));
    TFManifestBuilder *w = Open();
    ASSERT_TRUE(w);
    ASSERT_GE(ChooserIndex(*w, 13200), 0);
    ASSERT_TRUE(WaitFor([&] { return w->lists.FindManifest(13200)->jobs.size() == 4; }));
    w->ComboBox1->setCurrentIndex(ChooserIndex(*w, 13200));
    w->ComboBox1Select();
    const TListManifest *m = w->lists.FindManifest(13200);
    // Stops, the window warning on the 1400 before the 0900, the red panel.
    EXPECT_EQ(w->currentStopsList->count(), 2);
    auto visible = [](int logical) {
        for (int v = 0; v < CurrentManifestColumnCount(); ++v)
            if (CurrentManifestLogicalColumn(v) == logical)
                return v;
        return -1;
    };
    const int dwStart = visible(19);
    const QAbstractItemModel *grid = w->currentManifest->model();
    EXPECT_TRUE(grid->index(0, dwStart).data(TCurrentManifestModel::WarningRole).toBool());
    EXPECT_FALSE(grid->index(1, dwStart).data(TCurrentManifestModel::WarningRole).toBool());
    EXPECT_TRUE(grid->index(1, visible(22)).data(TCurrentManifestModel::ModifiedRole).toBool()) << "the changed job";
    EXPECT_EQ(w->lblDriverDetails->parentWidget()->palette().color(QPalette::Window), QColor(255, 100, 100));
    EXPECT_EQ(w->lblVolume->text(), QStringLiteral("Vol 5.50"));
    EXPECT_EQ(w->MTotalStops->text(), QStringLiteral("4"));
    EXPECT_EQ(m->jobs.size(), 4);
    w->currentManifest->selectJobRow(1);
    CurrentManifestClick(*w);
    EXPECT_EQ(w->MJobNo->text(), QString::number(m->jobs[1]->book));
    EXPECT_EQ(w->DWS->text(), HHMMTo12HourText(900));
    // The notes tab reads the job from the server once.
    server->clearRequests();
    w->PageControl1->setCurrentIndex(1);
    const auto status = server->requests(QStringLiteral("booking"));
    ASSERT_EQ(status.size(), 1);
    EXPECT_TRUE(status[0].text.contains(QStringLiteral("<booking book=\"%1\"").arg(m->jobs[1]->book)));
    EXPECT_TRUE(status[0].text.contains(QStringLiteral("cust=\"*\" command=\"STATUS\"")));
    EXPECT_NE(w->MNotes->toPlainText(), QStringLiteral(" .... Loading ...."));
    w->PageControl1->setCurrentIndex(0);
    w->resize(1500, 860);
    w->currentManifest->scrollTo(grid->index(0, visible(22)));
    ExpectReadable(w, QStringLiteral("manifest-builder-overloaded"));

    TManifestHeader h;
    h.name = QStringLiteral("Overloaded run");
    h.date = DayNumber(Today());
    h.driver = 1;
    TFNewManifest modify(w);
    modify.LoadForModify(h);
    modify.show();
    ExpectReadable(&modify, QStringLiteral("modify-manifest"));
    TFNewAutoManifest automatic(12, w);
    EXPECT_EQ(automatic.status->text(), QStringLiteral("Are you sure you want to manifest 12 jobs?"));
    automatic.show();
    ExpectReadable(&automatic, QStringLiteral("new-automatic-manifest"));
    TFNewManifestStop stop(3, 13200, 0, w);
    stop.show();
    ExpectReadable(&stop, QStringLiteral("new-manifest-stop"));
}

TEST_F(ManifestBuilderServerTest, RepaintsAskedDuringAStopsReplyRunOnceAfterIt)
{
    TFManifestBuilder *w = Open();
    ASSERT_TRUE(w);
    w->ComboBox1->setCurrentIndex(ChooserIndex(*w, 5321));
    server->clearRequests();
    // The stops' reply comes late; three repaints asked meanwhile (once the
    // server holds the request, however slowly the machine turns) become one
    // timed repaint (with its own stops request) after it.
    ASSERT_TRUE(server->control(QStringLiteral("<late module=\"despatch\" seconds=\"1\"/>")));
    int nested = 0;
    StepWhen ask([&] { return Sent(QStringLiteral("listManifestStops")) == 1; }, [&] {
        for (; nested < 3; ++nested)
            TFManifestBuilder::RepaintManifest(*w, true);
    });
    TFManifestBuilder::RepaintManifest(*w, true);
    EXPECT_TRUE(ask.taken());
    EXPECT_EQ(nested, 3);
    EXPECT_EQ(Sent(QStringLiteral("listManifestStops")), 1);
    ASSERT_TRUE(WaitFor([&] { return Sent(QStringLiteral("listManifestStops")) == 2; }));
    QTest::qWait(400);
    EXPECT_EQ(Sent(QStringLiteral("listManifestStops")), 2) << "one timed repaint";

    // A manifest deleted while its stops are read leaves nothing behind.
    QTest::qWait(300);
    w->ComboBox1->setCurrentIndex(ChooserIndex(*w, 5321));
    w->manifestNote->clear();
    ASSERT_TRUE(server->control(QStringLiteral("<late module=\"despatch\" seconds=\"0.4\"/>")));
    const int asked = Sent(QStringLiteral("listManifestStops"));
    StepWhen deleted([&] { return Sent(QStringLiteral("listManifestStops")) > asked; }, [w] {
        const int at = w->lists.ManifestIndex(5321);
        w->ComboBox1->removeItem(w->ComboBox1->findData(5321));
        w->lists.manifests.erase(w->lists.manifests.begin() + at);
    });
    TFManifestBuilder::RepaintManifest(*w, true);
    EXPECT_TRUE(deleted.taken());
    EXPECT_FALSE(w->lists.FindManifest(5321));
    QTest::qWait(300);
}

TEST_F(ManifestBuilderServerTest, ManifestSuburbFieldsUseTheSearchPopup)
{
    FillSuburbList(0, false);
    ASSERT_TRUE(SuburbList && !SuburbList->isEmpty());
    const TSuburbPtr first = SuburbList->front();
    const QString name = first->name.str();
    TFNewManifest d;
    d.show();
    ASSERT_TRUE(FocusInto(d));
    d.StartSuburb->setFocus();
    ASSERT_TRUE(d.start->popup()) << "entering the field opens the pop-up";
    QTest::keyClicks(d.StartSuburb, name.left(3));
    ASSERT_TRUE(d.start->popup()->isVisible());
    // Escape closes it; typing opens it again; leaving takes its suburb and
    // fills the empty finish.
    QTest::keyClick(d.StartSuburb, Qt::Key_Escape);
    EXPECT_FALSE(d.start->popup());
    QTest::keyClicks(d.StartSuburb, name.mid(3));
    ASSERT_TRUE(d.start->popup());
    QTest::keyClick(d.StartSuburb, Qt::Key_Tab);
    ASSERT_TRUE(d.start->selected);
    EXPECT_EQ(QString(d.start->selected->name.str()).left(3).toUpper(), name.left(3).toUpper());
    EXPECT_EQ(d.FinishSuburb->text(), d.StartSuburb->text());
    EXPECT_EQ(d.finish->selected, d.start->selected);
    EXPECT_FALSE(d.start->popup());
    const TManifestHeader h = d.Values(TManifestHeader{});
    EXPECT_EQ(h.startSuburb, d.start->selected->code);
    EXPECT_EQ(h.finishSuburb, h.startSuburb);
    d.close();
}

TEST_F(ManifestBuilderServerTest, NewStopJudgesTheReply)
{
    struct Case {
        const char *what;
        QString script; // a scripted reply or fault, empty: the server's own answer
        QString message;
        bool row;
    } cases[] = {
        {"refused", QStringLiteral("<reply module=\"despatch\"><qiv><manifest STATUS=\"failed\" REASON=\": full\"/></qiv></reply>"),
         QStringLiteral("Failed to add stop to manifest\r\n: full"), false},
        {"LOCKED", QStringLiteral("<reply module=\"despatch\"><qiv><manifest STATUS=\"LOCKED\" REASON=\"In use\"/></qiv></reply>"),
         QStringLiteral("Failed to add stop to manifest\r\nIn use"), false},
        {"no section", QStringLiteral("<reply module=\"despatch\"><qiv/></reply>"),
         QStringLiteral("Failed to add stop to manifest\r\nthe server's reply has no \"manifest\" section"), false},
        {"no reply", QStringLiteral("<close module=\"despatch\" when=\"before\"/>"),
         QStringLiteral("Failed to add stop to manifest\r\nno reply from the server"), false},
        {"accepted", QString(), QString(), true},
        // The stop reads its answer's presence and a refusing STATUS only.
        {"accepted without STATUS",
         QStringLiteral("<nostatus module=\"despatch\" element=\"manifest\" command=\"createstop\"/>"), QString(), true},
    };
    for (const Case &c : cases) {
        if (!c.script.isEmpty()) {
            ASSERT_TRUE(server->control(c.script)) << c.what;
        }
        ScriptedMessageAnswerer answers;
        std::unique_ptr<TListJob> row;
        {
            DialogRun<TFNewManifestStop> run([&](TFNewManifestStop &d) {
                d.StopName->setText(QStringLiteral("Break"));
                d.suburbName->setText(QStringLiteral("Nowhere"));
                d.startTime->setFocus();
                d.startTime->setText(QStringLiteral("09:15"));
                d.Duration->setFocus();
                d.Duration->setText(QStringLiteral("45"));
                QTest::mouseClick(d.Add, Qt::LeftButton);
                // Not made: the dialog stays open with what was typed.
                EXPECT_EQ(d.isVisible(), !c.row) << c.what;
                if (d.isVisible()) {
                    EXPECT_EQ(d.StopName->text(), QStringLiteral("Break"));
                    d.reject();
                }
            });
            row = ShowNewManifestStop(4, 5320, 0);
        }
        EXPECT_EQ(answers.count(), c.message.isEmpty() ? 0 : 1) << c.what;
        if (!c.message.isEmpty() && answers.count() > 0) {
            EXPECT_EQ(answers.last().text, c.message) << c.what;
        }
        ASSERT_EQ(bool(row), c.row) << c.what;
        if (row) {
            EXPECT_TRUE(row->isStop);
            EXPECT_EQ(row->manid, 5320);
            EXPECT_EQ(row->manseq, 4);
            EXPECT_EQ(row->mandws, 915);
            EXPECT_EQ(row->mandwf, 1000);
            EXPECT_EQ(QString(row->fromsub), QStringLiteral("Nowhere"));
        }
    }
    // The accepted stop as the builder keeps it: a suburb typed but never
    // chosen is sent as nothing, yet shown.
    const QString sent = LastSent(QStringLiteral("createstop"));
    EXPECT_FALSE(sent.contains(QStringLiteral("subno=")));
    EXPECT_TRUE(sent.contains(QStringLiteral("swindow=\"915\" fwindow=\"1000\" sequence=\"4\"")));
}

namespace {

// Changes of the current manifest that the server does not take are said
// with its reason, and the manifest shows the order the server holds: a
// re-ordering drop, "Sort By Time", a delivery window, "Add All" and
// "Remove All Jobs", each refused once.
TEST_F(ManifestBuilderServerTest, RefusedManifestChangesAreSaidAndTheServersOrderShown)
{
    ManTrackRtnJobs = false;
    TFManifestBuilder *w = Open();
    ASSERT_TRUE(w);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(PutFirstJobOn(*w, 5322));
    ASSERT_GE(w->lists.visibleManifestJobs.size(), 1u);
    auto manifest = [&] { return w->lists.FindManifest(5322); };
    const QList<int> before = Books(*manifest());
    const int savedLimit = PrefManAddAllLimit;
    PrefManAddAllLimit = -1;
    std::optional<QString> windowShown;
    const struct {
        const char *name;
        const char *control;
        std::function<void()> act;
        const char *sentence; // the message's first line
        const char *reason;
    } cases[] = {
        {"re-ordering drop", "<ptvrefuse/>",
         [&] {
             TDragDrop d;
             d.fromMAlloc = true;
             d.SetLj(manifest()->jobs[0].get());
             Drop(*w, d, RowCentre(*w, 2));
         },
         "The manifest's new order was not saved.", "createmanifest refused"},
        {"Sort By Time",
         "<refuse element=\"job\" command=\"manifestforcesequence\" status=\"LOCKED\" reason=\"Held by billing\"/>",
         [&] { w->RunAction(QStringLiteral("Sort By Time")); }, "The manifest was not sorted by time: job ",
         "Held by billing"},
        {"delivery window", "<refuse element=\"job\" command=\"manifestdeliverywindow\" reason=\"Outside the run\"/>",
         [&] {
             w->currentManifest->selectJobRow(0);
             CurrentManifestClick(*w);
             windowShown = w->DWS->text();
             w->DWS->setFocus();
             w->DWS->setText(QStringLiteral("0815"));
             QTest::keyClick(w->DWS, Qt::Key_Tab);
         },
         "The delivery window of job ", "Outside the run"},
        {"Add All", "<refuse element=\"job\" command=\"manifestmanifest\" reason=\"Manifest closed\" count=\"999\"/>",
         [&] { w->RunAction(QStringLiteral("Add All")); }, "Failed to add jobs to the manifest", "Manifest closed"},
        {"Remove All Jobs",
         "<refuse element=\"job\" command=\"manifestunmanifest\" status=\"ERROR\" reason=\"Run started\" count=\"999\"/>",
         [&] { w->RunAction(QStringLiteral("Remove All Jobs")); }, "Failed to remove jobs from the manifest",
         "Run started"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        w->ComboBox1->setCurrentIndex(ChooserIndex(*w, 5322));
        w->ComboBox1Select();
        ASSERT_TRUE(server->control(QString::fromLatin1(c.control)));
        ScriptedMessageAnswerer answers; // questions take their first button: OK or Yes
        c.act();
        ASSERT_TRUE(WaitFor([&] { return !answers.messages().isEmpty() && answers.last().kind == MsgKind::Error; }));
        const QString said = answers.last().text;
        EXPECT_TRUE(said.startsWith(QString::fromLatin1(c.sentence))) << said.toStdString();
        EXPECT_TRUE(said.endsWith(QStringLiteral("\r\n") + QString::fromLatin1(c.reason))) << said.toStdString();
        server->control(QStringLiteral("<reset/>"));
        EXPECT_EQ(Books(*manifest()), before) << "the order the server holds";
        if (windowShown) {
            EXPECT_EQ(w->DWS->text(), *windowShown) << "the job's window as the server holds it";
            windowShown.reset();
        }
        for (const auto &j : manifest()->jobs) {
            const TListJob *live = JobListHandler->GetJob(j->book, j->bday);
            ASSERT_TRUE(live);
            EXPECT_EQ(j->manseq, live->manseq);
            EXPECT_EQ(j->mandws, live->mandws);
        }
    }
    PrefManAddAllLimit = savedLimit;

    // "Create Manifest" refused with any STATUS but "SUCCESS" says so.
    ASSERT_TRUE(server->control(
        QStringLiteral("<refuse element=\"manifest\" command=\"calculateManifest\" status=\"LOCKED\" reason=\"Planner busy\"/>")));
    ScriptedMessageAnswerer answers;
    {
        DialogRun<TFNewAutoManifest> run([&](TFNewAutoManifest &d) {
            ASSERT_TRUE(FocusInto(d));
            QTest::keyClicks(d.ManifestName, QStringLiteral("Refused"));
            d.maxWeight->setFocus();
            QTest::keyClicks(d.maxWeight, QStringLiteral("0"));
            QTest::keyClick(d.maxWeight, Qt::Key_Tab);
            QTest::mouseClick(d.OK, Qt::LeftButton);
        });
        w->RunAction(QStringLiteral("Create Manifest"));
    }
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Failed to Create manifest Planner busy")});
    w->resize(1500, 860);
    ExpectReadable(w, QStringLiteral("manifest-builder-refusals"));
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
        if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000))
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
