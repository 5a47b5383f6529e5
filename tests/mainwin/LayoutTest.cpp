// The screen layout without a server: the options vocabulary and the walk
// that turns "despatch.xml" into panels, splitters and frames.
#include "RecordingFrames.h"

#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/XmlHelpers.h"
#include "shell/AlignLayout.h"
#include "shell/TFQivDespatch.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace {

// The returned node points into `doc`, so the caller must keep the document alive while using it.
// A failed load is noted as a test failure but does not stop the run, as a function that returns a
// value cannot use ASSERT.
pugi::xml_node Parse(pugi::xml_document &doc, const char *text)
{
    EXPECT_TRUE(doc.load_string(text));
    return doc.document_element();
}

// Options, hook log, frame registry and LoginFailed are globals shared by the whole test program,
// so the fixture sets them before each test and clears what it changed afterwards. Tests start
// with an empty frame registry and call RegisterRecordingFrames themselves when they need working
// hooks.
class LayoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetLayoutOptions();
        HookLog.clear();
        FrameRegistry.clear();
        LoginFailed = true;  // the layout is walked by hand: showing does nothing
        window = std::make_unique<TFQivDespatch>();
        window->resize(1000, 700);
        window->registerListMade = true;
    }
    void TearDown() override
    {
        // The window goes first, so that its destruction still runs under the LoginFailed setting
        // and registry it lived with.
        window.reset();
        LoginFailed = false;
        FrameRegistry.clear();
        ResetLayoutOptions();
    }
    // Walks the children of the root element, whose own name is not looked at here, then lays out
    // by hand. The work area comes before the panels because their sizes are dealt out by it.
    // Loading again into `doc` discards the previous tree.
    void Build(const char *xml)
    {
        Parse(doc, xml);
        window->ProcessNode(window->workArea, doc.document_element().first_child());
        window->show();
        AlignLayoutOf(window->workArea)->relayout();
        for (QWidget *p : window->panelList)
            AlignLayoutOf(p)->relayout();
    }
    // Gathers the aligned children group by group: top, bottom, left, right, client. Within a
    // group the outermost comes first. A control without alignment is in none of these groups and
    // so is missing from the result.
    QList<QWidget *> Children(QWidget *parent)
    {
        QList<QWidget *> out;
        auto *l = AlignLayoutOf(parent);
        for (int a : {alTop, alBottom, alLeft, alRight, alClient})
            out += l->ordered(a);
        return out;
    }
    // Writes the child order as one line of words, so a case can state it as plain text. Splitters
    // become the word "splitter", other children give their object names.
    QString Kinds(QWidget *parent)
    {
        QStringList k;
        for (QWidget *w : Children(parent))
            k << (qobject_cast<TSplitter *>(w) ? QStringLiteral("splitter") : w->objectName());
        return k.join(QLatin1Char(' '));
    }
    pugi::xml_document doc;
    std::unique_ptr<TFQivDespatch> window;
};

} // namespace

