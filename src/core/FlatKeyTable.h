#pragma once
// Values by a 64-bit key other than 0, for look-ups on big tables: an
// open-addressed table of (key, value) slots side by side (linear probing,
// at most half full, a removal shifting the run behind it back), so that
// finding a key reads one cache line of the table in the common case where
// a node-based map reads a bucket, an index and the node.
//
//   TFlatKeyTable<TListJob *> rows;
//   rows.Insert(key, row);      // a key not yet held
//   rows.Find(key);             // the value, or null
//   rows.Erase(key);
#include <QtGlobal>

#include <algorithm>
#include <vector>

template <typename Value>
class TFlatKeyTable
{
public:
    Value *Find(quint64 key)
    {
        if (m_slots.empty())
            return nullptr;
        for (size_t i = Home(key);; i = (i + 1) & m_mask) {
            Slot &s = m_slots[i];
            if (s.key == key)
                return &s.value;
            if (s.key == 0)
                return nullptr;
        }
    }
    const Value *Find(quint64 key) const { return const_cast<TFlatKeyTable *>(this)->Find(key); }

    // Adds a key not held yet (key != 0); its value.
    Value &Insert(quint64 key, const Value &value)
    {
        if ((m_count + 1) * 2 > m_slots.size())
            Grow();
        size_t i = Home(key);
        while (m_slots[i].key != 0)
            i = (i + 1) & m_mask;
        m_slots[i] = Slot{key, value};
        ++m_count;
        return m_slots[i].value;
    }

    // Removes the key's value (nothing when not held).
    void Erase(quint64 key)
    {
        if (m_slots.empty())
            return;
        size_t i = Home(key);
        while (m_slots[i].key != key) {
            if (m_slots[i].key == 0)
                return;
            i = (i + 1) & m_mask;
        }
        // Backward shift: every slot after the hole that could sit in it
        // moves up, so that no probe run is broken by the hole.
        for (size_t j = (i + 1) & m_mask;; j = (j + 1) & m_mask) {
            if (m_slots[j].key == 0)
                break;
            const size_t home = Home(m_slots[j].key);
            // The slot at j may move to i when its home is not within (i, j].
            const bool between = i <= j ? (home > i && home <= j) : (home > i || home <= j);
            if (!between) {
                m_slots[i] = m_slots[j];
                i = j;
            }
        }
        m_slots[i] = Slot{};
        --m_count;
    }

    // Holds nothing; the table keeps its room.
    void Clear()
    {
        std::fill(m_slots.begin(), m_slots.end(), Slot{});
        m_count = 0;
    }
    size_t size() const { return m_count; }

private:
    struct Slot {
        quint64 key = 0;  // 0: free
        Value value{};
    };
    size_t Home(quint64 key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> m_shift); }
    void Grow()
    {
        std::vector<Slot> old;
        old.swap(m_slots);
        const size_t size = std::max<size_t>(64, old.size() * 2);
        m_slots.assign(size, Slot{});
        m_mask = size - 1;
        int bits = 0;
        while ((size_t(1) << bits) < size)
            ++bits;
        m_shift = 64 - bits;
        m_count = 0;
        for (const Slot &s : old)
            if (s.key != 0)
                Insert(s.key, s.value);
    }

    std::vector<Slot> m_slots;  // a power of two, at most half full
    size_t m_mask = 0;
    int m_shift = 64;
    size_t m_count = 0;
};
