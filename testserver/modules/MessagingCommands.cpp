// The messaging commands of module "despatch":
//
//   job smsnumbers   (`book`, `bday` day number) one `sms` child (`type`,
//                    `desc`, `number`) per mobile contact of the job's
//                    customer (type "job") and for the mobile of the job's
//                    driver (type "driver"); "Job N not found" otherwise
//   sms              a text message: kept in `outbox` (kind "sms", phone,
//                    text, replyto, driver, book, bday, optr, the whole
//                    element); `addnote` "true" adds a job note of the text;
//                    an empty `phone` is refused; `setcontacted` "true"
//                    marks the job contacted ("c") and pushes it (the
//                    manifest SMS's `smstype` and `earliesttime` are kept
//                    with the element)
//
// Mobiles are the contact numbers starting "04".
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"
#include "jobs/CustomerStore.h"
#include "jobs/JobRows.h"
#include "jobs/JobStore.h"

#include <QDateTime>

#include <sstream>

namespace {

bool IsMobile(const QString &number)
{
    return number.trimmed().startsWith(QLatin1String("04"));
}

QString DriverMobile(ServerContext &server, int driver)
{
    if (driver <= 0)
        return {};
    const QVariant rec = server.db.scalar(QStringLiteral("SELECT record FROM drivers WHERE number = ?1"), {driver});
    pugi::xml_document doc;
    if (!rec.isValid() || !doc.load_string(rec.toString().toUtf8().constData()))
        return {};
    return xml::Attr(doc.document_element(), "dr_mobile").trimmed();
}

// Marks the job as contacted ("c" in its flags) and pushes its row again.
void SetContacted(ServerContext &server, int book, int day)
{
    pugi::xml_document doc, extras;
    if (!JobStore::LoadDocument(server, book, day, doc))
        return;
    if (!JobRows::LoadExtras(server, book, day, extras))
        extras.append_child("extras");
    pugi::xml_node b = doc.document_element();
    const QString flags = xml::Attr(b, "flags");
    if (flags.contains(QLatin1Char('c')))
        return;
    xml::SetAttr(b, "flags", flags + QLatin1Char('c'));
    JobRows::StoreAndPublish(server, book, day, b, extras.document_element());
}

void AddNumber(pugi::xml_node out, const QString &type, const QString &desc, const QString &number)
{
    pugi::xml_node s = out.append_child("sms");
    xml::SetAttr(s, "type", type);
    xml::SetAttr(s, "desc", desc);
    xml::SetAttr(s, "number", number.trimmed());
}

void SmsNumbers(Command &c)
{
    const int book = c.attrInt("book");
    pugi::xml_document booking;
    if (!JobStore::LoadDocument(c.server, book, c.attrInt("bday"), booking))
        return c.fail(QStringLiteral("Job %1 not found").arg(book));
    const pugi::xml_node b = booking.document_element();
    pugi::xml_document custDoc;
    pugi::xml_node cust = custDoc.append_child("customer");
    if (CustomerStore::LoadDetails(c.server, xml::Attr(b, "cust"), cust)) {
        static const char *const contacts[][2] = {{"bcont", "bphone"}, {"dcont", "dphone"}, {"econt", "ephone"}};
        for (const auto &pair : contacts) {
            const QString number = xml::Attr(cust, pair[1]);
            if (IsMobile(number))
                AddNumber(c.out, QStringLiteral("job"), xml::Attr(cust, pair[0]), number);
        }
    }
    const int driver = xml::AttrInt(b, "allocatedTo");
    const QString mobile = DriverMobile(c.server, driver);
    if (!mobile.isEmpty())
        AddNumber(c.out, QStringLiteral("driver"), QStringLiteral("Driver %1").arg(driver), mobile);
    c.success();
}

void Sms(Command &c)
{
    const QString phone = c.attr("phone").trimmed();
    if (phone.isEmpty())
        return c.fail(QStringLiteral("No phone number to send to"));
    std::string whole;
    {
        struct Sink : pugi::xml_writer {
            std::string *s;
            void write(const void *data, size_t size) override { s->append(static_cast<const char *>(data), size); }
        } sink;
        sink.s = &whole;
        c.in.print(sink, "", pugi::format_raw);
    }
    const int book = c.attrInt("book");
    const QString bday = c.attr("bday");
    c.server.db.run(QStringLiteral("INSERT INTO outbox(kind, phone, text, replyto, driver, book, bday, optr, xml, sent)"
                                   " VALUES('sms', ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"),
                    {phone, c.attr("text"), c.attr("replyTo"), c.attrInt("driver"), book, bday, c.attr("optr"),
                     QString::fromStdString(whole), QDateTime::currentDateTime().toString(Qt::ISODate)});
    if (c.attr("addnote").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 && book > 0) {
        c.server.db.run(QStringLiteral("INSERT INTO notes(book, bday, time, optr, code, driver, note, session)"
                                       " VALUES(?,?,?,?,?,?,?,?)"),
                        {book, bday, QDateTime::currentDateTime().toString(QStringLiteral("ddMMyyyyhhmm")),
                         c.attr("optr"), QStringLiteral("SMS"), 0, c.attr("text"), c.request.sessionId});
        emit c.server.changed(QStringLiteral("notes"), QString::number(book));
    }
    if (c.attr("setcontacted").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 && book > 0)
        SetContacted(c.server, book, bday.toInt());
    c.success();
}

void InitMessaging(ServerContext &server)
{
    server.db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS outbox(id INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT, phone TEXT,"
        " email TEXT, subject TEXT, text TEXT, replyto TEXT, driver INTEGER, book INTEGER, bday TEXT,"
        " optr TEXT, xml TEXT, sent TEXT)"));
}

}  // namespace

