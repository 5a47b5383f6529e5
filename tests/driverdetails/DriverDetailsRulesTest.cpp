// The driver details window's rules without a window: panel texts, the
// completed-work row, docket records as rows, the work order, the message
// history's columns and markers, the paperwork question and the remote test.
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "model/TListJob.h"
#include "model/TdriverDetails.h"
#include "screens/common/DocketSearch.h"
#include "screens/driverdetails/DriverDetailsRules.h"

#include <QDate>
#include <QDateTime>

#include <gtest/gtest.h>

namespace {

// Sets the regional date setting for one block and puts the old value back on leaving it, so a
// case cannot affect the next one.
struct UsaScope {
    // The old value is saved in the initialiser, which runs before the body overwrites the
    // setting.
    explicit UsaScope(bool on) : was(UsaSettings) { UsaSettings = on; }
    ~UsaScope() { UsaSettings = was; }
    bool was;
};

// Hour and minute default to 0, so a call with only a date gives midnight.
TDateTime At(int y, int m, int d, int h = 0, int n = 0)
{
    return FromQDateTime(QDateTime(QDate(y, m, d), QTime(h, n)));
}

} // namespace

TEST(DriverPanelText, ValuesFollowTheRecord)
{
    struct Case {
        const char *despno, *company;
        int number, gvm, tare;
        double volume, trayW, trayL, trayH;
        int regoExp;
        bool usa;
        bool showDespatch;
        const char *despatch, *gvmTare, *payload, *volumeText, *tray, *rego;
    };
    // The despatch number is shown unless it is just the driver number without a company: "12" for
    // driver 12 is hidden, "12" with company "A" is shown, and "007" for driver 7 is shown because
    // the texts differ. The payload needs both weights, 3500 - 1500 = 2000, while the weight pair
    // stays visible if either one is set. A date such as 1250407 is a century digit, then year,
    // month and day: 7 April 2025. The double nearest to 5.55 lies just below it, hence "5.5".
    const Case cases[] = {
        {"12", "", 12, 0, 0, 0, 0, 0, 0, 0, false, false, "12 ", "", "", "", "0W x 0L x 0H (m)", ""},
        {"12", "A", 12, 3500, 0, 5.55, 1.8, 3, 1.1, 1250407, false, true, "12 A", "3500 / 0", "", "5.5",
         "1.8W x 3L x 1.1H (m)", "7/4/2025"},
        {"007", "", 7, 3500, 1500, 0, 2.4, 13.6, 0.25, 1250407, true, true, "007 ", "3500 / 1500", "2000 kgs", "",
         "2.4W x 13.6L x 0.25H (m)", "4/7/2025"},
        {"k9", "", 9, 0, 100, 1, 0, 0, 0, 0, false, true, "k9 ", "0 / 100", "", "1.0", "0W x 0L x 0H (m)", ""},
    };
    for (const Case &c : cases) {
        UsaScope usa(c.usa);
        TdriverDetails d;
        d.despno = QString::fromLatin1(c.despno);
        d.drcompany = QString::fromLatin1(c.company);
        d.drNumber = c.number;
        d.gvm = c.gvm;
        d.tare = c.tare;
        d.volume = c.volume;
        d.drTrayW = c.trayW;
        d.drTrayL = c.trayL;
        d.drTrayH = c.trayH;
        d.drregoExp = c.regoExp;
        const TDriverPanelText t = DriverPanelText(d);
        SCOPED_TRACE(c.despno);
        EXPECT_EQ(t.showDespatchNumber, c.showDespatch);
        EXPECT_EQ(t.despatchNumber, QString::fromLatin1(c.despatch));
        EXPECT_EQ(t.gvmTare, QString::fromLatin1(c.gvmTare));
        EXPECT_EQ(t.payload, QString::fromLatin1(c.payload));
        EXPECT_EQ(t.volume, QString::fromLatin1(c.volumeText));
        EXPECT_EQ(t.traySize, QString::fromLatin1(c.tray));
        EXPECT_EQ(t.regoExpiry, QString::fromLatin1(c.rego));
    }
}

