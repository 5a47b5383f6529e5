// The job page builder without a browser: page rows from options and
// settings, escaping of every text, note texts, images, attachments.
#include "frames/jobdetails/JobPage.h"
#include "frames/jobdetails/JobPageView.h"
#include "frames/jobdetails/TJobPageView.h"
#include "GuiWait.h"
#include "Readability.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Money.h"
#include "core/Preferences.h"
#include "core/SharedRecords.h"
#include "model/TQivJob.h"

#include <QAction>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QToolButton>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace {

struct Page {
    pugi::xml_document doc;
    std::unique_ptr<TQivJob> job;
    TJobPage page;
    QString text() const { return page.sl.join(QLatin1Char('\n')); }
    bool hasLine(const QString &line) const { return page.sl.contains(line); }
};

QTemporaryDir &Folder()
{
    static QTemporaryDir dir;
    return dir;
}

std::unique_ptr<Page> Build(const QString &xml, const TJobPageOptions &o = TJobPageOptions())
{
    auto p = std::make_unique<Page>();
    const QByteArray bytes = xml.toUtf8();
    EXPECT_TRUE(p->doc.load_buffer(bytes.constData(), size_t(bytes.size())));
    pugi::xml_node b = p->doc.document_element();
    p->job = std::make_unique<TQivJob>(b, false);
    p->page = BuildJobPage(b, *p->job, o, Folder().path());
    return p;
}

// A single-leg job; `attrs` adds booking attributes, `inner` children.
QString Job(const QString &attrs = QString(), const QString &inner = QString())
{
    return QStringLiteral("<booking book=\"1001\" bday=\"01012020\" cust=\"ACME\" name=\"Acme\" caller=\"Mary\" "
                          "ref1=\"R1\" ref2=\"R2\" userno=\"\" optr=\"maria\" btime=\"20200101073000\" "
                          "reqtime=\"20200101080000\" weight=\"14\" pieces=\"2\" fee=\"10.00\" gst=\"1.00\" %1>"
                          "<puaddress suburb=\"Fitzroy\" postcode=\"3065\">Acme\nRoad</puaddress>"
                          "<stopaddress suburb=\"Carlton\" postcode=\"3053\" stopno=\"1\">Shop\nStreet"
                          "<service servno=\"0\" code=\"STD\" basis=\"F\" units=\"3\"/></stopaddress>%2</booking>")
        .arg(attrs, inner);
}

class JobPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetPreferences();
        CurrentTheme = 1;
        CompanyCount = 1;
        UsaSettings = false;
        ClientCode.clear();
    }
    void ResetPreferences()
    {
        PrefShowOwnNo = false;
        PrefHidePrices = false;
        PrefSpecialNoteCode.clear();
        PrefShowDimNotes = false;
        PrefETDTimeFromAllocation = false;
        PrefPricesExcludeLevy = false;
        PrefJDIncPriceJustFuel = false;
        PrefShowCashOnly = false;
        PrefMarkLegPickups = false;
        PrefHideArriveLeave = false;
        PrefMinWeight = 0;
        PrefMinPieces = 0;
        Pref24Hour = true;
    }
};

// The tags of an HTML text, in order, for comparing the structure of pages.
QStringList Tags(const QString &html)
{
    QStringList tags;
    static const QRegularExpression re(QStringLiteral("<\\s*(/?[A-Za-z][A-Za-z0-9]*)"));
    auto it = re.globalMatch(html);
    while (it.hasNext())
        tags << it.next().captured(1).toLower();
    return tags;
}

} // namespace

TEST_F(JobPageTest, HeadAndHeaderFollowTheOptions)
{
    auto p = Build(Job());
    EXPECT_TRUE(p->page.sl[0].startsWith(QStringLiteral(
        "<HTML><STYLE><!--BODY,TD,TR { font-family: Arial, sans_serif; font-size:9;background-color:rgb(")));
    EXPECT_TRUE(p->hasLine(QStringLiteral("//--></STYLE><BODY>")));
    EXPECT_TRUE(p->hasLine(QStringLiteral(
        "<TD style:\"vertical-align:center;width=120;text-align=right\"><FONT size=6><B>1001</B></FONT><BR><FONT size=3><B>STD</B></FONT>")));
    EXPECT_TRUE(p->hasLine(QStringLiteral("<HR style=\"text-align:left;size:1;width:500\">")));
    EXPECT_TRUE(p->hasLine(QStringLiteral(
        "<TD style=\"text-align:right\"><B>CLNO:</B></TD><TD style=\"width:100\">ACME</TD>")));
    EXPECT_EQ(p->page.sl.last(), QStringLiteral("</BODY></HTML>"));

    TJobPageOptions o;
    o.references = false;
    o.fontSize = 13;
    p = Build(Job(), o);
    EXPECT_TRUE(p->hasLine(QStringLiteral(
        "<TD style=\"text-align:right;width:20%\"><B>CLNO:</B></TD><TD style=\"width:30%\">ACME</TD>")));
    EXPECT_FALSE(p->text().contains(QStringLiteral("REF 1:")));
    EXPECT_TRUE(p->hasLine(QStringLiteral("<HR style=\"text-align:left;size:1;width:700\">")));
    EXPECT_TRUE(p->hasLine(QStringLiteral("<TABLE style=\"border:0;width:186\">")));

    o = TJobPageOptions();
    o.vertical = true;
    p = Build(Job(), o);
    EXPECT_FALSE(p->text().contains(QStringLiteral("<FONT size=6>")));
    EXPECT_TRUE(p->text().contains(QStringLiteral(
        "<span style=\"font-size:200%; font-weight:bold\">1001</span> STD")));
    EXPECT_TRUE(p->hasLine(QStringLiteral("</TR><TR></TD>")));

    PrefShowOwnNo = true;
    p = Build(Job(QStringLiteral("userno2=\"\"")));
    EXPECT_TRUE(p->text().contains(QStringLiteral("<FONT size=6><B>1001</B></FONT><BR><FONT size=3><B>(1001) STD</B>")));
    CompanyCount = 2;
    CompanyCodes[0] = QStringLiteral("DEM");
    p = Build(Job());
    EXPECT_TRUE(p->text().contains(QStringLiteral("<TD style=\"width:100\">DEM ACME</TD>")));
}

