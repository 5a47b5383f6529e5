#include "commands/DriverMessage.h"

#include "core/Globals.h"
#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"

bool DCSendMessage(int drno, const QString &message, const QString &username, TFQivP *link, QString *why)
{
    if (!link)
        link = FQivP;
    if (!link) {
        if (why)
            *why = NoReplyReason();
        return false;
    }
    if (link->busy) {
        if (why)
            *why = LinkBusyReason();
        return false;
    }
    link->InitXML(QStringLiteral("qiv"));
    pugi::xml_node e = link->xml.document_element().append_child("sendmessage");
    SetAttr(e, "driver", IntToAttr(drno));
    SetAttr(e, "message", TextToAttr(message));
    SetAttr(e, "username", TextToAttr(username));
    const TReplyJudgement j = SendAndJudge(*link, QStringLiteral("zenkmobile"));
    if (!j && why)
        *why = j.reason;
    return bool(j);
}
