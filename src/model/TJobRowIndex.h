#pragma once
// The rows of a job list by key, for look-ups only: an open-addressed table
// of (key, row) pairs side by side, so that finding a row reads one cache
// line of the table in the common case (a node-based map reads a bucket, the
// node before and the node). Keys are the job list's packed (book, bday),
// never 0.
//
//   TJobRowIndex where;
//   where.Insert(key, row);   // a key not yet held
//   where.Find(key);          // the row, or null
//   where.Erase(key);
#include <QtGlobal>

#include <vector>

class TListJob;

class TJobRowIndex
{
public:
    TListJob *Find(quint64 key) const
    {
        if (m_slots.empty())
            return nullptr;
        for (size_t i = Home(key);; i = (i + 1) & m_mask) {
            const Slot &s = m_slots[i];
            if (s.key == key)
                return s.row;
            if (s.key == 0)
                return nullptr;
        }
    }
    // Adds a key not held yet (key != 0).
    void Insert(quint64 key, TListJob *row);
    // Removes the key's pair (nothing when not held).
    void Erase(quint64 key);
    // Holds nothing; the table keeps its room.
    void Clear();
    size_t size() const { return m_count; }

private:
    struct Slot {
        quint64 key = 0;  // 0: free
        TListJob *row = nullptr;
    };
    size_t Home(quint64 key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> m_shift); }
    void Grow();

    std::vector<Slot> m_slots;  // a power of two, at most half full
    size_t m_mask = 0;
    int m_shift = 64;
    size_t m_count = 0;
};