TEST_F(JobPageTest, JobTimesAndEtdRows)
{
    struct Case {
        QString attrs;
        QStringList present;
        QStringList absent;
    };
    const QString booked = QStringLiteral("<TR><TD style=\"text-align:right\"><B>Booked:</B></TD><TD>");
    const QString ready = QStringLiteral("<B>Ready:</B>");
    const QList<Case> cases = {
        {QStringLiteral("delaytime=\"0\" etatime=\"20200101091500\""),
         {booked, ready, QStringLiteral("<TR><TD style=\"text-align:right\"><B>ETD:</B></TD><TD>09:15 1/1</TD></TR>")},
         {}},
        {QStringLiteral("delaytime=\"90\" etatime=\"20200101091500\""),
         {QStringLiteral("<TR><TD style=\"text-align:right\"><B>ETD:<br><font color=\"maroon\"><b>delayed to</b></font></B></TD><TD>09:15 1/1<br><font color=\"maroon\"><b>10:45 1/1</b></font></TD></TR>")},
         {}},
        {QStringLiteral("delaytime=\"-90\" etatime=\"20200101091500\""),
         {QStringLiteral("<b>07:45 1/1</b>")},
         {}},
        {QStringLiteral("delaytime=\"90\""),
         {QStringLiteral("<TR><TD style=\"text-align:right\"><B>ETD:<br><font color=\"maroon\"><b>delayed 1:30</b></font></TD></TR>")},
         {}},
        {QStringLiteral("delaytime=\"-90\""),
         {QStringLiteral("<b>delayed 1:30</b>")},
         {}},
    };
    for (const Case &c : cases) {
        auto p = Build(Job(c.attrs));
        for (const QString &s : c.present)
            EXPECT_TRUE(p->text().contains(s)) << c.attrs.toStdString() << " lacks " << s.toStdString();
        for (const QString &s : c.absent)
            EXPECT_FALSE(p->text().contains(s)) << c.attrs.toStdString();
    }
    // btime = reqtime: "Booked:" without "Ready:"
    auto p = Build(QString(Job()).replace(QStringLiteral("reqtime=\"20200101080000\""),
                                          QStringLiteral("reqtime=\"20200101073000\"")));
    EXPECT_TRUE(p->text().contains(booked));
    EXPECT_FALSE(p->text().contains(ready));
}

TEST_F(JobPageTest, QuantityPricesAndFlags)
{
    TJobPageOptions o;
    o.showQty = true;
    struct Q {
        const char *basis;
        QString row;
    };
    const QList<Q> qty = {
        {"T", QStringLiteral("<TR><TD style=\"text-align:right\"><B>Qty:</B></TD><TD>3 Min</TD></TR>")},
        {"K", QStringLiteral("<TR><TD style=\"text-align:right\"><B>Qty:</B></TD><TD>3 Kms</TD></TR>")},
        {"P", QStringLiteral("<TR><TD style=\"text-align:right\"><B>Qty:</B></TD><TD>3 Pcs</TD></TR>")},
        {"W", QStringLiteral("<TR><TD style=\"text-align:right\"><B>Qty:</B></TD><TD>3 Kgs</TD></TR>")},
        {"S", QString()},
    };
    for (const Q &q : qty) {
        auto p = Build(QString(Job()).replace(QStringLiteral("basis=\"F\""), QStringLiteral("basis=\"%1\"").arg(q.basis)), o);
        if (q.row.isEmpty())
            EXPECT_FALSE(p->text().contains(QStringLiteral("<B>Qty:</B>"))) << q.basis;
        else
            EXPECT_TRUE(p->hasLine(q.row)) << q.basis;
    }
    // prices: levy joins the price unless excluded; Inc honours "just fuel"
    auto p = Build(Job(QStringLiteral("levy=\"2.00\" levygst=\"0.20\"")));
    EXPECT_TRUE(p->text().contains(QStringLiteral("<B>Price Ex:</B></TD><TD>") + MoneyText(Money::FromCents(1200)) + QStringLiteral("</TD>")));
    EXPECT_TRUE(p->text().contains(QStringLiteral("<B>Price Inc:</B></TD><TD>") + MoneyText(Money::FromCents(1320)) + QStringLiteral("</TD>")));
    PrefJDIncPriceJustFuel = true;
    p = Build(Job(QStringLiteral("levy=\"2.00\" levygst=\"0.20\"")));
    EXPECT_TRUE(p->text().contains(QStringLiteral("<B>Price Ex:</B></TD><TD>") + MoneyText(Money::FromCents(1000)) + QStringLiteral("</TD>")));
    EXPECT_TRUE(p->text().contains(QStringLiteral("<B>Price Inc:</B></TD><TD>") + MoneyText(Money::FromCents(1200)) + QStringLiteral("</TD>")));
    PrefJDIncPriceJustFuel = false;
    PrefShowCashOnly = true;
    p = Build(Job());
    EXPECT_FALSE(p->text().contains(QStringLiteral("Price Ex:")));
    p = Build(Job(QStringLiteral("cashjob=\"true\"")));
    EXPECT_TRUE(p->text().contains(QStringLiteral("Price Ex:")));
    EXPECT_TRUE(p->hasLine(QStringLiteral(
        "<TR style=\"background-color:#B6FCBE\"><TD style=\"text-align:right\"><B>Cash Job:</B></TD><TD>AT-DEL</TD></TR>")));
    PrefShowCashOnly = false;
    // paperwork required has its colour's "#"
    p = Build(Job(QStringLiteral("paperworkrequired=\"true\"")));
    EXPECT_TRUE(p->hasLine(QStringLiteral(
        "<TR><TD style=\"text-align:right\"></TD><TD style=\"background-color:#B6FCBE\">PAPERWORK MUST BE RETURNED</TD></TR>")));
}