TEST(LayoutOptions, AbsentEmptyAndGivenValues)
{
    ResetLayoutOptions();
    pugi::xml_document doc;
    ReadLayoutOptions(Parse(doc, "<options/>"));
    EXPECT_EQ(DefaultCountry, QStringLiteral("Australia"));
    EXPECT_EQ(LabelWidth, -1);
    EXPECT_EQ(WarnOnAllocationMaxDistance, -1);
    EXPECT_EQ(ShowCustomersWidth, 41);
    EXPECT_EQ(ShowCustomersHeight, 43);
    EXPECT_EQ(AtlMessage, QStringLiteral("AUTHORITY TO LEAVE GIVEN"));
    EXPECT_FALSE(Mapping);
    EXPECT_TRUE(PdfDocument.isEmpty());

    pugi::xml_document doc2;
    // An attribute that is present but empty counts as absent for the country, the distance and
    // the message, while a written 0 is a real value: `labelwidth` becomes 0 and the missing
    // `labelheight` stays -1.
    ReadLayoutOptions(Parse(doc2, R"(<options defaultcountry="" labelwidth="0" warnonallocationmaxdistance=""
        showcustomerswidth="0" showcustomersheight="90" atlmessage="" atlmessagecolour="color:red"
        specific="STATE" mapping="true" pdfdocument="" rebookEventCodes="RB, RD" query2="Where?"
        auto-boxselection="true" devicecompanyid="7" companyimage="logo.jpg"/>)"));
    EXPECT_EQ(DefaultCountry, QStringLiteral("Australia"));
    EXPECT_EQ(LabelWidth, 0);
    EXPECT_EQ(LabelHeight, -1);
    EXPECT_EQ(WarnOnAllocationMaxDistance, -1);
    // The height of 90 is not taken because the width beside it is 0. The third document gives 50
    // and 60, and both are used.
    EXPECT_EQ(ShowCustomersHeight, 43);
    EXPECT_EQ(AtlMessage, QStringLiteral("AUTHORITY TO LEAVE GIVEN"));
    EXPECT_EQ(AtlMessageColour, QStringLiteral("color:red"));
    EXPECT_EQ(ClientCode, QStringLiteral("STATE"));
    EXPECT_TRUE(ClientIsState);
    EXPECT_TRUE(Mapping);
    EXPECT_TRUE(AutoBoxSelection);
    EXPECT_EQ(DeviceCompanyId, 7);
    EXPECT_EQ(CompanyImageName, QStringLiteral("logo.jpg"));
    // The list is split at the comma and the blank after it is dropped.
    EXPECT_EQ(RebookEventCodes, (QStringList{QStringLiteral("RB"), QStringLiteral("RD")}));
    // Query attributes count from 1 and the array from 0, so `query2` lands at index 1.
    EXPECT_EQ(LayoutQueries[1], QStringLiteral("Where?"));

    pugi::xml_document doc3;
    ReadLayoutOptions(Parse(doc3, R"(<options specific="Pardo" showcustomerswidth="50" showcustomersheight="60"
        warnonallocationmaxdistance="25" pdfdocument="a.pdf" defaultcountry="NZ"/>)"));
    // There is no reset between the documents, so this also shows that a later read turns the flag
    // off again after "STATE" had set it.
    EXPECT_FALSE(ClientIsState);
    EXPECT_EQ(ShowCustomersWidth, 50);
    EXPECT_EQ(ShowCustomersHeight, 60);
    EXPECT_EQ(WarnOnAllocationMaxDistance, 25);
    EXPECT_EQ(PdfDocument, QStringList{QStringLiteral("a.pdf")});
    EXPECT_EQ(DefaultCountry, QStringLiteral("NZ"));
    int n = 0;
    LayoutOptionTable(&n);
    // A lower bound, so that adding an option does not break the test.
    EXPECT_GE(n, 60);
    ResetLayoutOptions();
}

TEST(LayoutOptions, DefaultEntriesFirstWinsAndChildren)
{
    ResetLayoutOptions();
    pugi::xml_document doc;
    ReadLayoutOptions(Parse(doc, R"(<options>
        <default key="Queries.Size" value="12"/><default key="queries.size" value="9"/>
        <default value="no key"/><default key="driverlist.showname" value="TRUE"/>
        <default key="x.bad" value="abc"/>
        <ptv server="planner" user="u" password=" p w " database="db" state="VIC"/></options>)"));
    // Five `default` elements leave four entries.
    EXPECT_EQ(OptionsList.size(), 4);
    // The look-up ignores case and takes the first match, 12, not the later 9.
    EXPECT_EQ(GetOptionInt(QStringLiteral("queries.size"), 1), 12);
    EXPECT_TRUE(GetOptionBool(QStringLiteral("DriverList.ShowName"), false));
    // A value that is no number yields the caller's fallback, just as a missing key does.
    EXPECT_EQ(GetOptionInt(QStringLiteral("x.bad"), 5), 5);
    EXPECT_TRUE(GetOptionBool(QStringLiteral("absent"), true));
    EXPECT_TRUE(PtvAvailable);
    EXPECT_EQ(PtvServer, QStringLiteral("planner"));
    // The password keeps its outer blanks; trimming it would change it.
    EXPECT_EQ(PtvPassword, QStringLiteral(" p w "));
    ResetLayoutOptions();
}

TEST_F(LayoutTest, LeftPanelWithDriverListThenClientUnallocated)
{
    RegisterRecordingFrames();
    Build(R"(<qiv><panel align="left" width="300"><driverlist align="client"/></panel>
             <unallocated align="client"/></qiv>)");
    ASSERT_EQ(window->panelList.size(), 1);
    QWidget *panel = window->panelList[0];
    EXPECT_EQ(panel->objectName(), QStringLiteral("PanelNumber0"));
    EXPECT_EQ(Kinds(window->workArea), QStringLiteral("PanelNumber0 splitter FrameUnallocated1"));
    // The panel gets its given width of 300 and the full height of the work area, as nothing is
    // aligned to the top or bottom.
    EXPECT_EQ(panel->geometry(), QRect(0, 0, 300, window->workArea->height()));
    QWidget *splitter = Children(window->workArea)[1];
    EXPECT_EQ(splitter->x(), 300);
    EXPECT_EQ(window->frameList[1]->x(), 300 + TSplitter::Thickness);
    // Frame positions are relative to their parent, here the panel, hence 0, 0.
    EXPECT_EQ(window->frameList[0]->geometry(), QRect(0, 0, 300, panel->height()));
    ASSERT_EQ(window->registerList.size(), 2u);
    EXPECT_EQ(window->registerList[0]->obj->objectName(), QStringLiteral("FrameDriverList1"));
    EXPECT_EQ(window->selectDriverData, window->frameList[0]);
    // Dragging the splitter resizes the panel on its outer side.
    static_cast<TSplitter *>(splitter)->dragBy(40);
    EXPECT_EQ(panel->width(), 340);
    EXPECT_EQ(window->frameList[1]->x(), 340 + TSplitter::Thickness);
}

// A panel gets its number and its place in `panelList` only after its children are walked, so the
// outer panel, though first in the XML, is number 2.
TEST_F(LayoutTest, NestedPanelsAreNumberedInnerFirst)
{
    Build(R"(<qiv><panel align="client"><panel align="top" height="50"/><panel align="client"/></panel></qiv>)");
    ASSERT_EQ(window->panelList.size(), 3);
    EXPECT_EQ(window->panelList[0]->objectName(), QStringLiteral("PanelNumber0"));
    EXPECT_EQ(window->panelList[2]->objectName(), QStringLiteral("PanelNumber2"));
    EXPECT_EQ(window->panelList[0]->parentWidget(), window->panelList[2]);
    EXPECT_EQ(window->panelList[2]->parentWidget(), window->workArea);
}

TEST_F(LayoutTest, SplitterSidePerAlignment)
{
    struct Case { const char *xml; const char *order; };
    const Case cases[] = {
        // top/left: the splitter is made first and the frame goes outside it.
        {R"(<qiv><unallocated align="top" height="80"/></qiv>)", "FrameUnallocated1 splitter"},
        {R"(<qiv><unallocated align="left" width="80"/></qiv>)", "FrameUnallocated1 splitter"},
        // bottom/right: made after the frame, inside it.
        {R"(<qiv><unallocated align="bottom" height="80"/></qiv>)", "FrameUnallocated1 splitter"},
        {R"(<qiv><dropbox align="right" width="80"/></qiv>)", "frameDropBox1 splitter"},
        // location aligned right: the splitter is made first, so the frame lies inside it.
        {R"(<qiv><location align="right" width="80"/></qiv>)", "splitter frameDriverLocation1"},
        {R"(<qiv><earnings align="bottom" height="80"/></qiv>)", "frameDriverEarnings1 splitter"},
        // the heading has no splitter and takes 35 without the clock
        {R"(<qiv><hheading align="top" height="200"/></qiv>)", "FrameHMenu1"},
        // no alignment, no splitter
        {R"(<qiv><completed/></qiv>)", ""},
    };
    for (const Case &c : cases) {
        // Each case needs a fresh window, or frames and their numbers would carry over from the
        // case before.
        SetUp();
        Build(c.xml);
        EXPECT_EQ(Kinds(window->workArea), QString::fromLatin1(c.order)) << c.xml;
    }
    // The window of the last case is still there: its unaligned frame was made and listed,
    // although the layout order is empty.
    EXPECT_EQ(window->frameList.size(), 1);
    EXPECT_EQ(window->frameList[0]->objectName(), QStringLiteral("FrameCompleted1"));
}

TEST_F(LayoutTest, HeadingHeightAndTargetAndAliases)
{
    RegisterRecordingFrames();
    Build(R"(<qiv><hheading align="top" height="200"/><driverlist align="left" width="100"/>
             <drivermessages align="bottom" height="60" colour="255"/><queries align="client"/>
             <driverlist align="right" width="120"/><somethingelse/></qiv>)");
    EXPECT_EQ(HeadingMenuFrame, window->frameList[0]);
    // The heading ignores the given 200.
    EXPECT_EQ(HeadingMenuFrame->height(), 35);
    // Six elements make five frames, as the unknown one is skipped.
    ASSERT_EQ(window->frameList.size(), 5);
    // `drivermessages` and `queries` build the same kind of frame and share one count. Numbers run
    // per kind, not per window.
    EXPECT_EQ(window->frameList[2]->objectName(), QStringLiteral("FrameQueries1"));
    EXPECT_EQ(window->frameList[3]->objectName(), QStringLiteral("FrameQueries2"));
    EXPECT_EQ(window->frameList[4]->objectName(), QStringLiteral("FrameDriverList2"));
    // The last driver list is the selection target.
    EXPECT_EQ(window->selectDriverData, window->frameList[4]);
    // Each builder keeps its own hooks: queries have no pShowJob, the heading no pSelectDriver.
    EXPECT_FALSE(window->registerList[2]->pShowJob);
    EXPECT_TRUE(window->registerList[2]->pDrivAvailableRefresh);
    EXPECT_TRUE(window->registerList[3]->pDrivAvailableRefresh);
    EXPECT_FALSE(window->registerList[0]->pSelectDriver);
    EXPECT_FALSE(window->registerList[0]->pResize);
    EXPECT_TRUE(window->DriverVisible(12));
    EXPECT_FALSE(window->DriverVisible(13));
}

TEST_F(LayoutTest, UnregisteredFramesArePlaceholders)
{
    // With nothing registered, each frame becomes a placeholder that still takes its name, number
    // and place in both lists. Its hooks are empty, so code walking `registerList` can meet
    // entries with nothing to call.
    Build(R"(<qiv><jobdetails align="client"/></qiv>)");
    ASSERT_EQ(window->frameList.size(), 1);
    auto *p = qobject_cast<TPlaceholderFrame *>(window->frameList[0]);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->className(), QStringLiteral("TframeJobDetails"));
    EXPECT_EQ(p->objectName(), QStringLiteral("frameJobDetails1"));
    EXPECT_EQ(p->text(), QStringLiteral("unknown frame kind jobdetails"));
    ASSERT_EQ(window->registerList.size(), 1u);
    EXPECT_FALSE(window->registerList[0]->pCreate);
    EXPECT_FALSE(window->registerList[0]->pShowJob);
}

TEST_F(LayoutTest, FixWindowsAndVisibility)
{
    Build(R"(<qiv><panel left="-30" width="20" height="20"/></qiv>)");
    window->FixWindows();
    // The left edge of -30 is pulled to 0, and the 20 by 20 size is raised to 50 by 50.
    EXPECT_EQ(window->panelList[0]->geometry(), QRect(0, 0, 50, 50));
    const QList<QRect> one{QRect(0, 0, 1920, 1080)};
    struct Case { QRect r; bool visible; };
    // More than 100 pixels must lie on the monitor in each direction. From 1820 to 1920 is exactly
    // 100, which is too little; starting at 1819 leaves 101 and passes. Likewise 980 to 1080 fails
    // in height.
    const Case cases[] = {
        {QRect(3000, 100, 400, 300), false},
        {QRect(1820, 100, 400, 300), false},   // 100 wide on the monitor
        {QRect(1819, 100, 400, 300), true},
        {QRect(100, 980, 400, 300), false},
        {QRect(100, 100, 400, 300), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TFQivDespatch::checkWindowVisibility(c.r, one), c.visible) << c.r.x() << "," << c.r.y();
}
