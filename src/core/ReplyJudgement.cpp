#include "core/ReplyJudgement.h"

#include "core/TFQivP.h"

#include <QHash>

namespace {

// An attribute's value, its name compared without regard to case (an exact
// match first).
QString Attr(const pugi::xml_node &n, const char *name)
{
    pugi::xml_attribute a = n.attribute(name);
    for (pugi::xml_attribute c = n.first_attribute(); c && !a; c = c.next_attribute())
        if (qstricmp(c.name(), name) == 0)
            a = c;
    return QString::fromUtf8(a.value()).trimmed();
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

QList<TReplyJudgement> JudgeEachSection(const QStringList &sent, const pugi::xml_node &reply, bool answered,
                                        bool linkBusy, TReplyContract contract)
{
    QList<TReplyJudgement> out;
    const pugi::xml_node root = ReplyRoot(reply);
    if (linkBusy || !answered || !root) {
        const TReplyJudgement whole = Failed(linkBusy ? LinkBusyReason() : NoReplyReason());
        for (int i = 0; i < sent.size(); ++i)
            out << whole;
        return out;
    }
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
        out << j;
        TReplyJudgement &o = out.last();
        const bool statusRead = contract == TReplyContract::Status;
        if (!section && statusRead) {
            o.reason = QStringLiteral("the server's reply has no \"%1\" section").arg(name);
            continue;
        }
        o.error = Attr(section, "ERROR");
        const QString why = RefusalReason(section);
        const QString status = Attr(section, "STATUS");
        if (Attr(section, "command").compare(QLatin1String("ERROR"), Qt::CaseInsensitive) == 0)
            o.reason = why.isEmpty() ? QStringLiteral("the server could not carry out \"%1\"").arg(name) : why;
        else if (status.isEmpty() && statusRead)
            o.reason = why.isEmpty() ? QStringLiteral("the server's reply to \"%1\" gave no status").arg(name) : why;
        else if (!status.isEmpty() && status.compare(QLatin1String("SUCCESS"), Qt::CaseInsensitive) != 0)
            o.reason = why.isEmpty() ? QStringLiteral("the server answered \"%1\"").arg(status) : why;
        else {
            o.ok = true;
            o.section.clear();
            o.index = -1;
            o.node = pugi::xml_node();
        }
    }
    return out;
}

TReplyJudgement JudgeReply(const QStringList &sent, const pugi::xml_node &reply, bool answered, bool linkBusy,
                           TReplyContract contract)
{
    if (linkBusy)
        return Failed(LinkBusyReason());
    if (!answered)
        return Failed(NoReplyReason());
    if (!ReplyRoot(reply))
        return Failed(NoReplyReason());
    if (sent.isEmpty())
        return Failed(QStringLiteral("the request carried nothing to do"));
    for (const TReplyJudgement &j : JudgeEachSection(sent, reply, answered, linkBusy, contract))
        if (!j)
            return j;
    TReplyJudgement done;
    done.ok = true;
    return done;
}

TReplyJudgement JudgeSection(const pugi::xml_node &section, TReplyContract contract, bool answered)
{
    if (!section || section.type() != pugi::node_element) {
        if (!answered)
            return Failed(NoReplyReason());
        if (contract == TReplyContract::Status)
            return Failed(QStringLiteral("the server's reply has no section for the request"));
        TReplyJudgement done;
        done.ok = true;
        return done;
    }
    pugi::xml_document one;
    one.append_child("qiv").append_copy(section);
    return JudgeReply({QString::fromUtf8(section.name())}, one, true, false, contract);
}

TReplyJudgement SendAndJudge(TFQivP &link, const QStringList &sections, const QString &module, int timeout,
                             int inType, int outType, TReplyContract contract)
{
    if (link.busy)
        return Failed(LinkBusyReason());
    // The link may go while the request waits: read it only after a reply.
    if (!link.MessageQiv(module, inType, outType, timeout) || !link.xmlActive)
        return Failed(NoReplyReason());
    return JudgeReply(sections, link.xml, true, false, contract);
}

TReplyJudgement SendAndJudge(TFQivP &link, const QString &module, int timeout, int inType, int outType,
                             TReplyContract contract)
{
    return SendAndJudge(link, RequestSections(link.xml), module, timeout, inType, outType, contract);
}
