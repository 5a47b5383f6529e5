// "testcontrol" (only with --test): tests script faults of the next matching
// request. Every section takes `module` (empty: any module), `count`
// (default 1) and `nth` (the nth matching request, or section, from now
// takes the fault; the earlier ones go through; default 1):
//   <late seconds="2"/>                 answer late
//   <nonxml body="..."/>                answer with a body that is not XML
//   <close when="before|middle"/>       close instead of answering / mid-reply
//   <refuse element= command= reason= error= status= form= nth= position=/>
//                                       refuse the next matching section
//                                       (STATUS `status`, default "ERROR"; the
//                                       reason in every reason attribute, but
//                                       ERROR gets `error` when it is given,
//                                       none when it is empty); form
//                                       "status" (default), "nostatus",
//                                       "nosection", "commanderror",
//                                       "twostatus", "secondcopy" or "ownword"
//                                       (`status` = `word`, the module's own
//                                       success word, then the STATUS;
//                                       "secondcopy" with `word`: the first
//                                       copy says `status` = `word`); nth: the
//                                       nth matching section from now; position:
//                                       only the section at that place of its
//                                       request (1 = first)
//   <twice seconds="0.2"/>              send the reply again that much later (0
//                                       or none: at once)
//   <twice when="next"/>                send the reply again just before the
//                                       connection's next reply
//   <annotate element= command= name= value= word=/> add an attribute to
//                                       the next matching section that
//                                       succeeds (its status, either
//                                       spelling, says "SUCCESS" or `word`),
//                                       under its exact name, beside the
//                                       same name in another spelling
//   <reply><anyroot .../></reply>       answer with this XML exactly
//   <raw crlf="true" nul="@">bytes</raw> write these bytes as the whole reply
//                                       (crlf: each LF sent as CR LF; nul: each
//                                       such character sent as a NUL byte)
//   <sql query="SELECT ..."/>          run SQL on the state; rows come back as
//                                       <row c0=".." c1=".."/>
//   <webfail path="/x" how="close|503"/> the web port fails the path's next
//                                       requests (closed connection or HTTP 503)
//   <webreply path="/x">body</webreply> the web port answers the path's next
//                                       requests with this body
//   <webdelay path="/x" ms="500" count="1"/> the web port answers the path's
//                                       next requests this much later
//   <webhold path="/x" count="1"/>      the web port holds the path's next
//                                       answers until a <release/> (a
//                                       <drop/> closes them unanswered)
//   <drip first="1000" rate="2000"/>    send the reply's header and its body's
//                                       first bytes at once, the rest `rate`
//                                       bytes a second (0: held until a
//                                       <release/>, then at once); with
//                                       element= only a request holding a
//                                       section of that element
//   <release/>                          lets every held reply send its rest
//   <drop/>                             closes every connection whose reply
//                                       is held or dripping, where it stands
//                                       (the server gone mid-reply)
//   <reset/>                            forget every scripted fault
// Other helpers add test-control commands from their own files with
// TESTSERVER_COMMAND("testcontrol", ...).
#include "SectionModule.h"
#include "ServerContext.h"
#include "Xml.h"

#include "platform/Cp1252.h"