TEST(CompletedRow, TextsAndColours)
{
    // These preferences are globals shared by all tests in the program, so the old values are kept
    // here and restored further down.
    const bool ownNo = PrefShowOwnNo;
    const TColor dgColour = PrefDangerousGoodsColour;
    PrefDangerousGoodsColour = 0x00FFFF;
    TListJob j;
    j.book = 4711;
    j.userno = QStringLiteral("");
    j.rate = QStringLiteral("ST");
    // In the rate text the flags count only in upper case, and F goes before R: "RF" gives "f",
    // "R" gives "ret", and "fr" adds nothing.
    j.bflags = QStringLiteral("RF");
    j.qty = 90;
    // With basis T the quantity is shown as hours and minutes, so 90 becomes 1:30; with basis D
    // the same 90 stays a plain number. A quantity of 0 leaves the cell empty.
    j.basis = QStringLiteral("T");
    EXPECT_EQ(CompletedCellText(j, ccRate), QStringLiteral("ST f"));
    EXPECT_EQ(CompletedCellText(j, ccQty), QStringLiteral("1:30"));
    j.bflags = QStringLiteral("R");
    EXPECT_EQ(CompletedCellText(j, ccRate), QStringLiteral("ST ret"));
    j.bflags = QStringLiteral("fr");
    EXPECT_EQ(CompletedCellText(j, ccRate), QStringLiteral("ST"));
    j.basis = QStringLiteral("D");
    EXPECT_EQ(CompletedCellText(j, ccQty), QStringLiteral("90"));
    j.qty = 0;
    EXPECT_EQ(CompletedCellText(j, ccQty), QString());
    EXPECT_EQ(CompletedCellText(j, ccJobNo), QStringLiteral("4711"));
    // With the own-number preference on, an empty userno gives an empty cell; the booking number
    // does not step in.
    PrefShowOwnNo = true;
    EXPECT_EQ(CompletedCellText(j, ccJobNo), QString());
    PrefShowOwnNo = ownNo;

    // The first rule that applies gives the colour.
    struct Case {
        bool invoiced, paid;
        const char *flags, *dg;
        TColor expected;
    };
    // Invoiced or paid wins over everything, then futile, then dangerous goods. The futile colour
    // needs a lower-case "f": with "F" the row falls through to the dangerous goods colour.
    const Case cases[] = {
        {true, false, "f", "3", InvoicedRowColour},
        {false, true, "", "", InvoicedRowColour},
        {false, false, "f", "3", FutileRowColour},
        {false, false, "F", "3", 0x00FFFF},
        {false, false, "", "", clNone},
    };
    for (const Case &c : cases) {
        j.invoiced = c.invoiced;
        j.paid = c.paid;
        j.bflags = QString::fromLatin1(c.flags);
        j.dg = QString::fromLatin1(c.dg);
        EXPECT_EQ(CompletedRowColour(j), c.expected) << c.flags << c.dg;
    }
    PrefDangerousGoodsColour = clNone;
    j.invoiced = j.paid = false;
    j.bflags = QString();
    EXPECT_EQ(CompletedRowColour(j), clNone);
    PrefDangerousGoodsColour = dgColour;
}

TEST(CompletedRow, RemoteJobsAndTheDateRule)
{
    const bool noModify = PrefNoModifyRemoteJobs, todays = PrefShowTodaysDockets;
    TListJob j;
    struct Case {
        bool setting;
        const char *id;
        bool remote;
    };
    // An ID counts as remote only if it is neither empty nor "0", and only while the preference is
    // on.
    for (const Case &c : {Case{true, "R123", true}, Case{true, "0", false}, Case{true, "", false},
                          Case{false, "R123", false}}) {
        PrefNoModifyRemoteJobs = c.setting;
        j.remoteId = QString::fromLatin1(c.id);
        EXPECT_EQ(IsRemoteJob(j), c.remote) << c.id;
    }
    const TDateTime today = At(2026, 12, 12);
    PrefShowTodaysDockets = false;
    // The comparison is by day, not by moment: noon today and tomorrow belong to the live list,
    // noon yesterday does not. With the today's dockets preference on, even today is refused.
    EXPECT_TRUE(LiveListApplies(today + 0.5, today));
    EXPECT_TRUE(LiveListApplies(today + 1, today));
    EXPECT_FALSE(LiveListApplies(today - 0.5, today));
    PrefShowTodaysDockets = true;
    EXPECT_FALSE(LiveListApplies(today, today));
    PrefNoModifyRemoteJobs = noModify;
    PrefShowTodaysDockets = todays;
}

