#pragma once
// Elements kept as text in the test server's tables (jobs, customers).
#include <QString>

#include <pugixml.hpp>

namespace StoredXml {

// The element as stored: UTF-8 text without indentation.
QString Text(const pugi::xml_node &node);
// Parses stored text; false when it is not XML or holds no element.
bool Parse(const QString &text, pugi::xml_document &doc);
// Gives out the stored element's attributes that out does not have yet, and
// copies of all its children.
void CopyInto(const pugi::xml_node &stored, pugi::xml_node out);

} // namespace StoredXml
