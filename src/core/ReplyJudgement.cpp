#include "core/ReplyJudgement.h"

#include "core/TFQivP.h"
#include "core/XmlHelpers.h"

#include <QHash>

#include <cctype>
#include <optional>
#include <string_view>
#include <unordered_map>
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

bool SameAttributeName(const char *a, const QString &b)
{
    return QString::fromUtf8(a).compare(b, Qt::CaseInsensitive) == 0;
}

// The reply's "qiv" root, from a document or any node of its top level. A
// body of two root elements is not one reply (a lenient parse of
// "<qiv>SUCCESS</qiv><qiv>ERROR</qiv>" offers either): none of its roots
// is the answer.
pugi::xml_node JudgedReplyRoot(const pugi::xml_node &reply)
{
    const pugi::xml_node document = reply.type() == pugi::node_document ? reply : reply.parent();
    if (document.type() == pugi::node_document) {
        const pugi::xml_node root = SoleRootElement(document);
        return root && SameAttributeName(root.name(), QStringLiteral("qiv")) ? root : pugi::xml_node();
    }
    for (pugi::xml_node n = reply; n; n = n.next_sibling())
        if (n.type() == pugi::node_element && SameAttributeName(n.name(), QStringLiteral("qiv")))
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

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Two ASCII words alike without regard to case.
bool Same(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// A UTF-8 text and a text alike without regard to case.
bool Same(std::string_view utf8, const QString &text)
{
    if (qsizetype(utf8.size()) == text.size()) {
        bool ascii = true;
        for (qsizetype i = 0; i < text.size() && ascii; ++i) {
            const char16_t t = text.at(i).unicode();
            const char u = utf8[size_t(i)];
            if (t >= 0x80 || static_cast<unsigned char>(u) >= 0x80)
                ascii = false;
            else if (Lower(u) != Lower(char(t)))
                return false;
        }
        if (ascii)
            return true;
    }
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).compare(text, Qt::CaseInsensitive) == 0;
}

// A UTF-8 text and a text alike, letter for letter.
bool Equal(std::string_view utf8, const QString &text)
{
    if (qsizetype(utf8.size()) == text.size()) {
        qsizetype i = 0;
        for (; i < text.size(); ++i) {
            const char16_t t = text.at(i).unicode();
            if (t >= 0x80 || static_cast<unsigned char>(utf8[size_t(i)]) >= 0x80)
                break;
            if (char(t) != utf8[size_t(i)])
                return false;
        }
        if (i == text.size())
            return true;
    }
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())) == text;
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

// Every signal one reply section gives, from one walk over its attributes
// (a name given twice, or in two cases, is read each time): its refusals,
// and what it echoes of a request (the commands and job numbers), against
// which AnswersAnother tells whether it answers a sent section.
struct Said
{
    bool commandError = false;
    bool hasStatus = false;
    std::string_view refusedStatus; // the first STATUS word other than a success word
    std::string_view command;       // the first command it gives but "ERROR"
    bool commands = false;          // it gives another command besides that one
    qint64 book = 0;                // its job number (the first), 0 when none
    int books = 0;                  // how many it gives
    qint64 someBook = 0;            // the first job number of them above 0
    bool moreBooks = false;         // it gives another job number above 0 besides that one

    bool Refuses() const { return commandError || !refusedStatus.empty(); }
    // It answers another request than `sent`: a command it gives (but
    // "ERROR") is not the one sent, or a job number it gives is not the one
    // sent (where the request sent one).
    bool AnswersAnother(const TSentSections::Section &sent) const
    {
        return (!command.empty() && !sent.command.isEmpty() && (commands || !Same(command, sent.command)))
               || (sent.book > 0 && (moreBooks || (someBook > 0 && someBook != sent.book)));
    }
};

// The attribute names the judgement reads, told by their first letter before
// they are compared.
bool NameIs(const char *name, char first, const char *word)
{
    return Lower(name[0]) == first && qstricmp(name, word) == 0;
}

