#pragma once
// The pricing summary's rows kept by job key (book, bday), in their order:
// each row of the live job list is found again by its key at every use, so
// nothing is left pointing at a row that a pushed change took away while a
// request waited. Rows the owner holds itself (the Closed view's) may be
// kept as they are, and are read without a search.
//
//     TSummaryRows rows([](int book, int bday) { return Find(book, bday); });
//     rows.SetRows(sorted);                 // the keys of these rows, in order
//     for (TListJob *row : rows) ...        // each found now (null: gone)
#include "model/TListJob.h"

#include <QList>

#include <cstddef>
#include <functional>
#include <iterator>
#include <unordered_set>
#include <vector>

class TSummaryRows
{
public:
    // The row of a job now, or null when there is none.
    using TFind = std::function<TListJob *(int book, int bday)>;

    explicit TSummaryRows(TFind find);

    static qint64 KeyOf(int book, int bday) { return (qint64(book) << 32) | quint32(bday); }

    qsizetype size() const { return qsizetype(m_keys.size()); }
    bool isEmpty() const { return m_keys.empty(); }
    // The row at `i` (0 <= i < size()), found now; null when its job is gone.
    TListJob *operator[](qsizetype i) const
    {
        if (i < 0 || i >= size())
            return nullptr;
        const TKey &k = m_keys[size_t(i)];
        return k.owned ? k.owned : Find(k);
    }
    int Book(qsizetype i) const
    {
        const TKey &k = m_keys[size_t(i)];
        return k.owned ? k.owned->book : k.book;
    }
    int Bday(qsizetype i) const
    {
        const TKey &k = m_keys[size_t(i)];
        return k.owned ? k.owned->bday : k.bday;
    }
    bool Contains(int book, int bday) const;
    // The position of a job; -1 when it is not here.
    qsizetype IndexOf(int book, int bday) const;
    // Adds a job at the end (nothing when it is here already).
    void Append(int book, int bday);
    // Takes a job out; false when it was not here.
    bool Remove(int book, int bday);
    void clear();
    // The keys of these rows (each job once), in their order. With `owned`
    // the rows are the owner's own, kept until it clears or sets the rows
    // again: each is read as it is, not found again.
    void SetRows(const QList<TListJob *> &rows, bool owned = false);

    class const_iterator
    {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = TListJob *;
        using difference_type = std::ptrdiff_t;
        using pointer = TListJob *const *;
        using reference = TListJob *;

        const_iterator(const TSummaryRows *rows, qsizetype at) : m_rows(rows), m_at(at) {}
        TListJob *operator*() const { return (*m_rows)[m_at]; }
        const_iterator &operator++()
        {
            ++m_at;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator was = *this;
            ++m_at;
            return was;
        }
        friend bool operator==(const const_iterator &a, const const_iterator &b) { return a.m_at == b.m_at; }
        friend bool operator!=(const const_iterator &a, const const_iterator &b) { return a.m_at != b.m_at; }

    private:
        const TSummaryRows *m_rows;
        qsizetype m_at;
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

private:
    // A job found by its key, or the owner's own row (its key read from it).
    struct TKey {
        int book;
        int bday;
        TListJob *owned;
    };
    TListJob *Find(const TKey &k) const;
    TFind m_find;
    std::vector<TKey> m_keys;
    // The keys for Contains, made when first asked for after SetRows.
    mutable std::unordered_set<qint64> m_set;
    mutable bool m_setMade = true;
};
