// Keyed record files: the typed field views, and walks of the server's files
// over the service link against the real test server.
#include "ServerFixture.h"

#include "core/Globals.h"
#include "core/DateHelpers.h"
#include "core/KeyedFile.h"
#include "core/TFQivP.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <memory>

// Checks how one field's text is read and written as money, number or date, how a record is built
// from XML attributes, and how TKeyedFile reads, positions and writes records over a logged-in
// link. The keyed-file tests send through the global FQivPService, so the session it points at
// when a call is made is the one whose read position is used. After a call they look at the rows
// held, at the error text or at the request the server recorded. Where a fault is wanted, a
// control element is given to the server before the call.
TEST(KeyedFields, TypedViews)
{
    TDDField f("amount", "1234");
    // Money is held as a count of cents with no decimal point: "1234" is 12.34, and setting 12.34
    // writes "1234" back.
    EXPECT_EQ(f.asCurrency(), Money::FromCents(1234));
    f.setAsCurrency(Money::FromDouble(12.34));
    EXPECT_EQ(f.fieldvalue, QString("1234"));
    // Blanks around a number are ignored, but text that is not wholly an integer gives 0 instead
    // of its leading digits: "4x" is 0, not 4.
    f.fieldvalue = " 42 ";
    EXPECT_EQ(f.asInteger(), 42);
    for (const char *bad : {"", "  ", "4x", "1.5"}) {
        f.fieldvalue = bad;
        EXPECT_EQ(f.asInteger(), 0) << bad;
    }
    for (const char *bad : {"", "  ", "4x", "$5"}) {
        f.fieldvalue = bad;
        EXPECT_EQ(f.asCurrency(), Money()) << bad;
    }
    // A fraction here is part of a cent, so 150.5 cents equals 1.505. The integer view would turn
    // such text into 0.
    f.fieldvalue = "150.5";
    EXPECT_EQ(f.asCurrency(), Money::FromDouble(1.505));

    // Fourteen digits in the order day, month, year, hour, minute, second.
    TDDField when("stamp", "31122025235959");
    TDateTime expected = 0;
    ASSERT_TRUE(TryEncodeDate(2025, 12, 31, &expected));
    // A TDateTime counts days, with the time as a fraction: 86399 / 86400 for 23:59:59. One second
    // is about 1.2e-5 of a day, so the tolerance of 1e-9 still catches an error of a second.
    expected += (23 * 3600 + 59 * 60 + 59) / 86400.0;
    EXPECT_NEAR(when.asDateTime(), expected, 1e-9);
    // Text that is too short, an impossible date and a stray letter each give 0, not a partly read
    // date. Zero also stands for "no date" when writing, where it empties the field.
    when.fieldvalue = "3112202523";
    EXPECT_EQ(when.asDateTime(), 0);
    when.fieldvalue = "31022025120000"; // 31 February
    EXPECT_EQ(when.asDateTime(), 0);
    when.fieldvalue = "3112202523595x";
    EXPECT_EQ(when.asDateTime(), 0);
    when.setAsDateTime(expected);
    EXPECT_EQ(when.fieldvalue, QString("31122025235959"));
    when.setAsDateTime(0);
    EXPECT_TRUE(when.fieldvalue.isEmpty());

    // The floating view follows the default locale, so German text uses a decimal comma. Writing
    // puts in no thousands separator: 1234.25 becomes "1234,25". Zero is written as empty text.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TDDField x("weight", "12,5");
    EXPECT_DOUBLE_EQ(x.asExtended(), 12.5);
    x.setAsExtended(1234.25);
    EXPECT_EQ(x.fieldvalue, QString("1234,25"));
    x.setAsExtended(0);
    EXPECT_TRUE(x.fieldvalue.isEmpty());
    // The default locale belongs to the whole process; left German, it would change how later
    // tests read and write numbers.
    QLocale::setDefault(QLocale::c());
}

