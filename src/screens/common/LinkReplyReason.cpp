/*
 * Finds why a link's last request failed, ruling out a missing link and a busy one before the held
 * reply is judged.
 */
#include "screens/common/LinkReplyReason.h"

#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"

QString LinkReplyReason(TFQivP *link, const char *section, TReplyContract contract)
{
    if (!link)
        return NoReplyReason();
    if (link->busy)
        return LinkBusyReason();
    const TReplyJudgement j = JudgeReply({QString::fromLatin1(section)}, link->xml, link->xmlActive, false, contract);
    return j ? QString() : j.reason;
}