// By `terms`: the request's status attribute, its own success word (empty:
// none) and whether "SUCCESS" is done beside it. `sent`, when known, is the
// section the reply answers: a value it sent in a status attribute, echoed
// in the other spelling, refuses nothing.
Said Read(const pugi::xml_node &section, const TReplyTerms &terms, const TSentSections::Section *sent = nullptr)
{
    const std::string_view word = terms.successWord;
    const bool success = terms.TakesSuccess();
    Said s;
    for (pugi::xml_attribute a = section.first_attribute(); a; a = a.next_attribute()) {
        const char *name = a.name();
        if (NameIs(name, 's', "STATUS")) {
            const std::string_view v = Trimmed(a.value());
            if (v.empty())
                continue;
            if (terms.statusName == name) {
                // The request's own status: any word but its success word refuses.
                s.hasStatus = true;
                if (s.refusedStatus.empty() && !(success && Same(v, std::string_view("SUCCESS")))
                    && !(!word.empty() && Same(v, word)))
                    s.refusedStatus = v;
            } else if (s.refusedStatus.empty() && IsRefusalWord(v)
                       && !(sent && !sent->status.isEmpty() && Same(v, sent->status))) {
                // The other spelling: a refusal word, but for an echo of
                // what the section sent.
                s.refusedStatus = v;
            }
        } else if (NameIs(name, 'c', "command")) {
            const std::string_view v = Trimmed(a.value());
            if (Same(v, std::string_view("ERROR")))
                s.commandError = true;
            else if (!v.empty() && s.command.empty())
                s.command = v;
            else if (!v.empty() && !Same(v, s.command))
                s.commands = true;
        } else if (NameIs(name, 'b', "book")) {
            const qint64 book = JobNumber(Trimmed(a.value()));
            if (s.books++ == 0)
                s.book = book;
            if (book > 0 && s.someBook == 0)
                s.someBook = book;
            else if (book > 0 && book != s.someBook)
                s.moreBooks = true;
        }
    }
    return s;
}

// The sent sections of one name and the reply's sections of that name.
struct Group
{
    QString name;                         // as first sent
    std::vector<int> sent;                // places in the request
    std::vector<pugi::xml_node> replied;  // the n-th answers the n-th sent
    std::vector<pugi::xml_node> copies;   // more than were sent
};

// The judgement of one sent section by the reply section that answers it
// (none: missing); the reasons are made only for a section not done.
TReplyJudgement Judge(const TSentSections::Section &sent, const pugi::xml_node &section, const TReplyTerms &terms)
{
    const QString &name = sent.name;
    TReplyJudgement o;
    const bool statusRead = ContractReadsStatus(terms.contract);
    if (!section) {
        o.ok = !ContractReadsSection(terms.contract);
        if (!o.ok) {
            o.section = name;
            o.reason = QStringLiteral("the server's reply has no \"%1\" section").arg(name);
        }
        return o;
    }
    const Said said = Read(section, terms, &sent);
    const bool other = said.AnswersAnother(sent);
    if (!other && !said.Refuses() && (said.hasStatus || !statusRead)) {
        o.ok = true;
        return o;
    }
    o.another = other;
    o.section = name;
    o.node = section;
    // Another request's refusal is not this one's ERROR.
    if (!other)
        o.error = QString::fromUtf8(section.attribute("ERROR").value()).trimmed();
    const QString why = RefusalReason(section);
    if (other)
        o.reason = QStringLiteral("the server's reply answered another request");
    else if (said.commandError)
        o.reason = why.isEmpty() ? QStringLiteral("the server could not carry out \"%1\"").arg(name) : why;
    else if (!said.refusedStatus.empty())
        o.reason = why.isEmpty() ? QStringLiteral("the server answered \"%1\"")
                                       .arg(QString::fromUtf8(said.refusedStatus.data(), qsizetype(said.refusedStatus.size())))
                                 : why;
    else
        o.reason = why.isEmpty() ? QStringLiteral("the server's reply to \"%1\" gave no status").arg(name) : why;
    return o;
}

// The sent sections grouped by name, each reply section of a sent name
// placed with them, from one pass over the reply.
struct Matched
{
    std::vector<Group> groups;
    std::vector<std::pair<int, int>> placeOf; // each sent section's group and n-th of its name

    // The reply section that answers the i-th sent one (none: missing).
    pugi::xml_node Answer(qsizetype i) const
    {
        const auto [g, nth] = placeOf[size_t(i)];
        const Group &group = groups[size_t(g)];
        return nth < int(group.replied.size()) ? group.replied[size_t(nth)] : pugi::xml_node();
    }
};

