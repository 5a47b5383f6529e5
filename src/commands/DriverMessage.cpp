/*
 * Builds one request on a link, sends it and turns the judged reply into true or false, handing
 * the reason for a failure to the caller's optional `why`.
 */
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
    // InitXML below works on the link's own document, so a busy link is turned away before that
    // document is touched.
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
    // Sent unless the server refuses it: its answer's STATUS is not read.
    const TReplyJudgement j = SendAndJudge(*link, QStringLiteral("zenkmobile"), 60, 1, 1, TReplyContract::RefusalOnly);
    if (!j && why)
        *why = j.reason;
    return bool(j);
}
