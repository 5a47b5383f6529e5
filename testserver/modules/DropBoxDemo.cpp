// The drop-box work of the demo day (demo only: a server in --test mode keeps
// the plain bookings so the tests' expectations stay put). Once per demo
// day, jobs 1320 to 1328 are made from waiting job 1010:
//   1320  waiting ("B") in box 0, priority, with a note ("N")
//   1321  pre-allocated ("P") in box 0 to driver 7
//   1322  waiting in box 0 with dangerous goods
//   1323-1325  waiting in box 0 for the depots "MEL", "mel" and "SYD"
//   1326  waiting in box 2 (the demo channel shows boxes 0 and 1 only)
//   1327  waiting in box 1, going on with driver 5
//   1328  allocated to driver 4 with onward driver 6, ready to be dropped
//         into a box
// Box numbers on the wire count from 1 (the row reads box 0 for "1").
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"
#include "jobs/JobRows.h"
#include "jobs/JobStore.h"

#include <QDate>
#include <QDateTime>

namespace {

struct TBoxDemo {
    int book;
    const char *box;
    int wireBox;
    int driver, driver2;
    const char *depot;
    bool priority, note, dangerous;
};

const TBoxDemo BoxDemo[] = {
    {1320, "B", 1, 0, 0, "", true, true, false},
    {1321, "P", 1, 7, 0, "", false, false, false},
    {1322, "B", 1, 0, 0, "", false, false, true},
    {1323, "B", 1, 0, 0, "MEL", false, false, false},
    {1324, "B", 1, 0, 0, "mel", false, false, false},
    {1325, "B", 1, 0, 0, "SYD", false, false, false},
    {1326, "B", 3, 0, 0, "", false, false, false},
    {1327, "B", 2, 0, 5, "", false, false, false},
    {1328, "", 0, 4, 6, "", false, false, false},
};

void SeedDropBoxDemo(ServerContext &server)
{
    if (server.testMode)
        return;
    const QDate date = QDate::currentDate();
    const int today = JobStore::DayNumberFromDDMMYYYY(date.toString(QStringLiteral("ddMMyyyy")));
    if (server.db.scalar(QStringLiteral("SELECT value FROM meta WHERE key='dropboxdemo'")).toInt() == today)
        return;
    pugi::xml_document model;
    if (!JobStore::LoadDocument(server, 1010, today, model))
        return;
    int stopid = 13100;
    int minutes = 0;
    for (const TBoxDemo &d : BoxDemo) {
        pugi::xml_document doc;
        pugi::xml_node b = doc.append_copy(model.document_element());
        xml::SetAttr(b, "book", d.book);
        xml::SetAttr(b, "box", QString::fromLatin1(d.box));
        xml::SetAttr(b, "boxno", d.wireBox);
        xml::SetAttr(b, "allocatedTo", d.driver);
        xml::SetAttr(b, "driver2", d.driver2);
        xml::SetAttr(b, "todepot", QString::fromLatin1(d.depot));
        xml::SetAttr(b, "pri", d.priority ? QStringLiteral("true") : QStringLiteral("false"));
        minutes += 20;
        xml::SetAttr(b, "reqtime", QDateTime(date, QTime(9, 0)).addSecs(minutes * 60).toString(QStringLiteral("yyyyMMddhhmmss")));
        if (d.driver > 0)
            xml::SetAttr(b, "atime", QDateTime(date, QTime(8, 0)).toString(QStringLiteral("yyyyMMddhhmmss")));
        if (d.note) {
            xml::SetAttr(b, "flags", QStringLiteral("N"));
            xml::SetAttr(b, "despnote", QStringLiteral("Fragile: keep upright"));
        }
        if (d.dangerous) {
            pugi::xml_node g = b.append_child("goodsdetail");
            xml::SetAttr(g, "dgclass", QStringLiteral("3"));
            xml::SetAttr(g, "dgunnumber", QStringLiteral("1263"));
            xml::SetAttr(g, "dgqty", QStringLiteral("20L"));
        }
        for (pugi::xml_node s = b.first_child(); s; s = s.next_sibling())
            if (s.type() == pugi::node_element && s.attribute("stopid"))
                xml::SetAttr(s, "stopid", stopid++);
        pugi::xml_document extras;
        extras.append_child("extras");
        JobRows::StoreAndPublish(server, d.book, today, b, extras.document_element());
    }
    server.db.run(QStringLiteral("INSERT OR REPLACE INTO meta(key, value) VALUES('dropboxdemo', ?)"),
                  {QString::number(today)});
}

}  // namespace

// After the demo day is made ("worklists") and its allocated work filled in.
TESTSERVER_INIT("worklists-dropbox", SeedDropBoxDemo)