Matched Match(const TSentSections &sent, const pugi::xml_node &root)
{
    Matched m;
    std::vector<Group> &groups = m.groups;
    std::vector<std::pair<int, int>> &placeOf = m.placeOf;
    placeOf.resize(size_t(sent.size()));

    // The sent sections by name (names compared without regard to case),
    // each name with its sections in the order sent. A request mostly sends
    // one name many times: the last name found is tried first.
    QHash<QString, int> groupOf;
    int last = -1;
    for (qsizetype i = 0; i < sent.size(); ++i) {
        const QString &name = sent.at(i).name;
        if (last < 0 || groups[size_t(last)].name.compare(name, Qt::CaseInsensitive) != 0) {
            const QString key = name.toLower();
            auto g = groupOf.constFind(key);
            if (g == groupOf.constEnd()) {
                g = groupOf.insert(key, int(groups.size()));
                groups.push_back(Group{name, {}, {}, {}});
            }
            last = *g;
        }
        Group &group = groups[size_t(last)];
        placeOf[size_t(i)] = {last, int(group.sent.size())};
        group.sent.push_back(int(i));
    }

    // One pass over the reply: the n-th section of a name answers the n-th
    // sent of that name; further ones are copies.
    QByteArray utf8Name; // the name of the last group found, as UTF-8
    last = -1;
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        if (last < 0 || qstricmp(c.name(), utf8Name.constData()) != 0) {
            const auto g = groupOf.constFind(QString::fromUtf8(c.name()).toLower());
            if (g == groupOf.constEnd())
                continue;
            last = *g;
            utf8Name = QByteArray(c.name());
        }
        Group &group = groups[size_t(last)];
        if (group.replied.size() < group.sent.size())
            group.replied.push_back(c);
        else
            group.copies.push_back(c);
    }
    return m;
}

// The value a request section sends in a status attribute (any spelling,
// the first; trimmed), empty when none.
std::string_view SentStatus(const pugi::xml_node &section)
{
    for (pugi::xml_attribute a = section.first_attribute(); a; a = a.next_attribute())
        if (NameIs(a.name(), 's', "STATUS"))
            return Trimmed(a.value());
    return {};
}

} // namespace

// The refusal words (the header says where each comes from).
bool IsRefusalWord(std::string_view word)
{
    while (!word.empty() && std::isspace(static_cast<unsigned char>(word.front())))
        word.remove_prefix(1);
    while (!word.empty() && std::isspace(static_cast<unsigned char>(word.back())))
        word.remove_suffix(1);
    for (const std::string_view refusal : {"ERROR", "FAILED", "FAILURE", "FAIL", "REFUSED", "LOCKED"})
        if (Same(word, refusal))
            return true;
    return false;
}

bool IsRefusalWord(const QString &word)
{
    const QByteArray utf8 = word.toUtf8();
    return IsRefusalWord(std::string_view(utf8.constData(), size_t(utf8.size())));
}

QString LinkBusyReason()
{
    return QStringLiteral("the link to the server is busy");
}

QString NoReplyReason()
{
    return QStringLiteral("no reply from the server");
}

QString ReplyTooLargeReason()
{
    return QStringLiteral("the reply is too large");
}

QString DownloadCancelledReason()
{
    return QStringLiteral("the download was cancelled");
}

QString ConsoleClosingReason()
{
    return QStringLiteral("the console is closing");
}

QString DownloadCutShortReason()
{
    return QStringLiteral("the download was cut short");
}

QString FileNotWrittenReason()
{
    return QStringLiteral("the file could not be written");
}

bool EndedByClosing(const TFQivP *link)
{
    return link && !link->busy && link->FailureReason() == ConsoleClosingReason();
}