TEST_F(JobPageTest, EveryTextIsEscaped)
{
    const QString hostile = QStringLiteral("<script>alert(1)</script>\"><img src=x onerror=alert(2)> & 'q'");
    const QString plain = QStringLiteral("aa bb cc dd ee");
    auto make = [](const QString &t) {
        QString e = t;
        e.replace(u'&', QLatin1String("&amp;")).replace(u'<', QLatin1String("&lt;")).replace(u'>', QLatin1String("&gt;"))
            .replace(u'"', QLatin1String("&quot;"));
        return QStringLiteral("<booking book=\"1\" bday=\"01012020\" cust=\"%1\" name=\"%1\" caller=\"%1\" ref1=\"%1\" ref2=\"%1\" "
                              "userno=\"%1\" custphone=\"%1\" despnote=\"%1\" optr=\"%1\" allocatedTo=\"%1\" offloadinfo=\"%1\" "
                              "trackinglabel=\"%1\" dg_code=\"%1\" dg_name=\"%1\" palletNote=\"%1\">"
                              "<puaddress suburb=\"%1\" postcode=\"%1\">%1</puaddress>"
                              "<stopaddress suburb=\"%1\" legnote=\"%1\" pod=\"%1\" signatureid=\"1\" stopno=\"1\">%1"
                              "<service servno=\"0\" code=\"%1\"/><signature id=\"5\" name=\"%1\" signedFor=\"%1\"/></stopaddress>"
                              "<goodsdetail line=\"1\" count=\"1\" description=\"%1\" dgclass=\"%1\" dgqty=\"%1\" instruction=\"%1\"/>"
                              "<note code=\"%1\" name=\"%1\" time=\"20200101080000\">%1</note></booking>")
            .arg(e);
    };
    TJobPageOptions o;
    o.notes = o.showBarcodes = o.signatures = true;
    auto bad = Build(make(hostile), o);
    auto good = Build(make(plain), o);
    EXPECT_EQ(Tags(bad->text()), Tags(good->text()));
    EXPECT_FALSE(bad->text().contains(QStringLiteral("<script")));
    EXPECT_TRUE(bad->text().contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;&quot;&gt;&lt;img")));
}

TEST_F(JobPageTest, NoteTextToHtmlTable)
{
    struct Case {
        QString text;
        QString html;
        int id;
    };
    const QList<Case> cases = {
        {QStringLiteral("a\nb"), QStringLiteral("a<BR>b"), 0},
        {QStringLiteral("<b>&"), QStringLiteral("&lt;b&gt;&amp;"), 0},
        {QStringLiteral("Left\nSignature ID: 12\n"), QStringLiteral("Left<BR>"), 12},
        {QStringLiteral("x Signature ID: 12<y"), QStringLiteral("x "), 12},
        {QStringLiteral("x Signature ID: 12"), QStringLiteral("x Signature ID: 12"), 0},
        {QStringLiteral("x Signature ID: abc\n"), QStringLiteral("x "), 0},
    };
    for (const Case &c : cases) {
        int id = -1;
        EXPECT_EQ(NoteTextToHtml(c.text, &id), c.html) << c.text.toStdString();
        EXPECT_EQ(id, c.id) << c.text.toStdString();
    }
}

TEST_F(JobPageTest, NoteFieldsAndAttachments)
{
    const QString note = QStringLiteral("Photo ID: 8101\r\nName: Docket\nFilename: d.pdf\nThumbnail ID: 8102");
    EXPECT_EQ(GetNoteField(note, QStringLiteral("Photo ID: ")), QStringLiteral("8101"));
    EXPECT_EQ(GetNoteField(note, QStringLiteral("Thumbnail ID: ")), QStringLiteral("8102"));  // last line
    EXPECT_EQ(GetNoteField(note, QStringLiteral("Missing: ")), QString());
    TAttachDetail a;
    ASSERT_TRUE(AttachmentFromNote(note, 0, &a));
    EXPECT_EQ(a.sigid, 8101);
    EXPECT_EQ(a.name, QStringLiteral("Docket"));
    EXPECT_EQ(a.filename, QStringLiteral("d.pdf"));
    EXPECT_EQ(a.thumbID, 8102);
    EXPECT_FALSE(AttachmentFromNote(QStringLiteral("Photo ID: abc"), 0, &a));
    ASSERT_TRUE(MakeAttachment(QStringLiteral("12345"), QString(), 0, QString(), QString(), QString(), &a));
    EXPECT_EQ(a.filename, QStringLiteral("Photo 345.jpg"));
    EXPECT_EQ(a.thumbID, -1);
    ASSERT_TRUE(MakeAttachment(QStringLiteral("7"), QString(), 0, QStringLiteral("f.jpg"), QString(), QString(), &a));
    EXPECT_EQ(a.name, QStringLiteral("f.jpg"));
    // thumbnails of different jobs and ids never share a name
    EXPECT_NE(ThumbnailFileName(QStringLiteral("/f"), 12, 34), ThumbnailFileName(QStringLiteral("/f"), 123, 4));
}

TEST_F(JobPageTest, ImagesCountShowOnceAndFaces)
{
    const QString inner = QStringLiteral(
        "<stopaddress suburb=\"A\" stopno=\"2\" signatureid=\"0\" photoid=\"0\"><photo id=\"9\"/></stopaddress>"
        "<stopaddress suburb=\"B\" stopno=\"3\" photoid=\"8\" starrating=\"3\">"
        "<photo id=\"8\" name=\"P\" stamp=\"20200101080000\" photofilename=\"p8.jpg\"/>"
        "<checklist kind=\"arrivestop\"><item question=\"Q\" answer=\"p8\"/></checklist></stopaddress>");
    // Signatures off: only the stop with an image id counts.
    auto p = Build(Job(QString(), inner));
    EXPECT_EQ(p->page.imageCount, 1);
    EXPECT_TRUE(p->page.photofiles.isEmpty());
    // Signatures on, check lists on: the photo shows once, in the check list.
    TJobPageOptions o;
    o.signatures = o.showChecklists = true;
    p = Build(Job(QString(), inner), o);
    EXPECT_EQ(p->page.photofiles, QStringList{QStringLiteral("8")});
    EXPECT_EQ(p->text().count(QStringLiteral("spyphoto8.jpg")), 1);
    EXPECT_TRUE(p->text().contains(QStringLiteral("<TR><TD align=\"left\">Q</TD><TD align=\"left\"><IMG src=\"file:///")));
    ASSERT_EQ(p->page.attachments.size(), 1);
    EXPECT_EQ(p->page.attachments[0].filename, QStringLiteral("Photo 8.jpg"));
    // Rating 3: faces 4 (lit) at position 3, plain ones elsewhere; files made.
    EXPECT_TRUE(p->text().contains(QStringLiteral("smile4.bmp")));
    EXPECT_TRUE(p->text().contains(QStringLiteral("smile1.bmp")));
    EXPECT_TRUE(QFileInfo::exists(Folder().path() + QStringLiteral("/smile4.bmp")));
    // Only bad ratings: 5 hidden, 4 shown.
    o = TJobPageOptions();
    o.badRatings = true;
    p = Build(Job(QStringLiteral("starrating=\"5\"")), o);
    EXPECT_FALSE(p->text().contains(QStringLiteral("smile")));
    p = Build(Job(QStringLiteral("starrating=\"4\"")), o);
    EXPECT_TRUE(p->text().contains(QStringLiteral("smile6.bmp")));
    // Inline images: GIF and JPEG data; text outside base64 drops the row.
    o = TJobPageOptions();
    o.signatures = true;
    p = Build(Job(QString(), QStringLiteral("<stopaddress suburb=\"C\" signatureid=\"3\">"
                                            "<signature id=\"3\" inline=\"true\">R0lGOD==</signature>"
                                            "<photo id=\"4\" inline=\"true\">not base64!</photo></stopaddress>")), o);
    EXPECT_TRUE(p->text().contains(QStringLiteral("<IMG src=\"data:image/gif;base64,R0lGOD==\"/>")));
    EXPECT_FALSE(p->text().contains(QStringLiteral("not base64")));
}

TEST_F(JobPageTest, NotesDimensionsSpanAndDarkTheme)
{
    const QString inner = QStringLiteral(
        "<stopaddress suburb=\"S2\" stopno=\"2\"/><stopaddress suburb=\"S3\" stopno=\"3\"/><stopaddress suburb=\"S4\" stopno=\"4\"/>"
        "<goodsdetail line=\"1\" count=\"4\" x=\"120\" y=\"80.4\" z=\"60\" description=\"Box\"/>"
        "<note code=\"GEN\" name=\"a\" time=\"20200101080000\">one</note>"
        "<note code=\"\" name=\"b\" time=\"20200101080000\">two</note>"
        "<note code=\"PDF\" name=\"c\" time=\"20200101080000\">Photo ID: 55\nFilename: x.pdf</note>"
        "<note code=\"DIM\" name=\"d\" time=\"20200101080000\">Items: 4</note>");
    TJobPageOptions o;
    o.notes = true;
    auto p = Build(Job(QString(), inner), o);
    EXPECT_EQ(p->page.deliveryCount, 4);
    EXPECT_TRUE(p->hasLine(QStringLiteral("<tr><td COLSPAN=3>")));
    EXPECT_TRUE(p->hasLine(QStringLiteral("<tr><td/><td COLSPAN=3>")));
    EXPECT_FALSE(p->text().contains(QStringLiteral("DG CLASS")));
    // Sizes are centimetres, shown whole.
    EXPECT_TRUE(p->hasLine(QStringLiteral("<TD>120 x 80 x 60</TD>")));
    // stripes: background first, then light grey
    const int one = p->text().indexOf(QStringLiteral(">one<"));
    const int two = p->text().indexOf(QStringLiteral(">two<"));
    ASSERT_GT(two, one);
    EXPECT_TRUE(p->text().mid(one, two - one).contains(QStringLiteral("#EEEEEE")));
    EXPECT_FALSE(p->text().contains(QStringLiteral(">Photo ID")));
    ASSERT_EQ(p->page.attachments.size(), 1);
    EXPECT_EQ(p->page.attachments[0].filename, QStringLiteral("x.pdf"));
    EXPECT_FALSE(p->text().contains(QStringLiteral("Items: 4")));
    // a DG class on one line adds both columns
    p = Build(Job(QString(), QStringLiteral("<goodsdetail line=\"1\" count=\"1\" dgclass=\"3\" dgqty=\"5L\"/>"
                                            "<goodsdetail line=\"2\" count=\"1\"/>")), o);
    EXPECT_EQ(p->text().count(QStringLiteral("<font color=\"#990000\">")), 4);
    EXPECT_TRUE(p->hasLine(QStringLiteral("<tr><td COLSPAN=2>")));
    // dark theme
    CurrentTheme = 0;
    p = Build(Job(QString(), inner), o);
    EXPECT_FALSE(p->text().contains(QStringLiteral("#EEEEEE"), Qt::CaseInsensitive));
    EXPECT_TRUE(p->text().contains(QStringLiteral("#36414A")));
    // Dark reds on the dark ground or a slate band read in a lighter red.
    p = Build(Job(QString(), QStringLiteral("<goodsdetail line=\"1\" count=\"1\" dgclass=\"3\" dgqty=\"5L\"/>")), o);
    EXPECT_FALSE(p->text().contains(QStringLiteral("#990000"), Qt::CaseInsensitive));
    EXPECT_GE(p->text().count(QStringLiteral("<font color=\"#FF9999\">")), 2);
    // The suburb bands of marked legs stay pale: their text is black, not the theme's white.
    PrefMarkLegPickups = true;
    p = Build(Job(QString(), inner), o);
    EXPECT_TRUE(p->text().contains(QStringLiteral("background-color:#CCE0CC;color:black")));
    EXPECT_TRUE(p->text().contains(QStringLiteral("background-color:#E6CCCC;color:black")));
    PrefMarkLegPickups = false;
}

// A note's text stands right of its time and code, off the side of a narrow
// frame: its cell's tool tip holds it whole, its lines kept.
TEST_F(JobPageTest, ANotesTextCellHoldsItWholeInItsToolTip)
{
    TJobPageOptions o;
    o.notes = true;
    auto p = Build(Job(QString(), QStringLiteral("<note code=\"GEN\" name=\"a\" time=\"20200101080000\">"
                                                 "Gate code 4411\nRing &quot;Tom&quot; first</note>")),
                   o);
    EXPECT_TRUE(p->text().contains(
        QStringLiteral("<TD title=\"Gate code 4411&#10;Ring &quot;Tom&quot; first\" style=")))
        << p->text().toStdString();
    EXPECT_TRUE(p->text().contains(QStringLiteral(">Gate code 4411<BR>Ring &quot;Tom&quot; first</TD></TR>")));
}

// A note whose code has a highlight colour is written in an ink that reads
// on it, in both themes: white on a blue note, black on a pale one.
TEST_F(JobPageTest, HighlightedNotesInAnInkThatReads)
{
    const THighlightList saved = PrefHighlightNotes;
    const int theme = CurrentTheme;
    auto highlight = [](const char *code, TColor colour) {
        auto h = std::make_shared<THighlightService>();
        h->code = QLatin1String(code);
        h->color = colour;
        return h;
    };
    PrefHighlightNotes = {highlight("GEN", 0xFF0000), highlight("CUS", 0xE0FFFF)};   // blue, pale yellow ($BBGGRR)
    const QString inner = QStringLiteral(
        "<note code=\"GEN\" name=\"a\" time=\"20200101080000\">Call Tom first</note>"
        "<note code=\"CUS\" name=\"b\" time=\"20200101080000\">Concierge</note>");
    TJobPageOptions o;
    o.notes = true;
    for (int t : {1, 0}) {
        SCOPED_TRACE(t);
        CurrentTheme = t;
        auto p = Build(Job(QString(), inner), o);
        EXPECT_TRUE(p->text().contains(QStringLiteral("background-color:#0000FF;color:rgb(255,255,255)")));
        EXPECT_TRUE(p->text().contains(QStringLiteral("background-color:#FFFFE0;color:rgb(0,0,0)")));
    }
    CurrentTheme = theme;
    PrefHighlightNotes = saved;
}

TEST_F(JobPageTest, StopColumns)
{
    const QString inner = QStringLiteral(
        "<stopaddress suburb=\"Richmond\" postcode=\"\" stopno=\"2\" reqatl=\"true\" legnote=\"Dock\">"
        "<service servno=\"0\" code=\"EXP\"/><stopaddinfo key=\"closingtime\" kind=\"time\" value=\"1730\"/>"
        "<stoptime type=\"arrivestop\" time=\"20200101080000\"/><stoptime type=\"arrivestop\" time=\"20200101081000\"/>"
        "<stoptime type=\"leavestop\" time=\"20200101082500\"/></stopaddress>");
    auto p = Build(Job(QStringLiteral("btype=\"R\""), inner));
    EXPECT_TRUE(p->text().contains(QStringLiteral(
        "<span style=\"font-size:160%; font-weight:bold\"><font color=\"#990000\">(EXP)</font> Richmond</span><br></TD></TR>")));
    EXPECT_TRUE(p->text().contains(QStringLiteral("font-weight:bold\">Carlton 3053</span>")));
    EXPECT_TRUE(p->hasLine(QStringLiteral(
        "<TR><TD colspan=\"2\" style=\"vertical-align:center;background-color:#B6FCBE\"><B>AUTHORITY TO LEAVE GIVEN</B></TD></TR>")));
    EXPECT_TRUE(p->hasLine(QStringLiteral("<TR><TD>Dock</TD></TR>")));
    EXPECT_TRUE(p->hasLine(QStringLiteral("<TR><TD><B>Closing Time: </B>5:30 pm</TR></TD>")));
    EXPECT_TRUE(p->text().contains(QStringLiteral("<B>Arrived: </B>08:10 1/1   <B>Departed: </B>08:25 1/1   (15 mins)")));
    EXPECT_TRUE(p->text().contains(QStringLiteral("RETURN TO PICKUP ADDRESS")));
    EXPECT_EQ(MinutesText(0, 1.0 / 1440), QStringLiteral("(1 min)"));
    EXPECT_EQ(MinutesText(0, 0), QString());
}

TEST(ButtonBarTest, ButtonsThatDoNotFitGoIntoTheMenuNeverUnderEachOther)
{
    QWidget host;
    auto *bar = new TButtonBar(&host);
    std::vector<QToolButton *> buttons;
    int clicked = -1;
    for (int i = 0; i < 10; ++i) {
        auto *b = new QToolButton;
        b->setText(QStringLiteral("View Other Jobs %1").arg(i));
        b->setToolTip(b->text());
        QObject::connect(b, &QToolButton::clicked, [&clicked, i] { clicked = i; });
        bar->addButton(b);
        buttons.push_back(b);
    }
    host.show();
    auto inBar = [&] {
        std::vector<QToolButton *> shown;
        for (QToolButton *b : buttons)
            if (!b->isHidden() && bar->rect().contains(b->geometry()))
                shown.push_back(b);
        return shown;
    };
    for (int width : {330, 700, 5000}) {
        bar->setGeometry(0, 0, width, 26);
        QCoreApplication::processEvents();
        const auto shown = inBar();
        const auto more = bar->Overflowing();
        EXPECT_EQ(shown.size() + more.size(), buttons.size()) << width;
        for (size_t a = 0; a < shown.size(); ++a) {
            EXPECT_FALSE(shown[a]->geometry().intersects(bar->OverflowButton()->geometry())
                         && bar->OverflowButton()->isVisible())
                << width;
            for (size_t b = a + 1; b < shown.size(); ++b)
                EXPECT_FALSE(shown[a]->geometry().intersects(shown[b]->geometry())) << width;
        }
        EXPECT_EQ(bar->OverflowButton()->isVisible(), !more.empty()) << width;
    }
    // Narrow: the menu holds the rest and its items press the buttons.
    bar->setGeometry(0, 0, 330, 26);
    QCoreApplication::processEvents();
    const auto more = bar->Overflowing();
    ASSERT_FALSE(more.empty());
    QMenu *menu = bar->OverflowButton()->menu();
    emit menu->aboutToShow();
    ASSERT_EQ(menu->actions().size(), qsizetype(more.size()));
    menu->actions().back()->trigger();
    EXPECT_EQ(clicked, 9);
    // A button its owner hides is in neither place.
    buttons[9]->hide();
    QCoreApplication::processEvents();
    for (QToolButton *b : bar->Overflowing())
        EXPECT_NE(b, buttons[9]);
}

// A job page shown in a browser is drawn in the theme in force: the theme's
// list ground and text, tables included, links in a blue that reads on the
// ground. Classic keeps the browser's own white, black and link blue. The
// page's own text is left as it was, escapes included.
TEST_F(JobPageTest, ShownPagesTakeTheThemeInForce)
{
    const int theme = CurrentTheme;
    const QString page = QStringLiteral("<HTML><STYLE><!--BODY { font-size: 9; }//--></STYLE><BODY>"
                                        "<TABLE><TR><TD>&lt;HTML&gt;&lt;script&gt;x()&lt;/script&gt;</TD></TR>"
                                        "</TABLE></BODY></HTML>");
    struct Case {
        int theme;
        const char *ground, *text, *link;
    } cases[] = {
        {1, "rgb(255,255,255)", "rgb(0,0,0)", "rgb(0,0,238)"},   // Classic: as the browser draws a page
        {0, "rgb(45,47,50)", "rgb(255,255,255)", nullptr},        // Dark Mode: the list colours 77 and 78
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.theme);
        CurrentTheme = c.theme;
        const QString style = JobPageThemeStyle();
        EXPECT_TRUE(style.contains(QStringLiteral("BODY { background-color:%1; color:%2; }")
                                       .arg(QLatin1String(c.ground), QLatin1String(c.text))))
            << style.toStdString();
        EXPECT_TRUE(style.contains(QStringLiteral("TABLE { color:inherit; }")));
        const QRegularExpressionMatch link =
            QRegularExpression(QStringLiteral("A:link,A:visited \\{ color:rgb\\((\\d+),(\\d+),(\\d+)\\); \\}")).match(style);
        ASSERT_TRUE(link.hasMatch()) << style.toStdString();
        const QColor ink(link.captured(1).toInt(), link.captured(2).toInt(), link.captured(3).toInt());
        if (c.link)
            EXPECT_EQ(QStringLiteral("rgb(%1,%2,%3)").arg(ink.red()).arg(ink.green()).arg(ink.blue()),
                      QLatin1String(c.link));
        else  // a blue, light enough to read on the dark ground
            EXPECT_TRUE(ink.blue() > ink.red() && ink.lightness() > 128) << ink.name().toStdString();
        // First in the page, after its opening tag: the page's own styles stand over it.
        const QString themed = ThemedJobPage(page);
        EXPECT_TRUE(themed.startsWith(QStringLiteral("<HTML>") + style)) << themed.toStdString();
        EXPECT_EQ(QString(themed).remove(style), page);
        // A tag in another letter case, or none.
        EXPECT_TRUE(ThemedJobPage(QStringLiteral("<html lang=\"en\"><body>x</body></html>"))
                        .startsWith(QStringLiteral("<html lang=\"en\">") + style));
        EXPECT_EQ(ThemedJobPage(QStringLiteral("<B>x</B>")), style + QStringLiteral("<B>x</B>"));
    }
    CurrentTheme = theme;
}

