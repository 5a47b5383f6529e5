// The manifest builder on the demo site after a demo log-in: opened through
// its entry, the active manifests in the chooser, Enter putting a job on the
// chosen manifest through the server's push, a pushed unknown manifest
// becoming a placeholder, one manifest read with its jobs (and a refused
// one), the job filter editor with its templates, the manifest search, and
// the readability check with grabs of both themes.
#include "GuiWait.h"
#include "MainWindowFixture.h"
#include "ModalDialogRun.h"
#include "Readability.h"

#include "commands/DespatchCommands.h"
#include "commands/ScreenServices.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/TFQivP.h"
#include "model/ManifestListReply.h"
#include "model/TJobListHandler.h"
#include "platform/InputPrompt.h"
#include "platform/MessageDialog.h"
#include "screens/jobfilter/TFManifestJobFilter.h"
#include "screens/manifest/TFManifestBuilder.h"
#include "screens/manifest/TFManifestSearch.h"
#include "screens/manifest/TFNewManifest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ManifestBuilderServerTest : public MainWindowServerTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        ScreenServices.clear();
        RegisterManifestBuilder();
        RegisterJobFilterEditor();
        MakeMainWindow();
        ShowMainWindow(1400, 800);
        ASSERT_TRUE(WaitForPushedLists());
    }
    void TearDown() override
    {
        if (TFManifestBuilder *w = TFManifestBuilder::Instance())
            w->close();
        QCoreApplication::processEvents();
        MainWindowServerTest::TearDown();
    }
    TFManifestBuilder *Open()
    {
        ScreenServices.ShowManifestBuilder();
        TFManifestBuilder *w = TFManifestBuilder::Instance();
        EXPECT_TRUE(w);
        return w;
    }
    int ChooserIndex(TFManifestBuilder &w, int manid)
    {
        return w.ComboBox1->findData(manid);
    }
    int Sent(const QString &part)
    {
        int n = 0;
        for (const auto &r : server->requests(QStringLiteral("despatch")))
            n += r.text.contains(part) ? 1 : 0;
        return n;
    }
};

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

    ScriptedMessageAnswerer answers;
    w->LoadManifestID(99999);
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Failed to load jobs")});
    EXPECT_EQ(w->aManifests[0]->man.manid, 5321);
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
    ExpectReadable(w, QStringLiteral("manifest-builder"));
}