TEST(KeyedFields, RecordFromAttributes)
{
    pugi::xml_document doc;
    // Of six attributes three survive. Both names starting with "__pad" are dropped whatever their
    // case, and NAME repeats name when case is ignored, so the first value stays.
    doc.load_string(R"(<record id="7" __PAD1="xx" name="First" NAME="Second" __pad="y" clno="ACME"/>)");
    TDDFields rec;
    rec.AddField("old", "gone");
    // AddRecord replaces the fields held before, which is why "old" is gone. A lookup of a missing
    // name returns null, so callers must check before they dereference it.
    rec.AddRecord(doc.document_element());
    ASSERT_EQ(rec.fields.size(), 3);
    EXPECT_EQ(rec.fields.at(0)->fieldname, QString("id"));
    EXPECT_EQ(rec.fields.at(1)->fieldname, QString("name"));
    EXPECT_EQ(rec.FieldByName("Name")->fieldvalue, QString("First"));
    EXPECT_FALSE(rec.fieldExists("old"));
    EXPECT_EQ(rec.FieldByName("missing"), nullptr);
}

namespace {

// Holds two separate logins to one server, so a test can switch FQivPService between them and see
// what the server keeps for each session.
class KeyedFileTest : public ServerTest {
protected:
    void SetUp() override
    {
        // A fatal assertion inside the base set-up only leaves that function. The wrapper stops
        // this one too, before it tries to log in without a working server.
        ASSERT_NO_FATAL_FAILURE(ServerTest::SetUp());
        sessionA = LoggedIn();
        sessionB = LoggedIn();
        FQivPService = sessionA.get();
    }
    // The global only borrows a session. The sessions are destroyed with the fixture after this
    // call, so the pointer is cleared before it can dangle.
    void TearDown() override { FQivPService = nullptr; }

    static std::unique_ptr<TFQivP> LoggedIn()
    {
        auto link = std::make_unique<TFQivP>();
        QString reason;
        // A fatal assertion cannot be used in a function that returns a value, so a failed login
        // is recorded and the link is returned all the same.
        EXPECT_TRUE(link->Login(QivPServiceAccount, QivPServiceAccount, reason)) << reason.toStdString();
        return link;
    }

    // Fits only files whose records have a g_id field, because the result of the lookup is
    // dereferenced unchecked.
    static QStringList Ids(const TKeyedFile &f)
    {
        QStringList ids;
        for (const auto &r : f.rows)
            ids << r->FieldByName("g_id")->fieldvalue;
        return ids;
    }

    std::unique_ptr<TFQivP> sessionA;
    std::unique_ptr<TFQivP> sessionB;
};


} // namespace

TEST_F(KeyedFileTest, WalkToEndOfFile)
{
    TKeyedFile f("geofence");
    ASSERT_TRUE(f.First(2));
    EXPECT_EQ(Ids(f), QStringList({"1", "2"}));
    QStringList seen;
    // next(2) steps through the rows already held and fetches two more when they run out. It
    // returns false at the end of the file, which ends the walk after record 6.
    while (!f.Eof()) {
        seen << f.FieldByName("g_id")->asString();
        if (!f.next(2))
            break;
    }
    EXPECT_EQ(seen, QStringList({"1", "2", "3", "4", "5", "6"}));
    // current is a zero-based index into the rows, so 5 is the sixth record, while nextread stands
    // one past it.
    EXPECT_EQ(f.nextread, 6);
    EXPECT_EQ(f.current, 5); // stays on the last record
    EXPECT_EQ(f.FieldByName("g_clno")->asString(), QString("MERIDIAN"));
    EXPECT_EQ(f.FieldByName("g_radius")->asInteger(), 120);
    EXPECT_TRUE(f.prev());
    EXPECT_EQ(f.current, 4);

    // The request form.
    const auto sent = server->requests("qivpisam");
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_TRUE(sent.first().text.contains(
        R"(<kp7 command="read" readtype="isfirst" readkey="0" reccount="2" filename="geofence")"))
        << sent.first().text.toStdString();
    // The read position is kept for each session, so a request has to say which session it belongs
    // to.
    EXPECT_FALSE(sent.first().session.isEmpty());
}