// The text a browser shows, its first line.
static QString ShownText(QWebEngineView *view)
{
    QString text = QStringLiteral("(no answer)");
    bool answered = false;
    view->page()->toPlainText([&](const QString &t) {
        text = t;
        answered = true;
    });
    (void)WaitFor([&] { return answered; });
    return text.split(QLatin1Char('\n')).first();
}

static bool PageRead(TJobPageView *view)
{
    return WaitFor([&] { return !view->property(JobPageOnItsWayProperty).toBool(); }, 20000);
}

// Each job page view takes its own turn between its two page addresses:
// with two views open, a view never gets the address of its own last page
// (whose load's end would read as the new page's). Pages are given to the
// browser as text; one too long for that is written to its file and loaded
// from there.
TEST(JobPageFiles, EachViewTakesItsOwnTurnAndALongPageGoesByItsFile)
{
    QTemporaryDir first, second;
    ASSERT_TRUE(first.isValid() && second.isValid());
    QWidget window;
    auto *a = NewJobPageView(&window);
    auto *b = NewJobPageView(&window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(a);
    layout->addWidget(b);
    window.resize(400, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QString html = QStringLiteral("<HTML><BODY>job</BODY></HTML>");
    ShowJobPage(a, html, [&] { return first.path(); });
    ShowJobPage(b, html, [&] { return second.path(); });
    ShowJobPage(a, html, [&] { return first.path(); });
    ASSERT_TRUE(PageRead(a) && PageRead(b));
    EXPECT_EQ(a->url(), QUrl::fromLocalFile(first.path() + QStringLiteral("/page2.html")))
        << "the first view's second page has an address of its own";
    EXPECT_EQ(b->url(), QUrl::fromLocalFile(second.path() + QStringLiteral("/page.html")));
    EXPECT_EQ(ShownText(a), QStringLiteral("job"));
    EXPECT_TRUE(QDir(first.path()).isEmpty()) << "pages given as text";

    // Written as three characters each, 700 KB of "=" is past what the
    // browser takes as text.
    const QString longPage = QStringLiteral("<HTML><BODY>a long job<!--%1--></BODY></HTML>").arg(QString(700 * 1024, QLatin1Char('=')));
    ShowJobPage(b, longPage, [&] { return second.path(); });
    ASSERT_TRUE(PageRead(b));
    EXPECT_EQ(b->url(), QUrl::fromLocalFile(second.path() + QStringLiteral("/page2.html")));
    EXPECT_TRUE(QFileInfo::exists(second.path() + QStringLiteral("/page2.html")));
    EXPECT_EQ(ShownText(b), QStringLiteral("a long job"));
}

// A page asked for while the one before is loading, or a moment after it
// ended, is the page shown, and the view tells when it has been read by the
// mark at its end: a page loaded from a file was now and then dropped, the
// one before left shown, and the browser gives now and then no word of a
// load, neither its start nor its end. Each second page (or a blank one) is
// asked from at once to a while after the first.
TEST(JobPageView, ShowsEachPageAskedAndTellsItRead)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QWidget window;
    auto *view = NewJobPageView(&window);
    (new QVBoxLayout(&window))->addWidget(view);
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QString lines = QStringLiteral("<P>a line of the job's page</P>").repeated(200);
    const auto page = [&](int n) { return QStringLiteral("<HTML><BODY>job %1%2</BODY></HTML>").arg(n).arg(lines); };
    int n = 0;
    for (int gapMs : {0, 5, 10, 20, 30, 40, 60, 80, 100, 120}) {
        SCOPED_TRACE(gapMs);
        ShowJobPage(view, page(++n), [&] { return folder.path(); });
        QTest::qWait(gapMs);
        const bool blank = n % 5 == 0;
        ShowJobPage(view, blank ? QString() : page(++n), [&] { return folder.path(); });
        ASSERT_TRUE(PageRead(view));
        EXPECT_EQ(ShownText(view), blank ? QString() : QStringLiteral("job %1").arg(n));
    }
}

// The readability check reads a job page a theme switch draws again once the
// browser shows it, not the old page still drawn on the new ground: here the
// new page keeps the old page's white over most of it for a moment after it
// has loaded, as a busy browser shows the old page a little longer.
TEST(JobPageTheme, TheCheckReadsThePageTheSwitchDraws)
{
    const int theme = CurrentTheme;
    CurrentTheme = 1;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QWidget window;
    auto *view = NewJobPageView(&window);
    (new QVBoxLayout(&window))->addWidget(view);
    const QString html = QStringLiteral(
        "<HTML><STYLE>@keyframes shown { to { opacity: 0; } }</STYLE><BODY>job 1015"
        "<DIV style=\"position:fixed; left:0; top:0; width:94%; height:94%; background:#ffffff; "
        "animation: shown 0.01s linear 0.6s forwards\"></DIV></BODY></HTML>");
    const auto show = [&] { ShowJobPage(view, html, [&] { return folder.path(); }); };
    view->SetThemeRedraw(show);
    window.resize(500, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->property(JobPageOnItsWayProperty).toBool(); }, 20000));
    UseThemeEverywhere(0);
    const QStringList found = ReadabilityFindings(&window);
    EXPECT_TRUE(found.filter(QStringLiteral("light ground")).isEmpty()) << found.join('\n').toStdString();
    UseThemeEverywhere(theme);
}

