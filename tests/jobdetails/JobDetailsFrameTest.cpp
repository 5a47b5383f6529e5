// End to end: the job details frame against the test server's demo site. A
// job picked from the pushed lists is requested with STATUS, shown first from
// its list row and then in full; its signature, photo and thumbnail files come
// from the server's "signature" and "photo" modules; deferred selections are
// replayed; the page renders in the browser and is grabbed as a PNG.
#include "PageColours.h"
#include "Readability.h"
#include "JobDetailsFixture.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/ShellServices.h"
#include "core/TDListComms.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "frames/jobdetails/TJobPageView.h"
#include "frames/jobdetails/TframeJobDetails.h"
#include "commands/DespatchCommands.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "model/TQivJob.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"
#include "commands/ScreenServices.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace {

class JobDetailsFrameTest : public JobDetailsServerTest {
protected:
    TListJob *Row(int book) { return JobListHandler->GetJob(book, ServerTodayDayNumber()); }
    QStringList Ids(const QString &module, const char *element)
    {
        QStringList ids;
        for (const auto &r : server->requests(module)) {
            const QString id = RequestAttr(r.text, QStringLiteral("//") + QLatin1String(element), QStringLiteral("id"));
            if (id != QLatin1String("<none>"))
                ids << id;
        }
        return ids;
    }
    // Runs a script in the page and returns its answer (invalid when none
    // came within ms; a late answer is dropped).
    QVariant Js(const QString &script, int ms = 10000)
    {
        auto answer = std::make_shared<std::optional<QVariant>>();
        frame->WB->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                         [answer](const QVariant &v) { *answer = v; });
        WaitFor([&] { return answer->has_value(); }, ms);
        return answer->value_or(QVariant());
    }
    // Every page the frame shows is loaded from the same file, and a page is
    // often replaced while an earlier one still loads, so no single load
    // signal tells that the last page is there. Asks the page instead, until
    // the script's answer (with the document's ready state in front) is
    // "complete <expected>"; returns the last answer.
    QString PageUntil(const QString &script, const QString &expected, int ms = 30000)
    {
        const QString want = QStringLiteral("complete ") + expected;
        const QString probe = QStringLiteral("document.readyState + ' ' + (%1)").arg(script);
        QDeadlineTimer deadline(ms);
        QString last;
        while (!deadline.hasExpired()) {
            last = Js(probe, int(std::max<qint64>(deadline.remainingTime(), 1))).toString();
            if (last == want)
                break;
            QTest::qWait(20);
        }
        return last;
    }
};

} // namespace

