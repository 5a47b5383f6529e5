// Test-control commands of the list port (server run with --test):
//   <listframe list="L">text or one element</listframe>  one frame to L's subscribers
//   <listraw list="L" hex="..."/>        these bytes as they are (any length
//                                        header, oversize, non-XML, control bytes)
//   <listinsert list="L" key="K">row</listinsert>  (or id= subid= instead of key)
//   <listdelete list="L" key="K"/>       <listclear list="L"/>
//   <listdrop/>                          close every list connection
//   <listpause ms="N"/>                  refuse list connections for N ms
//   <liststate/>                         the reply holds <connection lists="a,b"/>
//                                        per open connection and <received text=""/>
//                                        per request frame received so far
#include "ListService.h"
#include "ModuleTable.h"
#include "PushedLists.h"
#include "Xml.h"

#include "platform/Cp1252.h"

namespace {

ListService *Service(Command &c)
{
    ListService *s = ListService::current();
    if (!s)
        c.fail(QStringLiteral("the list port is not running"));
    return s;
}

QString RowKey(Command &c)
{
    if (xml::HasAttr(c.in, "key"))
        return c.attr("key");
    return PushedLists::Key(c.attrInt("id"), c.attrInt("subid"));
}

pugi::xml_node FirstElement(const pugi::xml_node &n)
{
    pugi::xml_node e = n.first_child();
    while (e && e.type() != pugi::node_element)
        e = e.next_sibling();
    return e;
}

void ListFrame(Command &c)
{
    ListService *s = Service(c);
    if (!s)
        return;
    const pugi::xml_node e = FirstElement(c.in);
    const QByteArray text = e ? xml::Render(e) : ToCp1252(QString::fromUtf8(c.in.text().get()));
    s->pushRaw(c.attr("list"), ListService::Frame(text));
    c.success();
}

void ListRaw(Command &c)
{
    ListService *s = Service(c);
    if (!s)
        return;
    s->pushRaw(c.attr("list"), QByteArray::fromHex(c.attr("hex").toLatin1()));
    c.success();
}

void ListInsert(Command &c)
{
    const pugi::xml_node row = FirstElement(c.in);
    if (!row)
        return c.fail(QStringLiteral("no row"));
    PushedLists::instance().insert(c.attr("list"), RowKey(c), row);
    c.success();
}

void ListDelete(Command &c)
{
    if (!PushedLists::instance().remove(c.attr("list"), RowKey(c)))
        return c.fail(QStringLiteral("no such row"));
    c.success();
}

void ListClear(Command &c)
{
    PushedLists::instance().clear(c.attr("list"));
    c.success();
}

void ListDrop(Command &c)
{
    if (ListService *s = Service(c)) {
        s->dropAll();
        c.success();
    }
}

void ListPause(Command &c)
{
    if (ListService *s = Service(c)) {
        s->pause(c.attrInt("ms", 1000));
        c.success();
    }
}

void ListState(Command &c)
{
    ListService *s = Service(c);
    if (!s)
        return;
    for (const QStringList &lists : s->subscriptions())
        xml::SetAttr(c.out.append_child("connection"), "lists", lists.join(QLatin1Char(',')));
    for (const QByteArray &text : s->received())
        xml::SetAttr(c.out.append_child("received"), "text", FromCp1252(text));
    c.success();
}

} // namespace

TESTSERVER_COMMAND("testcontrol", "listframe", "", ListFrame)
TESTSERVER_COMMAND("testcontrol", "listraw", "", ListRaw)
TESTSERVER_COMMAND("testcontrol", "listinsert", "", ListInsert)
TESTSERVER_COMMAND("testcontrol", "listdelete", "", ListDelete)
TESTSERVER_COMMAND("testcontrol", "listclear", "", ListClear)
TESTSERVER_COMMAND("testcontrol", "listdrop", "", ListDrop)
TESTSERVER_COMMAND("testcontrol", "listpause", "", ListPause)
TESTSERVER_COMMAND("testcontrol", "liststate", "", ListState)
