#pragma once
// What a list handler saw, as the push tests record it.
#include <QString>

#include <pugixml.hpp>

#include <sstream>

struct Event {
    int func;
    QString tag;  // which registration saw it
    QString item; // the item's XML, or empty
};

inline QString ItemText(pugi::xml_node item)
{
    if (!item)
        return QString();
    std::ostringstream os;
    item.print(os, "", pugi::format_raw);
    return QString::fromStdString(os.str());
}