TEST(DocketRecord, BecomesACompletedRow)
{
    const bool pod = PrefUsePODTimeInPlaceOfCompleteTime;
    pugi::xml_document doc;
    pugi::xml_node r = doc.append_child("record");
    r.append_attribute("d_doc") = "81234";
    r.append_attribute("d_docday") = "1261211";
    r.append_attribute("d_driv") = "7";
    // Docket times are written as day, month, year, hour and minute without separators:
    // 111220261430 is 11 December 2026, 14:30.
    r.append_attribute("d_t_del") = "111220261430";
    r.append_attribute("d_t_pod") = "010119701200";
    r.append_attribute("d_custname") = "  Acme Engineering  ";
    r.append_attribute("d_apflg") = "Y";
    // Amounts arrive in cents, so 1234 is 12.34. The charge has no attribute in this record and
    // therefore reads as 0.
    r.append_attribute("d_pay") = "1234";
    PrefUsePODTimeInPlaceOfCompleteTime = true;
    std::unique_ptr<TListJob> j = ListJobFromDocket(r);
    ASSERT_TRUE(j);
    EXPECT_EQ(j->book, 81234);
    EXPECT_EQ(j->bday, 1261211);
    EXPECT_EQ(j->drno, 7);
    EXPECT_EQ(j->time_c, At(2026, 12, 11, 14, 30));  // a POD in 1970 is no POD
    EXPECT_EQ(QString(j->CustName), QStringLiteral("Acme Engineering"));
    EXPECT_TRUE(j->invoiced);
    EXPECT_FALSE(j->paid);
    EXPECT_EQ(j->pay, Money::FromCents(1234));
    EXPECT_EQ(j->chg, Money::FromCents(0));
    // The existing attribute is changed in place. Appending a second one of the same name would
    // have no effect, because pugixml's lookup returns the first match. A POD time in 1971 is
    // accepted and replaces the delivery time.
    r.attribute("d_t_pod") = "010119711200";
    EXPECT_EQ(ListJobFromDocket(r)->time_c, At(1971, 1, 1, 12, 0));
    PrefUsePODTimeInPlaceOfCompleteTime = false;
    EXPECT_EQ(ListJobFromDocket(r)->time_c, At(2026, 12, 11, 14, 30));
    // A record with d_blink set to "1" gives no row but a null pointer, so callers must check the
    // result; "0" behaves like a missing attribute.
    r.append_attribute("d_blink") = "1";
    EXPECT_FALSE(ListJobFromDocket(r));
    r.attribute("d_blink") = "0";
    EXPECT_TRUE(ListJobFromDocket(r));
    PrefUsePODTimeInPlaceOfCompleteTime = pod;
}

TEST(WorkOrder, OnlyTodaysStepsOfTheDriver)
{
    const TDateTime now = At(2026, 12, 12, 15, 0);
    // Builds a job with the given number of stops. The first two are reached today at 9:00 and
    // 10:00, and a third stays at 0, meaning not reached.
    auto job = [](int book, int drno, TDateTime p, TDateTime c, int stops) {
        auto j = std::make_unique<TListJob>();
        j->book = book;
        j->bday = 1261212;
        j->drno = drno;
        j->time_p = p;
        j->time_c = c;
        j->fromsub = QStringLiteral("RICHMOND");
        j->tosub = QStringLiteral("CARLTON");
        for (int i = 0; i < stops; ++i) {
            auto s = std::make_unique<TListJobStop>();
            s->sub = QStringLiteral("STOP%1").arg(i + 1);
            s->time_p = i < 2 ? At(2026, 12, 12, 9 + i, 0) : 0;
            j->stops.push_back(std::move(s));
        }
        return j;
    };
    // completed: picked up yesterday, delivered today; a three-stop job with two stops reached
    auto a = job(1, 7, At(2026, 12, 11, 16, 0), At(2026, 12, 12, 8, 0), 2);
    auto b = job(2, 7, 0, 0, 3);
    // All its times are today, so only the driver number keeps this job out.
    auto other = job(3, 8, At(2026, 12, 12, 8, 0), At(2026, 12, 12, 9, 0), 2);
    // active: one picked up today, one not yet
    auto c = job(4, 7, At(2026, 12, 12, 11, 0), 0, 2);
    auto d = job(5, 7, 0, 0, 2);
    // The lists take plain pointers; the unique_ptrs above stay the owners and must outlive the
    // call. The four expected lines are at 8:00, 9:00, 10:00 and 11:00.
    const auto lines = WorkOrderLines({a.get(), b.get(), other.get()}, {c.get(), d.get()}, 7, now);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].description, QStringLiteral("Delivered Job 1"));
    EXPECT_EQ(lines[0].suburb, QStringLiteral("CARLTON"));
    EXPECT_EQ(lines[1].description, QStringLiteral("Stop 1 Job 2"));
    EXPECT_EQ(lines[2].description, QStringLiteral("Stop 2 Job 2"));
    EXPECT_EQ(lines[2].suburb, QStringLiteral("STOP2"));
    EXPECT_EQ(lines[3].description, QStringLiteral("Pickup Job 4"));
    const bool ownNo = PrefShowOwnNo;
    PrefShowOwnNo = true;
    c->userno = QStringLiteral("PO-77");
    EXPECT_EQ(WorkOrderLines({}, {c.get()}, 7, now).at(0).description, QStringLiteral("Pickup Job PO-77"));
    PrefShowOwnNo = ownNo;
}

