/*
 * Turns one pushed driver message into plain fields and recognises two kinds of text in them by
 * their leading characters.
 */
#include "frames/messages/TDriverQuery.h"

#include "core/XmlHelpers.h"
#include "model/TDriverListHandler.h"

TDriverQuery::TDriverQuery(const pugi::xml_node &item)
{
    id = GetAttrInt(item, "id");
    subid = GetAttrInt(item, "subid");
    pugi::xml_node m = item.first_child();
    // Text and comment nodes ahead of the report are stepped over, so whitespace in the XML does
    // not hide it.
    while (m && m.type() != pugi::node_element)
        m = m.next_sibling();
    if (!m)
        return;
    cust = GetAttrText(m, "cust").left(10);
    drno = GetAttrInt(m, "driver");
    jobno = GetAttrInt(m, "jobno");
    bday = GetAttrInt(m, "bday");
    suburb = GetAttrText(m, "suburb");
    mtype = GetAttrText(m, "mtype");
    data = GetAttrText(m, "data").trimmed();
    time = GetAttrDateTime(m, "time");
    // With no driver list loaded, despno stays empty.
    if (DriverListHandler)
        despno = DriverListHandler->GetDriverDisplayNumber(drno).left(10);
}

bool TDriverQuery::IsLogOffRequest(const QString &mtype)
{
    // Index 8, between the two parts, is not compared: "MESSAGE: !REQLOGOFF!" and
    // "MESSAGE:x!REQLOGOFF!" both match.
    return mtype.left(8).compare(QLatin1String("MESSAGE:"), Qt::CaseInsensitive) == 0 &&
           mtype.mid(9, 11).compare(QLatin1String("!REQLOGOFF!"), Qt::CaseInsensitive) == 0;
}

bool TDriverQuery::IsUnitStatus() const
{
    return data.left(12).compare(QLatin1String("Unit Status:"), Qt::CaseInsensitive) == 0;
}
