#include "model/TJobRowIndex.h"

#include <algorithm>

void TJobRowIndex::Insert(quint64 key, TListJob *row)
{
    if ((m_count + 1) * 2 > m_slots.size())
        Grow();
    size_t i = Home(key);
    while (m_slots[i].key != 0)
        i = (i + 1) & m_mask;
    m_slots[i] = Slot{key, row};
    ++m_count;
}

void TJobRowIndex::Erase(quint64 key)
{
    if (m_slots.empty())
        return;
    size_t i = Home(key);
    while (m_slots[i].key != key) {
        if (m_slots[i].key == 0)
            return;
        i = (i + 1) & m_mask;
    }
    // Backward shift: every pair after the hole that could sit in it moves
    // up, so that no probe run is broken by the hole.
    for (size_t j = (i + 1) & m_mask;; j = (j + 1) & m_mask) {
        if (m_slots[j].key == 0)
            break;
        const size_t home = Home(m_slots[j].key);
        // The pair at j may move to i when its home is not within (i, j].
        const bool between = i <= j ? (home > i && home <= j) : (home > i || home <= j);
        if (!between) {
            m_slots[i] = m_slots[j];
            i = j;
        }
    }
    m_slots[i] = Slot{};
    --m_count;
}

void TJobRowIndex::Clear()
{
    std::fill(m_slots.begin(), m_slots.end(), Slot{});
    m_count = 0;
}

void TJobRowIndex::Grow()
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
            Insert(s.key, s.row);
}
