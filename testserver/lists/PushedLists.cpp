/*
 * Keeps pushed lists in memory and announces each change through the published signal. Within a
 * list, sequenceOf maps a row's key to a sequence number, and bySequence maps that number to the
 * key and the row's wire text. Lookups by key go through the first map to the second, while
 * replays walk the second alone, so the two must change together. Changes are made before
 * published is emitted, so a directly connected slot that reads the list back sees the new state.
 */
#include "PushedLists.h"

#include "Xml.h"

#include "platform/Cp1252.h"

PushedLists &PushedLists::instance()
{
    static PushedLists *lists = new PushedLists; // lives as long as the program
    return *lists;
}

QString PushedLists::Key(qint64 id, qint64 subid)
{
    return QStringLiteral("%1/%2").arg(id).arg(subid);
}

QString PushedLists::Name(const QString &list)
{
    return list.trimmed().toLower();
}

QByteArray PushedLists::Item(const char *type, const QString &list, const QByteArray &content, const QString &key)
{
    QByteArray out;
    out.reserve(content.size() + 96);
    out += "<item type=\"";
    out += type;
    out += "\" list=\"";
    out += ToCp1252(list.toHtmlEscaped());
    const qsizetype slash = key.indexOf(QLatin1Char('/'));
    // A key "12/3" gives id 12 and subid 3. "abc", "/3" or "1/2/3" gives neither attribute, as
    // both parts must be whole numbers.
    if (slash > 0) {
        bool idOk = false, subOk = false;
        const qint64 id = key.left(slash).toLongLong(&idOk);
        const qint64 subid = key.mid(slash + 1).toLongLong(&subOk);
        if (idOk && subOk) {
            out += "\" id=\"" + QByteArray::number(id);
            out += "\" subid=\"" + QByteArray::number(subid);
        }
    }
    // The last attribute written still lacks its closing quote, so both endings start with one.
    if (content.isEmpty())
        return out + "\"/>";
    out += "\">";
    // Content goes in unescaped and must already be valid wire text.
    out += content;
    out += "</item>";
    return out;
}

void PushedLists::insert(const QString &list, const QString &key, const pugi::xml_node &row)
{
    insertWire(list, key, xml::Render(row));
}

void PushedLists::insertWire(const QString &list, const QString &key, const QByteArray &row)
{
    const QString name = Name(list);
    Rows &rows = m_lists[name];
    auto it = rows.sequenceOf.constFind(key);
    if (it != rows.sequenceOf.constEnd()) {
        // A replaced row keeps its number: with a at 0 and b at 1, inserting a again leaves it
        // ahead of b.
        rows.bySequence[*it].second = row;
    } else {
        // Numbers are not reused after a remove, so a key removed and inserted again goes to the
        // end.
        const quint64 seq = rows.next++;
        rows.sequenceOf.insert(key, seq);
        rows.bySequence.emplace(seq, std::make_pair(key, row));
    }
    emit published(name, Item("Insert", name, row, key));
}

bool PushedLists::remove(const QString &list, const QString &key)
{
    const QString name = Name(list);
    auto lit = m_lists.find(name);
    if (lit == m_lists.end())
        return false;
    auto sit = lit->sequenceOf.find(key);
    if (sit == lit->sequenceOf.end())
        return false;
    const QByteArray row = lit->bySequence[*sit].second;
    // The row is copied and its entry erased first, because both steps need the number that sit
    // points to.
    lit->bySequence.erase(*sit);
    lit->sequenceOf.erase(sit);
    emit published(name, Item("Delete", name, row, key));
    return true;
}

void PushedLists::clear(const QString &list)
{
    const QString name = Name(list);
    // This drops the counter too, and the Clear item goes out even when no such list was held.
    m_lists.remove(name);
    emit published(name, Item("Clear", name));
}

QList<QByteArray> PushedLists::rows(const QString &list) const
{
    QList<QByteArray> out;
    auto it = m_lists.constFind(Name(list));
    if (it == m_lists.constEnd())
        return out;
    out.reserve(qsizetype(it->bySequence.size()));
    for (const auto &[seq, row] : it->bySequence)
        out.append(row.second);
    return out;
}

QList<QByteArray> PushedLists::insertItems(const QString &list) const
{
    QList<QByteArray> out;
    const QString name = Name(list);
    auto it = m_lists.constFind(name);
    if (it == m_lists.constEnd())
        return out;
    out.reserve(qsizetype(it->bySequence.size()));
    for (const auto &[seq, row] : it->bySequence)
        out.append(Item("Insert", name, row.second, row.first));
    return out;
}

QByteArray PushedLists::row(const QString &list, const QString &key) const
{
    auto it = m_lists.constFind(Name(list));
    if (it == m_lists.constEnd())
        return QByteArray();
    auto sit = it->sequenceOf.constFind(key);
    if (sit == it->sequenceOf.constEnd())
        return QByteArray();
    return it->bySequence.at(*sit).second;
}

int PushedLists::count(const QString &list) const
{
    auto it = m_lists.constFind(Name(list));
    return it == m_lists.constEnd() ? 0 : int(it->bySequence.size());
}