QString FailedRequestReason(const TFQivP *link)
{
    if (!link)
        return NoReplyReason();
    if (link->busy)
        return LinkBusyReason();
    const QString failure = link->FailureReason();
    return failure.isEmpty() ? NoReplyReason() : failure;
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
        if (c.type() == pugi::node_element && qstricmp(c.name(), "version") != 0)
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
    qsizetype count = 0;
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling())
        ++count;
    sent.reserve(count);
    // Sections mostly repeat one name and command: the texts are shared.
    TSentSections::Section s;
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element || qstricmp(c.name(), "version") == 0)
            continue;
        const std::string_view name(c.name());
        if (!Equal(name, s.name))
            s.name = QString::fromUtf8(name.data(), qsizetype(name.size()));
        const std::string_view command = Trimmed(c.attribute("command").value());
        if (command.empty())
            s.command.clear();
        else if (!Equal(command, s.command))
            s.command = QString::fromUtf8(command.data(), qsizetype(command.size()));
        s.book = JobNumber(Trimmed(c.attribute("book").value()));
        const std::string_view status = SentStatus(c);
        if (status.empty())
            s.status.clear();
        else if (!Equal(status, s.status))
            s.status = QString::fromUtf8(status.data(), qsizetype(status.size()));
        sent.append(s);
    }
    return sent;
}

TSentSections SectionSent(const pugi::xml_node &element)
{
    TSentSections sent;
    if (element.type() != pugi::node_element)
        return sent;
    const std::string_view command = Trimmed(element.attribute("command").value());
    const std::string_view status = SentStatus(element);
    sent.append({QString::fromUtf8(element.name()), QString::fromUtf8(command.data(), qsizetype(command.size())),
                 JobNumber(Trimmed(element.attribute("book").value())), QString::fromUtf8(status.data(), qsizetype(status.size()))});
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
                                        bool linkBusy, const TReplyTerms &terms)
{
    QList<TReplyJudgement> out;
    const pugi::xml_node root = JudgedReplyRoot(reply);
    if (linkBusy || !answered || !root) {
        const TReplyJudgement whole = Failed(linkBusy ? LinkBusyReason() : NoReplyReason());
        for (qsizetype i = 0; i < sent.size(); ++i)
            out << whole;
        return out;
    }
    out.resize(sent.size());
    const Matched m = Match(sent, root);
    const std::vector<Group> &groups = m.groups;

    for (qsizetype i = 0; i < sent.size(); ++i) {
        TReplyJudgement &j = out[i];
        j = Judge(sent.at(i), m.Answer(i), terms);
        if (!j.ok)
            j.index = int(i);
    }

    // A copy that refuses refuses the section it copies (the sent one of its
    // job number, else the last of its name); one that answers another
    // request is no answer of this one. The sent sections of a name are
    // found by job number through a table made once, so a reply of many
    // copies is read in one pass.
    for (const Group &group : groups) {
        if (group.copies.empty())
            continue;
        std::unordered_map<qint64, int> sentOfBook; // the first sent of each job number, made when needed
        bool tabled = false;
        for (const pugi::xml_node &copy : group.copies) {
            const Said said = Read(copy, terms);
            if (!said.Refuses())
                continue;
            int target = group.sent.back();
            if (said.books == 1 && said.book > 0) {
                if (!tabled) {
                    tabled = true;
                    sentOfBook.reserve(group.sent.size());
                    for (const int i : group.sent)
                        if (sent.at(i).book > 0)
                            sentOfBook.emplace(sent.at(i).book, i);
                }
                if (const auto found = sentOfBook.find(said.book); found != sentOfBook.end())
                    target = found->second;
            }
            if (said.AnswersAnother(sent.at(target)) || !out[target].ok)
                continue;
            // A refusal word that echoes what the section sent is none.
            if (!Read(copy, terms, &sent.at(target)).Refuses())
                continue;
            out[target] = Judge(sent.at(target), copy, terms);
            out[target].index = target;
        }
    }
    return out;
}

bool AnswersAnotherRequest(const TSentSections &sent, const pugi::xml_node &reply)
{
    const pugi::xml_node root = JudgedReplyRoot(reply);
    if (!root || sent.isEmpty())
        return false;
    const Matched m = Match(sent, root);
    // What a section echoes is read alike under any terms.
    const TReplyTerms plain;
    for (qsizetype i = 0; i < sent.size(); ++i) {
        const TSentSections::Section &s = sent.at(i);
        if (s.command.isEmpty() && s.book <= 0)
            continue;
        if (const pugi::xml_node answer = m.Answer(i); answer && Read(answer, plain).AnswersAnother(s))
            return true;
    }
    return false;
}

