/*
 * Converts between the Windows-1252 wire and pugixml's UTF-8 trees, and reads and changes those
 * trees without regard to the case of names. Parse() brings wire text in, and Render() sends it
 * out through Text(). The attribute functions share Find(), so they agree on which attribute a
 * name means.
 */
#include "Xml.h"

#include "platform/Cp1252.h"

#include <QFile>

#include <sstream>
#include <strings.h>

namespace xml {

bool Parse(const QByteArray &wire, pugi::xml_document &doc)
{
    // The text is UTF-8 from here on, and naming that encoding below keeps pugixml from guessing
    // one.
    const QByteArray utf8 = FromCp1252(wire).toUtf8();
    doc.reset();
    // Comments and processing instructions are kept: a server-held file saved
    // with them stores them.
    const pugi::xml_parse_result r = doc.load_buffer(utf8.constData(), size_t(utf8.size()),
                                                     pugi::parse_default | pugi::parse_comments | pugi::parse_pi,
                                                     pugi::encoding_utf8);
    return r && doc.document_element();
}

bool LoadFile(const QString &path, pugi::xml_document &doc)
{
    QFile f(path);
    // A file that cannot be opened leaves doc as it was; one that fails to parse has already
    // replaced its content.
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray utf8 = f.readAll();
    doc.reset();
    // Unlike Parse(), the default options drop comments and processing instructions.
    const pugi::xml_parse_result r =
        doc.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default, pugi::encoding_utf8);
    return r && doc.document_element();
}

std::string Text(const pugi::xml_node &node, bool indent)
{
    std::ostringstream out;
    node.print(out, indent ? "  " : "",
               (indent ? pugi::format_indent : pugi::format_raw) | pugi::format_no_declaration,
               pugi::encoding_utf8);
    std::string s;
    for (const char c : out.str()) {
        if (c == '\r')
            s += "&#13;";
        else
            s += c;
    }
    return s;
}

QByteArray Render(const pugi::xml_node &node)
{
    const std::string s = Text(node);
    return XmlToCp1252(s.data(), qsizetype(s.size()));
}

// The first match in document order; the empty attribute returned otherwise tests as false.
static pugi::xml_attribute Find(const pugi::xml_node &node, const char *name)
{
    for (pugi::xml_attribute a : node.attributes())
        if (strcasecmp(a.name(), name) == 0)
            return a;
    return {};
}

// An absent attribute and an empty one both read as empty; HasAttr() tells them apart.
QString Attr(const pugi::xml_node &node, const char *name)
{
    const pugi::xml_attribute a = Find(node, name);
    return a ? QString::fromUtf8(a.value()) : QString();
}

bool HasAttr(const pugi::xml_node &node, const char *name)
{
    return bool(Find(node, name));
}

// " 12 " gives 12; absent, empty, "1.5" or out of int's range gives the fallback.
int AttrInt(const pugi::xml_node &node, const char *name, int fallback)
{
    bool ok = false;
    const int v = Attr(node, name).trimmed().toInt(&ok);
    return ok ? v : fallback;
}

void SetAttr(pugi::xml_node node, const char *name, const QString &value)
{
    pugi::xml_attribute a = Find(node, name);
    // An attribute spelled differently is removed and added anew at the end, while one spelled the
    // same keeps its place. The handle is reset because it no longer refers to a live attribute.
    if (a && strcmp(a.name(), name) != 0) {
        node.remove_attribute(a);
        a = pugi::xml_attribute();
    }
    if (!a)
        a = node.append_attribute(name);
    a.set_value(value.toUtf8().constData());
}

void SetAttr(pugi::xml_node node, const char *name, qint64 value)
{
    SetAttr(node, name, QString::number(value));
}

// The type matters because processing instructions, which Parse() keeps, have names too.
bool Is(const pugi::xml_node &node, const char *name)
{
    return node.type() == pugi::node_element && strcasecmp(node.name(), name) == 0;
}

pugi::xml_node Child(const pugi::xml_node &node, const char *name)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (Is(c, name))
            return c;
    return {};
}

QString Name(const pugi::xml_node &node)
{
    return QString::fromUtf8(node.name());
}

QByteArray Utf8(const QString &text)
{
    return text.toUtf8();
}

} // namespace xml
