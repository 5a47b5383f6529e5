#pragma once
// A list of texts, each carrying an object: the console's named reference
// lists (vehicle types by code, note codes by name, zones and service areas
// by name, the suburb index by entry text).
//
// Objects are shared: a list never frees an object another list or table
// still holds. An unsorted list keeps entries in the order they were added.
// A sorted list keeps them in the order of its comparison and ignores an
// entry whose text is already present (compared the same way).
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

template <class T>
class TStringObjectList {
public:
    using Ptr = std::shared_ptr<T>;
    // Three-way comparison of two entry texts: < 0, 0 or > 0.
    using Compare = std::function<int(const QString &, const QString &)>;
    struct Item {
        QString text;
        Ptr object;
    };

    TStringObjectList() = default;
    explicit TStringObjectList(Compare sortOrder) : m_compare(std::move(sortOrder)) {}

    bool sorted() const { return bool(m_compare); }
    int count() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.isEmpty(); }
    void clear() { m_items.clear(); }

    const QString &text(int i) const { return m_items.at(i).text; }
    const Ptr &object(int i) const { return m_items.at(i).object; }
    const Item &at(int i) const { return m_items.at(i); }

    // Adds an entry; returns its position, or -1 when a sorted list already
    // holds an entry with the same text (the new one is then dropped).
    int add(const QString &text, Ptr object)
    {
        if (!m_compare) {
            m_items.append(Item{text, std::move(object)});
            return count() - 1;
        }
        int lo = 0;
        int hi = count();
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            const int c = m_compare(m_items.at(mid).text, text);
            if (c == 0)
                return -1;
            if (c < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        m_items.insert(lo, Item{text, std::move(object)});
        return lo;
    }

    // Position of the first entry whose text matches: by the list's own
    // comparison when sorted, otherwise ignoring letter case; -1 when none.
    int indexOf(const QString &text) const
    {
        if (m_compare) {
            int lo = 0;
            int hi = count();
            while (lo < hi) {
                const int mid = (lo + hi) / 2;
                const int c = m_compare(m_items.at(mid).text, text);
                if (c == 0)
                    return mid;
                if (c < 0)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            return -1;
        }
        for (int i = 0; i < count(); ++i)
            if (m_items.at(i).text.compare(text, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }

    // Object of the entry with that text, or null.
    Ptr find(const QString &text) const
    {
        const int i = indexOf(text);
        return i < 0 ? Ptr() : m_items.at(i).object;
    }

    QStringList texts() const
    {
        QStringList out;
        out.reserve(count());
        for (const Item &it : m_items)
            out << it.text;
        return out;
    }

    auto begin() const { return m_items.cbegin(); }
    auto end() const { return m_items.cend(); }

private:
    Compare m_compare;
    QList<Item> m_items;
};