TEST(MessageHistory, ColumnsAndMarkers)
{
    // The second argument tells whether the message came from the driver, and a job number other
    // than 0 turns a message into a query or a sent job.
    EXPECT_EQ(MessageDetails(100, 1), QStringLiteral("Dr Query"));
    EXPECT_EQ(MessageDetails(0, 1), QStringLiteral("Dr Message"));
    EXPECT_EQ(MessageDetails(0, 0), QStringLiteral("Message Sent"));
    EXPECT_EQ(MessageDetails(100, 0), QStringLiteral("Job Sent"));
    {
        UsaScope usa(false);
        EXPECT_EQ(MessageJobDate(1250407), QStringLiteral("7/4/25"));
        EXPECT_EQ(MessageJobDate(0), QString());
    }
    {
        UsaScope usa(true);
        EXPECT_EQ(MessageJobDate(1250407), QStringLiteral("4/7/25"));
        // 1000105 is 5 January 2000. Day and month lose their leading zeros, but the year keeps
        // two digits, "00".
        EXPECT_EQ(MessageJobDate(1000105), QStringLiteral("1/5/00"));
    }
    struct Case {
        const char *text;
        int signature, checklist;
    };
    // The two markers report failure differently. A signature gives 0 both when the marker is
    // missing and when no number follows; a checklist gives -1 without the marker and 0 without a
    // number. Spaces after the signature's colon are optional, but the checklist number is read
    // from the second character after the colon, so "Checklist ID:45" gives 5. Reading stops at
    // the first character that is no digit, as with "45.".
    const Case cases[] = {
        {"POD taken. Signature ID: 123", 123, -1},
        {"Signature ID:123 at reception", 123, -1},
        {"Signature ID:   42", 42, -1},
        {"Signature ID: none", 0, -1},
        {"Check done. Checklist ID: 45.", 0, 45},
        {"Checklist ID: x", 0, 0},
        {"Checklist ID:45", 0, 5},
        {"nothing here", 0, -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SignatureIdIn(QString::fromLatin1(c.text)), c.signature) << c.text;
        EXPECT_EQ(ChecklistIdIn(QString::fromLatin1(c.text)), c.checklist) << c.text;
    }
}

TEST(Paperwork, RecordsAndQuestion)
{
    pugi::xml_document doc;
    pugi::xml_node n = doc.append_child("job");
    n.append_attribute("doc") = "90012";
    n.append_attribute("docday") = "1261210";
    // The client is cut to ten characters when the record is read, giving "BLUEGUMFLO", and the
    // question shows only the first eight of them, padded with spaces.
    n.append_attribute("client") = "BLUEGUMFLOWERS";
    n.append_attribute("from") = "FITZROY";
    n.append_attribute("to") = "ST KILDA";
    n.append_attribute("pickup") = "101220260930";
    TPODJob job(n);
    EXPECT_EQ(job.docday, 1261210);
    EXPECT_EQ(job.client, QStringLiteral("BLUEGUMFLO"));
    // The job date comes from docday and is midnight; the pickup time of 09:30 has no part in it.
    EXPECT_EQ(job.jobdate, At(2026, 12, 10));
    EXPECT_EQ(PaperworkQuestion(job),
              QStringLiteral("Are you sure you want to \rbe marked as \"Paper Work Received\"?\r\r"
                             "Booking 90012 BLUEGUMF           \rFITZROY to ST KILDA"));
    {
        UsaScope usa(false);
        const QStringList t = job.Texts();
        EXPECT_EQ(t.at(1), QStringLiteral("10/12"));
        EXPECT_EQ(t.at(6), QStringLiteral("09:30"));
        EXPECT_EQ(t.at(7), QString());
    }
    // the three day forms
    for (const char *form : {"261210", "1261210", "20261210"}) {
        n.attribute("docday") = form;
        EXPECT_EQ(TPODJob(n).jobdate, At(2026, 12, 10)) << form;
    }
}
