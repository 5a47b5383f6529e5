// The older "Job Details" window: its page from a booking element, then end
// to end against the demo site (the STATUS request, the signature files, a
// busy link replayed by the timer) with a PNG grab.
#include "Readability.h"
#include "DemoLogin.h"
#include "GuiWait.h"
#include "PageColours.h"
#include "core/DateHelpers.h"
#include "core/ShellServices.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "frames/jobdetails/JobPage.h"
#include "screens/jobdetails/TFJobDetails.h"

#include <QCoreApplication>
#include <QDateEdit>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QFrame>
#include <QLineEdit>
#include <QToolButton>
#include <QTest>
#include <QWebEngineView>

#include <functional>

namespace {

const char *const kBooking = R"(<booking book="4711" cust="ACME" name="Acme &amp; Sons" ref1="R1" ref2="R2"
    caller="Jo" userno="U1" btime="20261212080000" fortime="20261212080000" atime="20261212081500"
    fee="100.00" gst="10.00" ptime="20261212083000">
  <puaddress suburb="Richmond" postcode="3121" signatureid="5">Warehouse&#10;Gate 2<signature id="41" name="Sam"/></puaddress>
  <stopaddress suburb="Carlton" postcode="3053" stoptime="20261212090000"><service code="VIP"/>First</stopaddress>
  <stopaddress suburb="Fitzroy" postcode="0" signatureid="1">Second<signature id="0"/><signature signatureid="42" stamp="20261212093000"/></stopaddress>
  <stopaddress suburb="&lt;b&gt;Collingwood">Third</stopaddress>
  <note code="GEN" time="20261212084500">Signed by driver&#10;Signature ID: 12&#10;</note>
</booking>)";

} // namespace

TEST(OldJobDetailsPage, StopsTimesNotesAndSignatures)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(kBooking));
    QStringList ids;
    TOldJobPageOptions o;
    const QString page = BuildOldJobPage(doc.document_element(), o, QStringLiteral("/f"), &ids);
    EXPECT_TRUE(page.startsWith(QStringLiteral("<HTML><STYLE><!--BODY,TD,TR { font-family: Arial, sans_serif; font-size: 9; }")));
    EXPECT_TRUE(page.endsWith(QStringLiteral("</BODY></HTML>")));
    // the pick-up row holds the first delivery; the next two start "ONTO:" rows
    EXPECT_EQ(page.count(QStringLiteral("ONTO:")), 2);
    EXPECT_LT(page.indexOf(QStringLiteral("Carlton")), page.indexOf(QStringLiteral("ONTO:")));
    EXPECT_TRUE(page.contains(QStringLiteral("<B>Richmond 3121</B>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<B>Fitzroy</B>")));  // no postcode
    EXPECT_TRUE(page.contains(QStringLiteral("&lt;b&gt;Collingwood")));
    EXPECT_TRUE(page.contains(QStringLiteral("Acme &amp; Sons")));
    EXPECT_TRUE(page.contains(QStringLiteral("Warehouse<BR>Gate 2")));
    EXPECT_TRUE(page.contains(QStringLiteral("By: Sam")));
    EXPECT_TRUE(page.contains(QStringLiteral("STOP DONE: ")));
    EXPECT_TRUE(page.contains(QStringLiteral("VIP")));
    // signatures in page order: pick-up 41, the delivery's 42 (id 0 skipped), the note's 12
    EXPECT_EQ(ids, (QStringList{QStringLiteral("41"), QStringLiteral("42"), QStringLiteral("12")}));
    EXPECT_TRUE(page.contains(QStringLiteral("Signed by driver<BR>")));
    EXPECT_FALSE(page.contains(QStringLiteral("Signature ID")));
    EXPECT_TRUE(page.contains(QStringLiteral("spysignature12.gif")));
    EXPECT_TRUE(page.contains(QStringLiteral("NOTE CODE: GEN")));
    // equal booked texts: no "BOOKED FOR:"
    EXPECT_FALSE(page.contains(QStringLiteral("BOOKED FOR:")));
    EXPECT_TRUE(page.contains(QStringLiteral("ALLOCATED:")));
    EXPECT_TRUE(page.contains(QStringLiteral("PRICE INC:")));

    struct Case {
        const char *fortime;
        bool row;
    };
    for (const Case &c : {Case{"20261212090000", true}, Case{"", true}}) {
        doc.document_element().attribute("fortime").set_value(c.fortime);
        ids.clear();
        EXPECT_EQ(BuildOldJobPage(doc.document_element(), o, QStringLiteral("/f"), &ids).contains(QStringLiteral("BOOKED FOR:")),
                  c.row);
    }
    // without references one row: CLNO and CALLER
    o.references = false;
    o.signatures = false;
    ids.clear();
    const QString brief = BuildOldJobPage(doc.document_element(), o, QStringLiteral("/f"), &ids);
    EXPECT_FALSE(brief.contains(QStringLiteral("REF 1:")));
    EXPECT_TRUE(brief.contains(QStringLiteral("CALLER:")));
    EXPECT_EQ(ids, QStringList{QStringLiteral("12")});  // the note's signature stays
}

