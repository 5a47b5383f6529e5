#include "commands/DriverMessage.h"

#include "core/Globals.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"

bool DCSendMessage(int drno, const QString &message, const QString &username, TFQivP *link)
{
    if (!link)
        link = FQivP;
    if (!link || link->busy)
        return false;
    link->InitXML(QStringLiteral("qiv"));
    pugi::xml_node e = link->xml.document_element().append_child("sendmessage");
    SetAttr(e, "driver", IntToAttr(drno));
    SetAttr(e, "message", TextToAttr(message));
    SetAttr(e, "username", TextToAttr(username));
    if (!link->MessageQiv(QStringLiteral("zenkmobile"), 1, 1, 60) || !link->xmlActive)
        return false;
    for (pugi::xml_node s = link->xml.document_element().first_child(); s; s = s.next_sibling()) {
        if (s.type() != pugi::node_element)
            continue;
        if (GetAttrText(s, "command").compare(QLatin1String("ERROR"), Qt::CaseInsensitive) == 0)
            return false;
        const QString status = GetAttrText(s, "STATUS");
        if (!status.isEmpty() && status.compare(QLatin1String("SUCCESS"), Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}