TReplyJudgement JudgeOwnReply(const TSentSections &sent, const pugi::xml_node &reply, const TReplyTerms &terms,
                              bool &answersAnother)
{
    answersAnother = false;
    if (!JudgedReplyRoot(reply))
        return Failed(NoReplyReason());
    if (sent.isEmpty())
        return Failed(QStringLiteral("the request carried nothing to do"));
    TReplyJudgement first;
    bool failed = false;
    for (const TReplyJudgement &j : JudgeEachSection(sent, reply, true, false, terms)) {
        answersAnother = answersAnother || j.another;
        if (!j && !failed) {
            first = j;
            failed = true;
        }
    }
    if (failed)
        return first;
    first.ok = true;
    return first;
}

TReplyJudgement JudgeReply(const TSentSections &sent, const pugi::xml_node &reply, bool answered, bool linkBusy,
                           const TReplyTerms &terms)
{
    if (linkBusy)
        return Failed(LinkBusyReason());
    if (!answered)
        return Failed(NoReplyReason());
    if (!JudgedReplyRoot(reply))
        return Failed(NoReplyReason());
    if (sent.isEmpty())
        return Failed(QStringLiteral("the request carried nothing to do"));
    for (const TReplyJudgement &j : JudgeEachSection(sent, reply, answered, linkBusy, terms))
        if (!j)
            return j;
    TReplyJudgement done;
    done.ok = true;
    return done;
}

TReplyJudgement JudgeSection(const pugi::xml_node &section, const TReplyTerms &terms, bool answered)
{
    if (!section || section.type() != pugi::node_element) {
        if (!answered)
            return Failed(NoReplyReason());
        if (ContractReadsSection(terms.contract))
            return Failed(QStringLiteral("the server's reply has no section for the request"));
        TReplyJudgement done;
        done.ok = true;
        return done;
    }
    TReplyJudgement j = Judge({QString::fromUtf8(section.name()), QString(), 0}, section, terms);
    if (j.ok) {
        j.section.clear();
        j.node = pugi::xml_node();
    } else {
        j.index = 0;
    }
    return j;
}

bool SendForJudgement(TFQivP &link, const TSentSections &sent, const QString &module, int timeout, int inType,
                      int outType, QString *failure)
{
    const TReplyIsAnswer isAnswer = [&sent](const pugi::xml_document &reply) {
        return !AnswersAnotherRequest(sent, reply);
    };
    return link.MessageQivAnswering(isAnswer, module, inType, outType, timeout, failure);
}

TSentSections AnsweredAs(const TSentSections &sent, const QString &answerName)
{
    TSentSections out;
    for (qsizetype i = 0; i < sent.size(); ++i) {
        TSentSections::Section s = sent.at(i);
        s.name = answerName;
        out.append(s);
    }
    return out;
}

TReplyJudgement SendAndJudge(TFQivP &link, const TSentSections &sections, const QString &module, int timeout,
                             int inType, int outType, const TReplyTerms &terms)
{
    if (link.busy)
        return Failed(LinkBusyReason());
    // Each reply the link reads is judged once, as it comes: one that
    // answers another request is left by the link, which waits on for this
    // one's. The link may go while the request waits: the judgement is
    // read only after a reply.
    std::optional<TReplyJudgement> judged;
    const TReplyIsAnswer isAnswer = [&](const pugi::xml_document &reply) {
        bool another = false;
        judged = JudgeOwnReply(sections, reply, terms, another);
        return !another;
    };
    // Why none was read, where the link knows (read while it lives).
    QString failure;
    if (!link.MessageQivAnswering(isAnswer, module, inType, outType, timeout, &failure) || !link.xmlActive)
        return Failed(failure.isEmpty() ? NoReplyReason() : failure);
    // A reply the link did not read as XML of its own (a mixed upload's).
    return judged ? *judged : JudgeReply(sections, link.xml, true, false, terms);
}

TReplyJudgement SendAndJudge(TFQivP &link, const QString &module, int timeout, int inType, int outType,
                             const TReplyTerms &terms)
{
    return SendAndJudge(link, RequestSent(link.xml), module, timeout, inType, outType, terms);
}
