#pragma once
// XML on one line as pugixml writes it raw: the form in which tests compare
// what the code built with the text they expect.
#include <pugixml.hpp>

#include <sstream>
#include <string>

// A node and everything below it, raw.
inline std::string RawXml(const pugi::xml_node &node)
{
    std::ostringstream out;
    node.print(out, "", pugi::format_raw);
    return out.str();
}

// An XML text read and written raw again, node after node, so that an
// expected text may be laid out over several lines.
inline std::string NormalisedXml(const char *xml)
{
    pugi::xml_document doc;
    doc.load_string(xml);
    std::string all;
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
        all += RawXml(n);
    return all;
}
