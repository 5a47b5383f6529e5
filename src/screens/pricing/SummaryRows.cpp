/*
 * Keeps an ordered list of job keys and, beside it, a hash set that answers whether a job is in
 * the list. SetRows only marks the set as unmade; Contains, and Append through it, builds it on
 * demand, while IndexOf and Remove walk the list. Whenever m_setMade is true, both must hold the
 * same jobs.
 */
#include "screens/pricing/SummaryRows.h"

#include <utility>

TSummaryRows::TSummaryRows(TFind find) : m_find(std::move(find)) {}

TListJob *TSummaryRows::Find(const TKey &k) const
{
    return m_find ? m_find(k.book, k.bday) : nullptr;
}

bool TSummaryRows::Contains(int book, int bday) const
{
    if (!m_setMade) {
        // Made when first asked for: a list set as a whole (a view's rows
        // shown in a new order) is often never asked.
        m_set.clear();
        m_set.reserve(m_keys.size());
        for (qsizetype i = 0; i < size(); ++i)
            m_set.insert(KeyOf(Book(i), Bday(i)));
        m_setMade = true;
    }
    return m_set.count(KeyOf(book, bday)) > 0;
}

qsizetype TSummaryRows::IndexOf(int book, int bday) const
{
    for (qsizetype i = 0; i < size(); ++i)
        if (Book(i) == book && Bday(i) == bday)
            return i;
    return -1;
}

void TSummaryRows::Append(int book, int bday)
{
    if (Contains(book, bday))
        return;
    // Contains has just made the set, so it can take the key directly.
    m_set.insert(KeyOf(book, bday));
    m_keys.push_back({book, bday, nullptr});
}

bool TSummaryRows::Remove(int book, int bday)
{
    const qsizetype at = IndexOf(book, bday);
    if (at < 0)
        return false;
    // An unmade set needs no change: Contains builds it later from the list.
    if (m_setMade)
        m_set.erase(KeyOf(book, bday));
    m_keys.erase(m_keys.begin() + at);
    return true;
}

void TSummaryRows::clear()
{
    m_keys.clear();
    m_set.clear();
    m_setMade = true;
}

void TSummaryRows::SetRows(const QList<TListJob *> &rows, bool owned)
{
    m_keys.clear();
    m_keys.reserve(size_t(rows.size()));
    for (TListJob *row : rows)
        if (row)
            m_keys.push_back(owned ? TKey{0, 0, row} : TKey{row->book, row->bday, nullptr});
    m_set.clear();
    m_setMade = false;
}