// Two logins read the same file by turns. With one shared position, A's second fetch would carry
// on after B's record 3 and miss that record.
TEST_F(KeyedFileTest, SessionsKeepTheirOwnReadPosition)
{
    TKeyedFile a("geofence");
    TKeyedFile b("geofence");
    FQivPService = sessionA.get();
    ASSERT_TRUE(a.First(2));
    FQivPService = sessionB.get();
    ASSERT_TRUE(b.First(3));
    FQivPService = sessionA.get();
    ASSERT_TRUE(a.next(2)); // held record 2
    ASSERT_TRUE(a.next(2)); // asks the server: continues after A's record 2
    EXPECT_EQ(Ids(a), QStringList({"1", "2", "3", "4"}));
    FQivPService = sessionB.get();
    // Moving current to the last held row makes the next call fetch at once, without stepping
    // through records 2 and 3 first. The fetched rows are appended, and current lands on record 4.
    b.current = 2;
    ASSERT_TRUE(b.next(3)); // continues after B's record 3
    EXPECT_EQ(Ids(b), QStringList({"1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(b.FieldByName("g_id")->asInteger(), 4);
}

TEST_F(KeyedFileTest, FindByKey)
{
    TKeyedFile f("geofence");
    // keyFields and keyValues fix the leading part of the key, and useKeyField names the field
    // that the value given to GTEQ is for. Both values go out in upper case.
    f.usekey = 1;
    f.keyFields = {"g_clno"};
    f.keyValues = {"harbour"};
    f.useKeyField = "g_name";
    ASSERT_TRUE(f.GTEQ("Harbour Freight", 10));
    EXPECT_EQ(Ids(f), QStringList({"4", "5"})); // stops where clno changes
    const auto sent = server->requests("qivpisam");
    EXPECT_TRUE(sent.last().text.contains(R"(g_clno="HARBOUR" g_name="HARBOUR FREIGHT")")) << sent.last().text.toStdString();

    EXPECT_TRUE(f.Equal(0, "g_id", "3"));
    ASSERT_EQ(f.rows.size(), 1);
    EXPECT_EQ(f.FieldByName("g_name")->asString(), QString("Bluegum Nursery"));
    EXPECT_DOUBLE_EQ(QString(f.FieldByName("g_lat")->asString()).toDouble(), -37.756);

    // A miss: the server answers with success but no record.
    EXPECT_FALSE(f.Equal(0, "g_id", "999"));
    // A miss also drops the row found by the previous call, so a field looked up now is null and
    // no stale record can be mistaken for the result.
    EXPECT_TRUE(f.rows.isEmpty());
    EXPECT_TRUE(f.Eof());
    EXPECT_EQ(f.FieldByName("g_id"), nullptr);

    // Typed key values.
    EXPECT_TRUE(f.Equal(1, {"g_clno", "g_radius", "skipped"}, {QString(" ACME "), 400, QVariant()}, 10));
    EXPECT_EQ(Ids(f), QStringList({"2"}));
    EXPECT_TRUE(server->requests("qivpisam").last().text.contains(R"(g_clno="ACME" g_radius="400"/>)"));
}

TEST_F(KeyedFileTest, AppendWriteRewriteDelete)
{
    TKeyedFile f("geofence");
    // Append brings a record with its new identity but does not store it. That is why the first
    // Write succeeds and the second is refused as a duplicate.
    ASSERT_TRUE(f.Append());
    ASSERT_EQ(f.rows.size(), 1);
    const QString id = f.FieldByName("g_id")->asString();
    EXPECT_EQ(id, QString("7"));
    f.FieldByName("g_clno")->setAsString("NEWCO");
    f.FieldByName("g_name")->setAsString("NewCo Laverton");
    f.FieldByName("g_radius")->setAsInteger(300);
    ASSERT_TRUE(f.Write());
    EXPECT_FALSE(f.Write()); // the same identity again is refused
    EXPECT_EQ(f.error, QString("Record already exists"));

    // A second file object is used so that the values come from the server and not from the row f
    // still holds.
    TKeyedFile g("geofence");
    ASSERT_TRUE(g.Equal(0, "g_id", id));
    EXPECT_EQ(g.FieldByName("g_name")->asString(), QString("NewCo Laverton"));
    EXPECT_EQ(g.FieldByName("g_radius")->asInteger(), 300);
    g.FieldByName("g_name")->setAsString("NewCo Truganina");
    ASSERT_TRUE(g.ReWrite());
    ASSERT_TRUE(g.Equal(0, "g_id", id));
    EXPECT_EQ(g.FieldByName("g_name")->asString(), QString("NewCo Truganina"));

    ASSERT_TRUE(g.Delete());
    EXPECT_FALSE(g.Equal(0, "g_id", id));
    // f still holds its row, so its delete is sent and the server refuses it. g lost its row in
    // the missed Equal, so its calls below throw instead.
    EXPECT_FALSE(f.Delete()); // already gone
    EXPECT_EQ(f.error, QString("Record not found"));

    // No current record: nothing is sent.
    const auto before = server->requests("qivpisam").size();
    EXPECT_THROW(g.Write(), TKeyedFileError);
    EXPECT_THROW(g.ReWrite(), TKeyedFileError);
    EXPECT_THROW(g.Delete(), TKeyedFileError);
    EXPECT_EQ(server->requests("qivpisam").size(), before);
}

// A record refused beside its "SUCCESS": a STATUS of another word after the
// lower-case status, a command "ERROR", or a refusing copy of the section.
// The record is not written, and the section's description is the error.
TEST_F(KeyedFileTest, ARefusalBesideSuccessIsNoRecordWritten)
{
    // Counts the rows in the server's own table, so the check does not depend on what TKeyedFile
    // reports.
    const auto count = [this] {
        return server->query(QStringLiteral("SELECT count(*) FROM isam_records WHERE file='geofence'")).value(0).value(0);
    };
    // Where a reply gives neither reason nor description, as with the command "ERROR", the general
    // "Internal Error: Failed to load" is expected.
    const struct {
        const char *control;
        const char *error;
    } cases[] = {
        {R"(<refuse module="qivpisam" element="kp7" command="write" form="ownword" status="FAILED" reason="Disk full"/>)",
         "Disk full"},
        {R"(<reply module="qivpisam"><qiv><kp7 command="write" status="SUCCESS" STATUS="LOCKED" description="Held by ann"/></qiv></reply>)",
         "Held by ann"},
        {R"(<reply module="qivpisam"><qiv><kp7 command="ERROR" status="SUCCESS"/></qiv></reply>)",
         "Internal Error: Failed to load"},
        {R"(<reply module="qivpisam"><qiv><kp7 command="write" status="SUCCESS"/><kp7 command="write" status="FAILURE" description="Not written"/></qiv></reply>)",
         "Not written"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.control);
        TKeyedFile f("geofence");
        ASSERT_TRUE(f.Append());
        f.FieldByName("g_clno")->setAsString("NEWCO");
        f.FieldByName("g_name")->setAsString("NewCo Laverton");
        // Counted after Append, so that the comparison covers Write alone.
        const QString before = count();
        ASSERT_TRUE(server->control(QString::fromUtf8(c.control)));
        EXPECT_FALSE(f.Write());
        EXPECT_EQ(f.error, QString::fromUtf8(c.error));
        EXPECT_EQ(count(), before);
    }
}

TEST_F(KeyedFileTest, EmptyFileUnknownFileAndLostLink)
{
    // The demo's driver modifications, emptied here: a file without records.
    server->query(QStringLiteral("DELETE FROM isam_records WHERE file='drivmods'"));
    TKeyedFile empty("drivmods");
    // An empty file is a success for First, with Eof true at once. False from First therefore
    // means a failure, whereas Equal also returns false for a plain miss.
    EXPECT_TRUE(empty.First(10));
    EXPECT_TRUE(empty.Eof());
    EXPECT_FALSE(empty.next(10));

    TKeyedFile unknown("nosuchfile");
    EXPECT_FALSE(unknown.First(10));
    EXPECT_EQ(unknown.error, QString("Unknown file nosuchfile"));

    // Each failure says its own reason, never an earlier refusal's: after a
    // refusal, a request unanswered, answered with what is not XML, too
    // large or without a section, or not sent at all, says what happened;
    // one that succeeds leaves no reason.
    TKeyedFile f("geofence");
    // The too-large case announces 2^40 bytes but sends no body, so the refusal has to come from
    // the announced length alone.
    const struct {
        const char *control; // empty: the link is busy
        const char *error;
    } cases[] = {
        {R"(<close when="before" module="qivpisam"/>)", "no reply from the server"},
        {R"(<close when="middle" module="qivpisam"/>)", "no reply from the server"},
        {R"(<nonxml module="qivpisam" body="Service restarting"/>)", "no reply from the server"},
        // A body larger than any real answer announced: refused unread.
        {"<raw module=\"qivpisam\">QivP/1.0 200 OK\nContent-Length: 1099511627776\n\n</raw>", "the reply is too large"},
        {R"(<reply module="qivpisam"><qiv/></reply>)", "the server's reply has no section for the request"},
        {R"(<reply module="qivpisam"><other><kp7 status="SUCCESS"/></other></reply>)",
         "the server's reply has no section for the request"},
        {"", "the link to the server is busy"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.control);
        // Each case starts from a real refusal, so f.error holds an old reason that the next
        // failure has to replace.
        ASSERT_TRUE(server->control(R"(<refuse module="qivpisam" element="kp7" reason="Record locked by another user"/>)"));
        EXPECT_FALSE(f.First(10));
        ASSERT_EQ(f.error, QString("Record locked by another user"));
        // Lifts the refusal, so that the next request meets only the fault of this case.
        ASSERT_TRUE(server->control(R"(<reset/>)"));
        const auto sent = server->requests("qivpisam").size();
        if (*c.control) {
            ASSERT_TRUE(server->control(QString::fromUtf8(c.control)));
            EXPECT_FALSE(f.First(10));
        } else {
            // Nothing is built over, or sent on, a link that waits.
            FQivPService->busy = true;
            FQivPService->InitXML("qiv");
            FQivPService->xml.document_element().append_child("waiting");
            EXPECT_FALSE(f.First(10));
            // The marker is still the first child, which shows that First did not start a new
            // document over the one waiting.
            EXPECT_STREQ(FQivPService->xml.document_element().first_child().name(), "waiting");
            FQivPService->busy = false;
            EXPECT_EQ(server->requests("qivpisam").size(), sent);
        }
        EXPECT_EQ(f.error, QString::fromUtf8(c.error));
        // The same file object and link work again after the fault, with no login made by the
        // caller.
        EXPECT_TRUE(f.First(10));
        EXPECT_EQ(f.error, QString());
    }
    // A section without status.
    ASSERT_TRUE(server->control(R"(<reply module="qivpisam"><qiv><kp7/></qiv></reply>)"));
    EXPECT_FALSE(f.First(10));
    EXPECT_EQ(f.error, QString("Internal Error: Failed to load"));
    // Without any link the call still returns false and gives the same reason as an unanswered
    // request.
    FQivPService = nullptr;
    EXPECT_FALSE(f.First(10));
    EXPECT_EQ(f.error, QString("no reply from the server"));
}

TEST_F(KeyedFileTest, LinkedFileFields)
{
    TKeyedFile f("manifest");
    // Has the server look up startsub in geofence by g_id. The wanted fields are numbered from
    // linkfield0 in list order, and the call itself turns linkEnabled on.
    f.CreateLink("startsub", "geofence", "g_id", {"g_name", "g_clno"});
    EXPECT_TRUE(f.linkEnabled);
    ASSERT_TRUE(f.Equal(0, "manifestid", "103"));
    EXPECT_TRUE(server->requests("qivpisam").last().text.contains(
        R"(<link linkfield="startsub" linkfile="geofence" linktofield="g_id" linkfield0="g_name" linkfield1="g_clno"/>)"));
    EXPECT_EQ(f.FieldByName("description")->asString(), QString("Western suburbs parcels"));
}
