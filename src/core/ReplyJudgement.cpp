#include "core/ReplyJudgement.h"

#include "core/TFQivP.h"

#include <QHash>

namespace {

QString Attr(const pugi::xml_node &n, const char *name)
{
    return QString::fromUtf8(n.attribute(name).value()).trimmed();
}

bool SameName(const char *a, const QString &b)
{
    return QString::fromUtf8(a).compare(b, Qt::CaseInsensitive) == 0;
}

// The reply's "qiv" root, from a document or any node of its top level.
pugi::xml_node ReplyRoot(const pugi::xml_node &reply)
{
    pugi::xml_node n = reply.type() == pugi::node_document ? reply.first_child() : reply;
    for (; n; n = n.next_sibling())
        if (n.type() == pugi::node_element && SameName(n.name(), QStringLiteral("qiv")))
            return n;
    return pugi::xml_node();
}

TReplyJudgement Failed(const QString &reason)
{
    TReplyJudgement j;
    j.reason = reason;
    return j;
}

} // namespace

QString LinkBusyReason()
{
    return QStringLiteral("the link to the server is busy");
}

QString NoReplyReason()
{
    return QStringLiteral("no reply from the server");
}

QStringList RequestSections(const pugi::xml_node &requestRoot)
{
    pugi::xml_node root = requestRoot;
    if (root.type() == pugi::node_document)
        for (root = requestRoot.first_child(); root && root.type() != pugi::node_element; root = root.next_sibling()) {
        }
    QStringList names;
    // The "version" element heads a request (its protocol version) and asks
    // nothing to be done: the server need not answer it.
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && !SameName(c.name(), QStringLiteral("version")))
            names << QString::fromUtf8(c.name());
    return names;
}

QString RefusalReason(const pugi::xml_node &section)
{
    for (const char *name : {"message", "reason", "REASON", "error", "ERROR"}) {
        const QString text = Attr(section, name);
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

QString RefusalText(const QString &sentence, const QString &why)
{
    return why.trimmed().isEmpty() ? sentence : sentence + QStringLiteral("\r\n") + why.trimmed();
}

TReplyJudgement JudgeReply(const QStringList &sent, const pugi::xml_node &reply, bool answered, bool linkBusy)
{
    if (linkBusy)
        return Failed(LinkBusyReason());
    if (!answered)
        return Failed(NoReplyReason());
    const pugi::xml_node root = ReplyRoot(reply);
    if (!root)
        return Failed(NoReplyReason());
    if (sent.isEmpty())
        return Failed(QStringLiteral("the request carried nothing to do"));

    QHash<QString, int> seen; // how many sections of each name were matched so far
    for (int i = 0; i < sent.size(); ++i) {
        const QString name = sent.at(i);
        const int nth = seen[name.toLower()]++;
        pugi::xml_node section;
        int count = 0;
        for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element && SameName(c.name(), name) && count++ == nth) {
                section = c;
                break;
            }
        TReplyJudgement j;
        j.section = name;
        j.index = i;
        j.node = section;
        if (!section) {
            j.reason = QStringLiteral("the server's reply has no \"%1\" section").arg(name);
            return j;
        }
        j.error = Attr(section, "ERROR");
        const QString why = RefusalReason(section);
        const QString status = Attr(section, "STATUS");
        if (Attr(section, "command").compare(QLatin1String("ERROR"), Qt::CaseInsensitive) == 0) {
            j.reason = why.isEmpty() ? QStringLiteral("the server could not carry out \"%1\"").arg(name) : why;
            return j;
        }
        if (status.isEmpty()) {
            j.reason = why.isEmpty() ? QStringLiteral("the server's reply to \"%1\" gave no status").arg(name) : why;
            return j;
        }
        if (status.compare(QLatin1String("SUCCESS"), Qt::CaseInsensitive) != 0) {
            j.reason = why.isEmpty() ? QStringLiteral("the server answered \"%1\"").arg(status) : why;
            return j;
        }
    }
    TReplyJudgement done;
    done.ok = true;
    return done;
}

TReplyJudgement JudgeSection(const pugi::xml_node &section)
{
    if (!section || section.type() != pugi::node_element)
        return Failed(NoReplyReason());
    pugi::xml_document one;
    one.append_child("qiv").append_copy(section);
    return JudgeReply({QString::fromUtf8(section.name())}, one, true);
}

TReplyJudgement SendAndJudge(TFQivP &link, const QStringList &sections, const QString &module, int timeout,
                             int inType, int outType)
{
    if (link.busy)
        return Failed(LinkBusyReason());
    // The link may go while the request waits: read it only after a reply.
    if (!link.MessageQiv(module, inType, outType, timeout) || !link.xmlActive)
        return Failed(NoReplyReason());
    return JudgeReply(sections, link.xml, true);
}

TReplyJudgement SendAndJudge(TFQivP &link, const QString &module, int timeout, int inType, int outType)
{
    return SendAndJudge(link, RequestSections(link.xml), module, timeout, inType, outType);
}
