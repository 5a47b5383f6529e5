#pragma once
// XML on the server side: the wire carries Windows-1252 text, pugixml keeps
// UTF-8. Names of elements and attributes are matched without regard to case,
// as the console does.
#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

#include <string>

namespace xml {

// Parses Windows-1252 wire text into doc, comments and processing
// instructions kept; false when it is not well-formed.
bool Parse(const QByteArray &wire, pugi::xml_document &doc);
// Reads a UTF-8 XML file (the data folder's files); false when unreadable.
bool LoadFile(const QString &path, pugi::xml_document &doc);
// Renders a node (or a whole document) as Windows-1252 wire text, no declaration;
// what the code page cannot hold goes as character references (XmlToCp1252).
QByteArray Render(const pugi::xml_node &node);
// UTF-8 text of a node, no declaration, indented when asked. Carriage returns
// inside text are written as character references, so that they survive being
// parsed again (a raw one would be read back as a line feed).
std::string Text(const pugi::xml_node &node, bool indent = false);

// Attribute text (case-insensitive name); empty when absent.
QString Attr(const pugi::xml_node &node, const char *name);
bool HasAttr(const pugi::xml_node &node, const char *name);
int AttrInt(const pugi::xml_node &node, const char *name, int fallback = 0);
// Sets (replacing any attribute of that name in another case) an attribute.
void SetAttr(pugi::xml_node node, const char *name, const QString &value);
void SetAttr(pugi::xml_node node, const char *name, qint64 value);

// True when the node's name equals name without regard to case.
bool Is(const pugi::xml_node &node, const char *name);
// First child element with that name (case-insensitive), or an empty node.
pugi::xml_node Child(const pugi::xml_node &node, const char *name);

QString Name(const pugi::xml_node &node);
QByteArray Utf8(const QString &text);

} // namespace xml
