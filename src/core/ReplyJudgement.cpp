#include "core/ReplyJudgement.h"

#include "core/TFQivP.h"

#include <QHash>

#include <cctype>
#include <string_view>
#include <utility>
#include <vector>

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


// An attribute value without the blanks around it.
std::string_view Trimmed(const char *text)
{
    std::string_view v(text);
    while (!v.empty() && std::isspace(static_cast<unsigned char>(v.front())))
        v.remove_prefix(1);
    while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back())))
        v.remove_suffix(1);
    return v;
}

bool Same(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A job number: a whole number of digits, else 0 (not checked).
qint64 JobNumber(std::string_view v)
{
    qint64 n = 0;
    if (v.empty() || v.size() > 15)
        return 0;
    for (const char c : v) {
        if (c < '0' || c > '9')
            return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

enum class Echo { Matches, Other };

// Every signal one reply section gives, from one walk over its attributes
// (a name given twice, or in two cases, is read each time).
struct Said
{
    bool commandError = false;
    bool hasStatus = false;
    std::string_view refusedStatus; // the first STATUS word other than "SUCCESS"
    std::vector<std::string_view> commands; // other than "ERROR"
    std::vector<qint64> books;              // 0 for one that is no number

    bool Refuses() const { return commandError || !refusedStatus.empty(); }

    // Whether the section answers the sent one: each command it gives is
    // the one sent, each job number the one sent (where the request sent
    // one).
    Echo Echoes(const TSentSections::Section &sent) const
    {
        if (!sent.command.isEmpty()) {
            const QByteArray command = sent.command.trimmed().toUtf8();
            for (const std::string_view c : commands)
                if (!c.empty() && !Same(c, std::string_view(command.constData(), size_t(command.size()))))
                    return Echo::Other;
        }
        if (sent.book > 0)
            for (const qint64 b : books)
                if (b > 0 && b != sent.book)
                    return Echo::Other;
        return Echo::Matches;
    }
};

Said Read(const pugi::xml_node &section)
{
    Said s;
    for (pugi::xml_attribute a = section.first_attribute(); a; a = a.next_attribute()) {
        const char *name = a.name();
        if (qstricmp(name, "STATUS") == 0) {
            const std::string_view v = Trimmed(a.value());
            if (v.empty())
                continue;
            s.hasStatus = true;
            if (s.refusedStatus.empty() && !Same(v, "SUCCESS"))
                s.refusedStatus = v;
        } else if (qstricmp(name, "command") == 0) {
            const std::string_view v = Trimmed(a.value());
            if (Same(v, "ERROR"))
                s.commandError = true;
            else
                s.commands.push_back(v);
        } else if (qstricmp(name, "book") == 0) {
            s.books.push_back(JobNumber(Trimmed(a.value())));
        }
    }
    return s;
}

// The sent sections of one name and the reply's sections of that name.
struct Group
{
    std::vector<int> sent;                // places in the request
    std::vector<pugi::xml_node> replied;  // the n-th answers the n-th sent
    std::vector<pugi::xml_node> copies;   // more than were sent
};

// The judgement of one sent section by the reply section that answers it
// (none: missing).
TReplyJudgement Judge(const TSentSections::Section &sent, const pugi::xml_node &section, TReplyContract contract)
{
    const QString &name = sent.name;
    TReplyJudgement o;
    o.section = name;
    o.node = section;
    const bool statusRead = contract == TReplyContract::Status;
    if (!section) {
        if (statusRead)
            o.reason = QStringLiteral("the server's reply has no \"%1\" section").arg(name);
        else
            o.ok = true;
        return o;
    }
    const Said said = Read(section);
    o.error = Attr(section, "ERROR");
    const QString why = RefusalReason(section);
    if (said.Echoes(sent) == Echo::Other)
        o.reason = QStringLiteral("the server's reply answered another request");
    else if (said.commandError)
        o.reason = why.isEmpty() ? QStringLiteral("the server could not carry out \"%1\"").arg(name) : why;
    else if (!said.refusedStatus.empty())
        o.reason = why.isEmpty() ? QStringLiteral("the server answered \"%1\"")
                                       .arg(QString::fromUtf8(said.refusedStatus.data(), qsizetype(said.refusedStatus.size())))
                                 : why;
    else if (!said.hasStatus && statusRead)
        o.reason = why.isEmpty() ? QStringLiteral("the server's reply to \"%1\" gave no status").arg(name) : why;
    else
        o.ok = true;
    return o;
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

TSentSections::TSentSections(const QStringList &names)
{
    m_sections.reserve(names.size());
    for (const QString &n : names)
        m_sections.append({n, QString(), 0});
}

TSentSections::TSentSections(std::initializer_list<QString> names)
{
    for (const QString &n : names)
        m_sections.append({n, QString(), 0});
}

TSentSections RequestSent(const pugi::xml_node &requestRoot)
{
    pugi::xml_node root = requestRoot;
    if (root.type() == pugi::node_document)
        for (root = requestRoot.first_child(); root && root.type() != pugi::node_element; root = root.next_sibling()) {
        }
    TSentSections sent;
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && !SameName(c.name(), QStringLiteral("version")))
            sent.append({QString::fromUtf8(c.name()), QString::fromUtf8(c.attribute("command").value()).trimmed(),
                         JobNumber(Trimmed(c.attribute("book").value()))});
    return sent;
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

QList<TReplyJudgement> JudgeEachSection(const TSentSections &sent, const pugi::xml_node &reply, bool answered,
                                        bool linkBusy, TReplyContract contract)
{
    QList<TReplyJudgement> out;
    out.reserve(sent.size());
    const pugi::xml_node root = ReplyRoot(reply);
    if (linkBusy || !answered || !root) {
        const TReplyJudgement whole = Failed(linkBusy ? LinkBusyReason() : NoReplyReason());
        for (qsizetype i = 0; i < sent.size(); ++i)
            out << whole;
        return out;
    }

    // The sent sections by name (names compared without regard to case),
    // each name with its sections in the order sent.
    QHash<QByteArray, int> groupOf;
    std::vector<Group> groups;
    std::vector<std::pair<int, int>> placeOf(size_t(sent.size())); // group, n-th of its name
    for (qsizetype i = 0; i < sent.size(); ++i) {
        const QByteArray key = sent.at(i).name.toUtf8().toLower();
        auto g = groupOf.constFind(key);
        if (g == groupOf.constEnd()) {
            g = groupOf.insert(key, int(groups.size()));
            groups.emplace_back();
        }
        Group &group = groups[size_t(*g)];
        placeOf[size_t(i)] = {*g, int(group.sent.size())};
        group.sent.push_back(int(i));
    }

    // One pass over the reply: the n-th section of a name answers the n-th
    // sent of that name; further ones are copies.
    QByteArray key;
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        key = QByteArray(c.name()).toLower();
        const auto g = groupOf.constFind(key);
        if (g == groupOf.constEnd())
            continue;
        Group &group = groups[size_t(*g)];
        if (group.replied.size() < group.sent.size())
            group.replied.push_back(c);
        else
            group.copies.push_back(c);
    }

    for (qsizetype i = 0; i < sent.size(); ++i) {
        const auto [g, nth] = placeOf[size_t(i)];
        const Group &group = groups[size_t(g)];
        const pugi::xml_node section = nth < int(group.replied.size()) ? group.replied[size_t(nth)] : pugi::xml_node();
        out << Judge(sent.at(i), section, contract);
        out.last().index = int(i);
    }

    // A copy that refuses refuses the section it copies; one that answers
    // another request is no answer of this one.
    for (const Group &group : groups) {
        for (const pugi::xml_node &copy : group.copies) {
            const Said said = Read(copy);
            if (!said.Refuses())
                continue;
            int target = group.sent.back();
            for (const int i : group.sent)
                if (sent.at(i).book > 0 && said.books.size() == 1 && said.books.front() == sent.at(i).book) {
                    target = i;
                    break;
                }
            if (!out[target].ok || said.Echoes(sent.at(target)) != Echo::Matches)
                continue;
            out[target] = Judge(sent.at(target), copy, contract);
            out[target].index = target;
        }
    }
    for (TReplyJudgement &j : out)
        if (j.ok) {
            j.section.clear();
            j.index = -1;
            j.node = pugi::xml_node();
        }
    return out;
}

TReplyJudgement JudgeReply(const TSentSections &sent, const pugi::xml_node &reply, bool answered, bool linkBusy,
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
    TReplyJudgement j = Judge({QString::fromUtf8(section.name()), QString(), 0}, section, contract);
    if (j.ok) {
        j.section.clear();
        j.node = pugi::xml_node();
    } else {
        j.index = 0;
    }
    return j;
}

TReplyJudgement SendAndJudge(TFQivP &link, const TSentSections &sections, const QString &module, int timeout,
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
    return SendAndJudge(link, RequestSent(link.xml), module, timeout, inType, outType, contract);
}