TEST_F(JobDetailsFrameTest, ShowsTheDemoMultiDropJobWithItsImagesAndAttachments)
{
    TListJob *row = Row(1015);
    ASSERT_NE(row, nullptr);
    frame->OptionNotes->setChecked(true);
    frame->JobDetailsShowJob(row, false, false);
    ASSERT_EQ(frame->currentBook, 1015);
    const auto status = server->requests(QStringLiteral("booking"));
    ASSERT_EQ(status.size(), 1);
    const QString text = status[0].text;
    EXPECT_EQ(RequestAttr(text, QStringLiteral("//booking"), QStringLiteral("book")), QStringLiteral("1015"));
    EXPECT_EQ(RequestAttr(text, QStringLiteral("//booking"), QStringLiteral("bday")), DateToAttr(ServerToday()));
    EXPECT_EQ(RequestAttr(text, QStringLiteral("//booking"), QStringLiteral("cust")), QStringLiteral("*"));
    EXPECT_EQ(RequestAttr(text, QStringLiteral("//booking"), QStringLiteral("command")), QStringLiteral("STATUS"));
    EXPECT_FALSE(text.contains(QStringLiteral("siginline")));
    EXPECT_FALSE(text.contains(QStringLiteral("fromdocket")));
    EXPECT_EQ(RequestAttr(text, QStringLiteral("//version"), QStringLiteral("version")), QStringLiteral("1.0"));
    EXPECT_EQ(frame->qivpbusy, 0.0);

    // Images are left out (Signatures off) and offered by "Show Images".
    EXPECT_TRUE(frame->contentText().contains(QStringLiteral("Bluegum Florists")));
    EXPECT_FALSE(frame->contentText().contains(QStringLiteral("spysignature7001")));
    // the note's signature shows whatever the option
    EXPECT_TRUE(frame->contentText().contains(QStringLiteral("spysignature7004")));
    EXPECT_EQ(Ids(QStringLiteral("signature"), "signature"), QStringList{QStringLiteral("7004")});
    EXPECT_FALSE(frame->btnShowImages->isHidden());
    EXPECT_TRUE(Ids(QStringLiteral("photo"), "photo").isEmpty());
    // The "PDF" and "FIL" notes are attachments with their server thumbnails.
    ASSERT_EQ(frame->ListView1->count(), 2);
    EXPECT_EQ(frame->ListView1->item(0)->text(), QStringLiteral("docket1015.pdf"));
    EXPECT_EQ(frame->ListView1->item(1)->text(), QStringLiteral("manifest1015.txt"));
    EXPECT_EQ(Ids(QStringLiteral("signature"), "photo"), (QStringList{QStringLiteral("8102"), QStringLiteral("8104")}));
    for (const auto &r : server->requests(QStringLiteral("signature"))) {
        if (r.text.contains(QStringLiteral("<photo"))) {
            EXPECT_EQ(RequestAttr(r.text, QStringLiteral("//photo"), QStringLiteral("maxwidth")), QStringLiteral("120"));
        }
    }
    ASSERT_EQ(frame->attachments.size(), 2);
    EXPECT_EQ(frame->attachments[0].thumbnail.size(), QSize(64, 64));

    // "Show Images": signatures in page order, then the photos at photo size.
    server->clearRequests();
    frame->btnShowImages->click();
    EXPECT_EQ(Ids(QStringLiteral("signature"), "signature"),
              (QStringList{QStringLiteral("7001"), QStringLiteral("7002"), QStringLiteral("7003"), QStringLiteral("7004")}));
    EXPECT_EQ(Ids(QStringLiteral("photo"), "photo"), (QStringList{QStringLiteral("8001"), QStringLiteral("8002")}));
    for (const auto &r : server->requests(QStringLiteral("photo")))
        EXPECT_EQ(RequestAttr(r.text, QStringLiteral("//photo"), QStringLiteral("maxwidth")), QStringLiteral("130"));
    const QString page = frame->contentText();
    for (const QString &f : {QStringLiteral("spysignature7001.gif"), QStringLiteral("spysignature7004.gif"),
                             QStringLiteral("spyphoto8001.jpg")}) {
        EXPECT_TRUE(page.contains(f)) << f.toStdString();
        EXPECT_TRUE(QFileInfo::exists(frame->PrivateFolder() + QLatin1Char('/') + f)) << f.toStdString();
    }
    // The drop photo is also a check-list answer: not shown unless check lists are.
    EXPECT_EQ(page.count(QStringLiteral("spyphoto8002.jpg")), 1);
    EXPECT_TRUE(frame->btnShowImages->isHidden());
    EXPECT_EQ(QFileInfo(frame->PrivateFolder()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    // the attachments: two notes and the two stop photos
    EXPECT_EQ(frame->ListView1->count(), 4);

    // The page renders: the signature loads, the note text is text.
    EXPECT_EQ(PageUntil(QStringLiteral("(function(){var i=document.images;for(var k=0;k<i.length;k++)"
                                       "if(i[k].src.indexOf('spysignature7001')>=0)"
                                       "return i[k].naturalWidth>0?'signature shown':'signature not loaded';"
                                       "return 'no signature';})()"
                                       "+' scripts '+document.getElementsByTagName('script').length"),
                        QStringLiteral("signature shown scripts 0")),
              QStringLiteral("complete signature shown scripts 0"));
    frame->OptionShowFiles->setChecked(true);  // the attachments beside the page
    QTest::qWait(400);
    host->grab().save(QStringLiteral(GRAB_DIR "/jobdetails-1015.png"));
    ExpectReadable(host.get(), QStringLiteral("jobdetails_1015"));

    // A new page deletes the previous job's images.
    const QString sig = frame->PrivateFolder() + QStringLiteral("/spysignature7001.gif");
    frame->JobDetailsShowJob(Row(1001), false, false);
    EXPECT_EQ(frame->currentBook, 1001);
    EXPECT_FALSE(QFileInfo::exists(sig));
}

TEST_F(JobDetailsFrameTest, HostileNotesShowAsTextInTheBrowser)
{
    // The reply of the demo job with a hostile note, rendered as a reply.
    frame->OptionNotes->setChecked(true);
    frame->OptionSignatures->setChecked(true);
    frame->JobDetailsShowJob(Row(1015), false, false);
    pugi::xml_document doc;
    doc.append_copy(frame->qivp->xml.document_element());
    pugi::xml_node b = doc.document_element().child("booking");
    ASSERT_TRUE(b);
    pugi::xml_node note = b.append_child("note");
    note.append_attribute("code").set_value("GEN");
    note.append_attribute("name").set_value("\"><img src=x onerror=alert(1)>");
    note.append_attribute("time").set_value("20200101080000");
    note.append_child(pugi::node_pcdata).set_value("<script>document.title='owned'</script> & more");
    frame->RenderJobDetails(&doc);
    EXPECT_EQ(PageUntil(QStringLiteral("(document.body.innerText.indexOf('<script>document.title')>=0"
                                       "?'note as text':'no note text')"
                                       "+' scripts '+document.getElementsByTagName('script').length"
                                       "+' '+(function(){var i=document.images;for(var k=0;k<i.length;k++)"
                                       "if(i[k].src.indexOf('data:image/gif')==0)"
                                       "return i[k].naturalWidth>0?'inline signature shown':'inline signature not loaded';"
                                       "return 'no inline signature';})()"),
                        QStringLiteral("note as text scripts 0 inline signature shown")),
              QStringLiteral("complete note as text scripts 0 inline signature shown"));
    EXPECT_NE(frame->WB->title(), QStringLiteral("owned"));
    QTest::qWait(400);
    host->grab().save(QStringLiteral(GRAB_DIR "/jobdetails-hostile.png"));
}

// The blank ground before any job and the job's page are drawn in the theme
// in force; a theme switch draws the shown job again at once from the reply
// the frame holds, without asking for it again.
TEST_F(JobDetailsFrameTest, ThePageFollowsTheThemeWithoutAskingAgain)
{
    for (int theme : {0, 1}) {
        UseThemeEverywhere(theme);
        EXPECT_EQ(frame->WB->page()->backgroundColor().name().toStdString(), ThemeColour(77).name().toStdString())
            << theme;
    }
    frame->JobDetailsShowJob(Row(1015), false, false);
    ASSERT_TRUE(WaitFor([&] { return frame->currentBook == 1015 && frame->qivpbusy == 0; }));
    ASSERT_EQ(PageUntil(QStringLiteral("document.body.innerText.indexOf('CUSTOMER APPROVES TOLLS')>=0?'full':'not yet'"),
                        QStringLiteral("full")),
              QStringLiteral("complete full"));
    ExpectPageFollowsTheTheme(
        frame->WB, [&] { server->clearRequests(); }, [&] { return int(server->requests().size()); });
    EXPECT_EQ(frame->currentBook, 1015);
}

// A booking without a number of its own (as a docket's may come) is built
// again in the new theme too, not shown again in the old theme's colours.
TEST_F(JobDetailsFrameTest, APageOfABookingWithoutItsNumberFollowsTheThemeToo)
{
    frame->JobDetailsShowJob(Row(1015), false, false);
    ASSERT_TRUE(WaitFor([&] { return frame->currentBook == 1015 && frame->qivpbusy == 0; }));
    pugi::xml_document doc;
    doc.append_copy(frame->qivp->xml.document_element());
    doc.document_element().child("booking").attribute("book").set_value("0");
    frame->RenderJobDetails(&doc);
    ASSERT_EQ(frame->currentBook, 0);
    ASSERT_TRUE(WaitFor([&] { return !frame->WB->property(JobPageOnItsWayProperty).toBool(); }));
    ExpectPageFollowsTheTheme(
        frame->WB, [&] { server->clearRequests(); }, [&] { return int(server->requests().size()); });
}

TEST_F(JobDetailsFrameTest, PreliminaryPageThenFullAndASecondSelectionIsDeferred)
{
    server->control(QStringLiteral("<late module=\"booking\" seconds=\"1\"/>"));
    // The second selection comes while the first request is out (its answer
    // is a second late), found by the link being busy rather than by a delay.
    QString preliminary;
    bool secondDeferred = false;
    QTimer whileWaiting;
    whileWaiting.setInterval(5);
    QObject::connect(&whileWaiting, &QTimer::timeout, [&] {
        if (!frame->qivp || !frame->qivp->busy)
            return;
        whileWaiting.stop();
        preliminary = frame->contentText();
        frame->JobDetailsShowJob(Row(1001), false, false);
        secondDeferred = frame->pendingJobno == 1001;
    });
    whileWaiting.start();
    frame->JobDetailsShowJob(Row(1015), false, false);
    whileWaiting.stop();
    // the list row's page came first: addresses but no notes yet
    EXPECT_TRUE(preliminary.contains(QStringLiteral("Fitzroy")));
    EXPECT_FALSE(preliminary.contains(QStringLiteral("Leave flowers")));
    EXPECT_TRUE(secondDeferred);
    EXPECT_TRUE(frame->contentText().contains(QStringLiteral("CUSTOMER APPROVES TOLLS")));
    ASSERT_TRUE(WaitFor([&] { return frame->currentBook == 1001 && frame->qivpbusy == 0 && frame->pendingJobno == 0; }));
    EXPECT_TRUE(frame->contentText().contains(QStringLiteral("Ring on arrival")));
}

TEST_F(JobDetailsFrameTest, EditDialogDefersAndTheLastSelectionWins)
{
    bool open = true;
    int asked = 0;
    ShellServices.onJobModifyOpen = [&] {
        ++asked;
        return open;
    };
    frame->editDialogReplayMs = 100;
    frame->JobDetailsShowJob(Row(1001), false, false);
    frame->JobDetailsShowJob(Row(1015), false, false);
    EXPECT_EQ(frame->pendingJobno, 1015);
    // Tried again twice while the dialog stays open (however late the timer
    // fires): each time it waits on, and nothing is asked of the server.
    const int shows = asked;
    ASSERT_TRUE(WaitFor([&] { return asked >= shows + 2 || !server->requests(QStringLiteral("booking")).isEmpty(); }));
    EXPECT_TRUE(server->requests(QStringLiteral("booking")).isEmpty());
    EXPECT_EQ(frame->pendingJobno, 1015);
    open = false;
    ASSERT_TRUE(WaitFor([&] { return frame->currentBook == 1015 && frame->qivpbusy == 0; }));
    EXPECT_EQ(server->requests(QStringLiteral("booking")).size(), 1);
}

TEST_F(JobDetailsFrameTest, DocketJobIsReplayedAsADocketJob)
{
    // An outstanding request defers the selection until it is over.
    frame->qivpbusy = Now() + 60.0 / 86400.0;
    frame->JobDetailsShowJob(Row(1015), false, true);
    EXPECT_EQ(frame->pendingJobno, 1015);
    EXPECT_TRUE(frame->pendingFromDocket);
    frame->qivpbusy = 0;
    ASSERT_TRUE(WaitFor([&] { return frame->currentBook == 1015 && frame->qivpbusy == 0; }));
    const auto status = server->requests(QStringLiteral("booking"));
    ASSERT_EQ(status.size(), 1);
    EXPECT_EQ(RequestAttr(status[0].text, QStringLiteral("//booking"), QStringLiteral("fromdocket")), QStringLiteral("true"));
    EXPECT_TRUE(frame->currentFromDocket);
    // a refresh re-reads it from the dockets
    server->clearRequests();
    frame->RefreshCurrentJob();
    ASSERT_EQ(server->requests(QStringLiteral("booking")).size(), 1);
    EXPECT_TRUE(server->requests(QStringLiteral("booking"))[0].text.contains(QStringLiteral("fromdocket=\"true\"")));
}

TEST_F(JobDetailsFrameTest, RefusedImageOrAWaitingJobStopsTheFetches)
{
    frame->sigfiles = QStringList{QStringLiteral("7001"), QStringLiteral("999999"), QStringLiteral("7002")};
    frame->photofiles = QStringList{QStringLiteral("8001")};
    frame->LoadSignatures();
    EXPECT_EQ(Ids(QStringLiteral("signature"), "signature"), (QStringList{QStringLiteral("7001"), QStringLiteral("999999")}));
    EXPECT_TRUE(server->requests(QStringLiteral("photo")).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(frame->PrivateFolder() + QStringLiteral("/spysignature7001.gif")));

    server->clearRequests();
    frame->pendingJobno = 1001;
    frame->sigfiles = QStringList{QStringLiteral("7001"), QStringLiteral("7002")};
    frame->LoadSignatures();
    EXPECT_EQ(Ids(QStringLiteral("signature"), "signature"), QStringList{QStringLiteral("7001")});
    frame->pendingJobno = 0;
}

TEST_F(JobDetailsFrameTest, ReplyWithoutBookingKeepsTheShownJob)
{
    PrefNoPreDisplay = true;
    frame->JobDetailsShowJob(Row(1001), false, false);
    const QString before = frame->contentText();
    TQivJob *job = frame->myJob.get();
    server->control(QStringLiteral("<reply module=\"booking\"><qiv><version version=\"1.0\"/></qiv></reply>"));
    frame->JobDetailsShowJob(Row(1015), false, false);
    EXPECT_EQ(frame->contentText(), before);
    EXPECT_EQ(frame->myJob.get(), job);
    EXPECT_EQ(frame->qivpbusy, 0.0);
    PrefNoPreDisplay = false;
}

TEST(JobDetailsOptions, StartingStatesSiteDefaultsAndHiddenPrices)
{
    TempRegistry registry;
    RegistrySuffix.clear();
    OptionsList.clear();
    PrefHidePrices = false;
    {
        TframeJobDetails f(nullptr);
        f.setObjectName(QStringLiteral("FrameJobDetails9"));
        f.JobDetailsCreate(nullptr);
        EXPECT_TRUE(f.OptionReferences->isChecked());
        EXPECT_TRUE(f.OptionPricing->isChecked());
        EXPECT_TRUE(f.OptionTimes->isChecked());
        EXPECT_TRUE(f.OptionWeightPieces->isChecked());
        for (QCheckBox *b : {f.OptionNotes, f.OptionSignatures, f.OptionDisplayVertical, f.jobsOnMap, f.OptionShowFiles})
            EXPECT_FALSE(b->isChecked()) << b->text().toStdString();
        EXPECT_EQ(f.OptionFontSize->value(), 9);
        EXPECT_EQ(f.OptionPhotoSize->value(), 130);
        // a frame off the main screen saves nothing
        f.OptionNotes->setChecked(true);
        f.JobDetailsDestroy();
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(f.RegistryKey(), true));
        EXPECT_FALSE(reg.ValueExists(QStringLiteral("notes")));
    }
    struct Case {
        QString value;
        bool ticked;
    };
    for (const Case &c : {Case{QStringLiteral("TRUE"), true}, Case{QStringLiteral("yes"), false}}) {
        OptionsList = {{QStringLiteral("jobdetails.notes"), TString(c.value)},
                       {QStringLiteral("jobdetails.displayvertical"), TString(QStringLiteral("true"))},
                       {QStringLiteral("jobdetails.pricing"), TString(QStringLiteral("true"))}};
        PrefHidePrices = true;
        TframeJobDetails f(nullptr);
        f.setObjectName(QStringLiteral("FrameJobDetails9"));
        f.JobDetailsCreate(nullptr);
        EXPECT_EQ(f.OptionNotes->isChecked(), c.ticked) << c.value.toStdString();
        EXPECT_TRUE(f.OptionDisplayVertical->isChecked());
        EXPECT_FALSE(f.OptionPricing->isChecked());
        EXPECT_FALSE(f.OptionPricing->isEnabled());
    }
    // a stored value wins over the site default
    {
        TRegistry reg(HKEY_CURRENT_USER);
        TframeJobDetails probe(nullptr);
        probe.setObjectName(QStringLiteral("FrameJobDetails9"));
        ASSERT_TRUE(reg.OpenKey(probe.RegistryKey(), true));
        reg.WriteBool(QStringLiteral("vertical"), false);
        reg.WriteInteger(QStringLiteral("size"), 12);
    }
    TframeJobDetails f(nullptr);
    f.setObjectName(QStringLiteral("FrameJobDetails9"));
    f.JobDetailsCreate(nullptr);
    EXPECT_FALSE(f.OptionDisplayVertical->isChecked());
    EXPECT_EQ(f.OptionFontSize->value(), 12);
    OptionsList.clear();
    PrefHidePrices = false;
}

TEST(JobDetailsOptions, KeysAreIgnoredWhileAnEditHasTheFocus)
{
    TempRegistry registry;
    QWidget host;
    auto *f = new TframeJobDetails(&host);
    f->JobDetailsCreate(&host);
    host.show();
    int notes = 0;
    QObject::connect(f->LMDSpeedButton3, &QToolButton::clicked, [&] { ++notes; });
    // the note button now acts: with no job shown it says so
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Ok;
    f->SetContent(QStringLiteral("<HTML><BODY>x</BODY></HTML>"));
    ASSERT_FALSE(f->LMDSpeedButton3->isHidden());
    QApplication::setActiveWindow(&host);
    f->barcodeSearch->setFocus();
    QCoreApplication::processEvents();
    QChar key = u'n';
    quint16 fkey = 0;
    if (QApplication::focusWidget() == f->barcodeSearch) {
        EXPECT_FALSE(f->JobDetailsKeypress(key, fkey, Qt::NoModifier));
        EXPECT_EQ(notes, 0);
    }
    f->barcodeSearch->clearFocus();
    f->WB->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(f->JobDetailsKeypress(key, fkey, Qt::NoModifier));
    EXPECT_EQ(notes, 1);
    bool searched = false;
    ScreenServices.onSearchJobs = [&] { searched = true; };
    key = u'J';
    EXPECT_TRUE(f->JobDetailsKeypress(key, fkey, Qt::NoModifier));
    EXPECT_TRUE(searched);
    ShellServices.clear();
}

TEST_F(JobDetailsFrameTest, PushedChangeToTheShownJobShowsItAgain)
{
    ASSERT_TRUE(LoadDrivers());
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Yes;
    // An unassigned job of today, and a driver already working today.
    int book = 0;
    int driver = 0;
    for (const auto &r : JobListHandler->_activeJobList) {
        if (!book && r->drno == 0 && r->bday == ServerTodayDayNumber() && r->compliance.isEmpty())
            book = r->book;
        if (!driver && r->drno > 0 && r->time_a > 0 && DriverListHandler->GetDriverDetails(r->drno))
            driver = r->drno;
    }
    ASSERT_GT(book, 0);
    ASSERT_GT(driver, 0);
    frame->JobDetailsShowJob(Row(book), false, false);
    ASSERT_TRUE(WaitFor([&] { return frame->currentBook == book && frame->qivpbusy == 0; }));
    EXPECT_EQ(frame->currentDriver, 0);
    server->clearRequests();
    // Pre-allocated elsewhere (another despatcher, the driver list): the
    // server pushes the changed row and the shown page follows it.
    ASSERT_TRUE(DCPreallocate(driver, Row(book)));
    EXPECT_TRUE(WaitFor([&] { return frame->currentDriver == driver && frame->qivpbusy == 0; }))
        << "the page still shows driver " << frame->currentDriver;
    EXPECT_FALSE(server->requests(QStringLiteral("booking")).isEmpty());
    // Chosen again with nothing new pushed: the page stays, nothing is asked.
    ASSERT_TRUE(WaitFor([&] { return !frame->shownJobChanged; }));
    server->clearRequests();
    frame->JobDetailsShowJob(Row(book), false, false);
    EXPECT_TRUE(server->requests(QStringLiteral("booking")).isEmpty());
}