namespace {

class OldJobDetailsServerTest : public LoggedInServerTest {
protected:
    void TearDown() override
    {
        delete OldJobDetailsWindow();
        LoggedInServerTest::TearDown();
    }
};

} // namespace

TEST_F(OldJobDetailsServerTest, ShowsTheDemoJobAndReplaysABusyLink)
{
    // opened as the main window's "&Job Details" action opens it
    RegisterOldJobDetails();
    ShellServices.ShowOldJobDetails();
    ShellServices.clear();
    TFJobDetails *w = OldJobDetailsWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Job Details"));
    EXPECT_EQ(w->OptionsPanel->width(), 0);
    QTest::mouseClick(w->SpeedButton2, Qt::LeftButton);  // the options slide open
    EXPECT_EQ(w->OptionsPanel->width(), 153);
    // an eight-digit yyyymmdd day and the day number give the same date
    const int dn = DayNumber(ServerToday());
    server->clearRequests();
    w->ShowJob(1015, dn + 19000000, nullptr, true);
    EXPECT_EQ(w->Edit2->date(), ToQDate(ServerToday()));
    const auto status = server->requests(QStringLiteral("booking"));
    ASSERT_EQ(status.size(), 1);
    EXPECT_TRUE(status[0].text.contains(QStringLiteral("bday=\"%1\"").arg(DateToAttr(ServerToday()))));
    EXPECT_TRUE(status[0].text.contains(QStringLiteral("command=\"STATUS\"")));
    EXPECT_TRUE(w->pageText().contains(QStringLiteral("1015")));
    EXPECT_TRUE(w->pageText().contains(QStringLiteral("ONTO:")));
    ASSERT_FALSE(w->sigids.isEmpty());
    EXPECT_EQ(server->requests(QStringLiteral("signature")).size(), w->sigids.size());
    EXPECT_TRUE(QFileInfo::exists(SignatureFileName(w->PrivateFolder(), w->sigids.first().toInt())));
    EXPECT_EQ(QFileInfo(w->PrivateFolder()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_TRUE(FQivP->globalFilename.isEmpty());
    bool loaded = false;
    QObject::connect(w->WB, &QWebEngineView::loadFinished, w, [&](bool ok) { loaded = loaded || ok; });
    WaitFor([&] { return loaded; }, 20000);
    QTest::qWait(300);
    EXPECT_TRUE(w->grab().save(QStringLiteral(GRAB_DIR "/oldjobdetails-1015.png")));
    ExpectReadable(w, QStringLiteral("old_job_details"));

    // a busy link: the request waits and goes once when the link is free
    TFQivP busyLink;
    busyLink.authid = FQivP->authid;
    busyLink.busy = true;
    server->clearRequests();
    w->ShowJob(1001, dn, &busyLink, true);
    EXPECT_EQ(w->pendingJobno, 1001);
    QTest::qWait(1200);
    EXPECT_TRUE(server->requests(QStringLiteral("booking")).isEmpty());
    EXPECT_TRUE(busyLink.busy);  // never cleared by the window
    busyLink.busy = false;
    ASSERT_TRUE(WaitFor([&] { return w->pendingJobno == 0 && w->pageText().contains(QStringLiteral("1001")); }));
    EXPECT_EQ(server->requests(QStringLiteral("booking")).size(), 1);
    QTest::qWait(1200);
    EXPECT_EQ(server->requests(QStringLiteral("booking")).size(), 1);
}

// The page is drawn in the theme in force, and a theme switch draws the shown
// job again at once from the page the window holds, without asking again.
TEST_F(OldJobDetailsServerTest, ItsPageFollowsTheThemeWithoutAskingAgain)
{
    RegisterOldJobDetails();
    ShellServices.ShowOldJobDetails();
    ShellServices.clear();
    TFJobDetails *w = OldJobDetailsWindow();
    ASSERT_NE(w, nullptr);
    w->ShowJob(1015, DayNumber(ServerToday()), nullptr, true);
    ASSERT_TRUE(w->pageText().contains(QStringLiteral("1015")));
    // The page shown last has loaded (a load the next page stopped is no end).
    ASSERT_TRUE(WaitFor([&] { return !w->WB->property("pageOnItsWay").toBool(); }, 20000));
    ExpectPageFollowsTheTheme(
        w->WB, [&] { server->clearRequests(); }, [&] { return int(server->requests().size()); });
    EXPECT_TRUE(w->pageText().contains(QStringLiteral("1015")));
}