TESTSERVER_INIT("messaging", InitMessaging)
TESTSERVER_COMMAND("despatch", "job", "smsnumbers", SmsNumbers)
TESTSERVER_COMMAND("despatch", "sms", "", Sms)

// setvehicle (`driver`, `rego`, `trego`): the driver record's dr_rego and
// dr_trego; an unknown driver is answered STATUS "FAILED" with a `reason`.
namespace {

void SetVehicle(Command &c)
{
    const int driver = c.attrInt("driver");
    const QVariant rec = c.server.db.scalar(QStringLiteral("SELECT record FROM drivers WHERE number = ?1"), {driver});
    pugi::xml_document doc;
    if (driver <= 0 || !rec.isValid() || !doc.load_string(rec.toString().toUtf8().constData())) {
        xml::SetAttr(c.out, "STATUS", QStringLiteral("FAILED"));
        xml::SetAttr(c.out, "reason", QStringLiteral("Driver %1 not found").arg(driver));
        return;
    }
    pugi::xml_node r = doc.document_element();
    xml::SetAttr(r, "dr_rego", c.attr("rego"));
    xml::SetAttr(r, "dr_trego", c.attr("trego"));
    std::ostringstream s;
    doc.save(s, "", pugi::format_raw | pugi::format_no_declaration);
    c.server.db.run(QStringLiteral("UPDATE drivers SET record = ?1 WHERE number = ?2"),
                    {QString::fromStdString(s.str()), driver});
    xml::SetAttr(c.out, "driver", driver);
    c.success();
}

}  // namespace

TESTSERVER_COMMAND("despatch", "setvehicle", "setvehicle", SetVehicle)

// email query (`book`, `bday` day number, [`user`]): the job customer's
// `oemail`, `aemail`, `eemail` and `despatchextra`, and with `user` its
// `useremail` (user@demo.example); email emailcustomer (`address`, `subject`,
// `msg`) and send (`email`, or `clno` for the customer's own address): kept
// in `outbox` (kind "email"); an empty address is refused.
namespace {

void EmailQuery(Command &c)
{
    const int book = c.attrInt("book");
    pugi::xml_document booking;
    if (!JobStore::LoadDocument(c.server, book, c.attrInt("bday"), booking))
        return c.fail(QStringLiteral("Job %1 not found").arg(book));
    pugi::xml_document custDoc;
    pugi::xml_node cust = custDoc.append_child("customer");
    CustomerStore::LoadDetails(c.server, xml::Attr(booking.document_element(), "cust"), cust);
    for (const char *name : {"oemail", "aemail", "eemail", "despatchextra"})
        xml::SetAttr(c.out, name, xml::Attr(cust, name));
    const QString user = c.attr("user").trimmed();
    if (!user.isEmpty())
        xml::SetAttr(c.out, "useremail", user.toLower() + QStringLiteral("@demo.example"));
    c.success();
}

void StoreEmail(Command &c, const QString &address, const QString &subject, const QString &text)
{
    if (address.trimmed().isEmpty())
        return c.fail(QStringLiteral("No e-mail address to send to"));
    c.server.db.run(QStringLiteral("INSERT INTO outbox(kind, email, subject, text, book, bday, optr, sent)"
                                   " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"),
                    {QStringLiteral("email:") + c.attr("command"), address, subject, text, c.attrInt("book"),
                     c.attr("bday"), c.attr("optr"), QDateTime::currentDateTime().toString(Qt::ISODate)});
    c.success();
}

void EmailCustomer(Command &c)
{
    StoreEmail(c, c.attr("address"), c.attr("subject"), c.attr("msg"));
}

// Either to the address typed (`email`, the job details e-mail) or, with
// `clno` and no address, the job sheet to the customer's own address (the
// set-time dialog's E-Mail button).
void EmailSend(Command &c)
{
    QString address = c.attr("email");
    if (address.trimmed().isEmpty() && !c.attr("clno").trimmed().isEmpty()) {
        pugi::xml_document custDoc;
        pugi::xml_node cust = custDoc.append_child("customer");
        CustomerStore::LoadDetails(c.server, c.attr("clno").trimmed(), cust);
        for (const char *name : {"oemail", "aemail", "eemail"})
            if (address.trimmed().isEmpty())
                address = xml::Attr(cust, name).trimmed();
    }
    StoreEmail(c, address, QString(), c.attr("attachment") == QStringLiteral("true")
                                          ? QStringLiteral("(job sheet attached)") : QString());
}

}  // namespace

TESTSERVER_COMMAND("despatch", "email", "query", EmailQuery)
TESTSERVER_COMMAND("despatch", "email", "emailcustomer", EmailCustomer)
TESTSERVER_COMMAND("despatch", "email", "send", EmailSend)
