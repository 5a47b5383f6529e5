// What the pricing summary sends:
//
//   despatch  instantprice pardoprice  one section per element, each for an
//             active job (book and bday as a day number) or, when no active
//             job has that number and day, a closed docket (`d_doc`,
//             `d_docday`). Stores the waiting minutes (`puwt`, `delwt`),
//             `pieces`, `weight`, `qty` and the times `start` and `finish`
//             (yyyymmddhhnn; "189912300000", the zero date-time, leaves a
//             time as stored). Without `override` pay and fee are priced
//             from the rate table for `qty` (minutes of a timed rate) plus
//             one dollar per waiting minute; with it the sent `pay` and `fee`
//             (cents) are kept. An active job is published again; a docket
//             is updated in place. Each section answers STATUS "SUCCESS", or
//             "FAILED" with REASON: an unknown job, an invoiced docket.
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"
#include "jobs/JobRows.h"
#include "jobs/JobStore.h"
#include "jobs/RateTable.h"

#include <QDateTime>

namespace {

// "yyyymmddhhnn" as a stored time; empty for the zero date-time or a bad text.
QString StoredOf(const QString &ymd)
{
    if (ymd.length() < 12 || ymd.startsWith(QLatin1String("18991230")))
        return QString();
    const QDateTime t(QDate(ymd.left(4).toInt(), ymd.mid(4, 2).toInt(), ymd.mid(6, 2).toInt()),
                      QTime(ymd.mid(8, 2).toInt(), ymd.mid(10, 2).toInt()));
    return t.isValid() ? JobRows::StoredTime(t) : QString();
}

// The price of a job's work: the rate's table price for the quantity and a
// dollar for every waiting minute; pay is the rate's share of it.
void Price(const QString &rateCode, int qty, int waits, qint64 &fee, qint64 &pay)
{
    const Rate *rate = RateTable::Find(rateCode);
    if (!rate) {
        fee = qint64(waits) * 100;
        pay = fee / 2;
        return;
    }
    const PricedLine line = RateTable::Price(*rate, RateTable::IsTimed(*rate) ? qty : qMax(1, qty));
    fee = line.fee + qint64(waits) * 100;
    pay = rate->payPercent > 0 ? fee * rate->payPercent / 100 : line.pay + qint64(waits) * 50;
}

void SetOrRemove(pugi::xml_node n, const char *name, const QString &value)
{
    if (!value.isEmpty())
        xml::SetAttr(n, name, value);
}

bool ActiveJob(Command &c, int book, int day)
{
    pugi::xml_document booking;
    if (day <= 0 || !JobStore::LoadDocument(c.server, book, day, booking))
        return false;
    pugi::xml_document extras;
    JobRows::LoadExtras(c.server, book, day, extras);
    if (!extras.document_element())
        extras.append_child("extras");
    pugi::xml_node b = booking.document_element(), x = extras.document_element();
    xml::SetAttr(x, "wtpu", c.attrInt("puwt"));
    xml::SetAttr(x, "wtdel", c.attrInt("delwt"));
    xml::SetAttr(b, "pieces", c.attrInt("pieces"));
    xml::SetAttr(b, "weight", c.attrInt("weight"));
    SetOrRemove(b, "arrivepu", StoredOf(c.attr("start")));
    pugi::xml_node lastDrop, firstLine;
    for (pugi::xml_node s = b.first_child(); s; s = s.next_sibling())
        if (s.type() == pugi::node_element && xml::Is(s, "stopaddress")) {
            lastDrop = s;
            for (pugi::xml_node l = s.first_child(); l && !firstLine; l = l.next_sibling())
                if (l.type() == pugi::node_element && xml::Is(l, "service"))
                    firstLine = l;
        }
    if (lastDrop)
        SetOrRemove(lastDrop, "leavedrp", StoredOf(c.attr("finish")));
    const int qty = c.attrInt("qty");
    qint64 fee = 0, pay = 0;
    if (c.attr("override").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        fee = c.attrInt("fee");
        pay = c.attrInt("pay");
    } else {
        Price(firstLine ? xml::Attr(firstLine, "code") : QString(), qty, c.attrInt("puwt") + c.attrInt("delwt"),
              fee, pay);
    }
    // The job's money goes on its first line; its other lines carry none.
    for (pugi::xml_node s = b.first_child(); s; s = s.next_sibling())
        for (pugi::xml_node l = s.first_child(); l; l = l.next_sibling())
            if (l.type() == pugi::node_element && xml::Is(l, "service") && l != firstLine) {
                xml::SetAttr(l, "fee", 0);
                xml::SetAttr(l, "pay", 0);
            }
    if (firstLine) {
        xml::SetAttr(firstLine, "units", qty);
        xml::SetAttr(firstLine, "fee", fee);
        xml::SetAttr(firstLine, "pay", pay);
    }
    JobRows::StoreAndPublish(c.server, book, day, b, x);
    return true;
}

// A closed docket; false when there is none. `refusal` is set for one the
// server keeps as it is.
bool Docket(Command &c, int book, int day, QString &refusal)
{
    const auto rows = c.server.db.select(
        QStringLiteral("SELECT recno, xml FROM dockets WHERE doc=? AND day=? ORDER BY recno LIMIT 1"), {book, day});
    if (rows.isEmpty())
        return false;
    pugi::xml_document doc;
    const QByteArray text = rows[0].value(1).toString().toUtf8();
    if (!doc.load_buffer(text.constData(), size_t(text.size())))
        return false;
    pugi::xml_node r = doc.document_element();
    if (!xml::Attr(r, "d_apflg").isEmpty()) {
        refusal = QStringLiteral("Docket %1 has been invoiced").arg(book);
        return true;
    }
    const int qty = c.attrInt("qty");
    xml::SetAttr(r, "wtpu", c.attrInt("puwt"));
    xml::SetAttr(r, "wtdel", c.attrInt("delwt"));
    xml::SetAttr(r, "d_amount", qty);
    auto docketTime = [](const QString &stored) {
        const QDateTime t = JobRows::FromStoredTime(stored);
        return t.isValid() ? t.toString(QStringLiteral("ddMMyyyyHHmmss")) : QString();
    };
    SetOrRemove(r, "d_t_pu", docketTime(StoredOf(c.attr("start"))));
    SetOrRemove(r, "d_t_del", docketTime(StoredOf(c.attr("finish"))));
    qint64 fee = 0, pay = 0;
    if (c.attr("override").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        fee = c.attrInt("fee");
        pay = c.attrInt("pay");
    } else {
        Price(xml::Attr(r, "d_rate"), qty, c.attrInt("puwt") + c.attrInt("delwt"), fee, pay);
    }
    xml::SetAttr(r, "d_chg", fee);
    xml::SetAttr(r, "d_pay", pay);
    c.server.db.run(QStringLiteral("UPDATE dockets SET xml=? WHERE recno=?"),
                    {QString::fromStdString(xml::Text(r)), rows[0].value(0)});
    return true;
}

void InstantPrice(Command &c)
{
    const int book = c.attrInt("book"), day = c.attrInt("bday");
    xml::SetAttr(c.out, "book", book);
    xml::SetAttr(c.out, "bday", day);
    QString refusal;
    if (!ActiveJob(c, book, day) && !Docket(c, book, day, refusal))
        refusal = QStringLiteral("Job %1 not found").arg(book);
    if (refusal.isEmpty()) {
        c.success();
        return;
    }
    xml::SetAttr(c.out, "STATUS", QStringLiteral("FAILED"));
    xml::SetAttr(c.out, "REASON", refusal);
}

} // namespace

TESTSERVER_COMMAND("despatch", "instantprice", "pardoprice", InstantPrice)