// A window in the classic theme showing one browser with `html` loaded: the
// readability check's findings in both themes, the page read within
// `drawnLimitMs` (negative: the check's own limit).
static QStringList PageFindings(const QString &html, int drawnLimitMs = -1)
{
    const int theme = CurrentTheme;
    CurrentTheme = 1;
    QWidget window;
    auto *view = new QWebEngineView(&window);
    (new QVBoxLayout(&window))->addWidget(view);
    window.resize(500, 400);
    window.show();
    QStringList found;
    const bool exposed = QTest::qWaitForWindowExposed(&window);
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    view->setHtml(html);
    if (!exposed || !QTest::qWaitFor([&] { return !loaded.isEmpty(); }, 20000)) {
        found << QStringLiteral("the page did not load");
    } else {
        const int limit = drawnLimitMs >= 0 ? SetPageDrawnLimit(drawnLimitMs) : -1;
        found = ReadabilityFindingsInBothThemes(&window);
        if (limit >= 0)
            SetPageDrawnLimit(limit);
    }
    CurrentTheme = theme;
    return found;
}

// A page white until its own drawing covers it, `delay` after its load.
static QString PageDrawnAfter(const char *delay)
{
    return QStringLiteral("<HTML><STYLE>@keyframes drawn { to { opacity: 1; } }</STYLE><BODY style=\"background:#ffffff\">"
                          "<DIV style=\"position:fixed; left:0; top:0; width:100%; height:100%; background:#30343a; "
                          "opacity:0; animation: drawn 0.01s linear %1 forwards\">map</DIV></BODY></HTML>")
        .arg(QLatin1String(delay));
}