class TestControlModule : public SectionModule
{
public:
    TestControlModule()
        : SectionModule(QStringLiteral("testcontrol"))
    {
        command(QStringLiteral("late"), QString(), [](Command &c) {
            Fault f = Base(c, Fault::Late);
            f.seconds = c.attr("seconds").toDouble();
            Add(c, f);
        });
        command(QStringLiteral("nonxml"), QString(), [](Command &c) {
            Fault f = Base(c, Fault::NonXml);
            f.body = xml::HasAttr(c.in, "body") ? ToCp1252(c.attr("body")) : QByteArray("This is not XML");
            Add(c, f);
        });
        command(QStringLiteral("close"), QString(), [](Command &c) {
            const bool middle = c.attr("when").compare(QLatin1String("middle"), Qt::CaseInsensitive) == 0;
            Add(c, Base(c, middle ? Fault::CloseMiddle : Fault::CloseBefore));
        });
        command(QStringLiteral("refuse"), QString(), [](Command &c) {
            Fault f = Base(c, Fault::Refuse);
            f.element = c.attr("element");
            f.command = c.attr("command");
            f.reason = c.attr("reason");
            f.hasError = xml::HasAttr(c.in, "error");
            f.error = c.attr("error");
            if (xml::HasAttr(c.in, "status"))
                f.status = c.attr("status");
            if (xml::HasAttr(c.in, "form"))
                f.form = c.attr("form");
            if (xml::HasAttr(c.in, "word"))
                f.word = c.attr("word");
            f.position = qMax(0, c.attrInt("position", 0));
            Add(c, f);
        });
        command(QStringLiteral("twice"), QString(), [](Command &c) {
            Fault f = Base(c, Fault::Twice);
            f.seconds = qMax(0.0, c.attr("seconds").toDouble());
            f.next = c.attr("when").compare(QLatin1String("next"), Qt::CaseInsensitive) == 0;
            Add(c, f);
        });
        command(QStringLiteral("annotate"), QString(), [](Command &c) {
            Fault f = Base(c, Fault::Annotate);
            f.element = c.attr("element");
            f.command = c.attr("command");
            f.name = c.attr("name");
            f.value = c.attr("value");
            if (xml::HasAttr(c.in, "word"))
                f.word = c.attr("word");
            if (f.name.isEmpty())
                return c.fail(QStringLiteral("annotate needs a name"));
            Add(c, f);
        });
        command(QStringLiteral("reply"), QString(), [](Command &c) {
            Fault f = Base(c, Fault::Reply);
            pugi::xml_node e = c.in.first_child();
            while (e && e.type() != pugi::node_element)
                e = e.next_sibling();
            f.body = e ? xml::Render(e) : ToCp1252(QString::fromUtf8(c.in.text().get()));
            Add(c, f);
        });
        command(QStringLiteral("raw"), QString(), [](Command &c) {
            Fault f = Base(c, Fault::Raw);
            f.body = ToCp1252(QString::fromUtf8(c.in.text().get()));
            if (c.attr("crlf").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                f.body.replace("\n", "\r\n");
            // A byte XML cannot carry: each `nul` character is sent as a NUL.
            if (const QByteArray nul = ToCp1252(c.attr("nul")); nul.size() == 1)
                f.body.replace(nul.at(0), '\0');
            Add(c, f);
        });
        command(QStringLiteral("sql"), QString(), [](Command &c) {
            // Reads (or changes) the state: one <row c0= c1= .../> per result row.
            const auto rows = c.server.db.select(c.attr("query"));
            for (const QVariantList &row : rows) {
                pugi::xml_node r = c.out.append_child("row");
                for (int i = 0; i < row.size(); ++i)
                    xml::SetAttr(r, QStringLiteral("c%1").arg(i).toLatin1().constData(), row.at(i).toString());
            }
            c.success();
        });
        command(QStringLiteral("webfail"), QString(), [](Command &c) {
            WebFault f;
            f.path = c.attr("path");
            f.count = c.attrInt("count", 1);
            f.kind = c.attr("how") == QLatin1String("503") ? WebFault::Unavailable : WebFault::Close;
            c.server.control.addWeb(f);
            c.success();
        });
        command(QStringLiteral("webreply"), QString(), [](Command &c) {
            WebFault f;
            f.path = c.attr("path");
            f.count = c.attrInt("count", 1);
            f.kind = WebFault::Body;
            pugi::xml_node e = c.in.first_child();
            while (e && e.type() != pugi::node_element)
                e = e.next_sibling();
            f.body = e ? xml::Render(e) : ToCp1252(QString::fromUtf8(c.in.text().get()));
            c.server.control.addWeb(f);
            c.success();
        });
        command(QStringLiteral("webdelay"), QString(), [](Command &c) {
            WebFault f;
            f.path = c.attr("path");
            f.count = c.attrInt("count", 1);
            f.kind = WebFault::Delay;
            f.ms = c.attrInt("ms", 0);
            c.server.control.addWeb(f);
            c.success();
        });
        command(QStringLiteral("webhold"), QString(), [](Command &c) {
            WebFault f;
            f.path = c.attr("path");
            f.count = c.attrInt("count", 1);
            f.kind = WebFault::Hold;
            c.server.control.addWeb(f);
            c.success();
        });
        command(QStringLiteral("drip"), QString(), [](Command &c) {
            Fault f = Base(c, Fault::Drip);
            f.first = qMax<qint64>(0, c.attr("first").toLongLong());
            f.rate = qMax<qint64>(0, c.attr("rate").toLongLong());
            f.element = c.attr("element");
            Add(c, f);
        });
        command(QStringLiteral("release"), QString(), [](Command &c) {
            c.server.control.release();
            c.success();
        });
        command(QStringLiteral("drop"), QString(), [](Command &c) {
            c.server.control.drop();
            c.success();
        });
        command(QStringLiteral("reset"), QString(), [](Command &c) {
            c.server.control.clear();
            c.success();
        });
    }

private:
    static Fault Base(const Command &c, Fault::Kind kind)
    {
        Fault f;
        f.kind = kind;
        f.module = c.attr("module");
        f.count = c.attrInt("count", 1);
        f.nth = qMax(1, c.attrInt("nth", 1));
        return f;
    }
    static void Add(Command &c, const Fault &f)
    {
        c.server.control.add(f);
        c.success();
    }
};

TESTSERVER_TEST_MODULE("testcontrol", TestControlModule)