TEST_F(ManifestBuilderServerTest, ReturnTrackingFollowsRbkNotes)
{
    // Three live jobs: one returned to sender with a lower-case "rbk" note
    // naming the original job (the number ends the note), and the return.
    std::vector<const TListJob *> rows;
    for (const auto &r : JobListHandler->_activeJobList)
        if (r->time_a == 0 && r->manid == 0 && (r->servarea == 1 || r->servarea == 3) && !QString(r->caller).isEmpty())
            rows.push_back(r.get());
    ASSERT_GE(rows.size(), 3u);
    const int original = rows[0]->book;
    const auto rbk = CopyListJob(*rows[1]);
    const auto back = CopyListJob(*rows[2]);
    auto sql = [&](const QString &q) {
        server->query(q);
        return true;
    };
    ASSERT_TRUE(sql(QStringLiteral("UPDATE bookings SET xml = replace(xml, '</booking>', '<note code=\"rbk\">Original Job: %1</note></booking>') WHERE book=%2")
                        .arg(original)
                        .arg(rbk->book)));
    ASSERT_TRUE(sql(QStringLiteral("UPDATE bookings SET xml = replace(xml, 'caller=\"%1\"', 'caller=\"%2rtn\"') WHERE book=%3")
                        .arg(QString(back->caller))
                        .arg(original)
                        .arg(back->book)));
    // Any manifest command stores and pushes the rows again.
    DCManifestDeliveryWindow(rbk.get(), 0, 0);
    DCManifestDeliveryWindow(back.get(), 0, 0);
    ASSERT_TRUE(WaitFor([&] {
        const TListJob *k = JobListHandler->GetJob(rbk->book, rbk->bday);
        const TListJob *r = JobListHandler->GetJob(back->book, back->bday);
        return k && r && k->noteList.contains(QStringLiteral("rbk")) && QString(r->caller).endsWith(QLatin1String("rtn"));
    }));

    ManTrackRtnJobs = true;
    server->clearRequests();
    TFManifestBuilder *w = Open();
    ASSERT_TRUE(w);
    EXPECT_EQ(Sent(QStringLiteral("listnotes")), 1) << "one request for the replay";
    const TListJob *tracked = nullptr;
    for (const auto &j : w->lists.manifestJobs)
        if (j->book == rbk->book && j->bday == rbk->bday)
            tracked = j.get();
    ASSERT_TRUE(tracked);
    EXPECT_EQ(tracked->rtnJobNo, back->book);
    EXPECT_EQ(tracked->rtnJobBday, back->bday);
    EXPECT_FALSE(tracked->rtnJobComplete);
    EXPECT_EQ(AvailableCellText(*tracked, 23), QString::number(back->book));

    // A change of the job finds its return in the lists without asking.
    server->clearRequests();
    DCManifestDeliveryWindow(rbk.get(), 0, 0);
    ASSERT_TRUE(WaitFor([&] { return !server->requests(QStringLiteral("despatch")).isEmpty(); }));
    QTest::qWait(200);
    EXPECT_EQ(Sent(QStringLiteral("listnotes")), 0);
    ManTrackRtnJobs = false;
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
    {
        // An empty name is refused and the dialog stays open.
        DialogRun<TFNewManifest> run([&](TFNewManifest &d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("New Manifest"));
            QTest::mouseClick(d.OK, Qt::LeftButton);
            EXPECT_TRUE(d.isVisible());
            QTest::keyClicks(d.ManifestName, QStringLiteral("Harbour run"));
            d.ChargeJobNumber->setText(QStringLiteral("12a"));
            d.dontbill->setChecked(true);
            d.additionalInfo->setPlainText(QStringLiteral("back by four"));
            QTest::mouseClick(d.OK, Qt::LeftButton);
        });
        w->RunAction(QStringLiteral("New Manifest"));
    }
    EXPECT_EQ(answers.shown, QStringList{QStringLiteral("You must specify a Manifest name")});
    const QString sent = server->requests(QStringLiteral("despatch")).last().text;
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
    EXPECT_EQ(answers.shown, QStringList{QStringLiteral("Failed to modify manifest")});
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
    const QString modified = server->requests(QStringLiteral("despatch")).last().text;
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
    ASSERT_EQ(w->currentManifest->rowCount(), m->jobs.size());
    for (int r = 0; r < m->jobs.size(); ++r)
        EXPECT_EQ(w->currentManifest->item(r, 1)->text(),
                  QStringLiteral("%1 (%2)").arg(m->jobs[r]->book).arg(m->jobs[r]->manseq));
    EXPECT_EQ(w->MTotalStops->text(), QString::number(m->jobs.size()));
    EXPECT_EQ(w->currentManifest->horizontalHeaderItem(1)->text(), QStringLiteral("Job No"));

    // Enter takes the selected job off the manifest at once.
    const int book = m->jobs[1]->book, bday = m->jobs[1]->bday;
    const int before = int(m->jobs.size());
    w->currentManifest->setFocus();
    w->currentManifest->setCurrentCell(1, 1);
    QTest::keyClick(w->currentManifest, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] {
        const TListManifest *now = w->lists.FindManifest(5321);
        return now && now->IndexOf(book, bday) < 0;
    }));
    EXPECT_EQ(w->currentManifest->rowCount(), before - 1);
    EXPECT_EQ(w->MTotalStops->text(), QString::number(before - 1));
    EXPECT_TRUE(w->findChild<QPushButton *>(QStringLiteral("Modify Manifest"))->isEnabled());
    w->ComboBox1->setCurrentIndex(-1);
    w->ComboBox1Select();
    EXPECT_FALSE(w->findChild<QPushButton *>(QStringLiteral("Modify Manifest"))->isEnabled());
    EXPECT_TRUE(w->MTotalStops->text().isEmpty());
}
