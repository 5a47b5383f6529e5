/*
 * Sends a page request for a keyed record file and sorts the answer into records, end of range or
 * refusal. SendKeyedPage does the exchange and hands the reply to JudgeKeyedPage, which finds the
 * "qiv" root, then the section named after the file, then weighs that section's attributes. The
 * section of a page points into the link's document, so its records must be read before the next
 * request is built there.
 */
#include "core/KeyedSearch.h"

#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"

namespace {

bool SameKeyName(const char *a, const char *b)
{
    return qstricmp(a, b) == 0;
}

TKeyedPage Refused(const QString &reason)
{
    TKeyedPage p;
    p.state = TKeyedPage::Refused;
    p.reason = reason;
    return p;
}

// The reply's "qiv" root, from a document or any node of its top level.
pugi::xml_node ReplyRoot(const pugi::xml_node &reply)
{
    // A document is searched from its first child, any other node from itself onwards; a
    // declaration or comment before the root is passed over.
    pugi::xml_node n = reply.type() == pugi::node_document ? reply.first_child() : reply;
    for (; n; n = n.next_sibling())
        if (n.type() == pugi::node_element && SameKeyName(n.name(), "qiv"))
            return n;
    return pugi::xml_node();
}

// The page's own reason: its description, else the reason a refusal gives.
QString PageReason(const pugi::xml_node &section)
{
    for (pugi::xml_attribute a = section.first_attribute(); a; a = a.next_attribute())
        if (SameKeyName(a.name(), "description")) {
            const QString text = QString::fromUtf8(a.value()).trimmed();
            // A blank description does not count, so the search goes on and may end at
            // RefusalReason.
            if (!text.isEmpty())
                return text;
        }
    return RefusalReason(section);
}

} // namespace

TKeyedPage JudgeKeyedPage(const pugi::xml_node &reply, const char *file, bool answered, bool linkBusy)
{
    // Comes before any look at the reply, because a busy link's document belongs to another
    // request.
    if (linkBusy)
        return Refused(LinkBusyReason());
    const pugi::xml_node root = ReplyRoot(reply);
    if (!answered || !root)
        return Refused(NoReplyReason());
    pugi::xml_node section;
    for (pugi::xml_node c = root.first_child(); c && !section; c = c.next_sibling())
        if (c.type() == pugi::node_element && SameKeyName(c.name(), file))
            section = c;
    // state starts as Refused, and the early returns below rely on that; only the last lines
    // change it.
    TKeyedPage p;
    p.answered = true;
    p.section = section;
    if (!section) {
        p.reason = QStringLiteral("the server's reply has no \"%1\" section").arg(QLatin1String(file));
        return p;
    }
    const QString why = PageReason(section);
    bool success = false;
    // The walk covers all the attributes before success counts, since names match in any letter
    // case: status="Success" followed by STATUS="FAILED" is still Refused.
    for (pugi::xml_attribute a = section.first_attribute(); a; a = a.next_attribute()) {
        const QString value = QString::fromUtf8(a.value()).trimmed();
        if (SameKeyName(a.name(), "command") && value.compare(QLatin1String("ERROR"), Qt::CaseInsensitive) == 0) {
            p.reason = why.isEmpty() ? QStringLiteral("the server could not carry out \"%1\"").arg(QLatin1String(file))
                                     : why;
            return p;
        }
        if (!SameKeyName(a.name(), "status"))
            continue;
        // A refusal word (the judgement's, IsRefusalWord) refuses the page.
        if (IsRefusalWord(value)) {
            p.reason = why.isEmpty() ? QStringLiteral("the server answered \"%1\"").arg(value) : why;
            return p;
        }
        success = success || value.compare(QLatin1String("Success"), Qt::CaseInsensitive) == 0;
    }
    // Without a refusal, a missing status or a word such as "EOF" means End.
    p.state = success ? TKeyedPage::Records : TKeyedPage::End;
    return p;
}

TKeyedPage SendKeyedPage(TFQivP &link, const char *file, int timeout)
{
    // Passes an empty node instead of link.xml, which holds the other request.
    if (link.busy)
        return JudgeKeyedPage(pugi::xml_node(), file, false, true);
    // The reply is read only after one came; why none came is the link's to
    // say (the one way of saying it).
    const bool answered = link.MessageQiv(QStringLiteral("qivpisam"), 1, 1, timeout) && link.xmlActive;
    TKeyedPage page = JudgeKeyedPage(link.xml, file, answered);
    // Replaces the general no-reply reason with the link's own account of the failure.
    if (!answered)
        page.reason = FailedRequestReason(&link);
    return page;
}
