#pragma once
// A list of texts, each carrying an object: the console's named reference
// lists (vehicle types by code, note codes by name, zones and service areas
// by name, the suburb index by entry text).
//
// Objects are shared: a list never frees an object another list or table
// still holds. An unsorted list keeps entries in the order they were added.
// A sorted list keeps them in the order of its comparison and ignores an
// entry whose text is already present (compared the same way); adding to it
// costs a tree insertion, so loading tens of thousands of entries one at a
// time stays fast. A sorted list filled in one go from ordered entries keeps
// them in a plain list until something is added. Main thread only.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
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
    explicit TStringObjectList(Compare sortOrder)
        : m_compare(std::move(sortOrder)), m_tree(Less{m_compare})
    {
    }
    TStringObjectList(const TStringObjectList &other) { *this = other; }
    TStringObjectList &operator=(const TStringObjectList &other)
    {
        if (this != &other) {
            m_compare = other.m_compare;
            m_tree = Tree(Less{m_compare});
            m_tree.insert(other.m_tree.begin(), other.m_tree.end());
            m_items = other.m_items;
            m_dirty = other.m_dirty;
            m_flat = other.m_flat;
        }
        return *this;
    }
    TStringObjectList(TStringObjectList &&other) noexcept
        : m_compare(std::move(other.m_compare)), m_tree(std::move(other.m_tree)),
          m_items(std::move(other.m_items)), m_dirty(other.m_dirty), m_flat(other.m_flat)
    {
    }
    TStringObjectList &operator=(TStringObjectList &&other) noexcept
    {
        m_compare = std::move(other.m_compare);
        m_tree = std::move(other.m_tree);
        m_items = std::move(other.m_items);
        m_dirty = other.m_dirty;
        m_flat = other.m_flat;
        return *this;
    }

    bool sorted() const { return bool(m_compare); }
    int count() const { return sorted() && !m_flat ? int(m_tree.size()) : int(m_items.size()); }
    bool isEmpty() const { return count() == 0; }
    void clear()
    {
        m_tree.clear();
        m_items.clear();
        m_dirty = false;
        m_flat = false;
    }

    const QString &text(int i) const { return items().at(i).text; }
    const Ptr &object(int i) const { return items().at(i).object; }
    const Item &at(int i) const { return items().at(i); }

    // Adds an entry. False when a sorted list already holds an entry with the
    // same text (the new one is then dropped). An unsorted list appends, so
    // the new entry is at count() - 1.
    bool add(const QString &text, Ptr object)
    {
        if (!sorted()) {
            m_items.append(Item{text, std::move(object)});
            return true;
        }
        unflatten();
        if (!m_tree.emplace(text, std::move(object)).second)
            return false;
        m_dirty = true;
        return true;
    }

    // Bulk fill of a sorted list: entries already in the list's order, none
    // equal to another or to an entry the list holds, each after the last.
    // Filling an empty sorted list this way keeps the entries in the ordered
    // list alone (no tree) until the next add(). An unsorted list appends them.
    void appendInOrder(QList<Item> &&items)
    {
        if (!sorted() || (m_tree.empty() && !m_dirty)) {
            m_flat = sorted();
            if (m_items.isEmpty())
                m_items = std::move(items);
            else
                m_items.append(std::move(items));
            return;
        }
        unflatten();
        for (Item &it : items)
            m_tree.emplace_hint(m_tree.end(), std::move(it.text), std::move(it.object));
        m_dirty = true;
    }

    // Position of the entry whose text matches: by the list's own comparison
    // when sorted, otherwise the first ignoring letter case; -1 when none.
    int indexOf(const QString &text) const
    {
        const QList<Item> &list = items();
        if (sorted()) {
            int lo = 0;
            int hi = int(list.size());
            while (lo < hi) {
                const int mid = (lo + hi) / 2;
                const int c = m_compare(list.at(mid).text, text);
                if (c == 0)
                    return mid;
                if (c < 0)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            return -1;
        }
        for (int i = 0; i < list.size(); ++i)
            if (list.at(i).text.compare(text, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }

    // Object of the entry with that text, or null.
    Ptr find(const QString &text) const
    {
        const int i = indexOf(text);
        return i < 0 ? Ptr() : items().at(i).object;
    }

    QStringList texts() const
    {
        QStringList out;
        out.reserve(count());
        for (const Item &it : items())
            out << it.text;
        return out;
    }

    auto begin() const { return items().cbegin(); }
    auto end() const { return items().cend(); }

private:
    struct Less {
        Compare compare;
        bool operator()(const QString &a, const QString &b) const { return compare(a, b) < 0; }
    };
    using Tree = std::map<QString, Ptr, Less>;

    // Entries held in the ordered list alone go into the tree before an add.
    void unflatten()
    {
        if (!m_flat)
            return;
        for (const Item &it : m_items)
            m_tree.emplace_hint(m_tree.end(), it.text, it.object);
        m_flat = false;
        m_dirty = true;
    }

    // The entries in order; a sorted list rebuilds them after additions.
    const QList<Item> &items() const
    {
        if (m_dirty) {
            m_items.clear();
            m_items.reserve(qsizetype(m_tree.size()));
            for (const auto &[text, object] : m_tree)
                m_items.append(Item{text, object});
            m_dirty = false;
        }
        return m_items;
    }

    Compare m_compare;
    Tree m_tree{Less{}};
    mutable QList<Item> m_items;
    mutable bool m_dirty = false;
    bool m_flat = false;  // sorted, with the entries in m_items only
};
