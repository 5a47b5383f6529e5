/*
 * Asks the server for a job's e-mail addresses over the link in FQivP, and shapes the subject and
 * body text of a message. The request is built in FQivP->xml and the reply is read back from that
 * same document, so the busy check has to come before InitXML clears it. The address list is
 * emptied at the start and filled only after the reply has been judged acceptable, so a failed
 * call leaves it empty.
 */
#include "screens/messaging/EmailRequest.h"

#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"

#include <QDate>

bool QueryEmailAddresses(int book, TDateTime bday, const QString &user, const std::initializer_list<const char *> &names,
                         QStringList &addresses, QString *why)
{
    addresses.clear();
    if (!FQivP)
        return false;
    if (FQivP->busy) {
        // The link's document belongs to the request it waits for.
        if (why)
            *why = LinkBusyReason();
        return false;
    }
    FQivP->InitXML(QStringLiteral("qiv"));
    pugi::xml_node n = FQivP->xml.document_element().append_child("email");
    SetAttr(n, "command", "query");
    SetAttr(n, "book", IntToAttr(book));
    SetAttr(n, "bday", DateToDayNumberAttr(bday));
    if (!user.isEmpty())
        SetAttr(n, "user", user);
    const TReplyJudgement j = SendAndJudge(*FQivP, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::RefusalOnly);
    if (!j) {
        if (why)
            *why = j.reason;
        return false;
    }
    pugi::xml_node section = FQivP->xml.document_element().first_child();
    // Text or comment nodes may come ahead of the section, so the first element is looked for
    // instead of the first child.
    while (section && section.type() != pugi::node_element)
        section = section.next_sibling();
    if (!section)
        return true;
    for (const char *name : names) {
        const QString a = GetAttrText(section, name).trimmed();
        if (!a.isEmpty())
            addresses << a;
    }
    return true;
}

QString EmailAddressesUnreadText(const QString &why)
{
    return RefusalText(QStringLiteral("The job's e-mail addresses could not be read."), why);
}

QString EmailSubject(int book, TDateTime date)
{
    return QStringLiteral("Job:%1 for %2").arg(book).arg(ToQDate(date).toString(QStringLiteral("dd/MM/yyyy")));
}

QString EmailMessageText(const QString &memoText)
{
    if (memoText.isEmpty())
        return {};
    QStringList lines = memoText.split(QLatin1Char('\n'));
    // A closing line feed splits off an empty last entry; without dropping it, "a\nb\n" would end
    // in an extra blank line instead of giving "a\r\nb\r\n".
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    QString out;
    for (const QString &l : lines)
        out += l + QStringLiteral("\r\n");
    return out;
}
