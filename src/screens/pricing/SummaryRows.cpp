#include "screens/pricing/SummaryRows.h"

#include <utility>

TSummaryRows::TSummaryRows(TFind find) : m_find(std::move(find)) {}

TListJob *TSummaryRows::operator[](qsizetype i) const
{
    if (i < 0 || i >= size() || !m_find)
        return nullptr;
    const TKey &k = m_keys[size_t(i)];
    return m_find(k.book, k.bday);
}

qsizetype TSummaryRows::IndexOf(int book, int bday) const
{
    if (!Contains(book, bday))
        return -1;
    for (size_t i = 0; i < m_keys.size(); ++i)
        if (m_keys[i].book == book && m_keys[i].bday == bday)
            return qsizetype(i);
    return -1;
}

void TSummaryRows::Append(int book, int bday)
{
    if (m_set.insert(KeyOf(book, bday)).second)
        m_keys.push_back({book, bday});
}

bool TSummaryRows::Remove(int book, int bday)
{
    const qsizetype at = IndexOf(book, bday);
    if (at < 0)
        return false;
    m_set.erase(KeyOf(book, bday));
    m_keys.erase(m_keys.begin() + at);
    return true;
}

void TSummaryRows::clear()
{
    m_keys.clear();
    m_set.clear();
}

void TSummaryRows::SetRows(const QList<TListJob *> &rows)
{
    clear();
    m_keys.reserve(size_t(rows.size()));
    m_set.reserve(size_t(rows.size()));
    for (const TListJob *row : rows)
        if (row)
            Append(row->book, row->bday);
}
