// "booking": the whole job. STATUS returns a stored job in its full "booking"
// form; QUOTE and QUOTEWITHDPAY price a written job's service lines from the
// rate table (whole cents; with driver pay for QUOTEWITHDPAY) and may add the
// add-on line of a rate; ADD books a new job from a written job.
#include "ModuleTable.h"
#include "SectionModule.h"
#include "ServerContext.h"
#include "Xml.h"
#include "jobs/CustomerStore.h"
#include "jobs/JobStore.h"
#include "jobs/RateTable.h"

#include <QDate>

namespace {

// Answers the job commands from the stored jobs and the rate table. STATUS loads a job into the
// reply, then adds later notes and, when asked, pictures. The two quote commands share one routine
// that writes priced lines to the reply stop by stop. ADD checks the day and the customer's credit
// before it takes a number, builds the job in a document of its own and stores it. The module's
// init loads the rates and prepares the job store for them.
bool IsTrueText(const QString &text)
{
    return text.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// The stored bytes of a binary file as base64 text; empty when missing.
QByteArray StoredBase64(ServerContext &server, const QString &name)
{
    const QVariant v = server.db.scalar(QStringLiteral("SELECT bytes FROM binaryfiles WHERE name = ?"), {name});
    return v.isValid() ? v.toByteArray().toBase64() : QByteArray();
}

// "siginline": the signature and photo elements of the stops carry their
// images as base64 text with inline="true".
void InlineImages(ServerContext &server, pugi::xml_node booking)
{
    for (pugi::xml_node stop = booking.first_child(); stop; stop = stop.next_sibling()) {
        if (stop.type() != pugi::node_element)
            continue;
        for (pugi::xml_node e = stop.first_child(); e; e = e.next_sibling()) {
            const bool sig = xml::Is(e, "signature"), photo = xml::Is(e, "photo");
            if (!sig && !photo)
                continue;
            int id = xml::AttrInt(e, "id");
            // When "id" gives no positive number, the element's own id attribute is used: a photo
            // with photoid="8003" reads "photo8003.jpg".
            if (id <= 0)
                id = xml::AttrInt(e, sig ? "signatureid" : "photoid");
            const QByteArray text = StoredBase64(
                server, sig ? QStringLiteral("sig%1.gif").arg(id) : QStringLiteral("photo%1.jpg").arg(id));
            // A picture that is missing or has no bytes leaves its element untouched, without the
            // inline mark.
            if (text.isEmpty())
                continue;
            xml::SetAttr(e, "inline", QStringLiteral("true"));
            e.append_child(pugi::node_pcdata).set_value(text.constData());
        }
    }
}

// Load must come first, because the notes and pictures are added to the element it fills. A docket
// request may change `day` before that, and the notes are then looked up for the day found, not
// the day asked.
void Status(Command &c)
{
    const int book = c.attrInt("book");
    int day = JobStore::DayNumberFromDDMMYYYY(c.attr("bday"));
    const bool docket = IsTrueText(c.attr("fromdocket"));
    if (docket) {
        // Dockets: the job of that number on the day asked or the latest day before.
        const QVariant found = c.server.db.scalar(
            QStringLiteral("SELECT max(bday) FROM bookings WHERE book = ? AND bday <= ?"), {book, day});
        // max() over no matching rows still gives one row, holding NULL. The day then stays as
        // asked and Load decides whether the job exists.
        if (found.isValid() && !found.isNull())
            day = found.toInt();
    }
    if (!JobStore::Load(c.server, book, day, c.out)) {
        c.fail(QStringLiteral("Job %1 not found").arg(book));
        return;
    }
    if (docket)
        xml::SetAttr(c.out, "fromdocket", QStringLiteral("true"));
    // Notes added through "notes" since.
    for (const QVariantList &n : c.server.db.select(
             QStringLiteral("SELECT id, time, optr, code, note FROM notes WHERE book = ? AND bday = ? AND driver = 0"
                            " ORDER BY id"),
             {book, JobStore::DDMMYYYYFromDayNumber(day)})) {
        pugi::xml_node note = c.out.append_child("note");
        const QString t = n.value(1).toString();  // ddmmyyyyhhnn[ss]
        // Turns ddmmyyyyhhnn into yyyymmddhhnn: 050320241430 becomes 202403051430, and the padding
        // below fills the seconds, 20240305143000. A text shorter than 12 characters gives
        // fourteen zeros.
        const QString ymd = t.length() >= 12 ? t.mid(4, 4) + t.mid(2, 2) + t.left(2) + t.mid(8) : QString();
        xml::SetAttr(note, "code", n.value(3).toString());
        xml::SetAttr(note, "name", n.value(2).toString());
        // Row 12 of the table goes out as id 500012.
        xml::SetAttr(note, "id", 500000 + n.value(0).toInt());
        xml::SetAttr(note, "time", ymd.leftJustified(14, QLatin1Char('0')));
        note.append_child(pugi::node_pcdata).set_value(xml::Utf8(n.value(4).toString()).constData());
    }
    if (IsTrueText(c.attr("siginline")))
        InlineImages(c.server, c.out);
    c.success();
}

// Each written stop gets a reply stop with its priced lines first and the add-ons of their rates
// after them. Codes and add-ons are gathered anew for each stop, so the same add-on can appear
// under two stops.
void Quote(Command &c, bool withPay)
{
    for (pugi::xml_node stop = c.in.first_child(); stop; stop = stop.next_sibling()) {
        if (stop.type() != pugi::node_element || !xml::Is(stop, "stopaddress"))
            continue;
        pugi::xml_node out = c.out.append_child("stopaddress");
        xml::SetAttr(out, "stopno", xml::AttrInt(stop, "stopno"));
        int lines = 0;
        QStringList codes;
        QStringList addons;
        for (pugi::xml_node s = stop.first_child(); s; s = s.next_sibling()) {
            if (s.type() != pugi::node_element || !xml::Is(s, "service"))
                continue;
            // Filled in through the pointer by PriceWrittenLine; it starts null so that a line
            // without a rate brings no add-on.
            const Rate *rate = nullptr;
            RateTable::PriceWrittenLine(s, out, withPay, &rate);
            lines = qMax(lines, xml::AttrInt(s, "servno") + 1);
            codes << xml::Attr(s, "code").toUpper();
            if (rate && !rate->addon.isEmpty())
                addons << rate->addon;
        }
        for (const QString &addon : addons) {
            // An add-on that the stop already has as a written line is skipped. Adding its code to
            // the list afterwards keeps two lines with the same add-on from bringing it twice.
            // Codes are compared in upper case.
            if (codes.contains(addon.toUpper()))
                continue;
            codes << addon.toUpper();
            pugi::xml_node line = out.append_child("service");
            xml::SetAttr(line, "servno", lines++);
            // A charge the rate brings along comes once.
            RateTable::WriteLine(line, RateTable::Find(addon), addon, 1, 1, withPay);
        }
    }
    c.success();
}

// A booking the server will not take: status "REFUSED" with the reason.
void Refuse(Command &c, const QString &message)
{
    xml::SetAttr(c.out, "status", QStringLiteral("REFUSED"));
    xml::SetAttr(c.out, "message", message);
}

// The customer's credit status refuses bookings (statuses 2 to 7).
bool CreditRefused(ServerContext &server, const QString &clno, QString *status)
{
    pugi::xml_document doc;
    pugi::xml_node details = doc.append_child("customer");
    // A blank customer code, or one whose details cannot be loaded, does not refuse the booking.
    if (clno.trimmed().isEmpty() || !CustomerStore::LoadDetails(server, clno, details))
        return false;
    *status = xml::Attr(details, "crstat").trimmed();
    // The first character alone decides: "2" and "7" refuse, "1", "8" and an empty status do not.
    return !status->isEmpty() && status->at(0) >= QLatin1Char('2') && status->at(0) <= QLatin1Char('7');
}

// All checks come before NextBookNumber, so a job turned away asks for no number. An unusable day
// fails the command, while a past day or the credit status is answered as a refused booking.
void Add(Command &c)
{
    const int day = JobStore::DayNumberFromDDMMYYYY(c.attr("bday"));
    if (day <= 0) {
        c.fail(QStringLiteral("Invalid job day"));
        return;
    }
    const QDate today = QDate::currentDate();
    // Day numbers are built so that they compare in date order: 5 March 2024 is 124 * 10000 + 3 *
    // 100 + 5 = 1240305. Today itself is accepted.
    if (day < (today.year() - 1900) * 10000 + today.month() * 100 + today.day()) {
        Refuse(c, QStringLiteral("Jobs cannot be booked for a past day"));
        return;
    }
    QString credit;
    if (CreditRefused(c.server, xml::Attr(c.in, "cust"), &credit)) {
        Refuse(c, QStringLiteral("Account %1 is on credit status %2").arg(xml::Attr(c.in, "cust").trimmed(), credit));
        return;
    }
    const int book = JobStore::NextBookNumber(c.server);
    pugi::xml_document doc;
    pugi::xml_node stored = doc.append_child("booking");
    xml::SetAttr(stored, "book", book);
    xml::SetAttr(stored, "bday", JobStore::DDMMYYYYFromDayNumber(day));
    xml::SetAttr(stored, "optr", c.attr("operator"));
    if (!c.attr("despnote").isEmpty())
        xml::SetAttr(stored, "despnote", c.attr("despnote"));
    if (IsTrueText(c.attr("overriderating")))
        xml::SetAttr(stored, "overriderating", QStringLiteral("true"));
    // Fills the new element from the written job, so it has to run before Store keeps that
    // element.
    JobStore::ApplyWrittenJob(c.server, c.in, stored, true);
    JobStore::Store(c.server, book, day, stored);
    c.out.append_attribute("status") = "BOOKED";
    xml::SetAttr(c.out, "book", book);
    xml::SetAttr(c.out, "message", QStringLiteral("Job booked"));
}

} // namespace

// Ties each section name and command word to its function; the two quote commands differ only in
// the driver pay flag.
class BookingModule : public SectionModule
{
public:
    BookingModule() : SectionModule(QStringLiteral("booking"))
    {
        command(QStringLiteral("booking"), QStringLiteral("STATUS"), Status);
        command(QStringLiteral("booking"), QStringLiteral("QUOTE"), [](Command &c) { Quote(c, false); });
        command(QStringLiteral("booking"), QStringLiteral("QUOTEWITHDPAY"), [](Command &c) { Quote(c, true); });
        command(QStringLiteral("booking"), QStringLiteral("ADD"), Add);
        // The "version" element that job requests carry is echoed back.
        command(QStringLiteral("version"), QString(), [](Command &c) { xml::SetAttr(c.out, "version", c.attr("version")); });
    }

    void init(ServerContext &server) override
    {
        RateTable::Load(server);
        JobStore::Init(server);
    }
};

TESTSERVER_MODULE("booking", BookingModule)