// A page the switch does not load again (a map) is read once the browser has
// drawn it, not while it shows a blank frame after its load: here the page
// stays blank white for a moment before its own drawing covers it; and a
// page drawn seconds after its load, as a busy machine draws a map's land:
// the check waits for the browser to show it drawn, however long that takes
// (within a safety limit no working machine reaches), not a guessed time.
TEST(JobPageTheme, TheCheckReadsAPageOnceDrawn)
{
    for (const char *delay : {"0.6s", "7s"}) {
        const QStringList found = PageFindings(PageDrawnAfter(delay));
        EXPECT_TRUE(found.filter(QStringLiteral("light ground")).isEmpty()) << delay << "\n"
                                                                             << found.join('\n').toStdString();
        EXPECT_FALSE(found.contains(QStringLiteral("the page did not load"))) << delay;
    }
}

// A page that stays white in the dark theme is reported, however long the
// check would wait for it to be drawn otherwise (here a short limit: the page
// shows white before the check and stays so).
TEST(JobPageTheme, AWhitePageInTheDarkThemeIsReported)
{
    const QStringList found =
        PageFindings(QStringLiteral("<HTML><BODY style=\"background:#ffffff; color:#000000\">map</BODY></HTML>"), 300);
    EXPECT_EQ(found.filter(QStringLiteral("[dark]")).filter(QStringLiteral("page is painted on #ffffff")).size(), 1)
        << found.join('\n').toStdString();
}
